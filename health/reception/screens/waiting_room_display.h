#pragma once
// «شاشة الانتظار»: the waiting hall's page — the company's name, the banner of the latest call and one
// card per doctor of the day (room, the number served, waiting count, the next three). One poll service:
// a timer starts a poll every period; a tick that finds a poll still running is skipped. Numbers, doctors
// and rooms only. Shown full screen on a chosen screen; the call sound follows the sound switch.

#include <QWidget>

#include <memory>
#include <vector>

#include "health/reception/queue_board_service.h"

class QGridLayout;
class QLabel;
class QScreen;
class QTimer;

namespace tesvar {

class WaitingRoomDisplay : public QWidget {
    Q_OBJECT
public:
    WaitingRoomDisplay(HealthContext context, int pollSeconds = 4, QWidget* parent = nullptr);
    const QueueDisplayState& state() const { return state_; }
    int pollMs() const;
    // Starts one poll unless one is running. True when it started.
    bool poll();
    int sounds() const { return sounds_; }
    int skippedTicks() const { return skipped_; }
    QLabel* banner() const { return banner_; }
    QWidget* card(std::size_t index) const { return index < cards_.size() ? cards_[index] : nullptr; }
    // Stops the timer (closing the page does too); a running poll still finishes.
    void stop();
    // Shows the page full screen on that screen (the primary one when none).
    void showOnScreen(QScreen* screen);
    // The work of one poll; tests hold it to see ticks skipped.
    std::function<QueuePollResult(std::int64_t lastSeen)> pollWork;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void draw();
    HealthContext context_;
    QueueDisplayState state_;
    QTimer* timer_ = nullptr;
    QLabel* banner_ = nullptr;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    std::vector<QWidget*> cards_;
    int sounds_ = 0;
    int skipped_ = 0;
};

}  // namespace tesvar
