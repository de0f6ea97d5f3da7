// The rules of a company's files on real folders: what a scan lists and how it names it, a file registered by
// hand, removing an entry by its identity, and the names of a year's or a branch's new file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "company/profiles/company_files.h"
#include "company/profiles/profile_store.h"
#include "core/files/preferences.h"
#include "core/secrets/secret_store.h"
#include "core/testing/temp_folder.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so the file is on disk before the
// next line runs. Its content is a single letter and no database, which suffices because the scan
// below lists such files all the same.
void touch(const fs::path& file) { std::ofstream(file) << "x"; }

// Puts the whole result into one string, so a single comparison covers order, titles, years and
// surplus or missing entries. Paths are relative because the temporary folder differs between
// runs, and an entry that is not a local, offline-first profile is marked.
std::string listed(const std::vector<DatabaseProfile>& found, const fs::path& base) {
    std::string out;
    for (const auto& p : found) {
        out += fs::path(p.path).lexically_relative(base).string() + " «" + p.title + "» " + std::to_string(p.year) +
               (p.mode == DbMode::local && p.offlineFirst ? "" : " (not local)") + "; ";
    }
    return out;
}

TEST(CompanyFilesScan, NamesAndRules) {
    testing::TempFolder folder;
    const fs::path a = folder.path() / "a", b = folder.path() / "b";
    fs::create_directories(a / "inner");
    fs::create_directories(b);
    // The upper-case extension counts; the mirror file, the text file, the bare "db" and the
    // registered file must be left out.
    for (const char* name : {"shop.db", "shop-mirror.db", "A.DB", "شركة 2024 نسخة 2025.db", "x20245.db", "notes.txt",
                             "registered.db", "db"})
        touch(a / name);
    touch(a / "inner" / "deep.db");  // not descended into
    fs::create_directories(a / "folder.db");  // a folder is no file
    touch(b / "branch 2026.db");
    fs::create_symlink(a / "shop.db", b / "linked.db");  // a link is followed

    // Folder b is not passed to the scan: it is searched because a registered local file lies in
    // it, which is how linked.db comes to be listed.
    const std::vector<DatabaseProfile> registered{
        {.path = (a / "registered.db").string(), .title = "registered"},
        {.path = (b / "branch 2026.db").string(), .title = "b"},
        // A remote profile never hides a file and adds no folder.
        {.mode = DbMode::remote, .baseUrl = (a / "shop.db").string(), .company = "x"},
        // A registered file in a folder that is gone: that folder is skipped.
        {.path = (folder.path() / "gone" / "old.db").string()},
    };
    // Folder a is passed twice and its files still appear once. The order goes by name across
    // folders, so b/linked.db stands between two files of a. Of two years in a name the first is
    // taken, 2024, while x20245 gives 0 because its four digits are part of a longer number.
    const auto found = scanFolderForDatabases({a.string(), a.string()}, registered);
    EXPECT_EQ(listed(found, folder.path()),
              "a/A.DB «A» 0; b/linked.db «linked» 0; a/shop.db «shop» 0; a/x20245.db «x20245» 0; "
              "a/شركة 2024 نسخة 2025.db «شركة 2024 نسخة 2025» 2024; ");
}

TEST(CompanyFilesScan, AnUnreadableFolderIsSkipped) {
    testing::TempFolder folder;
    const fs::path locked = folder.path() / "locked";
    fs::create_directories(locked);
    touch(locked / "hidden.db");
    fs::permissions(locked, fs::perms::none);
    // Probed while the folder is locked, to learn whether the lock has any effect for this user.
    const bool readable = static_cast<bool>(std::ifstream(locked / "hidden.db"));  // running as root reads anyway
    const auto found = scanFolderForDatabases({locked.string()}, {});
    // Access is given back before the check, so the temporary folder can be cleaned up whatever
    // the outcome. Where the lock had no effect, the test still shows that the scan returns.
    fs::permissions(locked, fs::perms::owner_all);
    if (!readable) EXPECT_TRUE(found.empty());
}

TEST(CompanyFilesAdded, YearTextAndFields) {
    struct Case {
        std::string yearText;
        std::int64_t year;
    };
    // Spaces around the year are dropped, and "0" is kept as a real answer. Text that is not
    // wholly a number, such as "2024x" or nothing, falls back to the last argument, 2026.
    for (const Case& c : {Case{"2024", 2024}, Case{" 2023 ", 2023}, Case{"0", 0}, Case{"abc", 2026}, Case{"", 2026},
                          Case{"2024x", 2026}}) {
        SCOPED_TRACE(c.yearText);
        const DatabaseProfile p = addedCompanyFile("السنة", c.yearText, "/srv/a.db", 2026);
        EXPECT_EQ(p.year, c.year);
        EXPECT_EQ(p.mode, DbMode::local);
        EXPECT_EQ(p.path, "/srv/a.db");
        EXPECT_EQ(p.title, "السنة");
        EXPECT_TRUE(p.offlineFirst);
        EXPECT_TRUE(p.baseUrl.empty() && p.apiKey.empty() && p.company.empty() && p.mirrorPath.empty());
    }
}

