#pragma once
// The state of «نهاية الخدمة والمخالصات» without widgets: the settlements list, the settlement open in the editor
// with its employee and clearance checklist, the month of the provisions with its rows and the posted months;
// the labels and colours of a status, the buttons a settlement offers, and every action of the two tabs through
// the settlement and provision services (which test the rights again). Errors reach the caller as exceptions;
// the view shows them as toasts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hr/common/hr_context.h"
#include "hr/records/employee.h"
#include "hr/settlements/provision_service.h"
#include "hr/settlements/settlement_service.h"

namespace tesvar {

// The questions before the screen goes with an open settlement whose edits are not saved, or with a new one
// never saved.
inline constexpr std::string_view kLeaveSettlementQuestion = "في المخالصة تعديلٌ لم يُحفظ — أتتركها؟";
inline constexpr std::string_view kLeaveNewSettlementQuestion = "المخالصة الجديدة لم تُحفظ — أتتركها؟";

// The buttons of the settlement strip, by what the open settlement and the rights allow.
struct SettlementActions {
    bool save = false;
    bool recompute = false;
    bool post = false;
    bool pay = false;
    bool unpost = false;
    bool unpay = false;
    bool remove = false;
};

class SettlementsScreenState {
public:
    explicit SettlementsScreenState(HrContext context);

    const HrContext& context() const { return context_; }
    bool mayView() const { return context_.allowed("hr.salary"); }
    bool mayEdit() const { return context_.allowed(kSettlementRight); }
    // Posting, paying and their undoing need both the settlement right and the posting right.
    bool mayPost() const { return mayEdit() && context_.allowed(kSettlementPostRight); }
    bool canEditOpen() const { return canEditSettlement(open_, mayEdit()); }

    // What the editor lets the user change in a settlement and the figures they lead to, as one text: two
    // settlements with the same mark save the same row (amounts compared in halalas).
    static std::string formMark(const Settlement& settlement);

    // The status in words ("مسودة" for a draft) and the colour of its list tile (none for a draft).
    static std::string statusLabel(std::string_view status);
    static std::string statusColour(std::string_view status);
    SettlementActions actions() const;

    // Reads the list, the settlement to show again (selectId, else the open one; a saved one that no longer
    // exists is closed), its checklist, the posted months and the provisions of the month (none once posted).
    void reload(std::optional<std::int64_t> selectId = std::nullopt);
    // Shows a settlement in the editor with its employee and checklist.
    void openSettlement(Settlement settlement);
    void refreshChecklist();
    // Ticks or unticks a checklist entry; a saved settlement stores it at once, a new one keeps it in memory.
    void setClearanceItem(const std::string& key, bool ticked);
    // Computes the open settlement again from the employee's data.
    void recompute(bool resetNotice);
    // A new end date typed into the editor: true when it reads as a date other than the one shown (and is taken).
    bool takeEndDate(std::string_view text);

    // Why the leave pay of the open settlement may be wrong: its employee joined before the program kept HR and
    // has no opening leave balance, so all his leave since joining counts as untaken. None when it is sound or
    // the settlement is no longer editable. Read with the checklist.
    const std::optional<std::string>& openingLeaveWarning() const { return openingLeaveWarning_; }

    // The settlement strip's actions; each returns the settlement to select after the reload.
    std::optional<std::int64_t> save();
    std::optional<std::int64_t> post(std::string_view typedDate);
    std::optional<std::int64_t> pay(std::int64_t cashAccountId, std::string_view typedDate);
    std::optional<std::int64_t> unpost();
    std::optional<std::int64_t> unpay();
    // Deletes the open saved settlement and closes it.
    void remove();

    // The employees who may get a settlement, and the draft computed for the choice of the new-settlement dialog
    // (DomainException kSettlementEndDateInvalid for a date that cannot be read).
    std::vector<SettlementCandidate> candidates() const;
    Settlement newDraft(std::int64_t employeeId, std::string_view typedEndDate, std::string reason, bool noticeGiven) const;
    std::vector<std::pair<std::int64_t, std::string>> cashAccounts() const;
    // The warning before the open posted settlement's net is paid from the account, when that takes the
    // account below zero; none when it stays at or above zero (or nothing is due).
    std::optional<std::string> payCashWarning(std::int64_t cashAccountId) const;
    // The job name printed on the clearance, when the employee has one.
    std::optional<std::string> openEmployeeJob() const;

    // Provisions.
    const std::string& period() const { return period_; }
    void choosePeriod(std::string period) { period_ = std::move(period); }
    bool periodPosted() const;
    bool mayPostProvisions() const { return mayPost() && !periodPosted() && !provisionRows_.empty(); }
    void postProvisions();
    // Cancels the latest posted month; none when no month is posted.
    std::optional<std::string> latestPostedMonth() const;
    void cancelLatestProvisions();
    // True when a provision account is not set (false when it cannot be read).
    bool provisionAccountsMissing() const;

    const std::vector<Settlement>& settlements() const { return settlements_; }
    std::optional<Settlement>& open() { return open_; }
    const std::optional<Settlement>& open() const { return open_; }
    const std::optional<Employee>& employee() const { return employee_; }
    const std::vector<ClearanceItem>& checklist() const { return checklist_; }
    const std::vector<ProvisionRow>& provisionRows() const { return provisionRows_; }
    const std::vector<ProvisionMonth>& months() const { return months_; }

private:
    HrContext context_;
    std::vector<Settlement> settlements_;
    std::optional<Settlement> open_;
    std::optional<Employee> employee_;
    std::vector<ClearanceItem> checklist_;
    std::optional<std::string> openingLeaveWarning_;
    std::vector<ProvisionRow> provisionRows_;
    std::vector<ProvisionMonth> months_;
    std::string period_;
};

}  // namespace tesvar
