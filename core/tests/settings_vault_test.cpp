#include <gtest/gtest.h>

#include "core/secrets/secret_store.h"
#include "core/secrets/settings_vault.h"

namespace tesvar {
namespace {

class VaultTest : public ::testing::Test {
protected:
    MemorySecretStore deviceA;
    MemorySecretStore deviceB;
    SettingsVault vaultA{"KV-1A2B-3C4D-5E6F-7A8B-9C0D", deviceA};
    SettingsVault vaultB{"KV-FFFF-3C4D-5E6F-7A8B-9C0D", deviceB};
};

TEST_F(VaultTest, SealsWithAFreshNonceAndOpensOnTheSameDevice) {
    const std::string one = sealSettingSecret(vaultA, std::string("-----BEGIN EC PRIVATE KEY-----"));
    const std::string two = sealSettingSecret(vaultA, std::string("-----BEGIN EC PRIVATE KEY-----"));
    EXPECT_NE(one, two);
    EXPECT_EQ(one.substr(0, 5), "KVV2.");
    EXPECT_TRUE(isVaultValue(one));
    EXPECT_EQ(openSettingSecret(vaultA, one), std::optional<std::string>("-----BEGIN EC PRIVATE KEY-----"));
    EXPECT_EQ(openSettingSecret(vaultA, two), std::optional<std::string>("-----BEGIN EC PRIVATE KEY-----"));
    EXPECT_EQ(openSettingSecret(vaultA, sealSettingSecret(vaultA, std::string("سرّ"))), std::optional<std::string>("سرّ"));
    EXPECT_TRUE(deviceA.readSecret(kVaultKeySecretName));
}

TEST_F(VaultTest, ADeviceBoundValueOpensOnlyWithItsOwnDeviceCode) {
    const std::string bound = sealDeviceBoundSecret(vaultA, std::string("private-key"));
    EXPECT_EQ(bound.substr(0, 5), "KVV3.");
    EXPECT_TRUE(isVaultValue(bound));
    EXPECT_TRUE(isDeviceBoundValue(bound));
    EXPECT_FALSE(isDeviceBoundValue(sealSettingSecret(vaultA, std::string("x"))));
    EXPECT_EQ(openSettingSecret(vaultA, bound), std::optional<std::string>("private-key"));
    // The same code typed differently is the same device.
    const SettingsVault typedDifferently{"kv 1a2b3c4d5e6f7a8b9c0d", deviceA};
    EXPECT_EQ(openSettingSecret(typedDifferently, bound), std::optional<std::string>("private-key"));
    // The same machine's key under another device code (a restored backup on a device that shares the key
    // store, or a value copied into another device's row) does not open.
    const SettingsVault otherCode{"KV-FFFF-3C4D-5E6F-7A8B-9C0D", deviceA};
    EXPECT_EQ(openSettingSecret(otherCode, bound), std::nullopt);
    // An older sealed value stays as it is: it is opened and sealed again to bind it.
    const std::string older = sealSettingSecret(vaultA, std::string("older"));
    EXPECT_EQ(sealDeviceBoundSecret(vaultA, older), older);
    EXPECT_EQ(sealDeviceBoundSecret(vaultA, std::string()), "");
}

TEST_F(VaultTest, TheKeyIsNotDerivedFromTheDeviceCode) {
    const std::string sealed = sealSettingSecret(vaultA, std::string("secret"));
    // Whoever knows the device code (it is shown to users and stored in the database) cannot open it.
    MemorySecretStore attacker;
    const SettingsVault sameCode{vaultA.deviceCode(), attacker};
    EXPECT_EQ(openSettingSecret(sameCode, sealed), std::nullopt);
    EXPECT_EQ(openSettingSecret(vaultB, sealed), std::nullopt);
    // After the device's secret store is lost the value opens as none (the screens ask again).
    deviceA.deleteSecret(kVaultKeySecretName);
    EXPECT_EQ(openSettingSecret(vaultA, sealed), std::nullopt);
}

TEST_F(VaultTest, OldSealedValuesStillOpenOnTheirDevice) {
    const std::string v1 = sealSettingSecretV1(vaultA, "shomoos-secret");
    EXPECT_EQ(v1.substr(0, 5), "KVV1.");
    EXPECT_EQ(v1.substr(5, 16).find('.'), std::string::npos);
    EXPECT_EQ(v1[21], '.');  // the nonce is 16 Base64 characters
    EXPECT_TRUE(isVaultValue(v1));
    EXPECT_EQ(openSettingSecret(vaultA, v1), std::optional<std::string>("shomoos-secret"));
    // The normalised code is what counts.
    const SettingsVault typedDifferently{"kv1a2b3c4d5e6f7a8b9c0d", deviceB};
    EXPECT_EQ(openSettingSecret(typedDifferently, v1), std::optional<std::string>("shomoos-secret"));
    EXPECT_EQ(openSettingSecret(vaultB, v1), std::nullopt);
    EXPECT_EQ(sealSettingSecret(vaultA, v1), v1);  // already sealed: unchanged
}

TEST_F(VaultTest, EdgeTexts) {
    EXPECT_EQ(sealSettingSecret(vaultA, std::nullopt), "");
    EXPECT_EQ(sealSettingSecret(vaultA, std::string()), "");
    EXPECT_FALSE(deviceA.readSecret(kVaultKeySecretName));  // nothing sealed, no key made
    EXPECT_EQ(openSettingSecret(vaultA, std::nullopt), std::optional<std::string>(""));
    EXPECT_EQ(openSettingSecret(vaultA, std::string()), std::optional<std::string>(""));
    EXPECT_EQ(openSettingSecret(vaultA, std::string("abc")), std::optional<std::string>("abc"));
    EXPECT_EQ(sealSettingSecret(vaultA, std::string("KVV1.not-really")), "KVV1.not-really");
    EXPECT_EQ(openSettingSecret(vaultA, std::string("KVV1.not-really")), std::nullopt);
    EXPECT_EQ(openSettingSecret(vaultA, std::string("KVV1.")), std::nullopt);
    EXPECT_EQ(openSettingSecret(vaultA, std::string("KVV2.")), std::nullopt);
    const std::string v1 = sealSettingSecretV1(vaultA, "x");
    EXPECT_EQ(openSettingSecret(vaultA, v1 + ".extra"), std::nullopt);
    const std::string v2 = sealSettingSecret(vaultA, std::string("x"));
    EXPECT_EQ(openSettingSecret(vaultA, v2 + ".extra"), std::nullopt);
    std::string damaged = v2;
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_EQ(openSettingSecret(vaultA, damaged), std::nullopt);
    EXPECT_EQ(openSettingSecret(vaultA, std::string("KVV2.zz.!!.??")), std::nullopt);
}

}  // namespace
}  // namespace tesvar
