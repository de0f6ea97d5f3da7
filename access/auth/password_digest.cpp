/*
 * Turns passwords and recovery codes into one-way text for storage and checks typed input against
 * it. New passwords go through pbkdf2 with a fresh salt; verifyPassword reads the salt and
 * iteration count back out of the stored text, repeats the derivation and compares, or falls back
 * to the unsalted legacy digest. Recovery codes are normalised, then hashed once with a salt of
 * their own. Nothing here keeps state or saves anything: storing a result, and replacing it when
 * passwordNeedsRehash says so, is up to the caller.
 */
#include "access/auth/password_digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <charconv>
#include <stdexcept>
#include <vector>

#include "access/auth/internal/auth_support.h"
#include "core/files/base64.h"

namespace tesvar {

namespace {

using namespace auth_internal;

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kSaltBytes = 16;
// parseSalted refuses a stored hash of any other length, so changing this would shut out salted
// passwords already saved.
constexpr std::size_t kHashBytes = 32;
// A stored value is data: a count beyond this is refused rather than run (a hostile row must not stall sign-in).
constexpr long kMaxIterations = 10000000;

std::vector<std::uint8_t> pbkdf2(std::string_view password, const std::vector<std::uint8_t>& salt, int iterations) {
    std::vector<std::uint8_t> out(kHashBytes);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()),
                          out.data()) != 1) {
        throw std::runtime_error("PBKDF2 failed");
    }
    return out;
}

bool sameBytes(const void* a, const void* b, std::size_t n) { return CRYPTO_memcmp(a, b, n) == 0; }

struct SaltedDigest {
    int iterations = 0;
    std::vector<std::uint8_t> salt;
    std::vector<std::uint8_t> hash;
};

// Splits at each '$' and wants exactly four fields, so a trailing '$' makes a fifth, empty one and
// the value is refused. nullopt means "not this form"; callers then try the legacy one.
std::optional<SaltedDigest> parseSalted(std::string_view stored) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t sep = stored.find('$', start);
        parts.push_back(stored.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
        if (sep == std::string_view::npos) break;
        start = sep + 1;
    }
    if (parts.size() != 4 || parts[0] != kScheme) return std::nullopt;
    long iterations = 0;
    const auto [ptr, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    // from_chars stops at the first non-digit, so "600000x" leaves ptr short of the end and is
    // refused; a number too large for long sets ec. The upper limit also keeps the later cast to
    // int lossless.
    if (ec != std::errc() || ptr != parts[1].data() + parts[1].size() || iterations < 1 ||
        iterations > kMaxIterations) {
        return std::nullopt;
    }
    auto salt = decodeBase64(parts[2], Base64Padding::optional);
    auto hash = decodeBase64(parts[3], Base64Padding::optional);
    if (!salt || salt->empty() || !hash || hash->size() != kHashBytes) return std::nullopt;
    return SaltedDigest{static_cast<int>(iterations), std::move(*salt), std::move(*hash)};
}

bool isLegacyDigest(std::string_view stored) {
    if (stored.size() != 64) return false;
    for (const char c : stored) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::string passwordDigest(std::string_view password) {
    const auto salt = secureRandomBytes(kSaltBytes);
    const auto hash = pbkdf2(password, salt, kPasswordIterations);
    return std::string(kScheme) + "$" + std::to_string(kPasswordIterations) + "$" + encodeBase64(salt) + "$" +
           encodeBase64(hash);
}

std::string legacyPasswordDigest(std::string_view password) {
    return sha256Hex("zubol::" + std::string(password));
}

bool verifyPassword(std::string_view stored, std::string_view password) {
    if (const auto salted = parseSalted(stored)) {
        const auto hash = pbkdf2(password, salted->salt, salted->iterations);
        // sameBytes checks no lengths; both buffers hold kHashBytes because parseSalted refuses
        // anything else.
        return sameBytes(hash.data(), salted->hash.data(), kHashBytes);
    }
    if (isLegacyDigest(stored)) {
        const std::string expected = lowerAscii(stored);
        const std::string actual = legacyPasswordDigest(password);
        return sameBytes(expected.data(), actual.data(), expected.size());
    }
    return false;
}

bool passwordNeedsRehash(std::string_view stored) {
    if (const auto salted = parseSalted(stored)) return salted->iterations < kPasswordIterations;
    return isLegacyDigest(stored);
}

std::string generateRecoveryCode() {
    // Twenty characters cut at 0, 5, 10 and 15: ABCDEFGHJKMNPQRSTVWX becomes
    // ABCDE-FGHJK-MNPQR-STVWX.
    const std::string raw = secureRandomText(kRecoveryAlphabet, 20);
    return raw.substr(0, 5) + "-" + raw.substr(5, 5) + "-" + raw.substr(10, 5) + "-" + raw.substr(15, 5);
}

std::string normalizeRecoveryCode(std::string_view code) {
    std::string out;
    for (char c : code) {
        // "abcde fghjk" and "ABCDE-FGHJK" both give ABCDEFGHJK. Look-alikes are not mapped: a
        // typed O stays O and cannot match, as the alphabet has none.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
    }
    return out;
}

std::string recoveryHash(std::string_view code, std::optional<std::string_view> salt) {
    std::string saltText;
    if (salt) {
        saltText = std::string(*salt);
    } else {
        const auto bytes = secureRandomBytes(16);
        saltText = toLowerHex(bytes.data(), bytes.size());
    }
    return saltText + ":" + sha256Hex("vostik-jaldemur::" + saltText + "::" + normalizeRecoveryCode(code));
}

bool verifyRecoveryCode(const std::optional<std::string>& stored, std::string_view typed) {
    if (!stored) return false;
    const std::size_t colon = stored->find(':');
    if (colon == std::string::npos) return false;
    // Reusing the salt text before the colon rebuilds the whole stored form, so one comparison
    // covers salt, colon and hash. The sizes must agree first, since sameBytes reads the same
    // count from both.
    const std::string computed = recoveryHash(typed, std::string_view(*stored).substr(0, colon));
    if (computed.size() != stored->size()) return false;
    return sameBytes(computed.data(), stored->data(), computed.size());
}

}  // namespace tesvar
