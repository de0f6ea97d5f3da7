#pragma once
// The three leave tabs of the leaves-and-loans screen: «أنواع الإجازات», «طلبات الإجازات» and «أرصدة الإجازة
// السنوية», with the leave type editor, the leave request dialog with its day preview, the row actions of
// approval, and the balance adjustment dialog. Each tab is a thin view over its own LeaveTabsState; every
// save runs on a worker, keeps its dialog open with what was typed when it is refused, and reloads the tab
// when it succeeds. The tables and buttons are named (objectName) for the tests.

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

#include "hr/leave/leave_tabs_state.h"

class QVBoxLayout;

namespace tesvar {

enum class LeaveTabKind { types, requests, balances };

class LeaveTab : public QWidget {
    Q_OBJECT
public:
    LeaveTab(LeaveTabKind kind, HrContext context, QWidget* parent = nullptr);
    LeaveTabsState& state() { return state_; }
    LeaveTabKind kind() const { return kind_; }
    void reload();

    void openLeaveTypeDialog(std::optional<LeaveType> type);
    void openLeaveRequestDialog(std::optional<LeaveRequest> request);
    void approveRequest(const LeaveRequest& request);
    void rejectRequest(const LeaveRequest& request);
    void cancelRequest(const LeaveRequest& request);
    void deleteRequest(const LeaveRequest& request);
    void openLeaveAdjustmentDialog(std::int64_t employeeId, const std::string& employeeName);

private:
    void rebuild();
    QWidget* typesBody();
    QWidget* requestsBody();
    QWidget* balancesBody();
    void runAndReload(std::function<void()> action, std::string successText = {});

    LeaveTabKind kind_;
    LeaveTabsState state_;
    QColor accent_;
    QVBoxLayout* layout_ = nullptr;
};

}  // namespace tesvar
