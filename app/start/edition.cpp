#include "app/start/edition.h"

#include <fstream>
#include <iterator>
#include <mutex>

#include "app/start/program_version.h"
#include "core/files/program_files.h"

namespace tesvar {
namespace {

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::optional<std::string> gEdition;
std::once_flag gEditionSet;

struct BrandRow {
    std::string_view edition;
    std::string_view title;
};
constexpr BrandRow kBrandTitles[] = {
    {"accounting", "تسفار للمحاسبة"}, {"restaurant", "تسفار للمطاعم"},       {"hotel", "تسفار للفنادق"},
    {"clinic", "تسفار للعيادات"},     {"hospital", "تسفار للمستشفيات"},     {"umrah", "تسفار للعمرة والحج"},
    {"hr", "تسفار للموارد البشرية"},
};

}  // namespace

std::optional<std::string> editionFromText(std::string_view bytes) {
    if (!isValidUtf8(bytes)) return std::nullopt;
    std::size_t b = 0, e = bytes.size();
    while (b < e && isBlank(bytes[b])) ++b;
    while (e > b && isBlank(bytes[e - 1])) --e;
    std::string word(bytes.substr(b, e - b));
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view key : kEditionKeys)
        if (word == key) return word;
    return std::nullopt;
}

std::optional<std::string> readEdition(const std::string& editionFilePath) {
    try {
        std::ifstream in(editionFilePath, std::ios::binary);
        if (!in) return std::nullopt;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return editionFromText(bytes);
    } catch (...) {
        return std::nullopt;
    }
}

std::string editionFilePathBeside(const std::string& programFolder) {
    return (programAssetsFolder(programFolder) / "edition.txt").string();
}

void setCurrentEdition(std::optional<std::string> edition) {
    std::call_once(gEditionSet, [&] { gEdition = std::move(edition); });
}

const std::optional<std::string>& currentEdition() { return gEdition; }

std::optional<std::string> editionBrandTitle(std::string_view edition) {
    for (const BrandRow& row : kBrandTitles)
        if (row.edition == edition) return std::string(row.title);
    return std::nullopt;
}

std::string programVersion() { return kProgramVersionNumber; }

std::string windowTitleFor(const std::optional<std::string>& edition) {
    if (edition) {
        if (auto title = editionBrandTitle(*edition)) return *title;
    }
    return "تسفار — نظام المحاسبة والمستودعات";
}

std::vector<std::string> newCompanyModulesOff(const std::optional<std::string>& edition) {
    // The modules of a trade, each with the editions that run it.
    static const struct {
        const char* module;
        std::vector<std::string_view> editions;
    } kTradeModules[] = {
        {"restaurant", {"restaurant"}},
        {"kitchen", {"restaurant"}},
        {"hotel", {"hotel"}},
        {"property", {"hotel"}},
        {"tourism", {"hotel"}},
        {"clinic", {"clinic", "hospital"}},
        {"insurance", {"clinic", "hospital"}},
        {"physio", {"clinic", "hospital"}},
        {"hospital", {"hospital"}},
        {"crm", {"clinic", "hospital", "umrah"}},
        {"umrah", {"umrah"}},
    };
    std::vector<std::string> off;
    const std::string_view key = edition ? std::string_view(*edition) : std::string_view();
    for (const auto& m : kTradeModules) {
        bool runs = false;
        for (std::string_view e : m.editions) runs = runs || e == key;
        if (!runs) off.emplace_back(m.module);
    }
    return off;
}

}  // namespace tesvar
