#pragma once
// Values sealed the older way ("KVV1.") are keyed by the device code alone, which is not secret. This pass
// reseals those that belong to this device in the places that hold sealed values, so they no longer open
// for whoever holds a copy of the database.

namespace tesvar {

class DataGateway;
class SettingsVault;

// The setting hotel.shomoos_secret, the three secret columns of zatca_certs and facility_secret of
// ntmp_facilities: every "KVV1." value that opens with this vault is sealed again as "KVV2.", all in one
// batch. Values of other devices, plain values and tables the database does not have are left alone.
// Returns the number of values resealed; the batch's DbException when it fails.
int resealLegacyVaultValues(DataGateway& gateway, const SettingsVault& vault);

}  // namespace tesvar
