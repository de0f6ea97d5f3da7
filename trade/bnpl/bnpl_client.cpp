/*
 * Carries a provider request from a client to a transport and turns the answer into JSON or a
 * BnplError. sendBnplRequest calls the transport, which reports any HTTP status as a plain reply;
 * judging the status happens only in sendBnplRequest. The loose readers let callers walk nested
 * replies without checking each level.
 */
#include "trade/bnpl/bnpl_client.h"

#include <cstdint>
#include <ctime>

#include "core/net/http_client.h"
#include "core/secrets/crypto.h"
#include "core/format/numbers.h"
#include "core/format/outside_json.h"

namespace tesvar {

std::string BnplUrl::host() const {
    std::string rest = origin;
    const auto scheme = rest.find("://");
    if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
    const auto colon = rest.find(':');
    return colon == std::string::npos ? rest : rest.substr(0, colon);
}

BnplUrl bnplUrl(const std::string& origin, const std::string& path) { return BnplUrl{origin, path}; }

BnplHttpTransport::BnplHttpTransport()
    : client_(std::make_shared<CurlHttpClient>()), limit_(std::chrono::seconds(40)) {}

BnplHttpTransport::BnplHttpTransport(std::shared_ptr<HttpClient> client, std::string originOverride,
                                     std::chrono::milliseconds limit)
    : client_(std::move(client)), originOverride_(std::move(originOverride)), limit_(limit) {}

BnplReply BnplHttpTransport::send(const std::string& method, const BnplUrl& url, const BnplTextMap& headers,
                                  const std::optional<BnplJson>& body) {
    HttpRequest request;
    // Any method other than "GET" goes out as POST.
    request.method = method == "GET" ? "GET" : "POST";
    // The override replaces scheme, host and port together; the path stays the provider's own.
    request.url = (originOverride_.empty() ? url.origin : originOverride_) + url.path;
    for (const auto& [name, value] : headers) request.headers.emplace_back(name, value);
    if (request.method == "POST" && body) request.body = body->dump();
    request.timeout = limit_;
    const HttpResponse response = client_->send(request);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(response.body.data());
    // Checked before the body can become a JSON string, because nlohmann's dump() throws on
    // invalid UTF-8.
    if (!crypto::isValidUtf8(bytes, response.body.size()))
        throw std::runtime_error("the provider's reply is not UTF-8 text");
    BnplReply reply{response.status, nullptr};
    if (!response.body.empty()) {
        std::optional<BnplJson> parsed = parseOutsideJson<BnplJson>(response.body);
        reply.body = parsed ? std::move(*parsed) : BnplJson(response.body);
    }
    return reply;
}

// Returns a reference into `object`, or to a shared null, so calls can be nested: a missing level
// reads as null all the way down. The object must outlive the result.
const BnplJson& bnplMember(const BnplJson& object, const char* key) {
    static const BnplJson none;
    if (!object.is_object()) return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

// Strings are returned directly because dump() would add quotes and escapes.
std::string bnplText(const BnplJson& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

// Null, arrays and objects count as 0.
double bnplNumber(const BnplJson& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) return toDoubleOrZero(LooseValue(value.get<std::string>()));
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    return 0;
}

std::string bnplUtcNowText() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

BnplJson sendBnplRequest(BnplTransport& transport, const std::string& label, const std::string& method,
                         const BnplUrl& url, const BnplTextMap& headers, const std::optional<BnplJson>& body) {
    const BnplReply reply = transport.send(method, url, headers, body);
    if (reply.status >= 200 && reply.status <= 299)
        return reply.body.is_object() ? reply.body : BnplJson::object();
    std::string detail;
    if (reply.body.is_object()) {
        // The first key present wins, even if its value is null; the detail then stays empty.
        for (const char* key : {"message", "error", "errors"}) {
            if (reply.body.contains(key)) {
                detail = bnplText(reply.body[key]);
                break;
            }
        }
    } else if (reply.body.is_string()) {
        const auto text = reply.body.get<std::string>();
        std::size_t characters = 0;
        // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx). An Arabic
        // text of 150 letters takes 300 bytes and is still kept.
        for (unsigned char c : text)
            if ((c & 0xC0) != 0x80) ++characters;
        // Longer text, such as an HTML error page, is left out of the message.
        if (characters < 200) detail = text;
    }
    if (reply.status == 401 || reply.status == 403) throw BnplError("رفض " + label + " الدخول — تحقّق من المفتاح والإعداد");
    if (reply.status == 429) throw BnplError("طلبات كثيرة إلى " + label + " — حاول بعد ثوانٍ");
    std::string message = label + " (" + std::to_string(reply.status) + ")";
    if (!detail.empty()) message += ": " + detail;
    throw BnplError(message);
}

// The order of steps matters. "00966551234567" loses "00", then already starts with "966" and is
// returned; "0551234567" fails that check, loses its single zero and gains the code. A phone
// without digits yields the code alone.
std::string normalizeBnplPhone(const std::string& phone, const std::string& countryCode) {
    std::string digits;
    for (char c : phone)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.rfind("00", 0) == 0) digits = digits.substr(2);
    if (!countryCode.empty() && digits.rfind(countryCode, 0) == 0) return digits;
    if (!digits.empty() && digits[0] == '0') digits = digits.substr(1);
    return countryCode + digits;
}

// A null transport means live HTTP.
BnplClient::BnplClient(bool demo, std::shared_ptr<BnplTransport> transport)
    : demo_(demo), transport_(transport ? std::move(transport) : std::make_shared<BnplHttpTransport>()) {}

}  // namespace tesvar
