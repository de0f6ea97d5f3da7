/*
 * Chooses a plain or a TLS cpp-httplib server at construction, binds and runs it in start(), and
 * ends it in stop(), which the destructor also calls. The port is known only after start(), so a
 * URL built earlier carries port 0. The free functions at the end search the list that
 * sentHeaders() copies out of a request.
 */
#include "core/testing/loopback_https_service.h"

#include <httplib.h>

#include <stdexcept>

namespace tesvar::testing {
namespace {

std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

LoopbackHttpsService::LoopbackHttpsService(const std::filesystem::path& folder, std::string name)
    : LoopbackHttpsService(folder, std::move(name), Options{}) {}

LoopbackHttpsService::LoopbackHttpsService(const std::filesystem::path& folder, std::string name, Options options)
    : name_(std::move(name)), tls_(options.tls) {
    if (!tls_) {
        server_ = std::make_unique<httplib::Server>();
        return;
    }
    certificates_ = options.untrusted ? makeUntrustedCertificates(folder) : makeTestCertificates(folder);
    const char* clientCa = options.clientCaFile.empty() ? nullptr : options.clientCaFile.c_str();
    // A null authority path makes the server ask for no client certificate, so an empty option
    // must become nullptr rather than "".
    server_ = std::make_unique<httplib::SSLServer>(certificates_.certFile.c_str(), certificates_.keyFile.c_str(), clientCa);
    if (!server_->is_valid()) throw std::runtime_error(name_ + ": TLS listener not valid");
}

LoopbackHttpsService::~LoopbackHttpsService() { stop(); }

std::string LoopbackHttpsService::baseUrl() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void LoopbackHttpsService::start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error(name_ + ": no loopback port");
    // The socket is already bound here, so port_ is final before the thread exists. The wait below
    // keeps a stop() that follows at once from reaching a server that is not yet running.
    serving_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
}

void LoopbackHttpsService::stop() {
    // Not joinable before start() and again after the join, which makes repeated calls harmless.
    if (!serving_.joinable()) return;
    server_->stop();
    serving_.join();
}

SentHeaders LoopbackHttpsService::sentHeaders(const httplib::Request& request) {
    SentHeaders headers;
    // Repeated headers stay separate pairs, which sentHeaderCount() relies on.
    for (const auto& [k, v] : request.headers)
        if (k != "REMOTE_ADDR" && k != "REMOTE_PORT" && k != "LOCAL_ADDR" && k != "LOCAL_PORT") headers.emplace_back(k, v);
    return headers;
}

std::string sentHeader(const SentHeaders& headers, const std::string& name) {
    const std::string wanted = asciiLower(name);
    for (const auto& [k, v] : headers)
        if (asciiLower(k) == wanted) return v;
    return {};
}

int sentHeaderCount(const SentHeaders& headers, const std::string& name) {
    const std::string wanted = asciiLower(name);
    int count = 0;
    for (const auto& [k, v] : headers)
        if (asciiLower(k) == wanted) ++count;
    return count;
}

}  // namespace tesvar::testing
