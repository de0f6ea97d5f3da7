#include "reports/general/document_tax_totals.h"

#include <algorithm>
#include <array>
#include <optional>

#include "access/permissions/permission_check.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "einvoice/generation/invoice_rows.h"
#include "reports/engine/period_conditions.h"
#include "trade/documents/stored_figures.h"

namespace tesvar {

SqlCondition taxDocumentsCondition(const ReportFilter& filter) {
    SqlCondition out = reportDateRangeCondition(ReportDateColumn::invoiceDate, filter);
    out.sql += currentBranchClause(filter.scopes, "i.branch_id");
    return out;
}

namespace {

// The documents of the kinds in the filter's period, those with ids from first to last only when a range is
// given, and their lines.
TaxDocuments readTaxDocumentRange(DataGateway& gateway, const ReportFilter& filter, const std::vector<std::string>& kinds,
                                  bool withDates, std::optional<std::pair<std::int64_t, std::int64_t>> ids) {
    TaxDocuments out;
    if (kinds.empty()) return out;
    const SqlCondition documents = taxDocumentsCondition(filter);
    // A slice is found by its id range alone (NOT INDEXED keeps the rowid search): through the date index,
    // every slice of a long period would walk the whole period again.
    std::string sql = std::string("SELECT i.id, i.kind, ") + (withDates ? "i.doc_date, " : "") +
                      "i.rate, i.total_before, i.discount_value, i.extra_value, i.rounding_value, i.tax_value, i.tax2_value, i.net_total, "
                      "i.source_doc_id "
                      "FROM invoices i" + (ids ? " NOT INDEXED" : "") + " WHERE i.kind IN (";
    Args args;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        sql += k ? ", ?" : "?";
        args.emplace_back(kinds[k]);
    }
    sql += ")";
    if (ids) {
        sql += " AND i.id BETWEEN ? AND ?";
        args.emplace_back(ids->first);
        args.emplace_back(ids->second);
    }
    sql += documents.sql + " ORDER BY i.id";
    args.insert(args.end(), documents.args.begin(), documents.args.end());
    out.invoices = gateway.query(sql, args);
    if (out.invoices.empty()) return out;
    // Stored figures at odds with their documents' rows are made again from them (or the return is refused
    // naming the document) before any is declared.
    {
        std::vector<std::int64_t> ids;
        ids.reserve(out.invoices.size());
        for (const Row& r : out.invoices) ids.push_back(valueToIntOrZero(r["id"]));
        repairDisagreeingFigures(gateway, ids);
    }
    // A return of a foreign sale declares the riyals its credit note and journal do: those reverse the sale's
    // own riyals, which each total at the rate would miss by a halala.
    out.riyals.resize(out.invoices.size());
    for (std::size_t d = 0; d < out.invoices.size(); ++d) {
        const Row& row = out.invoices[d];
        if (row.text("kind") != "sale_return" || row["source_doc_id"].isNull()) continue;
        EInvoiceDocument document = documentFromRow(row);
        takeReturnRiyals(gateway, row, document);
        out.riyals[d] = document.riyals;
    }
    // The lines of the documents' id range, in document and line order (which decides how rounding halalas
    // are balanced); lines of documents in the range that the period does not hold are passed over.
    out.lines = gateway.query(
        "SELECT l.invoice_id, l.total, l.tax_value, l.tax2_value, l.tax_rate, l.qty, l.price, l.discount_value, l.vat_exempt_code "
        "FROM invoice_lines l "
        "WHERE l.invoice_id BETWEEN ? AND ? ORDER BY l.invoice_id, l.line_no, l.id",
        {out.invoices.front()["id"], out.invoices.back()["id"]});
    // The rate groups the documents' saves stored, in document and group order.
    const Rows groups = gateway.query(
        "SELECT invoice_id, category, rate, exempt_code, net, discount, excise, vat, net_sar, discount_sar, excise_sar, "
        "vat_sar FROM invoice_vat_groups WHERE invoice_id BETWEEN ? AND ? ORDER BY invoice_id, group_no",
        {out.invoices.front()["id"], out.invoices.back()["id"]});
    out.stored.resize(out.invoices.size());
    std::size_t g = 0;
    for (std::size_t d = 0; d < out.invoices.size(); ++d) {
        const std::int64_t id = valueToIntOrZero(out.invoices[d]["id"]);
        while (g < groups.size() && groups[g].integer("invoice_id") < id) ++g;
        if (g >= groups.size() || groups[g].integer("invoice_id") != id) continue;
        DocumentFigures f;
        const double rate = out.invoices[d].number("rate");
        f.rate = rate > 0 ? rate : 1.0;
        for (; g < groups.size() && groups[g].integer("invoice_id") == id; ++g) {
            const Row& r = groups[g];
            f.groups.push_back({r.text("category"), r.number("rate"), r.text("exempt_code"),
                                {r.integer("net"), r.integer("discount"), r.integer("excise"), r.integer("vat")},
                                {r.integer("net_sar"), r.integer("discount_sar"), r.integer("excise_sar"), r.integer("vat_sar")}});
            f.own += f.groups.back().own;
            f.riyals += f.groups.back().riyals;
        }
        f.extras = toHalalas(out.invoices[d].number("extra_value"));
        f.extrasRiyals = riyalsOf(f.extras, f.rate);
        out.stored[d] = std::move(f);
    }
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

}  // namespace

TaxDocuments readTaxDocuments(DataGateway& gateway, const ReportFilter& filter, const std::vector<std::string>& kinds,
                              bool withDates) {
    return readTaxDocumentRange(gateway, filter, kinds, withDates, std::nullopt);
}

void forEachTaxDocumentSlice(DataGateway& gateway, const ReportFilter& filter, const std::vector<std::string>& kinds,
                             bool withDates, const std::function<void(const TaxDocuments&)>& each,
                             std::int64_t idsPerSlice) {
    if (kinds.empty()) return;
    idsPerSlice = std::max<std::int64_t>(idsPerSlice, 1);
    // The ids the period spans, from the date index alone (no document is read for them).
    const SqlCondition dates = reportDateRangeCondition(ReportDateColumn::invoiceDate, filter);
    const Rows span = gateway.query("SELECT MIN(i.id) AS lo, MAX(i.id) AS hi FROM invoices i WHERE i.doc_date >= ? AND "
                                    "i.doc_date <= ?",
                                    {dates.args.at(0), dates.args.at(1)});
    if (span.empty() || span.front()["lo"].isNull()) return;
    const std::int64_t last = valueToIntOrZero(span.front()["hi"]);
    for (std::int64_t first = valueToIntOrZero(span.front()["lo"]); first <= last; first += idsPerSlice) {
        const std::int64_t sliceEnd = last - first < idsPerSlice ? last : first + idsPerSlice - 1;
        const TaxDocuments slice = readTaxDocumentRange(gateway, filter, kinds, withDates, std::pair{first, sliceEnd});
        if (!slice.invoices.empty()) each(slice);
        if (sliceEnd == last) break;
    }
}

InvoiceFigures taxDocumentFigures(const TaxDocuments& documents, std::size_t index) {
    std::vector<EInvoiceLine> lines;
    const auto [first, end] = documents.spans[index];
    lines.reserve(end - first);
    for (std::size_t l = first; l < end; ++l) lines.push_back(lineFromRow(documents.lines[l]));
    EInvoiceDocument document = documentFromRow(documents.invoices[index]);
    if (index < documents.stored.size() && documents.stored[index]) {
        // The rows are the stored groups; the lines' own figures are not needed for them.
        const InvoiceFigures f = storedInvoiceFigures(*documents.stored[index], {}, document.rounding_value, true);
        return f;
    }
    if (index < documents.riyals.size()) document.riyals = documents.riyals[index];
    return computeInvoiceFigures(document, lines);
}

std::map<std::string, DocumentTaxTotals> monthlyTaxTotals(DataGateway& gateway, const ReportFilter& filter,
                                                          const std::vector<std::string>& kinds, double sign) {
    std::map<std::string, DocumentTaxTotals> out;
    std::map<std::string, std::array<Halalas, 3>> months;
    forEachTaxDocumentSlice(gateway, filter, kinds, true, [&months](const TaxDocuments& documents) {
        for (std::size_t d = 0; d < documents.invoices.size(); ++d) {
            const InvoiceFigures f = taxDocumentFigures(documents, d);
            auto& m = months[documents.invoices[d].text("doc_date").substr(0, 7)];
            m[0] += f.taxExclusive - f.excise;
            m[1] += f.vatTotal;
            m[2] += f.excise;
        }
    });
    for (const auto& [month, m] : months)
        out[month] = {sign * fromHalalas(m[0]), sign * fromHalalas(m[1]), sign * fromHalalas(m[2])};
    return out;
}

}  // namespace tesvar
