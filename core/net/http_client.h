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
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tesvar {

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

class HttpError : public std::runtime_error {
public:
    HttpError(HttpErrorKind kind, const std::string& message, std::string detail = {})
        : std::runtime_error(message), kind_(kind), detail_(std::move(detail)) {}
    HttpErrorKind kind() const noexcept { return kind_; }
    // libcurl's own text of the failure (empty when the call never reached it).
    const std::string& detail() const noexcept { return detail_; }

private:
    HttpErrorKind kind_;
    std::string detail_;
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
