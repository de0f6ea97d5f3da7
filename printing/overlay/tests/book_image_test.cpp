// The book image goes into the company's media store under a "bg_" name, shrunk to 2 400 pixels, and is
// found again through the media cache; without a database nothing changes and the reason is told.

#include <gtest/gtest.h>

#include <QImage>

#include "core/testing/test_home.h"
#include "database/media/media_store.h"
#include "database/tests/media_fixtures.h"
#include "printing/overlay/book_image.h"
#include "printing/tests/gui_environment.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;

TEST(BookImage, StoredShrunkUnderItsOwnNameAndShownAgain) {
    testing::ensureGuiApplication();
    testing::TestHome home;
    fs::create_directories(home.root() / "company");
    const DatabaseLocation location{(home.root() / "company" / "Tesvar.db").string(), false, false};
    LocalDatabase db(location.databasePath, LocalDatabase::Options{.separateConnection = true});
    db.open();
    testing::createMediaTables(db);

    const fs::path picked = home.root() / "book scan.png";
    QImage scan(3000, 1500, QImage::Format_RGB32);
    // A scan's grain: a picture that a smaller JPEG really saves space on.
    unsigned seed = 7;
    for (int y = 0; y < scan.height(); ++y)
        for (int x = 0; x < scan.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            const int grain = static_cast<int>((seed >> 16) & 31);
            scan.setPixel(x, y, qRgb(220 + grain, 216 + grain, 200 + grain));
        }
    ASSERT_TRUE(scan.save(QString::fromStdString(picked.string())));

    PrintTemplate t = makePrintTemplate("book", "invoice", PaperSize::custom);
    ASSERT_EQ(storeBookImage(t, &db, picked), std::nullopt);
    const std::string name = t.getOptionText("ovl_bg_path");
    EXPECT_EQ(name.rfind("bg_", 0), 0u) << name;
    EXPECT_EQ(name.find('/'), std::string::npos);  // a media name, never the picked path

    MediaStore store(db);
    const std::optional<std::vector<std::uint8_t>> bytes = readMediaBytes(store, name);
    ASSERT_TRUE(bytes);
    const QImage stored = QImage::fromData(bytes->data(), static_cast<int>(bytes->size()));
    EXPECT_EQ(std::max(stored.width(), stored.height()), 2400);

    const std::optional<fs::path> shown = bookImagePath(&db, location, t);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(fs::exists(*shown));

    // A file outside the company's picture folders is not followed.
    t.setOption("ovl_bg_path", picked.string());
    EXPECT_EQ(bookImagePath(&db, location, t), std::nullopt);
    t.setOption("ovl_bg_path", "");
    EXPECT_EQ(bookImagePath(&db, location, t), std::nullopt);
}

TEST(BookImage, WithoutADatabaseNothingChanges) {
    testing::ensureGuiApplication();
    testing::TestHome home;
    PrintTemplate t = makePrintTemplate("book", "invoice", PaperSize::custom);
    t.setOption("ovl_bg_path", "bg_old.png");
    const std::optional<std::string> error = storeBookImage(t, nullptr, home.root() / "x.png");
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "تعذّر حفظ الصورة: لا يوجد اتصال بقاعدة البيانات");
    EXPECT_EQ(t.getOptionText("ovl_bg_path"), "bg_old.png");
}

}  // namespace
}  // namespace tesvar
