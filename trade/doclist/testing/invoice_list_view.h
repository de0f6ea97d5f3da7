#pragma once
// How the sales invoice list and the credit invoices screen show one invoice, for the tests of the areas
// that make invoices and take their money: its open amount, its status chip, whether its row offers a
// collection, and whether it is still among the credit invoices to collect.

#include <cstdint>
#include <string>

#include "access/permissions/data_scopes.h"
#include "accounting/vouchers/invoice_settlement.h"
#include "database/gateway/data_gateway.h"
#include "trade/doclist/documents_list.h"

namespace tesvar::testing {

struct InvoiceListView {
    bool listed = false;
    double remaining = 0;
    std::string status;
    bool offersCollection = false;
    bool amongCreditInvoices = false;
};

inline InvoiceListView invoiceListView(DataGateway& db, std::int64_t invoiceId) {
    InvoiceListView view;
    for (const Row& row : loadDocumentListPage(db, DataScopes{}, "sale", "", "", "", "all", 1000, 0)) {
        if (row.integer("id") != invoiceId) continue;
        view.listed = true;
        view.remaining = remainingAmount(row);
        view.status = statusChip("sale", row).text;
        RowActionContext everyRight;
        everyRight.hasPermission = [](std::string_view) { return true; };
        for (const RowActionButton& action : rowActions("sale", row, everyRight))
            if (action.action == RowAction::collect) view.offersCollection = true;
    }
    for (const Row& row : listCreditInvoices(db, false))
        if (row.integer("id") == invoiceId) view.amongCreditInvoices = true;
    return view;
}

}  // namespace tesvar::testing
