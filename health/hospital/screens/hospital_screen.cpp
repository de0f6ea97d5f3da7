/*
 * Builds the hospital's widgets: the tab host, the board of beds, the list of inpatients and the
 * dialog that admits a patient. The board and the list work alike: reload() takes a ticket from
 * the state object, reads in the background on copies of its inputs, and the answer is applied and
 * drawn when the state accepts that ticket. draw() then rebuilds the changing part from the state,
 * so the widgets hold no data of their own. Admissions run through showAdmissionDialog(), which
 * settles the patient, loads an AdmissionState and hands it to the dialog. After a dialog closes
 * the screens read again instead of patching what they show.
 */
#include "health/hospital/screens/hospital_screen.h"

#include <QButtonGroup>
#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "health/clinic/screens/patient_screens.h"
#include "health/hospital/screens/admission_file_screen.h"
#include "health/hospital/screens/emergency_board_screen.h"
#include "health/hospital/screens/hospital_pickers.h"
#include "health/hospital/screens/operating_schedule_screen.h"
#include "health/hospital/screens/wards_setup_screen.h"
#include "health/reception/screens/appointments_screen.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

QString hospitalQs(const std::string& text) { return QString::fromStdString(text); }

// Empties a layout for a redraw. takeAt(0) hands over the item, so it is deleted here, while a
// widget goes through deleteLater() because it may still have events under way. A nested layout is
// its own item: its contents are cleared first, then `delete item` removes the layout itself. A
// stretch has neither widget nor layout and is just deleted.
void clearHospitalLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* inner = item->layout()) clearHospitalLayout(inner);
        delete item;
    }
}

