/*
 * Holds what the pay tab, the contracts tab and the contract editor show and allow, and turns
 * typed texts back into a contract. The static functions read and write through PayService and
 * ContractService without touching a state object; their results come back through apply or the
 * editor's contract. A tab's selection is kept by contract id, so it survives a reload of the
 * list. In the editor the typed texts are the working values, and contractToSave merges them into
 * the contract only when a save is due.
 */
#include "hr/contracts/contract_states.h"

#include <algorithm>
#include <cmath>

#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

namespace {

// The code tables hold Arabic labels only, so the English text is a translation of the label
// found, not a second table.
std::string labelOf(const CodeTable& table, const std::string& code, bool english) {
    const std::string label = codeLabel(table, code);
    return english ? translateToEnglish(label) : label;
}

}  // namespace

// ---- Pay tab ----

PayTabState::PayTabState(HrContext context, std::int64_t employeeId) : context_(std::move(context)), employeeId_(employeeId) {}

// Static, so that it can run on a worker without reaching into the state; the result takes effect
// only when it is handed to apply.
PayTabData PayTabState::fetch(const HrContext& context, std::int64_t employeeId) {
    PayService pay(context);
    PayTabData data;
    data.today = pay.effectivePayLines(employeeId);
    data.lines = pay.listEmployeePayLines(employeeId);
    data.activeItems = pay.listPayItems(true);
    return data;
}

bool PayTabState::mayEdit() const { return context_.allowed("hr.salary") && context_.allowed("hr.employees"); }

// Each line in force today is matched to its item by id. A line whose item is not among the active
// ones, or is not an earning, adds nothing. Summing in halalas keeps fractions exact: 0.10 and
// 0.20 add up as 10 + 20 = 30 halalas, which is 0.30.
double PayTabState::todaysPay() const {
    Halalas total = 0;
    for (const EmployeePayLine& line : data_.today) {
        const auto item = std::find_if(data_.activeItems.begin(), data_.activeItems.end(),
                                       [&](const PayItem& i) { return i.id && *i.id == line.item_id; });
        if (item != data_.activeItems.end() && item->kind == "earning") total += toHalalas(line.amount);
    }
    return fromHalalas(total);
}

// The order of these titles must match the order of the cells pushed in lineRows.
const std::vector<std::string>& PayTabState::lineHeaders() {
    static const std::vector<std::string> headers = {"يسري من", "البند", "المبلغ", "السبب"};
    return headers;
}

std::vector<HrCellRow> PayTabState::lineRows(bool english) const {
    std::vector<HrCellRow> rows;
    for (const EmployeePayLine& line : data_.lines) {
        // The link to a contract wins over a note: a line that activateContract wrote or took over
        // shows the contract as its reason, even if a note is stored with it.
        std::string reason = line.contract_id ? (english ? translateToEnglish("من العقد") : "من العقد") : line.note.value_or("—");
        rows.push_back({{line.valid_from},
                        {english ? translateToEnglish(line.item_name) : line.item_name},
                        {formatAmount(line.amount)},
                        {reason}});
    }
    return rows;
}

std::string PayTabState::deleteQuestion(const EmployeePayLine& line) {
    return "حذف سطر «" + line.item_name + "» الساري من " + line.valid_from + "؟";
}

// ---- Contracts tab ----

ContractsTabState::ContractsTabState(HrContext context, std::int64_t employeeId)
    : context_(std::move(context)), employeeId_(employeeId) {}

// The wanted id is taken before the old selection is cleared, since it may be that selection. An
// id that is not in the new list selects the first contract, which is the newest because
// contractsOf returns them newest first. An empty list leaves nothing selected.
void ContractsTabState::apply(std::vector<EmploymentContract> contracts, std::optional<std::int64_t> select) {
    contracts_ = std::move(contracts);
    const std::optional<std::int64_t> wanted = select ? select : selectedId_;
    selectedId_.reset();
    for (const EmploymentContract& c : contracts_)
        if (wanted && c.id == wanted) selectedId_ = c.id;
    if (!selectedId_ && !contracts_.empty()) selectedId_ = contracts_.front().id;
}

