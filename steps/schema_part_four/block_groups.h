// The blocks of step five, by theme, and the key columns that a header
// table and its lines share.
#pragma once

#include <vector>

#include "steps/common/block_shapes.h"
#include "steps/common/shared_columns.h"

namespace vx {

// A job-card kit's number and a booking's number: the first column of the
// header table and of its lines.
inline constexpr ColumnDef kKitNoColumn[] = {
    {"MechJobCardKitNo", adWChar, 20, kNullable},
};
inline constexpr ColumnDef kBookingNoColumn[] = {
    {"BookingNo", adWChar, 20, kNullable},
};

// Blocks 1 and 3: the kit header and the booking header.
Block KitHeaderBlock();
Block BookingHeaderBlock();
// Blocks 2 and 4: their lines.
Block KitDetailBlock();
Block BookingDetailBlock();
// Blocks 5 and 6: the purchases cash book.
std::vector<Block> CashBookBlocks();
// Block 7: vehicle identification numbers.
Block VehicleNumbersBlock();

}  // namespace vx
