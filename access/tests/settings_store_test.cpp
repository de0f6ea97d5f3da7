/*
 * Checks loading and saving of settings, mostly by comparing four places after a call: the table,
 * the store's in-memory map, the audit log and the number of listener notifications. Triggers in
 * the fixture count inserted rows and refuse one key, so the tests can tell a rewrite from no
 * write and can force a failure. Loading fills the map without notifying, while a successful save
 * changes table and map and then notifies once. The audit gateway and the sound switch are set
 * through free functions and outlive a test, so the setup puts them in a known state.
 */
#include <gtest/gtest.h>

#include "core/testing/db_error.h"

#include <atomic>
#include <stdexcept>
#include <thread>

#include "access/audit/audit_log.h"
#include "access/settings/settings_store.h"
#include "access/tests/access_test_schema.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using testing::dbErrorOf;

class SettingsStoreTest : public ::testing::Test {
protected:
    // The row 'writes' has to exist first, because the counting trigger updates it and would
    // otherwise change nothing.
    void SetUp() override {
        setAuditGateway(company.db);
        setAuditUserId(std::nullopt);
        setAuditSuspended(false);
        setSoundEnabled(true);
        store.addListener([this] { ++notifications; });
        // Counts every row write, so a rewrite of an unchanged value is visible.
        company.db->execute("INSERT INTO app_meta (k, v) VALUES ('writes', '0')");
        // Fires for seeded rows as well as saved ones, so tests compare with a count taken just
        // before the call rather than with a fixed number.
        company.db->execute(
            "CREATE TRIGGER count_writes AFTER INSERT ON settings BEGIN "
            "UPDATE app_meta SET v = CAST(v AS INTEGER) + 1 WHERE k = 'writes'; END");
        // A key the file refuses, to make a write fail.
        company.db->execute(
            "CREATE TRIGGER refuse_key BEFORE INSERT ON settings WHEN NEW.k = 'bad.key' BEGIN "
            "SELECT RAISE(ABORT, 'refused'); END");
    }
    void TearDown() override { setAuditGateway(nullptr); }

    std::int64_t rowWrites() { return queryInt(*company.db, "SELECT v FROM app_meta WHERE k = 'writes'"); }
    // An empty optional means there is no row; a row holding NULL gives a Value that is null.
    std::optional<Value> tableValue(const std::string& key) {
        return queryScalar(*company.db, "SELECT v FROM settings WHERE k = ?", {key});
    }
    // Also checks the action and entity of the rows it passes, so tests that compare details cover
    // those columns too.
    std::vector<std::string> auditDetails() {
        std::vector<std::string> details;
        for (const Row& row : company.db->query("SELECT action, entity, details FROM audit_log ORDER BY id")) {
            EXPECT_EQ(row.text("action"), "settings");
            EXPECT_EQ(row.text("entity"), "settings");
            details.push_back(row.text("details"));
        }
        return details;
    }
    // Changes the table alone: the store's map stays as it was until loadSettings runs. It takes a
    // Value so that NULL and numbers can be stored as well as text.
    void seed(const std::string& key, const Value& value) {
        company.db->execute("INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)", {key, value});
    }

    // Declared ahead of the store, whose initialiser uses company.db.
    testing::AccessCompany company;
    SettingsStore store{company.db, "1A2B3C"};
    int notifications = 0;
};

TEST_F(SettingsStoreTest, EveryWriterRefusesWithoutADatabaseAndChangesNothing) {
    SettingsStore closed;
    closed.replaceMap({{"tax.rate", "15"}});
    int calls = 0;
    closed.addListener([&] { ++calls; });
    EXPECT_EQ(dbErrorOf([&] { loadSettings(closed); }).message(), kNoDatabaseMessage);
    EXPECT_EQ(dbErrorOf([&] { saveSetting(closed, "tax.rate", "5"); }).message(), kNoDatabaseMessage);
    EXPECT_EQ(dbErrorOf([&] { saveSettings(closed, {{"tax.rate", "5"}}); }).message(), kNoDatabaseMessage);
    // Even an empty batch is refused without a database, so the check for one comes before there
    // is anything to write.
    EXPECT_EQ(dbErrorOf([&] { saveSettings(closed, {}); }).message(), kNoDatabaseMessage);
    EXPECT_EQ(*closed.snapshot(), (SettingsMap{{"tax.rate", "15"}}));
    EXPECT_EQ(calls, 0);
}

