#pragma once
// The few cryptographic steps the shared kit needs, over OpenSSL.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar::crypto {

using Bytes = std::vector<std::uint8_t>;
using Digest = std::array<std::uint8_t, 32>;

Digest sha256(const std::uint8_t* data, std::size_t size);
Digest sha256(std::string_view bytes);
// Lower-case hexadecimal (64 characters).
std::string sha256Hex(const std::uint8_t* data, std::size_t size);
std::string sha256Hex(std::string_view bytes);
std::string toHex(const std::uint8_t* data, std::size_t size);

// Bytes from the secure random source; throws std::runtime_error when it fails.
Bytes randomBytes(std::size_t count);
// A value in [0, bound) without modulo bias.
std::uint32_t randomBelow(std::uint32_t bound);

// HKDF with SHA-256.
Bytes hkdfSha256(const Bytes& key, std::string_view salt, std::string_view info, std::size_t length);

// AES-256-GCM with a 12-byte nonce and a 16-byte tag: the cipher text followed by the tag. Throws
// std::runtime_error when the cipher fails.
Bytes aesGcmSeal(const std::uint8_t* key32, const std::uint8_t* nonce12, const std::uint8_t* plain, std::size_t size,
                 std::string_view associatedData = {});
// None when the tag does not match (other key, other data, other associated data) or the input is short.
std::optional<Bytes> aesGcmOpen(const std::uint8_t* key32, const std::uint8_t* nonce12, const std::uint8_t* sealed,
                                std::size_t size, std::string_view associatedData = {});

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(const std::uint8_t* data, std::size_t size);

}  // namespace tesvar::crypto
