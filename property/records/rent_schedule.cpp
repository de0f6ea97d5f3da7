/*
 * Turns lease terms into dated instalments and formats the numbers of leases, partners and
 * maintenance requests. buildRentSchedule gets the step from the frequency and the length from
 * leaseMonths, then cuts the periods with addMonthsClamped and previousDay. Money is split in
 * whole halalas, with the last row taking the remainder. The code keeps no state beyond the
 * constant frequency table.
 */
#include "property/records/rent_schedule.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "accounting/posting/trade_document.h"
#include "core/dates/dates.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

struct Ymd {
    int y = 0, m = 0, d = 0;
};

// The whole text must be a number: from_chars would stop quietly at the "x" of "1x", so leftover
// characters throw as well.
int readInt(std::string_view text) {
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) throw std::invalid_argument("date");
    return value;
}

// Checks the layout only: "2024-13-01" passes, and text after the tenth character is ignored.
// isIsoDate tests the ranges.
Ymd parseYmd(std::string_view text) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') throw std::invalid_argument("date");
    return {readInt(text.substr(0, 4)), readInt(text.substr(5, 2)), readInt(text.substr(8, 2))};
}

std::string ymdText(int y, int m, int d) { return isoDateText(y, m, d); }

std::string nextDay(std::string_view date) {
    const Ymd v = parseYmd(date);
    const DateTime next = civilFromDays(daysFromCivil(v.y, v.m, v.d) + 1);
    return ymdText(next.year, next.month, next.day);
}

// Pads but never cuts: 12 becomes "0012" at width 4, and 12345 stays whole.
std::string padded(std::int64_t counter, int width) {
    std::string digits = std::to_string(counter);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

}  // namespace

const std::vector<RentFrequency>& rentScheduleFrequencies() {
    static const std::vector<RentFrequency> table = {
        {"monthly", 1, "شهري"}, {"quarterly", 3, "ربع سنوي"}, {"semiannual", 6, "نصف سنوي"}, {"annual", 12, "سنوي"}};
    return table;
}

// The fallback of 1 is never zero, which buildRentSchedule needs to divide and to finish its loop.
// Use isRentFrequency to refuse an unknown key.
int frequencyMonths(std::string_view key) {
    for (const RentFrequency& f : rentScheduleFrequencies())
        if (f.key == key) return f.months;
    return 1;
}

bool isRentFrequency(std::string_view key) {
    return std::ranges::any_of(rentScheduleFrequencies(), [key](const RentFrequency& f) { return f.key == key; });
}

// From 2024-01-10 to 2024-03-27, the day after the end is the 28th: 2 months and 18 days over, so
// 3. From 2024-01-20 to 2024-03-01 the difference is 2 months less 18 days, so 1.
int leaseMonths(std::string_view startDate, std::string_view endDate) {
    const Ymd a = parseYmd(startDate);
    const Ymd b = parseYmd(nextDay(endDate));
    int months = (b.y - a.y) * 12 + (b.m - a.m);
    const int dayDiff = b.d - a.d;
    if (dayDiff > 15) ++months;
    if (dayDiff < -15) --months;
    return std::max(months, 1);
}

std::string addMonthsClamped(std::string_view date, int months) {
    const Ymd v = parseYmd(date);
    // Months count from zero here so that division carries the year: 2024-11-30 plus 3 gives 13,
    // which is February 2025, clamped to the 28th. Negative steps count as 0.
    const int t = v.m - 1 + std::max(months, 0);
    const int year = v.y + t / 12;
    const int month = t % 12 + 1;
    return ymdText(year, month, std::min(v.d, daysInMonth(year, month)));
}

bool isIsoDate(std::string_view text) {
    if (text.size() != 10) return false;
    // Digits and dashes are tested first, so parseYmd below cannot throw.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return false;
    }
    const Ymd v = parseYmd(text);
    return v.y >= 1 && v.m >= 1 && v.m <= 12 && v.d >= 1 && v.d <= daysInMonth(v.y, v.m);
}

std::string previousDay(std::string_view date) {
    const Ymd v = parseYmd(date);
    const DateTime prev = civilFromDays(daysFromCivil(v.y, v.m, v.d) - 1);
    return ymdText(prev.year, prev.month, prev.day);
}

std::string defaultLeaseEnd(std::string_view startDate) { return previousDay(addMonthsClamped(startDate, 12)); }

double instalmentVat(bool commercial, double amount, double services) {
    // Rent 1000.03 and services 50.03 give 15% of 1050.06, or 157.51; rounding each line alone
    // would give 157.50.
    if (!commercial) return 0;
    // The invoice's VAT: the rent and the services, each billed to the halala, taxed together and rounded once.
    return fromHalalas(percentOfHalalas(toHalalas(amount) + toHalalas(services), kCommercialRentVatRate));
}

// Over 12 monthly rows, an annual rent of 10000 gives eleven rows of 833.33 and a last one of
// 833.37.
std::vector<RentScheduleRow> buildRentSchedule(bool commercial, std::string_view endDate, std::string_view frequency,
                                               std::string_view startDate, double annualRent,
                                               double annualServicesFee) {
    const int freq = frequencyMonths(frequency);
    const int n = leaseMonths(startDate, endDate);
    Halalas rentLeft = amountTimes(annualRent, n, 12);
    Halalas servicesLeft = amountTimes(annualServicesFee, n, 12);
    std::vector<RentScheduleRow> rows;
    // Rounds up to count a short last period: 14 months by quarters need 5 rows, the last covering
    // 2 months.
    rows.reserve(static_cast<std::size_t>((n + freq - 1) / freq));
    int done = 0;
    int no = 1;
    while (done < n) {
        const int len = std::min(freq, n - done);
        RentScheduleRow row;
        // Counted from the lease start, not from the previous row, so a start on the 31st returns
        // to the 31st after a shorter month.
        row.dueDate = addMonthsClamped(startDate, done);
        row.periodFrom = row.dueDate;
        done += len;
        const bool last = done >= n;
        // The last period ends on the lease's real end date, so days that leaseMonths rounded away
        // still fall inside the schedule.
        row.periodTo = last ? std::string(endDate) : previousDay(addMonthsClamped(startDate, done));
        const Halalas rent = last ? rentLeft : amountTimes(annualRent, len, 12);
        const Halalas services = last ? servicesLeft : amountTimes(annualServicesFee, len, 12);
        row.amount = fromHalalas(rent);
        row.services = fromHalalas(services);
        rentLeft -= rent;
        servicesLeft -= services;
        row.vat = instalmentVat(commercial, row.amount, row.services);
        row.no = no++;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Counter 7 with no device part gives "L-2024-0007" for a start in 2024.
std::string formatLeaseNumber(std::string_view startDate, std::int64_t counter, std::string_view devicePart) {
    return "L-" + std::string(startDate.substr(0, 4)) + "-" + std::string(devicePart) + padded(counter, 4);
}

std::string formatPartnerCode(std::string_view prefix, std::int64_t counter, std::string_view devicePart) {
    return std::string(prefix) + "-" + std::string(devicePart) + padded(counter, 4);
}

std::string formatMaintenanceNumber(std::int64_t counter, std::string_view devicePart) {
    return "M-" + std::string(devicePart) + padded(counter, 5);
}

}  // namespace tesvar
