/*
 * Draws two hotel desk screens, a tabbed list of reservations and groups and a set of staff cards,
 * each from a state object it keeps. Both follow one cycle: an act changes the state or runs an
 * action, a reload takes a ticket and hands the state's load work to runWithFeedback, and the
 * answer passes through finishLoad before redraw rebuilds the widgets. Filters and search text
 * must therefore be stored before the load work is made. The constructors draw once before any
 * load, and the first show event starts the first one. Pages built by redraw last only until the
 * next redraw.
 */
#include "hotel/screens/front_desk_screens.h"

#include <QShowEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "hotel/housekeeping/board_state.h"
#include "hotel/housekeeping/staff_codes.h"
#include "hotel/screens/group_stay_dialog.h"
#include "hotel/screens/housekeeping_dialogs.h"
#include "hotel/screens/reservation_folio_screen.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

QColor deskAccent() { return QColor(qs(moduleColorText(AppModule::hotel))); }

QString deskTabTitle(const std::string& title) { return trq(title); }

}  // namespace

// ----- reservations list

ReservationListScreen::ReservationListScreen(HotelContextSource contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)), state_(contextFor_) {
    // state_ was built from the member contextFor_, not from the parameter, which had already been
    // moved from. This depends on contextFor_ being declared before state_ in the class.
    setObjectName(QStringLiteral("FrontDeskScreen"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 12);
    auto* top = new QHBoxLayout;
    auto* date = new StatusChip("", deskAccent(), false);
    date->setObjectName(QStringLiteral("dateChip"));
    top->addWidget(date);
    // The right to reserve is read once, here: redraw does not touch the top row, so a right that
    // changes later does not add or remove this button.
    if (state_.canReserve()) {
        auto* add = new QPushButton(kitIcon("calendar-event"), trq("حجز جديد"));
        add->setObjectName(QStringLiteral("newReservation"));
        connect(add, &QPushButton::clicked, this, [this] {
            // The QPointer turns null if the screen is destroyed before the editor answers. An
            // empty id means there is no reservation to show, so the list is left as it is.
            showReservationEditor(this, contextFor_, false, std::nullopt, std::nullopt,
                                  [self = QPointer<ReservationListScreen>(this)](std::optional<std::int64_t> id) {
                                      if (self && id) self->reloadReservationList();
                                  });
        });
        top->addWidget(add);
    }
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(trq(kFrontDeskSearchHint));
    search_->addAction(kitIcon("search"), QLineEdit::LeadingPosition);
    // Typing only records the text in the state. The list is read when Enter is pressed, so a
    // half-typed name starts no load.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { state_.typeSearch(text.toStdString()); });
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        // Must come before the reload, because loadWork is taken from the state as it stands at
        // that moment.
        state_.searchOnEnter();
        reloadReservationList();
    });
    top->addWidget(search_, 1);
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reloadReservationList(); });
    top->addWidget(refresh);
    col->addLayout(top);
    tabs_ = new QTabWidget;
    // Listens for clicks on the bar rather than for currentChanged, which would also fire while
    // redraw removes and adds pages and would overwrite the remembered tab with whichever page was
    // current in between.
    connect(tabs_->tabBar(), &QTabBar::tabBarClicked, this, [this](int i) { state_.chooseTab(i); });
    col->addWidget(tabs_, 1);
    // Puts the tabs in place before anything is read; showEvent starts the first load.
    redraw();
}

// A spontaneous show comes from the window system, any other from the program, such as a tab being
// chosen. The shownOnce_ flag lets the very first show load whichever kind it is.
void ReservationListScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again when its tab is chosen after work in another screen: what it lists may have changed, so it
    // reads it afresh (a window brought back from the task bar shows what it had).
    if (shownOnce_ && event->spontaneous()) return;
    shownOnce_ = true;
    reloadReservationList();
}

// Several loads can be under way, for instance when Enter is pressed twice quickly. Each answer
// comes back with the ticket of its own request, and when finishLoad refuses it the screen keeps
// what it shows and loadsShown_ does not move.
void ReservationListScreen::reloadReservationList() {
    const LatestLoad::Ticket ticket = state_.beginLoad();
    runWithFeedback(this, state_.loadWork(), {},
                    std::function<void(std::optional<ReservationListAnswer>)>([this, ticket](std::optional<ReservationListAnswer> answer) {
                        if (!state_.finishLoad(ticket, std::move(answer))) return;
                        ++loadsShown_;
                        redraw();
                    }));
}

void ReservationListScreen::openStay(std::int64_t reservationId) {
    openReservationFolio(this, contextFor_, reservationId, [self = QPointer<ReservationListScreen>(this)] {
        if (self) self->reloadReservationList();
    });
}

