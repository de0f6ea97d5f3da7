#pragma once
// The period conditions every general report puts into its SQL, as text with "?" and the arguments that go
// with it: nothing typed into a date or time field is ever written into the SQL itself. The texts are still
// cleaned to their digits, ":" and "-" before they are bound, so "2025-01-01'; DROP" finds what "2025-01-01"
// finds. Dates compare as text, which orders "yyyy-MM-dd" correctly.
//
// The columns a condition reads are named by an enumeration, never by a caller's text. A document counts as a
// draft only when its status says "draft": a missing status is no draft.

#include <string>
#include <string_view>

#include "database/gateway/sql_value.h"
#include "reports/engine/report_definition.h"

namespace tesvar {

// A piece of a WHERE clause beginning with " AND", and its arguments in order.
struct SqlCondition {
    std::string sql;
    Args args;

    SqlCondition& operator+=(const SqlCondition& other) {
        sql += other.sql;
        args.insert(args.end(), other.args.begin(), other.args.end());
        return *this;
    }
};

// The date columns of the general reports.
enum class ReportDateColumn {
    invoiceDate,   // i.doc_date: also leaves out the drafts (i.status)
    documentDate,  // doc_date of invoices without an alias: also leaves out the drafts (status)
    journalDate,   // j.doc_date
    moveDate,      // m.doc_date
};

// The text with every character other than 0-9, ":" and "-" removed.
std::string cleanReportDateText(std::string_view text);

// " AND <column> >= ? AND <column> <= ?" on the cleaned from and to (both inclusive), with the draft test of
// the invoice columns.
SqlCondition reportDateRangeCondition(ReportDateColumn column, const ReportFilter& filter);
// The period of trading documents (alias i) by date, or by date and time of creation when the filter holds a
// time: a bound with a time compares the document's moment (its date, "T" and the hour and minute of
// created_at, "00:00" when that is missing), a bound without one compares its date. Drafts are left out.
SqlCondition reportDateTimeRangeCondition(const ReportFilter& filter);

// The draft tests, one COALESCE each, so that a missing status counts as no draft.
inline constexpr const char* kNotDraftInvoiceSql = " AND COALESCE(i.status, '') <> 'draft'";
inline constexpr const char* kNotDraftDocumentSql = " AND COALESCE(status, '') <> 'draft'";

}  // namespace tesvar
