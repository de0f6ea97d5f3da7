#include "reports/ledger/statement_query_service.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "access/permissions/permission_check.h"
#include "accounting/common/amounts.h"
#include "accounting/ledger/account.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/ledger_totals.h"
#include "database/schema/schema_tables.h"
#include "core/dates/dates.h"
#include "core/format/text_helpers.h"
#include "inventory/catalogue/line_cost.h"
#include "reports/general/general_reports.h"
#include "reports/ledger/ageing.h"
#include "reports/ledger/branch_scope.h"

namespace tesvar {

namespace {

using SumsById = std::unordered_map<std::int64_t, TrialBalanceSums>;

bool isPlainIsoDate(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// "yyyy-MM" of the month after.
std::string nextMonth(const std::string& month) {
    int y = std::stoi(month.substr(0, 4)), m = std::stoi(month.substr(5, 2));
    if (++m > 12) {
        m = 1;
        ++y;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", y, m);
    return text;
}

// The sums for plain dates (or none), in halalas: whole months from the ledger totals, the month of `from`
// and the month of `to` from the lines. Two passes over the lines at most, one over the totals.
class MonthAndLineSums {
public:
    MonthAndLineSums(DataGateway& gateway, std::optional<std::int64_t> branch) : gateway_(gateway), branch_(branch) {}

    // Whole months from `first` (none: the first month) to before `untilBefore` (none: the last), as opening
    // or in the period. The months are read account by account from the totals' index by account, month and
    // branch, already grouped; only the accounts on file are read, as only they are listed.
    void addMonths(SumsById& into, bool opening, const std::optional<std::string>& first,
                   const std::optional<std::string>& untilBefore) {
        std::string sql = "SELECT account_id AS a, SUM(debit) AS d, SUM(credit) AS c FROM _ledger_totals WHERE account_id IN "
                          "(SELECT id FROM accounts) AND month <> ''";
        Args args;
        if (first) {
            sql += " AND month >= ?";
            args.emplace_back(*first);
        }
        if (untilBefore) {
            sql += " AND month < ?";
            args.emplace_back(*untilBefore);
        }
        if (branch_) {
            sql += " AND branch_id = ?";
            args.emplace_back(*branch_);
        }
        sql += " GROUP BY account_id";
        for (const Row& r : gateway_.query(sql, args)) {
            TrialBalanceSums& s = into[r.integer("a")];
            (opening ? s.openDebit : s.periodDebit) += r.integer("d");
            (opening ? s.openCredit : s.periodCredit) += r.integer("c");
        }
    }

    // The lines dated from `from` (included) to `to` (included when `toIncluded`), those before
    // `openingBefore` as opening and the others in the period, each rounded to halalas as the month totals
    // round them. The lines are found account by account in the covering index of accounts, dates, branches
    // and amounts, never joined to their journals: a line carries its journal's date and branch, and the
    // ledger deletes a journal's lines with it.
    void addLines(SumsById& into, const std::string& from, const std::string& to, bool toIncluded,
                  const std::optional<std::string>& openingBefore) {
        // Two plain sums over each part of the month cost less than one pass that tests every line's date.
        if (openingBefore) {
            sumLines(into, true, from, *openingBefore, false);
            sumLines(into, false, *openingBefore, to, toIncluded);
        } else {
            sumLines(into, false, from, to, toIncluded);
        }
    }

private:
    void sumLines(SumsById& into, bool opening, const std::string& from, const std::string& to, bool toIncluded) {
        std::string sql = "SELECT jl.account_id AS a, SUM(CAST(ROUND(jl.debit * 100) AS INTEGER)) AS d, "
                          "SUM(CAST(ROUND(jl.credit * 100) AS INTEGER)) AS c FROM journal_lines jl "
                          "WHERE jl.account_id IN (SELECT id FROM accounts) AND jl.doc_date >= ? AND jl.doc_date ";
        sql += toIncluded ? "<= ?" : "< ?";
        Args args{from, to};
        if (branch_) {
            sql += " AND jl.branch_id = ?";
            args.emplace_back(*branch_);
        }
        sql += " GROUP BY jl.account_id";
        for (const Row& r : gateway_.query(sql, args)) {
            TrialBalanceSums& s = into[r.integer("a")];
            (opening ? s.openDebit : s.periodDebit) += r.integer("d");
            (opening ? s.openCredit : s.periodCredit) += r.integer("c");
        }
    }

    DataGateway& gateway_;
    std::optional<std::int64_t> branch_;
};

// The text that every text starting with `month` ("yyyy-MM") sorts before: its last character the next one.
std::string afterMonthTexts(std::string month) {
    ++month.back();
    return month;
}

// Whether the ledger totals' month of `to` holds exactly the lines dated from its first day to `to` as texts:
// no journal of that month (the month of its date's first seven characters) is dated before its first day or
// after `to` (such as a time after the day, or a later day), and no line has lost its journal (the totals
// count such a line in no month, the lines by its date). A line carries its journal's date.
bool monthOfToIsWhole(DataGateway& gateway, const std::string& toMonth, const std::string& to) {
    const Rows rows = gateway.query(
        "SELECT EXISTS (SELECT 1 FROM journals WHERE doc_date >= ? AND doc_date < ?) OR "
        "EXISTS (SELECT 1 FROM journals WHERE doc_date > ? AND doc_date < ?) OR "
        "EXISTS (SELECT 1 FROM _ledger_totals WHERE month = '' AND (debit <> 0 OR credit <> 0))",
        {toMonth, toMonth + "-01", to, afterMonthTexts(toMonth)});
    return !rows.empty() && rows.front().values().at(0) == Value(std::int64_t{0});
}

SumsById sumsFromMonths(DataGateway& gateway, std::optional<std::int64_t> branch, const std::string& from,
                        const std::string& to) {
    SumsById sums;
    MonthAndLineSums reader(gateway, branch);
    const std::optional<std::string> fromMonth = from.empty() ? std::nullopt : std::optional(from.substr(0, 7));
    const std::optional<std::string> toMonth = to.empty() ? std::nullopt : std::optional(to.substr(0, 7));
    // The month of `from` comes from the lines unless it starts on its first day; the month of `to` does
    // unless no journal of it lies outside the period (the day of `to` is compared as text, whatever a stored
    // date carries after it), as when `to` is the last day of the month or nothing is dated after it yet.
    const bool sameMonth = fromMonth && toMonth && *fromMonth == *toMonth;
    const bool cutFirst = fromMonth && (from != *fromMonth + "-01" || sameMonth);
    const std::optional<std::string> firstWhole = cutFirst && !sameMonth ? std::optional(nextMonth(*fromMonth)) : fromMonth;
    const bool wholeTo = toMonth && !sameMonth && monthOfToIsWhole(gateway, *toMonth, to);
    const std::optional<std::string> periodBefore = wholeTo ? std::optional(nextMonth(*toMonth)) : toMonth;
    // Whole months: before the month of `from` as opening, from the first whole month up to the month of `to`
    // (or up to its end) in the period.
    if (fromMonth) reader.addMonths(sums, true, std::nullopt, fromMonth);
    if (!sameMonth && (!firstWhole || !periodBefore || *firstWhole < *periodBefore))
        reader.addMonths(sums, false, firstWhole, periodBefore);
    if (cutFirst) {
        if (sameMonth) reader.addLines(sums, *fromMonth + "-01", to, true, from);
        else reader.addLines(sums, *fromMonth + "-01", *firstWhole + "-01", false, from);
    }
    if (toMonth && !sameMonth && !wholeTo) reader.addLines(sums, *toMonth + "-01", to, true, std::nullopt);
    return sums;
}

}  // namespace

SqlStatement trialBalanceQueryStatement(std::optional<std::int64_t> branchId, const std::string& from,
                                        const std::string& to) {
    const bool fromGiven = !from.empty(), toGiven = !to.empty();
    const std::string open = fromGiven ? "j.doc_date < ?" : "0";
    std::string period = "1";
    if (fromGiven) period += " AND j.doc_date >= ?";
    if (toGiven) period += " AND j.doc_date <= ?";
    // In halalas, each line as the ledger totals count it.
    const std::string debit = ledgerLineHalalasSql("jl.debit"), credit = ledgerLineHalalasSql("jl.credit");
    std::string sql = "SELECT a.id, a.code, a.name, a.parent_id, a.level, a.nature, a.category, a.is_active, "
                      "COALESCE(SUM(CASE WHEN " + open + " THEN " + debit + " ELSE 0 END), 0) AS open_d, "
                      "COALESCE(SUM(CASE WHEN " + open + " THEN " + credit + " ELSE 0 END), 0) AS open_c, "
                      "COALESCE(SUM(CASE WHEN " + period + " THEN " + debit + " ELSE 0 END), 0) AS per_d, "
                      "COALESCE(SUM(CASE WHEN " + period + " THEN " + credit + " ELSE 0 END), 0) AS per_c FROM accounts a ";
    Args args;
    // In the order of the placeholders: open_d, open_c, then per_d and per_c with their from and to.
    if (fromGiven) args.insert(args.end(), {from, from});
    for (int sum = 0; sum < 2; ++sum) {
        if (fromGiven) args.emplace_back(from);
        if (toGiven) args.emplace_back(to);
    }
    if (branchId) {
        sql += "LEFT JOIN (SELECT l.*, " + effectiveBranchSql("l", "h") +
               " AS eff_branch FROM journal_lines l JOIN journals h ON h.id = l.journal_id) jl ON jl.account_id = a.id "
               "AND jl.eff_branch = ? ";
        args.emplace_back(*branchId);
    } else {
        sql += "LEFT JOIN journal_lines jl ON jl.account_id = a.id ";
    }
    sql += "LEFT JOIN journals j ON j.id = jl.journal_id";
    if (toGiven) {
        sql += " AND j.doc_date <= ?";
        args.emplace_back(to);
    }
    sql += " GROUP BY a.id, a.code, a.name, a.parent_id, a.level, a.nature, a.category, a.is_active ORDER BY a.code";
    return {std::move(sql), std::move(args)};
}

StatementQueryService::StatementQueryService(std::shared_ptr<DataGateway> gateway, DataScopes scopes)
    : gateway_(std::move(gateway)), scopes_(std::move(scopes)) {
    if (!gateway_) throw DbException(std::string(kNoDatabaseMessage));
}

Rows StatementQueryService::listCashAndBankAccounts() {
    Rows rows = gateway_->query(
        "SELECT a.id, a.code, a.name FROM accounts a WHERE (a.code LIKE '131_%' OR a.code LIKE '132_%') AND a.is_active = 1 "
        "AND NOT EXISTS (SELECT 1 FROM accounts c WHERE c.parent_id = a.id) ORDER BY a.code");
    if (!scopes_.cashBoxes) return rows;
    Rows kept;
    for (Row& r : rows)
        if (!isCashOrBankAccountCode(r.text("code")) || scopes_.cashBoxes->count(r.integer("id")))
            kept.push_back(std::move(r));
    return kept;
}

std::vector<std::int64_t> StatementQueryService::accountSubtreeIds(std::int64_t accountId) {
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> children;
    // The codes only matter to a user limited to some cash boxes; a customers' parent holds tens of thousands
    // of accounts.
    const bool scoped = scopes_.cashBoxes.has_value();
    gateway_->queryEachView(scoped ? "SELECT id, parent_id, code FROM accounts WHERE parent_id IS NOT NULL"
                                   : "SELECT id, parent_id FROM accounts WHERE parent_id IS NOT NULL",
                            {}, [&](const RowView& r) {
                                const std::int64_t id = r[0].looseInteger();
                                if (scoped && isCashOrBankAccountCode(r[2].toText()) && !scopes_.cashBoxes->count(id))
                                    return;
                                children[r[1].looseInteger()].push_back(id);
                            });
    std::vector<std::int64_t> out{accountId};
    std::unordered_set<std::int64_t> seen{accountId};
    std::deque<std::int64_t> queue{accountId};
    while (!queue.empty()) {
        const std::int64_t id = queue.front();
        queue.pop_front();
        auto it = children.find(id);
        if (it == children.end()) continue;
        for (std::int64_t child : it->second)
            if (seen.insert(child).second) {
                out.push_back(child);
                queue.push_back(child);
            }
    }
    return out;
}

namespace {

// Sums kept by adding and taking away each line carry the binary noise of that order, not of the lines' own:
// each figure is the sum to 12 significant digits, which is the same decimal whichever way it was added (an
// amount of x.xx5 then shows rounded as its decimal says, not by that noise).
std::string keptDecimalSql(const std::string& x) {
    return "(CASE WHEN (" + x + ") IS NULL THEN NULL ELSE CAST(printf('%.12g', " + x + ") AS REAL) END)";
}

// The ids as one bound JSON array, read by json_each.
std::string jsonIdList(const std::vector<std::int64_t>& ids) {
    std::string json = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) json += ',';
        json += std::to_string(ids[i]);
    }
    return json + "]";
}

// How many more items than asked for the first read of the best sellers keeps by their raw amount.
constexpr int kBestSellerCandidatesBeyond = 256;

// The amount of a row as the best sellers order it: no amount sorts below every amount.
bool amountBelow(const Value& a, const Value& b) {
    if (b.isNull()) return false;
    return a.isNull() || toDoubleOrZero(a) < toDoubleOrZero(b);
}

}  // namespace

Rows StatementQueryService::salesByItemWithProfit(int limit, const std::optional<std::string>& from) {
    if (!from || from->empty()) {
        limit = std::max(limit, 0);
        // Since the first sale: the sales kept per item and branch as the lines were written, a few rows an
        // item instead of every line. The stored costs are kept; the lines without one take the item's unit
        // cost as it is now, as the lines' own reading does.
        // An item none of whose lines has a net value has no amount (nor profit), and sorts last, as the sum
        // over its lines does. Equal amounts come in item order.
        std::string where = "lines <> 0";
        // A bound user sees his branch and the documents of no branch.
        if (scopes_.branchId) where += " AND (branch = '' OR branch = " + std::to_string(*scopes_.branchId) + ")";
        const std::string amount = "CASE WHEN SUM(valued) > 0 THEN SUM(amount) END";
        const auto figures = [&](const std::string& only, const std::string& order, Args args) {
            const std::string kept = "SELECT item_id, SUM(qty) AS qty, " + amount + " AS amount, SUM(stored_cost) AS stored_cost, "
                                     "SUM(costed_qty) AS costed_qty FROM _sales_item_totals WHERE " + where + only +
                                     " GROUP BY item_id HAVING SUM(lines) > 0";
            return gateway_->query("SELECT it.code, it.name, " + keptDecimalSql("a.qty") + " AS qty, " + keptDecimalSql("a.amount") +
                                       " AS amount, " +
                                       keptDecimalSql("a.amount - a.stored_cost - " + std::string(kItemUnitCostSql) + " * a.costed_qty") +
                                       " AS profit FROM (" + kept + ") a JOIN items it ON it.id = a.item_id ORDER BY " + order +
                                       " LIMIT " + std::to_string(limit),
                                   args);
        };
        const std::string byAmount = keptDecimalSql("a.amount") + " DESC, a.item_id";
        if (limit == 0) return {};
        // Every figure of every item summed costs most of the read, and only the first rows show. The items
        // of the highest raw amounts are found first from their amounts alone; the order is by the decimal of
        // each amount, which never ranks a lower raw amount above a higher one, so those items hold the rows
        // unless items left out tie with the last of them.
        const int candidates = limit + kBestSellerCandidatesBeyond;
        const Rows top = gateway_->query("SELECT item_id, " + keptDecimalSql("amount") + " AS d FROM (SELECT item_id, " + amount +
                                         " AS amount FROM _sales_item_totals WHERE " + where +
                                         " GROUP BY item_id HAVING SUM(lines) > 0 ORDER BY amount DESC LIMIT " +
                                         std::to_string(candidates) + ")");
        std::vector<std::int64_t> ids;
        ids.reserve(top.size());
        for (const Row& r : top) ids.push_back(r.integer("item_id"));
        const std::string among = " AND item_id IN (SELECT value FROM json_each(?))";
        Rows rows = figures(among, byAmount, {jsonIdList(ids)});
        const bool everyItem = top.size() < static_cast<std::size_t>(candidates);
        if (everyItem) return rows;
        const Value* lowestOf = &top.front()["d"];
        for (const Row& r : top)
            if (amountBelow(r["d"], *lowestOf)) lowestOf = &r["d"];
        const Value& lowest = *lowestOf;
        if (rows.size() == static_cast<std::size_t>(limit) && amountBelow(lowest, rows.back()["amount"])) return rows;
        // Items beyond the first read may tie with the last row shown: the first items of that amount in item
        // order are read beside them (the kept rows are in item order, so the read stops at the last one
        // needed). Items no longer on file that left too few rows: every item is read.
        if (rows.size() == static_cast<std::size_t>(limit)) {
            const std::string both = " AND (item_id IN (SELECT value FROM json_each(?)) OR item_id IN (SELECT item_id FROM "
                                     "_sales_item_totals WHERE " + where + " GROUP BY item_id HAVING SUM(lines) > 0 AND ";
            const std::string first = " ORDER BY item_id LIMIT " + std::to_string(limit) + "))";
            if (lowest.isNull()) return figures(both + "(" + amount + ") IS NULL" + first, byAmount, {jsonIdList(ids)});
            // Every amount whose decimal is this one lies within a billionth of it.
            const double d = toDoubleOrZero(lowest), slack = std::abs(d) * 1e-9;
            return figures(both + "(" + amount + ") BETWEEN ? AND ? AND " + keptDecimalSql(amount) + " = ?" + first, byAmount,
                           {jsonIdList(ids), d - slack, d + slack, d});
        }
        return figures("", byAmount, {});
    }
    // Only sales and sales returns are read, so the return test is one comparison per line.
    const std::string sign = "(CASE WHEN v.kind = 'sale_return' THEN -1 ELSE 1 END)";
    const std::string net =
        "(l.total - COALESCE(l.tax_value, 0) - COALESCE(l.tax2_value, 0)) * "
        "(1 - COALESCE(v.discount_value, 0) / NULLIF(COALESCE(v.total_before, 0), 0))";
    // A line has a net value unless its document's total_before is 0 (or it has no total); only such lines
    // enter the profit, as in the line cost's own rule.
    const std::string hasNet = "(l.total IS NOT NULL AND COALESCE(v.total_before, 0) <> 0)";
    // The lines are summed per item first and the item's unit cost applied once per item: the profit is the
    // net value less the stored costs, less the unit cost × the base quantity of the lines without one. One
    // pass over the lines, without a look-up of the item per line, keeps the dashboard's load fast on large
    // files. Each line's four figures are worked out before the grouping (the LIMIT keeps SQLite from merging
    // the two selects): the grouping sorts every line, and a line of five numbers sorts much faster than one
    // of the dozen columns the figures are made of.
    std::string perLine = "SELECT l.item_id AS item_id, " + sign + " * l.base_qty AS qty, " + sign + " * (" + net +
                          ") AS amount, CASE WHEN " + hasNet + " AND l.cost > 0 THEN " + sign +
                          " * l.cost ELSE 0 END AS stored_cost, CASE WHEN " + hasNet + " AND NOT (l.cost > 0) THEN " +
                          sign + " * " + kLineBaseQuantitySql + " ELSE 0 END AS costed_qty FROM invoice_lines l" +
                          std::string(from && !from->empty() ? "" : " NOT INDEXED") +
                          " JOIN invoices v ON v.id = l.invoice_id "
                          "WHERE v.kind IN ('sale', 'sale_return') AND COALESCE(v.status, '') <> 'draft'" +
                          currentBranchClause(scopes_, "v.branch_id");
    Args args;
    if (from && !from->empty()) {
        perLine += " AND v.doc_date >= ?";
        args.emplace_back(*from);
    }
    // Without a start date every line is read in file order (NOT INDEXED), which walks the documents in
    // their own order too; the item index would cost a random read per line. A start date lets the
    // documents' date index choose.
    const std::string lines = "SELECT item_id, SUM(qty) AS qty, SUM(amount) AS amount, SUM(stored_cost) AS stored_cost, "
                              "SUM(costed_qty) AS costed_qty FROM (" + perLine + " LIMIT -1) GROUP BY item_id";
    // Drafts are no sales: the dashboard and the top items count what the profit analysis counts.
    const std::string sql = "SELECT it.code, it.name, a.qty, a.amount, a.amount - a.stored_cost - " +
                            std::string(kItemUnitCostSql) + " * a.costed_qty AS profit FROM (" + lines +
                            ") a JOIN items it ON it.id = a.item_id ORDER BY a.amount DESC LIMIT " +
                            std::to_string(std::max(limit, 0));
    return gateway_->query(sql, args);
}

double StatementQueryService::stockValueAllowedWarehouses() {
    return queryDouble(*gateway_, "SELECT COALESCE(SUM(qty * avg_cost),0) FROM stock WHERE 1 = 1" +
                                      allowedWarehousesClause(scopes_, "warehouse_id"));
}

bool StatementQueryService::isOnlyActiveBranch(std::int64_t branchId) { return tesvar::isOnlyActiveBranch(*gateway_, branchId); }

std::optional<StatementQueryService::LaterJournals> StatementQueryService::journalsAfter(std::optional<std::int64_t> branchId,
                                                                                        const std::string& to) {
    if (to.empty()) return std::nullopt;
    const std::optional<std::int64_t> branch = effectiveBranchFilter(*gateway_, branchId);
    std::string sql = "SELECT COUNT(DISTINCT j.id) AS n, MAX(j.doc_date) AS last FROM journals j JOIN journal_lines jl ON "
                      "jl.journal_id = j.id WHERE j.doc_date > ?";
    Args args{to};
    if (branch) {
        sql += " AND " + effectiveBranchSql("jl", "j") + " = ?";
        args.emplace_back(*branch);
    }
    const Rows rows = gateway_->query(sql, args);
    if (rows.empty() || rows.front().integer("n") == 0) return std::nullopt;
    return LaterJournals{rows.front().integer("n"), rows.front().text("last").substr(0, 10)};
}

std::vector<LedgerRow> StatementQueryService::loadTrialBalanceRows(std::optional<std::int64_t> branchId,
                                                                   const std::string& from, const std::string& to) {
    const std::optional<std::int64_t> branch = effectiveBranchFilter(*gateway_, branchId);
    const bool plain = (from.empty() || isPlainIsoDate(from)) && (to.empty() || isPlainIsoDate(to)) &&
                       (from.empty() || to.empty() || from <= to);
    Rows accounts;
    SumsById sums;
    if (plain) {
        sums = sumsFromMonths(*gateway_, branch, from, to);
        accounts = gateway_->query(
            "SELECT id, code, name, parent_id, level, nature, category, is_active FROM accounts ORDER BY code");
    } else {
        const SqlStatement statement = trialBalanceQueryStatement(branch, from, to);
        accounts = gateway_->query(statement.sql, statement.args);
        for (const Row& r : accounts)
            sums[r.integer("id")] = {r.integer("open_d"), r.integer("open_c"), r.integer("per_d"), r.integer("per_c")};
    }
    std::unordered_map<std::int64_t, const Row*> byId;
    for (const Row& a : accounts) byId[a.integer("id")] = &a;
    const auto levelOf = [](const Row& a) { return a.integer("level"); };
    // A deeper account's sums go to its nearest ancestor at a listed level (itself when it has none).
    SumsById listed;
    for (const auto& [id, s] : sums) {
        auto it = byId.find(id);
        if (it == byId.end() || !s.any()) continue;
        std::int64_t target = id;
        if (levelOf(*it->second) > kTrialBalanceDeepestLevel) {
            std::unordered_set<std::int64_t> path{id};
            const Row* at = it->second;
            while (!(*at)["parent_id"].isNull()) {
                const std::int64_t parent = at->integer("parent_id");
                auto p = byId.find(parent);
                if (p == byId.end() || !path.insert(parent).second) break;
                at = p->second;
                if (levelOf(*at) <= kTrialBalanceDeepestLevel) {
                    target = parent;
                    break;
                }
            }
        }
        listed[target] += s;
    }
    std::vector<LedgerRow> rows;
    for (const Row& a : accounts) {
        const std::int64_t id = a.integer("id");
        auto s = listed.find(id);
        const bool moved = s != listed.end() && s->second.any();
        const bool shown = levelOf(a) <= kTrialBalanceDeepestLevel && a.integer("is_active") == 1;
        if (moved || shown) rows.push_back(trialBalanceRowFigures(a, moved ? s->second : TrialBalanceSums{}));
    }
    return rows;
}

namespace {

// The account set as one bound JSON array of integers, read by json_each: one host parameter whatever the
// size of the sub-tree (a customers' parent holds tens of thousands of accounts).
std::string accountSetArgument(const std::vector<std::int64_t>& ids) {
    std::string json = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) json += ',';
        json += std::to_string(ids[i]);
    }
    return json + "]";
}

