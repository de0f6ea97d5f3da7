#pragma once
// The stock and costing engine: turns the item lines of a saved trading document into the statements that
// move stock and cost — the balance per item and warehouse (`stock`), one `stock_moves` row per effect, the
// cost layers (`cost_layers`, `cost_layer_uses`), the serial register (`item_serials`) and the item's cost
// figures — and undoes them again for a re-save or a delete.
//
// The engine runs inside the document writer's transaction. Apart from the reversal it never writes itself:
// every operation returns statements that the writer runs as one batch at the end of the document, so the
// engine keeps its own running picture of quantities, layers and serials (the per-save state below) while
// those statements are still unrun. That picture is also what keeps a save right on a gateway whose reads
// inside a transaction do not see the transaction's own writes (the data server).
//
// One engine belongs to one document service on one thread; its per-save state is valid for one save or
// one delete and is reset at the start of each.
//
// Quantities are in the item's base unit, on the stock scale (thousandths, `onStockScale`). Unit costs and averages are kept as computed reals (a unit
// average is no whole number of halalas); the ledger rounds each journal line once to halalas.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "database/gateway/sql_statement.h"
#include "database/gateway/sql_value.h"
#include "inventory/stock/stock_errors.h"

namespace tesvar {

class DataGateway;
class DocumentPostingEngine;

// One item line as the engine reads it. Amounts are in the document's currency.
struct StockLine {
    std::optional<std::int64_t> item_id;
    std::string line_name;  // the line's name in messages
    double qty = 0;
    std::string unit_name;
    double unit_factor = 1;  // base units per line unit; 0 or less counts as 1
    double price = 0;        // per line unit, before discounts
    double discount_rate = 0;
    double discount_value = 0;
    double tax2_rate = 0;  // the second (excise) tax, part of a purchase's cost
    std::string serial;    // serial numbers joined by ", "
    std::optional<std::string> expiry;
    std::optional<std::int64_t> consume_item_id;  // tailoring: the cloth a garment uses
    std::optional<double> consume_qty;            // per base unit of the line's item
};

// The document as the engine reads it.
struct StockDocument {
    std::string kind;      // purchase, sale, sale_return, purchase_return, stock_in, stock_out, transfer, quote, …
    std::string doc_date;  // "yyyy-MM-dd"
    std::optional<std::int64_t> partner_id;
    std::optional<std::int64_t> warehouse_id;
    std::optional<std::int64_t> warehouse_to_id;  // transfers: the receiving warehouse
    double rate = 1;                              // base currency per document currency; 0 or less counts as 1
    double discount_factor = 1;                   // the share of the line amounts the document discount leaves
    bool draft = false;                           // a draft moves nothing
    std::vector<StockLine> lines;
};

// What one line came to.
struct CostedLine {
    int line_no = 0;  // the line's position in the document, from 1
    double cost = 0;  // in base currency; 0 for lines that move nothing
    std::optional<std::int64_t> consume_item_id;
    std::optional<double> consume_qty;
};

struct LineCosting {
    CostedLine line;
    std::vector<SqlStatement> statements;
};

struct DocumentCosting {
    std::vector<SqlStatement> statements;  // in line order
    std::vector<CostedLine> lines;         // one per document line, in order
    double costTotal = 0;
};

// A warehouse balance as the engine sees it: a missing row reads (0, false, 0).
struct StockState {
    double average = 0;
    bool exists = false;
    double quantity = 0;
};

// The costing row of an item: `items` with its group's account columns (the journal builder reads those).
struct ItemCostingRow {
    std::int64_t id = 0;
    std::string item_type;
    double avg_cost = 0;
    double last_cost = 0;
    double max_cost = 0;
    bool has_serial = false;
    bool force_serial_in = false;
    bool force_serial_out = false;
    std::optional<std::int64_t> consume_item_id;
    double consume_qty = 0;
    std::string name;
    std::string units[6];  // unit1 … unit6
    double factors[6] = {1, 0, 0, 0, 0, 0};
};

struct FifoConsumption {
    double total = 0;
    std::vector<SqlStatement> statements;
};

struct FabricConsumption {
    std::int64_t item_id = 0;
    double per_unit = 0;  // consumption item per base unit of the line's item
};

// One receipt or issue of `stockInSteps` / `stockOutSteps`.
struct StockMove {
    std::string doc_date;
    std::int64_t doc_id = 0;
    std::string kind;
    std::int64_t item_id = 0;
    int line_no = 0;
    double qty = 0;        // base units, signed as the line gives it
    double unit_cost = 0;  // base currency
    std::optional<std::int64_t> partner_id;
    std::int64_t warehouse_id = 0;
    std::optional<std::string> expiry;  // receipts only
    std::optional<std::string> serial;
    std::optional<std::string> note;  // the move row's note
};

// A revaluation of an item's stock without moving any quantity (`revalueItemCost`).
struct StockRevaluation {
    std::string name;       // the item's name, for the caller's texts
    double oldAverage = 0;  // items.avg_cost before the revaluation
    // Σ over balances above 0 of (new cost − their average) × quantity, under FIFO of (new cost − layer cost) ×
    // what each open layer holds (the average only for a quantity no layer covers); positive: worth more.
    double change = 0;
    std::vector<SqlStatement> statements;  // for the caller's batch, in order
};

// Why a document's stock is undone.
enum class StockReversal {
    resave,      // the document is saved again in the same transaction: consumed layers and issued serials
                 // are carried over to the new save
    remove,      // the document is deleted: refused when later documents consumed its layers or issued its serials
    failedSave,  // the save's journal failed: its own fresh effect is undone
};

// The base quantity of a line: qty × unit_factor, a factor of 0 or less counting as 1, on the stock scale.
double lineBaseQuantity(const StockLine& line);
// The line's serial numbers: split at commas, trimmed, empty parts dropped.
std::vector<std::string> lineSerialNumbers(const StockLine& line);
bool isStockReceiptKind(std::string_view kind);  // purchase, sale_return, stock_in, transfer (its receiving side)
bool isStockIssueKind(std::string_view kind);    // sale, purchase_return, stock_out, transfer (its issuing side)

// The most serial numbers one line may carry (the serial dialog's limit).
inline constexpr int kMaxSerialsPerLine = 500;

class StockEngine {
public:
    // The journal builder, when given, gets the costing rows the engine reads (it needs their accounts).
    StockEngine(DataGateway& gateway, LedgerContext context, DocumentPostingEngine* journalBuilder = nullptr);

