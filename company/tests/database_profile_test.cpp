/*
 * Checks the connection profile as a plain value and then the gateway chosen for it. A profile is
 * written to JSON and read back, including from incomplete or odd input, and its identity,
 * completeness and display title are worked out from its members. The year search used on free
 * text has its own cases. The last suite builds gateways and looks at their types without opening
 * them, so it needs neither a file nor a server.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "company/profiles/database_profile.h"

namespace tesvar {
namespace {

using Json = nlohmann::ordered_json;

TEST(DatabaseProfileMap, StoredFormRoundTripsInMemberOrder) {
    DatabaseProfile p{.mode = DbMode::remote, .baseUrl = "https://srv", .company = "acme", .offlineFirst = false,
                      .title = "شركة", .year = 2025};
    // The ordered JSON type keeps members as inserted, so comparing the dump pins their order too.
    // The default nlohmann type would sort them by name.
    const Json m = databaseProfileToMap(p);
    EXPECT_EQ(m.dump(),
              R"({"title":"شركة","year":2025,"mode":"remote","path":"","baseUrl":"https://srv","apiKey":"","company":"acme","offlineFirst":false,"mirrorPath":""})");
    EXPECT_EQ(databaseProfileFromMap(m), p);
}

TEST(DatabaseProfileMap, LooseReading) {
    struct Case {
        const char* json;
        DbMode mode;
        bool offlineFirst;
        std::int64_t year;
    };
    // Reading never fails on these inputs but falls back. An unknown mode becomes local, and a
    // missing path becomes empty. offlineFirst is true unless the value is literally false, so 0
    // still gives true. A year of 2024.9 is cut to 2024, while null or the text "2024" gives 0.
    for (const Case& c : {Case{R"({"mode":"cloud"})", DbMode::local, true, 0},
                          Case{R"({"mode":"shared","offlineFirst":true,"year":2024.9})", DbMode::shared, true, 2024},
                          Case{R"({"mode":"remote","offlineFirst":0})", DbMode::remote, true, 0},
                          Case{R"({"mode":"remote","offlineFirst":false,"year":null})", DbMode::remote, false, 0},
                          Case{R"({"year":"2024"})", DbMode::local, true, 0}}) {
        const DatabaseProfile p = databaseProfileFromMap(Json::parse(c.json));
        EXPECT_EQ(p.mode, c.mode) << c.json;
        EXPECT_EQ(p.offlineFirst, c.offlineFirst) << c.json;
        EXPECT_EQ(p.year, c.year) << c.json;
        EXPECT_EQ(p.path, "") << c.json;
    }
    // A plain key counts only when the profile is remote and the key is not empty; a local profile
    // with a key does not.
    EXPECT_TRUE(storedProfileHasPlainApiKey(Json::parse(R"({"mode":"remote","apiKey":"k"})")));
    EXPECT_FALSE(storedProfileHasPlainApiKey(Json::parse(R"({"mode":"remote","apiKey":""})")));
    EXPECT_FALSE(storedProfileHasPlainApiKey(Json::parse(R"({"mode":"local","apiKey":"k"})")));
}

TEST(DatabaseProfile, IdentityCompletenessAndCopies) {
    DatabaseProfile server{.mode = DbMode::remote, .baseUrl = "https://a", .company = "one"};
    DatabaseProfile other = server.copyWith({.company = "two"});
    // A server's identity joins address and company, so two companies on one server stay apart. A
    // file's identity is its path.
    EXPECT_NE(server.identity(), other.identity());
    EXPECT_EQ(server.identity(), "https://a|one");
    EXPECT_TRUE(server.isComplete());
    EXPECT_FALSE(DatabaseProfile{.mode = DbMode::shared}.isComplete());
    DatabaseProfile file{.path = "/x/a.db"};
    EXPECT_EQ(file.identity(), "/x/a.db");
    // The set of changes lists year before title, the reverse of the profile, and designated
    // initialisers must follow declaration order. Members not named keep their value, as the mode
    // does below.
    EXPECT_EQ(file.copyWith({.year = 2024, .title = "t"}).year, 2024);
    EXPECT_EQ(file.copyWith({.year = 2024}).mode, DbMode::local);
}

TEST(DatabaseProfileTitle, DisplayTitles) {
    struct Case {
        DatabaseProfile profile;
        std::string title;
    };
    // The file name is taken without folder and extension, for both kinds of slash. With a stored
    // year of 0, "Books 2024.DB" supplies 2024, which is added because the title "Books" lacks it;
    // "Books 2024" already shows it and stays as it is. With no year known, a title that differs
    // from the file name gets that name added. A server shows its company, or its address when
    // there is none.
    const Case cases[] = {
        {{.path = "D:\\data\\Books 2024.DB", .title = "Books", .year = 0}, "Books — السنة 2024"},
        {{.path = "/data/Books 2024.db", .title = "Books 2024", .year = 2024}, "Books 2024"},
        {{.path = "C:\\x\\shop.db", .year = 0}, "shop"},
        {{.path = "/x/shop.db", .title = "  متجر  "}, "متجر — shop"},
        {{.path = "/x/متجر.db", .title = "متجر"}, "متجر"},
        {{.path = "/x/shop.db", .year = 2023}, "shop — السنة 2023"},
        {{.path = "/x/shop2023.db"}, "shop2023"},
        {{.mode = DbMode::remote, .baseUrl = "https://s", .company = "acme"}, "acme"},
        {{.mode = DbMode::remote, .baseUrl = "https://s"}, "https://s"},
    };
    for (const Case& c : cases) EXPECT_EQ(connectionProfileTitle(c.profile), c.title) << c.profile.path;
}

TEST(DatabaseProfileTitle, YearInText) {
    struct Case {
        const char* text;
        int year;
    };
    // Only a run of exactly four digits counts, so 120245 and 20245 give 0 although 2024 is inside
    // them. Letters may touch the run, as in x2025y. 1999 is too early while 2000 passes, and the
    // first of two years wins.
    for (const Case& c : {Case{"Books 2024", 2024}, Case{"x2025y", 2025}, Case{"120245", 0}, Case{"20245", 0},
                          Case{"1999", 0}, Case{"a 2031 b 2040", 2031}, Case{"", 0}, Case{"2000", 2000}}) {
        EXPECT_EQ(yearInText(c.text), c.year) << c.text;
    }
}

}  // namespace
}  // namespace tesvar

#include "database/gateway/legacy_mirror_database.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "company/profiles/gateway_for_profile.h"

namespace tesvar {
namespace {

TEST(GatewayForProfile, EachModeGetsItsVariant) {
    auto local = gatewayForProfile({.path = "/tmp/x.db"});
    ASSERT_NE(dynamic_cast<LocalDatabase*>(local.get()), nullptr);
    EXPECT_FALSE(dynamic_cast<LocalDatabase*>(local.get())->sharedFolder());
    auto shared = gatewayForProfile({.mode = DbMode::shared, .path = "/mnt/share/x.db"});
    EXPECT_TRUE(dynamic_cast<LocalDatabase*>(shared.get())->sharedFolder());
    // The two invisible characters isolate the left-to-right path, so its slashes keep their order
    // inside the right-to-left text.
    EXPECT_EQ(shared->describe(), "مجلد مشترك: \u2068/mnt/share/x.db\u2069");
    auto server = gatewayForProfile({.mode = DbMode::remote, .baseUrl = "https://db.example.test", .company = "acme"});
    EXPECT_NE(dynamic_cast<SyncedDatabase*>(server.get()), nullptr) << "a server profile gets the synced gateway";
    EXPECT_TRUE(server->isRemote());
    // Only offlineFirst together with a mirror path selects this variant.
    auto mirror = gatewayForProfile(
        {.mode = DbMode::remote, .baseUrl = "https://db.example.test", .company = "acme", .offlineFirst = true, .mirrorPath = "/tmp/m.db"});
    EXPECT_NE(dynamic_cast<LegacyMirrorDatabase*>(mirror.get()), nullptr);
    // offlineFirst without a mirror file is an ordinary server profile.
    auto plain = gatewayForProfile({.mode = DbMode::remote, .baseUrl = "https://db.example.test", .offlineFirst = true});
    EXPECT_NE(dynamic_cast<SyncedDatabase*>(plain.get()), nullptr);
}

}  // namespace
}  // namespace tesvar