// How many partner accounts the ageing reads at a time.
constexpr std::size_t kAgeingAccountsPerRead = 500;

void requirePartnerKind(const std::string& kind) {
    if (kind != "customer" && kind != "vendor") throw ValidationError("نوع الجهة غير معروف");
}

// The partner an account's figures go under: the partner of the kind with the lowest id on it.
struct AccountPartner {
    std::int64_t id = 0;
    std::string name;
    double creditLimit = 0;
    std::int64_t termDays = 0;
};

std::unordered_map<std::int64_t, AccountPartner> accountPartners(DataGateway& gateway, const std::string& kind,
                                                                 std::optional<std::int64_t> accountId) {
    std::string sql =
        "SELECT p.id, p.account_id, p.name, p.credit_limit, pt.days AS term_days FROM partners p "
        "LEFT JOIN payment_terms pt ON pt.id = p.payment_term_id WHERE p.kind = ? AND p.account_id IS NOT NULL";
    Args args{kind};
    if (accountId) {
        sql += " AND p.account_id = ?";
        args.emplace_back(*accountId);
    }
    sql += " ORDER BY p.id";
    std::unordered_map<std::int64_t, AccountPartner> out;
    for (const Row& r : gateway.query(sql, args))
        out.try_emplace(r.integer("account_id"), AccountPartner{r.integer("id"), r.text("name"),
                                                                     r.number("credit_limit"),
                                                                     r.integer("term_days")});
    return out;
}

