// The main of a benchmark whose code needs a Qt application object (grids, charts, widgets drawn
// into images): no window is shown.
#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>
#include <functional>

namespace bench {

//! Runs the benchmarks the command line selects inside an offscreen QApplication; beforeExit,
//! where given, runs after them while that object still exists. Returns main's exit code.
inline int RunInOffscreenApplication(int argc, char** argv,
                                     const std::function<void()>& beforeExit = {})
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    return 0;
}

} // namespace bench
