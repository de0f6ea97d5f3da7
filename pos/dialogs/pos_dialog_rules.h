#pragma once
// The rules of the cashier's small dialogs, without widgets: the bulk change of prices or quantities, the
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

namespace tesvar {

using ItemPriceInfo = ItemStockInfo;

// ---- Bulk change ----
struct BulkChangeForm {
    bool prices = true;
    bool taxEnabled = false;
    bool includingTax = false;  // starts as taxEnabled
    std::vector<std::pair<std::size_t, DocumentLine>> rows;  // ascending positions
    std::vector<std::string> texts;                          // one per row

    BulkChangeForm(bool prices, bool taxEnabled, std::vector<std::pair<std::size_t, DocumentLine>> rows);
    std::string title() const;
    std::string initialText(std::size_t row) const;
    // Flips "شامل الضريبة": every field takes its line's initial text again (typed values are dropped).
    void toggleIncludingTax();
    // "الأول للكل".
    void copyFirstToAll();
    // Position → value: commas removed, not a number or below 0 left out; prices with tax divided by
    // (1 + VAT / 100) and rounded to 4 decimals.
    std::map<std::size_t, double> result() const;
};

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
