/*
 * Serves scripted provider replies over plain HTTP to clients under test. One handler takes both
 * GET and POST: it records the request, waits if the route is held, then answers from that route's
 * queue. Server threads and the test share the records, scripts and hold state under one mutex.
 * Script a route before the request that needs it, since an unscripted one gets 404.
 */
#include "trade/bnpl/tests/fake_provider.h"

#include <httplib.h>

namespace tesvar::testing {

// The name has to match in upper and lower case as recorded; a missing header gives an empty
// string.
std::string RecordedRequest::header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

FakeProvider::FakeProvider() : LoopbackHttpsService({}, "fake provider", {.tls = false}) {
    auto handle = [this](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(mutex_);
        RecordedRequest recorded{request.method, request.path, {}, request.body};
        for (const auto& [name, value] : request.headers) recorded.headers.emplace(name, value);
        requests_.push_back(recorded);
        // Recorded before the wait, which gives up the lock, so count() already sees a held
        // request.
        if (held_.count(request.method + " " + request.path))
            releasedChanged_.wait(lock, [this] { return released_; });
        auto found = scripts_.find(request.method + " " + request.path);
        if (found == scripts_.end() || found->second.empty()) {
            response.status = 404;
            response.set_content(R"({"message":"no such route"})", "application/json");
            return;
        }
        ScriptedReply reply = found->second.front();
        // The last reply stays in the queue and so repeats.
        if (found->second.size() > 1) found->second.pop_front();
        response.status = reply.status;
        response.set_content(reply.body, reply.contentType);
    };
    server().Get(".*", handle);
    server().Post(".*", handle);
    start();
}

FakeProvider::~FakeProvider() {
    // Held handlers must be let go first, or stop() could wait for them forever.
    release();
    stop();
}

void FakeProvider::hold(const std::string& route) {
    std::lock_guard lock(mutex_);
    held_.insert(route);
}

void FakeProvider::release() {
    {
        std::lock_guard lock(mutex_);
        // Stays set, so a later hold() has no effect.
        released_ = true;
    }
    releasedChanged_.notify_all();
}

std::string FakeProvider::origin() const { return baseUrl(); }

void FakeProvider::script(const std::string& route, std::vector<ScriptedReply> replies) {
    std::lock_guard lock(mutex_);
    scripts_[route] = std::deque<ScriptedReply>(replies.begin(), replies.end());
}

std::vector<RecordedRequest> FakeProvider::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeProvider::count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

}  // namespace tesvar::testing
