/*
 * Drives a StorageSetupWizardState through its steps 0 to 3 and checks what it answers, what lands
 * on disk, in the SQLite file and in the device preferences. A step lets go only when its needs
 * are met, so the tests set a path or server address by step 1 and a password on step 3. Then they
 * either call finishStorageSetup() or take the same road in parts: beginFinish(), performFinish(),
 * endFinish(). Messages are compared in Arabic, as plain arabic() text or as shown(), and an
 * English object switches the language for one scope. The refusal cases also check that nothing
 * was created or changed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "access/auth/password_digest.h"
#include "database/gateway/connection_link.h"
#include "company/profiles/profile_store.h"
#include "company/wizard/storage_wizard_state.h"
#include "core/testing/temp_folder.h"
#include "company/tests/storage_wizard_test_support.h"
#include "dataserver/testing/test_server.h"
#include "core/files/preferences.h"
#include "core/testing/test_home.h"
#include "core/text/translation.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::RecordingHost;
using testing::sqlText;
using testing::wizardServices;
using State = StorageSetupWizardState;

// Holds the interface in English for one scope. The destructor sets Arabic outright instead of
// restoring what was there, so the tests count on Arabic outside such a scope, and nesting two of
// these would end English with the inner one.
struct English {
    English() { setUiLanguage("en"); }
    ~English() { setUiLanguage("ar"); }
};

// Tells whether an Arabic text slipped through untranslated. The loop variable is unsigned because
// a plain char may be signed, and then no byte would ever reach 0xD8. Continuation bytes stay
// within 0x80..0xBF, and signs such as “ or ✔ start with 0xE2, so neither counts as a letter.
bool hasArabicLetter(const std::string& s) {
    // Arabic letters are U+0600..U+06FF: lead bytes 0xD8..0xDB in UTF-8.
    for (unsigned char c : s)
        if (c >= 0xD8 && c <= 0xDB) return true;
    return false;
}

// Makes the missing parent folders first, since opening a stream creates no folder. An existing
// file is replaced, and empty bytes still leave a file of zero length, which is enough for the
// tests that only look at names.
void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // bytes can be read back as soon as the call returns.
    std::ofstream(file, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, so comparing the result with a non-empty text also
// proves that the file still exists.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Walks a state to the last step with a password.
void toLastStep(State& s) {
    while (s.step() < 3) ASSERT_TRUE(s.next()) << "stuck on step " << s.step();
    // A failed ASSERT in the loop above leaves only this helper, and the calling test runs on. The
    // caller must have set a path or server address before, or step 1 never lets go. The two
    // entries must match and have at least six characters.
    s.setManagerPassword("Secret-1");
    s.setPasswordConfirmation("Secret-1");
}

// A new fixture object is made for each test, so no step, path or password carries over. The home
// is declared first: it exists before the host and the state are built and goes away after them.
class StorageWizardTest : public ::testing::Test {
protected:
    testing::TestHome home;
    RecordingHost host;
    State state{wizardServices()};
};

TEST_F(StorageWizardTest, StartsWithTheFirstValuesAndResetsToThem) {
    EXPECT_EQ(state.step(), 0);
    EXPECT_EQ(state.mode(), DbMode::local);
    EXPECT_EQ(state.path(), "");
    EXPECT_EQ(state.serverAddress(), "https://");
    EXPECT_EQ(state.companyName(), "منشأتي");
    EXPECT_EQ(state.currencyCode(), "SAR");
    EXPECT_EQ(state.currencyName(), "الريال السعودي");
    EXPECT_EQ(state.fractionName(), "هللة");
    EXPECT_EQ(state.fractionRatio(), "100");
    EXPECT_EQ(state.chart(), State::Chart::simplified);
    EXPECT_FALSE(state.perTerminalNumbering());
    EXPECT_FALSE(state.migrateAfterSetup());
    EXPECT_FALSE(state.migrationAvailable());
    EXPECT_FALSE(state.busy());
    EXPECT_FALSE(state.error());
    EXPECT_EQ(state.linkStatusShown(), "الصق الرابط المنسوخ من لوحة تسفار فتُملأ الحقولُ الثلاثةُ تحته وحدها — أو اكتبها باليد.");

    // Step, mode and address are all moved off their first values, so the checks after reset()
    // cannot pass by accident.
    state.setMode(DbMode::remote);
    state.next();
    state.setServerAddress("https://x.example");
    state.reset();
    EXPECT_EQ(state.step(), 0);
    EXPECT_EQ(state.mode(), DbMode::local);
    EXPECT_EQ(state.serverAddress(), "https://");
}

TEST_F(StorageWizardTest, EachStepAdvancesOnlyWithWhatItNeeds) {
    EXPECT_FALSE(state.canGoBack());
    EXPECT_EQ(state.nextLabel(), "التالي");
    ASSERT_TRUE(state.next());  // step 0 always passes

    // Step 1, file modes: a path that is not blank.
    for (DbMode mode : {DbMode::local, DbMode::shared}) {
        // The mode is changed while the wizard already stands on step 1, so the button must follow
        // the current mode and not the one it arrived with.
        state.setMode(mode);
        state.setPath("   ");
        EXPECT_FALSE(state.canPressNext());
        // Blanks around a path do not make it blank. Nothing is looked up on the disk at this step
        // either: any text that is left after trimming passes.
        state.setPath(" /tmp/x.db ");
        EXPECT_TRUE(state.canPressNext());
    }
    // Step 1, data server: more than the prefilled "https://".
    state.setMode(DbMode::remote);
    state.setServerAddress("https://");
    EXPECT_FALSE(state.canPressNext());
    EXPECT_FALSE(state.next());
    // The blanks are trimmed before the comparison, so this still counts as the bare prefix.
    state.setServerAddress("  https://  ");
    EXPECT_FALSE(state.canPressNext());
    // One character beyond the prefix is enough to move on. Whether a server answers there is left
    // to the connection test and the finish.
    state.setServerAddress("https://a");
    EXPECT_TRUE(state.canPressNext());
    ASSERT_TRUE(state.next());

    // Step 2: company name and currency code.
    state.setCompanyName(" ");
    EXPECT_FALSE(state.canPressNext());
    state.setCompanyName("شركة");
    state.setCurrencyCode("");
    EXPECT_FALSE(state.canPressNext());
    state.setCurrencyCode("SAR");
    // The VAT number is optional; one given is checked.
    state.setVatNumber("12345");
    EXPECT_FALSE(state.canPressNext());
    EXPECT_EQ(state.vatNumberProblem(), "الرقم الضريبي يجب أن يكون 15 رقماً");
    state.setVatNumber("310123456789003");
    EXPECT_FALSE(state.vatNumberProblem());
    // Emptying the field again shows that the check applies only to a number that was given: the
    // five digits above blocked the step, no digits at all do not.
    state.setVatNumber("");
    ASSERT_TRUE(state.next());

    // Step 3: a password; the button finishes instead of moving on.
    EXPECT_EQ(state.nextLabel(), "تأسيس القاعدة والدخول");
    EXPECT_FALSE(state.canPressNext());
    state.setManagerPassword("Secret-1");
    state.setPasswordConfirmation("Secret-1");
    EXPECT_TRUE(state.canPressNext());
    // The last step never moves on through next(), even though the button may be pressed.
    // Finishing goes through finishStorageSetup() or beginFinish(), and the step stays at 3.
    EXPECT_FALSE(state.next());
    EXPECT_EQ(state.step(), 3);
    EXPECT_TRUE(state.back());
    EXPECT_EQ(state.step(), 2);
}

TEST_F(StorageWizardTest, APastedLinkFillsTheServerFieldsAndSaysWhatItFound) {
    // The link comes from buildConnectionLink(), so this test holds writer and reader of the
    // format together instead of fixing its exact spelling.
    const std::string withBranch =
        buildConnectionLink({.url = "https://srv.example/data", .apiKey = "k-1", .company = "acme", .branch = "جدة"});
    state.applyConnectionLink(withBranch);
    EXPECT_EQ(state.serverAddress(), "https://srv.example/data");
    EXPECT_EQ(state.apiKey(), "k-1");
    EXPECT_EQ(state.serverCompany(), "acme");
    EXPECT_EQ(state.linkStatus()->arabic(), "المنشأة: acme  ·  الفرع: جدة");
    // U+2068 and U+2069 isolate the Latin name inside the right-to-left sentence. The Arabic
    // branch name needs no such pair and gets none, while arabic() above returns the text without
    // marks.
    EXPECT_EQ(state.linkStatusShown(), "المنشأة: \u2068acme\u2069  ·  الفرع: جدة") << "the Latin name reads left to right";
    {
        English en;
        EXPECT_EQ(state.linkStatusShown(), "Company: acme  ·  Branch: جدة");
    }

    // A link without a branch is still complete. The status then ends after the company, with no
    // separator or empty branch left over.
    state.applyConnectionLink(buildConnectionLink({.url = "https://srv.example", .apiKey = "k", .company = "c2"}));
    EXPECT_EQ(state.linkStatus()->arabic(), "المنشأة: c2");

    // The address and the company are there but the key is missing, so the link is refused as a
    // whole. The company stays "c2" from the link before and does not become "acme".
    state.applyConnectionLink("https://srv.example/data#company=acme&branch=x");  // no key
    EXPECT_EQ(state.linkStatusShown(), "الرابط غير مكتمل — انسخه كاملاً من لوحة تسفار");
    EXPECT_EQ(state.serverCompany(), "c2") << "an incomplete link changes no field";
    // Blank input is not treated as a broken link: the status goes back to the opening hint.
    state.applyConnectionLink("  ");
    EXPECT_EQ(state.linkStatusShown(), "الصق الرابط المنسوخ من لوحة تسفار فتُملأ الحقولُ الثلاثةُ تحته وحدها — أو اكتبها باليد.");
}

TEST_F(StorageWizardTest, EveryTextOfEveryStepHasItsEnglishForm) {
    // Must stand before the list is filled, because the texts are kept as finished strings. Texts
    // gathered under Arabic would stay Arabic in the check at the end.
    English en;
    std::vector<std::string> texts = {State::title(), State::backLabel(), State::chooseFolderLabel(),
                                      State::sharedTestHint(), State::perTerminalLabel(), State::optionalHint(),
                                      State::remoteNote(), State::currencyNote(), State::migrateLabel(),
                                      State::passwordLabel(), State::folderChoiceTitle(), state.linkStatusShown()};
    for (int i = 0; i < 4; ++i) texts.push_back(State::stepName(i));
    for (DbMode m : {DbMode::local, DbMode::shared, DbMode::remote}) {
        texts.push_back(State::modeChoice(m).name);
        texts.push_back(State::modeChoice(m).explanation);
        // The file note and the test label depend on the mode of the state, so they are asked once
        // per mode, unlike the static texts above.
        state.setMode(m);
        texts.push_back(state.fileNote());
        texts.push_back(state.testLabel());
    }
    state.setMode(DbMode::shared);
    texts.push_back(state.sharedSecondNote());
    for (bool on : {false, true}) {
        state.setPerTerminalNumbering(on);
        texts.push_back(state.perTerminalExplanation());
    }
    for (auto c : {State::Chart::simplified, State::Chart::blank}) {
        texts.push_back(State::chartChoice(c).name);
        texts.push_back(State::chartChoice(c).explanation);
    }
    state.setMigrateAfterSetup(true);
    texts.push_back(state.migrateExplanation());
    // These texts are looked up by their Arabic wording. One with no English form that came back
    // unchanged would be caught by the letter check below.
    for (const char* label : {"مسار ملف القاعدة", "رابط الاتصال", "عنوان الخادم/الدومين", "مفتاح الدخول (API Key)",
                              "اسم المنشأة على الخادم", "اسم المنشأة", "رمز العملة الأساسية", "اسم العملة", "اسم الجزء",
                              "سعر التعادل", "اختيار", "ملف جديد في هذا المجلّد", "التالي", "تأسيس القاعدة والدخول",
                              "تم الاتصال بنجاح ✔", "تعذّر الاتصال ✖", "حدّد مسار ملف قاعدة البيانات",
                              "الرابط غير مكتمل — انسخه كاملاً من لوحة تسفار", "المحاسبة · المستودعات · التصنيع"})
        texts.push_back(State::label(label));
    // The argument put into the placeholder is itself an Arabic message. Translating only the
    // outer sentence would leave Arabic letters in the result, so both levels are covered here.
    // The message after it takes a path instead.
    texts.push_back(WizardText{"تعذّر الاتصال: {}", {{"حدّد مسار ملف قاعدة البيانات", true}}}.shown());
    texts.push_back(WizardText{"لا يمكن الكتابة في المجلّد «{}» — اختر مجلّداً قابلاً للكتابة مثل «المستندات»، فمجلّدات مثل "
                               "Program Files محميّة في ويندوز ولا تُنشأ فيها قاعدة البيانات.",
                               {{"/x", false}}}
                        .shown());
    for (const std::string& t : texts) {
        EXPECT_FALSE(t.empty());
        EXPECT_FALSE(hasArabicLetter(t)) << t;
    }
    // The bold marks survive the translation.
    state.setMode(DbMode::shared);
    // The ** pairs mark bold words inside the text, and a translation that dropped them would lose
    // the emphasis without failing the checks above.
    EXPECT_NE(state.fileNote().find("**"), std::string::npos);
}

// The folder grows from no company file to one and then to two, and each stage has its own answer:
// propose a new name, take the single file, or leave the path to the user and return choices.
TEST_F(StorageWizardTest, ChoosingAFolderProposesANewFileOrTheOneFoundOrAsks) {
    testing::TempFolder folder;
    const fs::path dir = folder.path();
    auto pick = state.pickDatabaseFolder(dir);
    EXPECT_TRUE(pick.pathSet);
    EXPECT_EQ(state.path(), (dir / "Tesvar.db").string());

    // The upper-case ending counts as well, and a file of zero length is enough: the folder is
    // judged by names here, not by contents.
    writeFile(dir / "Shop 2024.DB", "");
    writeFile(dir / "Shop-mirror.db", "");  // a mirror of the older branch link is no company file
    writeFile(dir / "notes.txt", "");
    fs::create_directories(dir / "sub");
    writeFile(dir / "sub" / "deep.db", "");  // only the folder's own files count
    // Four files now lie in or under the folder but only "Shop 2024.DB" qualifies, so it is taken
    // without asking.
    pick = state.pickDatabaseFolder(dir);
    EXPECT_TRUE(pick.pathSet);
    EXPECT_EQ(state.path(), (dir / "Shop 2024.DB").string());

    writeFile(dir / "Books.db", "");
    pick = state.pickDatabaseFolder(dir);
    // With two candidates no path is picked. The list holds both files and, last, the offer of a
    // new one: 2 + 1 = 3.
    ASSERT_FALSE(pick.pathSet);
    ASSERT_EQ(pick.choices.size(), 3u);
    EXPECT_EQ(pick.choices[0].caption, "Books");
    // The file whose name holds 2024 shows the year again after the dot, while "Books" has none
    // and stands alone.
    EXPECT_EQ(pick.choices[1].caption, "Shop 2024 · 2024");
    EXPECT_EQ(pick.choices[2].caption, "ملف جديد في هذا المجلّد");
    EXPECT_EQ(pick.choices[2].path, (dir / "Tesvar.db").string());
    EXPECT_EQ(State::folderChoiceTitle(), "في المجلّد أكثر من ملف — أيّها تفتح؟");
}

TEST_F(StorageWizardTest, AFolderWhoseOnlyFileIsRegisteredCountsAsEmpty) {
    testing::TempFolder folder;
    const fs::path known = folder.path() / "Known.db";
    writeFile(known, "");
    writeFile(folder.path() / "Other.db", "");
    DatabaseProfile registered;
    registered.path = known.string();
    auto services = wizardServices();
    // The profile is captured by value, so the function keeps its own copy. A separate State is
    // needed because the services are handed over in the constructor and the fixture's state
    // already has its own.
    services.registeredProfiles = [registered] { return std::vector<DatabaseProfile>{registered}; };
    State s(services);
    s.pickDatabaseFolder(folder.path());
    // Two files lie in the folder, but the registered one is left out. One candidate remains and
    // is taken without a question.
    EXPECT_EQ(s.path(), (folder.path() / "Other.db").string());
    fs::remove(folder.path() / "Other.db");
    // Now only the registered file is left. It is not proposed again, so the folder gives a new
    // name just as an empty one would.
    s.pickDatabaseFolder(folder.path());
    EXPECT_EQ(s.path(), (folder.path() / "Tesvar.db").string());
}

TEST_F(StorageWizardTest, TheDefaultFileIsProposedOnlyIntoAnEmptyPath) {
    state.suggestDefaultCompanyFile();
    EXPECT_EQ(state.path(), (home.documents() / "Tesvar" / "Tesvar.db").string());

    // An existing file under this second folder name is preferred to proposing a new Tesvar.db. A
    // new State is needed for it, since the fixture's path is filled by now and a filled path is
    // left alone.
    writeFile(home.documents() / "TesvarClinic" / "TesvarClinic.db", "");
    State clinic(wizardServices());
    clinic.suggestDefaultCompanyFile();
    EXPECT_EQ(clinic.path(), (home.documents() / "TesvarClinic" / "TesvarClinic.db").string());

    State kept(wizardServices());
    kept.setPath("/already/chosen.db");
    kept.suggestDefaultCompanyFile();
    EXPECT_EQ(kept.path(), "/already/chosen.db");
}

// ---- Location checks ------------------------------------------------------------------------------------

std::string refusalFor(const fs::path& folder) {
    // Spells out the Arabic refusal for one folder, without isolates around the path. It therefore
    // matches arabic(), not shown().
    return "لا يمكن الكتابة في المجلّد «" + folder.string() +
           "» — اختر مجلّداً قابلاً للكتابة مثل «المستندات»، فمجلّدات مثل Program Files محميّة في ويندوز ولا تُنشأ فيها "
           "قاعدة البيانات.";
}

TEST_F(StorageWizardTest, LocationChecksRefuseBeforeAnythingIsCreated) {
    testing::TempFolder folder;
    const fs::path plainFile = folder.path() / "plain.txt";
    writeFile(plainFile, "x");
    auto noLocks = wizardServices();
    // Stands in for a share whose locks do not reach the other computers, so the case needs no
    // real mount. The other services stay as they are.
    noLocks.sharedLockProblem = [](const fs::path&) { return std::optional<std::string>("fuse.gvfsd-fuse"); };

    // One row per reason for refusal. The folder is listed apart from the file because the message
    // names the folder, and locksMissing chooses the services with the replaced lock check.
    struct Case {
        const char* what;
        DbMode mode;
        fs::path file;
        fs::path folder;  // the folder named in the refusal
        bool locksMissing = false;
    };
    // The rows under /proc/1 and below a plain file fail for root too, which permission bits on an
    // ordinary folder would not ensure. All four reasons end in the same sentence.
    const std::vector<Case> cases = {
        {"a folder that cannot be made (its parent is a file)", DbMode::local, plainFile / "sub" / "T.db", plainFile / "sub"},
        {"a folder nobody may write, not even root", DbMode::local, "/proc/1/Tesvar.db", "/proc/1"},
        {"a missing folder of a share", DbMode::shared, folder.path() / "nowhere" / "T.db", folder.path() / "nowhere"},
        {"a share whose locks stay on this computer", DbMode::shared, folder.path() / "T.db", folder.path(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DatabaseProfile p;
        p.mode = c.mode;
        p.path = c.file.string();
        const auto refusal = State::checkDatabaseLocation(p, c.locksMissing ? noLocks : wizardServices());
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->arabic(), refusalFor(c.folder));
        // A refusal must come before the database file is made, whatever the reason was.
        EXPECT_FALSE(fs::exists(c.file));
    }
    EXPECT_FALSE(fs::exists(folder.path() / "nowhere")) << "a share's folder is never made";

    DatabaseProfile empty;
    empty.path = "  ";
    // A path of blanks is reported as a missing path, not as a folder that cannot be written.
    EXPECT_EQ(state.checkDatabaseLocation(empty)->arabic(), "حدّد مسار ملف قاعدة البيانات");
    DatabaseProfile remote;
    remote.mode = DbMode::remote;
    // A data server has no file on this computer, so the check passes although the profile has no
    // path.
    EXPECT_FALSE(state.checkDatabaseLocation(remote));

    // A missing local folder is made, and the write test leaves nothing behind.
    DatabaseProfile fresh;
    fresh.path = (folder.path() / "a" / "b" / "T.db").string();
    EXPECT_FALSE(state.checkDatabaseLocation(fresh));
    // Both missing levels are made and stay, while the probe file is gone again. This is the
    // difference to a share, where a missing folder is refused.
    EXPECT_TRUE(fs::is_directory(folder.path() / "a" / "b"));
    EXPECT_TRUE(fs::is_empty(folder.path() / "a" / "b"));
}

// A probe must create its file itself. A name that is already taken, even by a link, has to fail,
// otherwise the test bytes would end up in the file the link points to.
TEST_F(StorageWizardTest, TheWriteTestNeverFollowsAPlantedLink) {
    testing::TempFolder folder;
    const fs::path victim = folder.path() / "victim.txt";
    writeFile(victim, "keep me");
    const fs::path work = folder.path() / "work";
    fs::create_directories(work);
    fs::create_symlink(victim, work / ".tesvar-write-test");  // the name an older version used
    fs::create_symlink(victim, work / ".tesvar-write-test-0000000000000000");

    // The name is taken by a link to victim.txt, so the probe throws instead of opening it.
    // Cleaning up must not remove the link either, since the probe did not make it; both are
    // checked below.
    EXPECT_THROW(writeProbeFile(work, ".tesvar-write-test-0000000000000000"), std::system_error);
    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_TRUE(fs::is_symlink(work / ".tesvar-write-test-0000000000000000"));

    DatabaseProfile p;
    p.path = (work / "T.db").string();
    // The full check succeeds in the same folder because it draws a fresh name for its probe and
    // so does not meet the names already there.
    EXPECT_FALSE(state.checkDatabaseLocation(p));
    EXPECT_EQ(readFile(victim), "keep me");

    const std::string a = randomProbeName(), b = randomProbeName();
    EXPECT_EQ(a.rfind(".tesvar-write-test-", 0), 0u);
    // The fixed prefix has 19 characters and the random part 16, so a name is 35 characters long.
    EXPECT_EQ(a.size(), std::string(".tesvar-write-test-").size() + 16);
    EXPECT_NE(a, b);
    writeProbeFile(work, a, /*checkLocks*/ true);  // a local file system takes a lock
    // The probe removes its own file after a successful run, also when it tried a lock on it.
    EXPECT_FALSE(fs::exists(work / a));
}

