#pragma once
// The backup and restore screen and its Google Drive card: thin views over BackupScreenState and
// DrivePanelState, which hold every text, rule and action.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "company/drive/drive_panel_state.h"
#include "company/restore/backup_screen_state.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tesvar {

class DrivePanelView;

class BackupScreen : public QWidget {
    Q_OBJECT
public:
    // The hooks are built for this screen (its dialogs and toasts); `changed` is set by the screen.
    BackupScreen(BackupScreenHooks screenHooks, DrivePanelHooks driveHooks, QWidget* parent = nullptr);
    ~BackupScreen() override;

    BackupScreenState& state() { return *state_; }
    DrivePanelState& drive() { return *drive_; }
    // Draws both states again.
    void refresh();
    // The Drive client typed and not saved on this device is asked about before the tab goes (the question
    // replaceable for tests; true leaves); everything else here is saved when chosen. Invokable by name for
    // the shell.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const { return drive_->hasUnsavedClient(); }
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في بيانات عميل Google Drive تعديلٌ لم يُحفظ — أتتركه؟";

private:
    std::shared_ptr<BackupScreenState> state_;
    std::shared_ptr<DrivePanelState> drive_;
    QLabel* mode_ = nullptr;
    QLabel* location_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QLabel* size_ = nullptr;
    QWidget* folderCard_ = nullptr;
    QLabel* folder_ = nullptr;
    QPushButton* chooseFolder_ = nullptr;
    QPushButton* clearFolder_ = nullptr;
    QPushButton* backup_ = nullptr;
    QPushButton* restore_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* note_ = nullptr;
    DrivePanelView* panel_ = nullptr;
    QBoxLayout* logLines_ = nullptr;
};

// The password dialog of the Drive card: the password, none when cancelled. The checks are
// checkBackupPassword's; a refused password shows its toast and the dialog stays.
std::optional<std::string> askBackupPassword(QWidget* parent, const std::string& title, bool confirm);

}  // namespace tesvar
