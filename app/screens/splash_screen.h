#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class QProgressBar;

namespace tesvar {

class AppState;

// The view of the boot stage: the step under way with its elapsed time, or the failure with retry and
// set-up. It redraws from the state at every change and once a second while it is shown.
class SplashScreen : public QWidget {
public:
    SplashScreen(AppState& state, std::function<void()> retry, QWidget* parent = nullptr);

    // Rebuilds the texts from the state (also run by the one-second timer).
    void refresh();
    // Runs `then` once, from the event loop, right after the splash's first frame has been painted.
    void whenFirstPainted(std::function<void()> then);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;


protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    AppState& state_;
    std::function<void()> retry_;
    QTimer* tick_;
    QWidget* logo_;
    QLabel* title_;
    QLabel* version_;
    QWidget* progress_;
    QWidget* failure_;
    QLabel* preparing_;
    QLabel* step_;
    QLabel* elapsed_;
    QLabel* upgradeNote_;
    QLabel* heading_;
    QLabel* atStep_;
    QLabel* reason_;
    QLabel* advice_;
    QPushButton* retryButton_;
    QPushButton* setupButton_;
    std::function<void()> afterFirstPaint_;
};

}  // namespace tesvar
