// Blocks 2 and 4 of step five: the lines of job-card kits and of bookings.
// Both tables take the same columns behind their key: the line, the
// purchase, order, delivery and return it refers to, the item with its
// quantities, prices and tax, where it is kept, and its place in the
// mechanics' daily schedule.
#include "steps/schema_part_four/block_groups.h"

namespace vx {
namespace {

// The line's number, and the purchase or variation, order, delivery note
// and return that it refers to.
constexpr ColumnDef kLineReferenceColumns[] = {
    {"LineNo", adInteger, 0, kNullable},
    {"PurchaseNoIsAVariation", adWChar, 20, kNullable},
    {"PurchaseOrVariation", adWChar, 20, kNullable},
    {"OrderNo", adWChar, 20, kNullable},
    {"DeliveryNoteNo", adWChar, 20, kNullable},
    {"ReturnNo", adWChar, 20, kNullable},
    {"QtyReturned", adDouble, 0, kNullable},
};

Block DetailBlock(std::string_view table, std::span<const ColumnDef> key, std::string_view keyName,
                  std::string_view keyAndLineIndex, std::string_view keyIndex) {
  return {
      .actions = CreateTableWith(
          table,
          {key, kLineReferenceColumns, kLineItemColumns, kLocationAndCustomFields, kScheduleReferenceColumns},
          {PrimaryKeyIndex(keyAndLineIndex, {keyName, "LineNo"}), PlainIndex(keyIndex, {keyName})})};
}

}  // namespace

Block KitDetailBlock() {
  return DetailBlock("MechJobCardKitDetailTable", kKitNoColumn, "MechJobCardKitNo",
                     "MechJobCardKitNoLineNo_Index", "MechJobCardKitNo_Index");
}

Block BookingDetailBlock() {
  return DetailBlock("MechBookingsDetailTable", kBookingNoColumn, "BookingNo", "BookingNoLineNo_Index",
                     "BookingNo_Index");
}

}  // namespace vx
