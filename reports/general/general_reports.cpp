/*
 * Builds the definitions of the general reports (audit log, stock movement, shifts, vouchers,
 * expenses, products, partners, damaged stock, sales, purchases, returns, taxes) and finds the
 * record behind a clicked row. A definition holds titles and column positions and points to a
 * loader, which turns the ReportFilter into SQL with bound arguments and returns rows of text
 * cells in column order. Column lists, loaders and row lookups share these positions: cells such
 * as the voucher type are read back by their Arabic text. Some loaders add the record id as one
 * extra cell past the last column, which the lookups use before falling back to the number shown.
 */
#include "reports/general/general_reports.h"

#include <array>
#include <map>
#include <memory>

#include "access/permissions/permission_check.h"
#include "accounting/payments/payment_methods.h"
#include "accounting/vouchers/invoice_collections.h"
#include "core/dates/dates.h"
#include "core/dates/moments.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "reports/engine/period_conditions.h"
#include "reports/general/audit_labels.h"
#include "reports/general/document_tax_totals.h"
#include "reports/general/trade_summary_reports.h"
#include "trade/doclist/documents_list.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

namespace {

// Caps the audit log and the item movement alone. Both sort newest first, so past 3000 matches it
// is the oldest rows that drop out.
constexpr int kGeneralReportRowLimit = 3000;

std::string generalLike(const std::string& search) { return "%" + search + "%"; }

// The search alternatives, each against the same pattern.
SqlCondition generalSearch(const std::string& search, std::initializer_list<const char*> columns) {
    // An empty search returns an empty condition, so callers can append the result without
    // checking. Otherwise "ab" over two columns gives " AND (x LIKE ? OR y LIKE ?)" with "%ab%"
    // bound twice. Two loaders remove the final parenthesis to add alternatives of their own, so
    // the text must keep ending in exactly one ")".
    SqlCondition c;
    if (search.empty()) return c;
    c.sql = " AND (";
    bool first = true;
    for (const char* column : columns) {
        c.sql += std::string(first ? "" : " OR ") + column + " LIKE ?";
        // One argument per placeholder, added in the same pass, so the count and order of both
        // stay equal whatever number of columns is given.
        c.args.emplace_back(generalLike(search));
        first = false;
    }
    c.sql += ")";
    return c;
}

// " AND substr(<column>, 1, 10) BETWEEN the cleaned dates" for the timestamp columns.
SqlCondition generalDayRange(const char* column, const ReportFilter& filter) {
    // Cutting the stored moment to its first ten characters leaves the day alone, so the last day
    // of the period counts in full: a moment at 23:10 on that day still compares equal to the end
    // date. Without the cut, its longer text would sort after the bare date and be lost.
    const std::string day = std::string("substr(") + column + ", 1, 10)";
    return {" AND " + day + " >= ? AND " + day + " <= ?",
            {cleanReportDateText(filter.from), cleanReportDateText(filter.to)}};
}

std::string generalAmount(const Value& v) { return formatAmount(toDoubleOrZero(v)); }
std::string generalAmount(double v) { return formatAmount(v); }
std::string generalQuantity(const Value& v) { return formatNumberTrimmed(toDoubleOrZero(v)); }

std::string generalDocumentLabel(const std::string& type) {
    static const std::vector<CodeLabel> labels = {
        {"sale", "مبيعات"},           {"purchase", "مشتريات"},         {"sale_return", "مرتجع مبيعات"},
        {"purchase_return", "مرتجع مشتريات"}, {"transfer", "مناقلة"}, {"opening", "رصيد افتتاحي"},
    };
    return labelOfCode(labels, type);
}

// The party of a trading document: the walk-in buyer's name, else the phone, else the partner.
constexpr const char* kGeneralPartySql = "COALESCE(NULLIF(i.buyer_name, ''), NULLIF(i.buyer_phone, ''), p.name)";
// NULLIF turns an empty phone into NULL so that COALESCE moves on to the partner's mobile. Like
// the party expression, it needs the aliases i for the document and p for the partner in the query
// that uses it.
constexpr const char* kGeneralPhoneSql = "COALESCE(NULLIF(i.buyer_phone, ''), p.mobile)";

ReportDefinitionPtr generalShared(ReportDefinition d) { return std::make_shared<const ReportDefinition>(std::move(d)); }

// Entries hold action and entity codes while the report shows labels, so a search has to match
// both. The codes whose label contains the text are looked up first and added to the plain column
// matches as IN lists.
ReportRows generalLoadAuditLog(DataGateway& gateway, const ReportFilter& filter) {
    SqlCondition where = generalDayRange("a.at", filter);
    if (!filter.search.empty()) {
        const auto actions = codesWithLabelContaining(auditActionLabels(), filter.search);
        const auto entities = codesWithLabelContaining(auditEntityLabels(), filter.search);
        SqlCondition c = generalSearch(filter.search, {"u.full_name", "u.username", "a.action", "a.entity", "a.details"});
        c.sql.pop_back();  // reopen the parenthesis for the code alternatives
        // Adds " OR column IN (?, ?)" for the matching codes, with text and arguments growing
        // together so their order agrees. An empty list adds nothing, since an IN with nothing
        // between its parentheses is not valid in every SQL dialect.
        const auto codes = [&](const char* column, const std::vector<std::string>& list) {
            if (list.empty()) return;
            c.sql += std::string(" OR ") + column + " IN (";
            for (std::size_t k = 0; k < list.size(); ++k) {
                c.sql += k ? ", ?" : "?";
                c.args.emplace_back(list[k]);
            }
            c.sql += ")";
        };
        codes("a.action", actions);
        codes("a.entity", entities);
        // Closes the parenthesis opened by generalSearch. The alternatives must stay inside it, or
        // an OR would escape the day range and bring in entries from outside the period.
        c.sql += ")";
        where += c;
    }
    // The LEFT JOIN keeps entries whose user has no row in users; an inner join would silently
    // drop them from the log.
    const std::string sql = "SELECT a.*, u.full_name AS user_name FROM audit_log a LEFT JOIN users u ON u.id = a.user_id "
                            "WHERE 1 = 1" + where.sql + " ORDER BY a.id DESC LIMIT " +
                            std::to_string(kGeneralReportRowLimit);
    ReportRows rows;
    for (const Row& r : gateway.query(sql, where.args)) {
        const std::string entity = r.text("entity");
        // The cells follow the columns of auditLogReport one for one. An entry without an entity
        // keeps a blank cell instead of going through the label lookup.
        rows.push_back({reportTimestampText(r.text("at")), r.text("user_name"),
                        labelOfCode(auditActionLabels(), r.text("action")),
                        entity.empty() ? std::string() : labelOfCode(auditEntityLabels(), entity), r.text("entity_id"),
                        r.text("details")});
    }
    return rows;
}

// Moves are limited to the period and to the warehouses the user's scopes allow. A move without a
// matching warehouse row is still listed, while one without its item is not, as items is an inner
// join.
ReportRows generalLoadItemMovement(DataGateway& gateway, const ReportFilter& filter) {
    SqlCondition where = reportDateRangeCondition(ReportDateColumn::moveDate, filter);
    where.sql += allowedWarehousesClause(filter.scopes, "m.warehouse_id");
    where += generalSearch(filter.search, {"it.name", "it.code"});
    // The id breaks ties between moves of one date, so moves of the same day are listed in a fixed
    // order, the highest id first.
    const std::string sql =
        "SELECT m.*, it.name AS item_name, it.code AS item_code, w.name AS wh FROM stock_moves m "
        "JOIN items it ON it.id = m.item_id LEFT JOIN warehouses w ON w.id = m.warehouse_id WHERE 1 = 1" +
        where.sql + " ORDER BY m.doc_date DESC, m.id DESC LIMIT " + std::to_string(kGeneralReportRowLimit);
    ReportRows rows;
    for (const Row& r : gateway.query(sql, where.args))
        rows.push_back({r.text("doc_date"), generalDocumentLabel(r.text("doc_type")),
                        r.text("item_code") + " — " + r.text("item_name"), r.text("wh"), generalQuantity(r["qty_in"]),
                        generalQuantity(r["qty_out"]), generalAmount(r["total_cost"]),
                        generalQuantity(r["balance_after"])});
    return rows;
}

// Shifts are picked by the day they were opened, so one opened on the last day and closed after it
// still belongs to the period. There is no row cap here.
ReportRows generalLoadShifts(DataGateway& gateway, const ReportFilter& filter) {
    SqlCondition where = generalDayRange("opened_at", filter);
    where += generalSearch(filter.search, {"user_name", "terminal"});
    ReportRows rows;
    for (const Row& r : gateway.query("SELECT * FROM pos_shifts WHERE 1 = 1" + where.sql + " ORDER BY opened_at DESC",
                                      where.args)) {
        const auto closed = r.optionalText("closed_at");
        // A shift with no closing time shows a dash. The last cell reads as closed for every
        // status other than "open".
        rows.push_back({reportTimestampText(r.text("opened_at")), closed ? reportTimestampText(*closed) : "—",
                        r.text("terminal"), r.text("user_name"), generalAmount(r["opening_cash"]),
                        generalAmount(r["expected_cash"]), generalAmount(r["counted_cash"]),
                        generalAmount(r["variance"]), r.text("status") == "open" ? "مفتوحة" : "مقفلة"});
    }
    return rows;
}

// Lines on cash and bank accounts: codes starting 131 or 132.
constexpr const char* kGeneralCashCodeSql = "(%1.code LIKE '131%' OR %1.code LIKE '132%')";

std::string generalCashCode(const std::string& alias) {
    // Puts the alias in place of each "%1": "a4" gives "(a4.code LIKE '131%' OR a4.code LIKE
    // '132%')". The loop runs until no marker is left, so an alias that itself contained "%1"
    // would never let it end.
    std::string s = kGeneralCashCodeSql;
    for (std::size_t at; (at = s.find("%1")) != std::string::npos;) s.replace(at, 2, alias);
    return s;
}

// Gives one row per receipt or payment journal. Party, cash account and amounts come from scalar
// subqueries over the journal's lines rather than from joins, so a journal with many lines still
// appears once.
ReportRows generalLoadVouchers(DataGateway& gateway, const ReportFilter& filter) {
    SqlCondition where{" AND j.source_type IN ('receipt', 'payment')", {}};
    where += reportDateRangeCondition(ReportDateColumn::journalDate, filter);
    where.sql += currentBranchClause(filter.scopes, "j.branch_id");
    if (filter.scopes.cashBoxes) {
        // A journal that touches a cash or bank account outside the user's boxes is not shown at all.
        std::string ids;
        // The ids are integers, so they are joined into the text without binding: boxes 7 and 9
        // give "7,9". When the user has a list but it is empty, the NOT IN part is left out and a
        // journal with any line under 131 or 132 is hidden. The pattern '131_%' needs at least one
        // character after 131, so a line on the account coded exactly 131 does not hide its
        // voucher.
        for (std::int64_t id : *filter.scopes.cashBoxes) ids += (ids.empty() ? "" : ",") + std::to_string(id);
        where.sql += " AND NOT EXISTS (SELECT 1 FROM journal_lines lo JOIN accounts ao ON ao.id = lo.account_id "
                     "WHERE lo.journal_id = j.id AND (ao.code LIKE '131_%' OR ao.code LIKE '132_%')" +
                     (ids.empty() ? std::string() : " AND ao.id NOT IN (" + ids + ")") + ")";
    }
    // Partner and account names live on the lines, so they are searched through EXISTS, inside the
    // reopened parenthesis. The two extra patterns are bound after the four of generalSearch, in
    // the order their placeholders appear.
    if (!filter.search.empty()) {
        SqlCondition c = generalSearch(filter.search, {"j.doc_no", "j.entry_no", "j.ref_no", "j.description"});
        c.sql.pop_back();
        c.sql += " OR EXISTS (SELECT 1 FROM journal_lines ls LEFT JOIN partners ps ON ps.id = ls.partner_id "
                 "LEFT JOIN accounts acs ON acs.id = ls.account_id WHERE ls.journal_id = j.id AND "
                 "(ps.name LIKE ? OR acs.name LIKE ?)))";
        c.args.emplace_back(generalLike(filter.search));
        c.args.emplace_back(generalLike(filter.search));
        where += c;
    }
    // The line with the greatest amount on one side (a tie to the smaller id), and what the cash and bank
    // lines moved; the side is picked per row, as a receipt's money is its debit and a payment's its credit.
    const auto largest = [](const char* side, const char* alias) {
        // The suffix keeps the two uses apart in one statement: "3" gives the aliases l3 and ac3,
        // "5" gives l5 and ac5. Both parts are written by this function's own calls and go into
        // the SQL as text, so neither may come from user input.
        const std::string a = alias;
        return "(SELECT ac" + a + ".name FROM journal_lines l" + a + " JOIN accounts ac" + a + " ON ac" + a +
               ".id = l" + a + ".account_id WHERE l" + a + ".journal_id = j.id AND l" + a + "." + side +
               " > 0 ORDER BY l" + a + "." + side + " DESC, l" + a + ".id LIMIT 1)";
    };
    // The two cash sums have no COALESCE on purpose of the row loop below: SUM over no lines is
    // NULL, and that is how a voucher without a cash or bank line is told from one whose lines sum
    // to zero.
    const std::string sql =
        "SELECT j.id, j.doc_no, j.entry_no, j.doc_date, j.description, j.source_type, j.total_debit AS amount, "
        "j.shift_id, "
        "(SELECT p2.name FROM journal_lines l2 JOIN partners p2 ON p2.id = l2.partner_id WHERE l2.journal_id = j.id "
        "ORDER BY l2.id LIMIT 1) AS partner_party, " +
        largest("credit", "3") + " AS top_credit, " + largest("debit", "5") + " AS top_debit, "
        "(SELECT a4.name FROM journal_lines l4 JOIN accounts a4 ON a4.id = l4.account_id WHERE l4.journal_id = j.id AND " +
        generalCashCode("a4") + " ORDER BY l4.id LIMIT 1) AS cash_name, "
        "(SELECT SUM(l6.debit) FROM journal_lines l6 JOIN accounts a6 ON a6.id = l6.account_id "
        "WHERE l6.journal_id = j.id AND " + generalCashCode("a6") + ") AS cash_debit, "
        "(SELECT SUM(l7.credit) FROM journal_lines l7 JOIN accounts a7 ON a7.id = l7.account_id "
        "WHERE l7.journal_id = j.id AND " + generalCashCode("a7") + ") AS cash_credit "
        "FROM journals j WHERE 1 = 1" + where.sql + " ORDER BY j.doc_date DESC, j.id DESC";
    ReportRows rows;
    for (const Row& r : gateway.query(sql, where.args)) {
        // The query lets in two source types only, so whatever is not a receipt here is a payment.
        const bool receipt = r.text("source_type") == "receipt";
        std::string party = r.text("partner_party");
        // Without a partner on any line, the party is the account opposite the money: a receipt
        // debits the cash, so its largest credit is where the money came from; a payment is the
        // mirror of this.
        if (party.empty()) party = r.text(receipt ? "top_credit" : "top_debit");
        std::string cash = r.text("cash_name");
        // With no account under 131 or 132, the largest line on the money's own side stands in for
        // the cash account.
        if (cash.empty()) cash = r.text(receipt ? "top_debit" : "top_credit");
        const std::string entry(utf8::trim(r.text("entry_no")));
        // What moved through the cash and bank accounts; the voucher's total only when it has no such line
        // (a receipt's total also holds the discount it granted).
        const Value& cashMoved = r[receipt ? "cash_debit" : "cash_credit"];
        // A receipt that debits cash 95 and a granted discount 5 has a total of 100, and shows 95.
        const std::string amount = generalAmount(cashMoved.isNull() ? r.number("amount") : toDoubleOrZero(cashMoved));
        // Ten visible cells, then the journal id at position 10, where findVoucherForRow looks for
        // it. The type text at position 3 drives the grouping and that lookup, so changing it
        // means changing all three places. Only one of the two amount cells is filled, which lets
        // voucherActionChoice pick the filled one.
        rows.push_back({r.text("doc_date"), r.text("doc_no"), entry.empty() ? "—" : entry, receipt ? "قبض" : "صرف",
                        party.empty() ? "—" : party, cash.empty() ? "—" : cash, r.text("description"),
                        r["shift_id"].isNull() ? "—" : r.text("shift_id"), receipt ? amount : "",
                        receipt ? "" : amount, r.text("id")});
    }
    return rows;
}

// Sums journal lines on accounts of the expense category, debit less credit, so a credit that
// reverses an expense lowers its amount.
ReportRows generalLoadExpenses(DataGateway& gateway, const ReportFilter& filter) {
    SqlCondition where{" AND a.category = 'expense'", {}};
    where += reportDateRangeCondition(ReportDateColumn::journalDate, filter);
    where.sql += currentBranchClause(filter.scopes, "j.branch_id");
    where += generalSearch(filter.search, {"a.name", "a.code"});
    // HAVING tests the rounded sum, so an account with 250 debited and 250 credited is left out,
    // and so is one whose doubles leave only a tiny remainder. The count is of journal lines, not
    // of journals.
    const std::string sql =
        "SELECT a.code, a.name, COUNT(jl.id) AS n, SUM(jl.debit - jl.credit) AS amount FROM journal_lines jl "
        "JOIN journals j ON j.id = jl.journal_id JOIN accounts a ON a.id = jl.account_id WHERE 1 = 1" +
        where.sql + " GROUP BY a.id HAVING " + sqlRoundedAmount("SUM(jl.debit - jl.credit)") + " <> 0 ORDER BY amount DESC";
    ReportRows rows;
    for (const Row& r : gateway.query(sql, where.args))
        rows.push_back({r.text("code"), r.text("name"), std::to_string(r.integer("n")), generalAmount(r["amount"])});
    return rows;
}

// Groups sale and sales return lines by item. An item with no such line in the period does not
// appear, even when it has stock.
ReportRows generalLoadProducts(DataGateway& gateway, const ReportFilter& filter) {
    SqlCondition where{" AND i.kind IN ('sale', 'sale_return')", {}};
    where += reportDateTimeRangeCondition(filter);
    where.sql += currentBranchClause(filter.scopes, "i.branch_id");
    where += generalSearch(filter.search, {"it.name", "it.code"});
    // The same sign factor multiplies quantity, sales and cost. All three must carry it, otherwise
    // the profit taken from sales and cost would mix signed and unsigned figures.
    const std::string sign = kReturnSignSql;
    // The stock on hand is a subquery, not a join: joining stock would repeat each invoice line
    // once per warehouse and inflate the sums. It is today's balance over the allowed warehouses
    // and does not follow the period, and an item with no stock row gives 0.
    const std::string sql =
        "SELECT it.code, it.name, SUM(" + sign + " * l.base_qty) AS qty, SUM(" + sign + " * " + kNetLineAmountSql +
        ") AS sales, SUM(" + sign + " * " + lineCostSql() +
        ") AS cost, COALESCE((SELECT SUM(s.qty) FROM stock s WHERE s.item_id = it.id" +
        allowedWarehousesClause(filter.scopes, "s.warehouse_id") +
        "), 0) AS onhand FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id JOIN items it ON it.id = l.item_id "
        "WHERE 1 = 1" + where.sql + " GROUP BY it.id ORDER BY sales DESC";
    ReportRows rows;
    for (const Row& r : gateway.query(sql, where.args)) {
        const double sales = r.number("sales"), cost = r.number("cost");
        // Profit is worked out from the unformatted numbers, so rounding for display does not
        // enter into it.
        rows.push_back({r.text("code"), r.text("name"), generalQuantity(r["qty"]), generalAmount(sales),
                        generalAmount(cost), generalAmount(sales - cost), generalQuantity(r["onhand"])});
    }
    return rows;
}

// Any kind other than "vendor" and "both", an empty one included, is labelled as a customer.
std::string generalPartnerKind(const std::string& kind) {
    if (kind == "vendor") return "مورّد";
    if (kind == "both") return "زبون ومورّد";
    return "زبون";
}

// Reads each partner's account in three sums: the opening balance before the period, then the
// debits and the credits within it. Partners without a movement still appear, with zeros.
ReportRows generalLoadPartners(DataGateway& gateway, const ReportFilter& filter) {
    const std::string branch = currentBranchClause(filter.scopes, "j.branch_id");
    const SqlCondition period = reportDateRangeCondition(ReportDateColumn::journalDate, filter);
    const std::string lines = "FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id WHERE jl.account_id = p.account_id";
    // The arguments must follow the placeholders through the statement: the start date for the
    // opening balance, the period once for the debits and again for the credits, then the search.
    // The branch clause is plain text and binds nothing, so it may stand between them.
    Args args{cleanReportDateText(filter.from)};
    args.insert(args.end(), period.args.begin(), period.args.end());
    args.insert(args.end(), period.args.begin(), period.args.end());
    const SqlCondition search = generalSearch(filter.search, {"p.name", "p.code"});
    args.insert(args.end(), search.args.begin(), search.args.end());
    const std::string sql = "SELECT p.code, p.name, p.kind, p.mobile, "
                            "COALESCE((SELECT SUM(jl.debit - jl.credit) " + lines + " AND j.doc_date < ?" + branch +
                            "), 0) AS o, COALESCE((SELECT SUM(jl.debit) " + lines + period.sql + branch +
                            "), 0) AS d, COALESCE((SELECT SUM(jl.credit) " + lines + period.sql + branch +
                            "), 0) AS c FROM partners p WHERE 1 = 1" + search.sql + " ORDER BY p.code";
    ReportRows rows;
    for (const Row& r : gateway.query(sql, args)) {
        const double o = r.number("o"), d = r.number("d"), c = r.number("c");
        // The closing balance is opening plus debit less credit: 100 with 50 debited and 30
        // credited gives 120. A negative result means the balance is in the partner's favour.
        rows.push_back({r.text("code"), r.text("name"), generalPartnerKind(r.text("kind")), r.text("mobile"),
                        generalAmount(o), generalAmount(d), generalAmount(c), generalAmount(o + d - c)});
    }
    return rows;
}

// Takes stock-out notes that state a reason, except the two reasons that are not a loss: a
// warehouse transfer and an opening balance. These two are bound first, ahead of the period and
// the search, as their placeholders come first.
ReportRows generalLoadDamagedStock(DataGateway& gateway, const ReportFilter& filter) {
    SqlCondition where{" AND i.kind = 'stock_out' AND COALESCE(i.reason, '') <> '' AND i.reason NOT IN (?, ?)",
                       {"تحويل مستودعي", "رصيد افتتاحي"}};
    where += reportDateTimeRangeCondition(filter);
    where += generalSearch(filter.search, {"it.name", "i.reason"});
    // A cost stored on the line covers its whole quantity and is used as it is. When it is not
    // above 0, the item's unit cost is multiplied by the base quantity instead: 3 units at 4 give
    // 12.
    const std::string sql = std::string("SELECT i.doc_date, i.doc_no, i.reason, it.code, it.name, l.base_qty AS qty, "
                                        "(CASE WHEN l.cost > 0 THEN l.cost ELSE ") + kItemUnitCostSql +
                            " * l.base_qty END) AS cost FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id "
                            "JOIN items it ON it.id = l.item_id WHERE 1 = 1" +
                            where.sql + " ORDER BY i.doc_date DESC, i.id DESC";
    ReportRows rows;
    for (const Row& r : gateway.query(sql, where.args))
        rows.push_back({r.text("doc_date"), r.text("doc_no"), r.text("reason"), r.text("code"), r.text("name"),
                        generalQuantity(r["qty"]), generalAmount(r["cost"])});
    return rows;
}

// The common query of the sales, purchases and returns reports. The kinds go into the SQL as
// written, so callers pass quoted literals and never text from the user. With withSource the
// invoices table is joined to itself, and the number of the original document comes back as
// src_no, apart from the document's own doc_no.
Rows generalLoadDocumentRows(DataGateway& gateway, const ReportFilter& filter, const char* kinds, bool withSource) {
    SqlCondition where{std::string(" AND i.kind IN (") + kinds + ")", {}};
    where += reportDateTimeRangeCondition(filter);
    where.sql += documentScopeClause(filter.scopes);
    where += generalSearch(filter.search, {"i.doc_no", kGeneralPartySql, kGeneralPhoneSql});
    // The way the document reads as paid: a credit one that receipts settled in full names what paid it.
    const std::string sql = std::string("SELECT i.*, ") + kGeneralPartySql + " AS partner, " +
                            settledPaymentMethodSql("i.", invoiceCollectedSql("i.id")) + " AS settled_method" +
                            (withSource ? ", s.doc_no AS src_no" : "") +
                            " FROM invoices i LEFT JOIN partners p ON p.id = i.partner_id" +
                            (withSource ? " LEFT JOIN invoices s ON s.id = i.source_doc_id" : "") + " WHERE 1 = 1" +
                            where.sql + " ORDER BY i.doc_date, i.id";
    return gateway.query(sql, where.args);
}

// A rate not above 0 counts as 1, the same rule as kDocumentRateSql, so a document without a
// usable rate keeps its amounts instead of turning into zeros.
double generalRate(const Row& r) {
    const double rate = r.number("rate");
    return rate > 0 ? rate : 1;
}

std::string generalPaymentLabel(const std::string& method) {
    return paymentMethodLabel(method, builtinPaymentLabel(method));
}

// Gives the time of day the document was created, which is separate from its document date. It is
// blank when no creation moment is stored or the stored text does not parse.
std::string generalCreationTime(const Row& r) {
    const auto created = r.optionalText("created_at");
    if (!created) return {};
    const auto moment = parseIsoMoment(*created);
    return moment ? formatTime12h(*moment) : std::string();
}

// Lists sales together with their returns; the returns come out negative, so the column totals are
// net of them.
ReportRows generalLoadSales(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    for (const Row& r : generalLoadDocumentRows(gateway, filter, "'sale', 'sale_return'", false)) {
        const bool isReturn = r.text("kind") == "sale_return";
        // One factor holds both sign and rate: a return of 200 at a rate of 3.75 shows as -750.
        const double f = (isReturn ? -1 : 1) * generalRate(r);
        const std::string party = r.text("partner");
        // The return label in the payment cell is what findDocumentForRow reads to tell a return
        // from a sale, so the two texts must stay the same. The invoice id follows at position 9,
        // past the nine columns.
        rows.push_back({r.text("doc_date"), generalCreationTime(r), r.text("doc_no"), party.empty() ? "عميل قطاعي" : party,
                        isReturn ? "مرتجع" : generalPaymentLabel(r.text("settled_method")),
                        generalAmount(f * r.number("total_before")),
                        generalAmount(f * r.number("discount_value")),
                        generalAmount(f * (r.number("tax_value") + r.number("tax2_value"))),
                        generalAmount(f * r.number("net_total")), r.text("id")});
    }
    return rows;
}

// Works like the sales loader without a sign, as purchase returns are not fetched here. The id
// goes to position 8, past the eight columns.
ReportRows generalLoadPurchases(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    for (const Row& r : generalLoadDocumentRows(gateway, filter, "'purchase'", false)) {
        const double f = generalRate(r);
        const std::string party = r.text("partner");
        rows.push_back({r.text("doc_date"), r.text("doc_no"), party.empty() ? "—" : party,
                        generalPaymentLabel(r.text("settled_method")), generalAmount(f * r.number("total_before")),
                        generalAmount(f * r.number("discount_value")),
                        generalAmount(f * r.number("tax_value")), generalAmount(f * r.number("net_total")),
                        r.text("id")});
    }
    return rows;
}

// Both kinds of return keep positive amounts here, unlike in generalLoadSales. The type text in
// the second cell decides which kind findDocumentForRow looks up, and a return with no source
// document says so in its own cell.
ReportRows generalLoadReturns(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    for (const Row& r : generalLoadDocumentRows(gateway, filter, "'sale_return', 'purchase_return'", true)) {
        const double f = generalRate(r);
        const std::string party = r.text("partner"), source = r.text("src_no");
        rows.push_back({r.text("doc_date"), r.text("kind") == "sale_return" ? "مبيعات" : "مشتريات", r.text("doc_no"),
                        party.empty() ? "عميل قطاعي" : party, source.empty() ? "بلا أصل" : source,
                        generalAmount(f * r.number("total_before")),
                        generalAmount(f * (r.number("tax_value") + r.number("tax2_value"))),
                        generalAmount(f * r.number("net_total")), r.text("id")});
    }
    return rows;
}

// Merges four monthly totals into one row per month. The returns are fetched with the sign -1, so
// adding them below subtracts them.
ReportRows generalLoadTaxes(DataGateway& gateway, const ReportFilter& filter) {
    const auto sales = monthlyTaxTotals(gateway, filter, {"sale"}, 1);
    const auto salesReturns = monthlyTaxTotals(gateway, filter, {"sale_return"}, -1);
    const auto purchases = monthlyTaxTotals(gateway, filter, {"purchase"}, 1);
    const auto purchaseReturns = monthlyTaxTotals(gateway, filter, {"purchase_return"}, -1);
    // Each month has four slots in the order of parts: sales, sales returns, purchases, purchase
    // returns. A month present in only some of them keeps zeros in the rest, and the map's key
    // order lists the months from oldest to newest.
    std::map<std::string, std::array<DocumentTaxTotals, 4>> months;
    const std::array<const std::map<std::string, DocumentTaxTotals>*, 4> parts{&sales, &salesReturns, &purchases,
                                                                                &purchaseReturns};
    for (std::size_t k = 0; k < parts.size(); ++k)
        for (const auto& [month, totals] : *parts[k]) months[month][k] = totals;
    ReportRows rows;
    for (const auto& [month, t] : months) {
        // Sales VAT of 1500 with returns of -150 gives 1350, purchase VAT of 600 with returns of
        // -60 gives 540, and the net due is 810. The excise cell is taken from the sales side only
        // and stays out of that net.
        const double salesTax = t[0].tax + t[1].tax, purchaseTax = t[2].tax + t[3].tax;
        rows.push_back({month, generalAmount(t[0].base + t[1].base), generalAmount(salesTax),
                        generalAmount(t[2].base + t[3].base), generalAmount(purchaseTax),
                        generalAmount(salesTax - purchaseTax), generalAmount(t[0].excise + t[1].excise)});
    }
    return rows;
}

// The row's id cell past the columns, when the loader gave one.
std::optional<std::int64_t> generalRowId(const ReportRow& row, std::size_t columns) {
    // The size test is the number of visible columns: a row no longer than that carries no id. An
    // id not above 0 also counts as none, and the callers then search by the number shown.
    if (row.size() <= columns) return std::nullopt;
    const std::int64_t id = toIntOrZero(row[columns]);
    return id > 0 ? std::optional<std::int64_t>(id) : std::nullopt;
}

}  // namespace

