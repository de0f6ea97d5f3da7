/*
 * Builds three modal dialogs of the hotel desk: the guest card, the group booking and the
 * reservation editor. Each keeps its values in a state object; the widgets write into it and are
 * filled from it again, with syncing_ marking the fills done by code in the two booking dialogs.
 * Database work is packed with its own context and copied input, goes through runWithFeedback, and
 * comes back as an optional that may be empty. Answers to counts, quotes and searches carry a
 * sequence number for the state to judge. The opening functions return at once and hand the saved
 * id to a callback when the dialog finishes.
 */
#include "hotel/screens/booking_dialogs.h"

#include "hotel/housekeeping/desk_screen_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QGuiApplication>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "hotel/records/hotel_codes.h"
#include "hotel/reservations/reservation_service.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/kit_layout.h"

namespace tesvar {

namespace {

// The cast names one QVariant type for an id on every platform, since std::int64_t may be long,
// which QVariant has no constructor for. Entries and lookups both go through here, so findData
// compares like with like.
QVariant idData(std::int64_t id) { return QVariant(static_cast<qlonglong>(id)); }
// The dialogs write tesvar::tr in full where they need a std::string, because a plain tr inside a
// QObject class finds QObject::tr first.
QString t(const std::string& arabic) { return qs(tesvar::tr(arabic)); }
std::string text(const QLineEdit* field) { return field->text().toStdString(); }
QString isoText(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }
// Text in another form, or a day that does not exist such as 30 February, gives an invalid QDate
// rather than an error.
QDate isoDate(const std::string& text) { return QDate::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd")); }

QDateEdit* dateField(QWidget* parent) {
    auto* field = new QDateEdit(parent);
    // "yyyy-MM-dd", typed or picked, read the same way in both languages; the calendar in the interface's
    // language with the Friday-Saturday weekend.
    useKitCalendar(field);
    return field;
}

// The label is what the user reads and the code is the entry's data, so handlers read currentData
// and do not depend on the order or language of the list.
void fillCodes(QComboBox* box, HotelCodeTable table) {
    for (const HotelCode& code : hotelCodes(table))
        box->addItem(qs(hotelCodeLabel(table, code.code)), QString::fromUtf8(code.code.data(), code.code.size()));
}

// findData gives -1 for a value the box does not offer, and the first entry is then selected.
// Boxes whose first entry means "none" therefore fall back to none; a code list falls back to its
// first code.
void selectData(QComboBox* box, const QVariant& value) {
    const int at = box->findData(value);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

// An entry added with an empty QVariant, such as "no company", and a box with no current entry
// both come back as nullopt.
std::optional<std::int64_t> chosenId(const QComboBox* box) {
    const QVariant v = box->currentData();
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toLongLong();
}

// A dialog that hid its form while it loaded opens at the form's size once it shows: as wide and as tall as
// the whole form asks, within the screen, where only a shorter screen leaves the form to scroll. Grown about
// its centre, so it stays where it opened.
void growToForm(QDialog* dialog, QScrollArea* scroll) {
    // Rows may just have been shown or hidden; without this the size hint could still describe the
    // earlier layout.
    dialog->layout()->activate();
    QSize want = dialog->sizeHint();
    if (scroll && scroll->widget()) {
        const QSize form = scroll->widget()->sizeHint();
        const QMargins m = dialog->layout()->contentsMargins();
        // The width of the vertical scroll bar is added even if the bar ends up unused, because
        // the form cannot scroll sideways and a bar taking its width would cut the fields.
        want.setWidth(std::max(want.width(), form.width() + scroll->verticalScrollBar()->sizeHint().width() + m.left() + m.right()));
        // Swaps the scroll area's own modest height for the full height of the form. With a dialog
        // hint of 500, a scroll hint of 300, a form of 620 and no frame, the result is 820.
        want.setHeight(want.height() - scroll->sizeHint().height() + form.height() + 2 * scroll->frameWidth());
    }
    QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (screen) want = want.boundedTo(screen->availableGeometry().size() - QSize(kDialogFrameAllowance, kDialogFrameAllowance));
    // Applied after the screen limit, so the dialog is never made smaller than it is now, even
    // when it already exceeds that limit.
    want = want.expandedTo(dialog->size());
    // Read before resize, which keeps the top left corner and so moves the centre.
    const QPoint centre = dialog->geometry().center();
    dialog->resize(want);
    // A dialog not yet on screen is only resized; there is no shown position to keep.
    if (dialog->isVisible()) {
        QRect at = dialog->geometry();
        at.moveCenter(centre);
        if (screen) {
            const QRect free = screen->availableGeometry();
            // The inner min pulls the bottom edge onto the screen and the outer max then has the
            // last word for the top. With free space from 0 to 799 and a height of 900, min gives
            // at most -101 and max brings it to 0, so the top stays in view.
            at.moveTop(std::max(free.top(), std::min(at.top(), free.bottom() - at.height())));
            at.moveLeft(std::max(free.left(), std::min(at.left(), free.right() - at.width())));
        }
        dialog->move(at.topLeft());
    }
}

// The chosen guest's line: as wide as the form gives it, never wider. A long name is cut with an ellipsis and
// read whole in its tool tip, so the form never grows past its dialog once a guest is chosen.
class GuestLineButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // The button's own text may be the shortened form, so the whole name is kept in full_; a later
    // widening can then show more of it again.
    void setFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        elide();
    }
    // The width asked for is the minimum one and leaves the name out, so a longer name cannot push
    // the form wider. The size policy set by the editor is what stretches the button over the free
    // room.
    QSize sizeHint() const override { return QSize(minimumSizeHint().width(), QPushButton::sizeHint().height()); }
    // Room for eight capital Ms, the icon with its gap, and 24 for padding. With an M of 10 and an
    // icon of 16 that is 80 + 24 + 24 = 128.
    QSize minimumSizeHint() const override {
        const int icon = icon_.isNull() ? 0 : iconSize().width() + 8;
        // Never through QPushButton::minimumSizeHint, which asks this sizeHint back.
        return QSize(fontMetrics().horizontalAdvance(QStringLiteral("MMMMMMMM")) + icon + 24, QPushButton::sizeHint().height());
    }
    // The icon takes room from the text but is not followed by a new cut here, so callers set the
    // icon first and the text after it.
    void setGuestIcon(const QIcon& icon) {
        icon_ = icon;
        setIcon(icon);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QPushButton::resizeEvent(event);
        elide();
    }

private:
    void elide() {
        const int icon = icon_.isNull() ? 0 : iconSize().width() + 8;
        // Uses the same icon gap and padding as minimumSizeHint, and the two should change
        // together. A width of 200 with a 16 wide icon leaves 200 - 24 - 24 = 152 for the name; a
        // very narrow button leaves 0 rather than a negative width.
        const int room = std::max(0, width() - icon - 24);
        const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, room);
        if (shown != text()) setText(shown);
    }
    QString full_;
    QIcon icon_;
};

// A dialog of the desk: modal; a click outside it does nothing.
void makeDeskDialog(QDialog* dialog, const std::string& title) {
    dialog->setModal(true);
    dialog->setWindowTitle(t(title));
}

}  // namespace