    // ---- The writer's calls ----

    // The whole stock effect of one document in one transaction: the per-save state cleared, for an
    // existing document its earlier effect reversed, the lines costed, the statements run as one batch.
    // Throws DocumentRuleError (nothing written) or DbException.
    DocumentCosting saveDocumentStock(const StockDocument& document, std::int64_t docId, bool existing);
    // Deletes a document's stock effect (moves, layers, uses, serials, automatic journals) in one transaction.
    void deleteDocumentStock(std::int64_t docId);

    // The costing of a document without running it: prefetch, every line in order (availability, serials,
    // fabric), the checks that span lines. The writer appends its own statements, calls clearStockCaches
    // and runs the batch. A draft or a kind that moves nothing gives only the serial checks.
    DocumentCosting costDocument(const StockDocument& document, std::int64_t docId);
    // One line (line numbers from 1); costDocument calls it after prefetchStockState.
    LineCosting costLine(const StockDocument& document, std::int64_t docId, const StockLine& line, int lineNo);

    // Undoes what the engine and the document's journal wrote for the document and runs it as one batch
    // (inside the caller's transaction where there is one).
    void reverseDocumentStock(std::int64_t docId, StockReversal why = StockReversal::resave);

    // Empties the whole per-save state (start of every save and delete).
    void clearPostingCaches();
    // Empties the read caches (item rows, prefetched states, first-unit costs, open layers); the writer
    // calls it just before running the document's batch.
    void clearStockCaches();

    // ---- The engine's operations ----

