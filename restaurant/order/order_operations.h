#pragma once
// What the order screen's buttons do to the file: the send to the kitchen, the checkout into a sales invoice
// (one method or several, the card on the terminal), the customer, the order discount, a table's order and
// status, hold and resume, the shift and the return from a recent invoice. No widgets: every question goes
// through RestaurantOrderDialogs, every message through its toast.
//
// Money and food rules kept here:
// - A send is one transaction: the order number, the order row, its lines and the table link are written
//   together or not at all, and the cart takes the order id only after the commit. Only lines whose ticket
//   printed count as sent; a line's unprinted part is stored as a row of its own marked unsent.
// - A checkout saves through the cashier's PosSaleCommitter once per cart token; the order's close and the
//   table's release are in the sale's transaction, so a paid order is closed exactly once. What fails after
//   the commit is a warning naming the invoice, and the cart is cleared.
// - A card is charged once per cart: an approved charge stays with the cart's token and pays a retry of the
//   same amount. A credit part of a split never counts as paid.
// - Lowering what the kitchen already has, or dropping it, needs "restaurant.manage" and is audited; a return
//   needs "inv.sale_return" before the picker and again before the save.
// - What changes an order the kitchen has (a void, a discount, a sent line's price) is written to the order
//   when it is made, with its audit row in the same transaction: the audit never names a change the order
//   does not hold, and a reopened table or its checkout shows what the clerk saw. A write that fails puts
//   the cart back as the file holds it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "inventory/catalogue/inventory_context.h"
#include "pos/checkout/card_terminal.h"
#include "pos/checkout/pos_sale_commit.h"
#include "pos/shifts/cashier_shift_steps.h"
#include "restaurant/cart/restaurant_cart.h"
#include "restaurant/kitchen/kitchen_tickets.h"
#include "restaurant/order/order_screen_load.h"
#include "restaurant/order/order_screen_state.h"
#include "restaurant/tables/restaurant_tables.h"
#include "trade/documents/return_source.h"
#include "trade/grid/line_change_gate.h"

