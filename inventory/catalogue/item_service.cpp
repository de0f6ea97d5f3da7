/*
 * Answers item searches, loads items with their prices, costs and stock, and saves, deactivates or
 * deletes them through one gateway. A search builds its condition in searchFilter, which decides
 * whether the text index can narrow it; searchItems then picks one of three query shapes and
 * attaches the prices in a second step. The service remembers between calls whether the index
 * table exists and which words are too common to look up. Writes first ask for the edit right, do
 * their work in a transaction where several statements belong together, and write the audit entry
 * after that. Stock reads are limited to the warehouses of the context's data scopes.
 */
#include "inventory/catalogue/item_service.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "access/permissions/permission_check.h"
#include "accounting/posting/trade_document.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/visible_text.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/text_indexes.h"
#include "inventory/catalogue/item_search.h"

namespace tesvar {

namespace {

// Keeps the first occurrence of each id in the caller's order: {5, 3, 5} gives {5, 3}. The set
// only answers whether an id was seen; the vector carries the order.
std::vector<std::int64_t> distinctIds(const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> out;
    std::unordered_set<std::int64_t> seen;
    for (std::int64_t id : ids) {
        if (seen.insert(id).second) out.push_back(id);
    }
    return out;
}

// The inside of an IN list: 3 gives "?,?,?" and 0 gives an empty text. The callers leave before
// this point when they have no ids.
std::string marks(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += i ? ",?" : "?";
    return out;
}

// Calls f(slice) for consecutive slices of at most kIdSliceSize ids.
template <class F>
void forEachSlice(const std::vector<std::int64_t>& ids, F&& f) {
    // An empty list never calls f, so no statement with an empty IN list is built. Slicing bounds
    // the number of bound arguments in one statement however many ids the caller passes.
    for (std::size_t start = 0; start < ids.size(); start += kIdSliceSize) {
        // The last slice is simply shorter; the end never runs past the list.
        const std::size_t end = std::min(ids.size(), start + kIdSliceSize);
        f(std::vector<std::int64_t>(ids.begin() + static_cast<std::ptrdiff_t>(start), ids.begin() + static_cast<std::ptrdiff_t>(end)));
    }
}

// One argument per id in list order, the counterpart of marks(ids.size()). The two must be built
// from the same slice, or the number of "?" and of arguments differ.
Args idArgs(const std::vector<std::int64_t>& ids) {
    Args args;
    args.reserve(ids.size());
    for (std::int64_t id : ids) args.emplace_back(id);
    return args;
}

double priceValue(const Value& v) { return toDoubleOrZero(v.loose()); }
int intValue(const Value& v) { return static_cast<int>(toIntOrZero(v.loose())); }

// An empty text is no number here, so a code that consists of the prefix alone does not count in a
// series. Signs, blanks and non-ASCII digits are refused too, which a number parser might let
// through.
bool itemAllDigits(std::string_view text) {
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Pads with zeros but never cuts: 7 at width 4 gives "0007", 12345 stays "12345". A series
// therefore runs on past 9999 with longer codes. Meant for the positive numbers nextItemCode
// counts with.
std::string leftPadded(std::int64_t number, std::size_t width) {
    std::string digits = std::to_string(number);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// One place an item may be used. Table and column are pasted into the SQL text, so they have to be
// constants of this source and never input; the refusal is what the user reads when a row is
// found.
struct UsageRule {
    const char* table;
    const char* column;
    const char* refusal;
};

constexpr const char* kMoves = "لا يمكن حذف المادة: عليها حركة مستودعية — عطّلها بدل حذفها";
constexpr const char* kHeld = "لا يمكن حذف المادة: في طلبات معلّقة في نقطة البيع — عطّلها بدل حذفها";
// A stock balance (a quantity, summed over the warehouses) at or below this is what rounding leaves of units
// that went out again.
constexpr double kNoStockBalanceAtOrBelow = 0.0001;
constexpr const char* kBalance = "لا يمكن حذف المادة: لها رصيد في المستودع — عطّلها بدل حذفها";
// deleteItem looks for this exact text inside the database error to recognise the delete trigger's
// refusal. The wording has to stay the same as what the trigger raises, or the refusal surfaces as
// a plain exception.
constexpr const char* kTriggerRefusal = "لا يمكن حذف المادة: عليها حركة أو رصيد — عطّلها بدل حذفها";

// The tables of the trading, stock and point-of-sale modules, asked in one statement with the balance.
// The last rule looks at other items only, so an item that consumes itself never blocks its own delete.
constexpr UsageRule kCoreUsageRules[] = {
    {"invoice_lines", "item_id", "لا يمكن حذف المادة: مستخدمة في فواتير أو مستندات — عطّلها بدل حذفها"},
    {"invoice_lines", "consume_item_id", "لا يمكن حذف المادة: تُصرف من مخزونها أصنافٌ في فواتير — عطّلها بدل حذفها"},
    {"stock_moves", "item_id", kMoves},
    {"cost_layers", "item_id", kMoves},
    {"stock_take_lines", "item_id", "لا يمكن حذف المادة: داخلة في جرد — عطّلها بدل حذفها"},
    {"item_serials", "item_id", "لا يمكن حذف المادة: لها أرقام تسلسلية — عطّلها بدل حذفها"},
    {"held_order_lines", "item_id", kHeld},
    {"held_order_lines", "consume_item_id", kHeld},
    {"rest_order_lines", "item_id", "لا يمكن حذف المادة: في طلبات المطعم — عطّلها بدل حذفها"},
    {"bom_lines", "item_id", "لا يمكن حذف المادة: داخلة في نموذج تصنيع — عطّلها بدل حذفها"},
    {"boms", "item_id", "لا يمكن حذف المادة: لها نموذج تصنيع — عطّلها بدل حذفها"},
    {"assets", "item_id", "لا يمكن حذف المادة: مرتبطة بأصل ثابت — عطّلها بدل حذفها"},
    {"items", "consume_item_id", "لا يمكن حذف المادة: يُصرف من مخزونها صنفٌ آخر عند بيعه — عطّلها بدل حذفها"},
};
// The position of the {"items", "consume_item_id"} rule, counted from 0 in kCoreUsageRules. A rule
// inserted before it moves it, and this number has to move along; otherwise the "id <> ?"
// exclusion lands on another table.
constexpr std::size_t kSelfRule = 12;

// The tables of modules a company may lack; asked one by one, a missing table counting as no use.
constexpr UsageRule kModuleUsageRules[] = {
    {"pharmacy_dispense_lines", "item_id", "لا يمكن حذف المادة: صُرفت في الصيدلية — عطّلها بدل حذفها"},
    {"prescription_lines", "item_id", "لا يمكن حذف المادة: موصوفة في وصفات طبّية — عطّلها بدل حذفها"},
    {"med_orders", "item_id", "لا يمكن حذف المادة: في أوامر أدوية المرضى — عطّلها بدل حذفها"},
    {"rasd_events", "item_id", "لا يمكن حذف المادة: عليها حركات رصد — عطّلها بدل حذفها"},
    {"service_catalog", "item_id", "لا يمكن حذف المادة: مرتبطة بخدمة في دليل الخدمات — عطّلها بدل حذفها"},
    {"htl_trx_codes", "item_id", "لا يمكن حذف المادة: مرتبطة برمز حركة في الفندق — عطّلها بدل حذفها"},
};

// With self the statement has two "?" and both take the item's id: the first finds the users of
// the item, the second leaves out the item's own row.
std::string countSql(const UsageRule& rule, bool self) {
    std::string sql = std::string("SELECT COUNT(*) FROM ") + rule.table + " WHERE " + rule.column + " = ?";
    if (self) sql += " AND id <> ?";
    return sql;
}

// The wanted text may sit in the message itself or only in the cause a DbException carries, so
// both are searched. A substring is enough because the database may wrap its own words around it.
bool mentions(const std::exception& e, std::string_view text) {
    if (std::string_view(e.what()).find(text) != std::string_view::npos) return true;
    if (const auto* db = dynamic_cast<const DbException*>(&e)) {
        if (db->cause() && db->cause()->find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// Empty when nothing matched and also when several items share the barcode: the caller then has to
// let the user choose instead of taking the first. The one match may be an inactive item, since
// findItemsByBarcode returns those too.
std::optional<Item> singleBarcodeMatch(const BarcodeMatches& matches) {
    if (matches.items.size() != 1) return std::nullopt;
    return matches.items.front();
}

ItemService::ItemService(DataGateway* gateway, InventoryContext context)
    : db_(requireGateway(gateway)), context_(std::move(context)) {}

// Called first in each of the writing methods, before anything is read or changed, so a user
// without the right leaves no trace in the data.
void ItemService::requireEditRight() const {
    if (!context_.allowed("items.edit")) throw ValidationError(std::string(kNoItemsEditRight));
}

// ---- search ----

bool ItemService::prepareTextIndex() {
    try {
        // The table is looked up once and either answer is remembered, so an index created later
        // is not noticed by this object. If the lookup itself throws, nothing is remembered and
        // the next search asks again. Catching up, on the other hand, runs for every search,
        // because items may have changed since the last one.
        if (!hasTextIndex_)
            hasTextIndex_ = queryInt(db_, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'search_items'") > 0;
        if (!*hasTextIndex_) return false;
        return catchUpTextIndex(db_, TextIndex::items);
    } catch (const std::exception&) {
        // A file opened read-only, or one whose SQLite cannot write the index: the search still answers.
        return false;
    }
}

namespace {

// A word the text index finds in at least a quarter of the items (and in this many at least) is broad.
constexpr std::int64_t kBroadWordMinMatches = 2000;
// When this many answers are held the whole cache is emptied rather than trimmed. That also lets
// old answers be measured again as the catalogue grows.
constexpr std::size_t kBroadWordsKept = 64;

}  // namespace

// Tells whether looking a word up in the text index would be wasted effort because it matches too
// much. A wrong answer only costs time: the LIKE parts still decide which items match.
bool ItemService::isBroadTextIndexWord(const std::string& word) {
    if (const auto it = broadWords_.find(word); it != broadWords_.end()) return it->second;
    bool broad = false;
    bool byTheList = false;
    try {
        // The highest id stands in for the number of items, because reading it needs no count over
        // the table. Deleted items make it too high, which only raises the threshold a little.
        const std::int64_t items = queryInt(db_, "SELECT COALESCE(MAX(id), 0) FROM items");
        // With 40000 items a word is broad from 10000 matches; with 5000 items a quarter would be
        // 1250, so the minimum of 2000 applies.
        const std::int64_t enough = std::max(kBroadWordMinMatches, items / 4);
        // The matches are counted only up to that many.
        const std::int64_t matches = queryInt(
            db_, "SELECT COUNT(*) FROM (SELECT 1 FROM search_items WHERE search_items MATCH ? LIMIT ?)", {textIndexQuery(word), enough});
        broad = matches >= enough;
        // Rows the index has yet to take in are candidates of every word: while many are listed the index
        // narrows nothing. That answer holds only until the list is taken in, so it is not kept.
        if (!broad) {
            // Only the gap up to the threshold is looked for: with a threshold of 2000 and 1500
            // matches, 500 waiting rows make the word broad. The limit is above zero here because
            // matches is below enough.
            byTheList = queryInt(db_, "SELECT COUNT(*) FROM (SELECT 1 FROM search_items_pending LIMIT ?)", {enough - matches}) >=
                        enough - matches;
            broad = byTheList;
        }
    } catch (const std::exception&) {
        broad = false;  // the index then narrows as it always did
    }
    // Leaves before the cache is written, so the word is measured afresh at the next search. Every
    // other answer is kept, including the "not broad" that follows a failed query.
    if (byTheList) return true;
    if (broadWords_.size() >= kBroadWordsKept) broadWords_.clear();
    broadWords_.emplace(word, broad);
    return broad;
}

// Builds the condition the search, the count and the id list share, so that all three agree on
// which items match. narrowed may be null; it receives true when at least one word is really
// looked up in the index, and searchItems chooses its query shape by it.
ItemSearchFilter ItemService::searchFilter(std::optional<std::int64_t> groupId, int securityLevel, bool activeOnly,
                                           std::string_view text, bool* narrowed) {
    // A blank text stops at the first test, so plain browsing of the catalogue neither looks for
    // the index nor brings it up to date.
    const bool indexed = !utf8::trim(text).empty() && prepareTextIndex();
    std::vector<std::string> broad;
    bool narrows = false;
    if (indexed)
        for (const std::string& word : textIndexWords(text)) {
            // One word that is not broad is enough to narrow the whole search, since the words are
            // joined with AND. Broad words are handed on so that they get their LIKE part only. A
            // text of short words alone leaves the loop empty and narrows nothing.
            if (isBroadTextIndexWord(word)) broad.push_back(word);
            else narrows = true;
        }
    if (narrowed) *narrowed = narrows;
    return buildItemSearchFilter(groupId, securityLevel, activeOnly, text, indexed, broad);
}

namespace {

// How many items, in code order, the short-text search looks through for items that hold the text inside a
// word before it compares every item instead: a small window first, the large one only when the small one
// held at least a tenth of what the page needs.
constexpr int kSmallCodeOrderWindow = 2000;
constexpr int kLargeCodeOrderWindow = 20000;

// Strings argument lists together in the order given. The "?" are bound by position, so the order
// here has to repeat the order in which the pieces of SQL are put together.
Args joined(std::initializer_list<const Args*> lists) {
    Args out;
    for (const Args* list : lists) out.insert(out.end(), list->begin(), list->end());
    return out;
}

}  // namespace

// Returns the first count ids of the match order, or nothing when the windows cannot prove the
// page; the caller then runs the ordinary query. Valid only for the default match order and for
// texts too short for barcodes.
std::optional<std::vector<std::int64_t>> ItemService::shortTextPage(const ItemSearchFilter& filter, std::string_view text,
                                                                    int count) {
    const std::string rank = itemSearchRankOrder(text);
    const Args rankArgs = itemSearchRankArgs(text);
    // The match order puts every item whose code or name begins with the text (classes 0 to 2) before the
    // items that only hold it inside (class 3), and orders class 3 by code alone. When the first items in
    // code order already hold `count` of class 3, those are the first of class 3 overall, so the page is
    // certain without comparing the rest with the words: only the beginnings of the codes and names are
    // compared, which stops at their first letter. The window reads the narrow search index in its order.
    auto insideOf = [&](int window) {
        // The limit of the inner select applies before the condition, so at most window items are
        // compared with the words. It has to list each column the condition and the match order
        // name; barcodes can be missing because texts this short do not search them.
        return db_.query("SELECT id FROM (SELECT id, code, name, name_lat, is_active, security_level, group_id, pos_sort "
                         "FROM items ORDER BY LENGTH(code), code LIMIT " + std::to_string(window) + ") WHERE " +
                             filter.where + " AND " + rank + " = 3 ORDER BY LENGTH(code), code LIMIT " + std::to_string(count),
                         joined({&filter.args, &rankArgs}));
    };
    const std::size_t needed = static_cast<std::size_t>(count);
    Rows inside = insideOf(kSmallCodeOrderWindow);
    // Example for a page of 50: 50 or more hits in the small window settle it at once. With 4
    // hits, 4 * 10 = 40 is below 50 and the large window is not tried; with 5 hits it is, and must
    // then hold 50 itself.
    if (inside.size() < needed) {
        const std::size_t windows = kLargeCodeOrderWindow / kSmallCodeOrderWindow;
        if (inside.size() * windows < needed) return std::nullopt;
        inside = insideOf(kLargeCodeOrderWindow);
        if (inside.size() < needed) return std::nullopt;
    }
    const Args beginsArgs = itemSearchBeginsArgs(text);
    // Classes 0 to 2 over all items, best class first. The arguments follow the text: the
    // beginnings, the filter, then the match order in the ORDER BY.
    const Rows beginning = db_.query("SELECT id FROM items WHERE " + itemSearchBeginsCondition() + " AND " + filter.where +
                                         " ORDER BY " + rank + ", LENGTH(code), code LIMIT " + std::to_string(count),
                                     joined({&beginsArgs, &filter.args, &rankArgs}));
    std::vector<std::int64_t> ids;
    // The beginnings come first and the class 3 items fill what is left: for a page of 50 with 12
    // beginnings, 38 come from the window. No id can come up twice, because an item has a single
    // class. The cast gives both pointers one type, which the braced list needs.
    for (const Rows* rows : {&beginning, static_cast<const Rows*>(&inside)})
        for (const Row& row : *rows) {
            if (ids.size() == static_cast<std::size_t>(count)) break;
            ids.push_back(row.integer("id"));
        }
    return ids;
}

// Three routes lead to the items: the short-text page, a page chosen by ids first, and the direct
// query. All end in finish, which loads the prices. Unit prices and costs are loaded only on
// request, so an item from a search without them is not complete enough to pass to saveItem.
std::vector<Item> ItemService::searchItems(const ItemSearchOptions& o) {
    const int level = o.securityLevel.value_or(context_.securityLevel());
    const bool hasText = !utf8::trim(o.text).empty();
    bool narrowed = false;
    ItemSearchFilter filter = searchFilter(o.groupId, level, o.activeOnly, o.text, &narrowed);
    if (o.ids) {
        // An empty id list means "none of them" and gives no items, while an absent list means no
        // restriction at all.
        if (o.ids->empty()) return {};
        // Appended at the end of the condition, with the ids appended at the end of its arguments,
        // so text and arguments stay in step for each of the routes below.
        filter.where += " AND id IN (" + marks(o.ids->size()) + ")";
        for (std::int64_t id : *o.ids) filter.args.emplace_back(id);
    }
    // A missing limit, or one below 1, means the whole result; the offset is then not used either.
    const bool limited = o.limit && *o.limit >= 1;
    // Without a word the text index narrows every item is compared with the words.
    const bool comparesEveryItem = !narrowed;
    std::vector<Item> items;
    // Has to be the last step of each route, as it empties items into the result. The explicit
    // move is needed because items is captured by reference: returning it by name would copy the
    // whole list.
    auto finish = [&]() -> std::vector<Item> {
        loadLevelPrices(items);
        if (o.withUnitPrices) loadUnitPricesAndCosts(items);
        return std::move(items);
    };

    // The shortcut knows only the plain match order, so a chosen sort or the point-of-sale order
    // rules it out. So does a text long enough for barcodes, whose columns the windows do not
    // carry.
    if (limited && comparesEveryItem && hasText && !o.sortBy && !o.posOrder && !isBarcodeLengthText(o.text)) {
        const int offset = std::max(0, o.offset);
        // The page is certain only from the first match on, so the rows before the offset are
        // asked for as well and dropped below: limit 50 at offset 100 asks for 150 ids and keeps
        // the last 50.
        if (auto ids = shortTextPage(filter, utf8::trim(o.text), *o.limit + offset)) {
            if (static_cast<int>(ids->size()) <= offset) return finish();
            ids->erase(ids->begin(), ids->begin() + offset);
            // An IN list gives rows in no promised order. The rows are collected by id first and
            // then picked in the order of ids, which restores the match order.
            std::unordered_map<std::int64_t, Item> byId;
            forEachSlice(*ids, [&](const std::vector<std::int64_t>& slice) {
                for (const Row& row : db_.query("SELECT * FROM items WHERE id IN (" + marks(slice.size()) + ")", idArgs(slice))) {
                    Item item = itemFromRow(row);
                    const std::int64_t id = item.id.value_or(0);
                    byId.emplace(id, std::move(item));
                }
            });
            for (std::int64_t id : *ids)
                if (auto it = byId.find(id); it != byId.end()) items.push_back(std::move(it->second));
            return finish();
        }
    }

    // Items without a position of their own sort behind those that have one. The piece starts with
    // a blank and ends with a comma, so it fits between the other parts of the ORDER BY, and being
    // empty it leaves them valid.
    const std::string pos = o.posOrder ? " CASE WHEN pos_sort > 0 THEN pos_sort ELSE 999999 END," : "";
    std::string order;
    Args orderArgs;
    // A chosen sort overrides both the match order and the point-of-sale order. Any value other
    // than "name" sorts by code. Length before text puts "9" before "10".
    if (o.sortBy) {
        order = *o.sortBy == "name" ? " ORDER BY name, LENGTH(code), code" : " ORDER BY LENGTH(code), code";
    } else if (hasText) {
        order = " ORDER BY " + itemSearchRankOrder(o.text) + "," + pos + " LENGTH(code), code";
        // Filled only in this branch, the one whose ORDER BY contains "?".
        orderArgs = itemSearchRankArgs(o.text);
    } else {
        order = " ORDER BY" + pos + " LENGTH(code), code";
    }
    std::string page;
    if (limited) {
        page = " LIMIT " + std::to_string(*o.limit);
        if (o.offset >= 1) page += " OFFSET " + std::to_string(o.offset);
    }
    std::string sql;
    if (limited && comparesEveryItem) {
        // The page is chosen by ids first: that pass reads only the narrow search index of items, and the
        // full rows are read for the page alone. The codes are unique, so the order is total and the page
        // sorted again keeps it.
        sql = "SELECT * FROM items WHERE id IN (SELECT id FROM items WHERE " + filter.where + order + page + ")" + order;
    } else {
        // Taken when the index already leaves few candidates, or when the whole result is wanted
        // anyway: choosing ids first would then only add a second pass.
        sql = "SELECT * FROM items WHERE " + filter.where + order + page;
    }
    // In the two-pass statement the ORDER BY appears twice, once inside choosing the page and once
    // outside sorting it, so its arguments are bound twice after those of the filter. The choice
    // here must use the same test as the one that built the SQL.
    const Args args = limited && comparesEveryItem ? joined({&filter.args, &orderArgs, &orderArgs})
                                                   : joined({&filter.args, &orderArgs});
    for (const Row& row : db_.query(sql, args)) items.push_back(itemFromRow(row));
    return finish();
}

// Uses the same condition as searchItems, so the total fits its pages when the same group, level
// and text are passed. A restriction by ids is not part of this count.
std::int64_t ItemService::countItems(std::optional<std::int64_t> groupId, int securityLevel, bool activeOnly,
                                     std::string_view text) {
    const ItemSearchFilter filter = searchFilter(groupId, securityLevel, activeOnly, text);
    return queryInt(db_, "SELECT COUNT(*) FROM items WHERE " + filter.where, filter.args);
}

// All matching ids without a limit, in code order even when there is a text; the match order of
// searchItems does not apply here.
std::vector<std::int64_t> ItemService::searchItemIds(std::optional<std::int64_t> groupId, int securityLevel,
                                                     bool activeOnly, std::string_view text) {
    const ItemSearchFilter filter = searchFilter(groupId, securityLevel, activeOnly, text);
    std::vector<std::int64_t> ids;
    for (const Row& row : db_.query("SELECT id FROM items WHERE " + filter.where + " ORDER BY LENGTH(code), code", filter.args))
        ids.push_back(row.integer("id"));
    return ids;
}

// ---- reads by id and prices ----

std::optional<Item> ItemService::getItemById(std::int64_t id) {
    // Looks at the id alone: neither the security level nor the active flag is tested, so an
    // inactive item is returned as well.
    const Rows rows = db_.query("SELECT * FROM items WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    Item item = itemFromRow(rows.front());
    loadItemPrices(item);
    return item;
}

// Each id is read once however often it is passed, and an id without an item is missing from the
// result. The map is sorted by id, so a caller who needs its own order has to walk its own list.
std::map<std::int64_t, Item> ItemService::getItemsByIds(const std::vector<std::int64_t>& ids) {
    const std::vector<std::int64_t> distinct = distinctIds(ids);
    if (distinct.empty()) return {};
    std::vector<Item> items;
    forEachSlice(distinct, [&](const std::vector<std::int64_t>& slice) {
        for (const Row& row : db_.query("SELECT * FROM items WHERE id IN (" + marks(slice.size()) + ")", idArgs(slice)))
            items.push_back(itemFromRow(row));
    });
    loadLevelPrices(items);
    loadUnitPricesAndCosts(items);
    std::map<std::int64_t, Item> out;
    for (Item& item : items) {
        const std::int64_t id = item.id.value_or(0);
        out.insert_or_assign(id, std::move(item));
    }
    return out;
}

void ItemService::loadItemPrices(Item& item) {
    item.levelPrices.clear();
    // An item not saved yet has no rows to read. Its level prices are emptied, but unit prices and
    // costs it already holds are kept.
    if (item.isNew()) return;
    item.unitPrices.clear();
    item.unitCosts.clear();
    const std::int64_t id = *item.id;
    // Three tables in one statement; k tells them apart. For k = 0, a is the level; for k = 1, a
    // is the unit and b the level; for k = 2, a is the unit and v its cost.
    const Rows rows = db_.query(
        "SELECT 0 AS k, level AS a, 0 AS b, price AS v FROM item_prices WHERE item_id = ? UNION ALL "
        "SELECT 1, unit_no, level, price FROM item_unit_prices WHERE item_id = ? UNION ALL "
        "SELECT 2, unit_no, 0, cost FROM item_unit_costs WHERE item_id = ?",
        {id, id, id});
    for (const Row& row : rows) {
        const int k = intValue(row["k"]);
        const int a = intValue(row["a"]);
        const int b = intValue(row["b"]);
        const double v = priceValue(row["v"]);
        if (k == 0) {
            item.levelPrices[a] = v;
        } else if (k == 1) {
            item.unitPrices[a][b] = v;
        } else {
            item.unitCosts[a] = v;
        }
    }
}

// The list version of the level prices: one query per slice instead of one per item. byId holds
// pointers into items, so the vector must not grow or move while they are in use.
void ItemService::loadLevelPrices(std::vector<Item>& items) {
    std::unordered_map<std::int64_t, Item*> byId;
    std::vector<std::int64_t> ids;
    for (Item& item : items) {
        item.levelPrices.clear();
        if (item.isNew()) continue;
        // insert_or_assign reports true only for a new id, so each id is asked for once. The
        // pointer ends at the last item with that id, which is why the list should hold an id only
        // once.
        if (byId.insert_or_assign(*item.id, &item).second) ids.push_back(*item.id);
    }
    if (ids.empty()) return;
    forEachSlice(ids, [&](const std::vector<std::int64_t>& slice) {
        for (const Row& row : db_.query("SELECT item_id, level, price FROM item_prices WHERE item_id IN (" + marks(slice.size()) + ")",
                                        idArgs(slice))) {
            auto it = byId.find(row.integer("item_id"));
            if (it != byId.end()) it->second->levelPrices[intValue(row["level"])] = priceValue(row["price"]);
        }
    });
}

void ItemService::loadUnitPricesAndCosts(std::vector<Item>& items) {
    std::unordered_map<std::int64_t, Item*> byId;
    std::vector<std::int64_t> ids;
    for (Item& item : items) {
        if (item.isNew()) continue;
        if (byId.insert_or_assign(*item.id, &item).second) ids.push_back(*item.id);
    }
    if (ids.empty()) return;
    // Comes after the early return, so a list of nothing but unsaved items keeps its unit prices.
    // As soon as one item is saved, the maps of all items in the list are emptied before reading.
    for (Item& item : items) {
        item.unitPrices.clear();
        item.unitCosts.clear();
    }
    forEachSlice(ids, [&](const std::vector<std::int64_t>& slice) {
        const std::string in = " WHERE item_id IN (" + marks(slice.size()) + ")";
        const Args args = idArgs(slice);
        for (const Row& row : db_.query("SELECT item_id, unit_no, level, price FROM item_unit_prices" + in, args)) {
            auto it = byId.find(row.integer("item_id"));
            if (it != byId.end()) it->second->unitPrices[intValue(row["unit_no"])][intValue(row["level"])] = priceValue(row["price"]);
        }
        for (const Row& row : db_.query("SELECT item_id, unit_no, cost FROM item_unit_costs" + in, args)) {
            auto it = byId.find(row.integer("item_id"));
            if (it != byId.end()) it->second->unitCosts[intValue(row["unit_no"])] = priceValue(row["cost"]);
        }
    });
}

// Gives every distinct id an entry, 0 for an id without an item. The order of choice is the cost
// of the method, then the warehouse's average, then the item's own average; a cost counts only
// when above zero.
std::map<std::int64_t, double> ItemService::itemCostsForMethod(const std::vector<std::int64_t>& ids, std::string_view method,
                                                              std::optional<std::int64_t> warehouseId) {
    const std::vector<std::int64_t> distinct = distinctIds(ids);
    if (distinct.empty()) return {};
    // Only these two words choose a column, and the column name comes from here, so the caller's
    // text never enters the SQL. Any other method selects a constant 0 and so falls through to the
    // averages.
    const std::string column = method == "last" ? "last_cost" : method == "max" ? "max_cost" : "";
    const std::string price = column.empty() ? "0" : "COALESCE(" + column + ", 0)";
    struct Costs {
        double average = 0;
        double method = 0;
    };
    std::unordered_map<std::int64_t, Costs> items;
    std::unordered_map<std::int64_t, double> warehouse;
    forEachSlice(distinct, [&](const std::vector<std::int64_t>& slice) {
        const Args args = idArgs(slice);
        for (const Row& row : db_.query("SELECT id, COALESCE(avg_cost, 0) AS a, " + price + " AS p FROM items WHERE id IN (" +
                                            marks(slice.size()) + ")",
                                        args))
            items[row.integer("id")] = {priceValue(row["a"]), priceValue(row["p"])};
        if (warehouseId) {
            // The warehouse goes in front because its "?" stands before the IN list in the
            // statement.
            Args withWarehouse{*warehouseId};
            withWarehouse.insert(withWarehouse.end(), args.begin(), args.end());
            for (const Row& row : db_.query("SELECT item_id, avg_cost FROM stock WHERE warehouse_id = ? AND item_id IN (" +
                                                marks(slice.size()) + ")",
                                            withWarehouse))
                warehouse[row.integer("item_id")] = priceValue(row["avg_cost"]);
        }
    });
    std::map<std::int64_t, double> out;
    for (std::int64_t id : distinct) {
        const auto item = items.find(id);
        if (item == items.end()) {
            out[id] = 0;
            continue;
        }
        if (item->second.method > 0) {
            out[id] = item->second.method;
            continue;
        }
        const auto w = warehouse.find(id);
        // Example for "last" with a last cost of 0 and an item average of 10: a warehouse average
        // of 9 gives 9, while no stock row, a warehouse average of 0 or no warehouse given gives
        // 10.
        out[id] = w != warehouse.end() && w->second > 0 ? w->second : item->second.average;
    }
    return out;
}

// ---- exact lookups ----

BarcodeMatches ItemService::findItemsByBarcode(std::string_view text) {
    BarcodeMatches matches;
    const std::string code(utf8::trim(text));
    if (code.empty()) return matches;
    // Six arguments for the barcode columns, then the code, then the security level, in the order
    // of the "?" below. Inactive items are found too but sorted last, so a scan can still say
    // which item a retired barcode belonged to.
    Args args = sixfoldArgument(code);
    args.emplace_back(code);
    args.emplace_back(context_.securityLevel());
    // Every column compared has its own index, so SQLite answers the OR with seven index searches.
    const Rows rows = db_.query("SELECT * FROM items WHERE (" + barcodeColumnsCondition("=") +
                                    " OR code = ?) AND security_level <= ? ORDER BY is_active DESC, code LIMIT 20",
                                args);
    for (const Row& row : rows) {
        Item item = itemFromRow(row);
        loadItemPrices(item);
        matches.items.push_back(std::move(item));
    }
    return matches;
}

std::vector<Item> ItemService::findItemsByCodePrefix(std::string_view text) {
    const std::string t(utf8::trim(text));
    if (t.empty()) return {};
    const Value pattern = escapeLikeText(t) + "%";
    // Seven copies of one pattern: one for the code and six for the barcodes. The round brackets
    // matter, as braces would make a list of the two values 7 and pattern. The typed text is
    // escaped before the "%" is added, so "5_" finds only codes that begin with "5_".
    Args args(7, pattern);
    args.emplace_back(context_.securityLevel());
    std::vector<Item> items;
    for (const Row& row : db_.query("SELECT * FROM items WHERE is_active = 1 AND (code" + std::string(kEscapedLike) + " OR " +
                                        barcodeColumnsCondition("LIKE") + ") AND security_level <= ? ORDER BY code",
                                    args))
        items.push_back(itemFromRow(row));
    loadLevelPrices(items);
    loadUnitPricesAndCosts(items);
    return items;
}

// An item without a stock row in the permitted warehouses is missing from the map rather than
// listed as 0. Repeated ids do no harm: grouping gives one total per item, and a later slice
// assigns the same total again instead of adding to it.
std::map<std::int64_t, double> ItemService::itemStockTotals(const std::vector<std::int64_t>& ids,
                                                           std::optional<std::int64_t> warehouseId) {
    std::map<std::int64_t, double> totals;
    if (ids.empty()) return totals;
    // The scope clause is appended as finished text and brings no arguments, so it can follow the
    // optional warehouse condition without disturbing the "?" order.
    const std::string scope = allowedWarehousesClause(context_.dataScopes(), "warehouse_id");
    forEachSlice(ids, [&](const std::vector<std::int64_t>& slice) {
        std::string sql = "SELECT item_id, COALESCE(SUM(qty), 0) AS q FROM stock WHERE item_id IN (" + marks(slice.size()) + ")";
        Args args = idArgs(slice);
        if (warehouseId) {
            sql += " AND warehouse_id = ?";
            args.emplace_back(*warehouseId);
        }
        sql += scope + " GROUP BY item_id";
        for (const Row& row : db_.query(sql, args)) totals[row.integer("item_id")] = priceValue(row["q"]);
    });
    return totals;
}

// ---- the stock of one item ----

Rows ItemService::itemStockAndCostByWarehouse(std::int64_t itemId) {
    // The inner join starts from the stock rows, so only warehouses that have a row for the item
    // appear, whatever its quantity. itemStockByWarehouse starts from the warehouses instead and
    // also lists those without one.
    return db_.query("SELECT s.warehouse_id, w.name AS warehouse, s.qty, s.avg_cost FROM stock s JOIN warehouses w ON w.id = s.warehouse_id WHERE s.item_id = ?" +
                         allowedWarehousesClause(context_.dataScopes(), "s.warehouse_id") + " ORDER BY w.code",
                     {itemId});
}

Rows ItemService::itemStockByWarehouse(std::int64_t itemId) {
    // The item is tested in the join and not in WHERE, since there it would drop the warehouses
    // without a stock row. HAVING then keeps a warehouse that has a row for the item, and
    // otherwise only one that is not a transit warehouse and has no warehouses below it.
    return db_.query("SELECT w.id AS warehouse_id, w.name AS warehouse, b.name AS branch, COALESCE(SUM(s.qty), 0) AS qty FROM warehouses w "
                     "LEFT JOIN branches b ON b.id = w.branch_id LEFT JOIN stock s ON s.warehouse_id = w.id AND s.item_id = ? WHERE w.is_active = 1" +
                         allowedWarehousesClause(context_.dataScopes(), "w.id") +
                         " GROUP BY w.id, w.code, w.name, w.wh_type, b.name HAVING COUNT(s.item_id) > 0 OR (w.wh_type <> 'transit' AND NOT EXISTS "
                         "(SELECT 1 FROM warehouses c WHERE c.parent_id = w.id)) ORDER BY w.code",
                     {itemId});
}

Rows ItemService::itemStockMoves(std::int64_t itemId, std::string_view fromDate, std::string_view toDate) {
    // The price and unit name come from the document line with the move's line number. When no
    // such line exists, the document's first line for the same item serves instead. A document
    // counts only if both its id and its kind fit the move, as ids alone could meet a document of
    // another type.
    std::string sql =
        "SELECT m.id, m.doc_type, m.doc_id, m.doc_date, m.qty_in, m.qty_out, m.unit_cost, m.serial, m.note, w.name AS warehouse, "
        "i.doc_no AS doc_no, COALESCE(NULLIF(i.rate, 0), 1) AS rate, COALESCE(il.price, ilf.price) AS price, "
        "COALESCE(il.unit_name, ilf.unit_name) AS unit_name, c.name AS currency, COALESCE(c.is_base, 1) AS is_base, "
        // A transfer's party is its other warehouse: the receiving one seen from the issuing side and back.
        "CASE WHEN m.doc_type = 'transfer' THEN (CASE WHEN m.warehouse_id = i.warehouse_id THEN wt.name ELSE wf.name END) "
        "ELSE COALESCE(NULLIF(p.name, ''), pi.name) END AS party "
        "FROM stock_moves m LEFT JOIN warehouses w ON w.id = m.warehouse_id LEFT JOIN partners p ON p.id = m.partner_id "
        "LEFT JOIN invoices i ON i.id = m.doc_id AND i.kind = m.doc_type LEFT JOIN partners pi ON pi.id = i.partner_id "
        "LEFT JOIN warehouses wt ON wt.id = i.warehouse_to_id LEFT JOIN warehouses wf ON wf.id = i.warehouse_id "
        "LEFT JOIN invoice_lines il ON il.invoice_id = i.id AND il.line_no = m.line_no "
        "LEFT JOIN invoice_lines ilf ON ilf.id = (SELECT MIN(x.id) FROM invoice_lines x WHERE x.invoice_id = i.id AND x.item_id = m.item_id) "
        "LEFT JOIN currencies c ON c.id = i.currency_id WHERE m.item_id = ?";
    Args args{itemId};
    sql += allowedWarehousesClause(context_.dataScopes(), "m.warehouse_id");
    // Both dates are inclusive and an empty one leaves that side open. The conditions and their
    // arguments are added together, so the "?" order holds with one, both or neither.
    if (!fromDate.empty()) {
        sql += " AND m.doc_date >= ?";
        args.emplace_back(std::string(fromDate));
    }
    if (!toDate.empty()) {
        sql += " AND m.doc_date <= ?";
        args.emplace_back(std::string(toDate));
    }
    // Oldest first, with the id settling moves of the same day. A list cut at the limit therefore
    // holds the earliest moves of the range.
    sql += " ORDER BY m.doc_date, m.id LIMIT " + std::to_string(kItemStockMovesLimit);
    return db_.query(sql, args);
}

std::map<std::int64_t, std::string> loadItemDescriptions(DataGateway* gateway, const TradeDocument& document) {
    std::vector<std::int64_t> ids;
    // The item id is read without a test, so this relies on documentItemLines returning only lines
    // that have an item.
    for (const DocumentLine& line : documentItemLines(document)) ids.push_back(*line.item_id);
    ids = distinctIds(ids);
    std::map<std::int64_t, std::string> out;
    if (ids.empty()) return out;
    // Tested only after the empty case: a document without item lines needs no database and gets
    // an empty map even with a null gateway.
    if (gateway == nullptr) throw DbException(kNoDatabaseMessage);
    forEachSlice(ids, [&](const std::vector<std::int64_t>& slice) {
        for (const Row& row : gateway->query("SELECT id, description FROM items WHERE id IN (" + marks(slice.size()) + ")", idArgs(slice))) {
            std::string description = row.text("description");
            // Items with a blank description get no entry, so a missing key means there is nothing
            // to print.
            if (!description.empty()) out[row.integer("id")] = std::move(description);
        }
    });
    return out;
}

// A piece of SQL for statements that name the document line l and the item it. A stored cost above
// zero is taken as it is, not multiplied. Otherwise the item's unit cost is multiplied by the base
// quantity, or by quantity times factor: 2 boxes of 12 at an average of 3 give 2 * 12 * 3 = 72.
// Without the setting the average method applies.
std::string_view lineCostExpression() {
    return "CASE WHEN l.cost > 0 THEN l.cost ELSE CASE (SELECT v FROM settings WHERE k = 'company.cost_method') "
           "WHEN 'last' THEN COALESCE(NULLIF(it.last_cost, 0), it.avg_cost, 0) "
           "WHEN 'max' THEN COALESCE(NULLIF(it.max_cost, 0), it.avg_cost, 0) "
           "ELSE COALESCE(NULLIF(it.avg_cost, 0), it.last_cost, 0) END "
           "* (CASE WHEN l.base_qty > 0 THEN l.base_qty ELSE l.qty * COALESCE(NULLIF(l.unit_factor, 0), 1) END) END";
}

// ---- writes ----

std::int64_t ItemService::saveItem(Item& item) {
    requireEditRight();
    makeCodeAndNameVisible(item.code, item.name, "اسم المادة مطلوب");
    const std::optional<std::int64_t> remembered = item.id;
    const bool isNew = item.isNew();
    // Decided once, outside the transaction. The first run of the lambda fills item.code, so a
    // test for a blank code inside would keep the old code when the save reads the codes afresh
    // instead of drawing a new one.
    const bool drawCode = isNew && utf8::trim(item.code).empty();
    std::int64_t id = 0;
    try {
        id = db_.transaction([&] {
            std::int64_t savedId = 0;
            // A blank code is drawn inside the save, where on the data server the codes read are its
            // condition: two devices adding an item at once give two codes.
            if (drawCode) {
                // Only "1" and "true" ask for one series over all items; any other value numbers
                // the items within their group.
                const std::string single = context_.ledger.settingOr("product.code_single_series");
                item.code = nextItemCode(!(single == "1" || single == "true"), item.group_id);
            }
            if (isNew) {
                const SqlStatement insert = buildInsertStatement("items", itemToRow(item));
                savedId = db_.execute(insert.sql, insert.args);
            } else {
                savedId = *item.id;
                const SqlStatement update = buildUpdateStatement("items", itemToUpdateRow(item), "id = ?", {savedId});
                // An item deleted meanwhile is not saved again as prices without their item.
                if (db_.execute(update.sql, update.args) == 0) throw ValidationError("الصنف غير موجود");
            }
            std::vector<SqlStatement> prices;
            // Stored prices are replaced as a whole by what the item carries. An item read without
            // its unit prices would lose them here, so it has to come from a read that loads them,
            // such as getItemById. Zero prices and costs get no row, so setting one to zero
            // removes it.
            prices.emplace_back("DELETE FROM item_prices WHERE item_id = ?", Args{savedId});
            // Only levels 1 to 7 are written; an entry under any other level in levelPrices is
            // dropped without a message.
            for (int level = 1; level <= 7; ++level) {
                const auto it = item.levelPrices.find(level);
                if (it != item.levelPrices.end() && it->second != 0)
                    prices.emplace_back("INSERT INTO item_prices (item_id, level, price) VALUES (?, ?, ?)", Args{savedId, level, it->second});
            }
            prices.emplace_back("DELETE FROM item_unit_prices WHERE item_id = ?", Args{savedId});
            prices.emplace_back("DELETE FROM item_unit_costs WHERE item_id = ?", Args{savedId});
            for (const auto& [unit, levels] : item.unitPrices) {
                for (const auto& [level, price] : levels) {
                    if (price != 0)
                        prices.emplace_back("INSERT INTO item_unit_prices (item_id, unit_no, level, price) VALUES (?, ?, ?, ?)",
                                            Args{savedId, unit, level, price});
                }
            }
            for (const auto& [unit, cost] : item.unitCosts) {
                if (cost != 0)
                    prices.emplace_back("INSERT INTO item_unit_costs (item_id, unit_no, cost) VALUES (?, ?, ?)", Args{savedId, unit, cost});
            }
            db_.batch(prices);
            return savedId;
        });
    } catch (...) {
        // After a failure the item looks as it did before the number was drawn: a code that was
        // never saved must not stay in the form, and the next attempt has to draw a new one.
        item.id = remembered;
        if (drawCode) item.code.clear();
        throw;
    }
    // Set only once the transaction has succeeded, so an item with an id is one that exists in the
    // database.
    item.id = id;
    // After the commit: the audit writer never fails, and the saved item stays saved whatever it does.
    context_.ledger.writeAudit(isNew ? "create" : "update", "items", id, item.name);
    return id;
}

// Returns the next free code of one of three series: the device's own when working apart, the
// group's, or a single plain one. Each takes the highest number in use plus one and then steps
// over codes already taken, so gaps left by deleted items are not refilled.
std::string ItemService::nextItemCode(bool perGroup, std::optional<std::int64_t> groupId) {
    // A device working apart from the others cannot see the codes they give meanwhile: its codes carry its
    // own part ("0002-1", or after the group's code "01-0002-0001") and count among its own, which are all on
    // its copy, so two devices never give one code twice. Online, inside a save, the codes read are the
    // save's condition: a device that gave the same code meanwhile makes the save read them afresh.
    const std::string apartPart = apartNumberPart(db_);
    const std::string readSql = "SELECT code, barcode1, barcode2, barcode3, barcode4, barcode5, barcode6 FROM items";
    // Holds codes and barcodes together, so a new code never equals another item's barcode, which
    // the exact lookup would otherwise find along with it. codes holds the codes alone, as only
    // they say how far a series has run.
    std::set<std::string, std::less<>> taken;
    std::vector<std::string> codes;
    for (const Row& row : apartPart.empty() ? queryCondition(db_, readSql, {}, OnceOnlyAct{"items", Value(), "رمز صنف أُعطي مرتين"})
                                            : db_.query(readSql)) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string value(utf8::trim(row[i].toText()));
            if (value.empty()) continue;
            taken.insert(value);
            // Column 0 is the code because readSql names it first; changing the order of its
            // columns would count barcodes into the series.
            if (i == 0) codes.push_back(value);
        }
    }
    std::string prefix;
    if (perGroup && groupId) {
        // A group that does not exist or has a blank code leaves the prefix empty, and the item
        // gets a number of the plain series.
        if (const auto code = queryScalar(db_, "SELECT code FROM item_groups WHERE id = ?", {*groupId}))
            prefix = std::string(utf8::trim(code->toText()));
    }
    if (!apartPart.empty()) {
        // With group code "01" and the device part "0002-" the head is "01-0002-". Existing codes
        // up to "01-0002-0007" then give "01-0002-0008"; without a group the number is not padded
        // and "0002-7" is followed by "0002-8".
        const std::string head = (prefix.empty() ? std::string() : prefix + "-") + apartPart;
        const std::size_t width = prefix.empty() ? 1 : 4;
        std::int64_t highest = 0;
        for (const std::string& code : codes) {
            if (!code.starts_with(head)) continue;
            const std::string_view rest = std::string_view(code).substr(head.size());
            if (!itemAllDigits(rest)) continue;
            if (const auto n = parseIntOrNull(rest)) highest = std::max(highest, *n);
        }
        for (std::int64_t n = highest + 1;; ++n) {
            std::string candidate = head + leftPadded(n, width);
            if (!taken.contains(candidate)) return candidate;
        }
    }
    if (!prefix.empty()) {
        std::int64_t highest = 0;
        const std::size_t prefixLength = utf8::length(prefix);
        for (const std::string& code : codes) {
            // At least four characters must follow the group's code. For group "01" the code
            // "010007" counts as 7 and gives "010008", while "01007" is left out as too short. The
            // length is compared in characters, but the cut below is in bytes, matching
            // starts_with.
            if (!code.starts_with(prefix) || utf8::length(code) < prefixLength + 4) continue;
            const std::string_view rest = std::string_view(code).substr(prefix.size());
            if (!itemAllDigits(rest)) continue;
            if (const auto n = parseIntOrNull(rest)) highest = std::max(highest, *n);
        }
        for (std::int64_t n = highest + 1;; ++n) {
            std::string candidate = prefix + leftPadded(n, 4);
            if (!taken.contains(candidate)) return candidate;
        }
    }
    std::int64_t highest = 0;
    for (const std::string& code : codes) {
        // Codes that are not whole numbers are passed over: "7", "A9" and "12" give 13 as the next
        // number, or 14 when "13" is already some item's barcode.
        if (const auto n = parseIntOrNull(code)) highest = std::max(highest, *n);
    }
    for (std::int64_t n = highest + 1;; ++n) {
        std::string candidate = std::to_string(n);
        if (!taken.contains(candidate)) return candidate;
    }
}

// Returns the reason an item cannot be deleted, or nothing when it can. Stock is named before any
// other use, then the first core rule in table order, and the module tables are asked only when
// neither of these objects.
std::optional<std::string> ItemService::checkItemUsage(std::int64_t id) {
    std::optional<std::size_t> flagged;
    double balance = 0;
    try {
        std::string sql = "SELECT ";
        Args args;
        for (std::size_t i = 0; i < std::size(kCoreUsageRules); ++i) {
            const UsageRule& rule = kCoreUsageRules[i];
            // Each rule becomes one column, t0, t1 and so on, that is NULL when no row uses the
            // item. LIMIT 1 stops at the first hit, so a much used item costs no full count.
            sql += "(SELECT 1 FROM " + std::string(rule.table) + " WHERE " + rule.column + " = ?";
            args.emplace_back(id);
            if (i == kSelfRule) {
                sql += " AND id <> ?";
                args.emplace_back(id);
            }
            sql += " LIMIT 1) AS t" + std::to_string(i) + ", ";
        }
        // The amounts are added without their signs: +5 in one warehouse and -5 in another make 10
        // and block the delete, where a plain sum would show 0.
        sql += "(SELECT COALESCE(SUM(ABS(qty)), 0) FROM stock WHERE item_id = ?) AS q";
        args.emplace_back(id);
        const Rows rows = db_.query(sql, args);
        // A select without a table always gives exactly one row, so the first row is there
        // whenever the query succeeded.
        const Row& row = rows.at(0);
        balance = priceValue(row["q"]);
        for (std::size_t i = 0; i < std::size(kCoreUsageRules) && !flagged; ++i) {
            if (!row["t" + std::to_string(i)].isNull()) flagged = i;
        }
    } catch (const std::exception&) {
        // A module table this file lacks: each rule on its own, a failing one counting as no use.
        for (std::size_t i = 0; i < std::size(kCoreUsageRules) && !flagged; ++i) {
            // Each rule has its own try, so one missing table does not hide a use recorded in the
            // tables after it.
            try {
                Args args{id};
                if (i == kSelfRule) args.emplace_back(id);
                if (queryInt(db_, countSql(kCoreUsageRules[i], i == kSelfRule), args) > 0) flagged = i;
            } catch (const std::exception&) {
            }
        }
        // Asked separately because the failed statement above delivered no balance either.
        try {
            balance = queryDouble(db_, "SELECT COALESCE(SUM(ABS(qty)), 0) FROM stock WHERE item_id = ?", {id});
        } catch (const std::exception&) {
            balance = 0;
        }
    }
    if (balance > kNoStockBalanceAtOrBelow) return std::string(kBalance);
    if (flagged) return std::string(kCoreUsageRules[*flagged].refusal);
    for (const UsageRule& rule : kModuleUsageRules) {
        try {
            if (queryInt(db_, countSql(rule, false), {id}) > 0) return std::string(rule.refusal);
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

// Gives the refusal as text for the user and nothing when the item was deleted; other failures
// come as exceptions. The audit entry is written only after a delete that went through.
std::optional<std::string> ItemService::deleteItem(std::int64_t id) {
    requireEditRight();
    std::optional<std::string> refusal;
    try {
        // The check and the delete in one transaction, so nothing can start using the item in between; the
        // delete trigger of items stays the second guard.
        refusal = db_.transaction([&]() -> std::optional<std::string> {
            // A refusal leaves the transaction as an ordinary result before anything was deleted,
            // not as an exception.
            if (auto reason = checkItemUsage(id)) return reason;
            // The rows that refer to the item go first and the item itself last, so no price or
            // stock row is left behind without its item.
            db_.batch({
                {"DELETE FROM item_prices WHERE item_id = ?", {id}},
                {"DELETE FROM item_unit_prices WHERE item_id = ?", {id}},
                {"DELETE FROM item_unit_costs WHERE item_id = ?", {id}},
                // Only rows whose quantities add up to nothing are left here (the check refused any other).
                {"DELETE FROM stock WHERE item_id = ?", {id}},
                {"DELETE FROM items WHERE id = ?", {id}},
            });
            return std::nullopt;
        });
    } catch (const std::exception& e) {
        // The trigger may refuse for a use the check did not see. Its message is turned into the
        // same kind of answer as a refusal of the check; any other error goes on to the caller.
        if (mentions(e, kTriggerRefusal)) return std::string(kTriggerRefusal);
        throw;
    }
    if (refusal) return refusal;
    context_.ledger.writeAudit("delete", "items", id, "");
    return std::nullopt;
}

// The way out the refusals of checkItemUsage point to, so it makes no usage check itself. Prices,
// stock and history stay as they are; the item drops out of active-only searches and the code
// prefix lookup, while an exact barcode still finds it.
void ItemService::deactivateItem(std::int64_t id) {
    requireEditRight();
    db_.execute("UPDATE items SET is_active = 0 WHERE id = ?", {id});
    context_.ledger.writeAudit("deactivate", "items", id, "");
}

}  // namespace tesvar
