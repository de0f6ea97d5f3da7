/*
 * Builds the column and value list that savePatient passes to saveRowById; the row id and
 * created_at are left to savePatient, and a missing optional becomes a null Value.
 */
#include "health/clinic/patient_row.h"

#include <utility>
#include <vector>

#include "accounting/common/amounts.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"

namespace tesvar {
namespace {

// Only a missing optional gives null: a present but empty string is written as an empty string, so
// the two stay distinct in the table.
Value latinNullable(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

}  // namespace

ValueMap patientToRow(const Patient& p) {
    // An id kept from an earlier choice is written as null once the basis is anything but
    // "spouse".
    const bool spouse = p.vatBasis == "spouse";
    return ValueMap{
        {"file_no", p.fileNo},
        {"name", trimmed(p.name)},
        {"name_en", latinNullable(p.englishName)},
        {"id_type", p.idType},
        {"id_no", latinNullable(p.idNo)},
        {"nationality", latinNullable(p.nationality)},
        {"gender", latinNullable(p.gender)},
        {"birth_date", latinNullable(p.birthDate)},
        {"mobile", latinNullable(p.mobile)},
        {"email", latinNullable(p.email)},
        {"city", latinNullable(p.city)},
        {"address", latinNullable(p.address)},
        {"blood_type", latinNullable(p.bloodType)},
        {"allergies", latinNullable(p.allergies)},
        {"chronic", latinNullable(p.chronic)},
        {"alert_note", latinNullable(p.alertNote)},
        {"partner_id", p.partnerId ? Value(*p.partnerId) : Value()},
        {"is_active", p.isActive ? 1 : 0},
        {"vat_basis", p.vatBasis == "auto" ? Value() : Value(p.vatBasis)},
        {"citizen_spouse_id", spouse && p.citizenSpouseId ? Value(normalizeIdentifier(*p.citizenSpouseId)) : Value()},
    };
}

}  // namespace tesvar
