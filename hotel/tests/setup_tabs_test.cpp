// What the four set-up tabs show and how their dialogs read what was typed, over a real company file.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text/translation.h"
#include "access/audit/audit_log.h"
#include "access/settings/settings_store.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hotel/setup/setup_tabs.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// Gives the message of a refused input, or an empty string when no ValidationError is thrown.
// Database errors and other exceptions are not caught here and fail the test that calls it.
std::string tabRefusalOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return {};
}

TEST(HotelSetupRoomsTab, TheTablesCountEveryRoomOfATypeAndTheButtonsNeedAType) {
    HotelFixture hotel;
    HotelSetupState screen;
    screen.reload(hotel.context());
    // A room needs a type, so with no type in the file the buttons stay off. RoomsTabState works
    // on the data of the last reload, which is why the test reloads and builds a new state after
    // adding rows.
    EXPECT_FALSE(RoomsTabState(screen.data()).canAddRooms());

    const std::int64_t std = hotel.addRoomType("STD", 300, 1);
    const std::int64_t suite = hotel.addRoomType("SUI", 1250.5, 2, false);
    hotel.addRoom("101", std, {.floor = "1"});
    hotel.addRoom("102", std, {.floor = "1", .active = false, .hkStatus = "dirty"});
    hotel.addRoom("201", suite, {.floor = "2"});
    screen.reload(hotel.context());
    const RoomsTabState tab(screen.data());
    ASSERT_TRUE(tab.canAddRooms());
    const auto types = tab.typeRows();
    ASSERT_EQ(types.size(), 2u);
    // Rates are shown with two decimals and a comma for thousands, 1250.5 becoming 1,250.50. The
    // room count is a text like the other cells and covers rooms 101 and 102.
    EXPECT_EQ(types[0].name, "STD");
    EXPECT_EQ(types[0].capacity, "2");
    EXPECT_EQ(types[0].baseRate, "300.00");
    EXPECT_EQ(types[0].roomCount, "2") << "the inactive room counts too";
    EXPECT_EQ(types[1].baseRate, "1,250.50");
    EXPECT_FALSE(types[1].active);
    const auto rooms = tab.roomRows();
    ASSERT_EQ(rooms.size(), 3u);
    EXPECT_EQ(rooms[1].number, "102");
    // The stored words are turned into labels: dirty is shown as متسخة and clean as نظيفة, the
    // state of a fixture room when none is given.
    EXPECT_EQ(rooms[1].cleanliness, "متسخة");
    EXPECT_EQ(rooms[0].cleanliness, "نظيفة");
    EXPECT_FALSE(rooms[1].active);
    EXPECT_EQ(rooms[2].typeName, "SUI");

    // A new room starts as clean and with the first type of the list, and the range dialog below
    // offers the same type, so neither opens without one.
    const HotelRoom fresh = tab.newRoom();
    EXPECT_EQ(fresh.type_id, std);
    EXPECT_EQ(fresh.hk_status, "clean");
    EXPECT_EQ(RoomsTabState::roomTitle(std::nullopt), "غرفة جديدة");
    EXPECT_EQ(RoomsTabState::roomTitle(screen.data().rooms[0]), "الغرفة 101");
    EXPECT_EQ(RoomsTabState::roomTypeTitle(std::nullopt), "نوع غرفة جديد");
    EXPECT_EQ(RoomsTabState::roomTypeTitle(screen.data().roomTypes[0]), "نوع الغرفة");
    EXPECT_EQ(tab.rangeInput().typeId, std);
    // Arabic counts in several forms: one and two rooms have wording of their own without a digit,
    // 3 to 10 take the plural غرف, and from 11 the singular غرفة returns. 9 and 11 stand on either
    // side of that change.
    for (const auto& [count, text] : std::vector<std::pair<int, std::string>>{
             {1, "أُضيفت غرفة واحدة"}, {2, "أُضيفت غرفتان"}, {3, "أُضيفت 3 غرف"}, {9, "أُضيفت 9 غرف"}, {11, "أُضيفت 11 غرفة"}}) {
        EXPECT_EQ(RoomsTabState::rangeToast(count), text);
        EXPECT_NE(translateToEnglish(text), text) << "an English form for " << text;
    }
}

