// The data exchange screen on a real company file: the chooser, reading files into the preview, the run on
// a worker with its progress and stop button, the template download and the export, in both languages.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>

#include <sys/stat.h>

#include <fstream>

#include "core/text/translation.h"
#include "database/testing/test_gate.h"
#include "database/testing/thread_recording_gateway.h"
#include "access/settings/settings_store.h"
#include "accounting/screens/accounting_screens.h"
#include "company/opening/company_session.h"
#include "reports/exchange/import_kind_savers.h"
#include "reports/screens/data_exchange_screen.h"
#include "reports/screens/reports_screens.h"
#include "trade/screens/trade_screens.h"
#include "reports/tests/exchange_company.h"
#include "ui/shell/screen_registry.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/state/toast_queue.h"

namespace tesvar {
namespace {

using testing::ExchangeCompany;

// Every toast queued in the screen's window so far, in order; the queue is emptied.
std::vector<std::string> takeToasts(QWidget* screen) {
    std::vector<std::string> out;
    MessageArea* area = MessageArea::of(screen);
    // The loop ends only when current() returns null, so each turn has to advance the queue. The
    // text is copied first, so nothing reads t after the queue has moved on.
    while (const ToastMessage* t = area->current()) {
        out.push_back(t->text);
        area->advance();
    }
    return out;
}

// Looks only at the start of each text: rfind with position 0 can match nowhere else. Callers pass
// the fixed opening of a message whose tail varies. An empty list gives false.
bool anyToastStartsWith(const std::vector<std::string>& toasts, const std::string& start) {
    for (const auto& t : toasts)
        if (t.rfind(start, 0) == 0) return true;
    return false;
}

// Gives each test its own company, temporary folder and scripted file dialogs. A test opens a
// screen with open(), feeds it files through readFile(), then checks the screen's state, widgets
// and toasts.
class ExchangeScreenTest : public ::testing::Test {
protected:
    // The expected texts below are Arabic literals, so the language is set before a screen is
    // built.
    void SetUp() override {
        setFeedbackSoundOn(false);
        setUiLanguage("ar");
    }
    // Runs before the fixture's members are destroyed, so background work is settled while the
    // company and the folder still exist.
    void TearDown() override {
        testing::settleBackground();
        setFeedbackSoundOn(true);
        setUiLanguage("ar");
    }

    // Builds and shows a screen wired to the fixture. Without a gateway argument it works straight
    // on the company's database; the busy test passes a recording wrapper instead. The caller owns
    // the screen, and it must not outlive the fixture, because the dialog callbacks capture this.
    std::unique_ptr<DataExchangeScreen> open(std::optional<ImportKind> kind, std::shared_ptr<DataGateway> gateway = nullptr) {
        DataExchangeServices services;
        services.gateway = gateway ? gateway : std::shared_ptr<DataGateway>(company.db);
        services.context = company.context();
        services.userId = 1;
        // Reads nextFile when the dialog is asked for, not when the screen is built, so one open
        // screen can be given several files in turn.
        services.askOpen = [this](QWidget*) { return nextFile; };
        // Stands in for the save dialog: the proposed name is kept in savedAs for checking, while
        // the path returned is numbered. The first save goes to saved-1.xlsx, the second to
        // saved-2.xlsx.
        services.askSave = [this](QWidget*, const std::string& name) -> std::optional<std::string> {
            savedAs = name;
            return folder.file("saved-" + std::to_string(++saves) + ".xlsx");
        };
        auto screen = std::make_unique<DataExchangeScreen>(std::move(services), kind);
        screen->resize(1100, 720);
        screen->show();
        // Lets whatever the screen started on opening finish, so a test begins from a settled
        // state.
        testing::settleBackground();
        return screen;
    }

