#pragma once
// The column map a patient file is written with. A pure function.

#include <string>
#include <string_view>

#include "core/text/latin_name.h"  // transliterateArabicName, which savePatient uses
#include "database/schema/statement_builders.h"
#include "health/clinic/clinic_records.h"

namespace tesvar {

// The 20 columns of `patients` a save writes, in their order: the basis "auto" is stored as null and the
// spouse's id (normalised) only with the basis "spouse". created_at is not part of it.
ValueMap patientToRow(const Patient& patient);

}  // namespace tesvar
