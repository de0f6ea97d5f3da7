/*
 * Posts trade documents through the posting engine on a fresh company file and checks the journal
 * that comes out, line by line and in order. A table of cases covers the kinds of document;
 * PostingWorld supplies the chart, partners and item, and journalLines reads back what was
 * written. Single tests then cover the header, numbering, rounding, refusals and the choice of
 * accounts. Three outcomes are kept apart: a journal id, no value when there is nothing to post,
 * and an exception when the journal cannot balance or a write fails. In the last two nothing may
 * stay in the database, not even a drawn number.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "accounting/common/amounts.h"
#include "accounting/posting/exchange_rates.h"
#include "accounting/posting/posting_engine.h"
#include "accounting/tests/company_fixture.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "core/words/amount_in_words.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// One journal line reduced to what the cases compare. Equality is exact on the doubles, so
// expected amounts should be ones that binary holds exactly, such as 431.25 or 13.5; the posted
// 1.01 further down is checked with EXPECT_DOUBLE_EQ instead.
struct Line {
    std::string code;
    double debit;
    double credit;
    std::string description;
    bool operator==(const Line&) const = default;
};

// Lets gtest print a readable list when two vectors of lines differ; without it a failure shows
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << "{" << l.code << ", Dr " << l.debit << ", Cr " << l.credit << ", \"" << l.description << "\"}";
}

std::vector<Line> journalLines(CompanyFile& company, std::int64_t journalId) {
    std::vector<Line> out;
    // Sorted by line_no because the vectors are compared element by element: the right lines in
    // the wrong order fail. The join turns account ids into codes, so a line whose account is
    // missing would drop out.
    for (const auto& r : company.db().query(
             "SELECT a.code, jl.debit, jl.credit, jl.description FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
             "WHERE jl.journal_id = ? ORDER BY jl.line_no",
             {journalId}))
        out.push_back({r.text("code"), toDoubleOrZero(r["debit"]), toDoubleOrZero(r["credit"]), r.text("description")});
    return out;
}

// The chart, one customer and one vendor with their accounts, and one stock item.
struct PostingWorld {
    CompanyFile company;
    std::int64_t customer = 0, vendor = 0, item = 0;
    PostingWorld() {
        company.addStandardChart();
        company.addAccount("121001", "زبون", "121");
        company.addAccount("221001", "مورد", "221", "liability");
        customer = company.addPartner("121001", "customer", "121001");
        vendor = company.addPartner("221001", "vendor", "221001");
        item = company.addItem("P1");
    }
    // Builds a one-line document numbered 7, which the expected descriptions repeat. Tax rates are
    // percentages: 15 on a price of 100 is 15. Payment and partner are left unset, so the caller
    // adds them; a sale with neither has no account to take its debit side.
    TradeDocument document(const std::string& kind, double qty, double price, double tax = 0, double tax2 = 0, double cost = 0) {
        TradeDocument d;
        d.id = 1;
        d.kind = kind;
        d.doc_no = "7";
        d.doc_date = "2025-05-01";
        // With this set the engine does not go to the invoice row for the cash and bank accounts.
        // TheInvoicesOwnCashBoxReceivesTheMoney clears it to have them read from there.
        d.accountsKnown = true;
        DocumentLine l;
        l.item_id = item;
        l.qty = qty;
        l.price = price;
        l.tax_rate = tax;
        l.tax2_rate = tax2;
        l.cost = cost;
        d.lines.push_back(l);
        return d;
    }
};

struct PostingCase {
    std::string name;
    std::map<std::string, std::string> settings;
    // A function rather than a finished document, because the partner and item ids exist only once
    // the case's own world is built.
    std::function<TradeDocument(PostingWorld&)> document;
    std::vector<Line> expected;
};

const std::string kSale = "فاتورة مبيعات رقم 7";
const std::string kPurchase = "فاتورة مشتريات رقم 7";
const std::string kSaleReturn = "مرتجع مبيعات رقم 7";
const std::string kPurchaseReturn = "مرتجع مشتريات رقم 7";
// Under this setting sales and returns also book the cost of the goods; without it a cost on the
// line is ignored, as PeriodicSaleBooksNoCost checks.
const std::map<std::string, std::string> kPerpetual{{"system.inventory_method", "perpetual"}};

std::vector<PostingCase> postingCases() {
    return {
        {"CashSaleWithoutCustomer", {},
         [](PostingWorld& w) {
             // 100 plus 15 % VAT is 115, all paid; with no partner the money goes straight to the
             // cash account without a receivable line.
             auto d = w.document("sale", 1, 100, 15);
             d.paid_amount = 115;
             return d;
         },
         {{"1311", 115, 0, "مقبوضات " + kSale}, {"411", 0, 100, kSale}, {"224", 0, 15, "ضريبة القيمة المضافة - " + kSale}}},
        {"CreditSaleToCustomer", {},
         [](PostingWorld& w) {
             auto d = w.document("sale", 1, 100, 15);
             d.partner_id = w.customer;
             d.payment_method = "credit";
             return d;
         },
         {{"121001", 115, 0, "ذمة " + kSale}, {"411", 0, 100, kSale}, {"224", 0, 15, "ضريبة القيمة المضافة - " + kSale}}},
        {"SaleWithTwoPayments", {},
         [](PostingWorld& w) {
             // With a partner the whole 115 is first charged to the customer and then collected,
             // so 121001 is debited and credited 115 and ends at zero. Each payment debits the
             // account of its method: 50 to 1311 and 65 to 1321.
             auto d = w.document("sale", 1, 100, 15);
             d.partner_id = w.customer;
             d.payments = {{"cash", 50}, {"card", 65}};
             d.paid_amount = 115;
             return d;
         },
         {{"121001", 115, 0, "ذمة " + kSale},
          {"1311", 50, 0, "مقبوضات نقداً - " + kSale},
          {"1321", 65, 0, "مقبوضات بطاقة - " + kSale},
          {"121001", 0, 115, "تحصيل " + kSale},
          {"411", 0, 100, kSale},
          {"224", 0, 15, "ضريبة القيمة المضافة - " + kSale}}},
        {"SaleWithAnOnAccountPartKeepsItOnTheCustomer", {},
         [](PostingWorld& w) {
             // The credit part gets no line of its own. Only the 65 in cash is collected, which
             // leaves 115 - 65 = 50 owed on 121001.
             auto d = w.document("sale", 1, 100, 15);
             d.partner_id = w.customer;
             d.payments = {{"cash", 65}, {"credit", 50}};
             d.paid_amount = 65;
             return d;
         },
         {{"121001", 115, 0, "ذمة " + kSale},
          {"1311", 65, 0, "مقبوضات نقداً - " + kSale},
          {"121001", 0, 65, "تحصيل " + kSale},
          {"411", 0, 100, kSale},
          {"224", 0, 15, "ضريبة القيمة المضافة - " + kSale}}},
        {"CreditSaleWithDocumentDiscount", {},
         [](PostingWorld& w) {
             // The discount comes off before VAT: 100 less 10 is 90, VAT 13.50, so the customer
             // owes 103.50. Revenue stays at 100 with the 10 on its own debit line, and both sides
             // come to 113.50.
             auto d = w.document("sale", 1, 100, 15);
             d.partner_id = w.customer;
             d.payment_method = "credit";
             d.discount_rate = 10;
             return d;
         },
         {{"121001", 103.5, 0, "ذمة " + kSale},
          {"508", 10, 0, "حسم ممنوح على " + kSale},
          {"411", 0, 100, kSale},
          {"224", 0, 13.5, "ضريبة القيمة المضافة - " + kSale}}},
        {"CreditPurchaseNetsTheDiscountIntoTheLines", {},
         [](PostingWorld& w) {
             // A purchase has no discount line, unlike a sale: 61 is debited with the net 90, VAT
             // is 13.50 and the vendor is owed 103.50.
             auto d = w.document("purchase", 1, 100, 15);
             d.partner_id = w.vendor;
             d.payment_method = "credit";
             d.discount_rate = 10;
             return d;
         },
         {{"61", 90, 0, kPurchase}, {"124", 13.5, 0, "ضريبة القيمة المضافة - " + kPurchase}, {"221001", 0, 103.5, "ذمة " + kPurchase}}},
        {"ForeignCurrencySaleIsBookedAtItsRate", {},
         [](PostingWorld& w) {
             // Each line is multiplied by the rate: 115 x 3.75 = 431.25 against 375 + 56.25.
             auto d = w.document("sale", 1, 100, 15);
             d.paid_amount = 115;
             d.rate = 3.75;
             return d;
         },
         {{"1311", 431.25, 0, "مقبوضات " + kSale}, {"411", 0, 375, kSale}, {"224", 0, 56.25, "ضريبة القيمة المضافة - " + kSale}}},
        {"ExciseOnItsOwnAccount", {},
         [](PostingWorld& w) {
             // Excise comes first and VAT is charged on top of it: 2 x 50 = 100, excise at 100 %
             // adds 100, VAT is 15 % of 200 = 30, in all 230.
             auto d = w.document("sale", 2, 50, 15, 100);
             d.paid_amount = 230;
             return d;
         },
         {{"1311", 230, 0, "مقبوضات " + kSale},
          {"411", 0, 100, kSale},
          {"224", 0, 30, "ضريبة القيمة المضافة - " + kSale},
          {"226", 0, 100, "ضريبة انتقائية - " + kSale}}},
        {"ExciseFallsBackToOutputVatWithoutItsAccount", {{"acc.excise", "9999"}},
         [](PostingWorld& w) {
             // No account is found for the configured 9999, so the 100 of excise goes to 224, as a
             // second line that is not merged with the 30 of VAT.
             auto d = w.document("sale", 2, 50, 15, 100);
             d.paid_amount = 230;
             return d;
         },
         {{"1311", 230, 0, "مقبوضات " + kSale},
          {"411", 0, 100, kSale},
          {"224", 0, 30, "ضريبة القيمة المضافة - " + kSale},
          {"224", 0, 100, "ضريبة انتقائية - " + kSale}}},
        {"PerpetualSaleBooksTheCostOfGoodsSold", kPerpetual,
         [](PostingWorld& w) {
             auto d = w.document("sale", 1, 100, 15, 0, 60);
             d.paid_amount = 115;
             return d;
         },
         {{"1311", 115, 0, "مقبوضات " + kSale},
          {"411", 0, 100, kSale},
          {"224", 0, 15, "ضريبة القيمة المضافة - " + kSale},
          {"73", 60, 0, "تكلفة البضاعة المباعة - " + kSale},
          {"1232", 0, 60, "إخراج مخزون - " + kSale}}},
        {"PeriodicSaleBooksNoCost", {},
         [](PostingWorld& w) {
             auto d = w.document("sale", 1, 100, 15, 0, 60);
             d.paid_amount = 115;
             return d;
         },
         {{"1311", 115, 0, "مقبوضات " + kSale}, {"411", 0, 100, kSale}, {"224", 0, 15, "ضريبة القيمة المضافة - " + kSale}}},
        {"CashSalesReturnUnderPerpetualInventory", kPerpetual,
         [](PostingWorld& w) {
             // Mirrors the perpetual sale with the sides swapped, except that the goods are
             // debited to 42 and not taken back out of 411.
             auto d = w.document("sale_return", 1, 100, 15, 0, 60);
             d.paid_amount = 115;
             return d;
         },
         {{"42", 100, 0, kSaleReturn},
          {"224", 15, 0, "ضريبة مردود - " + kSaleReturn},
          {"1311", 0, 115, "مدفوعات " + kSaleReturn},
          {"1232", 60, 0, "إدخال مخزون - " + kSaleReturn},
          {"73", 0, 60, "عكس تكلفة مباعة - " + kSaleReturn}}},
        {"PurchaseReturnAboveCost", kPerpetual,
         [](PostingWorld& w) {
             // Stock leaves at its cost of 100, not at the agreed 120; the 20 between them is
             // credited to 62 so that the sides match.
             auto d = w.document("purchase_return", 1, 120, 0, 0, 100);
             d.partner_id = w.vendor;
             d.payment_method = "credit";
             return d;
         },
         {{"221001", 120, 0, "ذمة " + kPurchaseReturn},
          {"1232", 0, 100, "إخراج مخزون بتكلفته - " + kPurchaseReturn},
          {"62", 0, 20, "فرق سعر المرتجع عن تكلفته - " + kPurchaseReturn}}},
        {"PurchaseReturnBelowCost", kPerpetual,
         [](PostingWorld& w) {
             // Below cost the difference changes sides: 90 from the vendor against 100 of stock
             // leaves 10 to debit on 62.
             auto d = w.document("purchase_return", 1, 90, 0, 0, 100);
             d.partner_id = w.vendor;
             d.payment_method = "credit";
             return d;
         },
         {{"221001", 90, 0, "ذمة " + kPurchaseReturn},
          {"1232", 0, 100, "إخراج مخزون بتكلفته - " + kPurchaseReturn},
          {"62", 10, 0, "فرق سعر المرتجع عن تكلفته - " + kPurchaseReturn}}},
        {"AddedChargesGoToOtherRevenue", {},
         [](PostingWorld& w) {
             // The added 10 is not taxed, so VAT stays 15 and the total is 100 + 15 + 10 = 125.
             auto d = w.document("sale", 1, 100, 15);
             d.extra_value = 10;
             d.paid_amount = 125;
             return d;
         },
         {{"1311", 125, 0, "مقبوضات " + kSale},
          {"411", 0, 100, kSale},
          {"224", 0, 15, "ضريبة القيمة المضافة - " + kSale},
          {"44", 0, 10, "إضافات على " + kSale}}},
        {"BuyerNameJoinsTheDescription", {},
         [](PostingWorld& w) {
             // The name is trimmed and joined to the description of both lines; the phone is not.
             auto d = w.document("sale", 1, 100);
             d.buyer_name = "  أحمد ";
             d.buyer_phone = "0500";
             d.paid_amount = 100;
             return d;
         },
         {{"1311", 100, 0, "مقبوضات " + kSale + " — أحمد"}, {"411", 0, 100, kSale + " — أحمد"}}},
        {"ReceiptVoucherWithPartner", {},
         [](PostingWorld& w) {
             // With a partner a receipt voucher posts like a purchase; without one it gets no
             // journal, as OrdersTransfersAndPartnerlessVouchersAreNeverPosted checks.
             auto d = w.document("stock_in", 2, 50);
             d.partner_id = w.vendor;
             d.payment_method = "credit";
             return d;
         },
         {{"61", 100, 0, "إدخال مستودعي رقم 7"}, {"221001", 0, 100, "ذمة إدخال مستودعي رقم 7"}}},
        {"IssueVoucherWithPartner", {},
         [](PostingWorld& w) {
             auto d = w.document("stock_out", 2, 50);
             d.partner_id = w.customer;
             d.payment_method = "credit";
             return d;
         },
         {{"121001", 100, 0, "ذمة إخراج مستودعي رقم 7"}, {"44", 0, 100, "إخراج مستودعي رقم 7"}}},
        {"ForeignSaleBooksItsBaseCostUnconverted", kPerpetual,
         [](PostingWorld& w) {
             // The price is in the document's currency but the cost is already in the base
             // currency: 100 becomes 375, while 300 stays 300 and is not turned into 1125.
             auto d = w.document("sale", 1, 100, 0, 0, 300);
             d.paid_amount = 100;
             d.rate = 3.75;
             return d;
         },
         {{"1311", 375, 0, "مقبوضات " + kSale},
          {"411", 0, 375, kSale},
          {"73", 300, 0, "تكلفة البضاعة المباعة - " + kSale},
          {"1232", 0, 300, "إخراج مخزون - " + kSale}}},
    };
}

class PostingRules : public ::testing::TestWithParam<PostingCase> {};

TEST_P(PostingRules, PostsExactlyTheLinesOfTheKind) {
    const auto& c = GetParam();
    // A new world for each case, so no journal or number drawn by one is seen by another.
    // Comparing whole vectors also catches a line too many.
    PostingWorld w;
    DocumentPostingEngine engine(&w.company.db(), w.company.context(c.settings));
    auto journal = engine.postDocumentJournal(c.document(w), 5);
    ASSERT_TRUE(journal);
    EXPECT_EQ(journalLines(w.company, *journal), c.expected);
}

// The case names become test names, so gtest needs them unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, PostingRules, ::testing::ValuesIn(postingCases()),
                         [](const auto& info) { return info.param.name; });

TEST(PostingJournal, HeaderAndLinesCarryTheDocument) {
    PostingWorld w;
    auto ccId = w.company.db().execute("INSERT INTO cost_centers (code, name) VALUES ('3', 'مركز')");
    DocumentPostingEngine engine(&w.company.db(), w.company.context());
    auto d = w.document("sale", 1, 100, 15);
    d.id = 42;
    d.buyer_name = "سعيد";
    // A partner, cash paid and a rate together: 431.25 is charged to the customer, collected in
    // cash and cleared from the customer again. That makes five lines and a total of 2 x 431.25 =
    // 862.50 on each side.
    d.partner_id = w.customer;
    d.paid_amount = 115;
    d.currency_id = 2;
    d.rate = 3.75;
    d.branch_id = 4;
    d.cost_center_id = ccId;
    auto id = *engine.postDocumentJournal(d, 9);
    auto j = w.company.db().query("SELECT * FROM journals WHERE id = ?", {id}).front();
    EXPECT_EQ(j.text("doc_no"), "1");
    EXPECT_EQ(j.text("description"), "فاتورة مبيعات رقم 7");
    EXPECT_EQ(j.text("source_type"), "sale");
    EXPECT_EQ(j["source_id"].intValue(), 42);
    EXPECT_EQ(j["is_auto"].intValue(), 1);
    // The header is kept in the base currency, with no currency id and rate 1, since its totals
    // are already converted. The document's currency 2 and rate 3.75 stay on the lines.
    EXPECT_TRUE(j["currency_id"].isNull());
    EXPECT_EQ(j["rate"].realValue(), 1.0);
    EXPECT_EQ(j["total_debit"].realValue(), 862.5);
    EXPECT_EQ(j["total_credit"].realValue(), 862.5);
    EXPECT_EQ(j["branch_id"].intValue(), 4);
    EXPECT_EQ(j["user_id"].intValue(), 9);
    auto lines = w.company.db().query(
        "SELECT a.code, jl.* FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id WHERE journal_id = ? ORDER BY line_no", {id});
    ASSERT_EQ(lines.size(), 5u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& l = lines[i];
        EXPECT_EQ(l["line_no"].intValue(), static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(l["currency_id"].intValue(), 2);
        EXPECT_EQ(l["rate"].realValue(), 3.75);
        EXPECT_EQ(l["partner_id"].intValue(), w.customer);
        EXPECT_EQ(l.text("doc_date"), "2025-05-01");
        EXPECT_EQ(l["branch_id"].intValue(), 4);
        // Only revenue, expense and trading accounts carry the document's cost centre.
        if (l.text("code") == "411") EXPECT_EQ(l["cost_center_id"].intValue(), ccId);
        else EXPECT_TRUE(l["cost_center_id"].isNull()) << l.text("code");
    }
}

TEST(PostingJournal, NumbersPerBranchOnlyWhenTheSettingSaysSo) {
    PostingWorld w;
    // The setting puts the branch code in front of the number and gives the branch a counter of
    // its own, journal#RYD, which stands at 2 after one journal.
    w.company.setSetting("sequences.per_branch", "1");
    DocumentPostingEngine engine(&w.company.db(), w.company.context({{"branch.code", "RYD"}}));
    auto d = w.document("sale", 1, 100);
    d.paid_amount = 100;
    auto id = *engine.postDocumentJournal(d, std::nullopt);
    EXPECT_EQ(queryScalar(w.company.db(), "SELECT doc_no FROM journals WHERE id = ?", {id})->toText(), "RYD-1");
    EXPECT_EQ(queryInt(w.company.db(), "SELECT next_no FROM sequences WHERE name = 'journal#RYD'"), 2);
}

TEST(PostingJournal, RefusesAnUnbalancedJournalAndWritesNothing) {
    PostingWorld w;
    // With 411 gone the 100 of revenue has no account and its line is left out, so a debit of 115
    // meets a credit of 15.
    w.company.db().execute("DELETE FROM accounts WHERE code = '411'");
    DocumentPostingEngine engine(&w.company.db(), w.company.context());
    auto before = w.company.dump();
    auto d = w.document("sale", 1, 100, 15);
    d.paid_amount = 115;
    try {
        engine.postDocumentJournal(d, 1);
        FAIL() << "posted";
    } catch (const PostingError& e) {
        EXPECT_EQ(e.message(), "القيد غير متوازن (مدين 115.00 / دائن 15.00) — راجع الحسابات الافتراضية في الإعدادات");
        EXPECT_EQ(std::string(e.what()), "PostingError: " + e.message());
    }
    EXPECT_EQ(w.company.dump(), before);  // no journal, no number drawn
}

TEST(PostingJournal, PostsTheFiguresAsTheyAreAndRefusesAHalalaOff) {
    PostingWorld w;
    DocumentPostingEngine engine(&w.company.db(), w.company.context());
    auto d = w.document("sale", 1, 100, 15);
    const std::int64_t journals = queryInt(w.company.db(), "SELECT COUNT(*) FROM journals");
    // Paid a halala or five beside what the figures charge, with no partner for the difference: no line takes
    // it, the journal is refused and nothing is written.
    for (const double paid : {115.01, 115.05, 114.99}) {
        // The payment list, not paid_amount, sets the cash line: a payment of 115.05 debits 115.05
        // against credits of 100 + 15.
        d.payments = {{"cash", paid}};
        d.paid_amount = 115;
        const std::string sides = paid > 115 ? "(مدين " + formatAmount(paid) + " / دائن 115.00)" : "(مدين 114.99 / دائن 115.00)";
        try {
            engine.postDocumentJournal(d, 1);
            ADD_FAILURE() << "posted at " << paid;
        } catch (const PostingError& e) {
            EXPECT_EQ(e.message(), "القيد غير متوازن " + sides + " — المدفوع " + formatAmount(paid) +
                                       " غير صافي المستند 115.00 وليس له جهة يبقى الفرق عليها: اجعل المدفوع 115.00 أو اختر جهة");
        }
    }
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM journals"), journals);
    d.payments = {{"cash", 115}};
    auto id = *engine.postDocumentJournal(d, 1);
    EXPECT_EQ(journalLines(w.company, id),
              (std::vector<Line>{{"1311", 115, 0, "مقبوضات نقداً - " + kSale},
                                 {"411", 0, 100, kSale},
                                 {"224", 0, 15, "ضريبة القيمة المضافة - " + kSale}}));
}

// An issue voucher to a partner posts like a sale: the document discount and the excise on their own lines,
// so it balances.
TEST(PostingJournal, IssueVoucherPostsItsDiscountAndExcise) {
    PostingWorld w;
    DocumentPostingEngine engine(&w.company.db(), w.company.context());
    auto d = w.document("stock_out", 1, 100);
    d.partner_id = w.customer;
    d.payment_method = "credit";
    d.discount_value = 5;
    d.lines[0].tax2_rate = 50;
    const auto journal = engine.postDocumentJournal(d, 1);
    ASSERT_TRUE(journal);
    // 100 less 5 is 95, its excise 47.50: the partner owes 142.50.
    const std::vector<Line> lines = journalLines(w.company, *journal);
    const std::string title = "إخراج مستودعي رقم 7";
    EXPECT_EQ(lines, (std::vector<Line>{{"121001", 142.5, 0, "ذمة " + title},
                                        {"508", 5, 0, "حسم ممنوح على " + title},
                                        {"44", 0, 100, title},
                                        {"226", 0, 47.5, "ضريبة انتقائية - " + title}}));
}

// No journal is a normal answer here, given as an empty optional and not as an exception. The two
// vouchers are passed over only for want of a partner: the same kinds post in
// ReceiptVoucherWithPartner and IssueVoucherWithPartner.
TEST(PostingJournal, OrdersTransfersAndPartnerlessVouchersAreNeverPosted) {
    PostingWorld w;
    DocumentPostingEngine engine(&w.company.db(), w.company.context());
    for (const char* kind : {"quote", "sale_order", "purchase_order", "transfer", "stock_in", "stock_out"}) {
        auto d = w.document(kind, 1, 100);
        EXPECT_FALSE(engine.postDocumentJournal(d, 1)) << kind;
    }
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM journals"), 0);
}

// A document worth less than half a halala has nothing to post: no journal, and the journal counter stays
// where it was. The next real document takes the first number.
TEST(PostingJournal, ADocumentWorthLessThanHalfAHalalaGetsNoJournalAndNoNumber) {
    PostingWorld w;
    DocumentPostingEngine engine(&w.company.db(), w.company.context());
    struct Case {
        const char* name;
        double price;
        double rate;
    };
    // Both come to 0.00: 0.004 as it stands, and 0.01 x 0.2667 = 0.002667 after conversion, so the
    // worth of a document has to be judged after its rate is applied.
    const Case cases[] = {
        {"every line below half a halala", 0.004, 1},
        {"a halala at a rate that makes it a quarter", 0.01, 0.2667},
    };
    const std::string before = w.company.dump();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = w.document("sale", 1, c.price);
        d.partner_id = w.customer;
        d.payment_method = "credit";
        d.rate = c.rate;
        EXPECT_FALSE(engine.postDocumentJournal(d, 1));
        EXPECT_EQ(w.company.dump(), before);
    }
    auto d = w.document("sale", 1, 100);
    d.paid_amount = 100;
    auto id = engine.postDocumentJournal(d, 1);
    ASSERT_TRUE(id);
    EXPECT_EQ(queryScalar(w.company.db(), "SELECT doc_no FROM journals WHERE id = ?", {*id})->toText(), "1");
}

// A document whose lines add up below zero has nothing paid, so without a partner's account it cannot
// balance; it is told so, not sent to the default accounts. With a partner's account it posts.
TEST(PostingJournal, ADocumentThatAddsUpBelowZeroIsToldSo) {
    PostingWorld w;
    DocumentPostingEngine engine(&w.company.db(), w.company.context());
    const std::string before = w.company.dump();
    // A quantity of -1 turns the credits around: 411 and 224 would be debited 100 and 15, nothing
    // is credited, and without a partner no account takes the 115.
    auto d = w.document("sale", -1, 100, 15);
    try {
        engine.postDocumentJournal(d, 1);
        FAIL() << "posted";
    } catch (const PostingError& e) {
        EXPECT_EQ(e.message(),
                  "القيد غير متوازن (مدين 115.00 / دائن 0.00) — مجموع أسطر المستند سالب: سجّل المرتجع بمستند مرتجع "
                  "بكميات موجبة، أو اختر طرفاً له حساب");
        // The exception carries the Arabic text and tr() translates it with the figures kept. The
        // language is set outside this test's own objects, so it goes back to ar before other
        // tests run.
        setUiLanguage("en");
        EXPECT_EQ(tr(e.message()),
                  "The entry is not balanced (debit 115.00 / credit 0.00) — the document's lines add up to less than zero: "
                  "record a return as a return document with positive quantities, or choose a party that has an account");
        setUiLanguage("ar");
    }
    EXPECT_EQ(w.company.dump(), before);

    auto purchase = w.document("purchase", -2, 50);
    EXPECT_THROW(engine.postDocumentJournal(purchase, 1), PostingError);

    // The same document balances once it has a customer, whose account can be credited with the
    // 115.
    d.partner_id = w.customer;
    d.payment_method = "credit";
    auto id = engine.postDocumentJournal(d, 1);
    ASSERT_TRUE(id);
    EXPECT_EQ(journalLines(w.company, *id),
              (std::vector<Line>{{"121001", 0, 115, "ذمة " + kSale}, {"411", 100, 0, kSale},
                                 {"224", 15, 0, "ضريبة القيمة المضافة - " + kSale}}));
}

// What a document shows and prints is what it posts: the 15 % VAT of 6.70 is 1.005 by hand and 1.00499...
// in binary; the journal, the amount format and the amount in words all give 1.01.
TEST(PostingJournal, WhatIsShownAndWrittenIsWhatIsPosted) {
    PostingWorld w;
    DocumentPostingEngine engine(&w.company.db(), w.company.context());
    // 6.70 plus VAT rounded to 1.01 gives 7.71, the same as rounding the total 7.705. Rounding the
    // binary 1.00499... down to 1.00 would leave the journal a halala below the printed document.
    auto d = w.document("sale", 1, 6.70, 15);
    d.partner_id = w.customer;
    d.payment_method = "credit";
    const double vat = documentVatTotal(d);
    auto id = engine.postDocumentJournal(d, 1);
    ASSERT_TRUE(id);
    const double posted = toDoubleOrZero(
        queryScalar(w.company.db(), "SELECT jl.credit FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
                                    "WHERE jl.journal_id = ? AND a.code = '224'", {*id}).value_or(Value()));
    EXPECT_DOUBLE_EQ(posted, 1.01);
    EXPECT_EQ(formatAmount(vat), formatAmount(posted));
    EXPECT_EQ(formatAmount(vat), "1.01");
    EXPECT_EQ(amountInWordsArabic("", vat), "فقط ريال سعودي واحد وهللة واحدة لا غير");
    EXPECT_EQ(amountInWordsArabic("", vat), amountInWordsArabic("", posted));
    const double total = documentNetTotal(d);  // 7.705
    EXPECT_EQ(formatAmount(total), "7.71");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(queryScalar(w.company.db(), "SELECT total_debit FROM journals WHERE id = ?", {*id})
                                        .value_or(Value())),
                     7.71);
}

TEST(PostingAccounts, ItemThenGroupThenDefaultAccount) {
    PostingWorld w;
    auto& db = w.company.db();
    // Three items for three levels: A has its own account, B only its group's, and w.item falls to
    // the default. A's group has an account too, so the first check shows that the item wins over
    // the group.
    auto own = w.company.addAccount("412", "مبيعات خاصة", "41", "revenue");
    auto group = w.company.addAccount("413", "مبيعات المجموعة", "41", "revenue");
    auto groupId = db.execute("INSERT INTO item_groups (code, name, sales_account_id) VALUES ('G', 'مجموعة', ?)", {group});
    auto withOwn = db.execute("INSERT INTO items (code, name, group_id, sales_account_id) VALUES ('A', 'a', ?, ?)", {groupId, own});
    // A stored 0 counts as no account and passes the choice on to the group.
    auto withGroup = db.execute("INSERT INTO items (code, name, group_id, sales_account_id) VALUES ('B', 'b', ?, 0)", {groupId});
    DocumentPostingEngine engine(&db, w.company.context());
    EXPECT_EQ(engine.itemAccountId(withOwn, "sales_account_id", "acc.sales", "411"), own);
    EXPECT_EQ(engine.itemAccountId(withGroup, "sales_account_id", "acc.sales", "411"), group);
    EXPECT_EQ(engine.itemAccountId(w.item, "sales_account_id", "acc.sales", "411"), w.company.id("411"));
    // A column outside the four account columns never reaches the SQL text.
    EXPECT_EQ(engine.itemAccountId(withOwn, "name; DROP TABLE items", "acc.sales", "411"), w.company.id("411"));
}

TEST(PostingAccounts, PaymentMethodAccounts) {
    PostingWorld w;
    auto& db = w.company.db();
    PaymentAccountResolver resolver(&db);
    EXPECT_EQ(resolver.paymentMethodAccountId("cash"), w.company.id("1311"));
    EXPECT_EQ(resolver.paymentMethodAccountId("check"), w.company.id("1321"));
    // Credit brings in no money, so it has no account; the debt stays with the partner.
    EXPECT_EQ(resolver.paymentMethodAccountId("credit"), std::nullopt);
    db.execute("INSERT INTO payment_links (method, account_id, is_active) VALUES ('card', ?, 1)", {w.company.id("1312")});
    EXPECT_EQ(resolver.paymentMethodAccountId("card"), w.company.id("1312"));
    // Switching the link off keeps its row, yet card returns to its default 1321. The same
    // resolver gives the new answer, so it must not hold on to the earlier one.
    db.execute("UPDATE payment_links SET is_active = 0");
    EXPECT_EQ(resolver.paymentMethodAccountId("card"), w.company.id("1321"));
}

TEST(ExchangeRates, LatestDatedRateThenTheCurrencyRate) {
    CompanyFile company;
    auto& db = company.db();
    auto usd = db.execute("INSERT INTO currencies (code, name, rate) VALUES ('USD', 'دولار', 3.75)");
    ExchangeRateService rates(&db);
    EXPECT_EQ(rates.exchangeRateOn(std::nullopt, "2025-05-01"), 1.0);
    EXPECT_EQ(rates.exchangeRateOn(usd, "2025-05-01"), 3.75);
    db.execute("INSERT INTO currency_rates (currency_id, on_date, rate) VALUES (?, '2025-04-01', 3.7)", {usd});
    db.execute("INSERT INTO currency_rates (currency_id, on_date, rate) VALUES (?, '2025-06-01', 3.8)", {usd});
    // A time after the date is accepted. The April rate is the latest one already in force; the
    // June rate counts from its own day on, as the next check shows.
    EXPECT_EQ(rates.exchangeRateOn(usd, "2025-05-01 10:00"), 3.7);
    EXPECT_EQ(rates.exchangeRateOn(usd, "2025-06-01"), 3.8);
    // A latest rate of 0 falls back to the currency's own rate, not to an older dated one.
    db.execute("INSERT INTO currency_rates (currency_id, on_date, rate) VALUES (?, '2025-07-01', 0)", {usd});
    EXPECT_EQ(rates.exchangeRateOn(usd, "2025-07-02"), 3.75);
    EXPECT_EQ(rates.exchangeRateOn(999, "2025-07-02"), 1.0);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(PostingTransaction, AFailingWriteLeavesNoJournalAndNoNumber) {
    PostingWorld w;
    DocumentPostingEngine engine(&w.company.db(), w.company.context());
    // Makes any insert into journal_lines fail, so the posting breaks off part way. Whatever it
    // wrote or drew before that, header and number included, must be undone with it.
    w.company.db().execute("CREATE TRIGGER refuse_lines BEFORE INSERT ON journal_lines BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto before = w.company.dump();
    auto d = w.document("sale", 1, 100, 15);
    d.paid_amount = 115;
    EXPECT_THROW(engine.postDocumentJournal(d, 1), DbException);
    EXPECT_EQ(w.company.dump(), before);
    w.company.db().execute("DROP TRIGGER refuse_lines");
    auto id = *engine.postDocumentJournal(d, 1);
    EXPECT_EQ(queryScalar(w.company.db(), "SELECT doc_no FROM journals WHERE id = ?", {id})->toText(), "1");
}

TEST(PostingTransaction, DevicesPostingAtOnceNeverShareANumber) {
    PostingWorld w;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // A separate connection for each thread stands in for a device; sharing the world's
            // connection would not make connections compete for the counter.
            LocalDatabase db(w.company.path(), {.sharedFolder = false, .separateConnection = true});
            db.open();
            DocumentPostingEngine engine(&db, w.company.context());
            for (int i = 0; i < 10; ++i) {
                // 100 / 3 is no whole number of halalas, so paid_amount is taken from
                // documentNetTotal; with no partner, a payment one halala off would have the
                // journal refused.
                auto d = w.document("sale", 1, 100.0 / 3, 15);
                d.doc_no = std::to_string(t * 100 + i);
                d.paid_amount = documentNetTotal(d);
                engine.postDocumentJournal(d, 1);
            }
            db.close();
        });
    // The threads use w by reference, so they must all end before it goes out of scope, and before
    // the counting below.
    for (auto& t : threads) t.join();
    // 4 threads x 10 documents = 40: the distinct count catches a shared number, the plain count a
    // lost journal.
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(DISTINCT doc_no) FROM journals"), 40);
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM journals"), 40);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(PostingAccounts, TheInvoicesOwnCashBoxReceivesTheMoney) {
    PostingWorld w;
    auto& db = w.company.db();
    // bank_account_id is null, so cash takes the invoice's 1312 while card goes on to its default:
    // each of the two is decided on its own.
    auto invoice = db.execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, cash_account_id, bank_account_id) VALUES ('7', 'sale', '2025-05-01', ?, NULL)",
        {w.company.id("1312")});
    DocumentPostingEngine engine(&db, w.company.context());
    auto d = w.document("sale", 1, 100);
    // The id must be that of the inserted invoice and accountsKnown must be false, or the engine
    // would not take the cash box from this row.
    d.id = invoice;
    d.accountsKnown = false;
    d.payments = {{"cash", 60}, {"card", 40}};
    d.paid_amount = 100;
    auto lines = journalLines(w.company, *engine.postDocumentJournal(d, 1));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].code, "1312");  // the user's own cash box, read from the invoice row
    EXPECT_EQ(lines[1].code, "1321");  // no bank account on the invoice: the card's default
}

}  // namespace
}  // namespace tesvar
