// The WhatsApp service's state machine over fakes of the browser driver and the page automation: the states
// of a first link, one connect for concurrent callers, the retries of passing failures, the end after a QR
// code, the failure table, sending without a session, the search of the chat for an earlier send, and the
// stop with and without log-out.
#include <gtest/gtest.h>

#include <latch>

#include <nlohmann/json.hpp>

#include "company/tests/whatsapp_test_support.h"
#include "core/files/file_io.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;
using testing::FakeAutomation;
using testing::FakeClient;
using testing::FakeDriver;

// Runs the real service over scripted fakes and records what a listener sees: the states in order,
// the progress notes, and the pauses asked for between attempts.
class WhatsAppServiceTest : public ::testing::Test {
protected:
    testing::WhatsAppTestHome home;
    std::shared_ptr<FakeDriver> driver = std::make_shared<FakeDriver>();
    std::shared_ptr<FakeAutomation> automation = std::make_shared<FakeAutomation>();
    std::vector<std::chrono::milliseconds> sleeps;
    std::unique_ptr<WhatsAppService> service;
    // Guards states and notes, since the service may notify from the thread that runs the connect.
    std::mutex statesMutex;
    std::vector<WaState> states;
    std::vector<std::string> notes;

    void SetUp() override {
        WhatsAppService::Options o;
        o.driver = driver;
        o.automation = automation;
        o.pageScript = [] { return std::optional<std::string>("window.script = 1;"); };
        o.folder = [] { return whatsAppFolder(); };
        // Notes the length of the pause and returns at once, so the retry test checks the 3 second
        // waits without waiting.
        o.sleep = [this](std::chrono::milliseconds d) {
            sleeps.push_back(d);
            return true;
        };
        service = std::make_unique<WhatsAppService>(std::move(o));
        // The listener holds the plain pointer, not the fixture's unique_ptr: reset() empties that
        // pointer before it destroys the service, so a call during the shutdown would otherwise go
        // through null.
        service->addListener([this, observed = service.get()] {
            std::lock_guard lock(statesMutex);
            const WaState s = observed->status();
            // Repeats of the same state are dropped, so the three progress reports of one download
            // leave a single downloading entry.
            if (states.empty() || states.back() != s) states.push_back(s);
            if (const auto note = observed->progressNote(); note && (notes.empty() || notes.back() != *note))
                notes.push_back(*note);
        });
    }
    // The service must go before the fixture's members are destroyed: states, notes and the mutex
    // are declared after it and would die first, while the listener still writes to them.
    void TearDown() override { service.reset(); }

    // Returns when the connect has ended, whether it linked or failed; a failure is then read from
    // the status and the error text.
    void link() { service->ensureConnected().wait(); }

    // Scripts a full first link. The order of the hooks produces the order of the states, so
    // moving a line here changes what the first test expects.
    static FakeAutomation::Attempt scanAndLink(std::shared_ptr<FakeClient> client) {
        return [client](const WaConnectHooks& h) -> std::shared_ptr<WaClient> {
            h.startBrowser();
            h.onEvent(WaEvent::waitingForQrScan);
            h.onQr("\x89PNG-qr");
            h.onEvent(WaEvent::connectingToWhatsApp);
            return client;
        };
    }
    // Starts the browser before throwing, so that a failed attempt has one to close. The text
    // decides how the failure is classified, and showQr puts a code on the screen first.
    static FakeAutomation::Attempt failWith(std::string text, bool showQr = false) {
        return [text, showQr](const WaConnectHooks& h) -> std::shared_ptr<WaClient> {
            h.startBrowser();
            if (showQr) h.onQr("\x89PNG-qr");
            throw std::runtime_error(text);
        };
    }
};