    std::string writeCsv(const std::string& name, const std::string& text) {
        const std::string path = folder.file(name);
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before its path is returned. Binary mode keeps the bytes and line ends as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Chooses a file as a user would and waits for the reading to end. nextFile must be set first,
    // since choosing asks the dialog callback for it.
    void readFile(DataExchangeScreen& screen, const std::string& path) {
        nextFile = path;
        screen.chooseExchangeFile();
        testing::settleBackground();
    }

    ExchangeCompany company;
    testing::TempFolder folder;
    std::optional<std::string> nextFile;
    std::string savedAs;
    int saves = 0;
};

TEST_F(ExchangeScreenTest, TheChooserOffersFiveKindsAndAPresetItDoesNotOfferFallsBackToItems) {
    // No saver is registered for employees here, so the preset is not honoured. The test after
    // this one registers a saver and gets the employees screen from the same call.
    auto screen = open(ImportKind::employees);
    EXPECT_EQ(screen->state().kind(), ImportKind::items);
    ASSERT_EQ(screen->kindChooser()->count(), 5);
    EXPECT_EQ(screen->kindChooser()->itemText(0).toStdString(), "المنتجات");
    EXPECT_EQ(screen->kindChooser()->itemText(4).toStdString(), "شجرة حسابات عمودية");
    EXPECT_FALSE(screen->importButton()->isEnabled());
    EXPECT_EQ(open(ImportKind::vendors)->state().kind(), ImportKind::vendors);
}

// «استيراد الموظفين» whose every row is refused (a branch the file names is not made yet) keeps the chosen
// file and its preview: once the branch is made, the import runs again without the file being looked for.
TEST_F(ExchangeScreenTest, AnImportThatSavedNothingKeepsTheChosenFile) {
    // Both locals are captured by reference in the saver below, so the test can change the outcome
    // between two runs and count the rows that got through.
    bool branchMade = false;
    int saved = 0;
    // Has to come before open(), because the employees preset is accepted only with a saver in
    // place. rowSaver is a factory: it returns the function that is then called with a row's
    // cells.
    setImportKindSaver(ImportKind::employees,
                       {.refusal = [] { return std::optional<std::string>(); },
                        .rowSaver = [&] {
                            return std::function<bool(const std::vector<std::string>&)>([&](const std::vector<std::string>&) {
                                // Throwing ImportRowError refuses this row. Both rows are refused
                                // in the first run, so saved stays at 0.
                                if (!branchMade) throw ImportRowError("الفرع «جدة» غير موجود");
                                ++saved;
                                return false;
                            });
                        },
                        .keyColumn = 2,
                        .labelColumn = 2});
    auto screen = open(ImportKind::employees);
    ASSERT_EQ(screen->state().kind(), ImportKind::employees);
    readFile(*screen, writeCsv("employees.csv", "الرمز,الاسم\nE1,أحمد\nE2,سالم\n"));
    // Three lines give two rows, as the heading line is not counted.
    ASSERT_EQ(screen->state().rows().size(), 2u);
    screen->runMasterDataImport();
    testing::settleBackground();
    EXPECT_EQ(saved, 0);
    ASSERT_TRUE(screen->state().fileName());
    EXPECT_EQ(*screen->state().fileName(), "employees.csv");
    EXPECT_EQ(screen->state().rows().size(), 2u);
    EXPECT_TRUE(screen->importButton()->isEnabled());
    EXPECT_EQ(screen->statusLabel()->text().toStdString().rfind("employees.csv", 0), 0u);
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) screen->grab().save(QString::fromUtf8(dir) + "/employees-import-refused.png");
    takeToasts(screen.get());
    // The second run starts without another readFile(): it works on the rows kept from the refused
    // one, and both now pass.
    branchMade = true;
    screen->runMasterDataImport();
    testing::settleBackground();
    EXPECT_EQ(saved, 2);
    EXPECT_FALSE(screen->state().fileName()) << "a run that saved forgets the file";
    // The saver is set through a free function, not on the screen, and its lambdas refer to this
    // test's locals. It is cleared so that later tests find employees not offered again.
    setImportKindSaver(ImportKind::employees, {});
}

TEST_F(ExchangeScreenTest, AFileIsPreviewedUpToTwoHundredRowsAndABadOneChangesNothing) {
    auto screen = open(ImportKind::customers);
    std::string csv = "الرمز,اسم العميل,الجوال\n";
    for (int i = 0; i < 350; ++i) csv += "C" + std::to_string(i) + ",عميل " + std::to_string(i) + ",05\n";
    readFile(*screen, writeCsv("customers.csv", csv));
    EXPECT_EQ(screen->state().rows().size(), 350u);
    // The limit applies to the table only: the state holds all 350 rows, and the status line names
    // both numbers.
    EXPECT_EQ(screen->previewTable()->rowCount(), 200);
    // The file has three columns, yet the table shows sixteen, so the preview's columns do not
    // follow the file's width.
    EXPECT_EQ(screen->previewTable()->columnCount(), 16);
    EXPECT_EQ(screen->statusLabel()->text().toStdString(),
              "customers.csv — 350 سطراً · المعاينة أول 200 سطر، ويُستورد الملف كاملاً");
    EXPECT_TRUE(screen->importButton()->isEnabled());

    // A damaged workbook: the error toast, and the rows, the file name and the log stay.
    readFile(*screen, writeCsv("broken.xlsx", "not a workbook"));
    const auto toasts = takeToasts(screen.get());
    // Only the prefix is compared, because the reader's own message follows it. The stream operand
    // shows the last toast if the check fails, guarding against an empty list.
    EXPECT_TRUE(anyToastStartsWith(toasts, "تعذّرت قراءة الملف: ")) << (toasts.empty() ? "" : toasts.back());
    EXPECT_EQ(screen->state().rows().size(), 350u);
    EXPECT_EQ(*screen->state().fileName(), "customers.csv");
    EXPECT_FALSE(screen->state().busy());

    // Another kind drops the rows, keeps the log.
    screen->chooseKind(ImportKind::items);
    EXPECT_TRUE(screen->state().rows().empty());
    EXPECT_FALSE(screen->state().fileName());
}

TEST_F(ExchangeScreenTest, AVerticalChartChosenAsTheTemplateLayoutSwitchesWithAToast) {
    auto screen = open(ImportKind::accounts);
    readFile(*screen, writeCsv("chart.csv", "كود الحساب,اسم الحساب,نوع القائمة المالية,المستوى,الكود الرئيسي\n8,جذر,ميزانية عمومية,,\n"));
    // The screen opened on accounts; the headings in the file alone moved it to the vertical
    // layout, and the one data row was still read.
    EXPECT_EQ(screen->state().kind(), ImportKind::accountsVertical);
    EXPECT_EQ(screen->kindChooser()->currentText().toStdString(), "شجرة حسابات عمودية");
    const auto toasts = takeToasts(screen.get());
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.front(), "الملفّ بنموذج «شجرة حسابات عمودية» — فاختير لك");
    EXPECT_EQ(screen->state().rows().size(), 1u);
}

TEST_F(ExchangeScreenTest, WhileARunIsBusyNothingElseStartsAndStopIsPressedOnce) {
    // Wraps the company's database so that the run can be held at a chosen statement.
    auto recording = std::make_shared<testing::ThreadRecordingGateway>(*company.db);
    auto screen = open(ImportKind::customers, recording);
    readFile(*screen, writeCsv("c.csv", "C1,عميل 1\nC2,عميل 2\nC3,عميل 3\n"));
    // This file has no heading line, so its first line counts as data and all three lines become
    // rows.
    ASSERT_EQ(screen->state().rows().size(), 3u);
    testing::TestGate gate;
    // Holds the run at the statement containing this text until the gate opens. It is set after
    // the file is read and before the run starts, so the busy state can be examined without racing
    // the worker.
    recording->holdAt("FROM partners WHERE code", &gate);
    screen->runMasterDataImport();
    ASSERT_TRUE(gate.waitReached());
    // The worker is held, but its progress reaches the widgets through queued deliveries. They are
    // drained, and then pending events processed, before any widget is checked.
    testing::waitUntil([&] { return UiDelivery::pending() == 0; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->state().busy());
    for (QWidget* w : std::vector<QWidget*>{screen->kindChooser(), screen->exportButton(), screen->templateButton(),
                                            screen->fileButton(), screen->importButton()})
        EXPECT_FALSE(w->isEnabled());
    ASSERT_TRUE(screen->stopButton()->isVisible());
    EXPECT_TRUE(screen->stopButton()->isEnabled());
    // Stopping is a request: the flag is set and the button disabled at once, while the run stays
    // busy until its current part is done.
    screen->stopButton()->click();
    EXPECT_FALSE(screen->stopButton()->isEnabled());
    EXPECT_TRUE(screen->state().stopRequested());
    EXPECT_EQ(screen->state().progressHint(), "يُنهي الجزء الحالي…");
    if (const QString shots = qEnvironmentVariable("TESVAR_SHOT_DIR"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        EXPECT_TRUE(screen->grab().save(shots + QStringLiteral("/data_exchange_running_ar.png")));
    }
    // The hold is lifted before the gate opens, so no later statement stops there. It also leaves
    // the gateway without a pointer to the gate, which is destroyed before the gateway at the end
    // of the test.
    recording->holdAt("", nullptr);
    gate.open();
    ASSERT_TRUE(testing::waitUntil([&] { return !screen->state().busy(); }));
    const auto toasts = takeToasts(screen.get());
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.front().rfind("أُوقف الاستيراد — تم استيراد ", 0), 0u) << toasts.front();
    EXPECT_TRUE(screen->state().rows().empty());
    // The stop came before the end, so fewer than the three customers are stored. The stopped run
    // still leaves one import entry in the audit log.
    EXPECT_LT(company.count("SELECT COUNT(*) FROM partners WHERE code LIKE 'C%'"), 3);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM audit_log WHERE action = 'import'"), 1);
}

TEST_F(ExchangeScreenTest, TheTemplateAndTheExportAreSavedAsPrivateFilesWithTheirToasts) {
    auto screen = open(ImportKind::vendors);
    screen->saveExchangeTemplate();
    EXPECT_EQ(savedAs, "نموذج-الموردون.xlsx");
    // The toast is read without waiting, so the template must be saved by the time the call
    // returns. The export below is awaited instead.
    auto toasts = takeToasts(screen.get());
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.front(), "تم حفظ النموذج: " + folder.file("saved-1.xlsx"));

    // A partner of kind 'both' counts as a vendor too, so two rows are expected in the toast and
    // in the audit entry.
    company.db->execute("INSERT INTO partners (code, name, kind) VALUES ('V1', 'مورّد', 'vendor'), ('V2', 'آخر', 'both')");
    screen->exportCurrentKind();
    EXPECT_FALSE(screen->templateButton()->isEnabled());
    ASSERT_TRUE(testing::waitUntil([&] { return !screen->state().busy(); }));
    toasts = takeToasts(screen.get());
    ASSERT_FALSE(toasts.empty());
    const std::string path = folder.file("saved-2.xlsx");
    EXPECT_EQ(toasts.front(), "صُدِّر سطران: " + path);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type; 0600 means only the owner may
    // read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(company.text("SELECT entity || ' ' || details FROM audit_log WHERE action = 'export'"), "vendors rows=2");
    EXPECT_TRUE(screen->templateButton()->isEnabled());
}

// The running program's session, enough for the registration: the store with the company's gateway.
class ExchangeSession : public CompanySession {
public:
    explicit ExchangeSession(std::shared_ptr<DataGateway> gateway) : store(std::move(gateway)) {}
    SettingsStore& settingsStore() override { return store; }
    // A null user means nobody is signed in, which the registration test relies on when it checks
    // that choosing a file is not offered.
    std::shared_ptr<const SignedInUser> user() const override { return nullptr; }
    std::optional<DatabaseProfile> profile() const override { return std::nullopt; }
    void setProfile(const DatabaseProfile&) override {}
    bool isBooting() const override { return false; }
    void setBootStep(const std::string&) override {}
    std::string bootStep() const override { return {}; }
    void enterLoginStage() override {}
    SettingsStore store;
};

TEST_F(ExchangeScreenTest, TheRegistrationOpensThePresetKindAndHidesTheEmployeesEntry) {
    ExchangeSession session(company.db);
    ScreenRegistry registry;
    registerReportsScreens(registry, session);
    EXPECT_TRUE(registry.has(ScreenRef{"ExcelImportScreen", {}}));
    EXPECT_TRUE(registry.has(ScreenRef{"ExcelImportScreen", {{"data_kind", "items"}}}));
    // The same screen name is registered for items but not for employees, so the parameters take
    // part in the lookup.
    EXPECT_FALSE(registry.has(ScreenRef{"ExcelImportScreen", {{"data_kind", "employees"}}}));
    // The built widget is owned here; the cast pointer below only looks at it and must not be
    // deleted.
    std::unique_ptr<QWidget> built(registry.build(ScreenRef{"ExcelImportScreen", {{"data_kind", "vendors"}}}));
    auto* screen = dynamic_cast<DataExchangeScreen*>(built.get());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->state().kind(), ImportKind::vendors);
    // Nobody is signed in: the session holds no right, so nothing that reads or writes is offered.
    EXPECT_FALSE(screen->state().canChooseFile());
    EXPECT_FALSE(screen->fileButton()->isEnabled());
    // After the registration, the accounting and trade screens also have their export links
    // filled.
    EXPECT_TRUE(accountingScreenLinks().exportChart);
    EXPECT_TRUE(tradeScreenLinks().exportPartners);
    testing::settleBackground();
}

