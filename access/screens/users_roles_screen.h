#pragma once
// The users and roles screen: the users panel (three sevenths) beside the role permissions panel (four
// sevenths), and the new, rename and delete role dialogs. A thin view over UsersRolesState; every change is
// written at once and checked by the service.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/users/users_roles_state.h"
#include "ui/widgets/state/latest_load.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class NewRoleDialog : public QDialog {
    Q_OBJECT
public:
    NewRoleDialog(QWidget* parent, std::shared_ptr<DataGateway> gateway, std::shared_ptr<const SignedInUser> actor,
                  std::vector<RoleSummary> roles, std::optional<std::int64_t> selectedRoleId);
    QLineEdit* nameField() const { return name_; }
    QComboBox* sourceField() const { return source_; }
    QLabel* errorLabel() const { return error_; }
    // "إنشاء": creates the role on a worker; accepts with its id, or shows the refusal and stays open.
    void submit();
    bool saving() const { return saving_; }
    std::optional<std::int64_t> createdRoleId() const { return created_; }
    void reject() override;

private:
    std::shared_ptr<DataGateway> gateway_;
    std::shared_ptr<const SignedInUser> actor_;
    NewRoleState state_;
    QLineEdit* name_;
    QComboBox* source_;
    QLabel* error_;
    QPushButton* create_ = nullptr;
    bool saving_ = false;
    std::optional<std::int64_t> created_;
};

class RenameRoleDialog : public QDialog {
    Q_OBJECT
public:
    RenameRoleDialog(QWidget* parent, const std::string& currentName);
    QLineEdit* nameField() const { return name_; }

private:
    QLineEdit* name_;
};

class DeleteRoleDialog : public QDialog {
    Q_OBJECT
public:
    DeleteRoleDialog(QWidget* parent, const UsersRolesState& state);
    QComboBox* targetField() const { return target_; }
    QPushButton* moveButton() const { return move_; }
    std::optional<std::int64_t> target() const;

private:
    QComboBox* target_;
    QPushButton* move_;
};

class UsersRolesScreen : public QWidget {
    Q_OBJECT
public:
    // How the screen runs a modal dialog (tests answer for the user); the result of exec().
    using DialogRunner = std::function<int(QDialog& dialog)>;
    using Confirm = std::function<bool(QWidget* context, const std::string& message)>;
    // Opens a user's audit trail over the screen (page title, user name to search for).
    using HistoryOpener =
        std::function<void(QWidget* screen, const std::string& title, const std::string& username)>;
    struct Hooks {
        DialogRunner runDialog;   // empty: exec()
        Confirm confirm;          // empty: confirmDialog
        HistoryOpener openHistory;
    };

    UsersRolesScreen(std::shared_ptr<DataGateway> gateway, std::shared_ptr<const SignedInUser> actor,
                     ModuleOffered offered = {}, Hooks hooks = {}, QWidget* parent = nullptr);

    UsersRolesState& state() { return state_; }
    // True while a read or write runs on the worker (the screen's controls are off meanwhile).
    bool busy() const { return busy_; }

    // Actions of the buttons, callable from tests. Reads and writes run on a worker over a copy of the
    // state; the copy the latest of them ends with becomes the screen's state.
    void reload();
    void newUser();
    void editUser(std::int64_t userId);
    void openUserPermissions(std::int64_t userId);
    void newRole();
    void renameRole();
    void deleteRole();
    void chooseRole(int index);
    void setKey(const std::string& key, bool granted);

    QLabel* usersTitle() const { return usersTitle_; }
    QComboBox* roleField() const { return roleBox_; }
    QToolButton* newRoleButton() const { return newRole_; }
    QToolButton* renameRoleButton() const { return renameRole_; }
    QToolButton* deleteRoleButton() const { return deleteRole_; }
    QLabel* roleNote() const { return note_; }
    QCheckBox* keyBox(const std::string& key) const;
    // The rows of the users panel, in order (their title labels).
    std::vector<QLabel*> userTitles() const { return userTitles_; }

private:
    void rebuildUsers();
    void rebuildRoles();
    void rebuildKeys();
    int run(QDialog& dialog);
    void showError(const std::optional<std::string>& failure);
    // Runs `action` on a worker over a copy of the state, then takes the copy, shows the action's refusal
    // (when any) and calls `show`. A result overtaken by a later run is dropped.
    void runOnCopy(std::function<std::optional<std::string>(UsersRolesState&)> action, std::function<void()> show);
    void setBusy(bool on);
    void rebuildAll();

    UsersRolesState state_;
    Hooks hooks_;
    LatestLoad loads_;
    bool busy_ = false;
    QToolButton* addUser_;
    QLabel* usersTitle_;
    QVBoxLayout* usersList_;
    QWidget* usersHost_ = nullptr;
    std::vector<QLabel*> userTitles_;
    QComboBox* roleBox_;
    QToolButton* newRole_;
    QToolButton* renameRole_;
    QToolButton* deleteRole_;
    QLabel* note_;
    QVBoxLayout* keysList_;
    QWidget* keysHost_ = nullptr;
    std::map<std::string, QCheckBox*, std::less<>> keyBoxes_;
    bool filling_ = false;
};

}  // namespace tesvar
