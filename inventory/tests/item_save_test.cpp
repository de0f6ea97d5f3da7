// Saving an item with its prices, the code proposal, and the delete or deactivation of an item.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/tests/catalogue_fixture.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;

// Saves items through ItemService and then reads the tables back with plain SQL, starting from a
// record with just a code and a name. saveItem inserts or updates depending on the item's id,
// writes a new id into the caller's object and replaces the stored prices with the maps it is
// given. Saves that must fail are bracketed by two dumps, which have to be equal. The last test
// asks nextItemCode for a proposal against a separate small catalogue per case.
Item newItem(const std::string& code, const std::string& name) {
    Item item;
    item.code = code;
    item.name = name;
    return item;
}

TEST(ItemSave, ANewItemIsInsertedWithItsNonZeroPricesAndAnAuditRow) {
    CatalogueFile file;
    ItemService service(&file.db(), file.context());
    Item item = newItem("10", "شاي أخضر");
    // One row of the three is stored: level 2 is zero, and level 9 is dropped although it has a
    // price. The unit maps below follow the zero rule too, leaving one unit price and one unit
    // cost.
    item.levelPrices = {{1, 10}, {2, 0}, {9, 5}};
    item.unit2 = "علبة";
    item.factor2 = 12;
    item.unitPrices = {{2, {{1, 110}, {2, 0}}}};
    item.unitCosts = {{2, 80}, {3, 0}};
    const std::int64_t id = service.saveItem(item);
    EXPECT_GT(id, 0);
    // The caller's object gets the id, so saving it again updates the item instead of inserting a
    // second one.
    EXPECT_EQ(item.id, id);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM item_prices WHERE item_id = ?", {id}), 1);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM item_unit_prices WHERE item_id = ? AND unit_no = 2 AND level = 1", {id}), 1);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM item_unit_prices WHERE item_id = ?", {id}), 1);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM item_unit_costs WHERE item_id = ?", {id}), 1);
    const auto read = service.getItemById(id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->levelPrices, (std::map<int, double>{{1, 10}}));
    EXPECT_EQ(read->factor2, 12);
    const Rows audit = file.db().query("SELECT action, entity, entity_id, details FROM audit_log");
    // One audit row for the save as a whole, with none for the prices; its details hold the item's
    // name.
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].text("action"), "create");
    EXPECT_EQ(audit[0].text("entity"), "items");
    EXPECT_EQ(audit[0]["entity_id"], Value(id));
    EXPECT_EQ(audit[0].text("details"), "شاي أخضر");

    // Saving again with empty maps removes every price.
    Item again = *read;
    again.levelPrices.clear();
    again.unitPrices.clear();
    again.unitCosts.clear();
    again.name = "شاي";
    // The same id shows that this was an update. The maps replace what is stored and are not
    // merged into it, so a caller must load the prices before saving or it will erase them.
    EXPECT_EQ(service.saveItem(again), id);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM item_prices WHERE item_id = ?", {id}), 0);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM item_unit_costs WHERE item_id = ?", {id}), 0);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM audit_log WHERE action = 'update' AND details = 'شاي'"), 1);
}

// The card read the item before a purchase raised its costs; saving the card must not put the old ones back.
TEST(ItemSave, AnUpdateLeavesTheCostsOfTheStockEngineAlone) {
    CatalogueFile file;
    ItemService service(&file.db(), file.context());
    const std::int64_t id = file.addItem("5", "أرز", {{"avg_cost", 4.0}, {"last_cost", 4.0}, {"max_cost", 4.0},
                                                    {"depr_rate", 12.5}});
    // The card holds the costs of 4 from this moment; the direct update that follows plays a
    // purchase posted while the card is open.
    Item card = *service.getItemById(id);
    file.db().execute("UPDATE items SET avg_cost = 6, last_cost = 8, max_cost = 8 WHERE id = ?", {id});
    card.name = "أرز بسمتي";
    service.saveItem(card);
    const Rows rows = file.db().query("SELECT name, avg_cost, last_cost, max_cost, depr_rate FROM items WHERE id = ?", {id});
    EXPECT_EQ(rows[0].text("name"), "أرز بسمتي");
    // Writing the card's own values would have set 6 and 8 back to 4.
    EXPECT_EQ(rows[0]["avg_cost"], Value(6.0));
    EXPECT_EQ(rows[0]["last_cost"], Value(8.0));
    EXPECT_EQ(rows[0]["max_cost"], Value(8.0));
    EXPECT_EQ(rows[0]["depr_rate"], Value(12.5));  // a column the record does not carry keeps its value

    Item fresh = newItem("6", "عدس");
    fresh.avg_cost = 3;  // a new item starts from the costs it is given
    service.saveItem(fresh);
    // The insert does write the costs, in contrast to the update above.
    EXPECT_EQ(queryDouble(file.db(), "SELECT avg_cost FROM items WHERE id = ?", {*fresh.id}), 3);
}

