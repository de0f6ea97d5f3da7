// The one writer of generated journals: what it stores, what it refuses, and that a failure anywhere leaves
// the file as it was with the journal's number given back.

#include <gtest/gtest.h>

#include "accounting/journals/generated_journals.h"
#include "accounting/tests/company_fixture.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// Holds one company file per test. The refusal test also opens a separate file for each of its
// cases and uses this one only to build the journals.
class GeneratedJournalTest : public ::testing::Test {
public:
    CompanyFile company;
    void SetUp() override {
        company.addStandardChart();
        // The lines built by depreciation() refer to cost center 1 by a fixed id, so a cost center
        // must be there before they are written.
        company.db().execute("INSERT INTO cost_centers (code, name) VALUES ('C1', 'الفرع')");
    }
    // The debits add up to exactly 100, but rounded one by one they give 3 × 33.33 = 99.99, a
    // halala short of the credit. The writer has to make up that difference, which is what the
    // balance check on the stored lines relies on.
    GeneratedJournal depreciation(const std::string& date) {
        return {date, "قيد اهتلاك", "depreciation", 7, std::nullopt,
                {{company.id("73"), 33.333, 0, "", 1}, {company.id("73"), 33.333, 0, "", 1}, {company.id("73"), 33.334, 0, "", std::nullopt},
                 {company.id("1311"), 0, 100, "", std::nullopt}}};
    }
    // Compared before and after the failures: an equal preview shows that no number was used up.
    std::string nextJournalNumber() {
        LedgerServiceBase base(&company.db(), company.context());
        return base.numbering().previewDocumentNumber("journal");
    }
};

TEST_F(GeneratedJournalTest, StoresAnAutomaticJournalOfItsSourceBalancedToTheHalala) {
    LedgerServiceBase base(&company.db(), company.context({{"branch.id", "1"}, {"branch.code", "B1"}, {"device.code", "ab12"},
                                                          {"sequences.per_branch", "1"}}));
    // The date is given with slashes and without leading zeros; the journal and its lines must
    // both store it as 2025-03-01.
    const auto written = writeGeneratedJournal(base, depreciation("2025/3/1"), 4);
    const Row j = company.db().query("SELECT * FROM journals WHERE id = ?", {written.id}).front();
    EXPECT_EQ(j.text("is_auto"), "1");
    EXPECT_EQ(j.text("source_type"), "depreciation");
    EXPECT_EQ(j.text("source_id"), "7");
    EXPECT_EQ(j.text("doc_date"), "2025-03-01");
    EXPECT_EQ(j.text("doc_no"), written.docNo);
    EXPECT_EQ(written.docNo, "1") << "the journal's own sequence, without the branch's or the device's codes";
    EXPECT_DOUBLE_EQ(written.totalDebit, 100.0);
    const Rows lines = company.db().query(
        "SELECT debit, credit, cost_center_id, doc_date, branch_id FROM journal_lines WHERE journal_id = ? ORDER BY line_no",
        {written.id});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text("cost_center_id"), "1");
    EXPECT_EQ(lines[0].text("doc_date"), "2025-03-01");
    EXPECT_EQ(lines[0].text("branch_id"), "1");
    // Each line is rounded to whole halalas before summing, so three debits stored as 33.33 would
    // show up here as -1. The query has no filter because this file holds a single journal.
    EXPECT_EQ(queryInt(company.db(), "SELECT SUM(ROUND(debit * 100)) - SUM(ROUND(credit * 100)) FROM journal_lines"), 0);
}

