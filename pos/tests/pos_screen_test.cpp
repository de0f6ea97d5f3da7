#include "pos/screens/pos_screen.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "pos/cart/pos_hand_over.h"
#include "pos/screens/item_group_bar.h"
#include "pos/screens/pos_controls.h"
#include "pos/screens/pos_dialogs.h"
#include "pos/services/sale_screen_defaults.h"
#include "trade/documents/tests/trade_fixture.h"
#include "trade/grid/screens/line_grid_model.h"
#include "ui/widgets/toolbars.h"
#include "trade/grid/screens/line_grid_view.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/state/key_dispatcher.h"

namespace tesvar {
namespace {

using testing::TempFolder;

struct Recorded {
    std::vector<std::pair<std::string, std::string>> audits;  // action, details
    std::vector<std::string> questions;
    bool answer = true;
};

// A cashier screen over no company: the opening load is given, the dialogs are the real ones unless a test
// gives its own, the audit rows are kept.
class PosScreenFixture : public ::testing::Test {
protected:
    std::unique_ptr<PosScreen> make(LedgerSettings settings = {}, PosScreenHooks hooks = {}) {
        CashierSetup s;
        s.terminal = "T1";
        s.recoveryFile = folder.path() / "cart.json";
        s.context.ledger.settings = std::make_shared<LedgerSettings>(std::move(settings));
        s.rights.may = [](std::string_view) { return true; };
        s.rights.signedIn = true;
        s.audit = [this](std::string_view action, std::optional<std::int64_t>, std::string details) {
            rec.audits.emplace_back(std::string(action), std::move(details));
        };
        hooks.loadInBackground = false;
        if (!hooks.confirm)
            hooks.confirm = [this](QWidget*, const std::string&, const std::string& message, const std::string&) {
                rec.questions.push_back(message);
                return rec.answer;
            };
        auto screen = std::make_unique<PosScreen>(std::move(s), QColor("#1D5FA8"), std::move(hooks));
        SaleScreenDefaults d;
        d.nonTransitWarehouses = 2;
        screen->state().applyDefaults(d);
        screen->resize(1280, 720);
        screen->show();
        screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        return screen;
    }
    static Item item(std::int64_t id, double price) {
        Item i;
        i.id = id;
        i.code = "C" + std::to_string(id);
        i.name = "صنف رقم " + std::to_string(id);
        i.levelPrices[1] = price;
        return i;
    }
    static void key(QWidget* target, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(target, k, m); }

