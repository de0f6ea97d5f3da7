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
    double totalCost = 0, totalSale = 0;
    double linesProfit = 0;       // Σ line profit
    double documentDiscount = 0;  // the document discount's share before tax ("خصم الإجمالي")
    double profit = 0;            // the expected net profit: lines profit − document discount
};
// The one profit rule of the cashier, the totals tile's and the breakdown's alike: per line, sale =
// quantity × price − line discount and cost = base-unit cost × quantity × factor (a factor not above 0
// counts as 1; an item missing from the costs costs 0); the sum of line profits less the document discount's
// share before tax (the document's discount_value, CartFigures::discountShareBeforeTax). Tax plays no part.
// Each line's sale and cost are whole halalas, rounded once on their exact value, and every total is the sum
// of those halalas, so the rows shown add up to the totals and the expected net profit.
ProfitBreakdown profitBreakdown(const std::vector<DocumentLine>& lines, const std::map<std::int64_t, double>& costs,
                                double documentDiscount = 0);
double cartProfit(const std::vector<DocumentLine>& lines, const std::map<std::int64_t, double>& costs,
                  double documentDiscount);

// ---- Shift ----
// "N يوم" with a whole day or more, else "H:MM".
std::string shiftTimeLeftText(std::chrono::seconds left);

}  // namespace tesvar
