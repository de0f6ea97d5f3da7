/*
 * Turns a branch's facility card into authorised calls to the ministry's gateway: it reads the
 * card from the database, opens its sealed secret, trades id and secret for a bearer token, and
 * sends requests with that token. Replies are decoded to UTF-8 first, then read for messages,
 * duplicate marks and waiting times. The token cache and the last token error and status are
 * shared between threads under mutex_, which is released before a request goes out. Cards of one
 * licence share credentials: saving a card copies them to its siblings, and a refused card can
 * take over a sibling's newer secret.
 */
#include "tourism/ntmp/ntmp_client.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include "access/audit/audit_log.h"
#include "access/settings/settings_catalogue.h"
#include "core/dates/dates.h"
#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/outside_json.h"
#include "core/format/untrusted_text.h"
#include "core/format/utf8.h"
#include "core/net/host_probe.h"
#include "core/secrets/secret_store.h"
#include "core/secrets/settings_vault.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

using json = nlohmann::ordered_json;
using std::chrono::seconds;

namespace {

std::string lower(std::string_view text) { return utf8::asciiLower(text); }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string trimmed(std::string_view text) { return std::string(utf8::trim(text)); }

// The text form of a JSON value: a string as it stands, anything else as JSON.
std::string jsonText(const json& value) {
    // A string is returned without the quotes that dump would put around it.
    if (value.is_string()) return value.get<std::string>();
    // Null reads as empty text, so callers treat it like a missing value instead of showing the
    // word "null".
    if (value.is_null()) return {};
    // The replace handler matters: by default dump throws on bytes that are not UTF-8, and this
    // text comes from outside.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<json> parseJson(std::string_view text) { return parseOutsideJson<json>(text); }

// These marks show nothing on screen: soft hyphen, zero-width characters, direction marks and the
// byte order mark. An id pasted with one of them looks right but differs byte by byte, so
// cleanNtmpText drops them.
bool isInvisibleFormat(char32_t c) {
    return c == 0x00AD || c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           c == 0x2060 || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// Lifetimes of 90 seconds or less (missing included) count as 300; the token is dropped 60 seconds early. A
// lifetime beyond 30 days is read as 30 days, so no answer can push the expiry past what the clock holds.
seconds cachedLifetime(std::int64_t given) {
    constexpr std::int64_t longest = 30LL * 24 * 3600;
    // A missing lifetime arrives as 0 and gives 240 seconds, as does 90; 91 gives 31, and 3600
    // gives 3540.
    return seconds(given <= 90 ? 300 - 60 : std::min(given, longest) - 60);
}

// Reads the token's lifetime in seconds from a number or a string of digits. The result 0 means
// unknown, which cachedLifetime turns into its default.
std::int64_t lifetimeOf(const json& reply) {
    for (const char* key : {"expiresIn", "expires_in"}) {
        if (!reply.contains(key)) continue;
        const json& v = reply[key];
        if (v.is_number_integer()) return v.get<std::int64_t>();
        if (v.is_number()) return static_cast<std::int64_t>(v.get<double>());
        if (v.is_string()) {
            const std::string t = trimmed(v.get<std::string>());
            // Fewer than 12 digits always fit, so stoll cannot throw. "3600" gives 3600, while
            // "-5" and "1h" fail the digit test and end as 0.
            if (!t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                t.size() < 12)
                return std::stoll(t);
        }
        // The first key present decides: an unreadable expiresIn does not fall back to expires_in.
        return 0;
    }
    return 0;
}

// Takes the first of the three keys that is present and not null. A null key lets the search go
// on, but an empty string ends it with no token.
std::optional<std::string> tokenOf(const json& reply) {
    for (const char* key : {"accessToken", "access_token", "token"}) {
        if (!reply.contains(key) || reply[key].is_null()) continue;
        const std::string text = jsonText(reply[key]);
        if (text.empty()) return std::nullopt;
        return text;
    }
    return std::nullopt;
}

// Header names are compared without regard to case, as HTTP requires.
bool sameName(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

}  // namespace

// ---- Texts and replies ----

std::string cleanNtmpText(std::string_view text) {
    // Spaces are removed everywhere, not just at the ends, so "12 34" becomes "1234". Ids, secrets
    // and licence numbers all pass through here before they are compared or sent.
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        // next moves pos past one whole character, so start to pos covers exactly its bytes and a
        // kept character is copied unchanged.
        const char32_t c = utf8::next(text, pos);
        if (utf8::isSpace(c) || isInvisibleFormat(c) || c == U'\u0085' || c == U'\u180E') continue;
        out.append(text.substr(start, pos - start));
    }
    return out;
}

std::string cleanNtmpValue(const Value& value) { return value.isNull() ? std::string() : cleanNtmpText(value.toText()); }

// Makes the text usable as a single path segment: "a/b" becomes "a%2Fb", so a slash inside a
// facility id cannot start a new segment. A character of several bytes becomes one triplet for
// each byte.
std::string percentEncodeSegment(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a negative char would make the shift below index before the start
    // of the hex table.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    // "." and ".." are path steps, not names.
    if (out == "." || out == "..") {
        // Dots pass the unreserved test above unchanged, so these two texts are rewritten
        // separately; ".." gives "%2E%2E".
        std::string dots;
        for (std::size_t i = 0; i < out.size(); ++i) dots += "%2E";
        return dots;
    }
    return out;
}

// Anything but an array is sent as an empty list of lines. The batchId key is written with an
// explicit null, and the ordered JSON type keeps lines ahead of it.
json ledgerBatchBody(json lines) {
    json body = json::object();
    body["lines"] = lines.is_array() ? std::move(lines) : json::array();
    body["batchId"] = nullptr;
    return body;
}

// Picks the most readable explanation out of an error reply: the first named key with text that is
// not blank, then the first entry of errors, then the start of the raw body.
std::string replyErrorText(std::string_view body) {
    if (body.empty()) return {};
    if (const auto value = parseJson(body); value && value->is_object()) {
        for (const char* key : {"message", "detail", "title", "error", "errorMessage"}) {
            if (!value->contains(key)) continue;
            // An object or array under one of these keys is shown as its JSON, since jsonText
            // dumps whatever is not a string.
            const std::string text = trimmed(jsonText((*value)[key]));
            if (!text.empty()) return text;
        }
        if (value->contains("errors")) {
            const json& errors = (*value)["errors"];
            if (errors.is_array() && !errors.empty()) return jsonText(errors.front());
            // The first field's value is usually a list, so {"errors":{"lines":["too long"]}} is
            // shown as ["too long"], brackets included.
            if (errors.is_object() && !errors.empty()) return jsonText(errors.begin().value());
        }
    }
    return std::string(utf8::prefix(body, 200));
}

// The code is searched for in the raw text, so it is found under whatever key it stands and even
// when the body is not JSON.
bool requiresPriorTest(std::string_view body) { return contains(body, "NTMP_PRODUCTION_REQUIRES_PRIOR_TEST"); }

// Recognises a batch the ministry already holds by its error code or by common wordings.
// submitLedgerBatch counts a match as success. Only the English phrases need the lowered text; the
// Arabic word is tried with and without its shadda because the search compares bytes.
bool isDuplicateReply(std::string_view body) {
    if (contains(body, "NTMP_DUPLICATE_FACILITY_LEDGER_ID")) return true;
    const std::string low = lower(body);
    return contains(low, "duplicate") || contains(low, "already exist") || contains(low, "already submitted") ||
           contains(body, "مكرر") || contains(body, "مكرّر");
}

std::string submitErrorMessage(const HttpResponse& reply) {
    const std::string body = decodedReplyBody(reply);
    const std::string text = trimmed(body);
    // A blank body adds nothing, not even the dash, so the messages below can append detail
    // without checking it.
    const std::string detail = text.empty() ? std::string() : " — " + replyErrorText(text);
    const int s = reply.status;
    const std::string status = std::to_string(s);
    switch (s) {
    // The demand for a test batch may come as 400 or 422, so both cases look for it before they
    // call the data unacceptable.
    case 400:
        if (requiresPriorTest(body)) return "الوزارة تشترط نجاح دفعة تجربة قبل أول رفع حقيقي";
        return "رفضت الوزارة الدفعة (بيانات غير مقبولة)" + detail;
    case 401: return "الرمز غير مقبول — راجع معرّف المنشأة وسرّها" + detail;
    case 403: return "لا صلاحية على هذه المنشأة — تأكّد من موافقة صاحبها على طلب الوصول" + detail;
    case 404: return "المنشأة غير معروفة لدى الوزارة" + detail;
    case 409: return "الدفعة مرفوعة من قبل" + detail;
    case 422:
        if (requiresPriorTest(body)) return "الوزارة تشترط نجاح دفعة تجربة قبل أول رفع حقيقي";
        return "الدفعة لا تستوفي شروط الوزارة" + detail;
    case 429: return "طلبات كثيرة في وقت قصير — أعد المحاولة بعد قليل";
    default:
        // For server failures, as for 429, the ministry's own text is left out: the user can only
        // wait.
        if (s >= 500) return "عطل لدى الوزارة (" + status + ") — يُعاد لاحقاً";
        return "ردّت الوزارة بالرمز " + status + detail;
    }
}

std::string tokenErrorMessage(const HttpResponse& reply) {
    const std::string text = trimmed(decodedReplyBody(reply));
    std::string detail;
    // Only a body that starts as a JSON object is quoted. A proxy's HTML page or plain text is
    // dropped here, whereas submitErrorMessage shows the start of such a body.
    if (!text.empty() && text.front() == '{') {
        const std::string error = replyErrorText(text);
        if (!error.empty()) detail = " — " + error;
    }
    const int s = reply.status;
    const std::string status = std::to_string(s);
    switch (s) {
    case 400:
    case 401:
        return "رفضت الوزارة معرّف المنشأة أو سرّها (" + status + ")" + detail +
               " — أدخل السرّ الحالي من بوابة المطورين في «بيانات المنشأة»";
    case 403: return "الوزارة منعت طلب الرمز (403)" + detail;
    case 404: return "الوزارة لا تعرف هذه المنشأة (404)" + detail;
    case 429: return "طلبات كثيرة في وقت قصير — أعد المحاولة بعد قليل";
    default:
        if (s >= 500) return "عطل لدى الوزارة (" + status + ") — يُعاد لاحقاً";
        return "ردّت الوزارة بالرمز " + status + detail;
    }
}

// Returns the value of the first header with that name, as it came; callers trim or lower it
// themselves.
std::optional<std::string> replyHeader(const HttpResponse& reply, std::string_view name) {
    for (const auto& [key, value] : reply.headers)
        if (sameName(key, name)) return value;
    return std::nullopt;
}

std::string replyRequestId(const HttpResponse& reply) {
    // Stored with the day's result: a header value is outside text like the body.
    return replaceInvalidUtf8(trimmed(replyHeader(reply, "X-Request-Id").value_or("")));
}

namespace {

// Returns 1 to 12, or 0 for an unknown name, which parseHttpDate tests as false. The comparison is
// case-sensitive, like that of the day names.
int monthNumber(std::string_view name) {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (name == months[i]) return i + 1;
    return 0;
}

bool isDayName(std::string_view name, bool longForm) {
    static const char* shortNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* longNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    for (int i = 0; i < 7; ++i)
        if (name == (longForm ? longNames[i] : shortNames[i])) return true;
    return false;
}

// Reads exactly count digits. Signs, spaces and shorter or longer text are refused, which a stoi
// call would let through. Callers ask for four digits at most, so the int cannot overflow.
std::optional<int> digits(std::string_view text, std::size_t count) {
    if (text.size() != count) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "HH:MM:SS"
bool readClock(std::string_view text, int& h, int& m, int& s) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
    const auto hh = digits(text.substr(0, 2), 2), mm = digits(text.substr(3, 2), 2), ss = digits(text.substr(6, 2), 2);
    // Second 60 is allowed for a leap second; timegm later carries it into the next minute, so
    // 23:59:60 becomes 00:00:00 of the following day.
    if (!hh || !mm || !ss || *hh > 23 || *mm > 59 || *ss > 60) return false;
    h = *hh, m = *mm, s = *ss;
    return true;
}

// Runs of spaces count as one separator, so the padded day in "Nov  6" still gives one word. The
// views point into text and must not outlive it.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

std::optional<std::int64_t> epochOf(int year, int month, int day, int h, int m, int s) {
    // Without this check timegm would quietly carry an impossible day forward, turning 31 February
    // into a day in March.
    if (!isCalendarDay(year, month, day)) return std::nullopt;
    std::tm t{};
    t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day, t.tm_hour = h, t.tm_min = m, t.tm_sec = s;
    // timegm reads the fields as UTC, where mktime would apply the machine's time zone. 6 November
    // 1994 08:49:37 gives 784111777.
    return static_cast<std::int64_t>(::timegm(&t));
}

}  // namespace

// The number of words picks one of three HTTP date forms: six, four or five. The weekday must be a
// known name but is not checked against the date. Unreadable text gives no value.
std::optional<std::int64_t> parseHttpDate(std::string_view text) {
    const auto w = words(text);
    int h = 0, m = 0, s = 0;
    // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
    if (w.size() == 6 && w[0].size() == 4 && w[0].back() == ',' && isDayName(w[0].substr(0, 3), false) &&
        w[5] == "GMT") {
        const auto day = digits(w[1], 2), year = digits(w[3], 4);
        const int month = monthNumber(w[2]);
        if (day && year && month && readClock(w[4], h, m, s)) return epochOf(*year, month, *day, h, m, s);
        // The shape has already been recognised as the first form, so a bad field ends the attempt
        // instead of trying the others.
        return std::nullopt;
    }
    // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"; a two-digit year more than 50 years ahead is in the past.
    if (w.size() == 4 && w[0].size() > 1 && w[0].back() == ',' && isDayName(w[0].substr(0, w[0].size() - 1), true) &&
        w[3] == "GMT" && w[1].size() == 9 && w[1][2] == '-' && w[1][6] == '-') {
        const auto day = digits(w[1].substr(0, 2), 2), yy = digits(w[1].substr(7, 2), 2);
        const int month = monthNumber(w[1].substr(3, 3));
        if (!day || !yy || !month || !readClock(w[2], h, m, s)) return std::nullopt;
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        ::gmtime_r(&now, &utc);
        const int thisYear = utc.tm_year + 1900;
        // The two digits are first placed in the current century. If this year is 2025, 94 becomes
        // 2094, which lies beyond 2075 and so drops to 1994, while 70 stays 2070.
        int year = thisYear - thisYear % 100 + *yy;
        if (year > thisYear + 50) year -= 100;
        return epochOf(year, month, *day, h, m, s);
    }
    // asctime: "Sun Nov  6 08:49:37 1994"
    if (w.size() == 5 && isDayName(w[0], false) && monthNumber(w[1]) != 0 && (w[2].size() == 1 || w[2].size() == 2)) {
        const auto day = digits(w[2], w[2].size()), year = digits(w[4], 4);
        if (day && year && readClock(w[3], h, m, s)) return epochOf(*year, monthNumber(w[1]), *day, h, m, s);
    }
    return std::nullopt;
}

// Reads how long the ministry asks us to wait, given either as seconds or as an HTTP date. The
// answer is capped at one hour; a missing or unreadable header gives no value, which leaves the
// waiting time to the caller.
std::optional<seconds> replyRetryAfter(const HttpResponse& reply, std::chrono::system_clock::time_point now) {
    const std::string value = trimmed(replyHeader(reply, "Retry-After").value_or(""));
    if (value.empty()) return std::nullopt;
    std::string_view number = value;
    const bool negative = !number.empty() && number.front() == '-';
    if (negative || (!number.empty() && number.front() == '+')) number.remove_prefix(1);
    if (!number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // A negative count of seconds is read as the shortest wait, not as a missing header.
        if (negative) return seconds(1);
        std::int64_t n = 0;
        for (char c : number) {
            n = n * 10 + (c - '0');
            // Stopping as soon as the cap is passed also keeps n small, so a header of a hundred
            // digits cannot overflow it.
            if (n > 3600) return seconds(3600);
        }
        // "0" becomes 1 second, "120" stays 120.
        return seconds(std::clamp<std::int64_t>(n, 1, 3600));
    }
    const auto at = parseHttpDate(value);
    if (!at) return std::nullopt;
    // The header holds a wall-clock date, so it is compared with the system clock. A date already
    // past gives 0, meaning retry now; one two hours ahead gives 3600.
    const std::int64_t left = *at - std::chrono::duration_cast<seconds>(now.time_since_epoch()).count();
    return seconds(std::clamp<std::int64_t>(left, 0, 3600));
}

// Converts the body from the charset named in Content-Type to UTF-8. With no charset, or one that
// iconv does not know, the body is checked as UTF-8 instead. If clean is given, it ends false when
// some byte had to be replaced.
std::string decodedReplyBody(const HttpResponse& reply, bool* clean) {
    if (clean) *clean = true;
    // What the ministry sent as UTF-8 is checked as such: a byte that is no UTF-8 becomes the replacement
    // mark (and `clean` says so), never stored or shown as it came.
    const auto asUtf8 = [&]() {
        if (isValidUtf8(reply.body)) return reply.body;
        if (clean) *clean = false;
        return replaceInvalidUtf8(reply.body);
    };
    const std::string type = lower(replyHeader(reply, "Content-Type").value_or(""));
    const auto at = type.find("charset=");
    if (at == std::string::npos) return asUtf8();
    std::string charset = type.substr(at + 8);
    // Cuts off whatever follows the charset, such as a further parameter after a semicolon.
    charset = charset.substr(0, charset.find_first_of("; "));
    // Strips quotes: "utf-8" in quotes has its closing mark at position 6, so five characters are
    // taken. Without a closing mark, everything after the first is taken.
    if (!charset.empty() && charset.front() == '"') charset = charset.substr(1, charset.find('"', 1) - 1);
    if (charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "us-ascii") return asUtf8();
    iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return asUtf8();
    std::string out;
    // iconv wants a pointer to writable chars, so it reads from a copy and the reply stays
    // untouched.
    std::string in = reply.body;
    char* src = in.data();
    std::size_t left = in.size();
    char buffer[4096];
    // Each round converts as much as fits in the buffer, and iconv itself moves src and left
    // forward. E2BIG only means the buffer is full, so the next round continues from there.
    while (left > 0) {
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t rc = ::iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, dst - buffer);
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An unreadable byte: shown as the replacement mark, the rest still read.
            out += "\xEF\xBF\xBD";
            if (clean) *clean = false;
            // Stepping over one byte guarantees progress, also for a character cut off at the end
            // of the body, where iconv would otherwise stop at the same place forever.
            ++src;
            --left;
        }
    }
    ::iconv_close(cd);
    return out;
}

