/*
 * Each of the four role permission functions takes the gateway and leaves it untouched.
 */
#include "access/permissions/role_permissions.h"

#include "database/gateway/data_gateway.h"

namespace tesvar {

void grantDefaultRolePermissions(DataGateway&) {}
void splitReportPermissions(DataGateway&) {}
void copyReturnPermission(DataGateway&) {}
void grantSalesDashboard(DataGateway&) {}

}  // namespace tesvar
