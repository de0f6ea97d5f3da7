#pragma once
// What every property service is built from: the open company's gateway, an immutable settings snapshot,
// the permission check of the signed-in user, the audit writer, the user's id and the clock that says what
// day and moment it is. The services keep nothing else, so a screen builds a fresh context for each load or
// action and a test builds one in a few lines and sets the clock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "accounting/common/ledger_context.h"
#include "access/permissions/data_scopes.h"

namespace tesvar {

class DataGateway;
class SessionView;
class EInvoiceQueue;

using PropertySettings = std::map<std::string, std::string, std::less<>>;

// Today as "yyyy-MM-dd" and now as "yyyy-MM-ddTHH:mm:ss", both local. Empty members read the real clock.
struct PropertyClock {
    std::function<std::string()> today;
    std::function<std::string()> now;

    std::string todayDate() const;
    std::string nowSeconds() const;
    static PropertyClock fixed(std::string today, std::string now);
};

struct PropertyContext {
    std::shared_ptr<DataGateway> gateway;
    std::shared_ptr<const PropertySettings> settings = std::make_shared<PropertySettings>();
    // True when the signed-in user holds the key; empty: nothing is allowed.
    std::function<bool(std::string_view key)> hasPermission;
    // One audit row (action, entity, entity id, details); empty: nothing is written. Never fails its caller.
    std::function<void(std::string_view, std::string_view, std::optional<std::int64_t>, std::string_view)> audit;
    std::optional<std::int64_t> userId;
    PropertyClock clock;
    // The user's cash and bank boxes and warehouses (none: unrestricted), for the money a property action
    // moves and the invoices it saves.
    UserScopes scopes;
    IdScope warehouses;
    // The company's e-invoice queue; property invoices are handed to it after their transaction commits.
    std::shared_ptr<EInvoiceQueue> einvoice;
    // Told of each property invoice the queue could not take, with the queue's reason; the invoice itself
    // stays saved and the queue's resend picks it up. Empty: nobody is told.
    std::function<void(std::int64_t invoiceId, const std::string& failure)> einvoiceFailed;

    std::string settingOr(std::string_view key, std::string_view fallback = {}) const;
    bool allowed(std::string_view key) const { return hasPermission && hasPermission(key); }
    void writeAudit(std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                    std::string_view details) const noexcept;
};

// The gateway of the context; DbException "لا يوجد اتصال بقاعدة البيانات" when none is open.
DataGateway& requirePropertyGateway(const PropertyContext& context);

// ValidationError "لا تملك صلاحية: " + the key's label when the user lacks the key.
void requirePropertyRight(const PropertyContext& context, std::string_view key);
std::string propertyRightRefusal(std::string_view key);

// The context of the running session: its gateway, settings, user, rights and audit writer, the real clock.
PropertyContext propertyContextFor(SessionView& session);

}  // namespace tesvar
