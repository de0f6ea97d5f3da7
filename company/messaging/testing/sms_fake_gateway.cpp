/*
 * Runs a scripted HTTPS listener that stands in for an SMS provider. One handler serves every
 * path: it records the request, takes the front scripted reply under the same lock, then
 * optionally waits, redirects, breaks off or answers in full. Handler threads and the test share
 * the reply queue, the request list and the release flag, all guarded by one mutex.
 */
#include "company/messaging/testing/sms_fake_gateway.h"

#include <httplib.h>

#include <stdexcept>

#include "core/format/utf8.h"

namespace tesvar::testing {

std::string FakeSmsRequest::header(const std::string& name) const { return sentHeader(headers, name); }

int FakeSmsRequest::headerCount(const std::string& name) const { return sentHeaderCount(headers, name); }

FakeSmsGateway::FakeSmsGateway(const std::filesystem::path& folder) : LoopbackHttpsService(folder, "fake SMS gateway") {
    // Answers go out at once, as a provider's do, not held back for the delayed acknowledgement.
    server().set_tcp_nodelay(true);
    const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        FakeSmsRequest r;
        r.method = req.method;
        r.path = req.path;
        const std::size_t q = req.target.find('?');
        if (q != std::string::npos) r.rawQuery = req.target.substr(q + 1);
        r.headers = sentHeaders(req);
        r.body = req.body;
        FakeSmsReply reply;
        {
            // Recording and taking a reply under one lock pairs the first recorded request with
            // the first scripted reply, even when requests arrive together.
            std::lock_guard lock(mutex_);
            requests_.push_back(r);
            if (!replies_.empty()) {
                reply = replies_.front();
                replies_.erase(replies_.begin());
            }
        }
        // The request is already recorded, so a test can see it while its answer is held. The wait
        // gives up the mutex, so other requests go on.
        if (reply.hold) {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return releasedAll_; });
        }
        res.status = reply.status;
        if (!reply.location.empty()) res.set_header("Location", reply.location);
        // Declares one byte more than the body and sends only half: "OK" promises 3 bytes and
        // delivers "O". The extra byte keeps an empty body incomplete too.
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
    server().Get(R"(/.*)", handle);
    server().Post(R"(/.*)", handle);
    start();
}

// Held handlers use this object's mutex and flag, so they are let go and the server stopped before
// the members are destroyed.
FakeSmsGateway::~FakeSmsGateway() {
    release();
    stop();
}

std::string FakeSmsGateway::url(const std::string& path) const { return baseUrl() + path; }

// Replaces replies not yet used; it does not append to them.
void FakeSmsGateway::script(std::vector<FakeSmsReply> replies) {
    std::lock_guard lock(mutex_);
    replies_ = std::move(replies);
}

std::vector<FakeSmsRequest> FakeSmsGateway::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// The flag stays set, so replies held later go out at once. Setting it under the mutex means a
// handler about to wait cannot miss the wake-up.
void FakeSmsGateway::release() {
    {
        std::lock_guard lock(mutex_);
        releasedAll_ = true;
    }
    released_.notify_all();
}

}  // namespace tesvar::testing
