#pragma once
// The CRM dashboard page: the period's ten figure tiles, the funnel of its leads by stage and, below them,
// the follow-up tasks panel the registration lends. A thin view over CrmDashboardState; the load runs on a
// worker and only the newest answer is shown.

#include <QWidget>

#include <functional>
#include <map>
#include <string>

#include "crm/dashboard/crm_dashboard.h"

class QLabel;
class QVBoxLayout;

namespace tesvar {

class DatePickButton;

// Builds the embedded tasks panel. The panel calls `onTasksReloaded` each time it has reloaded its tasks
// (also once when first shown); the dashboard then reloads itself and never the panel, so the two never
// start each other in a loop. An empty factory, or one that gives none, leaves the page without a panel.
using CrmTasksPanelFactory = std::function<QWidget*(QWidget* parent, std::function<void()> onTasksReloaded)>;

class CrmDashboardScreen : public QWidget {
    Q_OBJECT
public:
    // Without "crm.view" the page shows only the missing right and reads nothing.
    explicit CrmDashboardScreen(CrmContext context, CrmTasksPanelFactory tasksPanel = {}, QWidget* parent = nullptr);

    const CrmDashboardState& state() const { return state_; }
    // The screen's actions: a picked date replaces its bound and reloads; refresh reloads.
    void setStart(const std::string& start);
    void setEnd(const std::string& end);
    void reload();

    int loadsStarted() const { return loadsStarted_; }
    QWidget* tasksPanel() const { return panel_; }
    QLabel* tileValue(const std::string& key) const;
    QLabel* tileSecondLine(const std::string& key) const;
    // The funnel's bar widths (0 when no bar), in stage order, as a share of the row.
    std::vector<double> funnelShares() const;

signals:
    // After each load's answer has arrived, whether shown, dropped as stale or failed.
    void loadFinished();

private:
    void buildTiles(QWidget* host);
    void draw();

    CrmContext context_;
    CrmDashboardState state_;
    DatePickButton* fromButton_ = nullptr;
    DatePickButton* toButton_ = nullptr;
    std::map<std::string, QLabel*> values_, seconds_;
    QVBoxLayout* funnelRows_ = nullptr;
    std::vector<double> shares_;
    QWidget* panel_ = nullptr;
    int loadsStarted_ = 0;
};

}  // namespace tesvar
