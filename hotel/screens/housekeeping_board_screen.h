#pragma once
// The housekeeping board "التدبير الفندقي": the day's cleaning tasks, service requests, sharing the tasks
// among the staff and found items on its action strip; the rooms' statuses, the open tasks and the lost and
// found register in three tabs. Drawn from HousekeepingBoardState; every action loads the board again.

#include <QWidget>

#include "hotel/housekeeping/board_state.h"
#include "hotel/screens/booking_dialogs.h"
#include "ui/widgets/state/latest_load.h"

class QTabWidget;
class QVBoxLayout;

namespace tesvar {

class HousekeepingBoardScreen : public QWidget {
    Q_OBJECT
public:
    explicit HousekeepingBoardScreen(HotelContextSource contextFor, QWidget* parent = nullptr);

    const HousekeepingBoardState& state() const { return state_; }
    int loadsShown() const { return loadsShown_; }
    void loadHousekeepingBoard();
    void createTodaysTasks();
    void distributeTasks();
    QTabWidget* tabs() const { return tabs_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    QWidget* roomsTab();
    QWidget* tasksTab();
    QWidget* lostTab();
    void afterAction(bool);

    HotelContextSource contextFor_;
    HousekeepingBoardState state_;
    QTabWidget* tabs_ = nullptr;
    bool shownOnce_ = false;
    LatestLoad loads_;
    int loadsShown_ = 0;
};

}  // namespace tesvar
