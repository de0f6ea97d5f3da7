// The item screens as widgets: the item search field driven by the keyboard alone, the serial numbers
// dialogs, the item card's tabs with opening stock, the items list with its pages, its rights, the
// duplicated codes and the Excel export read back from the written file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QKeyEvent>
#include <QTest>
#include <QToolButton>

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/screens/item_card.h"
#include "inventory/screens/item_search_field.h"
#include "inventory/screens/items_list_screen.h"
#include "inventory/screens/serial_entry_dialogs.h"
#include "inventory/tests/catalogue_fixture.h"
#include "inventory/tests/warehouse_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;
using testing::Rights;

// Drives real widgets with key events, clicks and direct calls, then checks what they show, hand
// back or store. Where a screen needs data, the test first fills a CatalogueFile, and contextFor
// pairs that file with a set of rights; the hooks and callbacks passed in record into local
// variables what the screen asks for. Those locals, the file and the services are declared before
// the widgets that refer to them, so they outlive them. Tabs of the card are drawn again as the
// user works, so a test looks children up again by object name after a redraw instead of keeping
// old pointers.
const QColor kItemInventory(0x1B, 0x6E, 0x4B);
// The rights contextFor grants when a test names none. Tests of a limited user pass their own
// smaller set, such as items.view alone, which replaces this one instead of adding to it.
const std::set<std::string> kAllRights = {"items.view", "items.edit", "cost.view", "stock.take.close", "warehouses.view"};

// Takes the keys by value so that the default set is copied for each call and the copy can be
// moved into the Rights; kAllRights itself stays unchanged.
InventoryContext contextFor(CatalogueFile& file, std::set<std::string> keys = kAllRights) {
    Rights rights;
    rights.keys = std::move(keys);
    return testing::contextWith(file, rights);
}

// Gives the text of the toast showing now, or an empty string when there is none, so a test that
// expects a message fails on the comparison and not on a null pointer.
std::string itemShownToast(QWidget& screen) {
    const ToastMessage* toast = MessageArea::of(&screen)->current();
    return toast ? toast->text : std::string();
}

// With TESVAR_SHOT_DIR set, keeps a picture of the screen for a person to look at.
void itemKeepPicture(QWidget& screen, const char* name) {
    // With the variable unset nothing is drawn or written. The result of save is not looked at, so
    // a folder that does not exist leaves the test's outcome unchanged.
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) screen.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// The event goes to the widget given here, whichever one has the focus. A test that cares about
// focus has to check it separately.
void press(QWidget* target, Qt::Key key) { QTest::keyClick(target, key); }

// Types the text key by key as a keyboard would (Arabic letters too, which the test library's key table lacks).
void typeText(QWidget* target, const QString& text) {
    // Each character goes out as a press and a release with key code 0, so the line edit inserts
    // it from the event's text. sendEvent delivers at once, so the box already holds the whole
    // text on return. Characters are taken as UTF-16 units, which is one event for each Arabic or
    // Latin letter.
    for (const QChar c : text) {
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &up);
    }
}

// Codes 100 and 101 share the word «أرز» and 102 does not, so the typed word must give two rows.
// The picks are collected by code, which tells both how many times onPicked ran and for which
// item.
TEST(ItemSearchFieldWidget, TheKeyboardAloneFindsMovesAndPicks) {
    CatalogueFile file;
    file.addItem("100", "أرز بسمتي");
    file.addItem("101", "أرز مصري");
    file.addItem("102", "سكر");
    ItemService service(&file.db(), file.context());
    std::vector<std::string> picked;
    QWidget window;
    window.resize(600, 500);
    ItemSearchFieldOptions options;
    options.accent = kItemInventory;
    options.autofocus = true;
    options.onPicked = [&](const Item& item) { picked.push_back(item.code); };
    auto* field = new ItemSearchField(service, options, &window);
    field->move(20, 20);
    window.show();
    // A widget gets the keyboard focus only in an active window, and the activation can arrive
    // later through the event loop. That is why the next line waits for the focus instead of
    // checking it once.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(testing::waitUntil([&] { return field->lineEdit()->hasFocus(); }));
    EXPECT_EQ(field->lineEdit()->placeholderText().toStdString(), "اسم المنتج / رمز الصنف / مسح الباركود");

    typeText(field->lineEdit(), QStringLiteral("أرز"));
    press(field->lineEdit(), Qt::Key_Return);  // Enter before the pause: searches and opens the list
    ASSERT_NE(field->dropDown(), nullptr);
    EXPECT_EQ(field->rows().size(), 2u);
    press(field->lineEdit(), Qt::Key_Up);  // wraps to the last row
    EXPECT_EQ(field->state().highlighted(), 1);
    // Escape closes the list but leaves the typed text in place, so the following Enter can search
    // for the same word again.
    press(field->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(field->dropDown(), nullptr);
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("أرز"));
    press(field->lineEdit(), Qt::Key_Return);
    // The reopened list starts at row 0 (100), so one Down reaches row 1 (101). The earlier Up
    // wrapping to row 1 agrees with the same starting row.
    press(field->lineEdit(), Qt::Key_Down);
    // Key_Enter is the keypad's key and Key_Return the main one; both have to work, and here the
    // keypad one makes the pick.
    press(field->lineEdit(), Qt::Key_Enter);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], "101");
    // After a pick the box is empty, the list is closed and the focus has not moved, so the next
    // item can be typed at once. The «102» typed below relies on this.
    EXPECT_TRUE(field->lineEdit()->text().isEmpty());
    EXPECT_EQ(field->dropDown(), nullptr);
    EXPECT_TRUE(field->lineEdit()->hasFocus());

    // Typing an exact code picks it after the pause, without Enter.
    typeText(field->lineEdit(), QStringLiteral("102"));
    // The pick comes from a timer, so the loop has to run until it happens. The count goes from 1
    // to 2, since the first pick is still in the list.
    ASSERT_TRUE(testing::waitUntil([&] { return picked.size() == 2; }));
    EXPECT_EQ(picked[1], "102");
}

