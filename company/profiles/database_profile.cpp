/*
 * Converts a profile to its stored JSON map and back, and derives its identity, year and shown
 * title. Reading tolerates odd input by falling back to defaults instead of failing on a missing
 * member. The shown title takes the year from the profile or, failing that, from the file's base
 * name. The map carries the key as it stands in memory; ProfileStore blanks it for remote profiles
 * before storing, so a map made here should reach the preferences through that class.
 */
#include "company/profiles/database_profile.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tesvar {
namespace {

using Json = nlohmann::ordered_json;

// Absent and null members read as empty. Any other value that is not a string comes back as its
// JSON text, so a company stored as the number 12 reads as "12".
std::string textOf(const Json& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view dbModeName(DbMode mode) {
    switch (mode) {
    case DbMode::local: return "local";
    case DbMode::shared: return "shared";
    case DbMode::remote: return "remote";
    }
    // Reached just for a value outside the enumerators. Without a default label, compilers can
    // warn when a new mode has no case here.
    return "local";
}

std::string DatabaseProfile::identity() const { return mode == DbMode::remote ? baseUrl + "|" + company : path; }

bool DatabaseProfile::isComplete() const { return mode == DbMode::remote ? !baseUrl.empty() : !path.empty(); }

// An unset optional keeps the field, while one that holds an empty string clears it.
DatabaseProfile DatabaseProfile::copyWith(const Changes& c) const {
    DatabaseProfile p = *this;
    if (c.year) p.year = *c.year;
    if (c.title) p.title = *c.title;
    if (c.path) p.path = *c.path;
    if (c.baseUrl) p.baseUrl = *c.baseUrl;
    if (c.apiKey) p.apiKey = *c.apiKey;
    if (c.company) p.company = *c.company;
    return p;
}

Json databaseProfileToMap(const DatabaseProfile& p) {
    // ordered_json keeps insertion order, so reordering these assignments would change the stored
    // text.
    Json m = Json::object();
    m["title"] = p.title;
    m["year"] = p.year;
    m["mode"] = std::string(dbModeName(p.mode));
    m["path"] = p.path;
    m["baseUrl"] = p.baseUrl;
    m["apiKey"] = p.apiKey;
    m["company"] = p.company;
    m["offlineFirst"] = p.offlineFirst;
    m["mirrorPath"] = p.mirrorPath;
    return m;
}

DatabaseProfile databaseProfileFromMap(const Json& map) {
    DatabaseProfile p;
    // Anything but an object gives the default profile: local without a path, which isComplete()
    // rejects.
    if (!map.is_object()) return p;
    p.title = textOf(map, "title");
    // 2024.9 becomes 2024, while the quoted text "2024" is no number and leaves 0. NaN and
    // infinity are caught because casting them to an integer is undefined.
    if (auto it = map.find("year"); it != map.end() && it->is_number()) {
        const double y = it->get<double>();
        p.year = std::isfinite(y) ? static_cast<std::int64_t>(y) : 0;
    }
    const std::string mode = textOf(map, "mode");
    p.mode = mode == "shared" ? DbMode::shared : mode == "remote" ? DbMode::remote : DbMode::local;
    p.path = textOf(map, "path");
    p.baseUrl = textOf(map, "baseUrl");
    p.apiKey = textOf(map, "apiKey");
    p.company = textOf(map, "company");
    auto off = map.find("offlineFirst");
    // A quoted "false" or the number 0 is not a boolean, so both still read as true.
    p.offlineFirst = !(off != map.end() && off->is_boolean() && !off->get<bool>());
    p.mirrorPath = textOf(map, "mirrorPath");
    return p;
}

// An entry whose key was already blanked answers false, so it is not rewritten at every load.
bool storedProfileHasPlainApiKey(const Json& map) {
    return map.is_object() && textOf(map, "mode") == "remote" && map.contains("apiKey") && map["apiKey"].is_string() &&
           !map["apiKey"].get<std::string>().empty();
}

std::string profileFileBaseName(const DatabaseProfile& p) {
    if (p.mode == DbMode::remote || p.path.empty()) return {};
    // Both separators are accepted on every system: "C:\data\Main 2024.DB" gives "Main 2024".
    const std::size_t cut = p.path.find_last_of("/\\");
    std::string base = cut == std::string::npos ? p.path : p.path.substr(cut + 1);
    if (base.size() >= 3) {
        std::string tail = base.substr(base.size() - 3);
        for (char& c : tail)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (tail == ".db") base.resize(base.size() - 3);
    }
    return base;
}

int yearInText(std::string_view text) {
    for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
        if (text[i] != '2' || text[i + 1] != '0' || !isDigit(text[i + 2]) || !isDigit(text[i + 3])) continue;
        // The digit tests on both sides reject parts of longer numbers: "12024" and "20245" both
        // give 0. In "2023-2024" the first match, 2023, wins.
        if (i > 0 && isDigit(text[i - 1])) continue;
        if (i + 4 < text.size() && isDigit(text[i + 4])) continue;
        return (text[i + 2] - '0') * 10 + (text[i + 3] - '0') + 2000;
    }
    return 0;
}

// A remote profile has no base name, so without a stored year its result is 0.
std::int64_t profileYear(const DatabaseProfile& p) { return p.year > 0 ? p.year : yearInText(profileFileBaseName(p)); }

std::string connectionProfileTitle(const DatabaseProfile& p) {
    const std::string name(trimmed(p.title));
    const std::int64_t y = profileYear(p);
    const std::string yearText = std::to_string(y);
    const std::string base = profileFileBaseName(p);
    if (!name.empty()) {
        // The title "Main" with the year 2024 gets the year appended; "Main 2024" already contains
        // it and stays as it is. Without a year, the file's base name tells apart profiles that
        // share a title.
        if (y >= 1) return name.find(yearText) == std::string::npos ? name + " — السنة " + yearText : name;
        if (!base.empty() && base != name) return name + " — " + base;
        return name;
    }
    if (p.mode == DbMode::remote) return !p.company.empty() ? p.company : p.baseUrl;
    // A path whose base name is empty, such as a file called just ".db", is shown whole so that
    // the title is not blank.
    const std::string text = base.empty() ? p.path : base;
    if (y > 0 && text.find(yearText) == std::string::npos) return text + " — السنة " + yearText;
    return text;
}

}  // namespace tesvar