// One bed of the board: a tinted card in its status colour; occupied beds show patient, doctor and day.
class BedTileView : public QFrame {
public:
    // Everything shown is copied out of the row here, so the tile keeps no reference to it. The
    // status decides both the colour and whether the patient, doctor and day lines exist at all; a
    // tile is not updated later but replaced by the next draw().
    BedTileView(const Row& row, const std::string& today, std::function<void()> onTap) : onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("bedTile"));
        setCursor(Qt::PointingHandCursor);
        setFixedWidth(170);
        const std::string status = row.text("status");
        const QColor c = bedStatusColor(status);
        QColor fill = c;
        fill.setAlphaF(0.08);
        QColor border = c;
        border.setAlphaF(0.6);
        // The selector names the object because QLabel is itself a QFrame: a bare QFrame rule
        // would draw the border around each label inside the tile. HexArgb keeps the alpha, which
        // the plain name() drops; an alpha of 0.08 on B0413E gives #14b0413e.
        setStyleSheet(QStringLiteral("QFrame#bedTile { background: %1; border: 1.4px solid %2; border-radius: 10px; }")
                          .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(2);
        auto* first = new QHBoxLayout;
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon(BedBoardState::showsPatient(status) ? "user" : "bed", c).pixmap(18, 18));
        first->addWidget(icon);
        first->addSpacing(6);
        first->addWidget(kitLabel(LabelRole::colouredStrongText, hospitalQs(row.text("code")), c));
        first->addStretch(1);
        auto* mark = kitLabel(LabelRole::text, hospitalQs(tesvar::tr(bedStatusLabel(status))));
        mark->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(c.name()));
        first->addWidget(mark);
        layout->addLayout(first);
        if (BedBoardState::showsPatient(status)) {
            auto* patient = kitLabel(LabelRole::semiBoldText, hospitalQs(row.text("patient_name")));
            patient->setStyleSheet(QStringLiteral("font-size: 12.5px;"));
            patient->setObjectName(QStringLiteral("bedPatient"));
            // Leaves room for two lines and 4 pixels, so a long name cannot stretch the tile: with
            // a line spacing of 16 the limit is 2 * 16 + 4 = 36 pixels.
            patient->setMaximumHeight(patient->fontMetrics().lineSpacing() * 2 + 4);
            layout->addWidget(patient);
            auto* doctor = kitLabel(LabelRole::text, hospitalQs(row.text("doctor_name")));
            doctor->setStyleSheet(QStringLiteral("font-size: 11.5px;"));
            doctor->setMaximumHeight(doctor->fontMetrics().lineSpacing() * 2 + 4);
            layout->addWidget(doctor);
            auto* day = kitLabel(LabelRole::text, hospitalQs(tesvar::tr("اليوم " + std::to_string(bedTileDay(row.optionalText("admit_at"), today)))));
            day->setStyleSheet(QStringLiteral("font-size: 11px;"));
            day->setObjectName(QStringLiteral("bedDay"));
            layout->addWidget(day);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The handler is tested first because calling an empty std::function throws.
        if (event->button() == Qt::LeftButton && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

QPushButton* hospitalFilledButton(const std::string& caption, std::string_view icon) {
    auto* button = new QPushButton(kitIcon(icon, QColor(Qt::white)), trq(caption));
    button->setStyleSheet(filledButtonStyle(kHospitalColor));
    return button;
}

// The owner is the context of the connection, so a click can no longer reach the handler once the
// owner is destroyed. The button has no parent until the caller adds it to a layout.
QToolButton* hospitalRefreshButton(QWidget* owner, std::function<void()> onClick) {
    auto* refresh = new QToolButton;
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    if (onClick) QObject::connect(refresh, &QToolButton::clicked, owner, std::move(onClick));
    return refresh;
}

}  // namespace

// Without a default case the compiler can point out a mark added to the enum but not handled here.
// The quiet mark leaves the switch and shares the last return, which also serves a value outside
// the enum.
QColor hospitalMarkColor(HospitalMark mark) {
    switch (mark) {
    case HospitalMark::ready: return kReadyMarkColor;
    case HospitalMark::hospital: return kHospitalColor;
    case HospitalMark::soon: return kSoonMarkColor;
    case HospitalMark::alert: return kAlertMarkColor;
    case HospitalMark::quiet: break;
    }
    return kQuietMarkColor;
}

QColor bedStatusColor(const std::string& status) { return hospitalMarkColor(bedStatusMark(status)); }

// exec() holds the caller until the file closes, which is why the screens can call reload() right
// after this and read what was changed in it.
void openAdmissionFile(QWidget* context, const HealthContext& health, std::int64_t admissionId) {
    AdmissionFileScreen file(health, admissionId, context);
    file.exec();
}

// ---------------------------------------------------------------------------------------------------------
// The admission dialog

AdmissionDialog::AdmissionDialog(AdmissionState state, QWidget* parent) : QDialog(parent), state_(std::move(state)) {
    setObjectName(QStringLiteral("admissionDialog"));
    setWindowTitle(trq("تنويم " + state_.patientName()));
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kitLabel(LabelRole::titleText, hospitalQs(tesvar::tr("تنويم " + state_.patientName()))));

    // Entries carry the bed's id as a qint64, the same type used for the preselected value below,
    // and read like "ward — code".
    std::vector<DropdownField::Item> beds;
    for (const Row& b : state_.freeBeds())
        beds.push_back({QVariant(qint64(b.integer("id"))), hospitalQs(b.text("ward_name") + " — " + b.text("code"))});
    layout->addWidget(kitLabel(LabelRole::text, hospitalQs(tesvar::tr("السرير"))));
    // A bed already set in the state is preselected; without one the box starts with no value. A
    // pick goes to state_ and back into the box, so what is shown and what will be admitted agree.
    beds_ = new DropdownField(std::move(beds), state_.bedId ? std::optional<QVariant>(qint64(*state_.bedId)) : std::nullopt,
                              [this](std::optional<QVariant> v) {
                                  if (!v) return;  // choosing nothing keeps the bed
                                  state_.bedId = v->toLongLong();
                                  beds_->setValue(v);
                              });
    beds_->setObjectName(QStringLiteral("admissionBed"));
    layout->addWidget(beds_);

    std::vector<DropdownField::Item> doctors;
    for (const Doctor& d : state_.doctors()) doctors.push_back({QVariant(qint64(d.id.value_or(0))), hospitalQs(d.name)});
    layout->addWidget(kitLabel(LabelRole::text, hospitalQs(tesvar::tr("الطبيب المعالج"))));
    auto* doctorBox = new DropdownField(
        std::move(doctors), state_.doctor ? std::optional<QVariant>(qint64(state_.doctor->id.value_or(0))) : std::nullopt, {});
    doctorBox->setObjectName(QStringLiteral("admissionDoctor"));
    // The state needs the whole Doctor and not just an id, so the pick is taken by index. That
    // works because the entries were built one for one from state_.doctors(): entry 2 is
    // doctors()[2], and filtering or sorting one list without the other would select the wrong
    // doctor. activated is sent for the user's picks, not for changes made in code, so setValue()
    // does not come back here.
    connect(doctorBox, &QComboBox::activated, this, [this, doctorBox](int index) {
        if (index < 0 || index >= static_cast<int>(state_.doctors().size())) return;
        state_.doctor = state_.doctors()[static_cast<std::size_t>(index)];
        doctorBox->setValue(QVariant(qint64(state_.doctor->id.value_or(0))));
    });
    layout->addWidget(doctorBox);

    // For an emergency visit neither field is built, so the admission type and the coverage stay
    // as the state held them when the dialog opened.
    if (!state_.erVisitId()) {
        std::vector<std::pair<QVariant, std::string>> types;
        // The code is converted with its explicit length, so it does not have to end in a null
        // character.
        for (const HospitalCode& t : admissionTypes()) types.emplace_back(QString::fromUtf8(t.code.data(), static_cast<int>(t.code.size())), std::string(t.label));
        auto* type = hospitalChoiceField("نوع التنويم", std::move(types), hospitalQs(state_.admitType),
                                         [this](QVariant v) { state_.admitType = v.toString().toStdString(); });
        type->setObjectName(QStringLiteral("admissionType"));
        layout->addWidget(type);
        auto* payment = coverageChoiceField(state_.coverages(), state_.coverageId,
                                            [this](std::optional<std::int64_t> id) { state_.coverageId = id; });
        payment->setObjectName(QStringLiteral("admissionPayment"));
        layout->addWidget(payment);
    }
    // The choices above write into state_ as they are made. These two texts stay in their editors
    // until admitNow() copies them over, so state() does not show them before that.
    auto* reason = new FormTextField("سبب التنويم / التشخيص المبدئي", false, {}, std::nullopt, 2);
    reason_ = reason->textEdit();
    layout->addWidget(reason);
    auto* days = new FormTextField("المدة المتوقعة (أيام)", true);
    days_ = days->lineEdit();
    layout->addWidget(days);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    admit_ = hospitalFilledButton("تنويم", "bed");
    admit_->setObjectName(QStringLiteral("admitButton"));
    connect(admit_, &QPushButton::clicked, this, [this] { admitNow(); });
    buttons->addWidget(admit_);
    layout->addLayout(buttons);
}