// ----- the guest card

GuestCardDialog::GuestCardDialog(HotelContextSource contextFor, std::optional<HotelGuest> guest,
                                 const std::string& prefilledName, QWidget* parent)
    : QDialog(parent), contextFor_(std::move(contextFor)), state_(std::move(guest), prefilledName) {
    // Builds the fields empty, fills them from state_ through showFields, and only then connects
    // the signals. Apart from the identity type, what is typed reaches state_ when save calls
    // readFields.
    setObjectName(QStringLiteral("GuestCardDialog"));
    makeDeskDialog(this, state_.title());
    auto* col = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    col->addLayout(form);
    // Makes one labelled text row and returns its field for the caller to keep. It captures locals
    // by reference, so it must not outlive the constructor.
    auto line = [&](const char* label, const char* name) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromUtf8(name));
        form->addRow(t(label), field);
        return field;
    };
    name_ = line("الاسم", "name");
    nameEn_ = line("الاسم بالإنجليزية", "nameEn");
    idType_ = new QComboBox(this);
    idType_->setObjectName(QStringLiteral("idType"));
    fillCodes(idType_, HotelCodeTable::identityType);
    form->addRow(t("نوع الهوية"), idType_);
    idNo_ = line("رقم الهوية", "idNo");
    nationality_ = new QComboBox(this);
    nationality_->setObjectName(QStringLiteral("nationality"));
    fillCodes(nationality_, HotelCodeTable::nationality);
    form->addRow(t("الجنسية"), nationality_);
    birth_ = line("الميلاد", "birth");
    birth_->setPlaceholderText(QStringLiteral("yyyy-MM-dd"));
    gender_ = new QComboBox(this);
    gender_->addItem(t("ذكر"), QStringLiteral("male"));
    gender_->addItem(t("أنثى"), QStringLiteral("female"));
    form->addRow(QString(), gender_);
    mobile_ = line("الجوال", "mobile");
    email_ = line("البريد", "email");
    // This row is built by hand because its label has to be hidden along with the field, and the
    // label made by the line helper is not kept.
    border_ = new QLineEdit(this);
    border_->setObjectName(QStringLiteral("border"));
    borderLabel_ = new QLabel(t("رقم الحدود"), this);
    form->addRow(borderLabel_, border_);
    vip_ = new QCheckBox(QStringLiteral("VIP"), this);
    blacklist_ = new QCheckBox(t("قائمة سوداء"), this);
    auto* marks = new QHBoxLayout;
    marks->addWidget(vip_);
    marks->addWidget(blacklist_);
    form->addRow(QString(), marks);
    notes_ = line("ملاحظات", "notes");

    // A number that belongs to a known guest: open that guest's card, or cancel.
    takenBox_ = new QWidget(this);
    auto* taken = new QHBoxLayout(takenBox_);
    takenText_ = new QLabel(takenBox_);
    takenText_->setWordWrap(true);
    auto* open = new QPushButton(t(kGuestCardOpenKnown), takenBox_);
    open->setObjectName(QStringLiteral("openKnown"));
    taken->addWidget(takenText_, 1);
    taken->addWidget(open);
    takenBox_->hide();
    col->addWidget(takenBox_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(t("إلغاء"), this);
    save_ = new QPushButton(t("حفظ"), this);
    save_->setObjectName(QStringLiteral("save"));
    save_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    col->addLayout(buttons);

    // Runs before the connections below, so the first fill does not reach the identity type
    // handler.
    showFields();
    connect(idType_, &QComboBox::currentIndexChanged, this, [this] {
        // Written to the state at once, unlike the other fields, because showsBorderNumber is
        // asked straight after and has to see the new type.
        state_.idType = idType_->currentData().toString().toStdString();
        border_->setVisible(state_.showsBorderNumber());
        borderLabel_->setVisible(state_.showsBorderNumber());
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &GuestCardDialog::save);
    connect(open, &QPushButton::clicked, this, &GuestCardDialog::openKnown);
}

// Used for the first fill and again when a known guest replaces the typed one, which is why the
// window title is set here too. On the second use the identity type handler is connected, so a
// change of type also writes the shown code back to state_.
void GuestCardDialog::showFields() {
    setWindowTitle(t(state_.title()));
    name_->setText(qs(state_.name));
    nameEn_->setText(qs(state_.nameEn));
    selectData(idType_, qs(state_.idType));
    idNo_->setText(qs(state_.idNo));
    selectData(nationality_, qs(state_.shownNationality()));
    birth_->setText(qs(state_.birthDate));
    selectData(gender_, qs(state_.gender));
    mobile_->setText(qs(state_.mobile));
    email_->setText(qs(state_.email));
    border_->setText(qs(state_.borderNo));
    notes_->setText(qs(state_.notes));
    vip_->setChecked(state_.vip);
    blacklist_->setChecked(state_.blacklisted);
    // Set here as well as in the handler, because selecting an entry that is already current sends
    // no signal.
    border_->setVisible(state_.showsBorderNumber());
    borderLabel_->setVisible(state_.showsBorderNumber());
}

// Copies the widgets into state_ before record() is taken from it. Text goes over as typed,
// without trimming or checking here.
void GuestCardDialog::readFields() {
    state_.name = text(name_);
    state_.nameEn = text(nameEn_);
    state_.idType = idType_->currentData().toString().toStdString();
    state_.idNo = text(idNo_);
    // shownNationality is what the list displays for the stored code, and the two can differ. The
    // comparison is therefore with the shown value, so that only a real choice by the user
    // replaces the stored one.
    const std::string shown = nationality_->currentData().toString().toStdString();
    // "أخرى" left as shown keeps a stored code the list does not offer.
    if (shown != state_.shownNationality()) state_.chooseNationality(shown);
    state_.birthDate = text(birth_);
    state_.gender = gender_->currentData().toString().toStdString();
    state_.mobile = text(mobile_);
    state_.email = text(email_);
    state_.borderNo = text(border_);
    state_.notes = text(notes_);
    state_.vip = vip_->isChecked();
    state_.blacklisted = blacklist_->isChecked();
}

// There are three outcomes: a saved id closes the card, an identity number held by another guest
// shows the box with that guest, and an answer with neither leaves the card open with its fields.
// The button stays off until the answer arrives, so a second press cannot start another save.
void GuestCardDialog::save() {
    readFields();
    save_->setEnabled(false);
    // The work can return only the saved id, so the holder of the number travels through this
    // shared value. Both the work and the callback own it, and it lives until the later of them is
    // done.
    auto taken = std::make_shared<std::optional<std::int64_t>>();
    auto work = [context = contextFor_(), record = state_.record(), taken] {
        return GuestCardState::save(context, record, *taken);
    };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<std::int64_t>)>([this, taken](std::optional<std::int64_t> id) {
                        save_->setEnabled(true);
                        // Assigned on each answer, empty or not, so a holder found by an earlier
                        // save is forgotten once a later one finds none.
                        state_.takenBy = *taken;
                        if (id) {
                            // Set before accept, because accept emits finished and the handler
                            // there reads savedId().
                            savedId_ = id;
                            accept();
                            return;
                        }
                        if (state_.takenBy) {
                            takenText_->setText(t("رقم الهوية " + state_.idNo + " مسجّل للنزيل " +
                                                  std::string("G") + std::to_string(*state_.takenBy)));
                            takenBox_->show();
                        }
                    }));
}

