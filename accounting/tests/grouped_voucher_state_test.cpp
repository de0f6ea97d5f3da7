/*
 * Saves grouped vouchers, receipts and payments of several lines, on a test company and checks
 * what a save leaves behind: journal lines, numbers, invoice collections, audit entries and the
 * message shown. The fixture builds the chart and partners, makeState starts a form whose audit
 * and toast callbacks write into the fixture's own members, and fillLine types into it. Tests then
 * read the tables back through linesOf, collectionsOf and lastJournal. Two parameterised suites
 * cover saves that succeed and saves that are refused; the other tests cover settlement of open
 * invoices, rollback, editing of the lines and rounding.
 */
#include <gtest/gtest.h>

#include <set>

#include "accounting/common/amounts.h"
#include "accounting/ledger/account_service.h"
#include "accounting/tests/company_fixture.h"
#include "accounting/vouchers/grouped_voucher_state.h"
#include "database/schema/document_numbering.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// Messages in the order shown, each with its error flag. last() gives an empty string when nothing
// was shown, because back() on an empty vector is undefined.
struct Toasts {
    std::vector<std::pair<std::string, bool>> seen;
    std::string last() const { return seen.empty() ? std::string() : seen.back().first; }
};

// A journal line as read back from the database. The defaulted comparison takes the doubles
// exactly, without a tolerance, so expected amounts must equal the stored ones to the last bit.
struct StoredLine {
    std::string code;
    double debit, credit;
    std::string description;
    bool operator==(const StoredLine&) const = default;
};
// GoogleTest finds this operator by argument lookup and prints the lines of a failed comparison
// with it; without it a failure would show raw bytes.
std::ostream& operator<<(std::ostream& os, const StoredLine& l) {
    return os << "{" << l.code << " " << l.debit << "/" << l.credit << " \"" << l.description << "\"}";
}

// A company with the standard chart, two customers with their own accounts and a vendor.
class GroupedVoucherTest : public ::testing::Test {
public:
    // Order matters: the new accounts refer to 121 and 221, which come with the standard chart,
    // and the partners refer to the accounts added just before them.
    GroupedVoucherTest() {
        company.addStandardChart();
        company.addAccount("1211", "العميل أ", "121");
        company.addAccount("1212", "العميل ب", "121");
        company.addAccount("2211", "المورد أ", "221", "liability");
        customerA = company.addPartner("C1", "customer", "1211");
        customerB = company.addPartner("C2", "customer", "1212");
        vendorA = company.addPartner("V1", "vendor", "2211");
    }

    // Replaces the audit callback of the context it is given. Both callbacks capture the fixture,
    // so the form must not outlive it; a unique_ptr local to the test body is gone before the
    // fixture is destroyed.
    std::unique_ptr<GroupedVoucherState> makeState(bool receipt, LedgerContext context) {
        // Entries are kept as action/entity/id, such as save_voucher/journals/7, with 0 where no
        // id was given.
        context.audit = [this](std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                               std::string_view) { audits.push_back(std::string(action) + "/" + std::string(entity) + "/" +
                                                                    std::to_string(id.value_or(0))); };
        // With this runner the tests look at the outcome on the line after a save, with no
        // waiting.
        auto s = std::make_unique<GroupedVoucherState>(
            &company.db(), std::move(context), receipt, std::nullopt, syncBackgroundRunner(),
            [this](const std::string& text, bool error) { toasts.seen.emplace_back(text, error); });
        // Started before it is handed out, so a test finds the cash account and the number
        // previews already filled in.
        s->start();
        return s;
    }
    std::unique_ptr<GroupedVoucherState> makeState(bool receipt) { return makeState(receipt, company.context()); }

    // The result is dereferenced unchecked, so the code must exist in the chart.
    Account account(const std::string& code) { return *AccountService(&company.db(), company.context()).findAccountByCode(code); }