// Unknown codes and an empty one read as cash, so a new payment method needs its own branch here
// to be told apart.
std::string builtinPaymentLabel(const std::string& method) {
    if (method == "credit") return "آجل";
    if (method == "card") return "بطاقة";
    if (method == "bank" || method == "transfer") return "تحويل";
    if (method == "check") return "شيك";
    return "نقداً";
}

// Drops the fraction of a second and puts a space in place of the first 'T': "T14:20:33.512" ends
// as " 14:20:33". Text without a dot is kept whole, as substr with npos runs to the end.
std::string reportTimestampText(const std::string& stored) {
    std::string out = stored.substr(0, stored.find('.'));
    if (const auto t = out.find('T'); t != std::string::npos) out[t] = ' ';
    return out;
}

ReportDefinition auditLogReport() {
    ReportDefinition d;
    d.title = "سجل العمل بالبرنامج";
    d.columns = {"الوقت", "المستخدم", "الإجراء", "الجهة", "المعرّف", "التفصيل"};
    d.searchHint = "مستخدم أو إجراء";
    d.note = "يُسجَّل تلقائياً: الدخول، والحفظ، والحذف، والاستيراد، وتغيير الإعدادات.";
    d.loader = generalLoadAuditLog;
    return d;
}

ReportDefinition itemMovementReport() {
    ReportDefinition d;
    d.title = "حركة المادة";
    d.columns = {"التاريخ", "المستند", "الصنف", "المستودع", "وارد", "صادر", "التكلفة", "الرصيد بعدها"};
    // Positions count from 0 and refer to the cells as generalLoadItemMovement pushes them.
    // Inserting a column means shifting these lists as well.
    d.numericColumns = {4, 5, 6, 7};
    d.costColumns = {6};
    d.searchHint = "اسم الصنف أو رمزه";
    d.note = "كل حركة مخزنية بترتيبها الزمني — للجرد ومطابقة الأرصدة.";
    d.loader = generalLoadItemMovement;
    return d;
}

