/*
 * Checks how passwords and recovery codes are turned into stored text and compared with what a
 * user types later. Passwords have two stored forms: the current salted PBKDF2 text with four
 * parts split by "$", and an older unsalted hex digest that still verifies but asks for a rewrite.
 * Recovery codes are normalised first, so case and separators do not matter, and are then hashed
 * with a salt kept in front of the digest. Expected digests are computed here with a separate
 * SHA-256 helper or given as fixed values, so a changed format that would lock out existing rows
 * shows up.
 */
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "access/auth/password_digest.h"

namespace tesvar {
namespace {

std::string sha256HexOf(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Each byte gives two lowercase digits, high half first: 0xA3 becomes "a3". The 32 bytes make
    // 64 characters.
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The loop runs one step past the last character so that the final part is pushed as well.
    // Empty parts are kept: "a$$b" gives "a", "" and "b", and an empty text gives one empty part.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == sep) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

TEST(PasswordDigest, StoresASaltedSlowDigestThatVerifies) {
    const std::string password = "كلمة سر 1";
    const std::string first = passwordDigest(password);
    const std::string second = passwordDigest(password);
    EXPECT_NE(first, second) << "each digest has its own salt";

    const auto parts = split(first, '$');
    // Must stop the test on failure, since the parts are indexed below.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0], "pbkdf2-sha256");
    EXPECT_EQ(parts[1], "600000");
    EXPECT_EQ(parts[2].size(), 24u);  // Base64 of 16 bytes
    EXPECT_EQ(parts[3].size(), 44u);  // Base64 of 32 bytes
    EXPECT_GE(kPasswordIterations, 600000);

    EXPECT_TRUE(verifyPassword(first, password));
    EXPECT_TRUE(verifyPassword(second, password));
    EXPECT_FALSE(verifyPassword(first, "كلمة سر 2"));
    // Passwords are compared exactly; a trailing blank is not trimmed away.
    EXPECT_FALSE(verifyPassword(first, password + " "));
    EXPECT_FALSE(passwordNeedsRehash(first));
}

// The stored form is standard PBKDF2-HMAC-SHA256: the RFC 7914 vector (P "passwd", S "salt", c 1) verifies.
TEST(PasswordDigest, ReadsTheStandardDerivation) {
    const std::string stored = "pbkdf2-sha256$1$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=";
    EXPECT_TRUE(verifyPassword(stored, "passwd"));
    EXPECT_FALSE(verifyPassword(stored, "passwd2"));
    EXPECT_TRUE(passwordNeedsRehash(stored)) << "fewer iterations than new digests use";
}

TEST(PasswordDigest, LegacyDigestsStillVerifyAndAskForARewrite) {
    EXPECT_EQ(legacyPasswordDigest(""), "1b6d9d5316d91c1f44820207ef67effbe47cee5a20be5b5babc059ee34c3512b");
    // The older form is SHA-256 over a fixed prefix and the UTF-8 bytes of the password; the four
    // escaped bytes are the two Arabic letters. Without a salt, equal passwords give equal
    // digests.
    EXPECT_EQ(legacyPasswordDigest("سر"), sha256HexOf("zubol::\xD8\xB3\xD8\xB1"));

    const std::string legacy = legacyPasswordDigest("old pass");
    EXPECT_TRUE(verifyPassword(legacy, "old pass"));
    EXPECT_FALSE(verifyPassword(legacy, "old pas"));
    // The hex digits of a stored older digest may be in either case, so rows written in capitals
    // still verify.
    std::string upper = legacy;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(verifyPassword(upper, "old pass"));
    EXPECT_TRUE(passwordNeedsRehash(legacy));
}

TEST(PasswordDigest, RefusesMalformedStoredValues) {
    const std::string legacy = legacyPasswordDigest("p");
    const std::vector<std::string> stored = {
        "",
        "p",                                          // a clear-text password is never accepted as a digest
        legacy.substr(0, 63),
        legacy + "0",
        "pbkdf2-sha256$abc$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=",
        "pbkdf2-sha256$0$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=",
        // An absurd count in a planted row is refused, not run for minutes.
        "pbkdf2-sha256$2000000000$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=",
        "pbkdf2-sha256$1$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oud",  // shortened hash
        "pbkdf2-sha256$1$$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=",   // no salt
        "pbkdf2-sha1$1$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=",
        "pbkdf2-sha256$1$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=$x",
    };
    // Both passwords are tried on every value because they fit different rows: "p" is the source
    // of the older digests and the clear text, and "passwd" is the one the PBKDF2 rows derive
    // from. A parser that overlooked the defect would therefore accept one of them. A malformed
    // value must give false, not an exception.
    for (const auto& s : stored) {
        EXPECT_FALSE(verifyPassword(s, "p")) << s;
        EXPECT_FALSE(verifyPassword(s, "passwd")) << s;
    }
}

TEST(RecoveryCode, HasTheDisplayFormAndOnlyTheAlphabet) {
    std::set<char> seen;
    // 300 codes of 20 characters make 6000 draws, which gives every character of the alphabet
    // ample chance to appear in the set.
    for (int i = 0; i < 300; ++i) {
        const std::string code = generateRecoveryCode();
        // Four groups of five characters and three dashes, at positions 5, 11 and 17, make 23.
        ASSERT_EQ(code.size(), 23u);
        for (std::size_t p = 0; p < code.size(); ++p) {
            if (p == 5 || p == 11 || p == 17) {
                ASSERT_EQ(code[p], '-') << code;
            } else {
                ASSERT_NE(kRecoveryAlphabet.find(code[p]), std::string_view::npos) << code;
                seen.insert(code[p]);
            }
        }
        for (char banned : std::string("ILOU01")) ASSERT_EQ(code.find(banned), std::string::npos) << code;
    }
    EXPECT_EQ(seen.size(), kRecoveryAlphabet.size()) << "every character of the alphabet turns up";
}

TEST(RecoveryCode, NormalisesWhatTheUserTypes) {
    EXPECT_EQ(normalizeRecoveryCode("abcde fghjk-mnpqr_stvw2"), "ABCDEFGHJKMNPQRSTVW2");
    EXPECT_EQ(normalizeRecoveryCode(" AB-cd\t9 "), "ABCD9");
    // The Arabic letter is two bytes in UTF-8, and neither may leave a trace in the result.
    EXPECT_EQ(normalizeRecoveryCode("ب-A"), "A");
}

TEST(RecoveryCode, HashIsSaltedAndVerifiesTypedForms) {
    const std::string code = "ABCDE-FGHJK-MNPQR-STVW2";
    const std::string salt(32, 'a');
    // Passing the salt makes the result repeatable. The digest covers a prefix, the salt and the
    // normalised code, so the dashes of the displayed form are not part of it.
    EXPECT_EQ(recoveryHash(code, salt), salt + ":" + sha256HexOf("vostik-jaldemur::" + salt + "::ABCDEFGHJKMNPQRSTVW2"));

    const std::string first = recoveryHash(code);
    const std::string second = recoveryHash(code);
    // 32 characters of salt, the colon and 64 hex digits make 97, which puts the colon at index
    // 32.
    EXPECT_EQ(first.size(), 97u);
    EXPECT_EQ(first[32], ':');
    EXPECT_NE(first, second);
    EXPECT_TRUE(verifyRecoveryCode(first, code));
    EXPECT_TRUE(verifyRecoveryCode(second, code));
    EXPECT_TRUE(verifyRecoveryCode(first, "abcde fghjk mnpqr stvw2"));
    EXPECT_TRUE(verifyRecoveryCode(first, "ABCDEFGHJKMNPQRSTVW2"));

    EXPECT_FALSE(verifyRecoveryCode(first, "ABCDE-FGHJK-MNPQR-STVW3"));
    // An account without a stored hash, whether null or empty, matches no code at all.
    EXPECT_FALSE(verifyRecoveryCode(std::nullopt, code));
    EXPECT_FALSE(verifyRecoveryCode(std::string(), code));
    EXPECT_FALSE(verifyRecoveryCode(first.substr(0, 32) + first.substr(33), code)) << "no separator";
    EXPECT_FALSE(verifyRecoveryCode(first.substr(0, 96), code)) << "shortened digest";
}

}  // namespace
}  // namespace tesvar
