/*
 * Draws the list of open sync conflicts and a one-row connection status bar. The conflicts screen
 * keeps its data in a state object: a load fetches the conflicts, applies them to that state and
 * rebuilds the whole body, and a button on a card sends the chosen side to the state and loads
 * again if something changed. The status bar is driven by its gateway instead, redrawing itself
 * for each status it receives and then asking for the number of open conflicts. Gateway work in
 * both goes through runWithFeedback, whose callbacks receive an optional that is empty when there
 * is no result.
 */
#include "company/screens/sync_conflicts_screen.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/dates/dates.h"
#include "core/text/translation.h"
#include "database/sync/synced_database.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"

namespace tesvar {

// ---------------------------------------------------------------------------------------------------------

SyncConflictsScreen::SyncConflictsScreen(std::function<std::shared_ptr<DataGateway>()> gateway,
                                         std::function<const SignedInUser*()> user, QWidget* parent)
    : QWidget(parent), state_(std::move(gateway), std::move(user)), layout_(new QVBoxLayout(this)) {
    setObjectName("sync-conflicts");
    layout_->setContentsMargins(16, 12, 16, 12);
    // Gives the screen a body before the first load has answered.
    redraw();
    // The zero timer puts the first load off until the event loop runs, after construction has
    // finished. With this as its context, it does not fire if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] { reload(); });
}

void SyncConflictsScreen::reload() {
    // A request made while a load is running is dropped, not queued. The flag is cleared only in
    // the callback below.
    if (loadRunning_) return;
    loadRunning_ = true;
    const SyncConflictsState* state = &state_;
    // The fetch goes through a pointer to const and only returns its result; state_ is changed
    // later, by apply() in the callback.
    runWithFeedback(this, [state] { return state->fetchOpenConflicts(); }, {},
                    std::function<void(std::optional<SyncConflictsState::Fetched>)>(
                        [this, shown = QPointer<SyncConflictsScreen>(this)](std::optional<SyncConflictsState::Fetched> f) {
                            // The screen may be gone when the answer arrives, so this test must
                            // come before any member is touched.
                            if (!shown) return;
                            loadRunning_ = false;
                            // A load without a result is applied as an empty Fetched, and as
                            // loadRunning_ is already cleared, the refresh button can start
                            // another.
                            state_.apply(f ? std::move(*f) : SyncConflictsState::Fetched{});
                            redraw();
                        }));
}

void SyncConflictsScreen::redraw() {
    // The body is rebuilt from nothing rather than updated, so no pointer to a widget inside it
    // may be kept across calls. deleteLater() leaves the old widgets alive until control is back
    // in the event loop, which matters if one of them is still delivering a signal.
    if (body_) {
        layout_->removeWidget(body_);
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(body_);
    // While loading, the busy bar is the whole body: the header and its refresh button are not
    // built.
    if (state_.loading()) {
        auto* busy = new QProgressBar;
        // An equal minimum and maximum makes Qt show a moving busy indicator instead of a
        // percentage.
        busy->setRange(0, 0);
        busy->setObjectName("conflicts-loading");
        column->addWidget(busy);
        column->addStretch(1);
        return;
    }
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(trq(kConflictsTitle));
    QFont bold = title->font();
    bold.setBold(true);
    // Scales the current font size instead of fixing one: a 10 pt font gives a 12 pt title.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    header->addWidget(title);
    auto* count = new QLabel(QString::number(state_.conflicts().size()));
    count->setObjectName("conflicts-count");
    header->addWidget(count);
    header->addStretch(1);
    auto* refresh = new QPushButton(kitIcon("refresh"), trq("تحديث"));
    refresh->setObjectName("conflicts-refresh");
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    header->addWidget(refresh);
    column->addLayout(header);

    auto* note = new QHBoxLayout;
    auto* bulb = new QLabel;
    bulb->setPixmap(kitIcon("info-circle").pixmap(18, 18));
    note->addWidget(bulb, 0, Qt::AlignTop);
    auto* noteText = new QLabel(trq(kConflictsNote));
    noteText->setWordWrap(true);
    noteText->setStyleSheet("color: #6B6B6B;");
    note->addWidget(noteText, 1);
    column->addLayout(note);

    if (state_.conflicts().empty()) {
        // One part of stretch above and two below put the row a third of the way down the spare
        // height: of 300 free pixels, 100 go above and 200 below.
        column->addStretch(1);
        auto* empty = new QHBoxLayout;
        empty->addStretch(1);
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon("checklist").pixmap(28, 28));
        empty->addWidget(icon);
        auto* text = new QLabel(trq(kNoConflicts));
        text->setObjectName("conflicts-empty");
        empty->addWidget(text);
        empty->addStretch(1);
        column->addLayout(empty);
        column->addStretch(2);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* cards = new QVBoxLayout(list);
    bool first = true;
    for (const Row& c : state_.conflicts()) {
        // A line goes before each card but the first, so three conflicts get two lines and none
        // trails at the end.
        if (!first) {
            auto* line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet("color: #E2E2E2;");
            cards->addWidget(line);
        }
        first = false;
        const std::string id = c.text("id");
        const ConflictKindTexts texts = conflictKindTexts(c.text("kind"));
        auto* card = new QWidget;
        // The id in the object names tells the cards and their buttons apart: id 7 gives
        // conflict-7, conflict-branch-7 and conflict-server-7.
        card->setObjectName(QString::fromStdString("conflict-" + id));
        auto* rows = new QVBoxLayout(card);
        const std::string head = conflictHeading(c, state_.recordLabel(c));
        auto* headLabel = new QLabel(QString::fromStdString(head));
        QFont f = headLabel->font();
        f.setBold(true);
        headLabel->setFont(f);
        rows->addWidget(headLabel);
        auto* meta = new QLabel(QString::fromStdString(tesvar::tr(texts.title) + "  ·  " + c.text("device") + "  ·  " + c.text("at")));
        meta->setStyleSheet("color: #6B6B6B;");
        rows->addWidget(meta);
        // For the kind "error" the server column holds a message, which is translated and shown
        // alone. Other kinds show the branch value and the server value under each other.
        if (c.text("kind") == "error") {
            auto* message = kitLabel(LabelRole::rowText, QString::fromStdString(tesvar::tr(c.text("server"))), QColor(kErrorTone));
            message->setWordWrap(true);
            rows->addWidget(message);
        } else {
            rows->addWidget(new QLabel(QString::fromStdString(tesvar::tr("في الفرع") + ": " + conflictValueText(c.optionalText("local")))));
            rows->addWidget(new QLabel(QString::fromStdString(tesvar::tr("على الخادم") + ": " + conflictValueText(c.optionalText("server")))));
        }
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        // A reason here takes the place of the branch button and is shown as text on the card. The
        // server button below is added either way, so a blocked card can still be settled.
        const std::optional<std::string> blocked = state_.branchBlocked(c);
        if (blocked) {
            auto* why = kitLabel(LabelRole::rowText, QString::fromStdString(tesvar::tr(*blocked)), QColor(kErrorTone));
            why->setObjectName(QString::fromStdString("conflict-blocked-" + id));
            why->setWordWrap(true);
            rows->addWidget(why);
        }
        // Two conditions must hold: the kind has a branch button text at all, and nothing blocks
        // this conflict. The first also makes the dereference on the next line valid.
        if (texts.branchButton && !blocked) {
            auto* branch = new QPushButton(trq(*texts.branchButton));
            branch->setObjectName(QString::fromStdString("conflict-branch-" + id));
            branch->setDefault(true);
            // The row is captured by value, because a later load replaces the state's conflicts
            // while this button may still exist.
            connect(branch, &QPushButton::clicked, this, [this, c] { resolve(c, true); });
            buttons->addWidget(branch);
        }
        auto* server = new QPushButton(trq(texts.serverButton));
        server->setObjectName(QString::fromStdString("conflict-server-" + id));
        server->setFlat(true);
        connect(server, &QPushButton::clicked, this, [this, c] { resolve(c, false); });
        buttons->addWidget(server);
        rows->addLayout(buttons);
        cards->addWidget(card);
    }
    // The stretch takes up spare height, so a few cards stay at the top instead of spreading out.
    cards->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

void SyncConflictsScreen::resolve(const Row& conflict, bool branchSide) {
    SyncConflictsState* state = &state_;
    // branchSide is true from the branch button and false from the server button. The conflict is
    // copied into the work, so the caller's reference need not outlive this call.
    runWithFeedback(this, [state, conflict, branchSide] { return state->resolveOnly(conflict, branchSide); }, {},
                    std::function<void(std::optional<ResolveOutcome>)>(
                        [this, shown = QPointer<SyncConflictsScreen>(this)](std::optional<ResolveOutcome> out) {
                            if (!shown || !out) return;
                            // The toast and the reload are decided separately: an outcome with a
                            // toast but neither flag set shows its message and leaves the cards as
                            // they are.
                            if (out->toast) showToast(this, tesvar::tr(*out->toast), out->error);
                            // cardChanged reloads even when nothing was resolved, so the list does
                            // not keep showing the old card.
                            if (out->resolved || out->cardChanged) reload();
                        }));
}

// ---------------------------------------------------------------------------------------------------------

ConnectionStatusBar::ConnectionStatusBar(std::shared_ptr<SyncedDatabase> gateway, std::function<void()> openConflicts,
                                         QWidget* parent)
    : QWidget(parent), gateway_(std::move(gateway)), openConflicts_(std::move(openConflicts)) {
    setObjectName("branch-status");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 2, 10, 2);
    icon_ = new QLabel;
    text_ = new QLabel;
    text_->setObjectName("branch-status-text");
    QFont f = text_->font();
    f.setPointSize(11);
    f.setWeight(QFont::DemiBold);
    text_->setFont(f);
    syncNow_ = new QPushButton(trq("مزامنة الآن"));
    syncNow_->setObjectName("branch-sync-now");
    syncNow_->setFlat(true);
    goOnWithCopy_ = new QPushButton(trq("تابع على نسخة الجهاز"));
    goOnWithCopy_->setObjectName("branch-go-on-with-copy");
    goOnWithCopy_->setFlat(true);
    refresh_ = new QToolButton;
    refresh_->setObjectName("branch-refresh-copy");
    refresh_->setIcon(kitIcon("refresh"));
    refresh_->setToolTip(trq("تحديث نسخة الجهاز كاملةً"));
    uploadError_ = kitLabel(LabelRole::rowText, trq("تعثّر الرفع"), QColor(kErrorTone));
    uploadError_->setObjectName("branch-upload-error");
    settledLater_ = kitLabel(LabelRole::rowText, QString(), QColor(kErrorTone));
    settledLater_->setObjectName("branch-settled-later");
    clockWarning_ = kitLabel(LabelRole::rowText, QString(), QColor(kErrorTone));
    clockWarning_->setObjectName("branch-clock-warning");
    conflicts_ = new QPushButton;
    conflicts_->setObjectName("branch-conflicts");
    conflicts_->setFlat(true);
    conflicts_->setStyleSheet(QString("color: %1;").arg(kErrorTone));
    // The element type is spelled out because the pointers have different widget types and none
    // could be deduced. The order here is the order along the row.
    for (QWidget* w : std::initializer_list<QWidget*>{icon_, text_, syncNow_, goOnWithCopy_, refresh_, uploadError_, settledLater_, clockWarning_, conflicts_})
        row->addWidget(w);
    row->addStretch(1);

    connect(syncNow_, &QPushButton::clicked, this, [this] {
        // The local shared_ptr copy is what the work captures, so the gateway stays alive until
        // the work is done even if the bar is destroyed. A null gateway yields false.
        auto gateway = gateway_;
        runWithFeedback(this, [gateway] { return gateway && gateway->reconnectAndReplay(); });
    });
    connect(goOnWithCopy_, &QPushButton::clicked, this, [this] {
        if (gateway_) gateway_->goOnWithCopy();  // only marks the wait as given up: nothing blocks here
    });
    connect(refresh_, &QToolButton::clicked, this, [this] {
        auto gateway = gateway_;
        runWithFeedback(this, [gateway] { return gateway && gateway->refreshDeviceCopy(); }, {},
                        std::function<void(std::optional<bool>)>([this](std::optional<bool> swapped) {
                            // A missing result counts as false, so a failed refresh and one that
                            // swapped nothing give the same message.
                            showToast(this, tesvar::tr(swapped.value_or(false) ? kCopyRefreshed : kCopyNotRefreshed), false);
                        }));
    });
    connect(conflicts_, &QPushButton::clicked, this, [this] {
        if (openConflicts_) openConflicts_();
    });
    if (gateway_) {
        QPointer<ConnectionStatusBar> self(this);
        // The listener only queues a call on qApp, so the widgets are touched later, from the
        // application's event loop. self is tested there, at the last moment, so a status still
        // queued when the bar is destroyed is ignored.
        listener_ = gateway_->addSyncStatusListener([self](const SyncStatus& s) {
            QMetaObject::invokeMethod(qApp, [self, s] {
                if (self) self->published(s);
            }, Qt::QueuedConnection);
        });
        // The current status is read after the listener is registered: a change between the two
        // steps is still delivered through the queue, where the opposite order could miss it.
        published(gateway_->syncStatus());
    } else {
        showStatus(SyncStatus{}, std::nullopt);
    }
}

ConnectionStatusBar::~ConnectionStatusBar() {
    // Ends the registration made in the constructor; without a gateway there was none to remove.
    if (gateway_ && listener_) gateway_->removeSyncStatusListener(listener_);
}

void ConnectionStatusBar::published(const SyncStatus& status) {
    showStatus(status, count_);
    // The count is only of use with a callback that opens the conflicts, so without one the query
    // is not made.
    if (!openConflicts_ || !gateway_) return;
    // The count is asked again for every published status; until it answers the last one stands.
    auto gateway = gateway_;
    runWithFeedback(this, [gateway] { return countOpenConflicts(*gateway); }, {},
                    std::function<void(std::optional<std::int64_t>)>([this, status](std::optional<std::int64_t> n) {
                        count_ = n.value_or(0);
                        showStatus(status, count_);
                    }));
}

void ConnectionStatusBar::showStatus(const SyncStatus& status, std::optional<std::int64_t> openConflicts) {
    last_ = status;
    // Without an openConflicts_ callback the count is withheld from the view, whatever the caller
    // passed in.
    const ConnectionStatusView v = connectionStatusView(status, openConflicts_ ? openConflicts : std::nullopt);
    icon_->setPixmap(kitIcon(v.icon, QColor(QString::fromStdString(v.colour))).pixmap(15, 15));
    text_->setText(QString::fromStdString(v.text));
    text_->setStyleSheet(QString("color: %1;").arg(v.colour.c_str()));
    syncNow_->setVisible(v.syncNow);
    goOnWithCopy_->setVisible(v.goOnWithCopy);
    refresh_->setVisible(v.refreshCopy);
    uploadError_->setVisible(v.uploadError.has_value());
    uploadError_->setToolTip(QString::fromStdString(v.uploadError.value_or("")));
    settledLater_->setVisible(v.settledLater.has_value());
    settledLater_->setText(QString::fromStdString(v.settledLater.value_or("")));
    // The colour is set only along with a text; while the label is hidden it keeps its previous
    // style.
    if (v.settledLater) settledLater_->setStyleSheet(QString("color: %1;").arg(v.settledLaterColour.c_str()));
    clockWarning_->setVisible(v.clockWarning.has_value());
    clockWarning_->setText(QString::fromStdString(v.clockWarning.value_or("")));
    conflicts_->setVisible(v.conflicts.has_value());
    // The count is read only when present. A value of 3 puts ": 3" after the translated word.
    if (v.conflicts) conflicts_->setText(QString::fromStdString(tesvar::tr("تضارب") + ": " + std::to_string(*v.conflicts)));
}

}  // namespace tesvar
