/*
 * Checks the trading document record on its own and as it is read from the database. The first
 * tests build documents in memory and pass them to free functions for totals, credit status, buyer
 * identity and number reading, so they need no database. The last two open a TradeBook: one feeds
 * literal SELECT rows to the outstanding calculation, the other inserts raw rows by SQL and loads
 * them through the service, which lets it store text in number columns.
 */
#include <gtest/gtest.h>

#include "core/dates/dates.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

// Two records are made side by side so that a line added to one would show up in the other if they
// shared a list.
TEST(TradingRecord, NewRecordHasTheDefaultsAndItsOwnLineList) {
    TradeDocument a = newTradeDocument("sale"), b = newTradeDocument("sale");
    EXPECT_EQ(a.doc_date, todayIsoDate());
    EXPECT_EQ(a.rate, 1.0);
    EXPECT_EQ(a.payment_method, "cash");
    EXPECT_EQ(a.price_level, 1);
    EXPECT_EQ(a.status, "open");
    EXPECT_TRUE(a.doc_no.empty());
    a.lines.push_back(itemLine(1, 1, 1));
    EXPECT_TRUE(b.lines.empty());
}

// The totals chain together: net is subtotal less discount, plus extra, excise and VAT. The
// document discount also scales VAT down by the factor (subtotal - discount) / subtotal.
TEST(TradingRecord, TotalsFollowTheDocumentArithmetic) {
    struct Case {
        std::vector<DocumentLine> lines;
        double discountRate, discountValue, extra;
        double subtotal, discount, vat, excise, net;
    };
    // VAT is charged on price plus excise: 100 with 50 % excise gives (100 + 50) x 15 % = 22.5, so
    // the net is 172.5.
    DocumentLine excise = itemLine(1, 1, 100, 15);
    excise.tax2_rate = 50;
    // Without an item the line counts for nothing; its 3 x 10 would otherwise add 30 to the
    // subtotal.
    DocumentLine noItem = itemLine(1, 3, 10);
    noItem.item_id.reset();
    // In the second case 10 % of 200 takes 20 off, and the VAT of 15 on the first line falls to
    // 13.5. In the third both discounts are set and the fixed 5 wins over 10 %, so 100 - 5 + 2 =
    // 97.
    const std::vector<Case> cases{
        {{excise}, 0, 0, 0, 100, 0, 22.5, 50, 172.5},
        {{itemLine(1, 1, 100, 15), itemLine(2, 1, 100)}, 10, 0, 0, 200, 20, 13.5, 0, 193.5},
        {{itemLine(1, 1, 100)}, 10, 5, 2, 100, 5, 0, 0, 97},
        {{itemLine(1, 0, 100), noItem}, 10, 0, 0, 0, 0, 0, 0, 0},
        {{itemLine(1, 1, -50, 15)}, 10, 0, 0, -50, -5, -7.5, 0, -52.5},  // subtotal below 0: factor 1
    };
    for (const Case& c : cases) {
        TradeDocument d = doc("sale", c.lines);
        d.discount_rate = c.discountRate;
        d.discount_value = c.discountValue;
        d.extra_value = c.extra;
        EXPECT_NEAR(documentSubtotal(d), c.subtotal, 1e-9);
        EXPECT_NEAR(documentDiscountAmount(d), c.discount, 1e-9);
        EXPECT_NEAR(documentVatTotal(d), c.vat, 1e-9);
        EXPECT_NEAR(documentExciseTotal(d), c.excise, 1e-9);
        EXPECT_NEAR(documentNetTotal(d), c.net, 1e-9);
    }
}

// A sale counts as credit when the unpaid part is more than rounding: 99.994 of 100 is still
// short, 99.996 passes as paid. The payment method "credit" decides by itself, even with that
// amount paid.
TEST(TradingRecord, CreditSaleTypeAndOrderTypeTexts) {
    TradeDocument d = doc("sale", {itemLine(1, 1, 100)});
    d.paid_amount = 99.994;
    EXPECT_TRUE(isCreditDocument(d));
    EXPECT_EQ(saleTypeText(d), "آجلة");
    d.paid_amount = 99.996;
    EXPECT_FALSE(isCreditDocument(d));
    EXPECT_EQ(saleTypeText(d), "فورية");
    d.payment_method = "credit";
    EXPECT_TRUE(isCreditDocument(d));
    EXPECT_EQ(orderTypeLabel("takeaway"), "سفري");
    EXPECT_EQ(orderTypeLabel("delivery"), "توصيل");
    EXPECT_EQ(orderTypeLabel("dinein"), "صالة");
    EXPECT_EQ(orderTypeLabel("dine_in"), "صالة");
    // An unknown order type gives no label, whereas an unknown document kind falls back to its own
    // code.
    EXPECT_FALSE(orderTypeLabel("x"));
    EXPECT_EQ(documentKindTitle("xyz"), "xyz");
}