TEST(ItemSearchFieldWidget, MultiSelectInsertsTheTickedRowsAndWithoutItThereIsNoFooter) {
    CatalogueFile file;
    file.addItem("100", "أرز بسمتي");
    file.addItem("101", "أرز مصري");
    ItemService service(&file.db(), file.context());
    std::vector<std::string> picked;
    QWidget window;
    window.resize(600, 500);
    // multiSelect is left at its default here, and the select-all box found below shows that the
    // default offers ticking.
    ItemSearchFieldOptions options;
    options.accent = kItemInventory;
    options.onPicked = [&](const Item& item) { picked.push_back(item.code); };
    auto* field = new ItemSearchField(service, options, &window);
    window.show();
    field->lineEdit()->setText(QStringLiteral("أرز"));
    field->searchButton()->click();
    ASSERT_NE(field->selectAllBox(), nullptr);
    field->selectAllBox()->click();
    ASSERT_NE(field->insertButton(), nullptr);
    // The number on the button is the count of ticked rows: select-all ticked both matches, hence
    // 2.
    EXPECT_EQ(field->insertButton()->text(), QStringLiteral("إدراج (2)"));
    itemKeepPicture(window, "item-picker");
    field->insertButton()->click();
    // onPicked runs once for each ticked row, in the order of the rows on screen, not once with a
    // list.
    EXPECT_EQ(picked, (std::vector<std::string>{"100", "101"}));

    // Only this option differs from the first field, so the absent footer can have no other cause.
    // The same callback goes along, and the second field lives in the same window beside the
    // first.
    options.multiSelect = false;
    auto* single = new ItemSearchField(service, options, &window);
    single->lineEdit()->setText(QStringLiteral("أرز"));
    single->searchButton()->click();
    ASSERT_NE(single->dropDown(), nullptr);
    // A null button means that the footer was not built, which is stronger than a hidden one. The
    // check for tick boxes in the list covers the rows as well.
    EXPECT_EQ(single->insertButton(), nullptr);
    EXPECT_TRUE(single->dropDown()->findChildren<QCheckBox*>().isEmpty());
}

TEST(SerialDialogsWidget, ScansFillTheFieldsAndRefusalsStayInTheDialog) {
    // The state asks for 2 numbers and starts with none entered, so the dialog shows two fields
    // and counts up to 2.
    SerialNumbersDialog dialog(SerialNumbersState("هاتف", 2, {}, true), kItemInventory);
    dialog.show();
    dialog.scanBox()->setText(QStringLiteral("S1"));
    // Enter in the scan box moves its text to the first free field and empties the box, ready for
    // the next scan. The counter then reads 1 of 2.
    press(dialog.scanBox(), Qt::Key_Return);
    EXPECT_EQ(dialog.fields()[0]->text(), QStringLiteral("S1"));
    EXPECT_TRUE(dialog.scanBox()->text().isEmpty());
    EXPECT_EQ(dialog.counter()->text(), QStringLiteral("1 / 2"));
    // Saving with one number of two is refused inside the dialog: it stays open and names both
    // counts, 2 required and 1 entered.
    dialog.save();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.errorLabel()->text().toStdString(), "مطلوب 2 رقماً تسلسلياً — أُدخل 1");
    dialog.fields()[1]->setText(QStringLiteral("S2"));
    dialog.save();
    // The answer is an optional that gets a value once the save is accepted, so it must be checked
    // before it is read.
    ASSERT_TRUE(dialog.answer());
    EXPECT_EQ(*dialog.answer(), (std::vector<std::string>{"S1", "S2"}));

    // Two numbers are wanted and the list holds a single policy, with id 1. The test does not
    // choose it, so the id read at the end is the dialog's own selection.
    WarrantySerialDialog warranty(WarrantySerialState("هاتف", {{1, "عادي", 12, "يشمل القطع", true}}, std::nullopt, 2, {}, true), kItemInventory);
    warranty.show();
    EXPECT_FALSE(warranty.confirmButton()->isEnabled());
    // The same number in both fields brings up the repeat note and keeps the confirm button
    // disabled, although both fields are filled. Changing the second to I2 meets both conditions:
    // complete and distinct.
    warranty.fields()[0]->setText(QStringLiteral("I1"));
    warranty.fields()[1]->setText(QStringLiteral("I1"));
    EXPECT_TRUE(warranty.repeatNote()->isVisible());
    EXPECT_FALSE(warranty.confirmButton()->isEnabled());
    warranty.fields()[1]->setText(QStringLiteral("I2"));
    EXPECT_TRUE(warranty.confirmButton()->isEnabled());
    warranty.confirmButton()->click();
    ASSERT_TRUE(warranty.answer());
    EXPECT_EQ(warranty.answer()->policy->id, 1);
}

