#include "ui/widgets/feedback.h"

#include "core/secrets/secret_store.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>

#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "ui/widgets/state/bold_markup.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"

namespace tesvar {

QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }
QString trq(const std::string& arabic) { return QString::fromStdString(tesvar::tr(arabic)); }

std::string shownText(const std::string& arabic) {
    std::string text = tesvar::tr(arabic);
    return uiLanguage() == "en" ? text : isolateDatesLeftToRight(text);
}

// ---- Sounds -------------------------------------------------------------------------------------------

namespace {
std::atomic<bool> gSoundOn{true};
std::unique_ptr<FeedbackSoundPlayer>& player() {
    static std::unique_ptr<FeedbackSoundPlayer> p;
    return p;
}
// Under the test harness the default player is silent: test machines have no audio device, and Qt Multimedia
// torn down with effects still playing crashes a test program at random. Tests of the sounds themselves make
// their own QtFeedbackSoundPlayer or record what is played.
class SilentSoundPlayer : public FeedbackSoundPlayer {
public:
    void play(FeedbackSound) override {}
};

void playSound(FeedbackSound sound) {
    if (!gSoundOn) return;
    try {
        auto& p = player();
        if (!p) {
            if (isTestRun()) p = std::make_unique<SilentSoundPlayer>();
            else p = std::make_unique<QtFeedbackSoundPlayer>();
        }
        p->play(sound);
    } catch (...) {
        // A sound is a courtesy; it never stops what the user asked for.
    }
}
}  // namespace

void setFeedbackSoundOn(bool on) { gSoundOn = on; }
bool feedbackSoundOn() { return gSoundOn; }
bool soundSwitchForSetting(const std::optional<std::string>& systemSound) {
    return !systemSound || *systemSound != "0";
}

QtFeedbackSoundPlayer::QtFeedbackSoundPlayer() = default;
QtFeedbackSoundPlayer::~QtFeedbackSoundPlayer() {
    // The effects belong to the application object. A player replaced while the program runs hands them to
    // the event loop; the default player, destroyed among the exit handlers after Qt Multimedia's own state is
    // gone, must not touch them at all (deleting one then corrupts the heap).
    for (QSoundEffect* e : {success_.data(), error_.data()}) {
        if (e) e->deleteLater();
    }
}

QSoundEffect* QtFeedbackSoundPlayer::effect(FeedbackSound sound) {
    QPointer<QSoundEffect>& slot = sound == FeedbackSound::success ? success_ : error_;
    if (!slot) {
        slot = new QSoundEffect(QCoreApplication::instance());
        slot->setLoopCount(1);
        slot->setSource(QUrl(sound == FeedbackSound::success ? QStringLiteral("qrc:/sound/success.wav")
                                                             : QStringLiteral("qrc:/sound/error.wav")));
    }
    return slot;
}

void QtFeedbackSoundPlayer::play(FeedbackSound sound) {
    QSoundEffect* e = effect(sound);
    if (e->isPlaying()) e->stop();
    e->play();
}

std::unique_ptr<FeedbackSoundPlayer> setFeedbackSoundPlayer(std::unique_ptr<FeedbackSoundPlayer> p) {
    std::swap(player(), p);
    return p;
}

void playSuccessSound() { playSound(FeedbackSound::success); }
void playErrorSound() { playSound(FeedbackSound::error); }

// ---- Toasts -------------------------------------------------------------------------------------------

MessageArea::MessageArea(QWidget* window) : QWidget(window), bar_(new QLabel(this)), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("message-area"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    bar_->setFocusPolicy(Qt::NoFocus);
    bar_->setWordWrap(true);
    bar_->setAlignment(Qt::AlignCenter);
    bar_->setObjectName(QStringLiteral("toast"));
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);  // each bar stays for exactly its own duration
    connect(timer_, &QTimer::timeout, this, &MessageArea::advance);
    window->installEventFilter(this);
    hide();
}

MessageArea* MessageArea::of(QWidget* context) {
    QWidget* window = context->window();
    if (auto* existing = window->findChild<MessageArea*>(QStringLiteral("message-area"), Qt::FindDirectChildrenOnly))
        return existing;
    return new MessageArea(window);
}

void MessageArea::enqueue(ToastMessage toast) {
    if (queue_.push(std::move(toast))) showCurrent();
}

int MessageArea::remainingMs() const { return timer_->isActive() ? timer_->remainingTime() : 0; }

