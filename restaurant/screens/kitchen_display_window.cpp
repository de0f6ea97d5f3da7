/*
 * Runs a separate window with one card per kitchen order, redrawn whenever its feed reports a
 * change. The status buttons go through markOrder(), which writes in the background and then tells
 * KitchenOrdersNotifier instead of redrawing; the redraw comes from the feed's ordersChanged
 * signal and rebuild(). openOrRaise() reuses a window that is still open, and the window's place
 * outlives it in the preferences: written on close, read when a new window is placed.
 */
#include "restaurant/screens/kitchen_display_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/files/preferences.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace tesvar {
namespace {

// The QPointer turns null by itself when the window is destroyed, which closing does through
// WA_DeleteOnClose, so the next openOrRaise() knows that it has to build a new one.
QPointer<KitchenDisplayWindow>& kitchenOpenWindow() {
    static QPointer<KitchenDisplayWindow> window;
    return window;
}

const QColor kKitchenReadyGreen(27, 110, 75);
const QColor kKitchenCookingAmber(138, 106, 31);

}  // namespace

KitchenDisplayWindow::KitchenDisplayWindow(std::shared_ptr<DataGateway> gateway, std::function<bool()> mayUse,
                                           QColor accent, std::shared_ptr<DevicePreferences> preferences,
                                           std::chrono::milliseconds poll)
    : QWidget(nullptr, Qt::Window), gateway_(std::move(gateway)), mayUse_(std::move(mayUse)), accent_(accent),
      preferences_(std::move(preferences)) {
    setObjectName("kitchenDisplay");
    // The display lives beside the shell, often on another monitor: closing the shell ends the program even
    // while the kitchen still shows its orders.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(trq("شاشة المطبخ"));
    setLayoutDirection(uiLanguage() == "en" ? Qt::LeftToRight : Qt::RightToLeft);
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(kSpaceL, kSpaceL, kSpaceL, kSpaceL);
    // The order matters: rebuild() reads feed_->orders(), so the feed must exist first, and the
    // signal is connected before start() so that no change it reports is missed. As a child of the
    // window, the feed is destroyed with it.
    feed_ = new KitchenFeed(gateway_, poll, this);
    connect(feed_, &KitchenFeed::ordersChanged, this, [this] { rebuild(); });
    rebuild();
    feed_->start();
}

KitchenDisplayWindow::~KitchenDisplayWindow() = default;

KitchenDisplayWindow* KitchenDisplayWindow::openWindow() { return kitchenOpenWindow().data(); }

// The arguments count only when a window is built; one that is already open keeps the gateway,
// callback, accent and preferences it started with.
KitchenDisplayWindow* KitchenDisplayWindow::openOrRaise(std::shared_ptr<DataGateway> gateway, std::function<bool()> mayUse,
                                                        QColor accent, std::shared_ptr<DevicePreferences> preferences) {
    QPointer<KitchenDisplayWindow>& open = kitchenOpenWindow();
    if (!open) {
        open = new KitchenDisplayWindow(std::move(gateway), std::move(mayUse), accent, std::move(preferences));
        open->setAttribute(Qt::WA_DeleteOnClose);
        open->placeOnScreens();
    } else {
        open->show();
    }
    open->raise();
    open->activateWindow();
    return open;
}

// Describes the monitors as plain data and lets kitchenWindowPlacement() choose. saved stays empty
// without preferences or without a stored text. availableGeometry() leaves out areas such as a
// taskbar.
void KitchenDisplayWindow::placeOnScreens() {
    std::vector<KitchenScreen> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect r = s->availableGeometry();
        screens.push_back({s->name().toStdString(), r.x(), r.y(), r.width(), r.height(), s == primary});
    }
    std::optional<KitchenWindowPlace> saved;
    if (preferences_)
        if (const auto text = preferences_->text(kKitchenPlacePreference)) saved = parseKitchenPlace(*text);
    const KitchenWindowPlace place = kitchenWindowPlacement(saved, screens);
    for (QScreen* s : QGuiApplication::screens())
        if (s->name().toStdString() == place.screen) setScreen(s);
    // The rectangle is set before showing, for full screen too, so that the window has a normal
    // size to go back to on F11.
    setGeometry(place.x, place.y, place.width, place.height);
    if (place.fullScreen) showFullScreen();
    else show();
}

