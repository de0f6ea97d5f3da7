/*
 * Draws the room rack from state_ and turns taps on it into work. Data comes in one way:
 * showEvent, the refresh button or a finished action calls reloadRoomRack, a worker reads, and the
 * answer goes through state_ before redrawTop and redrawBody build the widgets again. Search and
 * state chips change only what state_ shows and redraw without a load. A tapped tile leads through
 * openRoomActions and its sheet to runAction, which either writes at once or opens the dialog for
 * that action. Widgets hold no rack data that must be kept, so a redraw may throw them away.
 */
#include "hotel/screens/room_rack_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "hotel/screens/housekeeping_dialogs.h"
#include "hotel/screens/reservation_folio_screen.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

QColor rackAccent() { return QColor(qs(moduleColorText(AppModule::hotel))); }
QColor stateColour(RoomState state) { return QColor(qs(RoomRackScreenState::stateColour(state))); }

// The kit's icon label, named after the icon it shows.
QWidget* tileIcon(std::string_view icon, const QColor& colour, int size = 16) {
    // The name is built from pointer and length because a string_view need not end in a zero byte.
    QWidget* label = kitIconLabel(icon, colour, size);
    label->setObjectName(QString::fromLatin1(icon.data(), static_cast<int>(icon.size())));
    return label;
}

}  // namespace

// ----- tile

RoomTile::RoomTile(const RoomRackEntry& entry, std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), roomNo_(entry.room.room_no), onTap_(std::move(onTap)) {
    // The style sheet below selects by this name, which keeps the border and tint on the frame
    // itself and off the labels inside it; rename both together.
    setObjectName(QStringLiteral("RoomTile"));
    setCursor(Qt::PointingHandCursor);
    const QColor colour = stateColour(entry.state);
    setFixedWidth(150);
    setStyleSheet(QStringLiteral("#RoomTile { border: 1px solid %1; border-radius: 8px; background: %2; }")
                      .arg(colour.name(), themedTint(this, colour, 0.10).name()));
    auto* col = new QVBoxLayout(this);
    // No margin at the top and sides lets the coloured band reach the border; the rows below bring
    // their own 6 pixel side margins.
    col->setContentsMargins(0, 0, 0, 6);
    col->setSpacing(3);

    auto* band = new QWidget;
    band->setObjectName(QStringLiteral("band"));
    // The radius is 7 against the tile's 8, so the band's corners fit inside the 1 pixel border.
    band->setStyleSheet(QStringLiteral("background: %1; border-top-left-radius: 7px; border-top-right-radius: 7px;").arg(colour.name()));
    auto* bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(6, 3, 6, 3);
    bandRow->addWidget(tileIcon(roomStateIcon(entry.state), Qt::white));
    auto* number = new QLabel(qs(entry.room.room_no));
    number->setObjectName(QStringLiteral("roomNo"));
    number->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    bandRow->addWidget(number);
    bandRow->addStretch(1);
    if (entry.vip) bandRow->addWidget(tileIcon("trophy", QColor(0xFF, 0xC1, 0x07)));
    if (entry.alerts > 0) bandRow->addWidget(tileIcon("bell-ringing", Qt::white));
    if (RoomRackState::tileNeedsCleaning(entry)) bandRow->addWidget(tileIcon("bucket", Qt::white));
    col->addWidget(band);

    // Adds one row under the previous one, so the order of the calls is the order on the tile. A
    // null icon gives a row of text alone, and an empty style leaves the label with the look it
    // inherits.
    auto line = [&](QWidget* icon, const std::string& text, const QString& name, const QString& style = {}) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(6, 0, 6, 0);
        if (icon) row->addWidget(icon);
        auto* label = new QLabel(qs(text));
        label->setObjectName(name);
        if (!style.isEmpty()) label->setStyleSheet(style);
        row->addWidget(label, 1);
        col->addLayout(row);
        return label;
    };
    line(tileIcon("bed", colour, 14), entry.room.type_name, QStringLiteral("type"));
    // Null when the entry has no stay to show; the row then carries the state's label in the
    // state's colour instead of a guest name.
    const Reservation* stay = entry.shownStay();
    if (!stay)
        line(nullptr, tesvar::tr(RoomRackScreenState::stateLabel(entry.state)), QStringLiteral("state"), QStringLiteral("color: %1;").arg(colour.name()));
    else
        line(tileIcon("user", colour, 14), stay->guest_name, QStringLiteral("guest"));
    const std::string dateLine = RoomRackState::tileDateLine(entry);
    if (RoomRackScreenState::tileShowsDates(entry)) line(nullptr, dateLine, QStringLiteral("dates"));
    // An empty result means no balance row at all, not a zero; the text and its colour come
    // together from the rack state.
    if (const auto balance = RoomRackState::tileBalance(entry))
        line(nullptr, balance->text, QStringLiteral("balance"), QStringLiteral("color: %1; font-weight: bold;").arg(qs(balance->colour)));
}

