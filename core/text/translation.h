#pragma once
// The one translation function of the application: every user text is written in Arabic and passed through
// tr(), which gives its English text when the interface language is English. The English forms come from
// an exact-text table, a pattern table whose "{}" placeholders carry numbers and names over, and a small
// dictionary filled when a company is opened (the units' Latin names).

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/format/sentence.h"  // the message builder that the pattern stage fills with

namespace tesvar {

// "ar" or "en".
std::string uiLanguage();
void setUiLanguage(std::string_view language);

// The English text of an Arabic text when the interface is English; the text unchanged otherwise.
std::string tr(std::string_view arabic);
// The same for a text that reads differently in one place (عرض is "Show" on a button and "Width" beside a
// size): the exact row "context|arabic" when the tables have one, else tr(arabic).
std::string tr(std::string_view context, std::string_view arabic);
// The currency after an amount on a screen: the riyal (the code "SAR", or no code) as «ر.س» in Arabic and
// "SAR" in English; any other code as it is stored. Stored data and the e-invoice keep the code itself.
std::string shownCurrency(std::string_view code);
// The Arabic-to-English lookup itself, whatever the interface language.
std::string translateToEnglish(std::string_view arabic);
// The pattern stage alone: the filled English template of the first pattern that matches the whole text.
std::optional<std::string> translateByPattern(std::string_view arabic);
// Replaces the run-time dictionary, consulted before the fixed tables.
void setRuntimeDictionary(std::map<std::string, std::string> dictionary);

// The translation tables and their lookups. The application uses one process-wide instance built from the
// tables shipped in the program; tests build their own from small texts.
class TranslationTables {
public:
    // Both texts are lines "arabic<TAB>english"; "\n", "\t" and "\\" stand for a line break, a tab and a
    // backslash; empty lines and lines starting with "#" are skipped.
    TranslationTables(std::string_view exactText, std::string_view patternText);

    std::string translate(std::string_view text) const;
    std::optional<std::string> translateByPattern(std::string_view text) const;
    void setRuntimeDictionary(std::map<std::string, std::string> dictionary);

    std::size_t exactCount() const noexcept { return exact_.size(); }
    std::size_t patternCount() const noexcept { return patterns_.size(); }
    // How many times the pattern list was scanned: a text asked for twice is scanned once.
    std::size_t patternScans() const;

    struct Pattern {
        std::vector<std::string> parts;  // the literal pieces around the placeholders
        std::string templateText;        // English, with the same number of "{}"
        std::size_t expressionLength = 0;
    };

private:
    std::optional<std::string> lookupWhole(std::string_view text) const;

    std::unordered_map<std::string, std::string> exact_;
    std::vector<Pattern> patterns_;  // longest expression first

    mutable std::mutex mutex_;  // guards runtime_, cache_ and scans_
    std::shared_ptr<const std::map<std::string, std::string>> runtime_;
    mutable std::unordered_map<std::string, std::optional<std::string>> cache_;
    mutable std::size_t scans_ = 0;
};

// The shipped tables, loaded once.
TranslationTables& translationTables();

}  // namespace tesvar
