// The real Chromium and chromedriver of this machine against a page served on 127.0.0.1 that imitates what
// the page script reads (the QR canvas, the chat list, the page library's session and chat calls with
// recording sends), and the real pinned page library on a page that is not WhatsApp. The browser
// resolves no other host and has a dead proxy, and its profile is a temporary folder: nothing can reach
// WhatsApp. Without the packages the test fails; it never passes by skipping.
#include <gtest/gtest.h>

#include <httplib.h>
#include <sys/wait.h>

#include <condition_variable>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "company/messaging/browser/whatsapp_browser.h"
#include "company/messaging/whatsapp_outbox.h"
#include "core/testing/loopback_https_service.h"
#include "core/testing/test_home.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;

// The page follows the server: it polls /state every 100 ms and redraws when the answer changes,
// so the QR canvas gives way to pane-side soon after the server flips. Both sends post to /record
// first and keep the message once the server has accepted it, which is what lets getMessages
// return it later; a refused post rejects the send and keeps nothing.
constexpr const char* kFakePage = R"html(<!doctype html><html><head><meta charset="utf-8"><title>fake</title></head>
<body><div id="app"></div><script>
let linked = false;
const messages = {};
const app = document.getElementById('app');
function render() {
  if (linked) { app.innerHTML = '<div id="pane-side">chats</div>'; return; }
  app.innerHTML = '<div data-ref="ref-1"><canvas width="64" height="64"></canvas></div>';
  const c = app.querySelector('canvas').getContext('2d');
  c.fillStyle = '#000'; c.fillRect(8, 8, 24, 24);
}
render();
setInterval(() => fetch('/state').then(r => r.text()).then(t => {
  const l = t === 'linked';
  if (l !== linked) { linked = l; render(); }
}), 100);
function keep(chat, m) { (messages[chat] = messages[chat] || []).push(m); }
// What the page library offers once WhatsApp Web has loaded, as far as the page script uses it.
window.WPP = {
  isReady: true,
  conn: {
    isAuthenticated() { return linked; },
    isMainReady() { return linked; },
    logout() { return fetch('/logout', {method: 'POST'}).then(() => { linked = false; render(); }); },
  },
  chat: {
    sendTextMessage(chat, text, options) {
      return fetch('/record', {method: 'POST', body: JSON.stringify({chat, text, createChat: options.createChat})}).then(r => {
        if (!r.ok) throw new Error('send refused');
        keep(chat, {id: {fromMe: true, _serialized: 'true_' + chat + '_A'}, t: Math.floor(Date.now() / 1000), ack: 1, body: text});
        return {id: 'true_' + chat + '_A', ack: 1};
      });
    },
    sendFileMessage(chat, content, o) {
      const base64 = content.substring(content.indexOf(',') + 1);
      return fetch('/record', {method: 'POST', body: JSON.stringify({chat, file: o.filename, size: atob(base64).length,
                                                                 caption: o.caption, mime: o.mimetype, type: o.type,
                                                                 prefix: content.substring(0, content.indexOf(','))})}).then(r => {
        if (!r.ok) throw new Error('send refused');
        keep(chat, {id: {fromMe: true, _serialized: 'true_' + chat + '_B'}, t: Math.floor(Date.now() / 1000), ack: 1, body: '', filename: o.filename});
        return {id: 'true_' + chat + '_B', ack: 1};
      });
    },
    getMessages(chat, o) { return Promise.resolve((messages[chat] || []).slice(-o.count)); },
  },
};
</script></body></html>)html";

