#pragma once

#include <QPointer>
#include <QStackedWidget>

#include <functional>
#include <memory>
#include <optional>

class QProgressDialog;
class QTranslator;

namespace tesvar {

class AppState;
class HomeShellPage;
class ProgramEnd;
class SplashScreen;
class SessionFlow;
class WindowCloseGuard;

// The top of the window: the screen of the current stage, the window title, the light or dark theme, the
// language with its direction and the interface scale, all following the application state.
class RootView : public QStackedWidget {
public:
    RootView(AppState& state, std::function<void()> startBoot, QWidget* parent = nullptr);
    ~RootView() override;

    // Starts the boot once the splash has been painted: the first frame a user sees is the splash, never
    // a stage the boot reached before the window was drawn.
    void startBootAfterFirstFrame();
    // The program's own root view starts the shell's start-up duties after every login.
    void enableShellDuties() { shellDuties_ = true; }
    // The language this device last worked in (kept in the device preferences): the splash and the first-run
    // wizard speak it until a company's own settings are read, and a company's language setting is kept as
    // the device's next one.
    void rememberLanguageOnDevice();

    // The program's end, which the window's close and the shell's exit begin.
    ProgramEnd& programEnd() { return *end_; }

    QWidget* pageForStage() const;
    void applyStage();
    void applyAppearance();

private:
    // The window's close button: the way out while someone works in the shell, then the program's end.
    void endFromWindow();

    AppState& state_;
    std::function<void()> startBoot_;
    SplashScreen* splash_;
    QWidget* setup_;
    QWidget* login_;
    HomeShellPage* home_;
    QTranslator* qtTexts_;
    // Signing out, switching user and closing the program, shared by the shell's buttons and the window's
    // own close button.
    std::unique_ptr<SessionFlow> flow_;
    std::unique_ptr<ProgramEnd> end_;
    QPointer<WindowCloseGuard> closeGuard_;  // the window's, when the view is inside one
    QPointer<QProgressDialog> closing_;  // the close's progress while its copy is made
    double baseFontSize_ = 0;
    bool shellDuties_ = false;
    bool deviceLanguage_ = false;
    // The theme and font size the application style sheet was last made for.
    std::optional<bool> appliedDark_;
    double appliedFontSize_ = 0;
};

}  // namespace tesvar
