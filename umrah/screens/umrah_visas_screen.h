#pragma once
// Visa tracking: the pilgrims of confirmed bookings on departures still to travel or travelling, in one
// section per visa status, the status dialog that moves one visa a step (and shows its log), and the small
// text prompt other Umrah screens reuse.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "database/gateway/sql_value.h"
#include "umrah/screens/umrah_pickers.h"
#include "ui/widgets/state/latest_load.h"

class QLabel;
class QVBoxLayout;

namespace tesvar {

class PageHeaderBar;

// A modal prompt with one three-line field; the text trimmed (possibly empty), or none when cancelled.
std::optional<std::string> promptUmrahText(QWidget* context, const std::string& title, const std::string& fieldLabel);

// The status dialog of one booking pilgrim row (id, name, visa_status); `done` runs when the user is done.
void changeVisaStatusInteractive(QWidget* view, UmrahContextSource contextFor, const Row& row,
                                 std::function<void()> done = {});

class UmrahVisasScreen : public QWidget {
    Q_OBJECT
public:
    explicit UmrahVisasScreen(UmrahContextSource contextFor, QWidget* parent = nullptr);

    const Rows& rows() const { return rows_; }
    QLabel* titleLabel() const;
    DeparturePicker* picker() const { return picker_; }
    int loadsShown() const { return loadsShown_; }
    void reload();
    void selectDeparture(std::optional<std::int64_t> departureId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    UmrahContextSource contextFor_;
    std::optional<std::int64_t> departure_;
    bool mayChange_ = false;
    bool shownOnce_ = false;
    LatestLoad loads_;
    int loadsShown_ = 0;
    Rows rows_;
    PageHeaderBar* header_ = nullptr;
    DeparturePicker* picker_ = nullptr;
    QVBoxLayout* list_ = nullptr;
};

}  // namespace tesvar
