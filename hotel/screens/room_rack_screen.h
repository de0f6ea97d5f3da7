#pragma once
// The room rack "لوحة الغرف": the business date, the desk's booking buttons, the search and the state chips
// over the rooms grouped by floor, each a tile in its state's colour; a tile opens the room's action sheet.
// Drawn from RoomRackScreenState; loads and actions run on a worker over a fresh context, and every action that
// changes a room loads the rack again.

#include <QDialog>
#include <QFrame>
#include <QWidget>

#include <functional>
#include <string>

#include "hotel/rack/room_rack_screen_state.h"
#include "hotel/screens/booking_dialogs.h"
#include "ui/widgets/state/latest_load.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace tesvar {

class FlowLayout;

// One room on the rack; a tap opens its actions.
class RoomTile : public QFrame {
    Q_OBJECT
public:
    RoomTile(const RoomRackEntry& entry, std::function<void()> onTap, QWidget* parent = nullptr);
    const std::string& roomNo() const { return roomNo_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::string roomNo_;
    std::function<void()> onTap_;
};

// The sheet of a room's actions; choosing a row closes it and starts the action.
class RoomActionSheet : public QDialog {
    Q_OBJECT
public:
    RoomActionSheet(const RoomRackEntry& entry, const std::vector<RackActionRow>& rows,
                    std::function<void(RackAction)> onChosen, QWidget* parent = nullptr);
    std::vector<QPushButton*> rowButtons() const { return buttons_; }

private:
    std::vector<QPushButton*> buttons_;
};

class RoomRackScreen : public QWidget {
    Q_OBJECT
public:
    explicit RoomRackScreen(HotelContextSource contextFor, QWidget* parent = nullptr);

    const RoomRackState& state() const { return state_.rack(); }
    int loadsShown() const { return loadsShown_; }
    void reloadRoomRack();
    // The sheet of the entry's room; none when the user may do nothing with it.
    RoomActionSheet* openRoomActions(const std::string& roomNo);
    void setSearchText(const std::string& text);
    void setStateFilter(std::optional<RoomState> state);

    QLineEdit* searchField() const { return search_; }
    std::vector<RoomTile*> tiles() const;
    QWidget* body() const { return body_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redrawTop();
    void redrawBody();
    void runAction(const RoomRackEntry& entry, RackAction action);
    void afterDialog(bool changed);

    HotelContextSource contextFor_;
    RoomRackScreenState state_;
    QLabel* dateChip_ = nullptr;
    QLabel* occupancyChip_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* chips_ = nullptr;
    QHBoxLayout* chipRow_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyColumn_ = nullptr;
    QWidget* page_ = nullptr;
    bool shownOnce_ = false;
    int loadsShown_ = 0;
};

}  // namespace tesvar
