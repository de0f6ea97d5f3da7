/*
 * Runs JournalService against a company file with the standard chart and checks the stored rows,
 * the numbers handed out and the texts of refusals. JournalWorld supplies the file, the context
 * and ready-made vouchers, and refusal() turns a refused save into its message so that it compares
 * as a string. A save writes the id, numbers, date and rate back into the voucher passed in, so
 * saving the same voucher again is an edit and the order of saves matters. Where a refusal or
 * failure must leave nothing behind, a dump of the file from before is compared with one from
 * after.
 */
#include <gtest/gtest.h>

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "accounting/journals/journal_service.h"
#include "accounting/tests/company_fixture.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// The context's audit callback holds a pointer to this object, so a world must stay where it is
// and outlive the services built from it.
struct JournalWorld {
    CompanyFile company;
    std::vector<std::string> audit;
    JournalWorld() { company.addStandardChart(); }
    LedgerContext context(std::map<std::string, std::string> settings = {}) {
        auto c = company.context(std::move(settings));
        // An entry is kept as "action entity details"; the id has no name here and is left out.
        c.audit = [this](std::string_view action, std::string_view entity, std::optional<std::int64_t>, std::string_view details) {
            audit.push_back(std::string(action) + " " + std::string(entity) + " " + std::string(details));
        };
        return c;
    }
    JournalVoucherLine line(const std::string& code, double debit, double credit) {
        JournalVoucherLine l;
        l.account_id = company.id(code);
        l.debit = debit;
        l.credit = credit;
        return l;
    }
    // A voucher on two accounts, debit first and credit second. Tests rely on that order when they
    // change lines[0] or lines[1], and unequal arguments give an unbalanced voucher.
    JournalVoucher voucher(double debit, double credit) {
        JournalVoucher v = initJournalVoucher();
        v.doc_date = "2025-05-01";
        v.description = "قيد";
        v.lines = {line("1311", debit, 0), line("411", 0, credit)};
        return v;
    }
};

// Catches ValidationError only. Any other exception, a DbException for one, passes through and
// fails the test instead of being taken for a refusal.
std::string refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const ValidationError& e) {
        return e.message();
    }
    return "(saved)";
}

TEST(JournalSave, RefusalsCarryTheUsersText) {
    JournalWorld w;
    JournalService service(&w.company.db(), w.context());
    auto before = w.company.dump();
    struct Case {
        JournalVoucher voucher;
        std::string message;
    };
    // Both lines have an account but no amount, so they count as no lines at all.
    JournalVoucher noLines = w.voucher(0, 0);
    noLines.lines.push_back(JournalVoucherLine{});  // a line without an account is no line
    JournalVoucher nothingLeft = w.voucher(0.004, 0.004);  // lines, but none worth a halala
    JournalVoucher badDate = w.voucher(100, 100);
    // 31 February does not exist. The message quotes the date without the surrounding blanks,
    // between direction isolates (U+2068 and U+2069) that keep its parts in order inside Arabic
    // text.
    badDate.doc_date = " 31/2/2025 ";
    std::vector<Case> cases{
        {noLines, "لا يمكن حفظ سند بلا أسطر"},
        {nothingLeft, "لا يمكن حفظ سند بلا أسطر"},
        {w.voucher(100.01, 100), "القيد غير متوازن — الفرق 0.01"},
        {w.voucher(100, 100.01), "القيد غير متوازن — الفرق -0.01"},
        {w.voucher(100.005, 100), "القيد غير متوازن — الفرق 0.01"},
        {badDate, "تاريخ غير صالح «\u206831/2/2025\u2069» — اكتبه مثل \u2068" + todayIsoDate() + "\u2069"},
    };
    for (auto& c : cases) EXPECT_EQ(refusal([&] { service.saveJournalVoucher(c.voucher, 1); }), c.message);
    // Equal dumps show that none of the refused saves left a trace.
    EXPECT_EQ(w.company.dump(), before);
}

