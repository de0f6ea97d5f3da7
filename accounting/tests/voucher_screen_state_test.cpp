/*
 * Tests the voucher form from typing to posting, for receipts, payments and expenses. A state is
 * built and started, a counter account is chosen, which brings up the partner's open invoices, and
 * amount, discount and VAT rate then decide how much of them is settled. Saving posts a journal
 * and writes the collections, and the tests read both back with SQL to see that they agree. A
 * refused save must leave the database and the typed form as they were. The fixtures supply the
 * company, the invoices and the audit record that the tests share.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "accounting/common/amounts.h"
#include "accounting/ledger/account_service.h"
#include "accounting/tests/company_fixture.h"
#include "accounting/vouchers/voucher_screen_state.h"
#include "core/dates/dates.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// A company with the standard chart, a customer and a vendor with their accounts, and helpers for invoices.
struct VoucherCompany {
    // States made by state() hold a pointer to this file's database, so the company has to outlive
    // them.
    CompanyFile file;
    std::int64_t customer = 0, vendor = 0;
    // Filled by the callback set in context(), one "action/entity/id" entry per call, with "-"
    // when there is no id.
    std::vector<std::string> audit;

    // Each partner is tied to an account by its code, so the accounts are added first. The voucher
    // tests reach a partner by choosing that account, for example 121001 for the customer.
    VoucherCompany() {
        file.addStandardChart();
        file.addAccount("121001", "زبون أول", "121");
        file.addAccount("221001", "مورّد أول", "221", "liability");
        file.addAccount("43", "حسم مكتسب", "4", "revenue");
        file.addAccount("551", "إيجار", "5", "expense");
        customer = file.addPartner("C1", "customer", "121001");
        vendor = file.addPartner("V1", "vendor", "221001");
    }

    // Only a net amount is given and nothing is paid yet, so the whole net is still open: an
    // invoice of 400 shows 400.00 remaining.
    std::int64_t invoice(const std::string& kind, const std::string& no, const std::string& date, std::int64_t partner,
                         double net, const std::string& buyer = {}) {
        return file.addCreditInvoice({.kind = kind, .docNo = no, .date = date, .partnerId = partner, .net = net,
                                      .buyerName = buyer});
    }

    LedgerContext context(std::map<std::string, std::string> settings = {}) {
        auto c = file.context(std::move(settings));
        // The callback holds this company's address, so a context or a state built from it must
        // not be used once the company is gone.
        c.audit = [this](std::string_view action, std::string_view entity, std::optional<std::int64_t> id, std::string_view) {
            audit.push_back(std::string(action) + "/" + std::string(entity) + "/" + (id ? std::to_string(*id) : "-"));
        };
        return c;
    }

    // Gives back a form that has been started already, with its cash account, date and number
    // previews in place. Every call makes a separate form over the same database. The settings are
    // fixed at this point, so a test has to pass them here.
    VoucherScreenState state(VoucherKind kind, std::map<std::string, std::string> settings = {}) {
        VoucherScreenState s(&file.db(), context(std::move(settings)), kind, {.userId = 1, .userFullName = "مدير", .deviceCode = "D1"});
        s.start();
        return s;
    }

    // The result is dereferenced unchecked, so the code must exist in the chart.
    Account account(const std::string& code) { return *AccountService(&file.db()).findAccountByCode(code); }

    // The sum is 0 when the invoice has no collections, so an unsettled invoice needs no special
    // case.
    double collected(std::int64_t invoiceId) {
        return toDoubleOrZero(file.db().query("SELECT COALESCE(SUM(amount), 0) AS s FROM invoice_collections WHERE invoice_id = ?",
                                              {invoiceId})
                                  .front()["s"]);
    }

    // The counter line of a journal: credit for a receipt, debit for a payment.
    double counterLine(std::int64_t journalId, const std::string& code) {
        // A journal line carries its amount on one side and zero on the other, so adding the two
        // gives the amount whichever way the voucher posts. If the account has no line the result
        // is -1, which no expected amount equals.
        auto r = file.db().query("SELECT jl.debit + jl.credit AS v FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
                                 "WHERE jl.journal_id = ? AND a.code = ?",
                                 {journalId, code});
        return r.empty() ? -1 : toDoubleOrZero(r.front()["v"]);
    }

    // The newest journal is the one with the highest id, so call this right after a save. It gives
    // 0 when there are no journals.
    std::int64_t lastJournal() {
        return toIntOrZero(file.db().query("SELECT COALESCE(MAX(id), 0) AS m FROM journals").front()["m"]);
    }
};

// The settled sum is the amount less the tax inside it, plus the discount. For 1150 with a
// discount of 50 at 15 %, the tax is 1150 × 15 / 115 = 150, which leaves 1000, and the discount
// brings it to 1050.
TEST(VoucherSettlementRule, SettlesWhatTheCounterLineIsPosted) {
    struct Case {
        double amount, discount, rate, settled;
    };
    // The small cases pin the rounding to two places. At 15 %, the tax inside 10.01 is 1.3057 and
    // becomes 1.31, which leaves 8.70. At 20 %, the tax inside 0.03 is exactly 0.005 and becomes
    // 0.01, which leaves 0.02. An amount of 0.004 rounds to nothing.
    const std::vector<Case> cases = {
        {600, 0, 0, 600},      {600, 12, 0, 612},      {1150, 0, 15, 1000},   {1150, 50, 15, 1050},
        {115, 0, 15, 100},     {100, 0, 0.00005, 100}, {0.004, 0, 0, 0},      {10.01, 0, 15, 8.70},
        {99.99, 0.01, 5, 95.24},
        // The tax inside 100.05 at 20 % is 16.675 exactly and takes the halala (16.68); worked in doubles it came
        // to 16.67499… and the voucher settled a halala more than its counter line.
        {100.05, 0, 20, 83.37}, {0.03, 0, 20, 0.02},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(voucherSettlementAmount(c.amount, c.discount, c.rate), c.settled)
            << c.amount << " + " << c.discount << " @ " << c.rate;
}

TEST(VoucherScreenKinds, EachKindShowsItsTextsSequenceAndRows) {
    struct Case {
        VoucherKind kind;
        std::string title, counterLabel, pickerTitle, sequence, inWords;
        bool discount;
    };
    // An expense shares the payment sequence, so the two kinds draw their numbers from one series.
    // It differs from a payment in its labels and in having no discount.
    const std::vector<Case> cases = {
        {VoucherKind::receipt, "سند قبض", "الطرف الآخر", "حساب الجهة", "receipt", "القيد: من حـ/ الصندوق  إلى حـ/ الطرف الآخر", true},
        {VoucherKind::payment, "سند دفع", "الطرف الآخر", "حساب الجهة", "payment", "القيد: من حـ/ الطرف الآخر  إلى حـ/ الصندوق", true},
        {VoucherKind::expense, "سند مصروف", "حساب المصروف", "حساب المصروف", "payment", "القيد: من حـ/ المصروف  إلى حـ/ الصندوق", false},
    };
    VoucherCompany company;
    for (const auto& c : cases) {
        auto s = company.state(c.kind);
        SCOPED_TRACE(c.title);
        EXPECT_EQ(s.sectionTitle(), c.title);
        EXPECT_EQ(s.counterLabel(), c.counterLabel);
        EXPECT_EQ(s.counterPickerTitle(), c.pickerTitle);
        EXPECT_EQ(s.numberSequence(), c.sequence);
        EXPECT_EQ(s.journalInWords(), c.inWords);
        EXPECT_EQ(s.showsDiscount(), c.discount);
        // The flag for the discount serves here as well, because the partner statement is expected
        // for the same two kinds: an expense has no partner.
        EXPECT_EQ(s.showsPartnerStatement(), c.discount);
        EXPECT_TRUE(s.printAvailable());
        EXPECT_FALSE(s.lastSavedJournalId());
        // Start: today's date, the default cash account 1311, previews of the kind's sequence and of journals.
        EXPECT_EQ(s.dateText, todayIsoDate());
        EXPECT_EQ(s.cashAccountText(), "1311 - الصندوق");
        EXPECT_EQ(s.counterAccountText(), "غير محدّد");
        EXPECT_FALSE(s.nextVoucherNo().empty());
        EXPECT_FALSE(s.nextEntryNo().empty());
    }
}

TEST(VoucherScreenKinds, CashAccountFallsBackToTheCashSettingAndStaysUnsetWithoutIt) {
    VoucherCompany company;
    // The default cash account is found by code, so these have to go before the setting can
    // matter.
    company.file.db().execute("DELETE FROM accounts WHERE code IN ('1311', '1312', '1321')");
    // The setting names an account that was just deleted. A code that is not in the chart leaves
    // the cash account unset and does not stop the form from starting.
    EXPECT_EQ(company.state(VoucherKind::receipt, {{"acc.cash", "1311"}}).cashAccountText(), "غير محدّد");
    company.file.addAccount("1399", "صندوق المعرض", "13");
    EXPECT_EQ(company.state(VoucherKind::receipt, {{"acc.cash", "1399"}}).cashAccountText(), "1399 - صندوق المعرض");
}

TEST(VoucherScreenVat, ShowsTheTaxInsideTheAmountAndTheCompanyRate) {
    struct Case {
        std::string amount, rate, text;
    };
    // The amount is taken to include the tax: 1150 × 15 / 115 = 150, and 1,000 is the net. A
    // thousands separator in the typed text makes no difference. When the tax is zero or too small
    // to count, the text is empty and no zero is shown.
    const std::vector<Case> cases = {
        {"1150", "15", "منها ضريبة 150.00 · والصافي 1,000.00"},
        {"1,150", "15", "منها ضريبة 150.00 · والصافي 1,000.00"},
        {"1150", "0.00005", ""},
        {"1150", "0", ""},
        {"0.02", "15", ""},  // the tax (0.0026) is not above 0.004
    };
    VoucherCompany company;
    // One state serves all the cases, since vatText() works from the texts as they stand at each
    // call.
    auto s = company.state(VoucherKind::receipt);
    for (const auto& c : cases) {
        s.amountText = c.amount;
        s.vatRateText = c.rate;
        EXPECT_EQ(s.vatText(), c.text) << c.amount << " @ " << c.rate;
    }

    // Without a setting the company rate is 15. The text keeps a decimal even for whole rates, so
    // "5" comes back as "5.0".
    const std::vector<std::pair<std::map<std::string, std::string>, std::string>> rates = {
        {{}, "15.0"}, {{{"tax.rate", "5"}}, "5.0"}, {{{"tax.rate", "12.5"}}, "12.5"}};
    for (const auto& [settings, expected] : rates) {
        auto t = company.state(VoucherKind::payment, settings);
        t.useCompanyVatRate();
        EXPECT_EQ(t.vatRateText, expected);
    }
}

// Three open sale invoices of the customer: 300 (oldest), 500, 400 (newest).
struct OpenInvoices : VoucherCompany {
    std::int64_t oldest, middle, newest;
    // The base constructor has already run, so customer and vendor hold real ids here. The
    // purchase invoice is older than every sale invoice and would come first in a receipt's plan
    // if the two kinds were ever mixed.
    OpenInvoices() {
        oldest = invoice("sale", "S-1", "2025-01-05", customer, 300);
        middle = invoice("sale", "S-2", "2025-02-05", customer, 500);
        newest = invoice("sale", "S-3", "2025-03-05", customer, 400);
        invoice("purchase", "P-1", "2025-01-01", vendor, 700);
    }
};

TEST(VoucherScreenPlan, SpreadsWhatTheCounterAccountReceivesOverTheInvoices) {
    struct Case {
        std::string name, amount, discount, rate;
        bool selectNewest;
        std::map<std::string, std::string> settings;
        std::vector<std::string> shown;  // oldest, middle, newest
        std::string total;
    };
    // An amount of 600 fills the oldest invoice with 300 and puts the other 300 on the middle one,
    // whose open sum is 500. With the newest invoice selected, only its 400 is settled and the
    // remaining 200 is not spread over the others.
    const std::vector<Case> cases = {
        {"oldest first", "600", "0", "0", false, {}, {"300.00", "300.00", "—"}, "يُسدَّد من الفواتير 600.00"},
        {"only the selected", "600", "0", "0", true, {}, {"—", "—", "400.00"}, "يُسدَّد من الفواتير 400.00"},
        {"with the cash discount", "600", "12", "0", false, {}, {"300.00", "312.00", "—"}, "يُسدَّد من الفواتير 612.00"},
        // The VAT inside the amount goes to the tax account, not to the customer: 1,150 at 15 % settles 1,000.
        {"net of the VAT", "1150", "0", "15", false, {}, {"300.00", "500.00", "200.00"}, "يُسدَّد من الفواتير 1,000.00"},
        // Without a VAT account no tax line is posted, so the whole amount reaches the customer.
        {"VAT without its account", "1150", "0", "15", false, {{"acc.vat_sales", "2299"}}, {"300.00", "500.00", "350.00"},
         "يُسدَّد من الفواتير 1,150.00"},
        {"nothing typed", "", "0", "0", false, {}, {"—", "—", "—"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenInvoices company;
        auto s = company.state(VoucherKind::receipt, c.settings);
        // The open invoices belong to the chosen account, so this comes before an invoice is
        // toggled or the lines are read.
        s.chooseCounterAccount(company.account("121001"));
        ASSERT_TRUE(s.showsOpenInvoices());
        s.amountText = c.amount;
        s.discountText = c.discount;
        s.vatRateText = c.rate;
        if (c.selectNewest) s.toggleInvoice(company.newest);
        auto lines = s.openInvoiceLines();
        ASSERT_EQ(lines.size(), 3u);  // newest first, as the listing gives them
        EXPECT_EQ(lines[0].caption, "S-3 · 2025-03-05");
        EXPECT_EQ(lines[0].remainingText, "400.00");
        // The lines run from newest to oldest and the expected texts from oldest to newest, hence
        // the reversed indexes.
        EXPECT_EQ((std::vector<std::string>{lines[2].settledText, lines[1].settledText, lines[0].settledText}), c.shown);
        EXPECT_EQ(s.planTotalText(), c.total);
        EXPECT_EQ(s.openInvoicesHint(), "يُوزَّع المبلغ على الأقدم أوّلاً، أو على ما تختاره");
    }
}

TEST(VoucherScreenPlan, WalkInInvoicesSettleOnlyWhatIsSelected) {
    VoucherCompany company;
    // A buyer name on this one invoice is enough to make the whole account a pooled one. The
    // second invoice has no buyer name but is no longer settled automatically either.
    auto first = company.invoice("sale", "S-7", "2025-01-05", company.customer, 300, "سالم");
    auto second = company.invoice("sale", "S-8", "2025-01-06", company.customer, 200);
    auto s = company.state(VoucherKind::receipt);
    s.chooseCounterAccount(company.account("121001"));
    s.amountText = "250";
    EXPECT_EQ(s.openInvoicesHint(), "حسابٌ مجمَّع لعملاء نقطة البيع — اختر فاتورة صاحب الدفعة ليُسدَّد منها");
    ASSERT_EQ(s.openInvoiceLines().size(), 2u);
    // With the oldest-first rule, 250 would have gone to S-7. In a pooled account that could pay
    // another buyer's invoice, so nothing is planned until one is picked.
    for (const auto& line : s.openInvoiceLines()) EXPECT_EQ(line.settledText, "—");
    EXPECT_EQ(s.openInvoiceLines()[1].caption, "S-7 · 2025-01-05 · سالم");
    s.toggleInvoice(second);
    // The plan stops at what the invoice still owes: 200 of the 250 is allocated and 50 stays on
    // the account.
    EXPECT_EQ(s.allocationPlan(), (InvoiceAllocation{{second, 200}}));

    // Saved without a selection, no collection is written.
    s.toggleInvoice(second);
    // The second toggle has taken the selection back. Having no invoice to settle does not block
    // the voucher; it is posted all the same.
    ASSERT_TRUE(s.save()) << s.toast()->text;
    EXPECT_EQ(company.collected(first) + company.collected(second), 0);
}

TEST(VoucherScreenPlan, PaymentVouchersOfferTheVendorsPurchaseInvoices) {
    OpenInvoices company;
    auto s = company.state(VoucherKind::payment);
    s.chooseCounterAccount(company.account("221001"));
    // The vendor has one purchase invoice, and none of the customer's three sale invoices may
    // appear beside it.
    ASSERT_EQ(s.openInvoices().size(), 1u);
    EXPECT_EQ(s.openInvoices().front().text("doc_no"), "P-1");
    auto expense = company.state(VoucherKind::expense);
    // The same vendor account is chosen again, so only the voucher kind can account for the
    // invoices not being offered.
    expense.chooseCounterAccount(company.account("221001"));
    EXPECT_FALSE(expense.showsOpenInvoices());
}

TEST(VoucherScreenSave, SavesTheVoucherSettlesTheInvoicesAndClearsForTheNext) {
    OpenInvoices company;
    // The terminal matches the device code that state() passes in. That is how the saved journal
    // comes to carry a shift_id, checked below.
    company.file.db().execute("INSERT INTO pos_shifts (terminal, opened_at, status) VALUES ('D1', '2025-01-01 08:00', 'open')");
    // Must be in the table before state() is called, because the list of cost centres is expected
    // to be filled as soon as the form has started.
    company.file.db().execute("INSERT INTO cost_centers (code, name) VALUES ('1', 'الفرع')");
    auto s = company.state(VoucherKind::receipt);
    ASSERT_EQ(s.costCenters().size(), 1u);
    s.costCenterId = s.costCenters().front().id;
    s.chooseCounterAccount(company.account("121001"));
    s.setAmountText("600");
    s.descriptionText = "دفعة";
    s.dateText = "2025-05-01";
    // Kept before the save, since the preview moves on afterwards. Nothing else takes a number in
    // between, so the journal must get exactly this one.
    const std::string expectedNo = s.nextVoucherNo();
    EXPECT_TRUE(s.hasUnsavedChanges());

    ASSERT_TRUE(s.save()) << s.toast()->text;
    const auto id = company.lastJournal();
    auto j = company.file.db().query("SELECT doc_no, entry_no, source_type, shift_id, doc_date FROM journals WHERE id = ?", {id}).front();
    EXPECT_EQ(j.text("doc_no"), expectedNo);
    EXPECT_EQ(j.text("source_type"), "receipt");
    EXPECT_EQ(j.text("doc_date"), "2025-05-01");
    EXPECT_FALSE(j["shift_id"].isNull());
    EXPECT_EQ(s.toast()->text, "تم حفظ السند رقم " + j.text("doc_no") + " — قيده رقم " + j.text("entry_no"));
    EXPECT_FALSE(s.toast()->error);
    ASSERT_FALSE(company.audit.empty());
    EXPECT_EQ(company.audit.back(), "save_voucher/journals/" + std::to_string(id));
    // The 600 is used up by the two older invoices, 300 each, so the newest gets nothing.
    EXPECT_EQ(company.collected(company.oldest), 300);
    EXPECT_EQ(company.collected(company.middle), 300);
    EXPECT_EQ(company.collected(company.newest), 0);

    // Cleared for the next voucher; cash account, date and cost centre stay; the previews moved on.
    EXPECT_EQ(s.amountText, "");
    EXPECT_EQ(s.descriptionText, "");
    EXPECT_EQ(s.discountText, "0");
    EXPECT_EQ(s.vatRateText, "0");
    EXPECT_FALSE(s.counterAccount());
    EXPECT_FALSE(s.partnerId());
    EXPECT_TRUE(s.openInvoices().empty());
    EXPECT_EQ(s.cashAccountText(), "1311 - الصندوق");
    EXPECT_EQ(s.dateText, "2025-05-01");
    EXPECT_EQ(s.costCenterId, s.costCenters().front().id);
    EXPECT_NE(s.nextVoucherNo(), expectedNo);
    EXPECT_FALSE(s.saving());
    EXPECT_FALSE(s.hasUnsavedChanges());

    // The listing now sees what the voucher settled.
    s.chooseCounterAccount(company.account("121001"));
    // The oldest invoice is paid in full and has left the listing. The middle one is now last, as
    // the older of the two that remain, with 500 - 300 = 200 still open.
    ASSERT_EQ(s.openInvoices().size(), 2u);
    EXPECT_EQ(s.openInvoices().back().text("doc_no"), "S-2");
    EXPECT_EQ(toDoubleOrZero(s.openInvoices().back()["remaining"]), 200);
}

TEST(VoucherScreenSave, InvoicesAreSettledByExactlyWhatTheCounterLineReceived) {
    struct Case {
        std::string name;
        VoucherKind kind;
        std::string counter, amount, discount, rate;
        double counterLine;
    };
    // Every expected figure is the net amount plus the rounded discount. For 230 at 15 % the tax
    // is 30 and the net 200; a discount of 0.004 rounds to zero and adds nothing, while 0.005 in
    // the last case becomes 0.01.
    const std::vector<Case> cases = {
        {"receipt with discount and VAT", VoucherKind::receipt, "121001", "1150", "50", "15", 1050},
        {"receipt with VAT", VoucherKind::receipt, "121001", "1150", "0", "15", 1000},
        {"payment with discount", VoucherKind::payment, "221001", "500", "20", "0", 520},
        {"payment with VAT and a tiny discount", VoucherKind::payment, "221001", "230", "0.004", "15", 200},
        // Half a halala is a halala: the discount posts 0.01 and the invoice is settled by it too.
        {"receipt with a half-halala discount", VoucherKind::receipt, "121001", "100", "0.005", "0", 100.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VoucherCompany company;
        const bool receipt = c.kind == VoucherKind::receipt;
        // The invoice of 5000 is larger than any voucher here, so the open sum never caps the
        // collection and hides a difference from the counter line.
        auto inv = company.invoice(receipt ? "sale" : "purchase", "I-1", "2025-01-05", receipt ? company.customer : company.vendor, 5000);
        auto s = company.state(c.kind);
        s.chooseCounterAccount(company.account(c.counter));
        s.amountText = c.amount;
        s.discountText = c.discount;
        s.vatRateText = c.rate;
        ASSERT_TRUE(s.save()) << s.toast()->text;
        // The posted line and the collection are both held to one figure. If they parted, the
        // customer's or vendor's balance would no longer match the open invoices.
        EXPECT_DOUBLE_EQ(company.counterLine(company.lastJournal(), c.counter), c.counterLine);
        EXPECT_DOUBLE_EQ(company.collected(inv), c.counterLine);
    }
}

TEST(VoucherScreenSave, RefusalsChangeNothingAndKeepTheForm) {
    struct Case {
        std::string name;
        // Runs on a form that is otherwise ready to save and spoils one thing, so each message has
        // a single cause.
        std::function<void(VoucherCompany&, VoucherScreenState&)> arrange;
        std::map<std::string, std::string> settings;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no amount", [](VoucherCompany&, VoucherScreenState& s) { s.amountText = "0"; }, {}, "حدّد الحسابين والمبلغ"},
        {"no counter account",
         [](VoucherCompany& c, VoucherScreenState& s) {
             // Replaces the prepared form with a newly started one, in which no counter account
             // has been chosen. The amount is typed again so that the missing account is all that
             // is wrong.
             s = VoucherScreenState(&c.file.db(), c.context(), VoucherKind::receipt);
             s.start();
             s.amountText = "100";
         },
         {},
         "حدّد الحسابين والمبلغ"},
        {"unreadable date", [](VoucherCompany&, VoucherScreenState& s) { s.dateText = "2025-13-45"; }, {},
         invalidDateMessage("2025-13-45")},
        {"discount without its account", [](VoucherCompany&, VoucherScreenState& s) { s.discountText = "12"; },
         {{"acc.discount_given", "5099"}}, "لا يوجد حساب الحسم النقدي 5099 في الدليل — أضفه أو اجعل الحسم صفراً"},
        {"locked period", [](VoucherCompany&, VoucherScreenState& s) { s.dateText = "2025-01-31"; },
         {{"system.lock_date", "2025-03-31"}}, "التاريخ ضمن فترة مثبّتة — لا يمكن الحفظ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenInvoices company;
        // The settings must go in here: the discount case points to account 5099, which the chart
        // lacks, and the lock case closes everything up to 2025-03-31, which takes in the 31
        // January date.
        auto s = company.state(VoucherKind::receipt, c.settings);
        s.chooseCounterAccount(company.account("121001"));
        s.amountText = "600";
        s.descriptionText = "دفعة";
        s.dateText = "2025-05-01";
        c.arrange(company, s);
        // Taken after arrange, because that step is handed the company too and is free to change
        // it.
        const std::string before = company.file.dump();
        const std::string amount = s.amountText;
        EXPECT_FALSE(s.save());
        ASSERT_TRUE(s.toast());
        EXPECT_TRUE(s.toast()->error);
        // Looks for the message inside the toast, so text around it does not matter.
        EXPECT_NE(s.toast()->text.find(c.message), std::string::npos) << s.toast()->text;
        EXPECT_EQ(company.file.dump(), before);
        EXPECT_EQ(s.amountText, amount);
        EXPECT_FALSE(s.saving());
        // A refused voucher must not leave an entry in the audit record either.
        EXPECT_TRUE(company.audit.empty());
    }
}

TEST(VoucherScreenSave, AUserWithoutTheVoucherRightCannotSave) {
    OpenInvoices company;
    auto context = company.context();
    // Grants viewing accounts and nothing else. The user can still fill in the form, and the
    // refusal comes only when saving.
    context.hasPermission = [](std::string_view key) { return key == "accounts.view"; };
    VoucherScreenState s(&company.file.db(), context, VoucherKind::payment);
    s.start();
    s.chooseCounterAccount(company.account("221001"));
    s.amountText = "100";
    const std::string before = company.file.dump();
    EXPECT_FALSE(s.save());
    EXPECT_EQ(s.toast()->text, "لا تملك صلاحية سندات القبض والدفع");
    EXPECT_EQ(company.file.dump(), before);
}

TEST(VoucherScreenSave, WithoutAnOpenDatabaseTheSaveSaysSoAndKeepsTheForm) {
    // Every right is granted, so the missing database is the only thing left to stop the save.
    VoucherScreenState s(nullptr, LedgerContext{{.hasPermission = [](std::string_view) { return true; }}}, VoucherKind::receipt);
    s.start();  // the loads fail quietly
    EXPECT_EQ(s.nextVoucherNo(), "");
    // There is no chart to look accounts up in, so two are made by hand. They need ids to count as
    // chosen; otherwise the save would stop at the message about missing accounts and never reach
    // the database.
    Account cash, counter;
    cash.id = 1;
    counter.id = 2;
    s.chooseCashAccount(cash);
    s.chooseCounterAccount(counter);
    s.setAmountText("50");
    EXPECT_FALSE(s.save());
    ASSERT_TRUE(s.toast());
    EXPECT_TRUE(s.toast()->error);
    EXPECT_NE(s.toast()->text.find("لا يوجد اتصال بقاعدة البيانات"), std::string::npos) << s.toast()->text;
    EXPECT_EQ(s.amountText, "50");
    EXPECT_FALSE(s.saving());
}

TEST(VoucherScreenSave, ExpenseVoucherIsSavedAsAPaymentWithoutDiscount) {
    VoucherCompany company;
    auto s = company.state(VoucherKind::expense);
    s.chooseCounterAccount(company.account("551"));
    s.amountText = "230";
    s.discountText = "30";  // not shown for expenses: never posted
    s.vatRateText = "15";
    ASSERT_TRUE(s.save()) << s.toast()->text;
    const auto id = company.lastJournal();
    EXPECT_EQ(company.file.db().query("SELECT source_type FROM journals WHERE id = ?", {id}).front().text("source_type"), "payment");
    // The tax inside 230 at 15 % is 30, so the expense account takes 200, the tax account 124
    // takes 30 and the cash account pays the full 230. A discount of 30 taken into account would
    // have changed these figures.
    EXPECT_DOUBLE_EQ(company.counterLine(id, "551"), 200);
    EXPECT_DOUBLE_EQ(company.counterLine(id, "124"), 30);
    EXPECT_DOUBLE_EQ(company.counterLine(id, "1311"), 230);
}

TEST(VoucherScreenUnsaved, TypingOrChoosingMarksTheVoucherChanged) {
    OpenInvoices company;
    // These are the edits that count as work to lose. The VAT entry uses useCompanyVatRate(),
    // which replaces the starting "0" with the company's rate, so a change made by a button counts
    // like a typed one.
    const std::vector<std::pair<std::string, std::function<void(VoucherScreenState&)>>> edits = {
        {"amount", [](VoucherScreenState& s) { s.setAmountText("5"); }},
        {"description", [](VoucherScreenState& s) { s.descriptionText = "x"; }},
        {"discount", [](VoucherScreenState& s) { s.discountText = "3"; }},
        {"vat rate", [](VoucherScreenState& s) { s.useCompanyVatRate(); }},
        {"counter account", [&](VoucherScreenState& s) { s.chooseCounterAccount(company.account("121001")); }},
    };
    for (const auto& [name, edit] : edits) {
        // Every edit gets a new form, so one change on its own has to be enough to mark it.
        auto s = company.state(VoucherKind::receipt);
        EXPECT_FALSE(s.hasUnsavedChanges()) << name;
        edit(s);
        EXPECT_TRUE(s.hasUnsavedChanges()) << name;
    }
    // The sticky parts of the form are no voucher of their own.
    auto s = company.state(VoucherKind::receipt);
    // Date and cash account carry over from one voucher to the next, as the save test shows, so
    // changing them alone must not bring up the question about leaving.
    s.dateText = "2025-01-01";
    s.chooseCashAccount(company.account("1321"));
    EXPECT_FALSE(s.hasUnsavedChanges());
    EXPECT_EQ(VoucherScreenState::leaveQuestion(), "في السند تعديلٌ لم يُحفظ — أتتركه؟");
}

}  // namespace
}  // namespace tesvar
