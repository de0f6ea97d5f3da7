// The generation of one sales document into the device's chain, and the checks of a stored document.
#include <exception>

#include "accounting/posting/document_figures.h"
#include "core/errors/errors.h"
#include "core/files/base64.h"
#include "core/dates/moments.h"
#include "core/format/money.h"
#include "core/format/utf8.h"
#include "core/format/vat_number.h"
#include "trade/documents/stored_figures.h"
#include "einvoice/xml/invoice_rules.h"
#include "database/schema/statement_builders.h"
#include "einvoice/generation/invoice_rows.h"
#include "einvoice/generation/zatca_service.h"
#include "einvoice/qr/zatca_qr.h"
#include "einvoice/signing/certificate_fields.h"
#include "einvoice/signing/xades_signature.h"
#include "einvoice/xml/invoice_hash.h"
#include "einvoice/xml/invoice_identity.h"
#include "einvoice/xml/ubl_invoice.h"
#include "inventory/catalogue/item.h"

namespace tesvar {

using utf8::trim;

namespace {

constexpr const char* kInvoiceQuery =
    "SELECT i.*, COALESCE(NULLIF(i.buyer_name, ''), NULLIF(i.buyer_phone, ''), p.name) AS partner_name, "
    "p.tax_number AS partner_vat, p.is_taxable, p.street, p.district, p.building_no, p.postal_code, p.city, "
    "src.doc_no AS source_doc_no, src.doc_date AS source_doc_date FROM invoices i "
    "LEFT JOIN partners p ON p.id = i.partner_id LEFT JOIN invoices src ON src.id = i.source_doc_id WHERE i.id = ?";

constexpr const char* kLinesQuery =
    "SELECT l.*, COALESCE(NULLIF(l.line_name, ''), it.name) AS item_name FROM invoice_lines l "
    "LEFT JOIN items it ON it.id = l.item_id WHERE l.invoice_id = ? ORDER BY l.line_no";

// Every column of zatca_docs, in table order: the history copy names them, so a column added later is never
// silently left out of it.
constexpr const char* kDocColumns =
    "id, invoice_id, uuid, icv, invoice_hash, prev_hash, invoice_type, xml, qr, status, submitted_at, "
    "response_code, response_body, warnings, egs, cleared_xml";

std::string seconds(const DateTime& t) { return isoSecondsTimestamp(t); }

// The issue moment of the signature and the QR: the document's date with the time of day it was created.
DateTime signingTime(const EInvoiceDocument& d) {
    DateTime t0 = localNow();
    if (auto created = parseIsoMoment(d.created_at)) {
        t0 = *created;
    } else if (auto dated = parseIsoDateTime(d.doc_date)) {
        t0 = *dated;
    }
    const std::string day = d.doc_date.substr(0, std::min<std::size_t>(d.doc_date.size(), 10));
    if (auto t = parseIsoDateTime(day + "T" + seconds(t0).substr(11, 8))) return *t;
    return t0;
}

bool truthy(const Value& v) {
    if (v.isNull()) return false;
    if (v.isNumber()) return valueToDoubleOrZero(v) != 0;
    const std::string text = v.toText();
    const std::string_view t = trim(text);
    return t == "1" || t == "true" || t == "TRUE" || t == "True";
}

struct Signed {
    std::optional<XadesSignature> signature;
    Bytes publicKey;
    Bytes certificateSignature;
};

// Signing problems never stop the generation: the document is stored unsigned, its QR then lacks the
// signature tags and the queue regenerates it once the link is sound.
Signed signDocument(const ZatcaCredentials& credentials, const std::string& hash, const DateTime& when) {
    Signed out;
    const std::string certificate = certificateInUse(credentials);
    const std::string key = credentialText(credentials, "private_key");
    if (certificate.empty() || key.empty()) return out;
    std::optional<EcPrivateKey> parsed;
    try {
        parsed.emplace(parseEcPrivateKeyPem(key));
        out.signature = signInvoiceXades(certificate, hash, key, when);
    } catch (const std::exception&) {
        out.signature.reset();
        return out;
    }
    try {
        out.publicKey = ecPublicKeyDer(*parsed);
    } catch (const std::exception&) {
        return out;
    }
    out.certificateSignature = certificateSignatureBytes(certificate).value_or(Bytes{});
    return out;
}

}  // namespace

bool qrHasSignatureTags(std::string_view qrText) {
    const auto bytes = decodeBase64(qrText);
    if (!bytes) return false;
    bool seen[256] = {};
    std::size_t at = 0;
    while (at + 1 < bytes->size()) {
        seen[(*bytes)[at]] = true;
        at += static_cast<std::size_t>((*bytes)[at + 1]) + 2;
    }
    return seen[6] && seen[7] && seen[8];
}

ZatcaChainLink ZatcaService::lastZatcaChainLink() {
    const Rows rows = deviceCode_.empty()
                          ? gateway_->query("SELECT invoice_hash, icv FROM zatca_docs ORDER BY icv DESC LIMIT 1")
                          : gateway_->query("SELECT invoice_hash, icv FROM zatca_docs WHERE egs = ? ORDER BY icv DESC LIMIT 1",
                                            {deviceCode_});
    if (rows.empty()) return {0, initialPreviousHash()};
    return {valueToIntOrZero(rows.front()["icv"]), rows.front().text("invoice_hash")};
}

ZatcaDocRow ZatcaService::generateZatcaDocument(std::int64_t invoiceId) {
    const bool phase2 = zatcaPhase2On(settings_);
    // Without a code every device of the company would share one chain and draw the same counters.
    if (phase2 && deviceCode_.empty()) throw ValidationError(kPhaseTwoNeedsDeviceCode);
    const ZatcaCredentials credentials = phase2 ? loadZatcaCredentials() : ZatcaCredentials{};

    std::mutex& chain = options_.chainLocks->lockFor(deviceCode_);
    if (gateway_->isRemote()) {
        // The server holds a transaction's writes back until its end: the chain stays locked until then.
        std::lock_guard lock(chain);
        return gateway_->transaction([&] { return generateInTransaction(invoiceId, credentials); });
    }
    // On a file BEGIN IMMEDIATE already holds the write lock (also against other programs); the chain lock
    // is taken inside it, so a caller that runs this inside its own transaction cannot deadlock against a
    // thread that waits for the file.
    return gateway_->transaction([&] {
        std::lock_guard lock(chain);
        return generateInTransaction(invoiceId, credentials);
    });
}

ZatcaDocRow ZatcaService::generateInTransaction(std::int64_t invoiceId, const ZatcaCredentials& credentials) {
    DataGateway& db = *gateway_;
    const bool phase2 = zatcaPhase2On(settings_);
    const Rows invoices = db.query(kInvoiceQuery, {invoiceId});
    if (invoices.empty()) throw ValidationError("الفاتورة رقم " + std::to_string(invoiceId) + " غير موجودة");
    const Row& invoice = invoices.front();
    EInvoiceDocument document = documentFromRow(invoice);
    takeReturnRiyals(db, invoice, document);
    std::vector<EInvoiceLine> lines;
    for (const Row& r : db.query(kLinesQuery, {invoiceId})) lines.push_back(lineFromRow(r));
    // The figures its save stored: the text writes them out as they are.
    const std::optional<DocumentFigures> stored = checkedDocumentFigures(db, invoiceId);
    const DocumentFigures* figures = stored && stored->lines.size() == lines.size() ? &*stored : nullptr;

    // What the authority would refuse is refused here, before the document takes a counter of the chain.
    if (phase2)
        if (const std::optional<std::string> problem = sellerRulesProblem(settings_)) throw ValidationError(*problem);
    if (const std::optional<std::string> problem = documentRulesProblem(document)) throw ValidationError(*problem);

    const ZatcaChainLink last = lastZatcaChainLink();
    const std::int64_t icv = last.icv + 1;
    const std::string uuid = newUuidV4();
    const bool standard =
        isStandardTaxInvoice(truthy(invoice["is_taxable"]), document.partner_vat, settingOr(settings_, "tax.invoice_rule", "auto"));

    const std::optional<std::string> extensions = phase2 ? std::optional<std::string>(emptyUblExtensions()) : std::nullopt;
    const std::optional<std::string> placeholder = phase2 ? std::optional<std::string>("PLACEHOLDER") : std::nullopt;
    const std::string first = buildUblInvoiceXml(settings_, extensions, standard, icv, document, lines, last.invoiceHash,
                                                 placeholder, phase2, uuid, std::nullopt, figures);
    const std::string hash = zatcaInvoiceHash(first);
    const DateTime when = signingTime(document);

    Signed sig;
    if (phase2) sig = signDocument(credentials, hash, when);

    Halalas totalWithVat = toHalalas(document.net_total);
    Halalas vatTotal = toHalalas(document.tax_value);
    if (auto totals = ublTotalsFromXml(first)) {
        totalWithVat = toHalalas(totals->payable);
        vatTotal = toHalalas(totals->taxTotal);
    }
    ZatcaQrSignature qrSignature;
    if (phase2) {
        qrSignature.invoiceHash = hash;
        if (sig.signature) {
            qrSignature.signature = sig.signature->signature;
            qrSignature.publicKey = sig.publicKey;
            qrSignature.certificateSignature = sig.certificateSignature;
        }
    }
    const std::string vatNumber = settingOr(settings_, "zatca.tax_number", settingOr(settings_, "tax.number1"));
    const std::string qr = buildZatcaQr(settingOr(settings_, "company.name", "منشأتي"), when, vatNumber, totalWithVat,
                                        vatTotal, qrSignature);

    std::string xml = first;
    if (phase2) {
        xml = buildUblInvoiceXml(settings_, sig.signature ? sig.signature->extensionBlock : emptyUblExtensions(), standard,
                                 icv, document, lines, last.invoiceHash, qr, true, uuid, std::nullopt, figures);
    }

    const Value egs = deviceCode_.empty() ? Value() : Value(deviceCode_);
    const ValueMap values = {{"invoice_id", invoiceId},  {"uuid", uuid},
                             {"icv", icv},               {"invoice_hash", hash},
                             {"prev_hash", last.invoiceHash}, {"invoice_type", standard ? "standard" : "simplified"},
                             {"xml", xml},               {"qr", qr},
                             {"status", "ready"},        {"egs", egs}};
    // The earlier version goes to the history in the same batch that removes it: it may have reached the
    // authority, and its hash may be the previous hash of a later document.
    db.batch({SqlStatement(std::string("INSERT INTO zatca_doc_versions (") + kDocColumns + ", replaced_at) SELECT " +
                               kDocColumns + ", ? FROM zatca_docs WHERE invoice_id = ?",
                           {nowIsoText(), invoiceId}),
              SqlStatement("DELETE FROM zatca_docs WHERE invoice_id = ?", {invoiceId}),
              buildInsertStatement("zatca_docs", values)});

    ZatcaDocRow row;
    for (const auto& [column, value] : values) row[column] = value;
    for (const char* column : {"submitted_at", "response_code", "response_body", "warnings"}) row[column] = Value();
    return row;
}

bool ZatcaService::isSignedWithCurrentCertificate(std::string_view xml) {
    try {
        const std::string certificate = certificateInUse(loadZatcaCredentials());
        if (certificate.empty()) return true;
        static constexpr std::string_view kOpen = "<ds:X509Certificate>";
        const std::size_t start = xml.find(kOpen);
        if (start == std::string_view::npos) return false;
        const std::size_t from = start + kOpen.size();
        const std::size_t end = xml.find('<', from);
        if (end == std::string_view::npos || end == from) return false;
        const std::string stored = certificateBase64(certificate);
        return trim(xml.substr(from, end - from)) == trim(stored);
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace tesvar