TEST_F(GeneratedJournalTest, RefusesWhatMustNotBeWrittenAndLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> settings;
        bool rightHeld;
        // A function rather than a finished journal, so that each case builds its own from the
        // fixture when it runs.
        std::function<GeneratedJournal(GeneratedJournalTest&)> journal;
        std::string refusal;  // empty: written
    };
    // The lock date itself is closed: 2025-03-01 is refused under a lock of that day, and
    // 2025-03-02 is written.
    const std::vector<Case> cases = {
        {"without journals.edit", {}, false, [](auto& t) { return t.depreciation("2025-03-01"); }, std::string(kNoJournalsEditRight)},
        {"on the lock date", {{"system.lock_date", "2025-03-01"}}, true, [](auto& t) { return t.depreciation("2025-03-01"); },
         std::string(kLockedPeriodSave)},
        {"after the lock date", {{"system.lock_date", "2025-03-01"}}, true, [](auto& t) { return t.depreciation("2025-03-02"); }, ""},
        {"the year close sets the lock itself", {{"system.lock_date", "2025-12-31"}}, true,
         [](auto& t) {
             auto j = t.depreciation("2025-12-31");
             // The source type alone lifts the lock here; the date is still the locked day.
             j.sourceType = "year_close";
             return j;
         },
         ""},
        {"an unreadable date", {}, true, [](auto& t) { return t.depreciation("2025-13-01"); }, "تاريخ غير صالح"},
        {"sides apart by half a halala", {}, true,
         [](auto& t) {
             auto j = t.depreciation("2025-03-01");
             // Debits of 100.00 against a credit of 100.01 are enough for a refusal.
             j.lines.back().credit = 100.01;
             return j;
         },
         "القيد غير متوازن"},
        {"nothing left after rounding", {}, true,
         [](auto& t) {
             // The two sides are equal, but 0.004 rounds to 0.00 on both, so no line is left to
             // store.
             return GeneratedJournal{"2025-03-01", "", "depreciation", 1, std::nullopt,
                                     {{t.company.id("73"), 0.004, 0}, {t.company.id("1311"), 0, 0.004}}};
         },
         "لا يمكن حفظ سند بلا أسطر"},
    };
    for (const auto& c : cases) {
        // A new file for each case keeps a journal written by one case out of the next one's
        // comparison.
        CompanyFile file;
        file.addStandardChart();
        GeneratedJournalTest& self = *this;
        auto context = file.context(c.settings);
        if (!c.rightHeld) context.hasPermission = [](std::string_view) { return false; };
        LedgerServiceBase base(&file.db(), context);
        auto journal = c.journal(self);
        // The account ids come from the fixture's file, so each is translated through its code
        // into this case's file. The cost center is dropped because only the fixture's file was
        // given one.
        for (auto& l : journal.lines) {
            const auto code = queryScalar(company.db(), "SELECT code FROM accounts WHERE id = ?", {l.accountId})->toText();
            l.accountId = file.id(code);
            l.costCenterId.reset();
        }
        const std::string before = file.dump();
        if (c.refusal.empty()) {
            EXPECT_NO_THROW(writeGeneratedJournal(base, journal, 1)) << c.name;
            continue;
        }
        // Caught by hand because the message matters as well as the type: it must contain the
        // expected refusal.
        try {
            writeGeneratedJournal(base, journal, 1);
            ADD_FAILURE() << c.name << ": written";
        } catch (const ValidationError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_EQ(file.dump(), before) << c.name;
    }
}

TEST_F(GeneratedJournalTest, JoinsTheCallersTransactionAndGivesItsNumberBackOnFailure) {
    LedgerServiceBase base(&company.db(), company.context());
    const std::string number = nextJournalNumber();
    const std::string before = company.dump();
    // The caller fails after the journal was written: the journal goes with the caller's work.
    EXPECT_THROW(company.db().transaction([&] {
        // If the writer committed on its own, this journal would survive the caller's rollback and
        // the dumps would differ.
        writeGeneratedJournal(base, depreciation("2025-03-01"), 1);
        throw std::runtime_error("the caller's own step failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(company.dump(), before);
    // The write itself fails part way (a line's account that the file refuses): nothing stays, the number is back.
    auto broken = depreciation("2025-03-01");
    // A debit of 33.333 does not trip the trigger, but the line of 40 does.
    company.db().execute("CREATE TRIGGER refuse_line BEFORE INSERT ON journal_lines WHEN NEW.debit > 33.335 BEGIN "
                         "SELECT RAISE(ABORT, 'refused'); END");
    broken.lines[2].debit = 40;
    // The credit rises with the debit: 33.333 + 33.333 + 40 = 106.666, which is 106.67 to the
    // halala. The journal thus passes the balance check, and the failure comes from the insert.
    broken.lines[3].credit = 106.67;
    EXPECT_THROW(writeGeneratedJournal(base, broken, 1), DbException);
    // The trigger was created after the first dump, so it has to go before the files are compared.
    company.db().execute("DROP TRIGGER refuse_line");
    EXPECT_EQ(company.dump(), before);
    EXPECT_EQ(nextJournalNumber(), number);
}

}  // namespace
}  // namespace tesvar
