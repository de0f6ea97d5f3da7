// The program's ends while a screen's load or save still runs on the background workers: closing its tab,
// signing out, opening another company and closing the window, each with the doctor's workspace, the claims
// workspace or the documents list open in the shell and its job held inside the company file until the end has
// happened. Nothing crashes (the memory checker build reads nothing freed) and the job writes nothing into the
// company that is open after it. And a job held until a test's own teardown ends before the test's company
// folder goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QThread>

#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>

#include "access/audit/audit_log.h"
#include "access/context/service_context.h"
#include "app/screens/registered_screens.h"
#include "app/screens/shell/home_shell.h"
#include "app/screens/shell/home_shell_page.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "app/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/test_gate.h"
#include "health/common/health_context.h"
#include "health/common/health_session.h"
#include "health/visits/screens/visit_screens.h"
#include "health/visits/visit_service.h"
#include "ui/shell/screen_registry.h"
#include "ui/testing/background_work.h"
#include "ui/testing/qt_application.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {
namespace {

using testing::waitUntil;

bool onBackgroundWorker() { return QThread::currentThread() != QCoreApplication::instance()->thread(); }

// A company file whose reads on a background worker wait at a gate once one is set, and whose write of a
// statement beginning with `heldWrite` on a worker waits at a gate once it has been made. What runs on the UI
// thread is never held.
class HeldGateway : public LocalDatabase {
public:
    using LocalDatabase::LocalDatabase;

    void holdWorkerReads(std::shared_ptr<testing::TestGate> gate) {
        std::lock_guard l(m_);
        reads_ = std::move(gate);
    }
    void holdAfterWorkerWrite(std::string start, std::shared_ptr<testing::TestGate> gate) {
        std::lock_guard l(m_);
        heldWrite_ = std::move(start);
        writes_ = std::move(gate);
    }
    Rows query(std::string_view sql, const ::tesvar::Args& args = {}) override {
        if (auto gate = gateOf(reads_); gate && onBackgroundWorker()) gate->pass();
        return LocalDatabase::query(sql, args);
    }
    std::int64_t execute(std::string_view sql, const ::tesvar::Args& args = {}) override {
        const std::int64_t result = LocalDatabase::execute(sql, args);
        std::shared_ptr<testing::TestGate> gate;
        {
            std::lock_guard l(m_);
            if (writes_ && sql.starts_with(heldWrite_)) gate = writes_;
        }
        if (gate && onBackgroundWorker()) gate->pass();
        return result;
    }

private:
    std::shared_ptr<testing::TestGate> gateOf(const std::shared_ptr<testing::TestGate>& gate) {
        std::lock_guard l(m_);
        return gate;
    }
    std::mutex m_;  // guards the gates and heldWrite_
    std::shared_ptr<testing::TestGate> reads_;
    std::shared_ptr<testing::TestGate> writes_;
    std::string heldWrite_;
};

// The rows of every table of a company file, read through a connection of its own.
std::map<std::string, std::int64_t> tableRowsOf(const std::string& path) {
    LocalDatabase reader(path, {.separateConnection = true});
    reader.open();
    std::map<std::string, std::int64_t> out;
    for (const Row& t : reader.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
        const std::string table = t.text("name");
        bool plain = !table.empty();  // names from the file's own catalogue, checked before they go into SQL
        for (char c : table) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (plain) out[table] = queryInt(reader, "SELECT COUNT(*) FROM " + table);
    }
    reader.close();
    return out;
}

enum class ProgramEnd { closeTab, signOut, otherCompany, closeWindow };

// One company opened as the program opens it, signed in as its manager, with the shell in its window.
struct ProgramWithShell {
    testing::NewCompany company;
    AppState state;
    std::weak_ptr<HeldGateway> gateway;
    std::unique_ptr<HomeShellPage> window;
    std::int64_t visitId = 0;