void GuestCardDialog::openKnown() {
    // takenBy is empty unless the last save met a number that is already held, and then there is
    // no card to open.
    if (!state_.takenBy) return;
    auto work = [context = contextFor_(), id = *state_.takenBy] { return DeskScreenActions::guest(context, id); };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<std::optional<HotelGuest>>)>(
                        [this](std::optional<std::optional<HotelGuest>> known) {
                            // The outer optional is empty when the work brought no answer, the
                            // inner one when it answered without a guest. Either way the typed
                            // fields and the box stay as they are.
                            if (!known || !*known) return;
                            // The known guest takes over the state, and showFields then overwrites
                            // what had been typed in the card.
                            state_.openGuest(**known);
                            takenBox_->hide();
                            showFields();
                        }));
}

void openGuestCard(QWidget* context, HotelContextSource contextFor, std::optional<HotelGuest> guest,
                   const std::string& prefilledName, std::function<void(std::optional<std::int64_t>)> then) {
    // The card opens over the window that holds the given widget, or without a parent when that
    // widget is null. The call does not wait: the caller learns the result through then.
    auto* dialog = new GuestCardDialog(std::move(contextFor), std::move(guest), prefilledName,
                                       context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes for a save and for a cancel alike, and savedId_ is set only on the saved
    // path, so a cancelled card has no id to report. Deletion on close is deferred to the event
    // loop, which leaves the dialog readable here.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, then = std::move(then)](int) {
        if (then) then(dialog->savedId());
    });
    dialog->open();
}

// ----- the group booking

GroupBookingDialog::GroupBookingDialog(HotelContextSource contextFor, QWidget* parent)
    : QDialog(parent), contextFor_(std::move(contextFor)), state_(contextFor_().allowed("hotel.rates")) {
    // The initialisers call the member contextFor_ and not the parameter, which has already been
    // moved from. This needs contextFor_ to be declared before state_ in the class.
    setObjectName(QStringLiteral("GroupBookingDialog"));
    makeDeskDialog(this, GroupBookingState::title());
    auto* col = new QVBoxLayout(this);
    loadingBar_ = new QProgressBar(this);
    // An equal minimum and maximum make the bar a busy sign without a percentage.
    loadingBar_->setRange(0, 0);
    col->addWidget(loadingBar_);
    form_ = new QWidget(this);
    // Stays hidden until the load has filled the companies and the lines; if the load brings
    // nothing, the form is not shown.
    form_->hide();
    col->addWidget(form_);
    auto* form = new QFormLayout(form_);
    name_ = new QLineEdit(form_);
    name_->setObjectName(QStringLiteral("groupName"));
    form->addRow(t("اسم المجموعة"), name_);
    responsible_ = new QPushButton(t(state_.responsibleText()), form_);
    form->addRow(QString(), responsible_);
    company_ = new QComboBox(form_);
    form->addRow(t("الشركة"), company_);
    arrival_ = dateField(form_);
    form->addRow(t("الوصول"), arrival_);
    departure_ = dateField(form_);
    form->addRow(t("المغادرة"), departure_);
    cutoff_ = new QLineEdit(form_);
    cutoff_->setPlaceholderText(QStringLiteral("yyyy-MM-dd"));
    form->addRow(t("آخر تأكيد"), cutoff_);
    // Left empty here, since the number of lines is known only after the load; applyLoad gives it
    // its layout and rows.
    linesBox_ = new QWidget(form_);
    form->addRow(linesBox_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(t("إلغاء"), this);
    auto* create = new QPushButton(t("إنشاء"), this);
    create->setObjectName(QStringLiteral("create"));
    buttons->addWidget(cancel);
    buttons->addWidget(create);
    col->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(create, &QPushButton::clicked, this, &GroupBookingDialog::create);
    connect(responsible_, &QPushButton::clicked, this, &GroupBookingDialog::chooseResponsible);
    connect(arrival_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        // showCounts also sets the dates, and without this test each redraw would be taken for a
        // user's choice and start another count.
        if (syncing_) return;
        refreshCounts(state_.setArrival(isoText(d).toStdString()));
    });
    connect(departure_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (syncing_) return;
        refreshCounts(state_.setDeparture(isoText(d).toStdString()));
    });

    auto work = [context = contextFor_()] { return GroupBookingState::load(context); };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<GroupBookingLoad>)>([this](std::optional<GroupBookingLoad> load) {
                        if (!load) return;
                        state_.applyLoad(std::move(*load));
                        applyLoad();
                    }));
}

