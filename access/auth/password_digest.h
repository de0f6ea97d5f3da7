#pragma once
// Password digests and recovery codes.
//
// A password is kept in users.password_hash as one self-describing text,
// "pbkdf2-sha256$<iterations>$<salt, Base64>$<hash, Base64>": PBKDF2-HMAC-SHA256 with a 16-byte random salt and
// a 32-byte result. Files written by earlier versions hold a 64-hex unsalted SHA-256 of "zubol::" and the
// password; those still verify and are rewritten in the salted form at the next successful sign-in.

#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

// The work factor of new digests. Slow on purpose: guessing passwords from a copied company file must cost.
inline constexpr int kPasswordIterations = 600000;

// The stored form of a new password (random salt; two calls give different texts).
std::string passwordDigest(std::string_view password);
// Does the password match the stored value (salted or legacy form)? Constant-time comparison; false for an
// empty, malformed or unknown stored value.
bool verifyPassword(std::string_view stored, std::string_view password);
// True when the stored value should be rewritten after a successful check: a legacy digest, or a salted one
// with fewer iterations than kPasswordIterations.
bool passwordNeedsRehash(std::string_view stored);
// The legacy digest: lower-case hex SHA-256 of "zubol::" + password. Only for verifying old files.
std::string legacyPasswordDigest(std::string_view password);

// Recovery codes: 20 characters of "ABCDEFGHJKMNPQRSTVWXYZ23456789", shown as four groups of five joined by
// "-" (23 characters).
inline constexpr std::string_view kRecoveryAlphabet = "ABCDEFGHJKMNPQRSTVWXYZ23456789";

// A new code in display form, from the secure random generator.
std::string generateRecoveryCode();
// Upper case, every character other than A-Z and 0-9 removed.
std::string normalizeRecoveryCode(std::string_view code);
// The stored form: 32 hex salt, ":", 64 hex SHA-256 of "vostik-jaldemur::" + salt + "::" + normalised code.
// A new random salt when none is given.
std::string recoveryHash(std::string_view code, std::optional<std::string_view> salt = std::nullopt);
// Does the typed code match the stored value? False for none or a malformed value; constant-time comparison.
bool verifyRecoveryCode(const std::optional<std::string>& stored, std::string_view typed);

// The names the recovery service knows them by.
inline std::string newRecoveryCode() { return generateRecoveryCode(); }
inline std::string recoveryCodeHash(std::string_view code) { return recoveryHash(code); }
inline bool recoveryCodeMatches(const std::optional<std::string>& stored, std::string_view typed) {
    return verifyRecoveryCode(stored, typed);
}

}  // namespace tesvar
