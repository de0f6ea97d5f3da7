#include "reports/general/document_tax_totals.h"

#include "access/permissions/permission_check.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "reports/engine/period_conditions.h"

namespace tesvar {

SqlCondition taxDocumentsCondition(const ReportFilter& filter) {
    SqlCondition out = reportDateRangeCondition(ReportDateColumn::invoiceDate, filter);
    out.sql += currentBranchClause(filter.scopes, "i.branch_id");
    return out;
}

std::map<std::string, DocumentTaxTotals> monthlyTaxTotals(DataGateway& gateway, const ReportFilter& filter,
                                                          const std::vector<std::string>& kinds, double sign) {
    std::map<std::string, DocumentTaxTotals> out;
    if (kinds.empty()) return out;
    std::string sql = std::string("SELECT substr(i.doc_date, 1, 7) AS month, SUM(") + kDocumentTaxBaseSql +
                      ") AS base, SUM(" + kDocumentVatSql + ") AS tax, SUM(" + kDocumentExciseSql +
                      ") AS excise FROM invoices i WHERE i.kind IN (";
    Args args;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        sql += k ? ", ?" : "?";
        args.emplace_back(kinds[k]);
    }
    sql += ")";
    const SqlCondition documents = taxDocumentsCondition(filter);
    sql += documents.sql;
    args.insert(args.end(), documents.args.begin(), documents.args.end());
    sql += " GROUP BY month ORDER BY month";
    for (const Row& row : gateway.query(sql, args))
        out[row.text("month")] = {sign * toDoubleOrZero(row["base"]), sign * toDoubleOrZero(row["tax"]),
                                  sign * toDoubleOrZero(row["excise"])};
    return out;
}

}  // namespace tesvar