// Balanced means the typed sides differ by no halala under the one rounding rule: half a halala is a halala,
// whatever the binary difference reads, and the parts of several lines below a halala may add up to one.
TEST(JournalSave, ABalanceIsDecidedInHalalasOfTheTypedAmounts) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> lines;  // debit, credit on alternate accounts
        bool balanced;
        std::string refusal;
    };
    // The two lines of 10.004 show that the sums are compared before rounding: 20.008 against
    // 20.008 is level. Rounded line by line it would be 10.00 + 10.00 against 20.01, out by 0.01.
    const Case cases[] = {
        {"out by half a halala", {{100.005, 0}, {0, 100}}, false, "القيد غير متوازن — الفرق 0.01"},
        {"out by just under half a halala", {{100.004999, 0}, {0, 100}}, true, ""},
        {"out by half a halala on the credit side", {{100, 0}, {0, 100.005}}, false, "القيد غير متوازن — الفرق -0.01"},
        {"out by half a halala alone", {{0.005, 0}, {0, 0}}, false, "القيد غير متوازن — الفرق 0.01"},
        {"two lines whose parts below a halala make one", {{10.004, 0}, {10.004, 0}, {0, 20.008}}, true, ""},
        {"a tenth and two tenths against three", {{0.1, 0}, {0.2, 0}, {0, 0.3}}, true, ""},
        {"a million and a half halala", {{1000000.005, 0}, {0, 1000000.00}}, false, "القيد غير متوازن — الفرق 0.01"},
        // 100000000.005 − 100000000 is 0.0049999952… in binary: a margin below half a halala took it as balanced.
        {"a hundred million and a half halala", {{100000000.005, 0}, {0, 100000000.00}}, false, "القيد غير متوازن — الفرق 0.01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JournalWorld w;
        JournalService service(&w.company.db(), w.context());
        JournalVoucher v = w.voucher(0, 0);
        // The helper's voucher is used for its date and text only; the case brings its own lines.
        v.lines.clear();
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            v.lines.push_back(w.line(i % 2 ? "411" : "1311", c.lines[i].first, c.lines[i].second));
        // Asked apart from the save, so the function's verdict and the service's are held to the
        // same cases.
        EXPECT_EQ(isJournalBalanced(v), c.balanced);
        const std::string outcome = refusal([&] { service.saveJournalVoucher(v, 1); });
        if (c.balanced) {
            EXPECT_EQ(outcome, "(saved)");
            // Looks for stored journals whose totals differ once rounded in SQL; an accepted
            // journal must not be among them.
            EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM journals WHERE " +
                                                   sqlRoundedAmount("total_debit - total_credit") + " <> 0"),
                      0);
        } else {
            EXPECT_EQ(outcome, c.refusal);
            EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM journals"), 0);
        }
    }
}

TEST(JournalSave, NewManualJournalIsNumberedAndStoredExactly) {
    JournalWorld w;
    w.company.db().execute("INSERT INTO users (username, password_hash) VALUES ('u', 'x')");
    // Branch 3 is the setting's default. The voucher and its first line name no branch and take
    // it, while the second line keeps its own 8.
    JournalService service(&w.company.db(), w.context({{"branch.id", "3"}}));
    // 100.004 rounds to 100.00, so the voucher balances against 100.
    auto v = w.voucher(100.004, 100);
    // Read with the day first, this is 5 January; with the month first it would come out as 1 May.
    v.doc_date = "5/1/2025";
    v.lines[1].branch_id = 8;
    auto id = service.saveJournalVoucher(v, 1);
    EXPECT_EQ(v.id, id);
    EXPECT_EQ(v.doc_no, "1");
    EXPECT_EQ(v.doc_date, "2025-01-05");
    EXPECT_EQ(v.branch_id, 3);
    auto j = w.company.db().query("SELECT * FROM journals WHERE id = ?", {id}).front();
    // A manual journal has its document number only; the entry number stays empty.
    EXPECT_TRUE(j["entry_no"].isNull());
    EXPECT_EQ(j["is_auto"].intValue(), 0);
    EXPECT_EQ(j["user_id"].intValue(), 1);
    EXPECT_FALSE(j.text("created_at").empty());
    auto lines = w.company.db().query("SELECT * FROM journal_lines WHERE journal_id = ? ORDER BY line_no", {id});
    ASSERT_EQ(lines.size(), 2u);
    // Each side rounded once to halalas: the stored journal balances to the halala.
    EXPECT_EQ(lines[0]["debit"].realValue(), 100.0);
    EXPECT_EQ(lines[1]["credit"].realValue(), 100.0);
    EXPECT_EQ(lines[0]["branch_id"].intValue(), 3);
    EXPECT_EQ(lines[1]["branch_id"].intValue(), 8);
    // The lines carry the journal's date as well, already in its normalised form.
    EXPECT_EQ(lines[1].text("doc_date"), "2025-01-05");
    EXPECT_EQ(w.audit, std::vector<std::string>{"create journals 1 · قيد"});
}

