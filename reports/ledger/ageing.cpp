#include "reports/ledger/ageing.h"

#include <algorithm>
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

void sortAgeingMovements(std::vector<AgeingMovement>& movements) {
    std::stable_sort(movements.begin(), movements.end(), [](const AgeingMovement& a, const AgeingMovement& b) {
        return a.date != b.date ? a.date < b.date : a.journalId < b.journalId;
    });
}

std::vector<OpenCharge> matchOpenCharges(const std::vector<AgeingMovement>& movements) {
    std::deque<OpenCharge> open;
    double unapplied = 0;
    for (std::size_t i = 0; i < movements.size(); ++i) {
        const double net = movements[i].net;
        if (exceedsAmount(net, 0)) {
            double rest = net;
            if (exceedsAmount(unapplied, 0)) {
                const double taken = std::min(rest, unapplied);
                rest -= taken;
                unapplied -= taken;
            }
            if (exceedsAmount(rest, 0)) open.push_back({i, net, rest});
        } else if (exceedsAmount(0, net)) {
            double paid = -net;
            while (exceedsAmount(paid, 0) && !open.empty()) {
                OpenCharge& oldest = open.front();
                if (exceedsAmount(oldest.remaining, paid)) {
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
