/*
 * Runs the reception's appointment book: a page shows one doctor's day, and a separate dialog
 * books a given patient into a free time. Both keep their data in a state object and rebuild their
 * widgets from it. A change goes into the state first, a copy of the state then travels to a
 * background job, and the callback applies the answer and redraws. After a booking, a reschedule
 * or a status change the page reads the day again instead of patching its cards. The job counters
 * rise before a job starts and fall at the top of its callback, so they must stay paired.
 */
#include "health/reception/screens/appointments_screen.h"
#include "health/visits/screens/visit_screens.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/state/status_colors.h"
#include "core/text/translation.h"
#include "health/clinic/patient_store.h"
#include "health/clinic/screens/patient_screens.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kReceptionAccent(0x00, 0x83, 0x8F);

// QString::fromStdString and toStdString both use UTF-8, so Arabic text survives the trip between
// the states and the widgets.
QString rq(const std::string& text) { return QString::fromStdString(text); }
std::string rs(const QString& text) { return text.toStdString(); }

// None means the dialog was cancelled, while an empty string means it was accepted without notes.
// bookSlot stops on the first and books on the second, so the two must stay distinct.
std::optional<std::string> defaultBookingNotes(QWidget* parent, const std::string& title, const std::string& line) {
    BookingNotesDialog dialog(title, line, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return rs(dialog.notesField()->text());
}

// Shows one button per free time and returns the time clicked. The click handlers hold references
// to the local dialog and result, which works because exec() does not return before the dialog is
// closed.
std::optional<std::string> defaultTimeChoice(QWidget* parent, const std::string& date, const std::vector<std::string>& times) {
    QDialog dialog(parent);
    dialog.setWindowTitle(rq(shownText("الموعد الجديد — " + date)));
    auto* flow = new FlowLayout(&dialog, 6, 6);
    std::optional<std::string> chosen;
    for (const std::string& t : times) {
        auto* chip = new QPushButton(rq(t));
        // The time is captured by value because the loop variable is gone by the time of the
        // click.
        QObject::connect(chip, &QPushButton::clicked, &dialog, [&dialog, &chosen, t] {
            chosen = t;
            dialog.accept();
        });
        flow->addWidget(chip);
    }
    // The result code of exec() is not needed: closing the dialog without a click leaves the
    // choice empty, which the caller reads as cancelled.
    dialog.exec();
    return chosen;
}

}  // namespace

// Describes the patient picker without opening it: where matches come from, how a row reads, and
// whether a new file may be created from it.
SearchPickerOptions<Patient> patientPickerOptions(const HealthContext& context,
                                                  std::function<std::optional<Patient>(const std::string&)> allowNew) {
    SearchPickerOptions<Patient> o;
    o.title = "اختيار مريض — بالاسم أو رقم الملف أو الهوية أو الجوال";
    // The context is copied into the loader because the picker calls it later, after this function
    // has returned.
    o.load = [context](const std::string& text) { return PatientListState::findFiles(context, text); };
    o.labelOf = [](const Patient& p) { return p.fileNo + " — " + p.name; };
    o.subtitleOf = [](const Patient& p) {
        std::string out;
        // Joins the parts that are present and puts the separator between two of them only. With
        // an identity number "12" and a mobile "34" the line is "12 · 34"; with the mobile missing
        // it is "12", and with both missing it is empty.
        for (const auto& part : {p.idNo, p.mobile}) {
            if (!part || part->empty()) continue;
            if (!out.empty()) out += " · ";
            out += *part;
        }
        return out;
    };
    o.accent = kReceptionAccent;
    // Without a callback both the caption and the handler stay unset, so a caller that passes none
    // gets a picker for existing files.
    if (allowNew) {
        o.newLabel = "ملف جديد";
        o.onNew = std::move(allowNew);
    }
    return o;
}

std::optional<Patient> pickPatient(QWidget* parent, const HealthContext& context,
                                   std::function<std::optional<Patient>(const std::string&)> allowNew) {
    return showSearchPicker(parent, patientPickerOptions(context, std::move(allowNew)));
}

