#pragma once
// PosScreen: the cashier screen, a thin view over CashierScreenState and the shared line grid. It shows the
// loading skeleton until the opening load (run on a worker) has finished, then the customer bar slot, the
// line grid with the entry row slot under it, the totals panel with the pay buttons, and the toolbar. Every action has a key,
// bound through the kit's dispatcher; leaving with lines in the cart asks first.

#include <QColor>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pos/cart/cashier_screen_state.h"
#include "pos/checkout/cashier_checkout.h"
#include "pos/dialogs/pos_dialog_rules.h"
#include "pos/checkout/screens/line_edit_form.h"
#include "pos/keys/pos_key_bindings.h"
#include "trade/grid/line_grid_state.h"

class QStackedLayout;
class QVBoxLayout;
class QLayout;

namespace tesvar {

class KeyDispatcher;
class LineGridView;
class PosToggleButton;
class PosToolbarButton;
class CashierCheckout;
class TotalsPanel;

// The dialogs and questions of the screen; empty members take the real dialogs (tests give their own).
struct PosScreenHooks {
    std::function<std::optional<double>(QWidget*, const std::string& title, double value,
                                        const std::optional<ItemPriceInfo>& info)>
        askNumber;
    std::function<std::optional<std::string>(QWidget*, const std::optional<std::string>& note)> askNote;
    std::function<std::optional<std::map<std::size_t, double>>(QWidget*, const BulkChangeRequest&)> askBulk;
    std::function<bool(QWidget*, const std::string& title, const std::string& message, const std::string& ok)> confirm;
    std::function<void(QWidget*, std::int64_t itemId)> showItemMovement;
    // The held-order resume of the held orders' part, run when the held-orders request is raised while the
    // screen is shown and not busy; empty: the request is not answered yet.
    std::function<void(class PosScreen&)> resumeHeldOrder;
    // The split-payment dialog (total, methods, customer, previous balance); empty: the real dialog.
    std::function<std::optional<std::vector<DocumentPayment>>(QWidget*, double total, const std::vector<std::string>& methods,
                                                              const std::optional<std::string>& customer, double balance)>
        askSplit;
    // The line edit dialog over the line and what was loaded for it; true when saved. Empty: the real dialog.
    std::function<bool(QWidget*, DocumentLine& line, LineEditInput& input)> editLine;
    // The cashier's word on a card charge the terminal did not answer: none when the question was closed,
    // else whether the terminal showed the approval and the approval code typed; empty: the real dialog.
    std::function<std::optional<std::pair<bool, std::string>>(QWidget*, const std::string& message)> askUnknownCharge;
    // The payment dialog of a Tabby or Tamara pay button over the screen: the approved payment's id, or none
    // when it was cancelled or refused (the cart stays); empty: such a sale is refused as not available.
    std::function<std::optional<std::int64_t>(QWidget*, const BnplPaymentRequest&)> runBnplPayment;
    // Loads the screen's opening state; empty: loadSaleScreenDefaults on a worker.
    bool loadInBackground = true;
};

// The shift buttons and keys of the toolbar (the shifts' part fills them; empty: no action).
struct PosShiftActions {
    std::function<void()> dayReport;
    std::function<void()> shiftDetails;
    std::function<void()> endShift;
    std::function<void()> openShift;  // asks for the opening cash again after the question was put away
    std::function<void()> shiftFoundClosed;  // a sale found the shift closed elsewhere: drop it, ask for the next
};

inline constexpr std::string_view kNoOpenShift = "لا وردية مفتوحة — افتح وردية للبيع";

inline constexpr std::string_view kLeaveCartTitle = "نقطة البيع";
inline constexpr std::string_view kLeaveCartMessage = "في السلة أسطر لم تُبَع — أتتركها؟";
inline constexpr std::string_view kLeaveCartConfirm = "اتركها";

class PosScreen : public QWidget, public LineGridHost {
    Q_OBJECT
public:
    PosScreen(CashierSetup setup, QColor accent, PosScreenHooks hooks = {}, QWidget* parent = nullptr);
    ~PosScreen() override;

    CashierScreenState& state() { return *state_; }
    LineGridState& grid() { return *grid_; }
    LineGridView* gridView() const { return gridView_; }
    KeyDispatcher* keys() const { return keys_; }
    TotalsPanel* totals() const { return totals_; }
    // The toolbar's buttons by their object names ("pos-note", "pos-cancel", …).
    PosToolbarButton* toolbarButton(const QString& name) const;

