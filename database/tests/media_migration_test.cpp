#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "database/gateway/local_database.h"
#include "core/files/base64.h"
#include "core/files/file_io.h"
#include "database/media/media_migration.h"
#include "database/media/media_store.h"
#include "database/tests/media_fixtures.h"
#include "core/testing/test_home.h"

namespace tesvar {
namespace {
namespace fs = std::filesystem;
using namespace tesvar::testing;

class MediaMigrationTest : public ::testing::Test {
protected:
    TestHome home;
    fs::path companyFolder = home.root() / "company";
    fs::path pictures = companyFolder / "item_images";
    DatabaseLocation location{(home.root() / "company" / "Tesvar.db").string(), false, false};
    std::shared_ptr<LocalDatabase> db;

    void SetUp() override {
        fs::create_directories(pictures);
        db = std::make_shared<LocalDatabase>(location.databasePath, LocalDatabase::Options{.separateConnection = true});
        db->open();
        createMediaTables(*db);
        db->execute("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, image_path TEXT)");
        db->execute("CREATE TABLE item_groups (id INTEGER PRIMARY KEY, name TEXT, image_path TEXT)");
        db->execute("CREATE TABLE print_templates (id INTEGER PRIMARY KEY, name TEXT, options TEXT)");
        // rad_images left out: a database without the clinic module.
    }

    void putFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
        fs::create_directories(p.parent_path());
        writeFileAtomically(p, bytes.data(), bytes.size());
    }
    std::vector<std::uint8_t> png(int w = 16) { return encodeImage(gradientImage(w, 8, false), "png"); }
    std::string imagePath(int id) { return db->query("SELECT image_path FROM items WHERE id = ?", {id})[0].text("image_path"); }
};

TEST_F(MediaMigrationTest, BareNamesBesideTheDatabaseAreAdoptedUnderTheirName) {
    putFile(pictures / "soap.png", png());
    db->execute("INSERT INTO items (id, name, image_path) VALUES (1, 'صابون', 'soap.png')");
    const MediaMigrationResult r = runMediaMigration(*db, location);
    EXPECT_EQ(r.report.toString(), "adopted=1 rewritten=0 missing=0 archived=1");
    EXPECT_EQ(imagePath(1), "soap.png");
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM media_files WHERE name = 'soap.png'"), 1);
    EXPECT_FALSE(fs::exists(pictures));  // moved into the archive
    const auto [_, archived] = legacyImageFolders(location);
    EXPECT_TRUE(fs::exists(archived / "soap.png"));
    MediaStore store(*db);
    EXPECT_TRUE(cachedMediaPath(store, "soap.png"));
}

TEST_F(MediaMigrationTest, FilesElsewhereGetNewNamesAndReferencesAreRewritten) {
    const fs::path elsewhere = home.root() / "Pictures" / "logo.png";
    putFile(elsewhere, png(20));
    putFile(home.root() / "Pictures" / "item.png", png(24));
    putFile(home.root() / "Pictures" / "fake.png", {'t', 'e', 'x', 't'});
    db->execute("INSERT INTO items (id, image_path) VALUES (1, ?), (2, ?), (3, ?), (4, '')",
                {(home.root() / "Pictures" / "item.png").string(), (home.root() / "Pictures" / "fake.png").string(),
                 (home.root() / "Pictures" / "item.png").string()});
    db->execute("INSERT INTO settings (k, v) VALUES ('company.logo', ?)", {elsewhere.string()});
    db->execute("INSERT INTO print_templates (id, options) VALUES (1, ?), (2, ?), (3, 'not json')",
                {R"({"title":"A","logo_path":"/nowhere/missing.png","ovl_bg_path":""})",
                 nlohmann::ordered_json{{"logo_path", elsewhere.string()}, {"size", 5}}.dump()});

    const MediaMigrationResult r = runMediaMigration(*db, location);
    const std::string item1 = imagePath(1);
    EXPECT_NE(item1, (home.root() / "Pictures" / "item.png").string());
    EXPECT_EQ(item1.find('/'), std::string::npos);
    EXPECT_EQ(item1.substr(item1.size() - 4), ".png");
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(item1[0])));  // empty prefix
    EXPECT_EQ(imagePath(3), item1);  // the same reference is handled once
    EXPECT_EQ(imagePath(2), (home.root() / "Pictures" / "fake.png").string());  // not a picture: left, missing

    ASSERT_TRUE(r.newLogoName);
    EXPECT_EQ(r.newLogoName->substr(0, 5), "logo_");
    EXPECT_EQ(db->query("SELECT v FROM settings WHERE k = 'company.logo'")[0].text("v"), *r.newLogoName);

    const auto options1 = nlohmann::ordered_json::parse(db->query("SELECT options FROM print_templates WHERE id = 1")[0].text("options"));
    EXPECT_EQ(options1["logo_path"], "/nowhere/missing.png");  // missing: kept as it was
    const auto options2 = nlohmann::ordered_json::parse(db->query("SELECT options FROM print_templates WHERE id = 2")[0].text("options"));
    EXPECT_EQ(options2["logo_path"].get<std::string>().substr(0, 5), "logo_");
    EXPECT_EQ(options2["size"], 5);

    // item.png and the logo; the template names the logo's file again and gets the same stored name.
    EXPECT_EQ(options2["logo_path"], *r.newLogoName);
    EXPECT_EQ(r.report.adopted, 2);
    EXPECT_EQ(r.report.rewritten, 4);  // items 1 and 3, the logo setting, template 2
    EXPECT_EQ(r.report.missing, 2);    // fake.png and the template's missing logo
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM media_files"), 2);
}

