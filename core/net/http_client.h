#pragma once
// The thin HTTP client the outside services are reached through (the authority's e-invoicing gateway, the
// buy-now-pay-later providers), on libcurl: https
// only (plain http only to this machine's loopback address, for the tests' fake gateway), the peer's
// certificate and host name always checked, one time limit per call, no redirect followed unless the request
// asks for a few (to https only), and nothing of
// a request or its answer written to any log (the credentials carry secrets).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tesvar {

struct HttpResponse;

// Connections and name lookups kept between the requests that name the same share: a client that asks
// one server many times (the data server's) reuses its TLS connection instead of opening one per request.
// Safe to use from several threads at once; it must outlive the requests that name it.
class HttpShare {
public:
    HttpShare();
    ~HttpShare();
    HttpShare(const HttpShare&) = delete;
    HttpShare& operator=(const HttpShare&) = delete;

    struct State;
    State& state() noexcept { return *state_; }

private:
    std::unique_ptr<State> state_;
};

struct HttpRequest {
    std::string method = "POST";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // in order
    std::string body;
    std::chrono::milliseconds timeout{40000};
    // When set, the body is read from this file as it is sent (never whole in memory) and `body` is unused.
    std::filesystem::path bodyFile = {};
    // When set, a 2xx answer's body is written into this file (created or emptied, never through a link,
    // mode 0600) as it arrives instead of into the response; more than maxResponseBytes fails the call
    // (HttpErrorKind::tooLarge). Other answers keep their body in the response.
    std::filesystem::path responseFile = {};
    std::uint64_t maxResponseBytes = 0;
    // When set, only the certificate authorities in this PEM file are trusted for the peer instead of the
    // system store. Tests point it at the authority of their loopback fake; in use it stays empty.
    std::string caFile = {};
    // When set, the client presents this certificate chain and private key (PEM text the caller read, never
    // a path libcurl opens itself); the password opens an encrypted key.
    std::string clientCertificate = {};
    std::string clientKey = {};
    std::string clientKeyPassword = {};
    // When set, an in-memory body larger than this fails the call (HttpErrorKind::tooLarge); otherwise the
    // general 8 MiB cap applies with its own message.
    std::uint64_t maxBodyBytes = 0;
    // When set: the connection must be made within connectTimeout, and an exchange that moves no byte for
    // stallTimeout fails with HttpErrorKind::timeout; `timeout` stays the outer bound of the whole call.
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::seconds stallTimeout{0};
    // Refuses plain http even to this machine (services whose payloads never travel without TLS).
    bool httpsOnly = false;
    // Attendance terminals on the local network: plain http is allowed to exactly this host (the address the
    // user typed on the device's row), nowhere else.
    std::string plainHttpHost = {};
    // "sha256//" + Base64 of the SHA-256 of the peer's public key: that key alone is accepted, whoever signed
    // its certificate (terminals carry self-signed ones). "*" accepts any key for this one call and reports it
    // in HttpResponse::peerKeySha256, for the first contact that the user confirms.
    std::string pinnedPublicKey = {};
    // When above 0, up to this many redirects are followed, each to an https address only (a service that
    // answers through a redirect to its content host); 0 follows none.
    int maxRedirects = 0;
    // When set, the connection and name lookup are shared with the other requests of this share.
    HttpShare* share = nullptr;
    // When 0 or more: an open file, read from where it stands, whose next bodyFdSize bytes are the body, sent
    // as they are read (never whole in memory); `body` and `bodyFile` are unused. The caller keeps it open
    // and closes it.
    int bodyFd = -1;
    std::uint64_t bodyFdSize = 0;
    // When set, every piece of the answer's body is handed here as it arrives, with the status and header
    // fields known by then (the head's body stays empty), instead of being kept in the response; no cap
    // applies but the receiver's own. A failure it throws ends the transfer and reaches the caller of send
    // unchanged.
    std::function<void(const HttpResponse& head, std::string_view piece)> onBody = {};
    // When set, asked about once a second while the exchange runs: true gives up waiting for it, which then
    // ends as a time-out does, telling as ever whether the request had left whole (mayHaveArrived).
    std::function<bool()> abandoned = {};
};

