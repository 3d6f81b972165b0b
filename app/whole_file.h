// Writing a file whole or not at all, for the ending box's Save...: the
// bytes go to a temporary file beside the target, reach the disk, and only
// then take the target's name, so a full disk or a size limit leaves the
// earlier file as it was and no stray file behind. Each failure is said in
// an operator's words, with what to do about it.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vx::app {

// Why a file could not be written whole, as an error box says it to an operator.
struct WriteFailure {
  QString reason;            // one sentence, ending in '.', e.g. "The disk is full."
  QString step;              // what to do, one sentence ending in '.'
  bool earlierFileKept;      // a file stood at that name before and is byte for byte as it was
  bool tookTheName = false;  // the new file has the name, but may not have reached the disk
};

// Writes `bytes` to `path` whole, or changes nothing: std::nullopt only once
// every byte is on the disk. A symbolic link at `path` stays a link, and
// the file it leads to gets the bytes; an earlier file's permission bits
// are kept, and a new file gets 0666 less the umask.
std::optional<WriteFailure> WriteWholeFile(const QString& path, const QByteArray& bytes);

}  // namespace vx::app
