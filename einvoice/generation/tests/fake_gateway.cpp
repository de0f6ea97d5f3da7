#include "einvoice/generation/tests/fake_gateway.h"

#include <httplib.h>

#include <condition_variable>
#include <nlohmann/json.hpp>

#include "core/files/base64.h"
#include "einvoice/xml/invoice_hash.h"

namespace tesvar::testing {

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
            r.hashMatches = zatcaInvoiceHash(std::string(xml.begin(), xml.end())) == json.at("invoiceHash").get<std::string>();
        } catch (const std::exception&) {
            r.hashMatches = false;
        }
        FakeReply reply{200, "{}"};
        {
            std::unique_lock lock(mutex_);
            requests_.push_back(r);
            requestArrived_.notify_all();
            if (!replies_.empty()) {
                reply = replies_.front();
                replies_.erase(replies_.begin());
            }
            if (reply.hold) releasedChanged_.wait(lock, [this] { return released_; });
        }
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

void FakeGateway::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    releasedChanged_.notify_all();
}

}  // namespace tesvar::testing
