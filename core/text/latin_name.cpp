/*
 * Turns a name into Latin letters in two passes: the text is first cut into words, then each word
 * is looked up in a fixed table and, failing that, spelled out by the letter table with its first
 * letter raised. Words that come out empty are skipped while the result is joined. The name table
 * is built on first use and not changed afterwards, so calls share nothing that can vary.
 */
#include "core/text/latin_name.h"

#include <utility>
#include <vector>

#include "core/format/utf8.h"

namespace tesvar {
namespace {

// Words are matched byte for byte, which is why the spellings with and without hamza (أحمد, احمد)
// each have a row. The values are used as written, so "bin" and "bint" stay lower-case inside a
// name.
const std::vector<std::pair<std::string_view, std::string_view>>& latinNameTable() {
    static const std::vector<std::pair<std::string_view, std::string_view>> table = {
        {"محمد", "Mohammed"},       {"أحمد", "Ahmed"},        {"احمد", "Ahmed"},         {"عبدالله", "Abdullah"},
        {"عبد", "Abdul"},           {"الله", "Allah"},        {"عبدالرحمن", "Abdulrahman"}, {"عبدالعزيز", "Abdulaziz"},
        {"خالد", "Khalid"},         {"فهد", "Fahad"},         {"سعود", "Saud"},          {"فيصل", "Faisal"},
        {"سلطان", "Sultan"},        {"تركي", "Turki"},        {"علي", "Ali"},            {"عمر", "Omar"},
        {"يوسف", "Yousef"},         {"إبراهيم", "Ibrahim"},   {"ابراهيم", "Ibrahim"},    {"سارة", "Sarah"},
        {"نورة", "Noura"},          {"فاطمة", "Fatimah"},     {"مريم", "Maryam"},        {"عائشة", "Aisha"},
        {"سلمان", "Salman"},        {"ناصر", "Nasser"},       {"بن", "bin"},             {"بنت", "bint"},
    };
    return table;
}

// The views point at string literals and so outlive the call. Several letters share one group (ث
// and ذ both give "th"), so the Arabic cannot be recovered from the result. An empty view drops
// the character.
std::string_view latinLetterOf(char32_t c) {
    switch (c) {
    case U'ا': return "a";
    case U'أ': return "a";
    case U'إ': return "e";
    case U'آ': return "aa";
    case U'ب': return "b";
    case U'ت': return "t";
    case U'ث': return "th";
    case U'ج': return "j";
    case U'ح': return "h";
    case U'خ': return "kh";
    case U'د': return "d";
    case U'ذ': return "th";
    case U'ر': return "r";
    case U'ز': return "z";
    case U'س': return "s";
    case U'ش': return "sh";
    case U'ص': return "s";
    case U'ض': return "d";
    case U'ط': return "t";
    case U'ظ': return "z";
    case U'ع': return "a";
    case U'غ': return "gh";
    case U'ف': return "f";
    case U'ق': return "q";
    case U'ك': return "k";
    case U'ل': return "l";
    case U'م': return "m";
    case U'ن': return "n";
    case U'ه': return "h";
    case U'و': return "w";
    case U'ي': return "y";
    case U'ى': return "a";
    case U'ة': return "a";
    case U'ء': return "";
    case U'ئ': return "e";
    case U'ؤ': return "o";
    default: return {};
    }
}

std::string latinCapitalised(std::string word) {
    if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

bool latinIsSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xA0; }

}  // namespace

// No vowels are supplied beyond the letters written: "رحمن" gives "rhmn".
std::string transliterateArabicWord(std::string_view word) {
    std::string out;
    for (std::size_t p = 0; p < word.size();) {
        const char32_t c = utf8::next(word, p);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out += latinLetterOf(c);
    }
    return out;
}

std::string transliterateArabicName(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    for (std::size_t p = 0; p < text.size();) {
        const std::size_t start = p;
        const char32_t c = utf8::next(text, p);
        if (latinIsSpace(c)) {
            if (!current.empty()) words.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is collected.
            current.clear();
        } else {
            // The original bytes are copied, not the decoded character, so that the word can be
            // compared with the table.
            current.append(text.substr(start, p - start));
        }
    }
    if (!current.empty()) words.push_back(std::move(current));

    static constexpr std::string_view kDefinite = "ال";
    std::string out;
    for (const std::string& word : words) {
        std::string latin;
        bool known = false;
        for (const auto& [arabic, fixed] : latinNameTable())
            if (arabic == word) {
                latin = std::string(fixed);
                known = true;
                break;
            }
        if (!known) {
            // Reached only after the table has failed, so "الله" stays "Allah" instead of becoming
            // "Al-Lh". The size test leaves a bare "ال" to the letter table, which gives "Al" and
            // no dangling hyphen.
            if (word.rfind(kDefinite, 0) == 0 && word.size() > kDefinite.size())
                latin = "Al-" + latinCapitalised(transliterateArabicWord(std::string_view(word).substr(kDefinite.size())));
            else
                latin = latinCapitalised(transliterateArabicWord(word));
        }
        // A word of dropped marks only (tatweel, diacritics, hamza) leaves nothing, and no double blank.
        if (latin.empty()) continue;
        if (!out.empty()) out.push_back(' ');
        out += latin;
    }
    return out;
}

}  // namespace tesvar
