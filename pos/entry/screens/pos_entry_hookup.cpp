#include "pos/entry/screens/pos_entry_hookup.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>

#include "pos/cart/cashier_screen_state.h"
#include "pos/entry/cashier_hookup.h"
#include "pos/entry/customer_match.h"
#include "pos/entry/entry_cart.h"
#include "pos/entry/screens/cashier_bar_view.h"
#include "pos/entry/screens/customer_bar_view.h"
#include "pos/entry/screens/entry_row_view.h"
#include "pos/screens/pos_screen.h"

namespace tesvar {

namespace {

// What the entry's widgets point into; it lives as long as the screen.
class PosEntryParts : public QObject {
public:
    using QObject::QObject;
    EntryCart cart;
    CustomerBar bar;
    // One side is being copied into the other: the change signals this raises are not copied back.
    bool copying = false;
};

void copyScreenIntoBar(const CashierScreenState& state, CustomerBar& bar) {
    bar.customer = state.customer();
    bar.name = state.walkInName();
    bar.mobile = state.walkInMobile();
    bar.priceLevelOverride = state.priceLevelOverride();
}

void copyBarIntoScreen(const CustomerBar& bar, CashierScreenState& state) {
    state.setCustomer(bar.customer);
    state.setWalkInName(bar.name);
    state.setWalkInMobile(bar.mobile);
    state.setPriceLevelOverride(bar.priceLevelOverride ? std::optional<int>(static_cast<int>(*bar.priceLevelOverride))
                                                       : std::nullopt);
}

}  // namespace

void plugEntryIntoPosScreen(PosScreen& screen, std::shared_ptr<DataGateway> gateway, QColor accent,
                            std::function<DateTime()> clock) {
    CashierScreenState& state = screen.state();
    auto* parts = new PosEntryParts(&screen);
    const std::function<void()> linesChanged = attachEntryToCashier(parts->cart, state);
    const LedgerSettings noSettings;
    const LedgerSettings& settings = state.context().ledger.settings ? *state.context().ledger.settings : noSettings;

    auto* row = new EntryRowView(gateway, state.context(), parts->cart,
                                 entrySettingsFrom(settings, state.priceLevel(), state.saleWarehouse()), accent, linesChanged);
    screen.setEntryRow(row);
    // The price level follows the customer and the warehouse is known once the opening load has run.
    const auto followScreen = [row, &state] {
        row->additions().settings().priceLevel = state.priceLevel();
        row->additions().settings().warehouseId = state.saleWarehouse();
    };
    QObject::connect(&state, &CashierScreenState::customerChanged, row, followScreen);
    QObject::connect(&state, &CashierScreenState::loadedChanged, row, followScreen);
    QObject::connect(&state, &CashierScreenState::stateChanged, row, followScreen);

    auto* barView = new CustomerBarView(gateway, state.context().ledger, parts->bar, accent, [parts, &state] {
        if (parts->copying) return;
        parts->copying = true;
        copyBarIntoScreen(parts->bar, state);
        parts->copying = false;
    });
    copyScreenIntoBar(state, parts->bar);
    barView->refresh();
    auto* itemBox = new CashierItemBox(gateway, state.context(), row->lookups(), row->additions(), accent, linesChanged);
    screen.setCustomerBar(new CashierBarView(state, barView, itemBox, accent, std::move(clock)));
    QObject::connect(&state, &CashierScreenState::customerChanged, barView, [parts, barView, &state] {
        if (parts->copying) return;
        parts->copying = true;
        copyScreenIntoBar(state, parts->bar);
        barView->refresh();
        parts->copying = false;
    });

    // A sale refused for want of a customer opens the bar's picker; the line dialog writes through the
    // entry's own item-card and barcode writers, which keep its caches and the cart's codes right.
    screen.setCustomerPicker([barView] { barView->pickCustomer(); });
    screen.setLineWriters([row](const DocumentLine& line) { return row->additions().saveLineToItemCard(line); },
                          [row, linesChanged](std::int64_t itemId, int unit, const std::string& barcode) {
                              auto refusal = row->additions().saveItemBarcode(itemId, unit, barcode);
                              // The grid shows the new barcode at once.
                              if (!refusal) linesChanged();
                              return refusal;
                          });

    screen.setItemEntryFocus([row] { row->itemField()->setFocus(); },
                             [row] {
                                 QWidget* focused = QApplication::focusWidget();
                                 return focused && (focused == row || row->isAncestorOf(focused));
                             });

    // A scan typed into a dialog opened over the cashier (a note, a stepper, a quantity) goes to the queue.
    auto* filter = new ScanBurstFilter([row](const std::string& code) { row->state().submitScan(code); },
                                       [&screen](QObject* watched) {
                                           auto* field = qobject_cast<QLineEdit*>(watched);
                                           if (!field || !screen.isVisible()) return false;
                                           QWidget* window = field->window();
                                           return window != screen.window() && qobject_cast<QDialog*>(window) != nullptr;
                                       },
                                       row);
    qApp->installEventFilter(filter);
}

}  // namespace tesvar
