// RAII helpers over the SQLite C API (see sqlite_util.h).
#include "sqlite_util.h"

#include <sys/resource.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "error.h"
#include "temporary_folder.h"
#include "watched_files.h"

namespace vx::sqlite {

std::string QuoteName(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string QuoteText(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + '\'';
}

const char* EnvironmentReasonText(int resultCode) {
  switch (resultCode & 0xff) {
    case SQLITE_BUSY:  // after the busy timeout's wait
    case SQLITE_LOCKED:
      return kInUse;
    case SQLITE_READONLY:
      return kReadOnly;
    case SQLITE_FULL:
      return "the disk is full";
    case SQLITE_IOERR:
      return "the disk could not be read or written";
    case SQLITE_CORRUPT:
      return kDamaged;
    case SQLITE_CANTOPEN:
      return "the file or its journal could not be opened";
    case SQLITE_NOMEM:
      return kOutOfMemory;
    default:
      return nullptr;
  }
}

std::optional<std::string> EnvironmentReason(int resultCode) {
  const char* reason = EnvironmentReasonText(resultCode);
  if (!reason) return std::nullopt;
  return reason;
}

namespace {

// Whether the last failure on `db` was a write past the largest size that
// a file may have (EFBIG: the process's file size limit, as `ulimit -f` sets
// it, or its file system's). The program ignores SIGXFSZ, which would end it
// there; SQLite then calls the failed write an I/O error. Its own record of
// the system's error is taken once the statement has been undone, when
// errno may have moved on; the file's own record of its last error stays.
bool WroteTooLarge(sqlite3* db) {
  if (sqlite3_system_errno(db) == EFBIG) return true;
  int lastError = 0;
  return sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &lastError) == SQLITE_OK &&
         lastError == EFBIG;
}

}  // namespace

std::optional<std::uint64_t> FileSizeLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return limit.rlim_cur;
}

std::string TooLargeReason() {
  const std::optional<std::uint64_t> limit = FileSizeLimit();
  if (!limit) return "the file would pass the largest size that its disk's file system takes";
  return "the file would pass the file size limit that this program runs under (" + std::to_string(*limit) +
         " bytes)";
}

namespace {

// Why SQLite cannot make the files beside a connection's database, by
// connection: see NoteNameTooLong.
struct NamesTooLong {
  std::mutex mutex;
  std::map<sqlite3*, std::string> byConnection;
};

NamesTooLong& TooLongNames() {
  static auto* names = new NamesTooLong;
  return *names;
}

// The reason noted for `db` where its last failure was a file that the
// file system refused to make for its name's length.
std::optional<std::string> NameTooLongReason(sqlite3* db) {
  if (sqlite3_system_errno(db) != ENAMETOOLONG) return std::nullopt;
  NamesTooLong& names = TooLongNames();
  std::lock_guard lock(names.mutex);
  const auto noted = names.byConnection.find(db);
  if (noted == names.byConnection.end()) return std::nullopt;
  return noted->second;
}

void ForgetNameTooLong(sqlite3* db) {
  NamesTooLong& names = TooLongNames();
  std::lock_guard lock(names.mutex);
  names.byConnection.erase(db);
}

}  // namespace

void NoteNameTooLong(sqlite3* db, std::string reason) {
  NamesTooLong& names = TooLongNames();
  std::lock_guard lock(names.mutex);
  names.byConnection[db] = std::move(reason);
}

namespace {

bool IsFullDisk(const FileFailure& failure) {
  return failure.systemError == ENOSPC || failure.systemError == EDQUOT ||
         (failure.resultCode & 0xff) == SQLITE_FULL;
}

// Why a call on one of SQLite's files failed, where the file or the errno
// tells more than the result code: a write past the file size limit in
// any file (the log's too, whose errno the database's file does not keep),
// a full disk where the code says otherwise (the log's index, grown while
// a WAL file opens, is an I/O error), and any failure of a temporary file,
// whose folder is not the database's.
std::optional<std::string> FileFailureReason(const FileFailure& failure) {
  if (failure.systemError == EFBIG) return TooLargeReason();
  if (failure.file != WatchedFile::Temporary) {
    if (IsFullDisk(failure)) return "the disk is full";
    return std::nullopt;
  }
  if (IsFullDisk(failure)) return TemporaryFolderOnAFullDisk();
  if (failure.making)
    if (std::optional<std::string> unusable = TemporaryFolderUnusable()) return unusable;
  return TemporaryFolderOnAFailingDisk();
}

bool IsFileFailureCode(int resultCode) {
  const int primary = resultCode & 0xff;
  return primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN;
}

std::optional<std::string> ReasonOfTheEnvironment(sqlite3* db, int resultCode,
                                                  const std::optional<FileFailure>& failure) {
  if (failure && IsFileFailureCode(resultCode))
    if (std::optional<std::string> reason = FileFailureReason(*failure)) return reason;
  if ((resultCode & 0xff) == SQLITE_IOERR && db && WroteTooLarge(db)) return TooLargeReason();
  if ((resultCode & 0xff) == SQLITE_CANTOPEN && db)
    if (std::optional<std::string> reason = NameTooLongReason(db)) return reason;
  return EnvironmentReason(resultCode);
}

}  // namespace

