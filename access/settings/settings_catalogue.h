#pragma once
// The settings catalogue: every company setting the settings screen edits, as data. Sections in screen
// order, each with its fields in screen order; a field names the key it edits, its Arabic label, the kind
// of control, the choices of a drop-down, a help text, the width of its box and the value shown while the
// key is absent. The screen is built from this list alone, so a setting is added here and nowhere else.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

// The control of a field. Only the names matter: nothing stores or compares the ordinals.
enum class SettingKind { text, number, boolean, select, action, time, currency, image };

// "text", "number", … as written above.
std::string_view settingKindName(SettingKind kind);

struct SettingOption {
    std::string value;
    std::string caption;  // Arabic, shown through tr
};

struct SettingField {
    std::string key;    // the setting key; for an action, the action's name
    std::string label;  // Arabic, shown through tr
    SettingKind kind = SettingKind::text;
    std::vector<SettingOption> options;  // the choices of a select, in order; empty otherwise
    std::optional<std::string> help;     // hint of a text/number/time box, small print under a checkbox or image
    double width = 320;                  // logical pixels
    std::string defaultValue;            // shown while the key is absent
    // The right a user needs to change the value (empty: none beyond the screen's own).
    std::string editPermission = {};

    // True when `value` is one of the option values.
    bool hasOption(std::string_view value) const;
};

struct SettingsSection {
    std::string title;  // Arabic
    std::string icon;   // icon name: blocks, building, box, price_tag, calendar, cash_register, qr_code,
                        // travel_explore, badge, cutlery, shopping_cart, gear, account_tree, printer, qr_scanner
    std::optional<std::string> module;      // module key: the section is listed only while that module is on
    std::vector<SettingField> fields;
    std::optional<std::string> specialKey;  // "modules", "bnpl" or "zatca": content built by the screen
};

// The 15 sections, built once and shared.
const std::vector<SettingsSection>& settingsCatalogue();

// The field that edits `key`, or null.
const SettingField* findSettingField(std::string_view key);

// The two action names among the fields: they run an action instead of holding a value.
inline constexpr std::string_view kReceiptPrinterAction = "pos.receipt_printer";
inline constexpr std::string_view kTerminalTestAction = "terminal.test";

// Text settings that hold a calendar date and are compared as text by their readers: stored normalised.
bool isDateSettingKey(std::string_view key);

// The ministry gateway's address (ntmp.base_url) carries the facility's secret and the whole ledger, so it is
// accepted only as https with a host (no user part, no spaces or control characters); the empty text keeps
// the built-in address. Both screens that edit it, and the client that uses it, apply this one rule.
inline constexpr std::string_view kNtmpBaseUrlKey = "ntmp.base_url";
inline constexpr const char* kInvalidNtmpBaseUrl = "عنوان البوابة غير صالح";
// The host of an https address ("" when the address is not one): scheme compared without letter case,
// the host ends at "/", "?", "#" or ":"; a bracketed IPv6 host keeps its brackets.
std::string httpsAddressHost(std::string_view address);
// True when address, trimmed, is an https address with a non-empty host as above.
bool isValidNtmpBaseUrl(std::string_view address);

}  // namespace tesvar
