#include "core/files/base64.h"

#include <openssl/evp.h>

#include <limits>

namespace tesvar {
namespace {

std::string standardEncoding(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max() / 4 * 3)) throw std::length_error("base64: too large");
    std::string out(4 * ((size + 2) / 3) + 1, '\0');  // EVP_EncodeBlock writes a terminating NUL
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

bool isStandardDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The strict decoding of a standard-alphabet text that has its padding. OpenSSL's block decoder passes over
// white space at the ends and decodes the padding as zero bytes, and takes leftover bits as they come; the
// checks around it make it strict.
std::optional<std::vector<std::uint8_t>> decodePadded(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pads = 0;
    while (pads < text.size() && pads < 2 && text[text.size() - 1 - pads] == '=') ++pads;
    for (std::size_t i = 0; i < text.size() - pads; ++i)
        if (!isStandardDigit(text[i])) return std::nullopt;
    if (text.empty()) return std::vector<std::uint8_t>{};
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    std::vector<std::uint8_t> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0 || static_cast<std::size_t>(n) < pads) return std::nullopt;
    out.resize(static_cast<std::size_t>(n) - pads);
    // Leftover bits that are not zero would give a second text for the same bytes.
    if (standardEncoding(out.data(), out.size()) != text) return std::nullopt;
    return out;
}

// `text` without "=" and with the padding a complete quantum needs, or none for a length no encoding gives.
std::optional<std::string> withPadding(std::string_view body) {
    if (body.size() % 4 == 1) return std::nullopt;
    std::string padded(body);
    padded.append((4 - body.size() % 4) % 4, '=');
    return padded;
}

// The text with its padding, when it may have been left out: "=" only at the end, and only as many as
// complete the last quantum.
std::optional<std::string> completedPadding(std::string_view text) {
    std::size_t end = text.size();
    std::size_t pads = 0;
    while (end > 0 && text[end - 1] == '=' && pads < 2) --end, ++pads;
    if (pads > 0) {
        if (text.size() % 4 != 0) return std::nullopt;
        return std::string(text);
    }
    return withPadding(text.substr(0, end));
}

}  // namespace

std::string encodeBase64(const std::uint8_t* data, std::size_t size) { return standardEncoding(data, size); }
std::string encodeBase64(std::string_view bytes) {
    return encodeBase64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
std::string encodeBase64(const std::vector<std::uint8_t>& bytes) { return encodeBase64(bytes.data(), bytes.size()); }

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text, Base64Padding padding) {
    if (padding == Base64Padding::required) return decodePadded(text);
    const auto padded = completedPadding(text);
    if (!padded) return std::nullopt;
    return decodePadded(*padded);
}

std::string encodeBase64Url(const std::uint8_t* data, std::size_t size, bool pad) {
    std::string out = standardEncoding(data, size);
    for (char& c : out) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    if (!pad)
        while (!out.empty() && out.back() == '=') out.pop_back();
    return out;
}
std::string encodeBase64Url(std::string_view bytes, bool pad) {
    return encodeBase64Url(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), pad);
}

std::optional<std::vector<std::uint8_t>> decodeBase64Url(std::string_view text) {
    // Into the standard alphabet; a standard-only digit ("+", "/") is no URL-safe text.
    std::string standard(text);
    for (char& c : standard) {
        if (c == '+' || c == '/') return std::nullopt;
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
    }
    return decodeBase64(standard, Base64Padding::optional);
}

}  // namespace tesvar