// The callback ignores its bool, so the list is read again whatever the outcome it reports. The
// button on a stay with a room comes straight here, while a stay without one arrives after its
// editor has saved.
void ReservationListScreen::checkIn(std::int64_t reservationId) {
    // The alerts are read on the stay's page; the list only says it is done.
    runActionWithToast(this, state_.checkInWork(reservationId), "تم",
                       [self = QPointer<ReservationListScreen>(this)](bool) {
                           if (self) self->reloadReservationList();
                       });
}

// Rebuilds all five pages from the state and then restores the chosen tab. It reads nothing from
// the database itself, so it shows only what the last accepted load left in the state.
void ReservationListScreen::redraw() {
    // The chip is found by the object name given in the constructor; changing the name in one
    // place only would leave the date without updates and without an error.
    if (auto* chip = findChild<QLabel*>(QStringLiteral("dateChip")))
        chip->setText(trq(state_.dateChipText()));
    // removeTab takes a page out without deleting it, so the page is fetched first and released
    // afterwards. Index 0 is right on each pass because the remaining pages move down.
    while (tabs_->count() > 0) {
        QWidget* page = tabs_->widget(0);
        tabs_->removeTab(0);
        page->deleteLater();
    }
    const std::vector<std::string> titles = state_.list().tabTitles();
    // The loop index serves both as the ReservationTab value and as the position of the title, so
    // the enum's first four values and tabTitles must keep the same order. Title 4 belongs to the
    // groups page, which means at least five titles are needed.
    for (int i = 0; i < 4; ++i) tabs_->addTab(staysTab(static_cast<ReservationTab>(i)), deskTabTitle(titles[i]));
    tabs_->addTab(groupsTab(), deskTabTitle(titles[4]));
    // Adding pages to an emptied tab widget makes the first one current, so the remembered tab has
    // to be set again after the last page is in.
    tabs_->setCurrentIndex(state_.list().tab);
}

// Returns a page without a parent; addTab in redraw takes ownership of it. The table's cells and
// the ids are filled in the same pass, so row 2 of the table is ids[2].
QWidget* ReservationListScreen::staysTab(ReservationTab tab) {
    const std::vector<Reservation>& stays = state_.list().stays(tab);
    if (stays.empty()) return new EmptyStateView(kNoReservations, "inbox");
    const bool checkIns = state_.canCheckIn(tab);
    std::vector<std::vector<QWidget*>> cells;
    std::vector<std::int64_t> ids;
    for (const Reservation& stay : stays) {
        std::vector<QWidget*> row;
        for (const std::string& text : ReservationListState::stayCells(stay)) row.push_back(new QLabel(qs(text)));
        row.push_back(new StatusChip(ReservationListScreenState::statusLabel(stay), QColor(qs(ReservationListScreenState::statusColour(stay)))));
        QWidget* action = new QWidget;
        if (checkIns && stay.id) {
            auto* b = new QPushButton(kitIcon("logout"), trq("تسكين"));
            b->setObjectName(QStringLiteral("checkIn"));
            // The id is copied because the stay belongs to the state and may be replaced by a
            // later load while the button still exists.
            const std::int64_t id = *stay.id;
            if (stay.room_id) {
                connect(b, &QPushButton::clicked, this, [this, id] { checkIn(id); });
            } else {
                // A stay without a room (a group's, one booked «لاحقاً») opens with its free rooms offered; the
                // check-in follows the save.
                connect(b, &QPushButton::clicked, this, [this, stay] {
                    // If the editor gives back no id, nothing is checked in. With an id the flow
                    // goes on to checkIn, which also reloads the list, so no separate reload is
                    // needed here. The lambda holds its own copy of the stay for the same reason
                    // as the id above.
                    showReservationEditor(this, contextFor_, false, stay, std::nullopt,
                                          [self = QPointer<ReservationListScreen>(this)](std::optional<std::int64_t> saved) {
                                              if (self && saved) self->checkIn(*saved);
                                          });
                });
            }
            action = b;
        }
        row.push_back(action);
        cells.push_back(std::move(row));
        ids.push_back(stay.id.value_or(0));
    }
    // The lambda keeps its own copy of ids, since the local vector is gone by the time a row is
    // chosen. A cell added to the rows above needs its heading in stayColumns at the same
    // position.
    auto* table = new SimpleTable(ReservationListState::stayColumns(state_.ratesIncludeVat()), std::move(cells), deskAccent(),
                                  [this, ids](int i) { openStay(ids.at(static_cast<std::size_t>(i))); });
    table->setObjectName(QStringLiteral("stays"));
    return table;
}

