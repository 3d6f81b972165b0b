// Failures of the environment on demand, for tests: a file system layer for
// SQLite, installed over the default one, and a shim over SQLite's memory
// allocator. Both pass every call through, except that the calls of one
// kind in a chosen window (counted from the moment they are armed) fail:
//   - writes, as a disk that fills up or fails part-way would, with a
//     chosen result code, over all files or the database files only;
//   - reads, as a disk that fails under a reader would;
//   - syncs, as a disk that fails while a transaction commits would;
//   - allocations, as a process that runs out of memory would.
#pragma once

#include <sqlite3.h>

#include <atomic>

namespace vx::testing {

class FaultVfs {
 public:
  // Makes the layer SQLite's default; connections opened afterwards use it.
  // The allocator shim can only be installed before SQLite's first use in
  // the process: true where it is.
  static bool Install() {
    static const bool allocationsCanFail = [] {
      bool shimmed = sqlite3_config(SQLITE_CONFIG_GETMALLOC, &State().memory) == SQLITE_OK;
      static sqlite3_mem_methods shim = State().memory;
      shim.xMalloc = [](int size) {
        return Fails(Kind::Allocations) ? nullptr : State().memory.xMalloc(size);
      };
      shim.xRealloc = [](void* old, int size) {
        return Fails(Kind::Allocations) ? nullptr : State().memory.xRealloc(old, size);
      };
      shimmed = shimmed && sqlite3_config(SQLITE_CONFIG_MALLOC, &shim) == SQLITE_OK;
      State().real = sqlite3_vfs_find(nullptr);
      static sqlite3_vfs vfs = *State().real;
      vfs.pNext = nullptr;
      vfs.zName = "vx-fault";
      vfs.szOsFile = static_cast<int>(sizeof(File)) + State().real->szOsFile;
      vfs.xOpen = Open;
      sqlite3_vfs_register(&vfs, 1);
      return shimmed;
    }();
    return allocationsCanFail;
  }

  // What fails.
  enum class Kind { Writes, Syncs, Allocations, Reads };
  // Which files' calls count: reads and writes of every file, of database
  // files only, or of rollback journals only (read only while a change is
  // undone).
  enum class Files { All, DatabasesOnly, JournalsOnly };

  // The calls of `kind` after the next `after` fail, `count` of them, with
  // `code` (allocations return no memory). With Files::DatabasesOnly,
  // journals and temporary files are written as usual: a database file is
  // written only when a transaction commits or no longer fits SQLite's page
  // cache.
  static void Fail(Kind kind, long after, long count, int code = SQLITE_IOERR, Files files = Files::All) {
    Heal();
    State().kind = kind;
    State().code = code;
    State().files = files;
    State().first = after + 1;
    State().last = after + count;
  }
  static void FailWrites(long after, long count, int code, Files files = Files::All) {
    Fail(Kind::Writes, after, count, code, files);
  }
  // Stops failing, and starts counting every kind afresh.
  static void Heal() {
    State().first = 1;
    State().last = 0;
    for (auto& count : State().counts) count = 0;
  }
  // The calls of `kind` seen since the last Fail or Heal.
  static long Count(Kind kind) { return State().counts[static_cast<int>(kind)]; }
  static long Writes() { return Count(Kind::Writes); }

 private:
  struct Shared {
    sqlite3_vfs* real = nullptr;
    sqlite3_mem_methods memory{};
    std::atomic<long> counts[4] = {0, 0, 0, 0};
    Kind kind = Kind::Writes;
    long first = 1;
    long last = 0;
    int code = SQLITE_OK;
    Files files = Files::All;
  };
  static Shared& State() {
    static Shared shared;
    return shared;
  }

  // Counts a call of `kind`; true where it is to fail.
  static bool Fails(Kind kind) {
    const long call = ++State().counts[static_cast<int>(kind)];
    return kind == State().kind && call >= State().first && call <= State().last;
  }

  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    bool database;
    bool journal;
  };

  // Whether the calls on `file` count.
  static bool Counted(sqlite3_file* file) {
    const auto* shim = reinterpret_cast<File*>(file);
    switch (State().files) {
      case Files::All:
        return true;
      case Files::DatabasesOnly:
        return shim->database;
      case Files::JournalsOnly:
        return shim->journal;
    }
    return true;
  }
  static sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

  static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* shim = reinterpret_cast<File*>(file);
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    shim->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    shim->journal = (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0;
    const int rc = State().real->xOpen(State().real, name, shim->real, flags, outFlags);
    shim->base.pMethods = shim->real->pMethods ? &kMethods : nullptr;
    return rc;
  }

  static int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    if (Counted(file) && Fails(Kind::Writes)) return State().code;
    return Real(file)->pMethods->xWrite(Real(file), data, amount, offset);
  }

  static int Read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
    if (Counted(file) && Fails(Kind::Reads)) return State().code;
    return Real(file)->pMethods->xRead(Real(file), data, amount, offset);
  }

  static int Sync(sqlite3_file* file, int flags) {
    if (Fails(Kind::Syncs)) return State().code;
    return Real(file)->pMethods->xSync(Real(file), flags);
  }

  static constexpr sqlite3_io_methods kMethods = {
      1,
      [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
      Read,
      Write,
      [](sqlite3_file* f, sqlite3_int64 s) { return Real(f)->pMethods->xTruncate(Real(f), s); },
      Sync,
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
