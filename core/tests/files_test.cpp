/*
 * Checks the file layer: base64, the program's folders, stored file names, whole-file writes,
 * folder moves and device preferences. The folder functions take their paths from environment
 * variables, which the tests redirect into temporary homes. Names are checked before use, and
 * files are replaced as a whole, so a reader doesn't meet half a file and a planted link isn't
 * followed. Some tests fork real processes, because exit clean-up and races for a stored value
 * can't be seen within one.
 */
#include <gtest/gtest.h>

#include "core/testing/child_processes.h"
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>

#include "core/errors/errors.h"
#include "core/files/app_folders.h"
#include "core/files/base64.h"
#include "core/files/file_io.h"
#include "core/files/folder_move.h"
#include "core/files/preferences.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_home.h"

namespace tesvar {
namespace {
namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TestHome;

// prefix + 13 digits + "-" + six of [0-9a-z] + extension.
bool isStoredNameShape(const std::string& n, const std::string& prefix, const std::string& ext) {
    // Checked first, because the fixed positions read below are in range only when the length is
    // right. With "rad_" and ".jpg" it must be 4 + 13 + 1 + 6 + 4 = 28.
    if (n.size() != prefix.size() + 13 + 1 + 6 + ext.size()) return false;
    if (n.compare(0, prefix.size(), prefix) != 0 || n.compare(n.size() - ext.size(), ext.size(), ext) != 0) return false;
    // The cast matters: isdigit is undefined for a negative char, which a non-ASCII byte can be.
    for (std::size_t i = 0; i < 13; ++i)
        if (!std::isdigit(static_cast<unsigned char>(n[prefix.size() + i]))) return false;
    if (n[prefix.size() + 13] != '-') return false;
    for (std::size_t i = 0; i < 6; ++i) {
        // Offset 14 skips the 13 digits and the dash.
        const char c = n[prefix.size() + 14 + i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// Accepts lower case only, so a change in the letter case of a generated name is caught too.
bool isHex(const std::string& s, std::size_t length) {
    if (s.size() != length) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Looks at a link itself and not at its target. For a missing path the zeroed struct gives mode 0,
// which fails the comparisons that use it.
unsigned modeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    // Keeps the nine permission bits and drops the file type, so folders and files compare with
    // plain octal values.
    return st.st_mode & 0777;
}

TEST(Base64, BothAlphabetsRoundTripAndDecodingIsStrict) {
    EXPECT_EQ(encodeBase64Url("gdrive.client_secret", false), "Z2FlaUJfMfGpbRNdeX9dJRZzIJZ");
    // The 16 bits of fb ff split into 62, 63 and a last group of 4 bits filled up to 60, giving
    // "+", "/" and "8". These bytes were chosen because they use the two characters in which the
    // alphabets differ.
    EXPECT_EQ(encodeBase64(std::string("\xfb\xff", 2)), "+/8=");
    EXPECT_EQ(encodeBase64Url(std::string("\xfb\xff", 2)), "-_8=");
    EXPECT_EQ(encodeBase64Url(std::string("\xfb\xff", 2), false), "-_8");
    // Lengths 0 to 4 cover each possible remainder after groups of three, and so each amount of
    // padding. The last string needs its explicit length, since it starts with a zero byte.
    for (std::string s : {std::string(""), std::string("a"), std::string("ab"), std::string("abc"), std::string("\0\1\2\3", 4)}) {
        const auto std64 = decodeBase64(encodeBase64(s));
        ASSERT_TRUE(std64);
        EXPECT_EQ(std::string(std64->begin(), std64->end()), s);
        const auto url = decodeBase64Url(encodeBase64Url(s, false));
        ASSERT_TRUE(url);
        EXPECT_EQ(std::string(url->begin(), url->end()), s);
    }
    // The codec under them passes over white space at the ends and takes leftover bits as they come: each is
    // refused here.
    for (const char* bad : {"a", "ab=c", "+/8", "a===", "ab\n==", "-_8=", "Zh==", " Zg==", "Zg==\n", "Zg =", "=Zg=", "Zg==Zg=="})
        EXPECT_FALSE(decodeBase64(bad)) << bad;
    // Each decoder refuses the other's alphabet. A lone "Z" carries 6 bits, too few for a byte.
    // "Zh" leaves a set bit beyond its one byte, where "Zg" is the proper form; accepting both
    // would give one value two spellings.
    EXPECT_FALSE(decodeBase64Url("+/8="));
    EXPECT_FALSE(decodeBase64Url("Z"));
    EXPECT_FALSE(decodeBase64Url("Zh"));
    EXPECT_FALSE(decodeBase64Url("-_8 "));
    // Padding that may be left out (password digests written elsewhere) is still the only padding allowed.
    const auto unpadded = decodeBase64("+/8", Base64Padding::optional);
    ASSERT_TRUE(unpadded);
    EXPECT_EQ(std::string(unpadded->begin(), unpadded->end()), "\xfb\xff");
    // Optional padding means all or none: "Zg=" has half of what it needs and "Zg===" too much.
    for (const char* bad : {"Zh", "Z", "Zg=", "Zg===", "-_8"})
        EXPECT_FALSE(decodeBase64(bad, Base64Padding::optional)) << bad;
    const auto longer = decodeBase64(encodeBase64(std::string(1000, '\x5a')));
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->size(), 1000u);
}

TEST(AppFolders, FollowTheOverrideAndXdgRules) {
    TestHome home;
    EXPECT_EQ(appSupportFolder(), home.app());
    // Asking for the media folder also creates it, with access for the owner only.
    EXPECT_EQ(mediaCacheFolder(), home.app() / "media");
    EXPECT_TRUE(fs::is_directory(home.app() / "media"));
    EXPECT_EQ(modeOf(home.app() / "media"), 0700u);
    EXPECT_EQ(archiveFolder(), home.app() / "archive");
    // This one only returns the path. The next check makes sure that asking doesn't leave an empty
    // folder among the user's documents.
    EXPECT_EQ(appDocumentsFolder(), home.documents() / "Tesvar");
    EXPECT_FALSE(fs::exists(home.documents() / "Tesvar"));

    {
        // With the program's own override emptied, the XDG variable decides.
        ScopedEnv noOverride("TESVAR_HOME", "");
        ScopedEnv xdg("XDG_DATA_HOME", home.file("xdg"));
        EXPECT_EQ(appSupportFolder(), home.root() / "xdg" / "Tesvar");
        // The XDG rules call for absolute paths, so a relative one is ignored and the folder falls
        // back to .local/share under HOME.
        ScopedEnv relativeXdg("XDG_DATA_HOME", "relative/path");
        ScopedEnv h("HOME", home.file("user"));
        EXPECT_EQ(appSupportFolder(), home.root() / "user" / ".local" / "share" / "Tesvar");
        ScopedEnv noDocs("XDG_DOCUMENTS_DIR", "");
        EXPECT_EQ(appDocumentsFolder(), home.root() / "user" / "Documents" / "Tesvar");
    }

    const fs::path temp = privateTempFolder();
    EXPECT_TRUE(fs::is_directory(temp));
    EXPECT_EQ(modeOf(temp), 0700u);
    // A second call returns the same folder, so parts of the program can share files through it.
    EXPECT_EQ(privateTempFolder(), temp);
}

// A program that exits leaves no tesvar-XXXXXX folder behind; a forked child that exits leaves its
// parent's folder alone.
TEST(AppFolders, PrivateTempFolderIsRemovedWhenItsProcessExits) {
    testing::TempFolder tmp;
    // Points temporary files at an empty folder of the test's own, so whatever is found there at
    // the end was left by the child.
    ScopedEnv tmpdir("TMPDIR", tmp.path().string());
    // Runs the work in a forked child and reports true only for a normal exit with status 0. A
    // crash, or the status 3 used below, makes it false.
    auto inChild = [](const std::function<void()>& work) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            work();
            std::exit(0);  // a normal exit: the exit handlers run
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    ASSERT_TRUE(inChild([] {
        const fs::path made = privateTempFolder();
        // Puts a file inside, so the clean-up must remove a folder that isn't empty.
        std::ofstream(made / "left.tmp") << "x";
        // A grandchild forked after the folder was made exits first: the folder stays for its maker.
        const pid_t pid = ::fork();
        // The grandchild inherits the exit handlers and runs them here. The handler has to notice
        // that this process didn't make the folder, or it would delete it while its maker is still
        // using it.
        if (pid == 0) std::exit(0);
        ::waitpid(pid, nullptr, 0);
        // _Exit skips the handlers and passes a status that inChild reads as failure; a gtest
        // check made here would be lost with the child.
        if (!fs::exists(made / "left.tmp")) std::_Exit(3);
    }));
    std::size_t left = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.path())) ++left;
    EXPECT_EQ(left, 0u) << "the child's tesvar-XXXXXX folder is still there";
}

TEST(AppFolders, ItemPicturesFoldersOfAProfile) {
    TestHome home;
    // The pictures of a local database sit beside its file. With no path to go by, as in the two
    // cases after it, they go under the documents folder.
    const DatabaseLocation local{home.file("company/Tesvar.db"), false, false};
    EXPECT_EQ(itemPicturesFolder(local), home.root() / "company" / "item_images");
    EXPECT_EQ(itemPicturesFolder(DatabaseLocation{}), home.documents() / "Tesvar" / "item_images");
    EXPECT_EQ(itemPicturesFolder(DatabaseLocation{"", true, false}), home.documents() / "Tesvar" / "item_images");
    const auto [pictures, archived] = legacyImageFolders(local);
    EXPECT_EQ(pictures, home.root() / "company" / "item_images");
    EXPECT_EQ(archived.parent_path(), home.app() / "archive");
    const std::string name = archived.filename().string();
    // "item_images-" takes 12 characters, and 12 hex digits follow. They keep the archives of
    // different companies apart in one folder.
    EXPECT_EQ(name.substr(0, 12), "item_images-");
    EXPECT_TRUE(isHex(name.substr(12), 12)) << name;
    // The same folder written differently is the same archive.
    EXPECT_EQ(archivedItemPicturesFolder(home.root() / "company" / "." / "item_images" / ""), archived);
}

TEST(StoredNames, ShapeRandomPartAndRefusals) {
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        // The extension is put in lower case, so ".JPG" is stored as ".jpg".
        const std::string n = uniqueAttachmentName(".JPG", "rad_");
        EXPECT_TRUE(isStoredNameShape(n, "rad_", ".jpg")) << n;
        names.insert(n);
    }
    EXPECT_EQ(names.size(), 50u);  // same millisecond, different random part
    // An extension given without its dot gets one.
    EXPECT_TRUE(isStoredNameShape(uniqueAttachmentName("png", "logo_"), "logo_", ".png"));
    // A stored name must be a single plain file name. Backslashes are refused as well as slashes,
    // although Linux would allow them, and so are control characters such as a line break.
    for (const char* bad : {"", ".", "..", "../x.png", "/etc/passwd", "a/b.png", "a\\b.png", "x\ny"}) {
        EXPECT_FALSE(isSafeStoredName(bad)) << bad;
        EXPECT_THROW(requireSafeStoredName(bad), ValidationError) << bad;
    }
    // Two dots are refused only as the whole name, where they mean the parent folder; at the start
    // of a longer name they are ordinary characters.
    EXPECT_TRUE(isSafeStoredName("..png"));
    // The prefix is checked too, because it becomes part of the path just as the extension does.
    EXPECT_THROW(uniqueAttachmentName(".png", "../"), ValidationError);
    // Backslashes count as separators here, so paths written on Windows are split correctly on
    // Linux. A leading dot marks a hidden file and isn't an extension.
    EXPECT_EQ(lowerExtension("C:\\pics\\A.JPEG"), ".jpeg");
    EXPECT_EQ(lowerExtension(".hidden"), "");
    EXPECT_EQ(baseName("C:\\pics\\a.png"), "a.png");
    EXPECT_EQ(baseName("/x/y/b.png"), "b.png");
}

TEST(AtomicFiles, ReplaceWholeFilesAndNeverFollowLinks) {
    TestHome home;
    const fs::path file = home.root() / "f.bin";
    writeFileAtomically(file, "first");
    writeFileAtomically(file, "second");
    EXPECT_EQ(modeOf(file), 0600u);
    const auto bytes = readFileBytes(file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "second");
    // No other extension may turn up in the folder, which shows that the two writes left no
    // temporary file behind.
    for (const auto& e : fs::directory_iterator(home.root())) EXPECT_EQ(e.path().extension(), ".bin");

    // A link planted under the final name is replaced, not written through.
    const fs::path target = home.root() / "target.txt";
    std::ofstream(target) << "keep";
    const fs::path link = home.root() / "link.bin";
    fs::create_symlink(target, link);
    // Reading refuses a link outright, even though its target exists and could be read.
    EXPECT_FALSE(readFileBytes(link));
    writeFileAtomically(link, "new");
    EXPECT_FALSE(fs::is_symlink(link));
    std::ifstream in(target);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    EXPECT_FALSE(readFileBytes(home.root() / "missing"));
    // The file holds the 6 bytes of "second", more than the limit of 3. The result is nothing at
    // all, not a shortened content.
    EXPECT_FALSE(readFileBytes(file, 3));  // over the limit
    // A missing parent folder isn't created; the caller has to make it first.
    EXPECT_THROW(writeFileAtomically(home.root() / "no-such-folder" / "x", "y"), std::system_error);
}

TEST(FolderMove, MovesWhatIsFreeAtTheDestinationAndKeepsTheRest) {
    TestHome home;
    const fs::path src = home.root() / "item_images";
    const fs::path dst = home.root() / "archive" / "item_images-x";
    EXPECT_EQ(moveFolderContents(src, dst), 0);  // no source: nothing
    fs::create_directories(src / "sub" / "deeper");
    fs::create_directories(dst);
    std::ofstream(src / "a.png") << "a";
    std::ofstream(src / "taken.png") << "new";
    std::ofstream(dst / "taken.png") << "old";
    std::ofstream(src / "sub" / "b.png") << "b";
    // Counts files, not folders: a.png and sub/b.png move, while taken.png stays because its name
    // is in use at the destination.
    EXPECT_EQ(moveFolderContents(src, dst), 2);
    EXPECT_TRUE(fs::exists(dst / "a.png"));
    EXPECT_TRUE(fs::exists(dst / "sub" / "b.png"));
    std::string old;
    std::ifstream(dst / "taken.png") >> old;
    EXPECT_EQ(old, "old");                          // never overwritten
    EXPECT_TRUE(fs::exists(src / "taken.png"));     // left where it was
    EXPECT_FALSE(fs::exists(src / "sub"));          // emptied folders go
    // Once the conflict is gone, another call moves no file but still removes the emptied source
    // folder, so the move can be repeated until it is complete.
    fs::remove(src / "taken.png");
    EXPECT_EQ(moveFolderContents(src, dst), 0);
    EXPECT_FALSE(fs::exists(src));
}

TEST(DevicePreferences, KeepsValuesAtomicallyWithPrivateMode) {
    TestHome home;
    // Created after the TestHome, so that the file lies in the test's folder and not in the user's
    // own.
    DevicePreferences prefs = devicePreferences();
    EXPECT_EQ(prefs.file(), home.app() / "preferences.json");
    EXPECT_FALSE(prefs.text("a"));
    prefs.setText("a", "1");
    prefs.setJson("list", "[1,2]");
    prefs.setText("b", "ب");
    EXPECT_EQ(prefs.text("a"), std::optional<std::string>("1"));
    EXPECT_EQ(prefs.text("b"), std::optional<std::string>("ب"));
    EXPECT_EQ(prefs.json("list"), std::optional<std::string>("[1,2]"));
    // A list isn't a string, so reading it as text gives nothing instead of its JSON form.
    EXPECT_FALSE(prefs.text("list"));
    EXPECT_EQ(modeOf(prefs.file()), 0600u);
    prefs.remove("a");
    EXPECT_FALSE(prefs.text("a"));
    // A second object on the same file sees the value, so it comes from the disk and not from the
    // first object's memory.
    EXPECT_EQ(DevicePreferences(prefs.file()).text("b"), std::optional<std::string>("ب"));
    // Broken JSON is refused at the call; written out as it is, it would make the whole file
    // unreadable.
    EXPECT_THROW(prefs.setJson("x", "{"), std::invalid_argument);
}

TEST(DevicePreferences, ADamagedFileIsSetAsideNotOverwritten) {
    TestHome home;
    DevicePreferences prefs = devicePreferences();
    // Made by hand because opening a stream for writing doesn't create missing folders.
    fs::create_directories(home.app());
    std::ofstream(prefs.file()) << "{ not json";
    // A damaged file reads as if it held no values and doesn't throw, so the program can still
    // start.
    EXPECT_FALSE(prefs.text("a"));
    prefs.setText("a", "1");
    EXPECT_EQ(prefs.text("a"), std::optional<std::string>("1"));
    int damaged = 0;
    for (const auto& e : fs::directory_iterator(home.app()))
        if (e.path().filename().string().find("preferences.json.damaged-") == 0) ++damaged;
    // Exactly one copy is set aside: the damaged content is kept, and the reads and the write
    // don't each add another.
    EXPECT_EQ(damaged, 1);
}

TEST(DevicePreferences, TwoProgramsRacingForAValueGetTheSameOne) {
    TestHome home;
    DevicePreferences prefs = devicePreferences();
    // Each child offers a different value, so equal answers can only come from the one that was
    // stored first. Losing the race means taking the winner's value and not one's own.
    const std::string all = testing::answersOfChildren(
        4, [&](int i) { return prefs.textOrInsert("k", [i] { return "value-" + std::to_string(i); }); });
    const std::string stored = *prefs.text("k");
    EXPECT_EQ(all, stored + "\n" + stored + "\n" + stored + "\n" + stored + "\n");
}

}  // namespace
}  // namespace tesvar
