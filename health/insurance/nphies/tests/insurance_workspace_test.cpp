// The insurance workspace's prior-authorisations tab as a widget: the list, who sees «تسجيل الرد», the
// reply dialog (hidden fields keep their text) saving through the store, the registration under the menu's
// key, and pictures in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>

#include "access/auth/session_view.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/nphies/screens/insurance_workspace.h"
#include "health/screens/health_screens.h"
#include "health/testing/health_fixture.h"
#include "ui/shell/screen_registry.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/theme.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

// A company with one payer, one patient and two requests: PA-1 already approved, PA-2 sent and
// waiting. The list shows PA-2 in row 0 and PA-1 in row 1, the reverse of the order of insertion,
// and the tests address the rows by these positions.
struct Requests {
    testing::HealthCompany company;
    std::int64_t sent = 0, approved = 0;
    Requests() {
        DataGateway& db = company.db();
        const std::int64_t payer = company.addPayer({.name = "بوبا العربية"});
        const std::int64_t patient = db.execute("INSERT INTO patients (file_no, name) VALUES ('F-1', 'سارة محمد')");
        const std::int64_t coverage = company.addCoverage({.patientId = patient, .payerId = payer});
        // The justification holds markup on purpose, for the check that labels show such text as
        // written.
        approved = db.execute(
            "INSERT INTO prior_auths (auth_no, patient_id, coverage_id, status, total_requested, total_approved, payer_ref, "
            "justification) VALUES ('PA-1', ?, ?, 'approved', 1250.5, 1000, 'AUTH-1', '<b>ألم</b> الركبة')",
            {patient, coverage});
        // The 1800 requested here is what the reply dialog offers as its amount and what the
        // English list shows as 1,800.00.
        sent = db.execute(
            "INSERT INTO prior_auths (auth_no, patient_id, coverage_id, status, total_requested) VALUES ('PA-2', ?, ?, "
            "'sent', 1800)",
            {patient, coverage});
    }
};

// Waits for the tab's list read (it runs on a worker).
void waitForList(PriorAuthorizationsTab& tab, QSignalSpy& spy, int count) {
    // The count runs from the creation of the spy, so a second wait on the same spy has to ask for
    // 2. The wait keeps the event loop turning, which the worker's result needs to reach the tab.
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= count, 60000);
    QCoreApplication::processEvents();
}

// Asks whether a label would show if root were shown, which leaves out the labels of tabs that are
// not current.
QStringList workspaceTexts(QWidget& root) {
    QStringList out;
    for (QLabel* l : root.findChildren<QLabel*>())
        if (l->isVisibleTo(&root) && !l->text().isEmpty()) out << l->text();
    return out;
}

