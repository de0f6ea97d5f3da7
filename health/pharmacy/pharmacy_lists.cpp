/*
 * Each list is a single SQL statement run through the context's gateway, with the joins, sums and
 * limits left to the database, so nothing is kept between calls. Search text and dates travel as
 * bound values, and only fixed fragments are joined into the SQL. The reader of typed drug lines
 * stands apart: it works on its text alone and falls back to the whole line when no valid quantity
 * is found.
 */
#include "health/pharmacy/pharmacy_lists.h"

#include <cmath>
#include <cstdlib>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_search.h"

namespace tesvar {

PharmacyLists::PharmacyLists(HealthContext context) : context_(std::move(context)) {}

Rows PharmacyLists::searchPrescriptionsToDispense(std::string_view text) const {
    const std::string t(utf8::trim(text));
    std::string sql =
        "SELECT p.id, p.rx_no, p.status, p.visit_id, v.visit_date, v.coverage_id, v.patient_id, pt.name AS patient_name, "
        "pt.file_no, d.name AS doctor_name, (SELECT COUNT(*) FROM prescription_lines l WHERE l.prescription_id = p.id) AS lines "
        "FROM prescriptions p JOIN visits v ON v.id = p.visit_id LEFT JOIN patients pt ON pt.id = v.patient_id "
        "LEFT JOIN doctors d ON d.id = v.doctor_id WHERE p.status IN ('open', 'partial') AND v.status <> 'cancelled'";
    Args args;
    if (!t.empty()) {
        sql += " AND (pt.name LIKE ? ESCAPE '\\' OR pt.file_no = ? OR p.rx_no = ?)";
        // The values follow the order of the placeholders: the escaped pattern for the name, then
        // the plain text twice for the equality tests, where an escaped text would no longer equal
        // the stored number.
        args = {"%" + escapeLikeText(t) + "%", t, t};
    }
    sql += " ORDER BY p.id DESC LIMIT 500";
    return context_.db().query(sql, args);
}

// A batch's balance is its moves in less its moves out: 10 in and 7 out lists 3, while 10 in and
// 10 out is dropped. The small threshold keeps rounding residue of the sums from showing as stock.
// Expiry is compared as text, which orders correctly only for dates written year-month-day.
const char* expiringBatchesSql() {
    return "SELECT m.item_id, i.code, i.name, m.expiry, SUM(m.qty_in) - SUM(m.qty_out) AS qty FROM stock_moves m "
           "JOIN items i ON i.id = m.item_id WHERE m.expiry IS NOT NULL AND m.expiry <> '' AND m.expiry <= date(?, ?) "
           "GROUP BY m.item_id, m.expiry HAVING SUM(m.qty_in) - SUM(m.qty_out) > 0.0001 ORDER BY m.expiry, i.name";
}

Rows PharmacyLists::listExpiringBatches(int days) const {
    // A negative count becomes 0, so -5 binds "+0 days" and not the malformed "+-5 days".
    return context_.db().query(expiringBatchesSql(), {context_.today(), "+" + std::to_string(std::max(0, days)) + " days"});
}

Rows PharmacyLists::listBelowMinimumStock() const {
    // An item with no stock rows counts as 0 on hand and is therefore listed. The outer select is
    // there so that the filter can use the computed on_hand.
    return context_.db().query(
        "SELECT * FROM (SELECT i.id, i.code, i.name, i.min_qty, "
        "COALESCE((SELECT SUM(s.qty) FROM stock s WHERE s.item_id = i.id), 0) AS on_hand FROM items i "
        "WHERE i.is_active = 1 AND i.item_type = 'stock' AND i.min_qty > 0) WHERE on_hand < min_qty ORDER BY name");
}

Rows PharmacyLists::listPharmacyDispenses(std::string_view from, std::string_view to) const {
    return context_.db().query(
        // The shares are stored before VAT; what each side owes with its VAT is the net of its own invoice.
        "SELECT d.*, p.name AS patient_name, p.file_no, COALESCE(pi.net_total, d.patient_share) AS patient_total, "
        "COALESCE(yi.net_total, d.payer_share) AS payer_total, (SELECT COUNT(*) FROM pharmacy_dispense_lines l JOIN drug_codes c ON "
        "c.item_id = l.item_id AND c.needs_auth = 1 WHERE l.dispense_id = d.id) AS auth_lines FROM pharmacy_dispenses d "
        "LEFT JOIN patients p ON p.id = d.patient_id LEFT JOIN invoices pi ON pi.id = d.patient_invoice_id "
        "LEFT JOIN invoices yi ON yi.id = d.payer_invoice_id WHERE d.dispense_date BETWEEN ? AND ? ORDER BY d.id DESC",
        {std::string(from), std::string(to)});
}

std::optional<std::pair<std::string, double>> parseWasfatyDrugLine(std::string_view line) {
    const std::string text(utf8::trim(line));
    if (text.empty()) return std::nullopt;
    static const std::string kTimes = "×";
    std::size_t at = std::string::npos, width = 0;
    // The scan runs to the end so that the last separator wins: "A × 5 × 2" gives the name "A × 5"
    // and quantity 2. The width is kept because "×" takes more than one byte, while the other
    // separators take one.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, kTimes.size(), kTimes) == 0) {
            at = i;
            width = kTimes.size();
        } else if (text[i] == '*') {
            at = i;
            width = 1;
        } else if (text[i] == 'x' || text[i] == 'X') {
            // A letter x counts only standing alone before the quantity ("Xanax" keeps its x).
            if (i > 0 && text[i - 1] == ' ') {
                at = i;
                width = 1;
            }
        }
    }
    if (at != std::string::npos && at > 0) {
        const std::string name(utf8::trim(std::string_view(text).substr(0, at)));
        const std::string qtyText(utf8::trim(std::string_view(text).substr(at + width)));
        char* end = nullptr;
        const double qty = qtyText.empty() ? 0 : std::strtod(qtyText.c_str(), &end);
        // The end pointer stays null for an empty quantity, and it must reach the end of the text,
        // so "Panadol × 2 tabs" is kept whole with quantity 1. The finite test refuses "inf" and
        // "nan", which strtod accepts.
        if (!name.empty() && end && *end == '\0' && std::isfinite(qty) && qty > 0) return std::make_pair(name, qty);
    }
    return std::make_pair(text, 1.0);
}

bool prescriptionIsPartlyDispensed(const Row& prescription) { return prescription.text("status") == "partial"; }

}  // namespace tesvar
