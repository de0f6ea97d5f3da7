#include "health/pharmacy/dispense_state.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/text/translation.h"

namespace tesvar {

bool DispenseDialogState::acceptQuote(LatestLoad::Ticket generation, DispenseQuote quote) {
    if (!loads_.isLatest(generation)) return false;
    quote_ = std::move(quote);
    return true;
}

void DispenseDialogState::markSuggested(std::size_t index) {
    if (!isSuggested(index)) suggested_.push_back(index);
}

void DispenseDialogState::confirmSuggestion(std::size_t index) {
    suggested_.erase(std::remove(suggested_.begin(), suggested_.end(), index), suggested_.end());
}

bool DispenseDialogState::isSuggested(std::size_t index) const {
    return std::find(suggested_.begin(), suggested_.end(), index) != suggested_.end();
}

std::optional<std::string> DispenseDialogState::dispenseBlock() const {
    if (lines_.anyLineNeedsItem()) return tr("اختر الصنف من المخزون لكل سطر");
    const auto& rows = lines_.lines();
    for (const std::size_t i : suggested_)
        if (i < rows.size() && rows[i].itemId && readQuantityText(rows[i].quantityText).value_or(0) > 0)
            return tr("أكّد الصنف المقترح قبل الصرف");
    return std::nullopt;
}

std::optional<std::string> DispenseDialogState::overDispenseQuestion() const {
    for (const DispenseLine& line : lines_.lines()) {
        if (!line.prescribedQty) continue;
        const double qty = readQuantityText(line.quantityText).value_or(0);
        if (qty > *line.prescribedQty + 0.0001) return tesvar::overDispenseQuestion(*line.prescribedQty);
    }
    return std::nullopt;
}

PharmacyDispenseRequest DispenseDialogState::dispenseRequest(double paidNow) const {
    PharmacyDispenseRequest request;
    request.paidNow = paidNow;
    std::set<std::int64_t> items;
    for (const DispenseRequestLine& l : lines_.dispenseRequestLines()) {
        request.lines.push_back(l);
        items.insert(l.itemId);
    }
    for (const auto& [pack, item] : lines_.scannedPacks())
        if (items.count(item)) request.packs.push_back({pack, item});
    return request;
}

}  // namespace tesvar
