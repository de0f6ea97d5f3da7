/*
 * Turns the selected lines into one editable text each and the edited texts back into numbers
 * keyed by position. The texts are the working state: the constructor and the tax toggle fill them
 * from the lines, copying overwrites them, and result() parses them only when asked. The lines
 * themselves stay as they were given.
 */
#include "trade/grid/bulk_change_form.h"

#include <cmath>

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
        // A text without a usable number leaves its position out of the map instead of giving 0; a
        // typed 0 is kept.
        if (!v || !std::isfinite(*v) || *v < 0) continue;
        double value = *v;
        if (prices && includingTax) {
            const double vat = rows[i].second.tax_rate;
            // At a rate of 15, a typed 115 gives 115 / 1.15 = 100.
            if (vat > 0) value /= (1 + vat / 100);
            value = roundTo(value, 4);
        }
        out[rows[i].first] = value;
    }
    return out;
}

}  // namespace tesvar
