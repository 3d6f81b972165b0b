// SQLite's folder for temporary files (see temporary_folder.h).
#include "temporary_folder.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "isolated_text.h"

namespace vx {
namespace {

// What a temporary file's name adds to its folder: "/etilqs_" and 16 hex
// digits at most. SQLite fails where the name reaches the buffer's last two
// bytes.
constexpr std::size_t kNameBesideFolder = 8 + 16;
constexpr std::size_t kBytesKeptFree = 2;

// The longest folder whose temporary files' names fit SQLite's buffer.
std::size_t LongestTemporaryFolder() {
  const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  const std::size_t buffer = vfs ? static_cast<std::size_t>(vfs->mxPathname) : 512;
  return buffer - kBytesKeptFree - kNameBesideFolder;
}

// As SQLite tests each folder: one that this process may write and enter.
bool MayMakeFilesIn(const char* folder) {
  struct stat st {};
  return folder && stat(folder, &st) == 0 && S_ISDIR(st.st_mode) && access(folder, W_OK | X_OK) == 0;
}

// The folder and what chose it, as the subject of a reason.
std::string TheFolderAndWhatChoseIt(const TemporaryFolder& folder) {
  if (folder.variable)
    return "the folder for the database engine's temporary files, which " + std::string(folder.variable) +
           " names,";
  return "the folder for the database engine's temporary files, the first of /var/tmp, /usr/tmp, /tmp and "
         "the working folder that this program may write (neither SQLITE_TMPDIR nor TMPDIR names one that it "
         "may write),";
}

std::string Quoted(const std::string& path) { return "'" + Isolated(path) + "'"; }

}  // namespace

std::optional<TemporaryFolder> ChosenTemporaryFolder() {
  for (const char* variable : {"SQLITE_TMPDIR", "TMPDIR"})
    if (const char* named = std::getenv(variable); MayMakeFilesIn(named))
      return TemporaryFolder{named, variable};
  for (const char* fixed : {"/var/tmp", "/usr/tmp", "/tmp", "."})
    if (MayMakeFilesIn(fixed)) return TemporaryFolder{fixed, nullptr};
  return std::nullopt;
}

const char* TemporaryFolderVariable() {
  const std::optional<TemporaryFolder> folder = ChosenTemporaryFolder();
  return folder && folder->variable ? folder->variable : "TMPDIR";
}

std::optional<std::string> TemporaryFolderUnusable() {
  const std::optional<TemporaryFolder> folder = ChosenTemporaryFolder();
  if (!folder)
    return std::string(
        "the database engine has no folder for its temporary files: neither SQLITE_TMPDIR nor TMPDIR names a "
        "folder that this program may write, nor may it write /var/tmp, /usr/tmp, /tmp or the working "
        "folder");
  const std::size_t longest = LongestTemporaryFolder();
  if (folder->path.size() <= longest) return std::nullopt;
  return TheFolderAndWhatChoseIt(*folder) + " has a path of " + std::to_string(folder->path.size()) +
         " bytes, more than the " + std::to_string(longest) +
         " that leave room for their names: " + Quoted(folder->path);
}

namespace {
// That the folder, named with what chose it, is on `disk`.
std::string TemporaryFolderOnADisk(std::string_view disk) {
  const std::optional<TemporaryFolder> folder = ChosenTemporaryFolder();
  if (!folder) return *TemporaryFolderUnusable();
  return TheFolderAndWhatChoseIt(*folder) + " is on " + std::string(disk) + ": " + Quoted(folder->path);
}
}  // namespace

std::string TemporaryFolderOnAFullDisk() { return TemporaryFolderOnADisk("a full disk"); }

std::string TemporaryFolderOnAFailingDisk() {
  return TemporaryFolderOnADisk("a disk that could not be read or written");
}

}  // namespace vx
