#include "einvoice/generation/tests/fake_gateway.h"

#include <httplib.h>

#include <condition_variable>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "core/files/base64.h"
#include "einvoice/generation/zatca_response.h"
#include "einvoice/xml/invoice_hash.h"

namespace tesvar::testing {

namespace {

std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const std::size_t at = text.find(open);
    if (at == std::string::npos) return {};
    const std::size_t from = at + open.size();
    const std::size_t end = text.find(close, from);
    return end == std::string::npos ? std::string() : text.substr(from, end - from);
}

bool signatureVerifies(const std::string& xml, const std::string& hash) {
    const auto signature = decodeBase64(between(xml, "<ds:SignatureValue>", "</ds:SignatureValue>"));
    const auto der = decodeBase64(between(xml, "<ds:X509Certificate>", "<"));
    const auto hashBytes = decodeBase64(hash);
    if (!signature || !der || !hashBytes || signature->empty() || der->empty()) return false;
    const unsigned char* p = der->data();
    std::unique_ptr<X509, decltype(&X509_free)> certificate(d2i_X509(nullptr, &p, static_cast<long>(der->size())), &X509_free);
    if (!certificate) return false;
    EVP_PKEY* key = X509_get0_pubkey(certificate.get());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1) return false;
    return EVP_DigestVerify(context.get(), signature->data(), signature->size(), hashBytes->data(), hashBytes->size()) == 1;
}

bool qrMatches(const std::string& xml, const std::string& hash) {
    const auto qr = decodeBase64(clearedQrText(xml));
    if (!qr) return false;
    std::string tag6, tag7;
    for (std::size_t at = 0; at + 1 < qr->size();) {
        const std::size_t length = (*qr)[at + 1];
        if (at + 2 + length > qr->size()) return false;
        const std::string value(qr->begin() + static_cast<long>(at + 2), qr->begin() + static_cast<long>(at + 2 + length));
        if ((*qr)[at] == 6) tag6 = value;
        if ((*qr)[at] == 7) tag7 = value;
        at += 2 + length;
    }
    return tag6 == hash && tag7 == between(xml, "<ds:SignatureValue>", "</ds:SignatureValue>");
}

}  // namespace

FakeGateway::FakeGateway(std::string certificate, std::string secret)
    : server_(std::make_unique<httplib::Server>()),
      expectedAuthorization_("Basic " + encodeBase64(certificate + ":" + secret)) {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        FakeRequest r;
        r.path = req.path;
        r.authorization = req.get_header_value("authorization");
        r.clearanceStatus = req.get_header_value("clearance-status");
        r.acceptVersion = req.get_header_value("accept-version");
        r.body = req.body;
        r.credentialsMatch = r.authorization == expectedAuthorization_;
        try {
            const auto json = nlohmann::json::parse(req.body);
            const auto xml = decodeBase64(json.at("invoice").get<std::string>()).value();
            const std::string text(xml.begin(), xml.end()), hash = json.at("invoiceHash").get<std::string>();
            r.hashMatches = zatcaInvoiceHash(text) == hash;
            r.signatureVerifies = signatureVerifies(text, hash);
            r.qrMatches = qrMatches(text, hash);
        } catch (const std::exception&) {
            r.hashMatches = false;
        }
        FakeReply reply{200, "{}"};
        std::chrono::milliseconds latency{0};
        {
            std::unique_lock lock(mutex_);
            requests_.push_back(r);
            requestArrived_.notify_all();
            if (!replies_.empty()) {
                reply = replies_.front();
                replies_.erase(replies_.begin());
            }
            if (reply.hold) releasedChanged_.wait(lock, [this] { return released_; });
            latency = latency_;
        }
        if (latency.count() > 0) std::this_thread::sleep_for(latency);
        if (!r.credentialsMatch) reply = {401, ""};
        res.status = reply.status;
        if (!reply.body.empty()) res.set_content(reply.body, "application/json");
    };
    server_->Post("/e-invoicing/core/invoices/clearance/single", handle);
    server_->Post("/e-invoicing/core/invoices/reporting/single", handle);
    // Bound and listening before the constructor returns: a request made at once waits in the backlog.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

FakeGateway::~FakeGateway() {
    release();
    // stop() ends a running loop only: wait for the loop itself, never for time.
    if (port_ > 0)
        while (!server_->is_running()) std::this_thread::yield();
    server_->stop();
    thread_.join();
}

std::string FakeGateway::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/e-invoicing/core"; }

void FakeGateway::script(std::vector<FakeReply> replies) {
    std::lock_guard lock(mutex_);
    replies_ = std::move(replies);
}

std::vector<FakeRequest> FakeGateway::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeGateway::waitForRequests(std::size_t n) const {
    std::unique_lock lock(mutex_);
    requestArrived_.wait(lock, [&] { return requests_.size() >= n; });
}

std::string refusingBaseUrl() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/e-invoicing/core";
}

void FakeGateway::setLatency(std::chrono::milliseconds latency) {
    std::lock_guard lock(mutex_);
    latency_ = latency;
}

void FakeGateway::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    releasedChanged_.notify_all();
}

}  // namespace tesvar::testing