ReportDefinition shiftsReport() {
    ReportDefinition d;
    d.title = "تقرير الورديات";
    d.columns = {"الفتح", "الإقفال", "الجهاز", "الكاشير", "نقد البداية", "المتوقَّع", "المعدود", "الفرق", "الحالة"};
    d.numericColumns = {4, 5, 6, 7};
    d.searchHint = "اسم الكاشير أو الجهاز";
    d.loader = generalLoadShifts;
    return d;
}

ReportDefinition vouchersReport(ReportRowAction action) {
    ReportDefinition d;
    d.title = "تقرير سندات القبض والصرف";
    d.columns = {"التاريخ", "رقم السند", "رقم القيد", "النوع", "الجهة", "الصندوق / المصرف", "البيان", "الوردية",
                 "المقبوض", "المدفوع"};
    d.numericColumns = {8, 9};
    d.searchHint = "رقم السند أو القيد أو اسم الجهة";
    d.note = "سندات القبض وحدها بمجموعها ثم سندات الصرف وحدها بمجموعها — كل سند بقيده ووردية تحريره. اضغط سنداً "
             "لتعديله أو حذفه.";
    // Groups by the type cell at position 3, so the two texts must equal the ones
    // generalLoadVouchers writes. The net line takes column 8 less column 9, received less paid.
    d.grouping = ReportGrouping{3,
                                {{"قبض", "مجموع سندات القبض"}, {"صرف", "مجموع سندات الصرف"}},
                                ReportNet{8, 9, "الصافي (المقبوض − المدفوع)"}};
    d.loader = generalLoadVouchers;
    d.rowAction = std::move(action);
    return d;
}

