#include "reports/statements/inventory_valuation.h"

#include "accounting/common/amounts.h"
#include "accounting/posting/posting_engine.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

std::optional<std::int64_t> InventoryValuationService::defaultInventoryAccountId() {
    auto account = base_.accounts().findAccountByCode(base_.settingOr("acc.inventory", "1232"));
    if (!account || !account->id || *account->id == 0) return std::nullopt;
    return account->id;
}

std::map<std::int64_t, double> InventoryValuationService::stockValueByInventoryAccount(const std::optional<std::string>& date) {
    const std::int64_t fallback = defaultInventoryAccountId().value_or(0);
    // Summed per item in SQL, then each item placed on its account by the posting engine's own rule.
    static const std::string kAccounts =
        "SELECT v.value AS value, i.inventory_account_id AS own, g.inventory_account_id AS grp FROM (";
    static const std::string kJoin = ") v JOIN items i ON i.id = v.item_id LEFT JOIN item_groups g ON g.id = i.group_id";
    Rows rows;
    if (!date) {
        rows = base_.gateway().query(kAccounts + "SELECT item_id, SUM(qty * avg_cost) AS value FROM stock WHERE qty <> 0 "
                                                 "GROUP BY item_id" + kJoin);
    } else {
        // On or before the day, also a move whose date carries a time of that day.
        rows = base_.gateway().query(kAccounts + "SELECT item_id, SUM(qty_in * unit_cost - qty_out * unit_cost) AS value "
                                                 "FROM stock_moves WHERE doc_date < ? GROUP BY item_id" + kJoin,
                                     {*date + "~"});
    }
    std::map<std::int64_t, double> sums;
    for (const auto& r : rows) {
        const std::int64_t account = itemOrGroupAccount(r["own"], r["grp"]).value_or(fallback);
        if (account == 0) continue;
        sums[account] += toDoubleOrZero(r["value"]);
    }
    for (auto& [account, value] : sums) value = roundToHalalas(value);
    return sums;
}

std::set<std::int64_t> InventoryValuationService::inventoryAccountIds(const std::set<std::int64_t>& ids) {
    std::set<std::int64_t> out = ids;
    if (auto d = defaultInventoryAccountId()) out.insert(*d);
    for (const auto& r : base_.gateway().query(
             "SELECT inventory_account_id AS a FROM items WHERE inventory_account_id IS NOT NULL UNION "
             "SELECT inventory_account_id FROM item_groups WHERE inventory_account_id IS NOT NULL"))
        out.insert(toIntOrZero(r["a"]));
    out.erase(0);
    return out;
}

}  // namespace tesvar
