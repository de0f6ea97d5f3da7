// The code tables, the document numbers, the row saver's allow-list and the services' refusal without an
// open company.

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "umrah/common/umrah_codes.h"
#include "umrah/pilgrims/pilgrim_repository.h"
#include "umrah/setup/umrah_repository.h"
#include "umrah/setup/umrah_setup_service.h"
#include "umrah/testing/umrah_fixture.h"
#include "umrah/visas/umrah_visa_service.h"

namespace tesvar {
namespace {

using testing::UmrahFixture;

// The width is a minimum, four digits for departures and five for the other numbers: 7 becomes
// 0007, 1234 fills the width exactly, and 12345 is written whole, because cutting digits would let
// two ids share one number.
TEST(UmrahNumbers, PadToTheirWidthAndWriteLongerIdsInFull) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {departureCode(7), "DP-0007"},          {departureCode(12345), "DP-12345"},
        {pilgrimFileNumber(42), "UM-00042"},    {pilgrimFileNumber(123456), "UM-123456"},
        {bookingNumber(1), "BK-00001"},         {bookingNumber(123456), "BK-123456"},
        {requestNumber(7), "RQ-00007"},         {departureCode(1234), "DP-1234"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(UmrahCodes, LabelsInTableOrderAndEmptyForUnknownCodes) {
    EXPECT_EQ(umrahLabel(umrahDepartureStatuses(), "returned"), "عادت");
    // An unknown code gives an empty label rather than an exception, so a caller has to handle the
    // empty text itself.
    EXPECT_EQ(umrahLabel(umrahDepartureStatuses(), "gone"), "");
    EXPECT_EQ(umrahLabel(umrahBoards(), "HB"), "نصف إقامة");
    EXPECT_EQ(umrahLabel(umrahMahramRelations(), "cousin"), "");
    // ASSERT rather than EXPECT, so that front() and back() below are not reached with a list of
    // the wrong size.
    ASSERT_EQ(umrahRoomTypes().size(), 6u);
    EXPECT_EQ(umrahRoomTypes().front().code, "quad");
    EXPECT_EQ(umrahRoomTypes().back().code, "infant");
    EXPECT_EQ(umrahVisaStatuses().size(), 13u);
}

TEST(UmrahCodes, VisaTransitionTable) {
    using V = std::vector<std::string_view>;
    // A refused visa goes on through "resubmitted", and "cancelled" can only return to "new".
    // Fourteen codes are tried while the status table above is expected to hold thirteen, so at
    // least one lies outside it; "used" and "lost" both lead nowhere.
    struct Case {
        std::string_view from;
        V next;
    } cases[] = {
        {"new", {"docs_pending", "docs_complete", "cancelled"}},
        {"docs_pending", {"docs_complete", "docs_issue", "cancelled"}},
        {"docs_issue", {"docs_pending", "docs_complete", "cancelled"}},
        {"docs_complete", {"ready", "docs_issue", "cancelled"}},
        {"ready", {"submitted", "cancelled"}},
        {"submitted", {"under_review", "approved", "rejected", "cancelled"}},
        {"under_review", {"approved", "rejected", "cancelled"}},
        {"approved", {"issued", "cancelled"}},
        {"issued", {"used", "cancelled"}},
        {"rejected", {"resubmitted", "cancelled"}},
        {"resubmitted", {"under_review", "approved", "rejected", "cancelled"}},
        {"cancelled", {"new"}},
        {"used", {}},
        {"lost", {}},
    };
    // Comparing vectors checks order too, so rearranging the next statuses of an entry fails here
    // even when the set is unchanged.
    for (const Case& c : cases) EXPECT_EQ(visaNextStatuses(c.from), c.next) << c.from;
}

TEST(UmrahRowSaver, InsertsUpdatesOnlyItsColumnsAndReturnsTheId) {
    UmrahFixture f;
    // Without an id the saver inserts and returns the new row's id; with an id, as in the next
    // call, it updates that row and returns the same id.
    const std::int64_t id = saveUmrahRow(f.db(), "umr_agents", std::nullopt, {{"name", "A"}, {"commission_rate", 5.0}});
    EXPECT_GT(id, 0);
    EXPECT_EQ(saveUmrahRow(f.db(), "umr_agents", id, {{"name", "B"}}), id);
    const Row row = f.db().query("SELECT name, commission_rate, is_active FROM umr_agents WHERE id = ?", {id}).front();
    EXPECT_EQ(row.text("name"), "B");
    EXPECT_DOUBLE_EQ(row["commission_rate"].realValue(), 5.0);  // not in the update: left as it was
    EXPECT_EQ(row["is_active"].intValue(), 1);                  // not in the insert: its default
    // The repository's method takes its database from the context instead of a parameter, but must
    // keep the same contract: it returns the id and changes the row in the same company file.
    EXPECT_EQ(UmrahRepository(f.context()).saveUmrahRow("umr_agents", id, {{"city", "جدة"}}), id);
    EXPECT_EQ(f.db().query("SELECT city FROM umr_agents WHERE id = ?", {id}).front().text("city"), "جدة");
}

TEST(UmrahRowSaver, RefusesAnyTableOrColumnOutsideItsListBeforeSql) {
    UmrahFixture f;
    const std::string before = f.company().dump();
    // The second entry would be a valid pair of assignments if pasted into an UPDATE, so a column
    // must equal a listed name as a whole. "id" is refused too, which keeps a caller from
    // rewriting the key, and "UMR_AGENTS" shows that letter case counts.
    struct Case {
        std::string table, column;
    } cases[] = {
        {"users", "name"},
        {"umr_agents", "name = 'x', is_active"},
        {"umr_agents", "password"},
        {"umr_agents", "id"},
        {"umr_agents\"; DROP TABLE umr_agents; --", "name"},
        {"UMR_AGENTS", "name"},
        {"umr_agents", "passport_no"},  // a column, but of another Umrah table
    };
    for (const Case& c : cases) {
        // Each pair is tried as an insert and as an update, since both paths must check the names.
        // No agent was added, so the update has to be refused for its names and not for a missing
        // row.
        EXPECT_THROW(saveUmrahRow(f.db(), c.table, std::nullopt, {{c.column, "v"}}), std::invalid_argument) << c.table;
        EXPECT_THROW(saveUmrahRow(f.db(), c.table, 1, {{c.column, "v"}}), std::invalid_argument) << c.column;
    }
    // The table is allowed here; it is the empty set of values that is refused.
    EXPECT_THROW(saveUmrahRow(f.db(), "umr_agents", std::nullopt, {}), std::invalid_argument);
    EXPECT_EQ(f.company().dump(), before);
}

TEST(UmrahServices, RefuseToStartWithoutAnOpenCompany) {
    UmrahContext none;
    // The constructor itself must throw, so each service is built inside a callable that runs
    // within the try block. The message is compared as well, which holds the four classes to one
    // shared text.
    const auto expectNoDatabase = [](auto make) {
        try {
            make();
            ADD_FAILURE() << "no refusal";
        } catch (const DbException& e) {
            EXPECT_EQ(e.message(), kNoDatabaseMessage);
        }
    };
    expectNoDatabase([&] { UmrahRepository r(none); });
    expectNoDatabase([&] { PilgrimRepository r(none); });
    expectNoDatabase([&] { UmrahVisaService r(none); });
    expectNoDatabase([&] { UmrahSetupService r(none); });
}

}  // namespace
}  // namespace tesvar
