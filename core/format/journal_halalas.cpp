#include "core/format/journal_halalas.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "core/format/exact_amount.h"

namespace tesvar {

std::vector<LineHalalas> journalLinesInHalalas(const std::vector<std::pair<double, double>>& lines) {
    std::vector<LineHalalas> rounded;
    rounded.reserve(lines.size());
    Halalas difference = 0;
    ExactAmount exact;
    double plain = 0;
    for (const auto& [debit, credit] : lines) {
        rounded.push_back({toHalalas(debit), toHalalas(credit)});
        difference += rounded.back().debit - rounded.back().credit;
        exact += ExactAmount::of(debit) - ExactAmount::of(credit);
        plain += debit - credit;
    }
    // What the rounding alone moved: a journal that was out of balance before stays out by what it was,
    // to the halala, and is never balanced by moving a line further than its rounding.
    const std::optional<Halalas> written = exact.valid() ? exact.halalas() : std::nullopt;
    difference -= written ? *written : toHalalas(plain);
    if (difference == 0) return rounded;
    struct Move {
        std::size_t line;
        bool debit;
        double pull;
    };
    std::vector<Move> moves;
    const int u = difference > 0 ? 1 : -1;
    for (std::size_t i = 0; i < rounded.size(); ++i) {
        const LineHalalas& l = rounded[i];
        // On a scale of a millionth of a halala, so equal roundings tie and the earlier line moves.
        const auto onScale = [](double pull) { return std::round(pull * 1e6) / 1e6; };
        if (l.debit != 0) moves.push_back({i, true, onScale((static_cast<double>(l.debit) - 100.0 * lines[i].first) * u)});
        if (l.credit != 0) moves.push_back({i, false, onScale((100.0 * lines[i].second - static_cast<double>(l.credit)) * u)});
    }
    std::stable_sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) { return a.pull > b.pull; });
    for (std::size_t k = 0; difference != 0 && !moves.empty(); ++k) {
        const Move& m = moves[k < moves.size() ? k : 0];
        if (m.debit) rounded[m.line].debit -= u;
        else rounded[m.line].credit += u;
        difference -= u;
    }
    return rounded;
}

}  // namespace tesvar
