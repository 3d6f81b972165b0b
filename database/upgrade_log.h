// The upgrade log: an account of every action that a run attempted.
//
// Off unless the environment variable VX_UPGRADE_LOG names a file. Then each
// action attempted is appended to that file as one JSON line, in run order:
//   {"step":2,"block":14,"action":3,"kind":"AddColumn","table":"ControlTable3",
//    "name":"ControlKey","outcome":"ok"}
// or with "outcome":"failed" and the database layer's "reason". A failure
// that stopped the run (resume_next.h) also carries "stopsTheRun":true, and
// every action after it "outcome":"not attempted"; where a block's opening
// stopped the run, a line with "action":0 and the opening's kind says so.
// The lines carry names, SQL texts and reasons only; the layer's messages
// never hold a password or a connection string.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "schema_actions.h"

namespace vx {

inline constexpr const char* kUpgradeLogVariable = "VX_UPGRADE_LOG";

// What a line adds to an action's outcome.
enum class LogMark { None, StopsTheRun, NotAttempted };

class UpgradeLog {
 public:
  // The log that the environment asks for, or nothing when it is off or its
  // file cannot be opened (the upgrade runs the same either way).
  static std::unique_ptr<UpgradeLog> FromEnvironment();
  ~UpgradeLog();
  UpgradeLog(const UpgradeLog&) = delete;
  UpgradeLog& operator=(const UpgradeLog&) = delete;

  void Record(BlockPlace place, int position, const Action& action, const std::optional<std::string>& failure,
              LogMark mark = LogMark::None);
  // The opening of a block (`procedure`, as OpenCompanyDatabase) stopped the run.
  void RecordStoppedOpening(BlockPlace place, std::string_view procedure, const std::string& reason);

 private:
  explicit UpgradeLog(std::FILE* file) : file_(file) {}
  void Write(const std::string& line);
  std::FILE* file_;
};

// One line of the log, without its line end.
std::string LogLine(BlockPlace place, int position, const Action& action,
                    const std::optional<std::string>& failure, LogMark mark = LogMark::None);

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

}  // namespace vx
