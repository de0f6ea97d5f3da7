#include <gtest/gtest.h>

#include <set>

#include <atomic>
#include <thread>

#include "database/gateway/local_database.h"
#include "trade/doclist/collection_service.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

// Credit documents and ledger lines written straight into the file, so the balance each test needs is exact.
struct CreditBook {
    TradeBook book;
    std::int64_t account() {
        return toIntOrZero(book.rows("SELECT account_id FROM partners WHERE id = ?", {book.customer()}).front()["account_id"]);
    }
    std::int64_t sale(double net, double paid, const std::string& date, ValueMap extra = {}) {
        std::string names = "doc_no, kind, doc_date, net_total, paid_amount, payment_method, is_posted, partner_id";
        std::string marks = "?, 'sale', ?, ?, ?, 'credit', 1, ?";
        Args args{"S" + std::to_string(++n), date, net, paid, book.customer()};
        for (const auto& [k, v] : extra) {
            names += ", " + k;
            marks += ", ?";
            args.push_back(v);
        }
        return book.db().execute("INSERT INTO invoices (" + names + ") VALUES (" + marks + ")", args);
    }
    // A general journal line on the customer's account (debit − credit in the base currency).
    void ledger(double debit, double credit) {
        const auto j = book.db().execute("INSERT INTO journals (doc_no, doc_date) VALUES ('G', '2026-01-01')");
        book.db().execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (?, ?, ?, ?)",
                          {j, account(), debit, credit});
    }
    CollectionService service(DataGateway* db = nullptr) { return CollectionService(db ? db : &book.db(), book.context().ledger); }
    int n = 0;
};

std::string collectionRefusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const CollectionRefusal& e) {
        return e.what();
    }
    return "";
}

TEST(CreditInvoices, RemainingTakesPaidCollectedReturnedAndBalance) {
    CreditBook b;
    const auto id = b.sale(100, 40, "2026-01-10");
    b.ledger(60, 0);  // what the sale left on the account
    b.book.db().execute("INSERT INTO invoices (doc_no, kind, doc_date, net_total, paid_amount, is_posted, source_doc_id) "
                        "VALUES ('R', 'sale_return', '2026-01-11', 10, 0, 1, ?)",
                        {id});
    b.ledger(0, 10);
    auto s = b.service();
    const auto journal = s.collectInvoice(30, id, "cash", std::nullopt, 5);
    const auto c = s.creditInvoiceForCollection(id);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->remaining, 20, 1e-9);
    EXPECT_NEAR(*c->balance, 20, 1e-9);
    const Row v = b.book.rows("SELECT description, source_type FROM journals WHERE id = ?", {journal}).front();
    EXPECT_EQ(v.text("source_type"), "receipt");
    EXPECT_EQ(v.text("description"), "سداد " + documentKindTitle("sale") + " رقم S1");
    // Deleting the voucher gives the collected amount back to the invoice.
    b.book.db().execute("DELETE FROM journal_lines WHERE journal_id = ?", {journal});
    b.book.db().execute("DELETE FROM journals WHERE id = ?", {journal});
    EXPECT_NEAR(s.creditInvoiceForCollection(id)->remaining, 50, 1e-9);
}

// An invoice is offered for collection while it owes a halala or more, rounded as the ledger rounds: half a
// halala is one, also as a difference binary leaves just below it; less, or binary noise, is nothing.
TEST(CreditInvoices, AnInvoiceOwesFromOneHalala) {
    CreditBook b;
    const auto oneHalala = b.sale(100.01, 100, "2026-01-01");
    const auto half = b.sale(100.005, 100, "2026-01-02");  // 0.00499… in binary, half a halala in decimal
    b.sale(100.0025, 100, "2026-01-05");                 // a quarter of a halala: settled
    b.sale(0.3, 0.1 + 0.2, "2026-01-03");                // 5.6e-17: settled
    const auto walkIn = b.sale(0.02, 0.01, "2026-01-04", {{"buyer_name", "زائر"}});
    b.ledger(10, 0);
    auto s = b.service();
    std::set<std::int64_t> listed;
    for (const auto& c : s.listCreditInvoices(false)) listed.insert(c.id());
    EXPECT_EQ(listed, (std::set<std::int64_t>{oneHalala, half, walkIn}));
}

