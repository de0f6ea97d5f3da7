// The hospital's screens: registered for the menu's three entries; the tabs a user's rights give; the beds
// board's title, tiles and taps by status and right, a stale load dropped; the admission dialog keeping its
// entries when another desk took the bed; the set-up's actions through the runner, a refusal shown.
// Screenshots of a 40-bed board and the set-up in both languages when TESVAR_SCREENSHOTS names a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "access/auth/session_view.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/local_database.h"
#include "health/hospital/screens/emergency_board_screen.h"
#include "health/hospital/screens/hospital_pickers.h"
#include "health/hospital/screens/hospital_screen.h"
#include "health/hospital/screens/operating_schedule_screen.h"
#include "health/hospital/screens/wards_setup_screen.h"
#include "health/screens/health_screens.h"
#include "health/testing/health_fixture.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/state/toast_queue.h"
#include "ui/widgets/toolbars.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Checks the hospital's screens on a real file: which tabs and buttons a user's rights give, how
// the bed board follows the beds, and how admission and ward set-up act and refuse. The fixture
// supplies the file, one doctor and one named patient, and keeps the language Arabic between
// tests. Screens load and act in the background, so a test waits before it reads their state, and
// settles them before they go while the file is still there. Callbacks on the screens take the
// place of dialogs and questions. This helper saves a picture of a screen when a folder is named
// and otherwise does nothing.
void hospitalShot(QWidget& widget, const std::string& name, QSize size = {1200, 800}) {
    const char* folder = std::getenv("TESVAR_SCREENSHOTS");
    if (!folder || !*folder) return;
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Text and direction have to change together; both hold for the whole process and affect widgets
// built afterwards.
void hospitalLanguage(const std::string& code) {
    setUiLanguage(code);
    QApplication::setLayoutDirection(code == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
}

// Returns the toasts from the current one on and leaves none waiting, so each call reports just
// the new ones.
std::vector<std::string> hospitalToasts(QWidget* widget) {
    std::vector<std::string> out;
    for (MessageArea* area = MessageArea::of(widget); const ToastMessage* toast = area->current(); area->advance())
        out.push_back(toast->text);
    return out;
}

// Waits until no load or action of the hospital's screens under the widget runs: their work reads the test's
// file, which must outlive it.
void hospitalSettle(QWidget& root) {
    const auto idle = [&root] {
        for (auto* b : root.findChildren<BedBoardScreen*>())
            if (b->running()) return false;
        for (auto* i : root.findChildren<InpatientsScreen*>())
            if (i->running()) return false;
        for (auto* w : root.findChildren<WardsSetupScreen*>())
            if (w->running()) return false;
        for (auto* e : root.findChildren<EmergencyBoardScreen*>())
            if (e->running()) return false;
        for (auto* o : root.findChildren<OperatingScheduleScreen*>())
            if (o->running()) return false;
        // findChildren looks below the widget and leaves out the widget itself, so a board, list
        // or set-up passed as the root needs its own check.
        if (auto* b = qobject_cast<BedBoardScreen*>(&root); b && b->running()) return false;
        if (auto* i = qobject_cast<InpatientsScreen*>(&root); i && i->running()) return false;
        if (auto* w = qobject_cast<WardsSetupScreen*>(&root); w && w->running()) return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
}

// A session in which nobody has signed in, enough for registering screens.
class HospitalNoSession : public SessionView {
public:
    // Registration has no need of the settings; a call that reached for them would end the test
    // run at once.
    SettingsStore& settingsStore() override { std::abort(); }
    std::shared_ptr<const SignedInUser> user() const override { return nullptr; }
};

// Gives each test a fresh file and the Arabic texts its checks expect. The destructor sets Arabic
// again, so a test that switches to English need not undo it, even when an assertion ends it
// early.
class HospitalScreens : public ::testing::Test {
protected:
    HospitalScreens() {
        hospitalLanguage("ar");
        doctor_ = file_.addDoctor({.name = "د. سالم"});
        patient_ = file_.addPatient("1001");
        // The file number is what addPatient was given; the name the screens show is written here.
        file_.db().execute("UPDATE patients SET name = 'منى أحمد' WHERE id = ?", {patient_});
    }
    ~HospitalScreens() override { hospitalLanguage("ar"); }
    // Four wards of ten beds, a third of them taken, some in cleaning and maintenance.
    void fortyBeds() {
        const char* names[] = {"الباطنة", "العناية المركزة", "الأطفال", "الجراحة"};
        const char* kinds[] = {"general", "icu", "pediatric", "surgical"};
        // Four wards of ten beds, created through the service so that the beds come with them.
        for (int w = 0; w < 4; ++w) {
            HospitalService(file_.context()).saveWard({.name = names[w], .kind = kinds[w]}, 10);
        }
        int n = 0;
        for (const Row& bed : file_.db().query("SELECT id FROM beds ORDER BY id")) {
            const std::int64_t id = toIntOrZero(bed["id"]);
            // The first matching rule wins. Of positions 0 to 39, 14 divide by 3 and are taken; 1,
            // 8, 22 and 29 go to cleaning; 5, 16 and 38 go to maintenance. Position 15 fits the
            // cleaning rule too but is already taken.
            if (n % 3 == 0) {
                const std::int64_t p = file_.addPatient("P" + std::to_string(n));
                file_.db().execute("UPDATE patients SET name = ? WHERE id = ?", {"مريض رقم " + std::to_string(n), p});
                // The last digit of the date is n % 5, so admissions fall on 10 to 14 June:
                // position 9 gives 14 June. This spreads the lengths of stay shown on the tiles.
                file_.addAdmission({.patientId = p, .doctorId = doctor_, .bedId = id, .admitAt = "2025-06-1" + std::to_string(n % 5) + "T08:00:00.000"});
            } else if (n % 7 == 1) {
                file_.db().execute("UPDATE beds SET status = 'cleaning' WHERE id = ?", {id});
            } else if (n % 11 == 5) {
                file_.db().execute("UPDATE beds SET status = 'maintenance' WHERE id = ?", {id});
            }
            ++n;
        }
    }
    HealthCompany file_;
    std::int64_t doctor_ = 0, patient_ = 0;
};

// Rights decide which tabs exist, and the asked view just selects among them.
TEST_F(HospitalScreens, RegisteredForTheMenusThreeEntriesAndTabsByRight) {
    ScreenRegistry registry;
    HospitalNoSession session;
    registerHealthScreens(registry, session);
    // The five views share one screen name and differ in the parameter, so each is looked up with
    // its own.
    for (const char* view : {"beds", "admissions", "er", "surgery", "setup"}) EXPECT_TRUE(registry.has(ScreenRef{"HospitalScreen", {{"view", view}}})) << view;

    // With no rights at all the screen has no tabs and shows the text about the missing right in
    // their place.
    HospitalScreen none(file_.context(std::set<std::string>{}), "beds");
    EXPECT_TRUE(none.tabKeys().empty());
    ASSERT_TRUE(none.findChild<EmptyStateView*>());
    EXPECT_EQ(none.findChild<EmptyStateView*>()->textLabel()->text().toStdString(), kNoHospitalRight);

    // hosp.view gives the beds and admissions tabs, hosp.setup adds the third, and the asked view
    // selects that one at index 2.
    HospitalScreen ward(file_.context(std::set<std::string>{"hosp.view", "hosp.setup"}), "setup");
    EXPECT_EQ(ward.tabKeys(), (std::vector<std::string>{"beds", "admissions", "setup"}));
    EXPECT_EQ(ward.tabs()->currentIndex(), 2);
    // The set-up is asked for without its right: the screen falls back to the first tab instead of
    // failing.
    HospitalScreen viewer(file_.context(std::set<std::string>{"hosp.view"}), "setup");
    EXPECT_EQ(viewer.tabs()->currentIndex(), 0);
    EXPECT_FALSE(viewer.findChild<QPushButton*>(QStringLiteral("admitPatient"))) << "no admit button without hosp.admissions";
    hospitalSettle(ward);
    hospitalSettle(viewer);
}

// Beds change at other desks and in other screens: coming back to the board shows them as they are now.
TEST_F(HospitalScreens, TheBoardReadsTheBedsAgainWhenShownAgain) {
    const std::int64_t ward = file_.addWard({});
    const std::int64_t bed = file_.addBed(ward, "B-01", "cleaning");
    BedBoardScreen board(file_.context(std::set<std::string>{"hosp.view"}));
    board.resize(1000, 600);
    board.show();
    hospitalSettle(board);
    // An empty text stands for a board without beds, so a failed load shows up as a failed
    // comparison and not as a read past the end.
    const auto status = [&board] { return board.board().beds.empty() ? std::string() : board.board().beds.front().text("status"); };
    EXPECT_EQ(status(), "cleaning");
    // Changes the file behind the board, as another desk would; the board is not told of it.
    file_.db().execute("UPDATE beds SET status = 'free' WHERE id = ?", {bed});
    board.hide();
    hospitalSettle(board);
    EXPECT_EQ(status(), "cleaning") << "hidden, it reads nothing";
    // The serial grows with each load begun, so it shows that showing the board started a new one,
    // before that load has finished.
    const std::uint64_t before = board.loadSerial();
    board.show();
    EXPECT_GT(board.loadSerial(), before);
    hospitalSettle(board);
    EXPECT_EQ(status(), "free");
}

// A board made behind another tab (the hospital's tabs are made at once) read an empty hospital then; the
// ward and bed defined meanwhile on «الأقسام والأسرّة» are on it when it is first shown.
TEST_F(HospitalScreens, TheBoardFirstShownAfterAWardIsAddedShowsItsBeds) {
    BedBoardScreen board(file_.context(std::set<std::string>{"hosp.view"}));
    board.resize(1000, 600);
    // The board loads once although it has not been shown; waiting here makes sure that this load
    // saw the hospital without beds.
    hospitalSettle(board);
    EXPECT_TRUE(board.board().beds.empty());
    // The ward is added first, as the bed needs its id.
    file_.addBed(file_.addWard({}), "B-01");
    board.show();
    hospitalSettle(board);
    EXPECT_EQ(board.board().beds.size(), 1u);
}

TEST_F(HospitalScreens, TheBoardsTitleTilesAndTaps) {
    const std::int64_t ward = file_.addWard({});
    const std::int64_t b1 = file_.addBed(ward, "B-01"), b2 = file_.addBed(ward, "B-02"), b3 = file_.addBed(ward, "B-03", "cleaning");
    // The day of admission counts as day 1, so a patient who came at 23:00 on the 14th is on day 2
    // as soon as the date changes, not after 24 hours.
    file_.addAdmission({.patientId = patient_, .doctorId = doctor_, .bedId = b2, .admitAt = "2025-06-14T23:00:00.000"});
    BedBoardScreen board(file_.context(std::set<std::string>{"hosp.view"}));
    QTRY_VERIFY_WITH_TIMEOUT(board.running() == 0, 60000);
    // One of three beds is taken: 33.3 percent, shown as 33. The bed in cleaning counts in the
    // total.
    EXPECT_EQ(board.title().toStdString(), "لوحة الأسرّة — الإشغال 33٪ (1 من 3)");
    EXPECT_EQ(board.findChildren<QFrame*>(QStringLiteral("bedTile")).size(), 3);
    const QList<QLabel*> days = board.findChildren<QLabel*>(QStringLiteral("bedDay"));
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days.front()->text().toStdString(), "اليوم 2");

    int admits = 0, files = 0;
    std::vector<std::string> questions;
    bool answer = false;
    // Counts the calls and returns an empty optional, as when the admission is given up.
    board.admit = [&](std::optional<std::int64_t>) {
        ++admits;
        return std::optional<std::int64_t>();
    };
    board.openFile = [&](std::int64_t) { ++files; };
    board.askReady = [&](const std::string& q) {
        questions.push_back(q);
        return answer;
    };
    // A free bed without hosp.admissions: nothing at all, not even a reload.
    const std::uint64_t serial = board.loadSerial();
    board.tapBed(0);
    EXPECT_EQ(admits, 0);
    EXPECT_EQ(board.loadSerial(), serial);
    // A taken bed opens the patient's file and asks for no right beyond the view.
    board.tapBed(1);
    EXPECT_EQ(files, 1);
    // Declined: nothing changes and the board still reloads.
    board.tapBed(2);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions.front(), "السرير B-03 جاهز؟ يصير شاغراً");
    EXPECT_GT(board.loadSerial(), serial);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM beds WHERE id = ?", {b3})->toText(), "cleaning");
    // The callback holds this variable by reference, so the same question is now answered with
    // yes.
    answer = true;
    // The reload after the declined question must end first, so that the next tap meets a settled
    // board.
    QTRY_VERIFY_WITH_TIMEOUT(board.running() == 0, 60000);
    board.tapBed(2);
    // Waits for both the board and the file, because the status is written by background work.
    QTRY_VERIFY_WITH_TIMEOUT(board.running() == 0 &&
                                 queryScalar(file_.db(), "SELECT status FROM beds WHERE id = ?", {b3})->toText() == "free",
                             60000);

    // A load overtaken by a newer one is dropped.
    const BedBoard shown = board.board();
    // Offers an empty board under the serial before the current one. Had it been taken, the beds
    // on the screen would be gone; the unchanged count shows that they are not.
    EXPECT_FALSE(board.applyLoad(board.loadSerial() - 1, BedBoard{}));
    EXPECT_EQ(board.board().beds.size(), shown.beds.size());

    // The same free bed tapped with hosp.admissions: now the admission is opened, with that bed as
    // the wish.
    BedBoardScreen desk(file_.context(std::set<std::string>{"hosp.view", "hosp.admissions"}));
    QTRY_VERIFY_WITH_TIMEOUT(desk.running() == 0, 60000);
    std::optional<std::int64_t> wished;
    desk.admit = [&](std::optional<std::int64_t> bed) {
        wished = bed;
        return std::optional<std::int64_t>();
    };
    desk.tapBed(0);
    EXPECT_EQ(wished, b1);
    ASSERT_TRUE(desk.findChild<QPushButton*>(QStringLiteral("admitPatient")));

    // Switched before the next board is built. The fixture's destructor brings Arabic back.
    hospitalLanguage("en");
    BedBoardScreen english(file_.context());
    QTRY_VERIFY_WITH_TIMEOUT(english.running() == 0, 60000);
    EXPECT_EQ(english.title().toStdString(), "Bed board — occupancy 33% (1 of 3)");
    // The taps may have left loads running on these two boards, which read the test's file.
    hospitalSettle(board);
    hospitalSettle(desk);
}

TEST_F(HospitalScreens, AnotherDeskTookTheBedAndTheDialogKeepsItsEntries) {
    const std::int64_t ward = file_.addWard({});
    const std::int64_t b1 = file_.addBed(ward, "B-01");
    const std::int64_t b2 = file_.addBed(ward, "B-02");
    AdmissionState state(file_.context(), patient_, "منى أحمد", b1);
    // An empty text means that the load succeeded.
    ASSERT_EQ(state.load(), "");
    AdmissionDialog dialog(std::move(state));
    dialog.show();
    EXPECT_EQ(dialog.state().bedId, b1);
    dialog.reasonEdit()->setPlainText(QStringLiteral("ألم بطن"));
    dialog.expectedDaysEdit()->setText(QStringLiteral("3"));

    // The other desk, on its own connection, admits someone to the same bed first.
    auto other = std::make_shared<LocalDatabase>(file_.path(), LocalDatabase::Options{.separateConnection = true});
    other->open();
    HealthContext desk = file_.context();
    // Only the gateway of the copied context is replaced; the rest stays as the fixture gave it.
    desk.gateway = other;
    AdmissionRequest first;
    first.bedId = b1;
    first.doctor.id = doctor_;
    first.patientId = file_.addPatient("1002");
    HospitalService(desk).admitPatient(first);

    // The dialog loaded while B-01 was free and still has it chosen, so the refusal has to come
    // from the check at the moment of admitting.
    dialog.admitNow();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.running(), 60000);
    // The toast may come after the action has ended, so it is awaited separately.
    QTRY_VERIFY_WITH_TIMEOUT(MessageArea::of(&dialog)->current(), 60000);
    EXPECT_EQ(hospitalToasts(&dialog).front(), kBedNotFree);
    EXPECT_TRUE(dialog.isVisible());
    // No id was set, so the dialog does not take the refused attempt for an admission.
    EXPECT_FALSE(dialog.admissionId());
    EXPECT_EQ(dialog.reasonEdit()->toPlainText().toStdString(), "ألم بطن");
    EXPECT_EQ(dialog.expectedDaysEdit()->text().toStdString(), "3");

    dialog.bedBox()->setCurrentIndex(dialog.bedBox()->indexOfValue(QVariant(qint64(b2))));
    // Qt sends activated just for a choice made by the user, not for setCurrentIndex, so the test
    // sends it to have the dialog take the new bed.
    dialog.bedBox()->activated(dialog.bedBox()->currentIndex());
    QTRY_VERIFY_WITH_TIMEOUT(dialog.state().bedId == b2, 60000);
    EXPECT_EQ(dialog.bedBox()->currentIndex(), 1);
    dialog.admitNow();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.admissionId().has_value(), 60000);
    // The second attempt stores the new bed together with the reason and the days typed before the
    // refusal, so nothing had to be entered again.
    const Row a = file_.db().query("SELECT * FROM admissions WHERE id = ?", {*dialog.admissionId()}).front();
    EXPECT_EQ(a.text("bed_id") + "|" + a.text("reason") + "|" + a.text("expected_days"), std::to_string(b2) + "|ألم بطن|3");
    other->close();
}

