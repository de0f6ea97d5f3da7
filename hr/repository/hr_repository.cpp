#include "hr/repository/hr_repository.h"

#include <cstdlib>

#include "accounting/ledger/account.h"
#include "accounting/ledger/account_service.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/visible_text.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/schema.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

std::optional<std::string> nameOf(const IdNames& names, std::optional<std::int64_t> id) {
    if (!id) return std::nullopt;
    for (const auto& [key, name] : names)
        if (key == *id) return name;
    return std::nullopt;
}

namespace {

std::shared_ptr<DataGateway> requireOpenGateway(const HrContext& context) {
    if (!context.gateway) throw DbException(kNoDatabaseMessage);
    return context.gateway;
}

// "%", "_" and the escape character itself stand for themselves in a LIKE pattern with ESCAPE '\'.
std::string likeContains(std::string_view text) {
    std::string pattern = "%";
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') pattern.push_back('\\');
        pattern.push_back(c);
    }
    pattern.push_back('%');
    return pattern;
}

std::string trimmed(std::string_view text) { return std::string(utf8::trim(text)); }

std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = trimmed(*text);
    if (t.empty()) return std::nullopt;
    return t;
}

std::string idText(std::optional<std::int64_t> id) { return id ? std::to_string(*id) : std::string(); }

}  // namespace

HrLookups loadHrLookups(const HrContext& context) {
    HrLookups lookups;
    DataGateway* db = requireOpenGateway(context).get();
    for (const Row& row : db->query("SELECT * FROM hr_departments ORDER BY code"))
        lookups.departments.emplace_back(row.integer("id"), row.text("name"));
    for (const Row& row : db->query("SELECT * FROM hr_jobs ORDER BY code"))
        lookups.jobs.emplace_back(row.integer("id"), row.text("name"));
    // The gateway may close between the reads (the company is being closed); each later read asks again.
    db = requireOpenGateway(context).get();
    AccountService accounts(db, context.systemLedgerContext());
    for (const Row& row : accounts.listBranches())
        lookups.branches.emplace_back(row.integer("id"), row.text("name").empty() ? row.text("code") : row.text("name"));
    db = requireOpenGateway(context).get();
    for (const Row& row : db->query("SELECT id, code, name FROM cost_centers ORDER BY code"))
        lookups.costCenters.emplace_back(row.integer("id"), row.text("code") + " — " + row.text("name"));
    db = requireOpenGateway(context).get();
    for (const Row& row : db->query("SELECT id, name FROM hr_employees WHERE status <> 'ended' ORDER BY name"))
        lookups.employees.emplace_back(row.integer("id"), row.text("name"));
    return lookups;
}

IdNames loadGradeChoices(const HrContext& context, std::optional<std::int64_t> ownGrade) {
    IdNames grades;
    for (const Row& row : context.db().query("SELECT * FROM hr_grades ORDER BY level, code")) {
        const std::int64_t id = row.integer("id");
        const bool active = row.integer("is_active") == 1 && !row["is_active"].isNull();
        if (!active && (!ownGrade || *ownGrade != id)) continue;
        grades.emplace_back(id, row.text("level") + " · " + row.text("name"));
    }
    return grades;
}

