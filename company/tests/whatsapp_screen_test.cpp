// The WhatsApp screen: the link and report forms' rules as tables, the link card for every service state
// (driven by the real service over fakes of the browser), save and send on a real company file, the
// outbox tab's list and bulk actions, and screenshots in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <latch>

#include "accounting/tests/company_fixture.h"
#include "company/messaging/whatsapp_report.h"
#include "company/screens/whatsapp_button.h"
#include "company/screens/whatsapp_screen.h"
#include "company/tests/whatsapp_test_support.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/form_controls.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;

// The rules of save are a table: a row is either stored, with the country cleaned up, or refused
// with a message and no values. A refused gap also changes the form itself, so each row checks the
// field after save too.
TEST(WhatsAppLinkForm, NewCompanyDefaultsAndTheRulesOfSave) {
    WaLinkForm form = WaLinkForm::load({});
    // The plan is positional: the save checks below show index 0 stored as wa.min_gap and index 1
    // as wa.jitter, so reordering the list would move values to other keys.
    EXPECT_EQ(form.plan, (std::vector<std::string>{"20", "15", "25", "10", "200"}));
    EXPECT_EQ(form.countryCode, "966");
    EXPECT_FALSE(form.autoConnect);
    EXPECT_FALSE(form.iconMode);
    EXPECT_TRUE(form.payMethods.empty());

    // savedCountry is read only for rows without an error, so refused rows leave it empty;
    // gapAfter is compared for both outcomes.
    struct Case {
        const char* country;
        const char* gap;
        const char* error;  // nullptr: saved
        const char* savedCountry;
        const char* gapAfter;
    };
    // A leading plus is stripped, so "+966" is stored as "966", but "00966" and Arabic-Indic
    // digits are refused. The gap " 15 " is stored as "15" while the field keeps its spaces.
    const Case cases[] = {
        {"+966", "20", nullptr, "966", "20"},
        {"00966", "20", "اكتب رمز الدولة أرقاماً: 966 أو 963", "", "20"},
        {"٩٦٦", "20", "اكتب رمز الدولة أرقاماً: 966 أو 963", "", "20"},
        {"963", "14", "أقل فاصل مسموح 15 ثانية", "", "15"},
        {"963", "abc", "أقل فاصل مسموح 15 ثانية", "", "15"},
        {"963", " 15 ", nullptr, "963", " 15 "},
    };
    for (const auto& c : cases) {
        WaLinkForm f = WaLinkForm::load({});
        f.countryCode = c.country;
        f.plan[0] = c.gap;
        // The second plan field gets a non-number in each row, so a saved row also shows that save
        // does not check it as it checks the first.
        f.plan[1] = "abc";
        const auto outcome = f.save();
        if (c.error) {
            EXPECT_FALSE(outcome.values) << c.country << c.gap;
            EXPECT_EQ(outcome.error, c.error);
        } else {
            // This must be an ASSERT: the lines after it read through the optional, which is
            // undefined when it is empty.
            ASSERT_TRUE(outcome.values) << c.country;
            EXPECT_EQ(outcome.values->at("company.phone_country"), c.savedCountry);
            EXPECT_EQ(outcome.values->at("wa.min_gap"), std::string(utf8::trim(c.gap)));
            EXPECT_EQ(outcome.values->at("wa.jitter"), "abc");  // saved as typed
        }
        // A refused gap is replaced by the minimum: "14" and "abc" both become "15". A refused
        // country leaves the gap at "20".
        EXPECT_EQ(f.plan[0], c.gapAfter);
    }
    // The ticks are kept also in icon mode.
    WaLinkForm icon = WaLinkForm::load({{"wa.pay.cash", "1"}, {"wa.invoice_send", "icon"}, {"wa.min_gap", ""}});
    EXPECT_EQ(icon.plan[0], "20");  // an empty stored value shows its default again
    const auto saved = icon.save();
    ASSERT_TRUE(saved.values);
    EXPECT_EQ(saved.values->at("wa.pay.cash"), "1");
    // A payment method missing from the stored settings is written as an explicit "0", not left
    // out of the saved values.
    EXPECT_EQ(saved.values->at("wa.pay.card"), "0");
    EXPECT_EQ(saved.values->at("wa.invoice_send"), "icon");
}

