#pragma once
// The Latin form of an Arabic personal name, for files saved without an English name (insurance forms and
// English printouts need one). Pure text functions.

#include <string>
#include <string_view>

namespace tesvar {

// Known name words keep their fixed Latin spelling; "ال…" words become "Al-…"; others go letter by letter,
// each word capitalised. Words are split on runs of white space; a word that keeps no letter is dropped.
std::string transliterateArabicName(std::string_view text);
// One word letter by letter: the letter table's lower-case groups; Latin letters and digits kept as they
// are; diacritics, tatweel, punctuation and letters outside the table dropped.
std::string transliterateArabicWord(std::string_view word);

}  // namespace tesvar
