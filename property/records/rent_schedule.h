#pragma once
// The arithmetic of a lease: its length in whole months, the month steps that keep a day of the month, and
// the rent schedule cut from its terms. Every amount is rounded to halalas at each step, so the rows add up
// to the lease's rent exactly and each row's VAT is the VAT its invoice will carry.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

struct RentFrequency {
    std::string_view key;
    int months;
    std::string_view label;
};

// monthly 1 "شهري", quarterly 3 "ربع سنوي", semiannual 6 "نصف سنوي", annual 12 "سنوي".
const std::vector<RentFrequency>& rentScheduleFrequencies();
// The months of a key; 1 for a key outside the table.
int frequencyMonths(std::string_view key);
bool isRentFrequency(std::string_view key);

// The VAT rate of a commercial lease, in percent; fixed by law for rent, not read from the tax settings.
inline constexpr double kCommercialRentVatRate = 15;

struct RentScheduleRow {
    std::string dueDate;
    std::string periodFrom;
    int no = 0;
    double amount = 0;
    double services = 0;
    std::string periodTo;
    double vat = 0;
    bool operator==(const RentScheduleRow&) const = default;
};

// The months a lease from start to end (both days included) is charged for: the calendar months to the day
// after the end, a remaining part of 16 days or more counting as a whole month and one of 15 or fewer
// dropped; at least 1.
int leaseMonths(std::string_view startDate, std::string_view endDate);

// The date `months` calendar months after the given one, its day kept or clamped to the month's last day.
// Always counted from the given date: 2024-01-31 + 1 is 2024-02-29, + 2 is 2024-03-31.
std::string addMonthsClamped(std::string_view date, int months);

// True for a real calendar date written "yyyy-MM-dd".
bool isIsoDate(std::string_view text);

// The day before: "yyyy-MM-dd".
std::string previousDay(std::string_view date);

// The default end of a lease starting on the date: twelve months on, less one day.
std::string defaultLeaseEnd(std::string_view startDate);

// The VAT of an instalment as its invoice computes it: two lines (rent, services) at the commercial rate,
// their VAT summed and rounded to halalas once; 0 for a residential lease.
double instalmentVat(bool commercial, double amount, double services);

std::vector<RentScheduleRow> buildRentSchedule(bool commercial, std::string_view endDate, std::string_view frequency,
                                               std::string_view startDate, double annualRent,
                                               double annualServicesFee);

// The lease number: "L-", the year of the start date, "-", the part of the device that drew the counter
// while working apart (empty otherwise) and the counter padded to four digits.
std::string formatLeaseNumber(std::string_view startDate, std::int64_t counter, std::string_view devicePart = {});
// A partner code: prefix, "-", the part of the device that drew the counter while working apart (empty
// otherwise) and the counter padded to four digits (TEN-0001, TEN-91C2-0001).
std::string formatPartnerCode(std::string_view prefix, std::int64_t counter, std::string_view devicePart = {});
// A maintenance request number: "M-", the device part as above and the counter padded to five digits.
std::string formatMaintenanceNumber(std::int64_t counter, std::string_view devicePart = {});

}  // namespace tesvar
