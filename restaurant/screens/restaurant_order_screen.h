#pragma once
// "نقطة بيع المطاعم": the restaurant's cashier screen, a thin view over RestaurantOrderScreenState and the
// order's RestaurantCart. The menu panel (order type chips, the e-invoicing chip, the action buttons, the
// tables strip, the group bar with the search and the item grid) and the order panel (title, customer,
// cost centre, lines, totals, the send and pay buttons). The opening load runs on a worker behind the
// skeleton; a failing one shows its text and a retry.
//
// The cart's own steps (items with their add-ons, a line's add-ons and note, prices and quantities, the order
// note and type) run here; sending, paying, the tables' orders, holding, the discount, the customer look-ups
// and the shift run through RestaurantOrderOperations, whose questions are this screen's dialogs.

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inventory/catalogue/inventory_context.h"
#include "pos/addons/addons_picker_state.h"
#include "restaurant/cart/restaurant_cart.h"
#include "restaurant/order/order_operations.h"
#include "restaurant/order/order_screen_load.h"
#include "restaurant/order/order_screen_state.h"
#include "trade/grid/line_change_gate.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;
class QTimer;

namespace tesvar {

class EmptyStateView;
class FlowLayout;
class KeyDispatcher;
class RestaurantMenuModel;

struct RestaurantOrderSetup {
    std::shared_ptr<DataGateway> gateway;
    InventoryContext context;  // the settings and the rights, asked each time
    std::string terminal;
    LineEditRights rights;
    LineAuditWriter audit;  // the price changes' audit rows
    std::optional<std::int64_t> userId;
    std::string userName;
    EInvoiceQueue* einvoiceQueue = nullptr;  // kept alive by the owner
};

// The dialogs and the outside work of the screen; empty members take the real dialogs or do nothing.
struct RestaurantOrderHooks {
    // The opening load; empty: loadRestaurantOrderScreen on a worker.
    std::function<RestaurantOrderScreenData()> load;
    // The number dialog of the price and quantity keys.
    std::function<std::optional<double>(QWidget*, const LineNumberDialog&)> askNumber;
    // The price dialog of a tapped line: the amount typed with its taxes.
    std::function<std::optional<double>(QWidget*, const DocumentLine&)> askLinePrice;
    std::function<std::optional<std::vector<AddonChoice>>(QWidget*, const std::vector<AddonGroup>&, const std::string& item,
                                                          const AddonsPickerOptions&)>
        askAddons;
    std::function<std::optional<std::string>(QWidget*, const std::optional<std::string>& note)> askNote;
    std::function<void(QWidget*)> dailyReport;
    std::function<void(QWidget*, const PosShift&)> shiftDetails;
    std::function<void(QWidget*, std::optional<std::int64_t> shiftId)> recentInvoices;
    // The questions of the order operations; empty members take the screen's own dialogs (toast, confirm,
    // discount, table status, split payment, hold, held orders, opening cash) or do nothing.
    RestaurantOrderDialogs dialogs;
    // The kitchen's tickets; empty: through the process's printer with this screen's ticket view.
    std::function<KitchenPrintResult(const KitchenTicketHeader&, bool onlyWithPrinter, const KitchenLines&)> printTickets;
    std::function<std::unique_ptr<CardTerminal>(const LedgerSettings&)> cardTerminal;
    std::function<void(std::int64_t invoiceId, const std::string& method)> sendWhatsApp;
    // A pay button or key the rules let through; empty: the checkout of the order operations.
    std::function<void(const std::string& method)> pay;
};

class RestaurantOrderScreen : public QWidget {
    Q_OBJECT
public:
    RestaurantOrderScreen(RestaurantOrderSetup setup, QColor accent, RestaurantOrderHooks hooks = {}, QWidget* parent = nullptr);
    ~RestaurantOrderScreen() override;

    RestaurantCart& cart() { return cart_; }
    RestaurantOrderScreenState& state() { return state_; }
    RestaurantOrderOperations& operations() { return *ops_; }
    const RestaurantOrderScreenData& data() const { return data_; }
    bool loaded() const { return loaded_; }
    // Work still running on a worker (tests wait for 0).
    int running() const { return running_; }
    KeyDispatcher* keys() const { return keys_; }
    QListView* menuGrid() const { return grid_; }
    const std::vector<Item>& gridItems() const { return gridItems_; }

