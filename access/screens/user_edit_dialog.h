#pragma once
// The user edit dialog (a new user or a change of one): a thin view over UserEditState.

#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

#include "access/users/user_edit_state.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class UserEditDialog : public QDialog {
    Q_OBJECT
public:
    UserEditDialog(QWidget* parent, std::shared_ptr<DataGateway> gateway, std::shared_ptr<const SignedInUser> actor,
                   std::vector<RoleSummary> roles, std::optional<UserListRow> user = std::nullopt);

    UserEditState& state() { return state_; }
    QLineEdit* usernameField() const { return username_; }
    QLineEdit* fullNameField() const { return fullName_; }
    QLineEdit* passwordField() const { return password_; }
    QComboBox* roleField() const { return role_; }
    QComboBox* levelField() const { return level_; }
    QLineEdit* discountField() const { return discount_; }
    QCheckBox* activeField() const { return active_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* saveButton() const { return save_; }
    // The chips of a group, "الكل" first; empty while the group is hidden.
    std::vector<QToolButton*> chipsOf(const ScopeChipGroup& group) const;

    // The "حفظ" button: reads the fields into the state and saves on a worker; accepts on success, else
    // shows the error and stays open.
    void submit();
    bool saving() const;
    // True while the warehouse, cost centre and cash box lists are read on a worker ("حفظ" is off).
    bool loading() const { return loading_; }

private:
    void rebuildChips();
    void refreshError();

    UserEditState state_;
    QLineEdit* username_;
    QLineEdit* fullName_;
    QLineEdit* password_;
    QComboBox* role_;
    QComboBox* level_;
    QLineEdit* discount_;
    QCheckBox* active_;
    QVBoxLayout* chipsBox_;
    QWidget* chipsHost_ = nullptr;
    std::vector<std::pair<const ScopeChipGroup*, std::vector<QToolButton*>>> chips_;
    QLabel* error_;
    QPushButton* save_;
    bool loading_ = true;
};

}  // namespace tesvar
