// The government reporting queue on a real company file: the guests' rows a check-in writes, the guest
// checks and demo references, runs in each mode with their attempts and retries, the daily statistic's one
// row per date, the counts with demo rows apart and late rows, the run lock, and no payload in the log.

#include <gtest/gtest.h>

#include <thread>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/counting_gateway.h"
#include "hotel/checkin/check_in_service.h"
#include "hotel/testing/hotel_fixture.h"
#include "tourism/queue/gov_reporting_service.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// Business date 2024-03-05; room 204; guest أحمد (national id) with two companions (an iqama, a national id)
// on a confirmed stay in 204.
struct QueueHotel {
    // The ids below stay 0 until the constructor stores what the fixture returns. Tests use them
    // to build the expected rows.
    HotelFixture hotel;
    std::int64_t type = 0, room = 0, guest = 0, stay = 0, first = 0, second = 0;
    std::int64_t millis = 1700000000123;  // …00000123: "DEMO-123"

    // The order matters: the room needs the type's id, and the stay needs the ids of the guest,
    // the type and the room.
    QueueHotel() {
        hotel.setBusinessDate("2024-03-05");
        type = hotel.addRoomType("STD", 300);
        room = hotel.addRoom("204", type);
        guest = hotel.addGuest("أحمد", {.mobile = "0500000000", .idNo = "1012345678"});
        hotel.db().execute("UPDATE htl_guests SET gender = 'male' WHERE id = ?", {guest});
        first = hotel.addGuest("سارة", {.nationality = "KW", .idNo = "2000000001"});
        // The guest checks want a national id to start with 1 and an iqama with 2. Without this
        // update 2000000001 would be checked as a national id and the demo run would fail one
        // companion more.
        hotel.db().execute("UPDATE htl_guests SET id_type = 'iqama' WHERE id = ?", {first});
        second = hotel.addGuest("ليلى", {.idNo = "1000000002"});
        stay = hotel.addStay({.guestId = guest, .typeId = type, .roomId = room, .rate = 300,
                              .arrival = "2024-03-05", .departure = "2024-03-08"});
        // Companions are linked in the order first, second. The check-in test expects the queue
        // rows in that same order after the main guest.
        for (const auto companion : {first, second})
            hotel.db().execute("INSERT INTO htl_res_guests (res_id, guest_id) VALUES (?, ?)", {stay, companion});
    }
    // Returns a copy of the hotel's current settings, or default settings when the context carries
    // none.
    HotelSettings settings() {
        HotelSettings s;
        const HotelContext context = hotel.context();
        if (context.settings) s = *context.settings;
        return s;
    }
    // Builds a new service on each call, so a setting or hotel.now changed between two calls
    // counts from the next call on. The last argument reads millis through this when it is called,
    // so a service must not outlive its QueueHotel.
    GovReportingService service() {
        return GovReportingService(hotel.gateway(), settings(), HotelClock::fixed(hotel.today, hotel.now),
                                   [this] { return millis; });
    }
    // Sorted by id, which is the order of queueing. Tests rely on it when they take rows[0] as the
    // main guest and rows[3] as the first row of a second stay.
    Rows rows() { return hotel.db().query("SELECT * FROM htl_gov_queue ORDER BY id"); }
    // Has no WHERE, so every row of the queue gets the same age. A late count over one check-in's
    // rows is therefore 0 or 3.
    void age(const std::string& createdAt) {
        hotel.db().execute("UPDATE htl_gov_queue SET created_at = ?", {createdAt});
    }
};

