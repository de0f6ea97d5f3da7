/*
 * Runs a list of steps one after the other in the background while a modal dialog shows how far it
 * got. runWithProgress() makes a shared BulkRun and the dialog, then runNextStep() starts a step
 * and is called again from that step's outcome until the state refuses another one or a step
 * fails. Both endings go through endRun(), which closes the dialog before it reports. The dialog
 * reads the BulkProgress inside the run's state and writes a stop request to it. The run stays
 * alive through the callbacks that hold it, while the dialog and the screen are held weakly.
 */
#include "ui/widgets/bulk_delete.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"

namespace tesvar {

// Keeps a reference to `progress`, which must outlive the dialog's use of it. The change callback
// registered at the end brings later progress to the widgets.
BulkProgressDialog::BulkProgressDialog(QWidget* parent, BulkProgress& progress, const std::string& title,
                                       const std::string& note, QColor accent, bool stoppable)
    : QDialog(parent), progress_(progress) {
    setObjectName(QStringLiteral("bulk-progress"));
    setModal(true);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setWindowTitle(trq(title));
    auto* col = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    content->setFixedWidth(360);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    col->addWidget(content);

    bar_ = new QProgressBar(content);
    // A QProgressBar with the range 0 to 0 shows a busy animation, so the total should be at least
    // 1; runWithProgress() returns early below that.
    bar_->setRange(0, progress_.total());
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background:%1; border:none; border-radius:4px; }"
                                       "QProgressBar::chunk { background:%2; border-radius:4px; }")
                            .arg(cssColor(themedTint(parent, accent, 0.15)), cssColor(accent)));
    inner->addWidget(bar_);

    auto* row = new QHBoxLayout();
    percent_ = new QLabel(content);
    percent_->setStyleSheet(QStringLiteral("font-weight:700; color:%1;").arg(cssColor(accent)));
    count_ = new QLabel(content);
    setTextTone(count_, Tone::muted);
    stopping_ = new QLabel(trq("يُنهي الجزء الحالي…"), content);
    stopping_->setStyleSheet(QStringLiteral("color:%1;").arg(cssColor(accent)));
    row->addWidget(percent_);
    row->addWidget(count_);
    row->addWidget(stopping_);
    row->addStretch(1);
    inner->addLayout(row);

    auto* noteLabel = new QLabel(trq(note), content);
    noteLabel->setWordWrap(true);
    noteLabel->setStyleSheet(QStringLiteral("font-size:9pt;"));
    setTextTone(noteLabel, Tone::muted);
    inner->addWidget(noteLabel);

    stop_ = new QPushButton(trq("إيقاف"), this);
    stop_->setFlat(true);
    followTheme(stop_, [accent](bool dark) {
        return QStringLiteral("QPushButton { color:%1; } QPushButton:disabled { color:%2; }")
            .arg(cssColor(accent), cssColor(themeColors(dark).disabledText));
    });
    // Push buttons in a dialog are auto-default, so without this Enter could press the stop
    // button.
    stop_->setAutoDefault(false);
    stop_->setVisible(stoppable);
    connect(stop_, &QPushButton::clicked, this, [this] { progress_.requestStop(); });
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    actions->addWidget(stop_);
    col->addLayout(actions);

    // The progress object may outlive the dialog, so the callback checks a weak pointer before it
    // touches the widgets.
    progress_.onChange([self = QPointer<BulkProgressDialog>(this)] {
        if (self) self->refresh();
    });
    refresh();
}

// Brings every widget in line with the progress. A stop request disables the button and shows the
// "finishing" text, since the step under way still runs to its end.
void BulkProgressDialog::refresh() {
    const int done = progress_.done(), total = progress_.total();
    bar_->setValue(std::min(done, total));
    percent_->setText(QString::fromStdString(bulkPercentText(done, total)));
    count_->setText(QStringLiteral("%1 %2 %3").arg(done).arg(trq("من")).arg(total));
    stopping_->setVisible(progress_.stopRequested());
    stop_->setEnabled(!progress_.stopRequested());
}

