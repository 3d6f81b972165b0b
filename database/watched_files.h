// Which of SQLite's files a failure met.
//
// SQLite keeps files of its own outside the database: its journal beside
// it, or in WAL journal mode its log ("-wal") and the log's index ("-shm"),
// and temporary files (a statement's journal once it passes 64 KiB, sorts)
// in a folder of their own (temporary_folder.h). Its result codes do not say
// which file failed, nor why: a full disk is SQLITE_FULL wherever it is,
// a write past the file size limit in the log is an I/O error whose errno
// only the log's own file keeps, and a temporary file whose name does not
// fit its buffer is plain SQLITE_ERROR with the message "SQL logic error".
//
// So the layer installs a file system layer of its own as SQLite's default,
// over the one that was the default: it passes every call through and
// notes, for the thread, the last call that failed, with the file's kind
// and the system's errno. The reasons that the layer gives for a failure
// (sqlite_util.h) read that note.
#pragma once

#include <optional>

namespace vx::sqlite {

enum class WatchedFile { Database, Journal, Log, LogIndex, Temporary };

struct FileFailure {
  WatchedFile file = WatchedFile::Database;
  int resultCode = 0;
  int systemError = 0;  // the errno of the failed call; 0 where it set none
  bool making = false;  // the file could not be made or opened
};

// Makes the watch SQLite's default file system layer, once; before the
// first connection opens.
void WatchFiles();

// The last failure that this thread's calls met since ForgetFileFailure().
std::optional<FileFailure> LastFileFailure();
void ForgetFileFailure();

}  // namespace vx::sqlite
