#pragma once
// The CRM's settings and their defaults, in one table every reader takes them from: the set-up screen, the
// automations, the complaint and loyalty stores, the clinic checkout and the web-lead feed. A key missing
// from the settings map reads as its default here, so no reader carries a second copy of a default.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "accounting/common/ledger_context.h"

namespace tesvar {

struct CrmSettingDefault {
    std::string_view key;
    std::string_view value;
};

// The CRM set-up's thirty keys, then the web-lead feed's ("leads.sheet_token" is sealed and has no default).
std::span<const CrmSettingDefault> crmSettingDefaults();
// The stored value of the key, else its default, else the empty text.
std::string crmSetting(const LedgerSettings& settings, std::string_view key);
// The value parsed as a whole number (surrounding blanks allowed); `fallback` when missing or not a number.
std::int64_t crmIntSetting(const LedgerSettings& settings, std::string_view key, std::int64_t fallback);
// A missing key counts as "1" when `fallback` is true, else "0"; the flag is on when the value is exactly "1".
bool crmFlagSetting(const LedgerSettings& settings, std::string_view key, bool fallback);

}  // namespace tesvar
