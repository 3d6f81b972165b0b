// The blocks of step two, in run order.
#pragma once

#include <span>

#include "database/schema_actions.h"

namespace vx {

std::span<const Block> PartOneBlocks();

}  // namespace vx