TEST(GovQueue, ACheckInQueuesOneRowPerPersonWithTheOrderedPayload) {
    QueueHotel h;
    // The test never queues anything itself. The check-in gets the service as its second argument,
    // and the three rows must come from checkIn alone.
    auto queue = std::make_shared<GovReportingService>(h.service());
    CheckInService(h.hotel.context(), queue).checkIn(h.stay);
    const Rows rows = h.rows();
    ASSERT_EQ(rows.size(), 3u);
    // The confirmation number is made by the fixture or the database, so it is read back here and
    // spliced into the expected text.
    const std::string conf = queryScalar(h.hotel.db(), "SELECT conf_no FROM htl_reservations WHERE id = ?", {h.stay})->toText();
    // Compared as text and not as parsed JSON, so the order of the keys counts, and so does the
    // rule that an empty field is written as null instead of being left out.
    EXPECT_EQ(rows[0].text("payload"),
              R"({"event":"checkin","conf_no":")" + conf +
                  R"(","room_no":"204","arrival":"2024-03-05","departure":"2024-03-08","name":"أحمد","name_en":null,)"
                  R"("id_type":"national","id_no":"1012345678","nationality":"SA","birth_date":null,"gender":"male",)"
                  R"("mobile":"0500000000","border_no":null,"primary":true})");
    const std::int64_t people[] = {h.guest, h.first, h.second};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].text("target"), "shomoos");
        EXPECT_EQ(rows[i].text("event"), "checkin");
        EXPECT_EQ(rows[i].text("status"), "pending");
        EXPECT_EQ(rows[i].text("attempts"), "0");
        EXPECT_EQ(rows[i].text("created_at"), h.hotel.now);
        EXPECT_EQ(toIntOrZero(rows[i]["guest_id"]), people[i]);
        // Only the first row, the guest who holds the stay, is primary. Both companions must carry
        // false.
        EXPECT_EQ(GovPayload::parse(rows[i].text("payload"))["primary"], i == 0);
    }
    // Off, or a stay that does not exist: nothing.
    QueueHotel off;
    off.hotel.setSetting("hotel.shomoos_mode", "off");
    off.service().enqueueShomoosEvent("checkin", off.stay);
    // The mode goes back to demo before the unknown stay 999 is tried. Left off, the mode alone
    // would explain the empty queue and the second case would prove nothing.
    off.hotel.setSetting("hotel.shomoos_mode", "demo");
    off.service().enqueueShomoosEvent("checkin", 999);
    EXPECT_TRUE(off.rows().empty());
}

