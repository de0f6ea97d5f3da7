/*
 * Shows one day's surgeries as cards and runs the steps that book, start, report, cancel and bill
 * them. The screen keeps the chosen day in day_ and the loaded surgeries in rows_; reload()
 * fetches them in the background and draw() rebuilds the cards, whose buttons carry an index into
 * rows_. Starting and cancelling go through runAndReload(), while booking and reporting are
 * written by their dialogs before those close, and a completed write leads back to reload().
 * Booking asks for the patient, then the surgeon, then looks up an open admission, since the
 * dialog needs all three before it opens.
 */
#include "health/hospital/screens/operating_schedule_screen.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/state/status_colors.h"
#include "core/text/translation.h"
#include "health/billing/clinic_billing.h"
#include "health/billing/screens/checkout_screens.h"
#include "health/clinic/screens/patient_screens.h"
#include "health/hospital/screens/hospital_pickers.h"
#include "health/hospital/screens/hospital_screen.h"
#include "health/reception/screens/appointments_screen.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "health/hospital/screens/hospital_page_parts.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Blank input becomes no value instead of an empty string, so "  OR-2 " gives "OR-2" while "   "
// gives nullopt.
std::optional<std::string> orTrimmedOrNone(const std::string& text) {
    std::string t(utf8::trim(text));
    if (t.empty()) return std::nullopt;
    return t;
}

// The chip's colour of a surgery status, as the shared status colours give it.
QColor orStatusColor(const std::string& status) {
    // The surgery status is first mapped onto the shared status names. Qt's fromRgb ignores alpha
    // bits in a packed colour, so the result is opaque.
    return QColor::fromRgb(statusColor(surgeryChipStatus(status)));
}

// Serves as prompt and as display: without a service the button invites an optional choice, with
// one it shows name and price. The constructor and setService() both use it, so the button reads
// the same either way.
QString orServiceCaption(const std::optional<ServiceCatalogEntry>& service) {
    if (!service) return trq("خدمة العملية للفوترة (اختياري)");
    return QString::fromStdString(service->name + " — " + formatAmount(service->price));
}

}  // namespace

// Converts without validating: the procedure name goes through exactly as typed, blank or not, and
// judging it is left to the save.
SurgeryForm SurgeryBooking::form() const {
    SurgeryForm f;
    f.admissionId = admissionId;
    f.anesthesiaType = anesthesiaType;
    f.anesthetist = orTrimmedOrNone(anesthetist);
    f.durationMin = parseIntOrNull(duration).value_or(60);
    f.patientId = patientId;
    f.procedureName = procedure;
    f.room = orTrimmedOrNone(room);
    // Plain joining, so the date must be yyyy-MM-dd and the time a zero-padded HH:mm: "2024-03-05"
    // and "08:30" give "2024-03-05T08:30:00". The cards cut the time out of scheduled_at by
    // position, which relies on this layout.
    f.scheduledAt = date + "T" + time + ":00";
    // Just the id goes into the form; name and price serve the button's caption. Without a service
    // the form's own default stays.
    if (service) f.serviceId = service->id;
    f.surgeonId = surgeonId;
    return f;
}

// ---------------------------------------------------------------------------------------------------------
// The booking dialog

