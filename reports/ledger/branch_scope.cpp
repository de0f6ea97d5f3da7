/*
 * Builds the SQL text for a line's branch and decides whether a report needs a branch filter. A
 * chosen branch is dropped from the filter when it is the only active one.
 */
#include "reports/ledger/branch_scope.h"

#include <stdexcept>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {
bool isPlainSqlName(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}
}  // namespace

std::string effectiveBranchSql(std::string_view lineAlias, std::string_view journalAlias) {
    // The aliases are pasted into the SQL text, so they are checked before anything is built.
    if (!isPlainSqlName(lineAlias) || !isPlainSqlName(journalAlias))
        throw std::invalid_argument("effectiveBranchSql: alias is not a plain SQL name");
    // A line with 0 under a journal with 3 gives 3; 0 or NULL on both gives 0.
    return "COALESCE(NULLIF(" + std::string(lineAlias) + ".branch_id, 0), NULLIF(" + std::string(journalAlias) +
           ".branch_id, 0), 0)";
}

bool isOnlyActiveBranch(DataGateway& gateway, std::int64_t branchId) {
    const Rows rows = gateway.query("SELECT id FROM branches WHERE is_active = 1");
    return rows.size() == 1 && rows.front().integer("id") == branchId;
}

std::optional<std::int64_t> effectiveBranchFilter(DataGateway& gateway, std::optional<std::int64_t> chosen) {
    if (!chosen || isOnlyActiveBranch(gateway, *chosen)) return std::nullopt;
    return chosen;
}

}  // namespace tesvar