// mountLockProblem() works on the text of a mount table alone, so this needs neither the fixture
// nor real mounts.
TEST(StorageWizardMounts, SharesWhoseLocksDoNotReachTheServerAreNamed) {
    // The rows differ on purpose. Some have a "shared:N" field before the dash and some do not, so
    // the file system type must be found after the " - " and not at a fixed column. One mount
    // point holds an escaped blank, and the last row is mounted inside /mnt/smb.
    const std::string table =
        "22 1 0:21 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 0:40 / /mnt/smb rw,relatime shared:9 - cifs //srv/data rw,vers=3.0,nobrl,cache=strict\n"
        "31 22 0:41 / /mnt/smbok rw,relatime shared:9 - cifs //srv/ok rw,vers=3.0,cache=strict\n"
        "32 22 0:42 / /mnt/nfs rw,relatime - nfs4 srv:/x rw,vers=4.2,local_lock=none\n"
        "33 22 0:43 / /mnt/nfs3 rw,relatime - nfs srv:/y rw,vers=3,nolock\n"
        "34 22 0:44 / /run/user/1000/gvfs rw,nosuid - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000\n"
        "35 22 0:45 / /mnt/with\\040blank rw - cifs //srv/b rw,nobrl\n"
        "36 30 0:46 / /mnt/smb/inner rw - ext4 /dev/sdb1 rw\n";
    struct Case {
        const char* folder;
        std::optional<std::string> problem;
    };
    // The deepest mount that holds the folder decides: /mnt/smb/inner/x lies on ext4 although
    // /mnt/smb around it has nobrl. Whole path parts are compared, so /mnt/smbother falls under
    // "/" and not under /mnt/smb. The escaped \040 must match the real blank in "/mnt/with
    // blank/x". For cifs and nfs an option makes the problem, for the gvfs mount the type alone
    // does.
    for (const Case& c : {Case{"/home/u/data", std::nullopt}, Case{"/mnt/smb/company", "cifs nobrl"},
                          Case{"/mnt/smbok/company", std::nullopt}, Case{"/mnt/nfs/a", std::nullopt},
                          Case{"/mnt/nfs3/a", "nfs nolock"}, Case{"/run/user/1000/gvfs/smb-share:x", "fuse.gvfsd-fuse"},
                          Case{"/mnt/with blank/x", "cifs nobrl"}, Case{"/mnt/smb/inner/x", std::nullopt},
                          Case{"/mnt/smbother", std::nullopt}}) {
        EXPECT_EQ(mountLockProblem(table, c.folder), c.problem) << c.folder;
    }
}

