// The saves of the hotel set-up on a real company file: rooms, types and ranges, seasons, plans and prices,
// transaction codes with their catalogue items, and the rights every save tests again.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/role_permissions.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::RoomFields;

// Returns the text of the ValidationError that the action throws, or an empty string when it ends
// normally, so one EXPECT_EQ can cover both accepted and refused cases. Other exceptions, such as
// DbException or std::invalid_argument, pass through; the tests that expect those use EXPECT_THROW
// instead.
std::string refusalOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return {};
}

// Leaves id unset, which makes saveRoom insert a new row; a test that wants an update sets id
// itself. The number is passed on as typed, blanks included, because trimming is the service's
// work.
HotelRoom roomNumbered(const std::string& number, std::int64_t typeId) {
    HotelRoom room;
    room.room_no = number;
    room.type_id = typeId;
    return room;
}

// The number is trimmed before it is checked: " 101" therefore clashes with the stored 101, and
// three blanks count as no number at all. The clash test leaves out the row being saved, otherwise
// room 101 could not be saved again under its own id.
TEST(HotelSetupRooms, ANumberIsStoredTrimmedAndTakenOnlyOnce) {
    HotelFixture hotel;
    const std::int64_t std = hotel.addRoomType("STD", 300);
    HotelSetupService setup(hotel.context());
    HotelRoom first = roomNumbered(" 101 ", std);
    const std::int64_t id = setup.saveRoom(first);
    EXPECT_EQ(queryScalar(hotel.db(), "SELECT room_no FROM htl_rooms WHERE id = ?", {id})->toText(), "101");
    // saveRoom takes the record by reference and writes the new id into it, so the caller can go
    // on to edit the same room with that record.
    EXPECT_EQ(first.id, id);

    struct Case {
        const char* name;
        std::string number;
        std::optional<std::int64_t> id;
        std::string refusal;
    } cases[] = {
        {"a second 101", "101", std::nullopt, "الغرفة 101 موجودة"},
        {"a second 101 typed with blanks", " 101", std::nullopt, "الغرفة 101 موجودة"},
        {"no number", "   ", std::nullopt, "رقم الغرفة مطلوب"},
        {"101 saved again as itself", "101", id, ""},
    };
    for (const Case& c : cases) {
        HotelRoom room = roomNumbered(c.number, std);
        room.id = c.id;
        EXPECT_EQ(refusalOf([&] { setup.saveRoom(room); }), c.refusal) << c.name;
    }
    // Neither the refused cases nor the save under the existing id added a row.
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_rooms"), 1);
}

// The dialog's save of a room loaded before housekeeping, the out-of-order desk and property management
// changed it keeps what they wrote.
TEST(HotelSetupRooms, AnEditWritesOnlyWhatTheDialogEdits) {
    HotelFixture hotel;
    const std::int64_t std = hotel.addRoomType("STD", 300);
    const std::int64_t suite = hotel.addRoomType("SUI", 900);
    const std::int64_t id = hotel.addRoom("204", std, {.floor = "2", .sort = 4});
    HotelSetupService setup(hotel.context());
    // A copy taken before the UPDATE below, as a dialog left open would hold it. It still carries
    // sort 4 while the row moves on to 40, so a save that wrote the whole record back would undo
    // what the others stored.
    HotelRoom loaded = *setup.loadRoom(id);

    hotel.db().execute(
        "UPDATE htl_rooms SET hk_status = 'dirty', oos = 'ooo', oos_reason = 'تسرّب', oos_from = '2024-03-05', "
        "oos_to = '2024-03-09', building_id = 3, unit_id = 17, sort = 40 WHERE id = ?",
        {id});
    // The five fields set here are the ones the update has to write. A field that belongs to
    // another screen must stay out of that update, even though the record carries a value for it.
    loaded.room_no = "205";
    loaded.floor = "3";
    loaded.type_id = suite;
    loaded.notes = "مطلة";
    loaded.is_active = false;
    setup.saveRoom(loaded);

    const Row row = hotel.db().query("SELECT * FROM htl_rooms WHERE id = ?", {id}).front();
    EXPECT_EQ(row["room_no"].toText(), "205");
    EXPECT_EQ(row["floor"].toText(), "3");
    EXPECT_EQ(row["type_id"].intValue(), suite);
    EXPECT_EQ(row["notes"].toText(), "مطلة");
    EXPECT_EQ(row["is_active"].intValue(), 0);
    EXPECT_EQ(row["hk_status"].toText(), "dirty");
    EXPECT_EQ(row["oos"].toText(), "ooo") << "a room out of order stays out of order";
    EXPECT_EQ(row["oos_reason"].toText(), "تسرّب");
    EXPECT_EQ(row["oos_from"].toText(), "2024-03-05");
    EXPECT_EQ(row["oos_to"].toText(), "2024-03-09");
    EXPECT_EQ(row["building_id"].intValue(), 3);
    EXPECT_EQ(row["unit_id"].intValue(), 17);
    // 40 comes from the direct UPDATE; a 4 here would mean that the stale copy was written back.
    EXPECT_EQ(row["sort"].intValue(), 40);

    // A new room is written whole.
    HotelRoom fresh = roomNumbered("301", std);
    fresh.hk_status = "inspected";
    fresh.sort = 7;
    const std::int64_t freshId = setup.saveRoom(fresh);
    const Row made = hotel.db().query("SELECT * FROM htl_rooms WHERE id = ?", {freshId}).front();
    EXPECT_EQ(made["hk_status"].toText(), "inspected");
    EXPECT_EQ(made["sort"].intValue(), 7);
    EXPECT_EQ(made["oos"].toText(), "");
}

