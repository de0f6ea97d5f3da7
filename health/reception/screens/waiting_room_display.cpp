/*
 * Shows the hall's queue page and keeps it current by polling. Each timer tick calls poll(), which
 * asks state_ for permission, runs pollWork in the background and feeds the result back into
 * state_; draw() then rebuilds the banner and the cards from that state. state_ also decides
 * whether a result is worth a sound. Widgets and state_ are touched on the UI thread only, while
 * the worker has just its copied function and the last seen id.
 */
#include "health/reception/screens/waiting_room_display.h"

#include <QFrame>
#include <algorithm>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kHallBar(0x00, 0x83, 0x8F);
const QColor kAmber(0xFF, 0xB3, 0x00);

QString hq(const std::string& text) { return QString::fromStdString(text); }

QLabel* hallLabel(const QString& text, int points, bool bold, const QColor& color) {
    auto* label = new QLabel(text);
    // Plain text keeps a name that contains markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPointSize(points);
    f.setBold(bold);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color.name()));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

WaitingRoomDisplay::WaitingRoomDisplay(HealthContext context, int pollSeconds, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("waitingRoomDisplay"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x12, 0x16, 0x1C));
    setPalette(p);
    // The lambda holds its own copy of the context, so a running poll does not reach into this
    // widget.
    pollWork = [context = context_](std::int64_t lastSeen) { return runQueuePoll(context, lastSeen); };
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QFrame;
    bar->setStyleSheet(QStringLiteral("background:%1;").arg(kHallBar.name()));
    auto* barLayout = new QVBoxLayout(bar);
    std::string company = context_.ledgerContext().settingOr("company.name");
    if (company.empty()) company = tesvar::tr("منشأتي");
    barLayout->addWidget(hallLabel(hq(company + "  ·  " + tesvar::tr("قائمة الانتظار")), 20, true, Qt::white));
    layout->addWidget(bar);
    banner_ = hallLabel({}, 44, true, Qt::black);
    // Replaces the transparent style that hallLabel() has set; the font and the centring stay.
    banner_->setStyleSheet(QStringLiteral("color:black;background:%1;padding:12px;").arg(kAmber.name()));
    banner_->hide();
    layout->addWidget(banner_);
    grid_ = new QWidget;
    gridLayout_ = new QGridLayout(grid_);
    layout->addWidget(grid_, 1);
    timer_ = new QTimer(this);
    // The period is at least one second: 4 gives 4000 ms, while 0 or a negative value gives 1000
    // ms and not a timer that fires without pause.
    timer_->setInterval(std::max(1, pollSeconds) * 1000);
    connect(timer_, &QTimer::timeout, this, [this] { poll(); });
    draw();
    // Polls at once, since the timer's first tick comes only after a full period.
    poll();
    timer_->start();
}

int WaitingRoomDisplay::pollMs() const { return timer_->interval(); }

void WaitingRoomDisplay::stop() { timer_->stop(); }

void WaitingRoomDisplay::closeEvent(QCloseEvent* event) {
    // A poll still running ends unseen: its delivery is guarded by this page.
    stop();
    QWidget::closeEvent(event);
}

bool WaitingRoomDisplay::poll() {
    // An empty start means a poll is still running. A granted start has to be closed by failPoll()
    // or finishPoll(), so each path of the delivery calls one of them.
    const auto start = state_.beginPoll();
    if (!start) {
        ++skipped_;
        return false;
    }
    std::function<QueuePollResult()> work = [w = pollWork, id = *start] { return w(id); };
    runInBackground<QueuePollResult>(this, std::move(work), [this](ActionOutcome<QueuePollResult> outcome) {
        // A failed poll changes nothing shown and says nothing; the next tick polls again.
        if (outcome.failure) {
            state_.failPoll();
            return;
        }
        const bool announce = state_.finishPoll(*outcome.value);
        draw();
        if (announce) {
            ++sounds_;
            playSuccessSound();
        }
    });
    return true;
}

void WaitingRoomDisplay::showOnScreen(QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    // There may be no primary screen either; the page is then shown full screen wherever the
    // platform puts it. The geometry is set before showing, so the page opens on the chosen
    // screen.
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    showFullScreen();
}

void WaitingRoomDisplay::draw() {
    if (const auto& call = state_.currentCall()) {
        banner_->setText(hq(tesvar::tr(queueBannerText(*call))));
        banner_->show();
    } else {
        banner_->hide();
    }
    while (QLayoutItem* item = gridLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // takeAt() hands over the layout item but not its widget, so both are freed here.
            // deleteLater() waits for the event loop, and hiding first keeps the old card from
            // showing next to the new ones.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old pointers must go before the early return below, so that card() gives null and not a
    // widget about to be deleted.
    cards_.clear();
    const auto& boards = state_.boards();
    if (boards.empty()) {
        gridLayout_->addWidget(hallLabel(hq(tesvar::tr("لا زيارات اليوم")), 28, false, Qt::white), 0, 0);
        return;
    }
    // Up to four boards share one row; more are split over two rows, rounded up, with at most five
    // columns. 5 boards give 3 columns, 7 give 4, and 12 would give 6 but are held to 5, which
    // makes three rows.
    const int columns = std::clamp(static_cast<int>(boards.size() <= 4 ? boards.size() : (boards.size() + 1) / 2), 1, 5);
    const auto highlighted = state_.highlightedBoard();
    for (std::size_t i = 0; i < boards.size(); ++i) {
        const DoctorQueueBoard& b = boards[i];
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("hallCard"));
        const bool lit = highlighted == i;
        card->setProperty("highlighted", lit);
        // QLabel derives from QFrame, so without the object name in the selector each label in the
        // card would get the border too.
        card->setStyleSheet(QStringLiteral("QFrame#hallCard{background:#1E242C;border-radius:10px;border:%1;}")
                                .arg(lit ? QStringLiteral("2px solid %1").arg(kAmber.name()) : QStringLiteral("1px solid rgba(255,255,255,40)")));
        auto* column = new QVBoxLayout(card);
        auto* name = hallLabel(hq(b.doctorName), 18, true, Qt::white);
        name->setWordWrap(true);
        // Limits a long wrapped name to about two lines, so one card cannot push its number far
        // below the others.
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 4);
        column->addWidget(name);
        if (b.room) column->addWidget(hallLabel(hq(*b.room), 14, false, QColor(0xB0, 0xBE, 0xC5)));
        column->addWidget(hallLabel(b.currentNo ? QString::number(*b.currentNo) : QStringLiteral("—"), 72, true, kAmber), 1);
        column->addWidget(hallLabel(hq(tesvar::tr(queueWaitingLine(b))), 14, false, Qt::white));
        // Fills row by row: with 3 columns, index 4 lands in row 1, column 1.
        gridLayout_->addWidget(card, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        cards_.push_back(card);
    }
}

}  // namespace tesvar