    // Writes all four fields, so a rate or note left out is set to empty text. Amount and rate are
    // passed as the user types them. The line must already exist; a new form has five, numbered
    // here from 0.
    void fillLine(GroupedVoucherState& s, std::size_t i, const std::string& code, const std::string& amount,
                  const std::string& rate = {}, const std::string& note = {}) {
        s.setLineAccount(i, account(code));
        s.setLineAmount(i, amount);
        s.setLineTaxRate(i, rate);
        s.setLineNote(i, note);
    }

    std::vector<StoredLine> linesOf(std::int64_t journalId) {
        std::vector<StoredLine> out;
        // Sorted by line_no because the expected lines are compared by position.
        for (const auto& r : company.db().query(
                 "SELECT a.code, jl.debit, jl.credit, jl.description FROM journal_lines jl JOIN accounts a ON a.id = "
                 "jl.account_id WHERE journal_id = ? ORDER BY line_no",
                 {journalId}))
            out.push_back({r.text("code"), toDoubleOrZero(r["debit"]), toDoubleOrZero(r["credit"]), r.text("description")});
        return out;
    }
    // Gives 0 when there is no journal yet, so an id above 0 means that a journal was written.
    std::int64_t lastJournal() { return queryInt(company.db(), "SELECT COALESCE(MAX(id), 0) FROM journals"); }

    // The document number is made from the date, so two invoices of one day share it; tests tell
    // invoices apart by the returned id.
    std::int64_t addInvoice(std::int64_t partner, const std::string& kind, const std::string& date, double net,
                            const std::string& buyerName = {}) {
        return company.addCreditInvoice(
            {.kind = kind, .docNo = "INV-" + date, .date = date, .partnerId = partner, .net = net, .buyerName = buyerName});
    }
    // Keyed by invoice, so a second row for the same invoice would replace the first amount rather
    // than add to it.
    std::map<std::int64_t, double> collectionsOf(std::int64_t journalId) {
        std::map<std::int64_t, double> out;
        for (const auto& r : company.db().query("SELECT invoice_id, amount FROM invoice_collections WHERE journal_id = ?", {journalId}))
            out[toIntOrZero(r["invoice_id"])] = toDoubleOrZero(r["amount"]);
        return out;
    }

    CompanyFile company;
    std::int64_t customerA = 0, customerB = 0, vendorA = 0;
    Toasts toasts;
    std::vector<std::string> audits;
};

// One kind of voucher with the journal lines it must give, in line_no order. The test types the
// same form for both kinds, so only the expected lines show the difference.
struct GroupedCase {
    // Becomes the end of the test's name, so it must be unique in the suite and made of letters,
    // digits or underscores.
    std::string name;
    bool receipt;
    std::vector<StoredLine> expected;
    std::string sequence;
};

class GroupedVoucherLines : public GroupedVoucherTest, public ::testing::WithParamInterface<GroupedCase> {};

