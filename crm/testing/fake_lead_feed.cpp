/*
 * Serves lead rows over a local HTTPS server, page by page or broken in a chosen way, to try out a
 * client of such a feed. A test sets rows, page size and mode from its own thread while the
 * handler answers on the server's, so what they share is guarded by mutex_. Each request notes its
 * query, takes a snapshot of the settings, then passes redirects, stall and token check before a
 * body is chosen. A stalled request stays open until release().
 */
#include "crm/testing/fake_lead_feed.h"

#include <httplib.h>

#include <stdexcept>

namespace tesvar::testing {

FakeLeadFeed::FakeLeadFeed(const std::filesystem::path& folder, std::string token)
    : LoopbackHttpsService(folder, "fake lead feed"), token_(std::move(token)) {
    server().set_tcp_nodelay(true);
    const auto page = [this](const httplib::Request& req, httplib::Response& res) {
        FeedMode mode;
        std::vector<nlohmann::json> rows;
        std::size_t pageSize;
        {
            // The lock covers only the copying, so a change made meanwhile applies from the next
            // request, and the stall below can take the same mutex again. Queries are noted before
            // any check, so refused and redirected requests count too.
            std::lock_guard lock(mutex_);
            const std::size_t q = req.target.find('?');
            queries_.push_back(q == std::string::npos ? std::string() : req.target.substr(q + 1));
            mode = mode_;
            rows = rows_;
            pageSize = pageSize_;
        }
        // Only /exec redirects; the follow-up to /content carries the same query and is served
        // normally. One fetch thus leaves two entries in queries().
        if (mode == FeedMode::redirect && req.path == "/exec") {
            res.status = 302;
            res.set_header("Location", url("/content?" + req.target.substr(req.target.find('?') + 1)));
            return;
        }
        // Every path leads back to /exec, so following never ends. It must precede the token
        // check, as the new address carries no token.
        if (mode == FeedMode::redirectLoop) {
            res.status = 302;
            res.set_header("Location", url("/exec?loop=1"));
            return;
        }
        if (mode == FeedMode::stall) {
            std::unique_lock lock(mutex_);
            // Waiting gives the mutex up, so setters and queries() still work. The flag also
            // covers a release() that came before the request; afterwards the answer goes on as
            // usual.
            released_.wait(lock, [this] { return releasedAll_; });
        }
        // A refusal arrives as ordinary JSON with ok false and no error status, so the client has
        // to read the body to notice it.
        if (req.get_param_value("token") != token_) {
            res.set_content(R"({"ok":false,"error":"unauthorized"})", "application/json");
            return;
        }
        // Without the parameter reading starts after row 1, which matches generateRows(), whose
        // first row is 2. The text must be numeric, since stoll throws otherwise.
        const long long after = std::stoll(req.has_param("after") ? req.get_param_value("after") : "1");
        switch (mode) {
        case FeedMode::html500:
            res.status = 500;
            res.set_content("<html><body>Error</body></html>", "text/html");
            return;
        case FeedMode::array:
            res.set_content("[1, 2, 3]", "application/json");
            return;
        case FeedMode::rowsObject:
            res.set_content(R"({"ok":true,"rows":{"name":"x"},"last":3})", "application/json");
            return;
        // Valid JSON with no rows, made larger than 21 MiB by its padding alone.
        case FeedMode::huge: {
            std::string body = R"({"ok":true,"rows":[],"pad":")";
            body.append(21u * 1024 * 1024, 'x');
            body.append("\"}");
            res.set_content(body, "application/json");
            return;
        }
        case FeedMode::badUtf8:
            // Byte C3 opens a two-byte character, but 28 cannot continue it. The body is written
            // by hand because dump() throws on invalid UTF-8.
            res.set_content("{\"ok\":true,\"rows\":[{\"name\":\"\xC3\x28\",\"mobile\":\"0551234567\"}],\"last\":2}",
                            "application/json");
            return;
        case FeedMode::deep: {
            std::string body = R"({"ok":true,"rows":[)";
            // One row made of 200 nested arrays, all closed, so the text is valid JSON and only
            // its depth is unusual.
            body.append(std::string(200, '[')).append(std::string(200, ']')).append("],\"last\":2}");
            res.set_content(body, "application/json");
            return;
        }
        default:
            break;
        }
        nlohmann::json sent = nlohmann::json::array();
        long long last = after;
        // With rows 2 to 6 and a page size of 2, after=1 sends 2 and 3 with last 3, after=3 sends
        // 4 and 5, after=5 sends 6, and after=6 sends none and repeats last 6. Rows must be
        // objects, as value() throws on anything else.
        for (const auto& row : rows) {
            if (sent.size() >= pageSize) break;
            if (mode != FeedMode::repeatPage && row.value("row", 0LL) <= after) continue;
            sent.push_back(row);
            last = std::max(last, row.value("row", 0LL));
        }
        // Added after the loop, which could not read them, and on top of the page size.
        if (mode == FeedMode::mixedRows) {
            sent.push_back(7);
            sent.push_back("text");
        }
        // These override the computed last. stuckLast hands back the client's own position, so the
        // same page comes again; repeatPage sends the first rows each time while last moves on,
        // from 1 to 3 to 5 with a page size of 2.
        if (mode == FeedMode::stuckLast) last = after;
        if (mode == FeedMode::repeatPage) last = after + static_cast<long long>(pageSize);
        res.set_content(nlohmann::json{{"ok", true}, {"rows", sent}, {"last", last}}.dump(), "application/json");
    };
    server().Get(R"(/.*)", page);
    // Started last, once the handler is registered and the members it uses are built.
    start();
}

// Stalled handlers are let go first, so that none is still waiting when the server stops. The stop
// happens here because the handler uses members that are destroyed before the base class.
FakeLeadFeed::~FakeLeadFeed() {
    release();
    stop();
}

std::string FakeLeadFeed::url(const std::string& path) const { return baseUrl() + path; }

void FakeLeadFeed::setRows(std::vector<nlohmann::json> rows) {
    std::lock_guard lock(mutex_);
    rows_ = std::move(rows);
}

// Replaces the current rows. Index 0 gives row 2, id "f-2", mobile "0500000000" and source google;
// index 1 gives row 3 and snapchat. The count must not be negative, as it is cast to an unsigned
// size.
void FakeLeadFeed::generateRows(int count) {
    std::vector<nlohmann::json> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int row = i + 2;
        char mobile[16];
        std::snprintf(mobile, sizeof mobile, "05%08d", i);
        rows.push_back({{"id", "f-" + std::to_string(row)}, {"row", row}, {"received_at", "2025-06-15 09:00:00"},
                        {"name", "زائر " + std::to_string(row)}, {"mobile", mobile}, {"service", "كشف"},
                        {"utm_source", i % 2 ? "snapchat" : "google"}});
    }
    setRows(std::move(rows));
}

void FakeLeadFeed::setMode(FeedMode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

void FakeLeadFeed::setPageSize(std::size_t size) {
    std::lock_guard lock(mutex_);
    pageSize_ = size;
}

std::vector<std::string> FakeLeadFeed::queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
}

// Lasting: the flag is not cleared again here, so later stalled requests pass straight through.
void FakeLeadFeed::release() {
    {
        std::lock_guard lock(mutex_);
        releasedAll_ = true;
    }
    released_.notify_all();
}

}  // namespace tesvar::testing
