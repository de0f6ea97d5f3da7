// The daily ledger upload over a real company file and the fake ministry: the day and batch rules as tables,
// the recorded rows, the runs, and scenarios that assert what the ministry ends up holding.

#include <gtest/gtest.h>

#include <thread>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/schema.h"
#include "tourism/ntmp/ntmp_service.h"
#include "tourism/tests/upload_fixture.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;
using testing::FakeAnswer;
using testing::FakeRoute;
using testing::UploadCompany;

// ---- Pure rules ----

TEST(NtmpRules, DateSettingsAreNormalisedOnlyWhenTheyAreRealDates) {
    // Slashed dates are read day first: 1/3/2025 is the first of March. A time after the date is
    // dropped. A value that is not a real date, such as 2025/02/29 in a common year, comes back
    // unchanged except for trimming, so the user's own text is kept; 2024/2/29 exists and is
    // normalised.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1/3/2025", "2025-03-01"},      {"5/3/2025", "2025-03-05"},   {"2025-3-5", "2025-03-05"},
        {"2025.3.5 10:00", "2025-03-05"}, {"2025-04-31", "2025-04-31"}, {"2025/02/29", "2025/02/29"},
        {"31.04.2025", "31.04.2025"},    {"1899-01-01", "1899-01-01"}, {" x ", "x"},
        {"", ""},                         {"2024/2/29", "2024-02-29"},  {"2025-13-01", "2025-13-01"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalizeDateSetting(in), out) << in;
}

TEST(NtmpRules, RetryWaitsGrowToAnHour) {
    // The wait is 2 to the power of the attempts, in minutes, with 0 treated as 1. The sixth
    // attempt would give 64 and is cut to 60. The row with 40 guards the power itself: 2^40 does
    // not fit a 32-bit int, and the answer must still be an hour.
    const std::vector<std::pair<int, int>> cases = {{0, 2}, {1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 32}, {6, 60}, {7, 60}, {40, 60}};
    for (const auto& [attempts, minutes] : cases) EXPECT_EQ(retryDelayMinutes(attempts), minutes) << attempts;
}

TEST(NtmpRules, ARefusalIsRetriedUnlessTheMinistryRefusedTheBatchItself) {
    struct Case {
        std::optional<std::string> status;
        bool requiresTest;
        const char* expected;
    };
    // A rejected day stays out of the automatic runs, so that status is kept for 4xx answers that
    // judge the batch. 429 is about load, and a missing, unreadable or 3xx status says nothing
    // about the lines; these become failed and are retried. requiresTest turns even a 400 or 422
    // into failed, because the same batch can pass once a test has gone up.
    const std::vector<Case> cases = {
        {"429", false, "failed"}, {"500", false, "failed"}, {"503", false, "failed"}, {std::nullopt, false, "failed"},
        {"abc", false, "failed"}, {"302", false, "failed"}, {"400", false, "rejected"}, {"401", false, "rejected"},
        {"404", false, "rejected"}, {"422", true, "failed"}, {"400", true, "failed"},
    };
    for (const Case& c : cases) {
        NtmpCallResult r;
        r.statusText = c.status;
        r.requiresTest = c.requiresTest;
        EXPECT_EQ(ntmpRefusalStatus(r), c.expected) << c.status.value_or("none");
    }
}

TEST(NtmpRules, TheLineTimeIsTheJournalsOwnOnlyOnItsDay) {
    // Both separators, T and space, are accepted and the fraction is dropped. A journal entered
    // one second into the next day gets midnight, since its clock time would belong to another
    // date than the line's; an empty or unreadable stamp gets midnight too.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"2025-03-14", "2025-03-14T09:05:03.120", "09:05:03"},
        {"2025-03-14", "2025-03-14 23:59:59", "23:59:59"},
        {"2025-03-14", "2025-03-15T00:00:01.000", "00:00:00"},
        {"2025-03-14", "", "00:00:00"},
        {"2025-03-14", "yesterday", "00:00:00"},
    };
    for (const auto& [day, created, expected] : cases) EXPECT_EQ(journalLineTime(day, created), expected) << created;
}

TEST(NtmpRules, TheDigestSeesSwappedAccountsAndMovedAmountsTheOldSumDoesNot) {
    // Each key line is id, account, debit, credit.
    const std::vector<NtmpKeyLine> sent = {{981, 7, 115, 0}, {982, 40, 0, 100}, {983, 33, 0, 15}};
    const std::vector<NtmpKeyLine> swapped = {{981, 7, 115, 0}, {982, 33, 0, 100}, {983, 40, 0, 15}};
    // Ten moves from one credit line to another: ids, accounts and both totals stay the same, so
    // nothing but a digest over the individual amounts can see it.
    const std::vector<NtmpKeyLine> moved = {{981, 7, 115, 0}, {982, 40, 0, 90}, {983, 33, 0, 25}};
    const auto oldSum = [](const std::vector<NtmpKeyLine>& lines) {
        std::int64_t k = 0;
        for (const auto& l : lines) k += l.id * 131 + l.accountId;
        return k;
    };
    // The ids add up to 2946, times 131 is 385926, plus the accounts 7 + 40 + 33 = 80 gives
    // 386006. Swapping two accounts leaves both sums alone, so the old key cannot change.
    EXPECT_EQ(oldSum(sent), 386006);
    EXPECT_EQ(oldSum(swapped), 386006);
    EXPECT_NE(ntmpDigestKey(swapped), ntmpDigestKey(sent));
    EXPECT_NE(ntmpDigestKey(moved), ntmpDigestKey(sent));
    EXPECT_GE(ntmpDigestKey(sent), 0);
    // Amounts enter the digest rounded to two decimals: 115.004 counts as 115.00, so a rounding
    // remainder in the file does not mark a day as changed.
    EXPECT_EQ(ntmpDigestKey(sent), ntmpDigestKey({{981, 7, 115.004, 0}, {982, 40, 0, 100}, {983, 33, 0, 15}}));
}

// ---- Days and batches ----

