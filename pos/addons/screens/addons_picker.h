#pragma once
// The add-ons picker's window over AddonsPickerState, and the add-ons button of a restaurant order line.

#include <QColor>
#include <QDialog>
#include <QPushButton>

#include <optional>
#include <string>
#include <vector>

#include "pos/addons/addons_picker_state.h"

class QLineEdit;
class QVBoxLayout;

namespace tesvar {

class AddonsPickerDialog : public QDialog {
    Q_OBJECT
public:
    AddonsPickerDialog(AddonsPickerState state, QColor accent, QWidget* parent = nullptr);

    AddonsPickerState& state() { return state_; }
    // The answer once closed by "بدون إضافات" or "تأكيد"; none when closed otherwise.
    const std::optional<std::vector<AddonChoice>>& answer() const { return answer_; }
    // Draws the state again (after every change).
    void rebuild();

private:
    void finish(std::vector<AddonChoice> answer);

    AddonsPickerState state_;
    QColor accent_;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    std::optional<std::vector<AddonChoice>> answer_;
};

// Opens the picker as a modal dialog: the portions chosen, or none when it was closed without an answer.
std::optional<std::vector<AddonChoice>> showAddonsPicker(QWidget* context, QColor accent, std::vector<AddonGroup> groups,
                                                         std::string itemName, AddonsPickerOptions options = {});

// The small button on a restaurant order line: "إضافات" on a tint when the item has an add-on group that is
// not required, else "ملاحظة".
class LineAddonsButton : public QPushButton {
    Q_OBJECT
public:
    LineAddonsButton(bool hasOptionalGroups, QColor accent, QWidget* parent = nullptr);
};

}  // namespace tesvar