// With TESVAR_SHOT_DIR set: the screen with a preview, in Arabic and in English.
TEST_F(ExchangeScreenTest, PicturesInBothLanguages) {
    const QString shots = qEnvironmentVariable("TESVAR_SHOT_DIR");
    if (shots.isEmpty()) GTEST_SKIP() << "TESVAR_SHOT_DIR not set";
    QDir().mkpath(shots);
    QFont font(QStringLiteral("Noto Sans Arabic"));
    font.setPointSize(10);
    // Font and layout direction belong to the whole application, not to one screen, so they are
    // set before the screen is built.
    QApplication::setFont(font);
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        auto screen = open(ImportKind::items);
        readFile(*screen, writeCsv("items.csv",
                                   "الرمز,اسم المادة,المجموعة,الوحدة,الباركود,سعر الشراء,سعر المبيع\n1001,صنف تجريبي,المجموعة العامة,قطعة,"
                                   "6281000000018,10,15\n1002,صنف ثانٍ,المجموعة العامة,علبة,,4,6\n"));
        // Clears queued toasts before the picture is taken.
        takeToasts(screen.get());
        EXPECT_TRUE(screen->grab().save(shots + QStringLiteral("/data_exchange_%1.png").arg(QString::fromLatin1(language))));
    }
    // After a run that left lines in the log.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // Without this account the vendors run leaves lines in the log, which makes the log list
    // visible for the last picture.
    company.db->execute("DELETE FROM accounts WHERE code = '221'");
    auto screen = open(ImportKind::vendors);
    readFile(*screen, writeCsv("vendors.csv", "V1,مورّد أول\nV2,مورّد ثانٍ\n"));
    screen->runMasterDataImport();
    ASSERT_TRUE(testing::waitUntil([&] { return !screen->state().busy(); }));
    takeToasts(screen.get());
    EXPECT_TRUE(screen->logList()->isVisible());
    EXPECT_TRUE(screen->grab().save(shots + QStringLiteral("/data_exchange_log_ar.png")));
    // The fixture's TearDown restores the language but not the direction, so it is put back here
    // for later tests.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

}  // namespace
}  // namespace tesvar
