/*
 * Exercises the state behind the journal book list: period and search filters, paging, match
 * count, card texts, editing, deleting and recognising a cash voucher. Tests write journals
 * through JournalService, the posting engine or raw SQL, then reload a book over the same database
 * and read its entries, which pair a journal header with its lines. The book reports back through
 * lambdas, and the fixture records the toasts, editor requests and delayed callbacks they receive.
 * Today is pinned to 2025-05-20, so dates are chosen against a default window that starts on
 * 2025-04-20. The closing test switches the global interface language and checks composed texts in
 * English.
 */
#include <gtest/gtest.h>

#include <deque>

#include "accounting/common/amounts.h"
#include "accounting/journals/journal_book_state.h"
#include "accounting/journals/journal_service.h"
#include "accounting/posting/posting_engine.h"
#include "accounting/tests/company_fixture.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// Work handed to the runner waits here until the test lets it run, so overlapping loads can be ordered.
struct DeferredRunner {
    // An item holds the load itself and returns the step that applies its result, so running one
    // item covers both halves of a background load.
    std::deque<std::function<UiContinuation()>> pending;
    // The lambda keeps a pointer to this struct, so the runner must stay in place for as long as a
    // book may still hand it work.
    BackgroundRunner runner() {
        return [this](std::function<UiContinuation()> work) { pending.push_back(std::move(work)); };
    }
    void runNext() {
        // The item leaves the queue before it runs, so work that queues more work finds the deque
        // already in order. The queue must not be empty here.
        auto work = std::move(pending.front());
        pending.pop_front();
        // A load may return an empty continuation, which means there is nothing to apply.
        if (auto next = work()) next();
    }
    // The queue is checked again after each item, so work added by a continuation runs in the same
    // call.
    void runAll() {
        while (!pending.empty()) runNext();
    }
};

// Stands in for a real delay: time does not pass, and callbacks wait with their requested
// milliseconds until a test fires them.
struct FakeTimer {
    std::vector<std::pair<int, std::function<void()>>> started;
    JournalBookState::Delay delay() {
        return [this](int ms, std::function<void()> callback) { started.emplace_back(ms, std::move(callback)); };
    }
    void fireAll() {
        // The list is moved out first, so a callback that starts a new timer adds to a separate
        // list instead of growing the one being walked. That new timer waits for the next fireAll.
        auto due = std::move(started);
        started.clear();
        // The delay is ignored and superseded callbacks are called too, so the book itself has to
        // tell which one still counts.
        for (auto& [ms, callback] : due) callback();
    }
};

class JournalBookTest : public ::testing::Test {
protected:
    // Account 1211 belongs to customer C1, whose registration 1010 is what the voucher tests
    // expect back. The user's full name is what the card footers show.
    JournalBookTest() {
        company.addStandardChart();
        company.addAccount("1211", "العميل أ", "121");
        company.addAccount("43", "حسم مكتسب", "4", "revenue");
        customer = company.addPartner("C1", "customer", "1211");
        company.db().execute("UPDATE partners SET commercial_reg = '1010' WHERE id = ?", {customer});
        userId = company.db().execute("INSERT INTO users (username, password_hash, full_name) VALUES ('u', 'x', 'سارة')");
    }

    // With the default synchronous runner a reload is finished when the call returns, so tests can
    // assert right after it. Pass a DeferredRunner to hold loads back. The callbacks point into
    // the fixture, so a book must not outlive its test.
    std::unique_ptr<JournalBookState> makeBook(LedgerContext context, BackgroundRunner runner = syncBackgroundRunner()) {
        return std::make_unique<JournalBookState>(
            &company.db(), std::move(context), std::move(runner), timer.delay(),
            [this](const std::string& text, bool error) { toasts.emplace_back(text, error); },
            [this](const JournalEditorRequest& r) { opened.push_back(r); }, nullptr, [] { return std::string("2025-05-20"); });
    }
    std::unique_ptr<JournalBookState> makeBook() { return makeBook(company.context()); }

