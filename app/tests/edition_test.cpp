/*
 * Checks how an edition name is taken from raw text, read from assets/edition.txt beside the
 * program, and turned into Arabic titles, with nullopt standing for no known edition.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/start/edition.h"
#include "core/testing/temp_folder.h"

namespace tesvar {
namespace {

TEST(Edition, TextOfTheEditionFile) {
    struct Case {
        std::string_view bytes;
        // nullopt where the text, trimmed and lowercased, is not exactly one known name: "
        // Hotel\n" gives "hotel", but "hotels" and "hotel clinic" give nothing.
        std::optional<std::string> edition;
    };
    const Case cases[] = {
        {" Hotel\n", "hotel"},
        {"HR", "hr"},
        {"accounting", "accounting"},
        {"\t restaurant \r\n", "restaurant"},
        {"clinic", "clinic"},
        {"hospital", "hospital"},
        {"umrah", "umrah"},
        {"", std::nullopt},
        {"hotels", std::nullopt},
        {"hotel clinic", std::nullopt},
        {"فندق", std::nullopt},
        {"hotel\xFF", std::nullopt},   // not UTF-8
        {"\xC0\xAFhr", std::nullopt},  // an overlong form is not UTF-8 either
    };
    for (const Case& c : cases) EXPECT_EQ(editionFromText(c.bytes), c.edition) << c.bytes;
}

TEST(Edition, ReadFromTheFileBesideTheProgram) {
    testing::TempFolder folder;
    // Must run before the file is written below: a missing file reads as no edition.
    EXPECT_EQ(readEdition(editionFilePathBeside(folder.path().string())), std::nullopt);
    // An ofstream creates no directories, so without this the write would fail silently.
    std::filesystem::create_directories(folder.path() / "assets");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next read.
    std::ofstream(folder.path() / "assets/edition.txt") << "Clinic\n";
    EXPECT_EQ(readEdition(editionFilePathBeside(folder.path().string())), "clinic");
}

TEST(Edition, WindowAndBrandTitles) {
    EXPECT_EQ(windowTitleFor(std::nullopt), "تسفار — نظام المحاسبة والمستودعات");
    EXPECT_EQ(windowTitleFor("hotel"), "تسفار للفنادق");
    EXPECT_EQ(windowTitleFor("umrah"), "تسفار للعمرة والحج");
    EXPECT_EQ(editionBrandTitle("hr"), "تسفار للموارد البشرية");
    EXPECT_EQ(editionBrandTitle("accounting"), "تسفار للمحاسبة");
    EXPECT_EQ(editionBrandTitle("restaurant"), "تسفار للمطاعم");
    EXPECT_EQ(editionBrandTitle("clinic"), "تسفار للعيادات");
    EXPECT_EQ(editionBrandTitle("hospital"), "تسفار للمستشفيات");
    // An unknown name gets no brand title, whereas the window title has a general text for no
    // edition.
    EXPECT_EQ(editionBrandTitle("shop"), std::nullopt);
}

}  // namespace
}  // namespace tesvar