TEST(HotelSetupRoomsTab, TheDialogsReadWhatWasTyped) {
    // A number that cannot be read does not stop this dialog: capacity x falls back to 2, 2.5 also
    // ends as 2, and an empty base rate becomes 0.
    struct Case {
        const char* name;
        RoomTypeEditorInput input;
        std::int64_t capacity;
        double baseRate;
    } cases[] = {
        {"numbers", {"مزدوجة", "Double", "3", "450.5", true}, 3, 450.5},
        {"capacity not a whole number", {"مزدوجة", "", "x", "450", true}, 2, 450},
        {"capacity with a fraction", {"مزدوجة", "", "2.5", "450", true}, 2, 450},
        {"empty base rate", {"مزدوجة", "", "2", "", true}, 2, 0},
    };
    for (const Case& c : cases) {
        const RoomType type = RoomsTabState::readRoomType(RoomsTabState::newRoomType(), c.input);
        EXPECT_EQ(type.capacity, c.capacity) << c.name;
        EXPECT_EQ(type.base_rate, c.baseRate) << c.name;
    }
    // A blank English name becomes no value instead of an empty text, while the name itself is
    // trimmed.
    const RoomType english = RoomsTabState::readRoomType({}, {" مزدوجة ", "  ", "2", "1", false});
    EXPECT_EQ(english.name, "مزدوجة");
    EXPECT_FALSE(english.name_en);
    EXPECT_FALSE(english.is_active);

    HotelRoom loaded;
    loaded.id = 4;
    loaded.type_id = 7;
    loaded.hk_status = "dirty";
    // readRoom starts from the loaded record and lays the typed fields over it, so what the dialog
    // does not edit, such as the dirty state, survives. Blank notes become no value.
    const HotelRoom room = RoomsTabState::readRoom(loaded, {" 101 ", " 1 ", "  ", std::nullopt, true});
    EXPECT_EQ(room.room_no, " 101 ") << "the service trims the number and names it as stored";
    EXPECT_EQ(room.floor, "1");
    EXPECT_FALSE(room.notes);
    EXPECT_EQ(room.type_id, 7) << "choosing no type keeps the room's";
    EXPECT_EQ(room.hk_status, "dirty");

    HotelFixture hotel;
    const std::int64_t std = hotel.addRoomType("STD", 300);
    hotel.addRoom("105", std);
    // The empty floor text counts as no floor given, so the floor is worked out from the number:
    // 110 / 100 is 1. Of the ten numbers 105 already exists, which leaves 9.
    EXPECT_EQ(RoomsTabState::saveRange(hotel.context(), {"101", "110", "", std}), 9);
    EXPECT_EQ(tabRefusalOf([&] { RoomsTabState::saveRange(hotel.context(), {"x", "110", "", std}); }), "");
    EXPECT_EQ(queryScalar(hotel.db(), "SELECT floor FROM htl_rooms WHERE room_no = '110'")->toText(), "1");
}

