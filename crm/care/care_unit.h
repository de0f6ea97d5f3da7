#pragma once
// One unit of care-desk work that only one caller may do: a conditional write (the claim) whose changed-row
// count says whether this caller won, and the writes that follow only from a won claim. Two screens, the
// hourly run and a second computer may reach for the same complaint or task at once; the loser changes
// nothing and leaves no note, no task and no points behind.

#include <cstdint>
#include <functional>

namespace tesvar {

class DataGateway;

// On a file, on a direct server link and on a synced computer that can commit atomically, the claim and the
// follow-up writes are one transaction (the server checks the claim's row count, so a lost race reruns the
// body on fresh data and finds nothing to do). Where a synced computer can only hold writes back, a count
// is not known until the end: the claim then runs alone as the commit point and the follow-up follows it.
// True when the claim changed a row.
bool runClaimedCareUnit(DataGateway& db, const std::function<std::int64_t()>& claim,
                        const std::function<void()>& follow);

}  // namespace tesvar
