#pragma once
// The clinic panel of the home tab: the day's figures in groups of tiles by right, who sees how many patients
// today and the visits of the last seven days. Its tiles open the clinic's pages. A failed load keeps the
// last figures with the reason under the title, and before a first success shows the reason alone; the
// refresh button loads again. Redrawing (a resize, a theme switch) reads nothing.

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "health/reports/clinic_dashboard.h"
#include "ui/widgets/state/latest_load.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class KpiTile;

// What one load brings: the figures and whether the signed-in user is one of the clinic's doctors.
struct ClinicDashboardLoad {
    ClinicDashboardData data;
    bool doctorFound = false;
};

struct ClinicDashboardSources {
    // Runs on a worker; any failure is the load's failure.
    std::function<ClinicDashboardLoad()> load;
    std::function<bool(std::string_view)> hasPermission;
    bool insuranceModuleOn = false;
    std::string today;  // "yyyy-MM-dd", in the title
    std::string currency = "SAR";
    QColor clinicColour = QColor(0x1F, 0x7A, 0x8C);
    QColor insuranceColour = QColor(0x00, 0x69, 0x5C);
    // Opens the page "section/page" as a home tab (selected when already open).
    std::function<void(QWidget* from, const std::string& section, const std::string& page)> openPage;
};

// The kit's colour of a tile's palette name ("clinic", "orange", "indigo", …).
QColor clinicTileColour(const std::string& name, const QColor& clinicColour);
// The icon of a figure's tile.
std::string clinicTileIcon(const std::string& figureKey);

// The tiles of one group, as many columns as clinicDashboardColumns gives the width, 2.6 times as wide as
// high, 8 apart both ways.
class ClinicTileGrid : public QWidget {
    Q_OBJECT
public:
    explicit ClinicTileGrid(std::vector<KpiTile*> tiles, QWidget* parent = nullptr);
    int columns() const { return columns_; }
    const std::vector<KpiTile*>& tiles() const { return tiles_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<KpiTile*> tiles_;
    int columns_ = 1;
};

// «الأطباء اليوم»: one line per doctor, "لا زيارات اليوم" without.
class DoctorsTodayCard : public QWidget {
    Q_OBJECT
public:
    DoctorsTodayCard(const std::vector<ClinicDoctorOfDay>& rows, QColor colour, QWidget* parent = nullptr);
};

// «الزيارات آخر ٧ أيام»: seven bars, oldest first, today's the strongest.
class VisitsWeekChart : public QWidget {
    Q_OBJECT
public:
    VisitsWeekChart(std::vector<ClinicTrendDay> series, QColor colour, QWidget* parent = nullptr);
    const std::vector<ClinicTrendDay>& series() const { return series_; }
    // The bar heights in pixels, oldest first.
    std::vector<double> barHeights() const;

private:
    std::vector<ClinicTrendDay> series_;
    QColor colour_;
};

class ClinicDashboardView : public QWidget {
    Q_OBJECT
public:
    explicit ClinicDashboardView(ClinicDashboardSources sources, QWidget* parent = nullptr);
    const ClinicDashboardState& state() const { return state_; }
    int running() const { return running_; }
    void reload();
    QToolButton* refreshButton() const { return refresh_; }
    QLabel* errorLabel() const { return error_; }
    // The tiles shown, in their order, with the figure key of each as the property "figure".
    const std::vector<KpiTile*>& tiles() const { return tiles_; }
    const std::vector<ClinicTileGrid*>& grids() const { return grids_; }
    QWidget* cards() const { return cards_; }
    const std::vector<std::string>& groupTitles() const { return groupTitles_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void draw();
    void placeCards();
    ClinicDashboardSources sources_;
    ClinicDashboardState state_;
    int running_ = 0;
    LatestLoad loads_;
    std::vector<std::string> groupTitles_;
    std::vector<KpiTile*> tiles_;
    std::vector<ClinicTileGrid*> grids_;
    QVBoxLayout* body_ = nullptr;
    QLabel* error_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QWidget* cards_ = nullptr;
};

}  // namespace tesvar
