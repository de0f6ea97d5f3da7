#pragma once
// The state of the search picker dialog: every change of the text starts a load; only the newest load's
// results are shown (a slower answer to an earlier keystroke is dropped), the highlight wraps around.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

inline constexpr int kPickerRowHeight = 56;

class SearchPickerState {
public:
    // A load for `text` starts; returns its number.
    std::uint64_t beginLoad(std::string text);
    // The load `generation` gave `count` results. False (and nothing changes) when a newer load has started.
    bool finishLoad(LatestLoad::Ticket generation, std::size_t count);
    // The load `generation` failed: no results, the error's text shown in the result area.
    bool failLoad(LatestLoad::Ticket generation, std::string errorText);

    bool loading() const { return loading_; }
    std::size_t count() const { return count_; }
    std::size_t highlighted() const { return highlighted_; }
    const std::string& query() const { return query_; }
    const std::string& errorText() const { return error_; }

    // Arrow keys: false when there are no results (the key then belongs to the input).
    bool moveDown();
    bool moveUp();
    // Enter: the highlighted index, or none when there are no results.
    std::optional<std::size_t> enterPick() const;

    // The untranslated text of the empty result area.
    static std::string emptyText(bool offersNewRecord);

private:
    LatestLoad loads_;
    std::string query_;
    std::string error_;
    std::size_t count_ = 0;
    std::size_t highlighted_ = 0;
    bool loading_ = false;
};

// Where the result list scrolls so the highlighted row is visible: a new offset, or none to stay.
std::optional<int> pickerScrollTarget(std::size_t highlighted, int offset, int viewHeight, int maxOffset);

}  // namespace tesvar
