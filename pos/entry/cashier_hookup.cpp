#include "pos/entry/cashier_hookup.h"

#include <QObject>
#include <QPointer>

#include "pos/cart/cashier_screen_state.h"

namespace tesvar {

std::function<void()> attachEntryToCashier(EntryCart& cart, CashierScreenState& screen) {
    cart.attach(screen.cart());
    QObject::connect(&screen, &CashierScreenState::cartChanged, &screen, [&cart] { cart.dropPacksWithoutLines(); });
    screen.setScannedPacksSource([&cart] {
        std::vector<DrugPack> packs;
        for (const ScannedPack& p : cart.scannedPacks) packs.push_back(p.pack);
        return packs;
    });
    QPointer<CashierScreenState> guard = &screen;
    // The entry learns each added item and its unit cost; the screen's grid (the item code and barcode
    // columns, the units) and its profit figures read them from the screen's own caches, so they are handed
    // over before the screen redraws.
    return [guard, &cart] {
        if (!guard) return;
        for (const auto& [id, item] : cart.itemCache) guard->itemCache()[id] = item;
        for (const auto& [id, cost] : cart.costCache) guard->itemCostCache()[id] = cost;
        guard->linesEdited();
    };
}

}  // namespace tesvar