ScheduleSurgeryDialog::ScheduleSurgeryDialog(HealthContext context, SurgeryBooking booking, const std::string& patientName,
                                             const std::string& surgeonName, const std::string& admissionNo, QWidget* parent)
    : AdmissionSaveDialog(std::move(context), parent), booking_(std::move(booking)) {
    setObjectName(QStringLiteral("scheduleSurgeryDialog"));
    setWindowTitle(QString::fromStdString(tesvar::tr("جدولة عملية — " + patientName)));
    setMinimumWidth(520);
    // The choosers are members that the click handlers look up when clicked, so one replaced after
    // construction still takes effect.
    chooseService = [this] { return pickClinicService(this, context_, "خدمة العملية", std::nullopt, kHospitalColor); };
    chooseTime = [this](const std::string& current) { return pickTimeOfDay(this, current); };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hospitalPageLabel(tesvar::tr("جدولة عملية — " + patientName), QStringLiteral("font-weight: 700; font-size: 15px;")));
    std::string info = tesvar::tr("الجرّاح: ") + surgeonName;
    // admissionNo is shown only for a booking tied to an admission; otherwise the argument is
    // ignored.
    if (booking_.admissionId) info += tesvar::tr(" · على التنويم ") + admissionNo;
    auto* infoLabel = hospitalPageLabel(info, QStringLiteral("color: #555;"));
    infoLabel->setObjectName(QStringLiteral("surgeryInfo"));
    layout->addWidget(infoLabel);
    auto* name = new FormTextField("اسم العملية");
    name_ = name->lineEdit();
    // The text fields are filled from booking_ here but do not write back while the user types;
    // booking() collects them on demand. Date, time, service and anaesthesia type do go into
    // booking_ as soon as they change.
    name_->setText(QString::fromStdString(booking_.procedure));
    layout->addWidget(name);
    service_ = new QPushButton(kitIcon("stethoscope"), orServiceCaption(booking_.service));
    service_->setObjectName(QStringLiteral("surgeryService"));
    connect(service_, &QPushButton::clicked, this, [this] {
        // A cancelled chooser returns no value and leaves the current service as it is.
        if (const auto s = chooseService()) setService(*s);
    });
    layout->addWidget(service_);
    auto* when = new QHBoxLayout;
    // The picked date comes back through setDate(), the same path a caller uses, so booking_ and
    // the button stay in step.
    date_ = new DatePickButton("التاريخ", QString::fromStdString(booking_.date), [this](QString d) { setDate(d.toStdString()); });
    when->addWidget(date_);
    time_ = new QPushButton(kitIcon("clock-hour-4"), QString::fromStdString(booking_.time));
    time_->setObjectName(QStringLiteral("surgeryTime"));
    connect(time_, &QPushButton::clicked, this, [this] {
        // The chooser gets the current time to start from, and a cancelled choice keeps it.
        if (const auto t = chooseTime(booking_.time)) setTime(*t);
    });
    when->addWidget(time_);
    auto* duration = new FormTextField("المدة (دقيقة)", true);
    duration_ = duration->lineEdit();
    duration_->setText(QString::fromStdString(booking_.duration));
    when->addWidget(duration);
    layout->addLayout(when);
    auto* place = new QHBoxLayout;
    auto* room = new FormTextField("غرفة العمليات", false, "OR-1");
    room_ = room->lineEdit();
    room_->setText(QString::fromStdString(booking_.room));
    place->addWidget(room);
    std::vector<std::pair<QVariant, std::string>> types;
    // The code is passed with its length, so it need not end in a null byte. It becomes the
    // choice's value and the label its visible text.
    for (const HospitalCode& t : anesthesiaTypes()) types.emplace_back(QString::fromUtf8(t.code.data(), static_cast<int>(t.code.size())), std::string(t.label));
    place->addWidget(hospitalChoiceField("التخدير", std::move(types), QString::fromStdString(booking_.anesthesiaType),
                                         [this](QVariant v) { booking_.anesthesiaType = v.toString().toStdString(); }));
    layout->addLayout(place);
    auto* anesthetist = new FormTextField("طبيب التخدير");
    anesthetist_ = anesthetist->lineEdit();
    anesthetist_->setText(QString::fromStdString(booking_.anesthetist));
    layout->addWidget(anesthetist);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    save_ = new QPushButton(trq("جدولة"));
    save_->setObjectName(QStringLiteral("surgerySchedule"));
    save_->setStyleSheet(filledButtonStyle(kHospitalColor));
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(save_);
    layout->addLayout(buttons);
}

// Starts from a copy of booking_ and lays the four text fields over it. booking_ itself still
// holds the preset texts, so code that needs what was typed must call this and not read the
// member.
SurgeryBooking ScheduleSurgeryDialog::booking() const {
    SurgeryBooking b = booking_;
    b.procedure = name_->text().toStdString();
    b.room = room_->text().toStdString();
    b.duration = duration_->text().toStdString();
    b.anesthetist = anesthetist_->text().toStdString();
    return b;
}