// Meant to run once for a dialog: it appends to the company list and the field vectors and gives
// linesBox_ its layout, so a second run would double the entries.
void GroupBookingDialog::applyLoad() {
    syncing_ = true;
    company_->addItem(QStringLiteral("—"), QVariant());
    for (const Row& c : state_.companies()) company_->addItem(qs(c.text("name")), idData(c["id"].intValue()));
    auto* grid = new QFormLayout(linesBox_);
    for (const GroupBookingState::Line& line : state_.lines) {
        auto* label = new QLabel(linesBox_);
        auto* rooms = new QLineEdit(qs(line.roomsText), linesBox_);
        auto* rate = new QLineEdit(qs(line.rateText), linesBox_);
        rate->setReadOnly(!state_.rateEditable());
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(t("عدد الغرف"), linesBox_));
        row->addWidget(rooms);
        row->addWidget(new QLabel(t(nightlyRateCaption(hotelRatesIncludeVat(contextFor_()))), linesBox_));
        row->addWidget(rate);
        grid->addRow(label, row);
        // The three vectors run parallel to state_.lines: index i is the same line in all of them.
        // showCounts and create rely on this, so lines must keep its order and length from here
        // on.
        lineLabels_.push_back(label);
        roomsFields_.push_back(rooms);
        rateFields_.push_back(rate);
    }
    // Cleared before showCounts, which raises and clears the flag itself. Called inside a guarded
    // stretch, it would end the guard too early.
    syncing_ = false;
    showCounts();
    loadingBar_->hide();
    form_->show();
    name_->setFocus();
}

void GroupBookingDialog::showCounts() {
    syncing_ = true;
    showDay(arrival_, isoDate(state_.arrival()));
    // The minimum goes first, because a date edit holds its value within its limits. If the stay
    // moves from the 10th to the 5th with departure on the 6th, an old minimum of the 11th would
    // refuse that day. Changing the minimum can itself move the date, hence the guard around the
    // whole method.
    departure_->setMinimumDate(isoDate(state_.departureMinimum()));
    showDay(departure_, isoDate(state_.departure()));
    for (std::size_t i = 0; i < lineLabels_.size(); ++i) lineLabels_[i]->setText(t(state_.lineText(state_.lines[i])));
    syncing_ = false;
}

// Shows the new dates at once from state_ and then asks for the free rooms of that stay. Two quick
// date changes can have two counts under way, so the ticket's sequence goes back with the answer
// and the labels are redrawn only if applyCounts accepts it.
void GroupBookingDialog::refreshCounts(const GroupBookingState::CountTicket& ticket) {
    showCounts();
    auto work = [context = contextFor_(), ticket] { return GroupBookingState::countFree(context, ticket); };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<std::map<std::int64_t, std::int64_t>>)>(
                        [this, sequence = ticket.sequence](std::optional<std::map<std::int64_t, std::int64_t>> counts) {
                            if (counts && state_.applyCounts(sequence, std::move(*counts))) showCounts();
                        }));
}

void GroupBookingDialog::chooseResponsible() {
    // Always a new card, prefilled with the group's name; a known number offers that guest's card.
    openGuestCard(this, contextFor_, std::nullopt, text(name_), [this](std::optional<std::int64_t> id) {
        // A cancelled card has no id, and the responsible guest chosen before it stays.
        if (!id) return;
        // The card hands back only an id, so the guest is read again and the button shows the
        // guest as stored.
        auto work = [context = contextFor_(), id = *id] { return DeskScreenActions::guest(context, id); };
        runWithFeedback(this, std::move(work), {},
                        std::function<void(std::optional<std::optional<HotelGuest>>)>(
                            [this](std::optional<std::optional<HotelGuest>> guest) {
                                if (!guest || !*guest) return;
                                state_.responsible = **guest;
                                responsible_->setText(qs(state_.responsibleText()));
                            }));
    });
}

void GroupBookingDialog::create() {
    const bool arrivalRefused = takeTypedDateRefusal(arrival_);
    // The arrival was asked on its own line and the departure comes first here, so
    // short-circuiting skips neither call. With both dates refused, both refusals are taken in
    // this one press instead of one being left for the next.
    if (takeTypedDateRefusal(departure_) || arrivalRefused) return;
    // The name, last confirmation day, company and line texts are collected only now; the two
    // dates already reached state_ through their handlers.
    state_.name = text(name_);
    state_.cutoffDate = text(cutoff_);
    state_.partnerId = chosenId(company_);
    for (std::size_t i = 0; i < state_.lines.size(); ++i) {
        state_.lines[i].roomsText = text(roomsFields_[i]);
        state_.lines[i].rateText = text(rateFields_[i]);
    }
    // Checked after the fields are collected and before any work starts; a refusal is shown as a
    // toast and the dialog stays open with its values.
    if (auto refusal = state_.createRefusal()) {
        showToast(this, tesvar::tr(*refusal), true);
        return;
    }
    // The request is captured by value, so typing that goes on during the work does not change
    // what is being created.
    auto work = [context = contextFor_(), request = state_.request()] { return GroupBookingState::create(context, request); };
    runWithFeedback(this, std::move(work), tesvar::tr(kGroupCreated),
                    std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t> id) {
                        if (!id) return;
                        // As with the guest card, the id has to be in place before accept sends
                        // finished.
                        savedId_ = id;
                        accept();
                    }));
}

void showGroupBookingDialog(QWidget* context, HotelContextSource contextFor,
                            std::function<void(std::optional<std::int64_t>)> then) {
    // Follows the pattern of openGuestCard: the dialog deletes itself after closing, and then is
    // called for both outcomes, with an id only after a creation.
    auto* dialog = new GroupBookingDialog(std::move(contextFor), context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, then = std::move(then)](int) {
        if (then) then(dialog->savedId());
    });
    dialog->open();
}

// ----- the reservation editor

