// The follow-up desk's screens over a real company file: the tasks list and its row actions, the care
// screen's load (with the escalation first), its figures and lists, the set-up's save and its refusal, the
// 360 file, and a refused dialog that stays open with what was typed. Shots go to TESVAR_SHOT_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>

#include "crm/care/screens/customer_care_screen.h"
#include "crm/contacts/screens/patient_file_dialog.h"
#include "crm/setup/screens/crm_setup_screen.h"
#include "crm/tasks/screens/follow_up_tasks_screen.h"
#include "crm/testing/crm_fixture.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/form_controls.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// One fixed size for screens and dialogs alike, applied only when shots are wanted.
void shootCare(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    widget.resize(1200, 760);
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// Fits any class whose signal is called loaded. The set-up screen reports rulesLoaded instead, so
// its tests wait with a spy of their own. As the spy misses earlier emissions, call this before
// the event loop runs.
template <class Screen>
bool waitLoaded(Screen& screen) {
    QSignalSpy spy(&screen, &Screen::loaded);
    return spy.wait(30000);
}

// Gives the first button with that object name, or nullptr. The tests use the null result too, to
// show that an action is not offered.
QPushButton* buttonNamed(QWidget& root, const char* name) {
    const auto all = root.findChildren<QPushButton*>(QString::fromUtf8(name));
    return all.isEmpty() ? nullptr : all.front();
}

class CareScreensTest : public ::testing::Test {
protected:
    // Declared before patient because that member's initialiser already inserts into it. Each test
    // gets a fresh fixture, so row counts start from an empty company.
    CrmCompany company;  // now is 2025-06-15T10:30:00
    std::int64_t patient = company.addNamedPatient("نورة", "0500000001");
    CrmContextFor contextFor = [this] { return company.crmContext(); };
};

TEST_F(CareScreensTest, TasksListAndItsRowActions) {
    company.addTaskRow({.title = "أمس", .dueDate = "2025-06-14", .patientId = patient});
    const std::int64_t today = company.addTaskRow({.title = "اليوم", .dueDate = "2025-06-15"});
    company.addTaskRow({.title = "غداً", .dueDate = "2025-06-16"});
    FollowUpTasksScreen screen(contextFor);
    ASSERT_TRUE(waitLoaded(screen));
    // With today at 2025-06-15, the tasks due on the 14th and 15th are listed and the one due on
    // the 16th is left out.
    ASSERT_EQ(screen.tasks().size(), 2u) << "today's filter: due today or before";
    const auto dues = screen.findChildren<QLabel*>(QStringLiteral("crmTaskDue"));
    ASSERT_EQ(dues.size(), 2);
    shootCare(screen, "follow_up_tasks");

    // Postponing goes to tomorrow and leaves today's list.
    QSignalSpy reloaded(&screen, &FollowUpTasksScreen::loaded);
    std::vector<QPushButton*> later;
    for (QPushButton* b : screen.findChildren<QPushButton*>(QStringLiteral("postponeCrmTask"))) later.push_back(b);
    ASSERT_EQ(later.size(), 2u);
    // The last row is expected to be the task due on the 15th, after the older one. The query by
    // id below confirms that this task moved to the 16th, and the list drops from two to one.
    later.back()->click();
    ASSERT_TRUE(reloaded.wait(30000));
    EXPECT_EQ(screen.tasks().size(), 1u);
    EXPECT_EQ(queryScalar(company.db(), "SELECT due_date FROM crm_tasks WHERE id = ?", {today})->toText(), "2025-06-16");

    // «مهمة جديدة» offers the open leads and the customers to name; the task saved names the chosen lead.
    const std::int64_t lead = company.addLead({.name = "سارة", .mobile = "0551111111"});
    auto* add = buttonNamed(screen, "newCrmTask");
    ASSERT_NE(add, nullptr);
    add->click();
    auto* dialog = qobject_cast<EditFormDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // value(0) gives nullptr for an empty list, so a missing field fails the assertion below
    // instead of reading out of range.
    auto* whom = dialog->findChildren<DropdownField*>().value(0);
    ASSERT_NE(whom, nullptr);
    // Each choice carries its kind and id in one text: a lead with id 7 would be "lead:7". The
    // saved row must hold the bare id in lead_id.
    const int leadChoice = whom->indexOfValue(QVariant(QString::fromStdString("lead:" + std::to_string(lead))));
    ASSERT_GE(leadChoice, 0) << whom->count();
    whom->setCurrentIndex(leadChoice);
    // A Qt combo box sends activated only for a user's choice, not for setCurrentIndex, so the
    // test sends it itself.
    emit whom->activated(leadChoice);
    QCoreApplication::processEvents();  // the choice is told once the popup would have closed
    auto* title = dialog->findChildren<QLineEdit*>().value(0);
    ASSERT_NE(title, nullptr);
    title->setText(QStringLiteral("اتصل بها"));
    // setText does not emit textEdited, which Qt keeps for typing, so the signal is sent by hand
    // for anything that listens to it.
    emit title->textEdited(title->text());
    shootCare(*dialog, "new_crm_task");
    QSignalSpy saved(&screen, &FollowUpTasksScreen::loaded);
    dialog->saveButton()->click();
    ASSERT_TRUE(saved.wait(30000));
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_tasks WHERE title = 'اتصل بها' AND lead_id = ?", {lead}), 1);

    // Without crm.tasks the rows offer no actions.
    FollowUpTasksScreen readOnly([this] { return company.crmContext(std::set<std::string>{"crm.view"}); });
    ASSERT_TRUE(waitLoaded(readOnly));
    EXPECT_EQ(buttonNamed(readOnly, "completeCrmTask"), nullptr);
    EXPECT_EQ(buttonNamed(readOnly, "newCrmTask"), nullptr);
}

TEST_F(CareScreensTest, CareScreenEscalatesFirstAndShowsTheFigures) {
    // Ten ratings: five promoters, two passives, three detractors.
    for (const int nps : {10, 9, 9, 10, 9, 7, 8, 6, 3, 0}) company.addFeedback(patient, nps, "2025-06-10T09:00:00");
    // Due on the 14th at 09:00 and still open, so it is already late at the fixture's time of
    // 10:30 on the 15th.
    const std::int64_t late = company.addComplaint("انتظار", "open", "2025-06-10T09:00:00", "2025-06-14T09:00:00", patient);
    company.addLoyalty(patient, 120, "invoice", "2025-06-02T09:00:00");
    CustomerCareScreen screen(contextFor);
    ASSERT_TRUE(waitLoaded(screen));
    ASSERT_TRUE(screen.data());
    // Five promoters less three detractors out of ten ratings: (5 - 3) / 10 * 100 = 20. The
    // passives 7 and 8 count only in the total.
    EXPECT_DOUBLE_EQ(screen.data()->figures.nps, 20.0);
    // Read from the table, not from the screen's data: loading this screen also writes, turning
    // the late complaint into an escalated one.
    EXPECT_EQ(queryScalar(company.db(), "SELECT status FROM crm_complaints WHERE id = ?", {late})->toText(), "escalated");
    ASSERT_EQ(screen.data()->complaints.size(), 1u);
    EXPECT_EQ(screen.data()->balances.size(), 1u);
    const auto figures = screen.findChildren<QLabel*>(QStringLiteral("careTileFigure"));
    ASSERT_FALSE(figures.isEmpty());
    EXPECT_EQ(figures.front()->text(), QStringLiteral("20.0"));
    EXPECT_NE(screen.findChild<QLabel*>(QStringLiteral("loyaltyOffNote")), nullptr);
    shootCare(screen, "customer_care_surveys");
    screen.tabs()->setCurrentIndex(1);
    // The due moment after the Arabic words keeps its order (isolated), not 14-06-2025 09:00.
    bool dueIsolated = false;
    // The text searched for includes the separator and both isolate marks, so a label showing the
    // bare date would not satisfy it.
    for (const QLabel* label : screen.findChildren<QLabel*>())
        dueIsolated = dueIsolated || label->text().toStdString().find(" · \u20682025-06-14 09:00\u2069") != std::string::npos;
    EXPECT_TRUE(dueIsolated);
    shootCare(screen, "customer_care_complaints");
    screen.tabs()->setCurrentIndex(2);
    shootCare(screen, "customer_care_loyalty");

    struct Case {
        double nps;
        Tone tone;
    };
    // The cases sit on the edges: 50 is already success, 49.9 down to and including 0 is warning,
    // and anything below 0, such as -0.1, is danger.
    for (const Case& c : {Case{50, Tone::success}, Case{49.9, Tone::warning}, Case{0, Tone::warning}, Case{-0.1, Tone::danger}})
        EXPECT_EQ(npsTone(c.nps), c.tone) << c.nps;
}

TEST_F(CareScreensTest, SetUpSavesAllKeysOrRefusesAndWritesNothing) {
    int saves = 0;
    CrmSetupValues written;
    // The second argument receives the values to store, and the third answers whether a right is
    // held, here yes to all. Counting the calls separates a refused save from one that wrote.
    CrmSetupScreen screen(contextFor, [&](const CrmSetupValues& v) {
        ++saves;
        written = v;
    }, [](std::string_view) { return true; });
    {
        // The rules load on a worker; the file outlives it only if the test waits for it.
        QSignalSpy rules(&screen, &CrmSetupScreen::rulesLoaded);
        ASSERT_TRUE(rules.wait(30000));
    }
    shootCare(screen, "crm_setup");
    QLineEdit* high = screen.numberField("crm.sla_high");
    ASSERT_NE(high, nullptr);
    // A fraction is not accepted here, and one bad field stops the whole save: the callback is not
    // called at all.
    high->setText(QStringLiteral("2.5"));
    screen.save();
    EXPECT_EQ(saves, 0);
    // The spaces around the number are trimmed before it is handed over, so "48" is what arrives.
    high->setText(QStringLiteral(" 48 "));
    screen.save();
    EXPECT_EQ(saves, 1);
    // A save passes the full set of keys, not just the edited one; crm.auto_channel, untouched
    // here, is among them.
    EXPECT_EQ(written.size(), 30u);
    EXPECT_EQ(written.at("crm.sla_high"), "48");
    EXPECT_EQ(written.at("crm.auto_channel"), "whatsapp");

    CrmSetupScreen readOnly([this] { return company.crmContext(std::set<std::string>{"crm.view"}); }, {},
                            [](std::string_view) { return false; });
    EXPECT_EQ(buttonNamed(readOnly, "saveCrmSetup"), nullptr);
    EXPECT_EQ(readOnly.numberField("crm.points_per_sar"), nullptr) << "no loyalty section without the clinic";
    // Without the edit right the number fields are still shown, but they cannot be typed in.
    EXPECT_TRUE(readOnly.numberField("crm.sla_low")->isReadOnly());
}

// A typed number or a switch changed and not saved is asked about before the tab goes; typed back, saved,
// or untouched, nothing is asked.
TEST_F(CareScreensTest, LeavingTheSetUpWithUnsavedChangesAsksFirst) {
    CrmSetupScreen screen(contextFor, [](const CrmSetupValues&) {}, [](std::string_view) { return true; });
    {
        QSignalSpy rules(&screen, &CrmSetupScreen::rulesLoaded);
        ASSERT_TRUE(rules.wait(30000));
    }
    std::vector<std::string> asked;
    bool leave = false;
    // Takes the place of the question to the user: it records each message and gives the answer
    // held in leave, so the test can count how often it was asked.
    screen.askLeave = [&](const std::string& message) {
        asked.push_back(message);
        return leave;
    };
    QLineEdit* high = screen.numberField("crm.sla_high");
    ASSERT_NE(high, nullptr);
    const QString loaded = high->text();
    EXPECT_FALSE(screen.hasUnsavedChanges());
    EXPECT_TRUE(screen.confirmLeave());
    // Unsaved means different from the loaded value, not merely touched: going to 77 and back must
    // ask nothing.
    high->setText(QStringLiteral("77"));
    high->setText(loaded);
    EXPECT_TRUE(screen.confirmLeave());
    EXPECT_TRUE(asked.empty());

    high->setText(QStringLiteral("77"));
    EXPECT_TRUE(screen.hasUnsavedChanges());
    // Answering no must keep the user on the tab with the typed 77 intact.
    EXPECT_FALSE(screen.confirmLeave());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "في الإعداد تغييراتٌ لم تُحفظ — أتتركها؟");
    EXPECT_EQ(high->text(), QStringLiteral("77"));
    leave = true;
    EXPECT_TRUE(screen.confirmLeave());
    EXPECT_EQ(asked.size(), 2u);
    // After a save the stored values become the new basis for comparison, so the count of
    // questions stays at two.
    screen.save();
    EXPECT_FALSE(screen.hasUnsavedChanges());
    EXPECT_TRUE(screen.confirmLeave());
    EXPECT_EQ(asked.size(), 2u);

    QCheckBox* firstSwitch = screen.findChildren<QCheckBox*>().value(0);
    ASSERT_NE(firstSwitch, nullptr);
    firstSwitch->click();
    EXPECT_TRUE(screen.hasUnsavedChanges());
    // A second click restores the saved state, so switches are compared by value just as the
    // numbers are.
    firstSwitch->click();
    EXPECT_FALSE(screen.hasUnsavedChanges());
}