// A range counts both ends, so 1 to 500 is 500 numbers and is accepted, while 1 to 501 is refused.
// Numbers that already exist are skipped and left as they are. Without a given floor, the floor is
// the number divided by 100 with the remainder dropped: 7 gives 0, 110 gives 1 and 1205 gives 12.
TEST(HotelSetupRooms, ARangeMakesTheMissingNumbersOneRoomAtATime) {
    struct Case {
        const char* name;
        std::optional<std::string> floor;
        std::int64_t from, to;
        std::string refusal;
        int created;
        std::vector<std::pair<std::string, std::string>> floors;  // room → floor
    } cases[] = {
        {"101 to 110 around 105", std::nullopt, 101, 110, "", 9, {{"101", "1"}, {"110", "1"}, {"105", "9"}}},
        {"a floor given", std::string("B"), 201, 203, "", 3, {{"201", "B"}, {"203", "B"}}},
        {"floors from the hundreds", std::nullopt, 7, 7, "", 1, {{"7", "0"}}},
        {"floor 12", std::nullopt, 1205, 1205, "", 1, {{"1205", "12"}}},
        {"500 numbers", std::nullopt, 1, 500, "", 499, {{"1", "0"}, {"500", "5"}}},
        {"501 numbers", std::nullopt, 1, 501, "النطاق كبير — ٥٠٠ غرفة على الأكثر في المرّة", 0, {}},
        {"reversed", std::nullopt, 110, 101, "نهاية النطاق قبل بدايته", 0, {}},
    };
    // Each case starts a company file of its own, because rooms left by an earlier range would
    // lower the next count. Room 105 is there beforehand on floor 9: 101 to 110 then makes 9 rooms
    // instead of 10 and 1 to 500 makes 499, and in the first case 105 is seen to keep its floor.
    for (const Case& c : cases) {
        HotelFixture hotel;
        const std::int64_t std = hotel.addRoomType("STD", 300);
        hotel.addRoom("105", std, {.floor = "9"});
        HotelSetupService setup(hotel.context());
        // Stays 0 when createRoomRange throws, which is the count the refused cases expect.
        int created = 0;
        EXPECT_EQ(refusalOf([&] { created = setup.createRoomRange(c.floor, c.from, c.to, std); }), c.refusal) << c.name;
        EXPECT_EQ(created, c.created) << c.name;
        for (const auto& [room, floor] : c.floors)
            EXPECT_EQ(queryScalar(hotel.db(), "SELECT floor FROM htl_rooms WHERE room_no = ?", {room})->toText(), floor)
                << c.name << " " << room;
        if (c.refusal.empty())
            EXPECT_EQ(setup.createRoomRange(c.floor, c.from, c.to, std), 0) << c.name << ": a second run makes nothing";
    }
}

