/*
 * Reads shortcut texts in two independent ways: parsing yields modifier flags and a Qt key for
 * matching, while the display function yields a caption. Both fall back to the default text when
 * the configured one is blank, and both split at "+". Parsing rejects unknown key names, whereas
 * the caption shows them in upper case, so a caption does not prove that the shortcut works.
 */
#include "core/state/shortcuts.h"

#include <QtCore/qnamespace.h>

#include <array>
#include <cctype>
#include <string>
#include <unordered_map>

#include "core/format/utf8.h"

namespace tesvar {
namespace {

const std::unordered_map<std::string, int>& shortcutKeyNames() {
    static const std::unordered_map<std::string, int> table = [] {
        std::unordered_map<std::string, int> t;
        // Relies on Qt numbering the function keys consecutively: "f5" becomes Qt::Key_F1 + 4,
        // which is Qt::Key_F5. Letters and digits below work the same way.
        for (int i = 1; i <= 12; ++i) t["f" + std::to_string(i)] = Qt::Key_F1 + (i - 1);
        t["enter"] = Qt::Key_Return;
        t["space"] = Qt::Key_Space;
        t["insert"] = Qt::Key_Insert;
        t["delete"] = Qt::Key_Delete;
        t["tab"] = Qt::Key_Tab;
        t["escape"] = Qt::Key_Escape;
        // "+" separates the parts of a shortcut and cannot name a key itself, so that key is
        // written "plus" or "equal", both standing for the "=" key.
        t["="] = t["equal"] = t["plus"] = Qt::Key_Equal;
        t["-"] = t["minus"] = Qt::Key_Minus;
        for (char c = 'a'; c <= 'z'; ++c) t[std::string(1, c)] = Qt::Key_A + (c - 'a');
        for (char c = '0'; c <= '9'; ++c) t[std::string(1, c)] = Qt::Key_0 + (c - '0');
        return t;
    }();
    return table;
}

}  // namespace

// Matches exactly, and the table holds lower-case names, so callers must lower-case first; "F5"
// finds nothing.
std::optional<int> shortcutKeyForName(std::string_view name) {
    const auto& table = shortcutKeyNames();
    const auto it = table.find(std::string(name));
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::optional<ShortcutActivator> parseShortcut(std::string_view configured, std::string_view defaultText) {
    // The default replaces a blank text, not a wrong one: a configured "ctrl+foo" gives none.
    const std::string_view chosen = utf8::trim(configured).empty() ? defaultText : configured;
    const std::string text = utf8::asciiLower(chosen);
    ShortcutActivator activator;
    std::optional<std::string> keyName;
    std::size_t start = 0;
    while (true) {
        // "Ctrl+Shift+F9" arrives here as "ctrl+shift+f9": two rounds set flags, and the third
        // finds no further "+", takes "f9" as the key name and ends the loop. For "ctrl+" the last
        // part is empty, becomes the key name and fails the lookup.
        const std::size_t plus = text.find('+', start);
        const std::string_view part =
            utf8::trim(std::string_view(text).substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        if (part == "ctrl" || part == "control")
            activator.control = true;
        else if (part == "shift")
            activator.shift = true;
        else if (part == "alt")
            activator.alt = true;
        else
            keyName = std::string(part);
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    // Only modifiers ("ctrl+shift"): the whole text is looked up, and names no key.
    if (!keyName) keyName = text;
    const auto key = shortcutKeyForName(*keyName);
    if (!key) return std::nullopt;
    activator.key = *key;
    return activator;
}


namespace {
std::string_view trimmedKeyText(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}
std::string asciiLower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values other than EOF, and a plain char may be
    // negative for bytes of non-ASCII text, hence the cast to unsigned char.
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}
std::string asciiUpper(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}
}  // namespace

std::string shortcutDisplayText(std::string_view customText, std::string_view defaultText) {
    std::string_view text = trimmedKeyText(customText).empty() ? defaultText : customText;
    text = trimmedKeyText(text);
    if (text.empty()) return "";
    static const std::array<std::pair<std::string_view, std::string_view>, 13> names = {{
        {"ctrl", "Ctrl"}, {"control", "Ctrl"}, {"shift", "Shift"}, {"alt", "Alt"}, {"equal", "="},
        {"plus", "="}, {"minus", "-"}, {"delete", "Del"}, {"insert", "Ins"}, {"escape", "Esc"},
        {"enter", "Enter"}, {"space", "Space"}, {"tab", "Tab"},
    }};
    std::string out;
    std::size_t start = 0;
    // The start may equal the length after a trailing "+"; substr then gives an empty part, which
    // is dropped, so "ctrl+" shows "Ctrl".
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        std::string_view part = trimmedKeyText(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        std::string shown;
        if (!part.empty()) {
            const std::string key = asciiLower(part);
            // Upper case is the fallback for parts missing from the list: "f9" shows "F9", while
            // "escape" is overwritten with "Esc".
            shown = asciiUpper(part);
            for (const auto& [name, display] : names)
                if (key == name) shown = std::string(display);
        }
        if (!shown.empty()) {
            if (!out.empty()) out += "+";
            out += shown;
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    return out;
}

}  // namespace tesvar