ReportDefinition expensesReport() {
    ReportDefinition d;
    d.title = "تقرير المصاريف";
    d.columns = {"رمز الحساب", "الحساب", "عدد الحركات", "المبلغ"};
    d.numericColumns = {2, 3};
    d.searchHint = "اسم حساب المصروف";
    d.note = "يشمل كل حساب فئته «مصاريف» في شجرة الحسابات.";
    d.loader = generalLoadExpenses;
    return d;
}

ReportDefinition productsReport() {
    ReportDefinition d;
    d.title = "تقرير المنتجات";
    d.columns = {"الرمز", "الصنف", "الكمية المباعة", "المبيعات", "التكلفة", "الربح", "الرصيد الحالي"};
    d.numericColumns = {2, 3, 4, 5, 6};
    // Profit is listed beside cost because the sales figure less the profit would give the cost
    // away.
    d.costColumns = {4, 5};
    // Set on the reports whose loader filters with reportDateTimeRangeCondition. The ones that
    // filter by date alone leave it unset.
    d.timeOfDay = true;
    d.searchHint = "اسم الصنف أو رمزه";
    d.loader = generalLoadProducts;
    return d;
}

ReportDefinition partnersReport(ReportRowAction action) {
    ReportDefinition d;
    d.title = "تقرير الموردين والعملاء";
    // The code must stay in the first column, as findPartnerForRow identifies the partner by it.
    d.columns = {"الرمز", "الاسم", "النوع", "الجوال", "رصيد أول المدة", "مدين", "دائن", "الرصيد"};
    d.numericColumns = {4, 5, 6, 7};
    d.searchHint = "اسم أو رمز";
    d.note = "الرصيد الموجب على الجهة (مدين)، والسالب لها (دائن). المدين والدائن حركة الفترة، والرصيد آخرها.";
    d.loader = generalLoadPartners;
    d.rowAction = std::move(action);
    return d;
}