TEST_P(GroupedVoucherLines, OneJournalWithTheVatSplitOutOfEachLine) {
    const auto& p = GetParam();
    auto s = makeState(p.receipt);
    ASSERT_TRUE(s->cashAccount());
    // The test sets no cash account: the form proposes 1311 by itself.
    EXPECT_EQ(s->cashAccount()->code, "1311");
    EXPECT_EQ(s->nextVoucherNumber(), "1");
    // The typed amount includes its tax: 115 / 1.15 = 100 goes to the account and the other 15 to
    // the VAT account. The next line has no rate and goes over whole, so cash moves by 115 + 200 =
    // 315.
    fillLine(*s, 0, "1211", "115", "15", "دفعة أ");
    // Typed without a note, so its journal line takes the voucher's description.
    fillLine(*s, 1, "1212", "200");
    s->description = "تحصيلات اليوم";
    ASSERT_TRUE(s->saveGroupedVoucherForm());
    const auto id = lastJournal();
    // Stops here when nothing was saved, since the header read below takes row 0 without checking.
    // The printed message then tells why the save was refused.
    ASSERT_GT(id, 0) << toasts.last();
    EXPECT_EQ(linesOf(id), p.expected);
    auto header = company.db().query("SELECT source_type, doc_no, entry_no, is_auto, description FROM journals WHERE id = ?", {id});
    EXPECT_EQ(header[0].text("source_type"), p.receipt ? "receipt" : "payment");
    EXPECT_EQ(header[0].text("doc_no"), "1");
    EXPECT_EQ(header[0].text("entry_no"), "1");
    EXPECT_EQ(header[0].text("description"), "تحصيلات اليوم");
    // The first number is the voucher's and the second its journal entry's; they come from
    // separate sequences and are both 1 in a new company.
    EXPECT_EQ(toasts.last(), "تم حفظ السند رقم 1 — قيده رقم 1");
    EXPECT_FALSE(toasts.seen.back().second);
    // Only the presence of this entry is checked, so further audit entries do not fail the test.
    EXPECT_NE(std::find(audits.begin(), audits.end(), "save_voucher/journals/" + std::to_string(id)), audits.end());
    // Ready for the next voucher: five blank lines, no description, the same cash account and date, and
    // the previews moved on.
    EXPECT_EQ(s->lines().size(), 5u);
    for (const auto& l : s->lines()) EXPECT_TRUE(l.blank());
    EXPECT_TRUE(s->description.empty());
    EXPECT_EQ(s->cashAccount()->code, "1311");
    EXPECT_EQ(s->nextVoucherNumber(), "2");
    EXPECT_EQ(s->nextEntryNumber(), "2");
    EXPECT_FALSE(s->saving());
    // The cleared form counts as unchanged, although the save has just emptied its fields.
    EXPECT_FALSE(s->hasUnsavedChanges());
}

// The two kinds mirror each other, with debits before credits. A receipt starts with cash debited
// for the total and credits the lines, with tax on 224; a payment debits the lines, with tax on
// 124, and ends with cash credited. A tax line follows the line it was split from and carries that
// line's note after its own prefix.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GroupedVoucherLines,
    ::testing::Values(GroupedCase{"receipt",
                                  true,
                                  {{"1311", 315, 0, "تحصيلات اليوم"},
                                   {"1211", 0, 100, "دفعة أ"},
                                   {"224", 0, 15, "ضريبة مستحقّة: دفعة أ"},
                                   {"1212", 0, 200, "تحصيلات اليوم"}},
                                  "receipt"},
                      GroupedCase{"payment",
                                  false,
                                  {{"1211", 100, 0, "دفعة أ"},
                                   {"124", 15, 0, "ضريبة مدخلات: دفعة أ"},
                                   {"1212", 200, 0, "تحصيلات اليوم"},
                                   {"1311", 0, 315, "تحصيلات اليوم"}},
                                  "payment"}),
    [](const auto& info) { return info.param.name; });

// One reason to refuse a save. The settings and the right go into the context before the form
// exists, and fill then works on the started form.
struct RefusalCase {
    std::string name;
    // Gets the fixture as well as the form, because fillLine looks accounts up in the company's
    // database.
    std::function<void(GroupedVoucherTest&, GroupedVoucherState&)> fill;
    std::string message;
    std::map<std::string, std::string> settings{};
    bool withoutRight = false;
};

