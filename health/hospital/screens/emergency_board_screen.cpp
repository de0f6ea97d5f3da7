/*
 * Shows the emergency department as one card per visit and turns the buttons into status writes,
 * triage changes and dialogs. reload() reads on a background copy of the state, and only the
 * newest result is applied and drawn. Writes also work on a copy and end in reload(), so cards are
 * never edited in place. Buttons hold row indexes, which ties draw() to the rows last applied. An
 * arrival is collected in steps (patient, doctor, coverages, arrival dialog) before it is
 * registered. Questions and dialogs go through replaceable functions that the board's constructor
 * sets.
 */
#include "health/hospital/screens/emergency_board_screen.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/state/status_colors.h"
#include "core/text/translation.h"
#include "health/clinic/screens/patient_screens.h"
#include "health/hospital/screens/hospital_pickers.h"
#include "health/hospital/screens/hospital_screen.h"
#include "health/reception/screens/appointments_screen.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Deleting a layout item does not delete the widget it stands for, so widgets are handled apart
// from their items and nested layouts are emptied first. deleteLater() is needed because a click
// handler that opened a dialog can still be running when a load finishes and redraws; its button
// must outlive it. Spacers have neither widget nor layout and are simply deleted.
void clearErLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* inner = item->layout()) clearErLayout(inner);
        delete item;
    }
}

// "level — caption", in the arrival dialog's chips and the triage choice.
std::string erTriageCaption(int level) { return std::to_string(level) + " — " + tesvar::tr(triageLabel(level)); }

// «تغيير درجة الفرز»: one button per level; the level chosen, or none when closed.
std::optional<int> erAskTriage(QWidget* parent) {
    // The dialog lives on the stack and exec() blocks, so the click handlers may write to `chosen`
    // by reference. Closing without a press leaves it empty, and the board then changes nothing.
    QDialog dialog(parent);
    dialog.setWindowTitle(trq("تغيير درجة الفرز"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(kitLabel(LabelRole::strongText, qs(tesvar::tr("تغيير درجة الفرز"))));
    std::optional<int> chosen;
    for (int level = 1; level <= 5; ++level) {
        auto* button = new QPushButton(QString::fromStdString(erTriageCaption(level)));
        button->setStyleSheet(QStringLiteral("font-weight: 700; color: %1; text-align: start;").arg(triageColor(level).name()));
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, level] {
            chosen = level;
            dialog.accept();
        });
        layout->addWidget(button);
    }
    dialog.exec();
    return chosen;
}

}  // namespace

