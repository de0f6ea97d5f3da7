/*
 * Data takes one path through this screen: loadHousekeepingBoard() fetches, state_ takes the
 * result, and redraw() throws the three tab pages away and builds them again from state_. A button
 * doesn't correct what is drawn; it runs a DeskScreenActions call or opens a dialog, and the load
 * that follows brings the stored result back. Each of these steps asks contextFor_ for a context
 * at the moment it starts, not when the button was drawn. The callbacks of the actions hold the
 * screen by QPointer, because it can be closed while they are still running.
 */
#include "hotel/screens/housekeeping_board_screen.h"

#include <QShowEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "hotel/housekeeping/desk_screen_state.h"
#include "hotel/housekeeping/staff_codes.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/records/business_date.h"
#include "hotel/records/hotel_codes.h"
#include "hotel/screens/housekeeping_dialogs.h"
#include "ui/widgets/button_text.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Both tables take their accent from the module catalogue, so they follow the hotel module's
// colour instead of keeping one of their own.
QColor boardAccent() { return QColor(qs(moduleColorText(AppModule::hotel))); }

}  // namespace

// Builds the frame only; the first load waits for showEvent(). contextFor must be callable
// already, because the redraw() at the end asks it for the housekeeping right through roomsTab().
HousekeepingBoardScreen::HousekeepingBoardScreen(HotelContextSource contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)) {
    setObjectName(QStringLiteral("HousekeepingBoard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 12);
    auto* strip = new ActionBar;
    // The untranslated label doubles as the object name, so a button can be found by the same name
    // whatever language it shows. An empty act leaves the button unconnected.
    auto add = [&](const char* label, const char* icon, std::function<void()> act) {
        auto* b = new QPushButton(kitIcon(icon), trq(label));
        b->setObjectName(QString::fromUtf8(label));
        if (act) connect(b, &QPushButton::clicked, this, std::move(act));
        strip->addWidget(b);
    };
    add("مهام اليوم للغرف المتسخة", "list-check", [this] { createTodaysTasks(); });
    add("طلب خدمة", "bell-ringing", [this] {
        // An empty id means that no request was made, and then the board is left as it is.
        openHotelServiceRequestDialog(this, contextFor_, std::nullopt, [self = QPointer<HousekeepingBoardScreen>(this)](std::optional<std::int64_t> id) {
            if (self && id) self->loadHousekeepingBoard();
        });
    });
    add("توزيع على العاملات", "users-group", [this] { distributeTasks(); });
    add("تسجيل مفقودات", "package", [this] {
        // The dialog offers the rooms of the last load that was applied, so opening it needs no
        // fetch. Its callback carries no result, so the board loads again whether an item was
        // saved or not.
        showLostItemDialog(this, contextFor_, state_.load.rooms, [self = QPointer<HousekeepingBoardScreen>(this)] {
            if (self) self->loadHousekeepingBoard();
        });
    });
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { loadHousekeepingBoard(); });
    strip->addWidget(refresh);
    col->addWidget(strip);
    tabs_ = new QTabWidget;
    col->addWidget(tabs_, 1);
    // Draws from the still empty state_, so that the three tabs exist before the first load comes
    // back.
    redraw();
}

void HousekeepingBoardScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again when its tab is chosen after work in another screen: what it lists may have changed, so it
    // reads it afresh (a window brought back from the task bar shows what it had).
    if (shownOnce_ && event->spontaneous()) return;
    // Until this is set, a show of either kind loads, so the first show fills the board even when
    // it comes from the window system.
    shownOnce_ = true;
    loadHousekeepingBoard();
}

void HousekeepingBoardScreen::afterAction(bool) { loadHousekeepingBoard(); }

