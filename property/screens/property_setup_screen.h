#pragma once
// The property set-up: buildings with their units (and the bulk units and building-wide owner actions),
// owners, and technicians, each tab a table over the lists of loadPropertySetup. Every load and save runs
// on a worker over a fresh context; every dialog that saved reloads the screen.

#include <QWidget>

#include "property/boards/property_forms.h"
#include "property/screens/property_dialogs.h"
#include "ui/widgets/state/latest_load.h"

class QTabWidget;
class QVBoxLayout;

namespace tesvar {

class PropertySetupScreen : public QWidget {
    Q_OBJECT
public:
    explicit PropertySetupScreen(PropertyContextSource contextFor, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    const PropertySetupData& data() const { return data_; }
    int loadsShown() const { return loadsShown_; }
    void reload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void fillBuildings(QVBoxLayout* page);
    void fillOwners(QVBoxLayout* page);
    void fillTechnicians(QVBoxLayout* page);
    void assignOwner(std::int64_t buildingId, std::int64_t ownerId);

    PropertyContextSource contextFor_;
    PropertySetupData data_;
    QTabWidget* tabs_ = nullptr;
    QVBoxLayout* pages_[3] = {};
    bool shownOnce_ = false;
    LatestLoad loads_;
    int loadsShown_ = 0;
};

}  // namespace tesvar
