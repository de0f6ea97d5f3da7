#pragma once
// Property charges reach the ledger as credit sales to the tenant, saved and posted by the trading documents'
// service: rent, maintenance billed to a tenant, utility bills and association fees. The service items and
// ledger accounts those invoices and the property journals need are made on first use.
//
// A property invoice goes to the company's e-invoice queue only once the transaction it was saved in has
// committed. An action that saves invoices inside a transaction of its own collects their ids in a
// PendingEInvoices and hands them over after its commit; a rolled-back action hands over nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/ledger/account_service.h"
#include "property/common/property_context.h"

namespace tesvar {

class DataGateway;

struct PropertyInvoiceLine {
    std::string itemCode;  // PRP-RENT, PRP-SVC, PRP-MAINT, PRP-UTIL or PRP-ASSOC
    std::string description;
    double amount = 0;  // before VAT
    double vatRate = 0;  // percent
};

// The ids of invoices saved inside a transaction that has not committed yet.
class PendingEInvoices {
public:
    void add(std::int64_t invoiceId) { ids_.push_back(invoiceId); }
    const std::vector<std::int64_t>& ids() const { return ids_; }
    // Gives every id to the context's queue (when there is one) and forgets them. A failure of the queue
    // never throws into the caller, whose invoice is saved and picked up by the queue's resend; it goes to
    // the context's einvoiceFailed.
    void handOver(const PropertyContext& context) noexcept;

private:
    std::vector<std::int64_t> ids_;
};

// Runs the body as the outermost transaction of a property action and hands over the invoices it saved once
// that transaction has committed. An action running inside another one passes that one's PendingEInvoices
// down instead, so that nothing is handed over before the real commit.
template <class Body>
auto withPropertyEInvoices(const PropertyContext& context, Body&& body);

// The seed rows of the accounts property needs: 413 rent revenue, 414 property services revenue, 227
// tenants' deposits, 512 maintenance and repairs.
const std::vector<SeedAccount>& propertySeedAccounts();

// The ledger's view of the property user, with the given rights granted on top of the user's own: for the
// module's own records (its accounts, service items, the sale or voucher of a property action) once the
// property service has tested its own right.
LedgerContext propertyLedgerContext(const PropertyContext& context, std::vector<std::string> granted);

class PropertyInvoicer {
public:
    explicit PropertyInvoicer(PropertyContext context);

    // A credit sale to the partner, numbered, saved and posted by the document service in the caller's
    // transaction (or one of its own). Lines that round to no halala are left out; "لا مبلغ للفوترة" when none
    // is left; "عرّف مستودعاً واحداً على الأقل في تسفار" without a warehouse. A posted sale's id goes to
    // `pending` (or, without one, to the queue straight after the save's commit).
    std::int64_t createPropertyInvoice(const std::vector<PropertyInvoiceLine>& lines, std::string_view notes,
                                       std::int64_t partnerId, PendingEInvoices* pending = nullptr);

    // The account of that code, made from the seed rows when missing ("حساب غير معروف: " + code otherwise).
    std::int64_t ensurePropertyAccount(std::string_view code);
    // The service item of that code, made with its sales account when missing.
    std::int64_t ensurePropertyItem(std::string_view code);
    // The items of those codes made ahead of a transaction that invoices with them: on the data server a
    // transaction's reads do not see its own writes, so an item made inside it could not be sold in it.
    void ensurePropertyItems(const std::vector<std::string_view>& codes);

    // The account a payment by that method moves: for cash the user's default cash box, else the account of
    // acc.cash (1311) or, for any other method, acc.bank (1321). It must be one of the user's allowed cash
    // and bank boxes. "حساب الصندوق/المصرف غير معرّف" when there is none.
    std::int64_t cashOrBankAccountId(std::string_view method);
    // "لا حساب للجهة في تسفار — افتح بطاقتها" when the partner has no ledger account.
    std::int64_t partnerAccountId(std::int64_t partnerId);

private:
    PropertyContext context_;
};

}  // namespace tesvar

#include "database/gateway/data_gateway.h"

namespace tesvar {

template <class Body>
auto withPropertyEInvoices(const PropertyContext& context, Body&& body) {
    PendingEInvoices pending;
    DataGateway& gateway = requirePropertyGateway(context);
    // A retried attempt saves its invoices again under new ids: only the last attempt's ids are handed over.
    auto run = [&] {
        pending = PendingEInvoices{};
        return body(pending);
    };
    // Checked at the commit: what the body read (an instalment still unbilled, what it still owes) must
    // still hold on the server, or the body runs again on fresh data.
    if constexpr (std::is_void_v<std::invoke_result_t<Body, PendingEInvoices&>>) {
        gateway.transaction(run, [] {});
        pending.handOver(context);
    } else {
        auto result = gateway.transaction(run, [] {});
        pending.handOver(context);
        return result;
    }
}

}  // namespace tesvar