// ----- BookingNotesDialog

BookingNotesDialog::BookingNotesDialog(const std::string& title, const std::string& line, QWidget* parent) : QDialog(parent) {
    setWindowTitle(rq(tesvar::tr(title)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kitLabel(LabelRole::value, rq(tesvar::tr(line))));
    notes_ = new QLineEdit;
    notes_->setPlaceholderText(trq("ملاحظات"));
    layout->addWidget(notes_);
    const DialogButtonRow buttons = dialogButtonRow(this, "إلغاء", "احجز");
    layout->addLayout(buttons.layout);
    // Wide enough for the patient's name in the title beside the window's buttons, and for a line of notes.
    setMinimumWidth(std::max(360, QFontMetrics(font()).horizontalAdvance(windowTitle()) + 120));
}

// ----- AppointmentsScreen

AppointmentsScreen::AppointmentsScreen(HealthContext context, QWidget* parent) : QWidget(parent), state_(std::move(context)) {
    // The sender takes its gateway from the context before the default actions are set up;
    // sendReminders copies the whole sender when it runs.
    smsSender.gateway = state_.context().gateway;
    // These four members are called at the moment of use, so replacing one after construction
    // takes effect on the next action. The default here hands the text typed in the picker on to
    // the patient form when a new file is opened.
    choosePatient = [this] {
        const HealthContext c = state_.context();
        return pickPatient(this, c, [this, c](const std::string& typed) { return openPatientForm(this, c, std::nullopt, typed); });
    };
    askBookingNotes = [this](const std::string& title, const std::string& line) { return defaultBookingNotes(this, title, line); };
    // None means no date was picked, and the callers then leave the day or the appointment as it
    // is.
    chooseDate = [this](const std::string& current) -> std::optional<std::string> {
        const auto picked = pickDateText(this, rq(current));
        if (!picked) return std::nullopt;
        return rs(*picked);
    };
    chooseTime = [this](const std::string& date, const std::vector<std::string>& times) { return defaultTimeChoice(this, date, times); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* previous = new QToolButton;
    // The chevrons point along the reading direction: back is to the right in Arabic.
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    previous->setIcon(kitIcon(rtl ? "chevron-right" : "chevron-left"));
    previous->setToolTip(trq("اليوم السابق"));
    connect(previous, &QToolButton::clicked, this, [this] { stepDay(-1); });
    dateButton_ = new QPushButton;
    connect(dateButton_, &QPushButton::clicked, this, [this] {
        // A picked date goes through showDate, the same path other callers use, so the state
        // changes and the day is read again.
        if (const auto date = chooseDate(state_.date())) showDate(*date);
    });
    auto* next = new QToolButton;
    next->setIcon(kitIcon(rtl ? "chevron-left" : "chevron-right"));
    next->setToolTip(trq("اليوم التالي"));
    connect(next, &QToolButton::clicked, this, [this] { stepDay(1); });
    std::vector<QWidget*> actions{previous, dateButton_, next};
    // The button exists only with the booking right. Without it reminders_ stays null, so users of
    // reminderButton() must expect null.
    if (state_.mayBook()) {
        reminders_ = new QPushButton(kitIcon("send"), trq("تذكير مواعيد اليوم"));
        connect(reminders_, &QPushButton::clicked, this, [this] { sendReminders(); });
        actions.push_back(reminders_);
    }
    auto* doctorLabel = new QLabel(trq("الطبيب"));
    doctorBox_ = new QComboBox;
    doctorBox_->setFixedWidth(240);
    // The activated signal comes from a user's choice and not from setCurrentIndex. That matters
    // because draw() refills this box: a signal sent on programmatic changes would lead from
    // draw() to selectDoctor(), reload() and back to draw() without end.
    connect(doctorBox_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) selectDoctor(doctorBox_->itemData(index).toLongLong());
    });
    actions.push_back(doctorLabel);
    actions.push_back(doctorBox_);
    layout->addWidget(new PageHeaderBar("المواعيد", actions, kReceptionAccent));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget;
    body_ = new QVBoxLayout(host);
    scroll->setWidget(host);
    layout->addWidget(scroll, 1);
    // Drawn once before the doctors have been read, so the date button has its text and the page
    // is not blank while start() works in the background.
    draw();
    start();
}

