/*
 * Finds or proposes a ledger account for each HR role, creates the missing ones the user confirms
 * and then opens personal accounts for employees who lack one. The rows from listHrAccountRows
 * come back, perhaps with other codes, to runSetup, which calls applyHrAccounts inside its own
 * transaction and stores the resulting codes as settings. Only after that commit does it go
 * through the employees, one transaction each, so a failure there leaves the accounts and settings
 * in place. The order matters because the employees' accounts go under the parent that the
 * settings name.
 */
#include "hr/organisation/hr_accounts.h"

#include <set>

#include "accounting/ledger/account_service.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "hr/records/employee.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

namespace {

std::string accTrimmed(std::string_view text) { return std::string(utf8::trim(text)); }

// An empty text does not count as digits, which keeps freeChildCode from handing std::stoll an
// empty suffix, on which it would throw.
bool accAllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A text equal to the prefix passes too, so freeChildCode also compares lengths to be sure that
// something follows the parent's code.
bool accStartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The next child code of the parent that no account holds and no earlier row was offered: the chart's own
// proposal when it is free, else the following suffixes of the parent, widened by a digit when a width is
// used up. Never a code outside the parent's range.
std::string freeChildCode(AccountService& accounts, DataGateway& db, const Account& parent,
                          const std::set<std::string>& proposed) {
    // Codes offered to earlier rows of the same listing are not in the table yet, so the query
    // alone would let two rows share a proposal.
    const auto taken = [&](const std::string& code) {
        return proposed.count(code) > 0 || queryInt(db, "SELECT COUNT(*) FROM accounts WHERE code = ?", {code}) > 0;
    };
    const std::string first = accounts.nextAccountCode(parent.id, 2);
    if (accStartsWith(first, parent.code) && first.size() > parent.code.size() && !taken(first)) return first;
    // The search starts from the ledger's own proposal: under parent 12 a taken 1201 gives width 2
    // and n 1, so 1201 is tried again and then 1202. A proposal outside the parent, or with a
    // suffix that is not all digits, leaves the start at 01.
    std::size_t width = 2;
    std::int64_t n = 1;
    const std::string suffix = accStartsWith(first, parent.code) ? first.substr(parent.code.size()) : std::string();
    if (accAllDigits(suffix)) {
        width = std::max<std::size_t>(2, suffix.size());
        n = std::stoll(suffix);
    }
    for (;;) {
        std::string digits = std::to_string(n);
        // With width 2, the step from 99 to 100 no longer fits, so the search goes on with three
        // digits from 001 and parent 12 offers 12001.
        if (digits.size() > width) {
            ++width;
            n = 1;
            continue;
        }
        const std::string candidate = parent.code + std::string(width - digits.size(), '0') + digits;
        if (!taken(candidate)) return candidate;
        ++n;
    }
}

}  // namespace

const std::vector<HrAccountKey>& hrAccountKeys() {
    // The order here is also the order of the proposals: the four expense roles under 5 draw their
    // free codes from top to bottom. Where two parent codes are given the longer stands first,
    // since the first one found in the chart is used: 22 if it exists, otherwise 2.
    static const std::vector<HrAccountKey> keys = {
        {"acc.employees", "أب حسابات الموظفين", "ذمم الموظفين", {"12", "1"}},
        {"acc.salaries", "مصروف الرواتب", "رواتب وأجور", {"5"}},
        {"acc.gosi_expense", "مصروف التأمينات الاجتماعية", "التأمينات الاجتماعية", {"5"}},
        {"acc.gosi_payable", "التأمينات المستحقة", "التأمينات الاجتماعية المستحقة", {"22", "2"}},
        {"acc.hr_penalties", "جزاءات وخصومات الموظفين", "جزاءات الموظفين", {"4"}},
        {"acc.eos_expense", "مصروف مكافأة نهاية الخدمة", "مكافأة نهاية الخدمة", {"5"}},
        {"acc.eos_provision", "مخصص مكافأة نهاية الخدمة", "مخصص مكافأة نهاية الخدمة", {"21", "2"}},
        {"acc.leave_expense", "مصروف الإجازات", "مصروف بدل الإجازات", {"5"}},
        {"acc.leave_provision", "مخصص الإجازات", "مخصص الإجازات", {"22", "2"}},
    };
    return keys;
}

std::string hrAccountsSetupMessage(std::int64_t employeesGiven) {
    if (employeesGiven <= 0) return "ضُبطت الحسابات";
    return "ضُبطت الحسابات وأُعطي " + std::to_string(employeesGiven) + " موظف حساباتهم";
}

HrAccountsService::HrAccountsService(HrContext context) : context_(std::move(context)) {
    if (!context_.gateway) throw DbException(kNoDatabaseMessage);
}

