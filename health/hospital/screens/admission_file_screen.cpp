/*
 * Shows one admission as a dialog with a header and four tabs, together with the smaller dialogs
 * that change it. A background read delivers the whole file, state_ accepts it if no newer read
 * has begun, and draw() rebuilds the header and tabs from that state. The screen does not patch
 * its own copy after a change: a write goes to the hospital service and a reload follows. The
 * input dialogs share runSave, which closes them on success alone, and afterDialog reloads only
 * for an accepted dialog. Asking, choosing a service, running a dialog and opening the checkout go
 * through replaceable function members.
 */
#include "health/hospital/screens/admission_file_screen.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/state/status_colors.h"
#include "core/text/translation.h"
#include "health/billing/clinic_billing.h"
#include "health/billing/screens/checkout_screens.h"
#include "health/hospital/screens/hospital_pickers.h"
#include "health/hospital/screens/hospital_screen.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "health/hospital/screens/hospital_page_parts.h"
#include "health/hospital/inpatient_records.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Blank input becomes none instead of an empty string, so an optional field left untouched or
// filled with spaces is passed on as absent.
std::optional<std::string> admFileTrimmedOrNone(const QString& text) {
    std::string t(utf8::trim(text.toStdString()));
    if (t.empty()) return std::nullopt;
    return t;
}

// The tab starts with no content of its own; admFileFreshBody fills it at each redraw. addTab
// makes the scroll area a child of the tab widget, so the returned pointer needs no deletion by
// the caller.
QScrollArea* admFileScrollTab(QTabWidget* tabs, const std::string& caption, std::string_view icon) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    tabs->addTab(scroll, kitIcon(icon), trq(caption));
    return scroll;
}

// A new, empty body for the tab: the old one goes as a whole, so a long stay's thousands of rows are dropped
// in one deletion. The rows' look is one style sheet on the body, not one per row.
QVBoxLayout* admFileFreshBody(QScrollArea* scroll) {
    // takeWidget gives ownership back to the caller, so the old body has to be deleted here.
    // Hiding it takes it off the screen at once, while deleteLater leaves the deletion to the
    // event loop.
    if (QWidget* old = scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("admissionFileBody"));
    body->setStyleSheet(QStringLiteral("QFrame#admFileRow { border-bottom: 1px solid #ddd; } "
                                       "QLabel#admFileRowSubtitle { font-size: 11.5px; color: #555; }"));
    // The layout is attached before setWidget because Qt needs a scroll area's widget to have its
    // layout by then to show it properly. The scroll area owns the body from that call on.
    auto* layout = new QVBoxLayout(body);
    scroll->setWidget(body);
    return layout;
}

// The dialogs' bottom row: "إلغاء" and the filled action button.
QPushButton* admFileButtons(QDialog* dialog, QVBoxLayout* layout, const std::string& caption, const char* name) {
    // Only the cancel button is wired here. The caller connects the returned button and keeps it,
    // because runSave disables that button while the write is under way.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* ok = new QPushButton(trq(caption));
    ok->setObjectName(QString::fromLatin1(name));
    ok->setStyleSheet(filledButtonStyle(kHospitalColor));
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    return ok;
}

// A list row: title, subtitle, and whatever the caller appends on the end side. `kind` names the row for
// the tests; its property carries it so the body's one style sheet still reaches every row.
QHBoxLayout* admFileRow(QVBoxLayout* list, const std::string& title, const std::string& subtitle, const char* kind) {
    auto* frame = new QFrame;
    // All rows share this object name since the body's style sheet selects by it; giving a row a
    // name of its own would lose its bottom line.
    frame->setObjectName(QStringLiteral("admFileRow"));
    frame->setProperty("rowKind", QString::fromLatin1(kind));
    auto* row = new QHBoxLayout(frame);
    auto* texts = new QVBoxLayout;
    auto* head = hospitalPageLabel(title);
    QFont bold = head->font();
    bold.setWeight(QFont::DemiBold);
    head->setFont(bold);
    texts->addWidget(head);
    if (!subtitle.empty()) {
        auto* sub = hospitalPageLabel(subtitle);
        sub->setObjectName(QStringLiteral("admFileRowSubtitle"));
        texts->addWidget(sub);
    }
    // The texts take all the spare width, so widgets the caller appends to the returned layout are
    // pushed to the end side. A caller can also insert before the texts, as the medication rows do
    // with their icon.
    row->addLayout(texts, 1);
    list->addWidget(frame);
    return row;
}

// The long lists of a stay (nursing notes, the dose log): one item per row, its lines as the row's lines,
// so a 90-day stay's thousands of rows cost no widgets.
QListWidget* admFileLongList(const char* name) {
    auto* list = new QListWidget;
    list->setObjectName(QString::fromLatin1(name));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    // Rows here are several lines tall, so scrolling item by item would jump a whole note at a
    // time; by pixel it moves smoothly.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; } "
                                       "QListWidget::item { border-bottom: 1px solid #ddd; }"));
    list->setSpacing(3);
    list->setTextElideMode(Qt::ElideNone);
    return list;
}

// One row of a long list, tall enough for all its lines.
void admFileAddLongItem(QListWidget* list, const std::string& text) {
    // Constructing the item with the list as its parent both appends it and hands over ownership,
    // so no addItem call is needed.
    auto* item = new QListWidgetItem(QString::fromStdString(text), list);
    // The height comes from counting line breaks: a text with two of them has three lines, and at
    // a line spacing of 16 pixels the row is 3 * 16 + 10 = 58 high.
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    item->setSizeHint(QSize(0, lines * list->fontMetrics().lineSpacing() + 10));
}

