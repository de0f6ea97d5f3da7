#pragma once
// Two small summaries of the trading documents for other screens: the sales dashboard's figures and the
// sales documents still waiting for the tax authority.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "accounting/common/ledger_context.h"

namespace tesvar {

class DataGateway;

// sales_today, sales_month, sales_year, purchase_month, receivables, payables, stock_value, items_count,
// partners_count, invoices_month. Drafts never count. Today's figure counts documents dated today; the
// month's and year's from the first day of the period to today, so a post-dated document is not counted
// before its date. A failing statement fails the whole call.
std::map<std::string, double> loadTradingFigures(DataGateway& gateway, const IdScope& warehouses,
                                                 const std::string& today);

// One sales document still to send.
struct PendingEInvoiceRow {
    std::int64_t id = 0;
    std::string doc_no;
    std::string doc_date;
    double net_total = 0;
    std::string partner_name;  // buyer name, buyer phone, partner name, else "عميل قطاعي"
    std::string status;        // of its e-invoice row; "new" without one
};

// Only in phase 2 (empty otherwise): sales and sales returns that are not drafts, without an e-invoice or
// with one in "draft", "rejected" or "failed", optionally within a date range, by date and id.
std::vector<PendingEInvoiceRow> listPendingZatcaInvoices(DataGateway& gateway, const LedgerSettings& settings,
                                                         std::optional<std::string> from = std::nullopt,
                                                         std::optional<std::string> to = std::nullopt);
std::int64_t countPendingZatcaInvoices(DataGateway& gateway, const LedgerSettings& settings,
                                       std::optional<std::string> from = std::nullopt,
                                       std::optional<std::string> to = std::nullopt);

}  // namespace tesvar
