#pragma once
// The home tab's dashboards. The shared frame: the loading placeholder until the first load has answered,
// the e-invoice backlog banner (its button opens the queue screen as the home tab "zatca-send") and the
// refresh button, which loads again while what is shown stays; every load carries its number and only the
// newest one's answer is shown. The sales dashboard adds the overdue instalments banner, the welcome row, the
// quick shortcuts, the figure grid, the best-selling items and the modules in use, each under its module and
// right; the operations dashboard (hotel or property on) the greeting header and the quick actions. What a
// shortcut or action opens is built by the screen registry, which re-tests the right; an entry shows only
// once its screen (or dialog) is registered.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/modules/module_catalogue.h"
#include "app/shell/home_dashboard_items.h"
#include "property/reports/property_dashboard.h"
#include "hotel/dashboard/hotel_today.h"
#include "reports/dashboard/sales_dashboard_state.h"
#include "ui/shell/screen_registry.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class EinvoiceBacklogBanner;
class KpiTile;
class PageSkeleton;

struct SalesDashboardSources {
    // The e-invoice backlog (countPendingZatcaInvoices); runs on a worker.
    std::function<std::int64_t()> countPending;
    // The sales dashboard's figures, top items and overdue count; runs on a worker after the backlog.
    std::function<SalesDashboardData()> loadFigures;
    // Opens (or selects) the home tab "zatca-send" from the dashboard.
    std::function<void(QWidget* from)> openQueue;
    std::string userName;     // the full name, else the login name; "" when nobody is signed in
    std::string companyName;  // company.name; "منشأتي" when empty
    std::function<std::string()> today;
    std::function<int()> hour;  // the local hour 0..23 (the operations dashboard's greeting)
    // The operations dashboard's band: from the hotel's colour to 60 % of the way to the property's.
    std::string hotelColour = "#6A1B9A", propertyColour = "#00695C";
    // The modules and rights every tile, shortcut and action is offered under.
    SettingsMap settings;
    PermissionCheck may;
    // Whether the registry builds a screen, and opening one as a home tab (key, title, colour).
    std::function<bool(const ScreenRef&)> canBuild;
    std::function<void(QWidget* from, const std::string& key, const std::string& title, const std::string& colour,
                       const ScreenRef& screen)>
        openTab;
    // The operations dashboard's dialogs by name (reservation, new_lease, …): offered once registered; true
    // when the dialog created something, which reloads the figures.
    std::function<bool(const std::string& dialog)> hasDialog;
    std::function<bool(QWidget* from, const DashboardAction& action)> runDialog;
    // The property panel's figures (runs on a worker) and the lease card of a tapped lease, `closed` once it
    // has closed; the panel shows only with both, the property module on and property.view.
    std::function<PropertyFigures()> loadPropertyFigures;
    std::function<void(QWidget* from, std::int64_t leaseId, std::function<void()> closed)> openLease;
    // The operations dashboard's hotel panel (hotel module on and hotel.view): the day's figures, read on the
    // worker with the rest, and the page of a stay a tap opens; `closed` runs when that page closes.
    std::function<HotelTodayFigures()> loadHotelToday;
    std::function<void(QWidget* from, std::int64_t reservationId, std::function<void()> closed)> openHotelStay;
    // The clinic panel, built by the clinic area (none when its module is off or no right shows it); it
    // loads by itself, again when it is shown again, and with each press on the home's refresh.
    std::function<QWidget*()> clinicPanel;
};

class HomeDashboard : public QWidget {
    Q_OBJECT
public:
    bool loading() const { return loading_; }
    std::int64_t pendingEinvoices() const { return pendingEinvoices_; }
    // Runs the load again without the placeholder, the clinic panel's with it.
    void refreshDashboard();
    // The clinic panel on this home, if any.
    QWidget* clinicPanel() const { return clinicPanel_; }
    // Whether a load has started and not yet answered (tests wait on this).
    bool loadRunning() const { return running_ > 0; }
    std::uint64_t latestLoad() const { return latest_; }
    EinvoiceBacklogBanner* banner() const { return banner_; }
    QToolButton* refreshButton() const { return refresh_; }

protected:
    // bannerIcon: the sales dashboard's button carries the cloud-upload icon, the operations dashboard's none.
    HomeDashboard(SalesDashboardSources sources, bool bannerIcon, QWidget* parent);
    // The subclass's header goes above (operations) or below (sales) the banner; the body under both.
    void finish(QWidget* header, bool headerFirst, QWidget* body);
    void load();
    QToolButton* makeRefreshButton(QWidget* parent);
    // The clinic area's panel (none without its module or right), kept to be read again on a refresh.
    QWidget* buildClinicPanel();
    // The newest load's answer (the figures only when they were read); redraws the body.
    virtual void applyFigures(const std::optional<SalesDashboardData>& figures, bool failed) = 0;
    // The hotel's figures of the newest load; none when they were not asked for or their read failed.
    virtual void applyHotelFigures(const std::optional<HotelTodayFigures>&) {}
    void showEvent(QShowEvent* event) override;

