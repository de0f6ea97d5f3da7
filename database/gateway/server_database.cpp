#include "database/gateway/server_database.h"

#include <curl/curl.h>
#include <openssl/rand.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include "core/format/outside_json.h"
#include "core/format/sentence.h"
#include "core/net/http_client.h"
#include "database/gateway/server_refusal.h"
#include "database/gateway/sql_json.h"
#include "core/errors/errors.h"

namespace tesvar {

namespace {

using Json = nlohmann::ordered_json;
using Headers = std::vector<std::pair<std::string, std::string>>;
using namespace std::chrono_literals;

constexpr const char* kUnreachable = "تعذّر الوصول إلى الخادم ";
constexpr const char* kRestoreUnreachable = "تعذّر رفعُ النسخة إلى الخادم ";
constexpr const char* kSeedUnreachable = "تعذّر رفعُ الملفّ إلى الخادم ";
constexpr const char* kStatusPrefix = "الخادم أعاد الحالة ";
constexpr const char* kTakenAlready =
    "سبقك جهازٌ آخر إلى هذا الرقم أو هذا السجلّ فلم يُحفظ شيء — افتح البيانات من جديد وأعد المحاولة";
constexpr const char* kValueMissing = "رفض الخادم الحفظ لأنّ قيمةً مطلوبة ناقصة، فلم يُحفظ شيء";
constexpr const char* kRulesRefused = "رفض الخادم الحفظ لأنّ البيانات تخالف قواعد القاعدة، فلم يُحفظ شيء";
constexpr const char* kUnexpected = "استجابة غير متوقّعة من الخادم";
constexpr const char* kServerFailed = "تعذّر على الخادم تنفيذ الطلب";
constexpr const char* kServerBatchFailed = "فشلت الدفعة (تم التراجع عن كل العمليات)";
constexpr const char* kNoSnapshot = "لم تصل نسخةُ القاعدة من الخادم";
constexpr const char* kReplyTooLarge = "ردّ الخادم أكبر من الحدّ المسموح";
constexpr const char* kPlainHttpRefused = "لا يُرسل مفتاح الدخول دون تشفير — استعمل عنواناً يبدأ بـ https://";

// Why a request did not complete; connectionProblem turns the kind into a text for the user.
enum class FailureKind { tlsHandshake, tls, socket, timeout, client, other };

class HttpFailure : public std::runtime_error {
public:
    HttpFailure(FailureKind kind, std::string message, std::string osMessage = {}, bool mayHaveLeft = false,
                HttpCertificateFault certificate = HttpCertificateFault::none, bool peerSpeaksNoTls = false)
        : std::runtime_error(message), kind_(kind), osMessage_(std::move(osMessage)), mayHaveLeft_(mayHaveLeft),
          certificate_(certificate), peerSpeaksNoTls_(peerSpeaksNoTls) {}
    FailureKind kind() const noexcept { return kind_; }
    // Why the server's certificate was refused (tlsHandshake).
    HttpCertificateFault certificate() const noexcept { return certificate_; }
    // The handshake met a server that speaks no TLS at that address (tlsHandshake).
    bool peerSpeaksNoTls() const noexcept { return peerSpeaksNoTls_; }
    // The connection was made and the request may have reached the server before the link failed.
    bool mayHaveLeft() const noexcept { return mayHaveLeft_; }
    const std::string& osMessage() const noexcept { return osMessage_; }

private:
    FailureKind kind_;
    std::string osMessage_;
    bool mayHaveLeft_;
    HttpCertificateFault certificate_;
    bool peerSpeaksNoTls_;
};

// The reply grew past its limit; reported as what it is, not as an unreachable server.
class ReplyTooLarge : public std::runtime_error {
public:
    ReplyTooLarge() : std::runtime_error(kReplyTooLarge) {}
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

struct ParsedUrl {
    std::string scheme;
    std::string host;
};

std::optional<ParsedUrl> parseUrl(const std::string& url) {
    CURLU* h = curl_url();
    if (!h) return std::nullopt;
    std::optional<ParsedUrl> out;
    if (curl_url_set(h, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(h, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(h, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            std::string hostText = host;
            if (hostText.size() > 2 && hostText.front() == '[' && hostText.back() == ']')
                hostText = hostText.substr(1, hostText.size() - 2);
            out = ParsedUrl{lower(scheme), hostText};
        }
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(h);
    return out;
}

// Text of a body for a message: UTF-8 when the content type says so, else Latin-1.
std::string bodyText(const HttpReply& reply) {
    const std::string type = lower(reply.header("content-type").value_or(""));
    const auto at = type.find("charset=");
    std::string charset = at == std::string::npos ? "" : trimmed(type.substr(at + 8));
    if (!charset.empty() && (charset.front() == '"' || charset.front() == '\'')) charset.erase(0, 1);
    if (charset.rfind("utf-8", 0) == 0 || charset.rfind("utf8", 0) == 0) return reply.body;
    std::string out;
    out.reserve(reply.body.size());
    for (unsigned char c : reply.body) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Strict UTF-8 check: malformed bytes make the reply undecodable.
bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// The reply as a JSON object, or an empty object when it is not one (readServerReply step 1). Our own server's
// reply, but it comes over the network all the same: one nested past the shared limit is none, so that no
// walk, copy or dump of it afterwards can run the stack out.
Json objectOrEmpty(const std::string& body) {
    if (!validUtf8(body)) return Json::object();
    std::optional<Json> parsed = parseOutsideJson<Json>(body);
    if (!parsed || !parsed->is_object()) return Json::object();
    return std::move(*parsed);
}


std::optional<std::int64_t> schemaVersionOf(const Json& reply) {
    auto it = reply.find("schema_version");
    if (it == reply.end() || it->is_null()) return decimalInteger("");
    if (it->is_number()) return truncatedJsonNumber(*it);
    if (it->is_string()) return decimalInteger(it->get<std::string>());
    return decimalInteger(it->dump());
}

std::string errorMemberText(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// The server's error text holds at least one Arabic letter: one of its own sentences for the user.
bool hasArabicLetter(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xD8 && lead <= 0xDB && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) return true;
    }
    return false;
}

// A write the server refused for good by a rule of the company's rows, in its own sentence (a row on a
// record another device deleted): sent again it gets the same answer.
void throwIfRefusedForGood(const Json& reply, const std::string& cause) {
    const auto it = reply.find("error");
    if (it == reply.end() || !it->is_string() || reply.value("refused", false) != true || !hasArabicLetter(it->get<std::string>()))
        return;
    throw ServerRefusalException(it->get<std::string>(), cause);
}

// What the user reads of an error text the server sent (status: "" or "الخادم أعاد الحالة 422"). A refusal by
// the database's own rules becomes its sentence. A statement that failed on the server comes with the
// statement and the database's own words: the user reads only the failure's words, as the local file says
// them, and the rest goes to the cause for the log, so no SQL reaches a message. A text with no Arabic is
// the database's or the system's, never a sentence: the user reads that the server could not do it. The
// server's own sentences pass as they came.
[[noreturn]] void throwServerError(const std::string& text, const std::string& status = {}) {
    const std::string cause = status.empty() ? text : status + ": " + text;
    if (auto refusal = constraintRefusalText(text)) throw ServerRefusalException(*refusal, cause);
    static constexpr std::pair<std::string_view, const char*> kFailures[] = {
        {"فشل التنفيذ", "فشل التنفيذ"},
        {"فشل الاستعلام", "فشل الاستعلام"},
        {"فشلت الدفعة", kServerBatchFailed},
    };
    for (const auto& [start, words] : kFailures) {
        if (text.rfind(start, 0) == 0) throw DbException(words, cause);
    }
    if (!hasArabicLetter(text)) throw DbException(kServerFailed, cause);
    throw DbException(status.empty() ? text : cause);
}

}  // namespace

std::optional<std::string> HttpReply::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (k == name) return v;
    return std::nullopt;
}

bool isLoopbackHost(std::string_view host) {
    const std::string h = lower(host);
    return h == "localhost" || h == "::1" || h.rfind("127.", 0) == 0;
}

// ---------------------------------------------------------------------------------------------------------
// Transport: the common HTTP client, one request at a time, with a share that keeps connections and name
// lookups between the requests of one ServerDatabase. Its failures become the gateway's own kinds here.

class ServerDatabase::Transport {
public:
    struct Request {
        std::string method;
        std::string url;
        const Headers* headers = nullptr;
        const std::string* body = nullptr;
        std::chrono::milliseconds limit{30000};
        std::size_t maxBytes = 0;
        std::string caFile;
        // When set, every piece of the body goes here instead of into the reply (the status and headers are
        // known by then); a failure it throws ends the transfer and reaches the caller unchanged.
        const std::function<void(HttpReply&, const char*, std::size_t)>* stream = nullptr;
        // When set (an open file, read from its start), the body is read from it piece by piece as it is
        // sent, so a large upload is never held in memory; `body` is not used then.
        int bodyFd = -1;
        std::int64_t bodyFileSize = 0;
        // True once the caller stops waiting for this request.
        std::function<bool()> abandoned;
    };

    HttpReply perform(const Request& r) {
        HttpRequest request;
        request.method = r.method;
        request.url = r.url;
        request.headers = *r.headers;
        if (r.body && r.bodyFd < 0) request.body = *r.body;
        request.timeout = r.limit;
        request.caFile = r.caFile;
        request.share = &share_;
        // The gateway decided before it came here whether this address may be used without TLS.
        request.plainHttpHost = plainHost(r.url);
        request.abandoned = r.abandoned;
        if (r.bodyFd >= 0) {
            request.bodyFd = r.bodyFd;
            request.bodyFdSize = static_cast<std::uint64_t>(r.bodyFileSize);
        }
        HttpReply reply;
        std::size_t convertedHeaders = 0;
        if (r.stream) {
            request.onBody = [&](const HttpResponse& head, std::string_view piece) {
                if (reply.status != head.status || convertedHeaders != head.headers.size()) {
                    reply.status = head.status;
                    reply.headers = replyHeaders(head.headers);
                    convertedHeaders = head.headers.size();
                }
                (*r.stream)(reply, piece.data(), piece.size());
            };
        } else {
            request.maxBodyBytes = r.maxBytes;
        }
        HttpResponse response;
        try {
            response = client_.send(request);
        } catch (const HttpError& e) {
            const HttpFailureDetail& f = e.failure();
            if (f.cause == HttpFailureCause::upload) throw DbException("تعذّر قراءة الملفّ المرفوع", f.systemError);
            if (e.kind() == HttpErrorKind::tooLarge) throw ReplyTooLarge();
            throw HttpFailure(kindOf(e), f.transportText.empty() ? std::string(e.what()) : f.transportText,
                              f.systemError, f.mayHaveArrived, f.certificate, f.peerSpeaksNoTls);
        }
        reply.status = response.status;
        reply.headers = replyHeaders(response.headers);
        if (!r.stream) reply.body = std::move(response.body);
        return reply;
    }

private:
    static FailureKind kindOf(const HttpError& e) {
        switch (e.failure().cause) {
        case HttpFailureCause::tlsHandshake: return FailureKind::tlsHandshake;
        case HttpFailureCause::tls: return FailureKind::tls;
        case HttpFailureCause::socket: return FailureKind::socket;
        case HttpFailureCause::timeout: return FailureKind::timeout;
        case HttpFailureCause::client: return FailureKind::client;
        case HttpFailureCause::none: return e.kind() == HttpErrorKind::refusedUrl ? FailureKind::client : FailureKind::other;
        case HttpFailureCause::upload:
        case HttpFailureCause::other: return FailureKind::other;
        }
        return FailureKind::other;
    }

    // The host of a plain http address as the address writes it ("[::1]" with its brackets); empty for any
    // other address.
    static std::string plainHost(const std::string& url) {
        constexpr std::string_view scheme = "http://";
        if (url.rfind(scheme, 0) != 0) return {};
        const std::string_view rest = std::string_view(url).substr(scheme.size());
        const std::size_t end = !rest.empty() && rest.front() == '[' ? rest.find(']') + 1 : rest.find_first_of(":/?#");
        return std::string(rest.substr(0, std::min(end, rest.size())));
    }

    // Names in lower case, values without surrounding blanks, at most 200 fields.
    static Headers replyHeaders(const std::vector<std::pair<std::string, std::string>>& fields) {
        Headers out;
        for (const auto& [name, value] : fields) {
            if (out.size() >= 200) break;
            out.emplace_back(lower(name), trimmed(value));
        }
        return out;
    }

    CurlHttpClient client_;
    HttpShare share_;
};

// ---------------------------------------------------------------------------------------------------------
// ServerDatabase

ServerDatabase::ServerDatabase(std::string baseUrl, std::string apiKey, std::string company)
    : ServerDatabase(std::move(baseUrl), std::move(apiKey), std::move(company), Options{}) {}

ServerDatabase::ServerDatabase(std::string baseUrl, std::string apiKey, std::string company, Options options)
    : baseUrl_(std::move(baseUrl)),
      apiKey_(std::move(apiKey)),
      company_(std::move(company)),
      options_(std::move(options)),
      transport_(std::make_unique<Transport>()),
      lastActivity_(std::chrono::steady_clock::now()) {
    const auto parsed = parseUrl(baseUrl_);
    // The key goes only where it cannot be read on the way: TLS, or this computer itself.
    keyAllowed_ = parsed && (parsed->scheme == "https" || (parsed->scheme == "http" && isLoopbackHost(parsed->host)));
}

ServerDatabase::~ServerDatabase() = default;

std::string ServerDatabase::endpointUri(const std::string& path) const {
    std::string base = baseUrl_;
    if (!base.empty() && base.back() == '/') base.pop_back();
    return base + path;
}

Headers ServerDatabase::requestHeaders() const {
    Headers h;
    h.emplace_back("content-type", "application/json; charset=utf-8");
    if (!apiKey_.empty() && keyAllowed_) {
        h.emplace_back("x-api-key", apiKey_);
        h.emplace_back("authorization", "Bearer " + apiKey_);
    }
    if (!company_.empty()) h.emplace_back("x-company", company_);
    return h;
}

std::chrono::milliseconds ServerDatabase::jsonTimeLimit(std::size_t bodyLength) {
    return std::chrono::seconds(30 + static_cast<std::int64_t>(bodyLength / 25000));
}

std::chrono::milliseconds ServerDatabase::limitFor(std::chrono::milliseconds natural) const {
    return options_.timeLimit ? *options_.timeLimit : natural;
}

void ServerDatabase::giveUpWaiting() { ++giveUps_; }

void ServerDatabase::setWaitingListener(std::function<void()> listener) {
    std::lock_guard lock(waitingMutex_);
    waitingListener_ = std::move(listener);
}

void ServerDatabase::touch() {
    std::lock_guard lock(activityMutex_);
    lastActivity_ = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::duration ServerDatabase::idleTime() const {
    std::lock_guard lock(activityMutex_);
    return std::chrono::steady_clock::now() - lastActivity_;
}

void ServerDatabase::acquireSlot() {
    std::unique_lock lock(slotMutex_);
    if (inFlight_ < kMaxInFlight && waiters_.empty()) {
        ++inFlight_;
        return;
    }
    Waiter me;
    waiters_.push_back(&me);
    slotFree_.wait(lock, [&] { return me.granted; });
}

void ServerDatabase::releaseSlot() {
    std::lock_guard lock(slotMutex_);
    if (!waiters_.empty()) {
        waiters_.front()->granted = true;  // the slot passes on; inFlight_ stays
        waiters_.pop_front();
        slotFree_.notify_all();
    } else {
        --inFlight_;
    }
}

HttpReply ServerDatabase::send(const std::string& method, const std::string& path, const Headers& headers,
                               const std::string* body, std::chrono::milliseconds limit,
                               const char* unreachableMessage, std::size_t maxBytes,
                               const std::function<void(HttpReply&, const char*, std::size_t)>* stream,
                               int bodyFd, std::int64_t bodyFileSize) {
    const auto parsed = parseUrl(baseUrl_);
    try {
        if (parsed && parsed->scheme == "http" && !keyAllowed_ && !options_.allowPlainHttp) {
            throw HttpFailure(FailureKind::client, kPlainHttpRefused);
        }
        Transport::Request r;
        r.method = method;
        r.url = endpointUri(path);
        r.headers = &headers;
        r.body = body;
        r.limit = limitFor(limit);
        r.maxBytes = maxBytes ? maxBytes : options_.maxReplyBytes;
        r.caFile = options_.caFile;
        r.stream = stream;
        r.bodyFd = bodyFd;
        r.bodyFileSize = bodyFileSize;
        r.abandoned = [this, asked = giveUps_.load()] {
            {
                std::lock_guard lock(waitingMutex_);
                if (waitingListener_) waitingListener_();
            }
            return giveUps_.load() != asked;
        };
        // A busy server marks a 503 with Retry-After when nothing of the request ran: it is sent again as it
        // is (with the same request id) after a growing pause, as long as the request's own limit allows.
        // A request whose body streams from a file or whose reply streams out is not repeated here.
        const bool repeatable = !stream && bodyFd < 0;
        const auto deadline = std::chrono::steady_clock::now() + r.limit;
        for (std::chrono::milliseconds pause = 25ms;; pause = std::min<std::chrono::milliseconds>(pause * 2, 1000ms)) {
            HttpReply reply = transport_->perform(r);
            noteServerTime(reply);
            noteRefusal(reply);
            if (reply.status != 503 || !repeatable || !reply.header("retry-after")) return reply;
            unsigned char noise = 0;
            RAND_bytes(&noise, 1);
            const auto wait = pause / 2 + pause * noise / 510;  // between half and the whole pause
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= wait + 100ms) return reply;
            std::this_thread::sleep_for(wait);
            r.limit = left - wait;
        }
    } catch (const ReplyTooLarge&) {
        throw DbException(kReplyTooLarge);
    } catch (const HttpFailure& e) {
        if (e.mayHaveLeft()) throw ReplyLostException(unreachableMessage + baseUrl_, e);
        throw ServerUnreachableException(unreachableMessage + baseUrl_, e);
    }
}

HttpReply ServerDatabase::postStatement(const std::string& path, const std::string& bodyJson, const Headers& extraHeaders) {
    Headers headers = requestHeaders();
    headers.insert(headers.end(), extraHeaders.begin(), extraHeaders.end());
    acquireSlot();
    HttpReply reply;
    try {
        touch();
        reply = send("POST", path, headers, &bodyJson, jsonTimeLimit(bodyJson.size()), kUnreachable);
    } catch (...) {
        releaseSlot();
        throw;
    }
    releaseSlot();
    return reply;
}

namespace {

std::string keyRefusedSentence(long status, const std::string& detail);
std::string errorDetail(const HttpReply& reply);

// The reply of a statement request as a JSON object, or the failure the reply stands for.
Json statementReply(const HttpReply& reply) {
    if (reply.status < 200 || reply.status > 299) {
        const std::string body = bodyText(reply);
        // A key the server no longer takes refuses every save alike until the link is pasted again: the
        // user reads what to do, as the status bar says it, not a status number.
        if (reply.status == 401 || reply.status == 403)
            throw ServerRefusalException(keyRefusedSentence(reply.status, errorDetail(reply)), std::to_string(reply.status) + ": " + body);
        if (reply.status == 409 && objectOrEmpty(reply.body).contains("condition"))
            throw ConditionChangedException(kConditionChanged, body);
        const std::string status = kStatusPrefix + std::to_string(reply.status);
        // A JSON reply is UTF-8 whatever its type says.
        const Json value = objectOrEmpty(reply.body);
        throwIfRefusedForGood(value, status + ": " + body);
        if (auto it = value.find("error"); it != value.end() && !it->is_null()) throwServerError(errorMemberText(*it), status);
        if (auto refusal = constraintRefusalText(body)) throw ServerRefusalException(*refusal, body);
        throw DbException(status + ": " + body);
    }
    if (!validUtf8(reply.body)) throw DbException("الردّ ليس نصّاً بترميز UTF-8 صالح");
    if (outsideJsonTooDeep(reply.body)) throw DbException(kUnexpected);
    Json value;
    try {
        value = Json::parse(reply.body);
    } catch (const std::exception& e) {
        // The decoding error itself is what the caller reads.
        throw DbException(e.what());
    }
    if (!value.is_object()) throw DbException(kUnexpected);
    if (auto it = value.find("error"); it != value.end() && !it->is_null()) throwServerError(errorMemberText(*it));
    return value;
}

}  // namespace

std::string ServerDatabase::postJson(const std::string& path, const std::string& bodyJson) {
    return statementReply(postStatement(path, bodyJson, {})).dump();
}

// The rows of a select reply.
static Rows rowsOfReply(const Json& reply) {
    Rows rows;
    auto it = reply.find("rows");
    if (it == reply.end() || !it->is_array()) return rows;
    // Rows of one result share their column list while the columns stay the same.
    std::shared_ptr<Row::Columns> columns;
    for (const Json& element : *it) {
        if (!element.is_object()) {
            rows.emplace_back();
            continue;
        }
        bool same = columns && columns->size() == element.size();
        if (same) {
            std::size_t i = 0;
            for (auto m = element.begin(); m != element.end(); ++m, ++i) {
                if ((*columns)[i] != m.key()) {
                    same = false;
                    break;
                }
            }
        }
        if (!same) {
            columns = std::make_shared<Row::Columns>();
            for (auto m = element.begin(); m != element.end(); ++m) columns->push_back(m.key());
        }
        std::vector<Value> values;
        values.reserve(element.size());
        for (auto m = element.begin(); m != element.end(); ++m) values.push_back(valueFromJson(m.value()));
        rows.emplace_back(columns, std::move(values));
    }
    return rows;
}

Rows ServerDatabase::query(std::string_view sql, const Args& args) {
    const std::string body = sqlStatementToMap(SqlStatement(std::string(sql), args)).dump();
    return rowsOfReply(statementReply(postStatement("/api/select", body, {})));
}

ServerDatabase::WriteRequest ServerDatabase::selectRequest(std::string_view sql, const Args& args) {
    return {"/api/select", sqlStatementToMap(SqlStatement(std::string(sql), args)).dump(), {}};
}

Rows ServerDatabase::selectRows(const std::string& replyJson) {
    const Json reply = Json::parse(replyJson, nullptr, false);
    if (!reply.is_object()) return {};
    return rowsOfReply(reply);
}

std::int64_t ServerDatabase::execute(std::string_view sql, const Args& args) { return execute(sql, args, {}); }

std::int64_t ServerDatabase::execute(std::string_view sql, const Args& args, const std::string& requestId) {
    return execResult(sendWrite(execRequest(sql, args), requestId));
}

ServerDatabase::WriteRequest ServerDatabase::execRequest(std::string_view sql, const Args& args) {
    return {"/api/exec", sqlStatementToMap(SqlStatement(std::string(sql), args)).dump(), {}};
}

std::int64_t ServerDatabase::execResult(const std::string& replyJson) {
    const Json reply = Json::parse(replyJson, nullptr, false);
    if (!reply.is_object()) return 0;
    auto it = reply.find("result");
    if (it == reply.end() || !it->is_number()) return 0;
    return truncatedJsonNumber(*it);
}

std::string ServerDatabase::sendWrite(const WriteRequest& request, const std::string& requestId) {
    Headers extra = request.headers;
    if (!requestId.empty()) extra.emplace_back("x-request-id", requestId);
    const HttpReply reply = postStatement(request.path, request.body, extra);
    try {
        return statementReply(reply).dump();
    } catch (const ServerRefusalException&) {
        throw;
    } catch (const DbException& e) {
        // A batch the server did not apply reads as one on the local file does, whichever words came.
        if (request.path != "/api/batch") throw;
        throw DbException(kServerBatchFailed, e.cause().value_or(e.message()));
    }
}

void ServerDatabase::batch(const std::vector<SqlStatement>& statements) {
    if (statements.empty()) return;
    const std::size_t parts = batchPieces(statements.size());
    // Several pieces form one group that the server applies with its last piece, or not at all.
    const std::string groupId = parts > 1 ? newBatchGroupId() : std::string();
    for (std::size_t part = 0; part < parts; ++part) sendBatchPiece(statements, groupId, part, {});
}

std::size_t ServerDatabase::batchPieces(std::size_t statements) { return (statements + kBatchPiece - 1) / kBatchPiece; }

std::string ServerDatabase::newBatchGroupId() { return randomCode() + randomCode(); }

std::string ServerDatabase::newRequestId() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("secure random generator failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id.push_back(kHex[b >> 4]);
        id.push_back(kHex[b & 15]);
    }
    return id;
}

void ServerDatabase::sendBatchPiece(const std::vector<SqlStatement>& statements, const std::string& groupId,
                                    std::size_t part, const std::string& requestId) {
    sendWrite(batchPieceRequest(statements, groupId, part), requestId);
}

ServerDatabase::WriteRequest ServerDatabase::batchPieceRequest(const std::vector<SqlStatement>& statements,
                                                               const std::string& groupId, std::size_t part,
                                                               const std::string& checks) {
    const std::size_t parts = batchPieces(statements.size());
    Json ops = Json::array();
    const std::size_t from = part * kBatchPiece;
    const std::size_t to = std::min(statements.size(), from + kBatchPiece);
    for (std::size_t i = from; i < to; ++i) ops.push_back(sqlStatementToMap(statements[i]));
    Json body = Json::object();
    body["ops"] = std::move(ops);
    if (!checks.empty() && part + 1 == parts) body["checks"] = Json::parse(checks);
    WriteRequest request{"/api/batch", body.dump(), {}};
    if (parts > 1) {
        request.headers.emplace_back("x-batch-id", groupId);
        request.headers.emplace_back("x-batch-part", std::to_string(part + 1) + "/" + std::to_string(parts));
    }
    return request;
}

void ServerDatabase::runTransaction(const std::function<void()>& body, const std::function<void()>&) {
    // Nothing here can be rolled back: each statement of the body takes effect on the server as it runs.
    body();
}

CommitResult ServerDatabase::commit(const std::string& stepsJson, bool dry) { return commit(stepsJson, dry, {}); }

CommitResult ServerDatabase::commit(const std::string& stepsJson, bool dry, const std::string& requestId) {
    std::string body = "{\"steps\":" + stepsJson;
    if (dry) body += ",\"dry\":true";
    body += "}";
    Headers headers = requestHeaders();
    if (!requestId.empty()) headers.emplace_back("x-request-id", requestId);
    acquireSlot();
    HttpReply reply;
    try {
        touch();
        reply = send("POST", "/api/commit", headers, &body, jsonTimeLimit(body.size()), kUnreachable);
    } catch (...) {
        releaseSlot();
        throw;
    }
    releaseSlot();
    if (reply.status == 404 || reply.status == 405) return {false, 0, true};
    if (reply.status == 409) {
        const Json value = objectOrEmpty(reply.body);
        if (auto it = value.find("conflict"); it != value.end() && it->is_number()) return {false, truncatedJsonNumber(*it), false};
    }
    // A key the server no longer takes refuses the commit as it refuses a lone write: with the key's
    // sentence, not a status number.
    if (reply.status == 401 || reply.status == 403) statementReply(reply);
    readServerReply(reply);
    return {true, 0, false};
}

std::optional<std::string> ServerDatabase::postJsonSlotted(const std::string& path, const std::string& bodyJson,
                                                           std::chrono::milliseconds limit) {
    const Headers headers = requestHeaders();
    acquireSlot();
    HttpReply reply;
    try {
        touch();
        reply = send("POST", path, headers, &bodyJson, limit, kUnreachable);
    } catch (...) {
        releaseSlot();
        throw;
    }
    releaseSlot();
    if (reply.status == 404) return std::nullopt;
    return readServerReply(reply);
}

std::string ServerDatabase::postJsonUnslotted(const std::string& path, const std::string& bodyJson,
                                              std::chrono::milliseconds limit, long* status,
                                              const Headers& extraHeaders) {
    Headers headers = requestHeaders();
    headers.insert(headers.end(), extraHeaders.begin(), extraHeaders.end());
    const HttpReply reply = send("POST", path, headers, &bodyJson, limit, kUnreachable);
    if (status) *status = reply.status;
    if (status && (reply.status == 404 || reply.status == 405)) return "{}";
    return readServerReply(reply);
}

namespace {

// Inflates a gzip body as a stream, stopping at the cap.
Bytes gunzipCapped(const std::string& in, std::size_t cap) {
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2 failed");
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&zs};
    Bytes out;
    std::array<unsigned char, 1 << 16> chunk{};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    int rc = Z_OK;
    do {
        zs.next_out = chunk.data();
        zs.avail_out = static_cast<uInt>(chunk.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) throw std::runtime_error("the gzip stream is damaged");
        const std::size_t produced = chunk.size() - zs.avail_out;
        if (out.size() + produced > cap) throw std::runtime_error("the unpacked copy is larger than the limit");
        out.insert(out.end(), chunk.data(), chunk.data() + produced);
        if (rc != Z_STREAM_END && zs.avail_in == 0 && produced == 0) throw std::runtime_error("the gzip stream ends early");
    } while (rc != Z_STREAM_END);
    return out;
}

}  // namespace

DatabaseSnapshot ServerDatabase::downloadSnapshot(bool feed) {
    Headers headers = requestHeaders();
    if (feed) headers.emplace_back("x-feed", "1");
    // A compressed copy is never larger than the copy itself (plus a little), so the copy's cap bounds it too.
    const HttpReply reply = send("GET", "/api/snapshot", headers, nullptr, 300s, kUnreachable,
                                 std::max(options_.maxReplyBytes, options_.maxSnapshotBytes + (std::size_t{1} << 20)));
    if (reply.status != 200 || reply.header("content-type").value_or("").find("gzip") == std::string::npos) {
        readServerReply(reply);
        throw DbException(kNoSnapshot);
    }
    DatabaseSnapshot snapshot;
    try {
        snapshot.bytes = gunzipCapped(reply.body, options_.maxSnapshotBytes);
    } catch (const std::exception& e) {
        throw DbException(kNoSnapshot, e);
    }
    static constexpr char kMagic[] = "SQLite format 3";  // 16 bytes with its terminating zero
    if (snapshot.bytes.size() < 16 || std::memcmp(snapshot.bytes.data(), kMagic, 16) != 0) {
        throw DbException(kNoSnapshot, std::string("the unpacked copy is not an SQLite database"));
    }
    if (auto seq = reply.header("x-feed-seq")) snapshot.seq = decimalInteger(*seq);
    snapshot.epoch = reply.header("x-feed-epoch").value_or("");
    return snapshot;
}

namespace {

// The snapshot file being written: inflated pieces go to the descriptor, counted against the cap.
class SnapshotWriter {
public:
    SnapshotWriter(const std::string& path, std::size_t cap) : cap_(cap) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
        // A file left by an earlier run keeps its mode otherwise.
        if (::fchmod(fd_, 0600) != 0) {
            const int e = errno;
            ::close(fd_);
            throw std::system_error(e, std::generic_category(), "chmod " + path);
        }
        if (inflateInit2(&zs_, 16 + MAX_WBITS) != Z_OK) {
            ::close(fd_);
            throw std::runtime_error("inflateInit2 failed");
        }
    }
    ~SnapshotWriter() {
        inflateEnd(&zs_);
        if (fd_ >= 0) ::close(fd_);
    }
    SnapshotWriter(const SnapshotWriter&) = delete;
    SnapshotWriter& operator=(const SnapshotWriter&) = delete;

