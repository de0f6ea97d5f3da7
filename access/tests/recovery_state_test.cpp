/*
 * Tests the logic behind the recovery dialog without widgets: which fields and buttons apply in
 * each mode, and the steps of one submission. An attempt runs beginSubmit(), then the static
 * submit() on the values from submission(), then finishSubmit() or failSubmit(), and the state is
 * busy in between. Two services over the same database, one with a support key and one without,
 * cover both forms of the support way.
 */
#include <gtest/gtest.h>

#include "access/auth/password_digest.h"
#include "access/auth/password_recovery.h"
#include "access/auth/recovery_state.h"
#include "access/tests/auth_test_support.h"

namespace tesvar {
namespace {

// The AuthFixture base is built before these members, so its database, clock and audit callback
// are ready when the services take them.
class RecoveryStateTest : public ::testing::Test, public testing::AuthFixture {
protected:
    std::int64_t adminRole = addRole("مدير النظام", 1);
    std::int64_t admin = addUser("admin", legacyPasswordDigest("forgotten"), adminRole);
    // Any 32 bytes make the support way available; these tests never check a signature.
    PasswordRecoveryService withKey{&db, "AB7285AABC938081C9FF", "مؤسسة النور",
                                    {auditCallback(), clock(), SupportCodeVerifier(std::vector<std::uint8_t>(32, 7))}};
    PasswordRecoveryService keyless{&db, "AB7285AABC938081C9FF", "", {auditCallback(), clock(), SupportCodeVerifier()}};
};

TEST_F(RecoveryStateTest, TheUserNameStartsFromTheLoginOrTheFirstAdministrator) {
    EXPECT_EQ(RecoveryState("", true).userName, "admin");
    // A name of blanks counts as empty and becomes admin, while " boss " is only trimmed.
    EXPECT_EQ(RecoveryState("   ", true).userName, "admin");
    EXPECT_EQ(RecoveryState(" boss ", true).userName, "boss");
}

TEST_F(RecoveryStateTest, ModesButtonsAndMismatch) {
    RecoveryState s("admin", true);
    EXPECT_TRUE(s.submitEnabled());
    EXPECT_FALSE(s.requestButtonVisible());
    s.newPassword = "abcdef1";
    s.confirmation = "abcdef2";
    // Returning false means nothing has started, so the caller must not go on to submit().
    EXPECT_FALSE(s.beginSubmit());
    EXPECT_EQ(s.errorText(), "الكلمتان غير متطابقتين");
    EXPECT_FALSE(s.busy());
    s.setSupportMode(true);
    EXPECT_FALSE(s.errorText()) << "switching the way clears the error";
    EXPECT_TRUE(s.requestButtonVisible());
    EXPECT_FALSE(s.submitEnabled()) << "no submit before a request exists";
    EXPECT_FALSE(s.beginSubmit());
    s.createRequest(withKey);
    ASSERT_TRUE(s.requestText());
    // Compares the text only as far as the device code's label; the code itself is not fixed here.
    EXPECT_NE(s.requestText()->find("طلب استرجاع — تسفار\nالمنشأة: مؤسسة النور\nالمستخدم: admin\nرمز الجهاز: "),
              std::string::npos);
    EXPECT_FALSE(s.requestButtonVisible());
    EXPECT_TRUE(s.submitEnabled());
    EXPECT_FALSE(s.unavailableNote());
}

TEST_F(RecoveryStateTest, WithoutTheMakersKeyTheSupportWaySaysItIsUnavailable) {
    RecoveryState s("admin", false);
    EXPECT_FALSE(s.unavailableNote()) << "the printed-code way is unaffected";
    s.setSupportMode(true);
    EXPECT_EQ(s.unavailableNote(), std::string(kSupportRecoveryUnavailableMessage));
    EXPECT_FALSE(s.requestButtonEnabled());
    // Even if called despite the disabled button, this creates no request and reports the reason
    // as an error.
    s.createRequest(keyless);
    EXPECT_EQ(s.errorText(), std::string(kSupportRecoveryUnavailableMessage));
    EXPECT_FALSE(s.requestText());
    EXPECT_FALSE(s.submitEnabled());
}

TEST_F(RecoveryStateTest, ARightCodeResetsAndTheOldCodeIsSpent) {
    const std::string code = withKey.issueRecoveryCode(admin);
    RecoveryState s(" admin ", true);
    s.recoveryCode = code;
    s.newPassword = s.confirmation = "new secret";
    ASSERT_TRUE(s.beginSubmit());
    EXPECT_TRUE(s.busy());
    EXPECT_FALSE(s.submitEnabled());
    // submit() is static and sees only the values handed to it, so it doesn't touch the state
    // while that is busy.
    const RecoveryResult result = RecoveryState::submit(withKey, s.submission());
    s.finishSubmit();
    EXPECT_EQ(result.userName, "admin");
    EXPECT_NE(result.code, code);
    EXPECT_TRUE(verifyPassword(userText(admin, "password_hash"), "new secret"));

    // A new state repeats the attempt with the first code, which the successful reset has already
    // replaced.
    RecoveryState again("admin", true);
    again.recoveryCode = code;
    again.newPassword = again.confirmation = "other secret";
    ASSERT_TRUE(again.beginSubmit());
    try {
        RecoveryState::submit(withKey, again.submission());
        FAIL() << "a used code must not work twice";
    } catch (const RecoveryError& e) {
        // Ends the attempt in place of finishSubmit(): it stores the message and clears busy, so
        // the user can try again.
        again.failSubmit(e.message());
    }
    EXPECT_EQ(again.errorText(), "اسمُ المستخدم أو رمزُ الاسترجاع غير صحيح");
    EXPECT_FALSE(again.busy());
}

}  // namespace
}  // namespace tesvar
