/*
 * Pays a sale through an instalment provider around the editor's save. checkout validates the
 * document, obtains or reuses an approved payment and rewrites the document so that the provider
 * owes the amount; then either afterSave ties the payment to the stored invoice, or restore undoes
 * the rewriting. pending_ remembers an approval not yet used and survives a failed save, while
 * saved_ holds the fields checkout replaced.
 */
#include "trade/editor/bnpl_save_step.h"

#include <cmath>
#include <set>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "trade/bnpl/bnpl_payment_service.h"
#include "trade/bnpl/bnpl_providers.h"

namespace tesvar {

namespace {
bool isApprovedBnplStatus(const std::string& status) { return status == "authorized" || status == "captured"; }
}  // namespace

// At most five names are listed; with seven, the first five appear, followed by an ellipsis.
std::string bnplExclusionNote(const std::string& providerLabel, const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < 5; ++i) list += (i ? "، " : "") + names[i];
    if (names.size() > 5) list += " …";
    return "لا تُدفع بـ" + providerLabel + ": " + list + " — مستثناة من التقسيط في الإعدادات";
}

std::vector<std::string> bnplExcludedItemNames(DataGateway& gateway, const std::vector<std::int64_t>& itemIds) {
    // The set removes repeats, so ids 7, 9, 7 give two placeholders and two arguments in the same
    // order. With no ids there is nothing to look up and no IN () is built.
    const std::set<std::int64_t> distinct(itemIds.begin(), itemIds.end());
    if (distinct.empty()) return {};
    std::string marks;
    Args args;
    for (const auto id : distinct) {
        marks += marks.empty() ? "?" : ", ?";
        args.emplace_back(id);
    }
    const Rows rows = gateway.query(
        "SELECT DISTINCT i.name FROM items i WHERE i.id IN (" + marks +
            ") AND ( EXISTS (SELECT 1 FROM bnpl_excluded e WHERE e.kind = 'item' AND e.ref_id = i.id) OR EXISTS "
            "(SELECT 1 FROM bnpl_excluded e WHERE e.kind = 'group' AND e.ref_id = i.group_id))",
        args);
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.text("name"));
    return names;
}

// Both callbacks may be empty: checkout then reports the provider as unavailable or ends without a
// payment. The gateway is required.
BnplEditorStep::BnplEditorStep(DataGateway* gateway, LedgerContext context, BnplClientMaker makeClient,
                               BnplPaymentRunner runPayment)
    : gateway_(gateway), context_(std::move(context)), makeClient_(std::move(makeClient)), runPayment_(std::move(runPayment)) {
    if (!gateway_) throw DbException("لا يوجد اتصال بقاعدة البيانات");
}

// On every false return the document is still unchanged; its fields are rewritten only after the
// last check. The host is kept for restore, which is handed none, so it must still exist when
// restore runs.
bool BnplEditorStep::checkout(TradeDocument& d, EditorHost& host) {
    host_ = &host;
    const std::string provider = d.payment_method;
    const std::string label = bnplProviderLabel(provider);
    std::vector<std::int64_t> itemIds;
    for (const auto& line : d.lines)
        if (line.item_id) itemIds.push_back(*line.item_id);
    if (const auto excluded = bnplExcludedItemNames(*gateway_, itemIds); !excluded.empty()) {
        host.toast(bnplExclusionNote(label, excluded), true);
        return false;
    }
    auto client = makeClient_ ? makeClient_(provider) : nullptr;
    if (!client) {
        host.toast(std::string(kBnplNotAvailable), true);
        return false;
    }
    // A simulated approval must never stand behind a real tax invoice.
    if (client->demo()) {
        host.toast(kBnplDemoNotForInvoices, true);
        return false;
    }
    std::string name = d.buyer_name, phone = d.buyer_phone;
    std::optional<std::string> email;
    if (d.partner_id) {
        // A partner's stored name and phone replace the typed ones, mobile before phone. If the
        // row is not found, the typed values stay.
        const Rows rows = gateway_->query("SELECT name, mobile, phone, email, is_taxable FROM partners WHERE id = ?",
                                          {*d.partner_id});
        if (!rows.empty()) {
            // The invoice is booked to the provider: a VAT-registered buyer would lose his standard invoice.
            if (rows[0].integer("is_taxable") != 0) {
                host.toast(kBnplTaxCustomer, true);
                return false;
            }
            name = rows[0].text("name");
            phone = rows[0].text("mobile").empty() ? rows[0].text("phone") : rows[0].text("mobile");
            if (auto mail = rows[0].optionalText("email"); mail && !mail->empty()) email = mail;
        }
    }
    const double amount = roundToHalalas(documentNetTotal(d));

    // The provider's customer account first: an approval must never be taken for a sale that cannot be booked.
    std::int64_t providerPartner = 0;
    try {
        providerPartner = bnplProviderPartnerId(*gateway_, provider, context_);
    } catch (const std::exception& e) {
        host.toast(e.what(), true);
        return false;
    }
    std::optional<BnplPayment> payment;
    // An approval left from an earlier attempt is reused only if it is still approved, has no
    // invoice and matches the provider and the amount in halalas. A sale changed from 100.00 to
    // 120.00 in between therefore asks for a new payment.
    if (pending_) {
        payment = loadBnplPayment(*gateway_, *pending_);
        const bool usable = payment && isApprovedBnplStatus(payment->status()) && !payment->invoiceId() &&
                            payment->provider() == provider && toHalalas(payment->amount()) == toHalalas(amount);
        if (!usable) {
            payment.reset();
            pending_.reset();
        }
    }
    if (!payment) {
        BnplPaymentRequest request{provider, name, phone, email, {}, amount, "sale"};
        int n = 0;
        for (const auto& line : d.lines) {
            ++n;
            // Each line goes as one unit at its total with VAT, whatever its quantity: net 30.00
            // and VAT 4.50 give one item of 34.50. A line without a code is identified by its
            // position.
            const double lineAmount = roundToHalalas(lineNet(line) + lineVatAmount(line));
            request.items.push_back({line.item_name, 1, lineAmount,
                                     line.item_code.empty() ? std::to_string(n) : line.item_code});
        }
        const auto id = runPayment_ ? runPayment_(request) : std::nullopt;
        if (!id) return false;
        payment = loadBnplPayment(*gateway_, *id);
        // A payment the provider captured at once is paid: the sale must be booked, not dropped.
        if (!payment || !isApprovedBnplStatus(payment->status())) return false;
        // Kept from here on, so that a retry after a failed save finds the approval instead of
        // asking the buyer twice.
        pending_ = id;
    }

    // Must be copied before the assignments below, since restore puts back exactly these fields.
    saved_ = Saved{d.partner_id, d.payment_method, d.paid_amount, d.payments, d.notes, d.buyer_name, d.buyer_phone};
    // The receivable is the provider's; the buyer's own name and phone stay on the invoice for its print.
    d.buyer_name = name;
    d.buyer_phone = phone;
    d.partner_id = providerPartner;
    // With "credit", nothing paid and no payment rows, the whole total stays open on the
    // provider's account.
    d.payment_method = "credit";
    d.paid_amount = 0;
    d.payments.clear();
    const std::string mark = label + " " + payment->orderId().value_or("");
    d.notes = d.notes && !d.notes->empty() ? *d.notes + " — " + mark : mark;
    return true;
}

