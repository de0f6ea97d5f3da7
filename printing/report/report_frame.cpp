/*
 * Turns a report's data into page element trees in two stages. The first packs the report into a
 * layout of builder closures (headers, rows, closing, footer), which produce elements only when
 * called with a context and a width. The second calls them, measures the heights, lets a purely
 * arithmetic step decide which rows share a page, and then assembles each page from the elements
 * already laid out. Measuring and placing must agree on which parts a page carries, otherwise
 * content overlaps the footer or is clipped. Direction, language, settings and logo come from the
 * context passed to every builder.
 */
#include "printing/report/report_frame.h"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QRegularExpression>
#include <QString>

#include "core/text/translation.h"
#include "core/words/amount_in_words.h"
#include "printing/layout/layout_primitives.h"
#include "printing/report/frame_parts.h"

namespace tesvar {

// The fallback stands in only for a key that is absent or for missing settings. A stored empty
// value is returned as it is, which is why callers with a default of their own test for empty.
std::string ReportFrameContext::setting(std::string_view key, std::string_view fallback) const {
    if (settings) {
        const auto it = settings->find(key);
        if (it != settings->end()) return it->second;
    }
    return std::string(fallback);
}

std::string ReportFrameContext::text(std::string_view arabic) const {
    return english ? translateToEnglish(arabic) : std::string(arabic);
}

std::string ReportFrameContext::amountWords(double amount) const {
    const std::string currency = setting("company.currency", "SAR");
    return english ? amountInWordsEnglish(currency, amount) : amountInWordsArabic(currency, amount);
}

// Matching is exact and case-sensitive; an empty or unknown value means A4.
PaperSize parseReportPaper(std::string_view text) {
    if (text == "a5") return PaperSize::a5;
    if (text == "thermal80" || text == "thermal") return PaperSize::thermal80;
    if (text == "thermal58") return PaperSize::thermal58;
    return PaperSize::a4;
}

PaperSize reportPaper(const LedgerSettings& settings) {
    const auto it = settings.find("print.report_paper");
    return parseReportPaper(it == settings.end() ? std::string_view() : std::string_view(it->second));
}

Element frameText(const ReportFrameContext& context, std::string text, double size, double width, int weight,
                  TextAlign align, double blackShare, bool translate) {
    TextStyle style;
    style.size = size;
    style.weight = weight;
    // Grey is black with reduced opacity, so it depends on the ground beneath: a share of 0.54
    // gives alpha 138, 0.87 gives 222.
    style.color = QColor(0, 0, 0, int(std::lround(255 * blackShare)));
    // Callers pass false for `translate` when the text is already translated or joined with data
    // such as a name, a date or a number, since only whole phrases are meant to be looked up.
    return textElement(translate ? context.text(text) : std::move(text), style, width, TextFlow::wrap, align,
                       context.rightToLeft());
}

namespace {

// Goes through QString so that Unicode white space is stripped too, not just ASCII blanks; the
// length is passed because a view need not end in a null.
std::string trimmed(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().toStdString(); }

// Columns without a weight count 1, and weights for columns that do not exist are ignored: two
// columns with a weight only for index 2 both stay at 1.
std::vector<double> columnShares(std::size_t count, const std::map<int, double>& weights) {
    std::vector<double> shares(count, 1.0);
    for (const auto& [index, weight] : weights)
        if (index >= 0 && std::size_t(index) < count) shares[std::size_t(index)] = weight;
    return shares;
}

}  // namespace

// The returned builder owns copies of its cells and weights, so it stays valid after the report is
// gone. Of the columns only their number is kept: a short row is filled up with empty cells and
// surplus cells are dropped, which keeps every row on the same grid as the table header.
PartBuilder reportRowBuilder(std::vector<std::string> cells, std::vector<std::string> columns,
                             std::map<int, double> weights, ReportRowStyle style) {
    return [cells = std::move(cells), count = columns.size(), weights = std::move(weights), style](
               const ReportFrameContext& context, double width) {
        std::vector<GridCell> row;
        for (std::size_t i = 0; i < count; ++i)
            row.push_back({i < cells.size() ? context.text(cells[i]) : std::string(), TextAlign::start});
        return gridRow(context, "row", row, proportionalWidths(columnShares(count, weights), width),
                       {style.size, style.weight, style.verticalPadding, 4, false, QColor(0, 0, 0, 0)});
    };
}

Element reportLetterhead(const ReportFrameContext& context, double width) {
    const double side = 120;
    // The end side gets a blank as wide as the logo's, which keeps the company centred on the
    // page: at a width of 576 the middle is 336. Narrower than 240, the middle becomes 0 instead
    // of negative.
    const double middle = std::max(0.0, width - 2 * side);
    std::vector<Element> block;
    block.push_back(frameText(context, context.setting("company.name").empty() ? "منشأتي" : context.setting("company.name"),
                              17, middle, 700, TextAlign::center, 1, false));
    if (const std::string address = context.setting("company.address"); !address.empty())
        block.push_back(frameText(context, address, 11.5, middle, 400, TextAlign::center, 0.87, false));
    if (const std::string vat = context.setting("zatca.tax_number"); !vat.empty())
        block.push_back(frameText(context, context.text("الرقم الضريبي: ") + vat, 11.5, middle, 400, TextAlign::center,
                                  0.87, false));
    Element company = stackColumn("company", std::move(block), middle);
    double height = company.rect.height();
    // Without a logo a spacer of no height holds its place, so the company does not shift sideways
    // and the row is only as high as its text.
    Element logo = spaceElement(side, 0);
    if (context.logo && !context.logo->isNull()) {
        logo = imageElement("logo", context.logo, QRectF(0, 0, side, 62));
        height = std::max(height, 62.0);
    }
    return sideBySide("letterhead", {{std::move(logo), side}, {std::move(company), middle}, {spaceElement(side, 0), side}},
                      width, context.rightToLeft(), true);
}

std::vector<std::string> companyHeaderEnglishLines(const LedgerSettings& settings) {
    std::vector<std::string> lines;
    const auto it = settings.find("print.head_en");
    if (it == settings.end()) return lines;
    const QString text = QString::fromStdString(it->second);
    // A line end of CR and LF splits twice and leaves an empty piece between, which the test below
    // drops along with blank lines: "A | B\r\n\r\nC" gives A, B and C.
    for (const QString& piece : text.split(QRegularExpression(QStringLiteral("[|\\r\\n]")))) {
        const QString line = piece.trimmed();
        if (!line.isEmpty()) lines.push_back(line.toStdString());
    }
    return lines;
}

// A filled-in company address wins outright; only without one are street, district and city
// joined, skipping those that are missing. Values are trimmed first, so one of blanks alone counts
// as missing.
std::string companyHeaderAddress(const LedgerSettings& settings) {
    const auto get = [&settings](std::string_view key) {
        const auto it = settings.find(key);
        return it == settings.end() ? std::string() : trimmed(it->second);
    };
    if (std::string address = get("company.address"); !address.empty()) return address;
    std::string joined;
    for (const char* key : {"zatca.street", "zatca.district", "zatca.city"}) {
        const std::string part = get(key);
        if (part.empty()) continue;
        if (!joined.empty()) joined += "، ";
        joined += part;
    }
    return joined;
}

// Two shapes share one name: a single centred column when there is neither a logo nor any English
// line, otherwise Arabic, logo and English side by side. Needs `context.settings` to be set,
// whereas `setting` also copes with null.
Element companyHeaderBlock(const ReportFrameContext& context, double width) {
    const LedgerSettings& settings = *context.settings;
    const std::vector<std::string> english = companyHeaderEnglishLines(settings);
    const bool hasLogo = context.logo && !context.logo->isNull();
    const bool centred = !hasLogo && english.empty();
    const double logoWidth = 130, logoHeight = 72;
    // A width of 576 leaves 223 on each side of the 130 wide logo box.
    const double columnWidth = centred ? width : std::max(0.0, (width - logoWidth) / 2);
    const TextAlign align = centred ? TextAlign::center : TextAlign::start;

    std::vector<Element> arabic;
    const std::string name = trimmed(context.setting("company.name"));
    arabic.push_back(frameText(context, name.empty() ? "منشأتي" : name, 15, columnWidth, 700, align));
    if (const std::string vat = trimmed(context.setting("zatca.tax_number")); !vat.empty())
        arabic.push_back(frameText(context, context.text("الرقم الضريبي") + ": " + vat, 11.5, columnWidth, 700, align, 1,
                                   false));
    if (const std::string address = companyHeaderAddress(settings); !address.empty()) {
        Element line = frameText(context, context.text("العنوان") + ": " + address, 9.5, columnWidth, 400, align, 1, false);
        arabic.push_back(std::move(line));
    }
    Element arabicColumn = stackColumn("company:ar", std::move(arabic), columnWidth);
    if (centred) {
        arabicColumn.name = "company-header";
        return arabicColumn;
    }
    std::vector<Element> lines;
    for (std::size_t i = 0; i < english.size(); ++i) {
        TextStyle style;
        style.size = i == 0 ? 13.5 : 10.5;
        style.weight = i == 0 ? 700 : 400;
        // Printed as entered and left to right, whatever the report's language.
        lines.push_back(textElement(english[i], style, columnWidth, TextFlow::wrap, TextAlign::start, false));
    }
    Element englishColumn = stackColumn("company:en", std::move(lines), columnWidth);
    // Added even without a logo, so the two text columns keep their distance and the row is at
    // least 72 high.
    Element logoBox = groupElement("logo-box", logoWidth, logoHeight);
    if (hasLogo) logoBox.children.push_back(imageElement("logo", context.logo, QRectF(0, 0, logoWidth, logoHeight)));
    // The direction is fixed to right to left instead of taken from the context: Arabic stays on
    // the right and English on the left in both languages.
    return sideBySide("company-header",
                      {{std::move(arabicColumn), columnWidth}, {std::move(logoBox), logoWidth}, {std::move(englishColumn), columnWidth}},
                      width, true, true);
}

// The closures below capture the report, or the parts they need, by value, so the layout can be
// kept and paginated after the caller's report is gone. Nothing is laid out yet.
ReportPageLayout buildReportPageLayout(const PrintableReport& report, bool narrow) {
    ReportPageLayout layout;
    layout.narrow = narrow;
    // Eight columns or more turn the page to landscape with 900 units of width, unless it is
    // narrow; seven stay at 620.
    layout.wide = !narrow && report.columns.size() >= 8;
    // The third column gets 2.4 shares against 1 for each other: five columns have 1, 1, 2.4, 1,
    // 1. Setting it with fewer than three columns does no harm, as `columnShares` skips indexes
    // out of range.
    layout.columnWeights[2] = 2.4;
    for (int i = 0; i < int(report.columns.size()); ++i)
        if (i != 2) layout.columnWeights[i] = 1;
    layout.pageWidth = narrow ? 380 : layout.wide ? 900 : 620;
    const double pad = narrow ? 6 : 22;
    layout.padding = QMarginsF(pad, pad, pad, pad);
    const auto weights = layout.columnWeights;
    const bool hasColumns = !report.columns.empty();

    layout.firstHeader = [report, hasColumns](const ReportFrameContext& context, double width, int, int) {
        std::vector<Element> parts;
        parts.push_back(reportLetterhead(context, width));
        parts.push_back(spaceElement(width, 10));
        std::vector<Element> titleBox;
        titleBox.push_back(horizontalRule(width, 1.4));
        titleBox.push_back(spaceElement(width, 6));
        titleBox.push_back(frameText(context, report.title, 16, width, 700, TextAlign::center));
        if (report.subtitle)
            titleBox.push_back(frameText(context, *report.subtitle, 12, width, 400, TextAlign::center, 0.87));
        titleBox.push_back(spaceElement(width, 6));
        titleBox.push_back(horizontalRule(width, 1.4));
        parts.push_back(stackColumn("title", std::move(titleBox), width));
        if (!report.facts.empty()) {
            parts.push_back(spaceElement(width, 12));
            for (const auto& [label, value] : report.facts) {
                // The label is translated before the colon is added, so the lookup sees the bare
                // label.
                Element l = frameText(context, context.text(label) + ":", 12.5, 130, 700, TextAlign::start, 1, false);
                Element v = frameText(context, value, 12.5, width - 130, 400);
                parts.push_back(sideBySide("fact", {{std::move(l), 130}, {std::move(v), width - 130}}, width,
                                           context.rightToLeft(), false));
                parts.push_back(spaceElement(width, 4));
            }
        }
        if (hasColumns) parts.push_back(spaceElement(width, 10));
        return stackColumn("first-header", std::move(parts), width);
    };
    layout.runningHeader = [report](const ReportFrameContext& context, double width, int, int) {
        const std::string name = context.setting("company.name").empty() ? "منشأتي" : context.setting("company.name");
        // Title and subtitle are translated separately and then joined, hence no further
        // translation when the line is laid out.
        std::string title = context.text(report.title);
        if (report.subtitle) title += " — " + context.text(*report.subtitle);
        Element left = frameText(context, name, 12.5, width / 3, 700, TextAlign::start, 1, false);
        Element right = frameText(context, title, 12, width * 2 / 3, 700, TextAlign::end, 1, false);
        std::vector<Element> parts;
        parts.push_back(sideBySide("running", {{std::move(left), width / 3}, {std::move(right), width * 2 / 3}}, width,
                                   context.rightToLeft(), false));
        parts.push_back(spaceElement(width, 5));
        parts.push_back(horizontalRule(width, 1.2));
        parts.push_back(spaceElement(width, 10));
        return stackColumn("running-header", std::move(parts), width);
    };
    if (hasColumns) {
        layout.tableHeader = [columns = report.columns, weights](const ReportFrameContext& context, double width) {
            std::vector<GridCell> cells;
            for (const std::string& c : columns) cells.push_back({context.text(c), TextAlign::center});
            // Uses the same weights and width as the rows, so the vertical rules meet. Only the
            // header draws a top border; each row below relies on the bottom rule of the one
            // above.
            return gridRow(context, "table-header", cells, proportionalWidths(columnShares(columns.size(), weights), width),
                           {12, 700, 5, 4, true, QColor(0, 0, 0, 0)});
        };
        // Rows become views only when there are columns; a report without columns prints its
        // headers and closing alone.
        for (const auto& row : report.rows) layout.rowViews.push_back(reportRowBuilder(row, report.columns, weights));
    }
    // The totals row belongs to the closing, not to the rows, so pagination moves totals, amount
    // in words, note and signatures as one block and never splits them.
    layout.closing = [report, weights, hasColumns](const ReportFrameContext& context, double width) {
        std::vector<Element> parts;
        if (hasColumns && !report.totalsRow.empty())
            parts.push_back(reportRowBuilder(report.totalsRow, report.columns, weights, {12.5, 700, 5})(context, width));
        if (report.amountInWords) {
            parts.push_back(spaceElement(width, 12));
            // The 14 taken off the width are the 7 of side padding that `framedBox` adds on each
            // side.
            Element text = frameText(context, context.text("المبلغ كتابةً: ") + context.amountWords(*report.amountInWords), 12.5, width - 14, 700,
                                     TextAlign::start, 1, false);
            parts.push_back(framedBox("words", std::move(text), width, 7, 7, Edge{1}));
        }
        if (report.note) {
            parts.push_back(spaceElement(width, 10));
            parts.push_back(frameText(context, *report.note, 12, width, 400, TextAlign::start, 0.87, false));
        }
        if (!report.signatures.empty()) {
            parts.push_back(spaceElement(width, 34));
            parts.push_back(signatureLines(context, report.signatures, width));
        }
        return stackColumn("closing", std::move(parts), width);
    };
    layout.footer = [](const ReportFrameContext& context, double width, int page, int count) {
        return printedOnFooter(context, width, page, count);
    };
    return layout;
}

double pageContentHeight(double pageWidth, bool landscape) {
    return landscape ? pageWidth * 559.28 / 805.89 : pageWidth * 805.89 / 559.28;
}

// Returns half-open row ranges, one per page. A is the usable height, H1 and H2 the first and
// later headers, F the footer, T the table header and C the closing. With five rows of 20, A 100,
// H1 20, H2, F and T 10 and C 25, page one holds 40 + 60 = 100, so rows 0 to 2; page two holds 30
// + 40 + 25 = 95, so the result is (0,3), (3,5).
std::vector<std::pair<int, int>> paginateRows(const std::vector<double>& h, double A, double H1, double H2, double F,
                                              double T, double C) {
    const int n = int(h.size());
    std::vector<std::pair<int, int>> pages;
    // A height that is not a number never fits.
    const auto fits = [A](double used) { return !std::isnan(used) && used <= A; };
    int r = 0;
    while (true) {
        // The table header is counted only while rows remain, matching the pages on which it is
        // printed.
        double used = (pages.empty() ? H1 : H2) + F + (r < n ? T : 0);
        int end = r;
        while (end < n && fits(used + h[std::size_t(end)])) used += h[std::size_t(end++)];
        // A row too high for even an empty page is taken anyway; otherwise the range would stay
        // empty and the loop would never advance.
        if (end == r && r < n) used += h[std::size_t(end++)];
        if (end < n) {
            pages.emplace_back(r, end);
            r = end;
            continue;
        }
        if (fits(used + C)) {
            pages.emplace_back(r, n);
            return pages;
        }
        // All remaining rows fit but the closing does not. Rows are given up from the end, at
        // least one staying, until the closing would fit beside those kept; the rows given up then
        // start the next page. In the example above with C 40, 70 + 40 is too much but 50 + 40
        // fits, giving (3,4) and (4,5).
        int keep = end;
        double kept = used;
        while (keep - r > 1 && !fits(kept + C)) kept -= h[std::size_t(--keep)];
        if (keep < end && fits(kept + C)) {
            pages.emplace_back(r, keep);
            r = keep;
            continue;
        }
        // Giving up rows did not help, so the rows stay together and the closing gets a page of
        // its own, marked by an empty range. With C 60 the example ends in (3,5), (5,5). A report
        // without rows whose closing does not fit ends here too, as (0,0), (0,0).
        pages.emplace_back(r, n);
        pages.emplace_back(n, n);
        return pages;
    }
}

ReportPages paginateReport(const ReportPageLayout& layout, const ReportFrameContext& context) {
    const double inner = layout.pageWidth - layout.padding.left() - layout.padding.right();
    // A part the layout leaves out becomes a spacer of no height, so measuring and placing need no
    // special case.
    const auto build = [&](const PagePartBuilder& b, int page, int count) {
        return b ? b(context, inner, page, count) : spaceElement(inner, 0);
    };
    // Rows are laid out once; their pages reuse them.
    std::vector<Element> rows;
    rows.reserve(layout.rowViews.size());
    for (const PartBuilder& row : layout.rowViews) rows.push_back(row(context, inner));
    const std::optional<Element> tableHeader =
        layout.tableHeader ? std::optional<Element>(layout.tableHeader(context, inner)) : std::nullopt;
    const Element closing = layout.closing ? layout.closing(context, inner) : spaceElement(inner, 0);

    ReportPages result;
    result.landscape = layout.wide && !layout.narrow;
    // Builds one page from finished parts. With `cut` the page has a fixed height and its footer
    // stands at the bottom; without it the height starts at 0 and is set once everything is
    // stacked.
    const auto placePage = [&](int page, int count, int start, int end, bool cut) {
        const double pageHeight = cut ? pageContentHeight(layout.pageWidth, result.landscape) : 0;
        Element sheet = groupElement("page", layout.pageWidth, pageHeight);
        // Clipping keeps a row that was taken despite being too high from painting beyond its
        // page.
        sheet.clip = cut;
        Element ground = boxElement(QRectF(0, 0, layout.pageWidth, pageHeight), QColor(255, 255, 255));
        ground.name = "ground";
        // The ground must be the first child: it lies beneath the content, and the uncut branch
        // finds it again as the front child to stretch it.
        sheet.children.push_back(std::move(ground));
        double y = layout.padding.top();
        const auto put = [&](Element e) {
            e.rect.moveTo(layout.padding.left(), y);
            y += e.rect.height();
            sheet.children.push_back(std::move(e));
        };
        put(page == 1 || !layout.runningHeader ? build(layout.firstHeader, page, count)
                                               : build(layout.runningHeader, page, count));
        // Rows and table header are passed as copies, since the header repeats on every page with
        // rows. A page holding only the closing has none.
        if (start < end && tableHeader) put(*tableHeader);
        for (int i = start; i < end; ++i) put(rows[std::size_t(i)]);
        if (page == count) put(closing);
        Element footer = build(layout.footer, page, count);
        if (cut) {
            // Placed up from the bottom margin rather than below the content, so footers sit at
            // the same height on full and half-empty pages.
            footer.rect.moveTo(layout.padding.left(), pageHeight - layout.padding.bottom() - footer.rect.height());
            sheet.children.push_back(std::move(footer));
        } else {
            put(std::move(footer));
            sheet.rect.setHeight(y + layout.padding.bottom());
            sheet.children.front().rect.setHeight(sheet.rect.height());
        }
        return sheet;
    };
    if (layout.narrow) {
        // A narrow report is one page as long as its content, so no heights are measured, and with
        // a count of 1 the footer shows no page number.
        result.ranges = {{0, int(rows.size())}};
        result.pages.push_back(placePage(1, 1, 0, int(rows.size()), false));
        return result;
    }
    std::vector<double> heights;
    for (const Element& row : rows) heights.push_back(row.rect.height());
    // The real page count is not known yet. Measuring with a count of 2 makes the footer include
    // its page number, so the reserved height also covers numbered pages.
    const double H1 = build(layout.firstHeader, 1, 2).rect.height();
    // Falls back to the first header just as `placePage` does; the two choices must stay alike.
    const double H2 = layout.runningHeader ? build(layout.runningHeader, 2, 2).rect.height() : H1;
    const double F = build(layout.footer, 1, 2).rect.height();
    const double T = tableHeader ? tableHeader->rect.height() : 0;
    // One unit is held back, so a page that is full by calculation still ends short of the margin:
    // 893.4 − 44 − 1 leaves about 848.4 on an upright page.
    const double A =
        pageContentHeight(layout.pageWidth, result.landscape) - layout.padding.top() - layout.padding.bottom() - 1;
    result.ranges = paginateRows(heights, A, H1, H2, F, T, closing.rect.height());
    const int count = int(result.ranges.size());
    // Pages are placed only now because footer and closing depend on the final count; page numbers
    // start at 1, ranges at index 0.
    for (int i = 0; i < count; ++i)
        result.pages.push_back(placePage(i + 1, count, result.ranges[std::size_t(i)].first,
                                         result.ranges[std::size_t(i)].second, true));
    return result;
}

}  // namespace tesvar
