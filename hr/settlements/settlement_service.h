#pragma once
// SettlementService: the final settlements of employees who leave, over the context's gateway. It computes a
// settlement from the employee's data at the end date, keeps drafts with their numbers, posts the settlement
// journal (ending the service) and pays it, and undoes both. A plain object built on demand; every write
// method tests the HR rights itself, whatever screen or caller reached it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/schema/statement_builders.h"
#include "hr/common/hr_context.h"
#include "hr/file/employee_records.h"
#include "hr/records/employee.h"
#include "hr/settlements/settlement_rules.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kSettlementEmployeeMissing = "الموظف غير موجود";
inline constexpr std::string_view kSettlementEndDateInvalid = "تاريخ انتهاء الخدمة غير صحيح";
inline constexpr std::string_view kSettlementEndBeforeJoin = "تاريخ الانتهاء قبل تاريخ المباشرة";
inline constexpr std::string_view kSettlementMissing = "المخالصة غير موجودة";
inline constexpr std::string_view kSettlementSequence = "hr_settlement";
inline constexpr std::string_view kSettlementNegativeAmounts = "المبالغ المدخلة لا تكون سالبة";
inline constexpr std::string_view kSettlementSalariesAccountMissing = "حساب مصروف الرواتب غير مضبوط — من «إعداد الحسابات»";
inline constexpr std::string_view kSettlementPayNotPosted = "الصرف للمخالصة المرحّلة";
inline constexpr std::string_view kSettlementNothingToPay = "لا صافي يُصرف للموظف";
inline constexpr std::string_view kSettlementUnpayNotPaid = "إلغاء الصرف للمصروفة";
inline constexpr std::string_view kSettlementUnpostNotPosted = "إلغاء الترحيل للمرحّلة غير المصروفة";
inline constexpr std::string_view kSettlementInstalmentsChanged = "أقساط سلفة سُدِّدت بعد حساب المخالصة — أعد الحساب";
inline constexpr std::string_view kSettlementRight = "hr.settlement";
inline constexpr std::string_view kSettlementPostRight = "hr.payroll_post";

// One entry of the clearance checklist. An entry ticked by hand has no state of its own: it is done when its
// key is among the settlement's stored clearance keys.
struct ClearanceItem {
    std::string key;
    std::string label;
    std::optional<bool> done;  // none: ticked by hand
    std::optional<std::string> note;

    bool byHand() const { return !done.has_value(); }
};

// The keys of the entries ticked by hand, in the checklist's order.
const std::vector<std::string>& clearanceHandKeys();
// Whether the entry is done on the settlement: its own state, or for an entry ticked by hand its key's presence.
bool clearanceItemDone(const ClearanceItem& item, const Settlement& settlement);

struct SettlementWages {
    double eosWage = 0;
    double fullWage = 0;
    double leaveWage = 0;
};

// The columns a draft is saved with (everything but the number, status, journals and time stamps).
ValueMap settlementColumns(const Settlement& settlement);

// An employee who may get a settlement: in service, suspended or ended, and with none yet.
struct SettlementCandidate {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    std::optional<std::string> endDate;
    std::optional<std::string> endReason;
};

class SettlementService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without an open database.
    explicit SettlementService(HrContext context);

    // Every settlement with its employee's code and name, the latest end date first, then the newest.
    std::vector<Settlement> listSettlements() const;
    std::optional<Settlement> findSettlement(std::int64_t id) const;

    // Fills the computed fields from the employee's data at the end date; writes nothing. resetNotice derives
    // the notice days afresh from the reason and the active contract. Refuses an unknown employee, an end date
    // that is no date and an end date before the join date, before any field changes.
    Settlement& computeSettlement(Settlement& settlement, bool resetNotice = false) const;
    // How a saved settlement's leave days were reached, as computeSettlement words it, from the leave balance at
    // its end date; empty when that balance no longer gives its leave days (leave recorded since) or cannot be
    // read, so the text never explains another figure than the one shown.
    std::string leaveBasis(const Settlement& settlement) const;

    SettlementWages settlementWages(std::int64_t employeeId, std::string_view date) const;
    std::int64_t noticePeriodDays(std::int64_t employeeId, std::string_view reason, bool noticeGiven) const;
    double unpaidLoanInstalments(std::int64_t employeeId) const;
    double employeeAccountBalance(std::optional<std::int64_t> accountId) const;
    std::vector<CustodyItem> outstandingCustody(std::int64_t employeeId) const;

    // "للموظف مخالصةٌ قائمة " and the document number of another settlement of the employee, or none.
    std::optional<std::string> existingSettlementOf(std::int64_t employeeId, std::optional<std::int64_t> exceptId) const;

    // Saves a draft: a new one draws its number from "hr_settlement" inside the save, and a second settlement
    // of the same employee is refused there as well as before it. Requires hr.settlement. Returns the id and
    // sets it and the number on the record.
    std::int64_t saveSettlement(Settlement& settlement) const;
    // Deletes a draft, giving its number back when it is the newest of its kind. Requires hr.settlement.
    void deleteSettlement(std::int64_t id) const;
    // The stored draft; "المخالصة غير موجودة", or the verb and " للمسودّة وحدها" for another status.
    Settlement requireDraftSettlement(std::int64_t id, std::string_view verb) const;

    // What the monthly provisions of the kind ("eos" or "leave") booked for the employee, less what his posted
    // settlements released; shared with the provisions.
    double previousProvision(std::int64_t employeeId, std::string_view kind) const;

    // Recomputes the draft, writes its journal (the provisions released against the final amounts, notice and
    // compensation, the dues to the employee, the deductions against penalties), settles his open instalments
    // and ends his service, all in one unit; a settlement with nothing to book ends the service without a
    // journal. Requires hr.settlement and hr.payroll_post. Returns the journal id, none without a journal.
    std::optional<std::int64_t> postSettlement(std::int64_t id, std::string_view date) const;
    // Pays the net of a posted settlement from one of the user's cash or bank accounts by a payment voucher.
    std::int64_t paySettlement(std::int64_t id, std::int64_t cashAccountId, const std::optional<std::string>& date) const;
    // The reversals: the payment voucher, or the posting with its instalments, provisions and the employee's
    // earlier status and end data.
    void unpaySettlement(std::int64_t id) const;
    void unpostSettlement(std::int64_t id) const;
    // The clearance checklist in its order: returned custody, loans, the last month's payroll (each judged from
    // the data), then the entries ticked by hand; the exit visa only for a known employee who is not Saudi.
    std::vector<ClearanceItem> settlementClearanceChecklist(const Settlement& settlement, const std::optional<Employee>& employee) const;
    // Ticks or unticks an entry ticked by hand on a saved settlement of any status, reading the stored keys and
    // writing them back in one unit, so a tick made on another computer since the screen was read is kept.
    // Requires hr.settlement. Returns the stored text ("access,gosi,qiwa").
    std::string saveClearance(std::int64_t id, std::string_view key, bool ticked) const;
    // Those not ended first, each group by code.
    std::vector<SettlementCandidate> listEmployeesWithoutSettlement() const;
    // The cash and bank accounts the user may pay from (id, "code — name").
    std::vector<std::pair<std::int64_t, std::string>> settlementCashAccounts() const;

private:
    DataGateway& db() const { return context_.db(); }
    void requireWriteRight() const;
    HrContext context_;
};

}  // namespace tesvar
