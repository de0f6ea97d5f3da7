// The devices screen «أجهزة البصمة» on a real company file with the fake ZKTeco terminal on 127.0.0.1: the
// table, a pull and a failed test through the scan log, the collector switch in this computer's preferences,
// the buttons each right shows, the texts of the state, and offscreen pictures in Arabic and English (written
// to TESVAR_SHOT_DIR when it is set).
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hr/devices/zk_protocol.h"
#include "hr/screens/attendance_devices_screen.h"
#include "hr/testing/attendance_fixture.h"
#include "hr/testing/fake_zk_terminal.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::AttendanceCompany;
using testing::FakeZkTerminal;
using testing::settleBackground;
using testing::waitUntil;

// Supports tests on two levels: the first calls DevicesScreenState's text functions directly, the
// others show a real AttendanceDevicesScreen over the Screen fixture's company. The screen loads
// in the background, so each of those tests waits for a condition before it looks up widgets by
// object name, and settles background work before the screen goes away. Language and layout
// direction are shared by the whole process, so tests that depend on them set them first. This
// helper saves nothing unless the folder variable is set.
void shoot(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The parse result is dereferenced unchecked, so the text has to be a valid date and time.
LocalSeconds screenAt(const std::string& text) { return *parsePunchTime(text); }

TEST(DevicesScreenTexts, ClockDifferencePullToastAndUsers) {
    const LocalSeconds now = screenAt("2024-03-12 10:00:00");
    // Takes the last of the test lines, which is where the clock line stands when the device
    // reported a time.
    const auto clockLine = [&](LocalSeconds offset) {
        DeviceInfo info;
        info.clock = now + offset;
        return DevicesScreenState::testLines(info, now).back();
    };
    // The warning starts above 60 seconds: 61 warns and shows 1 minute, 60 shows the time alone.
    // The invisible marks U+2066 and U+2069 keep the date in left-to-right order inside the Arabic
    // sentence.
    EXPECT_EQ(clockLine(61).text, "ساعة الجهاز: \u20662024-03-12 10:01\u2069 — تختلف عن الحاسب 1 دقيقة");
    EXPECT_TRUE(clockLine(61).warning);
    EXPECT_EQ(clockLine(60).text, "ساعة الجهاز: \u20662024-03-12 10:01\u2069");
    EXPECT_FALSE(clockLine(60).warning);
    // -150 seconds is -2.5 minutes and shows as -3, not cut to -2; the device time 09:57:30 loses
    // its seconds.
    EXPECT_EQ(clockLine(-150).text, "ساعة الجهاز: \u20662024-03-12 09:57\u2069 — تختلف عن الحاسب -3 دقيقة");
    // With nothing reported there are still three lines, and a dash takes the place of the serial
    // number.
    DeviceInfo bare;
    EXPECT_EQ(DevicesScreenState::testLines(bare, now).size(), 3u);
    EXPECT_EQ(DevicesScreenState::testLines(bare, now)[0].text, "الرقم التسلسلي: —");

    PunchImportResult r;
    r.read = 12;
    r.added = 3;
    EXPECT_EQ(DevicesScreenState::pullToast(r), "قُرئ 12 حركة — الجديد 3");
    // The part about processed days appears only once the count is no longer zero.
    r.daysWritten = 4;
    EXPECT_EQ(DevicesScreenState::pullToast(r), "قُرئ 12 حركة — الجديد 3 وعولج 4 يوماً");

    AttendanceCompany company;
    DevicesScreenState state(company.context());
    DevicesScreenData data;
    data.employees = {{7, "علي"}};
    // finishLoad takes what beginLoad returned, so a load has to be begun before its data can be
    // handed in. userRows then finds the employee's name in this data.
    state.finishLoad(state.beginLoad(), data);
    // Leading zeros and Arabic-Indic digits do not matter: "0017" and the Arabic 17 both match PIN
    // "17" and lead to employee 7, while "18" has no link. An empty device name becomes a dash.
    const auto rows = state.userRows({{"0017", "Ali"}, {"\u0661\u0667", ""}, {"18", "X"}}, {{"17", 7}});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].employee, "علي");
    EXPECT_EQ(rows[1].employee, "علي");
    EXPECT_EQ(rows[1].name, "—");
    EXPECT_FALSE(rows[2].linked);
    EXPECT_EQ(rows[2].employee, "غير مربوط");

    AttendanceDevice file;
    file.brand = "file";
    EXPECT_EQ(DevicesScreenState::addressText(file), "—");
    AttendanceDevice hik;
    hik.brand = "hik";
    hik.host = "10.0.0.5";
    // No port was set, so the address shows the brand's default, 80.
    EXPECT_EQ(DevicesScreenState::addressText(hik), "10.0.0.5:80");
    hik.is_active = false;
    EXPECT_EQ(DevicesScreenState::stateText(hik), "موقوف");
    hik.last_seen = "2024-03-12T10:00:00";
    EXPECT_EQ(DevicesScreenState::lastSeenText(hik), "2024-03-12 10:00:00");
}