// Built like staysTab, but from plain rows whose "id" field names the group, and with no status or
// action cells.
QWidget* ReservationListScreen::groupsTab() {
    if (state_.list().load.openGroups.empty()) return new EmptyStateView(kNoOpenGroups, "inbox");
    std::vector<std::vector<QWidget*>> cells;
    std::vector<std::int64_t> ids;
    for (const Row& group : state_.list().load.openGroups) {
        std::vector<QWidget*> row;
        for (const std::string& text : ReservationListState::groupCells(group)) row.push_back(new QLabel(qs(text)));
        cells.push_back(std::move(row));
        ids.push_back(group.integer("id"));
    }
    // A group opens its rooming list: the members' names, their rooms and the check-in of the group.
    auto* table = new SimpleTable(ReservationListState::groupColumns(), std::move(cells), deskAccent(), [this, ids](int i) {
        // The closing callback carries no result, so the list is read again each time the dialog
        // closes, even if nothing was changed in it.
        showGroupStayDialog(this, contextFor_, ids.at(static_cast<std::size_t>(i)),
                            [self = QPointer<ReservationListScreen>(this)] {
                                if (self) self->reloadReservationList();
                            });
    });
    table->setObjectName(QStringLiteral("groups"));
    return table;
}

// ----- staff

HotelStaffScreen::HotelStaffScreen(HotelContextSource contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)), state_(contextFor_) {
    setObjectName(QStringLiteral("HotelStaffScreen"));
    // The column holds two widgets, top_ with the chips and page_ with the cards or the empty
    // view. Both are replaced by each redraw.
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 12, 12, 12);
    redraw();
}

// Follows the same rule as the reservations list: the first show loads, and later ones load only
// when the program itself showed the screen.
void HotelStaffScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again when its tab is chosen after work in another screen: what it lists may have changed, so it
    // reads it afresh (a window brought back from the task bar shows what it had).
    if (shownOnce_ && event->spontaneous()) return;
    shownOnce_ = true;
    reloadHotelStaffScreen();
}

// The ticket ties the answer to this request, so when chips are clicked in quick succession
// finishLoad can turn down an answer, and then neither the rows nor the counter changes.
void HotelStaffScreen::reloadHotelStaffScreen() {
    const LatestLoad::Ticket ticket = state_.beginLoad();
    runWithFeedback(this, state_.loadWork(), {}, std::function<void(std::optional<Rows>)>([this, ticket](std::optional<Rows> rows) {
                        if (!state_.finishLoad(ticket, std::move(rows))) return;
                        ++loadsShown_;
                        redraw();
                    }));
}

// An empty department means all of them. The state is changed first so that the load made by the
// reload already uses the new filter.
void HotelStaffScreen::setDepartmentFilter(std::optional<std::string> department) {
    state_.setDepartment(std::move(department));
    reloadHotelStaffScreen();
}

void HotelStaffScreen::setShowStopped(bool on) {
    state_.setShowStopped(on);
    reloadHotelStaffScreen();
}

// `active` is the wanted value, not the present one. Unlike checkIn on the reservations list, the
// cards are read again only when the action reports success.
void HotelStaffScreen::toggleActive(std::int64_t staffId, bool active) {
    runActionWithToast(this, state_.setActiveWork(staffId, active), {},
                       [self = QPointer<HotelStaffScreen>(this)](bool ok) {
                           if (self && ok) self->reloadHotelStaffScreen();
                       });
}

