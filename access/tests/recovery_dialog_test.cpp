/*
 * Drives the recovery and closing dialogs as a user would, finding widgets by object name,
 * clicking them and reading back texts, visibility and results. The recovery dialog gets its
 * service from the fake login context, while the tests use the fixture's database to issue codes
 * and check the stored password. Submitting a code finishes after the click returns, so those
 * tests wait for the dialog's state to change. Modal dialogs block their caller, so their button
 * presses are queued beforehand with pressInModal(). The last tests cover the close choice and the
 * guard that asks before a window closes.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

#include "access/auth/password_digest.h"
#include "access/auth/signed_in_user.h"
#include "access/screens/close_dialog.h"
#include "access/screens/recovery_dialog.h"
#include "access/tests/auth_test_support.h"
#include "access/tests/fake_login_context.h"
#include "core/text/translation.h"

namespace tesvar {
namespace {

using testing::waitUntil;

// Each test gets a new fixture, and with it a new database with one administrator. The database,
// clock and audit callback come from AuthFixture.
class RecoveryDialogTest : public ::testing::Test, public testing::AuthFixture {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is created.
        testing::qtApplication();
        // Widget texts are compared literally in Arabic, so the language must be set before a
        // dialog is built.
        setUiLanguage("ar");
        // Each call makes a new service over the fixture's database. Only the audit callback and
        // the clock are given, so the support verifier keeps its default and the support way is
        // unavailable in these tests.
        context->makeRecovery = [this] {
            return std::make_unique<PasswordRecoveryService>(&db, "AB7285AABC938081C9FF", "مؤسسة النور",
                                                             PasswordRecoveryService::Options{auditCallback(), clock()});
        };
    }
    // The language setting outlives a single test, and the reminder test ends in English.
    void TearDown() override { setUiLanguage("ar"); }

    template <class T>
    static T* child(QWidget& w, const char* name) {
        // Searches nested children too. EXPECT is used because ASSERT can't appear in a function
        // that returns a value.
        T* found = w.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    std::shared_ptr<testing::FakeLoginContext> context = std::make_shared<testing::FakeLoginContext>();
    std::int64_t adminRole = addRole("مدير النظام", 1);
    // Uses adminRole, so it has to stay declared after it: members are initialised in declaration
    // order.
    std::int64_t admin = addUser("admin", legacyPasswordDigest("forgotten"), adminRole);
};

TEST_F(RecoveryDialogTest, TheTwoWaysTheirFieldsAndTheUnavailableSupportWay) {
    AdminPasswordRecoveryDialog dialog(nullptr, context, "");
    // isVisible() is false for every child of a window that isn't shown, so the visibility checks
    // below need this call.
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "استرجاع كلمة مرور المدير");
    // The dialog was opened with an empty name, and the field falls back to admin.
    EXPECT_EQ(child<QLineEdit>(dialog, "recoveryUserName")->text().toStdString(), "admin");
    EXPECT_EQ(child<QPushButton>(dialog, "recoveryModeCode")->text().toStdString(), "برمز الاسترجاع المطبوع");
    EXPECT_EQ(child<QPushButton>(dialog, "recoveryModeSupport")->text().toStdString(), "برمزٍ من الدعم");
    EXPECT_TRUE(child<QLineEdit>(dialog, "recoveryCode")->isVisible());
    EXPECT_EQ(child<QLineEdit>(dialog, "recoveryCode")->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(child<QLineEdit>(dialog, "recoveryNewPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLineEdit>(dialog, "recoveryConfirmation")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(child<QPushButton>(dialog, "recoveryRequest")->isVisible());

    child<QLineEdit>(dialog, "recoveryNewPassword")->setText("abcdef1");
    child<QLineEdit>(dialog, "recoveryConfirmation")->setText("abcdef2");
    child<QPushButton>(dialog, "recoverySubmit")->click();
    // Read right after the click without waiting: a mismatch is refused before any work starts.
    EXPECT_EQ(child<QLabel>(dialog, "recoveryError")->text().toStdString(), "الكلمتان غير متطابقتين");

    child<QPushButton>(dialog, "recoveryModeSupport")->click();
    EXPECT_FALSE(child<QLabel>(dialog, "recoveryError")->isVisible()) << "changing the way clears the error";
    EXPECT_FALSE(child<QLineEdit>(dialog, "recoveryCode")->isVisible());
    EXPECT_FALSE(child<QPushButton>(dialog, "recoverySubmit")->isEnabled()) << "no submit before a request";
    // This build carries no maker's key: the support way says so and cannot make a request.
    EXPECT_EQ(child<QLabel>(dialog, "recoveryUnavailable")->text().toStdString(),
              std::string(kSupportRecoveryUnavailableMessage));
    EXPECT_TRUE(child<QPushButton>(dialog, "recoveryRequest")->isVisible());
    EXPECT_FALSE(child<QPushButton>(dialog, "recoveryRequest")->isEnabled());
    EXPECT_EQ(child<QPushButton>(dialog, "recoveryRequest")->text().toStdString(), "إنشاء طلب استرجاع للدعم");
}

TEST_F(RecoveryDialogTest, APrintedCodeSetsTheNewPasswordAndReturnsAFreshCode) {
    // A separate service issues the code and the dialog makes its own. They meet only in the
    // shared database, so that is where the code must be found.
    PasswordRecoveryService service(&db, "AB7285AABC938081C9FF", "", {auditCallback(), clock()});
    const std::string code = service.issueRecoveryCode(admin);
    AdminPasswordRecoveryDialog dialog(nullptr, context, "admin");
    dialog.show();
    child<QLineEdit>(dialog, "recoveryCode")->setText("wrong-code");
    child<QLineEdit>(dialog, "recoveryNewPassword")->setText("new secret");
    child<QLineEdit>(dialog, "recoveryConfirmation")->setText("new secret");
    child<QPushButton>(dialog, "recoverySubmit")->click();
    EXPECT_FALSE(child<QPushButton>(dialog, "recoverySubmit")->isEnabled()) << "busy";
    // The check runs after click() has returned; waitUntil() lets it finish before the error is
    // read.
    ASSERT_TRUE(waitUntil([&] { return !dialog.state().busy(); }));
    EXPECT_EQ(child<QLabel>(dialog, "recoveryError")->text().toStdString(), "اسمُ المستخدم أو رمزُ الاسترجاع غير صحيح");
    EXPECT_TRUE(dialog.isVisible()) << "a refusal keeps the dialog open";

    // Typed in lower case with spaces, the code still counts.
    QString typed = QString::fromStdString(code).toLower().replace('-', ' ');
    // Only the code is typed again. The refusal left both password fields filled, and the second
    // attempt uses them.
    child<QLineEdit>(dialog, "recoveryCode")->setText(typed);
    child<QPushButton>(dialog, "recoverySubmit")->click();
    ASSERT_TRUE(waitUntil([&] { return dialog.recoveryResult().has_value(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.recoveryResult()->userName, "admin");
    // The used code is replaced, so the result has to carry a different one for the administrator
    // to keep.
    EXPECT_NE(dialog.recoveryResult()->code, code);
    EXPECT_TRUE(verifyPassword(userText(admin, "password_hash"), "new secret"));
}

TEST_F(RecoveryDialogTest, WithoutACompanyTheDialogStaysAndShowsNothingInItsErrorLine) {
    // The return type is spelled out because a lambda that only throws would otherwise return void
    // and not fit makeRecovery.
    context->makeRecovery = []() -> std::unique_ptr<PasswordRecoveryService> { throw DbException(kNoDatabaseMessage); };
    AdminPasswordRecoveryDialog dialog(nullptr, context, "admin");
    dialog.show();
    child<QPushButton>(dialog, "recoverySubmit")->click();
    // No waiting here: the exception from makeRecovery is dealt with during the click, and the
    // dialog must not be left busy.
    EXPECT_FALSE(dialog.state().busy());
    EXPECT_FALSE(dialog.recoveryResult());
    EXPECT_FALSE(child<QLabel>(dialog, "recoveryError")->isVisible());
}

TEST_F(RecoveryDialogTest, TheCodeDialogClosesOnlyWithSavedAndCopiesAsASecret) {
    RecoveryCodeDialog dialog(nullptr, "ABCDE-FGHJK-MNPQR-STVWX", "admin", "مؤسسة النور");
    dialog.show();
    EXPECT_EQ(dialog.width(), 460);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "رمز استرجاع كلمة المرور");
    EXPECT_EQ(child<QLabel>(dialog, "recoveryCodeText")->text().toStdString(),
              "احفظه ورقاً في مكانٍ آمن — به تُعيد كلمةَ مرور «admin» إن نسيتها، ولا يُعرض ثانية.");
    auto* value = child<QLabel>(dialog, "recoveryCodeValue");
    EXPECT_EQ(value->text().toStdString(), "ABCDE-FGHJK-MNPQR-STVWX");
    // Keeps the groups of the code in reading order inside a right-to-left window.
    EXPECT_EQ(value->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(child<QLabel>(dialog, "recoveryCodeWarning")->text().toStdString(),
              "ومن حصل عليه دخل حسابَك — فلا تُرسله لأحد، ولا تحفظه على هذا الجهاز.");

    // Qt calls reject() for Escape and goes through close() for the window's button, so both
    // routes have to be blocked. The code is shown only once, and an accidental dismissal would
    // lose it.
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible()) << "Escape does not close it";
    dialog.close();
    EXPECT_TRUE(dialog.isVisible()) << "the window's close does not close it";
    child<QPushButton>(dialog, "recoveryCodeCopy")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "ABCDE-FGHJK-MNPQR-STVWX");
    // KDE's clipboard manager reads this hint and keeps such an entry out of its history.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("x-kde-passwordManagerHint"), QByteArray("secret"));
    child<QPushButton>(dialog, "recoveryCodePrint")->click();
    EXPECT_TRUE(dialog.isVisible());
    child<QPushButton>(dialog, "recoveryCodeSaved")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(RecoveryDialogTest, TheReminderAnswersCreateOrLaterInBothLanguages) {
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        // A click ends a dialog, so each pairing of language and button gets a new one, four in
        // all.
        for (auto [button, accepted] : {std::pair{"recoveryReminderCreate", true}, std::pair{"recoveryReminderLater", false}}) {
            RecoveryReminderDialog dialog(nullptr);
            dialog.show();
            const std::string later = child<QPushButton>(dialog, "recoveryReminderLater")->text().toStdString();
            EXPECT_EQ(later, std::string(language) == "ar" ? "لاحقاً" : "Later");
            child<QPushButton>(dialog, button)->click();
            EXPECT_EQ(dialog.result() == QDialog::Accepted, accepted);
        }
    }
}

TEST(CloseChoiceDialog, EachButtonAnswersItsChoiceAndDismissingAnswersNothing) {
    testing::qtApplication();
    // The second field is the answer and also the end of the button's object name; the true on the
    // last one makes it the default button.
    const std::vector<ChoiceButton> buttons = {{"إلغاء", "cancel"}, {"إغلاق بلا نسخة", "close"}, {"نسخة ثم إغلاق", "backup", true}};
    for (const char* choice : {"cancel", "close", "backup"}) {
        CloseChoiceDialog dialog(nullptr, "إغلاق البرنامج", "رسالة", buttons);
        dialog.show();
        dialog.findChild<QPushButton*>(QString("closeChoice-") + choice)->click();
        EXPECT_EQ(dialog.choice(), choice);
    }
    CloseChoiceDialog dialog(nullptr, "إغلاق البرنامج", "رسالة", buttons);
    dialog.show();
    EXPECT_TRUE(dialog.findChild<QPushButton*>("closeChoice-backup")->isDefault());
    dialog.reject();
    // Dismissing leaves the choice empty, which is different from "cancel", so a caller has to
    // handle both.
    EXPECT_FALSE(dialog.choice());
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Presses the named button of whatever modal dialog is open, once it is.
void pressInModal(const char* buttonName) {
    QTimer::singleShot(0, [buttonName] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return pressInModal(buttonName);
        if (auto* b = modal->findChild<QPushButton*>(buttonName)) b->click();
    });
}

TEST_F(RecoveryDialogTest, TheOfferIssuesACodeOnlyForAnAdministratorWithoutOne) {
    PasswordRecoveryService service(&db, "AB7285AABC938081C9FF", "", {auditCallback(), clock()});
    SignedInUser clerk{.id = 99, .username = "clerk", .isAdmin = false};
    // No press is queued, as a user who isn't an administrator must be turned away without a
    // dialog.
    EXPECT_FALSE(offerRecoveryCode(nullptr, service, clerk, ""));

    SignedInUser manager{.id = admin, .username = "admin", .isAdmin = true};
    pressInModal("recoveryReminderLater");
    EXPECT_FALSE(offerRecoveryCode(nullptr, service, manager, ""));
    EXPECT_FALSE(service.hasRecoveryCode(admin));

    pressInModal("recoveryReminderCreate");
    // The delay lets the reminder close first. Started at once, this press could find the reminder
    // open, miss its button there and give up, leaving the code dialog waiting for ever.
    QTimer::singleShot(50, [] { pressInModal("recoveryCodeSaved"); });
    EXPECT_TRUE(offerRecoveryCode(nullptr, service, manager, "مؤسسة النور"));
    EXPECT_TRUE(service.hasRecoveryCode(admin));
    EXPECT_EQ(auditActions().back(), "recovery_code_issued");
    EXPECT_FALSE(offerRecoveryCode(nullptr, service, manager, "")) << "holding a code, no offer";
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(WindowCloseGuard, TheWindowClosesOnlyWhenTheFlowAllowsIt) {
    testing::qtApplication();
    QWidget window;
    window.show();
    bool allow = false;
    int asked = 0;
    // Both variables are captured by reference, so the test can change the answer between two
    // attempts and count how often the flow was asked.
    new WindowCloseGuard(&window, [&] {
        ++asked;
        return allow;
    });
    window.close();
    // The question may come after close() has returned, so the test waits for the counter before
    // it looks at the window.
    ASSERT_TRUE(testing::waitUntil([&] { return asked == 1; }));
    EXPECT_TRUE(window.isVisible()) << "refused";
    allow = true;
    window.close();
    ASSERT_TRUE(testing::waitUntil([&] { return asked == 2; }));
    // After a yes, the window may take another turn of the event loop to disappear, so this is
    // waited for as well.
    EXPECT_TRUE(testing::waitUntil([&] { return !window.isVisible(); }));
}

}  // namespace
}  // namespace tesvar
