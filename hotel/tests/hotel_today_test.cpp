// The home's hotel figures on a real company file (the rack's states, shared rooms, the calendar date of a
// check-out, the forecast nights, the statements per call) and the panel's texts as a table of cases.

#include <gtest/gtest.h>

#include "core/format/text_helpers.h"
#include "database/testing/counting_gateway.h"
#include "hotel/dashboard/hotel_today.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// Fills a company file with rooms and stays, has hotelDashboardData compute the figures from it,
// and then checks HotelTodayPanelText on figures made by hand. TodayHotel fixes the business date
// at 2024-03-05 before a test adds anything, and the stays' dates are chosen around that day. The
// figures come from the database, while the texts are worked out from a HotelTodayFigures alone,
// so the table of cases needs no hotel.
struct TodayHotel {
    HotelFixture hotel;
    std::int64_t standard = 0;
    TodayHotel() {
        hotel.setBusinessDate("2024-03-05");
        standard = hotel.addRoomType("STD", 300);
    }
    std::int64_t room(const std::string& no, testing::RoomFields fields = {}) { return hotel.addRoom(no, standard, fields); }
    std::int64_t stay(const std::string& guest, const std::string& status, std::optional<std::int64_t> roomId,
                      const std::string& arrival, const std::string& departure, double rate = 300,
                      std::int64_t adults = 1, std::optional<std::int64_t> shareOf = std::nullopt) {
        return hotel.addStay({.guest = guest, .status = status, .typeId = standard, .roomId = roomId, .rate = rate,
                              .arrival = arrival, .departure = departure, .adults = adults, .shareOf = shareOf});
    }
};

TEST(HotelToday, NoAuditDayAndNoRoom) {
    // The bare fixture is used because TodayHotel would set a business date. Without an audit day
    // the figures fall back on the fixture's calendar day.
    HotelFixture hotel;
    const HotelTodayFigures f = hotelDashboardData(hotel.context());
    EXPECT_EQ(f.businessDate, hotel.today);
    EXPECT_FALSE(f.lastAuditDay);
    // States without a room are present with 0, so a reader may use at() for any state.
    ASSERT_EQ(f.roomsByState.size(), 6u);
    for (const auto& [state, n] : f.roomsByState) EXPECT_EQ(n, 0);
    EXPECT_EQ(f.availableRooms, 0);
    EXPECT_TRUE(HotelTodayPanelText::stateSegments(f).empty());
    EXPECT_EQ(HotelTodayPanelText::gaugePercent(f), "0%");
    EXPECT_EQ(HotelTodayPanelText::gaugeCaption(f), "0 مشغولة من 0 متاحة");
    ASSERT_EQ(f.forecast.size(), 7u);
    // With no available room the share is taken as 0 and nothing is divided by zero; the bar keeps
    // its least height of 2.
    for (const HotelForecastBar& bar : HotelTodayPanelText::forecastBars(f)) {
        EXPECT_DOUBLE_EQ(bar.height, 2);
        EXPECT_EQ(bar.percent, "0%");
    }
    EXPECT_EQ(HotelTodayPanelText::cards(f, "#6A1B9A")[5].note, "");
}

TEST(HotelToday, SharedRoomCountsOnceWithBothStaysPersons) {
    TodayHotel h;
    const auto r101 = h.room("101");
    const auto r102 = h.room("102", {.oos = "ooo"});
    h.room("103", {.hkStatus = "dirty"});
    const auto main = h.stay("رئيسي", "in_house", r101, "2024-03-03", "2024-03-05", 400, 2);
    // The sharer hangs on the main stay through shareOf and lies in the same room.
    h.stay("شريك", "in_house", r101, "2024-03-03", "2024-03-05", 100, 1, main);
    h.stay("معطلة", "in_house", r102, "2024-03-04", "2024-03-08", 200);
    // A sharer expected today is an arrival of the panel, though not of the rack.
    h.stay("شريك قادم", "confirmed", r101, "2024-03-05", "2024-03-06", 0, 1, main);
    const HotelTodayFigures f = hotelDashboardData(h.hotel.context());
    // Rooms 101 and 102 make 2, and the persons are 2 + 1 + 1 = 4. The revenue is 400 + 200,
    // without the sharer's 100, so the average over two rooms is 300.
    EXPECT_EQ(f.occupiedRooms, 2);
    EXPECT_EQ(f.inHousePersons, 4);
    EXPECT_DOUBLE_EQ(f.nightRevenue, 600);
    EXPECT_DOUBLE_EQ(f.averageRate, 300);
    // The main stay stands for the room's departure; the sharer leaving on the same day is not
    // listed beside it.
    ASSERT_EQ(f.pendingDepartures.size(), 1u);
    EXPECT_EQ(f.pendingDepartures.front().id, main);
    ASSERT_EQ(f.pendingArrivals.size(), 1u);
    EXPECT_EQ(f.pendingArrivals.front().guest_name, "شريك قادم");
    EXPECT_EQ(f.roomsByState.at(RoomState::departure), 1);
    // Out of order wins over the guest staying in the room, so 102 is not counted as occupied
    // among the states.
    EXPECT_EQ(f.roomsByState.at(RoomState::outOfOrder), 1);
    EXPECT_EQ(f.roomsByState.at(RoomState::vacantDirty), 1);
    // Three rooms less the one out of order. That room's guest still counts in occupiedRooms.
    EXPECT_EQ(f.availableRooms, 2);
    // The rack of the desk gives the same state counts.
    RoomRackState rack;
    rack.apply(f.businessDate, roomRack(h.hotel.context()));
    // Both screens must agree, so the same data is put through the rack's own state and compared
    // state by state.
    for (RoomState s : kRoomStates) EXPECT_EQ(static_cast<std::int64_t>(rack.count(s)), f.roomsByState.at(s));
}