TEST_F(SettingsStoreTest, LoadReplacesTheMapWithTheTablePlusTheInMemoryKeys) {
    seed("company.name", "Acme");
    seed("acc.cash", Value());  // NULL
    seed("tax.rate", 15);       // not stored as text
    company.db->execute("INSERT INTO branches (code, name) VALUES ('RYD', 'الرياض')");
    store.replaceMap({{"stale.key", "x"}});

    loadSettings(store);
    const SettingsMap expected = {{"company.name", "Acme"}, {"acc.cash", ""}, {"tax.rate", "15"},
                                  {"device.code", "1A2B3C"}, {"branch.id", "1"},  {"branch.code", "RYD"}};
    // stale.key is gone because the map is replaced, not merged. NULL reads as "" and the number
    // 15 as "15". The device code comes from the store's constructor and the branch from the
    // branches table.
    EXPECT_EQ(*store.snapshot(), expected);
    EXPECT_EQ(notifications, 0);  // the caller notifies after a load
    // The in-memory keys never reach the table.
    EXPECT_EQ(queryInt(*company.db, "SELECT COUNT(*) FROM settings WHERE k IN ('device.code', 'branch.id', 'branch.code')"), 0);

    SettingsStore withoutCode(company.db);
    loadSettings(withoutCode);
    // Without a device code the key is absent altogether, not present with an empty value.
    EXPECT_EQ(withoutCode.snapshot()->count("device.code"), 0u);
}

TEST_F(SettingsStoreTest, SoundIsOffExactlyWhenSystemSoundIsZero) {
    struct Case {
        std::optional<const char*> stored;
        bool expected;
    };
    const Case cases[] = {{"0", false}, {"1", true}, {"false", true}, {"", true}, {std::nullopt, true}};
    for (const Case& c : cases) {
        company.db->execute("DELETE FROM settings");
        if (c.stored) seed("system.sound", *c.stored);
        // Starts from the opposite state, so the check passes only if loading really sets the
        // switch. "false" and "" leave the sound on; "0" alone turns it off.
        setSoundEnabled(!c.expected);
        loadSettings(store);
        EXPECT_EQ(soundEnabled(), c.expected) << c.stored.value_or("(absent)");
    }
}

TEST_F(SettingsStoreTest, LoadHooksRunAfterTheMapIsInPlaceAndOnlyTheServerKeyMoveMayFail) {
    seed("cloud.api_key", "k");
    std::vector<std::string> ran;
    // The first two hooks throw on purpose. Their errors must not stop the load or the hooks after
    // them, and "labels:k" shows that the first hook already reads the newly loaded map.
    store.setLoadHooks({
        .reloadPaymentMethodLabels = [&] {
            ran.push_back("labels:" + getSetting(store, "cloud.api_key"));
            throw DbException(kNoDatabaseMessage);
        },
        .refreshDisplayCurrency = [&] {
            ran.push_back("currency");
            throw std::runtime_error("no currency table");
        },
        .moveServerKeyToSecretStore = [&] { ran.push_back("server-key"); },
    });
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(loadSettings(store));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran, (std::vector<std::string>{"labels:k", "currency", "server-key"}));

    // Hooks that are not given are skipped. An error from moving the server key does reach the
    // caller of loadSettings.
    store.setLoadHooks({.moveServerKeyToSecretStore = [] { throw SecretStoreException("DPAPI"); }});
    EXPECT_THROW(loadSettings(store), SecretStoreException);
}