// A row outside the list, such as -1 for no row, leaves the selection as it is.
void ContractsTabState::select(int row) {
    if (row >= 0 && row < static_cast<int>(contracts_.size())) selectedId_ = contracts_[static_cast<std::size_t>(row)].id;
}

// The pointer leads into contracts_ and is valid only until the next apply replaces the list. Null
// when nothing is selected.
const EmploymentContract* ContractsTabState::selected() const {
    for (const EmploymentContract& c : contracts_)
        if (selectedId_ && c.id == selectedId_) return &c;
    return nullptr;
}

// The buttons follow the life of a contract: a draft can be activated or deleted, an active one
// renewed or ended, and a renewed or ended one none of these.
bool ContractsTabState::canActivate() const { return mayChange() && selected() && selected()->status == "draft"; }
bool ContractsTabState::canRenew() const { return mayChange() && selected() && selected()->status == "active"; }
bool ContractsTabState::canEnd() const { return canRenew(); }
bool ContractsTabState::canDelete() const { return canActivate(); }

// The total column appears only with hr.salary. The same test stands in rows, and both must change
// together or the cells move under the wrong titles.
std::vector<std::string> ContractsTabState::headers() const {
    std::vector<std::string> h = {"الرقم", "النوع", "من", "إلى"};
    if (maySeePay()) h.push_back("الإجمالي");
    h.push_back("الحالة");
    h.push_back("قوى");
    return h;
}

std::vector<HrCellRow> ContractsTabState::rows(bool english) const {
    std::vector<HrCellRow> out;
    const std::string today = context_.today();
    for (const EmploymentContract& c : contracts_) {
        HrCellRow row;
        HrCell number{c.doc_no.empty() ? "—" : c.doc_no};
        // Comparing addresses works because selected() points into the same list this loop walks
        // by reference.
        number.bold = selected() == &c;
        row.push_back(number);
        row.push_back({labelOf(contractKindLabels(), c.kind, english)});
        row.push_back({c.start_date});
        // The end date is shown for an active contract only; a draft, renewed or ended one keeps
        // the dash. An end date for which expiryColor gives a colour is also set in bold.
        HrCell to{"—"};
        if (c.status == "active") {
            to.text = textOrDash(c.end_date);
            to.color = expiryColor(c.end_date, today);
            to.bold = to.color.has_value();
        }
        row.push_back(to);
        if (maySeePay()) row.push_back({formatAmount(c.total())});
        HrCell status{labelOf(contractStatusLabels(), c.status, english)};
        status.color = c.status == "active" ? kContractGreen : c.status == "draft" ? kContractAmber : kContractGrey;
        row.push_back(status);
        // A missing status and the stored code "none" are both looked up as the empty code, as in
        // qiwaStatusChoice, so the list and the editor agree.
        const std::string qiwa = c.qiwa_status && *c.qiwa_status != "none" ? *c.qiwa_status : "";
        row.push_back({labelOf(qiwaStatusLabels(), qiwa, english)});
        out.push_back(std::move(row));
    }
    return out;
}

// The date is isolated as left-to-right text so that its parts keep their order inside the Arabic
// sentence.
std::string ContractsTabState::activateQuestion() const {
    const std::string start = selected() ? selected()->start_date : std::string();
    return "تفعيل العقد يكتب أجرَ الموظف من " + isolateLeftToRight(start) +
           "، وينهي العقدَ الساري قبله باليوم السابق. لا يُعدَّل بعده إلا بتجديدٍ أو ملحق. متابعة؟";
}

