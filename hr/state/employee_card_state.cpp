/*
 * Holds one employee card between loading and saving. fetch reads the data without touching the
 * state, apply takes it over, and typed fields then live as text by column name in texts_ until
 * beginSave moves them into the working record. write stores that record, and save runs the whole
 * sequence with finishSave at its end. Values that beginSave does not copy are saved as they stand
 * in the working record.
 */
#include "hr/state/employee_card_state.h"

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "hr/leave/leave_balance.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

// A column added here is loaded into the card, but its edits are saved only if beginSave copies it
// back too. The opening leave text is absent because it is no employee column.
const std::vector<std::string>& EmployeeCardState::textColumns() {
    static const std::vector<std::string> columns{
        "code",           "name",         "name_en",        "nationality", "birth_date",   "id_number",
        "id_expiry",      "passport_no",  "passport_expiry", "border_no",  "mobile",       "email",
        "address",        "emergency_name", "emergency_phone", "join_date", "device_pin",   "iban",
        "gosi_no",        "gosi_first_reg", "end_date",     "end_reason",  "notes",        "gosi_wage"};
    return columns;
}

// An id of zero counts as no employee, so the card opens as a new one.
EmployeeCardState::EmployeeCardState(HrContext context, std::optional<std::int64_t> employeeId)
    : context_(std::move(context)), employeeId_(employeeId && *employeeId != 0 ? employeeId : std::nullopt) {}

// Being static, it can throw for an unknown employee before anything shown has changed. A new card
// starts with the next code, the current branch and today as the join date.
EmployeeCardData EmployeeCardState::fetch(const HrContext& context, std::optional<std::int64_t> employeeId) {
    EmployeeCardData data;
    data.lookups = loadHrLookups(context);
    HrRepository repository(context);
    if (employeeId && *employeeId != 0) {
        std::optional<Employee> stored = repository.findEmployeeById(*employeeId);
        if (!stored) throw ValidationError("الموظف غير موجود");
        data.employee = std::move(*stored);
        // Asked only with the leave right; otherwise the field keeps its default and the card
        // still opens.
        if (context.allowed("hr.leaves")) data.openingLeaveMissing = LeaveBalanceService(context).openingBalanceMissing(*employeeId);
    } else {
        data.employee.code = repository.nextEmployeeCode();
        data.employee.branch_id = context.currentBranchId();
        data.employee.join_date = context.today();
    }
    data.grades = loadGradeChoices(context, data.employee.grade_id);
    return data;
}

void EmployeeCardState::apply(EmployeeCardData data) {
    working_ = std::move(data.employee);
    lookups_ = std::move(data.lookups);
    grades_ = std::move(data.grades);
    openingLeaveMissing_ = std::move(data.openingLeaveMissing);
    isSaudiNationality_ = isSaudiEmployee(working_);
    for (const auto& [column, value] : employeeToMap(working_)) {
        // Written after the loop instead, so that a zero wage shows as an empty field. beginSave
        // reads the empty text back as zero.
        if (column == "gosi_wage") continue;
        bool wanted = false;
        for (const std::string& c : textColumns()) wanted = wanted || c == column;
        if (wanted) texts_[column] = value.toText();
    }
    texts_["gosi_wage"] = working_.gosi_wage != 0 ? realText(working_.gosi_wage) : std::string();
    loaded_ = true;
}

std::string EmployeeCardState::text(const std::string& column) const {
    const auto it = texts_.find(column);
    return it == texts_.end() ? std::string() : it->second;
}

void EmployeeCardState::setText(const std::string& column, std::string value) { texts_[column] = std::move(value); }

std::optional<std::string> EmployeeCardState::idNumberHelp() const {
    const std::string typed = text("id_number");
    if (utf8::trim(typed).empty()) return std::nullopt;
    // The number is checked against the id type in the working record, so the help can change when
    // the type does, with the same text.
    return validateIdNumber(typed, working_.id_type);
}

std::optional<std::string> EmployeeCardState::ibanHelp() const {
    const std::string typed = text("iban");
    if (utf8::trim(typed).empty()) return std::nullopt;
    if (!isValidSaudiIban(typed)) return std::string("الآيبان لا يجتاز الفحص");
    // A valid number whose bank is not recognised gets a general confirmation instead of a bank
    // name.
    return ibanBankName(typed).value_or("آيبان صحيح");
}

// Leaves the employee out of his own list of managers; a new card has no id yet and offers
// everyone.
IdNames EmployeeCardState::managerChoices() const {
    IdNames out;
    for (const auto& entry : lookups_.employees)
        if (!working_.id || entry.first != *working_.id) out.push_back(entry);
    return out;
}

CodeTable EmployeeCardState::endReasonChoices() const {
    CodeTable out{{"", "—"}};
    for (const auto& entry : endReasonLabels()) out.push_back(entry);
    const std::string reason = text("end_reason");
    if (!reason.empty()) {
        bool known = false;
        for (const auto& [code, label] : endReasonLabels()) known = known || code == reason;
        // A stored reason outside the known codes is offered under its own code, so the card can
        // still show it and keep it.
        if (!known) out.emplace_back(reason, reason);
    }
    return out;
}

