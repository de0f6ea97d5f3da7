// The ministry reports, the official bodies and the link settings screens, and the uploaded days' ledger
// export, as widgets offscreen over real company files and the fake ministry on loopback.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "access/audit/audit_log.h"
#include "access/settings/settings_store.h"
#include "core/secrets/settings_vault.h"
#include "core/testing/temp_folder.h"
#include "hotel/testing/hotel_fixture.h"
#include "tourism/queue/gov_reporting_service.h"
#include "tourism/screens/link_settings_screen.h"
#include "tourism/screens/ministry_reports_screen.h"
#include "tourism/screens/official_bodies_screen.h"
#include "tourism/screens/uploaded_days_screen.h"
#include "tourism/tests/upload_fixture.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/toolbars.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::FakeAnswer;
using testing::FakeRoute;
using testing::UploadCompany;

// Reading consumes: each toast is copied with its error flag, then advance() moves on until
// current() gives null. The tests also call this with the result dropped, to clear earlier toasts
// before the action they check.
std::vector<std::pair<std::string, bool>> shownToasts(QWidget& window) {
    std::vector<std::pair<std::string, bool>> out;
    MessageArea* area = MessageArea::of(&window);
    while (const ToastMessage* t = area->current()) {
        out.emplace_back(t->text, t->error);
        area->advance();
    }
    return out;
}

QString shownText(QWidget& w, const QString& name) {
    auto* l = w.findChild<QLabel*>(name);
    return l ? l->text() : QStringLiteral("<none>");
}

// The screens finish loads and actions after the call returns, so this has to run between an
// action and any look at the widgets. It waits until working() turns false, for at most 30
// seconds.
template <class Screen>
void settleView(Screen& screen) {
    QTRY_VERIFY_WITH_TIMEOUT(!screen.working(), 30000);
}

TEST(LedgerExportView, TheUploadedDaysExportSavesAPrivateFileAndAuditsIt) {
    UploadCompany c;
    c.sale("2025-03-10", 10);
    // sale() leaves created_at null, so the journal is given a fixed moment on its own day here.
    c.db->execute("UPDATE journals SET created_at = '2025-03-10T08:00:00'");
    QWidget window;
    // The predicate grants every right, so no control is missing for lack of one.
    auto state = std::make_shared<UploadedDaysState>(c.db, c.settings, [](std::string_view) { return true; },
                                                     c.serviceOptions());
    // The parent window owns the screen, which is why nothing deletes it.
    auto* screen = new UploadedDaysScreen(state, &window);
    settleView(*screen);
    // The spaces around the date are deliberate: the request and the suggested file name are both
    // expected to carry the trimmed "2025-03-01".
    screen->findChild<QLineEdit*>(QStringLiteral("from"))->setText(QStringLiteral(" 2025-03-01 "));
    screen->findChild<QLineEdit*>(QStringLiteral("to"))->setText(QStringLiteral("2025-03-31"));
    std::string askedFrom, suggested;
    // Stands in for the export dialog and answers at once with the period it was handed. The
    // company has one card, F-1, so there is no card to choose.
    screen->askLedgerExport = [&](const LedgerExportChoices& choices, const std::string& from, const std::string& to) {
        askedFrom = from;
        EXPECT_FALSE(choices.chooseCard());
        return std::optional<LedgerExportRequest>(
            LedgerExportRequest{.branchId = choices.branchId, .from = from, .to = to, .singleFacility = choices.singleFacility});
    };
    const std::string target = c.folder.file("out.csv");
    // Stands in for the save dialog. It records the suggested name but answers with a path in the
    // temporary folder, so the two can be checked apart.
    screen->askSavePath = [&](QWidget*, const std::string& name) {
        suggested = name;
        return std::optional<std::string>(target);
    };
    // Drops whatever was said while loading, so the single toast counted below belongs to the
    // export.
    shownToasts(window);
    screen->exportLedgerFile();
    settleView(*screen);
    EXPECT_EQ(askedFrom, "2025-03-01");
    EXPECT_EQ(suggested, "ledger-export-2025-03-01-2025-03-31.csv");
    const auto shown = shownToasts(window);
    ASSERT_EQ(shown.size(), 1u);
    // One sale writes three lines: with first id 10 and the default amount 100 they are 10 (debit
    // 115), 11 (credit 100) and 12 (credit 15). Hence 3 lines from 1 day.
    EXPECT_EQ(shown[0].first, "صُدِّر 3 سطراً من 1 يوماً: " + target);
    EXPECT_FALSE(shown[0].second);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Comparing the whole list also proves that the export was audited once and not twice.
    EXPECT_EQ(c.audits("export"), std::vector<std::string>{"ledger csv · 3 rows"});

    // Nothing to export: a toast and no dialog.
    screen->findChild<QLineEdit*>(QStringLiteral("from"))->setText(QStringLiteral("2030-01-01"));
    // Without this the name from the first export would remain, and the check for an empty one
    // could not show that the save dialog was skipped.
    suggested.clear();
    screen->exportLedgerFile();
    settleView(*screen);
    EXPECT_EQ(suggested, "");
    EXPECT_EQ(shownToasts(window), (std::vector<std::pair<std::string, bool>>{{"لا قيود في هذه المدة", false}}));
}