TEST_F(WhatsAppServiceTest, FirstLinkGoesThroughEveryStateAndIsReadyWhileTheClientIsOpen) {
    auto client = std::make_shared<FakeClient>();
    automation->attempts.push_back(scanAndLink(client));
    EXPECT_EQ(service->status(), WaState::off);
    link();
    // The path is: starting, the download reported by the fake driver, starting again for the
    // browser and page, the code, starting once more after the scan, then connected.
    EXPECT_EQ(states, (std::vector<WaState>{WaState::starting, WaState::downloading, WaState::starting, WaState::scanQr,
                                            WaState::starting, WaState::connected}));
    EXPECT_EQ(service->status(), WaState::connected);
    // The code is dropped once the link stands, so a used one cannot stay on the screen.
    EXPECT_FALSE(service->qrImage());
    // The fake reports 0 of 0, then 50 of 100, then 100 of 100; the last gives 1.0. The first has
    // a total of zero, which the fraction has to cope with.
    EXPECT_DOUBLE_EQ(service->downloadProgress(), 1.0);
    EXPECT_EQ(automation->lastScript, "window.script = 1;");
    EXPECT_TRUE(service->isReady());
    // Readiness also depends on the client's own connection, so it turns false here without a
    // stop.
    client->connected = false;
    EXPECT_FALSE(service->isReady());
    // The session folder is private.
    const auto mode = std::filesystem::status(service->sessionFolder()).permissions();
    // The mask leaves out the special mode bits; the rest must be exactly 0700, with nothing for
    // group or others.
    EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST_F(WhatsAppServiceTest, ConcurrentCallersShareOneConnect) {
    auto client = std::make_shared<FakeClient>();
    // Two latches fix the timing: entered shows that the first connect is inside its attempt, and
    // release keeps it there while the second caller arrives.
    std::latch entered(1), release(1);
    automation->attempts.push_back([&](const WaConnectHooks& h) -> std::shared_ptr<WaClient> {
        h.startBrowser();
        entered.count_down();
        release.wait();
        return client;
    });
    auto first = service->ensureConnected();
    entered.wait();
    // Called while the first connect is held, so it has to join that one. Just one attempt is
    // queued, and a second connect would find the queue empty and throw.
    auto second = service->ensureConnected();
    EXPECT_TRUE(service->connectInProgress());
    release.count_down();
    first.wait();
    second.wait();
    EXPECT_EQ(automation->connects, 1);
    EXPECT_EQ(driver->starts, 1);
    // Ready: a third call returns at once without a connect.
    service->ensureConnected().wait();
    EXPECT_EQ(automation->connects, 1);
}

TEST_F(WhatsAppServiceTest, PassingFailuresAreTriedThreeTimesThenShowTheirMessage) {
    for (int i = 0; i < 3; ++i) automation->attempts.push_back(failWith("net::ERR_NAME_NOT_RESOLVED at page"));
    link();
    EXPECT_EQ(automation->connects, 3);
    // The first attempt shows no note; the numbering starts with the second.
    EXPECT_EQ(notes, (std::vector<std::string>{"المحاولة 2 من 3 — الجوال أو الشبكة يتأخّران",
                                               "المحاولة 3 من 3 — الجوال أو الشبكة يتأخّران"}));
    // Three attempts make two pauses: none before the first and none after the last.
    EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{3s, 3s}));
    EXPECT_EQ(service->status(), WaState::error);
    EXPECT_EQ(service->errorText(), "تعذّر تحميل واتساب ويب — تحقّق من الإنترنت ثم اضغط «ربط واتساب»");
    // The failure still counts as passing after the tries are used up; the flag describes the kind
    // of error, not whether tries remain.
    EXPECT_TRUE(service->lastErrorTransient());
    EXPECT_FALSE(service->progressNote());
    // Every failed attempt closed its browser; each start first stopped leftovers.
    EXPECT_EQ(driver->closes, 3);
    EXPECT_EQ(driver->leftoverStops, 3);
}

TEST_F(WhatsAppServiceTest, AFailureAfterTheQrCodeEndsAtOnceAndIsNotRetriedByItself) {
    // A timeout is a passing failure in the table of link errors, so here it is the code already
    // shown that makes it final.
    automation->attempts.push_back(failWith("Timeout waiting", /*showQr=*/true));
    link();
    EXPECT_EQ(automation->connects, 1);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(service->status(), WaState::error);
    EXPECT_FALSE(service->lastErrorTransient());
    EXPECT_FALSE(service->qrImage());

    // No client back: the scan timed out.
    automation->attempts.push_back([](const WaConnectHooks& h) -> std::shared_ptr<WaClient> {
        h.onQr("png");
        // A null client, with no exception, is how an attempt reports that nobody scanned in time.
        return nullptr;
    });
    link();
    EXPECT_EQ(service->errorText(), "انتهت مهلة المسح — اضغط «ربط واتساب» لرمزٍ جديد");
    EXPECT_FALSE(service->lastErrorTransient());
}

