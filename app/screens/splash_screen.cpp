/*
 * Shows the start-up state in one centred column, whose lower part is either the progress view or
 * the failure view. The constructor builds the widgets once; refresh then fills them from a
 * SplashView made from the AppState and its current time. It runs on the state's signals, on each
 * show, and once a second while the splash is shown. Separately, whenFirstPainted stores a
 * callback that eventFilter hands to the event loop at the first paint.
 */
#include "app/screens/splash_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "app/start/splash_state.h"
#include "app/state/app_state.h"
#include "ui/widgets/brand_header.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"

namespace tesvar {
namespace {

// A hidden label gives up its place in the layout, so an empty text leaves no gap between its
// neighbours; a later text brings the label back.
void setTextOrHide(QLabel* label, const std::string& text) {
    label->setText(QString::fromStdString(text));
    label->setVisible(!text.empty());
}

}  // namespace

SplashScreen::SplashScreen(AppState& state, std::function<void()> retry, QWidget* parent)
    : QWidget(parent), state_(state), retry_(std::move(retry)), tick_(new QTimer(this)) {
    setObjectName("splashScreen");
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    // The page grows to fill the viewport, which gives the stretches above and below the column
    // room to centre it; when the content is taller than the window, the area scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    auto* centre = new QVBoxLayout(page);
    centre->setContentsMargins(24, 24, 24, 24);
    centre->addStretch();
    // A column of at most 520 in the middle; wrapped labels need a width to wrap at, so the column takes it.
    auto* row = new QHBoxLayout();
    auto* column = new QWidget(page);
    column->setMaximumWidth(520);
    column->setMinimumWidth(280);
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addStretch(1);
    // The weights 1, 100 and 1 give the column nearly all the width until its maximum stops it: of
    // 400 pixels it takes about 392, while of 1000 it takes 520 and the side stretches share the
    // other 480.
    row->addWidget(column, 100);
    row->addStretch(1);
    centre->addLayout(row);
    centre->addStretch();
    auto* layout = new QVBoxLayout(column);

    // The program introduces itself while it prepares: its logo, its name and its version.
    logo_ = new LogoMark(72, isDarkTheme(this), column);
    logo_->setObjectName("splashLogo");
    layout->addWidget(logo_, 0, Qt::AlignHCenter);
    // The labels start empty because refresh sets their texts, so a language change needs no
    // rebuilding of widgets.
    title_ = kitLabel(LabelRole::text, QString(), std::nullopt, column);
    title_->setObjectName("splashTitle");
    setTextRole(title_, TextRole::heading);
    version_ = kitLabel(LabelRole::text, QString(), std::nullopt, column);
    version_->setObjectName("splashVersion");
    setTextRole(version_, TextRole::caption);
    // The splash's lines stand centred in its column, wrapped to its width.
    for (QLabel* l : {title_, version_}) {
        l->setAlignment(Qt::AlignHCenter);
        layout->addWidget(l);
    }
    layout->addSpacing(kSpaceL);

    progress_ = new QWidget(column);
    auto* p = new QVBoxLayout(progress_);
    auto* spinner = new QProgressBar(progress_);
    spinner->setRange(0, 0);  // busy indicator
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 6);
    p->addWidget(spinner, 0, Qt::AlignHCenter);
    preparing_ = kitLabel(LabelRole::text, QString(), std::nullopt, progress_);
    step_ = kitLabel(LabelRole::text, QString(), std::nullopt, progress_);
    step_->setObjectName("splashStep");
    elapsed_ = kitLabel(LabelRole::text, QString(), std::nullopt, progress_);
    elapsed_->setObjectName("splashElapsed");
    upgradeNote_ = kitLabel(LabelRole::text, QString(), std::nullopt, progress_);
    for (QLabel* l : {preparing_, step_, elapsed_, upgradeNote_}) {
        l->setAlignment(Qt::AlignHCenter);
        p->addWidget(l);
    }
    layout->addWidget(progress_);