TEST(MinistryReportsView, ShowsRowsFailuresWithTheRequestIdAndAsksAManagerForTheSecret) {
    UploadCompany c;
    QWidget window;
    auto state = std::make_shared<MinistryReportsState>(c.db, c.settings, [](std::string_view) { return true; }, c.options());
    auto* screen = new MinistryReportsScreen(state, &window);
    settleView(*screen);
    // Before a report has been asked for, the screen shows its empty view and no table.
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("emptyView")), nullptr);
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("facility")), nullptr);  // one card: no choice
    screen->findChild<QPushButton*>(QStringLiteral("report-kpis-by-date-range"))->click();
    screen->showReport();
    settleView(*screen);
    ASSERT_NE(screen->findChild<QWidget*>(QStringLiteral("rows")), nullptr);
    // The button's name after "report-" is the segment the ministry receives. back() takes the
    // latest request on the route, the one this screen just caused.
    EXPECT_EQ(c.ministry.requests(FakeRoute::reports).back().query.at("segment"), "kpis-by-date-range");

    // The scripted 500 takes the place of the fake's usual answer for the next report request. The
    // last request in this test gets rows again.
    c.ministry.script(FakeRoute::reports, FakeAnswer{.status = 500, .body = "boom"});
    screen->showReport();
    settleView(*screen);
    EXPECT_EQ(shownText(*screen, "failure"), QString::fromUtf8("عطل لدى الوزارة (500) — يُعاد لاحقاً"));
    // Only the words before the id are compared, because the id itself is not fixed by the test.
    EXPECT_TRUE(shownText(*screen, "requestId").startsWith(QString::fromUtf8("رقم الطلب عند الوزارة: ")));

    // The card is bound to another device: the manager types the secret for this request.
    c.db->execute("UPDATE ntmp_facilities SET device_id = 'OTHER'");
    std::string askedDevice;
    // Stands in for the secret prompt. It is told which device the card is bound to and returns
    // the same secret the fixture gave card F-1, so the request can succeed.
    screen->askSecret = [&](const std::string& device) {
        askedDevice = device;
        return std::optional<std::string>("S3cr3t");
    };
    screen->showReport();
    settleView(*screen);
    EXPECT_EQ(askedDevice, "OTHER");
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("rows")), nullptr);
}

// A hotel with one guest in house, and the window its screens live in. The window is declared
// after the hotel, so it and its child screens are destroyed first, while the hotel's database
// still exists.
struct QueueDesk {
    testing::HotelFixture hotel;
    QWidget window;
    std::int64_t stay = 0;
    QueueDesk() {
        hotel.setBusinessDate("2024-03-05");
        const auto type = hotel.addRoomType("STD", 300);
        const auto room = hotel.addRoom("204", type);
        const auto guest = hotel.addGuest("أحمد", {.mobile = "+966501234567", .idNo = "1012345678"});
        stay = hotel.addStay({.guestId = guest, .status = "in_house", .typeId = type, .roomId = room, .rate = 300,
                              .arrival = "2024-03-05", .departure = "2024-03-08"});
        // Lets audit entries reach this hotel's database. The destructor clears the gateway before
        // any member goes, so nothing later writes to a hotel that is gone.
        setAuditGateway(hotel.gateway());
    }
    ~QueueDesk() { setAuditGateway(nullptr); }
};

