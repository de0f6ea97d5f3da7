#pragma once
// The HR accounts set-up: the nine settings whose values are the ledger accounts HR posts to, the codes
// proposed for the missing ones, and the run that creates the missing accounts, stores the nine keys and
// gives every employee without a ledger account his own account under the employees' parent.
//
// The run needs hr.settings; creating an account of the chart needs accounts.edit as well, since it changes
// the chart of accounts. Accounts and settings are written in one transaction: a refusal leaves neither.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/ledger/account.h"
#include "hr/common/hr_context.h"

namespace tesvar {

struct Employee;

struct HrAccountRow {
    std::string key;
    std::string roleLabel;
    std::string name;                    // the configured account's name, else the default name
    std::optional<Account> configured;   // the account the setting names
    std::optional<Account> parent;       // where a missing account is proposed
    std::string code;                    // the configured code, else a proposed one, else empty
};

// The nine keys in the order the dialog shows them, with their role labels.
struct HrAccountKey {
    const char* key;
    const char* roleLabel;
    const char* defaultName;
    std::vector<const char*> parentCodes;
};
const std::vector<HrAccountKey>& hrAccountKeys();

struct HrAccountsSetupResult {
    std::map<std::string, std::string> settings;  // key → code, as stored
    std::int64_t employeesGiven = 0;
};

class HrAccountsService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without an open database.
    explicit HrAccountsService(HrContext context);

    // The nine rows; a proposed code is the next free child of its parent, distinct from the codes proposed
    // to the rows before it.
    std::vector<HrAccountRow> listHrAccountRows();
    // Creates the missing accounts of the rows with a code; key → code of every such row. To be run inside
    // the set-up's transaction (it opens its own when called alone).
    std::map<std::string, std::string> applyHrAccounts(const std::vector<HrAccountRow>& rows);
    // Gives the employee a ledger account under acc.employees, in a transaction of its own; true when one was
    // given. An employee given an account meanwhile by another device keeps that one.
    bool giveEmployeeAccount(const Employee& employee, std::int64_t& counter);
    // «إنشاء وضبط»: accounts and the keys in one transaction, then every employee without an account gets
    // his own under the acc.employees just stored. `onSettingsStored` runs once the keys are committed, for
    // the caller to merge them into its settings map.
    HrAccountsSetupResult runSetup(const std::vector<HrAccountRow>& rows,
                                   const std::function<void(const std::map<std::string, std::string>&)>& onSettingsStored = {});

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

// "ضُبطت الحسابات وأُعطي N موظف حساباتهم", or "ضُبطت الحسابات" when no employee was given one.
std::string hrAccountsSetupMessage(std::int64_t employeesGiven);

}  // namespace tesvar