TEST(CompanyFilesRemove, EveryEntryOfTheIdentityGoesTheConnectionStays) {
    testing::TempFolder folder;
    const fs::path prefs = folder.path() / "preferences.json";
    MemorySecretStore secrets;
    ProfileStore store(DevicePreferences(prefs), secrets);
    const DatabaseProfile one{.path = "/srv/one.db", .title = "one"};
    const DatabaseProfile two{.path = "/srv/two.db", .title = "two"};
    const DatabaseProfile server{.mode = DbMode::remote, .baseUrl = "https://db.test", .apiKey = "k", .company = "acme"};
    store.rememberCurrentConnection(one);
    store.saveDatabaseProfile(two);
    store.saveDatabaseProfile(server);
    // A second entry of one identity, as an older version could leave it.
    DevicePreferences(prefs).setText(kDatabaseFilesKey, R"([{"mode":"local","path":"/srv/one.db","title":"one"},)"
                                                        R"({"mode":"local","path":"/srv/two.db","title":"two"},)"
                                                        R"({"mode":"local","path":"/srv/one.db","title":"again"}])");
    // Taken before the removal, to show below that removing the entry of the current connection
    // leaves that connection stored.
    const auto connection = DevicePreferences(prefs).text(kCurrentConnectionKey);

    // The title differs on purpose: a local entry is known by its path, so both entries for one.db
    // go and two.db remains.
    removeCompanyFile(store, DatabaseProfile{.path = "/srv/one.db", .title = "another title"});
    std::string left;
    for (const auto& p : store.loadDatabaseProfiles()) left += p.identity() + ";";
    EXPECT_EQ(left, "/srv/two.db;");
    EXPECT_EQ(DevicePreferences(prefs).text(kCurrentConnectionKey), connection);

    // Saved again because the list written by hand above replaced the one that held it. That makes
    // two entries; a different company on the same address removes neither, and the server's own
    // identity then leaves one.
    store.saveDatabaseProfile(server);
    removeCompanyFile(store, DatabaseProfile{.mode = DbMode::remote, .baseUrl = "https://db.test", .company = "other"});
    EXPECT_EQ(store.loadDatabaseProfiles().size(), 2u) << "another company on the same server is another entry";
    removeCompanyFile(store, server);
    EXPECT_EQ(store.loadDatabaseProfiles().size(), 1u);
}

TEST(CompanyFilesNames, YearAndUniquePaths) {
    const fs::path f("/data/co");
    EXPECT_EQ(yearFilePath(f.string(), "مؤسسة النور", 2026), (f / "مؤسسة النور 2026.db").string());
    EXPECT_EQ(yearFilePath(f.string(), "", 2026), (f / "منشأتي 2026.db").string());

    std::set<std::string> taken;
    // Answers from the set, so names can be taken without creating files.
    auto exists = [&](const std::string& p) { return taken.count(p) > 0; };
    EXPECT_EQ(uniqueDatabasePath(f.string(), "A: B", exists), (f / "A B.db").string());
    taken.insert((f / "A B.db").string());
    EXPECT_EQ(uniqueDatabasePath(f.string(), "A: B", exists), (f / "A B-2.db").string());
    // With -2 to -500 all taken the numbering ends, and the last name, -500, is returned although
    // it is in the set.
    for (int n = 2; n <= 500; ++n) taken.insert((f / ("A B-" + std::to_string(n) + ".db")).string());
    EXPECT_EQ(uniqueDatabasePath(f.string(), "A: B", exists), (f / "A B-500.db").string());
    // A device name reserved by Windows, and a name with no usable character left, both give the
    // default name; a slash at the end of the folder changes nothing.
    EXPECT_EQ(uniqueDatabasePath(f.string(), "CON", exists), (f / "Tesvar.db").string());
    EXPECT_EQ(uniqueDatabasePath(f.string() + "/", "<>", exists), (f / "Tesvar.db").string());

    testing::TempFolder real;
    touch(real.path() / "Shop.db");
    // Without the third argument the real folder is consulted, so the file made above leads to -2.
    EXPECT_EQ(uniqueDatabasePath(real.path().string(), "Shop"), (real.path() / "Shop-2.db").string());
}

}  // namespace
}  // namespace tesvar
