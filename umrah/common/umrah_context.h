#pragma once
// What every Umrah service is built from: the open company's gateway, an immutable settings snapshot, the
// permission check of the signed-in user, the audit writer, the user's id and the clock that says what day
// and moment it is. The services hold nothing else, so a screen builds a fresh one for each load or action
// and a test builds one in a few lines and sets the clock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

class DataGateway;
class SessionView;

using UmrahSettings = std::map<std::string, std::string, std::less<>>;

// Today as "yyyy-MM-dd" and now as "yyyy-MM-ddTHH:mm:ss". Empty members read the real local clock.
struct UmrahClock {
    std::function<std::string()> today;
    std::function<std::string()> now;

    std::string todayDate() const;
    std::string nowSeconds() const;
    static UmrahClock fixed(std::string today, std::string now);
};

struct UmrahContext {
    std::shared_ptr<DataGateway> gateway;
    std::shared_ptr<const UmrahSettings> settings = std::make_shared<UmrahSettings>();
    // True when the signed-in user holds the key; empty: nothing is allowed.
    std::function<bool(std::string_view key)> hasPermission;
    // One audit row (action, entity, entity id, details); empty: nothing is written. Never fails its caller.
    // Details name ids and codes only, never a passport, identity number, birth date or mobile.
    std::function<void(std::string_view, std::string_view, std::optional<std::int64_t>, std::string_view)> audit;
    std::optional<std::int64_t> userId;
    UmrahClock clock;

    bool allowed(std::string_view key) const { return hasPermission && hasPermission(key); }
    void writeAudit(std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                    std::string_view details = {}) const noexcept;
};

// The gateway of the context; DbException "لا يوجد اتصال بقاعدة البيانات" when none is open.
DataGateway& requireUmrahGateway(const UmrahContext& context);

// Whether a write runs for the signed-in user (who must hold its key) or on behalf of an action that has
// already tested its own key (the booking cancellation moving its visas).
enum class UmrahActor { user, system };

// The one rights test of the Umrah writes: ValidationError "لا تملك صلاحية: " + the key's label.
void requireUmrahRight(const UmrahContext& context, std::string_view key, UmrahActor actor = UmrahActor::user);
std::string umrahRightRefusal(std::string_view key);

// The context of the running session: its gateway, settings, user, rights and audit writer, the real clock.
UmrahContext umrahContextFor(SessionView& session);

}  // namespace tesvar