// Tabs are reached by number: 2 holds the prices, 5 the opening stock and 6 the balances. Moving a
// tab in the card means changing these numbers here and in the other card tests.
TEST(ItemCardWidget, EveryTabOpensAndOpeningStockShowsItsMessageAndBalance) {
    CatalogueFile file;
    const auto wh = testing::addWarehouse(file, {"1", "الرئيسي"});
    const auto id = file.addItem("A1", "أرز بسمتي", {{"unit2", "كرتونة"}, {"factor2", 12}});
    ItemService service(&file.db(), file.context());
    ItemCard card(file.shared(), contextFor(file), service.getItemById(id), std::nullopt, kItemInventory);
    card.show();
    EXPECT_EQ(card.windowTitle().toStdString(), "بطاقة مادة — أرز بسمتي");
    EXPECT_EQ(card.tabList()->count(), 7);
    itemKeepPicture(card, "item-card-general");
    // Opens each of the seven tabs once before anything is entered, so a tab that cannot draw an
    // item without stock fails here with its number in the message.
    for (int tab = 0; tab < 7; ++tab) {
        card.selectTab(tab);
        EXPECT_NE(card.body(), nullptr) << tab;
    }
    // Checked before the opening stock is recorded: with no balances the tab shows a note, and
    // later the same tab must show a table in its place.
    card.selectTab(6);
    EXPECT_NE(card.body()->findChild<QLabel*>(QStringLiteral("balances-empty")), nullptr);
    card.selectTab(2);
    itemKeepPicture(card, "item-card-prices");
    QLineEdit* price = card.boxFor("price1");
    ASSERT_NE(price, nullptr);
    // Selecting first makes the typed digits replace what the box shows. Without it they would
    // join the price already there.
    price->selectAll();
    typeText(price, QStringLiteral("100"));
    auto* withTax = card.body()->findChild<QLineEdit*>(QStringLiteral("item-price1-tax"));
    ASSERT_NE(withTax, nullptr);
    // The box beside the price follows each keystroke: 100 with 15 percent tax gives 115, with no
    // save or change of focus in between.
    EXPECT_EQ(withTax->text(), QStringLiteral("115"));
    card.selectTab(5);
    auto* qty = card.body()->findChild<QLineEdit*>(QStringLiteral("opening-qty"));
    auto* cost = card.body()->findChild<QLineEdit*>(QStringLiteral("opening-cost"));
    auto* date = card.body()->findChild<QLineEdit*>(QStringLiteral("opening-date"));
    ASSERT_TRUE(qty && cost && date);
    // The quantity and the date are selected so that typing replaces their contents, while the
    // cost is typed straight in. Anything standing in the cost box would become part of the typed
    // number.
    qty->selectAll();
    typeText(qty, QStringLiteral("10"));
    typeText(cost, QStringLiteral("5"));
    date->selectAll();
    typeText(date, QStringLiteral("2026-01-01"));
    card.body()->findChild<QPushButton*>(QStringLiteral("opening-record"))->click();
    // Looked up after the click and through card.body() again, because the message appears as a
    // result of recording and the tab may have been drawn anew.
    auto* message = card.body()->findChild<QLabel*>(QStringLiteral("opening-message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text().toStdString(), "سُجّلت 10 بتكلفة 5.00 — الرصيد الآن 10");
    itemKeepPicture(card, "item-card-opening");
    // Leaving the opening tab and entering the balances tab shows the new stock, so the tab reads
    // the balance when it is opened and not when the card was built.
    card.selectTab(6);
    auto* table = card.body()->findChild<QTableWidget*>(QStringLiteral("balances-table"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("10"));
    // Goes past the screen to the database: one stock row for this item and warehouse, so the
    // opening was stored and not just displayed.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM stock WHERE item_id = ? AND warehouse_id = ?", {id, wh}), 1);
}

// A name typed on the card and Escape: asked first; a no keeps the card as typed, a yes closes it. A card
// with nothing typed closes at once.
TEST(ItemCardWidget, EscapeWithATypedNameAsksFirst) {
    CatalogueFile file;
    testing::addWarehouse(file, {"1", "الرئيسي"});
    std::vector<std::string> asked;
    bool leave = false;
    // Sets askLeave before the card is shown, in place of the question to the user. Both locals
    // are captured by reference, so setting leave to true later changes the answer of a card that
    // is already open.
    const auto open = [&](ItemCard& card) {
        card.askLeave = [&](const std::string& message) {
            asked.push_back(message);
            return leave;
        };
        card.show();
    };
    {
        ItemCard untouched(file.shared(), contextFor(file), std::nullopt, std::nullopt, kItemInventory);
        open(untouched);
        // Nothing was typed, so Escape closes the card and the question is not asked. This card
        // sits in its own block and is gone before the second one is built.
        QTest::keyClick(&untouched, Qt::Key_Escape);
        EXPECT_FALSE(untouched.isVisible());
        EXPECT_TRUE(asked.empty());
    }
    ItemCard card(file.shared(), contextFor(file), std::nullopt, std::nullopt, kItemInventory);
    open(card);
    QLineEdit* name = card.boxFor("name");
    ASSERT_NE(name, nullptr);
    typeText(name, QStringLiteral("عدس أحمر"));
    // Escape is sent to the name box, not to the card, as it would be for a user still typing; it
    // has to reach the card from there.
    QTest::keyClick(name, Qt::Key_Escape);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], ItemCard::kLeaveQuestion);
    EXPECT_TRUE(card.isVisible());
    // A no must leave the typed name as it was. The box is asked for again, so the check holds
    // even if the card has been drawn anew.
    EXPECT_EQ(card.boxFor("name")->text(), QStringLiteral("عدس أحمر"));
    leave = true;
    QTest::keyClick(card.boxFor("name"), Qt::Key_Escape);
    EXPECT_FALSE(card.isVisible());
    // Leaving counts as a rejection, so a caller that looks at the dialog's result does not take
    // the card for a saved one.
    EXPECT_EQ(card.result(), QDialog::Rejected);
}

TEST(ItemCardWidget, AUserWithoutTheEditRightSeesNoSaveDeleteOrOpeningButton) {
    CatalogueFile file;
    testing::addWarehouse(file, {"1", "الرئيسي"});
    const auto id = file.addItem("A1", "أرز");
    ItemService service(&file.db(), file.context());
    // The user holds items.view alone, so the card opens and can be read but offers no change.
    ItemCard card(file.shared(), contextFor(file, {"items.view"}), service.getItemById(id), std::nullopt, kItemInventory);
    card.show();
    // isVisible says something here only because the card itself is shown; children of a card not
    // yet shown would report false whatever the rights.
    EXPECT_FALSE(card.saveButton()->isVisible());
    EXPECT_FALSE(card.deleteButton()->isVisible());
    card.selectTab(5);
    // The record button is not built at all without the right, unlike save and delete, which exist
    // but are hidden. The check is therefore for a null pointer.
    EXPECT_EQ(card.body()->findChild<QPushButton*>(QStringLiteral("opening-record")), nullptr);
}

TEST(ItemCardWidget, TaxControlsRedrawThePricesTabFromTheirOwnSignal) {
    CatalogueFile file;
    // Replaces the rates of the fixture with a single default one, so the 15 expected below
    // depends on these two lines alone.
    file.db().execute("DELETE FROM tax_rates");
    file.db().execute("INSERT INTO tax_rates (code, name, rate, kind, is_default, is_active) VALUES ('V', 'ضريبة', 15, 'vat', 1, 1)");
    ItemCard card(file.shared(), contextFor(file), std::nullopt, std::nullopt, kItemInventory);
    card.show();
    card.selectTab(2);
    auto* exempt = card.body()->findChild<QCheckBox*>(QStringLiteral("item-no-vat"));
    ASSERT_NE(exempt, nullptr);
    EXPECT_FALSE(exempt->isChecked());
    exempt->click();  // the tab is drawn again while the box is still signalling
    // A widget handed to deleteLater goes away only when its deletion event is delivered, and no
    // event loop runs here. Delivering those events now removes the old tab, so the next lookup
    // cannot find the old box.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(card.state().exempt());
    // The first pointer may no longer be valid after the redraw, so the box is looked up again. It
    // must come back ticked, drawn from the card's state.
    auto* again = card.body()->findChild<QCheckBox*>(QStringLiteral("item-no-vat"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isChecked());
    again->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Ending the exemption brings back the rate of the default row: 15 in the table reads as
    // «15.0» in the card's box.
    EXPECT_EQ(card.state().box("tax_rate"), "15.0");
    // The VAT hint is its words alone behind a percent icon: no stray «%» at its start.
    auto* hint = card.body()->findChild<QLabel*>(QStringLiteral("item-tax-line"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->text().startsWith(QStringLiteral("نسبة الضريبة 15%"))) << hint->text().toStdString();
    auto* icon = card.body()->findChild<QLabel*>(QStringLiteral("item-tax-icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    itemKeepPicture(card, "item-card-prices-tab");
}

// Every Arabic text the widget shows (labels, buttons, boxes, hints, choices, headers), for the check that each
// has its English form; the data in these fixtures is Latin, so every Arabic text is the system's own.
std::set<std::string> arabicTextsOf(QWidget& root) {
    // A set, because the same words appear on many widgets and each needs to be checked only once.
    std::set<std::string> out;
    auto add = [&](const QString& text) {
        const std::string t = text.toStdString();
        // In UTF-8 the lead bytes 0xD8 to 0xDB cover U+0600 to U+06FF; the letter م, for example,
        // is D9 85. Continuation bytes stay below 0xC0, so they cannot be mistaken for one. The
        // cast matters where char is signed, since D9 would then be negative and fail the
        // comparison.
        if (std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xD8 && static_cast<unsigned char>(c) <= 0xDB; }))
            out.insert(t);
    };
    // findChildren goes through the whole tree and includes hidden widgets, so texts that are not
    // on view at the moment are gathered too.
    for (QLabel* l : root.findChildren<QLabel*>()) add(l->text());
    // The base class takes in push buttons, tool buttons and check boxes in one pass.
    for (QAbstractButton* b : root.findChildren<QAbstractButton*>()) {
        add(b->text());
        add(b->toolTip());
    }
    // Only the placeholder is taken: the text of a line edit is the user's data and has no
    // translation.
    for (QLineEdit* e : root.findChildren<QLineEdit*>()) add(e->placeholderText());
    for (QComboBox* c : root.findChildren<QComboBox*>())
        for (int i = 0; i < c->count(); ++i) add(c->itemText(i));
    for (QListWidget* list : root.findChildren<QListWidget*>())
        for (int i = 0; i < list->count(); ++i) add(list->item(i)->text().trimmed());
    for (QTableWidget* table : root.findChildren<QTableWidget*>())
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->horizontalHeaderItem(c)) add(table->horizontalHeaderItem(c)->text());
    return out;
}

TEST(ItemScreensTexts, EveryTextTheScreensShowHasAnEnglishForm) {
    CatalogueFile file;
    const auto wh = testing::addWarehouse(file, {"1", "Main"});
    // Gives listWarrantyPolicies a row to return, so that the warranty dialog below shows its
    // policy choice; the dialog without policies is built separately.
    file.db().execute("INSERT INTO warranty_policies (name, months, is_default) VALUES ('Basic', 12, 1)");
    const auto g = file.addGroup("1", "Food");
    const auto id = file.addItem("A1", "Rice", {{"group_id", g}, {"unit1", "pc"}, {"unit2", "box"}, {"factor2", 12}});
    testing::addStock(file, id, wh, 4, 2);
    ItemService service(&file.db(), file.context());
    std::set<std::string> texts;
    {
        InventoryContext context = contextFor(file);
        // Turns on settings that add optional parts to the card, so that their texts are gathered
        // as well. A new setting that brings more fields has to be added here for its words to be
        // checked.
        context.ledger.settings = std::make_shared<LedgerSettings>(LedgerSettings{
            {"tailor.fabric", "1"}, {"product.enable_brands", "1"}, {"product.show_description", "1"}, {"product.enable_tax_pricing", "1"}});
        ItemCard card(file.shared(), context, service.getItemById(id), std::nullopt, kItemInventory,
                      [](QWidget*, std::int64_t, const std::string&, std::int64_t, const std::string&) { return false; });
        card.show();
        for (int tab = 0; tab < 7; ++tab) {
            card.selectTab(tab);
            // Removes the widgets of the tab just left before collecting, so each pass reads the
            // card with its current tab.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            texts.merge(arabicTextsOf(card));
        }
    }
    {
        ItemsListScreen list(file.shared(), contextFor(file), kItemInventory);
        list.show();
        texts.merge(arabicTextsOf(list));
        // The dialog is built once with no duplicates and once with some, because the two cases
        // show different words.
        DuplicateCodesDialog none({});
        texts.merge(arabicTextsOf(none));
        DuplicateCodesDialog some({{"111", 2, "Rice · Tea", "x"}});
        texts.merge(arabicTextsOf(some));
    }
    {
        SerialNumbersDialog serials(SerialNumbersState("Phone", 2, {}, true), kItemInventory);
        // Saving with both numbers empty is refused, which brings the error text onto the dialog
        // before its texts are gathered.
        serials.save();
        texts.merge(arabicTextsOf(serials));
        WarrantySerialDialog warranty(WarrantySerialState("Phone", listWarrantyPolicies(file.db()), std::nullopt, 2, {}, true), kItemInventory);
        texts.merge(arabicTextsOf(warranty));
        WarrantySerialDialog bare(WarrantySerialState("Phone", {}, std::nullopt, 1, {}, true), kItemInventory);
        texts.merge(arabicTextsOf(bare));
    }
    {
        QWidget window;
        window.resize(600, 400);
        ItemSearchFieldOptions options;
        options.accent = kItemInventory;
        auto* field = new ItemSearchField(service, options, &window);
        window.show();
        // A search with nothing typed opens the list, so that the texts of the drop-down are on
        // the window when it is read.
        field->searchButton()->click();
        texts.merge(arabicTextsOf(window));
    }
    // Keeps the loop below from passing on an empty or nearly empty set, which would happen if the
    // gathering stopped finding widgets.
    EXPECT_GT(texts.size(), 100u);
    for (const std::string& text : texts) {
        // The marks in front of a text are icons and not part of the phrase to translate. They are
        // tried once each in the listed order, so «⛔ نص» is looked up as «نص», and «✓ ⛔ نص» would
        // lose both.
        std::string plain = text;
        for (const char* mark : {"📥\n", "✓ ", "⛔ ", "⚠ ", "🛡 ", "% "})
            if (plain.rfind(mark, 0) == 0) plain = plain.substr(std::string(mark).size());
        // A result equal to the input is taken to mean that there is no translation.
        EXPECT_NE(translateToEnglish(plain), plain) << plain;
    }
}

TEST(ItemCardWidget, SaveRefusalsReachTheUserAsToasts) {
    CatalogueFile file;
    ItemCard card(file.shared(), contextFor(file), std::nullopt, std::nullopt, kItemInventory);
    card.show();
    EXPECT_EQ(card.saveButton()->text().toStdString(), "إضافة");
    // A new card has an empty name, so save returns false and the reason appears as a toast on the
    // card itself.
    EXPECT_FALSE(card.save());
    EXPECT_EQ(itemShownToast(card), "اسم المادة مطلوب");
}

// The entries of a zip file (an .xlsx is one), inflated.
std::map<std::string, std::string> unzip(const std::string& path) {
    // Binary mode keeps line-end conversion out, which would shift the byte offsets used below on
    // some platforms.
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Numbers in a zip are little-endian: the bytes 18 00 (hex) give 24. Going through uint8_t
    // stops a byte of 0x80 or more from being sign-extended and filling the upper bits.
    auto u16 = [&](std::size_t at) { return std::size_t(std::uint8_t(data[at])) | std::size_t(std::uint8_t(data[at + 1])) << 8; };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::map<std::string, std::string> out;
    // Searches from the back because the closing record stands at the end of the file, while the
    // same four bytes could also turn up inside packed data. Without that record the map stays
    // empty, and the caller's check for the sheet fails.
    const std::size_t end = data.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) return out;
    // The closing record tells where the central directory begins and how many entries it has; the
    // loop walks that directory instead of the file's contents.
    std::size_t at = u32(end + 16);
    for (std::size_t n = u16(end + 10); n > 0; --n) {
        // Sizes come from the central directory because a writer that streams may leave them zero
        // in the header in front of the data.
        const std::size_t method = u16(at + 10), packed = u32(at + 20), size = u32(at + 24);
        const std::size_t nameLength = u16(at + 28), extra = u16(at + 30), comment = u16(at + 32), local = u32(at + 42);
        const std::string name = data.substr(at + 46, nameLength);
        // The local header has its own name and extra lengths, and its extra field can differ from
        // the central one, so both are read again there. For «xl/worksheets/sheet1.xml», 24
        // characters with no extra field, the data starts 30 + 24 = 54 bytes after the local
        // header.
        const std::size_t body = local + 30 + u16(local + 26) + u16(local + 28);
        std::string content(size, '\0');
        if (method == 0) {
            content = data.substr(body, size);
        } else {
            z_stream z{};
            // Negative window bits mean raw deflate: entries in a zip carry no zlib header or
            // checksum, and inflate would refuse the data if it expected them.
            inflateInit2(&z, -MAX_WBITS);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + body));
            z.avail_in = static_cast<uInt>(packed);
            z.next_out = reinterpret_cast<Bytef*>(content.data());
            z.avail_out = static_cast<uInt>(size);
            // One call is enough, since the whole input is in memory and content was sized to the
            // full unpacked length.
            inflate(&z, Z_FINISH);
            inflateEnd(&z);
        }
        out[name] = content;
        // Steps over the fixed 46 bytes and the three variable parts. Leaving out any of them
        // would make the next entry read from the wrong place.
        at += 46 + nameLength + extra + comment;
    }
    return out;
}

