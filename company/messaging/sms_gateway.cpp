#include "company/messaging/sms_gateway.h"

#include <cstdlib>

#include "company/messaging/whatsapp_outbox.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "core/net/http_client.h"
#include "core/secrets/crypto.h"
#include "core/secrets/secret_store.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {
namespace {

constexpr std::size_t kSmsResponseLimit = 500;
const std::string kProtected = "(قيمة محمية)";

std::string trimmedCopy(std::string_view text) { return std::string(utf8::trim(text)); }

std::string textOf(const SmsSettings& settings, std::string_view key) {
    return settings.find(key).value_or(std::string());
}

bool isHeaderTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    for (char allowed : std::string_view("!#$%&'*+-.^_`|~"))
        if (c == allowed) return true;
    return false;
}

bool holdsLineBreakOrNul(std::string_view text) {
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '\0') return true;
    return false;
}

// The name and value of the authorisation header: the text before its first ":" when that lies past the
// first character, and the text after it.
std::optional<std::pair<std::string, std::string>> splitAuthHeader(std::string_view header) {
    const std::size_t colon = header.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    return std::make_pair(trimmedCopy(header.substr(0, colon)), trimmedCopy(header.substr(colon + 1)));
}

struct SmsValues {
    std::string to, msg, sender, key;
};

// One left-to-right scan of the template: {to}, {msg}, {sender} and {key} are replaced by their encoded
// values; the inserted values are never looked at again.
template <class Encode>
std::string fillSmsPlaceholders(std::string_view templ, const SmsValues& values, Encode encode) {
    std::string out;
    out.reserve(templ.size() + values.msg.size());
    std::size_t i = 0;
    while (i < templ.size()) {
        if (templ[i] == '{') {
            const std::size_t close = templ.find('}', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view name = templ.substr(i + 1, close - i - 1);
                const std::string* value = name == "to"       ? &values.to
                                           : name == "msg"    ? &values.msg
                                           : name == "sender" ? &values.sender
                                           : name == "key"    ? &values.key
                                                              : nullptr;
                if (value) {
                    out += encode(*value);
                    i = close + 1;
                    continue;
                }
            }
        }
        out += templ[i];
        ++i;
    }
    return out;
}

// The host of an address, for failure texts: what lies between "//" and the next "/", "?" or "#", without
// any "user@" part.
std::string hostOf(std::string_view url) {
    std::size_t start = url.find("//");
    start = start == std::string_view::npos ? 0 : start + 2;
    std::size_t end = url.find_first_of("/?#", start);
    std::string_view authority = url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority = authority.substr(at + 1);
    return std::string(authority);
}

std::string failureKindText(HttpErrorKind kind) {
    switch (kind) {
    case HttpErrorKind::timeout: return "انتهت المهلة";
    case HttpErrorKind::connection: return "تعذّر الاتصال";
    case HttpErrorKind::refusedUrl: return "عنوان غير آمن";
    case HttpErrorKind::tooLarge: return "الرد أكبر من المسموح";
    case HttpErrorKind::other: break;
    }
    return "فشل الطلب";
}

std::string failureText(std::string_view url, std::string_view kind) {
    return "لم يصل الطلب إلى مزوّد الرسائل " + hostOf(url) + ": " + std::string(kind);
}

std::optional<std::int64_t> optionalInt(const Value& value) {
    if (value.isNull()) return std::nullopt;
    if (value.isInt()) return value.intValue();
    return static_cast<std::int64_t>(std::strtoll(value.toText().c_str(), nullptr, 10));
}

}  // namespace