// The journals on the accounts, each netted per journal, the lines carrying their journal's date and
// effective branch; `withJournal` also reads the journal's number, source and description.
struct MovementQuery {
    std::string sql;
    Args args;
};

MovementQuery movementQuery(const std::string& kind, std::optional<std::int64_t> accountId, const std::string& asOf,
                            std::optional<std::int64_t> branch, bool withJournal) {
    MovementQuery q;
    // Each line in halalas as the ledger counts it, summed as whole numbers.
    const std::string debit = ledgerLineHalalasSql("jl.debit"), credit = ledgerLineHalalasSql("jl.credit");
    q.sql = withJournal ? "SELECT jl.account_id AS a, jl.journal_id AS j, j.doc_date AS d, j.doc_no, j.source_type, "
                          "j.description, SUM(" + debit + ") AS dr, SUM(" + credit + ") AS cr FROM journal_lines jl "
                          "JOIN journals j ON j.id = jl.journal_id WHERE "
                        : "SELECT jl.account_id AS a, jl.journal_id AS j, j.doc_date AS d, "
                          "SUM(" + debit + ") - SUM(" + credit + ") AS n FROM journal_lines jl JOIN journals j ON j.id = "
                          "jl.journal_id WHERE ";
    if (accountId) {
        q.sql += "jl.account_id = ?";
        q.args.emplace_back(*accountId);
    } else {
        q.sql += "jl.account_id IN (SELECT account_id FROM partners WHERE kind = ? AND account_id IS NOT NULL)";
        q.args.emplace_back(kind);
    }
    if (!asOf.empty()) {
        q.sql += " AND j.doc_date <= ?";
        q.args.emplace_back(asOf);
    }
    if (branch) {
        q.sql += " AND jl.branch_id = ?";
        q.args.emplace_back(*branch);
    }
    q.sql += " GROUP BY jl.account_id, jl.journal_id";
    return q;
}

AgeingMovement movementFrom(const Row& r, bool vendor, bool withJournal) {
    AgeingMovement m;
    m.date = r.text("d");
    m.journalId = r.integer("j");
    if (withJournal) {
        const Halalas dr = r.integer("dr"), cr = r.integer("cr");
        m.net = fromHalalas(vendor ? cr - dr : dr - cr);
        m.docNo = r.text("doc_no");
        m.source = r.text("source_type");
        m.note = r.text("description");
    } else {
        // The many-partner read returns debits less credits in one column: a fifth fewer values to carry.
        const Halalas n = r.integer("n");
        m.net = fromHalalas(vendor ? -n : n);
    }
    return m;
}

// The loose reading of a cell, taken straight where the cell holds what the column stores: a line's ids and
// its amounts in halalas are integers.
std::int64_t wholeNumber(const Value& v) { return v.isInt() ? v.intValue() : toIntOrZero(v); }

// The day of a date cell whose text starts with a plain "yyyy-MM-dd", read straight from its digits;
// otherwise as ageingDate reads it.
std::optional<std::chrono::sys_days> plainDay(const Value& cell) {
    if (cell.isText()) {
        const std::string& t = cell.textValue();
        const auto digit = [&t](std::size_t i) { return t[i] >= '0' && t[i] <= '9'; };
        if (t.size() >= 10 && t[4] == '-' && t[7] == '-' && digit(0) && digit(1) && digit(2) && digit(3) && digit(5) &&
            digit(6) && digit(8) && digit(9)) {
            const auto number = [&t](std::size_t at, std::size_t count) {
                int n = 0;
                for (std::size_t i = at; i < at + count; ++i) n = n * 10 + (t[i] - '0');
                return n;
            };
            const std::chrono::year_month_day ymd{std::chrono::year{number(0, 4)},
                                                  std::chrono::month{static_cast<unsigned>(number(5, 2))},
                                                  std::chrono::day{static_cast<unsigned>(number(8, 2))}};
            if (ymd.ok()) return std::chrono::sys_days{ymd};
            return std::nullopt;
        }
    }
    return ageingDate(cell.toText());
}