    void reload();
    void reloadTables();
    void chooseOrderType(const std::string& type);
    void chooseGroup(std::optional<std::int64_t> groupId);
    void setSearchText(const std::string& text);

    // The cart's steps.
    void addMenuItemToOrder(const Item& item);
    void editLineAddons(std::uint64_t key);
    void prefetchAddonGroups(const std::vector<std::int64_t>& itemIds);
    void editLinePrice(std::uint64_t key);
    void editLastLinePrice();
    void editLastLineQuantity();
    void editOrderNote();
    void payKey(const std::string& method);
    void payWith(const std::string& method);

    // Lines not yet sent to the kitchen are the order's only copy: the tab asks before they go, as the
    // general till asks about its cart. A table whose order was sent keeps it in the file and asks nothing:
    // its voids, discount and sent lines' prices are written to the order as they are made.
    Q_INVOKABLE bool hasUnsavedChanges() const { return !cart_.unsentOrderLines().empty(); }
    Q_INVOKABLE bool confirmLeave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildContent();
    // The menu, its groups, the tables and the held count read again; the order in progress stays.
    void refreshFromFile();
    void rebuildGroupBar();
    QWidget* buildMenuPanel();
    QWidget* buildOrderPanel();
    void bindKeys();
    void applyLoaded(RestaurantOrderScreenData data);
    void showLoadError(const std::string& text);
    void refreshMenu();
    void layoutGrid();
    void refreshActionBar();
    void refreshTables();
    void refreshTender();
    void refreshOrder();
    void changeLinePrice(std::uint64_t key, bool tapped);
    void addNextMenuItem();
    void finishMenuItem(const Item& item, std::optional<double> excise);
    void addWithChoices(const Item& item, std::optional<std::vector<AddonChoice>> choices, std::optional<double> excise);
    double listPriceOf(const DocumentLine& line) const;
    LineChangeGate gate();
    std::optional<double> askNumber(const LineNumberDialog& dialog);
    std::vector<std::pair<std::int64_t, std::string>> tableNames() const;
    void makeOperations();
    KitchenPrintResult printTickets(const KitchenTicketHeader& header, bool onlyWithPrinter, const KitchenLines& lines);

    RestaurantOrderSetup setup_;
    QColor accent_;
    RestaurantOrderHooks hooks_;
    RestaurantOrderScreenState state_;
    RestaurantCart cart_;
    RestaurantOrderScreenData data_;
    std::unique_ptr<class KitchenTicketView> ticketView_;
    std::unique_ptr<RestaurantOrderOperations> ops_;
    QTimer* shiftTimer_ = nullptr;
    std::vector<Item> gridItems_;
    std::string searchText_;
    std::deque<Item> addQueue_;  // tapped items not yet in the cart, oldest first
    bool adding_ = false;
    bool loaded_ = false;
    int running_ = 0;

    QStackedLayout* stack_ = nullptr;
    QWidget* skeleton_ = nullptr;
    QWidget* errorPage_ = nullptr;
    QLabel* errorText_ = nullptr;
    QWidget* content_ = nullptr;
    KeyDispatcher* keys_ = nullptr;
    // Menu panel.
    std::map<std::string, QPushButton*> typeChips_;
    QLabel* einvoiceChip_ = nullptr;
    FlowLayout* actionRow_ = nullptr;
    std::map<std::string, QPushButton*> actions_;
    QScrollArea* tablesStrip_ = nullptr;
    QHBoxLayout* groupRow_ = nullptr;
    QWidget* groupBar_ = nullptr;
    QLineEdit* search_ = nullptr;
    QStackedWidget* gridStack_ = nullptr;
    QListView* grid_ = nullptr;
    RestaurantMenuModel* model_ = nullptr;
    EmptyStateView* gridEmpty_ = nullptr;
    // Order panel.
    QLabel* title_ = nullptr;
    QLabel* openChip_ = nullptr;
    QLineEdit* customerName_ = nullptr;
    QLineEdit* customerPhone_ = nullptr;
    QWidget* customerCard_ = nullptr;
    QComboBox* costCentre_ = nullptr;
    QScrollArea* linesArea_ = nullptr;
    QWidget* totals_ = nullptr;
    QLineEdit* tendered_ = nullptr;
    QLabel* change_ = nullptr;
    QVBoxLayout* orderLayout_ = nullptr;
    QPushButton* send_ = nullptr;
    QWidget* payRow_ = nullptr;
};

}  // namespace tesvar