// The worked example: journal 50 "S-15" created on the day, three lines.
void workedExample(UploadCompany& c) {
    const auto j = c.journal("2025-03-14", "S-15", "2025-03-14T09:05:03.120", "فاتورة مبيعات رقم 15");
    c.line(j, 981, 7, 115, 0, "", 1);
    c.line(j, 982, 40, 0, 100, "إيراد غرف", 2);
    c.line(j, 983, 33, 0, 15, "", 3);
}

TEST(NtmpBatch, TheWorkedExampleGoesUpAsTheMinistryReadsItAndLeavesItsFingerprint) {
    UploadCompany c;
    workedExample(c);
    auto service = c.service();
    const auto facility = *service->client().facilityForBranch(1);
    // The third argument is the highest line id already covered: 0 takes the day from its first
    // line. The last one says that a single facility takes the lines of all branches.
    const NtmpDayBatch batch = service->buildDayBatch("2025-03-14", facility, 0, true);
    ASSERT_FALSE(batch.holdReason);
    // The whole text is compared, so the order of the fields, the decimals and the explicit null
    // batchId are fixed as well. Account ids 7, 40 and 33 go up as the mapped numbers 1101, 4101
    // and 2201. facilityLedgerId is built from the date and the journal line's id, so a repeated
    // send of the same line carries the same id.
    EXPECT_EQ(ledgerBatchBody(batch.lines).dump(),
              R"({"lines":[{"accountNumber":"1101","transactionDate":"2025-03-14","transactionTime":"09:05:03","debit":115.0,"credit":0.0,"currency":"SAR","facilityLedgerId":"KVO-20250314-981","referenceNo":"S-15","description":"فاتورة مبيعات رقم 15"},)"
              R"({"accountNumber":"4101","transactionDate":"2025-03-14","transactionTime":"09:05:03","debit":0.0,"credit":100.0,"currency":"SAR","facilityLedgerId":"KVO-20250314-982","referenceNo":"S-15","description":"إيراد غرف"},)"
              R"({"accountNumber":"2201","transactionDate":"2025-03-14","transactionTime":"09:05:03","debit":0.0,"credit":15.0,"currency":"SAR","facilityLedgerId":"KVO-20250314-983","referenceNo":"S-15","description":"فاتورة مبيعات رقم 15"}],"batchId":null})");
    EXPECT_EQ(batch.maxLine, 983);
    EXPECT_FALSE(batch.continuation);

    const NtmpRunResult r = service->runUpload();
    EXPECT_EQ(r.sent, 1);
    EXPECT_FALSE(r.message);
    const Row row = c.doc("2025-03-14");
    EXPECT_EQ(row.text("status"), "sent");
    EXPECT_EQ(toIntOrZero(row["lines"]), 3);
    EXPECT_EQ(toIntOrZero(row["sent_max_line"]), 983);
    EXPECT_EQ(toIntOrZero(row["sent_lines"]), 3);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(row["sent_debit"]), 115.0);
    // The stored key has to equal a digest computed here from the raw lines; the next runs compare
    // the file against it to notice edits. sent_key_v records which of the two formulas made it.
    EXPECT_EQ(toIntOrZero(row["sent_key"]), ntmpDigestKey({{981, 7, 115, 0}, {982, 40, 0, 100}, {983, 33, 0, 15}}));
    EXPECT_EQ(toIntOrZero(row["sent_key_v"]), kNtmpDigestKey);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(row["total_debit"]), 115.0);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(row["total_credit"]), 115.0);
    EXPECT_EQ(toIntOrZero(row["attempts"]), 1);  // the accepted test batch records nothing of its own
    // Compared to the minute, as the fixture's clock stands at 10:00.
    EXPECT_EQ(row.text("submitted_at").substr(0, 16), "2025-03-20T10:00");
    EXPECT_FALSE(row.text("request_id").empty());
    EXPECT_EQ(row.text("response_code"), "200");

    // The first batch of the facility goes as a test, then in production.
    const auto submits = c.ministry.requests(FakeRoute::submit);
    // Two requests for one sent day: the mode header marks the first as a test, and its absence
    // makes the second a production batch.
    ASSERT_EQ(submits.size(), 2u);
    EXPECT_EQ(submits[0].header("X-Ntmp-Submission-Mode"), "test");
    EXPECT_FALSE(submits[1].hasHeader("X-Ntmp-Submission-Mode"));
    EXPECT_EQ(queryInt(*c.db, "SELECT test_passed FROM ntmp_facilities WHERE branch_id = 1"), 1);
    EXPECT_EQ(c.audits("ntmp_test"), std::vector<std::string>{"نجحت دفعة التجربة ليوم 2025-03-14"});
    EXPECT_EQ(c.audits("ntmp_submit"),
              std::vector<std::string>{"رُفع 2025-03-14 · 3 سطراً · 115.00 · " + row.text("request_id")});
    EXPECT_EQ(c.held(), (std::vector<std::string>{"KVO-20250314-981", "KVO-20250314-982", "KVO-20250314-983"}));
    // One entry for the accepted test and one for the upload. Both name the table but no row id.
    EXPECT_EQ(queryInt(*c.db, "SELECT COUNT(*) FROM audit_log WHERE action LIKE 'ntmp_%' AND entity = 'ntmp_docs' "
                              "AND entity_id IS NULL"),
              2);
}

TEST(NtmpBatch, DescriptionsFallBackFromLineToJournalToItsNumber) {
    UploadCompany c;
    const auto j = c.journal("2025-03-14", "S-15");
    c.line(j, 1, 7, 10, 0, "  ", 1);
    c.line(j, 2, 40, 0, 10, " بيع ", 2);
    auto service = c.service();
    const auto batch = service->buildDayBatch("2025-03-14", *service->client().facilityForBranch(1), 0, true);
    ASSERT_EQ(batch.lines.size(), 2u);
    EXPECT_EQ(batch.lines[0]["description"], "قيد S-15");
    EXPECT_EQ(batch.lines[1]["description"], "بيع");
    // A journal without a creation stamp sends its lines at midnight.
    EXPECT_EQ(batch.lines[0]["transactionTime"], "00:00:00");
}

