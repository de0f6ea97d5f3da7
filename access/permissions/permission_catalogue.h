#pragma once
// The permission catalogue: every permission key with its Arabic label and group, in catalogue order.

#include <string>
#include <vector>

namespace tesvar {

// Every key of the catalogue, in catalogue order: the permission set of an administrator.
const std::vector<std::string>& allPermissionKeys();

}  // namespace tesvar