void HousekeepingBoardScreen::loadHousekeepingBoard() {
    // Loads can overlap, for example when refresh is pressed while the load after an action is
    // still running. The ticket marks this one so that its answer can be told from a newer one.
    const LatestLoad::Ticket ticket = loads_.begin();
    // The context is taken here, before the work starts, and travels inside it. The tesvar:: is
    // needed: inside the class the bare name would mean this method, which takes no context.
    auto work = [context = contextFor_()] { return tesvar::loadHousekeepingBoard(context); };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<HousekeepingBoardLoad>)>(
                        [this, ticket](std::optional<HousekeepingBoardLoad> load) {
                            // If load A starts, then B, and B is drawn first, A's late answer
                            // fails isLatest() and can't put older data over newer. A failed load
                            // gives nothing, and the tabs keep what they showed.
                            if (!loads_.isLatest(ticket) || !load) return;
                            state_.apply(std::move(*load));
                            // Counts the loads that were applied; failed and overtaken ones are
                            // left out.
                            ++loadsShown_;
                            redraw();
                        }));
}

void HousekeepingBoardScreen::createTodaysTasks() {
    auto work = [context = contextFor_()] { return DeskScreenActions::createTodaysCleaningTasks(context); };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<int>)>([self = QPointer<HousekeepingBoardScreen>(this)](std::optional<int> made) {
                        if (!self) return;
                        // A failed action gives no number and so no toast, while a result of 0 is
                        // still announced.
                        if (made) showToast(self, tesvar::tr("أُنشئت " + std::to_string(*made) + " مهمة"));
                        // Stands outside the check on the count, so the board is read again after
                        // a failure too.
                        self->loadHousekeepingBoard();
                    }));
}

void HousekeepingBoardScreen::distributeTasks() {
    auto work = [context = contextFor_()] { return DeskScreenActions::distributeOpenTasks(context); };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<int>)>([self = QPointer<HousekeepingBoardScreen>(this)](std::optional<int> shared) {
                        // Same order as in createTodaysTasks(): first check that the screen still
                        // exists, then announce the count if there is one, then load in either
                        // case.
                        if (!self) return;
                        if (shared) showToast(self, tesvar::tr("وُزّعت " + std::to_string(*shared) + " مهمة"));
                        self->loadHousekeepingBoard();
                    }));
}

void HousekeepingBoardScreen::redraw() {
    // Must be read before the pages go, since removing tabs changes the current index. It is -1 on
    // the first draw, when there are no tabs yet.
    const int current = tabs_->currentIndex();
    while (tabs_->count() > 0) {
        QWidget* page = tabs_->widget(0);
        tabs_->removeTab(0);
        // removeTab() only takes the page out and doesn't delete it, so without this each redraw
        // would leave three hidden pages behind. deleteLater() waits for the event loop, so a
        // widget whose signal is still being handled isn't destroyed under it.
        page->deleteLater();
    }
    const std::vector<std::string> titles = state_.tabTitles();
    // Titles are read by position without a check, so tabTitles() must give at least three, in the
    // order rooms, tasks, lost items.
    auto tabTitle = [&](std::size_t i) { return trq(titles[i]); };
    tabs_->addTab(roomsTab(), tabTitle(0));
    tabs_->addTab(tasksTab(), tabTitle(1));
    tabs_->addTab(lostTab(), tabTitle(2));
    // The same three tabs come back in the same order, so the index is enough to keep the user on
    // the tab they were reading.
    if (current >= 0) tabs_->setCurrentIndex(current);
}

