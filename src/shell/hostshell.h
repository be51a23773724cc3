// One run of the host shell inside an existing QApplication: the session, the host database,
// the main window as the host application's frame, the module loaded and its main screen opened.
#pragma once

#include "shelloptions.h"

//! Exit codes of hostshell.
enum ShellExitCode
{
    kExitOk = 0,
    kExitBadOptions = 1, //!< unknown option, bad value, unreadable settings or token file
    kExitNoDisplay = 2,  //!< no display to show the window on
    kExitScreenshot = 3  //!< --screenshot could not open the screen or write the image
};

//! Runs the shell with options; returns the process's exit code.
int runHostShell(const ShellOptions& options);
