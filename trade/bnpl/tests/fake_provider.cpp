#include "trade/bnpl/tests/fake_provider.h"

#include <httplib.h>

namespace tesvar::testing {

std::string RecordedRequest::header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

FakeProvider::FakeProvider() : server_(std::make_unique<httplib::Server>()) {
    auto handle = [this](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(mutex_);
        RecordedRequest recorded{request.method, request.path, {}, request.body};
        for (const auto& [name, value] : request.headers) recorded.headers.emplace(name, value);
        requests_.push_back(recorded);
        if (held_.count(request.method + " " + request.path))
            releasedChanged_.wait(lock, [this] { return released_; });
        auto found = scripts_.find(request.method + " " + request.path);
        if (found == scripts_.end() || found->second.empty()) {
            response.status = 404;
            response.set_content(R"({"message":"no such route"})", "application/json");
            return;
        }
        ScriptedReply reply = found->second.front();
        if (found->second.size() > 1) found->second.pop_front();
        response.status = reply.status;
        response.set_content(reply.body, reply.contentType);
    };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    // Bound and listening before the constructor returns: a request made at once waits in the backlog.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

FakeProvider::~FakeProvider() {
    release();
    // stop() ends a running loop only: wait for the loop itself, never for time.
    while (!server_->is_running()) std::this_thread::yield();
    server_->stop();
    thread_.join();
}

void FakeProvider::hold(const std::string& route) {
    std::lock_guard lock(mutex_);
    held_.insert(route);
}

void FakeProvider::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    releasedChanged_.notify_all();
}

std::string FakeProvider::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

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