class GroupedVoucherRefusals : public GroupedVoucherTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(GroupedVoucherRefusals, RefusesWithItsTextAndWritesNothing) {
    const auto& p = GetParam();
    LedgerContext context = company.context(p.settings);
    // Denies this one key and grants all others, so no other missing right can cause the refusal.
    if (p.withoutRight) context.hasPermission = [](std::string_view key) { return key != "vouchers.edit"; };
    auto s = makeState(true, context);
    p.fill(*this, *s);
    // Taken after filling and just before the save, so a difference can come only from the save.
    const std::string before = company.dump();
    s->saveGroupedVoucherForm();
    EXPECT_EQ(toasts.last(), p.message);
    ASSERT_FALSE(toasts.seen.empty());
    EXPECT_TRUE(toasts.seen.back().second);
    EXPECT_EQ(company.dump(), before);
    EXPECT_FALSE(s->saving());
    // The form keeps what the user typed.
    EXPECT_TRUE(s->hasUnsavedChanges());
    // A refused voucher gives its numbers back: the next one still gets the first.
    EXPECT_EQ(DocumentNumbering(company.db(), {}).previewDocumentNumber("receipt"), "1");
}

// Apart from the case about having no valid line, each form has a proper first line, so the
// refusal comes from the one thing the case changes.
INSTANTIATE_TEST_SUITE_P(
    Checks, GroupedVoucherRefusals,
    ::testing::Values(
        RefusalCase{"NoCashAccount",
                    [](GroupedVoucherTest& t, GroupedVoucherState& s) {
                        s.setCashAccount(std::nullopt);
                        t.fillLine(s, 0, "1211", "100");
                    },
                    "حدّد حساب الصندوق أو المصرف"},
        RefusalCase{"NoValidLineWhateverTheHalfFilledOnes",
                    [](GroupedVoucherTest&, GroupedVoucherState& s) {
                        s.setLineAmount(0, "5");
                        s.description = "x";
                    },
                    "أدخل سطراً واحداً على الأقل بحسابه ومبلغه"},
        RefusalCase{"AccountWithAlmostNoAmount",
                    [](GroupedVoucherTest& t, GroupedVoucherState& s) {
                        t.fillLine(s, 0, "1211", "100");
                        t.fillLine(s, 1, "1212", "0.004");
                    },
                    "السطر 2 ناقص — الحساب والمبلغ معاً، أو احذفه"},
        RefusalCase{"AmountWithoutAccount",
                    [](GroupedVoucherTest& t, GroupedVoucherState& s) {
                        t.fillLine(s, 0, "1211", "100");
                        // The three lines after this one are blank and raise no complaint; only a
                        // line filled in part does.
                        s.setLineAmount(1, "5");
                    },
                    "السطر 2 ناقص — الحساب والمبلغ معاً، أو احذفه"},
        RefusalCase{"NegativeAmountIsHalfFilled",
                    [](GroupedVoucherTest& t, GroupedVoucherState& s) {
                        t.fillLine(s, 0, "1211", "100");
                        // A minus sign does not turn the line to the other side of the entry; the
                        // amount counts as missing.
                        t.fillLine(s, 1, "1212", "-20");
                    },
                    "السطر 2 ناقص — الحساب والمبلغ معاً، أو احذفه"},
        RefusalCase{"UnreadableDate",
                    [](GroupedVoucherTest& t, GroupedVoucherState& s) {
                        t.fillLine(s, 0, "1211", "100");
                        // February has no 31st day. The message repeats the date as it was typed.
                        s.dateText = "31/2/2025";
                    },
                    invalidDateMessage("31/2/2025")},
        RefusalCase{"LockedPeriod",
                    [](GroupedVoucherTest& t, GroupedVoucherState& s) {
                        t.fillLine(s, 0, "1211", "100");
                        // The lock date belongs to the locked period: a voucher dated on that very
                        // day is refused.
                        s.dateText = "2025-03-31";
                    },
                    "التاريخ ضمن فترة مثبّتة — لا يمكن الحفظ",
                    {{"system.lock_date", "2025-03-31"}}},
        RefusalCase{"WithoutTheVoucherRight",
                    [](GroupedVoucherTest& t, GroupedVoucherState& s) { t.fillLine(s, 0, "1211", "100"); },
                    "لا تملك صلاحية سندات القبض والدفع", {}, true},
        RefusalCase{"RateWithoutVatAccount",
                    [](GroupedVoucherTest& t, GroupedVoucherState& s) { t.fillLine(s, 0, "1211", "115", "15"); },
                    "حدّد حساب ضريبة المخرجات في الإعدادات قبل سندٍ بضريبة",
                    {{"acc.vat_sales", "2249"}}},
        RefusalCase{"CashAccountOnALine",
                    [](GroupedVoucherTest& t, GroupedVoucherState& s) {
                        t.fillLine(s, 0, "1211", "100");
                        // 1311 is the cash account the form proposes, so this line would put the
                        // same account on both sides of the voucher.
                        t.fillLine(s, 1, "1311", "50");
                    },
                    "حساب الصندوق لا يكون طرفاً في سطرٍ من أسطر سنده"}),
    [](const auto& info) { return info.param.name; });

