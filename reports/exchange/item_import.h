#pragma once
// The items importer's reading of a row, apart from the run, so the rules of one row can be checked alone.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/catalogue/item.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kImportedOpeningStockNote = "رصيد افتتاحي - استيراد";
inline constexpr std::string_view kImportedOpeningStockDescription = "مخزون أول المدة — استيراد";

struct ImportedItemRow {
    Item item;
    double openingQty = 0;
    double unitCost = 0;  // of the opening stock: the row's purchase price without VAT
};

// The largest item code that reads as an integer; 0 when none does.
std::int64_t maxNumericItemCode(DataGateway& gateway);

// What a run prepares once (groups by name, the default group, the VAT rate, the code counter) and the
// reading of one row with it.
class ItemImportPlan {
public:
    ItemImportPlan(DataGateway& gateway, const LedgerContext& context);
    // None for a row without a name. With the stored item, only the cells the row fills change it; without
    // it, a new item (a row without code takes the next number after the largest numeric code). A price
    // with VAT wins over the plain one and is taken out of VAT at the item's rate (4 decimals).
    std::optional<ImportedItemRow> itemFromImportRow(const std::vector<std::string>& row, const std::optional<Item>& stored);
    // The group names new items gave that no group carries, with the items («name (code)», in row order) each
    // sent to the default group: the run says so at its end, naming them, rather than filing them away
    // without a word.
    const std::map<std::string, std::vector<std::string>>& unknownGroups() const { return unknownGroups_; }
    // The default group's name; empty when the company has no group.
    const std::string& defaultGroupName() const { return defaultGroupName_; }

private:
    double netPrice(const std::vector<std::string>& row, std::size_t plainColumn, std::size_t withTaxColumn, double rate) const;

    std::map<std::string, std::int64_t> groupsByName_;
    std::optional<std::int64_t> defaultGroup_;
    std::string defaultGroupName_;
    std::map<std::string, std::vector<std::string>> unknownGroups_;
    bool taxEnabled_ = true;
    // tax.price_includes while tax is charged: stored sale prices hold their VAT.
    bool salePricesIncludeTax_ = false;
    double defaultRate_ = 0;
    std::int64_t codeCounter_ = 0;
};

// Under perpetual inventory: one journal for the opening stock a run brought, each item's value debited to
// its inventory account (its own, its group's, else acc.inventory) and the total credited to the
// opening-balances account. Returns its id; none when nothing was posted (a log line says why on failure).
std::optional<std::int64_t> postOpeningStockJournal(DataGateway& gateway, const InventoryContext& context,
                                                    std::optional<std::int64_t> userId, const std::string& today,
                                                    const std::map<std::int64_t, double>& valueByItem,
                                                    std::vector<std::string>& log);

}  // namespace tesvar
