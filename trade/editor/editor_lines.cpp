#include "trade/editor/editor_lines.h"

#include <algorithm>

#include "core/format/numbers.h"
#include "inventory/catalogue/item_card_state.h"

namespace tesvar {

LineEditors EditorLines::editorsOf(const DocumentLine& l) {
    LineEditors e;
    e.qty = formatNumberTrimmed(l.qty);
    e.price = l.price == 0 ? std::string() : formatAmount(l.price);
    e.priceWithTax = l.price == 0 ? std::string() : formatPrice(priceWithTax(l.price, l.tax_rate));
    e.discountRate = l.discount_rate == 0 ? std::string() : formatCompactNumber(l.discount_rate);
    e.discountValue = l.discount_value == 0 ? std::string() : formatCompactNumber(l.discount_value);
    return e;
}

void EditorLines::syncEditors(const TradeDocument& document) {
    editors_.resize(document.lines.size());
    for (std::size_t i = 0; i < document.lines.size(); ++i) editors_[i] = editorsOf(document.lines[i]);
}

void EditorLines::loadMissingCosts(const TradeDocument& document, const FigureRead& read) {
    std::vector<std::int64_t> missing;
    for (const auto& l : document.lines)
        if (l.item_id && !costs_.count(*l.item_id) && std::find(missing.begin(), missing.end(), *l.item_id) == missing.end())
            missing.push_back(*l.item_id);
    if (missing.empty()) return;
    for (auto& [id, cost] : read(missing)) costs_[id] = cost;
    for (auto id : missing) costs_.try_emplace(id, 0);
}

std::string EditorLines::lastPriceTextOf(const DocumentLine& l, const TradeDocument& document,
                                         const FigureRead& readLastPrices) {
    if (!l.item_id) return "—";
    if (!document.partner_id) {
        const auto it = items_.find(*l.item_id);
        if (it == items_.end()) return "—";
        return formatAmount(it->second.last_cost * (l.unit_factor > 0 ? l.unit_factor : 1));
    }
    if (!lastPrices_.count(*l.item_id)) {
        // One read for every line still unknown.
        std::vector<std::int64_t> missing;
        for (const auto& line : document.lines)
            if (line.item_id && !lastPrices_.count(*line.item_id)) missing.push_back(*line.item_id);
        const auto prices = readLastPrices(missing);
        for (auto id : missing) lastPrices_[id] = prices.count(id) ? prices.at(id) : 0;
    }
    const double price = lastPrices_[*l.item_id];
    return price == 0 ? "—" : formatAmount(price);
}

}  // namespace tesvar
