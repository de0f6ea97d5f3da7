/*
 * Keeps three parallel sequences in step: the line records, a key for each and the shape last seen
 * for each. Edits made through this class move the three together; when the host edits its list
 * directly, adoptHostChanges compares the stored shapes with the current ones to work out which
 * keys still apply. Keys come from a counter that is not set back, so a key given up is not handed
 * to a later line.
 */
#include "trade/grid/grid_lines.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "trade/documents/line_rules.h"

namespace tesvar {

GridLines::GridLines(std::vector<DocumentLine>& hostLines) : host_(&hostLines) {
    for (std::size_t i = 0; i < hostLines.size(); ++i) keys_.push_back(nextKey());
    reshape();
}

GridLines::Shape GridLines::shapeOf(const DocumentLine& line) { return {line.item_id, line.unit_name, isGiftLine(line)}; }

void GridLines::reshape() {
    const auto& l = list();
    shapes_.resize(l.size());
    for (std::size_t i = 0; i < l.size(); ++i) shapes_[i] = shapeOf(l[i]);
}

std::optional<std::size_t> GridLines::indexOf(LineKey key) const {
    const auto it = std::find(keys_.begin(), keys_.end(), key);
    if (it == keys_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - keys_.begin());
}

LineKey GridLines::append(DocumentLine line) { return insert(list().size(), std::move(line)); }

LineKey GridLines::insert(std::size_t index, DocumentLine line) {
    auto& l = list();
    // An index past the end appends, so the three insertions below stay within range.
    index = std::min(index, l.size());
    const LineKey key = nextKey();
    // The shape is read before the record is moved into the list, which may leave its strings
    // empty.
    const Shape shape = shapeOf(line);
    l.insert(l.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(index), key);
    shapes_.insert(shapes_.begin() + static_cast<std::ptrdiff_t>(index), shape);
    return key;
}

void GridLines::remove(std::size_t index) {
    auto& l = list();
    if (index >= l.size()) return;
    l.erase(l.begin() + static_cast<std::ptrdiff_t>(index));
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index));
    shapes_.erase(shapes_.begin() + static_cast<std::ptrdiff_t>(index));
}

void GridLines::replaceAll(std::vector<DocumentLine> lines) {
    list() = std::move(lines);
    resetKeys();
}

void GridLines::resetKeys() {
    keys_.clear();
    for (std::size_t i = 0; i < list().size(); ++i) keys_.push_back(nextKey());
    reshape();
}

void GridLines::clear() {
    list().clear();
    keys_.clear();
    shapes_.clear();
}

