#pragma once
// Fakes of the browser, the page automation and the session's client for the WhatsApp tests, and the guard
// every such test starts with. Nothing here opens a browser or a socket; numbers use the unassigned country
// code 999 and wa.report_to stays empty unless a test sets it.

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "company/messaging/whatsapp_outbox.h"
#include "company/messaging/whatsapp_service.h"
#include "company/messaging/whatsapp_worker.h"
#include "core/testing/test_home.h"

namespace tesvar::testing {

// A private application folder, refused unless it really is a new folder under the temporary base: a test
// must never see the session or the outbox of a real installation.
class WhatsAppTestHome {
public:
    WhatsAppTestHome() {
        const char* home = std::getenv("TESVAR_HOME");
        const auto temp = std::filesystem::temp_directory_path().string();
        if (!home || !std::string(home).starts_with(temp) || std::filesystem::exists(std::filesystem::path(home) / "whatsapp")) {
            std::fprintf(stderr, "WhatsApp tests run only with TESVAR_HOME in a new temporary folder\n");
            std::abort();
        }
        resetWhatsAppOutboxForTests();
    }
    ~WhatsAppTestHome() { resetWhatsAppOutboxForTests(); }
    const TestHome& home() const { return home_; }

private:
    TestHome home_;  // set before the constructor's check runs
};

struct FakeBrowser final : WaBrowser {
    std::function<void()> onClose;
    void close(std::chrono::milliseconds) override {
        if (onClose) onClose();
    }
};

struct FakeDriver final : WaBrowserDriver {
    std::mutex mutex;
    int starts = 0;
    int closes = 0;
    int leftoverStops = 0;
    std::vector<std::string> lockFilesSeenAtStart;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress{{0, 0}, {50, 100}, {100, 100}};
    std::optional<std::string> buildFailure;

    std::filesystem::path ensureBrowserBuild(const std::filesystem::path& folder,
                                             const std::function<void(std::int64_t, std::int64_t)>& report) override {
        if (buildFailure) throw std::runtime_error(*buildFailure);
        for (const auto& [r, t] : progress) report(r, t);
        return folder / "chromium";
    }
    std::shared_ptr<WaBrowser> startBrowser(const std::filesystem::path&, const std::filesystem::path& profile) override {
        std::lock_guard lock(mutex);
        ++starts;
        for (const char* n : {"SingletonLock", "SingletonCookie", "SingletonSocket"})
            if (std::filesystem::exists(profile / n)) lockFilesSeenAtStart.push_back(n);
        auto browser = std::make_shared<FakeBrowser>();
        browser->onClose = [this] {
            std::lock_guard lock(mutex);
            ++closes;
        };
        return browser;
    }
    void stopLeftoverBrowsers(const std::filesystem::path&) override {
        std::lock_guard lock(mutex);
        ++leftoverStops;
    }
};

struct FakeClient final : WaClient {
    std::mutex mutex;
    bool connected = true;
    std::vector<std::string> sent;  // "text:<to>:<text>" or "file:<to>:<name>:<mime>:<caption>"
    std::string chat = "[]";
    std::function<void(const std::string& to)> failFor;
    int logOuts = 0;
    int closes = 0;

    bool isConnected() override {
        std::lock_guard lock(mutex);
        return connected;
    }
    void sendText(const std::string& number, const std::string& text) override {
        if (failFor) failFor(number);
        std::lock_guard lock(mutex);
        sent.push_back("text:" + number + ":" + text);
    }
    void sendFile(const std::string& number, const std::string& bytes, const std::string& fileName,
                  const std::optional<std::string>& caption, WaFileType type, const std::string& mime) override {
        if (failFor) failFor(number);
        std::lock_guard lock(mutex);
        sent.push_back("file:" + number + ":" + fileName + ":" + mime + ":" + caption.value_or("-") + ":" +
                       (type == WaFileType::pdf ? "pdf" : "doc") + ":" + std::to_string(bytes.size()));
    }
    std::string lastMessages(const std::string&, int, std::chrono::milliseconds) override {
        std::lock_guard lock(mutex);
        return chat;
    }
    void logOut(std::chrono::milliseconds) override {
        std::lock_guard lock(mutex);
        ++logOuts;
    }
    void close() override {
        std::lock_guard lock(mutex);
        ++closes;
    }
};

// Each connect takes the next scripted attempt; a script runs the hooks as the page would.
struct FakeAutomation final : WaAutomation {
    using Attempt = std::function<std::shared_ptr<WaClient>(const WaConnectHooks&)>;
    std::mutex mutex;
    std::deque<Attempt> attempts;
    int connects = 0;
    std::optional<std::string> lastScript;

    std::shared_ptr<WaClient> connect(const WaConnectHooks& hooks) override {
        Attempt attempt;
        {
            std::lock_guard lock(mutex);
            ++connects;
            lastScript = hooks.pageScript;
            if (attempts.empty()) throw std::runtime_error("no scripted attempt");
            attempt = std::move(attempts.front());
            attempts.pop_front();
        }
        return attempt(hooks);
    }
};

// A sender over a fake client, ready while `ready` is set.
struct FakeSender final : WaSender {
    std::shared_ptr<FakeClient> client = std::make_shared<FakeClient>();
    std::atomic<bool> isReady = true;
    std::function<std::optional<bool>()> confirm = [] { return std::optional<bool>(false); };
    int confirms = 0;

    bool ready() override { return isReady; }
    void sendText(const std::string& n, const std::string& t) override { client->sendText(n, t); }
    void sendFile(const std::string& n, const std::string& b, const std::string& f,
                  const std::optional<std::string>& c) override {
        client->sendFile(n, b, f, c, WaFileType::pdf, "application/pdf");
    }
    std::optional<bool> confirmDelivered(const std::string&, const std::string&, std::chrono::system_clock::time_point,
                                         const std::optional<std::string>&) override {
        ++confirms;
        return confirm();
    }
};

}  // namespace tesvar::testing
