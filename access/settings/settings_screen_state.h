#pragma once
// The state of the settings screen, without any window: the visible sections, the selected one, the
// search, the pending changes and the text each text box shows, the current value of every field, and the
// actions (save, undo, module switches, the receipt printer of this device, the card-terminal test). The
// view only draws what this class says and forwards input to it.
//
// Changes are collected as pending changes and written together by one save. A value the catalogue does
// not accept (letters in a number, hour 25, a date that is not a date, a choice a drop-down does not offer)
// refuses the whole save with a clear message; nothing is written and the pending changes stay.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/settings/settings_catalogue.h"
#include "access/settings/settings_store.h"

namespace tesvar {

class DataGateway;

// A toast of the screen: its Arabic text, and whether it is shown as an error.
struct SettingsMessage {
    std::string text;
    bool error = false;
    bool operator==(const SettingsMessage&) const = default;
};

// A row of the currencies table, for the second display currency.
struct CurrencyRow {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    bool isBase = false;
};

// A printer installed on this computer: the print service's identifier and its name.
struct InstalledPrinter {
    std::string id;
    std::string name;
};

// ---- Time fields -----------------------------------------------------------------------------------------

struct SettingTime {
    int hour = 8;
    int minute = 0;
    bool operator==(const SettingTime&) const = default;
};

// The time a time box opens its picker at: hour before the first ":", minute after it (0 without one). A
// missing, non-integer or out-of-range hour gives 08:00; a non-integer minute 0; the minute is held to 0–59.
SettingTime parseSettingTime(std::string_view text);
// Two-digit hour, ":", two-digit minute.
std::string formatSettingTime(const SettingTime& time);

// ---- Values the catalogue accepts ------------------------------------------------------------------------

// The stored form of a pending value of `field`, or a ValidationError whose message says what is wrong:
// numbers with Arabic-Indic digits and the Arabic decimal point made ASCII and refused unless they are a
// decimal number; times as "HH:mm" and refused unless hour 0–23 and minute 0–59; date settings through
// normalizeDateText and refused with invalidDateMessage; a choice must be one of the drop-down's values; a
// check box stores "1" or "0". The empty text stays empty for numbers, times, dates and the currency.
std::string acceptedSettingValue(const SettingField& field, std::string_view value);

// ---- The card terminal -----------------------------------------------------------------------------------

// Opens a TCP connection to host:port and closes it at once; nothing is sent. The limit covers name
// resolution and the connection together. None on success, else the reason (the operating system's text).
// Never throws.
std::optional<std::string> probeTerminalAddress(const std::string& host, int port,
                                                std::chrono::milliseconds limit = std::chrono::seconds(5));
using TerminalProbe = std::function<std::optional<std::string>(const std::string& host, int port)>;

// The mada payment application lives only on NeoLeap's own devices: never on this computer.
bool isMadaAppInstalled();

// ---- The screen state ------------------------------------------------------------------------------------

// Brings customers and vendors in line with new parent accounts after acc.customers or acc.vendors changed;
// returns how many partners and accounts it linked or created.
using PartnerRelinker = std::function<std::int64_t(DataGateway& gateway)>;

class SettingsScreenState {
public:
    // Whether a module (by its key, "hr", "tourism", …) is switched on; the default reads the company's
    // module switch "module.<key>.enabled" (absent counts as on).
    using ModuleOnCheck = std::function<bool(const SettingsMap& settings, std::string_view moduleKey)>;

    explicit SettingsScreenState(SettingsStore& store, std::optional<std::string> initialSection = std::nullopt,
                                 ModuleOnCheck moduleOn = {});

    // Whether the signed-in user holds a right; fields with an edit permission are refused without it (and
    // while none is given).
    using PermissionCheck = std::function<bool(std::string_view key)>;
    void setPermissionCheck(PermissionCheck may) { may_ = std::move(may); }
    const PermissionCheck& permissionCheck() const { return may_; }

    SettingsStore& store() const { return *store_; }

    // Every build of the screen calls this first: applies the initial section on the first call only and
    // keeps the selected index inside the visible sections.
    void prepareBuild();

    // Sections of the catalogue whose module, if any, is on; in catalogue order.
    std::vector<const SettingsSection*> visibleSections() const;
    std::size_t selectedIndex() const { return selected_; }
    const SettingsSection* selectedSection() const;
    // Selects a visible section and clears the search.
    void selectSection(std::size_t index);

    const std::string& searchText() const { return search_; }
    void setSearchText(std::string text) { search_ = std::move(text); }
    bool searching() const { return !search_.empty(); }
    bool labelMatches(const std::string& arabicLabel) const;
    // Whether entry `index` of the section list is highlighted: the selected one, and none while searching.
    bool isHighlighted(std::size_t index) const { return !searching() && index == selected_; }

    enum class Content { modules, bnpl, zatca, fields };
    // What the content area shows: the special sections build their own content, but only without a search.
    Content content() const;
    // The card title: the section's title, or "نتائج البحث: " and the search text.
    std::string cardTitle() const;
    // The fields of the selected section; while searching, every field of every visible section whose Arabic
    // label contains the search text, in section order.
    // While searching: the fields of every visible section whose label holds the search text, the Arabic
    // label always and, in English, the English label whatever its letter case.
    std::vector<const SettingField*> shownFields() const;
    // The text shown in place of the fields when a search matches none.
    std::optional<std::string> noMatchText() const;

