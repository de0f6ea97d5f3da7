#pragma once
// The wards set-up screen's state: the wards, the chosen ward (the first when none is chosen) and its beds,
// the rule that only the newest load shows, and the ward's save.

#include <cstdint>
#include <optional>
#include <string_view>

#include "health/hospital/hospital_service.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

struct WardsLoad {
    Rows wards, beds;
    std::optional<std::int64_t> selected;
};

class WardsSetupState {
public:
    // Worker side: every ward, the chosen one (else the first) and its beds.
    static WardsLoad read(const HealthContext& context, std::optional<std::int64_t> selected);
    // Saves the ward; a new ward gets `newBeds` beds. Its id.
    static std::int64_t saveWard(const HealthContext& context, const WardForm& form, int newBeds);

    // An occupied bed is neither set to another status by hand nor removed: its patient's admission holds it.
    static bool bedChangeable(std::string_view status) { return status != "occupied"; }

    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    bool isLatestLoad(LatestLoad::Ticket ticket) const { return loads_.isLatest(ticket); }

private:
    LatestLoad loads_;
};

}  // namespace tesvar