TEST(NtmpBatch, HoldReasonsComeInTheirOrder) {
    struct Case {
        const char* name;
        std::string day;
        std::string start, closed;
        std::function<void(UploadCompany&)> lines;
        std::int64_t afterLine;
        std::optional<std::string> reason;
    };
    const auto sale = [](UploadCompany& c) { c.sale("2025-03-10", 100); };
    // The credit is fixed at 100.00, so the argument alone sets how far the day is out of balance.
    const auto unbalanced = [](double debit) {
        return [debit](UploadCompany& c) {
            const auto j = c.journal("2025-03-10");
            c.line(j, 100, 7, debit, 0, "", 1);
            c.line(j, 101, 40, 0, 100.00, "", 2);
        };
    };
    // Six accounts without a mapping, 10 each, against a credit of 60. The day balances, so the
    // missing mappings are the one reason to hold it.
    const auto sixUnmapped = [](UploadCompany& c) {
        const auto j = c.journal("2025-03-10");
        for (int i = 0; i < 6; ++i) {
            c.account(500 + i, std::to_string(5100 + i), "مصروف " + std::to_string(i));
            c.line(j, 200 + i, 500 + i, 10, 0, "", i + 1);
        }
        c.line(j, 300, 40, 0, 60, "", 9);
    };
    // The fixture's today is 2025-03-20. The closing date is inclusive: a day equal to
    // closed_before is held. When a day is both before the start and in the closed period, the
    // start date is named. Six unmapped accounts list four and then the total. A difference of
    // 0.01 passes and 0.02 holds, for a whole day as for a continuation, which has its own wording
    // because the added lines must balance by themselves. An empty reason means that the day may
    // go.
    const std::vector<Case> cases = {
        {"today", "2025-03-20", "", "", sale, 0, "لم ينته اليوم بعد — يُرفع بعد منتصف الليل"},
        {"tomorrow", "2025-03-21", "", "", sale, 0, "لم ينته اليوم بعد — يُرفع بعد منتصف الليل"},
        {"before start", "2025-03-10", "1/3/2025 ", "", sale, 0, std::nullopt},
        {"before start", "2025-02-28", "1/3/2025", "", sale, 0, "قبل تاريخ بدء الرفع (2025-03-01)"},
        {"closed", "2025-02-28", "", "2025-02-28", sale, 0, "الفترة أُقفلت لدى الوزارة حتى 2025-02-28"},
        {"start before closed", "2025-02-27", "2025-03-01", "2025-02-28", sale, 0, "قبل تاريخ بدء الرفع (2025-03-01)"},
        {"six unmapped", "2025-03-10", "", "", sixUnmapped, 0,
         "حسابات بلا مطابقة مع دليل الوزارة: 5100 مصروف 0 · 5101 مصروف 1 · 5102 مصروف 2 · 5103 مصروف 3 وغيرها (6 حساباً)"},
        {"off by a halala", "2025-03-10", "", "", unbalanced(100.01), 0, std::nullopt},
        {"off by two", "2025-03-10", "", "", unbalanced(100.02), 0, "اليوم لا يتوازن: مدين 100.02 مقابل دائن 100.00"},
        {"continuation off by two", "2025-03-10", "", "", unbalanced(100.02), 50,
         "القيود المضافة بعد الرفع لا تتوازن وحدها: مدين 100.02 مقابل دائن 100.00"},
        {"thirds", "2025-03-10", "", "",
         [](UploadCompany& c) {
             // 33.33 + 33.33 + 33.34 is not exact in binary floating point; the balance check must
             // not turn that remainder into a hold.
             const auto j = c.journal("2025-03-10");
             c.line(j, 100, 7, 33.33, 0, "", 1);
             c.line(j, 101, 7, 33.33, 0, "", 2);
             c.line(j, 102, 7, 33.34, 0, "", 3);
             c.line(j, 103, 40, 0, 100, "", 4);
         },
         0, std::nullopt},
    };
    for (const Case& k : cases) {
        UploadCompany c;
        if (!k.start.empty()) c.settings["ntmp.start_date"] = k.start;
        if (!k.closed.empty()) c.settings["ntmp.closed_before"] = k.closed;
        k.lines(c);
        auto service = c.service();
        // afterLine is 50 in the continuation row; the lines there start at id 100, so all of them
        // come after the mark.
        const auto batch = service->buildDayBatch(k.day, *service->client().facilityForBranch(1), k.afterLine, true);
        EXPECT_EQ(batch.holdReason, k.reason) << k.name;
        // A held batch carries no lines and no mark, so a caller cannot send part of it or take
        // its lines as covered.
        if (k.reason) {
            EXPECT_TRUE(batch.lines.empty()) << k.name;
            EXPECT_EQ(batch.maxLine, 0) << k.name;
            EXPECT_FALSE(batch.continuation) << k.name;
        }
    }
}

TEST(NtmpBatch, ZeroLinesMakeAnEmptyDayAndANegativeSideGoesUpAsTheOtherSide) {
    UploadCompany c;
    const auto j = c.journal("2025-03-10");
    c.line(j, 10, 7, 0, 0, "", 1);
    // 0.004 rounds to 0.00, so this line is dropped like the zero line before it.
    c.line(j, 11, 40, 0.004, 0, "", 2);
    auto service = c.service();
    const auto zero = service->buildDayBatch("2025-03-10", *service->client().facilityForBranch(1), 0, true);
    EXPECT_TRUE(zero.lines.empty());
    EXPECT_FALSE(zero.holdReason);
    // The mark covers the dropped lines too. Were it left at 0, the day would look unsent and come
    // back in every run.
    EXPECT_EQ(zero.maxLine, 11);
    service->runUpload();
    // A day without amounts is recorded as empty, and no request goes out, not even the test
    // batch.
    EXPECT_EQ(c.status("2025-03-10"), "empty");
    EXPECT_EQ(toIntOrZero(c.doc("2025-03-10")["sent_max_line"]), 11);
    EXPECT_TRUE(c.ministry.requests(FakeRoute::submit).empty());

    // A correction posted as −50 on the debit side is a credit of 50: it reaches the ministry.
    const auto k = c.journal("2025-03-10", "J-2");
    c.line(k, 12, 7, 50, 0, "", 1);
    c.line(k, 13, 40, -50, 0, "", 2);
    const auto later = service->buildDayBatch("2025-03-10", *service->client().facilityForBranch(1), 11, true);
    ASSERT_EQ(later.lines.size(), 2u);
    EXPECT_TRUE(later.continuation);
    EXPECT_EQ(later.lines[1]["debit"], 0.0);
    EXPECT_EQ(later.lines[1]["credit"], 50.0);
    EXPECT_DOUBLE_EQ(later.debitTotal, 50.0);
    EXPECT_DOUBLE_EQ(later.creditTotal, 50.0);
    EXPECT_EQ(service->runUpload().sent, 1);
    EXPECT_EQ(c.held(), (std::vector<std::string>{"KVO-20250310-12", "KVO-20250310-13"}));
}

