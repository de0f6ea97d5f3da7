// The maintenance tools on real company files: the journal check's half-halala line, the one rewrite of the
// headers, the posting of documents that lost their journal (once only, never into the locked period, ten
// failures shown), the undo of a close with its audit rows, the right re-tested by every tool, a failing
// write that leaves the file as it was, and the screen state's run log and refusals.

#include <gtest/gtest.h>

#include <functional>

#include "accounting/tests/company_fixture.h"
#include "core/errors/errors.h"
#include "reports/closing/data_tools.h"
#include "reports/closing/year_close.h"
#include "reports/files/data_tools_state.h"
#include "reports/tests/closing_ledger.h"

namespace tesvar {
namespace {

using testing::postJournal;

// Each test starts from its own company file holding the first-run chart of accounts. The
// permission and audit hooks lead back to this fixture, so a test steers the service by replacing
// `rights` and reads its trail from `audit`.
struct Tools : ::testing::Test {
    testing::CompanyFile file;
    std::vector<std::string> audit;
    std::function<bool(std::string_view)> rights = [](std::string_view) { return true; };

    Tools() { testing::insertFirstRunChart(file.db()); }
    InventoryContext context() {
        InventoryContext c;
        c.ledger = file.context();
        // `rights` is looked up at each call, not copied, so a test may replace it after a service
        // or screen state has been built. The captured `this` means no service may outlive the
        // fixture.
        c.ledger.hasPermission = [this](std::string_view k) { return rights(k); };
        c.ledger.audit = [this](std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                                std::string_view) {
            // A row is flattened to "action entity id", with "-" when there is no id. The fourth
            // argument is dropped, so tests can't assert on it.
            audit.push_back(std::string(action) + " " + std::string(entity) + " " + (id ? std::to_string(*id) : "-"));
        };
        return c;
    }
    DataToolsService service() { return DataToolsService(&file.db(), context()); }
};

TEST_F(Tools, TheJournalCheckListsFromHalfAHalalaAndRewritesEveryHeader) {
    // The sides differ by 0.004, under half a halala (0.005), so this journal counts as balanced.
    // The next one differs by 0.04 and must be the only one reported.
    const auto balanced = postJournal(file.db(), "2025-01-01", "manual", {{"1311", 100, 0}, {"411", 0, 100.004}});
    postJournal(file.db(), "2025-01-02", "manual", {{"1311", 100, 0}, {"411", 0, 100.04}});
    // A header claiming 5 and 5 with no lines at all. Its lines sum to 0 on both sides, so it is
    // balanced, yet its totals must be rewritten to 0.
    const std::int64_t empty = file.db().execute(
        "INSERT INTO journals (doc_no, doc_date, total_debit, total_credit) VALUES ('E', '2025-01-03', 5, 5)");
    // The header is spoiled on purpose: only a total recomputed from the lines brings it back to
    // 100.
    file.db().execute("UPDATE journals SET total_debit = 1 WHERE id = ?", {balanced});
    const std::string unbalancedNo = testing::docNoOf(file.db(), "manual", "2025-01-02");
    const ToolRunResult r = service().checkJournalBalances();
    // A failed check still rewrites the headers: `ok` is false here, while the two header totals
    // below are already corrected.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "يوجد 1 سند غير متوازن: " + unbalancedNo);
    EXPECT_DOUBLE_EQ(queryDouble(file.db(), "SELECT total_debit FROM journals WHERE id = ?", {balanced}), 100);
    EXPECT_DOUBLE_EQ(queryDouble(file.db(), "SELECT total_debit + total_credit FROM journals WHERE id = ?", {empty}), 0);

    // With its lines gone, the unbalanced journal sums to 0 = 0, so the second run finds nothing
    // to report.
    file.db().execute("DELETE FROM journal_lines WHERE journal_id IN (SELECT id FROM journals WHERE doc_date = '2025-01-02')");
    EXPECT_EQ(service().checkJournalBalances(), (ToolRunResult{"فحص توازن القيود",
                                                               "كل السندات متوازنة (Σ مدين = Σ دائن)، وحُدّثت مجاميع الترويسات.", true}));
}

TEST_F(Tools, AFailingWriteLeavesTheFileAsItWas) {
    postJournal(file.db(), "2025-01-01", "manual", {{"1311", 100, 0}, {"411", 0, 100}});
    file.db().execute("UPDATE journals SET total_debit = 7");
    // The trigger has to come after the update above, which it would otherwise abort. From here
    // on, any header update fails inside SQLite.
    file.db().execute("CREATE TRIGGER no_headers BEFORE UPDATE ON journals BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const std::string before = file.dump();
    // A write failure reaches the caller as an exception, not as a result with `ok` false. The
    // dump comparison then covers the whole file, not just the headers.
    EXPECT_THROW(service().checkJournalBalances(), std::exception);
    EXPECT_EQ(file.dump(), before);
}

TEST_F(Tools, EveryToolReTestsTheMaintenanceRight) {
    // Only this one key is denied, so a tool that asked for a different right would run and be
    // caught below.
    rights = [](std::string_view k) { return k != "tools.maintenance"; };
    const std::string before = file.dump();
    // The tools are called on the service directly, with no screen in between to refuse first. A
    // new tool is covered only once it has an entry here.
    const std::vector<std::function<void(DataToolsService&)>> tools{
        [](DataToolsService& s) { s.rebuildStockCosts(); },
        [](DataToolsService& s) { s.rebuildStockBalances(); },
        [](DataToolsService& s) { s.convertSellingPrices(true); },
        [](DataToolsService& s) { s.countUnpostedDocuments(); },
        [](DataToolsService& s) { s.postUnpostedDocuments(1); },
        [](DataToolsService& s) { s.checkJournalBalances(); },
        [](DataToolsService& s) { s.closeFiscalYear("2025-01-01", "2025-12-31", 1); },
        [](DataToolsService& s) { s.undoYearClose("2025-12-31"); },
    };
    for (std::size_t i = 0; i < tools.size(); ++i) {
        SCOPED_TRACE(i);
        DataToolsService s = service();
        try {
            tools[i](s);
            // Reached when a tool returns normally. An exception of another type isn't caught here
            // and fails the test as well.
            ADD_FAILURE() << "not refused";
        } catch (const ValidationError& e) {
            EXPECT_STREQ(e.what(), "لا تملك صلاحية أدوات الصيانة");
        }
    }
    // One comparison after the whole loop is enough: a tool that wrote anything before checking
    // the right would leave a difference.
    EXPECT_EQ(file.dump(), before);
}

TEST_F(Tools, DocumentsOfTheLockedPeriodFailAndOnlyTenFailuresAreShown) {
    file.setSetting("system.lock_date", "2025-06-30");
    // Twelve invoices are two more than the ten failures shown, and 2025-03-01 lies before the
    // lock date of 2025-06-30.
    for (int i = 1; i <= 12; ++i)
        file.db().execute("INSERT INTO invoices (doc_no, kind, doc_date, status) VALUES (?, 'sale', '2025-03-01', 'open')",
                          {"S-" + std::to_string(i)});
    auto c = context();
    // The context gets the same lock date as the file, so the ledger settings and the stored
    // setting agree.
    c.ledger.settings = std::make_shared<LedgerSettings>(LedgerSettings{{"system.lock_date", "2025-06-30"}});
    DataToolsService s(&file.db(), c);
    // The count ignores the lock: documents that can't be posted are still counted as missing
    // their journal.
    EXPECT_EQ(s.countUnpostedDocuments(), 12);
    const ToolRunResult r = s.postUnpostedDocuments(1);
    EXPECT_FALSE(r.ok);
    // The heading carries the full number of failures, 12, although only ten lines follow. They
    // run S-1 to S-10 in insertion order; sorting by text would put S-10 right after S-1.
    std::string expected = "رُحّل 0 من 12 مستند.\nتعذّر ترحيل 12:\n";
    for (int i = 1; i <= 10; ++i)
        expected += "S-" + std::to_string(i) + ": التاريخ ضمن فترة مثبّتة — لا يمكن الحفظ" + (i < 10 ? "\n" : "");
    EXPECT_EQ(r.message, expected + "\n… وغيرها");
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM journals"), 0);
}

TEST_F(Tools, AJournalAndItsMarkAreWrittenTogetherSoARunNeverPostsTwice) {
    const std::int64_t item = file.addItem("P");
    // The invoice says `is_posted` = 1 but has no `journal_id`, and it is still picked up for
    // posting. The amounts agree: 100 before tax plus 15 tax gives the 115 paid in cash.
    const std::int64_t invoice = file.db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, payment_method, paid_amount, net_total, total_before, tax_value, "
        "status, is_posted) VALUES ('S-1', 'sale', '2025-04-01', 'cash', 115, 115, 100, 15, 'open', 1)");
    file.db().execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, base_qty, price, tax_rate, tax_value, "
                      "total) VALUES (?, 1, ?, 1, 1, 100, 15, 15, 115)",
                      {invoice, item});
    // The trigger fires only for updates that name `journal_id`, so it breaks the step that links
    // the invoice to its journal and nothing else.
    file.db().execute("CREATE TRIGGER no_mark BEFORE UPDATE OF journal_id ON invoices BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // Here a database failure on one document becomes a line in the message, unlike in the journal
    // check, where it is thrown.
    ToolRunResult r = service().postUnpostedDocuments(1);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("\nS-1: "), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("disk full"), std::string::npos) << r.message;
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM journals"), 0) << "no journal without its mark";