// Level 5 has no case of its own: it shares the default, so a value such as 0 or 9 looks like
// level 5 instead of failing.
QColor triageColor(std::int64_t level) {
    switch (level) {
        case 1: return QColor(0xB7, 0x1C, 0x1C);
        case 2: return QColor(0xE6, 0x4A, 0x19);
        case 3: return QColor(0xFF, 0x8F, 0x00);
        case 4: return kReadyMarkColor;
        default: return kLowMarkColor;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The arrival dialog

ErArrivalDialog::ErArrivalDialog(const std::string& patientName, std::vector<PatientCoverage> coverages, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("erArrivalDialog"));
    setWindowTitle(QString::fromStdString(tesvar::tr("وصول للطوارئ — " + patientName)));
    setMinimumWidth(520);
    // Must be set before the payment field is built, because the field takes it as its selected
    // entry. If the user leaves that field alone, this is the coverage arrival() returns.
    coverage_ = primaryCoverageId(coverages);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kitLabel(LabelRole::titleText, qs(tesvar::tr("وصول للطوارئ — " + patientName))));
    layout->addWidget(kitLabel(LabelRole::text, qs(tesvar::tr("درجة الفرز"))));
    auto* chips = new QVBoxLayout;
    for (int level = 1; level <= 5; ++level) {
        auto* chip = new QPushButton(QString::fromStdString(erTriageCaption(level)));
        chip->setObjectName(QStringLiteral("triageChip%1").arg(level));
        chip->setCheckable(true);
        // The chips share no button group. In Qt, pressing a checked chip switches it off, so each
        // press goes through setTriage(), which sets every chip again and puts the mark back.
        connect(chip, &QPushButton::clicked, this, [this, level] { setTriage(level); });
        chips_.push_back(chip);
        chips->addWidget(chip);
    }
    layout->addLayout(chips);
    std::vector<std::pair<QVariant, std::string>> modes;
    for (const HospitalCode& m : arrivalModes()) modes.emplace_back(QString::fromUtf8(m.code.data(), static_cast<int>(m.code.size())), std::string(m.label));
    // The preset repeats the initial value of mode_. Only the callback writes mode_ later, so if
    // the two differed, the dialog could show one mode and register another.
    layout->addWidget(hospitalChoiceField("طريقة الوصول", std::move(modes), QStringLiteral("walk_in"),
                                          [this](QVariant v) { mode_ = v.toString().toStdString(); }));
    layout->addWidget(coverageChoiceField(coverages, coverage_, [this](std::optional<std::int64_t> id) { coverage_ = id; }));
    auto* complaint = new FormTextField("الشكوى", false, {}, std::nullopt, 2);
    complaint_ = complaint->textEdit();
    layout->addWidget(complaint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* ok = new QPushButton(trq("تسجيل الوصول"));
    ok->setObjectName(QStringLiteral("erRegister"));
    ok->setStyleSheet(filledButtonStyle(kHospitalColor));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // Comes last because it marks the chips through chips_: before the loop above it would set
    // triage_ but leave chip 3 unmarked.
    setTriage(3);
}

// The loop compares with the clamped triage_, not with `level`, so the marked chip agrees with
// what arrival() returns. Index 0 is level 1: with triage_ at 3, only index 2 is on.
void ErArrivalDialog::setTriage(int level) {
    triage_ = clampTriage(level);
    for (int i = 0; i < static_cast<int>(chips_.size()); ++i) {
        const bool on = i + 1 == triage_;
        chips_[static_cast<std::size_t>(i)]->setChecked(on);
        QColor fill = triageColor(i + 1);
        // The alpha survives only because the name is asked for as HexArgb below; the default form
        // drops it. Level 3 gives #40ff8f00.
        fill.setAlphaF(0.25);
        chips_[static_cast<std::size_t>(i)]->setStyleSheet(
            on ? QStringLiteral("background: %1; font-weight: 700;").arg(fill.name(QColor::HexArgb)) : QString());
    }
}

// Does not set patientId or doctor: the dialog knows only the patient's name, and askArrival fills
// both in afterwards. An empty complaint box gives an empty string.
ErArrival ErArrivalDialog::arrival() const {
    ErArrival a;
    a.triage = triage_;
    a.arrivalMode = mode_;
    a.coverageId = coverage_;
    a.complaint = complaint_->toPlainText().toStdString();
    return a;
}

// ---------------------------------------------------------------------------------------------------------
// The board

EmergencyBoardScreen::EmergencyBoardScreen(HealthContext context, QWidget* parent)
    : QWidget(parent), context_(context), state_(std::move(context)) {
    // These are the default flows. They are looked up when used, so replacing one after
    // construction takes effect, including the three steps that askArrival's own lambda calls.
    askLeft = [this](const std::string& question) { return confirmDialog(this, question); };
    askDischarge = [this](const std::string& question) { return confirmDialog(this, question, "تأكيد", "خروج المريض"); };
    chooseTriage = [this] { return erAskTriage(this); };
    admit = [this](std::int64_t er) { showAdmissionDialog(this, context_, std::nullopt, er); };
    openFile = [this](std::int64_t id) { openAdmissionFile(this, context_, id); };
    runPatientPicker = [](SearchPickerDialog& picker) { picker.exec(); };
    newPatientFile = [this](const std::string& typed) { return openPatientForm(this, context_, std::nullopt, typed); };
    runArrivalDialog = [](ErArrivalDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    askArrival = [this]() -> std::optional<ErArrival> {
        // A patient new to the hospital arrives at the emergency door too: the picker opens a new file.
        SearchPickerDialog picker(this, searchPickerSetup(patientPickerOptions(context_, [this](const std::string& typed) {
                                      // An emptied newPatientFile counts as no new patient;
                                      // calling an empty std::function would throw.
                                      return newPatientFile ? newPatientFile(typed) : std::nullopt;
                                  })));
        runPatientPicker(picker);
        const auto patient = searchPickerChoice<Patient>(picker);
        // The id is needed twice below, for the coverages and for the arrival, so a patient
        // without one ends the flow.
        if (!patient || !patient->id) return std::nullopt;
        const auto doctor = pickDoctor(this, context_, "طبيب الطوارئ");
        if (!doctor) return std::nullopt;
        std::vector<PatientCoverage> coverages;
        // This read runs in the foreground, outside the background runners, so its exception is
        // caught here. The arrival is given up rather than continued as if the patient had no
        // coverage.
        try {
            coverages = state_.coveragesToday(*patient->id);
        } catch (const std::exception& e) {
            showToast(this, e.what(), true);
            return std::nullopt;
        }
        ErArrivalDialog dialog(patient->name, std::move(coverages), this);
        if (!runArrivalDialog(dialog)) return std::nullopt;
        ErArrival a = dialog.arrival();
        a.patientId = *patient->id;
        a.doctor = *doctor;
        return a;
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    title_ = kitLabel(LabelRole::titleText, {}, kHospitalColor);
    title_->setWordWrap(false);
    header->addWidget(title_);
    auto* group = new QButtonGroup(this);
    for (const auto& [present, caption] : {std::pair{true, "الحاضرون"}, std::pair{false, "كل اليوم"}}) {
        auto* segment = new QPushButton(trq(caption));
        segment->setObjectName(present ? QStringLiteral("erPresent") : QStringLiteral("erWholeDay"));
        segment->setCheckable(true);
        // setChecked() sends no clicked signal, so the preset starts no load. The button group
        // keeps the two segments exclusive.
        segment->setChecked(present);
        group->addButton(segment);
        // `present` is a structured binding, which a lambda cannot capture by its plain name
        // before C++20; p is a copy that outlives the loop.
        connect(segment, &QPushButton::clicked, this, [this, p = present] { setPresentOnly(p); });
        header->addWidget(segment);
    }
    header->addStretch(1);
    auto* refresh = new QToolButton;
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    header->addWidget(refresh);
    auto* arrival = new QPushButton(kitIcon("plus", QColor(Qt::white)), trq("وصول جديد"));
    arrival->setObjectName(QStringLiteral("erNewArrival"));
    arrival->setStyleSheet(filledButtonStyle(kHospitalColor));
    connect(arrival, &QPushButton::clicked, this, [this] { newArrival(); });
    header->addWidget(arrival);
    layout->addLayout(header);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    body_ = new QWidget;
    list_ = new QVBoxLayout(body_);
    scroll->setWidget(body_);
    layout->addWidget(scroll, 1);
    // Fills the title and the list from the state as it stands, so the page is not blank while the
    // first load runs.
    draw();
    reload();
}

// Counts the rows last applied, the same ones draw() makes cards from: four rows give «الطوارئ
// (4)» before translation.
QString EmergencyBoardScreen::title() const {
    return QString::fromStdString(tesvar::tr("الطوارئ (" + std::to_string(state_.rows().size()) + ")"));
}

// The filter is set before reload() because the worker gets a copy of state_ taken there. The old
// cards stay until the new rows are applied.
void EmergencyBoardScreen::setPresentOnly(bool present) {
    state_.setPresentOnly(present);
    reload();
}

// Each call takes a new ticket. If the filter is switched twice quickly, the first ticket is
// outdated, and only the second read is drawn, whichever returns last.
void EmergencyBoardScreen::reload() {
    const LatestLoad::Ticket ticket = state_.beginLoad();
    ++running_;
    std::function<Rows()> work = [state = state_] { return state.read(); };
    runInBackground<Rows>(this, std::move(work), [this, ticket](ActionOutcome<Rows> outcome) {
        // Counted down before the ticket check: an overtaken load returns early, and running_
        // would otherwise never get back to 0.
        --running_;
        if (!state_.isLatestLoad(ticket)) return;
        // A failed read leaves the earlier cards in place under the toast. If it was also
        // overtaken, it has already returned without one.
        if (outcome.failure) {
            runner_detail::showOutcomeToast(this, outcome.failure, {});
            return;
        }
        if (!outcome.value) return;
        // New rows and new cards belong in one step: buttons find their visit by index, and a card
        // left over from the earlier list would point at another patient.
        state_.apply(ticket, std::move(*outcome.value));
        draw();
    });
}

// The write goes by visit id, read here before the work starts, so a reload that reorders the rows
// meanwhile does not redirect it. An index past the end, such as 3 with three rows, does nothing.
void EmergencyBoardScreen::runStatus(std::size_t row, const std::string& status) {
    if (row >= state_.rows().size()) return;
    ++running_;
    // The callback ignores the flag it gets, so the board is read again whichever value comes, and
    // running_ goes down either way.
    runWithFeedback(this, [state = state_, id = state_.rows()[row].integer("id"), status] { state.setStatus(id, status); },
                    {}, std::function<void(bool)>([this](bool) {
                        --running_;
                        reload();
                    }));
}

// Starts without a question; the two ways of ending a visit, discharge and leaving, ask first.
void EmergencyBoardScreen::startTreatment(std::size_t row) { runStatus(row, "in_treatment"); }
void EmergencyBoardScreen::discharge(std::size_t row) {
    // Not a repeat of the check in runStatus(): the question is built from the row before that
    // method is reached.
    if (row >= state_.rows().size()) return;
    // A discharge ends the emergency visit: one press by mistake must not send a patient out.
    if (!askDischarge(tesvar::tr(EmergencyBoardState::dischargeQuestion(state_.rows()[row])))) return;
    runStatus(row, "discharged");
}

void EmergencyBoardScreen::markLeft(std::size_t row) {
    if (row >= state_.rows().size()) return;
    if (!askLeft(tesvar::tr(EmergencyBoardState::leftQuestion(state_.rows()[row])))) return;
    runStatus(row, "left");
}

// Passes the level on as given, with no clamp here; the default chooser offers 1 to 5. The id and
// the reload are handled as in runStatus().
void EmergencyBoardScreen::changeTriage(std::size_t row, int level) {
    if (row >= state_.rows().size()) return;
    ++running_;
    runWithFeedback(this, [state = state_, id = state_.rows()[row].integer("id"), level] { state.setTriage(id, level); },
                    {}, std::function<void(bool)>([this](bool) {
                        --running_;
                        reload();
                    }));
}

// An empty result from askArrival() writes nothing. The arrival is copied into the work, because
// the local one is gone once this method returns. The id that comes back is not used: the reload
// brings the new row.
void EmergencyBoardScreen::newArrival() {
    const auto arrival = askArrival();
    if (!arrival) return;
    ++running_;
    runWithFeedback(this, [state = state_, a = *arrival] { return state.registerArrival(a); },
                    tesvar::tr("سُجّل الوصول — يظهر في شاشة الطبيب"),
                    std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t>) {
                        --running_;
                        reload();
                    }));
}

void EmergencyBoardScreen::draw() {
    title_->setText(title());
    clearErLayout(list_);
    const Rows& rows = state_.rows();
    if (rows.empty()) {
        list_->addWidget(new EmptyStateView("لا مرضى في الطوارئ", "bed"));
        return;
    }
    // Depends on no row, so it is asked once per draw.
    const bool mayAdmit = state_.mayAdmit();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const std::int64_t triage = r.integer("triage");
        const QColor color = triageColor(triage);
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("erCard"));
        // The object name keeps the border on the card alone: QLabel is a QFrame too, so a bare
        // QFrame rule would also frame the labels inside.
        card->setStyleSheet(QStringLiteral("QFrame#erCard { border: 1.6px solid %1; border-radius: 10px; }").arg(color.name()));
        auto* row = new QHBoxLayout(card);
        auto* badge = new QPushButton(QString::number(triage));
        badge->setObjectName(QStringLiteral("erTriage"));
        // With the radius of 20 set below, half the side, the square becomes a circle.
        badge->setFixedSize(40, 40);
        badge->setToolTip(trq("تغيير درجة الفرز"));
        badge->setStyleSheet(QStringLiteral("background: %1; color: white; font-weight: 700; border-radius: 20px;").arg(color.name()));
        connect(badge, &QPushButton::clicked, this, [this, i] {
            if (const auto level = chooseTriage()) changeTriage(i, *level);
        });
        row->addWidget(badge);
        auto* texts = new QVBoxLayout;
        texts->addWidget(kitLabel(LabelRole::semiBoldText, qs(r.text("file_no") + " — " + r.text("patient_name"))));
        texts->addWidget(kitLabel(LabelRole::text, qs(r.text("complaint") + " · " + r.text("doctor_name") + tesvar::tr(" · وصل ") +
                                                        inpatientTimeInLine(r.text("arrived_at")))));
        row->addLayout(texts, 1);
        const std::string status = r.text("status");
        row->addWidget(new StatusChip(tesvar::tr(emergencyStatusLabel(status)),
                                      QColor::fromRgb(EmergencyBoardState::statusChipColor(status)), false));
        const auto button = [&](const std::string& caption, const char* name, std::function<void()> onClick) {
            auto* b = new QPushButton(trq(caption));
            b->setObjectName(QString::fromLatin1(name));
            connectClick(b, std::move(onClick));
            row->addWidget(b);
        };
        if (EmergencyBoardState::mayStart(status)) button("بدء العلاج", "erStart", [this, i] { startTreatment(i); });
        if (EmergencyBoardState::mayEnd(status)) {
            if (mayAdmit)
                button("تنويم", "erAdmit", [this, id = r.integer("id")] {
                    // admit() takes the visit id and returns nothing, so the board reloads whether
                    // or not the flow ended in an admission.
                    admit(id);
                    reload();
                });
            button("خروج", "erDischarge", [this, i] { discharge(i); });
            auto* left = new QToolButton;
            left->setObjectName(QStringLiteral("erLeft"));
            left->setIcon(kitIcon("logout"));
            left->setToolTip(trq("غادر دون علاج"));
            connect(left, &QToolButton::clicked, this, [this, i] { markLeft(i); });
            row->addWidget(left);
        }
        // Tests the link itself and not the status: a visit with an admission gets this button in
        // whatever status it is listed.
        if (!r["admission_id"].isNull()) {
            auto* file = new QToolButton;
            file->setObjectName(QStringLiteral("erAdmissionFile"));
            file->setIcon(kitIcon("bed"));
            file->setToolTip(trq("ملف التنويم"));
            connect(file, &QToolButton::clicked, this, [this, id = r.integer("admission_id")] { openFile(id); });
            row->addWidget(file);
        }
        list_->addWidget(card);
    }
    // Takes up the space left over, so a few cards stay at the top instead of spreading over the
    // height.
    list_->addStretch(1);
}

}  // namespace tesvar
