// The writer behind the ending box's Save...: a save that stops part way
// leaves the earlier file as it was and no other file behind, a good save
// keeps the earlier file's mode and a symbolic link's link, and a name that
// cannot be written is refused without writing.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "app/tests/app_test_support.h"
#include "app/whole_file.h"

namespace vx::app::testing {
namespace {

const QByteArray kEarlier = "The ending of the last pass, saved a week ago (53 B)\n";

QStringList EntriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

QByteArray BytesOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "(unreadable)";
  return file.readAll();
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

mode_t ModeOf(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

// Text of a given size, so that a failure shows where it was cut.
QByteArray Content(qsizetype size) {
  QByteArray bytes;
  for (int line = 0; bytes.size() < size; ++line)
    bytes += "Line " + QByteArray::number(line) + " of the ending\n";
  bytes.truncate(size);
  return bytes;
}

TEST(WholeFile, KeepsTheEarlierFileWhenTheWritingStopsPartWay) {
  for (const qsizetype size : {2 * 1024, 500 * 1024}) {
    for (const bool earlier : {true, false}) {
      SCOPED_TRACE(::testing::Message() << size << " bytes, " << (earlier ? "an" : "no") << " earlier file");
      const QTemporaryDir dir;
      ASSERT_TRUE(dir.isValid());
      const QString path = dir.filePath(QStringLiteral("ending.txt"));
      if (earlier) {
        ASSERT_NO_FATAL_FAILURE(Write(path, kEarlier));
      }
      const QStringList entries = EntriesOf(dir.path());

      std::optional<WriteFailure> failure;
      {
        const FileSizeLimit limit(1000);
        failure = WriteWholeFile(path, Content(size));
      }

      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->reason,
                QStringLiteral(
                    "The file would pass the file size limit that this program runs under (1000 bytes)."));
      EXPECT_EQ(failure->earlierFileKept, earlier);
      if (earlier) {
        EXPECT_EQ(BytesOf(path), kEarlier);
      }
      EXPECT_EQ(EntriesOf(dir.path()), entries);
    }
  }
}

// The temporary file's name does not grow with the target's.
TEST(WholeFile, WritesANewFileUnderTheLongestNameWithTheUmasksMode) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name(255, QLatin1Char('n'));
  const QByteArray content = Content(3000);

  const mode_t umaskBefore = ::umask(027);
  const std::optional<WriteFailure> failure = WriteWholeFile(dir.filePath(name), content);
  ::umask(umaskBefore);

  ASSERT_FALSE(failure) << failure->reason.toStdString();
  EXPECT_EQ(BytesOf(dir.filePath(name)), content);
  EXPECT_EQ(ModeOf(dir.filePath(name)), 0640u);
  EXPECT_EQ(EntriesOf(dir.path()), QStringList{name});
}

TEST(WholeFile, ReplacesAnEarlierFileKeepingItsMode) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("ending.txt"));
  ASSERT_NO_FATAL_FAILURE(Write(path, kEarlier));
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0604), 0);

  const std::optional<WriteFailure> failure = WriteWholeFile(path, Content(20));

  ASSERT_FALSE(failure) << failure->reason.toStdString();
  EXPECT_EQ(BytesOf(path), Content(20));
  EXPECT_EQ(ModeOf(path), 0604u);
  EXPECT_EQ(EntriesOf(dir.path()), QStringList{QStringLiteral("ending.txt")});
}

TEST(WholeFile, WritesThroughASymbolicLinkThatStaysALink) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("kept")));
  const QString linked = dir.filePath(QStringLiteral("kept/ending.txt"));
  ASSERT_NO_FATAL_FAILURE(Write(linked, kEarlier));
  const QString link = dir.filePath(QStringLiteral("ending.txt"));
  ASSERT_EQ(::symlink("kept/ending.txt", QFile::encodeName(link).constData()), 0);

  const std::optional<WriteFailure> failure = WriteWholeFile(link, Content(100));

  ASSERT_FALSE(failure) << failure->reason.toStdString();
  EXPECT_EQ(QFile::symLinkTarget(link), linked);
  EXPECT_EQ(BytesOf(linked), Content(100));
  EXPECT_EQ(EntriesOf(dir.filePath(QStringLiteral("kept"))), QStringList{QStringLiteral("ending.txt")});
}

struct Refusal {
  const char* what;
  std::function<QString(const QDir&)> nameToWrite;  // made in the folder it is given
  const char* reason;
};

TEST(WholeFile, RefusesANameThatCannotBeWrittenWithoutWriting) {
  const Refusal refusals[] = {
      {"a missing folder", [](const QDir& dir) { return dir.filePath(QStringLiteral("missing/ending.txt")); },
       "The folder does not exist."},
      {"a name over 255 bytes", [](const QDir& dir) { return dir.filePath(QString(256, QLatin1Char('n'))); },
       "The name is too long."},
      {"a folder at that name",
       [](const QDir& dir) {
         dir.mkdir(QStringLiteral("ending.txt"));
         return dir.filePath(QStringLiteral("ending.txt"));
       },
       "A folder has that name."},
      {"a named pipe at that name",
       [](const QDir& dir) {
         const QString path = dir.filePath(QStringLiteral("ending.txt"));
         ::mkfifo(QFile::encodeName(path).constData(), 0644);
         return path;
       },
       "Something other than a file has that name."},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = refusal.nameToWrite(QDir(dir.path()));
    const QStringList entries = EntriesOf(dir.path());

    const std::optional<WriteFailure> failure = WriteWholeFile(path, Content(100));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->reason, QString::fromUtf8(refusal.reason));
    EXPECT_FALSE(failure->earlierFileKept);
    EXPECT_EQ(EntriesOf(dir.path()), entries);
  }
}

// Permissions do not stop root, who runs the tests in CI.
TEST(WholeFile, RefusesWhereThePermissionsForbid) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write whatever the permissions say";
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("closed")));
  const QString closed = dir.filePath(QStringLiteral("closed"));
  ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0555), 0);
  const QString readOnly = dir.filePath(QStringLiteral("read-only.txt"));
  ASSERT_NO_FATAL_FAILURE(Write(readOnly, kEarlier));
  ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);

  const std::optional<WriteFailure> inClosed =
      WriteWholeFile(closed + QStringLiteral("/ending.txt"), kEarlier);
  const std::optional<WriteFailure> overReadOnly = WriteWholeFile(readOnly, Content(100));

  ASSERT_TRUE(inClosed);
  EXPECT_EQ(inClosed->reason, QStringLiteral("The folder may not be written."));
  EXPECT_EQ(EntriesOf(closed), QStringList{});
  ASSERT_TRUE(overReadOnly);
  EXPECT_EQ(overReadOnly->reason, QStringLiteral("The file may not be written."));
  EXPECT_TRUE(overReadOnly->earlierFileKept);
  EXPECT_EQ(BytesOf(readOnly), kEarlier);
  EXPECT_EQ(EntriesOf(dir.path()), (QStringList{QStringLiteral("closed"), QStringLiteral("read-only.txt")}));
}

}  // namespace
}  // namespace vx::app::testing
