#pragma once
// LineGridState: the table in which the lines of a sale (the cashier's cart, a document in the editor) are
// edited in place, without widgets. It holds the grid's configuration, the selection and the focused line
// (by line key, so they follow lines rather than positions), the per-line discount modes, the item cache,
// the column fitting and the row counts, and runs every edit of a line row: quantity, unit, prices,
// discount, note, deletion, selection and the bulk change. Price and discount changes go through the
// LineChangeGate, the only place that tests the rights, holds the ceiling and writes the audit rows.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "core/state/shortcuts.h"
#include "inventory/catalogue/item.h"
#include "trade/editor/editor_lookups.h"
#include "trade/grid/grid_lines.h"
#include "trade/grid/line_change_gate.h"

namespace tesvar {

enum class GridColumn {
    number,
    item,
    itemCode,
    barcode,
    unit,
    quantity,
    unitPrice,
    unitTax,
    unitPriceWithTax,
    discount,
    vatAmount,
    extra,
    total,
    note,
    actions,
};

// What the host gives the grid each time it rebuilds it.
struct LineGridConfig {
    int priceLevel = 1;
    bool pricesIncludeTax = false;
    bool purchaseSide = false;
    bool taxEnabled = false;
    std::optional<std::int64_t> warehouseId;
    bool discountDisabled = false;
    bool giftLines = true;
    bool hasNoteEditor = false;
    bool vatAmountColumn = false;
    std::string currencyText = "SAR";
    // The extra read-only column: its label and its text of a line (the cached item or none).
    std::optional<std::string> extraColumnLabel;
    std::function<std::string(const DocumentLine&, const Item*)> extraColumnText;
    // The host's own price of an item's unit, asked before the catalogue's (a purchase takes the unit's cost).
    std::function<std::optional<double>(const Item&, int unit)> unitPrice;
    // The caption of the line's write-back into its item card; none: not offered.
    std::optional<std::string> saveToItemCardCaption;
};

// The grid's columns after fitting them to a width: in reading order, each with its width; the item column
// takes what the fixed ones leave.
struct GridColumnLayout {
    std::vector<std::pair<GridColumn, int>> columns;
    int fixedWidth = 0;
    int itemWidth = 0;
    int tableWidth = 0;
    bool shown(GridColumn column) const;
};

enum class DiscountMode { percentage, amount };

// One line handed to the bulk change: its position and the line.
struct BulkChangeRequest {
    bool prices = true;
    std::vector<std::pair<std::size_t, DocumentLine>> lines;  // ascending positions
    std::map<std::int64_t, ItemStockInfo> facts;               // empty without price facts
    bool taxEnabled = false;
};

// What the grid asks of its host.
class LineGridHost {
public:
    virtual ~LineGridHost() = default;
    // After every change of a line.
    virtual void linesChanged() = 0;
    virtual bool confirm(const std::string& title, const std::string& message, const std::string& okLabel) = 0;
    // The bulk change dialog: position → new value, none when cancelled.
    virtual std::optional<std::map<std::size_t, double>> askBulkChange(const BulkChangeRequest& request) {
        (void)request;
        return std::nullopt;
    }
    // The price facts of items for the bulk change with facts.
    virtual std::map<std::int64_t, ItemStockInfo> loadPriceFacts(const std::vector<std::int64_t>& itemIds) {
        (void)itemIds;
        return {};
    }
    // The focus back to the entry row (after a key delete).
    virtual void refocusItemEntry() {}
};

// The grid's key actions (their settings: pos.key_delete_line, pos.key_item_moves, pos.key_discount,
// pos.key_bulk_price, pos.key_bulk_qty, pos.key_bulk_price_info, pos.key_bulk_qty_info,
// pos.key_delete_selected).
enum class GridKeyAction {
    deleteLine,
    itemMoves,
    editLine,
    bulkPrice,
    bulkQuantity,
    bulkPriceFacts,
    bulkQuantityFacts,
    deleteSelected,
};
struct GridKeyBinding {
    std::string setting;
    std::string defaultText;
    GridKeyAction action;
};
// The grid's table, in binding order.
const std::vector<GridKeyBinding>& gridKeyCatalogue();
// The bindings that parse, in order; a combination already bound keeps its first action only.
std::vector<std::pair<ShortcutActivator, GridKeyAction>> gridKeyBindings(const LedgerSettings& settings);

inline constexpr std::string_view kSelectLinesFirst = "حدّد الأسطر أولاً — Ctrl+A تُحدّد الكل";

class LineGridState {
public:
    LineGridState(GridLines& lines, LineGridConfig config, LineChangeGate gate, LineGridHost& host);