    // Saves a balanced two-line journal: 1311 is debited and 411 credited with the same amount. No
    // number is given, so the service assigns one, and without a user the journal has no creator
    // to name.
    std::int64_t manualJournal(const std::string& date, double amount, std::optional<std::int64_t> user = std::nullopt) {
        JournalService svc(&company.db(), company.context());
        JournalVoucher v = initJournalVoucher();
        v.doc_date = date;
        v.description = "قيد تسوية";
        v.lines.push_back({.account_id = company.id("1311"), .debit = amount});
        v.lines.push_back({.account_id = company.id("411"), .credit = amount});
        return svc.saveJournalVoucher(v, user);
    }
    // Posts a receipt of 1150 in cash with a discount of 50, so customer account 1211 is settled
    // for 1150 + 50 = 1200. With the discount and its VAT on their own accounts the journal has
    // four lines.
    std::int64_t receipt(const std::string& date) {
        JournalService svc(&company.db(), company.context());
        return svc.postCashVoucher(company.id("1311"), date, "دفعة", true, customer, 1150, company.id("1211"), userId,
                                   {.discountAccountId = company.id("508"), .vatRate = 15,
                                    .vatAccountId = company.id("224"), .discount = 50});
    }
    // Written by SQL with is_auto = 1, as a document's own journal would be marked. The empty
    // description and the missing user are what the card test relies on for its blank note and
    // plain footer.
    std::int64_t generatedJournal(const std::string& date) {
        auto id = company.db().execute(
            "INSERT INTO journals (doc_no, doc_date, source_type, is_auto, description) VALUES ('G-1', ?, 'sale', 1, '')", {date});
        company.db().execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit) VALUES (?, 1, ?, 10, 0)",
                             {id, company.id("1211")});
        company.db().execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit) VALUES (?, 2, ?, 0, 10)",
                             {id, company.id("411")});
        return id;
    }
    // Looks only among the loaded entries, so a journal outside the period or on a later page
    // gives nullptr. The pointer leads into the book's list, so look the entry up again after a
    // reload.
    const JournalBookEntry* entryOf(const JournalBookState& book, std::int64_t id) {
        for (const auto& e : book.entries())
            if (toIntOrZero(e.first["id"]) == id) return &e;
        return nullptr;
    }

    CompanyFile company;
    std::int64_t customer = 0, userId = 0;
    FakeTimer timer;
    // Text and error flag of each toast in order of arrival; the flag is true for a refusal and
    // false for a success.
    std::vector<std::pair<std::string, bool>> toasts;
    std::vector<JournalEditorRequest> opened;
};

// The dates are set on construction, before any load: 20 May less 30 days is 20 April. The count
// stays empty rather than zero until a load has delivered one.
TEST_F(JournalBookTest, OpensOnTheLastThirtyDays) {
    auto book = makeBook();
    EXPECT_EQ(book->fromDate, "2025-04-20");
    EXPECT_EQ(book->toDate, "2025-05-20");
    EXPECT_FALSE(book->matchCount());
}

