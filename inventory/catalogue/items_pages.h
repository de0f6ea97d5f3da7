#pragma once
// The items list's pages with each item's stock balance and number of moves, its sort by code, name or
// movement, the duplicated codes check and the rows of the items export.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/catalogue/item.h"
#include "inventory/catalogue/item_service.h"

namespace tesvar {

class DataGateway;

// The filter of the items list.
struct ItemListQuery {
    std::optional<std::int64_t> groupId;
    int securityLevel = 9;
    bool activeOnly = true;
    std::string text;
};

// Item id → number of distinct documents that moved it (its stock moves and invoice lines, a document found
// in both counted once), as the file keeps it with every write of those rows: a page's items cost a row each,
// however long they have moved. None: every item that has moved; ids: slices of at most 400.
std::map<std::int64_t, std::int64_t> countItemMoves(DataGateway& db, const std::optional<std::vector<std::int64_t>>& ids);

// The pages of the list with their balance and move-count maps.
class ItemsPages {
public:
    ItemsPages(DataGateway& db, InventoryContext context);

    static constexpr int kPageSize = 100;
    void setQuery(ItemListQuery query, std::string sortKey);
    const ItemListQuery& query() const { return query_; }
    const std::string& sortKey() const { return sort_; }
    // The page at (offset, limit); fills the balance and move-count maps.
    std::vector<Item> loadItemsListPage(int offset, int limit);
    double balance(std::int64_t itemId) const;
    std::int64_t moves(std::int64_t itemId) const;
    ItemService& service() { return service_; }

private:
    DataGateway& db_;
    InventoryContext context_;
    ItemService service_;
    ItemListQuery query_;
    std::string sort_ = "code";
    std::optional<std::vector<std::int64_t>> moveOrder_;
    std::map<std::int64_t, double> balances_;
    std::map<std::int64_t, std::int64_t> moves_;
};

// One value that more than one item row carries as code or barcode.
struct DuplicateCode {
    std::string code;
    std::int64_t n = 0;
    std::string names;
    std::string places;
};
std::vector<DuplicateCode> findDuplicateCodes(DataGateway& db);

// A number as the export writes it: no decimals when whole, else the shortest text that reads back the same.
std::string exportNumberText(double value);
// The 20 column titles of the items export.
const std::vector<std::string>& itemExportTitles();
// Every item matching the filter, ordered by code, as rows of 20 texts.
std::vector<std::vector<std::string>> exportItemRows(DataGateway& db, const InventoryContext& context,
                                                     const ItemListQuery& query, bool mayViewCost);

inline constexpr std::string_view kDuplicatesNone = "لا يوجد تكرار — كل رمز وباركود يخصّ صنفاً واحداً";
inline constexpr std::string_view kDuplicatesHint = "افتح بطاقة كل صنف وغيّر الرمز المكرّر — الحفظ يمنع التكرار من الآن";
inline constexpr std::string_view kExportNothing = "لا مواد في هذه التصفية";

}  // namespace tesvar