TEST(OfficialBodiesView, ModeChipBannerRowsRetryRunAndExport) {
    QueueDesk d;
    HotelSettings settings;
    // Queue order matters: this event becomes row 1 and the tourism day below row 2, the numbers
    // that "retry-1", "status-1" and retryRow(1) rely on.
    GovReportingService(d.hotel.gateway(), settings).enqueueShomoosEvent("checkin", d.stay);
    GovReportingService(d.hotel.gateway(), settings).queueTourismDaily("2024-03-04");
    // Marks the Shomoos row failed directly, without a send. Row 1 therefore offers a retry, while
    // the untouched row 2 does not.
    d.hotel.db().execute("UPDATE htl_gov_queue SET status = 'failed', response = 'سبب' WHERE target = 'shomoos'");
    auto* screen = new OfficialBodiesScreen(std::make_shared<OfficialBodiesState>(d.hotel.gateway(), settings), &d.window);
    settleView(*screen);
    EXPECT_EQ(shownText(*screen, "modeChip"), QString::fromUtf8("شموس: وضع تجريبي"));
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("demoBanner")), nullptr);
    ASSERT_EQ(screen->state().rows.size(), 2u);
    EXPECT_NE(screen->findChild<QPushButton*>(QStringLiteral("retry-1")), nullptr);
    EXPECT_EQ(screen->findChild<QPushButton*>(QStringLiteral("retry-2")), nullptr);
    EXPECT_EQ(shownText(*screen, "status-1"), QString::fromUtf8("تعذّر"));

    screen->findChild<QPushButton*>(QStringLiteral("target-tourism"))->click();
    settleView(*screen);
    EXPECT_EQ(screen->state().rows.size(), 1u);
    // Back to both targets, so that the row count after the retry covers the whole queue again.
    screen->findChild<QPushButton*>(QStringLiteral("target-all"))->click();
    settleView(*screen);

    screen->retryRow(1);
    settleView(*screen);
    EXPECT_EQ(screen->state().rows.size(), 2u);
    shownToasts(d.window);
    screen->sendPending();
    settleView(*screen);
    // The counts add up to the two queued rows: 0 sent + 1 failed + 1 checked in demo mode. Row 1
    // is the one checked, as its label shows next, so the failure is the tourism row. One failure
    // is enough to flag the toast as an error.
    EXPECT_EQ(shownToasts(d.window), (std::vector<std::pair<std::string, bool>>{{"أُرسل 0 · تعذّر 1 · فُحص 1 تجريبياً", true}}));
    EXPECT_EQ(shownText(*screen, "status-1"), QString::fromUtf8("فُحص تجريبياً — لم يُرسل"));

    testing::TempFolder folder;
    const std::string target = folder.file("inhouse.csv");
    screen->askSavePath = [&](QWidget*, const std::string&) { return std::optional<std::string>(target); };
    screen->exportFile(kExportInHouseCsv);
    settleView(*screen);
    const auto shown = shownToasts(d.window);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "حُفظ: " + target);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The file leaves an audit entry under the queue's table name, exactly one for the one export.
    EXPECT_EQ(queryInt(d.hotel.db(), "SELECT COUNT(*) FROM audit_log WHERE action = 'export' AND entity = 'htl_gov_queue'"), 1);
}

TEST(LinkSettingsView, CardsCountsSaveAndTheModuleOffLine) {
    QueueDesk d;
    SettingsStore store{d.hotel.gateway(), "KV-1A2B-3C4D-5E6F-7A8B-9C0D"};
    loadSettings(store);
    // Puts one pending Shomoos row in the queue, which gives the counts 1 pending and 0 failed
    // below.
    GovReportingService(d.hotel.gateway(), {}).enqueueShomoosEvent("checkin", d.stay);
    // The last argument says whether the tourism module is on. Off, the screen shows the
    // "tourismOff" line and no upload button.
    auto state = std::make_shared<LinkSettingsState>(store, [](std::string_view) { return true; }, false);
    auto* screen = new LinkSettingsScreen(state, {}, &d.window);
    // The counts arrive after the constructor returns, so the optional must be filled before the
    // labels are read.
    QTRY_VERIFY_WITH_TIMEOUT(state->counts.has_value(), 30000);
    settleView(*screen);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("demoBanner")), nullptr);
    EXPECT_EQ(shownText(*screen, "tourismOff"), QString::fromUtf8("وحدة الرصد السياحي متوقفة — شغّلها من إعدادات الشركة"));
    EXPECT_EQ(shownText(*screen, "count-shomoos-pending"), QString::fromUtf8("معلّق: 1"));
    EXPECT_EQ(shownText(*screen, "count-shomoos-failed"), QString::fromUtf8("تعذّر: 0"));
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("openUpload")), nullptr);

    // A negative deadline does not stop the save: the toast still reports success, and the stored
    // value is 60 instead of -3.
    screen->findChild<QLineEdit*>(QStringLiteral("deadline"))->setText(QStringLiteral("-3"));
    screen->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("pw"));
    shownToasts(d.window);
    screen->save();
    settleView(*screen);
    EXPECT_EQ(shownToasts(d.window), (std::vector<std::pair<std::string, bool>>{{"حُفظت", false}}));
    EXPECT_EQ(getSetting(store, "hotel.shomoos_deadline"), "60");
    // The password is kept in vault form, not as the typed "pw".
    EXPECT_TRUE(isVaultValue(getSetting(store, "hotel.shomoos_secret")));
    // The field is emptied after the save and the note says a password is held, so an empty field
    // means keep it, not erase it.
    EXPECT_EQ(screen->findChild<QLineEdit*>(QStringLiteral("password"))->text(), QString());
    EXPECT_EQ(shownText(*screen, "passwordNote"), QString::fromUtf8("محفوظة معمّاة — اتركها فارغة لإبقائها"));

    screen->testLink();
    settleView(*screen);
    EXPECT_EQ(shownText(*screen, "testResult"), QString::fromUtf8("الوضع التجريبي يعمل — الأحداث تُفحص وتُقبل محلياً"));
}

