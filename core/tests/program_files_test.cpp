#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/files/program_files.h"
#include "core/testing/temp_folder.h"

namespace tesvar {
namespace {
namespace fs = std::filesystem;

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// The layouts a program meets: a build tree, an installed copy, both at once (a build under a prefix that
// also holds an installed copy), and neither (a program copied somewhere alone).
TEST(ProgramFiles, AssetsAndHelpersAreFoundInABuildTreeAndInstalledAlike) {
    struct Case {
        const char* name;
        bool besideAssets, installedAssets, besideHelper, installedHelper;
        const char* assets;  // relative to the prefix
        const char* helper;
    };
    const Case cases[] = {
        {"build tree", true, false, true, false, "bin/assets", "bin/tesvar-xls-reader"},
        {"installed", false, true, false, true, "share/tesvar", "lib/tesvar/tesvar-xls-reader"},
        {"both: the build tree wins", true, true, true, true, "bin/assets", "bin/tesvar-xls-reader"},
        {"neither: named as in a build tree", false, false, false, false, "bin/assets", "bin/tesvar-xls-reader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder prefix;
        const fs::path bin = prefix.path() / "bin";
        fs::create_directories(bin);
        if (c.besideAssets) touch(bin / "assets" / "edition.txt");
        if (c.installedAssets) touch(prefix.path() / "share" / "tesvar" / "edition.txt");
        if (c.besideHelper) touch(bin / "tesvar-xls-reader");
        if (c.installedHelper) touch(prefix.path() / "lib" / "tesvar" / "tesvar-xls-reader");
        EXPECT_EQ(programAssetsFolder(bin), prefix.path() / c.assets);
        EXPECT_EQ(helperProgramPath(bin, "tesvar-xls-reader"), prefix.path() / c.helper);
    }
}

TEST(ProgramFiles, TheRunningProgramsFolderIsKnown) {
    EXPECT_TRUE(fs::exists(runningProgramFolder() / "core_tests"));
}

}  // namespace
}  // namespace tesvar