// Updates the stored date and the button together; changing one alone would show a day other than
// the one that is saved.
void ScheduleSurgeryDialog::setDate(const std::string& date) {
    booking_.date = date;
    date_->setDate(QString::fromStdString(date));
}

void ScheduleSurgeryDialog::setTime(const std::string& time) {
    booking_.time = time;
    time_->setText(QString::fromStdString(time));
}

void ScheduleSurgeryDialog::setService(const ServiceCatalogEntry& service) {
    booking_.service = service;
    service_->setText(orServiceCaption(booking_.service));
    // A name of spaces counts as unnamed. A name that is already there stays, even one taken from
    // an earlier service, so a second choice changes the service and its caption but not the
    // procedure.
    if (utf8::trim(name_->text().toStdString()).empty()) name_->setText(QString::fromStdString(service.name));
}

void ScheduleSurgeryDialog::save() {
    // The form is built in the capture, before the work is handed over. The work then uses that
    // copy and reads no widget, which matters because widgets belong to the interface thread.
    runSave(save_, [form = booking().form()](HospitalService& s) { s.scheduleSurgery(form); });
}

SurgeryReportDialog::SurgeryReportDialog(HealthContext context, std::int64_t surgeryId, const std::string& procedure,
                                         const std::string& report, QWidget* parent)
    : AdmissionSaveDialog(std::move(context), parent), surgeryId_(surgeryId) {
    setObjectName(QStringLiteral("surgeryReportDialog"));
    setWindowTitle(QString::fromStdString(tesvar::tr("تقرير العملية — " + procedure)));
    setMinimumWidth(560);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hospitalPageLabel(tesvar::tr("تقرير العملية — " + procedure), QStringLiteral("font-weight: 700; font-size: 15px;")));
    auto* field = new FormTextField("التقرير (الإجراء، الموجودات، المضاعفات، التعليمات بعد العملية)", false, {}, std::nullopt, 8);
    // The report uses the field's multi-line editor, so it is reached through textEdit() and its
    // line breaks are kept.
    report_ = field->textEdit();
    // Set as plain text, so characters that look like markup in a stored report appear literally.
    report_->setPlainText(QString::fromStdString(report));
    layout->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    save_ = new QPushButton(trq("انتهت العملية"));
    save_->setObjectName(QStringLiteral("surgeryDone"));
    save_->setStyleSheet(filledButtonStyle(kHospitalColor));
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(save_);
    layout->addLayout(buttons);
}

void SurgeryReportDialog::save() {
    // Read on this thread once the save has finished and the dialog is accepted.
    auto charged = std::make_shared<bool>(false);
    // A new flag for each attempt, shared by the dialog and the work. Shared ownership keeps it
    // alive for the work's write whatever becomes of the dialog, and a retry does not start from
    // an earlier attempt's answer.
    charged_ = charged;
    // The id, trimmed report and user are copied before the work starts, and a blank report is
    // sent as no report. A value returned by recordSurgery counts as charged; if the call throws,
    // the assignment is not reached and the flag stays false.
    runSave(save_, [id = surgeryId_, report = orTrimmedOrNone(report_->toPlainText().toStdString()), user = context_.userId,
                    charged](HospitalService& s) { *charged = s.recordSurgery(id, report, user).has_value(); });
}

// ---------------------------------------------------------------------------------------------------------
// The schedule

