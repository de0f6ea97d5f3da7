#pragma once
// The journals the statements tell apart by their source, and which accounts close into the year's result.
// The builder, the year close and the year files all read these, so a journal posted by one is recognised by
// the others.

#include <string_view>

namespace tesvar::statement_sources {

inline constexpr std::string_view kYearClose = "year_close";
inline constexpr std::string_view kClosingStock = "closing_stock";
inline constexpr std::string_view kOpening = "opening";
inline constexpr std::string_view kDepreciation = "depreciation";
inline constexpr std::string_view kAssetDisposal = "asset_disposal";

}  // namespace tesvar::statement_sources

namespace tesvar {

// An account of these categories carries the year's income and costs: its balance goes to the trading or the
// profit and loss account and is closed at the year's end; every other account carries over.
bool isIncomeAccountCategory(std::string_view category);

}  // namespace tesvar