TEST(NtmpDays, TheBranchOfALineIsItsOwnBeforeItsJournalsAndClosingJournalsStayOut) {
    UploadCompany c;
    c.db->execute("INSERT INTO branches (id, code, name, is_active) VALUES (2, 'B2', 'المطعم', 1)");
    const auto j = c.journal("2025-03-10", "J-1", "", "", 1);
    c.line(j, 1, 7, 10, 0, "", 1);
    // The journal belongs to branch 1, but this line names branch 2, and the line's own branch
    // decides.
    c.line(j, 3, 40, 0, 10, "", 3, "", 2);  // own branch
    const auto k = c.journal("2025-03-12", "J-2", "", "", 0);
    // Neither the line nor its journal has a branch, so the day is listed under branch 0 and for
    // no real one, until a single facility takes everything.
    c.line(k, 4, 7, 10, 0, "", 1);  // no branch at all
    const auto closing = c.journal("2025-03-13", "J-3", "", "", 1, "closing");
    c.line(closing, 5, 7, 10, 0, "", 1);
    const auto yearClose = c.journal("2025-03-14", "J-4", "", "", 1, "year_close");
    c.line(yearClose, 6, 7, 10, 0, "", 1);
    auto service = c.service();
    // The second branch inserted above means that the one card no longer stands for the whole
    // company.
    EXPECT_FALSE(service->isSingleFacility());
    // The arguments are the branch, whether blocked days are included, the limit, and whether one
    // facility takes all lines. 03-10 appears for both branches because its journal is split
    // between them.
    EXPECT_EQ(service->pendingDays(1, false, 20, false), (std::vector<std::string>{"2025-03-10"}));
    EXPECT_EQ(service->pendingDays(2, false, 20, false), (std::vector<std::string>{"2025-03-10"}));
    EXPECT_EQ(service->pendingDays(0, false, 20, false), (std::vector<std::string>{"2025-03-12"}));
    // One facility over one branch takes every line, closing journals still left out.
    EXPECT_EQ(service->pendingDays(1, false, 20, true), (std::vector<std::string>{"2025-03-10", "2025-03-12"}));
    // The limit keeps the earliest day, so a long backlog goes up from its oldest end.
    EXPECT_EQ(service->pendingDays(1, false, 1, true), (std::vector<std::string>{"2025-03-10"}));
    const auto facility = *service->client().facilityForBranch(1);
    // Branch 1 alone holds only the debit of the journal.
    EXPECT_EQ(service->buildDayBatch("2025-03-10", facility, 0, false).holdReason,
              std::optional<std::string>("اليوم لا يتوازن: مدين 10.00 مقابل دائن 0.00"));
    // Taken as one facility, the same journal has both its sides again and is not held.
    EXPECT_EQ(service->buildDayBatch("2025-03-10", facility, 0, true).lines.size(), 2u);
    EXPECT_TRUE(service->buildDayBatch("2025-03-13", facility, 0, true).lines.empty());
    // The fingerprint leaves closing journals out as the batch does; if the two differed, a sent
    // day would look changed as soon as it was closed.
    EXPECT_EQ(service->dayFingerprint(1, "2025-03-13", true, 100).count, 0);
    c.settings["ntmp.start_date"] = "11/3/2025";
    // 11/3/2025 is read as 11 March, which drops 03-10 and keeps 03-12.
    EXPECT_EQ(c.service()->pendingDays(1, false, 20, true), (std::vector<std::string>{"2025-03-12"}));
}

TEST(NtmpDays, WhichRowsWaitByStatus) {
    struct Case {
        const char* status;
        std::int64_t sentMax;
        const char* nextTry;
        bool automatic, blocked;  // listed without / with includeBlocked
    };
    const std::vector<Case> cases = {
        {"pending", 0, "", true, true},   {"sent", 102, "", false, false},  {"sent", 101, "", true, true},
        {"empty", 102, "", false, false}, {"changed", 101, "", true, true}, {"held", 0, "", false, true},
        {"rejected", 0, "", false, true}, {"failed", 0, "2025-03-20T10:05:00.000", false, true},
        {"failed", 0, "2025-03-20T09:59:00.000", true, true},
        {"failed", 102, "", true, true},  // sent_max_line counts only for sent, empty and changed rows
    };
    for (const Case& k : cases) {
        UploadCompany c;
        c.sale("2025-03-10", 100);
        c.db->execute("INSERT INTO ntmp_docs (branch_id, doc_date, status, sent_max_line, next_try) VALUES (1, '2025-03-10', ?, ?, ?)",
                      {k.status, k.sentMax, std::string(k.nextTry).empty() ? Value() : Value(k.nextTry)});
        auto service = c.service();
        EXPECT_EQ(!service->pendingDays(1, false, 20, true).empty(), k.automatic) << k.status << " " << k.sentMax;
        EXPECT_EQ(!service->pendingDays(1, true, 20, true).empty(), k.blocked) << k.status << " " << k.sentMax;
    }
}

// ---- Recording ----