TEST_F(HospitalScreens, TheSetUpsActionsRunThroughTheRunnerAndShowARefusal) {
    WardsSetupScreen viewer(file_.context(std::set<std::string>{"hosp.view"}));
    QTRY_VERIFY_WITH_TIMEOUT(viewer.running() == 0, 60000);
    // The action is called directly, without a button, to show that the right is checked when it
    // runs. The toast names the missing right and no ward is written.
    viewer.saveWard({.name = "الباطنة"}, 10);
    QTRY_VERIFY_WITH_TIMEOUT(viewer.running() == 0 && MessageArea::of(&viewer)->current(), 60000);
    EXPECT_EQ(hospitalToasts(&viewer).front(), missingPermissionText("hosp.setup"));
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM wards"), 0);

    WardsSetupScreen setup(file_.context());
    QTRY_VERIFY_WITH_TIMEOUT(setup.running() == 0, 60000);
    setup.saveWard({.name = "العناية المركزة", .kind = "icu"}, 3);
    QTRY_VERIFY_WITH_TIMEOUT(setup.running() == 0 && setup.beds().size() == 3u, 60000);
    // The ward just saved becomes the selected one, and the adding of beds below relies on that.
    ASSERT_TRUE(setup.selectedWard());
    EXPECT_EQ(setup.bedsTitle()->text().toStdString(), "الأسرّة (3)");
    setup.addBeds(2);
    QTRY_VERIFY_WITH_TIMEOUT(setup.running() == 0 && setup.beds().size() == 5u, 60000);
    // Numbering goes on from the ward's existing beds: three there and two added make the last one
    // 05, after the prefix of an ICU ward.
    EXPECT_EQ(setup.beds().back().text("code"), "ICU-05");
    // The id is kept rather than the position, because the list is loaded again after each action.
    const std::int64_t first = toIntOrZero(setup.beds().front()["id"]);
    setup.changeBedStatus(first, "maintenance");
    QTRY_VERIFY_WITH_TIMEOUT(setup.running() == 0 && setup.beds().front().text("status") == "maintenance", 60000);
    // A bed in maintenance with no admission can be removed: five beds become four.
    setup.removeBed(first);
    QTRY_VERIFY_WITH_TIMEOUT(setup.running() == 0 && setup.beds().size() == 4u, 60000);
    // The status list offers "occupied" but never lets it be chosen.
    const auto* box = setup.findChild<QComboBox*>(QStringLiteral("bedStatus"));
    ASSERT_TRUE(box);
    // Starts as true, so the check fails as well if the entry is missing from the list.
    bool occupiedEnabled = true;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).toStdString() == "مشغول") occupiedEnabled = box->model()->flags(box->model()->index(i, 0)) & Qt::ItemIsEnabled;
    EXPECT_FALSE(occupiedEnabled);
}