ReportDefinition damagedStockReport() {
    ReportDefinition d;
    d.title = "تقرير المخزون التالف";
    d.columns = {"التاريخ", "المذكرة", "السبب", "الرمز", "الصنف", "الكمية", "التكلفة"};
    d.numericColumns = {5, 6};
    d.costColumns = {6};
    d.timeOfDay = true;
    d.searchHint = "اسم الصنف أو السبب";
    d.note = "مذكرات الإخراج بسبب تلف أو هدر أو عيّنة — خسارة فعلية لا تحويل.";
    d.loader = generalLoadDamagedStock;
    return d;
}

ReportDefinition salesReport(ReportRowAction action) {
    ReportDefinition d;
    d.title = "تقرير المبيعات";
    // Adding or removing a column here moves the id cell, so the count of 9 in findDocumentForRow
    // must change with it. The same holds for the 8 columns of purchases and of returns.
    d.columns = {"التاريخ", "الوقت", "رقم الفاتورة", "الزبون", "طريقة الدفع", "قبل الضريبة", "الخصم", "الضريبة", "الصافي"};
    d.numericColumns = {5, 6, 7, 8};
    d.timeOfDay = true;
    d.searchHint = "رقم الفاتورة أو اسم الزبون";
    d.note = "المرتجعات تظهر بقيم سالبة فتُطرح من المجموع. وعمود الضريبة يجمع القيمة المضافة والانتقائية — "
             "وتفصيلهما في تقرير الضرائب.";
    d.loader = generalLoadSales;
    d.rowAction = std::move(action);
    return d;
}

