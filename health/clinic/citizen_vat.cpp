/*
 * Decides from the patient record which id, if any, frees the patient's share from VAT.
 * citizenVatId() is the single decision: the problem text and the label both start from it, so
 * they cannot disagree with it. None of these functions reads the setting tested by
 * isCitizenVatExemptOn(), so a caller has to check both.
 */
#include "health/clinic/citizen_vat.h"

#include "accounting/common/amounts.h"
#include "core/format/numbers.h"

namespace tesvar {
namespace {

// Touches A to Z only, so the bytes of an Arabic nationality pass through unchanged.
std::string citizenLowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

bool isCitizenVatExemptOn(const LedgerSettings& settings) {
    const auto it = settings.find(kCitizenVatExemptKey);
    return it == settings.end() || it->second != "0";
}

std::optional<std::string> validCitizenId(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string id = normalizeIdentifier(*text);
    if (id.size() != 10 || id[0] != '1') return std::nullopt;
    for (char c : id)
        if (c < '0' || c > '9') return std::nullopt;
    return id;
}

bool isSaudiNational(const Patient& patient) {
    const std::string nationality = citizenLowerAscii(trimmed(patient.nationality.value_or("")));
    // With no nationality written, only a valid national id proves citizenship. A written one is
    // taken at its word, and the id is checked by the caller.
    if (nationality.empty()) return patient.idType == "national" && validCitizenId(patient.idNo).has_value();
    return nationality == "sa" || nationality == "saudi" || nationality == "سعودي" || nationality == "سعودية" ||
           nationality == "السعودية";
}

std::optional<std::string> citizenVatId(const Patient& patient) {
    if (patient.vatBasis == "none") return std::nullopt;
    // The basis alone picks the id: a spouse basis does not fall back to the patient's own.
    if (patient.vatBasis == "spouse") return validCitizenId(patient.citizenSpouseId);
    if (isSaudiNational(patient)) return validCitizenId(patient.idNo);
    return std::nullopt;
}

std::string citizenVatProblem(const Patient& patient) {
    if (citizenVatId(patient)) return {};
    if (patient.vatBasis == "none") return {};
    if (patient.vatBasis == "spouse")
        return std::string(trimmed(patient.citizenSpouseId.value_or("")).empty() ? kSpouseIdMissing : kSpouseIdInvalid);
    // Reached only when the nationality is written as Saudi but the id is missing or malformed.
    if (isSaudiNational(patient)) return std::string(kNationalIdInvalid);
    return {};
}

std::string citizenVatLabel(const Patient& patient) {
    if (!citizenVatId(patient)) return {};
    if (patient.vatBasis != "spouse") return "مواطن";
    if (patient.gender == "male") return "زوج مواطنة";
    if (patient.gender == "female") return "زوجة مواطن";
    return "زوج/زوجة مواطن";
}

}  // namespace tesvar
