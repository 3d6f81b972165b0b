// The folder in which SQLite makes its temporary files, and the reasons for
// the failures that those files meet, in the operator's words.
//
// SQLite writes a statement's journal to a temporary file once it passes
// 64 KiB, and sorts to temporary files too, so an upgrade of a large file
// needs them. Its file system layer for Unix makes them in the first of
// these that is a folder this process may write (and enter): what
// SQLITE_TMPDIR names, what TMPDIR names, /var/tmp, /usr/tmp, /tmp and the
// working folder. It reads the two variables once, when the library
// starts; the program never changes them. A file there is named as the
// folder, "/etilqs_" and up to 16 random hex digits, in a buffer of the
// layer's longest name (512 bytes) with two bytes to spare: a folder of
// more than 486 bytes leaves no room for a name of 16 digits (past 501 for
// any), and SQLite then fails the statement with plain SQLITE_ERROR and
// "SQL logic error", as if the statement were wrong. Where no folder may be
// written, it fails it with an I/O error.
#pragma once

#include <optional>
#include <string>

namespace vx {

struct TemporaryFolder {
  std::string path;                // as SQLite names its files there
  const char* variable = nullptr;  // the variable that named it; null for a fixed folder
};

// The folder that SQLite takes, as it takes it; nothing where no folder
// may be written.
std::optional<TemporaryFolder> ChosenTemporaryFolder();

// The variable that moves the temporary files elsewhere: the one that
// named the folder, or else TMPDIR, which comes before the fixed folders.
const char* TemporaryFolderVariable();

// Why SQLite could make no temporary file: no folder that may be written,
// or one whose path leaves no room for their names; nothing where it can.
std::optional<std::string> TemporaryFolderUnusable();

// Why a temporary file could not be written, naming its folder: its disk
// is full, or could not be read or written.
std::string TemporaryFolderOnAFullDisk();
std::string TemporaryFolderOnAFailingDisk();

}  // namespace vx
