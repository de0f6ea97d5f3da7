#include "core/format/money_split.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <limits>
#include <numeric>
#include <string_view>

namespace tesvar {

std::optional<RoundedAmount> roundAmountToHalalas(double amount) {
    if (!std::isfinite(amount)) return std::nullopt;
    // The shortest fixed form that reads back as the same double: the amount as it was written, without the
    // binary error that multiplying by 100 first would add (1.005 × 100 = 100.49999…). The largest double
    // takes 309 digits, the smallest fraction 327 characters.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(amount), std::chars_format::fixed);
    if (ec != std::errc()) return std::nullopt;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const auto dot = text.find('.');
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    auto digit = [&](std::size_t i) { return i < fraction.size() ? fraction[i] - '0' : 0; };

    RoundedAmount r;
    r.whole = std::string(text.substr(0, dot));
    r.hundredths = digit(0) * 10 + digit(1);
    if (digit(2) >= 5 && ++r.hundredths == 100) {
        // Carry into the whole units: 9.995 → 10.00, 99.999 → 100.00.
        r.hundredths = 0;
        std::size_t i = r.whole.size();
        while (i > 0 && r.whole[i - 1] == '9') r.whole[--i] = '0';
        if (i == 0) r.whole.insert(r.whole.begin(), '1');
        else ++r.whole[i - 1];
    }
    // A value that rounds to zero carries no sign.
    r.negative = amount < 0 && (r.hundredths != 0 || r.whole.find_first_not_of('0') != std::string::npos);
    return r;
}

Halalas toHalalas(double amount) {
    const auto r = roundAmountToHalalas(amount);
    if (!r) return 0;
    constexpr Halalas kMax = std::numeric_limits<Halalas>::max();
    Halalas magnitude = 0;
    for (char c : r->whole) {
        const int d = c - '0';
        if (magnitude > (kMax - d) / 10) return r->negative ? -kMax : kMax;
        magnitude = magnitude * 10 + d;
    }
    if (magnitude > (kMax - r->hundredths) / 100) return r->negative ? -kMax : kMax;
    magnitude = magnitude * 100 + r->hundredths;
    return r->negative ? -magnitude : magnitude;
}

double fromHalalas(Halalas halalas) { return static_cast<double>(halalas) / 100.0; }

double roundToHalalas(double amount) { return fromHalalas(toHalalas(amount)); }

std::string formatHalalas(Halalas halalas) {
    const bool negative = halalas < 0;
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(halalas + 1)) + 1 : static_cast<std::uint64_t>(halalas);
    const std::string whole = std::to_string(magnitude / 100);
    std::string out = negative ? "-" : "";
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    char cents[4];
    std::snprintf(cents, sizeof cents, "%02u", static_cast<unsigned>(magnitude % 100));
    return out + "." + cents;
}

std::vector<Halalas> splitHalalas(const std::vector<double>& parts, Halalas total) {
    std::vector<Halalas> out(parts.size());
    std::vector<double> lost(parts.size());
    Halalas sum = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const double x = std::isfinite(parts[i]) ? parts[i] * 100 : 0;
        // A part that is a whole number of halalas but for the binary error of × 100 counts as whole.
        const double nearest = std::round(x);
        const double down = std::fabs(x - nearest) < 1e-6 ? nearest : std::floor(x);
        out[i] = static_cast<Halalas>(down);
        lost[i] = x - down;
        sum += out[i];
    }
    const Halalas missing = total - sum;
    if (missing < 0 || missing > static_cast<Halalas>(parts.size())) {
        for (std::size_t i = 0; i < parts.size(); ++i) out[i] = toHalalas(parts[i]);
        return out;
    }
    std::vector<std::size_t> order(parts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&lost](std::size_t a, std::size_t b) { return lost[a] > lost[b]; });
    for (Halalas k = 0; k < missing; ++k) ++out[order[static_cast<std::size_t>(k)]];
    return out;
}

}  // namespace tesvar
