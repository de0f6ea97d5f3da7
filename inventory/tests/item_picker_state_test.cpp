// The item search field's state: an exact code or barcode is picked at once, several or none open the
// results, Enter picks what the user meant, the arrows wrap, and a multi-select insert hands over each
// ticked item in list order.
#include <gtest/gtest.h>

#include "inventory/catalogue/item_picker_state.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/tests/catalogue_fixture.h"
#include "inventory/tests/warehouse_fixture.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;

// Drives the picker's state without a screen, on a catalogue of four items, and records the code
// and unit of what it picks. type plays a user who pauses: textChanged says whether a delayed
// search is wanted and typeAheadDue then runs it, while tests calling textChanged alone play input
// that outruns the pause. submitSearch stands for Enter, searchNow for the search button and
// moveHighlight for the arrows. The members are declared in order of dependence, database,
// service, state, because C++ initialises them in that order.
struct Picker {
    CatalogueFile file;
    ItemService service{&file.db(), file.context()};
    std::vector<std::pair<std::string, std::optional<int>>> picked;
    int resets = 0;
    // The callback captures this, so a Picker must stay where it was built; a copy or a move would
    // still record into the old object.
    ItemPickerState state{service, {}, [this](const Item& item, std::optional<int> unit) { picked.emplace_back(item.code, unit); }};
    Picker() {
        state.onReset = [this] { ++resets; };
        // The tests below rely on this data: item 100 has a barcode for each of two units, 101 and
        // 102 share 55555, both names beginning with "أرز" belong to 100 and 101, and 103 can be
        // reached by a prefix of 123456.
        file.addItem("100", "أرز بسمتي", {{"barcode1", "6281000000011"}, {"unit2", "كرتونة"}, {"factor2", 10}, {"barcode2", "6281000000028"}});
        file.addItem("101", "أرز مصري", {{"barcode1", "55555"}});
        file.addItem("102", "سكر أبيض", {{"barcode1", "55555"}});
        file.addItem("103", "شاي أخضر", {{"barcode1", "123456"}});
    }
    void type(const std::string& text) {
        if (state.textChanged(text)) state.typeAheadDue(text);
    }
};

TEST(ItemPicker, TypingAnExactCodeOrBarcodePicksItWithTheUnitOfThatBarcode) {
    // An item found by its code carries no unit, so the host is left to choose; a barcode names
    // its unit, 1 or 2.
    const std::vector<std::tuple<std::string, std::string, std::optional<int>>> cases = {
        {"100", "100", std::nullopt}, {"6281000000011", "100", 1}, {"6281000000028", "100", 2}};
    for (const auto& [text, code, unit] : cases) {
        Picker p;
        p.type(text);
        ASSERT_EQ(p.picked.size(), 1u) << text;
        EXPECT_EQ(p.picked[0].first, code);
        EXPECT_EQ(p.picked[0].second, unit) << text;
        // A pick leaves the field ready for the next scan: list closed, text empty, and the host
        // told once through onReset.
        EXPECT_FALSE(p.state.isOpen());
        EXPECT_TRUE(p.state.text().empty());
        EXPECT_EQ(p.resets, 1);
    }
}

TEST(ItemPicker, ASharedBarcodeListsBothAndDigitsFallBackToTheCodePrefix) {
    Picker p;
    p.type("55555");
    // Two items answer to this barcode, so nothing is picked and the user has to choose from the
    // list.
    EXPECT_TRUE(p.picked.empty());
    ASSERT_EQ(p.state.results().size(), 2u);
    EXPECT_TRUE(p.state.isOpen());
    p.type("12345");  // no exact match, five digits: barcode 123456 by prefix
    ASSERT_EQ(p.state.results().size(), 1u);
    EXPECT_EQ(p.state.results()[0].code, "103");
    // Text that is no code or barcode is searched in the names, where two items match.
    p.type("أرز");
    EXPECT_EQ(p.state.results().size(), 2u);
    p.type("أ");  // shorter than two characters: the list closes, the results stay
    EXPECT_FALSE(p.state.isOpen());
    EXPECT_EQ(p.state.results().size(), 2u);
}

