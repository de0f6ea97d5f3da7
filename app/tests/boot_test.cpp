/*
 * Drives bootApp with injected dependencies and checks the stage, error and settings it leaves in
 * AppState, then what splashView makes of that state. The fixture's clock is moved by hand and its
 * files live in a temporary folder, so no test waits for real seconds to pass. Tests without the
 * fixture check the settings functions on plain maps and the loading of payment secrets at start.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "access/settings/settings_store.h"
#include "app/start/boot.h"
#include "app/start/splash_state.h"
#include "app/state/app_state.h"
#include "company/testing/slow_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "core/testing/temp_folder.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// The interface language is shared by the whole process, so it is set to Arabic on both sides of
// each test; several tests switch it to English or compare Arabic texts.
class BootTest : public ::testing::Test {
protected:
    void SetUp() override { setUiLanguage("ar"); }
    void TearDown() override { setUiLanguage("ar"); }

    // Stands in for the outside of a boot: the stored connection is the argument, the device code
    // is fixed, and profiles the opening wants remembered are collected in a vector. The lambda
    // keeps this, so the dependencies must not outlive the fixture.
    BootDependencies dependencies(std::optional<DatabaseProfile> stored) {
        BootDependencies d;
        d.loadCurrentConnection = [stored] { return stored; };
        d.opening.readDeviceCode = [] { return std::string("AB12-CD34-EF56-7890-ABCD"); };
        d.opening.rememberProfile = [this](const DatabaseProfile& p) { remembered.push_back(p); };
        return d;
    }
    // A clock the test moves by hand.
    Clock::time_point now = Clock::time_point(std::chrono::hours(500000));
    // Must stay declared after now: the AppState constructor already calls the clock, which reads
    // that member.
    AppState state{[this] { return now; }};
    testing::TempFolder folder;
    std::vector<DatabaseProfile> remembered;
};

TEST_F(BootTest, AFreshStateIsBootingWithNothingInIt) {
    EXPECT_EQ(state.stage(), AppStage::booting);
    EXPECT_EQ(appStageText(state.stage()), "AppStage.booting");
    EXPECT_EQ(state.bootStepText(), "");
    EXPECT_FALSE(state.bootError());
    EXPECT_TRUE(state.settingsStore().snapshot()->empty());
    EXPECT_EQ(state.settingsStore().deviceCode(), "");
    EXPECT_EQ(state.settingsStore().gateway(), nullptr);
}

// The three cases are no profile at all, a remote one with nothing but its mode, and a local one
// without a path. Each must end at setup with no error, as an incomplete profile counts as not
// configured and not as a failed boot.
TEST_F(BootTest, NothingStoredOrAnIncompleteProfileLeadsToSetup) {
    for (const std::optional<DatabaseProfile>& stored :
         {std::optional<DatabaseProfile>{}, std::optional<DatabaseProfile>{DatabaseProfile{.mode = DbMode::remote}},
          std::optional<DatabaseProfile>{DatabaseProfile{.mode = DbMode::local}}}) {
        // The pass before ended at setup, so the stage is put back for the next boot to start from
        // booting.
        state.setStage(AppStage::booting);
        bootApp(state, dependencies(stored));
        EXPECT_EQ(state.stage(), AppStage::setup);
        EXPECT_FALSE(state.bootError());
        EXPECT_EQ(state.settingsStore().gateway(), nullptr);
    }
}

TEST_F(BootTest, AStoredCompanyFileIsOpenedAndTheBootEndsAtLogin) {
    {
        // The inner scope destroys this object before the boot opens the same path.
        LocalDatabase seed(folder.file("c.db"));
        // The wizard's creation is another part's job; an empty file gets its schema at the opening.
        seed.open();
    }
    bootApp(state, dependencies(DatabaseProfile{.path = folder.file("c.db"), .title = "شركة", .year = 2026}));
    EXPECT_FALSE(state.bootError());
    EXPECT_EQ(state.stage(), AppStage::login);
    ASSERT_NE(state.settingsStore().gateway(), nullptr);
    EXPECT_EQ(queryScalar(*state.settingsStore().gateway(), "SELECT v FROM app_meta WHERE k = 'schema_version'")->toText(), std::to_string(kCoreSchemaVersion));
    EXPECT_EQ(state.profile()->title, "شركة");
    // The last step's text stays after the boot; moving to login does not clear it.
    EXPECT_EQ(state.bootStepText(), "تحميل الإعدادات");
}

// Loading a company's settings replaces the map without telling anyone; the company's own language must still
// reach the interface before its login screen is shown.
TEST_F(BootTest, TheOpenedCompanysLanguageAppliesFromTheLogin) {
    {
        LocalDatabase seed(folder.file("en.db"));
        seed.open();
        // The settings table has to exist before the language row can be inserted.
        ensureSchema(seed);
        seed.execute("INSERT INTO settings (k, v) VALUES ('system.language', 'en')");
    }
    setUiLanguage("ar");
    int languageSignals = 0;
    QObject::connect(&state, &AppState::languageChanged, [&] { ++languageSignals; });
    bootApp(state, dependencies(DatabaseProfile{.path = folder.file("en.db"), .title = "شركة", .year = 2026}));
    EXPECT_EQ(state.stage(), AppStage::login);
    EXPECT_EQ(uiLanguage(), "en");
    // The state starts with "ar", so entering the login stage with "en" stored is one flip. A
    // count of 0 would mean the loaded language was not applied, 2 that it was announced again
    // without a change.
    EXPECT_EQ(languageSignals, 1);
    setUiLanguage("ar");
}

TEST_F(BootTest, ATimedOutOpenIsShownWithItsStepAndLimit) {
    BootDependencies d = dependencies(DatabaseProfile{.path = folder.file("slow.db")});
    // The open is held until the test lets it go, so it is still running when the limit is reported passed.
    auto slow = std::make_shared<testing::SlowGateway>(folder.file("slow.db"));
    d.opening.gatewayFor = [slow](const DatabaseProfile&) { return slow; };
    // True means the work finished within its limit. The step with the 120-second limit is
    // reported as overrun at once, while steps with another limit are really waited for and
    // succeed.
    d.opening.wait = [](std::future<void>& f, std::chrono::seconds limit) {
        if (limit != 120s) return f.wait(), true;
        return false;
    };
    bootApp(state, d);
    ASSERT_TRUE(state.bootError());
    // A failure leaves the stage at booting; the stored error alone turns the splash into its
    // failed view.
    EXPECT_EQ(state.stage(), AppStage::booting);
    const SplashView v = splashView(state, now);
    EXPECT_TRUE(v.failed);
    EXPECT_EQ(v.heading, "تعذّر تحضير النظام");
    EXPECT_EQ(v.atStep, "عند خطوة: فتح قاعدة البيانات");
    EXPECT_EQ(v.reason, "لم تنتهِ خلال 120 ثانية.");
    EXPECT_EQ(v.retryLabel, "إعادة المحاولة");
    EXPECT_EQ(v.setupLabel, "إعداد الاتصال");
    // The state is untouched between the two views, so the English texts show that step and reason
    // are translated when the view is built.
    setUiLanguage("en");
    const SplashView en = splashView(state, now);
    EXPECT_EQ(en.heading, "Could not prepare the system");
    EXPECT_EQ(en.atStep, "At step: Opening the database");
    EXPECT_EQ(en.reason, "Did not finish within 120 seconds.");
    EXPECT_EQ(en.retryLabel, "Retry");
    // The open is still held at this point, so it has to be released before waiting for its
    // gateway to close.
    slow->release();
    slow->waitClosed();  // the abandoned open closes its gateway by itself
    EXPECT_FALSE(slow->isOpen());
}

TEST_F(BootTest, AnyOtherFailureShowsItsTextForm) {
    // A folder where the database file should be makes the open fail with an ordinary database
    // error, not a timeout.
    std::filesystem::create_directories(folder.file("dir.db"));
    bootApp(state, dependencies(DatabaseProfile{.path = folder.file("dir.db")}));
    const SplashView v = splashView(state, now);
    ASSERT_TRUE(v.failed);
    // rfind with position 0 can match only at the very start, so this checks the prefix and leaves
    // the rest of the text, which varies with the temporary folder, open.
    EXPECT_EQ(v.reason.rfind("DbException: تعذّر فتح قاعدة البيانات على المسار: ", 0), 0u) << v.reason;
    // Retry starts over: the progress view is back before the connection is read again.
    BootDependencies d = dependencies(std::nullopt);
    // The loader runs inside bootApp, so the check in it sees the state in mid-boot: the earlier
    // error must be gone by then, not merely at the end.
    d.loadCurrentConnection = [this]() -> std::optional<DatabaseProfile> {
        EXPECT_FALSE(splashView(state, now).failed);
        return std::nullopt;
    };
    bootApp(state, d);
    EXPECT_EQ(state.stage(), AppStage::setup);
}

TEST_F(BootTest, SetupFromTheErrorViewOnlyChangesTheStage) {
    state.setBootStep("فتح قاعدة البيانات");
    state.setBootError(std::make_exception_ptr(DbException("x")));
    splashGoToSetup(state);
    EXPECT_EQ(state.stage(), AppStage::setup);
    EXPECT_FALSE(state.bootError());
    // No profile was handed to be remembered, so going to setup leaves the stored connection
    // alone.
    EXPECT_TRUE(remembered.empty());
}

TEST_F(BootTest, TheElapsedLineAppearsFromTheFifthSecond) {
    state.setBootStep("فتح قاعدة البيانات");
    struct Case {
        std::chrono::milliseconds after;
        const char* line;
    };
    // The line is empty up to 4999 ms and starts at exactly 5000 ms. Seconds are cut, not rounded:
    // 12700 ms gives 12.
    for (const Case& c : {Case{0ms, ""}, Case{4999ms, ""}, Case{5000ms, "منذ 5 ثانية"}, Case{12700ms, "منذ 12 ثانية"}}) {
        EXPECT_EQ(splashView(state, state.bootStepStartedAt() + c.after).elapsed, c.line);
    }
    const SplashView v = splashView(state, state.bootStepStartedAt());
    EXPECT_EQ(v.preparing, "جارٍ تحضير النظام…");
    EXPECT_EQ(v.step, "فتح قاعدة البيانات");
    EXPECT_EQ(v.upgradeNote, "");
    state.setBootStep("ترقية قاعدة البيانات");
    // Only the upgrade step carries the note; the opening step above had none.
    EXPECT_NE(splashView(state, now).upgradeNote, "");
    setUiLanguage("en");
    EXPECT_EQ(splashView(state, state.bootStepStartedAt() + 12s).elapsed, "For 12 seconds");
}

// Once the window was closed the splash says the program ends, whatever step or failure the boot had shown,
// and no later stage replaces the end.
TEST_F(BootTest, TheSplashShowsTheProgramsEndAndNoStageComesAfterIt) {
    // Both a step and an error are set first, so the view has something to hide: the end must win
    // over a failure already recorded.
    state.setBootStep("ترقية قاعدة البيانات — الخطوة 90 من 134");
    state.setBootError(std::make_exception_ptr(DbException("تعذّر")));
    EXPECT_TRUE(state.beginEnd());
    EXPECT_FALSE(state.beginEnd()) << "once";
    const SplashView v = splashView(state, now);
    EXPECT_FALSE(v.failed);
    EXPECT_EQ(v.preparing, "يُغلق البرنامج…");
    EXPECT_EQ(v.step, "يُنهي ما يجري على ملف الشركة ثم يُغلقه");
    EXPECT_EQ(v.upgradeNote, "");
    for (AppStage later : {AppStage::booting, AppStage::setup, AppStage::login, AppStage::ready}) {
        state.setStage(later);
        EXPECT_EQ(state.stage(), AppStage::ending);
    }
    EXPECT_EQ(state.holdCompany(), nullptr) << "no job holds the company after the end has begun";
}

// The comparisons are exact. "EN" and " en" fall back to Arabic, "Dark" is not dark, and an
// unknown scale such as "huge" gives 1.0 just as "medium" or a missing key does.
TEST(RootSettings, LanguageScaleAndTheme) {
    struct Case {
        SettingsMap settings;
        std::string language;
        double scale;
        bool dark;
    };
    const Case cases[] = {
        {{}, "ar", 1.0, false},
        {{{"system.language", "en"}, {"system.ui_scale", "large"}, {"system.theme", "dark"}}, "en", 1.2, true},
        {{{"system.language", "EN"}, {"system.ui_scale", "huge"}, {"system.theme", "Dark"}}, "ar", 1.0, false},
        {{{"system.language", " en"}, {"system.ui_scale", "small"}}, "ar", 0.85, false},
        {{{"system.ui_scale", "xlarge"}}, "ar", 1.35, false},
        {{{"system.ui_scale", "medium"}}, "ar", 1.0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(languageSetting(c.settings), c.language);
        EXPECT_DOUBLE_EQ(uiScaleFactor(c.settings), c.scale);
        EXPECT_EQ(darkThemeSetting(c.settings), c.dark);
    }
}

}  // namespace
}  // namespace tesvar

#include "core/files/preferences.h"
#include "core/secrets/secret_store.h"
#include "core/testing/test_home.h"
#include "trade/bnpl/bnpl_providers.h"

namespace tesvar {
namespace {

// Finds no variable whatever the name, so values set on the machine running the test cannot reach
// the credentials.
std::optional<std::string> noEnvironment(const char*) { return std::nullopt; }

TEST(BnplSecretsAtStart, OldPreferencesMoveIntoTheStoreAndReachTheClients) {
    testing::TestHome home;
    // Removes any stored value for this name, so the old preference is its only source. The other
    // name starts in the store, and the test thus covers a secret that moves and one that is
    // already in place.
    deviceSecretStore().deleteSecret("bnpl.TESVAR_TABBY_SECRET");
    deviceSecretStore().writeSecret("bnpl.TESVAR_TAMARA_TOKEN", "tok-stored");
    devicePreferences().setText("secret.TESVAR_TABBY_SECRET", "sk-old");
    setBnplEnvironmentReader(&noEnvironment);
    loadBnplSecrets();
    // Taken before the reader and the stored secrets are reset below, so the checks can follow the
    // cleanup and still see what the clients would get.
    const auto credentials = bnplCredentialMap();
    setBnplEnvironmentReader(nullptr);
    setBnplStoredSecrets({});
    // The move must also remove the old preference, not just copy it into the store.
    EXPECT_FALSE(devicePreferences().text("secret.TESVAR_TABBY_SECRET"));
    EXPECT_EQ(deviceSecretStore().readSecret("bnpl.TESVAR_TABBY_SECRET"), std::optional<std::string>("sk-old"));
    EXPECT_EQ(credentials.at(kTabbySecretName), "sk-old");
    EXPECT_EQ(credentials.at(kTamaraSecretName), "tok-stored");
    deviceSecretStore().deleteSecret("bnpl.TESVAR_TABBY_SECRET");
    deviceSecretStore().deleteSecret("bnpl.TESVAR_TAMARA_TOKEN");
}

}  // namespace
}  // namespace tesvar