std::optional<std::string> EnvironmentReason(sqlite3* db, int resultCode) {
  return ReasonOfTheEnvironment(db, resultCode, LastFileFailure());
}

std::optional<std::string> RunningFailureReason(sqlite3* db, int resultCode, std::string_view message,
                                                const std::optional<FileFailure>& failure) {
  if (std::optional<std::string> reason = ReasonOfTheEnvironment(db, resultCode, failure)) return reason;
  if ((resultCode & 0xff) != SQLITE_ERROR) return std::nullopt;
  if (failure)
    if (std::optional<std::string> reason = FileFailureReason(*failure)) return reason;
  if (message == sqlite3_errstr(SQLITE_ERROR)) return std::string(kGaveNoReason);
  return std::nullopt;
}

void FailWithCode(sqlite3* db, int resultCode, std::string_view what) {
  if (auto reason = EnvironmentReason(db, resultCode)) FailEnvironment(*reason);
  std::string message(what);
  if (db) message += std::string(": ") + sqlite3_errmsg(db);
  Fail(message);
}

void FailWith(sqlite3* db, std::string_view what) {
  FailWithCode(db, db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM, what);
}

namespace {

// The statements kept for reuse, by connection and text. A statement in use
// is out of its list, so a text in use twice at once is prepared twice.
struct KeptStatements {
  std::mutex mutex;
  std::map<sqlite3*, std::map<std::string, std::vector<sqlite3_stmt*>, std::less<>>> byConnection;
};

// Never destroyed: files still open when the program ends close after the
// static objects are gone, and finalize their statements here.
KeptStatements& Kept() {
  static auto* kept = new KeptStatements;
  return *kept;
}

sqlite3_stmt* TakeKept(sqlite3* db, std::string_view sql) {
  KeptStatements& kept = Kept();
  std::lock_guard lock(kept.mutex);
  auto connection = kept.byConnection.find(db);
  if (connection == kept.byConnection.end()) return nullptr;
  auto text = connection->second.find(sql);
  if (text == connection->second.end() || text->second.empty()) return nullptr;
  sqlite3_stmt* stmt = text->second.back();
  text->second.pop_back();
  return stmt;
}

void Keep(sqlite3* db, std::string sql, sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  KeptStatements& kept = Kept();
  std::lock_guard lock(kept.mutex);
  kept.byConnection[db][std::move(sql)].push_back(stmt);
}

// Why an undo failed, by connection, as its result code: see
// TakeUndoFailure. Noted in a destructor, so with no text to allocate.
struct UndoFailures {
  std::mutex mutex;
  std::map<sqlite3*, int> byConnection;
};

UndoFailures& Undone() {
  static auto* failures = new UndoFailures;
  return *failures;
}

// Runs an undo (a rollback) on `db`; true where it worked. Where the
// environment failed it, notes so; where even the note finds no memory,
// the run goes on without it, as it did before the note was kept.
bool Undo(sqlite3* db, const char* sql) noexcept {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  const int code = sqlite3_extended_errcode(db);
  if (!EnvironmentReasonText(code)) return false;
  try {
    UndoFailures& failures = Undone();
    std::lock_guard lock(failures.mutex);
    failures.byConnection[db] = code;
  } catch (...) {
  }
  return false;
}

}  // namespace

std::optional<std::string> TakeUndoFailure(sqlite3* db) {
  UndoFailures& failures = Undone();
  std::lock_guard lock(failures.mutex);
  const auto failure = failures.byConnection.find(db);
  if (failure == failures.byConnection.end()) return std::nullopt;
  const int code = failure->second;
  failures.byConnection.erase(failure);
  return EnvironmentReason(code);
}

void ConfigureLibrary() {
  // SQLite counts every allocation under a global mutex for statistics that
  // this program never reads; reading the schema of a file of a hundred
  // wide tables makes tens of thousands of them. The setting is refused once
  // SQLite has been used in the process, which only costs the saving.
  static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)configured;
  WatchFiles();
}

void ForgetStatements(sqlite3* db) {
  TakeUndoFailure(db);
  ForgetNameTooLong(db);
  KeptStatements& kept = Kept();
  std::lock_guard lock(kept.mutex);
  auto connection = kept.byConnection.find(db);
  if (connection == kept.byConnection.end()) return;
  for (auto& [text, statements] : connection->second)
    for (sqlite3_stmt* stmt : statements) sqlite3_finalize(stmt);
  kept.byConnection.erase(connection);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db), sql_(sql) {
  ForgetFileFailure();
  stmt_ = TakeKept(db, sql);
  if (stmt_) return;
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) FailWithCode(db, rc, "Statement refused");
}