// The current month ends today, while the current year runs on to 31 December. The previous month
// must roll the year back in January (2025-01-15 gives December 2024) and end on that month's real
// last day: 2024-03-31 gives 29 February and 2025-03-01 gives 28 February.
TEST(JournalBookPeriods, EachButtonSetsBothDates) {
    struct Case {
        JournalBookPeriod period;
        std::string today, from, to;
    } cases[] = {
        {JournalBookPeriod::thisMonth, "2025-05-20", "2025-05-01", "2025-05-20"},
        {JournalBookPeriod::previousMonth, "2025-01-15", "2024-12-01", "2024-12-31"},
        {JournalBookPeriod::previousMonth, "2024-03-31", "2024-02-01", "2024-02-29"},
        {JournalBookPeriod::previousMonth, "2025-03-01", "2025-02-01", "2025-02-28"},
        {JournalBookPeriod::thisYear, "2025-05-20", "2025-01-01", "2025-12-31"},
        {JournalBookPeriod::previousYear, "2025-05-20", "2024-01-01", "2024-12-31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(journalBookPeriodDates(c.period, c.today), std::make_pair(c.from, c.to)) << c.today;
}

TEST_F(JournalBookTest, PagesFiftyJournalsNewestFirstAndCountsThem) {
    // Sixty journals fall on each of two dates, the later date being saved last. The 120 matches
    // therefore split into pages of 50, 50 and 20, and the first page holds the later date.
    for (int i = 0; i < 120; ++i) manualJournal(i < 60 ? "2025-05-01" : "2025-05-10", 10 + i);
    manualJournal("2025-03-01", 5);  // outside the period
    auto book = makeBook();
    book->reloadJournalBook();
    ASSERT_EQ(book->entries().size(), 50u);
    EXPECT_TRUE(book->hasMore());
    // The count covers the whole period, not the 50 entries loaded so far.
    EXPECT_EQ(book->matchCount(), std::optional<std::int64_t>(120));
    EXPECT_EQ(book->matchCountText(), std::optional<std::string>("120 سند"));
    // Newest date first, then the newest id.
    EXPECT_EQ(book->entries()[0].first.text("doc_date"), "2025-05-10");
    EXPECT_GT(toIntOrZero(book->entries()[0].first["id"]), toIntOrZero(book->entries()[1].first["id"]));
    // Each entry arrives with its lines, so a card needs no further load.
    EXPECT_EQ(book->entries()[0].second.size(), 2u);
    book->loadNextPage();
    EXPECT_EQ(book->entries().size(), 100u);
    book->loadNextPage();
    EXPECT_EQ(book->entries().size(), 120u);
    // The last page brings the list to the full 120, which is what turns hasMore off.
    EXPECT_FALSE(book->hasMore());
    EXPECT_EQ(book->entries().back().first.text("doc_date"), "2025-05-01");
}

TEST_F(JournalBookTest, TypedDatesAreNormalisedOnReloadAndUnreadableOnesKept) {
    manualJournal("2025-05-03", 10);
    auto book = makeBook();
    // Typed dates are read day first, so this is 1 May and not 5 January. Read the other way, the
    // range would still include the journal, which is why the normalised text is asserted as well.
    book->fromDate = "1/5/2025";
    book->toDate = "2025-05-31";
    book->reloadJournalBook();
    EXPECT_EQ(book->fromDate, "2025-05-01");
    EXPECT_EQ(book->entries().size(), 1u);
    // Text that cannot be read as a date stays in the field as typed instead of being cleared or
    // replaced.
    book->toDate = "آخر الشهر";
    book->reloadJournalBook();
    EXPECT_EQ(book->toDate, "آخر الشهر");
}

TEST_F(JournalBookTest, TypingReloadsOnceAfterQuiet) {
    manualJournal("2025-05-03", 10);
    auto book = makeBook();
    book->reloadJournalBook();
    // The generation goes up when a load starts, so comparing it shows whether a reload happened
    // without looking at the results.
    const unsigned before = book->loadGeneration();
    book->setSearchText("ت");
    book->setSearchText("تس");
    book->setSearchText("تسوية");
    // Each keystroke starts its own timer and none is withdrawn, so three callbacks are waiting.
    ASSERT_EQ(timer.started.size(), 3u);
    EXPECT_EQ(timer.started.back().first, 350);
    EXPECT_EQ(book->loadGeneration(), before) << "nothing reloads while typing";
    timer.fireAll();
    // All three callbacks run, yet one reload follows: the callbacks of the first two texts must
    // notice that newer text was typed after them.
    EXPECT_EQ(book->loadGeneration(), before + 1);
    EXPECT_EQ(book->entries().size(), 1u);
}

TEST_F(JournalBookTest, AClosedBookDropsItsPendingSearch) {
    auto book = makeBook();
    book->setSearchText("x");
    book->dispose();
    // Read after dispose, so a change that dispose itself makes to the counter does not affect the
    // check. The timer still holds the callback, which must find the book closed and do nothing.
    const unsigned before = book->loadGeneration();
    timer.fireAll();
    EXPECT_EQ(book->loadGeneration(), before);
}

TEST_F(JournalBookTest, EmptyTextsSaySearchOrPeriod) {
    auto book = makeBook();
    book->reloadJournalBook();
    EXPECT_TRUE(book->entries().empty());
    EXPECT_EQ(book->emptyText(), "لا توجد سندات في هذه الفترة");
    // Blanks alone count as no search, so the text still speaks of the period.
    book->setSearchText("   ");
    EXPECT_EQ(book->emptyText(), "لا توجد سندات في هذه الفترة");
    book->setSearchText("لا شيء");
    timer.fireAll();
    EXPECT_EQ(book->emptyText(), "لا سندَ يطابق البحث في هذه الفترة");
}

TEST_F(JournalBookTest, OnlyTheNewestCountIsShown) {
    for (int i = 0; i < 3; ++i) manualJournal("2025-05-03", 10);
    // This one lies outside the default window, so the first count would be 3 and the second 4.
    // The different numbers show which count was kept.
    manualJournal("2024-05-03", 10);
    DeferredRunner deferred;
    auto book = makeBook(company.context(), deferred.runner());
    book->reloadJournalBook();  // page, count of the last 30 days
    book->fromDate = "2024-01-01";
    book->reloadJournalBook();  // page, count from 2024
    // The order is first page, first count, second page, second count. Both reloads have started
    // before any work runs, so the first pair is stale from the beginning.
    ASSERT_EQ(deferred.pending.size(), 4u);
    deferred.runNext();
    deferred.runNext();  // the first count arrives after the second reload started: dropped
    EXPECT_FALSE(book->matchCount());
    deferred.runAll();
    // The three journals of 2025 and the one of 2024 now fit the widened period.
    EXPECT_EQ(book->matchCount(), std::optional<std::int64_t>(4));
    EXPECT_EQ(book->entries().size(), 4u);
}

// Covers a voucher, a hand-made journal and a generated one, since they differ in number labels,
// allowed actions and footer.
TEST_F(JournalBookTest, CardsShowTheirHeaderLinesAndTotals) {
    const auto r = receipt("2025-05-01");
    const auto m = manualJournal("2025-05-02", 75, userId);
    const auto g = generatedJournal("2025-05-03");
    auto book = makeBook();
    book->reloadJournalBook();
    ASSERT_EQ(book->entries().size(), 3u);

    const JournalCard rc = book->cardOf(*entryOf(*book, r));
    EXPECT_EQ(rc.typeText, "نوع القيد: سند قبض");
    // A voucher shows two numbers, its entry number and its voucher number. The manual journal
    // below has just the entry number, so its entryNoText is empty.
    EXPECT_EQ(rc.entryNoText, std::optional<std::string>("رقم القيد 1"));
    EXPECT_EQ(rc.numberText, "رقم السند 1");
    // The date is wrapped in direction marks, so it keeps its order inside right-to-left text; a
    // comparison with the bare date would fail.
    EXPECT_EQ(rc.dateText, "التاريخ " + isolateLeftToRight("2025-05-01"));
    EXPECT_TRUE(rc.canEdit);
    EXPECT_TRUE(rc.canDelete);
    EXPECT_EQ(rc.editTooltip, "تعديل القيد");
    EXPECT_EQ(rc.deleteTooltip, "حذف");
    ASSERT_EQ(rc.lines.size(), 4u);
    EXPECT_EQ(rc.lines[0].account, "1311 - الصندوق");
    EXPECT_EQ(rc.lines[0].detail, "جهة C1");
    EXPECT_EQ(rc.lines[0].debit, "1,150.00");
    // A side with no amount shows a dash instead of 0.00.
    EXPECT_EQ(rc.lines[0].credit, "—");
    EXPECT_EQ(rc.footerLabel, "أنشأه: سارة");
    // 1,150 in cash plus the 50 discount; the credit side carries the same sum.
    EXPECT_EQ(rc.totalDebit, "1,200.00");
    EXPECT_EQ(rc.totalCredit, "1,200.00");
    EXPECT_EQ(rc.descriptionText, std::optional<std::string>("ملاحظة: دفعة"));

    const JournalCard mc = book->cardOf(*entryOf(*book, m));
    EXPECT_EQ(mc.typeText, "نوع القيد: قيد اليومية");
    EXPECT_FALSE(mc.entryNoText);
    EXPECT_EQ(mc.numberText, "رقم القيد 2");
    EXPECT_EQ(mc.lines[1].detail, "");
    EXPECT_EQ(mc.footerLabel, "أنشأه: سارة");

    const JournalCard gc = book->cardOf(*entryOf(*book, g));
    EXPECT_EQ(gc.typeText, "نوع القيد: فاتورة مبيعات");
    EXPECT_TRUE(gc.generated);
    EXPECT_FALSE(gc.canEdit);
    EXPECT_FALSE(gc.canDelete);
    EXPECT_EQ(gc.editTooltip, "قيد مولّد آلياً من مستند — يُعدَّل المستند نفسه");
    EXPECT_EQ(gc.deleteTooltip, "قيد مولّد آلياً من مستند — يُحذف المستند نفسه");
    // With no creator recorded, the footer falls back to the word for the total.
    EXPECT_EQ(gc.footerLabel, "المجموع");
    EXPECT_FALSE(gc.descriptionText);
    // The calls themselves refuse a generated journal, so the protection does not depend on a
    // disabled button. No editor request goes out.
    EXPECT_FALSE(book->openJournalEditor(gc));
    EXPECT_FALSE(book->deleteJournalFromList(gc));
    EXPECT_TRUE(opened.empty());
}

// Each line's own text stands under «ملاحظة» and whom it concerns under «التفصيل», never the branch: on a
// receipt, on a hand-made journal and on the purchase journals a save posts, with and without a supplier.
TEST_F(JournalBookTest, EachLinesOwnTextStandsUnderTheNoteColumnAndItsPartnerUnderTheDetail) {
    company.addAccount("221001", "المورد", "221", "liability");
    const auto vendor = company.addPartner("V1", "vendor", "221001");
    const auto item = company.addItem("P1");
    const auto branch = company.db().execute("INSERT INTO branches (code, name) VALUES ('B9', 'الفرع الرئيسي')");
    // Posts a purchase without storing the document first. Two pieces at 50 make 100, and 15% tax
    // brings it to 115, which is the amount paid when the method is cash. The result is
    // dereferenced at once, so the posting must yield a journal.
    const auto purchase = [&](const std::string& docNo, std::optional<std::int64_t> supplier, const std::string& method) {
        TradeDocument d;
        d.id = 1;
        d.kind = "purchase";
        d.doc_no = docNo;
        d.doc_date = "2025-05-04";
        d.accountsKnown = true;
        d.partner_id = supplier;
        d.payment_method = method;
        d.paid_amount = method == "cash" ? 115 : 0;
        d.branch_id = branch;
        DocumentLine l;
        l.item_id = item;
        l.qty = 2;
        l.price = 50;
        l.tax_rate = 15;
        d.lines.push_back(l);
        return *DocumentPostingEngine(&company.db(), company.context()).postDocumentJournal(d, std::nullopt);
    };
    const auto manual = manualJournal("2025-05-02", 75);
    // The helper leaves line texts blank, so one is set here; otherwise this case would have no
    // text of its own to compare.
    company.db().execute("UPDATE journal_lines SET description = 'تسوية' WHERE journal_id = ? AND line_no = 1", {manual});
    struct Case {
        const char* name;
        std::int64_t journal;
        std::string partner;  // on every line, or none
    } cases[] = {
        {"receipt", receipt("2025-05-01"), "جهة C1"},
        {"hand-made journal", manual, ""},
        {"credit purchase", purchase("P-7", vendor, "credit"), "جهة V1"},
        {"cash purchase without a supplier", purchase("P-8", std::nullopt, "cash"), ""},
    };
    // Runs after the cases have posted their journals and before the book loads, so each line
    // carries a branch whose name could wrongly turn up on the card.
    company.db().execute("UPDATE journal_lines SET branch_id = ?", {branch});
    auto book = makeBook();
    book->reloadJournalBook();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JournalBookEntry* entry = entryOf(*book, c.journal);
        ASSERT_TRUE(entry);
        const JournalCard card = book->cardOf(*entry);
        ASSERT_EQ(card.lines.size(), entry->second.size());
        // Without this flag the comparisons below would also pass if no line had any text at all.
        bool anyText = false;
        for (std::size_t i = 0; i < card.lines.size(); ++i) {
            const std::string text = entry->second[i].text("description");
            anyText = anyText || !text.empty();
            EXPECT_EQ(card.lines[i].note, text);
            EXPECT_EQ(card.lines[i].detail, c.partner);
            EXPECT_NE(card.lines[i].note, "الفرع الرئيسي");
        }
        EXPECT_TRUE(anyText) << "a line with its own text";
    }
    // The cash purchase's lines: what each one is, under the note.
    const JournalCard cash = book->cardOf(*entryOf(*book, cases[3].journal));
    ASSERT_EQ(cash.lines.size(), 3u);
    EXPECT_EQ(cash.lines[2].note, "مدفوعات فاتورة مشتريات رقم P-8");
}

TEST_F(JournalBookTest, WithoutTheJournalRightNothingIsEditable) {
    manualJournal("2025-05-02", 75);
    LedgerContext context = company.context();
    // Only the edit right is refused; other keys are still granted, so the book loads and shows
    // its cards as usual.
    context.hasPermission = [](std::string_view key) { return key != "journals.edit"; };
    auto book = makeBook(context);
    book->reloadJournalBook();
    const JournalCard c = book->cardOf(book->entries().front());
    EXPECT_FALSE(c.canEdit);
    // Deleting hangs on the same right as editing.
    EXPECT_FALSE(c.canDelete);
    EXPECT_FALSE(book->openJournalEditor(c));
    EXPECT_FALSE(book->deleteJournalFromList(c));
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM journals"), 1);
}

TEST_F(JournalBookTest, EditOpensTheEditorTabOfTheJournal) {
    const auto r = receipt("2025-05-01");
    auto book = makeBook();
    book->reloadJournalBook();
    ASSERT_TRUE(book->openJournalEditor(book->cardOf(book->entries().front())));
    ASSERT_EQ(opened.size(), 1u);
    // The tab key is built from the journal's id, not its number, so one journal gives the same
    // key each time it is opened.
    EXPECT_EQ(opened[0].tabKey, "jrn-" + std::to_string(r));
    EXPECT_EQ(opened[0].title, "تعديل قيد 1");
    EXPECT_EQ(opened[0].sourceType, "receipt");
    EXPECT_EQ(opened[0].journalId, r);
}

TEST_F(JournalBookTest, DeleteAsksThenRemovesTheJournalWithItsCollections) {
    const auto r = receipt("2025-05-01");
    const auto invoice = company.db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, partner_id, net_total, is_posted) VALUES ('S1', 'sale', '2025-04-01', ?, 2000, 1)",
        {customer});
    // Ties the receipt to an invoice, so that the delete has a dependent row to remove along with
    // the journal.
    company.db().execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount, doc_date, created_at) VALUES (?, ?, 1050, '2025-05-01', '')",
                         {invoice, r});
    manualJournal("2025-05-02", 75);
    auto book = makeBook();
    book->reloadJournalBook();
    const JournalCard c = book->cardOf(*entryOf(*book, r));
    // The question is a separate text for the caller to show. deleteJournalFromList does not ask;
    // it deletes straight away.
    EXPECT_EQ(JournalBookState::deleteQuestion(c),
              "حذف سند قبض رقم 1؟\nيُحذف قيدُه من الدفتر، وإن كان سندَ قبضٍ مربوطاً بفواتير عاد الباقي عليها.");
    ASSERT_TRUE(book->deleteJournalFromList(c));
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back(), std::make_pair(std::string("حُذف سند قبض رقم 1"), false));
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM journals WHERE id = ?", {r}), 0);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM invoice_collections"), 0);
    EXPECT_EQ(book->entries().size(), 1u) << "the book reloads after the delete";
}

