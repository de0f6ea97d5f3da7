/*
 * Inserts sales documents, their lines and the records they refer to. A caller makes the partner,
 * branch, cost centre or user first, passes the returned keys in a SaleDoc, then hands the key
 * from invoice() to line(). One counter numbers documents and coded records together, so a partner
 * made first is C1 and the next invoice D2.
 */
#include "reports/tests/stock_sales_fixture.h"

#include "database/gateway/data_gateway.h"

namespace tesvar::testing {

std::int64_t StockSalesFile::invoice(const SaleDoc& doc) {
    // An unset link is stored as null, not as key 0.
    const auto opt = [](const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(); };
    return db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, total_before, discount_value, status, partner_id, branch_id, "
        "cost_center_id, user_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {"D" + std::to_string(++next_), doc.kind, doc.date, doc.totalBefore, doc.discount, doc.status, opt(doc.partner),
         opt(doc.branch), opt(doc.costCenter), opt(doc.user)});
}

// The total includes the tax, and the header is left as it is: a line of 230 with 30 tax needs a
// totalBefore of 200 from the caller.
void StockSalesFile::line(std::int64_t invoice, std::int64_t item, double total, double tax, double baseQty, double cost) {
    db().execute("INSERT INTO invoice_lines (invoice_id, item_id, qty, base_qty, total, tax_value, cost) VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {invoice, item, baseQty, baseQty, total, tax, cost});
}

std::int64_t StockSalesFile::partner(const std::string& name) {
    return db().execute("INSERT INTO partners (code, name) VALUES (?, ?)", {"C" + std::to_string(++next_), name});
}

std::int64_t StockSalesFile::branch(const std::string& name) {
    return db().execute("INSERT INTO branches (code, name) VALUES (?, ?)", {"B" + std::to_string(++next_), name});
}

std::int64_t StockSalesFile::costCenter(const std::string& name) {
    return db().execute("INSERT INTO cost_centers (code, name) VALUES (?, ?)", {"K" + std::to_string(++next_), name});
}

std::int64_t StockSalesFile::user(const std::string& username, const std::string& fullName) {
    return db().execute("INSERT INTO users (username, password_hash, full_name) VALUES (?, 'x', ?)", {username, fullName});
}

}  // namespace tesvar::testing
