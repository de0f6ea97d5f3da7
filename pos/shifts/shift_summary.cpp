/*
 * Works out the money summary of one shift or one day from the invoices, payments, journals and
 * collections. readShiftFigures fills a ShiftFigures through a series of queries, readGroupSales
 * adds the sales per item group, and buildShiftSummary turns both into labelled sections by
 * arithmetic alone, without the database. The order inside readShiftFigures matters: the later
 * passes over linked receipts correct sums that the earlier passes have set. Draft invoices are
 * left out of the invoice figures.
 */
#include "pos/shifts/shift_summary.h"

#include <algorithm>

#include "accounting/payments/payment_methods.h"
#include "accounting/vouchers/invoice_collections.h"
#include "core/format/money.h"
#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// The condition bears no table name, so a query with joins writes "i." or "j." directly before it.
// The text is one of two fixed strings, and the value travels as a bound parameter.
struct Scoped {
    std::string column;  // "shift_id = ?" or "doc_date = ?"
    Value arg;
};

Scoped scoped(const SummaryScope& scope) {
    // A shift id takes precedence; the date is looked at only when there is none.
    if (scope.shiftId) return {"shift_id = ?", Value(*scope.shiftId)};
    return {"doc_date = ?", Value(scope.date)};
}

// The documents' kinds a summary reads; one grouped pass over them gives every document sum and count.
constexpr const char* kSummaryKinds =
    "('sale', 'sale_return', 'purchase', 'purchase_return', 'stock_in', 'stock_out', 'transfer')";

// Hands back a reference so that the caller can add in place. A method that is none of the three,
// such as "credit", lands in `none`, which no figure reads.
double& methodSlot(ShiftFigures& f, bool sale, const std::string& method, double& none) {
    if (method == "cash") return sale ? f.Pc : f.Rc;
    if (method == "card") return sale ? f.Pk : f.Rk;
    if (method == "transfer") return sale ? f.Pt : f.Rt;
    return none;
}

// "سندات القبض (4 سندات)": the count in parentheses agrees with its number; none is said so, never "(0 مرتجع)".
std::string withCount(const std::string& before, std::int64_t n, const CountNoun& noun) {
    if (n == 0) return before + "(لا " + std::string(noun.plural) + ")";
    return before + "(" + arabicCount(n, noun) + ")";
}

}  // namespace