// Rebuilds the measures from a stored note so that nursingVitalsLine can print them. A null column
// stays none while a stored 0 stays a value, so a pain of 0 still shows as "Pain 0/10". The shift
// and the note text are left unset, as drawNursing takes those from the row itself.
NursingMeasures admFileMeasuresOf(const Row& r) {
    NursingMeasures m;
    if (!r["temp"].isNull()) m.temp = r.number("temp");
    const auto integer = [&r](std::string_view column) -> std::optional<std::int64_t> {
        if (r[column].isNull()) return std::nullopt;
        return r.integer(column);
    };
    m.pulse = integer("pulse");
    m.bpSys = integer("bp_sys");
    m.bpDia = integer("bp_dia");
    m.resp = integer("resp");
    m.spo2 = integer("spo2");
    m.pain = integer("pain");
    m.intake = integer("intake_ml");
    m.output = integer("output_ml");
    return m;
}

// The order is a contract with NursingNoteDialog::input, which matches fields to measures by
// position. A caption that is added, removed or moved here needs the same change in the list of
// targets there.
const char* const kAdmFileMeasures[] = {"الحرارة °م", "النبض", "الضغط الانقباضي", "الضغط الانبساطي", "التنفس",
                                        "تشبع الأكسجين ٪", "الألم ٠–١٠", "المدخول (مل)", "المخرج (مل)"};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The dialogs

AdmissionSaveDialog::AdmissionSaveDialog(HealthContext context, QWidget* parent) : QDialog(parent), context_(std::move(context)) {}

// Runs one write for the dialog. running_ turns away a second call until the first has finished,
// so a double click cannot store the same entry twice. The dialog ends as accepted only on
// success, and that result is what AdmissionFileScreen::afterDialog waits for before it reloads.
void AdmissionSaveDialog::runSave(QPushButton* button, std::function<void(HospitalService&)> work) {
    if (running_) return;
    running_ = true;
    button->setEnabled(false);
    // The work holds copies of the context and the task, so it reads no member of the dialog while
    // it runs; only the completion callback touches the dialog.
    runWithFeedback(this, [context = context_, work = std::move(work)] { runHospitalWrite(context, work); }, {},
                    std::function<void(bool)>([this, button](bool ok) {
        // The flag and the button are restored before the outcome is looked at, so a refused save
        // can be tried again straight away.
        running_ = false;
        button->setEnabled(true);
        if (ok) accept();  // a refusal is shown here and everything typed stays for another try
    }));
}

NursingNoteDialog::NursingNoteDialog(HealthContext context, std::int64_t admissionId, QWidget* parent)
    : AdmissionSaveDialog(std::move(context), parent), admissionId_(admissionId) {
    setObjectName(QStringLiteral("nursingNoteDialog"));
    setWindowTitle(trq("ملاحظة تمريض وعلامات حيوية"));
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kitLabel(LabelRole::titleValue, QString::fromStdString(tesvar::tr("ملاحظة تمريض وعلامات حيوية"))));
    std::vector<std::pair<QVariant, std::string>> shifts;
    // The shift's wording doubles as its stored value: the same text is the choice's value, its
    // caption and what the note saves.
    for (const char* s : {"صباحي", "مسائي", "ليلي"}) shifts.emplace_back(QString::fromUtf8(s), s);
    layout->addWidget(hospitalChoiceField("المناوبة", std::move(shifts), QString::fromUtf8("صباحي"),
                                          [this](QVariant v) { shift_ = v.toString().toStdString(); }));
    auto* grid = new QGridLayout;
    int i = 0;
    for (const char* caption : kAdmFileMeasures) {
        auto* f = new FormTextField(caption, true);
        fields_.emplace_back(caption, f->lineEdit());
        // Fills three columns row by row: the fifth field has i = 4 and goes to row 1, column 1.
        grid->addWidget(f, i / 3, i % 3);
        ++i;
    }
    layout->addLayout(grid);
    auto* note = new FormTextField("الملاحظة", false, {}, std::nullopt, 3);
    note_ = note->textEdit();
    layout->addWidget(note);
    save_ = admFileButtons(this, layout, "حفظ", "nursingNoteSave");
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
}

void NursingNoteDialog::setShift(const std::string& shift) { shift_ = shift; }

// Looks a measure's editor up by the exact caption from kAdmFileMeasures, before translation. An
// unknown caption gives null, so the result needs a test when the caption is not one of those.
QLineEdit* NursingNoteDialog::field(const std::string& caption) const {
    for (const auto& [c, edit] : fields_)
        if (c == caption) return edit;
    return nullptr;
}

// Gathers the raw text without judging it; parsing and refusal belong to readNursingMeasures.
NursingNoteInput NursingNoteDialog::input() const {
    NursingNoteInput in;
    in.shift = shift_;
    // The pointers stand in the same order as kAdmFileMeasures, from which fields_ was filled. The
    // loop is bounded by fields_, so this array must be at least as long or the write would run
    // past its end.
    std::string* targets[] = {&in.temp, &in.pulse, &in.bpSys, &in.bpDia, &in.resp, &in.spo2, &in.pain, &in.intake, &in.output};
    for (std::size_t k = 0; k < fields_.size(); ++k) *targets[k] = fields_[k].second->text().toStdString();
    in.note = note_->toPlainText().toStdString();
    return in;
}

void NursingNoteDialog::save() {
    // input() is evaluated while the capture is being made, so the widgets are read before the
    // work starts and the task carries plain strings.
    runSave(save_, [id = admissionId_, in = input()](HospitalService& s) { s.addNursingNote(id, in); });
}

