// Surroundings that the tests give the program: a small disk of its own, a
// folder at a path of a chosen length, and SQLite's folder for temporary
// files.
#pragma once

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vx::testing {

// A file system of its own (tmpfs) of `bytes`, mounted at `folder` (made
// here) while it lives: a disk that a test can fill. Only the administrator
// may mount one; elsewhere whyNot() says why there is none.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, std::size_t bytes) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, Size(bytes).c_str()) != 0) {
      whyNot_ = "no small disk could be mounted here (" + std::string(std::strerror(errno)) +
                "): only the administrator may mount one";
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& whyNot() const { return whyNot_; }
  const std::string& path() const { return folder_; }

  // Fills the disk with a file of its own, then gives `left` bytes of it
  // back (rounded up to whole pages by the file system).
  void FillLeaving(std::size_t left) {
    const std::string filler = folder_ + "/filler";
    const int descriptor = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const std::vector<char> block(4096, 'f');
    while (write(descriptor, block.data(), block.size()) > 0) {
    }
    const off_t size = lseek(descriptor, 0, SEEK_END);
    const bool shrunk =
        ftruncate(descriptor, size > static_cast<off_t>(left) ? size - static_cast<off_t>(left) : 0) == 0;
    close(descriptor);
    (void)shrunk;  // a disk left full fails its test plainly
  }
  // Frees what FillLeaving took.
  void Free() { std::filesystem::remove(folder_ + "/filler"); }

 private:
  static std::string Size(std::size_t bytes) { return "size=" + std::to_string(bytes); }

  std::string folder_;
  bool mounted_ = false;
  std::string whyNot_;
};

// Makes a folder whose path is `bytes` bytes long, below `base`, in folders
// of at most 200 letters, and returns its path.
inline std::string MakeFolderOfLength(const std::string& base, std::size_t bytes) {
  std::string path = base;
  while (path.size() < bytes) {
    const std::size_t room = bytes - path.size() - 1;
    // No folder of a single letter left behind a slash: keep two for the last.
    const std::size_t letters = room > 200 ? std::min<std::size_t>(200, room - 2) : room;
    path += "/" + std::string(letters, 't');
  }
  std::filesystem::create_directories(path);
  return path;
}

// SQLite's folder for temporary files, set through `variable` (TMPDIR or
// SQLITE_TMPDIR) while it lives, and the variable as it was afterwards.
// SQLite reads the two variables once, when it starts in the process: set()
// is false where it has started already (a test that sets them runs in a
// process of its own, as ctest runs each test), and nothing is set.
class TemporaryFolderForSqlite {
 public:
  TemporaryFolderForSqlite(const char* variable, const std::string& folder) : variable_(variable) {
    // Refused once SQLite has started; before, it sets what the layer sets.
    if (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK) return;
    if (const char* was = std::getenv(variable)) was_ = was;
    setenv(variable, folder.c_str(), 1);
    set_ = true;
  }
  ~TemporaryFolderForSqlite() {
    if (!set_) return;
    if (was_)
      setenv(variable_, was_->c_str(), 1);
    else
      unsetenv(variable_);
  }
  TemporaryFolderForSqlite(const TemporaryFolderForSqlite&) = delete;
  TemporaryFolderForSqlite& operator=(const TemporaryFolderForSqlite&) = delete;

  bool set() const { return set_; }

 private:
  const char* variable_;
  std::optional<std::string> was_;
  bool set_ = false;
};

inline constexpr const char* kSqliteStartedAlready =
    "SQLite reads TMPDIR once, when it starts, and it has started in this process: run this test in a "
    "process of its own (as ctest does)";

}  // namespace vx::testing