    GridLines& lines() { return lines_; }
    const GridLines& lines() const { return lines_; }
    const LineGridConfig& config() const { return config_; }
    void setConfig(LineGridConfig config) { config_ = std::move(config); }
    const LineChangeGate& gate() const { return gate_; }
    void setGate(LineChangeGate gate) { gate_ = std::move(gate); }

    // ---- Items ----
    void cacheItem(const Item& item);
    const Item* cachedItem(std::optional<std::int64_t> id) const;
    std::map<std::int64_t, Item>& itemCache() { return itemCache_; }
    // Items the host keeps (the editor's or the till's cache), read in place before the grid's own: the host
    // adds to them at every scan, and copying them all into the grid at every change grew with the lines.
    // The map must outlive this state.
    void readItemsFrom(const std::map<std::int64_t, Item>& items) { hostItems_ = &items; }

    // ---- Columns and rows ----
    static int columnWidth(GridColumn column);
    std::string columnHeader(GridColumn column) const;
    GridColumnLayout fitColumnsToWidth(int availableWidth) const;
    // The rows that fill a height (1..40; 8 when the height is unbounded), and the blank rows after the
    // entry row.
    static int targetRowCount(std::optional<int> availableHeight, int rowHeight = 34, int headerHeight = 34);
    int blankRowCount(std::optional<int> availableHeight, int rowHeight = 34, int headerHeight = 34) const;

    // ---- Cells ----
    std::string cellText(std::size_t index, GridColumn column) const;
    bool cellEditable(std::size_t index, GridColumn column) const;
    // A typed cell text: a text that does not read as a number is ignored (the line keeps its value).
    void editCell(std::size_t index, GridColumn column, std::string_view text);
    double discountTaxFactor(const DocumentLine& line) const;
    // Whether the stored prices this grid shows count as tax-inclusive (prices include tax and tax is
    // enabled): the unit change, the amount discounts and the line dialog all go by it.
    bool pricesTaxInclusive() const;
    static double lineTotal(const DocumentLine& line);

    // ---- Line edits ----
    void stepQuantity(std::size_t index, int step);
    void setQuantity(std::size_t index, double value);
    void setPrice(std::size_t index, double value);
    void setPriceWithTax(std::size_t index, double value);
    DiscountMode discountModeOf(std::size_t index) const;
    void switchDiscountMode(std::size_t index, DiscountMode mode);
    void applyLineDiscount(std::size_t index, double value);
    bool changeLineUnit(std::size_t index, const Item& item, std::string_view unitName);
    void setNote(std::size_t index, std::string_view text);

    // ---- Deleting ----
    void deleteLineByButton(std::size_t index);
    void deleteFocusedLine();
    void deleteSelectedLines();

    // ---- Focus and selection ----
    void setFocusedLine(std::optional<std::size_t> index);
    std::optional<std::size_t> focusedLine() const;
    void selectAllLines();
    void toggleLineSelected(std::size_t index);
    void clearSelection();
    bool isSelected(std::size_t index) const;
    // The selected lines that still exist, in ascending order.
    std::vector<std::size_t> selectedIndices() const;
    std::size_t selectedCount() const { return selectedIndices().size(); }

    // ---- Bulk change ----
    void bulkChangeSelectedLines(bool prices, bool withFacts);
    void applyBulkChange(bool prices, const std::map<std::size_t, double>& values);

    // ---- Lines the host changed itself ----
    // Lines added or removed by the host (a scan, an import, an emptied form): the keys of the lines that
    // stayed are kept, so the selection and the focus stay on them; what no longer exists is forgotten.
    void adoptHostChanges();
    // The host put another list in place (a stored document opened): nothing stays selected.
    void hostLinesReplaced();

    // The focus back to the host's item entry (Enter past a line's last cell).
    void refocusEntry() { host_.refocusItemEntry(); }

    // Runs a grid key; true when the key did something.
    bool runKeyAction(GridKeyAction action);

    // The item movement of the focused line's item, else the last line's; none without lines.
    std::optional<std::int64_t> movementItemId() const;

private:
    void changed();
    void resyncGiftLine(std::size_t index);
    void resyncAllGiftLines();
    void forgetMissingKeys();

    GridLines& lines_;
    LineGridConfig config_;
    LineChangeGate gate_;
    LineGridHost& host_;
    std::map<std::int64_t, Item> itemCache_;
    const std::map<std::int64_t, Item>* hostItems_ = nullptr;
    std::set<LineKey> selected_;
    std::optional<LineKey> focused_;
    std::map<LineKey, DiscountMode> discountModes_;
};

}  // namespace tesvar
