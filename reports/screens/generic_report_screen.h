#pragma once
// The page that runs any report definition: the action bar with the date fields the definition asks for,
// the search field and the actions (show, print, export to Excel, the row count), the net line and the note,
// and the body: placeholders while a load runs, an empty state without rows, else the titled table with its
// group totals and the totals footer. A thin view over GenericReportState; loads run on a worker, and an
// answer that was overtaken, or that arrives after the page closed, is dropped.

#include <QColor>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "access/permissions/data_scopes.h"
#include "reports/engine/generic_report.h"
#include "reports/general/general_reports.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/xlsx_export.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace tesvar {

class AppTextField;
class DataTableView;
class DropdownField;
class EmptyStateView;
class TimeOfDayFilter;

// What the page uses from the session it runs in.
struct GenericReportServices {
    // The open company's gateway; none when no company is open.
    std::function<std::shared_ptr<DataGateway>()> gateway;
    // The signed-in user's check; without one nothing is allowed (the cost columns stay hidden).
    std::function<bool(std::string_view key)> hasPermission;
    // The signed-in user's data scopes; without one, unrestricted.
    std::function<DataScopes()> scopes;
    // Hands the printout to the printing engine; without one "طباعة" does nothing.
    std::function<void(QWidget* page, const PrintableReport& report)> print;
    AskSavePath askSavePath;             // none: the platform's save dialog
    std::function<std::string()> today;  // none: todayIsoDate
    // A module whose file is its own (its workbook, its audit row) saves «تصدير Excel» through this: the page,
    // its state and the filter of the rows shown; answers the path, none when the user cancelled. Without one
    // the page saves its own workbook.
    std::function<std::optional<std::string>(QWidget* page, const GenericReportState& state, const ReportFilter& shown)>
        exportFile;
    // Told on the UI thread after each answer the page takes, once the page shows it: true for rows, false for
    // a failure (the page then shows the empty state and the reason).
    std::function<void(bool loaded)> answered;
};

class GenericReportScreen : public QWidget {
    Q_OBJECT
public:
    GenericReportScreen(ReportDefinitionPtr definition, QColor accent, std::string initialSearch,
                        GenericReportServices services, QWidget* parent = nullptr);

    const GenericReportState& state() const { return state_; }
    void load();
    // The record of a definition with a choice, as if picked in its chooser: shown, then loaded.
    void choose(std::optional<std::int64_t> id);
    void print();
    void exportToExcel();
    // The tap on a display row: a group total does nothing; a data row runs the row action. Throws
    // DbException "لا يوجد اتصال بقاعدة البيانات" when no company is open.
    void tapRow(int displayRow);

    AppTextField* fromField() const { return from_; }
    AppTextField* toField() const { return to_; }
    AppTextField* searchField() const { return search_; }
    TimeOfDayFilter* timeFromFilter() const { return timeFrom_; }
    // The chooser of a definition with a choice (its first entry the definition's none text); else null.
    DropdownField* choiceField() const { return choice_; }
    QToolButton* showButton() const { return show_; }
    QToolButton* printButton() const { return print_; }
    QToolButton* excelButton() const { return excel_; }
    QLabel* countLabel() const { return count_; }
    QLabel* netLabel() const { return net_; }
    QLabel* noteLabel() const { return note_; }
    DataTableView* table() const { return table_; }
    EmptyStateView* emptyView() const { return empty_; }
    // 0 placeholder, 1 empty state, 2 table.
    int bodyPage() const;
    const std::string& lastToast() const { return lastToast_; }

private:
    void refresh();
    void fillChoices(std::vector<ReportChoiceOption> options);
    void toast(const std::string& text, bool error);
    std::string today() const;

    GenericReportServices services_;
    QColor accent_;
    GenericReportState state_;
    // The definition's working day, once its first load has read it; until then (and without one) today.
    std::optional<std::string> workingDay_;
    bool workingDayAsked_ = false;
    std::vector<ReportDisplayRow> shown_;
    ReportFilter shownFilter_;  // the filter of the rows shown
    DropdownField* choice_ = nullptr;
    AppTextField* from_ = nullptr;
    AppTextField* to_ = nullptr;
    AppTextField* search_ = nullptr;
    TimeOfDayFilter* timeFrom_ = nullptr;
    TimeOfDayFilter* timeTo_ = nullptr;
    QToolButton* show_ = nullptr;
    QToolButton* print_ = nullptr;
    QToolButton* excel_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* net_ = nullptr;
    QLabel* note_ = nullptr;
    QStackedLayout* body_ = nullptr;
    DataTableView* table_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    std::string lastToast_;
};

// The dialog of a tapped voucher: its title and amount, and the buttons its choice allows ("إلغاء" always;
// "حذف" and "تعديل" only when the voucher may be changed). exec() answers Accepted with the chosen action.
class VoucherActionDialog : public QDialog {
    Q_OBJECT
public:
    VoucherActionDialog(const VoucherActionChoice& choice, QWidget* parent = nullptr);
    // "delete", "edit", or none for cancel.
    const std::optional<std::string>& chosen() const { return chosen_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* deleteButton() const { return delete_; }  // null when not offered
    QPushButton* editButton() const { return edit_; }      // null when not offered

private:
    std::optional<std::string> chosen_;
    QPushButton* cancel_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* edit_ = nullptr;
};

}  // namespace tesvar

namespace tesvar {

class CompanySession;
class ScreenRegistry;

// "GenericReportScreen": the definition named by the arguments "definitions" (the owner's set; "" for the
// general reports) and "report", the accent "accent" (the accounting colour when not given) and the initial
// search "search". Also adds the general reports' set with their row actions.
void registerGenericReportScreen(ScreenRegistry& registry, CompanySession& session);
// Whether the generic report screen can show the reference's report: a set already holds its definition (the
// screen is registered before every module has added its reports, so the menu asks this of each entry).
bool genericReportAvailable(const ScreenRef& ref);
// What the tab of a report that no set holds says.
inline constexpr std::string_view kReportNotAvailable = "هذا التقرير غير متاح بعد";

}  // namespace tesvar
