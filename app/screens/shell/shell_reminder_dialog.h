#pragma once
// The start-up duties' daily reminder: a title, its lines and the button that opens the screen concerned.
#include <QDialog>

#include <string>
#include <vector>

class QPushButton;

namespace tesvar {

class ReminderDialog : public QDialog {
    Q_OBJECT
public:
    ReminderDialog(const std::string& title, const std::vector<std::string>& lines, const std::string& openLabel,
                   QWidget* parent = nullptr);
    QPushButton* laterButton() const { return later_; }
    QPushButton* openButton() const { return open_; }

private:
    QPushButton* later_;
    QPushButton* open_;
};

// True when the user chose to open the screen; "لاحقاً" and any other way of closing give false. The title
// and the open label are translated; the lines too when the interface is English.
bool showReminderDialog(QWidget* parent, const std::string& title, const std::vector<std::string>& lines,
                        const std::string& openLabel);

}  // namespace tesvar