    void feed(const char* data, std::size_t n) {
        if (ended_) {
            // Bytes after the end of the gzip stream are not part of the copy.
            if (n) throw std::runtime_error("data after the end of the gzip stream");
            return;
        }
        received_ += n;
        // A compressed stream that is much larger than its cap cannot inflate to a usable copy.
        if (received_ > cap_ + (std::size_t{1} << 20)) throw std::runtime_error("the compressed copy is larger than the limit");
        zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        zs_.avail_in = static_cast<uInt>(n);
        while (zs_.avail_in > 0 && !ended_) {
            zs_.next_out = chunk_.data();
            zs_.avail_out = static_cast<uInt>(chunk_.size());
            const int rc = inflate(&zs_, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw std::runtime_error("the gzip stream is damaged");
            const std::size_t produced = chunk_.size() - zs_.avail_out;
            if (written_ + produced > cap_) throw std::runtime_error("the unpacked copy is larger than the limit");
            write(produced);
            if (rc == Z_STREAM_END) ended_ = true;
            if (rc == Z_BUF_ERROR && produced == 0) break;
        }
        if (ended_ && zs_.avail_in > 0) throw std::runtime_error("data after the end of the gzip stream");
    }

    // Flushes the whole stream to disk; the file must be a complete SQLite database.
    std::int64_t finish() {
        if (!ended_) throw std::runtime_error("the gzip stream ends early");
        static constexpr char kMagic[] = "SQLite format 3";  // 16 bytes with its terminating zero
        if (written_ < 16 || std::memcmp(head_.data(), kMagic, 16) != 0)
            throw std::runtime_error("the unpacked copy is not an SQLite database");
        if (::fsync(fd_) != 0) throw std::system_error(errno, std::generic_category(), "fsync");
        if (::close(fd_) != 0) {
            fd_ = -1;
            throw std::system_error(errno, std::generic_category(), "close");
        }
        fd_ = -1;
        return static_cast<std::int64_t>(written_);
    }

private:
    void write(std::size_t produced) {
        for (std::size_t i = 0; i < produced && written_ + i < head_.size(); ++i) head_[written_ + i] = chunk_[i];
        std::size_t done = 0;
        while (done < produced) {
            const ssize_t w = ::write(fd_, chunk_.data() + done, produced - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), "write");
            }
            done += static_cast<std::size_t>(w);
        }
        written_ += produced;
    }