// A line that rounds to 0.00 on both sides is not stored: the journal keeps only lines worth a halala,
// numbered without gaps, and still balances to the halala.
TEST(JournalSave, LinesThatRoundToNothingAreNotStored) {
    JournalWorld w;
    JournalService service(&w.company.db(), w.context());
    // Renders each line as "number code debit/credit", so that count, order, numbering and rounded
    // amounts are compared in one go.
    auto storedLines = [&](std::int64_t id) {
        std::vector<std::string> out;
        for (const auto& r : w.company.db().query(
                 "SELECT jl.line_no, a.code, jl.debit, jl.credit FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
                 "WHERE jl.journal_id = ? ORDER BY jl.line_no",
                 {id}))
            out.push_back(r.text("line_no") + " " + r.text("code") + " " + formatAmount(r["debit"]) + "/" + formatAmount(r["credit"]));
        return out;
    };

    auto v = initJournalVoucher();
    v.doc_date = "2025-05-01";
    v.lines = {w.line("1311", 10, 0), w.line("1321", 0.004, 0), w.line("411", 0, 10.004)};
    auto id = service.saveJournalVoucher(v, 1);
    EXPECT_EQ(storedLines(id), (std::vector<std::string>{"1 1311 10.00/0.00", "2 411 0.00/10.00"}));

    // The tax of a one-halala receipt is 0.0013: no tax line, the receipt itself is stored.
    CashVoucherOptions o;
    o.vatRate = 15;
    o.vatAccountId = w.company.id("224");
    // The tax is contained in the amount: 0.01 × 15 / 115 is about 0.0013, which rounds to
    // nothing.
    auto receipt = service.postCashVoucher(w.company.id("1311"), "2025-05-01", "", true, std::nullopt, 0.01,
                                           w.company.id("411"), 1, o);
    EXPECT_EQ(storedLines(receipt), (std::vector<std::string>{"1 1311 0.01/0.00", "2 411 0.00/0.01"}));
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM journal_lines WHERE debit = 0 AND credit = 0"), 0);
}