    static CompanyOpening quiet(CompanyOpening o) {
        o.indexUpkeep = [](const std::shared_ptr<DataGateway>&, int) {};  // no worker of its own beside the screen's
        return o;
    }
    ProgramWithShell() {
        std::filesystem::copy_file(testing::newCompanyTemplate(), company.profile().path);
        CompanyOpening opening = quiet(company.opening());
        opening.gatewayFor = [this](const DatabaseProfile& profile) {
            std::shared_ptr<HeldGateway> made(new HeldGateway(profile.path));
            gateway = made;
            return made;
        };
        openCompanyDatabase(state, company.profile(), true, testing::newCompanyValues(), opening);
        registerScreens(state);
        EXPECT_EQ(signInToApp(state, "admin", testing::kManagerPassword), std::nullopt);
        DataGateway& db = *state.settingsStore().gateway();
        const std::int64_t patient = db.execute("INSERT INTO patients (file_no, name) VALUES ('1001', 'منى أحمد')");
        const std::int64_t doctor = db.execute("INSERT INTO doctors (name) VALUES ('د. سالم')");
        visitId = db.execute("INSERT INTO visits (patient_id, doctor_id, visit_date, status) VALUES (?, ?, date('now'), 'in_progress')",
                             {patient, doctor});
        window = std::make_unique<HomeShellPage>(state, [this] { return state.user(); }, nullptr);
        window->show();
        tesvar::finishBackgroundWork();  // the shell's own first loads
    }
    ~ProgramWithShell() {
        window.reset();
        tesvar::finishBackgroundWork();
        closeCompany(state);
    }
    HomeShell* shell() const { return window ? window->findChild<HomeShell*>() : nullptr; }
    std::shared_ptr<HeldGateway> held() const { return gateway.lock(); }
    void openTab(TabViewFactory view) { shell()->openHomeTab("held", "الشاشة", "#2f6f8f", std::move(view)); }

