// The data table: cells fitted to the columns, proportional widths, fixed rows, placeholders, the totals
// row under the header's columns, the select-all box, the near-end request and the scrolling keys.
#include <gtest/gtest.h>
#include <QImage>

#include <QLineEdit>
#include <numeric>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "ui/tests/ui_screens_test_util.h"
#include "core/text/translation.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::waitUntil;

// The text names its own row and column, so row 0, column 1 reads "r0c1" and a check can tell
// which cell it got. The count is the caller's and need not match the number of columns.
TableCells textCells(int row, int count) {
    TableCells cells;
    for (int c = 0; c < count; ++c) cells.push_back({QString("r%1c%2").arg(row).arg(c)});
    return cells;
}

// A shown 600 by 400 window with one table in it, counting the near-end requests. It is
// right-to-left unless told otherwise. Once the constructor returns, the layout has run and sizes
// and positions can be read.
struct Table {
    // Mind the order: here hasMore comes before loading, while setData takes loading before
    // hasMore.
    explicit Table(DataTableOptions options, int rows = 0, bool hasMore = false, bool loading = false,
                   Qt::LayoutDirection direction = Qt::RightToLeft) {
        window.setLayoutDirection(direction);
        window.resize(600, 400);
        auto* col = new QVBoxLayout(&window);
        // Set before the options are moved into the view, and in place of any onNearEnd the caller
        // passed. The lambda holds this, so the counter must live as long as the view can report.
        options.onNearEnd = [this] { ++nearEnd; };
        view = new DataTableView(std::move(options));
        // The layout makes the window the view's parent, so the window deletes it and the view
        // pointer owns nothing.
        col->addWidget(view);
        // Five cells a row, also for tests with two columns; the model drops the cells that have
        // no column.
        view->setData(rows, loading, hasMore, [](int r) { return textCells(r, 5); });
        window.show();
        // EXPECT and not ASSERT: a failed ASSERT returns from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }
    QScrollBar* bar() const { return view->grid()->verticalScrollBar(); }
    QWidget window;
    DataTableView* view;
    int nearEnd = 0;
};

// An empty or short flex list is allowed; a column without an entry counts 1, so no list at all
// gives five equal columns.
DataTableOptions fiveColumns(std::vector<int> flex = {}) {
    return DataTableOptions{.columns = {"المادة", "الرمز", "الكمية", "السعر", "القيمة"}, .columnFlex = std::move(flex)};
}

TEST(DataTableRules, FlexesAndWidths) {
    // The list is made to match the column count: missing entries become 1, zero and negative ones
    // become 1, and entries past the last column, such as the 5 below, are dropped.
    EXPECT_EQ(columnFlexes(4, {3, 2}), (std::vector<int>{3, 2, 1, 1}));
    EXPECT_EQ(columnFlexes(2, {0, -1, 5}), (std::vector<int>{1, 1}));
    // The flexes add up to 7, so the exact shares of 701 are about 300.4, 200.3, 100.1 and 100.1.
    // Whole pixels make 700, and the one left over must land in a later column, since the first
    // two stay at 300 and 200 and the sum must be exact.
    const auto w = flexWidths({3, 2, 1, 1}, 701);
    EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0), 701);
    EXPECT_EQ(w[0], 300);
    EXPECT_EQ(w[1], 200);
    // Ten rows with more to come are listed as 12, the extra two being placeholders; an empty list
    // with nothing to come has no rows.
    EXPECT_EQ(tableListRows(10, true), 12);
    EXPECT_EQ(tableListRows(0, false), 0);
}