ShiftFigures readShiftFigures(DataGateway& gateway, const SummaryScope& scope) {
    const Scoped s = scoped(scope);
    ShiftFigures f;
    double ignored = 0;

    for (const Row& r : gateway.query("SELECT kind, payment_method, COUNT(*) AS n, COALESCE(SUM(net_total), 0) AS t "
                                      "FROM invoices WHERE status <> 'draft' AND " + s.column +
                                          " AND kind IN " + kSummaryKinds + " GROUP BY kind, payment_method",
                                      {s.arg})) {
        const std::string kind = r.text("kind");
        const std::string method = r.text("payment_method");
        const std::int64_t n = r.integer("n");
        const double t = r.number("t");
        if (kind == "sale") {
            // Rows are grouped by kind and method, so one kind arrives in several rows and has to
            // be added up. A credit sale counts twice on purpose: in all sales, and in the credit
            // part shown in its own section.
            f.S += t, f.nS += n;
            if (method == "credit") f.CS += t, f.nCS += n;
        } else if (kind == "sale_return") {
            f.R += t, f.nR += n;
            if (method == "credit") f.CR += t, f.nCR += n;
        } else if (kind == "purchase") {
            f.PU += t, f.nPU += n;
        } else if (kind == "purchase_return") {
            f.PR += t, f.nPR += n;
        } else if (kind == "stock_in" || kind == "stock_out") {
            // Stock going in and stock going out share one count, and their value is not kept.
            f.nADJ += n;
        } else if (kind == "transfer") {
            f.nTR += n;
        }
    }

    // Documents with payment rows count by their rows. «بطاقة + شبكة» is what cards took (a network card
    // is a card); a bank transfer is no card and has its own line under the receipts.
    for (const Row& r : gateway.query("SELECT i.kind AS kind, p.method AS method, COALESCE(SUM(p.amount), 0) AS t "
                                      "FROM invoice_payments p JOIN invoices i ON i.id = p.invoice_id "
                                      "WHERE i.status <> 'draft' AND i." + s.column +
                                          " AND i.kind IN ('sale', 'sale_return') GROUP BY i.kind, p.method",
                                      {s.arg})) {
        const bool sale = r.text("kind") == "sale";
        const std::string method = r.text("method");
        const double t = r.number("t");
        // A sale of 100 paid with 60 in cash and 40 by card has two payment rows here: 60 goes to
        // f.Pc, and 40 to both f.Pk and f.CT.
        methodSlot(f, sale, method, ignored) += t;
        if (sale && method == "card") f.CT += t;
    }
    // Those without rows count by their method and paid amount.
    for (const Row& r : gateway.query("SELECT i.kind AS kind, i.payment_method AS method, COALESCE(SUM(i.paid_amount), 0) AS paid, "
                                      "COALESCE(SUM(i.net_total), 0) AS t FROM invoices i "
                                      "WHERE i.status <> 'draft' AND i." + s.column +
                                          " AND i.kind IN ('sale', 'sale_return') AND NOT EXISTS "
                                          "(SELECT 1 FROM invoice_payments p WHERE p.invoice_id = i.id) "
                                          "GROUP BY i.kind, i.payment_method",
                                      {s.arg})) {
        const bool sale = r.text("kind") == "sale";
        const std::string method = r.text("method");
        // The NOT EXISTS keeps invoices that have payment rows out of this pass, so no payment is
        // added by both. What was paid on an invoice whose method is "credit" goes to `ignored`.
        methodSlot(f, sale, method, ignored) += r.number("paid");
        if (sale && method == "card") f.CT += r.number("t");
    }

    // Units on sale invoices only; returned units are not taken off.
    f.U = queryDouble(gateway,
                      "SELECT COALESCE(SUM(l.qty), 0) FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id "
                      "WHERE i.status <> 'draft' AND i." + s.column + " AND i.kind = 'sale'",
                      {s.arg});

    for (const Row& r : gateway.query("SELECT source_type, COUNT(*) AS n, COALESCE(SUM(total_debit), 0) AS t FROM journals "
                                      "WHERE " + s.column + " AND source_type IN ('receipt', 'payment') GROUP BY source_type",
                                      {s.arg})) {
        // The whole debit total of the vouchers, whichever account the money went to; the part
        // that touched the drawer is read separately below.
        const bool receipt = r.text("source_type") == "receipt";
        (receipt ? f.nVR : f.nVP) = r.integer("n");
        (receipt ? f.VR : f.VP) = r.number("t");
    }
    // What the vouchers moved in the drawer: their lines on the cash accounts only. A receipt into the bank
    // is a receipt, but no cash.
    for (const Row& r : gateway.query("SELECT j.source_type AS source_type, COALESCE(SUM(jl.debit - jl.credit), 0) AS t "
                                      "FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
                                      "JOIN accounts a ON a.id = jl.account_id WHERE j." + s.column +
                                          " AND j.source_type IN ('receipt', 'payment') AND a.code LIKE '131%' "
                                          "GROUP BY j.source_type",
                                      {s.arg})) {
        // Debit less credit is positive when cash comes in. A payment voucher credits the cash
        // account, so 50 paid out reads as −50 and is turned round to 50, because the summary
        // subtracts it later.
        const double t = r.number("t");
        if (r.text("source_type") == "receipt") f.VRcash = t;
        else f.VPcash = -t;
    }

    // Sales settled at a desk by receipts of the same shift or day (a folio, rent or booking payment linked to
    // its invoice) were paid, not sold on credit: their receipts count as received on sales by the method
    // that took them, and leave the receipt vouchers so that no riyal is counted twice.
    const Rows settled = gateway.query(
        "SELECT j.id AS journal, j.total_debit AS total, " + collectionMethodSql("j.id") + " AS method, "
        "SUM(c.amount) AS linked, COALESCE((SELECT SUM(cl.debit - cl.credit) FROM journal_lines cl JOIN accounts ca "
        "ON ca.id = cl.account_id WHERE cl.journal_id = j.id AND ca.code LIKE '131%'), 0) AS cash "
        "FROM invoice_collections c JOIN journals j ON j.id = c.journal_id JOIN invoices i ON i.id = c.invoice_id "
        "WHERE j.source_type = 'receipt' AND j." + s.column + " AND i.status <> 'draft' AND i.kind = 'sale' AND i." +
            s.column + " GROUP BY j.id",
        {s.arg, s.arg});
    for (const Row& r : settled) {
        // One receipt may be linked to several invoices, so the links are summed per journal and
        // then capped at the receipt's total: links of 120 on a receipt of 100 count as 100. Whole
        // halalas make this comparison and those below exact.
        const Halalas linked = std::min(toHalalas(r.number("linked")), toHalalas(r.number("total")));
        if (linked <= 0) continue;
        const std::string method = r.text("method");
        const double amount = fromHalalas(linked);
        // Take a cash receipt of 100 with 70 linked to a sale. f.Pc gains 70 while f.VR and
        // f.VRcash each lose 70, so the cash coming in is unchanged and only its heading moves.
        // The remaining 30 stays a voucher, which is why the voucher count does not drop.
        methodSlot(f, true, method, ignored) += amount;
        if (method == "card") f.CT += amount;
        f.VR -= amount;
        // Takes away no more than the receipt brought into the cash accounts. A receipt into the
        // bank has 0 there and leaves f.VRcash alone; one with 40 in cash and 70 linked takes off
        // 40.
        f.VRcash -= fromHalalas(std::clamp<Halalas>(toHalalas(r.number("cash")), 0, linked));
        // Only a receipt linked in full leaves the voucher count.
        if (linked >= toHalalas(r.number("total"))) --f.nVR;
    }
    // What of a credit sale those receipts settled is no longer owed; a sale they settled whole is no credit sale.
    for (const Row& r : gateway.query("SELECT i.net_total AS net, MIN(i.net_total - i.paid_amount, SUM(c.amount)) AS linked "
                                      "FROM invoice_collections c JOIN journals j ON j.id = c.journal_id "
                                      "JOIN invoices i ON i.id = c.invoice_id WHERE j.source_type = 'receipt' AND j." +
                                          s.column + " AND i.status <> 'draft' AND i.kind = 'sale' "
                                          "AND i.payment_method = 'credit' AND i." + s.column + " GROUP BY i.id",
                                      {s.arg, s.arg})) {
        // The two-argument MIN caps the receipts at what the sale itself left unpaid: net 100,
        // paid 30 and receipts of 90 give 70. The floor of 0 keeps a sale paid beyond its net from
        // raising the credit total.
        const Halalas linked = std::max<Halalas>(toHalalas(r.number("linked")), 0);
        f.CS = fromHalalas(toHalalas(f.CS) - linked);
        // With net 100 and 70 linked the sale still counts as credit; with nothing paid on it and
        // 100 linked it leaves the count.
        if (linked >= toHalalas(r.number("net"))) --f.nCS;
    }

    // Expenses paid from an account of the pattern; vouchers are counted above, never here as well.
    const auto expenses = [&](const char* pattern) {
        // Adds the expense debits of every journal that credits an account of the pattern. EXISTS
        // is used rather than another join because a journal with two matching credit lines would
        // otherwise have its expense added twice.
        return queryDouble(gateway,
                           "SELECT COALESCE(SUM(jl.debit), 0) FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
                           "JOIN accounts a ON a.id = jl.account_id WHERE j." + s.column +
                               " AND a.category = 'expense' AND j.source_type NOT IN ('receipt', 'payment') "
                               "AND EXISTS (SELECT 1 FROM journal_lines c JOIN accounts ca ON ca.id = c.account_id "
                               "WHERE c.journal_id = j.id AND c.credit > 0 AND ca.code LIKE ?)",
                           {s.arg, Value(pattern)});
    };
    // Both sums appear in the expenses section, but only f.E1 also lowers the cash balance.
    f.E1 = expenses("131%");
    f.E2 = expenses("132%");
    return f;
}