TEST_F(JournalBookTest, ARefusedDeleteShowsTheServiceTextAndKeepsTheJournal) {
    // Saved under a context without a lock date, since the lock below would cover it. The date is
    // also before the default window, hence the wider fromDate.
    const auto m = manualJournal("2025-03-02", 75);
    LedgerContext context = company.context({{"system.lock_date", "2025-03-31"}});
    auto book = makeBook(context);
    book->fromDate = "2025-03-01";
    book->reloadJournalBook();
    // True here means that the delete was attempted, not that it succeeded. The refusal arrives as
    // an error toast, so a caller must not read the result as proof of removal.
    ASSERT_TRUE(book->deleteJournalFromList(book->cardOf(book->entries().front())));
    EXPECT_EQ(toasts.back(), std::make_pair(std::string("القيد ضمن فترة مثبّتة — لا يمكن حذفه"), true));
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM journals WHERE id = ?", {m}), 1);
}

TEST_F(JournalBookTest, ACashVoucherOfTheSingleVoucherScreenPrintsAsOne) {
    const auto r = receipt("2025-05-01");
    auto book = makeBook();
    book->reloadJournalBook();
    const auto* e = entryOf(*book, r);
    // Works from the loaded header and lines alone and gives an empty result when they do not form
    // a simple voucher.
    auto data = simpleCashVoucherOf(e->first, e->second);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->receipt);
    // The cash received, not the 1200 that the customer's account is settled for; the discount is
    // reported separately.
    EXPECT_DOUBLE_EQ(data->amount, 1150);
    EXPECT_DOUBLE_EQ(data->discount, 50);
    EXPECT_EQ(data->cashAccount, "1311 - الصندوق");
    EXPECT_EQ(data->counterAccount, "1211 - العميل أ");
    EXPECT_EQ(data->partnerCr, "1010");
    EXPECT_EQ(data->userName, "سارة");

    // A middle line written by hand makes it an ordinary journal voucher.
    Rows lines = e->second;
    company.db().execute("UPDATE journal_lines SET description = 'تسوية' WHERE journal_id = ? AND line_no = 2", {r});
    // The voucher is judged from loaded rows, so the changed text counts only after a reload, and
    // the entry has to be looked up again.
    book->reloadJournalBook();
    e = entryOf(*book, r);
    EXPECT_FALSE(simpleCashVoucherOf(e->first, e->second));
}

