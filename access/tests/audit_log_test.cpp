/*
 * Checks the audit log against a real database file: what a row holds, whose user id it gets, when
 * rows are dropped, and how timestamps and row captions read. The writer takes its gateway, user
 * and suspension flag from process-wide slots, so the fixture clears them around each test. Most
 * tests fill the slots, write a row and read back the newest one. The timestamp test needs no
 * database and stands outside the fixture.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>

#include "access/audit/audit_log.h"
#include "access/settings/settings_store.h"
#include "access/tests/access_test_schema.h"

namespace tesvar {
namespace {

using namespace std::chrono;

// Each test gets its own company file, but the audit slots outlive a test, so they are reset both
// before and after. TearDown runs before the fixture's members are destroyed, so the gateway slot
// lets go of the database before the company closes it.
class AuditLogTest : public ::testing::Test {
protected:
    void SetUp() override { resetSlots(); }
    void TearDown() override { resetSlots(); }
    static void resetSlots() {
        setAuditGateway(nullptr);
        setAuditUserId(std::nullopt);
        setAuditSuspended(false);
    }
    // Counts in the company's own file, whatever gateway the audit slot holds at that moment.
    std::int64_t auditRows() { return queryInt(*company.db, "SELECT COUNT(*) FROM audit_log"); }
    Row lastRow() {
        // Orders by id rather than by time, since two rows written in quick succession can carry
        // the same timestamp. At least one row must exist.
        return company.db->query("SELECT at, user_id, action, entity, entity_id, details FROM audit_log ORDER BY id DESC LIMIT 1")
            .at(0);
    }

    testing::AccessCompany company;
};

TEST_F(AuditLogTest, WritesNothingAndDoesNotFailBeforeACompanyIsOpened) {
    // The company file is open here, but the gateway slot is still null, and it is the slot that
    // decides.
    EXPECT_NO_THROW(writeAuditLog("login", {.entity = "users", .userId = 1}));
    EXPECT_EQ(auditRows(), 0);
}

TEST_F(AuditLogTest, RowHoldsEveryFieldAndNullForWhatWasNotGiven) {
    setAuditGateway(company.db);
    setAuditUserId(5);
    const std::string before = auditTimestampText(system_clock::now());
    writeAuditLog("save_voucher", {.entity = "journals", .entityId = 42, .details = "R-5 · سند قبض"});
    const std::string after = auditTimestampText(system_clock::now());

    Row row = lastRow();
    const std::string at = row.text("at");
    // 23 characters is the form with milliseconds, such as 2025-03-07T09:05:03.120; three more
    // digits for microseconds make 26.
    EXPECT_TRUE(at.size() == 23 || at.size() == 26) << at;
    EXPECT_EQ(at[10], 'T');
    // Both sides are cut to milliseconds because their lengths can differ. The fields have fixed
    // widths, so text order is time order.
    EXPECT_LE(before.substr(0, 23), at.substr(0, 23));
    // The uncut text works here: when the first 23 characters are equal, the longer string
    // compares as greater.
    EXPECT_GE(after, at.substr(0, 23));
    EXPECT_EQ(row["user_id"], Value(5));
    EXPECT_EQ(row["action"], Value("save_voucher"));
    EXPECT_EQ(row["entity"], Value("journals"));
    EXPECT_EQ(row["entity_id"], Value(42));
    EXPECT_EQ(row["details"], Value("R-5 · سند قبض"));

    // With no options given, the optional columns become NULL, but the user still comes from the
    // slot set above.
    writeAuditLog("logout");
    row = lastRow();
    EXPECT_EQ(row["action"], Value("logout"));
    EXPECT_TRUE(row["entity"].isNull());
    EXPECT_TRUE(row["entity_id"].isNull());
    EXPECT_TRUE(row["details"].isNull());
    EXPECT_EQ(row["user_id"], Value(5));
}

TEST_F(AuditLogTest, UserIsTheGivenOneElseTheSignedInOneElseNull) {
    setAuditGateway(company.db);
    setAuditUserId(3);
    writeAuditLog("a");
    EXPECT_EQ(lastRow()["user_id"], Value(3));
    writeAuditLog("b", {.userId = 7});
    EXPECT_EQ(lastRow()["user_id"], Value(7));
    setAuditUserId(std::nullopt);  // signed out
    writeAuditLog("c");
    EXPECT_TRUE(lastRow()["user_id"].isNull());
    EXPECT_EQ(auditRows(), 3);
}

TEST_F(AuditLogTest, SuspensionDropsRowsUntilLiftedAlsoWhenTheRunFails) {
    setAuditGateway(company.db);
    try {
        // The guard is destroyed while the exception unwinds, before the handler runs, so the
        // suspension is already lifted at the check after the catch.
        ScopedAuditSuspension importRun;
        EXPECT_TRUE(auditSuspended());
        writeAuditLog("create", {.entity = "items"});
        throw std::runtime_error("import failed half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(auditSuspended());
    EXPECT_EQ(auditRows(), 0);
    writeAuditLog("import", {.details = "12 rows"});
    EXPECT_EQ(auditRows(), 1);
}

TEST_F(AuditLogTest, ARowThatCannotBeWrittenNeverFailsTheCallerAndIsLoggedWithoutItsDetails) {
    setAuditGateway(company.db);
    // Without its table the insert must fail, which forces the error path while the gateway stays
    // open.
    company.db->execute("DROP TABLE audit_log");
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(writeAuditLog("settings", {.details = "cloud.api_key: — ← s3cr3t"}));
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("audit row not written"), std::string::npos) << log;
    EXPECT_NE(log.find("settings"), std::string::npos) << log;
    // Details of a settings change can contain a credential, so the error output may name the
    // action but must not repeat the details.
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << log;

    // A closed gateway loses the row the same way.
    company.db->close();
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(writeAuditLog("logout"));
    log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("audit row not written (action logout)"), std::string::npos) << log;
}

TEST_F(AuditLogTest, ForStatePointsTheSlotsAtTheStateOrDoesNothingWithoutAGateway) {
    // A second company file, so the checks can tell which database the slots point at.
    auto other = std::make_shared<LocalDatabase>(company.folder.file("other.db"));
    other->open();
    testing::createAccessTables(*other);
    setAuditGateway(other);
    setAuditUserId(4);

    SettingsStore closed;  // no company open
    writeAuditLogForState(closed, "backup");
    // A store without a gateway leaves both slots as they were and writes no row to the database
    // they point at.
    EXPECT_EQ(auditGateway(), other);
    EXPECT_EQ(auditUserId(), 4);
    EXPECT_EQ(queryInt(*other, "SELECT COUNT(*) FROM audit_log"), 0);

    SettingsStore state(company.db);
    state.setSession({.userId = 9});
    // The session's user wins over the one in the options: 77 is passed, 9 is recorded. This
    // differs from writeAuditLog, where a given user id comes first.
    writeAuditLogForState(state, "import", {.entity = "items", .entityId = 2, .details = "3 rows", .userId = 77});
    EXPECT_EQ(auditGateway(), company.db);
    EXPECT_EQ(auditUserId(), 9);
    const Row row = lastRow();
    EXPECT_EQ(row["user_id"], Value(9));
    EXPECT_EQ(row["entity"], Value("items"));
    EXPECT_EQ(row["entity_id"], Value(2));
    EXPECT_EQ(row["details"], Value("3 rows"));

    // An empty session also clears the user slot, so the 9 from the previous call does not carry
    // over.
    state.setSession({});  // nobody signed in
    writeAuditLogForState(state, "import");
    EXPECT_EQ(auditUserId(), std::nullopt);
    EXPECT_TRUE(lastRow()["user_id"].isNull());
    other->close();
}

// Builds a whole-second moment from local time, so the expected texts hold in any time zone. tm
// counts years from 1900 and months from 0: March 2025 becomes 125 and 2. The -1 leaves it to
// mktime to work out daylight saving.
system_clock::time_point localMoment(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    return system_clock::from_time_t(std::mktime(&parts));
}

TEST(AuditTimestamp, HasMillisecondsAndMicrosecondsOnlyWhenThereAreAny) {
    const auto base = localMoment(2025, 3, 7, 9, 5, 3);
    EXPECT_EQ(auditTimestampText(base + milliseconds(120)), "2025-03-07T09:05:03.120");
    // 120 ms plus 456 µs needs six digits, .120456, whereas 120 ms alone stays at three. A lone 7
    // µs is padded to .000007, and a whole second still shows .000.
    EXPECT_EQ(auditTimestampText(base + milliseconds(120) + microseconds(456)), "2025-03-07T09:05:03.120456");
    EXPECT_EQ(auditTimestampText(base + microseconds(7)), "2025-03-07T09:05:03.000007");
    EXPECT_EQ(auditTimestampText(base), "2025-03-07T09:05:03.000");
    EXPECT_EQ(auditTimestampText(localMoment(2024, 12, 31, 23, 59, 59) + microseconds(999'999)),
              "2024-12-31T23:59:59.999999");
}

TEST_F(AuditLogTest, EntityRowCaptionNamesKnownRowsAndOtherwiseJoinsTheValues) {
    // The shared schema has no items table, so this test creates one with just the columns the
    // lookup needs.
    company.db->execute("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)");
    company.db->execute("INSERT INTO items (id, name) VALUES (1, 'قلم')");
    company.db->execute("INSERT INTO users (id, username, password_hash, full_name) VALUES (3, 'sara', 'x', 'سارة علي')");
    SettingsStore state(company.db);
    using Pairs = std::vector<std::pair<std::string, Value>>;

    EXPECT_EQ(entityRowCaption(state, "items", Pairs{{"id", 1}}), "قلم");
    // The caption is the full name read from the table, not the username passed in the pairs.
    EXPECT_EQ(entityRowCaption(state, "users", Pairs{{"id", 3}, {"username", "sara"}}), "سارة علي");
    // An item that no longer exists, a table without a lookup, a table that is missing from the file.
    EXPECT_EQ(entityRowCaption(state, "items", Pairs{{"id", 99}, {"code", "A-1"}, {"qty", 2.5}}), "99 · A-1 · 2.5");
    EXPECT_EQ(entityRowCaption(state, "roles", Pairs{{"id", 1}, {"name", "مدير"}}), "1 · مدير");
    // A null value adds empty text but keeps its separator, hence the trailing " · ".
    EXPECT_EQ(entityRowCaption(state, "invoices", Pairs{{"id", 5}, {"doc_no", Value()}}), "5 · ");
    // A table name is never put into a statement unless it is one of the fixed list.
    EXPECT_EQ(entityRowCaption(state, "users WHERE 1=1; DROP TABLE users; --", Pairs{{"id", 3}}), "3");
    // The users table still exists and holds its one row, so the text passed as a table name was
    // not executed.
    EXPECT_EQ(queryInt(*company.db, "SELECT COUNT(*) FROM users"), 1);
    // Without a company open the values are joined.
    EXPECT_EQ(entityRowCaption(SettingsStore(), "users", Pairs{{"id", 3}, {"branch", "RYD"}}), "3 · RYD");
}

}  // namespace
}  // namespace tesvar