std::chrono::sys_days chargeDate(const AgeingMovement& m, std::chrono::sys_days asOf) {
    const auto d = ageingDate(m.date);
    return d ? *d : asOf;
}

}  // namespace

// The journal-by-journal read: the lines themselves in account, date and journal order, each with its date
// and amounts, from the one index that holds them all (a line carries its journal's date and effective
// branch), so no line is joined to its journal and nothing is grouped or sorted.
std::pair<std::string, Args> StatementQueryService::ageingLinesQuery(const std::string& kind,
                                                                   std::optional<std::int64_t> accountId,
                                                                   const std::string& asOf,
                                                                   std::optional<std::int64_t> branch,
                                                                   const std::vector<std::int64_t>* accounts) {
    MovementQuery q;
    // The amounts in halalas, each line as the ledger counts it.
    q.sql = "SELECT jl.account_id, jl.journal_id, jl.doc_date, " + ledgerLineHalalasSql("jl.debit") + ", " +
            ledgerLineHalalasSql("jl.credit") + " FROM journal_lines jl WHERE ";
    if (accountId) {
        q.sql += "jl.account_id = ?";
        q.args.emplace_back(*accountId);
    } else if (accounts) {
        q.sql += "jl.account_id IN (SELECT value FROM json_each(?))";
        q.args.emplace_back(accountSetArgument(*accounts));
    } else {
        q.sql += "jl.account_id IN (SELECT account_id FROM partners WHERE kind = ? AND account_id IS NOT NULL)";
        q.args.emplace_back(kind);
    }
    // A line without a date counts nowhere, as in the balances.
    q.sql += " AND jl.doc_date IS NOT NULL";
    if (!asOf.empty()) {
        q.sql += " AND jl.doc_date <= ?";
        q.args.emplace_back(asOf);
    }
    if (branch) {
        q.sql += " AND jl.branch_id = ?";
        q.args.emplace_back(*branch);
    }
    q.sql += " ORDER BY jl.account_id, jl.doc_date, jl.journal_id";
    return {q.sql, q.args};
}

namespace {

// An ageing row, its total in halalas kept for the order of the rows.
struct AgedAccount {
    std::int64_t account = 0;
    Halalas total = 0;
    LedgerRow row;
};

AgedAccount agedAccount(std::int64_t account, const AccountPartner& partner, const Halalas (&buckets)[5]) {
    Halalas total = 0;
    for (Halalas b : buckets) total += b;
    LedgerRow row;
    row.reserve(10);
    row.emplace_back("id", Value(partner.id));
    row.emplace_back("account_id", Value(account));
    row.emplace_back("name", Value(partner.name));
    row.emplace_back("credit_limit", Value(partner.creditLimit));
    for (AgeingBucket b : kAgeingBuckets)
        row.emplace_back(std::string(ageingBucketKey(b)), Value(fromHalalas(buckets[static_cast<int>(b)])));
    row.emplace_back("total", Value(fromHalalas(total)));
    return {account, total, std::move(row)};
}

// "yyyy-MM-dd" of a day.
std::string dayText(std::chrono::sys_days day) {
    const std::chrono::year_month_day ymd{day};
    return isoDateText(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                       static_cast<int>(static_cast<unsigned>(ymd.day())));
}

// The accounts among `accounts` with a line whose date is no plain day (from the index that holds only those
// lines) or whose journal is gone. Without that index (a file the upgrade could not finish) every account
// counts as one.
std::unordered_set<std::int64_t> accountsWithOddDates(DataGateway& gateway, const std::vector<std::int64_t>& accounts) {
    std::unordered_set<std::int64_t> odd;
    try {
        for (const Row& r : gateway.query(std::string("SELECT DISTINCT account_id FROM journal_lines INDEXED BY ") +
                                          schema::kJournalLinesOddDatesIndexName + " WHERE " +
                                          schema::kJournalLineOddDateCondition))
            odd.insert(r.integer("account_id"));
        // A line whose journal is gone counts in no month of the ledger totals, though the matching reads it.
        for (const Row& r : gateway.query("SELECT DISTINCT account_id FROM _ledger_totals WHERE month = '' AND "
                                          "(debit <> 0 OR credit <> 0)"))
            odd.insert(r.integer("account_id"));
    } catch (const DbException&) {
        odd.insert(accounts.begin(), accounts.end());
    }
    return odd;
}

}  // namespace

std::vector<LedgerRow> StatementQueryService::ageingByPartner(const std::string& kind, const std::string& asOf,
                                                              std::optional<std::int64_t> accountId) {
    requirePartnerKind(kind);
    const bool vendor = kind == "vendor";
    const auto partners = accountPartners(*gateway_, kind, accountId);
    if (partners.empty()) return {};
    const auto branch = effectiveBranchFilter(*gateway_, scopes_.branchId);
    const auto asOfDay = ageingAsOf(asOf);
    std::vector<AgedAccount> aged;
    std::vector<std::int64_t> accounts;
    accounts.reserve(partners.size());
    for (const auto& entry : partners) accounts.push_back(entry.first);
    std::sort(accounts.begin(), accounts.end());

    // Every journal of an account, matched oldest first: one account, or an account with a line whose date
    // does not sort as its day does.
    std::vector<std::int64_t> oneByOne, byBalance;
    if (accountId) {
        oneByOne = accounts;
    } else {
        const auto odd = accountsWithOddDates(*gateway_, accounts);
        for (std::int64_t a : accounts) (odd.count(a) ? oneByOne : byBalance).push_back(a);
    }
    std::vector<AgeingMovement> movements;
    auto age = [&](std::int64_t account) {
        auto p = partners.find(account);
        if (p == partners.end() || movements.empty()) return;
        sortAgeingMovements(movements);
        const auto open = matchOpenCharges(movements);
        if (open.empty()) return;
        // Summed in halalas: a bucket is the sum of its charges as the ledger holds them.
        Halalas buckets[5] = {0, 0, 0, 0, 0};
        for (const OpenCharge& c : open) {
            const auto due = chargeDate(movements[c.movement], asOfDay) + std::chrono::days{p->second.termDays};
            buckets[static_cast<int>(ageingBucketFor(wholeDaysBetween(due, asOfDay)))] += toHalalas(c.remaining);
        }
        aged.push_back(agedAccount(account, p->second, buckets));
    };
    // The lines come in account, date and journal order: a journal's lines on one account are netted as they pass,
    // debits and credits each summed, as a grouped read would.
    bool any = false;
    std::int64_t atAccount = 0, atJournal = 0;
    Halalas debit = 0, credit = 0;
    auto close = [&] {
        if (!movements.empty()) movements.back().net = fromHalalas(vendor ? credit - debit : debit - credit);
    };
    auto take = [&](const Row& row) {
        const std::vector<Value>& r = row.values();  // account, journal, date, debit, credit (halalas)
        const std::int64_t a = wholeNumber(r[0]), j = wholeNumber(r[1]);
        if (any && a == atAccount && j == atJournal) {
            debit += wholeNumber(r[3]);
            credit += wholeNumber(r[4]);
            return;
        }
        close();
        if (any && a != atAccount) {
            age(atAccount);
            movements.clear();
        }
        any = true;
        atAccount = a;
        atJournal = j;
        debit = wholeNumber(r[3]);
        credit = wholeNumber(r[4]);
        AgeingMovement& m = movements.emplace_back();
        m.date = r[2].toText();
        m.journalId = j;
    };
    if (accountId) {
        const auto [sql, args] = ageingLinesQuery(kind, accountId, asOf, branch);
        for (const Row& row : gateway_->query(sql, args)) take(row);
    } else {
        // The accounts are read a slice at a time, in their order: the lines of a few hundred accounts are
        // held at once, not a whole ledger's, and the memory of one slice serves the next.
        for (std::size_t at = 0; at < oneByOne.size(); at += kAgeingAccountsPerRead) {
            const std::vector<std::int64_t> slice(oneByOne.begin() + static_cast<std::ptrdiff_t>(at),
                                                  oneByOne.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                         oneByOne.size(), at + kAgeingAccountsPerRead)));
            const auto [sql, args] = ageingLinesQuery(kind, std::nullopt, asOf, branch, &slice);
            for (const Row& row : gateway_->query(sql, args)) take(row);
        }
    }
    close();
    if (any) age(atAccount);

    // What stays open of an account after the oldest-first matching is its latest charges: every settlement
    // pays the oldest charge still open, and a credit paid ahead waits for the next charges, so of all the
    // charges only the newest ones stay open, the oldest of them in part, together worth the account's
    // balance. So only the journals young enough to fall in a bucket short of "over 90" are read, newest
    // first, each taking what is left of the balance; what the balance still holds after them lies in older
    // charges, all over 90 days past due. The balance before those journals comes from the ledger totals'
    // whole months. Every date here is a plain day, so the dates compare as text in the order of their days.
    // The accounts of one term share the month from which their journals stop being over 90 days past due:
    // each such group reads its own months, so a short term reads no more lines than it needs.
    std::map<std::string, std::vector<std::int64_t>> byYoungMonth;
    for (std::int64_t a : byBalance)
        byYoungMonth[dayText(asOfDay - std::chrono::days{partners.at(a).termDays + 90}).substr(0, 7)].push_back(a);
    // One journal of an account's young lines, netted.
    struct YoungJournal {
        const Value* date = nullptr;
        std::int64_t journal = 0;
        Halalas net = 0;
    };
    std::vector<YoungJournal> journals;
    for (const auto& [youngMonth, group] : byYoungMonth) {
        const std::string accountSet = accountSetArgument(group);
        // Both reads come in account order, as the group does: the accounts are walked once beside them.
        std::string oldSql = "SELECT account_id, SUM(debit) - SUM(credit) FROM _ledger_totals WHERE account_id IN "
                             "(SELECT value FROM json_each(?)) AND month > '' AND month < ?";
        Args oldArgs{accountSet, youngMonth};
        if (branch) {
            oldSql += " AND branch_id = ?";
            oldArgs.emplace_back(*branch);
        }
        oldSql += " GROUP BY account_id ORDER BY account_id";
        const Rows old = gateway_->query(oldSql, oldArgs);
        std::string sql = "SELECT jl.account_id, jl.doc_date, jl.journal_id, " + ledgerLineHalalasSql("jl.debit") + " - " +
                          ledgerLineHalalasSql("jl.credit") +
                          " FROM journal_lines jl WHERE jl.account_id IN (SELECT value FROM json_each(?)) AND jl.doc_date >= ?";
        Args args{accountSet, youngMonth + "-01"};
        if (!asOf.empty()) {
            sql += " AND jl.doc_date <= ?";
            args.emplace_back(asOf);
        }
        if (branch) {
            sql += " AND jl.branch_id = ?";
            args.emplace_back(*branch);
        }
        sql += " ORDER BY jl.account_id, jl.doc_date, jl.journal_id";
        const Rows young = gateway_->query(sql, args);
        std::size_t atOld = 0, atYoung = 0;
        for (std::int64_t account : group) {
            Halalas balance = 0;
            while (atOld < old.size() && wholeNumber(old[atOld].values()[0]) < account) ++atOld;
            if (atOld < old.size() && wholeNumber(old[atOld].values()[0]) == account)
                balance += wholeNumber(old[atOld].values()[1]);
            // The account's young lines are passed once, oldest first: each journal's lines netted as they
            // come, the journals kept for the walk back from the newest.
            journals.clear();
            for (; atYoung < young.size(); ++atYoung) {
                const std::vector<Value>& r = young[atYoung].values();  // account, date, journal, amount
                const std::int64_t a = wholeNumber(r[0]);
                if (a < account) continue;
                if (a > account) break;
                const std::int64_t journal = wholeNumber(r[2]);
                const Halalas amount = wholeNumber(r[3]);
                balance += amount;
                if (!journals.empty() && journals.back().journal == journal && *journals.back().date == r[1])
                    journals.back().net += amount;
                else
                    journals.push_back({&r[1], journal, amount});
            }
            Halalas left = vendor ? -balance : balance;
            if (left <= 0) continue;
            const AccountPartner& partner = partners.at(account);
            Halalas buckets[5] = {0, 0, 0, 0, 0};
            for (auto j = journals.rbegin(); left > 0 && j != journals.rend(); ++j) {
                const Halalas n = vendor ? -j->net : j->net;
                if (n <= 0) continue;
                const Halalas taken = std::min(n, left);
                left -= taken;
                const auto day = plainDay(*j->date);
                const auto due = (day ? *day : asOfDay) + std::chrono::days{partner.termDays};
                buckets[static_cast<int>(ageingBucketFor(wholeDaysBetween(due, asOfDay)))] += taken;
            }
            buckets[static_cast<int>(AgeingBucket::over90)] += left;
            aged.push_back(agedAccount(account, partner, buckets));
        }
    }
    // Largest total first; equal totals keep the accounts' order.
    std::sort(aged.begin(), aged.end(), [](const AgedAccount& a, const AgedAccount& b) {
        return a.total != b.total ? a.total > b.total : a.account < b.account;
    });
    std::vector<LedgerRow> sorted;
    sorted.reserve(aged.size());
    for (AgedAccount& a : aged) sorted.push_back(std::move(a.row));
    return sorted;
}

