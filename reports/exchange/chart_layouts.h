#pragma once
// The words of the chart layouts and the reading of the vertical layout: each account's level, category
// and nature inferred from its chain of parents within the file, the statement types and the names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

// The template layout's words. A category in any spelling the template, the export and the chart screen use,
// in Arabic or English ("مطاليب", "المطلوبات", "خصوم", "Liabilities" → liability, …); an empty cell is an
// asset; none for any other word. A nature "مدين"/"دائن" or "Debit"/"Credit"; an empty cell takes the
// category's usual side (debit for assets, expenses and trading, credit for the rest); none for any other
// word. The account type ("ختامي" → final, "توزيعي" → distributive, "تجميعي" → aggregate, else normal); and
// back, for the export.
std::optional<std::string> chartCategoryOfWord(std::string_view word);
std::optional<std::string> chartNatureOfWord(std::string_view word, std::string_view category);
std::string chartTypeOfWord(std::string_view word);
std::string chartWordOfCategory(std::string_view category);
std::string chartWordOfType(std::string_view accType);

struct VerticalAccountEntry {
    std::string code;
    std::string name;
    std::string parentCode;
    std::string category;
    std::string nature;
    std::int64_t level = 1;
    double debit = 0;
    double credit = 0;
    std::string debitCell, creditCell;  // as written, for the import to read exactly or refuse
    std::size_t order = 0;  // among the rows accepted
};

// The accounts of a vertical file, parents before children: by level, then by file order. Codes are digits
// only (a trailing ".0" removed once); any other code row is skipped, and so is a repeated code.
std::vector<VerticalAccountEntry> readVerticalChartRows(const std::vector<std::vector<std::string>>& rows);

}  // namespace tesvar