// Reads the doctors first and the day second, because the day belongs to the selected doctor. The
// second read is started from the callback of the first, which fixes this order.
void AppointmentsScreen::start() {
    ++running_;
    // The job works on its own copy of the state, so later changes made in the widget do not reach
    // into a running read.
    std::function<std::vector<Doctor>()> work = [state = state_] { return state.readDoctors(); };
    runInBackground<std::vector<Doctor>>(this, std::move(work), [this](ActionOutcome<std::vector<Doctor>> outcome) {
        --running_;
        if (outcome.failure) showToast(this, outcome.failure->text, true);
        else state_.applyDoctors(std::move(*outcome.value));
        // Runs after a failure as well: the error is shown, and the day is still requested with
        // the doctors the state already holds.
        reload();
    });
}

// Reads the day for the doctor and date held by the state at the time of the call. Change the
// state before calling this, since the copy for the job is taken here.
void AppointmentsScreen::reload() {
    ++running_;
    std::function<AppointmentsDay()> work = [state = state_] { return state.readDay(); };
    runInBackground<AppointmentsDay>(this, std::move(work), [this](ActionOutcome<AppointmentsDay> outcome) {
        --running_;
        if (outcome.failure) showToast(this, outcome.failure->text, true);
        else state_.applyDay(std::move(*outcome.value));
        // Applying and drawing happen in the same callback, so the row numbers bound to the card
        // menus match the book they were drawn from. A failed read also redraws, from what the
        // state still holds.
        draw();
    });
}

void AppointmentsScreen::stepDay(int days) {
    // The state moves first; with the two lines swapped, reload() would copy the old date and read
    // the previous day again.
    state_.stepDay(days);
    reload();
}

void AppointmentsScreen::showDate(const std::string& date) {
    state_.setDate(date);
    reload();
}

void AppointmentsScreen::selectDoctor(std::int64_t id) {
    state_.selectDoctor(id);
    reload();
}

// Books a free time in three steps: patient, notes, then the background booking. Leaving either
// dialog ends the method with nothing written.
void AppointmentsScreen::bookSlot(const std::string& time) {
    // The chips are disabled without the booking right, but the right is tested here too because
    // the method is public. A doctor must be selected as well, since the title, the line and the
    // booking refer to one.
    if (!state_.mayBook() || !state_.selected()) return;
    const auto patient = choosePatient ? choosePatient() : std::nullopt;
    // A patient without an id cannot be booked: the id is what the booking job receives.
    if (!patient || !patient->id) return;
    const auto notes = askBookingNotes(state_.bookingTitle(patient->name), state_.bookingLine(time));
    // Tests for a missing value and not for empty text, so a booking with blank notes goes ahead.
    if (!notes) return;
    ++running_;
    runWithFeedback(
        this, [state = state_, id = *patient->id, time, n = *notes] { return state.book(id, time, n); }, tesvar::tr("تم الحجز"),
        std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t>) {
            --running_;
            // The day is read again whether or not an id came back, so after a refusal the free
            // times shown are also fresh.
            reload();
        }));
}