ReservationEditorDialog::ReservationEditorDialog(HotelContextSource contextFor, bool walkIn,
                                                 std::optional<Reservation> edited, std::optional<HotelRoom> presetRoom,
                                                 QWidget* parent, std::shared_ptr<HotelGuestReporting> reporting)
    : QDialog(parent), contextFor_(std::move(contextFor)), reporting_(std::move(reporting)),
      state_(std::move(edited), std::move(presetRoom), walkIn, contextFor_().clock.todayDate(),
             contextFor_().allowed("hotel.rates")) {
    // As in the group booking, state_ is built from the moved-in contextFor_, here asked for
    // today's date and the rates right. The constructor lays out the form hidden, connects it, and
    // starts the load that fills and shows it.
    setObjectName(QStringLiteral("ReservationEditorDialog"));
    makeDeskDialog(this, state_.title());
    setWindowTitle(t(state_.title()));
    auto* col = new QVBoxLayout(this);
    auto* heading = new QLabel(t(state_.title()), this);
    QFont big = heading->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.25);
    heading->setFont(big);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(qs(moduleColorText(AppModule::hotel))));
    col->addWidget(heading);
    loadingBar_ = new QProgressBar(this);
    loadingBar_->setRange(0, 0);
    col->addWidget(loadingBar_);
    // The form scrolls between the heading and the buttons, so «حفظ» stays on a short screen.
    formScroll_ = new QScrollArea(this);
    formScroll_->setObjectName(QStringLiteral("formScroll"));
    formScroll_->setWidgetResizable(true);
    formScroll_->setFrameShape(QFrame::NoFrame);
    // With no sideways scrolling a form wider than its view would be cut, which is why growToForm
    // also adjusts the width.
    formScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    formScroll_->hide();
    // Created without a parent because setWidget hands it to the scroll area, which then owns it.
    form_ = new QWidget;
    formScroll_->setWidget(form_);
    col->addWidget(formScroll_, 1);
    auto* form = new QFormLayout(form_);

    // The guest: the search while none is chosen, else its line.
    searchBox_ = new QWidget(form_);
    auto* searchCol = new QVBoxLayout(searchBox_);
    searchCol->setContentsMargins(0, 0, 0, 0);
    auto* searchRow = new QHBoxLayout;
    search_ = new QLineEdit(searchBox_);
    search_->setObjectName(QStringLiteral("guestSearch"));
    search_->setPlaceholderText(t("ابحث بالاسم أو الجوال أو الهوية"));
    // The hint whole, in either language.
    search_->setMinimumWidth(search_->fontMetrics().horizontalAdvance(search_->placeholderText()) + 24);
    auto* newGuest = new QPushButton(t("نزيل جديد"), searchBox_);
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(newGuest);
    searchCol->addLayout(searchRow);
    results_ = new QListWidget(searchBox_);
    results_->setObjectName(QStringLiteral("guestResults"));
    // A long list of matches scrolls within this height instead of pushing the stay's fields down.
    results_->setMaximumHeight(150);
    searchCol->addWidget(results_);
    chosenBox_ = new QWidget(form_);
    auto* chosenRow = new QHBoxLayout(chosenBox_);
    chosenRow->setContentsMargins(0, 0, 0, 0);
    // redraw casts this button back to GuestLineButton without a check, so it has to stay of that
    // class.
    guestLine_ = new GuestLineButton(chosenBox_);
    guestLine_->setObjectName(QStringLiteral("guestLine"));
    guestLine_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* editCard = new QPushButton(t("تعديل البطاقة"), chosenBox_);
    chosenRow->addWidget(guestLine_, 1);
    chosenRow->addWidget(editCard);
    auto* guestBox = new QWidget(form_);
    auto* guestCol = new QVBoxLayout(guestBox);
    guestCol->setContentsMargins(0, 0, 0, 0);
    guestCol->addWidget(searchBox_);
    guestCol->addWidget(chosenBox_);
    form->addRow(t("النزيل"), guestBox);

    arrival_ = dateField(form_);
    arrival_->setObjectName(QStringLiteral("arrival"));
    arrivalLabel_ = new QLabel(t("الوصول"), form_);
    form->addRow(arrivalLabel_, arrival_);
    departure_ = dateField(form_);
    departure_->setObjectName(QStringLiteral("departure"));
    nights_ = new QLabel(form_);
    nights_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(qs(moduleColorText(AppModule::hotel))));
    auto* departureRow = new QHBoxLayout;
    departureRow->addWidget(departure_, 1);
    departureRow->addWidget(nights_);
    form->addRow(t("المغادرة"), departureRow);

    // value and minus are references to members, which redraw later needs for the number and for
    // disabling the button at its lower limit; the plus button is not kept because nothing
    // disables it. The click handlers copy onMinus and onPlus, since they live longer than this
    // helper.
    auto counter = [&](const char* label, QLabel*& value, QPushButton*& minus, auto onMinus, auto onPlus) {
        auto* row = new QHBoxLayout;
        minus = new QPushButton(QStringLiteral("−"), form_);
        auto* plus = new QPushButton(QStringLiteral("+"), form_);
        value = new QLabel(form_);
        value->setAlignment(Qt::AlignCenter);
        row->addWidget(minus);
        row->addWidget(value);
        row->addWidget(plus);
        row->addStretch();
        form->addRow(t(label), row);
        connect(minus, &QPushButton::clicked, this, [this, onMinus] { onMinus(); redraw(); });
        connect(plus, &QPushButton::clicked, this, [this, onPlus] { onPlus(); redraw(); });
    };
    counter("بالغون", adults_, adultsMinus_, [this] { state_.decrementAdults(); }, [this] { state_.incrementAdults(); });
    counter("أطفال", children_, childrenMinus_, [this] { state_.decrementChildren(); },
            [this] { state_.incrementChildren(); });

    type_ = new QComboBox(form_);
    // Types and rooms stay empty here and are refilled by each redraw, while rate plans and
    // companies are filled once, by the load.
    type_->setObjectName(QStringLiteral("roomType"));
    form->addRow(t("نوع الغرفة"), type_);
    room_ = new QComboBox(form_);
    room_->setObjectName(QStringLiteral("room"));
    form->addRow(t("الغرفة"), room_);
    plan_ = new QComboBox(form_);
    form->addRow(t("كود السعر"), plan_);
    rate_ = new QLineEdit(form_);
    rate_->setObjectName(QStringLiteral("rate"));
    rate_->setReadOnly(!state_.rateEditable());
    form->addRow(t(nightlyRateCaption(hotelRatesIncludeVat(contextFor_()))), rate_);
    summary_ = new QLabel(form_);
    summary_->setObjectName(QStringLiteral("summary"));
    form->addRow(summary_);
    company_ = new QComboBox(form_);
    form->addRow(t("الشركة (يُفتح لها حساب)"), company_);
    source_ = new QComboBox(form_);
    fillCodes(source_, HotelCodeTable::bookingSource);
    form->addRow(t("المصدر"), source_);
    depositBox_ = new QWidget(form_);
    auto* depositRow = new QHBoxLayout(depositBox_);
    depositRow->setContentsMargins(0, 0, 0, 0);
    depositLabel_ = new QLabel(t(state_.depositLabel()), depositBox_);
    deposit_ = new QLineEdit(depositBox_);
    deposit_->setObjectName(QStringLiteral("deposit"));
    method_ = new QComboBox(depositBox_);
    fillCodes(method_, HotelCodeTable::paymentMethod);
    depositRow->addWidget(depositLabel_);
    depositRow->addWidget(deposit_, 1);
    depositRow->addWidget(new QLabel(t("طريقة الدفع"), depositBox_));
    depositRow->addWidget(method_);
    form->addRow(depositBox_);
    notes_ = new QLineEdit(form_);
    form->addRow(t("ملاحظات"), notes_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(t("إلغاء"), this);
    saveCheckIn_ = new QPushButton(t(kEditorSaveAndCheckIn), this);
    saveCheckIn_->setObjectName(QStringLiteral("saveAndCheckIn"));
    main_ = new QPushButton(t(state_.mainButtonText()), this);
    main_->setObjectName(QStringLiteral("save"));
    main_->setAutoDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(saveCheckIn_);
    buttons->addWidget(main_);
    col->addLayout(buttons);
    fitDialogToScreen(this);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The lambda fixes the argument. Connected directly, save(bool) would receive the checked flag
    // that clicked carries.
    connect(main_, &QPushButton::clicked, this, [this] { save(false); });
    connect(saveCheckIn_, &QPushButton::clicked, this, [this] { save(true); });
    connect(newGuest, &QPushButton::clicked, this, &ReservationEditorDialog::newGuest);
    connect(editCard, &QPushButton::clicked, this, &ReservationEditorDialog::editGuest);
    // textEdited reports typing but not setText, so the text fields need no syncing_ test when
    // redraw writes to them.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& s) { search(s.toStdString()); });
    auto chooseResult = [this](QListWidgetItem* item) {
        // A copy taken before chooseGuest, so the guest passed on does not depend on what that
        // call does to the results. redraw fills the list in the order of shownResults, so the row
        // number is also the index; a row outside it is ignored.
        const auto shown = state_.shownResults();
        const int at = results_->row(item);
        if (at < 0 || at >= static_cast<int>(shown.size())) return;
        state_.chooseGuest(shown[static_cast<std::size_t>(at)]);
        redraw();
        // The arrival field is hidden when the state does not show it, and the focus then goes to
        // the departure.
        arrival_->isVisible() ? arrival_->setFocus() : departure_->setFocus();
    };
    connect(results_, &QListWidget::itemActivated, this, chooseResult);
    connect(results_, &QListWidget::itemClicked, this, chooseResult);
    connect(guestLine_, &QPushButton::clicked, this, [this] {
        // A click on the chosen guest's line gives the guest up and brings the search back; redraw
        // disables the line when the state does not allow that.
        state_.clearGuest();
        redraw();
    });
    connect(arrival_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        // The setter stores the day and returns the ticket for its quote, so the state is already
        // changed when quote redraws.
        if (!syncing_ && d.isValid()) quote(state_.setArrival(isoText(d).toStdString()));
    });
    connect(departure_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (!syncing_ && d.isValid()) quote(state_.setDeparture(isoText(d).toStdString()));
    });
    connect(type_, &QComboBox::currentIndexChanged, this, [this] {
        // redraw clears and refills this box, which sends index changes of its own. Without the
        // test each redraw would ask for a quote, and the quote would redraw again.
        if (!syncing_) quote(state_.chooseRoomType(chosenId(type_)));
    });
    connect(plan_, &QComboBox::currentIndexChanged, this, [this] {
        if (!syncing_) quote(state_.chooseRatePlan(chosenId(plan_)));
    });
    connect(room_, &QComboBox::currentIndexChanged, this, [this] {
        if (syncing_) return;
        // Picking a room only updates the state and the form; unlike the type and the rate plan it
        // asks for no new quote.
        state_.chooseRoom(chosenId(room_));
        redraw();
    });
    connect(rate_, &QLineEdit::textEdited, this, [this](const QString& s) {
        // Redrawn on each keystroke so the summary follows the typed rate.
        state_.typeRate(s.toStdString());
        redraw();
    });
    connect(company_, &QComboBox::currentIndexChanged, this, [this] {
        // The company, like the source, payment method, deposit and notes below, is only recorded.
        // None of these handlers redraws the form or asks for a quote.
        if (!syncing_) state_.chooseCompany(chosenId(company_));
    });
    connect(source_, &QComboBox::currentIndexChanged, this, [this] {
        if (!syncing_) state_.setSource(source_->currentData().toString().toStdString());
    });
    connect(method_, &QComboBox::currentIndexChanged, this, [this] {
        if (!syncing_) state_.paymentMethod = method_->currentData().toString().toStdString();
    });
    connect(deposit_, &QLineEdit::textEdited, this, [this](const QString& s) { state_.depositText = s.toStdString(); });
    connect(notes_, &QLineEdit::textEdited, this, [this](const QString& s) { state_.setNotes(s.toStdString()); });

    // pending_ goes up before each load, quote, search and save of this dialog and down first
    // thing in its callback. The decrement has to come before the tests on the answer, or a failed
    // work would leave the count too high.
    ++pending_;
    auto work = [context = contextFor_(), form = state_.loadRequest()] { return ReservationEditorState::load(context, form); };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<ReservationEditorForm>)>([this](std::optional<ReservationEditorForm> f) {
                        --pending_;
                        if (!f) return;
                        state_.applyLoad(std::move(*f));
                        // Adding the first entry to an empty box makes it current and sends an
                        // index change, which would otherwise be stored as the user's choice and,
                        // for the plan, start a quote.
                        syncing_ = true;
                        for (const Row& p : state_.form().ratePlans) plan_->addItem(qs(p.text("name")), idData(p["id"].intValue()));
                        company_->addItem(t(kEditorNoCompany), QVariant());
                        for (const Row& c : state_.form().companies) company_->addItem(qs(c.text("name")), idData(c["id"].intValue()));
                        syncing_ = false;
                        loadingBar_->hide();
                        formScroll_->show();
                        redraw();
                        // Measured after redraw, which decides which rows are visible and so how
                        // large the form is.
                        growToForm(this, formScroll_);
                        // A reservation being edited may already have its guest, and then the
                        // search is hidden and cannot take the focus.
                        if (!state_.guest()) search_->setFocus();
                    }));
}

