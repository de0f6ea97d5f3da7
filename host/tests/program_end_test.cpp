// The window closed while the program's start or a sign-in still runs, through the program's own start: the
// host's window filled by the application module as the program fills it, the boot on the background workers,
// the window's own close request. The job is held until the window has been closed: inside the company file
// (the opening of a company, an upgrade step, a sign-in) or before its first step on the workers (a sign-in
// just asked for). Nothing crashes (the memory checker build reads nothing freed), the window goes only once
// the job has stopped, the file opens afterwards, and an upgrade that was stopped goes on from the step after
// the last one it finished.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/app_module.h"
#include "app/state/app_state.h"
#include "app/tests/company_fixture.h"
#include "database/testing/earlier_companies.h"
#include "database/testing/test_gate.h"
#include "host/host_window.h"
#include "ui/testing/background_work.h"
#include "ui/testing/qt_application.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {
namespace {

using testing::waitUntil;

bool onBackgroundThread() { return QThread::currentThread() != QCoreApplication::instance()->thread(); }

// Where the company file holds a statement, shared by every gateway a program makes for it: a statement that
// `holdAfter` picks, run off the UI thread, waits at the gate once it has run (inside its transaction, when it
// is in one). Every version an upgrade step writes is noted.
class Holding {
public:
    void holdAfter(std::function<bool(std::string_view sql)> picks) {
        std::lock_guard l(m_);
        picks_ = std::move(picks);
    }
    std::vector<std::string> versionsWritten() const {
        std::lock_guard l(m_);
        return versions_;
    }
    void noteVersion(std::string version) {
        std::lock_guard l(m_);
        versions_.push_back(std::move(version));
    }
    void pass(std::string_view sql) {
        if (!onBackgroundThread()) return;
        {
            std::lock_guard l(m_);
            if (!picks_ || !picks_(sql)) return;
            picks_ = nullptr;  // the first such statement only
        }
        gate->pass();
    }

    const std::shared_ptr<testing::TestGate> gate = std::make_shared<testing::TestGate>();

private:
    mutable std::mutex m_;  // guards picks_ and versions_
    std::function<bool(std::string_view)> picks_;
    std::vector<std::string> versions_;
};

class HeldFile : public LocalDatabase {
public:
    HeldFile(std::string path, std::shared_ptr<Holding> holding) : LocalDatabase(std::move(path)), holding_(std::move(holding)) {}

    Rows query(std::string_view sql, const ::tesvar::Args& args = {}) override {
        Rows rows = LocalDatabase::query(sql, args);
        holding_->pass(sql);
        return rows;
    }
    std::int64_t execute(std::string_view sql, const ::tesvar::Args& args = {}) override {
        const std::int64_t result = LocalDatabase::execute(sql, args);
        if (sql == "UPDATE app_meta SET v = ? WHERE k = 'schema_version'" && !args.empty()) holding_->noteVersion(args.front().toText());
        holding_->pass(sql);
        return result;
    }
    void batch(const std::vector<SqlStatement>& statements) override {
        LocalDatabase::batch(statements);
        if (!statements.empty()) holding_->pass(statements.front().sql);
    }

private:
    std::shared_ptr<Holding> holding_;
};

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// The program as main() makes it: the host's window, filled by the application module, shown; the boot reads
// the test's company as the stored connection.
struct Program {
    explicit Program(testing::NewCompany& company) {
        BootDependencies boot;
        boot.loadCurrentConnection = [profile = company.profile()] { return profile; };
        boot.opening = company.opening();
        boot.opening.indexUpkeep = [](const std::shared_ptr<DataGateway>&, int) {};  // no worker of its own
        boot.opening.gatewayFor = [holding = holding](const DatabaseProfile& profile) {
            return std::make_shared<HeldFile>(profile.path, holding);
        };
        QWidget* root = createRootView(window.get(), {}, std::move(boot));
        window->setCentralWidget(root);
        state = window->findChild<AppState*>();
        window->show();
    }
    ~Program() {
        window.reset();
        finishBackgroundWork();
    }
    bool shown() const { return window && window->isVisible(); }
    // The window's own close button.
    void closeWindow() {
        window->close();
        QApplication::processEvents();
    }

