// Readiness of the link and the clearance or reporting of one document.
#include <nlohmann/json.hpp>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/outside_json.h"
#include "core/format/outside_xml.h"
#include "core/format/vat_number.h"
#include "core/files/base64.h"
#include "core/net/http_client.h"
#include "einvoice/generation/zatca_response.h"
#include "einvoice/generation/zatca_service.h"
#include "einvoice/signing/certificate_fields.h"
#include "einvoice/xml/invoice_rules.h"

namespace tesvar {

namespace {

// Sent back with the status "no_production_cert". checkZatcaReadiness passes a device that holds
// only a compliance certificate, so submitZatcaDocument needs this second refusal before it sends
// a real invoice.
constexpr const char* kNoProductionCertificate =
    "لم تُصدَر شهادة الإنتاج بعد — شهادة الامتثال لا تُرسل بها فواتير فعلية. أصدرها من تبويب «الربط بالهيئة».";


// The cleared invoice clearance returns, decoded from Base64; empty when the answer carries none, or one that
// is no UTF-8 or fails the outside-XML check (a document type, beyond the bounds): such a text is not kept,
// and the invoice prints with its own QR.
std::string clearedInvoiceText(const std::string& body) {
    // Whatever throws in here ends as an empty text, so an odd answer body cannot keep storeAnswer
    // from writing the status.
    try {
        const std::optional<nlohmann::json> parsed = parseOutsideJson(body);
        if (!parsed || !parsed->is_object()) return {};
        const nlohmann::json& json = *parsed;
        auto it = json.find("clearedInvoice");
        if (it == json.end() || !it->is_string()) return {};
        const auto bytes = decodeBase64(it->get<std::string>());
        if (!bytes) return {};
        std::string text(bytes->begin(), bytes->end());
        if (outsideXmlProblem(text)) return {};
        return text;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

// Returns at the first failing check, so the message names one problem even when several exist.
// The later checks rely on the earlier ones: the certificate is parsed only once it is known not
// to be empty. Nothing is sent to the authority.
ZatcaReadiness ZatcaService::checkZatcaReadiness() {
    // The seller facts the authority checks on every invoice: generation refuses with the same text.
    if (const std::optional<std::string> problem = sellerRulesProblem(settings_)) return {false, *problem};
    if (isLinkOfAnotherDevice())
        return {false, "الربط القائم صادرٌ لجهاز آخر — اربط هذا الجهاز بالهيئة برمز تفعيل (OTP) خاصٍّ به من بوّابة "
                       "فاتورة، فلكلّ جهازٍ ربطُه وسلسلةُ فواتيره"};
    const ZatcaCredentials credentials = loadZatcaCredentials();
    if (credentialText(credentials, "csr").empty()) return {false, "لم يُولَّد طلب الشهادة (CSR) بعد"};
    if (credentialText(credentials, "private_key").empty()) return {false, "المفتاح الخاص مفقود — أعد توليد CSR"};
    const std::string certificate = certificateInUse(credentials);
    if (certificate.empty()) return {false, "لم تُسجَّل شهادة امتثال أو إنتاج بعد"};
    if (certificateIssuerAndSerial(certificate).serial.empty())
        return {false, "الشهادة المحفوظة لا تُقرأ — أعد تفعيل الربط بالهيئة"};
    // Both remaining results are ok; only the message tells a production link from a compliance
    // one. A caller that needs the production certificate has to look for it itself.
    if (!credentialText(credentials, "production_cert").empty()) return {true, "جاهز للإرسال"};
    return {true, "جاهز بشهادة الامتثال — أصدر شهادة الإنتاج قبل التشغيل الفعلي"};
}

// Writes one answer into the invoice's existing row, refusals included, so submitted_at is the
// time of the last stored answer and not of acceptance alone.
void ZatcaService::storeAnswer(std::int64_t invoiceId, const std::string& status, int code, const std::string& body) {
    const std::string cleared = clearedInvoiceText(body);
    // With no cleared invoice in the answer, NULL is bound and COALESCE keeps the cleared_xml
    // already in the row. A later answer without one, such as a duplicate notice, therefore does
    // not wipe the text stored by an earlier clearance.
    gateway_->execute("UPDATE zatca_docs SET status = ?, submitted_at = ?, response_code = ?, response_body = ?, "
                      "cleared_xml = COALESCE(?, cleared_xml) WHERE invoice_id = ?",
                      {status, nowIsoSeconds(), std::to_string(code), storableZatcaResponse(body),
                       cleared.empty() ? Value() : Value(cleared), invoiceId});
}

// Refusals before the send ("not_ready", "no_production_cert") return without changing the status
// of the row. Once sending starts, the outcome is written to the row first and returned
// afterwards. A caller should come through submitZatcaOnce, because nothing here stops two sends
// of the same invoice at once.
ZatcaSubmitResult ZatcaService::submitZatcaDocument(std::int64_t invoiceId) {
    const ZatcaReadiness readiness = checkZatcaReadiness();
    if (!readiness.ok) return {false, "not_ready", std::nullopt, readiness.message};
    // An existing document is sent as stored, whatever its status; only an invoice without a row
    // is generated. A repeated send thus keeps the same uuid, hash and place in the chain.
    Rows rows = gateway_->query("SELECT * FROM zatca_docs WHERE invoice_id = ?", {invoiceId});
    if (rows.empty()) {
        generateZatcaDocument(invoiceId);
        rows = gateway_->query("SELECT * FROM zatca_docs WHERE invoice_id = ?", {invoiceId});
    }
    // Guards rows.front() below, which is undefined on an empty list.
    if (rows.empty()) throw DbException("لم يُحفظ مستند الفاتورة الإلكترونية");
    const Row& doc = rows.front();
    const ZatcaCredentials credentials = loadZatcaCredentials();
    // Reads production_cert directly, since certificateInUse would fall back to the compliance
    // certificate.
    const std::string certificate = credentialText(credentials, "production_cert");
    if (certificate.empty()) return {false, "no_production_cert", std::nullopt, std::string(kNoProductionCertificate)};

    CurlHttpClient curl;
    HttpClient& http = options_.http ? *options_.http : curl;
    const std::string base = gatewayBase();
    nlohmann::ordered_json body;
    // Hash, uuid and XML come from the same row and so describe the same document; replacing one
    // alone would break the match.
    body["invoiceHash"] = doc.text("invoice_hash");
    body["uuid"] = doc.text("uuid");
    body["invoice"] = encodeBase64(doc.text("xml"));
    // HTTP Basic form: the certificate stands as the user name and its secret as the password,
    // joined by a colon and then encoded together.
    const std::string authorization =
        "Basic " + encodeBase64(certificate + ":" + credentialText(credentials, "production_secret"));
    // Builds either request from the same body and credentials, so the fallback to reporting
    // differs only in the path and the clearance-status header.
    auto request = [&](bool clearance) {
        HttpRequest r;
        r.url = base + (clearance ? "/invoices/clearance/single" : "/invoices/reporting/single");
        r.headers = {{"accept", "application/json"},
                     {"accept-language", "ar"},
                     {"content-type", "application/json"},
                     {"accept-version", "V2"},
                     {"authorization", authorization}};
        if (clearance) r.headers.emplace_back("clearance-status", "1");
        r.body = body.dump();
        r.timeout = options_.sendLimit;
        return r;
    };

    HttpResponse answer;
    // Tells the outer catch whether the authority has already taken the invoice when an exception
    // arrives.
    bool answeredOk = false;
    try {
        const bool standard = doc.text("invoice_type") == "standard";
        answer = http.send(request(standard));
        // Clearance switched off by the authority: the same document is reported instead, once.
        if (standard && answer.status == 303) answer = http.send(request(false));
        const std::string status = zatcaAnswerStatus(answer.status, answer.body);
        const bool ok = status == "accepted" || status == "reported_with_warnings";
        if (ok) {
            answeredOk = true;
            // The authority has the invoice: a failing local write is tried again and never turns the row
            // into "failed", which would report the sale a second time.
            for (int attempt = 1;; ++attempt) {
                // Attempts follow each other without a pause. If the third also fails, the
                // exception reaches the outer catch, which passes it on because answeredOk is set.
                try {
                    storeAnswer(invoiceId, status, answer.status, answer.body);
                    break;
                } catch (const std::exception&) {
                    if (attempt == 3) throw;
                }
            }
            return {true, status, std::to_string(answer.status), answer.body};
        }
        // Tried once only: if this write throws, the outer catch marks the row "failed" with the
        // error's text.
        storeAnswer(invoiceId, status, answer.status, answer.body);
        return {false, status, std::to_string(answer.status), zatcaStatusHeadline(answer.status, answer.body)};
    } catch (const std::exception& e) {
        if (answeredOk) throw;  // the row keeps its status; the next send is answered "already submitted"
        gateway_->execute("UPDATE zatca_docs SET status = 'failed', response_body = ? WHERE invoice_id = ?",
                          {std::string(e.what()), invoiceId});
        return {false, "failed", std::nullopt, std::string(e.what())};
    }
}

}  // namespace tesvar

#include <set>

namespace tesvar {

namespace {

// The ids of invoices whose submission runs, for the whole process.
struct InFlight {
    // Guards ids and is held just for the insert or the erase, so sends of different invoices can
    // overlap.
    std::mutex mutex;
    std::set<std::int64_t> ids;
};

InFlight& inFlight() {
    static InFlight set;
    return set;
}

}  // namespace

// An invoice with no recorded device counts as issued here.
bool ZatcaService::isInvoiceIssuedHere(std::int64_t invoiceId) {
    if (deviceCode_.empty()) return true;
    const std::string device = queryScalar(*gateway_, "SELECT device FROM invoices WHERE id = ?", {invoiceId})
                                   .value_or(Value())
                                   .toText();
    return device.empty() || device == deviceCode_;
}

// Rows passed in replace the query. A list that is given but empty means the invoice has no
// document yet, and the issuing device decides.
bool ZatcaService::isInvoiceOfThisDevice(std::int64_t invoiceId, const std::optional<Rows>& docRows) {
    if (deviceCode_.empty()) return true;
    const Rows rows = docRows ? *docRows : gateway_->query("SELECT egs FROM zatca_docs WHERE invoice_id = ?", {invoiceId});
    if (rows.empty()) return isInvoiceIssuedHere(invoiceId);
    const std::string egs = rows.front().text("egs");
    return egs.empty() || egs == deviceCode_;
}

ZatcaSubmitResult ZatcaService::submitZatcaOnce(std::int64_t invoiceId) {
    {
        std::lock_guard lock(inFlight().mutex);
        // If two threads send invoice 17, the second insert reports false and returns here. Leave
        // does not exist yet at that point, so the loser cannot erase the id the first thread
        // still holds.
        if (!inFlight().ids.insert(invoiceId).second)
            return {false, "in_flight", std::nullopt, std::string("إرسال هذه الفاتورة جارٍ الآن")};
    }
    // Frees the id on every way out, exceptions included; otherwise the invoice would stay
    // "in_flight" until the process ends. The lock above has to be released by then, as the
    // destructor takes the same non-recursive mutex.
    struct Leave {
        std::int64_t id;
        ~Leave() {
            std::lock_guard lock(inFlight().mutex);
            inFlight().ids.erase(id);
        }
    } leave{invoiceId};
    // A device sends only its own invoices, through its own link and chain.
    if (!isInvoiceOfThisDevice(invoiceId))
        return {false, "other_device", std::nullopt, std::string("هذه الفاتورة صادرةٌ من جهازٍ آخر — تُرسل منه بربطه وسلسلته")};
    return submitZatcaDocument(invoiceId);
}

}  // namespace tesvar
