#pragma once
// What the pilgrims list, the pilgrim picker and the visas screen say about a row, without a window.

#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

// "UM-00042 — <name>" and " · <name_en>" when set.
std::string pilgrimRowTitle(const Row& pilgrim);
// Passport with its expiry, mobile, mahram with the relation, agent; each only when set, joined by " · ".
std::string pilgrimRowSubtitle(const Row& pilgrim);
// The picker's lines: "UM-00042 — <name>" and the passport and mobile that are set.
std::string pilgrimPickerTitle(const Row& pilgrim);
std::string pilgrimPickerSubtitle(const Row& pilgrim);

// One section of the visas screen: a status in vocabulary order with its rows (indexes into the list).
struct VisaSection {
    std::string_view status;
    std::string heading;  // "<label> (<count>)"
    std::vector<std::size_t> rows;
};
// Sections for the statuses that have rows; rows whose status is outside the vocabulary are in none.
std::vector<VisaSection> visaSections(const Rows& rows);
// "<name> — <passport>" (or "بلا جواز") and "<booking> · <departure> · <date>" with " · <visa_no>".
std::string visaRowTitle(const Row& row);
std::string visaRowSubtitle(const Row& row);
// The log line of one change: "<from> ← <to>" (— for a missing origin) and "<at> · <user>" with the note.
std::string visaLogTitle(const Row& log);
std::string visaLogSubtitle(const Row& log);

}  // namespace tesvar