    file.db().execute("DROP TRIGGER no_mark");
    r = service().postUnpostedDocuments(1);
    // The failed run left the invoice eligible, so the same call succeeds once the trigger is
    // gone.
    EXPECT_EQ(r, (ToolRunResult{"ترحيل المستندات", "رُحّل 1 من 1 مستند", true}));
    const auto journal = queryScalar(file.db(), "SELECT journal_id FROM invoices WHERE id = ?", {invoice});
    ASSERT_TRUE(journal && !journal->isNull());
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM journals"), 1);
    // The link stored by the previous run is what keeps this one from finding the invoice again;
    // the journal count stays at 1.
    EXPECT_EQ(service().postUnpostedDocuments(1).message, "كل المستندات مرحّلة — لا شيء ناقص.");
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM journals"), 1);
}

TEST_F(Tools, TheUndoRemovesTheCloseAndItsLockInOneGoWithAnAuditRowPerJournal) {
    testing::writeLedgerL1(file.db());
    ASSERT_TRUE(service().closeFiscalYear("2025-01-01", "2025-12-31", 1).ok);
    const std::int64_t journals = queryInt(file.db(), "SELECT COUNT(*) FROM journals");
    const std::string closeNo = testing::docNoOf(file.db(), "year_close", "2025-12-31");
    // Drops whatever the close itself recorded, so the size checked below counts the rows of the
    // undo alone.
    audit.clear();
    // The spaces around the date are deliberate: the undo must trim them and still find the close.
    const ToolRunResult r = service().undoYearClose(" 2025-12-31 ");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "حُذف قيدُ الإقفال " + closeNo + " وفُكّ تثبيتُ العمليات — عادت أرصدةُ الإيرادات والمصاريف كما كانت.");
    // Two journals disappear although the message names only the `year_close` number, and each of
    // them has its own audit row.
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM journals"), journals - 2);
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM settings WHERE k = 'system.lock_date'"), 0);
    ASSERT_EQ(audit.size(), 2u);
    // `rfind` with position 0 is a starts-with test; the journal id that follows isn't fixed here.
    EXPECT_EQ(audit[0].rfind("delete journals ", 0), 0u);

