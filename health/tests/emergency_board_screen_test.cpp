// The emergency board on a real file: the most urgent first and the two views; the card's actions by status
// and right through the runner, a stale card's refusal shown as a toast and nothing changed; the arrival
// from its dialog's choices; screenshots of the board in both languages when TESVAR_SCREENSHOTS names a
// folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "health/clinic/patient_store.h"
#include "health/hospital/screens/emergency_board_screen.h"
#include "health/hospital/screens/hospital_screen.h"
#include "health/testing/health_fixture.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/state/toast_queue.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Drives the emergency board against a real file, from the loading of its rows to the actions on
// its cards. Loads and actions run in the background, so a test calls the board, waits for it to
// settle, and then reads its rows, its toasts or the file. The board's questions and dialogs are
// replaceable callbacks, which lets a test answer them without a window waiting for input. Cards
// are addressed by their position in the rows last loaded, so an index holds only until the next
// reload.
void erSettle(EmergencyBoardScreen& board) { QTRY_VERIFY_WITH_TIMEOUT(board.running() == 0, 60000); }

// Collects the waiting toasts and moves past each one, so the area is empty afterwards. A second
// call returns just what has been shown since the first.
std::vector<std::string> erToasts(QWidget* widget) {
    std::vector<std::string> out;
    for (MessageArea* area = MessageArea::of(widget); const ToastMessage* toast = area->current(); area->advance())
        out.push_back(toast->text);
    return out;
}

// The members are initialised in the order they are declared: the file must come before the rows
// added to it, and the ward before its bed.
struct ErBoardFile {
    HealthCompany file;
    std::int64_t doctor = file.addDoctor({});
    std::int64_t ward = file.addWard({});
    std::int64_t bed = file.addBed(ward, "ER-01");
    // One arrival of the patient at the time, with the level.
    std::int64_t arrive(const std::string& fileNo, const std::string& at, int triage, const std::string& status = "waiting") {
        const std::int64_t p = file.addPatient(fileNo);
        // The visit takes the date part of the arrival: "2025-06-15T08:00:00.000" gives
        // "2025-06-15".
        const std::int64_t visit = file.addVisit(p, at.substr(0, 10));
        return file.db().execute(
            "INSERT INTO er_visits (patient_id, visit_id, arrived_at, triage, complaint, status, doctor_id) VALUES (?, ?, ?, ?, 'ألم', ?, ?)",
            {p, visit, at, triage, status, doctor});
    }
};

// Rows sort by triage level, then by arrival: the two of level 2 come first, 09:00 before 09:30,
// followed by levels 3 and 4. They are inserted in another order so that the insertion order
// cannot pass for the right one.
TEST(EmergencyBoard, MostUrgentFirstAndTheTwoViews) {
    ErBoardFile f;
    f.arrive("F-3", "2025-06-15T08:00:00.000", 3);
    f.arrive("F-2B", "2025-06-15T09:30:00.000", 2);
    f.arrive("F-2A", "2025-06-15T09:00:00.000", 2);
    // Arrived the evening before and is still in treatment: the view of those present has to show
    // it, the other view does not.
    f.arrive("F-Y", "2025-06-14T22:00:00.000", 4, "in_treatment");
    // Level 1 but already discharged, so it is missing from the first view and leads the second.
    f.arrive("F-D", "2025-06-15T07:00:00.000", 1, "discharged");
    EmergencyBoardScreen board(f.file.context());
    erSettle(board);
    std::vector<std::string> order;
    for (const Row& r : board.rows()) order.push_back(r.text("file_no"));
    EXPECT_EQ(order, (std::vector<std::string>{"F-2A", "F-2B", "F-3", "F-Y"}));
    EXPECT_EQ(board.title().toStdString(), "الطوارئ (4)");
    // Three patients are waiting; F-Y is already in treatment and has no start button.
    EXPECT_EQ(board.findChildren<QPushButton*>(QStringLiteral("erStart")).size(), 3);
    // The other view goes by the day and not by the status: discharged F-D appears and F-Y of the
    // day before goes.
    board.setPresentOnly(false);
    erSettle(board);
    order.clear();
    for (const Row& r : board.rows()) order.push_back(r.text("file_no"));
    EXPECT_EQ(order, (std::vector<std::string>{"F-D", "F-2A", "F-2B", "F-3"}));
    // Four cards but three admit buttons, as the discharged patient can no longer be admitted.
    EXPECT_TRUE(board.findChildren<QPushButton*>(QStringLiteral("erAdmit")).size() == 3);
    EmergencyBoardScreen viewer(f.file.context(std::set<std::string>{"hosp.er"}));
    erSettle(viewer);
    EXPECT_TRUE(viewer.findChildren<QPushButton*>(QStringLiteral("erAdmit")).empty()) << "no admit without hosp.admissions";
}

