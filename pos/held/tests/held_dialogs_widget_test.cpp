/*
 * Tests both dialogs against a TradeBook database whose held orders are inserted directly with
 * SQL. Keys are sent straight to the dialog, and loaded() waits for the worker's answer before the
 * list is checked. One test stops the list query at a gate to look at the dialog in its busy state
 * and to destroy it during a read. The last one writes screenshots on request.
 */
#include "pos/held/screens/held_dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/text/translation.h"
#include "database/testing/thread_recording_gateway.h"
#include "trade/documents/tests/trade_fixture.h"
#include "ui/testing/ui_thread_probe.h"
#include "ui/tests/ui_screens_test_util.h"

namespace tesvar {
namespace {

using testing::TradeBook;

const QColor kAccent(0x1F, 0x6F, 0x5C);

// Inserts an order with the given number of lines and returns its id; three lines give a total of
// 346.5. The creation time is the same for all orders, so the newest-first checks cannot be
// decided by time.
std::int64_t held(TradeBook& book, const std::string& terminal, const std::string& label, int lines,
                  const std::string& notes = {}) {
    const std::int64_t id = book.db().execute(
        "INSERT INTO held_orders (label, terminal, user_name, partner_name, total, lines_count, notes, created_at) "
        "VALUES (?, ?, 'أحمد', 'شركة النور', ?, ?, ?, '2026-03-07T09:05:03.120')",
        {label, terminal, 115.5 * lines, lines, notes.empty() ? Value() : Value(notes)});
    for (int i = 0; i < lines; ++i)
        book.db().execute("INSERT INTO held_order_lines (held_id, item_id, qty, price) VALUES (?, 1, 1, 10)", {id});
    return id;
}

// Waits for the list read on the worker to arrive.
void loaded(const HeldOrdersDialog& dialog) {
    // A fatal assertion needs a function returning void and leaves just this helper, so the
    // calling test goes on after a timeout.
    ASSERT_TRUE(testing::waitUntil([&] { return !dialog.loading(); }));
}

// sendEvent delivers at once and directly to the widget, so the dialog needs neither to be shown
// nor to have the focus. Tab passes through its event() override like a real key press.
void press(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(&w, &e);
}

TEST(HeldOrdersDialog, ListsThisTerminalAndResumesTheSelectedRowWithTheKeys) {
    TradeBook book;
    held(book, "T1", "الأول", 1);
    held(book, "T2", "غيره", 2);
    const std::int64_t second = held(book, "T1", "", 3);
    HeldOrderService service(&book.db());
    HeldOrdersDialog dialog(service, "T1", kAccent);
    loaded(dialog);
    ASSERT_EQ(dialog.orders().size(), 2u);
    EXPECT_EQ(dialog.orders()[0].id, second);  // newest first
    EXPECT_TRUE(dialog.headerLabel()->text().endsWith("(2)"));
    const auto titles = dialog.findChildren<QLabel*>("held-title");
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[0]->text().toStdString(), "طلب معلّق " + std::to_string(second));

    // With two rows the selection goes from 0 to 1 with Down, wraps to 0 with Tab and wraps back
    // to 1 with Up. Enter then takes index 1, the older order.
    press(dialog, Qt::Key_Down);
    EXPECT_EQ(dialog.selectedIndex(), 1);
    press(dialog, Qt::Key_Tab);
    EXPECT_EQ(dialog.selectedIndex(), 0);  // from the last back to the first
    press(dialog, Qt::Key_Up);
    EXPECT_EQ(dialog.selectedIndex(), 1);
    press(dialog, Qt::Key_Enter);
    ASSERT_TRUE(dialog.chosen());
    EXPECT_EQ(dialog.chosen()->label, "الأول");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The list only chooses: the order is still held until the cart has it.
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM held_orders WHERE terminal = 'T1'"), 2);
}

TEST(HeldOrdersDialog, DeleteAsksByNameAndEnterBeyondAShortenedListDoesNothing) {
    TradeBook book;
    held(book, "T1", "أ", 1);
    const std::int64_t last = held(book, "T1", "", 3);
    HeldOrderService service(&book.db());
    std::string asked;
    bool answer = false;
    HeldOrdersDialog dialog(service, "T1", kAccent, [&](const std::string& title, const std::string& message, const std::string&) {
        asked = title + "|" + message;
        return answer;
    });
    loaded(dialog);
    press(dialog, Qt::Key_Down);
    ASSERT_EQ(dialog.selectedIndex(), 1);
    // Index 0 is the order inserted last, the one without a label and with three lines, which is
    // why the question names it «بلا وسم» and counts 3.
    dialog.deleteAt(0);  // declined: nothing goes
    EXPECT_EQ(asked, "حذف الطلب المعلّق|سيُحذف الطلب «بلا وسم» بكل أصنافه (3 صنف). لا يمكن التراجع.");
    EXPECT_EQ(dialog.orders().size(), 2u);
    answer = true;
    dialog.deleteAt(0);
    // deleteAt sets the loading state before it returns, so this wait cannot end early on the old
    // list.
    loaded(dialog);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM held_orders WHERE id = ?", {last}), 0);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM held_order_lines WHERE held_id = ?", {last}), 0);
    ASSERT_EQ(dialog.orders().size(), 1u);
    EXPECT_EQ(dialog.selectedIndex(), 1);  // the selection stays where it was
    // The selection is still 1 while one order is left, so resumeAt finds the index out of range
    // and returns without choosing.
    press(dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.chosen());
    EXPECT_TRUE(dialog.isVisible() || dialog.result() != QDialog::Accepted);
    // The step from 1 over a single row wraps to 0.
    press(dialog, Qt::Key_Down);  // back into range
    EXPECT_EQ(dialog.selectedIndex(), 0);
    dialog.deleteAt(0);
    loaded(dialog);
    EXPECT_TRUE(dialog.orders().empty());
    const auto empty = dialog.findChild<QLabel*>("held-empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text().toStdString(), std::string(kNoHeldOrders));
}

