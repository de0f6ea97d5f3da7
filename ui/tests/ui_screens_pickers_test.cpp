/*
 * Drives the search picker dialog, the arithmetic that scrolls a row into view, the tree state
 * with its widget, and the panel that hangs under a search box. Picker searches run in the
 * background, so a test types, waits for the work to settle and then looks at the state and the
 * list. Results travel as pages with an untyped payload, which the row text callback casts back to
 * the type that the load callback stored. The tree is tested first as plain state and then through
 * the widget that shows it.
 */
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::settleBackground;
using testing::waitUntil;

// A picker over a fixed list of names; records every text it was asked to search.
struct Fixture {
    // Guards `asked`, since load runs away from the test's thread; the test that checks the list
    // does so after settleBackground().
    std::mutex m;
    std::vector<std::string> asked;
    std::vector<std::string> names{"أحمد", "أمل", "أنور"};
    // Read once by setup(), so it has to be set before the dialog is made.
    bool offersNew = false;
    std::vector<std::string> newTexts;

    SearchPickerDialog::Setup setup() {
        SearchPickerDialog::Setup s;
        s.title = "اختر العميل";
        s.load = [this](const std::string& text) {
            std::vector<std::string> found;
            {
                std::lock_guard lock(m);
                asked.push_back(text);
                // An empty text is found in every name, so the first search lists all three, while
                // "zz" is found in none.
                for (const auto& n : names)
                    if (n.find(text) != std::string::npos) found.push_back(n);
            }
            auto items = std::make_shared<const std::vector<std::string>>(found);
            return PickerPage{items, items->size()};
        };
        // The payload has lost its type, so the cast must name exactly the vector type stored by
        // load and onNew; nothing checks it at run time.
        s.rowText = [](const PickerPage& p, std::size_t i) {
            return std::make_pair((*static_cast<const std::vector<std::string>*>(p.items.get()))[i],
                                  std::optional<std::string>());
        };
        if (offersNew)
            s.onNew = [this](const std::string& text) -> std::optional<PickerPage> {
                newTexts.push_back(text);
                auto items = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{text});
                return PickerPage{items, 1};
            };
        return s;
    }
    // Reads picked() without a check, so tests first assert that something was picked.
    std::string pickedName(const SearchPickerDialog& d) {
        const auto& [page, index] = *d.picked();
        return (*static_cast<const std::vector<std::string>*>(page.items.get()))[index];
    }
};

TEST(SearchPicker, OpensWithAnEmptySearchAndTheInputFocused) {
    Fixture f;
    SearchPickerDialog d(nullptr, f.setup());
    d.show();
    QApplication::setActiveWindow(&d);
    settleBackground();
    EXPECT_EQ(f.asked, std::vector<std::string>{""});
    EXPECT_EQ(d.state().count(), 3u);
    EXPECT_EQ(d.resultList()->count(), 3);
    EXPECT_TRUE(waitUntil([&] { return d.searchInput()->hasFocus(); }, 2000));
    EXPECT_EQ(d.size(), QSize(560, 520));
}

