/*
 * Keeps each instalment payment as a row in bnpl_payments and moves it along together with the
 * provider. A row starts as created, refreshBnplStatus() copies in the provider's answer, and an
 * authorized payment then becomes captured or closed; refunds are taken from captured ones.
 * Capture, refund and close check the stored status, call the client and write the row only once
 * it has answered, so a provider error leaves the row as it was. The attach functions at the end
 * tie a payment to a sale and then capture it.
 */
#include "trade/bnpl/bnpl_payment_service.h"

#include <cmath>

#include "accounting/ledger/account_service.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "trade/bnpl/bnpl_providers.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

// An empty column and a missing one read the same, so callers need to test only for the optional.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

Value optionalValue(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

}  // namespace

std::int64_t BnplPayment::id() const { return row_.integer("id"); }
std::string BnplPayment::status() const { return row_.text("status"); }
std::string BnplPayment::provider() const { return row_.text("provider"); }
double BnplPayment::amount() const { return row_.number("amount"); }
double BnplPayment::captured() const { return row_.number("captured"); }
double BnplPayment::refunded() const { return row_.number("refunded"); }
std::optional<std::string> BnplPayment::orderId() const { return nonEmpty(row_.optionalText("order_id")); }
std::optional<std::string> BnplPayment::sessionId() const { return nonEmpty(row_.optionalText("session_id")); }
std::optional<std::string> BnplPayment::qrData() const { return nonEmpty(row_.optionalText("qr_data")); }
std::string BnplPayment::mode() const {
    const auto m = row_.optionalText("mode");
    return m ? *m : std::string("qr");
}
// An id of 0 means the payment is not bound, so 0 yields nullopt and closeBnplPayment() accepts
// the row.
std::optional<std::int64_t> BnplPayment::invoiceId() const {
    const auto id = row_.integer("invoice_id");
    return id ? std::optional<std::int64_t>(id) : std::nullopt;
}
std::optional<std::int64_t> BnplPayment::billId() const {
    const auto id = row_.integer("bill_id");
    return id ? std::optional<std::int64_t>(id) : std::nullopt;
}
// patient_name is no column of bnpl_payments but an alias made by the query in loadBnplPayment();
// a row selected another way would lack it.
std::string BnplPayment::buyerName() const { return row_.text("patient_name"); }
// A demo payment is known only by the "-demo-" in its order id, so one without an order id counts
// as real.
bool BnplPayment::isDemo() const {
    const auto order = orderId();
    return order && order->find("-demo-") != std::string::npos;
}

std::optional<BnplPayment> loadBnplPayment(DataGateway& gateway, std::int64_t id) {
    // The LEFT JOIN keeps payments that have no matching patient; their name then comes from
    // buyer_name.
    Rows rows = gateway.query(
        "SELECT b.*, COALESCE(p.name, b.buyer_name) AS patient_name FROM bnpl_payments b "
        "LEFT JOIN patients p ON p.id = b.patient_id WHERE b.id = ?",
        {id});
    if (rows.empty()) return std::nullopt;
    return BnplPayment(rows.front());
}

std::int64_t bnplProviderPartnerId(DataGateway& gateway, const std::string& providerKey, const LedgerContext& context) {
    const std::string key = providerKey + ".partner_id";
    const auto stored = queryScalar(gateway, "SELECT v FROM settings WHERE k = ?", {key});
    // The stored id is used only if it parses as a number and that partner still exists. A setting
    // of "abc", or the id of a deleted partner, falls through to creating a new partner and
    // replacing the setting.
    if (stored) {
        if (auto id = parseIntOrNull(stored->toText())) {
            if (queryInt(gateway, "SELECT COUNT(*) FROM partners WHERE id = ?", {*id}) > 0) return *id;
        }
    }
    const std::string label = bnplProviderLabel(providerKey);
    Partner partner;
    partner.code = utf8::asciiUpper(providerKey);
    partner.name = label + " — مدفوعات التقسيط";
    partner.kind = "customer";
    partner.is_taxable = false;
    partner.is_retail = false;
    partner.price_level = 1;
    partner.discount_rate = 0;
    partner.credit_limit = 0;
    partner.security_level = 0;
    partner.is_active = true;
    partner.notes = "حساب آجل لمدفوعات " + label + " — يُسوّى عند تحويل المبالغ للمنشأة";
    // The provider's receivable account is the system's own: it is made for whoever takes the first
    // payment, whether or not that user may edit customers, and the creation is audited.
    return gateway.transaction([&] {
        PartnerAccounts accounts(&gateway, context);
        // account_id is not set above, so the check that follows relies on savePartner() filling
        // it in on this object. Partner and setting belong to one transaction, so that the setting
        // does not name a partner that was not kept.
        const std::int64_t id = accounts.savePartner(partner);
        // Without its ledger account no sale could be booked to the provider.
        if (!partner.account_id) throw BnplError(kBnplNoProviderAccount);
        gateway.execute("INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)", {key, std::to_string(id)});
        if (context.audit) {
            // A failing audit must not throw out of the transaction and cost the caller the new
            // partner.
            try {
                context.audit("create", "partners", id, partner.name);
            } catch (...) {
            }
        }
        return id;
    });
}