MedicationOrderDialog::MedicationOrderDialog(HealthContext context, std::int64_t admissionId, std::optional<std::int64_t> doctorId,
                                             QWidget* parent)
    : AdmissionSaveDialog(std::move(context), parent), admissionId_(admissionId), doctorId_(doctorId) {
    setObjectName(QStringLiteral("medicationOrderDialog"));
    setWindowTitle(trq("أمر دواء"));
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kitLabel(LabelRole::titleValue, QString::fromStdString(tesvar::tr("أمر دواء"))));
    auto* drug = new FormTextField("الدواء");
    drug_ = drug->lineEdit();
    layout->addWidget(drug);
    auto* row = new QHBoxLayout;
    // Dose, route and frequency are separate fields because medicationOrderTitle later joins them
    // and skips the ones left out.
    auto* dose = new FormTextField("الجرعة", false, "500 mg");
    auto* route = new FormTextField("الطريق", false, "IV / PO / IM");
    auto* frequency = new FormTextField("التكرار", false, "q8h");
    dose_ = dose->lineEdit();
    route_ = route->lineEdit();
    frequency_ = frequency->lineEdit();
    row->addWidget(dose);
    row->addWidget(route);
    row->addWidget(frequency);
    layout->addLayout(row);
    auto* notes = new FormTextField("ملاحظات");
    notes_ = notes->lineEdit();
    layout->addWidget(notes);
    save_ = admFileButtons(this, layout, "إضافة", "medicationOrderSave");
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
}

// The drug goes on exactly as typed, even when blank, as this dialog does not test it. The other
// texts are trimmed and become none when empty.
MedicationOrderForm MedicationOrderDialog::form() const {
    MedicationOrderForm f;
    f.admissionId = admissionId_;
    f.doctorId = doctorId_;
    f.drug = drug_->text().toStdString();
    f.dose = admFileTrimmedOrNone(dose_->text());
    f.route = admFileTrimmedOrNone(route_->text());
    f.frequency = admFileTrimmedOrNone(frequency_->text());
    f.notes = admFileTrimmedOrNone(notes_->text());
    return f;
}

void MedicationOrderDialog::save() {
    // The form is built before the work starts, so later typing in the dialog does not alter the
    // order being written.
    runSave(save_, [f = form()](HospitalService& s) { s.addMedicationOrder(f); });
}

DoseDialog::DoseDialog(HealthContext context, std::int64_t orderId, const std::string& title, QWidget* parent)
    : AdmissionSaveDialog(std::move(context), parent), orderId_(orderId) {
    setObjectName(QStringLiteral("doseDialog"));
    setWindowTitle(QString::fromStdString(title));
    setMinimumWidth(420);
    // The default question is a confirmation box over this dialog. It is a member so that another
    // answerer can be put in its place after construction.
    askRecent = [this](const std::string& question) { return confirmDialog(this, question); };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kitLabel(LabelRole::titleValue, QString::fromStdString(title)));
    // There is no separate save button: each status button records its own code as soon as it is
    // clicked. The reason field has to be filled in first, since record() reads it at that moment.
    for (const HospitalCode& s : doseStatuses()) {
        auto* b = new QPushButton(trq(std::string(s.label)));
        // The code is a string view, which need not end in a null character, so its length is
        // passed along explicitly.
        b->setObjectName(QStringLiteral("dose_") + QString::fromUtf8(s.code.data(), static_cast<int>(s.code.size())));
        connect(b, &QPushButton::clicked, this, [this, code = std::string(s.code)] { record(code); });
        buttons_.push_back(b);
        layout->addWidget(b);
    }
    auto* reason = new FormTextField("سبب الإيقاف أو الرفض");
    reason_ = reason->lineEdit();
    layout->addWidget(reason);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    layout->addLayout(row);
}

// Records a dose in one step or two. A status that does not ask about a recent dose is written at
// once. For one that does, the last dose is looked up first: with one given 12 minutes ago the
// nurse is asked, yes writes with confirmed set to true, and no writes nothing and leaves the
// dialog open. With no recent dose it writes without a question and with confirmed false.
void DoseDialog::record(const std::string& status) {
    if (running()) return;
    const std::optional<std::string> reason = admFileTrimmedOrNone(reason_->text());
    const auto write = [this, status, reason](bool confirmed) {
        // runSave disables just the button it is given. A click on another status during the write
        // is stopped by its running_ check, so the choice of the first button does not matter for
        // that.
        runSave(buttons_.front(), [id = orderId_, status, reason, confirmed](HospitalService& s) {
            s.recordMedicationDose(id, status, AdmissionFileState::doseReason(status, reason), confirmed);
        });
    };
    if (!AdmissionFileState::doseAsksAboutRecent(status)) {
        write(false);
        return;
    }
    // The last dose's time is read first so the nurse answers before anything is written.
    for (QPushButton* b : buttons_) b->setEnabled(false);
    // Counts the lookup as unfinished work. Each way out of the callback lowers it again, and on
    // success this happens after the question and the start of the write, so the dialog does not
    // look idle in between.
    ++pending_;
    std::function<std::optional<std::int64_t>()> work = [context = context_, id = orderId_] {
        return AdmissionFileState::recentDoseMinutes(context, id);
    };
    runInBackground<std::optional<std::int64_t>>(this, std::move(work), [this, write](ActionOutcome<std::optional<std::int64_t>> outcome) {
        for (QPushButton* b : buttons_) b->setEnabled(true);
        if (outcome.failure) {
            --pending_;
            runner_detail::showOutcomeToast(this, outcome.failure, {});
            return;
        }
        // The value is an optional inside an optional: the outer one tells whether the lookup
        // returned at all, the inner one whether there was a recent dose. Both kinds of absence
        // are folded into none.
        const std::optional<std::int64_t> minutes = outcome.value ? *outcome.value : std::nullopt;
        // The short circuit skips the question when there is no recent dose. minutes.has_value()
        // then serves as the confirmation, because with a value this line is reached only after a
        // yes.
        if (!minutes || askRecent(tesvar::tr(recentDoseQuestion(*minutes)))) write(minutes.has_value());
        --pending_;
    });
}