// Carries out one entry of a card's menu. The value names either one of two special actions,
// check-in or reschedule, or the status to set on the appointment.
void AppointmentsScreen::runMenuAction(std::size_t index, const std::string& value) {
    if (index >= state_.book().size()) return;
    // Taken by value because the steps below open dialogs and start jobs, during which a finished
    // reload can replace the book the index refers to.
    const Appointment appointment = state_.book()[index];
    const AppointmentMenuAct act = appointmentMenuAct(value);
    if (act == AppointmentMenuAct::checkIn) {
        // Check-in needs the full doctor record, which is looked up from the appointment; without
        // it there is nothing to pass on, so the user is told and nothing changes.
        const auto doctor = state_.doctorOf(appointment);
        if (!doctor) {
            showToast(this, tesvar::tr("الطبيب غير موجود"), true);
            return;
        }
        // The day is read again only when the check-in reports success; a cancelled one leaves the
        // page as it was.
        if (checkInPatient(this, state_.context(), *doctor, appointment.patientId, appointment.id)) reload();
        return;
    }
    if (act == AppointmentMenuAct::reschedule) {
        // The date picker opens on the appointment's present date. The new time is asked for
        // later, once the free times of the chosen date are known.
        const auto date = chooseDate(appointment.date);
        if (!date) return;
        ++running_;
        using Found = std::pair<std::optional<Doctor>, std::vector<std::string>>;
        // Looks up the doctor and the free times in one job. A missing doctor gives an empty list,
        // so the callback can treat both cases alike.
        std::function<Found()> work = [state = state_, appointment, d = *date] {
            auto doctor = state.doctorOf(appointment);
            std::vector<std::string> times;
            if (doctor) times = state.freeSlotsOf(*doctor, d);
            return Found{std::move(doctor), std::move(times)};
        };
        runInBackground<Found>(this, std::move(work), [this, appointment, d = *date](ActionOutcome<Found> outcome) {
            --running_;
            if (outcome.failure) {
                showToast(this, outcome.failure->text, true);
                reload();
                return;
            }
            auto& [doctor, times] = *outcome.value;
            // One message covers a doctor who was not found and a day without free times. Nothing
            // was written, so the day is not read again.
            if (!doctor || times.empty()) {
                showToast(this, tesvar::tr("لا مواعيد متاحة للطبيب في " + d), true);
                return;
            }
            const auto time = chooseTime(d, times);
            if (!time) return;
            ++running_;
            // Second job of the reschedule, started from the callback of the first. The doctor is
            // copied into it because the found pair belongs to the outcome and ends with this
            // callback.
            runWithFeedback(
                this, [state = state_, appointment, doc = *doctor, d, t = *time] { return state.reschedule(appointment, doc, d, t); },
                tesvar::tr("أُجّل الموعد"), std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t>) {
                    --running_;
                    reload();
                }));
        });
        return;
    }
    // Whatever is neither check-in nor reschedule is passed to setStatus unchanged, so a new menu
    // entry with a status as its value needs no branch here. The success text is left empty.
    ++running_;
    runWithFeedback(this, [state = state_, id = appointment.id, value] { state.setStatus(id, value); }, {},
                    std::function<void(bool)>([this](bool) {
                        --running_;
                        reload();
                    }));
}

// Sends the day's reminders from a background job and reports the counts in a toast. The
// appointments are not changed, so no reload follows.
void AppointmentsScreen::sendReminders() {
    if (!state_.mayBook()) return;
    ++running_;
    using Outcome = std::optional<ReminderCounts>;
    std::function<Outcome()> work = [state = state_, sender = smsSender]() -> Outcome {
        // None stands for "no SMS address set" and is kept apart from a failure, so the user gets
        // a hint about the settings instead of an error text.
        if (state.smsAddress().empty()) return std::nullopt;
        return state.sendReminders(sender);
    };
    runInBackground<Outcome>(this, std::move(work), [this](ActionOutcome<Outcome> outcome) {
        --running_;
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
            return;
        }
        if (!*outcome.value) {
            showToast(this, tesvar::tr("اضبط إعداد الرسائل أولاً من «إعداد العيادات»"), true);
            return;
        }
        // Two levels are unwrapped: the first star reaches the job's result, the second the counts
        // inside it. Both were tested above.
        const ReminderCounts& counts = **outcome.value;
        // The toast takes the error style as soon as one message failed: failed = 0 shows it
        // plain, failed = 1 marks it, however many were sent.
        showToast(this, tesvar::tr(reminderCountsText(counts)), counts.failed > 0);
    });
}