    // This sits in the same column as the progress view. Hiding the container takes its labels and
    // buttons away together, so refresh switches views with two calls.
    failure_ = new QWidget(column);
    auto* f = new QVBoxLayout(failure_);
    auto* icon = new QLabel(failure_);
    icon->setPixmap(kitIcon("alert-circle", toneColorFor(this, Tone::danger)).pixmap(40, 40));
    icon->setAlignment(Qt::AlignHCenter);
    f->addWidget(icon);
    heading_ = kitLabel(LabelRole::strongText, QString(), std::nullopt, failure_);
    atStep_ = kitLabel(LabelRole::text, QString(), std::nullopt, failure_);
    reason_ = selectableLabel(kitLabel(LabelRole::text, QString(), std::nullopt, failure_));
    reason_->setObjectName("splashReason");
    advice_ = kitLabel(LabelRole::text, QString(), std::nullopt, failure_);
    for (QLabel* l : {heading_, atStep_, reason_, advice_}) {
        l->setAlignment(Qt::AlignHCenter);
        f->addWidget(l);
    }
    auto* buttons = new QHBoxLayout();
    retryButton_ = new QPushButton(failure_);
    retryButton_->setObjectName("splashRetry");
    retryButton_->setIcon(kitIcon("refresh"));
    setButtonRole(retryButton_, ButtonRole::primary);
    retryButton_->setDefault(true);
    setupButton_ = new QPushButton(failure_);
    setupButton_->setObjectName("splashSetup");
    setupButton_->setIcon(kitIcon("plug-connected"));
    buttons->addStretch();
    buttons->addWidget(retryButton_);
    buttons->addWidget(setupButton_);
    buttons->addStretch();
    f->addLayout(buttons);
    layout->addWidget(failure_);

    connect(retryButton_, &QPushButton::clicked, this, [this] {
        // The progress view comes back at once, before the connection is read again.
        state_.setBootError(nullptr);
        // An empty std::function would throw when called, so a splash made without a retry action
        // only clears the error.
        if (retry_) retry_();
    });
    connect(setupButton_, &QPushButton::clicked, this, [this] { splashGoToSetup(state_); });
    connect(&state_, &AppState::bootChanged, this, &SplashScreen::refresh);
    // The program's end shows on the splash that is up already.
    connect(&state_, &AppState::stageChanged, this, &SplashScreen::refresh);
    connect(&state_, &AppState::languageChanged, this, &SplashScreen::refresh);
    // Only the interval is set here; showEvent starts the timer and hideEvent stops it.
    tick_->setInterval(1000);
    connect(tick_, &QTimer::timeout, this, &SplashScreen::refresh);
    // This must stay after the widgets are built, since refresh writes to the labels and both
    // buttons through their pointers. It gives the splash its texts before it is first shown.
    refresh();
}

void SplashScreen::refresh() {
    // One snapshot serves the whole redraw, so the failed flag and the texts belong to the same
    // moment. The time is passed in because the elapsed text changes even when no signal arrives.
    const SplashView v = splashView(state_, state_.now());
    title_->setText(QString::fromStdString(v.title));
    version_->setText(QString::fromStdString(v.version));
    progress_->setVisible(!v.failed);
    failure_->setVisible(v.failed);
    setTextOrHide(preparing_, v.preparing);
    setTextOrHide(step_, v.step);
    setTextOrHide(elapsed_, v.elapsed);
    setTextOrHide(upgradeNote_, v.upgradeNote);
    setTextOrHide(heading_, v.heading);
    setTextOrHide(atStep_, v.atStep);
    setTextOrHide(reason_, v.reason);
    setTextOrHide(advice_, v.advice);
    retryButton_->setText(QString::fromStdString(v.retryLabel));
    setupButton_->setText(QString::fromStdString(v.setupLabel));
}

// Holds one callback: a second call before the paint replaces the first. Called after the splash
// has already been painted, it waits for the next paint.
void SplashScreen::whenFirstPainted(std::function<void()> then) {
    afterFirstPaint_ = std::move(then);
    // The splash's own area and its visible text: whichever is drawn first.
    installEventFilter(this);
    preparing_->installEventFilter(this);
}

bool SplashScreen::eventFilter(QObject* watched, QEvent* event) {
    // Both watched widgets can be painted in the same pass, so the stored callback also serves as
    // the flag that lets only the first paint through. The timer is bound to this object, so the
    // callback is dropped if the splash is destroyed before the event loop reaches it.
    if (event->type() == QEvent::Paint && afterFirstPaint_) {
        // After this paint has reached the screen, not inside it.
        QTimer::singleShot(0, this, [then = std::move(afterFirstPaint_)] { then(); });
        // A moved-from std::function is not guaranteed to be empty, so it is cleared explicitly
        // for the test above.
        afterFirstPaint_ = nullptr;
        removeEventFilter(this);
        preparing_->removeEventFilter(this);
    }
    // The paint event is passed on, not consumed, so the widget still draws itself.
    return QWidget::eventFilter(watched, event);
}

void SplashScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first tick comes a second later, so refresh also runs at once; otherwise an elapsed time
    // from before the splash was hidden could stay on view until then.
    tick_->start();
    refresh();
}

void SplashScreen::hideEvent(QHideEvent* event) {
    // Only the clock stops here. The state's signals stay connected and still update the texts of
    // a hidden splash.
    tick_->stop();
    QWidget::hideEvent(event);
}

}  // namespace tesvar
