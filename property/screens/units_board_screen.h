#pragma once
// The units board: the figures of the chosen building, chips for the building and the status, a search by
// unit number, and one tile per unit in its status colour; a tile opens the unit card with the actions the
// unit and the user's rights allow. A thin view over UnitsBoardState; every load runs on a worker.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

#include "property/boards/property_forms.h"
#include "property/screens/property_dialogs.h"
#include "ui/widgets/state/latest_load.h"

class QVBoxLayout;
class QLineEdit;

namespace tesvar {

class FlowLayout;

class UnitsBoardScreen : public QWidget {
    Q_OBJECT
public:
    // `hotelModuleOn` tells whether the hotel module is switched on (the hotel link is offered only then).
    UnitsBoardScreen(PropertyContextSource contextFor, std::function<bool()> hotelModuleOn, QWidget* parent = nullptr);

    UnitsBoardState& state() { return state_; }
    const UnitsBoardData& data() const { return data_; }
    int loadsShown() const { return loadsShown_; }
    void reload();
    void chooseBuilding(std::optional<std::int64_t> building);
    void chooseStatus(std::optional<std::string> status);
    void search(const std::string& text);
    // The unit card of a unit on show; none when the unit is not on the board.
    QDialog* openUnitCard(std::int64_t unitId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void run(UnitCardAction action, const Row& unit);

    PropertyContextSource contextFor_;
    std::function<bool()> hotelModuleOn_;
    UnitsBoardState state_;
    UnitsBoardData data_;
    bool loaded_ = false;
    bool shownOnce_ = false;
    LatestLoad loads_;
    int loadsShown_ = 0;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace tesvar
