/*
 * Asks the user how to close and holds back a window's close request until the answer is known.
 * The guard refuses the first request, runs the decision from the event loop and closes the window
 * again once approved_ is set, which lets the second request through. The dialog reports a choice
 * only when one of its buttons was clicked.
 */
#include "access/screens/close_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace tesvar {

CloseChoiceDialog::CloseChoiceDialog(QWidget* parent, const std::string& title, const std::string& message,
                                     const std::vector<ChoiceButton>& buttons)
    : QDialog(parent) {
    setObjectName("closeChoiceDialog");
    setModal(true);
    setWindowTitle(trq(title));
    auto* v = new QVBoxLayout(this);
    auto* heading = new QLabel(trq(title), this);
    heading->setObjectName("closeChoiceTitle");
    QFont hf = heading->font();
    hf.setBold(true);
    heading->setFont(hf);
    v->addWidget(heading);
    auto* text = new QLabel(trq(message), this);
    text->setObjectName("closeChoiceMessage");
    text->setWordWrap(true);
    v->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (const ChoiceButton& b : buttons) {
        auto* button = new QPushButton(trq(b.text), this);
        button->setObjectName(QString::fromStdString("closeChoice-" + b.choice));
        if (b.primary) {
            button->setIcon(kitIcon("device-floppy", themeColors(isDarkTheme(this)).onPrimary));
            button->setDefault(true);
            setButtonRole(button, ButtonRole::primary);
        }
        // The choice is copied into the handler, because the button list belongs to the caller and
        // need not outlive the dialog.
        connect(button, &QPushButton::clicked, this, [this, choice = b.choice] {
            choice_ = choice;
            accept();
        });
        row->addWidget(button);
    }
    v->addLayout(row);
}

std::optional<std::string> askChoiceDialog(QWidget* context, const std::string& title, const std::string& message,
                                           const std::vector<ChoiceButton>& buttons) {
    QWidget* parent = context ? context->window() : nullptr;
    // exec() runs its own event loop, in which the parent window may be destroyed and take the
    // dialog with it. The QPointer then turns null and the answer is none.
    QPointer<CloseChoiceDialog> dialog = new CloseChoiceDialog(parent, title, message, buttons);
    dialog->exec();
    if (!dialog) return std::nullopt;
    // Copied before the dialog that owns it is deleted.
    std::optional<std::string> choice = dialog->choice();
    delete dialog.data();
    return choice;
}

WindowCloseGuard::WindowCloseGuard(QWidget* window, std::function<bool()> decide)
    : QObject(window), window_(window), decide_(std::move(decide)) {
    window->installEventFilter(this);
}

void WindowCloseGuard::closeNow() {
    // Must be set before close(), or the filter would refuse this request and ask again.
    approved_ = true;
    window_->close();
}

bool WindowCloseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::Close) return false;
    if (approved_) return false;
    // Both parts are needed: ignore() tells Qt that the close is refused, and returning true keeps
    // the event from the window's own handler.
    event->ignore();
    if (deciding_) return true;  // the flow decides this already; the flow refuses a second one anyway
    // The prompt is modal: run it after this event, not inside the platform's close request.
    deciding_ = true;
    QTimer::singleShot(0, this, [this] {
        // Without a decision function the close stays refused.
        const bool allow = decide_ && decide_();
        // Cleared on a refusal too, so that the next close request asks again.
        deciding_ = false;
        if (!allow) return;
        approved_ = true;
        window_->close();
    });
    return true;
}

}  // namespace tesvar