std::optional<std::string> employeeChangeSummary(const std::optional<Employee>& previous, const Employee& saved,
                                                 const AuditNameOf& nameOf) {
    if (!previous) return saved.code + " " + saved.name;
    std::vector<std::string> items;
    if (previous->name != saved.name) items.push_back("الاسم: " + previous->name + " ← " + saved.name);
    if (previous->status != saved.status) items.push_back("الحالة: " + previous->status + " ← " + saved.status);
    const auto shown = [&items](std::string_view label, const std::string& before, const std::string& after) {
        if (before == after) return;
        items.push_back(std::string(label) + ": " + (before.empty() ? "—" : before) + " ← " + (after.empty() ? "—" : after));
    };
    // Personal banking and identity data and pay stay out of the audit text: the field is named, not shown.
    const auto named = [&items](std::string_view label, const std::string& before, const std::string& after) {
        if (before != after) items.push_back(std::string(label) + ": عُدِّل");
    };
    named("الآيبان", previous->iban.value_or(""), saved.iban.value_or(""));
    named("رقم الهوية", previous->id_number.value_or(""), saved.id_number.value_or(""));
    const auto record = [&nameOf](std::string_view table, const std::optional<std::int64_t>& id) {
        if (!id || !nameOf) return idText(id);
        const std::optional<std::string> name = nameOf(table, *id);
        return name && !name->empty() ? *name : idText(id);
    };
    if (previous->department_id != saved.department_id)
        shown("الإدارة", record("hr_departments", previous->department_id), record("hr_departments", saved.department_id));
    if (previous->job_id != saved.job_id) shown("الوظيفة", record("hr_jobs", previous->job_id), record("hr_jobs", saved.job_id));
    if (previous->branch_id != saved.branch_id)
        shown("الفرع", record("branches", previous->branch_id), record("branches", saved.branch_id));
    named("أجر التأمينات", realText(previous->gosi_wage), realText(saved.gosi_wage));
    if (items.empty()) return std::nullopt;
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : " · ") + item;
    return out;
}

HrRepository::HrRepository(HrContext context) : context_(std::move(context)), gateway_(requireOpenGateway(context_)) {}

std::int64_t saveHrTableRow(DataGateway& gateway, HrTable table, const ValueMap& columns, std::optional<std::int64_t> id,
                            const std::function<void(std::int64_t)>& onInserted) {
    const bool inserting = !id || *id == 0;
    const std::int64_t saved = saveRowById(gateway, hrTableName(table), id, columns);
    if (inserting && onInserted) onInserted(saved);
    return saved;
}

std::int64_t HrRepository::saveHrRow(HrTable table, const ValueMap& columns, std::optional<std::int64_t> id,
                                     const std::function<void(std::int64_t)>& onInserted) {
    return saveHrTableRow(db(), table, columns, id, onInserted);
}

void HrRepository::ensureUniqueCode(HrTable table, std::string_view code, std::optional<std::int64_t> id,
                                    std::string_view message) {
    const std::string sql = "SELECT COUNT(*) FROM " + std::string(hrTableName(table)) + " WHERE code = ? AND id <> ?";
    if (queryInt(db(), sql, {std::string(code), id.value_or(0)}) > 0)
        throw ValidationError(std::string(message) + ": " + std::string(code));
}

std::vector<Employee> HrRepository::searchEmployees(std::string_view status, std::string_view text) {
    std::string where = "1 = 1";
    Args args;
    if (!status.empty()) {
        where += " AND status = ?";
        args.emplace_back(std::string(status));
    }
    const std::string term = trimmed(text);
    if (!term.empty()) {
        where += " AND (name LIKE ? ESCAPE '\\' OR code LIKE ? ESCAPE '\\' OR id_number LIKE ? ESCAPE '\\'"
                 " OR name_en LIKE ? ESCAPE '\\' OR mobile LIKE ? ESCAPE '\\')";
        const std::string pattern = likeContains(term);
        for (int i = 0; i < 5; ++i) args.emplace_back(pattern);
    }
    std::vector<Employee> out;
    for (const Row& row : db().query("SELECT * FROM hr_employees WHERE " + where + " ORDER BY code", args))
        out.push_back(employeeFromRow(row));
    return out;
}

std::string HrRepository::nextEmployeeCode() { return std::to_string(largestEmployeeCode() + 1); }

std::int64_t HrRepository::largestEmployeeCode() {
    // The largest number a code stands for, read from the end of the employees' index by that number: every
    // code the reading below takes for a number sits there under that very number, so the first one it takes,
    // walking down, is the largest. Codes the index places high but that are no number ("12ب", a number too
    // large) are stepped over. An import of thousands of employees thus reads a few rows for each, not every
    // code of the company.
    static const std::string number = schema::kEmployeeCodeNumberSql;
    static const std::string first = "SELECT code, " + number + " AS n FROM hr_employees WHERE " + number +
                                     " > 0 ORDER BY " + number + " DESC, code DESC LIMIT ?";
    static const std::string next = "SELECT code, " + number + " AS n FROM hr_employees WHERE " + number +
                                    " > 0 AND (" + number + ", code) < (?, ?) ORDER BY " + number +
                                    " DESC, code DESC LIMIT ?";
    constexpr std::int64_t kPage = 16;
    Rows rows = db().query(first, {kPage});
    for (;;) {
        for (const Row& row : rows) {
            const auto value = parseIntOrNull(row.text("code"));
            if (value && *value > 0) return *value;
        }
        if (static_cast<std::int64_t>(rows.size()) < kPage) return 0;
        const Row& last = rows.back();
        rows = db().query(next, {last["n"], last["code"], kPage});
    }
}