// Starts the admission unless one is already running. The flag is needed besides the disabled
// button because this method is public and can be called without a click. The expected days are
// passed on as typed, with no check here.
void AdmissionDialog::admitNow() {
    if (running_) return;
    state_.reason = reason_->toPlainText().toStdString();
    state_.expectedDays = days_->text().toStdString();
    running_ = true;
    admit_->setEnabled(false);
    // The work gets its own copy of the state, so choices made in the dialog while it runs do not
    // touch what is being admitted.
    runWithFeedback(this, [state = state_] { return state.admit(); }, std::string(kAdmittedMessage),
                    std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t> id) {
                        running_ = false;
                        admit_->setEnabled(true);
                        if (!id) return;  // the refusal is shown; the entries stay for another try
                        // The id is stored before accept(), because accept() ends the exec() in
                        // showAdmissionDialog(), which then reads admissionId().
                        admitted_ = id;
                        accept();
                    }));
}

// Yields none when no patient is settled, when load() refuses, when the dialog closes without an
// admission, and when something throws. The patient lookup and load() run on the calling thread,
// so their exceptions end in the catch below as a toast; the admission itself runs in the
// background from admitNow().
std::optional<std::int64_t> showAdmissionDialog(QWidget* context, const HealthContext& health,
                                                std::optional<std::int64_t> wishedBed, std::optional<std::int64_t> erVisitId) {
    std::int64_t patientId = 0;
    std::string name;
    try {
        if (erVisitId) {
            const auto patient = AdmissionState::emergencyPatient(health, *erVisitId);
            if (!patient) return std::nullopt;
            std::tie(patientId, name) = *patient;
        } else {
            // The inner callback opens the form for a new patient, started with the text typed in
            // the chooser.
            const auto patient = pickPatient(context, health, [context, health](const std::string& typed) {
                return openPatientForm(context, health, std::nullopt, typed);
            });
            // A patient without an id ends the flow as well, since the admission refers to the
            // patient by id.
            if (!patient || !patient->id) return std::nullopt;
            patientId = *patient->id;
            name = patient->name;
        }
        AdmissionState state(health, patientId, name, wishedBed, erVisitId);
        // load() answers with the text of a refusal, and an empty text means the dialog may open.
        if (const std::string refusal = state.load(); !refusal.empty()) {
            showToast(context, refusal, true);
            return std::nullopt;
        }
        AdmissionDialog dialog(std::move(state), context);
        dialog.exec();
        // The result of exec() is not needed: the id is set only after a successful admission, so
        // a cancelled dialog gives none.
        return dialog.admissionId();
    } catch (const std::exception& e) {
        showToast(context, e.what(), true);
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The beds board

BedBoardScreen::BedBoardScreen(HealthContext context, QWidget* parent)
    : QWidget(parent), context_(context), state_(std::move(context)) {
    // The three actions are called through these members at the moment of use, so replacing them
    // after construction takes effect. context_ is declared before state_ in the class, so it is
    // copied from the parameter before state_ moves from it; swapping the two declarations would
    // copy an emptied context.
    askReady = [this](const std::string& question) { return confirmDialog(this, question); };
    admit = [this](std::optional<std::int64_t> bed) { return showAdmissionDialog(this, context_, bed); };
    openFile = [this](std::int64_t id) { openAdmissionFile(this, context_, id); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("bedBoardHeader"));
    QColor tint = kHospitalColor;
    tint.setAlphaF(0.12);
    header->setStyleSheet(QStringLiteral("QFrame#bedBoardHeader { background: %1; }").arg(tint.name(QColor::HexArgb)));
    auto* headerLayout = new QHBoxLayout(header);
    title_ = kitLabel(LabelRole::titleText, {}, kHospitalColor);
    title_->setObjectName(QStringLiteral("bedBoardTitle"));
    title_->setWordWrap(false);
    headerLayout->addWidget(title_);
    chips_ = new QWidget;
    new QHBoxLayout(chips_);
    chips_->layout()->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(chips_);
    headerLayout->addStretch(1);
    headerLayout->addWidget(hospitalRefreshButton(this, [this] { reload(); }));
    // The right is checked once, here; a change of rights does not add or remove the button on a
    // screen that already exists.
    if (context_.allowed(kHospitalAdmitRight)) {
        auto* button = hospitalFilledButton("تنويم مريض", "plus");
        button->setObjectName(QStringLiteral("admitPatient"));
        connect(button, &QPushButton::clicked, this, [this] {
            // The answer is ignored and the beds are read again even after a cancel, as the board
            // may have changed while the dialog was open.
            admit(std::nullopt);
            reload();
        });
        headerLayout->addWidget(button);
    }
    layout->addWidget(header);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    body_ = new QWidget;
    bodyLayout_ = new QVBoxLayout(body_);
    scroll->setWidget(body_);
    layout->addWidget(scroll, 1);
    // draw() needs the title, the chips and the body layout, so it comes after all of them are
    // made. It shows the state's initial board until the answer of reload() arrives.
    draw();
    reload();
}

QString BedBoardScreen::title() const { return title_->text(); }

void BedBoardScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every time it comes into view, its first time too: a board made behind another tab read its beds
    // then, before the wards and beds defined since. Only the read it started and that still runs is enough.
    if (running_ == 0) reload();
}

// The ticket is taken before the work starts, so tickets follow the order of the requests and not
// of the answers. If loads 7 and 8 are both under way, the answer of 7 is refused whether it comes
// before or after that of 8.
void BedBoardScreen::reload() {
    const LatestLoad::Ticket serial = state_.beginLoad();
    ++running_;
    std::function<BedBoard()> work = [context = context_] { return BedBoardState::read(context); };
    runInBackground<BedBoard>(this, std::move(work), [this, serial](ActionOutcome<BedBoard> outcome) {
        // Counted down before any early return: a failed load that left the count above zero would
        // stop showEvent() from ever reading again.
        --running_;
        // A failed load keeps what the board showed; loading failures carry no message of their own.
        if (outcome.failure || !outcome.value) return;
        applyLoad(serial, std::move(*outcome.value));
    });
}

// Draws only when the state took the board. The tiles hold indexes into that board, so an accepted
// board must be drawn at once.
bool BedBoardScreen::applyLoad(std::uint64_t serial, BedBoard board) {
    if (!state_.apply(serial, std::move(board))) return false;
    draw();
    return true;
}

void BedBoardScreen::draw() {
    // Two parts: the translator would otherwise split the whole at its dash before trying the pattern.
    title_->setText(hospitalQs(tesvar::tr("لوحة الأسرّة — الإشغال ") + tesvar::tr(occupancyText(state_.board().counts))));
    clearHospitalLayout(chips_->layout());
    // One chip per known status, including those with a count of zero, for example "label: 0".
    for (const HospitalCode& s : bedStatuses()) {
        const std::string status(s.code);
        chips_->layout()->addWidget(
            new StatusChip(tesvar::tr(std::string(s.label)) + ": " + std::to_string(bedCount(state_.board().counts, status)), bedStatusColor(status), false));
    }
    clearHospitalLayout(bodyLayout_);
    if (state_.board().beds.empty()) {
        bodyLayout_->addWidget(new EmptyStateView("لا أسرّة — عرّف الأقسام وأسرّتها من تبويب «الأقسام والأسرّة»", "bed"));
        return;
    }
    // Wards in the order of their first bed; wards that share a name share a group.
    std::vector<std::string> order;
    // The map finds a ward's group but sorts by name, so `order` keeps the sequence of first
    // appearance. Beds in wards B, A, B give the order B, A with the groups B = {0, 2} and A =
    // {1}.
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < state_.board().beds.size(); ++i) {
        const std::string ward = state_.board().beds[i].text("ward_name");
        // Must be asked before groups[ward], which creates the entry and would make each ward look
        // known.
        if (!groups.count(ward)) order.push_back(ward);
        groups[ward].push_back(i);
    }
    // Read once, so all tiles count their days up to the same date.
    const std::string today = context_.today();
    for (const std::string& ward : order) {
        bodyLayout_->addWidget(kitLabel(LabelRole::colouredStrongText, hospitalQs(ward), kHospitalColor));
        auto* tiles = new QWidget;
        auto* flow = new FlowLayout(tiles, 8, 8);
        // The tile remembers the bed's index, not its row. The index means something only for the
        // board drawn here, and the next draw() replaces the tiles together with it.
        for (const std::size_t i : groups[ward]) flow->addWidget(new BedTileView(state_.board().beds[i], today, [this, i] { tapBed(i); }));
        bodyLayout_->addWidget(tiles);
    }
    // Takes up the spare height so the wards stay at the top; the next clearing removes it with
    // the rest.
    bodyLayout_->addStretch(1);
}

