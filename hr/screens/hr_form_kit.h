#pragma once
// The form pieces every HR screen builds its dialogs from: the HR form dialog (open until its save succeeds),
// the one runner of HR actions, the compact row-action button, pick-list items from code tables, the optional
// id picker, the one-line reason prompt and the date field with its calendar.

#include <QColor>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "hr/records/employee.h"
#include "hr/records/hr_rules.h"
#include "hr/repository/hr_repository.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/form_controls.h"

namespace tesvar {

namespace hr_detail {
// The work of an HR action with every error turned into the text the user reads (errorMessageText).
template <class F>
auto withHrErrorText(F action) {
    return [action = std::move(action)]() mutable -> std::invoke_result_t<F&> {
        try {
            return action();
        } catch (const ValidationError&) {
            throw;
        } catch (const std::exception& e) {
            throw ValidationError(errorMessageText(e));
        }
    };
}
// Gives the dialog the HR buttons: "إلغاء الأمر" and the translated save label, filled in the accent colour.
void styleHrFormDialog(EditFormDialog* dialog, const QColor& accent, const std::string& saveLabel);
}  // namespace hr_detail

// Runs an HR action on a worker; its error becomes an error toast with errorMessageText, its success the
// success text (when given). `then` gets the value, or none (false) after a failure. Never throws.
template <class F, class R = std::invoke_result_t<F&>>
void runWithSnack(QWidget* screen, F action, std::string successText = {},
                  std::function<void(runner_detail::FeedbackResult<R>)> then = {}) {
    runWithFeedback(screen, hr_detail::withHrErrorText(std::move(action)), std::move(successText), std::move(then));
}

// The HR form dialog: the translated title, the fields the builder gives (built again on every refresh),
// "إلغاء الأمر" and the save label. Pressing save calls onSave on the UI thread (it reads the fields and may
// refuse at once) for the work that saves on a worker; a refused or failed save shows its message and keeps
// the dialog open with everything as typed; a successful one closes it and hands the value to `then` (none
// after cancel, Escape or a click outside).
template <class T>
EditFormDialog* showHrFormDialog(QWidget* context, const std::string& title, const QColor& accent, EditFormBody fields,
                                 std::function<std::function<T()>()> onSave,
                                 std::function<void(std::optional<T>)> then = {}, int width = 520,
                                 const std::string& saveLabel = "حفظ") {
    auto guarded = [onSave = std::move(onSave)]() -> std::function<T()> {
        std::function<T()> work;
        try {
            work = onSave();
        } catch (const ValidationError&) {
            throw;
        } catch (const std::exception& e) {
            throw ValidationError(errorMessageText(e));
        }
        return hr_detail::withHrErrorText(std::move(work));
    };
    EditFormDialog* dialog = showEditFormDialog<T>(context, tesvar::tr(title), std::move(fields), std::move(guarded), width,
                                                   std::move(then));
    hr_detail::styleHrFormDialog(dialog, accent, saveLabel);
    return dialog;
}

// A round 32 × 32 icon button with its icon at 16 and a translated tooltip; disabled without an action.
QToolButton* compactIconButton(const QIcon& icon, const std::string& tooltip, std::function<void()> onPressed,
                               QWidget* parent = nullptr);

// The items of a text-valued pick list: each code with its label, translated when the interface is English.
std::vector<DropdownField::Item> dropdownItemsFromPairs(const CodeTable& pairs);

// One form row: the label in a 120-wide column (and the help text, when given) over a pick list of optional
// ids: "—" (none) first when allowNone, then the names as given. A selected id that is not offered shows no
// choice. The handler gets the chosen id, none for "—".
// The employee card shows an id it does not offer as "—" (missingAsNone) and keeps it until another choice, in
// its own 140-wide label column.
QWidget* idPickerField(const std::string& label, std::optional<std::int64_t> selected, const IdNames& options,
                       std::function<void(std::optional<std::int64_t>)> onChanged, bool allowNone = true,
                       const std::string& help = {}, QWidget* parent = nullptr, int labelWidth = 120,
                       bool missingAsNone = false);

// Asks for one line (the row "السبب"): the trimmed text after "موافق", none when cancelled, dismissed or blank.
std::optional<std::string> promptText(QWidget* context, const std::string& title);
// What promptText opens, replaceable by tests: given the dialog, answers whether it was accepted.
using PromptTextDriver = std::function<bool(QDialog* dialog, QLineEdit* field)>;
PromptTextDriver setPromptTextDriver(PromptTextDriver driver);

// A date text field ("yyyy-mm-dd" hint) with a calendar button ("اختر من التقويم") that opens on the typed
// day (today when it is none) within 1940–2100 and writes the chosen day back. It checks nothing itself.
class HrDateField : public QWidget {
    Q_OBJECT
public:
    HrDateField(const QString& text, std::function<void(const QString&)> onChanged, bool enabled = true,
                QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    QToolButton* calendarButton() const { return button_; }

private:
    QLineEdit* field_;
    QToolButton* button_;
};

}  // namespace tesvar
