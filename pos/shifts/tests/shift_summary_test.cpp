#include <gtest/gtest.h>

#include <string>

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "pos/shifts/shift_service.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

using namespace tesvar::testing;

// Documents and journals written straight into a real file, as the checkout and the vouchers leave them.
struct ShiftBook {
    TradeBook book;
    std::int64_t cash = account("1311"), bank = account("1321");
    std::int64_t expense = book.db().execute("INSERT INTO accounts (code, name, level, category) VALUES ('51', 'مصروفات', 1, 'expense')");
    std::int64_t customer = account("121001");

    std::int64_t account(const char* code) {
        return queryInt(book.db(), "SELECT id FROM accounts WHERE code = ?", {code});
    }
    std::int64_t invoice(const std::string& kind, double net, const std::string& method, double paid,
                         std::optional<std::int64_t> shift = 1, const std::string& status = "posted",
                         const std::string& date = "2026-03-10") {
        static int n = 0;
        return book.db().execute(
            "INSERT INTO invoices (doc_no, kind, doc_date, status, net_total, payment_method, paid_amount, shift_id) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {"D" + std::to_string(++n), kind, date, status, net, method, paid, shift ? Value(*shift) : Value()});
    }
    void payment(std::int64_t invoiceId, const std::string& method, double amount) {
        book.db().execute("INSERT INTO invoice_payments (invoice_id, method, amount) VALUES (?, ?, ?)", {invoiceId, method, amount});
    }
    void line(std::int64_t invoiceId, std::int64_t item, double qty, double total) {
        book.db().execute("INSERT INTO invoice_lines (invoice_id, item_id, qty, total) VALUES (?, ?, ?, ?)", {invoiceId, item, qty, total});
    }
    // A journal with its lines: (account, debit, credit).
    std::int64_t journal(const std::string& type, std::vector<std::tuple<std::int64_t, double, double>> lines,
                         std::optional<std::int64_t> shift = 1, const std::string& date = "2026-03-10") {
        double debit = 0;
        for (const auto& l : lines) debit += std::get<1>(l);
        const auto id = book.db().execute(
            "INSERT INTO journals (doc_no, doc_date, source_type, total_debit, total_credit, shift_id) VALUES (?, ?, ?, ?, ?, ?)",
            {"J", date, type, debit, debit, shift ? Value(*shift) : Value()});
        for (const auto& [acc, dr, cr] : lines)
            book.db().execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (?, ?, ?, ?)", {id, acc, dr, cr});
        return id;
    }
    ShiftSummary shift(std::int64_t id = 1) { return shiftSalesSummary(book.db(), SummaryScope{id, {}}); }
};

const SummaryItem& itemOf(const ShiftSummary& s, const std::string& section, std::size_t index) {
    for (const auto& sec : s.sections)
        if (sec.title == section) return sec.items.at(index);
    throw std::runtime_error("no section " + section);
}
double totalOf(const ShiftSummary& s, const std::string& section) {
    for (const auto& sec : s.sections)
        if (sec.title == section) return sec.total.value_or(-1);
    throw std::runtime_error("no section " + section);
}

TEST(ShiftSummary, AnEmptyShiftIsAllZero) {
    ShiftBook b;
    const ShiftSummary s = b.shift();
    // No returns and no vouchers are said so, not counted as "(0 مرتجع)".
    EXPECT_EQ(itemOf(s, "المبيعات", 1).label, "إجمالي المرتجعات (لا مرتجعات)");
    EXPECT_EQ(itemOf(s, "سندات القبض والصرف", 0).label, "سندات القبض (لا سندات)");
    ASSERT_EQ(s.sections.size(), 8u);
    EXPECT_TRUE(s.groupSales.empty());
    EXPECT_EQ(s.cashBalance, 0);
    EXPECT_EQ(s.netSales, 0);
    for (const auto& sec : s.sections)
        for (const auto& item : sec.items) EXPECT_EQ(item.value, 0) << sec.title << " " << item.label;
}

TEST(ShiftSummary, TheWorkedShiftGivesItsFigures) {
    ShiftBook b;
    b.invoice("sale", 103.5, "cash", 103.5);                           // A
    const auto saleB = b.invoice("sale", 100, "cash", 100);            // B split
    b.payment(saleB, "cash", 60);
    b.payment(saleB, "card", 40);
    b.invoice("sale", 200, "credit", 0);                               // C
    b.invoice("sale", 50, "card", 50);                                 // D
    b.invoice("sale_return", 23, "cash", 23);                          // E
    b.invoice("sale", 999, "cash", 999, 1, "draft");                   // a draft never counts
    b.invoice("sale", 70, "cash", 70, 2);                              // another shift
    b.journal("receipt", {{b.cash, 50, 0}, {b.customer, 0, 50}});
    b.journal("payment", {{b.customer, 30, 0}, {b.cash, 0, 30}});
    b.journal("expense", {{b.expense, 15, 0}, {b.cash, 0, 15}});

    const ShiftSummary s = b.shift();
    EXPECT_EQ(toHalalas(s.netSales), 43050);
    EXPECT_EQ(toHalalas(itemOf(s, "المبيعات الآجلة", 3).value), 9000);  // بطاقة + شبكة
    EXPECT_EQ(toHalalas(s.netReceipts), 23050);
    EXPECT_EQ(toHalalas(s.cashBalance), 14550);
    EXPECT_EQ(toHalalas(s.drawerMovement), 14550);
    EXPECT_EQ(toHalalas(s.netVouchers), 2000);
    EXPECT_EQ(toHalalas(s.totalExpenses), 1500);
    EXPECT_EQ(toHalalas(itemOf(s, "المقبوضات", 0).value), 16350);  // Pc
    EXPECT_EQ(toHalalas(itemOf(s, "المقبوضات", 1).value), 9000);   // Pk
    EXPECT_EQ(itemOf(s, "المبيعات", 1).label, "إجمالي المرتجعات (مرتجع واحد)");
    EXPECT_EQ(itemOf(s, "المبيعات", 2).value, 4);
    EXPECT_EQ(itemOf(s, "المبيعات", 2).count, std::optional<std::int64_t>(4));
    EXPECT_EQ(toHalalas(totalOf(s, "المبيعات الآجلة")), 20000);
}

// «بطاقة + شبكة» is what cards took: a bank transfer, paid with the sale, in a row of it or by a receipt that
// settled it, is no card and stays on its own line.
TEST(ShiftSummary, TheCardRowAddsNoBankTransfers) {
    ShiftBook b;
    b.invoice("sale", 50, "card", 50);
    b.invoice("sale", 300, "transfer", 300);
    const auto split = b.invoice("sale", 100, "cash", 100);
    b.payment(split, "card", 40);
    b.payment(split, "transfer", 60);
    const ShiftSummary s = b.shift();
    EXPECT_EQ(toHalalas(itemOf(s, "المبيعات الآجلة", 3).value), 9000);  // 50 + 40
    EXPECT_EQ(toHalalas(itemOf(s, "المقبوضات", 2).value), 36000);      // the transfers: 300 + 60
}

TEST(ShiftSummary, OnlyVouchersOnTheCashAccountsMoveTheDrawer) {
    ShiftBook b;
    // A receipt into the bank is a receipt, but no cash; a receipt with a discount brings only its cash line.
    b.journal("receipt", {{b.bank, 80, 0}, {b.customer, 0, 80}});
    b.journal("receipt", {{b.cash, 95, 0}, {b.expense, 5, 0}, {b.customer, 0, 100}});
    // A payment voucher that pays an expense from the drawer counts once, as a payment voucher.
    b.journal("payment", {{b.expense, 40, 0}, {b.cash, 0, 40}});
    const ShiftSummary s = b.shift();
    EXPECT_EQ(itemOf(s, "سندات القبض والصرف", 0).label, "سندات القبض (سندان)");
    EXPECT_EQ(toHalalas(itemOf(s, "سندات القبض والصرف", 0).value), 18000);
    EXPECT_EQ(toHalalas(itemOf(s, "الصندوق", 0).value), 9500);
    EXPECT_EQ(toHalalas(itemOf(s, "الصندوق", 1).value), 4000);
    EXPECT_EQ(toHalalas(s.cashBalance), 5500);
    EXPECT_EQ(toHalalas(s.totalExpenses), 0);
}

TEST(ShiftSummary, GroupValuesCarryTheDocumentDiscount) {
    ShiftBook b;
    const auto group = b.book.db().execute("INSERT INTO item_groups (code, name) VALUES ('G1', 'مشروبات')");
    const auto drink = b.book.addItem("D", {{"group_id", group}});
    const auto loose = b.book.addItem("L");
    const auto sale = b.invoice("sale", 180, "cash", 180);
    b.line(sale, drink, 2, 150);
    b.line(sale, loose, 1, 30);
    b.line(sale, 0, 1, 20);
    const auto groups = b.shift().groupSales;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "مشروبات");
    EXPECT_EQ(toHalalas(groups[0].value), 13500);
    EXPECT_EQ(groups[1].name, "بدون مجموعة");
    EXPECT_EQ(toHalalas(groups[1].value), 4500);
    EXPECT_EQ(groups[1].quantity, 2);
}