bool EmployeeCardState::showsGosiWage() const { return context_.allowed("hr.salary"); }

namespace {

std::optional<double> openingLeaveDays(const std::string& typed) {
    const std::string t(utf8::trim(typed));
    if (t.empty()) return std::nullopt;
    const double days = toDoubleOrZero(LooseValue(t));
    if (days < 0 || (days == 0 && t.find_first_not_of("0.,") != std::string::npos))
        throw ValidationError("رصيد الإجازات الافتتاحي غير صحيح — اكتب عدد الأيام المتبقية له اليوم");
    return days;
}

}  // namespace

// Returns false while an earlier save is still running. The checks that throw come before the
// working record is touched, and busy_ is set last, so a refused save leaves the card free for
// another try.
bool EmployeeCardState::beginSave() {
    if (busy_) return false;
    // This tests whether a balance was typed, not its size: a typed 0 is still a balance to store.
    // Unreadable text throws here.
    if (showsOpeningLeave() && openingLeaveDays(text("opening_leave"))) {
        // Refused before anything is written: the employee and his balance are saved together or not at all.
        context_.requireRight("hr.leaves");
        if (!LeaveBalanceService(context_).annualTypeId())
            throw ValidationError(std::string(kNoAnnualLeaveType));
    }
    const auto trimmedText = [this](const char* column) { return std::string(utf8::trim(text(column))); };
    // A field left blank or holding only spaces becomes none rather than an empty text.
    const auto optional = [&trimmedText](const char* column) -> std::optional<std::string> {
        std::string t = trimmedText(column);
        if (t.empty()) return std::nullopt;
        return t;
    };
    working_.code = trimmedText("code");
    working_.name = trimmedText("name");
    const std::string nationality = utf8::asciiUpper(trimmedText("nationality"));
    // An empty nationality is taken as Saudi, and a typed sa becomes SA.
    working_.nationality = nationality.empty() ? "SA" : nationality;
    working_.gosi_wage = toDoubleOrZero(LooseValue(text("gosi_wage")));
    working_.name_en = optional("name_en");
    working_.birth_date = optional("birth_date");
    working_.id_number = optional("id_number");
    working_.id_expiry = optional("id_expiry");
    working_.passport_no = optional("passport_no");
    working_.passport_expiry = optional("passport_expiry");
    working_.border_no = optional("border_no");
    working_.mobile = optional("mobile");
    working_.email = optional("email");
    working_.address = optional("address");
    working_.emergency_name = optional("emergency_name");
    working_.emergency_phone = optional("emergency_phone");
    working_.join_date = optional("join_date");
    working_.device_pin = optional("device_pin");
    working_.iban = optional("iban");
    working_.gosi_no = optional("gosi_no");
    working_.gosi_first_reg = optional("gosi_first_reg");
    // Kept whatever the status, so that they stay stored when the status goes back to "active".
    working_.end_date = optional("end_date");
    working_.end_reason = optional("end_reason");
    working_.notes = optional("notes");
    busy_ = true;
    return true;
}

std::int64_t EmployeeCardState::write() {
    HrRepository repository(context_);
    // Saving works on a copy, so a transaction that fails leaves the working record without the id
    // of a row that was rolled back.
    Employee saving = working_;
    // Once: a card saved again after its first save updates the employee and leaves his balance alone.
    const std::optional<double> opening =
        showsOpeningLeave() && (!saving.id || *saving.id == 0) ? openingLeaveDays(text("opening_leave")) : std::nullopt;
    // One transaction covers both writes: if the balance fails, the new employee is not kept
    // either.
    const std::int64_t id = context_.db().transaction([&] {
        const std::int64_t saved = repository.saveEmployee(saving);
        if (opening) LeaveBalanceService(context_).saveOpeningBalance(saved, saving.join_date, *opening);
        return saved;
    });
    // Reached only after the transaction succeeded. With the id set, the next save updates this
    // employee instead of adding a second one.
    working_.id = saving.id;
    working_.account_id = saving.account_id;
    return id;
}

std::optional<std::int64_t> EmployeeCardState::save() {
    // Stays outside the try because a throw here happens before busy_ is set, leaving nothing to
    // finish.
    if (!beginSave()) return std::nullopt;
    try {
        const std::int64_t id = write();
        finishSave();
        return id;
    } catch (...) {
        // finishSave must run on failure too, or the card would stay busy and refuse later saves.
        finishSave();
        throw;
    }
}


// Stores the given record directly, without the card's texts, its checks or an opening leave
// balance.
std::int64_t EmployeeCardState::save(const HrContext& context, Employee& employee) { return HrRepository(context).saveEmployee(employee); }

}  // namespace tesvar