TEST_F(CareScreensTest, TheFileOfAPatientAndARefusedComplaintThatStaysOpen) {
    company.addTaskRow({.title = "اتصال", .patientId = patient});
    company.addLoyalty(patient, 50, "adjust", "2025-06-02T09:00:00");
    company.db().execute("UPDATE patients SET tags = 'VIP,سكري' WHERE id = ?", {patient});
    // Declared before the dialog so that it is destroyed after it. A Qt parent deletes the
    // children it still has, which must not happen to a dialog living on the stack.
    QWidget host;
    PatientFileDialog dialog(&host, contextFor, patient);
    ASSERT_TRUE(waitLoaded(dialog));
    ASSERT_TRUE(dialog.data());
    EXPECT_EQ(dialog.data()->timeline.size(), 1u);
    shootCare(dialog, "patient_360_file");

    // A complaint without a subject is refused inside its save: the dialog stays, the details as typed.
    QPushButton* open = buttonNamed(dialog, "patientComplaint");
    ASSERT_NE(open, nullptr);
    open->click();
    auto* form = qobject_cast<EditFormDialog*>(QApplication::activeModalWidget());
    // The form may be open without being the active modal widget; then the visible top-level form
    // is taken.
    if (!form) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<EditFormDialog*>(w); f && f->isVisible()) form = f;
    }
    ASSERT_NE(form, nullptr);
    auto* details = form->findChild<QPlainTextEdit*>();
    ASSERT_NE(details, nullptr);
    details->setPlainText(QStringLiteral("تأخر الطبيب ساعة"));
    form->saveButton()->click();
    // The form can be read directly here because a refused dialog is not deleted. The wait ends
    // when saving does, and the checks below tell a refusal from a save.
    ASSERT_TRUE(QTest::qWaitFor([form] { return !form->saving(); }, 30000));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->findChild<QPlainTextEdit*>()->toPlainText(), QStringLiteral("تأخر الطبيب ساعة"));
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_complaints"), 0);
    form->reject();
}

}  // namespace
}  // namespace tesvar
