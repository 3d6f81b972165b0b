// Starting the program and its exit status.
#pragma once

namespace vx::app {

// The names that place the settings file and the user data folder, and the
// window icon; before anything reads settings.
void SetApplicationIdentity();

// Reads the settings and shows the start window; nothing else runs at start.
// A settings file that cannot be read as written is refused in a box before
// anything is opened, and the result is false: the program then ends.
bool StartProgram();

// 0, or non-zero when the company database did not open or the upgrade did
// not complete.
int ProgramExitStatus();

}  // namespace vx::app
