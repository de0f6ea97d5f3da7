#pragma once
// The close prompt: a title, a message and up to four buttons, each answering with its choice. Dismissing
// the dialog answers nothing.

#include <QDialog>

#include <functional>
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

// Answers a window's own close request with `decide` (the close flow): the request is refused first, the
// flow runs, and when it allows the close the window is closed again without asking a second time.
// Installed on the top-level window; owned by it.
class WindowCloseGuard : public QObject {
    Q_OBJECT
public:
    WindowCloseGuard(QWidget* window, std::function<bool()> decide);
    // Closes the window without asking: the flow that refused the request earlier has come to its end.
    void closeNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<bool()> decide_;
    bool approved_ = false;
    bool deciding_ = false;
};

}  // namespace tesvar
