// The stay page's reads and writes through FolioScreenActions on a real company file: a departure changed
// and a room moved (an empty reason stored as none), the change record they leave, the departure question's
// read, and a routing rule deleted with the rules read back after it.

#include <gtest/gtest.h>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/folio/folio_screen_actions.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// The guests' register: each stay change it is told of is a row of the government queue.
class DeskQueueReporting : public HotelGuestReporting {
public:
    void queueShomoosGuests(DataGateway& db, std::string_view event, std::int64_t reservationId) override {
        db.execute("INSERT INTO htl_gov_queue (target, event, res_id, created_at) VALUES ('shomoos', ?, ?, 'x')",
                   {std::string(event), reservationId});
    }
    void queueTourismDailyReport(DataGateway&, const std::string&) override {}
};

TEST(FolioScreenActions, TheDeskChangesTheStayAndReadsItBack) {
    HotelFixture hotel;
    testing::seedCompany(hotel);
    hotel.setBusinessDate("2024-03-05");
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t room = hotel.addRoom("101", type);
    const std::int64_t other = hotel.addRoom("102", type);
    const std::int64_t stay = hotel.addStay({.guest = "منصور", .status = "in_house", .typeId = type, .roomId = room,
                                             .arrival = "2024-03-02", .departure = "2024-03-08"});
    const HotelContext context = hotel.context();
    const auto reporting = std::make_shared<DeskQueueReporting>();

    FolioScreenActions::changeDeparture(context, reporting, stay, "2024-03-10");
    EXPECT_EQ(queryScalar(hotel.db(), "SELECT substr(departure, 1, 10) FROM htl_reservations WHERE id = ?", {stay})->toText(), "2024-03-10");
    FolioScreenActions::moveRoom(context, reporting, stay, other, "");
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_gov_queue WHERE res_id = ?", {stay}), 2);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT room_id FROM htl_reservations WHERE id = ?", {stay}), other);
    EXPECT_FALSE(FolioScreenActions::changes(context, stay).empty());

    const FolioDepartureRead read = FolioScreenActions::departure(context, stay);
    EXPECT_DOUBLE_EQ(read.total, 0);
    EXPECT_TRUE(FolioScreenActions::stayInvoices(context, stay).empty());

    hotel.addRoutingRule(stay, std::nullopt, 2);
    ASSERT_EQ(FolioScreenActions::routingRules(context, stay).size(), 1u);
    const std::int64_t rule = toIntOrZero(FolioScreenActions::routingRules(context, stay).front()["id"]);
    EXPECT_TRUE(FolioScreenActions::deleteRoutingRule(context, rule, stay).empty());
    EXPECT_FALSE(FolioScreenActions::transactionCodes(context).empty());
}

}  // namespace
}  // namespace tesvar
