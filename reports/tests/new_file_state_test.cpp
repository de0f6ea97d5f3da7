// The files screen's two new-file actions through the real making of the files: the prefilled dialogs, the
// two profiles registered and the new file opened to the sign-in, the refusal of a linked database, and a
// failure told after its prefix with the open company left as it was. The dialogs' path rules offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <filesystem>
#include <fstream>

#include "accounting/tests/company_fixture.h"
#include "core/errors/errors.h"
#include "reports/closing/new_file_service.h"
#include "reports/files/company_files_state.h"
#include "reports/screens/company_files_screen.h"
#include "reports/tests/closing_ledger.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;

// Runs the real file-making functions against a company file on disk while everything around them
// is recorded or canned. The hooks read the fixture's members when they are called, so a test sets
// the open profile and the dialog answers first, then builds the state, loads the files and starts
// an action. What the action did is read back from one ordered list of registrations, closing and
// opening, from the toasts, and from the prefill each dialog was handed. The fixture has to
// outlive the state, since most hooks hold its address.
struct NewFilesProgram : ::testing::Test {
    testing::CompanyFile file;
    // Initialised from the company file, as is the open profile below, so the company file must
    // stay declared above both. New files land beside it.
    std::string folder = fs::path(file.path()).parent_path().string();
    std::vector<DatabaseProfile> registry;
    std::vector<std::string> steps;
    std::vector<std::pair<std::string, bool>> toasts;
    DatabaseProfile open{.mode = DbMode::shared, .path = file.path()};
    std::optional<NewYearFileEntry> yearAnswer;
    std::optional<NewCompanyFileEntry> fileAnswer;
    NewYearFileEntry yearPrefill;
    NewCompanyFileEntry filePrefill;

    NewFilesProgram() {
        testing::insertFirstRunChart(file.db());
        testing::writeLedgerL1(file.db());
    }
    CompanyFilesHooks hooks() {
        CompanyFilesHooks h;
        h.loadProfiles = [this] { return registry; };
        // Saved profiles go back into the list that loading returns, so a later load sees them. It
        // starts empty: the open company is itself unregistered at first.
        h.saveProfile = [this](const DatabaseProfile& p) {
            steps.push_back("register «" + p.title + "» " + std::to_string(p.year) + " " + fs::path(p.path).filename().string());
            registry.push_back(p);
        };
        h.openProfile = [this] { return std::optional<DatabaseProfile>(open); };
        h.hasPermission = [](std::string_view key) { return key == "files.manage"; };
        h.toast = [this](const std::string& text, bool error) { toasts.emplace_back(text, error); };
        h.fileExists = [](const std::string& path) { return fs::exists(path); };
        h.closeCompany = [this] { steps.push_back("close company"); };
        h.openCompany = [this](const DatabaseProfile& p) { steps.push_back("open " + fs::path(p.path).filename().string()); };
        h.companyName = [] { return std::string("متجر النور"); };
        h.currentFiscalYear = [] { return std::optional<std::int64_t>(2025); };
        h.askNewYearFile = [this](const NewYearFileEntry& prefill, std::function<std::string(std::int64_t)> pathFor) {
            yearPrefill = prefill;
            // Asks for a year other than the prefilled one, which shows that the path is worked
            // out from the year passed in, with the open file's folder and the company's name.
            EXPECT_EQ(pathFor(2030), folder + "/متجر النور 2030.db");
            return yearAnswer;
        };
        h.askNewCompanyFile = [this](const NewCompanyFileEntry& prefill, std::function<std::string(const std::string&)>) {
            filePrefill = prefill;
            return fileAnswer;
        };
        // The real roll-over on the fixture's ledger, so a refusal comes from the service itself
        // and a success leaves a file on disk.
        h.createYearFile = [this](const YearRollover& r) { return createYearFile(file.db(), file.context(), r); };
        h.createCompanyFile = [this](const std::string& path, const NewFileOptions& o) {
            return createCompanyFile(file.db(), file.context(), path, o, 1, "2026-02-01");
        };
        return h;
    }
};

TEST_F(NewFilesProgram, TheNextYearIsMadeRegisteredAndOpenedToTheSignIn) {
    // The spaces around the path are deliberate: the file is looked for below under the path
    // without them.
    yearAnswer = NewYearFileEntry{"2026", "  " + folder + "/متجر النور 2026.db  ", true};
    CompanyFilesState state(hooks());
    state.loadCompanyFiles();
    EXPECT_TRUE(state.newFilesOffered());
    state.startNewFiscalYear();
    EXPECT_EQ(yearPrefill.year, "2026");
    EXPECT_EQ(yearPrefill.path, folder + "/متجر النور 2026.db");
    EXPECT_TRUE(yearPrefill.lockEndedYear);
    // The order matters: both profiles are registered before the company is closed, and opening
    // comes last. The open profile carries no title or year here, so its entry gets a title made
    // from the current fiscal year, 2025.
    EXPECT_EQ(steps, (std::vector<std::string>{"register «قاعدة بيانات السنة 2025» 2025 company.db",
                                               "register «قاعدة بيانات السنة 2026» 2026 متجر النور 2026.db",
                                               "close company", "open متجر النور 2026.db"}));
    EXPECT_TRUE(fs::exists(folder + "/متجر النور 2026.db"));
    EXPECT_EQ(registry.back().mode, DbMode::shared);
    ASSERT_FALSE(toasts.empty());
    EXPECT_FALSE(toasts.back().second);
}