ReportDefinition purchasesReport(ReportRowAction action) {
    ReportDefinition d;
    d.title = "تقرير المشتريات";
    d.columns = {"التاريخ", "رقم الفاتورة", "المورّد", "طريقة الدفع", "قبل الضريبة", "الخصم", "الضريبة", "الصافي"};
    d.numericColumns = {4, 5, 6, 7};
    d.timeOfDay = true;
    d.searchHint = "رقم الفاتورة أو اسم المورّد";
    d.loader = generalLoadPurchases;
    d.rowAction = std::move(action);
    return d;
}

ReportDefinition returnsReport(ReportRowAction action) {
    ReportDefinition d;
    d.title = "تقرير المرتجعات";
    d.columns = {"التاريخ", "النوع", "رقم المرتجع", "الجهة", "أصل الفاتورة", "قبل الضريبة", "الضريبة", "الصافي"};
    d.numericColumns = {5, 6, 7};
    d.timeOfDay = true;
    d.searchHint = "رقم المرتجع · الجهة · الجوال";
    d.note = "يجمع مرتجعات المبيعات والمشتريات. والقيم موجبة هنا — فهذا تقرير ما رُدّ لا تقرير صافي البيع.";
    d.loader = generalLoadReturns;
    d.rowAction = std::move(action);
    return d;
}

