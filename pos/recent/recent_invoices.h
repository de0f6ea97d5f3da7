#pragma once
// The cashier's recent documents: the latest 60 sales, sale returns and quotations of the branch, optionally
// of the open shift, searched by number, buyer name or mobile; their footer total; the actions each row
// offers; and the texts of a row. Plain C++ over the gateway; the dialog is a thin view over it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

inline constexpr int kRecentInvoicesLimit = 60;

struct RecentInvoicesQuery {
    std::optional<std::int64_t> shiftId;
    bool shiftOnly = false;  // the chip "وردية اليوم"; counts only with a shift id
    std::string search;      // used inside the LIKE pattern as typed (trimmed)
};

struct RecentInvoiceRow {
    std::int64_t id = 0;
    std::string docNo;
    std::string kind;  // "sale", "sale_return" or "quote"
    std::string docDate;
    double netTotal = 0;
    std::string paymentMethod;
    // The ways a sale paid in several was paid, in the order it took them (empty for one way).
    std::vector<std::string> paymentMethods;
    std::string createdAt;
    std::optional<std::string> partner;  // buyer name, else buyer phone, else the customer's name
};

// The query and its arguments.
struct RecentInvoicesSql {
    std::string sql;
    Args args;
};
RecentInvoicesSql recentInvoicesSql(const DataScopes& scopes, const RecentInvoicesQuery& query);
// DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
std::vector<RecentInvoiceRow> loadRecentInvoices(DataGateway* gateway, const DataScopes& scopes,
                                                 const RecentInvoicesQuery& query);

// The number a WhatsApp send of the document starts with: the typed buyer phone, else the customer's mobile;
// empty without a gateway or either.
std::string recentInvoicePhone(DataGateway* gateway, std::int64_t id);

// "الإجمالي" of the footer: what the listed documents took in, sales less returns; quotations are offers,
// not takings, and are left out.
double recentInvoicesTotal(const std::vector<RecentInvoiceRow>& rows);

// The second line's time: "yyyy-MM-dd · h:mm ص" when created_at reads as a moment, else doc_date.
std::string recentInvoiceWhen(const RecentInvoiceRow& row);
// The payment title: the method's own label, else "آجل", "بطاقة", "تحويل", "شيك" or "نقداً".
std::string recentPaymentTitle(const std::string& method);
// The row's payment title: of a sale paid in several ways each way's title, joined by " + ".
std::string recentPaymentTitle(const RecentInvoiceRow& row);
// "مرتجع", "عرض سعر" or "فاتورة".
std::string recentKindBadge(const std::string& kind);

// The buttons of a row, in their order.
struct RecentRowActions {
    bool convert = false;      // quotations
    bool saleReturn = false;   // sales, with inv.sale_return
    bool whatsapp = false;     // sales, unless pos.whatsapp_disabled
    bool reprint = false;      // with pos.reprint
    bool operator==(const RecentRowActions&) const = default;
};
RecentRowActions recentRowActions(const RecentInvoiceRow& row, bool mayReturn, bool whatsappDisabled, bool mayReprint);

}  // namespace tesvar