    // Ends the way the user chose; returns the file of the company the program holds afterwards.
    std::string end(ProgramEnd how) {
        switch (how) {
        case ProgramEnd::closeTab:
            shell()->state().closeActiveTab();
            return company.profile().path;
        case ProgramEnd::signOut:
            signOut(state);  // the window follows the stage: the shell and its tabs go
            return company.profile().path;
        case ProgramEnd::otherCompany: {
            const DatabaseProfile other{.path = company.folder.file("other.db"), .title = "شركة أخرى"};
            std::filesystem::copy_file(testing::newCompanyTemplate(), other.path);
            openCompanyDatabase(state, other, true, testing::newCompanyValues(), quiet(company.opening()));
            return other.path;
        }
        case ProgramEnd::closeWindow:
            closeCompany(state);
            window.reset();
            return company.profile().path;
        }
        return {};
    }
};

struct HeldScreen {
    const char* name;
    bool writes;  // a save: its audit row follows the notes it wrote
    // Opens the screen in the shell with its job held inside the company file; returns once it is held there.
    std::function<void(ProgramWithShell&, const std::shared_ptr<testing::TestGate>&)> openHeld;
};

void openRegisteredHeld(ProgramWithShell& p, const std::shared_ptr<testing::TestGate>& gate, ScreenRef ref) {
    p.held()->holdWorkerReads(gate);
    p.openTab([ref] { return screenRegistry().build(ref); });
    ASSERT_TRUE(waitUntil([&] { return gate->reached() > 0; }));
}

const std::vector<HeldScreen>& heldScreens() {
    static const std::vector<HeldScreen> all = {
        {"the doctor's workspace loading", false,
         [](ProgramWithShell& p, const std::shared_ptr<testing::TestGate>& gate) {
             const std::optional<Visit> visit = VisitService(healthContextFor(p.state)).visitById(p.visitId);
             ASSERT_TRUE(visit);
             p.held()->holdWorkerReads(gate);
             p.openTab([&p, visit = *visit] { return new VisitWorkspace(healthContextFor(p.state), visit, {}); });
             ASSERT_TRUE(waitUntil([&] { return gate->reached() > 0; }));
         }},
        {"the doctor's workspace saving its notes", true,
         [](ProgramWithShell& p, const std::shared_ptr<testing::TestGate>& gate) {
             const std::optional<Visit> visit = VisitService(healthContextFor(p.state)).visitById(p.visitId);
             ASSERT_TRUE(visit);
             auto made = std::make_shared<QPointer<VisitWorkspace>>();
             p.openTab([&p, made, visit = *visit] { return *made = new VisitWorkspace(healthContextFor(p.state), visit, {}); });
             ASSERT_TRUE(waitUntil([&] { return !made->isNull() && (*made)->running() == 0 && (*made)->state().patient(); }));
             VisitWorkspace* workspace = *made;
             auto* complaint = workspace->findChild<QPlainTextEdit*>(QStringLiteral("complaint"));
             ASSERT_TRUE(complaint);
             complaint->setPlainText(QStringLiteral("ألم في البطن"));
             // Held once the notes are written, before the save's audit row.
             p.held()->holdAfterWorkerWrite("UPDATE visits SET chief_complaint", gate);
             workspace->saveNotes();
             ASSERT_TRUE(waitUntil([&] { return gate->reached() > 0; }));
         }},
        {"the claims workspace loading", false,
         [](ProgramWithShell& p, const std::shared_ptr<testing::TestGate>& gate) { openRegisteredHeld(p, gate, {"InsuranceClaimsScreen", {}}); }},
        {"the documents list loading", false,
         [](ProgramWithShell& p, const std::shared_ptr<testing::TestGate>& gate) {
             openRegisteredHeld(p, gate, {"DocumentsList", {{"kind", "sale"}}});
         }},
    };
    return all;
}

TEST(ScreenJobsAtTheProgramsEnd, NoEndWithAJobInFlightCrashesOrWritesIntoTheCompanyOpenAfterIt) {
    testing::qtApplication();
    const std::vector<std::pair<ProgramEnd, const char*>> ends = {
        {ProgramEnd::closeTab, "closing its tab"}, {ProgramEnd::signOut, "signing out"}, {ProgramEnd::otherCompany, "opening another company"}, {ProgramEnd::closeWindow, "closing the window"}};
    for (const HeldScreen& screen : heldScreens()) {
        for (const auto& [how, endName] : ends) {
            SCOPED_TRACE(std::string(screen.name) + ", then " + endName);
            ProgramWithShell program;
            ASSERT_TRUE(program.shell());
            auto gate = std::make_shared<testing::TestGate>();
            screen.openHeld(program, gate);
            if (::testing::Test::HasFatalFailure()) {
                gate->open();
                return;
            }
            ASSERT_GT(UiDelivery::inFlight(), 0u) << "the screen's job is in flight";

            const std::string after = program.end(how);
            if (how == ProgramEnd::closeTab) {
                ASSERT_TRUE(program.shell());
                for (const ShellTab& tab : program.shell()->state().tabs()) EXPECT_NE(tab.key, "held") << "the tab went";
            } else {
                EXPECT_EQ(program.shell(), nullptr) << "the screen went with the end";
            }
            std::map<std::string, std::int64_t> expected = tableRowsOf(after);
            // With its tab closed or the user signed out, the company stays open: a save the user made before
            // leaving ends there, with its row.
            if ((how == ProgramEnd::closeTab || how == ProgramEnd::signOut) && screen.writes) ++expected["audit_log"];

            gate->open();
            tesvar::finishBackgroundWork();
            EXPECT_EQ(UiDelivery::inFlight(), 0u);
            EXPECT_EQ(tableRowsOf(after), expected) << "the job wrote into the company open after it";
        }
    }
}

// A job still held when a test's body ends: the test's company folder waits for it, and the job reads a
// company that is still there (the memory checker build shows nothing freed is read).
TEST(ScreenJobsAtTheTestsEnd, AJobHeldUntilTheTeardownEndsBeforeTheCompanyFolderGoes) {
    testing::qtApplication();
    auto outcome = std::make_shared<std::optional<bool>>();
    {
        std::shared_ptr<WorkerPool::Hold> hold;
        testing::NewCompany company;
        AppState state;
        company.open(state);
        struct ReleaseFirst {
            std::shared_ptr<WorkerPool::Hold>& hold;
            ~ReleaseFirst() {
                if (hold) hold->release();
            }
        };
        hold = WorkerPool::shared().holdJobs();
        const ServiceContext context = serviceContextFor(state);
        runInBackground<std::int64_t>(
            nullptr, [context] { return queryInt(context.db(), "SELECT COUNT(*) FROM users"); },
            [outcome](ActionOutcome<std::int64_t> o) { *outcome = o.ok() && o.value && *o.value > 0; });
        hold->waitHeld(1);
        ReleaseFirst release{hold};
        // The body ends here with the job in flight: released first, then the state, then the company's
        // folder, which waits for the job and its outcome.
    }
    setAuditGateway(nullptr);  // the company is gone with its folder
    EXPECT_EQ(UiDelivery::inFlight(), 0u);
    ASSERT_TRUE(outcome->has_value()) << "the outcome came back before the folder went";
    EXPECT_TRUE(**outcome) << "the job read the company whole";
}

}  // namespace
}  // namespace tesvar