// Acts on release of the left button only. The test of onTap_ matters because calling an empty
// std::function throws.
void RoomTile::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && onTap_) onTap_();
}

// ----- action sheet

RoomActionSheet::RoomActionSheet(const RoomRackEntry& entry, const std::vector<RackActionRow>& rows,
                                 std::function<void(RackAction)> onChosen, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("RoomActionSheet"));
    // The sheet frees itself once closed, so a pointer to it, or to one of its buttons, must not
    // be kept past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(trq(RoomRackState::sheetHeading(entry)));
    auto* col = new QVBoxLayout(this);
    auto* heading = new QLabel(trq(RoomRackState::sheetHeading(entry)));
    heading->setObjectName(QStringLiteral("heading"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    col->addWidget(heading);
    auto* sub = new QLabel(qs(RoomRackScreenState::sheetSubtitleText(entry)));
    sub->setObjectName(QStringLiteral("subtitle"));
    setTextTone(sub, Tone::muted);
    col->addWidget(sub);
    for (const RackActionRow& row : rows) {
        auto* button = new QPushButton(kitIcon(row.icon), trq(row.label));
        // Named by the untranslated label, so a button is found by the same name in either
        // interface language.
        button->setObjectName(qs(row.label));
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("text-align: start; padding: 6px;"));
        // Copied out of the row because the rows belong to the caller and are gone by the time a
        // button is clicked.
        const RackAction action = row.action;
        connect(button, &QPushButton::clicked, this, [this, onChosen, action] {
            // Closed first so that a dialog started by the action does not open over the sheet.
            // close() only schedules the deletion, so this lambda and its onChosen are still alive
            // for the next call.
            close();
            onChosen(action);
        });
        col->addWidget(button);
        buttons_.push_back(button);
    }
}

// ----- screen

RoomRackScreen::RoomRackScreen(HotelContextSource contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)), state_(contextFor_) {
    // state_ is initialised from the member contextFor_, since the parameter has been moved from
    // by then. This relies on contextFor_ being declared before state_ in the class.
    setObjectName(QStringLiteral("RoomRackScreen"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(8);

    auto* top = new QWidget;
    auto* flow = new FlowLayout(top, 8, 8);
    dateChip_ = new StatusChip("", rackAccent(), false);
    dateChip_->setObjectName(QStringLiteral("dateChip"));
    flow->addWidget(dateChip_);
    // Asked once, while the screen is built: the booking buttons do not appear or vanish on a
    // later load.
    if (state_.canReserve()) {
        auto addButton = [&](const char* label, const char* icon, std::function<void()> act) {
            auto* b = new QPushButton(kitIcon(icon), trq(label));
            b->setObjectName(QString::fromUtf8(label));
            if (act) connect(b, &QPushButton::clicked, this, std::move(act));
            flow->addWidget(b);
        };
        // The booking dialogs answer with an id, or with none when nothing was booked; afterDialog
        // loads the rack again only for an id.
        addButton("حجز جديد", "calendar-event", [this] {
            showReservationEditor(this, contextFor_, false, std::nullopt, std::nullopt,
                                  [this](std::optional<std::int64_t> id) { afterDialog(id.has_value()); });
        });
        addButton("حضور مباشر", "user-plus", [this] {
            showReservationEditor(this, contextFor_, true, std::nullopt, std::nullopt,
                                  [this](std::optional<std::int64_t> id) { afterDialog(id.has_value()); });
        });
        addButton("حجز جماعي", "users-group", [this] {
            showGroupBookingDialog(this, contextFor_, [this](std::optional<std::int64_t> id) { afterDialog(id.has_value()); });
        });
    }
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(trq(kRackSearchHint));
    search_->addAction(kitIcon("search"), QLineEdit::LeadingPosition);
    search_->setMinimumWidth(220);
    // Runs for typed text and for setSearchText alike. Only the body is rebuilt; the field lies
    // outside it and so keeps its focus and cursor while the user types.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        state_.setSearchText(text.toStdString());
        redrawBody();
    });
    flow->addWidget(search_);
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reloadRoomRack(); });
    flow->addWidget(refresh);
    occupancyChip_ = new StatusChip("", kRemoveMarkColor, false);
    occupancyChip_->setObjectName(QStringLiteral("occupancyChip"));
    flow->addWidget(occupancyChip_);
    col->addWidget(top);

    chips_ = new QWidget;
    // Constructing the layout with chips_ installs it there. redrawTop gets it back through
    // chips_->layout() and casts it to FlowLayout, so chips_ must keep a layout of this type.
    auto* chipFlow = new FlowLayout(chips_, 6, 6);
    (void)chipFlow;
    col->addWidget(chips_);

    // body_ stays for the life of the screen; redrawBody swaps the single page inside it.
    body_ = new QWidget;
    bodyColumn_ = new QVBoxLayout(body_);
    bodyColumn_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(body_, 1);
    // Both need the widgets made above, so they come last. They draw the state as it is before any
    // load; the first load waits for showEvent.
    redrawTop();
    redrawBody();
}

