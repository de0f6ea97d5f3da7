/*
 * Lays out the final statements as elements, for one block or for a paged print.
 * statementSectionParts does the drawing and returns a flat list: title, table rows, notes.
 * buildStatementSection stacks that list into one element, while finalStatementsPageLayout hands
 * out the same parts one by one as page rows, so that a page can break between them. The page rows
 * share one copy of the result and one cache of laid-out parts, and both live as long as a row
 * still refers to them.
 */
#include "reports/ledger/final_accounts_print.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "printing/layout/layout_primitives.h"

namespace tesvar {

namespace {

constexpr double kGapBetweenSections = 16;

// Numbers read left to right inside the right-to-left page.
std::string isolatedAmount(const std::string& amount) {
    // U+2066 opens a left-to-right isolate and U+2069 closes it, so a minus sign or separator
    // keeps its place. An empty amount stays empty instead of becoming two invisible characters.
    return amount.empty() ? amount : "\u2066" + amount + "\u2069";
}

QColor tint(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

Element cellElement(const ReportFrameContext& context, const std::string& text, double width, double inset,
                    const TextStyle& style, TextAlign align, bool translate) {
    // The text gets the column less its inset and 6 on the far side: a column of 100 with an inset
    // of 22 leaves 72. The floor of 1 keeps a very narrow column from asking for a zero or
    // negative width.
    return textElement(translate ? context.text(text) : text, style, std::max(1.0, width - inset - 6), TextFlow::wrap,
                       align, context.rightToLeft());
}

}  // namespace

QColor statementAccent(FinalStatementKind kind) {
    switch (kind) {
        case FinalStatementKind::trading: return QColor("#8D6E10");
        case FinalStatementKind::pl: return QColor("#1565C0");
        case FinalStatementKind::income: return QColor("#2E7D32");
        case FinalStatementKind::balance: return QColor("#00695C");
    }
    return QColor("#455A64");
}

// The result holds one part per row of statementTableRows plus two, the title first and the notes
// last. finalStatementsPageLayout counts on exactly this number and order when it fetches parts by
// index.
std::vector<Element> statementSectionParts(const FinalStatements& result, FinalStatementKind kind, bool printStyle,
                                          const ReportFrameContext& context, double width) {
    const QColor accent = statementAccent(kind);
    const QColor ink = printStyle ? QColor(0, 0, 0) : QColor("#212121");
    const QColor red("#C62828");
    const bool unbalanced = kind == FinalStatementKind::balance && !isBalanceSheetBalanced(result);
    std::vector<Element> parts;

    TextStyle titleStyle;
    titleStyle.size = printStyle ? 15 : 17;
    titleStyle.weight = 700;
    titleStyle.color = accent;
    Element title = textElement(context.text(statementTitle(kind)), titleStyle, width, TextFlow::wrap, TextAlign::start,
                                context.rightToLeft());
    title.name = "statement-title";
    Element titleBlock = groupElement("statement-title-block", width, title.rect.height() + 6);
    // The title is underlined across its own width.
    const double underline = std::min(width, title.naturalWidth > 0 ? title.naturalWidth : width);
    // The line starts where the title starts: at a width of 500 with a title 200 wide, x0 is 300
    // in a right-to-left page and 0 otherwise.
    const double x0 = context.rightToLeft() ? width - underline : 0;
    titleBlock.children.push_back(title);
    titleBlock.children.push_back(ruleElement(QPointF(x0, title.rect.height() + 2), QPointF(x0 + underline, title.rect.height() + 2),
                                              Edge{1, accent}));
    parts.push_back(std::move(titleBlock));

    const auto rows = statementTableRows(result, kind);
    // The first row is the head, and its cell count decides the table: two cells give four
    // columns, one cell gives two. Later rows may have fewer cells than the head, as the trading
    // result does.
    const bool twoSided = !rows.empty() && rows.front().cells.size() > 1;
    const std::vector<double> weights = twoSided ? std::vector<double>{3, 1.4, 3, 1.4} : std::vector<double>{4, 1.4};
    const std::vector<double> widths = proportionalWidths(weights, width);
    const Edge grid{0.6, printStyle ? QColor("#555555") : QColor("#BDBDBD")};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const StatementTableRow& row = rows[r];
        std::vector<Element> cells;
        double height = 0;
        std::vector<QColor> fills;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            // Each statement cell fills two columns, label then amount: columns 0 and 1 show cell
            // 0, columns 2 and 3 show cell 1. A cell the row lacks is drawn empty, so the grid
            // stays complete.
            const std::size_t cellIndex = c / 2;
            const bool amount = c % 2 == 1;
            StatementCell cell = cellIndex < row.cells.size() ? row.cells[cellIndex] : StatementCell{};
            if (!twoSided && cellIndex > 0) cell = {};
            TextStyle style;
            style.size = printStyle ? 11.5 : 12.5;
            style.color = ink;
            QColor fill(0, 0, 0, 0);
            switch (row.kind) {
                case StatementRowKind::head:
                    style.weight = 700;
                    style.color = printStyle ? QColor(0, 0, 0) : QColor(255, 255, 255);
                    fill = printStyle ? QColor(0, 0, 0, 0) : accent;
                    break;
                case StatementRowKind::total:
                    style.weight = 700;
                    fill = tint(accent, 40);
                    break;
                case StatementRowKind::result:
                    style.weight = 700;
                    style.color = printStyle ? QColor(0, 0, 0) : QColor(255, 255, 255);
                    fill = printStyle ? tint(accent, 60) : accent;
                    break;
                case StatementRowKind::line:
                    if (cell.bold) {
                        style.weight = 700;
                        fill = tint(accent, 22);
                    }
                    break;
            }
            // In print style this replaces the fill picked by the switch: plain lines stay clear,
            // and bold lines and the other row kinds get a light grey.
            if (printStyle) fill = row.kind == StatementRowKind::line && !cell.bold ? QColor(0, 0, 0, 0) : tint(QColor(0, 0, 0), 18);
            const double inset = !amount && cell.indented ? 22 : 8;
            // In the head row the amount column holds a caption, not a number, so it is translated
            // and not isolated.
            const std::string text = amount && row.kind != StatementRowKind::head ? isolatedAmount(cell.amount)
                                                                                 : (amount ? cell.amount : cell.label);
            Element e = cellElement(context, text, widths[c], inset, style, amount ? TextAlign::center : TextAlign::start,
                                    !amount || row.kind == StatementRowKind::head);
            e.name = "cell:" + std::to_string(r) + ":" + std::to_string(c);
            height = std::max(height, e.rect.height());
            cells.push_back(std::move(e));
            fills.push_back(fill);
        }
        // The row is as high as its tallest cell plus 8. That is only known once every cell is
        // measured, so boxes and texts are placed in a second pass.
        height += 8;
        Element line = groupElement("row:" + std::to_string(r), width, height);
        line.keepTogether = true;
        // Columns run from the reading side. Right to left, x starts at the right edge and steps
        // back before a cell is placed; left to right, it steps forward afterwards.
        double x = context.rightToLeft() ? width : 0;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const double w = widths[c];
            if (context.rightToLeft()) x -= w;
            Element box = boxElement(QRectF(x, 0, w, height), fills[c], BoxBorder::all(grid));
            line.children.push_back(std::move(box));
            const bool amount = c % 2 == 1;
            const std::size_t cellIndex = c / 2;
            const bool indented = cellIndex < rows[r].cells.size() && rows[r].cells[cellIndex].indented && !amount;
            // Must be the same inset the text was measured with above, or the text would no longer
            // fit its column.
            const double inset = indented ? 22 : 8;
            Element& e = cells[c];
            const double ex = context.rightToLeft() ? x + w - inset - e.rect.width() : x + inset;
            // Amounts are centred in their column and labels sit at the inset. For a right-to-left
            // label 100 wide in a column of 200 at x 400 with inset 22, the left edge is 400 + 200
            // - 22 - 100 = 478.
            e.rect.moveTo(amount ? x + (w - e.rect.width()) / 2 : ex, (height - e.rect.height()) / 2);
            line.children.push_back(std::move(e));
            if (!context.rightToLeft()) x += w;
        }
        parts.push_back(std::move(line));
    }

    // The notes box: red for a balance sheet that does not balance.
    const QColor noteInk = unbalanced ? red : ink;
    std::vector<Element> notes;
    for (const auto& note : statementNotes(result, kind)) {
        TextStyle style;
        style.size = printStyle ? 11 : 12;
        style.color = noteInk;
        Element n = textElement(context.text(note), style, width - 20, TextFlow::wrap, TextAlign::start, context.rightToLeft());
        n.name = "note";
        notes.push_back(std::move(n));
    }
    // The 20 off the width and the 16 added to the height below are the box's margins, 10 at each
    // side and 8 above and below, which the move to (10, 8) relies on.
    Element column = stackColumn("notes-text", std::move(notes), width - 20, 3);
    const double boxHeight = column.rect.height() + 16;
    QColor noteFill = printStyle ? QColor(0, 0, 0, 0) : tint(unbalanced ? red : accent, 18);
    Element box = groupElement("statement-notes", width, boxHeight);
    box.children.push_back(boxElement(QRectF(0, 0, width, boxHeight), noteFill, BoxBorder::all(Edge{0.8, unbalanced ? red : grid.color})));
    column.rect.moveTo(10, 8);
    box.children.push_back(std::move(column));
    parts.push_back(std::move(box));
    return parts;
}

