// The settings a new company meets and the program's own questions, on a laptop's screen (1370 × 850) in the
// Arabic interface: every field of the settings' sections shows what it holds whole (a VAT number to its first
// digit), and the close prompt and the question before unsaved work is left show every part, the dialog
// wide enough for its title. A picture of each is kept under TESVAR_SHOTS when that is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QTreeView>
#include <QLineEdit>
#include <QPalette>
#include <QScreen>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include "access/screens/close_dialog.h"
#include "access/settings/default_company_settings.h"
#include "access/settings/settings_store.h"
#include "app/screens/settings/settings_screen.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "company/screens/storage_wizard.h"
#include "company/tests/storage_wizard_test_support.h"
#include "core/testing/test_home.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "ui/testing/widget_fit.h"
#include "ui/testing/dialog_on_laptop.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/file_dialog_room.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/qt_texts.h"
#include "ui/widgets/theme.h"

namespace tesvar {
namespace {

using testing::settleBackground;
using testing::waitUntil;

using ArabicInterface = testing::ArabicProgramLook;
using testing::saveShot;

void shot(QWidget* widget, const std::string& name) { saveShot(widget, name); }

void expectWhole(QDialog* dialog, const std::string& name) {
    testing::expectWholeOnLaptop(dialog, name);
    if (dialog) dialog->reject();
    settleBackground();
}

// Every section of the settings on a laptop's window, with the e-invoicing identity filled as a registered
// company fills it.
TEST(SettingsOnALaptop, EverySectionShowsItsFieldsWhole) {
    ArabicInterface arabic;
    testing::TempFolder folder;
    auto db = std::make_shared<LocalDatabase>(folder.file("company.db"));
    db->open();
    ensureSchema(*db);
    AppState app;
    app.settingsStore().setGateway(db);
    app.settingsStore().setDeviceCode("DEV1");
    loadSettings(app.settingsStore());
    saveSettings(app.settingsStore(), {{"zatca.tax_number", "310123456700003"},
                                        {"zatca.reg_number", "1010123456"},
                                        {"company.name", "شركة النخبة للتجارة والمقاولات"}});
    {
        SettingsScreen screen(app, std::nullopt);
        screen.resize(1370, 760);
        screen.show();
        settleBackground();
        const auto sections = screen.state().visibleSections();
        ASSERT_FALSE(sections.empty());
        for (std::size_t i = 0; i < sections.size(); ++i) {
            screen.state().selectSection(i);
            screen.rebuild();
            settleBackground();
            QApplication::processEvents();
            const std::string name = "settings-" + std::to_string(i);
            shot(&screen, name);
            for (const std::string& cut : testing::cutParts(screen.content()))
                ADD_FAILURE() << sections[i]->title << ": " << cut;
        }
    }
    db->close();
}

// The new company's step of the setup wizard on a laptop's window, its VAT number typed: every field shows
// what it holds to its first digit.
TEST(SettingsOnALaptop, TheNewCompanysStepShowsItsVatNumberWhole) {
    ArabicInterface arabic;
    testing::TestHome home;
    AppState app;
    app.setStage(AppStage::setup);
    StorageSetupWizard wizard(app, "تسفار", nullptr, testing::wizardServices());
    wizard.resize(1370, 760);
    wizard.show();
    wizard.state().next();
    wizard.state().next();
    wizard.refresh();
    QApplication::processEvents();
    auto* vat = wizard.findChild<QLineEdit*>(QStringLiteral("vatNumber"));
    ASSERT_NE(vat, nullptr);
    ASSERT_TRUE(vat->isVisibleTo(&wizard)) << "the company's step is shown";
    vat->setFocus();
    QTest::keyClicks(vat, QStringLiteral("310123456700003"));
    QApplication::processEvents();
    shot(&wizard, "wizard-company");
    EXPECT_EQ(vat->text(), QStringLiteral("310123456700003"));
    for (const std::string& cut : testing::cutParts(&wizard)) ADD_FAILURE() << "wizard: " << cut;
}

TEST(SettingsOnALaptop, TheProgramsQuestionsShowEveryPartWhole) {
    ArabicInterface arabic;
    QWidget host;
    host.resize(1370, 850);
    host.show();
    for (const bool folderSet : {false, true}) {
        const ClosePrompt prompt = closePrompt(true, folderSet, true, true);
        std::vector<ChoiceButton> buttons;
        for (const CloseButton& b : prompt.buttons) buttons.push_back({b.text, b.choice, b.primary});
        CloseChoiceDialog dialog(&host, prompt.title, prompt.message, buttons);
        expectWhole(&dialog, folderSet ? "close-prompt-folder" : "close-prompt");
    }
    {
        LeaveWorkDialog dialog(&host, "في «القيد اليومي» سطور لم تُحفظ بعد — إن تركته ضاع ما كتبته.");
        expectWhole(&dialog, "leave-work");
    }
}

// Qt's own save dialog, as every export asks where to save, in Arabic: whole on the laptop's screen, each
// file's size, kind and date whole in its column.
TEST(SettingsOnALaptop, TheSaveDialogShowsEachFilesColumnsWhole) {
    ArabicInterface arabic;
    QtTextsTranslator texts;
    const bool translated = texts.load(QStringLiteral("qtbase_ar"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (translated) QApplication::installTranslator(&texts);
    FileDialogRoom room;
    qApp->installEventFilter(&room);
    testing::TempFolder folder;
    // Qt's dialog keeps its last size and columns in the user's settings (when it goes): this one starts and
    // ends as a new user's.
    struct NewUsersQtSettings {
        explicit NewUsersQtSettings(const std::string& folder) {
            for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
                QSettings::setPath(format, QSettings::UserScope, QString::fromStdString(folder));
        }
        ~NewUsersQtSettings() {
            for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
                QSettings::setPath(format, QSettings::UserScope,
                                   QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        }
    } settings(folder.file("config"));
    QDir(QString::fromStdString(folder.path().string())).mkdir(QStringLiteral("النسخ الاحتياطية"));
    for (const auto& [name, bytes] : {std::pair{"تقرير المبيعات 2026.xlsx", 12'345}, {"ميزان المراجعة.pdf", 2'048'000},
                                      {"أصناف.csv", 512}, {"notes.txt", 40}}) {
        QFile file(QString::fromStdString(folder.file(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    }
    QWidget host;
    host.resize(1370, 850);
    host.show();
    QFileDialog dialog(&host, QString(), QString::fromStdString(folder.file("تقرير الأرباح.xlsx")));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.show();
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    const QAbstractItemModel* files = details->model();
    ASSERT_TRUE(waitUntil([&] { return files->rowCount(details->rootIndex()) == 5; })) << "the folder's rows are listed";
    // Every size, kind and date of the folder, as wide as the view draws it, and the column it stands in.
    auto cut = [&] {
        std::vector<std::string> found;
        for (int row = 0; row < files->rowCount(details->rootIndex()); ++row)
            for (int column = 1; column < details->header()->count(); ++column) {
                const QModelIndex at = files->index(row, column, details->rootIndex());
                if (details->sizeHintForIndex(at).width() > details->columnWidth(column))
                    found.push_back(at.data().toString().toStdString());
            }
        return found;
    };
    EXPECT_TRUE(waitUntil([&] { return cut().empty(); })) << "cut: " << (cut().empty() ? "" : cut().front());
    // Each file's size, kind and day in Arabic, read from the file, not Qt's English «12.06 KiB», «Excel 2007
    // spreadsheet», «1 Jan 2027»; the day in the program's own form.
    auto* cells = dynamic_cast<FileListCells*>(details->itemDelegate());
    ASSERT_NE(cells, nullptr);
    const struct {
        const char* name;
        const char* size;
        const char* kind;
    } expected[] = {
        {"تقرير المبيعات 2026.xlsx", "12.1 كيلوبايت", "جدول Excel"},
        {"ميزان المراجعة.pdf", "2.0 ميغابايت", "مستند PDF"},
        {"أصناف.csv", "512 بايت", "جدول نصي CSV"},
        {"notes.txt", "40 بايت", "ملفّ نصي"},
        {"النسخ الاحتياطية", "", "مجلّد"},
    };
    const QRegularExpression day(QStringLiteral("^\u2066\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}\u2069$"));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        QModelIndex name;
        for (int row = 0; row < files->rowCount(details->rootIndex()); ++row)
            if (files->index(row, 0, details->rootIndex()).data().toString() == QString::fromUtf8(e.name))
                name = files->index(row, 0, details->rootIndex());
        ASSERT_TRUE(name.isValid());
        EXPECT_EQ(cells->shownText(name.siblingAtColumn(1)).toStdString(), e.size);
        EXPECT_EQ(cells->shownText(name.siblingAtColumn(2)).toStdString(), e.kind);
        EXPECT_TRUE(day.match(cells->shownText(name.siblingAtColumn(3))).hasMatch()) << cells->shownText(name.siblingAtColumn(3)).toStdString();
    }
    testing::saveShot(&dialog, "save-file");
    const QRect screen = dialog.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(dialog.frameGeometry())) << "inside the screen";
    for (int row = 0; row < files->rowCount(details->rootIndex()); ++row)
        EXPECT_GE(details->columnWidth(0), details->sizeHintForIndex(files->index(row, 0, details->rootIndex())).width())
            << "every name keeps the room it needs";
    // Qt's splitter lays its places list one pixel past its end right to left; nothing of it is hidden.
    for (const std::string& part : testing::cutParts(&dialog))
        if (part.rfind("sidebar «outside »", 0) != 0) ADD_FAILURE() << part;
    if (auto* places = dialog.findChild<QWidget*>(QStringLiteral("sidebar")))
        EXPECT_LE(places->geometry().right() - places->parentWidget()->width() + 1, 1);
    dialog.reject();
    qApp->removeEventFilter(&room);
    if (translated) QApplication::removeTranslator(&texts);
}

}  // namespace
}  // namespace tesvar
