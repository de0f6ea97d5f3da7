/*
 * Reads and saves cost centres, sums their movement from journal lines, and divides a document's
 * amount among them. CostCenterService narrows its lists by the user's allowed centres and checks
 * the edit right before a save. DocumentCostSplitService passes every distribution through
 * validateCostCenterSplit before writing, and can save the document and its distribution in one
 * transaction. Amounts are compared and divided in halalas, so the parts add up exactly to the
 * total.
 */
#include "accounting/costcenters/cost_center.h"

#include <cmath>
#include <map>
#include <set>

#include "accounting/common/amounts.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"

namespace tesvar {

CostCenter costCenterFromRow(const Row& row) {
    CostCenter c;
    c.id = row.integer("id");
    c.code = row["code"].toText();
    c.name = row["name"].toText();
    // A null parent stays none, which marks a root, instead of turning into an id of 0.
    if (!row["parent_id"].isNull()) c.parent_id = row.integer("parent_id");
    c.budget = row.number("budget");
    if (!row["notes"].isNull()) c.notes = row["notes"].toText();
    return c;
}

ValueMap costCenterToRow(const CostCenter& center) {
    return {{"code", center.code},
            {"name", center.name},
            {"parent_id", center.parent_id},
            {"budget", center.budget},
            {"notes", center.notes}};
}

// requireGateway throws on null while the members are being set, so the methods use gateway_
// without testing it.
CostCenterService::CostCenterService(DataGateway* gateway, LedgerContext context)
    : gateway_(&requireGateway(gateway)), context_(std::move(context)) {}

std::vector<CostCenter> CostCenterService::listCostCenters(bool allowedOnly) {
    std::string sql = "SELECT * FROM cost_centers";
    Args args;
    // No set means the user is unrestricted; an empty set means that no centre is allowed.
    const auto& allowed = context_.scopes.allowedCostCenters;
    if (allowedOnly && allowed) {
        // One bound argument per allowed id: the ids come from the users table.
        sql += " WHERE id IN (";
        bool first = true;
        for (auto id : *allowed) {
            sql += first ? "?" : ",?";
            first = false;
            args.emplace_back(id);
        }
        // With nothing allowed the list becomes IN (NULL), which matches no row; an empty IN () is
        // not standard SQL. Allowed ids 3 and 7 give IN (?,?) instead.
        if (first) sql += "NULL";
        sql += ")";
    }
    sql += " ORDER BY code";
    std::vector<CostCenter> result;
    for (const auto& row : gateway_->query(sql, args)) result.push_back(costCenterFromRow(row));
    return result;
}

std::vector<TreeNode> CostCenterService::costCenterTree() {
    std::vector<TreeNode> nodes;
    for (const auto& c : listCostCenters()) {
        TreeNode n;
        n.id = c.id.value_or(0);
        n.code = c.code;
        n.name = c.name;
        n.parentId = c.parent_id;
        nodes.push_back(std::move(n));
    }
    return buildParentTree(std::move(nodes));
}

std::int64_t CostCenterService::saveCostCenter(const CostCenter& center) {
    // The right is checked ahead of both branches, so neither an insert nor an update reaches the
    // gateway without it.
    if (!context_.allowed("accounts.edit")) throw ValidationError(std::string(kNoCostCentersEditRight));
    auto row = costCenterToRow(center);
    if (center.id && *center.id != 0) {
        auto st = buildUpdateStatement("cost_centers", row, "id = ?", {*center.id});
        gateway_->execute(st.sql, st.args);
        return *center.id;
    }
    auto st = buildInsertStatement("cost_centers", row);
    return gateway_->execute(st.sql, st.args);
}

// Amounts booked on centres below this one are not added in; a caller that wants a subtree total
// must sum the centres itself.
std::vector<CostCenterMovement> CostCenterService::costCenterMovement(std::int64_t centerId) {
    std::vector<CostCenterMovement> result;
    for (const auto& r : gateway_->query(
             "SELECT a.code AS code, a.name AS name, COALESCE(SUM(jl.debit), 0) AS d, COALESCE(SUM(jl.credit), 0) AS c "
             "FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id WHERE jl.cost_center_id = ? "
             "GROUP BY a.code, a.name ORDER BY a.code",
             {centerId}))
        result.push_back({r.text("code"), r.text("name"), r.number("d"), r.number("c")});
    return result;
}

bool CostCenterService::isCostCenterAllowed(std::int64_t centerId) const {
    const auto& allowed = context_.scopes.allowedCostCenters;
    // Follows the same rule as the list: an empty set refuses every centre.
    return !allowed || allowed->count(centerId) > 0;
}

std::optional<std::string> validateCostCenterSplit(const std::vector<CostCenterSplitLine>& lines, double amount) {
    if (lines.empty()) return std::nullopt;
    // Runs before the duplicate test, so two lines without a centre are reported as lacking one
    // and not as repeating centre 0.
    for (const auto& l : lines)
        if (l.cost_center_id < 1) return std::string("سطرٌ بلا مركز كلفة");
    std::set<std::int64_t> seen;
    for (const auto& l : lines)
        if (!seen.insert(l.cost_center_id).second) return std::string("مركز الكلفة مكرّر — اجمع مبلغيه في سطر واحد");
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    for (const auto& l : lines)
        if (!(l.amount > 0)) return std::string("مبلغ التوزيع يجب أن يكون أكبر من صفر");
    // Each line is rounded before it is added: three lines of 33.333 make 3 × 3,333 = 9,999
    // halalas and are refused for an amount of 100, although their plain sum is nearly right.
    Halalas sum = 0;
    for (const auto& l : lines) sum += toHalalas(l.amount);
    if (sum != toHalalas(amount))
        return "مجموع التوزيع " + formatHalalas(sum) + " لا يساوي قيمة المستند " + formatAmount(amount);
    return std::nullopt;
}

std::vector<CostCenterSplitLine> splitEqually(const std::vector<std::int64_t>& ids, double amount) {
    std::vector<CostCenterSplitLine> result;
    // Returns before the division by the number of ids.
    if (ids.empty()) return result;
    const auto n = static_cast<std::int64_t>(ids.size());
    // In halalas: floor(amount / n × 100) / 100 each, the rest on the first line.
    Halalas total = toHalalas(amount);
    // Integer division cuts toward zero, so a negative total needs its own branch to round down.
    // 100.00 over three ids gives 3,333 halalas each; -100.00 gives -(10,002 / 3) = -3,334.
    Halalas share = total >= 0 ? total / n : -((-total + n - 1) / n);
    for (auto id : ids) result.push_back({id, fromHalalas(share), std::nullopt});
    // Rounding down keeps the rest between 0 and n - 1 halalas. For 100.00 it is 1, so the first
    // line gets 33.34; for -100.00 it is 2, so the first gets -33.32 beside two of -33.34.
    Halalas rest = total - n * share;
    if (rest != 0) result.front().amount = fromHalalas(share + rest);
    return result;
}

DocumentCostSplitService::DocumentCostSplitService(DataGateway* gateway) : gateway_(&requireGateway(gateway)) {}

std::vector<CostCenterSplitLine> DocumentCostSplitService::loadDocumentCostSplit(std::int64_t docId) {
    std::vector<CostCenterSplitLine> result;
    // Ordering by id keeps the sequence of the rows steady between loads.
    for (const auto& r : gateway_->query(
             "SELECT cost_center_id, amount, note FROM doc_cost_centers WHERE doc_type = ? AND doc_id = ? ORDER BY id",
             {"invoice", docId})) {
        CostCenterSplitLine l{r.integer("cost_center_id"), r.number("amount"), std::nullopt};
        if (!r["note"].isNull()) l.note = r.text("note");
        result.push_back(std::move(l));
    }
    return result;
}

void DocumentCostSplitService::saveDocumentCostSplit(std::int64_t docId, const std::vector<CostCenterSplitLine>& lines,
                                                     double amount) {
    // An empty list passes this check, and the save then only deletes, which clears the document's
    // stored distribution.
    if (auto error = validateCostCenterSplit(lines, amount)) throw DbException(*error);
    // The delete must come first in the batch, or it would remove the rows just inserted.
    std::vector<SqlStatement> statements{
        {"DELETE FROM doc_cost_centers WHERE doc_type = ? AND doc_id = ?", {"invoice", docId}}};
    for (const auto& l : lines)
        statements.push_back(buildInsertStatement("doc_cost_centers", {{"doc_type", "invoice"},
                                                                       {"doc_id", docId},
                                                                       {"cost_center_id", l.cost_center_id},
                                                                       {"amount", l.amount},
                                                                       {"note", l.note}}));
    gateway_->transaction([&] { gateway_->batch(statements); });
}

std::int64_t DocumentCostSplitService::saveDocumentWithCostSplit(const std::vector<CostCenterSplitLine>& lines,
                                                                double newNetTotal,
                                                                const std::function<std::int64_t()>& saveDocument,
                                                                const std::function<void()>& onRetry) {
    // Checked before the document is written: a distribution that no longer matches the edited total must
    // not leave a saved document behind with a refusal on screen.
    if (auto error = validateCostCenterSplit(lines, newNetTotal)) throw DbException(*error);
    return gateway_->transaction(
        [&]() -> std::int64_t {
            // The document is saved first because the distribution rows carry its id. The id is
            // taken afresh on each run, so a retry that yields another one still ties the rows to
            // the right document.
            auto id = saveDocument();
            saveDocumentCostSplit(id, lines, newNetTotal);
            return id;
        },
        onRetry);
}

}  // namespace tesvar