    TempFolder folder;
    Recorded rec;
};

TEST_F(PosScreenFixture, ATwentyLineCartIsEditedWithKeysOnly) {
    std::map<std::size_t, double> bulkAnswer;
    PosScreenHooks hooks;
    hooks.askBulk = [&bulkAnswer](QWidget*, const BulkChangeRequest& r) -> std::optional<std::map<std::size_t, double>> {
        std::map<std::size_t, double> out;
        for (const auto& [pos, line] : r.lines) out[pos] = 5;
        bulkAnswer = out;
        return out;
    };
    auto screen = make({}, hooks);
    for (int i = 1; i <= 20; ++i) screen->state().addItemLine(item(i, 10 + i));
    ASSERT_EQ(screen->state().lines().size(), 20u);
    QTableView* table = screen->gridView()->table();
    table->setFocus();
    ASSERT_TRUE(testing::waitUntil([table] { return table->hasFocus(); }));

    // F2 opens the stepper on the last line; Shift+Up adds ten, Enter applies.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<NumberStepperDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        QTest::keyClick(dialog->field(), Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyClick(dialog->field(), Qt::Key_Return);
    });
    key(table, Qt::Key_F2);
    EXPECT_EQ(screen->state().lines().back().qty, 11);
    // The closed dialog leaves no active window on the offscreen platform: the screen takes it back.
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));

    // Typing into the quantity cell of the first line.
    table->setCurrentIndex(screen->gridView()->model()->index(0, screen->gridView()->model()->sectionOf(GridColumn::quantity)));
    QTest::keyClicks(table, "7");
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits the editor from its queue.
    EXPECT_TRUE(testing::waitUntil([&] { return screen->state().lines().front().qty == 7; }));

    // "+" and "-" on the quantity cell step it; minus never goes below 1.
    table->setFocus();
    key(table, Qt::Key_Plus);
    EXPECT_EQ(screen->state().lines().front().qty, 8);
    for (int i = 0; i < 9; ++i) key(table, Qt::Key_Minus);
    EXPECT_EQ(screen->state().lines().front().qty, 1);

    // Down to the third line, Alt+Delete deletes it with its audit row.
    table->setFocus();
    table->setCurrentIndex(screen->gridView()->model()->index(0, 0));
    key(table, Qt::Key_Down);
    key(table, Qt::Key_Down);
    key(table, Qt::Key_Delete, Qt::AltModifier);
    ASSERT_EQ(screen->state().lines().size(), 19u);
    EXPECT_EQ(*screen->state().lines()[2].item_id, 4);
    ASSERT_EQ(rec.audits.size(), 1u);
    EXPECT_EQ(rec.audits[0].first, "pos_delete_line");

    // Ctrl+A ticks every line and shows the bar; F11 sets the quantities of all.
    table->setFocus();
    key(table, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(screen->grid().selectedCount(), 19u);
    EXPECT_TRUE(screen->gridView()->selectionBar()->isVisible());
    auto* prices = screen->gridView()->selectionBar()->findChild<QPushButton*>("line-grid-bulk-prices");
    ASSERT_TRUE(prices);
    EXPECT_EQ(prices->text().toStdString(), "الأسعار (F12)");
    key(table, Qt::Key_F11);
    EXPECT_EQ(bulkAnswer.size(), 19u);
    for (const auto& l : screen->state().lines()) EXPECT_EQ(l.qty, 5);

    // Delete in an entry field deletes a character, never the ticked lines.
    auto* entry = new QLineEdit("abc");
    screen->setEntryRow(entry);
    entry->show();
    entry->setFocus();
    entry->setCursorPosition(0);
    ASSERT_TRUE(testing::waitUntil([entry] { return entry->hasFocus(); }));
    key(entry, Qt::Key_Delete);
    EXPECT_EQ(entry->text(), "bc");
    EXPECT_EQ(screen->state().lines().size(), 19u);
    EXPECT_TRUE(rec.questions.empty());

    // In the table, Delete asks and deletes the ticked lines.
    table->setFocus();
    key(table, Qt::Key_Delete);
    ASSERT_EQ(rec.questions.size(), 1u);
    EXPECT_EQ(rec.questions[0], "حذف 19 سطراً من الفاتورة؟");
    EXPECT_FALSE(screen->state().hasLines());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "cart.json"));
}

// The Alt keys shown on the buttons act even while the item field has the focus (it types nothing), and a
// key typed on a blank row of the grid goes to the item field.
// The closure a toolbar button runs stays alive while it runs, even when the run gives the button a new
// action (ending a shift refreshes the toolbar with new actions): before, the rest of the run used freed memory.
bool toolbarClosureGone = false;
bool toolbarClosureGoneWhileRunning = false;
PosToggleButton* toolbarButtonUnderTest = nullptr;
struct ToolbarClosureSentinel {
    ~ToolbarClosureSentinel() { toolbarClosureGone = true; }
};

TEST_F(PosScreenFixture, AToolbarActionThatReplacesItselfFinishesOnItsOwnClosure) {
    PosToggleButton button("x", "إنهاء الوردية", "", false, QColor(Qt::blue), {}, nullptr);
    toolbarButtonUnderTest = &button;
    toolbarClosureGone = false;
    auto sentinel = std::make_shared<ToolbarClosureSentinel>();
    button.setState("إنهاء الوردية", false, [sentinel] {
        toolbarButtonUnderTest->setState("فتح وردية", true, [] {});
        toolbarClosureGoneWhileRunning = toolbarClosureGone;
    });
    sentinel.reset();  // the action's closure holds the only one
    button.click();
    EXPECT_FALSE(toolbarClosureGoneWhileRunning) << "the running action's closure was destroyed under it";
    EXPECT_TRUE(toolbarClosureGone) << "and it goes once the run is over";
}

