/*
 * Brings what is kept beside the lines up to date, place by place for texts and costs and by item
 * for costs_ and lastPrices_. Reads come in as callbacks, called only when some item is not held
 * yet, and an item the read leaves out is stored as 0 so that it is not asked for again.
 * lastPrices_ does not record its partner, so forgetLastPrices has to run before another partner's
 * prices are shown.
 */
#include "trade/editor/editor_lines.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "core/format/numbers.h"
#include "inventory/catalogue/item_card_state.h"

namespace tesvar {

// A zero price or discount leaves its text empty, while the quantity is always formatted. A
// further field read here must also join ShownFigures, or syncEditors would keep an outdated text.
LineEditors EditorLines::editorsOf(const DocumentLine& l) {
    LineEditors e;
    e.qty = formatNumberTrimmed(l.qty);
    e.price = l.price == 0 ? std::string() : formatAmount(l.price);
    e.priceWithTax = l.price == 0 ? std::string() : formatPrice(priceWithTax(l.price, l.tax_rate));
    e.discountRate = l.discount_rate == 0 ? std::string() : formatCompactNumber(l.discount_rate);
    e.discountValue = l.discount_value == 0 ? std::string() : formatCompactNumber(l.discount_value);
    return e;
}

namespace {
// Bit for bit, as the texts are made from the bits.
bool sameFigure(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
}  // namespace

EditorLines::ShownFigures EditorLines::shownFiguresOf(const DocumentLine& l) {
    return {l.qty, l.price, l.tax_rate, l.discount_rate, l.discount_value};
}

bool EditorLines::same(const ShownFigures& a, const ShownFigures& b) {
    return sameFigure(a.qty, b.qty) && sameFigure(a.price, b.price) && sameFigure(a.taxRate, b.taxRate) &&
           sameFigure(a.discountRate, b.discountRate) && sameFigure(a.discountValue, b.discountValue);
}

void EditorLines::syncEditors(const TradeDocument& document) {
    // Counted before the resize, since new places start with all figures 0: a new line of zeros
    // would compare equal to them and never get its quantity text.
    const std::size_t written = std::min(shown_.size(), document.lines.size());
    editors_.resize(document.lines.size());
    shown_.resize(document.lines.size());
    for (std::size_t i = 0; i < document.lines.size(); ++i) {
        const ShownFigures now = shownFiguresOf(document.lines[i]);
        if (i < written && same(now, shown_[i])) continue;
        editors_[i] = editorsOf(document.lines[i]);
        shown_[i] = now;
    }
}

void EditorLines::loadMissingCosts(const TradeDocument& document, const FigureRead& read) {
    // A line whose item was costed at its place last time still is: costs are only ever added, never changed.
    const std::size_t n = document.lines.size();
    // New places start with no item and cost 0, which is already right for a line without an item,
    // so the loop passes over it.
    costed_.resize(n);
    placeCosts_.resize(n);
    std::vector<std::size_t> moved;
    std::vector<std::int64_t> missing;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& id = document.lines[i].item_id;
        if (costed_[i] == id) continue;
        moved.push_back(i);
        // With new lines of items 7, 7 and 9, and 9 already in costs_, all three places are moved
        // but only 7 is read, once.
        if (id && !costs_.count(*id) && std::find(missing.begin(), missing.end(), *id) == missing.end()) missing.push_back(*id);
    }
    if (!missing.empty()) {
        for (auto& [id, cost] : read(missing)) costs_[id] = cost;
        // Adds 0 only where the read gave nothing, which also guarantees that the at() below finds
        // every item.
        for (auto id : missing) costs_.try_emplace(id, 0);
    }
    // Places are marked only after the read, so if it throws they still count as moved on the next
    // call.
    for (std::size_t i : moved) {
        const auto& id = document.lines[i].item_id;
        costed_[i] = id;
        placeCosts_[i] = id ? costs_.at(*id) : 0;
    }
}

std::string EditorLines::lastPriceTextOf(const DocumentLine& l, const TradeDocument& document,
                                         const FigureRead& readLastPrices) {
    if (!l.item_id) return "—";
    if (!document.partner_id) {
        const auto it = items_.find(*l.item_id);
        if (it == items_.end()) return "—";
        // The card's cost is per base unit: 2.5 with a factor of 12 shows 30. A factor of 0 or
        // less counts as 1.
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
    // The line has to be among the document's lines; otherwise its item was not in the read and is
    // stored here as 0, shown as a dash.
    const double price = lastPrices_[*l.item_id];
    return price == 0 ? "—" : formatAmount(price);
}

}  // namespace tesvar