void KitchenDisplayWindow::savePlace() {
    if (!preferences_) return;
    // In full screen geometry() covers the whole monitor, so the normal rectangle is saved along
    // with the flag: a 1200 by 800 window shown full screen on 1920 by 1080 is stored as 1200 by
    // 800 with fullScreen true.
    const QRect g = isFullScreen() ? normalGeometry() : geometry();
    const KitchenWindowPlace place{screen() ? screen()->name().toStdString() : std::string(), g.x(), g.y(), g.width(),
                                   g.height(), isFullScreen()};
    try {
        preferences_->setText(kKitchenPlacePreference, kitchenPlaceText(place));
    } catch (const std::exception&) {
        // The place is a convenience: a preferences file that cannot be written only forgets it.
    }
}

void KitchenDisplayWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F11) {
        if (isFullScreen()) showNormal();
        else showFullScreen();
        return;
    }
    // Escape leaves the kitchen screen, full screen or not, as its close button does.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Escape leads here too, since close() sends a close event. The place is read before the base
// class handles the event, while the window still stands on its monitor.
void KitchenDisplayWindow::closeEvent(QCloseEvent* event) {
    savePlace();
    QWidget::closeEvent(event);
}

// The right is asked on each click, not just on opening, and a missing callback counts as a
// refusal. After a failed write no notification goes out.
void KitchenDisplayWindow::markOrder(std::int64_t orderId, const std::string& status) {
    if (!mayUse_ || !mayUse_()) {
        showToast(this, "لا تملك صلاحية استخدام نقطة البيع", true);
        return;
    }
    ++running_;
    // The work holds its own share of the gateway and copies of the id and status, so it does not
    // reach into the window while it runs.
    auto gateway = gateway_;
    runWithFeedback(this, [gateway, orderId, status] { setKitchenStatus(gateway.get(), orderId, status); }, {},
                    std::function<void(bool)>([this](bool ok) {
                        --running_;
                        // Every display and screen of this process hears it, this one included.
                        if (ok) KitchenOrdersNotifier::instance().notifyChanged();
                    }));
}