// A column whose share is below its minimum is held at that minimum, and what remains is shared
// among the others by flex. The total must stay the given width in each case, also where the
// minimums are set aside.
TEST(DataTableRules, AColumnShortOfItsMinimumTakesItFromTheOthers) {
    struct Case {
        const char* name;
        std::vector<int> flexes;
        int width;
        std::vector<int> minimums;
        std::vector<int> widths;
    };
    // For flexes 2, 1, 1 in 400 the plain shares are 200, 100, 100. The third is held at 120, and
    // the other 280 split 2 to 1 into 186 and 93, with the odd pixel going to the second. For 1,
    // 1, 4 in 300 the plain 50, 50, 200 become 100, 90 and the remaining 110. Minimums of 80 and
    // 80 need 160 of 100, so they are dropped together.
    const std::vector<Case> cases = {
        {"no minimums: the plain shares", {3, 1}, 400, {0, 0}, {300, 100}},
        {"a narrow action column gets its text's width", {4, 1}, 500, {0, 150}, {350, 150}},
        {"the rest by flex", {2, 1, 1}, 400, {0, 0, 120}, {186, 94, 120}},
        {"a share that then falls short is held too", {1, 1, 4}, 300, {100, 90, 0}, {100, 90, 110}},
        {"minimums that do not fit leave the plain shares", {1, 1}, 100, {80, 80}, {50, 50}},
        {"a share just at its minimum", {1, 3}, 300, {150, 150}, {150, 150}},
        {"a mismatched list is ignored", {1, 1}, 100, {90}, {50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> widths = flexWidthsAtLeast(c.flexes, c.width, c.minimums);
        EXPECT_EQ(widths, c.widths);
        EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), c.width);
    }
}

// The target is clamped to the range 0 to maximum. Up from 20 would be -14 and gives 0; page down
// from 900 would be 1166 and gives 1000. A page is one row less than the viewport, so one row
// stays in sight as a guide.
TEST(DataTableRules, ScrollKeys) {
    struct Case {
        TableScrollKey key;
        int value, expected;
    };
    // maximum 1000, viewport 300, row 34: a page is 266.
    for (const Case c : {Case{TableScrollKey::down, 0, 34}, Case{TableScrollKey::up, 20, 0},
                         Case{TableScrollKey::pageDown, 100, 366}, Case{TableScrollKey::pageUp, 100, 0},
                         Case{TableScrollKey::pageDown, 900, 1000}, Case{TableScrollKey::end, 5, 1000},
                         Case{TableScrollKey::home, 500, 0}})
        EXPECT_EQ(tableScrollTarget(c.key, c.value, 1000, 300, 34), c.expected) << static_cast<int>(c.key) << " " << c.value;
    // The arguments are value, maximum, row height, loading and hasMore. Twenty rows of 34 are 680
    // pixels: from 500 there are 500 left, which is near; from 300 there are 700 left, which is
    // not.
    EXPECT_TRUE(tableNearEnd(500, 1000, 34, false, true));
    EXPECT_FALSE(tableNearEnd(300, 1000, 34, false, true));
    EXPECT_FALSE(tableNearEnd(1000, 1000, 34, true, true)) << "never while loading";
    // At the very bottom, but with nothing more to fetch, there is no request.
    EXPECT_FALSE(tableNearEnd(1000, 1000, 34, false, false));
}

// The row builder may return too few or too many cells. With three, columns 3 and 4 give an
// invalid value; with six, the last is ignored and the column count stays 5.
TEST(DataTableView, CellsAreFittedToTheColumns) {
    for (const int given : {3, 6}) {
        DataTableModel model;
        model.setColumns({"a", "b", "c", "d", "e"});
        model.setRows(1, false, [given](int r) { return textCells(r, given); });
        EXPECT_EQ(model.columnCount(), 5);
        for (int c = 0; c < 5; ++c) {
            const QVariant text = model.data(model.index(0, c), Qt::DisplayRole);
            if (c < given)
                EXPECT_EQ(text.toString(), QString("r0c%1").arg(c));
            else
                EXPECT_FALSE(text.isValid()) << "missing cells are empty";
        }
    }
}