// ---- The client ----

NtmpClient::NtmpClient(std::shared_ptr<DataGateway> gateway, SettingsMap settings, NtmpClientOptions options)
    : gateway_(std::move(gateway)), settings_(std::move(settings)), options_(std::move(options)) {
    // The gateway is checked first, since nearly every method here uses it without a test of its
    // own.
    if (!gateway_) throw DbException(kNoDatabaseMessage);
    // Only options left empty get a default, so a caller can supply its own transport, clocks,
    // secret store or resolver.
    if (!options_.http) options_.http = std::make_shared<CurlHttpClient>();
    if (!options_.steadyNow) options_.steadyNow = [] { return std::chrono::steady_clock::now(); };
    if (!options_.systemNow) options_.systemNow = [] { return std::chrono::system_clock::now(); };
    // The store is held by plain pointer and not owned; one passed in must outlive the client.
    if (!options_.secretStore) options_.secretStore = &deviceSecretStore();
    if (!options_.resolves) options_.resolves = [](const std::string& host) { return resolveHostWithin(host, seconds(5)); };
}

std::unique_ptr<NtmpClient> initNtmpClient(std::shared_ptr<DataGateway> gateway, SettingsMap settings,
                                           NtmpClientOptions options) {
    return std::make_unique<NtmpClient>(std::move(gateway), std::move(settings), std::move(options));
}

