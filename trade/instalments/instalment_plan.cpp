/*
 * Works out the figures of an instalment plan and builds its schedule. Sums of money are split and
 * compared in whole halalas, and doubles are only their form for storage and display. A plan's
 * totals are added up from its instalments at each call, so they follow any change to the list.
 */
#include "trade/instalments/instalment_plan.h"

#include <algorithm>
#include <cstdio>

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "core/format/exact_amount.h"
#include "core/format/money.h"
#include "core/format/numbers.h"

namespace tesvar {

// The upper bound is raised to 0 because std::clamp needs its bounds in order, which a negative
// amount would break.
double Instalment::remaining() const { return std::clamp(amount - paid, 0.0, std::max(amount, 0.0)); }

bool Instalment::late(std::string_view today) const {
    if (settled()) return false;
    const auto due = parseIsoDateTime(due_date);
    if (!due || due_date.size() < 10) return false;
    // ISO dates sort as text, so comparing the first ten characters is enough. An instalment due
    // today is not late.
    return std::string_view(due_date).substr(0, 10) < today.substr(0, 10);
}

std::string Instalment::statusLabel(std::string_view today) const {
    if (settled()) return "مسدَّد";
    // Tested before lateness, so a partly paid instalment past its date shows as partly paid.
    if (paid > 0) return "مسدَّد جزئياً";
    if (late(today)) return "متأخر";
    return "مستحق";
}

Instalment instalmentFromRow(const Row& row) {
    Instalment i;
    i.id = row.integer("id");
    i.number = row.integer("no");
    i.due_date = row.text("due_date");
    i.amount = row.number("amount");
    i.paid = row.number("paid");
    if (!row["paid_date"].isNull()) i.paid_date = row.text("paid_date");
    if (!row["note"].isNull()) i.note = row.text("note");
    return i;
}

Halalas financedHalalas(double total, double downPayment) {
    const std::optional<Halalas> exact = (ExactAmount::of(total) - ExactAmount::of(downPayment)).halalas();
    // Falls back to plain double subtraction when the exact difference yields no halala value.
    const Halalas financed = exact ? *exact : toHalalas(total - downPayment);
    return std::clamp<Halalas>(financed, 0, std::max<Halalas>(toHalalas(total), 0));
}

double InstalmentPlan::financed() const { return fromHalalas(financedHalalas(total, down_payment)); }

double InstalmentPlan::paid() const {
    double sum = 0;
    for (const auto& i : instalments) sum += i.paid;
    return sum;
}

double InstalmentPlan::remaining() const {
    double sum = 0;
    for (const auto& i : instalments) sum += i.remaining();
    return sum;
}

std::vector<Instalment> buildInstalmentSchedule(std::int64_t count, std::int64_t everyMonths, std::string_view firstDue,
                                                double financed) {
    const Halalas cents = toHalalas(financed);
    if (count < 1 || cents <= 0) return {};
    const auto first = parseIsoDateTime(firstDue);
    if (!first) return {};
    // 100.00 over 3 gives 3333, 3333 and 3334 halalas.
    const Halalas share = cents / count;
    std::vector<Instalment> out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::int64_t j = 0; j < count; ++j) {
        // The month carried into the years, then the day carried into the following months.
        const std::int64_t months = static_cast<std::int64_t>(first->month) - 1 + everyMonths * j;
        // Rounds the year down for negative month counts too: −1 gives the year before, and
        // December.
        const std::int64_t year = first->year + (months >= 0 ? months / 12 : (months - 11) / 12);
        const int month = static_cast<int>(((months % 12) + 12) % 12) + 1;
        const DateTime due = civilFromDays(daysFromCivil(static_cast<int>(year), month, 1) + first->day - 1);
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", due.year, due.month, due.day);
        Instalment i;
        i.number = j + 1;
        i.due_date = date;
        i.amount = fromHalalas(j == count - 1 ? cents - (count - 1) * share : share);
        out.push_back(std::move(i));
    }
    return out;
}

}  // namespace tesvar
