/*
 * Builds a reminder dialog in code and turns the way it was closed into a yes or no. The
 * constructor stacks the title, one rich-text block holding the lines, and two buttons tied to
 * QDialog's reject and accept; showReminderDialog runs the dialog and compares its result.
 */
#include "app/screens/shell/shell_reminder_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/theme.h"

namespace tesvar {

ReminderDialog::ReminderDialog(const std::string& title, const std::vector<std::string>& lines,
                               const std::string& openLabel, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(trq(title));
    auto* col = new QVBoxLayout(this);
    col->setSpacing(space(3));
    auto* heading = new QLabel(trq(title), this);
    setTextRole(heading, TextRole::title);
    col->addWidget(heading);
    QStringList shown;
    // The body label reads HTML, so a line such as "a < b" must be escaped to show as typed. This
    // happens before the join, or the line breaks would be escaped too.
    for (const std::string& line : lines) shown << QString::fromStdString(shownText(line)).toHtmlEscaped();
    auto* body = new QLabel(QStringLiteral("<div style=\"line-height:170%\">%1</div>").arg(shown.join(QStringLiteral("<br>"))), this);
    body->setTextFormat(Qt::RichText);
    body->setWordWrap(true);
    col->addWidget(body);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    later_ = new QPushButton(trq("لاحقاً"), this);
    later_->setFlat(true);
    connect(later_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(later_);
    open_ = new QPushButton(trq(openLabel), this);
    setButtonRole(open_, ButtonRole::primary);
    open_->setDefault(true);
    connect(open_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(open_);
    col->addLayout(buttons);
}

bool showReminderDialog(QWidget* parent, const std::string& title, const std::vector<std::string>& lines,
                        const std::string& openLabel) {
    // exec runs its own event loop, so the caller waits here until the dialog closes. Escape ends
    // in reject, as the later button does.
    ReminderDialog dialog(title, lines, openLabel, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace tesvar
