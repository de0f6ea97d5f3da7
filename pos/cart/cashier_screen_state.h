#pragma once
// CashierScreenState: everything the cashier screen holds, without widgets. The cart (its lines with their
// keys, shared in place with the line grid), the customer and buyer fields, the document discount, the
// rounding, the order note, the source quotation, the lists and choices of the opening load, the caches and
// the busy, loaded and paying guards. Every change of what a crash would lose (lines, customer and buyer
// fields, discounts, note, source quotation) is written to this company's and terminal's recovery file
// before the change is announced, so it is on disk before the next key is handled.
//
// The screen is a view: it draws the state and forwards input; the regions of other issues (entry row,
// customer bar, totals and payment) plug in through the public operations and the change signals.

#include <QObject>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounting/costcenters/cost_center.h"
#include "accounting/ledger/account_service.h"
#include "accounting/posting/trade_document.h"
#include "pos/cart/cart_recovery_file.h"
#include "accounting/reports/ledger_rows.h"
#include "inventory/catalogue/gs1_pack.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/catalogue/item.h"
#include "inventory/warehouses/warehouse.h"
#include "trade/grid/grid_lines.h"
#include "trade/grid/line_change_gate.h"

namespace tesvar {

class DataGateway;
struct SaleScreenDefaults;

// What the screen is built with.
struct CashierSetup {
    DataGateway* gateway = nullptr;  // none: no company open; every database action then fails
    InventoryContext context;
    std::string terminal;           // the normalised device code
    LineEditRights rights;          // the signed-in user's rights, tested again at each change
    std::optional<std::int64_t> userId;  // the signed-in user, who the sales are saved as
    LineAuditWriter audit;          // the audit rows of line changes (written off the UI thread by the screen)
    // The recovery file of this company and terminal; empty: no recovery (tests of other things).
    std::filesystem::path recoveryFile;
};

// The recovery file of a company (its identity text: the database path or the server address) and a
// terminal, in the application folder.
std::filesystem::path cartRecoveryFile(std::string_view companyIdentity, std::string_view terminal);

// A held order as it comes back into the cart: everything the hold kept of it, and its id, which the
// recovery file carries until the held order is gone from the file, so a crash between the two steps finds
// the order in the restored cart and finishes taking it, never leaving it both held and in the cart.
struct HeldCartValues {
    std::int64_t heldOrderId = 0;
    std::vector<DocumentLine> lines;
    bool discountIsAmount = false;
    double discountValue = 0;
    std::optional<std::string> note;
    std::optional<std::int64_t> warehouse, costCenter;
    std::optional<Partner> customer;  // none: the customer is gone or there was none
    std::string buyerName, buyerPhone;
    std::optional<int> priceLevel;
};

inline constexpr std::string_view kCartRecovered = "استُعيدت السلة من التشغيل السابق";

// A card charge that belongs to the cart: approved on the terminal (so a retry of the same cart pays with it
// instead of charging again), or unknown (the terminal did not answer; nothing is charged again until the
// cashier says what the terminal showed). Kept in the recovery file with the cart.
struct CartCardCharge {
    std::string reference;
    std::int64_t amountHalalas = 0;
    std::string state;  // "approved" or "unknown"
    std::string authCode, rrn, maskedPan, message;
    bool operator==(const CartCardCharge&) const = default;
};
inline constexpr std::string_view kEmptyCart = "السلة فارغة";

class CashierScreenState : public QObject {
    Q_OBJECT
public:
    explicit CashierScreenState(CashierSetup setup, QObject* parent = nullptr);
    ~CashierScreenState() override;

    const CashierSetup& setup() const { return setup_; }
    const InventoryContext& context() const { return setup_.context; }
    std::string setting(std::string_view key, std::string_view fallback = {}) const;
    bool flag(std::string_view key, bool fallback = false) const;
    // The ledger balance (debits less credits) of the chosen customer's account, as the split payment shows it;
    // 0 for the walk-in customer, one without an account or no company file.
    double customerLedgerBalance() const;
    // Keeps the profit button shown on this company's cashier screens from now on; nothing without a company file.
    void saveShowProfitOn();

    // ---- The cart ----
    GridLines& cart() { return cart_; }
    const GridLines& cart() const { return cart_; }
    const std::vector<DocumentLine>& lines() const { return cart_.lines(); }
    bool hasLines() const { return !cart_.empty(); }
    // Appends a line (its item goes into the item cache when given); the index of the new line.
    std::size_t addLine(DocumentLine line, const std::optional<Item>& item = std::nullopt);
    // The item as the cashier adds it: into a line of the same item and unit when sales.add_method is
    // "increase_qty" (never for an item that needs its own line), else a new line at the price level in
    // force, with tax rates when tax is enabled; the gift line follows. The index of the line.
    std::size_t addItemLine(const Item& item, double qty = 1, std::optional<int> unit = std::nullopt,
                            bool ownLine = false);
    void removeLine(std::size_t index);
    void replaceLines(std::vector<DocumentLine> lines);
    // The grid changed lines in place: record and announce it.
    void linesEdited();