// The first redraw shows the user's choice at once; the second comes only with an answer that
// applyQuote accepts for this sequence. The work gets the ticket's form, so it prices the choice
// made at that moment even if the form changes meanwhile.
void ReservationEditorDialog::quote(const ReservationEditorState::QuoteTicket& ticket) {
    redraw();
    ++pending_;
    auto work = [context = contextFor_(), form = ticket.form] { return ReservationEditorState::quote(context, form); };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<ReservationEditorForm>)>(
                        [this, sequence = ticket.sequence](std::optional<ReservationEditorForm> quoted) {
                            --pending_;
                            if (quoted && state_.applyQuote(sequence, *quoted)) redraw();
                        }));
}

// Runs for each edit of the search text and does not redraw first, so the earlier matches stay
// visible until an answer is accepted. The answer for "ah" may arrive after the one for "ahmad";
// the sequence lets applySearch tell them apart.
void ReservationEditorDialog::search(const std::string& text) {
    const auto ticket = state_.setSearchText(text);
    ++pending_;
    auto work = [context = contextFor_(), text = ticket.text] { return ReservationEditorState::searchGuests(context, text); };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<std::vector<HotelGuest>>)>(
                        [this, sequence = ticket.sequence](std::optional<std::vector<HotelGuest>> found) {
                            --pending_;
                            if (found && state_.applySearch(sequence, std::move(*found))) redraw();
                        }));
}

