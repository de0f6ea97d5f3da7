// The free test of a room, the free count of a type, the overbooking allowance, the nightly rates and the
// minimum stay, each as a table of stays and what they leave free.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "database/testing/counting_gateway.h"
#include "hotel/availability/stay_dates.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::CountingGateway;
using testing::HotelFixture;
using testing::RoomFields;
using testing::StayFields;

TEST(StayDates, NightsRunFromTheArrivalUpToTheDayBeforeTheDeparture) {
    EXPECT_EQ(isoDatesUntil("2024-03-05", "2024-03-08"),
              (std::vector<std::string>{"2024-03-05", "2024-03-06", "2024-03-07"}));
    EXPECT_EQ(isoDatesUntil("2024-02-28", "2024-03-01"), (std::vector<std::string>{"2024-02-28", "2024-02-29"}));
    EXPECT_TRUE(isoDatesUntil("2024-03-05", "2024-03-05").empty());
    EXPECT_TRUE(isoDatesUntil("2024-03-08", "2024-03-05").empty());
    // 2024-03-07 is a Thursday.
    EXPECT_TRUE(isWeekendNight("2024-03-07"));
    EXPECT_TRUE(isWeekendNight("2024-03-08"));
    EXPECT_FALSE(isWeekendNight("2024-03-09"));
    EXPECT_FALSE(isWeekendNight("2024-03-06"));
}

// One room; a stay or an out-of-order period of each case, and the range asked for.
TEST(RoomAvailability, ARoomIsFreeWhenNoMainStayOrOutOfOrderPeriodTouchesTheRange) {
    struct Case {
        const char* name;
        std::optional<StayFields> stay;
        RoomFields room;
        const char* from;
        const char* to;
        bool free;
    } cases[] = {
        {"a stay leaving on the arrival day", StayFields{.arrival = "2024-03-10", .departure = "2024-03-12"}, {},
         "2024-03-12", "2024-03-14", true},
        {"a stay arriving on the departure day", StayFields{.arrival = "2024-03-12", .departure = "2024-03-14"}, {},
         "2024-03-10", "2024-03-12", true},
        {"an overlapping stay", StayFields{.arrival = "2024-03-10", .departure = "2024-03-12"}, {}, "2024-03-11",
         "2024-03-13", false},
        {"a tentative stay", StayFields{.status = "tentative", .arrival = "2024-03-10", .departure = "2024-03-12"}, {},
         "2024-03-10", "2024-03-11", false},
        {"an in-house stay", StayFields{.status = "in_house", .arrival = "2024-03-09", .departure = "2024-03-12"}, {},
         "2024-03-10", "2024-03-11", false},
        {"a cancelled stay", StayFields{.status = "cancelled", .arrival = "2024-03-10", .departure = "2024-03-12"}, {},
         "2024-03-10", "2024-03-12", true},
        {"a checked-out stay", StayFields{.status = "checked_out", .arrival = "2024-03-10", .departure = "2024-03-12"},
         {}, "2024-03-10", "2024-03-12", true},
        {"a no-show", StayFields{.status = "no_show", .arrival = "2024-03-10", .departure = "2024-03-12"}, {},
         "2024-03-10", "2024-03-12", true},
        {"out of order to the arrival day", std::nullopt,
         {.oos = "ooo", .oosFrom = "2024-03-05", .oosTo = "2024-03-07"}, "2024-03-07", "2024-03-09", false},
        {"out of order from the departure day", std::nullopt,
         {.oos = "ooo", .oosFrom = "2024-03-05", .oosTo = "2024-03-07"}, "2024-03-03", "2024-03-05", true},
        {"out of order with no end", std::nullopt, {.oos = "ooo", .oosFrom = "2024-03-05"}, "2030-01-01",
         "2030-01-02", false},
        {"out of order with no start", std::nullopt, {.oos = "ooo", .oosTo = "2024-03-07"}, "2000-01-01",
         "2000-01-02", false},
        {"out of order, ended before", std::nullopt,
         {.oos = "ooo", .oosFrom = "2024-03-01", .oosTo = "2024-03-04"}, "2024-03-05", "2024-03-06", true},
        {"out of sale", std::nullopt, {.oos = "oos", .oosFrom = "2024-03-01"}, "2024-03-05", "2024-03-06", true},
        {"inactive", std::nullopt, {.active = false}, "2024-03-05", "2024-03-06", false},
    };
    for (const Case& c : cases) {
        HotelFixture hotel;
        const std::int64_t type = hotel.addRoomType("STD", 300);
        const std::int64_t room = hotel.addRoom("204", type, c.room);
        if (c.stay) {
            StayFields stay = *c.stay;
            stay.typeId = type;
            stay.roomId = room;
            hotel.addStay(stay);
        }
        EXPECT_EQ(ReservationService(hotel.context()).isRoomFree(room, c.from, c.to), c.free) << c.name;
    }
}