OperatingScheduleScreen::OperatingScheduleScreen(HealthContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
    // Set before the day button is built and the first load starts, since both read it.
    day_ = context_.today();
    choosePatient = [this]() -> std::optional<std::pair<std::int64_t, std::string>> {
        // The callback lets the picker open the form for a new patient, with the text typed so far
        // handed on to it.
        const auto patient = pickPatient(this, context_, [this](const std::string& typed) {
            return openPatientForm(this, context_, std::nullopt, typed);
        });
        // A patient without an id cannot be booked, so this case ends like a cancelled choice.
        if (!patient || !patient->id) return std::nullopt;
        return std::pair(*patient->id, patient->name);
    };
    chooseSurgeon = [this] { return pickDoctor(this, context_, "الجرّاح"); };
    // Returns the dialog's result code; callers compare it with QDialog::Accepted.
    showDialog = [](QDialog& dialog) { return dialog.exec(); };
    askConfirm = [this](const std::string& question) { return confirmDialog(this, question); };
    openCheckout = [this](std::int64_t visitId) { checkoutClinicVisit(this, context_, visitId); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("surgeryHeader"));
    QColor tint = kHospitalColor;
    tint.setAlphaF(0.12);
    // HexArgb writes the colour as #AARRGGBB, which keeps the transparency that a plain name()
    // would drop. The selector by object name keeps the background off the widgets inside the
    // header.
    header->setStyleSheet(QStringLiteral("QFrame#surgeryHeader { background: %1; }").arg(tint.name(QColor::HexArgb)));
    auto* headerLayout = new QHBoxLayout(header);
    title_ = hospitalPageLabel({}, QStringLiteral("font-weight: 700; font-size: 15px; color: %1;").arg(kHospitalColor.name()));
    title_->setWordWrap(false);
    headerLayout->addWidget(title_);
    dayButton_ = new DatePickButton("اليوم", QString::fromStdString(day_), [this](QString d) { setDay(d.toStdString()); });
    dayButton_->setObjectName(QStringLiteral("surgeryDay"));
    headerLayout->addWidget(dayButton_);
    headerLayout->addStretch(1);
    auto* refresh = new QToolButton;
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    headerLayout->addWidget(refresh);
    auto* add = new QPushButton(kitIcon("plus", QColor(Qt::white)), trq("جدولة عملية"));
    add->setObjectName(QStringLiteral("scheduleSurgery"));
    add->setStyleSheet(filledButtonStyle(kHospitalColor));
    connect(add, &QPushButton::clicked, this, [this] { scheduleSurgeryAction(); });
    headerLayout->addWidget(add);
    layout->addWidget(header);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    list_ = new QVBoxLayout(body);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    // Draws once with no rows, so the title and the empty-day notice are there while the first
    // load runs.
    draw();
    reload();
}

QString OperatingScheduleScreen::title() const { return title_->text(); }

// The day and its button change at once, but the cards are replaced only when the load for the new
// day answers.
void OperatingScheduleScreen::setDay(const std::string& day) {
    day_ = day;
    dayButton_->setDate(QString::fromStdString(day));
    reload();
}

void OperatingScheduleScreen::reload() {
    // The ticket marks this load as the newest one. With two quick day changes, the first answer
    // finds its ticket outdated and is dropped, so a slow reply cannot put an old day's surgeries
    // on screen.
    const LatestLoad::Ticket serial = loads_.begin();
    ++running_;
    // Context and day are copied into the work, so the background thread does not read members
    // that the interface may change meanwhile.
    std::function<Rows()> work = [context = context_, day = day_] { return surgeriesOfDay(context, day); };
    runInBackground<Rows>(this, std::move(work), [this, serial](ActionOutcome<Rows> outcome) {
        // Counted down before the ticket check, because a dropped load has finished too. Two
        // overlapping loads take running_ to 2, and both answers are needed to bring it back to 0.
        --running_;
        if (!loads_.isLatest(serial)) return;
        // Reached by the newest load alone, so an overtaken load fails silently. After a failure
        // the rows already shown stay.
        if (outcome.failure) {
            runner_detail::showOutcomeToast(this, outcome.failure, {});
            return;
        }
        if (!outcome.value) return;
        rows_ = std::move(*outcome.value);
        draw();
    });
}

// Runs one write in the background and reads the schedule again afterwards. The success flag is
// ignored on purpose of the flow: a refused write may mean that the rows on screen are out of
// date.
void OperatingScheduleScreen::runAndReload(std::function<void(HospitalService&)> work) {
    ++running_;
    runWithFeedback(this, [context = context_, work = std::move(work)] { runHospitalWrite(context, work); }, {},
                    std::function<void(bool)>([this](bool) {
        // reload() raises the count again within the same callback, so code that looks at running_
        // between events does not see it reach zero between the write and the load.
        --running_;
        reload();
    }));
}

