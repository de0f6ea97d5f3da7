#pragma once
// Configurable keyboard shortcuts: "Ctrl+Shift+F9", "alt+x", "f5".

#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

// What a configured shortcut asks for. `key` is a Qt::Key value. Meta is never required, Num Lock is
// ignored and the shortcut also fires on key repeat (the dispatcher applies these).
struct ShortcutActivator {
    int key = 0;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool operator==(const ShortcutActivator&) const = default;
};

// The key of a key name ("f1"…"f12", "enter", "space", "insert", "delete", "tab", "escape", "=", "equal",
// "plus", "-", "minus", "a"…"z", "0"…"9"), or none.
std::optional<int> shortcutKeyForName(std::string_view name);

// The configured text when it is not blank, else the default; lower-cased and split at "+": "ctrl" or
// "control", "shift" and "alt" set their flag, any other part is the key name (a later one wins). None when
// the key name is unknown or missing ("ctrl+", "ctrl+shift").
std::optional<ShortcutActivator> parseShortcut(std::string_view configured, std::string_view defaultText);

// The caption of a shortcut on buttons and in hints: the configured text when it is not blank, else the
// default; each "+" part named as the key table says ("ctrl" "Ctrl", "delete" "Del", "plus" "=", ...) or
// upper-cased, empty parts dropped: "alt+delete" shows "Alt+Del", "ctrl+shift+4" "Ctrl+Shift+4".
std::string shortcutDisplayText(std::string_view customText, std::string_view defaultText);

}  // namespace tesvar