    std::size_t cap_;
    int fd_ = -1;
    z_stream zs_{};
    bool ended_ = false;
    std::size_t received_ = 0;
    std::size_t written_ = 0;
    std::array<char, 16> head_{};
    std::array<unsigned char, 1 << 16> chunk_{};
};

bool isGzipSnapshotReply(const HttpReply& reply) {
    return reply.status == 200 && lower(reply.header("content-type").value_or("")).find("gzip") != std::string::npos;
}

}  // namespace

SnapshotDownload ServerDatabase::downloadSnapshotToFile(bool feed, const std::string& path, std::size_t cap) {
    Headers headers = requestHeaders();
    if (feed) headers.emplace_back("x-feed", "1");
    std::optional<SnapshotWriter> writer;
    try {
        writer.emplace(path, cap);
    } catch (const std::exception& e) {
        throw DbException(kNoSnapshot, e);
    }
    const std::size_t replyCap = options_.maxReplyBytes;
    // Only a gzip copy goes to the file; any other reply is kept (bounded) for its error text.
    const std::function<void(HttpReply&, const char*, std::size_t)> stream = [&](HttpReply& reply, const char* data,
                                                                                std::size_t n) {
        if (isGzipSnapshotReply(reply)) {
            writer->feed(data, n);
            return;
        }
        if (reply.body.size() + n > replyCap) throw ReplyTooLarge();
        reply.body.append(data, n);
    };
    HttpReply reply;
    try {
        reply = send("GET", "/api/snapshot", headers, nullptr, 300s, kUnreachable, 0, &stream);
    } catch (const DbException&) {
        throw;
    } catch (const ReplyTooLarge&) {
        throw DbException(kReplyTooLarge);
    } catch (const std::exception& e) {
        throw DbException(kNoSnapshot, e);
    }
    if (!isGzipSnapshotReply(reply)) {
        readServerReply(reply);
        throw DbException(kNoSnapshot);
    }
    SnapshotDownload download;
    try {
        download.size = writer->finish();
    } catch (const std::exception& e) {
        throw DbException(kNoSnapshot, e);
    }
    if (auto seq = reply.header("x-feed-seq")) download.seq = decimalInteger(*seq);
    download.epoch = reply.header("x-feed-epoch").value_or("");
    return download;
}

