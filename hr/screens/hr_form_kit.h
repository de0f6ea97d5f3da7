#pragma once
// What HR adds to the kit's form pieces (ui/widgets/form_kit.h): the HR form dialog (open until its save
// succeeds) and the one runner of HR actions, both of which turn every error into the text HR shows.

#include <QColor>
#include <QDialog>
#include <QPointer>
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
#include "hr/organisation/hr_settings_state.h"
#include "hr/records/employee.h"
#include "hr/records/hr_rules.h"
#include "hr/repository/hr_repository.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/form_kit.h"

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

// The kit's date field under the name the HR forms have always given it.
using HrDateField = DateTextField;

// The colour a shown cell of an HR table asks for, to hand to the kit's row roles; none for a plain cell.
std::optional<QColor> hrCellColour(const HrCell& cell);

}  // namespace tesvar
