#pragma once
// The column map a patient file is written with, and the Latin form of an Arabic name that a file saved
// without an English name takes, so insurance forms and English printouts have a name. Pure functions.

#include <string>
#include <string_view>

#include "database/schema/statement_builders.h"
#include "health/clinic/clinic_records.h"

namespace tesvar {

// Known name words keep their fixed Latin spelling; "ال…" words become "Al-…"; others go letter by letter,
// each word capitalised. Words are split on runs of white space.
std::string transliterateArabicName(std::string_view text);
// One word letter by letter: the letter table's lower-case groups; Latin letters and digits kept as they
// are; diacritics, tatweel, punctuation and letters outside the table dropped.
std::string transliterateArabicWord(std::string_view word);

// The 20 columns of `patients` a save writes, in their order: the basis "auto" is stored as null and the
// spouse's id (normalised) only with the basis "spouse". created_at is not part of it.
ValueMap patientToRow(const Patient& patient);

}  // namespace tesvar