void OperatingScheduleScreen::draw() {
    title_->setText(QString::fromStdString(tesvar::tr("جدول العمليات (" + std::to_string(rows_.size()) + ")")));
    // The old cards must go before new ones are built, because their buttons hold indexes into the
    // previous rows_.
    clearHospitalPage(list_);
    if (rows_.empty()) {
        list_->addWidget(new EmptyStateView("لا عمليات في هذا اليوم", "calendar-event"));
        return;
    }
    // Asked once per drawing, as the right is the same for all cards.
    const bool mayBill = context_.allowed(kBillingRight);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("surgeryCard"));
        card->setStyleSheet(QStringLiteral("QFrame#surgeryCard { border: 1px solid #ddd; border-radius: 10px; }"));
        auto* row = new QHBoxLayout(card);
        auto* leading = new QVBoxLayout;
        const std::string at = r.text("scheduled_at");
        // Cuts HH:mm out of the stored start: in "2024-03-05T08:30:00" the five characters from
        // position 11 are "08:30". A shorter text gives an empty label; the length check also
        // keeps substr from throwing when the start lies past the end.
        auto* time = hospitalPageLabel(at.size() >= 16 ? at.substr(11, 5) : std::string(), QStringLiteral("font-weight: 700;"));
        time->setObjectName(QStringLiteral("surgeryCardTime"));
        // Time and room share one fixed width, so the texts beside them line up from card to card.
        time->setFixedWidth(64);
        leading->addWidget(time);
        auto* room = hospitalPageLabel(r.text("room"), QStringLiteral("font-size: 11px;"));
        room->setFixedWidth(64);
        leading->addWidget(room);
        row->addLayout(leading);
        auto* texts = new QVBoxLayout;
        texts->addWidget(hospitalPageLabel(r.text("procedure_name") + " — " + r.text("patient_name"), QStringLiteral("font-weight: 600;")));
        std::string subtitle = r.text("surgeon_name") + " · " + r.text("duration_min") + tesvar::tr(" دقيقة");
        if (!r.text("anesthetist").empty()) subtitle += tesvar::tr(" · تخدير: ") + r.text("anesthetist");
        // Admission number and bed appear only for a surgery that is linked to an admission.
        if (!r["admission_id"].isNull()) subtitle += " · " + r.text("adm_no") + " " + r.text("bed_code");
        auto* sub = hospitalPageLabel(subtitle, QStringLiteral("font-size: 11.5px; color: #555;"));
        sub->setObjectName(QStringLiteral("surgeryCardSubtitle"));
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        const std::string status = r.text("status");
        row->addWidget(new StatusChip(tesvar::tr(surgeryStatusLabel(status)), orStatusColor(status), false));
        // Captures by reference are fine here because the helper is called only within this pass
        // of the loop. The click action outlives it, so it is taken by value and holds its own
        // copy of the index.
        const auto button = [&](const std::string& caption, const char* name, std::function<void()> onClick, bool filled = false) {
            auto* b = new QPushButton(trq(caption));
            b->setObjectName(QString::fromLatin1(name));
            if (filled) b->setStyleSheet(filledButtonStyle(kHospitalColor));
            connectClick(b, std::move(onClick));
            row->addWidget(b);
        };
        // Status and billing right are weighed in one place, and the lines below only turn the
        // answer into buttons.
        const SurgeryCardActions offers = surgeryCardActions(r, mayBill);
        if (offers.start) button("بدء", "surgeryStart", [this, i] { startSurgeryAction(i); });
        if (offers.report) button("إنهاء وتقرير", "surgeryReport", [this, i] { recordSurgeryAction(i); }, true);
        if (offers.cancel) {
            auto* cancel = new QToolButton;
            cancel->setObjectName(QStringLiteral("surgeryCancel"));
            cancel->setIcon(kitIcon("x", kRemoveMarkColor));
            cancel->setToolTip(trq("إلغاء العملية"));
            connect(cancel, &QToolButton::clicked, this, [this, i] { cancelSurgeryAction(i); });
            row->addWidget(cancel);
        }
        if (offers.bill) {
            auto* bill = new QPushButton(kitIcon("receipt"), trq("الفاتورة"));
            bill->setObjectName(QStringLiteral("surgeryBill"));
            connect(bill, &QPushButton::clicked, this, [this, i] { billSurgery(i); });
            row->addWidget(bill);
        }
        list_->addWidget(card);
    }
    // Takes up the spare height, so a few cards stay at the top instead of spreading out.
    list_->addStretch(1);
}

