#pragma once
// Helpers of the widget tests: wait for the UI thread's queue and the background workers.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPalette>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ui/testing/background_work.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"

namespace tesvar::testing {

// How long a wait may last before it counts as hung. It only ends a test that would never finish: work on a
// loaded machine (every test program runs at once in CI) can take many times longer than on a quiet one, so
// no test waits for a shorter time unless it checks that something does not happen.
inline constexpr int kHungAfterMs = 120000;

// Processes events until `done` holds or `timeoutMs` passed; true when it holds.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = kHungAfterMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Every queued background job has finished, its result has been delivered and the screen has laid itself out
// again. A delivered result may start the next job (a page that loads its list, then its totals), and each
// nested layout answers its child's size in a later pass of the event loop, so one pass is not enough: on a
// loaded machine the last result often lands in the final pass and its widgets were checked before their layout.
inline void settleBackground() {
    for (int round = 0; round < 3; ++round) {
        WorkerPool::shared().waitIdle();
        waitUntil([] { return UiDelivery::pending() == 0; });
        QCoreApplication::processEvents();
    }
    for (int pass = 0; pass < 8; ++pass) QCoreApplication::sendPostedEvents();
}

// Records the sounds instead of playing them; installed for the life of the object.
class RecordedSounds {
public:
    RecordedSounds() {
        auto player = std::make_unique<Player>();
        player_ = player.get();
        previous_ = setFeedbackSoundPlayer(std::move(player));
        setFeedbackSoundOn(true);
    }
    ~RecordedSounds() {
        setFeedbackSoundPlayer(std::move(previous_));
        setFeedbackSoundOn(true);
    }
    const std::vector<FeedbackSound>& played() const { return player_->played; }

private:
    struct Player : FeedbackSoundPlayer {
        void play(FeedbackSound s) override { played.push_back(s); }
        std::vector<FeedbackSound> played;
    };
    Player* player_;
    std::unique_ptr<FeedbackSoundPlayer> previous_;
};

// The program's look as it was when the object was made (the application style sheet, its palette and whether
// new windows start dark), put back when it goes. A test that applies a theme holds one for its length, so the
// tests after it, in whatever order they run, see the look they would see alone; an assertion that ends the
// test early still restores it.
class RestoreThemeOnExit {
public:
    RestoreThemeOnExit() : palette_(QApplication::palette()), dark_(darkThemeDefault()) {
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) sheet_ = app->styleSheet();
    }
    ~RestoreThemeOnExit() {
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) app->setStyleSheet(sheet_);
        QApplication::setPalette(palette_);
        setDarkThemeDefault(dark_);
    }
    RestoreThemeOnExit(const RestoreThemeOnExit&) = delete;
    RestoreThemeOnExit& operator=(const RestoreThemeOnExit&) = delete;

private:
    QString sheet_;
    QPalette palette_;
    bool dark_;
};

}  // namespace tesvar::testing