std::vector<PartnerOpenItem> StatementQueryService::listPartnerOpenItems(std::int64_t accountId, const std::string& asOf,
                                                                         const std::string& kind) {
    requirePartnerKind(kind);
    const auto partners = accountPartners(*gateway_, kind, accountId);
    auto p = partners.find(accountId);
    if (p == partners.end()) return {};
    const auto branch = effectiveBranchFilter(*gateway_, scopes_.branchId);
    const MovementQuery q = movementQuery(kind, accountId, asOf, branch, true);
    std::vector<AgeingMovement> movements;
    for (const Row& r : gateway_->query(q.sql, q.args)) movements.push_back(movementFrom(r, kind == "vendor", true));
    sortAgeingMovements(movements);
    const auto asOfDay = ageingAsOf(asOf);
    std::vector<PartnerOpenItem> items;
    for (const OpenCharge& c : matchOpenCharges(movements)) {
        const AgeingMovement& m = movements[c.movement];
        PartnerOpenItem item;
        item.party = p->second.name;
        item.docDate = m.date;
        item.docNo = m.docNo;
        item.source = m.source;
        item.note = m.note;
        item.termDays = p->second.termDays;
        item.base = c.base;
        item.remaining = c.remaining;
        const auto date = chargeDate(m, asOfDay);
        item.ageDays = wholeDaysBetween(date, asOfDay);
        item.overdueDays = wholeDaysBetween(date + std::chrono::days{item.termDays}, asOfDay);
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<PartnerAgeing> StatementQueryService::partnerAgeingForAccount(std::int64_t accountId,
                                                                           const std::string& asOf) {
    for (const char* kind : {"customer", "vendor"}) {
        auto rows = ageingByPartner(kind, asOf, accountId);
        if (!rows.empty()) return PartnerAgeing{std::string_view(kind) == "vendor", std::move(rows.front())};
    }
    return std::nullopt;
}

std::string statementDisplayRateSql() {
    return "COALESCE((SELECT r.rate FROM currency_rates r WHERE r.currency_id = ? AND r.on_date <= j.doc_date ORDER BY "
           "r.on_date DESC LIMIT 1), (SELECT c.rate FROM currencies c WHERE c.id = ?), 1)";
}

namespace {

constexpr const char* kAccountSetCondition = "jl.account_id IN (SELECT value FROM json_each(?))";

// How a statement reaches its lines: through the account index, or, once a set of many accounts holds a good
// share of the ledger (a customers' parent), in one pass over the lines in file order. Account by account, the
// index reads each line and its journal at random; the pass reads both in their own order. One account's
// lines lie in file order in the index anyway. The count reads the index alone.
const char* statementLinesSource(DataGateway& gateway, const std::vector<std::int64_t>& ids,
                                 const std::string& accountSet) {
    if (ids.size() < 2) return "journal_lines jl";
    const std::int64_t all = queryInt(gateway, "SELECT COALESCE(MAX(id), 0) FROM journal_lines");
    // The set's lines are counted only up to the share that decides: a customers' parent holds most lines.
    const std::int64_t enough = std::max<std::int64_t>(all / 16, 1000) + 1;
    const std::int64_t lines = queryInt(gateway, std::string("SELECT COUNT(*) FROM (SELECT 1 FROM journal_lines jl WHERE ") +
                                                     kAccountSetCondition + " LIMIT ?)",
                                        {accountSet, enough});
    return lines * 16 > all && lines > 1000 ? "journal_lines jl NOT INDEXED" : "journal_lines jl";
}

// The account set as a condition on jl.account_id for a pass over every line: its longest runs of
// consecutive ids as ranges, each two compared integers, and the ids outside them in the bound JSON array. A
// customers' parent's accounts are mostly made one after another, so each line is compared with a few ranges
// instead of being looked up in a set of tens of thousands (a search in a b-tree for every line of the file).
SqlStatement accountSetRangesCondition(std::vector<std::int64_t> ids) {
    constexpr std::size_t kRanges = 8;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    for (const std::int64_t id : ids) {
        if (!runs.empty() && runs.back().second + 1 == id) runs.back().second = id;
        else runs.emplace_back(id, id);
    }
    // The longest first: most lines are then settled by the first comparisons.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const auto& a, const auto& b) { return a.second - a.first > b.second - b.first; });
    SqlStatement out;
    std::vector<std::int64_t> rest;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        if (k >= kRanges) {
            for (std::int64_t id = runs[k].first; id <= runs[k].second; ++id) rest.push_back(id);
            continue;
        }
        out.sql += std::string(out.sql.empty() ? "" : " OR ") + "jl.account_id BETWEEN ? AND ?";
        out.args.emplace_back(runs[k].first);
        out.args.emplace_back(runs[k].second);
    }
    if (!rest.empty()) {
        out.sql += " OR jl.account_id IN (SELECT value FROM json_each(?))";
        out.args.emplace_back(jsonIdList(rest));
    }
    out.sql = "(" + out.sql + ")";
    return out;
}

// SQLite's order of two values: null first, then numbers by value, texts by their bytes, then byte strings.
int sqlOrder(const Value& a, const Value& b) {
    const auto rank = [](const Value& v) { return v.isNull() ? 0 : v.isNumber() ? 1 : v.isText() ? 2 : 3; };
    if (rank(a) != rank(b)) return rank(a) < rank(b) ? -1 : 1;
    if (a.isInt() && b.isInt()) return a.intValue() < b.intValue() ? -1 : a.intValue() > b.intValue() ? 1 : 0;
    if (a.isNumber()) {
        const double x = a.isInt() ? static_cast<double>(a.intValue()) : a.realValue();
        const double y = b.isInt() ? static_cast<double>(b.intValue()) : b.realValue();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.isText()) return a.textValue().compare(b.textValue());
    if (a.isBytes()) return a.bytesValue() < b.bytesValue() ? -1 : b.bytesValue() < a.bytesValue() ? 1 : 0;
    return 0;
}

// The order of a statement's rows by their columns `date`, `journal` and `lineNo` (SQLite's order of each),
// rows equal in all three in the order they came, kept as they are read. A statement's lines lie all over
// memory: each is sorted by a small copy of its keys, not by its row. The keys are kept in chunks that never
// move (their count is known only at the end, and a growing vector would copy them into fresh memory again
// and again), each chunk sorted alone, the chunks then merged.
class StatementLineOrder {
public:
    explicit StatementLineOrder(std::size_t date, std::size_t journal) : date_(date), journal_(journal) {}

    void add(const RowView& r, std::size_t lineNo) {
        const CellView &d = r[date_], &j = r[journal_], &n = r[lineNo];
        const std::size_t at = count_++;
        if (plain_ && d.isText() && d.text.size() <= 16 && j.kind == Value::Kind::integer &&
            n.kind == Value::Kind::integer) {
            if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity())
                chunks_.emplace_back().reserve(kChunkKeys);
            Key& k = chunks_.back().emplace_back();
            std::array<unsigned char, 16> bytes{};
            std::memcpy(bytes.data(), d.text.data(), d.text.size());
            k.high = bigEndian(bytes.data());
            k.low = bigEndian(bytes.data() + 8);
            k.dateLength = static_cast<std::uint8_t>(d.text.size());
            k.journal = j.integer;
            k.lineNo = n.integer;
            k.at = at;
            return;
        }
        if (plain_) {
            // Not every date a short text or every number an integer: the rows are compared by their values.
            plain_ = false;
            values_.reserve(at + 1);
            for (const std::vector<Key>& chunk : chunks_)
                for (const Key& k : chunk) values_.push_back({Value(k.dateText()), Value(k.journal), Value(k.lineNo)});
            chunks_ = {};
        }
        values_.push_back({d.value(), j.value(), n.value()});
    }

    std::vector<std::size_t> order() {
        std::vector<std::size_t> out(count_);
        if (plain_) {
            for (std::vector<Key>& chunk : chunks_) std::sort(chunk.begin(), chunk.end(), before);
            // Each chunk's first key not yet taken, the least on top.
            std::vector<std::pair<const Key*, const Key*>> heads;
            heads.reserve(chunks_.size());
            for (const std::vector<Key>& chunk : chunks_)
                if (!chunk.empty()) heads.emplace_back(chunk.data(), chunk.data() + chunk.size());
            const auto later = [](const auto& a, const auto& b) { return before(*b.first, *a.first); };
            std::make_heap(heads.begin(), heads.end(), later);
            for (std::size_t i = 0; !heads.empty(); ++i) {
                std::pop_heap(heads.begin(), heads.end(), later);
                auto& head = heads.back();
                out[i] = head.first->at;
                if (++head.first == head.second) heads.pop_back();
                else std::push_heap(heads.begin(), heads.end(), later);
            }
            return out;
        }
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
        std::stable_sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) {
            for (std::size_t k = 0; k < 3; ++k)
                if (const int c = sqlOrder(values_[a][k], values_[b][k]); c != 0) return c < 0;
            return false;
        });
        return out;
    }