// Titles are translated when setColumns runs and kept as they are. A later change of language does
// not reach a model already built, so its columns must be set again.
TEST(DataTableView, ColumnTitlesFollowTheInterfaceLanguageWhenBuilt) {
    setUiLanguage("en");
    DataTableModel english;
    english.setColumns({"المادة", "الكمية"});
    // Switched back before the English title is read, which shows that it was stored and not
    // looked up on reading. The language is shared by the whole process, so later tests also need
    // it back.
    setUiLanguage("ar");
    EXPECT_EQ(english.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Item");
    DataTableModel arabic;
    arabic.setColumns({"المادة"});
    EXPECT_EQ(arabic.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "المادة");
}

// With hasMore set, rows 0 to 9 are data and rows 10 and 11 are placeholders.
TEST(DataTableView, MoreRowsEndWithTwoPlaceholders) {
    DataTableModel model;
    model.setColumns({"a", "b"});
    model.setRows(10, true, [](int r) { return textCells(r, 2); });
    ASSERT_EQ(model.rowCount(), 12);
    EXPECT_FALSE(model.data(model.index(9, 0), DataTableModel::PlaceholderRole).toBool());
    EXPECT_TRUE(model.data(model.index(10, 0), DataTableModel::PlaceholderRole).toBool());
    EXPECT_TRUE(model.data(model.index(11, 1), DataTableModel::PlaceholderRole).toBool());
    // The builder here would return a text for row 10 too, so an invalid value shows that
    // placeholder rows do not take their text from it.
    EXPECT_FALSE(model.data(model.index(10, 0), Qt::DisplayRole).isValid());
}

// Asking the builder for a row may be costly, so the view has to leave rows out of sight alone.
// The fixed height is what lets it place any row without asking for its contents.
TEST(DataTableView, RowsAreAskedOnlyWhenDrawnAndHaveOneFixedHeight) {
    // Declared before the table, because the builder holds a reference to it and may be called
    // while the view exists.
    int asked = 0;
    Table t(DataTableOptions{.columns = {"a", "b"}, .rowHeight = 38}, 0);
    t.view->setData(100000, false, false, [&](int r) {
        ++asked;
        return textCells(r, 2);
    });
    QCoreApplication::processEvents();
    // repaint draws at once instead of queueing an update, so the visible rows have been asked for
    // before the count is read.
    t.view->grid()->viewport()->repaint();
    EXPECT_GT(asked, 0);
    // About ten rows of 38 fit in the 400 pixel window. The limit is loose because one row may be
    // asked for more than once.
    EXPECT_LT(asked, 200) << "a hundred thousand rows, but only the visible ones are built";
    EXPECT_EQ(t.view->grid()->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    for (int r : {0, 500, 99999}) EXPECT_EQ(t.view->grid()->rowHeight(r), 38);
    // The header is six pixels taller than a row and follows the row height option.
    EXPECT_EQ(t.view->header()->height(), 38 + 6);
}

// The flexes 3, 2, 1, 1, 1 add up to 8, so the first column gets three eighths of the viewport.
// The sum must match exactly, while a single column may be a pixel off through rounding.
TEST(DataTableView, ColumnsShareTheWidthByTheirFlexes) {
    Table t(fiveColumns({3, 2}));  // the three without an entry count 1
    const int width = t.view->grid()->viewport()->width();
    int sum = 0;
    for (int c = 0; c < 5; ++c) sum += t.view->header()->sectionSize(c);
    EXPECT_EQ(sum, width);
    EXPECT_NEAR(t.view->header()->sectionSize(0), width * 3 / 8.0, 1.0);
    EXPECT_NEAR(t.view->header()->sectionSize(1), width * 2 / 8.0, 1.0);
    EXPECT_NEAR(t.view->header()->sectionSize(4), width / 8.0, 1.0);
    // The shares are worked out again when the window grows, not just at the first layout.
    t.window.resize(900, 400);
    QCoreApplication::processEvents();
    EXPECT_NEAR(t.view->header()->sectionSize(0), t.view->grid()->viewport()->width() * 3 / 8.0, 1.0);
}

// In a font whose widest glyph is wider than a narrow column, the columns still share the table's width:
// the last of them stays inside the table.
TEST(DataTableView, NarrowColumnsStayInsideTheTableInAWideFont) {
    // The flexes add up to 10, so each narrow column is due a tenth of the width.
    Table t(fiveColumns({6, 1, 1, 1, 1}));
    QFont wide = t.view->header()->font();
    // A QHeaderView left to itself takes its minimum section size from its font. At 48 points that
    // could exceed a tenth of the table and push the columns past its edge.
    wide.setPointSize(48);
    t.view->header()->setFont(wide);
    t.window.resize(620, 400);
    QCoreApplication::processEvents();
    const QHeaderView* h = t.view->header();
    const int width = t.view->grid()->viewport()->width();
    int sum = 0;
    for (int c = 0; c < 5; ++c) sum += h->sectionSize(c);
    EXPECT_EQ(sum, width);
    EXPECT_NEAR(h->sectionSize(4), width / 10.0, 1.0);
    // The table is right-to-left, so the last column is the leftmost, and an overflow would show
    // as a negative position.
    EXPECT_GE(h->sectionViewportPosition(4), 0) << "the last column begins outside the table";
}

// The totals row is made of separate widgets, not of grid cells, so nothing but the view's own
// layout keeps them under the header sections. Both directions are checked because the columns are
// mirrored between them.
TEST(DataTableView, TotalsCellsFollowTheHeaderColumnsInBothDirections) {
    for (const auto direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        Table t(fiveColumns({2, 1, 1, 1, 1}), 5, false, false, direction);
        // Three cells for five columns: the remaining two are filled with blanks, so footerCells
        // still has one widget per column.
        t.view->setFooter(TableCells{{"الإجمالي"}, {}, {"12", {}, true, true}});
        QCoreApplication::processEvents();
        ASSERT_TRUE(t.view->footerRow()->isVisible());
        EXPECT_EQ(t.view->footerRow()->height(), 34 + 4);
        const auto& cells = t.view->footerCells();
        ASSERT_EQ(cells.size(), 5u);
        EXPECT_EQ(cells[0]->text(), "الإجمالي");
        EXPECT_EQ(cells[3]->text(), "") << "cells beyond the footer views are empty";
        for (int c = 0; c < 5; ++c) {
            const QHeaderView* h = t.view->header();
            // Header sections and footer cells are placed in different parents, so both are mapped
            // to the window before they are compared. The section position is its left edge in
            // both directions.
            const QPoint headerLeft = h->viewport()->mapTo(&t.window, QPoint(h->sectionViewportPosition(c), 0));
            const QRect footerCell = QRect(cells[static_cast<std::size_t>(c)]->mapTo(&t.window, QPoint(0, 0)),
                                           cells[static_cast<std::size_t>(c)]->size());
            // A footer cell is inset by 6 pixels on each side: a section 100 wide starting at 200
            // gives a cell that starts at 206 and is 88 wide.
            EXPECT_EQ(footerCell.left(), headerLeft.x() + 6) << c << " direction " << direction;
            EXPECT_EQ(footerCell.width(), h->sectionSize(c) - 12) << c;
        }
        if (direction == Qt::RightToLeft) {
            EXPECT_GT(cells[0]->mapTo(&t.window, QPoint(0, 0)).x(), cells[1]->mapTo(&t.window, QPoint(0, 0)).x())
                << "the first column sits on the right";
        }
        // Passing no footer hides the row again, which is different from passing a footer with
        // empty cells.
        t.view->setFooter(std::nullopt);
        EXPECT_FALSE(t.view->footerRow()->isVisible());
    }
}

// The callback receives the state the user asks for, the opposite of the one last set: an
// unchecked box reports true, a checked one false.
TEST(DataTableView, SelectAllBoxInTheFirstHeader) {
    Table t(fiveColumns(), 3);
    std::vector<bool> toggles;
    t.view->setFirstHeaderCheck(Qt::Unchecked, [&](bool on) { toggles.push_back(on); });
    QTest::mouseClick(t.view->header()->viewport(), Qt::LeftButton, {}, t.view->header()->checkRect().center());
    // Plays the owner's part, which sets the new state after acting on the first click.
    t.view->setFirstHeaderCheck(Qt::Checked, [&](bool on) { toggles.push_back(on); });
    QTest::mouseClick(t.view->header()->viewport(), Qt::LeftButton, {}, t.view->header()->checkRect().center());
    EXPECT_EQ(toggles, (std::vector<bool>{true, false}));
}

// The loading rows are drawn by a separate skeleton widget, so the model stays empty and the rows
// cannot be mistaken for data.
TEST(DataTableView, LoadingShowsTwelvePlaceholderRowsAndNeverAsksForMore) {
    Table t(fiveColumns(), 0, false, true);
    EXPECT_TRUE(t.view->skeleton()->isVisible());
    EXPECT_EQ(t.view->skeleton()->rows(), 12);
    EXPECT_EQ(t.view->model()->rowCount(), 0);
    // Gives a request queued for later the time to arrive, so that the zero below means something.
    QTest::qWait(20);
    EXPECT_EQ(t.nearEnd, 0);
    // Three rows and two placeholders fit without scrolling, so the end is already in view. No
    // scroll event will come, and the request has to follow from the new data alone.
    t.view->setData(3, false, true, [](int r) { return textCells(r, 5); });
    EXPECT_FALSE(t.view->skeleton()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return t.nearEnd > 0; })) << "a short first page asks for the next at once";
}

