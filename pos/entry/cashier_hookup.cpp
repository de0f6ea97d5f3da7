#include "pos/entry/cashier_hookup.h"

#include <QObject>
#include <QPointer>

#include "pos/cart/cashier_screen_state.h"

namespace tesvar {

std::function<void()> attachEntryToCashier(EntryCart& cart, CashierScreenState& screen) {
    cart.attach(screen.cart());
    cart.attachCaches(screen.itemCache(), screen.itemCostCache());
    QObject::connect(&screen, &CashierScreenState::cartChanged, &screen, [&cart] { cart.dropPacksWithoutLines(); });
    screen.setScannedPacksSource([&cart] {
        std::vector<DrugPack> packs;
        for (const ScannedPack& p : cart.scannedPacks) packs.push_back(p.pack);
        return packs;
    });
    QPointer<CashierScreenState> guard = &screen;
    // The entry writes each added item and its unit cost into the screen's own caches (attached above), which
    // the screen's grid and profit figures read: a change only has to reach the screen.
    return [guard] {
        if (guard) guard->linesEdited();
    };
}

}  // namespace tesvar
