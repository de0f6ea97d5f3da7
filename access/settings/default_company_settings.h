#pragma once
// The settings a new company starts with. The company seeding writes every entry, in this order, with
// INSERT OR REPLACE; later changes go through the settings screen and saveSetting/saveSettings. Every value
// here is also what a reader sees on a fresh company.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tesvar {

// Key and value texts in their fixed order; no key appears twice.
using OrderedSettings = std::vector<std::pair<std::string, std::string>>;

// The 204 default settings. The company name and the base currency code are used exactly as given (no
// trimming): company.name and zatca.org_name take the name, company.currency the code, and
// company.start_date today's local date as yyyy-MM-dd. Touches no database and does not fail.
OrderedSettings defaultCompanySettings(std::string_view companyName, std::string_view baseCurrency);

// The value a new company starts with for `key` (none for a key outside the list); the company name, its
// currency and start date depend on the company and are none here too.
std::optional<std::string> defaultCompanySetting(std::string_view key);
// A flag ("1" or "true", any case) read with the new company's value standing in for a missing key, so a
// file without the key behaves like a new company and every reader of the key agrees.
bool companyFlagOn(const std::map<std::string, std::string, std::less<>>& settings, std::string_view key);

}  // namespace tesvar
