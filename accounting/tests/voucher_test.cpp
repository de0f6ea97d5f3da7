/*
 * Posts cash vouchers through JournalService into a fresh company database and reads the journal
 * lines back, then does the same for spreading a payment over open invoices and recording the
 * collections. The voucher tests compare exact lines, sequence counters and full database dumps,
 * so a refused voucher must leave no trace. The allocation tests work on rows in memory, while the
 * collection tests write to a real file, in one case from several connections at once. Each test
 * builds its own company, so numbers start from 1 and no state passes between tests.
 */
#include <gtest/gtest.h>

#include <thread>

#include "accounting/common/amounts.h"
#include "accounting/journals/journal_service.h"
#include "accounting/tests/company_fixture.h"
#include "accounting/vouchers/invoice_settlement.h"
#include "database/schema/document_numbering.h"
#include "core/errors/errors.h"
#include "core/format/money.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// Equality is the defaulted one, so amounts are compared as exact doubles: a posted 86.9565 would
// not match an expected 86.96. The stream operator below lets a failed comparison show the lines
// in readable form.
struct VLine {
    std::string code;
    double debit, credit;
    std::string description;
    bool operator==(const VLine&) const = default;
};
std::ostream& operator<<(std::ostream& os, const VLine& l) {
    return os << "{" << l.code << " " << l.debit << "/" << l.credit << " \"" << l.description << "\"}";
}

// Lines come back in line_no order, so comparing the vectors also fixes the order in which the
// voucher writes its lines. The account id is replaced by its code, which keeps the expectations
// independent of generated ids.
std::vector<VLine> linesOf(CompanyFile& c, std::int64_t journalId) {
    std::vector<VLine> out;
    for (const auto& r : c.db().query("SELECT a.code, jl.debit, jl.credit, jl.description FROM journal_lines jl JOIN accounts a ON "
                                      "a.id = jl.account_id WHERE journal_id = ? ORDER BY line_no",
                                      {journalId}))
        out.push_back({r.text("code"), toDoubleOrZero(r["debit"]), toDoubleOrZero(r["credit"]), r.text("description")});
    return out;
}

struct VoucherCase {
    std::string name;
    bool receipt;
    double amount;
    double discount;
    // Tells whether the discount account is passed, separately from the discount itself: with
    // discount 20 and no account the voucher posts no discount line and the counter line stays at
    // the plain amount. vatAccount works the same way for the VAT rate.
    bool discountAccount;
    double vatRate;
    bool vatAccount;
    std::vector<VLine> expected;
};

class CashVoucherLines : public ::testing::TestWithParam<VoucherCase> {};

