// The worked examples the later hotel parts are checked against, as the fixture builds them: what the
// services of this part already say about them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/records/business_date.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// Keeps the order of the list, so comparing the result checks the sorting as well as the members.
std::vector<std::string> confNumbers(const std::vector<Reservation>& list) {
    std::vector<std::string> out;
    for (const Reservation& r : list) out.push_back(r.conf_no);
    return out;
}

TEST(WorkedExamples, TheRoutingExampleHasItsStaysWindowsAndRules) {
    HotelFixture hotel;
    const testing::RoutingExample e = buildRoutingExample(hotel);
    EXPECT_EQ(hotelBusinessDate(hotel.context()), "2024-03-05");
    // The example sets fixed ids, which the confirmation numbers R10 and R11 and the routing
    // target 11 below rely on.
    EXPECT_EQ(e.stayA, 10);
    EXPECT_EQ(e.stayB, 11);
    EXPECT_EQ(e.stayC, 12);
    FrontDeskService desk(hotel.context());
    // Stay C is cancelled and therefore missing here, though it can still be loaded by its id
    // further down.
    EXPECT_EQ(confNumbers(desk.listInHouse()), (std::vector<std::string>{"R10", "R11"}));
    const std::vector<FolioWindow> windows = FolioService(hotel.context()).listFolioWindows(e.stayA);
    // ASSERT and not EXPECT, because the lines below index into the list and must not run when it
    // is shorter.
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1].payer, "company");
    EXPECT_EQ(windows[1].name, "شركة النور");
    EXPECT_EQ(windows[1].partner_id, 50);
    EXPECT_EQ(desk.reservations().loadReservation(e.stayC)->status, "cancelled");
    const Rows rules = hotel.db().query("SELECT id, code_id, to_win, to_res_id FROM htl_routing ORDER BY id");
    ASSERT_EQ(rules.size(), 5u);
    EXPECT_EQ(rules[0]["code_id"].isNull(), true);
    EXPECT_EQ(rules[1].text("code_id"), "2");  // BRKF
    EXPECT_EQ(rules[2].text("code_id"), "7");  // MINI
    // The target is stay B, so this rule sends its code to another stay.
    EXPECT_EQ(rules[2].text("to_res_id"), "11");
    EXPECT_EQ(rules[3].text("code_id"), "6");  // LNDRY
    EXPECT_EQ(rules[4].text("to_win"), "4");
}

TEST(WorkedExamples, TheNightAuditExampleIsAFullThursday) {
    HotelFixture hotel;
    const testing::NightAuditExample e = buildNightAuditExample(hotel);
    const HotelContext context = hotel.context();
    EXPECT_EQ(hotelBusinessDate(context), "2024-03-07");
    ReservationService reservations(context);
    // Five rooms and five stays holding the night leave 5 - 5 = 0 free. If the sharer R3 were
    // counted as well, the result would fall below zero.
    EXPECT_EQ(reservations.countRoomsOfType(e.std), 5);
    // R1, R2, R4, R5 and R6 hold the night; R3 shares R1's room.
    EXPECT_EQ(reservations.freeCountOfType("2024-03-07", "2024-03-08", e.std), 0);
    // The night costs 500 with e.rack passed and 300 with no value in its place.
    EXPECT_EQ(HotelSetupService(context).nightlyRate("2024-03-07", e.rack, e.std), 500);
    EXPECT_EQ(HotelSetupService(context).nightlyRate("2024-03-07", std::nullopt, e.std), 300);
    const AuditPendingSummary pending = NightAuditService(context).auditPendingSummary();
    EXPECT_EQ(confNumbers(pending.arrivalsDue),
              (std::vector<std::string>{"R" + std::to_string(e.r5), "R" + std::to_string(e.r6)}));
    EXPECT_TRUE(pending.departuresDue.empty());
    // R1 to R4: a sharer is a stay of its own in this list, although it takes no room of its own.
    // R5 and R6 are still to arrive.
    EXPECT_EQ(FrontDeskService(context).listInHouse().size(), 4u);
    // The night of R4 is posted already, R5's deposit paid.
    EXPECT_EQ(FolioService(context).listFolioWindows(e.r4)[0].charges, 300);
    // The deposit sits on the folio before the guest arrives, as a payment and not as a negative
    // charge.
    EXPECT_EQ(FolioService(context).listFolioWindows(e.r5)[0].payments, 250);
    // Once the 7th is closed, R2's departure is due.
    hotel.setBusinessDate("2024-03-08");
    // The context was made before the date moved on, and the service still sees the 8th: the
    // business date is read when asked for, not kept in the context.
    EXPECT_EQ(confNumbers(FrontDeskService(context).listDeparturesDue()),
              (std::vector<std::string>{"R" + std::to_string(e.r2)}));
}

TEST(WorkedExamples, TheCheckOutExampleStartsTheDayAfterTheAudit) {
    HotelFixture hotel;
    // Returns the same kind of record as the night audit example, so r1 to r6 name the same stays
    // in both tests.
    const testing::NightAuditExample e = buildCheckOutExample(hotel);
    const HotelContext context = hotel.context();
    EXPECT_EQ(hotelBusinessDate(context), "2024-03-08");
    EXPECT_EQ(confNumbers(FrontDeskService(context).listDeparturesDue()),
              (std::vector<std::string>{"R" + std::to_string(e.r2)}));
    FolioService folios(context);
    // Zero means settled: R2, due to leave today, owes nothing, whereas R1 still has 557.50 open.
    EXPECT_EQ(windowBalance(folios.listFolioWindows(e.r2)[0]), 0);
    EXPECT_EQ(windowBalance(folios.listFolioWindows(e.r1)[0]), 557.50);
    EXPECT_EQ(windowBalance(folios.listFolioWindows(e.r5)[0]), 0);
    const AuditPendingSummary pending = NightAuditService(context).auditPendingSummary();
    EXPECT_TRUE(pending.arrivalsDue.empty());  // R5 and R6 did not come
    // Counted by room, not by stay: R1 and R3 share one, which with the rooms of R2 and R4 makes
    // three.
    EXPECT_EQ(pending.dirtyOccupiedRooms, 3);
    const Rows day = NightAuditService(context).listAuditDays();
    ASSERT_EQ(day.size(), 2u);
    EXPECT_EQ(day[0].text("biz_date"), "2024-03-07");
    // Compared exactly, without a tolerance, so the stored revenue must already be rounded to two
    // decimals.
    EXPECT_EQ(day[0]["room_revenue"].realValue(), 952.39);
}

}  // namespace
}  // namespace tesvar
