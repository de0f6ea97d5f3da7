/*
 * Speaks HTTP to an access terminal and turns its XML and JSON answers into device facts, punches
 * and users. The four device operations all go through isapiRequest, which sends, answers a 401
 * challenge and retries, then hands the status and body back for the caller to judge. The
 * challenge, its nonce count, the Basic switch and the refusal flag live in the object, so a
 * sign-in won by one call serves the next and a refusal ends them all. fetchPunches needs the
 * serial number and runs readInfo first when it is not yet known. The free functions hold the
 * text, time and digest rules and keep no state.
 */
#include "hr/devices/isapi_client.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <ctime>
#include <nlohmann/json.hpp>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/format/outside_json.h"
#include "core/net/http_client.h"
#include "hr/devices/device_text.h"

namespace tesvar {

namespace {

// The cast to unsigned char is needed: std::tolower is undefined for the negative values a plain
// char can hold. isapiRequest compares header names, the scheme and the stale flag through this,
// as their letter case may vary.
std::string lowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string upperText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// EVP_EncodeBlock also writes a closing NUL, hence the extra byte. Five bytes reserve 4 * ((5 + 2)
// / 3) + 1 = 9, the call returns 8, and the resize drops the NUL.
std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string twoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Rounds the day down for moments before day zero, so the second of the day stays within 0..86399:
// t = -1 gives day -1 and s = 86399, that is 23:59:59. Plain division would give day 0 and a
// negative time.
std::string isoLocal(LocalSeconds t) {
    const std::int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    const DateTime d = civilFromDays(days);
    const std::int64_t s = t - days * 86400;
    return std::to_string(d.year) + "-" + twoDigits(d.month) + "-" + twoDigits(d.day) + "T" + twoDigits(static_cast<int>(s / 3600)) + ":" +
           twoDigits(static_cast<int>(s / 60 % 60)) + ":" + twoDigits(static_cast<int>(s % 60));
}

// This computer's offset from UTC, in seconds, at a local wall-clock moment.
long utcOffsetAt(LocalSeconds t) {
    const std::int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    const DateTime d = civilFromDays(days);
    const std::int64_t s = t - days * 86400;
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = static_cast<int>(s / 3600);
    tm.tm_min = static_cast<int>(s / 60 % 60);
    tm.tm_sec = static_cast<int>(s % 60);
    // -1 lets mktime decide whether summer time applies at that moment; a fixed 0 or 1 would shift
    // the offset by the summer-time difference for part of the year.
    tm.tm_isdst = -1;
    const std::time_t moment = std::mktime(&tm);
    std::tm local{};
    localtime_r(&moment, &local);
    return local.tm_gmtoff;
}

// The wall clock as day number * 86400 plus the second of the day, with no zone applied. isoLocal
// takes the same count apart again, so values from both sides can be added and compared.
LocalSeconds systemNow() {
    const DateTime t = localNow();
    return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

std::string jsonText(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    // Unsigned first: a number past the signed range is also "integer" to the JSON library.
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (const auto whole = truncatedInt64(d); whole && static_cast<double>(*whole) == d) return std::to_string(*whole);
        return v.dump();
    }
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    return {};
}

// None for a value that does not fit or is no number, instead of a wrapped one. An unsigned number
// above INT64_MAX is turned away before the cast.
std::optional<std::int64_t> jsonInt(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) return truncatedInt64(v.get<double>());
    if (v.is_string()) {
        try {
            std::size_t used = 0;
            const std::string s = deviceTrim(v.get<std::string>());
            const long long n = std::stoll(s, &used);
            // The whole text must be the number: "12a" stops after 2 of 3 characters and gives
            // none. Empty, non-numeric and overflowing texts make stoll throw, which ends in none
            // as well.
            if (used == s.size()) return n;
        } catch (...) {
        }
    }
    return std::nullopt;
}

// A terminal's JSON answer; one that is no JSON, or nests beyond the shared limit, is the terminal's fault in
// the user's words, never the parser's text.
nlohmann::json terminalJson(std::string_view body) {
    auto doc = parseOutsideJson(validUtf8(body));
    if (!doc) throw DeviceError(std::string(kIsapiUnreadableAnswer));
    return std::move(*doc);
}

// Values of an event's "minor" field that fetchPunches must not count as punches. Adding a number
// here drops those events from later readings; an event without a minor is not affected.
const std::set<std::int64_t>& refusedVerifications() {
    static const std::set<std::int64_t> minors = {3, 6, 7, 8, 9, 39, 41, 76};
    return minors;
}

}  // namespace