    const std::shared_ptr<Holding> holding = std::make_shared<Holding>();
    std::unique_ptr<HostWindow> window = std::make_unique<HostWindow>();
    AppState* state = nullptr;
};

void signInAsTheManager(Program& program) {
    QWidget* login = program.window->findChild<QWidget*>("loginPage");
    ASSERT_TRUE(login);
    login->findChild<QLineEdit*>("loginUserName")->setText("admin");
    login->findChild<QLineEdit*>("loginPassword")->setText(QString::fromUtf8(testing::kManagerPassword));
    login->findChild<QPushButton*>("loginButton")->click();
}

// What holds the job: the company file's gate, or the workers' hold before the job's first step.
struct HeldJob {
    std::shared_ptr<testing::TestGate> gate;
    std::shared_ptr<WorkerPool::Hold> hold;
    void release() {
        if (gate) gate->open();
        if (hold) hold->release();
    }
};

struct Case {
    const char* name;
    bool earlierCompany;  // the file an earlier version made (at 89), which the opening upgrades
    // Runs the program up to the job and holds it there; returns what holds it.
    std::function<HeldJob(Program&)> holdJob;
    int versionAfterTheEnd;  // the file's schema version once the program has ended
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"the opening of a company, checking its tables", false,
         [](Program& p) {
             // Set before the first frame, when the boot begins.
             p.holding->holdAfter([](std::string_view sql) { return startsWith(sql, "SELECT (SELECT v FROM app_meta WHERE k = 'schema_version')"); });
             EXPECT_TRUE(waitUntil([&] { return p.holding->gate->reached() > 0; }));
             return HeldJob{p.holding->gate, nullptr};
         },
         kCoreSchemaVersion},
        {"the upgrade of an older company, inside the step that fills the ledger totals (90 of 134)", true,
         [](Program& p) {
             p.holding->holdAfter([](std::string_view sql) { return startsWith(sql, "DELETE FROM _ledger_totals"); });
             EXPECT_TRUE(waitUntil([&] { return p.holding->gate->reached() > 0; }));
             return HeldJob{p.holding->gate, nullptr};
         },
         90},
        {"a sign-in, reading the user", false,
         [](Program& p) {
             EXPECT_TRUE(waitUntil([&] { return p.state->stage() == AppStage::login; }));
             finishBackgroundWork();  // the login screen's own first load
             p.holding->holdAfter([](std::string_view sql) { return startsWith(sql, "SELECT"); });
             signInAsTheManager(p);
             EXPECT_TRUE(waitUntil([&] { return p.holding->gate->reached() > 0; }));
             return HeldJob{p.holding->gate, nullptr};
         },
         kCoreSchemaVersion},
        {"a sign-in just asked for, before its first step", false,
         [](Program& p) {
             EXPECT_TRUE(waitUntil([&] { return p.state->stage() == AppStage::login; }));
             finishBackgroundWork();
             auto hold = WorkerPool::shared().holdJobs();
             signInAsTheManager(p);
             hold->waitHeld(1);
             return HeldJob{nullptr, hold};
         },
         kCoreSchemaVersion},
    };
    return all;
}

int fileVersion(const std::string& path) {
    LocalDatabase reader(path, {.separateConnection = true});
    reader.open();
    const int version = readSchemaVersion(reader);
    reader.close();
    return version;
}

TEST(TheWindowClosedWhileTheStartOrASignInRuns, TheProgramEndsOnceTheJobStoppedAndTheFileOpensAfterwards) {
    testing::qtApplication();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        testing::NewCompany company;
        const std::string path = company.profile().path;
        if (c.earlierCompany) {
            const std::vector<testing::EarlierCompany> earlier = testing::earlierCompanies();
            ASSERT_EQ(earlier.front().version, 89);
            testing::writeEarlierCompanyFile(earlier.front(), path);
        } else {
            std::filesystem::copy_file(testing::newCompanyTemplate(), path);
        }
        {
            HeldJob job;
            auto program = std::make_unique<Program>(company);
            ASSERT_TRUE(program->state);
            // As the window goes: a job still held then meets what its end has left of the program.
            QObject::connect(program->state, &QObject::destroyed, [&job] { job.release(); });
            job = c.holdJob(*program);
            if (::testing::Test::HasFailure()) {
                job.release();
                return;
            }

            program->closeWindow();
            ASSERT_TRUE(waitUntil([&] { return !program->shown() || program->state->stage() == AppStage::ending; }));
            EXPECT_TRUE(program->shown()) << "the window stays until the job has stopped";
            if (program->shown()) {
                EXPECT_EQ(program->state->stage(), AppStage::ending);
                // A second close while the end waits changes nothing.
                program->closeWindow();
                EXPECT_TRUE(program->shown()) << "the window waits for the job";
                job.release();
                EXPECT_TRUE(waitUntil([&] { return !program->shown(); })) << "the program ended once the job stopped";
                EXPECT_EQ(program->state->settingsStore().gateway(), nullptr) << "the company was closed";
            }
            program.reset();  // as main() returns
            job.release();
            finishBackgroundWork();
        }
        EXPECT_EQ(fileVersion(path), c.versionAfterTheEnd) << "the file as its last finished step left it";

        // The next start opens the file: an upgrade that was stopped goes on from the step after it.
        Program again(company);
        ASSERT_TRUE(waitUntil([&] { return again.state->stage() == AppStage::login; })) << appStageText(again.state->stage());
        const std::vector<std::string> steps = again.holding->versionsWritten();
        if (c.versionAfterTheEnd < kCoreSchemaVersion) {
            ASSERT_FALSE(steps.empty());
            EXPECT_EQ(steps.front(), std::to_string(c.versionAfterTheEnd + 1));
            EXPECT_EQ(steps.back(), std::to_string(kCoreSchemaVersion));
        } else {
            EXPECT_TRUE(steps.empty());
        }
        EXPECT_EQ(fileVersion(path), kCoreSchemaVersion);
        again.closeWindow();
        EXPECT_TRUE(waitUntil([&] { return !again.shown(); }));
    }
}

}  // namespace
}  // namespace tesvar
