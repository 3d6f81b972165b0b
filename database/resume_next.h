// Resume-next mode: each operation is attempted on its own, and a failure is
// dropped so that the next operation runs. Nothing is reported to the caller;
// an action's attempts keep the first failure's message for the upgrade log.
#pragma once

#include <exception>
#include <optional>
#include <string>

namespace vx {

template <typename Operation>
void Attempt(Operation&& operation) noexcept {
  try {
    operation();
  } catch (const std::exception&) {
    // Dropped by design: the upgrade skips whatever fails.
  }
}

// The attempts of one action: each operation runs on its own as Attempt()
// runs it, and the first failure's message is kept.
class Attempts {
 public:
  template <typename Operation>
  void operator()(Operation&& operation) noexcept {
    try {
      operation();
    } catch (const std::exception& error) {
      Note(error.what());
    }
  }
  // Records a failure that no exception carried.
  void Note(std::string reason) noexcept {
    if (!failure_) failure_ = std::move(reason);
  }
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  std::optional<std::string> failure_;
};

}  // namespace vx