TEST(HotelSetupRatesTab, TheGridShowsThePricesOfTheSelectedSeasonElseTheBaseRate) {
    HotelFixture hotel;
    // Turns off whatever plans the file starts with, so the screen first has no active plan and
    // CORP is later the single chip.
    hotel.db().execute("UPDATE htl_rate_plans SET is_active = 0");
    HotelSetupState screen;
    screen.reload(hotel.context());
    EXPECT_FALSE(RatesTabState(screen).showsGrid()) << "no active plan: no grid";

    const std::int64_t std = hotel.addRoomType("STD", 300, 1);
    const std::int64_t suite = hotel.addRoomType("SUI", 900, 2);
    // A minimum stay that is not a number is stored as 1 night, and the code is trimmed and put in
    // upper case.
    RatesTabState::saveRatePlan(hotel.context(), {.code = " corp ", .name = "شركات", .meals = "BB", .minNights = "x"});
    screen.reload(hotel.context());
    const RatesTabState rates(screen);
    ASSERT_TRUE(rates.showsGrid()) << "the new plan is selected";
    ASSERT_EQ(rates.planChips().size(), 1u);
    EXPECT_EQ(rates.planChips()[0].label, "CORP — شركات");
    EXPECT_TRUE(rates.planChips()[0].selected);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT min_nights FROM htl_rate_plans WHERE code = 'CORP'"), 1);
    auto grid = rates.gridRows();
    ASSERT_EQ(grid.size(), 2u);
    EXPECT_EQ(grid[0].nightly, "— (الأساسي 300.00)");
    EXPECT_EQ(grid[0].weekend, "—");
    // Before a price exists, the price dialog starts from the type's base rate, 300.0, and a
    // weekend price of 0, although the grid shows dashes in their place.
    EXPECT_EQ(RatesTabState::priceInput(grid[0]).price, "300.0");
    EXPECT_EQ(RatesTabState::priceInput(grid[0]).weekend, "0");
    EXPECT_EQ(RatesTabState::priceTitle(grid[1].type), "سعر SUI");

    // Kept to check that the next reload holds on to the selected plan.
    const std::int64_t plan = *screen.selectedPlan;
    const std::int64_t hajj = RatesTabState::saveSeason(hotel.context(), {"الحج", "2024-06-10", "2024-06-20"});
    // STD gets a general price and a Hajj price, SUI just a general one. With Hajj selected, SUI
    // therefore shows its base rate of 900 and not the general 1000: the grid looks at the
    // selected season alone. A weekend price of 0, typed or left empty, is shown as a dash.
    RatesTabState::savePrice(hotel.context(), plan, std, std::nullopt, {"350", ""});
    RatesTabState::savePrice(hotel.context(), plan, suite, std::nullopt, {"1000", "1200"});
    RatesTabState::savePrice(hotel.context(), plan, std, hajj, {"700", "0"});
    screen.reload(hotel.context());
    EXPECT_EQ(screen.selectedPlan, plan);

    struct Case {
        std::optional<std::int64_t> season;
        std::vector<std::pair<std::string, std::string>> cells;  // nightly, weekend per type
    } cases[] = {
        {std::nullopt, {{"350.00", "—"}, {"1,000.00", "1,200.00"}}},
        {hajj, {{"700.00", "—"}, {"— (الأساسي 900.00)", "—"}}},
    };
    for (const Case& c : cases) {
        // The selection lives in the screen state, and the prices of both views are already
        // loaded, so changing it and building a new RatesTabState is enough without another
        // reload.
        screen.selectedSeason = c.season;
        grid = RatesTabState(screen).gridRows();
        ASSERT_EQ(grid.size(), c.cells.size());
        for (std::size_t i = 0; i < grid.size(); ++i) {
            EXPECT_EQ(grid[i].nightly, c.cells[i].first) << i;
            EXPECT_EQ(grid[i].weekend, c.cells[i].second) << i;
        }
    }
    // The loop ended with the Hajj season selected, so the general price, which is the first chip,
    // is unselected here.
    const auto chips = RatesTabState(screen).seasonChips();
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0].label, "السعر العام");
    EXPECT_FALSE(chips[0].selected);
    EXPECT_EQ(chips[1].label, "الحج (2024-06-10 ← 2024-06-20)");
    EXPECT_TRUE(chips[1].selected);

    // A new season is offered with a span of 30 days: 5 March plus 30 days is 4 April.
    const SeasonInput start = RatesTabState::seasonInput(hotel.context());
    EXPECT_EQ(start.from, "2024-03-05");
    EXPECT_EQ(start.to, "2024-04-04");
}

