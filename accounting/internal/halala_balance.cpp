#include "accounting/internal/halala_balance.h"

#include <algorithm>
#include <cstdlib>

namespace tesvar::internal {

namespace {

// Each amount rounded once; `residual` gets Σ debit − Σ credit of the rounded lines.
std::vector<HalalaLine> roundedHalalaLines(const std::vector<std::pair<double, double>>& amounts, Halalas& residual) {
    std::vector<HalalaLine> lines;
    lines.reserve(amounts.size());
    residual = 0;
    for (const auto& [d, c] : amounts) {
        lines.push_back({toHalalas(d), toHalalas(c)});
        residual += lines.back().debit - lines.back().credit;
    }
    return lines;
}

}  // namespace

std::vector<HalalaLine> roundAndBalance(const std::vector<std::pair<double, double>>& amounts) {
    Halalas residual = 0;
    std::vector<HalalaLine> lines = roundedHalalaLines(amounts, residual);
    if (residual == 0 || lines.empty()) return lines;
    auto largest = [&](bool creditSide) {
        std::size_t best = lines.size();
        Halalas bestValue = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Halalas v = std::llabs(creditSide ? lines[i].credit : lines[i].debit);
            if (v > bestValue) {
                bestValue = v;
                best = i;
            }
        }
        return best;
    };
    // Debits heavier: the credits take the difference; credits heavier: the debits do.
    std::size_t target = largest(residual > 0);
    if (target < lines.size()) {
        (residual > 0 ? lines[target].credit : lines[target].debit) += std::llabs(residual);
        return lines;
    }
    // The lighter side has no line at all: take the difference off the heavier side instead.
    target = largest(residual < 0);
    if (target < lines.size()) (residual > 0 ? lines[target].debit : lines[target].credit) -= std::llabs(residual);
    return lines;
}

}  // namespace tesvar::internal