ReportDefinition taxReport() {
    ReportDefinition d;
    d.title = "تقرير الضرائب";
    d.columns = {"الشهر", "مبيعات خاضعة", "ضريبة المبيعات", "مشتريات خاضعة", "ضريبة المشتريات", "الصافي المستحق",
                 "ضريبة انتقائية"};
    d.numericColumns = {1, 2, 3, 4, 5, 6};
    d.note = "الصافي المستحق = ضريبة المبيعات − ضريبة المشتريات (مرتجعاتها مطروحة). والانتقائية إقرارٌ مستقل لا "
             "تُخصم منها ضريبة مشتريات.";
    d.loader = generalLoadTaxes;
    return d;
}

std::vector<ReportDefinitionPtr> generalReportDefinitions(const GeneralReportActions& actions) {
    // Adapts the single document callback to each report by fixing its kind. Without a callback
    // the result is an empty action. The returned function holds its own copy of the callback, so
    // it stays valid after the actions object is gone.
    const auto document = [&actions](DocumentReportKind kind) -> ReportRowAction {
        if (!actions.document) return {};
        return [open = actions.document, kind](QWidget* page, DataGateway& gateway, const ReportRow& row) {
            open(page, gateway, kind, row);
        };
    };
    return {generalShared(auditLogReport()),
            generalShared(itemMovementReport()),
            generalShared(shiftsReport()),
            generalShared(vouchersReport(actions.voucher)),
            generalShared(expensesReport()),
            generalShared(productsReport()),
            generalShared(partnersReport(actions.partner)),
            generalShared(damagedStockReport()),
            generalShared(salesReport(document(DocumentReportKind::sales))),
            generalShared(purchasesReport(document(DocumentReportKind::purchases))),
            generalShared(returnsReport(document(DocumentReportKind::returns))),
            generalShared(taxReport()),
            generalShared(dailySalesReport()),
            generalShared(dailyBuySellReport()),
            generalShared(salesRepReport()),
            generalShared(productPurchasesReport())};
}

