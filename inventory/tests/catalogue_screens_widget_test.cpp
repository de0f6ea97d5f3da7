// The units screen and the items directory as widgets: what they show, the buttons the rights allow, and
// the refusals that reach the user as toasts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>

#include "database/gateway/data_gateway.h"
#include "inventory/screens/items_screen.h"
#include "inventory/screens/units_screen.h"
#include "inventory/tests/catalogue_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/bulk_delete.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;

// Every screen and dialog built here takes this colour in its constructor; no expectation reads it
// back.
const QColor kInventory(0x1B, 0x6E, 0x4B);

// The screens read their data in a queued call after they are built, and a redraw hands its old widgets to
// deferred deletion and its new ones to a queued show: two passes of the queue and the deferred deletions
// settle both, without waiting on any clock.
void runQueued() {
    // Work done in the first pass can post new events, such as the show of widgets a redraw has
    // just made, so one pass could leave a test looking at a half-drawn screen.
    for (int pass = 0; pass < 2; ++pass) {
        QCoreApplication::processEvents();
        // processEvents leaves DeferredDelete events in the queue, so they are sent by type here;
        // the null receiver covers all objects. Without this, widgets from the earlier redraw
        // would still be found by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Visibility is judged relative to root, not to the desktop, so this also works for a screen that
// was never shown, as in the test of the empty units list.
QStringList labelTexts(QWidget& root) {
    QStringList out;
    for (QLabel* l : root.findChildren<QLabel*>())
        if (l->isVisibleTo(&root) && !l->text().isEmpty()) out << l->text();
    return out;
}

// The child of that name that the last redraw shows (the one before it may still await its deletion).
template <class T>
T* shown(QWidget& root, const QString& name) {
    // The search goes through the whole tree below root and takes the first match that is not
    // hidden. A redraw can leave two children with one name, the old one hidden, and taking the
    // first by name alone could return the old one.
    for (T* child : root.findChildren<T*>(name))
        if (!child->isHidden() && child->isVisibleTo(&root)) return child;
    return nullptr;
}

// No toast gives an empty string, so a test can compare the text or wait for it to become
// non-empty without handling a null pointer.
std::string shownToast(QWidget& screen) {
    const ToastMessage* toast = MessageArea::of(&screen)->current();
    return toast ? toast->text : std::string();
}

// With TESVAR_SHOT_DIR set, keeps a picture of the screen for a person to look at.
void keepPicture(QWidget& screen, const char* name) {
    // Without the variable nothing is written. The result of save is not looked at, so a folder
    // that cannot be written does not fail a test.
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) screen.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// Two units cover the two refusals and states: the piece is active and used by an item, the carton
// is stopped and unused.
TEST(UnitsScreenWidget, ListsTheUnitsWithTheirStateAndRefusesADeleteOfAUsedUnit) {
    CatalogueFile file;
    const std::int64_t piece = file.addUnit("قطعة", "Piece");
    // Added without a Latin name, so its subtitle is expected to be the state alone.
    const std::int64_t carton = file.addUnit("كرتونة");
    file.db().execute("UPDATE units SET is_active = 0 WHERE id = ?", {carton});
    // The item refers to the unit by its name, not by its id. This one reference is what makes the
    // later delete of the piece fail with a count of 1.
    file.addItem("1", "م", {{"unit6", "قطعة"}});
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(720, 480);
    // The window is the parent and deletes the screen when it goes out of scope, so the test must
    // not delete it.
    auto* screen = new UnitsScreen(file.shared(), file.context(), kInventory, &window);
    screen->resize(720, 480);
    window.show();
    runQueued();
    // The units are read by a queued call, so loading ends only once the queue has run; the checks
    // below need the rows.
    ASSERT_FALSE(screen->state().loading());
    const QStringList texts = labelTexts(*screen);
    EXPECT_TRUE(texts.contains(QStringLiteral("2 وحدة"))) << texts.join('|').toStdString();
    // contains compares whole entries, so this proves the Latin name and the state are joined in
    // one label, and the next check that the carton's label holds nothing but its state.
    EXPECT_TRUE(texts.contains(QStringLiteral("Piece · فعّالة")));
    EXPECT_TRUE(texts.contains(QStringLiteral("موقوفة")));
    auto* stopped = shown<QWidget>(*screen, QStringLiteral("unit-%1").arg(carton));
    ASSERT_TRUE(stopped);
    // A stopped unit is marked twice: its title is struck through and its box is unticked.
    EXPECT_TRUE(stopped->findChild<QLabel*>(QStringLiteral("title"))->font().strikeOut());
    EXPECT_FALSE(stopped->findChild<QCheckBox*>(QStringLiteral("active"))->isChecked());
    keepPicture(window, "units-screen");

    // Called directly, without a click on the row. The refusal must come back as a toast and leave
    // both units in the table.
    screen->deleteUnit(piece);
    runQueued();
    EXPECT_EQ(shownToast(*screen), "لا يمكن الحذف: الوحدة مستعملة في 1 مادة — أوقفها بدل حذفها");
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM units"), 2);
    screen->switchUnit(carton, true);
    runQueued();
    // The row is looked up again because the switch may redraw the list, after which the pointer
    // kept in stopped could refer to a deleted widget.
    EXPECT_TRUE(shown<QWidget>(*screen, QStringLiteral("unit-%1").arg(carton))->findChild<QCheckBox*>(QStringLiteral("active"))->isChecked());
}

// The screen has no parent and is never shown; its labels can still be read because visibility is
// taken relative to the screen itself.
TEST(UnitsScreenWidget, WithoutUnitsTheHintShowsAndTheDialogHandsBackWhatWasTyped) {
    CatalogueFile file;
    UnitsScreen screen(file.shared(), file.context(), kInventory);
    runQueued();
    EXPECT_TRUE(labelTexts(screen).contains(QStringLiteral("لا وحدات — أضف «قطعة» و«كرتونة» وما تحتاجه")));
    // No row means a new unit, which is what the window title below confirms.
    UnitEditorDialog dialog(screen.state().editorFor(std::nullopt), kInventory);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("وحدة قياس جديدة"));
    EXPECT_EQ(dialog.nameInput()->placeholderText(), QStringLiteral("قطعة · كرتونة · كيلو · لتر · متر"));
    dialog.nameInput()->setText(QStringLiteral("علبة"));
    dialog.latinInput()->setText(QStringLiteral("Can"));
    // The dialog does not save anything itself: its result is handed to the state. The row count
    // then rises to 1 with no load call here, so saving also reloads the rows.
    EXPECT_TRUE(screen.state().saveFromEditor(dialog.result()));
    EXPECT_EQ(screen.state().rows().size(), 1u);
}

// The first screen has the right to edit and shows how the selection moves the buttons; the second
// lacks the right and shows that a selection is not enough.
TEST(ItemsScreenWidget, GroupButtonsFollowTheRightAndTheSelection) {
    CatalogueFile file;
    const std::int64_t g = file.addGroup("1", "المجموعة العامة");
    file.addGroup("101", "مشروبات", g);
    file.addItem("1", "زيت زيتون", {{"group_id", g}});
    // This item has no group, so it drops out of the list once a group is selected.
    file.addItem("2", "عصير برتقال");
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1100, 600);
    auto* screen = new ItemsScreen(file.shared(), file.context(), kInventory, &window);
    screen->resize(1100, 600);
    window.show();
    runQueued();
    // Looks the button up anew on each call, since refresh can replace it. These buttons are found
    // by object names that equal their captions.
    auto button = [&](const char* name) { return shown<QAbstractButton>(*screen, QString::fromUtf8(name)); };
    ASSERT_TRUE(button("مجموعة رئيسية"));
    EXPECT_TRUE(button("مجموعة رئيسية")->isEnabled());
    // A sub-group needs a parent and a delete needs a target, so both wait for a selection, while
    // a main group can be added at once.
    EXPECT_FALSE(button("مجموعة فرعية")->isEnabled());
    EXPECT_FALSE(button("حذف المجموعة")->isEnabled());
    // The file holds one main group with one sub-group, yet two top-level rows are expected, so
    // this number is not simply the count of main groups.
    EXPECT_EQ(shown<QTreeWidget>(*screen, QStringLiteral("groupsTree"))->topLevelItemCount(), 2);
    EXPECT_EQ(shown<QTableWidget>(*screen, QStringLiteral("itemsTable"))->rowCount(), 2);
    keepPicture(window, "items-screen");

    // The selection is set on the state, not by a click in the tree, so the test itself reloads
    // the items and redraws before it reads the widgets.
    screen->state().selectGroup(g);
    screen->state().reloadItemsList();
    screen->refresh();
    runQueued();
    EXPECT_TRUE(button("مجموعة فرعية")->isEnabled());
    EXPECT_TRUE(button("حذف المجموعة")->isEnabled());
    EXPECT_EQ(shown<QTableWidget>(*screen, QStringLiteral("itemsTable"))->rowCount(), 1);

    // A second screen over the same file, with the right taken away through its context.
    ItemsScreen clerk(file.shared(), file.context({.canEdit = false}), kInventory);
    runQueued();
    // With a group selected, a missing selection can no longer explain the disabled buttons in the
    // loop below.
    clerk.state().selectGroup(g);
    clerk.refresh();
    runQueued();
    for (const char* name : {"مجموعة رئيسية", "مجموعة فرعية", "تعديل المجموعة", "حذف المجموعة"})
        EXPECT_FALSE(shown<QAbstractButton>(clerk, QString::fromUtf8(name))->isEnabled()) << name;
}