TEST(NtmpRecord, FailuresWaitByRetryAfterOrByTheirCount) {
    UploadCompany c;
    c.sale("2025-03-10", 100);
    c.db->execute("UPDATE ntmp_facilities SET test_passed = 1");
    // The card says the test has passed and the fake does not insist on one, so the scripted
    // answer meets the production batch. Otherwise the test batch would take it.
    c.ministry.setRequirePriorTest(false);
    c.ministry.script(FakeRoute::submit, {503, "busy", {{"Retry-After", "120"}}});
    auto service = c.service();
    NtmpRunResult r = service->runUpload();
    EXPECT_EQ(r.failed, 1);
    Row row = c.doc("2025-03-10");
    EXPECT_EQ(row.text("status"), "failed");
    EXPECT_EQ(row.text("next_try"), "2025-03-20T10:02:00.000");
    EXPECT_EQ(row.text("response_code"), "503");
    EXPECT_EQ(row.text("hold_reason"), "عطل لدى الوزارة (503) — يُعاد لاحقاً");
    // The highest line of the failed batch is remembered apart from sent_max_line, so a retry can
    // repeat exactly the lines that may already have arrived.
    EXPECT_EQ(toIntOrZero(row["tried_max_line"]), 102);
    const std::string firstRequest = row.text("request_id");
    EXPECT_FALSE(firstRequest.empty());
    EXPECT_EQ(c.audits("ntmp_reject"), std::vector<std::string>{"2025-03-10: عطل لدى الوزارة (503) — يُعاد لاحقاً · " + firstRequest});

    // Waits: the day is not retried before next_try; after it, without Retry-After, 2^attempts minutes.
    EXPECT_EQ(service->runUpload().failed, 0);
    const std::string longBody(2500, 'x');
    for (int attempt = 2; attempt <= 7; ++attempt) {
        // 61 minutes is more than the longest wait of 60, so the day is due again in each round of
        // the loop.
        c.wall += 61min;
        c.ministry.script(FakeRoute::submit, {500, longBody});
        EXPECT_EQ(c.service()->runUpload().failed, 1) << attempt;
        row = c.doc("2025-03-10");
        EXPECT_EQ(toIntOrZero(row["attempts"]), attempt);
        // Attempts 2 to 7 wait 4, 8, 16, 32, 60 and 60 minutes, counted from the fixture's clock
        // at the time of the failure.
        const auto expected = c.wall + std::chrono::minutes(retryDelayMinutes(attempt));
        const std::time_t t = std::chrono::system_clock::to_time_t(expected);
        std::tm local{};
        // next_try is written in local time, so the expected text goes through localtime_r too.
        localtime_r(&t, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000", &local);
        EXPECT_EQ(row.text("next_try"), text) << attempt;
    }
    // The answer had 2500 characters; the stored copy stops at 2000, counted in characters and not
    // in bytes.
    EXPECT_EQ(utf8::length(row.text("response_body")), 2000u);
    EXPECT_EQ(row.text("request_id").empty(), false);

    // A reply without a request id keeps the stored one.
    auto s = c.service();
    const auto batch = s->buildDayBatch("2025-03-10", *s->client().facilityForBranch(1), 0, true);
    const std::string kept = c.doc("2025-03-10").text("request_id");
    // Recorded directly, without a request: no status, no body and no request id.
    s->recordDayResult(batch, true, true, "failed", std::string("x"), std::nullopt, std::nullopt, std::nullopt, "");
    EXPECT_EQ(c.doc("2025-03-10").text("request_id"), kept);
    // The body is overwritten with NULL, unlike the request id, which keeps pointing at the last
    // exchange that had one.
    EXPECT_TRUE(c.doc("2025-03-10")["response_body"].isNull());
}

TEST(NtmpRecord, EachAnswerLeavesItsStatus) {
    struct Case {
        const char* name;
        std::vector<FakeAnswer> answers;
        const char* status;
        int sent, failed;
        bool cut;
    };
    // 409 counts as sent, because a duplicate means that the ministry already holds the lines. A
    // 200 whose connection drops is a failure and sets networkCut, since the answer was not
    // received. The 401 row needs two answers: the first makes the client renew its token and try
    // again, and the second is the one that rejects the day.
    const std::vector<Case> cases = {
        {"429", {{429, "{}", {{"Retry-After", "30"}}}}, "failed", 0, 1, false},
        {"500", {{500, "oops"}}, "failed", 0, 1, false},
        {"400", {{400, R"({"message":"bad line"})"}}, "rejected", 0, 1, false},
        {"409 duplicate", {{409, "{}"}}, "sent", 1, 0, false},
        {"dropped", {{.status = 200, .dropConnection = true}}, "failed", 0, 1, true},
        {"401 after renewal", {{401, "{}"}, {401, R"({"message":"expired"})"}}, "rejected", 0, 1, false},
    };
    for (const Case& k : cases) {
        UploadCompany c;
        c.sale("2025-03-10", 100);
        c.db->execute("UPDATE ntmp_facilities SET test_passed = 1");
        c.ministry.setRequirePriorTest(false);
        for (const FakeAnswer& a : k.answers) c.ministry.script(FakeRoute::submit, a);
        const NtmpRunResult r = c.service()->runUpload();
        EXPECT_EQ(c.status("2025-03-10"), k.status) << k.name;
        EXPECT_EQ(r.sent, k.sent) << k.name;
        EXPECT_EQ(r.failed, k.failed) << k.name;
        EXPECT_EQ(r.networkCut, k.cut) << k.name;
        // submitted_at is the time of an acceptance, so a day that did not get one has none.
        if (std::string(k.status) != "sent") EXPECT_TRUE(c.doc("2025-03-10")["submitted_at"].isNull()) << k.name;
    }
}

TEST(NtmpRecord, ATimeLimitIsNeverASendAndEndsTheRun) {
    UploadCompany c;
    c.sale("2025-03-10", 100);
    c.sale("2025-03-11", 200);
    c.db->execute("UPDATE ntmp_facilities SET test_passed = 1");
    c.ministry.setRequirePriorTest(false);
    // The fake is ready to say 200 but keeps the answer back until releaseHeld(), so the client's
    // 700 ms limit runs out first.
    c.ministry.script(FakeRoute::submit, {.status = 200, .holdUntilReleased = true});
    const NtmpRunResult r = c.service(nullptr, 700ms)->runUpload();
    c.ministry.releaseHeld();
    EXPECT_TRUE(r.networkCut);
    EXPECT_EQ(r.sent, 0);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(c.status("2025-03-10"), "failed");
    EXPECT_EQ(c.doc("2025-03-10").text("hold_reason"), "انتهت المهلة دون ردّ");
    // 03-11 was due as well; having no row shows that the run did not go on to it after the
    // network failed.
    EXPECT_TRUE(c.doc("2025-03-11").values().empty());  // the run ended before the next day
}

// ---- Scenarios: what the ministry holds ----

TEST(NtmpScenario, ALateLineGoesUpAloneAsAContinuation) {
    UploadCompany c;
    c.sale("2025-03-10", 100);
    EXPECT_EQ(c.service()->runUpload().sent, 1);
    const auto late = c.journal("2025-03-10", "J-9");
    c.line(late, 200, 7, 5, 0, "", 1);
    c.line(late, 201, 40, 0, 5, "", 2);
    EXPECT_EQ(c.service()->runUpload().sent, 1);
    EXPECT_EQ(c.held(), (std::vector<std::string>{"KVO-20250310-100", "KVO-20250310-101", "KVO-20250310-102",
                                                  "KVO-20250310-200", "KVO-20250310-201"}));
    const Row row = c.doc("2025-03-10");
    // lines describes the last batch, while sent_lines counts everything sent for the day: 3 + 2 =
    // 5.
    EXPECT_EQ(toIntOrZero(row["lines"]), 2);
    EXPECT_EQ(toIntOrZero(row["sent_max_line"]), 201);
    EXPECT_EQ(toIntOrZero(row["sent_lines"]), 5);
    const auto submits = c.audits("ntmp_submit");
    ASSERT_EQ(submits.size(), 2u);
    EXPECT_NE(submits[1].find("رُفع 2025-03-10 · 2 سطراً · 5.00 (تتمّة) · "), std::string::npos) << submits[1];
    // Nothing further waits.
    EXPECT_EQ(c.service()->countPendingDays(), 0);
}

// Each edit runs after a successful upload. The next run must find it by comparing the stored
// fingerprint with the file, mark the day once and send nothing, because the ministry already
// holds the earlier lines.
TEST(NtmpScenario, AnEditedAmountASwappedAccountOrADeletedDayIsChangedOnceAndNothingIsResent) {
    struct Case {
        const char* name;
        std::function<void(UploadCompany&)> edit;
    };
    const std::vector<Case> cases = {
        {"amount", [](UploadCompany& c) {
             // 125 against 110 + 15 still balances, so the balance check would let this edit
             // through.
             c.db->execute("UPDATE journal_lines SET debit = 125 WHERE id = 100");
             c.db->execute("UPDATE journal_lines SET credit = 110 WHERE id = 101");
         }},
        {"credit moved", [](UploadCompany& c) {
             // 90 + 25 is again 115: the count, the ids and both totals stay as they were sent.
             c.db->execute("UPDATE journal_lines SET credit = 90 WHERE id = 101");
             c.db->execute("UPDATE journal_lines SET credit = 25 WHERE id = 102");
         }},
        {"accounts swapped", [](UploadCompany& c) {
             // Here the amounts stay in place and two lines trade their accounts.
             c.db->execute("UPDATE journal_lines SET account_id = 33 WHERE id = 101");
             c.db->execute("UPDATE journal_lines SET account_id = 40 WHERE id = 102");
         }},
        {"journal re-posted", [](UploadCompany& c) {
             // A save that replaces the journal's lines: new ids, new amount.
             const auto j = queryInt(*c.db, "SELECT journal_id FROM journal_lines WHERE id = 100");
             c.db->execute("DELETE FROM journal_lines WHERE journal_id = ?", {j});
             c.line(j, 300, 7, 230, 0, "", 1);
             c.line(j, 301, 40, 0, 200, "", 2);
             c.line(j, 302, 33, 0, 30, "", 3);
         }},
        {"day deleted", [](UploadCompany& c) {
             // No line is left for the day, so it can be found through its ntmp_docs row but not
             // through the journal.
             c.db->execute("DELETE FROM journal_lines WHERE id IN (100, 101, 102)");
         }},
    };
    for (const Case& k : cases) {
        UploadCompany c;
        c.sale("2025-03-10", 100);
        EXPECT_EQ(c.service()->runUpload().sent, 1) << k.name;
        const auto before = c.held();
        k.edit(c);
        const NtmpRunResult r = c.service()->runUpload();
        EXPECT_EQ(r.changed, 1) << k.name;
        EXPECT_EQ(r.sent, 0) << k.name;
        EXPECT_EQ(c.status("2025-03-10"), "changed") << k.name;
        EXPECT_EQ(c.doc("2025-03-10").text("hold_reason"), kNtmpChangedReason) << k.name;
        EXPECT_EQ(c.held(), before) << k.name;
        // The second run finds the day already marked. It must neither count nor log it again, or
        // each automatic round would add an audit entry.
        const NtmpRunResult again = c.service()->runUpload();
        EXPECT_EQ(again.changed, 0) << k.name;
        EXPECT_EQ(again.sent, 0) << k.name;
        EXPECT_EQ(c.held(), before) << k.name;
        EXPECT_EQ(c.audits("ntmp_changed"), std::vector<std::string>{"عُدِّل بعد الرفع: 2025-03-10"}) << k.name;
    }
}

TEST(NtmpScenario, RowsOfTheOldFingerprintAreComparedTheOldWay) {
    UploadCompany c;
    workedExample(c);
    c.db->execute("UPDATE ntmp_facilities SET test_passed = 1");
    // The insert leaves out sent_key_v, so the column's default marks the row as using the old
    // key. 386006 is the old sum of the worked example: 2946 * 131 + 80.
    c.db->execute("INSERT INTO ntmp_docs (branch_id, doc_date, status, lines, sent_max_line, sent_lines, sent_debit, "
                  "sent_key, submitted_at) VALUES (1, '2025-03-14', 'sent', 3, 983, 3, 115.0, 386006, '2025-03-15T01:00:00.000')");
    EXPECT_EQ(toIntOrZero(c.doc("2025-03-14")["sent_key_v"]), kNtmpLegacyKey);
    NtmpRunResult r = c.service()->runUpload();
    EXPECT_EQ(r.changed, 0);
    EXPECT_EQ(c.status("2025-03-14"), "sent");
    // The old key is made of ids and accounts and stays 386006 here; the change shows in the debit
    // total, 116 against the stored 115.
    c.db->execute("UPDATE journal_lines SET debit = 116 WHERE id = 981");
    r = c.service()->runUpload();
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(c.status("2025-03-14"), "changed");
    EXPECT_TRUE(c.ministry.requests(FakeRoute::submit).empty());
}

TEST(NtmpScenario, ABatchAcceptedBeforeATimeLimitIsAnsweredDuplicateAndTheLaterLineStillArrives) {
    UploadCompany c;
    c.sale("2025-03-10", 100);
    c.db->execute("UPDATE ntmp_facilities SET test_passed = 1");
    c.ministry.setRequirePriorTest(false);
    // acceptFirst makes the fake store the batch before it holds the answer back, so the ministry
    // has the lines while the client sees a time limit.
    c.ministry.script(FakeRoute::submit, {.status = 200, .holdUntilReleased = true, .acceptFirst = true});
    NtmpRunResult r = c.service(nullptr, 700ms)->runUpload();
    c.ministry.releaseHeld();
    EXPECT_TRUE(r.networkCut);
    EXPECT_EQ(c.status("2025-03-10"), "failed");
    EXPECT_EQ(c.held().size(), 3u);  // the ministry took the batch; nobody heard it

    const auto late = c.journal("2025-03-10", "J-9");
    c.line(late, 200, 7, 5, 0, "", 1);
    c.line(late, 201, 40, 0, 5, "", 2);
    // Ten minutes is more than the two-minute wait after a first failure, so the day is due again.
    c.wall += 10min;
    r = c.service()->runUpload();
    // sent counts batches here, two for one day.
    EXPECT_EQ(r.sent, 2);  // the retried lines (duplicate), then the late ones
    EXPECT_EQ(c.status("2025-03-10"), "sent");
    EXPECT_EQ(c.held(), (std::vector<std::string>{"KVO-20250310-100", "KVO-20250310-101", "KVO-20250310-102",
                                                  "KVO-20250310-200", "KVO-20250310-201"}));
    const auto submits = c.ministry.requests(FakeRoute::submit);
    ASSERT_EQ(submits.size(), 3u);
    // The retry stops at the line tried before and repeats the same three, without 200 and 201. A
    // duplicate answer to a batch of all five would not tell whether the two late lines had
    // arrived.
    EXPECT_EQ(nlohmann::json::parse(submits[1].body)["lines"].size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(submits[2].body)["lines"].size(), 2u);
    EXPECT_EQ(toIntOrZero(c.doc("2025-03-10")["sent_max_line"]), 201);
    // Once the outcome is known the tried mark goes back to 0, so the next batch is not cut off at
    // an old limit.
    EXPECT_EQ(toIntOrZero(c.doc("2025-03-10")["tried_max_line"]), 0);
}

TEST(NtmpScenario, ProductionRefusedForWantOfATestSendsTheTestThenProductionAgain) {
    UploadCompany c;
    c.sale("2025-03-10", 100);
    c.db->execute("UPDATE ntmp_facilities SET test_passed = 1");  // the card says so; the ministry does not
    const NtmpRunResult r = c.service()->runUpload();
    EXPECT_EQ(r.sent, 1);
    const auto submits = c.ministry.requests(FakeRoute::submit);
    // One run makes three requests: production refused, test accepted, production accepted. The
    // day still counts as sent once.
    ASSERT_EQ(submits.size(), 3u);
    EXPECT_FALSE(submits[0].hasHeader("X-Ntmp-Submission-Mode"));
    EXPECT_EQ(submits[1].header("X-Ntmp-Submission-Mode"), "test");
    EXPECT_FALSE(submits[2].hasHeader("X-Ntmp-Submission-Mode"));
    EXPECT_EQ(c.held().size(), 3u);

    // A refused test batch leaves the day failed with its reason.
    UploadCompany d;
    d.sale("2025-03-10", 100);
    // This card has not passed a test, so the run begins with the test batch, and that batch gets
    // the 422.
    d.ministry.script(FakeRoute::submit, {422, R"({"message":"test refused"})"});
    const NtmpRunResult f = d.service()->runUpload();
    EXPECT_EQ(f.failed, 1);
    // Failed and not rejected, although the answer was a 422: the refusal hit the test, so the day
    // is tried again by itself.
    EXPECT_EQ(d.status("2025-03-10"), "failed");
    EXPECT_EQ(d.doc("2025-03-10").text("hold_reason").rfind("دفعة التجربة لم تُقبل: ", 0), 0u);
    EXPECT_EQ(d.audits("ntmp_test").size(), 1u);
    // The flag stays 0, so the next run has to send a test first again.
    EXPECT_EQ(queryInt(*d.db, "SELECT test_passed FROM ntmp_facilities"), 0);
}

TEST(NtmpScenario, TwoRunsOnTwoThreadsAndTwoGatewaysOfOneFileSendEachDayOnce) {
    UploadCompany c;
    c.sale("2025-03-10", 100);
    c.sale("2025-03-11", 200);
    // A second gateway on the same file, so the two runs share the file's contents but not a
    // connection object.
    auto second = std::make_shared<LocalDatabase>(c.db->path());
    second->open();
    // The first run is held inside its first call until the second run has come and gone.
    c.ministry.script(FakeRoute::submit, {.status = 200, .body = "{}", .holdUntilReleased = true, .acceptFirst = true});
    NtmpRunResult first, other;
    std::thread a([&] { first = c.service()->runUpload(); });
    // Waits until the first run is inside its request; without this the second thread could start
    // first and take the days itself.
    ASSERT_TRUE(c.ministry.waitForCount(FakeRoute::submit, 1));
    std::thread b([&] { other = c.service(second)->runUpload(); });
    // The second run must end while the first is still held, so b is joined before the release.
    // Joining a first would wait on an answer that nobody has let go yet.
    b.join();
    c.ministry.releaseHeld();
    a.join();
    // The run that came second reports nothing sent, failed, held or changed, and no message, so
    // the user is not bothered by the overlap.
    EXPECT_EQ(other.sent + other.failed + other.held + other.changed, 0);
    EXPECT_FALSE(other.message);
    EXPECT_EQ(first.sent, 2);
    // Six ids for two days, with none of them twice.
    EXPECT_EQ(c.held(), (std::vector<std::string>{"KVO-20250310-100", "KVO-20250310-101", "KVO-20250310-102",
                                                  "KVO-20250311-200", "KVO-20250311-201", "KVO-20250311-202"}));
}

TEST(NtmpRun, ReadinessAndSettingsStopARunWithTheirMessage) {
    UploadCompany c(false);
    c.sale("2025-03-10", 100);
    EXPECT_EQ(c.service()->runUpload().message, std::optional<std::string>(kNtmpNoFacility));
    c.settings["ntmp.enabled"] = "0";
    // There is still no card, but being switched off is reported first.
    EXPECT_EQ(c.service()->runUpload().message, std::optional<std::string>(kNtmpNotEnabled));
    // Switched off, the count is 0 even though a finished day has lines.
    EXPECT_EQ(c.service()->countPendingDays(), 0);
    c.settings["ntmp.enabled"] = "1";
    c.card(1, "F-1", "S3cr3t");
    c.db->execute("DELETE FROM ntmp_map");
    const NtmpRunResult r = c.service()->runUpload();
    // The text goes on after this beginning, so the start alone is compared.
    EXPECT_EQ(r.message->rfind("لم تُطابَق الحسابات بعد", 0), 0u);
    EXPECT_TRUE(c.ministry.requests(FakeRoute::submit).empty());
    EXPECT_EQ(c.service()->countPendingDays(), 1);  // readiness plays no part in the count
}

TEST(NtmpRun, AResendUploadsExactlyTheChosenDay) {
    UploadCompany c;
    c.sale("2025-03-09", 100);
    c.sale("2025-03-10", 200);
    // Both days are rejected, which keeps them out of ordinary runs; the resend lifts that for the
    // named day and leaves 03-09 as it was.
    c.db->execute("INSERT INTO ntmp_docs (branch_id, doc_date, status, hold_reason, attempts) VALUES "
                  "(1, '2025-03-09', 'rejected', 'r', 2), (1, '2025-03-10', 'rejected', 'r', 3)");
    auto service = c.service();
    const NtmpRunResult r = service->resendNtmpDay(1, "2025-03-10");
    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(c.status("2025-03-10"), "sent");
    EXPECT_EQ(c.status("2025-03-09"), "rejected");
    // The count goes on from the stored 3. The test batch sent before the production one adds no
    // attempt of its own.
    EXPECT_EQ(toIntOrZero(c.doc("2025-03-10")["attempts"]), 4);
    EXPECT_EQ(c.held(), (std::vector<std::string>{"KVO-20250310-200", "KVO-20250310-201", "KVO-20250310-202"}));
    // A sent day has nothing to resend: it stays sent, nothing goes.
    const auto before = c.ministry.count(FakeRoute::submit);
    // All lines lie at or below the day's mark, so the batch has nothing in it and no request
    // leaves.
    service->resendNtmpDay(1, "2025-03-10");
    EXPECT_EQ(c.ministry.count(FakeRoute::submit), before);
}

TEST(NtmpRun, TheListAndTheNothingToSendTexts) {
    UploadCompany c;
    auto service = c.service();
    // With no journal in a finished day, the message explains that today's entries go up after the
    // day ends. Once a start date is set, the text names it too.
    EXPECT_EQ(service->nothingToSendMessage(), "لا قيود في أيّامٍ انتهت — قيودُ اليوم تُرفع بعد انتهائه");
    c.settings["ntmp.start_date"] = "2025-03-01";
    EXPECT_EQ(c.service()->nothingToSendMessage(),
              "لا قيود منذ تاريخ بدء الرفع (2025-03-01) في أيّامٍ انتهت — قيودُ اليوم تُرفع بعد انتهائه");
    c.sale("2025-03-10", 100);
    EXPECT_EQ(c.service()->nothingToSendMessage(), "لا يومَ ينتظر الرفع");
    c.service()->runUpload();
    // With the one finished day sent, the text names the last uploaded date.
    EXPECT_EQ(c.service()->nothingToSendMessage(), "كل الأيام مرفوعة — آخرها 2025-03-10");
    for (int i = 0; i < 410; ++i)
        c.db->execute("INSERT INTO ntmp_docs (branch_id, doc_date) VALUES (?, '2024-01-01')", {100 + i});
    // Empty bounds mean no date filter; the list stops at 400 although 411 rows exist.
    EXPECT_EQ(c.service()->listNtmpDays("", "").size(), 400u);
    const Rows some = c.service()->listNtmpDays("2025-03-01", "2025-03-31");
    // The bounds leave the uploaded 03-10 and drop the 2024 rows. The row also carries its
    // branch's name, which the screens can show without another query.
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0].text("branch_name"), "الفندق");
}

