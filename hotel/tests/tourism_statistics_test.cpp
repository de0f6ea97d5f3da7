// The daily statistics over the hotel tables: the worked day (audit figure or active rooms, two stays in one
// room, the departure day, persons per stay and by nationality, revenues), the payload as JSON with its reals,
// the export rows and the day's check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "hotel/statistics/tourism_statistics.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// 2025-03-02: rooms 101–110 active, 110 out of order; seven rooms covered by eight stays (two in 101); a stay
// of each departing that day in 108 and 109; room charges of 3,150 and a minibar charge of 50.
struct StatsDay {
    // Building a StatsDay fills the hotel, so a test can ask for statistics at once and add
    // further rows through this member.
    HotelFixture hotel;
    std::int64_t type = 0;
    // Index i is room 101 + i. stayInRoom looks ids up here, so the constructor adds the rooms
    // before the first stay.
    std::vector<std::int64_t> rooms;
    // Adds a new guest with the given nationality and a stay for that guest. A negative roomIndex
    // gives a stay without a room; any other must be below the number of rooms added. adults is a
    // bare number: raising it creates no further guest record.
    std::int64_t stayInRoom(int roomIndex, const std::string& nationality, const std::string& arrival,
                            const std::string& departure, const std::string& status = "in_house",
                            std::int64_t adults = 1) {
        const auto guest = hotel.addGuest("نزيل", {.nationality = nationality});
        const auto id = hotel.addStay({.guestId = guest,
                                       .status = status,
                                       .typeId = type,
                                       .roomId = roomIndex < 0 ? std::nullopt : std::optional(rooms[roomIndex]),
                                       .arrival = arrival,
                                       .departure = departure,
                                       .adults = adults});
        return id;
    }
    // Links a further guest record to the stay and leaves its adults figure alone, so the persons
    // of a stay can come from either source.
    void companion(std::int64_t stay, const std::string& nationality) {
        const auto guest = hotel.addGuest("مرافق", {.nationality = nationality});
        hotel.db().execute("INSERT INTO htl_res_guests (res_id, guest_id) VALUES (?, ?)", {stay, guest});
    }
    // Writes the line directly to window 1. The total is 15% above the amount, so 450 is stored
    // with a total of 517.50; the revenues expected below are sums of the amounts, which shows
    // that the statistics leave the tax out.
    void charge(std::int64_t stay, const std::string& code, double amount, const std::string& day = "2025-03-02") {
        const auto folio = queryInt(hotel.db(), "SELECT id FROM htl_folios WHERE res_id = ? AND win = 1", {stay});
        hotel.db().execute(
            "INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, code_id, amount, total) "
            "VALUES (?, ?, ?, 'charge', ?, ?, ?)",
            {folio, stay, day, hotel.codeId(code), amount, amount * 1.15});
    }

