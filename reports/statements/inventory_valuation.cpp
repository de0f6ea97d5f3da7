/*
 * Values stock per inventory account, in SQL that sums per item and in C++ that gathers the items
 * onto accounts. The current value comes from the stock table, while values at given days and
 * opening values come from the stock moves. Those queries return one row per item with value
 * columns v0, v1 and so on, and share the same closing joins and the same placing step. The
 * default inventory account is looked up afresh on each call and takes the items that have no
 * account of their own or through their group.
 */
#include "reports/statements/inventory_valuation.h"

#include <algorithm>

#include "accounting/common/amounts.h"
#include "accounting/posting/posting_engine.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

std::optional<std::int64_t> InventoryValuationService::defaultInventoryAccountId() {
    auto account = base_.accounts().findAccountByCode(base_.settingOr("acc.inventory", "1232"));
    if (!account || !account->id || *account->id == 0) return std::nullopt;
    return account->id;
}

namespace {

// Each item's sums placed on its account by the posting engine's own rule, then rounded to halalas.
std::vector<std::map<std::int64_t, double>> valuationByInventoryAccount(const Rows& rows, std::size_t columns, std::int64_t fallback) {
    std::vector<std::map<std::int64_t, double>> sums(columns);
    for (const auto& r : rows) {
        // The default steps in only when the rule yields no account. With no default either, the
        // account is 0 and the item's value is left out of the totals.
        const std::int64_t account = itemOrGroupAccount(r["own"], r["grp"]).value_or(fallback);
        if (account == 0) continue;
        for (std::size_t c = 0; c < columns; ++c) sums[c][account] += r.number("v" + std::to_string(c));
    }
    // Rounding waits until an account's items are summed: three items of 0.004 give 0.01, where
    // rounding them singly would give 0.
    for (auto& values : sums)
        for (auto& [account, value] : values) value = roundToHalalas(value);
    return sums;
}

// Closes the subquery that callers leave open, which must expose item_id. Items without a group
// survive the LEFT JOIN.
const char* const kValuationAccounts =
    ") v JOIN items i ON i.id = v.item_id LEFT JOIN item_groups g ON g.id = i.group_id";

}  // namespace

std::map<std::int64_t, double> InventoryValuationService::stockValueByInventoryAccount(const std::optional<std::string>& date) {
    if (date) return stockValuesAtDays({*date}).front();
    const std::int64_t fallback = defaultInventoryAccountId().value_or(0);
    const Rows rows = base_.gateway().query(
        std::string("SELECT v.v0 AS v0, i.inventory_account_id AS own, g.inventory_account_id AS grp FROM (SELECT item_id, "
                    "SUM(qty * avg_cost) AS v0 FROM stock WHERE qty <> 0 GROUP BY item_id") +
        kValuationAccounts);
    return valuationByInventoryAccount(rows, 1, fallback).front();
}

std::vector<std::map<std::int64_t, double>> InventoryValuationService::stockValuesAtDays(const std::vector<std::string>& days) {
    if (days.empty()) return {};
    const std::int64_t fallback = defaultInventoryAccountId().value_or(0);
    // On or before each day, also a move whose date carries a time of that day. The moves are read once, in
    // the table's order: that is cheaper than reaching each through an index that lacks the cost.
    std::string outer = "SELECT i.inventory_account_id AS own, g.inventory_account_id AS grp";
    std::string inner = "SELECT item_id";
    Args args;
    for (std::size_t c = 0; c < days.size(); ++c) {
        const std::string name = "v" + std::to_string(c);
        outer += ", v." + name + " AS " + name;
        // One column per day, cumulative: for days 2024-01-31 and 2024-02-29, a receipt of 10 at 5
        // on 2024-02-10 adds 0 to v0 and 50 to v1.
        inner += ", SUM(CASE WHEN doc_date < ? THEN qty_in * unit_cost - qty_out * unit_cost ELSE 0 END) AS " + name;
        // "~" sorts after digits, space and "T", so "2024-01-31 14:05" falls below "2024-01-31~"
        // but "2024-02-01" does not.
        args.push_back(days[c] + "~");
    }
    std::string latest = *std::max_element(days.begin(), days.end());
    // Bound last, because its placeholder follows those of the columns. The days may come in any
    // order.
    args.push_back(latest + "~");
    const Rows rows = base_.gateway().query(
        outer + " FROM (" + inner + " FROM stock_moves NOT INDEXED WHERE doc_date < ? GROUP BY item_id" + kValuationAccounts, args);
    return valuationByInventoryAccount(rows, days.size(), fallback);
}

std::map<std::int64_t, double> InventoryValuationService::openingMoveValues(const std::string& from, const std::string& to) {
    const std::int64_t fallback = defaultInventoryAccountId().value_or(0);
    const Rows rows = base_.gateway().query(
        std::string("SELECT v.v0 AS v0, i.inventory_account_id AS own, g.inventory_account_id AS grp FROM (SELECT item_id, "
                    "SUM(qty_in * unit_cost - qty_out * unit_cost) AS v0 FROM stock_moves WHERE doc_type = 'opening' "
                    "AND doc_date >= ? AND doc_date < ? GROUP BY item_id") +
            kValuationAccounts,
        {from, to + "~"});
    return valuationByInventoryAccount(rows, 1, fallback).front();
}

std::set<std::int64_t> InventoryValuationService::inventoryAccountIds(const std::set<std::int64_t>& ids) {
    std::set<std::int64_t> out = ids;
    if (auto d = defaultInventoryAccountId()) out.insert(*d);
    for (const auto& r : base_.gateway().query(
             "SELECT inventory_account_id AS a FROM items WHERE inventory_account_id IS NOT NULL UNION "
             "SELECT inventory_account_id FROM item_groups WHERE inventory_account_id IS NOT NULL"))
        out.insert(r.integer("a"));
    // Runs after all the inserts, since a 0 may come from the caller's set or from either table.
    out.erase(0);
    return out;
}

}  // namespace tesvar
