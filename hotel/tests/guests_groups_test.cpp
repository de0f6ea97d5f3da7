// Guests and groups on a real company file: the card's save with its identity numbers (a known number never
// takes another guest over), the search, the group's refusals in their order and its one transaction, and
// the rights each needs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hotel/booking/group_booking_state.h"
#include "hotel/booking/guest_card_state.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/tests/folio_test_support.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::refusalOf;
using testing::tablesState;

// The guest table as one comparable value. Tests take it before a call that must be refused and
// compare it afterwards, so an added row or a half-finished save shows as a difference.
std::string guestTables(HotelFixture& hotel) { return tablesState(hotel, {"htl_guests"}); }
// Covers reservations, folios and the change log beside the two group tables, because creating a
// group writes stays as well. A row left in any of the five after a refusal breaks the comparison.
std::string groupTables(HotelFixture& hotel) {
    return tablesState(hotel, {"htl_groups", "htl_group_blocks", "htl_reservations", "htl_folios", "htl_changes"});
}

// Builds a guest in memory with no id, so saving it adds a new row. A missing number (nullopt), an
// empty one and one of blanks are different inputs here, and the tests use all three.
HotelGuest cardGuest(const std::string& name, std::optional<std::string> idNo = std::nullopt) {
    HotelGuest g;
    g.name = name;
    g.id_no = std::move(idNo);
    return g;
}

// The code is built from the row's id, so it can only be written by a second statement after the
// insert. For id 12 it becomes "G12". Both statements must stand or fall together, which the
// second half of the test forces.
TEST(GuestSave, ANewGuestIsTrimmedAndCodedByItsIdInOneUnit) {
    HotelFixture hotel;
    ReservationService service(hotel.context());
    HotelGuest g = cardGuest("  سالم العتيبي ", std::string("   "));
    g.mobile = " 0551234567 ";
    g.vip = true;
    // The guest is passed by reference, and the save writes the new id and code back into it. The
    // caller can go on using the same object without loading it again.
    const std::int64_t id = service.saveGuest(g);
    EXPECT_EQ(g.id, id);
    EXPECT_EQ(g.code, "G" + std::to_string(id));
    const Row row = hotel.db().query("SELECT * FROM htl_guests WHERE id = ?", {id})[0];
    EXPECT_EQ(row.text("name"), "سالم العتيبي");
    EXPECT_TRUE(row["id_no"].isNull()) << "a blank identity number is stored as NULL";
    EXPECT_EQ(row.text("mobile"), "0551234567");
    EXPECT_EQ(row.text("code"), "G" + std::to_string(id));
    // The test never sets a gender, so this value comes from the record's default.
    EXPECT_EQ(row.text("gender"), "male");
    EXPECT_EQ(row["vip"].intValue(), 1);
    EXPECT_EQ(row["blacklisted"].intValue(), 0);
    EXPECT_EQ(row.text("created_at"), hotel.now);

    // A failure on the code's UPDATE leaves no guest without a code behind.
    auto failing = std::make_shared<testing::FailOnceGateway>(hotel.db(), "UPDATE htl_guests SET code");
    // Taken after the first save, so the snapshot holds one guest. The insert of the second guest
    // has to be undone for the tables to match again.
    const std::string before = guestTables(hotel);
    HotelGuest other = cardGuest("ضيف");
    EXPECT_THROW(ReservationService(hotel.contextOn(failing)).saveGuest(other), DbException);
    EXPECT_EQ(guestTables(hotel), before);
    // The object in memory must be rolled back with the row. If it kept an id, a retry would look
    // like the edit of a known guest whose row does not exist.
    EXPECT_FALSE(other.id);
}