TransferDialog::TransferDialog(HealthContext context, std::int64_t admissionId, Rows freeBeds, QWidget* parent)
    : AdmissionSaveDialog(std::move(context), parent), admissionId_(admissionId) {
    setObjectName(QStringLiteral("transferDialog"));
    setWindowTitle(trq("نقل إلى سرير آخر"));
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kitLabel(LabelRole::titleValue, QString::fromStdString(tesvar::tr("نقل إلى سرير آخر"))));
    std::vector<DropdownField::Item> beds;
    // The cast to qint64 matters: std::int64_t may be a different integer type on some platforms,
    // for which QVariant has no exact constructor.
    for (const Row& b : freeBeds)
        beds.push_back({QVariant(qint64(b.integer("id"))), QString::fromStdString(b.text("ward_name") + " — " + b.text("code"))});
    // The first free bed is preselected, so the dialog can be saved without touching the list.
    // With no beds bed_ is not set here.
    if (!freeBeds.empty()) bed_ = freeBeds.front().integer("id");
    layout->addWidget(hospitalPageLabel(tesvar::tr("السرير الجديد")));
    beds_ = new DropdownField(std::move(beds), bed_ ? std::optional<QVariant>(qint64(*bed_)) : std::nullopt,
                              [this](std::optional<QVariant> v) {
                                  if (v) setBed(v->toLongLong());
                              });
    beds_->setObjectName(QStringLiteral("transferBed"));
    layout->addWidget(beds_);
    auto* reason = new FormTextField("سبب النقل");
    reason_ = reason->lineEdit();
    layout->addWidget(reason);
    save_ = admFileButtons(this, layout, "نقل", "transferSave");
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
}

// Updates the stored choice and the dropdown together, so the bed shown is the one save() sends,
// also when the bed is set from code.
void TransferDialog::setBed(std::int64_t bedId) {
    bed_ = bedId;
    beds_->setValue(QVariant(qint64(bedId)));
}

void TransferDialog::save() {
    // Without a chosen bed nothing is started and the dialog stays open; the dereference of bed_
    // below relies on this test.
    if (!bed_) return;
    // The bed, the reason and the user are copied into the task, so a later change in the dialog
    // cannot redirect a transfer already under way.
    runSave(save_, [id = admissionId_, bed = *bed_, reason = admFileTrimmedOrNone(reason_->text()),
                    user = context_.userId](HospitalService& s) { s.transferPatient(id, bed, reason, user); });
}

DischargeDialog::DischargeDialog(HealthContext context, std::int64_t admissionId, QWidget* parent)
    : AdmissionSaveDialog(std::move(context), parent), admissionId_(admissionId) {
    setObjectName(QStringLiteral("dischargeDialog"));
    setWindowTitle(trq("خروج المريض"));
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kitLabel(LabelRole::titleValue, QString::fromStdString(tesvar::tr("خروج المريض"))));
    std::vector<std::pair<QVariant, std::string>> types;
    // The choices come from the same table dischargeTypeLabel reads, so a type picked here can be
    // captioned on the summary tab after the discharge.
    for (const HospitalCode& t : dischargeTypes()) types.emplace_back(QString::fromUtf8(t.code.data(), static_cast<int>(t.code.size())), std::string(t.label));
    layout->addWidget(hospitalChoiceField("نوع الخروج", std::move(types), QStringLiteral("home"),
                                          [this](QVariant v) { type_ = v.toString().toStdString(); }));
    auto* summary = new FormTextField("ملخص الخروج (التشخيص، العلاج، التوصيات، المتابعة)", false, {}, std::nullopt, 6);
    summary_ = summary->textEdit();
    layout->addWidget(summary);
    layout->addWidget(hospitalPageLabel(tesvar::tr("تُحتسب أيام الإقامة الباقية، وتُوقف أوامر الأدوية، ويصير السرير «تنظيف»، ثم تُصدر الفاتورة من زر «الفاتورة»."),
                                   QStringLiteral("font-size: 11.5px; color: #555;")));
    save_ = admFileButtons(this, layout, "تأكيد الخروج", "dischargeSave");
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
}

void DischargeDialog::save() {
    // A blank summary is sent as none. The summary tab prints a dash for an empty one, so leaving
    // it out does not produce a blank line there.
    runSave(save_, [id = admissionId_, summary = admFileTrimmedOrNone(summary_->toPlainText()), type = type_](HospitalService& s) {
        s.dischargePatient(id, summary, type);
    });
}

AdmissionServiceDialog::AdmissionServiceDialog(HealthContext context, std::int64_t admissionId, ServiceCatalogEntry service,
                                               QWidget* parent)
    : AdmissionSaveDialog(std::move(context), parent), admissionId_(admissionId), service_(std::move(service)) {
    setObjectName(QStringLiteral("admissionServiceDialog"));
    setWindowTitle(QString::fromStdString(service_.name));
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kitLabel(LabelRole::titleValue, QString::fromStdString(service_.name)));
    auto* qty = new FormTextField("الكمية", true);
    qty_ = qty->lineEdit();
    // One unit is filled in beforehand, the same quantity admissionServiceQuantity falls back to
    // for an empty field.
    qty_->setText(QStringLiteral("1"));
    layout->addWidget(qty);
    save_ = admFileButtons(this, layout, "إضافة", "admissionServiceSave");
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
}

void AdmissionServiceDialog::save() {
    runSave(save_, [id = admissionId_, service = service_, typed = qty_->text().toStdString()](HospitalService& s) {
        // The quantity is parsed inside the work on purpose: a zero or negative one throws there
        // and takes the same path as a refusal by the service, shown to the user with the dialog
        // still open.
        s.chargeServiceToAdmission(id, service, admissionServiceQuantity(typed));
    });
}

// ---------------------------------------------------------------------------------------------------------
// The file