private:
    static constexpr std::size_t kChunkKeys = 4096;
    struct Key {
        // The date's 16 bytes (the rest zero) as two numbers that compare as the bytes do, then its length:
        // the text's order.
        std::uint64_t high = 0, low = 0;
        std::uint8_t dateLength = 0;
        std::int64_t journal = 0, lineNo = 0;
        std::size_t at = 0;
        std::string dateText() const {
            std::string text(16, '\0');
            for (int b = 0; b < 8; ++b) {
                text[static_cast<std::size_t>(b)] = static_cast<char>(high >> (56 - 8 * b));
                text[static_cast<std::size_t>(8 + b)] = static_cast<char>(low >> (56 - 8 * b));
            }
            text.resize(dateLength);
            return text;
        }
    };
    static std::uint64_t bigEndian(const unsigned char* p) {
        std::uint64_t v = 0;
        for (int b = 0; b < 8; ++b) v = (v << 8) | p[b];
        return v;
    }
    static bool before(const Key& a, const Key& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        if (a.dateLength != b.dateLength) return a.dateLength < b.dateLength;
        if (a.journal != b.journal) return a.journal < b.journal;
        if (a.lineNo != b.lineNo) return a.lineNo < b.lineNo;
        return a.at < b.at;
    }
    std::size_t date_, journal_;
    bool plain_ = true;  // every date so far a short text, every journal and line number an integer
    std::size_t count_ = 0;
    std::vector<std::vector<Key>> chunks_;
    std::vector<std::array<Value, 3>> values_;
};

// The display currency's rate on a date, as statementDisplayRateSql gives it for a line: the rate of the
// currency's latest day on or before the date (compared as SQLite compares them), else the currency's own
// rate, else 1. The currency's days are read once, not searched for every line.
class StatementDisplayRates {
public:
    StatementDisplayRates(DataGateway& gateway, std::int64_t currencyId)
        : days_(gateway.query(
              "SELECT on_date, rate FROM currency_rates WHERE currency_id = ? AND on_date IS NOT NULL ORDER BY on_date",
              {currencyId})) {
        const Rows own = gateway.query("SELECT rate FROM currencies WHERE id = ?", {currencyId});
        fallback_ = !own.empty() && !own.front()["rate"].isNull() ? own.front()["rate"] : Value(std::int64_t{1});
    }

    double at(const Value& day) const {
        const Value* rate = &fallback_;
        if (!day.isNull()) {
            const auto after = std::upper_bound(days_.begin(), days_.end(), day,
                                                [](const Value& d, const Row& r) { return sqlOrder(d, r["on_date"]) < 0; });
            if (after != days_.begin() && !(*std::prev(after))["rate"].isNull()) rate = &(*std::prev(after))["rate"];
        }
        return toDoubleOrZero(*rate);
    }

private:
    Rows days_;
    Value fallback_;
};

// The account set of a statement: the sub-tree, or nothing when the account itself is a cash or bank account
// outside the user's cash boxes (asked for by id, not picked from the list he is offered).
std::vector<std::int64_t> statementAccountSet(StatementQueryService& service, const DataScopes& scopes,
                                              std::int64_t accountId) {
    if (scopes.cashBoxes && !scopes.cashBoxes->count(accountId)) {
        const Rows rows = service.gateway().query("SELECT code FROM accounts WHERE id = ?", {accountId});
        if (!rows.empty() && isCashOrBankAccountCode(rows.front().text("code"))) return {};
    }
    return service.accountSubtreeIds(accountId);
}

}  // namespace

std::pair<double, double> StatementQueryService::accountOpeningBalance(std::int64_t accountId, const std::string& from,
                                                                       std::optional<std::int64_t> branchId,
                                                                       std::optional<std::int64_t> displayCurrencyId) {
    if (from.empty()) return {0, 0};
    const auto ids = statementAccountSet(*this, scopes_, accountId);
    if (ids.empty()) return {0, 0};
    const auto branch = effectiveBranchFilter(*gateway_, reportBranchFor(scopes_.branchId, branchId));
    // The base part in halalas, each line as the ledger counts it, as the trial balance sums it.
    std::string sql = "SELECT COALESCE(SUM(" + ledgerLineHalalasSql("jl.debit") + " - " + ledgerLineHalalasSql("jl.credit") +
                      "), 0) AS b";
    Args args;
    if (displayCurrencyId) {
        sql += ", COALESCE(SUM((jl.debit - jl.credit) / NULLIF(" + statementDisplayRateSql() + ", 0)), 0) AS f";
        args.emplace_back(*displayCurrencyId);
        args.emplace_back(*displayCurrencyId);
    }
    const std::string accountSet = jsonIdList(ids);
    if (displayCurrencyId) {
        // The rate is the journal's date's: each line is joined to its journal.
        sql += std::string(" FROM ") + statementLinesSource(*gateway_, ids, accountSet) +
               " JOIN journals j ON j.id = jl.journal_id WHERE " + kAccountSetCondition + " AND j.doc_date < ?";
        args.emplace_back(accountSet);
        args.emplace_back(from);
        if (branch) {
            sql += " AND " + effectiveBranchSql("jl", "j") + " = ?";
            args.emplace_back(*branch);
        }
    } else {
        // A line carries its journal's date and effective branch (a line whose journal is gone has no date
        // and counts nowhere), so the sum reads each account's range of the covering index before the date
        // and joins no line to its journal: a customers' parent holds tens of thousands of accounts.
        sql += std::string(" FROM journal_lines jl WHERE ") + kAccountSetCondition + " AND jl.doc_date < ?";
        args.emplace_back(accountSet);
        args.emplace_back(from);
        if (branch) {
            sql += " AND COALESCE(NULLIF(jl.branch_id, 0), 0) = ?";
            args.emplace_back(*branch);
        }
    }
    const Rows rows = gateway_->query(sql, args);
    if (rows.empty()) return {0, 0};
    return {fromHalalas(rows.front().integer("b")), displayCurrencyId ? rows.front().number("f") : 0.0};
}

