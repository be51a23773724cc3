// The two file formats behind TSheetWriter::forFile; internal to the host library.
#pragma once

#include "sheetwriter.h"

std::unique_ptr<TSheetWriter> MakeXlsxWriter(const QString& path);
std::unique_ptr<TSheetWriter> MakeCsvWriter(const QString& path);