TEST(WhatsAppLinkCard, OneRowPerState) {
    struct Case {
        WaState state;
        const char* text;
        bool green, linkShown, linkEnabled, disconnect;
    };
    // A link attempt can be started from off, scanQr and error. While downloading or starting, the
    // button stays in view but is disabled, and connected swaps it for the disconnect buttons.
    const Case cases[] = {
        {WaState::off, "غير مربوط", false, true, true, false},
        {WaState::downloading, "تنزيل المتصفح لأول مرة…", false, true, false, false},
        {WaState::starting, "جارٍ الاتصال…", false, true, false, false},
        {WaState::scanQr, "امسح الرمز من جوالك: واتساب ← الأجهزة المرتبطة ← ربط جهاز", false, true, true, false},
        {WaState::connected, "مربوط ✓", true, false, false, true},
        {WaState::error, "تعذّر الربط", false, true, true, false},
    };
    for (const auto& c : cases) {
        const auto row = whatsAppLinkCardRow(c.state);
        EXPECT_EQ(row.text, c.text);
        // The four flags are compared as one tuple, and since they are all bool, a swapped pair
        // would still compile; keep both lists in the same order.
        EXPECT_EQ(std::tie(row.dotGreen, row.linkButton, row.linkEnabled, row.disconnectButtons),
                  std::tie(c.green, c.linkShown, c.linkEnabled, c.disconnect))
            << c.text;
    }
}

TEST(WhatsAppReportForm, OpeningAndTimes) {
    const WaReportForm fresh = WaReportForm::load({});
    EXPECT_EQ(fresh.time, "22:00");
    EXPECT_TRUE(fresh.pdf);
    EXPECT_FALSE(fresh.shiftClose);
    EXPECT_TRUE(fresh.recipients.empty());
    // The hour may have one digit, spaces around the time are allowed, and an empty time is a
    // valid value.
    for (const char* ok : {"7:05", "07:05", "", " 23:59 "}) {
        WaReportForm f = fresh;
        f.time = ok;
        EXPECT_TRUE(f.save().values) << ok;
    }
    // One fault per row: an hour past 23, minutes of one digit, a dot in place of the colon, and
    // no digits at all.
    for (const char* bad : {"24:00", "7:5", "7.05", "ab"}) {
        WaReportForm f = fresh;
        f.time = bad;
        const auto outcome = f.save();
        EXPECT_FALSE(outcome.values) << bad;
        EXPECT_EQ(outcome.error, "اكتب الوقت بصيغة 22:00");
    }
}

