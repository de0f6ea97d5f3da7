#pragma once
// PosScreen: the cashier screen, a thin view over CashierScreenState and the shared line grid. It shows the
// loading skeleton until the opening load (run on a worker) has finished, then the customer bar slot, the
// line grid with the entry row slot under it, the toolbar and the grand total. Every action has a key,
// bound through the kit's dispatcher; leaving with lines in the cart asks first.

#include <QColor>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "pos/cart/cashier_screen_state.h"
#include "pos/dialogs/pos_dialog_rules.h"
#include "pos/keys/pos_key_bindings.h"
#include "trade/grid/line_grid_state.h"

class QStackedLayout;
class QVBoxLayout;
class QHBoxLayout;

namespace tesvar {

class GrandTotalBox;
class KeyDispatcher;
class LineGridView;
class PosToggleButton;
class PosToolbarButton;
class CashierCheckout;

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
    // Loads the screen's opening state; empty: loadSaleScreenDefaults on a worker.
    bool loadInBackground = true;
};

// The shift buttons and keys of the toolbar (the shifts' part fills them; empty: no action).
struct PosShiftActions {
    std::function<void()> dayReport;
    std::function<void()> shiftDetails;
    std::function<void()> endShift;
};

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
    GrandTotalBox* grandTotal() const { return total_; }
    // The toolbar's buttons by their object names ("pos-note", "pos-cancel", …).
    PosToolbarButton* toolbarButton(const QString& name) const;

    // Slots of the regions that other parts of the point of sale bring.
    void setCustomerBar(QWidget* bar);
    void setEntryRow(QWidget* row);
    void setItemEntryFocus(std::function<void()> focus, std::function<bool()> entryHasFocus = {});
    void setShiftActions(PosShiftActions actions);
    void refocusItemEntry() override;

    // Runs a key action, then gives the item entry the focus unless one of its fields has it.
    void runKeyAction(CashierKeyAction action);
    // A pay key of an enabled method: the sale saved once, the cart reset; refusals keep the cart.
    void payWith(const std::string& method);
    void editLastLineQuantity();
    void editLastLinePrice();
    void showOrderNote();

    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const { return state_->hasLines(); }

    // LineGridHost
    void linesChanged() override;
    bool confirm(const std::string& title, const std::string& message, const std::string& okLabel) override;
    std::optional<std::map<std::size_t, double>> askBulkChange(const BulkChangeRequest& request) override;
    std::map<std::int64_t, ItemStockInfo> loadPriceFacts(const std::vector<std::int64_t>& itemIds) override;

private:
    void buildContent();
    void buildToolbar(QHBoxLayout* row);
    void bindKeys();
    void refreshToolbar();
    void refreshTotals();
    void startOpeningLoad();
    void loadQuoteIntoCart(std::int64_t id);
    LineGridConfig gridConfig() const;
    void askLineNumber(bool price);

    PosScreenHooks hooks_;
    QColor accent_;
    std::unique_ptr<CashierScreenState> state_;
    std::unique_ptr<CashierCheckout> checkout_;  // the pay keys
    std::unique_ptr<LineGridState> grid_;
    QStackedLayout* stack_ = nullptr;
    QWidget* skeleton_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* customerSlot_ = nullptr;
    LineGridView* gridView_ = nullptr;
    GrandTotalBox* total_ = nullptr;
    KeyDispatcher* keys_ = nullptr;
    std::map<QString, PosToolbarButton*> buttons_;
    std::function<void()> focusEntry_;
    std::function<bool()> entryHasFocus_;
    PosShiftActions shiftActions_;
};

}  // namespace tesvar
