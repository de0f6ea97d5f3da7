// The visits' screens: «شاشة الطبيب» registered for its menu entry; the check-in dialog registering a visit,
// turning a not-eligible card into cash after its question and keeping its choices on a refusal; the
// doctor's screen calling the next patient and opening the workspace of an insured visit; the workspace's
// deletes asking first and reloading, a refused action shown and reloaded; no health data in the program
// log; the vital signs dialog refusing a fraction; notes not yet saved asked about before the tab goes.
// Screenshots in both languages when TESVAR_SCREENSHOTS names a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <mutex>

#include "access/auth/session_view.h"
#include "core/text/translation.h"
#include "health/screens/health_screens.h"
#include "health/testing/health_fixture.h"
#include "health/visits/screens/visit_screens.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/toast_queue.h"
#include "ui/testing/gtest_qt_waits.h"
#include "ui/testing/held_at_teardown.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Runs the visits' dialogs and screens as real Qt widgets over a company file and compares what
// they show with what they stored. Questions to the user are replaced by callbacks such as ask,
// askCash and askLeave, so no test waits for a person, and child widgets are found by object name.
// The screens do their work in jobs, so a test waits with a timeout until running() is 0 or a
// result appears before it reads on. The helpers set the language, empty the toasts, gather the
// log and take pictures, the last of these doing nothing unless a folder is named.
void visitShot(QWidget& widget, const std::string& name, QSize size = {1100, 760}) {
    const char* folder = std::getenv("TESVAR_SCREENSHOTS");
    if (!folder || !*folder) return;
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Sets the text language and the layout direction together, for the whole process. A test that
// turns to English has to turn back, or what it builds next is English too.
void visitLanguage(const std::string& code) {
    setUiLanguage(code);
    QApplication::setLayoutDirection(code == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
}

// Empties the widget's message area while reading it: the text is copied, then advance() moves to
// the next toast until there is none. A second call returns just what came in since, so keep the
// result if it is needed twice.
std::vector<std::string> visitToasts(QWidget* widget) {
    std::vector<std::string> out;
    for (MessageArea* area = MessageArea::of(widget); const ToastMessage* toast = area->current(); area->advance())
        out.push_back(toast->text);
    return out;
}

// The least a session can be for registering screens: nobody is signed in and there are no
// settings.
class VisitNoSession : public SessionView {
public:
    // Has to return a reference and has no store to give. Aborting ends the test program at once
    // should registration start to read settings.
    SettingsStore& settingsStore() override { std::abort(); }
    std::shared_ptr<const SignedInUser> user() const override { return nullptr; }
};

// Everything Qt and the services write to the program log while a test runs.
std::mutex gLogMutex;
// Written under the mutex because messages may come from job threads. It is global since Qt's
// message handler is a plain function that can't carry an object.
std::string gLog;
// While installed it takes the place of Qt's own output, so a Qt message lands here and not on
// stderr. That is why the log test captures stderr separately.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    std::lock_guard lock(gLogMutex);
    gLog += message.toStdString() + "\n";
}

// One doctor with a consultation service, and one patient who has an insurance card. Tests choose
// between an insured and a cash visit by passing card_ or an empty optional.
class VisitScreens : public ::testing::Test {
protected:
    // Order matters: the doctor's link needs the service's id, and the coverage needs both the
    // patient and the payer.
    VisitScreens() {
        consult_ = file_.addService({.code = "CON", .name = "كشف عام", .price = 200});
        doctor_ = file_.addDoctor({.name = "د. سالم"});
        file_.db().execute("UPDATE doctors SET consult_service_id = ? WHERE id = ?", {consult_, doctor_});
        patient_ = file_.addPatient("1001");
        // The name and the allergy are looked for in the program log later, so changing them here
        // means changing the list of words in that test.
        file_.db().execute(
            "UPDATE patients SET name = 'منى أحمد', birth_date = '1990-03-21', gender = 'female', allergies = 'بنسلين' WHERE id = ?",
            {patient_});
        payer_ = file_.addPayer({});
        card_ = file_.addCoverage({.patientId = patient_, .payerId = payer_});
    }
    // Made by hand with the ids the constructor stored, so that no service call is needed to get a
    // Doctor.
    Doctor doctor() {
        Doctor d;
        d.id = doctor_;
        d.name = "د. سالم";
        d.consultServiceId = consult_;
        return d;
    }
    HealthCompany file_;
    std::int64_t consult_ = 0, doctor_ = 0, patient_ = 0, payer_ = 0, card_ = 0;
};

TEST(VisitScreensRegistry, TheDoctorsScreenIsRegistered) {
    ScreenRegistry registry;
    VisitNoSession session;
    // Must work without a signed-in user, as user() of this session is null.
    registerHealthScreens(registry, session);
    EXPECT_TRUE(registry.has("DoctorScreen"));
}

TEST_F(VisitScreens, TheCheckInDialogRegistersTurnsANotEligibleCardIntoCashAndKeepsItsChoicesOnARefusal) {
    // The state is loaded first and then moved into the dialog. From there on it is reached
    // through dialog.state(); the local one must not be used again.
    CheckInState state(file_.context(), doctor(), patient_);
    ASSERT_TRUE(state.load());
    CheckInDialog dialog(std::move(state));
    visitLanguage("ar");
    visitShot(dialog, "checkin-ar", {480, 420});
    visitLanguage("en");
    {
        // The English dialog has a state of its own and is gone at the end of the block, before
        // the language turns back.
        CheckInState english(file_.context(), doctor(), patient_);
        ASSERT_TRUE(english.load());
        CheckInDialog shown(std::move(english));
        visitShot(shown, "checkin-en", {480, 420});
    }
    visitLanguage("ar");
    auto* payment = dialog.findChild<QComboBox*>(QStringLiteral("payment"));
    ASSERT_TRUE(payment);
    // Two choices for a patient with one card: cash first, the card after it.
    EXPECT_EQ(payment->count(), 2);
    EXPECT_EQ(payment->currentIndex(), 1);  // the card is preselected

    // The manual check answered "not eligible"; the cash question declined leaves nothing written.
    dialog.askManualOutcome = [](const std::string& message) {
        EXPECT_EQ(message, "تحقّق من بوابة الشركة ثم سجّل النتيجة");
        // The desk's answer with the payer's reference. A "not_eligible" answer is what makes
        // registering ask about cash below.
        return std::pair<std::string, std::optional<std::string>>("not_eligible", std::string("R-9"));
    };
    dialog.checkEligibility();
    // The check comes back later, so its outcome is awaited before the label is read.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.state().outcome().has_value(), 60000);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("outcome"))->text(), QStringLiteral("غير مؤهل"));
    int asked = 0;
    dialog.askCash = [&](const std::string& q) {
        ++asked;
        EXPECT_EQ(q, "المريض غير مؤهل — تحويل الزيارة إلى نقدي؟");
        // Declines the first time and agrees the second: asked is 1, then 2. One callback thus
        // serves both registerNow() calls.
        return asked > 1;
    };
    // The question is answered within the call, and a no ends the registration there, so the count
    // is read without waiting. The outcome of the check stays, so the second call can ask again.
    dialog.registerNow();
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM visits"), 0);
    dialog.registerNow();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.visitId().has_value(), 60000);
    const std::int64_t id = *dialog.visitId();
    // No coverage on the row is what makes it a cash visit, although the card was preselected.
    EXPECT_TRUE(queryScalar(file_.db(), "SELECT coverage_id FROM visits WHERE id = ?", {id})->isNull());
    // The check ran while there was no visit yet, so registering has to tie it to the new visit.
    // Turning to cash doesn't drop it.
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM eligibility_checks WHERE visit_id = ?", {id}), 1);

    // A user without the reception right: the refusal is a toast and the dialog stays open.
    CheckInState nurse(file_.context(std::set<std::string>{"clinic.nursing"}), doctor(), patient_);
    ASSERT_TRUE(nurse.load());
    CheckInDialog refused(std::move(nurse));
    // Shown for real because the last expectation asks isVisible(), which is false for a dialog
    // that was not opened.
    refused.show();
    // The button is hidden from this user, but registering is still called directly, so the
    // refusal has to come from the work behind the button.
    EXPECT_FALSE(refused.findChild<QPushButton*>(QStringLiteral("checkEligibility"))->isVisibleTo(&refused));
    refused.registerNow();
    // The toast is the sign that the refused job has come back; before it, a missing visit id
    // would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(MessageArea::of(&refused)->current(), 60000);
    EXPECT_FALSE(refused.visitId());
    EXPECT_TRUE(refused.isVisible());
}

