#pragma once
// The SMS gateway client and its journal. A message goes out at once, one request per message, to the HTTP
// gateway of the company's provider as the settings describe it (address, method, content type,
// authorisation header, sender, body template, success marker, with the placeholders {to}, {msg},
// {sender} and {key}). Every message is written to the company's sms_log as "pending" before the request
// and its outcome and the provider's reply are written back; only a 2xx answer (holding the success marker
// when one is set) is "sent".
//
// The provider key never sits in the company file: it comes from TESVAR_SMS_KEY, else from this device's
// secret store ("sms.key"), and reaches a request only where the authorisation header holds {key}. The
// template is scanned once, so a message or a number that itself reads "{key}" is sent as written. No
// redirect is followed, the certificate is always checked, and a failure's text names the host and the kind
// of failure only (never the address's query, a header or the key). Nothing here writes to the program log.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tesvar {

class DataGateway;
class HttpClient;

// The appointment reminder text used when none is set; the clinic's reminders fill its placeholders.
inline constexpr std::string_view kDefaultSmsReminderTemplate =
    "{clinic}\nتذكير بموعدك عند {doctor} يوم {date} الساعة {time}.\nللإلغاء اتصل بنا.";
// The device secret store's entry of the provider key.
inline constexpr std::string_view kSmsKeySecretName = "sms.key";
inline constexpr std::string_view kSmsKeyEnvironment = "TESVAR_SMS_KEY";

inline constexpr std::string_view kSmsIncompletePrefix = "إعداد الرسائل ناقص: ";
inline constexpr std::string_view kSmsProblemUrl = "عنوان مزوّد الرسائل";
inline constexpr std::string_view kSmsProblemHttps = "العنوان يجب أن يكون https";
inline constexpr std::string_view kSmsProblemMethod = "الطريقة GET أو POST";
inline constexpr std::string_view kSmsProblemBody = "قالب جسم الطلب";
inline constexpr std::string_view kSmsProblemHeader = "ترويسة التوثيق غير صالحة";
inline constexpr std::string_view kSmsProblemHeaderKey = "اكتب {key} في الترويسة وضع المفتاح في حقله";

// The gateway settings: a map from setting key to text (the sms.* keys and company.name), read from the
// company or taken from a dialog's unsaved fields.
struct SmsSettings {
    std::map<std::string, std::string, std::less<>> values;
    // The stored text, or none when the key is missing.
    std::optional<std::string> find(std::string_view key) const;
};

// "SELECT k, v FROM settings WHERE k LIKE 'sms.%' OR k = 'company.name'"; a null value as the empty text.
SmsSettings loadSmsSettings(DataGateway& gateway);

std::string smsGatewayUrl(const SmsSettings& settings);     // trimmed
// Trimmed and upper-cased; "POST" when missing or empty, which is what the settings dialog shows for an
// empty method.
std::string smsMethod(const SmsSettings& settings);
std::string smsContentType(const SmsSettings& settings);    // trimmed; "application/json" when missing or empty
std::string smsBodyTemplate(const SmsSettings& settings);   // as stored
std::string smsAuthHeader(const SmsSettings& settings);     // trimmed
std::string smsSender(const SmsSettings& settings);         // trimmed
std::string smsSuccessMarker(const SmsSettings& settings);  // trimmed

// What is missing or wrong, in this order: the address, https, the method, the POST body template, then the
// authorisation header: a name that is no header token or CR, LF or NUL in the header or the key
// (kSmsProblemHeader), and a header that names no {key} (kSmsProblemHeaderKey). Empty when complete.
std::vector<std::string> smsSettingsProblems(const SmsSettings& settings, std::string_view key = {});

struct SmsRequest {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // in insertion order
    std::optional<std::string> body;                           // none for GET
};

struct SmsReply {
    int status = 0;
    std::string body;
};

// The request of one message. Each placeholder of the templates is replaced in one left-to-right scan of
// the template: form-encoded in the address, raw in the header value, JSON-escaped (content type holding
// "json") or form-encoded in the body; values are never scanned again.
SmsRequest buildSmsRequest(const SmsSettings& settings, std::string_view number, std::string_view text,
                           std::string_view key);

// The form encoding of a query component: UTF-8 bytes; A–Z a–z 0–9 - . _ ~ kept; a blank "+"; any other
// byte "%XX" in upper case.
std::string smsFormEncode(std::string_view text);
// The text escaped as inside a JSON string, no quotation marks added.
std::string smsJsonEscape(std::string_view text);

// How a request travels. Tests shorten the limits and trust their own authority; in use both stay as they
// are (15 s to connect, 30 s for the reply, the system's authorities).
struct SmsTransport {
    std::shared_ptr<HttpClient> http;  // none: libcurl
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds replyTimeout{30000};
    std::string caFile;
};

// Sends the request and returns the status and the body read as UTF-8. Throws std::runtime_error with a
// text naming the host and the kind of failure (time limit, connection, invalid UTF-8, ...).
SmsReply postSmsRequest(const SmsRequest& request, const SmsTransport& transport = {});

// The provider key: TESVAR_SMS_KEY when set and not empty, else the device secret store's "sms.key", else
// empty.
std::string smsProviderKey();

struct SmsSender {
    std::shared_ptr<DataGateway> gateway;
    SmsTransport transport = {};
    std::function<std::string()> providerKey = {};  // none: smsProviderKey
};

struct SendSmsOptions {
    std::optional<SmsSettings> settings = std::nullopt;  // none: loaded now
    std::optional<std::int64_t> refId = std::nullopt;
    std::optional<std::int64_t> userId = std::nullopt;
};

// The whole send: refuses incomplete settings with BusinessRuleError kSmsIncompletePrefix + the problems
// joined by "، " before anything is written; journals the message "pending" (number in
// normalizeMobileIntl's form), sends, writes "sent" or "failed" with "<status> <body>" or the failure's text,
// cut to 500 characters (the key, should the provider echo it, replaced by "(قيمة محمية)"). True when the
// gateway accepted the message. Journal failures reach the caller as DbException; the gateway's do not.
bool sendSms(const SmsSender& sender, std::string_view number, std::string_view text, std::string_view kind,
             const SendSmsOptions& options = {});

struct SmsLogRow {
    std::int64_t id = 0;
    std::string toNo;
    std::string body;
    std::string kind;
    std::optional<std::int64_t> refId;
    std::string status;
    std::string response;
    std::string createdAt;
    std::optional<std::int64_t> userId;
};

// The newest 300 rows of sms_log, newest first.
std::vector<SmsLogRow> recentSmsLog(DataGateway& gateway, int limit = 300);

// Fills a text template of campaigns and automations: one scan of the template, each "{name}" of the map
// replaced by its value (values are not scanned again, so a name that reads "{offer}" stays as written),
// every other "{lower_case}" placeholder removed; then runs of two or more blanks become one, and the ends
// are trimmed.
std::string fillMessageTemplate(std::string_view templateText,
                                const std::vector<std::pair<std::string, std::string>>& values);

// company.name of a settings map, empty when missing: the name templates put into {clinic}.
std::string templateCompanyName(const std::map<std::string, std::string, std::less<>>& settings);

}  // namespace tesvar
