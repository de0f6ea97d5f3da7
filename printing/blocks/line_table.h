#pragma once
// The block "table": the document's item lines as a table of switchable columns, or on a receipt roll as a
// stacked list (each item's name on its own line, its figures under it), with each line's description,
// note, serial numbers and warranty under its name.
//
// A line's taxable amount, VAT and total are printed after its share of the document discount (the factor
// the save applies), so the columns add up to the totals block and the VAT column is the VAT the save
// stores; quantity, price and line discount print as entered.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "printing/layout/document_layout.h"
#include "printing/layout/layout_primitives.h"

namespace tesvar {

struct PrintedLineFigures {
    double discount = 0;  // the line's own discount
    double taxable = 0;   // line net after its own discount; the document's discount prints in the totals
    double excise = 0;
    double vat = 0;
    double total = 0;     // taxable + excise + VAT
};
PrintedLineFigures printedLineFigures(const TradeDocument& document, const DocumentLine& line);
// The same figures, unrounded, for one line (the factor of the document's discount is not applied to a line).
PrintedLineFigures printedLineFigures(double discountFactor, const DocumentLine& line);
// The printed figures of every item line, in the order of documentItemLines: the lines the e-invoice declares
// (in the document's own currency), each line's amount before the document's discount, its VAT rounded once
// and its total, in whole halalas. Without a document discount the columns add up to the rows printed under
// them; with one, the amounts add up to the subtotal and the discount prints once, in the totals. A line's
// discount stays as entered.
// Each row states the line as its save stored it and its e-invoice declares it: its amount after its own
// discount, its excise and VAT, and their sum; its discount is quantity × price less the amount, so the row
// adds up as printed.
std::vector<PrintedLineFigures> printedLineColumns(const TradeDocument& document, const DocumentFigures* stored = nullptr);
std::vector<PrintedLineFigures> printedLineColumns(const DocumentPrintData& data);

struct LineTableColumn {
    std::string key;  // no, code, item, qty, unit, price, price_incl, discount, net, rate, tax, total
    double weight = 1;
    std::string header;
    std::function<std::string(const DocumentLine&, std::size_t)> cell;
};
std::vector<LineTableColumn> lineTableColumns(const BlockContext& context);

std::optional<Element> buildLineTable(const BlockContext& context);
Element buildStackedLineList(const BlockContext& context);

struct LineExtraText {
    std::string text;
    TextStyle style;
};
std::vector<LineExtraText> lineExtraTexts(const BlockContext& context, const DocumentLine& line);
std::optional<std::string> lineWarrantyText(const DocumentPrintData& data, const DocumentLine& line);
double shownUnitPrice(const PrintTemplate& t, const DocumentLine& line);
bool showsNetColumn(const DocumentLayout& layout);
std::string splitHeaderText(const std::string& text);
QColor tableHeaderColor(const PrintTemplate& t);
TableRules tableBorderFor(const PrintTemplate& t);
double rowPadding(const PrintTemplate& t);
std::string lineTaxHeader(const DocumentLayout& layout);
// "qty × price" of a stacked line. Given the line's total (`lineTotal`: printed beside it with no discount,
// taxable or VAT line under it to explain the difference), the price is the unit price the line charged with
// its VAT and excise, as the total holds them ("2 × 26.97" beside 53.94; "1 × 23.00" for a dish of 23.00).
std::string stackedQtyPriceText(const DocumentLayout& layout, const DocumentLine& line,
                                std::optional<double> lineTotal = std::nullopt);
// The unit price a line charged with its excise and VAT.
double chargedUnitPrice(const DocumentLine& line);
// Of a line with its own discount printed at the price it charged: what quantity × that price is above the
// line's total (the discount with the taxes it saved); none for a line without a discount.
std::optional<double> stackedChargedDiscount(const DocumentLine& line, const PrintedLineFigures& figures);
std::vector<std::string> stackedLineDetails(const DocumentLayout& layout, const DocumentLine& line);
std::vector<std::string> stackedLineDetails(const DocumentLayout& layout, const DocumentLine& line, const PrintedLineFigures& figures);

}  // namespace tesvar
