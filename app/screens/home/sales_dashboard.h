#pragma once
// The home tab's dashboards, their shared frame: the loading placeholder until the first load has answered,
// and the e-invoice backlog banner (its button opens the queue screen as the home tab "zatca-send"). A
// refresh loads again while what is shown stays. The sales dashboard has the welcome row with the user's
// name, today's date and the refresh button; the operations dashboard (hotel or property on) has the
// greeting header. The day's figures, panels and shortcuts are not here yet; the company's name stands below.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QToolButton;

namespace tesvar {

class EinvoiceBacklogBanner;
class PageSkeleton;

struct SalesDashboardSources {
    // The e-invoice backlog (countPendingZatcaInvoices); runs on a worker. A failure counts as none.
    std::function<std::int64_t()> countPending;
    // Opens (or selects) the home tab "zatca-send" from the dashboard.
    std::function<void(QWidget* from)> openQueue;
    std::string userName;     // the full name, else the login name; "" when nobody is signed in
    std::string companyName;  // company.name; "منشأتي" when empty
    std::function<std::string()> today;
    std::function<int()> hour;  // the local hour 0..23 (the operations dashboard's greeting)
    // The operations dashboard's band: from the hotel's colour to 60 % of the way to the property's.
    std::string hotelColour = "#6A1B9A", propertyColour = "#00695C";
};

class HomeDashboard : public QWidget {
    Q_OBJECT
public:
    bool loading() const { return loading_; }
    std::int64_t pendingEinvoices() const { return pendingEinvoices_; }
    // Runs the load again without the placeholder.
    void refreshDashboard();
    // Whether a load has started and not yet answered (tests wait on this).
    bool loadRunning() const { return loadRunning_; }
    EinvoiceBacklogBanner* banner() const { return banner_; }
    QToolButton* refreshButton() const { return refresh_; }

protected:
    // bannerIcon: the sales dashboard's button carries the cloud-upload icon, the operations dashboard's none.
    HomeDashboard(SalesDashboardSources sources, bool bannerIcon, QWidget* parent);
    // The subclass's header goes above (operations) or below (sales) the banner.
    void finish(QWidget* header, bool headerFirst);
    void load();
    QToolButton* makeRefreshButton(QWidget* parent);

    SalesDashboardSources sources_;

private:
    void redraw();
    bool bannerIcon_;
    bool loading_ = true;
    bool loadRunning_ = false;
    std::int64_t pendingEinvoices_ = 0;
    PageSkeleton* skeleton_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* bannerSlot_ = nullptr;
    EinvoiceBacklogBanner* banner_ = nullptr;
    QToolButton* refresh_ = nullptr;
};

// The home of every installation without the hotel and property modules; loads when it is made.
class SalesDashboard : public HomeDashboard {
    Q_OBJECT
public:
    explicit SalesDashboard(SalesDashboardSources sources, QWidget* parent = nullptr);
};

// The home when the hotel or the property module is on; loads after its first frame. Its texts are shown as
// written, in Arabic, in both languages.
class HomeOperationsDashboard : public HomeDashboard {
    Q_OBJECT
public:
    explicit HomeOperationsDashboard(SalesDashboardSources sources, QWidget* parent = nullptr);
    // "مساء الخير" from 12 o'clock on, "صباح الخير" before.
    static std::string greetingFor(int hour);
};

}  // namespace tesvar