// RAISE(ABORT) undoes the insert of 104 and nothing before it, so 101, 102 and 103 remain and the
// count is 3. One transaction around the whole range would leave 0 after its rollback. The rerun
// skips those three and makes 104, 105 and 106, which is again 3.
TEST(HotelSetupRooms, ARangeStoppedPartWayKeepsItsRoomsAndARerunCompletesIt) {
    HotelFixture hotel;
    const std::int64_t std = hotel.addRoomType("STD", 300);
    hotel.db().execute(
        "CREATE TRIGGER htl_test_refuse_104 BEFORE INSERT ON htl_rooms WHEN NEW.room_no = '104' "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    HotelSetupService setup(hotel.context());
    EXPECT_THROW(setup.createRoomRange(std::nullopt, 101, 106, std), DbException);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_rooms"), 3);
    hotel.db().execute("DROP TRIGGER htl_test_refuse_104");
    EXPECT_EQ(setup.createRoomRange(std::nullopt, 101, 106, std), 3);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_rooms"), 6);
}

// The fallback uses the trimmed name, so the code column gets it without the surrounding blanks.
// With neither a name nor a code there is nothing to fall back on, and the save is refused.
TEST(HotelSetupRooms, ATypeTakesItsNameAsCodeWhenItHasNone) {
    HotelFixture hotel;
    HotelSetupService setup(hotel.context());
    RoomType type;
    type.name = " جناح ";
    const std::int64_t id = setup.saveRoomType(type);
    const Row row = hotel.db().query("SELECT * FROM htl_room_types WHERE id = ?", {id}).front();
    EXPECT_EQ(row["code"].toText(), "جناح");
    RoomType nameless;
    EXPECT_EQ(refusalOf([&] { setup.saveRoomType(nameless); }), "اسم النوع مطلوب");
    // Saving it again keeps one row with a code of its own.
    type.code = "SUI";
    EXPECT_EQ(setup.saveRoomType(type), id);
    EXPECT_EQ(queryScalar(hotel.db(), "SELECT code FROM htl_room_types WHERE id = ?", {id})->toText(), "SUI");
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_room_types"), 1);
}

TEST(HotelSetupRates, SeasonsAndPlansAreCheckedAndStoredInTheirForm) {
    HotelFixture hotel;
    HotelSetupService setup(hotel.context());
    struct Case {
        const char* name;
        std::string seasonName, from, to, refusal;
    } seasons[] = {
        {"one day", "عيد", "2025-03-10", "2025-03-10", ""},
        {"reversed", "رمضان", "2025-03-10", "2025-03-01", "نهاية الموسم قبل بدايته"},
        {"no name", "  ", "2025-03-01", "2025-03-10", "اسم الموسم مطلوب"},
    };
    // saveSeason takes the name between the two dates. All three are passed as strings, so the
    // compiler will not notice arguments in the wrong order. Equal dates are accepted as a season
    // of one day; an end before the start is not.
    for (const Case& c : seasons)
        EXPECT_EQ(refusalOf([&] { setup.saveSeason(c.from, c.seasonName, c.to); }), c.refusal) << c.name;
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_seasons"), 1);

    // The code is trimmed and put in upper case, " rack2 " becoming RACK2, while the name is
    // trimmed and otherwise kept. Without a partner the column is NULL, and a new plan starts
    // active. An empty code and a blank name are refused with one shared message.
    const std::int64_t plan = setup.saveRatePlan(" rack2 ", "BB", 3, " سعر الشركات ");
    const Row row = hotel.db().query("SELECT * FROM htl_rate_plans WHERE id = ?", {plan}).front();
    EXPECT_EQ(row["code"].toText(), "RACK2");
    EXPECT_EQ(row["name"].toText(), "سعر الشركات");
    EXPECT_EQ(row["meals"].toText(), "BB");
    EXPECT_EQ(row["min_nights"].intValue(), 3);
    EXPECT_TRUE(row["partner_id"].isNull());
    EXPECT_EQ(row["is_active"].intValue(), 1);
    EXPECT_EQ(refusalOf([&] { setup.saveRatePlan("", "RO", 1, "اسم"); }), "رمز السعر واسمه مطلوبان");
    EXPECT_EQ(refusalOf([&] { setup.saveRatePlan("X", "RO", 1, " "); }), "رمز السعر واسمه مطلوبان");
}

// Plan and room type share two price rows here, the general one with a NULL season and the summer
// one. In SQL NULL = NULL is not true, so a plain equality on the season would miss the general
// row and leave the old 350 beside the new 380. The count of 2 rules that out.
TEST(HotelSetupRates, APriceReplacesOnlyItsOwnRowInOneStep) {
    HotelFixture hotel;
    const std::int64_t std = hotel.addRoomType("STD", 300);
    const std::int64_t plan = hotel.addPlan("RACK");
    const std::int64_t summer = hotel.addSeason("الصيف", "2024-06-01", "2024-08-31");
    hotel.addPrice(plan, std, std::nullopt, 350, 0);
    hotel.addPrice(plan, std, summer, 500, 600);
    HotelSetupService setup(hotel.context());

    setup.saveRatePrice(plan, std, std::nullopt, 380, 420);
    // season_id IS NULL is 0 for the summer row and 1 for the general row, so the seasonal price
    // comes first whatever the ids are.
    const Rows rows = hotel.db().query(
        "SELECT season_id, price, weekend_price FROM htl_rate_prices WHERE plan_id = ? ORDER BY season_id IS NULL", {plan});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["price"].toText(), "500.0") << "the season's row stays";
    EXPECT_EQ(rows[1]["price"].toText(), "380.0");
    EXPECT_EQ(rows[1]["weekend_price"].toText(), "420.0");

    // A failing insert leaves the price that was there.
    hotel.db().execute(
        "CREATE TRIGGER htl_test_refuse_price BEFORE INSERT ON htl_rate_prices WHEN NEW.price = 999 "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // The old row must not be gone before the new one is in: if a delete were kept while the
    // insert failed, the query below would find no price where 500 is expected. Both steps
    // therefore have to stand or fall together.
    EXPECT_THROW(setup.saveRatePrice(plan, std, summer, 999, 0), DbException);
    EXPECT_EQ(queryDouble(hotel.db(), "SELECT price FROM htl_rate_prices WHERE season_id = ?", {summer}), 500);
    // A price of 0 is a price: the night costs nothing.
    setup.saveRatePrice(plan, std, std::nullopt, 0, 0);
    // 6 March lies outside the summer season, so the general price applies. The result is its 0
    // and not the 300 given for the room type.
    EXPECT_EQ(setup.nightlyRate("2024-03-06", plan, std), 0);
}

// Returns what execute gives for the insert, which the tests use as the new account's id when they
// compare account_id.
std::int64_t addRevenueAccount(HotelFixture& hotel, const std::string& code) {
    return hotel.db().execute("INSERT INTO accounts (code, name, level, category) VALUES (?, ?, 3, 'revenue')",
                              {code, "إيراد " + code});
}

// The account text is turned into an id before saveTransactionCode runs, which is why 9999 is
// reported even though code and name are empty as well. Inside the save, a missing code or name
// comes next, then the check for a used code. A blank account text means no account and is not an
// error.
TEST(HotelSetupCodes, ACodeIsCheckedAccountFirstThenNameThenUniqueness) {
    HotelFixture hotel;
    const std::int64_t account = addRevenueAccount(hotel, "4105");
    HotelSetupService setup(hotel.context());
    struct Case {
        const char* name;
        std::string account, code, codeName, refusal;
    } cases[] = {
        {"unknown account before everything", "9999", "", "", "الحساب 9999 غير موجود"},
        {"no code", "", " ", "إفطار", "الكود واسمه مطلوبان"},
        {"no name", "4105", "SPA", "", "الكود واسمه مطلوبان"},
        {"new code in lower case", "4105", " spa ", "سبا", ""},
        {"the new code again", "", "SPA", "سبا", "الكود SPA مستخدم"},
        {"a seeded code in other case and blanks", "", " Brkf", "فطور", "الكود BRKF مستخدم"},
    };
    // The cases share one company file and depend on their order: " spa " is stored as SPA, so the
    // SPA that follows finds it in use. " Brkf" likewise becomes BRKF before it is compared with
    // the seeded code.
    for (const Case& c : cases) {
        EXPECT_EQ(refusalOf([&] {
                      TransactionCode code;
                      code.code = c.code;
                      code.name = c.codeName;
                      code.account_id = setup.accountIdForCode(c.account);
                      setup.saveTransactionCode(code);
                  }),
                  c.refusal)
            << c.name;
    }
    const Row row = hotel.db().query("SELECT * FROM htl_trx_codes WHERE code = 'SPA'").front();
    EXPECT_EQ(row["account_id"].intValue(), account);
    EXPECT_EQ(setup.accountCodeOf(account), "4105");
    EXPECT_EQ(setup.accountCodeOf(std::nullopt), "");

    // Saved again unchanged, then with its account cleared.
    TransactionCode again = transactionCodeFromRow(row);
    // The record read from the row carries its id, so the check for a used code does not count SPA
    // against itself.
    EXPECT_EQ(setup.saveTransactionCode(again), row["id"].intValue());
    // Blanks give no account, and the save must write that as NULL; skipping an empty value would
    // keep account 4105 on the code.
    again.account_id = setup.accountIdForCode("  ");
    setup.saveTransactionCode(again);
    EXPECT_TRUE(queryScalar(hotel.db(), "SELECT account_id FROM htl_trx_codes WHERE code = 'SPA'")->isNull());
}

// The catalogue side of a transaction code, in the form the tests compare. salesAccount stays
// empty for a NULL column, so an item without an account is told apart from one that has an id.
struct SavedItem {
    std::string code, name, type, unit;
    double tax = 0, price = 0;
    std::optional<std::int64_t> salesAccount;
};

// Follows item_id from the code to its item and takes the price from item_prices at level 1,
// because the price is not read from the items row itself. front() needs a row, so the code must
// already have its item when this is called.
SavedItem itemOfCode(HotelFixture& hotel, const std::string& code) {
    const Row row = hotel.db()
                        .query("SELECT i.*, (SELECT price FROM item_prices p WHERE p.item_id = i.id AND p.level = 1) "
                               "AS level1 FROM items i JOIN htl_trx_codes c ON c.item_id = i.id WHERE c.code = ?",
                               {code})
                        .front();
    SavedItem item{row["code"].toText(), row["name"].toText(), row["item_type"].toText(), row["unit1"].toText(),
                   toDoubleOrZero(row["tax_rate"]), toDoubleOrZero(row["level1"]), std::nullopt};
    if (!row["sales_account_id"].isNull()) item.salesAccount = row["sales_account_id"].intValue();
    return item;
}

// A hotel manager keeps the codes' items without the catalogue right: the code is saved as the seeded role.
TEST(HotelSetupCodes, TheHotelManagerRoleSavesACodeWithItsItem) {
    HotelFixture hotel;
    const DefaultRole* manager = findDefaultRole("مدير فندق");
    ASSERT_NE(manager, nullptr);
    const std::set<std::string> keys(manager->keys.begin(), manager->keys.end());
    // These two checks are the premise of the test: the role must hold hotel.setup and lack
    // items.edit. If the role gained the catalogue right, the saves below would pass without
    // showing that hotel.setup is enough, so ASSERT stops the test here.
    ASSERT_TRUE(keys.contains("hotel.setup"));
    ASSERT_FALSE(keys.contains("items.edit"));
    const std::int64_t account = addRevenueAccount(hotel, "4110");
    HotelSetupService setup(hotel.contextWith(keys));

    // Each code is paired with the item its save must leave. The item code is HTL- plus the code
    // in upper case, so suite gives HTL-SUITE. The kind room is sold by the unit ليلة and the
    // other two by خدمة, while item_type is service for all three, the discount included. The VAT
    // rate becomes the tax rate and the account the sales account.
    struct Case {
        std::string code, name, kind;
        double price, vat;
        std::optional<std::int64_t> account;
        SavedItem item;
    } cases[] = {
        {"suite", "ليلة جناح", "room", 900, 15, std::nullopt, {"HTL-SUITE", "ليلة جناح", "service", "ليلة", 15, 900}},
        {"LNDR", "غسيل", "service", 25, 15, account, {"HTL-LNDR", "غسيل", "service", "خدمة", 15, 25, account}},
        {"CMP", "خصم مجاملة", "discount", 0, 0, std::nullopt, {"HTL-CMP", "خصم مجاملة", "service", "خدمة", 0, 0}},
    };
    for (const Case& c : cases) {
        TransactionCode code;
        code.code = c.code;
        code.name = c.name;
        code.kind = c.kind;
        code.price = c.price;
        code.vat_rate = c.vat;
        code.account_id = c.account;
        setup.saveTransactionCode(code);
        const SavedItem item = itemOfCode(hotel, code.code);
        EXPECT_EQ(item.code, c.item.code);
        EXPECT_EQ(item.name, c.item.name);
        EXPECT_EQ(item.type, c.item.type);
        EXPECT_EQ(item.unit, c.item.unit) << c.code;
        EXPECT_EQ(item.tax, c.item.tax) << c.code;
        EXPECT_EQ(item.price, c.item.price) << c.code;
        EXPECT_EQ(item.salesAccount, c.item.salesAccount) << c.code;
    }
    // A later save updates the same item.
    TransactionCode lndr = transactionCodeFromRow(hotel.db().query("SELECT * FROM htl_trx_codes WHERE code = 'LNDR'").front());
    // The dereference relies on the loop above having linked LNDR to an item. The id has to
    // survive the save, because a second item would leave the first one behind with the old price
    // of 25.
    const std::int64_t itemId = *lndr.item_id;
    lndr.price = 30;
    setup.saveTransactionCode(lndr);
    EXPECT_EQ(lndr.item_id, itemId);
    EXPECT_EQ(itemOfCode(hotel, "LNDR").price, 30);
}

// A code whose item cannot be made stays saved without it; saving the same record again completes it.
TEST(HotelSetupCodes, ACodeSavedWithoutItsItemIsCompletedByTheNextSave) {
    HotelFixture hotel;
    hotel.db().execute(
        "CREATE TRIGGER htl_test_refuse_item BEFORE INSERT ON items WHEN NEW.code = 'HTL-SPA' "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    HotelSetupService setup(hotel.context());
    TransactionCode code;
    code.code = "spa";
    code.name = "سبا";
    // The code row is written before its item, and the id is already in the record when the item's
    // insert fails. That id is what lets the next save update SPA; without it the same record
    // would be refused as a code already in use.
    EXPECT_THROW(setup.saveTransactionCode(code), DbException);
    ASSERT_TRUE(code.id);
    EXPECT_TRUE(queryScalar(hotel.db(), "SELECT item_id FROM htl_trx_codes WHERE id = ?", {*code.id})->isNull());
    hotel.db().execute("DROP TRIGGER htl_test_refuse_item");
    EXPECT_EQ(setup.saveTransactionCode(code), *code.id);
    EXPECT_EQ(itemOfCode(hotel, "SPA").code, "HTL-SPA");
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_trx_codes WHERE code = 'SPA'"), 1);
}

// The number of seeded codes is the measure: after the first run there is one HTL- item for each
// of them, and a second run must leave that number alone. ASSERT_GT keeps the comparisons from
// passing on an empty table.
TEST(HotelSetupCodes, TheMissingItemsAreMadeOnceForEveryCode) {
    HotelFixture hotel;
    HotelSetupService setup(hotel.context());
    const std::int64_t seeded = queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_trx_codes");
    ASSERT_GT(seeded, 0);
    setup.ensureTransactionCodeItems();
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_trx_codes WHERE item_id IS NULL"), 0);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM items WHERE code LIKE 'HTL-%'"), seeded);
    EXPECT_EQ(itemOfCode(hotel, "ROOM").unit, "ليلة");
    // Sold through the folio, not from the till's tiles.
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM items WHERE code LIKE 'HTL-%' AND show_in_pos <> 0"), 0);
    // A manager who shows one at the till keeps that choice when the code is saved again.
    hotel.db().execute("UPDATE items SET show_in_pos = 1 WHERE code = 'HTL-ROOM'");
    TransactionCode room = setup.transactionCodeByCode("ROOM");
    // The save updates the linked item but must leave show_in_pos as it finds it. The 0 belongs to
    // the item's creation; writing it on each save would take ROOM off the till again.
    setup.saveTransactionCode(room);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT show_in_pos FROM items WHERE code = 'HTL-ROOM'"), 1);
    setup.ensureTransactionCodeItems();
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM items WHERE code LIKE 'HTL-%'"), seeded);
}

