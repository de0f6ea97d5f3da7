#pragma once
// Base64 in the two alphabets the stored formats use: standard (media contents, password digests) and URL-safe
// (secret file names, sealed values, signed codes), on OpenSSL's codec. Decoding is strict: a character outside
// the alphabet, white space, a misplaced "=", a length that no encoding gives, or leftover bits that are not
// zero (so each byte string has exactly one text) is refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

enum class Base64Padding { required, optional };

std::string encodeBase64(const std::uint8_t* data, std::size_t size);
std::string encodeBase64(std::string_view bytes);
std::string encodeBase64(const std::vector<std::uint8_t>& bytes);
// Standard alphabet; the "=" padding required unless `padding` says it may be left out.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text, Base64Padding padding = Base64Padding::required);

// URL-safe alphabet ("-" and "_"); with padding unless `pad` is false.
std::string encodeBase64Url(const std::uint8_t* data, std::size_t size, bool pad = true);
std::string encodeBase64Url(std::string_view bytes, bool pad = true);
// Accepts the text with or without its "=" padding.
std::optional<std::vector<std::uint8_t>> decodeBase64Url(std::string_view text);

}  // namespace tesvar