TEST_P(CashVoucherLines, SplitsTheMovementExactly) {
    const auto& c = GetParam();
    CompanyFile company;
    company.addStandardChart();
    company.addAccount("121001", "زبون", "121");
    JournalService service(&company.db(), company.context());
    CashVoucherOptions o;
    o.discount = c.discount;
    // The account follows the direction: a receipt grants a discount (508, debit), a payment earns
    // one (44, credit). The VAT accounts below are split likewise, 224 for a receipt and 124 for a
    // payment.
    if (c.discountAccount) o.discountAccountId = company.id(c.receipt ? "508" : "44");
    o.vatRate = c.vatRate;
    if (c.vatAccount) o.vatAccountId = company.id(c.receipt ? "224" : "124");
    auto id = service.postCashVoucher(company.id("1311"), "2025-05-01", "دفعة", c.receipt, std::nullopt, c.amount,
                                      company.id("121001"), 1, o);
    EXPECT_EQ(linesOf(company, id), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Vouchers, CashVoucherLines,
    ::testing::Values(
        VoucherCase{"ReceiptWithVat", true, 1150, 0, false, 15, true,
                    {{"1311", 1150, 0, "دفعة"}, {"224", 0, 150, "ضريبة مستحقّة على السند"}, {"121001", 0, 1000, "دفعة"}}},
        VoucherCase{"ReceiptWithVatAndDiscount", true, 1150, 50, true, 15, true,
                    {{"1311", 1150, 0, "دفعة"},
                     {"508", 50, 0, "حسم نقدي ممنوح"},
                     {"224", 0, 150, "ضريبة مستحقّة على السند"},
                     {"121001", 0, 1050, "دفعة"}}},
        VoucherCase{"PaymentPostsAHalfHalalaDiscountAsAHalala", false, 500, 0.005, true, 0, false,
                    {{"121001", 500.01, 0, "دفعة"}, {"44", 0, 0.01, "حسم نقدي مكتسب"}, {"1311", 0, 500, "دفعة"}}},
        VoucherCase{"PaymentIgnoresADiscountBelowHalfAHalala", false, 500, 0.004999, true, 0, false,
                    {{"121001", 500, 0, "دفعة"}, {"1311", 0, 500, "دفعة"}}},
        VoucherCase{"ReceiptPostsAHalfHalalaDiscountAsAHalala", true, 500, 0.005, true, 0, false,
                    {{"1311", 500, 0, "دفعة"}, {"508", 0.01, 0, "حسم نقدي ممنوح"}, {"121001", 0, 500.01, "دفعة"}}},
        VoucherCase{"PaymentWithoutDiscountAccountHasNoDiscountLine", false, 500, 20, false, 0, false,
                    {{"121001", 500, 0, "دفعة"}, {"1311", 0, 500, "دفعة"}}},
        VoucherCase{"PaymentWithDiscountAndInputVat", false, 115, 5, true, 15, true,
                    {{"121001", 105, 0, "دفعة"},
                     {"44", 0, 5, "حسم نقدي مكتسب"},
                     {"124", 15, 0, "ضريبة مدخلات على السند"},
                     {"1311", 0, 115, "دفعة"}}},
        VoucherCase{"VatWithoutAccountStaysInTheCounterLine", true, 1150, 0, false, 15, false,
                    {{"1311", 1150, 0, "دفعة"}, {"121001", 0, 1150, "دفعة"}}},
        // 100 with 15 % inside: 13.0434… and 86.9565… become 13.04 and 86.96 — still 100.00 exactly.
        VoucherCase{"VatOfAnAwkwardAmountStillBalances", true, 100, 0, false, 15, true,
                    {{"1311", 100, 0, "دفعة"}, {"224", 0, 13.04, "ضريبة مستحقّة على السند"}, {"121001", 0, 86.96, "دفعة"}}}),
    [](const auto& info) { return info.param.name; });

// An empty description is replaced on the journal header only; the lines keep the empty text, as
// the last check shows.
TEST(CashVoucher, NumbersFromItsOwnSequenceAndDefaultsItsText) {
    CompanyFile company;
    company.addStandardChart();
    JournalService service(&company.db(), company.context());
    auto id = service.postCashVoucher(company.id("1311"), "2025-05-01", "", false, std::nullopt, 10, company.id("508"), 1);
    auto j = company.db().query("SELECT * FROM journals WHERE id = ?", {id}).front();
    EXPECT_EQ(j.text("doc_no"), "1");
    EXPECT_EQ(j.text("entry_no"), "1");
    EXPECT_EQ(j.text("description"), "سند صرف");
    EXPECT_EQ(j.text("source_type"), "payment");
    // One voucher moves two counters from 1 to 2: the payment sequence behind doc_no and the
    // journal sequence behind entry_no.
    EXPECT_EQ(queryInt(company.db(), "SELECT next_no FROM sequences WHERE name = 'payment'"), 2);
    EXPECT_EQ(queryInt(company.db(), "SELECT next_no FROM sequences WHERE name = 'journal'"), 2);
    EXPECT_EQ(linesOf(company, id)[0].description, "");
}

TEST(CashVoucher, ARefusedVoucherConsumesNoNumber) {
    CompanyFile company;
    company.addStandardChart();
    JournalService service(&company.db(), company.context());
    service.postCashVoucher(company.id("1311"), "2025-05-01", "", true, std::nullopt, 10, company.id("411"), 1);
    // The snapshot is taken after one accepted receipt, which used number 1. Both refusals, a zero
    // amount and an unreadable date, must then leave the whole database equal to it.
    auto before = company.dump();
    EXPECT_THROW(service.postCashVoucher(company.id("1311"), "2025-05-01", "", true, std::nullopt, 0, company.id("411"), 1),
                 ValidationError);
    EXPECT_THROW(service.postCashVoucher(company.id("1311"), "99/99/2025", "", true, std::nullopt, 5, company.id("411"), 1),
                 ValidationError);
    EXPECT_EQ(company.dump(), before);
    // The preview reads the next number without taking it; 2 shows that neither refused receipt
    // used one up.
    DocumentNumbering numbering(company.db(), {});
    EXPECT_EQ(numbering.previewDocumentNumber("receipt"), "2");
}

// A receipt or a payment of the largest amount is posted to the halala; one halala beyond it, on the voucher
// or on a line its cash discount takes beyond it, is refused with the clear text, nothing written and no
// number taken.
TEST(CashVoucher, TheLargestAmountIsPostedAndAnythingBeyondRefusedWithNothingWritten) {
    CompanyFile company;
    company.addStandardChart();
    JournalService service(&company.db(), company.context());
    // Both directions are posted before the snapshot further down. Receipts and payments count
    // separately, so each sequence stands at 2 afterwards, as the last two checks expect.
    for (const bool receipt : {true, false}) {
        const auto id = service.postCashVoucher(company.id("1311"), "2025-05-01", "", receipt, std::nullopt, 999'999'999'999.99,
                                                company.id("411"), 1);
        // A line has either a debit or a credit, so their sum is the line's amount. The comparison
        // is made in whole halalas, where the largest amount is an exact integer.
        for (const auto& l : linesOf(company, id))
            EXPECT_EQ(toHalalas(l.debit + l.credit), 99'999'999'999'999) << (receipt ? "receipt " : "payment ") << l.description;
    }
    struct Case {
        const char* name;
        bool receipt;
        double amount, discount;
    };
    // In the last case the cash line is exactly at the limit and passes; the counter line,
    // 999,999,999,999.99 + 0.01 = 1,000,000,000,000.00, is the one that goes beyond it.
    const Case cases[] = {
        {"a receipt of one halala beyond", true, 1'000'000'000'000.00, 0},
        {"a payment of one halala beyond", false, 1'000'000'000'000.00, 0},
        {"a receipt of 1e17", true, 1e17, 0},
        {"a receipt whose discount takes its counter line beyond", true, 999'999'999'999.99, 0.01},
    };
    const auto before = company.dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CashVoucherOptions options;
        options.discount = c.discount;
        options.discountAccountId = company.id("508");
        // Stays empty when nothing is thrown, so the text comparison below also fails for a
        // voucher that was wrongly accepted. An exception of another type is not caught here and
        // fails the test by itself.
        std::string message;
        try {
            service.postCashVoucher(company.id("1311"), "2025-05-01", "", c.receipt, std::nullopt, c.amount, company.id("411"), 1,
                                    options);
        } catch (const ValidationError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, "مبلغ أحد الأسطر يتجاوز أكبر مبلغ يقبله النظام (999,999,999,999.99)");
        // Compared after each case rather than once at the end, so a leftover row is reported
        // under the name of the case that wrote it.
        EXPECT_EQ(company.dump(), before);
    }
    DocumentNumbering numbering(company.db(), {});
    EXPECT_EQ(numbering.previewDocumentNumber("receipt"), "2");
    EXPECT_EQ(numbering.previewDocumentNumber("payment"), "2");
}

TEST(InvoiceAllocation, OldestFirstInHalalas) {
    // The remaining amount is passed as a Value, so a row can hold a number or, as in a later
    // check, a text.
    auto row = [](std::int64_t id, const char* date, Value remaining) {
        auto columns = std::make_shared<Row::Columns>(Row::Columns{"id", "doc_date", "remaining"});
        return Row(columns, {id, date, remaining});
    };
    Rows rows{row(2, "2025-02-01", 400.0), row(1, "2025-01-10", 300.0)};
    // The rows are given newest first, yet invoice 1 of January is settled in full with 300 before
    // invoice 2 receives the other 200.
    EXPECT_EQ(allocateToInvoices(rows, 500), (InvoiceAllocation{{1, 300}, {2, 200}}));
    // The third argument limits the allocation to the listed invoices: invoice 2 takes its 400 and
    // the last 100 is left unallocated.
    EXPECT_EQ(allocateToInvoices(rows, 500, {2}), (InvoiceAllocation{{2, 400}}));
    EXPECT_EQ(allocateToInvoices(rows, 0.004), InvoiceAllocation{});
    // On equal dates the lower id goes first, so 3 gets 100 and 9 gets 50. Invoice 4 is older than
    // both, but its 0.004 is less than half a halala and it is skipped.
    Rows sameDay{row(9, "2025-01-10", 100.0), row(3, "2025-01-10", 100.0), row(4, "2025-01-01", 0.004)};
    EXPECT_EQ(allocateToInvoices(sameDay, 150), (InvoiceAllocation{{3, 100}, {9, 50}}));
    // A remaining amount stored as text with a thousands separator is read as 1200.5, and the
    // payment of 2000 is cut to it.
    EXPECT_EQ(allocateToInvoices({row(5, "2025-01-01", "1,200.50")}, 2000), (InvoiceAllocation{{5, 1200.5}}));
    // Thirds: 100 over three open invoices of 33.33, 33.33 and 33.34 settles each exactly.
    Rows thirds{row(1, "2025-01-01", 33.33), row(2, "2025-01-02", 33.33), row(3, "2025-01-03", 33.34)};
    auto split = allocateToInvoices(thirds, 100);
    // Added up in whole halalas, since a sum of doubles such as 33.33 could miss 100 by a tiny
    // fraction.
    Halalas total = 0;
    for (auto& [id, amount] : split) total += toHalalas(amount);
    EXPECT_EQ(total, 10000);
}

// The boolean true marks a walk-in invoice; the text "1" and null do not.
TEST(InvoiceAllocation, WalkInFlagMustBeTrue) {
    auto columns = std::make_shared<Row::Columns>(Row::Columns{"walk_in"});
    EXPECT_TRUE(isWalkInInvoiceRow(Row(columns, {true})));
    EXPECT_FALSE(isWalkInInvoiceRow(Row(columns, {"1"})));
    EXPECT_FALSE(isWalkInInvoiceRow(Row(columns, {nullptr})));
}

// A company with one sale invoice of 300 and nothing paid on it, the ceiling that the collection
// tests run against.
struct SettlementWorld {
    CompanyFile company;
    std::int64_t invoice = 0;
    SettlementWorld() {
        company.addStandardChart();
        invoice = company.db().execute(
            "INSERT INTO invoices (doc_no, kind, doc_date, net_total, paid_amount) VALUES ('S1', 'sale', '2025-01-01', 300, 0)");
    }
    // Inserts a bare journal header without lines; the collections need just its id to refer to.
    std::int64_t journal() {
        return company.db().execute("INSERT INTO journals (doc_no, doc_date) VALUES ('R', '2025-05-01')");
    }
};

TEST(InvoiceCollections, OneRowPerInvoiceWithOneCreationTime) {
    SettlementWorld w;
    auto second = w.company.db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, net_total) VALUES ('S2', 'sale', '2025-01-02', 50)");
    auto j = w.journal();
    // An empty allocation is accepted and records nothing, which the count of two rows below
    // confirms.
    EXPECT_EQ(recordInvoiceCollections(w.company.db(), j, {}, "2025-05-01"), InvoiceAllocation{});
    auto recorded = recordInvoiceCollections(w.company.db(), j, {{w.invoice, 200}, {second, 50}}, "2025-05-01");
    EXPECT_EQ(recorded, (InvoiceAllocation{{w.invoice, 200}, {second, 50}}));
    auto rows = w.company.db().query("SELECT * FROM invoice_collections ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    // Both rows of one call carry the same creation time, so they can be recognised as written
    // together.
    EXPECT_EQ(rows[0].text("created_at"), rows[1].text("created_at"));
    EXPECT_EQ(rows[1].text("doc_date"), "2025-05-01");
    EXPECT_EQ(rows[1]["journal_id"].intValue(), j);
}

TEST(InvoiceCollections, ASecondVoucherCannotOverSettle) {
    SettlementWorld w;
    auto first = w.journal();
    // Takes 250 of the 300, leaving 50 for the vouchers that follow.
    recordInvoiceCollections(w.company.db(), first, {{w.invoice, 250}}, "2025-05-01");
    auto second = w.journal();
    // The screen saw 300 open a moment ago; only 50 is left when this voucher writes.
    EXPECT_EQ(recordInvoiceCollections(w.company.db(), second, {{w.invoice, 300}}, "2025-05-01"),
              (InvoiceAllocation{{w.invoice, 50}}));
    // With 250 + 50 recorded the invoice is full, so a further 10 yields an empty allocation
    // instead of an error.
    EXPECT_EQ(recordInvoiceCollections(w.company.db(), w.journal(), {{w.invoice, 10}}, "2025-05-01"), InvoiceAllocation{});
}

TEST(InvoiceCollections, TwoDevicesSettlingAtOnceNeverExceedTheInvoice) {
    SettlementWorld w;
    // Four threads of 20 rounds ask for 80 * 7.77 = 621.60 in total, more than twice the invoice
    // of 300.
    constexpr int kRounds = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Each thread is another computer: its own connection to the same file.
            LocalDatabase db(w.company.path(), {.sharedFolder = false, .separateConnection = true});
            db.open();
            for (int i = 0; i < kRounds; ++i) {
                // The journal and its collection share one transaction, so the open amount is
                // checked and the row written as one unit against the other connections.
                db.transaction([&] {
                    auto j = db.execute("INSERT INTO journals (doc_no, doc_date) VALUES ('R', '2025-05-01')");
                    recordInvoiceCollections(db, j, {{w.invoice, 7.77}}, "2025-05-01");
                });
            }
            db.close();
        });
    }
    // Every thread must have finished before the sum is read, and before the world they refer to
    // is destroyed.
    for (auto& t : threads) t.join();
    // Exactly 300.00 is expected, neither more nor less: 38 full collections make 295.26, the next
    // is cut to 4.74 and the remaining rounds record nothing.
    EXPECT_EQ(toHalalas(queryDouble(w.company.db(), "SELECT SUM(amount) FROM invoice_collections")), 30000);
}

}  // namespace
}  // namespace tesvar
