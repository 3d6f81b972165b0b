// Starting the program and its exit status.
#pragma once

namespace vx::app {

// What the process keeps for its whole life, set first thing: SIGXFSZ is
// ignored, as database servers do, so that a write past the file size limit
// that the program runs under (`ulimit -f`) fails with its error, which the
// program reports, instead of ending the program without a word.
void PrepareTheProcess();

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