TEST_F(NewFilesProgram, ARefusedRollOverIsToldAfterItsPrefixAndNothingSwitches) {
    // The file is written and its stream closed in a scope of its own, so it is on disk before the
    // roll-over looks at the path.
    const std::string path = folder + "/taken.db";
    { std::ofstream(path) << "x"; }
    yearAnswer = NewYearFileEntry{"2026", path, true};
    CompanyFilesState state(hooks());
    state.loadCompanyFiles();
    state.startNewFiscalYear();
    // Not even the open company is registered: the failure comes before the first registration.
    EXPECT_TRUE(steps.empty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0], (std::pair<std::string, bool>{"تعذّر ترحيل السنة: ملف السنة 2026 موجود مسبقاً: " + path, true}));
    // A failure must release the busy state too.
    EXPECT_FALSE(state.busy());
}

TEST_F(NewFilesProgram, ABranchFileKeepsTheYearAndTakesTheTypedName) {
    // With a title and year of its own, the open company is registered under them, and the branch
    // takes the same 2025 rather than the next year.
    open.year = 2025;
    open.title = "الرئيسي";
    fileAnswer = NewCompanyFileEntry{" فرع جدة ", folder + "/jeddah.db", NewFileOptions{}};
    CompanyFilesState state(hooks());
    state.loadCompanyFiles();
    state.startNewCompanyFile();
    EXPECT_EQ(filePrefill.name, "متجر النور — فرع جديد");
    EXPECT_EQ(filePrefill.path, folder + "/متجر النور — فرع جديد.db");
    EXPECT_TRUE(filePrefill.options.copyPartners && filePrefill.options.copyUsers);
    EXPECT_FALSE(filePrefill.options.carryBalances || filePrefill.options.carryStock);
    EXPECT_EQ(steps, (std::vector<std::string>{"register «الرئيسي» 2025 company.db", "register «فرع جدة» 2025 jeddah.db",
                                               "close company", "open jeddah.db"}));
}

TEST_F(NewFilesProgram, ALinkedDatabaseGetsNoBranchFile) {
    open = DatabaseProfile{.mode = DbMode::remote, .baseUrl = "https://127.0.0.1:1", .company = "c"};
    CompanyFilesState state(hooks());
    state.loadCompanyFiles();
    EXPECT_FALSE(state.newFilesOffered());
    // Started although it is not offered, because the action has to refuse by itself. The refusal
    // is the single toast.
    state.startNewCompanyFile();
    EXPECT_EQ(toasts, (std::vector<std::pair<std::string, bool>>{{"الملف الجديد متاح للملفات المحلية والمشتركة", true}}));
}

// As the user types: the text changes and the edit is reported.
void type(QLineEdit* field, const char* text) {
    field->setText(QString::fromUtf8(text));
    // In Qt, setText emits textChanged but not textEdited, so the signal a keystroke would send is
    // raised by hand.
    Q_EMIT field->textEdited(field->text());
}

TEST(NewFileDialogs, ThePathFollowsTheYearAndTheNameUntilItIsTypedByHand) {
    NewFiscalYearDialog year({"2026", "/f/a 2026.db", true}, [](std::int64_t y) { return "/f/a " + std::to_string(y) + ".db"; });
    type(year.yearField(), "2031");
    EXPECT_EQ(year.pathField()->text().toStdString(), "/f/a 2031.db");
    year.lockSwitch()->setChecked(false);
    EXPECT_FALSE(year.entry().lockEndedYear);

    NewCompanyFileDialog branch({"ب", "/f/ب.db", {}}, [](const std::string& n) { return "/f/" + n + ".db"; });
    type(branch.nameField(), "بج");
    EXPECT_EQ(branch.pathField()->text().toStdString(), "/f/بج.db");
    // Editing the path ends the following: the name typed next would give /f/بجد.db, but /g/x.db
    // stays.
    type(branch.pathField(), "/g/x.db");
    type(branch.nameField(), "بجد");
    EXPECT_EQ(branch.pathField()->text().toStdString(), "/g/x.db") << "typed by hand, the path stays";
    branch.stockSwitch()->setChecked(true);
    EXPECT_TRUE(branch.entry().options.carryStock);
}

}  // namespace
}  // namespace tesvar