TEST_F(MediaMigrationTest, LogoFromTheOlderCopyAndAnAlreadyStoredName) {
    MediaStore store(*db);
    saveMediaBytes(store, "kept.png", png());
    db->execute("INSERT INTO items (id, image_path) VALUES (1, 'kept.png'), (2, '/gone/kept.png'), (3, 'lost.png')");
    db->execute("INSERT INTO settings (k, v) VALUES ('company.logo', 'C:\\old\\brand.png')");
    db->execute("INSERT INTO app_meta (k, v) VALUES ('company.logo:brand.png', ?)", {encodeBase64(png(12))});
    const MediaMigrationResult r = runMediaMigration(*db, location);
    EXPECT_EQ(imagePath(1), "kept.png");
    EXPECT_EQ(imagePath(2), "kept.png");  // a path whose base name is stored points at it
    EXPECT_EQ(imagePath(3), "lost.png");
    EXPECT_EQ(r.newLogoName, std::optional<std::string>("brand.png"));
    EXPECT_EQ(r.report.toString(), "adopted=1 rewritten=2 missing=1 archived=0");
}

TEST_F(MediaMigrationTest, OncePerGatewayAndNeverMovesASharedFolder) {
    putFile(pictures / "a.png", png());
    const DatabaseLocation shared{location.databasePath, false, true};
    const auto first = runMediaMigrationOnce(db, shared);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->report.archived, 0);
    EXPECT_TRUE(fs::exists(pictures / "a.png"));
    EXPECT_FALSE(runMediaMigrationOnce(db, shared));
    auto other = std::make_shared<LocalDatabase>(location.databasePath, LocalDatabase::Options{.separateConnection = true});
    other->open();
    EXPECT_TRUE(runMediaMigrationOnce(other, shared));
}

TEST_F(MediaMigrationTest, AFailedRewriteLeavesEveryReferenceAsItWas) {
    putFile(home.root() / "Pictures" / "a.png", png());
    putFile(home.root() / "Pictures" / "b.png", png(20));
    db->execute("INSERT INTO items (id, image_path) VALUES (1, ?), (2, ?)",
                {(home.root() / "Pictures" / "a.png").string(), (home.root() / "Pictures" / "b.png").string()});
    db->execute("CREATE TRIGGER refuse_second BEFORE UPDATE ON items WHEN OLD.id = 2 "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(runMediaMigration(*db, location), DbException);
    EXPECT_EQ(imagePath(1), (home.root() / "Pictures" / "a.png").string());
    EXPECT_EQ(imagePath(2), (home.root() / "Pictures" / "b.png").string());
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM media_files"), 2);  // only the new rows remain
}

TEST_F(MediaMigrationTest, FailsOnlyWhenTheMediaTableCannotBeRead) {
    db->execute("DROP TABLE media_files");
    EXPECT_THROW(runMediaMigration(*db, location), DbException);
}

}  // namespace
}  // namespace tesvar
