#include "trade/editor/return_pick_state.h"

#include "core/format/counted.h"
#include "core/text/translation.h"
#include "core/format/text_helpers.h"

#include <algorithm>

#include "accounting/posting/exact_document_figures.h"
#include "core/format/numbers.h"
#include "trade/editor/line_taxes.h"
#include "trade/documents/trading_document.h"
#include "trade/editor/editor_kinds.h"

namespace tesvar {

ReturnPickState::ReturnPickState(DataGateway& gateway, std::string editorKind, std::optional<std::int64_t> partnerId)
    : gateway_(gateway), offered_(sourceKindsFor(editorKind)), kinds_(offered_), partnerId_(partnerId) {
    anotherDocument();
}

void ReturnPickState::anotherDocument() {
    const std::string text = picker_ ? picker_->searchText : std::string();
    picker_ = std::make_unique<ReturnSourcePicker>(gateway_, kinds_, partnerId_);
    picker_->searchText = text;
    picker_->loadSourceInvoices();
    quantities_.clear();
}

void ReturnPickState::selectKind(const std::string& kind) {
    if (std::find(offered_.begin(), offered_.end(), kind) == offered_.end()) return;
    kinds_ = offered_;
    std::stable_partition(kinds_.begin(), kinds_.end(), [&](const std::string& k) { return k == kind; });
    anotherDocument();
}

void ReturnPickState::search(const std::string& text) {
    picker_->searchText = text;
    picker_->loadSourceInvoices();
}

void ReturnPickState::openByNumber(const std::string& text) {
    picker_->findSourceInvoiceByNumber(text);
    resetQuantities();
}

void ReturnPickState::openSource(std::int64_t id) {
    picker_->openSourceInvoice(id);
    resetQuantities();
}

void ReturnPickState::resetQuantities() { quantities_.assign(picker_->lines().size(), 0); }

std::string ReturnPickState::sourceRowTitle(const Row& r) const {
    const std::string party = r.text("partner_name");
    return r.text("doc_no") + " — " + (party.empty() ? std::string("بدون جهة") : party);
}

std::string ReturnPickState::sourceRowDetails(const Row& r) const {
    // The date isolated, so a right-to-left list reads it year first like every other date.
    return isolateLeftToRight(r.text("doc_date")) + " · " + formatAmount(r["net_total"]);
}

std::string ReturnPickState::title() const {
    if (!hasSource()) return "اختر المستند الأصلي";
    return "مرتجع من مستند " + picker_->chosen()->text("doc_no");
}

double ReturnPickState::remaining(std::size_t i) const {
    const auto& r = picker_->returnableQty();
    return i < r.size() ? std::max(0.0, r[i]) : 0;
}

double ReturnPickState::returned(std::size_t i) const {
    const DocumentLine& l = line(i);
    return std::max(0.0, l.qty - remaining(i));
}

bool ReturnPickState::fullyReturned(std::size_t i) const { return remaining(i) <= 1e-9; }

std::string ReturnPickState::lineDetails(std::size_t i) const {
    const DocumentLine& l = line(i);
    std::string out = l.item_code + " · الكمية " + formatNumberTrimmed(l.qty) + " " + l.unit_name;
    if (returned(i) > 1e-9) out += " · أُرجع " + formatNumberTrimmed(returned(i));
    out += " · الباقي " + formatNumberTrimmed(remaining(i)) + " · السعر ";
    // A taxed line's price as the till and the printout showed it, with its VAT (and excise), said so: money
    // in halalas, never the third decimal the before-tax price gives when its tax is added.
    if (l.tax_rate > 0 || l.tax2_rate > 0)
        out += formatAmount(inclusivePriceFromBeforeTax(l.price, l.tax_rate, l.tax2_rate)) + " شامل الضريبة";
    else
        out += formatPrice(l.price);
    return out;
}

std::string ReturnPickState::setQuantityText(std::size_t i, const std::string& text) {
    if (i >= quantities_.size()) return {};
    double q = toDoubleOrZero(LooseValue(text));
    if (q < 0) q = 0;
    const bool capped = q > remaining(i);
    if (capped) q = remaining(i);
    quantities_[i] = q;
    return capped ? formatCompactNumber(q) : text;
}

void ReturnPickState::tick(std::size_t i, bool on) {
    if (i >= quantities_.size() || fullyReturned(i)) return;
    quantities_[i] = on ? remaining(i) : 0;
}

void ReturnPickState::wholeDocument() {
    for (std::size_t i = 0; i < quantities_.size(); ++i) quantities_[i] = remaining(i);
}

void ReturnPickState::clearAll() { std::fill(quantities_.begin(), quantities_.end(), 0.0); }

int ReturnPickState::chosenCount() const {
    return static_cast<int>(std::count_if(quantities_.begin(), quantities_.end(), [](double q) { return q > 0; }));
}

double ReturnPickState::returnValue() const {
    // Each line's net in proportion to the quantity taken, summed exactly: 0.5 of a line of 3 × 24.87 shows
    // 12.435 and is shown rounded once.
    ExactAmount value;
    for (std::size_t i = 0; i < quantities_.size(); ++i) {
        const DocumentLine& l = line(i);
        if (quantities_[i] <= 0 || l.qty == 0) continue;
        value += exactLineNet(l) * ExactAmount::of(quantities_[i]) / ExactAmount::of(l.qty);
    }
    return value.valid() ? value.toDouble() : 0;
}

std::string ReturnPickState::footerText() const {
    // The lines' prices show with their tax while this value is without it: the footer says so, and counts
    // its lines as Arabic counts them ("سطر واحد", "3 أسطر", never "0 سطر").
    if (chosenCount() == 0) return tr("لم يُختر سطر");
    return countText(chosenCount(), kLinesNoun) + tr(" · قيمة المرتجع قبل الضريبة ") + formatAmount(returnValue());
}

ReturnSourceChoice ReturnPickState::choice() const { return picker_->choose(quantities_); }

}  // namespace tesvar
