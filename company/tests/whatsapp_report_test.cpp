// Reports by WhatsApp: the recipients splitter, the daily report's figures on a real SQLite file, report
// file names, queueing a report PDF (all numbers checked first) and today's report sent by hand.
#include <gtest/gtest.h>

#include "company/messaging/whatsapp_report.h"
#include "company/tests/whatsapp_test_support.h"
#include "core/errors/errors.h"
#include "database/gateway/local_database.h"

namespace tesvar {
namespace {

using Clock = std::chrono::system_clock;

// Commas, Arabic commas, semicolons and white space all separate, and a run of them makes no empty
// entry. White space also splits inside a number, so `+999 500` gives two recipients: a number in
// the list must be written without spaces.
TEST(SplitRecipientList, SeparatorsAndOrder) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"0501111111، 0502222222;0503333333", {"0501111111", "0502222222", "0503333333"}},
        {"  a ,, b\t\n;;c  ", {"a", "b", "c"}},
        {"", {}},
        {" ،;, ", {}},
        {"+999 500", {"+999", "500"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitRecipientList(c.text), c.expected) << c.text;
}

// The table holds just the columns these tests fill, on a real file.
class DailyFigures : public ::testing::Test {
protected:
    // Must stay above `db`, whose initialiser asks it for the file path; members are built in the
    // order they are declared.
    testing::TestHome home;
    LocalDatabase db{home.file("c.db")};
    void SetUp() override {
        db.open();
        db.execute("CREATE TABLE invoices (id INTEGER PRIMARY KEY, kind TEXT, doc_date TEXT, status TEXT, "
                   "net_total REAL, paid_amount REAL)");
    }
    // The default date is the day the tests report on; pass another to put an invoice outside it.
    void add(const char* kind, const char* status, double net, double paid, const char* date = "2026-03-07") {
        db.execute("INSERT INTO invoices (kind, doc_date, status, net_total, paid_amount) VALUES (?, ?, ?, ?, ?)",
                   {kind, date, status, net, paid});
    }
};

TEST_F(DailyFigures, WorkedExampleWithReturnsAndWithoutPurchases) {
    // With the next line this makes seven sales: 6 × 150 + 350.50 = 1,250.50, and 6 × 100 + 400 =
    // 1,000 collected. The 400 paid on an invoice of 350.50 counts in full.
    for (int i = 0; i < 6; ++i) add("sale", "posted", 150, 100);
    add("sale", "posted", 350.5, 400);
    // The draft, the cancelled sale and the one dated a day later must not reach the totals; their
    // amounts are large enough to show at once if they do.
    add("sale", "draft", 999, 999);
    add("sale", "cancelled", 777, 777);
    add("sale", "posted", 1000, 1000, "2026-03-08");
    // A return adds two lines, the returns and the net sales: 1,250.50 − 50 = 1,200.50. The
    // cancelled purchase adds none.
    add("sale_return", "posted", 50, 0);
    add("purchase", "cancelled", 80, 0);
    EXPECT_EQ(dailyReportFigures(db, "2026-03-07", "متجر", "SAR"),
              "📊 التقرير اليومي — متجر\nالتاريخ: 2026-03-07\n\nالمبيعات: 1,250.50 SAR (7 فاتورة)\nالمرتجعات: 50.00 SAR\n"
              "صافي المبيعات: 1,200.50 SAR\nالمحصّل من المبيعات: 1,000.00 SAR");
}

TEST_F(DailyFigures, AQuietDayAndAFailingQueryReadAsZero) {
    // One posted purchase and no sales: the sales and collected lines are still printed as zero,
    // the purchases line appears, and the lines for returns and net sales stay out.
    add("purchase", "posted", 80, 0);
    EXPECT_EQ(dailyReportFigures(db, "2026-03-07", "", "SAR"),
              "📊 التقرير اليومي — \nالتاريخ: 2026-03-07\n\nالمبيعات: 0.00 SAR (0 فاتورة)\nالمحصّل من المبيعات: 0.00 SAR\n"
              "المشتريات: 80.00 SAR");
    // With the table gone the queries fail, yet the report comes back with zeros instead of
    // throwing.
    db.execute("DROP TABLE invoices");
    EXPECT_EQ(dailyReportFigures(db, "2026-03-07", "x", "SAR"),
              "📊 التقرير اليومي — x\nالتاريخ: 2026-03-07\n\nالمبيعات: 0.00 SAR (0 فاتورة)\nالمحصّل من المبيعات: 0.00 SAR");
}

TEST(CleanReportFileName, ForbiddenCharactersAndLength) {
    EXPECT_EQ(cleanReportFileName("تقرير: الوردية"), "تقرير_ الوردية.pdf");
    // Each forbidden character becomes one underscore. The ending is recognised in capitals too,
    // so no second `.pdf` is added.
    EXPECT_EQ(cleanReportFileName("a\\b/c*d?e\"f<g>h|i.PDF"), "a_b_c_d_e_f_g_h_i.PDF");
    std::string longName;
    for (int i = 0; i < 120; ++i) longName += "ت";  // 240 bytes
    const std::string clean = cleanReportFileName(longName);
    // The name is cut to 150 bytes, here 75 two-byte letters, and the four bytes of `.pdf` come on
    // top.
    EXPECT_EQ(clean.size(), 150u + 4u);
    EXPECT_TRUE(clean.ends_with(".pdf"));
    // An odd cut backs off to a whole character.
    const std::string odd = cleanReportFileName("x" + longName);
    // One byte for `x` and 74 letters make 149; the 150th byte would be half a letter.
    EXPECT_EQ(odd.size(), 149u + 4u);
}

class ReportQueueTest : public ::testing::Test {
protected:
    testing::WhatsAppTestHome home;
    // Asks for the store at each use, so a test can reset it midway and go on with the newly
    // opened one.
    WhatsAppOutbox& store() { return openWhatsAppOutbox(); }
};

TEST_F(ReportQueueTest, APdfReportIsWrittenOnceAndQueuedForEveryNumber) {
    const auto now = Clock::now();
    // The same `now` is passed in and used below, as the file's name on disk starts with its
    // milliseconds.
    const auto queued = sendPdfReportByWhatsApp(store(), "%PDF", "تقرير الوردية", "تقرير: الوردية",
                                                {"999500000001", "999500000002"}, "966", now);
    EXPECT_EQ(queued, 2);
    const Rows rows = store().database().query("SELECT * FROM wa_outbox ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const auto path = whatsAppFilesFolder() / (std::to_string(millis) + "-تقرير_ الوردية.pdf");
    // Both rows share one file on disk, while the name the recipient sees has no milliseconds in
    // front.
    for (const auto& r : rows) {
        EXPECT_EQ(r.text("kind"), "report");
        EXPECT_EQ(r.text("file_name"), "تقرير_ الوردية.pdf");
        EXPECT_EQ(r.text("file_path"), path.string());
        EXPECT_EQ(r.text("body"), "تقرير الوردية");
    }
    EXPECT_EQ((std::filesystem::status(path).permissions() & std::filesystem::perms::all),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ReportQueueTest, OneBadNumberQueuesNothingAndLeavesNoFile) {
    EXPECT_THROW(sendPdfReportByWhatsApp(store(), "%PDF", "c", "r", {}, "966"), ValidationError);
    try {
        // The bad number stands between two good ones, so the whole list must be checked before
        // the first row is queued.
        sendPdfReportByWhatsApp(store(), "%PDF", "c", "r", {"999500000001", "12", "999500000003"}, "966");
        FAIL();
    } catch (const ValidationError& e) {
        EXPECT_EQ(std::string(e.what()), "رقم غير صالح: 12");
    }
    EXPECT_EQ(store().countPending(), 0);
    // An empty folder shows that the numbers are checked before the PDF is written.
    EXPECT_TRUE(std::filesystem::is_empty(whatsAppFilesFolder()));
    EXPECT_THROW(queueDailyReportNow(store(), {}, "t", std::nullopt, {"999500000001", "5"}), ValidationError);
    EXPECT_EQ(store().countPending(), 0);
}

TEST_F(ReportQueueTest, TodaysReportByHandAfterItsTimeMarksTheDaySent) {
    // A fixed 21:00 keeps the test free of the hour it runs at, and lies after the 20:00 in the
    // settings.
    const auto now = localDueTime(Clock::now(), 21, 0);
    const WaSettings settings{{"wa.report_to", "999500000001"}, {"wa.report_time", "20:00"}};
    EXPECT_EQ(queueDailyReportNow(store(), settings, "نص", std::nullopt, {"999500000001"}, now), 1);
    EXPECT_EQ(store().readReportSentOn(), localIsoDate(now));
    // The mark left by the manual report keeps the schedule from sending a second one that day.
    EXPECT_FALSE(isDailyReportDue(settings, now, store().readReportSentOn()));
    // Before the time the schedule is left alone.
    resetWhatsAppOutboxForTests();
    const auto early = localDueTime(Clock::now(), 9, 0);
    // The reopened store reads the same file, so the mark from the first half has to be cleared by
    // hand.
    store().database().execute("DELETE FROM wa_meta");
    EXPECT_EQ(queueDailyReportNow(store(), settings, "", std::string("%PDF"), {"999500000001"}, early), 1);
    // At 09:00 the day stays unmarked, so the report set for 20:00 can still go out.
    EXPECT_EQ(store().readReportSentOn(), std::nullopt);
    // An empty list is refused even though the settings name a recipient; there is no falling back
    // to them.
    EXPECT_THROW(queueDailyReportNow(store(), settings, "نص", std::nullopt, {}, early), ValidationError);
}

TEST(OutboxLabels, StatusesAndKinds) {
    EXPECT_EQ(outboxStatusLabel("pending"), "بالانتظار");
    EXPECT_EQ(outboxStatusLabel("cancelled"), "أُلغيت");
    EXPECT_EQ(outboxKindLabel("invoice"), "فاتورة");
    EXPECT_EQ(outboxKindLabel("property"), "إشعار عقار");
    EXPECT_EQ(outboxKindLabel("crm:12"), "حملة");
    // This kind also begins with `crm:`, so the longer prefix has to win over the campaign label.
    // An unknown kind is shown as it stands.
    EXPECT_EQ(outboxKindLabel("crm:auto:birthday"), "رسالة آلية");
    EXPECT_EQ(outboxKindLabel("other"), "other");
}

}  // namespace
}  // namespace tesvar
