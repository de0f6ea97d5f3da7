// The HTTP client on libcurl.
#include "core/net/http_client.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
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

// The answer's body: 2xx bodies into the response file when there is one (with its cap), others into the
// response text.
struct BodySink {
    CURL* curl = nullptr;
    std::string* text = nullptr;
    int fd = -1;
    std::uint64_t cap = 0;
    std::uint64_t written = 0;
    std::uint64_t textCap = 0;  // 0: the general cap of collect()
    bool overCap = false;
    bool writeFailed = false;
    // A receiver that takes the body piece by piece, the head it is shown, and what it threw.
    const std::function<void(const HttpResponse&, std::string_view)>* onBody = nullptr;
    const std::vector<std::pair<std::string, std::string>>* headers = nullptr;
    HttpResponse head = {};
    std::exception_ptr failure = nullptr;
};

std::size_t collectInto(char* data, std::size_t size, std::size_t count, void* target) {
    auto* sink = static_cast<BodySink*>(target);
    const std::size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
    if (sink->onBody) {
        // The head is copied again only when a new answer (after an interim one) has begun.
        if (sink->head.status != static_cast<int>(status) || sink->head.headers.size() != sink->headers->size()) {
            sink->head.status = static_cast<int>(status);
            sink->head.headers = *sink->headers;
        }
        try {
            (*sink->onBody)(sink->head, std::string_view(data, n));
        } catch (...) {
            sink->failure = std::current_exception();
            return 0;  // ends the transfer
        }
        return n;
    }
    if (sink->fd < 0 || status < 200 || status > 299) {
        if (sink->textCap > 0) {
            // The request's own cap takes the place of the general one.
            if (sink->text->size() + n > sink->textCap) {
                sink->overCap = true;
                return 0;
            }
            sink->text->append(data, n);
            return n;
        }
        return collect(data, size, count, sink->text);
    }
    if (sink->cap > 0 && sink->written + n > sink->cap) {
        sink->overCap = true;
        return 0;
    }
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(sink->fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            sink->writeFailed = true;
            return 0;
        }
        done += static_cast<std::size_t>(w);
    }
    sink->written += n;
    return n;
}

// The file a streamed body is read from, and the system's error when a read failed.
struct UploadSource {
    int fd = -1;
    int error = 0;
};

std::size_t readFromFile(char* buffer, std::size_t size, std::size_t count, void* source) {
    auto* upload = static_cast<UploadSource*>(source);
    for (;;) {
        const ssize_t n = ::read(upload->fd, buffer, size * count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            upload->error = errno;
            return CURL_READFUNC_ABORT;
        }
        return static_cast<std::size_t>(n);
    }
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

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

HttpFailureCause causeOf(CURLcode rc) {
    switch (rc) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return HttpFailureCause::tlsHandshake;
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return HttpFailureCause::tls;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return HttpFailureCause::socket;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_ABORTED_BY_CALLBACK:  // given up waiting (HttpRequest::abandoned)
        return HttpFailureCause::timeout;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
        return HttpFailureCause::client;
    default:
        return HttpFailureCause::other;
    }
}

// What of the request left this device, over every connection the transfer used. libcurl sends a request
// again on a fresh connection when a kept one dies before any answer byte, and then reports only what that
// fresh connection did (refused, say): the request that went whole on the first one is known only from here.
struct SentRecord {
    std::uint64_t bodySize = 0;
    std::uint64_t bodyOut = 0;  // of the request now being sent
    bool whole = false;         // some connection carried the head and the whole body
};

int noteSent(CURL*, curl_infotype type, char*, std::size_t size, void* user) {
    auto* sent = static_cast<SentRecord*>(user);
    if (type == CURLINFO_HEADER_OUT) {
        sent->bodyOut = 0;  // the head goes before any of the body, on each connection anew
        if (sent->bodySize == 0) sent->whole = true;
    } else if (type == CURLINFO_DATA_OUT) {
        sent->bodyOut += size;
        if (sent->bodyOut >= sent->bodySize) sent->whole = true;
    }
    return 0;
}

int askAbandoned(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return (*static_cast<const std::function<bool()>*>(user))() ? 1 : 0;
}

// The request may have reached the peer: it left whole, or the answer was being read when the link failed.
// A refused connection, an unknown host, a failed handshake, a time-out before the request was out, or a
// body cut on its way sent nothing the peer can act on.
bool mayHaveArrived(CURLcode rc, const SentRecord& sent) {
    switch (rc) {
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return true;
    default:
        return sent.whole;
    }
}

