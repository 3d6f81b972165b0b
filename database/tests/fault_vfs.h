// A file system layer for SQLite that can make writes fail, as a disk that
// fills up or fails part-way would: installed over the default one, it
// passes every call through, except that the writes of a chosen window
// (counted over all files of all connections from the moment it is armed,
// or over the database files only) fail with a chosen result code.
#pragma once

#include <sqlite3.h>

#include <atomic>

namespace vx::testing {

class FaultVfs {
 public:
  // Makes the layer SQLite's default; connections opened afterwards use it.
  static void Install() {
    static const bool installed = [] {
      State().real = sqlite3_vfs_find(nullptr);
      static sqlite3_vfs vfs = *State().real;
      vfs.pNext = nullptr;
      vfs.zName = "vx-fault";
      vfs.szOsFile = static_cast<int>(sizeof(File)) + State().real->szOsFile;
      vfs.xOpen = Open;
      return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
    }();
    (void)installed;
  }

  // Which files' writes count.
  enum class Files { All, DatabasesOnly };

  // The writes after the next `after` fail, `count` of them, with `code`.
  // With Files::DatabasesOnly, journals and temporary files are written as
  // usual: a database file is written only when a transaction commits or
  // no longer fits SQLite's page cache.
  static void FailWrites(long after, long count, int code, Files files = Files::All) {
    State().writes = 0;
    State().first = after + 1;
    State().last = after + count;
    State().code = code;
    State().databasesOnly = files == Files::DatabasesOnly;
  }
  static void Heal() { FailWrites(0, 0, SQLITE_OK); }
  // The writes seen since the last FailWrites or Heal.
  static long Writes() { return State().writes; }

 private:
  struct Shared {
    sqlite3_vfs* real = nullptr;
    std::atomic<long> writes{0};
    long first = 1;
    long last = 0;
    int code = SQLITE_OK;
    bool databasesOnly = false;
  };
  static Shared& State() {
    static Shared shared;
    return shared;
  }

  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    bool database;
  };
  static sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

  static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* shim = reinterpret_cast<File*>(file);
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    shim->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int rc = State().real->xOpen(State().real, name, shim->real, flags, outFlags);
    shim->base.pMethods = shim->real->pMethods ? &kMethods : nullptr;
    return rc;
  }

  static int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    if (State().databasesOnly && !reinterpret_cast<File*>(file)->database)
      return Real(file)->pMethods->xWrite(Real(file), data, amount, offset);
    const long write = ++State().writes;
    if (write >= State().first && write <= State().last) return State().code;
    return Real(file)->pMethods->xWrite(Real(file), data, amount, offset);
  }

  static constexpr sqlite3_io_methods kMethods = {
      1,
      [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
      [](sqlite3_file* f, void* d, int n, sqlite3_int64 o) {
        return Real(f)->pMethods->xRead(Real(f), d, n, o);
      },
      Write,
      [](sqlite3_file* f, sqlite3_int64 s) { return Real(f)->pMethods->xTruncate(Real(f), s); },
      [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); },
      [](sqlite3_file* f, sqlite3_int64* s) { return Real(f)->pMethods->xFileSize(Real(f), s); },
      [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); },
      [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); },
      [](sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); },
      [](sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); },
      [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
      [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
};

}  // namespace vx::testing
