#pragma once
// A write the data server refused for good: the database's own rules (a unique number or key already
// taken, a required value missing, a check or a reference that fails) turned it down. Sending it again
// gives the same answer, so it is never retried; the user reads a sentence, the server's text stays in
// the cause for the log.

#include <optional>
#include <string>
#include <string_view>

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

inline constexpr const char* kConditionChanged =
    "سبقك جهازٌ آخر إلى ما يعتمد عليه هذا الحفظ فلم يُحفظ شيء — راجع البيانات وأعد الحفظ إن لزم";

// The sentence for a server error text that names a broken constraint; none for any other text.
std::optional<std::string> constraintRefusalText(std::string_view serverText);

}  // namespace tesvar
