#include "trade/editor/editor_totals.h"

#include "accounting/posting/document_figures.h"
#include "accounting/posting/exact_document_figures.h"
#include <algorithm>

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "inventory/stock/stock_settings.h"
#include "trade/editor/document_editor.h"
#include "trade/documents/return_source.h"
#include "trade/editor/editor_kinds.h"

namespace tesvar {

namespace {

double fieldNumber(std::string_view text) { return toDoubleOrZero(LooseValue(text)); }

}  // namespace

bool EditorTotalsSection::paymentApplies() const {
    const std::string& k = editor_.document_.kind;
    return hasPartyField(k) && !isStockVoucherKind(k) && !isOrderKind(k);
}

double EditorTotalsSection::takenPaid(double typed, double net) const {
    const TradeDocument& d = editor_.document_;
    if (!paymentApplies() || d.payment_method == "credit" || isBnplProviderKey(d.payment_method)) return typed;
    // A document paid at once with nothing typed is paid its whole amount due; a refund is never above it.
    const Halalas paid = toHalalas(typed), due = toHalalas(net);
    if (paid == 0) return fromHalalas(due);
    if (isReturnKind(d.kind) && paid > due) return fromHalalas(std::max<Halalas>(due, 0));
    return typed;
}

EditorTotals EditorTotalsSection::totals() const {
    // The screen asks for the totals at every change: the exact sums are kept and follow the changed lines,
    // and every figure is made from them as documentTotals makes it.
    // A return against a source shows what its save stores: its lines that give back a source line take the
    // source's cumulative figures, by the function the save uses, so the footer never differs by a halala.
    const TradeDocument& d = editor_.document_;
    std::optional<TradeDocument> given;
    if (isReturnKind(d.kind) && d.source_doc_id) {
        const std::pair<std::int64_t, std::int64_t> key{*d.source_doc_id, d.id.value_or(0)};
        if (!allowances_ || allowancesOf_ != key) {
            // A source that cannot be read now leaves the return's own figures; the save reads it again.
            try {
                allowances_ = loadReturnAllowances(editor_.gateway(), key.first, key.second);
                taken_ = loadSourceFiguresTaken(editor_.gateway(), key.first, d.kind, key.second);
            } catch (...) {
                allowances_ = std::optional<ReturnAllowances>{};
                taken_.reset();
            }
            allowancesOf_ = key;
        }
        if (*allowances_) {
            given = d;
            giveBackSourceFigures(**allowances_, *given, taken_ ? &*taken_ : nullptr);
        }
    }
    // The lines' sums are kept up to date either way: the profit reads their nets.
    const DocumentLineSums& sums = lineSums_.sumsOf(d.lines);
    const DocumentTotals figures = given ? documentTotals(*given) : documentTotals(d, sums);
    // The VAT, excise and amount due are the figures the save stores, made by the save's own function: of a
    // return against a source with stored figures its share of them, else its lines' own (of the document's own
    // lines from the shares the sums above keep, so that a line's exact amounts are read again only when it
    // changed).
    const TradeDocument& saved = given ? *given : d;
    const DocumentFigures stored = isReturnKind(d.kind) && d.source_doc_id && taken_
                                       ? returnFigures(*taken_, *allowances_ ? &**allowances_ : nullptr, saved)
                                       : given ? makeDocumentFigures(saved) : makeDocumentFigures(d, lineSums_.lineShares());
    EditorTotals t;
    t.subtotal = figures.subtotal;
    t.discount = figures.discount;
    // Of a return sharing its source's stored figures, its net and discount are those figures too, as its
    // printout and e-invoice state them.
    if (given && taken_) {
        t.subtotal = fromHalalas(stored.own.net);
        t.discount = fromHalalas(stored.own.discount);
    }
    t.excise = fromHalalas(stored.own.excise);
    t.vat = fromHalalas(stored.own.vat);
    t.net = fromHalalas(stored.payable());
    t.paid = takenPaid(fieldNumber(editor_.texts_.paid()) + (editor_.offersSecondPayment() ? fieldNumber(editor_.texts_.secondPaid()) : 0),
                       t.net);
    // In halalas, as the save compares the paid amount with what is due: no binary remainder shows as 0.01.
    t.remaining = fromHalalas(toHalalas(t.net) - toHalalas(t.paid));
    // The item lines as documentItemLines keeps them, counted in place rather than copied.
    for (const DocumentLine& l : editor_.document_.lines) {
        if (!l.item_id || l.qty == 0) continue;
        ++t.itemLines;
        t.quantityTotal += l.qty;
    }
    if (editor_.canSeeCost() && !editor_.document_.lines.empty())
        t.profit = documentProfit(editor_.document_, t.discount, lineSums_.lineNets(),
                                  [&lines = editor_.lines_](std::size_t i, const DocumentLine& l) { return lines.unitCostAt(i, l); });
    return t;
}

std::vector<TotalsTile> EditorTotalsSection::totalsBarTiles() const { return totalsBarTiles(totals()); }

std::vector<TotalsTile> EditorTotalsSection::totalsBarTiles(const EditorTotals& t) const {
    TotalsBarInput in;
    in.documentNumber = editor_.document_.doc_no.empty() ? editor_.numberPreview_ : editor_.document_.doc_no;
    in.lineCount = t.itemLines;
    in.quantityTotal = t.quantityTotal;
    in.subtotal = t.subtotal;
    in.discount = t.discount;
    in.vat = t.vat;
    in.net = t.net;
    in.paid = t.paid;
    in.taxOn = editor_.taxOn_;
    in.showPaid = isTradingKind(editor_.document_.kind);
    in.profit = t.profit;
    in.displayCurrencyCode = editor_.session_.displayCurrencyCode;
    in.displayCurrencyRate = editor_.session_.displayCurrencyRate;
    return tesvar::totalsBarTiles(in);
}

std::string EditorTotalsSection::infoNote() const {
    return editorInfoNote(editor_.document_.kind, isPerpetualInventoryOf(*editor_.context_.ledger.settings));
}

void EditorTotalsSection::roundDocumentTotal() {
    const NetRounding r = roundDocumentNet(editor_.document_);
    if (r.alreadyWhole) {
        editor_.host_.toast(std::string(kAlreadyRounded), false);
        return;
    }
    if (r.extraValue) {
        editor_.texts_.showExtras(formatAmount(*r.extraValue));
        editor_.document_.extra_value = fieldNumber(editor_.texts_.extras());
    } else if (r.discountValue) {
        editor_.texts_.showDiscount("0", formatAmount(*r.discountValue));
        editor_.document_.discount_value = fieldNumber(editor_.texts_.discountAmount());
        editor_.document_.discount_rate = 0;
        editor_.discountAsAmount_ = true;
    }
    editor_.touch();
}

}  // namespace tesvar