// The list is read on a worker: while the read stands at the gate the UI thread answers, the dialog shows its
// loading bar and neither resume, delete nor refresh acts; once it arrives the list is shown. A dialog closed
// while its read runs takes nothing from it.
TEST(HeldOrdersDialog, ReadsTheListOnAWorkerAndIsBusyUntilItArrives) {
    TradeBook book;
    const std::int64_t id = held(book, "T1", "الأول", 1);
    testing::ThreadRecordingGateway recorded(book.db());
    testing::TestGate gate;
    // Set before the dialog is created, because its constructor already starts the read that has
    // to stop at the gate.
    recorded.holdAt("FROM held_orders WHERE terminal", &gate);
    HeldOrderService service(&recorded);
    int asked = 0;
    {
        HeldOrdersDialog dialog(service, "T1", kAccent, [&](const std::string&, const std::string&, const std::string&) {
            ++asked;
            return true;
        });
        dialog.show();
        ASSERT_TRUE(gate.waitReached());
        EXPECT_TRUE(testing::uiThreadAnswers());
        EXPECT_TRUE(dialog.loading());
        EXPECT_FALSE(dialog.refreshButton()->isEnabled());
        EXPECT_TRUE(dialog.findChildren<QWidget*>("held-row").isEmpty());
        // Both calls return on the loading state. deleteAt does so before asking, which is why the
        // count of questions stays 0.
        press(dialog, Qt::Key_Enter);
        dialog.deleteAt(0);
        EXPECT_FALSE(dialog.chosen());
        EXPECT_EQ(asked, 0);
        gate.open();
        loaded(dialog);
        // Shows that the query ran on a thread other than the test's own.
        EXPECT_FALSE(gate.passedOnTestThread());
        ASSERT_EQ(dialog.orders().size(), 1u);
        EXPECT_EQ(dialog.orders()[0].id, id);
        EXPECT_TRUE(dialog.refreshButton()->isEnabled());
        EXPECT_EQ(dialog.findChildren<QWidget*>("held-row").size(), 1);
    }
    // Closed while its read is held: the read ends on the worker and nothing is delivered.
    testing::TestGate second;
    // Declared outside the block below, because the worker is still waiting at this gate when the
    // dialog is destroyed.
    recorded.holdAt("FROM held_orders WHERE terminal", &second);
    {
        HeldOrdersDialog dialog(service, "T1", kAccent);
        // Makes sure the read is really under way before the dialog goes. The dialog's answer
        // callback holds its bare pointer, so it must not run afterwards.
        ASSERT_TRUE(second.waitReached());
    }
    second.open();
    // Lets the released read finish while the service, the gateway and the gate still exist.
    testing::settleBackground();
    EXPECT_FALSE(second.passedOnTestThread());
}

TEST(HoldOrderDialog, GivesTheTrimmedLabelAndNoteWithTheNotePrefilled) {
    HoldOrderDialog dialog(kAccent, std::string("بدون بصل"));
    EXPECT_EQ(dialog.noteField()->text().toStdString(), "بدون بصل");
    EXPECT_EQ(dialog.width(), 380);
    dialog.labelField()->setText("  طاولة 5 ");
    dialog.noteField()->setText(" بدون بصل  ");
    // result() is the dialog's own pair of texts here, not QDialog's accept code. Spaces inside
    // the label are kept; those around it go.
    EXPECT_EQ(dialog.result(), std::make_pair(std::string("طاولة 5"), std::string("بدون بصل")));
    // Return accepts the dialog, and the texts can still be read afterwards, as
    // showHoldOrderDialog does after exec().
    emit dialog.labelField()->returnPressed();
    EXPECT_EQ(dialog.result(), std::make_pair(std::string("طاولة 5"), std::string("بدون بصل")));
}

// Screenshots of the held orders list, Arabic and English (when TESVAR_SHOTS_DIR is set).
TEST(HeldOrdersDialog, Screenshots) {
    const char* dir = std::getenv("TESVAR_SHOTS_DIR");
    if (!dir) GTEST_SKIP();
    TradeBook book;
    held(book, "T1", "سيارة بيضاء — كامري", 4, "العميل ينتظر في السيارة");
    held(book, "T1", "", 2);
    held(book, "T1", "طاولة 7", 6, "بدون بصل، التوصيل بعد المغرب");
    HeldOrderService service(&book.db());
    for (const std::string lang : {"ar", "en"}) {
        // Language and direction are set before the dialog is built, because the captions, the
        // resume arrow and the direction marks are chosen while the widgets are created.
        setUiLanguage(lang);
        QApplication::setLayoutDirection(lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        HeldOrdersDialog dialog(service, "T1", kAccent);
        dialog.show();
        loaded(dialog);
        // Handles pending events, layout included, before the picture is taken.
        QCoreApplication::processEvents();
        dialog.grab().save(QString::fromStdString(std::string(dir) + "/held-" + lang + ".png"));
    }
    // Both settings apply to the whole program, so they are put back to Arabic and right to left
    // for tests that run later.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
