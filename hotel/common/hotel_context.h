#pragma once
// What every hotel service is built from: the open company's gateway, an immutable settings snapshot, the
// permission check of the signed-in user, the audit writer, the user's id and the clock that says what day
// and moment it is. The services hold no state of their own beyond it, so a screen builds a fresh one for
// each load or action and a test builds a context in a few lines and sets the clock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tesvar {

class DataGateway;
class SessionView;

using HotelSettings = std::map<std::string, std::string, std::less<>>;

// Today as "yyyy-MM-dd" and now as "yyyy-MM-ddTHH:mm:ss". Empty members read the real local clock.
struct HotelClock {
    std::function<std::string()> today;
    std::function<std::string()> now;

    std::string todayDate() const;
    std::string nowSeconds() const;
    // A clock that always says this day and this moment.
    static HotelClock fixed(std::string today, std::string now);
};

struct HotelContext {
    std::shared_ptr<DataGateway> gateway;
    std::shared_ptr<const HotelSettings> settings = std::make_shared<HotelSettings>();
    // True when the signed-in user holds the key; empty: nothing is allowed.
    std::function<bool(std::string_view key)> hasPermission;
    // One audit row (action, entity, entity id, details); empty: nothing is written. Never fails its caller.
    std::function<void(std::string_view, std::string_view, std::optional<std::int64_t>, std::string_view)> audit;
    std::optional<std::int64_t> userId;
    HotelClock clock;
    // The cash and bank accounts the user may use; none: unrestricted. A cash payment takes the first of them.
    std::optional<std::set<std::int64_t>> allowedCashBoxes;

    // The settings text of a key, or the fallback when it is missing or empty.
    std::string settingOr(std::string_view key, std::string_view fallback = {}) const;
    bool allowed(std::string_view key) const { return hasPermission && hasPermission(key); }
    void writeAudit(std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                    std::string_view details) const noexcept;
};

// The gateway of the context; DbException "لا يوجد اتصال بقاعدة البيانات" when none is open.
DataGateway& requireHotelGateway(const HotelContext& context);

// Whether a hotel write runs for the signed-in user (who must hold its key) or for the system on behalf of
// an action that has already tested its own key (check-in saving the stay it changed, the audit posting).
enum class HotelActor { user, system };

// The one rights test of the hotel writes: for the user, refuses with ValidationError
// "لا تملك صلاحية: " + the key's label when the user lacks the key; for the system, passes.
void requireHotelRight(const HotelContext& context, std::string_view key, HotelActor actor = HotelActor::user);
std::string hotelRightRefusal(std::string_view key);

// The context of the running session: its gateway, settings, user and audit writer, and the real clock.
HotelContext hotelContextFor(SessionView& session);

}  // namespace tesvar