TEST(HotelToday, DepartedTodayByCalendarDateAndForecastNights) {
    TodayHotel h;
    const auto r101 = h.room("101");
    const auto r102 = h.room("102");
    const auto left = h.stay("غادر مساء أمس", "checked_out", r101, "2024-03-02", "2024-03-05");
    const auto leftToday = h.stay("غادر اليوم", "checked_out", r102, "2024-03-05", "2024-03-05");
    // The two check-outs have the same planned departure and differ only in the moment they left:
    // 22:10 on the 5th and 08:00 on the 6th.
    h.hotel.db().execute("UPDATE htl_reservations SET checked_out_at = '2024-03-05T22:10:00' WHERE id = ?", {left});
    h.hotel.db().execute("UPDATE htl_reservations SET checked_out_at = '2024-03-06T08:00:00' WHERE id = ?", {leftToday});
    h.stay("ليلة واحدة", "confirmed", r101, "2024-03-05", "2024-03-06");
    h.stay("يغادر اليوم", "in_house", r102, "2024-03-01", "2024-03-05");
    // Past midnight, the night audit of the 5th not yet run.
    h.hotel.today = "2024-03-06";
    h.hotel.now = "2024-03-06T01:00:00";
    const HotelTodayFigures f = hotelDashboardData(h.hotel.context());
    EXPECT_EQ(f.businessDate, "2024-03-05");
    // Only the check-out stamped on the 5th counts, although both stays were due to leave that
    // day.
    EXPECT_EQ(f.departedCount, 1);
    // Two stays arrive on the 5th, one already checked out and one still confirmed, yet the count
    // is 1.
    EXPECT_EQ(f.arrivedCount, 1);
    ASSERT_EQ(f.forecast.size(), 7u);
    // A stay fills the nights from its arrival up to the day before its departure. The one from
    // the 5th to the 6th fills the night of the 5th alone, and the guest leaving on the 5th fills
    // none.
    EXPECT_EQ(f.forecast[0], std::make_pair(std::string("2024-03-05"), std::int64_t{1}));
    for (std::size_t k = 1; k < 7; ++k) EXPECT_EQ(f.forecast[k].second, 0) << f.forecast[k].first;
    // Seven nights counted from the business date: the 5th plus 6 is the 11th.
    EXPECT_EQ(f.forecast[6].first, "2024-03-11");
    EXPECT_EQ(f.pendingDepartures.size(), 1u);
    ASSERT_TRUE(f.lastAuditDay);
    EXPECT_EQ(textOrNull((*f.lastAuditDay)["biz_date"]).value_or(""), "2024-03-04");
}

TEST(HotelToday, FixedStatementsWhateverTheStays) {
    // Returns how many statements one call takes for a hotel of that many stays. The counter is
    // made after the rooms and stays are in, so their inserts are not counted.
    auto statements = [](int stays) {
        TodayHotel h;
        for (int i = 0; i < stays; ++i) {
            const auto room = h.room(std::to_string(100 + i));
            h.stay("نزيل " + std::to_string(i), "in_house", room, "2024-03-04", "2024-03-07");
        }
        auto counting = std::make_shared<testing::CountingGateway>(h.hotel.db());
        hotelDashboardData(h.hotel.contextOn(counting));
        return counting->statements();
    };
    // A query made per stay would show as a difference between 2 and 30 stays.
    EXPECT_EQ(statements(2), statements(30));
}

// One row of the table: how many guests are awaited, the first night's rooms out of those
// available, and the texts and bar height expected from them.
struct PanelCase {
    const char* name;
    std::size_t arrivals;
    std::int64_t available, forecastCount;
    const char* more;
    double barHeight;
    const char* barPercent;
};

