// The HTTP client on libcurl.
#include "core/net/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tesvar {

namespace {

// An answer larger than this is no answer of the authority's (a cleared invoice is a few hundred kB).
constexpr std::size_t kMaxAnswerBytes = 8u * 1024 * 1024;

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
    auto* body = static_cast<std::string*>(target);
    if (body->size() + size * count > kMaxAnswerBytes) return 0;  // ends the transfer
    body->append(data, size * count);
    return size * count;
}

// A typed value (the OTP) must never add a header field or end the request's head.
bool isSafeHeaderText(const std::string& text) {
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

// One header line of the answer; the status line and the blank end line are not fields. A second answer
// (after a 100 Continue) starts the list again.
std::size_t collectHeader(char* data, std::size_t size, std::size_t count, void* target) {
    auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(target);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        headers->clear();
    } else if (const auto colon = line.find(':'); colon != std::string::npos) {
        std::size_t from = colon + 1;
        while (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
        headers->emplace_back(line.substr(0, colon), line.substr(from));
    }
    return size * count;
}

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

bool isAllowedGatewayUrl(const std::string& url) {
    if (startsWith(url, "https://")) return url.size() > 8;
    for (const char* loopback : {"http://127.0.0.1:", "http://127.0.0.1/", "http://[::1]:", "http://[::1]/",
                                 "http://localhost:", "http://localhost/"}) {
        if (startsWith(url, loopback)) return true;
    }
    return false;
}

HttpResponse CurlHttpClient::send(const HttpRequest& request) {
    if (!isAllowedGatewayUrl(request.url))
        throw HttpError(HttpErrorKind::refusedUrl, "عنوان بوّابة الهيئة غير آمن — يُقبل https وحده");
    for (const auto& [name, value] : request.headers) {
        if (!isSafeHeaderText(name) || !isSafeHeaderText(value) || name.find(':') != std::string::npos)
            throw HttpError(HttpErrorKind::other, "قيمةٌ غير صالحة في الطلب — أعد كتابتها");
    }
    initialiseCurl();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) throw HttpError(HttpErrorKind::other, "تعذّر تجهيز الاتصال ببوّابة الهيئة");
    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers) list = curl_slist_append(list, (name + ": " + value).c_str());
    // No "Expect: 100-continue" wait before the body.
    list = curl_slist_append(list, "Expect:");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, &curl_slist_free_all);

    std::string body;
    std::vector<std::pair<std::string, std::string>> answerHeaders;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "POST" || !request.body.empty()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &collectHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &answerHeaders);

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        const std::string detail = curl_easy_strerror(rc);
        switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
            throw HttpError(HttpErrorKind::timeout, "انتهت مهلة الاتصال ببوّابة الهيئة (" + detail + ")");
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            throw HttpError(HttpErrorKind::connection, "تعذّر الاتصال ببوّابة الهيئة (" + detail + ")");
        case CURLE_WRITE_ERROR:
            throw HttpError(HttpErrorKind::other, "ردّ البوّابة أكبر من المسموح — لم يُقرأ");
        default:
            throw HttpError(HttpErrorKind::other, "فشل الاتصال ببوّابة الهيئة (" + detail + ")");
        }
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return {static_cast<int>(status), std::move(body), std::move(answerHeaders)};
}

}  // namespace tesvar
