// Connection and Recordset over DatabaseFile (see ado.h).
#include "ado.h"

#include "connection_string.h"
#include "error.h"
#include "names.h"
#include "sql_dialect.h"

#include <algorithm>

namespace vx {

void Connection::Open(const std::string& connectionString, const std::string&, const std::string&, int) {
  if (file_) Fail("The connection is open already");
  const ConnectionSettings settings = ParseConnectionString(connectionString);
  file_ = DatabaseFile::OpenShared(settings.dataSource, settings.password);
}

void Connection::Execute(const std::string& commandText, int) { ExecuteDialect(file(), commandText); }

void Connection::Close() {
  if (!file_) Fail("The connection is not open");
  file_.reset();
}

DatabaseFile& Connection::file() const {
  if (!file_) Fail("The connection is not open");
  return *file_;
}

void Recordset::Open(const std::string& source, Connection& connection, int cursorType, int, int) {
  if (connection_) Fail("The recordset is open already");
  DatabaseFile& file = connection.file();
  TableInfo table = file.Table(source);
  cursorType_ = cursorType;
  connection_ = &connection;
  table_ = table.name;
  columns_ = std::move(table.columns);
  currentRow_.reset();
  mode_ = Mode::Browse;
  pending_.clear();
}

void Recordset::AddNew() {
  if (!connection_) Fail("The recordset is not open");
  if (mode_ != Mode::Browse) Fail("A row is pending already");
  mode_ = Mode::Adding;
  pending_.clear();
}

void Recordset::MoveFirst() {
  if (!connection_) Fail("The recordset is not open");
  if (mode_ != Mode::Browse) Fail("A row is pending");
  currentRow_ = connection_->file().FirstRowId(table_);
  if (!currentRow_) Fail("Either BOF or EOF is True");
}

void Recordset::SetField(const std::string& name, const Value& value) {
  if (!connection_) Fail("The recordset is not open");
  if (mode_ == Mode::Browse && !currentRow_) Fail("There is no current row");
  const bool known = FindByName(columns_, name, [](const ColumnInfo& c) { return c.name; }) != columns_.end();
  if (!known) Fail("Item cannot be found in the collection: '" + name + "'");
  if (mode_ == Mode::Browse) mode_ = Mode::Editing;
  auto pending = FindPointerByName(pending_, name, [](const auto& field) { return field.first; });
  if (pending)
    pending->second = value;
  else
    pending_.emplace_back(name, value);
}

void Recordset::Update() {
  if (!connection_) Fail("The recordset is not open");
  if (mode_ == Mode::Adding) {
    connection_->file().InsertRow(table_, pending_);
  } else if (mode_ == Mode::Editing) {
    connection_->file().UpdateRow(table_, *currentRow_, pending_);
  }
  mode_ = Mode::Browse;
  pending_.clear();
}

bool Recordset::UpdateIfNewKey(const std::string& keyField) {
  if (!connection_) Fail("The recordset is not open");
  if (mode_ != Mode::Adding) Fail("No new row is pending");
  const bool added = connection_->file().InsertRow(table_, pending_, keyField);
  mode_ = Mode::Browse;
  pending_.clear();
  return added;
}

void Recordset::Close() {
  if (!connection_) Fail("The recordset is not open");
  if (mode_ != Mode::Browse) Fail("The recordset has a pending row");
  connection_ = nullptr;
  currentRow_.reset();
}

}  // namespace vx
