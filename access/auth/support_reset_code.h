#pragma once
// The signature check of a support reset code ("KVR1.<payload>.<signature>"): Ed25519 over the payload part
// exactly as received, with the maker's public key. Only the public key is ever in the program; support signs
// with a private key that never leaves the maker.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tesvar {

class SupportCodeVerifier {
public:
    // An Ed25519 public key of 32 raw bytes; any other size (or none) leaves the verifier unavailable.
    explicit SupportCodeVerifier(std::vector<std::uint8_t> publicKey = {});

    // The verifier with the maker's key of this build (the CMake setting TESVAR_MAKER_PUBLIC_KEY, 64 hex
    // digits); unavailable when the build has none.
    static SupportCodeVerifier fromBuild();
    // 64 hex digits of a raw Ed25519 public key → its 32 bytes; none otherwise.
    static std::optional<std::vector<std::uint8_t>> parsePublicKeyHex(std::string_view hex);

    bool available() const noexcept { return publicKey_.size() == 32; }
    // Is signaturePart (URL-safe Base64 of 64 bytes, "=" optional) the maker's signature of payloadPart's bytes?
    // False when unavailable or malformed; never throws.
    bool verify(std::string_view payloadPart, std::string_view signaturePart) const noexcept;

private:
    std::vector<std::uint8_t> publicKey_;
};

// verify() with the build's key: whether the third part of a support reset code is the maker's signature of
// the second part.
bool supportResetCodeCheck(std::string_view payloadPart, std::string_view signaturePart);

}  // namespace tesvar
