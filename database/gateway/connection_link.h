#pragma once
// The connection link: the one text that carries a data server's address, the access key, the company
// database identifier and, for a branch, its name — "https://host/data#company=…&key=…&branch=…" ("?" may
// stand for "#"). Also the names under which access keys are kept in the device secret store.

#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

struct ServerLink {
    std::string url;  // without trailing "/"
    std::string apiKey;
    std::string company;
    std::string branch;  // may be empty
    bool operator==(const ServerLink&) const = default;
};

// None for any text that is not a complete link (no address with scheme and host, no key or no company).
std::optional<ServerLink> parseConnectionLink(std::string_view text);

// The link text for a server link: the address, "#", then company, key and branch (when there is one),
// each value percent-encoded. parseConnectionLink reads it back unchanged.
std::string buildConnectionLink(const ServerLink& link);

// kind + "." + the first 32 lower-case hex characters of SHA-256(url + "|" + company). url and company are
// used exactly as given.
std::string secretKeyName(std::string_view kind, std::string_view url, std::string_view company);

}  // namespace tesvar
