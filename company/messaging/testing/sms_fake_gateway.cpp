#include "company/messaging/testing/sms_fake_gateway.h"

#include <httplib.h>

#include <stdexcept>

#include "core/format/utf8.h"

namespace tesvar::testing {

std::string FakeSmsRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (utf8::asciiLower(k) == utf8::asciiLower(name)) return v;
    return {};
}

int FakeSmsRequest::headerCount(const std::string& name) const {
    int count = 0;
    for (const auto& h : headers)
        if (utf8::asciiLower(h.first) == utf8::asciiLower(name)) ++count;
    return count;
}

FakeSmsGateway::FakeSmsGateway(const std::filesystem::path& folder) : certificates_(makeTestCertificates(folder)) {
    server_ = std::make_unique<httplib::SSLServer>(certificates_.certFile.c_str(), certificates_.keyFile.c_str());
    if (!server_->is_valid()) throw std::runtime_error("fake SMS gateway: TLS listener not valid");
    // Answers go out at once, as a provider's do, not held back for the delayed acknowledgement.
    server_->set_tcp_nodelay(true);
    const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        FakeSmsRequest r;
        r.method = req.method;
        r.path = req.path;
        const std::size_t q = req.target.find('?');
        if (q != std::string::npos) r.rawQuery = req.target.substr(q + 1);
        for (const auto& [k, v] : req.headers)
            if (k != "REMOTE_ADDR" && k != "REMOTE_PORT" && k != "LOCAL_ADDR" && k != "LOCAL_PORT") r.headers.emplace_back(k, v);
        r.body = req.body;
        FakeSmsReply reply;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(r);
            if (!replies_.empty()) {
                reply = replies_.front();
                replies_.erase(replies_.begin());
            }
        }
        if (reply.hold) {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return releasedAll_; });
        }
        res.status = reply.status;
        if (!reply.location.empty()) res.set_header("Location", reply.location);
        if (reply.drop) {
            const std::string half = reply.body.substr(0, reply.body.size() / 2);
            res.set_content_provider(reply.body.size() + 1, "text/plain",
                                     [half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset == 0 && !half.empty()) sink.write(half.data(), half.size());
                                         return false;
                                     });
            return;
        }
        res.set_content(reply.body, "text/plain");
    };
    server_->Get(R"(/.*)", handle);
    server_->Post(R"(/.*)", handle);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake SMS gateway: no loopback port");
    serving_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
}

FakeSmsGateway::~FakeSmsGateway() {
    release();
    server_->stop();
    if (serving_.joinable()) serving_.join();
}

std::string FakeSmsGateway::url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

void FakeSmsGateway::script(std::vector<FakeSmsReply> replies) {
    std::lock_guard lock(mutex_);
    replies_ = std::move(replies);
}

std::vector<FakeSmsRequest> FakeSmsGateway::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeSmsGateway::release() {
    {
        std::lock_guard lock(mutex_);
        releasedAll_ = true;
    }
    released_.notify_all();
}

}  // namespace tesvar::testing