// Runs once with the right and once without. The caption counts the ticks in both runs; the right
// decides only whether the button can be pressed.
TEST(ItemsScreenWidget, TheBulkDeleteButtonFollowsTheSelectionAndTheRight) {
    CatalogueFile file;
    file.addItem("1", "زيت زيتون");
    file.addItem("2", "عصير برتقال");
    // Nothing is deleted in either pass, so both can use the same two items. The window is built
    // anew each time because the right is given at construction.
    for (const bool canEdit : {true, false}) {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1100, 600);
        auto* screen = new ItemsScreen(file.shared(), file.context({.canEdit = canEdit}), kInventory, &window);
        screen->resize(1100, 600);
        window.show();
        runQueued();
        auto button = [&] { return shown<QAbstractButton>(*screen, QStringLiteral("deleteSelected")); };
        ASSERT_TRUE(button());
        EXPECT_EQ(button()->text(), QStringLiteral("حذف المحدَّد"));
        EXPECT_FALSE(button()->isEnabled());
        // The tick lives in the check state of column 0. Setting it on the table item takes the
        // same path as a change made in the table, and the queue is run so that the button can
        // catch up.
        auto check = [&](int row, bool on) {
            shown<QTableWidget>(*screen, QStringLiteral("itemsTable"))->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            runQueued();
        };
        check(0, true);
        check(1, true);
        // Two ticks add the number in brackets; with none left the caption returns to the plain
        // text without a zero.
        EXPECT_EQ(button()->text(), QStringLiteral("حذف المحدَّد (2)"));
        EXPECT_EQ(button()->isEnabled(), canEdit);
        // The table keeps the marks.
        EXPECT_EQ(shown<QTableWidget>(*screen, QStringLiteral("itemsTable"))->item(1, 0)->checkState(), Qt::Checked);
        if (canEdit) keepPicture(window, "items-selected");
        check(0, false);
        check(1, false);
        EXPECT_EQ(button()->text(), QStringLiteral("حذف المحدَّد"));
        EXPECT_FALSE(button()->isEnabled());
        // Unticking must also empty the selection in the state, not just the table, since the
        // state is what the delete works from.
        EXPECT_TRUE(screen->state().selection().empty());
    }
}

