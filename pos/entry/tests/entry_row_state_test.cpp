// The entry row through its state class: the typing timers measured from key-event times, the look-up
// order, units by barcode, merging, the results popup and its keys, the new-item offer, and the queue that
// keeps every scanned code in order — with a clock and a worker the test drives, never a sleep.
#include <gtest/gtest.h>

#include "pos/entry/entry_text.h"
#include "pos/entry/tests/entry_fixture.h"

namespace tesvar {
namespace {

using testing::EntryFixture;

LedgerSettings shop() { return {{"tax.enabled", "1"}, {"sales.add_method", "increase_qty"}}; }

TEST(EntryRow, TimersTellAPersonFromAScanner) {
    EntryFixture f(shop());
    struct Case {
        const char* label;
        EntryField field;
        std::string text;
        int gapMs;
        std::optional<int> delay;
    };
    const std::vector<Case> cases = {
        {"two letters at human speed", EntryField::item, "زي", 120, 200},
        {"a scanner's characters 5 ms apart", EntryField::item, "12345", 5, 450},
        {"29 ms is still a scanner", EntryField::code, "AB12", 29, 450},
        {"30 ms is a person", EntryField::code, "AB12", 30, 200},
        {"a barcode of 3 characters starts no look-up", EntryField::barcode, "123", 5, std::nullopt},
        {"a barcode of 4 characters does", EntryField::barcode, "1234", 80, 200},
        {"a barcode at scanner speed", EntryField::barcode, "123456", 3, 450},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        f.row->clearEntryRow();
        f.timerDelay.reset();
        f.type(c.field, c.text, 1000);  // a pause before the first key
        f.row->clearEntryRow();
        f.timerDelay.reset();
        f.type(c.field, c.text, c.gapMs);
        EXPECT_EQ(f.timerDelay, c.delay);
    }
}

TEST(EntryRow, IdenticalScansCountTwiceButOneBurstLooksUpOnce) {
    EntryFixture f(shop());
    const auto id = f.item("1001", "ماء", 2, {{"barcode1", "6281000000017"}});
    f.scan("6281000000017");
    f.now += 100;  // well inside 900 ms
    f.scan("6281000000017");
    ASSERT_EQ(f.cart.lines().size(), 1u);
    EXPECT_EQ(f.cart.lines().at(0).item_id, id);
    EXPECT_EQ(f.cart.lines().at(0).qty, 2);

    // A person types the code slowly into the barcode field: the timer looks it up, and the Enter that
    // follows without another key is the same burst.
    f.row->clearEntryRow();
    f.holdJobs = true;
    f.type(EntryField::barcode, "6281000000017", 150);
    f.fireTimer();
    f.row->enterPressed(EntryField::barcode);
    f.finishAll();
    EXPECT_EQ(f.cart.lines().at(0).qty, 3);
}

TEST(EntryRow, SlowTypingNeverAddsACodePrefixWithoutEnter) {
    EntryFixture f(shop());
    f.item("1234", "زيت صغير", 5);
    const auto big = f.item("12345", "زيت كبير", 9);
    // "1234" typed by a person and a pause: only a list is shown.
    f.type(EntryField::item, "1234", 250);
    f.fireTimer();
    EXPECT_TRUE(f.cart.lines().empty());
    EXPECT_TRUE(f.row->popupShown());
    f.type(EntryField::item, "5", 250);
    f.fireTimer();
    EXPECT_TRUE(f.cart.lines().empty());
    f.row->enterPressed(EntryField::item);
    ASSERT_EQ(f.cart.lines().size(), 1u);
    EXPECT_EQ(f.cart.lines().at(0).item_id, big);
    EXPECT_EQ(f.row->text(EntryField::item), "");  // the row empties after the addition

    // The same code at scanner speed is added after the pause.
    f.type(EntryField::item, "12345", 4);
    f.fireTimer();
    EXPECT_EQ(f.cart.lines().at(0).qty, 2);
    // A 3-character exact code is not added before Enter; Enter adds it.
    f.item("777", "ملح", 1);
    f.type(EntryField::item, "777", 4);
    f.fireTimer();
    EXPECT_EQ(f.cart.lines().size(), 1u);
    f.row->enterPressed(EntryField::item);
    EXPECT_EQ(f.cart.lines().size(), 2u);
}

TEST(EntryRow, AUnitBarcodeAddsThatUnitAtItsPrice) {
    EntryFixture f(shop());
    const auto id = f.item("2001", "عصير", 3,
                           {{"barcode1", "1111"}, {"unit2", "كرتون"}, {"factor2", 24}, {"barcode2", "2222"}, {"barcode3", "3333"},
                            {"unit4", "باكيت"}, {"factor4", 6}, {"barcode4", "3333"}});
    f.unitPrice(id, 2, 1, 60);
    f.scan("2222");
    ASSERT_EQ(f.cart.lines().size(), 1u);
    EXPECT_EQ(f.cart.lines().at(0).unit_name, "كرتون");
    EXPECT_EQ(f.cart.lines().at(0).unit_factor, 24);
    EXPECT_DOUBLE_EQ(f.cart.lines().at(0).price, 60);
    f.scan("1111");
    EXPECT_EQ(f.cart.lines().size(), 2u);
    // A barcode kept on an undefined unit 3 is no unit, even though unit 4 has the same code.
    EXPECT_EQ(entryUnitForBarcode(*f.lookups->getItemById(id), "3333"), std::nullopt);
}

TEST(EntryRow, ResultsPopupKeysAndTheCheckedInsert) {
    EntryFixture f(shop());
    const auto a = f.item("3001", "تفاح أحمر", 4);
    const auto b = f.item("3002", "تفاح أخضر", 5);
    f.item("3003", "تفاح أصفر", 6);
    f.type(EntryField::item, "تفاح", 200);
    f.fireTimer();
    ASSERT_TRUE(f.row->popupShown());
    ASSERT_EQ(f.row->results().size(), 3u);
    EXPECT_EQ(f.row->highlighted(), 0);
    f.row->moveHighlight(-1);
    EXPECT_EQ(f.row->highlighted(), 0);  // kept within the list
    f.row->moveHighlight(+5);
    EXPECT_EQ(f.row->highlighted(), 2);
    f.row->moveHighlight(-1);
    f.row->enterPressed(EntryField::item);  // takes the highlighted result
    ASSERT_EQ(f.cart.lines().size(), 1u);
    EXPECT_EQ(f.cart.lines().at(0).item_id, b);
    EXPECT_FALSE(f.row->popupShown());

    f.type(EntryField::item, "تفاح", 200);
    f.fireTimer();
    EXPECT_EQ(f.row->selectAllText(), "تحديد الكل  ·  3 نتيجة");
    f.row->toggleChecked(a);
    f.row->toggleChecked(b);
    EXPECT_EQ(f.row->insertButtonText(), "إدراج (2)");
    EXPECT_FALSE(f.row->allChecked());
    f.row->toggleAll();
    EXPECT_TRUE(f.row->allChecked());
    f.row->toggleAll();
    EXPECT_TRUE(f.row->checked().empty());
    f.row->toggleChecked(a);
    f.row->insertChecked();
    EXPECT_EQ(f.cart.lines().size(), 2u);
    EXPECT_EQ(f.cart.lines().at(1).item_id, a);

    f.type(EntryField::item, "تفاح", 200);
    f.fireTimer();
    EXPECT_TRUE(f.row->escapePressed());
    EXPECT_FALSE(f.row->popupShown());
    EXPECT_FALSE(f.row->escapePressed());  // with no results Escape passes on
}

TEST(EntryRow, TwoItemsSharingABarcodeAreListedNotAdded) {
    EntryFixture f(shop());
    f.item("4001", "قلم أزرق", 1, {{"barcode1", "5555"}});
    f.item("4002", "قلم أحمر", 1, {{"barcode2", "5555"}, {"unit2", "علبة"}, {"factor2", 10}});
    f.scan("5555");
    EXPECT_TRUE(f.cart.lines().empty());
    EXPECT_TRUE(f.row->popupShown());
    EXPECT_EQ(f.row->results().size(), 2u);
    EXPECT_EQ(f.row->text(EntryField::barcode), "5555");
}

TEST(EntryRow, AnUnknownCodeOffersANewItemAndSaysSo) {
    EntryFixture f(shop());
    f.scan("99998888");
    EXPECT_EQ(f.newItemOffers, std::vector<std::string>({"99998888"}));
    EXPECT_TRUE(f.cart.lines().empty());
    EXPECT_EQ(f.row->text(EntryField::barcode), "99998888");  // left in the field

    // Declined in the item field: the all-digit text is also reported as unknown.
    f.row->clearEntryRow();
    f.type(EntryField::item, "٧٧٧٧٧", 200);  // Arabic-Indic digits
    f.row->enterPressed(EntryField::item);
    EXPECT_EQ(f.newItemOffers.back(), "77777");
    EXPECT_EQ(f.errors.back(), "الباركود «77777» غير مسجّل على أي صنف");

    // Accepted: the card saves the item with the code as its barcode, and it goes in.
    f.row->clearEntryRow();
    f.acceptNewItem = true;
    f.newItemCard = [&f](Item& item) {
        EXPECT_EQ(item.barcode1, "4444");
        f.item("N1", "جديد", 7, {{"barcode1", *item.barcode1}});
        return true;
    };
    f.scan("4444");
    ASSERT_EQ(f.cart.lines().size(), 1u);
    EXPECT_EQ(f.cart.lines().at(0).item_name, "جديد");
    // Saved but not found again: the toast and an empty row.
    f.newItemCard = [](Item&) { return true; };
    f.scan("4445");
    EXPECT_EQ(f.toasts.back(), "أُضيفت المادة — ابحث عنها لإدراجها");
    EXPECT_EQ(f.row->text(EntryField::barcode), "");
}

TEST(EntryRow, EveryScannedCodeIsKeptAndHandledInOrder) {
    EntryFixture f(shop());
    const auto a = f.item("5001", "أ", 1, {{"barcode1", "10001"}});
    const auto b = f.item("5002", "ب", 1, {{"barcode1", "10002"}});
    const auto c = f.item("5003", "ج", 1, {{"barcode1", "10003"}});
    f.holdJobs = true;
    f.scan("10001");
    EXPECT_TRUE(f.row->lookupRunning());
    f.scan("10002");  // while the first look-up is still on the worker
    f.scan("10001");
    f.scan("10003");
    EXPECT_EQ(f.row->queuedScans(), 4u);
    EXPECT_EQ(f.jobs.size(), 1u);  // one look-up at a time
    f.finishAll();
    ASSERT_EQ(f.cart.lines().size(), 3u);
    EXPECT_EQ(f.cart.lines().at(0).item_id, a);
    EXPECT_EQ(f.cart.lines().at(0).qty, 2);
    EXPECT_EQ(f.cart.lines().at(1).item_id, b);
    EXPECT_EQ(f.cart.lines().at(2).item_id, c);
    EXPECT_EQ(f.row->queuedScans(), 0u);
}

TEST(EntryRow, OnlyTypeAheadAnswersAreDroppedWhenTheTextChanged) {
    EntryFixture f(shop());
    f.item("6001", "بسكويت", 1);
    f.holdJobs = true;
    f.type(EntryField::item, "بسك", 200);
    f.fireTimer();
    ASSERT_EQ(f.jobs.size(), 1u);
    f.type(EntryField::item, "و", 200);  // the field moved on before the answer came
    f.finishAll();
    EXPECT_FALSE(f.row->popupShown());
    f.fireTimer();
    f.finishAll();
    EXPECT_TRUE(f.row->popupShown());
}

TEST(EntryRow, ScansDuringACheckoutGoToTheNextCart) {
    EntryFixture f(shop());
    f.item("7001", "خبز", 1, {{"barcode1", "20001"}});
    f.cart.lines().append(DocumentLine{});
    f.row->setCheckoutRunning(true);
    f.scan("20001");
    f.scan("20001");
    EXPECT_EQ(f.cart.lines().size(), 1u);
    f.cart.clear();  // the sale was saved
    f.row->setCheckoutRunning(false);
    ASSERT_EQ(f.cart.lines().size(), 1u);
    EXPECT_EQ(f.cart.lines().at(0).qty, 2);
}

TEST(EntryRow, StepEntryAndAScannerTypingIntoTheQuantityBox) {
    EntryFixture f(shop());
    EntryHost host;
    host.changed = [] {};
    EntryEnvironment env;
    env.now = [] { return std::int64_t{0}; };
    EntryRowState row(*f.lookups, *f.additions, env, host, 9, /*stepEntry=*/true);
    const auto oil = f.item("9001", "زيت", 20, {{"unit2", "كرتون"}, {"factor2", 12}});
    const auto rice = f.item("9002", "أرز", 8, {{"barcode1", "6281234"}});
    row.textEdited(EntryField::item, "9001", 1000);
    row.enterPressed(EntryField::item);  // typed, not scanned: it goes into the row first
    ASSERT_TRUE(row.entryItem());
    EXPECT_EQ(row.text(EntryField::item), "زيت");
    EXPECT_EQ(row.priceText(), "20");  // the unit price at the level, in the price format
    EXPECT_TRUE(f.cart.lines().empty());
    row.setQuantityText("6281234");  // the scanner typed into the quantity box
    row.quantityEnter();
    ASSERT_EQ(f.cart.lines().size(), 2u);
    EXPECT_EQ(f.cart.lines().at(0).item_id, oil);
    EXPECT_EQ(f.cart.lines().at(0).qty, 1);
    EXPECT_EQ(f.cart.lines().at(1).item_id, rice);
    // A price typed in the row applies to a new line, not to one it merges into.
    row.textEdited(EntryField::item, "9001", 3000);
    row.enterPressed(EntryField::item);
    row.setPriceText("15");
    row.setQuantityText("-2");
    row.quantityEnter();
    EXPECT_EQ(f.cart.lines().at(0).qty, 2);  // -2 counts as 1
    EXPECT_NE(f.cart.lines().at(0).price, 15);
}

// Step entry: the unit cell, the chips and the quantity box of the item waiting in the row.
TEST(EntryRow, StepEntryUnitChipsAndQuantityBox) {
    EntryFixture f(shop());
    f.stepEntry = true;
    f.rebuild(shop());
    const auto oil = f.item("9101", "زيت", 20, {{"unit2", "كرتون"}, {"factor2", 12}, {"barcode2", "62899"}});
    f.unitPrice(oil, 2, 1, 230);
    f.item("9102", "ملح", 3);
    EXPECT_EQ(f.row->unitCellText(), "الوحدة");  // nothing in the row yet
    EXPECT_FALSE(f.row->unitHasChoice());

    f.type(EntryField::item, "9102", 200);
    f.row->enterPressed(EntryField::item);
    ASSERT_TRUE(f.row->entryItem());
    EXPECT_EQ(f.row->unitCellText(), "قطعة");  // one unit: its name, no chips
    EXPECT_FALSE(f.row->unitHasChoice());
    f.row->toggleUnitChips();
    EXPECT_FALSE(f.row->unitChipsOpen());

    f.row->clearEntryRow();
    f.type(EntryField::item, "9101", 200);
    f.row->enterPressed(EntryField::item);
    ASSERT_TRUE(f.row->entryItem());
    ASSERT_TRUE(f.row->unitHasChoice());
    auto chips = f.row->unitChips();
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_TRUE(chips[0].selected);   // the default unit until one is chosen
    EXPECT_FALSE(chips[0].chosen);
    f.row->toggleUnitChips();
    EXPECT_TRUE(f.row->unitChipsOpen());
    f.row->chooseUnit("كرتون");
    EXPECT_FALSE(f.row->unitChipsOpen());
    EXPECT_EQ(f.row->unitCellText(), "كرتون");
    EXPECT_EQ(f.row->priceText(), "230");  // the price follows the unit
    chips = f.row->unitChips();
    EXPECT_TRUE(chips[1].selected && chips[1].chosen);
    EXPECT_FALSE(chips[0].selected);
    f.row->setPriceText("200");  // typed by hand: another unit keeps it
    f.row->chooseUnit("قطعة");
    EXPECT_EQ(f.row->priceText(), "200");
    f.row->chooseUnit("طن");  // not a unit of the item
    EXPECT_EQ(f.row->unitCellText(), "قطعة");

    struct Step {
        std::string start;
        int delta;
        std::string shown;
    };
    for (const Step& c : std::vector<Step>{{"999", +1, "1,000"}, {"1,000", +1, "1,001"}, {"1", -1, "1"}, {"2.5", -1, "1.5"},
                                           {"abc", +1, "2"}, {"٣", +1, "4"}}) {
        f.row->setQuantityText(c.start);
        f.row->stepQuantity(c.delta);
        EXPECT_EQ(f.row->quantityText(), c.shown) << c.start;
    }
    f.row->setQuantityText("1,001");
    f.row->chooseUnit("كرتون");
    f.row->addSelectedItemFromInputs();
    ASSERT_EQ(f.cart.lines().size(), 1u);
    EXPECT_EQ(f.cart.lines().at(0).unit_name, "كرتون");
    EXPECT_EQ(f.cart.lines().at(0).qty, 1001);
    EXPECT_EQ(f.cart.lines().at(0).price, 200);
    EXPECT_FALSE(f.row->entryItem());

    // A unit's barcode puts the item in the row in that unit, already chosen.
    f.type(EntryField::barcode, "62899", 200);
    f.row->enterPressed(EntryField::barcode);
    EXPECT_EQ(f.cart.lines().at(0).qty, 1002);  // a scan always adds at once, to the same line
    f.type(EntryField::item, "9101", 200);
    f.row->enterPressed(EntryField::item);
    f.row->setQuantityText("7");
    f.row->quantityEscape();  // Escape: the row empties
    EXPECT_FALSE(f.row->entryItem());
    EXPECT_EQ(f.row->quantityText(), "1");
    EXPECT_EQ(f.row->activeField(), EntryField::item);  // the field the focus goes back to
}

// The popup closes only when the item field lost the focus and has not got it back 180 ms later.
TEST(EntryRow, ThePopupClosesAfterTheItemFieldStaysWithoutFocus) {
    EntryFixture f(shop());
    f.item("3001", "تفاح أحمر", 4);
    f.item("3002", "تفاح أخضر", 5);
    f.row->itemFocusChanged(true);
    f.type(EntryField::item, "تفاح", 200);
    f.fireTimer();
    ASSERT_TRUE(f.row->popupShown());

    f.row->itemFocusChanged(false);
    ASSERT_EQ(f.focusTimerDelay, 180);
    f.row->itemFocusChanged(true);  // back before the time is up
    EXPECT_FALSE(f.focusTimerDelay);
    EXPECT_TRUE(f.row->popupShown());

    f.row->itemFocusChanged(false);
    f.fireFocusTimer();
    EXPECT_FALSE(f.row->popupShown());

    // Without a popup losing the focus starts nothing.
    f.row->itemFocusChanged(false);
    EXPECT_FALSE(f.focusTimerDelay);
}

TEST(ScanBurst, AScannerBurstInADialogIsCaughtAndTheFieldRestored) {
    struct Key {
        std::int64_t ts;
        std::string typed;
        bool enter;
    };
    struct Case {
        const char* label;
        std::string field;
        std::vector<Key> keys;
        std::optional<std::string> code;
    };
    const std::vector<Case> cases = {
        {"a burst ending in Enter", "12.5", {{1000, "6", false}, {1005, "2", false}, {1010, "8", false}, {1015, "1", false}, {1020, "", true}}, "6281"},
        {"a person typing then Enter", "", {{1000, "1", false}, {1200, "2", false}, {1400, "3", false}, {1600, "4", false}, {1800, "", true}}, std::nullopt},
        {"a burst too short", "", {{1000, "1", false}, {1005, "2", false}, {1010, "", true}}, std::nullopt},
        {"a pause before Enter", "", {{1000, "1", false}, {1005, "2", false}, {1010, "3", false}, {1015, "4", false}, {1200, "", true}}, std::nullopt},
        {"typing then a burst", "x", {{1000, "9", false}, {2000, "6", false}, {2004, "2", false}, {2008, "8", false}, {2012, "1", false}, {2016, "", true}}, "6281"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScanBurstCatcher catcher;
        std::string field = c.field;
        std::optional<CaughtScan> caught;
        for (const auto& k : c.keys) {
            caught = catcher.key(k.ts, k.typed, k.enter, field);
            if (!k.enter) field += k.typed;
        }
        EXPECT_EQ(caught ? std::optional<std::string>(caught->code) : std::nullopt, c.code);
        if (caught && std::string(c.label) == "a burst ending in Enter") EXPECT_EQ(caught->restoreText, "12.5");
        if (caught && std::string(c.label) == "typing then a burst") EXPECT_EQ(caught->restoreText, "x9");
    }
    // A caught scan joins the queue.
    EntryFixture f(shop());
    f.item("8001", "حلوى", 1, {{"barcode1", "6281"}});
    f.row->submitScan("6281");
    EXPECT_EQ(f.cart.lines().size(), 1u);
}

}  // namespace
}  // namespace tesvar