void KitchenDisplayWindow::rebuild() {
    if (content_) {
        body_->removeWidget(content_);
        content_->hide();
        // Out of the tree at once: what the screen shows is only the new content.
        content_->setParent(nullptr);
        // With no parent left, this call is what frees the old content; the delay lets a handler
        // of one of its buttons finish first.
        content_->deleteLater();
    }
    content_ = new QWidget;
    auto* v = new QVBoxLayout(content_);
    v->setContentsMargins(0, 0, 0, 0);
    body_->addWidget(content_);
    const auto& orders = feed_->orders();
    auto* strip = new QHBoxLayout;
    auto* refresh = new QPushButton(kitIcon("refresh"), trq("تحديث"));
    refresh->setObjectName("kitchenRefresh");
    connect(refresh, &QPushButton::clicked, feed_, &KitchenFeed::reloadNow);
    strip->addWidget(refresh);
    strip->addStretch(1);
    auto* count = new QLabel(trq(kitchenOrdersCountText(orders.size())));
    count->setObjectName("kitchenCount");
    strip->addWidget(count);
    v->addLayout(strip);
    if (orders.empty()) {
        auto* text = new QLabel(trq("لا توجد طلبات في المطبخ"));
        text->setObjectName("kitchenEmpty");
        text->setAlignment(Qt::AlignCenter);
        setTextTone(text, Tone::muted);
        v->addStretch(1);
        v->addWidget(text);
        v->addStretch(2);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* grid = new QWidget;
    auto* flow = new FlowLayout(grid, 10, 10);
    const bool english = uiLanguage() == "en";
    for (const KitchenOrder& o : orders) {
        const bool ready = o.kitchenStatus == kKitchenReady;
        const QColor colour = ready ? kKitchenReadyGreen : accent_;
        auto* card = new QFrame;
        card->setObjectName(QString("kitchenCard%1").arg(o.id));
        card->setProperty("cardColour", colour.name());
        // The height follows from the width: 300 / 0.85 is about 352.9, cut to 352 by the
        // conversion to int.
        card->setFixedSize(300, int(300 / 0.85));
        // The selector names this one card, because a bare border rule would also apply to the
        // labels and scroll areas inside it.
        card->setStyleSheet(QString("#kitchenCard%1 { border: 2px solid %2; border-radius: 10px; background: white; }")
                                .arg(o.id)
                                .arg(cssColor(colour)));
        auto* c = new QVBoxLayout(card);
        auto* title = new QLabel(QString::fromStdString(kitchenCardTitle(o)));
        title->setObjectName(QString("kitchenCardTitle%1").arg(o.id));
        title->setStyleSheet(QString("background: %1; color: white; font-weight: bold; padding: 6px; border-radius: 6px;")
                                 .arg(cssColor(colour)));
        c->addWidget(title);
        // The card's size is fixed, so a long order scrolls in here while the title and buttons
        // stay in view.
        auto* linesArea = new QScrollArea;
        linesArea->setWidgetResizable(true);
        linesArea->setFrameShape(QFrame::NoFrame);
        auto* lines = new QWidget;
        auto* l = new QVBoxLayout(lines);
        l->setContentsMargins(0, 0, 0, 0);
        for (const KitchenOrderLine& line : o.lines) {
            const std::string name = english ? translateToEnglish(line.itemName) : line.itemName;
            // The label is rich text, so quantity and name are escaped: a less-than sign in a name
            // is shown instead of starting a tag. The two-argument arg() fills both places in one
            // pass, so a "%1" inside a name stays as it is.
            auto* item = new QLabel(QString("<b>%1×</b> %2")
                                        .arg(QString::fromStdString(formatNumberTrimmed(line.qty)).toHtmlEscaped(),
                                             QString::fromStdString(name).toHtmlEscaped()));
            item->setWordWrap(true);
            l->addWidget(item);
            // A note made only of spaces trims to nothing and gets no box.
            const QString note = QString::fromStdString(line.note).trimmed();
            if (!note.isEmpty()) {
                auto* boxed = new QLabel(note);
                boxed->setObjectName("kitchenLineNote");
                boxed->setWordWrap(true);
                boxed->setStyleSheet("border: 1.5px solid black; padding: 4px 6px; font-weight: bold;");
                l->addWidget(boxed);
            }
        }
        l->addStretch(1);
        linesArea->setWidget(lines);
        c->addWidget(linesArea, 1);
        auto* buttons = new QHBoxLayout;
        auto* cooking = new QPushButton(trq("قيد التحضير"));
        cooking->setObjectName(QString("kitchenCooking%1").arg(o.id));
        if (o.kitchenStatus == kKitchenCooking)
            cooking->setStyleSheet(QString("background: %1; color: white;").arg(cssColor(kKitchenCookingAmber)));
        // Copied because o refers into the feed's list, which may have changed by the time a
        // button is clicked.
        const std::int64_t id = o.id;
        connect(cooking, &QPushButton::clicked, this, [this, id] { markOrder(id, kKitchenCooking); });
        auto* done = new QPushButton(trq("جاهز"));
        done->setObjectName(QString("kitchenReady%1").arg(o.id));
        done->setStyleSheet(QString("background: %1; color: white;").arg(cssColor(kKitchenReadyGreen)));
        connect(done, &QPushButton::clicked, this, [this, id] { markOrder(id, kKitchenReady); });
        buttons->addWidget(cooking);
        buttons->addWidget(done);
        c->addLayout(buttons);
        flow->addWidget(card);
    }
    scroll->setWidget(grid);
    v->addWidget(scroll, 1);
}

}  // namespace tesvar
