/*
 * Does the integer arithmetic behind the data table: column widths, list length, the point at
 * which more rows are requested, and key scrolling. columnFlexes normalises the flexes, flexWidths
 * divides a width by them, and flexWidthsAtLeast repeats that division while it pins columns to
 * their minimums. Nothing is kept between calls.
 */
#include "ui/widgets/state/table_rules.h"

#include <algorithm>
#include <numeric>

namespace tesvar {

std::vector<int> columnFlexes(std::size_t columns, const std::vector<int>& flex) {
    std::vector<int> out(columns, 1);
    for (std::size_t i = 0; i < columns && i < flex.size(); ++i) out[i] = std::max(1, flex[i]);
    return out;
}

// Three flexes of 1 over a width of 100 put the edges at 33, 66 and 100, so the widths are 33, 33
// and 34. A total or width of 0 or less gives zero widths, which also avoids a division by zero.
std::vector<int> flexWidths(const std::vector<int>& flexes, int width) {
    std::vector<int> out(flexes.size(), 0);
    const long long total = std::accumulate(flexes.begin(), flexes.end(), 0LL);
    if (total <= 0 || width <= 0) return out;
    long long used = 0, running = 0;
    for (std::size_t i = 0; i < flexes.size(); ++i) {
        running += flexes[i];
        // Cumulative rounding: each edge sits where its share ends, so the sum is exact.
        const long long edge = running * width / total;
        out[i] = static_cast<int>(edge - used);
        used = edge;
    }
    return out;
}

// Flexes 1, 1, 2 over 200 with minimums 80, 10, 10 first give 50, 50, 100. The first column is
// then held at 80 and the other two share 120 as 40 and 80.
std::vector<int> flexWidthsAtLeast(const std::vector<int>& flexes, int width, const std::vector<int>& minimums) {
    std::vector<int> out = flexWidths(flexes, width);
    if (minimums.size() != flexes.size() || flexes.empty()) return out;
    const long long needed = std::accumulate(minimums.begin(), minimums.end(), 0LL);
    if (needed > width) return out;
    std::vector<bool> held(flexes.size(), false);  // held at its minimum
    // Each further round holds at least one more column, so the loop ends.
    for (;;) {
        int left = width;
        std::vector<int> freeFlexes;
        for (std::size_t i = 0; i < flexes.size(); ++i) {
            if (held[i]) left -= minimums[i];
            else freeFlexes.push_back(flexes[i]);
        }
        // The last free column always gets at least its minimum (the minimums fit), so one stays free.
        if (freeFlexes.empty()) return out;
        const std::vector<int> shares = flexWidths(freeFlexes, left);
        bool more = false;
        // f counts free columns only, because shares has no entries for the held ones.
        for (std::size_t i = 0, f = 0; i < flexes.size(); ++i) {
            if (held[i]) {
                out[i] = minimums[i];
                continue;
            }
            out[i] = shares[f++];
            if (out[i] < minimums[i]) held[i] = more = true;
        }
        if (!more) return out;
    }
}

int tableListRows(int rowCount, bool hasMore) { return std::max(0, rowCount) + (hasMore ? kTableMoreRows : 0); }

bool tableNearEnd(int scrollValue, int scrollMaximum, int rowHeight, bool loading, bool hasCallback) {
    if (loading || !hasCallback) return false;
    // With rows of 40 the limit is 800: 700 left asks for more, exactly 800 does not. A list too
    // short to scroll has 0 left and asks at once.
    return scrollMaximum - scrollValue < rowHeight * kNearEndRows;
}

int tableScrollTarget(TableScrollKey key, int value, int maximum, int viewportHeight, int rowHeight) {
    // One row stays in view across a page: a viewport of 400 with rows of 40 moves by 360. A
    // viewport lower than a row moves by 0.
    const int page = std::max(0, viewportHeight - rowHeight);
    int target = value;
    switch (key) {
    case TableScrollKey::down: target = value + rowHeight; break;
    case TableScrollKey::up: target = value - rowHeight; break;
    case TableScrollKey::pageDown: target = value + page; break;
    case TableScrollKey::pageUp: target = value - page; break;
    case TableScrollKey::home: target = 0; break;
    case TableScrollKey::end: target = maximum; break;
    }
    // std::clamp needs its lower bound not to exceed the upper one, hence the inner max for a
    // negative maximum.
    return std::clamp(target, 0, std::max(0, maximum));
}

}  // namespace tesvar
