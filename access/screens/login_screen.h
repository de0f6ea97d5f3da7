#pragma once
// The login screen: a dark brand panel and the sign-in form, side by side from 820 pixels wide and stacked
// below that. All rules live in LoginState; the work runs on workers through the LoginContext.

#include <QWidget>

#include <memory>

#include "access/auth/login_state.h"

class QBoxLayout;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace tesvar {

class AppTextField;
class BusyRing;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(std::shared_ptr<LoginContext> context, QWidget* parent = nullptr);
    ~LoginScreen() override;

    const LoginState& state() const { return state_; }
    bool wideLayout() const { return wide_; }

    void signIn();
    void chooseFile(int index);
    void openRecovery();
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Each opening of the screen reads the file list; leaving it forgets everything typed, so the next
    // opening (after a sign-out) starts empty like a new screen.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyWidth(int width);
    void loadFiles();

    std::shared_ptr<LoginContext> context_;
    LoginState state_;
    bool wide_ = false;
    int opening_ = 0;  // counts openings; a file list read for an earlier one is dropped

    QBoxLayout* panels_;
    QFrame* brand_;
    QWidget* formHolder_;
    QWidget* form_;
    QLabel* brandTitle_;
    QLabel* heading_;
    QLabel* company_;
    QLabel* year_;
    QLabel* fileLabel_;
    QComboBox* files_;
    QLabel* userLabel_;
    AppTextField* user_;
    QLabel* passwordLabel_;
    AppTextField* password_;
    QLabel* newPasswordLabel_;
    AppTextField* newPassword_;
    QLabel* confirmationLabel_;
    AppTextField* confirmation_;
    QFrame* errorBox_;
    QLabel* errorText_;
    QPushButton* signInButton_;
    BusyRing* ring_;
    QPushButton* forgot_;
    QLabel* connectionIcon_;
    QLabel* connection_;
    QPushButton* change_;
};

}  // namespace tesvar