// Receipts and payments whose figures end in exactly half a halala: the VAT inside 7.705 at 15 % is 1.005
// (binary division gives 1.00499…), so every line rounds once on its exact value and the journal balances.
TEST(JournalSave, VouchersRoundHalfHalalasOnTheExactValueAndBalance) {
    struct Case {
        const char* name;
        bool receipt;
        double amount, vatRate;
        std::vector<std::string> lines;
    };
    // 7.705 × 15 / 115 = 1.005 rounds to 1.01, the rest is 6.70, and together they make 7.71,
    // which is also 7.705 rounded. A payment mirrors the receipt: the other account and the tax
    // are debited and the cash account is credited last.
    const Case cases[] = {
        {"receipt of 7.705 at 15 %", true, 7.705, 15, {"1 1311 7.71/0.00", "2 224 0.00/1.01", "3 411 0.00/6.70"}},
        {"payment of 7.705 at 15 %", false, 7.705, 15, {"1 411 6.70/0.00", "2 224 1.01/0.00", "3 1311 0.00/7.71"}},
        {"receipt of 1.005 without VAT", true, 1.005, 0, {"1 1311 1.01/0.00", "2 411 0.00/1.01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JournalWorld w;
        JournalService service(&w.company.db(), w.context());
        CashVoucherOptions o;
        o.vatRate = c.vatRate;
        o.vatAccountId = w.company.id("224");
        const auto id = service.postCashVoucher(w.company.id("1311"), "2025-05-01", "", c.receipt, std::nullopt, c.amount,
                                                w.company.id("411"), 1, o);
        std::vector<std::string> lines;
        // Summed as whole halalas, so the comparison of the two sides is exact and no binary
        // remainder of the stored amounts comes into it.
        Halalas debit = 0, credit = 0;
        for (const auto& r : w.company.db().query(
                 "SELECT jl.line_no, a.code, jl.debit, jl.credit FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
                 "WHERE jl.journal_id = ? ORDER BY jl.line_no",
                 {id})) {
            lines.push_back(r.text("line_no") + " " + r.text("code") + " " + formatAmount(r["debit"]) + "/" + formatAmount(r["credit"]));
            debit += toHalalas(toDoubleOrZero(r["debit"]));
            credit += toHalalas(toDoubleOrZero(r["credit"]));
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(debit, credit);
    }
}

// The largest amount is a journal line's too: accepted to the halala, one halala more refused with nothing
// written.
TEST(JournalSave, TheLargestAmountIsAcceptedAndAnythingBeyondRefused) {
    JournalWorld w;
    JournalService service(&w.company.db(), w.context());
    auto edge = w.voucher(999'999'999'999.99, 999'999'999'999.99);
    service.saveJournalVoucher(edge, 1);
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM journal_lines WHERE debit = 999999999999.99"), 1);
    // Counted after the accepted journal, so the final comparison covers the two refusals alone.
    const auto lines = queryInt(w.company.db(), "SELECT COUNT(*) FROM journal_lines");
    // 1e12 is exactly one halala above the largest amount.
    auto beyond = w.voucher(1e12, 1e12);
    EXPECT_EQ(refusal([&] { service.saveJournalVoucher(beyond, 1); }),
              "مبلغ أحد الأسطر يتجاوز أكبر مبلغ يقبله النظام (999,999,999,999.99)");
    // In halalas this is 1e19, more than a signed 64-bit integer can hold (about 9.2e18). Only the
    // refusal matters here, not its wording.
    auto huge = w.voucher(1e17, 1e17);
    EXPECT_NE(refusal([&] { service.saveJournalVoucher(huge, 1); }), "(saved)");
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM journal_lines"), lines);
}

TEST(JournalSave, ReceiptKeepsItsNumberAndGetsAnEntryNumberOnce) {
    JournalWorld w;
    JournalService service(&w.company.db(), w.context());
    auto v = w.voucher(50, 50);
    v.source_type = "receipt";
    v.doc_no = "R-3";
    service.saveJournalVoucher(v, 1);
    EXPECT_EQ(v.doc_no, "R-3");
    // The number typed for the receipt stays as it is, and the entry number is given out
    // separately on the first save.
    EXPECT_EQ(v.entry_no, "1");
    // The caller's copy forgets the entry number, so the second save has to find it in the stored
    // journal and not take a new one.
    v.entry_no.reset();
    v.lines[0].debit = v.lines[1].credit = 60;
    service.saveJournalVoucher(v, 2);
    auto j = w.company.db().query("SELECT * FROM journals WHERE id = ?", {*v.id}).front();
    EXPECT_EQ(j.text("entry_no"), "1");
    // User 2 saved the edit, but the journal still names user 1, who created it.
    EXPECT_EQ(j["user_id"].intValue(), 1);
    EXPECT_EQ(j["total_debit"].realValue(), 60.0);
    // An edit replaces the lines: two remain, not four.
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM journal_lines WHERE journal_id = ?", {*v.id}), 2);
}

TEST(JournalSave, AFailedSaveLeavesTheFileAsItWasAndTakesNoNumber) {
    JournalWorld w;
    JournalService service(&w.company.db(), w.context());
    auto first = w.voucher(10, 10);
    service.saveJournalVoucher(first, 1);  // takes journal number 1
    // The file refuses any journal line from now on: the save fails after both numbers were taken.
    w.company.db().execute(
        "CREATE TRIGGER refuse_lines BEFORE INSERT ON journal_lines BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Taken with the trigger already in place, so the comparison covers the failed save alone.
    auto before = w.company.dump();
    auto v = w.voucher(20, 20);
    v.source_type = "receipt";
    // A failure in the database comes through as a DbException, not as a refusal with a text for
    // the user.
    EXPECT_THROW(service.saveJournalVoucher(v, 1), DbException);
    EXPECT_EQ(w.company.dump(), before);
    // The voucher in memory is rolled back along with the file. Had it kept an id, the next save
    // would be taken for an edit of a journal that was never stored.
    EXPECT_FALSE(v.id);
    EXPECT_EQ(v.doc_no, "");
    EXPECT_FALSE(v.entry_no);
    w.company.db().execute("DROP TRIGGER refuse_lines");
    service.saveJournalVoucher(v, 1);
    // The first journal took 1; this one gets 2 as its document number and 3 as its entry number,
    // so the failed attempt used up neither.
    EXPECT_EQ(v.doc_no, "2");
    EXPECT_EQ(v.entry_no, "3");
}

TEST(JournalSave, GeneratedJournalsAreNeitherChangedNorDeleted) {
    JournalWorld w;
    JournalService service(&w.company.db(), w.context());
    auto v = w.voucher(10, 10);
    service.saveJournalVoucher(v, 1);
    // Set directly in the table, because a journal saved through the service here is a manual one.
    w.company.db().execute("UPDATE journals SET is_auto = 1 WHERE id = ?", {*v.id});
    auto before = w.company.dump();
    EXPECT_EQ(refusal([&] { service.saveJournalVoucher(v, 1); }),
              "هذا القيد مولّد آلياً من مستند — يُعدَّل المستند نفسه، وفاتورة المبيعات ومرتجعها لا يُعدَّلان");
    // Deleting does not throw when refused: it returns the text, and an empty optional on success.
    EXPECT_EQ(service.deleteJournal(*v.id), "هذا القيد مولّد آلياً من مستند — احذف المستند نفسه ليُحذف قيده");
    EXPECT_EQ(w.company.dump(), before);
}

TEST(JournalSave, AJournalDeletedElsewhereIsNotRecreatedAsLooseLines) {
    JournalWorld w;
    JournalService service(&w.company.db(), w.context());
    auto v = w.voucher(10, 10);
    service.saveJournalVoucher(v, 1);
    // The rows vanish behind the voucher's back while it keeps its id, as when another device
    // deletes the journal.
    w.company.db().execute("DELETE FROM journal_lines");
    w.company.db().execute("DELETE FROM journals");
    EXPECT_EQ(refusal([&] { service.saveJournalVoucher(v, 1); }), "القيد غير موجود — حُذف من جهاز آخر");
    // Lines written for the missing journal would belong to nothing, so the refusal must come
    // before they are inserted.
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM journal_lines"), 0);
}

TEST(JournalSave, LockDateIsRefusedByTheServiceItself) {
    JournalWorld w;
    // Two services share one file: this one has no lock date, so it can store the January journal
    // that the locked one must then protect.
    JournalService open(&w.company.db(), w.context());
    auto old = w.voucher(10, 10);
    old.doc_date = "2025-01-10";
    open.saveJournalVoucher(old, 1);

    JournalService locked(&w.company.db(), w.context({{"system.lock_date", "2025-01-31"}}));
    auto before = w.company.dump();
    // The lock date itself is closed: 31 January is refused here, and 1 February is accepted at
    // the end.
    auto onLockDate = w.voucher(10, 10);
    onLockDate.doc_date = "2025-01-31";
    EXPECT_EQ(refusal([&] { locked.saveJournalVoucher(onLockDate, 1); }), "التاريخ ضمن فترة مثبّتة — لا يمكن الحفظ");
    // Moving a locked journal to an open date changes the locked period as well.
    old.doc_date = "2025-02-10";
    EXPECT_EQ(refusal([&] { locked.saveJournalVoucher(old, 1); }), "التاريخ ضمن فترة مثبّتة — لا يمكن الحفظ");
    // Judged by the date in the file: the voucher in memory already says February.
    EXPECT_EQ(locked.deleteJournal(*old.id), "القيد ضمن فترة مثبّتة — لا يمكن حذفه");
    EXPECT_EQ(w.company.dump(), before);
    auto after = w.voucher(10, 10);
    after.doc_date = "2025-02-01";
    EXPECT_NO_THROW(locked.saveJournalVoucher(after, 1));
}

TEST(JournalSave, WritesNeedTheUsersRight) {
    JournalWorld w;
    auto context = w.context();
    std::set<std::string> granted;
    // Holds the set by reference, so changing granted below changes the rights of a service that
    // already exists.
    context.hasPermission = [&](std::string_view key) { return granted.count(std::string(key)) > 0; };
    JournalService service(&w.company.db(), context);
    auto before = w.company.dump();
    auto manual = w.voucher(10, 10);
    EXPECT_EQ(refusal([&] { service.saveJournalVoucher(manual, 1); }), "لا تملك صلاحية إدخال سندات القيد");
    auto receipt = w.voucher(10, 10);
    receipt.source_type = "receipt";
    granted = {"journals.edit"};
    // The right to edit journals does not cover receipts. They need one of their own, whether they
    // are saved as a voucher or posted through postCashVoucher.
    EXPECT_EQ(refusal([&] { service.saveJournalVoucher(receipt, 1); }), "لا تملك صلاحية سندات القبض والدفع");
    EXPECT_EQ(refusal([&] { service.postCashVoucher(w.company.id("1311"), "2025-05-01", "", true, std::nullopt, 5,
                                                    w.company.id("411"), 1); }),
              "لا تملك صلاحية سندات القبض والدفع");
    EXPECT_EQ(w.company.dump(), before);
    service.saveJournalVoucher(manual, 1);
    // Taking the rights away again shows that a delete is checked as well, and the journal is
    // still there.
    granted.clear();
    EXPECT_EQ(service.deleteJournal(*manual.id), "لا تملك صلاحية إدخال سندات القيد");
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM journals"), 1);
}

TEST(JournalSave, RateIsLookedUpOnlyWhenNotGiven) {
    JournalWorld w;
    auto usd = w.company.db().execute("INSERT INTO currencies (code, name, rate) VALUES ('USD', 'دولار', 3.75)");
    JournalService service(&w.company.db(), w.context());
    auto v = w.voucher(10, 10);
    // The rate is left unset, so it comes from the currency: 3.75.
    v.currency_id = usd;
    service.saveJournalVoucher(v, 1);
    EXPECT_EQ(v.rate, 3.75);
    auto kept = w.voucher(10, 10);
    kept.currency_id = usd;
    // A rate that was given wins over the 3.75 of the currency.
    kept.rate = 1.25;
    service.saveJournalVoucher(kept, 1);
    EXPECT_EQ(kept.rate, 1.25);
    auto base = w.voucher(10, 10);
    // Zero is not kept as a rate: with no currency chosen it becomes 1.
    base.rate = 0;
    service.saveJournalVoucher(base, 1);
    EXPECT_EQ(base.rate, 1.0);
}

TEST(JournalDelete, RemovesLinesAndCollections) {
    JournalWorld w;
    JournalService service(&w.company.db(), w.context());
    auto v = w.voucher(10, 10);
    service.saveJournalVoucher(v, 1);
    // Ties a collection to the journal, so that a delete which forgot this table would leave a row
    // behind.
    w.company.db().execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount) VALUES (1, ?, 10)", {*v.id});
    EXPECT_EQ(service.deleteJournal(*v.id), std::nullopt);
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM journals"), 0);
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM journal_lines"), 0);
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM invoice_collections"), 0);
    // The entry ends in a blank because a delete reports no details.
    EXPECT_EQ(w.audit.back(), "delete journals ");
}

// A receipt of 300 on a customer that settled two invoices (older 200, newer 100), then edited.
struct CollectionsCase {
    // Zero is a marker, not an amount: it stands for an edit that takes the customer out of the
    // journal.
    double editedAmount;
    std::vector<double> expected;  // amounts left, oldest first
};

class CollectionReconcile : public ::testing::TestWithParam<CollectionsCase> {};

// The collections may not exceed what the receipt still credits to the customer. At 250 the excess
// of 50 comes off the newer 100, leaving 200 and 50. At 150 the newer one goes entirely and the
// older gives up another 50, leaving 150 alone.
TEST_P(CollectionReconcile, NewestCollectionsShrinkFirst) {
    JournalWorld w;
    auto& db = w.company.db();
    w.company.addAccount("121001", "زبون", "121");
    auto customer = w.company.addPartner("121001", "customer", "121001");
    auto inv1 = db.execute("INSERT INTO invoices (doc_no, kind, doc_date, partner_id, net_total) VALUES ('S1', 'sale', '2025-01-01', ?, 200)", {customer});
    auto inv2 = db.execute("INSERT INTO invoices (doc_no, kind, doc_date, partner_id, net_total) VALUES ('S2', 'sale', '2025-01-02', ?, 100)", {customer});
    JournalService service(&db, w.context());
    auto v = w.voucher(300, 300);
    v.source_type = "receipt";
    // Credits the customer's own account in place of 411, which makes the receipt his payment.
    v.lines[1] = w.line("121001", 0, 300);
    service.saveJournalVoucher(v, 1);
    db.execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount) VALUES (?, ?, 200)", {inv1, *v.id});
    db.execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount) VALUES (?, ?, 100)", {inv2, *v.id});
    double amount = GetParam().editedAmount;
    v.lines[0].debit = amount;
    v.lines[1].credit = amount;
    // The inner assignment sets the debit to 50 and hands the same value on as the credit, so the
    // voucher balances while the customer's line gives way to account 411.
    if (amount == 0) v.lines[1] = w.line("411", 0, v.lines[0].debit = 50);
    service.saveJournalVoucher(v, 1);
    std::vector<double> left;
    for (const auto& r : db.query("SELECT amount FROM invoice_collections ORDER BY id")) left.push_back(toDoubleOrZero(r["amount"]));
    // The rows come in the order they were inserted, oldest first. A collection reduced to nothing
    // is expected to be gone, not to remain as 0.
    EXPECT_EQ(left, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Edits, CollectionReconcile,
                         ::testing::Values(CollectionsCase{250, {200, 50}}, CollectionsCase{150, {150}},
                                           CollectionsCase{300, {200, 100}},
                                           CollectionsCase{0, {}} /* the customer left the journal */));

TEST(JournalList, FilterSearchesNumbersTextsAndAccounts) {
    JournalWorld w;
    JournalService service(&w.company.db(), w.context());
    auto a = w.voucher(10, 10);
    a.description = "إيجار مايو";
    a.doc_date = "2025-05-02";
    service.saveJournalVoucher(a, 1);
    auto b = w.voucher(20, 20);
    b.lines[1] = w.line("1321", 0, 20);
    b.doc_date = "2025-05-03";
    service.saveJournalVoucher(b, 1);
    // A search of blanks alone filters nothing.
    EXPECT_EQ(service.countJournals("", "   ", ""), 2);
    EXPECT_EQ(service.countJournals("", "مايو", ""), 1);
    // Only the second journal has a line on 1321: the search reaches the accounts of the lines,
    // not just the journal's own fields.
    EXPECT_EQ(service.countJournals("", "1321", ""), 1);
    EXPECT_EQ(service.countJournals("2025-05-03", "", ""), 1);
    // The quote and the SQL words are searched for as plain text: nothing matches, and the reads
    // below still find the table.
    EXPECT_EQ(service.countJournals("", "'; DROP TABLE journals; --", ""), 0);
    auto page = service.listJournalsWithLines("", "", "", 10, 0);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].first.text("doc_no"), "2");  // newest first
    EXPECT_EQ(page[0].second.size(), 2u);
    EXPECT_EQ(page[0].second[1].text("acc_code"), "1321");
    auto loaded = service.loadJournalVoucher(*a.id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->lines.size(), 2u);
    EXPECT_EQ(loaded->lines[0].account_code, "1311");
    // Going back without a starting point begins at the newest journal; going forward without one
    // finds nothing, as the last check shows.
    EXPECT_EQ(service.findAdjacentJournal("manual", true), b.id);
    EXPECT_EQ(service.findAdjacentJournal("manual", true, *b.id), a.id);
    EXPECT_EQ(service.findAdjacentJournal("manual", false, *a.id), b.id);
    EXPECT_EQ(service.findAdjacentJournal("manual", false), std::nullopt);
}

