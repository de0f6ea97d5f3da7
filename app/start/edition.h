#pragma once
// The edition the program ships as: it decides the window title, the brand title and which modules a new
// company starts with.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

// The seven edition keys.
inline constexpr std::string_view kEditionKeys[] = {"accounting", "restaurant", "hotel", "clinic",
                                                    "hospital",   "umrah",      "hr"};

// The edition named by an edition file's bytes: strict UTF-8, trimmed, lower-cased, and exactly one of the
// seven keys; anything else gives no edition.
std::optional<std::string> editionFromText(std::string_view bytes);
// The edition named by the file at the path; a missing or unreadable file gives no edition. Never throws.
std::optional<std::string> readEdition(const std::string& editionFilePath);

// The edition file among the read-only files of a program in that folder: <program folder>/assets/edition.txt
// in a build tree, <prefix>/share/tesvar/edition.txt once installed.
std::string editionFilePathBeside(const std::string& programFolder);

// Set once at start-up, fixed for the life of the process.
void setCurrentEdition(std::optional<std::string> edition);
const std::optional<std::string>& currentEdition();

// The Arabic brand title of an edition ("تسفار للفنادق" …), or none for an unknown key.
std::optional<std::string> editionBrandTitle(std::string_view edition);
// The program's version number ("0.1"), from the build.
std::string programVersion();

// The window title: the edition's brand title, "تسفار — نظام المحاسبة والمستودعات" without an edition.
// Never translated.
std::string windowTitleFor(const std::optional<std::string>& edition);

// The module keys a new company of this edition starts with switched off: the trades of the other editions
// (a shop, the accounting edition or none, runs no clinic, hotel, restaurant or CRM). The trading, stock,
// accounting and general modules start on in every edition; anything off can be switched on in the settings.
std::vector<std::string> newCompanyModulesOff(const std::optional<std::string>& edition);

}  // namespace tesvar