    void prefetchStockState(const StockDocument& document);
    void loadItemRows(const std::set<std::int64_t>& ids);
    static std::vector<std::vector<std::int64_t>> idChunks(const std::set<std::int64_t>& ids, std::size_t size = 400);
    std::optional<ItemCostingRow> itemCostingRow(std::int64_t itemId);
    bool isStockItem(std::int64_t itemId);
    StockState stockStateOf(std::int64_t itemId, std::int64_t warehouseId);
    double costPriceForMethod(std::int64_t itemId, std::int64_t warehouseId);
    std::vector<SqlStatement> stockInSteps(const StockMove& move);
    std::vector<SqlStatement> stockOutSteps(const StockMove& move);
    FifoConsumption consumeFifoLayers(std::int64_t docId, std::string_view kind, std::int64_t itemId,
                                      std::int64_t warehouseId, double qty);
    std::optional<int> unitNumberOfLine(std::int64_t itemId, std::string_view unitName, double unitFactor);

    // Revalues the item's stock at a new unit cost without moving any quantity: every balance of the item
    // (in that warehouse only when one is given) and its open cost layers take the new cost; the item's
    // average becomes the new cost (every warehouse) or the quantity-weighted average with the revalued
    // warehouse at the new cost (one warehouse; the new cost when no warehouse holds a positive quantity);
    // its last or highest cost follows when that is its cost policy. The balances are this save's, so a
    // balance an earlier document of the save moved is revalued as it stands, and a document costed later in
    // the same save sees the new cost. Nothing is run. Throws DocumentRuleError for a cost below 0 or not a
    // finite number and for an item that does not exist.
    StockRevaluation revalueItemCost(std::int64_t itemId, double newCost, std::optional<std::int64_t> warehouseId = std::nullopt);

    // Serials and fabric.
    std::vector<SqlStatement> validateLineSerials(const StockDocument& document, std::int64_t docId, const StockLine& line);
    std::optional<FabricConsumption> fabricConsumptionOf(const StockLine& line);
    std::pair<double, std::vector<SqlStatement>> consumeFabric(const StockDocument& document, std::int64_t consumeItemId,
                                                               std::int64_t docId, const StockLine& line, int lineNo,
                                                               double qty);

    // The settings in force for this engine.
    const std::string& costMethod() const { return method_; }
    bool negativeStockAllowed() const { return negativeAllowed_; }
    bool tailorMode() const { return tailor_; }

private:
    struct Key {
        std::int64_t item = 0;
        std::int64_t warehouse = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            return std::hash<std::int64_t>()(k.item) * 1000003u ^ std::hash<std::int64_t>()(k.warehouse);
        }
    };
    struct OpenLayer {
        std::int64_t id = 0;
        double qty_left = 0;
        double unit_cost = 0;
    };
    struct CarriedLayer {
        std::int64_t id = 0;
        double consumed = 0;  // taken by other documents
    };
    struct KeptSerial {
        std::int64_t id = 0;
        std::string serial;
    };

    std::vector<SqlStatement> receiptLayer(const StockMove& move);
    double pricedReceiptUnitCost(const StockDocument& document, const StockLine& line, double baseQty) const;
    void planLinesTakenBack(const StockDocument& document);
    double openLayerCost(std::int64_t layerId, double storedCost) const;
    std::vector<OpenLayer> readOpenLayers(std::int64_t itemId, std::int64_t warehouseId);
    void readPrefetchLayers(const std::vector<std::int64_t>& items, const std::set<std::int64_t>& warehouses,
                            const std::unordered_map<std::int64_t, double>& need, const std::set<std::int64_t>& extraLayerIds);
    double returnCost(std::int64_t itemId, std::int64_t warehouseId);
    double issueCost(std::int64_t itemId, std::int64_t warehouseId);
    bool warehouseHasReceived(std::int64_t itemId, std::int64_t warehouseId);
    double moveBalanceAfter(std::int64_t itemId, std::int64_t warehouseId, double balance, double change);
    void checkDocumentSerials(const StockDocument& document);
    std::vector<SqlStatement> finishDocument();
    std::optional<ItemCostingRow> readCostingRow(std::int64_t itemId);
    double itemCostColumn(std::int64_t itemId, std::string_view column);
    double firstUnitCost(std::int64_t itemId);
    void refreshPrefetched(const std::set<std::int64_t>& items, const std::set<std::int64_t>& warehouses);

    DataGateway& gateway_;
    LedgerContext context_;
    DocumentPostingEngine* journalBuilder_;
    std::string method_;
    bool fifo_ = false;
    bool negativeAllowed_ = false;
    bool tailor_ = false;