Element buildStatementSection(const FinalStatements& result, FinalStatementKind kind, bool printStyle,
                              const ReportFrameContext& context, double width) {
    std::vector<Element> parts = statementSectionParts(result, kind, printStyle, context, width);
    // The title and the notes stand a little apart from the table.
    std::vector<Element> spaced;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i == 1 || i + 1 == parts.size()) spaced.push_back(spaceElement(width, 6));
        spaced.push_back(std::move(parts[i]));
    }
    return stackColumn("statement:" + std::to_string(static_cast<int>(kind)), std::move(spaced), width);
}

ReportPageLayout finalStatementsPageLayout(const FinalAccountsState& state, const std::string& currency) {
    // Only the page frame is taken from the report; its table header and rows are cleared below
    // and replaced by the statement parts.
    ReportPageLayout layout = buildReportPageLayout(state.printout(currency), false);
    layout.narrow = false;
    layout.wide = false;
    layout.pageWidth = 620;
    layout.padding = QMarginsF(22, 22, 22, 22);
    layout.tableHeader = nullptr;
    layout.rowViews.clear();
    if (!state.result()) return layout;
    // The row builders run after this function has returned, so they hold a shared copy and not a
    // reference into the state.
    const auto result = std::make_shared<const FinalStatements>(*state.result());
    // Every part of a statement (its title, each table row, its notes) is a row of the page, so a long
    // balance sheet continues on the next page. The parts are laid out once per width and shared.
    struct Cache {
        std::mutex mutex;
        std::map<std::pair<int, double>, std::vector<Element>> parts;  // guarded by mutex
    };
    const auto cache = std::make_shared<Cache>();
    bool first = true;
    for (FinalStatementKind kind : state.allowedFinalStatements()) {
        // The title and the notes are the two extra parts. The count must agree with
        // statementSectionParts, since at(i) throws for an index past the end.
        const std::size_t count = statementTableRows(*result, kind).size() + 2;
        for (std::size_t i = 0; i < count; ++i) {
            // The same spacing as buildStatementSection, but carried inside the row: with three
            // table rows the count is 5, and parts 1 and 4 get 6 above them. A title after the
            // first statement gets the larger gap.
            double gap = i == 1 || i + 1 == count ? 6 : 0;
            if (i == 0 && !first) gap = kGapBetweenSections;
            layout.rowViews.push_back([result, kind, i, gap, cache](const ReportFrameContext& context, double width) {
                // Held through lookup, layout and copy, so a statement is laid out once per width
                // even when rows are built at the same time.
                std::lock_guard lock(cache->mutex);
                auto key = std::pair{static_cast<int>(kind), width};
                auto it = cache->parts.find(key);
                if (it == cache->parts.end())
                    it = cache->parts.emplace(key, statementSectionParts(*result, kind, true, context, width)).first;
                // A copy, because the part is moved below the gap and then moved into the block,
                // while the cached one must serve later calls.
                Element part = it->second.at(i);
                Element block = groupElement("section-part", width, part.rect.height() + gap);
                block.keepTogether = true;
                part.rect.moveTo(0, gap);
                block.children.push_back(std::move(part));
                return block;
            });
        }
        first = false;
    }
    return layout;
}

}  // namespace tesvar
