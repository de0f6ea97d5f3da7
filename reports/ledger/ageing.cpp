#include "reports/ledger/ageing.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <deque>

#include "core/dates/dates.h"
#include "core/format/money.h"

namespace tesvar {

std::string_view ageingBucketKey(AgeingBucket bucket) {
    switch (bucket) {
        case AgeingBucket::current: return "current";
        case AgeingBucket::d30: return "d30";
        case AgeingBucket::d60: return "d60";
        case AgeingBucket::d90: return "d90";
        case AgeingBucket::over90: return "over90";
    }
    return "current";
}

std::string_view ageingBucketColumn(AgeingBucket bucket) {
    switch (bucket) {
        case AgeingBucket::current: return "غير مستحق";
        case AgeingBucket::d30: return "1–30 يوم";
        case AgeingBucket::d60: return "31–60 يوم";
        case AgeingBucket::d90: return "61–90 يوم";
        case AgeingBucket::over90: return "أكثر من 90";
    }
    return "غير مستحق";
}

std::string_view ageingBucketStripLabel(AgeingBucket bucket) {
    switch (bucket) {
        case AgeingBucket::current: return "غير مستحقّ";
        case AgeingBucket::d30: return "1–30 يوم";
        case AgeingBucket::d60: return "31–60 يوم";
        case AgeingBucket::d90: return "61–90 يوم";
        case AgeingBucket::over90: return "فوق 90 يوم";
    }
    return "غير مستحقّ";
}

AgeingBucket ageingBucketFor(std::int64_t overdueDays) {
    if (overdueDays <= 0) return AgeingBucket::current;
    if (overdueDays <= 30) return AgeingBucket::d30;
    if (overdueDays <= 60) return AgeingBucket::d60;
    if (overdueDays <= 90) return AgeingBucket::d90;
    return AgeingBucket::over90;
}

std::optional<std::chrono::sys_days> ageingDate(std::string_view text) {
    const auto parsed = parseIsoDateTime(text.substr(0, std::min<std::size_t>(text.size(), 10)));
    if (!parsed) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year{parsed->year},
                                          std::chrono::month{static_cast<unsigned>(parsed->month)},
                                          std::chrono::day{static_cast<unsigned>(parsed->day)}};
    if (!ymd.ok()) return std::nullopt;
    return std::chrono::sys_days{ymd};
}

std::chrono::sys_days ageingAsOf(std::string_view asOfText) {
    if (const auto d = ageingDate(asOfText)) return *d;
    // The current moment: a document dated today is 0 days old, yesterday's 1, counted on local dates.
    return *ageingDate(todayIsoDate());
}

namespace {

// A date text of up to 16 bytes without a zero byte, as two numbers that order as the text does: its bytes
// big-endian, the missing ones zero (a shorter text is a prefix, and sorts first).
struct DateKey {
    std::uint64_t high = 0, low = 0;
    auto operator<=>(const DateKey&) const = default;
};

std::optional<DateKey> dateKey(const std::string& date) {
    if (date.size() > 16 || date.find('\0') != std::string::npos) return std::nullopt;
    DateKey key;
    for (std::size_t i = 0; i < 16; ++i) {
        const std::uint64_t byte = i < date.size() ? static_cast<unsigned char>(date[i]) : 0;
        (i < 8 ? key.high : key.low) |= byte << (8 * (7 - i % 8));
    }
    return key;
}

}  // namespace

void sortAgeingMovements(std::vector<AgeingMovement>& movements) {
    const auto before = [&movements](std::size_t a, std::size_t b) {
        const int byDate = movements[a].date.compare(movements[b].date);
        return byDate != 0 ? byDate < 0 : movements[a].journalId < movements[b].journalId;
    };
    // Journals mostly come numbered in date order: such a list is left as it is.
    bool sorted = true;
    for (std::size_t i = 1; i < movements.size() && sorted; ++i) sorted = !before(i, i - 1);
    if (sorted) return;
    // The positions are sorted, not the movements (a movement carries four texts), by two numbers for the
    // date where every date is short enough, else by the texts.
    std::vector<std::size_t> order(movements.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<DateKey> keys;
    keys.reserve(movements.size());
    for (const AgeingMovement& m : movements) {
        const auto key = dateKey(m.date);
        if (!key) break;
        keys.push_back(*key);
    }
    if (keys.size() == movements.size()) {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return keys[a] != keys[b] ? keys[a] < keys[b] : movements[a].journalId < movements[b].journalId;
        });
    } else {
        std::stable_sort(order.begin(), order.end(), before);
    }
    std::vector<AgeingMovement> out;
    out.reserve(movements.size());
    for (std::size_t i : order) out.push_back(std::move(movements[i]));
    movements = std::move(out);
}

namespace {

// exceedsAmount(a, b), answered without rounding either amount where they are equal or lie more than two
// halalas apart: below 10^12 each rounds to a halala within half a halala of itself (plus far less than a
// halala of binary error), so the order of such amounts is that of their halalas. Closer amounts are
// rounded and compared. The matching compares every movement several times.
bool exceeds(double a, double b) {
    constexpr double kSafe = 1e12, kApart = 0.02;
    if (std::fabs(a) < kSafe && std::fabs(b) < kSafe) {
        if (a == b) return false;
        if (a - b > kApart) return true;
        if (b - a > kApart) return false;
    }
    return exceedsAmount(a, b);
}

}  // namespace

std::vector<OpenCharge> matchOpenCharges(const std::vector<AgeingMovement>& movements) {
    std::deque<OpenCharge> open;
    double unapplied = 0;
    for (std::size_t i = 0; i < movements.size(); ++i) {
        const double net = movements[i].net;
        if (exceeds(net, 0)) {
            double rest = net;
            if (exceeds(unapplied, 0)) {
                const double taken = std::min(rest, unapplied);
                rest -= taken;
                unapplied -= taken;
            }
            if (exceeds(rest, 0)) open.push_back({i, net, rest});
        } else if (exceeds(0, net)) {
            double paid = -net;
            while (exceeds(paid, 0) && !open.empty()) {
                OpenCharge& oldest = open.front();
                if (exceeds(oldest.remaining, paid)) {
                    oldest.remaining -= paid;
                    paid = 0;
                } else {
                    paid -= oldest.remaining;
                    open.pop_front();
                }
            }
            if (paid > 0) unapplied += paid;
        }
    }
    return {open.begin(), open.end()};
}

}  // namespace tesvar
