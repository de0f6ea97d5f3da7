/*
 * Finds stored secrets in the older sealed form, opens each with the vault and queues an UPDATE
 * that puts the newly sealed text in its place. The reads fill one list of statements, and nothing
 * is written until a single batch at the end. Reads swallow their errors, while an error from
 * sealing or from the batch reaches the caller.
 */
#include "access/settings/vault_reseal.h"

#include "database/gateway/data_gateway.h"
#include "core/secrets/settings_vault.h"

namespace tesvar {
namespace {

// A failed read counts as no rows, so a database that lacks one of the tables still gets its other
// values resealed.
Rows guardedQuery(DataGateway& gateway, std::string_view sql, const Args& args = {}) {
    try {
        return gateway.query(sql, args);
    } catch (const std::exception&) {
        return {};
    }
}

// The new sealed form of a "KVV1." value of this device, or none.
std::optional<std::string> resealed(const SettingsVault& vault, const std::string& stored) {
    // Matches the prefix at position 0 only, so a value already in the newer form is passed over
    // and a repeated run leaves it alone.
    if (stored.rfind("KVV1.", 0) != 0) return std::nullopt;
    const auto plain = openSettingSecret(vault, stored);
    if (!plain || plain->empty()) return std::nullopt;
    return sealSettingSecret(vault, *plain);
}

}  // namespace

int resealLegacyVaultValues(DataGateway& gateway, const SettingsVault& vault) {
    std::vector<SqlStatement> updates;
    for (const Row& row : guardedQuery(gateway, "SELECT k, v FROM settings WHERE k = ?", {"hotel.shomoos_secret"})) {
        // The old value is also in the WHERE clause, so a row that changed since the read is not
        // overwritten.
        if (auto v = resealed(vault, row.text("v")))
            updates.emplace_back("UPDATE settings SET v = ? WHERE k = ? AND v = ?", Args{*v, row["k"], row["v"]});
    }
    // Column names come from this fixed list only.
    static constexpr const char* kZatcaColumns[] = {"private_key", "compliance_secret", "production_secret"};
    for (const Row& row : guardedQuery(gateway, "SELECT id, private_key, compliance_secret, production_secret FROM zatca_certs")) {
        for (const char* column : kZatcaColumns) {
            // Each column gets its own statement: a row with two columns that open adds two
            // updates.
            if (auto v = resealed(vault, row.text(column)))
                updates.emplace_back(std::string("UPDATE zatca_certs SET ") + column + " = ? WHERE id = ? AND " + column + " = ?",
                                     Args{*v, row["id"], row[column]});
        }
    }
    for (const Row& row : guardedQuery(gateway, "SELECT id, facility_secret FROM ntmp_facilities")) {
        if (auto v = resealed(vault, row.text("facility_secret")))
            updates.emplace_back("UPDATE ntmp_facilities SET facility_secret = ? WHERE id = ? AND facility_secret = ?",
                                 Args{*v, row["id"], row["facility_secret"]});
    }
    if (!updates.empty()) gateway.batch(updates);
    return static_cast<int>(updates.size());
}

}  // namespace tesvar
