// The upgrade log (see upgrade_log.h).
#include "upgrade_log.h"

#include <cstdlib>
#include <type_traits>
#include <utility>

namespace vx {
namespace {

// The name an action's line gives under "name": the column or index it
// works on, where it has one.
std::string_view ItemName(const Action& action) {
  return std::visit(
      [](const auto& body) -> std::string_view {
        using Body = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<Body, act::AddColumn> || std::is_same_v<Body, act::AddColumnByName> ||
                      std::is_same_v<Body, act::SetColumnAttributes>)
          return body.column;
        else if constexpr (std::is_same_v<Body, act::AddIndex> || std::is_same_v<Body, act::ReplaceIndex>)
          return body.index.name;
        else if constexpr (std::is_same_v<Body, act::DropIndex>)
          return body.index;
        else
          return {};
      },
      action.body);
}

// What an action on a table object that no database holds did not do to the
// file, for the reason of its "no effect" line.
std::string_view NotDone(const Action& action) {
  static constexpr std::pair<std::string_view, std::string_view> kNotDone[] = {
      {"AddColumn", "the column was not added"},
      {"AddColumnByName", "the column was not added"},
      {"SetColumnAttributes", "the column was not made nullable"},
      {"AddIndex", "the index was not added"},
      {"DropIndex", "the index was not deleted"},
      {"ReplaceIndex", "the index was not replaced"},
      {"NameTable", "naming it changed nothing in the file"},
      {"SetParentCatalog", "attaching it to the database changed nothing in the file"},
  };
  for (const auto& [kind, notDone] : kNotDone)
    if (kind == action.Kind()) return notDone;
  return "this changed nothing in the file";
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

namespace {

std::string LineStart(BlockPlace place, int position, std::string_view kind) {
  return "{\"step\":" + std::to_string(place.step) + ",\"block\":" + std::to_string(place.block) +
         ",\"action\":" + std::to_string(position) + ",\"kind\":" + JsonString(kind);
}

std::string Outcome(const std::optional<std::string>& reason, LogMark mark,
                    const std::vector<std::string>& notes) {
  if (mark == LogMark::NotAttempted) return ",\"outcome\":\"not attempted\"}";
  if (mark == LogMark::NoEffect)
    return ",\"outcome\":\"no effect\",\"reason\":" + JsonString(reason.value_or("")) + "}";
  if (!reason) {
    std::string text = mark == LogMark::RolledBack ? ",\"outcome\":\"rolled back\"" : ",\"outcome\":\"ok\"";
    std::string joined;
    for (const std::string& note : notes) joined += (joined.empty() ? "" : "; ") + note;
    if (!joined.empty()) text += ",\"note\":" + JsonString(joined);
    return text + "}";
  }
  std::string text = ",\"outcome\":\"failed\",\"reason\":" + JsonString(*reason);
  if (mark == LogMark::StopsTheRun) text += ",\"stopsTheRun\":true";
  return text + "}";
}

}  // namespace

std::string LogLine(BlockPlace place, int position, const Action& action,
                    const std::optional<std::string>& reason, LogMark mark,
                    const std::vector<std::string>& notes) {
  std::string line = LineStart(place, position, action.Kind());
  if (!action.Table().empty()) line += ",\"table\":" + JsonString(action.Table());
  if (std::string_view name = ItemName(action); !name.empty()) line += ",\"name\":" + JsonString(name);
  if (const auto* sql = std::get_if<act::ExecuteSql>(&action.body))
    line += ",\"sql\":" + JsonString(sql->sql);
  return line + Outcome(reason, mark, notes);
}

void BlockLog::Add(int position, const Action& action, const std::optional<std::string>& failure,
                   LogMark mark, std::vector<std::string> notes) {
  entries_.push_back({position, &action, {}, failure, mark, std::move(notes)});
  lastPosition_ = position;
}

bool BlockLog::NoEffect(int position, const std::string& cause) {
  for (Entry& entry : entries_) {
    if (entry.position != position || !entry.action) continue;
    if (entry.reason || entry.mark != LogMark::None) return false;
    entry.mark = LogMark::NoEffect;
    entry.reason = cause + ", so " + std::string(NotDone(*entry.action));
    entry.notes.clear();
    return true;
  }
  return false;
}

void BlockLog::AddStoppedStart(std::string_view kind, const std::string& reason) {
  entries_.push_back({0, nullptr, std::string(kind), reason, LogMark::StopsTheRun, {}});
}

void BlockLog::RollBack() {
  for (Entry& entry : entries_)
    if (entry.action && !entry.reason && entry.mark == LogMark::None) entry.mark = LogMark::RolledBack;
}

void BlockLog::AddFailedCommit(const std::string& reason) {
  RollBack();
  entries_.push_back({lastPosition_ + 1, nullptr, "Commit", reason, LogMark::StopsTheRun, {}});
}

std::vector<std::string> BlockLog::Lines() const {
  std::vector<std::string> lines;
  for (const Entry& entry : entries_) {
    if (entry.action)
      lines.push_back(LogLine(place_, entry.position, *entry.action, entry.reason, entry.mark, entry.notes));
    else
      lines.push_back(LineStart(place_, entry.position, entry.kind) + Outcome(entry.reason, entry.mark, {}));
  }
  return lines;
}

std::unique_ptr<UpgradeLog> UpgradeLog::FromEnvironment() {
  const char* path = std::getenv(kUpgradeLogVariable);
  if (!path || !*path) return nullptr;
  std::FILE* file = std::fopen(path, "a");
  if (!file) return nullptr;
  return std::unique_ptr<UpgradeLog>(new UpgradeLog(file));
}

UpgradeLog::~UpgradeLog() { std::fclose(file_); }

void UpgradeLog::Write(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
  }
  std::fflush(file_);
}

}  // namespace vx
