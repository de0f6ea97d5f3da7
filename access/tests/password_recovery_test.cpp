/*
 * Exercises the two ways an administrator gets back into an account: a printed recovery code, and
 * a code signed by support for a request made on this device. Both end in a new password and a
 * fresh printed code, and both feed one failure counter that locks them together. The fixture
 * supplies a database, a clock the tests move by hand and a list of audit entries; MakerKey plays
 * the support side with its own Ed25519 key. Most tests turn a refusal into its message and then
 * look at the counter, because which refusals count is part of the contract.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <ctime>
#include <memory>

#include <nlohmann/json.hpp>

#include "access/auth/password_digest.h"
#include "access/auth/password_recovery.h"
#include "access/auth/support_reset_code.h"
#include "access/tests/auth_test_support.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// The same text answers a wrong code, an unknown name, a user who is no administrator and an
// administrator without a code, so the message does not tell which it was.
constexpr std::string_view kWrongCode = "اسمُ المستخدم أو رمزُ الاسترجاع غير صحيح";
constexpr std::string_view kNoRequest = "لا طلبَ استرجاعٍ لهذا المستخدم على هذا الجهاز — أنشئ الطلبَ أوّلاً";
constexpr const char* kDevice = "kv-1a2b-3c4d-5e6f-7a8b-9c0d";
// The device code as the signed payload carries it: kDevice without its prefix and dashes, in
// capitals.
constexpr const char* kDeviceNormal = "1A2B3C4D5E6F7A8B9C0D";

std::string base64Url(const unsigned char* data, std::size_t size) {
    // Base64 needs four characters for every started group of three bytes: 64 bytes give 4 * 22 =
    // 88, of which two are padding, so 86 remain after the loop below. EVP_EncodeBlock also writes
    // a closing NUL, which lands on the string's own terminator.
    std::string out(4 * ((size + 2) / 3), '\0');
    out.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data,
                                                        static_cast<int>(size))));
    for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!out.empty() && out.back() == '=') out.pop_back();
    return out;
}
std::string base64Url(const std::string& text) {
    return base64Url(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// The maker's side, as support runs it: a key pair made for this test run only.
class MakerKey {
public:
    MakerKey() {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        // Key generation allocates the key into this null pointer; key_ takes it over below and
        // frees it.
        EVP_PKEY* key = nullptr;
        if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1) {
            throw std::runtime_error("key generation failed");
        }
        key_.reset(key);
    }
    std::vector<std::uint8_t> publicKey() const {
        // A raw Ed25519 public key is 32 bytes, the size the verifier insists on.
        std::vector<std::uint8_t> out(32);
        std::size_t size = out.size();
        EVP_PKEY_get_raw_public_key(key_.get(), out.data(), &size);
        return out;
    }
    std::string sign(const std::string& payloadPart) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        unsigned char signature[64];
        std::size_t size = sizeof signature;
        // Ed25519 hashes internally, so the digest argument must stay null and the message is
        // signed in a single call with no update steps. On entry size gives the room in the
        // buffer, on return the length written.
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(ctx.get(), signature, &size, reinterpret_cast<const unsigned char*>(payloadPart.data()),
                       payloadPart.size());
        return base64Url(signature, size);
    }
    // A whole reset code for a payload text.
    std::string code(const std::string& payloadJson) const {
        // The signature covers the encoded text, not the JSON behind it, so the receiver can check
        // it before decoding anything.
        const std::string payload = base64Url(payloadJson);
        return "KVR1." + payload + "." + sign(payload);
    }

private:
    // The deleter is a function pointer, so it has to be named here; such a unique_ptr has no
    // default constructor.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
};

std::string utcIso(std::chrono::system_clock::time_point at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm tm{};
    // gmtime_r gives UTC, which the literal Z in the format promises. Fractions of a second are
    // dropped.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Starts each test with one administrator and one clerk, both holding passwords in the older
// digest form, and a service wired to the fixture's clock and audit list. Nobody has a recovery
// code yet.
class RecoveryTest : public ::testing::Test, public testing::AuthFixture {
protected:
    // Members are initialised in the order of declaration: the roles must come before the users
    // that refer to them, and this key before the service, which is given its public half.
    MakerKey maker;
    std::int64_t adminRole = addRole("مدير النظام", 1);
    std::int64_t clerkRole = addRole("كاشير", 0);
    std::int64_t admin = addUser("admin", legacyPasswordDigest("forgotten"), adminRole);
    std::int64_t clerk = addUser("clerk", legacyPasswordDigest("clerk pass"), clerkRole);
    PasswordRecoveryService service{&db, kDevice, "مؤسسة النور",
                                    {auditCallback(), clock(), SupportCodeVerifier(maker.publicKey())}};

    // Reads the stored failure count. No row gives std::nullopt, which the tests tell apart from a
    // count of zero: a successful reset removes the row.
    std::optional<std::int64_t> failures() {
        const auto v = setting("auth.recovery_fails");
        if (!v) return std::nullopt;
        return nlohmann::json::parse(*v).at("n").get<std::int64_t>();
    }
    // Runs an action and returns the message of its RecoveryError, or a marker when nothing was
    // thrown. Other exception types pass through and fail the test, so a database error cannot
    // look like a refusal.
    std::string refusal(const std::function<void()>& action) {
        try {
            action();
        } catch (const RecoveryError& e) {
            return e.message();
        }
        return "(accepted)";
    }
    // Takes the day from the fixture's clock in local time, as the request text does, so a run
    // around midnight does not upset the comparison.
    std::string localDate() {
        const std::time_t t = std::chrono::system_clock::to_time_t(now);
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[16];
        std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
        return buf;
    }
    // A payload that passes every check for the given request and expires in 20 hours. Tests spoil
    // one member at a time. The nested braces become a JSON object because each inner pair starts
    // with a string.
    nlohmann::json payloadFor(const std::string& number, const std::string& user = "admin") {
        return {{"x", utcIso(now + hours(20))}, {"t", "reset"}, {"d", kDeviceNormal}, {"u", user}, {"n", number}};
    }
};

TEST_F(RecoveryTest, IssuesCodesOnlyToAdministrators) {
    EXPECT_FALSE(service.hasRecoveryCode(admin));
    const std::string code = service.issueRecoveryCode(admin);
    EXPECT_EQ(code.size(), 23u);
    EXPECT_TRUE(service.hasRecoveryCode(admin));
    EXPECT_EQ(userText(admin, "recovery_hash").size(), 97u);
    EXPECT_TRUE(verifyRecoveryCode(userText(admin, "recovery_hash"), code));
    // Only issuing writes an audit entry; the hasRecoveryCode query before it leaves none.
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].action, "recovery_code_issued");
    EXPECT_EQ(audits[0].entity, "users");
    EXPECT_EQ(audits[0].entityId, admin);
    EXPECT_EQ(audits[0].userId, admin);

    const std::string next = service.issueRecoveryCode(admin);
    EXPECT_FALSE(verifyRecoveryCode(userText(admin, "recovery_hash"), code)) << "a new code replaces the old";
    EXPECT_TRUE(verifyRecoveryCode(userText(admin, "recovery_hash"), next));

    EXPECT_EQ(refusal([&] { service.issueRecoveryCode(clerk); }), "رمزُ الاسترجاع للمدير وحدَه");
    EXPECT_FALSE(service.isAdminUser(clerk));
    EXPECT_FALSE(service.isAdminUser(999));
    EXPECT_TRUE(service.isAdminUser(admin));
    // A missing database is refused on construction, with DbException rather than RecoveryError.
    EXPECT_THROW(PasswordRecoveryService(nullptr, kDevice, ""), DbException);
}

TEST_F(RecoveryTest, PrintedCodeResetsTheAccountAndIsGoodOnce) {
    const std::string code = service.issueRecoveryCode(admin);
    // Puts the account in the worst state, stopped and due for a password change, to show that a
    // reset clears both. The audit list is emptied so that the entry from issuing the code above
    // does not mix with those of the reset.
    db.execute("UPDATE users SET is_active = 0, must_change_pwd = 1 WHERE id = ?", {admin});
    audits.clear();

    // Types the code as a user might, in lowercase and without dashes, and the name with blanks
    // around it.
    std::string typed = normalizeRecoveryCode(code);
    for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string fresh = service.recoverWithCode(" admin ", typed, "new password");

    EXPECT_NE(normalizeRecoveryCode(fresh), normalizeRecoveryCode(code));
    EXPECT_TRUE(verifyPassword(userText(admin, "password_hash"), "new password"));
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test. The reset has replaced the older digest with the current form.
    EXPECT_EQ(userText(admin, "password_hash").rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_EQ(userText(admin, "is_active"), "1") << "a stopped administrator is active again";
    EXPECT_EQ(userText(admin, "must_change_pwd"), "0");
    EXPECT_TRUE(verifyRecoveryCode(userText(admin, "recovery_hash"), fresh));
    EXPECT_EQ(auditActions(), (std::vector<std::string>{"recovered_by_code", "recovery_code_issued"}));
    EXPECT_EQ(audits[0].entityId, admin);
    EXPECT_EQ(audits[0].userId, admin);

    // The reset stored the hash of the fresh code over the old one, so the used code now counts as
    // a wrong one.
    EXPECT_EQ(refusal([&] { service.recoverWithCode("admin", code, "another one"); }), kWrongCode);
    EXPECT_EQ(failures(), 1);
}

TEST_F(RecoveryTest, FourWrongCodesThenTheRightOneClearsTheCount) {
    const std::string code = service.issueRecoveryCode(admin);
    // Four is one short of the limit: a fifth failure would lock the account, as the next test
    // shows.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(refusal([&] { service.recoverWithCode("admin", "AAAAA-BBBBB-CCCCC-DDDDD", "new password"); }),
                  kWrongCode);
    }
    EXPECT_EQ(failures(), 4);
    service.recoverWithCode("admin", code, "new password");
    EXPECT_EQ(failures(), std::nullopt);
}

TEST_F(RecoveryTest, FiveFailuresLockBothWaysForFifteenMinutes) {
    const std::string code = service.issueRecoveryCode(admin);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(refusal([&] { service.recoverWithCode("admin", "wrong", "new password"); }), kWrongCode);
    }
    // One second into the lock, 14 minutes and 59 seconds are left and the message still says 15
    // minutes.
    now += seconds(1);
    const std::string locked = "محاولاتٌ خاطئةٌ كثيرة — أعد بعد 15 دقيقة";
    EXPECT_EQ(refusal([&] { service.recoverWithCode("admin", code, "new password"); }), locked);
    // A request can be made during the lock. The support code built on it is valid in every
    // respect, so only the lock can refuse it.
    const std::string number = service.createResetRequest("admin");
    EXPECT_EQ(refusal([&] { service.recoverWithSupportCode("admin", maker.code(payloadFor(number).dump()), "pw123456"); }),
              locked);
    // Attempts refused by the lock do not raise the count, even though the codes were right.
    EXPECT_EQ(failures(), 5);
    EXPECT_TRUE(verifyPassword(userText(admin, "password_hash"), "forgotten"));

    // With the second added above, the clock is now 15 minutes and one second past the fifth
    // failure.
    now += minutes(15);
    EXPECT_EQ(refusal([&] { service.recoverWithCode("admin", "wrong", "new password"); }), kWrongCode);
    EXPECT_EQ(failures(), 1) << "a failure after a served lock starts a new count";
    service.recoverWithCode("admin", code, "new password");
}

TEST_F(RecoveryTest, NonAdministratorAndUnknownNamesAreRefusedLikeAWrongCode) {
    const std::string code = generateRecoveryCode();
    // Written straight to the table because the service issues no code to a clerk. The code itself
    // matches, which leaves the role as the only ground for refusal.
    db.execute("UPDATE users SET recovery_hash = ? WHERE id = ?", {recoveryHash(code), clerk});
    EXPECT_EQ(refusal([&] { service.recoverWithCode("clerk", code, "new password"); }), kWrongCode);
    EXPECT_EQ(refusal([&] { service.recoverWithCode("nobody", code, "new password"); }), kWrongCode);
    EXPECT_EQ(refusal([&] { service.recoverWithCode("admin", code, "new password"); }), kWrongCode) << "no code";
    // All three refusals count, including the one for a name that does not exist.
    EXPECT_EQ(failures(), 3);
    EXPECT_TRUE(verifyPassword(userText(clerk, "password_hash"), "clerk pass"));
}

TEST_F(RecoveryTest, ShortPasswordIsRefusedWithoutCountingAndTheCodeStaysGood) {
    // The word used in the second refusal below has four letters but eight bytes, so a length
    // check in bytes would let it through. The password that is accepted at the end has exactly
    // six characters, counting its vowel mark.
    const std::string code = service.issueRecoveryCode(admin);
    EXPECT_EQ(refusal([&] { service.recoverWithCode("admin", code, "12345"); }), "كلمةُ المرور 6 أحرفٍ على الأقلّ");
    // Six Arabic letters are six characters, although twelve bytes.
    EXPECT_EQ(refusal([&] { service.recoverWithCode("admin", code, "كلمة"); }), "كلمةُ المرور 6 أحرفٍ على الأقلّ");
    // The length is refused before a failure is recorded, and the code is not used up, so the user
    // can simply try again with a longer password.
    EXPECT_EQ(failures(), std::nullopt);
    EXPECT_TRUE(verifyPassword(userText(admin, "password_hash"), "forgotten"));
    service.recoverWithCode("admin", code, "سرّيتي");
    EXPECT_TRUE(verifyPassword(userText(admin, "password_hash"), "سرّيتي"));
}

TEST_F(RecoveryTest, RequestIsKeptForADayPerUser) {
    EXPECT_EQ(refusal([&] { service.createResetRequest("  "); }), "اكتب اسمَ المستخدم");
    const std::string first = service.createResetRequest(" admin ");
    EXPECT_EQ(first.size(), 12u);
    for (char c : first) EXPECT_NE(kRecoveryAlphabet.find(c), std::string_view::npos) << first;
    now += hours(23);
    // Within the day the same number is returned, so a request that was already sent to support
    // stays valid if the form is opened again.
    EXPECT_EQ(service.createResetRequest("admin"), first);
    // There is one stored request for the whole device, not one per user: asking for the clerk
    // overwrites the administrator's, and asking for the administrator again then makes a third
    // number.
    const std::string other = service.createResetRequest("clerk");
    EXPECT_NE(other, first);
    const auto stored = nlohmann::json::parse(*setting("auth.reset_request"));
    EXPECT_EQ(stored.at("n"), other);
    EXPECT_EQ(stored.at("u"), "clerk");
    EXPECT_NE(service.createResetRequest("admin"), first) << "the other user's request replaced it";
    const std::string again = service.createResetRequest("admin");
    // Exactly 24 hours is already too old for reuse.
    now += hours(24);
    EXPECT_NE(service.createResetRequest("admin"), again) << "older than a day";
}

TEST_F(RecoveryTest, RequestTextNamesCompanyUserDeviceAndDate) {
    // The device code is shown in capitals with its prefix and in groups of four characters,
    // however it was given.
    EXPECT_EQ(service.resetRequestText(" admin ", "ABCDEFGHJKMN"),
              "طلب استرجاع — تسفار\nالمنشأة: مؤسسة النور\nالمستخدم: admin\n"
              "رمز الجهاز: KV-1A2B-3C4D-5E6F-7A8B-9C0D\nرقم الطلب: ABCDEFGHJKMN\nالتاريخ: " +
                  localDate());
    // An empty company name drops its whole line. A device code without prefix or dashes gets
    // both, and the last group may be short: "ABCDEF" becomes KV-ABCD-EF.
    PasswordRecoveryService unnamed(&db, "ABCDEF", "", {{}, clock(), SupportCodeVerifier(maker.publicKey())});
    EXPECT_EQ(unnamed.resetRequestText("admin", "N"),
              "طلب استرجاع — تسفار\nالمستخدم: admin\nرمز الجهاز: KV-ABCD-EF\nرقم الطلب: N\nالتاريخ: " +
                  localDate());
}

TEST_F(RecoveryTest, SupportCodeResetsOnceAndTakesTheRequest) {
    const std::string number = service.createResetRequest("admin");
    std::string code = maker.code(payloadFor(number).dump());
    // Pasted from a message: broken over lines and with blanks inside.
    code.insert(code.size() / 2, "\r\n  ");
    code.insert(10, " ");
    code = "  " + code + "\n";
    // Blanks and line breaks are removed from the code before the signature is checked; left
    // inside the payload, they would change the signed text.
    const std::string fresh = service.recoverWithSupportCode(" admin ", code, "brand new");
    EXPECT_EQ(fresh.size(), 23u);
    EXPECT_TRUE(verifyPassword(userText(admin, "password_hash"), "brand new"));
    EXPECT_TRUE(verifyRecoveryCode(userText(admin, "recovery_hash"), fresh));
    // Success deletes the request. That is what makes the code good for one use: the second try
    // below fails for want of a request, although the signature is still right.
    EXPECT_EQ(setting("auth.reset_request"), std::nullopt);
    EXPECT_EQ(auditActions(), (std::vector<std::string>{"recovered_by_vendor", "recovery_code_issued"}));

    EXPECT_EQ(refusal([&] { service.recoverWithSupportCode("admin", code, "other pass"); }), kNoRequest);
    EXPECT_EQ(failures(), std::nullopt) << "a missing request is not counted";
}

TEST_F(RecoveryTest, SupportCodeChecksRefuseInOrderAndCount) {
    const std::string number = service.createResetRequest("admin");
    // Replaces one member of a good payload and signs the result again. The signature therefore
    // holds, and the refusal must come from the check of that member.
    const auto with = [&](const char* member, nlohmann::json value) {
        auto p = payloadFor(number);
        p[member] = std::move(value);
        return maker.code(p.dump());
    };
    const std::string good = maker.code(payloadFor(number).dump());
    // Cuts out the middle part: the first five characters are the marker and its dot, and the last
    // dot ends the payload.
    const std::string payloadPart = good.substr(5, good.rfind('.') - 5);
    std::string tampered = good;
    // Swaps one payload character for another valid one, so the form stays right and only the
    // signature can fail.
    tampered[7] = tampered[7] == 'A' ? 'B' : 'A';
    MakerKey stranger;
    // The same payload as in the good code, signed below by a different key, so the key is the
    // only difference.
    const std::string strangerPayload = base64Url(payloadFor(number).dump());

    struct Case {
        const char* name;
        std::string code;
        std::string_view message;
    };
    // Rows follow the order of the checks: form, signature, readable JSON, kind and expiry format,
    // device, user, request number and expiry. The "not Base64" row carries a true signature over
    // its text, which is why it is called unreadable and not altered. The last row has no message,
    // is skipped by the loop and is fetched with back() afterwards, so it must stay last.
    const std::vector<Case> cases = {
        {"other marker", "KVR2" + good.substr(4), "هذا ليس رمزَ استرجاع — انسخه كاملاً كما وصلك"},
        {"two parts", "KVR1." + payloadPart, "هذا ليس رمزَ استرجاع — انسخه كاملاً كما وصلك"},
        {"four parts", good + ".x", "هذا ليس رمزَ استرجاع — انسخه كاملاً كما وصلك"},
        {"changed payload", tampered, "رمزُ الاسترجاع غير صالح أو عُدّل"},
        {"another key", "KVR1." + strangerPayload + "." + stranger.sign(strangerPayload),
         "رمزُ الاسترجاع غير صالح أو عُدّل"},
        {"no signature", "KVR1." + payloadPart + ".", "رمزُ الاسترجاع غير صالح أو عُدّل"},
        {"not JSON", maker.code("not json"), "رمزُ الاسترجاع غير مقروء"},
        {"JSON but no object", maker.code("[1,2]"), "رمزُ الاسترجاع غير مقروء"},
        {"not Base64", "KVR1.%%%%." + maker.sign("%%%%"), "رمزُ الاسترجاع غير مقروء"},
        {"other kind", with("t", "login"), "هذا ليس رمزَ استرجاع"},
        {"expiry not a time", with("x", "tomorrow"), "هذا ليس رمزَ استرجاع"},
        {"other device", with("d", "FFFF0000FFFF0000FFFF"), "رمزُ الاسترجاع صدر لجهازٍ آخر"},
        {"other user", with("u", "clerk"), "رمزُ الاسترجاع صدر لمستخدمٍ آخر"},
        {"other request", with("n", "ZZZZZZZZZZZZ"), "رمزُ الاسترجاع لطلبٍ غير هذا — أرسل الطلبَ الظاهر الآن"},
        {"expired", with("x", utcIso(now - minutes(1))), "انتهت صلاحيّةُ رمز الاسترجاع — اطلب رمزاً جديداً"},
        // A code may carry a far expiry; it still ends 48 hours after its request was made.
        {"beyond the local cap", with("x", utcIso(now - hours(1) + hours(24 * 365))), ""},
    };
    for (const auto& c : cases) {
        if (c.message.empty()) continue;
        // Starts every row from zero. Without this the fifth failure would set the lock, and later
        // rows would get its message instead of their own.
        db.execute("DELETE FROM settings WHERE k = 'auth.recovery_fails'");
        EXPECT_EQ(refusal([&] { service.recoverWithSupportCode("admin", c.code, "brand new"); }), c.message)
            << c.name;
        EXPECT_EQ(failures(), 1) << c.name;
    }
    db.execute("DELETE FROM settings WHERE k = 'auth.recovery_fails'");
    const std::string farExpiry = cases.back().code;
    // 47 hours after the request is still inside the 48 hour cap, although a new call to
    // createResetRequest would no longer return this number after 24.
    now += hours(47);
    EXPECT_EQ(refusal([&] { service.recoverWithSupportCode("admin", farExpiry, "brand new"); }), "(accepted)")
        << "inside the cap a far expiry is fine";
}

TEST_F(RecoveryTest, SupportCodeLapsesFortyEightHoursAfterTheRequest) {
    const std::string number = service.createResetRequest("admin");
    auto payload = payloadFor(number);
    // The code's own expiry is 30 days away, so only the limit counted from the request can end it
    // one second after 48 hours.
    payload["x"] = utcIso(now + hours(24 * 30));
    const std::string code = maker.code(payload.dump());
    now += hours(48) + seconds(1);
    EXPECT_EQ(refusal([&] { service.recoverWithSupportCode("admin", code, "brand new"); }),
              "انتهت صلاحيّةُ رمز الاسترجاع — اطلب رمزاً جديداً");
    EXPECT_EQ(failures(), 1);
}

TEST_F(RecoveryTest, ExpiryWithoutZoneIsSaudiTime) {
    const std::string number = service.createResetRequest("admin");
    // Ten minutes from now in Saudi time (UTC+3), written without a zone.
    const std::time_t t = std::chrono::system_clock::to_time_t(now + minutes(10) + hours(3));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    auto payload = payloadFor(number);
    payload["x"] = buf;
    const std::string code = maker.code(payload.dump());
    // If the request is made at 10:00 UTC, the text says 13:10, which is 10:10 UTC when read as
    // UTC+3. At 10:11 the code is refused and at 10:09 accepted. Read as UTC, 13:10 would still
    // lie ahead and the first check would fail.
    now += minutes(11);
    EXPECT_EQ(refusal([&] { service.recoverWithSupportCode("admin", code, "brand new"); }),
              "انتهت صلاحيّةُ رمز الاسترجاع — اطلب رمزاً جديداً");
    now -= minutes(2);
    EXPECT_EQ(refusal([&] { service.recoverWithSupportCode("admin", code, "brand new"); }), "(accepted)");
}

TEST_F(RecoveryTest, SupportWayNeedsARequestOfThisUserAndAnAdministrator) {
    // The code is not even well formed, but the request is looked up first, so the message speaks
    // of the missing request. One stored for another user counts as missing too.
    EXPECT_EQ(refusal([&] { service.recoverWithSupportCode("admin", "KVR1.a.b", "brand new"); }), kNoRequest);
    // Anyone may make a request, as the service does not check the role here; the role is checked
    // only when the code is used.
    const std::string number = service.createResetRequest("clerk");
    EXPECT_EQ(refusal([&] { service.recoverWithSupportCode("admin", "KVR1.a.b", "brand new"); }), kNoRequest);
    EXPECT_EQ(refusal([&] { service.recoverWithSupportCode("clerk", maker.code(payloadFor(number, "clerk").dump()),
                                                          "brand new"); }),
              "هذا المستخدم ليس مديراً على هذه المنشأة");
    // None of these refusals is about a bad code, so none moves the counter towards the lock.
    EXPECT_EQ(failures(), std::nullopt);
    EXPECT_TRUE(setting("auth.reset_request").has_value()) << "a refused reset keeps the request";
}

TEST_F(RecoveryTest, SupportWayIsUnavailableWithoutTheMakersKey) {
    // A verifier built without a key turns the whole support way off. Both calls are refused up
    // front, and no request is stored that nobody could answer.
    PasswordRecoveryService keyless(&db, kDevice, "", {auditCallback(), clock(), SupportCodeVerifier()});
    EXPECT_FALSE(keyless.supportResetAvailable());
    EXPECT_EQ(refusal([&] { keyless.createResetRequest("admin"); }), kSupportRecoveryUnavailableMessage);
    EXPECT_EQ(refusal([&] { keyless.recoverWithSupportCode("admin", "KVR1.a.b", "brand new"); }),
              kSupportRecoveryUnavailableMessage);
    EXPECT_EQ(setting("auth.reset_request"), std::nullopt);
    // This build configures no key, so the default verifier is unavailable too.
    EXPECT_FALSE(SupportCodeVerifier::fromBuild().available());
    // 86 characters is the right length for an unpadded 64-byte signature, so the refusal does not
    // come from the form of the signature.
    EXPECT_FALSE(supportResetCodeCheck("e30", std::string(86, 'A')));
    EXPECT_TRUE(service.supportResetAvailable());
}

TEST(SupportCodeVerifier, AcceptsOnlyExactKeysAndSignatures) {
    // One byte short of the 32 a key needs: the constructor does not throw but leaves the verifier
    // unavailable.
    EXPECT_FALSE(SupportCodeVerifier(std::vector<std::uint8_t>(31, 1)).available());
    EXPECT_EQ(SupportCodeVerifier::parsePublicKeyHex(std::string(64, 'a'))->size(), 32u);
    EXPECT_EQ(SupportCodeVerifier::parsePublicKeyHex(std::string(63, 'a')), std::nullopt);
    // The length of 64 is right here, so the one character that is no hex digit is what makes it
    // fail.
    EXPECT_EQ(SupportCodeVerifier::parsePublicKeyHex(std::string(63, 'a') + "g"), std::nullopt);

    MakerKey maker;
    const SupportCodeVerifier verifier(maker.publicKey());
    const std::string payload = base64Url(std::string("{\"t\":\"reset\"}"));
    const std::string signature = maker.sign(payload);
    EXPECT_TRUE(verifier.verify(payload, signature));
    EXPECT_TRUE(verifier.verify(payload, signature + "==")) << "padding is optional";
    EXPECT_FALSE(verifier.verify(payload + "A", signature));
    // 80 characters decode to 60 bytes, fewer than the 64 of a signature, and are refused just
    // like the empty text below.
    EXPECT_FALSE(verifier.verify(payload, signature.substr(0, 80)));
    EXPECT_FALSE(verifier.verify(payload, ""));
}

}  // namespace
}  // namespace tesvar
