// Catalog, Table, Column and Index: the ADOX objects that the upgrade uses.
//
// A Table is in one of three states. Detached, it belongs to no database and
// keeps what is appended to it (name, columns, indexes, in order) until a
// Catalog appends it. Bound, it stands for a table of an open database and
// every append through it changes that table at once; it keeps the database
// connection of the catalog that bound it, so it goes on working after that
// catalog has been released, as a COM reference would keep it alive.
// Appended, it was detached and a catalog created its table; from then on it
// behaves as bound.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database_file.h"
#include "types.h"

namespace vx {

class Catalog;
class Table;

class Column {
 public:
  Column() = default;
  Column(std::string name, int type, int definedSize);

  const std::string& Name() const { return info_.name; }
  void SetName(std::string name) { info_.name = std::move(name); }
  int Type() const { return info_.type; }
  void SetType(int type) { info_.type = type; }
  int DefinedSize() const { return info_.definedSize; }
  void SetDefinedSize(int size) { info_.definedSize = size; }
  int Attributes() const { return info_.nullable ? adColNullable : 0; }
  // On a column of a bound table, only making it nullable is possible.
  void SetAttributes(int attributes);

  const ColumnInfo& info() const { return info_; }

 private:
  friend class Table;
  ColumnInfo info_{.name = {}, .type = adVarWChar, .definedSize = 0, .nullable = false};
  std::weak_ptr<Table> boundTable_;  // set for columns read from a bound table
};

class Index {
 public:
  const std::string& Name() const { return info_.name; }
  void SetName(std::string name) { info_.name = std::move(name); }
  void AppendColumn(const std::string& name) { info_.keys.push_back(name); }
  const std::vector<std::string>& Columns() const { return info_.keys; }
  bool PrimaryKey() const { return info_.primaryKey; }
  void SetPrimaryKey(bool value) { info_.primaryKey = value; }
  bool Unique() const { return info_.unique; }
  void SetUnique(bool value) { info_.unique = value; }
  int IndexNulls() const { return info_.nulls; }
  void SetIndexNulls(int value) { info_.nulls = value; }

  const IndexInfo& info() const { return info_; }

 private:
  IndexInfo info_{
      .name = {}, .keys = {}, .primaryKey = false, .unique = false, .nulls = adIndexNullsDisallow};
};

class Table : public std::enable_shared_from_this<Table> {
 public:
  static std::shared_ptr<Table> New() { return std::shared_ptr<Table>(new Table()); }

  bool IsBound() const { return file_ != nullptr; }

  // On a bound table, the stored name; only the same name may be set again.
  std::string Name() const;
  void SetName(const std::string& name);

  // Columns: Append (a definition, or a name with type and size) and Item.
  void AppendColumn(const Column& column);
  void AppendColumn(const std::string& name, int type = adVarWChar, int definedSize = 0);
  std::shared_ptr<Column> ColumnItem(const std::string& name);
  std::vector<ColumnInfo> ColumnList() const;

  // Indexes: Append and Delete.
  void AppendIndex(const Index& index);
  void DeleteIndex(const std::string& name);
  // Deletes `dropped` where it exists and appends `index`; when the append
  // is refused, the deleted index is back as it was.
  void ReplaceIndex(const std::string& dropped, const Index& index);
  std::vector<IndexInfo> IndexList() const;

  void SetParentCatalog(const Catalog& catalog);

  // The definition a catalog appends; for the catalog only.
  TableInfo Definition() const;
  void BindTo(std::shared_ptr<DatabaseFile> file, std::string storedName);

 private:
  Table() = default;
  friend class Column;

  // Detached content.
  std::string name_;
  std::vector<std::shared_ptr<Column>> columns_;
  std::vector<IndexInfo> indexes_;
  std::shared_ptr<DatabaseFile> parentFile_;  // from SetParentCatalog; creates nothing

  // Bound state.
  std::shared_ptr<DatabaseFile> file_;
};

class Catalog {
 public:
  // Opens the catalog's own connection to the database that the connection
  // string names. On failure the catalog stays bound to nothing.
  void SetActiveConnection(const std::string& connectionString);
  bool IsBound() const { return file_ != nullptr; }

  // Tables: Item, Append, Delete. Each fails when the catalog is bound to
  // nothing.
  std::shared_ptr<Table> TableItem(const std::string& name) const;
  void AppendTable(const std::shared_ptr<Table>& table);
  // Appends a detached table; where a table of that name exists, rebuilds it
  // in the detached table's layout keeping its rows (DatabaseFile::ReplaceTable).
  // Returns what other programs made on the table that could not be made
  // again on the new one, and why it could not be kept for a later run,
  // where it could not.
  ReplacedTable ReplaceTable(const std::shared_ptr<Table>& table);
  void DeleteTable(const std::string& name);

  const std::shared_ptr<DatabaseFile>& file() const { return file_; }

 private:
  // Stores a detached table's definition through `store` and binds the
  // table to what was stored.
  void Store(const std::shared_ptr<Table>& table,
             const std::function<void(DatabaseFile&, const TableInfo&)>& store);

  std::shared_ptr<DatabaseFile> file_;
};

}  // namespace vx