TEST(GovQueue, GuestChecksAndDemoReferences) {
    // An error of nullopt means the guest passes. Otherwise the text must match exactly, since it
    // is what the queue row later stores as its response.
    struct Case {
        const char* payload;
        std::optional<std::string> error;
    };
    // Each refused payload breaks one rule. Spaces around the number are ignored, while blank and
    // null both count as missing. 2012345678 has ten digits but the wrong first digit for a
    // national id, and 101234567 has only nine. A gcc id has no such format, so "x" passes.
    const Case cases[] = {
        {R"({"id_type":"national","id_no":" 1012345678 ","name":"أحمد","room_no":"204"})", std::nullopt},
        {R"({"id_type":"national","id_no":"   ","name":"أحمد","room_no":"204"})", "رقم الهوية مطلوب"},
        {R"({"id_type":"national","id_no":null,"name":"أحمد","room_no":"204"})", "رقم الهوية مطلوب"},
        {R"({"id_type":"national","id_no":"2012345678","name":"أحمد","room_no":"204"})", "الهوية الوطنية ١٠ أرقام تبدأ بـ1"},
        {R"({"id_type":"national","id_no":"101234567","name":"أحمد","room_no":"204"})", "الهوية الوطنية ١٠ أرقام تبدأ بـ1"},
        {R"({"id_type":"iqama","id_no":"1012345678","name":"أحمد","room_no":"204"})", "رقم الإقامة ١٠ أرقام يبدأ بـ2"},
        {R"({"id_type":"iqama","id_no":"2012345678","name":"أحمد","room_no":"204"})", std::nullopt},
        {R"({"id_type":"passport","id_no":"A123","nationality":"","name":"أحمد","room_no":"204"})", "الجنسية مطلوبة مع الجواز"},
        {R"({"id_type":"passport","id_no":"A123","nationality":"EG","name":"أحمد","room_no":"204"})", std::nullopt},
        {R"({"id_type":"gcc","id_no":"x","name":"أحمد","room_no":"204"})", std::nullopt},
        {R"({"id_type":"gcc","id_no":"x","name":"  ","room_no":"204"})", "اسم النزيل مطلوب"},
        {R"({"id_type":"gcc","id_no":"x","name":"أحمد","room_no":null})", "رقم الغرفة مطلوب"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(validateShomoosGuest(GovPayload::parse(c.payload)), c.error);
    }
    // The reference keeps the last eight digits as a number, so leading zeros vanish:
    // 1700000000123 ends in 00000123 and gives 123, while 1712345678 gives 12345678.
    EXPECT_EQ(demoShomoosReference(1700000000123), "DEMO-123");
    EXPECT_EQ(demoShomoosReference(1712345678), "DEMO-12345678");
    const GovPayload day = GovPayload::parse(R"({"date":"2025-03-01","rooms_available":10,"rooms_sold":3})");
    // With no settings at all the sender answers with a demo reference, so demo is the mode when
    // none is set. The reference is built from the statistic's date, not from the clock.
    EXPECT_EQ(tourismSenderFor({})->send(day).ref, "DEMO-T-2025-03-01");
    EXPECT_EQ(tourismSenderFor({{"hotel.tourism_mode", "live"}})->send(day).error, kTourismLiveNotActive);
    // An unknown mode is enabled and checks locally.
    const GovPayload guest = GovPayload::parse(R"({"id_type":"gcc","id_no":"x","name":"أحمد","room_no":"1"})");
    // 200000042 ends in 00000042, which gives DEMO-42. The clock is passed in so that the
    // reference is predictable.
    EXPECT_EQ(shomoosSenderFor({{"hotel.shomoos_mode", "test"}}, [] { return std::int64_t{200000042}; })->send(guest).ref,
              "DEMO-42");
    // The user and the address are set, so the message names just the two settings still missing,
    // the facility code and the password.
    EXPECT_EQ(shomoosSenderFor({{"hotel.shomoos_mode", "live"}, {"hotel.shomoos_user", "u"}, {"hotel.shomoos_url", "x"}})
                  ->send(guest)
                  .error,
              "أكمل إعدادات الربط بشموس: رمز المنشأة، كلمة المرور");
    // With all four settings filled in, the completeness check passes and the answer is the fixed
    // text that the live link is not active.
    EXPECT_EQ(shomoosSenderFor({{"hotel.shomoos_mode", "live"},
                                {"hotel.shomoos_facility", "F"},
                                {"hotel.shomoos_user", "u"},
                                {"hotel.shomoos_secret", "s"},
                                {"hotel.shomoos_url", "x"}})
                  ->send(guest)
                  .error,
              kShomoosLiveNotActive);
}

TEST(GovQueue, ADemoRunChecksLocallyAndIsNeverCountedOrLabelledAsSent) {
    QueueHotel h;
    h.millis = 1700000000123;
    h.service().enqueueShomoosEvent("checkin", h.stay);
    // A stay without a room fails its check.
    const auto roomless = h.hotel.addStay({.guestId = h.guest, .typeId = h.type, .rate = 300,
                                           .arrival = "2024-03-05", .departure = "2024-03-06"});
    // This stay has no companions and so adds a single row, the fourth, whose room_no is null.
    h.service().enqueueShomoosEvent("checkin", roomless);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // Both output streams are captured around this one call, so the search for the guest's id
    // number below covers what the run itself logs.
    const GovDrainResult result = h.service().drainGovQueue();
    const std::string log = ::testing::internal::GetCapturedStderr() + ::testing::internal::GetCapturedStdout();
    // Three rows pass the local check and one fails. Passed demo rows go into demo and leave sent
    // at 0.
    EXPECT_EQ(result, (GovDrainResult{.failed = 1, .sent = 0, .demo = 3}));
    EXPECT_EQ(log.find("1012345678"), std::string::npos);
    const Rows rows = h.rows();
    // The stored status is "sent" even for a demo check. Only the DEMO- start of the reference
    // tells the two apart, so code that reads the status alone would report a guest as sent.
    EXPECT_EQ(rows[0].text("status"), "sent");
    EXPECT_EQ(rows[0].text("ref"), "DEMO-123");
    EXPECT_EQ(rows[0].text("sent_at"), h.hotel.now);
    EXPECT_EQ(rows[3].text("status"), "failed");
    EXPECT_EQ(rows[3].text("response"), "رقم الغرفة مطلوب");
    // The label needs both the status and the reference: the same "sent" reads as checked locally
    // with DEMO-123 and as sent with SH-991.
    EXPECT_EQ(govQueueStatusLabel(rows[0].text("status"), rows[0].text("ref")), "فُحص تجريبياً — لم يُرسل");
    EXPECT_EQ(govQueueStatusLabel("sent", "SH-991"), "أُرسل");
    setUiLanguage("en");
    EXPECT_EQ(govQueueStatusLabel("sent", "DEMO-123"), "Checked locally in demo mode — not sent");
    EXPECT_EQ(govQueueStatusLabel("sent", "SH-991"), "Sent");
    // The interface language is shared by the whole process, so it is set back to Arabic for the
    // Arabic texts that later checks expect.
    setUiLanguage("ar");
    const GovQueueCounts counts = h.service().govQueueCounts();
    EXPECT_EQ(counts.at("shomoos").at("demo"), 3);
    EXPECT_EQ(counts.at("shomoos").at("sent"), 0);
    EXPECT_EQ(counts.at("shomoos").at("failed"), 1);
    // The listing carries the guest's name and the stay's number.
    const Rows listed = h.service().listGovQueue(std::string("failed"), std::string("shomoos"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].text("guest_name"), "أحمد");
}

TEST(GovQueue, ALiveRowFailsFiveTimesThenWaitsForItsRetry) {
    QueueHotel h;
    // Live mode without any credentials makes each attempt fail on the settings check, a failure
    // that repeats the same way in every run.
    h.hotel.setSetting("hotel.shomoos_mode", "live");
    h.hotel.setSetting("hotel.tourism_mode", "off");
    h.service().enqueueShomoosEvent("checkin", h.stay);
    // All three rows fail in each of the five runs, which brings each to five attempts.
    for (int run = 1; run <= 5; ++run) EXPECT_EQ(h.service().drainGovQueue().failed, 3) << run;
    // The sixth run returns an empty result: rows with five attempts are no longer picked up, so
    // they are not counted as failed again either.
    EXPECT_EQ(h.service().drainGovQueue(), GovDrainResult{});
    Rows rows = h.rows();
    EXPECT_EQ(rows[0].text("attempts"), "5");
    EXPECT_EQ(rows[0].text("response"), "أكمل إعدادات الربط بشموس: رمز المنشأة، اسم المستخدم، كلمة المرور، عنوان الخدمة");
    // The retry takes the guest's corrected card.
    h.hotel.db().execute("UPDATE htl_guests SET name = 'أحمد علي', id_no = '1099999999' WHERE id = ?", {h.guest});
    // The retry resets this one row and builds its payload anew from the guest and the stay,
    // keeping primary and the room number. Resending the stored payload would repeat the old name
    // and id.
    h.service().retryGovQueueRow(toIntOrZero(rows[0]["id"]));
    rows = h.rows();
    EXPECT_EQ(rows[0].text("status"), "pending");
    EXPECT_EQ(rows[0].text("attempts"), "0");
    const GovPayload payload = GovPayload::parse(rows[0].text("payload"));
    EXPECT_EQ(payload["name"], "أحمد علي");
    EXPECT_EQ(payload["id_no"], "1099999999");
    EXPECT_EQ(payload["primary"], true);
    EXPECT_EQ(payload["room_no"], "204");
    // One failure and not three: the two companions' rows still stand at five attempts and are
    // passed over.
    EXPECT_EQ(h.service().drainGovQueue().failed, 1);
    try {
        h.service().retryGovQueueRow(9999);
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "السطر غير موجود");
    }
    // Both bodies off: nothing is read and nothing changes.
    h.hotel.setSetting("hotel.shomoos_mode", "off");
    // The gateway lives on the stack, so the shared_ptr below gets a deleter that does nothing.
    // The default one would delete a local object.
    testing::CountingGateway counting(h.hotel.db());
    GovReportingService silent(std::shared_ptr<DataGateway>(&counting, [](DataGateway*) {}), h.settings());
    EXPECT_EQ(silent.drainGovQueue(), GovDrainResult{});
    // Tourism was switched off at the top of the test, so both bodies are off now and the run must
    // end before its first statement.
    EXPECT_EQ(counting.statements(), 0u);
}

