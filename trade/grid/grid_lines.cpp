#include "trade/grid/grid_lines.h"

#include <algorithm>

#include "trade/documents/line_rules.h"

namespace tesvar {

std::optional<std::size_t> GridLines::indexOf(LineKey key) const {
    const auto it = std::find(keys_.begin(), keys_.end(), key);
    if (it == keys_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - keys_.begin());
}

LineKey GridLines::append(DocumentLine line) { return insert(lines_.size(), std::move(line)); }

LineKey GridLines::insert(std::size_t index, DocumentLine line) {
    index = std::min(index, lines_.size());
    const LineKey key = nextKey();
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(index), key);
    return key;
}

void GridLines::remove(std::size_t index) {
    if (index >= lines_.size()) return;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index));
}

void GridLines::replaceAll(std::vector<DocumentLine> lines) {
    lines_ = std::move(lines);
    keys_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) keys_.push_back(nextKey());
}

void GridLines::clear() {
    lines_.clear();
    keys_.clear();
}

void GridLines::syncGiftLine(std::size_t index, const std::optional<Item>& item) {
    if (index >= lines_.size()) return;
    const DocumentLine paid = lines_[index];
    const int before = findGiftLineIndex(lines_, paid);
    const std::size_t sizeBefore = lines_.size();
    tesvar::syncGiftLine(lines_, index, item);
    if (lines_.size() == sizeBefore + 1) {
        // A new gift line: its position is where the rule put it.
        const int at = findGiftLineIndex(lines_, paid);
        const std::size_t pos = at >= 0 ? static_cast<std::size_t>(at) : std::min(index + 1, sizeBefore);
        keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(pos), nextKey());
    } else if (lines_.size() + 1 == sizeBefore && before >= 0) {
        keys_.erase(keys_.begin() + before);
    }
}

bool GridLines::removeGiftLineOf(std::size_t index) {
    if (index >= lines_.size()) return false;
    const int gift = findGiftLineIndex(lines_, lines_[index]);
    if (gift < 0 || static_cast<std::size_t>(gift) == index) return false;
    remove(static_cast<std::size_t>(gift));
    return true;
}

}  // namespace tesvar
