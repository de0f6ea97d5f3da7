// The device's link: the credential row sealed for its device, the claim of an unclaimed row, the owner of
// the link, the secrets of an older file sealed at once, and the cache with its clock and generation.
#include <gtest/gtest.h>

#include <atomic>

#include "core/secrets/settings_vault.h"
#include "einvoice/generation/tests/generation_fixture.h"

namespace tesvar {
namespace {

using namespace testing;

struct Clock {
    std::shared_ptr<std::atomic<std::int64_t>> seconds = std::make_shared<std::atomic<std::int64_t>>(1000);
    ZatcaClock clock() const {
        auto s = seconds;
        return [s] { return std::chrono::steady_clock::time_point(std::chrono::seconds(s->load())); };
    }
};

struct Link : ::testing::Test {
    CompanyFile file;
    MemorySecretStore store;
    Clock clock;
    ZatcaChainLocks locks;

    ZatcaService service(const std::string& device = kDeviceA) {
        SettingsMap settings = phaseTwoSettings(device);
        if (device.empty()) settings.erase("device.code");
        return ZatcaService(file.db(), settings, {.secretStore = &store, .clock = clock.clock(), .chainLocks = &locks});
    }
    std::string stored(const char* column, std::int64_t id = 1) {
        return queryScalar(*file.db(), std::string("SELECT ") + column + " FROM zatca_certs WHERE id = ?", {id})
            .value_or(Value())
            .toText();
    }
};

CredentialRow plainRow() {
    CredentialRow row;
    row.privateKey = "-----BEGIN EC PRIVATE KEY-----\nplain\n-----END EC PRIVATE KEY-----";
    row.complianceCert = "Y29tcGxpYW5jZQ==";
    row.complianceSecret = "compliance-secret";
    row.productionCert = std::nullopt;
    row.productionSecret = "";
    return row;
}

TEST_F(Link, TheRowOfThisDeviceOpensAndItsSecretsStaySealedInTheFile) {
    CredentialRow row = plainRow();
    row.deviceId = kDeviceA;
    writeCredentialRow(*file.db(), store, row, true);
    const ZatcaCredentials c = service().loadZatcaCredentialRow();
    EXPECT_EQ(credentialText(c, "private_key"), row.privateKey);
    EXPECT_EQ(credentialText(c, "compliance_secret"), "compliance-secret");
    EXPECT_EQ(credentialText(c, "production_secret"), "");
    EXPECT_EQ(credentialText(c, "device_id"), kDeviceA);
    EXPECT_TRUE(isVaultValue(stored("private_key")));
    EXPECT_EQ(stored("private_key").find("plain"), std::string::npos);
    EXPECT_FALSE(service().isLinkOfAnotherDevice());
}

TEST_F(Link, AnUnclaimedPlainRowIsClaimedSealedAtOnceAndTakesOnlyDocumentsIssuedHere) {
    writeCredentialRow(*file.db(), store, plainRow(), false);
    const std::int64_t here = file.addSale(1, "");
    const std::int64_t mine = file.addSale(1, kDeviceA);
    const std::int64_t other = file.addSale(1, kDeviceB);
    for (std::int64_t id : {here, mine, other})
        file.db()->execute("INSERT INTO zatca_docs (invoice_id, uuid, status) VALUES (?, 'u', 'ready')", {id});

    const ZatcaCredentials c = service().loadZatcaCredentials();
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(credentialText(c, "private_key"), plainRow().privateKey);
    EXPECT_EQ(credentialText(c, "compliance_secret"), "compliance-secret");
    EXPECT_EQ(stored("device_id"), kDeviceA);
    // The key and the secret no longer sit in the clear in the file; an empty secret stays empty.
    EXPECT_TRUE(isVaultValue(stored("private_key")));
    EXPECT_TRUE(isVaultValue(stored("compliance_secret")));
    EXPECT_EQ(stored("production_secret"), "");
    const SettingsVault vault(kDeviceA, store);
    EXPECT_EQ(openSettingSecret(vault, stored("private_key")), plainRow().privateKey);

    auto egs = [&](std::int64_t id) {
        return queryScalar(*file.db(), "SELECT egs FROM zatca_docs WHERE invoice_id = ?", {id}).value_or(Value());
    };
    EXPECT_EQ(egs(here), Value(kDeviceA));
    EXPECT_EQ(egs(mine), Value(kDeviceA));
    EXPECT_TRUE(egs(other).isNull()) << "another device's document stays out of this chain";

    // The next load reads the sealed values.
    EXPECT_EQ(credentialText(service().loadZatcaCredentialRow(), "private_key"), plainRow().privateKey);
}

TEST_F(Link, SecretsSealedTheOlderWayOpenOnceAndAreBoundToTheDevice) {
    const SettingsVault vault(kDeviceA, store);
    CredentialRow row = plainRow();
    row.deviceId = kDeviceA;
    writeCredentialRow(*file.db(), store, row, true);  // "KVV2.": sealed without the device code
    file.db()->execute("UPDATE zatca_certs SET production_secret = ?", {sealSettingSecretV1(vault, "production-v1")});
    ASSERT_FALSE(isDeviceBoundValue(stored("private_key")));

    const ZatcaCredentials c = service().loadZatcaCredentialRow();
    EXPECT_EQ(credentialText(c, "private_key"), row.privateKey);
    EXPECT_EQ(credentialText(c, "compliance_secret"), "compliance-secret");
    EXPECT_EQ(credentialText(c, "production_secret"), "production-v1");
    for (const char* column : {"private_key", "compliance_secret", "production_secret"})
        EXPECT_TRUE(isDeviceBoundValue(stored(column))) << column << " was not sealed again bound to the device";
    EXPECT_EQ(credentialText(service().loadZatcaCredentialRow(), "private_key"), row.privateKey);

    // A bound secret copied into another device's row on the same machine does not open there.
    file.db()->execute("INSERT INTO zatca_certs (id, csr, private_key, device_id) VALUES (2, 'csr', ?, ?)",
                       {stored("private_key"), std::string(kDeviceB)});
    EXPECT_TRUE(service(kDeviceB).loadZatcaCredentialRow().empty());
}

TEST_F(Link, OwnershipAndOpeningDecideWhetherTheDeviceHasALink) {
    struct Case {
        const char* name;
        std::optional<std::string> owner;  // device_id of the only row
        bool sealedElsewhere;              // sealed with another machine's secret store
        std::string loadingDevice;
        bool loads;
        bool anotherDevice;
    };
    const Case cases[] = {
        {"own row", kDeviceA, false, kDeviceA, true, false},
        {"another device's row", kDeviceB, false, kDeviceA, false, true},
        {"own row sealed on another machine", kDeviceA, true, kDeviceA, false, false},
        {"no device code reads the lowest row whoever owns it", kDeviceB, false, "", true, false},
        {"an unclaimed row never counts as another device's", std::string(""), false, kDeviceA, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompanyFile fresh;
        MemorySecretStore elsewhere;
        CredentialRow row = plainRow();
        row.deviceId = c.owner;
        writeCredentialRow(*fresh.db(), c.sealedElsewhere ? elsewhere : store, row, c.owner && !c.owner->empty());
        SettingsMap settings = phaseTwoSettings(c.loadingDevice);
        ZatcaService s(fresh.db(), settings, {.secretStore = &store, .clock = clock.clock(), .chainLocks = &locks});
        const ZatcaCredentials loaded = s.loadZatcaCredentials();
        EXPECT_EQ(!loaded.empty(), c.loads);
        if (c.loads) EXPECT_EQ(credentialText(loaded, "private_key"), row.privateKey);
        EXPECT_EQ(s.isLinkOfAnotherDevice(), c.anotherDevice);
        if (c.loadingDevice.empty()) {
            EXPECT_EQ(queryScalar(*fresh.db(), "SELECT device_id FROM zatca_certs").value_or(Value()).toText(), *c.owner)
                << "no claim without a device code";
        }
    }
}

TEST_F(Link, AnEmptyPrivateKeyStillLoads) {
    CredentialRow row = plainRow();
    row.deviceId = kDeviceA;
    row.privateKey = "";
    writeCredentialRow(*file.db(), store, row, true);
    const ZatcaCredentials c = service().loadZatcaCredentials();
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(credentialText(c, "private_key"), "");
}

TEST_F(Link, TheCacheHoldsForTwoMinutesOfItsDeviceAndGeneration) {
    CredentialRow row = plainRow();
    row.deviceId = kDeviceA;
    writeCredentialRow(*file.db(), store, row, true);
    EXPECT_EQ(credentialText(service().loadZatcaCredentials(), "request_id"), "");

    // A change by other means (another device on the same server) is not seen within two minutes...
    file.db()->execute("UPDATE zatca_certs SET request_id = 'R2'");
    *clock.seconds += 120;
    EXPECT_EQ(credentialText(service().loadZatcaCredentials(), "request_id"), "") << "120 s: still cached";
    EXPECT_EQ(credentialText(service().loadZatcaCredentialRow(), "request_id"), "R2") << "the row is never cached";
    // ...and is after them.
    *clock.seconds += 1;
    EXPECT_EQ(credentialText(service().loadZatcaCredentials(), "request_id"), "R2");

    // A credential save (the generation moves) takes effect at the next load.
    file.db()->execute("UPDATE zatca_certs SET request_id = 'R3'");
    EXPECT_EQ(credentialText(service().loadZatcaCredentials(), "request_id"), "R2");
    bumpCredentialsGeneration();
    EXPECT_EQ(credentialText(service().loadZatcaCredentials(), "request_id"), "R3");

    // Another device code never reads this device's entry.
    EXPECT_TRUE(service(kDeviceB).loadZatcaCredentials().empty());
    // Nor does another gateway on the same file.
    file.db()->execute("UPDATE zatca_certs SET request_id = 'R4'");
    ZatcaService second(file.secondGateway(), phaseTwoSettings(kDeviceA),
                        {.secretStore = &store, .clock = clock.clock(), .chainLocks = &locks});
    EXPECT_EQ(credentialText(second.loadZatcaCredentials(), "request_id"), "R4");
    EXPECT_EQ(credentialText(service().loadZatcaCredentials(), "request_id"), "R3");
}

TEST_F(Link, AnEmptyMapIsNeverCached) {
    EXPECT_TRUE(service().loadZatcaCredentials().empty());
    CredentialRow row = plainRow();
    row.deviceId = kDeviceA;
    writeCredentialRow(*file.db(), store, row, true);
    EXPECT_FALSE(service().loadZatcaCredentials().empty());
}

TEST(CertificateInUse, NullAndEmptyMeanTheSame) {
    struct Case {
        std::optional<std::string> production, compliance;
        std::string expected;
    };
    const Case cases[] = {
        {"P", "C", "P"},
        {std::nullopt, "C", "C"},
        {std::string(""), "C", "C"},
        {std::string(""), std::string(""), ""},
        {std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        ZatcaCredentials m{{"production_cert", c.production}, {"compliance_cert", c.compliance}};
        EXPECT_EQ(certificateInUse(m), c.expected);
    }
}

}  // namespace
}  // namespace tesvar
