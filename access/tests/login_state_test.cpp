/*
 * Plays both sides of the login form against LoginState: the user, by filling its text fields and
 * calling the begin methods, and the service, by handing answers to the finish methods. A begin
 * call that returns true makes the state busy, and a finish call or failWith must end that before
 * another sign-in or file switch can start. An empty answer means success, and a text is shown as
 * the error. The last test covers the free functions that build display lines in the current UI
 * language, a setting that outlives the test.
 */
#include <gtest/gtest.h>

#include "access/auth/login_state.h"
#include "access/auth/password_rule.h"
#include "access/auth/sign_in.h"
#include "core/text/translation.h"

namespace tesvar {
namespace {

TEST(LoginState, TheFileChooserNeedsTwoFilesAndPreselectsTheOpenOne) {
    LoginState s;
    struct Case {
        std::vector<std::string> files;
        std::optional<std::size_t> open;
        bool visible;
        std::size_t selected;
    };
    // One state serves all rows, so setFiles has to replace the earlier list rather than add to
    // it. An open index inside the list is preselected, as 2 is among three files, while no index
    // or one past the end, such as 7 of two, falls back to entry 0.
    for (const Case& c : std::vector<Case>{{{}, std::nullopt, false, 0},
                                           {{"A"}, 0, false, 0},
                                           {{"A", "B"}, std::nullopt, true, 0},
                                           {{"A", "B", "C"}, 2, true, 2},
                                           {{"A", "A"}, 1, true, 1},  // same titles stay two entries
                                           {{"A", "B"}, 7, true, 0}}) {
        s.setFiles(c.files);
        EXPECT_EQ(s.fileChooserVisible(), c.visible) << c.files.size();
        EXPECT_EQ(s.selectedFile(c.open), c.selected) << c.files.size();
    }
}

TEST(LoginState, ASignInRunsOnceAtATimeAndShowsItsAnswer) {
    LoginState s;
    s.userName = "  admin ";
    ASSERT_TRUE(s.beginSignIn());
    EXPECT_TRUE(s.busy());
    EXPECT_FALSE(s.beginSignIn()) << "a second press while busy does nothing";
    // A text as the answer is a refusal; std::nullopt, used further down, is success.
    s.finishSignIn(std::string("كلمة المرور غير صحيحة"));
    EXPECT_FALSE(s.busy());
    EXPECT_EQ(s.errorText(), "كلمة المرور غير صحيحة");
    EXPECT_EQ(s.userName, "  admin ") << "the fields keep their text";

    ASSERT_TRUE(s.beginSignIn());
    EXPECT_FALSE(s.errorText()) << "a new attempt clears the old message";
    s.failWith("DbException: تعذّر");
    EXPECT_FALSE(s.busy());
    EXPECT_EQ(s.errorText(), "DbException: تعذّر");

    ASSERT_TRUE(s.beginSignIn());
    s.finishSignIn(std::nullopt);
    EXPECT_FALSE(s.errorText());
    // The name is trimmed only in what recoveryUserName returns; the field itself still holds the
    // blanks, as checked above.
    EXPECT_EQ(s.recoveryUserName(), "admin");
}

TEST(LoginState, AnAccountThatMustChangeItsPasswordIsAskedForANewOne) {
    LoginState s;
    ASSERT_TRUE(s.beginSignIn());
    // No separate flag says that a new password is needed: the state recognises this very message
    // text and switches to asking for one.
    s.finishSignIn(std::string(kPasswordChangeNeededMessage));
    ASSERT_TRUE(s.settingPassword());
    EXPECT_EQ(s.errorText(), std::string(kPasswordChangeNeededMessage)) << "tells why the form grew";

    // Checked before anything is sent: the rule of the users screen, then the confirmation.
    struct Case {
        const char* newPassword;
        const char* confirmation;
        std::optional<std::string> refusal;
    };
    // Length is checked before equality, so two empty fields give the "too short" message. Five
    // characters fail and six pass. A refused begin leaves the state idle, which lets the next row
    // try again; the accepted row must stay last because it leaves the state busy.
    for (const Case& c : {Case{"", "", std::string(kPasswordTooShortMessage)},
                          Case{"12345", "12345", std::string(kPasswordTooShortMessage)},
                          Case{"123456", "123457", std::string("الكلمتان غير متطابقتين")},
                          Case{"123456", "123456", std::nullopt}}) {
        s.newPassword = c.newPassword;
        s.confirmation = c.confirmation;
        EXPECT_EQ(s.beginSignIn(), !c.refusal) << c.newPassword << " / " << c.confirmation;
        EXPECT_EQ(s.errorText(), c.refusal) << c.newPassword << " / " << c.confirmation;
    }
    ASSERT_TRUE(s.busy());
    s.finishSignIn(std::string(kPasswordTooShortMessage));  // the service's own check
    EXPECT_TRUE(s.settingPassword()) << "asked again after a too short one";

    // This begin succeeds without refilling the fields, so the too short answer has kept both
    // texts. They still hold "123456" and pass the local check again.
    ASSERT_TRUE(s.beginSignIn());
    s.finishSignIn(std::string(kWrongPasswordMessage));  // the password was changed meanwhile elsewhere
    EXPECT_FALSE(s.settingPassword()) << "back to the plain sign-in";
    EXPECT_EQ(s.newPassword, "");
    EXPECT_EQ(s.confirmation, "");

    // Both fields are empty now, yet the attempt starts: the rule for new passwords applies only
    // while one is being asked for.
    ASSERT_TRUE(s.beginSignIn());
    s.finishSignIn(std::string(kPasswordChangeNeededMessage));
    s.newPassword = s.confirmation = "123456";
    ASSERT_TRUE(s.beginSignIn());
    s.finishSignIn(std::nullopt);
    EXPECT_FALSE(s.settingPassword());
    EXPECT_FALSE(s.errorText());
}

TEST(LoginState, AFileSwitchIgnoresTheOpenFileUnknownEntriesAndBusyTimes) {
    LoginState s;
    s.setFiles({"A", "B", "C"});
    EXPECT_FALSE(s.beginFileSwitch(1, 1)) << "already open";
    EXPECT_FALSE(s.beginFileSwitch(3, 1)) << "no such entry";
    ASSERT_TRUE(s.beginSignIn());
    // Entry 2 exists and is not the open one, so only the running sign-in can be the reason for
    // the refusal.
    EXPECT_FALSE(s.beginFileSwitch(2, 1)) << "busy with a sign-in";
    s.finishSignIn(std::string("اسم المستخدم غير موجود"));
    ASSERT_TRUE(s.beginFileSwitch(2, 1));
    EXPECT_TRUE(s.busy());
    // Starting a switch clears the refusal left by the sign-in before it, just as a new sign-in
    // does.
    EXPECT_FALSE(s.errorText());
    EXPECT_FALSE(s.beginSignIn()) << "no sign-in while a file opens";
    s.failWith("DbException: لا يوجد اتصال بقاعدة البيانات");
    EXPECT_FALSE(s.busy());
    ASSERT_TRUE(s.beginFileSwitch(0, std::nullopt)) << "with nothing open every entry may be opened";
    s.finishFileSwitch();
    EXPECT_FALSE(s.busy());
}

TEST(LoginState, YearAndConnectionLinesInBothLanguages) {
    LoginFacts facts;
    setUiLanguage("ar");
    EXPECT_EQ(fiscalYearLine(2026), "السنة المالية 2026");
    EXPECT_EQ(connectionLine(facts), "غير متصل");
    facts.connection = "ملف محلي: /tmp/a.db";
    EXPECT_EQ(connectionLine(facts), "ملف محلي: /tmp/a.db");
    setUiLanguage("en");
    EXPECT_EQ(fiscalYearLine(2026), "Fiscal year 2026");
    EXPECT_EQ(connectionLine(LoginFacts{}), "Not connected");
    // The language is shared by the whole process, so it is set back for the tests that run
    // afterwards. The checks above are EXPECT, not ASSERT, so a failed one still reaches this
    // line.
    setUiLanguage("ar");
}

}  // namespace
}  // namespace tesvar