ServerStatus ServerDatabase::fetchStatus() {
    const HttpReply reply = send("GET", "/api/status", requestHeaders(), nullptr, 30s, kUnreachable);
    const Json value = Json::parse(readServerReply(reply));
    ServerStatus status;
    status.schemaVersion = schemaVersionOf(value);
    if (auto it = value.find("empty"); it != value.end() && it->is_boolean()) status.empty = it->get<bool>();
    if (auto it = value.find("size"); it != value.end() && it->is_number()) status.size = truncatedJsonNumber(*it);
    if (auto it = value.find("caps"); it != value.end() && it->is_array())
        for (const Json& cap : *it)
            if (cap.is_string()) status.caps.push_back(cap.get<std::string>());
    return status;
}

std::optional<std::string> ServerDatabase::connectionProblem() { return checkConnection().problem; }

namespace {

// What the connection check says of a reply that refuses the key.
std::string keyRefusedSentence(long status, const std::string& detail) {
    return "وصل الخادمَ وردّ المفتاح (" + std::to_string(status) + ")" + detail +
           ". انسخ «رابط الاتصال» من جديد من لوحة تسفار، وتحقّق أنّ اشتراك المنشأة ساري";
}

std::string errorDetail(const HttpReply& reply) {
    const Json value = objectOrEmpty(reply.body);
    if (auto it = value.find("error"); it != value.end() && !it->is_null()) return " — " + errorMemberText(*it);
    return {};
}

}  // namespace