TEST(DataTableView, AsksForTheNextPageWhenFewerThanTwentyRowsAreLeftBelow) {
    Table t(fiveColumns(), 500, true);
    QTest::qWait(20);
    EXPECT_EQ(t.nearEnd, 0) << "the top of a long list is far from the end";
    // 25 rows of 34 leave 850 pixels below, more than the 680 of twenty rows; the 19 rows further
    // down leave 646 and start the request.
    t.bar()->setValue(t.bar()->maximum() - 34 * 25);
    EXPECT_EQ(t.nearEnd, 0);
    t.bar()->setValue(t.bar()->maximum() - 34 * 19);
    EXPECT_GE(t.nearEnd, 1);
}

// Each key starts from where the last one stopped: 34 after Down, 34 + page after Page Down, page
// after Up and 0 after Page Up.
TEST(DataTableView, KeysScrollByRowsPagesAndToTheEnds) {
    Table t(fiveColumns(), 1000);
    DataTableGrid* grid = t.view->grid();
    grid->setFocus();
    const int page = grid->viewport()->height() - 34;
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(t.bar()->value(), 34);
    QTest::keyClick(grid, Qt::Key_PageDown);
    EXPECT_EQ(t.bar()->value(), 34 + page);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(t.bar()->value(), page);
    QTest::keyClick(grid, Qt::Key_PageUp);
    EXPECT_EQ(t.bar()->value(), 0);
    QTest::keyClick(grid, Qt::Key_End);
    EXPECT_EQ(t.bar()->value(), t.bar()->maximum());
    // Looks two pixels above the bottom edge, so row 999 must reach down to the end of the
    // viewport.
    EXPECT_TRUE(grid->rowAt(grid->viewport()->height() - 2) == 999) << "End shows the last row";
    QTest::keyClick(grid, Qt::Key_Home);
    EXPECT_EQ(t.bar()->value(), 0);
}

