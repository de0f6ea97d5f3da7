#pragma once
// A fake sheet web app for tests: an HTTPS listener (cpp-httplib) on 127.0.0.1 with a certificate of a
// throw-away authority. GET /exec?token=…&after=N answers the rows whose "row" is above N, at most `pageSize`
// a page, with "last" the highest row sent (or N when none); a wrong token gets {"ok":false,"error":
// "unauthorized"}. A mode turns the answer into a fault the client must survive. Every query is recorded.
// It relays nothing anywhere.

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/net/http_client.h"
#include "core/testing/loopback_https_service.h"

namespace tesvar::testing {

enum class FeedMode {
    pages,        // the rows, page by page
    redirect,     // 302 to /content, which serves the page
    html500,      // an HTML error page with status 500
    array,        // a JSON array body
    rowsObject,   // "rows" as an object
    mixedRows,    // the page's rows with a number and a text among them
    stall,        // answer only when the test releases it
    huge,         // a body of more than 20 MiB
    badUtf8,      // a JSON object whose text holds an invalid byte
    deep,         // a JSON object nested far too deep
    stuckLast,    // full pages whose "last" never passes "after"
    repeatPage,   // the first page's rows on every page, "last" moving on by the page size
    redirectLoop  // 302 to itself
};

class FakeLeadFeed : public LoopbackHttpsService {
public:
    // The certificates are written into `folder`, which must exist.
    FakeLeadFeed(const std::filesystem::path& folder, std::string token);
    ~FakeLeadFeed() override;

    // "https://127.0.0.1:<port>" + path.
    std::string url(const std::string& path = "/exec") const;

    // The sheet's rows, each an object with a numeric "row".
    void setRows(std::vector<nlohmann::json> rows);
    // `count` generated rows numbered from 2, with ids "f-<row>" and distinct mobiles.
    void generateRows(int count);
    void setMode(FeedMode mode);
    void setPageSize(std::size_t size);
    // Every query as sent, without "?".
    std::vector<std::string> queries() const;
    void release();

private:
    std::string token_;
    mutable std::mutex mutex_;  // guards the fields below
    std::condition_variable released_;
    bool releasedAll_ = false;
    std::vector<nlohmann::json> rows_;
    FeedMode mode_ = FeedMode::pages;
    std::size_t pageSize_ = 500;
    std::vector<std::string> queries_;
};

// The feed's client in tests: only this machine is ever asked.
class LoopbackOnlyClient : public HttpClient {
public:
    HttpResponse send(const HttpRequest& request) override {
        if (!request.url.starts_with("https://127.0.0.1:"))
            throw HttpError(HttpErrorKind::refusedUrl, "tests reach loopback only");
        return curl_.send(request);
    }

private:
    CurlHttpClient curl_;
};

}  // namespace tesvar::testing
