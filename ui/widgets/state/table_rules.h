#pragma once
// The plain rules of the data table: how many cells a row shows, how wide each column is, when the table
// asks for the next page and how far a key scrolls. Pure functions, so tests check them without a window.

#include <cstddef>
#include <optional>
#include <vector>

namespace tesvar {

// Rows of placeholders shown in place of the list while the first page loads, and after the last row while
// more rows can be loaded.
inline constexpr int kTableLoadingRows = 12;
inline constexpr int kTableMoreRows = 2;
// The next page is asked for while fewer than this many rows are left below the visible part.
inline constexpr int kNearEndRows = 20;

// The flex of every column: the given entries, and 1 for each column without one (an entry below 1 counts 1).
std::vector<int> columnFlexes(std::size_t columns, const std::vector<int>& flex);

// Column widths that fill `width` in proportion to the flexes; the rounding rest goes to the last columns,
// so the widths always add up to `width`.
std::vector<int> flexWidths(const std::vector<int>& flexes, int width);
// As flexWidths, but no column below its minimum while the minimums fit together: a column whose share
// falls short takes its minimum and the others share the rest by their flexes. Minimums that do not fit
// (or do not match the columns) leave the plain shares.
std::vector<int> flexWidthsAtLeast(const std::vector<int>& flexes, int width, const std::vector<int>& minimums);

// The cells of one row fitted to the columns: missing cells are empty (none), cells beyond the columns are
// dropped.
template <class Cell>
std::vector<std::optional<Cell>> fitCells(std::vector<Cell> cells, std::size_t columns) {
    std::vector<std::optional<Cell>> out(columns);
    for (std::size_t i = 0; i < columns && i < cells.size(); ++i) out[i] = std::move(cells[i]);
    return out;
}

// Rows of the list: the loaded rows and, while more can be loaded, two placeholder rows after them.
int tableListRows(int rowCount, bool hasMore);

// The near-end rule: with the scroll extents known, the distance left below the visible part (maximum −
// value) is less than twenty row heights. Never while the first page loads or without a near-end callback.
bool tableNearEnd(int scrollValue, int scrollMaximum, int rowHeight, bool loading, bool hasCallback);

enum class TableScrollKey { up, down, pageUp, pageDown, home, end };

// The new scroll offset after a key: arrows by one row, Page keys by the viewport less one row, Home and
// End to the ends; clamped to 0..maximum.
int tableScrollTarget(TableScrollKey key, int value, int maximum, int viewportHeight, int rowHeight);

}  // namespace tesvar
