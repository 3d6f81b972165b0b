// Database fixtures as JSON: dumping a database file and building one.
//
// Tests, the demo and the two command-line tools describe a database as one
// JSON document, the same shape in both directions (docs/tools.md gives it):
// a list of tables, each with its columns, its indexes and, optionally, its
// rows. DumpDatabase reads a file into that shape; BuildDatabase creates a
// new file from it. A dump fed back to BuildDatabase makes a database whose
// dump is the same again, so a test can build a fixture, run an upgrade step
// on it and compare the result with an expected description.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "database/database_file.h"

namespace vx {

// A description that does not have the shape BuildDatabase reads. Failures
// of the database layer itself still arrive as DbError.
class FixtureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The tables of `file`, sorted by name case-insensitively, with their columns
// and indexes in stored order and their row counts; with `withRows`, also
// their rows, each an array of values in column order.
nlohmann::json DumpDatabase(const DatabaseFile& file, bool withRows);

// The same dump as indented JSON text, keys in reading order (name first),
// ending in a newline: what the dump tool prints and what tests compare.
std::string DumpText(const DatabaseFile& file, bool withRows);

// Creates a new database at `path` holding what `description` describes.
// Checks the whole description before creating anything, refuses a path
// where anything exists or that names no file (":memory:", a folder), and
// builds the file under a temporary name beside `path`, moved to `path`
// only when complete: a failure removes it again, and even a kill leaves
// nothing at `path`.
void BuildDatabase(const nlohmann::json& description, const std::string& path, const std::string& password);

}  // namespace vx