// Server half of the imitation. The handlers run on the server's threads while the test body calls
// the accessors, so linked_, records_ and logouts_ are read and written under mutex_.
class FakeWhatsAppPage : public testing::LoopbackHttpsService {
public:
    FakeWhatsAppPage() : LoopbackHttpsService({}, "fake WhatsApp page", {.tls = false}) {
        server().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kFakePage, "text/html"); });
        server().Get("/state", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            res.set_content(linked_ ? "linked" : "qr", "text/plain");
        });
        // Records stay in order of arrival; the test relies on it when it takes index 0 for the
        // text and index 1 for the file.
        server().Post("/record", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            records_.push_back(nlohmann::json::parse(req.body));
            res.set_content("ok", "text/plain");
        });
        server().Post("/logout", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            // Cleared here as well as in the page: if /state still said linked, the page would
            // draw itself as linked again at its next poll after logging out.
            linked_ = false;
            ++logouts_;
            res.set_content("ok", "text/plain");
        });
        // Started last, so that no request can arrive before its route is registered.
        start();
    }
    // The handlers read this object's members: the listener stops before they go.
    ~FakeWhatsAppPage() override { stop(); }
    std::string address() const { return url("/"); }
    // Plays the part of the phone. Nothing is pushed to the page; it sees the change at its next
    // /state poll, about 100 ms later.
    void scan() {
        std::lock_guard lock(mutex_);
        linked_ = true;
    }
    // Returns a copy made under the lock, so the caller can inspect it while further posts come
    // in.
    std::vector<nlohmann::json> records() {
        std::lock_guard lock(mutex_);
        return records_;
    }
    int logouts() {
        std::lock_guard lock(mutex_);
        return logouts_;
    }

private:
    std::mutex mutex_;
    bool linked_ = false;
    std::vector<nlohmann::json> records_;
    int logouts_ = 0;
};

