#pragma once
// The generic edit form: a modal dialog with a title, a scrolling body whose views flow side by side and
// wrap (10 pixels apart in a line, 12 between lines), "إلغاء" and a filled "حفظ". The save runs like every
// action of the kit: an error becomes an error toast and the dialog stays open with everything as typed; a
// successful save closes the dialog with the value the save produced. Title and button texts are shown as
// given.

#include <QDialog>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/widgets/action_runner.h"

class QPushButton;
class QScrollArea;

namespace tesvar {

class FlowLayout;

// The body of the dialog, made again on every rebuild; `rebuild` remakes it (the body calls it after
// changing its own state, for example a dropdown choice). The state itself lives in the caller.
using EditFormBody = std::function<std::vector<QWidget*>(std::function<void()> rebuild)>;

class EditFormDialog : public QDialog {
    Q_OBJECT
public:
    EditFormDialog(QWidget* parent, const std::string& title, EditFormBody bodyBuilder, int width = 520);

    void rebuild();
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QWidget* body() const { return body_; }
    FlowLayout* flow() const { return flow_; }
    bool saving() const { return saving_; }
    void setSaving(bool saving);
    // Pressing "حفظ" calls this (set by showEditFormDialog).
    void setOnSave(std::function<void()> onSave) { onSave_ = std::move(onSave); }
    // The height the scrolling body is given: the whole form, up to what the screen leaves for it.
    int bodyHeight() const;
    // True once the user typed in one of the form's fields.
    bool typed() const { return typed_; }
    // Escape, «إلغاء» and the close button with a text typed and not saved ask first, and stay when the user
    // keeps the work. Tests answer in place of the question.
    void reject() override;
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في النموذج كتابةٌ لم تُحفظ — أتتركها؟";

private:
    void fitToForm();
    void watchTyping();
    EditFormBody bodyBuilder_;
    QScrollArea* scroll_;
    QWidget* body_;
    FlowLayout* flow_;
    QPushButton* save_;
    QPushButton* cancel_;
    std::function<void()> onSave_;
    bool saving_ = false;
    bool typed_ = false;
};

// A view whose content depends on whether an on-screen keyboard covers the window (bottom inset above 80
// logical pixels). It builds its content when placed and again only when that flag flips. On desktops the
// inset stays 0.
class KeyboardInsetBuilder : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardInsetBuilder(std::function<QWidget*(bool keyboardShown)> builder, QWidget* parent = nullptr);
    bool keyboardShown() const { return shown_; }
    // The window metrics changed: the covered height in physical pixels and the device pixel ratio.
    void updateInset(double physicalInset, double devicePixelRatio);

private:
    void build();
    std::function<QWidget*(bool)> builder_;
    QWidget* content_ = nullptr;
    bool shown_ = false;
};

// Opens the dialog over the context's window and returns it (it deletes itself when closed). `onSave` runs
// on the UI thread when "حفظ" is pressed: it reads the inputs (and may refuse with a ValidationError at
// once) and returns the work that saves, which runs on a worker thread. `then` gets the saved value when
// the dialog closed after a save, or none after "إلغاء" (or any other close).
template <class T>
EditFormDialog* showEditFormDialog(QWidget* context, const std::string& title, EditFormBody bodyBuilder,
                                   std::function<std::function<T()>()> onSave, int width = 520,
                                   std::function<void(std::optional<T>)> then = {}) {
    auto* dialog = new EditFormDialog(context ? context->window() : nullptr, title, std::move(bodyBuilder), width);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto saved = std::make_shared<std::optional<T>>();
    dialog->setOnSave([dialog, saved, onSave = std::move(onSave)] {
        std::function<T()> work;
        try {
            work = onSave();
        } catch (...) {
            runner_detail::showOutcomeToast(dialog, currentActionFailure(), {});
            return;  // refused before any write: the dialog stays as typed
        }
        dialog->setSaving(true);
        runInBackground<T>(dialog, std::move(work), [dialog = QPointer<EditFormDialog>(dialog), saved](ActionOutcome<T> outcome) {
            if (!dialog) return;
            dialog->setSaving(false);
            runner_detail::showOutcomeToast(dialog, outcome.failure, {});
            if (!outcome.ok()) return;
            *saved = std::move(outcome.value);
            dialog->accept();
        });
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [saved, then = std::move(then)](int) {
        if (then) then(std::move(*saved));
    });
    dialog->open();
    return dialog;
}

}  // namespace tesvar
