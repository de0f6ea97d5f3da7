// The tests' common fake listener: the client under test reaches it with its peer checks on, trusting only
// the test authority; an impostor's certificate is refused; plain mode answers over http.

#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <string>

#include "core/net/http_client.h"
#include "core/testing/loopback_https_service.h"
#include "core/testing/temp_folder.h"

namespace tesvar {
namespace {

class EchoService : public testing::LoopbackHttpsService {
public:
    EchoService(const std::filesystem::path& folder, Options options)
        : LoopbackHttpsService(folder, "echo", options) {
        server().Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            ++answered;
            const testing::SentHeaders headers = sentHeaders(req);
            res.set_content(testing::sentHeader(headers, "x-probe") + "|" +
                                std::to_string(testing::sentHeaderCount(headers, "REMOTE_ADDR")),
                            "text/plain");
        });
        start();
    }
    ~EchoService() override { stop(); }
    std::atomic<int> answered = 0;
};

HttpResponse get(const std::string& url, const std::string& caFile) {
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.caFile = caFile;
    request.headers = {{"X-Probe", "1"}};
    return CurlHttpClient().send(request);
}

TEST(LoopbackService, ATrustedListenerAnswersAndAnImpostorIsRefused) {
    struct Case {
        const char* name;
        testing::LoopbackHttpsService::Options options;
        const char* scheme;
        bool reached;
    };
    const Case cases[] = {
        {"test authority", {}, "https://", true},
        {"plain http", {.tls = false}, "http://", true},
        {"self-signed impostor", {.untrusted = true}, "https://", false},
    };
    for (const Case& c : cases) {
        testing::TempFolder folder;
        EchoService echo(folder.path(), c.options);
        EXPECT_EQ(echo.baseUrl().rfind(std::string(c.scheme) + "127.0.0.1:", 0), 0u) << c.name;
        if (!c.reached) {
            // The client trusts the real authority file of another fake, never the impostor's own certificate.
            testing::TempFolder other;
            const auto trusted = testing::makeTestCertificates(other.path());
            EXPECT_THROW(get(echo.url("/echo"), trusted.caFile), HttpError) << c.name;
            EXPECT_EQ(echo.answered, 0) << c.name;
            continue;
        }
        const HttpResponse answer = get(echo.url("/echo"), echo.caFile());
        EXPECT_EQ(answer.status, 200) << c.name;
        // The client's header is recorded; the listener's own entries are not.
        EXPECT_EQ(answer.body, "1|0") << c.name;
        EXPECT_EQ(echo.answered, 1) << c.name;
    }
}

}  // namespace
}  // namespace tesvar