// Binary mode keeps the bytes as they are on disk, which matters for text that is hashed later. A
// file that cannot be opened gives an empty string, not an error.
std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes one service through its whole life. The steps build on one another, so what later steps
// depend on is an ASSERT and ends the test there, while the details of a step are EXPECTs.
TEST(WhatsAppBrowser, LinksSendsConfirmsLogsOutAndCloses) {
    ASSERT_EQ(::access("/usr/bin/chromium", X_OK), 0) << "chromium is not installed: run scripts/bootstrap";
    ASSERT_EQ(::access("/usr/bin/chromedriver", X_OK), 0) << "chromium-driver is not installed: run scripts/bootstrap";
    testing::TestHome home;
    const char* tesvarHome = std::getenv("TESVAR_HOME");
    // Stops the test before anything is written if the home folder is not under the temporary
    // directory, since the session folder with the linked profile is created and deleted below.
    ASSERT_TRUE(tesvarHome && std::string(tesvarHome).starts_with(std::filesystem::temp_directory_path().string()));
    ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(tesvarHome) / "whatsapp"));

    // The shipped script is the one this program was built for; a changed copy is refused.
    ASSERT_TRUE(readCheckedPageScript(TESVAR_WA_PAGE_SCRIPT_FILE));
    // The copy is the real script plus one harmless line, so the hash is the one thing that can
    // refuse it. The temporary stream closes at the end of its statement, before the file is read
    // back.
    const auto tampered = home.file("page.js");
    { std::ofstream(tampered) << readFile(TESVAR_WA_PAGE_SCRIPT_FILE) << "\nwindow.x = 1;"; }
    EXPECT_FALSE(readCheckedPageScript(tampered));

    // Declared before the service, so it is destroyed after it: the browser can still reach the
    // page while the service shuts down, also when an ASSERT leaves the test early.
    FakeWhatsAppPage page;
    ChromiumOptions browser;
    browser.extraArguments = {"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "--proxy-server=127.0.0.1:9"};
    // No page library is set here. The fake page already has a window.WPP object, so the injection
    // skips that step and goes straight to the page script.
    PageAutomationOptions automation;
    automation.address = page.address();
    automation.pollEvery = 100ms;
    WhatsAppService::Options o;
    o.driver = std::make_shared<ChromiumDriver>(browser);
    o.automation = std::make_shared<PageAutomation>(automation);
    o.pageScript = [] { return readCheckedPageScript(TESVAR_WA_PAGE_SCRIPT_FILE); };
    o.folder = [] { return whatsAppFolder(); };
    WhatsAppService service(std::move(o));

    std::mutex mutex;
    std::condition_variable changed;
    service.addListener([&] { changed.notify_all(); });
    // An error also ends the wait, so a failed start is reported at once and not after the full
    // limit. The second comparison then turns it into false: waiting for scanQr and getting error
    // satisfies the predicate but not the result.
    const auto waitFor = [&](WaState state, std::chrono::seconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return service.status() == state || service.status() == WaState::error; }) &&
               service.status() == state;
    };

    auto connect = service.ensureConnected();
    ASSERT_TRUE(waitFor(WaState::scanQr, 120s)) << service.errorText().value_or("");
    const auto qr = service.qrImage();
    ASSERT_TRUE(qr);
    // The picture leaves the page as base64 text, so a correct signature shows that it was decoded
    // on the way. The escape ends after 89 because P is not a hexadecimal digit.
    EXPECT_TRUE(qr->starts_with("\x89PNG")) << "the QR code arrives as PNG bytes";
    // The mask drops bits other than read, write and execute, leaving 0700 to compare with: nobody
    // but the owner may enter the folder that holds the linked session.
    const auto mode = std::filesystem::status(service.sessionFolder()).permissions() & std::filesystem::perms::all;
    EXPECT_EQ(mode, std::filesystem::perms::owner_all);

    page.scan();
    ASSERT_EQ(connect.wait_for(120s), std::future_status::ready);
    ASSERT_EQ(service.status(), WaState::connected) << service.errorText().value_or("");
    EXPECT_TRUE(service.isReady());

    // The page stamps messages in whole seconds, rounded down. If this is 100.7 s and a send
    // happens at 100.9 s, the message carries 100, which is earlier than since; the confirmations
    // below must still find it.
    const auto since = std::chrono::system_clock::now();
    service.sendText("999500000001", "مرحبا من الاختبار");
    service.sendFile("999500000001", std::string("%PDF-1.4 fake"), "REPORT.PDF", "التقرير");
    // Read without waiting: a send that returned before the page had posted its record would fail
    // here.
    const auto records = page.records();
    ASSERT_EQ(records.size(), 2u);
    // The service was given the bare number, so the chat suffix is added on the way to the library
    // call.
    EXPECT_EQ(records[0]["chat"], "999500000001@c.us");
    EXPECT_EQ(records[0]["text"], "مرحبا من الاختبار");
    EXPECT_EQ(records[1]["file"], "REPORT.PDF");
    // "%PDF-1.4" is 8 bytes, the space 1 and "fake" 4, which makes 13. The page counts after
    // decoding the base64, so lost or added bytes would show.
    EXPECT_EQ(records[1]["size"], 13);
    EXPECT_EQ(records[1]["mime"], "application/pdf");
    EXPECT_EQ(records[1]["caption"], "التقرير");
    EXPECT_EQ(records[1]["type"], "document");
    EXPECT_EQ(records[1]["prefix"], "data:application/pdf;base64");
    EXPECT_EQ(records[0]["createChat"], true);
    // A text is looked up by its content with an empty file name, a file by its name with no text.
    // The third lookup uses the same text but another number, and must not match the first chat's
    // message.
    EXPECT_EQ(service.confirmDelivered("999500000001", "", since, "مرحبا من الاختبار"), true);
    EXPECT_EQ(service.confirmDelivered("999500000001", "REPORT.PDF", since, std::nullopt), true);
    EXPECT_EQ(service.confirmDelivered("999500000002", "", since, "مرحبا من الاختبار"), false);

    const auto started = std::chrono::steady_clock::now();
    service.stop(/*logOut=*/true);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
    EXPECT_EQ(page.logouts(), 1);
    EXPECT_EQ(service.status(), WaState::off);
    EXPECT_FALSE(std::filesystem::exists(service.sessionFolder()));
    // chromedriver was our only child and it has been reaped.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