// Finds the journal behind a voucher row. An id always comes with a check on the type, so it can
// only match a journal of the kind the row shows.
std::optional<VoucherTarget> findVoucherForRow(DataGateway& gateway, const ReportRow& row) {
    if (row.size() <= 3) return std::nullopt;
    const std::string kind = row[3] == "قبض" ? "receipt" : "payment";
    Rows found;
    // Without an id, the voucher number may match several journals: one dated as in the row comes
    // first, and among equals the highest id wins.
    if (const auto id = generalRowId(row, 10))
        found = gateway.query("SELECT id, doc_no, source_type, is_auto FROM journals WHERE id = ? AND source_type = ?",
                              {*id, kind});
    else
        found = gateway.query("SELECT id, doc_no, source_type, is_auto FROM journals WHERE doc_no = ? AND source_type = ? "
                              "ORDER BY (doc_date = ?) DESC, id DESC LIMIT 1",
                              {row.size() > 1 ? row[1] : std::string(), kind, row[0]});
    // The journal may have been deleted since the report was loaded, in which case the caller gets
    // nothing.
    if (found.empty()) return std::nullopt;
    return VoucherTarget{found.front().integer("id"), found.front().text("doc_no"), kind == "receipt",
                         found.front().integer("is_auto") == 1};
}

// Prepares the text and the permission for the voucher dialog. A voucher generated from a document
// can't be changed here even by a user who may edit journals, and the content then says that it is
// cancelled from its document.
VoucherActionChoice voucherActionChoice(const VoucherTarget& voucher, const ReportRow& row, bool mayEditJournals) {
    VoucherActionChoice c;
    c.label = voucher.receipt ? "سند قبض" : "سند صرف";
    // Reads past the end of a short row as blank, so the texts can be built from any row.
    const auto cell = [&row](std::size_t i) { return i < row.size() ? row[i] : std::string(); };
    c.title = c.label + " " + cell(1);
    // Position 8 is the received amount and 9 the paid one; a payment leaves 8 empty, so 9 is
    // taken.
    c.content = "المبلغ: " + (cell(8).empty() ? cell(9) : cell(8)) + " · " + cell(4);
    if (voucher.automatic) c.content += "\nسند مولّد آلياً من مستند — يُلغى من مستنده، كمسير الرواتب أو السلفة";
    c.mayChange = mayEditJournals && !voucher.automatic;
    return c;
}

std::string voucherDeleteQuestion(const VoucherActionChoice& choice, const VoucherTarget& voucher) {
    return "حذف " + choice.label + " رقم " + voucher.docNo + "؟\nيُحذف قيدُه من الدفتر، وإن كان مربوطاً بفواتير عاد الباقي عليها.";
}

std::string voucherDeletedText(const VoucherActionChoice& choice, const VoucherTarget& voucher) {
    return "حُذف " + choice.label + " رقم " + voucher.docNo + " — حدّث التقرير";
}

// Each kind of report has its own positions for the number and the type, and its own column count,
// past which the id is looked for. A row too short for the cells read here gives no result.
std::optional<std::int64_t> findDocumentForRow(DataGateway& gateway, DocumentReportKind kind, const ReportRow& row) {
    std::string docKind, number;
    std::size_t columns = 0;
    switch (kind) {
        case DocumentReportKind::sales:
            if (row.size() < 5) return std::nullopt;
            docKind = row[4] == "مرتجع" ? "sale_return" : "sale";
            number = row[2];
            columns = 9;
            break;
        case DocumentReportKind::purchases:
            if (row.size() < 2) return std::nullopt;
            docKind = "purchase";
            number = row[1];
            columns = 8;
            break;
        case DocumentReportKind::returns:
            if (row.size() < 3) return std::nullopt;
            docKind = row[1] == "مبيعات" ? "sale_return" : "purchase_return";
            number = row[2];
            columns = 8;
            break;
    }
    // The id is tried together with the kind. If that finds nothing there is no second try by
    // number; the number is used only when the row has no id, and then the lowest id wins.
    const Rows found =
        generalRowId(row, columns)
            ? gateway.query("SELECT id FROM invoices WHERE id = ? AND kind = ?", {*generalRowId(row, columns), docKind})
            : gateway.query("SELECT id FROM invoices WHERE doc_no = ? AND kind = ? ORDER BY id LIMIT 1", {number, docKind});
    if (found.empty()) return std::nullopt;
    return found.front().integer("id");
}

// Looks the partner up by the code in the first cell; when several partners share a code, the
// lowest id is taken.
std::optional<PartnerTarget> findPartnerForRow(DataGateway& gateway, const ReportRow& row) {
    if (row.empty()) return std::nullopt;
    const Rows found = gateway.query("SELECT name, account_id FROM partners WHERE code = ? ORDER BY id LIMIT 1", {row[0]});
    if (found.empty()) return std::nullopt;
    const std::int64_t account = found.front().integer("account_id");
    // A partner not linked to an account gives no target, since the target is made of the account
    // and the name.
    if (account <= 0) return std::nullopt;
    return PartnerTarget{account, found.front().text("name")};
}

}  // namespace tesvar