TEST_F(PosScreenFixture, TheCashierKeysWinOverTheItemFieldAndTypingOnABlankRowGoesToIt) {
    auto screen = make();
    int details = 0, dayReports = 0;
    PosShiftActions actions;
    actions.shiftDetails = [&details] { ++details; };
    actions.dayReport = [&dayReports] { ++dayReports; };
    screen->setShiftActions(actions);
    auto* row = new QWidget;
    auto* field = new QLineEdit(row);
    screen->setEntryRow(row);
    screen->setItemEntryFocus([field] { field->setFocus(); }, [field] { return field->hasFocus(); });
    field->setFocus();
    ASSERT_TRUE(testing::waitUntil([field] { return field->hasFocus(); }));
    key(field, Qt::Key_S, Qt::AltModifier);
    key(field, Qt::Key_Y, Qt::AltModifier);
    EXPECT_EQ(details, 1);
    EXPECT_EQ(dayReports, 1);
    EXPECT_TRUE(field->text().isEmpty()) << field->text().toStdString();

    screen->state().addItemLine(item(1, 5));
    QTableView* table = screen->gridView()->table();
    table->setFocus();
    table->setCurrentIndex(screen->gridView()->model()->index(3, 1));  // a blank row under the one line
    ASSERT_TRUE(testing::waitUntil([table] { return table->hasFocus(); }));
    QTest::keyClicks(table, "ab");
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(screen->state().lines().size(), 1u);
}

TEST_F(PosScreenFixture, LeavingWithLinesAsksAndTheNoteKeyWorks) {
    PosScreenHooks hooks;
    hooks.askNote = [](QWidget*, const std::optional<std::string>&) { return std::optional<std::string>("بدون سكر"); };
    auto screen = make({}, hooks);
    EXPECT_TRUE(screen->confirmLeave());
    EXPECT_TRUE(rec.questions.empty());
    screen->state().addItemLine(item(1, 5));
    key(screen.get(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(screen->state().orderNote().value_or(""), "بدون سكر");
    auto* note = qobject_cast<PosToggleButton*>(screen->toolbarButton("pos-note"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->active());
    EXPECT_EQ(note->badgeText(), "Alt+N");
    rec.answer = false;
    EXPECT_FALSE(screen->confirmLeave());
    EXPECT_TRUE(screen->state().hasLines());
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "cart.json"));
    rec.answer = true;
    EXPECT_TRUE(screen->confirmLeave());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "cart.json"));
}

