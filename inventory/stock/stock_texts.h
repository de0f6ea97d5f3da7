#pragma once
// The refusals of the stock engine, word for word.

#include <cstddef>
#include <string>
#include <string_view>

namespace tesvar {

inline constexpr std::string_view kNoWarehouseText = "يجب تحديد المستودع";
inline constexpr std::string_view kNoReceivingWarehouseText = "يجب تحديد المستودع المستلم في المناقلة";
// A receipt whose cost layer later documents took from cannot disappear or shrink below what they took.
inline constexpr std::string_view kLayerConsumedText =
    "طبقة تكلفة هذا المستند استُهلكت بمستندات لاحقة — اعكس تلك المستندات أولاً";

// A revaluation's refusals.
inline constexpr std::string_view kNegativeCostText = "التكلفةُ لا تكون سالبة";
inline constexpr std::string_view kItemMissingText = "الصنف غير موجود";

// "الرصيد لا يكفي للمادة «X» — المتاح 4"
std::string notEnoughStockText(std::string_view lineName, double available);
// "القماش «C» لا يكفي لـ«G» — المتاح 4.99 والمطلوب 5"
std::string notEnoughClothText(std::string_view clothName, std::string_view lineName, double available, double required);
std::string serialCountText(std::string_view lineName, long long required, std::size_t entered);
std::string repeatedSerialText(std::string_view lineName);
std::string serialNotRegisteredText(std::string_view serial, std::string_view lineName);
std::string serialAlreadyIssuedText(std::string_view serial);
std::string serialInStockText(std::string_view serial);
std::string serialNotInWarehouseText(std::string_view serial);
std::string serialIssuedLaterText(std::string_view serial);
std::string tooManySerialsText(std::string_view lineName);

}  // namespace tesvar
