#pragma once
// The per-user permission exceptions dialog: a thin view over UserPermissionsState. Every choice is written
// at once; the dialog's result says whether anything changed.

#include <QDialog>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "access/users/user_permissions_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class UserPermissionsDialog : public QDialog {
    Q_OBJECT
public:
    using Confirm = std::function<bool(QWidget* context, const std::string& message)>;
    // confirm: asks before the exceptions are cleared (empty: confirmDialog).
    UserPermissionsDialog(QWidget* parent, std::shared_ptr<DataGateway> gateway,
                          std::shared_ptr<const SignedInUser> actor, UserPermissionsTarget target,
                          ModuleOffered offered = {}, Confirm confirm = {});

    UserPermissionsState& state() { return state_; }
    // The three segments of a key's row (role, grant, deny); null for a key that is not listed.
    QPushButton* segment(const std::string& key, UserPermissionChoice choice) const;
    QLabel* markOf(const std::string& key) const;
    QLineEdit* discountField() const { return discount_; }
    QPushButton* resetButton() const { return reset_; }
    QPushButton* closeButton() const { return close_; }
    QLabel* bodyText() const { return bodyText_; }

    // The load and every write run on a worker, one after the other, each over a copy of the state that
    // then becomes the dialog's state. The buttons are off while one runs; typing in the discount field goes
    // on, and only the latest text waiting to be written is written.
    void choose(const std::string& key, UserPermissionChoice choice);
    void resetToRole();
    // Closes with the changed flag as result; closing the window any other way does the same. Not while a
    // write runs (its change must reach the result).
    void finish();
    void reject() override { finish(); }
    bool busy() const { return running_ || !queue_.empty(); }

private:
    struct Job {
        std::function<std::optional<std::string>(UserPermissionsState&)> action;
        std::function<void()> show;
        bool discount = false;  // a discount write: replaced by a later one still waiting
    };
    void build();
    void refreshRow(const std::string& key);
    void enqueue(Job job);
    void startNext();
    void setButtonsEnabled(bool on);
    void setDiscount(const std::string& text);
    std::deque<Job> queue_;
    bool running_ = false;

    UserPermissionsState state_;
    Confirm confirm_;
    QVBoxLayout* body_;
    QLabel* bodyText_ = nullptr;
    QLineEdit* discount_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* close_ = nullptr;
    struct KeyRow {
        QLabel* mark;
        QPushButton* role;
        QPushButton* grant;
        QPushButton* deny;
    };
    std::map<std::string, KeyRow, std::less<>> rows_;
};

}  // namespace tesvar
