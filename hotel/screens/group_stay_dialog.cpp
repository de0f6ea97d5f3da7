/*
 * Shows one group's stays in a modal dialog and runs the group's acts: handing out rooms, checking
 * members in and opening a single stay. Each act takes a fresh context, runs its work through
 * runWithFeedback, reports the result in a toast and then reloads, so the list and the buttons are
 * redrawn from what was read back rather than from the act's result. Opening a stay goes through
 * the reservation editor and ends in the same reload. GroupStayState supplies the texts and
 * decides which acts are enabled, while redraw copies them into the widgets.
 */
#include "hotel/screens/group_stay_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/text/translation.h"
#include "hotel/screens/booking_dialogs.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {
QString groupText(const std::string& arabic) { return qs(tesvar::tr(arabic)); }
QColor groupAccent() { return QColor(qs(moduleColorText(AppModule::hotel))); }
}  // namespace

// The two rights are read once, when the dialog opens, while each load or act asks contextFor_
// again. The initialisers call the member contextFor_, so it must stay declared before state_.
// `reporting` may be null, which is what showGroupStayDialog leaves it as.
GroupStayDialog::GroupStayDialog(HotelContextSource contextFor, std::int64_t groupId, QWidget* parent,
                                 std::shared_ptr<HotelGuestReporting> reporting)
    : QDialog(parent),
      contextFor_(std::move(contextFor)),
      reporting_(std::move(reporting)),
      state_(groupId, contextFor_().allowed("hotel.reserve"), contextFor_().allowed("hotel.frontdesk")) {
    setObjectName(QStringLiteral("GroupStayDialog"));
    setModal(true);
    setWindowTitle(groupText("المجموعة"));
    auto* col = new QVBoxLayout(this);
    title_ = kitLabel(LabelRole::heading, QString(), std::nullopt, this);
    title_->setObjectName(QStringLiteral("groupTitle"));
    col->addWidget(title_);
    summary_ = kitLabel(LabelRole::mutedText, QString(), std::nullopt, this);
    summary_->setObjectName(QStringLiteral("groupSummary"));
    col->addWidget(summary_);
    if (state_.canOpenStays()) {
        auto* hint = kitLabel(LabelRole::mutedText, groupText("افتح حجزاً لتسمية نزيله أو اختيار غرفته"), std::nullopt, this);
        col->addWidget(hint);
    }
    listBox_ = new QVBoxLayout;
    col->addLayout(listBox_, 1);
    auto* buttons = new QHBoxLayout;
    assign_ = new QPushButton(kitIcon("bed"), QString(), this);
    assign_->setObjectName(QStringLiteral("assignRooms"));
    checkIn_ = new QPushButton(kitIcon("logout"), QString(), this);
    checkIn_->setObjectName(QStringLiteral("checkInGroup"));
    auto* close = new QPushButton(groupText("إغلاق"), this);
    buttons->addWidget(assign_);
    buttons->addWidget(checkIn_);
    buttons->addStretch();
    buttons->addWidget(close);
    col->addLayout(buttons);
    connect(assign_, &QPushButton::clicked, this, &GroupStayDialog::assignRooms);
    connect(checkIn_, &QPushButton::clicked, this, &GroupStayDialog::checkInGroup);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    resize(760, 480);
    // Has to follow the creation of the labels, buttons and list box, since redraw uses them
    // without a check. It gives the dialog its texts while the first load is still running.
    redraw();
    reload();
}

void GroupStayDialog::reload() {
    // The context and id are copied into the work here, so the worker does not reach into the
    // dialog or its state.
    auto work = [context = contextFor_(), id = state_.groupId()] { return loadGroupStays(context, id); };
    runWithFeedback(this, std::move(work), {}, std::function<void(std::optional<GroupStays>)>([this](std::optional<GroupStays> load) {
                        // Without an answer the last list stays on screen and loadsShown_ does not
                        // advance.
                        if (!load) return;
                        state_.apply(std::move(*load));
                        ++loadsShown_;
                        redraw();
                    }));
}