// Carries out what the state allows for this bed. A tap that means nothing leaves at once without
// a read; the other ways end in a reload, either at the bottom or, for a bed marked ready, once
// the write is done.
void BedBoardScreen::tapBed(std::size_t index) {
    const BedTap tap = state_.tap(index);
    if (tap == BedTap::nothing) return;
    // A copy, not a reference: a load that finishes while a dialog below is open replaces the
    // board, and the row would go with it.
    const Row row = state_.board().beds[index];
    switch (tap) {
    case BedTap::nothing:
        return;
    case BedTap::openFile:
        openFile(row.integer("admission_id"));
        break;
    case BedTap::admit:
        admit(row.integer("id"));
        break;
    case BedTap::confirmReady: {
        if (askReady(tesvar::tr(BedBoardState::readyQuestion(row)))) {
            // The write counts as running too, so showEvent() does not start a read in the middle
            // of it.
            ++running_;
            runWithFeedback(this, [context = context_, bed = row.integer("id")] { BedBoardState::markReady(context, bed); },
                            {}, std::function<void(bool)>([this](bool) {
                                --running_;
                                reload();
                            }));
            // Skips the reload at the bottom, which could read the beds before the mark is
            // written; the callback above reloads afterwards. Answering no to the question takes
            // the break instead and reloads straight away.
            return;
        }
        break;
    }
    }
    reload();
}

