#pragma once
// Stored moments with a zone.

#include <optional>
#include <string_view>

#include "core/dates/dates.h"

namespace tesvar {

// A stored moment: what parseIsoDateTime reads, with an optional zone after the time ("Z", "±HH", "±HHMM",
// "±HH:MM"); a moment with a zone is given as this computer's local time of the same instant, one without as
// it is. None when it is no moment. Every printed and sent time of a document reads its stored time so.
std::optional<DateTime> parseIsoMoment(std::string_view text);

}  // namespace tesvar
