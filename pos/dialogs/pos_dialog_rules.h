#pragma once
// The rules of the cashier's small dialogs, without widgets (the bulk change is the line grid's): the
// number stepper of the last line's quantity and price, the price facts panel, the profit breakdown and
// the shift caption.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "trade/editor/editor_lookups.h"
#include "trade/grid/bulk_change_form.h"

namespace tesvar {

using ItemPriceInfo = ItemStockInfo;

// ---- Number stepper ----
class NumberStepper {
public:
    explicit NumberStepper(double value);
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    // ±1 or ±10; never below 0.
    void step(double delta);
    // The number to apply: the starting value itself while the text is the one it was shown with (so
    // applying an untouched 1.255 changes nothing), else the text read with commas removed (0 when not a
    // number).
    double value() const;

private:
    double start_;
    std::string startText_;
    std::string text_;
};

// ---- Price facts ----
// The panel is shown when at least one of the six figures is not 0.
bool priceInfoShown(const std::optional<ItemPriceInfo>& info);

// ---- Profit breakdown ----
struct ProfitRow {
    double unitCost = 0;  // of one base unit
    double cost = 0, sale = 0, profit = 0;
    double saleUnitCost = 0;  // unit cost × the factor as it is
};
struct ProfitBreakdown {
    std::vector<ProfitRow> rows;
    double totalCost = 0, totalSale = 0, profit = 0;
};
ProfitBreakdown profitBreakdown(const std::vector<DocumentLine>& lines, const std::map<std::int64_t, double>& costs);

// ---- Shift ----
// "N يوم" with a whole day or more, else "H:MM".
std::string shiftTimeLeftText(std::chrono::seconds left);

}  // namespace tesvar
