/*
 * Works out the figures and captions behind the cashier's dialogs as plain values. The stepper's
 * state is its text, which is parsed only when it is stepped or read. The profit functions turn
 * each cart line into whole halalas and add those up, and cartProfit takes its figure from the
 * same run as the breakdown, so the two agree.
 */
#include "pos/dialogs/pos_dialog_rules.h"

#include <cmath>
#include <cstdio>

#include "accounting/posting/exact_document_figures.h"
#include "core/format/exact_amount.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "inventory/catalogue/item_card_state.h"

namespace tesvar {

NumberStepper::NumberStepper(double value)
    : start_(value), startText_(formatNumberTrimmed(value)), text_(startText_) {}

// Steps from the text as it stands now, not from the starting value: "3" stepped by -10 gives 0,
// and text that reads as no number counts as 0 first.
void NumberStepper::step(double delta) {
    double v = toDoubleOrZero(text_) + delta;
    if (v < 0) v = 0;
    text_ = formatNumberTrimmed(v);
}

double NumberStepper::value() const {
    // Compares the texts, so stepping up and back down to the starting text also gives the exact
    // starting value again.
    if (text_ == startText_) return start_;
    return toDoubleOrZero(text_);
}

bool priceInfoShown(const std::optional<ItemPriceInfo>& info) {
    if (!info) return false;
    return info->lastPurchasePrice != 0 || info->lastSalePrice != 0 || info->averageCost != 0 ||
           info->stockQuantity != 0 || info->level1Price != 0 || info->level2Price != 0;
}

ProfitBreakdown profitBreakdown(const std::vector<DocumentLine>& lines, const std::map<std::int64_t, double>& costs,
                                double documentDiscount) {
    // Each row's sale and cost are rounded once to halalas on their exact value (3 × 0.145 is 0.435, a cost
    // of 0.44), and the totals are the sums of those halalas: the totals are what the rows shown add up to.
    ProfitBreakdown b;
    Halalas totalCost = 0, totalSale = 0;
    for (const DocumentLine& l : lines) {
        ProfitRow r;
        if (l.item_id) {
            const auto it = costs.find(*l.item_id);
            if (it != costs.end()) r.unitCost = it->second;
        }
        const double factor = l.unit_factor > 0 ? l.unit_factor : 1;
        const std::optional<Halalas> exactCost =
            (ExactAmount::of(r.unitCost) * ExactAmount::of(l.qty) * ExactAmount::of(factor)).halalas();
        // The exact product may have no halalas value; the cost then falls back to floating-point
        // arithmetic, and the sale below does the same.
        const Halalas cost = exactCost ? *exactCost : amountTimes(r.unitCost, l.qty * factor);
        const std::optional<Halalas> exactSale = exactLineNet(l).halalas();
        const Halalas sale = exactSale ? *exactSale : amountTimes(lineNet(l), 1);
        r.cost = fromHalalas(cost);
        r.saleUnitCost = r.unitCost * l.unit_factor;
        r.sale = fromHalalas(sale);
        r.profit = fromHalalas(sale - cost);
        totalCost += cost;
        totalSale += sale;
        b.rows.push_back(r);
    }
    // A negative discount counts as 0. With sales of 100.00, costs of 60.00 and a discount of
    // 10.00, linesProfit is 40.00 and profit 30.00.
    const Halalas discount = documentDiscount > 0 ? toHalalas(documentDiscount) : 0;
    b.totalCost = fromHalalas(totalCost);
    b.totalSale = fromHalalas(totalSale);
    b.linesProfit = fromHalalas(totalSale - totalCost);
    b.documentDiscount = fromHalalas(discount);
    b.profit = fromHalalas(totalSale - totalCost - discount);
    return b;
}

double cartProfit(const std::vector<DocumentLine>& lines, const std::map<std::int64_t, double>& costs,
                  double documentDiscount) {
    return profitBreakdown(lines, costs, documentDiscount).profit;
}

std::string shiftTimeLeftText(std::chrono::seconds left) {
    // A shift past its end shows 0:00. Remainders are dropped: 90000 seconds give one day, 86399
    // give 23:59.
    const long long s = std::max<long long>(0, left.count());
    if (s >= 86400) return std::to_string(s / 86400) + " يوم";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 3600, (s % 3600) / 60);
    return buffer;
}

}  // namespace tesvar