TEST(ItemsListScreenWidget, ListsPagesSortsAndKeepsRowsUntickableWithoutTheEditRight) {
    CatalogueFile file;
    const auto wh = testing::addWarehouse(file, {"1", "الرئيسي"});
    // These 150 items and A1 make 151, more than one page of 100, so the checks can tell a page
    // from the whole list.
    for (int i = 1; i <= 150; ++i) file.addItem("C" + std::to_string(i), "مادة " + std::to_string(i));
    // Minimum 5 and stock 5: being exactly at the minimum already counts as low, which the red
    // colour of the quantity checks further down.
    const auto low = file.addItem("A1", "أرز", {{"min_qty", 5}});
    testing::addStock(file, low, wh, 5);
    testing::addMove(file, {"2026-01-01", low, wh, 5, 0, "purchase", 3});
    std::vector<std::optional<std::int64_t>> opened;
    ItemsListHooks hooks;
    // Records the item's id, or nullopt when the card is opened for a new item, in place of
    // showing a card that would wait for the user.
    hooks.openCard = [&](std::optional<Item> item, std::optional<std::int64_t>) {
        opened.push_back(item ? item->id : std::nullopt);
        return false;
    };
    ItemsListScreen screen(file.shared(), contextFor(file), kItemInventory, false, std::nullopt, hooks);
    screen.resize(1200, 700);
    screen.show();
    EXPECT_EQ(screen.table()->rowCount(), 100);
    EXPECT_EQ(screen.countLabel()->text().toStdString(), "151 مادة");
    // The count on the button is that of all matching items, 151, and not of the 100 rows on the
    // page.
    EXPECT_EQ(screen.actionButton(6)->text().toStdString(), "تحديد الكل (151)");
    EXPECT_FALSE(screen.actionButton(7)->isEnabled());
    screen.sortBox()->setCurrentIndex(2);  // by movement: the moved item first
    EXPECT_EQ(screen.table()->item(0, 1)->text(), QStringLiteral("A1"));
    EXPECT_EQ(screen.table()->item(0, 4)->foreground().color(), QColor(0xc6, 0x28, 0x28));
    EXPECT_EQ(screen.table()->item(0, 7)->text(), QStringLiteral("1"));
    screen.actionButton(6)->click();
    // Ticking goes beyond the visible page: 151 ids are selected while the table holds 100 rows.
    // The same button then offers to clear the selection, and the delete button takes over the
    // count.
    EXPECT_EQ(screen.state().selection().size(), 151u);
    EXPECT_EQ(screen.actionButton(6)->text().toStdString(), "إلغاء التحديد");
    EXPECT_EQ(screen.actionButton(7)->text().toStdString(), "حذف المحدَّد (151)");
    EXPECT_TRUE(screen.headerTick()->isChecked());
    // The select-all box sits over the tick column's title, not the unit's, before and after a resize.
    for (const QSize size : {QSize(1200, 700), QSize(900, 600)}) {
        screen.resize(size);
        // Lets the pending layout work finish; the header and the box would otherwise still have
        // the positions of the old size.
        QApplication::processEvents();
        QHeaderView* header = screen.table()->horizontalHeader();
        const int boxCentre = screen.headerTick()->geometry().center().x();
        EXPECT_EQ(header->logicalIndexAt(boxCentre), 0) << size.width();
        const int unitStart = header->sectionViewportPosition(3);
        const QRect unit(unitStart, 0, header->sectionSize(3), header->height());
        EXPECT_FALSE(unit.intersects(screen.headerTick()->geometry())) << size.width();
    }
    // The click goes to the viewport because visualItemRect gives viewport coordinates. Row 0 is
    // A1 only because the sort by movement is still in force.
    QTest::mouseClick(screen.table()->viewport(), Qt::LeftButton, {}, screen.table()->visualItemRect(screen.table()->item(0, 2)).center());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], low);
    screen.actionButton(1)->click();
    EXPECT_EQ(opened.back(), std::nullopt);

    // One character searches nothing; two do, after the pause.
    screen.searchBox()->setText(QStringLiteral("أ"));
    // Follows the single letter at once, before its pause has run out. Only A1 is named «أرز», so
    // one row is left of the 151.
    screen.searchBox()->setText(QStringLiteral("أرز"));
    ASSERT_TRUE(testing::waitUntil([&] { return screen.table()->rowCount() == 1; }));
    EXPECT_EQ(screen.state().selection().size(), 1u);  // pruned to the ticked items that still match

    ItemsListScreen reader(file.shared(), contextFor(file, {"items.view"}), kItemInventory, false, std::nullopt, hooks);
    // The cell still has a tick box for a reader, but a disabled one. The screen has not been
    // shown, so its rows are already filled when it is built.
    auto* tick = qobject_cast<QCheckBox*>(reader.table()->cellWidget(0, 0));
    ASSERT_NE(tick, nullptr);
    EXPECT_FALSE(tick->isEnabled());
    // The actions closed to a reader with items.view alone; action 10 stays open to the same user.
    for (int number : {1, 2, 6, 7, 8, 9}) EXPECT_FALSE(reader.actionButton(number)->isEnabled()) << number;
    EXPECT_TRUE(reader.actionButton(10)->isEnabled());
    EXPECT_FALSE(reader.headerTick()->isEnabled());
    EXPECT_TRUE(reader.table()->isColumnHidden(6));
}

