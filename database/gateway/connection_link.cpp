/*
 * Turns pasted text into a server link and a server link back into text, and derives the name an
 * access key is stored under. Parsing trims the text, cuts it at the first "#" or "?", lets curl
 * judge the address, then splits the rest into pairs before decoding them. Building escapes each
 * value with the inverse of that decoding, so the two must change together. No state is kept
 * between calls.
 */
#include "database/gateway/connection_link.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <cctype>
#include <vector>

namespace tesvar {
namespace {

std::string_view trimBlank(std::string_view s) {
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Gives 0 to 15, or -1 for a character that is no hex digit; decodeComponent relies on the -1 to
// refuse an escape.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-escapes decoded and "+" read as a space; none for a broken escape.
std::optional<std::string> decodeComponent(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both digits must lie inside the text: "%4" at the end is refused, "%41" gives 4 * 16
            // + 1 = 65, "A".
            if (i + 2 >= s.size()) return std::nullopt;
            const int hi = hexDigit(s[i + 1]);
            const int lo = hexDigit(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string encodeComponent(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        // Works byte by byte, so a UTF-8 letter becomes several escapes. A space becomes "%20" and
        // "+" becomes "%2B", which keeps decodeComponent from reading a real plus as a space.
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

bool hasSchemeAndHost(const std::string& url) {
    CURLU* h = curl_url();
    if (!h) return false;
    bool ok = false;
    if (curl_url_set(h, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        // Both start null because a failed get may leave them unset, and curl_free accepts null.
        // Strings that curl hands out belong to the caller.
        char* scheme = nullptr;
        char* host = nullptr;
        ok = curl_url_get(h, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
             curl_url_get(h, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(h);
    return ok;
}

}  // namespace

std::optional<ServerLink> parseConnectionLink(std::string_view text) {
    const std::string_view t = trimBlank(text);
    const auto sep = t.find_first_of("#?");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    std::string url(t.substr(0, sep));
    while (!url.empty() && url.back() == '/') url.pop_back();
    // Without "://" curl would guess a scheme; a link must name its own.
    if (url.find("://") == std::string::npos || !hasSchemeAndHost(url)) return std::nullopt;

    ServerLink link;
    link.url = url;
    std::string_view query = t.substr(sep + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        // Splitting comes before decoding, so an escaped "&" or "=" stays part of its value. Only
        // the first "=" divides: "key=a=b" gives the value "a=b", and a pair without "=" has an
        // empty value.
        const auto name = decodeComponent(pair.substr(0, eq));
        const auto value = decodeComponent(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (!name || !value) return std::nullopt;
        const std::string v(trimBlank(*value));
        // A repeated name overwrites the earlier value, and unknown names are ignored, though a
        // broken escape in one still refuses the whole link.
        if (*name == "key") link.apiKey = v;
        else if (*name == "company") link.company = v;
        else if (*name == "branch") link.branch = v;
    }
    // Values were trimmed after decoding, so a key or company of blanks alone counts as absent
    // here. The branch may stay empty.
    if (link.apiKey.empty() || link.company.empty()) return std::nullopt;
    return link;
}

std::string buildConnectionLink(const ServerLink& link) {
    std::string url = link.url;
    while (!url.empty() && url.back() == '/') url.pop_back();
    std::string out = url + "#company=" + encodeComponent(link.company) + "&key=" + encodeComponent(link.apiKey);
    if (!link.branch.empty()) out += "&branch=" + encodeComponent(link.branch);
    return out;
}

std::string secretKeyName(std::string_view kind, std::string_view url, std::string_view company) {
    std::string input;
    input.append(url).append("|").append(company);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // Each byte gives two characters, so the loop stops after 16 digest bytes. A trailing "/" on
    // the url changes the name, so callers must pass the same form when storing and looking up.
    for (unsigned int i = 0; i < length && hex.size() < 32; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 15]);
    }
    return std::string(kind) + "." + hex;
}

}  // namespace tesvar
