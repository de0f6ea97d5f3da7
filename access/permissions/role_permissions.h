#pragma once
// Default role permissions and the permission upgrades that schema upgrade steps run on older files.
// None of them removes a row; each gives a role or user only what it lacks.

namespace tesvar {

class DataGateway;

void grantDefaultRolePermissions(DataGateway& gateway);
void splitReportPermissions(DataGateway& gateway);
void copyReturnPermission(DataGateway& gateway);
void grantSalesDashboard(DataGateway& gateway);

}  // namespace tesvar