// Rebuilt on each redraw because the entry text comes from the state and may change with a quote.
// The caller must hold syncing_, since clear and addItem both send index changes.
void ReservationEditorDialog::fillTypes() {
    type_->clear();
    for (const RoomType& type : state_.form().roomTypes) type_->addItem(qs(tesvar::tr(state_.typeEntryText(type))), idData(*type.id));
    selectData(type_, state_.form().roomTypeId ? idData(*state_.form().roomTypeId) : QVariant());
}

void ReservationEditorDialog::fillRooms() {
    room_->clear();
    // The first entry carries no id, so chosenId reads it as no room.
    room_->addItem(t(kEditorNoRoomYet), QVariant());
    for (const HotelRoom& room : state_.form().freeRooms)
        room_->addItem(qs(tesvar::tr(ReservationEditorState::roomEntryText(room))), idData(*room.id));
    // A room missing from the free rooms gives -1 and the box shows the "no room yet" entry, as it
    // does when no room is set.
    const int at = state_.form().roomId ? room_->findData(idData(*state_.form().roomId)) : 0;
    room_->setCurrentIndex(at < 0 ? 0 : at);
}

// Brings every widget but the deposit text in line with state_. Before the load has been applied
// there is no form to show, and the call does nothing. It must not be called with syncing_ already
// held, because it clears the flag at its end.
void ReservationEditorDialog::redraw() {
    if (state_.loading()) return;
    syncing_ = true;
    const ReservationEditorForm& f = state_.form();
    const bool chosen = state_.guest().has_value();
    // The search with its results is wider and taller than the chosen guest's line: the dialog, sized for
    // the one, grows for the other rather than cutting the form under a scroll bar.
    const bool guestRowChanged = formScroll_->isVisible() && searchBox_->isVisibleTo(form_) == chosen;
    searchBox_->setVisible(!chosen);
    chosenBox_->setVisible(chosen);
    if (chosen) {
        const HotelGuest& g = *state_.guest();
        auto* line = static_cast<GuestLineButton*>(guestLine_);
        line->setGuestIcon(kitIcon(g.vip ? "user-shield" : "user"));
        // After the icon, because this call cuts the name to the room the icon leaves.
        line->setFullText(qs(tesvar::tr(state_.guestLine())));
        guestLine_->setEnabled(state_.canClearGuest());
    }
    results_->clear();
    for (const HotelGuest& g : state_.shownResults()) {
        // Passing results_ as the parent also appends the item, which keeps the rows in the order
        // chooseResult counts on. A missing identity number or mobile becomes an empty piece of
        // the second line.
        auto* item = new QListWidgetItem(qs(g.name + "\n" + g.id_no.value_or("") + "  " + g.mobile.value_or("")), results_);
        item->setIcon(g.blacklisted ? kitIcon("alert-circle", QColor(0xF4, 0x43, 0x36)) : kitIcon("user"));
    }
    // Clearing the list drops its current row, so the first match is made current again.
    if (results_->count() > 0 && results_->currentRow() < 0) results_->setCurrentRow(0);

    arrivalLabel_->setVisible(state_.showsArrival());
    arrival_->setVisible(state_.showsArrival());
    // Without a minimum from the state the field keeps the limit it has.
    if (auto minimum = state_.arrivalMinimum()) arrival_->setMinimumDate(isoDate(*minimum));
    // A day being typed stays as it is: the quote that answers its first digits redraws the form.
    showDay(arrival_, isoDate(f.arrival));
    // Set before the departure is shown, for the same reason as in the group booking: a date edit
    // keeps its value within its limits.
    departure_->setMinimumDate(isoDate(state_.departureMinimum()));
    showDay(departure_, isoDate(f.departure));
    nights_->setText(t(state_.nightsText()));
    adults_->setText(QString::number(f.adults));
    children_->setText(QString::number(f.children));
    adultsMinus_->setEnabled(state_.canDecrementAdults());
    childrenMinus_->setEnabled(state_.canDecrementChildren());
    const bool typeHadFocus = type_->hasFocus();
    fillTypes();
    fillRooms();
    if (typeHadFocus) type_->setFocus();
    selectData(plan_, f.ratePlanId ? idData(*f.ratePlanId) : QVariant());
    // setText moves the cursor to the end, and this method also runs on each typed character.
    // Writing only a differing text lets the user edit in the middle of the rate; the notes below
    // are treated the same way.
    if (rate_->text().toStdString() != state_.rateText()) rate_->setText(qs(state_.rateText()));
    summary_->setText(t(state_.summaryText(hotelRatesIncludeVat(contextFor_()))));
    selectData(company_, f.partnerId ? idData(*f.partnerId) : QVariant());
    selectData(source_, qs(f.source));
    depositBox_->setVisible(state_.showsDeposit());
    selectData(method_, qs(state_.paymentMethod));
    if (notes_->text().toStdString() != f.notes) notes_->setText(qs(f.notes));
    saveCheckIn_->setVisible(state_.showsSaveAndCheckIn());
    // Both save buttons follow saving_, so the redraw that starts a save turns them off and the
    // one after a failure turns them on.
    main_->setEnabled(!saving_);
    saveCheckIn_->setEnabled(!saving_);
    syncing_ = false;
    // Left to the end, when the rows have their final visibility and the size hint counts the new
    // one.
    if (guestRowChanged) growToForm(this, formScroll_);
}