void MessageArea::advance() {
    timer_->stop();
    if (queue_.finishCurrent()) showCurrent();
    else hide();
}

void MessageArea::showCurrent() {
    const ToastMessage* t = queue_.current();
    if (!t) return;
    bar_->setText(qs(t->text));
    bar_->setStyleSheet(QStringLiteral("QLabel { background:%1; color:white; border-radius:8px; padding:12px 16px;"
                                       " font-size:13pt; }")
                            .arg(cssColor(t->background)));
    place();
    show();
    raise();
    timer_->start(t->durationMs);
}

void MessageArea::place() {
    QWidget* window = parentWidget();
    const ToastMessage* t = queue_.current();
    const int width = std::min(t ? t->widthPx : 520, std::max(120, window->width() - 24));
    bar_->setFixedWidth(width);
    // The bar's style sheet (its font size and padding) must be applied before its height is measured, or a
    // text of several lines is cut at the bottom.
    bar_->ensurePolished();
    const int height = bar_->heightForWidth(width) > 0 ? bar_->heightForWidth(width) : bar_->sizeHint().height();
    bar_->setFixedHeight(std::max(height, 40));
    setGeometry((window->width() - width) / 2, window->height() - bar_->height() - 24, width, bar_->height());
    bar_->move(0, 0);
}

bool MessageArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
    // A part of the window made while a bar is up (a screen drawn again after the refusal it shows) is
    // stacked over the bar: the bar goes back on top, so it is never read half under a table.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible())
        QMetaObject::invokeMethod(this, [this] {
            if (isVisible()) raise();
        }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void showToast(QWidget* context, const std::string& text, bool error) {
    if (error) playErrorSound();
    else playSuccessSound();
    if (!context) return;
    MessageArea::of(context)->enqueue(makeToast(shownText(text), error));
}

// ---- Dialog keys and the confirmation dialog ----------------------------------------------------------

DialogKeys::DialogKeys(QDialog* dialog, std::function<void()> onConfirm, std::function<void()> onCancel,
                       QWidget* focusField)
    : QObject(dialog), dialog_(dialog), onConfirm_(std::move(onConfirm)), onCancel_(std::move(onCancel)),
      focusField_(focusField) {
    watch(dialog);
    if (!focusField) {
        dialog->setFocusPolicy(Qt::StrongFocus);
        QTimer::singleShot(0, dialog, [d = QPointer<QDialog>(dialog)] {
            if (d && !d->focusWidget()) d->setFocus();
        });
    } else {
        focusField->setFocus();
    }
}

void DialogKeys::watch(QObject* object) {
    object->installEventFilter(this);
    for (QObject* child : object->children())
        if (child->isWidgetType()) watch(child);
}

bool DialogKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        auto* added = static_cast<QChildEvent*>(event)->child();
        if (added && added->isWidgetType()) watch(added);
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A confirmation may close and delete the dialog, and these keys with it: run from copies.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const auto confirm = onConfirm_;
            if (confirm) confirm();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            const auto cancel = onCancel_;
            if (cancel) cancel();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

ConfirmDialog::ConfirmDialog(QWidget* parent, const std::string& message, const std::string& title,
                             const std::string& okLabel, ButtonRole okRole)
    : QDialog(parent ? parent->window() : nullptr) {
    setObjectName(QStringLiteral("confirm-dialog"));
    setModal(true);
    setWindowTitle(trq(title));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(16);
    auto* heading = new QLabel(trq(title), this);
    heading->setStyleSheet(QStringLiteral("font-weight:700; font-size:14pt;"));
    message_ = new QLabel(boldMarkupText(qs(shownText(message))), this);
    message_->setTextFormat(Qt::RichText);
    message_->setWordWrap(true);
    message_->setMinimumWidth(320);
    layout->addWidget(heading);
    layout->addWidget(message_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(trq("إلغاء الأمر"), this);
    cancel_->setFlat(true);
    cancel_->setAutoDefault(false);
    ok_ = new QPushButton(trq(okLabel), this);
    ok_->setDefault(true);
    setButtonRole(ok_, okRole);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    new DialogKeys(this, [this] { accept(); }, [this] { reject(); }, ok_);
}

bool confirmDialog(QWidget* context, const std::string& message, const std::string& title, const std::string& okLabel,
                   ButtonRole okRole) {
    ConfirmDialog dialog(context, message, title, okLabel, okRole);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace tesvar
