/*
 * Forwards each dialog or screen action to the service that does the work, built on the spot over
 * the context given and dropped when the call ends. Leases and tenants go to LeaseService; owners'
 * records, bills, association charges and payouts go to PropertyChargesService; the rest goes to
 * PropertyRepository. No state is kept between calls, and results and exceptions pass through
 * unchanged. The forms call these functions from inside the writes they return, with values
 * already read from the typed text.
 */
#include "property/boards/property_dialogs_state.h"

namespace tesvar {

std::map<std::int64_t, std::string> PropertyDialogActions::tenantChoices(const PropertyContext& context) {
    return LeaseService(context).loadTenantChoices();
}

// Adds no check of its own: the missing unit or tenant and the amounts that do not read are
// refused earlier, in NewLeaseForm::read.
std::int64_t PropertyDialogActions::createLease(const PropertyContext& context, const NewLease& lease) {
    return LeaseService(context).createLease(lease);
}

UnitDialogLoad PropertyDialogActions::unitDialog(const PropertyContext& context, std::optional<std::int64_t> unitId) {
    PropertyRepository repository(context);
    UnitDialogLoad load;
    // Called without the `true` that loadPropertySetup passes to list buildings whether active or
    // not.
    load.buildings = repository.listBuildingsWithCounts();
    load.owners = repository.listOwnersWithUnitCounts();
    // Without an id unitOwners stays empty, and UnitOwnersForm::from then makes no lines.
    if (unitId) load.unitOwners = repository.listUnitOwners(*unitId);
    return load;
}

// Unit and shares travel in one repository call. An empty optional and an optional with an empty
// list are different requests, so keep the distinction when changing a caller.
std::int64_t PropertyDialogActions::saveUnit(const PropertyContext& context, const ValueMap& values, const std::optional<OwnerShares>& shares) {
    return PropertyRepository(context).savePropertyUnitWithOwners(values, shares);
}

std::pair<Rows, Rows> PropertyDialogActions::unitOwners(const PropertyContext& context, std::int64_t unitId) {
    PropertyRepository repository(context);
    // All owners first, the unit's own rows second, the order in which UnitOwnersForm::from takes
    // them. Both are Rows, so a swap would still compile.
    return {repository.listOwnersWithUnitCounts(), repository.listUnitOwners(unitId)};
}

void PropertyDialogActions::saveUnitOwners(const PropertyContext& context, std::int64_t unitId, const OwnerShares& shares) {
    PropertyRepository(context).saveUnitOwners(unitId, shares);
}

std::int64_t PropertyDialogActions::saveBuilding(const PropertyContext& context, const ValueMap& values) {
    return PropertyRepository(context).saveBuilding(values);
}

std::int64_t PropertyDialogActions::saveTechnician(const PropertyContext& context, const ValueMap& values) {
    return PropertyRepository(context).saveTechnician(values);
}

std::int64_t PropertyDialogActions::addUnitsInBulk(const PropertyContext& context, const BulkUnits& bulk) {
    return PropertyRepository(context).addUnitsInBulk(bulk);
}

Rows PropertyDialogActions::hotelRoomTypes(const PropertyContext& context) { return PropertyRepository(context).listHotelRoomTypes(); }

std::int64_t PropertyDialogActions::linkUnitToHotelRoom(const PropertyContext& context, std::int64_t unitId, std::int64_t roomTypeId) {
    return PropertyRepository(context).linkUnitToHotelRoom(unitId, roomTypeId);
}

std::int64_t PropertyDialogActions::assignOwnerToAllUnits(const PropertyContext& context, std::int64_t buildingId, std::int64_t ownerId) {
    return PropertyRepository(context).assignOwnerToAllUnits(buildingId, ownerId);
}

// Lists without a filter, unlike UnitsBoardState::load, which passes the board's filter.
Rows PropertyDialogActions::units(const PropertyContext& context) { return PropertyRepository(context).listPropertyUnits(); }

Rows PropertyDialogActions::buildings(const PropertyContext& context) { return PropertyRepository(context).listBuildingsWithCounts(); }

std::int64_t PropertyDialogActions::saveOwner(const PropertyContext& context, const OwnerRecord& owner) {
    return PropertyChargesService(context).saveOwner(owner);
}

std::int64_t PropertyDialogActions::recordUtilityBill(const PropertyContext& context, const UtilityBillEntry& bill) {
    return PropertyChargesService(context).recordUtilityBill(bill);
}

// The two rates are neighbouring doubles, so the compiler does not notice if a caller swaps them:
// the rate per square metre comes first, the rate per unit second.
AssociationBillingResult PropertyDialogActions::billAssociationCharges(const PropertyContext& context, std::int64_t buildingId,
                                                                       const std::string& period, double perSquareMetre, double perUnit) {
    return PropertyChargesService(context).billAssociationCharges(buildingId, period, perSquareMetre, perUnit);
}

// Method and reference are both strings and are told apart by position alone, the method first.
std::int64_t PropertyDialogActions::recordOwnerPayout(const PropertyContext& context, std::int64_t ownerId, const std::string& method,
                                                      const std::string& reference, double amount) {
    return PropertyChargesService(context).recordOwnerPayout(ownerId, method, reference, amount);
}

void PropertyDialogActions::collectAssociationCharge(const PropertyContext& context, std::int64_t chargeId) {
    PropertyChargesService(context).collectAssociationCharge(chargeId);
}

}  // namespace tesvar
