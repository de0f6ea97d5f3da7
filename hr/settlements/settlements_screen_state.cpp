/*
 * Keeps the settlement being edited, with its employee and checklist, beside the list and the
 * provisions of one month, and passes each action on to services built for that call. Reads go
 * through reload, which refills the members; the other queries answer from what it last read. The
 * actions that post, pay or undo them leave the list and the open record's status as they were, so
 * a reload has to follow, usually with the id they return. An action that needs a settlement does
 * nothing when none is open.
 */
#include "hr/settlements/settlements_screen_state.h"

#include "hr/leave/leave_balance.h"

#include <algorithm>
#include <set>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "accounting/common/cash_warning.h"
#include "hr/adjustments/pay_adjustments.h"
#include "hr/leave/leave_balance.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

SettlementsScreenState::SettlementsScreenState(HrContext context) : context_(std::move(context)) {
    // The provisions open on the month before this one, the one whose salaries are usually closed.
    const std::vector<std::string> periods = recentPeriodChoices(context_.today());
    // With fewer than two choices the current month is taken from the first seven characters of
    // today's date: 2025-03-14 gives 2025-03.
    period_ = periods.size() > 1 ? periods[1] : context_.today().substr(0, 7);
}

// Any other status text, not only a draft's, falls through to the draft label; statusColour treats
// it the same way.
std::string SettlementsScreenState::statusLabel(std::string_view status) {
    if (status == "posted") return "مرحّلة";
    if (status == "paid") return "مصروفة";
    return "مسودة";
}

std::string SettlementsScreenState::statusColour(std::string_view status) {
    if (status == "posted") return "#8A6A1F";
    if (status == "paid") return "#1B6E4B";
    return {};
}

// With nothing open all flags stay false. Posting and deleting also need an id, so a new draft
// must be saved before either is offered. A posted settlement whose net is zero offers unposting
// but not payment.
SettlementActions SettlementsScreenState::actions() const {
    SettlementActions out;
    if (!open_) return out;
    const bool editable = canEditOpen();
    const bool both = mayPost();
    const std::string& status = open_->status;
    out.save = editable;
    out.recompute = editable;
    out.post = editable && open_->id && both;
    out.pay = status == "posted" && both && exceedsAmount(open_->net, 0);
    out.unpost = status == "posted" && both;
    out.unpay = status == "paid" && both;
    out.remove = editable && open_->id;
    return out;
}

// Each part ends with a separator, so neighbouring fields cannot run together: 1 then 12 stays
// different from 11 then 2. The computed figures are included, so a recompute that changes only
// the net also changes the mark. A missing note and an empty one give the same mark.
std::string SettlementsScreenState::formMark(const Settlement& s) {
    std::string mark;
    const auto add = [&mark](std::string_view part) {
        mark += part;
        mark += '\x1f';
    };
    const auto amount = [&add](double value) { add(std::to_string(toHalalas(value))); };
    add(s.end_date);
    add(s.reason);
    add(s.notice_given ? "1" : "0");
    add(std::to_string(s.notice_days));
    amount(s.extra);
    add(s.extra_note.value_or(""));
    amount(s.other_ded);
    add(s.other_ded_note.value_or(""));
    add(s.custody_deduct ? "1" : "0");
    add(s.note.value_or(""));
    for (double figure : {s.eos, s.leave_pay, s.notice_pay, s.loans, s.custody, s.net}) amount(figure);
    return mark;
}

// A new draft has no id, so nothing is looked up for it and it stays open with its edits. A
// selectId that is not found also leaves the open settlement in place.
void SettlementsScreenState::reload(std::optional<std::int64_t> selectId) {
    const SettlementService service(context_);
    settlements_ = service.listSettlements();
    const std::optional<std::int64_t> id = selectId ? selectId : open_ ? open_->id : std::nullopt;
    std::optional<Settlement> found = id ? service.findSettlement(*id) : std::nullopt;
    if (found)
        open_ = std::move(found);
    else if (!selectId && open_ && open_->id)
        open_.reset();  // the settlement no longer exists
    refreshChecklist();
    const ProvisionService provisions(context_);
    months_ = provisions.listProvisionMonths();
    // months_ must be filled first, since periodPosted searches it. The rows belong to the period
    // chosen at this moment; choosePeriod changes only the period, so the rows match it again
    // after the next reload.
    provisionRows_ = periodPosted() ? std::vector<ProvisionRow>{} : provisions.computeProvisions(period_);
}

void SettlementsScreenState::openSettlement(Settlement settlement) {
    open_ = std::move(settlement);
    refreshChecklist();
}

// Everything is cleared before the early return and the reads, so a closed settlement, or a read
// that throws, leaves no data of the previous employee behind.
void SettlementsScreenState::refreshChecklist() {
    employee_.reset();
    checklist_.clear();
    openingLeaveWarning_.reset();
    if (!open_) return;
    employee_ = HrRepository(context_).findEmployeeById(open_->employee_id);
    // A settlement read back from the file carries no leave basis (it is not stored): it is worded again, so the
    // leave breakdown does not vanish once the settlement is saved.
    if (open_->leave_basis.empty() && open_->id) open_->leave_basis = SettlementService(context_).leaveBasis(*open_);
    checklist_ = SettlementService(context_).settlementClearanceChecklist(*open_, employee_);
    // The opening balance matters only while the figures can still change and some leave days are
    // being paid.
    if (canEditOpen() && open_->leave_days > 0)
        openingLeaveWarning_ = LeaveBalanceService(context_).openingBalanceMissing(open_->employee_id);
}

