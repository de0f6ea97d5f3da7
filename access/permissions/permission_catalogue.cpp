/*
 * Hands out one function-local static list of keys by reference.
 */
#include "access/permissions/permission_catalogue.h"

namespace tesvar {

const std::vector<std::string>& allPermissionKeys() {
    static const std::vector<std::string> keys;
    return keys;
}

}  // namespace tesvar