    // ---- Customer and buyer ----
    const std::optional<Partner>& customer() const { return customer_; }
    // The walk-in customer (is_retail) and none both mean a walk-in sale.
    bool isWalkIn() const { return !customer_ || customer_->is_retail; }
    void setCustomer(std::optional<Partner> customer);
    const std::string& walkInName() const { return walkInName_; }
    const std::string& walkInMobile() const { return walkInMobile_; }
    void setWalkInName(std::string name);
    void setWalkInMobile(std::string mobile);
    std::optional<int> priceLevelOverride() const { return priceLevelOverride_; }
    void setPriceLevelOverride(std::optional<int> level);
    // The override, else the customer's level, else sales.default_price_level, else 1.
    int priceLevel() const;

    // ---- Document discount, rounding, paid, note ----
    bool discountIsAmount() const { return discountIsAmount_; }
    double discountValue() const { return discountValue_; }
    int discountFieldGeneration() const { return discountFieldGeneration_; }
    // A discount typed on the totals panel: refused without pos.discount (the user is told).
    bool setDocumentDiscount(bool isAmount, double value);
    double roundingAdjustment() const { return roundingAdjustment_; }
    void setRoundingAdjustment(double value);
    const std::string& paidText() const { return paidText_; }
    void setPaidText(std::string text);
    const std::optional<std::string>& orderNote() const { return orderNote_; }
    // The note dialog's answer: an empty or blank text clears the note.
    void setOrderNote(std::optional<std::string> note);
    std::optional<std::int64_t> sourceQuotation() const { return sourceQuotation_; }
    void setSourceQuotation(std::optional<std::int64_t> id);
    // The one gate of price and discount changes (the grid, the price key and the bulk change use it).
    const LineChangeGate& gate() const { return gate_; }

    // ---- Opening load ----
    bool loaded() const { return loaded_; }
    // The items of a restored cart are cached and its lines take their item codes (a file of the first
    // format kept the barcode there).
    void applyDefaults(const SaleScreenDefaults& defaults);
    // The items on the cart's lines, for the opening load.
    std::vector<std::int64_t> cartItemIds() const;
    const std::vector<Warehouse>& warehouses() const { return warehouses_; }
    std::optional<std::int64_t> saleWarehouse() const { return saleWarehouse_; }
    void setSaleWarehouse(std::optional<std::int64_t> id);
    int nonTransitWarehouseCount() const { return nonTransitWarehouses_; }
    const std::vector<CostCenter>& costCenters() const { return costCenters_; }
    std::optional<std::int64_t> costCenter() const { return costCenter_; }
    void setCostCenter(std::optional<std::int64_t> id);
    const std::optional<DisplayCurrency>& displayCurrency() const { return displayCurrency_; }
    bool showProfit() const { return showProfit_; }
    void setShowProfit(bool on);
    int heldOrdersCount() const { return heldOrdersCount_; }
    void setHeldOrdersCount(int count);
    std::optional<std::int64_t> openShiftId() const { return openShiftId_; }
    void setOpenShiftId(std::optional<std::int64_t> id);
    // Set by the shifts' part: this screen sells only within an open shift; until one opens it is read-only.
    void setShiftRequired(bool required);
    bool waitsForShift() const { return shiftRequired_ && !openShiftId_; }
    std::map<std::int64_t, double>& itemCostCache() { return itemCostCache_; }
    std::map<std::int64_t, Item>& itemCache() { return itemCache_; }
    const std::map<std::int64_t, Item>& itemCache() const { return itemCache_; }

    // ---- Shift and panels ----
    // The time left in the open shift's window (none: windows off or not known).
    std::optional<std::chrono::seconds> shiftTimeLeft() const { return shiftTimeLeft_; }
    void setShiftTimeLeft(std::optional<std::chrono::seconds> left);
    // The shift button: "تفاصيل الوردية", or "الوردية — " + the time left; amber at 15 whole minutes or fewer.
    std::string shiftButtonCaption() const;
    bool shiftButtonAmber() const;
    bool autoCloseRunning() const { return autoCloseRunning_; }
    // Takes the automatic-close guard; false when one already runs.
    bool beginAutoClose();
    void endAutoClose() { autoCloseRunning_ = false; }
    bool totalsPanelFocused() const { return totalsPanelFocused_; }
    void setTotalsPanelFocused(bool focused);