TEST(CreditInvoices, ThePartnerBalanceSettlesOldestInvoicesFirst) {
    CreditBook b;
    const auto oldest = b.sale(100, 0, "2026-01-01");
    const auto middle = b.sale(100, 0, "2026-01-02");
    const auto newest = b.sale(100, 0, "2026-01-03");
    const auto walkIn = b.sale(70, 0, "2026-01-04", {{"buyer_name", "زائر"}});
    b.ledger(150, 0);
    auto s = b.service();
    const auto listed = s.listCreditInvoices(false);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].id(), walkIn);
    EXPECT_NEAR(listed[0].remaining, 70, 1e-9);  // a walk-in buyer's invoice is not capped by the shared account
    EXPECT_EQ(listed[1].id(), newest);
    EXPECT_NEAR(listed[1].remaining, 100, 1e-9);
    EXPECT_EQ(listed[2].id(), middle);
    EXPECT_NEAR(listed[2].remaining, 50, 1e-9);
    EXPECT_FALSE(s.creditInvoiceForCollection(oldest));
    EXPECT_EQ(s.listCreditInvoices(false, {}, std::nullopt, "walkin").size(), 1u);
    EXPECT_EQ(s.listCreditInvoices(false, {}, std::nullopt, "registered").size(), 2u);
    EXPECT_EQ(s.listCreditInvoices(false, "زائر").size(), 1u);
    EXPECT_EQ(s.listCreditInvoices(false, "0501").size(), 3u);  // the walk-in row has no phone of its own
    EXPECT_TRUE(s.listCreditInvoices(true).empty());
    b.ledger(0, 150);
    EXPECT_EQ(s.listCreditInvoices(false).size(), 1u);  // no balance left: only the walk-in buyer owes
}

TEST(CreditInvoices, CollectionRefusals) {
    CreditBook b;
    const auto id = b.sale(100, 0, "2026-01-10");
    b.ledger(100, 0);
    const auto small = b.sale(10, 0, "2026-01-09");  // the balance does not reach it
    auto s = b.service();
    struct Case {
        std::string name;
        double amount;
        std::int64_t invoice;
        std::string method;
        std::string message;
    };
    const std::vector<Case> cases{
        {"nothing", 0.004, id, "cash", "أدخل مبلغ السداد"},
        {"credit", 10, id, "credit", "السداد لا يكون آجلاً — اختر نقداً أو بطاقة أو تحويلاً"},
        {"settled", 5, small, "cash", "الفاتورة مسدّدة أو لا جهةَ لها بحساب"},
        {"too much", 100.006, id, "cash", "المبلغ أكبر من الباقي على الفاتورة (100.00)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(collectionRefusal([&] { s.collectInvoice(c.amount, c.invoice, c.method, std::nullopt, std::nullopt); }), c.message)
            << c.name;
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM invoice_collections"), 0);
    // No bank account anywhere: a card collection has nowhere to go.
    b.book.db().execute("DELETE FROM accounts WHERE code = '1321'");
    EXPECT_EQ(collectionRefusal([&] { s.collectInvoice(10, id, "card", std::nullopt, std::nullopt); }),
              "لا حسابَ يُقبض إليه بهذه الطريقة — راجع «طرق الدفع والحسابات»");
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM journals WHERE source_type = 'receipt'"), 0);
    // Half a halala above what is left is accepted.
    EXPECT_GT(s.collectInvoice(100.004, id, "cash", std::nullopt, std::nullopt), 0);
    EXPECT_FALSE(s.creditInvoiceForCollection(id));
}

TEST(CreditInvoices, ForeignCurrencyIsComparedInTheBaseCurrency) {
    CreditBook b;
    const auto id = b.sale(100, 0, "2026-01-10", {{"rate", 2.0}});
    b.ledger(200, 0);  // the ledger holds the base amount
    auto s = b.service();
    EXPECT_NEAR(s.creditInvoiceForCollection(id)->remaining, 100, 1e-9);
    b.ledger(0, 100);  // half of it paid by a general voucher
    EXPECT_NEAR(s.creditInvoiceForCollection(id)->remaining, 50, 1e-9);
    const auto journal = s.collectInvoice(50, id, "cash", std::nullopt, std::nullopt);
    EXPECT_NEAR(b.book.rows("SELECT total_debit FROM journals WHERE id = ?", {journal}).front()["total_debit"].realValue(), 100, 1e-9);
    EXPECT_NEAR(toDoubleOrZero(b.book.rows("SELECT amount FROM invoice_collections").front()["amount"]), 50, 1e-9);
    EXPECT_FALSE(s.creditInvoiceForCollection(id));
}

TEST(CreditInvoices, TwoWindowsCannotOverCollect) {
    CreditBook b;
    const auto id = b.sale(60, 0, "2026-01-10");
    b.ledger(60, 0);
    std::atomic<int> done{0}, refused{0};
    std::vector<std::thread> windows;
    for (int k = 0; k < 4; ++k)
        windows.emplace_back([&] {
            try {
                LocalDatabase own(b.book.file().path(), {.separateConnection = true});
                own.open();
                CollectionService s(&own, b.book.context().ledger);
                s.collectInvoice(60, id, "cash", std::nullopt, std::nullopt);
                ++done;
            } catch (const CollectionRefusal&) {
                ++refused;
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        });
    for (auto& t : windows) t.join();
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(refused.load(), 3);
    EXPECT_NEAR(b.book.rows("SELECT SUM(amount) AS s FROM invoice_collections").front()["s"].realValue(), 60, 1e-9);
}

}  // namespace
}  // namespace tesvar::testing