    // ---- Values ----

    // The pending value, else the stored value, else the field's default. zatca.plot shows the older
    // zatca.extra_no while its own value is empty.
    std::string currentValue(const SettingField& field) const;
    // A check box is ticked for "1" and, in any letter case, "true".
    bool isTicked(const SettingField& field) const;
    // The option value a drop-down shows, or none (the hint "اختر…") when the current value is not an option.
    std::optional<std::string> selectedOption(const SettingField& field) const;
    // What a text, number or time box shows: made once with the current value and then kept (a save made
    // elsewhere does not overwrite what is typed) until undo.
    std::string boxText(const SettingField& field);
    bool hasBox(std::string_view key) const;

    // A change typed or chosen in a field. Action fields and keys outside the catalogue are ignored.
    void recordChange(const SettingField& field, std::string value);
    const SettingsMap& pending() const { return pending_; }
    std::size_t pendingCount() const { return pending_.size(); }
    bool hasPending() const { return !pending_.empty(); }
    // Drops every pending change and every box text, so the fields show the stored values again.
    void undo();
    // After a save of `submitted` (stored as `saved`): drops the pending entries that still hold the submitted
    // value (edits made meanwhile stay), and their boxes show the stored form.
    void forgetSaved(const SettingsMap& submitted, const SettingsMap& saved);

    // ---- Currencies ----

    // "SELECT id, code, name, is_base FROM currencies ORDER BY id"; DbException without a database.
    static std::vector<CurrencyRow> readCurrencies(DataGateway* gateway);
    void setCurrencies(std::vector<CurrencyRow> rows) { currencies_ = std::move(rows); }
    // "بلا عملة ثانية" (empty value) and every currency that is not the base one, as name (code).
    std::vector<SettingOption> currencyOptions() const;
    // The chosen currency id, or the empty value when no loaded currency has the current id.
    std::string selectedCurrency(const SettingField& field) const;

    // ---- Save ----

    // "لا توجد تغييرات" when nothing is pending; otherwise saveSettingsScreenChanges and forgetSaved. An
    // error leaves the pending changes as they were.
    SettingsMessage save(const PartnerRelinker& relinker = {});

    // ---- Actions ----

    // The name of this device's receipt printer (pos.receipt_printer_name. + device code); empty: the print
    // dialog opens for every receipt, and the button says "نافذة الطباعة".
    std::string receiptPrinterName() const;

    // What the terminal test will do: an immediate message (neoleap, or no address), else the address to probe.
    struct TerminalTestPlan {
        std::optional<SettingsMessage> immediate;
        std::string host;
        int port = 0;
    };
    // terminal.kind, terminal.host and terminal.port, each from the pending changes first, then the settings.
    TerminalTestPlan planTerminalTest() const;
    static SettingsMessage terminalTestResult(const std::string& host, int port,
                                              const std::optional<std::string>& failure);
    // The plan and, when there is an address, the probe (blocking up to its limit).
    SettingsMessage runTerminalTest(const TerminalProbe& probe = {}) const;

private:
    std::string valueFor(std::string_view key, std::string_view fallback) const;

    SettingsStore* store_;
    std::optional<std::string> initialSection_;
    bool initialApplied_ = false;
    ModuleOnCheck moduleOn_;
    PermissionCheck may_;
    std::size_t selected_ = 0;
    std::string search_;
    std::vector<CurrencyRow> currencies_;
    SettingsMap boxes_;
    SettingsMap pending_;
};

// The save of the screen: every pending value checked against the catalogue (acceptedSettingValue; one
// refused value refuses them all), then saveSettings as one batch with one audit row per changed key, then,
// when acc.customers or acc.vendors is among them, the relinker. Returns the stored values and the message
// "تم حفظ n إعداداً", or with m linked partners "تم حفظ n إعداداً — وضُبطت m جهةً على أبيها". Throws
// ValidationError, DbException (no database, a failed write).
struct SettingsSaveResult {
    SettingsMap saved;
    SettingsMessage message;
};
// A field with an edit permission is refused, with the whole save, unless may says the user holds it
// (BusinessRuleError "لا صلاحية لتغيير «<label>»").
SettingsSaveResult saveSettingsScreenChanges(SettingsStore& store, const SettingsMap& pending,
                                             const PartnerRelinker& relinker = {},
                                             const std::function<bool(std::string_view)>& may = {});

// The module switch: "module.<key>.enabled" = "1" or "0" through saveSetting, at once.
void setModuleEnabled(SettingsStore& store, std::string_view moduleKey, bool on);
// "فُعّلت وحدة <title>" or "عُطّلت وحدة <title>".
std::string moduleToggleMessage(bool on, std::string_view moduleTitle);

// This device's receipt-printer keys: "pos.receipt_printer." and "pos.receipt_printer_name." + device code.
std::string receiptPrinterKey(std::string_view deviceCode);
std::string receiptPrinterNameKey(std::string_view deviceCode);
// Saves a choice of the printer dialog (the empty text: the print dialog for every receipt) for this device
// only, and returns the toast.
SettingsMessage saveReceiptPrinterChoice(SettingsStore& store, const std::string& choice,
                                         const std::vector<InstalledPrinter>& printers);

}  // namespace tesvar
