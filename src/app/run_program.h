#pragma once
// The start sequence of the process.

#include "platform/settings.h"

#include <functional>
#include <optional>

namespace zenvik {

class MainWindow;

// What a start may be given besides the command line that Qt reads. The
// program gives nothing; a test instance gives its own directory and shop,
// and drives the window it was shown.
struct ProgramStart {
    // None: the settings compiled in, for the directory of the program file.
    std::optional<ProgramSettings> settings;
    // Runs once MainWindow is on the screen, before the event loop.
    std::function<void(MainWindow&)> shown;
};

// Starts the platform's services, shows MainWindow centred and runs the
// event loop until MainWindow is closed; the result is the process's exit
// code.
int runProgram(int argc, char** argv, const ProgramStart& start = {});

}  // namespace zenvik
