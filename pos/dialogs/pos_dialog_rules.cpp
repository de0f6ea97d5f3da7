#include "pos/dialogs/pos_dialog_rules.h"

#include <cmath>
#include <cstdio>

#include "core/format/numbers.h"
#include "inventory/catalogue/item_card_state.h"

namespace tesvar {

NumberStepper::NumberStepper(double value)
    : start_(value), startText_(formatNumberTrimmed(value)), text_(startText_) {}

void NumberStepper::step(double delta) {
    double v = toDoubleOrZero(text_) + delta;
    if (v < 0) v = 0;
    text_ = formatNumberTrimmed(v);
}

double NumberStepper::value() const {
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
    ProfitBreakdown b;
    for (const DocumentLine& l : lines) {
        ProfitRow r;
        if (l.item_id) {
            const auto it = costs.find(*l.item_id);
            if (it != costs.end()) r.unitCost = it->second;
        }
        r.cost = r.unitCost * l.qty * (l.unit_factor > 0 ? l.unit_factor : 1);
        r.saleUnitCost = r.unitCost * l.unit_factor;
        r.sale = l.qty * l.price - lineDiscountAmount(l);
        r.profit = r.sale - r.cost;
        b.totalCost += r.cost;
        b.totalSale += r.sale;
        b.rows.push_back(r);
    }
    b.linesProfit = b.totalSale - b.totalCost;
    b.documentDiscount = documentDiscount > 0 ? documentDiscount : 0;
    b.profit = b.linesProfit - b.documentDiscount;
    return b;
}

double cartProfit(const std::vector<DocumentLine>& lines, const std::map<std::int64_t, double>& costs,
                  double documentDiscount) {
    return profitBreakdown(lines, costs, documentDiscount).profit;
}

std::string shiftTimeLeftText(std::chrono::seconds left) {
    const long long s = std::max<long long>(0, left.count());
    if (s >= 86400) return std::to_string(s / 86400) + " يوم";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 3600, (s % 3600) / 60);
    return buffer;
}

}  // namespace tesvar