std::vector<GroupSales> readGroupSales(DataGateway& gateway, const SummaryScope& scope) {
    const Scoped s = scoped(scope);
    std::vector<GroupSales> out;
    // Each line is scaled by the invoice's net over the sum of its lines, so the groups share
    // discounts and additions in proportion: lines of 60 and 40 on a net of 90 count as 54 and 36.
    // When the lines sum to zero, NULLIF turns the divisor into null and the factor becomes 1. The
    // left joins keep lines without an item or a group, and these gather under the null group.
    for (const Row& r : gateway.query(
             "SELECT COALESCE(g.name, '') AS name, SUM(l.qty) AS q, SUM(l.total * COALESCE(i.net_total / NULLIF((SELECT "
             "SUM(x.total) FROM invoice_lines x WHERE x.invoice_id = i.id), 0), 1)) AS v FROM invoice_lines l "
             "JOIN invoices i ON i.id = l.invoice_id LEFT JOIN items it ON it.id = l.item_id "
             "LEFT JOIN item_groups g ON g.id = it.group_id WHERE i.status <> 'draft' AND i." + s.column +
                 " AND i.kind = 'sale' GROUP BY it.group_id ORDER BY v DESC",
             {s.arg})) {
        GroupSales g;
        g.name = r.text("name");
        const auto first = g.name.find_first_not_of(" \t\r\n");
        // Covers lines without a group as well as a group whose name is only blanks, so that no
        // row prints without a label.
        if (first == std::string::npos) g.name = "بدون مجموعة";
        g.quantity = r.number("q");
        g.value = r.number("v");
        out.push_back(std::move(g));
    }
    return out;
}

