// Files at paths of a chosen length, for the tests of the longest path that
// the engine opens. SQLite cannot create a file at a path longer than that,
// so a file is made at a short path and moved there.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace vx::testing {

// The longest full path, in bytes, of a file that SQLite's default file
// system layer opens: its limit for a name, which the journal's name (the
// path and "-journal") must keep to as well.
inline std::size_t LongestOpenablePath() {
  return static_cast<std::size_t>(sqlite3_vfs_find(nullptr)->mxPathname) - std::string("-journal").size();
}

// Moves `file` to a path of `bytes` bytes in full below its own folder, in
// folders named by repeating `filler`, and returns that path.
inline std::string MoveToPathOfLength(const std::string& file, std::size_t bytes,
                                      const std::string& filler = "folder") {
  std::string path = std::filesystem::canonical(std::filesystem::path(file).parent_path()).string();
  std::string folder;
  while (folder.size() + filler.size() <= 200) folder += filler;
  constexpr std::size_t kName = 40;  // at least, for the file's own name
  while (path.size() + 1 + folder.size() + 1 + kName < bytes) path += "/" + folder;
  std::filesystem::create_directories(path);
  path += "/" + std::string(bytes - path.size() - 1 - 4, 'n') + ".mdb";
  std::filesystem::rename(file, path);
  return path;
}

}  // namespace vx::testing
