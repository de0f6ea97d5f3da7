#pragma once
// The permission check and the SQL clauses that honour a user's data scopes.

#include <string>
#include <string_view>

#include "access/auth/signed_in_user.h"
#include "access/permissions/data_scopes.h"

namespace tesvar {

// May this user use the feature guarded by key? No user: false. An administrator: true for every key, also
// unknown ones. Otherwise the key must be in the user's set, and a profit report (profitReportKeys()) needs
// "cost.view" as well. Pure; never fails.
bool hasPermission(const SignedInUser* user, std::string_view key);
// The same for the user signed in to the session now.
bool hasPermission(const UserSession& session, std::string_view key);

// " AND <column> IN (<ids ascending>)" limiting column to the scope, "" for an unrestricted scope and
// " AND 0" for a scope restricted to nothing. The column is a program constant such as "s.warehouse_id"; one
// that is not a plain (optionally table-qualified) name throws std::invalid_argument.
std::string idScopeClause(const IdScope& scope, std::string_view column);
// idScopeClause over the allowed warehouses.
std::string allowedWarehousesClause(const DataScopes& scopes, std::string_view column);
// " AND (<column> IS NULL OR <column> = <branch>)" for a user bound to a branch, else "". Rows without a branch
// stay visible to a branch-bound user.
std::string currentBranchClause(const DataScopes& scopes, std::string_view column);

}  // namespace tesvar
