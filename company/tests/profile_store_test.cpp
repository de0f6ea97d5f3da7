/*
 * Checks how connection profiles are kept in the device's preferences file while server keys go to
 * a separate secret store. Tests write the file by hand or save through the store, then load the
 * profiles and look at both the raw file and the secrets. The current connection and the list are
 * each stored as JSON text inside the outer JSON, so they are parsed twice. Loading can also
 * write: a key found in the file is moved out of it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "database/gateway/connection_link.h"
#include "company/profiles/profile_store.h"
#include "core/testing/temp_folder.h"
#include "core/files/preferences.h"
#include "core/secrets/secret_store.h"

namespace tesvar {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

class ProfileStoreTest : public ::testing::Test {
protected:
    std::string readFile() {
        std::ifstream in(prefsFile);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // store reads it.
    void writeFile(const std::string& text) { std::ofstream(prefsFile) << text; }
    // The outer file yields a string that is itself JSON. The key must exist, since the result is
    // dereferenced unchecked.
    Json stored(const char* key) { return Json::parse(*DevicePreferences(prefsFile).text(key)); }

    testing::TempFolder folder;
    fs::path prefsFile = folder.path() / "preferences.json";
    MemorySecretStore secrets;
    // Needs the path and the secrets above, so it is declared after them. Tests look into the same
    // secrets object that the store writes to.
    ProfileStore store{DevicePreferences(prefsFile), secrets};
    DatabaseProfile local{.path = "/data/Shop.db", .title = "متجر", .year = 2025};
    DatabaseProfile server{.mode = DbMode::remote, .baseUrl = "https://db.example.test", .apiKey = "k-123",
                           .company = "acme", .offlineFirst = false, .title = "الشركة"};
};

TEST_F(ProfileStoreTest, AHandWrittenFileOpensThatCompany) {
    writeFile(R"({"kavio.connection": "{\"title\":\"يدوي\",\"mode\":\"local\",\"path\":\"/srv/a.db\"}"})");
    const auto p = store.loadCurrentConnection();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->path, "/srv/a.db");
    EXPECT_EQ(p->title, "يدوي");
    EXPECT_EQ(store.loadDatabaseProfiles().size(), 1u);  // no list yet: the current connection alone
}

TEST_F(ProfileStoreTest, ABrokenFileGivesNoConnectionAndIsKeptUntilTheNextWrite) {
    writeFile("{not json");
    EXPECT_FALSE(store.loadCurrentConnection().has_value());
    EXPECT_TRUE(store.loadDatabaseProfiles().empty());
    // Loading must leave a damaged file untouched; only the write below may replace it.
    EXPECT_EQ(readFile(), "{not json");
    store.rememberCurrentConnection(local);
    EXPECT_EQ(store.loadCurrentConnection(), local);
    bool keptAside = false;
    // The end of the kept copy's name is not fixed, so the folder is searched by prefix and the
    // content compared.
    for (const auto& e : fs::directory_iterator(folder.path()))
        if (e.path().filename().string().rfind("preferences.json.damaged-", 0) == 0) {
            std::ifstream in(e.path());
            keptAside = std::string(std::istreambuf_iterator<char>(in), {}) == "{not json";
        }
    EXPECT_TRUE(keptAside);
    struct stat st {};
    ASSERT_EQ(::stat(prefsFile.c_str(), &st), 0);
    // The mask drops the file type bits. 0600 lets the owner alone read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProfileStoreTest, StoredListCases) {
    struct Case {
        const char* files;
        std::size_t count;
    };
    // One entry that is not an object voids the whole list: a good profile followed by 5 gives 0,
    // not 1. Text that is no list of profiles gives 0 as well, without falling back to the current
    // connection.
    for (const Case& c : {Case{"[1,2,3]", 0}, Case{"{}", 0}, Case{"[{\"path\":\"/a.db\"},5]", 0},
                          Case{"[{\"path\":\"/a.db\"},{\"path\":\"/b.db\"}]", 2}, Case{"", 1}}) {
        Json prefs = Json::object();
        prefs["kavio.connection"] = databaseProfileToMap(local).dump();
        // An empty case leaves the key out entirely, and then the current connection is the one
        // entry.
        if (*c.files) prefs["kavio.files"] = c.files;
        writeFile(prefs.dump());
        EXPECT_EQ(store.loadDatabaseProfiles().size(), c.count) << c.files;
    }
}

TEST_F(ProfileStoreTest, SavingAnIdentityAgainLeavesOneEntryNowLast) {
    store.saveDatabaseProfile(local);
    store.saveDatabaseProfile(server);
    // Same path, so same identity: the first entry goes and this one is added last, giving acme,
    // then the new title. "beta" differs from acme in its company only and so becomes a third
    // entry.
    store.saveDatabaseProfile(local.copyWith({.title = "متجر جديد"}));
    DatabaseProfile otherCompany = server.copyWith({.company = "beta"});
    store.saveDatabaseProfile(otherCompany);
    const auto list = store.loadDatabaseProfiles();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].company, "acme");
    EXPECT_EQ(list[1].title, "متجر جديد");
    EXPECT_EQ(list[2].company, "beta");
}

TEST_F(ProfileStoreTest, TheServerKeyNeverReachesThePreferences) {
    store.rememberCurrentConnection(server);
    EXPECT_EQ(readFile().find("k-123"), std::string::npos);
    // The member stays in the stored form but empty; the key lives in the secret store under a
    // name made from address and company, and is put back on loading.
    EXPECT_EQ(stored(kCurrentConnectionKey)["apiKey"], "");
    EXPECT_EQ(secrets.readSecret(connectionSecretKeyName(server.baseUrl, server.company)), "k-123");
    EXPECT_EQ(store.loadCurrentConnection()->apiKey, "k-123");
    EXPECT_EQ(store.loadDatabaseProfiles().at(0).apiKey, "k-123");
}

TEST_F(ProfileStoreTest, PlainKeysOfAnOlderVersionAreMovedToTheSecretStore) {
    Json entry = databaseProfileToMap(server);  // with its key, as an older version wrote it
    Json prefs = Json::object();
    prefs["kavio.connection"] = entry.dump();
    prefs["kavio.files"] = Json::array({entry}).dump();
    writeFile(prefs.dump());
    EXPECT_EQ(store.loadCurrentConnection()->apiKey, "k-123");
    EXPECT_EQ(store.loadDatabaseProfiles().at(0).apiKey, "k-123");
    // Looked at after both loads, because the connection and the list each held a copy of the key.
    EXPECT_EQ(readFile().find("k-123"), std::string::npos);
    EXPECT_EQ(secrets.readSecret(connectionSecretKeyName(server.baseUrl, server.company)), "k-123");
}

TEST_F(ProfileStoreTest, AnAddressHoldingAWholeLinkIsExpandedAndItsKeyMoved) {
    const std::string link = buildConnectionLink({.url = "https://db.example.test", .apiKey = "link-key", .company = "acme", .branch = "B2"});
    // The whole link sits in the address member, while company and key are left empty. Loading
    // must split it into its parts.
    Json entry = databaseProfileToMap(DatabaseProfile{.mode = DbMode::remote, .baseUrl = link, .title = "فرع"});
    Json prefs = Json::object();
    prefs["kavio.connection"] = entry.dump();
    writeFile(prefs.dump());
    const auto p = store.loadCurrentConnection();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->baseUrl, "https://db.example.test");
    EXPECT_EQ(p->company, "acme");
    EXPECT_EQ(p->apiKey, "link-key");
    EXPECT_EQ(readFile().find("link-key"), std::string::npos);
    // By now the key is gone from the file, so this second load can only have it from the secret
    // store.
    EXPECT_EQ(store.loadCurrentConnection()->apiKey, "link-key");
}

}  // namespace
}  // namespace tesvar