QWidget* HousekeepingBoardScreen::roomsTab() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("rooms"));
    auto* flow = new FlowLayout(content, 8, 8);
    // Read once for the whole page, so a change of rights shows at the next redraw.
    const bool may = contextFor_().allowed("hotel.housekeeping");
    for (const BoardRoomTile& shown : state_.roomTiles()) {
        const HotelRoom& room = shown.room;
        auto* tile = new QFrame;
        tile->setObjectName(QStringLiteral("RoomStatusTile"));
        const QColor frame(qs(shown.frameColour));
        // The selector names the tile, which keeps the border off the labels and buttons inside
        // it.
        tile->setStyleSheet(QStringLiteral("#RoomStatusTile { border: 2px solid %1; border-radius: 8px; }").arg(frame.name()));
        auto* col = new QVBoxLayout(tile);
        auto* head = new QHBoxLayout;
        auto* number = new QLabel(qs(room.room_no));
        number->setObjectName(QStringLiteral("roomNo"));
        QFont bold = number->font();
        bold.setBold(true);
        number->setFont(bold);
        head->addWidget(number);
        head->addStretch(1);
        if (shown.guestIn) {
            auto* guest = new QLabel;
            guest->setObjectName(QStringLiteral("guest"));
            guest->setPixmap(kitIcon("user").pixmap(16, 16));
            head->addWidget(guest);
        }
        if (shown.outOfOrder) {
            auto* block = new QLabel;
            block->setObjectName(QStringLiteral("outOfOrder"));
            block->setPixmap(kitIcon("player-stop", kQuietMarkColor).pixmap(16, 16));
            head->addWidget(block);
        }
        col->addLayout(head);
        auto* chips = new QHBoxLayout;
        // The click handlers outlive this loop, so they take copies of the id, the code and the
        // room and no reference to shown.
        const std::int64_t roomId = shown.roomId;
        for (const BoardStatusChip& status : shown.chips) {
            auto* chip = new QPushButton(trq(status.label));
            chip->setObjectName(QString::fromLatin1(status.code.data(), static_cast<int>(status.code.size())));
            // A click flips the mark of a checkable button by itself, before anything is stored.
            // The callback below loads the board whatever its bool says, and the chips are then
            // drawn anew from the loaded status.
            chip->setCheckable(true);
            chip->setChecked(status.current);
            if (status.current)
                chip->setStyleSheet(QStringLiteral("background: %1;").arg(themedTint(this, QColor(qs(status.colour)), 0.25).name()));
            // Without the right the chips stay visible but disabled, so the status can still be
            // read; the service button further down is left out altogether.
            chip->setEnabled(may);
            const std::string code(status.code);
            connect(chip, &QPushButton::clicked, this, [this, roomId, code] {
                runActionWithToast(this, [c = contextFor_(), roomId, code] { DeskScreenActions::setHousekeepingStatus(c, roomId, code); }, {},
                                   [self = QPointer<HousekeepingBoardScreen>(this)](bool) {
                                       if (self) self->loadHousekeepingBoard();
                                   });
            });
            chips->addWidget(chip);
        }
        col->addLayout(chips);
        if (may) {
            const bool ooo = shown.outOfOrder;
            auto* act = new QPushButton(trq(shown.serviceText));
            act->setObjectName(QString::fromLatin1(shown.serviceName.c_str()));
            act->setFlat(true);
            connect(act, &QPushButton::clicked, this, [this, room, ooo, roomId] {
                auto reload = [self = QPointer<HousekeepingBoardScreen>(this)](bool) {
                    if (self) self->loadHousekeepingBoard();
                };
                // Returning a room needs no more input and runs at once. Taking it out needs a
                // kind, a reason and dates, so that goes through the dialog. Both end in the same
                // reload.
                if (ooo)
                    runActionWithToast(this, [c = contextFor_(), roomId] { DeskScreenActions::returnRoomToService(c, roomId); }, {}, reload);
                else
                    openOutOfOrderDialog(this, contextFor_, room, reload);
            });
            col->addWidget(act);
        }
        flow->addWidget(tile);
    }
    auto* scroll = new QScrollArea;
    // Lets the content follow the width of the view, so that the flow layout can wrap the tiles to
    // fit.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