void ServerDatabase::noteRefusal(const HttpReply& reply) {
    if (reply.status == 401) setRefusal(keyRefusedSentence(reply.status, errorDetail(reply)));
    else if (reply.status >= 200 && reply.status <= 299) setRefusal(std::nullopt);
}

void ServerDatabase::setRefusal(const std::optional<std::string>& refusal) {
    {
        std::lock_guard lock(refusalMutex_);
        if (refusal_ == refusal) return;
        refusal_ = refusal;
    }
    std::lock_guard<std::recursive_mutex> lock(listenerMutex_);
    // Read again under the listener's lock: of two changes told at once, the last one stands.
    const std::optional<std::string> now = this->refusal();
    if (refusalListener_) refusalListener_(now);
}

void ServerDatabase::setRefusalListener(RefusalListener listener) {
    std::lock_guard<std::recursive_mutex> lock(listenerMutex_);
    refusalListener_ = std::move(listener);
}

std::optional<std::string> ServerDatabase::refusal() const {
    std::lock_guard lock(refusalMutex_);
    return refusal_;
}

std::chrono::system_clock::time_point ServerDatabase::deviceNow() const {
    return options_.wallClock ? options_.wallClock() : std::chrono::system_clock::now();
}

std::chrono::system_clock::time_point ServerDatabase::fillNow() const {
    const auto device = deviceNow();
    const auto ahead = serverClockAhead();
    if (!ahead || (*ahead <= kClockTolerance && *ahead >= -kClockTolerance)) return device;
    return device + std::chrono::seconds(*ahead);
}

