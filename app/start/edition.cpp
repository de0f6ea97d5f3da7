/*
 * Reads the edition word from a text file, keeps one edition for the process and derives titles
 * and switched-off modules from an edition. readEdition passes the file's bytes through
 * editionFromText, so its result is one of kEditionKeys or nothing. setCurrentEdition stores what
 * it is given without checking it. The title and module functions work from their argument, not
 * from the stored value.
 */
#include "app/start/edition.h"

#include <fstream>
#include <iterator>
#include <mutex>

#include "core/files/program_files.h"
#include "core/format/untrusted_text.h"

namespace tesvar {
namespace {

// Comparing directly avoids std::isspace, which depends on the locale and is undefined for
// negative char values such as UTF-8 bytes may have.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// currentEdition reads this without a lock, so it must be set before other threads ask for it.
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
    // b and e close in on the word from both ends: for " Hotel\r\n" they stop at 1 and 6, leaving
    // "Hotel". Text of blanks alone ends with b equal to e and matches no key.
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
    // The first call wins even when it passes no edition; later values are ignored.
    std::call_once(gEditionSet, [&] { gEdition = std::move(edition); });
}

const std::optional<std::string>& currentEdition() { return gEdition; }

std::optional<std::string> editionBrandTitle(std::string_view edition) {
    for (const BrandRow& row : kBrandTitles)
        if (row.edition == edition) return std::string(row.title);
    return std::nullopt;
}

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
    // A module goes off unless its row names the edition. For "clinic", the clinic, insurance,
    // physio and crm modules stay on and the other seven are returned, in table order.
    // "accounting" and "hr" appear in no row, so all eleven are returned.
    for (const auto& m : kTradeModules) {
        bool runs = false;
        for (std::string_view e : m.editions) runs = runs || e == key;
        if (!runs) off.emplace_back(m.module);
    }
    return off;
}

}  // namespace tesvar