TEST_F(SettingsStoreTest, SaveSettingWritesTableAndMapAndAuditsOnlyAChangedValue) {
    seed("tax.rate", "15");
    loadSettings(store);
    const SettingsSnapshot heldByAWorker = store.snapshot();

    saveSetting(store, "tax.rate", "5");
    EXPECT_EQ(tableValue("tax.rate"), Value("5"));
    EXPECT_EQ(getSetting(store, "tax.rate"), "5");
    // A save puts a new map in place instead of changing the current one, so a holder of the older
    // snapshot goes on reading 15.
    EXPECT_EQ(getSetting(*heldByAWorker, "tax.rate"), "15");  // a snapshot never changes under its reader

    saveSetting(store, "company.name", "Acme");
    const int writesBefore = static_cast<int>(rowWrites());
    saveSetting(store, "company.name", "Acme");  // unchanged: the row is rewritten, nothing audited
    EXPECT_EQ(rowWrites(), writesBefore + 1);
    saveSetting(store, "print.terms", "");
    saveSetting(store, "print.terms", "x");

    // Four rows for five saves, because the repeated company name is not logged. A dash before the
    // arrow means there was no earlier value, while an earlier empty value shows as nothing at
    // all: the two print.terms lines differ in just that.
    EXPECT_EQ(auditDetails(), (std::vector<std::string>{"tax.rate: 15 ← 5", "company.name: — ← Acme",
                                                        "print.terms: — ← ", "print.terms:  ← x"}));
    EXPECT_EQ(notifications, 5);
}

TEST_F(SettingsStoreTest, AFailedWriteChangesNeitherTableNorMapAndAuditsNothing) {
    loadSettings(store);
    const SettingsSnapshot before = store.snapshot();
    const DbException error = dbErrorOf([&] { saveSetting(store, "bad.key", "1"); });
    EXPECT_NE(std::string(error.what()).find("refused"), std::string::npos);
    // Compares the handles, not the contents: after a failed write the store must still hold the
    // very same snapshot.
    EXPECT_EQ(store.snapshot(), before);
    EXPECT_FALSE(tableValue("bad.key"));
    EXPECT_TRUE(auditDetails().empty());
    EXPECT_EQ(notifications, 0);
}

TEST_F(SettingsStoreTest, SaveSettingsIsOneBatchWithOneAuditRowPerChangedKey) {
    seed("tax.rate", "15");
    seed("tax.enabled", "1");
    loadSettings(store);
    const int writesBefore = static_cast<int>(rowWrites());

    // Two of the three values are unchanged. All three rows are written, one is audited, and the
    // batch notifies once rather than once per key.
    saveSettings(store, {{"tax.rate", "15"}, {"tax.enabled", "1"}, {"tax.name1", "VAT"}});
    EXPECT_EQ(rowWrites(), writesBefore + 3);
    EXPECT_EQ(tableValue("tax.name1"), Value("VAT"));
    EXPECT_EQ(getSetting(store, "tax.name1"), "VAT");
    EXPECT_EQ(auditDetails(), (std::vector<std::string>{"tax.name1: — ← VAT"}));
    EXPECT_EQ(notifications, 1);

    saveSettings(store, {});  // nothing to write, still notifies
    EXPECT_EQ(rowWrites(), writesBefore + 3);
    EXPECT_EQ(auditDetails().size(), 1u);
    EXPECT_EQ(notifications, 2);
}