// The first show loads in every case, as the constructor reads nothing. After that, spontaneous
// events, which come from the window system, are passed over.
void RoomRackScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Back on the rack from another tab (the night audit, a stay's page, the desk) it shows the rooms and the
    // business date as they are now; the window coming back from the desktop changes nothing.
    if (shownOnce_ && event->spontaneous()) return;
    shownOnce_ = true;
    reloadRoomRack();
}

void RoomRackScreen::reloadRoomRack() {
    // The ticket is taken before the work starts and travels with it. If finishLoad turns it down,
    // the answer is dropped: no redraw, and loadsShown_ stays as it was. Nothing is redrawn here
    // at the start, so the tiles on screen remain until an answer is accepted.
    const LatestLoad::Ticket ticket = state_.beginLoad();
    runWithFeedback(this, state_.loadWork(), {},
                    std::function<void(std::optional<RoomRackLoad>)>([this, ticket](std::optional<RoomRackLoad> load) {
                        if (!state_.finishLoad(ticket, std::move(load))) return;
                        ++loadsShown_;
                        redrawTop();
                        redrawBody();
                    }));
}

// Goes through the field so that its textChanged handler does the filtering. Setting the text it
// already holds emits nothing and redraws nothing.
void RoomRackScreen::setSearchText(const std::string& text) { search_->setText(qs(text)); }

// The top is redrawn too, because the checked chip has to follow the filter.
void RoomRackScreen::setStateFilter(std::optional<RoomState> state) {
    state_.setFilter(state);
    redrawTop();
    redrawBody();
}

