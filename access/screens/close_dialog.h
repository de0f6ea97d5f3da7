#pragma once
// The close prompt: a title, a message and up to four buttons, each answering with its choice. Dismissing
// the dialog answers nothing.

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

namespace tesvar {

struct ChoiceButton {
    std::string text;    // Arabic; translated when shown
    std::string choice;
    bool primary = false;  // filled, with a save icon
};

class CloseChoiceDialog : public QDialog {
    Q_OBJECT
public:
    CloseChoiceDialog(QWidget* parent, const std::string& title, const std::string& message,
                      const std::vector<ChoiceButton>& buttons);
    const std::optional<std::string>& choice() const { return choice_; }

private:
    std::optional<std::string> choice_;
};

// Opens the dialog over the context's window and waits for the answer.
std::optional<std::string> askChoiceDialog(QWidget* context, const std::string& title, const std::string& message,
                                           const std::vector<ChoiceButton>& buttons);

}  // namespace tesvar
