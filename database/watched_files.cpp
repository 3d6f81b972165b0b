// The file system layer that notes which file a failure met (see
// watched_files.h).
//
// Each file that SQLite opens through it is a WatchedFile in front of the
// file of the layer below, which SQLite sizes and places right behind it
// (szOsFile). Its methods call the same method of the file below; SQLite
// asks a file's methods for the log's index (version 2) and memory mapping
// (version 3) only where their version has them, so a file offers the
// version of the file below.
#include "watched_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>

namespace vx::sqlite {
namespace {

thread_local FileFailure lastFailure;
thread_local bool failed = false;

sqlite3_vfs* below = nullptr;

struct File {
  sqlite3_file base;
  sqlite3_file* real;
  WatchedFile kind;
};

File& Watched(sqlite3_file* file) { return *reinterpret_cast<File*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Watched(file).real; }

// Makes `call` on a file of `kind` and notes its failure, with errno as
// the call left it (cleared first, so that a failure that set none reads 0).
template <typename Call>
int Watch(WatchedFile kind, Call&& call, bool making = false) {
  errno = 0;
  const int resultCode = call();
  if (resultCode == SQLITE_OK) return resultCode;
  lastFailure = {.file = kind, .resultCode = resultCode, .systemError = errno, .making = making};
  failed = true;
  return resultCode;
}

// SQLite opens a temporary file without a name: the layer below makes one
// in its folder for temporary files.
WatchedFile KindOf(sqlite3_filename name, int flags) {
  if (!name) return WatchedFile::Temporary;
  if (flags & SQLITE_OPEN_WAL) return WatchedFile::Log;
  if (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL)) return WatchedFile::Journal;
  if (flags &
      (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TRANSIENT_DB))
    return WatchedFile::Temporary;
  return WatchedFile::Database;
}

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  return Watch(Watched(file).kind,
               [&] { return Real(file)->pMethods->xWrite(Real(file), data, amount, offset); });
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  return Watch(Watched(file).kind, [&] { return Real(file)->pMethods->xTruncate(Real(file), size); });
}

int Sync(sqlite3_file* file, int flags) {
  return Watch(Watched(file).kind, [&] { return Real(file)->pMethods->xSync(Real(file), flags); });
}

// The log's index is mapped through the database file, which makes and
// grows it.
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
  return Watch(WatchedFile::LogIndex,
               [&] { return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, memory); });
}

constexpr sqlite3_io_methods MethodsOfVersion(int version) {
  return {
      version,
      [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
      [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
        return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
      },
      Write,
      Truncate,
      Sync,
      [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); },
      [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); },
      [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); },
      [](sqlite3_file* f, int* reserved) { return Real(f)->pMethods->xCheckReservedLock(Real(f), reserved); },
      [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); },
      [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
      [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
      ShmMap,
      [](sqlite3_file* f, int offset, int count, int flags) {
        return Real(f)->pMethods->xShmLock(Real(f), offset, count, flags);
      },
      [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
      [](sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); },
      [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** page) {
        return Real(f)->pMethods->xFetch(Real(f), offset, amount, page);
      },
      [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
        return Real(f)->pMethods->xUnfetch(Real(f), offset, page);
      },
  };
}

constexpr sqlite3_io_methods kMethods[] = {MethodsOfVersion(1), MethodsOfVersion(2), MethodsOfVersion(3)};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  File& watched = Watched(file);
  watched.real = reinterpret_cast<sqlite3_file*>(&watched + 1);
  watched.kind = KindOf(name, flags);
  const int rc = Watch(
      watched.kind, [&] { return below->xOpen(below, name, watched.real, flags, outFlags); }, true);
  // Without methods, SQLite closes nothing: the file below is not open.
  const sqlite3_io_methods* real = watched.real->pMethods;
  watched.base.pMethods = real ? &kMethods[std::clamp(real->iVersion, 1, 3) - 1] : nullptr;
  return rc;
}

}  // namespace

void WatchFiles() {
  static const bool installed = [] {
    below = sqlite3_vfs_find(nullptr);
    if (!below) return false;
    static sqlite3_vfs watch = *below;
    watch.pNext = nullptr;
    watch.zName = "vx-watch";
    // The file below follows ours, aligned as SQLite aligns a file.
    static_assert(sizeof(File) % 8 == 0);
    watch.szOsFile = static_cast<int>(sizeof(File)) + below->szOsFile;
    watch.xOpen = Open;
    return sqlite3_vfs_register(&watch, 1) == SQLITE_OK;
  }();
  (void)installed;
}

std::optional<FileFailure> LastFileFailure() {
  if (!failed) return std::nullopt;
  return lastFailure;
}

void ForgetFileFailure() { failed = false; }

}  // namespace vx::sqlite
