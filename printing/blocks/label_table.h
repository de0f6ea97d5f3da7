#pragma once
// The English forms of the Arabic labels, titles and payment method titles a printed document carries: a
// template in bilingual mode prints "Arabic / English" for every text found here, exactly as written.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tesvar {

// In table order: 76 entries, then the two simplified titles as the header prints them (with the shadda),
// so bilingual simplified invoices and credit notes carry their English title too.
const std::vector<std::pair<std::string, std::string>>& bilingualLabelTable();
// The English form of exactly that text (no trimming, every mark counts); none when the table lacks it.
std::optional<std::string> bilingualEnglishFor(std::string_view arabic);

}  // namespace tesvar
