#pragma once
// The settings a new company starts with. The company seeding writes every entry, in this order, with
// INSERT OR REPLACE; later changes go through the settings screen and saveSetting/saveSettings. Every value
// here is also what a reader sees on a fresh company.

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

}  // namespace tesvar
