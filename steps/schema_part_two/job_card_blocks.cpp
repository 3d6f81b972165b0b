// Blocks 14 to 17 of step three: the job-card lines and headers, and the
// headers and lines of product and service job cards.
#include "steps/schema_part_two/block_groups.h"

namespace vx {
namespace {

// What a job-card line was bought, ordered, delivered under; the product and
// service lines take these too, right after the location and free fields.
constexpr ColumnDef kJobCardLineDocumentColumns[] = {
    {"PurchaseNoIsAVariation", adWChar, 20, kNullable},
    {"PurchaseOrVariation", adWChar, 20, kNullable},
    {"OrderNo", adWChar, 20, kNullable},
    {"DeliveryNoteNo", adWChar, 20, kNullable},
};

// The rest of a job-card line: its return, its place in the schedule, the
// mechanic and the cost centre.
constexpr ColumnDef kJobCardLineScheduleColumns[] = {
    {"ReturnNo", adWChar, 20, kNullable},
    {"ScheduleLineNo", adInteger, 0, kNullable},
    {"ScheduleColumnNo", adInteger, 0, kNullable},
    {"ScheduleAppointmentDate", adDate, 0, kNullable},
    {"ScheduleAppointmentTime", adDate, 0, kNullable},
    {"ScheduleFromAppointmentDate", adDate, 0, kNullable},
    {"ScheduleToAppointmentDate", adDate, 0, kNullable},
    {"ScheduleFromAppointmentTime", adDate, 0, kNullable},
    {"ScheduleToAppointmentTime", adDate, 0, kNullable},
    {"EmployeeNo", adWChar, 40, kNullable},
    {"QtyReturned", adDouble, 0, kNullable},
    {"CostCentre", adWChar, 120, kNullable},
};

// The eight totals, JobFinished, Section_Header, LevelNo and Active are
// required: old rows read zero or No in them.
constexpr ColumnDef kJobCardHeaderColumns[] = {
    {"PurchaseNoIsAVariation", adWChar, 20, kNullable},
    {"PurchaseOrVariation", adWChar, 20, kNullable},
    {"VariationNo", adWChar, 20, kNullable},
    {"ShortDescription", adWChar, 200, kNullable},
    {"TotalCOGS", adCurrency, 0, kNullable},
    {"TotalTime", adCurrency, 0, kNullable},
    {"JobDescription", adLongVarWChar, 4000, kNullable},
    {"DeliveryInspection", adLongVarWChar, 6000, kNullable},
    {"DeliveryInspectorNo", adWChar, 40, kNullable},
    {"DeliveryInspector", adWChar, 40, kNullable},
    {"WorkshopNotes", adLongVarWChar, 6000, kNullable},
    {"StartDate", adDate, 0, kNullable},
    {"DueFinishDate", adDate, 0, kNullable},
    {"TotalIncome", adCurrency, 0, kNotNullable},
    {"TotalExpenses", adCurrency, 0, kNotNullable},
    {"GrossProfit", adCurrency, 0, kNotNullable},
    {"PlannedLabourCost", adCurrency, 0, kNotNullable},
    {"ActualLabourCost", adCurrency, 0, kNotNullable},
    {"PlannedMaterialCost", adCurrency, 0, kNotNullable},
    {"ActualMaterialCost", adCurrency, 0, kNotNullable},
    {"ContractValue", adCurrency, 0, kNotNullable},
    {"JobFinished", adBoolean, 0, kNotNullable},
    {"Contact", adWChar, 40, kNullable},
    {"Manager", adWChar, 40, kNullable},
    {"JobName", adWChar, 40, kNullable},
    {"Deposits", adCurrency, 0, kNullable},
    {"PaymentIsDue", adWChar, 20, kNullable},
    {"IncomeExpense", adWChar, 1, kNullable},
    {"JobDesc1", adWChar, 50, kNullable},
    {"JobOpenningBal", adCurrency, 0, kNullable},
    {"ThisMonthBal", adCurrency, 0, kNullable},
    {"YTDBalance", adCurrency, 0, kNullable},
    {"Section_Header", adBoolean, 0, kNotNullable},
    {"LevelNo", adInteger, 0, kNotNullable},
    {"Active", adSmallInt, 0, kNotNullable},
    {"TotalCostOfGoods", adCurrency, 0, kNullable},
    {"ContactPhone", adWChar, 20, kNullable},
    {"TaxInclusive", adSmallInt, 0, kNullable},
    {"QuoteNo", adWChar, 20, kNullable},
    {"RegoNo2", adWChar, 15, kNullable},
    {"Make2", adWChar, 25, kNullable},
    {"Model2", adWChar, 25, kNullable},
    {"VinNumber2", adWChar, 40, kNullable},
    {"LastServiceDate2", adDate, 0, kNullable},
    {"NextServiceDate2", adDate, 0, kNullable},
    {"Color2", adWChar, 15, kNullable},
    {"AirConditioning2", adWChar, 3, kNullable},
    {"EFI2", adWChar, 3, kNullable},
    {"PowerSteer2", adWChar, 3, kNullable},
    {"AutoTransmission2", adWChar, 3, kNullable},
    {"EngineType2", adWChar, 25, kNullable},
    {"DueDate", adDate, 0, kNullable},
    {"BodyType", adWChar, 15, kNullable},
    {"NoOfCylinders", adWChar, 3, kNullable},
    {"FuelType", adWChar, 25, kNullable},
    {"EngineSize", adWChar, 10, kNullable},
    {"FleetNo", adWChar, 15, kNullable},
    {"EstimateNo", adWChar, 20, kNullable},
    {"SavedTime", adDate, 0, kNullable},
    {"ChangedTime", adDate, 0, kNullable},
    {"Filters", adWChar, 255, kNullable},
    {"Comments", adWChar, 255, kNullable},
    {"CommentsNextInvoice", adWChar, 255, kNullable},
    {"FleetManager", adWChar, 150, kNullable},
};

// Step five's job-card kit and booking headers take these same columns.
constexpr ColumnDef kProductServiceHeaderColumns[] = {
    {"ShortDescription", adWChar, 200, kNullable},
    {"Profit", adCurrency, 0, kNullable},
    {"TotalCOGS", adCurrency, 0, kNullable},
    {"TotalTime", adCurrency, 0, kNullable},
    {"JobDescription", adLongVarWChar, 4000, kNullable},
    {"DeliveryInspection", adLongVarWChar, 6000, kNullable},
    {"DeliveryInspectorNo", adWChar, 40, kNullable},
    {"DeliveryInspector", adWChar, 40, kNullable},
    {"WorkshopNotes", adLongVarWChar, 6000, kNullable},
    {"StartDate", adDate, 0, kNullable},
    {"DueFinishDate", adDate, 0, kNullable},
    {"TotalIncome", adCurrency, 0, kNotNullable},
    {"TotalExpenses", adCurrency, 0, kNotNullable},
    {"GrossProfit", adCurrency, 0, kNotNullable},
    {"PlannedLabourCost", adCurrency, 0, kNotNullable},
    {"ActualLabourCost", adCurrency, 0, kNotNullable},
    {"PlannedMaterialCost", adCurrency, 0, kNotNullable},
    {"ActualMaterialCost", adCurrency, 0, kNotNullable},
    {"ContractValue", adCurrency, 0, kNotNullable},
    {"JobFinished", adBoolean, 0, kNotNullable},
    {"Contact", adWChar, 40, kNullable},
    {"Manager", adWChar, 40, kNullable},
    {"JobName", adWChar, 40, kNullable},
};

Block JobCardHeaderBlock() {
  // Step two has just widened Surname to 150; job cards keep 60. Where a
  // stored surname is longer, the engine refuses and it stays at 150.
  return {.actions = BindAndAddColumns("MechJobCardHeaderTable", {kJobCardHeaderColumns}) +
                     Actions{ExecuteSql("ALTER Table MechJobCardHeaderTable ALTER COLUMN Surname Text(60)")}};
}

}  // namespace

std::vector<Block> JobCardBlocks() {
  return {
      {.actions = BindAndAddColumns(
           "MechJobCardDetailTable",
           {kLocationAndCustomFields, kJobCardLineDocumentColumns, kJobCardLineScheduleColumns})},
      JobCardHeaderBlock(),
      {.actions = BindAndAddColumns("JobCardProdServiceHeaderTable", {kProductServiceHeaderColumns})},
      {.actions = BindAndAddColumns("JobCardProdServiceDetailTable",
                                    {kLocationAndCustomFields, kJobCardLineDocumentColumns})},
  };
}

}  // namespace vx