// The gateway is a plain pointer that the service does not own, so it has to outlive the service;
// the client is owned.
BnplPaymentService::BnplPaymentService(DataGateway* gateway, std::unique_ptr<BnplClient> client, LedgerContext context)
    : gateway_(gateway), client_(std::move(client)), context_(std::move(context)) {
    if (!gateway_) throw DbException("لا يوجد اتصال بقاعدة البيانات");
}

// Turns a missing row into an error, so the operations below can use the payment without testing
// for it.
BnplPayment BnplPaymentService::load(std::int64_t paymentId) {
    auto payment = loadBnplPayment(*gateway_, paymentId);
    if (!payment) throw BnplError("الدفعة غير موجودة");
    return *payment;
}

// By the time this is called the provider has already acted. An exception here would report a
// finished capture or refund as failed, so it is dropped.
void BnplPaymentService::audit(const char* action, std::int64_t paymentId, const std::string& details) {
    if (!context_.audit) return;
    try {
        context_.audit(action, "bnpl_payments", paymentId, details);
    } catch (...) {
    }
}

// All refusals up to the eligibility check come before the INSERT, so they leave no row behind.
// From then on the row exists, whatever the provider answers.
BnplPayment BnplPaymentService::createBnplSession(const BnplBuyer& buyer, const std::vector<BnplOrderItem>& items,
                                                  const std::string& mode, std::optional<std::int64_t> patientId,
                                                  const std::string& source, double amount,
                                                  std::optional<std::int64_t> userId,
                                                  std::optional<std::int64_t> visitId) {
    const auto problems = client_->configurationProblems();
    if (!problems.empty()) {
        std::string text;
        for (const auto& p : problems) text += (text.empty() ? "" : "\n") + p;
        throw BnplError(text);
    }
    const bool clinic = source == "clinic";
    // Written as a negation so that NaN is refused as well as zero and negative amounts.
    if (!(amount > 0)) throw BnplError(clinic ? "لا مبلغ على المريض" : "لا مبلغ على العميل");
    // Only ASCII digits count; spaces, dashes and digits of other scripts do not. "050-123-456"
    // has nine and passes, "050-123-45" has eight and is refused.
    int digits = 0;
    for (char c : buyer.phone)
        if (c >= '0' && c <= '9') ++digits;
    if (digits < 9) throw BnplError(clinic ? "جوال المريض مطلوب" : "جوال العميل مطلوب");
    if (auto refusal = client_->checkEligibility(buyer.email, buyer.phone, amount)) throw BnplError(*refusal);

    const std::string now = nowIsoText();
    // The row goes in before the provider is called because its id forms the reference sent there.
    // A buyer who is no patient is stored with patient_id 0.
    const std::int64_t id = gateway_->execute(
        "INSERT INTO bnpl_payments (provider, mode, patient_id, visit_id, amount, currency, status, phone, created_at, "
        "updated_at, user_id, buyer_name, source) VALUES (?, ?, ?, ?, ?, ?, 'created', ?, ?, ?, ?, ?, ?)",
        {client_->providerKey(), mode, patientId.value_or(0), Value(visitId), amount, client_->currency(), buyer.phone,
         now, now, Value(userId), buyer.name, source});
    // Payment 42 for visit 7 gets "BN42-V7", and without a visit "BN42".
    std::string reference = "BN" + std::to_string(id);
    if (visitId) reference += "-V" + std::to_string(*visitId);
    BnplSession session;
    try {
        session = client_->createCheckout(buyer, items, mode, reference, amount);
    } catch (const BnplError& e) {
        // The refusal is kept on the row with its text, then passed on so the caller can show it.
        gateway_->execute("UPDATE bnpl_payments SET status = 'rejected', note = ?, updated_at = ? WHERE id = ?",
                          {std::string(e.what()), nowIsoText(), id});
        throw;
    }
    const std::string done = nowIsoText();
    // Until this runs the row has no order id, and refreshBnplStatus() has nothing to ask the
    // provider about.
    gateway_->execute(
        "UPDATE bnpl_payments SET reference = ?, order_id = ?, session_id = ?, qr_data = ?, web_url = ?, "
        "link_sent_at = ?, updated_at = ? WHERE id = ?",
        {reference, session.orderId, optionalValue(session.sessionId), optionalValue(session.qrData),
         optionalValue(session.webUrl), session.linkSent ? Value(done) : Value(), done, id});
    return load(id);
}