void ServerDatabase::noteServerTime(const HttpReply& reply) {
    const auto text = reply.header("x-server-time");
    if (!text || text->empty() || text->size() > 19) return;
    std::int64_t server = 0;
    for (const char ch : *text) {
        if (ch < '0' || ch > '9') return;
        server = server * 10 + (ch - '0');
    }
    const std::int64_t device = std::chrono::duration_cast<std::chrono::seconds>(deviceNow().time_since_epoch()).count();
    serverAhead_ = server - device;
    serverTimeKnown_ = true;
}

std::optional<std::int64_t> ServerDatabase::serverClockAhead() const {
    if (!serverTimeKnown_) return std::nullopt;
    return serverAhead_.load();
}

ServerDatabase::ConnectionCheck ServerDatabase::checkConnection() {
    ConnectionCheck check;
    check.problem = connectionProblemText(&check.answered);
    // A link that is merely gone is no refusal.
    if (!check.answered) setRefusal(std::nullopt);
    return check;
}

std::optional<std::string> ServerDatabase::connectionProblemText(bool* answered) {
    const auto parsed = parseUrl(baseUrl_);
    const std::string host = parsed && !parsed->host.empty() ? parsed->host : baseUrl_;
    touch();
    try {
        if (parsed && parsed->scheme == "http" && !keyAllowed_ && !options_.allowPlainHttp) {
            throw HttpFailure(FailureKind::client, kPlainHttpRefused);
        }
        const Headers headers = requestHeaders();
        Transport::Request r;
        r.method = "GET";
        r.url = endpointUri("/api/ping");
        r.headers = &headers;
        r.limit = limitFor(30s);
        r.maxBytes = options_.maxReplyBytes;
        r.caFile = options_.caFile;
        const HttpReply reply = transport_->perform(r);
        noteServerTime(reply);
        const std::optional<std::string> problem = [&]() -> std::optional<std::string> {
            if (reply.status >= 200 && reply.status <= 299) return std::nullopt;
            const std::string detail = errorDetail(reply);
            if (reply.status == 401 || reply.status == 403) return keyRefusedSentence(reply.status, detail);
            if (reply.status == 404) return std::string("العنوان لا يقود إلى قاعدة المنشأة (404) — الصق «رابط الاتصال» كاملاً كما نُسخ");
            return "ردّ الخادم بالحالة " + std::to_string(reply.status) + detail;
        }();
        setRefusal(problem);
        if (!problem) return std::nullopt;
        *answered = true;
        return problem;
    } catch (const HttpFailure& e) {
        switch (e.kind()) {
        case FailureKind::tlsHandshake:
            // Each refusal says what to mend: the device's store of authorities, the address in the link, the
            // server's certificate, or the device's clock. A server that answers in plain text showed no
            // certificate at all: the link or the server's options are wrong, not the clock.
            if (e.peerSpeaksNoTls())
                return "الخادم " + host +
                       " لا يتكلّم TLS على هذا العنوان (يردّ دون تشفير) — أعطِ الخادم شهادته كما يشرح دليل خادم البيانات، أو صحّح «رابط الاتصال»";
            switch (e.certificate()) {
            case HttpCertificateFault::untrusted:
                return "شهادة الخادم " + host +
                       " لم تصدر عن جهةٍ يثق بها هذا الجهاز — أضِف شهادة الجهة التي أصدرتها إلى شهادات النظام على الجهاز كما يشرح دليل خادم البيانات";
            case HttpCertificateFault::nameMismatch:
                return "شهادة الخادم صادرةٌ لاسمٍ غير " + host +
                       " — اكتب في «رابط الاتصال» اسم الخادم كما تذكره شهادته، أو اطلب شهادةً لهذا الاسم";
            case HttpCertificateFault::expired:
                return "شهادة الخادم " + host +
                       " انتهت صلاحيتها — جدّد شهادة الخادم، أو صحّح تاريخ الجهاز إن كان متقدّماً";
            case HttpCertificateFault::notYetValid:
                return "شهادة الخادم " + host +
                       " لم يبدأ سريانها بحسب تاريخ هذا الجهاز — تحقّق أنّ تاريخ الجهاز وساعته صحيحان";
            case HttpCertificateFault::none:
                break;
            }
            return "شهادة الخادم " + host +
                   " لم تُقبل على هذا الجهاز — تحقّق أنّ تاريخ الجهاز وساعته صحيحان، وأنّ برنامج حمايةٍ لا يعترض الاتصال";
        case FailureKind::tls:
            return "شهادة الخادم " + host + " لم تُقبل على هذا الجهاز — تحقّق من تاريخ الجهاز وساعته";
        case FailureKind::socket: {
            const std::string message = e.osMessage().empty() ? std::string(e.what()) : e.osMessage();
            const std::string low = lower(message);
            // A failed name lookup carries no system error; curl's own text names the host.
            const std::string lookupText = lower(e.what());
            if (low.find("host") != std::string::npos || low.find("lookup") != std::string::npos ||
                (e.osMessage().empty() && (lookupText.find("resolve") != std::string::npos)))
                return "لا يُعرف الخادم " + host + " — الجهاز بلا إنترنت أو بلا DNS";
            return "تعذّر الوصول إلى " + host + " — تحقّق من الإنترنت ومن جدار الحماية (" + message + ")";
        }
        case FailureKind::timeout:
            return "انتهت المهلة دون ردٍّ من " + host + " — الإنترنت بطيءٌ أو محجوب";
        case FailureKind::client:
            return "تعذّر الوصول إلى " + host + " — " + e.what();
        case FailureKind::other:
            break;
        }
        return "تعذّر الوصول إلى " + host + " — " + e.what();
    } catch (const std::exception& e) {
        return "تعذّر الوصول إلى " + host + " — " + errorText(e);
    }
}

