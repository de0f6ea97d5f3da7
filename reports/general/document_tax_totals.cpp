#include "reports/general/document_tax_totals.h"

#include <array>

#include "access/permissions/permission_check.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "einvoice/generation/invoice_rows.h"
#include "reports/engine/period_conditions.h"

namespace tesvar {

SqlCondition taxDocumentsCondition(const ReportFilter& filter) {
    SqlCondition out = reportDateRangeCondition(ReportDateColumn::invoiceDate, filter);
    out.sql += currentBranchClause(filter.scopes, "i.branch_id");
    return out;
}

TaxDocuments readTaxDocuments(DataGateway& gateway, const ReportFilter& filter, const std::vector<std::string>& kinds,
                              bool withDates) {
    TaxDocuments out;
    if (kinds.empty()) return out;
    const SqlCondition documents = taxDocumentsCondition(filter);
    std::string sql = std::string("SELECT i.id, i.kind, ") + (withDates ? "i.doc_date, " : "") +
                      "i.rate, i.total_before, i.discount_value, i.extra_value, i.tax_value, i.tax2_value, i.net_total "
                      "FROM invoices i WHERE i.kind IN (";
    Args args;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        sql += k ? ", ?" : "?";
        args.emplace_back(kinds[k]);
    }
    sql += ")" + documents.sql + " ORDER BY i.id";
    args.insert(args.end(), documents.args.begin(), documents.args.end());
    out.invoices = gateway.query(sql, args);
    if (out.invoices.empty()) return out;
    // The lines of the documents' id range, in document and line order (which decides how rounding halalas
    // are balanced); lines of documents in the range that the period does not hold are passed over.
    out.lines = gateway.query(
        "SELECT l.invoice_id, l.total, l.tax_value, l.tax2_value, l.tax_rate FROM invoice_lines l "
        "WHERE l.invoice_id BETWEEN ? AND ? ORDER BY l.invoice_id, l.line_no, l.id",
        {out.invoices.front()["id"], out.invoices.back()["id"]});
    out.spans.resize(out.invoices.size());
    std::size_t at = 0;
    for (std::size_t d = 0; d < out.invoices.size(); ++d) {
        const std::int64_t id = valueToIntOrZero(out.invoices[d]["id"]);
        while (at < out.lines.size() && valueToIntOrZero(out.lines[at]["invoice_id"]) < id) ++at;
        const std::size_t first = at;
        while (at < out.lines.size() && valueToIntOrZero(out.lines[at]["invoice_id"]) == id) ++at;
        out.spans[d] = {first, at};
    }
    return out;
}

InvoiceFigures taxDocumentFigures(const TaxDocuments& documents, std::size_t index) {
    std::vector<EInvoiceLine> lines;
    const auto [first, end] = documents.spans[index];
    lines.reserve(end - first);
    for (std::size_t l = first; l < end; ++l) lines.push_back(lineFromRow(documents.lines[l]));
    return computeInvoiceFigures(documentFromRow(documents.invoices[index]), lines);
}

std::map<std::string, DocumentTaxTotals> monthlyTaxTotals(DataGateway& gateway, const ReportFilter& filter,
                                                          const std::vector<std::string>& kinds, double sign) {
    std::map<std::string, DocumentTaxTotals> out;
    const TaxDocuments documents = readTaxDocuments(gateway, filter, kinds, true);
    std::map<std::string, std::array<Halalas, 3>> months;
    for (std::size_t d = 0; d < documents.invoices.size(); ++d) {
        const InvoiceFigures f = taxDocumentFigures(documents, d);
        auto& m = months[documents.invoices[d].text("doc_date").substr(0, 7)];
        m[0] += f.taxExclusive - f.excise;
        m[1] += f.vatTotal;
        m[2] += f.excise;
    }
    for (const auto& [month, m] : months)
        out[month] = {sign * fromHalalas(m[0]), sign * fromHalalas(m[1]), sign * fromHalalas(m[2])};
    return out;
}

}  // namespace tesvar
