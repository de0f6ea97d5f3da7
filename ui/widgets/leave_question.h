#pragma once
// The question before unsaved work is left (a tab closed or reloaded, signing out, closing the program).
// Its heading names the tab the screen is shown in («القيد اليومي: تعديلٌ لم يُحفظ», from the "tabTitle"
// property the shell puts on each tab's page); the message says what would be lost. Enter, Escape and the
// focused default button keep the work («البقاء»); only the red button leaves it.

#include <string>

#include "ui/widgets/feedback.h"

namespace tesvar {

class LeaveWorkDialog : public ConfirmDialog {
    Q_OBJECT
public:
    LeaveWorkDialog(QWidget* screen, const std::string& message, const std::string& leaveLabel = "اتركه");
    QLabel* headingLabel() const { return heading_; }
    // Enter confirms in the kit's dialogs; here it keeps the work.
    void accept() override { reject(); }

private:
    QLabel* heading_ = nullptr;
};

// Asks and answers true when the user leaves the work.
bool confirmLeaveWork(QWidget* screen, const std::string& message, const std::string& leaveLabel = "اتركه");

// The Arabic title of the tab a widget is shown in; empty outside a tab.
std::string tabTitleOf(const QWidget* widget);

}  // namespace tesvar