// ---------------------------------------------------------------------------------------------------------
// The inpatients list

InpatientsScreen::InpatientsScreen(HealthContext context, QWidget* parent)
    : QWidget(parent), context_(context), state_(std::move(context)) {
    openFile = [this](std::int64_t id) { openAdmissionFile(this, context_, id); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("inpatientsHeader"));
    QColor tint = kHospitalColor;
    tint.setAlphaF(0.12);
    header->setStyleSheet(QStringLiteral("QFrame#inpatientsHeader { background: %1; }").arg(tint.name(QColor::HexArgb)));
    auto* headerLayout = new QHBoxLayout(header);
    title_ = kitLabel(LabelRole::titleText, {}, kHospitalColor);
    title_->setWordWrap(false);
    headerLayout->addWidget(title_);
    auto* group = new QButtonGroup(this);
    // The group is exclusive by default, so checking one segment unchecks the other. The status
    // doubles as the object name and as the value given to setStatus().
    for (const auto& [status, caption] : {std::pair{"admitted", "منوَّمون الآن"}, std::pair{"discharged", "سجل الخروج"}}) {
        auto* segment = new QPushButton(trq(caption));
        segment->setCheckable(true);
        segment->setChecked(state_.status() == status);
        segment->setObjectName(QString::fromLatin1(status));
        group->addButton(segment);
        // The status is copied into the lambda under a new name, because a C++17 lambda cannot
        // capture a structured binding directly.
        connect(segment, &QPushButton::clicked, this, [this, s = std::string(status)] { setStatus(s); });
        headerLayout->addWidget(segment);
    }
    dates_ = new QWidget;
    auto* datesLayout = new QHBoxLayout(dates_);
    datesLayout->setContentsMargins(0, 0, 0, 0);
    // Each button changes one end of the range and takes the other from the state when the date is
    // picked, not when the button is built. Picking the start and then the end therefore keeps
    // both.
    datesLayout->addWidget(new DatePickButton("من", hospitalQs(state_.from()), [this](QString d) { setRange(d.toStdString(), state_.to()); }));
    datesLayout->addWidget(new DatePickButton("إلى", hospitalQs(state_.to()), [this](QString d) { setRange(state_.from(), d.toStdString()); }));
    headerLayout->addWidget(dates_);
    headerLayout->addStretch(1);
    headerLayout->addWidget(hospitalRefreshButton(this, [this] { reload(); }));
    layout->addWidget(header);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    list_ = new QVBoxLayout(body);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    draw();
    reload();
}

