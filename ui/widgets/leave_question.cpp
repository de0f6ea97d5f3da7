/*
 * Adapts the kit's confirm dialog so that staying is the default answer and leaving takes a
 * deliberate click. The constructor finds the heading among the base dialog's labels, puts the
 * tab's title before it, then rewires and refocuses the buttons.
 */
#include "ui/widgets/leave_question.h"

#include <QLabel>
#include <QPushButton>
#include <QVariant>

#include "core/text/translation.h"

namespace tesvar {

namespace {
constexpr const char* kUnsavedHeading = "تعديلٌ لم يُحفظ";
}  // namespace

std::string tabTitleOf(const QWidget* widget) {
    // The widget itself is looked at first, then its parents. An empty title does not end the
    // search, so the nearest one with text wins.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant title = w->property("tabTitle");
        if (title.isValid() && !title.toString().isEmpty()) return title.toString().toStdString();
    }
    return {};
}

LeaveWorkDialog::LeaveWorkDialog(QWidget* screen, const std::string& message, const std::string& leaveLabel)
    : ConfirmDialog(screen, message, kUnsavedHeading, leaveLabel, ButtonRole::destructive) {
    setObjectName(QStringLiteral("leave-work-dialog"));
    const QString plainHeading = trq(kUnsavedHeading);
    for (QLabel* label : findChildren<QLabel*>())
        if (label != messageLabel() && label->text() == plainHeading) heading_ = label;
    if (const std::string tab = tabTitleOf(screen); !tab.empty() && heading_)
        heading_->setText(trq(tab) + QStringLiteral(": ") + plainHeading);
    // Leaving is the red button's alone.
    disconnect(okButton(), nullptr, this, nullptr);
    // QDialog::accept is named explicitly because the class's own accept() rejects.
    connect(okButton(), &QPushButton::clicked, this, [this] { QDialog::accept(); });
    okButton()->setDefault(false);
    okButton()->setAutoDefault(false);
    cancelButton()->setText(trq("البقاء"));
    cancelButton()->setFlat(false);
    cancelButton()->setDefault(true);
    cancelButton()->setFocus();
}

bool confirmLeaveWork(QWidget* screen, const std::string& message, const std::string& leaveLabel) {
    LeaveWorkDialog dialog(screen, message, leaveLabel);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace tesvar