TEST(GovQueue, TheDailyRowIsOnePerDateAndASentOneStays) {
    QueueHotel h;
    h.hotel.now = "2025-03-02T03:00:00";
    // Queued twice for the same date on purpose: the second call must find the row of the first
    // and not add another.
    h.service().queueTourismDaily("2025-03-01");
    h.service().queueTourismDaily("2025-03-01");
    Rows rows = h.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("ref_date"), "2025-03-01");
    // The first 40 characters end just after the 1 of rooms_available, which comes from room 204,
    // the hotel's single room.
    EXPECT_EQ(rows[0].text("payload").substr(0, 40), R"({"date":"2025-03-01","rooms_available":1)");
    // Failed, then refreshed to pending with its attempts cleared.
    h.hotel.db().execute("UPDATE htl_gov_queue SET status = 'failed', attempts = 3, payload = '{}'");
    // The stored payload was cut to {} above. The demo check that passes below shows that this
    // call rebuilt it along with the status and the attempts.
    h.service().queueTourismDaily("2025-03-01");
    rows = h.rows();
    EXPECT_EQ(rows[0].text("status"), "pending");
    EXPECT_EQ(rows[0].text("attempts"), "0");
    EXPECT_EQ(rows[0].text("created_at"), "2025-03-02T03:00:00");
    h.hotel.setSetting("hotel.shomoos_mode", "off");
    EXPECT_EQ(h.service().drainGovQueue(), (GovDrainResult{.failed = 0, .sent = 0, .demo = 1}));
    EXPECT_EQ(h.rows()[0].text("ref"), "DEMO-T-2025-03-01");
    const std::string sentPayload = h.rows()[0].text("payload");
    // A second room would change rooms_available if the statistic were computed again. The
    // unchanged payload therefore shows that a sent row is left alone, not merely rewritten with
    // equal numbers.
    h.hotel.db().execute("INSERT INTO htl_rooms (room_no, type_id) VALUES ('999', ?)", {h.type});
    h.service().queueTourismDaily("2025-03-01");
    EXPECT_EQ(h.rows()[0].text("payload"), sentPayload);
    EXPECT_EQ(h.rows()[0].text("status"), "sent");
    // The file itself refuses a second daily row for the date.
    EXPECT_THROW(h.hotel.db().execute("INSERT INTO htl_gov_queue (target, event, ref_date) VALUES "
                                      "('tourism', 'daily', '2025-03-01')"),
                 DbException);
    // Off: nothing queued.
    h.hotel.setSetting("hotel.tourism_mode", "off");
    // A new date is used because the earlier one already has its row. If the mode were ignored,
    // the count would rise to 2.
    h.service().queueTourismDaily("2025-03-02");
    EXPECT_EQ(h.rows().size(), 1u);
}

