/*
 * Keeps document totals by difference: each place is compared with the inputs stored for it, and
 * only where they differ is the old share taken out and a new one put in. The three vectors run
 * parallel, one entry per line, and sums_ must equal the sum of shares_, so they change together.
 * A sum that stops being valid has everything rebuilt by sumAll.
 */
#include "trade/editor/editor_line_sums.h"

#include <bit>
#include <cstdint>

namespace tesvar {

namespace {

// Bit for bit: a field that reads the same gives the same share, whatever it holds (a NaN, a negative zero).
bool sameInput(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

EditorLineSums::Inputs EditorLineSums::inputsOf(const DocumentLine& l) {
    return {l.item_id.has_value(), l.qty, l.price, l.discount_rate, l.discount_value, l.tax_rate, l.tax2_rate, l.declared_vat};
}

// Whether a declared VAT is present is compared before its value, so none differs from a declared
// 0 and neither optional is read while empty.
bool EditorLineSums::same(const Inputs& a, const Inputs& b) {
    return a.item == b.item && sameInput(a.qty, b.qty) && sameInput(a.price, b.price) &&
           sameInput(a.discountRate, b.discountRate) && sameInput(a.discountValue, b.discountValue) &&
           sameInput(a.taxRate, b.taxRate) && sameInput(a.tax2Rate, b.tax2Rate) &&
           a.declaredVat.has_value() == b.declaredVat.has_value() &&
           (!a.declaredVat || sameInput(*a.declaredVat, *b.declaredVat));
}

// Taking a share out undoes its put only because the sums are exact; in plain doubles 0.1 + 0.2 -
// 0.2 does not return to 0.1.
void EditorLineSums::take(const DocumentLineSums& share) {
    sums_.subtotal = sums_.subtotal - share.subtotal;
    sums_.excise = sums_.excise - share.excise;
    sums_.vat = sums_.vat - share.vat;
}

void EditorLineSums::put(const DocumentLineSums& share) {
    sums_.subtotal += share.subtotal;
    sums_.excise += share.excise;
    sums_.vat += share.vat;
}

bool EditorLineSums::valid() const { return sums_.subtotal.valid() && sums_.excise.valid() && sums_.vat.valid(); }

const DocumentLineSums& EditorLineSums::sumAll(const std::vector<DocumentLine>& lines) {
    inputs_.clear();
    shares_.clear();
    nets_.clear();
    sums_ = {};
    for (const DocumentLine& l : lines) {
        inputs_.push_back(inputsOf(l));
        shares_.push_back(documentLineShare(l));
        nets_.push_back(lineNet(l));
        put(shares_.back());
    }
    return sums_;
}

const DocumentLineSums& EditorLineSums::sumsOf(const std::vector<DocumentLine>& lines) {
    // A sum that left the exact range is summed again in order, as documentTotals sums it.
    if (!valid()) return sumAll(lines);
    // Matching is by place: if the first of three differing lines is removed, the third share goes
    // here and the loop below then recomputes places 0 and 1.
    while (inputs_.size() > lines.size()) {
        take(shares_.back());
        inputs_.pop_back();
        shares_.pop_back();
        nets_.pop_back();
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const DocumentLine& l = lines[i];
        const Inputs now = inputsOf(l);
        if (i < inputs_.size()) {
            if (same(now, inputs_[i])) continue;
            // The old share must leave the sums before it is overwritten; the put at the end of
            // the loop serves changed and added lines alike.
            take(shares_[i]);
            inputs_[i] = now;
            shares_[i] = documentLineShare(l);
            nets_[i] = lineNet(l);
        } else {
            inputs_.push_back(now);
            shares_.push_back(documentLineShare(l));
            nets_.push_back(lineNet(l));
        }
        put(shares_[i]);
    }
    // The swaps above may themselves have left the range, so validity is tested again before the
    // sums are handed out.
    if (!valid()) return sumAll(lines);
    return sums_;
}

}  // namespace tesvar