// A tick changes the selection only: the list is not drawn again, so it keeps where the user scrolled to and
// the row they were on.
TEST(ItemsScreenWidget, TickingAnItemKeepsTheScrollPositionAndTheCurrentRow) {
    CatalogueFile file;
    // The recursive query counts from 1 to 80 and inserts one item per number, far more rows than
    // a window 500 pixels high can show.
    file.db().execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80) "
                      "INSERT INTO items (code, name) SELECT i, 'مادة ' || i FROM n");
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1100, 500);
    auto* screen = new ItemsScreen(file.shared(), file.context(), kInventory, &window);
    screen->resize(1100, 500);
    window.show();
    runQueued();
    // A QPointer turns null when its widget is deleted, so the check inside the loop notices a
    // redraw that replaced the table.
    QPointer<QTableWidget> table = shown<QTableWidget>(*screen, QStringLiteral("itemsTable"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 80);
    // Making a cell current can scroll the table by itself, so this comes before the position is
    // recorded. Column 1 is used to stay off the tick column.
    table->setCurrentCell(60, 1);
    table->scrollToItem(table->item(60, 1));
    const int scrolled = table->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0) << "the list must be long enough to scroll";

    // Row 60 is the current row and row 62 is not, so the loop covers a tick on the user's row and
    // one beside it; the current row must stay 60 after both.
    for (int row : {60, 62}) {
        table->item(row, 0)->setCheckState(Qt::Checked);
        runQueued();
        ASSERT_TRUE(table) << "the same list, not a new one";
    }
    // The old table could still be alive while a new one is shown, so the shown table is compared
    // by address as well.
    EXPECT_EQ(shown<QTableWidget>(*screen, QStringLiteral("itemsTable")), table.data());
    EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(table->currentRow(), 60);
    EXPECT_EQ(table->item(62, 0)->checkState(), Qt::Checked);
    // The same pointer is read again after the untick below, which relies on the button being
    // updated in place and not rebuilt.
    QAbstractButton* button = shown<QAbstractButton>(*screen, QStringLiteral("deleteSelected"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("حذف المحدَّد (2)"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(screen->state().selection().size(), 2u);

    table->item(60, 0)->setCheckState(Qt::Unchecked);
    runQueued();
    EXPECT_EQ(button->text(), QStringLiteral("حذف المحدَّد (1)"));
    EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
}

// Answers the next confirmation with its OK button (keeping its question), as soon as it is open.
void agreeWhenAsked(QString* question) {
    // A zero timer fires when an event loop next runs, and the one inside a modal dialog counts.
    // It must therefore be armed before the call that opens the dialog, and question must outlive
    // the answer.
    QTimer::singleShot(0, [question] {
        // The cast gives null when no modal widget is open or when it is of another type, so no
        // other dialog is answered.
        auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget());
        if (d && d->isVisible()) {
            *question = d->messageLabel()->text();
            d->okButton()->click();
        } else {
            // The dialog is not open yet, so the timer is armed again for the next turn of the
            // loop.
            agreeWhenAsked(question);
        }
    });
}

// One item can be deleted and the other has an invoice line, so a single run shows both outcomes
// and the toast that counts them.
TEST(ItemsScreenWidget, TheBulkDeleteRunsUnderItsDialogAndReports) {
    CatalogueFile file;
    const std::int64_t clean = file.addItem("1", "زيت زيتون");
    const std::int64_t sold = file.addItem("2", "عصير برتقال");
    // This line is the document that keeps the second item from being deleted; the run makes it
    // inactive instead.
    file.db().execute("INSERT INTO invoice_lines (invoice_id, item_id) VALUES (1, ?)", {sold});
    QWidget window;
    window.resize(1100, 600);
    auto* screen = new ItemsScreen(file.shared(), file.context(), kInventory, &window);
    screen->resize(1100, 600);
    window.show();
    runQueued();
    screen->state().setSelected(clean, true);
    screen->state().setSelected(sold, true);
    QString question;
    // Armed first, because the next call asks its question in a modal dialog and would otherwise
    // wait for an answer nobody gives.
    agreeWhenAsked(&question);
    screen->deleteSelectedItems();
    EXPECT_TRUE(question.contains(QStringLiteral("حذف كل المواد (2)؟ المادة التي عليها"))) << question.toStdString();
    // The work may go on after the call returns, so the test waits for the toast before it looks
    // at the database.
    ASSERT_TRUE(tesvar::testing::waitUntil([&] { return !shownToast(*screen).empty(); }));
    EXPECT_EQ(shownToast(*screen), "حُذفت 1 مادة · وحُوّلت 1 إلى غير فعّالة لوجود مستندات عليها");
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM items WHERE id = ?", {clean}), 0);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM items WHERE id = ? AND is_active = 0", {sold}), 1);
    EXPECT_TRUE(screen->state().selection().empty());
    // The progress dialog may close a little after the toast appears. A hidden one that still
    // exists counts as closed; only a visible one keeps the wait going.
    EXPECT_TRUE(tesvar::testing::waitUntil([&] {
        for (auto* d : window.findChildren<BulkProgressDialog*>())
            if (d->isVisible()) return false;
        return true;
    }));
    runQueued();
    QAbstractButton* button = shown<QAbstractButton>(*screen, QStringLiteral("deleteSelected"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("حذف المحدَّد"));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(screen->state().total(), 0);  // reloaded: nothing active is left
}

TEST(ItemsScreenWidget, TheGroupDialogChoosesAColourOrNone) {
    CatalogueFile file;
    ItemGroupEditorState editor;
    // This value is not a palette key, so no swatch stands for it and the button for no colour is
    // expected to be checked.
    editor.colour = "#123456";
    ItemGroupEditorDialog dialog(editor, kInventory, &file.db());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("مجموعة رئيسية جديدة"));
    const auto swatches = dialog.findChildren<QAbstractButton*>();
    // Starts false, so a dialog without that button fails the test just as an unchecked one does.
    bool noColourChecked = false;
    for (QAbstractButton* b : swatches)
        if (b->text() == QStringLiteral("بلا لون — يتبع لون الوحدة")) noColourChecked = b->isChecked();
    EXPECT_TRUE(noColourChecked);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.show();
    runQueued();
    keepPicture(dialog, "group-dialog");
    // A chosen key comes back unchanged in the result, and the empty string stands for no colour,
    // replacing the earlier choice.
    dialog.chooseColour("blue");
    EXPECT_EQ(dialog.result().colour, "blue");
    dialog.chooseColour("");
    EXPECT_EQ(dialog.result().colour, "");
}

}  // namespace
}  // namespace tesvar