TEST(ItemPicker, EnterPicksTheHighlightedRowAndArrowsWrap) {
    Picker p;
    p.type("أرز");
    ASSERT_TRUE(p.state.isOpen());
    // With two rows and the highlight on row 0, -1 wraps to row 1, +1 wraps back to row 0, and the
    // next +1 ends on row 1, which Enter then picks.
    p.state.moveHighlight(-1);
    EXPECT_EQ(p.state.highlighted(), 1);
    p.state.moveHighlight(+1);
    EXPECT_EQ(p.state.highlighted(), 0);
    p.state.moveHighlight(+1);
    EXPECT_TRUE(p.state.keyboardNavigation());
    p.state.submitSearch();
    ASSERT_EQ(p.picked.size(), 1u);
    // The results can still be read after the pick; only the list is closed.
    EXPECT_EQ(p.picked[0].first, p.state.results()[1].code);
    EXPECT_FALSE(p.state.isOpen());
}

TEST(ItemPicker, EnterAfterAScanPicksTheScannedItemEvenWithAnOlderListOpen) {
    Picker p;
    p.type("أرز");
    ASSERT_TRUE(p.state.isOpen());
    // typeAheadDue is not called, so the list still shows the results for "أرز". Enter has to look
    // up the current text, or it would pick a row of the older list.
    p.state.textChanged("123456");  // the scanner types faster than the pause
    p.state.submitSearch();
    ASSERT_EQ(p.picked.size(), 1u);
    EXPECT_EQ(p.picked[0].first, "103");
}

TEST(ItemPicker, EnterOnAnEmptyBoxAddsNothingUnlessARowWasChosenWithTheArrows) {
    Picker p;
    p.state.submitSearch();
    p.state.submitSearch();
    EXPECT_TRUE(p.picked.empty()) << "two Enters on an empty box add no line";
    EXPECT_FALSE(p.state.isOpen());
    p.state.searchNow();  // the search button lists every item
    ASSERT_TRUE(p.state.isOpen());
    // The list is open and row 0 is where the highlight starts, but no arrow was used, so this
    // Enter must not take that row. After one step down the choice is deliberate and the same key
    // picks row 1.
    p.state.submitSearch();
    EXPECT_TRUE(p.picked.empty());
    p.state.moveHighlight(+1);
    // Copied before Enter, so the comparison does not depend on the results staying unchanged
    // through the pick.
    const std::string second = p.state.results()[1].code;
    p.state.submitSearch();
    ASSERT_EQ(p.picked.size(), 1u);
    EXPECT_EQ(p.picked[0].first, second);
}

TEST(ItemPicker, AnEmptySearchListsEveryActiveItemAndEscapeKeepsTheText) {
    Picker p;
    p.file.addItem("104", "قديم", {{"is_active", 0}});
    p.state.searchNow();
    // Four of the five items: the inactive one is left out.
    EXPECT_EQ(p.state.results().size(), 4u);
    p.state.textChanged("سكر");
    p.state.closeList();
    EXPECT_EQ(p.state.text(), "سكر");
}

TEST(ItemPicker, InsertHandsOverTheTickedItemsInListOrderAndStopsWhenTheFieldLeaves) {
    Picker p;
    p.state.searchNow();
    const auto& results = p.state.results();
    // Ticked in reverse, row 2 before row 0, so the order of the picks below can come only from
    // the list.
    p.state.setSelected(*results[2].id, true);
    p.state.setSelected(*results[0].id, true);
    EXPECT_EQ(p.state.insertText(), "إدراج (2)");
    // Two of four rows are ticked, which is not yet "all selected".
    EXPECT_FALSE(p.state.allSelected());
    // results refers to the list inside the state, so the codes are copied before the insert can
    // change it.
    const std::string first = results[0].code, third = results[2].code;
    p.state.insertSelectedItems();
    ASSERT_EQ(p.picked.size(), 2u);
    EXPECT_EQ(p.picked[0].first, first);
    EXPECT_EQ(p.picked[1].first, third);

    Picker q;
    q.state.searchNow();
    q.state.setAllSelected(true);
    EXPECT_TRUE(q.state.allSelected());
    int asked = 0;
    // The predicate is asked before each item: it answers true once, one item is handed over, then
    // false ends the run with the other three untouched. The field is not reset after such a stop,
    // as the check on resets below shows.
    q.state.insertSelectedItems([&] { return ++asked < 2; });
    EXPECT_EQ(q.picked.size(), 1u);
    EXPECT_EQ(q.resets, 0);
}