void BulkProgressDialog::finish() {
    // Set before done(), because closeEvent() and reject() turn a close away while the flag is
    // false.
    finishing_ = true;
    done(QDialog::Accepted);
}

void BulkProgressDialog::reject() {
    if (finishing_) QDialog::reject();  // Escape does nothing while the run goes on
}

void BulkProgressDialog::closeEvent(QCloseEvent* event) {
    if (finishing_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

namespace {

// One run's state, shared by the timers and step callbacks that carry it forward. The QPointers
// let each of them notice that the screen or the dialog has gone.
struct BulkRun {
    explicit BulkRun(int count) : state(count) {}
    BulkRunState state;
    std::function<void(int)> step;
    std::function<void(BulkResult)> then;
    QPointer<QWidget> context;
    QPointer<BulkProgressDialog> dialog;
};

// The modal dialog closes first, so the toast and whatever `then` opens are not behind it.
void endRun(const std::shared_ptr<BulkRun>& run) {
    if (run->dialog) {
        run->dialog->finish();
        run->dialog->deleteLater();
    }
    if (!run->context) return;  // the screen is gone: nothing to report to
    BulkResult result = run->state.result();
    if (result.error) showToast(run->context, *result.error, true);
    if (run->then) run->then(std::move(result));
}

void runNextStep(const std::shared_ptr<BulkRun>& run) {
    if (!run->dialog) return;  // closed with its screen
    if (!run->state.canRunNext()) {
        endRun(run);
        return;
    }
    const int index = run->state.nextIndex();
    // The worker gets its own copy of the step and the index, not the run, so the run's state is
    // touched in the outcome callback and not by the worker.
    std::function<NoValue()> work = [step = run->step, index]() -> NoValue {
        step(index);
        return NoValue{};
    };
    // Tied to the dialog, whose lifetime is that of the run on screen.
    runInBackground<NoValue>(run->dialog, std::move(work), [run](ActionOutcome<NoValue> outcome) {
        if (!outcome.ok()) {
            // The error is stored before endRun(), which reads it from the result for both the
            // toast and `then`.
            run->state.stepFailed(outcome.failure->text);
            endRun(run);
            return;
        }
        if (run->state.stepFinished())
            QTimer::singleShot(0, run->dialog, [run] { runNextStep(run); });  // let the dialog repaint once
        else
            runNextStep(run);
    });
}

}  // namespace

// Returns at once; the steps run later from the event loop. Pass a live `context` when `then`
// matters: endRun() reports nothing without one. A count below 1 is answered directly, before that
// check applies.
void runWithProgress(QWidget* context, std::function<void(int)> step, int count, std::function<void(BulkResult)> then,
                     BulkDialogTexts texts) {
    if (count < 1) {
        if (then) then(BulkResult{});
        return;
    }
    auto run = std::make_shared<BulkRun>(count);
    run->step = std::move(step);
    run->then = std::move(then);
    run->context = context;
    QWidget* window = context ? context->window() : nullptr;
    run->dialog = new BulkProgressDialog(window, run->state.progress(), texts.title, texts.note, texts.accent, texts.stoppable);
    // Closing must not delete the dialog, since endRun() calls deleteLater() on it after finish().
    run->dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // The dialog is the receiver, so the connection ends with it. When the screen is destroyed
    // first, the dialog is closed and deleted, and runNextStep() then finds no dialog and starts
    // nothing more.
    if (context)
        QObject::connect(context, &QObject::destroyed, run->dialog, [dialog = run->dialog] {
            if (dialog) {
                dialog->finish();
                dialog->deleteLater();
            }
        });
    run->dialog->show();
    // So the dialog is on screen before the first step.
    QTimer::singleShot(16, run->dialog, [run] { runNextStep(run); });
}

}  // namespace tesvar
