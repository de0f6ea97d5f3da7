/*
 * Drives the toast bar, the feedback sounds and the confirm question on real widgets. A toast goes
 * from showToast to the MessageArea of its window, which shows one message and keeps the rest
 * waiting until time runs out or a test calls advance(). Its sound goes through a process-wide
 * switch to a process-wide player, which RecordedSounds replaces with a record. The language, the
 * switch and the player outlive a test, so tests that change them set them again before they end.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSoundEffect>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "core/text/translation.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/bold_markup.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/state/toast_queue.h"

namespace tesvar {
namespace {

using testing::RecordedSounds;
using testing::waitUntil;

TEST(Toast, SuccessAndErrorBarsHaveTheirColourDurationAndWidth) {
    const ToastMessage ok = makeToast("تم", false);
    EXPECT_EQ(ok.background, QColor("#1B6E4B"));
    EXPECT_EQ(ok.durationMs, 2000);
    EXPECT_EQ(ok.widthPx, 520);
    const ToastMessage bad = makeToast("خطأ", true);
    EXPECT_EQ(bad.background, QColor("#9A3B2E"));
    EXPECT_EQ(bad.durationMs, 5000);
}

TEST(Toast, QuickToastsAppearOneAfterAnotherEachForItsOwnDuration) {
    RecordedSounds sounds;
    QWidget window;
    window.resize(900, 600);
    auto* field = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    // The later check that the focus did not move means something only if the field really had it,
    // so the test waits for that before the first toast.
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));

    showToast(field, "الأول");
    showToast(field, "الثاني", true);
    showToast(field, "الثالث");
    // The toasts were raised from the field, yet the area found for it hangs on the window: the
    // lookup goes from a widget to its window, so widgets of one window share one queue.
    MessageArea* area = MessageArea::of(field);
    EXPECT_FALSE(area->isWindow());  // an overlay inside the main window
    EXPECT_EQ(area->parentWidget(), &window);
    EXPECT_TRUE(field->hasFocus());  // the focus never moves to the bar
    ASSERT_NE(area->current(), nullptr);
    EXPECT_EQ(area->current()->text, "الأول");
    // The bar on show is not counted as waiting: three toasts, one current, two left.
    EXPECT_EQ(area->waiting(), 2u);
    // Time has passed since the bar appeared, so the rest is checked as a range below the full
    // 2000.
    EXPECT_GT(area->remainingMs(), 1500);
    EXPECT_LE(area->remainingMs(), 2000);

    area->advance();
    EXPECT_EQ(area->current()->text, "الثاني");
    EXPECT_TRUE(area->current()->error);
    // Close to the full 5000 of an error: the time spent waiting behind the first bar is not taken
    // off its own duration.
    EXPECT_GT(area->remainingMs(), 4500);
    area->advance();
    EXPECT_EQ(area->current()->text, "الثالث");
    area->advance();
    EXPECT_EQ(area->current(), nullptr);
    EXPECT_FALSE(area->isVisible());
    // One sound per toast, in the order of the calls, chosen by the error flag.
    EXPECT_EQ(sounds.played(), (std::vector<FeedbackSound>{FeedbackSound::success, FeedbackSound::error, FeedbackSound::success}));
}

// After Arabic words a date's digits read day first («18-12-2026») unless the date is isolated; the bar and
// the question isolate every date in the Arabic interface, and once only.
TEST(Toast, DatesInAMessageKeepTheirOrderInTheArabicInterface) {
    RecordedSounds sounds;
    QWidget window;
    // U+2066 opens a left-to-right isolate and U+2069 closes it, so the digits between them are
    // ordered on their own whatever text surrounds them.
    const std::string open = "\u2066", close = "\u2069";
    struct Case {
        std::string language, text, shown;
    };
    // Two dates get an isolate each, while a date with its time shares one. Text that is already
    // isolated is not wrapped again, a bare number is no date, and English text stays as it is.
    for (const Case& c : std::vector<Case>{
             {"ar", "نهاية يوم 2026-12-18 أُجريت", "نهاية يوم " + open + "2026-12-18" + close + " أُجريت"},
             {"ar", "من 2026-12-01 إلى 2026-12-31", "من " + open + "2026-12-01" + close + " إلى " + open + "2026-12-31" + close},
             {"ar", "سُجّل 2026-12-18 06:47", "سُجّل " + open + "2026-12-18 06:47" + close},
             {"ar", "تاريخ غير صالح «\u20682026-13-40\u2069»", "تاريخ غير صالح «\u20682026-13-40\u2069»"},
             {"ar", "حُفظ " + open + "2026-12-18" + close, "حُفظ " + open + "2026-12-18" + close},
             {"ar", "رُفع 3 أيام", "رُفع 3 أيام"},
             {"en", "Closed 2026-12-18", "Closed 2026-12-18"},
         }) {
        setUiLanguage(c.language);
        showToast(&window, c.text);
        MessageArea* area = MessageArea::of(&window);
        ASSERT_NE(area->current(), nullptr);
        EXPECT_EQ(area->current()->text, c.shown) << c.text;
        // Clears the bar, or the toast of the next case would wait behind this one and current()
        // would still give the old text.
        area->advance();
        ConfirmDialog question(&window, c.text);
        // The question isolates the date in the same way and then turns bold marks into markup, so
        // the expected text goes through both steps.
        EXPECT_EQ(question.messageLabel()->text(), boldMarkupText(QString::fromStdString(c.shown))) << c.text;
    }
    setUiLanguage("ar");
}

TEST(Toast, ABarGoesByItselfAfterItsDuration) {
    RecordedSounds sounds;
    QWidget window;
    window.resize(600, 400);
    window.show();
    showToast(&window, "تم");
    MessageArea* area = MessageArea::of(&window);
    EXPECT_TRUE(area->isVisible());
    // The two waits bracket the 2000 ms of a success: it must still show after 1500 and be gone
    // within the next 1500.
    EXPECT_FALSE(waitUntil([&] { return area->current() == nullptr; }, 1500));
    EXPECT_TRUE(waitUntil([&] { return area->current() == nullptr; }, 1500));
    EXPECT_FALSE(area->isVisible());
}

TEST(Sounds, TheSoundSwitchSilencesToastsUntilItIsOnAgain) {
    RecordedSounds sounds;
    EXPECT_FALSE(soundSwitchForSetting(std::string("0")));
    EXPECT_TRUE(soundSwitchForSetting(std::string("1")));
    // A setting that was never stored, or is blank, counts as on; of the values tried here "0"
    // alone turns the sound off.
    EXPECT_TRUE(soundSwitchForSetting(std::nullopt));
    EXPECT_TRUE(soundSwitchForSetting(std::string("")));

    QWidget window;
    setFeedbackSoundOn(soundSwitchForSetting(std::string("0")));
    showToast(&window, "تم");
    showToast(&window, "خطأ", true);
    EXPECT_TRUE(sounds.played().empty());
    // Two toasts were shown and one of them is current, so one waits. The switch affects the
    // sound, not the queue.
    EXPECT_EQ(MessageArea::of(&window)->waiting(), 1u);  // the bars still appear
    setFeedbackSoundOn(soundSwitchForSetting(std::string("1")));
    playErrorSound();
    playSuccessSound();
    // Just the two direct calls appear: sounds suppressed while the switch was off are dropped,
    // not kept for later.
    EXPECT_EQ(sounds.played(), (std::vector<FeedbackSound>{FeedbackSound::error, FeedbackSound::success}));
}

// The packaged sounds load through Qt Multimedia; a machine without an audio device stays silent without
// failing the toast.
TEST(Sounds, ThePackagedWavFilesLoadAndPlayWithoutFailing) {
#if defined(__SANITIZE_THREAD__)
    // Qt Multimedia loads samples on its own thread and hands them over through Qt's event queue; neither is
    // built with ThreadSanitizer, which then reports the hand-over itself. This test is about the files.
    GTEST_SKIP() << "Qt Multimedia's loader thread is not instrumented";
#endif
    QtFeedbackSoundPlayer player;
    for (FeedbackSound s : {FeedbackSound::success, FeedbackSound::error}) {
        QSoundEffect* e = player.effect(s);
        EXPECT_EQ(e->source().toString(), s == FeedbackSound::success ? "qrc:/sound/success.wav" : "qrc:/sound/error.wav");
        EXPECT_EQ(e->loopCount(), 1);
        // Loading goes on in the background, so the status is polled. The wait ends on an error as
        // well as on success, which lets the next check report a file that cannot be loaded.
        ASSERT_TRUE(waitUntil([&] { return e->status() != QSoundEffect::Loading && e->status() != QSoundEffect::Null; }, 5000));
        EXPECT_EQ(e->status(), QSoundEffect::Ready);
        EXPECT_EQ(player.effect(s), e);  // made once and kept
        player.play(s);
        // A second play comes straight after the first, as two quick toasts would cause.
        player.play(s);
    }
}

// The default player lives in a process-wide slot destroyed among the exit handlers, after Qt Multimedia's own
// state is gone: its destructor must leave the effects (owned by the application object) to the event loop
// instead of deleting them there and then.
TEST(Sounds, APlayerLeavesItsEffectsToTheEventLoop) {
    // A QPointer turns null when its object is deleted, so it can tell whether the effect outlived
    // the player.
    QPointer<QSoundEffect> success;
    {
        QtFeedbackSoundPlayer player;
        success = player.effect(FeedbackSound::success);
        ASSERT_TRUE(success);
        EXPECT_EQ(success->parent(), QCoreApplication::instance());
    }
    EXPECT_TRUE(success) << "deleted by the player's destructor";
    // No event loop runs here, so the deletion queued by deleteLater is delivered by hand. The
    // effect being gone afterwards shows that the player did queue it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(success);
}

TEST(Sounds, TheDefaultPlayerIsSilentUnderTheTestHarness) {
    // A null player selects the default one. The player it replaces is handed back and has to be
    // kept for the end of the test.
    auto previous = setFeedbackSoundPlayer(nullptr);
    const bool wasOn = feedbackSoundOn();
    // The switch is turned on so that the silence comes from the player and not from the switch.
    setFeedbackSoundOn(true);
    // Effects belong to the application object, so counting its children shows whether the sound
    // created one.
    const auto effects = [] { return QCoreApplication::instance()->findChildren<QSoundEffect*>().size(); };
    const auto before = effects();
    playSuccessSound();
    EXPECT_EQ(effects(), before);
    setFeedbackSoundOn(wasOn);
    setFeedbackSoundPlayer(std::move(previous));
}

// act closes the dialog by one route and result is the QDialog code that route must leave behind.
struct ConfirmCase {
    const char* name;
    std::function<void(ConfirmDialog&)> act;
    int result;
};

TEST(ConfirmDialog, ShowsItsTextsWithTheOkButtonFocused) {
    QWidget window;
    ConfirmDialog d(&window, "حذف **صابون** نهائياً؟");
    EXPECT_EQ(d.windowTitle(), "تأكيد");
    EXPECT_EQ(d.okButton()->text(), "موافق");
    EXPECT_EQ(d.cancelButton()->text(), "إلغاء الأمر");
    EXPECT_TRUE(d.okButton()->isDefault());
    EXPECT_TRUE(d.messageLabel()->text().contains("<b>صابون</b>"));
    d.show();
    QApplication::setActiveWindow(&d);
    EXPECT_TRUE(waitUntil([&] { return d.okButton()->hasFocus(); }, 2000));

    ConfirmDialog custom(&window, "رسالة", "حذف فرع", "حذف", ButtonRole::destructive);
    EXPECT_EQ(custom.windowTitle(), "حذف فرع");
    EXPECT_EQ(custom.okButton()->text(), "حذف");
    // Doing is primary, deleting or discarding destructive: never the green of a success.
    EXPECT_EQ(buttonRole(d.okButton()), ButtonRole::primary);
    EXPECT_EQ(buttonRole(custom.okButton()), ButtonRole::destructive);
    EXPECT_TRUE(custom.okButton()->styleSheet().isEmpty()) << "its colour comes from the theme's role";
}

TEST(ConfirmDialog, EnterConfirmsEscapeCancelsAndClosingAnswersNo) {
    const std::vector<ConfirmCase> cases = {
        {"enter", [](ConfirmDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, QDialog::Accepted},
        {"numpad enter", [](ConfirmDialog& d) { QTest::keyClick(&d, Qt::Key_Enter, Qt::KeypadModifier); }, QDialog::Accepted},
        {"enter while cancel has the focus", [](ConfirmDialog& d) {
             // In a plain QDialog, Enter presses the focused button if it is auto-default, which
             // would cancel here. The key goes to the cancel button itself to show that Enter
             // still confirms.
             d.cancelButton()->setFocus();
             QTest::keyClick(d.cancelButton(), Qt::Key_Return);
         }, QDialog::Accepted},
        {"escape", [](ConfirmDialog& d) { QTest::keyClick(d.okButton(), Qt::Key_Escape); }, QDialog::Rejected},
        {"cancel button", [](ConfirmDialog& d) { d.cancelButton()->click(); }, QDialog::Rejected},
        {"window closed", [](ConfirmDialog& d) { d.close(); }, QDialog::Rejected},
    };
    for (const ConfirmCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        ConfirmDialog d(&window, "متابعة؟");
        d.show();
        c.act(d);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), c.result);
    }
}

TEST(ConfirmDialog, TheOperationAnswersOnlyAfterTheDialogClosed) {
    QWidget window;
    window.show();
    bool seenOpen = false;
    // confirmDialog blocks in its own event loop until it is answered, so the answer has to be
    // scheduled before the call; the timer then fires inside that loop and finds the open dialog.
    QTimer::singleShot(50, [&] {
        auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget());
        seenOpen = d && d->isVisible();
        if (d) QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(confirmDialog(&window, "حذف؟"));
    EXPECT_TRUE(seenOpen);
    QTimer::singleShot(50, [&] {
        if (auto* d = QApplication::activeModalWidget()) QTest::keyClick(d, Qt::Key_Return);
    });
    // The same call answered with Enter gives true, so the result follows the key and not a fixed
    // default.
    EXPECT_TRUE(confirmDialog(&window, "حذف؟"));
}

}  // namespace
}  // namespace tesvar