// The verdict of the certificate check, from OpenSSL's verification result. A refused certificate whose chain
// and dates were in order was refused for its name: libcurl checks the name itself once OpenSSL's checks have
// passed, and a name it refuses leaves the result as "unspecified" (the value it starts from) or "ok".
HttpCertificateFault certificateFault(CURL* c, CURLcode rc) {
    if (rc != CURLE_PEER_FAILED_VERIFICATION) return HttpCertificateFault::none;
    long verdict = X509_V_OK;
    if (curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &verdict) != CURLE_OK) return HttpCertificateFault::none;
    switch (verdict) {
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return HttpCertificateFault::nameMismatch;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return HttpCertificateFault::expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return HttpCertificateFault::notYetValid;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return HttpCertificateFault::untrusted;
    default:
        return HttpCertificateFault::none;
    }
}

// Whether a failed handshake met a peer that speaks no TLS: OpenSSL reads the peer's first bytes as a record
// header, and a plain answer ("HTTP/1.1 400 …") gives a version no TLS has. libcurl keeps only OpenSSL's text
// of the fault, which names that reason.
bool peerSpeaksNoTls(CURLcode rc, const char* errorText) {
    return rc == CURLE_SSL_CONNECT_ERROR && std::strstr(errorText, "wrong version number") != nullptr;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "sha256//" + Base64 of the SHA-256 of the peer certificate's public key, as CURLOPT_PINNEDPUBLICKEY wants it.
std::string peerKeyPin(CURL* c) {
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs < 1) return {};
    for (curl_slist* item = info->certinfo[0]; item; item = item->next) {
        const std::string line = item->data;
        if (line.rfind("Cert:", 0) != 0) continue;
        const std::string pem = line.substr(5);
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
        std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), &X509_free);
        if (!cert) return {};
        unsigned char* der = nullptr;
        const int size = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &der);
        if (size <= 0) return {};
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(der, static_cast<std::size_t>(size), digest);
        OPENSSL_free(der);
        unsigned char text[64] = {};
        const int n = EVP_EncodeBlock(text, digest, SHA256_DIGEST_LENGTH);
        return "sha256//" + std::string(reinterpret_cast<char*>(text), static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

struct HttpShare::State {
    CURLSH* share = nullptr;
    static constexpr std::size_t kLocks = 16;
    std::array<std::mutex, kLocks> locks;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<State*>(user)->locks[static_cast<std::size_t>(data) % kLocks].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<State*>(user)->locks[static_cast<std::size_t>(data) % kLocks].unlock();
    }
};

HttpShare::HttpShare() : state_(std::make_unique<State>()) {
    initialiseCurl();
    CURLSH* share = curl_share_init();
    if (!share) throw HttpError(HttpErrorKind::other, "تعذّر تجهيز الاتصال");
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &State::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &State::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, state_.get());
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    state_->share = share;
}

HttpShare::~HttpShare() { curl_share_cleanup(state_->share); }

bool isAllowedGatewayUrl(const std::string& url) {
    if (startsWith(url, "https://")) return url.size() > 8;
    for (const char* loopback : {"http://127.0.0.1:", "http://127.0.0.1/", "http://[::1]:", "http://[::1]/",
                                 "http://localhost:", "http://localhost/"}) {
        if (startsWith(url, loopback)) return true;
    }
    return false;
}