TEST_F(GroupedVoucherTest, DateIsStoredAndShownInItsNormalForm) {
    auto s = makeState(true);
    // The thousands separator is accepted: the text is read as 1250.5.
    fillLine(*s, 0, "1211", "1,250.50");
    // Read day first, as 5 March, and stored as 2025-03-05.
    s->dateText = "5/3/2025";
    EXPECT_EQ(s->totalText(), "المجموع: 1,250.50");
    ASSERT_TRUE(s->saveGroupedVoucherForm());
    EXPECT_EQ(s->dateText, "2025-03-05");
    const auto id = lastJournal();
    EXPECT_EQ(company.db().query("SELECT doc_date FROM journals WHERE id = ?", {id})[0].text("doc_date"), "2025-03-05");
    // With neither description nor note, the cash line gets a standard text for the voucher's
    // kind. The extra parentheses keep the macro from splitting its arguments at the commas inside
    // the braces.
    EXPECT_EQ(linesOf(id)[0], (StoredLine{"1311", 1250.5, 0, "سند قبض مجمع"}));
}

// A line settles its partner's open invoices with what its counter account receives (net of VAT), oldest
// first; an account that carries a walk-in buyer's invoice settles nothing.
TEST_F(GroupedVoucherTest, SettlesOpenInvoicesWithWhatTheCounterAccountReceives) {
    const auto older = addInvoice(customerA, "sale", "2025-01-10", 300);
    const auto newer = addInvoice(customerA, "sale", "2025-02-01", 400);
    const auto taxed = addInvoice(customerB, "sale", "2025-01-05", 500);
    const auto walkIn = company.addPartner("C3", "customer", "121");
    addInvoice(walkIn, "sale", "2025-01-01", 90, "مشترٍ نقدي");
    addInvoice(vendorA, "purchase", "2025-01-01", 1000);  // a receipt never settles purchase invoices
    auto s = makeState(true);
    // 500 pays the older invoice's 300 in full and then 200 of the newer one, which keeps 200
    // open.
    fillLine(*s, 0, "1211", "500");
    // Only the net 115 / 1.15 = 100 reaches the customer's account, so 100 of the 500 is settled
    // and the 15 of tax settles nothing.
    fillLine(*s, 1, "1212", "115", "15");
    fillLine(*s, 2, "121", "60");
    // Worked out from the form before it is saved; the rows stored by the save must match it.
    const InvoiceAllocation plan = groupedVoucherAllocationPlan(*s);
    EXPECT_EQ(plan, (InvoiceAllocation{{older, 300}, {newer, 200}, {taxed, 100}}));
    ASSERT_TRUE(s->saveGroupedVoucherForm());
    const auto id = lastJournal();
    EXPECT_EQ(collectionsOf(id), (std::map<std::int64_t, double>{{older, 300}, {newer, 200}, {taxed, 100}}));
}

