#pragma once
// The journey of one departure: a grid of its confirmed pilgrims against the eleven stages, each cell done
// by itself, marked, next or waiting; a tap marks the next stage or undoes the last mark, "✓ للكل" marks a
// stage for the whole departure. Without umrah.ops taps do nothing. The requests board of the departure is
// under the grid.

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "umrah/journey/umrah_journey_service.h"
#include "umrah/screens/umrah_pickers.h"
#include "ui/widgets/state/latest_load.h"

class QGridLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class PageHeaderBar;

class UmrahJourneyScreen : public QWidget {
    Q_OBJECT
public:
    explicit UmrahJourneyScreen(UmrahContextSource contextFor, QWidget* parent = nullptr);

    const std::vector<PilgrimJourney>& pilgrims() const { return pilgrims_; }
    QLabel* titleLabel() const;
    int loadsShown() const { return loadsShown_; }
    // The cell of a pilgrim (by position) and stage, none when not drawn.
    QToolButton* cell(std::size_t pilgrim, std::string_view stage) const;
    void selectDeparture(std::optional<std::int64_t> departureId);
    void reload();
    void tapCell(std::size_t pilgrim, std::string_view stage);
    void completeForAll(std::string_view stage, bool ask = true);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    UmrahContextSource contextFor_;
    std::optional<std::int64_t> departure_;
    std::vector<PilgrimJourney> pilgrims_;
    bool mayMark_ = false;
    bool shownOnce_ = false;
    LatestLoad loads_;
    int loadsShown_ = 0;
    PageHeaderBar* header_ = nullptr;
    DeparturePicker* picker_ = nullptr;
    QVBoxLayout* body_ = nullptr;
};

}  // namespace tesvar
