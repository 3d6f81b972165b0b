// Writing a file whole or not at all. QSaveFile, on Qt 6.4, can report a
// save on a full disk as done and leave an empty file in place of the old
// one; here every step that can fail is checked, in the order that keeps
// the earlier file until the new one is on the disk: a temporary file in
// the target's folder, all bytes written, fsync, close, rename over the
// target, fsync of the folder. Before the rename, any failure removes the
// temporary file and leaves the target untouched.
#include "app/whole_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>

#include "database/sqlite_util.h"

namespace vx::app {
namespace {

// The temporary file's name: short and fixed, so that a target name near
// the system's limit still leaves room for it.
constexpr char kTemporaryName[] = ".vx-ending-XXXXXX";

// Symbolic links followed before giving up, as the kernel does (ELOOP).
constexpr int kMaxLinks = 40;

WriteFailure Failure(const char* reason, const char* step, bool earlierFileKept) {
  return WriteFailure{QString::fromUtf8(reason), QString::fromUtf8(step), earlierFileKept};
}

// The system's own text for an error, as a sentence.
QString AsSentence(int error) {
  QString text = qt_error_string(error).trimmed();
  if (text.isEmpty()) text = QStringLiteral("Error %1").arg(error);
  text[0] = text[0].toUpper();
  if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
  return text;
}

// A write past the largest file that the program may write. A limit that
// the program runs under binds it on every disk, so only raising it helps;
// without one, the limit is the file system's own.
WriteFailure TooLarge(bool earlierFileKept) {
  QString reason = QString::fromStdString(sqlite::TooLargeReason());
  reason[0] = reason[0].toUpper();
  reason += QLatin1Char('.');
  const QString step =
      sqlite::FileSizeLimit()
          ? QStringLiteral(
                "Save it once that limit is raised or removed (\"ulimit -f\" in the shell that "
                "starts this program sets it).")
          : QStringLiteral("Save it on another disk, whose file system takes larger files.");
  return WriteFailure{reason, step, earlierFileKept};
}

WriteFailure FailureFor(int error, bool earlierFileKept) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return Failure("The disk is full.", "Free some space on that disk, or save it on another one.",
                     earlierFileKept);
    case EFBIG:
      return TooLarge(earlierFileKept);
    case EACCES:
    case EPERM:
      return Failure("The folder may not be written.", "Save it in another folder.", earlierFileKept);
    case EROFS:
      return Failure("The disk is read-only.", "Save it on another disk.", earlierFileKept);
    case ENAMETOOLONG:
      return Failure("The name is too long.", "Save it under a shorter name.", earlierFileKept);
    case ENOENT:
    case ENOTDIR:
      return Failure("The folder does not exist.", "Save it in a folder that exists.", earlierFileKept);
    case EIO:
      return Failure("The disk could not be written.", "Check the disk, or save it on another one.",
                     earlierFileKept);
    default:
      return WriteFailure{AsSentence(error),
                          QStringLiteral("Save it in another folder, or under another name."),
                          earlierFileKept};
  }
}

QByteArray FolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  if (slash == 0) return QByteArrayLiteral("/");
  return path.left(slash);
}

// What a save replaces: the file that the path names or, through its
// symbolic links, leads to; and that file's status where there is one.
struct Target {
  QByteArray path;
  std::optional<struct stat> earlier;
};

// 0, or the errno that stopped the search. A name that does not exist (yet)
// is no error here: the temporary file in its folder tells.
int FindTarget(QByteArray path, Target& target) {
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0) {
      if (errno != ENOENT) return errno;
      target = Target{path, std::nullopt};
      return 0;
    }
    if (!S_ISLNK(status.st_mode)) {
      target = Target{path, status};
      return 0;
    }
    char link[PATH_MAX];
    const ssize_t size = ::readlink(path.constData(), link, sizeof link);
    if (size < 0) return errno;
    if (static_cast<size_t>(size) == sizeof link) return ENAMETOOLONG;
    const QByteArray destination(link, size);
    path = destination.startsWith('/') ? destination : FolderOf(path) + '/' + destination;
  }
  return ELOOP;
}

