#pragma once
// The set-up screen of packages, departures and agents: three tabs over the lists UmrahRepository gives, each
// with its "new" button and its editor on the kit's edit form, and the departure actions menu (edit, trip
// costs, status). Every load and action runs on a worker over a fresh context; every editor's close and
// every menu action reloads the three lists together.

#include <QWidget>

#include <functional>
#include <optional>

#include "database/gateway/sql_value.h"
#include "umrah/screens/umrah_pickers.h"
#include "ui/widgets/state/latest_load.h"
#include "umrah/setup/setup_screen_state.h"

class QMenu;
class QTabWidget;
class QVBoxLayout;

namespace tesvar {

class EditFormDialog;

class UmrahSetupScreen : public QWidget {
    Q_OBJECT
public:
    explicit UmrahSetupScreen(UmrahContextSource contextFor, QWidget* parent = nullptr);

    const UmrahSetupLists& lists() const { return lists_; }
    QTabWidget* tabs() const { return tabs_; }
    int loadsShown() const { return loadsShown_; }
    void reload();

    // Reads the linked customer's name on a worker (when there is one), then opens the editor.
    void showAgentEditor(const std::optional<Row>& agent);
    EditFormDialog* openAgentDialog(const std::optional<Row>& agent, const std::string& partnerName);
    EditFormDialog* showPackageEditor(const std::optional<Row>& package);
    // Reads the cost centres on a worker, then opens the editor; with no package shows "عرّف باقة أولاً".
    void showDepartureEditor(const std::optional<Row>& departure);
    EditFormDialog* openDepartureDialog(const std::optional<Row>& departure, const Rows& costCenters);
    // The actions menu of a departure row.
    QMenu* departureMenu(const Row& departure);
    // Opens the trip costs of a departure; set by the bookings and costs screens once they exist.
    static std::function<void(QWidget*, std::int64_t)>& tripCostsOpener();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void finishDialog(EditFormDialog* dialog);

    UmrahContextSource contextFor_;
    UmrahSetupLists lists_;
    bool shownOnce_ = false;
    LatestLoad loads_;
    int loadsShown_ = 0;
    QTabWidget* tabs_ = nullptr;
    QVBoxLayout* pages_[3] = {};
};

}  // namespace tesvar