// A price left empty or mistyped is refused, never stored as a free night; a 0 typed on purpose is a price.
TEST(HotelSetupRatesTab, ANightlyPriceMustBeANumber) {
    // The two fields differ when empty: no weekend price means 0, while no nightly price is
    // refused. A text that is not a number is refused in either field, each with its own message.
    // The comma separates thousands, so 1,250.5 reads as 1250.5.
    struct Case {
        const char* name;
        RatePriceInput input;
        std::string refusal;
        double price, weekend;
    } cases[] = {
        {"both", {"350", "420"}, "", 350, 420},
        {"weekend empty", {"350", ""}, "", 350, 0},
        {"weekend 0", {"350", "0"}, "", 350, 0},
        {"a complimentary rate", {"0", ""}, "", 0, 0},
        {"with a thousands comma", {"1,250.5", ""}, "", 1250.5, 0},
        {"price empty", {"", "420"}, "أدخل سعر الليلة", 0, 0},
        {"price blank", {"  ", ""}, "أدخل سعر الليلة", 0, 0},
        {"price not a number", {"abc", ""}, "أدخل سعر الليلة", 0, 0},
        {"weekend not a number", {"350", "abc"}, "أدخل رقماً", 0, 0},
    };
    for (const Case& c : cases) {
        // Keeps its zeros when readPrice throws, which is what the refused cases list as price and
        // weekend.
        std::pair<double, double> read{0, 0};
        EXPECT_EQ(tabRefusalOf([&] { read = RatesTabState::readPrice(c.input); }), c.refusal) << c.name;
        EXPECT_EQ(read.first, c.price) << c.name;
        EXPECT_EQ(read.second, c.weekend) << c.name;
    }
    HotelFixture hotel;
    const std::int64_t std = hotel.addRoomType("STD", 300);
    const std::int64_t plan = hotel.addPlan("RACK");
    hotel.addPrice(plan, std, std::nullopt, 350);
    EXPECT_EQ(tabRefusalOf([&] { RatesTabState::savePrice(hotel.context(), plan, std, std::nullopt, {"", ""}); }),
              "أدخل سعر الليلة");
    EXPECT_EQ(queryDouble(hotel.db(), "SELECT price FROM htl_rate_prices WHERE plan_id = ?", {plan}), 350)
        << "the refused price leaves the stored one";
}

TEST(HotelSetupCodesTab, TheListAndTheDialogShowTheCodeAsTheCatalogueWillSellIt) {
    HotelFixture hotel;
    hotel.db().execute("INSERT INTO accounts (code, name, level, category) VALUES ('4105', 'إيراد الإفطار', 3, 'revenue')");
    const HotelContext context = hotel.context();
    TransactionCodeInput input;
    // The input has gaps on purpose: the empty price becomes 0, the unreadable VAT falls back to
    // 15 and the empty kind to service. The account is typed as a code and kept as an id, so
    // readCode needs the context to look it up.
    input.code = " spa ";
    input.name = " إفطار ";
    input.price = "";
    input.vat = "abc";
    input.account = "4105";
    input.kind = "";
    TransactionCode code = CodesTabState::readCode(context, CodesTabState::newCode(), input);
    EXPECT_EQ(code.code, "SPA");
    EXPECT_EQ(code.name, "إفطار");
    EXPECT_EQ(code.price, 0);
    EXPECT_EQ(code.vat_rate, 15);
    EXPECT_EQ(code.kind, "service");
    ASSERT_TRUE(code.account_id);
    input.account = "9999";
    input.code = "";
    // The code is empty too, yet the message is about the account: it is resolved while the input
    // is read, before a save could ask for the code.
    EXPECT_EQ(tabRefusalOf([&] { CodesTabState::readCode(context, {}, input); }), "الحساب 9999 غير موجود");
    CodesTabState::saveCode(context, code);
    hotel.db().execute("UPDATE htl_trx_codes SET kind = 'tax' WHERE code = 'MUNI'");

    HotelSetupState screen;
    screen.reload(context);
    const auto rows = CodesTabState(screen.data()).rows();
    // Returns empty cells for a code that is not listed, so a missing row shows up as a failed
    // comparison.
    auto rowOf = [&](const std::string& c) {
        for (const CodeRowCells& row : rows)
            if (row.code == c) return row;
        return CodeRowCells{};
    };
    EXPECT_EQ(rowOf("ROOM").kind, "إقامة");
    EXPECT_EQ(rowOf("ROOM").muni, "✓");
    // ROOM comes with the file and has no item yet, while SPA went through saveCode, which made
    // its item. The two signs in the item column tell these states apart.
    EXPECT_EQ(rowOf("ROOM").item, "⏳") << "saved before its item";
    EXPECT_EQ(rowOf("DISC").kind, "خصم");
    EXPECT_EQ(rowOf("MUNI").kind, "tax") << "an unknown kind is shown as stored";
    EXPECT_EQ(rowOf("SPA").kind, "خدمة");
    EXPECT_EQ(rowOf("SPA").price, "—");
    EXPECT_EQ(rowOf("SPA").vat, "15");
    EXPECT_EQ(rowOf("SPA").item, "🔗");
    EXPECT_EQ(rowOf("SPA").active, "✓");

    TransactionCode stored;
    for (const TransactionCode& c : screen.data().codes)
        if (c.code == "SPA") stored = c;
    // The dialog turns the account id back into its code and shows the stored numbers, so the
    // price is 0.0 where the list has a dash, and VAT is 15.0 where the list has 15.
    const TransactionCodeInput shown = CodesTabState::codeInput(context, stored);
    EXPECT_EQ(shown.account, "4105");
    EXPECT_EQ(shown.price, "0.0");
    EXPECT_EQ(shown.vat, "15.0");
    EXPECT_EQ(CodesTabState::codeTitle(stored), "كود SPA");
    EXPECT_EQ(CodesTabState::codeTitle(std::nullopt), "كود عملية جديد");

    CodesTabState::createMissingItems(context);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_trx_codes WHERE item_id IS NULL"), 0);
}