// The toast is a warning when no room was given or when some member is still without one: 3 given
// and 1 left over warns, 3 given and none left over does not. The reload follows even when there
// is no result.
void GroupStayDialog::assignRooms() {
    auto work = [context = contextFor_(), id = state_.groupId()] { return assignGroupRooms(context, id); };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<GroupRoomsResult>)>([this](std::optional<GroupRoomsResult> result) {
                        // A member left without a room is for the clerk to act on: shown as a warning.
                        if (result)
                            showToast(this, tesvar::tr(GroupStayState::assignSummary(*result)),
                                      result->given == 0 || !result->withoutRoom.empty());
                        reload();
                    }));
}

void GroupStayDialog::checkInGroup() {
    // The shared pointer is copied into the work, which keeps the reporting object alive until the
    // work is done.
    auto work = [context = contextFor_(), id = state_.groupId(), reporting = reporting_] {
        // The qualified name is needed: inside this method a plain checkInGroup would find the
        // member function, not the free one.
        return tesvar::checkInGroup(context, id, reporting);
    };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<GroupCheckInResult>)>([this](std::optional<GroupCheckInResult> result) {
                        // A check-in can succeed for part of the group, so a single refusal is
                        // enough to turn the toast into a warning.
                        if (result)
                            showToast(this, tesvar::tr(GroupStayState::checkInSummary(*result)), !result->refusals.empty());
                        reload();
                    }));
}

// `index` is the table row, which matches the position in stays because redraw builds the rows in
// that order. The bounds check also covers a negative row, since -1 cast to size_t becomes a huge
// number.
void GroupStayDialog::openStay(std::size_t index) {
    if (!state_.canOpenStays() || index >= state_.load().stays.size()) return;
    // The editor's result is ignored, so the list is read again even when it closes without
    // saving.
    showReservationEditor(this, contextFor_, false, state_.load().stays[index], std::nullopt,
                          [self = QPointer<GroupStayDialog>(this)](std::optional<std::int64_t>) {
                              if (self) self->reload();
                          });
}

void GroupStayDialog::redraw() {
    setWindowTitle(groupText(state_.title()));
    title_->setText(qs(state_.title()));
    summary_->setText(groupText(state_.summaryText()));
    assign_->setText(groupText(state_.assignButtonText()));
    assign_->setEnabled(state_.canAssignRooms());
    checkIn_->setText(groupText(state_.checkInButtonText()));
    checkIn_->setEnabled(state_.canCheckIn());
    // Hidden first because deletion waits for the event loop, and the old list would otherwise
    // share the box with the new one.
    if (list_) {
        list_->hide();
        list_->deleteLater();
    }
    if (!state_.loaded()) {
        // A blank widget stands here until the first load arrives, so the dialog does not claim
        // there are no stays before it knows.
        list_ = new QWidget(this);
    } else if (state_.load().stays.empty()) {
        list_ = new EmptyStateView("لا حجوزات", "inbox");
    } else {
        std::vector<std::vector<QWidget*>> cells;
        for (const Reservation& stay : state_.load().stays) {
            std::vector<QWidget*> row;
            for (const std::string& text : GroupStayState::cells(stay)) row.push_back(new QLabel(qs(text)));
            cells.push_back(std::move(row));
        }
        auto* table = new SimpleTable(GroupStayState::columns(), std::move(cells), groupAccent(),
                                      [this](int i) { openStay(static_cast<std::size_t>(i)); });
        table->setObjectName(QStringLiteral("groupStays"));
        list_ = table;
    }
    listBox_->addWidget(list_, 1);
}

// Returns at once, since open() does not wait for the dialog. The dialog deletes itself on
// closing, so the caller gets no pointer to keep. `closed` may be empty, and it runs however the
// dialog was finished, by the close button or by Escape. A null `context` gives a dialog without a
// parent.
void showGroupStayDialog(QWidget* context, HotelContextSource contextFor, std::int64_t groupId, std::function<void()> closed) {
    auto* dialog = new GroupStayDialog(std::move(contextFor), groupId, context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)](int) {
        if (closed) closed();
    });
    dialog->open();
}

}  // namespace tesvar