TEST(HotelTodayPanel, CasesAsATable) {
    // Six guests are shown, so 7, 8 and 9 leave 1, 2 and 3 and go through the singular, dual and
    // plural forms. Six of 4 rooms reads 150% though its bar stops at 102, and one of 3 gives a
    // height of 2 + 33.33 with the text rounded to 33%.
    const PanelCase cases[] = {
        {"seven arrivals", 7, 10, 5, "ونزيل آخر", 52, "50%"},
        {"eight arrivals", 8, 10, 5, "ونزيلان آخران", 52, "50%"},
        {"nine arrivals", 9, 10, 5, "و3 نزلاء آخرون", 52, "50%"},
        {"six arrivals", 6, 10, 10, "", 102, "100%"},
        {"overbooked night", 0, 4, 6, "", 102, "150%"},
        {"no room", 2, 0, 3, "", 2, "0%"},
        {"a third", 1, 3, 1, "", 2 + 100.0 / 3, "33%"},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        HotelTodayFigures f;
        f.businessDate = "2024-03-05";
        f.availableRooms = c.available;
        for (std::size_t i = 0; i < c.arrivals; ++i) {
            Reservation r;
            r.id = static_cast<std::int64_t>(i + 1);
            r.guest_name = "نزيل";
            r.type_name = "مفردة";
            r.conf_no = "R" + std::to_string(i + 1);
            // The first guest alone has a room, so the second shows the type without a separator
            // or an empty number after it.
            if (i == 0) r.room_no = "101";
            f.pendingArrivals.push_back(r);
        }
        // The second night is there to show that only the business date's bar is marked.
        f.forecast = {{"2024-03-05", c.forecastCount}, {"2024-03-06", 0}};
        const HotelGuestListText list = HotelTodayPanelText::arrivals(f);
        EXPECT_EQ(list.count, c.arrivals);
        EXPECT_EQ(list.rows.size(), std::min<std::size_t>(c.arrivals, 6));
        EXPECT_EQ(list.more, c.more);
        // One case has no arrivals at all, so the rows are tested before they are indexed.
        if (!list.rows.empty()) EXPECT_EQ(list.rows[0].subtitle, "مفردة · 101");
        if (list.rows.size() > 1) EXPECT_EQ(list.rows[1].subtitle, "مفردة");
        const auto bars = HotelTodayPanelText::forecastBars(f);
        EXPECT_NEAR(bars[0].height, c.barHeight, 1e-9);
        EXPECT_EQ(bars[0].percent, c.barPercent);
        EXPECT_TRUE(bars[0].businessDate);
        EXPECT_FALSE(bars[1].businessDate);
        EXPECT_EQ(bars[1].day, "06");
        const auto cards = HotelTodayPanelText::cards(f, "#6A1B9A");
        // Nobody has arrived yet, so the card reads 0 out of those still awaited.
        EXPECT_EQ(cards[0].value, "0 / " + std::to_string(c.arrivals));
        EXPECT_EQ(cards[0].note, c.arrivals ? "ينتظر " + std::to_string(c.arrivals) : std::string("وصل الجميع"));
        EXPECT_EQ(cards[1].note, "لا مغادرة معلّقة");
    }
}

TEST(HotelTodayPanel, PercentRoundsHalfAwayFromZero) {
    // 12.5 tells the rounding rules apart: half to even would give 12. 37.5 becomes 38 under both.
    EXPECT_EQ(percentText(1, 8), "13%");   // 12.5
    EXPECT_EQ(percentText(3, 8), "38%");   // 37.5
    EXPECT_EQ(percentText(0, 0), "0%");
    // Without a whole to divide by the answer is 0%, even for a count above zero.
    EXPECT_EQ(percentText(5, 0), "0%");
}

// Each card says what it counts, in the panel's fixed order, whatever its caption reads.
TEST(HotelTodayPanel, EachCardNamesWhatItCounts) {
    // Figures left at their defaults are enough, as the order of the cards does not depend on
    // them.
    const HotelTodayFigures f;
    const auto cards = HotelTodayPanelText::cards(f, "#6A1B9A");
    const HotelStatKind kinds[]{HotelStatKind::arrivals, HotelStatKind::departures, HotelStatKind::inHouse,
                                HotelStatKind::averageRate, HotelStatKind::toClean, HotelStatKind::outOfOrder};
    // Stops the test before the loop could index past the expected kinds.
    ASSERT_EQ(cards.size(), std::size(kinds));
    for (std::size_t i = 0; i < cards.size(); ++i) EXPECT_EQ(cards[i].kind, kinds[i]) << cards[i].label;
    // The colour handed in is the one the average rate card carries.
    EXPECT_EQ(cards[3].colour, "#6A1B9A");
}

}  // namespace
}  // namespace tesvar