bool ServerDatabase::ping() { return !connectionProblem().has_value(); }

void ServerDatabase::open() {
    if (!ping()) throw DbException("لا يمكن الاتصال بالخادم " + baseUrl_ + " — تحقّق من العنوان ومفتاح الدخول");
}

void ServerDatabase::close() {
    // The transport's connections end with it; the object is not used again after closing.
}

std::string ServerDatabase::describe() const { return fillPlaceholders("خادم: {}", {baseUrl_}); }

namespace {

RestoreUploadResult restoreResultOf(const HttpReply& reply) {
    if (reply.status == 404) throw DbException("خادمُ البيانات لم يُحدَّث بعدُ لاستعادة النسخ — تواصل مع الدعم");
    const Json value = Json::parse(readServerReply(reply));
    RestoreUploadResult result;
    result.schemaVersion = schemaVersionOf(value);
    if (auto it = value.find("size"); it != value.end() && it->is_number()) result.size = truncatedJsonNumber(*it);
    if (auto it = value.find("aside"); it != value.end() && !it->is_null())
        result.aside = it->is_string() ? it->get<std::string>() : it->dump();
    return result;
}

}  // namespace

RestoreUploadResult ServerDatabase::uploadRestore(const Bytes& bytes) {
    Headers headers = requestHeaders();
    headers.front().second = "application/octet-stream";
    const std::string body(bytes.begin(), bytes.end());
    return restoreResultOf(send("POST", "/api/restore", headers, &body, 600s, kRestoreUnreachable));
}