std::vector<HrAccountRow> HrAccountsService::listHrAccountRows() {
    AccountService accounts(&db(), context_.systemLedgerContext());
    std::set<std::string> proposed;
    std::vector<HrAccountRow> rows;
    for (const HrAccountKey& key : hrAccountKeys()) {
        HrAccountRow row;
        row.key = key.key;
        row.roleLabel = key.roleLabel;
        const std::string configured = accTrimmed(context_.settingOr(key.key, ""));
        // A setting that names an account the chart does not hold leaves row.configured empty; the
        // row is then handled like one never set and gets a proposal and the default name.
        if (!configured.empty()) row.configured = accounts.findAccountByCode(configured);
        for (const char* code : key.parentCodes) {
            if (std::optional<Account> parent = accounts.findAccountByCode(code)) {
                row.parent = parent;
                break;
            }
        }
        if (row.configured) {
            row.code = row.configured->code;
            row.name = row.configured->name;
        } else {
            // Without a parent the code stays empty. applyHrAccounts passes over such a row, and
            // refuses to create an account for it if a new code is entered.
            if (row.parent) {
                row.code = freeChildCode(accounts, db(), *row.parent, proposed);
                proposed.insert(row.code);
            }
            row.name = key.defaultName;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::map<std::string, std::string> HrAccountsService::applyHrAccounts(const std::vector<HrAccountRow>& rows) {
    context_.requireRight("hr.settings");
    return db().transaction([&] {
        AccountService accounts(&db(), context_.systemLedgerContext());
        std::map<std::string, std::string> result;
        // Two rows may carry the same new code: the first creates the account, the second finds
        // the code here, and both keys end up pointing to it.
        std::set<std::string> created;
        for (const HrAccountRow& row : rows) {
            const std::string code = accTrimmed(row.code);
            if (code.empty()) continue;
            if (!accounts.findAccountByCode(code) && !created.count(code)) {
                if (!row.parent || !row.parent->id)
                    throw ValidationError("لا أب مقترح لـ«" + row.roleLabel + "» — اختر رمز حسابٍ موجود");
                // Keeps new codes nested in the chart: under parent 22 the code 2205 is accepted
                // and 2105 refused. An account that already exists is not held to this.
                if (!accStartsWith(code, row.parent->code))
                    throw ValidationError("رمز «" + row.roleLabel + "» يبدأ برمز أبيه " + row.parent->code);
                // A new account of the chart: the ledger's own right, not only the HR one.
                context_.requireRight("accounts.edit");
                Account account;
                account.code = code;
                account.name = accTrimmed(row.name).empty() ? row.roleLabel : accTrimmed(row.name);
                account.parent_id = row.parent->id;
                // The level is the number of characters in the code, so 1201 is stored at level 4.
                account.level = static_cast<std::int64_t>(utf8::length(code));
                account.acc_type = "normal";
                account.nature = row.parent->nature;
                account.category = row.parent->category;
                account.security_level = row.parent->security_level;
                account.is_active = true;
                account.hide_in_search = false;
                account.budget_rate = 1;
                accounts.saveAccount(account, /*syncPartner=*/false);
                created.insert(code);
            }
            result[row.key] = code;
        }
        return result;
    });
}

// The new account and its link to the employee are committed together. The throw inside the
// transaction rolls back the account just made when the UPDATE changes no row, and the catch turns
// it into false, so one such employee does not stop the loop in runSetup.
bool HrAccountsService::giveEmployeeAccount(const Employee& employee, std::int64_t& counter) {
    if (!employee.id) return false;
    HrRepository repository(context_);
    try {
        return db().transaction([&] {
            const std::optional<std::int64_t> account = repository.createEmployeeAccount(employee.name);
            if (!account) return false;
            // Another device may have given him one since the list was read: then this one is undone.
            if (db().execute("UPDATE hr_employees SET account_id = ? WHERE id = ? AND account_id IS NULL",
                             {*account, *employee.id}) != 1)
                throw std::logic_error("given meanwhile");
            ++counter;
            return true;
        });
    } catch (const std::logic_error&) {
        return false;
    }
}

HrAccountsSetupResult HrAccountsService::runSetup(
    const std::vector<HrAccountRow>& rows, const std::function<void(const std::map<std::string, std::string>&)>& onSettingsStored) {
    context_.requireRight("hr.settings");
    HrAccountsSetupResult result;
    // Taken before anything is written, so that the audit line can show the old code beside the
    // new one.
    const auto before = context_.currentSettings();
    result.settings = db().transaction([&] {
        std::map<std::string, std::string> keys = applyHrAccounts(rows);
        for (const auto& [key, code] : keys) {
            db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)", {key, code});
            std::string previous = "—";
            if (before)
                if (auto it = before->find(key); it != before->end() && !it->second.empty()) previous = it->second;
            if (previous != code) context_.writeAudit("settings", "settings", std::nullopt, key + ": " + previous + " ← " + code);
        }
        return keys;
    });
    if (onSettingsStored) onSettingsStored(result.settings);

    // The employees' parent is the one just stored, whether or not the caller's settings map has caught up.
    HrContext given = context_;
    // The merged map is built afresh at each call, so later changes to the caller's settings are
    // still seen, while the stored keys win over them. The lambda holds its own copies of the
    // source and the codes.
    given.settings = [source = context_.settings, stored = result.settings]() -> std::shared_ptr<const LedgerSettings> {
        auto merged = std::make_shared<LedgerSettings>();
        if (source)
            if (auto current = source()) *merged = *current;
        for (const auto& [key, code] : stored) (*merged)[key] = code;
        return merged;
    };
    HrAccountsService giver(given);
    // Only employees without an account are read, so a repeated set-up gives accounts just to
    // those still lacking one.
    for (const Row& row : db().query("SELECT * FROM hr_employees WHERE account_id IS NULL ORDER BY code"))
        giver.giveEmployeeAccount(employeeFromRow(row), result.employeesGiven);
    return result;
}

}  // namespace tesvar