TEST(EmergencyBoard, CardActionsRunThroughTheRunnerAndAStaleCardChangesNothing) {
    ErBoardFile f;
    const std::int64_t er = f.arrive("F-1", "2025-06-15T08:00:00.000", 3);
    EmergencyBoardScreen board(f.file.context());
    erSettle(board);
    // The position is that of the card in the rows; with a single patient on the board it is 0.
    board.startTreatment(0);
    erSettle(board);
    EXPECT_EQ(board.rows().at(0).text("status"), "in_treatment");
    EXPECT_TRUE(board.findChildren<QPushButton*>(QStringLiteral("erStart")).empty());
    // Another desk discharged the patient meanwhile: this card's "خروج" is refused by a toast.
    f.file.db().execute("UPDATE er_visits SET status = 'admitted' WHERE id = ?", {er});
    // Taken after the outside change, so an equal dump later proves that the refused discharge
    // wrote nothing.
    const std::string before = f.file.dump();
    std::string dischargeAsked;
    board.askDischarge = [&](const std::string& q) {
        dischargeAsked = q;
        return true;
    };
    board.discharge(0);
    // The question is put before any background work starts, so it can be checked without waiting.
    EXPECT_EQ(dischargeAsked, "خروج مريض F-1 من الطوارئ؟");
    erSettle(board);
    EXPECT_EQ(f.file.dump(), before);
    EXPECT_EQ(erToasts(&board), (std::vector<std::string>{"تغيّرت حالة السجل — حدّث القائمة"}));
    // The refusal is followed by a reload: the patient, now admitted, is no longer on the board.
    EXPECT_TRUE(board.rows().empty());
    // Leaving asks first; no leaves it.
    f.arrive("F-2", "2025-06-15T09:00:00.000", 3);
    board.reload();
    erSettle(board);
    std::string asked;
    board.askLeft = [&](const std::string& q) {
        asked = q;
        return false;
    };
    board.markLeft(0);
    EXPECT_EQ(asked, "غادر مريض F-2 دون علاج؟");
    // A declined question starts no action, so the row is read at once.
    EXPECT_EQ(board.rows().at(0).text("status"), "waiting");
    board.askLeft = [](const std::string&) { return true; };
    board.markLeft(0);
    erSettle(board);
    EXPECT_TRUE(board.rows().empty());
    // A discharge asks first too; no keeps the patient on the board and the file as it was.
    f.arrive("F-4", "2025-06-15T09:30:00.000", 3);
    board.reload();
    erSettle(board);
    board.startTreatment(0);
    erSettle(board);
    // Taken once treatment has begun, so that the declined discharge is compared with the state
    // just before it.
    const std::string treated = f.file.dump();
    board.askDischarge = [](const std::string&) { return false; };
    board.discharge(0);
    erSettle(board);
    EXPECT_EQ(f.file.dump(), treated);
    EXPECT_EQ(board.rows().at(0).text("status"), "in_treatment");
    board.askDischarge = [](const std::string&) { return true; };
    board.discharge(0);
    erSettle(board);
    EXPECT_TRUE(board.rows().empty());
    // Triage from the badge, clamped by the service.
    const std::int64_t third = f.arrive("F-3", "2025-06-15T10:00:00.000", 3);
    board.reload();
    erSettle(board);
    // Stands in for the level menu; an empty optional would be a choice given up.
    board.chooseTriage = [] { return std::optional<int>(1); };
    // The earlier patients have all left the board, so the one badge found belongs to F-3.
    board.findChild<QPushButton*>(QStringLiteral("erTriage"))->click();
    erSettle(board);
    EXPECT_EQ(queryInt(f.file.db(), "SELECT triage FROM er_visits WHERE id = ?", {third}), 1);
}

TEST(EmergencyBoard, ANewArrivalFromTheDialogsChoices) {
    ErBoardFile f;
    const std::int64_t patient = f.file.addPatient("F-9");
    EmergencyBoardScreen board(f.file.context());
    erSettle(board);
    // The dialog is never shown. Its fields are filled from code and arrival() reads them as they
    // stand.
    ErArrivalDialog dialog("مريض F-9", {});
    EXPECT_EQ(dialog.triage(), 3);
    dialog.setTriage(2);
    // The spaces around the complaint are dropped: the row read below holds the bare word.
    dialog.complaintEdit()->setPlainText("  كسر  ");
    board.askArrival = [&]() -> std::optional<ErArrival> {
        ErArrival a = dialog.arrival();
        // The dialog was given just a title, so the patient and the doctor are set on the arrival
        // here.
        a.patientId = patient;
        a.doctor.id = f.doctor;
        return a;
    };
    board.newArrival();
    erSettle(board);
    // Reading the toasts also empties them, so the check after the second arrival cannot meet this
    // one again.
    EXPECT_EQ(erToasts(&board), (std::vector<std::string>{"سُجّل الوصول — يظهر في شاشة الطبيب"}));
    ASSERT_EQ(board.rows().size(), 1u);
    EXPECT_EQ(board.rows()[0].text("triage") + "|" + board.rows()[0].text("complaint"), "2|كسر");
    // The callback returns the same patient again, who is still on the board, so this arrival is
    // refused.
    board.newArrival();
    erSettle(board);
    EXPECT_EQ(erToasts(&board).back(), "المريض في الطوارئ الآن");
}

