#pragma once
// The form of the bulk change of the selected lines' prices or quantities, without widgets: one text per
// line, the prices before or including tax, the first value copied to all, and the values it gives back.

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "accounting/posting/trade_document.h"

namespace tesvar {

struct BulkChangeForm {
    bool prices = true;
    bool taxEnabled = false;
    bool includingTax = false;  // starts as taxEnabled
    std::vector<std::pair<std::size_t, DocumentLine>> rows;  // ascending positions
    std::vector<std::string> texts;                          // one per row

    BulkChangeForm(bool prices, bool taxEnabled, std::vector<std::pair<std::size_t, DocumentLine>> rows);
    std::string title() const;
    std::string initialText(std::size_t row) const;
    // Flips "شامل الضريبة": every field takes its line's initial text again (typed values are dropped).
    void toggleIncludingTax();
    // "الأول للكل".
    void copyFirstToAll();
    // Position → value: commas removed, not a number or below 0 left out; prices with tax divided by
    // (1 + VAT / 100) and rounded to 4 decimals.
    std::map<std::size_t, double> result() const;
};

}  // namespace tesvar