void RoomRackScreen::redrawTop() {
    const RoomRackState& rack = state_.rack();
    dateChip_->setText(trq(state_.dateChipText()));
    occupancyChip_->setText(trq(state_.occupancyChipText()));
    auto* flow = static_cast<FlowLayout*>(chips_->layout());
    // takeAt hands over the layout item but not its widget, so each is freed separately. The
    // widget must wait for deleteLater: this method can be running inside the toggled signal of
    // one of these very chips.
    while (QLayoutItem* item = flow->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    auto chip = [&](const QString& text, bool selected, const QColor& dot, std::function<void(bool)> onToggle, const QString& name) {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        b->setCheckable(true);
        // Set before toggled is connected. The other way round, drawing the selected chip would
        // call setStateFilter, which calls redrawTop again, without end.
        b->setChecked(selected);
        // The chip for all rooms passes an invalid colour and so gets no dot.
        if (dot.isValid()) {
            QPixmap pixmap(10, 10);
            pixmap.fill(dot);
            b->setIcon(QIcon(pixmap));
        }
        connect(b, &QPushButton::toggled, this, [onToggle](bool on) { onToggle(on); });
        flow->addWidget(b);
    };
    // The new checked value is ignored: tapping this chip while it is selected unchecks it for a
    // moment, the filter stays empty, and the redraw checks it again.
    chip(trq(state_.allChipText()), !rack.filter, QColor(),
         [this](bool) { setStateFilter(std::nullopt); }, QStringLiteral("all"));
    // No button group keeps the chips exclusive; the redraw does. With arrival selected, tapping
    // another state stores that state and the rebuilt arrival chip comes out unchecked. Tapping
    // the selected chip sends false, which clears the filter.
    for (RoomState s : kRoomStates) {
        chip(trq(RoomRackScreenState::stateLabel(s)) + QStringLiteral(" ") + QString::number(rack.count(s)), rack.filter == s, stateColour(s),
             [this, s](bool on) { setStateFilter(on ? std::optional<RoomState>(s) : std::nullopt); },
             QString::fromLatin1(roomStateCode(s).data(), static_cast<int>(roomStateCode(s).size())));
        // Arrivals due without a room have no tile to filter to: counted beside the arrivals, for the desk to assign.
        const std::string unroomed = state_.arrivalsWithoutRoomChipText();
        if (s != RoomState::arrival || unroomed.empty()) continue;
        auto* count = new QLabel(trq(unroomed));
        count->setObjectName(QStringLiteral("arrivalsWithoutRoom"));
        count->setToolTip(trq("وصول مستحق بلا غرفة مخصّصة — خصّص له غرفة من الحجوزات"));
        count->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 10px; padding: 2px 8px; }")
                                 .arg(stateColour(RoomState::arrival).name()));
        flow->addWidget(count);
    }
}

void RoomRackScreen::redrawBody() {
    // deleteLater leaves the old page in the layout until the event loop runs again; hiding it
    // keeps it from taking space beside the new one.
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    page_ = new QWidget(body_);
    auto* col = new QVBoxLayout(page_);
    col->setContentsMargins(0, 0, 0, 0);
    bodyColumn_->addWidget(page_);
    // The destructor shows the page on each way out of this method, the early returns for loading
    // and for an empty rack included, and only after its content is in place. A return added later
    // is covered as well.
    struct ShowAtEnd {
        QWidget* page;
        ~ShowAtEnd() { page->show(); }
    } showAtEnd{page_};
    const RoomRackState& rack = state_.rack();
    if (rack.loading) {
        auto* busy = new QProgressBar;
        busy->setObjectName(QStringLiteral("loading"));
        // Equal limits of 0 make Qt draw a busy bar without a percentage.
        busy->setRange(0, 0);
        col->addWidget(busy);
        col->addStretch(1);
        return;
    }
    if (rack.entries.empty()) {
        col->addWidget(new EmptyStateView(kRackNoRooms, "armchair"), 1);
        return;
    }
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    for (const RackFloor& floor : rack.floors()) {
        auto* heading = new QLabel(trq("الطابق " + floor.floor));
        heading->setObjectName(QStringLiteral("floor"));
        heading->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(rackAccent().name()));
        list->addWidget(heading);
        auto* tiles = new QWidget;
        auto* flow = new FlowLayout(tiles, 8, 8);
        for (const RoomRackEntry* entry : floor.entries) {
            // The tap keeps the room number, not the entry pointer, since a reload may replace the
            // entries while the tile is still there. openRoomActions looks the room up afresh.
            const std::string roomNo = entry->room.room_no;
            flow->addWidget(new RoomTile(*entry, [this, roomNo] { openRoomActions(roomNo); }));
        }
        list->addWidget(tiles);
    }
    list->addStretch(1);
    auto* scroll = new QScrollArea;
    // Lets the content follow the width of the view, so the tiles wrap instead of running off
    // sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    col->addWidget(scroll, 1);
}

// Searches the current page only, so tiles of an old page awaiting deletion are left out. The
// pointers hold until the next redrawBody.
std::vector<RoomTile*> RoomRackScreen::tiles() const {
    if (!page_) return {};
    const QList<RoomTile*> found = page_->findChildren<RoomTile*>();
    return {found.begin(), found.end()};
}

