#pragma once
// The home's "الفندق اليوم" panel: the occupancy gauge with six figure cards, the rooms by state, the guests
// still to arrive and to leave and the seven nights ahead. It only lays out HotelTodayFigures; a tap on a
// guest hands the stay's id to the caller, who opens its page.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "hotel/dashboard/hotel_today.h"

class QAbstractButton;
class QBoxLayout;
class QLabel;

namespace tesvar {

class HotelTodayPanel : public QWidget {
    Q_OBJECT
public:
    HotelTodayPanel(HotelTodayFigures figures, const std::string& hotelColour,
                    std::function<void(std::int64_t reservationId)> openStay, QWidget* parent = nullptr);

    const HotelTodayFigures& figures() const { return figures_; }
    // The tappable guest rows, arrivals first, with the stay each opens.
    const std::vector<std::pair<std::int64_t, QAbstractButton*>>& guestRows() const { return guestRows_; }
    // None when no active room exists.
    QWidget* stateCard() const { return stateCard_; }
    QLabel* gaugePercentLabel() const { return gaugePercent_; }
    // The forecast bars in date order.
    const std::vector<QWidget*>& forecastBars() const { return bars_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildGuestList(const HotelGuestListText& list);
    HotelTodayFigures figures_;
    QColor colour_;
    std::function<void(std::int64_t)> openStay_;
    std::vector<std::pair<std::int64_t, QAbstractButton*>> guestRows_;
    QWidget* stateCard_ = nullptr;
    QLabel* gaugePercent_ = nullptr;
    std::vector<QWidget*> bars_;
    QBoxLayout* occupancyRow_ = nullptr;
    QBoxLayout* listsRow_ = nullptr;
};

}  // namespace tesvar
