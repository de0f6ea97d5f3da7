/*
 * Saves a fixed set of trading documents in the constructor through one helper, and keeps the
 * returned ids in public members for tests to query. The stock purchase goes first because the
 * sales draw on its items, and each return comes after its source because it carries the source's
 * id.
 */
#include "reports/tests/invoices_v1_fixture.h"

namespace tesvar::testing {

InvoicesV1::InvoicesV1() {
    itemA = book_.addItem("A");
    itemB = book_.addItem("B");
    // The document is taken by value, so stamping the date leaves the caller's object unchanged.
    auto save = [this](TradeDocument d, const char* date, bool draft = false) {
        d.doc_date = date;
        return book_.service()->saveTradeDocument(d, std::nullopt, draft);
    };
    TradeDocument stock = doc("purchase", {itemLine(itemA, 20, 40), itemLine(itemB, 5, 30)});
    save(stock, "2024-12-20");

    TradeDocument s = doc("sale", {itemLine(itemA, 2, 100, 15), itemLine(itemB, 1, 50, 0)});
    s.buyer_phone = "0555000111";
    s.paid_amount = 280;
    s1 = save(s, "2025-01-15");

    TradeDocument draft = doc("sale", {itemLine(itemA, 1, 200, 15)});
    s2 = save(draft, "2025-02-10", true);

    TradeDocument r = doc("sale_return", {itemLine(itemA, 1, 100, 15)});
    r.source_doc_id = s1;
    r1 = save(r, "2025-03-01");

    DocumentLine discounted = itemLine(itemA, 10, 40, 15);
    discounted.discount_value = 20;
    TradeDocument p = doc("purchase", {discounted});
    p.partner_id = book_.vendor();
    p.payment_method = "bank";
    p.paid_amount = 437;
    // Saved after R1 although dated before it, so saving order is not date order.
    p1 = save(p, "2025-01-20");

    // A return is valued at most at what its source charged: the purchase's 40.00 less its 2.00 a unit.
    DocumentLine returned = itemLine(itemA, 1, 40, 15);
    returned.discount_value = 2;
    TradeDocument pr = doc("purchase_return", {returned});
    pr.source_doc_id = p1;
    pr.partner_id = book_.vendor();
    p2 = save(pr, "2025-02-15");

    TradeDocument later = doc("sale", {itemLine(itemA, 1, 1000, 15)});
    // Paid in full: 1,000 + 15 % = 1,150.
    later.paid_amount = 1150;
    s3 = save(later, "2025-04-01");
}

}  // namespace tesvar::testing
