/*
 * Exercises the state behind the journal entry form: typing amounts, balance, saving, moving
 * between journals, permissions, printing and failures, and finally the service's lookup by
 * number. An editor is built over a company database and must be started before use. It keeps two
 * parallel views of each line, the numbers in voucher() and the texts in lineFields(), and reports
 * outcomes through a toast. Edits raise a change counter and mark the form as changed, which
 * decides whether navigation calls its confirm callback. Refused saves are checked against a dump
 * of the database, so a partial write would show.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounting/journals/journal_editor_state.h"
#include "accounting/journals/journal_service.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "core/format/numbers.h"
#include "core/dates/dates.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// Keeps the action, the entity and the id of an audit call; the fourth argument, the details, is
// dropped.
struct AuditRow {
    std::string action, entity;
    std::optional<std::int64_t> id;
};

// A company with the standard chart and an editor over it; audit rows are recorded.
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override { company.addStandardChart(); }

    // Wraps the company's context so that audit calls land in the fixture. The same context goes
    // to services and editors, so a single save can record rows from both.
    LedgerContext context(std::map<std::string, std::string> settings = {}) {
        auto c = company.context(std::move(settings));
        c.audit = [this](std::string_view action, std::string_view entity, std::optional<std::int64_t> id, std::string_view) {
            // The views are copied into strings because the text behind them may be gone once the
            // call returns.
            audits.push_back({std::string(action), std::string(entity), id});
        };
        return c;
    }

    // start() is what loads the journal named in the options, so tests that build an editor
    // directly have to call it themselves.
    std::unique_ptr<JournalEditorState> editor(JournalEditorState::Options options = {},
                                               std::map<std::string, std::string> settings = {}) {
        auto state = std::make_unique<JournalEditorState>(&company.db(), context(std::move(settings)), std::move(options));
        state->start();
        return state;
    }

    // The id comes from the chart but the name is made up, so a cell reading "411 - حساب 411"
    // shows that the form uses the account it was handed.
    Account account(const std::string& code) {
        Account a;
        a.id = company.id(code);
        a.code = code;
        a.name = "حساب " + code;
        return a;
    }

    // A stored journal of the type with one debit and one credit line.
    std::int64_t storeJournal(const std::string& type, const std::string& date, double amount, const std::string& docNo = {}) {
        // With an empty docNo the service assigns the number. The amount goes on both sides, so
        // the journal balances. The save puts a service audit row into audits as well.
        JournalVoucher v = initJournalVoucher();
        v.source_type = type;
        v.doc_date = date;
        v.doc_no = docNo;
        v.description = "مخزّن";
        JournalVoucherLine d, c;
        d.account_id = company.id("1311");
        d.debit = amount;
        c.account_id = company.id("411");
        c.credit = amount;
        v.lines = {d, c};
        return JournalService(&company.db(), context()).saveJournalVoucher(v, std::nullopt);
    }

    // Fills line i with an account and an amount on one side.
    static void fill(JournalEditorState& e, std::size_t i, const Account& a, double debit, double credit) {
        // A zero side is skipped, so nothing is typed there. Amounts go in as text through
        // std::to_string, which writes six decimals, so 100.004 arrives as "100.004000".
        e.setLineAccount(i, a);
        if (debit != 0) e.setLineDebitText(i, std::to_string(debit));
        if (credit != 0) e.setLineCreditText(i, std::to_string(credit));
    }

    std::int64_t count(const std::string& sql) { return queryInt(company.db(), sql, {}); }

    CompanyFile company;
    std::vector<AuditRow> audits;
};

TEST_F(EditorFixture, TypingOneSideClearsTheOtherOnlyForANonZeroAmount) {
    struct Case {
        const char* name;
        bool creditFirst;
        const char* typed;
        double debit, credit;
        const char* otherField;
    };
    // A line holds an amount on one side only, but the other side is cleared just when the typed
    // value is readable and not zero. This way a stray 0 or letters do not wipe an existing 250.
    const Case cases[] = {
        {"zero keeps the credit", true, "0", 0, 250, "250"},
        {"five clears the credit", true, "5", 5, 0, ""},
        {"unreadable keeps the credit", true, "abc", 0, 250, "250"},
        {"grouping commas are ignored", true, "1,200.5", 1200.5, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = editor();
        e->setLineCreditText(0, "250");
        const int before = e->changeCounter();
        e->setLineDebitText(0, c.typed);
        EXPECT_DOUBLE_EQ(e->voucher().lines[0].debit, c.debit);
        EXPECT_DOUBLE_EQ(e->voucher().lines[0].credit, c.credit);
        EXPECT_EQ(e->lineFields()[0].credit, c.otherField);
        // One keystroke counts as one change, whether it cleared the other side, left it alone or
        // could not be read.
        EXPECT_EQ(e->changeCounter(), before + 1);
    }
    auto e = editor();
    // The same rule in the other direction: typing a credit clears the debit, both as number and
    // as text.
    e->setLineDebitText(1, "70");
    e->setLineCreditText(1, "30");
    EXPECT_EQ(e->voucher().lines[1].debit, 0);
    EXPECT_EQ(e->lineFields()[1].debit, "");
}

TEST_F(EditorFixture, BalanceStatusNamesTheSideThatCompletesTheJournal) {
    struct Case {
        double debit, credit;
        bool balanced;
        const char* label;
        const char* difference;
        double amount;
    };
    // A surplus of debit is completed on the credit side and the other way round, and the
    // difference is shown without a sign. A gap of 0.004 counts as balanced and shows as 0, while
    // a later test refuses a gap of 0.01.
    const Case cases[] = {
        {100, 60, false, "غير موازن", "الفرق (يُكمَّل دائناً)", 40},
        {60, 100, false, "غير موازن", "الفرق (يُكمَّل مديناً)", 40},
        {100.004, 100, true, "موازن", "", 0},
        {100, 100, true, "موازن", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.debit);
        auto e = editor();
        fill(*e, 0, account("1311"), c.debit, 0);
        fill(*e, 1, account("411"), 0, c.credit);
        auto s = e->balanceStatus();
        EXPECT_EQ(s.balanced, c.balanced);
        EXPECT_EQ(s.label, c.label);
        EXPECT_EQ(s.differenceLabel, c.difference);
        EXPECT_NEAR(s.difference, c.amount, 1e-9);
        // The totals keep what was typed, so 100.004 is not rounded to 100.
        EXPECT_DOUBLE_EQ(s.totalDebit, c.debit);
        EXPECT_DOUBLE_EQ(s.totalCredit, c.credit);
        // Complete is separate from balanced: it stays true for 100 against 60, because no amount
        // is waiting for its account.
        EXPECT_TRUE(s.complete);
    }
    auto empty = editor();
    EXPECT_FALSE(empty->balanceStatus().complete) << "a journal with no amounts is not shown as balanced";
    EXPECT_EQ(empty->balanceStatus().label, "لا مبالغ بعد");
}

TEST_F(EditorFixture, LinesWithoutAccountOrAmountStayOnScreenButCountNowhere) {
    auto e = editor();
    e->setLineDebitText(0, "500");          // amount, no account
    e->setLineAccount(1, account("411"));   // account, no amount
    // A new form opens with five lines, and half-filled ones neither disappear nor add more.
    EXPECT_EQ(e->lineCount(), 5u);
    EXPECT_EQ(e->balanceStatus().totalDebit, 0);
    // Balanced is true merely because both totals are zero.
    EXPECT_TRUE(e->balanceStatus().balanced);
    // Not shown as balanced: 500 waits for its account.
    EXPECT_FALSE(e->balanceStatus().complete);
    EXPECT_EQ(e->balanceStatus().label, "سطر بمبلغ بلا حساب");
    EXPECT_FALSE(e->printEnabled());
    EXPECT_TRUE(e->printJournalEntry().lines.empty());
    EXPECT_EQ(e->accountCellText(0), "يرجى الاختيار");
    EXPECT_EQ(e->accountCellText(1), "411 - حساب 411");

    // The dump is compared after the refusal, so any write left behind by the attempt would be
    // noticed.
    const std::string before = company.dump();
    EXPECT_FALSE(e->saveJournalEntry());
    EXPECT_EQ(e->toast()->text, "أضف أسطراً للسند");
    EXPECT_TRUE(e->toast()->error);
    EXPECT_EQ(company.dump(), before);
    // The refusal leaves the typed amount in place for the user to finish.
    EXPECT_EQ(e->lineFields()[0].debit, "500");
}

TEST_F(EditorFixture, RefusedSavesLeaveTheFileAndTheFormAsTheyWere) {
    struct Case {
        const char* name;
        double debit, credit;
        const char* date;
        std::map<std::string, std::string> settings;
        bool canEdit;
        std::string message;
        const char* dateAfter;
    };
    // The gap is debit minus credit: 100 - 99.99 gives 0.01, and 99.99 - 100 gives -0.01, wrapped
    // in direction marks so the sign stays in front. Dates are read day first: 5/1/2025 becomes
    // 2025-01-05, inside the period locked up to 31 January, and stays normalised after the
    // refusal. The impossible 31/2/2025 keeps its typed form.
    const Case cases[] = {
        {"unbalanced by a halala", 100, 99.99, "2025-03-01", {}, true, "القيد غير متوازن — الفرق 0.01", "2025-03-01"},
        {"credit heavier shows the sign", 99.99, 100, "2025-03-01", {}, true, "القيد غير متوازن — الفرق \u2068-0.01\u2069", "2025-03-01"},
        {"impossible date", 100, 100, "31/2/2025", {}, true, invalidDateMessage("31/2/2025"), "31/2/2025"},
        {"locked period, date normalised", 100, 100, "5/1/2025", {{"system.lock_date", "2025-01-31"}}, true,
         "التاريخ ضمن فترة مثبّتة — لا يمكن الحفظ", "2025-01-05"},
        {"no right to enter journals", 100, 100, "2025-03-01", {}, false, std::string(kNoJournalsEditRight), "2025-03-01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctx = context(c.settings);
        if (!c.canEdit) ctx.hasPermission = [](std::string_view key) { return key != "journals.edit"; };
        // Built directly instead of through editor(), because the permission has been changed on
        // this context.
        JournalEditorState target(&company.db(), ctx, {});
        target.start();
        fill(target, 0, account("1311"), c.debit, 0);
        fill(target, 1, account("411"), 0, c.credit);
        EXPECT_EQ(target.saveEnabled(), c.canEdit);
        // Setting the date does not check it; it is read when the save runs.
        target.dateText = c.date;
        const std::string before = company.dump();
        EXPECT_FALSE(target.saveJournalEntry());
        ASSERT_TRUE(target.toast());
        EXPECT_EQ(target.toast()->text, c.message);
        EXPECT_TRUE(target.toast()->error);
        // The flag must come down on each refusal, or the form would stay stuck in its saving
        // state.
        EXPECT_FALSE(target.saving());
        EXPECT_EQ(target.dateText, c.dateAfter);
        EXPECT_EQ(company.dump(), before);
    }
}

TEST_F(EditorFixture, SavingANewJournalNumbersItAndEmptiesTheFormForTheNext) {
    int saved = 0;
    // The callback counts successful saves, and user 7 should end up in the stored row.
    auto e = editor({.sourceType = "manual", .onSaved = [&] { ++saved; }, .userId = 7});
    fill(*e, 0, account("1311"), 100, 0);
    fill(*e, 1, account("411"), 0, 100);
    e->setLineNote(0, "نقدية");
    e->setLineDebitText(3, "9");  // a line without account is not written
    // Read day first, so it is stored as 2025-01-05; the reference on the next line is stored
    // without its outer blanks.
    e->dateText = "5/1/2025";
    e->referenceText = "  R-77  ";
    ASSERT_TRUE(e->saveJournalEntry());

    EXPECT_EQ(saved, 1);
    EXPECT_EQ(e->toast()->text, "تم حفظ قيد يومية رقم 1");
    EXPECT_FALSE(e->toast()->error);
    ASSERT_EQ(audits.size(), 2u);  // the service's own row, then the editor's
    EXPECT_EQ(audits[1].action, "save_journal");
    EXPECT_EQ(audits[1].entity, "journals");

    auto row = company.db().query("SELECT * FROM journals", {});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].text("doc_date"), "2025-01-05");
    EXPECT_EQ(row[0].text("ref_no"), "R-77");
    // No description was entered, so the journal gets the default one.
    EXPECT_EQ(row[0].text("description"), "قيد يومية");
    EXPECT_EQ(row[0].text("source_type"), "manual");
    EXPECT_EQ(toIntOrZero(row[0]["user_id"]), 7);
    EXPECT_EQ(audits[1].id, toIntOrZero(row[0]["id"]));
    // Five lines were on screen, but only the two with both an account and an amount are stored.
    EXPECT_EQ(count("SELECT COUNT(*) FROM journal_lines"), 2);

    // Without an id the next save creates another journal instead of overwriting this one.
    EXPECT_FALSE(e->voucher().id.has_value());
    EXPECT_EQ(e->voucher().doc_no, "");
    EXPECT_EQ(e->lineCount(), 5u);
    EXPECT_EQ(e->lineFields().size(), 5u);
    for (const auto& f : e->lineFields()) EXPECT_EQ(f.debit + f.credit + f.note, "");
    // The date survives the reset, in its normalised form, so a run of entries for one day needs
    // it typed once.
    EXPECT_EQ(e->dateText, "2025-01-05");
    EXPECT_EQ(e->referenceText, "");
    EXPECT_FALSE(e->hasUnsavedChanges());
    EXPECT_FALSE(e->saving());
}

TEST_F(EditorFixture, SavingAStoredJournalKeepsItOnScreenAndAsksNothingAfterwards) {
    // Gives goPrevious a journal to move to at the end of the test.
    storeJournal("manual", "2025-02-01", 50);
    auto id = storeJournal("manual", "2025-02-02", 80);
    auto e = editor({.sourceType = "manual", .journalId = id});
    ASSERT_EQ(e->voucher().id, id);
    EXPECT_EQ(e->lineCount(), 4u);  // two stored lines and two blank ones
    EXPECT_EQ(e->gotoText, "2");
    // Loaded amounts are shown with two decimals and a zero side is left blank.
    EXPECT_EQ(e->lineFields()[0].debit, "80.00");
    EXPECT_EQ(e->lineFields()[1].debit, "");
    EXPECT_FALSE(e->hasUnsavedChanges());

    e->setLineDebitText(0, "90");
    e->setLineCreditText(1, "90");
    EXPECT_TRUE(e->hasUnsavedChanges());
    ASSERT_TRUE(e->saveJournalEntry());
    EXPECT_EQ(e->toast()->text, "حُفظ تعديل القيد رقم 2");
    EXPECT_EQ(audits.back().action, "edit_journal");
    EXPECT_EQ(audits.back().id, id);
    EXPECT_EQ(e->voucher().id, id);
    // The text stays as typed, where a freshly loaded amount would read "90.00"; the form is not
    // refilled after the save.
    EXPECT_EQ(e->lineFields()[0].debit, "90");
    EXPECT_EQ(queryInt(company.db(), "SELECT CAST(total_debit AS INTEGER) FROM journals WHERE id = ?", {id}), 90);

    int asked = 0;
    e->goPrevious([&] { ++asked; return true; });
    // The confirm callback is called only when there are unsaved changes, and the save has just
    // cleared that state.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(e->gotoText, "1");
}

TEST_F(EditorFixture, NavigationWalksJournalsOfOneTypeAndAsksBeforeDroppingChanges) {
    // Order goes by date within one type. M-2 is the newest manual journal, although the receipt
    // R-1 has a later date and the generated A-1 a later one still.
    storeJournal("manual", "2025-01-10", 10, "M-1");
    storeJournal("receipt", "2025-01-20", 20, "R-1");
    auto newest = storeJournal("manual", "2025-01-15", 15, "M-2");
    // A generated journal of the same type never shows.
    company.db().execute("INSERT INTO journals (doc_no, doc_date, source_type, is_auto) VALUES ('A-1', '2025-12-31', 'manual', 1)", {});

    auto e = editor();
    EXPECT_FALSE(e->nextEnabled());
    EXPECT_FALSE(e->newShown());
    auto yes = [] { return true; };
    // From an unsaved new form, going back opens the newest journal of the type.
    e->goPrevious(yes);
    EXPECT_EQ(e->voucher().id, newest);
    EXPECT_TRUE(e->nextEnabled());
    EXPECT_TRUE(e->newShown());
    e->goNext(yes);
    // Reaching either end is a plain notice, not an error, and the shown journal stays.
    EXPECT_EQ(e->toast()->text, "لا قيدَ بعده");
    EXPECT_FALSE(e->toast()->error);
    e->goPrevious(yes);
    EXPECT_EQ(e->gotoText, "M-1");
    e->goPrevious(yes);
    EXPECT_EQ(e->takeToast()->text, "لا قيدَ قبله");

    e->gotoText = "99";
    e->goToNumber(yes);
    EXPECT_EQ(e->toast()->text, "لا قيدَ برقم 99");
    EXPECT_FALSE(e->toast()->error);
    e->gotoText = "A-1";
    e->goToNumber(yes);
    // A-1 exists but is generated, so the search treats it as missing. Its Latin letters are
    // wrapped in direction marks, while the plain number 99 above is not.
    EXPECT_EQ(e->takeToast()->text, "لا قيدَ برقم \u2068A-1\u2069");

    // Unsaved changes: declined keeps the form, confirmed loads.
    e->setLineNote(0, "تعديل");
    e->setLineDebitText(0, "11");
    int asked = 0;
    e->gotoText = " M-2 ";
    // Declining leaves everything alone, including the search text with its blanks, so the same
    // search can be confirmed further down.
    e->goToNumber([&] { ++asked; return false; });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(e->gotoText, " M-2 ");
    EXPECT_EQ(e->lineFields()[0].debit, "11");
    e->newJournal([&] { ++asked; return false; });
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(e->voucher().id.has_value());
    e->goToNumber([&] { ++asked; return true; });
    EXPECT_EQ(e->voucher().id, newest);
    // The search ignored the outer blanks, and the field now shows the number of the loaded
    // journal.
    EXPECT_EQ(e->gotoText, "M-2");

    e->newJournal(yes);
    EXPECT_FALSE(e->voucher().id.has_value());
    EXPECT_EQ(e->lineCount(), 5u);
    // A new journal started this way gets today's date, unlike the form emptied after a save,
    // which keeps its date.
    EXPECT_EQ(e->dateText, todayIsoDate());
    EXPECT_EQ(e->gotoText, "");
}

TEST_F(EditorFixture, AReceiptOpenedFromTheBookStaysAReceipt) {
    storeJournal("receipt", "2025-01-01", 5, "R-1");
    auto second = storeJournal("receipt", "2025-01-02", 6, "R-2");
    storeJournal("manual", "2025-01-03", 7);
    auto e = editor({.sourceType = "receipt", .journalId = second});
    // The new button stays hidden for receipts, although a manual journal on screen would show it.
    EXPECT_FALSE(e->newShown());
    auto yes = [] { return true; };
    e->goNext(yes);
    // The manual journal dated a day later is not a neighbour, because navigation stays within
    // receipts.
    EXPECT_EQ(e->takeToast()->text, "لا قيدَ بعده");
    e->goPrevious(yes);
    EXPECT_EQ(e->gotoText, "R-1");
    e->setLineDebitText(0, "8");
    e->setLineCreditText(1, "8");
    ASSERT_TRUE(e->saveJournalEntry()) << e->toast()->text;
    // Saving after navigation must carry the type of the loaded journal, or the receipt would turn
    // into a manual entry.
    EXPECT_EQ(company.db().query("SELECT source_type FROM journals WHERE doc_no = 'R-1'", {})[0].text("source_type"), "receipt");
}

TEST_F(EditorFixture, AViewerWalksAndPrintsButChangesNothing) {
    auto id = storeJournal("manual", "2025-01-01", 40);
    auto ctx = context();
    // Only viewing is granted, so the editing actions are refused while loading and printing still
    // work.
    ctx.hasPermission = [](std::string_view key) { return key == "journals.view"; };
    JournalEditorState e(&company.db(), ctx, {.sourceType = "manual", .journalId = id});
    e.start();
    EXPECT_FALSE(e.saveEnabled());
    EXPECT_FALSE(e.addLineEnabled());
    EXPECT_TRUE(e.printEnabled());
    EXPECT_FALSE(e.balanceKey().has_value());
    EXPECT_FALSE(e.balanceEnabled());
    const auto lines = e.lineCount();
    e.addLine();
    // The call itself does nothing without the right, so the lock does not rest on the button
    // alone. The account set below is ignored in the same way.
    EXPECT_EQ(e.lineCount(), lines);
    e.setLineAccount(0, account("1321"));
    EXPECT_EQ(e.voucher().lines[0].account_id, company.id("1311"));
    // Index 3 is one of the two blank lines added after the two stored ones, so the printed sheet
    // still has its lines.
    e.removeLine(3);  // deletion stays usable
    EXPECT_EQ(e.lineCount(), lines - 1);

    auto sheet = e.printJournalEntry();
    EXPECT_EQ(sheet.title, "سند قيد");
    EXPECT_EQ(sheet.number, "1");
    EXPECT_EQ(sheet.type, "قيد اليومية");
    // The blank line left on screen is not printed.
    ASSERT_EQ(sheet.lines.size(), 2u);
    EXPECT_EQ(sheet.lines[0].accountCode, "1311");
    EXPECT_EQ(sheet.signatures, (std::vector<std::string>{"المحاسب", "المدير المالي", "المدير العام"}));
    EXPECT_FALSE(e.saveJournalEntry());
    EXPECT_EQ(e.toast()->text, kNoJournalsEditRight);
}

TEST_F(EditorFixture, DeleteNeedsTwoLinesAndTheHeaderCostCentreReachesEveryLine) {
    auto e = editor();
    while (e->lineCount() > 1) e->removeLine(0);
    EXPECT_FALSE(e->deleteLineEnabled());
    // The last remaining line cannot be removed, so the form does not end up without lines.
    e->removeLine(0);
    EXPECT_EQ(e->lineCount(), 1u);
    e->addLine();
    EXPECT_TRUE(e->deleteLineEnabled());
    // Texts and voucher lines are matched by index, so adding and removing must keep both lists
    // the same length.
    EXPECT_EQ(e->lineFields().size(), 2u);

    // Stored before the second editor starts, so that the editor has a cost centre to offer.
    auto centre = company.db().execute("INSERT INTO cost_centers (code, name) VALUES ('1', 'الإدارة')", {});
    auto f = editor();
    EXPECT_TRUE(f->costCenterShown());
    f->setHeaderCostCenter(centre);
    // The header choice is written to blank lines too, so a line filled in later already carries
    // it.
    for (const auto& l : f->voucher().lines) EXPECT_EQ(l.cost_center_id, centre);
    EXPECT_EQ(f->headerCostCenter(), centre);
}

TEST_F(EditorFixture, AFailedWriteKeepsTheEntriesAndClearsTheSavingFlag) {
    auto id = storeJournal("manual", "2025-01-01", 40);
    auto e = editor({.sourceType = "manual", .journalId = id});
    // Deleted from another device while this editor shows it.
    JournalService(&company.db(), context()).deleteJournal(id);
    e->setLineDebitText(0, "45");
    e->setLineCreditText(1, "45");
    // The update finds no row. It must fail rather than insert, because saving again would
    // otherwise bring back a journal that someone else deleted.
    EXPECT_FALSE(e->saveJournalEntry());
    EXPECT_TRUE(e->toast()->error);
    EXPECT_EQ(e->toast()->text, "القيد غير موجود — حُذف من جهاز آخر");
    EXPECT_FALSE(e->saving());
    EXPECT_EQ(e->voucher().id, id);
    EXPECT_EQ(e->lineFields()[0].debit, "45");
    // The form still counts as changed, so navigating away would ask before dropping the entries.
    EXPECT_TRUE(e->hasUnsavedChanges());
    EXPECT_EQ(count("SELECT COUNT(*) FROM journals"), 0);
}

TEST_F(EditorFixture, AFailingRefreshAfterTheSaveIsReportedWithoutInvitingASecondSave) {
    // The callback runs after the journal has been written, so its exception cannot undo the save.
    // It must not escape either, and shows up as an error toast.
    auto e = editor({.sourceType = "manual", .onSaved = [] { throw std::runtime_error("تعذّر تحديث الدفتر"); }});
    fill(*e, 0, account("1311"), 30, 0);
    fill(*e, 1, account("411"), 0, 30);
    e->saveJournalEntry();
    EXPECT_TRUE(e->toast()->error);
    EXPECT_EQ(e->toast()->text, "تعذّر تحديث الدفتر");
    EXPECT_EQ(count("SELECT COUNT(*) FROM journals"), 1);
    // The form has been emptied despite the error, so pressing save again would not store the same
    // journal twice.
    EXPECT_FALSE(e->hasUnsavedChanges());
    EXPECT_FALSE(e->printEnabled());
}

TEST_F(EditorFixture, WithoutADatabaseEveryUseSaysSo) {
    JournalEditorState e(nullptr, context(), {.sourceType = "manual", .journalId = 3});
    // Starting without a database must not throw; the problem is reported through the toast, and
    // later navigation reports it again.
    e.start();
    ASSERT_TRUE(e.toast());
    EXPECT_EQ(e.takeToast()->text, "DbException: لا يوجد اتصال بقاعدة البيانات");
    e.goPrevious([] { return true; });
    EXPECT_EQ(e.toast()->text, "DbException: لا يوجد اتصال بقاعدة البيانات");
}

TEST_F(EditorFixture, AJournalThatNoLongerExistsOpensAsBlankLines) {
    auto e = editor({.sourceType = "manual", .journalId = 999});
    // With no id the form acts as a new journal, so a save would not look for number 999.
    EXPECT_FALSE(e->voucher().id.has_value());
    EXPECT_EQ(e->lineCount(), 5u);
    EXPECT_FALSE(e->hasUnsavedChanges());
}

TEST_F(EditorFixture, FindingByNumberTakesTheNewestNonGeneratedJournalOfTheTypeInTheBranch) {
    company.db().execute("INSERT INTO branches (id, code, name) VALUES (1, 'B1', 'الرئيسي'), (2, 'B2', 'الفرع')", {});
    // Gives each journal the same number 7, so that date, type, generated flag and branch decide
    // which one is found. An empty Value stores no branch.
    auto ins = [&](const char* date, const char* type, int isAuto, Value branch) {
        return company.db().execute(
            "INSERT INTO journals (doc_no, doc_date, source_type, is_auto, branch_id) VALUES ('7', ?, ?, ?, ?)",
            {date, type, isAuto, branch});
    };
    auto older = ins("2025-01-01", "manual", 0, Value());
    auto newer = ins("2025-02-01", "manual", 0, Value(std::int64_t{1}));
    ins("2025-03-01", "manual", 1, Value());
    ins("2025-04-01", "opening", 0, Value());
    auto otherBranch = ins("2025-05-01", "manual", 0, Value(std::int64_t{2}));
    struct Case {
        const char* branch;
        std::optional<std::int64_t> expected;
    };
    // Without a branch setting each branch counts, so the newest manual one from May wins. Branch
    // 1 sees its own and the branchless ones, giving February. Branch 3 has none of its own and
    // falls back to the branchless January one. The generated March and opening April journals are
    // passed over.
    const Case cases[] = {{"", otherBranch}, {"1", newer}, {"3", older}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.branch);
        JournalService s(&company.db(), context({{"branch.id", c.branch}}));
        // Blanks around the number are ignored, and a type with no such number gives an empty
        // result instead of a journal of another type.
        EXPECT_EQ(s.findJournalIdByNumber("manual", " 7 "), c.expected);
        EXPECT_EQ(s.findJournalIdByNumber("receipt", "7"), std::nullopt);
    }
}

}  // namespace
}  // namespace tesvar
