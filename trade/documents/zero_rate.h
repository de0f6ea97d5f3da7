#pragma once
// What a 0 % amount is declared as: its tax category and exemption reason, from the line's or the document's
// own code, else the company's settings. One rule for the e-invoice and the printout, so the paper never names
// another reason than the one sent.

#include <string>
#include <string_view>

#include "access/settings/settings_store.h"

namespace tesvar {

// The tax category and exemption of zero-rated amounts from the settings (defaults "Z", "VATEX-SA-32",
// "توريد خاضع لنسبة الصفر").
std::string zeroRateCategory(const SettingsMap& settings);
std::string zeroRateReasonCode(const SettingsMap& settings);
// The category a reason code belongs to: "E" for the exempt supplies (VATEX-SA-29, 29-7, 30), "O" for out of
// scope (VATEX-SA-OOS), "Z" for the zero-rated ones (32 to 36, EDU, HEA); "" for a code it does not know.
std::string zeroRateCategoryOfReason(std::string_view code);
std::string zeroRateReason(const SettingsMap& settings);
// What the e-invoice declares of a 0 % amount: the line's (or group's) own reason code, else the document's,
// else the company's; the category the code belongs to; the reason in the authority's words for a code the
// line or document carries, else the company's reason text.
struct ZeroRateDeclaration {
    std::string category, reasonCode, reason;
};
ZeroRateDeclaration declaredZeroRate(const SettingsMap& settings, std::string_view documentCode, std::string_view lineCode = {});

}  // namespace tesvar
