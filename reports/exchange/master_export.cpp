/*
 * Turns stored master data into rows of text laid out for the exchange templates, and those rows
 * into a one-sheet workbook. A caller takes the rows from exportRowsForKind, passes them with the
 * same kind to masterDataWorkbook, and gets the file name and the audit entry from two separate
 * calls. Nothing is kept between these calls: the kind alone ties them together, choosing the
 * query, the headers, the title and the audit name. Employees are the exception, as their rows
 * come from a registered saver instead of a query here.
 */
#include "reports/exchange/master_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "reports/exchange/chart_layouts.h"
#include "reports/exchange/import_run.h"

namespace tesvar {

namespace {

// The shortest decimal that reads back as the same number, in plain notation, always with a fraction:
// "10.0", "12.5", "100000.0" (realText would give "1e+05", which a spreadsheet user would not read back).
std::string masterExportRealText(double value) {
    // Infinity and NaN have no decimal form, so they go out as zero.
    if (!std::isfinite(value)) return "0.0";
    // Fixed notation can be long: the largest double takes 309 digits and the tiniest ones well
    // over 300 places, so 400 characters hold any finite value and the result needs no error test.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string masterExportNumberText(const Value& value) { return masterExportRealText(toDoubleOrZero(value.loose())); }

// The two balance columns of an account whose lines sum to d and c.
std::pair<std::string, std::string> masterExportBalances(const Row& row) {
    // Only the net shows, on one side: d = 150 and c = 200 give "0.0" and "50.0", and equal sums
    // give "0.0" twice.
    const double d = row.number("d");
    const double c = row.number("c");
    return {masterExportRealText(std::max(d - c, 0.0)), masterExportRealText(std::max(c - d, 0.0))};
}

std::string verticalStatementType(std::string_view category) {
    if (category == "revenue" || category == "expense") return "أرباح وخسائر";
    if (category == "trading") return "حساب متاجرة";
    if (category == "closing") return "ختامية";
    // Any category not named above, an empty one included, is listed under the balance sheet.
    return "ميزانية عمومية";
}

}  // namespace

ExportRows exportRowsForKind(DataGateway& gateway, ImportKind kind) {
    ExportRows out;
    switch (kind) {
        case ImportKind::items: {
            // The left join keeps items that have no group. On-hand quantity is summed over all
            // the item's stock rows, so 3 and 4 give "7.0", and an item with none gives zero.
            const Rows rows = gateway.query(
                "SELECT i.code, i.name, g.name AS group_name, i.unit1, i.barcode1, i.last_cost, "
                "(SELECT p.price FROM item_prices p WHERE p.item_id = i.id AND p.level = 1) AS price1, i.tax_rate, i.min_qty, "
                "(SELECT COALESCE(SUM(s.qty), 0) FROM stock s WHERE s.item_id = i.id) AS onhand "
                "FROM items i LEFT JOIN item_groups g ON g.id = i.group_id ORDER BY i.code");
            // The order must match the columns the items importer reads by position, from code in
            // 1 to quantity in 10. Its columns 11 and 12, the prices with VAT, are not filled, so
            // a sale price stored with VAT travels in column 7 and is read back unchanged. A price
            // of "0.0" writes no price row on import.
            for (const Row& r : rows)
                out.push_back({r.text("code"), r.text("name"), r.text("group_name"),
                               r.text("unit1"), r.text("barcode1"), masterExportNumberText(r["last_cost"]),
                               masterExportNumberText(r["price1"]), masterExportNumberText(r["tax_rate"]), masterExportNumberText(r["min_qty"]),
                               masterExportNumberText(r["onhand"])});
            break;
        }
        case ImportKind::customers:
        case ImportKind::vendors: {
            // A partner of kind 'both' appears in the customers' export and in the vendors'.
            // Balances come from the partner's account: without one, no line matches and both sums
            // are zero, while partners sharing an account would each show its whole balance.
            const Rows rows = gateway.query(
                "SELECT p.code, p.name, p.mobile, p.business_name, p.tax_number, p.short_address, p.city, p.discount_rate, "
                "p.credit_limit, (SELECT COALESCE(SUM(l.debit), 0) FROM journal_lines l WHERE l.account_id = p.account_id) AS d, "
                "(SELECT COALESCE(SUM(l.credit), 0) FROM journal_lines l WHERE l.account_id = p.account_id) AS c "
                "FROM partners p WHERE p.kind = ? OR p.kind = 'both' ORDER BY p.code",
                {std::string(kind == ImportKind::customers ? "customer" : "vendor")});
            for (const Row& r : rows) {
                const auto [debit, credit] = masterExportBalances(r);
                out.push_back({r.text("code"), r.text("name"), r.text("mobile"),
                               r.text("business_name"), r.text("tax_number"),
                               r.text("short_address"), r.text("city"),
                               masterExportNumberText(r["discount_rate"]), masterExportNumberText(r["credit_limit"]), debit, credit});
            }
            break;
        }
        case ImportKind::accounts:
        case ImportKind::accountsVertical: {
            // Sums cover only lines posted to the account itself, so a parent does not include its
            // children. The left join keeps accounts without a parent.
            const Rows rows = gateway.query(
                "SELECT a.code, a.name, a.level, a.nature, a.category, a.acc_type, pa.code AS parent_code, "
                "(SELECT COALESCE(SUM(l.debit), 0) FROM journal_lines l WHERE l.account_id = a.id) AS d, "
                "(SELECT COALESCE(SUM(l.credit), 0) FROM journal_lines l WHERE l.account_id = a.id) AS c "
                "FROM accounts a LEFT JOIN accounts pa ON pa.id = a.parent_id ORDER BY a.code");
            for (const Row& r : rows) {
                const auto [debit, credit] = masterExportBalances(r);
                if (kind == ImportKind::accounts) {
                    out.push_back({r.text("code"), r.text("name"), r.text("parent_code"),
                                   r.text("nature") == "credit" ? "دائن" : "مدين", chartWordOfCategory(r.text("category")),
                                   chartWordOfType(r.text("acc_type")), debit, credit});
                } else {
                    out.push_back({r.text("code"), r.text("name"),
                                   verticalStatementType(r.text("category")),
                                   "المستوى " + std::to_string(r.integer("level")),
                                   r.text("parent_code"), debit, credit, ""});
                }
            }
            break;
        }
        case ImportKind::employees: {
            // The employees are HR's: exported by the saver HR registered, which tests its own rights.
            const std::optional<ImportKindSaver> saver = importKindSaver(kind);
            // A missing saver and one without an export function both end in an error, so neither
            // passes for an empty list.
            if (!saver || !saver->exportRows) throw ValidationError(std::string(kEmployeesExportElsewhere));
            return saver->exportRows();
        }
    }
    return out;
}

// Row widths are not checked against the headers, so rows built for another kind would land under
// the wrong titles.
ExcelWorkbook masterDataWorkbook(ImportKind kind, const ExportRows& rows) {
    const ExchangeTemplate& t = exchangeTemplateFor(kind);
    ExcelWorkbook workbook;
    ExcelSheet& sheet = workbook.sheet(t.title);
    sheet.rightToLeft = true;
    std::vector<ExcelCell> header;
    for (const std::string& h : t.headers) header.push_back(ExcelCell::ofText(h));
    sheet.appendRow(std::move(header));
    for (const auto& row : rows) {
        std::vector<ExcelCell> cells;
        cells.reserve(row.size());
        // Numbers are written as text too, which keeps the leading zeros of a code such as "007"
        // and the digits of a long barcode.
        for (const std::string& text : row) cells.push_back(ExcelCell::ofText(text));
        sheet.appendRow(std::move(cells));
    }
    workbook.setDefaultSheet(t.title);
    return workbook;
}

std::string masterDataFileName(ImportKind kind, const std::string& todayIso) {
    return exchangeTemplateFor(kind).title + "-" + todayIso + ".xlsx";
}

// Building the rows or the workbook records nothing, so the caller must make this call itself, and
// the count is logged as given.
void auditMasterDataExport(const LedgerContext& context, ImportKind kind, std::size_t rowCount) {
    context.writeAudit("export", importKindName(kind), std::nullopt, "rows=" + std::to_string(rowCount));
}

}  // namespace tesvar
