// Connection and Recordset: the ADO objects that the upgrade uses.
//
// A Connection opens one database file from an OLE DB style connection
// string (connection_string.h) and runs the provider's SQL on it; a Recordset
// opens one table through a connection to add a row or change the first one.
// Each call that fails throws DbError and leaves the object as it was.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "database_file.h"

namespace vx {

class Connection {
 public:
  // Fails when the connection is open already, or the file does not open.
  void Open(const std::string& connectionString, const std::string& userId = "",
            const std::string& password = "", int options = -1);
  // Runs one statement of the provider's dialect; fails when closed.
  void Execute(const std::string& commandText, int options = -1);
  // Fails when the connection is not open.
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  // The open file; fails when closed.
  DatabaseFile& file() const;
  const std::shared_ptr<DatabaseFile>& sharedFile() const { return file_; }

 private:
  std::shared_ptr<DatabaseFile> file_;
};

class Recordset {
 public:
  void SetCursorType(int cursorType) { cursorType_ = cursorType; }
  int CursorType() const { return cursorType_; }

  // Opens `source`, a table name, through `connection`. Fails when open
  // already, when the connection is closed or the table does not exist.
  void Open(const std::string& source, Connection& connection, int cursorType, int lockType, int options);
  void AddNew();
  // Fails on an empty table (no current row).
  void MoveFirst();
  // Sets a field of the current or new row; fails on a missing field or
  // when there is no current row.
  void SetField(const std::string& name, const Value& value);
  // Writes the new or changed row; a row the file refuses is not written
  // and stays pending.
  void Update();
  // Writes the new row only where no stored row holds its value of
  // `keyField` already; false, and the new row dropped, where one does.
  // Check and write are one statement, so two upgrades of one file at once
  // cannot both add the row.
  bool UpdateIfNewKey(const std::string& keyField);
  // Fails while a refused new or changed row is pending.
  void Close();
  bool IsOpen() const { return connection_ != nullptr; }

 private:
  enum class Mode { Browse, Adding, Editing };

  int cursorType_ = 0;
  Connection* connection_ = nullptr;
  std::string table_;
  std::vector<ColumnInfo> columns_;
  std::optional<std::int64_t> currentRow_;
  Mode mode_ = Mode::Browse;
  Row pending_;
};

}  // namespace vx