// Rebuilds the doctor box and everything below the header from the state. It reads nothing itself,
// so it can be called after success and failure alike.
void AppointmentsScreen::draw() {
    // The date isolated left to right, so an Arabic line never turns it around.
    dateButton_->setText(rq(tesvar::tr(arabicWeekdayName(state_.date())) + " \u2066" + state_.date() + "\u2069"));
    doctorBox_->clear();
    // Each entry carries the doctor's id as its data, which the activated handler reads back as a
    // number. A doctor without an id is stored as 0.
    for (const Doctor& d : state_.doctors()) doctorBox_->addItem(rq(d.name), QVariant::fromValue<qlonglong>(d.id.value_or(0)));
    // Clearing the box lost its selection, so it is restored from the state by id and not by
    // position.
    if (state_.selected()) doctorBox_->setCurrentIndex(doctorBox_->findData(QVariant::fromValue<qlonglong>(state_.selected()->id.value_or(0))));
    clearLayout(body_);
    // The chip list and the book area point to widgets inside the body just cleared. They are
    // reset together with it, so the accessors do not hand out widgets from the previous drawing.
    chips_.clear();
    bookArea_ = nullptr;
    if (state_.doctors().empty()) {
        body_->addWidget(new EmptyStateView("عرّف الأطباء وجداول دوامهم من «إعداد العيادات»", "users"), 1);
        // Without doctors there is no day to show; bookArea_ stays null in this case and
        // dayBookArea() returns null.
        return;
    }
    auto* panels = new QHBoxLayout;
    auto* freePanel = new QWidget;
    freePanel->setFixedWidth(300);
    auto* freeColumn = new QVBoxLayout(freePanel);
    auto* heading = new QLabel(rq(tesvar::tr(state_.freeHeading())));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setStyleSheet(QStringLiteral("color:%1;").arg(kReceptionAccent.name()));
    freeColumn->addWidget(heading);
    if (state_.freeSlots().empty()) {
        freeColumn->addWidget(kitLabel(LabelRole::caption, rq(tesvar::tr("لا مواعيد متاحة — خارج الدوام أو إجازة أو مكتمل"))));
    } else {
        auto* chipsHost = new QWidget;
        auto* flow = new FlowLayout(chipsHost, 6, 6);
        for (const std::string& time : state_.freeSlots()) {
            auto* chip = new QPushButton(rq(time));
            // Without the booking right the free times stay visible but cannot be clicked.
            chip->setEnabled(state_.mayBook());
            connect(chip, &QPushButton::clicked, this, [this, time] { bookSlot(time); });
            flow->addWidget(chip);
            chips_.push_back(chip);
        }
        freeColumn->addWidget(chipsHost);
    }
    freeColumn->addStretch();
    panels->addWidget(freePanel);

    bookArea_ = new QWidget;
    auto* cards = new QVBoxLayout(bookArea_);
    if (state_.book().empty()) {
        cards->addWidget(new EmptyStateView("لا مواعيد في هذا اليوم", "calendar-event"));
    }
    for (std::size_t i = 0; i < state_.book().size(); ++i) {
        const Appointment& a = state_.book()[i];
        auto* card = new QFrame;
        card->setFrameShape(QFrame::StyledPanel);
        auto* line = new QHBoxLayout(card);
        auto* time = new QLabel(rq(a.startTime));
        time->setFont(bold);
        line->addWidget(time);
        auto* texts = new QVBoxLayout;
        texts->addWidget(kitLabel(LabelRole::value, rq(AppointmentsState::cardTitle(a))));
        const std::string sub = AppointmentsState::cardSubtitle(a);
        if (!sub.empty()) texts->addWidget(kitLabel(LabelRole::caption, rq(sub)));
        line->addLayout(texts, 1);
        line->addWidget(new StatusChip(appointmentStatusLabel(a.status), statusQColor(a.status)));
        // The entries depend on the appointment's status and the user's two rights. When none
        // remain, the card gets no menu button at all.
        const auto items = appointmentMenuItems(a.status, state_.mayBook(), state_.mayReceive());
        if (!items.empty()) {
            auto* more = new QToolButton;
            more->setIcon(kitIcon("chevron-down"));
            more->setPopupMode(QToolButton::InstantPopup);
            more->setObjectName(QStringLiteral("appointmentMenu"));
            auto* menu = new QMenu(more);
            for (const AppointmentMenuItem& item : items) {
                QAction* action = menu->addAction(trq(std::string(item.label)));
                action->setData(rq(std::string(item.value)));
                // Binds the row number and a copy of the value. The number is tested against the
                // current book when the entry is used.
                connect(action, &QAction::triggered, this, [this, i, v = std::string(item.value)] { runMenuAction(i, v); });
            }
            more->setMenu(menu);
            line->addWidget(more);
        }
        cards->addWidget(card);
    }
    // Takes up the spare height, so a few cards stay together at the top.
    cards->addStretch();
    panels->addWidget(bookArea_, 1);
    body_->addLayout(panels, 1);
}

