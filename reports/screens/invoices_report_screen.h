#pragma once
// The general invoices report page: the period with its times, the search, the number range, the payment
// choice, the kind chips, the view toggle, the column chooser, print and export, and the table of the
// documents (with their lines in the detail view) and its totals. A thin view over InvoicesReportState;
// loads run on a worker, only the one started last fills the table, and a failed load says so.

#include <QColor>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "reports/invoices/invoices_report.h"
#include "ui/widgets/xlsx_export.h"

class QCheckBox;
class QLabel;
class QStackedLayout;
class QToolButton;

namespace tesvar {

class AppTextField;
class DataGateway;
class DataTableView;
class SettingsStore;

struct InvoicesReportServices {
    std::function<std::shared_ptr<DataGateway>()> gateway;  // none while no company is open
    std::function<DataScopes()> scopes;
    std::function<bool(const std::string& kind)> canOpenKind;  // none: no kind is offered
    SettingsStore* settings = nullptr;                        // the column choice
    std::function<void(QWidget* page, const PrintableReport& report)> print;
    std::function<void(QWidget* page, std::int64_t documentId)> openDocument;  // the tapped row's print dialog
    AskSavePath askSavePath;
    std::function<std::string()> today;  // none: todayIsoDate
};

class InvoicesReportScreen : public QWidget {
    Q_OBJECT
public:
    InvoicesReportScreen(QColor accent, InvoicesReportServices services, QWidget* parent = nullptr);

    const InvoicesReportState& state() const { return state_; }
    InvoicesReportState& state() { return state_; }
    void load();
    void print();
    void exportToExcel();
    void toggleView();
    void setKindChosen(const std::string& kind, bool chosen);
    void tapRow(int row);
    // Applies a change of the visible columns from the chooser; "تم" saves on a worker.
    void columnsChanged();
    void saveColumns();

    AppTextField* fromField() const { return from_; }
    AppTextField* searchField() const { return search_; }
    QToolButton* printButton() const { return print_; }
    QToolButton* excelButton() const { return excel_; }
    QToolButton* viewButton() const { return view_; }
    QToolButton* columnsButton() const { return columns_; }
    const std::vector<QToolButton*>& chips() const { return chips_; }
    QLabel* countLabel() const { return count_; }
    DataTableView* table() const { return table_; }
    // 0 placeholder, 1 empty state, 2 table.
    int bodyPage() const;
    const std::string& lastToast() const { return lastToast_; }

private:
    void refresh();
    void rebuildTable();
    void toast(const std::string& text, bool error);
    std::string today() const;

    InvoicesReportServices services_;
    QColor accent_;
    InvoicesReportState state_;
    std::vector<InvoicesReportState::ShownRow> shown_;
    AppTextField* from_ = nullptr;
    AppTextField* to_ = nullptr;
    AppTextField* search_ = nullptr;
    AppTextField* fromNumber_ = nullptr;
    AppTextField* toNumber_ = nullptr;
    QToolButton* print_ = nullptr;
    QToolButton* excel_ = nullptr;
    QToolButton* view_ = nullptr;
    QToolButton* columns_ = nullptr;
    std::vector<QToolButton*> chips_;
    QLabel* count_ = nullptr;
    QWidget* tableHolder_ = nullptr;
    QStackedLayout* body_ = nullptr;
    DataTableView* table_ = nullptr;
    std::string lastToast_;
};

// The column chooser: one check per catalogue column, "الافتراضي" and "تم" (which saves).
class InvoiceColumnsDialog : public QDialog {
    Q_OBJECT
public:
    explicit InvoiceColumnsDialog(InvoicesReportScreen& screen);
    const std::vector<QCheckBox*>& checks() const { return checks_; }

private:
    void sync();
    InvoicesReportScreen& screen_;
    std::vector<QCheckBox*> checks_;
};

class CompanySession;
class ScreenRegistry;

// "InvoicesReportScreen" and "ProfitLossReportScreen".
void registerInvoicesAndProfitScreens(ScreenRegistry& registry, CompanySession& session);

}  // namespace tesvar