TEST_F(SettingsStoreTest, AFailedBatchLeavesTableAndMapAsTheyWere) {
    seed("tax.rate", "15");
    loadSettings(store);
    const SettingsSnapshot before = store.snapshot();
    // Two good keys go with the refused one, an existing key and a new one, so the rollback has
    // both an overwrite and an insert to undo.
    const DbException error =
        dbErrorOf([&] { saveSettings(store, {{"tax.rate", "5"}, {"a.new", "1"}, {"bad.key", "1"}}); });
    EXPECT_EQ(error.message(), "فشلت الدفعة (تم التراجع عن كل العمليات)");
    EXPECT_EQ(store.snapshot(), before);
    EXPECT_EQ(*store.snapshot(), *before);
    EXPECT_EQ(tableValue("tax.rate"), Value("15"));
    EXPECT_FALSE(tableValue("a.new"));
    EXPECT_TRUE(auditDetails().empty());
    EXPECT_EQ(notifications, 0);
}

TEST_F(SettingsStoreTest, SecretValuesNeverReachTheAuditLog) {
    saveSetting(store, "portal.token", "tok-123");
    saveSettings(store, {{"hotel.shomoos_secret", "sh-456"}, {"cloud.api_key", "ak-789"}});
    saveSetting(store, "portal.token", "tok-999");
    // Changes to protected keys are still logged, with both the old and the new value masked; the
    // dash for "no earlier value" is kept. Inside the batch the rows follow key order, so
    // cloud.api_key comes before hotel.shomoos_secret.
    EXPECT_EQ(auditDetails(), (std::vector<std::string>{"portal.token: — ← (قيمة محمية)",
                                                        "cloud.api_key: — ← (قيمة محمية)",
                                                        "hotel.shomoos_secret: — ← (قيمة محمية)",
                                                        "portal.token: (قيمة محمية) ← (قيمة محمية)"}));
    // Keys that only look alike keep their values in the log.
    EXPECT_EQ(settingChangeDetails("pos.key_pay", std::string("shift+p"), "f9"), "pos.key_pay: shift+p ← f9");
    EXPECT_EQ(settingChangeDetails("terminal.key_code", std::nullopt, "rc"), "terminal.key_code: — ← rc");
    EXPECT_EQ(settingChangeDetails("gdrive.client_secret", std::nullopt, "s"), "gdrive.client_secret: — ← (قيمة محمية)");
}

TEST_F(SettingsStoreTest, ConcurrentSavesFromSeveralThreadsLoseNoKey) {
    loadSettings(store);
    setAuditGateway(nullptr);  // the audit rows are not what this test is about
    constexpr int kThreads = 4, kKeys = 25;
    std::atomic<bool> stop{false};
    // Reads snapshots for as long as the writers run, so replacing the map is exercised against a
    // reader that is iterating over it.
    std::thread reader([&] {
        while (!stop) {
            const SettingsSnapshot s = store.snapshot();
            for (const auto& [k, v] : *s) ASSERT_FALSE(k.empty());
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kKeys; ++i) {
                saveSetting(store, "t" + std::to_string(t) + ".k" + std::to_string(i), std::to_string(i));
            }
        });
    }
    // The writers are joined before the flag is set, so the reader covers their whole run; the
    // reader is then joined before the checks.
    for (auto& w : writers) w.join();
    stop = true;
    reader.join();
    // 4 threads times 25 distinct keys makes 100, plus the in-memory device code: 101 in the map
    // but 100 in the table. A save that built its map from an outdated one would drop a key here.
    EXPECT_EQ(store.snapshot()->size(), static_cast<std::size_t>(kThreads * kKeys + 1));  // + device.code
    EXPECT_EQ(queryInt(*company.db, "SELECT COUNT(*) FROM settings"), kThreads * kKeys);
}

TEST_F(SettingsStoreTest, ARemovedListenerIsNotCalled) {
    int other = 0;
    const auto id = store.addListener([&] { ++other; });
    saveSetting(store, "a.b", "1");
    store.removeListener(id);
    saveSetting(store, "a.b", "2");
    EXPECT_EQ(other, 1);
    // The fixture's own listener is still registered and hears both saves, so removing by id took
    // away just the one.
    EXPECT_EQ(notifications, 2);
}

}  // namespace
}  // namespace tesvar