TEST(NtmpSchema, AnOlderFileGainsTheNewColumnsAndKeepsItsRowsComparedTheOldWay) {
    UploadCompany c;
    // Dropping the two columns and setting the version back to 90 gives the file the shape it had
    // before they were added.
    c.db->execute("ALTER TABLE ntmp_docs DROP COLUMN sent_key_v");
    c.db->execute("ALTER TABLE ntmp_docs DROP COLUMN tried_max_line");
    c.db->execute("UPDATE app_meta SET v = '90' WHERE k = 'schema_version'");
    c.db->execute("INSERT INTO ntmp_docs (branch_id, doc_date, status, sent_max_line, sent_lines, sent_key) "
                  "VALUES (1, '2025-01-05', 'sent', 10, 2, 1337)");
    ensureSchema(*c.db);
    // The second call must find nothing to do; adding an existing column again would be an SQL
    // error.
    ensureSchema(*c.db);
    const Row row = c.doc("2025-01-05");
    EXPECT_EQ(row.text("status"), "sent");
    EXPECT_EQ(toIntOrZero(row["sent_key"]), 1337);
    // The old row receives the legacy marker by default, so its stored key is compared with the
    // old formula. Read as a digest, 1337 would not match and the day would be reported as
    // changed.
    EXPECT_EQ(toIntOrZero(row["sent_key_v"]), kNtmpLegacyKey);
    EXPECT_EQ(toIntOrZero(row["tried_max_line"]), 0);
    EXPECT_EQ(readSchemaVersion(*c.db), kCoreSchemaVersion);
}

}  // namespace
}  // namespace tesvar
