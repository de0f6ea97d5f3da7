/*
 * Cleans and checks text by walking it one UTF-8 character at a time and copying whole byte
 * ranges, so no character is split. Trimming is the base: codes are trimmed first and then lose
 * their inner marks, while names are only trimmed. makeCodeAndNameVisible checks for NUL before it
 * applies either.
 */
#include "core/text/visible_text.h"

#include <vector>

#include "core/errors/errors.h"
#include "core/format/utf8.h"

namespace tesvar {

bool isInvisibleMark(char32_t cp) noexcept {
    return cp == 0x200E || cp == 0x200F || cp == 0x061C || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || (cp >= 0x200B && cp <= 0x200D) || (cp >= 0x2060 && cp <= 0x2064) ||
           cp == 0xFEFF || cp == 0x00AD || cp == 0x034F || cp == 0x180E;
}

namespace {

// White space and marks are tested together so that a mixed run at either end goes in one pass.
bool isBlankOrInvisible(char32_t cp) { return utf8::isSpace(cp) || isInvisibleMark(cp); }

}  // namespace

// `begin` is set once and `end` moves past each visible character: " ab c " gives bytes 1 to 5,
// "ab c".
std::string visibleTrimmed(std::string_view text) {
    std::size_t begin = 0, end = 0;  // the bytes from the first visible character to the end of the last
    bool seen = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t cp = utf8::next(text, pos);
        if (isBlankOrInvisible(cp)) continue;
        if (!seen) begin = at;
        seen = true;
        end = pos;
    }
    return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::string visibleCode(std::string_view text) {
    const std::string trimmedText = visibleTrimmed(text);
    std::string out;
    out.reserve(trimmedText.size());
    std::size_t pos = 0;
    while (pos < trimmedText.size()) {
        const std::size_t at = pos;
        const char32_t cp = utf8::next(trimmedText, pos);
        if (!isInvisibleMark(cp)) out.append(trimmedText, at, pos - at);
    }
    return out;
}

std::optional<std::string> visibleTextRefusal(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::string(kTextHoldsNul);
    return std::nullopt;
}

void makeCodeAndNameVisible(std::string& code, std::string& name, std::string_view nameRequired) {
    // Both texts are checked before either is changed, so a NUL refusal leaves the caller's
    // strings untouched.
    for (const std::string* text : {&code, &name})
        if (const std::optional<std::string> refusal = visibleTextRefusal(*text)) throw ValidationError(*refusal);
    // Must be taken before `name` is overwritten; afterwards a name of marks alone could not be
    // told from a blank one.
    const bool nameGiven = !utf8::trim(name).empty();
    code = visibleCode(code);
    name = visibleTrimmed(name);
    if (nameGiven && name.empty()) throw ValidationError(std::string(nameRequired));
}

std::string shownInRefusal(std::string_view text, std::size_t maxChars) {
    std::string out;
    std::size_t chars = 0, pos = 0;
    while (pos < text.size()) {
        // Tested only while text remains, so a text of exactly `maxChars` characters gets no "…".
        if (chars == maxChars) return out + "…";
        const std::size_t at = pos;
        const char32_t cp = utf8::next(text, pos);
        if (cp == 0) out += "\u2400";
        else out.append(text, at, pos - at);
        ++chars;
    }
    return out;
}

}  // namespace tesvar
