#pragma once
// The blocks "totals" (the money summary: gross, discounts, taxable amount, extras, excise, VAT, amount
// due, a second currency, what was paid and how, what remains) and "words" (the amount due in words).

#include <optional>
#include <string>

#include "core/format/money.h"
#include "printing/layout/document_layout.h"

namespace tesvar {

struct TotalsLine {
    std::string label;
    double amount = 0;
    bool emphasis = false;
    bool rule = false;  // the separator before the amount due
    std::string valueText;  // a row of text instead of an amount (the card approval of the sale)
};
// The rows of the summary, in order (labels already bilingual where the template is).
std::vector<TotalsLine> totalsRows(const DocumentLayout& layout);
// The document's totals as every printout states them, in halalas of its currency, from the figures its save
// stored: the rows before their own discounts, the rows' discounts with the document's, the excise, the VAT
// and the amount due.
struct PrintedTotals {
    Halalas gross = 0, discount = 0, excise = 0, vat = 0, due = 0;
};
PrintedTotals printedTotals(const DocumentPrintData& data);

// The lines under the summary for each 0 % rate group of a taxed sale or credit note, as its e-invoice
// declares it: the category, the exemption reason's code with its Arabic name, and the group's taxable amount
// and its 0 % VAT from the stored figures; then, when it reads otherwise than that name, the code with the
// reason text the invoice sends (the authority's English words, or the company's own text).
std::vector<std::string> zeroRateGroupTexts(const DocumentLayout& layout);

Element totalsRow(const BlockContext& context, const std::string& label, double amount, bool emphasis, double width);
// A row whose value is text (left-to-right, as the terminal gave it) instead of an amount.
Element totalsTextRow(const BlockContext& context, const std::string& label, const std::string& value, double width);
bool hasDisplayCurrency(const DocumentPrintData& data);
bool qrBesideTotals(const DocumentLayout& layout);
std::optional<Element> buildTotalsBlock(const BlockContext& context);
// The text of the block "words" for that amount.
std::string amountInWordsText(const DocumentLayout& layout, double amount);
std::optional<Element> buildAmountInWordsBlock(const BlockContext& context, double amount);

}  // namespace tesvar