TEST(SearchPicker, ArrowKeysWrapAroundAndEnterPicksTheHighlightedRow) {
    Fixture f;
    SearchPickerDialog d(nullptr, f.setup());
    d.show();
    settleBackground();
    // The keys go to the input, yet the dialog moves the highlight: from 0 to 2, back to 0, then
    // to 1, which is the name picked at the end.
    QTest::keyClick(d.searchInput(), Qt::Key_Up);  // from the first row to the last
    EXPECT_EQ(d.state().highlighted(), 2u);
    QTest::keyClick(d.searchInput(), Qt::Key_Down);  // from the last row to the first
    EXPECT_EQ(d.state().highlighted(), 0u);
    QTest::keyClick(d.searchInput(), Qt::Key_Down);
    EXPECT_EQ(d.resultList()->currentRow(), 1);
    QTest::keyClick(d.searchInput(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(d.picked());
    EXPECT_EQ(f.pickedName(d), "أمل");
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(SearchPicker, WithoutResultsTheKeysBelongToTheInputAndTheEmptyTextSaysWhatToDo) {
    for (bool offersNew : {false, true}) {
        SCOPED_TRACE(offersNew ? "with new record" : "without");
        Fixture f;
        f.offersNew = offersNew;
        SearchPickerDialog d(nullptr, f.setup());
        d.show();
        settleBackground();
        QTest::keyClicks(d.searchInput(), "zz");
        settleBackground();
        EXPECT_EQ(d.state().count(), 0u);
        EXPECT_EQ(d.emptyView()->textLabel()->text().toStdString(),
                  offersNew ? "لا نتائج — أضِف سجلاً جديداً بالزر أدناه" : "لا نتائج");
        EXPECT_EQ(d.newButton() != nullptr, offersNew);
        d.searchInput()->setCursorPosition(2);
        // With no rows the dialog must leave Home to the input, so the cursor goes from 2 to 0.
        // Down and Return then have nothing to act on and must not close the dialog.
        QTest::keyClick(d.searchInput(), Qt::Key_Home);
        EXPECT_EQ(d.searchInput()->cursorPosition(), 0);
        QTest::keyClick(d.searchInput(), Qt::Key_Down);
        QTest::keyClick(d.searchInput(), Qt::Key_Return);
        EXPECT_FALSE(d.picked());
        EXPECT_TRUE(d.isVisible());
        if (offersNew) {
            d.newButton()->click();
            EXPECT_EQ(f.newTexts, std::vector<std::string>{"zz"});  // the typed text goes to the new record
            ASSERT_TRUE(d.picked());
            EXPECT_EQ(f.pickedName(d), "zz");
        }
    }
}

TEST(SearchPicker, EscapeClosesWithNothing) {
    Fixture f;
    SearchPickerDialog d(nullptr, f.setup());
    d.show();
    settleBackground();
    QTest::keyClick(d.searchInput(), Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(d.picked());
}

// A slow answer to an earlier keystroke arrives after the answer to a later one: it is dropped, so the
// list (and Enter) always belongs to the text in the input.
TEST(SearchPicker, ResultsOfAnEarlierKeystrokeAreDiscarded) {
    // The load callback uses these locals from a background thread, so they are declared before
    // the dialog and outlive it.
    std::mutex m;
    std::condition_variable cv;
    bool releaseSlow = false;
    SearchPickerDialog::Setup s;
    s.title = "اختر";
    s.load = [&](const std::string& text) {
        std::vector<std::string> rows;
        if (text == "a") {
            // Holds the answer for "a" back until the test sets the flag. The search for "ab" does
            // not take this path and can finish first.
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return releaseSlow; });
            rows = {"stale-1", "stale-2", "stale-3"};
        } else if (text == "ab") {
            rows = {"fresh"};
        }
        auto items = std::make_shared<const std::vector<std::string>>(rows);
        return PickerPage{items, items->size()};
    };
    s.rowText = [](const PickerPage& p, std::size_t i) {
        return std::make_pair((*static_cast<const std::vector<std::string>*>(p.items.get()))[i], std::optional<std::string>());
    };
    SearchPickerDialog d(nullptr, s);
    d.show();
    QTest::keyClick(d.searchInput(), Qt::Key_A);
    QTest::keyClick(d.searchInput(), Qt::Key_B);
    ASSERT_TRUE(waitUntil([&] { return !d.state().loading(); }));
    EXPECT_EQ(d.state().count(), 1u);
    {
        // The flag changes under the mutex, so a waiting search cannot miss the wake-up between
        // testing the flag and going to sleep.
        std::lock_guard lock(m);
        releaseSlow = true;
    }
    cv.notify_all();
    settleBackground();
    EXPECT_EQ(d.state().count(), 1u);
    EXPECT_EQ(d.resultList()->count(), 1);
    EXPECT_EQ(d.resultList()->item(0)->text(), "fresh");
}

TEST(SearchPicker, AFailingSearchKeepsTheDialogUsable) {
    SearchPickerDialog::Setup s;
    s.title = "اختر";
    s.load = [](const std::string& text) -> PickerPage {
        // Opening searches for the empty text, so the dialog starts with a failure. The
        // exception's type and message land in the empty view, and the next search has to work as
        // usual.
        if (text.empty()) throw DbException(kNoDatabaseMessage);
        auto items = std::make_shared<const std::vector<int>>(std::vector<int>{1});
        return PickerPage{items, 1};
    };
    s.rowText = [](const PickerPage&, std::size_t) { return std::make_pair(std::string("1"), std::optional<std::string>()); };
    SearchPickerDialog d(nullptr, s);
    d.show();
    settleBackground();
    EXPECT_EQ(d.emptyView()->textLabel()->text().toStdString(), "DbException: لا يوجد اتصال بقاعدة البيانات");
    QTest::keyClicks(d.searchInput(), "x");
    settleBackground();
    EXPECT_EQ(d.state().count(), 1u);
}

TEST(SearchPicker, TheTypedFrontEndReturnsThePickedItem) {
    struct Customer {
        int id;
        std::string name;
    };
    SearchPickerOptions<Customer> o;
    o.title = "اختر العميل";
    o.load = [](const std::string&) { return std::vector<Customer>{{7, "سارة"}, {9, "هند"}}; };
    o.labelOf = [](const Customer& c) { return c.name; };
    o.subtitleOf = [](const Customer& c) { return std::to_string(c.id); };
    // showSearchPicker does not return until the dialog is closed, so the keys are queued first
    // and run inside its event loop. ASSERT_NE returns from this lambda alone, not from the test.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<SearchPickerDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        waitUntil([&] { return d->state().count() == 2; });
        QTest::keyClick(d->searchInput(), Qt::Key_Down);
        EXPECT_EQ(d->resultList()->item(1)->text(), "هند\n9");
        QTest::keyClick(d->searchInput(), Qt::Key_Return);
    });
    const auto picked = showSearchPicker(nullptr, o);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->id, 9);
}

