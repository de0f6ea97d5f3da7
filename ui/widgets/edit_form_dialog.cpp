#include "ui/widgets/edit_form_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>

#include <algorithm>
#include <QVBoxLayout>

#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/state/view_state_rules.h"
#include "ui/widgets/theme.h"

namespace tesvar {

EditFormDialog::EditFormDialog(QWidget* parent, const std::string& title, EditFormBody bodyBuilder, int width)
    : QDialog(parent), bodyBuilder_(std::move(bodyBuilder)) {
    setObjectName(QStringLiteral("edit-form"));
    setModal(true);
    setWindowTitle(qs(title));  // shown as given
    auto* col = new QVBoxLayout(this);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFrameShape(QFrame::NoFrame);
    body_ = new QWidget();
    body_->setFixedWidth(width);
    flow_ = new FlowLayout(body_, 10, 12);
    flow_->setContentsMargins(0, 0, 0, 0);
    scroll_->setWidget(body_);
    scroll_->setFixedWidth(width + scroll_->verticalScrollBar()->sizeHint().width());
    col->addWidget(scroll_, 1);

    cancel_ = new QPushButton(qs("إلغاء"), this);
    cancel_->setFlat(true);
    cancel_->setAutoDefault(false);
    save_ = new QPushButton(qs("حفظ"), this);
    setButtonRole(save_, ButtonRole::primary);
    save_->setAutoDefault(false);
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    col->addLayout(actions);

    // The body scrolls, so a form taller than the screen keeps «حفظ» in view.
    fitDialogToScreen(this);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] {
        if (!saving_ && onSave_) onSave_();
    });
    rebuild();
}

void EditFormDialog::rebuild() {
    while (QLayoutItem* item = flow_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    if (!bodyBuilder_) return;
    for (QWidget* view : bodyBuilder_([this] { rebuild(); })) flow_->addWidget(view);
    watchTyping();
    fitToForm();
}

void EditFormDialog::watchTyping() {
    // textEdited comes from the user's keys alone, never from the values the form is filled with; the fields
    // of an earlier build are on their way out and are not watched again.
    for (QLineEdit* edit : body_->findChildren<QLineEdit*>()) {
        if (edit->property("editFormWatched").toBool()) continue;
        edit->setProperty("editFormWatched", true);
        connect(edit, &QLineEdit::textEdited, this, [this] { typed_ = true; });
    }
}

void EditFormDialog::reject() {
    if (typed_ && !(askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion))) return;
    QDialog::reject();
}

int EditFormDialog::bodyHeight() const { return scroll_->minimumHeight(); }

void EditFormDialog::fitToForm() {
    // A scroll area asks for little room of its own, so the dialog opened a hundred pixels high with the form
    // behind a scroll bar. It asks for the whole form now, and scrolls only where the screen is too short.
    const int form = flow_->heightForWidth(body_->width());
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().height() - 160 : 600;
    const int wanted = std::max(0, std::min(form, std::max(240, room)));
    // Growing only: a rebuild that removes a field leaves the dialog as tall as it was, so it does not jump.
    if (wanted > scroll_->minimumHeight()) scroll_->setMinimumHeight(wanted);
}

void EditFormDialog::setSaving(bool saving) {
    saving_ = saving;  // one save at a time: a second press while one runs would save twice
    save_->setEnabled(!saving);
}

KeyboardInsetBuilder::KeyboardInsetBuilder(std::function<QWidget*(bool)> builder, QWidget* parent)
    : QWidget(parent), builder_(std::move(builder)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    QInputMethod* input = QGuiApplication::inputMethod();
    const auto measure = [this, input] {
        const double ratio = devicePixelRatioF();
        updateInset(input->keyboardRectangle().height() * ratio, ratio);
    };
    connect(input, &QInputMethod::keyboardRectangleChanged, this, measure);
    shown_ = keyboardShownForInset(input->keyboardRectangle().height() * devicePixelRatioF(), devicePixelRatioF());
    build();
}

void KeyboardInsetBuilder::updateInset(double physicalInset, double devicePixelRatio) {
    const bool shown = keyboardShownForInset(physicalInset, devicePixelRatio);
    if (shown == shown_) return;  // rebuilt only when the flag flips
    shown_ = shown;
    build();
}

void KeyboardInsetBuilder::build() {
    if (content_) content_->deleteLater();
    content_ = builder_ ? builder_(shown_) : nullptr;
    if (content_) layout()->addWidget(content_);
}

}  // namespace tesvar
