/*
 * Moves employees between the database and rows of text cells, in both directions with the same
 * column order. Both directions first ask for a refusal, where no value means go ahead. For an
 * import, employeesRowSaver builds one EmployeesImporter that serves the whole run: it loads
 * branches, departments and jobs into maps once, then importRow matches a row to a stored employee
 * or starts a new one, saves it and may add a leave balance and a contract. Departments and jobs
 * created on the way join the maps, so later rows find them. The export writes the first 24
 * columns, which importRow can read back.
 */
#include "hr/organisation/employee_exchange.h"

#include <charconv>
#include <memory>
#include <cmath>

#include "access/modules/module_catalogue.h"
#include "accounting/ledger/account_service.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/import_numbers.h"
#include "core/text/visible_text.h"
#include "database/gateway/data_gateway.h"
#include "hr/contracts/employment_contract.h"
#include "hr/leave/leave_balance.h"
#include "hr/organisation/organisation.h"
#include "hr/records/employee.h"
#include "hr/records/hr_rules.h"
#include "hr/repository/hr_repository.h"
#include "reports/exchange/import_kind_savers.h"

namespace tesvar {

namespace {

// After the 24 columns of the first template, so files saved from it still read the same.
constexpr std::size_t kOpeningLeaveColumn = 25;

// Columns count from 1, as in the template. A row shorter than the template reads as blank cells,
// so files without the later columns still import. The reference points into the row, so it must
// not outlive it.
const std::string& importCell(const std::vector<std::string>& row, std::size_t column) {
    static const std::string empty;
    return column >= 1 && column <= row.size() ? row[column - 1] : empty;
}

std::string exchangeTrimmed(std::string_view text) { return std::string(utf8::trim(text)); }

// Folds case for ASCII letters alone: " HR " and "hr" give one key, while Arabic text is just
// trimmed.
std::string lookupKey(std::string_view text) { return utf8::asciiLower(utf8::trim(text)); }

// Blank text is never a key, so a blank code cannot match. When two entries share a key, the one
// added later wins.
void addKey(std::map<std::string, std::int64_t>& map, const std::string& text, std::int64_t id) {
    const std::string key = lookupKey(text);
    if (!key.empty()) map[key] = id;
}

bool startsWithText(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Bounds the first digit to a range, then checks that all ten characters are digits.
bool tenDigits(const std::string& text, char first, char last) {
    if (text.size() != 10 || text[0] < first || text[0] > last) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Fixed notation keeps exponents out of the file and does not depend on the locale: 6000 becomes
// "6000.0" and 1234.5 stays "1234.5". The buffer holds even the largest double, which has 309
// digits before the point.
std::string exportRealText(double value) {
    if (!std::isfinite(value)) return "0.0";
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

// The row's pay cells: a blank cell is 0; a filled one must be a number, never silently 0.
double payCell(const std::vector<std::string>& row, std::size_t column, const char* label) {
    const ImportedAmount amount = readImportedAmount(importCell(row, column));
    if (amount.blank) return 0;
    // Refused with its reason, in the words of the other imports: "header: «6000 ريال» ليس رقماً — …".
    if (!amount.halalas) throw ValidationError(std::string(label) + ": " + amount.refusal);
    if (*amount.halalas < 0) throw ValidationError("بنود الأجر لا تكون سالبة");
    return fromHalalas(*amount.halalas);
}

// The opening leave balance cell: blank is none; a filled one must be a number of days, zero or more.
std::optional<double> openingLeaveCell(const std::vector<std::string>& row) {
    const std::string& cell = importCell(row, kOpeningLeaveColumn);
    // Blank and "0" differ: blank leaves the balance alone, while 0 is a stated balance and goes
    // through the opening-balance steps of importRow.
    if (utf8::trim(cell).empty()) return std::nullopt;
    const std::optional<double> days = parseAmountText(cell);
    if (!days || *days < 0) throw ValidationError("رصيد الإجازات الافتتاحي غير صحيح: " + exchangeTrimmed(cell));
    return days;
}

}  // namespace

// Goes by length and first digit: ten digits starting with 1 are national, with 2 iqama, with 3 to
// 9 border. Other values, including ten digits starting with 0, count as a passport.
std::string idTypeForNumber(const std::string& n) {
    if (tenDigits(n, '1', '1')) return "national";
    if (tenDigits(n, '2', '2')) return "iqama";
    if (tenDigits(n, '3', '9')) return "border";
    return "passport";
}

std::optional<std::string> employeesExchangeRefusal(const HrContext& context) {
    const auto settings = context.currentSettings();
    if (!settings || !isModuleOn(*settings, AppModule::hr)) return std::string("وحدة الموارد البشرية غير مفعّلة");
    for (const char* right : {"hr.employees", "hr.salary"})
        if (!context.allowed(right)) return hrMissingRightText(right);
    return std::nullopt;
}

std::optional<std::string> employeesImportRefusal(const HrContext& context) {
    if (auto refusal = employeesExchangeRefusal(context)) return refusal;
    // The card gives a new employee his own ledger account under this parent; an import without it would bring
    // in employees who can take no loan and draw no pay until someone finds the set-up.
    const std::string parent(utf8::trim(context.settingOr("acc.employees", "")));
    // The setting holds an account code; it must also lead to an existing account, so a code left
    // behind by a deleted account is refused like a blank one.
    const bool found = !parent.empty() &&
                       AccountService(&context.db(), context.systemLedgerContext()).findAccountByCode(parent).has_value();
    if (!found)
        return std::string("حساب «أب حسابات الموظفين» غير مضبوط — اضبطه من «إعداد الحسابات» في شاشة الموظفين ثم استورد، "
                           "فيُعطى كلُّ موظفٍ حسابه كما يُعطاه من بطاقته");
    return std::nullopt;
}

// Names and codes share one map per kind, so a cell may hold either. The maps are read once, so a
// branch added elsewhere during the import is not seen by this importer.
EmployeesImporter::EmployeesImporter(HrContext context) : context_(std::move(context)) {
    DataGateway& db = context_.db();
    AccountService accounts(&db, context_.systemLedgerContext());
    for (const Row& row : accounts.listBranches()) {
        addKey(branches_, row.text("name"), row.integer("id"));
        addKey(branches_, row.text("code"), row.integer("id"));
    }
    OrganisationService org(context_);
    for (const Department& d : org.listDepartments()) {
        addKey(departments_, d.name, d.id.value_or(0));
        addKey(departments_, d.code, d.id.value_or(0));
    }
    for (const Job& j : org.listJobs()) {
        addKey(jobs_, j.name, j.id.value_or(0));
        addKey(jobs_, j.code, j.id.value_or(0));
    }
}

// Blank gives none, a known name or code gives its id, and an unknown name creates the department.
// The new id is stored under the name, so "Sales" and then "sales " in a later row give one
// department, not two.
std::optional<std::int64_t> EmployeesImporter::departmentFor(const std::string& text) {
    const std::string key = lookupKey(text);
    if (key.empty()) return std::nullopt;
    if (const auto it = departments_.find(key); it != departments_.end()) return it->second;
    OrganisationService org(context_);
    Department d;
    d.name = exchangeTrimmed(text);
    const std::int64_t id = org.saveDepartmentWithNextCode(d);
    departments_[key] = id;
    return id;
}

// Works as departmentFor does, over the jobs.
std::optional<std::int64_t> EmployeesImporter::jobFor(const std::string& text) {
    const std::string key = lookupKey(text);
    if (key.empty()) return std::nullopt;
    if (const auto it = jobs_.find(key); it != jobs_.end()) return it->second;
    OrganisationService org(context_);
    Job j;
    j.name = exchangeTrimmed(text);
    const std::int64_t id = org.saveJobWithNextCode(j);
    jobs_[key] = id;
    return id;
}

// Returns true when a stored employee was updated and false when a new one was added. Refusals are
// thrown as ValidationError, which employeesRowSaver turns into the row's error.
bool EmployeesImporter::importRow(const std::vector<std::string>& row) {
    const auto cell = [&row](std::size_t column) { return exchangeTrimmed(importCell(row, column)); };
    // The pay first: a row whose pay cannot be read saves nothing at all.
    const double basic = payCell(row, 21, "الأجر الأساسي");
    const double housing = payCell(row, 22, "بدل السكن");
    const double transport = payCell(row, 23, "بدل النقل");
    const double other = payCell(row, 24, "بدلات أخرى");
    const std::optional<double> openingLeave = openingLeaveCell(row);
    const LeaveBalanceService leave(context_);
    // Both conditions are tested before departmentFor and jobFor, which may write, so a row
    // refused here leaves no new department or job behind.
    if (openingLeave) {
        context_.requireRight("hr.leaves");
        if (!leave.annualTypeId()) throw ValidationError(std::string(kNoAnnualLeaveType));
    }

    std::optional<std::int64_t> branch;
    if (!cell(14).empty()) {
        const auto it = branches_.find(lookupKey(cell(14)));
        // Unlike departments and jobs, an unknown branch is refused and never created.
        if (it == branches_.end()) throw ValidationError("الفرع «" + cell(14) + "» غير موجود");
        branch = it->second;
    }
    const std::optional<std::int64_t> department = departmentFor(cell(15));
    const std::optional<std::int64_t> job = jobFor(cell(16));

    const std::string code = visibleCode(cell(1));
    const std::string idNumber = normalizeHrIdentifier(cell(7));
    // One of the two is needed to recognise the employee; this also ensures that the WHERE text
    // built below is never empty.
    if (code.empty() && idNumber.empty()) throw ValidationError("لا رمز ولا رقم هوية");
    HrRepository repository(context_);
    std::string where;
    Args args;
    if (!code.empty()) {
        where = "code = ?";
        args.emplace_back(code);
    }
    // With both present the condition is "code = ? OR id_number = ?", and the arguments are added
    // in the same order as the placeholders. An employee known by identity number is thus found
    // even if the row carries another code.
    if (!idNumber.empty()) {
        where += where.empty() ? "id_number = ?" : " OR id_number = ?";
        args.emplace_back(idNumber);
    }
    const Rows found = context_.db().query("SELECT * FROM hr_employees WHERE " + where + " LIMIT 1", args);
    const bool isNew = found.empty();
    Employee e = isNew ? Employee{} : employeeFromRow(found.front());
    // A blank cell keeps the stored value, so a partly filled file updates an employee without
    // wiping the rest; it also means the import cannot clear a field.
    const auto take = [&](std::size_t column, std::optional<std::string>& field) {
        if (!cell(column).empty()) field = cell(column);
    };
    if (!code.empty()) e.code = code;
    if (!cell(2).empty()) e.name = cell(2);
    take(3, e.name_en);
    // The prefix test accepts both the masculine and the feminine form of the word. Other text is
    // taken as a code, so "eg" is stored as "EG".
    if (!cell(4).empty()) e.nationality = startsWithText(cell(4), "سعودي") ? std::string("SA") : utf8::asciiUpper(cell(4));
    if (!cell(5).empty()) {
        const std::string g = utf8::asciiLower(cell(5));
        // Accepts the Arabic word spelt with or without the hamza on its first letter, as well as
        // English starting with f; other filled text is stored as "m".
        e.gender = startsWithText(g, "أ") || startsWithText(g, "f") || startsWithText(g, "ا") ? "f" : "m";
    }
    take(6, e.birth_date);
    if (!idNumber.empty()) e.id_number = idNumber;
    take(8, e.id_expiry);
    take(9, e.passport_no);
    take(10, e.passport_expiry);
    take(11, e.mobile);
    take(12, e.email);
    take(13, e.join_date);
    if (branch) e.branch_id = branch;
    if (department) e.department_id = department;
    if (job) e.job_id = job;
    take(17, e.device_pin);
    take(18, e.iban);
    take(19, e.gosi_no);
    take(20, e.gosi_first_reg);
    // These defaults are for new employees; a stored one keeps his id_type and branch even when
    // the row changes his number or names no branch.
    if (isNew) {
        if (e.code.empty()) e.code = repository.nextEmployeeCode();
        if (!idNumber.empty()) e.id_type = idTypeForNumber(idNumber);
        // A new employee whose row names no branch belongs to the user's branch, as a card made by hand does:
        // without one he was left out of every branch's lists and runs.
        if (!e.branch_id) e.branch_id = context_.currentBranchId();
    }
    std::optional<std::string> heldOpening;
    // An opening balance is recognised by its fixed note among the leave adjustments. Importing
    // the same file again would otherwise enter it twice; the refusal gives the day of the entry
    // already there.
    if (openingLeave && !isNew && e.id)
        heldOpening = optionalTrimmedText(queryScalar(context_.db(), "SELECT day FROM hr_leave_adjust WHERE employee_id = ? AND note = ? LIMIT 1",
                                                      {*e.id, std::string(kOpeningLeaveNote)}).value_or(Value()));
    if (heldOpening) throw ValidationError("رصيد الإجازات الافتتاحي لهذا الموظف مُدخَلٌ في " + *heldOpening + " — عدّله من «تسوية»");
    // A stored employee's balance today already counts his contract and the leave he took here; read before the
    // write, since a transaction on the data server holds its writes back until it ends.
    const double storedBalance = openingLeave && !isNew && e.id
        ? annualLeaveBalanceRemaining(leave.annualLeaveEntitlement(*e.id, std::nullopt, LeaveTakenCount::UpToDate))
        : 0.0;
    // The employee and his opening balance are saved together or not at all.
    context_.db().transaction([&] {
        repository.saveEmployee(e);
        // Read after saveEmployee because a new employee has no id before it.
        if (!openingLeave || !e.id) return;
        // There is no earlier balance to set against here, so the cell's figure is handed over
        // whole with the joining date.
        if (isNew) {
            leave.saveOpeningBalance(*e.id, e.join_date, *openingLeave);
            return;
        }
        // The cell states what the balance should be, so the difference is stored: 15 in the file
        // against 4.5 held gives an adjustment of 10.5. Rounding to two places turns tiny
        // floating-point differences into 0, which writes nothing.
        const double adjustment = roundTo(*openingLeave - storedBalance, 2);
        if (adjustment != 0)
            leave.saveLeaveAdjustment(*e.id, *leave.annualTypeId(), context_.today(), std::string(kOpeningLeaveNote), adjustment);
    });
    // Saved without its opening leave balance: the row says what the employee's card says, and stays saved.
    if (!openingLeave && e.id && context_.allowed("hr.leaves")) {
        // Looked up at the first row that needs it, then kept for the later rows.
        if (!firstHrDay_) firstHrDay_ = leave.programFirstDay();
        if (const std::optional<std::string> missing = leave.openingBalanceMissing(*e.id, *firstHrDay_)) warnImportedRow(*missing);
    }

    // A row with no pay creates no contract.
    if (basic + housing + transport + other > 0 && e.id) {
        ContractService contracts(context_);
        // Pay cells serve to open a first contract. An employee who already has an active one
        // keeps its figures, whatever the row says.
        if (!contracts.activeContractOf(*e.id)) {
            EmploymentContract c;
            c.employee_id = *e.id;
            c.start_date = e.join_date.value_or(context_.today());
            c.job_id = e.job_id;
            // The row has no cells for these terms, so contracts made here start with the same
            // values.
            c.week_hours = 48;
            c.leave_days = 21;
            c.notice_emp = 30;
            c.notice_er = 60;
            c.basic = basic;
            c.housing = housing;
            c.transport = transport;
            c.other = other;
            contracts.saveContract(c);
            // Must follow saveContract, which fills in the id used here.
            contracts.activateContract(*c.id);
        }
    }
    return !isNew;
}

std::function<bool(const std::vector<std::string>& row)> employeesRowSaver(const HrContext& context) {
    // Held by shared pointer so that copies of the returned function use one importer and see the
    // departments and jobs created by earlier rows.
    auto importer = std::make_shared<EmployeesImporter>(context);
    return [importer](const std::vector<std::string>& row) {
        try {
            // Just ValidationError becomes a row error; other exceptions, such as a database
            // failure, pass through to the caller.
            return importer->importRow(row);
        } catch (const ValidationError& e) {
            // The HR message is the reason as it stands, value and all.
            throw ImportRowError(errorMessageText(e));
        }
    };
}

// Produces 5 + 15 + 4 = 24 cells per employee, in the positions importRow reads; moving a column
// here means moving it there too. The opening leave column is not written.
std::vector<std::vector<std::string>> employeesExportRows(const HrContext& context) {
    if (const auto refusal = employeesExchangeRefusal(context)) throw ValidationError(*refusal);
    DataGateway& db = context.db();
    std::map<std::int64_t, std::map<std::string, double>> pay;
    // Rows come oldest first and later ones overwrite, so what remains is the latest amount
    // already in force: BASIC 5000 from January and 6000 from March exports 6000 in April. Amounts
    // that start after today are left out.
    for (const Row& row : db.query("SELECT p.employee_id, i.code, p.amount FROM hr_emp_pay p JOIN hr_pay_items i ON i.id = p.item_id "
                                   "WHERE p.valid_from <= ? ORDER BY p.valid_from",
                                   {context.today()}))
        pay[row.integer("employee_id")][row.text("code")] = row.number("amount");
    std::vector<std::vector<std::string>> out;
    const auto text = [](const Row& row, const char* column) { return row[column].isNull() ? std::string() : row.text(column); };
    // The left joins keep employees who have no branch, department or job; those names come out as
    // blank cells.
    for (const Row& row : db.query("SELECT e.*, b.name AS branch_name, d.name AS dep_name, j.name AS job_name FROM hr_employees e "
                                   "LEFT JOIN branches b ON b.id = e.branch_id LEFT JOIN hr_departments d ON d.id = e.department_id "
                                   "LEFT JOIN hr_jobs j ON j.id = e.job_id ORDER BY e.code")) {
        std::vector<std::string> cells = {text(row, "code"), text(row, "name"), text(row, "name_en"), text(row, "nationality"),
                                          row.text("gender") == "f" ? "أنثى" : "ذكر"};
        for (const char* column : {"birth_date", "id_number", "id_expiry", "passport_no", "passport_expiry", "mobile", "email",
                                   "join_date", "branch_name", "dep_name", "job_name", "device_pin", "iban", "gosi_no",
                                   "gosi_first_reg"})
            cells.push_back(text(row, column));
        // An employee without pay rows gets an empty map here, so his four amounts are written as
        // "0.0".
        const auto& amounts = pay[row.integer("id")];
        for (const char* code : {"BASIC", "HOUSING", "TRANSPORT", "OTHER"}) {
            const auto it = amounts.find(code);
            cells.push_back(exportRealText(it == amounts.end() ? 0.0 : it->second));
        }
        out.push_back(std::move(cells));
    }
    return out;
}

}  // namespace tesvar