// Cancelling either chooser ends the booking before anything is loaded or written.
void OperatingScheduleScreen::scheduleSurgeryAction() {
    const auto patient = choosePatient();
    if (!patient) return;
    const auto surgeon = chooseSurgeon();
    if (!surgeon || !surgeon->id) return;
    ++running_;
    // The admission is looked up before the dialog opens, because the dialog shows it and the
    // booking carries its id.
    std::function<Rows()> work = [context = context_, id = patient->first] { return openAdmissionsOfPatient(context, id); };
    runInBackground<Rows>(this, std::move(work), [this, patient = *patient, surgeon = *surgeon](ActionOutcome<Rows> outcome) {
        --running_;
        // Without an answer it is unknown whether the patient is admitted, so no dialog opens that
        // might book without the link.
        if (outcome.failure || !outcome.value) {
            runner_detail::showOutcomeToast(this, outcome.failure, {});
            return;
        }
        SurgeryBooking booking;
        booking.patientId = patient.first;
        booking.surgeonId = *surgeon.id;
        booking.date = day_;
        std::string admissionNo;
        // The first open admission in the result is used. An empty list is a normal case:
        // admissionId stays unset and the surgery is booked without an admission.
        if (!outcome.value->empty()) {
            booking.admissionId = outcome.value->front().integer("id");
            admissionNo = outcome.value->front().text("adm_no");
        }
        // The dialog can live on the stack because showDialog returns only once it is closed. It
        // does its own saving, so Accepted means the surgery is already stored and nothing is
        // written here.
        ScheduleSurgeryDialog dialog(context_, std::move(booking), patient.second, surgeon.name, admissionNo, this);
        if (showDialog(dialog) != QDialog::Accepted) return;
        showToast(this, tesvar::tr("جُدولت العملية"));
        // Takes the date from the dialog and not from day_, since the user may have changed it:
        // opened on 5 March and booked for 7 March, the schedule moves to the 7th. setDay() also
        // loads the new row.
        setDay(dialog.booking().date);
    });
}

void OperatingScheduleScreen::startSurgeryAction(std::size_t row) {
    // The row actions are public and take a plain index, so they check it themselves and ignore
    // one past the end.
    if (row >= rows_.size()) return;
    // The id is read now, because after a reload the same index may stand for another surgery.
    runAndReload([id = rows_[row].integer("id")](HospitalService& s) { s.startSurgery(id); });
}

void OperatingScheduleScreen::recordSurgeryAction(std::size_t row) {
    if (row >= rows_.size()) return;
    const Row& r = rows_[row];
    // Notes already stored are preset, so recording adds to them or changes them instead of
    // starting from nothing.
    SurgeryReportDialog dialog(context_, r.integer("id"), r.text("procedure_name"), r.text("op_notes"), this);
    if (showDialog(dialog) != QDialog::Accepted) return;
    // The dialog has already recorded the surgery; what remains is to say whether a service was
    // charged, so that a surgery without a billing service does not pass unnoticed.
    showToast(this, tesvar::tr(dialog.charged() ? "سُجّلت العملية وأُضيفت خدمتها للحساب"
                                                : "سُجّلت العملية — لا خدمة فوترة لها، فلم يُضف للحساب شيء"));
    reload();
}

void OperatingScheduleScreen::cancelSurgeryAction(std::size_t row) {
    if (row >= rows_.size()) return;
    // Asked before any work starts; a refusal leaves the surgery and the list untouched.
    if (!askConfirm(tesvar::tr("إلغاء عملية " + rows_[row].text("procedure_name") + "؟"))) return;
    runAndReload([id = rows_[row].integer("id")](HospitalService& s) { s.cancelSurgery(id); });
}

void OperatingScheduleScreen::billSurgery(std::size_t row) {
    if (row >= rows_.size()) return;
    openCheckout(rows_[row].integer("visit_id"));
    // openCheckout returns nothing, so the schedule is read again without knowing whether a
    // payment was made.
    reload();
}

}  // namespace tesvar
