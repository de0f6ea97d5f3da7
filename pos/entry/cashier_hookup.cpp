#include "pos/entry/cashier_hookup.h"

#include <QObject>
#include <QPointer>

#include "pos/cart/cashier_screen_state.h"

namespace tesvar {

std::function<void()> attachEntryToCashier(EntryCart& cart, CashierScreenState& screen) {
    cart.attach(screen.cart());
    QObject::connect(&screen, &CashierScreenState::cartChanged, &screen, [&cart] { cart.dropPacksWithoutLines(); });
    QPointer<CashierScreenState> guard = &screen;
    return [guard] {
        if (guard) guard->linesEdited();
    };
}

}  // namespace tesvar