// Every save tests hotel.setup itself, whatever a screen offered; a save for the system (invoicing making a
// code's item) passes.
TEST(HotelSetupRights, EverySaveRefusesWithoutTheSetUpRight) {
    HotelFixture hotel;
    const std::int64_t std = hotel.addRoomType("STD", 300);
    const std::int64_t plan = hotel.addPlan("RACK");
    // The context holds hotel.view, hotel.rates and items.edit, and none of them stands in for
    // hotel.setup, not even hotel.rates for a price. The room type and the plan come from the
    // fixture, because this service would refuse to make them.
    HotelSetupService setup(hotel.contextWith({"hotel.view", "hotel.rates", "items.edit"}));
    const std::string refusal = "لا تملك صلاحية: إعداد الفندق: الغرف والأنواع والأكواد والسياسات";
    // Each entry wraps one save, so a single loop can demand the same refusal text from all of
    // them. The counts after the loop then show that the refusal came before anything was written.
    struct Case {
        const char* name;
        std::function<void()> save;
    } cases[] = {
        {"room", [&] { HotelRoom r = roomNumbered("101", std); setup.saveRoom(r); }},
        {"type", [&] { RoomType t; t.name = "جناح"; setup.saveRoomType(t); }},
        {"range", [&] { setup.createRoomRange(std::nullopt, 101, 102, std); }},
        {"season", [&] { setup.saveSeason("2024-06-01", "الصيف", "2024-08-31"); }},
        {"plan", [&] { setup.saveRatePlan("CORP", "RO", 1, "شركات"); }},
        {"price", [&] { setup.saveRatePrice(plan, std, std::nullopt, 300, 0); }},
        {"code", [&] { TransactionCode c; c.code = "X"; c.name = "س"; setup.saveTransactionCode(c); }},
        {"missing items", [&] { setup.ensureTransactionCodeItems(); }},
        {"row", [&] { setup.saveSetupRow("htl_seasons", std::nullopt, {{"name", "x"}, {"from_date", "a"}, {"to_date", "b"}}); }},
    };
    for (const Case& c : cases) EXPECT_EQ(refusalOf(c.save), refusal) << c.name;
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_rooms"), 0);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_rate_prices"), 0);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_trx_codes WHERE item_id IS NOT NULL"), 0);
    // The same service object, which has just refused this call, fills the missing items when the
    // actor is HotelActor::system. The argument sets the user's rights aside for this one call;
    // left out, they are tested.
    setup.ensureTransactionCodeItems(HotelActor::system);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_trx_codes WHERE item_id IS NULL"), 0);
}

