#pragma once
// «الحضور والانصراف»: the evaluated days, the raw punches and the device numbers that match no employee, for a
// date range and optionally one employee and one status, with the corrections HR staff make before payroll
// reads the days. A thin view over AttendanceScreenState: every action runs on a worker through
// runAttendanceAction (busy bar, toast, then a reload whatever the outcome), and the services test their rights
// again. The tables, fields and buttons are named (objectName) for the tests.

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "hr/attendance/attendance_screen_state.h"
#include "ui/widgets/xlsx_export.h"

class QVBoxLayout;

namespace tesvar {

// What an attendance action hands back to the screen: its toast (empty for none) and, after an import, the
// period of the punches read, which the range moves to.
struct AttendanceActionResult {
    std::string toast;
    std::optional<std::string> from;
    std::optional<std::string> to;
};

class AttendanceScreen : public QWidget {
    Q_OBJECT
public:
    explicit AttendanceScreen(HrContext context, QWidget* parent = nullptr);
    AttendanceScreenState& state() { return state_; }
    bool busy() const { return busy_; }
    int currentTab() const { return tab_; }
    void showTab(int tab);

    // Reads everything for the filters in force (on a worker); applied only when no later load was begun.
    void loadAttendanceScreen();
    // The common runner of every action that changes data.
    void runAttendanceAction(std::function<AttendanceActionResult()> action, std::string successText = {});

    void recomputeShownDays();
    void exportAttendanceDays();
    void openPunchImportDialog();
    void openPinLinkDialog(const std::string& pin);
    void openManualPunchDialog();
    void togglePunchExclusion(const Punch& punch);
    void approveShownOvertime();
    void openDayEditor(const AttendanceDay& day);

    // Where the file to import is chosen and where the export is saved; tests answer without a dialog.
    std::function<std::optional<std::string>(QWidget* context)> pickPunchFile;
    AskSavePath askExportPath;

private:
    void rebuild();
    QWidget* toolbar();
    QWidget* daysTab();
    QWidget* punchesTab();
    QWidget* unmatchedTab();

    AttendanceScreenState state_;
    QColor accent_;
    QVBoxLayout* layout_ = nullptr;
    bool busy_ = false;
    int tab_ = 0;
};

}  // namespace tesvar
