// A recursive-descent reader of the provider's SQL dialect (see sql_dialect.h).
#include "sql_dialect.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "column_types.h"
#include "error.h"
#include "names.h"
#include "sqlite_util.h"
#include "text.h"
#include "types.h"

namespace vx {
namespace {

using sqlite::QuoteName;
using sqlite::QuoteText;

enum class TokenKind { Word, Number, Text, Symbol, End };

struct Token {
  TokenKind kind;
  std::string text;  // the word, digits, unquoted text or symbol
};

bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::vector<Token> Tokenize(const std::string& sql) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (IsWordStart(c)) {
      std::size_t start = i;
      while (i < sql.size() && IsWordChar(sql[i])) ++i;
      tokens.push_back({TokenKind::Word, sql.substr(start, i - start)});
    } else if (c == '[') {
      std::size_t close = sql.find(']', i);
      if (close == std::string::npos) Fail("Unclosed [ in the statement");
      tokens.push_back({TokenKind::Word, sql.substr(i + 1, close - i - 1)});
      i = close + 1;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      std::size_t start = i;
      while (i < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
      if (i + 1 < sql.size() && sql[i] == '.' && std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
        ++i;
        while (i < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
      }
      tokens.push_back({TokenKind::Number, sql.substr(start, i - start)});
    } else if (c == '\'') {
      std::string text;
      ++i;
      for (;;) {
        if (i >= sql.size()) Fail("Unclosed text in the statement");
        if (sql[i] == '\'') {
          if (i + 1 < sql.size() && sql[i + 1] == '\'') {
            text += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += sql[i++];
      }
      if (!IsStorableText(text)) Fail("A text in the statement is not valid text (UTF-8 without NUL)");
      tokens.push_back({TokenKind::Text, text});
    } else {
      static const char* const kTwoChar[] = {"<>", "<=", ">="};
      std::string symbol(1, c);
      for (const char* two : kTwoChar)
        if (sql.compare(i, 2, two) == 0) symbol = two;
      if (symbol.size() == 1 && std::string_view("=<>+-*/(),.;").find(c) == std::string_view::npos)
        Fail(std::string("Unexpected character '") + c + "' in the statement");
      tokens.push_back({TokenKind::Symbol, symbol});
      i += symbol.size();
    }
  }
  tokens.push_back({TokenKind::End, ""});
  return tokens;
}

// How deeply expressions may nest (parentheses, Not, signs): far beyond any
// statement of the upgrade, and far below what would exhaust the stack.
constexpr int kMaxNesting = 100;

class Reader {
 public:
  Reader(const std::string& sql, const TableLookup& findTable)
      : tokens_(Tokenize(sql)), findTable_(findTable) {}

  std::variant<AlterTextStatement, UpdateStatements> Statement() {
    if (AcceptWord("ALTER")) return Alter();
    if (AcceptWord("UPDATE")) return Update();
    Fail("Only ALTER Table ... ALTER COLUMN and UPDATE statements are understood");
  }

 private:
  const Token& Peek() const { return tokens_[position_]; }
  const Token& Next() { return tokens_[position_++]; }

  bool PeekWord(std::string_view word) const {
    return Peek().kind == TokenKind::Word && EqualsNoCase(Peek().text, word);
  }
  bool AcceptWord(std::string_view word) {
    if (!PeekWord(word)) return false;
    ++position_;
    return true;
  }
  bool AcceptSymbol(std::string_view symbol) {
    if (Peek().kind != TokenKind::Symbol || Peek().text != symbol) return false;
    ++position_;
    return true;
  }
  [[noreturn]] void Unexpected() const {
    if (Peek().kind == TokenKind::End) Fail("The statement ends too early");
    Fail("The statement is not understood near '" + Peek().text + "'");
  }
  void ExpectWord(std::string_view word) {
    if (!AcceptWord(word)) Unexpected();
  }
  void ExpectSymbol(std::string_view symbol) {
    if (!AcceptSymbol(symbol)) Unexpected();
  }
  std::string Name() {
    if (Peek().kind != TokenKind::Word) Unexpected();
    return Next().text;
  }
  void ExpectEnd() {
    AcceptSymbol(";");
    if (Peek().kind != TokenKind::End) Unexpected();
  }

  AlterTextStatement Alter() {
    ExpectWord("TABLE");
    AlterTextStatement alter;
    alter.table = Name();
    ExpectWord("ALTER");
    ExpectWord("COLUMN");
    alter.column = Name();
    ExpectWord("TEXT");
    ExpectSymbol("(");
    if (Peek().kind != TokenKind::Number || Peek().text.size() > 4 ||
        Peek().text.find('.') != std::string::npos)
      Unexpected();
    alter.size = std::stoi(Next().text);
    ExpectSymbol(")");
    ExpectEnd();
    return alter;
  }

  TableInfo RequireTable(const std::string& name) {
    auto table = findTable_(name);
    if (!table) Fail("Table '" + name + "' does not exist");
    return *table;
  }

  // A piece of the statement (the join condition, a value, a term of the
  // WHERE) as SQLite text, with what it reads of the rows: the target's
  // columns, and whether any column of the joined table.
  struct Piece {
    std::string sql;
    std::vector<const ColumnInfo*> targetColumns;
    bool readsJoined = false;

    bool readsRows() const { return readsJoined || !targetColumns.empty(); }
  };

  Piece ReadPiece(std::string (Reader::*read)()) {
    reading_ = {};
    reading_.sql = (this->*read)();
    return std::move(reading_);
  }

  static Piece Joined(const std::vector<Piece>& pieces, std::string_view separator) {
    Piece whole;
    for (const Piece& piece : pieces) {
      whole.sql += (whole.sql.empty() ? "" : std::string(separator)) + piece.sql;
      whole.targetColumns.insert(whole.targetColumns.end(), piece.targetColumns.begin(),
                                 piece.targetColumns.end());
      whole.readsJoined = whole.readsJoined || piece.readsJoined;
    }
    return whole;
  }

  // The terms that the WHERE's top-level ANDs join; the whole WHERE where an
  // OR stands at its top.
  std::vector<Piece> WhereTerms() {
    const auto conjunction = [this] {
      std::vector<Piece> terms;
      do {
        terms.push_back(ReadPiece(&Reader::Negation));
      } while (AcceptWord("AND"));
      return terms;
    };
    std::vector<Piece> terms = conjunction();
    if (!PeekWord("OR")) return terms;
    Piece whole = Joined(terms, " AND ");
    while (AcceptWord("OR")) whole = Joined({whole, Joined(conjunction(), " AND ")}, " OR ");
    return {whole};
  }

  // One SET item: the column, and its value.
  struct Assignment {
    const ColumnInfo* column;
    Piece value;
  };

  UpdateStatements Update() {
    target_ = RequireTable(Name());
    Piece condition;
    if (AcceptWord("INNER")) {
      ExpectWord("JOIN");
      joined_ = RequireTable(Name());
      ExpectWord("ON");
      condition = ReadPiece(&Reader::Expression);
    }
    ExpectWord("SET");
    std::vector<Assignment> assignments;
    do {
      const ColumnInfo& column = SetTarget();
      ExpectSymbol("=");
      assignments.push_back({&column, ReadPiece(&Reader::Expression)});
    } while (AcceptSymbol(","));
    std::vector<Piece> where;
    if (AcceptWord("WHERE")) where = WhereTerms();
    ExpectEnd();
    if (joined_) return JoinedUpdate(condition, assignments, where);
    return {{SingleUpdate(assignments, where)}};
  }

  static std::string StoredValue(const ColumnInfo& column, const std::string& value) {
    if (column.type != adBoolean) return value;
    return "CASE WHEN (" + value + ") IS NULL THEN NULL WHEN (" + value + ") <> 0 THEN -1 ELSE 0 END";
  }

  // A value taken from a row that is too long for its text column leaves
  // that row as it was; the statement goes on with the others. (A value
  // given in the statement that does not fit fails the statement.)
  static std::string Fits(const ColumnInfo& column, const std::string& value) {
    const int limit = TextLimit(column.type, column.definedSize);
    if (!limit) return {};
    return "(" + value + " IS NULL OR length(" + value + ") <= " + std::to_string(limit) + ")";
  }

  static void AddCondition(std::string& conditions, const std::string& condition) {
    if (condition.empty()) return;
    conditions += (conditions.empty() ? "" : " AND ") + condition;
  }

  // The terms joined by AND, each in parentheses.
  static std::string AllOf(const std::vector<Piece>& terms) {
    std::string all;
    for (const Piece& term : terms) AddCondition(all, "(" + term.sql + ")");
    return all;
  }

  std::string SingleUpdate(const std::vector<Assignment>& assignments,
                           const std::vector<Piece>& where) const {
    std::string sets;
    std::string conditions = where.empty() ? "" : "(" + Joined(where, " AND ").sql + ")";
    for (const Assignment& a : assignments) {
      sets += (sets.empty() ? "" : ", ") + QuoteName(a.column->name) + " = " +
              StoredValue(*a.column, a.value.sql);
      if (a.value.readsRows()) AddCondition(conditions, Fits(*a.column, a.value.sql));
    }
    std::string sql = "UPDATE " + QuoteName(target_.name) + " SET " + sets;
    if (!conditions.empty()) sql += " WHERE " + conditions;
    return sql;
  }

  // A row of the target takes its values from the joined rows that match
  // it, and only where all of them give the same values: where they differ,
  // no one of them is more right than another, and the row stays as it was.
  //
  // The matches are found once per group of target rows that hold the same
  // values in every target column that the join depends on (the columns
  // that the join condition, the values and the terms of the WHERE that
  // name the joined table read): rows that it cannot tell apart. A walk-in
  // customer's thousands of invoices and thousands of cars under one
  // registration meet once, not once per invoice, so the statement costs
  // time linear in the two tables whatever their keys share:
  //   1. one target row for each group, among the rows that the terms of the
  //      WHERE on the target alone select (vx_join_rows);
  //   2. the values each group takes, beside the group's values of those
  //      columns (vx_join_values), found with that row's own values, so that
  //      the join compares them exactly as it would for any row;
  //   3. every target row that those terms select looks its group up by
  //      those values, compared byte for byte, through an index, and takes
  //      the group's values.
  UpdateStatements JoinedUpdate(const Piece& condition, const std::vector<Assignment>& assignments,
                                const std::vector<Piece>& where) const {
    const auto rowId = FreeRowIdName(target_.columns, [](const ColumnInfo& c) { return c.name; });
    if (!rowId)
      Fail("Table '" + target_.name +
           "' has columns named rowid, _rowid_ and oid: its rows cannot be joined");
    std::vector<Piece> onTarget;
    std::vector<Piece> onBoth;
    for (const Piece& term : where) (term.readsJoined ? onBoth : onTarget).push_back(term);
    std::vector<const ColumnInfo*> keyColumns;
    const auto addKeys = [&](const Piece& piece) {
      for (const ColumnInfo* column : piece.targetColumns)
        if (std::find(keyColumns.begin(), keyColumns.end(), column) == keyColumns.end())
          keyColumns.push_back(column);
    };
    addKeys(condition);
    for (const Assignment& a : assignments) addKeys(a.value);
    for (const Piece& term : onBoth) addKeys(term);

    const std::string target = QuoteName(target_.name);
    const std::string targetRow = target + "." + std::string(*rowId);
    const std::string groups = "temp." + QuoteName("vx_join_rows");
    const std::string group = QuoteName("vx_group");
    const std::string agreedTable = "temp." + QuoteName("vx_join_values");
    const std::string agreed = QuoteName("vx_agreed");

    std::string keys;        // the key columns as the target stores them
    std::string keysByByte;  // the same, grouped byte for byte
    std::string keyColumnsSql;
    std::string keyNames;
    std::string conditions;  // of the UPDATE: the row's group, then the terms on the target
    for (std::size_t i = 0; i < keyColumns.size(); ++i) {
      const ColumnInfo& column = *keyColumns[i];
      const std::string read = target + "." + QuoteName(column.name);
      const std::string key = QuoteName("k" + std::to_string(i + 1));
      keys += (i ? ", " : "") + read;
      keysByByte += (i ? ", " : "") + read + " COLLATE BINARY";
      // The column's own type gives it the same affinity: values go in and
      // compare unconverted.
      keyColumnsSql += key + " " + DeclaredType(column.type, column.definedSize) + " COLLATE BINARY, ";
      keyNames += (i ? ", " : "") + key;
      AddCondition(conditions, agreed + "." + key + " IS " + read);
    }
    AddCondition(conditions, AllOf(onTarget));
    std::string values;
    std::string valueColumns;
    std::string agreement;
    std::string sets;
    for (std::size_t i = 0; i < assignments.size(); ++i) {
      const Assignment& a = assignments[i];
      const std::string& value = a.value.sql;
      const std::string name = QuoteName("v" + std::to_string(i + 1));
      const std::string taken = agreed + "." + name;
      values += (i ? ", " : "") + std::string("MIN(") + value + ")";
      valueColumns += (i ? ", " : "") + name;
      AddCondition(agreement, "COUNT(DISTINCT " + value + ") <= 1 AND (COUNT(" + value + ") = 0 OR COUNT(" +
                                  value + ") = COUNT(*))");
      sets += (sets.empty() ? "" : ", ") + QuoteName(a.column->name) + " = " + StoredValue(*a.column, taken);
      if (a.value.readsRows()) AddCondition(conditions, Fits(*a.column, taken));
    }

    const std::string selected = onTarget.empty() ? "" : " WHERE " + AllOf(onTarget);
    UpdateStatements update;
    auto& out = update.statements;
    out.push_back("CREATE TEMP TABLE " + QuoteName("vx_join_rows") + " (" + QuoteName("vx_row") +
                  " INTEGER PRIMARY KEY)");
    out.push_back("INSERT INTO " + groups + " SELECT " +
                  (keys.empty()
                       ? targetRow + " FROM " + target + selected + " LIMIT 1"
                       : "MIN(" + targetRow + ") FROM " + target + selected + " GROUP BY " + keysByByte));
    out.push_back("CREATE TEMP TABLE " + QuoteName("vx_join_values") + " (" + keyColumnsSql + valueColumns +
                  ")");
    std::string matches = "INSERT INTO " + agreedTable + " SELECT " + (keys.empty() ? "" : keys + ", ") +
                          values + " FROM " + groups + " AS " + group + " INNER JOIN " + target + " ON " +
                          targetRow + " = " + group + "." + QuoteName("vx_row") + " INNER JOIN " +
                          QuoteName(joined_->name) + " ON (" + condition.sql + ")";
    if (!onBoth.empty()) matches += " WHERE " + AllOf(onBoth);
    out.push_back(matches + " GROUP BY " + group + "." + QuoteName("vx_row") + " HAVING " + agreement);
    if (!keyNames.empty())
      out.push_back("CREATE INDEX temp." + QuoteName("vx_join_values_keys") + " ON " +
                    QuoteName("vx_join_values") + " (" + keyNames + ")");
    std::string set = "UPDATE " + target + " SET " + sets + " FROM " + agreedTable + " AS " + agreed;
    if (!conditions.empty()) set += " WHERE " + conditions;
    out.push_back(set);
    out.push_back("DROP TABLE " + agreedTable);
    out.push_back("DROP TABLE " + groups);
    return update;
  }

  static const ColumnInfo* FindColumn(const TableInfo& table, std::string_view name) {
    return FindPointerByName(table.columns, name, [](const ColumnInfo& c) { return c.name; });
  }

  const ColumnInfo& SetTarget() {
    std::string first = Name();
    std::string column = first;
    if (AcceptSymbol(".")) {
      if (!EqualsNoCase(first, target_.name)) Fail("Only columns of '" + target_.name + "' can be set");
      column = Name();
    }
    const ColumnInfo* found = FindColumn(target_, column);
    if (!found) Fail("Table '" + target_.name + "' has no column '" + column + "'");
    return *found;
  }

  // A column reference, bare or qualified, as SQLite text.
  std::string ColumnReference(const std::string& first) {
    if (AcceptSymbol(".")) {
      std::string column = Name();
      const TableInfo* table = nullptr;
      if (EqualsNoCase(first, target_.name)) table = &target_;
      if (joined_ && EqualsNoCase(first, joined_->name)) table = &*joined_;
      if (!table) Fail("Table '" + first + "' is not part of the statement");
      const ColumnInfo* found = FindColumn(*table, column);
      if (!found) Fail("Table '" + table->name + "' has no column '" + column + "'");
      if (table == &target_) NoteTargetRead(*found);
      if (table != &target_) reading_.readsJoined = true;
      return QuoteName(table->name) + "." + QuoteName(found->name);
    }
    const ColumnInfo* inTarget = FindColumn(target_, first);
    const ColumnInfo* inJoined = joined_ ? FindColumn(*joined_, first) : nullptr;
    if (inTarget && inJoined) Fail("Column '" + first + "' could belong to either table");
    if (inTarget) {
      NoteTargetRead(*inTarget);
      return QuoteName(target_.name) + "." + QuoteName(inTarget->name);
    }
    if (inJoined) {
      reading_.readsJoined = true;
      return QuoteName(joined_->name) + "." + QuoteName(inJoined->name);
    }
    Fail("No table of the statement has a column '" + first + "'");
  }

  void NoteTargetRead(const ColumnInfo& column) { reading_.targetColumns.push_back(&column); }

  // Counts one level of nesting (a parenthesis, a Not, a sign) while it
  // lives.
  class Nesting {
   public:
    explicit Nesting(int& depth) : depth_(depth) {
      if (++depth_ > kMaxNesting) Fail("The statement nests too deeply");
    }
    ~Nesting() { --depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    int& depth_;
  };

  std::string Expression() {
    std::string left = Conjunction();
    while (AcceptWord("OR")) left = left + " OR " + Conjunction();
    return left;
  }

  std::string Conjunction() {
    std::string left = Negation();
    while (AcceptWord("AND")) left = left + " AND " + Negation();
    return left;
  }

  std::string Negation() {
    if (AcceptWord("NOT")) {
      const Nesting nesting(depth_);
      return "NOT " + Negation();
    }
    return Comparison();
  }

  std::string Comparison() {
    std::string left = Sum();
    if (AcceptWord("IS")) {
      const bool negated = AcceptWord("NOT");
      ExpectWord("NULL");
      return left + (negated ? " IS NOT NULL" : " IS NULL");
    }
    for (std::string_view op : {"=", "<>", "<=", ">=", "<", ">"})
      if (AcceptSymbol(op)) return left + " " + std::string(op) + " " + Sum();
    return left;
  }

  std::string Sum() {
    std::string left = Product();
    for (;;) {
      if (AcceptSymbol("+")) {
        left = left + " + " + Product();
      } else if (AcceptSymbol("-")) {
        left = left + " - " + Product();
      } else {
        return left;
      }
    }
  }

  std::string Product() {
    std::string left = Unary();
    for (;;) {
      if (AcceptSymbol("*")) {
        left = left + " * " + Unary();
      } else if (AcceptSymbol("/")) {
        // The provider divides as real numbers; SQLite would truncate integers.
        left = "CAST(" + left + " AS REAL) / " + Unary();
      } else {
        return left;
      }
    }
  }

  std::string Unary() {
    if (AcceptSymbol("-")) {
      const Nesting nesting(depth_);
      // In parentheses: "-" before "-1" would read as a comment, "--1".
      return "-(" + Unary() + ")";
    }
    if (AcceptSymbol("+")) {
      const Nesting nesting(depth_);
      return Unary();
    }
    return Primary();
  }

  std::string Primary() {
    const Token& token = Peek();
    switch (token.kind) {
      case TokenKind::Number:
        return Next().text;
      case TokenKind::Text:
        return QuoteText(Next().text);
      case TokenKind::Word:
        if (AcceptWord("NULL")) return "NULL";
        if (AcceptWord("TRUE")) return "-1";
        if (AcceptWord("FALSE")) return "0";
        return ColumnReference(Next().text);
      case TokenKind::Symbol:
        if (AcceptSymbol("(")) {
          const Nesting nesting(depth_);
          std::string inner = Expression();
          ExpectSymbol(")");
          return "(" + inner + ")";
        }
        [[fallthrough]];
      default:
        Unexpected();
    }
  }

  std::vector<Token> tokens_;
  std::size_t position_ = 0;
  const TableLookup& findTable_;
  TableInfo target_;
  std::optional<TableInfo> joined_;
  Piece reading_;  // what the piece being read reads
  int depth_ = 0;
};

}  // namespace

std::variant<AlterTextStatement, UpdateStatements> TranslateDialect(const std::string& sql,
                                                                    const TableLookup& findTable) {
  Reader reader(sql, findTable);
  return reader.Statement();
}

void ExecuteDialect(DatabaseFile& file, const std::string& sql) {
  auto statement = TranslateDialect(sql, [&file](const std::string& name) -> std::optional<TableInfo> {
    if (!file.FindTable(name)) return std::nullopt;
    return file.Table(name);
  });
  if (const auto* alter = std::get_if<AlterTextStatement>(&statement)) {
    file.AlterColumnToText(alter->table, alter->column, alter->size);
    return;
  }
  file.Execute(std::get<UpdateStatements>(statement).statements);
}

}  // namespace vx
