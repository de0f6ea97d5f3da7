/*
 * Gathers what a printout of a document needs into one DocumentPrintData, either from the database
 * or as a made-up sample. The load runs in a fixed order: document, stored figures, settings and
 * party row come first, and the later steps read or adjust them. Collections are folded into the
 * in-memory document only, so the printed paid amount can differ from the one loaded. Loading can
 * also have an effect, since it may queue the document for e-invoice submission. The small readers
 * at the end work on the party map, where a missing value reads as empty text.
 */
#include "printing/data/document_print_data.h"

#include "accounting/posting/document_figures.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "access/settings/settings_store.h"
#include "accounting/currencies/currencies.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/media/media_store.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/catalogue/warranty_policy.h"
#include "trade/documents/document_service.h"
#include "trade/documents/einvoice_handover.h"
#include "trade/documents/stored_figures.h"

namespace tesvar {

// Returns empty text both for absent settings and for an unknown key, so a caller can't tell a
// missing setting from a blank one.
std::string DocumentPrintData::setting(std::string_view key) const {
    if (!settings) return {};
    auto it = settings->find(key);
    return it == settings->end() ? std::string() : it->second;
}

std::string DocumentPrintData::partyText(std::string_view key) const {
    auto it = party.find(key);
    return it == party.end() ? std::string() : it->second;
}

namespace {

// The kinds whose save posts a journal under the document's own id.
constexpr const char* kDocumentJournalKinds[] = {"sale",     "sale_return",     "quote",          "sale_order",
                                                 "purchase", "purchase_return", "purchase_order", "transfer",
                                                 "stock_in", "stock_out"};

// Text of whitespace alone returns early, because substr would throw on a start of npos. Inner
// spaces stay: "  ab " has b = 2 and e = 3, which gives the two characters "ab".
std::string trimmed(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

// Sums debit less credit on the account, leaving out the document's own journals. With debits of
// 500 and credits of 200, of which this document posted a debit of 100, the result is 200. The
// comparison uses IS because a journal without a source id must give false there, not NULL, or NOT
// could drop it from the sum.
double partnerBalanceForPrint(DataGateway& gateway, std::int64_t accountId, std::int64_t documentId) {
    std::string sql =
        "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
        "WHERE jl.account_id = ? AND NOT (j.source_id IS ? AND j.source_type IN (";
    Args args{accountId, documentId};
    bool first = true;
    // Adds one placeholder and one argument per kind in the same pass, so their order and number
    // match. A journal with the same source id but a type outside this list stays in the sum.
    for (const char* k : kDocumentJournalKinds) {
        sql += first ? "?" : ", ?";
        first = false;
        args.emplace_back(k);
    }
    sql += "))";
    return queryDouble(gateway, sql, args);
}

// Folds later collections into the paid amount and the payment rows, without going past the net
// total. With a net of 1150, 150 already paid, and collections of 600 cash and 500 card, paid
// becomes 1150 and the room is 1000: cash takes 600 and card only the remaining 400.
void settleByCollections(TradeDocument& d, const std::vector<CollectedByMethod>& collected) {
    Halalas total = 0;
    // Negative amounts count as zero, so they don't reduce the others. If nothing positive
    // remains, the document is left as it was.
    for (const CollectedByMethod& c : collected) total += std::max<Halalas>(toHalalas(c.amount), 0);
    if (total <= 0) return;
    const Halalas net = toHalalas(documentNetTotal(d));
    const Halalas before = toHalalas(d.paid_amount);
    // The upper bound is never below the amount already paid, as std::clamp requires. A document
    // paid beyond its net keeps that amount and leaves no room for collections.
    const Halalas paid = std::clamp(before + total, before, std::max(net, before));
    // What was paid with the document itself comes first; one saved without payment rows names its method.
    if (d.payments.empty() && before > 0 && d.payment_method != "credit")
        d.payments.push_back({d.payment_method, fromHalalas(before), std::nullopt, std::nullopt});
    Halalas room = paid - before;
    // Shares are handed out in the order of the list, so when the room runs out it is the later
    // methods that are cut or skipped.
    for (const CollectedByMethod& c : collected) {
        const Halalas share = std::min(room, toHalalas(c.amount));
        if (share <= 0) continue;
        // A method that already has a payment row grows that row, including the one added above
        // for the initial payment, so the printout doesn't list the method twice.
        auto same = std::find_if(d.payments.begin(), d.payments.end(), [&](const DocumentPayment& p) { return p.method == c.method; });
        if (same != d.payments.end()) same->amount = fromHalalas(toHalalas(same->amount) + share);
        else d.payments.push_back({c.method, fromHalalas(share), std::nullopt, std::nullopt});
        room -= share;
    }
    d.paid_amount = fromHalalas(paid);
    // Only a credit document that is now fully paid changes its method, to that of the first
    // non-credit row with a positive amount. One settled in part stays on credit.
    if (paid < net || d.payment_method != "credit") return;
    for (const DocumentPayment& p : d.payments)
        if (p.method != "credit" && toHalalas(p.amount) > 0) {
            d.payment_method = p.method;
            return;
        }
}

std::optional<DocumentPrintData> loadDocumentPrintData(const PrintContext& context, std::int64_t documentId) {
    DataGateway& gateway = requireGateway(context.gateway);
    InventoryContext inventory;
    inventory.ledger = context.ledger;
    DocumentService service(&gateway, inventory);
    std::optional<TradeDocument> document = service.loadTradeDocument(documentId);
    if (!document) return std::nullopt;

    DocumentPrintData data;
    data.document = std::move(*document);
    // Stored figures are attached only when they have as many lines as the document has item
    // lines. Otherwise the pointer stays unset, and printedTotals passes a null on to
    // documentInvoiceFigures.
    if (auto stored = checkedDocumentFigures(gateway, documentId); stored && stored->lines.size() == documentItemLines(data.document).size())
        data.figures = std::make_shared<const DocumentFigures>(std::move(*stored));
    // Falls back to an empty map, so the settings reference taken next has something to point at.
    // The shared pointer in data keeps that map alive.
    data.settings = context.ledger.settings ? context.ledger.settings : std::make_shared<LedgerSettings>();
    const LedgerSettings& settings = *data.settings;

    // The party block: the partner's columns and the names of the warehouse, the writer and the branch (a
    // company with one branch prints it on documents saved without one).
    const Rows partyRows = gateway.query(
        "SELECT p.*, w.name AS wh_name, u.full_name AS user_name, "
        "COALESCE(NULLIF(b.name, ''), CASE WHEN (SELECT COUNT(*) FROM branches) = 1 "
        "THEN (SELECT name FROM branches LIMIT 1) END) AS branch_name "
        "FROM invoices i LEFT JOIN partners p ON p.id = i.partner_id "
        "LEFT JOIN warehouses w ON w.id = i.warehouse_id LEFT JOIN branches b ON b.id = i.branch_id "
        "LEFT JOIN users u ON u.id = i.user_id WHERE i.id = ?",
        {documentId});
    // NULL columns are left out of the map, so partyText returns empty text for them. The left
    // joins still yield the warehouse, branch and user names for a document without a partner.
    if (!partyRows.empty()) {
        const Row& r = partyRows.front();
        for (std::size_t i = 0; i < r.size(); ++i)
            if (!r[i].isNull()) data.party[r.columns()[i]] = r[i].toText();
    }
    // Read before applyWalkInBuyer receives the party map, so the balance lookup below uses the
    // account of the partner row as it came from the database.
    const std::string accountText = data.partyText("account_id");
    const bool walkIn = applyWalkInBuyer(data.party, data.document);

    // A reference, not a copy: what settleByCollections changes in data.document further down is
    // also seen through d.
    const TradeDocument& d = data.document;
    if ((d.kind == "sale_return" || d.kind == "purchase_return") && d.source_doc_id) {
        const Rows src = gateway.query("SELECT doc_no, doc_date FROM invoices WHERE id = ?", {*d.source_doc_id});
        if (!src.empty()) {
            data.sourceDocNo = src.front().text("doc_no");
            data.sourceDocDate = src.front().text("doc_date");
        }
    }

    data.itemDescriptions = loadItemDescriptions(&gateway, d);

    // Money settled on a credit invoice after it was saved (a receipt voucher, a folio, rent or booking
    // payment linked to it) is paid too: the printed paid and remaining amounts follow it.
    // The payment method and the invoice type follow it as well: an invoice settled at the desk by card
    // reads «بطاقة» and «فورية», one settled in part names its methods and «آجل».
    if (d.kind == "sale" || d.kind == "purchase") settleByCollections(data.document, invoiceCollectionsByMethod(gateway, documentId));

    // A walk-in buyer or an account id of zero gets no balance lookup. The balance found excludes
    // this document's own journals.
    if (d.partner_id && !walkIn) {
        const std::int64_t account = toIntOrZero(LooseValue(accountText));
        if (account != 0) data.partnerBalance = partnerBalanceForPrint(gateway, account, documentId);
    }

    std::vector<std::int64_t> policies;
    // The set drops repeats while the vector keeps the order of first use, so lines with policies
    // 7, 3, 7 print their terms as 7, then 3.
    std::set<std::int64_t> seen;
    for (const DocumentLine& l : d.lines)
        if (l.warranty_policy_id && seen.insert(*l.warranty_policy_id).second) policies.push_back(*l.warranty_policy_id);
    for (std::int64_t id : policies) {
        const Rows rows = gateway.query("SELECT * FROM warranty_policies WHERE id = ?", {id});
        if (rows.empty()) continue;
        const WarrantyPolicy policy = warrantyPolicyFromRow(rows.front());
        const std::string label = warrantyPolicyLabel(policy);
        data.warrantyTitles[id] = label;
        if (policy.terms && !policy.terms->empty()) data.warrantyTerms.push_back(label + ": " + *policy.terms);
    }

    // Only a posted sale or sales return is a tax document that the queue may produce and send; a draft
    // printed for a look is never handed over.
    if (context.einvoiceQueue && service.isReadyForEInvoice(documentId))
        context.einvoiceQueue->queueZatcaSubmission(documentId);

    const Rows z = gateway.query(
        "SELECT qr, status, invoice_type, cleared_xml FROM zatca_docs WHERE invoice_id = ? LIMIT 1", {documentId});
    // Runs after the queue call, so a row that call might write is already visible to this query.
    if (!z.empty()) {
        data.zatcaQr = z.front().text("qr");
        data.zatcaStatus = z.front().text("status");
        data.zatcaInvoiceType = z.front().text("invoice_type");
        const std::string cleared = z.front().text("cleared_xml");
        // The QR taken from the cleared XML replaces the stored one only when it isn't empty, so a
        // failed extraction keeps the stored code.
        if (context.clearedQr && !cleared.empty()) {
            const std::string qr = context.clearedQr(cleared);
            if (!qr.empty()) data.zatcaQr = qr;
        }
    }

    // With several approved charges the one with the highest id wins. Without one the three fields
    // stay unset here, and totalsRows leaves out rows whose text is blank.
    const Rows card = gateway.query(
        "SELECT auth_code, rrn, masked_pan FROM pos_card_charges WHERE invoice_id = ? AND state = 'approved' "
        "ORDER BY id DESC LIMIT 1",
        {documentId});
    if (!card.empty()) {
        data.cardAuthCode = card.front().text("auth_code");
        data.cardRrn = card.front().text("rrn");
        data.cardMaskedPan = card.front().text("masked_pan");
    }

    const auto companySetting = [&](std::string_view key) {
        auto it = settings.find(key);
        return it == settings.end() ? std::string() : it->second;
    };
    // A currency counts as foreign only with a positive rate that differs from 1; the tolerance
    // absorbs floating-point noise.
    if (d.currency_id && d.rate > 0 && std::fabs(d.rate - 1) > 1e-9) {
        const Rows currency = gateway.query("SELECT code, is_base FROM currencies WHERE id = ?", {*d.currency_id});
        if (!currency.empty() && currency.front().integer("is_base") != 1) {
            const std::string code(utf8::trim(currency.front().text("code")));
            const std::string own(utf8::trim(companySetting("company.currency")));
            // A blank company currency is treated as SAR. With that setting empty, a document in
            // SAR gets no currency code, while one in USD at 3.75 does, and totalsRows then adds
            // the code to its labels and the riyal rows.
            if (!code.empty() && code != own && !(own.empty() && code == "SAR")) data.documentCurrencyCode = code;
        }
    }

    // The currency is looked up for the document's date, not the day of printing. Code and rate
    // are set together, as hasDisplayCurrency needs both.
    if (getFlagSetting(settings, "print.show_rate")) {
        if (auto currency = loadDisplayCurrency(gateway, settings, d.doc_date)) {
            data.displayCurrencyCode = currency->code;
            data.displayCurrencyRate = currency->rate;
        }
    }

    auto setting = [&](std::string_view key) {
        auto it = settings.find(key);
        return it == settings.end() ? std::string() : it->second;
    };
    if (auto logo = loadPrintLogoPath(&gateway, context.location, getFlagSetting(settings, "print.show_logo"),
                                      setting("company.logo")))
        data.logoPath = logo->string();

    // The callback keeps a raw pointer to the gateway and uses it on each call, so the gateway
    // must outlive every copy of the returned data.
    DataGateway* pictures = &gateway;
    data.mediaFile = [pictures](std::string_view name) {
        MediaStore media(*pictures);
        const auto path = cachedMediaPath(media, name);
        return path ? path->string() : std::string();
    };

    // A document of services alone (a stay, a rent, an Umrah package) moved nothing through a store: the store it
    // is filed under is no part of what it says, so none is printed.
    const bool servicesOnly = !d.lines.empty() && queryInt(gateway,
                                                           "SELECT COUNT(*) FROM invoice_lines l LEFT JOIN items it ON it.id = l.item_id "
                                                           "WHERE l.invoice_id = ? AND COALESCE(it.item_type, 'stock') <> 'service'",
                                                           {documentId}) == 0;
    // The count treats a line without a matching item as stock, so a single such line is enough to
    // keep the warehouse name. A document without lines keeps it too.
    if (!servicesOnly) data.warehouseName = data.partyText("wh_name");
    data.branchName = data.partyText("branch_name");
    data.userName = data.partyText("user_name");
    data.einvoicingPhase = EInvoicingPolicy(&gateway, settings).currentZatcaPhase();
    return data;
}

// Builds a sample sale in memory, without reading a document, with two lines that differ in unit,
// discount and note so a template shows those cases.
DocumentPrintData samplePrintData(const PrintContext& context, std::string logoPath) {
    DocumentPrintData data;
    TradeDocument& d = data.document;
    d.kind = "sale";
    d.doc_no = "1001";
    d.doc_date = todayIsoDate();
    d.rate = 1;
    d.payment_method = "cash";
    d.price_level = 1;
    d.status = "open";
    DocumentLine first;
    first.item_id = -1;
    first.item_code = "1001";
    first.item_name = "صنف تجريبي أول";
    first.qty = 3;
    first.unit_name = "قطعة";
    first.unit_factor = 1;
    first.price = 120;
    first.tax_rate = 15;
    first.note = "تغليف هدية";
    DocumentLine second;
    second.item_id = -2;
    second.item_code = "1002";
    second.item_name = "صنف تجريبي ثانٍ";
    second.qty = 1;
    second.unit_name = "كرتونة";
    second.unit_factor = 12;
    second.price = 450;
    second.discount_rate = 5;
    second.tax_rate = 15;
    d.lines = {first, second};
    // Must follow the assignment of the lines, since the net is computed from the document; the
    // sample then counts as paid in full.
    d.paid_amount = documentNetTotal(d);

    data.logoPath = std::move(logoPath);
    data.party = {{"name", "عميل تجريبي"},       {"tax_number", "300000000000003"}, {"commercial_reg", "1010000000"},
                  {"mobile", "0500000000"},      {"is_taxable", "1"},               {"street", "شارع الملك فهد"},
                  {"district", "حي العليا"},     {"city", "الرياض"},                {"building_no", "1234"},
                  {"postal_code", "12345"}};
    if (context.ledger.settings) data.settings = context.ledger.settings;
    data.warehouseName = "المستودع الرئيسي";
    if (context.signedInFullName && !context.signedInFullName->empty())
        data.userName = *context.signedInFullName;
    else if (context.signedInUserName && !context.signedInUserName->empty())
        data.userName = *context.signedInUserName;
    else
        data.userName = "المستخدم";
    // The key matches the made-up id of the first line, so only that line has a description and
    // the second shows the layout without one.
    data.itemDescriptions[-1] = "عبوة 1 كغ · صناعة محلية";
    if (context.gateway) data.einvoicingPhase = EInvoicingPolicy(context.gateway, *data.settings).currentZatcaPhase();
    return data;
}

// Also covers a document without a partner, whose party map has no name. The name isn't trimmed,
// so one made of spaces prints as it is.
std::string partnerNameOrRetail(const DocumentPrintData& data) {
    const std::string name = data.partyText("name");
    return name.empty() ? std::string("عميل قطاعي") : name;
}

std::string partnerVatNumber(const DocumentPrintData& data) { return data.partyText("tax_number"); }

bool partnerIsTaxable(const DocumentPrintData& data) { return toBoolOrFalse(LooseValue(data.partyText("is_taxable"))); }

std::string partnerCommercialReg(const DocumentPrintData& data) { return data.partyText("commercial_reg"); }

// Blank parts are skipped and the separator goes only between parts already written, so building
// 1234 with a blank street and a city gives the two joined by one separator.
std::string partnerAddressLine(const DocumentPrintData& data) {
    std::string out;
    for (const char* key : {"building_no", "street", "district", "city", "postal_code"}) {
        const std::string part = trimmed(data.partyText(key));
        if (part.empty()) continue;
        if (!out.empty()) out += "، ";
        out += part;
    }
    return out;
}

}  // namespace tesvar