// Why an earlier entry at the name may not be replaced, if it may not.
std::optional<WriteFailure> RefusalOf(const Target& target) {
  const mode_t mode = target.earlier->st_mode;
  if (S_ISDIR(mode)) return Failure("A folder has that name.", "Save it under another name.", false);
  if (!S_ISREG(mode))
    return Failure("Something other than a file has that name.", "Save it under another name.", false);
  // The check QSaveFile makes: a file that may not be written is not
  // replaced, though its folder would allow the rename.
  if (::access(target.path.constData(), W_OK) == 0) return std::nullopt;
  if (errno == EACCES || errno == EPERM)
    return Failure("The file may not be written.", "Save it under another name, or in another folder.", true);
  return FailureFor(errno, true);
}

// umask() can be read only by setting it, which would race with other
// threads creating files; Linux shows it in the process's status.
mode_t ProcessUmask() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    while (!status.atEnd()) {
      const QByteArray line = status.readLine();
      if (!line.startsWith("Umask:")) continue;
      bool ok = false;
      const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
      if (ok) return static_cast<mode_t>(mask & 0777);
    }
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

int WriteAll(int fd, const QByteArray& bytes) {
  qsizetype written = 0;
  while (written < bytes.size()) {
    const ssize_t done =
        ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    if (done == 0) return EIO;  // never for a regular file; no endless loop if it were
    written += done;
  }
  return 0;
}

// 0, or the errno of the first step that failed; the file is closed either way.
int FillAndClose(int fd, const QByteArray& bytes, mode_t mode) {
  int error = 0;
  if (::fchmod(fd, mode) != 0) error = errno;
  if (!error) error = WriteAll(fd, bytes);
  if (!error && ::fsync(fd) != 0) error = errno;
  // close() may be where a network file system first says the disk is
  // full; and on Linux the descriptor is gone even when it fails.
  if (::close(fd) != 0 && !error) error = errno;
  return error;
}

bool FolderCannotBeSynced(int error) { return error == EINVAL || error == ENOTSUP || error == EROFS; }

// Makes the rename itself last. A folder that cannot be opened for reading
// (write and search permission only) or synced on its file system is no
// failure: the file's bytes are already on the disk.
int SyncFolder(const QByteArray& folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES || FolderCannotBeSynced(errno) ? 0 : errno;
  int error = 0;
  if (::fsync(fd) != 0 && !FolderCannotBeSynced(errno)) error = errno;
  ::close(fd);
  return error;
}

}  // namespace

std::optional<WriteFailure> WriteWholeFile(const QString& path, const QByteArray& bytes) {
  Target target;
  if (const int error = FindTarget(QFile::encodeName(path), target)) return FailureFor(error, false);
  const bool earlier = target.earlier.has_value();
  if (earlier) {
    if (std::optional<WriteFailure> refusal = RefusalOf(target)) return refusal;
  }
  const mode_t mode = earlier ? target.earlier->st_mode & 07777 : 0666 & ~ProcessUmask();

  const QByteArray folder = FolderOf(target.path);
  QByteArray temporary = (folder.endsWith('/') ? folder : folder + '/') + kTemporaryName;
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return FailureFor(errno, earlier);
  if (const int error = FillAndClose(fd, bytes, mode)) {
    ::unlink(temporary.constData());
    return FailureFor(error, earlier);
  }
  if (::rename(temporary.constData(), target.path.constData()) != 0) {
    const int error = errno;
    ::unlink(temporary.constData());
    return FailureFor(error, earlier);
  }
  // The new file has the name now, whatever the folder's sync says.
  if (const int error = SyncFolder(folder)) {
    WriteFailure failure = FailureFor(error, false);
    failure.tookTheName = true;
    return failure;
  }
  return std::nullopt;
}

}  // namespace vx::app
