/*
 * Holds the non-template parts of the HR form kit: one puts the HR labels and accent on an already
 * built form dialog, the other turns a cell's optional colour text into a QColor.
 */
#include "hr/screens/hr_form_kit.h"

#include <QPushButton>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace hr_detail {

void styleHrFormDialog(EditFormDialog* dialog, const QColor& accent, const std::string& saveLabel) {
    if (!dialog) return;
    dialog->cancelButton()->setText(trq("إلغاء الأمر"));
    dialog->saveButton()->setText(trq(saveLabel));
    dialog->saveButton()->setStyleSheet(filledButtonStyle(accent));
}

}  // namespace hr_detail

std::optional<QColor> hrCellColour(const HrCell& cell) {
    if (!cell.color) return std::nullopt;
    return QColor(qs(*cell.color));
}

}  // namespace tesvar
