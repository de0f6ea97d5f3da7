// The HR journal posting service on a real company file: the lines it merges, rounds and balances, the lock
// date, the numbers of vouchers and journals, a failure of the caller's own step, and the undo of postings.
#include <gtest/gtest.h>

#include <functional>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "hr/posting/hr_posting_service.h"
#include "hr/testing/payroll_fixture.h"

using namespace tesvar;
using tesvar::testing::PayrollCompany;

namespace {

// One text line per posted line, as "1 150.00/0.00 note", so a wrong amount, order or note shows
// up in a single string comparison. The cost centre is not part of the text; two lines that differ
// only by it can be told apart only because both are still there.
std::string postedText(const std::vector<HrPostedLine>& lines) {
    std::string out;
    for (const HrPostedLine& l : lines)
        out += std::to_string(l.accountId) + " " + formatHalalas(l.debit) + "/" + formatHalalas(l.credit) + " " + l.note + "\n";
    return out;
}

// Turns the outcome into text: the message of a ValidationError, or "accepted" when the action
// returns. Any other exception type passes through and fails the test, so a database error cannot
// be mistaken for a refusal.
std::string postingRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "accepted";
}

TEST(HrPostingLines, MergedRoundedAndBalancedToTheHalala) {
    struct Case {
        const char* what;
        std::vector<HrJournalLine> lines;
        std::string expected;
    };
    // The optional fifth value of a line is its cost centre. In the fourth case 100.005 becomes
    // 100.01 against credits of 100.00, so the missing 0.01 goes onto the 60, the larger credit.
    // In the last case the credits each round to 33.33 and sum to 99.99. They are now equal, so
    // the first of them, account 2, gets the halala; choosing by the unrounded amounts would have
    // picked account 4 with its 33.334.
    const std::vector<Case> cases{
        {"same account, cost centre, side and note merge into the first one's place",
         {{1, 100, 0, "راتب"}, {2, 0, 150, "بنك"}, {1, 50, 0, "راتب"}},
         "1 150.00/0.00 راتب\n2 0.00/150.00 بنك\n"},
        {"a different note or cost centre stays apart",
         {{1, 100, 0, "أ"}, {1, 50, 0, "ب"}, {1, 25, 0, "أ", 7}, {2, 0, 175, "بنك"}},
         "1 100.00/0.00 أ\n1 50.00/0.00 ب\n1 25.00/0.00 أ\n2 0.00/175.00 بنك\n"},
        {"a line under half a halala is dropped before merging",
         {{1, 10, 0, "أ"}, {3, 0.004, 0, "أ"}, {2, 0, 10, "ب"}},
         "1 10.00/0.00 أ\n2 0.00/10.00 ب\n"},
        {"half a halala of difference goes onto the largest line of the lighter side",
         {{1, 100.005, 0, "أ"}, {2, 0, 60, "ب"}, {3, 0, 40, "ج"}},
         "1 100.01/0.00 أ\n2 0.00/60.01 ب\n3 0.00/40.00 ج\n"},
        {"lines are rounded before the totals: three thirds of 100 leave a halala for the first largest credit",
         {{1, 100, 0, "أ"}, {2, 0, 33.333, "ب"}, {3, 0, 33.333, "ج"}, {4, 0, 33.334, "د"}},
         "1 100.00/0.00 أ\n2 0.00/33.34 ب\n3 0.00/33.33 ج\n4 0.00/33.33 د\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(postedText(prepareHrJournalLines(c.lines)), c.expected) << c.what;

    // The limit of the balancing: one halala of difference is absorbed in the cases above, while
    // two halalas, 100.02 against 100.00, are refused with both totals in the message.
    EXPECT_EQ(postingRefusal([] { prepareHrJournalLines({{1, 100.02, 0, "أ"}, {2, 0, 100, "ب"}}); }),
              "القيد غير متوازن (مدين 100.02 / دائن 100.00)");
    // A zero line and one of 0.001 both fall away, which leaves nothing to post and gives the same
    // refusal as an empty list.
    EXPECT_EQ(postingRefusal([] { prepareHrJournalLines({{1, 0, 0, "أ"}, {2, 0.001, 0, "ب"}}); }), "لا مبالغ في القيد");
    EXPECT_EQ(postingRefusal([] { prepareHrJournalLines({}); }), "لا مبالغ في القيد");
}

// The company must stay declared before the account id, because members are initialised in
// declaration order and the id comes from a call on the company.
struct PostingCompany {
    PayrollCompany company;
    std::int64_t salaries = company.addAccount("5101", "الرواتب", "", "expense");

    // Debits salaries and credits cash with the same amount, so the entry balances whatever amount
    // is passed.
    std::vector<HrJournalLine> lines(double amount = 1000) const {
        return {{salaries, amount, 0, "راتب"}, {company.cash, 0, amount, "صرف"}};
    }
    // Shows the number the next document of this kind would get without using it up: the tests
    // preview a number first and then expect the posting to receive that same one.
    std::string next(const std::string& kind) {
        DocumentNumbering numbering(company.db(), {});
        return numbering.previewDocumentNumber(kind);
    }
    // Posts the balanced two-line entry with fixed reference and user values that the tests look
    // up again in the journal row. onWritten stands for the caller's own step and receives the id
    // of the new journal; by default it does nothing.
    std::int64_t post(HrPostingService& posting, const std::string& date, const std::string& sourceType = "hr_settlement",
                      const std::string& kind = "journal", std::function<void(std::int64_t)> onWritten = [](std::int64_t) {}) {
        return posting.postHrJournal(onWritten, std::nullopt, date, "قيد", lines(), "R-1", 5, sourceType, 1, kind);
    }
};

TEST(HrPosting, TheLockDateRefusesItsOwnDayAndPassesTheNext) {
    PostingCompany p;
    p.company.setHrSetting("system.lock_date", "2025-12-31");
    HrPostingService posting(p.company.context());
    // Comparing dumps of the company shows that a refused posting left nothing half written.
    const std::string before = p.company.dump();
    EXPECT_EQ(postingRefusal([&] { p.post(posting, "2025-12-31"); }), "الفترة حتى 2025-12-31 مقفلة — لا يُكتب فيها قيد");
    EXPECT_EQ(postingRefusal([&] { p.post(posting, "2025-06-01"); }), "الفترة حتى 2025-12-31 مقفلة — لا يُكتب فيها قيد");
    EXPECT_EQ(p.company.dump(), before);
    EXPECT_GT(p.post(posting, "2026-01-01"), 0);

    // An empty lock date means no lock, so even a date in 2020 is accepted. A new service is built
    // after each change of the setting, so the result does not depend on when a service reads it.
    p.company.setHrSetting("system.lock_date", "");
    HrPostingService open(p.company.context());
    EXPECT_GT(p.post(open, "2020-01-01"), 0);
}

TEST(HrPosting, VouchersTakeAPaymentAndAnEntryNumberOtherJournalsOneNumber) {
    PostingCompany p;
    HrPostingService posting(p.company.context());
    // Both previews have to be taken before the posting, which uses up one number of each series.
    const std::string payment = p.next("payment"), journal = p.next("journal");
    const std::int64_t voucher = p.post(posting, "2026-03-05", "payment", "payment");
    EXPECT_EQ(posting.lastDocumentNumber(), payment);
    const Row v = p.company.db().query("SELECT * FROM journals WHERE id = ?", {voucher}).at(0);
    EXPECT_EQ(v.text("doc_no"), payment);
    EXPECT_EQ(v.text("entry_no"), journal);
    EXPECT_EQ(v.text("ref_no"), "R-1");
    EXPECT_EQ(v.text("source_type"), "payment");
    EXPECT_EQ(toIntOrZero(v["is_auto"]), 1);
    EXPECT_EQ(toIntOrZero(v["user_id"]), 1);

    // Previewed again because the voucher has already used a journal number for its entry_no.
    const std::string second = p.next("journal");
    const std::int64_t settlement = p.post(posting, "2026-03-06");
    const Row s = p.company.db().query("SELECT * FROM journals WHERE id = ?", {settlement}).at(0);
    EXPECT_EQ(s.text("doc_no"), second);
    // This journal's doc_no already comes from the journal series, so it has no second number to
    // store.
    EXPECT_TRUE(s["entry_no"].isNull());
    // The header carries the sums of its stored lines.
    for (std::int64_t id : {voucher, settlement}) {
        const Row t = p.company.db()
                          .query("SELECT j.total_debit, j.total_credit, SUM(l.debit) AS d, SUM(l.credit) AS c FROM journals j "
                                 "JOIN journal_lines l ON l.journal_id = j.id WHERE j.id = ?",
                                 {id})
                          .at(0);
        // Compared in whole halalas, since sums of doubles may differ in their last digits
        // although the amounts are equal.
        EXPECT_EQ(toHalalas(toDoubleOrZero(t["total_debit"])), toHalalas(toDoubleOrZero(t["d"])));
        EXPECT_EQ(toHalalas(toDoubleOrZero(t["total_credit"])), toHalalas(toDoubleOrZero(t["c"])));
        EXPECT_EQ(toHalalas(toDoubleOrZero(t["d"])), toHalalas(toDoubleOrZero(t["c"])));
    }
}

TEST(HrPosting, AFailureInTheCallersStepLeavesNoJournalAndGivesBothNumbersBack) {
    PostingCompany p;
    HrPostingService posting(p.company.context());
    p.post(posting, "2026-03-01", "payment", "payment");  // numbers already in use before the failure
    const std::string payment = p.next("payment"), journal = p.next("journal");
    const std::string before = p.company.dump();
    EXPECT_EQ(postingRefusal([&] {
                  // The journal row already exists when this step runs, as it is updated by its
                  // id. The throw must therefore undo the row, its lines and this update together,
                  // and the message must reach the caller unchanged.
                  p.post(posting, "2026-03-05", "payment", "payment", [&](std::int64_t id) {
                      p.company.db().execute("UPDATE journals SET description = 'x' WHERE id = ?", {id});
                      throw ValidationError("الخطوة فشلت");
                  });
              }),
              "الخطوة فشلت");
    EXPECT_EQ(p.company.dump(), before);
    // The same service posted successfully before, so an empty text here means the failed attempt
    // also cleared the earlier number.
    EXPECT_EQ(posting.lastDocumentNumber(), "");
    EXPECT_EQ(p.next("payment"), payment);
    EXPECT_EQ(p.next("journal"), journal);
}

TEST(HrPosting, DeletingJournalsIsAllOrNoneAndGivesNumbersBackNewestFirst) {
    PostingCompany p;
    HrPostingService posting(p.company.context());
    const std::string firstPayment = p.next("payment"), firstJournal = p.next("journal");
    const std::int64_t a = p.post(posting, "2026-01-10", "payment", "payment");
    const std::int64_t b = p.post(posting, "2026-02-10", "payment", "payment");
    // A row unrelated to the journals, used to see whether the extra statement ran or was held
    // back with the deletion.
    const std::int64_t marker = p.company.addAdjustment(p.company.addStaffMember({.code = "X"}), "2026-02", "earning", "م", 5);

    // One journal in the locked period refuses the whole deletion, extra statements included.
    p.company.setHrSetting("system.lock_date", "2026-01-31");
    // Taken after the lock date is set, so the comparison covers just the refused deletion.
    // Journal a, of 10 January, lies in the locked period while b, of 10 February, does not; b
    // must survive as well.
    const std::string before = p.company.dump();
    HrPostingService locked(p.company.context());
    EXPECT_EQ(postingRefusal([&] { locked.deleteHrJournals({a, b}, {{"DELETE FROM hr_adjust WHERE id = ?", {marker}}}, "payment"); }),
              "الفترة حتى 2026-01-31 مقفلة — لا يُكتب فيها قيد");
    EXPECT_EQ(p.company.dump(), before);

    p.company.setHrSetting("system.lock_date", "");
    HrPostingService open(p.company.context());
    // The id 999999 belongs to no journal and must not stop the deletion of the other two.
    open.deleteHrJournals({b, a, 999999}, {{"DELETE FROM hr_adjust WHERE id = ?", {marker}}}, "payment");
    EXPECT_EQ(p.company.count("journals"), 0);
    EXPECT_EQ(p.company.count("journal_lines"), 0);
    EXPECT_EQ(p.company.count("hr_adjust"), 0);
    // Two payments used two numbers of each series, so a return to the very first previews means
    // that both were given back, not just the latest.
    EXPECT_EQ(p.next("payment"), firstPayment);
    EXPECT_EQ(p.next("journal"), firstJournal);

    // No journal at all: the extra statements run alone and no number moves.
    const std::int64_t other = p.company.addAdjustment(p.company.addStaffMember({.code = "Y"}), "2026-02", "earning", "م", 5);
    open.deleteHrJournals({}, {{"DELETE FROM hr_adjust WHERE id = ?", {other}}});
    EXPECT_EQ(p.company.count("hr_adjust"), 0);
    EXPECT_EQ(p.next("payment"), firstPayment);
}

TEST(HrPosting, IdListsBeyondOneChunkAreReadAndDeletedWhole) {
    PostingCompany p;
    std::vector<std::int64_t> ids;
    // Rows are inserted directly instead of being posted, which gives each journal known numbers,
    // P1 and J1 up to P450 and J450, in the order of the ids.
    p.company.db().transaction([&] {
        for (int i = 1; i <= 450; ++i)
            ids.push_back(p.company.db().execute(
                "INSERT INTO journals (doc_no, entry_no, doc_date, source_type, is_auto) VALUES (?, ?, '2026-03-01', 'payment', 1)",
                {"P" + std::to_string(i), "J" + std::to_string(i)}));
    });
    HrPostingService posting(p.company.context());
    const std::vector<std::string> entries = posting.collectEntryNumbers(ids);
    ASSERT_EQ(entries.size(), 450u);
    // First and last entry together with the size show that the chunks are joined in the order of
    // the ids.
    EXPECT_EQ(entries.front(), "J1");
    EXPECT_EQ(entries.back(), "J450");
    // Only the last of the 450 journals moves into the locked period; the others stay in March
    // 2026. A lock check that stopped after the first chunk would miss it and delete journals, so
    // the count must still be 450 after the refusal.
    p.company.db().execute("UPDATE journals SET doc_date = '2025-01-01' WHERE id = ?", {ids.back()});
    p.company.setHrSetting("system.lock_date", "2025-12-31");
    HrPostingService locked(p.company.context());
    EXPECT_NE(postingRefusal([&] { locked.deleteHrJournals(ids, {}); }), "accepted");
    EXPECT_EQ(p.company.count("journals"), 450);
    p.company.setHrSetting("system.lock_date", "");
    HrPostingService(p.company.context()).deleteHrJournals(ids, {});
    EXPECT_EQ(p.company.count("journals"), 0);
}

}  // namespace