AdmissionFileScreen::AdmissionFileScreen(HealthContext context, std::int64_t admissionId, QWidget* parent)
    : QDialog(parent), context_(context), admissionId_(admissionId), state_(std::move(context), admissionId) {
    // The context is copied into context_ and moved into state_, so the screen and its state each
    // hold one of their own.
    setObjectName(QStringLiteral("admissionFile"));
    resize(980, 680);
    // These four defaults open real dialogs. They are set before anything can be clicked and can
    // be replaced later, which lets the actions run without a person answering.
    showDialog = [](QDialog& dialog) { return dialog.exec(); };
    askConfirm = [this](const std::string& question) { return confirmDialog(this, question); };
    chooseService = [this] { return pickClinicService(this, context_, "خدمة على حساب المنوَّم"); };
    openCheckout = [this](std::int64_t visitId) { checkoutClinicVisit(this, context_, visitId); };
    auto* layout = new QVBoxLayout(this);
    header_ = new QFrame;
    header_->setObjectName(QStringLiteral("admissionFileHeader"));
    QColor tint = kHospitalColor;
    tint.setAlphaF(0.12);
    // The colour is written with its alpha part, because the short form of name() drops it and the
    // header would be painted in the full colour instead of a light tint.
    header_->setStyleSheet(QStringLiteral("QFrame#admissionFileHeader { background: %1; border-radius: 8px; }").arg(tint.name(QColor::HexArgb)));
    auto* headerLayout = new QHBoxLayout(header_);
    title_ = hospitalPageLabel({}, QStringLiteral("font-weight: 700; font-size: 15px; color: %1;").arg(kHospitalColor.name()));
    title_->setObjectName(QStringLiteral("admissionFileTitle"));
    headerLayout->addWidget(title_, 1);
    headerButtons_ = new QHBoxLayout;
    headerLayout->addLayout(headerButtons_);
    auto* close = new QToolButton;
    close->setIcon(kitIcon("x"));
    close->setToolTip(trq("إغلاق"));
    connect(close, &QToolButton::clicked, this, &QDialog::accept);
    headerLayout->addWidget(close);
    layout->addWidget(header_);
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("admissionFileTabs"));
    summary_ = admFileScrollTab(tabs_, "الملخص", "clipboard-list");
    nursing_ = admFileScrollTab(tabs_, "التمريض", "notebook");
    medications_ = admFileScrollTab(tabs_, "الأدوية", "pill");
    services_ = admFileScrollTab(tabs_, "الخدمات والحساب", "receipt");
    layout->addWidget(tabs_, 1);
    // The first draw has no admission yet, so it shows the loading title with the tabs disabled.
    // The reload then starts, and its result draws the real content.
    draw();
    reload();
}

QString AdmissionFileScreen::title() const { return title_->text(); }

AdmissionFileActions AdmissionFileScreen::actions() const {
    return state_.actions();
}

// Reads the whole file again in the background. The ticket is taken before the work starts, so
// with two loads running, the first one finishing after the second is recognised as outdated and
// dropped.
void AdmissionFileScreen::reload() {
    const LatestLoad::Ticket ticket = state_.beginLoad();
    ++running_;
    std::function<AdmissionFile()> work = [context = context_, id = admissionId_] { return AdmissionFileState::read(context, id); };
    runInBackground<AdmissionFile>(this, std::move(work), [this, ticket](ActionOutcome<AdmissionFile> outcome) {
        // The counter is lowered before any early return, so outdated and failed loads are counted
        // off as well.
        --running_;
        // This test comes before the failure test, so an outdated load that failed shows no
        // message about a file that a newer load is already replacing.
        if (!state_.isLatestLoad(ticket)) return;
        if (outcome.failure) {
            runner_detail::showOutcomeToast(this, outcome.failure, {});
            return;
        }
        // A missing admission leaves the file as it was.
        if (!outcome.value || !state_.apply(ticket, std::move(*outcome.value))) return;
        draw();
    });
}

// Runs a write that needs no dialog of its own. The callback ignores whether it succeeded and
// reloads either way, because a refusal may mean that the file on screen no longer matches what is
// stored.
void AdmissionFileScreen::runAndReload(std::function<void(HospitalService&)> work, std::string success) {
    ++running_;
    runWithFeedback(this, [context = context_, work = std::move(work)] { runHospitalWrite(context, work); }, std::move(success),
                    std::function<void(bool)>([this](bool) {
        --running_;
        reload();
    }));
}

void AdmissionFileScreen::afterDialog(int result, const std::string& success) {
    // A cancelled dialog wrote nothing, so there is neither a message nor a reload. An empty
    // success text means the refreshed list is the only sign of the change.
    if (result != QDialog::Accepted) return;
    if (!success.empty()) showToast(this, tesvar::tr(success));
    reload();
}

// Rebuilds everything from state_, so it can be called at any time and as often as needed. The
// header is emptied first, otherwise each redraw would add another status chip and another set of
// buttons.
void AdmissionFileScreen::draw() {
    clearHospitalPage(headerButtons_);
    // Without an admission the function must stop here: the code below and the tab functions
    // dereference it without testing again.
    if (!state_.file().admission) {
        title_->setText(trq("جارٍ التحميل…"));
        tabs_->setEnabled(false);
        return;
    }
    tabs_->setEnabled(true);
    const Row& a = *state_.file().admission;
    title_->setText(QString::fromStdString(a.text("adm_no") + " — " + a.text("patient_name") + " · " + a.text("ward_name") + " " + a.text("bed_code")));
    const std::string status = a.text("status");
    headerButtons_->addWidget(new StatusChip(tesvar::tr(admissionStatusLabel(status)),
                                             hospitalMarkColor(admissionStatusMark(status)), false));
    // Actions that are not allowed get no button at all instead of a disabled one. The same set of
    // permissions is asked again by each tab, so header and tabs follow one rule.
    const AdmissionFileActions can = actions();
    const auto headerButton = [this](const std::string& caption, std::string_view icon, const char* name, std::function<void()> onClick) {
        auto* b = new QPushButton(kitIcon(icon), trq(caption));
        b->setObjectName(QString::fromLatin1(name));
        connectClick(b, std::move(onClick));
        headerButtons_->addWidget(b);
    };
    if (can.transfer) headerButton("نقل", "arrows-exchange", "admissionTransfer", [this] { transfer(); });
    if (can.discharge) headerButton("خروج", "logout", "admissionDischarge", [this] { discharge(); });
    if (can.bill) headerButton("الفاتورة", "receipt", "admissionBill", [this] { bill(); });
    drawSummary();
    drawNursing();
    drawMedications();
    drawServices();
}

