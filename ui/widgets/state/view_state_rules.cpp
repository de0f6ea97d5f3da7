/*
 * Decides whether a rebuilt view changes a field's text or starts a load, and reads or orders a
 * few values for it. The text functions return none to leave a field alone. PrintLogoLoad is the
 * part here that remembers earlier calls.
 */
#include "ui/widgets/state/view_state_rules.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/format/numbers.h"

namespace tesvar {

std::int64_t rowRecordId(const Row& row) { return row.integer("id"); }

std::string rowRecordStatus(const Row& row) {
    const Value* status = row.find("status");
    if (!status || status->isNull()) return "null";
    return status->toText();
}

// A typed quantity this close to the number (a quantity, not money) is the same quantity and stays as typed.
constexpr double kSameQuantityWithin = 0.0001;

std::optional<std::string> returnedQuantityText(double number, const std::string& currentText) {
    // For the number 2.5 a typed "2.50" stays as it is, while for 3 it is replaced.
    if (std::fabs(toDoubleOrZero(LooseValue(currentText)) - number) <= kSameQuantityWithin)
        return std::nullopt;
    std::string wanted = number == 0 ? std::string() : formatNumberTrimmed(LooseValue(number));
    // Catches a number further off than the tolerance whose formatted text is already in the
    // field.
    if (wanted == currentText) return std::nullopt;
    return wanted;
}

std::optional<std::string> cartCellText(const std::string& newText, const std::string& currentText, bool focused) {
    if (focused || newText == currentText) return std::nullopt;
    return newText;
}

bool PrintLogoLoad::shouldStart(bool insideReportFrame) {
    // A build inside a report frame leaves started_ untouched, so a later one outside can still
    // start the load.
    if (started_ || insideReportFrame) return false;
    // Set before any answer arrives, so rebuilds during the load do not start a second one.
    started_ = true;
    return true;
}

bool keyboardShownForInset(double physicalInset, double devicePixelRatio) {
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // An inset of 300 at ratio 3 is 100 and counts as a keyboard; 240 is exactly 80 and does not.
    return physicalInset / ratio > 80.0;
}

std::vector<std::int64_t> itemsMostMovedFirst(const std::vector<std::int64_t>& ids,
                                              const std::function<std::int64_t(std::int64_t)>& moveCount) {
    std::unordered_map<std::int64_t, std::int64_t> counts;
    // Counts are fetched before sorting, so the comparison works on fixed numbers. Without a
    // callback they are all 0 and the order stays. Ids 5, 7, 9 with counts 2, 6, 2 become 7, 5, 9.
    for (auto id : ids) counts.emplace(id, moveCount ? moveCount(id) : 0);
    std::vector<std::int64_t> out = ids;
    std::stable_sort(out.begin(), out.end(), [&](auto a, auto b) { return counts[a] > counts[b]; });
    return out;
}

}  // namespace tesvar