namespace tesvar {

class DataGateway;
class EInvoiceQueue;
struct ResumedHeldOrder;

inline constexpr const char* kNothingNewToSend = "لا جديد يُرسَل — كل الأصناف أُرسلت";
inline constexpr const char* kSentNoTicket = "حُفظ الطلب ولم تُطبع له تذكرة مطبخ — لا طابعة لأقسامه، وأصنافه لم تُرسل بعد";
inline constexpr const char* kSentWithTicket = "أُرسل الطلب إلى المطبخ وطُبعت تذكرته";
// Some sections printed, some had no printer: what reached the kitchen is sent, the rest waits, said as a warning.
inline constexpr const char* kSentPartlyNoTicket =
    "أُرسل إلى المطبخ ما طُبعت تذكرته، وبقيت أصناف لم تُرسل — لا طابعة لأقسامها";
inline constexpr const char* kOrderClosedPrefix = "تم إغلاق الطلب وإصدار الفاتورة ";
inline constexpr const char* kCardChargedNotSaved = "البطاقة خُصمت — لم تُحفظ الفاتورة";
inline constexpr const char* kSentOrderNoHold = "الطلب أُرسل إلى المطبخ — ادفعه أو أكمله";
inline constexpr const char* kVoidNeedsManager = "أُرسل الصنف إلى المطبخ — إلغاؤه لمن يملك صلاحية إدارة المطعم";
inline constexpr const char* kCloseTableOrderFirst = "أغلق طلب الطاولة أولاً بالدفع";
inline constexpr const char* kFinishOrderBeforeShiftEnd = "أنهِ الطلب الحالي قبل إنهاء الوردية";
inline constexpr const char* kReplaceOrderTitle = "استئناف طلب معلّق";
inline constexpr const char* kReplaceOrderQuestion = "الطلب الحالي سيُستبدل بالمستأنف. علّقه أولاً إن أردت الاحتفاظ به.";
inline constexpr const char* kReplaceOrderButton = "متابعة";
inline constexpr const char* kLeaveOrderTitle = "نقطة بيع المطاعم";
inline constexpr const char* kLeaveOrderQuestion = "في الطلب أصناف لم تُرسل إلى المطبخ — أتتركها؟";
inline constexpr const char* kLeaveOrderButton = "اتركها";
inline constexpr const char* kNoOpenShiftToSell = "لا وردية مفتوحة — افتح وردية للبيع";
inline constexpr const char* kNoReturnRight = "لا تملك صلاحية مرتجع المبيعات";
inline constexpr const char* kNoSaleRight = "لا تملك صلاحية البيع من نقطة البيع";
inline constexpr const char* kReturnConfirmTitle = "تأكيد المرتجع";
inline constexpr const char* kReturnConfirmButton = "ترحيل المرتجع";
inline constexpr const char* kReturnPostedPrefix = "رُحّل المرتجع رقم ";

// The order discount dialog's answer.
struct OrderDiscountChoice {
    bool apply = false;  // false: "إلغاء الخصم"
    double percent = 0;
    double value = 0;
};

// The questions and messages of the operations; an empty member answers "no" (or nothing).
struct RestaurantOrderDialogs {
    std::function<void(const std::string& text, bool error)> toast;
    std::function<bool(const std::string& title, const std::string& message, const std::string& button)> confirm;
    // The split-payment dialog: the customer's name, the offered methods, the amount due.
    std::function<std::optional<std::vector<DocumentPayment>>(const std::string& customer, const std::vector<std::string>& methods,
                                                              double total)>
        splitPayment;
    std::function<std::optional<OrderDiscountChoice>(double percent, double value)> discount;
    std::function<std::optional<std::string>(const RestaurantTableRow& row)> tableStatus;
    // The hold dialog: the label and the note.
    std::function<std::optional<std::pair<std::string, std::optional<std::string>>>(const std::optional<std::string>& note)> hold;
    // The held orders' list: the chosen order's id.
    std::function<std::optional<std::int64_t>()> pickHeldOrder;
    std::function<std::optional<Partner>(const std::string& typed)> pickCustomer;
    std::function<std::optional<Partner>()> quickAddCustomer;
    std::function<std::optional<Partner>(std::int64_t partnerId)> editCustomer;
    // The return source picker set on the invoice: the chosen lines with their quantities.
    std::function<std::optional<ReturnSourceChoice>(std::int64_t invoiceId)> returnPicker;
    // The invoice's print dialog (afterSale true right after a checkout).
    std::function<void(std::int64_t invoiceId, bool afterSale)> printDocument;
    // The opening cash of the next shift, answered later; none when put away.
    std::function<void(const std::optional<PosShift>& last, std::function<void(std::optional<double>)> done)> askOpeningCash;
    // The shift close dialog: true when the shift was closed.
    std::function<bool(const PosShift& shift)> closeShift;
};

struct RestaurantOrderServices {
    std::shared_ptr<DataGateway> gateway;
    InventoryContext context;  // settings, rights and the audit writer, asked each time
    std::string terminal;
    std::optional<std::int64_t> userId;
    std::string userName;
    EInvoiceQueue* einvoiceQueue = nullptr;  // the hand-over after a sale's commit
    // The tickets of lines; empty: nothing prints (no ticket counts).
    std::function<KitchenPrintResult(const KitchenTicketHeader& header, bool onlyWithPrinter, const KitchenLines& lines)> printTickets;
    // The terminal of a charge; empty: the one the settings choose.
    std::function<std::unique_ptr<CardTerminal>(const LedgerSettings&)> cardTerminal;
    // The price and discount gate of the signed-in user.
    std::function<LineChangeGate()> gate;
    std::function<void(std::int64_t invoiceId, const std::string& method)> sendWhatsApp;
    ShiftTime shiftTime;
};

// What a checkout ended with.
struct OrderCheckoutOutcome {
    bool saved = false;
    std::int64_t invoiceId = 0;
    std::string docNo;
    std::vector<std::string> warnings;
    std::optional<std::string> error;
};

class RestaurantOrderOperations {
public:
    RestaurantOrderOperations(RestaurantCart& cart, RestaurantOrderScreenState& state, RestaurantOrderScreenData& data,
                              RestaurantOrderServices services, RestaurantOrderDialogs dialogs);
    ~RestaurantOrderOperations();

