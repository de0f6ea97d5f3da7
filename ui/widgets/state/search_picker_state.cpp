/*
 * Tracks one picker's query, result count and highlighted index while loads overlap. beginLoad
 * hands out a number that the caller passes back to finishLoad or failLoad, which ignore it once a
 * newer load has begun. The result rows themselves stay with the caller; pickerScrollTarget then
 * works out how far the list must scroll.
 */
#include "ui/widgets/state/search_picker_state.h"

#include <algorithm>

namespace tesvar {

std::uint64_t SearchPickerState::beginLoad(std::string text) {
    query_ = std::move(text);
    // The count, highlight and error of the previous answer stay in place until this load is
    // answered.
    loading_ = true;
    return loads_.begin();
}

bool SearchPickerState::finishLoad(LatestLoad::Ticket generation, std::size_t count) {
    if (!loads_.isLatest(generation)) return false;
    count_ = count;
    // Back to the first row, which keeps highlighted_ below count_ whenever there are results;
    // enterPick relies on that.
    highlighted_ = 0;
    loading_ = false;
    error_.clear();
    return true;
}

bool SearchPickerState::failLoad(LatestLoad::Ticket generation, std::string errorText) {
    if (!loads_.isLatest(generation)) return false;
    count_ = 0;
    highlighted_ = 0;
    loading_ = false;
    error_ = std::move(errorText);
    return true;
}

bool SearchPickerState::moveDown() {
    if (count_ == 0) return false;
    highlighted_ = (highlighted_ + 1) % count_;
    return true;
}

bool SearchPickerState::moveUp() {
    if (count_ == 0) return false;
    // count_ is added before 1 is taken off because the index is unsigned: from row 0 of 5, (0 + 5
    // - 1) % 5 = 4.
    highlighted_ = (highlighted_ + count_ - 1) % count_;
    return true;
}

std::optional<std::size_t> SearchPickerState::enterPick() const {
    if (count_ == 0) return std::nullopt;
    return highlighted_;
}

std::string SearchPickerState::emptyText(bool offersNewRecord) {
    return offersNewRecord ? "لا نتائج — أضِف سجلاً جديداً بالزر أدناه" : "لا نتائج";
}

// Moves the list as little as possible: a row cut off below is aligned to the bottom edge, one
// above to the top. Row 5 in a view of 280 at offset 0 has its top at 280, so the target is 280 +
// 56 - 280 = 56.
std::optional<int> pickerScrollTarget(std::size_t highlighted, int offset, int viewHeight, int maxOffset) {
    const int top = static_cast<int>(highlighted) * kPickerRowHeight;
    int target;
    if (top > offset && top + kPickerRowHeight > offset + viewHeight) target = top + kPickerRowHeight - viewHeight;
    else if (top < offset) target = top;
    else return std::nullopt;
    return std::clamp(target, 0, std::max(0, maxOffset));
}

}  // namespace tesvar
