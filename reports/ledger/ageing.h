#pragma once
// How long a partner's amounts have been owed. A partner's movements are the journals on its ledger
// account, each netted to one amount: a charge (owed) or a settlement. Settlements pay the oldest charges
// first; a payment made before the charges it covers waits as unapplied credit and settles the next ones.
// What stays open is aged from its due date (the journal date plus the partner's term) in whole calendar
// days, so no clock change can move an amount from one bucket to another.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

// The buckets in their order: keys, report columns, statement strip labels.
enum class AgeingBucket { current, d30, d60, d90, over90 };
inline constexpr AgeingBucket kAgeingBuckets[] = {AgeingBucket::current, AgeingBucket::d30, AgeingBucket::d60,
                                                  AgeingBucket::d90, AgeingBucket::over90};
std::string_view ageingBucketKey(AgeingBucket bucket);
std::string_view ageingBucketColumn(AgeingBucket bucket);
std::string_view ageingBucketStripLabel(AgeingBucket bucket);
// 0 or less current, 1–30 d30, 31–60 d60, 61–90 d90, above 90 over90.
AgeingBucket ageingBucketFor(std::int64_t overdueDays);

// The calendar date of a date text (its first ten characters "yyyy-MM-dd"), or none.
std::optional<std::chrono::sys_days> ageingDate(std::string_view text);
// The as-of date: the text's date, or today's local date when the text is empty or not a date.
std::chrono::sys_days ageingAsOf(std::string_view asOfText);
// Whole calendar days from `from` to `to` (negative when `to` is earlier).
inline std::int64_t wholeDaysBetween(std::chrono::sys_days from, std::chrono::sys_days to) {
    return (to - from).count();
}

// One journal on a partner's account, netted for the partner's side (debits less credits for a customer,
// credits less debits for a vendor).
struct AgeingMovement {
    std::string date;
    std::int64_t journalId = 0;
    double net = 0;
    std::string docNo, source, note;  // the journal's, for the open documents
};

struct OpenCharge {
    std::size_t movement = 0;  // index into the movements
    double base = 0;           // the charge's full net amount
    double remaining = 0;      // what is still unsettled
};

// The oldest-first matching over movements already in date order (ties by journal id); the open charges
// oldest first.
std::vector<OpenCharge> matchOpenCharges(const std::vector<AgeingMovement>& movements);

// Sorts movements by date, then journal id.
void sortAgeingMovements(std::vector<AgeingMovement>& movements);

}  // namespace tesvar
