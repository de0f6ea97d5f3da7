/*
 * Fetches a prescription from Wasfaty and reports its dispense, both through wasfatyRequest, which
 * sends one request and hands back the status with a decoded body. The two public operations first
 * require complete settings, then build the address and headers from settings_, and judge the
 * status themselves. A fetched body goes on to parseWasfatyReply and an identity check; a report's
 * body is read just for the text of a failure. The methods are const and keep nothing between
 * calls, so a caller carries the fetched prescription over to the report.
 */
#include "health/pharmacy/wasfaty_client.h"

#include <cstdio>
#include <ctime>

#include "core/format/utf8.h"
#include "core/net/http_client.h"
#include "health/pharmacy/pharmacy_errors.h"

namespace tesvar {
namespace {

using json = nlohmann::ordered_json;

// The transport's failure as the pharmacist reads it: about Wasfaty, never about another service.
std::string wasfatyTransportText(const HttpError& error) {
    // Kinds with no sentence of their own leave the switch and get the general one below it, so a
    // new kind still yields a text.
    switch (error.kind()) {
    case HttpErrorKind::timeout:
        return "انتهت مهلة الاتصال بوصفتي — لم يُحفظ شيء";
    case HttpErrorKind::connection:
        return "تعذّر الاتصال بوصفتي — تحقّق من الشبكة والعنوان";
    case HttpErrorKind::refusedUrl:
        return "عنوان واجهة وصفتي غير مضبوط (https)";
    case HttpErrorKind::tooLarge:
        return "ردّ وصفتي أكبر من المسموح — لم يُقرأ";
    case HttpErrorKind::other:
        break;
    }
    return "فشل الاتصال بوصفتي";
}

}  // namespace

// One item per drug, in the prescription's order; dose and itemId are not carried over. A caller
// that dispensed other quantities builds its own list instead.
std::vector<WasfatyDispenseItem> wasfatyItemsOf(const WasfatyPrescription& prescription) {
    std::vector<WasfatyDispenseItem> items;
    for (const WasfatyDrug& d : prescription.drugs) items.push_back({d.sfdaCode, d.drug, d.qty});
    return items;
}

WasfatyClient::WasfatyClient(WasfatySettings settings, std::shared_ptr<HttpClient> http, WasfatyClientOptions options)
    : settings_(std::move(settings)), http_(std::move(http)), options_(std::move(options)) {}

// A 4xx or 5xx status is returned like a 200, because 404 means different things to the two
// callers. A body passed with "GET" is ignored.
std::pair<int, json> WasfatyClient::wasfatyRequest(std::string_view method, const std::string& url,
                                                   const std::vector<std::pair<std::string, std::string>>& headers,
                                                   const std::optional<json>& body) const {
    HttpRequest request;
    request.method = std::string(method);
    request.url = url;
    request.headers = headers;
    // The replace handler puts U+FFFD in place of invalid UTF-8; the default handler would throw a
    // JSON exception here, which is not a StateFailure.
    if (method != "GET" && body) request.body = body->dump(-1, ' ', false, json::error_handler_t::replace);
    request.timeout = options_.timeout;
    request.maxBodyBytes = options_.maxReplyBytes;
    request.maxResponseBytes = options_.maxReplyBytes;
    request.caFile = options_.caFile;
    request.httpsOnly = true;
    request.maxRedirects = 0;
    HttpResponse response;
    try {
        response = http_->send(request);
    } catch (const HttpError& e) {
        throw StateFailure(wasfatyTransportText(e));
    }
    auto decoded = decodeWasfatyBody(response.body);
    // An empty result stands for nesting that is too deep and nothing else: text that is not JSON
    // comes back as a JSON string.
    if (!decoded) throw StateFailure("ردّ وصفتي متداخل أكثر من المسموح — لم يُقرأ");
    return {response.status, std::move(*decoded)};
}

std::optional<WasfatyPrescription> WasfatyClient::fetchWasfatyPrescription(std::string_view prescriptionNo,
                                                                           std::string_view nationalId) const {
    settings_.requireWasfatyConfigured();
    const auto [status, reply] = wasfatyRequest(
        "GET", settings_.wasfatyUrl("wasfaty.fetch_path", nationalId, prescriptionNo), settings_.wasfatyHeaders(), std::nullopt);
    // Tested ahead of the 2xx range, or an unknown number would be thrown as a failed reply.
    if (status == 404) return std::nullopt;
    if (status < 200 || status >= 300) throw StateFailure(wasfatyErrorText(status, reply));
    // A body that opens as JSON and does not read as JSON (a number beyond any double such as 1e309, a cut
    // text) is a refused reply, never "not found".
    if (reply.is_string()) {
        // A string here is either undecodable text or a body that was itself a JSON string. Text
        // that opens with neither a bracket nor '<', and an empty body, pass on to the parser,
        // which returns nothing for a non-object.
        const std::string_view text = utf8::trim(reply.get_ref<const std::string&>());
        if (!text.empty() && (text.front() == '{' || text.front() == '['))
            throw StateFailure("ردّ وصفتي على الوصفة " + std::string(prescriptionNo) +
                               " ليس JSON صالحاً (رقمٌ خارج المدى أو نصٌّ مقطوع) — لم يُقرأ");
        // A page of a proxy or a portal (HTML, or XML) answered in the platform's place: not "not found".
        if (!text.empty() && text.front() == '<')
            throw StateFailure("ردّ وصفتي على الوصفة " + std::string(prescriptionNo) +
                               " صفحة HTML أو XML وليس الردّ المنتظر (JSON) — لم يُقرأ");
    }
    auto prescription = parseWasfatyReply(reply, nationalId, prescriptionNo);
    // The parser fills a missing identity with nationalId, so the comparison can fail only when
    // the reply names an identity of its own. It is an exact text comparison.
    if (prescription && !nationalId.empty() && !prescription->idNo.empty() && prescription->idNo != nationalId)
        throw StateFailure("الوصفة " + std::string(prescriptionNo) + " ليست لهذه الهوية");
    return prescription;
}

// Number and identity come from the prescription, quantities from items. The reference is built
// from the dispense id: 42 gives "PH42", the same on a repeated report, while dispensed_at is read
// anew at each call.
json WasfatyClient::wasfatyDispenseBody(const WasfatyPrescription& prescription, std::int64_t dispenseId,
                                        const std::vector<WasfatyDispenseItem>& items) const {
    json body = json::object();
    body["pharmacy_id"] = settings_.wasfatySetting("wasfaty.pharmacy_id");
    body["prescription_no"] = prescription.extNo;
    body["national_id"] = prescription.idNo;
    body["dispense_ref"] = "PH" + std::to_string(dispenseId);
    body["dispensed_at"] = nowWithMicroseconds();
    json list = json::array();
    for (const WasfatyDispenseItem& item : items) {
        json o = json::object();
        // A drug without a code keeps the key with a null value, so the items share one shape.
        o["sfda_code"] = item.sfdaCode ? json(*item.sfdaCode) : json(nullptr);
        o["name"] = item.name;
        o["quantity"] = item.quantity;
        list.push_back(std::move(o));
    }
    body["items"] = std::move(list);
    return body;
}

void WasfatyClient::sendWasfatyDispense(const WasfatyPrescription& prescription, std::int64_t dispenseId,
                                        const std::vector<WasfatyDispenseItem>& items) const {
    settings_.requireWasfatyConfigured();
    const auto [status, reply] =
        wasfatyRequest("POST", settings_.wasfatyUrl("wasfaty.dispense_path", prescription.idNo, prescription.extNo),
                       settings_.wasfatyHeaders(), wasfatyDispenseBody(prescription, dispenseId, items));
    // Here 404 is a failure like the rest: the dispense was not accepted.
    if (status < 200 || status >= 300) throw StateFailure(wasfatyErrorText(status, reply));
}

std::string WasfatyClient::nowWithMicroseconds() const {
    const auto now = options_.clock ? options_.clock() : std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Keeps just the part below one second: a moment 1000042 microseconds after the epoch leaves
    // 42, printed as ".000042".
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    // localtime_r fills this caller's own struct, where localtime would share one static buffer
    // between threads. The text carries local time with no zone offset.
    std::tm local{};
    localtime_r(&seconds, &local);
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<long long>(micros < 0 ? micros + 1000000 : micros));
    return out;
}

}  // namespace tesvar
