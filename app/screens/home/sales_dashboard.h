#pragma once
// The home tab's dashboard frame: the loading placeholder until the first load has answered, the e-invoice
// backlog banner (its button opens the queue screen as the home tab "zatca-send"), and the welcome row with
// the user's name, today's date and the refresh button. A refresh loads again while the figures shown stay.
// The day's figures and shortcuts are not here yet; below the welcome row the company's name stands.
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
    std::string companyName;  // company.name, "منشأتي" by default
    std::function<std::string()> today;
};

class SalesDashboard : public QWidget {
    Q_OBJECT
public:
    explicit SalesDashboard(SalesDashboardSources sources, QWidget* parent = nullptr);

    bool loading() const { return loading_; }
    std::int64_t pendingEinvoices() const { return pendingEinvoices_; }
    // Runs the load again without the placeholder.
    void refreshDashboard();
    // When the load in flight has answered (tests wait for this).
    bool loadRunning() const { return loadRunning_; }
    EinvoiceBacklogBanner* banner() const { return banner_; }
    QToolButton* refreshButton() const { return refresh_; }

private:
    void load();
    void redraw();

    SalesDashboardSources sources_;
    bool loading_ = true;
    bool loadRunning_ = false;
    std::int64_t pendingEinvoices_ = 0;
    PageSkeleton* skeleton_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* bannerSlot_ = nullptr;
    EinvoiceBacklogBanner* banner_ = nullptr;
    QLabel* welcome_ = nullptr;
    QLabel* date_ = nullptr;
    QToolButton* refresh_ = nullptr;
};

}  // namespace tesvar