// A company file opened to be sent piece by piece (never whole in memory): its descriptor, closed with the
// object, and its size.
struct UploadFile {
    int fd = -1;
    std::int64_t size = 0;
    explicit UploadFile(const std::filesystem::path& file) {
        fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) throw DbException("تعذّر قراءة نسخة ملفّ المنشأة", std::strerror(errno));
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            throw DbException("تعذّر قراءة نسخة ملفّ المنشأة");
        }
        size = static_cast<std::int64_t>(info.st_size);
    }
    ~UploadFile() { ::close(fd); }
    UploadFile(const UploadFile&) = delete;
    UploadFile& operator=(const UploadFile&) = delete;
};

RestoreUploadResult ServerDatabase::uploadRestoreFile(const std::filesystem::path& file) {
    const UploadFile upload(file);
    Headers headers = requestHeaders();
    headers.front().second = "application/octet-stream";
    return restoreResultOf(
        send("POST", "/api/restore", headers, nullptr, 600s, kRestoreUnreachable, 0, nullptr, upload.fd, upload.size));
}

void ServerDatabase::uploadSeedFile(const std::filesystem::path& file) {
    // Read from the file as it is sent: a company file may be larger than the memory one wants to give it.
    const UploadFile upload(file);
    Headers headers = requestHeaders();
    headers.front().second = "application/octet-stream";
    readServerReply(
        send("POST", "/api/seed", headers, nullptr, 600s, kSeedUnreachable, 0, nullptr, upload.fd, upload.size));
}

void ServerDatabase::uploadSeed(const Bytes& bytes) {
    Headers headers = requestHeaders();
    headers.front().second = "application/octet-stream";
    const std::string body(bytes.begin(), bytes.end());
    const HttpReply reply = send("POST", "/api/seed", headers, &body, 600s, kSeedUnreachable);
    readServerReply(reply);
}

std::string readServerReply(const HttpReply& reply) {
    const Json value = objectOrEmpty(reply.body);
    const auto it = value.find("error");
    const bool hasError = it != value.end() && !it->is_null();
    if (reply.status >= 200 && reply.status <= 299 && !hasError) {
        // A success nested too deep to read is no success.
        if (outsideJsonTooDeep(reply.body)) throw DbException(kUnexpected);
        return value.dump();
    }
    throwIfRefusedForGood(value, kStatusPrefix + std::to_string(reply.status) + ": " + value.dump());
    if (hasError) throwServerError(errorMemberText(*it));
    throw DbException(kStatusPrefix + std::to_string(reply.status));
}

std::optional<std::string> constraintRefusalText(std::string_view serverText) {
    // SQLite's own words, which the data server passes on: "UNIQUE constraint failed: invoices.doc_no".
    const auto has = [&](std::string_view word) { return serverText.find(word) != std::string_view::npos; };
    if (!has("constraint failed")) return std::nullopt;
    if (has("UNIQUE constraint failed") || has("PRIMARY KEY constraint failed"))
        return std::string(kTakenAlready);
    if (has("NOT NULL constraint failed")) return std::string(kValueMissing);
    return std::string(kRulesRefused);
}

}  // namespace tesvar