// A typed link setting not yet saved is asked about before the tab goes; untouched, typed back or saved,
// nothing is asked.
TEST(LinkSettingsView, LeavingWithUnsavedSettingsAsksFirst) {
    QueueDesk d;
    SettingsStore store{d.hotel.gateway(), "KV-1A2B-3C4D-5E6F-7A8B-9C0D"};
    loadSettings(store);
    auto state = std::make_shared<LinkSettingsState>(store, [](std::string_view) { return true; }, false);
    auto* screen = new LinkSettingsScreen(state, {}, &d.window);
    QTRY_VERIFY_WITH_TIMEOUT(state->counts.has_value(), 30000);
    settleView(*screen);
    std::vector<std::string> asked;
    bool leave = false;
    screen->askLeave = [&](const std::string& message) {
        asked.push_back(message);
        return leave;
    };
    // Looks the field up at each use, so no widget pointer is held across a save.
    const auto facility = [&] { return screen->findChild<QLineEdit*>(QStringLiteral("facilityCode")); };
    const QString loaded = facility()->text();
    EXPECT_FALSE(screen->hasUnsavedChanges());
    EXPECT_TRUE(screen->confirmLeave());
    facility()->setText(QStringLiteral("F-778"));
    // Typing the loaded text back clears the unsaved state, so what counts is the difference from
    // the loaded value, not the fact that the field was touched.
    facility()->setText(loaded);
    EXPECT_TRUE(screen->confirmLeave());
    EXPECT_TRUE(asked.empty());

    facility()->setText(QStringLiteral("F-778"));
    EXPECT_TRUE(screen->hasUnsavedChanges());
    EXPECT_FALSE(screen->confirmLeave());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "في إعدادات الربط تغييراتٌ لم تُحفظ — أتتركها؟");
    // Refusing to leave must keep what was typed.
    EXPECT_EQ(facility()->text(), QStringLiteral("F-778"));
    leave = true;
    EXPECT_TRUE(screen->confirmLeave());
    EXPECT_EQ(asked.size(), 2u);

    screen->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("pw"));
    screen->save();
    settleView(*screen);
    EXPECT_EQ(facility()->text(), QStringLiteral("F-778"));
    EXPECT_FALSE(screen->hasUnsavedChanges());  // saved, and the password field emptied as it is after a save
    EXPECT_TRUE(screen->confirmLeave());
    // Still 2, so leaving after the save asked nothing.
    EXPECT_EQ(asked.size(), 2u);
}

TEST(LinkSettingsView, TheLedgerSectionFollowsTheRightsAndKeepsOneLinkCard) {
    QueueDesk d;
    SettingsStore store{d.hotel.gateway(), "KV-1A2B-3C4D-5E6F-7A8B-9C0D"};
    loadSettings(store);
    // Grants ntmp.send alone, with the module on. Upload and reports appear, while the mapping
    // button is absent and the base address is locked.
    auto state = std::make_shared<LinkSettingsState>(store, [](std::string_view key) { return key == "ntmp.send"; }, true);
    int made = 0;
    // Builds the card the screen embeds and counts the calls, so a second build would show.
    auto* screen = new LinkSettingsScreen(state, [&made]() -> QWidget* {
        ++made;
        auto* card = new QLabel(QStringLiteral("link card"));
        card->setObjectName(QStringLiteral("linkCard"));
        return card;
    }, &d.window);
    QTRY_VERIFY_WITH_TIMEOUT(state->counts.has_value(), 30000);
    settleView(*screen);
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("openMapping")), nullptr);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("openUpload")), nullptr);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("openReports")), nullptr);
    EXPECT_FALSE(screen->findChild<QLineEdit*>(QStringLiteral("baseUrl"))->isEnabled());
    // setText from code works on a disabled field too. That puts a changed address in front of
    // save(), which has to leave it out by itself; the key must not appear in the store.
    screen->findChild<QLineEdit*>(QStringLiteral("baseUrl"))->setText(QStringLiteral("https://elsewhere.example"));
    screen->save();
    settleView(*screen);
    EXPECT_FALSE(store.snapshot()->contains("ntmp.base_url"));
    // One card after both the load and the save: it is kept, not built again.
    EXPECT_EQ(made, 1);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("linkCard")), nullptr);
}

}  // namespace
}  // namespace tesvar