TEST(ItemsListScreenWidget, ExportWritesTextCellsAsStringsInAFileThatOpens) {
    CatalogueFile file;
    // A name that begins like a formula is the case where the kind of cell matters: it must come
    // out as text that a spreadsheet shows and does not calculate.
    file.addItem("A1", "=HYPERLINK(\"http://x\")", {{"last_cost", 12.5}});
    file.addItem("A2", "أرز");
    testing::TempFolder folder;
    const std::string path = (folder.path() / "items.xlsx").string();
    ItemsListHooks hooks;
    // Answers the question for a file name, so the export runs through without a dialog. The path
    // lies in the temporary folder, which is declared before the screen.
    hooks.chooseExportPath = [&](const std::string&) { return std::optional<std::string>(path); };
    ItemsListScreen screen(file.shared(), contextFor(file), kItemInventory, false, std::nullopt, hooks);
    screen.show();
    screen.exportItemsList();
    EXPECT_EQ(itemShownToast(screen), "صُدِّرت 2 مادة: " + path);
    const auto entries = unzip(path);
    ASSERT_TRUE(entries.count("xl/worksheets/sheet1.xml"));
    const std::string& sheet = entries.at("xl/worksheets/sheet1.xml");
    EXPECT_EQ(sheet.find("<f>"), std::string::npos);  // no formula anywhere
    std::string strings;
    // A writer may keep texts in a shared table or inside the sheet itself. Joining both lets the
    // checks below hold for either layout.
    if (entries.count("xl/sharedStrings.xml")) strings = entries.at("xl/sharedStrings.xml");
    const std::string all = strings + sheet;
    // Quotes in XML text may be escaped or left as they are; both forms mean the same name, so
    // either is accepted.
    EXPECT_TRUE(all.find("=HYPERLINK(&quot;http://x&quot;)") != std::string::npos ||
                all.find("=HYPERLINK(\"http://x\")") != std::string::npos);
    EXPECT_NE(all.find("12.5"), std::string::npos);
    EXPECT_NE(all.find("مخزون أول المدة (الرصيد الافتتاحي)"), std::string::npos);

    CatalogueFile emptyFile;
    bool asked = false;
    // Replaces the hook only for the second screen and notes whether it was called. With no items
    // the export must stop with its message before asking where to write.
    hooks.chooseExportPath = [&](const std::string&) {
        asked = true;
        return std::optional<std::string>(path);
    };
    ItemsListScreen empty(emptyFile.shared(), contextFor(emptyFile), kItemInventory, false, std::nullopt, hooks);
    empty.show();
    empty.exportItemsList();
    EXPECT_EQ(itemShownToast(empty), "لا مواد في هذه التصفية");
    EXPECT_FALSE(asked);
}

