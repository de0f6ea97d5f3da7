#pragma once
// The cart the entry row adds to, as the entry needs it: its lines, the medicine packs scanned into the
// current sale, and the caches of the items on the lines (item, unit cost, excise rate). The cashier screen
// owns one; holding, quoting and paying empty it.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "inventory/catalogue/gs1_pack.h"
#include "inventory/catalogue/item.h"
#include "trade/grid/grid_lines.h"

namespace tesvar {

struct ScannedPack {
    DrugPack pack;
    std::int64_t itemId = 0;
};

class EntryCart {
public:
    // The lines the entry adds to: its own until it is attached to the cashier screen's cart.
    GridLines& lines() { return *lines_; }
    const GridLines& lines() const { return *lines_; }
    void attach(GridLines& lines) { lines_ = &lines; }

    // The items on the lines and their unit costs in the base unit: the entry's own until they are attached
    // to the cashier screen's caches, whose grid and profit figures read them. Shared rather than handed over
    // at every change, so a scan into a long cart does not copy every item it already holds.
    std::map<std::int64_t, Item>& itemCache() { return *items_; }
    std::map<std::int64_t, double>& costCache() { return *costs_; }
    void attachCaches(std::map<std::int64_t, Item>& items, std::map<std::int64_t, double>& costs) {
        items_ = &items;
        costs_ = &costs;
    }

    std::vector<ScannedPack> scannedPacks;
    std::map<std::int64_t, double> exciseCache;  // excise rate in percent

    // Removes the line and, when no line of its item is left, the packs scanned for that item.
    void deleteLine(std::size_t index);
    // Drops the packs of items that no line carries any more.
    void dropPacksWithoutLines();
    // Hold, quotation and a finished sale: the lines and the packs go together (a held order keeps no
    // packs, so a resumed cart scans them again).
    void clear();
    bool holdsPack(const DrugPack& pack) const;

private:
    GridLines own_;
    GridLines* lines_ = &own_;
    std::map<std::int64_t, Item> ownItems_;
    std::map<std::int64_t, Item>* items_ = &ownItems_;
    std::map<std::int64_t, double> ownCosts_;
    std::map<std::int64_t, double>* costs_ = &ownCosts_;
};

}  // namespace tesvar
