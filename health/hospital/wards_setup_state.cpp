/*
 * Reads the wards, the ward to show and its beds in one call, and saves a ward, each through a
 * HospitalService built for that call alone.
 */
#include "health/hospital/wards_setup_state.h"

#include "core/format/numbers.h"

namespace tesvar {

WardsLoad WardsSetupState::read(const HealthContext& context, std::optional<std::int64_t> selected) {
    HospitalService service(context);
    WardsLoad loaded;
    loaded.wards = service.listWards();
    loaded.selected = selected;
    if (!loaded.selected && !loaded.wards.empty()) loaded.selected = loaded.wards.front().integer("id");
    if (loaded.selected) loaded.beds = service.listWardBeds(*loaded.selected);
    return loaded;
}

std::int64_t WardsSetupState::saveWard(const HealthContext& context, const WardForm& form, int newBeds) {
    // A form with an id edits an existing ward, so the caller's count is replaced by 0.
    return HospitalService(context).saveWard(form, form.id ? 0 : newBeds);
}

}  // namespace tesvar