// The state changes first because reload() copies the status and the range as it starts; the other
// way round would read with the old filter. The same order holds in setRange().
void InpatientsScreen::setStatus(const std::string& status) {
    state_.setStatus(status);
    reload();
}

void InpatientsScreen::setRange(const std::string& from, const std::string& to) {
    state_.setRange(from, to);
    reload();
}

// The filters are copied into the work, so a change made while it runs does not affect it. If the
// user switches to the discharged while the admitted are still loading, the change has taken a
// newer ticket and the late answer is dropped, so it cannot fill the list under the wrong segment.
void InpatientsScreen::reload() {
    const LatestLoad::Ticket ticket = state_.beginLoad();
    ++running_;
    std::function<Rows()> work = [context = context_, status = state_.status(), from = state_.from(), to = state_.to()] {
        return InpatientsState::read(context, status, from, to);
    };
    runInBackground<Rows>(this, std::move(work), [this, ticket](ActionOutcome<Rows> outcome) {
        --running_;
        // The order of the tests matters: apply() is reached only when there is a value to move
        // out of the outcome. In the other cases the rows already shown stay.
        if (outcome.failure || !outcome.value || !state_.apply(ticket, std::move(*outcome.value))) return;
        draw();
    });
}

void InpatientsScreen::draw() {
    title_->setText(hospitalQs(tesvar::tr("المنوَّمون (" + std::to_string(state_.rows().size()) + ")")));
    // The date buttons appear or vanish here and not at the click, so after a change of status
    // they follow once its rows have arrived.
    dates_->setVisible(state_.showsDates());
    clearHospitalLayout(list_);
    if (state_.rows().empty()) {
        list_->addWidget(new EmptyStateView("لا أحد", "bed"));
        return;
    }
    QColor tint = kHospitalColor;
    tint.setAlphaF(0.12);
    for (const Row& r : state_.rows()) {
        auto* card = new QPushButton;
        card->setObjectName(QStringLiteral("inpatientCard"));
        card->setFlat(true);
        card->setStyleSheet(QStringLiteral("QPushButton#inpatientCard { text-align: start; padding: 6px; border-bottom: 1px solid #ddd; }"));
        auto* row = new QHBoxLayout(card);
        // A row without a bed gets a dash, so its badge is not blank.
        const std::string bed = r["bed_code"].isNull() ? "—" : r.text("bed_code");
        auto* badge = kitLabel(LabelRole::text, hospitalQs(bed));
        badge->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 11px; color: %1; background: %2; border-radius: 20px;")
                                             .arg(kHospitalColor.name(), tint.name(QColor::HexArgb)));
        // The 20 pixel radius in the style above is half of this size and makes the badge a
        // circle; change the two together.
        badge->setFixedSize(40, 40);
        badge->setAlignment(Qt::AlignCenter);
        row->addWidget(badge);
        auto* texts = new QVBoxLayout;
        texts->addWidget(kitLabel(LabelRole::semiBoldText, hospitalQs(r.text("adm_no") + " · " + r.text("file_no") + " — " + r.text("patient_name"))));
        std::string subtitle = r.text("ward_name") + " · " + r.text("doctor_name") + tesvar::tr(" · دخل ") + inpatientTimeInLine(r.text("admit_at"));
        // The discharge time is added only when the row has one, so a patient still in the ward
        // shows the entry time alone.
        if (!r["discharge_at"].isNull()) subtitle += tesvar::tr(" · خرج ") + inpatientTimeInLine(r.text("discharge_at"));
        texts->addWidget(kitLabel(LabelRole::text, hospitalQs(subtitle)));
        row->addLayout(texts, 1);
        const std::string type = r.text("admit_type");
        row->addWidget(new StatusChip(tesvar::tr(admissionTypeLabel(type)), hospitalMarkColor(admissionTypeMark(type)), false));
        // A push button takes its size hint from its own text and icon, not from the layout placed
        // in it. This card has neither, so without a minimum height its lines would be squeezed.
        card->setMinimumHeight(56);
        // The id is copied into the handler, as the row belongs to the state and the next accepted
        // load replaces it.
        connect(card, &QPushButton::clicked, this, [this, id = r.integer("id")] {
            openFile(id);
            reload();
        });
        list_->addWidget(card);
    }
    list_->addStretch(1);
}

