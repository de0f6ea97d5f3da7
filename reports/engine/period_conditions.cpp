/*
 * Builds the WHERE pieces that limit a report to its period: SQL text with "?" marks beside the
 * arguments bound to them, in the same order. Plain date bounds come from
 * reportDateRangeCondition; reportDateTimeRangeCondition falls back on it when the filter holds no
 * time, and otherwise forms each bound by itself. Bounds pass through cleanReportDateText before
 * they are bound, and column names come from fixed strings.
 */
#include "reports/engine/period_conditions.h"

namespace tesvar {

namespace {

const char* reportPeriodColumnSql(ReportDateColumn column) {
    switch (column) {
        case ReportDateColumn::invoiceDate: return "i.doc_date";
        case ReportDateColumn::documentDate: return "doc_date";
        case ReportDateColumn::journalDate: return "j.doc_date";
        case ReportDateColumn::moveDate: return "m.doc_date";
    }
    return "doc_date";
}

// The moment of a trading document to the minute, as text comparable with "yyyy-MM-ddTHH:mm".
constexpr const char* kReportDocumentMomentSql =
    "(i.doc_date || 'T' || COALESCE(NULLIF(substr(i.created_at, 12, 5), ''), '00:00'))";

}  // namespace

// Filters character by character: "2025-01-01T08:30" would lose its T and become
// "2025-01-0108:30", so dates and times are cleaned apart and joined afterwards.
std::string cleanReportDateText(std::string_view text) {
    std::string out;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == ':' || c == '-') out += c;
    return out;
}

SqlCondition reportDateRangeCondition(ReportDateColumn column, const ReportFilter& filter) {
    const std::string name = reportPeriodColumnSql(column);
    SqlCondition c{" AND " + name + " >= ? AND " + name + " <= ?",
                   {cleanReportDateText(filter.from), cleanReportDateText(filter.to)}};
    if (column == ReportDateColumn::invoiceDate) c.sql += kNotDraftInvoiceSql;
    if (column == ReportDateColumn::documentDate) c.sql += kNotDraftDocumentSql;
    return c;
}

SqlCondition reportDateTimeRangeCondition(const ReportFilter& filter) {
    if (!filter.timeFrom && !filter.timeTo) return reportDateRangeCondition(ReportDateColumn::invoiceDate, filter);
    SqlCondition c;
    // Each bound picks its own form: from 2025-01-01 with 08:30 binds "2025-01-01T08:30", while an
    // end without a time takes in the whole last day.
    if (filter.timeFrom) {
        c.sql += std::string(" AND ") + kReportDocumentMomentSql + " >= ?";
        c.args.emplace_back(cleanReportDateText(filter.from) + "T" + cleanReportDateText(*filter.timeFrom));
    } else {
        c.sql += " AND i.doc_date >= ?";
        c.args.emplace_back(cleanReportDateText(filter.from));
    }
    if (filter.timeTo) {
        c.sql += std::string(" AND ") + kReportDocumentMomentSql + " <= ?";
        c.args.emplace_back(cleanReportDateText(filter.to) + "T" + cleanReportDateText(*filter.timeTo));
    } else {
        c.sql += " AND i.doc_date <= ?";
        c.args.emplace_back(cleanReportDateText(filter.to));
    }
    c.sql += kNotDraftInvoiceSql;
    return c;
}

}  // namespace tesvar
