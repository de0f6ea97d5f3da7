#pragma once
// The one shift clock of the process: every screen that keeps a shift open (the cashier, the restaurant
// order screen) listens to the same 30-second tick, and the automatic close of a terminal runs at most once
// at a time in the whole process, whichever screen noticed it first.

#include <chrono>
#include <mutex>
#include <set>
#include <string>

#include <QObject>
#include <QTimer>

#include "pos/shifts/shift_windows.h"

namespace tesvar {

class ShiftClock : public QObject {
    Q_OBJECT
public:
    static ShiftClock& instance();

    // The process's clock and zone of the shift rules (tests put their own).
    ShiftTime time() const;
    void setTime(ShiftTime time);

    // Starts the tick when the first screen listens; the interval is 30 seconds unless a test changes it.
    void listen();
    void setInterval(std::chrono::milliseconds interval);
    // Raises the tick now (tests; the screens' first check).
    void tickNow() { emit tick(); }

    // The automatic-close guard of a terminal: false when a close of that terminal already runs.
    bool beginAutoClose(const std::string& terminal);
    void endAutoClose(const std::string& terminal);

signals:
    void tick();

private:
    ShiftClock();
    QTimer timer_;
    mutable std::mutex mutex_;
    ShiftTime time_;
    std::set<std::string> closing_;
};

}  // namespace tesvar
