// Thin RAII helpers over the SQLite C API, private to the database layer.
//
// A Statement is reset when it goes out of scope, so no statement stays
// pending between two operations of the layer: with two connections on one
// file, a pending read on one would make a schema change on the other fail
// with "database is locked". The reset statement is kept for the next use of
// the same text on the same connection (an upgrade prepares the same few
// texts many thousand times), and finalized by ForgetStatements() before the
// connection closes.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database_file.h"
#include "watched_files.h"

namespace vx::sqlite {

// "name" with embedded quotes doubled: an SQL identifier.
std::string QuoteName(std::string_view name);
// 'text' with embedded quotes doubled: an SQL string literal.
std::string QuoteText(std::string_view text);

// Finalizes the statements kept for `db`, and forgets what was noted for it
// (a failure to undo, a name too long); before it is closed.
void ForgetStatements(sqlite3* db);

// Settings of the SQLite library itself, made once before the process's
// first connection; called before every opening.
void ConfigureLibrary();

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // With `copy` false, SQLite uses text and bytes in place: the value must
  // then outlive the statement's next step.
  Statement& BindValue(int index, const Value& value, bool copy = true);
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
  Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
  Statement& Bind(int index, std::int64_t number);

  // True while a row is available; throws on error.
  bool Step();
  void Run();  // steps to the end
  // Makes the statement ready to be bound and run again.
  void Reset();

  std::string Text(int column) const;
  std::int64_t Int(int column) const;
  bool IsNull(int column) const;
  Value ValueAt(int column) const;

 private:
  sqlite3* db_;
  std::string sql_;  // the text it was prepared from, which it is kept under
  sqlite3_stmt* stmt_ = nullptr;
};

// A value as SQLite hands it over (a column's, a function argument's);
// nothing where SQLite could not allocate its text or bytes.
std::optional<Value> ValueOf(sqlite3_value* value);

void Execute(sqlite3* db, std::string_view sql);
std::int64_t QueryInt(sqlite3* db, std::string_view sql);

// BEGIN IMMEDIATE ... COMMIT; rolled back unless Commit() is called. Inside
// a transaction already (a group of changes, DatabaseFile::BeginGroup), a
// savepoint instead, so that the change is still all or nothing on its own.
//
// Where the disk fails while a change is undone, the undo's own failure is
// noted for the connection (a destructor cannot throw it): see
// TakeUndoFailure.
class Transaction {
 public:
  explicit Transaction(sqlite3* db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();
  // Inside a group of changes: a savepoint.
  bool nested() const { return nested_; }

 private:
  sqlite3* db_;
  bool nested_;  // inside a group of changes: a savepoint
  std::uint64_t writesAtStart_ = 0;
  bool done_ = false;
};

// Throws DbError for a failure that SQLite reported on `db`: a failure of
// the environment (busy past the wait, read-only, disk full, I/O error,
// damaged file, a file that cannot be opened) as such, with its reason in
// the operator's words; anything else as `what` and SQLite's message.
[[noreturn]] void FailWith(sqlite3* db, std::string_view what);
[[noreturn]] void FailWithCode(sqlite3* db, int resultCode, std::string_view what);

// The reasons for failures of the environment, in the operator's words.
inline constexpr const char* kInUse = "the file is in use by another program: close it and try again";
inline constexpr const char* kReadOnly = "the file is read-only";
inline constexpr const char* kDamaged = "the file is damaged";

// The reason for a failure of the environment, or nothing where the result
// code is not one.
std::optional<std::string> EnvironmentReason(int resultCode);
// The same without an allocation: null where the code is none.
const char* EnvironmentReasonText(int resultCode);
// The same for a failure that SQLite reported on `db`: a write that failed
// because the file would pass the file size limit that the process runs
// under (or the largest file that its file system takes) says so, rather
// than that the disk failed, in whichever of SQLite's files it failed; so
// does a full disk under the log's index, a failure of a temporary file
// (naming their folder, see temporary_folder.h), and a file beside the
// database that could not be made for its name's length, where
// NoteNameTooLong said why. The file that failed is the last that
// watched_files.h noted since a Statement was made or stepped, each of
// which forgets the earlier note.
std::optional<std::string> EnvironmentReason(sqlite3* db, int resultCode);

// Why a statement that SQLite prepared without error failed while it ran,
// where its surroundings failed it rather than its own work (what an
// upgrade block expects, and skips): a failure of the environment, as
// EnvironmentReason gives it, or plain SQLITE_ERROR where a file of
// SQLite's failed (a temporary file that it could not make) or where SQLite
// gave no message of its own ("SQL logic error"), which no refusal of a
// statement's own is. `failure` is the last failure of SQLite's files,
// taken before the statement was reset.
std::optional<std::string> RunningFailureReason(sqlite3* db, int resultCode, std::string_view message,
                                                const std::optional<FileFailure>& failure);

// The reason where SQLite failed a statement without saying why.
inline constexpr const char* kGaveNoReason =
    "the database engine could not finish a change and gave no reason";

// Notes why SQLite cannot make the files that `db` keeps beside its database
// (their names too long for the folder), as the reason for the failure when
// it tries; most files have none.
void NoteNameTooLong(sqlite3* db, std::string reason);

// The file size limit that the process runs under (`ulimit -f`), in bytes;
// nothing where it has none.
std::optional<std::uint64_t> FileSizeLimit();
// Why a write failed with EFBIG: the file would pass that limit, with its
// size, or, without one, the largest file that its file system takes.
std::string TooLargeReason();

// Why the last change that `db` undid could not be undone (the disk could
// not be read), where one could not since the last call. The file may then
// have undone more than that change, or less: the caller stops rather than
// go on from it, and takes it for no rule of the file.
std::optional<std::string> TakeUndoFailure(sqlite3* db);

}  // namespace vx::sqlite
