/*
 * Wraps OpenSSL's EVP, hash and random calls in functions that take and return byte vectors, and
 * adds a hex writer and a UTF-8 check in plain code. The functions share no state: an OpenSSL
 * context lives for one call and is freed by its unique_ptr, on a throw as well. Sealing and key
 * derivation report failure by throwing, while opening returns an empty optional, so a caller must
 * test it before using the bytes. DataProtection chains them: random key file, derived key, then
 * sealing under a fresh nonce.
 */
#include "core/secrets/crypto.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace tesvar::crypto {

Digest sha256(const std::uint8_t* data, std::size_t size) {
    Digest d;
    SHA256(data, size, d.data());
    return d;
}

Digest sha256(std::string_view bytes) { return sha256(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()); }

// Writes the high four bits of each byte first, so 0xAF becomes "af".
std::string toHex(const std::uint8_t* data, std::size_t size) {
    static const char* hex = "0123456789abcdef";
    std::string s;
    s.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        s.push_back(hex[data[i] >> 4]);
        s.push_back(hex[data[i] & 15]);
    }
    return s;
}

std::string sha256Hex(const std::uint8_t* data, std::size_t size) {
    const Digest d = sha256(data, size);
    return toHex(d.data(), d.size());
}

std::string sha256Hex(std::string_view bytes) {
    return sha256Hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

Bytes randomBytes(std::size_t count) {
    Bytes b(count);
    // A count of zero returns an empty vector without asking the random source.
    if (count && RAND_bytes(b.data(), static_cast<int>(count)) != 1) throw std::runtime_error("secure random source failed");
    return b;
}

// The bound must be above zero, since it is a divisor here.
std::uint32_t randomBelow(std::uint32_t bound) {
    // The largest usable multiple of bound: for 10 it is 4294967290, so the draws 4294967290 to
    // 4294967295 are thrown away and each remainder 0 to 9 stays equally likely.
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    while (true) {
        const Bytes b = randomBytes(4);
        const std::uint32_t v = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
        if (v < limit) return v % bound;
    }
}

Bytes hkdfSha256(const Bytes& key, std::string_view salt, std::string_view info, std::size_t length) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                    EVP_PKEY_CTX_free);
    Bytes out(length);
    std::size_t outLen = length;
    // The digest, salt, key and info must all be set before the derive step; the same four inputs
    // always give the same bytes, which lets a key be derived again instead of stored.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), reinterpret_cast<const unsigned char*>(salt.data()),
                                    static_cast<int>(salt.size())) <= 0 ||
        EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), key.data(), static_cast<int>(key.size())) <= 0 ||
        EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), reinterpret_cast<const unsigned char*>(info.data()),
                                    static_cast<int>(info.size())) <= 0 ||
        EVP_PKEY_derive(ctx.get(), out.data(), &outLen) <= 0 || outLen != length)
        throw std::runtime_error("key derivation failed");
    return out;
}

namespace {
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
}

// The key must be 32 bytes and the nonce 12, as neither length is passed in. A nonce must not be
// used twice with one key, or GCM loses its protection.
Bytes aesGcmSeal(const std::uint8_t* key, const std::uint8_t* nonce, const std::uint8_t* plain, std::size_t size,
                 std::string_view aad) {
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    Bytes out(size + 16);
    int len = 0;
    int total = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key, nonce) != 1)
        throw std::runtime_error("cipher failed");
    // A null output pointer marks the input as associated data: authenticated, but not part of the
    // result.
    if (!aad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                                          static_cast<int>(aad.size())) != 1)
        throw std::runtime_error("cipher failed");
    if (size && EVP_EncryptUpdate(ctx.get(), out.data(), &len, plain, static_cast<int>(size)) != 1)
        throw std::runtime_error("cipher failed");
    // With an empty plain text, len may still hold the associated data's length from the call
    // above, so it must not be counted.
    total = size ? len : 0;
    if (EVP_EncryptFinal_ex(ctx.get(), out.data() + total, &len) != 1) throw std::runtime_error("cipher failed");
    total += len;
    // The tag exists only after the final step. Five plain bytes give 5 + 16 = 21 bytes.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out.data() + total) != 1)
        throw std::runtime_error("cipher failed");
    out.resize(static_cast<std::size_t>(total) + 16);
    return out;
}

std::optional<Bytes> aesGcmOpen(const std::uint8_t* key, const std::uint8_t* nonce, const std::uint8_t* sealed,
                                std::size_t size, std::string_view aad) {
    // Exactly 16 bytes is a tag alone, which can open to an empty vector, distinct from no result.
    if (size < 16) return std::nullopt;
    const std::size_t cipherSize = size - 16;
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    Bytes out(cipherSize + 16);
    int len = 0;
    int total = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key, nonce) != 1)
        return std::nullopt;
    if (!aad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                                          static_cast<int>(aad.size())) != 1)
        return std::nullopt;
    if (cipherSize && EVP_DecryptUpdate(ctx.get(), out.data(), &len, sealed, static_cast<int>(cipherSize)) != 1)
        return std::nullopt;
    total = cipherSize ? len : 0;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, const_cast<std::uint8_t*>(sealed + cipherSize)) != 1)
        return std::nullopt;
    // The tag is checked here, so it has to be set beforehand; until this succeeds the decrypted
    // bytes are unverified and must not leave the function.
    if (EVP_DecryptFinal_ex(ctx.get(), out.data() + total, &len) != 1) return std::nullopt;
    total += len;
    out.resize(static_cast<std::size_t>(total));
    return out;
}

bool isValidUtf8(const std::uint8_t* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t cp;
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        // The last continuation byte must lie inside the input: a three-byte lead at index 0 with
        // n = 2 gives 0 + 2 >= 2 and is refused before any read past the end.
        if (i + static_cast<std::size_t>(extra) >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Smallest code point per number of continuation bytes. C0 AF decodes to 0x2F, below 0x80,
        // so it is refused as overlong.
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

}  // namespace tesvar::crypto