std::string NtmpClient::deviceCode() const { return normalizeDeviceCode(getSetting(settings_, "device.code")); }

std::string NtmpClient::ntmpBaseUrl() const {
    std::string base = trimmed(settingOr(settings_, kNtmpBaseUrlKey, kNtmpDefaultBaseUrl));
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::string NtmpClient::addressOf(const std::string& path) const { return ntmpBaseUrl() + path; }

// Token requests and ledger requests both leave through here, so the address is checked again
// before every send. The HttpError thrown for a refused address becomes a message in
// submitLedgerBatch.
HttpResponse NtmpClient::sendChecked(HttpRequest request) const {
    // The secret and the ledger go nowhere but to an https gateway (this machine's loopback included).
    if (!isValidNtmpBaseUrl(ntmpBaseUrl())) throw HttpError(HttpErrorKind::refusedUrl, kInvalidNtmpBaseUrl);
    request.caFile = options_.caFile;
    return options_.http->send(request);
}

std::string NtmpClient::openSecret(const std::string& sealed) const {
    if (sealed.empty()) return {};
    // A secret that cannot be opened reads as empty, so the card then looks like one with no
    // secret instead of raising an error.
    return cleanNtmpText(openSettingSecret(vault(), sealed).value_or(""));
}

// Sealing and opening both build their vault here, so they work with the same device code and the
// same store.
SettingsVault NtmpClient::vault() const {
    return SettingsVault(getSetting(settings_, "device.code"), *options_.secretStore);
}

// Reads the branch's card and opens its secret. Reading can also write: an unbound card that holds
// a secret is bound to this device. No card gives no value.
std::optional<NtmpFacility> NtmpClient::facilityForBranch(std::int64_t branchId) {
    const Rows rows = gateway_->query("SELECT * FROM ntmp_facilities WHERE branch_id = ?", {branchId});
    if (rows.empty()) return std::nullopt;
    const Row& row = rows.front();
    NtmpFacility f;
    f.id = row.integer("id");
    f.branchId = row.integer("branch_id");
    f.licenseNo = row.text("license_no");
    f.isActive = toBoolOrFalse(row["is_active"]);
    f.testPassed = toBoolOrFalse(row["test_passed"]);
    f.deviceId = row.text("device_id");
    const std::string sealed = row.text("facility_secret");
    const std::string mine = deviceCode();
    // All three conditions are needed: the card has no device yet, this device has a code to bind
    // it to, and there is a secret worth binding.
    if (f.deviceId.empty() && !mine.empty() && !sealed.empty()) {
        try {
            gateway_->execute("UPDATE ntmp_facilities SET device_id = ? WHERE id = ?", {mine, f.id});
        } catch (const std::exception&) {
            // Binding is retried at the next read; the card reads the same either way.
        }
        f.deviceId = mine;
    }
    // If either code is unknown the card counts as our own; only two known, different codes make
    // it foreign.
    const bool foreign = !f.deviceId.empty() && !mine.empty() && f.deviceId != mine;
    // On a foreign device both id and secret stay empty, which is how checkFacilityReady comes to
    // its answer about another device.
    if (!foreign) {
        f.facilitySecret = openSecret(sealed);
        f.facilityId = cleanNtmpValue(row["facility_id"]);
    }
    return f;
}

// Runs the checks in order and returns the message of the first that fails, so the user is led
// through the setup one step at a time.
NtmpReadiness NtmpClient::checkFacilityReady(std::int64_t branchId) {
    if (getSetting(settings_, "ntmp.enabled") != "1") return {false, "الرفع المالي لوزارة السياحة غير مفعّل"};
    const auto f = facilityForBranch(branchId);
    if (!f) return {false, "لم تُضبط بيانات المنشأة — أدخل معرّف المنشأة وسرّها"};
    if (!f->isActive) return {false, "المنشأة موقوفة في إعدادات الرفع"};
    if (!f->facilityId.empty() && !f->facilitySecret.empty()) {
        if (queryInt(*gateway_, "SELECT COUNT(*) FROM ntmp_map") == 0)
            return {false, "لم تُطابَق الحسابات بعد — افتح «الرفع المالي لوزارة السياحة» واضغط «مطابقة كل الحسابات»"};
        const auto code = queryScalar(*gateway_, "SELECT code FROM currencies WHERE is_base = 1 LIMIT 1");
        const std::string base = utf8::asciiUpper(code ? code->toText() : std::string());
        // A file with no base currency passes; only a known currency other than SAR is refused.
        if (!base.empty() && base != "SAR")
            return {false, "عملة الأساس في هذا الملف (" + base + ") وليست الريال السعودي — الوزارة تستقبل بالريال"};
        return {true, ""};
    }
    // This point is reached only when id or secret is empty. The device is checked first because a
    // foreign card always looks empty here, and "incomplete" would be the wrong explanation.
    const std::string mine = deviceCode();
    if (!f->deviceId.empty() && !mine.empty() && f->deviceId != mine)
        return {false, "هذا الربط صادرٌ لجهاز آخر (" + f->deviceId +
                           ") — الرفع من جهاز واحد لكل منشأة، وإلّا رُفعت الدفعة مرّتين"};
    return {false, "معرّف المنشأة أو سرّها ناقص"};
}

// Returns a cached token or asks for a new one. No value means the card is not usable or the
// ministry gave no token; a failed connection throws HttpError instead.
std::optional<std::string> NtmpClient::getFacilityToken(const NtmpFacility& facility) {
    {
        std::lock_guard lock(mutex_);
        // The cache is keyed by facility id alone, so a token obtained with an earlier secret is
        // still served until it expires or is dropped. This is why saveFacilityCard clears the
        // cache.
        if (const auto it = tokenCache_.find(facility.facilityId);
            it != tokenCache_.end() && it->second.second > options_.steadyNow())
            return it->second.first;
        if (!facility.isUsable()) return std::nullopt;
        // The old failure is cleared before the request, so if sending throws, nobody reads a
        // previous attempt's error as this one's.
        lastTokenError_.reset();
        lastTokenStatus_.reset();
    }
    json body = json::object();
    body["facilityId"] = facility.facilityId;
    body["facilitySecret"] = facility.facilitySecret;
    HttpRequest request;
    request.method = "POST";
    request.url = addressOf(kNtmpTokenPath);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    request.timeout = options_.tokenTimeout;
    const HttpResponse reply = sendChecked(std::move(request));

    std::lock_guard lock(mutex_);
    if (reply.status == 200 || reply.status == 201) {
        const auto value = parseJson(decodedReplyBody(reply));
        const auto token = value && value->is_object() ? tokenOf(*value) : std::nullopt;
        if (!token) {
            // Only the error is set, not the status: the credentials were accepted, so
            // recoverFacilityCredentials must not take this for a refusal.
            lastTokenError_ = NtmpTokenError{std::nullopt, "ردّت الوزارة بلا رمز دخول"};
            return std::nullopt;
        }
        // The expiry uses the steady clock, so changing the computer's time neither prolongs nor
        // shortens it.
        tokenCache_[facility.facilityId] = {*token, options_.steadyNow() + cachedLifetime(lifetimeOf(*value))};
        return token;
    }
    lastTokenStatus_ = reply.status;
    lastTokenError_ = NtmpTokenError{replyRetryAfter(reply, options_.systemNow()), tokenErrorMessage(reply)};
    return std::nullopt;
}

// Sends one authorised request. No value means no token could be had, and the reason is then in
// lastTokenError_; any HTTP answer, errors included, is returned as it came.
std::optional<HttpResponse> NtmpClient::ntmpRequest(const NtmpFacility& facility, const std::string& method,
                                                    const std::string& path,
                                                    const std::vector<std::pair<std::string, std::string>>& headers,
                                                    const std::optional<json>& body) {
    // The second round exists only for a token the ministry no longer accepts.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto token = getFacilityToken(facility);
        if (!token) return std::nullopt;
        HttpRequest request;
        request.url = addressOf(path);
        request.timeout = options_.requestTimeout;
        request.headers = {{"Authorization", "Bearer " + *token}};
        const bool post = method == "POST";
        // Every method other than POST is sent as GET, and a body given with it is ignored.
        request.method = post ? "POST" : "GET";
        if (post && body) {
            request.headers.emplace_back("Content-Type", "application/json");
            request.body = body->dump(-1, ' ', false, json::error_handler_t::replace);
        }
        for (const auto& [name, value] : headers) {
            // A caller's header replaces the standard one of the same name, whatever its case, so
            // the name is not sent twice.
            std::erase_if(request.headers, [&](const auto& h) { return sameName(h.first, name); });
            request.headers.emplace_back(name, value);
        }
        HttpResponse reply = sendChecked(std::move(request));
        // A first 401 drops the cached token so that the next round fetches a fresh one. A second
        // 401 is returned to the caller, which prevents an endless loop.
        if (reply.status == 401 && attempt == 0) {
            std::lock_guard lock(mutex_);
            tokenCache_.erase(facility.facilityId);
            continue;
        }
        return reply;
    }
    return std::nullopt;  // not reached
}

