#pragma once
// Held orders: a cart put aside on this terminal under a short label and a note, and taken back later. The
// service holds all the SQL of the two tables; the cart side (holdCart, resumeHeldOrder) keeps the two
// promises the cashier relies on: a hold is written whole or not at all, and a resumed order is never lost
// and never both held and in the cart, whatever stops the program between the steps.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "database/gateway/sql_value.h"
#include "pos/cart/cashier_screen_state.h"

namespace tesvar {

class DataGateway;

// One listed held order.
struct HeldOrder {
    std::int64_t id = 0;
    std::string label;
    std::string userName;
    std::string partnerName;
    std::optional<std::int64_t> partnerId;
    std::optional<std::int64_t> warehouseId;
    std::optional<std::int64_t> costCenterId;
    int priceLevel = 1;
    double total = 0;
    int linesCount = 0;
    std::optional<std::string> notes;
    std::string createdAt;
    // The document discount and the walk-in buyer (orders held before these were kept read 0 and "").
    bool discountIsAmount = false;
    double discountValue = 0;
    std::string buyerName, buyerPhone;
};
HeldOrder heldOrderFromRow(const Row& row);

// A held order read back whole: its summary, its lines in cart order and its customer when it still exists.
struct ResumedHeldOrder {
    HeldOrder order;
    std::vector<DocumentLine> lines;
    std::optional<Partner> customer;
};

// What a hold writes.
struct HoldRequest {
    std::string label;                 // trimmed by the service
    std::optional<std::string> notes;  // blank: none
    std::string terminal;
    std::optional<std::int64_t> shiftId, userId, partnerId, warehouseId, costCenterId;
    std::string partnerName;
    int priceLevel = 1;
    double total = 0;  // the cart's gross, before the document discount and the rounding
    std::vector<DocumentLine> lines;
    bool discountIsAmount = false;
    double discountValue = 0;
    std::string buyerName, buyerPhone;
    std::string token;  // the hold's token, named by the cart's recovery file while it is written
};

class HeldOrderService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    explicit HeldOrderService(DataGateway* gateway);

    // This terminal's held orders, newest first.
    std::vector<HeldOrder> listHeldOrders(const std::string& terminal);
    int countHeldOrders(const std::string& terminal);
    // Header and lines in one transaction; the new id. The user's name is read with the user.
    std::int64_t holdOrder(const HoldRequest& request);
    // The order with its lines and customer, or none when it is no longer held. Nothing is deleted.
    std::optional<ResumedHeldOrder> readHeldOrder(std::int64_t id);
    // Lines and header in one transaction; false when there was no such order.
    bool deleteHeldOrder(std::int64_t id);
    // Whether a hold with this token reached the file.
    bool holdCommitted(const std::string& token);

private:
    DataGateway& gateway_;
};

// The serial text as held: split at ",", parts trimmed, empty parts dropped, joined with ","; none when
// nothing is left. And back: the parts joined with ", ".
std::optional<std::string> heldSerialsText(std::string_view serial);
std::string serialFromHeld(std::string_view stored);

// ---- The cart side ----

inline constexpr std::string_view kHeldToast = "عُلّق الطلب — استأنفه من «الطلبات المعلّقة»";
inline constexpr std::string_view kResumedToast = "استُؤنف الطلب";
inline constexpr std::string_view kResumeTitle = "استئناف طلب معلّق";
inline constexpr std::string_view kResumeQuestion =
    "السلة الحالية ستُستبدل بالطلب المستأنف. علّقها أولاً إن أردت الاحتفاظ بها.";
inline constexpr std::string_view kResumeConfirm = "متابعة";
inline constexpr std::string_view kNoLongerHeld = "لم يعد الطلب معلّقاً — ربما استأنفه جهاز آخر";

// The hold of the cart as the state holds it: lines, customer and buyer, discounts, price level, the open
// shift, the warehouse and cost centre, the gross.
HoldRequest holdRequestFromCart(const CashierScreenState& state, std::string label, std::optional<std::string> note);

// The points between the hold's steps (a test stops the program there).
enum class HoldStep { marked, written };

// Holds the cart: refused ("السلة فارغة") when empty; otherwise its token goes into the recovery file, the
// order is written, the held count refreshed, and the cart emptied together with its customer and buyer
// fields, so the next shopper's sale is not made to this customer. The warehouse and cost centre stay.
// Throws what the write throws; the cart is then unchanged. The held id, or none when refused.
std::optional<std::int64_t> holdCart(CashierScreenState& state, HeldOrderService& service, std::string label,
                                     std::optional<std::string> note, const std::function<void(HoldStep)>& reached = {});

// After a restored cart whose hold was being written: when the hold reached the file the cart goes (it is
// held), else it stays. True when the restored cart was dropped as held.
bool finishInterruptedHold(CashierScreenState& state, HeldOrderService& service);

// The points between the resume's steps (a test stops the program there).
enum class ResumeStep { cartRecorded, heldDeleted };

// Puts the order into the cart and its recovery file first, then deletes it from the file, then clears
// the mark in the recovery file. A failed delete leaves the order held and the cart filled: the mark stays,
// and finishInterruptedResume takes the order out at the next chance. When the delete finds the order gone
// (another screen took it between the read and the delete) the cart is emptied again and false returned, so
// one order is sold once.
bool resumeHeldOrder(CashierScreenState& state, HeldOrderService& service, const ResumedHeldOrder& order,
                     const std::function<void(ResumeStep)>& reached = {});

// After a restored cart: when it was filled from a held order whose removal was not seen to be done, the
// order is deleted now (nothing happens when it is already gone). True when an order was taken out here.
bool finishInterruptedResume(CashierScreenState& state, HeldOrderService& service);

// ---- What the list shows ----

// The label, or "طلب معلّق " + id when it is empty.
std::string heldOrderTitle(const HeldOrder& order);
// Creation time "yyyy-MM-dd HH:mm" (the stored text when it does not read as a date), customer, user and
// "ملاحظة: " + notes, the present ones joined with " · ".
std::string heldOrderSubtitle(const HeldOrder& order, const std::string& noteCaption = "ملاحظة: ");
std::string deleteHeldOrderMessage(const HeldOrder& order);
// The selection moved by a step over count rows, wrapping; the index unchanged when there are none.
int stepHeldSelection(int index, int step, int count);

}  // namespace tesvar
