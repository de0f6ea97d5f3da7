#pragma once
// A login context the screen tests script by hand; the kit's wait helper runs the event loop until a condition
// holds (the screens' work comes back through the UI thread's queue).

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "access/auth/login_state.h"
#include "access/auth/password_recovery.h"
#include "core/errors/errors.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"

namespace tesvar::testing {

inline QApplication& qtApplication() {
    // Toasts play their sound; these tests switch sounds off (the audio stack of a machine without sound
    // devices is not what they test).
    static const bool silenced = [] {
        setFeedbackSoundOn(false);
        return true;
    }();
    (void)silenced;
    static int argc = 1;
    static char name[] = "access_screens_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qobject_cast<QApplication*>(QApplication::instance()) ? qobject_cast<QApplication*>(QApplication::instance())
                                                                                     : new QApplication(argc, argv);
    return *app;
}

class FakeLoginContext : public LoginContext {
public:
    LoginFacts shownFacts;
    std::vector<std::string> titles;
    std::optional<std::size_t> openIndex;
    // What signIn answers; an error in the future is thrown.
    std::function<std::optional<std::string>(std::string_view, std::string_view)> answer =
        [](std::string_view, std::string_view) { return std::optional<std::string>(); };
    std::function<void(std::size_t)> open = [](std::size_t) {};
    std::function<std::unique_ptr<PasswordRecoveryService>()> makeRecovery = []() -> std::unique_ptr<PasswordRecoveryService> {
        throw DbException(kNoDatabaseMessage);
    };

    std::atomic<int> signIns{0};
    std::mutex newPasswordsMutex;  // guards newPasswords, written on a worker
    std::vector<std::string> newPasswords;
    std::atomic<int> opens{0};
    std::atomic<bool> signInOnUiThread{false};
    int closes = 0;
    std::function<void()> listener;

    LoginFacts facts() const override { return shownFacts; }
    std::vector<std::string> loadFileTitles() override { return titles; }
    std::optional<std::size_t> openFileIndex() const override { return openIndex; }
    std::optional<std::string> signIn(std::string_view userName, std::string_view password) override {
        ++signIns;
        if (QThread::currentThread() == QApplication::instance()->thread()) signInOnUiThread = true;
        return answer(userName, password);
    }
    std::optional<std::string> signInWithNewPassword(std::string_view userName, std::string_view password,
                                                     std::string_view newPassword) override {
        ++signIns;
        {
            std::lock_guard lock(newPasswordsMutex);
            newPasswords.emplace_back(newPassword);
        }
        return answer(userName, password);
    }
    void openFile(std::size_t index) override {
        ++opens;
        open(index);
    }
    void closeCompanyAndReturnToSetup() override { ++closes; }
    std::unique_ptr<PasswordRecoveryService> recoveryService() override { return makeRecovery(); }
    void setChangeListener(std::function<void()> l) override { listener = std::move(l); }
};

}  // namespace tesvar::testing