struct Screen : ::testing::Test {
    AttendanceCompany company;
    // The process id keeps test runs going on at the same time from sharing one preferences file.
    std::filesystem::path prefs = std::filesystem::temp_directory_path() / ("devices-prefs-" + std::to_string(::getpid()) + ".json");
    void SetUp() override {
        company.setHrSetting("device.code", "PC-1");
        company.setNow("2024-03-12 10:00:00");
    }
    // Tests in one process use the same path, so a collector flag left behind would reach the next
    // test. Removing a file that was never written is no error.
    void TearDown() override { std::filesystem::remove(prefs); }
    std::int64_t device(const std::string& name, const std::string& brand, std::optional<int> port) {
        AttendanceDevice d;
        d.name = name;
        d.brand = brand;
        // A file device is saved without a host, and a port is set only when the caller gives one.
        if (brand != "file") d.host = "127.0.0.1";
        if (port) d.port = *port;
        d.is_active = true;
        return saveAttendanceDevice(company.context(), vaultDeviceSecrets(company.context()), d, false, std::nullopt);
    }
};

// The end of loading is not enough, since the widgets must exist too. The empty state counts as
// loaded, so a test that needs the table still asserts it.
bool loaded(AttendanceDevicesScreen& s) {
    return !s.state().loading() && (s.findChild<DataTableView*>("devices-table") || s.findChild<EmptyStateView*>());
}

TEST_F(Screen, PullsThroughTheScanLogAndSwitchesTheCollector) {
    FakeZkTerminal fake;
    fake.addRecord40(1, "17", encodeZkClock(screenAt("2024-03-11 08:00:00")));
    company.addWorker("E1", "17");
    const std::int64_t gate = device("Gate", "zk", fake.port());
    device("USB", "file", std::nullopt);
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AttendanceDevicesScreen screen(company.context(), DevicePreferences(prefs));
    // A short timeout lets the silent terminal further down fail quickly.
    screen.linkOptions.zkTimeout = std::chrono::milliseconds(1500);
    screen.resize(1280, 560);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
    auto* table = screen.findChild<DataTableView*>("devices-table");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->model()->loadedRows(), 2);
    EXPECT_TRUE(screen.findChild<QWidget*>("add-device"));
    EXPECT_TRUE(screen.findChild<QWidget*>(QStringLiteral("device-actions-%1").arg(gate))->findChild<QToolButton*>("clock"));

    bool done = false;
    // A copy, because the state's device list may be replaced by a reload while g is used again
    // for the connection test.
    const AttendanceDevice g = screen.state().data().devices.at(0);
    screen.pullDevice(g, false, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    const auto& log = screen.state().scanLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "Gate 127.0.0.1:" + std::to_string(fake.port()) + " — 2024-03-12T10:00:00");
    EXPECT_NE(std::find(log.begin(), log.end(), "records 1 → 1"), log.end());
    EXPECT_EQ(screen.state().punchCount(gate), 1);
    EXPECT_TRUE(screen.findChild<QWidget*>("copy-log"));
    // Pending layout and paint events run first, so the picture shows the finished screen.
    QCoreApplication::processEvents();
    shoot(screen, "devices-ar");

    // A terminal gone away: the failure lands in the scan log and the state column.
    fake.setSwitches({.listenTcp = true, .silent = {1000}});
    // Reset before the second action, otherwise the wait would end at once on the pull's result.
    done = false;
    screen.testDevice(g, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
    // rfind from position 0 equals 0 only when the line begins with this text; the port and the
    // reason after it are left open.
    EXPECT_EQ(screen.state().scanLog().back().rfind("✗ تعذّر الاتصال بالجهاز 127.0.0.1:", 0), 0u) << screen.state().scanLog().back();
    EXPECT_TRUE(screen.state().data().devices.at(0).last_error);

    EXPECT_FALSE(readCollectorFlag(DevicePreferences(prefs)));
    screen.setCollector(true);
    EXPECT_TRUE(readCollectorFlag(DevicePreferences(prefs)));
    EXPECT_TRUE(screen.state().data().collector);
    // The switch belongs to this computer: it is in the preferences file and must not reach the
    // company's settings table.
    EXPECT_EQ(company.count("settings", "k = 'hr.collector'"), 0);
    settleBackground();
}