// The ward card closed by Escape with a name typed asks first and stays as typed when the user keeps it.
TEST_F(HospitalScreens, TheWardCardAsksBeforeTypedTextIsLost) {
    WardDialog dialog(file_.context(), std::nullopt);
    dialog.show();
    std::vector<std::string> asked;
    // The question is noted before the count is compared: the first gives 1 and answers no, the
    // second gives 2 and answers yes. One callback thus plays the user who stays and then leaves.
    dialog.askLeave = [&asked](const std::string& message) {
        asked.push_back(message);
        return asked.size() > 1;
    };
    // Typed as key presses, as a user would, so that the card has a text to lose.
    QTest::keyClicks(dialog.nameEdit(), QStringLiteral("ICU"));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.nameEdit()->text(), QStringLiteral("ICU"));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(asked, (std::vector<std::string>{WardDialog::kLeaveQuestion, WardDialog::kLeaveQuestion}));
}

TEST_F(HospitalScreens, TheDoctorChoiceWithNoneOrOneDoctorAsksNothing) {
    QWidget host;
    // No doctor has this specialty, yet the choice is not left empty: the single doctor is
    // returned without a dialog.
    EXPECT_EQ(pickDoctor(&host, file_.context(), "الطبيب", std::string("physio"))->id, doctor_) << "one doctor, unknown specialty";
    // Inactive doctors do not count for the choice, so the list is now as good as empty and the
    // user is told to define doctors first.
    file_.db().execute("UPDATE doctors SET is_active = 0");
    EXPECT_FALSE(pickDoctor(&host, file_.context(), "الطبيب"));
    QTRY_VERIFY_WITH_TIMEOUT(MessageArea::of(&host)->current(), 60000);
    EXPECT_EQ(hospitalToasts(&host).front(), kDefineDoctorsFirst);
}

