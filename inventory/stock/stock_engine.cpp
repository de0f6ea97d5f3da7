#include "inventory/stock/stock_engine.h"

#include <algorithm>
#include <cmath>

#include "accounting/posting/posting_engine.h"
#include "accounting/posting/trade_document.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "inventory/stock/stock_settings.h"
#include "inventory/stock/stock_texts.h"

namespace tesvar {

namespace {

constexpr double kQuantityEpsilon = 1e-6;  // what the FIFO walk and the cloth check count as nothing
constexpr double kFactorEpsilon = 1e-9;

constexpr const char* kMoveInsert =
    "INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, qty_out, unit_cost, "
    "total_cost, balance_after, partner_id, line_no, serial, expiry, note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kLayerInsert =
    "INSERT INTO cost_layers (item_id, warehouse_id, doc_date, qty_in, qty_left, unit_cost, doc_type, doc_id) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kUseInsert =
    "INSERT INTO cost_layer_uses (layer_id, doc_type, doc_id, qty, unit_cost) VALUES (?, ?, ?, ?, ?)";
// Moves, uses and layers of these kinds belong to other tables' rows, never to a trading document.
constexpr const char* kForeignKinds = "('journal', 'opening', 'stock_count', 'production_in', 'production_out')";
// The kinds this engine writes moves and layer uses under: naming them lets the document index find a
// document's rows.
constexpr const char* kStockKinds =
    "('purchase', 'sale_return', 'stock_in', 'sale', 'purchase_return', 'stock_out', 'transfer')";

constexpr const char* kCostingColumns =
    "SELECT i.id, i.item_type, i.avg_cost, i.last_cost, i.max_cost, i.has_serial, i.force_serial_in, "
    "i.force_serial_out, i.consume_item_id, i.consume_qty, i.unit1, i.unit2, i.unit3, i.unit4, i.unit5, i.unit6, "
    "i.factor2, i.factor3, i.factor4, i.factor5, i.factor6, i.sales_account_id, i.purchase_account_id, "
    "i.cogs_account_id, i.inventory_account_id, g.sales_account_id AS g_sales_account_id, "
    "g.purchase_account_id AS g_purchase_account_id, g.cogs_account_id AS g_cogs_account_id, "
    "g.inventory_account_id AS g_inventory_account_id, i.name FROM items i LEFT JOIN item_groups g ON g.id = i.group_id";

std::string placeholders(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i == 0 ? "?" : ", ?";
    return out;
}

Value stockEngineOptionalValue(const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(); }
Value stockEngineOptionalValue(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }

std::optional<std::int64_t> stockEngineOptionalId(const Value& v) {
    if (v.isNull()) return std::nullopt;
    const std::int64_t id = toIntOrZero(v);
    if (id == 0) return std::nullopt;
    return id;
}

// The columns of kCostingColumns by their place in it: a save reads the row of every item on its lines, and
// finding each of the thirty columns by name cost more than the rest of reading the row. The places follow
// the statement's list; the stock tests read every field through them.
enum CostingColumnPlace : std::size_t {
    kCostingId = 0,
    kCostingType = 1,
    kCostingAvg = 2,
    kCostingLast = 3,
    kCostingMax = 4,
    kCostingSerial = 5,
    kCostingSerialIn = 6,
    kCostingSerialOut = 7,
    kCostingConsumeItem = 8,
    kCostingConsumeQty = 9,
    kCostingUnit1 = 10,   // unit1 … unit6
    kCostingFactor2 = 16, // factor2 … factor6
    kCostingName = 29,
};

ItemCostingRow costingRowFrom(const Row& r) {
    ItemCostingRow row;
    row.id = toIntOrZero(r[kCostingId]);
    row.item_type = r[kCostingType].toText();
    row.avg_cost = toDoubleOrZero(r[kCostingAvg]);
    row.last_cost = toDoubleOrZero(r[kCostingLast]);
    row.max_cost = toDoubleOrZero(r[kCostingMax]);
    row.has_serial = toBoolOrFalse(r[kCostingSerial]);
    row.force_serial_in = toBoolOrFalse(r[kCostingSerialIn]);
    row.force_serial_out = toBoolOrFalse(r[kCostingSerialOut]);
    row.consume_item_id = stockEngineOptionalId(r[kCostingConsumeItem]);
    row.consume_qty = toDoubleOrZero(r[kCostingConsumeQty]);
    row.name = r[kCostingName].toText();
    for (std::size_t i = 0; i < 6; ++i) {
        row.units[i] = r[kCostingUnit1 + i].toText();
        row.factors[i] = i == 0 ? 1.0 : toDoubleOrZero(r[kCostingFactor2 + i - 1]);
    }
    return row;
}

std::string trimmedText(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// A serial row's state before a receipt changed it, kept in its note so that undoing the receipt can put it
// back: status, warehouse, the receiving document and the issuing document, separated by unit separators.
constexpr char kPriorSeparator = '\x1f';
constexpr std::string_view kPriorPrefix = "prior\x1f";

std::string encodePriorSerialState(const Row& r) {
    std::string out(kPriorPrefix);
    for (const char* column : {"status", "warehouse_id", "in_doc_type", "in_doc_id", "in_date", "out_doc_type",
                               "out_doc_id", "out_date"}) {
        const Value& v = r[column];
        out += v.isNull() ? std::string("\x02") : v.toText();
        out += kPriorSeparator;
    }
    return out;
}

std::optional<std::vector<std::optional<std::string>>> decodePriorSerialState(const std::string& note) {
    if (note.rfind(kPriorPrefix, 0) != 0) return std::nullopt;
    std::vector<std::optional<std::string>> fields;
    std::size_t start = kPriorPrefix.size();
    while (start < note.size()) {
        const std::size_t end = note.find(kPriorSeparator, start);
        if (end == std::string::npos) break;
        std::string field = note.substr(start, end - start);
        fields.push_back(field == "\x02" ? std::nullopt : std::optional<std::string>(field));
        start = end + 1;
    }
    if (fields.size() != 8) return std::nullopt;
    return fields;
}

Value fieldValue(const std::optional<std::string>& text, bool integer) {
    if (!text) return Value();
    if (integer) return Value(toIntOrZero(*text));
    return Value(*text);
}

}  // namespace

// ---- Line helpers ----

double lineBaseQuantity(const StockLine& line) {
    return onStockScale(line.qty * (line.unit_factor <= 0 ? 1.0 : line.unit_factor));
}

std::vector<std::string> lineSerialNumbers(const StockLine& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    const std::string& text = line.serial;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string part = trimmedText(std::string_view(text).substr(start, end - start));
        if (!part.empty()) out.push_back(std::move(part));
        start = end + 1;
    }
    return out;
}

bool isStockReceiptKind(std::string_view kind) {
    return kind == "purchase" || kind == "sale_return" || kind == "stock_in" || kind == "transfer";
}

bool isStockIssueKind(std::string_view kind) {
    return kind == "sale" || kind == "purchase_return" || kind == "stock_out" || kind == "transfer";
}

// ---- The engine ----

StockEngine::StockEngine(DataGateway& gateway, LedgerContext context, DocumentPostingEngine* journalBuilder)
    : gateway_(gateway), context_(std::move(context)), journalBuilder_(journalBuilder) {
    const LedgerSettings& settings = context_.settings ? *context_.settings : LedgerSettings{};
    method_ = effectiveCostMethod(costMethodOf(settings));
    fifo_ = method_ == "fifo";
    negativeAllowed_ = allowsNegativeStock(settings);
    tailor_ = isTailorFabricMode(settings);
}

void StockEngine::clearStockCaches() {
    cappedLayerKeys_.clear();
    itemRows_.clear();
    prefetchedStockStates_.clear();
    firstUnitCosts_.clear();
    openLayers_.clear();
}

void StockEngine::clearPostingCaches() {
    takenFromLayer_.clear();
    givenBackLayerIds_.clear();
    stockStates_.clear();
    removedLayerIds_.clear();
    releasedSerialIds_.clear();
    removedSerialIds_.clear();
    carriedLayers_.clear();
    carriedLayerIds_.clear();
    carriedValues_.clear();
    returnCosts_.clear();
    issueCosts_.clear();
    balancesBeforeReversal_.clear();
    balancesBeforeMoves_.clear();
    restoredByResave_ = false;
    previousUses_.clear();
    keptSerials_.clear();
    keptSerialIds_.clear();
    receivedKeptSerialIds_.clear();
    serialOverrides_.clear();
    revaluedLayerCosts_.clear();
    revaluedItemCosts_.clear();
    takenBackCosts_.clear();
    takenFromOwnLayer_.clear();
    layerUnitCosts_.clear();
    clearStockCaches();
    if (journalBuilder_) journalBuilder_->clearPostingCaches();
}

std::vector<std::vector<std::int64_t>> StockEngine::idChunks(const std::set<std::int64_t>& ids, std::size_t size) {
    std::vector<std::vector<std::int64_t>> chunks;
    for (std::int64_t id : ids) {
        if (chunks.empty() || chunks.back().size() >= size) chunks.emplace_back();
        chunks.back().push_back(id);
    }
    return chunks;
}

void StockEngine::loadItemRows(const std::set<std::int64_t>& ids) {
    std::set<std::int64_t> missing;
    for (std::int64_t id : ids)
        if (!itemRows_.count(id)) missing.insert(id);
    for (const auto& chunk : idChunks(missing)) {
        Args args(chunk.begin(), chunk.end());
        const Rows rows =
            gateway_.query(std::string(kCostingColumns) + " WHERE i.id IN (" + placeholders(chunk.size()) + ")", args);
        for (const Row& r : rows) {
            ItemCostingRow row = costingRowFrom(r);
            if (journalBuilder_) journalBuilder_->cacheItemRow(r);
            itemRows_[row.id] = std::move(row);
        }
    }
}

std::optional<ItemCostingRow> StockEngine::readCostingRow(std::int64_t itemId) {
    const Rows rows = gateway_.query(std::string(kCostingColumns) + " WHERE i.id = ?", {itemId});
    if (rows.empty()) return std::nullopt;
    return costingRowFrom(rows.front());
}

std::optional<ItemCostingRow> StockEngine::itemCostingRow(std::int64_t itemId) {
    const auto it = itemRows_.find(itemId);
    if (it != itemRows_.end()) return it->second;
    return readCostingRow(itemId);
}

bool StockEngine::isStockItem(std::int64_t itemId) {
    const auto row = itemCostingRow(itemId);
    return row && row->item_type == "stock";
}

void StockEngine::refreshPrefetched(const std::set<std::int64_t>& items, const std::set<std::int64_t>& warehouses) {
    if (warehouses.empty()) return;
    const Args whArgs(warehouses.begin(), warehouses.end());
    for (const auto& chunk : idChunks(items)) {
        for (std::int64_t item : chunk)
            for (std::int64_t wh : warehouses) prefetchedStockStates_[{item, wh}] = std::nullopt;
        Args args(chunk.begin(), chunk.end());
        args.insert(args.end(), whArgs.begin(), whArgs.end());
        const Rows rows = gateway_.query("SELECT item_id, warehouse_id, qty, avg_cost FROM stock WHERE item_id IN (" +
                                             placeholders(chunk.size()) + ") AND warehouse_id IN (" +
                                             placeholders(warehouses.size()) + ")",
                                         args);
        for (const Row& r : rows)
            prefetchedStockStates_[{r.integer("item_id"), r.integer("warehouse_id")}] =
                StockState{r.number("avg_cost"), true, r.number("qty")};
    }
}

void StockEngine::prefetchStockState(const StockDocument& document) {
    std::set<std::int64_t> ids;
    for (const StockLine& line : document.lines) {
        if (line.item_id) ids.insert(*line.item_id);
        if (line.consume_item_id) ids.insert(*line.consume_item_id);
    }
    loadItemRows(ids);
    if (tailor_) {
        std::set<std::int64_t> extra;
        for (std::int64_t id : ids) {
            const auto it = itemRows_.find(id);
            if (it != itemRows_.end() && it->second.consume_item_id && !ids.count(*it->second.consume_item_id))
                extra.insert(*it->second.consume_item_id);
        }
        loadItemRows(extra);
        ids.insert(extra.begin(), extra.end());
    }
    std::set<std::int64_t> warehouses;
    if (document.warehouse_id) warehouses.insert(*document.warehouse_id);
    if (document.warehouse_to_id) warehouses.insert(*document.warehouse_to_id);

    // On a gateway whose reads do not see the transaction's writes, layers a reversal gave quantity back to
    // may still read as empty: they are read too.
    const bool recorded = !gateway_.readsSeeOwnWrites();
    std::vector<std::int64_t> givenBack;
    if (recorded) givenBack.assign(givenBackLayerIds_.begin(), givenBackLayerIds_.end());
    std::unordered_map<std::int64_t, double> need;  // the most the document can issue of each item on its lines
    for (const StockLine& line : document.lines)
        if (line.item_id) need[*line.item_id] += std::fabs(lineBaseQuantity(line));
    // Layers a reversal in this save gave back to (the document's own earlier uses) are read whatever their
    // place, so that the document can take them again.
    std::set<std::int64_t> extraLayerIds(givenBack.begin(), givenBack.end());
    for (const auto& [key, uses] : previousUses_)
        for (const auto& use : uses) extraLayerIds.insert(use.first);

    for (const auto& chunk : idChunks(ids)) {
        if (!warehouses.empty()) {
            refreshPrefetched(std::set<std::int64_t>(chunk.begin(), chunk.end()), warehouses);
            if (fifo_) readPrefetchLayers(chunk, warehouses, need, extraLayerIds);
        }
        for (std::int64_t item : chunk) firstUnitCosts_[item] = 0;
        const Args args(chunk.begin(), chunk.end());
        for (const Row& r : gateway_.query("SELECT item_id, COALESCE(MAX(cost), 0) AS c FROM item_unit_costs WHERE unit_no = 1 "
                                           "AND item_id IN (" +
                                               placeholders(chunk.size()) + ") GROUP BY item_id",
                                           args))
            firstUnitCosts_[r.integer("item_id")] = r.number("c");
    }
}

StockState StockEngine::stockStateOf(std::int64_t itemId, std::int64_t warehouseId) {
    const Key key{itemId, warehouseId};
    if (const auto it = stockStates_.find(key); it != stockStates_.end()) return it->second;
    if (const auto it = prefetchedStockStates_.find(key); it != prefetchedStockStates_.end())
        return it->second ? *it->second : StockState{};
    const Rows rows = gateway_.query("SELECT qty, avg_cost FROM stock WHERE item_id = ? AND warehouse_id = ?",
                                     {itemId, warehouseId});
    if (rows.empty()) return {};
    return {rows.front().number("avg_cost"), true, rows.front().number("qty")};
}

double StockEngine::itemCostColumn(std::int64_t itemId, std::string_view column) {
    if (const auto it = revaluedItemCosts_.find(itemId); it != revaluedItemCosts_.end()) {
        if (column == "avg_cost") return it->second.avg;
        if (column == "last_cost" && it->second.last) return *it->second.last;
        if (column == "max_cost" && it->second.max) return *it->second.max;
    }
    if (const auto it = itemRows_.find(itemId); it != itemRows_.end()) {
        if (column == "last_cost") return it->second.last_cost;
        if (column == "max_cost") return it->second.max_cost;
        return it->second.avg_cost;
    }
    // The column is one of three fixed names, never outside text.
    return queryDouble(gateway_, "SELECT COALESCE(" + std::string(column) + ",0) FROM items WHERE id = ?", {itemId});
}

double StockEngine::firstUnitCost(std::int64_t itemId) {
    if (const auto it = firstUnitCosts_.find(itemId); it != firstUnitCosts_.end()) return it->second;
    return queryDouble(gateway_, "SELECT COALESCE(MAX(cost),0) FROM item_unit_costs WHERE item_id = ? AND unit_no = 1",
                       {itemId});
}

double StockEngine::costPriceForMethod(std::int64_t itemId, std::int64_t warehouseId) {
    if (method_ == "last" || method_ == "max") {
        const double v = itemCostColumn(itemId, method_ == "last" ? "last_cost" : "max_cost");
        if (v > 0) return v;
    }
    const StockState s = stockStateOf(itemId, warehouseId);
    if (s.exists && s.average > 0) return s.average;
    // An average of 0 is a cost when the warehouse holds the item or has ever received it (goods received
    // free); only a warehouse that never had the item falls back to the item's figures.
    if (s.exists && s.average == 0 && (s.quantity > 0 || warehouseHasReceived(itemId, warehouseId))) return 0;
    const double avg = itemCostColumn(itemId, "avg_cost");
    if (avg > 0) return avg;
    return firstUnitCost(itemId);
}

double StockEngine::moveBalanceAfter(std::int64_t itemId, std::int64_t warehouseId, double balance, double change) {
    // A move saved again stands where it stood: its balance after is the balance before it then, moved by
    // what it moves now.
    if (auto it = balancesBeforeMoves_.find({itemId, warehouseId}); it != balancesBeforeMoves_.end() && !it->second.empty()) {
        const double before = it->second.front();
        it->second.erase(it->second.begin());
        return onStockScale(before + change);
    }
    return balance;
}

bool StockEngine::warehouseHasReceived(std::int64_t itemId, std::int64_t warehouseId) {
    return queryInt(gateway_, "SELECT EXISTS (SELECT 1 FROM stock_moves WHERE item_id = ? AND warehouse_id = ? AND qty_in > 0)",
                    {itemId, warehouseId}) != 0;
}

double StockEngine::issueCost(std::int64_t itemId, std::int64_t warehouseId) {
    // Under the weighted average an issue saved again leaves at the cost it left at before: it keeps its
    // place in time, so an unchanged re-save leaves its cost, the average and every later move as they were.
    if (auto it = issueCosts_.find({itemId, warehouseId}); it != issueCosts_.end() && !it->second.empty()) {
        const double cost = it->second.front();
        it->second.erase(it->second.begin());
        return cost;
    }
    return costPriceForMethod(itemId, warehouseId);
}

double StockEngine::returnCost(std::int64_t itemId, std::int64_t warehouseId) {
    // A return saved again comes back at the cost it came back at before: re-saving it unchanged then leaves
    // the average, its layer and whatever later documents took from that layer as they were.
    if (auto it = returnCosts_.find({itemId, warehouseId}); it != returnCosts_.end() && !it->second.empty()) {
        const double cost = it->second.front();
        it->second.erase(it->second.begin());
        return cost;
    }
    return costPriceForMethod(itemId, warehouseId);
}

std::vector<SqlStatement> StockEngine::receiptLayer(const StockMove& m) {
    std::vector<SqlStatement> out;
    if (m.qty <= 0) return out;  // a layer always holds a positive quantity
    const Key key{m.item_id, m.warehouse_id};
    // What the document's own negative lines take back of this receipt never enters the layer's open quantity.
    double ownTaken = 0;
    // What stays of the receipt is worth what it cost less what those lines gave back at their own price.
    double unitCost = m.unit_cost;
    if (m.kind == "purchase" || m.kind == "stock_in") {
        if (const auto own = takenFromOwnLayer_.find(m.line_no); own != takenFromOwnLayer_.end()) ownTaken = std::min(m.qty, own->second);
        if (const auto cost = layerUnitCosts_.find(m.line_no); cost != layerUnitCosts_.end()) unitCost = cost->second;
    }
    if (auto it = carriedLayers_.find(key); it != carriedLayers_.end() && !it->second.empty()) {
        // The re-saved receipt takes over its earlier layer, with what later documents took from it.
        const CarriedLayer carried = it->second.front();
        if (m.qty - ownTaken + kQuantityEpsilon < carried.consumed) throw DocumentRuleError(std::string(kLayerConsumedText));
        it->second.erase(it->second.begin());
        carriedLayerIds_.erase(carried.id);
        revaluedLayerCosts_.erase(carried.id);  // the receipt's own cost from here on
        out.emplace_back("UPDATE cost_layers SET doc_date = ?, qty_in = ?, qty_left = ?, unit_cost = ?, doc_type = ? "
                         "WHERE id = ?",
                         Args{m.doc_date, m.qty, onStockScale(m.qty - ownTaken - carried.consumed), unitCost, m.kind, carried.id});
        return out;
    }
    out.emplace_back(kLayerInsert,
                     Args{m.item_id, m.warehouse_id, m.doc_date, m.qty, onStockScale(m.qty - ownTaken), unitCost, m.kind, m.doc_id});
    return out;
}

std::vector<SqlStatement> StockEngine::stockInSteps(const StockMove& m) {
    std::vector<SqlStatement> out;
    const StockState s = stockStateOf(m.item_id, m.warehouse_id);
    const double q = m.qty, c = m.unit_cost;
    const double Q = onStockScale(s.quantity + q);
    double carried = 0;  // value a reversal in this save left on an empty balance
    if (const auto it = carriedValues_.find({m.item_id, m.warehouse_id}); it != carriedValues_.end()) {
        carried = it->second;
        carriedValues_.erase(it);
    }
    const auto reversed = balancesBeforeReversal_.find({m.item_id, m.warehouse_id});
    const double value = s.quantity * s.average + carried + q * c;
    double A = Q > 0 ? value / Q : c;
    if (Q <= 0 && reversed != balancesBeforeReversal_.end() && s.exists) {
        // A balance this save's reversal took below zero: the receipt saved again gives back the value the
        // reversal took out, as its later receipts bring the balance up again, so the balance ends at the
        // average it had before the reversal (a first save starts a balance still at or below zero afresh).
        if (std::fabs(Q) > kFactorEpsilon) {
            A = value / Q;
        } else {
            if (std::fabs(value) > kFactorEpsilon) carriedValues_[{m.item_id, m.warehouse_id}] = value;  // no quantity holds it
            if (reversed->second.quantity == 0) A = reversed->second.average;
        }
    }
    stockStates_[{m.item_id, m.warehouse_id}] = {A, true, Q};
    // A re-save that brings the balance back to where it stood before its reversal changed nothing: the
    // item's last, highest and average cost stay as the documents after it left them.
    restoredByResave_ = false;
    if (reversed != balancesBeforeReversal_.end())
        restoredByResave_ = Q == reversed->second.quantity &&
                            std::fabs(A - reversed->second.average) <= 1e-9 * std::max(1.0, std::fabs(reversed->second.average));
    // The balance moves by the receipt's quantity, never to a value read earlier: a sale another device
    // saved meanwhile still counts.
    if (s.exists)
        out.emplace_back("UPDATE stock SET qty = ROUND(qty + ?, 3), avg_cost = ? WHERE item_id = ? AND warehouse_id = ?",
                         Args{q, A, m.item_id, m.warehouse_id});
    else
        out.emplace_back("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, ?, ?, ?)",
                         Args{m.item_id, m.warehouse_id, Q, A});
    out.emplace_back(kMoveInsert, Args{m.kind, m.doc_id, m.doc_date, m.item_id, m.warehouse_id, q, 0.0, c, q * c,
                                       moveBalanceAfter(m.item_id, m.warehouse_id, Q, q),
                                       stockEngineOptionalValue(m.partner_id), m.line_no, stockEngineOptionalValue(m.serial),
                                       stockEngineOptionalValue(m.expiry), stockEngineOptionalValue(m.note)});
    for (auto& st : receiptLayer(m)) out.push_back(std::move(st));
    // The last and highest purchase prices follow purchases only; a finished product's latest cost is the
    // unit cost it was made at (its highest cost stays a purchase price); every receipt moves the average.
    if (restoredByResave_) {
        // Nothing moved: the item's costs are again those the file held before this save (an earlier line
        // of the document may have moved them on the way).
        if (const auto it = itemRows_.find(m.item_id); it != itemRows_.end())
            out.emplace_back("UPDATE items SET avg_cost = ?, last_cost = ?, max_cost = ? WHERE id = ?",
                             Args{it->second.avg_cost, it->second.last_cost, it->second.max_cost, m.item_id});
    } else if (m.kind == "purchase") {
        out.emplace_back("UPDATE items SET last_cost = CASE WHEN ? > 0 THEN ? ELSE last_cost END, avg_cost = ?, "
                         "max_cost = CASE WHEN ? > max_cost THEN ? ELSE max_cost END WHERE id = ?",
                         Args{c, c, A, c, c, m.item_id});
    } else if (m.kind == "production_in") {
        out.emplace_back("UPDATE items SET avg_cost = ?, last_cost = ? WHERE id = ?", Args{A, c, m.item_id});
    } else {
        out.emplace_back("UPDATE items SET avg_cost = ? WHERE id = ?", Args{A, m.item_id});
    }
    if (const auto it = revaluedItemCosts_.find(m.item_id); it != revaluedItemCosts_.end()) {
        // A receipt after a revaluation in the same save: the item's costs go on from the revalued ones.
        RevaluedCosts& costs = it->second;
        if (m.kind == "purchase" && c > 0) costs.last = c;
        if (m.kind == "purchase" && c > itemCostColumn(m.item_id, "max_cost")) costs.max = c;
        if (m.kind == "production_in") costs.last = c;
        costs.avg = A;
    }
    return out;
}

std::vector<SqlStatement> StockEngine::stockOutSteps(const StockMove& m) {
    std::vector<SqlStatement> out;
    const StockState s = stockStateOf(m.item_id, m.warehouse_id);
    const double q = m.qty, c = m.unit_cost;
    const double Q = onStockScale(s.quantity - q);
    double A = s.exists ? s.average : c;
    // Under the weighted average what stays is worth what was there less what left: an issue at a cost
    // other than the average (a re-saved issue keeping its earlier cost) moves the average of the rest. So
    // does, under every method, a purchase's or a stock receipt's line taken back: the goods leave at a cost
    // of their own, as a receipt's come in at theirs.
    const bool takenBack = m.kind == "purchase" || m.kind == "stock_in";
    const bool movesAverage = (method_ == "weighted" || takenBack) && s.exists && c != s.average && Q > 0 && s.quantity > 0;
    if (movesAverage) A = (s.quantity * s.average - q * c) / Q;
    stockStates_[{m.item_id, m.warehouse_id}] = {A, true, Q};
    // The balance moves by the issue's quantity, never to a value read earlier: a receipt another device
    // saved meanwhile still counts.
    if (movesAverage)
        out.emplace_back("UPDATE stock SET qty = ROUND(qty - ?, 3), avg_cost = ? WHERE item_id = ? AND warehouse_id = ?",
                         Args{q, A, m.item_id, m.warehouse_id});
    else if (s.exists)
        out.emplace_back("UPDATE stock SET qty = ROUND(qty - ?, 3) WHERE item_id = ? AND warehouse_id = ?",
                         Args{q, m.item_id, m.warehouse_id});
    else
        out.emplace_back("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, ?, ?, ?)",
                         Args{m.item_id, m.warehouse_id, Q, c});
    out.emplace_back(kMoveInsert, Args{m.kind, m.doc_id, m.doc_date, m.item_id, m.warehouse_id, 0.0, q, c, q * c,
                                       moveBalanceAfter(m.item_id, m.warehouse_id, Q, -q),
                                       stockEngineOptionalValue(m.partner_id), m.line_no, stockEngineOptionalValue(m.serial), Value(),
                                       stockEngineOptionalValue(m.note)});
    return out;
}

void StockEngine::readPrefetchLayers(const std::vector<std::int64_t>& items, const std::set<std::int64_t>& warehouses,
                                     const std::unordered_map<std::int64_t, double>& need,
                                     const std::set<std::int64_t>& extraLayerIds) {
    // Per item and warehouse only the oldest open layers that can cover what the document's lines issue
    // (the walk reads the rest when it needs more), through the index of open layers. A layer usually
    // holds at least one unit, so need + 1 layers are read; consumption items, whose need is not known
    // yet, are read whole.
    struct Read {
        std::int64_t id, item, warehouse;
        std::string date;
        double left, cost;
    };
    std::vector<Read> rows;
    std::set<std::int64_t> seen;
    auto take = [&](const Rows& result) {
        for (const Row& r : result) {
            const std::int64_t id = r.integer("id");
            if (!seen.insert(id).second) continue;
            rows.push_back({id, r.integer("item_id"), r.integer("warehouse_id"), r.text("doc_date"),
                            r.number("qty_left"), openLayerCost(id, r.number("unit_cost"))});
        }
    };
    constexpr const char* kOpenLayerColumns = "SELECT id, item_id, warehouse_id, doc_date, qty_left, unit_cost FROM cost_layers";
    std::vector<std::string> parts;
    Args args;
    auto flush = [&] {
        if (parts.empty()) return;
        std::string sql;
        for (const std::string& part : parts) sql += (sql.empty() ? "" : " UNION ALL ") + part;
        take(gateway_.query(sql, args));
        parts.clear();
        args.clear();
    };
    for (std::int64_t item : items) {
        const auto n = need.find(item);
        for (std::int64_t wh : warehouses) {
            openLayers_[{item, wh}].clear();
            std::string part = std::string("SELECT * FROM (") + kOpenLayerColumns +
                               " WHERE item_id = ? AND warehouse_id = ? AND qty_left > 0 ORDER BY doc_date, id";
            args.emplace_back(item);
            args.emplace_back(wh);
            if (n != need.end()) {
                cappedLayerKeys_.insert({item, wh});
                part += " LIMIT ?";
                args.emplace_back(static_cast<std::int64_t>(std::min(100000.0, std::ceil(n->second)) + 1));
            }
            parts.push_back(part + ")");
            if (parts.size() >= 200) flush();  // well inside the engine's limit of terms in one compound select
        }
    }
    flush();
    if (!extraLayerIds.empty()) {
        Args ids(extraLayerIds.begin(), extraLayerIds.end());
        Args itemArgs(items.begin(), items.end());
        ids.insert(ids.end(), itemArgs.begin(), itemArgs.end());
        take(gateway_.query(std::string(kOpenLayerColumns) + " WHERE id IN (" + placeholders(extraLayerIds.size()) +
                                ") AND item_id IN (" + placeholders(items.size()) + ")",
                            ids));
    }
    std::sort(rows.begin(), rows.end(), [](const Read& a, const Read& b) { return a.date != b.date ? a.date < b.date : a.id < b.id; });
    for (const Read& r : rows) {
        const auto it = openLayers_.find({r.item, r.warehouse});
        if (it != openLayers_.end()) it->second.push_back({r.id, r.left, r.cost});
    }
}

std::vector<StockEngine::OpenLayer> StockEngine::readOpenLayers(std::int64_t itemId, std::int64_t warehouseId) {
    std::string sql = "SELECT id, qty_left, unit_cost, doc_date FROM cost_layers WHERE item_id = ? AND warehouse_id = ? AND qty_left > 0";
    Args args{itemId, warehouseId};
    if (!gateway_.readsSeeOwnWrites() && !givenBackLayerIds_.empty()) {
        sql += " UNION SELECT id, qty_left, unit_cost, doc_date FROM cost_layers WHERE item_id = ? AND warehouse_id = ? AND id IN (" +
               placeholders(givenBackLayerIds_.size()) + ")";
        args.emplace_back(itemId);
        args.emplace_back(warehouseId);
        args.insert(args.end(), givenBackLayerIds_.begin(), givenBackLayerIds_.end());
    }
    sql += " ORDER BY doc_date, id";
    std::vector<OpenLayer> out;
    for (const Row& r : gateway_.query(sql, args)) {
        const std::int64_t id = r.integer("id");
        out.push_back({id, r.number("qty_left"), openLayerCost(id, r.number("unit_cost"))});
    }
    return out;
}

double StockEngine::openLayerCost(std::int64_t layerId, double storedCost) const {
    const auto it = revaluedLayerCosts_.find(layerId);
    return it == revaluedLayerCosts_.end() ? storedCost : it->second;
}

FifoConsumption StockEngine::consumeFifoLayers(std::int64_t docId, std::string_view kind, std::int64_t itemId,
                                               std::int64_t warehouseId, double qty) {
    FifoConsumption out;
    const Key key{itemId, warehouseId};
    std::vector<OpenLayer> read;
    const std::vector<OpenLayer>* layers = nullptr;
    if (const auto it = openLayers_.find(key); it != openLayers_.end()) {
        layers = &it->second;
    } else {
        read = readOpenLayers(itemId, warehouseId);
        layers = &read;
    }
    double q = qty;
    auto takeFrom = [&](const OpenLayer& layer, double most) {
        const auto taken = takenFromLayer_.find(layer.id);
        const double available = onStockScale(layer.qty_left - (taken == takenFromLayer_.end() ? 0.0 : taken->second));
        if (available <= kQuantityEpsilon) return;
        const double take = std::min({q, available, most});
        if (take <= 0) return;
        takenFromLayer_[layer.id] = onStockScale(takenFromLayer_[layer.id] + take);
        out.statements.emplace_back("UPDATE cost_layers SET qty_left = ROUND(qty_left - ?, 3) WHERE id = ?", Args{take, layer.id});
        out.statements.emplace_back(kUseInsert, Args{layer.id, kind, docId, take, layer.unit_cost});
        out.total += take * layer.unit_cost;
        q = onStockScale(q - take);
    };
    // A document saved again takes first what it took before, so an unchanged re-save costs the same and
    // leaves every layer as it was; only what is left goes oldest first.
    // Each line takes its share of those earlier uses in order, so two lines of one item share them as they
    // did before.
    if (auto prev = previousUses_.find(key); prev != previousUses_.end()) {
        for (auto& [layerId, usedQty] : prev->second) {
            if (q <= kQuantityEpsilon) break;
            if (usedQty <= kQuantityEpsilon || removedLayerIds_.count(layerId) || carriedLayerIds_.count(layerId)) continue;
            const auto found = std::find_if(layers->begin(), layers->end(), [&](const OpenLayer& l) { return l.id == layerId; });
            if (found == layers->end()) continue;
            const double left = q;
            takeFrom(*found, usedQty);
            usedQty = onStockScale(usedQty - (left - q));
        }
    }
    auto walk = [&](const std::vector<OpenLayer>& list) {
        for (const OpenLayer& layer : list) {
            if (q <= kQuantityEpsilon) break;
            if (removedLayerIds_.count(layer.id) || carriedLayerIds_.count(layer.id)) continue;
            takeFrom(layer, q);
        }
    };
    walk(*layers);
    if (q > kQuantityEpsilon && cappedLayerKeys_.count(key)) {
        // The prefetch read only the oldest layers: read them all and go on.
        cappedLayerKeys_.erase(key);
        std::vector<OpenLayer> all = readOpenLayers(itemId, warehouseId);
        walk(all);
        openLayers_[key] = std::move(all);
    }
    if (q > kQuantityEpsilon) out.total += q * costPriceForMethod(itemId, warehouseId);
    return out;
}

std::optional<int> StockEngine::unitNumberOfLine(std::int64_t itemId, std::string_view unitName, double unitFactor) {
    const auto row = itemCostingRow(itemId);
    if (!row) return std::nullopt;
    const std::string wanted = trimmedText(unitName);
    for (int i = 0; i < 6; ++i) {
        if (trimmedText(row->units[i]) != wanted) continue;
        if (i == 0) return 1;
        if (std::fabs(row->factors[i] - unitFactor) < kFactorEpsilon) return i + 1;
    }
    return std::nullopt;
}

// ---- Revaluation ----

StockRevaluation StockEngine::revalueItemCost(std::int64_t itemId, double newCost, std::optional<std::int64_t> warehouseId) {
    // An infinite cost is no cost either: it would make every value it touches meaningless.
    if (!std::isfinite(newCost) || newCost < 0) throw DocumentRuleError(std::string(kNegativeCostText));
    const Rows items = gateway_.query("SELECT name, avg_cost, cost_policy FROM items WHERE id = ?", {itemId});
    if (items.empty()) throw DocumentRuleError(std::string(kItemMissingText));
    StockRevaluation out;
    out.name = items.front().text("name");
    out.oldAverage = items.front().number("avg_cost");
    const std::string policy = items.front()["cost_policy"].isNull() ? std::string("weighted") : items.front().text("cost_policy");

    // Every balance of the item as this save stands: the stored rows with what earlier documents of the save
    // did to them, then the balances the save created whose inserts are still unrun.
    std::vector<std::pair<std::int64_t, StockState>> balances;  // warehouse → balance, stored rows first
    for (const Row& r : gateway_.query("SELECT warehouse_id, qty, avg_cost FROM stock WHERE item_id = ? ORDER BY warehouse_id", {itemId})) {
        const std::int64_t wh = r.integer("warehouse_id");
        const auto held = stockStates_.find({itemId, wh});
        balances.emplace_back(wh, held != stockStates_.end()
                                      ? held->second
                                      : StockState{r.number("avg_cost"), true, r.number("qty")});
    }
    std::vector<std::int64_t> unstored;
    for (const auto& [key, state] : stockStates_)
        if (key.item == itemId && state.exists &&
            std::none_of(balances.begin(), balances.end(), [&](const auto& b) { return b.first == key.warehouse; }))
            unstored.push_back(key.warehouse);
    std::sort(unstored.begin(), unstored.end());
    for (std::int64_t wh : unstored) balances.emplace_back(wh, stockStates_.at({itemId, wh}));

    double heldQty = 0, heldValue = 0;  // over the balances above 0 after the revaluation, for the item's average
    for (const auto& [wh, state] : balances) {
        const bool revalued = !warehouseId || *warehouseId == wh;
        const double average = revalued ? newCost : state.average;
        if (state.quantity > 0) {
            heldQty += state.quantity;
            heldValue += state.quantity * average;
        }
        if (!revalued) continue;
        const Key key{itemId, wh};
        // Under FIFO a balance is worth what its open layers hold (the issues took their costs, and the
        // ledger followed them), which the average need not match: its change is their change, and only a
        // quantity no layer covers changes from the average.
        double covered = 0, layerChange = 0;
        if (fifo_) {
            for (const OpenLayer& layer : readOpenLayers(itemId, wh)) {
                revaluedLayerCosts_[layer.id] = newCost;
                if (removedLayerIds_.count(layer.id) || carriedLayerIds_.count(layer.id)) continue;
                const auto taken = takenFromLayer_.find(layer.id);
                const double available = layer.qty_left - (taken == takenFromLayer_.end() ? 0.0 : taken->second);
                if (available <= kQuantityEpsilon) continue;
                covered += available;
                layerChange += available * (newCost - layer.unit_cost);
            }
            // The layers later issues of this save walk take the new cost too, also once read again.
            if (const auto it = openLayers_.find(key); it != openLayers_.end())
                for (OpenLayer& layer : it->second) {
                    layer.unit_cost = newCost;
                    revaluedLayerCosts_[layer.id] = newCost;
                }
        }
        if (state.quantity > 0) out.change += layerChange + std::max(0.0, state.quantity - covered) * (newCost - state.average);
        out.statements.emplace_back("UPDATE stock SET avg_cost = ? WHERE item_id = ? AND warehouse_id = ?", Args{newCost, itemId, wh});
        out.statements.emplace_back("UPDATE cost_layers SET unit_cost = ? WHERE item_id = ? AND warehouse_id = ? AND qty_left > 0",
                                    Args{newCost, itemId, wh});
        stockStates_[key] = {newCost, true, state.quantity};
    }

    double itemAverage = newCost;
    if (!warehouseId) {
        out.statements.emplace_back("UPDATE items SET avg_cost = ? WHERE id = ?", Args{newCost, itemId});
    } else {
        // Worked out when the batch runs, so that it counts every balance as the statements before it leave it.
        out.statements.emplace_back(
            "UPDATE items SET avg_cost = COALESCE((SELECT SUM(qty * CASE WHEN warehouse_id = ? THEN ? ELSE avg_cost END) / "
            "NULLIF(SUM(qty), 0) FROM stock WHERE item_id = ? AND qty > 0), ?) WHERE id = ?",
            Args{*warehouseId, newCost, itemId, newCost, itemId});
        if (heldQty > 0) itemAverage = heldValue / heldQty;
    }
    if (policy == "last") out.statements.emplace_back("UPDATE items SET last_cost = ? WHERE id = ?", Args{newCost, itemId});
    if (policy == "max") out.statements.emplace_back("UPDATE items SET max_cost = ? WHERE id = ?", Args{newCost, itemId});
    RevaluedCosts& costs = revaluedItemCosts_[itemId];
    costs.avg = itemAverage;
    if (policy == "last") costs.last = newCost;
    if (policy == "max") costs.max = newCost;
    if (const auto it = itemRows_.find(itemId); it != itemRows_.end()) {
        it->second.avg_cost = itemAverage;
        if (costs.last) it->second.last_cost = *costs.last;
        if (costs.max) it->second.max_cost = *costs.max;
    }
    return out;
}

// ---- Costing a document ----

LineCosting StockEngine::costLine(const StockDocument& document, std::int64_t docId, const StockLine& line, int lineNo) {
    LineCosting out;
    out.line.line_no = lineNo;
    if (!line.item_id || document.draft) return out;
    const std::int64_t item = *line.item_id;
    const std::string& kind = document.kind;
    const double b = lineBaseQuantity(line);
    auto append = [&out](std::vector<SqlStatement> statements) {
        for (auto& s : statements) out.statements.push_back(std::move(s));
    };

    if (kind == "sale" || kind == "sale_return") {
        if (const auto consumption = fabricConsumptionOf(line)) {
            auto [cost, statements] = consumeFabric(document, consumption->item_id, docId, line, lineNo, consumption->per_unit * b);
            out.line.cost = cost;
            out.line.consume_item_id = consumption->item_id;
            out.line.consume_qty = consumption->per_unit;
            append(std::move(statements));
            append(validateLineSerials(document, docId, line));
            return out;
        }
    }

    const bool receiptKind = isStockReceiptKind(kind), issueKind = isStockIssueKind(kind);
    if ((receiptKind || issueKind) && isStockItem(item) && b != 0) {
        const double R = document.rate <= 0 ? 1.0 : document.rate;
        auto issue = [&](std::int64_t warehouse, double q, std::vector<SqlStatement>& fifoStatements) {
            // The issue's unit cost: the layers under FIFO, else the method's price.
            if (fifo_ && q > 0) {
                FifoConsumption taken = consumeFifoLayers(docId, kind, item, warehouse, q);
                fifoStatements = std::move(taken.statements);
                return taken.total / q;
            }
            return issueCost(item, warehouse);
        };
        auto checkAvailable = [&](std::int64_t warehouse, double q) {
            if (negativeAllowed_) return;
            // Both on the stock scale: a balance of 0.2 covers a line of 0.2 exactly.
            const double available = onStockScale(stockStateOf(item, warehouse).quantity);
            if (available < q)
                throw DocumentRuleError(notEnoughStockText(line.line_name, available));
        };
        auto receive = [&](std::int64_t warehouse, double q, double unitCost) {
            StockMove m{document.doc_date, docId, kind, item, lineNo, q, unitCost, document.partner_id, warehouse,
                        line.expiry, line.serial.empty() ? std::nullopt : std::optional<std::string>(line.serial)};
            append(stockInSteps(m));
        };
        auto issueMove = [&](std::int64_t warehouse, double q, double unitCost) {
            StockMove m{document.doc_date, docId, kind, item, lineNo, q, unitCost, document.partner_id, warehouse,
                        std::nullopt, line.serial.empty() ? std::nullopt : std::optional<std::string>(line.serial)};
            append(stockOutSteps(m));
        };

        if (kind == "transfer") {
            // The issue is costed first and the receiving warehouse takes exactly that cost, so a transfer
            // neither creates nor destroys stock value. A negative line moves the other way.
            std::int64_t from = *document.warehouse_id, to = *document.warehouse_to_id;
            double q = b;
            if (q < 0) std::swap(from, to), q = -q;
            std::vector<SqlStatement> fifoStatements;
            const double unitCost = issue(from, q, fifoStatements);
            receive(to, q, unitCost);
            append(std::move(fifoStatements));
            checkAvailable(from, q);
            issueMove(from, q, unitCost);
            out.line.cost = unitCost * q;
        } else if ((receiptKind && b > 0) || (issueKind && b < 0)) {
            // A receipt; a negative line of an issue kind puts the goods back at the current cost.
            const double q = std::fabs(b);
            const std::int64_t warehouse = *document.warehouse_id;
            double unitCost = 0;
            if (b > 0 && (kind == "purchase" || kind == "stock_in")) {
                unitCost = pricedReceiptUnitCost(document, line, q);
            } else if (kind == "sale_return" && b > 0) {
                unitCost = returnCost(item, warehouse);
            } else {
                // A line put back (or a receipt kind's own) saved again comes back at the cost it came back at.
                unitCost = returnCost(item, warehouse);
            }
            receive(warehouse, q, unitCost);
            if (kind == "purchase" && line.price > 0 && b > 0 && !restoredByResave_) {
                if (const auto unit = unitNumberOfLine(item, line.unit_name, line.unit_factor))
                    out.statements.emplace_back("UPDATE item_unit_costs SET cost = ? WHERE item_id = ? AND unit_no = ?",
                                                Args{line.price * R, item, *unit});
            }
            out.line.cost = (b > 0 ? 1.0 : -1.0) * unitCost * q;
        } else if (const auto own = takenBackCosts_.find(lineNo); receiptKind && b < 0 && own != takenBackCosts_.end()) {
            // Goods the same document receives on another line, taken back: they leave at what the document
            // paid for them, from its own receipt (under FIFO its own layer), so a purchase of +3 and -1 at one
            // price is the purchase of 2 at that price and no price difference arises. The document's receipt
            // covers them, so no balance is checked.
            const double q = -b;
            const std::int64_t warehouse = *document.warehouse_id;
            const double unitCost = own->second;
            if (auto queued = issueCosts_.find({item, warehouse}); queued != issueCosts_.end() && !queued->second.empty())
                queued->second.erase(queued->second.begin());  // its own place in a re-save's queue of issue costs
            issueMove(warehouse, q, unitCost);
            out.statements.emplace_back("UPDATE items SET avg_cost = ? WHERE id = ?",
                                        Args{stockStateOf(item, warehouse).average, item});
            out.line.cost = -unitCost * q;
        } else {
            // An issue; a negative line of a receipt kind takes the goods out at the current cost.
            const double q = std::fabs(b);
            const std::int64_t warehouse = *document.warehouse_id;
            std::vector<SqlStatement> fifoStatements;
            const double unitCost = issue(warehouse, q, fifoStatements);
            append(std::move(fifoStatements));
            checkAvailable(warehouse, q);
            issueMove(warehouse, q, unitCost);
            out.line.cost = (b > 0 ? 1.0 : -1.0) * unitCost * q;
        }
    }
    append(validateLineSerials(document, docId, line));
    return out;
}

DocumentCosting StockEngine::costDocument(const StockDocument& document, std::int64_t docId) {
    DocumentCosting out;
    if (document.draft) {
        for (std::size_t i = 0; i < document.lines.size(); ++i) out.lines.push_back({static_cast<int>(i) + 1});
        return out;
    }
    const bool moves = isStockReceiptKind(document.kind) || isStockIssueKind(document.kind);
    if (moves && !document.warehouse_id) throw DocumentRuleError(std::string(kNoWarehouseText));
    if (document.kind == "transfer" && !document.warehouse_to_id) throw DocumentRuleError(std::string(kNoReceivingWarehouseText));
    prefetchStockState(document);
    checkDocumentSerials(document);
    planLinesTakenBack(document);
    int lineNo = 0;
    for (const StockLine& line : document.lines) {
        ++lineNo;
        if (!line.item_id || line.qty == 0) {
            out.lines.push_back({lineNo});
            continue;
        }
        LineCosting costed = costLine(document, docId, line, lineNo);
        for (auto& s : costed.statements) out.statements.push_back(std::move(s));
        out.costTotal += costed.line.cost;
        out.lines.push_back(std::move(costed.line));
    }
    for (auto& st : finishDocument()) out.statements.push_back(std::move(st));
    return out;
}

double StockEngine::pricedReceiptUnitCost(const StockDocument& document, const StockLine& line, double baseQty) const {
    // The line's amount after its own discount and its share of the document's, with the excise tax that is
    // part of its cost, per base unit, in base currency.
    const double R = document.rate <= 0 ? 1.0 : document.rate;
    const double F = document.discount_factor;
    const double discount = line.discount_value > 0 ? line.discount_value : line.qty * line.price * line.discount_rate / 100;
    const double net = (line.qty * line.price - discount) * F;
    return (net + net * line.tax2_rate / 100) / baseQty * R;
}

void StockEngine::planLinesTakenBack(const StockDocument& document) {
    takenBackCosts_.clear();
    takenFromOwnLayer_.clear();
    if (document.kind != "purchase" && document.kind != "stock_in") return;
    if (!document.warehouse_id) return;
    layerUnitCosts_.clear();
    struct Receipt {
        int line_no;
        double left;
        double unit_cost;
        double value;  // what the line received, at its cost
    };
    struct TakenBack {
        int line_no;
        double qty;
        double receiptValue;  // at the cost of the receipts it is taken from
        double ownValue;      // at its own price
    };
    std::map<std::int64_t, std::vector<TakenBack>> takenOfItem;
    std::map<std::int64_t, std::vector<Receipt>> receipts;  // item → the document's receiving lines, in order
    std::vector<std::pair<int, const StockLine*>> takenBack;
    int lineNo = 0;
    for (const StockLine& line : document.lines) {
        ++lineNo;
        if (!line.item_id || line.qty == 0 || !isStockItem(*line.item_id)) continue;
        const double b = lineBaseQuantity(line);
        if (b > 0) {
            const double unitCost = pricedReceiptUnitCost(document, line, b);
            receipts[*line.item_id].push_back({lineNo, b, unitCost, b * unitCost});
        }
        else if (b < 0) takenBack.emplace_back(lineNo, &line);
    }
    // Each negative line that the document's own receipts of the item still cover is taken from them, the
    // earliest receiving line first; a line they cover only in part leaves at the current cost as a whole.
    // A line taken back leaves at its own price, as a receipt comes in at its own: the document's receipts
    // of the item that stay in stock carry what they cost less what was given back, so +3 at 20 and -1 at 25
    // puts 2 units worth 35.00 into stock and no price difference arises. When nothing of the receipts stays,
    // or what was given back is worth more than they cost, the lines leave at what the receipts cost and the
    // difference is the purchase's price difference.
    for (const auto& [no, line] : takenBack) {
        auto found = receipts.find(*line->item_id);
        if (found == receipts.end()) continue;
        double q = -lineBaseQuantity(*line), covered = 0;
        for (const Receipt& r : found->second) covered += r.left;
        if (q > covered + kQuantityEpsilon) continue;
        double value = 0;
        const double whole = q;
        for (Receipt& r : found->second) {
            if (q <= kQuantityEpsilon) break;
            const double take = std::min(q, r.left);
            if (take <= 0) continue;
            r.left = onStockScale(r.left - take);
            q = onStockScale(q - take);
            value += take * r.unit_cost;
            takenFromOwnLayer_[r.line_no] += take;
        }
        const double ownValue = whole * pricedReceiptUnitCost(document, *line, lineBaseQuantity(*line));
        takenOfItem[*line->item_id].push_back({no, whole, value, ownValue});
    }
    for (const auto& [item, lines] : takenOfItem) {
        const std::vector<Receipt>& own = receipts[item];
        double left = 0, received = 0, atReceiptCost = 0, atOwnPrice = 0;
        for (const Receipt& r : own) left += r.left, received += r.value;
        for (const TakenBack& t : lines) atReceiptCost += t.receiptValue, atOwnPrice += t.ownValue;
        const bool ownPrice = left > kQuantityEpsilon && received - atOwnPrice >= 0;
        for (const TakenBack& t : lines) takenBackCosts_[t.line_no] = (ownPrice ? t.ownValue : t.receiptValue) / t.qty;
        if (!ownPrice) continue;
        // The difference spread over the units that stay, in every receipt's layer alike.
        const double perUnit = (atOwnPrice - atReceiptCost) / left;
        for (const Receipt& r : own)
            if (r.left > kQuantityEpsilon) layerUnitCosts_[r.line_no] = r.unit_cost - perUnit;
    }
}

std::vector<SqlStatement> StockEngine::finishDocument() {
    std::vector<SqlStatement> out;
    for (auto& [key, layers] : carriedLayers_) {
        for (const CarriedLayer& layer : layers) {
            if (layer.consumed > kQuantityEpsilon) throw DocumentRuleError(std::string(kLayerConsumedText));
            removedLayerIds_.insert(layer.id);
            out.emplace_back("DELETE FROM cost_layers WHERE id = ?", Args{layer.id});
        }
        layers.clear();
    }
    for (const auto& [item, serials] : keptSerials_)
        for (const KeptSerial& s : serials)
            if (!receivedKeptSerialIds_.count(s.id)) throw DocumentRuleError(serialIssuedLaterText(s.serial));
    return out;
}

DocumentCosting StockEngine::saveDocumentStock(const StockDocument& document, std::int64_t docId, bool existing) {
    return gateway_.transaction([&] {
        clearPostingCaches();
        if (existing) reverseDocumentStock(docId, StockReversal::resave);
        DocumentCosting costing = costDocument(document, docId);
        clearStockCaches();
        if (!costing.statements.empty()) gateway_.batch(costing.statements);
        return costing;
    });
}

void StockEngine::deleteDocumentStock(std::int64_t docId) {
    gateway_.transaction([&] {
        clearPostingCaches();
        reverseDocumentStock(docId, StockReversal::remove);
    });
}

// ---- Serials ----

void StockEngine::checkDocumentSerials(const StockDocument& document) {
    // One piece on two lines of one document would be received or issued twice.
    std::set<std::pair<std::int64_t, std::string>> seen;
    for (const StockLine& line : document.lines) {
        if (!line.item_id || line.qty == 0) continue;
        const auto row = itemCostingRow(*line.item_id);
        if (!row || !row->has_serial) continue;
        std::set<std::string> inLine;
        for (const std::string& s : lineSerialNumbers(line)) {
            if (!inLine.insert(s).second) continue;  // the line's own check says so with the same text
            if (!seen.insert({*line.item_id, s}).second) throw DocumentRuleError(repeatedSerialText(line.line_name));
        }
    }
}

std::vector<SqlStatement> StockEngine::validateLineSerials(const StockDocument& document, std::int64_t docId,
                                                           const StockLine& line) {
    std::vector<SqlStatement> out;
    if (!line.item_id) return out;
    const std::int64_t item = *line.item_id;
    const auto row = itemCostingRow(item);
    if (!row || !row->has_serial) return out;
    const std::vector<std::string> serials = lineSerialNumbers(line);
    const std::string& kind = document.kind;
    const double b = lineBaseQuantity(line);
    bool receiving = kind == "purchase" || kind == "sale_return" || kind == "stock_in" || kind == "transfer";
    bool issuing = kind == "sale" || kind == "purchase_return" || kind == "stock_out";
    if (b < 0 && kind != "transfer" && (receiving || issuing)) std::swap(receiving, issuing);  // a negative line moves back
    const bool forced = receiving ? row->force_serial_in : row->force_serial_out;
    const long long required = std::llround(std::fabs(b));
    if (static_cast<long long>(serials.size()) > kMaxSerialsPerLine || (forced && required > kMaxSerialsPerLine))
        throw DocumentRuleError(tooManySerialsText(line.line_name));
    if (forced && required != static_cast<long long>(serials.size()))
        throw DocumentRuleError(serialCountText(line.line_name, required, serials.size()));
    {
        std::set<std::string> unique(serials.begin(), serials.end());
        if (unique.size() != serials.size()) throw DocumentRuleError(repeatedSerialText(line.line_name));
    }
    if (!receiving && !issuing) return out;
    if (b == 0) return out;

    std::int64_t from = document.warehouse_id.value_or(0), to = document.warehouse_to_id.value_or(0);
    if (kind == "transfer" && b < 0) std::swap(from, to);
    for (const std::string& serial : serials) {
        const Rows rows = gateway_.query("SELECT * FROM item_serials WHERE item_id = ? AND serial = ?", {item, serial});
        std::optional<Row> found;
        std::string status;
        std::optional<std::int64_t> warehouse;
        if (!rows.empty() && !removedSerialIds_.count(rows.front().integer("id"))) {
            found = rows.front();
            status = found->text("status");
            warehouse = stockEngineOptionalId((*found)["warehouse_id"]);
            if (const auto o = serialOverrides_.find(found->integer("id")); o != serialOverrides_.end()) {
                status = o->second.status;
                warehouse = o->second.warehouse;
            }
        }
        if (receiving) {
            const std::int64_t warehouseIn = kind == "transfer" ? to : from;
            if (!found) {
                out.emplace_back("INSERT INTO item_serials (item_id, serial, warehouse_id, status, in_doc_type, in_doc_id, in_date) "
                                 "VALUES (?, ?, ?, 'in_stock', ?, ?, ?)",
                                 Args{item, serial, warehouseIn, kind, docId, document.doc_date});
                continue;
            }
            const std::int64_t id = found->integer("id");
            if (keptSerialIds_.count(id)) {
                // Received by this document before and issued since: it stays as the later document left it.
                receivedKeptSerialIds_.insert(id);
                continue;
            }
            if (kind == "transfer") {
                if (status == "sold") throw DocumentRuleError(serialAlreadyIssuedText(serial));
                if (warehouse && *warehouse != from) throw DocumentRuleError(serialNotInWarehouseText(serial));
            } else if (status == "in_stock") {
                throw DocumentRuleError(serialInStockText(serial));
            }
            Row prior = *found;
            std::string note = encodePriorSerialState(prior);
            if (const auto o = serialOverrides_.find(id); o != serialOverrides_.end() && !o->second.note.empty())
                note = o->second.note;
            out.emplace_back("UPDATE item_serials SET status = 'in_stock', warehouse_id = ?, in_doc_type = ?, in_doc_id = ?, "
                             "in_date = ?, out_doc_type = NULL, out_doc_id = NULL, out_date = NULL, note = ? WHERE id = ?",
                             Args{warehouseIn, kind, docId, document.doc_date, note, id});
        } else {
            if (!found) throw DocumentRuleError(serialNotRegisteredText(serial, line.line_name));
            if (status == "sold") throw DocumentRuleError(serialAlreadyIssuedText(serial));
            if (warehouse && from != 0 && *warehouse != from) throw DocumentRuleError(serialNotInWarehouseText(serial));
            out.emplace_back("UPDATE item_serials SET status = 'sold', out_doc_type = ?, out_doc_id = ?, out_date = ? WHERE id = ?",
                             Args{kind, docId, document.doc_date, found->integer("id")});
        }
    }
    return out;
}

// ---- Fabric ----

std::optional<FabricConsumption> StockEngine::fabricConsumptionOf(const StockLine& line) {
    if (!tailor_ || !line.item_id) return std::nullopt;
    std::optional<std::int64_t> consumeItem = line.consume_item_id;
    std::optional<double> perUnit = line.consume_qty;
    if (!consumeItem || !perUnit) {
        const auto row = itemCostingRow(*line.item_id);
        if (!row) return std::nullopt;
        if (!consumeItem) consumeItem = row->consume_item_id;
        if (!perUnit) perUnit = row->consume_qty;
    }
    if (!consumeItem || *consumeItem == *line.item_id) return std::nullopt;
    return FabricConsumption{*consumeItem, std::max(0.0, perUnit.value_or(0))};
}

std::pair<double, std::vector<SqlStatement>> StockEngine::consumeFabric(const StockDocument& document,
                                                                        std::int64_t consumeItemId, std::int64_t docId,
                                                                        const StockLine& line, int lineNo, double qty) {
    std::vector<SqlStatement> out;
    qty = onStockScale(qty);
    if (qty <= kQuantityEpsilon || !isStockItem(consumeItemId)) return {0.0, out};
    const std::int64_t warehouse = document.warehouse_id.value_or(0);
    const double price =
        document.kind == "sale_return" ? returnCost(consumeItemId, warehouse) : issueCost(consumeItemId, warehouse);
    if (document.kind == "sale_return") {
        StockMove m{document.doc_date, docId, document.kind, consumeItemId, lineNo, qty, price, document.partner_id, warehouse,
                    std::nullopt, std::nullopt};
        out = stockInSteps(m);
        return {price * qty, out};
    }
    double cost = price * qty, unitCost = price;
    if (fifo_) {
        FifoConsumption taken = consumeFifoLayers(docId, document.kind, consumeItemId, warehouse, qty);
        cost = taken.total;
        unitCost = cost / qty;
        out = std::move(taken.statements);
    }
    if (!negativeAllowed_) {
        const double available = onStockScale(stockStateOf(consumeItemId, warehouse).quantity);
        if (available < qty) {
            const auto row = itemCostingRow(consumeItemId);
            throw DocumentRuleError(notEnoughClothText(row ? row->name : std::string(), line.line_name, available, qty));
        }
    }
    StockMove m{document.doc_date, docId, document.kind, consumeItemId, lineNo, qty, unitCost, document.partner_id, warehouse,
                std::nullopt, std::nullopt};
    for (auto& s : stockOutSteps(m)) out.push_back(std::move(s));
    return {cost, out};
}

// ---- Reversal ----

void StockEngine::reverseDocumentStock(std::int64_t docId, StockReversal why) {
    const bool recorded = !gateway_.readsSeeOwnWrites();
    std::vector<SqlStatement> out;
    const std::string foreign = kForeignKinds;

    // 1–3. Quantities back; the average goes back to what the move's own value leaves, so undoing a
    // receipt (or an issue) gives back exactly the value it added (or took).
    const std::string kinds = kStockKinds;
    const Rows moves = gateway_.query("SELECT * FROM stock_moves WHERE doc_type IN " + kinds + " AND doc_id = ? ORDER BY id", {docId});
    std::set<std::int64_t> items, warehouses;
    for (const Row& m : moves) {
        items.insert(m.integer("item_id"));
        warehouses.insert(m.integer("warehouse_id"));
    }
    refreshPrefetched(items, warehouses);
    for (const Row& m : moves) {
        const std::int64_t item = m.integer("item_id"), wh = m.integer("warehouse_id");
        const double d = m.number("qty_in") - m.number("qty_out");
        const double unitCost = m.number("unit_cost");
        const StockState s = stockStateOf(item, wh);
        if (why == StockReversal::resave) {
            balancesBeforeReversal_.try_emplace({item, wh}, s);
            balancesBeforeMoves_[{item, wh}].push_back(onStockScale(m.number("balance_after") - d));
        }
        const double Q = onStockScale(s.quantity - d);
        double A = s.average;
        // Receipts moved the average under every method; issues only under the weighted average, where they
        // left at it. A re-save keeps the value even through a balance below zero, as the receipt that
        // follows gives it back; a delete keeps only a value that stock can hold.
        const std::string moveKind = m.text("doc_type");
        const bool movedAverage = d > 0 || method_ == "weighted" || moveKind == "purchase" || moveKind == "stock_in";
        if (movedAverage && s.exists) {
            const double value = s.quantity * s.average - d * unitCost;
            if (why == StockReversal::resave) {
                if (std::fabs(Q) > kFactorEpsilon) A = value / Q;
                else if (std::fabs(value) > kFactorEpsilon) carriedValues_[{item, wh}] = value;  // no quantity holds it
            } else if (Q > kFactorEpsilon && value > -kFactorEpsilon) {
                A = std::max(0.0, value) / Q;
            }
        }
        out.emplace_back("UPDATE stock SET qty = ROUND(qty - ?, 3), avg_cost = ? WHERE item_id = ? AND warehouse_id = ?",
                         Args{d, A, item, wh});
        stockStates_[{item, wh}] = {A, true, Q};
        // What the re-save costs again at the cost it had: returns and lines put back (every method), issues
        // under the weighted average (FIFO takes its earlier layers again).
        if (why == StockReversal::resave && d > 0 && moveKind != "purchase" && moveKind != "stock_in" && moveKind != "transfer")
            returnCosts_[{item, wh}].push_back(unitCost);
        if (why == StockReversal::resave && d < 0 && method_ == "weighted") issueCosts_[{item, wh}].push_back(unitCost);
    }
    out.emplace_back("DELETE FROM stock_moves WHERE doc_id = ? AND doc_type IN " + kinds, Args{docId});

    // 5–6. What the document took from layers goes back to them.
    for (const Row& u : gateway_.query("SELECT u.layer_id, u.qty, l.item_id, l.warehouse_id FROM cost_layer_uses u LEFT JOIN "
                                       "cost_layers l ON l.id = u.layer_id WHERE u.doc_id = ? AND u.doc_type IN " +
                                           kinds + " ORDER BY u.id",
                                       {docId})) {
        const std::int64_t layer = u.integer("layer_id");
        const double qty = u.number("qty");
        out.emplace_back("UPDATE cost_layers SET qty_left = ROUND(qty_left + ?, 3) WHERE id = ?", Args{qty, layer});
        if (recorded) {
            takenFromLayer_[layer] -= qty;
            givenBackLayerIds_.insert(layer);
        }
        if (why == StockReversal::resave && !u["item_id"].isNull())
            previousUses_[{u.integer("item_id"), u.integer("warehouse_id")}].push_back({layer, qty});
    }
    out.emplace_back("DELETE FROM cost_layer_uses WHERE doc_id = ? AND doc_type IN " + kinds, Args{docId});

    // 7–8. Serials: pieces the document issued come back; pieces it received go back to where they were.
    for (const Row& r : gateway_.query("SELECT id, warehouse_id FROM item_serials WHERE out_doc_id = ?", {docId})) {
        const std::int64_t id = r.integer("id");
        releasedSerialIds_.insert(id);
        serialOverrides_[id] = {"in_stock", stockEngineOptionalId(r["warehouse_id"]), std::string()};
    }
    out.emplace_back("UPDATE item_serials SET status = 'in_stock', out_doc_type = NULL, out_doc_id = NULL, out_date = NULL "
                     "WHERE out_doc_id = ?",
                     Args{docId});
    for (const Row& r : gateway_.query("SELECT * FROM item_serials WHERE in_doc_id = ?", {docId})) {
        const std::int64_t id = r.integer("id");
        const bool issuedLater = r.text("status") == "sold" && r.integer("out_doc_id") != docId;
        if (issuedLater) {
            if (why == StockReversal::remove) throw DocumentRuleError(serialIssuedLaterText(r.text("serial")));
            keptSerials_[r.integer("item_id")].push_back({id, r.text("serial")});
            keptSerialIds_.insert(id);
            continue;
        }
        if (const auto prior = decodePriorSerialState(r.text("note"))) {
            const auto& f = *prior;
            out.emplace_back("UPDATE item_serials SET status = ?, warehouse_id = ?, in_doc_type = ?, in_doc_id = ?, in_date = ?, "
                             "out_doc_type = ?, out_doc_id = ?, out_date = ?, note = NULL WHERE id = ?",
                             Args{fieldValue(f[0], false), fieldValue(f[1], true), fieldValue(f[2], false), fieldValue(f[3], true),
                                  fieldValue(f[4], false), fieldValue(f[5], false), fieldValue(f[6], true),
                                  fieldValue(f[7], false), id});
            std::optional<std::int64_t> wh;
            if (f[1]) wh = toIntOrZero(*f[1]);
            // A receipt that follows in this save and takes the piece again keeps what it was before.
            serialOverrides_[id] = {f[0].value_or("in_stock"), wh, r.text("note")};
            releasedSerialIds_.erase(id);
        } else {
            out.emplace_back("DELETE FROM item_serials WHERE id = ?", Args{id});
            removedSerialIds_.insert(id);
        }
    }

    // 9. The document's own layers: gone, unless later documents took from them — those are carried over
    // to the re-save (and a delete is refused), so the later documents keep their uses.
    const std::string layerFilter = "doc_id = ? AND (doc_type IS NULL OR doc_type NOT IN " + foreign + ")";
    const Rows layers = gateway_.query("SELECT id, item_id, warehouse_id FROM cost_layers WHERE " + layerFilter + " ORDER BY doc_date, id",
                                       {docId});
    if (!layers.empty()) {
        std::unordered_map<std::int64_t, double> consumedByOthers;
        for (const Row& u : gateway_.query("SELECT layer_id, SUM(qty) AS q FROM cost_layer_uses WHERE layer_id IN (SELECT id FROM "
                                           "cost_layers WHERE " +
                                               layerFilter + ") AND NOT (doc_id = ? AND doc_type IN " + kinds +
                                               ") GROUP BY layer_id",
                                           {docId, docId}))
            consumedByOthers[u.integer("layer_id")] = u.number("q");
        for (const Row& l : layers) {
            const std::int64_t id = l.integer("id");
            const auto c = consumedByOthers.find(id);
            const double consumed = c == consumedByOthers.end() ? 0.0 : c->second;
            if (why == StockReversal::remove && consumed > kQuantityEpsilon) throw DocumentRuleError(std::string(kLayerConsumedText));
            if (why == StockReversal::resave) {
                // The re-saved receipt takes its layer over (same row, same place in the FIFO order).
                carriedLayers_[{l.integer("item_id"), l.integer("warehouse_id")}].push_back({id, consumed});
                carriedLayerIds_.insert(id);
                continue;
            }
            removedLayerIds_.insert(id);
            out.emplace_back("DELETE FROM cost_layers WHERE id = ?", Args{id});
        }
    }

    // 10. The document's automatic journal.
    static const char* journalKinds[] = {"sale", "sale_return", "quote", "sale_order", "purchase", "purchase_return",
                                  "purchase_order", "transfer", "stock_in", "stock_out"};
    Args journalArgs{docId};
    for (const char* k : journalKinds) journalArgs.emplace_back(k);
    for (const Row& j : gateway_.query("SELECT id FROM journals WHERE source_id = ? AND is_auto = 1 AND source_type IN (" +
                                           placeholders(10) + ")",
                                       journalArgs)) {
        const std::int64_t id = j.integer("id");
        out.emplace_back("DELETE FROM journal_lines WHERE journal_id = ?", Args{id});
        out.emplace_back("DELETE FROM journals WHERE id = ?", Args{id});
    }

    prefetchedStockStates_.clear();
    gateway_.batch(out);
}

}  // namespace tesvar
