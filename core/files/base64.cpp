#include "core/files/base64.h"

#include <array>

namespace tesvar {
namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(const std::uint8_t* d, std::size_t n, const char* alphabet, bool pad) {
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    if (n - i == 1) {
        const std::uint32_t v = d[i] << 16;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        if (pad) out += "==";
    } else if (n - i == 2) {
        const std::uint32_t v = (d[i] << 16) | (d[i + 1] << 8);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        if (pad) out.push_back('=');
    }
    return out;
}

std::array<int, 256> table(const char* alphabet) {
    std::array<int, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
    return t;
}

// `padding`: required (standard), optional (URL-safe).
std::optional<std::vector<std::uint8_t>> decode(std::string_view s, const std::array<int, 256>& t, bool paddingRequired) {
    std::size_t end = s.size();
    std::size_t pads = 0;
    while (end > 0 && s[end - 1] == '=' && pads < 2) --end, ++pads;
    if (pads > 0 && s.size() % 4 != 0) return std::nullopt;
    if (paddingRequired && s.size() % 4 != 0) return std::nullopt;
    const std::string_view body = s.substr(0, end);
    if (body.size() % 4 == 1) return std::nullopt;
    if (pads > 0 && (body.size() + pads) % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(body.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : body) {
        const int v = t[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    // Leftover bits must be zero, or two texts would decode to the same bytes.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace

std::string encodeBase64(const std::uint8_t* data, std::size_t size) { return encode(data, size, kStandard, true); }
std::string encodeBase64(std::string_view bytes) {
    return encodeBase64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
std::string encodeBase64(const std::vector<std::uint8_t>& bytes) { return encodeBase64(bytes.data(), bytes.size()); }

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    static const auto t = table(kStandard);
    return decode(text, t, true);
}

std::string encodeBase64Url(const std::uint8_t* data, std::size_t size, bool pad) { return encode(data, size, kUrl, pad); }
std::string encodeBase64Url(std::string_view bytes, bool pad) {
    return encodeBase64Url(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), pad);
}

std::optional<std::vector<std::uint8_t>> decodeBase64Url(std::string_view text) {
    static const auto t = table(kUrl);
    return decode(text, t, false);
}

}  // namespace tesvar
