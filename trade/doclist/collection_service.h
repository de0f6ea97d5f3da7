#pragma once
// Credit invoices and their collections: which posted sales (or purchases) still have something left, how
// much is left on one, and collecting an amount against one with a receipt (or payment) voucher linked to it
// by an invoice_collections row. The remaining amount is never stored: it is worked out from the invoice,
// its linked collections, its posted returns and, for a registered partner, what his ledger account still
// shows, so money received by a general voucher settles his invoices too, oldest last.
//
// Amounts on an invoice are in its currency; a ledger balance is in the base currency. Every comparison
// between the two goes through the invoice's rate.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

// A refused collection: only the message, shown to the user as it is.
class CollectionRefusal : public std::runtime_error {
public:
    explicit CollectionRefusal(const std::string& message) : std::runtime_error(message) {}
};

struct CreditInvoice {
    Row row;  // id, doc_no, doc_date, created_at, buyer_name, buyer_phone, net_total, paid_amount, partner_id,
              // status, kind, rate, account_id, partner_name, partner_mobile, collected, returned
    double remaining = 0;           // in the invoice's currency
    std::optional<double> balance;  // the partner account's balance (base currency); none for a walk-in buyer
    bool walkIn = false;

    std::int64_t id() const;
    double rate() const;  // the invoice's rate, 1 when not above 0
    // The buyer name and phone on the invoice joined by " · ", else the partner's name.
    std::string party() const;
    std::string phone() const;
};

inline constexpr std::string_view kCollectNoAmount = "أدخل مبلغ السداد";
inline constexpr std::string_view kCollectNotCredit = "السداد لا يكون آجلاً — اختر نقداً أو بطاقة أو تحويلاً";
inline constexpr std::string_view kCollectNothingLeft = "الفاتورة مسدّدة أو لا جهةَ لها بحساب";
inline constexpr std::string_view kCollectNoAccount = "لا حسابَ يُقبض إليه بهذه الطريقة — راجع «طرق الدفع والحسابات»";

class CollectionService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    CollectionService(DataGateway* gateway, LedgerContext context);

    // Posted credit invoices with a halala or more left, newest first. scope: "all", "walkin" or "registered".
    std::vector<CreditInvoice> listCreditInvoices(bool purchases, std::string_view search = {},
                                                  std::optional<std::int64_t> partnerAccountId = std::nullopt,
                                                  std::string_view scope = "all");
    // The invoice with its remaining amount and balance, or none when nothing is left to collect on it.
    std::optional<CreditInvoice> creditInvoiceForCollection(std::int64_t invoiceId);
    // The account that receives (or pays) money by the method, or none.
    std::optional<std::int64_t> collectionAccountFor(std::string_view method);
    // Posts the voucher and its collection row in one transaction and gives the journal id. The remaining
    // amount and balance are checked inside that transaction, so two users cannot both collect the last riyal.
    // Refusals are CollectionRefusal.
    std::int64_t collectInvoice(double amount, std::int64_t invoiceId, std::string_view method,
                                std::optional<std::int64_t> shiftId, std::optional<std::int64_t> userId);

private:
    Rows creditRows(std::string_view where, const Args& args);
    double accountBalance(std::int64_t accountId, bool purchase);
    DataGateway* gateway_;
    LedgerContext context_;
};

}  // namespace tesvar
