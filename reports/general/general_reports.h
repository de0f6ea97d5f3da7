#pragma once
// The general reports of the reports menu, each one ReportDefinition run by the generic report screen: the
// audit log, item movement, shifts, receipt and payment vouchers, expenses, products, partners, damaged stock,
// sales, purchases, returns and taxes. Each loader runs its SQL with bound arguments only; the fragments it
// joins are the constants of this file and id lists written from integer sets.
//
// Every amount shown or summed is in riyals: a document's figure × its rate (a rate not above 0 as 1). A user
// bound to a branch sees that branch only in the expenses, products, partners, vouchers, document and tax
// reports; an unrestricted user sees everything.
//
// The voucher and document rows carry their row id as one cell past the columns, so the row action finds the
// very row that was tapped; the number lookup remains for rows without it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "inventory/catalogue/line_cost.h"
#include "reports/engine/report_definition.h"

namespace tesvar {

// The shared line fragments of the line-based reports (aliases i the invoice, l its line, it the item).
// -1 for a return kind, else 1.
inline constexpr const char* kReturnSignSql = "(CASE WHEN i.kind LIKE '%_return' THEN -1 ELSE 1 END)";
// The line's amount before taxes and after the document discount, in riyals; a document whose total_before
// is 0 gives none, so its lines drop out of the sums.
inline constexpr const char* kNetLineAmountSql =
    "((COALESCE(l.total, 0) - COALESCE(l.tax_value, 0) - COALESCE(l.tax2_value, 0)) * "
    "(1 - COALESCE(i.discount_value, 0) / NULLIF(COALESCE(i.total_before, 0), 0)) * "
    "(CASE WHEN COALESCE(i.rate, 0) > 0 THEN i.rate ELSE 1 END))";

// The payment label built into the program ("credit" → "آجل", "card" → "بطاقة", "bank" and "transfer" →
// "تحويل", "check" → "شيك", anything else "نقداً").
std::string builtinPaymentLabel(const std::string& method);
// "2025-03-01T10:15:30.123" → "2025-03-01 10:15:30".
std::string reportTimestampText(const std::string& stored);

enum class DocumentReportKind { sales, purchases, returns };

// The parts of the row actions that open windows; the reports' screens fill them.
struct GeneralReportActions {
    ReportRowAction voucher;
    std::function<void(QWidget* page, DataGateway& gateway, DocumentReportKind kind, const ReportRow& row)> document;
    ReportRowAction partner;
};

ReportDefinition auditLogReport();
ReportDefinition itemMovementReport();
ReportDefinition shiftsReport();
ReportDefinition vouchersReport(ReportRowAction action = {});
ReportDefinition expensesReport();
ReportDefinition productsReport();
ReportDefinition partnersReport(ReportRowAction action = {});
ReportDefinition damagedStockReport();
ReportDefinition salesReport(ReportRowAction action = {});
ReportDefinition purchasesReport(ReportRowAction action = {});
ReportDefinition returnsReport(ReportRowAction action = {});
ReportDefinition taxReport();

// The general reports' definitions (these twelve and the trade summaries of trade_summary_reports.h), the row
// actions taken from `actions`.
std::vector<ReportDefinitionPtr> generalReportDefinitions(const GeneralReportActions& actions = {});

// ---- What the row actions decide, without a window ----------------------------------------------------

// The voucher a row of the vouchers report names: by the row's id cell when it has one, else by number and
// kind (the one dated on the row's date first, then the newest).
struct VoucherTarget {
    std::int64_t id = 0;
    std::string docNo;
    bool receipt = true;
    bool automatic = false;
};
std::optional<VoucherTarget> findVoucherForRow(DataGateway& gateway, const ReportRow& row);

// The dialog of a tapped voucher: its title, its text, and whether it offers "حذف" and "تعديل" (only for a
// user with journals.edit and a voucher that is not automatic; otherwise only "إلغاء").
struct VoucherActionChoice {
    std::string label;  // "سند قبض" / "سند صرف"
    std::string title;
    std::string content;
    bool mayChange = false;
};
VoucherActionChoice voucherActionChoice(const VoucherTarget& voucher, const ReportRow& row, bool mayEditJournals);
std::string voucherDeleteQuestion(const VoucherActionChoice& choice, const VoucherTarget& voucher);
std::string voucherDeletedText(const VoucherActionChoice& choice, const VoucherTarget& voucher);

// The document a row of the sales, purchases or returns report names: by its id cell, else the first of
// that number and kind.
std::optional<std::int64_t> findDocumentForRow(DataGateway& gateway, DocumentReportKind kind, const ReportRow& row);

// The partner of a partners report row (by its code): its ledger account and name; none without a partner
// or without an account.
struct PartnerTarget {
    std::int64_t accountId = 0;
    std::string name;
};
std::optional<PartnerTarget> findPartnerForRow(DataGateway& gateway, const ReportRow& row);

}  // namespace tesvar
