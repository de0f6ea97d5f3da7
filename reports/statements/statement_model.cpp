/*
 * Sums statement lines into totals and turns amounts in micro into whole cents that meet a given
 * target. toStatementLines runs the whole path: roundRowsToTotal sets the fixed rows aside, and
 * apportionCents spreads the rest. The totals are added up from the lines on each call, so they
 * follow any change to the lines.
 */
#include "reports/statements/statement_model.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/format/numbers.h"

namespace tesvar {

namespace {

Cents sumStatementLines(const std::vector<StatementLine>& lines) {
    Cents total = 0;
    for (const auto& l : lines) total += l.amountCents;
    return total;
}

// Floor division by 10,000 toward minus infinity.
Cents floorCentsOfMicro(Micro micro) {
    // Division truncates toward zero, so -15,000 gives -1 and is stepped down to -2;
    // apportionCents then gets a remainder of 5,000, never a negative one.
    Cents q = micro / 10'000;
    if (micro % 10'000 != 0 && micro < 0) --q;
    return q;
}

}  // namespace

Cents TwoSidedStatement::debitTotal() const { return sumStatementLines(debitLines); }
Cents TwoSidedStatement::creditTotal() const { return sumStatementLines(creditLines); }
Cents StatementSection::total() const { return sumStatementLines(lines); }

Cents FinalStatements::assetsTotal() const {
    Cents t = 0;
    for (const auto& s : assetSections) t += s.total();
    return t;
}
Cents FinalStatements::liabilitiesTotal() const {
    Cents t = 0;
    for (const auto& s : liabilitySections) t += s.total();
    return t;
}
Cents FinalStatements::expensesTotal() const { return sumStatementLines(expenseLines); }
Cents FinalStatements::otherRevenuesTotal() const { return sumStatementLines(revenueLines); }

Micro toMicro(double amount) {
    // NaN and infinity have no usable llround result, so they count as 0.
    if (!std::isfinite(amount)) return 0;
    return static_cast<Micro>(std::llround(amount * 1'000'000.0));
}

Micro toMicro(const Value& cell) {
    if (cell.isInt()) return cell.intValue() * 1'000'000;
    return toMicro(toDoubleOrZero(cell));
}

Cents microToCents(Micro micro) {
    // The half is added to the magnitude because division truncates: 15,000 gives 2 and -15,000
    // gives -2.
    return micro >= 0 ? (micro + 5'000) / 10'000 : -((-micro + 5'000) / 10'000);
}

// Three amounts of 3,333,333 with target 1,000 floor to 333 each, 999 together; the remainders
// tie, so the first becomes 334.
std::vector<Cents> apportionCents(const std::vector<Micro>& amounts, Cents target) {
    const std::size_t n = amounts.size();
    std::vector<Cents> cents(n);
    // Also keeps the division by count below from dividing by zero.
    if (n == 0) return cents;
    std::vector<Micro> remainder(n);
    Cents floors = 0;
    for (std::size_t i = 0; i < n; ++i) {
        cents[i] = floorCentsOfMicro(amounts[i]);
        remainder[i] = amounts[i] - cents[i] * 10'000;
        floors += cents[i];
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return remainder[a] > remainder[b]; });
    Cents k = target - floors;
    // Whole rounds first, so a difference far larger than the list costs no more than one pass.
    const auto count = static_cast<Cents>(n);
    if (k != 0) {
        // With k = -7 and three amounts, whole is -2 and k becomes -1: fewer than n single cents
        // remain, so both loops stay inside order.
        const Cents whole = k / count;
        for (auto& c : cents) c += whole;
        k -= whole * count;
    }
    for (std::size_t i = 0; k > 0; ++i, --k) ++cents[order[i]];
    for (std::size_t i = 0; k < 0; ++i, ++k) --cents[order[n - 1 - i]];
    return cents;
}

std::vector<Cents> roundRowsToTotal(const std::vector<WorkingRow>& rows, Cents target) {
    std::vector<Micro> free;
    Cents fixedSum = 0;
    for (const auto& r : rows) {
        if (r.fixedCents) fixedSum += *r.fixedCents;
        else free.push_back(r.amountMicro);
    }
    const auto shared = apportionCents(free, target - fixedSum);
    std::vector<Cents> out;
    out.reserve(rows.size());
    std::size_t next = 0;
    // next moves only on rows without fixed cents, matching the order in which free was filled.
    for (const auto& r : rows) out.push_back(r.fixedCents ? *r.fixedCents : shared[next++]);
    return out;
}

std::vector<StatementLine> toStatementLines(const std::vector<WorkingRow>& rows, Cents target, bool keepZero) {
    const auto cents = roundRowsToTotal(rows, target);
    std::vector<StatementLine> lines;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows are dropped after rounding, so the sum is unchanged.
        if (cents[i] == 0 && !keepZero) continue;
        lines.push_back({rows[i].label, cents[i], rows[i].key});
    }
    return lines;
}

}  // namespace tesvar