// ---------------------------------------------------------------------------------------------------------
// The screen and its tabs

HospitalScreen::HospitalScreen(HealthContext context, const std::string& initialTab, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    keys_ = hospitalTabKeys([&context](std::string_view right) { return context.allowed(right); });
    // With no tab allowed the screen shows just a notice and tabs_ stays null, so callers of
    // tabs() must expect that.
    if (keys_.empty()) {
        layout->addWidget(new EmptyStateView(std::string(kNoHospitalRight), "lock"));
        return;
    }
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("hospitalTabs"));
    tabs_->setUsesScrollButtons(true);
    for (const std::string& key : keys_) {
        // A key that names no known tab falls back to the set-up page. Each pass adds exactly one
        // page, which keeps keys_[i] and page i in step; skipping a key here would shift the index
        // used below. The pages are all built now, so the board and the list start their first
        // read even behind another tab.
        switch (hospitalTabOf(key).value_or(HospitalTab::setup)) {
        case HospitalTab::beds: tabs_->addTab(new BedBoardScreen(context), kitIcon("bed"), trq("لوحة الأسرّة")); break;
        case HospitalTab::admissions: tabs_->addTab(new InpatientsScreen(context), kitIcon("building-hospital"), trq("المنوَّمون")); break;
        case HospitalTab::er: tabs_->addTab(new EmergencyBoardScreen(context), kitIcon("bed"), trq("الطوارئ")); break;
        case HospitalTab::surgery: tabs_->addTab(new OperatingScheduleScreen(context), kitIcon("calendar-event"), trq("العمليات")); break;
        case HospitalTab::setup: tabs_->addTab(new WardsSetupScreen(context), kitIcon("settings"), trq("الأقسام والأسرّة")); break;
        }
    }
    // Comes after the loop because QTabWidget ignores an index that has no page yet.
    tabs_->setCurrentIndex(static_cast<int>(hospitalInitialTab(keys_, initialTab)));
    layout->addWidget(tabs_);
}

}  // namespace tesvar
