#pragma once
// Helpers of the widget tests: wait for the UI thread's queue and the background workers.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"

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

}  // namespace tesvar::testing