// ---- Finish ---------------------------------------------------------------------------------------------

TEST_F(StorageWizardTest, FinishingCreatesTheCompanyStoresTheProfileAndGoesToLogin) {
    testing::TempFolder folder;
    // The folder "co" does not exist yet, so the finish has to make it as well as the file.
    const std::string file = (folder.path() / "co" / "Tesvar.db").string();
    state.next();
    state.setPath(file);
    state.next();
    state.setCompanyName("  مؤسسة النور  ");
    state.setCurrencyCode("USD");
    state.setCurrencyName("دولار");
    state.setFractionName("سنت");
    state.setFractionRatio("1000");
    // Arabic digits with blanks between the groups, 3 + 9 + 3 = 15 digits. The step accepts them
    // and the file holds 310123456789003 in Latin digits without blanks.
    state.setVatNumber("٣١٠ ١٢٣٤٥٦٧٨٩ ٠٠٣");
    state.setCity(" الرياض ");
    state.next();
    state.setManagerPassword("Sesame-42");
    state.setPasswordConfirmation("Sesame-42");
    ASSERT_TRUE(state.finishStorageSetup(host)) << (state.error() ? state.error()->arabic() : "");

    EXPECT_TRUE(host.atLogin);
    EXPECT_EQ(sqlText(file, "SELECT v FROM settings WHERE k = 'zatca.tax_number'"), "310123456789003");
    EXPECT_EQ(sqlText(file, "SELECT v FROM settings WHERE k = 'zatca.city'"), "الرياض");
    EXPECT_FALSE(state.busy());
    EXPECT_FALSE(state.error());
    // The blanks typed around the name are gone in the stored value.
    EXPECT_EQ(sqlText(file, "SELECT v FROM settings WHERE k = 'company.name'"), "مؤسسة النور");
    EXPECT_EQ(sqlText(file, "SELECT COUNT(*) FROM currencies"), "1") << "a USD base adds no second dollar";
    // The base currency takes its name, fraction and ratio from the fields, not from a built-in
    // list: 1000 stays 1000.
    EXPECT_EQ(sqlText(file, "SELECT name || '|' || frac_name || '|' || frac_ratio FROM currencies WHERE is_base = 1"),
              "دولار|سنت|1000");
    EXPECT_EQ(sqlText(file, "SELECT COUNT(*) FROM accounts"), "66");
    EXPECT_NE(sqlText(file, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), "0");
    const std::string digest = sqlText(file, "SELECT password_hash FROM users WHERE username = 'admin'");
    EXPECT_EQ(digest.rfind("pbkdf2-sha256$", 0), 0u);
    // The digest is checked by verifying the password against it, not by comparing text; only its
    // leading scheme name is fixed above.
    EXPECT_TRUE(verifyPassword(digest, "Sesame-42"));

    DevicePreferences prefs = devicePreferences();
    // The preferences are opened after the finish, so they show what it stored: the current
    // connection and, below, a list with this one file.
    const auto current = nlohmann::json::parse(*prefs.text(kCurrentConnectionKey));
    EXPECT_EQ(current["mode"], "local");
    EXPECT_EQ(current["path"], file);
    EXPECT_EQ(current["offlineFirst"], false);
    const auto files = nlohmann::json::parse(*prefs.text(kDatabaseFilesKey));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["path"], file);
    ASSERT_TRUE(host.profile());
    // The wizard was never given a year, so the finish must have filled it in before handing the
    // profile to the host.
    EXPECT_GT(host.profile()->year, 0);
}

