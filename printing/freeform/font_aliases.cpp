/*
 * Writes the embedded alias rules to print-fonts.conf, with an include of the system configuration
 * placed ahead of them, and names that file in this process's environment.
 */
#include "printing/freeform/font_aliases.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "core/files/file_io.h"

namespace tesvar {

namespace embedded {
extern const std::string_view printFontAliases;
}

std::string_view printFontAliasRules() { return embedded::printFontAliases; }

std::optional<std::filesystem::path> installPrintFontAliases(const std::filesystem::path& folder) {
    const char* current = std::getenv("FONTCONFIG_FILE");
    // A variable set to an empty string counts as unset, and the overwriting setenv below then
    // replaces it.
    if (current && *current) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file = folder / "print-fonts.conf";
    std::string rules(printFontAliasRules());
    // The shipped file's own rules go after the system configuration, so they win over its aliases.
    const std::string open = "<fontconfig>";
    const auto at = rules.find(open);
    // Without the opening tag there is no place for the include, so neither the file nor the
    // environment is touched.
    if (at == std::string::npos) return std::nullopt;
    rules.insert(at + open.size(), "\n  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>");
    try {
        writeFileAtomically(file, rules, 0644);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    ::setenv("FONTCONFIG_FILE", file.c_str(), 1);
    return file;
}

}  // namespace tesvar