// The order of the sections is part of the result: buildSummaryRows puts the group table after the
// first one, and a4SectionColumns divides them by index. Moving or inserting a section therefore
// changes both layouts.
ShiftSummary buildShiftSummary(const ShiftFigures& f, std::vector<GroupSales> groups) {
    ShiftSummary s;
    const auto item = [](std::string label, double value, std::optional<std::int64_t> count = std::nullopt,
                         bool negative = false) { return SummaryItem{std::move(label), value, count, negative}; };
    // For a plain count the same number goes in as value and as count, which makes
    // summaryItemValueText print it without decimals.
    const auto asCount = [](std::int64_t n) { return static_cast<double>(n); };

    s.sections.push_back({"المبيعات", 0xFF3C8DBC,
                          {item("إجمالي المبيعات", f.S), item(withCount("إجمالي المرتجعات ", f.nR, kReturnsNoun), f.R, f.nR, true),
                           item("عدد الفواتير", asCount(f.nS), f.nS), item("الأصناف المباعة (وحدة)", f.U)},
                          "صافي المبيعات", f.S - f.R});
    // The card line stands here for information; the section's total is credit sales less credit
    // returns and does not include it.
    s.sections.push_back({"المبيعات الآجلة", 0xFF605CA8,
                          {item("عدد فواتير الآجل", asCount(f.nCS), f.nCS), item("مبيعات آجلة", f.CS, std::nullopt, true),
                           item(withCount("مرتجع آجل ", f.nCR, kReturnsNoun), f.CR, f.nCR), item("بطاقة + شبكة", f.CT)},
                          "صافي الآجل", f.CS - f.CR});
    // The total is f.R alone, not the sum of the lines. The lines under it show how returns were
    // refunded, and purchase returns are listed without being added.
    s.sections.push_back({"المرتجعات", 0xFFE67E22,
                          {item(withCount("مرتجعات المبيعات ", f.nR, kReturnsNoun), f.R, f.nR, true),
                           item("ردّ نقدي من الدرج", f.Rc, std::nullopt, true), item("ردّ بطاقة", f.Rk, std::nullopt, true),
                           item("ردّ تحويل / شبكة", f.Rt, std::nullopt, true), item("خُصم من ذمّة العميل (آجل)", f.CR),
                           item("مرتجعات المشتريات", f.PR, f.nPR)},
                          "إجمالي المرتجعات", f.R});
    // Money taken on sales less money refunded, over all three methods. Vouchers stay out, except
    // receipts linked to sales, which readShiftFigures has already moved here.
    const double receipts = (f.Pc + f.Pk + f.Pt) - (f.Rc + f.Rk + f.Rt);
    s.sections.push_back({"المقبوضات", 0xFF00A65A,
                          {item(paymentMethodLabel("cash", "نقداً"), f.Pc), item(paymentMethodLabel("card", "بطاقة ائتمان"), f.Pk),
                           item(paymentMethodLabel("transfer", "تحويل / شبكة"), f.Pt),
                           item("ردّ نقدي (-)", f.Rc, std::nullopt, true), item("ردّ بطاقة/تحويل (-)", f.Rk + f.Rt, std::nullopt, true)},
                          "صافي المقبوضات", receipts});
    s.sections.push_back({"سندات القبض والصرف", 0xFF00C0EF,
                          {item(withCount("سندات القبض ", f.nVR, kVouchersNoun), f.VR, f.nVR),
                           item(withCount("سندات الصرف ", f.nVP, kVouchersNoun), f.VP, f.nVP, true)},
                          "صافي سندات القبض", f.VR - f.VP});
    // Uses f.VRcash and f.VPcash rather than the full voucher totals, since a voucher through the
    // bank does not touch the drawer. Cash sales of 500 and cash receipts of 100 bring in 600;
    // refunds of 50, payments of 80 and expenses of 20 take out 150, leaving 450. With an opening
    // cash of 200 the close then expects 650.
    const double cashIn = f.Pc + f.VRcash;
    const double cashOut = f.Rc + f.VPcash + f.E1;
    s.sections.push_back({"الصندوق", 0xFFF39C12,
                          {item("مقبوضات نقدية", cashIn), item("مصروفات نقدية (-)", cashOut, std::nullopt, true)},
                          "رصيد الصندوق", cashIn - cashOut});
    s.sections.push_back({"المصروفات", 0xFFDD4B39, {item("نقداً", f.E1), item("بطاقة / شبكة", f.E2)}, "إجمالي المصروفات",
                          f.E1 + f.E2});
    // Values and plain counts stand side by side here and have no meaningful sum, so the section
    // carries no total and the receipt prints no total row.
    s.sections.push_back({"حركات المخزون", 0xFF6C757D,
                          {item("مشتريات مستلمة", f.PU, f.nPU), item("مرتجعات مشتريات", f.PR, f.nPR, true),
                           item("تسويات المخزون", asCount(f.nADJ), f.nADJ), item("تحويلات المخزون", asCount(f.nTR), f.nTR)},
                          std::nullopt, std::nullopt});

    s.groupSales = std::move(groups);
    s.netSales = f.S - f.R;
    s.netReceipts = receipts;
    s.netVouchers = f.VR - f.VP;
    s.totalExpenses = f.E1 + f.E2;
    s.cashBalance = cashIn - cashOut;
    // expectedCashOf adds cashBalance for the dialog and closeUnchecked adds drawerMovement for
    // the stored close. The two must stay equal, or the cashier would count against a different
    // figure from the one recorded.
    s.drawerMovement = s.cashBalance;
    return s;
}

ShiftSummary shiftSalesSummary(DataGateway& gateway, const SummaryScope& scope) {
    // Neither read depends on the other, so it does not matter that C++ leaves open which argument
    // is evaluated first.
    return buildShiftSummary(readShiftFigures(gateway, scope), readGroupSales(gateway, scope));
}

}  // namespace tesvar
