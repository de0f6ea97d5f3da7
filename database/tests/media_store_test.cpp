#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "database/gateway/local_database.h"
#include "core/errors/errors.h"
#include "core/files/base64.h"
#include "core/files/file_io.h"
#include "database/media/media_store.h"
#include "core/media/media_types.h"
#include "core/secrets/crypto.h"
#include "database/tests/media_fixtures.h"
#include "core/testing/test_home.h"

namespace tesvar {
namespace {
namespace fs = std::filesystem;
using namespace tesvar::testing;

class MediaStoreTest : public ::testing::Test {
protected:
    TestHome home;
    fs::path companyFolder = home.root() / "company";
    DatabaseLocation location{(home.root() / "company" / "Tesvar.db").string(), false, false};
    std::unique_ptr<LocalDatabase> db;

    void SetUp() override {
        fs::create_directories(companyFolder);
        db = std::make_unique<LocalDatabase>(location.databasePath, LocalDatabase::Options{.separateConnection = true});
        db->open();
        createMediaTables(*db);
    }

    std::vector<std::uint8_t> png(int w = 20, int h = 10) { return encodeImage(gradientImage(w, h, false), "png"); }
    std::int64_t rowCount() { return queryInt(*db, "SELECT COUNT(*) FROM media_files"); }
    std::vector<fs::path> mediaFolderFiles() {
        std::vector<fs::path> files;
        if (!fs::exists(home.app() / "media")) return files;
        for (const auto& e : fs::directory_iterator(home.app() / "media")) files.push_back(e.path());
        return files;
    }
};

TEST(MediaTypes, ByExtension) {
    const std::pair<std::string, std::string> cases[] = {
        {"a.PNG", "image/png"},        {"a.jpg", "image/jpeg"},       {"a.JPEG", "image/jpeg"},
        {"a.webp", "image/webp"},      {"a.gif", "image/gif"},        {"a.bmp", "image/bmp"},
        {"a.pdf", "application/pdf"},  {"a.dcm", "application/dicom"}, {"a.txt", "application/octet-stream"},
        {"noext", "application/octet-stream"},
    };
    for (const auto& [name, mime] : cases) EXPECT_EQ(mimeTypeForFile(name), mime) << name;
}

TEST_F(MediaStoreTest, SizeLimitsAndNames) {
    MediaStore store(*db);
    EXPECT_EQ(saveMediaBytes(store, "max.bin", std::vector<std::uint8_t>(kMaxMediaBytes, 1)), "max.bin");
    try {
        saveMediaBytes(store, "over.bin", std::vector<std::uint8_t>(kMaxMediaBytes + 1, 1));
        FAIL();
    } catch (const MediaFileException& e) {
        EXPECT_STREQ(e.what(), "الملف أكبر من 10 م.ب");
    }
    try {
        saveMediaBytes(store, "empty.bin", {});
        FAIL();
    } catch (const MediaFileException& e) {
        EXPECT_STREQ(e.what(), "الملف فارغ");
    }
    for (const char* bad : {"../escape.png", "/etc/x.png", "a/b.png", "a\\b.png", ".."})
        EXPECT_THROW(saveMediaBytes(store, bad, png()), ValidationError) << bad;
    EXPECT_EQ(rowCount(), 1);
    const Rows rows = db->query("SELECT mime, size, sha, created_at FROM media_files WHERE name = 'max.bin'");
    EXPECT_EQ(rows[0].text("mime"), "application/octet-stream");
    EXPECT_EQ(rows[0]["size"].intValue(), static_cast<std::int64_t>(kMaxMediaBytes));
    EXPECT_TRUE(isSha256Hex(rows[0].text("sha")));
    const std::size_t stampLength = rows[0].text("created_at").size();
    EXPECT_TRUE(stampLength == 23u || stampLength == 26u) << rows[0].text("created_at");
}

TEST_F(MediaStoreTest, CacheFileNamedByDigestAndRefreshedOnChange) {
    MediaStore store(*db);
    const auto first = png(20, 10);
    const auto second = png(30, 10);
    saveMediaBytes(store, "pic.PNG", first);
    const auto path1 = cachedMediaPath(store, "pic.PNG");
    ASSERT_TRUE(path1);
    EXPECT_EQ(*path1, home.app() / "media" / (crypto::sha256Hex(first.data(), first.size()) + ".png"));
    EXPECT_EQ(*readFileBytes(*path1), first);

    saveMediaBytes(store, "pic.PNG", second);  // same name again: one row, new content
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(readMediaBytes(store, "pic.PNG"), std::optional(second));
    const auto path2 = cachedMediaPath(store, "pic.PNG");
    ASSERT_TRUE(path2);
    EXPECT_NE(*path2, *path1);
    EXPECT_EQ(*readFileBytes(*path2), second);

    // A cache file changed by hand is found out by its digest and written again.
    writeFileAtomically(*path2, "tampered");
    resetMediaCacheOnDatabaseChange(nullptr);  // as after opening another company and coming back
    const auto path3 = cachedMediaPath(store, "pic.PNG");
    ASSERT_TRUE(path3);
    EXPECT_EQ(*readFileBytes(*path3), second);
    for (const auto& f : mediaFolderFiles()) EXPECT_NE(f.extension(), ".part") << f;

    EXPECT_FALSE(cachedMediaPath(store, "never-stored.png"));
    EXPECT_FALSE(readMediaBytes(store, "never-stored.png"));
}

TEST_F(MediaStoreTest, LookupsOnSeveralThreadsNeverShareATemporaryFile) {
    MediaStore store(*db);
    const auto content = encodeImage(noiseImage(400, 400), "png");
    saveMediaBytes(store, "busy.png", content);
    for (int round = 0; round < 5; ++round) {
        resetMediaCacheOnDatabaseChange(nullptr);
        for (const auto& f : mediaFolderFiles()) fs::remove(f);
        std::vector<std::optional<fs::path>> seen(6);
        std::vector<std::thread> threads;
        for (int i = 0; i < 6; ++i)
            threads.emplace_back([&, i] {
                MediaStore own(*db);
                seen[i] = cachedMediaPath(own, "busy.png");
            });
        for (auto& t : threads) t.join();
        for (const auto& p : seen) {
            ASSERT_TRUE(p);
            EXPECT_EQ(*p, *seen[0]);
        }
        EXPECT_EQ(*readFileBytes(*seen[0]), content);
        for (const auto& f : mediaFolderFiles()) EXPECT_NE(f.extension(), ".part") << f;
    }
}

TEST_F(MediaStoreTest, RowsFromOutsideCannotWriteOutsideTheCacheFolder) {
    MediaStore store(*db);
    const auto content = png();
    const std::string digest = crypto::sha256Hex(content.data(), content.size());
    // A shared or restored database whose digest is a path, and whose name ends in a launcher extension.
    db->execute("INSERT INTO media_files (name, mime, size, sha, data) VALUES (?, ?, ?, ?, ?)",
                {"evil.desktop", "x", 1, "../../escaped", encodeBase64(content)});
    db->execute("INSERT INTO media_files (name, mime, size, sha, data) VALUES (?, ?, ?, ?, ?)",
                {"lying.png", "image/png", 1, std::string(64, 'a'), encodeBase64(content)});
    db->execute("INSERT INTO media_files (name, mime, size, sha, data) VALUES (?, ?, ?, ?, ?)",
                {"broken.png", "image/png", 1, std::string(64, 'b'), "not base64!"});

    const auto evil = cachedMediaPath(store, "evil.desktop");
    ASSERT_TRUE(evil);
    EXPECT_EQ(*evil, home.app() / "media" / digest);  // no extension taken from the name
    EXPECT_FALSE(fs::exists(home.root() / "escaped"));
    EXPECT_FALSE(fs::exists(home.app() / "escaped"));

    const auto lying = cachedMediaPath(store, "lying.png");
    ASSERT_TRUE(lying);
    EXPECT_EQ(*lying, home.app() / "media" / (digest + ".png"));  // the digest of what it really holds

    EXPECT_FALSE(cachedMediaPath(store, "broken.png"));
    EXPECT_FALSE(readMediaBytes(store, "broken.png"));
    for (const auto& f : mediaFolderFiles()) EXPECT_EQ(f.parent_path(), home.app() / "media");
}

TEST_F(MediaStoreTest, OldPathsAreImportedOnlyFromTheOwnPictureFolders) {
    const fs::path pictures = companyFolder / "item_images";
    fs::create_directories(pictures);
    const auto content = png();
    writeFileAtomically(pictures / "old.png", content.data(), content.size());
    const fs::path absolute = pictures / "old.png";

    const auto shown = resolveMediaPath(db.get(), location, absolute.string());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->parent_path(), home.app() / "media");
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM media_files WHERE name = 'old.png'"), 1);
    fs::remove(absolute);  // served from the store afterwards
    EXPECT_EQ(resolveMediaPath(db.get(), location, absolute.string()), shown);
    EXPECT_EQ(resolveMediaPath(db.get(), location, "old.png"), shown);