std::optional<std::string> SmsSettings::find(std::string_view key) const {
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

SmsSettings loadSmsSettings(DataGateway& gateway) {
    SmsSettings settings;
    for (const Row& row : gateway.query("SELECT k, v FROM settings WHERE k LIKE 'sms.%' OR k = 'company.name'"))
        settings.values[row[std::size_t{0}].toText()] = row[std::size_t{1}].toText();
    return settings;
}

std::string smsGatewayUrl(const SmsSettings& settings) { return trimmedCopy(textOf(settings, "sms.url")); }

std::string smsMethod(const SmsSettings& settings) {
    const std::string method = utf8::asciiUpper(trimmedCopy(textOf(settings, "sms.method")));
    return method.empty() ? std::string("POST") : method;
}

std::string smsContentType(const SmsSettings& settings) {
    const std::string type = trimmedCopy(textOf(settings, "sms.content_type"));
    return type.empty() ? std::string("application/json") : type;
}

std::string smsBodyTemplate(const SmsSettings& settings) { return textOf(settings, "sms.body"); }
std::string smsAuthHeader(const SmsSettings& settings) { return trimmedCopy(textOf(settings, "sms.auth_header")); }
std::string smsSender(const SmsSettings& settings) { return trimmedCopy(textOf(settings, "sms.sender")); }
std::string smsSuccessMarker(const SmsSettings& settings) { return trimmedCopy(textOf(settings, "sms.success")); }

std::vector<std::string> smsSettingsProblems(const SmsSettings& settings, std::string_view key) {
    std::vector<std::string> problems;
    const std::string url = smsGatewayUrl(settings);
    if (url.empty()) problems.emplace_back(kSmsProblemUrl);
    if (!url.empty() && url.rfind("https://", 0) != 0) problems.emplace_back(kSmsProblemHttps);
    const std::string method = smsMethod(settings);
    if (method != "GET" && method != "POST") problems.emplace_back(kSmsProblemMethod);
    if (method == "POST" && utf8::trim(smsBodyTemplate(settings)).empty()) problems.emplace_back(kSmsProblemBody);
    const std::string header = smsAuthHeader(settings);
    if (!header.empty()) {
        bool valid = !holdsLineBreakOrNul(header) && !holdsLineBreakOrNul(key);
        if (const auto parts = splitAuthHeader(header)) {
            valid = valid && !parts->first.empty();
            for (char c : parts->first) valid = valid && isHeaderTokenChar(c);
        }
        if (!valid) problems.emplace_back(kSmsProblemHeader);
        // A literal credential typed into the header would sit in the company file and its backups.
        if (header.find("{key}") == std::string::npos) problems.emplace_back(kSmsProblemHeaderKey);
    }
    return problems;
}

std::string smsFormEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string smsJsonEscape(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 8);
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0x0F];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

SmsRequest buildSmsRequest(const SmsSettings& settings, std::string_view number, std::string_view text,
                           std::string_view key) {
    const SmsValues values{normalizeMobileIntl(number, "966"), std::string(text), smsSender(settings), std::string(key)};
    SmsRequest request;
    request.method = smsMethod(settings);
    request.url = fillSmsPlaceholders(smsGatewayUrl(settings), values, smsFormEncode);
    if (const auto parts = splitAuthHeader(smsAuthHeader(settings)))
        request.headers.emplace_back(parts->first,
                                     fillSmsPlaceholders(parts->second, values, [](const std::string& v) { return v; }));
    if (request.method == "POST") {
        const std::string type = smsContentType(settings);
        if (type.find("json") != std::string::npos)
            request.body = fillSmsPlaceholders(smsBodyTemplate(settings), values, smsJsonEscape);
        else
            request.body = fillSmsPlaceholders(smsBodyTemplate(settings), values, smsFormEncode);
        request.headers.emplace_back("Content-Type", type);
    }
    return request;
}

SmsReply postSmsRequest(const SmsRequest& request, const SmsTransport& transport) {
    // A test run never reaches a real provider, whatever address a fixture or a developer's settings hold.
    if (isTestRun()) {
        const std::string host = hostOf(request.url);
        const bool loopback = host.rfind("127.0.0.1", 0) == 0 || host.rfind("localhost", 0) == 0 || host.rfind("[::1]", 0) == 0;
        if (!loopback) throw std::runtime_error(failureText(request.url, "وضع الاختبار لا يرسل إلا إلى هذا الجهاز"));
    }
    HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    http.headers = request.headers;
    if (request.body) http.body = *request.body;
    http.connectTimeout = transport.connectTimeout;
    http.timeout = transport.connectTimeout + transport.replyTimeout;
    http.caFile = transport.caFile;
    http.httpsOnly = true;
    HttpResponse response;
    try {
        if (transport.http) {
            response = transport.http->send(http);
        } else {
            CurlHttpClient client;
            response = client.send(http);
        }
    } catch (const HttpError& e) {
        // libcurl's own text may quote the address; the journal and the user see the host and the kind only.
        throw std::runtime_error(failureText(request.url, failureKindText(e.kind())));
    }
    if (!crypto::isValidUtf8(reinterpret_cast<const std::uint8_t*>(response.body.data()), response.body.size()))
        throw std::runtime_error(failureText(request.url, "الرد ليس نصاً UTF-8 صالحاً"));
    return {response.status, std::move(response.body)};
}