TEST_F(JournalBookTest, TwoDifferentRegistrationsGiveNone) {
    const auto other = company.addPartner("C2", "customer", "1211");
    // The second registration differs from C1's 1010; the partner is not on any line until the
    // update further down.
    company.db().execute("UPDATE partners SET commercial_reg = ' 2020 ' WHERE id = ?", {other});
    const auto r = receipt("2025-05-01");
    auto book = makeBook();
    book->reloadJournalBook();
    EXPECT_EQ(commonPartnerCr(entryOf(*book, r)->second), "1010");
    company.db().execute("UPDATE journal_lines SET partner_id = ? WHERE journal_id = ? AND line_no = 1", {other, r});
    book->reloadJournalBook();
    EXPECT_EQ(commonPartnerCr(entryOf(*book, r)->second), "");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// The texts built from parts (toasts, the delete question, whose kind title is already in the interface
// language) read whole in English too.
TEST(JournalBookTexts, ComposedTextsHaveTheirEnglishForm) {
    // Must come before the cases are built: their tr calls put the English voucher kind inside the
    // Arabic sentence, and that mixed text is what gets translated as a whole.
    setUiLanguage("en");
    struct Case {
        std::string arabic, english;
    } cases[] = {
        {"حُذف " + tr("سند قبض") + " رقم R-5", "Deleted Receipt voucher no. R-5"},
        {"تم حفظ السند رقم 5 — قيده رقم 7", "Voucher no. 5 saved — entry no. 7"},
        {"تم حفظ السند رقم 5", "Voucher no. 5 saved"},
        {"السطر 2 ناقص — الحساب والمبلغ معاً، أو احذفه", "Line 2 is incomplete — account and amount together, or delete it"},
        {"حذف " + tr("سند قبض") + " رقم R-5؟\nيُحذف قيدُه من الدفتر، وإن كان سندَ قبضٍ مربوطاً بفواتير عاد الباقي عليها.",
         "Delete Receipt voucher no. R-5?\nIts entry leaves the book; if it is a receipt tied to invoices, what it settled "
         "is owed on them again."},
        {"حدّد حساب ضريبة المدخلات في الإعدادات قبل سندٍ بضريبة",
         "Set the input VAT account in the settings before a voucher with VAT"},
        {"لا سندَ يطابق البحث في هذه الفترة", "No voucher matches the search in this period"},
    };
    for (const auto& c : cases) EXPECT_EQ(tr(c.arabic), c.english);
    // The language is shared by the whole process, so it is set back for tests that expect Arabic.
    // The checks above do not stop the test on failure, so this line is still reached.
    setUiLanguage("ar");
}

}  // namespace
}  // namespace tesvar