void SettlementsScreenState::setClearanceItem(const std::string& key, bool ticked) {
    if (!open_ || !mayEdit()) return;
    if (open_->id) {
        // The service returns the full stored text, so ticks made on another computer appear here
        // too.
        open_->clearance = SettlementService(context_).saveClearance(*open_->id, key, ticked);
        return;
    }
    // Going through a set makes a repeated tick harmless and unticking an absent key a no-op.
    std::set<std::string> keys = clearanceKeys(open_->clearance);
    if (ticked)
        keys.insert(key);
    else
        keys.erase(key);
    open_->clearance = clearanceText(keys);
}

// When computeSettlement refuses the data, its exception leaves before the refresh and the
// checklist stays as it was.
void SettlementsScreenState::recompute(bool resetNotice) {
    if (!open_) return;
    SettlementService(context_).computeSettlement(*open_, resetNotice);
    refreshChecklist();
}

bool SettlementsScreenState::takeEndDate(std::string_view text) {
    // A posted settlement is never recomputed.
    if (!canEditOpen()) return false;
    const std::optional<std::string> day = normalizeDateText(text);
    // The comparison uses the normalized day, so the same date typed in another form is no change.
    // Only the date is set here; the amounts stay those of the old date until recompute runs.
    if (!day || *day == open_->end_date) return false;
    open_->end_date = *day;
    return true;
}

std::optional<std::int64_t> SettlementsScreenState::save() {
    if (!open_) return std::nullopt;
    return SettlementService(context_).saveSettlement(*open_);
}

std::optional<std::int64_t> SettlementsScreenState::post(std::string_view typedDate) {
    if (!open_ || !open_->id) return std::nullopt;
    const std::int64_t id = *open_->id;
    // A date that cannot be read posts on the end date, as the field showed at first.
    const std::string day = normalizeDateText(typedDate).value_or(open_->end_date);
    const SettlementService service(context_);
    // postSettlement works from the stored draft, so the edits on screen must be saved first or
    // the journal would miss them. If posting then fails, the saved edits remain.
    service.saveSettlement(*open_);
    service.postSettlement(id, day);
    return id;
}

std::optional<std::int64_t> SettlementsScreenState::pay(std::int64_t cashAccountId, std::string_view typedDate) {
    if (!open_ || !open_->id) return std::nullopt;
    const std::int64_t id = *open_->id;
    // Unlike post, an unreadable date has no fallback here: the service receives none.
    SettlementService(context_).paySettlement(id, cashAccountId, normalizeDateText(typedDate));
    return id;
}

std::optional<std::int64_t> SettlementsScreenState::unpost() {
    if (!open_ || !open_->id) return std::nullopt;
    SettlementService(context_).unpostSettlement(*open_->id);
    return open_->id;
}

std::optional<std::int64_t> SettlementsScreenState::unpay() {
    if (!open_ || !open_->id) return std::nullopt;
    SettlementService(context_).unpaySettlement(*open_->id);
    return open_->id;
}

void SettlementsScreenState::remove() {
    if (!open_ || !open_->id) return;
    // The id is copied because the reset destroys the record holding it. With nothing open, the
    // next reload does not search for the deleted settlement.
    const std::int64_t id = *open_->id;
    open_.reset();
    SettlementService(context_).deleteSettlement(id);
}

std::vector<SettlementCandidate> SettlementsScreenState::candidates() const {
    return SettlementService(context_).listEmployeesWithoutSettlement();
}

// Leaves the open settlement alone; the caller shows the result through openSettlement. Notice
// days are derived from the reason, as a new draft has none typed yet.
Settlement SettlementsScreenState::newDraft(std::int64_t employeeId, std::string_view typedEndDate, std::string reason,
                                            bool noticeGiven) const {
    const std::optional<std::string> day = normalizeDateText(typedEndDate);
    if (!day) throw UserError(std::string(kSettlementEndDateInvalid));
    Settlement draft;
    draft.employee_id = employeeId;
    draft.end_date = *day;
    draft.reason = std::move(reason);
    draft.notice_given = noticeGiven;
    SettlementService(context_).computeSettlement(draft, true);
    return draft;
}

std::vector<std::pair<std::int64_t, std::string>> SettlementsScreenState::cashAccounts() const {
    return SettlementService(context_).settlementCashAccounts();
}

// A net of 1,500 against a balance of 1,000 would leave -500 and so gives a warning. When nothing
// is due, the balance is not even read.
std::optional<std::string> SettlementsScreenState::payCashWarning(std::int64_t cashAccountId) const {
    if (!open_ || !exceedsAmount(open_->net, 0)) return std::nullopt;
    return cashBelowZeroWarning(cashAccountBalance(context_.db(), cashAccountId), open_->net);
}

std::optional<std::string> SettlementsScreenState::openEmployeeJob() const {
    if (!employee_ || !employee_->job_id) return std::nullopt;
    return nameOf(loadHrLookups(context_).jobs, employee_->job_id);
}

bool SettlementsScreenState::periodPosted() const {
    return std::any_of(months_.begin(), months_.end(), [this](const ProvisionMonth& m) { return m.period == period_; });
}

void SettlementsScreenState::postProvisions() { ProvisionService(context_).postProvisions(period_); }

std::optional<std::string> SettlementsScreenState::latestPostedMonth() const {
    if (months_.empty()) return std::nullopt;
    // Relies on listProvisionMonths giving the latest month first.
    return months_.front().period;
}

// The month comes from the list last read, so without a reload a second call would name the same
// month again.
void SettlementsScreenState::cancelLatestProvisions() {
    if (const std::optional<std::string> latest = latestPostedMonth()) ProvisionService(context_).cancelProvisions(*latest);
}

bool SettlementsScreenState::provisionAccountsMissing() const {
    // Other methods let their exceptions reach the caller; this one answers false instead.
    try {
        return ProvisionService(context_).provisionAccountsMissing();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tesvar