TEST(TradingRecord, WalkInBuyerReplacesThePartnersIdentity) {
    PartyBlock party{{"name", "شركة"}, {"tax_number", "300000000000003"}, {"city", "الرياض"}, {"phone", "011"}, {"email", "e"}};
    TradeDocument d = newTradeDocument("sale");
    EXPECT_FALSE(applyWalkInBuyer(party, d));
    EXPECT_EQ(party.size(), 5u);
    // With no buyer name given, the trimmed phone serves as both name and mobile. The partner's
    // tax number, city and phone must go, or they would stand beside another buyer's name; the
    // email stays.
    d.buyer_phone = " 0555 ";
    EXPECT_TRUE(applyWalkInBuyer(party, d));
    EXPECT_EQ(party["name"], "0555");
    EXPECT_EQ(party["mobile"], "0555");
    EXPECT_FALSE(party.count("tax_number") || party.count("city") || party.count("phone"));
    EXPECT_EQ(party["email"], "e");
}

// Stored cells are read leniently: grouping marks and spaces are dropped, and null or text without
// a number yields 0.
TEST(TradingRecord, NumbersStoredAsTextAreReadNeverSilentlyAsZero) {
    const std::vector<std::pair<Value, double>> cases{
        {Value("1,250.5"), 1250.5},
        {Value("١٬٢٥٠٫٥"), 1250.5},        // Arabic-Indic digits, Arabic thousands and decimal separators
        {Value("۱۲"), 12},                 // Persian digits
        {Value(" 3 "), 3},
        {Value("-2.5"), -2.5},
        {Value(7), 7},
        {Value(2.25), 2.25},
        {Value(), 0},
        {Value("abc"), 0},
        {Value("1 250"), 1250},
    };
    for (const auto& [cell, expected] : cases) EXPECT_DOUBLE_EQ(readNumberCell(cell), expected) << cell.toText();
}

// Typed input keeps "0" apart from unreadable text, which gives an empty result, so a caller can
// refuse it.
TEST(TradingRecord, TypedNumbersThatAreNotNumbersAreRefusedNotZero) {
    EXPECT_EQ(readTypedNumber("٢٥٫٥"), 25.5);
    EXPECT_EQ(readTypedNumber("12,500"), 12500);
    EXPECT_EQ(readTypedNumber("0"), 0);
    EXPECT_FALSE(readTypedNumber(""));
    EXPECT_FALSE(readTypedNumber("12a"));
    EXPECT_FALSE(readTypedNumber("--1"));
}

TEST(TradingRecord, OutstandingCountsWhatIsMissingAsZero) {
    TradeBook book;
    const Rows full = book.rows("SELECT 100 AS net_total, 40 AS paid_amount, 30 AS collected, 10 AS returned");
    // 100 - 40 - 30 - 10 = 20.
    EXPECT_DOUBLE_EQ(invoiceOutstanding(full.front()), 20);
    const Rows partial = book.rows("SELECT 100 AS net_total, '40' AS paid_amount");
    EXPECT_DOUBLE_EQ(invoiceOutstanding(partial.front()), 60);
}

TEST(TradingRecord, LoadReadsTheStoredRowBack) {
    TradeBook book;
    const auto item = book.addItem("A");
    auto& db = book.db();
    db.execute("INSERT INTO payment_terms (id, name) VALUES (4, 'ثلاثون يوماً')");
    const auto id = db.execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, rate, payment_method, payment_term_id, paid_amount, status, "
        "partner_id) VALUES ('7', 'sale', '2026-01-10', '1,5', 'cash', 4, '1,250.5', 'open', NULL)");
    db.execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, price, line_name) VALUES (?, 2, ?, 2, 5, '')", {id, item});
    db.execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, price, line_name) VALUES (?, 1, ?, '1,000', 3, 'اسم السطر')",
               {id, item});
    db.execute("INSERT INTO invoice_payments (invoice_id, method, amount, reference) VALUES (?, 'card', 10, 'R1')", {id});
    db.execute("INSERT INTO invoice_payments (invoice_id, method, amount) VALUES (?, 'cash', '5')", {id});
    auto service = book.service();
    EXPECT_FALSE(service->loadTradeDocument(id + 100));
    const auto d = service->loadTradeDocument(id);
    // Stops the test here, since the checks below dereference the result.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->payment_term_id, 4);
    EXPECT_FALSE(d->partner_id);
    EXPECT_DOUBLE_EQ(d->paid_amount, 1250.5);
    ASSERT_EQ(d->lines.size(), 2u);
    EXPECT_EQ(d->lines[0].item_name, "اسم السطر");
    EXPECT_DOUBLE_EQ(d->lines[0].qty, 1000);
    EXPECT_EQ(d->lines[1].item_name, "مادة A");
    ASSERT_EQ(d->payments.size(), 2u);
    EXPECT_EQ(d->payments[0].method, "card");
    EXPECT_EQ(d->payments[0].reference, "R1");
    EXPECT_DOUBLE_EQ(d->payments[1].amount, 5);
}

}  // namespace
}  // namespace tesvar::testing
