/*
 * Checks that resealLegacyVaultValues rewrites this device's old sealed values in the new format
 * and leaves everything else as it was. Two vaults, each with its own string and secret store,
 * play two devices. Rows are written by hand, resealed once and opened again with the same vault,
 * and a second pass must then find nothing.
 */
#include <gtest/gtest.h>

#include "access/settings/vault_reseal.h"
#include "core/secrets/secret_store.h"
#include "core/secrets/settings_vault.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"

namespace tesvar {
namespace {

class VaultResealTest : public ::testing::Test {
protected:
    MemorySecretStore deviceA;
    MemorySecretStore deviceB;
    SettingsVault vaultA{"KV-1A2B-3C4D-5E6F-7A8B-9C0D", deviceA};
    SettingsVault vaultB{"KV-FFFF-3C4D-5E6F-7A8B-9C0D", deviceB};
};

TEST_F(VaultResealTest, OldValuesOfThisDeviceAreResealedInPlace) {
    testing::TempFolder temp;
    LocalDatabase db(temp.file("company.db"));
    db.open();
    db.execute("CREATE TABLE settings (k TEXT PRIMARY KEY, v TEXT)");
    db.execute("CREATE TABLE zatca_certs (id INTEGER PRIMARY KEY, device_id TEXT, private_key TEXT, "
               "compliance_secret TEXT, production_secret TEXT)");
    // ntmp_facilities is missing: a database without the tourism module.
    const std::string mineOld = sealSettingSecretV1(vaultA, "shomoos");
    const std::string otherDevice = sealSettingSecretV1(vaultB, "theirs");
    // The same sealed text goes under two keys, which shows that the place decides what is
    // resealed, not the content.
    db.execute("INSERT INTO settings (k, v) VALUES ('hotel.shomoos_secret', ?), ('other', ?)", {mineOld, mineOld});
    // Row 1 has two old values of this device and an empty one; row 2 has another device's value,
    // plain text and NULL.
    db.execute("INSERT INTO zatca_certs (id, private_key, compliance_secret, production_secret) VALUES (1, ?, ?, ''), (2, ?, 'plain', NULL)",
               {sealSettingSecretV1(vaultA, "pk"), sealSettingSecretV1(vaultA, "cs"), otherDevice});

    // 3 is the hotel setting plus private_key and compliance_secret of row 1.
    EXPECT_EQ(resealLegacyVaultValues(db, vaultA), 3);
    const std::string shomoos = db.query("SELECT v FROM settings WHERE k = 'hotel.shomoos_secret'")[0].text("v");
    EXPECT_EQ(shomoos.substr(0, 5), "KVV2.");
    EXPECT_EQ(openSettingSecret(vaultA, shomoos), std::optional<std::string>("shomoos"));
    EXPECT_EQ(db.query("SELECT v FROM settings WHERE k = 'other'")[0].text("v"), mineOld);  // not a vault place
    const Row one = db.query("SELECT * FROM zatca_certs WHERE id = 1")[0];
    EXPECT_EQ(openSettingSecret(vaultA, one.text("private_key")), std::optional<std::string>("pk"));
    EXPECT_EQ(one.text("private_key").substr(0, 5), "KVV2.");
    EXPECT_EQ(openSettingSecret(vaultA, one.text("compliance_secret")), std::optional<std::string>("cs"));
    const Row two = db.query("SELECT * FROM zatca_certs WHERE id = 2")[0];
    // A value vaultA cannot open must stay exactly as it was, so its own device can still read it.
    EXPECT_EQ(two.text("private_key"), otherDevice);
    EXPECT_EQ(two.text("compliance_secret"), "plain");
    EXPECT_EQ(resealLegacyVaultValues(db, vaultA), 0);  // nothing left to do
}

}  // namespace
}  // namespace tesvar
