#pragma once
// What the customer's account statement shows still open of one invoice: the statement's open documents of
// the invoice's partner, read as the statement screen reads them, for the tests of the areas that take an
// invoice's money and must leave the statement agreeing with the invoice list.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "reports/ledger/statement_query_service.h"

namespace tesvar::testing {

struct StatementOpenAmount {
    double invoice = 0;  // what is open of the invoice's own journal
    double account = 0;  // what is open on the whole account
};

inline StatementOpenAmount statementOpenAmount(std::shared_ptr<DataGateway> gateway, std::int64_t invoiceId) {
    const Rows head = gateway->query(
        "SELECT p.account_id, j.doc_no FROM invoices i JOIN partners p ON p.id = i.partner_id JOIN journals j "
        "ON j.id = i.journal_id WHERE i.id = ?",
        {invoiceId});
    StatementOpenAmount open;
    if (head.empty()) return open;
    const std::int64_t account = toIntOrZero(head.front()["account_id"]);
    const std::string docNo = head.front().text("doc_no");
    StatementQueryService statements(std::move(gateway));
    for (const PartnerOpenItem& item : statements.listPartnerOpenItems(account, "", "customer")) {
        open.account += item.remaining;
        if (item.docNo == docNo) open.invoice += item.remaining;
    }
    return open;
}

}  // namespace tesvar::testing
