#pragma once
// A group's stays at the desk: the rooming list, where each stay opens in the reservation editor to name its
// member or give it a room, the rooms handed out from the group's free rooms at once, and the check-in of
// the members due. The work runs on a worker; the list reloads after each act.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>

#include "hotel/booking/group_stay_state.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

using HotelContextSource = std::function<HotelContext()>;

class GroupStayDialog : public QDialog {
    Q_OBJECT
public:
    GroupStayDialog(HotelContextSource contextFor, std::int64_t groupId, QWidget* parent = nullptr,
                    std::shared_ptr<HotelGuestReporting> reporting = nullptr);
    const GroupStayState& state() const { return state_; }
    // Loads shown so far (the tests wait on it).
    int loadsShown() const { return loadsShown_; }
    void reload();
    void assignRooms();
    void checkInGroup();
    void openStay(std::size_t index);

private:
    void redraw();

    HotelContextSource contextFor_;
    std::shared_ptr<HotelGuestReporting> reporting_;
    GroupStayState state_;
    int loadsShown_ = 0;
    QLabel *title_, *summary_;
    QVBoxLayout* listBox_;
    QWidget* list_ = nullptr;
    QPushButton *assign_, *checkIn_;
};

// Opens the group's stays modal over `context`'s window; `closed` runs when it is closed.
void showGroupStayDialog(QWidget* context, HotelContextSource contextFor, std::int64_t groupId,
                         std::function<void()> closed);

}  // namespace tesvar
