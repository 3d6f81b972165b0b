// Resume-next mode: each operation is attempted on its own, and a failure is
// dropped so that the next operation runs. Nothing is reported.
#pragma once

#include <exception>

namespace vx {

template <typename Operation>
void Attempt(Operation&& operation) noexcept {
  try {
    operation();
  } catch (const std::exception&) {
    // Dropped by design: the upgrade skips whatever fails.
  }
}

}  // namespace vx