// The arguments are row, scroll offset, viewport height and greatest offset. Row 4 spans 224 to
// 280, so its bottom edge needs offset 80. Row 0 lies above offset 300 and is brought to the top.
// Row 30 ends at 1736 and would need 1536, which is cut to 1000.
TEST(PickerScroll, TheHighlightedRowIsScrolledIntoView) {
    // Rows are 56 high; a viewport of 200 shows rows 0..3 at offset 0.
    EXPECT_EQ(pickerScrollTarget(1, 0, 200, 1000), std::nullopt);
    EXPECT_EQ(pickerScrollTarget(4, 0, 200, 1000), 5 * 56 - 200);
    EXPECT_EQ(pickerScrollTarget(0, 300, 200, 1000), 0);
    EXPECT_EQ(pickerScrollTarget(30, 0, 200, 1000), 1000);  // clamped to the scroll range
}

// root 1 (code "1") > child 11 > grandchild 111 (code "1101"); root 2 > leaf 21.
std::vector<TreeViewNode> sampleTree() {
    // Built from the leaves up, because a parent takes its children as part of its initial value.
    TreeViewNode grandchild{111, "1101", "الصندوق الرئيسي", {}, {}};
    TreeViewNode child{11, "11", "النقدية", {}, {grandchild}};
    TreeViewNode root1{1, "1", "الأصول", {}, {child}};
    TreeViewNode leaf{21, "21", "الموردون", {}, {}};
    TreeViewNode root2{2, "2", "الخصوم", {}, {leaf}};
    return {root1, root2};
}

std::vector<std::int64_t> rowIds(const TreeViewState& s) {
    std::vector<std::int64_t> ids;
    for (const TreeRow& r : s.visibleRows()) ids.push_back(r.node->id);
    return ids;
}

TEST(TreeViewState, RootsStartOpenAndSearchOpensTheMatchingBranchUntilCleared) {
    TreeViewState s(sampleTree());
    EXPECT_EQ(rowIds(s), (std::vector<std::int64_t>{1, 11, 2, 21}));
    // The spaces are trimmed. Only 111 matches, so its ancestors 1 and 11 are shown open above it
    // and root 2 disappears. This opening is temporary and leaves expanded() at 1 and 2.
    s.setSearch(" 1101 ");
    EXPECT_EQ(s.search(), "1101");
    const auto rows = s.visibleRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].node->id, 1);
    EXPECT_EQ(rows[2].node->id, 111);
    EXPECT_EQ(rows[2].depth, 2);
    EXPECT_TRUE(rows[0].expanded && rows[1].expanded);
    s.setSearch("");
    EXPECT_EQ(rowIds(s), (std::vector<std::int64_t>{1, 11, 2, 21}));  // the open set as it was
    EXPECT_EQ(s.expanded(), (std::set<std::int64_t>{1, 2}));
}