TEST(RoomAvailability, ASharerNeverHoldsTheRoomAndAStayLeftOutDoesNotHoldItEither) {
    HotelFixture hotel;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t room = hotel.addRoom("204", type);
    const std::int64_t other = hotel.addRoom("205", type);
    const std::int64_t main = hotel.addStay({.typeId = type, .roomId = room, .arrival = "2024-03-10", .departure = "2024-03-12"});
    // A sharer recorded on the other room: it does not block it.
    hotel.addStay({.typeId = type, .roomId = other, .arrival = "2024-03-10", .departure = "2024-03-12", .shareOf = main});
    ReservationService service(hotel.context());
    EXPECT_TRUE(service.isRoomFree(other, "2024-03-10", "2024-03-12"));
    EXPECT_FALSE(service.isRoomFree(room, "2024-03-10", "2024-03-12"));
    EXPECT_TRUE(service.isRoomFree(room, "2024-03-10", "2024-03-12", main));
    EXPECT_FALSE(service.isRoomFree(999, "2024-03-10", "2024-03-12"));
    EXPECT_EQ(service.freeCountOfType("2024-03-10", "2024-03-12", type), 1);
}

// Type STD: five rooms in service, one out of order (never counted, whatever its period), one out of sale.
class TypeCount : public ::testing::Test {
protected:
    void SetUp() override {
        type = hotel.addRoomType("STD", 300);
        for (int i = 1; i <= 4; ++i) hotel.addRoom("10" + std::to_string(i), type);
        hotel.addRoom("105", type, {.oos = "oos"});
        hotel.addRoom("106", type, {.oos = "ooo", .oosFrom = "2020-01-01", .oosTo = "2020-01-02"});
        hotel.addRoom("107", type, {.active = false});
        hotel.setBusinessDate("2024-03-05");
    }
    // Three stays on the 5th and four on the 6th, one of them without a room.
    void fill() {
        for (int i = 0; i < 3; ++i)
            hotel.addStay({.typeId = type, .arrival = "2024-03-04", .departure = "2024-03-07"});
        hotel.addStay({.status = "tentative", .typeId = type, .arrival = "2024-03-06", .departure = "2024-03-08"});
        hotel.addStay({.status = "cancelled", .typeId = type, .arrival = "2024-03-05", .departure = "2024-03-07"});
    }
    std::int64_t count(const char* from, const char* to) {
        return ReservationService(hotel.context()).freeCountOfType(from, to, type);
    }
    HotelFixture hotel;
    std::int64_t type = 0;
};

TEST_F(TypeCount, CountsRoomsInServiceAndTheFullestNightOfTheRange) {
    ReservationService service(hotel.context());
    EXPECT_EQ(service.countRoomsOfType(type), 5);
    EXPECT_EQ(count("2024-03-05", "2024-03-05"), 5);  // no night: the room count
    fill();
    EXPECT_EQ(count("2024-03-05", "2024-03-07"), 1);
    EXPECT_EQ(count("2024-03-05", "2024-03-06"), 2);
    EXPECT_EQ(count("2024-03-07", "2024-03-09"), 4);
}