TEST_F(Screen, ReadersSeeNoEditingButtonsAndTheEmptyState) {
    {
        // The inner block destroys this screen before a device is saved, so the empty state seen
        // here cannot mix with the second screen.
        AttendanceDevicesScreen empty(company.context(), DevicePreferences(prefs));
        ASSERT_TRUE(waitUntil([&] { return loaded(empty); }));
        EXPECT_TRUE(empty.findChild<EmptyStateView*>());
        settleBackground();
    }
    const std::int64_t gate = device("Gate", "zk", 4370);
    // With the viewing right alone the row keeps its action strip and the pull button, but loses
    // clock and delete.
    AttendanceDevicesScreen screen(company.context(std::set<std::string>{"hr.view"}), DevicePreferences(prefs));
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
    EXPECT_FALSE(screen.findChild<QWidget*>("add-device"));
    EXPECT_FALSE(screen.findChild<QWidget*>("collector"));
    QWidget* actions = screen.findChild<QWidget*>(QStringLiteral("device-actions-%1").arg(gate));
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->findChild<QToolButton*>("pull"));
    EXPECT_FALSE(actions->findChild<QToolButton*>("clock"));
    EXPECT_FALSE(actions->findChild<QToolButton*>("delete"));
    settleBackground();
}

TEST_F(Screen, TheDeviceDialogSavesAndKeepsHiddenFields) {
    // 4371 differs from the ZKTeco default 4370, so the final check can tell a kept port from one
    // filled in again.
    const std::int64_t gate = device("Gate", "zk", 4371);
    AttendanceDevicesScreen screen(company.context(), DevicePreferences(prefs));
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
    // A new device with an empty name is refused and nothing is written.
    screen.editDevice(std::nullopt);
    auto* dialog = qobject_cast<EditFormDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "جهاز بصمة جديد");
    dialog->saveButton()->click();
    settleBackground();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(company.count("hr_devices"), 1);
    // Closed here so that the next search for the active modal widget finds the second dialog.
    dialog->reject();
    settleBackground();

    // Switched to "file": the network fields go from the dialog but their values stay on the row.
    screen.editDevice(screen.state().data().devices.at(0));
    dialog = qobject_cast<EditFormDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->findChild<AppTextField*>("device-host"));
    auto* secret = dialog->findChild<AppTextField*>("device-secret");
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    auto* brand = dialog->findChild<DropdownField*>("device-brand");
    brand->setCurrentIndex(2);
    // Setting the index from code does not send activated, which stands for a user's choice, so
    // the test sends it by hand to make the form rebuild.
    emit brand->activated(2);
    EXPECT_TRUE(waitUntil([&] { return !dialog->findChild<AppTextField*>("device-host"); }));
    // The dialog may be deleted once it has saved; QPointer then turns null, where the plain
    // pointer would dangle.
    QPointer<EditFormDialog> open(dialog);
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));
    settleBackground();
    const Rows row = company.db().query("SELECT brand, host, port FROM hr_devices WHERE id = ?", {gate});
    EXPECT_EQ(row.at(0).text("brand"), "file");
    EXPECT_EQ(row.at(0).text("host"), "127.0.0.1");
    EXPECT_EQ(row.at(0).text("port"), "4371");
    EXPECT_EQ(company.count("audit_log", "entity = 'hr_device' AND action = 'update'"), 1);
}

TEST_F(Screen, WithoutADatabaseTheLoadSaysSo) {
    HrContext closed = company.context();
    // Only this copy of the context loses its gateway; the fixture's company keeps its own.
    closed.gateway.reset();
    AttendanceDevicesScreen screen(closed, DevicePreferences(prefs));
    ASSERT_TRUE(waitUntil([&] { return screen.findChild<EmptyStateView*>("devices-load-error") != nullptr; }));
    EXPECT_EQ(screen.findChild<EmptyStateView*>("devices-load-error")->textLabel()->text().toStdString(),
              "لا يوجد اتصال بقاعدة البيانات");
    settleBackground();
}

TEST_F(Screen, PicturesInEnglish) {
    setUiLanguage("en");
    QApplication::setLayoutDirection(Qt::LeftToRight);
    device("Gate", "zk", 4370);
    device("USB", "file", std::nullopt);
    // Written straight to the row before the screen is built, so its first load already finds an
    // error to show.
    company.db().execute("UPDATE hr_devices SET last_error = 'دخولٌ مرفوض — مفتاح الاتصال (Comm Key) غير صحيح' WHERE name = 'Gate'");
    AttendanceDevicesScreen screen(company.context(), DevicePreferences(prefs));
    screen.resize(1280, 520);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
    QCoreApplication::processEvents();
    shoot(screen, "devices-en");
    settleBackground();
    // Arabic is put back because the language outlives this test in the process.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
