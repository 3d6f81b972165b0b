// Catalog, Table, Column and Index (see adox.h).
#include "adox.h"

#include <algorithm>

#include "connection_string.h"
#include "error.h"
#include "names.h"

namespace vx {
// --- Column -----------------------------------------------------------------

Column::Column(std::string name, int type, int definedSize) {
  info_.name = std::move(name);
  info_.type = type;
  info_.definedSize = definedSize;
}

void Column::SetAttributes(int attributes) {
  const bool nullable = (attributes & adColNullable) != 0;
  if (auto table = boundTable_.lock()) {
    if (!nullable && info_.nullable) Fail("A stored column cannot become required");
    if (nullable) table->file_->SetColumnNullable(table->name_, info_.name);
  }
  info_.nullable = nullable;
}

// --- Table ------------------------------------------------------------------

std::string Table::Name() const { return name_; }

void Table::SetName(const std::string& name) {
  if (!IsBound()) {
    name_ = name;
    return;
  }
  // A stored table keeps its name; setting the same one again is harmless.
  if (!EqualsNoCase(name, name_)) Fail("A stored table cannot be renamed");
}

void Table::AppendColumn(const Column& column) {
  if (IsBound()) {
    file_->AddColumn(name_, column.info());
    return;
  }
  if (column.Name().empty()) Fail("A column needs a name");
  if (FindByName(columns_, column.Name(), [](const auto& c) { return c->Name(); }) != columns_.end())
    Fail("The table has a column '" + column.Name() + "' already");
  auto copy = std::make_shared<Column>(column);
  copy->boundTable_.reset();
  columns_.push_back(std::move(copy));
}

void Table::AppendColumn(const std::string& name, int type, int definedSize) {
  AppendColumn(Column(name, type, definedSize));
}

std::shared_ptr<Column> Table::ColumnItem(const std::string& name) {
  if (!IsBound()) {
    auto it = FindByName(columns_, name, [](const auto& c) { return c->Name(); });
    if (it == columns_.end()) Fail("Item cannot be found in the collection: '" + name + "'");
    return *it;
  }
  const auto columns = file_->Table(name_).columns;
  const ColumnInfo* info = FindPointerByName(columns, name, [](const ColumnInfo& c) { return c.name; });
  if (!info) Fail("Item cannot be found in the collection: '" + name + "'");
  auto column = std::make_shared<Column>();
  column->info_ = *info;
  column->boundTable_ = weak_from_this();
  return column;
}

std::vector<ColumnInfo> Table::ColumnList() const {
  if (IsBound()) return file_->Table(name_).columns;
  std::vector<ColumnInfo> list;
  for (const auto& c : columns_) list.push_back(c->info());
  return list;
}

void Table::AppendIndex(const Index& index) {
  const IndexInfo& info = index.info();
  if (IsBound()) {
    file_->AddIndex(name_, info);
    return;
  }
  // A detached table checks what it can now, so that its later creation
  // does not fail on an index that could never be made.
  if (info.name.empty()) Fail("An index needs a name");
  if (FindByName(indexes_, info.name, [](const auto& i) { return i.name; }) != indexes_.end())
    Fail("The table has an index '" + info.name + "' already");
  if (info.primaryKey &&
      std::any_of(indexes_.begin(), indexes_.end(), [](const auto& i) { return i.primaryKey; }))
    Fail("The table has a primary key already");
  if (info.keys.empty()) Fail("Index '" + info.name + "' has no key column");
  for (const auto& key : info.keys)
    if (FindByName(columns_, key, [](const auto& c) { return c->Name(); }) == columns_.end())
      Fail("Index '" + info.name + "' names a missing column '" + key + "'");
  indexes_.push_back(info);
}

void Table::DeleteIndex(const std::string& name) {
  if (IsBound()) {
    file_->DropIndex(name_, name);
    return;
  }
  auto it = FindByName(indexes_, name, [](const auto& i) { return i.name; });
  if (it == indexes_.end()) Fail("Item cannot be found in the collection: '" + name + "'");
  indexes_.erase(it);
}

void Table::ReplaceIndex(const std::string& dropped, const Index& index) {
  if (IsBound()) {
    file_->ReplaceIndex(name_, dropped, index.info());
    return;
  }
  const auto saved = indexes_;
  auto it = FindByName(indexes_, dropped, [](const auto& i) { return i.name; });
  if (it != indexes_.end()) indexes_.erase(it);
  try {
    AppendIndex(index);
  } catch (...) {
    indexes_ = saved;
    throw;
  }
}

std::vector<IndexInfo> Table::IndexList() const {
  if (IsBound()) return file_->Table(name_).indexes;
  return indexes_;
}

void Table::SetParentCatalog(const Catalog& catalog) {
  // Attaching a detached table creates nothing; a stored table has its
  // catalog already.
  if (!IsBound()) parentFile_ = catalog.file();
}

TableInfo Table::Definition() const {
  TableInfo info{.name = name_, .columns = {}, .indexes = indexes_};
  for (const auto& c : columns_) info.columns.push_back(c->info());
  return info;
}

void Table::BindTo(std::shared_ptr<DatabaseFile> file, std::string storedName) {
  file_ = std::move(file);
  name_ = std::move(storedName);
  columns_.clear();
  indexes_.clear();
  parentFile_.reset();
}

// --- Catalog ----------------------------------------------------------------

void Catalog::SetActiveConnection(const std::string& connectionString) {
  file_.reset();
  const ConnectionSettings settings = ParseConnectionString(connectionString);
  file_ = DatabaseFile::OpenShared(settings.dataSource, settings.password);
}

namespace {
DatabaseFile& RequireBound(const std::shared_ptr<DatabaseFile>& file) {
  if (!file) Fail("The catalog has no open connection");
  return *file;
}
}  // namespace

std::shared_ptr<Table> Catalog::TableItem(const std::string& name) const {
  auto stored = RequireBound(file_).FindTable(name);
  if (!stored) Fail("Item cannot be found in the collection: '" + name + "'");
  auto table = Table::New();
  table->BindTo(file_, *stored);
  return table;
}

void Catalog::AppendTable(const std::shared_ptr<Table>& table) {
  Store(table, [](DatabaseFile& file, const TableInfo& definition) { file.CreateTable(definition); });
}

ReplacedTable Catalog::ReplaceTable(const std::shared_ptr<Table>& table) {
  ReplacedTable left;
  Store(table,
        [&](DatabaseFile& file, const TableInfo& definition) { left = file.ReplaceTable(definition); });
  return left;
}

void Catalog::Store(const std::shared_ptr<Table>& table,
                    const std::function<void(DatabaseFile&, const TableInfo&)>& store) {
  DatabaseFile& file = RequireBound(file_);
  if (!table) Fail("No table to append");
  if (table->IsBound()) Fail("Table '" + table->Name() + "' exists already");
  const TableInfo definition = table->Definition();
  if (definition.name.empty()) Fail("A table needs a name");
  store(file, definition);
  table->BindTo(file_, *file.FindTable(definition.name));
}

void Catalog::DeleteTable(const std::string& name) { RequireBound(file_).DropTable(name); }

}  // namespace vx