TEST(ItemsListScreenWidget, TheDuplicateCodesDialogListsEachValueOnce) {
    CatalogueFile file;
    // The same value stands in barcode1 of one item and barcode2 of the other, so duplicates are
    // found across the columns. The title counts values, not items: one value, hence 1.
    file.addItem("A1", "أرز", {{"barcode1", "111"}});
    file.addItem("A2", "سكر", {{"barcode2", "111"}});
    DuplicateCodesDialog dialog(findDuplicateCodes(file.db()));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "رموز وباركودات مكرّرة (1)");
    itemKeepPicture(dialog, "duplicate-codes");
    DuplicateCodesDialog none({});
    bool saysNone = false;
    // Looks through all labels because the sentence may be in any of them; the flag stays true
    // once one matches.
    for (QLabel* l : none.findChildren<QLabel*>()) saysNone |= l->text().toStdString() == kDuplicatesNone;
    EXPECT_TRUE(saysNone);
}

TEST(ItemsListScreenWidget, PictureOfTheListWithGroups) {
    CatalogueFile file;
    const auto wh = testing::addWarehouse(file, {"1", "الرئيسي"});
    const auto g = file.addGroup("1", "مواد غذائية");
    file.addGroup("2", "منظفات");
    const auto a = file.addItem("1001", "أرز بسمتي هندي", {{"group_id", g}, {"unit1", "كيس"}, {"min_qty", 10}});
    file.addItem("1002", "سكر أبيض ناعم", {{"group_id", g}, {"unit1", "كيس"}});
    file.addItem("1003", "خدمة توصيل", {{"item_type", "service"}});
    // Stock 8 under a minimum of 10 puts an item that is running low into the picture, beside a
    // plain item and a service.
    testing::addStock(file, a, wh, 8);
    ItemsListScreen screen(file.shared(), contextFor(file), kItemInventory);
    screen.resize(1280, 720);
    screen.show();
    // Two groups were added, so the third row is one that the list adds itself.
    EXPECT_EQ(screen.groupsList()->count(), 3);
    itemKeepPicture(screen, "items-list");
}

}  // namespace
}  // namespace tesvar