TEST_F(VisitScreens, TheDoctorCallsTheNextPatientAndWorksOnTheInsuredVisitWithoutHealthDataInTheLog) {
    VisitService service(file_.context());
    // Registered before the other patient's visit, so callNext() below is expected to pick it.
    const std::int64_t insured = service.registerVisit(card_, doctor(), patient_, 1, "new");
    service.registerVisit({}, doctor(), file_.addPatient("1002"), 1, "new");
    // The first diagnosis added is the primary one. The second is there to take its place once the
    // first is deleted.
    service.addVisitDiagnosis(insured, {0, "J06.9", "Acute upper respiratory infection"});
    service.addVisitDiagnosis(insured, {0, "R50.9", "Fever"});
    // The two values left empty must simply be missing from the summary line checked below.
    service.addVisitVitals(insured, {37.2, 88, {}, 120, 80, 97, 70, 175, {}});

    // Cleared without the lock because the handler isn't installed yet and nothing writes to it.
    // The visit's rows are made before this point too, so the log covers the screens' work and not
    // the setup.
    gLog.clear();
    const auto previous = qInstallMessageHandler(captureLog);
    ::testing::internal::CaptureStderr();
    {
        // The screens live in this inner block, so what they log while being destroyed is captured
        // as well.
        visitLanguage("ar");
        DoctorScreen screen(file_.context());
        // The screen starts loading its queue as it is built; the queue is read once that is done.
        QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
        ASSERT_EQ(screen.state().queue().size(), 2u);
        EXPECT_FALSE(screen.state().locked());
        screen.callNext();
        // The screen and the workspace count their jobs separately. This wait brings the workspace
        // into being, and the one further down waits for its own load.
        QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0 && screen.workspace(), 60000);
        VisitWorkspace* workspace = screen.workspace();
        EXPECT_EQ(workspace->visitId(), insured);
        QTRY_VERIFY_WITH_TIMEOUT(workspace->running() == 0 && workspace->state().patient(), 60000);
        // Calling leaves one row for this visit, next to opening its workspace.
        EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM queue_calls WHERE visit_id = ?", {insured}), 1);
        // BMI is worked out from the weight and height given above: 70 / (1.75 × 1.75) = 22.86,
        // shown as 22.9.
        EXPECT_EQ(workspace->findChild<QLabel*>(QStringLiteral("vitalsSummary"))->text().toStdString(),
                  "حرارة 37.2 · نبض 88 · ضغط 120/80 · أكسجين 97% · وزن 70.0 · BMI 22.9");
        EXPECT_TRUE(workspace->findChild<QPushButton*>(QStringLiteral("priorAuth")));
        visitShot(screen, "doctor-workspace-ar");
        visitShot(screen, "doctor-workspace-1370-ar", {1370, 850});
        visitShot(screen, "doctor-workspace-1280-ar", {1280, 720});
        visitLanguage("en");
        {
            // A second screen on the same file, gone before the language turns back. The first
            // stays open, and its workspace is used for all the steps that follow.
            DoctorScreen english(file_.context());
            QTRY_VERIFY_WITH_TIMEOUT(english.running() == 0, 60000);
            english.choose(insured);
            QTRY_VERIFY_WITH_TIMEOUT(english.running() == 0 && english.workspace(), 60000);
            QTRY_VERIFY_WITH_TIMEOUT(english.workspace()->running() == 0 && english.workspace()->state().patient(), 60000);
            visitShot(english, "doctor-workspace-en");
        }
        visitLanguage("ar");

        // The doctor's notes, then deleting the primary diagnosis asks first; declined, nothing changes.
        workspace->findChild<QPlainTextEdit*>(QStringLiteral("complaint"))->setPlainText("سعال منذ ثلاثة أيام");
        std::string question;
        // Keeps the question and declines. The string lives outside the callback because it is
        // compared after the call.
        workspace->ask = [&](const std::string& q) {
            question = q;
            return false;
        };
        // A copy, since the reload after the deletion replaces the list this element belongs to.
        const VisitDiagnosis primary = workspace->state().diagnoses().front();
        workspace->deleteDiagnosis(primary);
        EXPECT_EQ(question, "حذف التشخيص «J06.9»؟");
        // Declining starts no job, so the count can be read at once.
        EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM visit_diagnoses"), 2);
        workspace->ask = [](const std::string&) { return true; };
        workspace->deleteDiagnosis(primary);
        // Waiting for the shorter list as well as for idle makes sure the reload has been taken
        // in, not just the deletion.
        QTRY_VERIFY_WITH_TIMEOUT(workspace->running() == 0 && workspace->state().diagnoses().size() == 1, 60000);
        // Deleting the primary diagnosis moves the mark to the one that is left, so the visit
        // isn't without a primary.
        EXPECT_TRUE(workspace->state().diagnoses().front().primary);
        // The typed notes survived the reload.
        EXPECT_EQ(workspace->findChild<QPlainTextEdit*>(QStringLiteral("complaint"))->toPlainText(), QStringLiteral("سعال منذ ثلاثة أيام"));

        // A billed order cannot be cancelled: the refusal is shown and the workspace reloads.
        file_.db().execute("UPDATE visit_orders SET status = 'billed' WHERE visit_id = ?", {insured});
        // The status was changed in the file behind the workspace's back, so this order is still
        // the one read before. The refusal must therefore come from the service checking the file,
        // not from the screen's knowledge.
        const VisitOrder order = workspace->state().orders().front();
        workspace->cancelOrder(order);
        QTRY_VERIFY_WITH_TIMEOUT(workspace->running() == 0, 60000);
        const auto toasts = visitToasts(&screen);
        // Searched for among all toasts because earlier steps may have left some of their own;
        // visitToasts empties them all in one go.
        EXPECT_NE(std::find(toasts.begin(), toasts.end(), std::string(kOrderBilled)), toasts.end());
        // The refusal alone would leave the old status on the screen. The new one shows that the
        // workspace read the file again.
        EXPECT_EQ(workspace->state().orders().front().status, "billed");

        // Finishing saves the notes and moves the visit on; the queue follows.
        workspace->finish();
        // The status in the file is awaited first, then both the screen and the workspace must be
        // idle, since the queue is refreshed after the visit has moved on.
        QTRY_VERIFY_WITH_TIMEOUT(queryScalar(file_.db(), "SELECT status FROM visits WHERE id = ?", {insured})->toText() != "in_progress", 60000);
        QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0 && workspace->running() == 0, 60000);
        // The test never calls saveNotes() here, so finishing must have stored the typed complaint
        // itself.
        EXPECT_EQ(queryScalar(file_.db(), "SELECT chief_complaint FROM visits WHERE id = ?", {insured})->toText(), "سعال منذ ثلاثة أيام");
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Put back before the checks, so that gLog no longer grows while it is searched and later
    // tests get Qt's usual output.
    qInstallMessageHandler(previous);
    // One word each from the typed complaint, the patient's name, the first diagnosis, the allergy
    // and the second diagnosis. Both places are searched, since text can reach stderr without
    // passing through Qt's handler.
    for (const std::string& secret : {"سعال", "منى", "J06.9", "بنسلين", "Fever"}) {
        EXPECT_EQ(gLog.find(secret), std::string::npos) << secret;
        EXPECT_EQ(err.find(secret), std::string::npos) << secret;
    }
}