// A page that is not WhatsApp Web: it only reports what the injection left in it.
constexpr const char* kOtherPage = R"html(<!doctype html><html><head><meta charset="utf-8"><title>other</title></head>
<body><p>not WhatsApp</p><script>
setInterval(() => fetch('/seen?wpp=' + typeof window.WPP + '&script=' + typeof window.__tesvarWa), 100);
</script></body></html>)html";

// The pinned page library loads into the page before the page script; on a page that is not WhatsApp Web
// the library never becomes ready, and the connect ends as the page-script failure with its own message.
TEST(WhatsAppBrowser, ThePinnedLibraryLoadsAndAnotherPageFailsAsAPageThatDidNotStart) {
    ASSERT_EQ(::access("/usr/bin/chromium", X_OK), 0) << "chromium is not installed: run scripts/bootstrap";
    ASSERT_TRUE(readCheckedPageLibrary(TESVAR_WA_LIBRARY_FILE)) << "the WhatsApp page library is missing: run scripts/bootstrap";
    testing::TestHome home;
    const auto tampered = home.file("wa.js");
    { std::ofstream(tampered) << readFile(TESVAR_WA_LIBRARY_FILE) << ";window.x = 1;"; }
    EXPECT_FALSE(readCheckedPageLibrary(tampered));

    httplib::Server server;
    std::mutex mutex;
    bool injected = false;  // the library and the page script were both seen in the page
    server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kOtherPage, "text/html"); });
    server.Get("/seen", [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            // Both must be objects in the same report, which proves that library and page script
            // were present together in one page, not one after the other in different loads.
            if (req.get_param_value("wpp") == "object" && req.get_param_value("script") == "object") injected = true;
        }
        res.set_content("ok", "text/plain");
    });
    // Binding is separate from listening so that the port is known here, before the thread starts,
    // and can go into the page address below.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });

    ChromiumOptions browser;
    browser.extraArguments = {"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "--proxy-server=127.0.0.1:9"};
    PageAutomationOptions automation;
    automation.address = "http://127.0.0.1:" + std::to_string(port) + "/";
    automation.pollEvery = 100ms;
    // This page gets neither to a QR code nor to connected, so the connect polls until this limit
    // has passed. A short one keeps the test quick.
    automation.scriptLimit = 5s;
    // Needed here because the page has no window.WPP of its own; without a library the injection
    // would fail with a different error.
    automation.pageLibrary = TESVAR_WA_LIBRARY_FILE;
    WhatsAppService::Options o;
    o.driver = std::make_shared<ChromiumDriver>(browser);
    o.automation = std::make_shared<PageAutomation>(automation);
    o.pageScript = [] { return readCheckedPageScript(TESVAR_WA_PAGE_SCRIPT_FILE); };
    o.folder = [] { return whatsAppFolder(); };
    WhatsAppService service(std::move(o));
    auto connect = service.ensureConnected();
    ASSERT_EQ(connect.wait_for(300s), std::future_status::ready);
    EXPECT_EQ(service.status(), WaState::error);
    // The service shows the thrown text after passing it through linkErrorMessage, so the expected
    // value is built the same way.
    EXPECT_EQ(service.errorText().value_or(""), linkErrorMessage("Timeout: the page did not show a QR code"));
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(injected);
    }
    // The browser goes first, which ends the page's polling. Stopping the server then makes
    // listen_after_bind return, and without that join would block; a thread destroyed unjoined
    // would terminate the program.
    service.stop(/*logOut=*/false);
    server.stop();
    listener.join();
}

TEST(WhatsAppBrowser, AMissingPackageIsAnErrorThatSaysWhatToInstall) {
    ChromiumOptions options;
    // One path that cannot be executed is enough: the check wants both programs, and it fails
    // before any process is started.
    options.chromedriver = "/nonexistent/chromedriver";
    ChromiumDriver driver(options);
    try {
        driver.ensureBrowserBuild("/tmp", [](std::int64_t, std::int64_t) {});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), kWaChromiumMissing);
    }
}

}  // namespace
}  // namespace tesvar