std::vector<AccountStatementLine> StatementQueryService::accountStatementLines(
    std::int64_t accountId, std::optional<std::int64_t> branchId, const std::string& from,
    std::optional<std::int64_t> displayCurrencyId, const std::string& to, double openingDisplayBalance,
    double openingBalance) {
    const auto ids = statementAccountSet(*this, scopes_, accountId);
    if (ids.empty()) return {};
    const auto branch = effectiveBranchFilter(*gateway_, reportBranchFor(scopes_.branchId, branchId));
    // With a display currency, each line's rate is found among the currency's days read once
    // (StatementDisplayRates), not by a search of the rates in the query for every line.
    std::string sql =
        "SELECT j.doc_date, j.doc_no, j.entry_no, j.source_type, j.source_id, j.id AS journal_id, jl.description, "
        "j.description AS journal_note, jl.debit, jl.credit,";
    Args args;
    const std::string accountSet = jsonIdList(ids);
    // The accounts' codes and names are read once for the set, not joined to every line; a line carries its
    // journal's date, so the lines outside the period are passed over before their journal is looked up.
    // The date is tested first: it is far cheaper than the look-up in the account set. The line's number
    // comes last, only to put the lines in order.
    const char* source = statementLinesSource(*gateway_, ids, accountSet);
    const bool pass = std::string_view(source) != "journal_lines jl";
    sql += std::string(" jl.account_id, jl.line_no FROM ") + source + " JOIN journals j ON j.id = jl.journal_id WHERE ";
    if (!from.empty()) {
        sql += "jl.doc_date >= ? AND ";
        args.emplace_back(from);
    }
    if (!to.empty()) {
        sql += "jl.doc_date <= ? AND ";
        args.emplace_back(to);
    }
    if (pass) {
        const SqlStatement among = accountSetRangesCondition(ids);
        sql += among.sql;
        args.insert(args.end(), among.args.begin(), among.args.end());
    } else {
        sql += kAccountSetCondition;
        args.emplace_back(accountSet);
    }
    if (!from.empty()) {
        sql += " AND j.doc_date >= ?";
        args.emplace_back(from);
    }
    if (!to.empty()) {
        sql += " AND j.doc_date <= ?";
        args.emplace_back(to);
    }
    if (branch) {
        sql += " AND " + effectiveBranchSql("jl", "j") + " = ?";
        args.emplace_back(*branch);
    }
    AccountLabels labels;
    labels.reserve(ids.size());
    gateway_->queryEachView("SELECT id, code, name FROM accounts WHERE id IN (SELECT value FROM json_each(?))", {accountSet},
                            [&](const RowView& r) {
                                labels.emplace(r[0].looseInteger(), std::make_pair(r[1].toText(), r[2].toText()));
                            });
    std::optional<StatementDisplayRates> rates;
    if (displayCurrencyId) rates.emplace(*gateway_, *displayCurrencyId);
    // Each line is built as its row is read, and the row let go: a long statement never holds its rows whole
    // beside its lines. The lines are then put in the journals' date, journal and line order, as ORDER BY
    // j.doc_date, j.id, jl.line_no would give them (sorting them here takes a fraction of the time SQLite's
    // sort of the whole lines takes; lines equal in all three keep the order they were read in), and given
    // their running balance. The line's number is the last column.
    StatementLinesBuilder builder(ids, &labels);
    StatementLineOrder order(0, 5);
    gateway_->queryEachView(sql, args, [&](const RowView& row) {
        order.add(row, row.size() - 1);
        builder.add(row, rates ? std::optional<double>(rates->at(row.value(0))) : std::nullopt);
    });
    const std::vector<std::size_t> sorted = order.order();
    return builder.finish(&sorted, openingBalance, openingDisplayBalance, displayCurrencyId);
}