void AdmissionFileScreen::drawSummary() {
    QVBoxLayout* summary = admFileFreshBody(summary_);
    const Row& a = *state_.file().admission;
    auto* grid = new QGridLayout;
    int line = 0;
    // Adds one caption and value pair and moves line on by one. It captures by reference, so the
    // calls below must stay in the order the rows should appear. A name is given only to a value
    // that has to be found again.
    const auto add = [&](const std::string& label, const std::string& value, const char* name = nullptr) {
        auto* l = hospitalPageLabel(tesvar::tr(label), QStringLiteral("color: #555;"));
        l->setFixedWidth(140);
        grid->addWidget(l, line, 0, Qt::AlignTop);
        auto* v = hospitalPageLabel(value);
        if (name) v->setObjectName(QString::fromLatin1(name));
        grid->addWidget(v, line, 1);
        ++line;
    };
    const std::optional<std::string> dischargeAt = a.optionalText("discharge_at");
    const std::optional<std::int64_t> expected = a.optionalInteger("expected_days");
    add("المريض", a.text("file_no") + " — " + a.text("patient_name"));
    add("الطبيب المعالج", a.text("doctor_name"));
    add("نوع التنويم", tesvar::tr(admissionTypeLabel(a.text("admit_type"))));
    add("الدخول", inpatientTimeText(a.text("admit_at")));
    // For an open stay the days are counted up to today, so this figure grows until the discharge
    // date takes over.
    add("أيام الإقامة", stayDaysText(a.text("admit_at"), dischargeAt, context_.today(), expected), "summaryStayDays");
    const std::string reason = a.text("reason");
    add("السبب", reason.empty() ? "—" : reason);
    // How the stay is paid is read from the coverage alone: no coverage id means cash, any id
    // means insurance.
    add("الدفع", tesvar::tr(a["coverage_id"].isNull() ? "نقدي" : "تأمين"));
    // The discharge date decides whether these two rows exist, so an open stay shows neither of
    // them.
    if (dischargeAt) {
        add("الخروج", inpatientTimeInLine(*dischargeAt) + " · " + tesvar::tr(dischargeTypeLabel(a.text("discharge_type"))));
        const std::string summary = a.text("discharge_summary");
        add("ملخص الخروج", summary.empty() ? "—" : summary);
    }
    grid->setColumnStretch(1, 1);
    summary->addLayout(grid);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    summary->addWidget(divider);
    summary->addWidget(hospitalPageLabel(tesvar::tr("حركة الأسرّة"), QStringLiteral("font-weight: 700;")));
    for (const Row& m : state_.file().moves) {
        const std::string to = m.text("to_ward") + " " + m.text("to_bed");
        // A move without a previous bed is the first placement and shows only its target, such as
        // "→ Ward 12". Others show both ends, such as "Ward 12 → Ward 15".
        const std::string title = m["from_bed_id"].isNull() ? "→ " + to : m.text("from_ward") + " " + m.text("from_bed") + " → " + to;
        admFileRow(summary, title, inpatientTimeInLine(m.text("moved_at")) + "  " + m.text("reason"), "bedMoveRow");
    }
    if (actions().cancel) {
        auto* cancel = new QPushButton(kitIcon("x", kRemoveMarkColor), trq("إلغاء التنويم (سُجّل خطأً)"));
        cancel->setObjectName(QStringLiteral("admissionCancel"));
        connect(cancel, &QPushButton::clicked, this, [this] { cancelAdmissionAction(); });
        auto* row = new QHBoxLayout;
        row->addWidget(cancel);
        row->addStretch(1);
        summary->addLayout(row);
    }
    summary->addStretch(1);
}

// Draws the button for a new note, when allowed, above the notes in the order the state holds
// them.
void AdmissionFileScreen::drawNursing() {
    QVBoxLayout* nursing = admFileFreshBody(nursing_);
    if (actions().note) {
        auto* b = new QPushButton(kitIcon("plus", QColor(Qt::white)), trq("ملاحظة وعلامات حيوية"));
        b->setObjectName(QStringLiteral("addNursingNote"));
        b->setStyleSheet(filledButtonStyle(kHospitalColor));
        connect(b, &QPushButton::clicked, this, [this] { addNote(); });
        auto* row = new QHBoxLayout;
        row->addWidget(b);
        row->addStretch(1);
        nursing->addLayout(row);
    }
    if (state_.file().notes.empty()) {
        nursing->addWidget(new EmptyStateView("لا ملاحظات بعد", "notebook"));
        // The placeholder does not fill the tab, so a stretch keeps it at the top. With notes
        // present the list itself takes the free height and no stretch is needed.
        nursing->addStretch(1);
        return;
    }
    auto* list = admFileLongList("nursingNotesList");
    for (const Row& n : state_.file().notes) {
        // An item is built from lines: the vital signs first, then time and shift, then the note
        // if there is one. admFileAddLongItem counts these breaks for the height, so lines have to
        // be separated by "\n".
        std::string second = inpatientTimeInLine(n.text("at")) + " · " + n.text("shift");
        if (!n.text("note").empty()) second += "\n" + n.text("note");
        admFileAddLongItem(list, nursingVitalsLine(admFileMeasuresOf(n)) + "\n" + std::string(utf8::trim(second)));
    }
    nursing->addWidget(list, 1);
}