// Turns the last token failure into a result for the screen, with any waiting time the ministry
// asked for. The general text is used when no failure was recorded.
NtmpCallResult NtmpClient::tokenFailureResult() const {
    std::lock_guard lock(mutex_);
    NtmpCallResult r;
    if (!lastTokenError_) {
        r.message = "تعذّر الحصول على رمز الدخول — راجع المعرّف والسرّ";
    } else {
        r.message = "تعذّر الحصول على رمز الدخول: " + lastTokenError_->message;
        r.retryAfter = lastTokenError_->retryAfter;
    }
    return r;
}

// Uploads one batch and describes the outcome. Transport failures come back as a message with ok
// left unset, so the caller need not catch HttpError.
NtmpCallResult NtmpClient::submitLedgerBatch(const NtmpFacility& facility, const json& body, bool test) {
    NtmpCallResult r;
    if (!facility.isUsable()) {
        r.message = "بيانات المنشأة ناقصة";
        return r;
    }
    std::optional<HttpResponse> reply;
    try {
        std::vector<std::pair<std::string, std::string>> headers;
        // A test batch differs from a real one only by this header; address and body are the same.
        if (test) headers.emplace_back(kNtmpModeHeader, "test");
        reply = ntmpRequest(facility, "POST", kNtmpSubmitPath + percentEncodeSegment(facility.facilityId), headers, body);
    } catch (const HttpError& e) {
        if (e.kind() == HttpErrorKind::timeout)
            r.message = kNtmpTimedOut;
        else if (e.kind() == HttpErrorKind::refusedUrl)
            r.message = kInvalidNtmpBaseUrl;
        else
            r.message = kNtmpUnreachable;
        return r;
    }
    if (!reply) return tokenFailureResult();
    const std::string text = decodedReplyBody(*reply);
    // A duplicate counts as success because the ministry already holds the lines. If an upload
    // times out after arriving, the repeat gets 409 and ends as ok with duplicate set.
    r.duplicate = reply->status == 409 || isDuplicateReply(text);
    r.ok = reply->status == 200 || reply->status == 201 || reply->status == 202 || r.duplicate;
    if (r.ok)
        r.message = r.duplicate ? "كانت مرفوعةً من قبل" : test ? "نجحت دفعة التجربة" : "قُبلت الدفعة";
    else
        r.message = submitErrorMessage(*reply);
    // Set only on failure, so an accepted batch does not ask for a test even if its reply mentions
    // the code.
    r.requiresTest = !r.ok && requiresPriorTest(text);
    r.requestId = replyRequestId(*reply);
    r.retryAfter = replyRetryAfter(*reply, options_.systemNow());
    r.statusText = std::to_string(reply->status);
    r.body = text;
    return r;
}