void HotelStaffScreen::redraw() {
    // Both pointers are null on the first call. The old widgets are hidden at once because
    // deleteLater only frees them when control is back in the event loop, and until then they
    // would still take up room beside the new ones.
    for (QWidget* old : {top_, page_})
        if (old) {
            old->hide();
            old->deleteLater();
        }
    const bool setup = state_.canSetUp();
    top_ = new QWidget(this);
    auto* flow = new FlowLayout(top_, 6, 6);
    if (setup) {
        auto* add = new QPushButton(kitIcon("user-plus"), trq("موظف جديد"));
        add->setObjectName(QStringLiteral("newStaff"));
        connect(add, &QPushButton::clicked, this, [this] {
            // The department is read when the button is clicked, so the editor receives the filter
            // chosen at that time.
            showHotelStaffEditor(this, contextFor_, std::nullopt, state_.department(), [self = QPointer<HotelStaffScreen>(this)](std::optional<std::int64_t> id) {
                if (self && id) self->reloadHotelStaffScreen();
            });
        });
        flow->addWidget(add);
    }
    // Captures by reference, which holds only because the helper is called within this redraw;
    // what outlives it is `act`, moved into the connection. setChecked does not emit clicked, so
    // showing the selected chip starts no load.
    auto chip = [&](const QIcon& icon, const QString& text, bool selected, std::function<void()> act, const QString& name) {
        auto* b = new QPushButton(icon, text);
        b->setObjectName(name);
        b->setCheckable(true);
        b->setChecked(selected);
        if (act) connect(b, &QPushButton::clicked, this, std::move(act));
        flow->addWidget(b);
    };
    chip(QIcon(), trq("كل الأقسام"), !state_.department(), [this] { setDepartmentFilter(std::nullopt); }, QStringLiteral("all"));
    for (const HotelDepartment& d : hotelDepartments()) {
        const std::string code(d.code);
        // The lambda holds a copy of the code, as the loop variable is gone when the chip is
        // clicked. The same code serves as the chip's object name.
        chip(kitIcon(d.icon, QColor(qs(std::string(d.colour)))), trq(std::string(d.label)), state_.departmentChosen(code),
             [this, code] { setDepartmentFilter(code); }, qs(code));
    }
    chip(kitIcon("player-stop"), trq("الموقوفون"), state_.showStopped(), [this] { setShowStopped(!state_.showStopped()); }, QStringLiteral("stopped"));
    column_->addWidget(top_);

    // Even the empty view is stored in page_, so that the next redraw can remove it as it would
    // the cards.
    if (state_.rows().empty()) {
        page_ = new EmptyStateView(kStaffScreenEmpty, "users");
        column_->addWidget(page_, 1);
        return;
    }
    auto* content = new QWidget;
    auto* cards = new FlowLayout(content, 10, 10);
    for (const Row& member : state_.rows()) {
        const HotelStaffCard staff = HotelStaffScreenState::card(member);
        const QColor colour(qs(staff.colour));
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("StaffCard"));
        card->setFixedWidth(260);
        card->setStyleSheet(QStringLiteral("#StaffCard { border: 1px solid %1; border-inline-start: 4px solid %1; border-radius: 8px; }")
                                .arg(colour.name()));
        auto* col = new QVBoxLayout(card);
        auto* head = new QHBoxLayout;
        auto* badge = new QLabel;
        badge->setPixmap(kitIcon(staff.icon, colour).pixmap(22, 22));
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px; padding: 3px;").arg(themedTint(card, colour, 0.14).name()));
        head->addWidget(badge);
        auto* names = new QVBoxLayout;
        auto* name = new QLabel(qs(staff.name));
        name->setObjectName(QStringLiteral("name"));
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        names->addWidget(name);
        // A job title is shown as stored, while any other title goes through translation.
        auto* title = new QLabel(staff.titleIsJob ? qs(staff.title) : trq(staff.title));
        title->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        names->addWidget(title);
        head->addLayout(names, 1);
        const std::int64_t id = staff.id;
        const bool active = staff.active;
        if (setup) {
            auto* more = new QToolButton;
            more->setObjectName(QStringLiteral("menu"));
            more->setIcon(kitIcon("settings"));
            more->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(more);
            // The whole row is copied into the action, so the editor opens on the member as this
            // card showed it, even if the state's rows have been replaced since.
            menu->addAction(trq("تعديل"), this, [this, member] {
                showHotelStaffEditor(this, contextFor_, member, std::nullopt, [self = QPointer<HotelStaffScreen>(this)](std::optional<std::int64_t> saved) {
                    if (self && saved) self->reloadHotelStaffScreen();
                });
            });
            // Passes the opposite of the state shown: for an active member the entry calls
            // toggleActive(id, false), for a stopped one toggleActive(id, true).
            menu->addAction(trq(staff.toggleText), this, [this, id, active] { toggleActive(id, !active); });
            more->setMenu(menu);
            head->addWidget(more);
        }
        col->addLayout(head);
        auto* chips = new QHBoxLayout;
        chips->addWidget(new StatusChip(staff.departmentLabel, colour));
        // The shift and the two task counts are optional, and a missing one leaves no chip at all
        // rather than an empty one.
        if (staff.shiftLabel) chips->addWidget(new StatusChip(*staff.shiftLabel, kQuietMarkColor));
        if (staff.openTasks) chips->addWidget(new StatusChip(tesvar::tr(*staff.openTasks), kSoonMarkColor, false));
        if (staff.doneTasks) chips->addWidget(new StatusChip(tesvar::tr(*staff.doneTasks), kPaidMarkColor, false));
        chips->addStretch(1);
        col->addLayout(chips);
        if (!staff.mobile.empty()) {
            // Isolated so that the number keeps its left-to-right order within right-to-left text.
            auto* phone = new QLabel(qs(isolateLeftToRight(staff.mobile)));
            phone->setObjectName(QStringLiteral("mobile"));
            col->addWidget(phone);
        }
        if (!active) {
            // The effect changes only how the card is painted. Its menu still works, which is how
            // a stopped member is brought back.
            auto* fade = new QGraphicsOpacityEffect(card);
            fade->setOpacity(0.5);
            card->setGraphicsEffect(fade);
        }
        cards->addWidget(card);
    }
    auto* scroll = new QScrollArea(this);
    // Lets the content follow the width of the view, so the flow layout can wrap the fixed-width
    // cards again when the window is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    page_ = scroll;
    column_->addWidget(page_, 1);
}

}  // namespace tesvar