// Returns null for a room the state no longer has, as well as for one without actions. The sheet
// is opened without blocking, and the returned pointer is good until it closes.
RoomActionSheet* RoomRackScreen::openRoomActions(const std::string& roomNo) {
    const std::optional<RoomRackEntry> found = state_.entry(roomNo);
    if (!found) return nullptr;
    const std::vector<RackActionRow> rows = state_.actionsFor(*found);
    if (rows.empty()) return nullptr;
    // The sheet's callback owns this copy, so the action works on the entry the user saw even if
    // the rack is loaded again while the sheet is open.
    const RoomRackEntry entry = *found;
    auto* sheet = new RoomActionSheet(entry, rows, [this, entry](RackAction action) { runAction(entry, action); }, this);
    sheet->open();
    return sheet;
}

void RoomRackScreen::afterDialog(bool changed) {
    if (changed) reloadRoomRack();
}

// Asks state_ for a direct write first; an empty function means the action needs a dialog, a page
// or the check-in work below. entry and stay belong to the sheet's callback, so the callbacks
// written here capture neither.
void RoomRackScreen::runAction(const RoomRackEntry& entry, RackAction action) {
    const std::int64_t roomId = entry.room.id.value_or(0);
    const Reservation* stay = entry.shownStay();
    if (std::function<void()> write = state_.roomWrite(entry, action)) {
        // Reloads whatever the result, so the tile shows the stored state after a failure too. The
        // QPointer covers a screen destroyed before the worker answers.
        runActionWithToast(this, std::move(write), {}, [self = QPointer<RoomRackScreen>(this)](bool) {
            if (self) self->reloadRoomRack();
        });
        return;
    }
    switch (action) {
        case RackAction::reserve:
        case RackAction::walkIn:
            // Unlike the buttons at the top, this hands the tile's room to the editor.
            showReservationEditor(this, contextFor_, action == RackAction::walkIn, std::nullopt, entry.room,
                                  [this](std::optional<std::int64_t> id) { afterDialog(id.has_value()); });
            return;
        case RackAction::checkIn: {
            std::function<std::vector<std::string>()> work = state_.checkInWork(entry);
            if (!work) return;
            runWithFeedback(this, std::move(work), {},
                            std::function<void(std::optional<std::vector<std::string>>)>(
                                [self = QPointer<RoomRackScreen>(this)](std::optional<std::vector<std::string>> alerts) {
                                    if (!self) return;
                                    // Three outcomes: no value gives only the reload, an empty
                                    // list gives the toast and the reload, and a list with alerts
                                    // adds the box. open() does not block, so toast and reload
                                    // follow while the box is still up.
                                    if (alerts && !alerts->empty()) {
                                        auto* box = new ConfirmDialog(self, RoomRackScreenState::alertsText(*alerts), "تنبيهات", "حسناً");
                                        // The box only informs, so it is left with a single
                                        // button.
                                        box->cancelButton()->hide();
                                        box->setAttribute(Qt::WA_DeleteOnClose);
                                        box->open();
                                    }
                                    if (alerts) showToast(self, tesvar::tr("تم التسكين"));
                                    self->reloadRoomRack();
                                }));
            return;
        }
        case RackAction::openFolio:
            // Without a stay, or with one that has no id, there is no page to open and nothing
            // happens.
            if (stay && stay->id)
                openReservationFolio(this, contextFor_, *stay->id, [self = QPointer<RoomRackScreen>(this)] {
                    if (self) self->reloadRoomRack();
                });
            return;
        case RackAction::serviceRequest:
            // The one action here that ends without a reload: it shows a toast if an id came back
            // and leaves the tiles alone.
            openHotelServiceRequestDialog(this, contextFor_, roomId, [self = QPointer<RoomRackScreen>(this)](std::optional<std::int64_t> id) {
                if (self && id) showToast(self, tesvar::tr("سُجّل الطلب"));
            });
            return;
        // Reached only when roomWrite gave no function for them, and then nothing is done. Naming
        // them instead of using a default lets a compiler warn when a new action is not handled.
        case RackAction::setClean:
        case RackAction::setDirty:
        case RackAction::setInspected:
        case RackAction::returnToService: return;  // written above
        case RackAction::outOfOrder:
            openOutOfOrderDialog(this, contextFor_, entry.room, [this](bool saved) { afterDialog(saved); });
            return;
    }
}

}  // namespace tesvar