TEST(TreeViewState, ClicksOpenCloseParentsAndLeaveLeavesAlone) {
    TreeViewState s(sampleTree());
    const TreeViewNode& child = s.roots()[0].children[0];
    const TreeViewNode& leaf = s.roots()[1].children[0];
    s.click(leaf);
    EXPECT_EQ(s.expanded(), (std::set<std::int64_t>{1, 2}));
    s.click(child);  // collapsed parent opens
    EXPECT_EQ(rowIds(s), (std::vector<std::int64_t>{1, 11, 111, 2, 21}));
    s.click(child);
    EXPECT_EQ(rowIds(s), (std::vector<std::int64_t>{1, 11, 2, 21}));

    // During a search a parent open only because of it loses its id; it stays open until the search ends.
    s.setSearch("الصندوق");
    // The click takes 1 out of the open set, but the match on 111 still holds the branch open, so
    // three rows remain. The effect shows once the search is cleared: 11 is gone from under 1.
    s.click(s.roots()[0]);
    EXPECT_EQ(s.expanded(), (std::set<std::int64_t>{2}));
    EXPECT_EQ(rowIds(s).size(), 3u);
    s.setSearch("");
    EXPECT_EQ(rowIds(s), (std::vector<std::int64_t>{1, 2, 21}));

    s.expandAll();
    // Leaves are put in the set as well, though they have no rows to open.
    EXPECT_EQ(s.expanded(), (std::set<std::int64_t>{1, 2, 11, 21, 111}));
    s.collapseAll();
    EXPECT_EQ(rowIds(s), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(TreeViewState::indentFor(0), 6);
    EXPECT_EQ(TreeViewState::indentFor(2), 34);
}

TEST(TreeViewState, NewRootsKeepTheOpenIdsThatStillExist) {
    TreeViewState s(sampleTree());
    s.click(s.roots()[0].children[0]);
    auto roots = sampleTree();
    // The open set was 1, 2 and 11; id 2 has no node left and is dropped.
    roots.pop_back();  // root 2 is gone
    s.setRoots(roots);
    EXPECT_EQ(s.expanded(), (std::set<std::int64_t>{1, 11}));
}

TEST(TreeView, ARowClickSelectsAndTogglesAParent) {
    std::vector<std::int64_t> selected;
    TreeView view(sampleTree(), {.onSelect = [&](const TreeViewNode& n) { selected.push_back(n.id); }});
    EXPECT_EQ(view.rowList()->count(), 4);
    // Index 1 in the rows 1, 11, 2, 21. One click both reports the node and opens it, which adds
    // the row 111.
    view.clickRow(1);  // the child "11", collapsed
    EXPECT_EQ(selected, std::vector<std::int64_t>{11});
    EXPECT_EQ(view.rowList()->count(), 5);
    view.searchInput()->setText("1101");
    EXPECT_EQ(view.rowList()->count(), 3);
    // What the search opened is undone, while 11 stays open from the click, so the count returns
    // to 5 and not to 4.
    view.searchInput()->clear();
    EXPECT_EQ(view.rowList()->count(), 5);
    view.collapseAllButton()->click();
    EXPECT_EQ(view.rowList()->count(), 2);
    view.expandAllButton()->click();
    EXPECT_EQ(view.rowList()->count(), 5);
}

TEST(SearchPanel, HangsUnderTheBoxWithoutTakingTheFocusAndGoesOnlyWhenRemoved) {
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(800, 500);
    auto* box = new QLineEdit(&window);
    box->setGeometry(400, 10, 300, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    box->setFocus();
    ASSERT_TRUE(waitUntil([&] { return box->hasFocus(); }));
    SearchPanelHost host(box, 40);
    EXPECT_FALSE(host.panelShown());
    hideSearchPanel(host);  // nothing shown: nothing happens
    auto* results = new QListWidget();
    host.showPanel(results, 420, 380);
    ASSERT_TRUE(host.panelShown());
    // The panel is a child of the window rather than a window of its own, so showing it leaves the
    // focus and the typing in the box.
    EXPECT_FALSE(results->isWindow());
    EXPECT_EQ(results->parentWidget(), &window);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(results->geometry().top(), 50);
    // The panel is wider than the box, 420 against 300, so it lines up at the right and its extra
    // width reaches out to the left.
    EXPECT_EQ(results->geometry().right(), box->geometry().right());  // start edge in right-to-left
    EXPECT_EQ(results->width(), 420);
    QPointer<QWidget> gone(results);
    hideSearchPanel(host);
    EXPECT_FALSE(host.panelShown());
    // Deletion is deferred to the event loop, which is not running here, so the pending delete is
    // delivered by hand; the QPointer then turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

}  // namespace
}  // namespace tesvar
