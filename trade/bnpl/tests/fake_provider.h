#pragma once
// A fake provider server on 127.0.0.1 (cpp-httplib): it records every request (method, path, headers, raw
// body) and answers from a script of replies per route, the last one repeating.
#include <condition_variable>
#include <deque>
#include <set>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/testing/loopback_https_service.h"

namespace tesvar::testing {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers;
    std::string body;
    std::string header(const std::string& name) const;
};

struct ScriptedReply {
    int status = 200;
    std::string body;  // sent as it stands
    std::string contentType = "application/json";
};

class FakeProvider : public LoopbackHttpsService {
public:
    FakeProvider();
    ~FakeProvider() override;
    std::string origin() const;  // "http://127.0.0.1:<port>"
    // Replies for "<METHOD> <path>", used in order; the last one repeats. Unscripted routes answer 404.
    void script(const std::string& route, std::vector<ScriptedReply> replies);
    std::vector<RecordedRequest> requests() const;
    std::size_t count() const;
    // Requests of the route get no answer until release() (or the end of the fake).
    void hold(const std::string& route);
    void release();

private:
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, std::deque<ScriptedReply>> scripts_;
    std::set<std::string> held_;
    bool released_ = false;
    std::condition_variable releasedChanged_;
};

}  // namespace tesvar::testing
