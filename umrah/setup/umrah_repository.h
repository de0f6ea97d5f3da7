#pragma once
// The data service of agents, packages and departures. Every save runs all its checks before its first
// write, so a refused save leaves the file as it was; a new departure and its "DP-" code are written in one
// transaction. Every write re-tests the set-up right (umrah.setup) and refuses with "لا تملك صلاحية: …".
//
// The departure status change runs its guard inside the writing transaction (BEGIN IMMEDIATE on a file, the
// checked commit on the data server): a booking confirmed meanwhile makes a cancellation refuse, and a return
// completes the confirmed bookings and turns issued visas used in the same commit.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "database/gateway/sql_value.h"
#include "umrah/common/umrah_codes.h"
#include "umrah/common/umrah_context.h"

namespace tesvar {

// The values an editor hands a save: column name to value, as typed.
using UmrahInput = std::map<std::string, Value, std::less<>>;

// One package row with the readers the booking service needs.
struct UmrahPackage {
    Row row;
    std::int64_t id() const;
    std::string name() const;
    double vatRate() const;
    // The price of a room type code; 0 for an unknown code.
    double price(std::string_view roomType) const;
};

class UmrahRepository {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" when the context has no gateway.
    explicit UmrahRepository(UmrahContext context);

    // Every departure whose package exists, with package_name, package_kind and booked (pilgrims of its
    // confirmed and completed bookings); newest departure date first, then newest id.
    Rows listDepartures();
    Rows listAgents(bool activeOnly = false);
    // Active packages first, then by name.
    Rows listPackages();
    std::optional<Row> getDepartureWithPackage(std::int64_t departureId);
    std::optional<UmrahPackage> getUmrahPackage(std::int64_t packageId);
    // The cost centres by name, for the departure editor.
    Rows listCostCenters();
    // The name of a partner, empty when it is gone.
    std::string partnerName(std::int64_t partnerId);

    std::int64_t saveAgent(const UmrahInput& values, std::optional<std::int64_t> id);
    std::int64_t savePackage(const UmrahInput& values, std::optional<std::int64_t> id);
    std::int64_t saveDeparture(const UmrahInput& values, std::optional<std::int64_t> id);
    void setDepartureStatus(std::int64_t departureId, std::string_view status);
    // The generic row saver (umrah_codes.h) on this repository's gateway, for the services built on it; the
    // caller has tested its own right.
    std::int64_t saveUmrahRow(std::string_view table, std::optional<std::int64_t> id, const UmrahRow& values);

private:
    UmrahContext context_;
    DataGateway& db_;
};

// Shared readers of loosely typed editor values.
namespace umrah_values {
// The value's text trimmed, none when empty.
Value trimmed(const UmrahInput& values, std::string_view key);
// An id: none when missing, empty or 0.
Value optionalId(const UmrahInput& values, std::string_view key);
// 0 when the value is false or 0, else 1; 1 when missing.
std::int64_t activeFlag(const UmrahInput& values, std::string_view key);
const Value& get(const UmrahInput& values, std::string_view key);
}  // namespace umrah_values

}  // namespace tesvar