TEST_F(StorageWizardTest, TheBlankChartCreatesNoAccounts) {
    testing::TempFolder folder;
    const std::string file = folder.file("Blank.db");
    state.next();
    state.setPath(file);
    toLastStep(state);
    // The chart can still be changed on the last step; the finish takes the value that holds when
    // it starts.
    state.setChart(State::Chart::blank);
    state.setFractionRatio("");  // an empty ratio gives the usual hundred
    ASSERT_TRUE(state.finishStorageSetup(host));
    EXPECT_EQ(sqlText(file, "SELECT COUNT(*) FROM accounts"), "0");
    EXPECT_EQ(sqlText(file, "SELECT frac_ratio FROM currencies WHERE code = 'SAR'"), "100");
    // The SAR base and the dollar next to it make two rows, where the USD company above has one.
    EXPECT_EQ(sqlText(file, "SELECT COUNT(*) FROM currencies"), "2");
}

// The proposed file, a chosen folder, the test button: nothing lands on the disk before the finish.
TEST_F(StorageWizardTest, NothingIsCreatedBeforeTheFinish) {
    state.suggestDefaultCompanyFile();
    const fs::path proposed = home.documents() / "Tesvar" / "Tesvar.db";
    ASSERT_EQ(state.path(), proposed.string());
    ASSERT_TRUE(state.next());
    state.testStorageConnection();
    ASSERT_TRUE(state.testResult());
    EXPECT_EQ(state.testResult()->arabic(), "المجلّد قابل للكتابة — يُنشأ الملف عند التأسيس ✔");
    EXPECT_FALSE(fs::exists(proposed)) << "the test made the company file";
    // The proposed folder is missing as well, and pressing the test button must leave it missing.
    // This is stricter than checkDatabaseLocation(), which makes a missing local folder and keeps
    // it.
    EXPECT_FALSE(fs::exists(proposed.parent_path())) << "the test made its folder";

    testing::TempFolder chosen;
    ASSERT_TRUE(state.pickDatabaseFolder(chosen.path()).pathSet);
    state.testStorageConnection();
    EXPECT_EQ(state.testResult()->arabic(), "المجلّد قابل للكتابة — يُنشأ الملف عند التأسيس ✔");
    EXPECT_TRUE(fs::is_empty(chosen.path())) << "nothing left in the chosen folder";

    // A folder nobody may write to is said so, still without a file.
    state.setPath("/proc/1/Tesvar.db");
    state.testStorageConnection();
    EXPECT_EQ(state.testResult()->arabic().rfind("تعذّر الاتصال: ", 0), 0u) << state.testResult()->arabic();

    // The wizard still stands on step 1, so the same state can take the first proposal again and
    // go on to the finish.
    state.setPath(proposed.string());
    toLastStep(state);
    ASSERT_TRUE(state.finishStorageSetup(host)) << (state.error() ? state.error()->arabic() : "");
    EXPECT_TRUE(fs::exists(proposed)) << "the finish makes it";
}