HttpResponse CurlHttpClient::send(const HttpRequest& request) {
    if (request.httpsOnly && !startsWith(request.url, "https://"))
        throw HttpError(HttpErrorKind::refusedUrl, "العنوان غير آمن — يُقبل https وحده");
    const bool plainToDevice = !request.plainHttpHost.empty() &&
                               (startsWith(request.url, ("http://" + request.plainHttpHost + ":").c_str()) ||
                                startsWith(request.url, ("http://" + request.plainHttpHost + "/").c_str()));
    if (!plainToDevice && !isAllowedGatewayUrl(request.url))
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
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, request.httpsOnly ? "https" : "https,http");
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    Descriptor uploadFile;
    UploadSource upload;
    off_t uploadSize = 0;
    if (request.bodyFd >= 0) {
        upload.fd = request.bodyFd;
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &readFromFile);
        curl_easy_setopt(c, CURLOPT_READDATA, &upload);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.bodyFdSize));
    } else if (!request.bodyFile.empty()) {
        uploadFile.fd = ::open(request.bodyFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info {};
        if (uploadFile.fd < 0 || ::fstat(uploadFile.fd, &info) != 0 || !S_ISREG(info.st_mode))
            throw HttpError(HttpErrorKind::other, "تعذّر قراءة الملف المرسَل");
        upload.fd = uploadFile.fd;
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &readFromFile);
        curl_easy_setopt(c, CURLOPT_READDATA, &upload);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(info.st_size));
        uploadSize = info.st_size;
    } else if (request.method == "POST" || !request.body.empty()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    Descriptor download;
    if (!request.responseFile.empty()) {
        download.fd = ::open(request.responseFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (download.fd < 0) throw HttpError(HttpErrorKind::other, "تعذّر إنشاء ملف الاستلام");
    }
    BodySink sink{c, &body, download.fd, request.maxResponseBytes};
    sink.textCap = request.maxBodyBytes;
    if (request.onBody) {
        sink.onBody = &request.onBody;
        sink.headers = &answerHeaders;
    }
    if (request.share) curl_easy_setopt(c, CURLOPT_SHARE, request.share->state().share);
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (request.pinnedPublicKey.empty()) {
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    } else {
        // The pinned key replaces the authority chain: the peer must show exactly that key.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(c, CURLOPT_CERTINFO, 1L);
        if (request.pinnedPublicKey != "*") curl_easy_setopt(c, CURLOPT_PINNEDPUBLICKEY, request.pinnedPublicKey.c_str());
    }
    if (!request.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.caFile.c_str());
    // The blobs are copied by libcurl; the password is handed over only for this call.
    curl_blob certBlob{const_cast<char*>(request.clientCertificate.data()), request.clientCertificate.size(),
                       CURL_BLOB_COPY};
    curl_blob keyBlob{const_cast<char*>(request.clientKey.data()), request.clientKey.size(), CURL_BLOB_COPY};
    if (!request.clientCertificate.empty()) {
        curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, "PEM");
        curl_easy_setopt(c, CURLOPT_SSLCERT_BLOB, &certBlob);
    }
    if (!request.clientKey.empty()) {
        curl_easy_setopt(c, CURLOPT_SSLKEYTYPE, "PEM");
        curl_easy_setopt(c, CURLOPT_SSLKEY_BLOB, &keyBlob);
        if (!request.clientKeyPassword.empty()) curl_easy_setopt(c, CURLOPT_KEYPASSWD, request.clientKeyPassword.c_str());
    }
    if (request.connectTimeout.count() > 0)
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    if (request.stallTimeout.count() > 0) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stallTimeout.count()));
    }
    if (request.maxRedirects > 0) {
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    } else {
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    }
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collectInto);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &collectHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &answerHeaders);
    SentRecord sent;
    if (request.bodyFd >= 0) sent.bodySize = request.bodyFdSize;
    else if (upload.fd >= 0) sent.bodySize = static_cast<std::uint64_t>(uploadSize);
    else sent.bodySize = request.body.size();
    // The trace is the only report of what was written on each connection; it goes to noteSent alone.
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &noteSent);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &sent);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    if (request.abandoned) {
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &askAbandoned);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &request.abandoned);
    }

    const CURLcode rc = curl_easy_perform(c);
    if (sink.failure) std::rethrow_exception(sink.failure);
    if (rc != CURLE_OK) {
        const std::string detail = curl_easy_strerror(rc);
        HttpFailureDetail failure{causeOf(rc), mayHaveArrived(rc, sent), {}, errorText[0] ? std::string(errorText) : detail};
        long osErrno = 0;
        curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osErrno);
        if (osErrno) failure.systemError = std::strerror(static_cast<int>(osErrno));
        failure.certificate = certificateFault(c, rc);
        failure.peerSpeaksNoTls = peerSpeaksNoTls(rc, errorText);
        if (upload.error) {
            failure.cause = HttpFailureCause::upload;
            failure.mayHaveArrived = false;
            failure.systemError = std::strerror(upload.error);
        }
        switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_ABORTED_BY_CALLBACK:
            throw HttpError(HttpErrorKind::timeout, "انتهت مهلة الاتصال ببوّابة الهيئة (" + detail + ")", detail, failure);
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            throw HttpError(HttpErrorKind::connection, "تعذّر الاتصال ببوّابة الهيئة (" + detail + ")", detail, failure);
        case CURLE_WRITE_ERROR:
            if (sink.writeFailed) throw HttpError(HttpErrorKind::other, "تعذّر حفظ الرد في ملف الاستلام", {}, failure);
            if (sink.overCap) throw HttpError(HttpErrorKind::tooLarge, "الرد أكبر من المسموح — لم يُقرأ", detail, failure);
            throw HttpError(HttpErrorKind::other, "ردّ البوّابة أكبر من المسموح — لم يُقرأ", {}, failure);
        default:
            throw HttpError(HttpErrorKind::other, "فشل الاتصال ببوّابة الهيئة (" + detail + ")", detail, failure);
        }
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (download.fd >= 0 && ::fsync(download.fd) != 0)
        throw HttpError(HttpErrorKind::other, "تعذّر حفظ الرد في ملف الاستلام");
    HttpResponse response{static_cast<int>(status), std::move(body), std::move(answerHeaders)};
    if (!request.pinnedPublicKey.empty()) response.peerKeySha256 = peerKeyPin(c);
    return response;
}

}  // namespace tesvar
