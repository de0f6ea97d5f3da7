#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "core/testing/temp_folder.h"

namespace tesvar {
namespace {

void ensureApplication() {
    static int argc = 1;
    static char name[] = "host_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Starts the real program offscreen on its own application folder and waits for a stage line on stderr.
class ProgramStart : public ::testing::Test {
protected:
    bool runUntil(const std::string& line, int timeoutMs = 60000) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TESVAR_HOME", QString::fromStdString(home.path().string()));
        env.remove("TESVAR_TEST");  // the program as a user runs it, with its own key files in TESVAR_HOME
        program.setProcessEnvironment(env);
        program.start(TESVAR_PROGRAM, {});
        if (!program.waitForStarted(10000)) return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            program.waitForReadyRead(200);
            log += program.readAllStandardError().toStdString();
            if (log.find(line) != std::string::npos) return true;
            if (program.state() == QProcess::NotRunning) return false;
        }
        return false;
    }
    void TearDown() override {
        program.terminate();
        program.waitForFinished(10000);
    }

    testing::TempFolder home;
    QProcess program;
    std::string log;
};

// --version answers on a computer without a display (a server, a terminal over ssh): the version on standard
// output, and no window, folder or file made.
TEST_F(ProgramStart, VersionIsPrintedWithoutADisplay) {
    ensureApplication();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TESVAR_TEST"}) env.remove(name);
    env.insert("TESVAR_HOME", QString::fromStdString((home.path() / "home").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((home.path() / "data").string()));
    program.setProcessEnvironment(env);
    program.start(TESVAR_PROGRAM, {"--version"});
    ASSERT_TRUE(program.waitForFinished(60000)) << "still running";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), std::string("tesvar ") + TESVAR_PROGRAM_VERSION + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "the program made files";
}

TEST_F(ProgramStart, WithNothingStoredItGoesToTheWizard) {
    ensureApplication();
    EXPECT_TRUE(runUntil("tesvar: stage AppStage.setup")) << log;
}

TEST_F(ProgramStart, AStoredNewCompanyFileIsCreatedWithItsSchemaAndTheLoginStageReached) {
    ensureApplication();
    const std::string company = (home.path() / "Documents" / "Tesvar" / "Tesvar.db").string();
    nlohmann::ordered_json profile = {{"title", "شركتي"}, {"year", 0}, {"mode", "local"}, {"path", company}};
    nlohmann::ordered_json prefs = {{"kavio.connection", profile.dump()}};
    std::ofstream(home.path() / "preferences.json") << prefs.dump();
    ASSERT_TRUE(runUntil("tesvar: stage AppStage.login")) << log;
    LocalDatabase db(company, {.separateConnection = true});
    db.open();
    EXPECT_EQ(queryScalar(db, "SELECT v FROM app_meta WHERE k = 'schema_version'")->toText(), std::to_string(kCoreSchemaVersion));
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"), 276);  // the payers' questions to claims, the ledger and best sellers totals, each item's documents, the documents' rate groups, the patients' and pilgrims' text indexes and the partners' and documents' trigram lists among them
    // First-day data: the administrator who can sign in, the chart of accounts and the company name.
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM users WHERE username = 'admin' AND is_active = 1"), 1);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM accounts"), 66);
    EXPECT_EQ(queryScalar(db, "SELECT v FROM settings WHERE k = 'company.name'")->toText(), "شركتي");
}

TEST_F(ProgramStart, AStoredExistingFileIsOpenedWithoutSeeding) {
    ensureApplication();
    const std::string company = (home.path() / "old.db").string();
    {
        LocalDatabase db(company, {.separateConnection = true});
        db.open();
        db.execute("CREATE TABLE keep_me (x INTEGER)");
    }
    nlohmann::ordered_json profile = {{"title", "قديمة"}, {"year", 0}, {"mode", "local"}, {"path", company}};
    nlohmann::ordered_json prefs = {{"kavio.connection", profile.dump()}};
    std::ofstream(home.path() / "preferences.json") << prefs.dump();
    ASSERT_TRUE(runUntil("tesvar: stage AppStage.login")) << log;
    LocalDatabase db(company, {.separateConnection = true});
    db.open();
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM users"), 0);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM accounts"), 0);
}

}  // namespace
}  // namespace tesvar