    // Told after every change of the cart, the tables or the shift, so the screen redraws.
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }
    // Told when a checkout has ended, also after the terminal's late answer.
    void setCheckoutDone(std::function<void(const OrderCheckoutOutcome&)> done) { checkoutDone_ = std::move(done); }

    bool checkoutRunning() const { return checkoutRunning_; }
    const std::string& cartToken() const { return cartToken_; }

    // ---- the kitchen ----
    void sendOrderToKitchen();

    // ---- paying ----
    // One checkout at a time: a second press while one runs does nothing.
    void payOrder(const std::string& method, const std::vector<DocumentPayment>& payments = {});
    void payOrderSplit(const std::vector<std::string>& methods);
    // "طاولة 3" stays "طاولة 3", "3" becomes "طاولة 3".
    static std::string tableCaption(const std::string& name);
    // The invoice as the cart makes it (also what the checkout saves).
    TradeDocument invoiceOfCart(const std::string& method, const std::vector<DocumentPayment>& payments) const;

    // ---- the customer ----
    bool resolveOrderCustomer(bool create = true);
    void addOrderCustomer();
    void pickOrderCustomer();
    void editOrderCustomerCard();

    // ---- the discount and the lines ----
    void editOrderDiscount();
    // The minus key of a line and a typed quantity: lowering what the kitchen has needs restaurant.manage.
    void decreaseLine(std::uint64_t key);
    void setLineQuantity(std::uint64_t key, double qty);
    // A change the screen made to a sent order's lines (a price): written to the order now; on a failure the
    // cart goes back to `before`. Nothing for an order not yet saved.
    void keepSentChanges(const RestaurantCart& before);

    // ---- tables ----
    void openTableOrder(const RestaurantTableRow& row);
    void changeTableStatus(const RestaurantTableRow& row);
    void reloadTables();

    // ---- held orders ----
    void holdOrder();
    void resumeHeldOrder();

    // ---- the shift ----
    CashierShiftSteps& shift() { return *shift_; }
    // The screen's shift as the file holds it now: one closed elsewhere is dropped, said, and the next one
    // asked for (false); false as well with no shift, which is asked for.
    bool confirmShiftOpen();
    void checkShiftAutoClose();
    void openShiftFromOrderScreen();
    void endShiftFromOrderScreen();

    // ---- returns ----
    void returnFromInvoice(const std::string& invoiceNo, std::int64_t invoiceId);

private:
    DataGateway& db() const;
    void toast(const std::string& text, bool error) const;
    void changed() const;
    bool allowed(std::string_view right) const;
    void audit(std::string_view action, std::string details) const;
    std::vector<std::pair<std::int64_t, std::string>> tableNames() const;
    std::string tableNameOf(std::optional<std::int64_t> id) const;
    std::vector<SqlStatement> lineStatements(std::int64_t orderId) const;
    std::vector<SqlStatement> sentLineStatements(std::int64_t orderId) const;
    bool storeSentOrder(const RestaurantCart& before, const std::function<void()>& audits);
    bool mayDropSent(const std::vector<SentCut>& cuts, bool saved) const;
    void auditVoids(const std::vector<SentCut>& cuts) const;
    std::string checkoutToken() const;
    void closeOrderToInvoice(const std::string& method, const std::vector<DocumentPayment>& payments);
    void commitCheckout(PosSaleRequest request, const std::string& method, bool cardCharged);
    void finishCheckout(const OrderCheckoutOutcome& outcome);

    RestaurantCart& cart_;
    RestaurantOrderScreenState& state_;
    RestaurantOrderScreenData& data_;
    RestaurantOrderServices services_;
    RestaurantOrderDialogs dialogs_;
    std::unique_ptr<ShiftService> shiftService_;
    std::unique_ptr<CashierShiftSteps> shift_;
    std::function<void()> changed_;
    std::function<void(const OrderCheckoutOutcome&)> checkoutDone_;
    std::string cartToken_;
    bool checkoutRunning_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tesvar
