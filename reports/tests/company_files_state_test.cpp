// The company files screen's state over real folders and real company files, with the program's side (the
// registry, closing and opening a company, the dialogs) recorded: what the list shows, and each action's
// refusals and order of steps.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "accounting/tests/company_fixture.h"
#include "access/settings/settings_store.h"
#include "company/opening/company_open.h"
#include "company/restore/restore_job.h"
#include "company/testing/company_host.h"
#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/schema/schema.h"
#include "reports/files/company_files_state.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;

// Plays the program around the state: its hooks answer from these fields and record what they are
// asked to do. The hooks capture this and read the fields at the time of the call, so a test may
// change an answer after the state is built, but a Program must stay where it is and outlive the
// state that uses its hooks.
struct Program {
    testing::TempFolder folder;
    std::vector<DatabaseProfile> registry;
    std::optional<DatabaseProfile> open;
    // Calls in the order they came, which is what the tests compare. Toasts are kept apart, so
    // their order relative to the steps isn't recorded.
    std::vector<std::string> steps;
    std::vector<std::pair<std::string, bool>> toasts;
    bool confirmAnswer = true;
    bool workMayGo = true;
    bool rights = true;
    // No value stands for a cancelled dialog; the same holds for closeAnswer.
    std::optional<AddCompanyFileEntry> addAnswer;
    std::optional<std::pair<std::string, std::string>> closeAnswer;
    // The dates the close dialog was offered. That hook records no step, so this is its only
    // trace.
    std::pair<std::string, std::string> closePrefill;
    // Runs inside openCompany; a test replaces it with one that throws to make an opening fail.
    std::function<void(const DatabaseProfile&)> opener = [](const DatabaseProfile&) {};
    ToolRunResult closeResult{"الإقفال السنوي", "صافي ربح 1.00", true};
    // While empty, the close is offered for the last calendar year.
    std::string fiscalStart;

    CompanyFilesHooks hooks() {
        CompanyFilesHooks h;
        h.loadProfiles = [this] { return registry; };
        h.saveProfile = [this](const DatabaseProfile& p) {
            steps.push_back("register " + p.path);
            // Saving replaces the entry with the same identity and puts the new one at the end, so
            // saving twice leaves no duplicate.
            std::erase_if(registry, [&](const auto& r) { return r.identity() == p.identity(); });
            registry.push_back(p);
        };
        h.removeProfile = [this](const DatabaseProfile& p) {
            steps.push_back("remove " + p.identity());
            std::erase_if(registry, [&](const auto& r) { return r.identity() == p.identity(); });
        };
        h.openProfile = [this] { return open; };
        // Grants one key only: an action that tested a different right would be refused even with
        // rights set.
        h.hasPermission = [this](std::string_view key) { return rights && key == "files.manage"; };
        h.confirm = [this](const std::string& title, const std::string& message, const std::string& ok) {
            steps.push_back("confirm " + title + " | " + message + " | " + ok);
            return confirmAnswer;
        };
        h.askAddFile = [this](const AddCompanyFileEntry& prefill) {
            steps.push_back("add dialog «" + prefill.title + "» " + prefill.year + " «" + prefill.path + "»");
            return addAnswer;
        };
        h.askCloseYear = [this](const std::string& from, const std::string& to) {
            closePrefill = {from, to};
            return closeAnswer;
        };
        h.toast = [this](const std::string& text, bool error) { toasts.emplace_back(text, error); };
        h.leaveOpenWork = [this] {
            steps.push_back("leave open work");
            return workMayGo;
        };
        h.fileExists = [](const std::string& path) { return fs::is_regular_file(path); };
        // The real check on the real file. It returns nothing, so it refuses by throwing, and the
        // state has to turn that into a toast.
        h.checkFile = [](const std::string& path) { checkRestoreCandidate(path, kCoreSchemaVersion); };
        h.closeCompany = [this] {
            steps.push_back("close company");
            open.reset();
        };
        h.openCompany = [this](const DatabaseProfile& p) {
            // The step is recorded before the attempt and the company is set after it. When the
            // opener throws, the step stays and open remains empty from closeCompany.
            steps.push_back("open " + p.path);
            opener(p);
            open = p;
        };
        h.closeYear = [this](const std::string& from, const std::string& to) {
            steps.push_back("close year " + from + " → " + to);
            return closeResult;
        };
        h.reloadSettings = [this] { steps.push_back("reload settings"); };
        h.fiscalStart = [this] { return fiscalStart; };
        // A fixed day and year, so the results don't depend on the clock. The close cases are
        // built around this date.
        h.today = [] { return std::string("2026-03-10"); };
        h.calendarYear = [] { return std::int64_t{2026}; };
        return h;
    }
    // A real company file of this program in the folder.
    std::string companyFile(const std::string& name) {
        // The database is closed before it is copied, because an open one may still hold changes
        // outside its main file. copy_file fails on an existing target, so a name can be used once
        // per folder.
        testing::CompanyFile made;
        made.db().close();
        const std::string path = (folder.path() / name).string();
        fs::copy_file(made.path(), path);
        return path;
    }
    std::string otherFile(const std::string& name, const std::string& content) {
        const std::string path = (folder.path() / name).string();
        // The stream is a temporary, so the content is flushed and the file closed by the end of
        // this statement.
        std::ofstream(path) << content;
        return path;
    }
};

