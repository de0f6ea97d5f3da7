#pragma once
// Which branch a ledger report counts. A journal line belongs to its own branch when it has one (not 0), else
// to its journal's branch, else to none; a report limited to a branch counts only the lines of that branch,
// except when the branch is the company's only active one: then every line counts, also those entered
// before branches were used. A user bound to a branch never sees another branch nor the whole company.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

class DataGateway;

// "COALESCE(NULLIF(<line>.branch_id, 0), NULLIF(<journal>.branch_id, 0), 0)": the effective branch of a
// line under the two table aliases. The aliases are program constants; one that is not a plain SQL name
// throws std::invalid_argument.
std::string effectiveBranchSql(std::string_view lineAlias, std::string_view journalAlias);

// True when the table branches has exactly one active row and it is this branch.
bool isOnlyActiveBranch(DataGateway& gateway, std::int64_t branchId);

// The branch to filter the lines by: none for all branches, and none when the chosen branch is the only
// active branch.
std::optional<std::int64_t> effectiveBranchFilter(DataGateway& gateway, std::optional<std::int64_t> chosen);

// The branch a report runs for: a user bound to a branch always gets that branch, whatever was chosen.
inline std::optional<std::int64_t> reportBranchFor(std::optional<std::int64_t> boundBranch,
                                                   std::optional<std::int64_t> chosen) {
    return boundBranch ? boundBranch : chosen;
}

}  // namespace tesvar
