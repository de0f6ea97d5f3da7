#pragma once
// The money the property office passes on and holds for others: utility bills of the units' meters, billed
// to the tenant, the owner or the company; the owners themselves with their management fee; the owners'
// association fees of a building, invoiced to each unit's main owner and collected in cash; the owner's
// statement of what was collected for him, less the office's fee and his maintenance, against what was
// already paid out; and the payouts to owners.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "property/common/property_context.h"

namespace tesvar {

class DataGateway;

// Keys and Arabic labels of the utility kinds and of who bears a charge, in the order the forms offer them.
const std::vector<std::pair<std::string, std::string>>& utilityKindLabels();
const std::vector<std::pair<std::string, std::string>>& chargeToLabels();
// The label of the key, or an empty text when the table has none.
std::string labelOf(const std::vector<std::pair<std::string, std::string>>& table, std::string_view key);

// A utility bill as the entry form gives it: the unit and kind pick the meter, made with the typed number
// when the unit has none of that kind.
struct UtilityBillEntry {
    std::optional<std::int64_t> unitId;
    std::string kind = "electricity";
    std::string meterNo;
    std::string period;
    double amount = 0;
    std::string chargeTo = "tenant";
};

struct OwnerRecord {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> partnerId;
    std::string name;
    std::string idNo;
    std::string mobile;
    std::string iban;
    double mgmtFeeRate = 0;
    std::string notes;
};

struct OwnerStatementLine {
    std::string unitLabel;  // building name " — " unit number
    double share = 0;       // percent, as stored
    double invoiced = 0;
    double collected = 0;
    double hotelRevenue = 0;
    double companyMaintenance = 0;
};

// What the office collected for one owner in a date range and what is left to pay him. Computed on demand.
struct OwnerStatement {
    std::vector<OwnerStatementLine> lines;
    double mgmtFeeRate = 0;
    double transferred = 0;
    double ownerMaintenance = 0;

    double collectedNet() const;
    double hotelRevenue() const;
    // On collections and hotel revenue only.
    double managementFee() const;
    double netDue() const;
    double remaining() const;
};

struct AssociationBillingResult {
    int invoiced = 0;
    int skipped = 0;
};

// The owners' screen's one load: the owners with their unit counts, the selected owner (the first one when
// none is chosen or the chosen one is gone) and his statement over the range, the association charges and
// the utility bills.
struct OwnersScreenData {
    Rows owners;
    std::optional<std::int64_t> selectedOwner;
    std::optional<OwnerStatement> statement;
    Rows charges;
    Rows bills;
};
OwnersScreenData loadOwnersScreen(const PropertyContext& context, std::optional<std::int64_t> selectedOwner,
                                  std::string_view from, std::string_view to);
// The period the association form proposes for a day: the year, "-Q" and the quarter ("2026-Q4").
std::string associationPeriodFor(std::string_view isoDate);
// An amount as typed: Arabic-Indic digits allowed, a thousands separator or anything else not a number: none.
std::optional<double> typedAmount(std::string_view text);

class PropertyChargesService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" when the context has no gateway.
    explicit PropertyChargesService(PropertyContext context);

    // ---- Meters and utility bills ----
    Rows listUnitMeters(std::int64_t unitId);
    // "نوع عداد غير معروف" for a kind that is not electricity, water or gas.
    std::int64_t addUnitMeter(std::int64_t unitId, std::string_view kind, std::string_view meterNo);
    // One bill of an existing meter (property.collect). Refusals before anything is written: "أدخل المبلغ",
    // "العداد غير موجود"; inside the one transaction of the bill and its posting: "لا مستأجر ساري على
    // الوحدة", "لا مالك للوحدة" and those of the invoice and the journal. The tenant gets a credit sale
    // PRP-UTIL at prop.utility_vat (15 when unset or not a number); the owner (largest share) a journal Dr his
    // account / Cr the cash box; the company Dr 502 (utilities) when the chart has it, else 512 / Cr the box.
    // Audit "utility_bill". Returns the bill id.
    std::int64_t recordUtilityBill(std::string_view chargeTo, std::int64_t meterId, std::string_view period, double amount);
    // The entry form's save: "اختر الوحدة" without a unit; the unit's first meter of the kind is billed
    // whatever number is typed; when it has none, the meter is made inside the bill's transaction, so a
    // refused bill leaves no meter behind.
    std::int64_t recordUtilityBill(const UtilityBillEntry& entry);
    // Every bill with kind, meter_no, unit_no and building_name, newest first.
    Rows listUtilityBills();

    // ---- Owners ----
    // property.owners. "اسم المالك مطلوب", "نسبة الإدارة بين ٠ و١٠٠"; an owner without a partner gets a
    // vendor partner "OWN-0001"… with its ledger account, in the same transaction as the owner row.
    std::int64_t saveOwner(const OwnerRecord& owner);
    // "المالك غير موجود". Range tests include both ends.
    OwnerStatement buildOwnerStatement(std::int64_t ownerId, std::string_view from, std::string_view to);

    // ---- Owners' association ----
    // property.owners. "أدخل الرسم للوحدة أو للمتر", "أدخل الفترة". Each active unit of the building with an
    // owner and a fee of a halala or more gets a credit sale PRP-ASSOC to its largest-share owner (equal
    // shares: the share entered first) and its charge row, both in one transaction in which the unit's
    // "already billed" test runs too: two runs of one period at once bill each unit once. A failing unit
    // stops the run; the units before it stay billed.
    AssociationBillingResult billAssociationCharges(std::int64_t buildingId, std::string_view period, double feePerSquareMetre,
                                                    double feePerUnit);
    // property.collect. "الرسم غير موجود", "الرسم مسدَّد". One receipt voucher of what is left (Dr the cash box
    // / Cr the partner) and the charge marked paid, in one transaction; a second collection at the same moment
    // finds it paid. Audit "assoc_collect".
    void collectAssociationCharge(std::int64_t chargeId);
    Rows listAssociationCharges();

    // ---- Payouts ----
    // property.owners. "أدخل المبلغ", "المالك بلا جهة في تسفار — احفظ بطاقته". A payment voucher (Dr the
    // owner's account / Cr the method's box, which must be one of the user's) and the payout row in one
    // transaction. Audit "payout". Returns the payout id.
    std::int64_t recordOwnerPayout(std::int64_t ownerId, std::string_view method, std::string_view reference, double amount);

private:
    DataGateway& gateway();
    // The bill of the entry on that meter (none: made inside the bill's transaction) of the unit named.
    std::int64_t recordUtilityBillOn(const UtilityBillEntry& entry, std::optional<std::int64_t> meterId, std::int64_t unitId,
                                     const std::string& unitNo, const std::string& buildingName);
    PropertyContext context_;
};

}  // namespace tesvar