std::string smsProviderKey() {
    if (const char* env = std::getenv(std::string(kSmsKeyEnvironment).c_str()); env && *env) return env;
    return deviceSecretStore().readSecret(kSmsKeySecretName).value_or(std::string());
}

bool sendSms(const SmsSender& sender, std::string_view number, std::string_view text, std::string_view kind,
             const SendSmsOptions& options) {
    if (!sender.gateway) throw DbException(kNoDatabaseMessage);
    DataGateway& db = *sender.gateway;
    const SmsSettings settings = options.settings ? *options.settings : loadSmsSettings(db);
    const std::string key = sender.providerKey ? sender.providerKey() : smsProviderKey();
    const std::vector<std::string> problems = smsSettingsProblems(settings, key);
    if (!problems.empty()) {
        std::string message(kSmsIncompletePrefix);
        for (std::size_t i = 0; i < problems.size(); ++i) message += (i ? "، " : "") + problems[i];
        throw BusinessRuleError(message);
    }
    const std::int64_t id = db.execute(
        "INSERT INTO sms_log (to_no, body, kind, ref_id, status, created_at, user_id) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {normalizeMobileIntl(number, "966"), std::string(text), std::string(kind), Value(options.refId), "pending",
         nowIsoText(), Value(options.userId)});
    std::string status = "failed";
    std::string response;
    try {
        const SmsReply reply = postSmsRequest(buildSmsRequest(settings, number, text, key), sender.transport);
        response = std::to_string(reply.status) + " " + reply.body;
        const std::string marker = smsSuccessMarker(settings);
        if (reply.status >= 200 && reply.status <= 299 && (marker.empty() || reply.body.find(marker) != std::string::npos))
            status = "sent";
    } catch (const std::exception& e) {
        response = e.what();
    }
    // A provider that echoes the request back must not put the key into the journal every log viewer and
    // backup carries.
    if (!key.empty()) {
        for (const std::string& form : {key, smsFormEncode(key)}) {
            for (std::size_t at = response.find(form); at != std::string::npos; at = response.find(form, at + kProtected.size()))
                response.replace(at, form.size(), kProtected);
        }
    }
    // Whole characters only: a cut in the middle of an Arabic letter would leave the column invalid UTF-8.
    if (utf8::length(response) > kSmsResponseLimit) response = std::string(utf8::prefix(response, kSmsResponseLimit));
    db.execute("UPDATE sms_log SET status = ?, response = ? WHERE id = ?", {status, response, id});
    return status == "sent";
}

std::vector<SmsLogRow> recentSmsLog(DataGateway& gateway, int limit) {
    std::vector<SmsLogRow> out;
    for (const Row& row : gateway.query("SELECT * FROM sms_log ORDER BY id DESC LIMIT ?", {limit})) {
        SmsLogRow r;
        r.id = optionalInt(row["id"]).value_or(0);
        r.toNo = row.text("to_no");
        r.body = row.text("body");
        r.kind = row.text("kind");
        r.refId = optionalInt(row["ref_id"]);
        r.status = row.text("status");
        r.response = row.text("response");
        r.createdAt = row.text("created_at");
        r.userId = optionalInt(row["user_id"]);
        out.push_back(std::move(r));
    }
    return out;
}

std::string fillMessageTemplate(std::string_view templ, const std::vector<std::pair<std::string, std::string>>& values) {
    std::string filled;
    std::size_t i = 0;
    while (i < templ.size()) {
        if (templ[i] == '{') {
            const std::size_t close = templ.find('}', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view name = templ.substr(i + 1, close - i - 1);
                const std::string* value = nullptr;
                for (const auto& [k, v] : values)
                    if (k == name) {
                        value = &v;
                        break;
                    }
                bool placeholder = !name.empty();
                for (char c : name) placeholder = placeholder && ((c >= 'a' && c <= 'z') || c == '_');
                if (value || placeholder) {
                    if (value) filled += *value;
                    i = close + 1;
                    continue;
                }
            }
        }
        filled += templ[i];
        ++i;
    }
    std::string collapsed;
    collapsed.reserve(filled.size());
    for (std::size_t j = 0; j < filled.size(); ++j) {
        if (filled[j] == ' ' && !collapsed.empty() && collapsed.back() == ' ' && j > 0 && filled[j - 1] == ' ') continue;
        collapsed += filled[j];
    }
    return trimmedCopy(collapsed);
}

std::string templateCompanyName(const std::map<std::string, std::string, std::less<>>& settings) {
    const auto it = settings.find("company.name");
    return it == settings.end() ? std::string() : it->second;
}

}  // namespace tesvar
