#pragma once
// The property services' context: the common service context (gateway, settings snapshot, rights, audit
// writer, user with his data scopes, clock), the user's warehouses and the company's e-invoice queue. The
// services keep nothing else, so a screen builds a fresh context for each load or action and a test builds one
// in a few lines and sets the clock.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "accounting/common/ledger_context.h"
#include "access/permissions/data_scopes.h"

namespace tesvar {

class DataGateway;
class SessionView;
class EInvoiceQueue;

using PropertySettings = LedgerSettings;
// Today as "yyyy-MM-dd" and now as "yyyy-MM-ddTHH:mm:ss", both local; empty, the real clock.
using PropertyClock = ServiceClock;

struct PropertyContext : ServiceContext {
    // The warehouses the user may use (none: unrestricted), for the invoices a property action saves.
    IdScope warehouses;
    // The company's e-invoice queue; property invoices are handed to it after their transaction commits.
    std::shared_ptr<EInvoiceQueue> einvoice;
    // Told of each property invoice the queue could not take, with the queue's reason; the invoice itself
    // stays saved and the queue's resend picks it up. Empty: nobody is told.
    std::function<void(std::int64_t invoiceId, const std::string& failure)> einvoiceFailed;
};

// The gateway of the context; DbException "لا يوجد اتصال بقاعدة البيانات" when none is open.
inline DataGateway& requirePropertyGateway(const PropertyContext& context) { return context.db(); }

// "لا تملك صلاحية: " + the key's label, the text of the context's requireRight.
inline std::string propertyRightRefusal(std::string_view key) { return missingRightText(key); }

// The context of the running session: its gateway, settings, user, rights and audit writer, the real clock.
PropertyContext propertyContextFor(SessionView& session);

}  // namespace tesvar