StatementQueryService::StatementPage StatementQueryService::accountStatementPage(
    std::int64_t accountId, std::optional<std::int64_t> branchId, const std::string& from, const std::string& to,
    const std::optional<StatementPageKey>& after, std::int64_t lines, std::optional<double> balanceBefore) {
    StatementPage page;
    const auto ids = statementAccountSet(*this, scopes_, accountId);
    if (ids.empty()) return page;
    const auto branch = effectiveBranchFilter(*gateway_, reportBranchFor(scopes_.branchId, branchId));
    const std::string accountSet = jsonIdList(ids);
    // Every figure but the page's lines reads indexes alone. The opening and the period's debit and credit
    // sum whole months from the ledger totals, and the lines of the two edge months outside them from the
    // account index (a line carries its journal's date and effective branch; a line whose journal is gone
    // has no date and counts nowhere, as in the totals' month "").
    std::string where = kAccountSetCondition;
    Args whereArgs{accountSet};
    if (branch) {
        where += " AND COALESCE(NULLIF(jl.branch_id, 0), 0) = ?";
        whereArgs.emplace_back(*branch);
    }
    const std::string debitSql = ledgerLineHalalasSql("jl.debit"), creditSql = ledgerLineHalalasSql("jl.credit");
    const auto lineSums = [&](const std::string& condition, Args conditionArgs) {
        Args args = whereArgs;
        args.insert(args.end(), conditionArgs.begin(), conditionArgs.end());
        const Rows rows = gateway_->query("SELECT COALESCE(SUM(" + debitSql + "), 0) AS d, COALESCE(SUM(" + creditSql +
                                              "), 0) AS c FROM journal_lines jl WHERE " + where + " AND " + condition,
                                          args);
        return std::make_pair(rows.front().integer("d"), rows.front().integer("c"));
    };
    if (after && balanceBefore) {
        // The caller holds the lines before the page and their balance; the figures of the whole stay his.
        page.startBalance = *balanceBefore;
    } else {
        const std::string fromMonth = from.substr(0, std::min<std::size_t>(from.size(), 7));
        const std::string toMonth = to.substr(0, std::min<std::size_t>(to.size(), 7));
        // The days of the edge months outside the period are read from the lines only when a journal is dated
        // there (the journals' date index answers at once; a journal dated with no plain day, sorting between
        // a month and its first day or after a period's last day, counts as one): a period from the first of
        // a month, or to a day after which its month holds no journal yet, takes whole months.
        const auto journalDated = [&](const char* condition, Args args) {
            return !gateway_->query(std::string("SELECT 1 FROM journals WHERE ") + condition + " LIMIT 1", args).empty();
        };
        const bool fromCut = !from.empty() && journalDated("doc_date >= ? AND doc_date < ?", {fromMonth, from});
        const auto plainDay = [](const std::string& d) {
            if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
            for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
                if (d[i] < '0' || d[i] > '9') return false;
            const int month = (d[5] - '0') * 10 + (d[6] - '0');
            return month >= 1 && month <= 12;
        };
        const bool plainTo = plainDay(to);
        const bool toWholeMonth =
            plainTo && !journalDated("doc_date > ? AND doc_date < ?", {to, nextMonth(toMonth)});
        const std::string toBound = toWholeMonth ? nextMonth(toMonth) : toMonth;
        // The opening's months and the period's read as two ranges of the account index: no month is tested
        // row by row against both bounds.
        std::string openingSql =
            "SELECT SUM(debit) - SUM(credit) AS o, 0 AS d, 0 AS c FROM _ledger_totals "
            "WHERE account_id IN (SELECT value FROM json_each(?)) AND month > '' AND month < ?";
        std::string periodSql =
            "SELECT 0, SUM(debit), SUM(credit) FROM _ledger_totals "
            "WHERE account_id IN (SELECT value FROM json_each(?)) AND month > '' AND month >= ?";
        Args openingArgs{accountSet, fromMonth}, periodArgs{accountSet, fromMonth};
        if (!toBound.empty()) {
            periodSql += " AND month < ?";
            periodArgs.emplace_back(toBound);
        }
        if (branch) {
            openingSql += " AND branch_id = ?";
            openingArgs.emplace_back(*branch);
            periodSql += " AND branch_id = ?";
            periodArgs.emplace_back(*branch);
        }
        const std::string totalsSql = "SELECT COALESCE(SUM(o), 0) AS opening, COALESCE(SUM(d), 0) AS debit, "
                                      "COALESCE(SUM(c), 0) AS credit FROM (" +
                                      openingSql + " UNION ALL " + periodSql + ")";
        Args totalsArgs = openingArgs;
        totalsArgs.insert(totalsArgs.end(), periodArgs.begin(), periodArgs.end());
        const Rows totals = gateway_->query(totalsSql, totalsArgs);
        std::int64_t opening = totals.front().integer("opening");
        std::int64_t debit = totals.front().integer("debit"), credit = totals.front().integer("credit");
        if (fromCut) {
            // The first month's days before the period: opening, not the period's.
            const auto [d, c] = lineSums("jl.doc_date >= ? AND jl.doc_date < ?", {fromMonth, from});
            opening += d - c;
            debit -= d;
            credit -= c;
        }
        if (!to.empty() && !toWholeMonth) {
            // The last month's days up to the period's end.
            const auto [d, c] = lineSums("jl.doc_date >= ? AND jl.doc_date <= ?", {toMonth, to});
            debit += d;
            credit += c;
        }
        if (!from.empty() && !to.empty() && to < from) debit = credit = 0;
        page.opening = fromHalalas(opening);
        page.debit = fromHalalas(debit);
        page.credit = fromHalalas(credit);
        std::int64_t carried = 0;
        if (after) {
            const auto [d, c] = lineSums("jl.doc_date >= ? AND (jl.doc_date, jl.journal_id) <= (?, ?)",
                                         {from, after->date, after->journalId});
            carried = d - c;
        }
        page.startBalance = fromHalalas(opening + carried);
    }
    if (lines <= 0 || (!from.empty() && !to.empty() && to < from)) return page;

    // The page's lines by the index's keys alone, one more than asked for: the table's rows and their journals
    // are looked up for the page only. The page ends with the journal of its `lines`-th line, whole: when the
    // read cut that journal, its lines are read by the journal.
    std::string range = where + " AND jl.doc_date >= ?";
    Args rangeArgs = whereArgs;
    rangeArgs.emplace_back(from);
    if (!to.empty()) {
        range += " AND jl.doc_date <= ?";
        rangeArgs.emplace_back(to);
    }
    if (after) {
        range += " AND (jl.doc_date, jl.journal_id) > (?, ?)";
        rangeArgs.emplace_back(after->date);
        rangeArgs.emplace_back(after->journalId);
    }
    Args keyArgs = rangeArgs;
    keyArgs.emplace_back(lines + 1);
    const Rows keys = gateway_->query("SELECT jl.id AS id, jl.doc_date AS d, jl.journal_id AS j FROM journal_lines jl WHERE " +
                                          range + " ORDER BY jl.doc_date, jl.journal_id LIMIT ?",
                                      keyArgs);
    const auto keyOf = [&](std::size_t i) { return std::make_pair(keys[i].text("d"), keys[i].integer("j")); };
    std::optional<std::pair<std::string, std::int64_t>> end, cut;
    std::size_t taken = keys.size();
    if (keys.size() > static_cast<std::size_t>(lines)) {
        end = keyOf(static_cast<std::size_t>(lines) - 1);
        if (keyOf(static_cast<std::size_t>(lines)) == *end) {
            // The last journal goes on past the read: its lines come by the journal.
            cut = end;
            taken = 0;
            while (taken < keys.size() && keyOf(taken) != *end) ++taken;
        } else {
            taken = static_cast<std::size_t>(lines);
        }
    }
    constexpr const char* kPageColumns =
        "SELECT j.doc_date, j.doc_no, j.entry_no, j.source_type, j.source_id, j.id AS journal_id, jl.description, "
        "j.description AS journal_note, jl.debit, jl.credit, jl.account_id FROM journal_lines jl "
        "JOIN journals j ON j.id = jl.journal_id WHERE ";
    std::string pageIds = "[";
    for (std::size_t i = 0; i < taken; ++i) {
        if (pageIds.size() > 1) pageIds += ',';
        pageIds += std::to_string(keys[i].integer("id"));
    }
    pageIds += ']';
    Rows rows = gateway_->query(std::string(kPageColumns) + "jl.id IN (SELECT value FROM json_each(?)) "
                                                              "ORDER BY jl.doc_date, jl.journal_id, jl.line_no",
                                {pageIds});
    if (cut) {
        Args journalArgs = rangeArgs;
        journalArgs.emplace_back(cut->second);
        Rows rest = gateway_->query(std::string(kPageColumns) + range + " AND jl.journal_id = ? ORDER BY jl.line_no",
                                    journalArgs);
        rows.insert(rows.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    }
    AccountLabels labels;
    std::string pageAccounts = "[";
    for (const Row& r : rows) {
        if (pageAccounts.size() > 1) pageAccounts += ',';
        pageAccounts += std::to_string(r.integer("account_id"));
    }
    pageAccounts += ']';
    for (const Row& r : gateway_->query("SELECT id, code, name FROM accounts WHERE id IN (SELECT value FROM json_each(?))",
                                        {pageAccounts}))
        labels.emplace(r.integer("id"), std::make_pair(r["code"].toText(), r["name"].toText()));
    page.lines = buildStatementLines(rows, ids, page.startBalance, 0, std::nullopt, &labels);
    if (end) {
        // A line after the page's last journal: known from the read unless that journal filled it.
        bool more = !cut;
        if (cut) {
            Args moreArgs = rangeArgs;
            moreArgs.emplace_back(end->first);
            moreArgs.emplace_back(end->second);
            more = !gateway_->query("SELECT 1 FROM journal_lines jl WHERE " + range +
                                        " AND (jl.doc_date, jl.journal_id) > (?, ?) LIMIT 1",
                                    moreArgs)
                        .empty();
        }
        if (more) page.next = StatementPageKey{end->first, end->second};
    }
    return page;
}

// ---------------------------------------------------------------- the stock reports and the sales analysis

SalesDimension salesDimensionFromName(std::string_view name) {
    if (name == "item") return SalesDimension::item;
    if (name == "cost_center") return SalesDimension::costCenter;
    if (name == "branch") return SalesDimension::branch;
    if (name == "user") return SalesDimension::user;
    return SalesDimension::partner;
}

std::string_view salesDimensionName(SalesDimension dimension) {
    switch (dimension) {
        case SalesDimension::item: return "item";
        case SalesDimension::costCenter: return "cost_center";
        case SalesDimension::branch: return "branch";
        case SalesDimension::user: return "user";
        case SalesDimension::partner: break;
    }
    return "partner";
}

namespace {

// The filter of the stock balances list and its arguments.
std::pair<std::string, Args> stockBalancesFilter(const DataScopes& scopes, const std::string& search,
                                                 std::optional<std::int64_t> warehouseId) {
    std::string where = "s.qty <> 0" + allowedWarehousesClause(scopes, "s.warehouse_id");
    Args args;
    if (warehouseId) {
        where += " AND s.warehouse_id = ?";
        args.emplace_back(*warehouseId);
    }
    if (trimmedOrNull(search)) {
        // The text as typed: the blanks around it are part of what the user looks for.
        where += " AND (i.name LIKE ? OR i.code LIKE ?)";
        args.emplace_back("%" + search + "%");
        args.emplace_back("%" + search + "%");
    }
    return {where, args};
}

// By item code, then warehouse name; the keys last, so that pages read apart never take a row twice or skip one.
constexpr const char* kStockBalancesSelect =
    "SELECT s.item_id, s.warehouse_id, i.code, i.name, i.unit1, w.name AS warehouse, s.qty, s.avg_cost, "
    "(s.qty * s.avg_cost) AS value FROM stock s JOIN items i ON i.id = s.item_id "
    "LEFT JOIN warehouses w ON w.id = s.warehouse_id WHERE ";
constexpr const char* kStockBalancesOrder = " ORDER BY i.code, w.name, s.item_id, s.warehouse_id";

}  // namespace

Rows StatementQueryService::queryStockBalances(const std::string& search, std::optional<std::int64_t> warehouseId) {
    auto [where, args] = stockBalancesFilter(scopes_, search, warehouseId);
    return gateway_->query(kStockBalancesSelect + where + kStockBalancesOrder, args);
}

Rows StatementQueryService::queryStockBalancesPage(const std::string& search, std::optional<std::int64_t> warehouseId,
                                                   std::size_t offset, std::size_t limit) {
    auto [where, args] = stockBalancesFilter(scopes_, search, warehouseId);
    args.emplace_back(static_cast<std::int64_t>(limit));
    args.emplace_back(static_cast<std::int64_t>(offset));
    return gateway_->query(kStockBalancesSelect + where + kStockBalancesOrder + " LIMIT ? OFFSET ?", args);
}

StockBalancesSummary StatementQueryService::queryStockBalancesSummary(const std::string& search,
                                                                      std::optional<std::int64_t> warehouseId) {
    auto [where, args] = stockBalancesFilter(scopes_, search, warehouseId);
    const Rows rows = gateway_->query(
        "SELECT COUNT(*) AS n, COALESCE(SUM(s.qty), 0) AS qty, COALESCE(SUM(s.qty * s.avg_cost), 0) AS value "
        "FROM stock s JOIN items i ON i.id = s.item_id WHERE " + where,
        args);
    StockBalancesSummary summary;
    if (!rows.empty()) {
        summary.rows = rows[0].integer("n");
        summary.quantity = rows[0].number("qty");
        summary.value = rows[0].number("value");
    }
    return summary;
}

Rows StatementQueryService::queryStockLimitAlerts(bool belowMinimum) {
    // Stock outside the user's warehouses is left out of the join, so it simply does not count.
    const std::string having = belowMinimum ? "i.min_qty > 0 AND COALESCE(SUM(s.qty), 0) <= i.min_qty"
                                            : "i.max_qty > 0 AND COALESCE(SUM(s.qty), 0) >= i.max_qty";
    return gateway_->query(
        "SELECT i.code, i.name, i.min_qty, i.max_qty, COALESCE(SUM(s.qty), 0) AS qty FROM items i "
        "LEFT JOIN stock s ON s.item_id = i.id" +
        allowedWarehousesClause(scopes_, "s.warehouse_id") +
        " WHERE i.is_active = 1 AND i.item_type = 'stock' GROUP BY i.id HAVING " + having + " ORDER BY i.code");
}

std::string StatementQueryService::stagnantCutOff(const std::string& today) { return addDaysIso(today, -kStagnantDays); }

Rows StatementQueryService::queryStagnantItems(const std::string& today) {
    const std::string cutOff = stagnantCutOff(today);
    return gateway_->query(
        "SELECT i.code, i.name, COALESCE(SUM(s.qty), 0) AS qty, "
        "(SELECT MAX(m.doc_date) FROM stock_moves m WHERE m.item_id = i.id AND m.qty_out > 0) AS last_out "
        "FROM items i LEFT JOIN stock s ON s.item_id = i.id" +
            allowedWarehousesClause(scopes_, "s.warehouse_id") +
            " WHERE i.is_active = 1 GROUP BY i.id HAVING COALESCE(SUM(s.qty), 0) > 0 AND (last_out IS NULL OR last_out < ?) "
            "ORDER BY last_out IS NOT NULL, last_out, i.code",
        {cutOff});
}

namespace {

struct SalesDimensionSql {
    const char* join;
    const char* key;
    const char* name;
};

const SalesDimensionSql& salesDimensionSql(SalesDimension dimension) {
    static const SalesDimensionSql partner{" LEFT JOIN partners x ON x.id = i.partner_id", "i.partner_id", "x.name"};
    static const SalesDimensionSql item{" LEFT JOIN items x ON x.id = l.item_id", "l.item_id", "x.name"};
    static const SalesDimensionSql costCenter{" LEFT JOIN cost_centers x ON x.id = i.cost_center_id", "i.cost_center_id", "x.name"};
    static const SalesDimensionSql branch{" LEFT JOIN branches x ON x.id = i.branch_id", "i.branch_id", "x.name"};
    static const SalesDimensionSql user{" LEFT JOIN users x ON x.id = i.user_id", "i.user_id", "x.full_name"};
    switch (dimension) {
        case SalesDimension::item: return item;
        case SalesDimension::costCenter: return costCenter;
        case SalesDimension::branch: return branch;
        case SalesDimension::user: return user;
        case SalesDimension::partner: break;
    }
    return partner;
}

}  // namespace

Rows StatementQueryService::querySalesProfitBy(SalesDimension dimension, const std::string& from, const std::string& to) {
    const SalesDimensionSql& d = salesDimensionSql(dimension);
    const std::string sign = kReturnSignSql;
    const std::string net = kNetLineAmountSql;
    const std::string cost = lineCostSql();
    std::string where = "i.kind IN ('sale', 'sale_return') AND COALESCE(i.status, '') <> 'draft'";
    Args args;
    if (!from.empty()) {
        where += " AND i.doc_date >= ?";
        args.emplace_back(from);
    }
    if (!to.empty()) {
        where += " AND i.doc_date <= ?";
        args.emplace_back(to);
    }
    where += currentBranchClause(scopes_, "i.branch_id");
    return gateway_->query(
        std::string("SELECT COALESCE(NULLIF(") + d.name + ", ''), 'غير محدّد') AS name, "
        "COUNT(DISTINCT CASE WHEN i.kind = 'sale' THEN i.id END) AS invoices, "
        "COALESCE(SUM(" + sign + " * " + net + "), 0) AS sales, "
        "COALESCE(SUM(" + sign + " * " + cost + "), 0) AS cost, "
        "COALESCE(SUM(" + sign + " * (" + net + " - " + cost + ")), 0) AS profit "
        "FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id LEFT JOIN items it ON it.id = l.item_id" +
            d.join + " WHERE " + where + " GROUP BY " + d.key + ", " + d.name + " ORDER BY profit DESC LIMIT " +
            std::to_string(kSalesAnalysisGroupLimit),
        args);
}

}  // namespace tesvar