// Appending a page must not move the rows the user is reading: the offset of 150 rows, 5100
// pixels, is the same after the list grows from 300 to 400.
TEST(DataTableView, NewDataKeepsTheScrollOffset) {
    Table t(fiveColumns(), 300, true);
    t.bar()->setValue(34 * 150);
    t.view->setData(400, false, true, [](int r) { return textCells(r, 5); });  // the next page arrived
    QCoreApplication::processEvents();
    EXPECT_EQ(t.bar()->value(), 34 * 150);
}

// Row 2 is data. Row 5 is the first placeholder after the five rows, so a click on it must report
// nothing.
TEST(DataTableView, RowTapGivesTheTableFocusAndNamesTheRow) {
    std::vector<int> taps;
    Table t(DataTableOptions{.columns = {"a", "b"}, .onRowTap = [&](int r) { taps.push_back(r); }}, 5, true);
    auto* search = new QLineEdit(&t.window);
    search->setFocus();
    DataTableGrid* grid = t.view->grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(2, 0)).center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(5, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return !taps.empty(); }));
    // A tap is reported after the click has returned. This lets a wrong second one arrive before
    // the list is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(taps, (std::vector<int>{2})) << "placeholder rows are not clickable";
    EXPECT_TRUE(grid->hasFocus());
}

