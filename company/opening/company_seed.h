#pragma once
// Everything a new company needs on its first day, written as one all-or-nothing batch: the default
// settings, currencies, units, the main branch, warehouses, the general item group, the walk-in customer,
// restaurant tables, payment terms, document sequences, HR pay items and leave types, the default VAT rate, the
// system manager role with every permission, the ready-made roles, the first user (who must set a password at
// the first sign-in when none was given) and, when asked, the first chart of accounts.

#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_statement.h"

namespace tesvar {

class DataGateway;

// What the first-run wizard asks for a new company.
struct CompanyValues {
    std::string companyName = "منشأتي";
    std::string vatNumber;  // normalised; empty: not given
    std::string city, street;
    std::string currencyCode = "SAR";
    std::string currencyName = "الريال السعودي";
    std::string fractionName = "هللة";
    int fractionRatio = 100;
    bool seedChart = true;
    std::string managerPassword;
    // Module keys switched off from the first day (the modules a company of this kind does not run); every
    // other module starts on. Each can be switched on later in the settings.
    std::vector<std::string> modulesOff;
};

// One row of the first chart of accounts; its id is its position in the list (1 to 66).
struct ChartAccountRow {
    std::string_view code;
    std::string_view name;
    std::string_view parentCode;  // empty for a top account
    std::string_view accType;
    std::string_view nature;
    std::string_view category;
};
const std::vector<ChartAccountRow>& firstRunChartOfAccounts();

// True when the database already holds a company: it has users, or accounts together with journals. A count
// that cannot be read (a shared file that stays busy) throws its DbException instead of passing for empty:
// an empty answer would let the seed delete a real company.
bool hasCompanyData(DataGateway& gateway);

// The seed statements in their fixed order (the clearing DELETEs first).
std::vector<SqlStatement> companySeedStatements(const CompanyValues& values);

// Writes the whole seed or nothing. Refuses with "القاعدة مُهيّأة مسبقاً" when the database has users, and
// refuses when it holds partners, items, invoices or journals beyond the walk-in customer, since the seed's
// clearing step would delete them.
void seedCompanyData(DataGateway& gateway, const CompanyValues& values);

}  // namespace tesvar
