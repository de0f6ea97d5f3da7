/*
 * Checks the decision whether a link or file path may be opened, using real files in a temporary
 * folder. The fixture creates one folder that counts as the program's own and one that does not,
 * and passes only the first to the decision. Tests write files through the fixture, then ask for a
 * decision, optionally naming paths the user has just chosen. Files must exist before the question
 * is asked, because a missing file is refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/testing/temp_folder.h"
#include "core/files/open_target.h"

namespace tesvar {
namespace {
namespace fs = std::filesystem;

class OpenTargetTest : public ::testing::Test {
protected:
    // Declared first because the two paths below are initialised from it, and members are
    // initialised in declaration order.
    testing::TempFolder temp;
    fs::path exports = temp.path() / "exports";
    fs::path elsewhere = temp.path() / "elsewhere";
    void SetUp() override {
        fs::create_directories(exports);
        fs::create_directories(elsewhere);
    }
    fs::path make(const fs::path& p, const std::string& content, unsigned mode = 0644) {
        // The temporary stream closes at the end of this statement, so the content is on file
        // before the mode changes or a decision reads it.
        std::ofstream(p) << content;
        ::chmod(p.c_str(), mode);
        return p;
    }
    // With no chosen paths, only the export folder can make a file acceptable.
    OpenDecision decide(const std::string& target, std::vector<fs::path> chosen = {}) {
        return decideOpenTarget(target, {exports}, chosen);
    }
};

TEST_F(OpenTargetTest, WebMailAndPhoneLinksOnly) {
    EXPECT_EQ(decide("https://example.com/a?x=1&y=2"), OpenDecision::openLink);
    EXPECT_EQ(decide("http://example.com"), OpenDecision::openLink);
    EXPECT_EQ(decide("HTTPS://EXAMPLE.COM"), OpenDecision::openLink);
    EXPECT_EQ(decide("mailto:info@example.com"), OpenDecision::openLink);
    EXPECT_EQ(decide("tel:+966500000000"), OpenDecision::openLink);
    for (const char* refused : {"javascript:alert(1)", "ftp://example.com/x", "smb://server/share", "https://",
                                "ssh://host", "data:text/html,x", "", "   ", "relative/file.pdf"})
        EXPECT_EQ(decide(refused), OpenDecision::refuse) << refused;
}

TEST_F(OpenTargetTest, FilesInOwnFoldersOrJustChosen) {
    const fs::path report = make(exports / "تقرير 1.pdf", "%PDF-1.4");
    EXPECT_EQ(decide(report.string()), OpenDecision::openFile);
    EXPECT_EQ(decide("file://" + report.string()), OpenDecision::openFile);
    EXPECT_EQ(decide(exports.string()), OpenDecision::openFile);  // the folder itself

    const fs::path outside = make(elsewhere / "x.pdf", "%PDF-1.4");
    EXPECT_EQ(decide(outside.string()), OpenDecision::refuse);
    EXPECT_EQ(decide(outside.string(), {outside}), OpenDecision::openFile);
    // The path begins with the export folder as text but leads out of it. The file exists, so the
    // refusal comes from its location.
    EXPECT_EQ(decide((exports / ".." / "elsewhere" / "x.pdf").string()), OpenDecision::refuse);
    EXPECT_EQ(decide((exports / "missing.pdf").string()), OpenDecision::refuse);
    EXPECT_EQ(decide("file:///etc/passwd"), OpenDecision::refuse);

    // A link inside the export folder that points outside it is judged by where it points.
    fs::create_symlink(outside, exports / "link.pdf");
    EXPECT_EQ(decide((exports / "link.pdf").string()), OpenDecision::refuse);
}

// Each file is refused on a different ground: the executable mode, the desktop entry, the "#!"
// opening and the ELF header behind a .pdf name.
TEST_F(OpenTargetTest, ExecutablesAndDesktopEntriesNeverOpen) {
    EXPECT_EQ(decide(make(exports / "run.sh", "echo hi", 0755).string()), OpenDecision::refuse);
    EXPECT_EQ(decide(make(exports / "app.desktop", "[Desktop Entry]\nExec=x").string()), OpenDecision::refuse);
    EXPECT_EQ(decide(make(exports / "script.txt", "#!/bin/sh\nrm -rf ~").string()), OpenDecision::refuse);
    // The literal is split because a hex escape takes as many hex digits as follow, and the E of
    // ELF would be read as one.
    EXPECT_EQ(decide(make(exports / "prog.pdf", "\x7f" "ELF\x02\x01").string()), OpenDecision::refuse);
    // Being chosen widens the accepted locations but does not lift the ban on executables.
    const fs::path chosenScript = make(elsewhere / "chosen.sh", "echo", 0700);
    EXPECT_EQ(decide(chosenScript.string(), {chosenScript}), OpenDecision::refuse);
}

}  // namespace
}  // namespace tesvar
