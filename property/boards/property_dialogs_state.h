#pragma once
// The reads and writes of the property dialogs (the new lease, the unit with its owners, the building, the
// technician, units in bulk, the hotel link), of the owners screen and its dialogs (owner, utility bill,
// association charges, payout, collection) and of the set-up screen's owner of all units, as plain functions
// of a context that those views run on a worker, so no property view builds a service.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "property/charges/property_charges.h"
#include "property/common/property_context.h"
#include "property/leases/lease_service.h"
#include "property/repository/property_repository.h"

namespace tesvar {

// What the unit dialog reads before it opens: the buildings, the owners and, for a unit, its owners' shares.
struct UnitDialogLoad {
    Rows buildings, owners, unitOwners;
};

using OwnerShares = std::vector<std::pair<std::int64_t, double>>;

struct PropertyDialogActions {
    static std::map<std::int64_t, std::string> tenantChoices(const PropertyContext& context);
    static std::int64_t createLease(const PropertyContext& context, const NewLease& lease);
    static UnitDialogLoad unitDialog(const PropertyContext& context, std::optional<std::int64_t> unitId);
    static std::int64_t saveUnit(const PropertyContext& context, const ValueMap& values, const std::optional<OwnerShares>& shares);
    // The owners and the unit's shares.
    static std::pair<Rows, Rows> unitOwners(const PropertyContext& context, std::int64_t unitId);
    static void saveUnitOwners(const PropertyContext& context, std::int64_t unitId, const OwnerShares& shares);
    static std::int64_t saveBuilding(const PropertyContext& context, const ValueMap& values);
    static std::int64_t saveTechnician(const PropertyContext& context, const ValueMap& values);
    static std::int64_t addUnitsInBulk(const PropertyContext& context, const BulkUnits& bulk);
    static Rows hotelRoomTypes(const PropertyContext& context);
    static std::int64_t linkUnitToHotelRoom(const PropertyContext& context, std::int64_t unitId, std::int64_t roomTypeId);
    static std::int64_t assignOwnerToAllUnits(const PropertyContext& context, std::int64_t buildingId, std::int64_t ownerId);

    // The owners screen.
    static Rows units(const PropertyContext& context);
    static Rows buildings(const PropertyContext& context);
    static std::int64_t saveOwner(const PropertyContext& context, const OwnerRecord& owner);
    static std::int64_t recordUtilityBill(const PropertyContext& context, const UtilityBillEntry& bill);
    static AssociationBillingResult billAssociationCharges(const PropertyContext& context, std::int64_t buildingId,
                                                           const std::string& period, double perSquareMetre, double perUnit);
    static std::int64_t recordOwnerPayout(const PropertyContext& context, std::int64_t ownerId, const std::string& method,
                                          const std::string& reference, double amount);
    static void collectAssociationCharge(const PropertyContext& context, std::int64_t chargeId);
};

}  // namespace tesvar