TEST(JournalList, UnnumberedVouchersInDateOrder) {
    JournalWorld w;
    auto& db = w.company.db();
    // The rows get ids 1 to 4 in this order. An entry number of a single blank counts as none, the
    // third row already has one, and manual journals are not asked for.
    for (auto [date, type, entry] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"2025-05-02", "receipt", ""}, {"2025-05-01", "payment", " "}, {"2025-05-01", "receipt", "7"}, {"2025-05-01", "manual", ""}})
        db.execute("INSERT INTO journals (doc_no, doc_date, source_type, entry_no) VALUES ('x', ?, ?, ?)", {date, type, entry});
    JournalService service(&db, w.context());
    // Row 2 is dated 1 May and row 1 is dated 2 May, so the later id comes first.
    EXPECT_EQ(service.listUnnumberedVoucherIds(std::nullopt), (std::vector<std::int64_t>{2, 1}));
    // The date is typed with the day first, 2 May, and leaves only row 1.
    EXPECT_EQ(service.countUnnumberedVouchers("2/5/2025"), 1);
    // A date that cannot be read is refused; dropping the filter silently would count every
    // voucher.
    EXPECT_THROW(service.countUnnumberedVouchers("x"), ValidationError);
}

TEST(JournalService, RefusesWithoutADatabase) {
    try {
        // The constructor itself must throw, so FAIL() is reached only if a service was made
        // without a database.
        JournalService service(nullptr);
        FAIL();
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "لا يوجد اتصال بقاعدة البيانات");
    }
}

}  // namespace
}  // namespace tesvar