Statement::~Statement() {
  // An empty text prepares to no statement.
  if (stmt_) Keep(db_, std::move(sql_), stmt_);
}

Statement& Statement::BindValue(int index, const Value& value, bool copy) {
  const auto lifetime = copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::monostate>(value)) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (auto* i = std::get_if<std::int64_t>(&value)) {
    rc = sqlite3_bind_int64(stmt_, index, *i);
  } else if (auto* d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(stmt_, index, *d);
  } else if (auto* s = std::get_if<std::string>(&value)) {
    // A text without a NUL inside is bound as NUL-terminated, which a
    // std::string is: given only a length, SQLite copies the text to add
    // the terminator wherever a function reads it (every CHECK's length()).
    const bool terminated = s->find('\0') == std::string::npos;
    rc = sqlite3_bind_text(stmt_, index, s->c_str(), terminated ? -1 : static_cast<int>(s->size()), lifetime);
  } else {
    const auto& b = std::get<Blob>(value);
    // A null pointer would bind Null; zero bytes are not Null.
    rc = b.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                   : sqlite3_bind_blob(stmt_, index, b.data(), static_cast<int>(b.size()), lifetime);
  }
  if (rc != SQLITE_OK) FailWith(db_, "Value refused");
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK)
    FailWith(db_, "Value refused");
  return *this;
}

Statement& Statement::Bind(int index, std::int64_t number) {
  if (sqlite3_bind_int64(stmt_, index, number) != SQLITE_OK) FailWith(db_, "Value refused");
  return *this;
}

namespace {
// How many writing statements this thread has stepped: a change whose count
// has not moved since its savepoint wrote nothing (see ~Transaction).
thread_local std::uint64_t writesStepped = 0;
}  // namespace

bool Statement::Step() {
  if (!sqlite3_stmt_readonly(stmt_)) ++writesStepped;
  ForgetFileFailure();
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Resetting here returns the statement's locks at once; the message and
  // the failure of a file stay as the step left them.
  std::string message = sqlite3_errmsg(db_);
  const std::optional<FileFailure> failure = LastFileFailure();
  sqlite3_reset(stmt_);
  if (auto reason = RunningFailureReason(db_, rc, message, failure)) FailEnvironment(*reason);
  Fail(message);
}

void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() { sqlite3_reset(stmt_); }

namespace {
// SQLite gives no value where it could not allocate one (a text converted
// on the way, a large value): no reason to read on as if it were Null.
void RequireValueRead(sqlite3* db) {
  if (sqlite3_errcode(db) == SQLITE_NOMEM) FailEnvironment(kOutOfMemory);
}
}  // namespace

std::string Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!text) {
    RequireValueRead(db_);
    return {};
  }
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::optional<Value> ValueOf(sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      return sqlite3_value_int64(value);
    case SQLITE_FLOAT:
      return sqlite3_value_double(value);
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      if (!text) return std::nullopt;
      return std::string(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
      const int size = sqlite3_value_bytes(value);
      if (!bytes && size > 0) return std::nullopt;
      return Blob(bytes, bytes + size);
    }
    default:
      return std::monostate{};
  }
}

Value Statement::ValueAt(int column) const {
  std::optional<Value> value = ValueOf(sqlite3_column_value(stmt_, column));
  if (!value) FailEnvironment(kOutOfMemory);
  return *std::move(value);
}

void Execute(sqlite3* db, std::string_view sql) {
  Statement statement(db, sql);
  statement.Run();
}

std::int64_t QueryInt(sqlite3* db, std::string_view sql) {
  Statement statement(db, sql);
  if (!statement.Step()) Fail("No result");
  return statement.Int(0);
}

Transaction::Transaction(sqlite3* db) : db_(db), nested_(sqlite3_get_autocommit(db) == 0) {
  Execute(db, nested_ ? "SAVEPOINT vx_change" : "BEGIN IMMEDIATE");
  writesAtStart_ = writesStepped;
}

Transaction::~Transaction() {
  if (done_) return;
  if (!nested_) {
    Undo(db_, "ROLLBACK");
    return;
  }
  // A change refused before it wrote anything (a column that exists, a size
  // that is set already) has nothing to undo. Releasing its savepoint keeps
  // SQLite's schema: rolling back to a savepoint after any schema change in
  // the group makes SQLite read the whole schema again, and a second run
  // meets such refusals by the thousand.
  if (writesStepped == writesAtStart_) {
    sqlite3_exec(db_, "RELEASE vx_change", nullptr, nullptr, nullptr);
    return;
  }
  // Where SQLite has rolled back the whole group already (a full disk, an
  // I/O error), there is no savepoint left and both fail harmlessly. Where
  // the rollback itself fails, the savepoint is not released: releasing it
  // would keep in the group whatever the rollback did not undo.
  if (Undo(db_, "ROLLBACK TO vx_change")) sqlite3_exec(db_, "RELEASE vx_change", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  Execute(db_, nested_ ? "RELEASE vx_change" : "COMMIT");
  done_ = true;
}

}  // namespace vx::sqlite