// Both settings hold for the whole process, so a test that switches to English has to switch back.
void setWorkspaceLanguage(const std::string& language) {
    setUiLanguage(language);
    QApplication::setLayoutDirection(language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
}

TEST(InsuranceWorkspaceWidget, ReplyOfferedOnlyToHoldersOfTheRight) {
    Requests r;
    for (const bool holder : {true, false}) {
        // The second round has a user with the claims right only: the same two requests are
        // listed, but no reply is offered.
        InsuranceWorkspace page(holder ? r.company.context() : r.company.context(std::set<std::string>{"ins.claims"}));
        PriorAuthorizationsTab& tab = *page.priorAuthorizations();
        // Created before the event loop runs again, so the signal of the first read cannot be
        // missed.
        QSignalSpy spy(&tab, &PriorAuthorizationsTab::reloaded);
        waitForList(tab, spy, 1);
        EXPECT_EQ(page.tabs()->tabText(1), QStringLiteral("الموافقات المسبقة"));
        ASSERT_EQ(tab.entries().size(), 2u);
        EXPECT_EQ(tab.replyButton(0) != nullptr, holder) << "PA-2 is still waiting";
        EXPECT_EQ(tab.replyButton(1), nullptr) << "PA-1 is decided";
        // Remote and typed texts are plain: markup shows as it was written.
        for (QLabel* l : tab.findChildren<QLabel*>())
            if (l->text().contains(QStringLiteral("<b>"))) EXPECT_EQ(l->textFormat(), Qt::PlainText);
        // The other tabs' reads too end before the page and its company go: a read left running used the file
        // after the test had closed it.
        testing::settleBackground();
    }
}

TEST(InsuranceWorkspaceWidget, TheReplyDialogSavesAPartialApproval) {
    Requests r;
    InsuranceWorkspace page(r.company.context());
    PriorAuthorizationsTab& tab = *page.priorAuthorizations();
    QSignalSpy spy(&tab, &PriorAuthorizationsTab::reloaded);
    waitForList(tab, spy, 1);
    // Set before the click, since the click opens the dialog and hands it to this function in
    // place of a person.
    tab.answerDialog = [](PriorAuthReplyDialog& dialog) {
        EXPECT_EQ(dialog.amountField()->text(), QStringLiteral("1800.00"));
        // isHidden is asked instead of isVisible because it reports the field's own state, even
        // while the dialog itself is not on screen.
        EXPECT_TRUE(dialog.amountField()->isHidden());
        dialog.numberField()->setText(QStringLiteral("AUTH-9"));
        dialog.chooseStatus("partial");
        EXPECT_FALSE(dialog.amountField()->isHidden());
        dialog.amountField()->setText(QStringLiteral("1,250.50"));
        // Goes to rejected and back: the number disappears and must return with what was typed,
        // and the amount typed above is the one saved in the end.
        dialog.chooseStatus("rejected");
        EXPECT_TRUE(dialog.numberField()->isHidden());
        dialog.chooseStatus("partial");
        EXPECT_EQ(dialog.numberField()->text(), QStringLiteral("AUTH-9")) << "a hidden field keeps its text";
        return true;
    };
    ASSERT_NE(tab.replyButton(0), nullptr);
    tab.replyButton(0)->click();
    // The first reload was the opening read and the second follows the saved reply, so the
    // database is read only after that.
    waitForList(tab, spy, 2);
    const Row row = r.company.db().query("SELECT status, payer_ref, total_approved FROM prior_auths WHERE id = ?", {r.sent}).front();
    // The three fields are joined so that a failure shows them together. The typed 1,250.50 is
    // stored as the number 1250.5, without separator or final zero.
    EXPECT_EQ(row.text("status") + "|" + row.text("payer_ref") + "|" + row.text("total_approved"), "partial|AUTH-9|1250.5");
    // A partial approval is a decision, so the request no longer takes a reply.
    EXPECT_EQ(tab.replyButton(0), nullptr);
    testing::settleBackground();
}

// A session with nobody signed in. Asking it for settings ends the test program, so registering
// the screens must do without them.
struct NoWorkspaceSession : SessionView {
    SettingsStore& settingsStore() override { std::abort(); }
    std::shared_ptr<const SignedInUser> user() const override { return nullptr; }
};

TEST(InsuranceWorkspaceWidget, RegisteredUnderTheMenusKey) {
    ScreenRegistry registry;
    NoWorkspaceSession session;
    registerHealthScreens(registry, session);
    EXPECT_TRUE(registry.has("InsuranceClaimsScreen"));
}

TEST(InsuranceWorkspaceWidget, PicturesInBothLanguages) {
    Requests r;
    const testing::RestoreThemeOnExit theme;  // the look the next test expects
    applyTheme(false);
    for (const std::string language : {"ar", "en"}) {
        // The language is set before the page is built, so that its texts are made in that
        // language.
        setWorkspaceLanguage(language);
        InsuranceWorkspace page(r.company.context());
        PriorAuthorizationsTab& tab = *page.priorAuthorizations();
        QSignalSpy spy(&tab, &PriorAuthorizationsTab::reloaded);
        waitForList(tab, spy, 1);
        page.resize(1000, 420);
        // The tab has to be current and the page shown, with its events handled, before the texts
        // are read or the picture is taken; otherwise the tab's labels count as hidden.
        page.tabs()->setCurrentWidget(&tab);
        page.show();
        QCoreApplication::processEvents();
        if (language == "en") {
            EXPECT_EQ(page.tabs()->tabText(1), QStringLiteral("Prior approvals"));
            EXPECT_TRUE(workspaceTexts(page).contains(QStringLiteral("Required 1,800.00")));
        }
        // Pictures are written only if the variable names a folder; without it the widgets are
        // still built, laid out and shown in both languages.
        if (const char* dir = std::getenv("TESVAR_SHOT_DIR"))
            page.grab().save(QString::fromUtf8(dir) + "/insurance-prior-auths-" + QString::fromStdString(language) + ".png");
        // The status partial is chosen because it shows the number and the amount together. The
        // dialog is a child of the page but lives on the stack, so it must be declared after the
        // page to be destroyed before it; otherwise the page would delete it as well.
        PriorAuthReplyDialog dialog(tesvar::tr("ردّ الموافقة ") + "PA-2 — سارة محمد", PriorAuthReplyForm{.status = "partial"}, &page);
        dialog.resize(480, 360);
        dialog.show();
        QCoreApplication::processEvents();
        if (const char* dir = std::getenv("TESVAR_SHOT_DIR"))
            dialog.grab().save(QString::fromUtf8(dir) + "/insurance-prior-auth-reply-" + QString::fromStdString(language) + ".png");
        dialog.reject();
        testing::settleBackground();
    }
    // Other tests here compare with Arabic texts, so the language and direction go back to Arabic.
    setWorkspaceLanguage("ar");
}

}  // namespace
}  // namespace tesvar
