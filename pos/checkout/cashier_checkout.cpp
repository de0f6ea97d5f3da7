/*
 * Turns one press of the cashier's pay key into a saved sale, a refusal, or a question the cashier
 * must answer. The cart is copied out of the screen state and planned against the company's rules,
 * then paid through an instalment provider or the card terminal where the method needs it, and
 * every path that saves goes through commitSale. A terminal charge makes pay return early, and its
 * callback finishes the work and reports through the late handler. The screen state, the charge
 * store and the cart token are shared by these steps, so external payments are recorded before the
 * sale that uses them is saved.
 */
#include "pos/checkout/cashier_checkout.h"

#include <cmath>

#include "access/settings/default_company_settings.h"
#include "accounting/common/amounts.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "pos/cart/cashier_screen_state.h"
#include "pos/checkout/card_charges.h"
#include "pos/checkout/pos_sale_commit.h"
#include "pos/checkout/split_payment.h"
#include "pos/keys/pos_key_bindings.h"
#include "printing/layout/page_geometry.h"
#include "core/format/money.h"
#include "core/format/utf8.h"
#include "trade/bnpl/bnpl_payment_service.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/documents/document_service.h"
#include "trade/documents/seller_vat.h"

namespace tesvar {

namespace {
// Removes every occurrence, not just a leading one: "PostingError: PostingError: x" becomes "x".
// Each pass shortens the text, so the loop ends.
std::string cashierCheckoutWithoutPostingPrefix(std::string text) {
    static constexpr std::string_view prefix = "PostingError: ";
    for (std::size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
    return text;
}

// Empty strings of the stored record become absent values, so the caption treats them as not known
// instead of joining empty parts.
CardTerminalResult resultOf(const CardChargeRecord& c) {
    CardTerminalResult r;
    r.approved = c.state == "approved";
    r.code = c.responseCode;
    r.message = c.message;
    if (!c.authCode.empty()) r.authCode = c.authCode;
    if (!c.rrn.empty()) r.rrn = c.rrn;
    if (!c.maskedPan.empty()) r.maskedPan = c.maskedPan;
    return r;
}

// The cart holds just two charge states. Anything not approved is carried as "unknown", so a
// charge still pending blocks the cart until it is answered instead of looking free to charge
// again.
CartCardCharge cartChargeOf(const CardChargeRecord& c) {
    CartCardCharge k;
    k.reference = c.reference;
    k.amountHalalas = c.amount;
    k.state = c.state == "approved" ? "approved" : "unknown";
    k.authCode = c.authCode;
    k.rrn = c.rrn;
    k.maskedPan = c.maskedPan;
    k.message = c.message;
    return k;
}

// The guard of one pay key: paying and busy end when the last copy goes, however the run ends.
struct PayingGuard {
    CashierScreenState& state;
    ~PayingGuard() {
        state.setBusy(false);
        state.endPaying();
    }
};
// The person who pays the instalments, kept apart from the sale's partner, which for such a sale
// is the provider.
struct Buyer {
    std::string name, phone;
};

// A registered customer's name and mobile (else phone); else the typed walk-in buyer.
Buyer bnplBuyerOf(DataGateway& gateway, const CheckoutCart& cart) {
    Buyer b{std::string(utf8::trim(cart.walkInName)), std::string(utf8::trim(cart.walkInMobile))};
    if (!cart.customerId) return b;
    const Rows rows = gateway.query("SELECT name, mobile, phone FROM partners WHERE id = ?", {*cart.customerId});
    // A customer id with no row behind it falls back to the typed name and mobile.
    if (rows.empty()) return b;
    b.name = rows[0].text("name");
    b.phone = rows[0].text("mobile").empty() ? rows[0].text("phone") : rows[0].text("mobile");
    return b;
}

// A payment counts only while no invoice has used it, and only for the same provider and amount.
// Amounts are compared in whole halalas, so 115.00 matches 11500 whatever noise the doubles carry.
bool approvedForCart(const std::optional<BnplPayment>& p, const std::string& provider, double amount) {
    return p && (p->status() == "authorized" || p->status() == "captured") && !p->invoiceId() &&
           p->provider() == provider && toHalalas(p->amount()) == toHalalas(amount);
}
}  // namespace

// The request's amount is the stored net due of the cart, from the same figures the sale is saved
// with, so approvedForCart can later compare the two.
BnplPaymentRequest bnplRequestOfCart(const CheckoutCart& cart, const std::string& provider, const std::string& buyerName,
                                     const std::string& buyerPhone) {
    const CartFigures f = computeCartFigures(cart.lines, cart.discountIsAmount, cart.discountValue, cart.rounding);
    const double netDue = fromHalalas(f.netDueHalalas);
    // Each line at its value scaled down to the amount due, worked exactly and rounded once.
    const bool scaled = f.netSum > netDue && f.netSum > 0;
    BnplPaymentRequest request;
    request.provider = provider;
    request.buyerName = buyerName;
    request.phone = buyerPhone;
    request.amount = netDue;
    request.source = "pos";
    int n = 0;
    for (const DocumentLine& line : cart.lines) {
        ++n;
        // Two untaxed lines of 60 and 40 with a discount of 10 give a net sum of 100 and a net due
        // of 90, so they go out as 54 and 36. With no discount and 15 % VAT the due of 115 is
        // above the net sum of 100, and each line keeps its own net.
        const Halalas price = scaled ? amountTimes(lineNet(line), netDue, f.netSum) : amountTimes(lineNet(line), 1);
        // Quantity is sent as 1 because the price is already that of the whole line. A line
        // without an item code uses its position, counted from 1, so the second line becomes "2".
        request.items.push_back({line.item_name, 1, fromHalalas(price),
                                 line.item_code.empty() ? std::to_string(n) : line.item_code});
    }
    return request;
}

std::string saleCompletedText(const std::string& docNo, const std::string& method, const TradeDocument* split) {
    // A split is named as its receipt's header names it, so the toast and the printout agree.
    return "تم إتمام البيع رقم " + docNo + " — " + (split ? documentPaymentTitle(*split) : posPaymentMethodLabel(method));
}

// The key's own wish wins over the setting. After trimming, just "1" and "true" turn the setting
// on; another value counts as off.
bool printsAtOnceAfterSale(const LedgerSettings& settings, bool printAtOnce) {
    if (printAtOnce) return true;
    auto it = settings.find("pos.print_after_pay");
    if (it == settings.end()) return false;
    const std::string v = trimmed(it->second);
    return v == "1" || v == "true";
}

// With these services a Tabby or Tamara sale that brings no payment id is refused, and no capture
// or WhatsApp step follows a sale.
CashierCheckout::CashierCheckout(CashierScreenState& state, EInvoiceQueue* einvoiceQueue)
    : CashierCheckout(state, PosCheckoutServices{einvoiceQueue, {}, {}, {}}) {}

// The settings are copied here. The terminal choice and the committer read this copy, while pay
// reads the cost centre and seller VAT rules from the context each time.
CashierCheckout::CashierCheckout(CashierScreenState& state, PosCheckoutServices services)
    : state_(state), services_(std::move(services)), settings_(*state.context().ledger.settings) {}

// The flag drops before the members are destroyed, so a terminal answer that comes later returns
// without touching this object.
CashierCheckout::~CashierCheckout() { *alive_ = false; }

const std::string& CashierCheckout::cartToken() const { return state_.cartToken(); }

CheckoutCart CashierCheckout::gatherCart() const {
    CheckoutCart c;
    c.lines = state_.lines();
    // A retail customer goes in as the walk-in id and leaves customerId empty, which is why
    // bnplBuyerOf then takes the typed name and mobile.
    if (const auto& customer = state_.customer()) {
        if (customer->is_retail) c.walkInId = customer->id;
        else c.customerId = customer->id;
    }
    c.walkInName = state_.walkInName();
    c.walkInMobile = state_.walkInMobile();
    c.discountIsAmount = state_.discountIsAmount();
    c.discountValue = state_.discountValue();
    c.rounding = state_.roundingAdjustment();
    c.costCenter = state_.costCenter();
    c.warehouse = state_.saleWarehouse();
    c.shift = state_.openShiftId();
    c.sourceQuotation = state_.sourceQuotation();
    c.priceLevel = state_.priceLevel();
    c.note = state_.orderNote();
    // The token identifies the cart in pos_cart_commits and in the charge store; a retry must
    // carry the same one to find its earlier sale or charge.
    c.cartToken = state_.cartToken();
    c.terminal = state_.setup().terminal;
    return c;
}

std::optional<CashierPayResult> CashierCheckout::pay(const std::string& method, const std::vector<DocumentPayment>& split,
                                                     std::optional<std::int64_t> bnplPaymentId) {
    // The guard is made only after beginPaying succeeds; otherwise a refused second press would
    // end the paying of the first one.
    if (!state_.beginPaying()) return std::nullopt;
    auto guard = std::shared_ptr<PayingGuard>(new PayingGuard{state_});
    CashierPayResult result;
    CheckoutRules rules;
    rules.costCenterRequired = companyFlagOn(*state_.context().ledger.settings, "costcenter.enabled") &&
                              state_.flag("costcenter.required_in_pos");
    rules.discountCeiling = state_.gate().discountCap();
    rules.sellerVatRefusal = sellerVatRefusal(*state_.context().ledger.settings, "sale");
    const CheckoutCart cart = gatherCart();
    // A shift closed elsewhere takes nothing more, asked before any card or provider is charged.
    try {
        // Without a database this check is skipped; the later steps report the missing database
        // themselves.
        if (DataGateway* g = state_.setup().gateway; g && shiftClosedInFile(*g, cart.shift)) {
            result.error = std::string(kShiftClosedForSale);
            result.shiftClosed = true;
            return result;
        }
    } catch (...) {
        result.error = cashierCheckoutWithoutPostingPrefix(currentErrorText());
        return result;
    }
    auto plan = planPosSale(cart, rules, method, split);
    if (auto* refusal = std::get_if<CheckoutRefusal>(&plan)) {
        result.error = refusal->text;
        result.pickCustomer = refusal->pickCustomer;
        return result;
    }
    // Shared because the terminal's callback may fill in and save the request after this call has
    // returned.
    auto request = std::make_shared<PosSaleRequest>(std::get<PosSaleRequest>(std::move(plan)));
    // Only a sale paid wholly by the provider comes here; a split goes on to the card step below.
    if (isBnplMethod(method) && split.empty()) {
        // The provider's payment runs once the cart passed its checks; only its approval books the sale, on
        // credit to the provider's customer with the buyer's own name and phone kept for the print.
        try {
            DataGateway* g = state_.setup().gateway;
            if (!g) throw DbException(kNoDatabaseMessage);
            std::vector<std::int64_t> itemIds;
            for (const DocumentLine& line : cart.lines)
                if (line.item_id) itemIds.push_back(*line.item_id);
            // Asked before the payment runs, so a cart with an item the provider excludes is
            // refused without the buyer being asked to pay.
            if (const auto excluded = bnplExcludedItemNames(*g, itemIds); !excluded.empty()) {
                result.error = bnplExclusionNote(bnplProviderLabel(method), excluded);
                return result;
            }
            const Buyer buyer = bnplBuyerOf(*g, cart);
            const BnplPaymentRequest ask = bnplRequestOfCart(cart, method, buyer.name, buyer.phone);
            // An approval whose save failed pays the same cart again: the buyer is never asked twice.
            if (!bnplPaymentId && pendingBnpl_ && approvedForCart(loadBnplPayment(*g, *pendingBnpl_), method, ask.amount))
                bnplPaymentId = pendingBnpl_;
            if (!bnplPaymentId) {
                if (!services_.runBnplPayment) {
                    result.error = std::string(kBnplNotAvailable);
                    return result;
                }
                bnplPaymentId = services_.runBnplPayment(ask);
                if (!bnplPaymentId) return result;  // cancelled or refused: the cart stays, nothing said
            }
            const auto payment = loadBnplPayment(*g, *bnplPaymentId);
            // Loaded again and checked whatever its source: the id may come from the caller, from
            // the earlier attempt or from the runner just now. A payment of 115.00 does not pay a
            // cart that now comes to 120.00.
            if (!approvedForCart(payment, method, ask.amount)) {
                result.error = std::string(kBnplPaymentNotApproved);
                return result;
            }
            // Kept before the save, so a failed save can reuse the approval on the next press.
            // commitSale clears it once the sale is stored.
            pendingBnpl_ = bnplPaymentId;
            TradeDocument& d = request->document;
            d.partner_id = bnplProviderPartnerId(*g, method, state_.context().ledger);
            request->walkInCreditPartner = false;
            d.buyer_name = buyer.name;
            d.buyer_phone = buyer.phone;
            const std::string mark = bnplProviderLabel(method) + " " + payment->orderId().value_or("");
            d.notes = d.notes && !d.notes->empty() ? *d.notes + " — " + mark : mark;
        } catch (...) {
            result.error = cashierCheckoutWithoutPostingPrefix(currentErrorText());
            return result;
        }
    }
    const CartFigures figures = computeCartFigures(cart.lines, cart.discountIsAmount, cart.discountValue, cart.rounding);
    const Halalas cardAmount = cardAmountOfPayments(method, request->document.payments, figures.netDueHalalas);
    DataGateway* gateway = state_.setup().gateway;
    // Nothing to charge, or the terminal switched off: the sale is saved directly, and a card part
    // is then booked without a charge record.
    if (cardAmount <= 0 || !isCardTerminalEnabled(settings_))
        return commitSale(*request, method, !split.empty(), bnplPaymentId);
    if (!gateway) {
        result.error = std::string(kNoDatabaseMessage);
        return result;
    }

    try {
        // A cart already sold (a restart after its commit, a lost reply) is reported, never charged again.
        if (!gateway->query("SELECT 1 FROM pos_cart_commits WHERE cart_token = ?", {cart.cartToken}).empty())
            return commitSale(*request, method, !split.empty(), bnplPaymentId);
        CardChargeStore charges(*gateway);
        // The store is asked by cart token first, then by the reference the cart itself holds. A
        // charge found by reference is dropped when it already belongs to an invoice or is in a
        // state that needs no further handling.
        std::optional<CardChargeRecord> open = charges.openChargeOfCart(cart.cartToken);
        if (!open && state_.cardCharge()) {
            open = charges.byReference(state_.cardCharge()->reference);
            if (open && (open->invoiceId || (open->state != "approved" && open->state != "unknown" && open->state != "pending")))
                open.reset();
        }
        if (open && open->state == "pending") {
            // Sent by a run that ended before the answer (a crash): what the terminal did is not known.
            charges.recordAnswer(open->reference, networkFailureResult(std::string(kChargeInterrupted)), true);
            open = charges.byReference(open->reference);
        }
        // Every press ends here until answerUnknownCharge settles the charge; nothing is sent or
        // saved meanwhile.
        if (open && open->state == "unknown") {
            state_.setCardCharge(cartChargeOf(*open));
            result.error = open->message.empty() ? std::string(kTerminalTimedOut) : open->message;
            result.question = CardQuestion::unknownCharge;
            return result;
        }
        if (open && open->state == "approved") {
            // An approval of 65.00 cannot pay a card part that is now 70.00. The cashier either
            // brings the cart back to the charged amount or confirms the cancellation, which
            // voidCartCharge records.
            if (open->amount != cardAmount) {
                state_.setCardCharge(cartChargeOf(*open));
                result.error = std::string(kChargedCartChanged);
                result.question = CardQuestion::chargedCartChanged;
                return result;
            }
            // The same cart again: it pays with the approval it already has, nothing is sent.
            if (!state_.cardCharge() || state_.cardCharge()->reference != open->reference)
                state_.setCardCharge(cartChargeOf(*open));
            request->cardChargeReference = open->reference;
            const CardTerminalResult approval = resultOf(*open);
            for (DocumentPayment& p : request->document.payments)
                if (p.method == "card" && trimmed(p.reference.value_or("")).empty()) {
                    const std::string caption = cardTerminalResultCaption(approval);
                    if (!caption.empty()) p.reference = caption;
                }
            return commitSale(*request, method, !split.empty(), bnplPaymentId);
        }

        const TerminalChoice choice = cardTerminalChoice(settings_);
        if (choice.kind == TerminalChoice::Kind::missingAddress) {
            result.error = std::string(kTerminalWithoutAddressToast);
            return result;
        }
        std::unique_ptr<CardTerminal> terminal =
            services_.cardTerminal ? services_.cardTerminal(settings_) : cardTerminalFromSettings(settings_);
        // No terminal object means there is nothing to charge on, so the sale is saved without a
        // charge record.
        if (!terminal) return commitSale(*request, method, !split.empty(), bnplPaymentId);

        // Written before anything is sent: a crash from here on leaves a charge the cashier is asked about.
        const CardChargeRecord charge = charges.begin(cart.cartToken, cardAmount, cart.terminal);
        // The cart holds the charge as unknown from before the request goes out. If the answer is
        // never handled, the next press asks the cashier instead of charging again.
        CartCardCharge held = cartChargeOf(charge);
        held.state = "unknown";
        held.message = std::string(kChargeInterrupted);
        state_.setCardCharge(held);
        state_.setBusy(true);
        result.waitingForTerminal = true;
        std::weak_ptr<bool> alive = alive_;
        // The callback captures the terminal too, which keeps it alive until the answer has come.
        auto shared = std::shared_ptr<CardTerminal>(std::move(terminal));
        // From here the answer holds the paying guard: it ends when the answer has been dealt with, also when
        // the terminal answers before charge returns.
        auto answerGuard = guard;
        guard.reset();
        shared->charge(cardAmount, [this, alive, shared, guard = std::move(answerGuard), request, charge, method, splitOn = !split.empty(),
                                    bnplPaymentId](TerminalExchange exchange) mutable {
            auto keep = alive.lock();
            if (!keep || !*keep) return;
            CashierPayResult late;
            const CardTerminalResult& r = exchange.result;
            // Only a request that went out and then met a network failure is in doubt. If the
            // connection failed before sending, requestSent is false and the case is handled as a
            // decline, so the next press can charge afresh.
            const bool unknown = !r.approved && exchange.requestSent && r.code == "NETWORK";
            try {
                DataGateway* g = state_.setup().gateway;
                if (!g) throw DbException(kNoDatabaseMessage);
                CardChargeStore store(*g);
                // The answer is stored before the sale is saved, so an approval survives a failed
                // save and pays the same cart on the retry.
                store.recordAnswer(charge.reference, r, unknown);
                const auto recorded = store.byReference(charge.reference);
                if (!recorded) throw DbException("تعذّر تسجيل عملية البطاقة قبل إرسالها");
                if (r.approved) {
                    state_.setCardCharge(cartChargeOf(*recorded));
                    request->cardChargeReference = charge.reference;
                    for (DocumentPayment& p : request->document.payments)
                        if (p.method == "card" && trimmed(p.reference.value_or("")).empty()) {
                            const std::string caption = cardTerminalResultCaption(r);
                            if (!caption.empty()) p.reference = caption;
                        }
                    // commitSale turns its own failures into an error result, so the approved
                    // charge set above stays with the cart when the save fails.
                    late = commitSale(*request, method, splitOn, bnplPaymentId);
                } else if (unknown) {
                    state_.setCardCharge(cartChargeOf(*recorded));
                    late.error = r.message;
                    late.question = CardQuestion::unknownCharge;
                } else {
                    // A declined charge leaves the cart, and the next press starts a new one with
                    // its own record.
                    state_.setCardCharge(std::nullopt);
                    late.error = cardDeclineText(r);
                }
            } catch (...) {
                late.error = cashierCheckoutWithoutPostingPrefix(currentErrorText());
            }
            // Released before the result is reported, so the late handler finds the screen no
            // longer busy and a new press is accepted.
            guard.reset();
            finishLate(late);
        });
        return result;
    } catch (...) {
        result.error = cashierCheckoutWithoutPostingPrefix(currentErrorText());
        return result;
    }
}

// Saves the planned request and resets the cart. It is reached both from pay and from the
// terminal's callback, and it reports failures in the result instead of throwing, so either caller
// can pass them on.
CashierPayResult CashierCheckout::commitSale(PosSaleRequest& request, const std::string& method, bool split,
                                             std::optional<std::int64_t> bnplPaymentId) {
    CashierPayResult result;
    state_.setBusy(true);
    try {
        DataGateway* gateway = state_.setup().gateway;
        if (!gateway) throw DbException(kNoDatabaseMessage);
        DocumentService documents(gateway, state_.context());
        PosSaleCommitter committer(*gateway, documents, services_.einvoiceQueue, settings_, state_.setup().userId);
        request.drugPacks = state_.scannedPacks();
        std::vector<PosAfterSaleStep> steps;
        if (bnplPaymentId && services_.captureBnpl) {
            auto capture = services_.captureBnpl;
            auto offUiThread = services_.runOffUiThread;
            const std::int64_t paymentId = *bnplPaymentId;
            const std::string what = "التحصيل الآن — أعده من صفحة التقسيط";
            // The document number is read when the step runs, after the commit. The off-thread
            // branch copies it, because its warning may be made after the request is gone.
            const TradeDocument* sold = &request.document;
            steps.push_back({what, [capture, offUiThread, paymentId, what, sold](std::int64_t invoiceId) {
                if (!offUiThread) return capture(paymentId, invoiceId);
                // The approval is used up with this sale: the capture goes on even if the screen closes.
                offUiThread([capture, paymentId, invoiceId] { capture(paymentId, invoiceId); },
                            [docNo = sold->doc_no, what](const std::string& error) { return savedButFailedText(docNo, what, error); });
            }, true});
        }
        if (services_.sendWhatsApp) {
            auto send = services_.sendWhatsApp;
            steps.push_back({"إرسالها بواتساب", [send, method](std::int64_t invoiceId) { send(invoiceId, method); }});
        }
        const PosSaleOutcome out = committer.commit(request, steps);
        result.saved = true;
        result.alreadySaved = out.alreadySaved;
        result.invoiceId = out.invoiceId;
        result.docNo = out.docNo;
        result.warnings = out.warnings;
        result.success = out.alreadySaved ? std::string(kCartAlreadySold) + out.docNo : saleCompletedText(out.docNo, method, split ? &request.document : nullptr);
    } catch (const ShiftClosedForSale& e) {
        state_.setBusy(false);
        result.error = e.what();
        result.shiftClosed = true;
        return result;
    } catch (...) {
        state_.setBusy(false);
        result.error = cashierCheckoutWithoutPostingPrefix(currentErrorText());
        return result;
    }
    // The sale is in the file: the next cart is a new one, with a token of its own; an approval is used up.
    pendingBnpl_.reset();
    state_.resetAfterSale();
    return result;
}

void CashierCheckout::finishLate(const CashierPayResult& result) {
    if (late_) late_(result);
}

// After a yes the cart holds an approved charge, and the next pay uses it without sending
// anything, provided the card amount is unchanged. After a no the cart is free and the next pay
// charges again.
bool CashierCheckout::answerUnknownCharge(bool showedApproval, const std::string& authCode) {
    const auto& held = state_.cardCharge();
    DataGateway* gateway = state_.setup().gateway;
    if (!held || held->state != "unknown" || !gateway) return false;
    CardChargeStore store(*gateway);
    // The store is settled first; if it refuses, the cart keeps its unknown charge and the
    // question stays open.
    if (!store.settleUnknown(held->reference, showedApproval, authCode)) return false;
    const auto settled = store.byReference(held->reference);
    if (showedApproval && settled) state_.setCardCharge(cartChargeOf(*settled));
    else state_.setCardCharge(std::nullopt);
    return true;
}

// Records a cancellation the cashier has already made on the terminal; nothing is sent to it from
// here. The cart drops the charge only once the store has accepted the change, and the next pay
// then charges the current amount.
bool CashierCheckout::voidCartCharge() {
    const auto& held = state_.cardCharge();
    DataGateway* gateway = state_.setup().gateway;
    if (!held || held->state != "approved" || !gateway) return false;
    if (!CardChargeStore(*gateway).markVoided(held->reference)) return false;
    state_.setCardCharge(std::nullopt);
    return true;
}

}  // namespace tesvar
