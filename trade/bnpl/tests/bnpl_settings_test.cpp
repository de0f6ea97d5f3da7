// The instalment providers' set-up on a real company file: the exclusions, the provider lines, the saved
// settings, this device's demo switch and the secrets, which live in the device secret store only.
#include <gtest/gtest.h>

#include "access/audit/audit_log.h"
#include "access/settings/settings_store.h"
#include "accounting/tests/company_fixture.h"
#include "core/errors/errors.h"
#include "core/files/preferences.h"
#include "core/secrets/secret_store.h"
#include "core/testing/test_home.h"
#include "database/gateway/data_gateway.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/bnpl/bnpl_settings.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// A pointer that does not own: the fixture keeps the gateway and must outlive whatever holds this.
std::shared_ptr<DataGateway> borrowed(DataGateway& db) { return std::shared_ptr<DataGateway>(&db, [](DataGateway*) {}); }

TEST(BnplExclusions, ListAddAndRemove) {
    CompanyFile f;
    auto& db = f.db();
    const auto group = db.execute("INSERT INTO item_groups (code, name) VALUES ('G', 'أدوية')");
    const auto item = db.execute("INSERT INTO items (code, name, group_id) VALUES ('P1', 'بنادول', ?)", {group});
    const auto gone = db.execute("INSERT INTO items (code, name) VALUES ('P2', 'مؤقت')");
    const auto service = db.execute("INSERT INTO service_catalog (code, name) VALUES ('S1', 'كشف')");
    setBnplExcluded(db, "item", item, true);
    // Excluding the same item again must not add a second row.
    setBnplExcluded(db, "item", item, true);
    setBnplExcluded(db, "group", group, true);
    setBnplExcluded(db, "service", service, true);
    setBnplExcluded(db, "item", gone, true);
    setBnplExcluded(db, "table", 1, true);  // no such kind: nothing stored
    // Deleted after it was excluded, so its exclusion row now points to an item that no longer
    // exists.
    db.execute("DELETE FROM items WHERE id = ?", {gone});

    const auto list = listBnplExclusions(db);
    // Five different exclusions were asked for, the repeated one counted once, and the unknown
    // kind was dropped, which leaves 4. They come ordered by kind (group, item, service) and then
    // by name.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].kind, "group");
    EXPECT_EQ(list[0].name, "أدوية");
    // The deleted item keeps its row under its id and sorts before the named one.
    EXPECT_EQ(list[1].name, "#" + std::to_string(gone));
    EXPECT_EQ(list[2].name, "بنادول");
    EXPECT_EQ(list[3].kind, "service");

    // An id given twice yields one name, and 999, which is not excluded, yields none.
    EXPECT_EQ(bnplExcludedServiceNames(db, {service, service, 999}), std::vector<std::string>{"كشف"});
    EXPECT_EQ(bnplExcludedServiceIds(db), std::vector<std::int64_t>{service});

    // Removal goes by kind and id, so it works although the item itself is gone. That takes the
    // list from 4 to 3.
    setBnplExcluded(db, "item", gone, false);
    setBnplExcluded(db, "item", 12345, false);  // not listed: nothing changes
    EXPECT_EQ(listBnplExclusions(db).size(), 3u);

    // The search text is the item's code here; the result gives the name as its title and the code
    // as its second line.
    const auto found = findBnplExclusionCandidates(db, "item", "P1");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "بنادول");
    EXPECT_EQ(found[0].sub, "P1");
    // Quotes and wildcards typed into the search stay data.
    EXPECT_TRUE(findBnplExclusionCandidates(db, "group", "' OR 1=1 --").empty());
}

// The rows go from switched off to ready. A switch other than "1" counts as off, a secret of
// blanks counts as missing, and demo mode makes the line ready without a secret.
TEST(BnplProviderLines, SubtitleAndToneFollowSwitchDemoAndSecret) {
    const struct {
        BnplTextMap settings;
        BnplTextMap credentials;
        const char* tabby;
        BnplLineTone tone;
    } cases[] = {
        {{}, {}, "غير مفعّل", BnplLineTone::off},
        {{{"tabby.enabled", "true"}}, {}, "غير مفعّل", BnplLineTone::off},
        {{{"tabby.enabled", "1"}}, {}, "مفعّل — المفتاح غير مضبوط على هذا الجهاز", BnplLineTone::missingSecret},
        {{{"tabby.enabled", "1"}}, {{kTabbySecretName, "  "}}, "مفعّل — المفتاح غير مضبوط على هذا الجهاز",
         BnplLineTone::missingSecret},
        {{{"tabby.enabled", "1"}}, {{kTabbySecretName, "sk"}}, "مفعّل ومربوط", BnplLineTone::ready},
        {{{"tabby.enabled", "1"}, {"bnpl.demo", "1"}}, {}, "مفعّل — وضع التجربة (بلا مال حقيقي)", BnplLineTone::ready},
    };
    for (const auto& c : cases) {
        const auto lines = bnplProviderLines(c.settings, c.credentials);
        // Both providers get a line even when switched off. The size is asserted first because the
        // checks below index into the list.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].title, "تابي");
        EXPECT_EQ(lines[0].subtitle, c.tabby);
        EXPECT_EQ(lines[0].tone, c.tone);
        EXPECT_EQ(lines[1].title, "تمارا");
    }
}