    // A later lock stays; nothing to undo changes nothing.
    ASSERT_TRUE(service().closeFiscalYear("2025-01-01", "2025-12-31", 1).ok);
    // The year could be closed again after the undo. Moving the lock past 2025-12-31 means it no
    // longer belongs to this close, so the undo must leave it alone.
    file.setSetting("system.lock_date", "2026-03-31");
    EXPECT_NE(service().undoYearClose("2025-12-31").message.find(" — عادت"), std::string::npos);
    EXPECT_EQ(queryScalar(file.db(), "SELECT v FROM settings WHERE k = 'system.lock_date'")->toText(), "2026-03-31");
    const std::string before = file.dump();
    EXPECT_EQ(service().undoYearClose("2025-12-31"),
              (ToolRunResult{"التراجع عن الإقفال", "لا قيدَ إقفالٍ بتاريخ 2025-12-31 — لم يتغيّر شيء.", false}));
    EXPECT_EQ(file.dump(), before);
}

TEST_F(Tools, SellingPricesTurnTaxInclusiveAndBackWhileExemptItemsStay) {
    // Both items get the same price of 100 and differ only in tax rate, 15 against 0.
    const std::int64_t taxed = file.addItem("T"), exempt = file.addItem("F");
    file.db().execute("UPDATE items SET tax_rate = 15 WHERE id = ?", {taxed});
    file.db().execute("UPDATE items SET tax_rate = 0 WHERE id = ?", {exempt});
    for (std::int64_t item : {taxed, exempt})
        file.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 100)", {item});
    EXPECT_EQ(service().convertSellingPrices(true).message, "حُوِّل 1 سعراً بنسبة ضريبة كل مادة. والمواد المعفاة لم تُمسّ.");
    EXPECT_DOUBLE_EQ(queryDouble(file.db(), "SELECT price FROM item_prices WHERE item_id = ?", {taxed}), 100 * 1.15);
    service().convertSellingPrices(false);
    // Multiplying by 1.15 and dividing again need not give exactly 100 in floating point, hence
    // the small tolerance.
    EXPECT_NEAR(queryDouble(file.db(), "SELECT price FROM item_prices WHERE item_id = ?", {taxed}), 100, 1e-9);
    EXPECT_DOUBLE_EQ(queryDouble(file.db(), "SELECT price FROM item_prices WHERE item_id = ?", {exempt}), 100);
}