std::string isapiBaseAddress(std::string_view host, int port) {
    if (port == 443) return "https://" + std::string(host);
    if (port == 80) return "http://" + std::string(host);
    return "http://" + std::string(host) + ":" + std::to_string(port);
}

// For `Digest realm="a b", nonce=xyz` the word Digest is passed over because a blank follows it,
// then realm gives `a b` and nonce gives `xyz`. The scheme word is therefore not in the map, and
// isapiRequest looks for it in the header itself.
std::map<std::string, std::string> parseAuthChallenge(std::string_view header) {
    // Every name=value pair: a name of letters, digits and "_" directly before "=", and a value either quoted
    // (to the next quote) or running to the next comma or blank. One pass, no backtracking, whatever its length.
    const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::map<std::string, std::string> out;
    const std::size_t n = header.size();
    std::size_t i = 0;
    while (i < n) {
        if (!isWord(header[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && isWord(header[end])) ++end;
        if (end >= n || header[end] != '=') {
            i = end;
            continue;
        }
        const std::string name(header.substr(i, end - i));
        std::size_t at = end + 1;
        if (at < n && header[at] == '"') {
            // A quoted value may hold commas and blanks, as in qop="auth,auth-int". Without a
            // closing quote the value is read as an unquoted one, opening quote included, so the
            // scan still moves forward.
            const std::size_t close = header.find('"', at + 1);
            if (close != std::string_view::npos) {
                out[name] = std::string(header.substr(at + 1, close - at - 1));
                i = close + 1;
                continue;
            }
        }
        const std::size_t from = at;
        while (at < n && header[at] != ',' && !isBlank(header[at])) ++at;
        out[name] = std::string(header.substr(from, at - from));
        i = at;
    }
    return out;
}

// Two lower-case digits for each byte, high half first: 0x0a gives "0a". The case matters, as
// digestAuthorization hashes these texts again and the terminal must reach the same result.
std::string md5Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

// Hashes user, realm and password into ha1, method and uri into ha2, and both with the nonce into
// the response. The method and uri must be exactly those of the request sent, or the terminal
// computes another response and refuses correct credentials.
std::string digestAuthorization(const DigestChallenge& c, std::string_view user, std::string_view password,
                                std::string_view method, std::string_view uri, std::uint32_t nc, std::string_view cnonce) {
    char ncText[9];
    // Eight hex digits padded with zeros, so 1 becomes "00000001"; the ninth byte is for the
    // closing NUL. The same text goes into the hash and the header, where the two must agree.
    std::snprintf(ncText, sizeof ncText, "%08x", nc);
    const std::string realm = c.realm.value_or(""), nonce = c.nonce.value_or("");
    std::string ha1 = md5Hex(std::string(user) + ":" + realm + ":" + std::string(password));
    // The session variant hashes the first result once more with both nonces, so ha1 then changes
    // with each cnonce and cannot be kept between requests.
    if (c.algorithm && upperText(*c.algorithm) == "MD5-SESS") ha1 = md5Hex(ha1 + ":" + nonce + ":" + std::string(cnonce));
    const std::string ha2 = md5Hex(std::string(method) + ":" + std::string(uri));
    bool auth = false;
    // qop is a list of choices: "auth,auth-int" is cut at the comma and its first entry selects
    // auth. Whole entries are compared, so "auth-int" alone does not count as "auth", and the
    // response is then built without nc and cnonce.
    if (c.qop) {
        std::string_view list = *c.qop;
        while (!list.empty()) {
            const auto comma = list.find(',');
            if (deviceTrim(list.substr(0, comma)) == "auth") auth = true;
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        }
    }
    const std::string response = auth ? md5Hex(ha1 + ":" + nonce + ":" + ncText + ":" + std::string(cnonce) + ":auth:" + ha2)
                                      : md5Hex(ha1 + ":" + nonce + ":" + ha2);
    std::string h = "Digest username=\"" + std::string(user) + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
                    "\", uri=\"" + std::string(uri) + "\", algorithm=" + c.algorithm.value_or("MD5") + ", response=\"" +
                    response + "\"";
    if (auth) h += ", qop=auth, nc=" + std::string(ncText) + ", cnonce=\"" + std::string(cnonce) + "\"";
    // The opaque value goes back unchanged, and only when the terminal gave one.
    if (c.opaque) h += ", opaque=\"" + *c.opaque + "\"";
    return h;
}

// A plain search, not an XML parser: the opening tag must be written exactly as <tag>, so one with
// attributes is not found. The first match decides; if it holds child elements the answer is none,
// and no later match is tried.
std::optional<std::string> xmlTagText(std::string_view xml, std::string_view tag) {
    const std::string open = "<" + std::string(tag) + ">", closing = "</" + std::string(tag) + ">";
    const auto at = xml.find(open);
    if (at == std::string_view::npos) return std::nullopt;
    const auto from = at + open.size();
    const auto end = xml.find(closing, from);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view inner = xml.substr(from, end - from);
    if (inner.find('<') != std::string_view::npos) return std::nullopt;
    return deviceTrim(inner);
}

// "2024-05-01T08:30:00+03:00" is cut to "2024-05-01T08:30:00" before reading. The second test also
// turns away a readable time that isPunchMoment does not accept, so callers get either a usable
// moment or none.
std::optional<LocalSeconds> parseDeviceTime(std::string_view text) {
    if (text.size() < 19) return std::nullopt;
    const std::optional<LocalSeconds> t = parsePunchTime(text.substr(0, 19));
    if (!t || !isPunchMoment(*t)) return std::nullopt;
    return t;
}

std::string formatIsapiTime(LocalSeconds t) {
    const long offset = utcOffsetAt(t);
    // The sign is written apart so that both parts are taken from a positive number: -12600
    // seconds gives 3 and 30, written "-03:30".
    const long a = offset < 0 ? -offset : offset;
    return isoLocal(t) + (offset < 0 ? "-" : "+") + twoDigits(static_cast<int>(a / 3600)) + ":" + twoDigits(static_cast<int>(a / 60 % 60));
}

// The match is exact, letter case included. An absent or unknown status gives none, not 0, because
// 0 already means checkIn.
std::optional<std::int64_t> punchStateFromText(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    static const std::map<std::string, std::int64_t, std::less<>> states = {
        {"checkIn", 0}, {"checkOut", 1}, {"breakOut", 2}, {"breakIn", 3}, {"overtimeIn", 4}, {"overtimeOut", 5}};
    const auto found = states.find(*text);
    return found == states.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
}

// The initialisers read the members host_, port_ and options_, not the parameters, which have been
// moved from by then. That relies on the class declaring base_ after them; members are initialised
// in declaration order.
IsapiDeviceClient::IsapiDeviceClient(std::string host, int port, std::string user, std::string password,
                                     DeviceProgress onProgress, IsapiOptions options)
    : host_(std::move(host)), port_(port), user_(std::move(user)), password_(std::move(password)),
      onProgress_(std::move(onProgress)), options_(std::move(options)),
      base_(options_.baseAddress.empty() ? isapiBaseAddress(host_, port_) : options_.baseAddress) {
    // A client passed in the options is borrowed and must outlive this object; the one made here
    // belongs to ownHttp_ and goes with it.
    if (options_.http) {
        http_ = options_.http;
    } else {
        ownHttp_ = std::make_unique<CurlHttpClient>();
        http_ = ownHttp_.get();
    }
}

// Defined here and not in the header because ownHttp_ deletes an HttpClient, a type the header
// only declares.
IsapiDeviceClient::~IsapiDeviceClient() { close(); }

void IsapiDeviceClient::log(const std::string& line) const {
    if (onProgress_) onProgress_(line);
}

LocalSeconds IsapiDeviceClient::now() const { return options_.now ? options_.now() : systemNow(); }

// Gives twice as many characters as bytes: 8 bytes make the 16-digit cnonce, 4 bytes the 8-digit
// search id. A failing generator throws, so no request goes out with a predictable value.
std::string IsapiDeviceClient::randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    auto* data = reinterpret_cast<unsigned char*>(raw.data());
    if (options_.random) {
        options_.random(data, bytes);
    } else if (RAND_bytes(data, static_cast<int>(bytes)) != 1) {
        throw DeviceError("تعذّر توليد رقمٍ عشوائيٍّ آمن");
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

// None until the terminal has sent a challenge, so the first request carries no credentials. Each
// digest made raises the count, since the terminal expects a higher nc for every use of the same
// nonce.
std::optional<std::string> IsapiDeviceClient::authorizationHeader(const std::string& method, const std::string& path) {
    if (useBasic_) return "Basic " + base64(user_ + ":" + password_);
    if (!challenge_.nonce) return std::nullopt;
    ++nonceCount_;
    return digestAuthorization(challenge_, user_, password_, method, path, nonceCount_, randomHex(8));
}

// A usual first call takes two rounds: no credentials and a 401, then the digest and the answer.
// Later calls start with the stored challenge and normally need one. The third round is for a
// nonce that expired in between. Statuses other than 401 are returned, not thrown, so callers must
// check for 200 themselves.
IsapiDeviceClient::Answer IsapiDeviceClient::isapiRequest(const std::string& method, const std::string& path,
                                                          const std::optional<std::string>& body,
                                                          const std::string& contentType) {
    // Once set, the flag is not cleared for the life of the object, and nothing more is sent.
    // Trying again with corrected credentials takes a new client.
    if (refused_) throw DeviceError(kIsapiStillRefused, true);
    const bool https = base_.rfind("https://", 0) == 0;
    if (https && options_.pinnedKey.empty()) throw DeviceError(kIsapiKeyNotPinned);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Built anew in each round, because the authorization depends on the challenge and count
        // that the previous round may have changed.
        HttpRequest request;
        request.method = method;
        request.url = base_ + path;
        if (body) {
            request.headers.emplace_back("Content-Type", contentType);
            request.body = *body;
        }
        const std::optional<std::string> authorization = authorizationHeader(method, path);
        if (authorization) request.headers.emplace_back("Authorization", *authorization);
        request.connectTimeout = options_.timeout;
        // The whole exchange gets twice the connect limit: 30 seconds with the default of 15.
        request.timeout = options_.timeout * 2;
        request.maxBodyBytes = kIsapiMaxBody;
        if (https) {
            request.httpsOnly = true;
            request.pinnedPublicKey = options_.pinnedKey;
        } else {
            request.plainHttpHost = host_;
        }
        log("→ " + method + " " + path);
        HttpResponse response;
        try {
            response = http_->send(request);
        } catch (const HttpError& e) {
            // Transport failures become DeviceError so callers handle one type. They leave
            // refused_ unset, as an unreachable terminal says nothing about the password and a
            // later call may try again.
            const std::string detail = e.detail().empty() ? std::string(e.what()) : e.detail();
            if (e.kind() == HttpErrorKind::timeout) throw DeviceError("لم يردّ الجهاز " + host_ + " في الوقت");
            if (e.kind() == HttpErrorKind::connection) throw DeviceError("تعذّر الاتصال بالجهاز " + host_ + " — " + detail);
            if (e.kind() == HttpErrorKind::tooLarge) throw DeviceError("ردّ الجهاز أكبر من المسموح — لم يُقرأ");
            throw DeviceError(e.what());
        }
        // Kept before the status is looked at, so the key is known even when the sign-in then
        // fails.
        if (https && !response.peerKeySha256.empty()) peerKey_ = response.peerKeySha256;
        log("← " + std::to_string(response.status) + " [" + std::to_string(response.body.size()) + "]");
        if (response.status != 401) return {response.status, std::move(response.body)};
        std::string header;
        for (const auto& [name, value] : response.headers)
            if (lowerText(name) == "www-authenticate") header = value;
        const auto params = parseAuthChallenge(header);
        const auto stale = params.find("stale");
        // A 401 to credentials just sent means they are wrong, unless stale=true says that merely
        // the nonce ran out. Only then is another round allowed; retrying in the other case would
        // add failed sign-ins to the account.
        if (authorization && (stale == params.end() || lowerText(stale->second) != "true")) {
            refused_ = true;
            throw DeviceError(kIsapiCredentialsRefused, true);
        }
        if (lowerText(deviceTrim(header)).rfind("basic", 0) == 0) {
            // Must come before useBasic_ is set: the next round would otherwise send the password
            // readable on plain http.
            if (!https) throw DeviceError(kIsapiBasicOverHttp);
            useBasic_ = true;
        } else {
            const auto take = [&](const char* name) {
                const auto found = params.find(name);
                return found == params.end() ? std::nullopt : std::optional<std::string>(found->second);
            };
            challenge_ = {take("realm"), take("nonce"), take("opaque"), take("qop"), take("algorithm")};
            // The count belongs to the nonce, so a new nonce starts again and its first use goes
            // out as 00000001.
            nonceCount_ = 0;
        }
    }
    // Reached when three rounds all ended in 401 without a clear refusal, for example when the
    // challenge has no nonce to answer. refused_ stays unset here.
    throw DeviceError(kIsapiLoginRefused);
}

DeviceInfo IsapiDeviceClient::readInfo() {
    const Answer info = isapiRequest("GET", "/ISAPI/System/deviceInfo");
    if (info.status != 200) throw DeviceError("لم يُعطِ الجهازُ معلوماتِه (" + std::to_string(info.status) + ")");
    const std::string xml = validUtf8(info.body);
    DeviceInfo out;
    out.serial = xmlTagText(xml, "serialNumber").value_or("");
    // Stored even when the element is missing, as an empty text, so fetchPunches does not ask
    // again. It is set before the clock request, whose failure must not lose it.
    serial_ = out.serial;
    // The clock is optional: a timeout, another status or an unreadable answer leaves out.clock
    // empty and the rest is still returned. A refusal of the credentials is passed on, since the
    // caller has to know of it.
    try {
        const Answer time = isapiRequest("GET", "/ISAPI/System/time");
        if (time.status == 200) {
            if (validUtf8(time.body) != time.body) throw DeviceError("ساعة الجهاز ليست نصّاً صالحاً");
            if (const auto local = xmlTagText(time.body, "localTime")) out.clock = parseDeviceTime(*local);
        }
    } catch (const DeviceError& e) {
        if (e.accessRefused()) throw;
    }
    out.model = xmlTagText(xml, "model").value_or(xmlTagText(xml, "deviceName").value_or(""));
    out.firmware = xmlTagText(xml, "firmwareVersion").value_or("");
    return out;
}

// The first 19 characters drop the UTC offset, so the terminal receives the bare wall-clock time,
// such as 2024-05-01T08:30:00, to show as it stands.
void IsapiDeviceClient::setClock(LocalSeconds localTime) {
    const std::string body = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Time version=\"2.0\" xmlns=\"") +
                             kIsapiTimeNamespace + "\"><timeMode>manual</timeMode><localTime>" +
                             formatIsapiTime(localTime).substr(0, 19) + "</localTime></Time>";
    const Answer a = isapiRequest("PUT", "/ISAPI/System/time", body, "application/xml");
    if (a.status != 200) throw DeviceError("رفض الجهازُ ضبطَ الساعة (" + std::to_string(a.status) + ")");
}

// Reads page by page and returns the punches in the order the terminal gave them. A failed request
// or an unreadable answer throws, and the pages read before it are lost to the caller; valid JSON
// without an AcsEvent object just ends the reading.
std::vector<RawPunch> IsapiDeviceClient::fetchPunches(std::optional<LocalSeconds> since) {
    // The serial number is written into each punch below, where serial_ is dereferenced without a
    // test.
    if (!serial_) readInfo();
    const LocalSeconds at = now();
    // Without a starting moment the last 60 days are read. The end lies one day ahead, so events
    // from a terminal whose clock runs up to a day fast still fall inside.
    const std::string from = formatIsapiTime(since.value_or(at - 60 * 86400));
    const std::string to = formatIsapiTime(at + 86400);
    // One id for all pages: it marks them as parts of the same search, in which only the position
    // moves.
    const std::string searchId = randomHex(4);
    std::int64_t position = 0;
    std::set<std::string> seen;
    std::vector<RawPunch> out;
    for (int page = 0; page < 20000; ++page) {
        nlohmann::ordered_json cond;
        cond["searchID"] = searchId;
        cond["searchResultPosition"] = position;
        cond["maxResults"] = 30;
        cond["major"] = 5;
        cond["minor"] = 0;
        cond["startTime"] = from;
        cond["endTime"] = to;
        nlohmann::ordered_json body;
        body["AcsEventCond"] = cond;
        const Answer a = isapiRequest("POST", "/ISAPI/AccessControl/AcsEvent?format=json", body.dump());
        if (a.status != 200) throw DeviceError("رفض الجهازُ طلبَ الأحداث (" + std::to_string(a.status) + ")");
        const nlohmann::json doc = terminalJson(a.body);
        if (!doc.is_object() || !doc.contains("AcsEvent") || !doc["AcsEvent"].is_object()) break;
        const nlohmann::json& events = doc["AcsEvent"];
        const nlohmann::json list = events.contains("InfoList") && events["InfoList"].is_array() ? events["InfoList"]
                                                                                                 : nlohmann::json::array();
        std::size_t fresh = 0;
        for (const nlohmann::json& item : list) {
            if (!item.is_object()) continue;
            // The text form of the number is preferred, the other field is the fallback. An event
            // with neither, with "0" or with an overlong PIN names no user to record a punch for
            // and is skipped.
            std::string pin = item.contains("employeeNoString") ? deviceTrim(jsonText(item["employeeNoString"])) : "";
            if (pin.empty() && item.contains("employeeNo")) pin = deviceTrim(jsonText(item["employeeNo"]));
            if (pin.empty() || pin == "0" || pin.size() > kMaxPunchPinLength) continue;
            const std::optional<std::int64_t> minor = item.contains("minor") ? jsonInt(item["minor"]) : std::nullopt;
            if (minor && refusedVerifications().count(*minor)) continue;
            const std::string time = item.contains("time") ? jsonText(item["time"]) : "";
            const auto moment = parseDeviceTime(time);
            if (!moment) continue;
            // Event number, PIN and time without its zone, as in "1042|17|2024-05-01T08:30:00". An
            // event repeated on a later page is dropped by it; where serialNo is missing, PIN and
            // time alone tell events apart.
            const std::string key =
                (item.contains("serialNo") ? jsonText(item["serialNo"]) : "") + "|" + pin + "|" + time.substr(0, 19);
            if (!seen.insert(key).second) continue;
            ++fresh;
            RawPunch p;
            p.pin = pin;
            p.time = *moment;
            p.deviceSn = *serial_;
            std::optional<std::string> status;
            if (item.contains("attendanceStatus") && item["attendanceStatus"].is_string())
                status = item["attendanceStatus"].get<std::string>();
            p.state = punchStateFromText(status ? std::optional<std::string_view>(*status) : std::nullopt);
            // Keeps the event's code beside the punch, as "minor=1", or "minor=null" when the
            // terminal sent none.
            p.raw = "minor=" + (minor ? std::to_string(*minor) : std::string("null"));
            out.push_back(std::move(p));
        }
        // Tested after a whole page, so the result can pass the limit by the rest of that page.
        // What was read is returned, not thrown away.
        if (out.size() >= kIsapiMaxEvents) {
            log("events " + std::to_string(out.size()) + " — stop");
            break;
        }
        // The number of entries in this page as the terminal states it, or the length of the list
        // when it does not. It moves the position, so full pages start at 0, 30, 60. A number that
        // does not fit becomes 0 and ends the reading.
        const std::int64_t matches = events.contains("numOfMatches") && events["numOfMatches"].is_number()
                                         ? jsonInt(events["numOfMatches"]).value_or(0)
                                         : static_cast<std::int64_t>(list.size());
        const std::string more = events.contains("responseStatusStrg") ? jsonText(events["responseStatusStrg"]) : "";
        // A terminal that keeps answering MORE without moving on, or with events already read, is left there.
        if (more != "MORE" || matches <= 0 || fresh == 0) break;
        position += matches;
    }
    return out;
}

// Pages like fetchPunches, with at most 2000 pages of 30, or 60,000 requested entries. It needs no
// serial number, so it can be the first call on a new client.
std::vector<DeviceUser> IsapiDeviceClient::listUsers() {
    const std::string searchId = randomHex(4);
    std::int64_t position = 0;
    std::vector<DeviceUser> out;
    std::set<std::string> seen;
    for (int page = 0; page < 2000; ++page) {
        nlohmann::ordered_json cond;
        cond["searchID"] = searchId;
        cond["searchResultPosition"] = position;
        cond["maxResults"] = 30;
        nlohmann::ordered_json body;
        body["UserInfoSearchCond"] = cond;
        const Answer a = isapiRequest("POST", "/ISAPI/AccessControl/UserInfo/Search?format=json", body.dump());
        if (a.status != 200) throw DeviceError("رفض الجهازُ طلبَ المستخدمين (" + std::to_string(a.status) + ")");
        const nlohmann::json doc = terminalJson(a.body);
        if (!doc.is_object() || !doc.contains("UserInfoSearch") || !doc["UserInfoSearch"].is_object()) break;
        const nlohmann::json& search = doc["UserInfoSearch"];
        const nlohmann::json list = search.contains("UserInfo") && search["UserInfo"].is_array() ? search["UserInfo"]
                                                                                                : nlohmann::json::array();
        std::size_t fresh = 0;
        for (const nlohmann::json& item : list) {
            if (!item.is_object() || !item.contains("employeeNo")) continue;
            const std::string pin = jsonText(item["employeeNo"]);
            if (pin.empty() || pin.size() > kMaxPunchPinLength) continue;
            // Counts PINs not met before, so a terminal that repeats a page while still answering
            // MORE is left after that page.
            if (seen.insert(pin).second) ++fresh;
            out.push_back({pin, item.contains("name") ? deviceTrim(jsonText(item["name"])) : ""});
        }
        const std::int64_t matches = search.contains("numOfMatches") && search["numOfMatches"].is_number()
                                         ? jsonInt(search["numOfMatches"]).value_or(0)
                                         : static_cast<std::int64_t>(list.size());
        const std::string more = search.contains("responseStatusStrg") ? jsonText(search["responseStatusStrg"]) : "";
        if (more != "MORE" || matches <= 0 || fresh == 0) break;
        position += matches;
    }
    return out;
}

// Nothing to release here: requests hold no state open in this class, and an own HTTP client goes
// with its member. It runs from the destructor, so anything added must not throw.
void IsapiDeviceClient::close() noexcept {}

}  // namespace tesvar
