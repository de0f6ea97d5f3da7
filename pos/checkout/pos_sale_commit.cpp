/*
 * Saves a planned sale in one transaction: the invoice, the drug movements, the card charge, the
 * source document, the restaurant order and table, and the row that ties the cart token to the
 * invoice stand or fall together. That token row lets a repeated commit of the same cart return
 * the first invoice. A failure puts the request and the settings map back as they were. Follow-up
 * steps and the e-invoice queue come after the transaction, and their failures become warnings.
 */
#include "pos/checkout/pos_sale_commit.h"

#include "accounting/common/amounts.h"
#include "accounting/ledger/account_service.h"
#include "accounting/payments/payment_methods.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/secrets/crypto.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/drug_movements.h"
#include "pos/checkout/card_charges.h"
#include "trade/documents/document_service.h"
#include "trade/documents/einvoice_handover.h"
#include "trade/partners/partner_service.h"

namespace tesvar {

namespace {

constexpr std::string_view kStoredPartnerKey = "pos.walkin_credit_partner";

std::optional<std::int64_t> firstId(DataGateway& g, std::string_view sql, const Args& args) {
    const Rows rows = g.query(sql, args);
    if (rows.empty()) return std::nullopt;
    return toOptionalId(rows.front()[std::size_t{0}]);
}

// The settings table is asked first, and the map in memory only when the table has no such row. An
// id whose partner is gone or has no account counts as none, so the caller creates a fresh one.
std::optional<std::int64_t> storedWalkInCreditPartner(DataGateway& g, const LedgerSettings& settings) {
    std::string text;
    const Rows rows = g.query("SELECT v FROM settings WHERE k = ?", {std::string(kStoredPartnerKey)});
    if (!rows.empty()) text = rows.front().text("v");
    else if (auto it = settings.find(kStoredPartnerKey); it != settings.end()) text = it->second;
    const auto id = parseInteger(text);
    if (!id) return std::nullopt;
    return firstId(g, "SELECT id FROM partners WHERE id = ? AND account_id IS NOT NULL", {*id});
}

// Table and map are changed together, and the write is skipped when the map already holds this id.
// A rollback does not reach the map, which is why commit keeps its own copy of the settings.
void rememberWalkInCreditPartner(DataGateway& g, LedgerSettings& settings, std::int64_t id) {
    const std::string text = std::to_string(id);
    auto it = settings.find(kStoredPartnerKey);
    if (it != settings.end() && it->second == text) return;
    g.execute("INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)", {std::string(kStoredPartnerKey), text});
    settings.insert_or_assign(std::string(kStoredPartnerKey), text);
}

// Without an account, savePartner is called with true as its last argument, and the check after
// the transaction insists that the partner came back with one.
std::int64_t createCustomer(DataGateway& g, std::string name, std::optional<std::int64_t> account) {
    PartnerService partners(&g);
    Partner p;
    p.name = std::move(name);
    p.kind = "customer";
    p.price_level = 1;
    p.is_active = true;
    p.account_id = account;
    PartnerAccounts ledger(&g);
    // The code is drawn inside the save: on the data server the codes read are its condition, so two tills
    // adding a customer at once give two codes. A save that runs once more starts again as new.
    const std::int64_t id = g.transaction([&] {
        p.id.reset();
        p.account_id = account;
        p.code = partners.nextPartnerCode("customer");
        return ledger.savePartner(p, !account.has_value());
    });
    // A credit sale posts to the customer's account: a customer without one would leave the debt nowhere.
    if (!p.account_id) throw ValidationError(std::string(kNoCustomersParentAccount));
    return id;
}

// Removes the prefix wherever it occurs, not just at the start, so "PostingError: PostingError: x"
// becomes "x".
std::string withoutPostingPrefix(std::string text) {
    static constexpr std::string_view prefix = "PostingError: ";
    for (std::size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
    return text;
}

}  // namespace

// Finds the partner that carries walk-in credit sales, creating it if need be. It may write
// partners, payment links and settings, so commit calls it inside the sale's transaction.
std::int64_t walkInCreditPartnerId(DataGateway& g, LedgerSettings& settings) {
    const auto account = firstId(g,
                                 "SELECT account_id FROM payment_links WHERE method = 'credit' AND is_active = 1 "
                                 "AND account_id IS NOT NULL",
                                 {});
    // With no active credit link to an account, the remembered or a new partner is used and its
    // account is linked to "credit". Later calls then find that account and take the path below.
    if (!account) {
        auto id = storedWalkInCreditPartner(g, settings);
        if (!id) id = createCustomer(g, std::string(kWalkInCreditPartnerName), std::nullopt);
        rememberWalkInCreditPartner(g, settings, *id);
        if (auto own = firstId(g, "SELECT account_id FROM partners WHERE id = ?", {*id})) {
            PaymentMethodLink link;
            link.method = "credit";
            link.account_id = own;
            link.label = "آجل";
            link.is_active = true;
            writePaymentLink(g, link);
        }
        return *id;
    }
    // Several partners may share the account; the lowest id wins, so repeated sales land on the
    // same one.
    auto id = firstId(g, "SELECT id FROM partners WHERE account_id = ? ORDER BY id LIMIT 1", {*account});
    if (!id) {
        const Rows names = g.query("SELECT name FROM accounts WHERE id = ?", {*account});
        std::string name = names.empty() ? std::string(kWalkInCreditPartnerName) : names.front().text("name");
        // A missing or blank account name falls back to the fixed partner name, so the customer is
        // not saved nameless.
        if (trimmed(name).empty()) name = kWalkInCreditPartnerName;
        id = createCustomer(g, std::move(name), account);
    }
    rememberWalkInCreditPartner(g, settings, *id);
    return *id;
}

std::string savedButFailedText(const std::string& docNo, const std::string& what, const std::string& reason) {
    return "حُفظت الفاتورة رقم " + docNo + " وتعذّر " + what + ": " + withoutPostingPrefix(reason);
}

// 16 random bytes give 32 hex characters. A cart must keep its token across retries, since commit
// recognises a sale already saved by it.
std::string newCartToken() {
    const auto bytes = crypto::randomBytes(16);
    return crypto::toHex(bytes.data(), bytes.size());
}

PosSaleCommitter::PosSaleCommitter(DataGateway& gateway, DocumentService& documents, EInvoiceQueue* einvoiceQueue,
                                   LedgerSettings& settings, std::optional<std::int64_t> userId)
    : gateway_(gateway), documents_(documents), queue_(einvoiceQueue), settings_(settings), userId_(userId) {}

std::optional<std::int64_t> PosSaleCommitter::soldInvoice(const std::string& cartToken) {
    return firstId(gateway_, "SELECT invoice_id FROM pos_cart_commits WHERE cart_token = ?", {cartToken});
}

// No shift, or an id without a row, counts as not closed; a status other than "open" counts as
// closed.
bool shiftClosedInFile(DataGateway& gateway, std::optional<std::int64_t> shiftId) {
    if (!shiftId) return false;
    const Rows rows = gateway.query("SELECT status FROM pos_shifts WHERE id = ?", {*shiftId});
    return !rows.empty() && rows.front().text("status") != "open";
}

PosSaleOutcome PosSaleCommitter::commit(PosSaleRequest& request, const std::vector<PosAfterSaleStep>& afterSteps) {
    if (request.cartToken.empty()) throw ValidationError("السلة بلا رمز — أعد فتح نقطة البيع");
    TradeDocument& d = request.document;
    // Taken before the transaction, because saving writes into the caller's document and may
    // change the settings map.
    const auto id0 = d.id, partner0 = d.partner_id;
    const std::string no0 = d.doc_no, status0 = d.status;
    const LedgerSettings settings0 = settings_;
    PosSaleOutcome out;
    // Copies the snapshots rather than moving them, so it can run more than once: it is handed to
    // the transaction and also called in the catch below.
    auto restore = [&] {
        d.id = id0;
        d.partner_id = partner0;
        d.doc_no = no0;
        d.status = status0;
        settings_ = settings0;
        out = {};
    };
    try {
        gateway_.transaction(
            [&] {
                // This comes before the shift and order checks: a sale that was saved has closed
                // its own order, and a repeat must get its invoice back instead of a refusal.
                if (auto sold = soldInvoice(request.cartToken)) {
                    out.invoiceId = *sold;
                    out.alreadySaved = true;
                    const Rows rows = gateway_.query("SELECT doc_no FROM invoices WHERE id = ?", {*sold});
                    if (!rows.empty()) out.docNo = rows.front().text("doc_no");
                    return;
                }
                // Money taken into a closed shift would count in no drawer that is still counted.
                if (!d.id && shiftClosedInFile(gateway_, d.shift_id)) throw ShiftClosedForSale();
                if (request.restaurantOrderId) {
                    // An order is paid once: its status is the sale's condition, so a second desk paying the
                    // same order is refused whole, online and when offline work is sent.
                    const Rows order = queryCondition(gateway_, "SELECT status FROM rest_orders WHERE id = ?", {*request.restaurantOrderId},
                                                      {"rest_orders", Value(*request.restaurantOrderId), "الطلب دُفع مرتين"});
                    if (!order.empty() && order.front().text("status") != "open")
                        throw ValidationError(std::string(kRestaurantOrderAlreadyPaid));
                }
                // The partner has to be set before the save, which takes the document as it
                // stands.
                if (request.walkInCreditPartner) d.partner_id = walkInCreditPartnerId(gateway_, settings_);
                out.invoiceId = documents_.saveTradeDocument(d, userId_);
                out.docNo = d.doc_no;
                recordInvoiceDrugMovements(gateway_, out.invoiceId, request.drugPacks, d.kind == "sale_return", nowIsoText());
                if (request.cardChargeReference)
                    CardChargeStore(gateway_).attachToInvoice(*request.cardChargeReference, out.invoiceId);
                // Closed in the same transaction, so a sale that fails leaves its source document
                // as it was.
                if (d.source_doc_id)
                    gateway_.execute("UPDATE invoices SET status = 'closed' WHERE id = ?", {*d.source_doc_id});
                if (request.restaurantOrderId)
                    gateway_.execute("UPDATE rest_orders SET status = 'closed', kitchen_status = 'served', closed_at = ?, "
                                     "invoice_id = ? WHERE id = ?",
                                     {nowIsoText(), out.invoiceId, *request.restaurantOrderId});
                if (request.releaseTableId)
                    gateway_.execute("UPDATE rest_tables SET status = 'free', current_order_id = NULL WHERE id = ?",
                                     {*request.releaseTableId});
                // Written with the invoice, so a token on record means a saved sale, and a
                // rollback frees the cart for another try.
                gateway_.execute(
                    "INSERT INTO pos_cart_commits (cart_token, invoice_id, terminal, created_at) VALUES (?, ?, ?, ?)",
                    {request.cartToken, out.invoiceId, request.terminal, nowIsoText()});
            },
            restore);
    } catch (...) {
        // Only a number drawn during this attempt is given back, not one the document came with.
        // It must happen before restore, which wipes doc_no. An error while giving it back is
        // swallowed so that the rethrow below reports the original failure.
        if (no0.empty() && !d.doc_no.empty()) {
            try {
                documents_.numbering().giveBackDocumentNumber(d.kind, d.doc_no);
            } catch (...) {
            }
        }
        restore();
        throw;
    }
    // A repeated cart gets its earlier invoice, without running the follow-ups or queueing it
    // again.
    if (out.alreadySaved) return out;

    // After the commit: each follow-up tells its own failure; the sale stays saved.
    auto runSteps = [&](bool beforeEInvoice) {
        // The list is walked twice, before and after the e-invoice handover. A step runs in the
        // one pass its flag names, in list order, and a failing step does not stop the next.
        for (const PosAfterSaleStep& step : afterSteps) {
            if (step.beforeEInvoice != beforeEInvoice) continue;
            try {
                if (step.run) step.run(out.invoiceId);
            } catch (...) {
                out.warnings.push_back(savedButFailedText(out.docNo, step.what, currentErrorText()));
            }
        }
    };
    runSteps(true);
    // Without a queue the handover is skipped, and both passes of steps still run.
    if (queue_) {
        try {
            if (documents_.isReadyForEInvoice(out.invoiceId)) queue_->queueZatcaSubmission(out.invoiceId);
        } catch (...) {
            out.warnings.push_back(savedButFailedText(out.docNo, "تسليمها للفوترة الإلكترونية", currentErrorText()));
        }
    }
    runSteps(false);
    return out;
}

}  // namespace tesvar