// Makes real PNG bytes, a white 64 by 64 picture with a black square from 8 to 31 on both axes, so
// the card has something to decode and the screenshot something to show. It is not a scannable
// code.
std::string qrPng() {
    QImage image(64, 64, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so without the fill the background would be random.
    image.fill(Qt::white);
    for (int y = 8; y < 32; ++y)
        for (int x = 8; x < 32; ++x) image.setPixel(x, y, qRgb(0, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The copy goes by length, so the zero bytes inside a PNG do not cut it short.
    return bytes.toStdString();
}

TEST(WhatsAppButtonTest, ReadsWhatsAppAndIsDisabledWithoutAnAction) {
    WhatsAppButton idle;
    EXPECT_EQ(idle.text(), QString::fromUtf8("واتساب"));
    EXPECT_FALSE(idle.isEnabled());
    EXPECT_EQ(idle.iconSize(), QSize(17, 17));
    int pressed = 0;
    // The second argument selects the bar variant, seen here by its 18 pixel icon against 17 for
    // the plain one.
    WhatsAppButton onBar([&] { ++pressed; }, /*onColouredBar=*/true);
    EXPECT_TRUE(onBar.isEnabled());
    EXPECT_EQ(onBar.iconSize(), QSize(18, 18));
    onBar.click();
    EXPECT_EQ(pressed, 1);
}

// Runs several rounds because handling one event can post another. It does not wait for work on
// other threads; results of that kind need waitFor.
void settleWa() {
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

// Members are built in this order and destroyed in reverse: home comes first, so its folder check
// runs before anything else is built and its outbox reset runs after the rest is gone.
class WhatsAppScreenTest : public ::testing::Test {
protected:
    testing::WhatsAppTestHome home;
    testing::CompanyFile company;
    // The empty deleter makes this a borrowed pointer: the company file owns its database, and a
    // normal deleter would free it a second time. The file is declared before the store, so it
    // outlives it.
    SettingsStore store{std::shared_ptr<DataGateway>(&company.db(), [](DataGateway*) {})};
    // The driver and automation are shared with the service, so a test can script attempts and
    // read counters after SetUp has built it.
    std::shared_ptr<testing::FakeDriver> driver = std::make_shared<testing::FakeDriver>();
    std::shared_ptr<testing::FakeAutomation> automation = std::make_shared<testing::FakeAutomation>();
    std::shared_ptr<WhatsAppService> service;
    // The screen's requests to start and stop the worker are counted and nothing more, so queued
    // messages stay pending for the tests to count.
    int kicks = 0;
    int stops = 0;

    void SetUp() override {
        loadSettings(store);
        WhatsAppService::Options o;
        o.driver = driver;
        o.automation = automation;
        o.folder = [] { return whatsAppFolder(); };
        // Returns at once, so the pauses of the service cost the tests no time.
        o.sleep = [](std::chrono::milliseconds) { return true; };
        service = std::make_shared<WhatsAppService>(std::move(o));
    }
    // The screenshot test ends in English, while the other tests compare Arabic texts, so the
    // language is put back after each one.
    void TearDown() override { setUiLanguage("ar"); }

    // Builds a new screen over the fixture's store and service. The screen holds a plain pointer
    // to the store and callbacks into the fixture; a test keeps it in a local, so it is gone
    // before they are.
    std::unique_ptr<WhatsAppScreen> screen() {
        WhatsAppScreenDeps deps;
        deps.store = &store;
        deps.service = service;
        deps.worker = std::make_shared<OutboxWorker>([]() -> WhatsAppOutbox& { return openWhatsAppOutbox(); },
                                                     std::make_shared<testing::FakeSender>());
        deps.kickWorker = [this] { ++kicks; };
        deps.stopWorkerRun = [this] { ++stops; };
        auto s = std::make_unique<WhatsAppScreen>(std::move(deps));
        s->resize(1000, 900);
        // isVisible() is false for the children of a window that was never shown, and several
        // tests check the visibility of buttons.
        s->show();
        settleWa();
        return s;
    }
    // Waits on the condition itself; the bound only ends a hung test.
    template <class Done>
    void waitFor(Done done) {
        // A fatal assertion returns without a value, so this helper has to stay void.
        ASSERT_TRUE(testing::waitUntil(done));
    }
};

TEST_F(WhatsAppScreenTest, TheCardFollowsLinkDisconnectAndUnlink) {
    auto s = screen();
    EXPECT_EQ(s->cardStateLabel()->text(), QString::fromUtf8("غير مربوط"));
    EXPECT_TRUE(s->linkButton()->isEnabled());
    auto client = std::make_shared<testing::FakeClient>();
    // Holds the connect at the scan step until the test has looked at the card; without it the
    // state could pass before it is seen.
    std::latch scanned(1);
    // The attempt must be queued before the click, because a connect with an empty queue throws.
    automation->attempts.push_back([&](const WaConnectHooks& h) -> std::shared_ptr<WaClient> {
        h.startBrowser();
        h.onQr(qrPng());
        scanned.wait();
        return client;
    });
    QTest::mouseClick(s->linkButton(), Qt::LeftButton);
    waitFor([&] { return s->cardStateLabel()->text().startsWith(QString::fromUtf8("امسح")); });
    EXPECT_TRUE(s->linkButton()->isEnabled());
    s->grab().save(QString::fromStdString(home.home().file("wa-link-qr.png")));
    scanned.count_down();
    waitFor([&] { return s->cardStateLabel()->text() == QString::fromUtf8("مربوط ✓"); });
    EXPECT_FALSE(s->linkButton()->isVisible());
    EXPECT_TRUE(s->disconnectButton()->isVisible());
    QTest::mouseClick(s->disconnectButton(), Qt::LeftButton);
    // The service's state and the client's close are waited for here, and the label separately
    // below, since the screen catches up through the event loop.
    waitFor([&] { return service->status() == WaState::off && client->closes == 1; });
    waitFor([&] { return s->cardStateLabel()->text() == QString::fromUtf8("غير مربوط"); });
    // Disconnecting closes the client without logging it out; unlinking, further down, does log
    // out.
    EXPECT_EQ(client->logOuts, 0);

    // This attempt shows no QR code, as when a session is still valid, and hands back the same
    // client, whose counters therefore run on.
    automation->attempts.push_back([&](const WaConnectHooks& h) -> std::shared_ptr<WaClient> {
        h.startBrowser();
        return client;
    });
    QTest::mouseClick(s->linkButton(), Qt::LeftButton);
    waitFor([&] { return s->unlinkButton()->isVisible(); });
    QTest::mouseClick(s->unlinkButton(), Qt::LeftButton);
    waitFor([&] { return client->logOuts == 1; });
    // Log-out and removal of the folder are waited for one by one, since either may still be under
    // way when the click returns.
    waitFor([&] { return !std::filesystem::exists(service->sessionFolder()); });
}

TEST_F(WhatsAppScreenTest, SavingTheLinkTabWritesTheSettingsOrRefusesWithNothingSaved) {
    auto s = screen();
    s->planField(0)->setText("14");
    QTest::mouseClick(s->saveLinkButton(), Qt::LeftButton);
    settleWa();
    EXPECT_EQ(s->planField(0)->text(), "15");
    // The corrected 15 is in the field but not in the store: a refused save writes nothing, and
    // the next press saves it without retyping.
    EXPECT_EQ(readSettingText(*store.snapshot(), "wa.min_gap"), "");
    s->countryField()->setText("+966");
    s->planField(1)->setText("abc");
    QTest::mouseClick(s->saveLinkButton(), Qt::LeftButton);
    // Once the gap is visible the other keys are read without waiting, so the values of one save
    // must appear in the snapshot together.
    waitFor([&] { return readSettingText(*store.snapshot(), "wa.min_gap") == "15"; });
    EXPECT_EQ(readSettingText(*store.snapshot(), "company.phone_country"), "966");
    EXPECT_EQ(readSettingText(*store.snapshot(), "wa.jitter"), "abc");
    // The test touched no control for this key, yet it reads "pay" after the save.
    EXPECT_EQ(readSettingText(*store.snapshot(), "wa.invoice_send"), "pay");
}

// A setting typed on either settings tab and not saved is asked about before the tab goes; untouched, typed
// back or saved by its tab's button, nothing is asked.
TEST_F(WhatsAppScreenTest, LeavingUnsavedSettingsAsksFirst) {
    auto s = screen();
    std::vector<std::string> asked;
    bool leave = false;
    // Captures leave by reference, so the same hook can refuse first and agree later.
    s->askLeave = [&](const std::string& message) {
        asked.push_back(message);
        return leave;
    };
    const QString country = s->countryField()->text();
    EXPECT_FALSE(s->hasUnsavedChanges());
    EXPECT_TRUE(s->confirmLeave());
    // Typing a value and then the old one again counts as unchanged, so the screen must compare
    // contents and not merely note that a field was touched.
    s->countryField()->setText("971");
    s->countryField()->setText(country);
    EXPECT_TRUE(s->confirmLeave());
    EXPECT_TRUE(asked.empty());

    struct Edit {
        const char* what;
        std::function<void()> type;
        QPushButton* save;
        std::function<bool()> saved;
    };
    const std::vector<Edit> edits = {
        {"link tab", [&] { s->countryField()->setText("971"); }, s->saveLinkButton(),
         [&] { return readSettingText(*store.snapshot(), "company.phone_country") == "971"; }},
        {"report tab", [&] {
             s->reportToField()->setText("00999500000001");
             s->reportTimeField()->setText("6:30");
         }, s->saveReportButton(),
         [&] { return readSettingText(*store.snapshot(), "wa.report_time") == "6:30"; }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        // Clearing makes the counts per edit: one question when leaving is refused, a second when
        // it is agreed to, and still two after the save.
        asked.clear();
        leave = false;
        e.type();
        EXPECT_TRUE(s->hasUnsavedChanges());
        EXPECT_FALSE(s->confirmLeave());
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "في إعدادات واتساب تغييراتٌ لم تُحفظ — أتتركها؟");
        leave = true;
        // Agreeing to leave does not discard the edit: the click that follows still finds it in
        // the fields and stores it.
        EXPECT_TRUE(s->confirmLeave());
        QTest::mouseClick(e.save, Qt::LeftButton);
        waitFor(e.saved);
        // The tab takes what it saved as its own once the save's answer is back on the screen.
        waitFor([&] { return !s->hasUnsavedChanges(); });
        EXPECT_TRUE(s->confirmLeave());
        EXPECT_EQ(asked.size(), 2u);
    }
    // Saving the report tab must not reset what the link tab shows.
    EXPECT_EQ(s->countryField()->text(), QStringLiteral("971"));
}

TEST_F(WhatsAppScreenTest, ReportTabSavesAndSendsTodaysReportByHand) {
    auto s = screen();
    s->tabs()->setCurrentIndex(1);
    settleWa();
    s->reportTimeField()->setText("24:00");
    QTest::mouseClick(s->saveReportButton(), Qt::LeftButton);
    settleWa();
    EXPECT_EQ(readSettingText(*store.snapshot(), "wa.report_time"), "");
    s->reportTimeField()->setText("7:05");
    // Mixes the separators: an Arabic comma with a space and a semicolon. Three numbers must come
    // out, giving the three pending messages below.
    s->reportToField()->setText("00999500000001، 00999500000002;00999500000003");
    QTest::mouseClick(s->saveReportButton(), Qt::LeftButton);
    waitFor([&] { return readSettingText(*store.snapshot(), "wa.report_time") == "7:05"; });
    QTest::mouseClick(s->sendNowButton(), Qt::LeftButton);
    waitFor([&] { return openWhatsAppOutbox().countPending() == 3; });
    // One send wakes the worker once, however many recipients it has.
    waitFor([&] { return kicks == 1; });
    const auto rows = openWhatsAppOutbox().list();
    // The last row holds the first number typed, with its leading 00 dropped: "00999500000001" is
    // queued as "999500000001".
    EXPECT_EQ(rows.back().text("to_no"), "999500000001");
    EXPECT_EQ(rows.back().text("kind"), "report");
}

TEST_F(WhatsAppScreenTest, TheOutboxTabListsByStatusAndRetriesCancelsAndStops) {
    WhatsAppMessage m;
    m.number = "00999500000001";
    m.body = "أولى";
    const auto failed = openWhatsAppOutbox().enqueue(m);
    // The failed state is written straight into the table, as no worker runs here to make a send
    // fail. The error text is what the list row is searched for later.
    openWhatsAppOutbox().database().execute("UPDATE wa_outbox SET status = 'failed', attempts = 2, error = 'تعذّر' WHERE id = ?",
                                            {failed});
    m.body = "ثانية";
    openWhatsAppOutbox().enqueue(m);
    auto s = screen();
    s->tabs()->setCurrentIndex(2);
    settleWa();
    // An ASSERT, because item(0) of an empty list is null and the next line would read through it.
    ASSERT_EQ(s->outboxList()->count(), 1);  // "pending" at opening
    EXPECT_TRUE(s->outboxList()->item(0)->text().contains(QString::fromUtf8("ثانية")));
    s->statusFilter()->setCurrentIndex(3);  // failed
    ASSERT_EQ(s->outboxList()->count(), 1);
    EXPECT_TRUE(s->outboxList()->item(0)->text().contains(QString::fromUtf8("تعذّر")));
    QTest::mouseClick(s->retryButton(), Qt::LeftButton);
    waitFor([&] { return s->outboxList()->count() == 0; });
    // Two are pending: the message just retried and the second one, which was never sent.
    EXPECT_EQ(openWhatsAppOutbox().countPending(), 2);
    // The filter still stands on failed and its list is empty, yet cancel clears both pending
    // messages, so it does not depend on what is listed.
    QTest::mouseClick(s->cancelButton(), Qt::LeftButton);
    waitFor([&] { return openWhatsAppOutbox().countPending() == 0; });
    QTest::mouseClick(s->startButton(), Qt::LeftButton);
    QTest::mouseClick(s->stopButton(), Qt::LeftButton);
    // The start button accounts for the single kick, so neither the retry nor the cancel before it
    // woke the worker.
    EXPECT_EQ(kicks, 1);
    EXPECT_EQ(stops, 1);
}

TEST_F(WhatsAppScreenTest, ScreenshotsInBothLanguages) {
    for (const bool english : {false, true}) {
        // The language is set before the screen is built, so its texts are made in that language.
        setUiLanguage(english ? "en" : "ar");
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        auto s = screen();
        for (int tab = 0; tab < 3; ++tab) {
            s->tabs()->setCurrentIndex(tab);
            settleWa();
            const auto file = home.home().file("wa-" + std::string(english ? "en" : "ar") + "-" + std::to_string(tab) + ".png");
            EXPECT_TRUE(s->grab().save(QString::fromStdString(file)));
            // With the variable set, a second copy goes to that folder, which outlasts the test's
            // own; a failed write there does not fail the test.
            if (const char* out = std::getenv("TESVAR_SCREENSHOT_DIR"))
                s->grab().save(QString::fromStdString(std::string(out) + "/wa-" + (english ? "en" : "ar") + "-" +
                                                      std::to_string(tab) + ".png"));
        }
        if (english) EXPECT_EQ(s->tabs()->tabText(0), "Link and settings");
    }
    // The layout direction belongs to the application and would carry over into later tests;
    // TearDown puts back only the language.
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
