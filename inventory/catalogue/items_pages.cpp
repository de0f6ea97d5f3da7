/*
 * Serves the items list page by page, finds codes used more than once and builds the export rows.
 * setQuery fixes the filter and sort; loadItemsListPage then fetches a page and fills the balance
 * and move-count maps, which balance and moves read back by item id. Sorting by moves ranks the
 * matching ids in memory and keeps that order between pages, while other sorts are left to the
 * item search. The export takes the same kind of filter but reads its rows in one statement,
 * without paging.
 */
#include "inventory/catalogue/items_pages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "access/permissions/permission_check.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_search.h"

namespace tesvar {
namespace {

// For n = 3 this gives "?,?,?". For 0 it gives an empty string, so callers ask only when they have
// at least one id to bind.
std::string itemsPagesPlaceholders(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i == 0 ? "?" : ",?";
    return out;
}

std::int64_t intOf(const Value& v) { return toIntOrZero(v.loose()); }

}  // namespace

// Items without moves are absent from the map, so callers must read a missing id as 0. No ids at
// all (nullopt) reads the whole table, whereas an empty vector runs no query and returns an empty
// map.
std::map<std::int64_t, std::int64_t> countItemMoves(DataGateway& db, const std::optional<std::vector<std::int64_t>>& ids) {
    std::map<std::int64_t, std::int64_t> out;
    auto run = [&](const std::string& sql, const Args& args) {
        for (const Row& row : db.query(sql, args)) out[intOf(row["item_id"])] = intOf(row["documents"]);
    };
    if (!ids) {
        run("SELECT item_id, documents FROM _item_document_counts WHERE documents > 0", {});
        return out;
    }
    // Slicing bounds the number of parameters in one statement: with slices of 400, 950 ids are
    // read as 400, 400 and 150.
    for (std::size_t from = 0; from < ids->size(); from += kIdSliceSize) {
        const std::size_t to = std::min(ids->size(), from + kIdSliceSize);
        Args args(ids->begin() + static_cast<std::ptrdiff_t>(from), ids->begin() + static_cast<std::ptrdiff_t>(to));
        run("SELECT item_id, documents FROM _item_document_counts WHERE documents > 0 AND item_id IN (" +
                itemsPagesPlaceholders(to - from) + ")",
            args);
    }
    return out;
}

// The context is copied into context_ before it is moved into service_. This relies on context_
// being declared before service_ in the class; swapping them would copy from a moved-from object.
ItemsPages::ItemsPages(DataGateway& db, InventoryContext context)
    : db_(db), context_(context), service_(&db, std::move(context)) {}

// Dropping moveOrder_ makes the next page sorted by moves rank the ids again; otherwise it would
// follow the order of the previous filter. The balance and move-count maps are kept and
// overwritten as pages load.
void ItemsPages::setQuery(ItemListQuery query, std::string sortKey) {
    query_ = std::move(query);
    sort_ = sortKey.empty() ? "code" : std::move(sortKey);
    moveOrder_.reset();
}

// An item whose page has not been loaded also reads 0, so call this after loadItemsListPage has
// returned the item.
double ItemsPages::balance(std::int64_t itemId) const {
    const auto it = balances_.find(itemId);
    return it == balances_.end() ? 0 : it->second;
}

std::int64_t ItemsPages::moves(std::int64_t itemId) const {
    const auto it = moves_.find(itemId);
    return it == moves_.end() ? 0 : it->second;
}

std::vector<Item> ItemsPages::loadItemsListPage(int offset, int limit) {
    std::vector<Item> page;
    ItemSearchOptions options;
    options.groupId = query_.groupId;
    options.text = query_.text;
    options.securityLevel = query_.securityLevel;
    options.activeOnly = query_.activeOnly;
    options.withUnitPrices = false;
    if (sort_ == "moves") {
        // The ranking is built on the first page and reused by later ones, so counts that change
        // while the user scrolls cannot make an item repeat or vanish between pages. Asking for
        // offset 0 refreshes it.
        if (offset == 0 || !moveOrder_) {
            const auto counts = countItemMoves(db_, std::nullopt);
            std::vector<std::int64_t> ids =
                service_.searchItemIds(query_.groupId, query_.securityLevel, query_.activeOnly, query_.text);
            auto countOf = [&](std::int64_t id) {
                const auto it = counts.find(id);
                return it == counts.end() ? std::int64_t{0} : it->second;
            };
            // The ids come by code length, then code: a stable sort keeps that order among equal counts.
            std::stable_sort(ids.begin(), ids.end(), [&](std::int64_t a, std::int64_t b) { return countOf(a) > countOf(b); });
            // Counts are stored for the whole ranking here, which is why the count query near the
            // end is skipped for this sort.
            for (std::int64_t id : ids) moves_[id] = countOf(id);
            moveOrder_ = std::move(ids);
        }
        const auto& order = *moveOrder_;
        // An offset at or past the end leaves the page empty. The slice end is capped at the list
        // size: with 250 ids, offset 200 and limit 100 take positions 200 to 249.
        if (offset < static_cast<int>(order.size())) {
            const std::vector<std::int64_t> slice(order.begin() + offset,
                                                  order.begin() + std::min<std::size_t>(order.size(), std::size_t(offset + limit)));
            options.ids = slice;
            options.sortBy = "code";
            std::unordered_map<std::int64_t, Item> byId;
            // The search returns the slice in code order, so the items are keyed by id and then
            // picked in ranking order. An id the search no longer returns is skipped, which can
            // make the page shorter than the limit.
            for (Item& item : service_.searchItems(options)) byId.emplace(*item.id, std::move(item));
            for (std::int64_t id : slice)
                if (auto it = byId.find(id); it != byId.end()) page.push_back(std::move(it->second));
        }
    } else {
        options.sortBy = sort_;
        options.limit = limit;
        options.offset = offset;
        page = service_.searchItems(options);
    }
    if (page.empty()) return page;
    std::vector<std::int64_t> ids;
    Args args;
    for (const Item& item : page) {
        ids.push_back(*item.id);
        args.emplace_back(*item.id);
        // Items with no stock row in the allowed warehouses are missing from the SUM result.
        // Setting 0 first gives them a balance and clears any value left by an earlier load.
        balances_[*item.id] = 0;
    }
    // The warehouse clause narrows the sum to the context's data scopes, so the balance can be
    // lower than the item's full stock. The clause must not contain placeholders, since args holds
    // the item ids alone.
    const std::string sql = "SELECT item_id, SUM(qty) AS q FROM stock WHERE item_id IN (" + itemsPagesPlaceholders(ids.size()) + ")" +
                            allowedWarehousesClause(context_.dataScopes(), "warehouse_id") + " GROUP BY item_id";
    for (const Row& row : db_.query(sql, args)) balances_[intOf(row["item_id"])] = row.number("q");
    if (sort_ != "moves") {
        const auto counts = countItemMoves(db_, ids);
        for (std::int64_t id : ids) {
            const auto it = counts.find(id);
            moves_[id] = it == counts.end() ? 0 : it->second;
        }
    }
    return page;
}

// Stacks the code and the six barcode columns into one list of values, then groups equal ones. The
// count is of places, not items: a value that is one item's code and another's second barcode
// gives 2, with both places named. The most repeated values come first, which matters because the
// list stops at 500.
std::vector<DuplicateCode> findDuplicateCodes(DataGateway& db) {
    static const char* digits[] = {"١", "٢", "٣", "٤", "٥", "٦"};
    std::string sql =
        "WITH codes AS (  SELECT id, name, code AS v, 'الرمز' AS src FROM items   WHERE code IS NOT NULL AND TRIM(code) <> ''";
    for (int n = 1; n <= 6; ++n) {
        const std::string col = "barcode" + std::to_string(n);
        sql += " UNION ALL SELECT id, name, " + col + ", 'باركود " + digits[n - 1] + "' FROM items WHERE " + col +
               " IS NOT NULL AND TRIM(" + col + ") <> ''";
    }
    sql += ") SELECT v AS code, COUNT(*) AS n,  GROUP_CONCAT(name, ' · ') AS names,  GROUP_CONCAT(src, ' · ') AS places "
           "FROM codes GROUP BY v HAVING COUNT(*) > 1 ORDER BY COUNT(*) DESC, v LIMIT 500";
    std::vector<DuplicateCode> out;
    for (const Row& row : db.query(sql))
        out.push_back({row.text("code"), intOf(row["n"]), row.text("names"), row.text("places")});
    return out;
}

std::string exportNumberText(double value) {
    if (!std::isfinite(value)) return "";
    // The bound keeps the cast within the range of a 64-bit integer. So 12.0 becomes "12", 0.1
    // stays "0.1", and 1e15 goes to to_chars, which writes "1e+15".
    if (value == std::floor(value) && std::abs(value) < 1e15) return std::to_string(static_cast<std::int64_t>(value));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The order is a contract with exportItemRows, which fills its cells by position: a title added or
// moved here needs the same change there.
const std::vector<std::string>& itemExportTitles() {
    static const std::vector<std::string> titles = {
        "الرمز", "اسم المادة", "المجموعة", "الوحدة", "الباركود", "سعر الشراء", "سعر المبيع", "نسبة الضريبة", "الحد الأدنى",
        "مخزون أول المدة (الرصيد الافتتاحي)", "سعر المبيع شامل الضريبة", "سعر الشراء شامل الضريبة", "الرصيد الحالي",
        "سعر الجملة", "الوحدة الثانية", "معامل الوحدة الثانية", "باركود الوحدة الثانية", "سعر الوحدة الثانية",
        "متوسط التكلفة", "فعّالة"};
    return titles;
}

std::vector<std::vector<std::string>> exportItemRows(DataGateway& db, const InventoryContext& context,
                                                     const ItemListQuery& query, bool mayViewCost) {
    ItemService service(&db, context);
    const ItemSearchFilter filter = service.searchFilter(query.groupId, query.securityLevel, query.activeOnly, query.text);
    // Prices and stock are read by subqueries rather than joins, so several stock rows cannot
    // multiply an item's row. The filter runs inside the inner SELECT over items alone, where its
    // column names cannot clash with those of item_groups.
    const std::string sql =
        "SELECT i.code, i.name, g.name AS grp, i.unit1, i.barcode1, i.last_cost, i.avg_cost, i.tax_rate, i.min_qty, i.unit2, "
        "i.factor2, i.barcode2, i.is_active, (SELECT price FROM item_prices WHERE item_id = i.id AND level = 1) AS retail, "
        "(SELECT price FROM item_prices WHERE item_id = i.id AND level = 2) AS wholesale, "
        "(SELECT price FROM item_unit_prices WHERE item_id = i.id AND unit_no = 2 AND level = 1) AS unit2_price, "
        "(SELECT COALESCE(SUM(qty), 0) FROM stock WHERE item_id = i.id" +
        allowedWarehousesClause(context.dataScopes(), "warehouse_id") + ") AS on_hand FROM (SELECT * FROM items WHERE " +
        filter.where + ") i LEFT JOIN item_groups g ON g.id = i.group_id ORDER BY i.code";
    // A null becomes an empty cell while a stored 0 is written as "0", so a missing wholesale
    // price can be told from a price of zero.
    auto number = [](const Value& v) { return v.isNull() ? std::string() : exportNumberText(toDoubleOrZero(v.loose())); };
    auto text = [](const Value& v) { return v.isNull() ? std::string() : v.toText(); };
    std::vector<std::vector<std::string>> rows;
    for (const Row& r : db.query(sql, filter.args)) {
        const double factor2 = r.number("factor2");
        // Cells follow itemExportTitles. The three blanks after the minimum quantity hold the
        // places of opening stock and the two tax-inclusive prices. Without mayViewCost the
        // purchase price and average cost are blank too, but their cells remain so later columns
        // do not shift.
        rows.push_back({
            text(r["code"]), text(r["name"]), text(r["grp"]), text(r["unit1"]), text(r["barcode1"]),
            mayViewCost ? number(r["last_cost"]) : "", exportNumberText(r.number("retail")),
            number(r["tax_rate"]), number(r["min_qty"]), "", "", "", number(r["on_hand"]), number(r["wholesale"]),
            text(r["unit2"]), factor2 > 0 ? exportNumberText(factor2) : "", text(r["barcode2"]), number(r["unit2_price"]),
            mayViewCost ? number(r["avg_cost"]) : "", toBoolOrFalse(r["is_active"].loose()) ? "نعم" : "لا",
        });
    }
    return rows;
}

}  // namespace tesvar