// The rounding button and its key bring the total to a whole riyal and take it back; the cancel button runs
// the cancel key's action (which first settles a card charge held for the cart) and empties the cart.
TEST_F(PosScreenFixture, RoundingAndCancelFromTheToolbarAndTheKeys) {
    auto screen = make();
    auto* rounding = qobject_cast<PosToggleButton*>(screen->toolbarButton("pos-rounding"));
    ASSERT_TRUE(rounding);
    rounding->click();  // an empty cart: nothing to round
    EXPECT_EQ(screen->state().roundingAdjustment(), 0);
    screen->state().addItemLine(item(1, 10.4));
    rounding->click();
    EXPECT_NEAR(screen->state().roundingAdjustment(), -0.4, 1e-9);
    EXPECT_TRUE(rounding->active());
    key(screen.get(), Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(screen->state().roundingAdjustment(), 0);
    EXPECT_FALSE(rounding->active());
    auto* cancel = qobject_cast<PosToggleButton*>(screen->toolbarButton("pos-cancel"));
    ASSERT_TRUE(cancel);
    cancel->click();
    EXPECT_FALSE(screen->state().hasLines());
}

TEST_F(PosScreenFixture, AReopenedScreenShowsTheRecoveredCart) {
    {
        auto screen = make();
        screen->state().addItemLine(item(1, 5));
        screen->state().addItemLine(item(2, 6));
    }
    auto screen = make();
    EXPECT_EQ(screen->state().lines().size(), 2u);
    EXPECT_EQ(screen->gridView()->model()->rowCount() >= 2, true);
}

TEST_F(PosScreenFixture, TheStepperAppliesNothingWhenNothingWasTyped) {
    PosScreenHooks hooks;
    hooks.askNumber = [](QWidget*, const std::string&, double value, const std::optional<ItemPriceInfo>&) {
        return std::optional<double>(value);
    };
    auto screen = make({}, hooks);
    DocumentLine l;
    l.item_name = "عسل";
    l.qty = 1.255;
    l.price = 10;
    screen->state().addLine(l);
    screen->editLastLineQuantity();
    EXPECT_EQ(screen->state().lines().back().qty, 1.255);
    screen->editLastLinePrice();
    EXPECT_TRUE(rec.audits.empty());
}

// Every path that changes a price re-tests the right at the moment of the change: the price key and the bulk
// change of a cashier without pos.price_edit leave the lines as they were and write nothing.
TEST_F(PosScreenFixture, ThePriceKeyAndTheBulkChangeAskTheRightAgain) {
    bool mayPrice = true;
    PosScreenHooks hooks;
    std::vector<double> shown;
    hooks.askNumber = [&shown](QWidget*, const std::string& title, double value, const std::optional<ItemPriceInfo>&) {
        EXPECT_EQ(title, "سعر صنف رقم 1 (شامل الضريبة)");
        shown.push_back(value);
        return std::optional<double>(shown.size() == 1 ? 92 : 46);
    };
    hooks.askBulk = [](QWidget*, const BulkChangeRequest& r) {
        std::map<std::size_t, double> out;
        for (const auto& [pos, line] : r.lines) out[pos] = 1;
        return std::optional<std::map<std::size_t, double>>(out);
    };
    CashierSetup s;
    s.terminal = "T1";
    s.context.ledger.settings = std::make_shared<LedgerSettings>(LedgerSettings{{"tax.enabled", "1"}});
    s.rights.may = [&mayPrice](std::string_view k) { return k == "pos.price_edit" ? mayPrice : true; };
    s.rights.signedIn = true;
    s.rights.maxDiscount = 10;
    s.audit = [this](std::string_view action, std::optional<std::int64_t>, std::string details) {
        rec.audits.emplace_back(std::string(action), std::move(details));
    };
    hooks.loadInBackground = false;
    hooks.confirm = [](QWidget*, const std::string&, const std::string&, const std::string&) { return true; };
    PosScreen screen(std::move(s), QColor("#1D5FA8"), hooks);
    screen.state().applyDefaults({});
    Item it = item(1, 100);
    it.tax_rate = 15;
    screen.state().addItemLine(it);
    screen.editLastLinePrice();
    EXPECT_NEAR(screen.state().lines()[0].price, 80, 1e-9);
    ASSERT_EQ(rec.audits.size(), 1u);
    EXPECT_EQ(rec.audits[0].second, "صنف رقم 1: 100 ← 80");
    mayPrice = false;
    screen.grid().selectAllLines();
    screen.grid().bulkChangeSelectedLines(true, false);
    screen.editLastLinePrice();
    EXPECT_NEAR(screen.state().lines()[0].price, 80, 1e-9);
    EXPECT_EQ(rec.audits.size(), 1u);
    EXPECT_EQ(shown, (std::vector<double>{115}));  // with tax; refused before the dialog opens
    // Quantities need no price right.
    screen.grid().bulkChangeSelectedLines(false, false);
    EXPECT_EQ(screen.state().lines()[0].qty, 1);
}

// Over a company file: the skeleton until the opening load on the worker has finished, then the regions; a
// quotation handed over while busy stays in the notifier, and is loaded once handed over again when idle.
TEST(PosScreenOnAFile, OpensOnAWorkerAndTakesAHandedOverQuotation) {
    testing::TradeBook book;
    book.db().execute("UPDATE partners SET is_retail = 1 WHERE id = ?", {Value(book.customer())});
    const std::int64_t itemId = book.addItem("Q1", {{"name", Value("قهوة")}});
    TradeDocument quote = testing::doc("quote", {testing::itemLine(itemId, 2, 50)});
    const std::int64_t quoteId = book.service()->saveTradeDocument(quote, std::nullopt);
    TempFolder folder;
    CashierSetup s;
    s.gateway = &book.db();
    s.context = book.context();
    s.terminal = "T1";
    s.recoveryFile = folder.path() / "cart.json";
    PosScreen screen(std::move(s), QColor("#1D5FA8"));
    screen.resize(1280, 720);
    screen.show();
    EXPECT_FALSE(screen.state().loaded());
    EXPECT_TRUE(screen.findChild<PageSkeleton*>()->isVisible());
    ASSERT_TRUE(testing::waitUntil([&] { return screen.state().loaded(); }));
    EXPECT_FALSE(screen.findChild<PageSkeleton*>()->isVisible());
    EXPECT_TRUE(screen.state().isWalkIn());
    ASSERT_TRUE(screen.state().customer());

    screen.state().setBusy(true);
    PosHandOver::instance().setQuoteHandOver(quoteId);
    testing::settleBackground();
    EXPECT_FALSE(screen.state().hasLines());
    EXPECT_EQ(PosHandOver::instance().quoteHandOver(), quoteId);
    screen.state().setBusy(false);
    PosHandOver::instance().setQuoteHandOver(std::nullopt);
    PosHandOver::instance().setQuoteHandOver(quoteId);
    ASSERT_TRUE(testing::waitUntil([&] { return screen.state().hasLines(); }));
    EXPECT_EQ(screen.state().lines()[0].qty, 2);
    EXPECT_EQ(screen.state().sourceQuotation(), quoteId);
    EXPECT_FALSE(PosHandOver::instance().quoteHandOver());
}

TEST(ItemGroupBarView, AllFirstThenTheOfferedGroupsAndNothingWithoutGroups) {
    const auto columns = std::make_shared<const Row::Columns>(Row::Columns{"id", "name", "parent_id", "color"});
    Rows rows{Row(columns, {Value(std::int64_t{1}), Value(std::string("مشروبات")), Value(), Value(std::string("teal"))}),
              Row(columns, {Value(std::int64_t{2}), Value(std::string("حارة")), Value(std::int64_t{1}), Value()})};
    Item coffee;
    coffee.id = 1;
    coffee.name = "قهوة";
    coffee.group_id = 2;
    ItemGroupTree tree;
    fillGroupTree(tree, rows, {coffee});
    std::vector<std::optional<std::int64_t>> chosen;
    ItemGroupBar bar(tree, {coffee}, QColor("#1D5FA8"), [&](std::optional<std::int64_t> id) { chosen.push_back(id); });
    ASSERT_EQ(bar.chips().size(), 3u);
    EXPECT_TRUE(bar.chips()[0]->selected());
    QTest::mouseClick(bar.chips()[2], Qt::LeftButton);
    QTest::mouseClick(bar.chips()[0], Qt::LeftButton);
    EXPECT_EQ(chosen, (std::vector<std::optional<std::int64_t>>{2, std::nullopt}));
    ItemGroupTree empty;
    ItemGroupBar none(empty, {coffee}, QColor("#1D5FA8"), {});
    EXPECT_TRUE(none.chips().empty());
    EXPECT_EQ(none.height(), 0);
}

TEST(PosControls, ButtonsBadgesAndTheGrandTotal) {
    PosToolbarButton bare("report", "تقرير اليومية", QColor("#1D5FA8"), {});
    EXPECT_FALSE(bare.isEnabled());
    int taps = 0;
    PosToggleButton hold("clock-hour-4", "تعليق", "", false, QColor("#1D5FA8"), [&] { ++taps; });
    EXPECT_TRUE(hold.badgeText().isEmpty());
    EXPECT_EQ(hold.text(), QString::fromStdString(tr("تعليق")));  // no badge, no gap
    QTest::mouseClick(&hold, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    PosToggleButton lit("notebook", "ملاحظة ✓", "Alt+N", true, QColor("#1D5FA8"), {});
    EXPECT_TRUE(lit.active());
    EXPECT_FALSE(lit.isEnabled());  // active without an action: drawn lit, does nothing
    CountBadge empty("", QColor("#1D5FA8"));
    EXPECT_TRUE(empty.isHidden());
    GrandTotalBox total(QColor("#1D5FA8"));
    total.resize(280, 120);
    total.setAmount(1234567.89);
    EXPECT_EQ(total.amountLabel()->text(), "1,234,567.89");
    EXPECT_LE(QFontMetrics(total.amountLabel()->font()).horizontalAdvance(total.amountLabel()->text()), total.width() - 24);
}

// Screenshots of a 12-line cart with the selection bar, Arabic and English (when TESVAR_SHOTS_DIR is set).
TEST_F(PosScreenFixture, Screenshots) {
    const char* dir = std::getenv("TESVAR_SHOTS_DIR");
    if (!dir) GTEST_SKIP();
    for (const std::string lang : {"ar", "en"}) {
        setUiLanguage(lang);
        QApplication::setLayoutDirection(lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        auto screen = make({{"tax.enabled", "1"}, {"pos.enable_line_notes", "1"}});
        const std::vector<std::string> names{"قهوة عربية", "شاي أخضر", "حليب طازج", "خبز بر", "تمر سكري", "ماء معدني",
                                             "عسل سدر", "جبن أبيض", "زيت زيتون", "أرز بسمتي", "سكر ناعم", "هيل مطحون"};
        for (std::size_t i = 0; i < names.size(); ++i) {
            Item it = item(static_cast<std::int64_t>(i + 1), 5 + 3.5 * i);
            it.name = names[i];
            it.tax_rate = 15;
            screen->state().addItemLine(it, 1 + (i % 3));
        }
        screen->grid().toggleLineSelected(2);
        screen->grid().toggleLineSelected(5);
        screen->grid().toggleLineSelected(6);
        QCoreApplication::processEvents();
        screen->grab().save(QString::fromStdString(std::string(dir) + "/cashier-" + lang + ".png"));
        screen->state().clearCart();
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