TEST_F(GroupedVoucherTest, PaymentSettlesPurchaseInvoicesOfTheVendor) {
    const auto bill = addInvoice(vendorA, "purchase", "2025-01-01", 250);
    addInvoice(vendorA, "sale", "2025-01-01", 100);
    auto s = makeState(false);
    // More than the account owes: the 250 above the settled 150 gets no collection row, and the
    // save still goes through.
    fillLine(*s, 0, "2211", "400");
    ASSERT_TRUE(s->saveGroupedVoucherForm());
    // The sale is never settled by a payment, but it nets against the bill on the vendor's account: only the
    // 150 the account still owes is settled.
    EXPECT_EQ(collectionsOf(lastJournal()), (std::map<std::int64_t, double>{{bill, 150}}));
}

// A failure after the journal is written, inside the same transaction, keeps nothing: no journal, no
// collections, and the numbers come back.
TEST_F(GroupedVoucherTest, AFailedSaveKeepsNeitherJournalNorCollections) {
    // The voucher needs an open invoice to settle, otherwise no collection would be inserted and
    // the trigger below would not fire.
    addInvoice(customerA, "sale", "2025-01-10", 300);
    const auto journalsBefore = lastJournal();
    // Makes SQLite refuse the insert of a collection, a step that comes after the journal has been
    // written.
    company.db().execute(
        "CREATE TRIGGER refuse_collections BEFORE INSERT ON invoice_collections BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    auto s = makeState(true);
    fillLine(*s, 0, "1211", "100");
    s->saveGroupedVoucherForm();
    EXPECT_TRUE(toasts.seen.back().second);
    EXPECT_EQ(lastJournal(), journalsBefore);
    EXPECT_EQ(DocumentNumbering(company.db(), {}).previewDocumentNumber("receipt"), "1");
    // The journal has a sequence of its own beside the receipt's, and both must be back at 1.
    EXPECT_EQ(DocumentNumbering(company.db(), {}).previewDocumentNumber("journal"), "1");
    EXPECT_TRUE(s->hasUnsavedChanges());
}

// What an invoice still owes: its net total less the paid amount, the collections of journals that still
// exist and the returns made against it; settled, unposted and other partners' invoices are not open.
TEST_F(GroupedVoucherTest, OpenInvoicesOweWhatIsLeftAfterPaymentsCollectionsAndReturns) {
    const auto open = addInvoice(customerA, "sale", "2025-01-10", 1000);
    company.db().execute("UPDATE invoices SET paid_amount = 200 WHERE id = ?", {open});
    const auto journal = company.db().execute(
        "INSERT INTO journals (doc_no, doc_date, source_type) VALUES ('R-1', '2025-01-11', 'receipt')");
    company.db().execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount, doc_date, created_at) VALUES (?, ?, 300, '', '')",
                         {open, journal});
    // A collection whose journal was deleted settles nothing any more.
    company.db().execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount, doc_date, created_at) VALUES (?, 9999, 50, '', '')",
                         {open});
    // The return is tied to its sale by source_doc_id, and that is how its 100 lowers this invoice
    // and no other.
    company.db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, partner_id, net_total, is_posted, source_doc_id) VALUES ('SR', 'sale_return', "
        "'2025-01-12', ?, 100, 1, ?)",
        {customerA, open});
    const auto settled = addInvoice(customerA, "sale", "2025-01-05", 80);
    company.db().execute("UPDATE invoices SET paid_amount = 80 WHERE id = ?", {settled});
    const auto draft = addInvoice(customerA, "sale", "2025-01-06", 70);
    // An unposted invoice is left out although its 70 is wholly unpaid.
    company.db().execute("UPDATE invoices SET is_posted = 0 WHERE id = ?", {draft});
    const auto phoned = addInvoice(customerA, "sale", "2025-02-01", 40);
    // A phone number alone, without a buyer name, is enough to mark an invoice as a walk-in
    // buyer's.
    company.db().execute("UPDATE invoices SET buyer_phone = '0500000000' WHERE id = ?", {phoned});
    addInvoice(customerB, "sale", "2025-01-01", 500);

    Rows rows = listCreditInvoices(company.db(), false, company.id("1211"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(toIntOrZero(rows[0]["id"]), phoned) << "newest first";
    EXPECT_TRUE(isWalkInInvoiceRow(rows[0]));
    EXPECT_EQ(toIntOrZero(rows[1]["id"]), open);
    // 1000 less 200 paid, 300 collected and 100 returned leaves 400. Counting the 50 whose journal
    // 9999 does not exist would give 350.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[1]["remaining"]), 400);
    EXPECT_FALSE(isWalkInInvoiceRow(rows[1]));
    // The same account on the purchase side: the customer has sales only, so nothing is listed.
    EXPECT_TRUE(listCreditInvoices(company.db(), true, company.id("1211")).empty());
}

// An invoice is open while it owes a halala or more, rounded as the ledger rounds: an open amount of exactly
// half a halala is a halala, also when it is the difference 100.005 − 100, which binary leaves just below it;
// a quarter of a halala is settled.
TEST_F(GroupedVoucherTest, AnInvoiceIsOpenFromOneHalala) {
    const auto oneHalala = addInvoice(customerA, "sale", "2025-01-01", 100.01);
    company.db().execute("UPDATE invoices SET paid_amount = 100 WHERE id = ?", {oneHalala});
    const auto halfTyped = addInvoice(customerA, "sale", "2025-01-02", 100.005);
    company.db().execute("UPDATE invoices SET paid_amount = 100 WHERE id = ?", {halfTyped});
    const auto halfExact = addInvoice(customerA, "sale", "2025-01-03", 0.005);
    // Leaves 0.0025 open after the payment below, which rounds to 0.00, so this id is missing from
    // the expected set.
    const auto quarter = addInvoice(customerA, "sale", "2025-01-04", 100.0025);
    company.db().execute("UPDATE invoices SET paid_amount = 100 WHERE id = ?", {quarter});
    std::set<std::int64_t> open;
    for (const Row& r : listCreditInvoices(company.db(), false, company.id("1211"))) open.insert(toIntOrZero(r["id"]));
    EXPECT_EQ(open, (std::set<std::int64_t>{oneHalala, halfTyped, halfExact}));
}

// Money settled outside vouchers (a manual journal crediting the customer) lowers what each of his invoices
// can still be settled with: never more than his account shows, and nothing once it shows nothing.
TEST_F(GroupedVoucherTest, AnInvoiceOwesNoMoreThanThePartnersAccountShows) {
    const auto older = addInvoice(customerA, "sale", "2025-01-01", 500);
    const auto newer = addInvoice(customerA, "sale", "2025-01-02", 300);
    // Reads the list again on each call, so that every change to the journals or the partner shows
    // up.
    const auto remainingOf = [&] {
        std::map<std::int64_t, double> out;
        for (const Row& r : listCreditInvoices(company.db(), false, company.id("1211")))
            out[toIntOrZero(r["id"])] = toDoubleOrZero(r["remaining"]);
        return out;
    };
    EXPECT_EQ(remainingOf(), (std::map<std::int64_t, double>{{older, 500}, {newer, 300}}));
    const auto manual = company.db().execute(
        "INSERT INTO journals (doc_no, doc_date, source_type) VALUES ('M-1', '2025-01-03', 'manual')");
    company.db().execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (?, ?, 0, 600)",
                         {manual, company.id("1211")});
    // The account now shows 800 − 600 = 200, and that limit applies to each invoice by itself:
    // both the 500 and the 300 come down to 200. It is not shared out between them.
    EXPECT_EQ(remainingOf(), (std::map<std::int64_t, double>{{older, 200}, {newer, 200}}));
    // 800 − 800 leaves nothing on the account, so both invoices drop out of the list although
    // neither has been paid or collected.
    company.db().execute("UPDATE journal_lines SET credit = 800 WHERE journal_id = ?", {manual});
    EXPECT_TRUE(remainingOf().empty());
    // The walk-in customer's account mixes many buyers: his invoices keep their own open amounts.
    company.db().execute("UPDATE partners SET is_retail = 1 WHERE id = ?", {customerA});
    // The account still shows nothing here, yet the full 500 and 300 are back, because the limit
    // no longer applies to this partner.
    EXPECT_EQ(remainingOf(), (std::map<std::int64_t, double>{{older, 500}, {newer, 300}}));
}

