// The upgrade log (see upgrade_log.h).
#include "upgrade_log.h"

#include <cstdlib>
#include <type_traits>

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

std::string Failed(const std::string& reason, LogMark mark) {
  std::string text = ",\"outcome\":\"failed\",\"reason\":" + JsonString(reason);
  if (mark == LogMark::StopsTheRun) text += ",\"stopsTheRun\":true";
  return text + "}";
}

}  // namespace

std::string LogLine(BlockPlace place, int position, const Action& action,
                    const std::optional<std::string>& failure, LogMark mark) {
  std::string line = LineStart(place, position, action.Kind());
  if (!action.Table().empty()) line += ",\"table\":" + JsonString(action.Table());
  if (std::string_view name = ItemName(action); !name.empty()) line += ",\"name\":" + JsonString(name);
  if (const auto* sql = std::get_if<act::ExecuteSql>(&action.body))
    line += ",\"sql\":" + JsonString(sql->sql);
  if (mark == LogMark::NotAttempted) return line + ",\"outcome\":\"not attempted\"}";
  if (failure) return line + Failed(*failure, mark);
  return line + ",\"outcome\":\"ok\"}";
}

std::unique_ptr<UpgradeLog> UpgradeLog::FromEnvironment() {
  const char* path = std::getenv(kUpgradeLogVariable);
  if (!path || !*path) return nullptr;
  std::FILE* file = std::fopen(path, "a");
  if (!file) return nullptr;
  return std::unique_ptr<UpgradeLog>(new UpgradeLog(file));
}

UpgradeLog::~UpgradeLog() { std::fclose(file_); }

void UpgradeLog::Write(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
}

void UpgradeLog::Record(BlockPlace place, int position, const Action& action,
                        const std::optional<std::string>& failure, LogMark mark) {
  Write(LogLine(place, position, action, failure, mark));
}

void UpgradeLog::RecordStoppedOpening(BlockPlace place, std::string_view procedure,
                                      const std::string& reason) {
  Write(LineStart(place, 0, procedure) + Failed(reason, LogMark::StopsTheRun));
}

}  // namespace vx