    SalesDashboardSources sources_;

private:
    void redraw();
    bool bannerIcon_;
    bool shownOnce_ = false;
    bool answeredUnseen_ = false;  // an answer came while the page had never been shown
    bool loading_ = true;
    int running_ = 0;
    std::uint64_t latest_ = 0;
    std::int64_t pendingEinvoices_ = 0;
    PageSkeleton* skeleton_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* scroll_ = nullptr;
    QWidget* bannerSlot_ = nullptr;
    EinvoiceBacklogBanner* banner_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QPointer<QWidget> clinicPanel_;
};

// The figure tiles in as many columns as the width holds (one per 230 pixels, 1 to 5), each 2.5 times as
// wide as high, 10 apart; the first column at the start edge.
class DashboardTileGrid : public QWidget {
    Q_OBJECT
public:
    explicit DashboardTileGrid(QWidget* parent = nullptr);
    void setTiles(const std::vector<DashboardTile>& tiles);
    int columns() const { return columns_; }
    const std::vector<KpiTile*>& tiles() const { return tiles_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    std::vector<KpiTile*> tiles_;
    int columns_ = 1;
};

// The home of every installation without the hotel and property modules; loads when it is made.
class SalesDashboard : public HomeDashboard {
    Q_OBJECT
public:
    explicit SalesDashboard(SalesDashboardSources sources, QWidget* parent = nullptr);

    const SalesDashboardState& state() const { return state_; }
    DashboardTileGrid* grid() const { return grid_; }
    // The quick shortcut buttons by title (Arabic), in their order; none when the section is hidden.
    const std::vector<std::pair<std::string, QPushButton*>>& shortcutButtons() const { return shortcuts_; }
    QWidget* shortcutsSection() const { return shortcutsSection_; }
    QWidget* topItemsSection() const { return topSection_; }
    QWidget* overdueBanner() const { return overdue_; }
    QWidget* modulesSection() const { return modulesSection_; }

protected:
    void applyFigures(const std::optional<SalesDashboardData>& figures, bool failed) override;

private:
    QWidget* buildShortcuts(QWidget* parent);
    void redrawFigures();

    SalesDashboardState state_;
    QVBoxLayout* bodyLayout_ = nullptr;
    QWidget* overdueSlot_ = nullptr;
    QWidget* overdue_ = nullptr;
    QWidget* shortcutsSection_ = nullptr;
    std::vector<std::pair<std::string, QPushButton*>> shortcuts_;
    DashboardTileGrid* grid_ = nullptr;
    QWidget* topSlot_ = nullptr;
    QWidget* topSection_ = nullptr;
    QWidget* modulesSection_ = nullptr;
};

// The home when the hotel or the property module is on; loads after its first frame.
class HomeOperationsDashboard : public HomeDashboard {
    Q_OBJECT
public:
    explicit HomeOperationsDashboard(SalesDashboardSources sources, QWidget* parent = nullptr);
    // "مساء الخير" from 12 o'clock on, "صباح الخير" before.
    static std::string greetingFor(int hour);
    // The quick action tiles by label (Arabic), in their order.
    const std::vector<std::pair<std::string, QToolButton*>>& actionButtons() const { return actions_; }
    QLabel* noRightLabel() const { return noRight_; }
    // The property panel's slot (none without the panel) and the panels it has shown.
    QWidget* propertySlot() const { return propertySlot_; }
    int propertyLoadsShown() const { return propertyLoads_; }
    // Reads the property figures again on a worker; only the newest answer is shown.
    void loadPropertyPanel();
    // The hotel panel of the last load that read the hotel's figures; none before it or without the right.
    QWidget* hotelPanel() const { return hotelPanel_; }

protected:
    // Each load of the dashboard loads the property panel with it.
    void applyFigures(const std::optional<SalesDashboardData>&, bool) override { loadPropertyPanel(); }
    void applyHotelFigures(const std::optional<HotelTodayFigures>& figures) override;

private:
    std::vector<std::pair<std::string, QToolButton*>> actions_;
    QLabel* noRight_ = nullptr;
    QWidget* propertySlot_ = nullptr;
    int propertyTicket_ = 0;
    int propertyLoads_ = 0;
    QWidget* hotelSlot_ = nullptr;
    QWidget* hotelPanel_ = nullptr;
};

}  // namespace tesvar
