#pragma once
// How every screen tells the user the outcome of an action: the toast (a floating bar at the bottom of the
// main window, green with a short success sound or dark red with an error sound), and the modal yes/no
// question asked before destructive steps.

#include <QDialog>
#include <QPointer>
#include <QSoundEffect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/widgets/state/toast_queue.h"

class QLabel;
class QPushButton;
class QSoundEffect;
class QTimer;

#include "ui/widgets/theme.h"

namespace tesvar {

// ---- Sounds -------------------------------------------------------------------------------------------

enum class FeedbackSound { success, error };

// The process-wide sound switch. The settings loader sets it after every load of the company settings.
void setFeedbackSoundOn(bool on);
bool feedbackSoundOn();
// The switch for a stored `system.sound` value: on unless it is "0" (a missing setting counts as "1").
bool soundSwitchForSetting(const std::optional<std::string>& systemSound);

// Plays one sound. The default player uses Qt Multimedia; tests put in a recording one.
class FeedbackSoundPlayer {
public:
    virtual ~FeedbackSoundPlayer() = default;
    virtual void play(FeedbackSound sound) = 0;
};

// The default player: one QSoundEffect per sound ("qrc:/sound/success.wav", "qrc:/sound/error.wav"), each
// made on first use and kept, played once from the start. A missing device or file stays silent.
class QtFeedbackSoundPlayer : public FeedbackSoundPlayer {
public:
    QtFeedbackSoundPlayer();
    ~QtFeedbackSoundPlayer() override;
    void play(FeedbackSound sound) override;
    // The effect of a sound, made on first use.
    QSoundEffect* effect(FeedbackSound sound);

private:
    // Owned by the application object, so they go before Qt Multimedia itself does at exit.
    QPointer<QSoundEffect> success_;
    QPointer<QSoundEffect> error_;
};

// Replaces the player (on the UI thread). Returns the previous one.
std::unique_ptr<FeedbackSoundPlayer> setFeedbackSoundPlayer(std::unique_ptr<FeedbackSoundPlayer> player);

// Nothing when the switch is off; otherwise plays without waiting. Failures are swallowed.
void playSuccessSound();
void playErrorSound();

// ---- Toasts -------------------------------------------------------------------------------------------

// The message area of a window: an overlay child of the main window (never a window of its own, so the
// keyboard focus never moves), one bar at a time, bottom centre.
class MessageArea : public QWidget {
    Q_OBJECT
public:
    // The area of the window that holds `context` (made on first use).
    static MessageArea* of(QWidget* context);

    void enqueue(ToastMessage toast);

    // What is on screen now (tests and the gallery).
    const ToastMessage* current() const { return queue_.current(); }
    std::size_t waiting() const { return queue_.waiting(); }
    int remainingMs() const;
    // Ends the bar on screen now; the next one follows.
    void advance();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MessageArea(QWidget* window);
    void showCurrent();
    void place();

    ToastQueue queue_;
    QLabel* bar_;
    QTimer* timer_;
};

// Plays the sound (even when nothing can be shown) and queues a bar with the translated text in the message
// area of the context's window.
void showToast(QWidget* context, const std::string& text, bool error = false);

// ---- Dialog keys and the confirmation dialog ----------------------------------------------------------

// The keyboard of a small dialog: while the focus is anywhere inside it, Enter and numpad Enter call
// onConfirm and Escape calls onCancel. Without a focus field the dialog takes the focus itself when it
// opens; with one, that field does.
class DialogKeys : public QObject {
    Q_OBJECT
public:
    DialogKeys(QDialog* dialog, std::function<void()> onConfirm, std::function<void()> onCancel,
               QWidget* focusField = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);
    QDialog* dialog_;
    std::function<void()> onConfirm_;
    std::function<void()> onCancel_;
    QPointer<QWidget> focusField_;
};

// The modal yes/no dialog: translated title, message with "**" bold parts, a text button "إلغاء الأمر"
// (false) and the filled, focused OK button (true) in its role: primary for doing, destructive for deleting,
// discarding or stopping (red, never green). Closing the window any other way answers false.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(QWidget* parent, const std::string& message, const std::string& title = "تأكيد",
                  const std::string& okLabel = "موافق", ButtonRole okRole = ButtonRole::primary);
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* messageLabel() const { return message_; }

private:
    QPushButton* ok_;
    QPushButton* cancel_;
    QLabel* message_;
};

// Opens ConfirmDialog over the context's window and answers only after it has closed.
bool confirmDialog(QWidget* context, const std::string& message, const std::string& title = "تأكيد",
                   const std::string& okLabel = "موافق", ButtonRole okRole = ButtonRole::primary);

// A Qt string from UTF-8 and the translated form of an Arabic text, for the kit's widgets.
QString qs(const std::string& utf8);
QString trq(const std::string& arabic);
// The translated text as a screen shows it. In the Arabic interface a date after Arabic words takes their
// direction and reads day first ("18-12-2026"), so every date in it is isolated; English needs none. Toasts
// and the confirmation dialog show their texts so.
std::string shownText(const std::string& arabic);

}  // namespace tesvar