std::string rowsText(const CompanyFilesState& state) {
    std::string out;
    for (const auto& r : state.rows())
        out += r.position + " " + r.title + " | " + r.year + " | " + fs::path(r.database).filename().string() + " | " + r.mode +
               (r.current ? " | current" : "") + (r.unregistered ? " | found" : "") + (r.canOpen ? " | open" : "") +
               (r.canRemove ? " | remove" : "") + "\n";
    return out;
}

// Four files lie in the folder. Two are registered, "zeta.db" is found beside the open one, and
// "main-mirror.db" must not appear at all. Registered entries keep the registry's order and found
// ones follow; a found file can be opened but not removed, since it has no entry to remove.
TEST(CompanyFilesState, TheListShowsRegisteredThenFoundFiles) {
    Program program;
    const std::string current = program.companyFile("main.db");
    const std::string year = program.companyFile("منشأتي 2025.db");
    program.companyFile("zeta.db");
    program.companyFile("main-mirror.db");
    program.registry = {{.path = current, .title = "الرئيسي", .year = 2026},
                        {.path = year},
                        {.mode = DbMode::remote, .baseUrl = "https://db.test", .company = "acme", .title = "قاعدة المنشأة"}};
    program.open = program.registry[0];
    CompanyFilesState state(program.hooks());
    EXPECT_TRUE(state.busy()) << "the screen opens busy";
    state.loadCompanyFiles();
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(rowsText(state),
              "1 الرئيسي — السنة 2026 | 2026 | main.db | على هذا الجهاز (مستقل) | current\n"
              "2 منشأتي 2025 | 2025 | منشأتي 2025.db | على هذا الجهاز (مستقل) | open | remove\n"
              "3 قاعدة المنشأة | — | db.test | خادم أو دومين (REST API) | open | remove\n"
              "4 zeta | — | zeta.db | على هذا الجهاز (مستقل) | found | open\n");
    EXPECT_FALSE(state.yearCloseOffered()) << "a file rolls into a new year file instead";

    // Removing takes the entry off the list only: the file is found again beside the open one.
    state.removeCompanyFile(state.files()[1]);
    // The file itself stays on disk. Its row moves from position 2 to 4, now marked as found and
    // without the remove action, and the other rows are renumbered.
    EXPECT_TRUE(fs::exists(year));
    EXPECT_EQ(rowsText(state),
              "1 الرئيسي — السنة 2026 | 2026 | main.db | على هذا الجهاز (مستقل) | current\n"
              "2 قاعدة المنشأة | — | db.test | خادم أو دومين (REST API) | open | remove\n"
              "3 zeta | — | zeta.db | على هذا الجهاز (مستقل) | found | open\n"
              "4 منشأتي 2025 | 2025 | منشأتي 2025.db | على هذا الجهاز (مستقل) | found | open\n");
    // The current file and a found one are not removed.
    const auto before = program.registry;
    // Index 0 is the open file and index 2 is "zeta.db" after the reload, so neither call may
    // shrink the registry.
    state.removeCompanyFile(state.files()[0]);
    state.removeCompanyFile(state.files()[2]);
    EXPECT_EQ(program.registry.size(), before.size());
}