QWidget* HousekeepingBoardScreen::tasksTab() {
    const std::vector<BoardTaskRow> rows = state_.taskRows();
    if (rows.empty()) return new EmptyStateView(kNoOpenTasks, "checklist");
    std::vector<std::vector<QWidget*>> cells;
    for (const BoardTaskRow& row : rows) {
        auto* room = new QLabel(qs(row.room));
        QFont bold = room->font();
        bold.setBold(true);
        room->setFont(bold);
        auto* kind = new QWidget;
        auto* kindRow = new QHBoxLayout(kind);
        kindRow->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel;
        // A row without a colour passes nullopt, which leaves the colour to kitIcon().
        icon->setPixmap(kitIcon(row.icon, row.iconColour.empty() ? std::nullopt : std::optional(QColor(qs(row.iconColour)))).pixmap(16, 16));
        kindRow->addWidget(icon);
        kindRow->addWidget(new QLabel(trq(row.kindLabel)), 1);
        auto* notes = new QLabel;
        // Cuts the notes to 220 pixels in the label's own font and ends them with an ellipsis, so
        // that one long note can't widen the table.
        notes->setText(notes->fontMetrics().elidedText(qs(row.notes), Qt::ElideRight, 220));
        // A staff name is data, so it goes in literally; the text shown when nobody is assigned is
        // translated.
        auto* assign = new QPushButton(kitIcon(row.assignIcon), row.assignIsName ? literalButtonText(qs(row.assignText)) : trq(row.assignText));
        assign->setObjectName(QStringLiteral("assign"));
        const std::int64_t taskId = row.id, roomId = row.roomId;
        const std::optional<std::int64_t> current = row.staffId;
        const std::string department = row.department;
        connect(assign, &QPushButton::clicked, this, [this, taskId, current, department] {
            pickHotelStaff(this, contextFor_, current, department, [self = QPointer<HousekeepingBoardScreen>(this), taskId](std::optional<std::int64_t> chosen) {
                // Closing the picker without a choice gives an empty answer, and the task keeps
                // whoever it had.
                if (!self || !chosen) return;
                // The picker answers 0 for taking the assignment away, so its number isn't used as
                // a staff id until staffChoice() has turned it into the optional that assignTask()
                // takes.
                const std::optional<std::int64_t> staff = HousekeepingBoardState::staffChoice(*chosen);
                runActionWithToast(self, [c = self->contextFor_(), taskId, staff] { DeskScreenActions::assignTask(c, taskId, staff); }, {},
                                   [self](bool) {
                                       if (self) self->loadHousekeepingBoard();
                                   });
            });
        });
        auto* done = new QPushButton(kitIcon("check"), trq(row.doneText));
        done->setObjectName(QStringLiteral("done"));
        const bool cleaning = row.cleaning;
        connect(done, &QPushButton::clicked, this, [this, taskId, roomId, cleaning] {
            runActionWithToast(this, [c = contextFor_(), taskId, roomId, cleaning] {
                DeskScreenActions::finishTask(c, taskId, roomId, cleaning);
            }, {}, [self = QPointer<HousekeepingBoardScreen>(this)](bool) {
                if (self) self->loadHousekeepingBoard();
            });
        });
        // Seven cells in the order of taskColumns(); a column added or moved there has to be
        // matched here.
        cells.push_back({room, new QLabel(qs(row.floor)), kind, notes, new QLabel(qs(row.day)), assign, done});
    }
    auto* table = new SimpleTable(HousekeepingBoardState::taskColumns(), std::move(cells), boardAccent());
    table->setObjectName(QStringLiteral("tasks"));
    return table;
}

QWidget* HousekeepingBoardScreen::lostTab() {
    if (state_.load.lostAndFound.empty()) return new EmptyStateView(kNoLostItems, "package");
    std::vector<std::vector<QWidget*>> cells;
    for (const BoardLostRow& row : state_.lostRows()) {
        auto* status = new QComboBox;
        status->setObjectName(QStringLiteral("status"));
        for (const auto& [code, label] : HousekeepingBoardState::lostStatuses()) status->addItem(trq(label), QString::fromLatin1(code.c_str()));
        // findData() gives -1 for a status that isn't in the list, and max() turns that into the
        // first entry. This changes only what is shown: nothing is stored until the user picks.
        status->setCurrentIndex(std::max(0, status->findData(qs(row.status))));
        const std::int64_t id = row.id;
        // activated comes only from the user's choice and not from setCurrentIndex() above, so
        // drawing the table never writes a status. Picking the entry already shown does store it
        // again.
        connect(status, &QComboBox::activated, this, [this, status, id](int) {
            const std::string code = status->currentData().toString().toStdString();
            runActionWithToast(this, [c = contextFor_(), id, code] { DeskScreenActions::setLostItemStatus(c, id, code); }, {},
                               [self = QPointer<HousekeepingBoardScreen>(this)](bool) {
                                   if (self) self->loadHousekeepingBoard();
                               });
        });
        // Five cells in the order of lostColumns().
        cells.push_back({new QLabel(qs(row.foundAt)), new QLabel(qs(row.room)), new QLabel(qs(row.item)),
                         new QLabel(qs(row.foundBy)), status});
    }
    auto* table = new SimpleTable(HousekeepingBoardState::lostColumns(), std::move(cells), boardAccent());
    table->setObjectName(QStringLiteral("lost"));
    return table;
}

}  // namespace tesvar
