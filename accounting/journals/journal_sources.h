#pragma once
// The source types of the journals that the statements, the year close and the year files tell apart. Each
// of them writes and reads these names, so a journal posted by one is recognised by the others.

#include <string_view>

namespace tesvar::journal_sources {

inline constexpr std::string_view kYearClose = "year_close";
inline constexpr std::string_view kClosingStock = "closing_stock";
inline constexpr std::string_view kOpening = "opening";
inline constexpr std::string_view kDepreciation = "depreciation";
inline constexpr std::string_view kAssetDisposal = "asset_disposal";
inline constexpr std::string_view kAssetPurchase = "asset_purchase";
inline constexpr std::string_view kStockOut = "stock_out";
inline constexpr std::string_view kStockIn = "stock_in";
inline constexpr std::string_view kPurchase = "purchase";
inline constexpr std::string_view kPurchaseReturn = "purchase_return";

}  // namespace tesvar::journal_sources