    // Per-save state.
    std::unordered_map<std::int64_t, ItemCostingRow> itemRows_;
    std::unordered_map<Key, StockState, KeyHash> stockStates_;
    std::unordered_map<Key, std::optional<StockState>, KeyHash> prefetchedStockStates_;  // none: no row
    std::unordered_map<Key, std::vector<OpenLayer>, KeyHash> openLayers_;
    std::unordered_set<Key, KeyHash> cappedLayerKeys_;  // open layers read only as far as the document needs
    std::unordered_map<std::int64_t, double> takenFromLayer_;
    std::unordered_map<std::int64_t, double> firstUnitCosts_;
    std::unordered_set<std::int64_t> removedLayerIds_;
    std::unordered_set<std::int64_t> releasedSerialIds_;
    std::unordered_set<std::int64_t> removedSerialIds_;
    // The layers of a receipt reversed for a re-save, each with what later documents took from it: the
    // re-saved receipt takes them over in order; what is left over is deleted (or refused when consumed).
    std::unordered_map<Key, std::vector<CarriedLayer>, KeyHash> carriedLayers_;
    std::unordered_set<std::int64_t> carriedLayerIds_;
    // Value a re-save's reversal left on a balance it brought to zero, for the receipt that follows.
    std::unordered_map<Key, double, KeyHash> carriedValues_;
    // Unit costs of the returns (and lines put back) a re-save reversed, in move order, for the re-saved lines.
    std::unordered_map<Key, std::vector<double>, KeyHash> returnCosts_;
    // Unit costs of the issues a re-save reversed under the weighted average, in move order.
    std::unordered_map<Key, std::vector<double>, KeyHash> issueCosts_;
    // The balances a re-save's reversal found, before it undid the document; and whether the last receipt
    // costed brought its balance back to one of them.
    std::unordered_map<Key, StockState, KeyHash> balancesBeforeReversal_;
    // The balance before each move a re-save reversed, in move order, for the balance after of its new move.
    std::unordered_map<Key, std::vector<double>, KeyHash> balancesBeforeMoves_;
    bool restoredByResave_ = false;
    // A purchase (or a priced stock receipt) that takes back on a negative line what its own earlier or later
    // lines receive of the item: per negative line its unit cost (what the document paid for those goods),
    // and per receiving line how much of its layer the document's own negative lines take.
    std::unordered_map<int, double> takenBackCosts_;     // line number → unit cost
    std::unordered_map<int, double> takenFromOwnLayer_;  // line number → quantity
    std::unordered_map<int, double> layerUnitCosts_;     // receiving line number → unit cost of what stays
    // What the reversed document had taken from layers (layer id, quantity), in order, per item and warehouse.
    std::unordered_map<Key, std::vector<std::pair<std::int64_t, double>>, KeyHash> previousUses_;
    // Serials a reversed receipt brought in and a later document issued: the re-save must receive them again.
    std::unordered_map<std::int64_t, std::vector<KeptSerial>> keptSerials_;  // item id → serials
    std::unordered_set<std::int64_t> keptSerialIds_;
    std::unordered_set<std::int64_t> receivedKeptSerialIds_;
    // Serial rows a reversal released or put back as they were, as a read would find them once it has run.
    struct SerialOverride {
        std::string status;
        std::optional<std::int64_t> warehouse;
        std::string note;  // the row's state before the reversed receipt, when it had one
    };
    std::unordered_map<std::int64_t, SerialOverride> serialOverrides_;
    // Layers a reversal gave quantity back to (read again on a gateway that holds its writes back).
    std::set<std::int64_t> givenBackLayerIds_;
    // Open layers a revaluation in this save gave a new unit cost, while its statements are still unrun.
    std::unordered_map<std::int64_t, double> revaluedLayerCosts_;
    // The item costs a revaluation in this save set (the last and highest only when its policy moved them).
    struct RevaluedCosts {
        double avg = 0;
        std::optional<double> last;
        std::optional<double> max;
    };
    std::unordered_map<std::int64_t, RevaluedCosts> revaluedItemCosts_;
};

}  // namespace tesvar
