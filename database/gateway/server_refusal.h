#pragma once
// A write the data server refused for good: the database's own rules (a unique number or key already
// taken, a required value missing, a check or a reference that fails) turned it down. Sending it again
// gives the same answer, so it is never retried; the user reads a sentence, the server's text stays in
// the cause for the log.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors/errors.h"

namespace tesvar {

class ServerRefusalException : public DbException {
public:
    using DbException::DbException;
};

// A save the server did not apply because a read it rested on (the run still approved, the room still free)
// no longer gives what it gave: another device changed it meanwhile. Nothing of the save was applied.
class ConditionChangedException : public ServerRefusalException {
public:
    using ServerRefusalException::ServerRefusalException;
};

// A save that draws a code or number from the rows it reads (the next partner code, the next account under a
// parent) is run again, drawing afresh, while the server answers that another device got to those rows
// first. Each such answer means that device's save was applied, so two devices importing at once both get
// through; the bound only ends a save that keeps meeting others, with nothing of it saved.
inline constexpr int kDrawAfreshAttempts = 32;
template <class Save>
decltype(auto) drawingAfreshWhileTaken(Save&& save) {
    for (int attempt = 1;; ++attempt) {
        try {
            return save();
        } catch (const ConditionChangedException&) {
            if (attempt == kDrawAfreshAttempts) throw;
        }
    }
}

inline constexpr const char* kConditionChanged =
    "سبقك جهازٌ آخر إلى ما يعتمد عليه هذا الحفظ فلم يُحفظ شيء — راجع البيانات وأعد الحفظ إن لزم";

// The sentence for a server error text that names a broken constraint; none for any other text.
std::optional<std::string> constraintRefusalText(std::string_view serverText);

}  // namespace tesvar
