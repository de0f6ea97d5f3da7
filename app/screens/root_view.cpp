#include "app/screens/root_view.h"
#include "accounting/screens/accounting_screens.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QLabel>
#include <QLibraryInfo>
#include <QProgressDialog>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include "access/screens/login_screen.h"
#include "app/screens/shell/shell_duties.h"
#include "app/screens/shell/home_shell_page.h"
#include "access/screens/close_dialog.h"
#include "app/screens/splash_screen.h"
#include "app/start/program_end.h"
#include "app/start/session_flow.h"
#include "company/backup/backup_service.h"
#include "company/backup/local_backup.h"
#include "app/start/login_context.h"
#include "app/start/edition.h"
#include "company/screens/storage_wizard.h"
#include "app/state/app_state.h"
#include "core/errors/errors.h"
#include "core/files/preferences.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/file_dialog_room.h"
#include "ui/widgets/qt_texts.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"

namespace tesvar {
namespace {

// The device preference that keeps the interface language between starts.
constexpr const char* kDeviceLanguageKey = "interface_language";

}  // namespace

RootView::RootView(AppState& state, std::function<void()> startBoot, QWidget* parent)
    : QStackedWidget(parent), state_(state), startBoot_(std::move(startBoot)), qtTexts_(new QtTextsTranslator(this)) {
    setObjectName("rootView");
    qApp->installEventFilter(new FileDialogRoom(this));
    splash_ = new SplashScreen(state_, startBoot_, this);
    StorageSetupWizardState::Services setupServices;
    // A new company can take its data from an existing file or backup right after it is made.
    setupServices.openMigrationWizard = [this] { openMigrationWizardDialog(state_, this, true); };
    setupServices.newCompanyModulesOff = newCompanyModulesOff(currentEdition());
    setup_ = new StorageSetupWizard(state_, editionBrandTitle(currentEdition().value_or("")).value_or("تسفار"), this,
                                    std::move(setupServices));
    login_ = new LoginScreen(std::make_shared<AppLoginContext>(state_), this);
    SessionFlowHooks hooks;
    hooks.askChoice = [this](const ClosePrompt& prompt) {
        std::vector<ChoiceButton> buttons;
        for (const CloseButton& b : prompt.buttons) buttons.push_back({b.text, b.choice, b.primary});
        return askChoiceDialog(this, prompt.title, prompt.message, buttons);
    };
    hooks.confirm = [this](const std::string& message, const std::string& title, const std::string& ok) {
        return confirmDialog(this, message, title, ok);
    };
    hooks.toast = [this](const std::string& text, bool error) { showToast(this, text, error); };
    // The copy before closing, into the chosen backup folder or where the save dialog says; the copy itself
    // is made on a worker.
    hooks.planShellBackup = [this]() -> std::optional<std::function<std::string()>> {
        LocalBackupHooks backup;
        backup.screenShown = [this] { return isVisible(); };
        backup.toast = [this](const std::string& text, bool error) { showToast(this, text, error); };
        backup.chooseSavePath = [this](const std::string& name) -> std::optional<std::string> {
            const QString chosen = QFileDialog::getSaveFileName(
                this, QString::fromStdString(tesvar::tr("حفظ النسخة الاحتياطية")),
                QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QString::fromStdString(name)),
                trq("نسخة احتياطية") + QStringLiteral(" (*.tesvarbak)"));
            if (chosen.isEmpty()) return std::nullopt;
            return chosen.toStdString();
        };
        try {
            return planLocalBackup(state_, backup);
        } catch (const DbException& e) {
            // No company database is open: nothing to copy, and the program stays open.
            showToast(this, e.message(), true);
            return std::nullopt;
        }
    };
    hooks.uploadBackupOnClose = [this] { return backupToDriveAtClose(state_, backupService()); };
    hooks.runInBackground = [this](std::function<void()> work, std::function<void(std::optional<std::string>)> done) {
        std::function<NoValue()> job = [work = std::move(work)] {
            work();
            return NoValue{};
        };
        runInBackground<NoValue>(this, std::move(job), [done = std::move(done)](ActionOutcome<NoValue> outcome) {
            done(outcome.failure ? std::optional<std::string>(outcome.failure->text) : std::nullopt);
        });
    };
    // The window waits, busy, for the copy: nothing else can be pressed until the program ends.
    hooks.showClosing = [this](bool on) {
        if (on && !closing_) {
            closing_ = new QProgressDialog(QString::fromStdString(tesvar::tr("تُحفظ النسخة الاحتياطية ثم يُغلق البرنامج…")),
                                           QString(), 0, 0, this);
            closing_->setObjectName("closingProgress");
            closing_->setWindowTitle(QString::fromStdString(tesvar::tr("إغلاق البرنامج")));
            closing_->setWindowModality(Qt::WindowModal);
            closing_->setWindowFlag(Qt::WindowCloseButtonHint, false);
            closing_->setCancelButton(nullptr);
            closing_->setMinimumDuration(0);
            closing_->show();
        } else if (!on && closing_) {
            closing_->deleteLater();
            closing_ = nullptr;
        }
    };
    // The company is closed then; the end waits for what still runs in the background before the window goes.
    // After this event: the shell that asked goes with the end's stage.
    hooks.exitApplication = [this] {
        QTimer::singleShot(0, this, [this] { end_->begin(); });
        return true;
    };
    hooks.leaveOpenWork = [this] {
        return !home_ || !home_->shell() || home_->shell()->confirmLeaveEveryTab();
    };
    flow_ = std::make_unique<SessionFlow>(state_, std::move(hooks));
    ProgramEndHooks endHooks;
    endHooks.exitProgram = [this] {
        if (closeGuard_) closeGuard_->closeNow();
        else QCoreApplication::exit(0);
    };
    end_ = std::make_unique<ProgramEnd>(state_, std::move(endHooks));
    home_ = new HomeShellPage(state_, [this] { return state_.user(); }, this,
                              ShellSessionActions{[this] { flow_->exitProgram(); }, [this] { flow_->confirmSwitchUser(); },
                                                  [this](HomeShell& shell) {
                                                      if (shellDuties_) startShellDuties(shell, state_);
                                                  }});
    // The window's own close asks the way out only while someone works in the shell; the window then goes
    // when the program's end has come to its close.
    if (QWidget* top = window(); top && top != this) {
        closeGuard_ = new WindowCloseGuard(top, [this] {
            endFromWindow();
            return false;
        });
    }
    for (QWidget* w : std::initializer_list<QWidget*>{splash_, setup_, login_, home_}) addWidget(w);
    baseFontSize_ = QApplication::font().pointSizeF();