TEST(DataTableView, ALongNoteShowsItsBeginningOnOneLineAndArabicCellsKeepTheEnglishSide) {
    // The line break must become a space in the cell, and the text is made far longer than the 400
    // characters a cell may hand to the painter.
    QString note = QStringLiteral("بداية الملاحظة\nسطر ثان ");
    while (note.size() < 5000) note += QStringLiteral("نص طويل ");
    Table t(DataTableOptions{.columns = {"a", "b"}}, 0, false, false, Qt::LeftToRight);
    t.view->setData(1, false, false, [&](int) { return TableCells{{.text = note}, {.text = "12.00", .numeric = true}}; });
    const QString shown = t.view->model()->index(0, 0).data(Qt::DisplayRole).toString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("بداية الملاحظة سطر ثان"))) << shown.left(40).toStdString();
    EXPECT_FALSE(shown.contains(u'\n'));
    EXPECT_LE(shown.size(), 400);

    // Painted, the Arabic text starts at the left edge of its cell in the left-to-right table, and is cut
    // at its end rather than showing its last words.
    QCoreApplication::processEvents();
    const QImage shot = t.view->grid()->viewport()->grab().toImage();
    const QRect cell = t.view->grid()->visualRect(t.view->model()->index(0, 0));
    // Taken near the cell's corner, away from the text, as the colour that counts as empty.
    const QColor background = shot.pixelColor(cell.left() + 1, cell.top() + 2);
    int firstInk = -1, lastInk = -1;
    // Scans the cell column by column. The first pixel that differs marks this x as ink and ends
    // its column, so firstInk and lastInk become the left and right edges of the painted text.
    for (int x = cell.left(); x <= cell.right(); ++x)
        for (int y = cell.top() + 4; y < cell.bottom() - 4; ++y)
            if (shot.pixelColor(x, y) != background) {
                if (firstInk < 0) firstInk = x;
                lastInk = x;
                break;
            }
    ASSERT_GE(firstInk, 0);
    EXPECT_LT(firstInk - cell.left(), 20) << "the text begins at the start of the English cell";
    // Ink past the middle shows that the text fills the cell and is not just a few marks at its
    // start.
    EXPECT_GT(lastInk, cell.left() + cell.width() / 2);
}

// The tap has to be delivered once the grid has finished with the click; otherwise the grid would
// go on running in an object the callback has deleted.
TEST(DataTableView, ARowTapMayReplaceTheTable) {
    // Opening a row usually rebuilds the screen, deleting the table that reported the tap.
    bool tapped = false;
    bool clickReturned = false;
    // Becomes null by itself when the view is deleted. The callback holds it by reference, since
    // it can be filled in only after the table is built.
    QPointer<DataTableView> view;
    Table t(DataTableOptions{.columns = {"a", "b"}, .onRowTap = [&](int) {
                tapped = true;
                EXPECT_TRUE(clickReturned) << "the tap was reported while the list was still handling the click";
                delete view.data();
            }},
            5, false);
    view = t.view;
    DataTableGrid* grid = t.view->grid();
    // Slots run in the order they were connected, so this one runs after any the view connected
    // while it was built.
    QObject::connect(grid, &QAbstractItemView::clicked, [&] { clickReturned = true; });
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return tapped; }));
    EXPECT_TRUE(view.isNull());
    // The view is gone and the window has already dropped it as a child, so the fixture must not
    // keep the old pointer.
    t.view = nullptr;
}

// The search field has no use for the page keys, so the page passes them to the table it knows of,
// and the user can scroll without leaving the field.
TEST(ShellTabPage, PageDownScrollsThePagesTableWhileTheSearchFieldHasFocus) {
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    auto* search = new QLineEdit();
    col->addWidget(search);
    auto* table = new DataTableView(fiveColumns());
    col->addWidget(table);
    table->setData(1000, false, false, [](int r) { return textCells(r, 5); });
    ShellTabPage page(content);
    page.resize(600, 400);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The page learns of the table by an announcement and not through its constructor, so the test
    // waits for it before sending keys.
    ASSERT_TRUE(waitUntil([&] { return page.announcedTable() == table; }));
    search->setFocus();
    QTest::keyClick(search, Qt::Key_PageDown);
    const int pageStep = table->grid()->viewport()->height() - 34;
    EXPECT_EQ(table->grid()->verticalScrollBar()->value(), pageStep);
    QTest::keyClick(search, Qt::Key_PageUp);
    EXPECT_EQ(table->grid()->verticalScrollBar()->value(), 0);
    // A removed table is forgotten; the key passes on without harm.
    delete table;
    QTest::keyClick(search, Qt::Key_PageDown);
    EXPECT_EQ(page.announcedTable(), nullptr);
}

}  // namespace
}  // namespace tesvar