// A contract ending on 2025-12-31 proposes 2026-01-01, so the renewal follows without a gap or a
// shared day. Without an end date, today is proposed.
std::string ContractsTabState::renewalProposal() const {
    const EmploymentContract* c = selected();
    if (c && c->end_date) return addDaysIso(*c->end_date, 1);
    return context_.today();
}

std::string ContractsTabState::endProposal() const {
    const EmploymentContract* c = selected();
    if (c && c->end_date) return *c->end_date;
    return context_.today();
}

// ---- Contract editor ----

ContractEditorState::ContractEditorState(HrContext context, const Employee& employee, std::optional<EmploymentContract> contract)
    : context_(std::move(context)) {
    // A given contract is taken as it is; the employee's data serves only as defaults for a new
    // one.
    if (contract) {
        contract_ = *contract;
    } else {
        contract_.employee_id = employee.id.value_or(0);
        contract_.start_date = employee.join_date.value_or(context_.today());
        contract_.job_id = employee.job_id;
        const std::int64_t days = toIntOrZero(LooseValue(context_.settingOr("hr.probation_days", "0")));
        // validateContract refuses a probation above 180 days, so a larger setting must not become
        // the default: 200 turns into 180, and -5 into 0.
        contract_.probation_days = std::clamp<std::int64_t>(days, 0, 180);
        contract_.week_hours = 48;
        // 21 is also the least leave that validateContract accepts, so an untouched default can be
        // saved.
        contract_.leave_days = 21;
        contract_.notice_emp = 30;
        contract_.notice_er = 60;
    }
    // From here on new and existing contracts are treated alike: each typed text starts from the
    // contract's own value, and a missing one starts empty.
    const EmploymentContract& c = contract_;
    typed.start = c.start_date;
    typed.end = c.end_date.value_or("");
    typed.probation = std::to_string(c.probation_days);
    typed.leave = std::to_string(c.leave_days);
    typed.noticeEmp = std::to_string(c.notice_emp);
    typed.noticeEr = std::to_string(c.notice_er);
    typed.hours = formatCompactNumber(c.week_hours);
    typed.location = c.location.value_or("");
    typed.terms = c.terms.value_or("");
    typed.basic = amountFieldText(c.basic);
    typed.housing = amountFieldText(c.housing);
    typed.transport = amountFieldText(c.transport);
    typed.other = amountFieldText(c.other);
    typed.qiwaNo = c.qiwa_no.value_or("");
    typed.signedAt = c.signed_at.value_or("");
    typed.notes = c.notes.value_or("");
}

// Zero is tested in halalas, so an amount too small to make one halala also leaves the field
// empty. An empty field reads back as 0 on saving.
std::string ContractEditorState::amountFieldText(double amount) {
    if (toHalalas(amount) == 0) return "";
    return formatCompactNumber(amount);
}

std::string ContractEditorState::title() const {
    if (isNew()) return "عقد عمل جديد";
    return "عقد عمل " + contract_.doc_no;
}

// The total follows the texts being typed, not the stored amounts; a text that is no number counts
// as 0.
std::string ContractEditorState::totalText() const {
    const auto amount = [](const std::string& text) { return toDoubleOrZero(LooseValue(text)); };
    return formatAmount(amount(typed.basic) + amount(typed.housing) + amount(typed.transport) + amount(typed.other));
}

// Each true must be answered by finishSave, after a failed save as well, or the editor refuses
// every later press.
bool ContractEditorState::beginSave() {
    if (busy_) return false;
    busy_ = true;
    return true;
}