void BnplEditorStep::afterSave(std::int64_t documentId, EditorHost& host) {
    // The save succeeded, so the old values must not come back. pending_ is cleared before the
    // capture is queued, so the next checkout cannot take the same approval.
    saved_.reset();
    if (!pending_) return;
    const std::int64_t paymentId = *pending_;
    pending_.reset();
    // The capture is a call to the provider: it runs on a worker, the invoice is saved and the approval used.
    host.runAfterCommit(
        [gateway = gateway_, makeClient = makeClient_, context = context_, paymentId, documentId] {
            // Works on copies of the members, since the step may have changed by then; the gateway
            // and the host are only referred to and must outlive the work.
            const auto payment = loadBnplPayment(*gateway, paymentId);
            auto client = makeClient(payment ? payment->provider() : std::string());
            if (!client) throw BnplError(std::string(kBnplNotAvailable));
            BnplPaymentService service(gateway, std::move(client), context);
            attachBnplToInvoice(service, *gateway, paymentId, documentId);
        },
        [&host](std::optional<std::string> error) {
            if (error) host.toast("حُفظت الفاتورة، وتعذّر التحصيل الآن — أعده من صفحة التقسيط: " + *error, true);
        });
}

void BnplEditorStep::restore(TradeDocument& d) {
    // Without saved_ the document was not rewritten and stays as it is. The approval is left in
    // pending_ for the next attempt.
    if (saved_) {
        d.partner_id = saved_->partnerId;
        d.payment_method = saved_->method;
        d.paid_amount = saved_->paid;
        d.payments = saved_->payments;
        d.notes = saved_->notes;
        d.buyer_name = saved_->buyerName;
        d.buyer_phone = saved_->buyerPhone;
        saved_.reset();
    }
    if (pending_ && host_) {
        const auto payment = loadBnplPayment(*gateway_, *pending_);
        // Comes after the restoring: the fallback reads payment_method, which would otherwise
        // still be "credit".
        const std::string label = bnplProviderLabel(payment ? payment->provider() : d.payment_method);
        host_->toast("دفعة " + label + " موافَق عليها وتنتظر فاتورة — أعد الحفظ لاستعمالها، أو ألغها من صفحة التقسيط",
                     true);
    }
}

void BnplEditorStep::abandonPendingPayment(EditorHost& host) {
    if (!pending_) return;
    const std::int64_t paymentId = *pending_;
    try {
        const auto payment = loadBnplPayment(*gateway_, paymentId);
        auto client = makeClient_(payment ? payment->provider() : std::string());
        if (!client) throw BnplError(std::string(kBnplNotAvailable));
        BnplPaymentService service(gateway_, std::move(client), context_);
        service.closeBnplPayment(paymentId);
        // Forgotten only once closeBnplPayment has returned; if a step above throws, pending_
        // stays and closing can be tried again.
        pending_.reset();
    } catch (const std::exception& e) {
        host.toast(std::string("تعذّر إلغاء الموافقة الآن — ألغها من صفحة التقسيط: ") + e.what(), true);
    }
}

}  // namespace tesvar
