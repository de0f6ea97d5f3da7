#pragma once
// The profit analysis: a tab strip of the eight profit groupings over one report page. Only the chosen tab's
// page exists: choosing another tab drops the shown page with its period and search, and makes and loads the
// new one. Each page is a GenericReportScreen of its definition in the analysis's green.

#include <QWidget>

#include <vector>

#include "reports/screens/generic_report_screen.h"

class QTabBar;
class QVBoxLayout;

namespace tesvar {

class ProfitAnalysisScreen : public QWidget {
    Q_OBJECT
public:
    ProfitAnalysisScreen(GenericReportServices services, QWidget* parent = nullptr);

    QTabBar* tabs() const { return tabs_; }
    // The shown tab's page; never null.
    GenericReportScreen* page() const { return page_; }
    void chooseTab(int index);

private:
    void showTab(int index);

    GenericReportServices services_;
    std::vector<ReportDefinitionPtr> definitions_;
    QTabBar* tabs_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    GenericReportScreen* page_ = nullptr;
};

}  // namespace tesvar