// Places the orders beside the dose log in one row. The orders are ordinary widgets because they
// carry buttons, while the log is plain text and uses the light list.
void AdmissionFileScreen::drawMedications() {
    QVBoxLayout* medications = admFileFreshBody(medications_);
    const AdmissionFileActions can = actions();
    auto* columns = new QHBoxLayout;
    auto* orders = new QVBoxLayout;
    auto* log = new QVBoxLayout;
    if (can.order) {
        auto* b = new QPushButton(kitIcon("plus", QColor(Qt::white)), trq("أمر دواء"));
        b->setObjectName(QStringLiteral("addMedicationOrder"));
        b->setStyleSheet(filledButtonStyle(kHospitalColor));
        connect(b, &QPushButton::clicked, this, [this] { addOrder(); });
        auto* row = new QHBoxLayout;
        row->addWidget(b);
        row->addStretch(1);
        orders->addLayout(row);
    }
    // The buttons remember the position of the order, not its id. That works because a newly
    // applied file is drawn again at once, which replaces the buttons; give() and stop() still
    // check the position against the current list.
    for (std::size_t i = 0; i < state_.file().orders.size(); ++i) {
        const Row& o = state_.file().orders[i];
        const bool active = AdmissionFileState::orderActive(o);
        const std::string lastGiven = o["last_given"].isNull() ? "—" : inpatientTimeInLine(o.text("last_given"));
        std::string subtitle = tesvar::tr("جرعات: ") + o.text("doses") + tesvar::tr(" · آخر جرعة: ") + lastGiven;
        if (!active) subtitle += tesvar::tr(" · موقوف");
        auto* row = admFileRow(orders, medicationOrderTitle(o.text("drug"), o.text("dose"), o.text("route"), o.text("frequency")),
                               subtitle, "medicationOrderRow");
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon("pill", active ? kHospitalColor : QColor(Qt::gray)).pixmap(20, 20));
        // admFileRow has already placed the texts, so the icon is inserted at position 0 to stand
        // before them.
        row->insertWidget(0, icon);
        // A stopped order keeps its row as part of the record, with a grey icon and a note in the
        // subtitle, but gets no buttons. An active one gets them only when giving is allowed.
        if (active && can.give) {
            auto* give = new QPushButton(trq("إعطاء"));
            give->setObjectName(QStringLiteral("giveDose"));
            // The explicit this-> is needed: the local button is also called give and hides the
            // method of that name. The same holds for stop below.
            connect(give, &QPushButton::clicked, this, [this, i] { this->give(i); });
            row->addWidget(give);
            auto* stop = new QToolButton;
            stop->setObjectName(QStringLiteral("stopMedication"));
            stop->setIcon(kitIcon("player-stop"));
            stop->setToolTip(trq("إيقاف الدواء"));
            connect(stop, &QToolButton::clicked, this, [this, i] { this->stop(i); });
            row->addWidget(stop);
        }
    }
    orders->addStretch(1);
    log->addWidget(hospitalPageLabel(tesvar::tr("سجل إعطاء الأدوية"), QStringLiteral("font-weight: 700;")));
    auto* doses = admFileLongList("doseLogList");
    for (const Row& d : state_.file().doses) {
        std::string subtitle = inpatientTimeInLine(d.text("at")) + " · " + tesvar::tr(doseStatusLabel(d.text("status")));
        if (!d.text("note").empty()) subtitle += " · " + d.text("note");
        admFileAddLongItem(doses, d.text("drug") + " " + d.text("dose") + "\n" + subtitle);
    }
    log->addWidget(doses, 1);
    // The stretch factors split the width 3 to 2 in favour of the orders, which have to fit their
    // buttons.
    columns->addLayout(orders, 3);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    columns->addWidget(divider);
    columns->addLayout(log, 2);
    medications->addLayout(columns, 1);
}

// Draws the account of the stay: adding a service and charging the days at the top, then the
// unbilled sum, then one row per service.
void AdmissionFileScreen::drawServices() {
    QVBoxLayout* services = admFileFreshBody(services_);
    const AdmissionFileActions can = actions();
    auto* toolbar = new QHBoxLayout;
    if (can.services) {
        auto* add = new QPushButton(kitIcon("plus"), trq("إضافة خدمة"));
        add->setObjectName(QStringLiteral("addAdmissionService"));
        connect(add, &QPushButton::clicked, this, [this] { addService(); });
        toolbar->addWidget(add);
        auto* charge = new QPushButton(kitIcon("calendar-dollar"), trq("احتساب أيام الإقامة حتى اليوم"));
        charge->setObjectName(QStringLiteral("chargeStayDays"));
        connect(charge, &QPushButton::clicked, this, [this] { chargeStay(); });
        toolbar->addWidget(charge);
    }
    toolbar->addStretch(1);
    // The sum is taken from the state and not added up from the rows below, so the drawing code
    // holds no money rule.
    const double unbilled = state_.unbilledTotal();
    toolbar->addWidget(hospitalPageLabel(tesvar::tr("غير مفوتر: ")));
    auto* total = hospitalPageLabel(formatAmount(unbilled), QStringLiteral("font-weight: 700;"));
    total->setObjectName(QStringLiteral("unbilledTotal"));
    toolbar->addWidget(total);
    services->addLayout(toolbar);
    for (const VisitOrder& o : state_.file().visitOrders) {
        auto* row = admFileRow(services, o.serviceName, o.notes.value_or(""), "admissionServiceRow");
        row->addWidget(hospitalPageLabel(formatNumberTrimmed(o.qty) + " × " + formatAmount(o.unitPrice)));
        // One answer drives the chip's wording, its colour and the remove button, so a row cannot
        // be marked as billed and still offer removal.
        const bool billed = AdmissionFileState::serviceBilled(o);
        row->addWidget(new StatusChip(tesvar::tr(billed ? "مفوترة" : "غير مفوترة"), billed ? kSettledMarkColor : kSoonMarkColor, false));
        if (!billed && can.services) {
            auto* remove = new QToolButton;
            remove->setObjectName(QStringLiteral("removeAdmissionService"));
            remove->setIcon(kitIcon("trash"));
            remove->setToolTip(trq("حذف"));
            // The order's id is captured by value, so unlike the medication buttons this one does
            // not depend on the row's position.
            connect(remove, &QToolButton::clicked, this, [this, id = o.id] { removeService(id); });
            row->addWidget(remove);
        }
    }
    services->addStretch(1);
}