TEST_F(HospitalScreens, TheInpatientsListByStatusAndDates) {
    const std::int64_t ward = file_.addWard({});
    file_.addAdmission({.patientId = patient_, .doctorId = doctor_, .bedId = file_.addBed(ward, "B-01")});
    // Already discharged, so the list as first opened leaves it out and counts one.
    file_.addAdmission({.patientId = file_.addPatient("1002"),
                        .doctorId = doctor_,
                        .bedId = file_.addBed(ward, "B-02"),
                        .status = "discharged",
                        .admitAt = "2025-06-01T09:00:00.000",
                        .dischargeAt = "2025-06-05T11:00:00.000"});
    InpatientsScreen list(file_.context());
    QTRY_VERIFY_WITH_TIMEOUT(list.running() == 0, 60000);
    EXPECT_EQ(list.titleLabel()->text().toStdString(), "المنوَّمون (1)");
    list.setStatus("discharged");
    QTRY_VERIFY_WITH_TIMEOUT(list.running() == 0, 60000);
    ASSERT_EQ(list.rows().size(), 1u);
    EXPECT_EQ(list.rows().front().text("bed_code"), "B-02");
    // The start lies after the end, and the two are not swapped: read as 1 to 10 June, the range
    // would hold the stay of 1 to 5 June, and the list would not be empty.
    list.setRange("2025-06-10", "2025-06-01");
    QTRY_VERIFY_WITH_TIMEOUT(list.running() == 0, 60000);
    EXPECT_TRUE(list.rows().empty());
    EXPECT_EQ(list.titleLabel()->text().toStdString(), "المنوَّمون (0)");
}

TEST_F(HospitalScreens, ScreenshotsOfAFortyBedBoardAndTheSetUp) {
    if (!std::getenv("TESVAR_SCREENSHOTS")) GTEST_SKIP() << "TESVAR_SCREENSHOTS names no folder";
    fortyBeds();
    for (const std::string language : {"ar", "en"}) {
        hospitalLanguage(language);
        // Built after the language is set, and anew for each one, as in the other English check.
        HospitalScreen beds(file_.context(), "beds");
        auto* board = beds.findChild<BedBoardScreen*>();
        QTRY_VERIFY_WITH_TIMEOUT(board->running() == 0, 60000);
        hospitalShot(beds, "hospital-beds-" + language, {1300, 900});
        HospitalScreen setup(file_.context(), "setup");
        auto* wards = setup.findChild<WardsSetupScreen*>();
        QTRY_VERIFY_WITH_TIMEOUT(wards->running() == 0, 60000);
        hospitalShot(setup, "hospital-setup-" + language);
        // The other tabs were created along with the one in the picture and may still be loading,
        // so they are waited for before the screens are destroyed.
        hospitalSettle(beds);
        hospitalSettle(setup);
    }
}

}  // namespace
}  // namespace tesvar