// The arrival's own flow as the clerk meets it: the patient picker is opened, a name no file holds is typed
// and «ملف جديد» is pressed; the new file becomes the arrival's patient. A new file given up keeps the picker
// open with nothing chosen, and no arrival is registered.
TEST(EmergencyBoard, TheArrivalsPickerCreatesTheNewPatient) {
    struct Case {
        const char* what;
        bool fileSaved;
    };
    for (const Case& c : {Case{"the new file is saved", true}, Case{"the new file is given up", false}}) {
        SCOPED_TRACE(c.what);
        ErBoardFile f;
        EmergencyBoardScreen board(f.file.context());
        erSettle(board);
        std::string typedIntoForm;
        bool pickerOffersNew = false;
        bool pickerStayedOpen = false;
        // Runs in place of the picker's own modal run: it shows the window, acts as the clerk and
        // closes it before returning.
        board.runPatientPicker = [&](SearchPickerDialog& picker) {
            picker.show();
            pickerOffersNew = picker.newButton() != nullptr;
            // Without the button the steps below would use a null pointer; the missing button is
            // reported by the check after the arrival.
            if (!pickerOffersNew) return;
            EXPECT_EQ(picker.newButton()->text().toStdString(), "+ " + tr("ملف جديد"));
            // Each search runs on a worker over this file: wait for it, as a user sees its list, before going on.
            QTRY_VERIFY_WITH_TIMEOUT(!picker.state().loading(), 60000);
            picker.searchInput()->setText(QStringLiteral("سالم الجديد"));
            QTRY_VERIFY_WITH_TIMEOUT(!picker.state().loading(), 60000);
            picker.newButton()->click();
            // Read before close(), which would hide the picker in either case and make the two
            // outcomes look alike.
            pickerStayedOpen = picker.isVisible();
            picker.close();
        };
        board.newPatientFile = [&](const std::string& typed) -> std::optional<Patient> {
            typedIntoForm = typed;
            // An empty optional means that the form was closed without saving.
            if (!c.fileSaved) return std::nullopt;
            Patient made;
            made.name = typed;
            made.idNo = "1098765432";
            PatientStore(f.file.context()).savePatient(made);
            return made;
        };
        std::string arrivalTitle;
        board.runArrivalDialog = [&](ErArrivalDialog& dialog) {
            arrivalTitle = dialog.windowTitle().toStdString();
            dialog.setTriage(2);
            dialog.complaintEdit()->setPlainText(QStringLiteral("نزيف"));
            // True accepts the arrival dialog with the values just set.
            return true;
        };
        board.newArrival();
        erSettle(board);
        EXPECT_TRUE(pickerOffersNew) << "the emergency picker offers a new file";
        EXPECT_EQ(typedIntoForm, "سالم الجديد") << "the form opens with what was typed";
        if (c.fileSaved) {
            EXPECT_FALSE(pickerStayedOpen);
            EXPECT_EQ(arrivalTitle, tr("وصول للطوارئ — سالم الجديد"));
            ASSERT_EQ(board.rows().size(), 1u);
            EXPECT_EQ(board.rows()[0].text("triage") + "|" + board.rows()[0].text("complaint"), "2|نزيف");
            // The join passes only if the arrival points to the patient created in the picker, so
            // a row tied to another file would not count.
            EXPECT_EQ(queryInt(f.file.db(), "SELECT COUNT(*) FROM er_visits e JOIN patients p ON p.id = e.patient_id "
                                            "WHERE p.name = 'سالم الجديد'"),
                      1);
        } else {
            EXPECT_TRUE(pickerStayedOpen) << "a new file given up leaves the picker open";
            // The title is set inside the arrival dialog's callback; still empty, it shows that
            // the callback never ran.
            EXPECT_TRUE(arrivalTitle.empty()) << "no arrival dialog without a patient";
            EXPECT_TRUE(board.rows().empty());
            EXPECT_EQ(queryInt(f.file.db(), "SELECT COUNT(*) FROM er_visits"), 0);
        }
    }
}

TEST(EmergencyBoard, Screenshots) {
    const char* folder = std::getenv("TESVAR_SCREENSHOTS");
    if (!folder || !*folder) GTEST_SKIP() << "TESVAR_SCREENSHOTS names no folder";
    ErBoardFile f;
    int n = 0;
    for (int level : {1, 2, 3, 3, 4, 5}) {
        ++n;
        // The counter serves as the hour too, from 01:00 to 06:00. It must stay a single digit,
        // because a 0 is put before it.
        f.arrive("E-" + std::to_string(n), "2025-06-15T0" + std::to_string(n) + ":00:00.000", level);
    }
    for (const std::string language : {"ar", "en"}) {
        // Language and direction are set before the board is built, so that its texts and layout
        // are made in them.
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        EmergencyBoardScreen board(f.file.context());
        erSettle(board);
        board.resize(1200, 700);
        board.show();
        // Lets the pending layout and paint events run, so that the picture shows the finished
        // board.
        QApplication::processEvents();
        board.grab().save(QString::fromStdString(std::string(folder) + "/hospital-er-" + language + ".png"));
    }
    // Both settings hold for the whole process, and the other tests here compare Arabic texts.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