TEST_F(TypeCount, OpenGroupBlocksHoldTheirUnpickedRoomsUntilTheirCutoff) {
    fill();
    const std::int64_t group = hotel.addGroup("وفد", "2024-03-05", "2024-03-07");
    hotel.addBlock(group, type, 3);
    hotel.addStay({.typeId = type, .arrival = "2024-03-05", .departure = "2024-03-07", .groupId = group});
    // 5 rooms − 4 stays on the 5th … and 5 stays on the 6th, with 2 rooms still held: −2 on the 6th.
    EXPECT_EQ(count("2024-03-05", "2024-03-07"), -2);

    HotelFixture plain;  // the worked example alone: 5 rooms, 3 then 4 stays, a block of 3 with 1 picked
    const std::int64_t t = plain.addRoomType("STD", 300);
    for (int i = 1; i <= 5; ++i) plain.addRoom("20" + std::to_string(i), t);
    plain.setBusinessDate("2024-03-05");
    const std::int64_t g = plain.addGroup("وفد", "2024-03-05", "2024-03-07");
    plain.addBlock(g, t, 3);
    plain.addStay({.typeId = t, .arrival = "2024-03-05", .departure = "2024-03-07", .groupId = g});
    plain.addStay({.typeId = t, .arrival = "2024-03-05", .departure = "2024-03-07"});
    plain.addStay({.typeId = t, .arrival = "2024-03-05", .departure = "2024-03-07"});
    plain.addStay({.typeId = t, .arrival = "2024-03-06", .departure = "2024-03-07"});
    ReservationService service(plain.context());
    EXPECT_EQ(service.freeCountOfType("2024-03-05", "2024-03-07", t), -1);
    // The same block past its cutoff, or a closed group, no longer holds anything.
    plain.db().execute("UPDATE htl_groups SET cutoff_date = '2024-03-04'");
    EXPECT_EQ(service.freeCountOfType("2024-03-05", "2024-03-07", t), 1);
    plain.db().execute("UPDATE htl_groups SET cutoff_date = '2024-03-05'");
    EXPECT_EQ(service.freeCountOfType("2024-03-05", "2024-03-07", t), -1);
    plain.db().execute("UPDATE htl_groups SET status = 'closed'");
    EXPECT_EQ(service.freeCountOfType("2024-03-05", "2024-03-07", t), 1);
}

TEST_F(TypeCount, AStayLeftOutAndSharersDoNotCount) {
    fill();
    const std::int64_t mine = hotel.addStay({.typeId = type, .arrival = "2024-03-06", .departure = "2024-03-07"});
    hotel.addStay({.typeId = type, .arrival = "2024-03-06", .departure = "2024-03-07", .shareOf = mine});
    ReservationService service(hotel.context());
    EXPECT_EQ(service.freeCountOfType("2024-03-05", "2024-03-07", type), 0);
    EXPECT_EQ(service.freeCountOfType("2024-03-05", "2024-03-07", type, mine), 1);
    EXPECT_EQ(service.freeCountsByType("2024-03-05", "2024-03-07"), (std::map<std::int64_t, std::int64_t>{{type, 0}}));
}

TEST_F(TypeCount, TheFreeCountRunsTheSameFourStatementsForOneNightOrAYear) {
    fill();
    hotel.addBlock(hotel.addGroup("وفد", "2024-03-05", "2024-04-07"), type, 2);
    CountingGateway counting(hotel.db());
    ReservationService service(hotel.contextOn(std::shared_ptr<DataGateway>(&counting, [](DataGateway*) {})));
    std::vector<std::size_t> counts;
    for (const char* to : {"2024-03-05", "2024-03-06", "2024-04-05", "2025-03-05"}) {
        counting.reset();
        service.freeCountOfType("2024-03-05", to, type);
        counts.push_back(counting.statements());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{4, 4, 4, 4}));
}

TEST(Overbooking, TheAllowanceIsAWholeShareOfTheRooms) {
    struct Case {
        int rooms;
        const char* percent;  // nullptr: no setting
        std::int64_t allowance;
    } cases[] = {
        {10, "15", 1}, {6, "15", 0}, {4, "25", 1}, {10, "19.9", 1}, {10, nullptr, 0}, {10, "كثير", 0}, {10, "-20", 0},
    };
    for (const Case& c : cases) {
        HotelFixture hotel;
        const std::int64_t type = hotel.addRoomType("STD", 300);
        for (int i = 0; i < c.rooms; ++i) hotel.addRoom(std::to_string(100 + i), type);
        if (c.percent) hotel.setSetting("hotel.overbook_pct", c.percent);
        EXPECT_EQ(ReservationService(hotel.context()).overbookAllowance(type), c.allowance)
            << c.rooms << " rooms at " << (c.percent ? c.percent : "none");
    }
}

