#pragma once
// «تقارير الموارد البشرية»: the report groups the signed-in user may see in a column beside the generic report
// screen, which runs the chosen report (dates, search, table, totals, note, Excel and printing). The groups
// are decided once, when the screen opens; choosing another report starts a fresh page with its own dates and
// search.

#include <QColor>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "hr/reports/hr_report_catalogue.h"
#include "reports/screens/generic_report_screen.h"

class QPushButton;
class QVBoxLayout;

namespace tesvar {

class EmptyStateView;

class HrReportsScreen : public QWidget {
    Q_OBJECT
public:
    // The access decides the groups (and is what their loaders test again); the services run the page.
    HrReportsScreen(HrReportAccess access, GenericReportServices services, QWidget* parent = nullptr);

    const std::vector<HrReportGroup>& groups() const { return groups_; }
    // The entry of a report in the list ("hr-report-" + its title), null when the user has no such report.
    QPushButton* entry(const std::string& title) const;
    // Shows that report's page; a title not in the list changes nothing.
    void selectReport(const std::string& title);
    // The shown page, null when no group is left.
    GenericReportScreen* page() const { return page_; }
    // "لا تقارير متاحة لصلاحياتك", null when there are groups.
    EmptyStateView* emptyView() const { return empty_; }
    QWidget* groupList() const { return list_; }

private:
    void showReport(const ReportDefinitionPtr& definition);

    GenericReportServices services_;
    QColor accent_;
    std::vector<HrReportGroup> groups_;
    std::map<std::string, QPushButton*> entries_;
    std::map<std::string, ReportDefinitionPtr> definitions_;
    QWidget* list_ = nullptr;
    QVBoxLayout* side_ = nullptr;
    GenericReportScreen* page_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    std::string shown_;
};

}  // namespace tesvar
