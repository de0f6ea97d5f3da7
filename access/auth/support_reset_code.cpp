/*
 * Verifies Ed25519 signatures of support codes with a public key set at build time. The key
 * travels from hex text through parsePublicKeyHex into a verifier, which supportResetCodeCheck
 * builds once and reuses. A missing or malformed key gives a verifier that refuses every code.
 */
#include "access/auth/support_reset_code.h"

#include <openssl/evp.h>

#include <memory>

#include "access/auth/internal/auth_support.h"
#include "core/files/base64.h"

#ifndef TESVAR_MAKER_PUBLIC_KEY
#define TESVAR_MAKER_PUBLIC_KEY ""
#endif

namespace tesvar {

SupportCodeVerifier::SupportCodeVerifier(std::vector<std::uint8_t> publicKey) : publicKey_(std::move(publicKey)) {
    // A key of the wrong length is dropped whole, so available() needs to test only the size.
    if (publicKey_.size() != 32) publicKey_.clear();
}

SupportCodeVerifier SupportCodeVerifier::fromBuild() {
    return SupportCodeVerifier(parsePublicKeyHex(TESVAR_MAKER_PUBLIC_KEY).value_or(std::vector<std::uint8_t>{}));
}

// Each pair of digits gives one byte, high digit first, in either letter case: "a3" becomes 10 *
// 16 + 3 = 163. One bad digit rejects the whole text.
std::optional<std::vector<std::uint8_t>> SupportCodeVerifier::parsePublicKeyHex(std::string_view hex) {
    if (hex.size() != 64) return std::nullopt;
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]);
        const int lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

bool SupportCodeVerifier::verify(std::string_view payloadPart, std::string_view signaturePart) const noexcept {
    if (!available()) return false;
    try {
        const auto signature = decodeBase64Url(signaturePart);
        if (!signature || signature->size() != 64) return false;
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
            EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey_.data(), publicKey_.size()),
            &EVP_PKEY_free);
        if (!key) return false;
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // The digest argument stays null because Ed25519 does its own hashing; OpenSSL rejects a
        // digest named here.
        if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
        // Only 1 means a match; 0 and negative results both count as refusal.
        return EVP_DigestVerify(ctx.get(), signature->data(), signature->size(),
                                reinterpret_cast<const unsigned char*>(payloadPart.data()), payloadPart.size()) == 1;
    } catch (...) {
        return false;
    }
}

bool supportResetCodeCheck(std::string_view payloadPart, std::string_view signaturePart) {
    // Built on the first call, and C++ makes that initialisation thread-safe; later calls share
    // the const verifier.
    static const SupportCodeVerifier verifier = SupportCodeVerifier::fromBuild();
    return verifier.verify(payloadPart, signaturePart);
}

}  // namespace tesvar