// Plan RACK for STD (base 300): general row 400 / weekend 500; season «الحج» 10–20 June at 900 without a
// weekend price; a festival inside it, 12–14 June, at 1200; SUITE has no row in the plan.
TEST(NightlyRates, APlanPricesEachNightBySeasonAndWeekendElseTheBaseRate) {
    HotelFixture hotel;
    const std::int64_t standard = hotel.addRoomType("STD", 300);
    const std::int64_t suite = hotel.addRoomType("SUITE", 900);
    const std::int64_t rack = hotel.addPlan("RACK");
    const std::int64_t zero = hotel.addPlan("ZERO");
    hotel.addPrice(rack, standard, std::nullopt, 400, 500);
    const std::int64_t hajj = hotel.addSeason("الحج", "2024-06-10", "2024-06-20");
    const std::int64_t festival = hotel.addSeason("المهرجان", "2024-06-12", "2024-06-14");
    // The festival's row is entered after the long season's, so the lowest row id would price its nights as
    // the season: the season that began last wins instead.
    hotel.addPrice(rack, standard, hajj, 900, 0);
    hotel.addPrice(rack, standard, festival, 1200, 0);
    hotel.addPrice(zero, standard, std::nullopt, 0, 0);
    struct Case {
        const char* night;
        std::optional<std::int64_t> plan;
        std::int64_t type;
        double rate;
    } cases[] = {
        {"2024-03-07", rack, standard, 500},        // Thursday
        {"2024-03-08", rack, standard, 500},        // Friday
        {"2024-03-09", rack, standard, 400},        // Saturday
        {"2024-06-10", rack, standard, 900},        // first day of the season
        {"2024-06-20", rack, standard, 900},        // its last day is included
        {"2024-06-21", rack, standard, 500},        // a Friday after it
        {"2024-06-13", rack, standard, 1200},       // Thursday inside both seasons: the later start
        {"2024-06-11", rack, standard, 900},
        {"2024-03-09", std::nullopt, standard, 300},  // no plan: the base rate
        {"2024-03-09", rack, suite, 900},           // no row for the type: its base rate
        {"2024-03-09", zero, standard, 0},          // a row at 0 is a price of 0
        {"2024-03-09", rack, 999, 0},               // the type is gone
    };
    HotelSetupService setup(hotel.context());
    for (const Case& c : cases) EXPECT_EQ(setup.nightlyRate(c.night, c.plan, c.type), c.rate) << c.night;
    EXPECT_EQ(setup.nightlyRates("2024-03-06", "2024-03-10", rack, standard),
              (std::vector<double>{400, 500, 500, 400}));
    EXPECT_TRUE(setup.nightlyRates("2024-03-06", "2024-03-06", rack, standard).empty());
}

TEST(NightlyRates, APlanWithAMinimumStayRefusesShorterStays) {
    HotelFixture hotel;
    const std::int64_t three = hotel.addPlan("WEEK", 3);
    const std::int64_t one = hotel.addPlan("DAY", 1);
    const std::int64_t none = hotel.addPlan("ANY", 0);
    ReservationService service(hotel.context());
    try {
        service.checkMinimumStay(three, "2024-03-05", "2024-03-07");
        FAIL() << "two nights on a three-night plan";
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "أقل إقامة لهذا السعر 3 ليالٍ");
    }
    EXPECT_NO_THROW(service.checkMinimumStay(three, "2024-03-05", "2024-03-08"));
    // The count agrees with its noun: two nights are «ليلتان», eleven «11 ليلة», never «2 ليالٍ».
    const struct {
        std::int64_t minimum;
        const char* said;
    } counted[] = {{2, "أقل إقامة لهذا السعر ليلتان"}, {11, "أقل إقامة لهذا السعر 11 ليلة"}};
    for (const auto& c : counted) {
        const std::int64_t plan = hotel.addPlan("MIN" + std::to_string(c.minimum), c.minimum);
        try {
            service.checkMinimumStay(plan, "2024-03-05", "2024-03-06");
            ADD_FAILURE() << c.minimum;
        } catch (const ValidationError& e) {
            EXPECT_STREQ(e.what(), c.said);
        }
    }
    EXPECT_NO_THROW(service.checkMinimumStay(one, "2024-03-05", "2024-03-06"));
    EXPECT_NO_THROW(service.checkMinimumStay(none, "2024-03-05", "2024-03-06"));
    EXPECT_NO_THROW(service.checkMinimumStay(std::nullopt, "2024-03-05", "2024-03-06"));
    EXPECT_NO_THROW(service.checkMinimumStay(999, "2024-03-05", "2024-03-06"));
}

}  // namespace
}  // namespace tesvar