TEST_F(StorageWizardTest, TheManagersPasswordKeepsTheUsersRuleAndIsTypedTwice) {
    testing::TempFolder folder;
    ASSERT_TRUE(state.next());
    // Walks to step 3 by hand because toLastStep() would fill in a password, and the first case
    // needs both fields empty.
    state.setPath(folder.file("Rule.db"));
    while (state.step() < 3) ASSERT_TRUE(state.next());
    struct Case {
        const char* password;
        const char* confirmation;
        std::optional<std::string> problem;
    };
    const std::vector<Case> cases = {
        {"", "", std::nullopt},  // nothing typed yet: nothing said, and no finish
        {"x", "x", "كلمةُ المرور 6 أحرفٍ على الأقلّ"},
        {"12345", "12345", "كلمةُ المرور 6 أحرفٍ على الأقلّ"},
        {"كلمةسر", "", "كلمتا المرور غير متطابقتين"},  // six Arabic letters are six characters
        {"Secret-1", "Secret-2", "كلمتا المرور غير متطابقتين"},
        {"Secret-1", "Secret-1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        state.setManagerPassword(c.password);
        state.setPasswordConfirmation(c.confirmation);
        // Two empty fields give no problem text, yet the button stays off. That is why the next
        // check asks for a non-empty password as well.
        EXPECT_EQ(state.passwordProblem(), c.problem);
        EXPECT_EQ(state.canPressNext(), !c.problem && *c.password != '\0');
        const bool canFinish = state.canPressNext();  // asked before the finish begins and makes the wizard busy
        // beginFinish() keeps the same rule as the button: it hands out a request exactly when the
        // button could be pressed.
        EXPECT_EQ(state.beginFinish().has_value(), canFinish);
        // An empty outcome ends the started finish without opening anything. Without it the wizard
        // would stay busy and the next case would start from the wrong state.
        if (state.busy()) state.endFinish({});
    }
}

TEST_F(StorageWizardTest, ANewCompanysManagerGetsARecoveryCodeToBeShownOnce) {
    testing::TempFolder folder;
    const std::string file = folder.file("Fresh.db");
    state.next();
    state.setPath(file);
    toLastStep(state);
    // The finish is taken in its three parts because the recovery code is in the outcome of
    // performFinish(). That part is static and works from the request and the host, while
    // beginFinish() and endFinish() change the state around it.
    auto request = state.beginFinish();
    ASSERT_TRUE(request);
    const auto outcome = State::performFinish(*request, host);
    state.endFinish(outcome);
    ASSERT_TRUE(outcome.opened);
    ASSERT_FALSE(outcome.recoveryCode.empty());
    // The file holds only a hash of the code, so the outcome is the one place where this test can
    // get the readable form.
    EXPECT_TRUE(verifyRecoveryCode(sqlText(file, "SELECT recovery_hash FROM users WHERE username = 'admin'"),
                                   outcome.recoveryCode));

    // Opening that file again is no new company: no new code, the first one still holds.
    RecordingHost second;
    State again(wizardServices());
    again.next();
    again.setPath(file);
    toLastStep(again);
    auto reopen = again.beginFinish();
    ASSERT_TRUE(reopen);
    const auto reopened = State::performFinish(*reopen, second);
    EXPECT_TRUE(reopened.opened);
    EXPECT_TRUE(reopened.recoveryCode.empty());
    // The first code is checked again after the second opening, which proves that the stored hash
    // was not replaced.
    EXPECT_TRUE(verifyRecoveryCode(sqlText(file, "SELECT recovery_hash FROM users WHERE username = 'admin'"),
                                   outcome.recoveryCode));
}

TEST_F(StorageWizardTest, AnExistingCompanyFileIsOpenedAsItIs) {
    testing::TempFolder folder;
    const std::string file = folder.file("Existing.db");
    state.next();
    state.setPath(file);
    toLastStep(state);
    // Replaces the password from toLastStep(), so that the two set-ups in this test differ in it.
    state.setManagerPassword("first-1");
    state.setPasswordConfirmation("first-1");
    ASSERT_TRUE(state.finishStorageSetup(host));
    const std::string digest = sqlText(file, "SELECT password_hash FROM users");

    RecordingHost second;
    State again(wizardServices());
    again.next();
    again.setPath(file);
    again.next();
    // Name, password and chart all differ from the first set-up. Step 3 still asks for a password,
    // but none of the three may reach the existing file.
    again.setCompanyName("اسم آخر");
    again.next();
    again.setManagerPassword("second-2");
    again.setPasswordConfirmation("second-2");
    again.setChart(State::Chart::blank);
    ASSERT_TRUE(again.finishStorageSetup(second));
    EXPECT_TRUE(second.atLogin);
    EXPECT_EQ(sqlText(file, "SELECT v FROM settings WHERE k = 'company.name'"), "منشأتي");
    EXPECT_EQ(sqlText(file, "SELECT password_hash FROM users"), digest);
    // The blank chart chosen the second time would have meant 0 accounts; 66 shows that the first
    // chart is still there.
    EXPECT_EQ(sqlText(file, "SELECT COUNT(*) FROM accounts"), "66");
}

TEST_F(StorageWizardTest, AFileThatIsNoDatabaseIsRefusedAndLeftUntouched) {
    testing::TempFolder folder;
    const fs::path file = folder.path() / "letter.db";
    const std::string bytes = "Dear customer, this is not a database at all.\n";
    writeFile(file, bytes);
    state.next();
    state.setPath(file.string());
    state.testStorageConnection();
    ASSERT_TRUE(state.testResult());
    EXPECT_EQ(state.testResult()->arabic().rfind("تعذّر الاتصال: ", 0), 0u);

    toLastStep(state);
    EXPECT_FALSE(state.finishStorageSetup(host));
    // The refusal leaves everything as it was: the step stays at 3, the host is not sent to login,
    // the bytes are the same and no current connection is stored. The profile is thus kept only
    // after a successful opening.
    ASSERT_TRUE(state.error());
    EXPECT_EQ(state.error()->arabic(),
              "الملف «" + file.string() + "» ليس قاعدة بيانات — اختر ملف قاعدة بيانات أو اسماً لملف جديد.");
    EXPECT_EQ(state.step(), 3);
    EXPECT_FALSE(host.atLogin);
    EXPECT_EQ(readFile(file), bytes);
    EXPECT_FALSE(devicePreferences().text(kCurrentConnectionKey));
}

TEST_F(StorageWizardTest, AnUnwritableFolderStopsTheFinishOnTheLastStep) {
    state.next();
    state.setPath("/proc/1/Tesvar.db");
    // Step 1 lets this path through because it only asks for a non-blank text. The folder is first
    // judged by the finish.
    toLastStep(state);
    EXPECT_FALSE(state.finishStorageSetup(host));
    EXPECT_EQ(state.step(), 3);
    EXPECT_FALSE(state.busy());
    ASSERT_TRUE(state.error());
    EXPECT_EQ(state.error()->arabic(), refusalFor("/proc/1"));
    English en;
    // The same error, raised under Arabic, comes out in English now: the message is translated
    // when it is shown, not when it is made.
    EXPECT_EQ(state.error()->shown(),
              "Cannot write to the folder “/proc/1” — choose a writable folder such as “Documents”; folders such as Program "
              "Files are protected on Windows and the database cannot be created there.");
}

TEST_F(StorageWizardTest, TheFileTestReportsSuccessOrFailure) {
    testing::TempFolder folder;
    state.next();
    // The test button can be pressed before a path is typed and then answers with a message of its
    // own kind, the missing path put into the general failure.
    state.testStorageConnection();
    EXPECT_EQ(state.testResult()->arabic(), "تعذّر الاتصال: حدّد مسار ملف قاعدة البيانات") << "no path passes no test";

    // A new file is only checked for: the finish makes it.
    state.setPath(folder.file("probe.db"));
    state.testStorageConnection();
    ASSERT_TRUE(state.testResult());
    EXPECT_EQ(state.testResult()->arabic(), "المجلّد قابل للكتابة — يُنشأ الملف عند التأسيس ✔");
    EXPECT_FALSE(fs::exists(folder.file("probe.db")));
    // An existing company file is opened and asked.
    {
        // Builds a real database with one unrelated table. It is closed before the test, which
        // then finds an existing file and opens it instead of probing the folder.
        LocalDatabase db(folder.file("probe.db"));
        db.open();
        db.execute("CREATE TABLE t (x INTEGER)");
        db.close();
    }
    state.testStorageConnection();
    EXPECT_EQ(state.testResult()->arabic(), "تم الاتصال بنجاح ✔");
    EXPECT_FALSE(state.busy());

    state.setMode(DbMode::shared);
    state.setPath(folder.file("missing.db"));
    state.testStorageConnection();
    // In shared mode a missing file is a plain failure, while the same situation in local mode
    // above was good news about the folder.
    EXPECT_EQ(state.testResult()->arabic(), "تعذّر الاتصال ✖");
    EXPECT_FALSE(fs::exists(folder.file("missing.db"))) << "a shared file is never created";

    auto noLocks = wizardServices();
    noLocks.sharedLockProblem = [](const fs::path&) { return std::optional<std::string>("cifs nobrl"); };
    State shared(noLocks);
    shared.setMode(DbMode::shared);
    // This file passed as a local one a moment ago. Only the replaced lock check makes it fail,
    // and here the file system is named, unlike in the refusal of checkDatabaseLocation().
    shared.setPath(folder.file("probe.db"));
    shared.testStorageConnection();
    EXPECT_EQ(shared.testResult()->arabic(),
              "تعذّر الاتصال: المجلّد على نظام ملفات لا تصل أقفاله إلى الأجهزة الأخرى (cifs nobrl)");
    English en;
    EXPECT_EQ(shared.testResult()->shown(),
              "Connection failed: the folder is on a file system whose locks do not reach the other computers (cifs nobrl)");
}

TEST_F(StorageWizardTest, APathInsideAMessageKeepsItsOwnOrderInArabicAndIsTranslatedInEnglish) {
    testing::TempFolder folder;
    const std::string notADatabase = folder.file("a/b/test1.db");
    writeFile(notADatabase, "not a database");
    const std::string isolatedFile = "\u2068" + notADatabase + "\u2069";
    struct Case {
        const char* name;
        std::string path;
        std::string arabicPart;   // what the Arabic message holds, the path isolated
        std::string englishPart;  // what the English one holds, no isolates
    };
    // Each row gives a part of the message and not the whole, since the advice at the end is
    // checked elsewhere. The inner message is an argument of the outer "Connection failed", so
    // both must be translated and the path must pass through both unchanged.
    const Case cases[] = {
        {"a file that is no database", notADatabase, "الملف «" + isolatedFile + "» ليس قاعدة بيانات",
         "Connection failed: The file “" + notADatabase + "” is not a database"},
        {"a folder that cannot be written", "/proc/1/a/b/test1.db", "لا يمكن الكتابة في المجلّد «\u2068/proc/1/a/b\u2069»",
         "Connection failed: Cannot write to the folder “/proc/1/a/b”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.setPath(c.path);
        state.testStorageConnection();
        ASSERT_TRUE(state.testResult());
        const std::string arabic = state.testResult()->shown();
        EXPECT_EQ(arabic.rfind("تعذّر الاتصال: ", 0), 0u) << arabic;
        EXPECT_NE(arabic.find(c.arabicPart), std::string::npos) << arabic;
        EXPECT_EQ(state.testResult()->arabic().find("\u2068"), std::string::npos) << "the plain form carries no marks";
        // Declared inside the loop so that Arabic is back before the next case reads its Arabic
        // text.
        English en;
        const std::string english = state.testResult()->shown();
        EXPECT_EQ(english.rfind(c.englishPart, 0), 0u) << english;
        EXPECT_FALSE(hasArabicLetter(english)) << english;
        EXPECT_EQ(english.find("\u2068"), std::string::npos) << "an English sentence needs no isolates";
    }
}

TEST_F(StorageWizardTest, ASharedSetUpReachesAnExistingFileAndKeepsPerTerminalNumbering) {
    testing::TempFolder folder;
    const std::string file = folder.file("Shared.db");
    state.next();
    state.setPath(file);
    toLastStep(state);
    // The file has to be made in local mode first, because a shared set-up opens an existing file
    // and never makes one.
    ASSERT_TRUE(state.finishStorageSetup(host));

    // The order matters, as both rounds use the same file: unticked must come first, while the
    // setting is still absent. Ticked then writes "1".
    for (bool ticked : {false, true}) {
        SCOPED_TRACE(ticked);
        RecordingHost other;
        State shared(wizardServices());
        shared.setMode(DbMode::shared);
        shared.next();
        shared.setPath(file);
        shared.setPerTerminalNumbering(ticked);
        toLastStep(shared);
        ASSERT_TRUE(shared.finishStorageSetup(other)) << (shared.error() ? shared.error()->arabic() : "");
        // MAX() over no rows gives one row with NULL, which COALESCE turns into an empty text. A
        // missing setting can so be compared like any other value.
        EXPECT_EQ(sqlText(file, "SELECT COALESCE(MAX(v), '') FROM settings WHERE k = 'sequences.per_terminal'"),
                  ticked ? "1" : "");
    }

    // A shared path that leads to no file creates nothing and shows the opening error.
    RecordingHost other;
    State wrong(wizardServices());
    wrong.setMode(DbMode::shared);
    wrong.next();
    wrong.setPath(folder.file("Typo.db"));
    toLastStep(wrong);
    // The steps accept the mistyped path, and only the finish finds that no file is there.
    EXPECT_FALSE(wrong.finishStorageSetup(other));
    ASSERT_TRUE(wrong.error());
    EXPECT_NE(wrong.error()->arabic().find("ملف القاعدة المشتركة غير موجود"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder.file("Typo.db")));
}

TEST_F(StorageWizardTest, TheDataServerIsTestedAndSetUpWithPerTerminalNumbering) {
    testing::TestDataServer server;
    state.setMode(DbMode::remote);
    state.next();
    state.setServerAddress(server.url());
    // Address and company are right and only the key is wrong, so the failure comes from the key.
    state.setApiKey("wrong-key");
    state.setServerCompany(testing::TestDataServer::kCompany);
    state.testStorageConnection();
    ASSERT_TRUE(state.testResult());
    EXPECT_EQ(state.testResult()->arabic().rfind("تعذّر الاتصال: ", 0), 0u) << state.testResult()->arabic();

    // The whole link pasted into the address field works too, and its key stays out of the settings.
    const std::string link = buildConnectionLink(
        {.url = server.url(), .apiKey = testing::TestDataServer::kKey, .company = testing::TestDataServer::kCompany});
    state.setServerAddress(link);
    // Key and company are cleared so that a success can only come from the values inside the
    // pasted link.
    state.setApiKey("");
    state.setServerCompany("");
    state.testStorageConnection();
    EXPECT_EQ(state.testResult()->arabic(), "تم الاتصال بنجاح ✔");

    toLastStep(state);
    state.setCompanyName("شركة الخادم");
    ASSERT_TRUE(state.finishStorageSetup(host)) << (state.error() ? state.error()->arabic() : "");
    EXPECT_TRUE(host.atLogin);
    // The company file of the test server is read directly, which shows what the set-up wrote on
    // the other side of the connection.
    const std::string file = server.companyFile();
    EXPECT_EQ(sqlText(file, "SELECT v FROM settings WHERE k = 'company.name'"), "شركة الخادم");
    // The bare address is stored, although the address field held the whole link with the key in
    // it.
    EXPECT_EQ(sqlText(file, "SELECT v FROM settings WHERE k = 'cloud.url'"), server.url());
    EXPECT_EQ(sqlText(file, "SELECT v FROM settings WHERE k = 'cloud.company'"), testing::TestDataServer::kCompany);
    // Nobody ticked the option in this test: a set-up on the data server turns numbering per
    // terminal on by itself.
    EXPECT_EQ(sqlText(file, "SELECT v FROM settings WHERE k = 'sequences.per_terminal'"), "1");
    // Searches for the key anywhere inside any settings value, so a link stored whole would be
    // found too.
    EXPECT_EQ(sqlText(file, "SELECT COUNT(*) FROM settings WHERE v LIKE ?", {std::string("%") + testing::TestDataServer::kKey + "%"}),
              "0");
    const auto current = nlohmann::json::parse(*devicePreferences().text(kCurrentConnectionKey));
    EXPECT_EQ(current["mode"], "remote");
    // The stored connection follows the same rule: the link is taken apart, the address stands
    // alone and the key field is empty.
    EXPECT_EQ(current["baseUrl"], server.url());
    EXPECT_EQ(current["apiKey"], "");
}

}  // namespace
}  // namespace tesvar