    StatsDay() {
        // An audit figure for a day takes precedence over the counted rooms, so the table is
        // emptied to make the first reading count the active rooms.
        hotel.db().execute("DELETE FROM htl_audit_days");
        type = hotel.addRoomType("STD", 450);
        // Index 9, room 110, is out of order, which leaves 9 of the 10 rooms available.
        for (int i = 0; i < 10; ++i)
            rooms.push_back(hotel.addRoom(std::to_string(101 + i), type, {.oos = i == 9 ? "ooo" : ""}));
        const auto s1 = stayInRoom(0, "SA", "2025-03-01", "2025-03-03");
        companion(s1, "sa");
        // Second stay in room 101: the room is sold once, while the persons of both stays count.
        // It is already checked out, yet its dates cover the night, so it still belongs to the
        // day. It is also one of the three arrivals, with s3 and s5.
        const auto s2 = stayInRoom(0, "SA", "2025-03-02", "2025-03-03", "checked_out");
        const auto s3 = stayInRoom(1, "KW", "2025-03-02", "2025-03-04", "in_house", 2);
        const auto s4 = stayInRoom(2, "SA", "2025-03-01", "2025-03-05");
        const auto s5 = stayInRoom(3, "", "2025-03-02", "2025-03-04");
        const auto s6 = stayInRoom(4, "SA", "2025-03-01", "2025-03-03");
        const auto s7 = stayInRoom(5, "SA", "2025-02-28", "2025-03-03");
        const auto s8 = stayInRoom(6, "KW", "2025-03-01", "2025-03-03");
        // This stay and the next leave on 2 March. They make up the two departures and add nothing
        // to rooms sold or guests, since the departure day is not a night of the stay.
        stayInRoom(7, "SA", "2025-02-28", "2025-03-02", "checked_out");
        stayInRoom(8, "KW", "2025-03-01", "2025-03-02", "checked_out");
        // Never counted: a cancelled and a confirmed stay over the night.
        stayInRoom(2, "SA", "2025-03-01", "2025-03-04", "cancelled");
        // Arrives on the 2nd in room 109. If confirmed stays counted, arrivals would be 4 and
        // rooms sold 8.
        stayInRoom(8, "SA", "2025-03-02", "2025-03-04", "confirmed");
        // One room charge per sold room, 7 × 450 = 3,150. s2 gets none because it shares room 101
        // with s1; its minibar 50 raises the total revenue to 3,200 and leaves the room revenue as
        // it is.
        for (const auto stay : {s1, s3, s4, s5, s6, s7, s8}) charge(stay, "ROOM", 450);
        charge(s2, "MINI", 50);
    }
};

TEST(TourismStatistics, TheWorkedDayGivesItsFiguresPayloadAndRows) {
    StatsDay day;
    // Both ends of the range are included, so the same date twice asks for one day.
    const auto stats = HotelStatisticsRepository(day.hotel.db()).dailyHotelStatistics("2025-03-02", "2025-03-02");
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].roomsAvailable, 9);
    EXPECT_EQ(stats[0].roomsSold, 7);
    EXPECT_DOUBLE_EQ(stats[0].roomRevenue, 3150);
    EXPECT_DOUBLE_EQ(stats[0].totalRevenue, 3200);
    // Per stay: s1 has a companion (2), s3 two adults (2), the other six one each.
    EXPECT_EQ(stats[0].guests, 10);
    EXPECT_EQ(stats[0].arrivals, 3);
    EXPECT_EQ(stats[0].departures, 2);

    const auto payloads = TourismStatistics(day.hotel.db()).tourismDailyRows("2025-03-02", "2025-03-02");
    ASSERT_EQ(payloads.size(), 1u);
    // Compared as text to fix the key order and the form of the reals, which keep a decimal even
    // when whole. Occupancy is 7 / 9 = 77.8, adr 3150 / 7 = 450 and revpar 3150 / 9 = 350. guests
    // is the sum of the three nationality groups, 5 + 2 + 2 = 9, and so differs from the 10
    // counted per stay above.
    EXPECT_EQ(payloads[0].dump(),
              R"({"date":"2025-03-02","rooms_available":9,"rooms_sold":7,"occupancy_pct":77.8,"adr":450.0,)"
              R"("revpar":350.0,"room_revenue":3150.0,"guests":9,"guests_saudi":5,"guests_gcc":2,"guests_other":2,)"
              R"("arrivals":3,"departures":2})");
    // The same figures as display text in the payload's order: the percentage with one decimal,
    // money with two and a thousands separator.
    EXPECT_EQ(hotelStatisticsRows(payloads),
              (std::vector<std::vector<std::string>>{
                  {"2025-03-02", "9", "7", "77.8", "450.00", "350.00", "3,150.00", "9", "5", "2", "2", "3", "2"}}));
    // One title per column: the row above has 13 cells, and a column added to one side needs its
    // counterpart on the other.
    EXPECT_EQ(hotelStatisticsTitles().size(), 13u);

    // The audit's figure wins over the rooms counted now.
    day.hotel.db().execute("INSERT INTO htl_audit_days (biz_date, rooms_available) VALUES ('2025-03-02', 10)");
    const auto audited = TourismStatistics(day.hotel.db()).tourismDailyRows("2025-03-02", "2025-03-02");
    // With 10 rooms from the audit the divisor changes: 7 / 10 gives 70.0 and 3150 / 10 gives
    // 315.0.
    EXPECT_EQ(audited[0]["occupancy_pct"].dump(), "70.0");
    EXPECT_EQ(audited[0]["revpar"].dump(), "315.0");
}

