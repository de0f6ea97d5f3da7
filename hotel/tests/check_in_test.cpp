// Check-in: its refusals in their order (each leaving the company file byte for byte as it was), the early
// arrival moved to the business date, sharers, the two desk policies, the alerts, the right it needs, and the
// one transaction in which the stay, its in-house mark, its log row and the guests' reports are written.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hotel/checkin/check_in_service.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// Each test builds a DeskHotel, adds a stay in the state it needs, runs the check-in and looks at
// what the company file then holds. For refusals and failed reports the whole file is read before
// and after and compared, which catches a change in any table and not just in those a test would
// think to query. MarkerReporting takes the place of the report queue: it writes its rows through
// the gateway it is handed, or throws on demand, to show whether the reports share the stay's
// transaction. The snapshot must be taken after the stay is added and before the check-in.
std::string checkInFileBytes(const std::string& path) {
    // Opened at its end so that tellg gives the size; the seek back to 0 below is needed before
    // reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Writes one marker row per call on the gateway it is given, as the real queue does, or fails.
class MarkerReporting : public HotelGuestReporting {
public:
    // When set, both methods throw before they write. The tests can switch it between two
    // check-ins because they share the object with the service.
    bool fail = false;
    void queueShomoosGuests(DataGateway& db, std::string_view event, std::int64_t reservationId) override {
        if (fail) throw DbException("disk full");
        // Using the caller's gateway puts this row in the caller's transaction, so it disappears
        // with the stay's changes if the check-in is rolled back.
        db.execute("INSERT INTO htl_gov_queue (target, event, res_id, created_at) VALUES ('shomoos', ?, ?, 'x')",
                   {std::string(event), reservationId});
    }
    void queueTourismDailyReport(DataGateway& db, const std::string& businessDate) override {
        if (fail) throw DbException("disk full");
        db.execute("INSERT INTO htl_gov_queue (target, event, ref_date, created_at) VALUES ('tourism', 'daily', ?, 'x')",
                   {businessDate});
    }
};

// Rooms 204 (clean) and 205 (dirty) of type STD, a guest with an identity number; business date 2024-03-05.
struct DeskHotel {
    HotelFixture hotel;
    std::int64_t standard = 0, room204 = 0, room205 = 0, guest = 0;
    std::shared_ptr<MarkerReporting> reporting = std::make_shared<MarkerReporting>();

    DeskHotel() {
        hotel.setBusinessDate("2024-03-05");
        standard = hotel.addRoomType("STD", 300);
        room204 = hotel.addRoom("204", standard);
        room205 = hotel.addRoom("205", standard, {.hkStatus = "dirty"});
        guest = hotel.addGuest("أحمد", {.idNo = "1012345678"});
    }
    std::int64_t stay(const std::string& arrival, const std::string& departure, std::optional<std::int64_t> room,
                      const std::string& status = "confirmed", std::optional<std::int64_t> shareOf = std::nullopt,
                      std::optional<std::int64_t> guestId = std::nullopt) {
        // Without a guest of its own, the stay belongs to the fixture's guest, who has an identity
        // number. The row comes from the fixture and not from a booking, so it can have a state a
        // desk could not easily reach, such as room 777, which does not exist.
        return hotel.addStay({.guestId = guestId ? guestId : std::optional(guest),
                              .status = status,
                              .typeId = standard,
                              .roomId = room,
                              .rate = 300,
                              .arrival = arrival,
                              .departure = departure,
                              .shareOf = shareOf});
    }
    // A new service for each call, with the context as it is at that moment but with the same
    // reporting object.
    std::vector<std::string> checkIn(std::int64_t id) { return CheckInService(hotel.context(), reporting).checkIn(id); }
    std::string status(std::int64_t id) {
        // The stay must exist: the scalar is read without looking whether a row was found.
        return queryScalar(hotel.db(), "SELECT status FROM htl_reservations WHERE id = ?", {id})->toText();
    }
    std::int64_t count(const std::string& sql, const Args& args = {}) { return queryInt(hotel.db(), sql, args); }
};

TEST(CheckIn, RefusalsComeInTheirOrderAndWriteNothing) {
    struct Case {
        const char* name;
        // Prepares the hotel for one refusal and returns the id to check in; the "missing" case
        // adds no stay and returns an id that is not there.
        std::function<std::int64_t(DeskHotel&)> build;
        std::string message;
    };
    // A later case gets past the refusals listed before it, so its message shows which check
    // stopped it. "departure today" also fixes a boundary: a departure equal to the business date,
    // 2024-03-05, already counts as past.
    const std::vector<Case> cases = {
        {"missing", [](DeskHotel&) { return std::int64_t{999}; }, "الحجز غير موجود"},
        {"in house", [](DeskHotel& h) { return h.stay("2024-03-04", "2024-03-07", h.room204, "in_house"); },
         "النزيل مقيم أصلاً"},
        {"cancelled", [](DeskHotel& h) { return h.stay("2024-03-05", "2024-03-07", h.room204, "cancelled"); },
         "الحجز ملغى — لا يُسكَّن"},
        {"no show", [](DeskHotel& h) { return h.stay("2024-03-05", "2024-03-07", h.room204, "no_show"); },
         "الحجز لم يحضر — لا يُسكَّن"},
        {"departure today", [](DeskHotel& h) { return h.stay("2024-03-03", "2024-03-05", h.room204); },
         "تاريخ المغادرة مضى — عدّله قبل التسكين"},
        {"no room", [](DeskHotel& h) { return h.stay("2024-03-05", "2024-03-07", std::nullopt); },
         "أسند غرفةً قبل التسكين"},
        {"room gone", [](DeskHotel& h) { return h.stay("2024-03-05", "2024-03-07", 777); }, "الغرفة غير موجودة"},
        {"out of order with a past period",
         [](DeskHotel& h) {
             // The period ended on 2024-02-10, weeks before the business date, yet the room is
             // still refused: the mark on the room decides here, not its dates.
             const auto room = h.hotel.addRoom("206", h.standard,
                                               {.oos = "ooo", .oosFrom = "2024-02-01", .oosTo = "2024-02-10"});
             return h.stay("2024-03-05", "2024-03-07", room);
         },
         "الغرفة 206 خارج الخدمة"},
        {"dirty, policy missing", [](DeskHotel& h) { return h.stay("2024-03-05", "2024-03-07", h.room205); },
         "الغرفة 205 غير نظيفة — غيّر حالتها أو اختر غيرها"},
        {"occupied",
         [](DeskHotel& h) {
             // This stay also overlaps the new one on the night of the 5th, so the case fixes an
             // order as well: "occupied" is reported before the message about the period.
             h.stay("2024-03-03", "2024-03-06", h.room204, "in_house");
             return h.stay("2024-03-05", "2024-03-07", h.room204);
         },
         "الغرفة 204 مشغولة"},
        {"identity blank",
         [](DeskHotel& h) {
             // Three spaces do not count as an identity number. No policy is set in this hotel, so
             // the number is required by default, just as a clean room is in the case of room 205.
             const auto blank = h.hotel.addGuest("سالم", {.idNo = "   "});
             return h.stay("2024-03-05", "2024-03-07", h.room204, "confirmed", std::nullopt, blank);
         },
         "أدخل رقم هوية النزيل سالم — مطلوبٌ لشموس"},
        {"saved dates taken",
         [](DeskHotel& h) {
             // Moved to the business date, the stay runs into one booked for room 204 today.
             h.stay("2024-03-05", "2024-03-06", h.room204);
             // As booked, the 6th to the 8th does not touch the other stay, which leaves on the
             // 6th. Once the arrival moves to the 5th, both want the night of the 5th.
             return h.stay("2024-03-06", "2024-03-08", h.room204);
         },
         "الغرفة 204 محجوزة أو خارج الخدمة في هذه الفترة"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A hotel for each case, because the cases add stays to the same room and would otherwise
        // refuse one another.
        DeskHotel h;
        const std::int64_t id = c.build(h);
        const std::string before = checkInFileBytes(h.hotel.path());
        try {
            h.checkIn(id);
            // Reached only when nothing was thrown. It records the failure and goes on, so the
            // file is still compared; an exception of another type is not caught here and fails
            // the test.
            ADD_FAILURE() << "checked in";
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(checkInFileBytes(h.hotel.path()), before);
    }
}

TEST(CheckIn, AnEarlyArrivalMovesToTheBusinessDateAndTheStayGoesInHouseWithItsReports) {
    DeskHotel h;
    // Booked two days ahead of the business date, so the check-in has to change the arrival as
    // well as the status.
    const auto id = h.stay("2024-03-07", "2024-03-09", h.room204);
    // Of these four notes only the first two may come back: the third belongs to check-out and the
    // fourth is already done. An empty show_on means the note is not tied to one occasion.
    h.hotel.db().execute("INSERT INTO htl_notes (res_id, kind, body, show_on, done) VALUES "
                         "(?, 'alert', 'at check-in', 'checkin', 0), (?, 'alert', 'always', '', 0), "
                         "(?, 'alert', 'at check-out', 'checkout', 0), (?, 'alert', 'done', 'checkin', 1)",
                         {id, id, id, id});
    // This note hangs on the guest and not on the stay, and leaves done unset, which must count as
    // still open.
    h.hotel.db().execute("INSERT INTO htl_notes (guest_id, kind, body, show_on) VALUES (?, 'alert', 'guest note', '')",
                         {h.guest});
    // The comparison includes the order: the stay's notes as they were inserted, then the guest's.
    EXPECT_EQ(h.checkIn(id), (std::vector<std::string>{"at check-in", "always", "guest note"}));
    const Rows stay = h.hotel.db().query("SELECT * FROM htl_reservations WHERE id = ?", {id});
    EXPECT_EQ(stay.front().text("status"), "in_house");
    EXPECT_EQ(stay.front().text("arrival"), "2024-03-05");
    // The time comes from the fixture's clock, so it can be compared exactly.
    EXPECT_EQ(stay.front().text("checked_in_at"), h.hotel.now);
    // Sorted by id, so the test also fixes that the move of the arrival is logged before the
    // check-in itself.
    const Rows log = h.hotel.db().query("SELECT action, detail FROM htl_changes WHERE res_id = ? ORDER BY id", {id});
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text("action"), "edit");
    // The log row must name both the old and the new arrival; the wording around them is left
    // open.
    EXPECT_NE(log[0].text("detail").find("2024-03-07"), std::string::npos);
    EXPECT_NE(log[0].text("detail").find("2024-03-05"), std::string::npos);
    EXPECT_EQ(log[1].text("action"), "checkin");
    EXPECT_EQ(log[1].text("detail"), "غرفة 204");
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM htl_gov_queue WHERE res_id = ? AND event = 'checkin'", {id}), 1);
}

TEST(CheckIn, PoliciesSharersAndTheRightDecideWhatIsAccepted) {
    {
        SCOPED_TRACE("a sharer joins its main stay's occupied, dirty room");
        DeskHotel h;
        const auto main = h.stay("2024-03-04", "2024-03-08", h.room205, "in_house");
        // The room is dirty and occupied, and either would refuse an ordinary stay. The link to
        // the main stay, passed as the last argument, is what lets this one in.
        const auto sharer = h.stay("2024-03-05", "2024-03-08", h.room205, "confirmed", main);
        h.checkIn(sharer);
        EXPECT_EQ(h.status(sharer), "in_house");
    }
    {
        SCOPED_TRACE("policies off: a dirty room and a guest without identity");
        DeskHotel h;
        // Both policies have to be switched off with "0", since a missing setting leaves them in
        // force.
        h.hotel.setSetting("hotel.require_clean", "0");
        h.hotel.setSetting("hotel.require_id", "0");
        const auto nobody = h.hotel.addGuest("زائر");
        // The stay is also tentative, so this shows that check-in does not insist on a confirmed
        // booking.
        const auto id = h.stay("2024-03-05", "2024-03-07", h.room205, "tentative", std::nullopt, nobody);
        h.checkIn(id);
        EXPECT_EQ(h.status(id), "in_house");
    }
    {
        SCOPED_TRACE("without hotel.frontdesk");
        DeskHotel h;
        const auto id = h.stay("2024-03-05", "2024-03-07", h.room204);
        // The user may view and reserve but lacks the front desk right. The stay itself would
        // pass, so the refusal can only come from the missing right.
        CheckInService desk(h.hotel.contextWith({"hotel.view", "hotel.reserve"}), h.reporting);
        EXPECT_THROW(desk.checkIn(id), ValidationError);
        EXPECT_EQ(h.status(id), "confirmed");
    }
}

TEST(CheckIn, AFailedReportLeavesTheStayAsItWas) {
    DeskHotel h;
    // An early arrival again, so a moved date and its log row are also among the changes that must
    // not survive the failure.
    const auto id = h.stay("2024-03-07", "2024-03-09", h.room204);
    h.reporting->fail = true;
    const std::string before = checkInFileBytes(h.hotel.path());
    // The queue's own exception reaches the caller; it is not turned into a validation message.
    EXPECT_THROW(h.checkIn(id), DbException);
    EXPECT_EQ(checkInFileBytes(h.hotel.path()), before);
    EXPECT_EQ(h.status(id), "confirmed");
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM htl_changes"), 0);
    // The desk may check in again once the queue works.
    h.reporting->fail = false;
    // The same stay goes through on the second attempt, so the failed one left nothing behind that
    // blocks it.
    h.checkIn(id);
    EXPECT_EQ(h.status(id), "in_house");
}

}  // namespace
}  // namespace tesvar