// Follows one number through both doors: the service refuses it with a message, while the card
// also learns who holds it and can open that guest instead.
TEST(GuestSave, IdentityNumbersStayUniqueWithoutTakingAGuestOver) {
    HotelFixture hotel;
    ReservationService service(hotel.context());
    HotelGuest known = cardGuest("أحمد", std::string("1012345678"));
    const std::int64_t knownId = service.saveGuest(known);
    HotelGuest noId1 = cardGuest("بلا هوية 1", std::string(""));
    HotelGuest noId2 = cardGuest("بلا هوية 2");
    service.saveGuest(noId1);
    service.saveGuest(noId2);  // two guests without a number never clash

    // An empty id means a new card, a filled one means the edit of a known guest. The refusal is
    // compared as the whole message.
    struct Case {
        const char* what;
        std::optional<std::int64_t> id;
        std::string idNo;
        std::string refusal;
    };
    // A second guest with a number of his own. The last case needs a real id that is not the
    // holder of the contested number.
    HotelGuest existing = cardGuest("خالد", std::string("2000000001"));
    const std::int64_t existingId = service.saveGuest(existing);
    // The two clashes are worded differently: a new card is told the holder's code, an edit only
    // that another guest has the number. The padded " 1012345678 " must still clash, so the number
    // is trimmed before it is compared.
    const std::vector<Case> cases = {
        {"a blank name", std::nullopt, "", kGuestNameRequired},
        {"a new card with a known number", std::nullopt, " 1012345678 ",
         "رقم الهوية 1012345678 مسجّل للنزيل G" + std::to_string(knownId)},
        {"a known guest given another's number", existingId, "1012345678", "رقم الهوية 1012345678 مسجّل لنزيلٍ آخر"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = guestTables(hotel);
        // The name is chosen from the expected refusal: the first case gets blanks, the others a
        // proper name, so that they get past the name check and reach the identity check.
        HotelGuest g = cardGuest(c.refusal == kGuestNameRequired ? "   " : "منتحل", c.idNo);
        g.id = c.id;
        if (c.id) g.code = "G" + std::to_string(*c.id);
        EXPECT_EQ(refusalOf([&] { service.saveGuest(g); }), c.refusal);
        EXPECT_EQ(guestTables(hotel), before) << "nobody's identity record is touched";
    }

    // The card offers the known guest; opened, its save updates it and keeps its code.
    GuestCardState card(std::nullopt, "منتحل");
    card.idNo = "1012345678";
    std::optional<std::int64_t> takenBy;
    // On a clash the save both throws and fills takenBy with the holder's id. The exception alone
    // would not tell the card which guest to offer.
    EXPECT_THROW(GuestCardState::save(hotel.context(), card.record(), takenBy), GuestIdTakenError);
    ASSERT_EQ(takenBy, knownId);
    // Opening replaces what was typed with the stored guest, id included. The typed name is gone
    // afterwards, and the next save is an update of that guest instead of a new card.
    card.openGuest(*service.loadGuest(knownId));
    EXPECT_EQ(card.title(), "بطاقة النزيل");
    EXPECT_EQ(card.name, "أحمد");
    card.mobile = "0559999999";
    EXPECT_EQ(GuestCardState::save(hotel.context(), card.record(), takenBy), knownId);
    const Row row = hotel.db().query("SELECT code, mobile, name FROM htl_guests WHERE id = ?", {knownId})[0];
    EXPECT_EQ(row.text("code"), "G" + std::to_string(knownId));
    EXPECT_EQ(row.text("mobile"), "0559999999");
    // One row still carries the number, so the save through the opened card did not add a second
    // guest.
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_guests WHERE id_no = '1012345678'"), 1);

    // The card's birth date: a typed date is kept as yyyy-MM-dd, anything else is refused unwritten.
    GuestCardState born(std::nullopt, "مولود");
    // Day comes before month: 5/3/1990 is the fifth of March and is stored as 1990-03-05.
    born.birthDate = "5/3/1990";
    const std::int64_t bornId = GuestCardState::save(hotel.context(), born.record(), takenBy);
    EXPECT_EQ(hotel.db().query("SELECT birth_date FROM htl_guests WHERE id = ?", {bornId})[0].text("birth_date"),
              "1990-03-05");
    // The card was never given the id of the guest just saved, so a save that got through here
    // would add another row and change the snapshot.
    born.birthDate = "أمس";
    const std::string before = guestTables(hotel);
    // record() is called inside the lambda, so the refusal is caught whether it comes from reading
    // the card's fields or from the save.
    EXPECT_EQ(refusalOf([&] { GuestCardState::save(hotel.context(), born.record(), takenBy); }),
              invalidDateMessage("أمس"));
    EXPECT_EQ(guestTables(hotel), before);
}

TEST(GuestSave, TheCardShowsTheBorderNumberForPassportsAndKeepsItEither) {
    GuestCardState card;
    EXPECT_EQ(card.title(), "نزيل جديد");
    EXPECT_EQ(card.idType, "national");
    EXPECT_EQ(card.nationality, "SA");
    EXPECT_EQ(card.gender, "male");
    // The border number is shown for a passport and a Gulf identity, and hidden for the national
    // and the residence types.
    const std::vector<std::pair<std::string, bool>> types = {
        {"national", false}, {"passport", true}, {"gcc", true}, {"iqama", false}};
    for (const auto& [type, shown] : types) {
        card.idType = type;
        EXPECT_EQ(card.showsBorderNumber(), shown) << type;
    }
    // The order matters: the number is typed while its field is visible, then the type changes and
    // hides the field. Hiding must not drop or blank what was typed.
    card.idType = "passport";
    card.borderNo = " 3012345 ";
    card.idType = "national";
    EXPECT_EQ(card.record().border_no, "3012345") << "a typed border number is saved whatever the type";
    // A guest with a nationality outside the offered list. The card shows the catch-all XX, but
    // the record keeps ZZ, so saving some other change does not overwrite the stored value.
    HotelGuest foreign;
    foreign.id = 5;
    foreign.nationality = "ZZ";
    GuestCardState known(foreign);
    EXPECT_EQ(known.shownNationality(), "XX");
    EXPECT_EQ(known.record().nationality, "ZZ") << "an unlisted nationality stays stored";
}

TEST(GuestSave, NeedsTheReserveOrTheFrontDeskRight) {
    HotelFixture hotel;
    // Each right is tried alone, which shows that either one is enough.
    for (const std::set<std::string>& rights :
         std::vector<std::set<std::string>>{{"hotel.reserve"}, {"hotel.frontdesk"}}) {
        HotelGuest g = cardGuest("ضيف " + *rights.begin());
        EXPECT_GT(ReservationService(hotel.contextWith(rights)).saveGuest(g), 0);
    }
    // With neither right the refusal names the reserve right, although the front-desk right would
    // also have let the save through.
    HotelGuest g = cardGuest("ضيف");
    EXPECT_EQ(refusalOf([&] { ReservationService(hotel.contextWith({"hotel.view"})).saveGuest(g); }),
              hotelRightRefusal("hotel.reserve"));
}

TEST(GuestSearch, FindsByMobileDigitsIdPartOrEnglishNameNewestFirstThirtyAtMost) {
    HotelFixture hotel;
    ReservationService service(hotel.context());
    HotelGuest a = cardGuest("فهد", std::string("1098765432"));
    a.mobile = "0501112233";
    a.name_en = "Fahad Alharbi";
    service.saveGuest(a);
    // "1122" sits inside the mobile, "876543" inside the identity number, and "alharbi" matches in
    // another letter case. "%" and "_" must find nothing: taken as SQL LIKE wildcards they would
    // match every guest.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"1122", 1}, {"876543", 1}, {"alharbi", 1}, {"فه", 1}, {"غير موجود", 0}, {"%", 0}, {"_", 0}};
    for (const auto& [text, count] : cases) {
        // The padding checks that the search text is trimmed first.
        const auto found = service.searchGuests("  " + text + " ");
        EXPECT_EQ(found.size(), count) << text;
        if (count) EXPECT_EQ(found[0].id, a.id);
    }
    // Guests 0 to 34 are 35 matches against a limit of 30. Newest first, that leaves 34 down to 5,
    // so the five oldest are the ones cut.
    for (int i = 0; i < 35; ++i) hotel.addGuest("زائر " + std::to_string(i));
    const auto many = service.searchGuests("زائر");
    ASSERT_EQ(many.size(), 30u);
    EXPECT_EQ(many.front().name, "زائر 34");
    EXPECT_EQ(many.back().name, "زائر 5");
}

// Types STD (3 rooms at 300) and SUITE «جناح» (4 rooms at 900), business date 2024-03-05.
class Groups : public ::testing::Test {
protected:
    // Runs before each test on a fresh database. Types come before rooms because a room needs its
    // type's id. The suite is renamed so that a message quoting the type's name can be told from
    // one quoting its code.
    void SetUp() override {
        hotel.setBusinessDate("2024-03-05");
        standard = hotel.addRoomType("STD", 300, 1);
        suite = hotel.addRoomType("SUITE", 900, 2);
        hotel.db().execute("UPDATE htl_room_types SET name = 'جناح' WHERE id = ?", {suite});
        for (int i = 0; i < 3; ++i) hotel.addRoom("10" + std::to_string(i), standard);
        for (int i = 0; i < 4; ++i) hotel.addRoom("20" + std::to_string(i), suite);
        guest = hotel.addGuest("مسؤول المجموعة");
    }
    // A request that passes every check, apart from the room counts the test chooses. The name is
    // padded to exercise trimming, and both rates equal the types' prices, so the rates right is
    // not needed.
    GroupRequest request(std::int64_t stdRooms, std::int64_t suiteRooms) {
        GroupRequest r;
        r.name = " وفد الرياض ";
        r.responsibleGuestId = guest;
        r.arrival = "2024-03-10";
        r.departure = "2024-03-12";
        r.blocks = {{standard, stdRooms, 300}, {suite, suiteRooms, 900}};
        return r;
    }
    HotelFixture hotel;
    std::int64_t standard = 0, suite = 0, guest = 0;
};

// Each case takes a valid request of one room per type and spoils it, so the refusal can be traced
// to that one change.
TEST_F(Groups, RefusalsComeInTheirOrderAndWriteNothing) {
    ReservationService service(hotel.context());
    const std::int64_t blacklisted = hotel.addGuest("محظور", {.blacklisted = true});
    struct Case {
        const char* what;
        std::function<void(GroupRequest&)> change;
        std::string refusal;
    };
    // The first case breaks two rules at once, and the name's message must win; that fixes the
    // order. In the third, 1 and -1 add up to 0 rooms. In the fourth, 3 standard rooms fit into 3,
    // while 5 suites exceed 4.
    const std::vector<Case> cases = {
        {"a blank name, before the dates", [](GroupRequest& r) { r.name = "  "; r.departure = r.arrival; },
         kGroupNameRequired},
        {"the departure not after the arrival", [](GroupRequest& r) { r.departure = r.arrival; },
         "تاريخ المغادرة يجب أن يكون بعد الوصول"},
        {"no rooms (a negative count lowers the total)", [](GroupRequest& r) { r.blocks[0].rooms = 1; r.blocks[1].rooms = -1; },
         kGroupNoRooms},
        {"more suites than free; the first short type is named",
         [](GroupRequest& r) { r.blocks[0].rooms = 3; r.blocks[1].rooms = 5; }, "المتاح من «جناح» 4 غرف فقط"},
        {"a blacklisted responsible guest", [&](GroupRequest& r) { r.responsibleGuestId = blacklisted; },
         "النزيل محظور في القائمة السوداء"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroupRequest r = request(1, 1);
        c.change(r);
        const std::string before = groupTables(hotel);
        EXPECT_EQ(refusalOf([&] { service.createGroup(r, 1); }), c.refusal);
        EXPECT_EQ(groupTables(hotel), before) << "no group, block or reservation is left";
    }
}

// Three standard rooms and two suites give five separate stays, one per room, all for the
// responsible guest. None has a room number yet: the group holds types, and rooms are assigned
// later.
TEST_F(Groups, ThreeAndTwoRoomsMakeOneGroupTwoBlocksAndFiveConfirmedStays) {
    const std::int64_t id = ReservationService(hotel.context()).createGroup(request(3, 2), 1);
    const Row group = hotel.db().query("SELECT * FROM htl_groups WHERE id = ?", {id})[0];
    EXPECT_EQ(group.text("code"), "GRP" + std::to_string(id));
    EXPECT_EQ(group.text("name"), "وفد الرياض");
    EXPECT_EQ(group.text("status"), "open");
    EXPECT_TRUE(group["cutoff_date"].isNull());
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_group_blocks WHERE group_id = ?", {id}), 2);
    // Ordering by id gives the order of creation, so the last of the five stays belongs to the
    // second block, the suites at 900.
    const Rows stays = hotel.db().query(
        "SELECT * FROM htl_reservations WHERE group_id = ? ORDER BY id", {id});
    ASSERT_EQ(stays.size(), 5u);
    for (const Row& r : stays) {
        EXPECT_EQ(r.text("status"), "confirmed");
        EXPECT_EQ(r.text("market"), "group");
        EXPECT_TRUE(r["room_id"].isNull());
        EXPECT_EQ(r["rate_fixed"].intValue(), 1);
        EXPECT_EQ(r.text("conf_no"), "R" + std::to_string(r["id"].intValue()));
        EXPECT_EQ(r["guest_id"].intValue(), guest);
    }
    EXPECT_EQ(stays[4]["rate"].realValue(), 900);
}

// The same one-room request is sent with three rates. Only two attempts succeed, taking two of the
// three standard rooms, so availability never gets in the way of the rate rule.
TEST_F(Groups, ARateOtherThanTheTypesPriceNeedsTheRatesRight) {
    const std::set<std::string> desk = {"hotel.reserve"};
    GroupRequest r = request(1, 0);
    r.blocks[0].rate = 150;
    const std::string before = groupTables(hotel);
    EXPECT_EQ(refusalOf([&] { ReservationService(hotel.contextWith(desk)).createGroup(r, 1); }),
              hotelRightRefusal("hotel.rates"));
    EXPECT_EQ(groupTables(hotel), before);
    r.blocks[0].rate = 300;  // the type's own price needs no rates right
    EXPECT_GT(ReservationService(hotel.contextWith(desk)).createGroup(r, 1), 0);
    r.blocks[0].rate = 0;  // no rate: priced from the type, not fixed
    const std::int64_t unpriced = ReservationService(hotel.contextWith(desk)).createGroup(r, 1);
    const Row stay = hotel.db().query("SELECT rate, rate_fixed FROM htl_reservations WHERE group_id = ?", {unpriced})[0];
    EXPECT_EQ(stay["rate_fixed"].intValue(), 0);
    EXPECT_EQ(stay["rate"].realValue(), 300);
    EXPECT_EQ(refusalOf([&] { ReservationService(hotel.contextWith({"hotel.view"})).createGroup(r, 1); }),
              hotelRightRefusal("hotel.reserve"));
}

// The static load and countFree read the database, while applyLoad and applyCounts put their
// results into the state. Between the two the user may have changed the dates again.
TEST_F(Groups, TheDialogReadsItsCountsAndDropsAStaleCount) {
    GroupBookingState state(true);
    state.applyLoad(GroupBookingState::load(hotel.context()));
    EXPECT_EQ(state.title(), "حجز جماعي");
    EXPECT_EQ(state.arrival(), "2024-03-05");
    EXPECT_EQ(state.departure(), "2024-03-06");
    ASSERT_EQ(state.lines.size(), 2u);
    EXPECT_EQ(state.lines[0].rateText, "300.0");
    EXPECT_EQ(state.lines[0].roomsText, "0");
    EXPECT_EQ(state.lineText(state.lines[1]), "جناح  (متاح 4)");
    EXPECT_EQ(state.responsibleText(), "المسؤول عن المجموعة");
    EXPECT_EQ(state.createRefusal(), std::string(kGroupChooseResponsible));

    // Takes one suite on the night of the 7th, so that date has 3 free and the 20th has 4. Without
    // this stay a stale count could not be told from a current one.
    hotel.addStay({.guest = "سابق", .typeId = suite, .arrival = "2024-03-07", .departure = "2024-03-09"});
    // The departure moves along to stay after the arrival: the 6th would now lie before the 7th,
    // so it becomes the 8th.
    const auto older = state.setArrival("2024-03-07");
    EXPECT_EQ(state.departure(), "2024-03-08");
    const auto newer = state.setArrival("2024-03-20");
    // The answers arrive in reverse order. The newer sequence is accepted, then the older one is
    // turned away, and the line keeps showing 4 instead of 3.
    EXPECT_TRUE(state.applyCounts(newer.sequence, GroupBookingState::countFree(hotel.context(), newer)));
    EXPECT_FALSE(state.applyCounts(older.sequence, GroupBookingState::countFree(hotel.context(), older)));
    EXPECT_EQ(state.lineText(state.lines[1]), "جناح  (متاح 4)");

    state.name = "وفد";
    state.responsible = ReservationService(hotel.context()).loadGuest(guest);
    state.lines[0].roomsText = "2.5";  // not a whole number: 0
    state.lines[1].roomsText = "2";
    // A rate that is not a number becomes 0, which the service takes as no agreed rate and prices
    // from the type.
    state.lines[1].rateText = "abc";
    const GroupRequest r = state.request();
    EXPECT_EQ(r.blocks[0].rooms, 0);
    EXPECT_EQ(r.blocks[1].rooms, 2);
    EXPECT_EQ(r.blocks[1].rate, 0);
    // One line with rooms is enough: the standard line at 0 does not hold the group back.
    EXPECT_FALSE(state.createRefusal());
    EXPECT_GT(GroupBookingState::create(hotel.context(), r), 0);
}

}  // namespace
}  // namespace tesvar
