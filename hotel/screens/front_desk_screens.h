#pragma once
// The front desk's reservations list "مكتب الاستقبال" (its five tabs with their counts, the search run on
// Enter, the check-in of an arrival) and the hotel staff screen "الموظفون" (department chips, the stopped
// staff switch, a card per member). Drawn from their states (front_desk_screen_state.h); loads and actions run on a worker.

#include <QWidget>

#include "hotel/rack/front_desk_screen_state.h"
#include "hotel/screens/booking_dialogs.h"
#include "ui/widgets/state/latest_load.h"

class QLineEdit;
class QTabWidget;
class QVBoxLayout;
class QPushButton;

namespace tesvar {

class ReservationListScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReservationListScreen(HotelContextSource contextFor, QWidget* parent = nullptr);

    const ReservationListState& state() const { return state_.list(); }
    int loadsShown() const { return loadsShown_; }
    void reloadReservationList();
    // Pushes the stay's page and loads the list again once it closes.
    void openStay(std::int64_t reservationId);
    void checkIn(std::int64_t reservationId);
    QLineEdit* searchField() const { return search_; }
    QTabWidget* tabs() const { return tabs_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    QWidget* staysTab(ReservationTab tab);
    QWidget* groupsTab();

    HotelContextSource contextFor_;
    ReservationListScreenState state_;
    QLineEdit* search_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    bool shownOnce_ = false;
    int loadsShown_ = 0;
};

class HotelStaffScreen : public QWidget {
    Q_OBJECT
public:
    explicit HotelStaffScreen(HotelContextSource contextFor, QWidget* parent = nullptr);

    const Rows& rows() const { return state_.rows(); }
    int loadsShown() const { return loadsShown_; }
    void reloadHotelStaffScreen();
    void setDepartmentFilter(std::optional<std::string> department);
    void setShowStopped(bool on);
    // "إيقاف" or "إعادة للعمل" of a card's member.
    void toggleActive(std::int64_t staffId, bool active);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    HotelContextSource contextFor_;
    HotelStaffScreenState state_;
    QWidget* top_ = nullptr;
    QWidget* page_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    bool shownOnce_ = false;
    int loadsShown_ = 0;
};

}  // namespace tesvar