TEST(ShiftSummary, ADaySelectsByDateAcrossShifts) {
    ShiftBook b;
    b.invoice("sale", 10, "cash", 10, 1);
    b.invoice("sale", 20, "cash", 20, 2);
    b.invoice("sale", 40, "cash", 40, std::nullopt);
    b.invoice("sale", 80, "cash", 80, 1, "posted", "2026-03-11");
    b.journal("receipt", {{b.cash, 5, 0}, {b.customer, 0, 5}}, 3);
    const ShiftSummary day = shiftSalesSummary(b.book.db(), SummaryScope{std::nullopt, "2026-03-10"});
    EXPECT_EQ(toHalalas(day.netSales), 7000);
    EXPECT_EQ(toHalalas(day.cashBalance), 7500);
}

// A day of a hotel desk: two stays invoiced on credit and settled at the desk by receipts linked to their
// invoices (card 1 000 + cash 115 on one, a bank transfer 9 000 on the other), a third stay invoiced and left
// owing, and a free receipt voucher on account. The settled stays are paid sales by their receipts' methods,
// not credit sales, and their receipts are not counted a second time among the vouchers or in the drawer.
TEST(ShiftSummary, SalesSettledAtTheDeskByReceiptsCountAsPaidByTheirMethods) {
    ShiftBook b;
    const std::string day = "2026-03-10";
    const auto split = b.invoice("sale", 1115, "credit", 0, std::nullopt);
    const auto transfer = b.invoice("sale", 9000, "credit", 0, std::nullopt);
    b.invoice("sale", 500, "credit", 0, std::nullopt);  // owed
    b.book.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, total, method, journal_id) "
                        "VALUES (1, 1, '2026-03-10', 'payment', 1000, 'card', ?)", {b.journal("receipt", {{b.bank, 1000, 0}, {b.customer, 0, 1000}}, std::nullopt)});
    const auto cardJournal = queryInt(b.book.db(), "SELECT MAX(id) FROM journals");
    const auto cashJournal = b.journal("receipt", {{b.cash, 115, 0}, {b.customer, 0, 115}}, std::nullopt);
    const auto bankJournal = b.journal("receipt", {{b.bank, 9000, 0}, {b.customer, 0, 9000}}, std::nullopt);
    b.journal("receipt", {{b.cash, 40, 0}, {b.customer, 0, 40}}, std::nullopt);  // on account
    for (const auto& [journal, invoice, amount] : std::vector<std::tuple<std::int64_t, std::int64_t, double>>{
             {cardJournal, split, 1000}, {cashJournal, split, 115}, {bankJournal, transfer, 9000}})
        b.book.db().execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount, doc_date) VALUES (?, ?, ?, ?)",
                            {invoice, journal, amount, day});

    const ShiftSummary s = shiftSalesSummary(b.book.db(), SummaryScope{std::nullopt, day});
    EXPECT_EQ(toHalalas(itemOf(s, "المبيعات الآجلة", 0).value), 100);  // one credit sale left
    EXPECT_EQ(toHalalas(itemOf(s, "المبيعات الآجلة", 1).value), 50000);
    EXPECT_EQ(toHalalas(itemOf(s, "المبيعات الآجلة", 3).value), 100000);  // the card; the transfer is no card
    EXPECT_EQ(toHalalas(itemOf(s, "المقبوضات", 0).value), 11500);
    EXPECT_EQ(toHalalas(itemOf(s, "المقبوضات", 1).value), 100000);
    EXPECT_EQ(toHalalas(itemOf(s, "المقبوضات", 2).value), 900000);
    EXPECT_EQ(toHalalas(s.netReceipts), 1011500);
    EXPECT_EQ(toHalalas(itemOf(s, "سندات القبض والصرف", 0).value), 4000);
    EXPECT_EQ(itemOf(s, "سندات القبض والصرف", 0).count, 1);
    EXPECT_EQ(toHalalas(s.cashBalance), 15500);  // 115 on the stay and 40 on account, once each
    // A shift of the till sees none of it: the desk's receipts belong to no shift.
    EXPECT_EQ(toHalalas(b.shift().netReceipts), 0);
}

}  // namespace
}  // namespace tesvar