TEST_F(WhatsAppServiceTest, AMissingBrowserIsAnErrorAndNotRetried) {
    // Makes the fake driver throw while it fetches the browser, before any browser is started.
    driver->buildFailure = std::string(kWaChromiumMissing);
    automation->attempts.push_back(failWith("unused"));
    // startBrowser is expected to throw, so the return is not reached. If the exception were
    // swallowed, the null client would give the scan timeout message and the check of the text
    // would fail.
    automation->attempts.front() = [](const WaConnectHooks& h) -> std::shared_ptr<WaClient> {
        h.startBrowser();
        return nullptr;
    };
    link();
    EXPECT_EQ(service->status(), WaState::error);
    EXPECT_EQ(service->errorText(), std::string(kWaChromiumMissing));
    EXPECT_FALSE(service->lastErrorTransient());
    EXPECT_EQ(automation->connects, 1);
}

TEST_F(WhatsAppServiceTest, LockFilesOfAnEarlierRunAreRemovedBeforeTheBrowserStarts) {
    // Built by hand because no service has run yet; it has to be the same folder the service uses
    // as the browser's profile.
    const auto session = whatsAppFolder() / "session";
    createFolders(session, 0700);
    // Chromium marks a profile as in use with these names, and leftovers can keep a new browser
    // from opening it.
    for (const char* n : {"SingletonLock", "SingletonCookie", "SingletonSocket"})
        writeFileAtomically(session / n, std::string_view("x"), 0600);
    automation->attempts.push_back(scanAndLink(std::make_shared<FakeClient>()));
    link();
    // The fake driver looks for the three names at the moment it starts, so an empty list means
    // they were gone by then and not merely cleaned up later.
    EXPECT_TRUE(driver->lockFilesSeenAtStart.empty());
}

TEST(WhatsAppLinkErrors, TheFirstMatchingRowDecides) {
    struct Case {
        const char* failure;
        const char* message;  // nullptr: the failure's own text
        bool transient;
    };
    // The order of the rules shows where two could match: "Phone not connected; Timeout" must give
    // the phone's message and not the slow loading one, so the phone rule has to be tried before
    // the timeout rule.
    const Case cases[] = {
        {"Exception: Login Failed", "انتهت مهلة المسح — اضغط «ربط واتساب» لرمزٍ جديد", false},
        {"net::ERR_INTERNET_DISCONNECTED", "تعذّر تحميل واتساب ويب — تحقّق من الإنترنت ثم اضغط «ربط واتساب»", true},
        {"Phone not connected; Timeout",
         "الجوال لم يستجب — تأكّد أن جوال المنشأة متصل بالإنترنت وأن هذا الجهاز ما زال في «الأجهزة المرتبطة»", true},
        {"Websocket url not found", "تعذّر تشغيل متصفح واتساب — أغلق البرنامج وافتحه، وإن تكرّر فأعد تشغيل الجهاز", true},
        {"cannot reach Chrome DevTools", "تعذّر تشغيل متصفح واتساب — أغلق البرنامج وافتحه، وإن تكرّر فأعد تشغيل الجهاز", true},
        {"SocketException: Connection refused", "تعذّر الوصول إلى الإنترنت — تحقّق من الشبكة ثم اضغط «ربط واتساب»", true},
        {"Failed host lookup: web.example", "تعذّر الوصول إلى الإنترنت — تحقّق من الشبكة ثم اضغط «ربط واتساب»", true},
        {"Page script not initialised", "تأخّر تحميل واتساب ويب — تحقّق من الإنترنت ثم اضغط «ربط واتساب»", true},
        {"Timeout after 60s", "تأخّر تحميل واتساب ويب — تحقّق من الإنترنت ثم اضغط «ربط واتساب»", true},
        {"something odd", nullptr, false},
    };
    for (const auto& c : cases) {
        // A failure that no rule knows is shown in its own words and is not transient, so it is
        // not tried again.
        EXPECT_EQ(linkErrorMessage(c.failure), c.message ? c.message : c.failure) << c.failure;
        EXPECT_EQ(isTransientLinkError(c.failure), c.transient) << c.failure;
    }
}