// ----- ReceptionBookingDialog

ReceptionBookingDialog::ReceptionBookingDialog(ReceptionBookingState state, std::int64_t patientId,
                                               const std::string& patientName, QWidget* parent)
    : QDialog(parent), state_(std::move(state)), patientId_(patientId) {
    setWindowTitle(rq(tesvar::tr("حجز موعد — " + patientName)));
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(trq("الطبيب")));
    doctors_ = new QComboBox;
    for (const Doctor& d : state_.doctors()) doctors_->addItem(rq(d.name));
    // The selection is set before the signal is connected, and the state already knows this
    // doctor, so no extra load starts here.
    doctors_->setCurrentIndex(static_cast<int>(state_.selectedIndex()));
    connect(doctors_, &QComboBox::activated, this, [this](int index) {
        state_.selectDoctor(static_cast<std::size_t>(index));
        loadSlots();
    });
    top->addWidget(doctors_, 1);
    date_ = new DatePickButton("التاريخ", rq(state_.date()), [this](QString date) { setDate(rs(date)); });
    top->addWidget(date_);
    layout->addLayout(top);
    auto* followUp = new QCheckBox(trq("موعد مراجعة"));
    followUp->setChecked(state_.followUp());
    connect(followUp, &QCheckBox::toggled, this, [this](bool on) { setFollowUp(on); });
    layout->addWidget(followUp);
    auto* heading = new QLabel(trq("الأوقات المتاحة"));
    layout->addWidget(heading);
    slots_ = new QWidget;
    slotLayout_ = new FlowLayout(slots_, 6, 6);
    layout->addWidget(slots_);
    notes_ = new QLineEdit;
    notes_->setPlaceholderText(trq("ملاحظات"));
    layout->addWidget(notes_);
    const DialogButtonRow buttons = dialogButtonRow(this, "إلغاء", "حجز", kitIcon("calendar-event"));
    book_ = buttons.accept;
    // Drops the button's connections to this dialog, so a click cannot close it directly. Closing
    // is left to book(), which accepts the dialog once an id has come back.
    disconnect(book_, nullptr, this, nullptr);
    connect(book_, &QPushButton::clicked, this, [this] { book(); });
    layout->addLayout(buttons.layout);
    // Comes last because loading draws at once and needs the slot layout and the booking button to
    // exist.
    loadSlots();
}

void ReceptionBookingDialog::setDate(const std::string& date) {
    state_.setDate(date);
    // date_ is declared as a plain push button but created as a DatePickButton in the constructor,
    // which is what makes this cast valid. Keep the two in step.
    static_cast<DatePickButton*>(date_)->setDate(rq(date));
    loadSlots();
}

void ReceptionBookingDialog::choose(const std::string& time) {
    // The state keeps the choice and the chips are rebuilt from it, which moves the check mark and
    // updates the booking button.
    state_.choose(time);
    drawSlots();
}

// Changes the kind of appointment without touching the free times, so no new read is started.
void ReceptionBookingDialog::setFollowUp(bool on) { state_.setFollowUp(on); }