// The error belongs to the client, not to one facility: the next token request for another card
// overwrites it. Read it right after the call it concerns.
std::optional<NtmpTokenError> NtmpClient::lastTokenError() const {
    std::lock_guard lock(mutex_);
    return lastTokenError_;
}

std::optional<int> NtmpClient::lastTokenStatus() const {
    std::lock_guard lock(mutex_);
    return lastTokenStatus_;
}

void NtmpClient::clearTokenCache() {
    std::lock_guard lock(mutex_);
    tokenCache_.clear();
}

// Expired tokens are counted too, because they stay in the map until they are replaced or dropped.
std::size_t NtmpClient::cachedTokenCount() const {
    std::lock_guard lock(mutex_);
    return tokenCache_.size();
}

// The time returned may already be past, for the same reason; no value means no token is held.
std::optional<std::chrono::steady_clock::time_point> NtmpClient::tokenExpiry(const std::string& facilityId) const {
    std::lock_guard lock(mutex_);
    const auto it = tokenCache_.find(facilityId);
    if (it == tokenCache_.end()) return std::nullopt;
    return it->second.second;
}

// Checks only that the host name resolves; no connection is opened, so true does not promise that
// the gateway answers.
bool NtmpClient::canReachNtmpGateway() const {
    std::string host = httpsAddressHost(ntmpBaseUrl());
    // An IPv6 host is written in brackets inside an address but resolved without them: "[::1]"
    // becomes "::1".
    if (host.size() >= 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    if (host.empty()) return false;
    try {
        return options_.resolves(host);
    } catch (...) {
        return false;
    }
}

// Finds the other cards of a licence, lowest branch first. A blank licence matches nothing;
// otherwise all cards without one would be taken for siblings.
Rows NtmpClient::sameLicenceCards(const std::string& licenceNo, std::int64_t excludedCardId) {
    const std::string key = cleanNtmpText(licenceNo);
    if (key.empty()) return {};
    const std::string mine = deviceCode();
    Rows kept;
    for (Row& row : gateway_->query("SELECT * FROM ntmp_facilities WHERE id <> ? AND TRIM(COALESCE(license_no, '')) <> '' "
                                    "ORDER BY branch_id",
                                    {excludedCardId})) {
        // The match is made here and not in SQL because stored numbers may hold spaces or
        // invisible marks that only cleanNtmpValue removes.
        if (cleanNtmpValue(row["license_no"]) != key) continue;
        const std::string device = row.text("device_id");
        // Cards of another device are left out: their secrets are sealed with that device's key
        // and could not be opened here.
        if (device.empty() || mine.empty() || device == mine) kept.push_back(std::move(row));
    }
    return kept;
}

// The secret is copied still sealed, together with its device id. The two must travel together, as
// the device id tells which device can open it.
SqlStatement NtmpClient::copyCredentialsStatement(const Row& source, std::int64_t targetCardId) const {
    return SqlStatement("UPDATE ntmp_facilities SET facility_id = ?, facility_secret = ?, device_id = ?, updated_at = ? "
                        "WHERE id = ?",
                        {source["facility_id"], source["facility_secret"], source["device_id"], nowIsoText(), targetCardId});
}

// Returns the card to use for uploading: the given one if it works or cannot be helped, otherwise
// the same card with the newer secret of a sibling. Connection failures pass through as HttpError.
NtmpFacility NtmpClient::recoverFacilityCredentials(const NtmpFacility& facility) {
    if (!facility.isUsable() || trimmed(facility.licenseNo).empty()) return facility;
    if (getFacilityToken(facility)) return facility;
    const auto status = lastTokenStatus();
    // Only 400 and 401 mean that the ministry refused the credentials. After an outage or a rate
    // limit another secret would not help.
    if (status != 400 && status != 401) return facility;
    // Each sibling tried below overwrites the last error, so this card's own is kept and put back
    // if none of them works.
    const auto ownError = lastTokenError();
    for (const Row& row : sameLicenceCards(facility.licenseNo, facility.id)) {
        const auto candidate = facilityForBranch(row.integer("branch_id"));
        if (!candidate || !candidate->isActive || candidate->facilityId.empty() || candidate->facilitySecret.empty())
            continue;
        // The same id and secret were refused a moment ago, so asking again is pointless.
        if (candidate->facilityId == facility.facilityId && candidate->facilitySecret == facility.facilitySecret) continue;
        // Only a rotated secret of the same facility is taken over: a card of another facility id (a
        // mistyped licence) must never send this branch's ledger under someone else's identity.
        if (candidate->facilityId != facility.facilityId) continue;
        // The sibling's secret must earn a token before it is copied. That token is cached under
        // the shared id, so the next upload uses it at once.
        if (!getFacilityToken(*candidate)) continue;
        // The copy is made from row, which still holds the sealed secret; candidate holds it
        // opened and must not be written back.
        gateway_->batch({copyCredentialsStatement(row, facility.id)});
        writeAuditLog("ntmp_facility",
                      {.entity = "ntmp_facilities",
                       .entityId = facility.id,
                       .details = "رُدّ سرّ بطاقة الفرع " + std::to_string(facility.branchId) +
                                  " فأخذت معرّف المنشأة وسرّها من بطاقة الفرع " + std::to_string(candidate->branchId) +
                                  " للرخصة نفسها"});
        // The card is read again so that the caller gets the new secret opened.
        return facilityForBranch(facility.branchId).value_or(facility);
    }
    // Locked only now, because getFacilityToken takes the same mutex inside the loop.
    std::lock_guard lock(mutex_);
    lastTokenError_ = ownError;
    lastTokenStatus_ = status;
    return facility;
}

std::map<std::int64_t, std::string> NtmpClient::loadOwnMappings() {
    std::map<std::int64_t, std::string> out;
    for (const Row& row : gateway_->query("SELECT account_id, account_number FROM ntmp_map"))
        out[row.integer("account_id")] = row.text("account_number");
    return out;
}

// Gives each account the ministry number it reports under: its own mapping, or else that of the
// nearest mapped ancestor. Accounts with neither are absent from the result.
std::map<std::int64_t, std::string> NtmpClient::effectiveAccountNumbers() {
    // An empty list of active numbers switches the filter off. Otherwise a mapping to an inactive
    // number is ignored and the account inherits from its ancestors.
    std::set<std::string> active;
    for (const Row& row : gateway_->query("SELECT account_number FROM ntmp_accounts WHERE is_active = 1"))
        active.insert(row.text("account_number"));
    std::map<std::int64_t, std::string> direct;
    for (auto& [id, number] : loadOwnMappings())
        if (active.empty() || active.count(number)) direct.emplace(id, number);
    std::map<std::int64_t, std::int64_t> parent;
    for (const Row& row : gateway_->query("SELECT id, parent_id FROM accounts"))
        parent[row.integer("id")] = row.integer("parent_id");
    std::map<std::int64_t, std::string> result = direct;
    // Say 10 lies under 5 and 5 under 1. If only 1 is mapped, to "4100", all three get "4100"; if
    // 5 is mapped to "4110", 10 takes "4110" instead.
    for (const auto& [id, up] : parent) {
        if (direct.count(id)) continue;
        // Remembering the visited accounts ends the climb when parents form a ring, such as 7
        // under 8 and 8 under 7.
        std::set<std::int64_t> seen{id};
        for (std::int64_t p = up; p != 0 && seen.insert(p).second;) {
            if (const auto hit = direct.find(p); hit != direct.end()) {
                result[id] = hit->second;
                break;
            }
            const auto next = parent.find(p);
            // A parent that is not in the table ends the climb like a root does, with 0.
            p = next == parent.end() ? 0 : next->second;
        }
    }
    return result;
}

// The left join keeps a card in the list even when its branch row is missing; its code and name
// are then null.
Rows NtmpClient::listNtmpFacilities() {
    return gateway_->query("SELECT f.*, b.code AS branch_code, b.name AS branch_name FROM ntmp_facilities f "
                           "LEFT JOIN branches b ON b.id = f.branch_id ORDER BY f.branch_id");
}

// Saves a branch's card and keeps the cards of the same licence in step, in one transaction. A
// blank secret means "keep the stored one", so the screen need not show it again.
void NtmpClient::saveFacilityCard(std::int64_t branchId, const std::string& facilityId, const std::string& secret,
                                  const std::string& licenceNo) {
    const std::string cleanId = cleanNtmpText(facilityId);
    const std::string cleanSecret = cleanNtmpText(secret);
    const std::string mine = deviceCode();
    // A secret sealed without a device code would be bound to no device, and every device would upload it.
    if (!cleanSecret.empty() && mine.empty()) throw ValidationError(kNtmpNoDeviceCode);
    const std::string sealedNew =
        cleanSecret.empty() ? std::string() : sealSettingSecret(vault(), cleanSecret);

    struct Copy {
        std::int64_t cardId;
        std::string details;
    };
    std::vector<Copy> audits;
    gateway_->transaction([&] {
        // Emptied at the start of the body so that running it again would not record the same
        // copies twice.
        audits.clear();
        const Rows old = gateway_->query("SELECT * FROM ntmp_facilities WHERE branch_id = ?", {branchId});
        const Row oldCard = old.empty() ? Row() : old.front();
        const std::int64_t oldId = old.empty() ? 0 : oldCard.integer("id");
        std::string storedSecret = cleanSecret.empty() ? oldCard.text("facility_secret") : sealedNew;
        // Only a newly typed secret moves the card to this device; without one, the old seal and
        // its old binding stay together.
        std::string device = !cleanSecret.empty() && !mine.empty() ? mine : oldCard.text("device_id");
        std::string storedId = cleanId;
        const std::string now = nowIsoText();

        // The siblings are read before the write, so a remote gateway (whose transaction reads do not see its
        // own writes) finds the same cards; the saved card itself is left out by its branch.
        Rows siblings;
        for (Row& row : sameLicenceCards(licenceNo, oldId))
            if (row.integer("branch_id") != branchId) siblings.push_back(std::move(row));

        std::vector<SqlStatement> writes;
        std::optional<std::int64_t> takenFrom;
        if (storedSecret.empty()) {
            // A new card of a known licence takes the credentials of the first sibling that holds a secret.
            for (const Row& sibling : siblings) {
                if (sibling.text("facility_secret").empty()) continue;
                // The sibling's id replaces the typed one as well, since its secret is valid only
                // with its own id.
                storedId = sibling.text("facility_id");
                storedSecret = sibling.text("facility_secret");
                device = sibling.text("device_id");
                takenFrom = sibling.integer("branch_id");
                break;
            }
        }
        const ValueMap row = {{"branch_id", branchId},
                              {"license_no", licenceNo},
                              {"facility_id", storedId},
                              {"facility_secret", storedSecret},
                              {"device_id", device.empty() ? Value() : Value(device)},
                              {"is_active", 1},
                              {"updated_at", now}};
        writes.push_back(old.empty() ? buildInsertStatement("ntmp_facilities", row)
                                     : buildUpdateStatement("ntmp_facilities", row, "id = ?", {oldId}));
        // Editing just the licence, for example, leaves id and secret as they were, so the
        // siblings are not rewritten.
        const bool unchangedCredentials = cleanSecret.empty() && cleanId == oldCard.text("facility_id");
        // Credentials just taken from a sibling are not spread further, and an empty secret is not
        // copied over a sibling's working one.
        if (!storedSecret.empty() && !takenFrom && !unchangedCredentials) {
            for (const Row& sibling : siblings) {
                writes.emplace_back("UPDATE ntmp_facilities SET facility_id = ?, facility_secret = ?, device_id = ?, "
                                    "updated_at = ? WHERE id = ?",
                                    Args{storedId, storedSecret, device.empty() ? Value() : Value(device), now,
                                         sibling.integer("id")});
                audits.push_back({sibling.integer("id"),
                                  "نُسخ معرّف المنشأة وسرّها من بطاقة الفرع " + std::to_string(branchId) +
                                      " إلى بطاقة الفرع " + sibling.text("branch_id") + " للرخصة نفسها"});
            }
        }
        if (takenFrom) {
            // For a new card oldId is 0, since its id is not known yet; the audit entry below is
            // then written without an entity id.
            audits.push_back({oldId, "أخذت بطاقة الفرع " + std::to_string(branchId) +
                                         " معرّف المنشأة وسرّها من بطاقة الفرع " + std::to_string(*takenFrom) +
                                         " للرخصة نفسها"});
        }
        // The card and its siblings are written in one batch, so they change together.
        gateway_->batch(writes);
    });
    // Cached tokens may belong to the replaced secret. This and the audit entries come after the
    // transaction, so a failed save drops no token and records no copy.
    clearTokenCache();
    for (const Copy& copy : audits) {
        AuditFields fields{.entity = "ntmp_facilities", .details = copy.details};
        if (copy.cardId > 0) fields.entityId = copy.cardId;
        writeAuditLog("ntmp_facility", fields);
    }
}

}  // namespace tesvar
