#pragma once
// The screen of small period reports: the reports listed by section on one side, the chosen one run for
// the chosen period, its rows shown with a totals row, printed or exported to Excel. It knows the reports
// only as they look; the report engine (reports/engine/dataset_report.h) hands it their loads, whose SQL
// it owns.

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/widgets/state/dataset_view.h"

class QLabel;
class QListWidget;
class QPushButton;
class QStackedLayout;
class QTableWidget;

namespace tesvar {

class DatePickButton;

// What the viewer uses from outside.
struct ReportViewerServices {
    // The load of the report of that key (UI thread; the load it returns runs on a worker thread). None, or
    // no service, when no company database is open: the load then fails with kNoDatabaseMessage.
    std::function<DatasetLoad(const std::string& reportKey)> prepareLoad;
    // Asks where to save the Excel file (UI thread); none when the user cancels. The default is a save
    // dialog.
    std::function<std::optional<std::string>(QWidget* context, const std::string& suggestedName)> askSavePath;
    // Writes the file (worker thread). The default is writeDatasetXlsx.
    std::function<void(const std::string& path, const DatasetExcelSheet& sheet)> writeExcel;
    // Hands the printout to the printing engine (UI thread), which chooses the paper and opens the print
    // dialog. Without one, "طباعة" does nothing.
    std::function<void(QWidget* context, const TabularReportPrintout& printout)> printReport;
    // Today's date, "yyyy-MM-dd" (the default is todayIsoDate).
    std::function<std::string()> today;
};

class DatasetReportViewer : public QWidget {
    Q_OBJECT
public:
    DatasetReportViewer(std::vector<DatasetView> reports, const std::string& title, QColor accent,
                        ReportViewerServices services, QWidget* parent = nullptr);

    const DatasetReportState& state() const { return state_; }
    // The screen's actions.
    void load();
    void selectReport(const std::string& key);
    void setFrom(const std::string& from);
    void setTo(const std::string& to);
    void exportToExcel();
    void print();

    QPushButton* showButton() const { return show_; }
    QPushButton* excelButton() const { return excel_; }
    QPushButton* printButton() const { return print_; }
    QListWidget* reportList() const { return list_; }
    QTableWidget* table() const { return table_; }
    QLabel* noDataLabel() const { return noData_; }
    // 0 progress, 1 no data, 2 table.
    int resultPage() const;

private:
    void refresh();
    void fillList();
    void fillTable();

    DatasetReportState state_;
    ReportViewerServices services_;
    QColor accent_;
    DatePickButton* fromButton_;
    DatePickButton* toButton_;
    QPushButton* show_;
    QPushButton* excel_;
    QPushButton* print_;
    QListWidget* list_;
    QStackedLayout* result_;
    QLabel* noData_;
    QTableWidget* table_;
};

// The view put around a printable report page, carrying the report's title. Report headers inside one load
// no logo of their own.
class ReportFrame : public QWidget {
    Q_OBJECT
public:
    ReportFrame(std::string title, QWidget* child, QWidget* parent = nullptr);
    const std::string& title() const { return title_; }

private:
    std::string title_;
};

// The nearest enclosing report frame of a view, or none.
ReportFrame* findReportFrame(QWidget* context);

}  // namespace tesvar
