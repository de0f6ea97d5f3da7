/*
 * Hashes the prefixed password in one OpenSSL call and writes the bytes as hexadecimal text.
 */
#include "access/users/password_digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace tesvar {

std::string passwordDigest(std::string_view password) {
    const std::string input = "zubol::" + std::string(password);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failure throws, so no caller can store a partial digest.
    if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0x3f becomes "3f".
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0f];
    }
    return text;
}

}  // namespace tesvar