TEST(GovQueue, CountsStartAtZeroAndLateUsesTheDeadline) {
    QueueHotel h;
    // Every target and status must be present with 0 before anything is queued, so callers can use
    // at() on an empty queue.
    for (const auto& [target, counts] : h.service().govQueueCounts())
        for (const auto& [status, n] : counts) EXPECT_EQ(n, 0) << target << ' ' << status;
    h.service().enqueueShomoosEvent("checkin", h.stay);
    struct Case {
        // A null deadline leaves the setting unwritten, which tests the default.
        const char* deadline;
        const char* createdAt;
        std::int64_t late;
    };
    // Now is 2024-03-05T10:00:00.
    const Case cases[] = {{nullptr, "2024-03-05T08:59:00", 3}, {nullptr, "2024-03-05T09:01:00", 0},
                          {"0", "2024-03-05T08:59:00", 3},     {"-5", "2024-03-05T08:59:00", 3},
                          {"abc", "2024-03-05T08:59:00", 3},   {"120", "2024-03-05T08:59:00", 0},
                          {"600", "2024-03-04T23:59:00", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.deadline ? c.deadline : "missing") + " " + c.createdAt);
        // The setting is never cleared between cases, so the two cases without a deadline have to
        // come first in the table.
        if (c.deadline) h.hotel.setSetting("hotel.shomoos_deadline", c.deadline);
        h.age(c.createdAt);
        EXPECT_EQ(h.service().govQueueCounts().at("shomoos").at("late"), c.late);
    }
}

// Starts a second run of the same file, on its own thread, while this run reads its rows.
class SecondRunGateway : public testing::CountingGateway {
public:
    using CountingGateway::CountingGateway;
    // Runs at most once: it is emptied before it is called, so a later matching query goes
    // straight through.
    std::function<void()> duringRead;
    Rows query(std::string_view sql, const Args& args = {}) override {
        // The run's read of its open rows is recognised by this piece of its SQL. If that
        // statement is reworded the hook never fires, and the check that second has a value fails.
        if (duringRead && sql.find("status <> 'sent' AND attempts") != std::string_view::npos)
            std::exchange(duringRead, {})();
        return CountingGateway::query(sql, args);
    }
};

TEST(GovQueue, ARunThatFindsTheFilesRunLockHeldDoesNothing) {
    QueueHotel h;
    h.service().enqueueShomoosEvent("checkin", h.stay);
    SecondRunGateway first(h.hotel.db());
    std::optional<GovDrainResult> second;
    first.duringRead = [&] {
        // The second run goes through the hotel's own gateway, not this one. The join happens
        // inside the first run's read, so a second run that waited for the lock instead of giving
        // up would hang the test.
        std::thread other([&] { second = h.service().drainGovQueue(); });
        other.join();
    };
    const GovDrainResult result =
        GovReportingService(std::shared_ptr<DataGateway>(&first, [](DataGateway*) {}), h.settings()).drainGovQueue();
    ASSERT_TRUE(second);
    // Only busy is set and all counts are 0, which tells a run that was turned away from one that
    // found nothing to do.
    EXPECT_EQ(*second, (GovDrainResult{.busy = true}));
    EXPECT_EQ(result.demo, 3);
    // One attempt for each of the three rows. A second run that had worked on them as well would
    // have made the sum 6.
    EXPECT_EQ(queryInt(h.hotel.db(), "SELECT SUM(attempts) FROM htl_gov_queue"), 3);
}

}  // namespace
}  // namespace tesvar