TEST(ItemSave, AFailedSaveLeavesNothingAndGivesTheIdBack) {
    CatalogueFile file;
    ItemService service(&file.db(), file.context());
    file.addItem("7", "سكر");
    const std::string before = file.dump();
    // Code 7 is taken, so the database refuses the insert. The price is there to show that none is
    // left behind by the failed save.
    Item duplicate = newItem("7", "سكر ناعم");
    duplicate.levelPrices = {{1, 3}};
    EXPECT_THROW(service.saveItem(duplicate), DbException);
    EXPECT_FALSE(duplicate.id);
    // An id of 0 counts as a new item too: the save fails on the duplicate code again and not on a
    // missing item. Afterwards the id is 0 and not empty, so the caller gets back exactly what it
    // passed in.
    duplicate.id = 0;
    EXPECT_THROW(service.saveItem(duplicate), DbException);
    EXPECT_EQ(duplicate.id, 0);
    EXPECT_EQ(file.dump(), before);
}

TEST(ItemSave, AnItemDeletedMeanwhileIsNotSavedAsPricesWithoutTheirItem) {
    CatalogueFile file;
    ItemService service(&file.db(), file.context());
    const std::int64_t id = file.addItem("3", "قهوة");
    Item card = *service.getItemById(id);
    // Deleted directly, so the service has no notice of it and the card still carries a
    // valid-looking id.
    file.db().execute("DELETE FROM items WHERE id = ?", {id});
    card.levelPrices = {{1, 20}};
    const std::string before = file.dump();
    // An UPDATE that matches no row is no error in SQL, so the service has to notice it itself;
    // otherwise the price would be stored for an item that does not exist. Hence a ValidationError
    // here and not a DbException.
    EXPECT_THROW(service.saveItem(card), ValidationError);
    EXPECT_EQ(card.id, id);
    EXPECT_EQ(file.dump(), before);
}

TEST(ItemSave, WithoutTheRightNothingIsWritten) {
    CatalogueFile file;
    const std::int64_t id = file.addItem("8", "ملح");
    ItemService service(&file.db(), file.context({.canEdit = false}));
    const std::string before = file.dump();
    Item item = newItem("9", "فلفل");
    // Written as try and catch because the message is checked as well as the type; ADD_FAILURE
    // reports the case where nothing is thrown.
    try {
        service.saveItem(item);
        ADD_FAILURE() << "saved without the right";
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "لا تملك صلاحية تعديل المواد");
    }
    // The right is checked for deleting and deactivating too, even though this item is free of
    // references.
    EXPECT_THROW(service.deleteItem(id), ValidationError);
    EXPECT_THROW(service.deactivateItem(id), ValidationError);
    EXPECT_EQ(file.dump(), before);
}

TEST(ItemCodeProposal, SingleSeriesAndPerGroupSeries) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> items;  // code, barcode1
        bool perGroup;
        std::string groupCode;
        std::string expected;
    };
    // The single series takes the highest numeric code plus one and passes over numbers in use as
    // barcodes. The group series is the group code and four digits: 120001 and 120007 give 120008,
    // so gaps are not filled, and 12X is ignored for lacking digits. When 120002 is already a
    // barcode, the proposal after 120001 is 120003.
    const std::vector<Case> cases = {
        {{}, false, "", "1"},
        {{{"1", ""}, {"2", ""}, {"A7", ""}}, false, "", "3"},
        {{{"1", ""}, {"2", "3"}}, false, "", "4"},  // a code used as a barcode is skipped
        {{{" 41 ", ""}}, false, "", "42"},
        {{}, true, "12", "120001"},
        {{{"120001", ""}, {"120007", ""}, {"12X", ""}}, true, "12", "120008"},
        {{{"120001", ""}, {"9", "120002"}}, true, "12", "120003"},
        {{{"A0017", ""}}, true, "A", "A0018"},
        {{{"A0017", ""}, {"5", "A0018"}}, true, "A", "A0019"},
        {{{"A12", ""}}, true, "A", "A0001"},  // fewer than four characters after the group code
        {{{"7", ""}}, true, "", "8"},         // a group without a code numbers in the single series
        {{{"120009", ""}, {"3", ""}}, false, "12", "120010"},
    };
    for (const Case& c : cases) {
        CatalogueFile file;
        // A group is created even for the single-series cases, so perGroup alone decides there;
        // with the flag off, group code 12 plays no part and 120009 leads to 120010.
        const std::int64_t group = file.addGroup(c.groupCode, "مجموعة");
        // No group is passed for the items, so a series is recognised by how the codes begin and
        // not by membership. An empty barcode is stored as NULL.
        for (const auto& [code, barcode] : c.items)
            file.addItem(code, "م", {{"barcode1", barcode.empty() ? Value() : Value(barcode)}});
        ItemService service(&file.db(), file.context());
        EXPECT_EQ(service.nextItemCode(c.perGroup, group), c.expected) << c.expected;
    }
}

}  // namespace
}  // namespace tesvar
