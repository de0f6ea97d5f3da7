#include "pos/dialogs/pos_dialog_rules.h"

#include <cmath>
#include <cstdio>

#include "core/format/numbers.h"
#include "inventory/catalogue/item_card_state.h"

namespace tesvar {

BulkChangeForm::BulkChangeForm(bool p, bool tax, std::vector<std::pair<std::size_t, DocumentLine>> r)
    : prices(p), taxEnabled(tax), includingTax(tax), rows(std::move(r)) {
    for (std::size_t i = 0; i < rows.size(); ++i) texts.push_back(initialText(i));
}

std::string BulkChangeForm::title() const {
    const std::string head = !prices ? "تغيير كميات المحدَّد"
                             : includingTax ? "تغيير الأسعار شاملة الضريبة"
                                            : "تغيير الأسعار قبل الضريبة";
    return head + " (" + std::to_string(rows.size()) + ")";
}

std::string BulkChangeForm::initialText(std::size_t row) const {
    const DocumentLine& line = rows.at(row).second;
    if (!prices) return formatNumberTrimmed(line.qty);
    return formatPrice(includingTax ? priceWithTax(line.price, line.tax_rate) : line.price);
}

void BulkChangeForm::toggleIncludingTax() {
    includingTax = !includingTax;
    for (std::size_t i = 0; i < rows.size(); ++i) texts[i] = initialText(i);
}

void BulkChangeForm::copyFirstToAll() {
    if (texts.empty()) return;
    for (std::string& t : texts) t = texts.front();
}

std::map<std::size_t, double> BulkChangeForm::result() const {
    std::map<std::size_t, double> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto v = parseAmountText(texts[i]);
        if (!v || !std::isfinite(*v) || *v < 0) continue;
        double value = *v;
        if (prices && includingTax) {
            const double vat = rows[i].second.tax_rate;
            if (vat > 0) value /= (1 + vat / 100);
            value = roundTo(value, 4);
        }
        out[rows[i].first] = value;
    }
    return out;
}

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