// Returns the status it has just stored, which can differ from the provider's own answer for a
// payment given up earlier.
std::string BnplPaymentService::refreshBnplStatus(std::int64_t paymentId) {
    const BnplPayment payment = load(paymentId);
    const auto order = payment.orderId();
    // Without an order id the provider cannot be asked, so the stored status stands.
    if (!order) return payment.status();
    const bool givenUp = payment.status() == "cancelled";
    // A payment the cashier gave up is only looked at: an approval that came after it is voided at the
    // provider, never taken as a payment without an invoice.
    BnplStatusReport report = givenUp ? client_->peekStatus(*order) : client_->fetchStatus(*order);
    std::string status = report.status;
    // A checkout the provider still calls open or expired stays cancelled here; otherwise the
    // refresh would reopen a payment the cashier had dropped. Other answers, such as captured, are
    // taken over.
    if (givenUp && (status == "created" || status == "expired")) status = "cancelled";
    if (givenUp && status == "authorized") {
        // The void comes before the row is written. If it throws, the row is still cancelled and
        // the next refresh tries again.
        client_->voidPayment(*order, payment.amount());
        audit("bnpl_close", paymentId, "approval after cancel voided");
        status = "cancelled";
    }
    // provider_status records what the report said even where status was replaced above.
    gateway_->execute(
        "UPDATE bnpl_payments SET status = ?, captured = ?, refunded = ?, provider_status = ?, updated_at = ? "
        "WHERE id = ?",
        {status, report.captured, report.refunded, report.providerStatus, nowIsoText(), paymentId});
    return status;
}

void BnplPaymentService::cancelBnplSession(std::int64_t paymentId) {
    const BnplPayment payment = load(paymentId);
    // Any other status returns without an error, so a caller cannot tell from this call that the
    // payment was cancelled; giveUp() reads the row again for that reason.
    if (payment.status() != "created") return;
    if (const auto order = payment.orderId()) {
        try {
            client_->withdrawCheckout(*order, payment.sessionId(), payment.amount());
        } catch (const BnplError&) {
            // Already gone at the provider, or not withdrawable: the status read voids a later approval.
        }
    }
    // The status is tested again in the WHERE clause because it may have changed during the
    // provider call. An approval stored meanwhile is then not overwritten.
    gateway_->execute("UPDATE bnpl_payments SET status = 'cancelled', updated_at = ? WHERE id = ? AND status = 'created'",
                      {nowIsoText(), paymentId});
}

// Calling this again after a success does nothing, so a caller may repeat it when unsure whether
// the first attempt went through.
void BnplPaymentService::captureBnplPayment(std::int64_t paymentId) {
    const BnplPayment payment = load(paymentId);
    // Captured already (by the provider's own in-store flow, or by an earlier attempt): nothing to take.
    if (payment.status() == "captured") return;
    if (payment.status() != "authorized") throw BnplError(kBnplCaptureNeedsApproval);
    // An earlier attempt may have reached the provider and lost its answer: read the state first, so the
    // money is never taken twice.
    const std::string fresh = refreshBnplStatus(paymentId);
    if (fresh == "captured") return;
    if (fresh != "authorized") throw BnplError(kBnplCaptureNeedsApproval);
    // The reference depends only on the payment id, so every attempt for payment 42 sends
    // "CAP-42". The whole amount is taken; there is no partial capture.
    client_->capturePayment(*payment.orderId(), "CAP-" + std::to_string(paymentId), payment.amount());
    gateway_->execute("UPDATE bnpl_payments SET status = 'captured', captured = amount, updated_at = ? WHERE id = ?",
                      {nowIsoText(), paymentId});
    audit("bnpl_capture", paymentId, formatAmount(payment.amount()));
}

