// The physiotherapy screens on a real company file: registered for the menu; a plan opened through the
// dialog (the package price filled from the service, the catalogue asked twice) and a session recorded
// through the recording dialog, checked in the file; refusals keeping the dialog open with its entries and
// the file as it was; the screen's lists and buttons by right; the plan view's actions by status and right,
// a store refusal shown; the pain chart's bars. Screenshots of the screen and a plan view in both languages
// when TESVAR_SCREENSHOTS names a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "access/auth/session_view.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "health/physio/physio_store.h"
#include "health/physio/screens/physio_screens.h"
#include "health/screens/health_screens.h"
#include "health/testing/health_fixture.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/score_slider.h"
#include "ui/widgets/state/toast_queue.h"
#include "ui/widgets/toolbars.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Sets two application-wide settings together, the text language and Qt's layout direction.
// Changing one without the other would show Arabic texts in a left-to-right window or the reverse.
// The settings outlive the call, so whoever switches has to switch back.
void physioShotLanguage(const std::string& code) {
    setUiLanguage(code);
    QApplication::setLayoutDirection(code == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
}

// Does nothing unless TESVAR_SCREENSHOTS is set and not empty, so tests may call it
// unconditionally. Size and show come first and the pending events are run after them, so that
// layout and painting are done before the widget is grabbed.
void physioShot(QWidget& widget, const std::string& name, QSize size) {
    const char* folder = std::getenv("TESVAR_SCREENSHOTS");
    if (!folder || !*folder) return;
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Empties the message area while reading it, by taking the current toast and advancing until none
// is left. A second call therefore returns just the toasts raised since the first. Callers that
// take front() need at least one toast to be there already.
std::vector<std::string> physioToasts(QWidget* widget) {
    std::vector<std::string> out;
    // The text is copied out before advance() moves the area on from the toast it belongs to.
    for (MessageArea* area = MessageArea::of(widget); const ToastMessage* toast = area->current(); area->advance())
        out.push_back(toast->text);
    return out;
}

// A session with nobody signed in, enough to register the screens. Asking it for the settings
// store ends the whole test program, so registration must not read settings from the session.
class PhysioNoSession : public SessionView {
public:
    SettingsStore& settingsStore() override { std::abort(); }
    std::shared_ptr<const SignedInUser> user() const override { return nullptr; }
};

// Gives each test its own company file with one therapist, one patient and one physiotherapy
// service at 150. gtest builds a new fixture for every test, so plans and toasts of one test never
// reach the next.
class PhysioScreens : public ::testing::Test {
protected:
    PhysioScreens() {
        physioShotLanguage("ar");
        // The fixed clock falls on the start date that plan() uses. A plan's first session is thus
        // on the day a new PhysioScreen opens with, and a dialog left alone stores that date as
        // its start.
        file_.setNow("2025-03-05 09:00:00");
        therapist_.id = file_.addDoctor({.name = "أ. ريم"});
        therapist_.name = "أ. ريم";
        patient_.id = file_.addPatient("P-1");
        patient_.name = "منى أحمد";
        // The patient is created from a file number alone, so the name is written afterwards to
        // keep the row equal to patient_, which the dialogs receive.
        file_.db().execute("UPDATE patients SET name = ? WHERE id = ?", {patient_.name, *patient_.id});
        service_.id = file_.addService({.code = "PT", .name = "جلسة علاج طبيعي", .category = "physio", .price = 150});
        service_.name = "جلسة علاج طبيعي";
        service_.price = 150;
    }
    // The screenshot test ends in English, so Arabic is put back for whatever test runs next in
    // the same process.
    ~PhysioScreens() override { physioShotLanguage("ar"); }

    // Opens a plan straight through the store, without the dialog, for tests whose subject is what
    // happens afterwards. It returns the new plan's id, and its sessions are then found with
    // sessionOf().
    std::int64_t plan(int sessions = 4, const std::string& mode = "package") {
        PhysioPlanRequest r;
        r.patientId = *patient_.id;
        r.therapist = therapist_;
        r.service = service_;
        r.sessions = sessions;
        r.priceMode = mode;
        r.startDate = "2025-03-05";
        r.startTime = "10:30";
        r.diagnosis = "Low back pain";
        return PhysioStore(file_.context()).createPhysioPlan(r);
    }
    // Turns a session's number within its plan into its row id. The store and the recording dialog
    // work by row id, while the tests speak of session 1, 2 or 3 of a plan.
    std::int64_t sessionOf(std::int64_t planId, int number) {
        return queryInt(file_.db(), "SELECT id FROM physio_sessions WHERE plan_id = ? AND session_no = ?", {planId, number});
    }
    // Builds the plan dialog with the service picker replaced by scripted answers, so no picker
    // window waits for a user. Passing a set of rights limits the user to these. The picker
    // captures the fixture, so the dialog must not outlive the test.
    std::unique_ptr<PhysioPlanDialog> dialog(std::optional<std::set<std::string>> rights = std::nullopt) {
        auto d = std::make_unique<PhysioPlanDialog>(file_.context(rights), patient_, therapist_, std::vector<PatientCoverage>{});
        d->pickService = [this](const std::string&, const std::optional<std::string>& category) {
            // The question is noted before the answer is looked up, so asked_.size() - 1 is the
            // index of this very call: the first question takes answer 0, the second answer 1. A
            // question without a category is noted as "*".
            asked_.push_back(category.value_or("*"));
            return serviceAnswers_.empty() ? std::nullopt : serviceAnswers_[asked_.size() - 1];
        };
        return d;
    }

    HealthCompany file_;
    Doctor therapist_;
    Patient patient_;
    ServiceCatalogEntry service_;
    // Shared by all dialogs of one test and not reset by dialog(). A test that builds several
    // dialogs clears it before reusing serviceAnswers_, or the index would run past the answers.
    std::vector<std::string> asked_;
    std::vector<std::optional<ServiceCatalogEntry>> serviceAnswers_;
};

// Registration is checked with no user signed in, so the menu entry must exist independently of
// who logs on later.
TEST_F(PhysioScreens, RegisteredForTheMenusEntry) {
    ScreenRegistry registry;
    PhysioNoSession session;
    registerHealthScreens(registry, session);
    EXPECT_TRUE(registry.has(ScreenRef{"PhysioScreen", {}}));
}

// One dialog goes through a refusal and then a success, which shows that a refused plan leaves it
// usable and not merely open.
TEST_F(PhysioScreens, PlanDialogFillsThePriceRefusesAndThenOpensThePlan) {
    auto d = dialog();
    d->show();
    // The physiotherapy services come first; a picker closed empty is followed by the whole catalogue.
    serviceAnswers_ = {std::nullopt, service_};
    d->chooseService();
    EXPECT_EQ(asked_, (std::vector<std::string>{"physio", "*"}));
    ASSERT_TRUE(d->service());
    // The sessions field has not been touched yet: the dialog starts with 10 sessions, and 10 ×
    // 150 gives 1500.
    EXPECT_EQ(d->priceEdit()->text().toStdString(), "1500");
    d->sessionsEdit()->setText(QStringLiteral("12"));
    // Changing the number of sessions works the price out again: 12 × 150 = 1800.
    EXPECT_EQ(d->priceEdit()->text().toStdString(), "1800");
    d->priceEdit()->setText(QStringLiteral("1700"));
    d->diagnosisEdit()->setText(QStringLiteral("  ألم أسفل الظهر  "));
    d->goalsEdit()->setPlainText(QStringLiteral("العودة للعمل"));

    // No sessions: the store refuses, the dialog stays with what was typed and the file is as it was.
    d->sessionsEdit()->setText(QString());
    // Clearing the sessions refilled the price, as an empty count gives "0". The price is typed
    // again after that, so that the later check for 1700 proves the refusal kept a typed entry.
    d->priceEdit()->setText(QStringLiteral("1700"));
    // The whole file is compared as text before and after, so a plan, visit or session left half
    // written by the refusal would show up, whatever table it is in.
    const std::string before = file_.dump();
    d->openPlan();
    // The store works in the background, so openPlan() returns before the outcome is known. The
    // wait ends as soon as the condition holds; the 60 seconds are just the upper limit.
    QTRY_VERIFY_WITH_TIMEOUT(!d->running(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(MessageArea::of(d.get())->current(), 60000);
    EXPECT_EQ(physioToasts(d.get()).front(), kPhysioNoSessions);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->planId());
    // The spaces are still in the field: trimming applies to the stored value, as the check of the
    // saved plan shows, and not to what the user sees.
    EXPECT_EQ(d->diagnosisEdit()->text().toStdString(), "  ألم أسفل الظهر  ");
    EXPECT_EQ(d->priceEdit()->text().toStdString(), "1700");
    EXPECT_EQ(file_.dump(), before);

    d->sessionsEdit()->setText(QStringLiteral("10"));  // refills the price: 1500
    d->perWeekEdit()->setText(QString());              // 3 a week
    d->openPlan();
    QTRY_VERIFY_WITH_TIMEOUT(d->planId().has_value(), 60000);
    const Row p = file_.db().query("SELECT * FROM physio_plans WHERE id = ?", {*d->planId()}).front();
    // Joins the columns so that one comparison shows them all. Package mode and the start date
    // were never entered here, so they prove the dialog's own starting values; 3 a week comes from
    // the emptied field.
    EXPECT_EQ(p.text("sessions_total") + "|" + p.text("per_week") + "|" + p.text("price_mode") + "|" + formatAmount(p["package_price"]) +
                  "|" + p.text("diagnosis") + "|" + p.text("goals") + "|" + p.text("start_date"),
              "10|3|package|1,500.00|ألم أسفل الظهر|العودة للعمل|2025-03-05");
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM physio_sessions WHERE plan_id = ?", {*d->planId()}), 10);
    // A package is charged when the plan is opened: the plan's visit already carries an order at
    // the full 1500, not at 150 a session. Its notes hold the number of sessions and the plan's
    // id.
    const Row order = file_.db().query("SELECT o.notes, o.unit_price FROM visit_orders o WHERE o.visit_id = ?", {p["visit_id"]}).front();
    EXPECT_EQ(order.text("notes"), physioPackageOrderNotes(10, *d->planId()));
    EXPECT_DOUBLE_EQ(toDoubleOrZero(order["unit_price"]), 1500);
}

TEST_F(PhysioScreens, PlanDialogRefusalsBeforeTheStore) {
    struct Case {
        const char* name;
        bool withService;
        std::optional<std::set<std::string>> rights;
        std::string toast;
    };
    const std::vector<Case> cases = {
        {"no service", false, std::nullopt, std::string(kPhysioPickService)},
        {"no plans right", true, std::set<std::string>{"physio.sessions"}, missingPermissionText(kPhysioPlansRight)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = dialog(c.rights);
        d->show();
        serviceAnswers_ = {service_};
        // serviceAnswers_ holds a single answer, so the count of questions has to start from zero
        // for each dialog.
        asked_.clear();
        if (c.withService) d->chooseService();
        const std::string before = file_.dump();
        d->openPlan();
        // Checked without waiting, because these refusals happen inside openPlan() itself and no
        // background work may have started.
        EXPECT_FALSE(d->running()) << "refused before the store is called";
        ASSERT_TRUE(MessageArea::of(d.get())->current());
        EXPECT_EQ(physioToasts(d.get()).front(), c.toast);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(file_.dump(), before);
    }
}

TEST_F(PhysioScreens, PerSessionHidesThePriceAndStoresNone) {
    auto d = dialog();
    d->show();
    serviceAnswers_ = {service_};
    d->chooseService();
    d->setPriceMode("per_session");
    // Means something only because the dialog was shown first: a child of a hidden window is never
    // visible.
    EXPECT_FALSE(d->priceField()->isVisible());
    d->openPlan();
    QTRY_VERIFY_WITH_TIMEOUT(d->planId().has_value(), 60000);
    const Row p = file_.db().query("SELECT price_mode, package_price, visit_id FROM physio_plans WHERE id = ?", {*d->planId()}).front();
    EXPECT_EQ(p.text("price_mode"), "per_session");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(p["package_price"]), 0);
    // Opening a per-session plan charges nothing yet. The order appears when a session is
    // recorded, which the next test checks.
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM visit_orders WHERE visit_id = ?", {p["visit_id"]}), 0);
}

// Two dialogs hold the same session as two desks would. The first save wins, and the second must
// neither overwrite it nor lose its own entries.
TEST_F(PhysioScreens, RecordingThroughTheDialogAndASecondDeskRefused) {
    const std::int64_t planId = plan(4, "per_session");
    const std::int64_t session = sessionOf(planId, 3);
    RecordSessionDialog first(file_.context(), {session, 3, patient_.name});
    first.show();
    // A slider not yet moved shows a dash, so a score never given is told apart from a score of 0.
    EXPECT_EQ(first.painBeforeSlider()->valueLabel()->text().toStdString(), "—");
    first.painBeforeSlider()->moveTo(7);
    first.painAfterSlider()->moveTo(2.5);  // halves away from zero
    first.toggleModality("Laser");
    first.toggleModality("Hot pack");
    first.toggleModality("TENS");
    first.toggleModality("Hot pack");  // a second tap takes it back
    EXPECT_FALSE(first.modalityChip("Hot pack")->isChecked());
    EXPECT_TRUE(first.modalityChip("Laser")->isChecked());
    first.otherEdit()->setText(QStringLiteral(" extra "));
    first.romEdit()->setText(QStringLiteral("Knee flexion 90° → 105°"));

    // The second desk has the same session open and saves after the first.
    RecordSessionDialog second(file_.context(), {session, 3, patient_.name});
    second.show();
    second.painBeforeSlider()->moveTo(5);
    second.exercisesEdit()->setPlainText(QStringLiteral("تمارين الإطالة"));

    first.save();
    QTRY_VERIFY_WITH_TIMEOUT(first.recorded(), 60000);
    const Row s = file_.db().query("SELECT * FROM physio_sessions WHERE id = ?", {session}).front();
    // Hot pack was tapped twice and is gone, and the free text is trimmed and joined after the
    // chips. The 2.5 on the second slider is stored as 3.
    EXPECT_EQ(s.text("status") + "|" + s.text("pain_before") + "|" + s.text("pain_after") + "|" + s.text("modalities") + "|" + s.text("rom"),
              "done|7|3|Laser, TENS, extra|Knee flexion 90° → 105°");
    const Value visit = file_.db().query("SELECT visit_id FROM physio_plans WHERE id = ?", {planId}).front()["visit_id"];
    // Recording one session of a per-session plan puts exactly one order on the plan's visit.
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM visit_orders WHERE visit_id = ?", {visit}), 1);

    // Taken after the first save, so equality later means the second desk neither replaced the 7
    // by its own 5 nor added a second charge.
    const std::string before = file_.dump();
    second.save();
    QTRY_VERIFY_WITH_TIMEOUT(!second.running(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(MessageArea::of(&second)->current(), 60000);
    EXPECT_EQ(physioToasts(&second).front(), kPhysioSessionAlreadyDone);
    EXPECT_TRUE(second.isVisible());
    EXPECT_FALSE(second.recorded());
    EXPECT_EQ(second.painBeforeSlider()->score(), 5);
    EXPECT_EQ(second.exercisesEdit()->toPlainText().toStdString(), "تمارين الإطالة");
    EXPECT_EQ(file_.dump(), before);
}

TEST_F(PhysioScreens, RecordingNeedsTheSessionsRight) {
    const std::int64_t planId = plan();
    RecordSessionDialog d(file_.context(std::set<std::string>{"physio.plans"}), {sessionOf(planId, 1), 1, patient_.name});
    d.show();
    const std::string before = file_.dump();
    d.save();
    EXPECT_FALSE(d.running());
    // The toast can be read at once, since a missing right is refused within save() and not by the
    // background work.
    EXPECT_EQ(physioToasts(&d).front(), missingPermissionText(kPhysioSessionsRight));
    EXPECT_EQ(file_.dump(), before);
}

// The order in which the plans are made matters: the list shows the newest first, so `second`
// leads the open plans and `cancelled` leads once the filter is lifted.
TEST_F(PhysioScreens, ScreenListsTheDayAndThePlansWithButtonsByRight) {
    const std::int64_t first = plan(4);
    const std::int64_t second = plan(2);
    PhysioStore(file_.context()).recordPhysioSession({.sessionId = sessionOf(first, 1), .painBefore = 6, .painAfter = 3});
    const std::int64_t cancelled = plan(2);
    PhysioStore(file_.context()).cancelPhysioPlan(cancelled);

    struct Case {
        const char* name;
        std::set<std::string> rights;
        bool newPlan;
        int recordButtons;
    };
    for (const Case& c : std::vector<Case>{{"both rights", {"physio.plans", "physio.sessions"}, true, 1},
                                           {"sessions only", {"physio.sessions"}, false, 1},
                                           {"plans only", {"physio.plans"}, true, 0}}) {
        SCOPED_TRACE(c.name);
        PhysioScreen screen(file_.context(c.rights));
        // The screen loads its lists in the background from its construction on. Here running() is
        // compared with zero, and the lists are complete only then.
        QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
        // Without the right the button is not created at all, so the check is for a null pointer
        // and not for a disabled button.
        EXPECT_EQ(screen.newPlanButton() != nullptr, c.newPlan);
        // The day's sessions of the two open plans (the cancelled plan's are left out): one done, one due.
        EXPECT_EQ(screen.daySessions().size(), 2u);
        EXPECT_EQ(screen.headerTitle().toStdString(), "العلاج الطبيعي — جلسات اليوم 2 · تمت 1");
        // At most one button for two sessions, because the session already done offers none.
        EXPECT_EQ(screen.dayList()->findChildren<QPushButton*>(QStringLiteral("recordDaySession")).size(), c.recordButtons);
        EXPECT_EQ(screen.plans().size(), 2u);
        EXPECT_EQ(toIntOrZero(screen.plans().front()["id"]), second);
    }

    PhysioScreen screen(file_.context());
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    // No filter brings the cancelled plan back into the list: two open plans and one cancelled
    // make 3.
    screen.setPlanFilter(std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    EXPECT_EQ(screen.plans().size(), 3u);
    EXPECT_EQ(toIntOrZero(screen.plans().front()["id"]), cancelled);
    screen.setDay("2025-03-04");
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    EXPECT_TRUE(screen.daySessions().empty());
    EXPECT_EQ(screen.headerTitle().toStdString(), "العلاج الطبيعي — جلسات اليوم 0 · تمت 0");
    ASSERT_TRUE(screen.dayList()->findChild<EmptyStateView*>());
    EXPECT_EQ(screen.dayList()->findChild<EmptyStateView*>()->textLabel()->text().toStdString(), "لا جلسات في هذا اليوم");

    // A new plan from the header opens its view, and the lists load again.
    std::vector<std::int64_t> shown;
    // Stands in for the dialog but opens a real plan in the store, so the reload has a new row to
    // find. The filter is still lifted, hence 3 + 1 = 4 plans afterwards.
    screen.newPlanFlow = [this] { return std::optional<std::int64_t>(plan(3)); };
    screen.showPlan = [&shown](std::int64_t id) { shown.push_back(id); };
    screen.newPlan();
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(screen.plans().size(), 4u);
    EXPECT_EQ(toIntOrZero(screen.plans().front()["id"]), shown.front());
}

TEST_F(PhysioScreens, PlanViewActionsByStatusAndRight) {
    const std::int64_t planId = plan(3);
    struct Case {
        const char* name;
        std::set<std::string> rights;
        bool cancelFirst;
        bool add, bill, cancel, menus;
        int recordButtons;
    };
    // Adding and cancelling follow the plans right, the bill follows the billing right, and
    // recording follows the sessions right with one button for each of the 3 scheduled sessions. A
    // cancelled plan keeps only its bill. That case must stay last, since all cases share one plan
    // and the cancellation remains.
    const std::vector<Case> cases = {
        {"all rights", {"physio.plans", "physio.sessions", "clinic.billing"}, false, true, true, true, true, 3},
        {"no sessions right", {"physio.plans"}, false, true, false, true, true, 0},
        {"billing only", {"clinic.billing"}, false, false, true, false, true, 0},
        {"cancelled plan", {"physio.plans", "physio.sessions", "clinic.billing"}, true, false, true, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cancelFirst) PhysioStore(file_.context()).cancelPhysioPlan(planId);
        PhysioPlanView view(file_.context(c.rights), planId);
        QTRY_VERIFY_WITH_TIMEOUT(view.running() == 0 && view.plan(), 60000);
        EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("addSession")) != nullptr, c.add);
        EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("planBill")) != nullptr, c.bill);
        EXPECT_EQ(view.findChild<QToolButton*>(QStringLiteral("cancelPlan")) != nullptr, c.cancel);
        EXPECT_EQ(!view.findChildren<QToolButton*>(QStringLiteral("sessionMenu")).isEmpty(), c.menus);
        EXPECT_EQ(view.findChildren<QPushButton*>(QStringLiteral("recordSession")).size(), c.recordButtons);
        // No case records a session, so the view has no pain scores to draw and shows this label.
        ASSERT_TRUE(view.findChild<QLabel*>(QStringLiteral("noPainYet")));
    }
}

TEST_F(PhysioScreens, PlanViewSessionActionsAndAStoreRefusalShown) {
    const std::int64_t planId = plan(3);
    PhysioPlanView view(file_.context(), planId);
    view.show();
    std::vector<std::string> asked;
    bool answer = false;
    view.ask = [&](const std::string& q) {
        asked.push_back(q);
        return answer;
    };
    std::vector<std::int64_t> billed;
    view.checkout = [&billed](std::int64_t visit) { billed.push_back(visit); };
    QTRY_VERIFY_WITH_TIMEOUT(view.running() == 0 && view.plan(), 60000);
    // Reads the file and not the view, so the check is of what was stored, independent of the
    // view's reload.
    const auto statusOf = [&](int n) { return file_.db().query("SELECT status FROM physio_sessions WHERE id = ?", {sessionOf(planId, n)}).front().text("status"); };
    const auto sessionCount = [&] { return queryInt(file_.db(), "SELECT COUNT(*) FROM physio_sessions WHERE plan_id = ?", {planId}); };

    // No to the question still marks the no-show, without a replacement.
    view.runSessionAction(view.sessions()[0], "no_show");
    QTRY_VERIFY_WITH_TIMEOUT(view.running() == 0, 60000);
    EXPECT_EQ(asked, (std::vector<std::string>{"لم يحضر — أتضيف جلسة بديلة في آخر الخطة؟"}));
    EXPECT_EQ(statusOf(1), "no_show");
    EXPECT_EQ(sessionCount(), 3);
    // Cancelling with a replacement appends one.
    view.runSessionAction(view.sessions()[1], "cancel");
    QTRY_VERIFY_WITH_TIMEOUT(view.running() == 0 && view.sessions().size() == 4u, 60000);
    EXPECT_EQ(statusOf(2), "cancelled");
    EXPECT_EQ(physioToasts(&view), (std::vector<std::string>{"أُلغيت وأضيفت بديلة"}));
    view.runSessionAction(view.sessions()[0], "restore");
    // Waits for the reloaded row itself, because running() alone could be zero before the new
    // status has reached the view.
    QTRY_VERIFY_WITH_TIMEOUT(view.running() == 0 && view.sessions()[0].text("status") == "scheduled", 60000);
    view.pickDate = [](const QString&) { return std::optional<QString>(QStringLiteral("2025-03-20")); };
    view.runSessionAction(view.sessions()[0], "reschedule");
    QTRY_VERIFY_WITH_TIMEOUT(view.running() == 0 && view.sessions()[0].text("date") == "2025-03-20", 60000);
    view.openBill();
    // The bill is opened for the visit behind the plan, not for the plan's own id.
    EXPECT_EQ(billed, (std::vector<std::int64_t>{toIntOrZero((*view.plan())["visit_id"])}));
    QTRY_VERIFY_WITH_TIMEOUT(view.running() == 0, 60000);

    // Another desk cancels the plan; the stale view's extra session is refused, shown, and the view reloads.
    PhysioStore(file_.context()).cancelPhysioPlan(planId);
    // Taken after the other desk's cancellation, so that only a change made by the refused session
    // could make the files differ.
    const std::string before = file_.dump();
    while (MessageArea::of(&view)->current()) MessageArea::of(&view)->advance();
    // The view has not reloaded since the cancellation and still takes the plan for open, so the
    // request gets as far as the store.
    view.addSession();
    QTRY_VERIFY_WITH_TIMEOUT(view.running() == 0 && view.plan()->text("status") == "cancelled", 60000);
    EXPECT_EQ(physioToasts(&view), (std::vector<std::string>{std::string(kPhysioPlanCancelled)}));
    EXPECT_EQ(file_.dump(), before);
    EXPECT_FALSE(view.findChild<QPushButton*>(QStringLiteral("addSession")));
}

// The three sessions cover both scores, a score before only, and none. Recording accepts all
// three, so the chart and the detail line must cope with missing scores.
TEST_F(PhysioScreens, PainChartBarsAndTheSessionLine) {
    const std::int64_t planId = plan(3);
    PhysioStore store(file_.context());
    store.recordPhysioSession({.sessionId = sessionOf(planId, 1), .painBefore = 7, .painAfter = 2, .modalities = "Laser, TENS"});
    store.recordPhysioSession({.sessionId = sessionOf(planId, 2), .painBefore = 7});
    store.recordPhysioSession({.sessionId = sessionOf(planId, 3)});
    const Rows sessions = store.physioSessionsOfPlan(planId);
    struct Case {
        std::size_t index;
        int before, after;
        std::string line;
    };
    // The heights fit 6 plus 9 for each point: 7 gives 69 and 2 gives 24. A missing score keeps
    // the bare 6, so its bar stays visible. The line has a dash for a missing second score and is
    // empty when nothing was noted.
    for (const Case& c : std::vector<Case>{{0, 69, 24, "Pain 7 → 2 · Laser, TENS"}, {1, 69, 6, "Pain 7 → —"}, {2, 6, 6, ""}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(PainChart::barHeight(sessions[c.index]["pain_before"]), c.before);
        EXPECT_EQ(PainChart::barHeight(sessions[c.index]["pain_after"]), c.after);
        EXPECT_EQ(physioSessionDetailLine(sessions[c.index]), c.line);
    }
    // A plan with a total of 0 gives the fraction 0 instead of dividing by zero; 3 of 12 gives
    // 0.25.
    EXPECT_EQ(PlanProgressRing(3, 0).fraction(), 0.0);
    EXPECT_EQ(PlanProgressRing(3, 12).fraction(), 0.25);
}

TEST_F(PhysioScreens, PlainRulesOfTheDialogs) {
    struct Case {
        double price;
        std::string sessions;
        std::string text;
    };
    // The price is the service's price times the count, without needless decimals: 62.5 × 3 is
    // "187.5". An empty or unreadable count gives "0" and no error.
    for (const Case& c : std::vector<Case>{{150, "10", "1500"}, {150, "12", "1800"}, {62.5, "3", "187.5"}, {150, "", "0"}, {150, "x", "0"}})
        EXPECT_EQ(physioPackagePriceText(c.price, c.sessions), c.text) << c.sessions;
    EXPECT_EQ(physioPerWeekFromText(""), 3);
    EXPECT_EQ(physioPerWeekFromText("9"), 9);
    EXPECT_EQ(physioModalitiesText({"Laser", "TENS"}, " extra "), std::optional<std::string>("Laser, TENS, extra"));
    // Nothing chosen and only spaces typed gives no value at all, not an empty text.
    EXPECT_EQ(physioModalitiesText({}, "  "), std::nullopt);
}

TEST_F(PhysioScreens, Screenshots) {
    if (!std::getenv("TESVAR_SCREENSHOTS")) GTEST_SKIP() << "no screenshot folder";
    const std::int64_t planId = plan(10);
    PhysioStore store(file_.context());
    const int pains[][2] = {{8, 6}, {7, 5}, {6, 3}, {5, 3}};
    // Records sessions 1 to 4 with falling pain, so the plan view has bars to show and session 5
    // is the next one open for the recording dialog.
    for (int i = 0; i < 4; ++i)
        store.recordPhysioSession({.sessionId = sessionOf(planId, i + 1), .painBefore = pains[i][0], .painAfter = pains[i][1],
                                   .rom = "Knee flexion 90° → 105°", .modalities = "Laser, TENS"});
    plan(6, "per_session");
    for (const std::string language : {"ar", "en"}) {
        // Switched before the widgets below are built, so that each is created in the language and
        // direction of its picture.
        physioShotLanguage(language);
        PhysioScreen screen(file_.context());
        QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
        physioShot(screen, "physio-screen-" + language, {1100, 600});
        screen.tabs()->setCurrentIndex(1);
        physioShot(screen, "physio-plans-" + language, {1100, 600});
        PhysioPlanView view(file_.context(), planId);
        QTRY_VERIFY_WITH_TIMEOUT(view.running() == 0 && view.plan(), 60000);
        physioShot(view, "physio-plan-view-" + language, {940, 660});
        auto d = dialog();
        serviceAnswers_ = {service_};
        asked_.clear();
        d->chooseService();
        physioShot(*d, "physio-new-plan-" + language, {600, 760});
        RecordSessionDialog record(file_.context(), {sessionOf(planId, 5), 5, patient_.name});
        record.painBeforeSlider()->moveTo(5);
        record.toggleModality("Laser");
        physioShot(record, "physio-record-" + language, {620, 720});
    }
}

}  // namespace
}  // namespace tesvar