    // Not a picture folder of this profile, not a picture, or a relative escape: treated as missing.
    const fs::path elsewhere = home.root() / "private";
    fs::create_directories(elsewhere);
    writeFileAtomically(elsewhere / "key.png", content.data(), content.size());
    EXPECT_FALSE(resolveMediaPath(db.get(), location, (elsewhere / "key.png").string()));
    writeFileAtomically(pictures / "notes.png", "-----BEGIN PRIVATE KEY-----");
    EXPECT_FALSE(resolveMediaPath(db.get(), location, (pictures / "notes.png").string()));
    EXPECT_FALSE(resolveMediaPath(db.get(), location, "../private/key.png"));
    fs::create_symlink(elsewhere / "key.png", pictures / "link.png");
    EXPECT_FALSE(resolveMediaPath(db.get(), location, (pictures / "link.png").string()));
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM media_files"), 1);

    // Without a database only the lookup runs.
    writeFileAtomically(pictures / "other.png", content.data(), content.size());
    EXPECT_EQ(resolveMediaPath(nullptr, location, "other.png"), std::optional(pictures / "other.png"));
    EXPECT_FALSE(resolveMediaPath(nullptr, location, ""));
}

TEST_F(MediaStoreTest, PickedPicturesAreShrunkAndNamedWithTheirPrefix) {
    const fs::path picked = home.root() / "photo.JPG";
    const auto big = encodeImage(noiseImage(2000, 1000), "jpeg", 95);
    writeFileAtomically(picked, big.data(), big.size());
    const std::string name = storeImageFile(db.get(), picked, 1200, "logo_");
    EXPECT_EQ(name.substr(0, 5), "logo_");
    EXPECT_EQ(name.substr(name.size() - 4), ".jpg");
    MediaStore store(*db);
    const auto stored = readMediaBytes(store, name);
    ASSERT_TRUE(stored);
    EXPECT_EQ(decode(*stored).size(), QSize(1200, 600));
    try {
        storeImageFile(nullptr, picked);
        FAIL();
    } catch (const DbException& e) {
        EXPECT_STREQ(e.what(), "DbException: لا يوجد اتصال بقاعدة البيانات");
    }
}

TEST_F(MediaStoreTest, PrintLogoFollowsTheSettingAndTheOlderCopy) {
    MediaStore store(*db);
    saveMediaBytes(store, "logo_1.png", png());
    EXPECT_FALSE(loadPrintLogoPath(db.get(), location, false, "logo_1.png"));
    EXPECT_FALSE(loadPrintLogoPath(db.get(), location, true, ""));
    EXPECT_TRUE(loadPrintLogoPath(db.get(), location, true, "logo_1.png"));

    // Logo known only by its older copy in app_meta.
    const std::string logoName = "logo_copy_" + std::to_string(::getpid()) + ".png";
    EXPECT_FALSE(loadPrintLogoPath(db.get(), location, true, "C:\\old\\" + logoName));
    db->execute("INSERT INTO app_meta (k, v) VALUES (?, ?)", {"company.logo:" + logoName, encodeBase64(png())});
    // Looked up without success a moment ago: not asked again for ten minutes.
    EXPECT_FALSE(loadPrintLogoPath(db.get(), location, true, "C:\\old\\" + logoName));
    const std::string fresh = "fresh_" + std::to_string(::getpid()) + ".png";
    db->execute("INSERT INTO app_meta (k, v) VALUES (?, ?)", {"company.logo:" + fresh, encodeBase64(png())});
    const auto path = loadPrintLogoPath(db.get(), location, true, fresh);
    ASSERT_TRUE(path);
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM media_files WHERE name = ?", {fresh}), 1);
}

}  // namespace
}  // namespace tesvar
