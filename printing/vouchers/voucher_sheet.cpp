/*
 * Builds a printed journal's page layout as callbacks that draw the header, table head, rows,
 * closing block and footer for a given context and width. Each callback owns a copy of the data it
 * prints, so the layout does not depend on the sheet passed in staying alive. Head and rows share
 * the same column tables, which keeps cells under their titles. The balance test, rounded to
 * halalas, decides what the closing block shows.
 */
#include "printing/vouchers/voucher_sheet.h"

#include "printing/vouchers/voucher_page_frame.h"

#include <cmath>

#include <QString>

#include "core/format/numbers.h"
#include "core/words/amount_in_words.h"
#include "printing/layout/layout_primitives.h"
#include "printing/report/frame_parts.h"
#include "printing/vouchers/voucher_printout.h"

namespace tesvar {

double sheetTotalDebit(const VoucherSheet& sheet) {
    double sum = 0;
    for (const auto& line : sheet.lines) sum += line.debit;
    return sum;
}

double sheetTotalCredit(const VoucherSheet& sheet) {
    double sum = 0;
    for (const auto& line : sheet.lines) sum += line.credit;
    return sum;
}

// Summed doubles carry tiny residues, so the difference is rounded before the test: debits 0.1 and
// 0.2 against credit 0.3 differ by about 5.6e-17 and still balance. A sheet without lines has two
// zero totals and counts as balanced.
bool sheetBalanced(const VoucherSheet& sheet) { return toHalalas(sheetTotalDebit(sheet) - sheetTotalCredit(sheet)) == 0; }

std::string voucherSheetJobTitle(const VoucherSheet& sheet) {
    // Trimming drops the blank left over when the title or the number is empty.
    return QString::fromStdString(sheet.title + " " + sheet.number).trimmed().toStdString();
}

namespace {

// These three arrays and the row callback's texts run in parallel: index c is the same column in
// each. A new column goes into all four at the same position, and the row loop's fixed 6 must
// follow.
constexpr double kWeights[] = {0.5, 1.35, 1.35, 1.0, 2.6, 3.7};
constexpr const char* kColumns[] = {"م", "مدين", "دائن", "رقم الحساب", "اسم الحساب", "البيان"};
constexpr TextAlign kAligns[] = {TextAlign::center, TextAlign::end,   TextAlign::end,
                                 TextAlign::center, TextAlign::start, TextAlign::start};

std::vector<double> sheetWidths(double width) {
    return proportionalWidths(std::vector<double>(std::begin(kWeights), std::end(kWeights)), width);
}

// Tested after rounding, so 0.004 leaves the cell blank just as 0 does.
std::string amountCell(double value) { return toHalalas(value) == 0 ? std::string() : formatAmount(value); }

Element titleBlock(const ReportFrameContext& context, const std::string& title, double width) {
    std::vector<Element> parts;
    parts.push_back(horizontalRule(width, 1.4));
    parts.push_back(spaceElement(width, 6));
    parts.push_back(frameText(context, title, 16, width, 700, TextAlign::center));
    parts.push_back(spaceElement(width, 6));
    parts.push_back(horizontalRule(width, 1.4));
    return stackColumn("title", std::move(parts), width);
}

}  // namespace

ReportPageLayout buildVoucherSheetLayout(const VoucherSheet& sheet) {
    ReportPageLayout layout;
    layout.narrow = false;
    layout.wide = false;
    VoucherPageFrame::applyTo(layout);
    layout.firstHeader = [sheet](const ReportFrameContext& context, double width, int page, int count) {
        std::vector<Element> parts;
        parts.push_back(reportLetterhead(context, width));
        parts.push_back(spaceElement(width, 8));
        parts.push_back(horizontalRule(width, 1));
        parts.push_back(spaceElement(width, 8));
        parts.push_back(titleBlock(context, sheet.title, width));
        parts.push_back(spaceElement(width, 8));
        // Two equal columns around a gap of 20: a width of 580 gives 280 + 20 + 280.
        const double column = (width - 20) / 2;
        std::vector<Element> first, second;
        // With an entry number present, the sheet's own number is labelled as the voucher number;
        // without one it takes the entry number's label. An empty number keeps its line and shows
        // a dash, while an empty type drops its line.
        if (!sheet.entryNumber.empty()) first.push_back(labelValueLine(context, "رقم القيد", sheet.entryNumber, column));
        first.push_back(labelValueLine(context, sheet.entryNumber.empty() ? "رقم القيد" : "رقم السند",
                                       sheet.number.empty() ? "—" : sheet.number, column));
        if (!sheet.type.empty()) first.push_back(labelValueLine(context, "النوع", sheet.type, column));
        second.push_back(labelValueLine(context, "التاريخ", sheet.date, column));
        second.push_back(labelValueLine(
            context, "الصفحة", count <= 1 ? std::string("1") : std::to_string(page) + " / " + std::to_string(count), column));
        parts.push_back(sideBySide("numbers",
                                   {{stackColumn("numbers:first", std::move(first), column), column},
                                    {spaceElement(20, 0), 20},
                                    {stackColumn("numbers:second", std::move(second), column), column}},
                                   width, context.rightToLeft(), false));
        if (!sheet.reference.empty()) parts.push_back(labelValueLine(context, "الرقم المرجعي", sheet.reference, width));
        if (!sheet.commercialRegistration.empty())
            parts.push_back(labelValueLine(context, "السجل التجاري", sheet.commercialRegistration, width));
        // 92 restates the default label width only to reach the last argument, which turns bold
        // off for the description.
        if (!sheet.description.empty())
            parts.push_back(labelValueLine(context, "البيان", sheet.description, width, 92, false));
        parts.push_back(spaceElement(width, 6));
        return stackColumn("sheet-header", std::move(parts), width);
    };
    layout.tableHeader = [](const ReportFrameContext& context, double width) {
        std::vector<GridCell> cells;
        // The position column's sign "م" has no English word of its own (the tables read it as the time of
        // day); English pages show "#".
        for (const char* title : kColumns)
            cells.push_back({context.english && std::string_view(title) == "م" ? std::string("#") : context.text(title),
                             TextAlign::center});
        return gridRow(context, "table-header", cells, sheetWidths(width),
                       {11.5, 700, 3, 4, true, QColor(235, 235, 235)});
    };
    for (std::size_t i = 0; i < sheet.lines.size(); ++i) {
        // Copied for each row, so the callback holds no reference into the sheet.
        const VoucherSheetLine line = sheet.lines[i];
        layout.rowViews.push_back([line, i](const ReportFrameContext& context, double width) {
            const std::string texts[] = {std::to_string(i + 1), amountCell(line.debit), amountCell(line.credit),
                                         line.accountCode, line.accountName, line.description};
            std::vector<GridCell> cells;
            for (std::size_t c = 0; c < 6; ++c) cells.push_back({texts[c], kAligns[c]});
            return gridRow(context, "line", cells, sheetWidths(width), {11.5, 400, 3, 4, false, QColor(0, 0, 0, 0)});
        });
    }
    layout.closing = [sheet](const ReportFrameContext& context, double width) {
        std::vector<Element> parts;
        parts.push_back(spaceElement(width, 8));
        Element label = frameText(context, context.text("مجموع القيد") + ":", 12, 110, 700, TextAlign::start, 1, false);
        // When balanced, the debit total stands for both sides; otherwise both are printed with
        // their captions.
        const std::string total = sheetBalanced(sheet)
                                      ? formatAmount(sheetTotalDebit(sheet))
                                      : context.text("مدين") + " " + formatAmount(sheetTotalDebit(sheet)) + " · " +
                                            context.text("دائن") + " " + formatAmount(sheetTotalCredit(sheet));
        // This first pass only measures the text; the second lays it out at its final width. The
        // 28 is the box's padding of 14 on both sides. A natural width of 100 gives 104 for the
        // text and a box of 132; one of 300 is capped at 260, giving 288.
        Element amount = frameText(context, total, 12.5, 260, 700, TextAlign::center, 1, false);
        const double boxWidth = std::min(260.0, amount.naturalWidth + 4) + 28;
        amount = frameText(context, total, 12.5, boxWidth - 28, 700, TextAlign::center, 1, false);
        // Named after the second pass, which replaces the element and would lose an earlier name.
        amount.name = "total";
        Element box = framedBox("total-box", std::move(amount), boxWidth, 14, 3, Edge{0.9});
        std::vector<std::pair<Element, double>> row;
        row.emplace_back(std::move(label), 110);
        row.emplace_back(spaceElement(8, 0), 8);
        row.emplace_back(std::move(box), boxWidth);
        if (sheetBalanced(sheet)) {
            // Subtracts the label, both gaps and the box, so these figures must match the row
            // entries: 580 with a box of 132 leaves 318. The floor of 0 prevents a negative width
            // on a narrow page.
            const double rest = std::max(0.0, width - 110 - 8 - boxWidth - 12);
            row.emplace_back(spaceElement(12, 0), 12);
            Element words = frameText(context,
                                      context.amountWords(sheetTotalDebit(sheet)),
                                      11.5, rest, 700, TextAlign::start, 1, false);
            words.name = "words";
            row.emplace_back(std::move(words), rest);
        }
        parts.push_back(sideBySide("totals", std::move(row), width, context.rightToLeft(), true));
        if (!sheet.signatures.empty()) parts.push_back(signatureCaptionsRow(context, sheet.signatures, width));
        return stackColumn("closing", std::move(parts), width);
    };
    layout.footer = [createdBy = sheet.createdBy](const ReportFrameContext& context, double width, int, int) {
        return printedByFooter(context, createdBy, width);
    };
    return layout;
}

}  // namespace tesvar