TEST_F(VisitScreens, TheVitalsDialogRefusesAFractionInAWholeNumberField) {
    VisitService service(file_.context());
    const std::int64_t v = service.registerVisit({}, doctor(), patient_, 1, "new");
    QWidget host;
    // Returns with the dialog open instead of waiting for it to close, so the test can find it as
    // a child of the host and work its fields.
    showVitalsDialog(&host, file_.context(), v);
    QDialog* dialog = host.findChild<QDialog*>();
    ASSERT_TRUE(dialog);
    // Field 1 is the pulse, counted from 0 in the order of the form's labels.
    dialog->findChild<QLineEdit*>(QStringLiteral("vital1"))->setText(QStringLiteral("72.5"));
    dialog->findChild<QPushButton*>(QStringLiteral("saveVitals"))->click();
    // Waiting for a toast also makes sure the list is not empty when its front is read next.
    QTRY_VERIFY_WITH_TIMEOUT(MessageArea::of(dialog)->current(), 60000);
    EXPECT_EQ(visitToasts(dialog).front(), "النبض عدد صحيح");
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM visit_vitals"), 0);
    // The same dialog is used again: the refusal has left it open with its fields usable.
    // Arabic-Indic digits are stored as the number 72.
    dialog->findChild<QLineEdit*>(QStringLiteral("vital1"))->setText(QStringLiteral("٧٢"));
    dialog->findChild<QPushButton*>(QStringLiteral("saveVitals"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(queryInt(file_.db(), "SELECT COUNT(*) FROM visit_vitals WHERE pulse = 72") == 1, 60000);
}

// The verified results card appears once the laboratory verifies a sample: the value in bold with its flag
// mark in red or blue, the radiology impression left to right beside its image.
// The workspace draws itself once: after reloads its row of visit actions is there once, not painted again
// over the last drawing, and a visit closed meanwhile leaves no action behind.
TEST_F(VisitScreens, TheWorkspaceDrawsItsActionsOnceAcrossReloads) {
    VisitService service(file_.context());
    const std::int64_t v = service.registerVisit({}, doctor(), patient_, 1, "new");
    // Built without the doctor's screen around it, so what is counted belongs to this workspace
    // alone.
    VisitWorkspace workspace(file_.context(), *service.visitById(v), {});
    // Counts all buttons of that name, where findChild would stop at the first and miss a leftover
    // copy. isVisibleTo() is used because the workspace itself isn't shown, which would make
    // isVisible() false for all of them.
    const auto shownActions = [&workspace](const char* name) {
        int n = 0;
        for (QPushButton* b : workspace.findChildren<QPushButton*>(QString::fromLatin1(name)))
            if (b->isVisibleTo(&workspace)) ++n;
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(workspace.running() == 0 && workspace.state().patient(), 60000);
    EXPECT_EQ(shownActions("sickLeave"), 1);
    // Twice, so that remains of an earlier drawing would add up: the count must stay 1 and not
    // grow to 3.
    for (int i = 0; i < 2; ++i) {
        workspace.reload();
        QTRY_VERIFY_WITH_TIMEOUT(workspace.running() == 0, 60000);
    }
    EXPECT_EQ(shownActions("sickLeave"), 1);
    // Changed by SQL, as if from another place; the workspace learns of it through the reload.
    file_.db().execute("UPDATE visits SET status = 'cancelled' WHERE id = ?", {v});
    workspace.reload();
    // Waits for the state to have taken in the cancelled status, as an idle workspace alone might
    // still be the old one.
    QTRY_VERIFY_WITH_TIMEOUT(workspace.running() == 0 && !workspace.state().editable(), 60000);
    EXPECT_EQ(shownActions("sickLeave"), 0);
}

TEST_F(VisitScreens, TheWorkspaceShowsTheVerifiedResultsCardOnlyOnceSomethingIsVerified) {
    VisitService service(file_.context());
    const std::int64_t v = service.registerVisit({}, doctor(), patient_, 1, "new");
    const std::int64_t cbc = file_.addService({.code = "CBC", .name = "صورة دم", .category = "lab"});
    const std::int64_t xray = file_.addService({.code = "XR", .name = "أشعة صدر", .category = "radiology"});
    file_.db().execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (?, ?), (?, ?)", {v, cbc, v, xray});
    // Looked up by service, which works because each of the two services is ordered once in this
    // file.
    const std::int64_t labOrder = queryInt(file_.db(), "SELECT id FROM visit_orders WHERE service_id = ?", {cbc});
    const std::int64_t radOrder = queryInt(file_.db(), "SELECT id FROM visit_orders WHERE service_id = ?", {xray});
    file_.db().execute("INSERT INTO lab_samples (order_id, visit_id, barcode, status) VALUES (?, ?, 'B1', 'resulted')", {labOrder, v});
    file_.db().execute("INSERT INTO lab_tests (service_id, seq, name) VALUES (?, 1, 'HB'), (?, 2, 'WBC')", {cbc, cbc});
    // Names the sample and the tests by the ids 1 and 2, so the rows above must be the first in
    // their tables. Another sample or test inserted earlier would break this.
    file_.db().execute("INSERT INTO lab_results (sample_id, test_id, value, flag, unit, ref_range) VALUES "
                       "(1, 1, '16.8', 'H', 'g/dL', '12-16'), (1, 2, '3.1', 'L', 'x10^9/L', '4-11')");
    // The report starts out verified while the sample is just resulted, so the first block sees
    // one kind of result without the other.
    file_.db().execute("INSERT INTO rad_reports (order_id, visit_id, status, impression) VALUES (?, ?, 'verified', 'No acute findings')",
                       {radOrder, v});
    // Read once and used for all three workspaces: the changes between them touch the report and
    // the sample, not the visit.
    const Visit visit = *service.visitById(v);
    visitLanguage("ar");
    {
        // The report alone shows the card; the unverified sample's values stay hidden.
        VisitWorkspace workspace(file_.context(), visit, {});
        QTRY_VERIFY_WITH_TIMEOUT(workspace.running() == 0 && workspace.state().patient(), 60000);
        ASSERT_TRUE(workspace.findChild<QFrame*>(QStringLiteral("verifiedResults")));
        EXPECT_TRUE(workspace.findChildren<QLabel*>(QStringLiteral("labValue")).isEmpty());
        auto* impression = workspace.findChild<QLabel*>(QStringLiteral("radiologyImpression"));
        ASSERT_TRUE(impression);
        EXPECT_EQ(impression->text(), QStringLiteral("No acute findings"));
        // The screen runs right to left here, so the English impression needs its own direction
        // set on the label.
        EXPECT_EQ(impression->layoutDirection(), Qt::LeftToRight);
        auto* icon = workspace.findChild<QLabel*>(QStringLiteral("radiologyIcon"));
        ASSERT_TRUE(icon);
        // A label with no picture would still be found by name; this shows that its image was
        // really loaded.
        EXPECT_FALSE(icon->pixmap().isNull());
        visitShot(workspace, "doctor-workspace-report-ar", {900, 1100});
    }
    file_.db().execute("UPDATE rad_reports SET status = 'reported'");
    {
        VisitWorkspace workspace(file_.context(), visit, {});
        QTRY_VERIFY_WITH_TIMEOUT(workspace.running() == 0 && workspace.state().patient(), 60000);
        // With the report back at 'reported' and the sample at 'resulted' nothing is verified.
        // findChild also finds hidden widgets, so the card must not have been made at all.
        EXPECT_FALSE(workspace.findChild<QFrame*>(QStringLiteral("verifiedResults")));
    }
    file_.db().execute("UPDATE lab_samples SET status = 'verified'");
    VisitWorkspace workspace(file_.context(), visit, {});
    QTRY_VERIFY_WITH_TIMEOUT(workspace.running() == 0 && workspace.state().patient(), 60000);
    const auto values = workspace.findChildren<QLabel*>(QStringLiteral("labValue"));
    // Stops the test on a wrong count, because both elements are read by index right after.
    ASSERT_EQ(values.size(), 2);
    // 16.8 is stored with flag H, against 12-16, and gets the upward mark in red; 3.1 with flag L,
    // against 4-11, the downward one in blue.
    EXPECT_EQ(values[0]->text(), QStringLiteral("16.8↑"));
    EXPECT_TRUE(values[0]->font().bold());
    EXPECT_TRUE(values[0]->styleSheet().contains(QStringLiteral("#C62828")));
    EXPECT_EQ(values[1]->text(), QStringLiteral("3.1↓"));
    EXPECT_TRUE(values[1]->styleSheet().contains(QStringLiteral("#1565C0")));
    // The card is there for the sample, yet the report that isn't verified stays out of it: each
    // result is judged by itself.
    EXPECT_FALSE(workspace.findChild<QLabel*>(QStringLiteral("radiologyImpression")));
    visitShot(workspace, "doctor-workspace-results-ar", {900, 1100});
}

// The doctor's notes not yet saved keep the tab: nothing is asked while they are as loaded, typed back to what
// was loaded, or just saved; typed, the question is asked once, staying keeps the text and leaving lets the tab go.
TEST_F(VisitScreens, NotesNotYetSavedAreAskedAboutBeforeTheTabGoes) {
    VisitService service(file_.context());
    const std::int64_t v = service.registerVisit({}, doctor(), patient_, 1, "new");
    // Gives the complaint a stored text while the exam notes stay empty, so both a changed field
    // and a newly filled one can be tried.
    service.saveVisitNotes(v, std::string("صداع"), {}, {}, {});
    DoctorScreen screen(file_.context());
    // Calls the screen's methods by name through Qt's meta-object, so they must stay invokable
    // under these names; otherwise invokeMethod returns false and the expectation fails. The
    // direct connection has the answer filled in before the call returns.
    const auto ask = [&screen](const char* method) {
        bool answer = false;
        EXPECT_TRUE(QMetaObject::invokeMethod(&screen, method, Qt::DirectConnection, Q_RETURN_ARG(bool, answer))) << method;
        return answer;
    };
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    // No visit is open yet: with no workspace there is nothing to lose, and leaving is allowed.
    EXPECT_FALSE(ask("hasUnsavedChanges"));
    EXPECT_TRUE(ask("confirmLeave"));
    screen.choose(v);
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0 && screen.workspace(), 60000);
    VisitWorkspace* workspace = screen.workspace();
    QTRY_VERIFY_WITH_TIMEOUT(workspace->running() == 0 && workspace->state().patient(), 60000);
    std::vector<std::string> asked;
    bool leave = false;
    // Captures leave by reference, so the test can change the answer later without setting the
    // callback again.
    workspace->askLeave = [&](const std::string& question) {
        asked.push_back(question);
        return leave;
    };
    auto* complaint = workspace->findChild<QPlainTextEdit*>(QStringLiteral("complaint"));
    auto* exam = workspace->findChild<QPlainTextEdit*>(QStringLiteral("exam"));
    ASSERT_TRUE(complaint && exam);
    EXPECT_EQ(complaint->toPlainText(), QStringLiteral("صداع"));
    EXPECT_FALSE(ask("hasUnsavedChanges"));
    EXPECT_TRUE(ask("confirmLeave"));

    // Typed and typed back to what the file holds: nothing to lose.
    complaint->setPlainText(QStringLiteral("صداع منذ يومين"));
    EXPECT_TRUE(ask("hasUnsavedChanges"));
    // Not quite what the file holds, which has no blank at the end: blanks around the text don't
    // count as a change.
    complaint->setPlainText(QStringLiteral("صداع "));
    EXPECT_FALSE(ask("hasUnsavedChanges"));
    EXPECT_TRUE(ask("confirmLeave"));
    // Covers the calls to confirmLeave made since the callback was set; none of them had a reason
    // to ask.
    EXPECT_TRUE(asked.empty());

    exam->setPlainText(QStringLiteral("حلق محمر"));
    EXPECT_TRUE(ask("hasUnsavedChanges"));
    // Asking whether there are changes puts no question to the user; confirmLeave does, and the
    // list must hold that one question.
    EXPECT_FALSE(ask("confirmLeave"));
    EXPECT_EQ(asked, std::vector<std::string>{std::string(kLeaveVisitNotesQuestion)});
    EXPECT_EQ(exam->toPlainText(), QStringLiteral("حلق محمر"));
    leave = true;
    // A yes doesn't discard the text by itself: the save that follows still writes the exam notes.
    EXPECT_TRUE(ask("confirmLeave"));
    EXPECT_EQ(asked.size(), 2u);

    // Saved, the notes are the file's: nothing is asked.
    workspace->saveNotes();
    // What counts as unsaved is compared with the stored notes, so the save has to be through
    // before asking again.
    QTRY_VERIFY_WITH_TIMEOUT(workspace->running() == 0, 60000);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT exam_notes FROM visits WHERE id = ?", {v})->toText(), "حلق محمر");
    EXPECT_FALSE(ask("hasUnsavedChanges"));
    EXPECT_TRUE(ask("confirmLeave"));
    EXPECT_EQ(asked.size(), 2u);

    setUiLanguage("en");
    // Checks that the question has an English text in the translations. The language is
    // process-wide and is set back right after.
    EXPECT_EQ(tesvar::tr(std::string(kLeaveVisitNotesQuestion)), "The consultation has notes that were not saved — leave them?");
    setUiLanguage("ar");
}

// A complaint typed for one patient, then another chosen in the queue (or the next called): the notes are asked
// about first, a no keeps the patient and the notes, a yes shows the other visit.
TEST_F(VisitScreens, ChoosingAnotherPatientAsksAboutTheTypedNotes) {
    VisitService service(file_.context());
    // Two patients of their own, so that the queue has someone else to choose and someone to call
    // next.
    const std::int64_t first = service.registerVisit({}, doctor(), file_.addPatient("1002"), 1, "new");
    const std::int64_t second = service.registerVisit({}, doctor(), file_.addPatient("1003"), 2, "new");
    DoctorScreen screen(file_.context());
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    screen.choose(first);
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0 && screen.workspace(), 60000);
    VisitWorkspace* workspace = screen.workspace();
    QTRY_VERIFY_WITH_TIMEOUT(workspace->running() == 0 && workspace->state().patient(), 60000);
    std::vector<std::string> asked;
    bool leave = false;
    // Answers no for both tries in the loop and yes at the end, through the captured variable.
    workspace->askLeave = [&](const std::string& question) {
        asked.push_back(question);
        return leave;
    };
    auto* complaint = workspace->findChild<QPlainTextEdit*>(QStringLiteral("complaint"));
    ASSERT_TRUE(complaint);
    complaint->setPlainText(QStringLiteral("ألم في البطن"));

    // Choosing the same patient again asks nothing.
    screen.choose(first);
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    EXPECT_TRUE(asked.empty());
    // The same object, not a new one for the same visit: a rebuilt workspace would have lost the
    // typed text, and the pointers held by this test would dangle.
    ASSERT_EQ(screen.workspace(), workspace);

    // Wrapped in std::function because two lambdas have different types and couldn't share the
    // list. Both ways of moving to another patient must go through the same question.
    for (const auto& choose : {std::function<void()>([&] { screen.choose(second); }), std::function<void()>([&] { screen.callNext(); })}) {
        // Emptied for each way, so that one question is expected both times rather than a running
        // total.
        asked.clear();
        choose();
        // A no may leave no job at all; the wait makes sure that no late switch is on its way when
        // the workspace is compared.
        QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
        EXPECT_EQ(asked, std::vector<std::string>{std::string(kLeaveVisitNotesQuestion)});
        ASSERT_EQ(screen.workspace(), workspace);
        EXPECT_EQ(screen.workspace()->visitId(), first);
        EXPECT_EQ(complaint->toPlainText(), QStringLiteral("ألم في البطن"));
    }
    leave = true;
    screen.choose(second);
    // Asks the screen for its workspace anew, because the switch may have replaced the one the
    // local pointer named.
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0 && screen.workspace() && screen.workspace()->visitId() == second, 60000);
}

// A test's body that ends right after a choice leaves the workspace's load in flight: the clinic's test company
// waits for it, and for its outcome, before its file goes.
TEST(HealthCompanyAtTheTestsEnd, JobsStillInFlightReadTheFileBeforeItGoes) {
    // The helper is told how to reach the company's database and gives back what the job counted
    // there. No value means the job's outcome did not arrive before the company was gone.
    const std::optional<std::int64_t> counted =
        testing::countReadByJobsHeldPastTheTestsEnd<HealthCompany>([](HealthCompany& c) -> DataGateway& { return c.db(); });
    ASSERT_TRUE(counted.has_value()) << "the job's outcome came back before the company went";
    // A count above zero shows that the file was still there to be read when the late job ran.
    EXPECT_GT(*counted, 0) << "the job read the company's schema";
}

}  // namespace
}  // namespace tesvar
