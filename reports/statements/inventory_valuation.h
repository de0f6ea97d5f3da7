#pragma once
// The value of the goods in stock per inventory ledger account, now or at the end of a given day, and the set
// of accounts that hold inventory. An item's inventory account is the one the posting engine posts its stock
// to (its own, else its group's, else the default acc.inventory), so the valuation and the ledger agree on
// where each item's stock sits. It only reads; failures of the gateway reach the caller unchanged.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounting/journals/generated_journals.h"

namespace tesvar {

class InventoryValuationService {
public:
    InventoryValuationService(DataGateway* gateway, LedgerContext context) : base_(gateway, std::move(context)) {}

    // The account whose code is acc.inventory (default "1232"), or none.
    std::optional<std::int64_t> defaultInventoryAccountId();
    // Without a date the current stock (quantity × average cost, zero quantities skipped); with a date the
    // moves up to the end of that day. Each value rounded to halalas; an item with no account anywhere is left
    // out, a value that rounds to 0 keeps its account.
    std::map<std::int64_t, double> stockValueByInventoryAccount(const std::optional<std::string>& date);
    // The values at the end of each of the days, in one pass over the moves.
    std::vector<std::map<std::int64_t, double>> stockValuesAtDays(const std::vector<std::string>& days);
    // The value of the opening-stock moves (an item card's or an import's) dated from..to, per account.
    std::map<std::int64_t, double> openingMoveValues(const std::string& from, const std::string& to);
    // The given ids, the default inventory account and every account named on items and item groups; never 0.
    std::set<std::int64_t> inventoryAccountIds(const std::set<std::int64_t>& ids);

private:
    LedgerServiceBase base_;
};

}  // namespace tesvar