void BnplPaymentService::refundBnplPayment(std::int64_t paymentId, double amount, const std::optional<std::string>& reason,
                                           std::optional<std::int64_t> userId) {
    const BnplPayment payment = load(paymentId);
    if (payment.status() != "captured") throw BnplError(kBnplRefundNeedsCapture);
    // In halalas: what is asked is refunded as it shows, and a halala beyond what is left is refused.
    const Halalas left = toHalalas(payment.captured()) - toHalalas(payment.refunded());
    // An infinite or NaN amount becomes 0 and is refused by the next test.
    const Halalas asked = std::isfinite(amount) ? toHalalas(amount) : 0;
    if (asked <= 0 || asked > left) throw BnplError("المتاح للاسترداد " + formatAmount(fromHalalas(left)));
    // From here on the provider, the refund row and the audit all get the same whole-halala
    // amount, not the raw argument.
    amount = fromHalalas(asked);
    const std::int64_t count = queryInt(*gateway_, "SELECT COUNT(*) FROM bnpl_refunds WHERE payment_id = ?", {paymentId});
    // After two refunds of payment 42 the next is "RF-42-3". A refund is recorded only once the
    // provider has accepted it, so a retry after an error uses the same reference again.
    const std::string reference = "RF-" + std::to_string(paymentId) + "-" + std::to_string(count + 1);
    client_->refundPayment(*payment.orderId(), reference, reason, amount);
    const std::string now = nowIsoText();
    // The refund row and the running total are written as one batch because the remaining amount
    // is worked out from the total alone. The status stays captured, so further partial refunds
    // are possible.
    gateway_->batch({
        {"INSERT INTO bnpl_refunds (payment_id, amount, reference, reason, created_at, user_id) VALUES (?, ?, ?, ?, ?, ?)",
         {paymentId, amount, reference, optionalValue(reason), now, Value(userId)}},
        {"UPDATE bnpl_payments SET refunded = " + sqlRoundedAmount("refunded + ?") + ", updated_at = ? WHERE id = ?",
         {amount, now, paymentId}},
    });
    audit("bnpl_refund", paymentId, reference + " " + formatAmount(amount));
}

// Gives back an approval that no sale will use. A payment tied to a bill or invoice is refused,
// since that sale counts on the money.
void BnplPaymentService::closeBnplPayment(std::int64_t paymentId) {
    const BnplPayment payment = load(paymentId);
    if (payment.status() != "authorized") throw BnplError(kBnplCloseNeedsApproval);
    if (payment.billId() || payment.invoiceId()) throw BnplError(kBnplBoundToInvoice);
    // Voided first, recorded second: if the provider refuses, the row stays authorized and the
    // close can be tried again.
    client_->voidPayment(*payment.orderId(), payment.amount());
    gateway_->execute("UPDATE bnpl_payments SET status = 'closed', updated_at = ? WHERE id = ?", {nowIsoText(), paymentId});
    audit("bnpl_close", paymentId, formatAmount(payment.amount()));
}

// The invoice is bound before the capture. If the capture throws, the payment stays bound, so
// closeBnplPayment() refuses to void it and the capture can be repeated. An unknown payment id
// passes the demo test, updates no row and fails in captureBnplPayment().
void attachBnplToInvoice(BnplPaymentService& service, DataGateway& gateway, std::int64_t paymentId,
                         std::int64_t invoiceId) {
    const auto payment = loadBnplPayment(gateway, paymentId);
    if (payment && payment->isDemo()) throw BnplError(kBnplDemoNotForInvoices);
    gateway.execute("UPDATE bnpl_payments SET invoice_id = ?, updated_at = ? WHERE id = ?",
                    {invoiceId, nowIsoText(), paymentId});
    service.captureBnplPayment(paymentId);
}

// The same steps in the same order as for an invoice, but written to bill_id; a change to one
// function usually belongs in both.
void attachBnplToBill(BnplPaymentService& service, DataGateway& gateway, std::int64_t paymentId, std::int64_t billId) {
    const auto payment = loadBnplPayment(gateway, paymentId);
    if (payment && payment->isDemo()) throw BnplError(kBnplDemoNotForInvoices);
    gateway.execute("UPDATE bnpl_payments SET bill_id = ?, updated_at = ? WHERE id = ?",
                    {billId, nowIsoText(), paymentId});
    service.captureBnplPayment(paymentId);
}

}  // namespace tesvar
