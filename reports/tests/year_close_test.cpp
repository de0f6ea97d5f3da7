// The year close and its closing-stock journal on real company files: the worked closes of ledger L1 and its
// neighbours as one table, every refusal with the file compared before and after, the lock that only moves
// forward, the rights and the audit row, the statements of a closed year, and the close dialog's dates.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "accounting/tests/company_fixture.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "reports/closing/year_close.h"
#include "reports/statements/financial_statements_builder.h"
#include "reports/tests/closing_ledger.h"
#include "reports/tests/statements_fixture.h"

namespace tesvar {
namespace {

using testing::ClosingLine;
using testing::CompanyFile;
using testing::docNoOf;
using testing::journalsText;
using testing::moveItemX;
using testing::postJournal;

// The worked closes are rows of a table, each run on a new company file: a row writes its
// postings, the file is dumped, the close runs, and the message, journals and lock are compared. A
// refusal or a failure must leave the dump as it was, which also covers journals written and taken
// back on the way. The later tests cover what the table can't show, from exceptions, rights and
// statements to the stock journal by itself and the date rules of the dialog. The rows closed with
// the perpetual setting below expect no closing-stock journal.
const std::map<std::string, std::string> kPerpetual{{"system.inventory_method", "perpetual"}};

// The chart is inserted in the constructor, because the postings of the tests name accounts by
// code and need them to exist.
struct ClosingCompany : CompanyFile {
    ClosingCompany() { testing::insertFirstRunChart(db()); }
    // The settings go into the context of this one call, and a new service is built each time, so
    // two closes on the same company share nothing but the file.
    ToolRunResult close(const std::string& from, const std::string& to, std::map<std::string, std::string> settings = {}) {
        LedgerMaintenanceService service(&db(), context(std::move(settings)));
        return service.closeFiscalYear(from, to, 1);
    }
    // A missing row reads as "none", which keeps a lock that was never set apart from one with a
    // date.
    std::string lockDate() {
        auto v = queryScalar(db(), "SELECT v FROM settings WHERE k = 'system.lock_date'");
        return v ? v->toText() : std::string("none");
    }
};

// The write step may do more than post journals: one row runs a whole close in it, so that the
// close under test is the second. It runs before the dump is taken.
struct CloseCase {
    const char* name;
    std::map<std::string, std::string> settings;
    std::function<void(ClosingCompany&)> write;
    std::string from, to;
    bool ok;
    std::string message;       // "{n}" stands for the close journal's number
    std::string closeLines;    // the year_close journal of `to`
    std::string stockLines;    // the closing_stock journal of `to`
};

// Sales of 400 and closing stock of 360 stand against expenses of 1,000 and purchases of 600: 760
// − 1,600 is a loss of 840. An account is closed by a line on the side opposite its balance. The
// two lines on 92 cancel, so it ends at zero and the 840 stays on 2111.
const char* kL1Close =
    "Dr 411 400.00 إقفال مبيعات بضاعة | Cr 505 1,000.00 إقفال نقل وانتقال | Cr 61 600.00 إقفال المشتريات | "
    "Dr 72 360.00 إقفال بضاعة آخر المدة | Cr 92 840.00 صافي الخسارة | Dr 92 840.00 ترحيل النتيجة إلى رأس المال | "
    "Dr 2111 840.00 تحميل الخسارة على رأس المال";

// The message gets its second line, with the closing and opening stock, only in the rows where a
// closing-stock journal is expected.
std::vector<CloseCase> closeCases() {
    return {
        {"ledger L1, periodic: the stock closes first and the loss goes to capital", {},
         [](ClosingCompany& c) { testing::writeLedgerL1(c.db()); }, "2025-01-01", "2025-12-31", true,
         "صافي خسارة 840.00 — رُحّل إلى رأس المال بالسند {n}، وضُبط تاريخ تثبيت العمليات على 2025-12-31."
         "\nوقُيّدت بضاعةُ آخر المدة 360.00 (وأول المدة 0.00) — جرد دوري.",
         kL1Close, "Dr 1232 360.00 إثبات مخزون آخر المدة | Cr 72 360.00 بضاعة آخر المدة"},
        {"the same close again changes nothing", {},
         [](ClosingCompany& c) {
             testing::writeLedgerL1(c.db());
             // A failed ASSERT returns from this lambda only, not from the test, so the loop would
             // still go on to the second close.
             ASSERT_TRUE(c.close("2025-01-01", "2025-12-31").ok);
         },
         "2025-01-01", "2025-12-31", false, "السنة مقفلة مسبقاً بتاريخ 2025-12-31 — لم يتغيّر شيء.", kL1Close,
         "Dr 1232 360.00 إثبات مخزون آخر المدة | Cr 72 360.00 بضاعة آخر المدة"},
        {"a profit, perpetual: no stock journal and no second line", kPerpetual,
         [](ClosingCompany& c) {
             // 1,500 of sales less 1,000 of expenses is a profit of 500. The journal balances at
             // 2,000 a side: debits 1,500 + 500, credits 1,000 + 500 + 500, and 92 again nets to
             // zero.
             postJournal(c.db(), "2025-04-01", "sale", {{"1311", 1500, 0}, {"411", 0, 1500}});
             postJournal(c.db(), "2025-05-01", "payment", {{"505", 1000, 0}, {"1311", 0, 1000}});
         },
         "2025-01-01", "2025-12-31", true,
         "صافي ربح 500.00 — رُحّل إلى رأس المال بالسند {n}، وضُبط تاريخ تثبيت العمليات على 2025-12-31.",
         "Dr 411 1,500.00 إقفال مبيعات بضاعة | Cr 505 1,000.00 إقفال نقل وانتقال | Dr 92 500.00 صافي الربح | "
         "Cr 92 500.00 ترحيل النتيجة إلى رأس المال | Cr 2111 500.00 إضافة صافي الربح لرأس المال",
         ""},
        {"a result of exactly zero reads as a profit of 0.00", kPerpetual,
         [](ClosingCompany& c) {
             // The two accounts cancel, 1,000 against 1,000, so the closing lines balance by
             // themselves and no line on 92 or 2111 is expected. The close still goes through,
             // because the accounts themselves have balances to clear.
             postJournal(c.db(), "2025-04-01", "sale", {{"1311", 1000, 0}, {"411", 0, 1000}});
             postJournal(c.db(), "2025-05-01", "payment", {{"505", 1000, 0}, {"1311", 0, 1000}});
         },
         "2025-01-01", "2025-12-31", true,
         "صافي ربح 0.00 — رُحّل إلى رأس المال بالسند {n}، وضُبط تاريخ تثبيت العمليات على 2025-12-31.",
         "Dr 411 1,000.00 إقفال مبيعات بضاعة | Cr 505 1,000.00 إقفال نقل وانتقال", ""},
        {"a second year: the carried stock goes to opening stock, the new value to closing stock", {},
         [](ClosingCompany& c) {
             // The inventory account carries 360 from the year before, and the item movement of 10
             // at 50 makes the new stock 500. The stock journal takes 1232 from 360 to zero and
             // then to 500, and the result is 500 − 360 = 140.
             postJournal(c.db(), "2026-01-01", "opening", {{"1232", 360, 0}, {"2111", 0, 360}});
             moveItemX(c.db(), "2026-01-01", 10, 0, 50);
         },
         "2026-01-01", "2026-12-31", true,
         "صافي ربح 140.00 — رُحّل إلى رأس المال بالسند {n}، وضُبط تاريخ تثبيت العمليات على 2026-12-31."
         "\nوقُيّدت بضاعةُ آخر المدة 500.00 (وأول المدة 360.00) — جرد دوري.",
         "Cr 71 360.00 إقفال بضاعة أول المدة | Dr 72 500.00 إقفال بضاعة آخر المدة | Dr 92 140.00 صافي الربح | "
         "Cr 92 140.00 ترحيل النتيجة إلى رأس المال | Cr 2111 140.00 إضافة صافي الربح لرأس المال",
         "Dr 71 360.00 بضاعة أول المدة | Cr 1232 360.00 إقفال رصيد المخزون في بضاعة أول المدة | "
         "Dr 1232 500.00 إثبات مخزون آخر المدة | Cr 72 500.00 بضاعة آخر المدة"},
        {"the profit and loss account's own stray postings are closed with the income", kPerpetual,
         [](ClosingCompany& c) {
             postJournal(c.db(), "2025-04-01", "sale", {{"1311", 1000, 0}, {"411", 0, 1000}});
             // The 50 posted directly to 92 counts as a cost of the year: 1,000 − 50 = 950.
             // Without its own closing line, 92 would keep those 50 after the close.
             postJournal(c.db(), "2025-06-01", "manual", {{"92", 50, 0}, {"1311", 0, 50}});
         },
         "2025-01-01", "2025-12-31", true,
         "صافي ربح 950.00 — رُحّل إلى رأس المال بالسند {n}، وضُبط تاريخ تثبيت العمليات على 2025-12-31.",
         "Dr 411 1,000.00 إقفال مبيعات بضاعة | Cr 92 50.00 إقفال حساب الأرباح والخسائر | Dr 92 950.00 صافي الربح | "
         "Cr 92 950.00 ترحيل النتيجة إلى رأس المال | Cr 2111 950.00 إضافة صافي الربح لرأس المال",
         ""},
        {"a close inside a closed period is refused, not only one of the same end", {},
         [](ClosingCompany& c) {
             testing::writeLedgerL1(c.db());
             // This earlier close ends in the middle of the requested year. The refusal names its
             // date, 2025-06-30, and not the end that was asked for.
             postJournal(c.db(), "2025-06-30", "year_close", {{"411", 400, 0}, {"2111", 0, 400}});
         },
         "2025-01-01", "2025-12-31", false, "السنة مقفلة مسبقاً بتاريخ 2025-06-30 — لم يتغيّر شيء.", "", ""},
        {"no income movement in the period", {},
         [](ClosingCompany& c) { postJournal(c.db(), "2025-01-01", "opening", {{"1311", 100, 0}, {"2111", 0, 100}}); },
         "2025-01-01", "2025-12-31", false, "لا توجد حركة إيرادات أو مصاريف في الفترة.", "", ""},
        {"income netting below half a halala is already closed", kPerpetual,
         [](ClosingCompany& c) {
             postJournal(c.db(), "2025-04-01", "sale", {{"1311", 100, 0}, {"411", 0, 100}});
             // The account keeps 100.004 − 100 = 0.004, under the limit of 0.005. There was
             // movement, so the answer is that all accounts are closed, not that the period is
             // empty.
             postJournal(c.db(), "2025-04-02", "sale_return", {{"411", 100.004, 0}, {"1311", 0, 100.004}});
         },
         "2025-01-01", "2025-12-31", false, "كل الحسابات مقفلة أصلاً.", "", ""},
        {"a closing-stock journal written for a close that closes nothing is taken back", {},
         [](ClosingCompany& c) {
             moveItemX(c.db(), "2025-02-01", 6, 0, 60);
             // The stock is 6 × 60 = 360, and its journal credits 72 with 360, which exactly
             // cancels this debit. Only with the stock journal counted does it turn out that
             // nothing is left to close, so that journal has to be undone for the dump to match.
             postJournal(c.db(), "2025-06-30", "manual", {{"72", 360, 0}, {"1311", 0, 360}});
         },
         "2025-01-01", "2025-12-31", false, "كل الحسابات مقفلة أصلاً.", "", ""},
    };
}

TEST(YearClose, WorkedClosesAndRefusals) {
    for (const CloseCase& k : closeCases()) {
        SCOPED_TRACE(k.name);
        ClosingCompany c;
        k.write(c);
        // The dump is taken after the row's own postings, so it differs afterwards only by what
        // the close wrote.
        const std::string before = c.dump();
        const ToolRunResult r = c.close(k.from, k.to, k.settings);
        EXPECT_EQ(r.title, "الإقفال السنوي");
        EXPECT_EQ(r.ok, k.ok);
        std::string message = k.message;
        // The journal number is known only after the close, so it is read from the file and put
        // into the expected text here. The refusal texts have no placeholder and stay as they are.
        if (auto at = message.find("{n}"); at != std::string::npos)
            message.replace(at, 3, docNoOf(c.db(), "year_close", k.to));
        EXPECT_EQ(r.message, message);
        // A refused row ends with the dump comparison. Unchanged contents already mean that no
        // journal was added or removed and that the lock did not move.
        if (!k.ok) {
            EXPECT_EQ(c.dump(), before) << "a refused close writes nothing";
            continue;
        }
        EXPECT_EQ(journalsText(c.db(), "year_close", k.to), k.closeLines);
        EXPECT_EQ(journalsText(c.db(), "closing_stock", k.to), k.stockLines);
        EXPECT_EQ(c.lockDate(), k.to);
        // The query has no date condition, so the size check also catches a second close journal
        // written under another date.
        const auto header = c.db().query("SELECT description, is_auto, source_id, total_debit, total_credit FROM journals "
                                         "WHERE source_type = 'year_close'");
        ASSERT_EQ(header.size(), 1u);
        EXPECT_EQ(header[0].text("description"), "قيد إقفال السنة المالية " + k.from + " → " + k.to);
        EXPECT_EQ(header[0].text("is_auto"), "1");
        EXPECT_EQ(header[0].text("total_debit"), header[0].text("total_credit"));
    }
}

// No income, expense or result account may appear in the list; what remains is the balance sheet.
// It balances: 360 + 90 + 8,770 = 9,220 against 9,160 + 60 = 9,220. The 9,160 on 2111 is what is
// left of 10,000 after the loss of 840.
TEST(YearClose, AfterTheCloseEveryIncomeAccountIsZeroAndTheBalancesMatchThePaper) {
    ClosingCompany c;
    testing::writeLedgerL1(c.db());
    ASSERT_TRUE(c.close("2025-01-01", "2025-12-31").ok);
    std::string balances;
    // Balances under 0.005 are dropped, so a tiny remainder of floating-point sums does not count
    // as an open account.
    for (const Row& r : c.db().query("SELECT a.code AS code, ROUND(SUM(l.debit) - SUM(l.credit), 2) AS b FROM journal_lines l "
                                     "JOIN accounts a ON a.id = l.account_id GROUP BY a.code "
                                     "HAVING ABS(SUM(l.debit) - SUM(l.credit)) >= 0.005 ORDER BY a.code"))
        balances += r.text("code") + " " + r.text("b") + "; ";
    EXPECT_EQ(balances, "1232 360.0; 124 90.0; 1311 8770.0; 2111 -9160.0; 224 -60.0; ");
}

// The statements leave the two closing journals out of the closed year's movement, so they read the same after.
TEST(YearClose, TheClosedYearsStatementsAreUnchanged) {
    ClosingCompany c;
    testing::writeLedgerL1(c.db());
    // Each call builds a new builder and reads the file again, so the second text can't come from
    // results kept from the first. The lines and sections are joined into one string to compare
    // both statements at once.
    auto paper = [&] {
        FinancialStatementsBuilder builder(&c.db(), c.context());
        const FinalStatements s = builder.buildFinalStatements("2025-01-01", "2025-12-31");
        return testing::linesText(s.trading.debitLines) + "\n" + testing::linesText(s.trading.creditLines) + "\n" +
               testing::linesText(s.profitLoss.debitLines) + "\n" + testing::linesText(s.profitLoss.creditLines) + "\n" +
               testing::sectionsText(s.assetSections) + "\n" + testing::sectionsText(s.liabilitySections);
    };
    // The close brings the income accounts to zero. If its journals counted as movement, the
    // trading and profit and loss sides would lose their amounts in the second reading.
    const std::string before = paper();
    ASSERT_TRUE(c.close("2025-01-01", "2025-12-31").ok);
    EXPECT_EQ(paper(), before);
}

// Unlike the refusals of the table, which come back as a result with ok false, these cases must
// throw. In both kinds the file has to stay as it was.
TEST(YearClose, FailuresLeaveNothingBehindAndGiveTheNumbersBack) {
    struct Failure {
        const char* name;
        std::function<void(ClosingCompany&)> prepare;
        std::map<std::string, std::string> settings;
        std::string text;  // empty: a failure of the gateway
    };
    const std::vector<Failure> failures{
        {"no profit and loss account", {}, {{"acc.profit_loss", "999"}}, "حسابا الأرباح والخسائر ورأس المال غير معرّفين في الإعدادات"},
        {"no capital account", {}, {{"acc.capital", "999"}}, "حسابا الأرباح والخسائر ورأس المال غير معرّفين في الإعدادات"},
        {"no opening-stock account",
         [](ClosingCompany& c) { c.db().execute("DELETE FROM accounts WHERE code = '71'"); }, {},
         "حسابا «بضاعة أول المدة» و«بضاعة آخر المدة» غير موجودين — حدّدهما في الإعدادات ← الحسابات الافتراضية"},
        {"the write of the close journal fails after the closing-stock journal",
         [](ClosingCompany& c) {
             // The closing-stock journal has another source type and passes the trigger, so the
             // failure comes when part of the close is already written.
             c.db().execute("CREATE TRIGGER refuse_close BEFORE INSERT ON journals WHEN NEW.source_type = 'year_close' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
         },
         {}, ""},
        {"the lock cannot be written",
         [](ClosingCompany& c) {
             // This refuses the lock setting alone. The journals of the same close are accepted by
             // the trigger and must still be gone when the dump is compared.
             c.db().execute("CREATE TRIGGER refuse_lock BEFORE INSERT ON settings WHEN NEW.k = 'system.lock_date' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
         },
         {}, ""},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        ClosingCompany c;
        testing::writeLedgerL1(c.db());
        // Rows that need no preparation leave the function empty, and calling an empty
        // std::function would throw, hence the test. The dump follows the preparation, which may
        // itself delete an account.
        if (f.prepare) f.prepare(c);
        const std::string before = c.dump();
        // A ValidationError must carry the exact text of the row. Another exception is accepted
        // only where the text is empty, so a missing account can't pass as a database error.
        // ADD_FAILURE doesn't stop the test, and the dump is compared in that case too.
        try {
            c.close("2025-01-01", "2025-12-31", f.settings);
            ADD_FAILURE() << "the close went through";
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.message(), f.text);
        } catch (const std::exception& e) {
            EXPECT_TRUE(f.text.empty()) << e.what();
        }
        EXPECT_EQ(c.dump(), before) << "journals, lines, the lock and the numbering as they were";
    }
}

TEST(YearClose, TheLockOnlyMovesForwardAndTheMessageSaysWhereItIs) {
    ClosingCompany c;
    testing::writeLedgerL1(c.db());
    // The lock is already later than the end of the year being closed. The close must still go
    // through although its dates lie in the locked period, and it must not pull the lock back to
    // 2025-12-31, which would reopen half a year.
    c.setSetting("system.lock_date", "2026-06-30");
    const ToolRunResult r = c.close("2025-01-01", "2025-12-31");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(c.lockDate(), "2026-06-30");
    // The message has to name the lock that is in force, 2026-06-30, and not the end of the closed
    // year.
    EXPECT_NE(r.message.find("وضُبط تاريخ تثبيت العمليات على 2026-06-30."), std::string::npos) << r.message;

    ClosingCompany earlier;
    testing::writeLedgerL1(earlier.db());
    // The other direction: a lock from inside the year moves on to the year's end.
    earlier.setSetting("system.lock_date", "2025-03-31");
    ASSERT_TRUE(earlier.close("2025-01-01", "2025-12-31").ok);
    EXPECT_EQ(earlier.lockDate(), "2025-12-31");
}

// Each round grants every right but one, which shows that either right missing is enough to stop
// the close and that each has its own text.
TEST(YearClose, TheServiceTestsBothRightsAndLeavesAnAuditRowWithTheDates) {
    struct Right {
        const char* missing;
        std::string text;
    };
    for (const Right& right : {Right{"journals.edit", "لا تملك صلاحية إدخال سندات القيد"},
                               Right{"settings.edit", "لا تملك صلاحية تعديل الإعدادات"}}) {
        SCOPED_TRACE(right.missing);
        ClosingCompany c;
        testing::writeLedgerL1(c.db());
        const std::string before = c.dump();
        LedgerContext context = c.context();
        // The key is copied into a string owned by the lambda, because the context keeps the
        // function beyond this statement.
        context.hasPermission = [missing = std::string(right.missing)](std::string_view key) { return key != missing; };
        LedgerMaintenanceService service(&c.db(), context);
        try {
            service.closeFiscalYear("2025-01-01", "2025-12-31", 1);
            ADD_FAILURE() << "closed without the right";
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.message(), right.text);
        }
        EXPECT_EQ(c.dump(), before);
    }

    ClosingCompany c;
    testing::writeLedgerL1(c.db());
    std::vector<std::string> audit;
    LedgerContext context = c.context();
    // The arguments are views, so they are copied into strings before being kept. The vector is
    // declared ahead of the context and the service because the function writes to it by
    // reference.
    context.audit = [&](std::string_view action, std::string_view, std::optional<std::int64_t>, std::string_view details) {
        audit.push_back(std::string(action) + ": " + std::string(details));
    };
    LedgerMaintenanceService service(&c.db(), context);
    ASSERT_TRUE(service.closeFiscalYear("2025-01-01", "2025-12-31", 1).ok);
    ASSERT_FALSE(audit.empty());
    // Only the last entry is compared; the close may leave other audit rows before it.
    EXPECT_EQ(audit.back(), "year_close: إقفال السنة المالية 2025-01-01 → 2025-12-31");
}

TEST(ClosingStockJournal, OneJournalPerDateAndTheHalfHalalaEdge) {
    ClosingCompany c;
    testing::writeLedgerL1(c.db());
    StockValuationService service(&c.db(), c.context());
    const auto first = service.postClosingStockJournal("2025-12-31", 1);
    // The second call for the same date replaces the first journal: one is left, and the id of the
    // first no longer exists. Its opening total is still 0, because the 360 that the first call
    // booked on 1232 is not taken for carried stock.
    const auto second = service.postClosingStockJournal("2025-12-31", 1);
    ASSERT_TRUE(second.journalId);
    EXPECT_EQ(queryInt(c.db(), "SELECT COUNT(*) FROM journals WHERE source_type = 'closing_stock'"), 1);
    EXPECT_EQ(queryInt(c.db(), "SELECT COUNT(*) FROM journals WHERE id = ?", {*first.journalId}), 0);
    EXPECT_DOUBLE_EQ(second.closingTotal, 360.0);
    EXPECT_DOUBLE_EQ(second.openingTotal, 0.0);
    // The book balance leaves every closing-stock journal out, of any date, and stops at the end date.
    postJournal(c.db(), "2025-06-30", "closing_stock", {{"1232", 999, 0}, {"72", 0, 999}});
    // The two postings test separate conditions. The 999 lies before the end date and is left out
    // only for its source type; the 77 is an ordinary journal and is left out only for its date.
    postJournal(c.db(), "2026-01-05", "manual", {{"1232", 77, 0}, {"1311", 0, 77}});
    EXPECT_EQ(service.closingStockLines(false, "2025-12-31").openingTotal, 0.0);

    struct Edge {
        double amount;
        bool lines;
    };
    // The limit itself counts: 0.005 gives lines in either direction, 0.0049 gives none. No item
    // moves here, so the two lines are the pair that clears the book balance, without the pair
    // that books new stock.
    for (const Edge& e : {Edge{0.005, true}, Edge{-0.005, true}, Edge{0.0049, false}}) {
        SCOPED_TRACE(e.amount);
        ClosingCompany edge;
        // A negative amount is posted as a positive one in the other column: −0.005 becomes a
        // credit of 0.005 on 1232 and a debit of 0.005 on 1311.
        postJournal(edge.db(), "2025-05-01", "manual", {{"1232", e.amount > 0 ? e.amount : 0, e.amount < 0 ? -e.amount : 0},
                                                          {"1311", e.amount < 0 ? -e.amount : 0, e.amount > 0 ? e.amount : 0}});
        StockValuationService s(&edge.db(), edge.context());
        EXPECT_EQ(s.closingStockLines(false, "2025-12-31").lines.size(), e.lines ? 2u : 0u);
    }

    // Nothing to book: no journal and no number drawn.
    ClosingCompany empty;
    const std::string before = empty.dump();
    StockValuationService none(&empty.db(), empty.context());
    const auto r = none.postClosingStockJournal("2025-12-31", 1);
    // With nothing to book, the missing id is a normal outcome and not an error, so callers must
    // test it before using it.
    EXPECT_FALSE(r.journalId);
    EXPECT_EQ(empty.dump(), before);
}

// Two units go out at 30 with none received, so the stock is worth −60. The journal shows this by
// swapping the sides of the usual pair, not by writing a negative amount.
TEST(ClosingStockJournal, ANegativeStockValueCreditsTheInventoryAccount) {
    ClosingCompany c;
    moveItemX(c.db(), "2025-02-01", 0, 2, 30);
    StockValuationService service(&c.db(), c.context());
    ASSERT_TRUE(service.postClosingStockJournal("2025-12-31", 1).journalId);
    EXPECT_EQ(journalsText(c.db(), "closing_stock", "2025-12-31"),
              "Cr 1232 60.00 إثبات مخزون آخر المدة | Dr 72 60.00 بضاعة آخر المدة");
}

// Only the month and day of the fiscal start decide; an empty or unreadable one gives the calendar
// year. With a start on 1 July and today 2026-03-10, the running year began on 2025-07-01, so the
// previous one is 2024-07-01 to 2025-06-30. On 2026-07-01 a new year has just begun and the answer
// moves on by one. 2026-04-14 is the last day of a year starting on 15 April, so that year is not
// offered yet.
TEST(CloseDialog, PrefillIsThePreviousFiscalYear) {
    struct Prefill {
        std::string fiscalStart, today, from, to;
    };
    for (const Prefill& p : std::vector<Prefill>{
             {"", "2026-03-10", "2025-01-01", "2025-12-31"},
             {"2024-01-01", "2026-03-10", "2025-01-01", "2025-12-31"},
             {"nonsense", "2026-03-10", "2025-01-01", "2025-12-31"},
             {"2020-07-01", "2026-03-10", "2024-07-01", "2025-06-30"},
             {"2020-07-01", "2026-07-01", "2025-07-01", "2026-06-30"},
             {"2020-04-15", "2026-04-14", "2024-04-15", "2025-04-14"},
         }) {
        SCOPED_TRACE(p.fiscalStart + " / " + p.today);
        EXPECT_EQ(previousFiscalYear(p.fiscalStart, p.today), std::make_pair(p.from, p.to));
    }
}

// Today is passed in, so the outcome doesn't depend on the day the test runs. An empty optional
// means the dates are accepted. Spaces around a date are tolerated, while a reversed range, an
// impossible day such as 30 February, slashes and an empty field all share one text.
TEST(CloseDialog, RefusalsOnAnInjectedToday) {
    const std::string today = "2026-03-10";
    struct Dates {
        std::string from, to;
        std::optional<std::string> refusal;
    };
    const std::string bad = "اكتب تاريخي السنة بصيغة yyyy-MM-dd", notEnded = "السنة لم تنتهِ بعد — أقفلها بعد انتهائها";
    for (const Dates& d : std::vector<Dates>{
             {"2025-01-01", "2025-12-31", std::nullopt},
             {" 2025-01-01 ", " 2025-12-31 ", std::nullopt},
             {"2026-01-01", "2026-03-10", std::nullopt},  // today itself may be closed
             {"2026-01-01", "2026-03-11", notEnded},
             {"2025-12-31", "2025-01-01", bad},
             {"2025-02-30", "2025-12-31", bad},
             {"2025/01/01", "2025-12-31", bad},
             {"", "2025-12-31", bad},
         }) {
        SCOPED_TRACE(d.from + " → " + d.to);
        EXPECT_EQ(yearCloseDatesRefusal(d.from, d.to, today), d.refusal);
    }
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// The byte must be unsigned: as a signed char, 0xD8 would be negative and never fall in the range.
// Continuation bytes are 0x80 to 0xBF, so the dash and the arrow in the texts don't match, while a
// leftover Arabic comma, which starts with 0xD8, does.
bool hasArabicLetter(const std::string& text) {
    // Arabic letters are U+0600…U+06FF: lead bytes 0xD8–0xDB in UTF-8.
    for (unsigned char c : text)
        if (c >= 0xD8 && c <= 0xDB) return true;
    return false;
}

// Every text a close reports, and the journal it writes, reads in English too.
TEST(YearClose, ItsTextsReadInEnglish) {
    ClosingCompany c;
    testing::writeLedgerL1(c.db());
    const ToolRunResult closed = c.close("2025-01-01", "2025-12-31");
    // The close runs before the language changes, so the message and the description are the
    // Arabic texts with numbers and dates already filled in, and tr has to translate them in that
    // form.
    const std::string description =
        queryScalar(c.db(), "SELECT description FROM journals WHERE source_type = 'year_close'")->toText();
    setUiLanguage("en");
    // Ledger L1 ends in a loss, so its close never produces the profit sentence; that one is added
    // by hand as the last text.
    std::vector<std::string> texts{closed.title, closed.message, description, alreadyClosedMessage("2025-12-31"),
                                   year_close_texts::kNoMovement, year_close_texts::kAllClosed,
                                   year_close_texts::kNoResultAccounts, year_close_texts::kUnbalanced,
                                   year_close_texts::kNoStockAccounts, year_close_texts::kBadDates,
                                   year_close_texts::kNotEnded,
                                   "صافي ربح 500.00 — رُحّل إلى رأس المال بالسند 7، وضُبط تاريخ تثبيت العمليات على 2025-12-31."};
    for (const std::string& t : texts) EXPECT_FALSE(hasArabicLetter(tr(t))) << t << " → " << tr(t);
    // The language set above applies beyond this test, so it is put back for those that follow.
    // The loop uses EXPECT, which doesn't leave the function, and this line is reached even when a
    // text fails.
    setUiLanguage("ar");
}

}  // namespace
}  // namespace tesvar
