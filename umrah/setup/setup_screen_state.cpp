/*
 * Thin static entry points between the screens and the data services. Each call builds its
 * repository or service from the context it is given and drops it on return, so no state passes
 * from one call to the next. Rights, checks, transactions and audit entries belong to the
 * repository behind these functions, and its errors pass through to the caller.
 */
#include "umrah/setup/setup_screen_state.h"

#include "umrah/pilgrims/pilgrim_repository.h"
#include "umrah/setup/umrah_setup_service.h"

namespace tesvar {

// One repository serves the three reads, but they are separate queries with no transaction opened
// here. Inactive agents are included, because listAgents() is called with its default of false.
UmrahSetupLists UmrahSetupScreenState::load(const UmrahContext& context) {
    UmrahRepository repo(context);
    UmrahSetupLists lists;
    lists.packages = repo.listPackages();
    lists.departures = repo.listDepartures();
    lists.agents = repo.listAgents();
    return lists;
}

void UmrahSetupScreenState::setDepartureStatus(const UmrahContext& context, std::int64_t departureId, const std::string& status) {
    UmrahRepository(context).setDepartureStatus(departureId, status);
}

std::string UmrahSetupScreenState::partnerName(const UmrahContext& context, std::int64_t partnerId) {
    return UmrahRepository(context).partnerName(partnerId);
}

Rows UmrahSetupScreenState::costCenters(const UmrahContext& context) { return UmrahRepository(context).listCostCenters(); }

// An empty id creates a row and a given id edits that one. The returned id is the saved row's in
// both cases, as it is for packages and departures below.
std::int64_t UmrahSetupScreenState::saveAgent(const UmrahContext& context, const UmrahInput& values, std::optional<std::int64_t> id) {
    return UmrahRepository(context).saveAgent(values, id);
}

std::int64_t UmrahSetupScreenState::savePackage(const UmrahContext& context, const UmrahInput& values, std::optional<std::int64_t> id) {
    return UmrahRepository(context).savePackage(values, id);
}

std::int64_t UmrahSetupScreenState::saveDeparture(const UmrahContext& context, const UmrahInput& values, std::optional<std::int64_t> id) {
    return UmrahRepository(context).saveDeparture(values, id);
}

Rows UmrahPickersState::searchPilgrims(const UmrahContext& context, const std::string& text) {
    return PilgrimRepository(context).searchPilgrims(text, PilgrimRepository::kPickerLimit);
}

Rows UmrahPickersState::searchPartners(const UmrahContext& context, const std::string& text, bool vendor) {
    return UmrahSetupService(context).searchUmrahPartners(text, vendor);
}

Rows UmrahPickersState::departures(const UmrahContext& context) { return UmrahRepository(context).listDepartures(); }

}  // namespace tesvar
