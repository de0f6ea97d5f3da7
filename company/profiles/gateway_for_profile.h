#pragma once

#include <memory>

#include "company/profiles/database_profile.h"

namespace tesvar {

class DataGateway;

// The gateway a profile is reached through, built but not opened: a local file, a file in a shared folder,
// or the data server through the synced gateway (the older branch link keeps its mirror gateway).
std::shared_ptr<DataGateway> gatewayForProfile(const DatabaseProfile& profile);

}  // namespace tesvar