    // Slots of the regions that other parts of the point of sale bring.
    void setCustomerBar(QWidget* bar);
    void setEntryRow(QWidget* row);
    void setItemEntryFocus(std::function<void()> focus, std::function<bool()> entryHasFocus = {});
    // The customer bar's picker, opened after a refusal that needs a customer (modal: the choice is made
    // when it returns).
    void setCustomerPicker(std::function<void()> pick) { pickCustomer_ = std::move(pick); }
    // The entry's writers of a line's name and price into the item card and of a unit's barcode (they keep
    // the cart's item caches right); without them the barcode is written directly and no item-card box shows.
    using ItemCardWriter = std::function<std::optional<std::string>(const DocumentLine&)>;
    using UnitBarcodeWriter = std::function<std::optional<std::string>(std::int64_t itemId, int unit, const std::string& barcode)>;
    void setLineWriters(ItemCardWriter itemCard, UnitBarcodeWriter barcode);
    // The day report, shift details and end of shift buttons and keys of the shifts' part.
    void setShiftActions(PosShiftActions actions);
    void refocusItemEntry() override;

    // Runs a key action, then gives the item entry the focus unless one of its fields has it.
    void runKeyAction(CashierKeyAction action);
    // A pay key of an enabled method: the sale saved once, the cart reset; refusals keep the cart. A refusal
    // that needs a customer opens the picker and, once a registered customer is chosen, pays again.
    void payWith(const std::string& method, const std::vector<DocumentPayment>& split = {}, bool printAtOnce = false);
    // What the pay keys use beyond the cart (the e-invoice queue, the card terminal, the follow-ups) and the
    // print of a saved invoice (after the sale: at once on the receipt printer when one is set).
    void setCheckoutServices(PosCheckoutServices services,
                             std::function<void(QWidget*, std::int64_t invoiceId, bool afterSale)> printInvoice = {});
    CashierCheckout& checkout() { return *checkout_; }
    // The split key and "دفع متعدد": the split-payment dialog, then the sale paid with its rows.
    void paySplit();
    // The line edit dialog of a cart line (the grid's item cell and its key).
    void openLineEditor(std::size_t line);
    void editLastLineQuantity();
    void editLastLinePrice();
    void showOrderNote();
    // The key actions whose work other parts of the point of sale bring (hold, quote, preview, profit, the
    // recent documents' print key): run by runKeyAction when no action of the screen's own answers.
    void setKeyAction(CashierKeyAction action, std::function<void()> run);

    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const { return state_->hasLines(); }

    // LineGridHost
    void linesChanged() override;
    bool confirm(const std::string& title, const std::string& message, const std::string& okLabel) override;
    std::optional<std::map<std::size_t, double>> askBulkChange(const BulkChangeRequest& request) override;
    std::map<std::int64_t, ItemStockInfo> loadPriceFacts(const std::vector<std::int64_t>& itemIds) override;

private:
    void buildContent();
    void buildToolbar(QLayout* row);
    void bindKeys();
    void refreshToolbar();
    void refreshTotals();
    void startOpeningLoad();
    void loadQuoteIntoCart(std::int64_t id);
    LineGridConfig gridConfig() const;
    void askLineNumber(bool price);
    void showPayResult(const CashierPayResult& result, const std::string& method,
                       const std::vector<DocumentPayment>& split, bool printAtOnce);
    // Before the cart is given up: a card charged for it is settled first. False: keep the cart.
    bool settleCartChargeBeforeLeaving();

    PosScreenHooks hooks_;
    QColor accent_;
    std::unique_ptr<CashierScreenState> state_;
    std::unique_ptr<CashierCheckout> checkout_;  // the pay keys
    std::function<void(QWidget*, std::int64_t, bool)> printInvoice_;
    // The method, split and print choice of the pay key whose card charge is under way.
    std::string pendingMethod_;
    std::vector<DocumentPayment> pendingSplit_;
    bool pendingPrintAtOnce_ = false;
    std::unique_ptr<LineGridState> grid_;
    QStackedLayout* stack_ = nullptr;
    QWidget* skeleton_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* customerSlot_ = nullptr;
    LineGridView* gridView_ = nullptr;
    TotalsPanel* totals_ = nullptr;
    std::function<void()> pickCustomer_;
    ItemCardWriter itemCardWriter_;
    UnitBarcodeWriter barcodeWriter_;
    KeyDispatcher* keys_ = nullptr;
    std::map<QString, PosToolbarButton*> buttons_;
    std::map<CashierKeyAction, std::function<void()>> keyActions_;
    std::function<void()> focusEntry_;
    std::function<bool()> entryHasFocus_;
    PosShiftActions shiftActions_;
    QWidget* entryRow_ = nullptr;
};

}  // namespace tesvar