// ---------------------------------------------------------------------------------------------------------
// The screen's state

struct ToolsScreen : Tools {
    std::vector<std::string> asked, toasts;
    // What the confirmation hook returns; tests set it to false to play a user who declines.
    bool answer = true;
    DataToolsHooks hooks() {
        DataToolsHooks h;
        h.makeService = [this] { return std::make_unique<DataToolsService>(&file.db(), context()); };
        h.confirm = [this](const std::string& title, const std::string&, const std::string&) {
            asked.push_back(title);
            return answer;
        };
        // Errors are marked with "! ", so one list of strings records both the text and the kind
        // of each toast.
        h.toast = [this](const std::string& text, bool error) { toasts.push_back((error ? "! " : "") + text); };
        // A fixed day keeps the default period and the future-date refusal independent of the real
        // clock.
        h.today = [] { return std::string("2026-03-15"); };
        h.userId = [] { return std::optional<std::int64_t>(1); };
        return h;
    }
};

TEST_F(ToolsScreen, RunsLogNewestFirstAndAFailureIsLoggedAsAnError) {
    DataToolsState state(hooks());
    // The default period is the whole calendar year of the `today` hook, not the year up to that
    // day.
    EXPECT_EQ(state.from(), "2026-01-01");
    EXPECT_EQ(state.to(), "2026-12-31");
    state.checkJournalBalances();
    rights = [](std::string_view k) { return k != "tools.maintenance"; };
    state.rebuildStockBalances();
    ASSERT_EQ(state.log().size(), 2u);
    // The refusal thrown by the service doesn't escape the state: it is logged under a general
    // error title, not the tool's own, and `busy` is cleared.
    EXPECT_EQ(state.log()[0], (ToolRunResult{"خطأ", "لا تملك صلاحية أدوات الصيانة", false}));
    EXPECT_EQ(state.log()[1].title, "فحص توازن القيود");
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(toasts.back(), "! لا تملك صلاحية أدوات الصيانة");
}

TEST_F(ToolsScreen, TheYearCloseRefusesAFutureOrBadEndBeforeAskingAndAcceptsToday) {
    DataToolsState state(hooks());
    // One day after the fixed today of 2026-03-15, so this is the nearest end date that must be
    // refused.
    state.setTo("2026-03-16");
    state.closeFiscalYear();
    // Has the right shape but isn't a real day, so checking the pattern alone would let it
    // through.
    state.setTo("2026-02-30");
    state.closeFiscalYear();
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[1], "! اكتب تاريخ نهاية السنة بصيغة yyyy-MM-dd");
    answer = false;
    // Today itself is the latest end allowed. The confirmation is reached, and declining it must
    // leave the log empty.
    state.setTo("2026-03-15");
    state.closeFiscalYear();
    EXPECT_EQ(asked, std::vector<std::string>{"إقفال السنة المالية"});
    EXPECT_TRUE(state.log().empty()) << "declined: nothing ran";
}

TEST_F(ToolsScreen, PostingWithNothingToPostSaysSoWithoutAsking) {
    DataToolsState state(hooks());
    state.postUnpostedDocuments();
    EXPECT_TRUE(asked.empty());
    // The toast has no "! " mark: having nothing to post is information, not an error.
    EXPECT_EQ(toasts, std::vector<std::string>{"كل المستندات مرحّلة — لا شيء ناقص"});
}

}  // namespace
}  // namespace tesvar
