#pragma once
// The document editor's arithmetic that needs no database: the price with tax a line shows, how many serial
// numbers a line asks for, the profit of the lines, the figures of the totals section and bar, the switch
// between a discount by rate and by amount, and the rounding of the net total to a whole riyal.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "inventory/catalogue/item_card_state.h"

namespace tesvar {

// priceWithTax (price × (1 + rate / 100), rounded once to halalas) is the item card's, in
// inventory/catalogue/item_card_state.h: a line and its item show the same price with tax.
// Serial numbers to ask for a quantity in base units: 0 when not above 0, else rounded, held in 1..500.
int serialEntryCount(double baseQuantity);

// Σ (line net − unit cost × qty × factor) − the document discount; a missing cost counts 0.
// The discount is the document's own (documentDiscountAmount), passed in by a caller that has summed it already.
double documentProfit(const TradeDocument& document, const std::map<std::int64_t, double>& unitCosts, double documentDiscount);
// The same with each line's lineNet given, in the order of the lines, and each line's unit cost (by its place
// and line, as unitCosts would give it), by a caller that keeps them.
double documentProfit(const TradeDocument& document, double documentDiscount, std::span<const double> lineNets,
                      const std::function<double(std::size_t index, const DocumentLine& line)>& unitCostAt);

// The tone a figure is drawn in; the screen maps it to colours.
enum class FigureTone { accent, red, blue, amber, green, grey };

struct TotalsTile {
    std::string caption;
    std::string value;
    FigureTone tone = FigureTone::accent;
};

// What the totals bar is built from; the editor fills it on every rebuild.
struct TotalsBarInput {
    std::string documentNumber;
    int lineCount = 0;
    double quantityTotal = 0;
    double subtotal = 0;
    double discount = 0;
    double vat = 0;
    double net = 0;
    double paid = 0;
    bool taxOn = false;
    bool showPaid = false;
    std::optional<double> profit;
    // The display currency: its code and rate (not shown unless the rate is above 0).
    std::string displayCurrencyCode;
    double displayCurrencyRate = 0;
};
// The tiles from the reading start, in order.
std::vector<TotalsTile> totalsBarTiles(const TotalsBarInput& input);

// The discount mode switch: the document's discount rate and value after switching to the mode.
struct DiscountSwitch {
    double rate = 0;
    double value = 0;
};
DiscountSwitch switchDiscountMode(const TradeDocument& document, bool toAmount);

// What rounding the net total to a whole amount changes.
struct NetRounding {
    bool alreadyWhole = false;
    // Up: the additions grow by the difference (charges come after tax).
    std::optional<double> extraValue;
    // Down: the document discount as an amount that brings the net to the whole amount. The discount is
    // taken before tax, so on a taxed document it is the difference divided by the tax factor, settled to
    // the halala that lands nearest the whole amount.
    std::optional<double> discountValue;
};
NetRounding roundDocumentNet(const TradeDocument& document);

}  // namespace tesvar