TEST(ItemPicker, BeforeLookupThatTakesTheTextResetsTheFieldWithoutAList) {
    CatalogueFile file;
    ItemService service(&file.db(), file.context());
    int picked = 0;
    ItemPickerOptions options;
    // rfind with position 0 looks only at the beginning, so this is a "starts with 27" test.
    // Returning true tells the picker that the host has dealt with the text and no lookup should
    // follow.
    options.beforeLookup = [](const std::string& text) { return text.rfind("27", 0) == 0; };
    ItemPickerState state(service, options, [&](const Item&, std::optional<int>) { ++picked; });
    state.textChanged("2700001");
    // The catalogue is empty, so an ordinary lookup would find nothing to pick; the closed list
    // and the cleared text are what show that the hook took over.
    state.submitSearch();
    EXPECT_FALSE(state.isOpen());
    EXPECT_TRUE(state.text().empty());
    EXPECT_EQ(picked, 0);
}

TEST(ItemPicker, StockFiguresShowTheWarehouseAndMissingRowsAsZero) {
    Picker p;
    const auto w1 = testing::addWarehouse(p.file, {"1", "أ"});
    const auto w2 = testing::addWarehouse(p.file, {"2", "ب"});
    const auto id = p.file.addItem("200", "عدس", {{"unit1", "كيس"}});
    testing::addStock(p.file, id, w1, 5);
    testing::addStock(p.file, id, w2, 2.5);
    ItemPickerOptions options;
    options.warehouseId = w2;
    // No pick callback is given, as this test only searches and reads the stock text.
    ItemPickerState state(p.service, options, {});
    state.textChanged("عدس");
    state.searchNow();
    ASSERT_EQ(state.results().size(), 1u);
    // The figure is that of the chosen warehouse, 2.5, and not the total of 7.5, followed by the
    // name of the first unit.
    EXPECT_EQ(state.stockText(state.results()[0]), "2.5 كيس");
    // The new warehouse has no stock row for the item. The display must still say 0, and that zero
    // counts as short.
    options.warehouseId = testing::addWarehouse(p.file, {"3", "ج"});
    ItemPickerState empty(p.service, options, {});
    empty.textChanged("عدس");
    empty.searchNow();
    EXPECT_EQ(empty.stockText(empty.results()[0]), "0 كيس");
    EXPECT_TRUE(empty.stockIsShort(empty.results()[0]));
}

// A host whose warehouse changes while the field lives (the cashier's bar) is asked at every search.
TEST(ItemPicker, StockFollowsTheHostsCurrentWarehouse) {
    Picker p;
    const auto w1 = testing::addWarehouse(p.file, {"1", "أ"});
    const auto w2 = testing::addWarehouse(p.file, {"2", "ب"});
    const auto id = p.file.addItem("200", "عدس", {{"unit1", "كيس"}});
    testing::addStock(p.file, id, w1, 5);
    testing::addStock(p.file, id, w2, 2.5);
    std::optional<std::int64_t> chosen = w1;
    ItemPickerOptions options;
    // Captures chosen by reference, so the assignment further down reaches the state without
    // rebuilding it.
    options.currentWarehouse = [&] { return chosen; };
    ItemPickerState state(p.service, options, {});
    state.textChanged("عدس");
    state.searchNow();
    EXPECT_EQ(state.stockText(state.results()[0]), "5 كيس");
    chosen = w2;
    // The text has not changed, yet the search must run again with the new warehouse; a figure
    // kept from the first search would still read 5.
    state.searchNow();
    EXPECT_EQ(state.stockText(state.results()[0]), "2.5 كيس");
}

TEST(ItemPicker, TheHighlightedRowIsScrolledIntoView) {
    Picker p;
    p.state.searchNow();  // four rows of 52
    p.state.moveHighlight(-1);  // the last row, top 156
    // The last row spans 156 to 208. With 104 visible, the smallest offset that shows it whole is
    // 208 - 104 = 104.
    EXPECT_EQ(p.state.scrollOffsetFor(0, 104, 104), 104);
    p.state.moveHighlight(+1);  // the first row
    EXPECT_EQ(p.state.scrollOffsetFor(104, 104, 104), 0);
    p.state.moveHighlight(+1);  // row 1 inside the visible part
    // Row 1 spans 52 to 104 and the view shows 40 to 144, so the offset stays as it is and the
    // list does not jump.
    EXPECT_EQ(p.state.scrollOffsetFor(40, 104, 104), 40);
}

}  // namespace
}  // namespace tesvar