struct HttpResponse {
    int status = 0;
    std::string body;
    // The answer's header fields after the status line, in order (names as sent). None at all: something
    // on the way answered instead of the gateway.
    std::vector<std::pair<std::string, std::string>> headers = {};
    // With a pinned key: "sha256//" + Base64 of the SHA-256 of the key the peer showed.
    std::string peerKeySha256 = {};
};

enum class HttpErrorKind {
    timeout,     // the limit passed before the exchange ended
    connection,  // no connection, a name that does not resolve, a dropped or empty answer
    refusedUrl,  // not https (and not loopback)
    tooLarge,    // the answer's body passed its cap
    other
};

// Where an exchange failed, finer than the kind, for a client that tells its user what to check.
enum class HttpFailureCause {
    none,          // no exchange was tried (a refused address or request)
    tlsHandshake,  // the peer's certificate was not accepted, or the TLS handshake failed
    tls,           // another TLS fault (a certificate file, a pinned key, a cipher)
    socket,        // no connection, an unknown name, a connection dropped on the way
    timeout,
    client,        // a malformed address, an unsupported protocol, an answer that is no HTTP
    upload,        // the file of a streamed body could not be read
    other
};

// Why the peer's certificate was refused, for a sentence that tells the user what to mend.
enum class HttpCertificateFault {
    none,           // not a refused certificate, or one refused for a reason of its own (a revoked one, a bad signature)
    untrusted,      // no authority this computer trusts issued it (a self-signed one, a private authority)
    nameMismatch,   // it names another server than the address dialled
    expired,        // its validity ended (or this computer's clock runs ahead)
    notYetValid,    // its validity has not begun: this computer's clock runs behind
};

// What the transport knows of a failure beyond its message.
struct HttpFailureDetail {
    HttpFailureCause cause = HttpFailureCause::none;
    // The request left whole on some connection of the exchange, so the peer may have acted on it, whatever
    // the last connection then said (a time-out, a reset, an empty answer, or a fresh connection refused after
    // a kept one died); a refused connection, an unknown host, a failed handshake or a body cut on its way
    // sent nothing the peer can act on.
    bool mayHaveArrived = false;
    // The operating system's text of the failure (a refused connection, a reset), or of the unreadable
    // upload file; empty when there is none.
    std::string systemError = {};
    // libcurl's fullest text of the failure (naming the host and port where it knows them).
    std::string transportText = {};
    // With cause tlsHandshake: why the certificate was refused.
    HttpCertificateFault certificate = HttpCertificateFault::none;
    // With cause tlsHandshake: the peer answered the handshake with bytes that are no TLS record at all (a
    // plain HTTP server at an https address), so no certificate was ever shown.
    bool peerSpeaksNoTls = false;
};

class HttpError : public std::runtime_error {
public:
    HttpError(HttpErrorKind kind, const std::string& message, std::string detail = {}, HttpFailureDetail failure = {})
        : std::runtime_error(message), kind_(kind), detail_(std::move(detail)), failure_(std::move(failure)) {}
    HttpErrorKind kind() const noexcept { return kind_; }
    // libcurl's own text of the failure (empty when the call never reached it).
    const std::string& detail() const noexcept { return detail_; }
    const HttpFailureDetail& failure() const noexcept { return failure_; }

private:
    HttpErrorKind kind_;
    std::string detail_;
    HttpFailureDetail failure_;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // The answer whatever its status; throws HttpError when there is none.
    virtual HttpResponse send(const HttpRequest& request) = 0;
};

// https, or http to 127.0.0.1, [::1] or localhost.
bool isAllowedGatewayUrl(const std::string& url);

class CurlHttpClient : public HttpClient {
public:
    HttpResponse send(const HttpRequest& request) override;
};

}  // namespace tesvar
