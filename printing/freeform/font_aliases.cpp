#include "printing/freeform/font_aliases.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace tesvar {

namespace embedded {
extern const std::string_view printFontAliases;
}

std::string_view printFontAliasRules() { return embedded::printFontAliases; }

std::optional<std::filesystem::path> installPrintFontAliases(const std::filesystem::path& folder) {
    const char* current = std::getenv("FONTCONFIG_FILE");
    if (current && *current) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file = folder / "print-fonts.conf";
    std::string rules(printFontAliasRules());
    // The shipped file's own rules go after the system configuration, so they win over its aliases.
    const std::string open = "<fontconfig>";
    const auto at = rules.find(open);
    if (at == std::string::npos) return std::nullopt;
    rules.insert(at + open.size(), "\n  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>");
    const std::filesystem::path temporary = folder / "print-fonts.conf.part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << rules;
        if (!out) return std::nullopt;
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) return std::nullopt;
    ::setenv("FONTCONFIG_FILE", file.c_str(), 1);
    return file;
}

}  // namespace tesvar
