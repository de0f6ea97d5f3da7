/*
 * Runs stock takes from opening to settlement: a session belongs to one warehouse, its lines hold
 * the book quantity and cost noted when they were made, and counts are filled in by hand, by file
 * or by zeroing the rest. Closing turns the differences into stock moves, layer changes and, under
 * a perpetual inventory, a journal. Most reads and edits go through getStockTake, which applies
 * the user's warehouse scope, and edits check inside their transaction that the take is still
 * open. The quick count and the single item correction reuse the same steps within one outer
 * transaction.
 */
#include "inventory/stocktake/stock_take_service.h"

#include <cmath>
#include <set>

#include "access/permissions/permission_check.h"
#include "accounting/common/lock_date.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "inventory/stock/stock_engine.h"
#include "inventory/stocktake/count_file.h"
#include "inventory/warehouses/cost_adjustment.h"

namespace tesvar {

namespace {

// Ends in a condition that is true for each row, so callers can append their own parts beginning
// with AND. The second subquery counts lines whose count is not NULL, which includes those counted
// as 0.
constexpr std::string_view kTakeSelect =
    "SELECT t.id, t.doc_no, t.start_date, t.end_date, t.warehouse_id, COALESCE(w.name, '') AS wh_name, t.status, "
    "(SELECT COUNT(*) FROM stock_take_lines l WHERE l.take_id = t.id) AS n, "
    "(SELECT COUNT(*) FROM stock_take_lines l WHERE l.take_id = t.id AND l.counted_qty IS NOT NULL) AS c "
    "FROM stock_takes t LEFT JOIN warehouses w ON w.id = t.warehouse_id WHERE 1 = 1";

// Takes the take's id as its one argument. The left join keeps a line whose item is no longer
// found, with NULL names, and ordering by id returns the lines as they were entered. Since the
// text ends in ORDER BY, no condition can be appended.
constexpr std::string_view kLineSelect =
    "SELECT l.id, l.item_id, i.code, i.name, i.barcode1, i.unit1, l.book_qty, l.counted_qty, l.unit_cost, l.cost_set "
    "FROM stock_take_lines l LEFT JOIN items i ON i.id = l.item_id WHERE l.take_id = ? ORDER BY l.id";

Value optionalText(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }
Value optionalId(const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(); }

// Needed beside the range checks: NaN compares false with everything, so a test such as q < 0
// alone would let it through into the sums.
bool finiteNumber(double v) { return std::isfinite(v); }

}  // namespace

StockTake stockTakeFromRow(const Row& row) {
    StockTake t;
    t.id = row.integer("id");
    t.docNo = row.text("doc_no");
    t.startDate = row.text("start_date");
    // Stays unset while the take has no end date; closeStockTake is what writes one.
    if (!row["end_date"].isNull()) t.endDate = row.text("end_date");
    t.warehouseId = row.integer("warehouse_id");
    t.warehouseName = row.text("wh_name");
    t.status = row.text("status");
    t.lineCount = row.integer("n");
    t.countedCount = row.integer("c");
    return t;
}

// Expects the column names of kLineSelect, which the query in listUncountedItems imitates with
// aliases so that both can be read here.
StockTakeLine stockTakeLineFromRow(const Row& row) {
    StockTakeLine l;
    // Rows for items that have no line yet carry a NULL id. The unset id later tells
    // insertUncountedItems and zeroUncountedItems to insert instead of update.
    if (!row["id"].isNull()) l.id = row.integer("id");
    l.itemId = row.integer("item_id");
    l.code = row["code"].isNull() ? "" : row.text("code");
    l.name = row["name"].isNull() ? "" : row.text("name");
    l.barcode = row["barcode1"].isNull() ? "" : row.text("barcode1");
    l.unit = row["unit1"].isNull() ? "" : row.text("unit1");
    l.bookQty = row.number("book_qty");
    // An unset count means not counted yet and must not be merged with 0, which states that
    // nothing was found and is settled as a shortage.
    if (!row["counted_qty"].isNull()) l.countedQty = row.number("counted_qty");
    l.unitCost = row.number("unit_cost");
    l.costSet = row.integer("cost_set") == 1;
    return l;
}

StockTakeService::StockTakeService(DataGateway* gateway, InventoryContext context)
    : db_(requireGateway(gateway)), context_(std::move(context)) {}

// Callers append the result directly behind a condition, so it has to be either empty or begin
// with its own AND.
std::string StockTakeService::scopeClause(std::string_view column) const {
    return allowedWarehousesClause(context_.dataScopes(), column);
}

void StockTakeService::requireRight(std::string_view key, std::string_view refusal) const {
    if (!context_.allowed(key)) throw ValidationError(std::string(refusal));
}

// A context without a warehouse set puts no limit on the user; a set that is present but empty
// refuses each warehouse.
void StockTakeService::requireWarehouse(std::int64_t warehouseId) const {
    if (context_.warehouses && !context_.warehouses->count(warehouseId))
        throw ValidationError(std::string(kWarehouseNotAllowed));
}

std::vector<StockTake> StockTakeService::listStockTakes(std::optional<std::string> status) {
    std::string sql(kTakeSelect);
    Args args;
    if (status) {
        sql += " AND t.status = ?";
        args.push_back(*status);
    }
    // The newest-first order is relied on by stockValueAfterCountByWarehouse; changing it would
    // change which open take is kept there.
    sql += scopeClause("t.warehouse_id") + " ORDER BY t.id DESC LIMIT 300";
    std::vector<StockTake> out;
    for (const Row& r : db_.query(sql, args)) out.push_back(stockTakeFromRow(r));
    return out;
}

// A take outside the user's warehouses looks exactly like one that does not exist. Methods that
// start from this call get their scope check through it.
std::optional<StockTake> StockTakeService::getStockTake(std::int64_t takeId) {
    const Rows rows = db_.query(std::string(kTakeSelect) + " AND t.id = ?" + scopeClause("t.warehouse_id"), {takeId});
    if (rows.empty()) return std::nullopt;
    return stockTakeFromRow(rows.front());
}

std::vector<StockTakeLine> StockTakeService::listStockTakeLines(std::int64_t takeId) {
    // The line query itself knows nothing of warehouses, so this lookup is what keeps lines of a
    // take outside the user's scope from being returned.
    if (!getStockTake(takeId)) return {};
    std::vector<StockTakeLine> out;
    for (const Row& r : db_.query(kLineSelect, {takeId})) out.push_back(stockTakeLineFromRow(r));
    return out;
}

// Counts active stock items with a balance other than 0 that have no counted line in the take. An
// item with an uncounted line is included, while one without any balance is not, even if it has an
// uncounted line; listUncountedItems does list that one.
std::int64_t StockTakeService::countUncountedStockItems(std::int64_t takeId) {
    const auto take = getStockTake(takeId);
    if (!take) return 0;
    return queryInt(db_,
                    "SELECT COUNT(*) FROM stock s JOIN items i ON i.id = s.item_id WHERE s.warehouse_id = ? "
                    "AND i.is_active = 1 AND i.item_type = 'stock' AND s.qty <> 0 AND NOT EXISTS (SELECT 1 FROM "
                    "stock_take_lines l WHERE l.take_id = ? AND l.item_id = s.item_id AND l.counted_qty IS NOT NULL)",
                    {take->warehouseId, takeId});
}

// Uses the present balance and average. With excludeTakeId, an item is left out as soon as that
// take has a line for it, counted or not, so that values taken from the lines can be added without
// counting an item twice. Inactive items are included.
double StockTakeService::stockValueOfWarehouse(std::int64_t warehouseId, std::optional<std::int64_t> excludeTakeId) {
    std::string sql =
        "SELECT COALESCE(SUM(s.qty * COALESCE(s.avg_cost, 0)), 0) FROM stock s JOIN items i ON i.id = s.item_id "
        "WHERE s.warehouse_id = ? AND i.item_type = 'stock'";
    Args args{warehouseId};
    if (excludeTakeId) {
        sql += " AND NOT EXISTS (SELECT 1 FROM stock_take_lines l WHERE l.take_id = ? AND l.item_id = s.item_id)";
        args.push_back(*excludeTakeId);
    }
    return queryDouble(db_, sql, args);
}

// Values each line at the cost kept on the line. With one line of book 10, counted 8, cost 5 and
// another of book 4, uncounted, cost 2, the system value is 58, the counted value 40 and the
// uncounted value 8. Items without a line enter through outsideValue at their current stock value.
// A take that is not found gives the default values.
StockTakeValues StockTakeService::stockTakeValues(std::int64_t takeId) {
    StockTakeValues v;
    const auto take = getStockTake(takeId);
    if (!take) return v;
    for (const StockTakeLine& l : listStockTakeLines(takeId)) {
        v.systemValue += l.bookQty * l.unitCost;
        if (l.countedQty) v.countedValue += *l.countedQty * l.unitCost;
        else v.uncountedValue += l.bookQty * l.unitCost;
    }
    v.outsideValue = stockValueOfWarehouse(take->warehouseId, takeId);
    return v;
}

// Directions 1 and -1 demand a count and a difference beyond kCountEpsilon, so rounding noise in
// the doubles makes neither a surplus nor a shortage. Other directions return all lines, uncounted
// ones too.
std::vector<StockTakeLine> StockTakeService::listVarianceLines(std::int64_t takeId, int direction) {
    std::vector<StockTakeLine> out;
    for (StockTakeLine& l : listStockTakeLines(takeId)) {
        if (direction == 1 || direction == -1) {
            if (!l.countedQty) continue;
            const double d = *l.countedQty - l.bookQty;
            if (direction == 1 ? !(d > kCountEpsilon) : !(d < -kCountEpsilon)) continue;
        }
        out.push_back(std::move(l));
    }
    return out;
}

// Joins two groups: the take's own lines without a count, in line order, then active stock items
// with a balance but no line at all, by code. The second query skips an item that has any line, so
// an item cannot come from both.
std::vector<StockTakeLine> StockTakeService::listUncountedItems(std::int64_t takeId) {
    const auto take = getStockTake(takeId);
    if (!take) return {};
    std::vector<StockTakeLine> out;
    for (StockTakeLine& l : listStockTakeLines(takeId))
        if (!l.countedQty) out.push_back(std::move(l));
    for (const Row& r : db_.query(
             "SELECT NULL AS id, s.item_id, i.code, i.name, i.barcode1, i.unit1, s.qty AS book_qty, NULL AS counted_qty, "
             "COALESCE(s.avg_cost, 0) AS unit_cost, 0 AS cost_set FROM stock s JOIN items i ON i.id = s.item_id "
             "WHERE s.warehouse_id = ? AND i.is_active = 1 AND i.item_type = 'stock' AND s.qty <> 0 AND NOT EXISTS "
             "(SELECT 1 FROM stock_take_lines l WHERE l.take_id = ? AND l.item_id = s.item_id) ORDER BY i.code",
             {take->warehouseId, takeId}))
        out.push_back(stockTakeLineFromRow(r));
    return out;
}

ZeroUncountedPlan StockTakeService::planZeroUncounted(std::int64_t takeId, const std::string& sinceDate) {
    ZeroUncountedPlan plan;
    plan.lines = listUncountedItems(takeId);
    const std::optional<std::string> since = normalizeDateText(sinceDate);
    // With an empty or unreadable date nothing is excluded and the plan covers all uncounted
    // items.
    if (!since || since->empty() || plan.lines.empty()) return plan;
    const auto take = getStockTake(takeId);
    std::set<std::int64_t> counted;
    // Looks for items already counted in other closed takes of the same warehouse that ended on or
    // after the date; a take that ended on that very day counts. The start date stands in where no
    // end date was stored.
    for (const Row& r : db_.query(
             "SELECT DISTINCT l.item_id FROM stock_take_lines l JOIN stock_takes t ON t.id = l.take_id WHERE t.warehouse_id = ? "
             "AND t.id <> ? AND t.status = 'closed' AND l.counted_qty IS NOT NULL AND COALESCE(t.end_date, t.start_date) >= ?",
             {take->warehouseId, takeId, *since}))
        counted.insert(r.integer("item_id"));
    std::vector<StockTakeLine> kept;
    // If 20 items are uncounted and 5 of them were counted since the date, 15 remain in the plan
    // and excludedCount is 5.
    for (StockTakeLine& l : plan.lines) {
        if (counted.count(l.itemId)) ++plan.excludedCount;
        else kept.push_back(std::move(l));
    }
    plan.lines = std::move(kept);
    return plan;
}

// Takes with more than one counted line are preferred over the rest, whatever their dates, because
// a single item correction also closes a take of its own. A ten-line count from last month
// therefore wins over a correction made yesterday; such a correction is returned just when there
// is no larger take. The result is empty when no other take of the warehouse is closed.
std::string StockTakeService::lastClosedStockTakeDate(std::int64_t takeId) {
    const auto take = getStockTake(takeId);
    if (!take) return {};
    const Rows rows = db_.query(
        "SELECT COALESCE(t.end_date, t.start_date) AS d FROM stock_takes t WHERE t.warehouse_id = ? AND t.id <> ? "
        "AND t.status = 'closed' ORDER BY CASE WHEN (SELECT COUNT(*) FROM stock_take_lines l WHERE l.take_id = t.id AND "
        "l.counted_qty IS NOT NULL) > 1 THEN 0 ELSE 1 END, d DESC, t.id DESC LIMIT 1",
        {take->warehouseId, takeId});
    return rows.empty() ? std::string() : rows.front().text("d");
}

std::vector<WarehouseCountValue> StockTakeService::stockValueAfterCountByWarehouse(
    const std::vector<std::pair<std::int64_t, std::string>>& warehouses) {
    std::map<std::int64_t, StockTake> open;
    // Newest first, so the oldest open take of a warehouse is the one kept.
    for (StockTake& t : listStockTakes(std::string("open"))) open[t.warehouseId] = t;
    std::vector<WarehouseCountValue> out;
    for (const auto& [id, name] : warehouses) {
        WarehouseCountValue v;
        v.warehouseName = name;
        v.bookValue = stockValueOfWarehouse(id);
        if (const auto it = open.find(id); it != open.end()) {
            v.valueAfterCount = stockTakeValues(it->second.id).valueAfterCount();
            v.openTakeDocNo = it->second.docNo;
        } else {
            // Without an open take there is nothing to settle, so both values are equal and the
            // report shows no difference.
            v.valueAfterCount = v.bookValue;
        }
        out.push_back(std::move(v));
    }
    return out;
}

// Adds the missing items as lines without a count, to be counted later, and returns how many were
// added. A take that is missing or no longer open yields 0 and no error.
int StockTakeService::insertUncountedItems(std::int64_t takeId) {
    requireRight("stock.take", kNoStockTakeRight);
    return db_.transaction([&]() -> int {
        const auto take = getStockTake(takeId);
        if (!take || !take->isOpen()) return 0;
        std::vector<SqlStatement> statements;
        // The list also holds lines of the take that merely lack a count. They carry an id and are
        // passed over, or the item would get a second line.
        for (const StockTakeLine& l : listUncountedItems(takeId))
            if (!l.id)
                statements.push_back({"INSERT INTO stock_take_lines (take_id, item_id, book_qty, unit_cost) VALUES (?, ?, ?, ?)",
                                      {takeId, l.itemId, l.bookQty, l.unitCost}});
        db_.batch(statements);
        return static_cast<int>(statements.size());
    });
}

// Items that already have a line are updated and the others get a new line counted as 0, so
// closing the take will write off their book quantity. The result covers both groups.
int StockTakeService::zeroUncountedItems(std::int64_t takeId, const std::string& sinceDate) {
    requireRight("stock.take", kNoStockTakeRight);
    return db_.transaction([&]() -> int {
        const auto take = getStockTake(takeId);
        if (!take || !take->isOpen()) return 0;
        // The plan is worked out anew inside the transaction, so it reflects counts entered since
        // a plan was last shown to the user.
        const ZeroUncountedPlan plan = planZeroUncounted(takeId, sinceDate);
        std::vector<SqlStatement> statements;
        for (const StockTakeLine& l : plan.lines) {
            // The repeated test for NULL keeps a count that has been entered from being
            // overwritten with 0.
            if (l.id)
                statements.push_back({"UPDATE stock_take_lines SET counted_qty = 0 WHERE id = ? AND counted_qty IS NULL", {*l.id}});
            else
                statements.push_back({"INSERT INTO stock_take_lines (take_id, item_id, book_qty, counted_qty, unit_cost) VALUES (?, ?, ?, 0, ?)",
                                      {takeId, l.itemId, l.bookQty, l.unitCost}});
        }
        db_.batch(statements);
        return static_cast<int>(plan.lines.size());
    });
}

int StockTakeService::insertAllStockItems(std::int64_t takeId) {
    requireRight("stock.take", kNoStockTakeRight);
    return db_.transaction([&]() -> int {
        const auto take = getStockTake(takeId);
        if (!take || !take->isOpen()) return 0;
        std::vector<SqlStatement> statements;
        // Starts from the items and not from the stock rows, so items that never had a balance in
        // the warehouse are added too, with a book quantity of 0. That is the difference from
        // insertUncountedItems, which adds just items with a balance.
        for (const Row& r : db_.query(
                 "SELECT i.id, COALESCE(s.qty, 0) AS qty FROM items i LEFT JOIN stock s ON s.item_id = i.id AND s.warehouse_id = ? "
                 "WHERE i.is_active = 1 AND i.item_type = 'stock' AND NOT EXISTS (SELECT 1 FROM stock_take_lines l WHERE "
                 "l.take_id = ? AND l.item_id = i.id) ORDER BY i.code",
                 {take->warehouseId, takeId})) {
            const std::int64_t item = r.integer("id");
            statements.push_back({"INSERT INTO stock_take_lines (take_id, item_id, book_qty, unit_cost) VALUES (?, ?, ?, ?)",
                                  {takeId, item, r.number("qty"), defaultLineCost(item, take->warehouseId)}});
        }
        db_.batch(statements);
        return static_cast<int>(statements.size());
    });
}

// Opens an empty session dated today and returns its id. It throws if the warehouse is outside the
// user's scope or already has an open session, and the latter message ends with that session's
// number.
std::int64_t StockTakeService::createStockTake(std::optional<std::string> notes, std::optional<std::int64_t> userId,
                                               std::int64_t warehouseId) {
    requireRight("stock.take", kNoStockTakeRight);
    requireWarehouse(warehouseId);
    DocumentNumbering numbering = documentNumberingFor(&db_, *context_.ledger.settings);
    // The check and the insert share the transaction: no second session of the warehouse opens in between.
    return db_.transaction([&]() -> std::int64_t {
        const Rows open = db_.query("SELECT doc_no FROM stock_takes WHERE warehouse_id = ? AND status = 'open' ORDER BY id LIMIT 1",
                                    {warehouseId});
        if (!open.empty()) throw ValidationError(std::string(kOpenTakeExistsPrefix) + open.front().text("doc_no"));
        const std::string number = numbering.nextDocumentNumber("stock_take");
        return db_.execute(
            "INSERT INTO stock_takes (doc_no, start_date, warehouse_id, status, notes, user_id, created_at) "
            "VALUES (?, ?, ?, 'open', ?, ?, ?)",
            {number, todayIsoDate(), warehouseId, optionalText(notes), optionalId(userId), nowIsoText()});
    });
}

OpenForAllResult StockTakeService::openStockTakesForAllWarehouses(
    const std::vector<std::pair<std::int64_t, std::string>>& warehouses, std::optional<std::string> notes,
    std::optional<std::int64_t> userId) {
    requireRight("stock.take", kNoStockTakeRight);
    // Read once before the loop, so the list passed in should name a warehouse one time: a
    // repeated entry would pass this check and be refused by createStockTake.
    std::set<std::int64_t> open;
    for (const Row& r : db_.query("SELECT DISTINCT warehouse_id FROM stock_takes WHERE status = 'open'"))
        open.insert(r.integer("warehouse_id"));
    OpenForAllResult result;
    for (const auto& [id, name] : warehouses) {
        // Warehouses with an open session or outside the user's scope are reported by name instead
        // of raising an error that would stop the rest.
        if (open.count(id) || (context_.warehouses && !context_.warehouses->count(id))) {
            result.skippedWarehouses.push_back(name);
            continue;
        }
        // Each session by itself: a failure midway keeps those already opened.
        result.openedIds.push_back(createStockTake(notes, userId, id));
    }
    return result;
}

// Tries three sources and takes the first above 0: the item's average in this warehouse, its
// average over the item record, then its highest cost recorded for unit 1. An average of 0 in the
// warehouse and 4.20 on the item gives 4.20.
double StockTakeService::defaultLineCost(std::int64_t itemId, std::int64_t warehouseId) {
    const double stockCost = queryDouble(db_, "SELECT COALESCE(avg_cost, 0) FROM stock WHERE item_id = ? AND warehouse_id = ?",
                                         {itemId, warehouseId});
    if (stockCost > 0) return stockCost;
    const double itemCost = queryDouble(db_, "SELECT COALESCE(avg_cost, 0) FROM items WHERE id = ?", {itemId});
    if (itemCost > 0) return itemCost;
    return queryDouble(db_, "SELECT COALESCE(MAX(cost), 0) FROM item_unit_costs WHERE item_id = ? AND unit_no = 1", {itemId});
}

// Adds to what is already counted, so an item found in several places can be entered in parts: 3
// and then 2 make 5. A line without a count starts from 0, and a negative quantity takes back part
// of an earlier one. Returns the id of the line, whether new or existing.
std::int64_t StockTakeService::addCountedQuantity(std::int64_t takeId, std::int64_t itemId, double quantity) {
    requireRight("stock.take", kNoStockTakeRight);
    if (!finiteNumber(quantity)) throw ValidationError("اكتب رقماً");
    return db_.transaction([&]() -> std::int64_t {
        const auto take = getStockTake(takeId);
        if (!take) throw ValidationError(std::string(kTakeMissing));
        if (!take->isOpen()) throw ValidationError(std::string(kTakeNotOpen));
        const Rows existing = db_.query("SELECT id, counted_qty FROM stock_take_lines WHERE take_id = ? AND item_id = ?",
                                        {takeId, itemId});
        if (!existing.empty()) {
            const std::int64_t lineId = existing.front().integer("id");
            db_.execute("UPDATE stock_take_lines SET counted_qty = COALESCE(counted_qty, 0) + ? WHERE id = ?", {quantity, lineId});
            return lineId;
        }
        if (queryInt(db_, "SELECT COUNT(*) FROM items WHERE id = ?", {itemId}) < 1)
            throw ValidationError(std::string(kItemMissing));
        // The book quantity and cost are fixed on the line at this moment. closeStockTake measures
        // the difference against this book quantity, not against the balance on the day of
        // closing.
        const double book = queryDouble(db_, "SELECT COALESCE(qty, 0) FROM stock WHERE item_id = ? AND warehouse_id = ?",
                                        {itemId, take->warehouseId});
        const double cost = defaultLineCost(itemId, take->warehouseId);
        return db_.execute(
            "INSERT INTO stock_take_lines (take_id, item_id, book_qty, counted_qty, unit_cost) VALUES (?, ?, ?, ?, ?)",
            {takeId, itemId, book, quantity, cost});
    });
}

// Goes from the line to its take, so it checks the user's scope as well as the open state. Call it
// inside the transaction that changes the line, so that the check and the change belong together.
void StockTakeService::requireOpenLineTake(std::int64_t lineId) {
    const Rows rows = db_.query("SELECT take_id FROM stock_take_lines WHERE id = ?", {lineId});
    if (rows.empty()) throw ValidationError(std::string(kTakeMissing));
    const auto take = getStockTake(rows.front().integer("take_id"));
    if (!take) throw ValidationError(std::string(kTakeMissing));
    if (!take->isOpen()) throw ValidationError(std::string(kTakeNotOpen));
}

// An empty quantity clears the count, which returns the line to the uncounted ones; 0 would record
// that nothing was found.
void StockTakeService::setCountedQuantity(std::int64_t lineId, std::optional<double> quantity) {
    saveCountedQuantities({{lineId, quantity}});
}

// Replaces the counts, unlike addCountedQuantity. All numbers are checked before the transaction
// starts and all lines before the batch runs, so one bad number or one line of a closed take
// refuses the whole save.
void StockTakeService::saveCountedQuantities(const std::map<std::int64_t, std::optional<double>>& quantities) {
    requireRight("stock.take", kNoStockTakeRight);
    for (const auto& [id, q] : quantities)
        if (q && !finiteNumber(*q)) throw ValidationError("اكتب رقماً");
    db_.transaction([&] {
        std::vector<SqlStatement> statements;
        for (const auto& [id, q] : quantities) {
            requireOpenLineTake(id);
            statements.push_back({"UPDATE stock_take_lines SET counted_qty = ? WHERE id = ?", {q ? Value(*q) : Value(), id}});
        }
        db_.batch(statements);
    });
}

// Sets cost_set besides the cost, and that flag is what makes closeStockTake revalue the item. A
// cost of 0 is accepted.
void StockTakeService::setLineUnitCost(std::int64_t lineId, double cost) {
    requireRight("stock.take", kNoStockTakeRight);
    if (!finiteNumber(cost) || cost < 0) throw ValidationError(std::string(kNegativeCost));
    db_.transaction([&] {
        requireOpenLineTake(lineId);
        db_.execute("UPDATE stock_take_lines SET unit_cost = ?, cost_set = 1 WHERE id = ?", {cost, lineId});
    });
}

// The item is then treated as one the take does not know: it may be added again, and
// stockTakeValues counts it in the outside value.
void StockTakeService::deleteStockTakeLine(std::int64_t lineId) {
    requireRight("stock.take", kNoStockTakeRight);
    db_.transaction([&] {
        requireOpenLineTake(lineId);
        db_.execute("DELETE FROM stock_take_lines WHERE id = ?", {lineId});
    });
}

// Returns nothing on success and a refusal text when the take is missing or closed; just a missing
// right is thrown. Callers therefore have to look at the result.
std::optional<std::string> StockTakeService::deleteStockTake(std::int64_t takeId) {
    requireRight("stock.take", kNoStockTakeRight);
    return db_.transaction([&]() -> std::optional<std::string> {
        const auto take = getStockTake(takeId);
        if (!take) return std::string(kSessionMissing);
        if (!take->isOpen()) return std::string(kClosedNotDeleted);
        db_.batch({{"DELETE FROM stock_take_lines WHERE take_id = ?", {takeId}},
                   {"DELETE FROM stock_takes WHERE id = ?", {takeId}}});
        return std::nullopt;
    });
}

namespace {

// The local date and time of an import as the record keeps it: "yyyy-MM-dd HH:mm".
std::string importStamp() {
    // Sixteen characters reach from the year to the minutes, so yyyy-MM-ddTHH:mm:ss loses its
    // seconds, and the T at index 10 becomes a blank.
    std::string stamp = nowIsoText().substr(0, 16);
    if (stamp.size() > 10 && stamp[10] == 'T') stamp[10] = ' ';
    return stamp;
}

}  // namespace

// Writes a whole file of counts in one batch and returns the number of lines updated or added.
// With importedText it also stores when that text was imported, in the same batch, so the record
// exists only together with the counts.
int StockTakeService::applyCountFile(std::int64_t takeId, const std::map<std::int64_t, double>& itemQuantities, bool replace,
                                     std::optional<std::string> importedText) {
    requireRight("stock.take", kNoStockTakeRight);
    for (const auto& [item, q] : itemQuantities) {
        if (!finiteNumber(q) || q < 0) throw ValidationError("اكتب رقماً");
        if (q > kMaxCountFileQuantity) throw ValidationError(std::string(kCountFileQuantityTooLarge));
    }
    return db_.transaction([&]() -> int {
        const auto take = getStockTake(takeId);
        if (!take) throw ValidationError(std::string(kTakeMissing));
        if (!take->isOpen()) throw ValidationError(std::string(kTakeNotOpen));
        // An empty file leaves no import record either.
        if (itemQuantities.empty()) return 0;
        // Everything the new lines need is read once, whatever the number of items in the file.
        std::map<std::int64_t, std::pair<std::int64_t, double>> lines;  // item → (line, count)
        for (const Row& r : db_.query("SELECT id, item_id, counted_qty FROM stock_take_lines WHERE take_id = ?", {takeId}))
            lines[r.integer("item_id")] = {r.integer("id"), r.number("counted_qty")};
        std::map<std::int64_t, std::pair<double, double>> stock;  // item → (qty, average)
        std::map<std::int64_t, double> itemCosts, unitCosts;
        bool needsCosts = false;
        // The stock and cost tables are read only if at least one item has no line yet; existing
        // lines already carry their book quantity and cost.
        for (const auto& [item, q] : itemQuantities) needsCosts = needsCosts || !lines.count(item);
        if (needsCosts) {
            for (const Row& r : db_.query("SELECT item_id, qty, avg_cost FROM stock WHERE warehouse_id = ?", {take->warehouseId}))
                stock[r.integer("item_id")] = {r.number("qty"), r.number("avg_cost")};
            for (const Row& r : db_.query("SELECT id, avg_cost FROM items")) itemCosts[r.integer("id")] = r.number("avg_cost");
            try {
                for (const Row& r : db_.query("SELECT item_id, MAX(cost) AS c FROM item_unit_costs WHERE unit_no = 1 GROUP BY item_id"))
                    unitCosts[r.integer("item_id")] = r.number("c");
            } catch (const DbException&) {
                // The unit costs are the last fallback only: the import goes on without them.
            }
        }
        // Looks in the maps read above instead of querying item by item. An item found in none of
        // them gets a cost of 0.
        auto costOf = [&](std::int64_t item) {
            const auto s = stock.find(item);
            if (s != stock.end() && s->second.second != 0) return s->second.second;
            if (const auto i = itemCosts.find(item); i != itemCosts.end() && i->second > 0) return i->second;
            const auto u = unitCosts.find(item);
            return u == unitCosts.end() ? 0.0 : u->second;
        };
        std::vector<SqlStatement> statements;
        for (const auto& [item, q] : itemQuantities) {
            if (const auto it = lines.find(item); it != lines.end()) {
                // For a line counted 4 and a file quantity of 6, replace gives 6 and adding gives
                // 10.
                const double count = replace ? q : it->second.second + q;
                // The limit is tested again because two quantities that each pass it can exceed it
                // when added. The negated form also refuses NaN.
                if (!(count <= kMaxCountFileQuantity)) throw ValidationError(std::string(kCountFileQuantityTooLarge));
                statements.push_back({"UPDATE stock_take_lines SET counted_qty = ? WHERE id = ?", {count, it->second.first}});
                continue;
            }
            const auto s = stock.find(item);
            statements.push_back({"INSERT INTO stock_take_lines (take_id, item_id, book_qty, counted_qty, unit_cost) VALUES (?, ?, ?, ?, ?)",
                                  {takeId, item, s == stock.end() ? 0.0 : s->second.first, q, costOf(item)}});
        }
        // Taken before the import record joins the batch, so that statement is not reported as a
        // line.
        const int written = static_cast<int>(statements.size());
        if (importedText)
            statements.push_back({"INSERT OR REPLACE INTO app_meta (k, v) VALUES (?, ?)",
                                  {countFileImportKey(takeId, *importedText), importStamp()}});
        db_.batch(statements);
        return written;
    });
}

// The key is built from the take and the text, so the same text is looked up for this take and not
// across takes. Returns the stored time of the import, or nothing.
std::optional<std::string> StockTakeService::findCountFileImport(std::int64_t takeId, std::string_view text) {
    const Rows rows = db_.query("SELECT v FROM app_meta WHERE k = ?", {countFileImportKey(takeId, text)});
    if (rows.empty()) return std::nullopt;
    return rows.front().text("v");
}

void StockTakeService::recordCountFileImport(std::int64_t takeId, std::string_view text) {
    db_.execute("INSERT OR REPLACE INTO app_meta (k, v) VALUES (?, ?)", {countFileImportKey(takeId, text), importStamp()});
}

// Settles the take in a fixed order: set costs first, then the differences as stock moves, then
// the closed state and the journal, all in one transaction. A failure on the way leaves the take
// open. Lines without a count are left as they are and move no stock.
StockTakeCloseResult StockTakeService::closeStockTake(std::int64_t takeId, std::optional<std::int64_t> userId) {
    requireRight("stock.take.close", kNoStockTakeCloseRight);
    const std::string today = todayIsoDate();
    // Today is the date tested because the moves, the end date and the journal are all dated
    // today, whatever day the take was started.
    if (isDateLocked(context_.ledger.settingOr("system.lock_date"), today)) throw ValidationError(std::string(kLockedPeriodSave));
    const bool perpetual = context_.ledger.settingOr("system.inventory_method") == "perpetual";

    StockTakeCloseResult result;
    std::string number;
    db_.transaction([&] {
        // The result lives outside the body, so it is emptied here; if the body ran again, the
        // sums would otherwise grow on top of the earlier ones.
        result = {};
        const auto take = getStockTake(takeId);
        if (!take) throw ValidationError(std::string(kTakeMissing));
        if (!take->isOpen()) throw ValidationError(std::string(kTakeAlreadyClosed));
        number = take->docNo;
        const std::int64_t warehouse = take->warehouseId;
        const std::vector<StockTakeLine> lines = listStockTakeLines(takeId);
        bool anyCounted = false;
        for (const auto& l : lines) anyCounted = anyCounted || l.countedQty.has_value();
        if (!anyCounted) throw ValidationError(std::string(kNothingCounted));

        // The value change per item, for the journal.
        std::vector<StockValueChange> changes;
        // Collects one entry per item, so a re-costing of +20 and a shortage of -5 on the same
        // item reach the journal as +15.
        auto addChange = [&](std::int64_t item, double change) {
            for (auto& c : changes)
                if (c.itemId == item) {
                    c.change += change;
                    return;
                }
            changes.push_back({item, change});
        };
        // Keeps gains and losses apart as positive sums: +30 and -12 give a surplus of 30 and a
        // shortage of 12.
        auto account = [&](double change) {
            if (change > 0) result.surplusValue += change;
            else result.shortageValue += -change;
        };

        // Re-costing first: the items whose cost the user set take it in this warehouse (average, open
        // layers, the item's own costs) before their differences are valued at it.
        CostAdjustmentService costs(&db_, context_);
        std::vector<SqlStatement> recosting;
        for (const auto& l : lines) {
            // A set cost without a count is not applied, as the line takes no part in the
            // settlement.
            if (!l.countedQty || !l.costSet) continue;
            ItemRevaluation r = costs.revalueItemCost(l.itemId, l.unitCost, warehouse);
            for (auto& s : r.statements) recosting.push_back(std::move(s));
            account(r.change);
            addChange(l.itemId, r.change);
        }
        // Run now and not with the later statements, since the engine below reads averages and
        // layers from the database.
        if (!recosting.empty()) db_.batch(recosting);

        // The engine is built after the re-costing so that it reads the new averages.
        StockEngine engine(db_, context_.ledger);
        std::vector<SqlStatement> statements;
        int lineNo = 0;
        for (const auto& l : lines) {
            if (!l.countedQty) continue;
            // The difference found when counting, applied to the balance as it now stands: what was sold or
            // received since the line was made stays sold or received.
            const double d = *l.countedQty - l.bookQty;
            // With a book of 10, a count of 8 and 3 sold since, the balance of 7 goes to 5 and not
            // to 8. The negated test also skips a difference that is NaN.
            if (!(std::fabs(d) >= kCountEpsilon)) continue;
            const StockState state = engine.stockStateOf(l.itemId, warehouse);
            // A shortage leaves at the warehouse's own average as an issue by a document does, also when the
            // goods there came free (an average of 0); only a warehouse without the item falls back to the line.
            const bool ownAverage = state.exists && (state.average > 0 || (d < 0 && state.quantity > 0));
            // A cost set by the user comes before the average, so the move agrees with the
            // re-costing just made.
            double v = l.costSet ? l.unitCost : (ownAverage ? state.average : l.unitCost);
            StockMove move;
            move.doc_date = today;
            move.doc_id = takeId;
            move.kind = std::string(kStockCountKind);
            move.item_id = l.itemId;
            // Counts the lines that really move stock, so the numbers run without gaps.
            move.line_no = ++lineNo;
            move.warehouse_id = warehouse;
            move.qty = std::fabs(d);
            double value = v * std::fabs(d);
            if (d > 0) {
                move.unit_cost = v;
                // The steps are gathered and not run yet, so each line reads the stock as it stood
                // after the re-costing. This works because a take is built with one line per item.
                for (auto& s : engine.stockInSteps(move)) statements.push_back(std::move(s));
            } else {
                if (engine.costMethod() == "fifo") {
                    // A shortage leaves the layers too, oldest first; what the layers lack goes at the average.
                    const double open = queryDouble(db_, "SELECT COALESCE(SUM(qty_left), 0) FROM cost_layers WHERE item_id = ? "
                                                         "AND warehouse_id = ? AND qty_left > 0",
                                                    {l.itemId, warehouse});
                    FifoConsumption taken = engine.consumeFifoLayers(takeId, kStockCountKind, l.itemId, warehouse, move.qty);
                    for (auto& s : taken.statements) statements.push_back(std::move(s));
                    const double fromLayers = std::min(move.qty, std::max(0.0, open));
                    // With 3 left in layers costing 30 in all, a shortage of 5 and an average of
                    // 12, the value is 30 + 2 × 12 = 54.
                    value = taken.total + (move.qty - fromLayers) * v;
                    // Spreads that value over the whole quantity, 54 / 5 = 10.80, so the move's
                    // quantity times its unit cost matches the value reported. The difference
                    // check above keeps the divisor from being 0.
                    v = value / move.qty;
                }
                move.unit_cost = v;
                for (auto& s : engine.stockOutSteps(move)) statements.push_back(std::move(s));
            }
            const double change = d > 0 ? value : -value;
            account(change);
            addChange(l.itemId, change);
            ++result.adjustedLines;
        }
        // Must follow the move steps in the batch, as it finds the moves by kind and take id after
        // they are stored.
        statements.push_back({"UPDATE stock_moves SET note = ? WHERE doc_type = ? AND doc_id = ?",
                              {"تسوية جرد " + number, std::string(kStockCountKind), takeId}});
        statements.push_back({"UPDATE stock_takes SET status = 'closed', end_date = ?, closed_at = ? WHERE id = ?",
                              {today, nowIsoText(), takeId}});
        db_.batch(statements);

        // A net value that rounds to zero in halalas posts no journal. Otherwise the changes per
        // item go to the journal, whose id is then stored on the take.
        if (perpetual && toHalalas(result.surplusValue - result.shortageValue) != 0) {
            const auto journal = costs.postStockValueJournal(today, "تسوية جرد " + number, "stock_take", takeId, userId, changes);
            if (journal) db_.execute("UPDATE stock_takes SET journal_id = ? WHERE id = ?", {*journal, takeId});
        }
    });
    // Reached only if the transaction did not throw, so a refused close writes no audit entry. The
    // text holds the adjusted lines, the surplus and the shortage.
    context_.ledger.writeAudit("close", "stock_takes", takeId,
                               std::to_string(result.adjustedLines) + " · " + formatAmount(result.surplusValue) + " · " +
                                   formatAmount(result.shortageValue));
    return result;
}

// Works out the effect from the current stock and writes nothing. A count of 0 against a stock of
// 10 at a cost of 3 gives one changed item, one taken to zero and a value change of -30. Under
// FIFO the settlement values shortages from the layers, so its amount can differ from this one.
StockTakeService::QuickCountPreview StockTakeService::previewQuickCount(
    const std::vector<std::pair<std::int64_t, double>>& counts, std::int64_t warehouseId) {
    requireWarehouse(warehouseId);
    QuickCountPreview p;
    for (const auto& [item, counted] : counts) {
        const Rows rows = db_.query("SELECT COALESCE(qty, 0) AS qty, COALESCE(avg_cost, 0) AS cost FROM stock WHERE item_id = ? "
                                    "AND warehouse_id = ?",
                                    {item, warehouseId});
        const double book = rows.empty() ? 0 : rows.front().number("qty");
        // The warehouse's average is used if above 0; a missing stock row or an average of 0 falls
        // back to defaultLineCost.
        const double cost = rows.empty() || !(rows.front().number("cost") > 0) ? defaultLineCost(item, warehouseId)
                                                                                        : rows.front().number("cost");
        const double d = counted - book;
        if (!(std::fabs(d) >= kCountEpsilon)) continue;
        ++p.changed;
        if (std::fabs(counted) < kCountEpsilon) ++p.toZero;
        p.valueChange += d * cost;
    }
    return p;
}

// Expects an item once in counts: the entries are added through addCountedQuantity, so 3 and 4 for
// the same item would settle as 7.
StockTakeCloseResult StockTakeService::applyQuickCount(const std::vector<std::pair<std::int64_t, double>>& counts,
                                                       std::int64_t warehouseId, std::optional<std::int64_t> userId) {
    // createStockTake and addCountedQuantity ask for the right stock.take as well, so a user needs
    // both rights to settle a difference.
    requireRight("stock.take.close", kNoStockTakeCloseRight);
    for (const auto& [item, q] : counts)
        if (!finiteNumber(q) || q < 0) throw ValidationError("اكتب رقماً");
    requireWarehouse(warehouseId);
    // One transaction: the session, its lines and the settlement stand or fall together.
    return db_.transaction([&] {
        // Only the items whose count differs from their stock make lines; when none does, no session is left.
        std::map<std::int64_t, double> book;
        for (const Row& r : db_.query("SELECT item_id, COALESCE(qty, 0) AS qty FROM stock WHERE warehouse_id = ?", {warehouseId}))
            book[r.integer("item_id")] = r.number("qty");
        std::vector<std::pair<std::int64_t, double>> changed;
        for (const auto& [item, q] : counts) {
            const auto it = book.find(item);
            // An item without a stock row has a book quantity of 0, so counting it as 0 is no
            // change and makes no line.
            if (std::fabs(q - (it == book.end() ? 0.0 : it->second)) >= kCountEpsilon) changed.emplace_back(item, q);
        }
        if (changed.empty()) return StockTakeCloseResult{};
        // Throws if the warehouse already has an open session, so differences cannot be settled
        // this way until that one is closed or deleted. The calls from here on open their own
        // transactions, which have to join the one around them.
        const std::int64_t id = createStockTake(std::string("الجرد الفعلي"), userId, warehouseId);
        for (const auto& [item, q] : changed) addCountedQuantity(id, item, q);
        return closeStockTake(id, userId);
    });
}

// Corrects a single item through a take of its own. Unlike the quick count, it does not compare
// with the stock first, so a closed session remains even when the quantity was already right.
StockTakeCloseResult StockTakeService::adjustItemStock(std::optional<double> newCost, std::int64_t itemId,
                                                       std::optional<std::string> notes, std::optional<std::int64_t> userId,
                                                       std::int64_t warehouseId, double correctQuantity) {
    requireRight("stock.take.close", kNoStockTakeCloseRight);
    if (!finiteNumber(correctQuantity) || correctQuantity < 0) throw ValidationError("اكتب الكمية الصحيحة");
    // One transaction: a refused correction leaves no session behind.
    return db_.transaction([&] {
        const std::int64_t id = createStockTake(notes, userId, warehouseId);
        // The take is new and has no lines, so the quantity added here is the whole count.
        const std::int64_t line = addCountedQuantity(id, itemId, correctQuantity);
        // Has to come before closing, which reads the cost and its flag from the line. This way a
        // new cost is applied even if the quantity does not change.
        if (newCost) setLineUnitCost(line, *newCost);
        return closeStockTake(id, userId);
    });
}

}  // namespace tesvar