// Table and column names cannot be bound with ?, so they have to match names the service knows.
// The columns must agree in name, number and order: the right three in another order are refused
// just like a list with id in it or one that is too short. The exception is std::invalid_argument
// and not ValidationError, which marks a mistake in the calling code and not in what a user typed.
TEST(HotelSetupRows, OnlyTheSetUpTablesWithTheirOwnColumnsAreWritten) {
    HotelFixture hotel;
    HotelSetupService setup(hotel.context());
    struct Case {
        const char* name;
        std::string table;
        ValueMap columns;
    } cases[] = {
        {"another table", "users", {{"name", "x"}, {"from_date", "a"}, {"to_date", "b"}}},
        {"a table name carrying SQL", "htl_seasons; DROP TABLE items", {{"name", "x"}, {"from_date", "a"}, {"to_date", "b"}}},
        {"a column of its own", "htl_seasons", {{"name", "x"}, {"from_date", "a"}, {"id", 5}}},
        {"columns out of order", "htl_seasons", {{"from_date", "a"}, {"name", "x"}, {"to_date", "b"}}},
        {"a column missing", "htl_room_types", {{"code", "x"}, {"name", "y"}}},
    };
    for (const Case& c : cases)
        EXPECT_THROW(setup.saveSetupRow(c.table, std::nullopt, c.columns), std::invalid_argument) << c.name;
    const std::int64_t id =
        setup.saveSetupRow("htl_seasons", std::nullopt, {{"name", "الحج"}, {"from_date", "2024-06-10"}, {"to_date", "2024-06-20"}});
    // With an id the same call updates that row and returns the id it was given.
    EXPECT_EQ(setup.saveSetupRow("htl_seasons", id, {{"name", "الحج"}, {"from_date", "2024-06-11"}, {"to_date", "2024-06-20"}}), id);
    EXPECT_EQ(queryScalar(hotel.db(), "SELECT from_date FROM htl_seasons WHERE id = ?", {id})->toText(), "2024-06-11");
}

}  // namespace
}  // namespace tesvar