TEST_F(GroupedVoucherTest, LinesGridEditing) {
    auto s = makeState(true);
    ASSERT_EQ(s->lines().size(), 5u);
    EXPECT_FALSE(s->hasUnsavedChanges());
    // Index 4 is the last of the five lines, which is what makes the form grow.
    s->setLineAccount(4, account("1211"));
    EXPECT_EQ(s->lines().size(), 6u) << "picking an account on the last line appends a blank one";
    EXPECT_TRUE(s->hasUnsavedChanges());
    EXPECT_EQ(GroupedVoucherState::lineAccountText(s->lines()[4]), "1211 - العميل أ");
    EXPECT_EQ(GroupedVoucherState::lineAccountText(s->lines()[0]), "يرجى الاختيار");
    // Five removals take the lines in front of the appended blank one; the sixth removes the only
    // line left.
    for (int i = 0; i < 6; ++i) s->removeLine(0);
    ASSERT_EQ(s->lines().size(), 1u) << "deleting the only line leaves one blank line";
    EXPECT_TRUE(s->lines()[0].blank());
    // The test asks only that the counter rises, not by how much.
    const int before = s->changeCounter();
    s->setLineAmount(0, "115");
    EXPECT_GT(s->changeCounter(), before);
    s->setLineAccount(0, account("1211"));
    s->setLineTaxRate(0, "15");
    // Picking an account on the only line has appended a blank one again; the count leaves it out.
    EXPECT_EQ(s->lineCountText(), "عدد الأسطر: 1");
    EXPECT_EQ(s->totalText(), "المجموع: 115.00");
    // The tax is contained in the total of 115 and not added to it: 115 − 100 = 15.
    EXPECT_EQ(s->taxText(), std::optional<std::string>("منها ضريبة: 15.00"));
    s->setLineTaxRate(0, "");
    // Without a rate there is no tax text at all, rather than one showing 0.00.
    EXPECT_FALSE(s->taxText());
    EXPECT_EQ(s->entryText(), "القيد: من حـ/ الصندوق بالمجموع  إلى حـ/ كل سطر بمبلغه");
}