// Each case types a path into the add dialog and expects either a registered file or one error
// toast with an unchanged registry. The refusals go from no file, through a file that is no
// database and a database without this program's tables, to a company file whose schema version is
// one above kCoreSchemaVersion, the smallest step that counts as newer.
TEST(CompanyFilesState, AddingChecksTheFileFirst) {
    struct Case {
        const char* name;
        std::function<std::string(Program&)> path;  // the typed path
        std::string year;
        std::optional<std::string> refusal;  // none: registered
        // Read only when there is no refusal. "abc" ends as 2026, the year given by the
        // calendarYear hook.
        std::int64_t registeredYear = 0;
    };
    const std::vector<Case> cases{
        {"a company file, year as typed", [](Program& p) { return p.companyFile("a.db"); }, "2024", std::nullopt, 2024},
        {"a year that is no number is this year", [](Program& p) { return p.companyFile("b.db"); }, "abc", std::nullopt, 2026},
        {"no file at the path", [](Program& p) { return (p.folder.path() / "new.db").string(); }, "2026",
         std::string("الملف غير موجود: ")},
        {"not a database", [](Program& p) { return p.otherFile("notes.db", "plain text"); }, "2026",
         std::string(restore_texts::kNotDatabase)},
        {"a database of another program", [](Program& p) {
             const std::string path = (p.folder.path() / "other.db").string();
             LocalDatabase db(path);
             db.open();
             db.execute("CREATE TABLE t (x)");
             db.close();
             return path;
         }, "2026", std::string(restore_texts::kNotTesvar)},
        {"a newer schema", [](Program& p) {
             const std::string path = p.companyFile("newer.db");
             LocalDatabase db(path);
             db.open();
             db.execute("UPDATE app_meta SET v = ? WHERE k = 'schema_version'", {std::to_string(kCoreSchemaVersion + 1)});
             db.close();
             return path;
         }, "2026", std::string(restore_texts::kNewer)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Program per case brings its own folder and registry, so the cases can't affect
        // each other.
        Program program;
        CompanyFilesState state(program.hooks());
        state.loadCompanyFiles();
        const std::string path = c.path(program);
        // The blanks around title and path are deliberate: the registered entry must hold both
        // trimmed, or the path wouldn't match the file.
        program.addAnswer = AddCompanyFileEntry{" سنة ", c.year, "  " + path + " "};
        state.addCompanyFile();
        // The dialog is offered with the current year and nothing else filled in.
        EXPECT_EQ(program.steps.front(), "add dialog «» 2026 «»");
        if (c.refusal) {
            EXPECT_TRUE(program.registry.empty());
            ASSERT_EQ(program.toasts.size(), 1u);
            // Only the missing-file message ends with the path, which is known once the case has
            // run, so it is appended here. The other refusals must match whole.
            EXPECT_EQ(program.toasts[0].first, *c.refusal + (c.refusal->rfind("الملف غير موجود", 0) == 0 ? path : ""));
            EXPECT_TRUE(program.toasts[0].second);
        } else {
            ASSERT_EQ(program.registry.size(), 1u);
            EXPECT_EQ(program.registry[0].path, path);
            EXPECT_EQ(program.registry[0].title, "سنة");
            EXPECT_EQ(program.registry[0].year, c.registeredYear);
            EXPECT_EQ(state.files().size(), 1u) << "the list is loaded again";
        }
    }
    // Cancelled, or a blank path: nothing happens.
    Program program;
    CompanyFilesState state(program.hooks());
    // addAnswer is still empty here, which is the cancelled dialog. The second call has a title
    // and a year, so the blank path alone must stop it.
    state.addCompanyFile();
    program.addAnswer = AddCompanyFileEntry{"x", "2026", "   "};
    state.addCompanyFile();
    EXPECT_TRUE(program.registry.empty());
    EXPECT_TRUE(program.toasts.empty());
}

// Shows the full order of a successful switch. Nothing is changed before both the confirmation and
// the open work have agreed, and the found file is registered before the current company is
// closed.
TEST(CompanyFilesState, OpeningAFoundFileRegistersItThenSwitches) {
    Program program;
    const std::string current = program.companyFile("main.db");
    const std::string found = program.companyFile("branch.db");
    program.registry = {{.path = current, .title = "الرئيسي"}};
    program.open = program.registry[0];
    CompanyFilesState state(program.hooks());
    state.loadCompanyFiles();
    ASSERT_EQ(state.files().size(), 2u);
    // Not even the confirmation is asked, so no step is recorded.
    state.openCompanyFile(state.files()[0]);  // the open file: nothing
    EXPECT_TRUE(program.steps.empty());

    state.openCompanyFile(state.files()[1]);
    const std::vector<std::string> expected{
        "confirm فتح ملف | سيُغلق الملف الحالي ويُفتح «branch»، ويُطلب تسجيل الدخول من جديد. | إتصال",
        "leave open work", "register " + found, "close company", "open " + found};
    EXPECT_EQ(program.steps, expected);
    // Busy stays set after a success, unlike after a refused or failed switch, where the user
    // remains on this screen and it must be cleared.
    EXPECT_TRUE(state.busy()) << "the program goes to the sign-in of the other file";
}

// Every case stops before "close company", so the open company is never touched. The file is
// therefore checked after the open work is let go but before anything is closed.
TEST(CompanyFilesState, RefusedSwitchesLeaveTheCompanyOpen) {
    struct Case {
        const char* name;
        std::function<void(Program&, std::string&)> prepare;
        std::vector<std::string> steps;  // after the confirmation
        // Empty means that the toast isn't compared, not that none is expected.
        std::string toast;
    };
    const std::vector<Case> cases{
        {"the confirmation declined", [](Program& p, std::string&) { p.confirmAnswer = false; }, {}, ""},
        {"open work stays", [](Program& p, std::string&) { p.workMayGo = false; }, {"leave open work"}, ""},
        {"the file is damaged", [](Program& p, std::string& path) {
             // The text starts like an SQLite header but has filler bytes behind it, so the file
             // exists and still can't be read as a database.
             std::ofstream(path, std::ios::trunc) << "SQLite format 3" << std::string(200, '\x01');
         }, {"leave open work"}, ""},
        {"the file is gone", [](Program&, std::string& path) { fs::remove(path); }, {"leave open work"}, "الملف غير موجود: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program;
        const std::string current = program.companyFile("main.db");
        std::string other = program.companyFile("other.db");
        program.registry = {{.path = current}, {.path = other}};
        program.open = program.registry[0];
        CompanyFilesState state(program.hooks());
        state.loadCompanyFiles();
        // Runs after the list was loaded: the file is damaged or deleted while its row still looks
        // good, so only a check made at the time of opening can catch it.
        c.prepare(program, other);
        state.openCompanyFile(program.registry[1]);
        // Drops the first step, the confirmation, which is recorded even when declined; the range
        // needs at least that one step.
        std::vector<std::string> after(program.steps.begin() + 1, program.steps.end());
        EXPECT_EQ(after, c.steps);
        EXPECT_EQ(program.open->path, current);
        EXPECT_FALSE(state.busy());
        if (!c.toast.empty()) {
            ASSERT_FALSE(program.toasts.empty());
            EXPECT_EQ(program.toasts.back().first, c.toast + other);
        }
    }
}

// Here the failure comes after the current company was closed, so the way back is to open it
// again. Both files are registered already, which is why no "register" step appears.
TEST(CompanyFilesState, AFailedOpenShowsTheErrorAndReopensThePreviousCompany) {
    Program program;
    const std::string current = program.companyFile("main.db");
    const std::string other = program.companyFile("other.db");
    program.registry = {{.path = current}, {.path = other}};
    program.open = program.registry[0];
    program.opener = [&](const DatabaseProfile& p) {
        // Throws for the other file only; the reopening of the current one goes through the same
        // hook and must succeed.
        if (p.path == other) throw std::runtime_error("تعذّر فتح قاعدة البيانات");
    };
    CompanyFilesState state(program.hooks());
    state.loadCompanyFiles();
    state.openCompanyFile(program.registry[1]);
    const std::vector<std::string> expected{"leave open work", "close company", "open " + other, "open " + current};
    EXPECT_EQ(std::vector<std::string>(program.steps.begin() + 1, program.steps.end()), expected);
    // closeCompany emptied this, so the value proves that the reopening went through to its end.
    EXPECT_EQ(program.open->path, current);
    EXPECT_FALSE(state.busy());
    ASSERT_EQ(program.toasts.size(), 1u);
    EXPECT_EQ(program.toasts[0], std::make_pair(std::string("تعذّر فتح قاعدة البيانات"), true));
}

// All else is set up to let the actions through: a remote company is open, so its year can be
// closed, and both dialogs have answers. The missing right is thus the only possible reason for
// the refusals.
TEST(CompanyFilesState, EveryActionRetestsTheRight) {
    Program program;
    const std::string current = program.companyFile("main.db");
    const std::string other = program.companyFile("other.db");
    program.registry = {{.path = current}, {.path = other}};
    program.open = {.mode = DbMode::remote, .baseUrl = "https://db.test", .company = "acme"};
    program.rights = false;
    program.addAnswer = AddCompanyFileEntry{"x", "2026", other};
    program.closeAnswer = std::make_pair(std::string("2025-01-01"), std::string("2025-12-31"));
    CompanyFilesState state(program.hooks());
    state.loadCompanyFiles();
    state.addCompanyFile();
    state.removeCompanyFile(program.registry[1]);
    state.openCompanyFile(program.registry[1]);
    state.startYearCloseOnServer();
    // The add dialog records a step when it is asked, so an empty list shows that the right is
    // tested before the dialog appears.
    EXPECT_TRUE(program.steps.empty());
    // One toast for each of the four actions, so none is refused silently.
    ASSERT_EQ(program.toasts.size(), 4u);
    for (const auto& t : program.toasts) EXPECT_EQ(t, std::make_pair(std::string("لا تملك صلاحية إدارة قائمة الملفات"), true));
}

TEST(CompanyFilesState, TheYearCloseOfALinkedDatabase) {
    struct Case {
        const char* name;
        std::optional<std::pair<std::string, std::string>> answer;
        ToolRunResult result;
        std::vector<std::string> steps;
        std::vector<std::pair<std::string, bool>> toasts;
    };
    // Today is 2026-03-10 for all of these. An end date of 2026-03-11 is refused before the close
    // is called, while 2026-03-10 is accepted, so the last day itself may be closed; its dates are
    // typed with blanks and reach the hook trimmed. The false in the last result marks a refusal:
    // the settings are reloaded all the same, but the text is shown as an error.
    const std::vector<Case> cases{
        {"cancelled", std::nullopt, {}, {}, {}},
        {"bad dates", std::make_pair(std::string("2025-01-01"), std::string("31/12/2025")), {}, {},
         {{"اكتب تاريخي السنة بصيغة yyyy-MM-dd", true}}},
        {"tomorrow has not ended", std::make_pair(std::string("2026-01-01"), std::string("2026-03-11")), {}, {},
         {{"السنة لم تنتهِ بعد — أقفلها بعد انتهائها", true}}},
        {"today is closed", std::make_pair(std::string(" 2026-01-01 "), std::string("2026-03-10 ")),
         {"الإقفال السنوي", "صافي ربح 1.00", true}, {"close year 2026-01-01 → 2026-03-10", "reload settings"},
         {{"صافي ربح 1.00", false}}},
        {"a refusal shows as an error", std::make_pair(std::string("2025-01-01"), std::string("2025-12-31")),
         {"الإقفال السنوي", "السنة مقفلة مسبقاً بتاريخ 2025-12-31 — لم يتغيّر شيء.", false},
         {"close year 2025-01-01 → 2025-12-31", "reload settings"},
         {{"السنة مقفلة مسبقاً بتاريخ 2025-12-31 — لم يتغيّر شيء.", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program;
        program.open = {.mode = DbMode::remote, .baseUrl = "https://db.test", .company = "acme"};
        program.fiscalStart = "2020-07-01";
        program.closeAnswer = c.answer;
        program.closeResult = c.result;
        CompanyFilesState state(program.hooks());
        state.loadCompanyFiles();
        ASSERT_TRUE(state.yearCloseOffered());
        state.startYearCloseOnServer();
        // The offered period is the last fiscal year that has ended. With a start of 2020-07-01,
        // the year running on 2026-03-10 began on 2025-07-01, so the one before it is offered:
        // 2024-07-01 to 2025-06-30.
        EXPECT_EQ(program.closePrefill, std::make_pair(std::string("2024-07-01"), std::string("2025-06-30")));
        EXPECT_EQ(program.steps, c.steps);
        EXPECT_EQ(program.toasts, c.toasts);
        EXPECT_FALSE(state.busy());
    }
    // A failing close shows its text and clears busy.
    Program program;
    program.open = {.mode = DbMode::remote, .baseUrl = "https://db.test", .company = "acme"};
    program.closeAnswer = std::make_pair(std::string("2025-01-01"), std::string("2025-12-31"));
    CompanyFilesHooks hooks = program.hooks();
    // Replaces the recording hook with one that throws instead of returning a result, so the error
    // reaches the state as an exception.
    hooks.closeYear = [](const std::string&, const std::string&) -> ToolRunResult {
        throw ValidationError("حسابا الأرباح والخسائر ورأس المال غير معرّفين في الإعدادات");
    };
    CompanyFilesState state(std::move(hooks));
    state.loadCompanyFiles();
    state.startYearCloseOnServer();
    // No fiscal start is set in this Program, so the whole calendar year before 2026 is offered.
    EXPECT_EQ(program.closePrefill, std::make_pair(std::string("2025-01-01"), std::string("2025-12-31")));
    ASSERT_EQ(program.toasts.size(), 1u);
    EXPECT_EQ(program.toasts[0], std::make_pair(std::string("حسابا الأرباح والخسائر ورأس المال غير معرّفين في الإعدادات"), true));
    EXPECT_FALSE(state.busy());
}

// The switch through the real opening of a company: the other file becomes the host's company at the sign-in.
TEST(CompanyFilesState, SwitchingOpensTheOtherFileForReal) {
    Program program;
    const std::string current = program.companyFile("main.db");
    const std::string other = program.companyFile("other.db");
    testing::TestCompanyHost host(false);
    // The opening asks for the device's code and for the profile to be remembered; both are
    // answered in memory here.
    CompanyOpening opening;
    opening.readDeviceCode = [] { return std::string("AB12-CD34-EF56-7890-ABCD"); };
    std::vector<std::string> remembered;
    opening.rememberProfile = [&](const DatabaseProfile& p) { remembered.push_back(p.path); };
    openCompanyDatabase(host, DatabaseProfile{.path = current}, false, {}, opening);
    // Cleared after the first opening, so that finding it true at the end proves the switch set
    // it.
    host.atLogin = false;
    // Only the current file is registered. The other is found beside it, so the switch has to
    // register it on the way.
    program.registry = {{.path = current}};

    CompanyFilesHooks hooks = program.hooks();
    // Three hooks now work on the host instead of Program's own record; saving still goes to
    // program.registry, which is checked at the end.
    hooks.openProfile = [&] { return host.profile(); };
    hooks.closeCompany = [&] {
        // The gateway is taken out of the store before it is closed, so the store never hands out
        // one that is closing.
        auto gateway = host.store.gateway();
        host.store.setGateway(nullptr);
        closeAndRetireGateway(std::move(gateway));
    };
    hooks.openCompany = [&](const DatabaseProfile& p) { openCompanyDatabase(host, p, false, {}, opening); };
    CompanyFilesState state(std::move(hooks));
    state.loadCompanyFiles();
    ASSERT_EQ(state.files().size(), 2u);
    state.openCompanyFile(state.files()[1]);
    // Asserted before the pointer is followed, as is the gateway below.
    ASSERT_TRUE(host.profile());
    EXPECT_EQ(host.profile()->path, other);
    EXPECT_TRUE(host.atLogin);
    ASSERT_TRUE(host.store.gateway());
    // A query through the new gateway shows that it is really open, not merely set.
    EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM app_meta WHERE k = 'schema_version'"), 1);
    EXPECT_EQ(remembered.back(), other);
    EXPECT_EQ(program.registry.back().path, other) << "registered before it was opened";
    // Closes the database while its folder still exists: program is declared first and so is
    // destroyed last.
    closeAndRetireGateway(host.store.gateway());
}

}  // namespace
}  // namespace tesvar