// ---------------------------------------------------------------------------------------------------------
// The actions

void AdmissionFileScreen::transfer() {
    // The free beds are read at the moment of the click and not kept with the file, so the dialog
    // starts from a current list. The dialog is opened by the callback once that list has arrived.
    ++running_;
    std::function<Rows()> work = [context = context_] { return AdmissionFileState::freeBeds(context); };
    runInBackground<Rows>(this, std::move(work), [this](ActionOutcome<Rows> outcome) {
        // The reading is counted off before the dialog opens, so the time the user spends choosing
        // a bed does not count as running work.
        --running_;
        if (outcome.failure) {
            runner_detail::showOutcomeToast(this, outcome.failure, {});
            return;
        }
        // With no free bed the user gets a message instead of a dialog whose save would do
        // nothing.
        if (!outcome.value || outcome.value->empty()) {
            showToast(this, tesvar::tr(kNoFreeBeds), true);
            return;
        }
        // The dialog lives on the stack and is destroyed when the callback ends, so showDialog has
        // to return only after the user has finished with it, as exec() does.
        TransferDialog dialog(context_, admissionId_, std::move(*outcome.value), this);
        afterDialog(showDialog(dialog), "نُقل المريض — احتُسبت أيام القسم السابق");
    });
}

void AdmissionFileScreen::discharge() {
    // Unlike the transfer, this dialog needs no data read beforehand, so it opens directly. On
    // success the reload brings the new status and with it the discharge rows and the changed set
    // of buttons.
    DischargeDialog dialog(context_, admissionId_, this);
    afterDialog(showDialog(dialog), "خرج المريض");
}

void AdmissionFileScreen::cancelAdmissionAction() {
    // The question is asked before anything is started; a no leaves the admission untouched and
    // causes no reload.
    if (!askConfirm(tesvar::tr("إلغاء التنويم وإخلاء السرير؟"))) return;
    runAndReload([id = admissionId_](HospitalService& s) { s.cancelAdmission(id); }, tesvar::tr("أُلغي التنويم"));
}

void AdmissionFileScreen::addService() {
    // Two steps: the service is picked first, then its quantity. Leaving the picker without a
    // choice ends the action before the second dialog appears.
    const auto service = chooseService();
    if (!service) return;
    AdmissionServiceDialog dialog(context_, admissionId_, *service, this);
    afterDialog(showDialog(dialog));
}

// Puts the days stayed so far on the account. The callback gets none when the action failed and a
// number otherwise, so 0 still counts as success and is reported as no new days. The file is
// reloaded in either case.
void AdmissionFileScreen::chargeStay() {
    ++running_;
    runWithFeedback(this, [context = context_, id = admissionId_] { return AdmissionFileState::chargeStay(context, id); }, {},
                    std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t> days) {
                        --running_;
                        if (days) showToast(this, tesvar::tr(stayChargeMessage(*days)));
                        reload();
                    }));
}

void AdmissionFileScreen::removeService(std::int64_t orderId) {
    // No success message is passed: the row disappearing and the lower unbilled sum after the
    // reload show the result.
    runAndReload([orderId](HospitalService& s) { s.removeAdmissionService(orderId); });
}

void AdmissionFileScreen::addNote() {
    // No success text is given, since the new note shows up in the list after the reload.
    NursingNoteDialog dialog(context_, admissionId_, this);
    afterDialog(showDialog(dialog));
}

void AdmissionFileScreen::addOrder() {
    // The doctor for the order is taken from the loaded admission, so before the first load there
    // is nothing to build the dialog from.
    if (!state_.file().admission) return;
    MedicationOrderDialog dialog(context_, admissionId_, state_.doctorId(), this);
    afterDialog(showDialog(dialog));
}

void AdmissionFileScreen::give(std::size_t orderRow) {
    // The position comes from a button drawn earlier, so it is checked against the list as it is
    // now before it is used.
    if (orderRow >= state_.file().orders.size()) return;
    // This refers to a row inside the loaded file, which a reload finishing while the dialog is
    // open may replace. The id and the title are therefore taken out for the dialog beforehand,
    // and the reference must not be used after showDialog.
    const Row& o = state_.file().orders[orderRow];
    DoseDialog dialog(context_, o.integer("id"), o.text("drug") + " " + o.text("dose"), this);
    afterDialog(showDialog(dialog));
}

void AdmissionFileScreen::stop(std::size_t orderRow) {
    if (orderRow >= state_.file().orders.size()) return;
    // The id is looked up now and copied into the task, so the write does not depend on the list
    // staying the same until it runs.
    runAndReload([id = state_.file().orders[orderRow].integer("id")](HospitalService& s) { s.stopMedicationOrder(id); });
}

// Opens the checkout for the visit behind this admission. A closed stay goes there directly. An
// open one is first charged for its days, so that the bill includes them, and the checkout follows
// from the callback.
void AdmissionFileScreen::bill() {
    if (!state_.file().admission) return;
    // The visit is read before the charge starts and carried into the callback, so the checkout
    // opens for the visit that was on screen when the button was clicked.
    const std::int64_t visit = state_.visitId();
    if (!state_.isOpen()) {
        openCheckout(visit);
        reload();
        return;
    }
    // The days up to today go on the account before the bill; a failed charge opens no checkout.
    ++running_;
    runWithFeedback(this, [context = context_, id = admissionId_] { return AdmissionFileState::chargeStay(context, id); }, {},
                    std::function<void(std::optional<std::int64_t>)>([this, visit](std::optional<std::int64_t> days) {
                        --running_;
                        // A charge of 0 days is still a success and opens the checkout; only none,
                        // the mark of a failed charge, holds it back. The reload follows in both
                        // cases, so charged days and billed marks reach the screen.
                        if (days) openCheckout(visit);
                        reload();
                    }));
}

}  // namespace tesvar