TEST(TourismStatistics, EdgeDaysAndNationalities) {
    HotelFixture hotel;
    hotel.db().execute("DELETE FROM htl_audit_days");
    const auto type = hotel.addRoomType("STD", 100);
    const auto guest = hotel.addGuest("نزيل", {.nationality = "AE"});
    // Covers the nights of 1, 2 and 3 March and has no room, in a hotel where no room was added.
    const auto roomless = hotel.addStay({.guestId = guest, .status = "in_house", .typeId = type,
                                         .arrival = "2025-03-01", .departure = "2025-03-04"});
    const auto companion = hotel.addGuest("مرافق", {.nationality = "OM"});
    hotel.db().execute("INSERT INTO htl_res_guests (res_id, guest_id) VALUES (?, ?)", {roomless, companion});

    // No rooms at all, a stay without a room: nothing sold, the persons still counted by nationality.
    const auto payloads = TourismStatistics(hotel.db()).tourismDailyRows("2025-03-01", "2025-03-03");
    // First and last day both count, so three days come back; the checks below use the middle one,
    // when the guest neither arrives nor leaves.
    ASSERT_EQ(payloads.size(), 3u);
    EXPECT_EQ(payloads[1]["date"], "2025-03-02");
    // With no rooms available and none sold the ratios have no divisor. They must come out as the
    // real 0.0, not as an error or null.
    EXPECT_EQ(payloads[1]["occupancy_pct"].dump(), "0.0");
    EXPECT_EQ(payloads[1]["adr"].dump(), "0.0");
    EXPECT_EQ(payloads[1]["revpar"].dump(), "0.0");
    EXPECT_EQ(payloads[1]["rooms_sold"], 0);
    EXPECT_EQ(payloads[1]["guests_gcc"], 2);
    // The repository's own guest figure ignores the roomless stay, while the payload finds its two
    // persons, AE and OM, by nationality. The two figures are not interchangeable.
    EXPECT_EQ(HotelStatisticsRepository(hotel.db()).dailyHotelStatistics("2025-03-02", "2025-03-02")[0].guests, 0);
    // A range that ends before it starts gives an empty list and no exception.
    EXPECT_TRUE(TourismStatistics(hotel.db()).tourismDailyRows("2025-03-05", "2025-03-04").empty());

    // The range is wider than the stay, so nights are limited to the stay's own three and the
    // departure day adds none. Both nationalities have the same figures, so the check on the first
    // entry does not depend on their order.
    const auto figures = HotelStatisticsRepository(hotel.db()).guestsByNationality("2025-02-25", "2025-03-10");
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[0].guests, 1);
    EXPECT_EQ(figures[0].nights, 3);
}

TEST(TourismStatistics, TheDaysCheckGivesTheFirstFault) {
    // An empty error means that the day passes the check.
    struct Case {
        const char* payload;
        std::optional<std::string> error;
    };
    // The first case has good room figures, so just the date is at fault. Ten sold of ten is the
    // upper limit and passes; twelve of ten does not. In the last case the missing room count is
    // treated like zero rooms.
    const Case cases[] = {
        {R"({"date":null,"rooms_available":10,"rooms_sold":1})", "التاريخ مطلوب"},
        {R"({"date":"2025-03-01","rooms_available":0,"rooms_sold":0})", "لا غرف متاحة — أضف الغرف في إعداد الفندق"},
        {R"({"date":"2025-03-01","rooms_available":10,"rooms_sold":12})", "الغرف المباعة (12) أكثر من المتاحة (10)"},
        {R"({"date":"2025-03-01","rooms_available":10,"rooms_sold":10})", std::nullopt},
        {R"({"date":"2025-03-01"})", "لا غرف متاحة — أضف الغرف في إعداد الفندق"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(validateTourismDaily(TourismDailyPayload::parse(c.payload)), c.error);
    }
}

}  // namespace
}  // namespace tesvar