void ReceptionBookingDialog::setNotes(const QString& text) { notes_->setText(text); }

// Draws first, so the loading text stands there while the read runs, and the booking button
// follows the state at once.
void ReceptionBookingDialog::loadSlots() {
    drawSlots();
    // Times the state already holds are used as they are, without another read.
    if (state_.freeSlots()) return;
    // The ticket identifies this load. It is handed back with the answer, and the slots are
    // redrawn only if the state accepts it, so picking a doctor and then a date in quick
    // succession can leave two answers under way.
    const LatestLoad::Ticket ticket = state_.beginLoad();
    ++loading_;
    std::function<std::vector<std::string>()> read = [state = state_] { return state.readSlots(); };
    runInBackground<std::vector<std::string>>(this, std::move(read), [this, ticket](ActionOutcome<std::vector<std::string>> outcome) {
        --loading_;
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
            return;
        }
        if (state_.applySlots(ticket, std::move(*outcome.value))) drawSlots();
    });
}

void ReceptionBookingDialog::drawSlots() {
    while (QLayoutItem* item = slotLayout_->takeAt(0)) {
        // Deletion is deferred because a click on a chip leads through choose() to this loop: the
        // chip is still sending its signal and must outlive the handler. The layout item itself
        // belongs to the caller after takeAt and is deleted at once.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // Set before the early returns below, so the button is right while loading, with no free times
    // and with a list.
    book_->setEnabled(state_.canBook());
    // No value means the times are not loaded yet, whereas an empty list means they were loaded
    // and there are none. The two get different texts.
    if (!state_.freeSlots()) {
        slotLayout_->addWidget(new QLabel(trq("جارٍ التحميل…")));
        return;
    }
    if (state_.freeSlots()->empty()) {
        auto* none = kitLabel(LabelRole::value, rq(shownText("لا مواعيد متاحة للطبيب في " + state_.date())));
        setTextTone(none, Tone::danger);
        slotLayout_->addWidget(none);
        return;
    }
    for (const std::string& time : *state_.freeSlots()) {
        auto* chip = new QPushButton(rq(time));
        chip->setCheckable(true);
        // The check mark comes from the state and not from the click: after "09:30" is chosen, the
        // rebuilt row has that one chip checked.
        chip->setChecked(state_.chosen() == time);
        connect(chip, &QPushButton::clicked, this, [this, time] { choose(time); });
        slotLayout_->addWidget(chip);
    }
}

void ReceptionBookingDialog::book() {
    // Repeats the button's condition because the method is public and can be called without the
    // button.
    if (!state_.canBook()) return;
    ++loading_;
    runWithFeedback(this, [state = state_, id = patientId_, note = rs(notes_->text())] { return state.book(id, note); },
                    tesvar::tr("تم الحجز"), std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t> id) {
                        --loading_;
                        if (!id) return;  // refused: the dialog stays open with its choices
                        booked_ = id;
                        // The id is stored before the dialog closes, since the caller reads
                        // bookedId() right after exec() returns.
                        accept();
                    }));
}

std::optional<std::int64_t> openReceptionBookingDialog(QWidget* parent, const HealthContext& context, std::int64_t patientId,
                                                       const std::string& patientName,
                                                       std::optional<std::int64_t> presetDoctor, bool followUp) {
    // This read is direct, not a background job: the dialog needs the doctors when it is built, so
    // the caller waits here.
    std::vector<Doctor> doctors = AppointmentsState(context).readDoctors();
    if (doctors.empty()) {
        showToast(parent, tesvar::tr("عرّف الأطباء أولاً"), true);
        return std::nullopt;
    }
    ReceptionBookingDialog dialog(ReceptionBookingState(context, std::move(doctors), presetDoctor, followUp), patientId,
                                  patientName, parent);
    dialog.exec();
    // Holds the new appointment's id after a booking and stays empty when the dialog was
    // cancelled.
    return dialog.bookedId();
}

}  // namespace tesvar