TEST(BnplSetup, ReadsTheSwitchesAsTheSettingsMeanThem) {
    // Region codes are matched in lower case: "AE" is not recognised and falls back to "sa", while
    // "ae" further down is kept.
    auto v = bnplSetupFrom({{"tabby.region", "AE"}, {"tabby.enabled", "1"}}, false, {});
    EXPECT_EQ(v.region, "sa");
    EXPECT_TRUE(v.tabbyOn);
    EXPECT_TRUE(v.sandbox);  // missing tamara.sandbox means the test environment
    // The default is written out on the way back, so saving an untouched form stores "1" instead
    // of leaving the key missing.
    EXPECT_EQ(bnplSetupSettings(v).at("tamara.sandbox"), "1");
    EXPECT_EQ(bnplSetupFrom({{"tabby.region", "ae"}, {"tamara.sandbox", "0"}}, false, {}).region, "ae");
    EXPECT_FALSE(bnplSetupFrom({{"tamara.sandbox", "0"}}, false, {}).sandbox);
    // Given the credentials, the form learns that a secret is set, so the user can be told so
    // while the entry field stays empty.
    EXPECT_TRUE(bnplSetupFrom({}, false, {{kTamaraSecretName, "tok"}}).tamaraSecretSet);
}

// The secrets and the demo switch belong to the device and not to the company file, so a new
// CompanyFile does not reset them. They are cleared before and after each test, so that no test
// sees what another one stored.
class BnplSetupSave : public ::testing::Test {
protected:
    void SetUp() override {
        deviceSecretStore().deleteSecret(bnplSecretStoreKey(kTabbySecretName));
        deviceSecretStore().deleteSecret(bnplSecretStoreKey(kTamaraSecretName));
        setDeviceBnplDemo(false);
    }
    void TearDown() override {
        SetUp();
        // The audit slots were pointed at this test's company, which ends with the test.
        setAuditGateway(nullptr);
        setAuditUserId(std::nullopt);
    }
    // A missing row reads as "(none)", which keeps it apart from a setting stored as empty text.
    std::string setting(const char* key) {
        const auto v = queryScalar(f.db(), "SELECT v FROM settings WHERE k = ?", {std::string(key)});
        return v ? v->toText() : std::string("(none)");
    }
    // This device's preferences in a folder of the test's own, never shared with another test program.
    testing::TestHome home;
    CompanyFile f;
    // Has to stay below the company file: members are built in order, and the store borrows that
    // file's gateway.
    SettingsStore store{borrowed(f.db())};
};

// One save spreads over three places: the company's settings table, this device's preferences and
// the device secret store. The checks look in each for what belongs there, and in the company file
// for what must not be there.
TEST_F(BnplSetupSave, SavesSettingsTheDevicesDemoAndSecretsEachInTheirPlace) {
    deviceSecretStore().writeSecret(bnplSecretStoreKey(kTamaraSecretName), "tok-kept");
    // A copy of the secret in the plain preferences. The save must remove it when it writes the
    // new one to the secret store.
    devicePreferences().setText("secret.TESVAR_TABBY_SECRET", "sk-old");
    auto v = bnplSetupFrom({}, false, {});
    // The blanks around the code, and those around the secret below, must be gone once stored.
    v.fields["tabby.merchant_code"] = "  M1 ";
    v.tabbyOn = true;
    v.demo = true;
    v.tabbySecret = " sk-new ";
    int reloads = 0;
    saveBnplSetup(store, v, true, [&] { ++reloads; });

    EXPECT_EQ(setting("tabby.merchant_code"), "M1");
    EXPECT_EQ(setting("tabby.enabled"), "1");
    EXPECT_EQ(setting("tamara.sandbox"), "1");
    // The store's snapshot has to show the new value at once, not just the table.
    EXPECT_EQ(store.snapshot()->at("tabby.enabled"), "1");
    // Demo mode is this device's, never the company's.
    EXPECT_EQ(setting("bnpl.demo"), "(none)");
    EXPECT_TRUE(deviceBnplDemo());
    // The device's switch overrides the company's "0".
    EXPECT_EQ(bnplSettingsForDevice({{"bnpl.demo", "0"}}).at("bnpl.demo"), "1");
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM audit_log WHERE action = 'bnpl_demo_on'"), 1);

    EXPECT_EQ(deviceSecretStore().readSecret(bnplSecretStoreKey(kTabbySecretName)), std::optional<std::string>("sk-new"));
    EXPECT_FALSE(devicePreferences().text("secret.TESVAR_TABBY_SECRET"));
    // An empty field keeps the stored secret.
    EXPECT_EQ(deviceSecretStore().readSecret(bnplSecretStoreKey(kTamaraSecretName)), std::optional<std::string>("tok-kept"));
    // The callback runs once for the whole save, not once per changed value.
    EXPECT_EQ(reloads, 1);
    // No secret reaches the company file, its settings or its audit.
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM settings WHERE v LIKE '%sk-new%'"), 0);
    // LIKE with a wildcard on both sides also finds the secret inside a longer text.
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM audit_log WHERE details LIKE '%sk-new%'"), 0);
}

// One value is set for each of the three places, so the checks would notice a save that wrote to
// one of them before it refused.
TEST_F(BnplSetupSave, WithoutTheRightNothingIsSaved) {
    auto v = bnplSetupFrom({}, false, {});
    v.tabbyOn = true;
    v.demo = true;
    v.tabbySecret = "sk";
    EXPECT_THROW(saveBnplSetup(store, v, false, {}), ValidationError);
    EXPECT_EQ(setting("tabby.enabled"), "(none)");
    EXPECT_FALSE(deviceBnplDemo());
    EXPECT_FALSE(deviceSecretStore().readSecret(bnplSecretStoreKey(kTabbySecretName)));
}

}  // namespace
}  // namespace tesvar