// Pairs a SettingsStore with the audit gateway for the length of one test. setAuditGateway sets
// shared state, so the destructor puts it back to nullptr; otherwise the audit log would keep
// pointing at a fixture that is gone. Declare it after the HotelFixture, so that it is destroyed
// first.
class PoliciesStore {
public:
    explicit PoliciesStore(HotelFixture& hotel) : store(hotel.gateway()) { setAuditGateway(hotel.gateway()); }
    ~PoliciesStore() { setAuditGateway(nullptr); }
    SettingsStore store;
};

TEST(HotelSetupPoliciesTab, AnUnchangedSaveWritesTheDefaultsInTheirStoredForm) {
    HotelFixture hotel;
    PoliciesStore settings(hotel);
    const HotelPolicies shown = PoliciesTabState::read(*settings.store.snapshot());
    EXPECT_TRUE(shown.ratesIncludeVat);
    EXPECT_TRUE(shown.requireClean);
    EXPECT_TRUE(shown.requireId);
    EXPECT_EQ(shown.muniRate, "0");
    EXPECT_EQ(shown.overbookPct, "0");
    EXPECT_EQ(shown.checkinTime, "14:00");
    EXPECT_EQ(shown.checkoutTime, "12:00");
    EXPECT_EQ(shown.noShowCharge, "none");

    // Saving writes all eight keys, including those the user left alone. The percents change form
    // on the way, the shown 0 being stored as 0.0. The query below sorts by key, so the expected
    // pairs stand in alphabetical order.
    PoliciesTabState::save(hotel.context(), settings.store, shown);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"hotel.checkin_time", "14:00"}, {"hotel.checkout_time", "12:00"}, {"hotel.muni_rate", "0.0"},
        {"hotel.no_show_charge", "none"}, {"hotel.overbook_pct", "0.0"},  {"hotel.rates_include_vat", "1"},
        {"hotel.require_clean", "1"},     {"hotel.require_id", "1"}};
    std::vector<std::pair<std::string, std::string>> stored;
    for (const Row& row : hotel.db().query("SELECT k, v FROM settings WHERE k LIKE 'hotel.%' ORDER BY k"))
        stored.emplace_back(row["k"].toText(), row["v"].toText());
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(getSetting(*settings.store.snapshot(), "hotel.muni_rate"), "0.0") << "the map has them too";
    // None of the keys had a stored value before, so each of the eight counts as a change.
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM audit_log WHERE action = 'settings'"), 8);

    // Only the changed keys leave an audit row.
    HotelPolicies changed = PoliciesTabState::read(*settings.store.snapshot());
    changed.muniRate = "15";
    changed.checkinTime = " 15:00 ";
    changed.noShowCharge = "first_night";
    // Three values differ, so the audit rows go from 8 to 11. The other five must give exactly
    // their stored text again: an overbooking percent read as 0.0 and written as 0 would count as
    // a change.
    PoliciesTabState::save(hotel.context(), settings.store, changed);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM audit_log WHERE action = 'settings'"), 11);
    EXPECT_EQ(getSetting(*settings.store.snapshot(), "hotel.muni_rate"), "15.0");
    EXPECT_EQ(getSetting(*settings.store.snapshot(), "hotel.checkin_time"), "15:00");
    EXPECT_EQ(getSetting(*settings.store.snapshot(), "hotel.no_show_charge"), "first_night");
    const HotelPolicies reread = PoliciesTabState::read(*settings.store.snapshot());
    EXPECT_EQ(reread.muniRate, "15.0");
}