TEST_F(WhatsAppServiceTest, SendingNeedsASessionAndPdfNamesGoAsPdf) {
    // EXPECT_THROW checks just the type, so the inner block compares the message and throws again
    // for the outer check to see.
    EXPECT_THROW(
        {
            try {
                service->sendText("999500000001", "x");
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), kWaNotLinked);
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(service->sendFile("999500000001", "b", "a.pdf", std::nullopt), std::runtime_error);
    // Without a session the answer is empty rather than false: the chat could not be read, which
    // is not the same as the message not being there.
    EXPECT_EQ(service->confirmDelivered("999500000001", "", std::chrono::system_clock::now(), "x"), std::nullopt);

    auto client = std::make_shared<FakeClient>();
    automation->attempts.push_back(scanAndLink(client));
    link();
    service->sendFile("999500000001", "%PDF", "REPORT.PDF", std::nullopt);
    service->sendFile("999500000001", "a,b", "list.csv", "caption");
    service->sendText("999500000001", "مرحبا");
    // Each file entry ends with the kind and the number of bytes: "%PDF" gives 4 and "a,b" gives
    // 3, and a dash stands for no caption. The upper-case extension of REPORT.PDF still counts as
    // a PDF.
    EXPECT_EQ(client->sent, (std::vector<std::string>{"file:999500000001:REPORT.PDF:application/pdf:-:pdf:4",
                                                      "file:999500000001:list.csv:text/csv:caption:doc:3",
                                                      "text:999500000001:مرحبا"}));
}

TEST_F(WhatsAppServiceTest, StopWithLogOutEndsTheSessionAndDeletesTheProfile) {
    auto client = std::make_shared<FakeClient>();
    automation->attempts.push_back(scanAndLink(client));
    link();
    ASSERT_TRUE(std::filesystem::exists(service->sessionFolder()));
    // A plain stop closes the client and the browser but keeps the profile, which is what lets a
    // later start go on without a new scan.
    service->stop(/*logOut=*/false);
    EXPECT_EQ(service->status(), WaState::off);
    EXPECT_EQ(client->logOuts, 0);
    EXPECT_EQ(client->closes, 1);
    EXPECT_EQ(driver->closes, 1);
    EXPECT_TRUE(std::filesystem::exists(service->sessionFolder()));  // still linked for the next start

    // A new client starts its counters at zero, so the log-out below is not mixed with the first
    // stop.
    auto second = std::make_shared<FakeClient>();
    automation->attempts.push_back(scanAndLink(second));
    link();
    service->stop(/*logOut=*/true);
    EXPECT_EQ(second->logOuts, 1);
    EXPECT_EQ(second->closes, 1);
    EXPECT_FALSE(std::filesystem::exists(service->sessionFolder()));
    EXPECT_FALSE(service->isReady());
}

TEST_F(WhatsAppServiceTest, StoppingANeverLinkedServiceOnlySetsOff) {
    // Asks for a log-out with no client and no browser present: the service must neither connect
    // in order to log out nor close what was never started.
    service->stop(true);
    EXPECT_EQ(service->status(), WaState::off);
    EXPECT_EQ(driver->closes, 0);
    EXPECT_EQ(automation->connects, 0);
}

TEST_F(WhatsAppServiceTest, ConfirmDeliveredReadsTheChat) {
    auto client = std::make_shared<FakeClient>();
    automation->attempts.push_back(scanAndLink(client));
    link();
    const auto now = std::chrono::system_clock::now();
    // Cut to whole seconds, so it can lie up to a second before now; the search allows 30 minutes,
    // so the message still falls inside.
    const auto t = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    client->chat = nlohmann::json::array({{{"fromMe", true}, {"t", t}, {"ack", 1}, {"body", "مرحبا"}}}).dump();
    EXPECT_EQ(service->confirmDelivered("999500000001", "", now, "مرحبا"), true);
    // The chat was read and does not hold this text, which is a definite false. The unreadable
    // chat below gives an empty answer instead.
    EXPECT_EQ(service->confirmDelivered("999500000001", "", now, "أخرى"), false);
    client->chat = "not json";
    EXPECT_EQ(service->confirmDelivered("999500000001", "", now, "مرحبا"), std::nullopt);
}

// Checks the search on its own, one message at a time, with fixed times in place of the clock.
TEST(FindSentInChat, WorkedExampleAndTheMessagesItSkips) {
    // Threshold: since 10:00 at UTC+3 less 30 minutes = 06:30:00Z = 1741329000.
    const auto since = std::chrono::system_clock::time_point(std::chrono::seconds(1741329000 + 1800));
    using nlohmann::json;
    struct Case {
        const char* name;
        json message;
        const char* fileName;
        std::optional<std::string> text;
        bool expected;
    };
    // The threshold is included: 1741329000 matches and 1741328999 does not. Own messages are
    // recognised by fromMe, by fromMe inside id, or by an id text starting with "true_", plain or
    // under _serialized. An ack of -1 is skipped, file names must match in case, and fields of the
    // wrong type make no match instead of an exception.
    const Case cases[] = {
        {"own text at threshold", {{"fromMe", true}, {"t", 1741329000}, {"ack", 1}, {"body", " مرحبا "}}, "", "مرحبا", true},
        {"a second too old", {{"fromMe", true}, {"t", 1741328999}, {"ack", 1}, {"body", "مرحبا"}}, "", "مرحبا", false},
        {"failed", {{"fromMe", true}, {"t", 1741329500}, {"ack", -1}, {"body", "مرحبا"}}, "", "مرحبا", false},
        {"other side", {{"id", "false_999500000001@c.us_ABC"}, {"t", 1741329500}, {"body", "مرحبا"}}, "", "مرحبا", false},
        {"id object", {{"id", {{"fromMe", true}}}, {"t", 1741329500}, {"body", "مرحبا"}}, "", "مرحبا", true},
        {"id text", {{"id", "true_999500000001@c.us_ABC"}, {"t", 1741329500}, {"body", "مرحبا"}}, "", "مرحبا", true},
        {"serialized", {{"id", {{"_serialized", "true_x"}}}, {"t", 1741329500}, {"body", "مرحبا"}}, "", "مرحبا", true},
        {"blank text never", {{"fromMe", true}, {"t", 1741329500}, {"body", "  "}}, "", "   ", false},
        {"no text", {{"fromMe", true}, {"t", 1741329500}, {"body", ""}}, "", std::nullopt, false},
        {"file exact", {{"fromMe", true}, {"t", 1741329500}, {"filename", "a.pdf"}}, "a.pdf", std::nullopt, true},
        {"file other case", {{"fromMe", true}, {"t", 1741329500}, {"filename", "A.pdf"}}, "a.pdf", std::nullopt, false},
        {"t as text", {{"fromMe", true}, {"t", "1741329500"}, {"body", "مرحبا"}}, "", "مرحبا", false},
        {"fromMe as text", {{"fromMe", "true"}, {"t", 1741329500}, {"body", "مرحبا"}}, "", "مرحبا", false},
        {"body of wrong type", {{"fromMe", true}, {"t", 1741329500}, {"body", 5}}, "", "مرحبا", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findSentInChat(json::array({c.message}), c.fileName, since, c.text), c.expected) << c.name;
    // A reply that is not a list counts as nothing found, and list entries that are not objects
    // are passed over, so odd data from the page cannot throw here.
    EXPECT_FALSE(findSentInChat(json::object(), "", since, "x"));
    EXPECT_FALSE(findSentInChat(json::array({1, "x", nullptr}), "", since, "x"));
}

}  // namespace
}  // namespace tesvar
