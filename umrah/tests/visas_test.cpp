// Visa tracking on a real company file: one step at a time along the table, each change with its log row
// in one transaction that joins a caller's, the visa number rules and the list the visas screen shows.

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "umrah/pilgrims/pilgrim_rows.h"
#include "umrah/testing/umrah_fixture.h"
#include "umrah/visas/umrah_visa_service.h"

namespace tesvar {
namespace {

using testing::UmrahFixture;
using testing::expectRefused;

struct VisaCase : ::testing::Test {
    UmrahFixture f;
    std::int64_t departure = 0, bp = 0;
    void SetUp() override {
        departure = f.addDeparture(f.addPackage("P"));
        bp = f.bookingPilgrims(f.addBooking(departure, {.pilgrims = {f.addPilgrim("أحمد", "A1")}})).front();
    }
    Row bpRow() { return f.db().query("SELECT * FROM umr_booking_pilgrims WHERE id = ?", {bp}).front(); }
    void setStored(const std::string& status, std::optional<std::string> visaNo = std::nullopt) {
        f.db().execute("UPDATE umr_booking_pilgrims SET visa_status = ?, visa_no = ? WHERE id = ?", {status, Value(visaNo), bp});
    }
    std::int64_t logCount() { return queryInt(f.db(), "SELECT COUNT(*) FROM umr_visa_log"); }
};

TEST_F(VisaCase, StepsOutsideTheTableAndTheSameStatus) {
    UmrahVisaService visas(f.context());
    expectRefused(f, [&] { visas.setVisaStatus(bp, "issued", "V1"); }, "لا ينتقل من «جديد» إلى «صدرت التأشيرة»");
    visas.setVisaStatus(bp, "new");  // already stored: nothing written
    EXPECT_EQ(logCount(), 0);
    setStored("used");
    expectRefused(f, [&] { visas.setVisaStatus(bp, "cancelled"); }, "لا ينتقل من «استُخدمت» إلى «ملغاة»");
    setStored("lost");
    expectRefused(f, [&] { visas.setVisaStatus(bp, "new"); }, "لا ينتقل من «» إلى «جديد»");
    expectRefused(f, [&] { visas.setVisaStatus(9999, "new"); }, "المعتمر غير موجود في الحجز");
}

// Without a passport number the papers are not complete and the file is not ready: refused in Arabic, the
// status and the log as they were; once the number is written the step goes through.
TEST_F(VisaCase, NoPassportNoCompletePapersNorReadyFile) {
    UmrahVisaService visas(f.context());
    const std::int64_t pilgrim = bpRow()["pilgrim_id"].intValue();
    f.db().execute("UPDATE umr_pilgrims SET passport_no = '  ' WHERE id = ?", {pilgrim});
    for (const char* from : {"new", "docs_pending", "docs_issue"}) {
        SCOPED_TRACE(from);
        setStored(from);
        expectRefused(f, [&] { visas.setVisaStatus(bp, "docs_complete"); }, "اكتب رقم جواز المعتمر قبل «المستندات مكتملة»");
    }
    setStored("docs_complete");
    expectRefused(f, [&] { visas.setVisaStatus(bp, "ready"); }, "اكتب رقم جواز المعتمر قبل «جاهز للتقديم»");
    EXPECT_EQ(bpRow().text("visa_status"), "docs_complete");
    EXPECT_EQ(logCount(), 0);
    f.db().execute("UPDATE umr_pilgrims SET passport_no = 'A7' WHERE id = ?", {pilgrim});
    // Nor without the passport's expiry and the pilgrim's photo: no visa reaches «صدرت التأشيرة» without them.
    expectRefused(f, [&] { visas.setVisaStatus(bp, "ready"); }, "اكتب تاريخ انتهاء جواز المعتمر قبل «جاهز للتقديم»");
    f.db().execute("UPDATE umr_pilgrims SET passport_expiry = '2030-01-01' WHERE id = ?", {pilgrim});
    expectRefused(f, [&] { visas.setVisaStatus(bp, "ready"); }, "استلم الصورة الشخصية للمعتمر قبل «جاهز للتقديم»");
    f.addDocument(pilgrim, "photo");
    visas.setVisaStatus(bp, "ready");
    EXPECT_EQ(bpRow().text("visa_status"), "ready");
}

TEST_F(VisaCase, AChangeWritesItsLogRow) {
    UmrahVisaService visas(f.context());
    visas.setVisaStatus(bp, "docs_pending", std::nullopt, "  ");
    const Row log = f.db().query("SELECT * FROM umr_visa_log").front();
    EXPECT_EQ(log["bp_id"].intValue(), bp);
    EXPECT_EQ(log.text("from_status"), "new");
    EXPECT_EQ(log.text("to_status"), "docs_pending");
    EXPECT_TRUE(log["note"].isNull());
    EXPECT_EQ(log.text("at"), f.now);
    EXPECT_EQ(log["user_id"].intValue(), 1);
    EXPECT_TRUE(bpRow()["visa_date"].isNull());
}

TEST_F(VisaCase, IssuedNeedsANumberTypedOrStored) {
    UmrahVisaService visas(f.context());
    setStored("approved");
    expectRefused(f, [&] { visas.setVisaStatus(bp, "issued", "  "); }, "اكتب رقم التأشيرة");
    visas.setVisaStatus(bp, "issued", " V123 ");
    EXPECT_EQ(bpRow().text("visa_no"), "V123");
    EXPECT_EQ(bpRow().text("visa_date"), f.today);

    setStored("approved", "S77");
    f.db().execute("UPDATE umr_booking_pilgrims SET visa_date = NULL WHERE id = ?", {bp});
    visas.setVisaStatus(bp, "issued", "");  // the stored number stands
    EXPECT_EQ(bpRow().text("visa_no"), "S77");
    visas.setVisaStatus(bp, "cancelled", " N9 ");  // a number typed with any status is kept
    EXPECT_EQ(bpRow().text("visa_no"), "N9");
    EXPECT_EQ(bpRow().text("visa_date"), f.today);  // only "issued" sets the date
}

TEST_F(VisaCase, AFailedLogRowLeavesTheStatusAsItWas) {
    UmrahVisaService visas(f.context());
    f.db().execute("CREATE TRIGGER refuse_log BEFORE INSERT ON umr_visa_log BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const std::string before = f.company().dump();
    EXPECT_THROW(visas.setVisaStatus(bp, "docs_pending"), DbException);
    EXPECT_EQ(f.company().dump(), before);
}

TEST_F(VisaCase, JoinsTheCallersTransaction) {
    // The booking cancellation moves the visa inside its own transaction; a later failure there undoes it.
    const std::string before = f.company().dump();
    EXPECT_THROW(f.db().transaction([&] {
        UmrahVisaService(f.contextWith({"umrah.book"})).setVisaStatus(bp, "cancelled", std::nullopt, "إلغاء الحجز",
                                                                      UmrahActor::system);
        EXPECT_EQ(logCount(), 1);
        throw DbException("invoice failed");
    }),
                 DbException);
    EXPECT_EQ(f.company().dump(), before);
}

TEST_F(VisaCase, TheVisaRightIsRetested) {
    UmrahVisaService visas(f.contextWith({"umrah.view", "umrah.setup"}));
    expectRefused(f, [&] { visas.setVisaStatus(bp, "docs_pending"); }, "لا تملك صلاحية: مراحل التأشيرات");
}

TEST_F(VisaCase, ListAndLogForTheScreen) {
    const std::int64_t pkg = f.addPackage("Q");
    const std::int64_t returned = f.addDeparture(pkg, "2025-01-01", "2025-01-05", "returned");
    const std::int64_t later = f.addDeparture(pkg, "2025-06-01", "2025-06-05");
    f.addBooking(returned, {.pilgrims = {f.addPilgrim("ر")}});
    f.addBooking(departure, {.status = "quote", .pilgrims = {f.addPilgrim("ق")}});
    f.addBooking(later, {.pilgrims = {f.addPilgrim("ب")}, .visaStatus = "odd"});
    f.addBooking(departure, {.pilgrims = {f.addPilgrim("ا")}, .visaStatus = "issued", .visaNo = "V5"});
    UmrahVisaService visas(f.context());
    const Rows rows = visas.listVisaPilgrims();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text("name"), "أحمد");
    EXPECT_EQ(rows[1].text("name"), "ا");
    EXPECT_EQ(rows[2].text("name"), "ب");
    EXPECT_EQ(visas.listVisaPilgrims(later).size(), 1u);
    const auto sections = visaSections(rows);
    ASSERT_EQ(sections.size(), 2u);  // the odd status is counted in the list but in no section
    EXPECT_EQ(sections[0].heading, "جديد (1)");
    EXPECT_EQ(sections[1].heading, "صدرت التأشيرة (1)");
    EXPECT_EQ(visaRowTitle(rows[0]), "أحمد — A1");
    EXPECT_EQ(visaRowSubtitle(rows[1]), rows[1].text("booking_no") + " · " + rows[1].text("departure_code") +
                                            " · 2025-04-01 · V5");

    f.db().execute("UPDATE users SET full_name = '' WHERE id = 1");
    visas.setVisaStatus(bp, "docs_pending");
    f.db().execute("INSERT INTO umr_visa_log (bp_id, from_status, to_status, note, at, user_id) "
                   "VALUES (?, NULL, 'docs_complete', 'هاتفياً', '2025-03-10T10:00:00', 999)", {bp});
    const Rows log = visas.loadVisaLog(bp);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(visaLogTitle(log[0]), "— ← المستندات مكتملة");
    EXPECT_EQ(visaLogSubtitle(log[0]), "2025-03-10 10:00:00 ·  · هاتفياً");
    EXPECT_EQ(visaLogTitle(log[1]), "جديد ← بانتظار المستندات");
    const auto username = queryScalar(f.db(), "SELECT username FROM users WHERE id = 1");
    if (username) EXPECT_EQ(log[1].text("user_name"), username->toText());
}

}  // namespace
}  // namespace tesvar