bool GridLines::adoptHostChanges() {
    const auto& l = list();
    std::vector<Shape> now(l.size());
    for (std::size_t i = 0; i < l.size(); ++i) now[i] = shapeOf(l[i]);
    // Quantity, price and discount are not part of a shape, so changing them alone ends here with
    // the keys untouched.
    if (now == shapes_) return false;  // edited in place
    // The unchanged head and tail keep their keys; between them the longest run of lines that kept their
    // order (a line removed at the top and another scanned at the bottom) keeps its keys too.
    const std::size_t shorter = std::min(now.size(), shapes_.size());
    std::size_t head = 0;
    while (head < shorter && shapes_[head] == now[head]) ++head;
    // Bounding the tail by what the head left over keeps one line from being matched twice: with
    // two equal lines cut to one, the head takes 1, the tail 0, and one old line remains in the
    // middle.
    std::size_t tail = 0;
    while (tail < shorter - head && shapes_[shapes_.size() - 1 - tail] == now[now.size() - 1 - tail]) ++tail;
    const std::size_t oldMid = shapes_.size() - head - tail, newMid = now.size() - head - tail;
    std::vector<std::optional<LineKey>> kept(newMid);
    // The limit allows, for example, 2000 by 2000 lines. It also bounds the shorter middle to
    // 2000, so the run lengths fit the 16-bit table.
    if (oldMid > 0 && newMid > 0 && oldMid * newMid <= 4'000'000) {  // beyond it: new keys, never a stall
        // Longest common subsequence of the two middles. The shapes are numbered first so the table compares
        // integers, and the table is one block.
        std::vector<const Shape*> distinct;
        std::vector<std::uint32_t> a(oldMid), b(newMid);
        // Most lines are distinct items: look a shape up by item id before comparing it whole.
        std::map<std::int64_t, std::vector<std::uint32_t>> byItem;
        // Equal shapes get the same number. Lines without an item share the bucket of id 0, and
        // the full comparison still tells them apart. The stored pointers refer to shapes_ and
        // now, so neither may change while the table is built.
        const auto numberOf = [&](const Shape& shape) {
            auto& candidates = byItem[shape.itemId.value_or(0)];
            for (std::uint32_t k : candidates)
                if (*distinct[k] == shape) return k;
            distinct.push_back(&shape);
            candidates.push_back(static_cast<std::uint32_t>(distinct.size() - 1));
            return candidates.back();
        };
        for (std::size_t i = 0; i < oldMid; ++i) a[i] = numberOf(shapes_[head + i]);
        for (std::size_t j = 0; j < newMid; ++j) b[j] = numberOf(now[head + j]);
        const std::size_t width = newMid + 1;
        // run[i, j] is the longest match between the old middle from i and the new middle from j.
        // The extra row and column stay 0 as the end of either side, and filling from the end lets
        // the walk below go forward.
        std::vector<std::uint16_t> run((oldMid + 1) * width, 0);
        for (std::size_t i = oldMid; i-- > 0;)
            for (std::size_t j = newMid; j-- > 0;)
                run[i * width + j] = a[i] == b[j] ? static_cast<std::uint16_t>(run[(i + 1) * width + j + 1] + 1)
                                                  : std::max(run[(i + 1) * width + j], run[i * width + j + 1]);
        for (std::size_t i = 0, j = 0; i < oldMid && j < newMid;) {
            if (a[i] == b[j]) {
                kept[j++] = keys_[head + i++];
            } else if (run[(i + 1) * width + j] >= run[i * width + j + 1]) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    std::vector<LineKey> keys(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(head));
    for (const auto& k : kept) keys.push_back(k ? *k : nextKey());
    keys.insert(keys.end(), keys_.end() - static_cast<std::ptrdiff_t>(tail), keys_.end());
    keys_ = std::move(keys);
    shapes_ = std::move(now);
    return true;
}

void GridLines::syncGiftLine(std::size_t index, const std::optional<Item>& item) {
    auto& l = list();
    if (index >= l.size()) return;
    // This is a copy because the rule may insert into or erase from the list, which would
    // invalidate a reference.
    const DocumentLine paid = l[index];
    // The rule does not report what it did, so the size before and after tells an insertion from a
    // removal; a removed gift line's key can then be found only by this earlier position.
    const int before = findGiftLineIndex(l, paid);
    const std::size_t sizeBefore = l.size();
    tesvar::syncGiftLine(l, index, item);
    if (l.size() == sizeBefore + 1) {
        // A new gift line: its position is where the rule put it.
        const int at = findGiftLineIndex(l, paid);
        const std::size_t pos = at >= 0 ? static_cast<std::size_t>(at) : std::min(index + 1, sizeBefore);
        keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(pos), nextKey());
    } else if (l.size() + 1 == sizeBefore && before >= 0) {
        keys_.erase(keys_.begin() + before);
    }
    // The rule may also have changed a record without changing the size, so the shapes are read
    // again in each case.
    reshape();
}

bool GridLines::removeGiftLineOf(std::size_t index) {
    auto& l = list();
    if (index >= l.size()) return false;
    const int gift = findGiftLineIndex(l, l[index]);
    // The search can come back with the line itself when that line is a gift; it is then left in
    // place.
    if (gift < 0 || static_cast<std::size_t>(gift) == index) return false;
    remove(static_cast<std::size_t>(gift));
    return true;
}

}  // namespace tesvar
