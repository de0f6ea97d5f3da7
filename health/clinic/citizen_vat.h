#pragma once
// Whether a patient's own share of a clinic bill is free of VAT: a Saudi citizen proven by a national id, or
// the spouse of one proven by the spouse's id. The same decision serves the bill, the checkout and the
// patient file, so a patient is exempt on every screen or on none.

#include <optional>
#include <string>
#include <string_view>

#include "accounting/common/ledger_context.h"
#include "health/clinic/clinic_records.h"

namespace tesvar {

inline constexpr std::string_view kCitizenVatExemptKey = "clinic.citizen_vat_exempt";

// On unless the setting is exactly "0"; a missing key counts as on.
bool isCitizenVatExemptOn(const LedgerSettings& settings);
// The normalised id when it is ten ASCII digits starting with 1, else none.
std::optional<std::string> validCitizenId(const std::optional<std::string>& text);
bool isSaudiNational(const Patient& patient);
// The id that exempts the patient's share, or none.
std::optional<std::string> citizenVatId(const Patient& patient);
// Why an exemption the record asks for cannot be granted; empty when there is nothing to say.
std::string citizenVatProblem(const Patient& patient);
// The ground of the exemption ("مواطن", "زوج مواطنة", "زوجة مواطن", "زوج/زوجة مواطن"); empty without one.
std::string citizenVatLabel(const Patient& patient);

inline constexpr std::string_view kSpouseIdInvalid = "هوية الزوج المواطن عشرة أرقام تبدأ بالرقم 1";
inline constexpr std::string_view kSpouseIdMissing = "اكتب هوية الزوج المواطن";
inline constexpr std::string_view kNationalIdInvalid = "رقم الهوية الوطنية عشرة أرقام تبدأ بالرقم 1";

}  // namespace tesvar
