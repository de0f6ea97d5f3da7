// Service requests on a real company file: the refusals of a new request, its number written with its row,
// the status flow with its refusals read inside the change, and the board's columns with the three-day rule.

#include <gtest/gtest.h>

#include <functional>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "umrah/requests/umrah_request_service.h"
#include "umrah/testing/umrah_fixture.h"

namespace tesvar {
namespace {

using testing::UmrahFixture;
using testing::expectRefused;

TEST(UmrahRequests, NewRequestsAreNumberedWithTheirRowAndRefusedWhole) {
    UmrahFixture f;
    const std::int64_t dep = f.addDeparture(f.addPackage("P"));
    const std::int64_t booking = f.addBooking(dep, {.pilgrims = {f.addPilgrim("أ")}});
    UmrahRequestService service(f.context());
    struct Case {
        std::function<void(UmrahRequestInput&)> change;
        std::string message;
    };
    // Each change spoils one field of an input that would otherwise be accepted, so the message
    // read belongs to that field. Two spaces count as missing details, and priority 4 lies outside
    // the known values.
    for (const Case& c : std::vector<Case>{{[](UmrahRequestInput& in) { in.kind = "x"; }, "نوع طلب غير معروف"},
                                          {[](UmrahRequestInput& in) { in.details = "  "; }, "اكتب تفاصيل الطلب"},
                                          {[](UmrahRequestInput& in) { in.priority = 4; }, "أولوية غير معروفة"}}) {
        UmrahRequestInput in{.details = "x"};
        c.change(in);
        expectRefused(f, [&] { service.createUmrahRequest(in); }, c.message);
    }
    expectRefused(f, [&] { UmrahRequestService(f.contextWith({"umrah.view"})).createUmrahRequest({.details = "x"}); },
                  umrahRightRefusal("umrah.requests"));
    // A failed numbering leaves no request without a number.
    f.db().execute("CREATE TRIGGER t BEFORE UPDATE OF request_no ON umr_requests BEGIN SELECT RAISE(ABORT, 'x'); END");
    // The trigger fires on an update of request_no, so the throw shows that the number is written
    // after the insert. The count of 0 shows that the insert is undone with it, and that the
    // refusals above left no row either.
    EXPECT_ANY_THROW(service.createUmrahRequest({.details = "x"}));
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM umr_requests"), 0);
    f.db().execute("DROP TRIGGER t");
    // No departure is given here: it has to come from the booking. The details lose their outer
    // spaces and the blank location becomes null.
    const std::int64_t id = service.createUmrahRequest({.bookingId = booking, .details = " دواء ", .kind = "medical", .location = " "});
    const Row r = f.db().query("SELECT * FROM umr_requests WHERE id = ?", {id}).front();
    // The number is built from the row's own id, which exists once the row is inserted: id 1 gives
    // RQ-00001. The four zeros written here fit a one-digit id.
    EXPECT_EQ(r.text("request_no"), "RQ-0000" + std::to_string(id));
    EXPECT_EQ(r["departure_id"].intValue(), dep);
    EXPECT_EQ(r.text("details"), "دواء");
    EXPECT_TRUE(r["location"].isNull());
    EXPECT_EQ(r.text("opened_at"), f.now);
}

TEST(UmrahRequests, StatusFlowAndItsRefusals) {
    UmrahFixture f;
    UmrahRequestService service(f.context());
    auto status = [&](std::int64_t id) { return service.requestStatus(id); };
    const std::int64_t a = service.createUmrahRequest({.details = "x"});
    // An open request has nobody assigned, so neither starting nor completing is allowed, and the
    // two refusals have their own messages.
    expectRefused(f, [&] { service.startUmrahRequest(a); }, "أسند الطلب إلى موظف أولاً");
    expectRefused(f, [&] { service.completeUmrahRequest(a, "تم"); }, "الطلب لم يُسند بعد");
    service.assignUmrahRequest(a, 1);
    EXPECT_EQ(status(a), "assigned");
    expectRefused(f, [&] { service.completeUmrahRequest(a, "  "); }, "اكتب ما تمّ");
    service.startUmrahRequest(a);
    service.assignUmrahRequest(a, 1);  // reassignment keeps the status
    EXPECT_EQ(status(a), "in_progress");
    service.completeUmrahRequest(a, " تم ");
    EXPECT_EQ(status(a), "done");
    expectRefused(f, [&] { service.cancelUmrahRequest(a, "x"); }, "الطلب منجز");
    expectRefused(f, [&] { service.assignUmrahRequest(a, 1); }, "الطلب مغلق");

    const std::int64_t b = service.createUmrahRequest({.details = "y"});
    service.assignUmrahRequest(b, 1);
    service.completeUmrahRequest(b, "done");  // from assigned: started now
    // startUmrahRequest was not called for this request, so the completion has to fill started_at
    // itself.
    EXPECT_EQ(f.db().query("SELECT started_at FROM umr_requests WHERE id = ?", {b}).front().text("started_at"), f.now);

    const std::int64_t c = service.createUmrahRequest({.details = "z"});
    // A cancel accepts a blank reason and stores null, unlike a completion, which refuses blank
    // text.
    service.cancelUmrahRequest(c, "  ");
    EXPECT_TRUE(f.db().query("SELECT resolution FROM umr_requests WHERE id = ?", {c}).front()["resolution"].isNull());
    expectRefused(f, [&] { service.cancelUmrahRequest(c, "again"); }, "الطلب مغلق");
    expectRefused(f, [&] { service.startUmrahRequest(999); }, "الطلب غير موجود");
}

TEST(UmrahRequests, BoardColumnsAndTheThreeDayRule) {
    UmrahFixture f;
    // Writes the rows past the service, so that done_at can be a chosen moment and the status an
    // unknown word. An empty doneAt is stored as null.
    auto add = [&](const char* status, int priority, std::optional<std::string> doneAt) {
        f.db().execute("INSERT INTO umr_requests (request_no, kind, priority, details, status, done_at, opened_at) "
                       "VALUES ('RQ', 'other', ?, 'x', ?, ?, '2025-03-01T00:00:00')",
                       {priority, status, Value(doneAt)});
    };
    add("open", 1, {});
    add("open", 3, {});
    add("assigned", 2, {});
    add("in_progress", 2, {});
    add("done", 2, "2025-03-07T09:05:03");  // exactly three days: shown
    add("done", 2, "2025-03-07T09:05:02");  // older: left out
    add("cancelled", 2, {});
    add("odd", 2, {});
    const Rows rows = UmrahRequestService(f.context()).listUmrahRequests();
    // The time is passed in, so the three-day limit does not depend on the machine's clock:
    // 2025-03-07T09:05:03 plus three days is the fixture's 2025-03-10T09:05:03.
    const auto board = umrahRequestBoard(rows, f.now);
    std::vector<std::size_t> counts;
    for (const auto& column : board) counts.push_back(column.rows.size());
    // The counts add up to six of the eight rows: the done row that is one second too old is left
    // out, and so is one more.
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 1, 1, 1, 2}));
    EXPECT_EQ(UmrahRequestService(f.context()).listUmrahRequests(std::nullopt, true).size(), 4u);
}

}  // namespace
}  // namespace tesvar