    // ---- Guards ----
    bool busy() const { return busy_; }
    void setBusy(bool busy);
    bool paying() const { return paying_; }
    // Takes the paying guard; false when a payment already runs.
    bool beginPaying();
    void endPaying();

    // ---- Emptying and filling ----
    // Cancel: lines, rounding, discount and note; the customer, buyer, paid field, warehouse stay.
    void clearCart();
    void resetAfterSale();
    void resetAfterQuote();
    // A loaded quotation into the cart (its partner read by the caller): lines, discounts, note, warehouse,
    // customer and buyer, price level, source.
    void applyQuoteToCart(const TradeDocument& quote, const std::optional<Partner>& partner);
    // A held order into the cart, replacing what it held (lines, discounts, rounding, note, customer and
    // buyer, price level; the warehouse and cost centre when the order names them), recorded in the recovery
    // file together with the held order's id before anything is announced.
    void applyHeldCart(const HeldCartValues& held);
    // The held order the cart was filled from whose removal from the file is not yet known to be done.
    std::optional<std::int64_t> pendingHeldOrder() const { return pendingHeldOrder_; }
    void clearPendingHeldOrder();
    // A hold about to be written under this token: recorded in the recovery file first, so a restart can
    // tell from the file whether the hold was committed (the cart then went with it) or not (it stays).
    void markHolding(std::string token);
    const std::optional<std::string>& pendingHold() const { return pendingHold_; }
    void clearPendingHold();
    // The cart's gross with tax (sum of the line totals).
    double cartGross() const;

    // ---- The cart token and its card charge ----
    // Made with the cart and kept in its recovery file: the sale's commit records it, so a second save of the
    // same cart reports the invoice the first made. A new token comes with every emptied cart that holds no
    // card charge.
    const std::string& cartToken() const { return cartToken_; }
    const std::optional<CartCardCharge>& cardCharge() const { return cardCharge_; }
    // Written to the recovery file at once (also for a cart without lines, which then keeps its file).
    void setCardCharge(std::optional<CartCardCharge> charge);

    // ---- Scanned drug packs ----
    // The packs scanned into the cart (the entry keeps them with their lines): the sale records a
    // track-and-trace event for each. None without an entry.
    void setScannedPacksSource(std::function<std::vector<DrugPack>()> source) { scannedPacks_ = std::move(source); }
    std::vector<DrugPack> scannedPacks() const { return scannedPacks_ ? scannedPacks_() : std::vector<DrugPack>{}; }

    // ---- Recovery ----
    // Reads the recovery file when there is one: true (and the message) when a cart was restored.
    bool restoreRecoveredCart();
    // Writes the recovery file now (or removes it for an empty cart). Failures are reported, never thrown.
    void writeRecovery();

signals:
    // The lines changed (added, removed, edited, replaced).
    void cartChanged();
    // The customer, buyer fields or price level changed.
    void customerChanged();
    // Anything else the screen shows changed (discount, note, rounding, guards, lists).
    void stateChanged();
    void loadedChanged();
    // A message for the cashier.
    void message(const QString& text, bool error);

private:
    void recordCart();
    void recordOther();
    void renewCartToken();
    void say(const std::string& text, bool error);

    CashierSetup setup_;
    CartRecoveryFile recovery_;
    std::function<std::vector<DrugPack>()> scannedPacks_;
    LineChangeGate gate_;
    GridLines cart_;
    std::optional<Partner> customer_;
    std::string walkInName_, walkInMobile_, paidText_;
    std::optional<int> priceLevelOverride_;
    bool discountIsAmount_ = false;
    double discountValue_ = 0;
    int discountFieldGeneration_ = 0;
    double roundingAdjustment_ = 0;
    std::optional<std::string> orderNote_;
    std::optional<std::int64_t> sourceQuotation_;
    std::optional<std::int64_t> pendingHeldOrder_;
    std::optional<std::string> pendingHold_;
    std::string cartToken_;
    std::optional<CartCardCharge> cardCharge_;

    bool loaded_ = false, busy_ = false, paying_ = false, showProfit_ = false;
    std::vector<Warehouse> warehouses_;
    std::optional<std::int64_t> saleWarehouse_;
    int nonTransitWarehouses_ = 0;
    std::vector<CostCenter> costCenters_;
    std::optional<std::int64_t> costCenter_;
    std::optional<DisplayCurrency> displayCurrency_;
    int heldOrdersCount_ = 0;
    std::optional<std::int64_t> openShiftId_;
    bool shiftRequired_ = false;
    std::map<std::int64_t, double> itemCostCache_;
    std::map<std::int64_t, Item> itemCache_;
    std::optional<std::chrono::seconds> shiftTimeLeft_;
    bool autoCloseRunning_ = false, totalsPanelFocused_ = false;
};

}  // namespace tesvar