// Starts from a copy of the working contract, so values without a typed text, such as the kind,
// the job and the Qiwa status, keep what was set through contract(). The working contract itself
// is not changed.
EmploymentContract ContractEditorState::contractToSave() const {
    EmploymentContract c = contract_;
    const auto number = [](const std::string& text) { return toIntOrZero(LooseValue(std::string(utf8::trim(text)))); };
    // The terms of a contract that is no longer a draft are left as loaded, whatever the fields
    // contain.
    if (isDraft()) {
        c.start_date = std::string(utf8::trim(typed.start));
        c.end_date = trimmedOrNull(typed.end);
        c.probation_days = number(typed.probation);
        // "21.5" is no whole number of days: it reads as 0 and fails the leave rule.
        c.leave_days = parseIntOrNull(typed.leave).value_or(0);
        c.notice_emp = number(typed.noticeEmp);
        c.notice_er = number(typed.noticeEr);
        c.location = trimmedOrNull(typed.location);
        c.terms = trimmedOrNull(typed.terms);
        c.week_hours = toDoubleOrZero(LooseValue(std::string(utf8::trim(typed.hours))));
        // Without hr.salary the amounts stay those of the loaded contract; the typed ones are not
        // read.
        if (showsPay()) {
            c.basic = toDoubleOrZero(LooseValue(typed.basic));
            c.housing = toDoubleOrZero(LooseValue(typed.housing));
            c.transport = toDoubleOrZero(LooseValue(typed.transport));
            c.other = toDoubleOrZero(LooseValue(typed.other));
        }
    }
    // Taken over in every status, because a signed contract can still receive its Qiwa number,
    // signing date and notes.
    c.qiwa_no = trimmedOrNull(typed.qiwaNo);
    c.signed_at = trimmedOrNull(typed.signedAt);
    c.notes = trimmedOrNull(typed.notes);
    return c;
}

}  // namespace tesvar

namespace tesvar {
// The length is tested before the cut, so a result shorter than a full date is refused, and
// whatever follows the tenth character is dropped.
std::optional<std::string> readPromptedDate(std::string_view typed) {
    const std::optional<std::string> date = normalizeDateText(std::string_view(utf8::trim(typed)));
    if (!date || date->size() < 10) return std::nullopt;
    return date->substr(0, 10);
}
// Only the reason is trimmed here; the date and the amount go to PayService as typed.
void PayTabState::addPayLine(const HrContext& context, std::int64_t employeeId, std::int64_t itemId, std::string_view dateText,
                             std::string_view reason, std::string_view amountText) {
    std::optional<std::string> note;
    if (!utf8::trim(reason).empty()) note = std::string(utf8::trim(reason));
    PayService(context).addPayLine(employeeId, itemId, dateText, note, amountText);
}

void PayTabState::deletePayLine(const HrContext& context, std::int64_t id) { PayService(context).deletePayLine(id); }

// The newest-first order of this list is what lets apply fall back to the first entry.
std::vector<EmploymentContract> ContractsTabState::contractsOf(const HrContext& context, std::int64_t employeeId) {
    return ContractService(context).contractsOfEmployee(employeeId);
}

void ContractsTabState::activate(const HrContext& context, std::int64_t id) { ContractService(context).activateContract(id); }

// Returns the new draft; the old contract keeps running. Passing the draft's id to apply selects
// it after the reload.
EmploymentContract ContractsTabState::renew(const HrContext& context, std::int64_t id, std::string_view startText) {
    return ContractService(context).renewContract(id, startText);
}

void ContractsTabState::end(const HrContext& context, std::int64_t id, std::string_view endText) {
    ContractService(context).endContract(id, endText);
}

void ContractsTabState::deleteDraft(const HrContext& context, std::int64_t id) { ContractService(context).deleteDraftContract(id); }

// The contract is taken by reference because saveContract writes back into it: the id, rounded
// amounts and normalised dates of a draft, or just the Qiwa data, signing date and notes of a
// signed contract.
std::int64_t ContractEditorState::save(const HrContext& context, EmploymentContract& contract) {
    return ContractService(context).saveContract(contract);
}

std::string ContractEditorState::qiwaStatusChoice(const EmploymentContract& contract) {
    return contract.qiwa_status && *contract.qiwa_status != "none" ? *contract.qiwa_status : "";
}

}  // namespace tesvar
