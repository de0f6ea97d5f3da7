#pragma once
// The HR defaults a company starts with: settings, pay items, leave types and the HR numbering sequences.
// Every statement is an INSERT OR IGNORE, so running a list again changes nothing.

#include <vector>

#include "database/gateway/sql_statement.h"

namespace tesvar {

class DataGateway;

// The HR settings (when includeSettings), the four pay items BASIC, HOUSING, TRANSPORT and OTHER, and the
// sequences `employee` and `hr_contract`.
std::vector<SqlStatement> hrSeedStatements(bool includeSettings = true);

// The attendance and leave settings (when includeSettings), the eleven leave types, and the sequences
// `hr_leave`, `hr_loan` and `hr_run`.
std::vector<SqlStatement> hrLeaveTypeSeedStatements(bool includeSettings = true);

// Runs hrSeedStatements one at a time, then adds the role «مسؤول موارد بشرية» (not an administrator)
// unless a role of that name exists. An error stops it.
void seedHrRole(DataGateway& gateway);

}  // namespace tesvar
