/*
 * Keeps the scanned packs in step with the lines: removing a line drops the packs whose item has
 * no line left, and clearing empties both.
 */
#include "pos/entry/entry_cart.h"

#include <algorithm>

namespace tesvar {

void EntryCart::deleteLine(std::size_t index) {
    if (index >= lines().size()) return;
    lines().remove(index);
    dropPacksWithoutLines();
}

void EntryCart::dropPacksWithoutLines() {
    std::erase_if(scannedPacks, [this](const ScannedPack& p) {
        const auto& all = lines().lines();
        // Two lines of one item keep its packs until the second one goes.
        return std::none_of(all.begin(), all.end(), [&](const DocumentLine& l) { return l.item_id == p.itemId; });
    });
}

void EntryCart::clear() {
    lines().clear();
    scannedPacks.clear();
}

bool EntryCart::holdsPack(const DrugPack& pack) const {
    return std::any_of(scannedPacks.begin(), scannedPacks.end(), [&](const ScannedPack& p) { return sameDrugPack(p.pack, pack); });
}

}  // namespace tesvar