std::string HrRepository::drawEmployeeCode() {
    // From the employees' series, which steps over the codes already on file (typed, or from before the
    // series): on the data server the draw is part of the save's checked commit, and a device cut off from
    // the others draws from its own series, its part in the code, so two devices never give one code twice.
    return DocumentNumbering(db(), SettingsMap{}).nextDocumentNumberAtLeast(kEmployeeCodeSequence, largestEmployeeCode() + 1);
}

std::optional<Employee> HrRepository::findEmployeeById(std::int64_t id) {
    const Rows rows = db().query("SELECT * FROM hr_employees WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return employeeFromRow(rows.front());
}

std::optional<std::int64_t> HrRepository::createEmployeeAccount(std::string_view name) {
    if (!context_.allowed("hr.settings")) context_.requireRight("hr.employees");
    const std::string parentCode = context_.settingOr("acc.employees", "");
    if (trimmed(parentCode).empty()) return std::nullopt;
    AccountService accounts(gateway_.get(), context_.systemLedgerContext());
    const std::optional<Account> parent = accounts.findAccountByCode(parentCode);
    if (!parent || !parent->id) return std::nullopt;
    Account account;
    account.code = accounts.nextAccountCode(parent->id, 3);
    account.name = std::string(name);
    account.parent_id = parent->id;
    account.level = static_cast<std::int64_t>(utf8::length(account.code));
    account.acc_type = "normal";
    account.nature = parent->nature;
    account.category = parent->category;
    account.security_level = parent->security_level;
    account.is_active = true;
    account.hide_in_search = false;
    account.budget_rate = 1;
    return accounts.saveAccount(account, /*syncPartner=*/false);
}

std::int64_t HrRepository::saveEmployee(Employee& employee) {
    context_.requireRight("hr.employees");
    Employee e = employee;
    makeCodeAndNameVisible(e.code, e.name, kEmployeeNameRequired);
    if (e.name.empty()) throw ValidationError(std::string(kEmployeeNameRequired));
    // A blank code is drawn here for the order of the refusals, and drawn again inside the transaction, where
    // the reads see what other devices have saved meanwhile.
    const bool drawCode = e.code.empty();
    if (drawCode) e.code = nextEmployeeCode();
    const std::optional<std::int64_t> givenId = e.id && *e.id != 0 ? e.id : std::nullopt;
    ensureUniqueCode(HrTable::employees, e.code, givenId, kEmployeeCodeUsed);
    const std::pair<std::optional<std::string>*, std::string_view> dates[] = {
        {&e.join_date, "تاريخ المباشرة"},      {&e.birth_date, "تاريخ الميلاد"},
        {&e.id_expiry, "انتهاء الهوية"},       {&e.passport_expiry, "انتهاء الجواز"},
        {&e.gosi_first_reg, "تاريخ أول تسجيل في التأمينات"}, {&e.end_date, "تاريخ انتهاء الخدمة"}};
    for (const auto& [date, label] : dates) *date = parseRequiredDate(*date, label);
    e.iban = trimmedOrNone(e.iban) ? std::optional<std::string>(normalizeHrIdentifier(*e.iban)) : std::nullopt;
    e.id_number = trimmedOrNone(e.id_number) ? std::optional<std::string>(normalizeHrIdentifier(*e.id_number)) : std::nullopt;
    if (e.iban) {
        if (!isValidSaudiIban(*e.iban)) throw ValidationError(std::string(kInvalidIban));
        e.bank_code = ibanBankCode(*e.iban);
    }
    const auto refuseHeldIdNumber = [&] {
        if (!e.id_number) return;
        const Rows holders = db().query("SELECT code, name FROM hr_employees WHERE id_number = ? AND id <> ?",
                                        {*e.id_number, givenId.value_or(0)});
        if (!holders.empty())
            throw ValidationError("رقم الهوية مسجَّل للموظف «" + holders.front().text("name") + "» (" +
                                  holders.front().text("code") + ")");
    };
    refuseHeldIdNumber();
    const bool isNew = !givenId;
    std::optional<Employee> previous;

    const std::optional<std::int64_t> rememberedId = employee.id;
    const std::optional<std::int64_t> rememberedAccount = employee.account_id;
    try {
        const std::int64_t id = db().transaction([&]() -> std::int64_t {
            // The checks again where no other device can pass them at the same moment: on a synced device the
            // reads before the transaction may come from its copy, which lags behind the server.
            // On the data server a save whose condition changed runs once more: it makes the account again
            // rather than keep the one of the run that was not applied.
            e.account_id = rememberedAccount;
            if (drawCode) e.code = drawEmployeeCode();
            ensureUniqueCode(HrTable::employees, e.code, givenId, kEmployeeCodeUsed);
            refuseHeldIdNumber();
            // The stored version, read here so that the audit and the wage kept below are what is stored now.
            if (!isNew) previous = findEmployeeById(*givenId);
            // Pay figures are the salary right's: a clerk without it saves the card with the stored wage.
            if (!context_.allowed("hr.salary")) e.gosi_wage = previous ? previous->gosi_wage : 0.0;
            e.gosi_wage = roundToHalalas(e.gosi_wage);
            if (!e.account_id && givenId) {
                // The card may have been opened before the accounts set-up gave this employee an account:
                // the stored account wins over making a second one.
                e.account_id = optionalId(queryScalar(db(), "SELECT account_id FROM hr_employees WHERE id = ?",
                                                      {*givenId}).value_or(Value()));
            }
            if (!e.account_id) e.account_id = createEmployeeAccount(e.name);
            if (!e.created_at) e.created_at = context_.nowSeconds();
            std::int64_t savedId = 0;
            if (isNew) {
                const SqlStatement insert = buildInsertStatement("hr_employees", employeeToMap(e));
                savedId = db().execute(insert.sql, insert.args);
            } else {
                const SqlStatement update = buildUpdateStatement("hr_employees", employeeToMap(e), "id = ?", {*givenId});
                db().execute(update.sql, update.args);
                savedId = *givenId;
                if (e.account_id && (!previous || previous->name != e.name))
                    db().execute("UPDATE accounts SET name = ? WHERE id = ?", {e.name, *e.account_id});
            }
            e.id = savedId;
            // The audit log names the department, job and branch as the user knows them, not by their ids.
            const std::optional<std::string> details = employeeChangeSummary(previous, e, [this](std::string_view table, std::int64_t id) {
                const char* sql = table == "hr_departments" ? "SELECT name FROM hr_departments WHERE id = ?"
                                  : table == "hr_jobs"      ? "SELECT name FROM hr_jobs WHERE id = ?"
                                                            : "SELECT name FROM branches WHERE id = ?";
                const std::optional<Value> name = queryScalar(db(), sql, {id});
                return name ? std::optional<std::string>(name->toText()) : std::nullopt;
            });
            context_.writeAudit(isNew ? "create" : "update", "hr_employee", savedId, details.value_or(""));
            return savedId;
        });
        employee = e;
        return id;
    } catch (...) {
        employee.id = rememberedId;
        employee.account_id = rememberedAccount;
        throw;
    }
}

void HrRepository::deleteEmployee(std::int64_t id) {
    context_.requireRight("hr.employees");
    // Every guard is read inside the transaction that deletes: a contract activated, a payroll run or a
    // journal line posted from another device a moment before cannot be orphaned by a check that passed
    // earlier.
    db().transaction([&] {
        const std::optional<Employee> employee = findEmployeeById(id);
        if (!employee) return;
        if (queryInt(db(), "SELECT COUNT(*) FROM hr_contracts WHERE employee_id = ? AND status <> 'draft'", {id}) > 0)
            throw ValidationError(std::string(kHasRunningContract));
        const std::int64_t records =
            queryInt(db(), "SELECT COUNT(*) FROM hr_run_emps WHERE employee_id = ?", {id}) +
            queryInt(db(), "SELECT COUNT(*) FROM hr_loans WHERE employee_id = ?", {id}) +
            queryInt(db(), "SELECT COUNT(*) FROM hr_leaves WHERE employee_id = ? AND status = 'approved'", {id}) +
            queryInt(db(), "SELECT COUNT(*) FROM hr_attendance WHERE employee_id = ?", {id}) +
            queryInt(db(), "SELECT COUNT(*) FROM hr_settlements WHERE employee_id = ?", {id});
        if (records > 0) throw ValidationError(std::string(kHasPayRecords));
        if (employee->account_id) {
            if (queryInt(db(), "SELECT COUNT(*) FROM journal_lines WHERE account_id = ?", {*employee->account_id}) > 0)
                throw ValidationError(std::string(kAccountHasLines));
            if (queryInt(db(), "SELECT COUNT(*) FROM accounts WHERE parent_id = ?", {*employee->account_id}) > 0)
                throw ValidationError(std::string(kAccountHasChildren));
        }
        std::vector<std::int64_t> documents, contracts;
        for (const Row& row : db().query("SELECT id FROM hr_documents WHERE employee_id = ?", {id}))
            documents.push_back(row.integer("id"));
        for (const Row& row : db().query("SELECT id FROM hr_contracts WHERE employee_id = ?", {id}))
            contracts.push_back(row.integer("id"));
        static constexpr const char* kDeletes[] = {
            "DELETE FROM hr_contracts WHERE employee_id = ?",
            "DELETE FROM hr_emp_pay WHERE employee_id = ?",
            "DELETE FROM hr_dependents WHERE employee_id = ?",
            "DELETE FROM hr_documents WHERE employee_id = ?",
            "DELETE FROM hr_custody WHERE employee_id = ?",
            "DELETE FROM hr_probation_reviews WHERE employee_id = ?",
            "DELETE FROM hr_files WHERE owner_type = 'employee' AND owner_id = ?",
            // What a never-used employee may still have under him goes with him, so no row names a missing
            // employee: contacts, schedules, tasks with their steps, goals and reviews.
            "DELETE FROM hr_contacts WHERE employee_id = ?",
            "DELETE FROM hr_emp_schedule WHERE employee_id = ?",
            "DELETE FROM hr_task_steps WHERE task_id IN (SELECT id FROM hr_tasks WHERE employee_id = ?)",
            "DELETE FROM hr_tasks WHERE employee_id = ?",
            "DELETE FROM hr_perf_goals WHERE employee_id = ?",
            "DELETE FROM hr_perf_reviews WHERE employee_id = ?",
            "DELETE FROM hr_employees WHERE id = ?"};
        for (const char* sql : kDeletes) db().execute(sql, {id});
        for (std::int64_t doc : documents) db().execute("DELETE FROM hr_files WHERE owner_type = 'doc' AND owner_id = ?", {doc});
        for (std::int64_t contract : contracts)
            db().execute("DELETE FROM hr_files WHERE owner_type = 'contract' AND owner_id = ?", {contract});
        if (employee->account_id) db().execute("DELETE FROM accounts WHERE id = ?", {*employee->account_id});
        context_.writeAudit("delete", "hr_employee", id, employee->code + " " + employee->name);
    });
}

std::vector<CompanyDocument> HrRepository::listCompanyDocs() {
    std::vector<CompanyDocument> out;
    for (const Row& row : db().query("SELECT d.*, (SELECT COUNT(*) FROM hr_files f WHERE f.owner_type = 'company_doc' AND "
                                     "f.owner_id = d.id) AS files FROM hr_company_docs d ORDER BY d.expiry_date"))
        out.push_back(companyDocFromRow(row));
    return out;
}

}  // namespace tesvar