// The amount is rounded first, then the net, and the tax is whatever remains. 100 at 15% gives
// 86.96 net and 13.04 tax; 33.333 at 5% becomes 33.33, with 31.74 net and 1.59 tax; 0.01 at 15%
// stays 0.01 net with no tax. 1.005 and 2.675 lie just below the half in binary and must still
// round up.
TEST(GroupedVoucherRounding, NetAndTaxAlwaysAddUpToTheRoundedAmount) {
    struct Case {
        double amount, rate, net;
    } cases[] = {{115, 15, 100}, {100, 15, 86.96}, {0.01, 15, 0.01}, {1250.5, 0, 1250.5}, {33.333, 5, 31.74},
                 {1.005, 0, 1.01}, {2.675, 0, 2.68}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(groupedLineNet(c.amount, c.rate), c.net) << c.amount << " @ " << c.rate;
        // Compared in whole halalas, because sums of doubles such as 86.96 + 13.04 need not be
        // exact.
        EXPECT_EQ(toHalalas(roundToCents(c.amount)), toHalalas(groupedLineNet(c.amount, c.rate)) +
                                                       toHalalas(roundToCents(roundToCents(c.amount) - groupedLineNet(c.amount, c.rate))));
    }
}

}  // namespace
}  // namespace tesvar