void ReservationEditorDialog::save(bool checkIn) {
    if (saving_) return;
    // A day typed and refused as the save was pressed: its message is shown and the stay is not saved on
    // the day the field went back to.
    const bool arrivalRefused = takeTypedDateRefusal(arrival_);
    // Both fields are asked in any case, as in the group booking: the departure call stands first
    // so that an arrival refusal cannot skip it.
    if (takeTypedDateRefusal(departure_) || arrivalRefused) return;
    if (auto refusal = state_.saveRefusal()) {
        showToast(this, tesvar::tr(*refusal), true);
        return;
    }
    // Raised before the redraw, which reads it to disable the buttons. From here until the
    // callback a further call returns at its first line.
    saving_ = true;
    ++pending_;
    redraw();
    // Shared with the work, which can note what it has done while it runs. The callback needs this
    // even when the save fails and returns nothing.
    auto progress = std::make_shared<ReservationEditorProgress>();
    // The button's wish counts only while the state still offers a check-in with the save.
    const bool andCheckIn = checkIn && state_.showsSaveAndCheckIn();
    auto work = [context = contextFor_(), request = state_.saveRequest(andCheckIn), progress, reporting = reporting_] {
        return ReservationEditorState::save(context, request, *progress, reporting);
    };
    runWithFeedback(this, std::move(work), tesvar::tr(state_.successText(andCheckIn)),
                    std::function<void(std::optional<ReservationEditorSaved>)>(
                        [this, progress](std::optional<ReservationEditorSaved> saved) {
                            --pending_;
                            saving_ = false;
                            // Applied before the result is tested, so what a failed save had
                            // recorded reaches the state before the user presses again.
                            state_.applyProgress(*progress);
                            if (!saved) {
                                redraw();
                                return;
                            }
                            if (!saved->alerts.empty()) {
                                std::string joined;
                                // Alerts become one line with a separator between them: "A" and
                                // "B" give "A · B", and a single alert stays as it is.
                                for (const std::string& a : saved->alerts) joined += (joined.empty() ? "" : " · ") + a;
                                // Shown on the parent when there is one, because this dialog
                                // closes a moment later and would take the toast with it.
                                showToast(parentWidget() ? parentWidget() : this, joined);
                            }
                            savedId_ = saved->id;
                            accept();
                        }));
}

void ReservationEditorDialog::newGuest() {
    // What was typed in the search becomes the name on the new card; a search text of spaces gives
    // an empty name.
    const std::string name = trimmedOrNull(text(search_)).value_or("");
    openGuestCard(this, contextFor_, std::nullopt, name, [this](std::optional<std::int64_t> id) {
        if (!id) return;
        auto work = [context = contextFor_(), id = *id] { return DeskScreenActions::guest(context, id); };
        runWithFeedback(this, std::move(work), {},
                        std::function<void(std::optional<std::optional<HotelGuest>>)>(
                            [this](std::optional<std::optional<HotelGuest>> guest) {
                                // The guest is read again by id, as in the group booking, and
                                // becomes the chosen one. If the read brings nothing, the earlier
                                // choice stays and the redraw changes nothing of it.
                                if (guest && *guest) state_.chooseGuest(**guest);
                                redraw();
                            }));
    });
}

void ReservationEditorDialog::editGuest() {
    if (!state_.guest()) return;
    // The card is given the guest itself instead of a name, so it opens with the current values.
    // After a save the guest is read and chosen again, which puts the changed name on the guest
    // line; a cancel leaves it alone.
    openGuestCard(this, contextFor_, state_.guest(), {}, [this](std::optional<std::int64_t> id) {
        if (!id) return;
        auto work = [context = contextFor_(), id = *id] { return DeskScreenActions::guest(context, id); };
        runWithFeedback(this, std::move(work), {},
                        std::function<void(std::optional<std::optional<HotelGuest>>)>(
                            [this](std::optional<std::optional<HotelGuest>> guest) {
                                if (guest && *guest) state_.chooseGuest(**guest);
                                redraw();
                            }));
    });
}

void showReservationEditor(QWidget* context, HotelContextSource contextFor, bool walkIn,
                           std::optional<Reservation> edited, std::optional<HotelRoom> presetRoom,
                           std::function<void(std::optional<std::int64_t>)> then) {
    // Leaves the reporting argument to the constructor's default. edited and presetRoom may both
    // be empty, for a new stay with no room picked yet.
    auto* dialog = new ReservationEditorDialog(std::move(contextFor), walkIn, std::move(edited), std::move(presetRoom),
                                               context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // As with the other two dialogs, then also runs after a cancel, without an id, so a caller
    // should test the id before using it.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, then = std::move(then)](int) {
        if (then) then(dialog->savedId());
    });
    dialog->open();
}

}  // namespace tesvar