    connect(&state_, &AppState::stageChanged, this, [this] { applyStage(); });
    connect(&state_, &AppState::settingsChanged, this, [this] { applyAppearance(); });
    applyAppearance();
    applyStage();
}

RootView::~RootView() = default;

void RootView::endFromWindow() {
    if (end_->begun()) return;  // the end runs already; the window goes when it is done
    // Cancelled, or the close waits for its copy and begins the end itself (exitApplication).
    if (state_.stage() == AppStage::ready && !flow_->onWindowCloseRequest()) return;
    end_->begin();
}

void RootView::startBootAfterFirstFrame() {
    splash_->whenFirstPainted([this] {
        if (startBoot_) startBoot_();
    });
}

QWidget* RootView::pageForStage() const {
    switch (state_.stage()) {
    case AppStage::booting: return splash_;
    case AppStage::setup: return setup_;
    case AppStage::login: return login_;
    case AppStage::ready: return home_;
    case AppStage::ending: return splash_;
    }
    return splash_;
}

void RootView::applyStage() { setCurrentWidget(pageForStage()); }

void RootView::rememberLanguageOnDevice() {
    deviceLanguage_ = true;
    applyAppearance();
}

void RootView::applyAppearance() {
    const SettingsMap settings = *state_.settingsStore().snapshot();
    std::string language = languageSetting(settings);
    if (deviceLanguage_) {
        // No settings yet means no company has been read: the boot and the wizard speak the device's language.
        DevicePreferences device = devicePreferences();
        const std::string remembered = device.text(kDeviceLanguageKey).value_or("ar") == "en" ? "en" : "ar";
        if (settings.empty()) {
            language = remembered;
        } else if (remembered != language) {
            try {
                device.setText(kDeviceLanguageKey, language);
            } catch (...) {
                // An unwritable application folder only costs the next start its language.
            }
        }
    }
    const bool english = language == "en";
    setUiLanguage(english ? "en" : "ar");

    QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
    QApplication::removeTranslator(qtTexts_);
    if (qtTexts_->load(english ? "qtbase_en" : "qtbase_ar", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts_);

    QFont font = QApplication::font();
    font.setFamilies({"SF Arabic", "Geeza Pro", "Segoe UI", "Tahoma", "Noto Sans Arabic", "Arial"});
    if (baseFontSize_ > 0) font.setPointSizeF(baseFontSize_ * uiScaleFactor(settings));
    QApplication::setFont(font);

    // The kit's one look, after the font: its type scale is sized from the font in force. Every open screen
    // restyles with it.
    const bool dark = darkThemeSetting(settings);
    if (QWidget* top = window()) setDarkTheme(top, dark);
    if (dark != appliedDark_ || font.pointSizeF() != appliedFontSize_) {
        applyTheme(dark);
        appliedDark_ = dark;
        appliedFontSize_ = font.pointSizeF();
    }

    // The window title follows the edition and the interface language.
    if (QWidget* top = window(); top && top != this)
        top->setWindowTitle(QString::fromStdString(tesvar::tr(windowTitleFor(currentEdition()))));
    splash_->refresh();
}

}  // namespace tesvar
