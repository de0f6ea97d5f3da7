/*
 * Turns stored user data into data scopes, answers permission questions and writes the scopes as
 * SQL conditions. makeUserScopes reads the id lists through parseIdSet, and the clause functions
 * later append the result to a query. The difference between no scope and an empty scope is
 * carried the whole way: the first adds no condition, the second matches no row.
 */
#include "access/permissions/permission_check.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "database/schema/permission_catalogue.h"
#include "core/log/program_log.h"

namespace tesvar {

namespace {

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<std::int64_t> wholeNumber(std::string_view piece) {
    if (piece.empty()) return std::nullopt;
    // std::from_chars does not accept a leading plus sign, so it is dropped first. A lone "+"
    // leaves nothing to read and gives none.
    if (piece.front() == '+') piece.remove_prefix(1);
    std::int64_t value = 0;
    const auto* end = piece.data() + piece.size();
    const auto [ptr, ec] = std::from_chars(piece.data(), end, value);
    // The whole piece must be used up: "3;5" stops at the semicolon and is rejected rather than
    // read as 3. A number too large for 64 bits sets ec and is rejected as well.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// A column is a name or table.name made of ASCII letters, digits and "_"; never data.
void requirePlainColumn(std::string_view column) {
    bool ok = !column.empty();
    // True while the next character would begin a name part. It starts true and returns to true
    // after a dot, which rejects a leading digit, a leading dot and two dots in a row.
    bool partStart = true;
    for (char c : column) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (c == '.') {
            ok = ok && !partStart;
            partStart = true;
        } else if (letter || (digit && !partStart)) {
            partStart = false;
        } else {
            ok = false;
        }
    }
    // partStart still being true here means that the text ended in a dot, as in "s.".
    if (!ok || partStart) throw std::invalid_argument("not a column name: " + std::string(column));
}

}  // namespace

IdScope parseIdSet(std::string_view text) {
    const std::string_view all = trimmed(text);
    if (all.empty()) return std::nullopt;
    std::set<std::int64_t> ids;
    std::size_t start = 0;
    // The bound includes the size itself so that the piece after a final comma is visited too. For
    // "3, 1,x," the pieces start at 0, 2, 5 and 7; the last is empty and is dropped, leaving 1 and
    // 3.
    while (start <= all.size()) {
        const std::size_t comma = std::min(all.find(',', start), all.size());
        if (const auto id = wholeNumber(trimmed(all.substr(start, comma - start)))) ids.insert(*id);
        start = comma + 1;
    }
    if (ids.empty()) {
        // The log names the fault, not the stored text.
        logWarning("a data scope of " + std::to_string(all.size()) +
                   " characters holds no usable id; the user is limited to nothing");
    }
    return ids;
}

DataScopes makeUserScopes(std::optional<std::int64_t> branchId, std::string_view allowedCashBoxes,
                          std::string_view allowedCostCenters, bool isAdmin, std::string_view allowedWarehouses) {
    DataScopes scopes;
    // Returned before any list is read, so an administrator is bound to no branch either, even
    // when the row names one.
    if (isAdmin) return scopes;
    scopes.warehouses = parseIdSet(allowedWarehouses);
    scopes.costCenters = parseIdSet(allowedCostCenters);
    scopes.cashBoxes = parseIdSet(allowedCashBoxes);
    if (branchId && *branchId >= 1) scopes.branchId = branchId;
    return scopes;
}

// The order decides: a missing user is refused, an administrator passes before the set is looked
// at, and a profit report needs its own key first and "cost.view" on top.
bool hasPermission(const SignedInUser* user, std::string_view key) {
    if (!user) return false;
    if (user->isAdmin) return true;
    const auto holds = [&](std::string_view k) { return user->permissions.find(std::string(k)) != user->permissions.end(); };
    if (!holds(key)) return false;
    const auto& profit = profitReportKeys();
    if (std::find(profit.begin(), profit.end(), key) != profit.end()) return holds("cost.view");
    return true;
}

bool hasPermission(const UserSession& session, std::string_view key) {
    // The handle stays in a local so that the user it points to lives through the check.
    const auto user = session.user();
    return hasPermission(user.get(), key);
}

std::string idScopeClause(const IdScope& scope, std::string_view column) {
    // Checked before the scope is looked at, so a bad column name also throws for an unrestricted
    // user. The name is joined into the SQL as it is.
    requirePlainColumn(column);
    if (!scope) return {};
    if (scope->empty()) return " AND 0";
    std::string out = " AND " + std::string(column) + " IN (";
    bool first = true;
    for (const std::int64_t id : *scope) {  // a std::set iterates in ascending order
        if (!first) out += ',';
        out += std::to_string(id);
        first = false;
    }
    out += ')';
    return out;
}

std::string allowedWarehousesClause(const DataScopes& scopes, std::string_view column) {
    return idScopeClause(scopes.warehouses, column);
}

std::string currentBranchClause(const DataScopes& scopes, std::string_view column) {
    requirePlainColumn(column);
    if (!scopes.branchId) return {};
    const std::string c(column);
    // The parentheses are needed because AND binds tighter than OR; without them the OR would lift
    // the conditions that precede this clause.
    return " AND (" + c + " IS NULL OR " + c + " = " + std::to_string(*scopes.branchId) + ")";
}

}  // namespace tesvar