TEST(HotelSetupPoliciesTab, ThePercentsAreStoredAsDecimalTextsOrRefused) {
    // The two percents part ways on a bad text: an unreadable muniRate is refused, while an
    // unreadable overbookPct is stored as 0.0. Left empty, both become 0.0.
    struct Case {
        const char* name;
        std::string muni, overbook, refusal, storedMuni, storedOverbook;
    } cases[] = {
        {"whole numbers", "15", "5", "", "15.0", "5.0"},
        {"fractions", "2.5", "10.25", "", "2.5", "10.25"},
        {"empty fee", "", "", "", "0.0", "0.0"},
        {"fee not a number", "abc", "5", "أدخل رقماً", "", ""},
        {"overbooking not a number", "5", "abc", "", "5.0", "0.0"},
    };
    for (const Case& c : cases) {
        HotelPolicies p;
        p.muniRate = c.muni;
        p.overbookPct = c.overbook;
        std::vector<std::pair<std::string, std::string>> stored;
        EXPECT_EQ(tabRefusalOf([&] { stored = PoliciesTabState::storedForm(p); }), c.refusal) << c.name;
        // A refused case leaves stored empty, so the indexed checks below must not run for it.
        if (!c.refusal.empty()) continue;
        ASSERT_EQ(stored.size(), 8u);
        // These checks go by position, so they rely on the fixed order in which storedForm lists
        // its pairs.
        EXPECT_EQ(stored[0].first, "hotel.rates_include_vat");
        EXPECT_EQ(stored[4], (std::pair<std::string, std::string>{"hotel.muni_rate", c.storedMuni})) << c.name;
        EXPECT_EQ(stored[5], (std::pair<std::string, std::string>{"hotel.overbook_pct", c.storedOverbook})) << c.name;
    }
    // A company that saved "0" for a box shows it unticked.
    SettingsMap settings{{"hotel.require_id", "0"}, {"hotel.rates_include_vat", "yes"}};
    const HotelPolicies read = PoliciesTabState::read(settings);
    // A ticked box is stored as 1, and the text yes reads as unticked just like 0. An absent key
    // keeps its default, which for requireClean is ticked.
    EXPECT_FALSE(read.requireId);
    EXPECT_FALSE(read.ratesIncludeVat);
    EXPECT_TRUE(read.requireClean);
}

TEST(HotelSetupPoliciesTab, SavingNeedsTheSetUpRightAndWritesNothingWithoutIt) {
    HotelFixture hotel;
    PoliciesStore settings(hotel);
    HotelPolicies p;
    p.muniRate = "15";
    // The rate is a valid number here, so the refusal comes from the missing right; further down
    // the right is there and the number is bad. Both times no hotel key is stored, so the checks
    // have to come before the first write and a refused save leaves no part of itself behind.
    EXPECT_NE(tabRefusalOf([&] { PoliciesTabState::save(hotel.contextWith({"hotel.view"}), settings.store, p); }), "");
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM settings WHERE k LIKE 'hotel.%'"), 0);
    p.muniRate = "abc";
    EXPECT_EQ(tabRefusalOf([&] { PoliciesTabState::save(hotel.context(), settings.store, p); }), "أدخل رقماً");
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM settings WHERE k LIKE 'hotel.%'"), 0);
}

}  // namespace
}  // namespace tesvar
