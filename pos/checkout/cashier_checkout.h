#pragma once
// The pay key of the cashier screen over its state: the cart gathered, checked, its card part charged on the
// terminal, then saved once through PosSaleCommitter and the cart reset. The cart token lives in the cart's
// state (and its recovery file), so a second press after a save that did commit, or a restart after it,
// reports that invoice instead of saving another.
//
// A card is never charged twice for one cart: every charge is recorded before it is sent; an approved charge
// stays with the cart until its sale is saved, and a retry of the same cart pays with it. A charge the
// terminal did not answer is "unknown": nothing is saved or sent again until the cashier says what the
// terminal showed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "pos/checkout/card_terminal.h"
#include "pos/checkout/checkout_plan.h"
#include "trade/editor/bnpl_save_step.h"

namespace tesvar {

class CashierScreenState;
class EInvoiceQueue;

inline constexpr std::string_view kChargedCartChanged = "البطاقة خُصمت لهذه السلة — هل أُلغيت العملية على الجهاز؟";
inline constexpr std::string_view kUnknownChargeShowedApproval = "الجهاز أظهر الموافقة";
inline constexpr std::string_view kUnknownChargeDidNotGoThrough = "لم تتم";
inline constexpr std::string_view kChargeInterrupted = "انقطعت عملية البطاقة قبل ردّ الجهاز — راجع شاشته";
inline constexpr std::string_view kCardChargeTitle = "الدفع بالبطاقة";
inline constexpr std::string_view kCardChargeVoided = "نعم، أُلغيت";
inline constexpr std::string_view kCartAlreadySold = "بيعت هذه السلة من قبل — الفاتورة رقم ";

// What the pay key uses beyond the cart; empty members are steps not taken.
struct PosCheckoutServices {
    EInvoiceQueue* einvoiceQueue = nullptr;  // the hand-over after the commit (kept alive by the owner)
    // The terminal of a charge; empty: the one the settings choose.
    std::function<std::unique_ptr<CardTerminal>(const LedgerSettings&)> cardTerminal;
    // The follow-ups after the commit; each may throw, which is told and leaves the sale saved.
    std::function<void(std::int64_t paymentId, std::int64_t invoiceId)> captureBnpl;
    std::function<void(std::int64_t invoiceId, const std::string& method)> sendWhatsApp;
    // Runs the BNPL capture, a call to the provider, off the UI thread: `work` on a worker, then the warning
    // made by `warningOf` from the error's text, when it threw, shown on the UI thread. Empty: the capture
    // runs inside the sale like the other follow-ups (afterSaleWorkerRunner gives the cashier screen's).
    std::function<void(std::function<void()> work, std::function<std::string(const std::string& error)> warningOf)>
        runOffUiThread;
    // The provider's payment of a Tabby or Tamara sale (the payment dialog): the approved payment's id, or
    // none when it was cancelled or refused; empty: such a sale is not offered.
    BnplPaymentRunner runBnplPayment;
};

inline constexpr std::string_view kBnplPaymentNotApproved = "دفعة التقسيط غير معتمدة لهذه السلة — أعد الدفع";

// The provider's order of a cart: one item per line, scaled so that the items add up to the net due when a
// document discount lowers it (halves away from zero at the cent).
BnplPaymentRequest bnplRequestOfCart(const CheckoutCart& cart, const std::string& provider, const std::string& buyerName,
                                     const std::string& buyerPhone);

// A question the cashier must answer before the sale can go on.
enum class CardQuestion {
    none,
    // The cart holds an approved charge of another amount: was the charge cancelled on the terminal?
    chargedCartChanged,
    // The terminal did not answer a charge: did it show the approval ("الجهاز أظهر الموافقة", with the
    // approval code) or not ("لم تتم")?
    unknownCharge,
};

struct CashierPayResult {
    bool saved = false;
    std::optional<std::string> error;      // a refusal, a declined card or a failed save: the cart is kept
    bool pickCustomer = false;             // open the customer picker after the error
    std::string success;                   // "تم إتمام البيع رقم … — …"
    std::vector<std::string> warnings;     // follow-ups that failed after the commit
    std::int64_t invoiceId = 0;
    std::string docNo;
    bool alreadySaved = false;             // the cart had been sold before: nothing saved now
    bool waitingForTerminal = false;       // the card is being charged; the outcome comes to the late result
    CardQuestion question = CardQuestion::none;
    bool shiftClosed = false;              // the shift was closed elsewhere: nothing sold, the next one is asked for
};

class CashierCheckout {
public:
    explicit CashierCheckout(CashierScreenState& state, EInvoiceQueue* einvoiceQueue = nullptr);
    CashierCheckout(CashierScreenState& state, PosCheckoutServices services);
    ~CashierCheckout();

    // Where the outcome of a pay key goes once the terminal has answered.
    void setLateResult(std::function<void(const CashierPayResult&)> late) { late_ = std::move(late); }

    // Runs under the state's paying guard; a second press meanwhile does nothing (no result). With a card
    // part and the terminal on, the guard stays until the terminal's answer has been dealt with.
    std::optional<CashierPayResult> pay(const std::string& method, const std::vector<DocumentPayment>& split = {},
                                        std::optional<std::int64_t> bnplPaymentId = std::nullopt);

    // The cashier's answer on an unknown charge: the terminal showed the approval (the typed approval code is
    // stored) or the charge did not go through. False when there is no such charge.
    bool answerUnknownCharge(bool showedApproval, const std::string& authCode = {});
    // The cart's approved charge was cancelled on the terminal: it no longer pays the cart.
    bool voidCartCharge();

    const std::string& cartToken() const;
    CheckoutCart gatherCart() const;

private:
    struct Pending;
    CashierPayResult commitSale(PosSaleRequest& request, const std::string& method, bool split,
                                std::optional<std::int64_t> bnplPaymentId);
    void finishLate(const CashierPayResult& result);

    CashierScreenState& state_;
    PosCheckoutServices services_;
    LedgerSettings settings_;
    std::function<void(const CashierPayResult&)> late_;
    std::optional<std::int64_t> pendingBnpl_;  // an approved provider payment not yet on a saved sale
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "تم إتمام البيع رقم " + number + " — " + the method's title; a split sale (its document given) is titled by the
// methods it was paid with, as its receipt's header («نقداً + بطاقة»).
std::string saleCompletedText(const std::string& docNo, const std::string& method, const TradeDocument* split = nullptr);

// What to do about printing once the sale is saved: the print dialog at once (print-at-once keys, or
// pos.print_after_pay on; missing counts as off), else ask.
bool printsAtOnceAfterSale(const LedgerSettings& settings, bool printAtOnce);

}  // namespace tesvar
