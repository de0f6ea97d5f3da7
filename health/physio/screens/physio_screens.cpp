/*
 * Draws the physiotherapy screen, the view of one plan, the two entry dialogs and the chart and
 * ring they show, and turns clicks into calls of the physio functions. The screen and the plan
 * view work in a loop: reload() reads rows in the background and stores them in members, and
 * draw() rebuilds the widgets from those members. An action that writes ends in another reload()
 * instead of patching widgets. The dialogs collect entries, run one write at a time and accept
 * themselves when it succeeds, leaving the result in planId() or recorded(). Nested dialogs are
 * reached through function members such as newPlanFlow and recordSession, which the constructors
 * fill.
 */
#include "health/physio/screens/physio_screens.h"

#include <QButtonGroup>
#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/state/status_colors.h"
#include "core/text/translation.h"
#include "health/billing/screens/checkout_screens.h"
#include "health/hospital/hospital_records.h"
#include "health/hospital/hospital_service.h"
#include "health/hospital/screens/hospital_pickers.h"
#include "health/physio/physio_screen_state.h"
#include "health/clinic/screens/patient_screens.h"
#include "health/reception/screens/appointments_screen.h"
#include "health/visits/visit_service.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/score_slider.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

// Translates the caption itself, so callers pass the untranslated text. An icon is drawn in white
// to stand out on the filled background; without one the plain constructor is used.
QPushButton* physioFilledButton(const std::string& caption, std::string_view icon = {}) {
    auto* button = icon.empty() ? new QPushButton(trq(caption)) : new QPushButton(kitIcon(icon, QColor(Qt::white)), trq(caption));
    button->setStyleSheet(filledButtonStyle(kPhysioColor));
    return button;
}

QColor physioStatusColour(const std::string& status) {
    // A scheduled session shows as a confirmed booking does.
    return QColor::fromRgba(statusColor(physioSessionChipStatus(status)));
}

// Turns a field left empty or holding only blanks into none, so a request carries "no entry" and
// not an empty text.
std::optional<std::string> physioTrimmedOrNone(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t.toStdString();
}

QFrame* physioRowFrame() {
    auto* row = new QFrame;
    row->setFrameShape(QFrame::StyledPanel);
    row->setObjectName(QStringLiteral("physioRow"));
    return row;
}

// The round badge of a session: its text on a tint of the colour.
QLabel* physioBadge(const std::string& text, const QColor& colour, double tint) {
    // The 20-pixel radius is half of the fixed 40, which makes the square label a circle; change
    // both together. The fill is a copy of the colour with its alpha lowered, written as HexArgb
    // because the plain name() used for the text colour would drop the alpha.
    auto* badge = new QLabel(QString::fromStdString(text));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(40, 40);
    QColor fill = colour;
    fill.setAlphaF(tint);
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 20px; font-size: 11pt; font-weight: 600;")
                             .arg(fill.name(QColor::HexArgb), colour.name()));
    return badge;
}

// Searches the label table in order; a code it does not hold is returned unchanged, so an
// unfamiliar mode still shows something.
std::string physioPriceModeText(const std::string& code) {
    for (const auto& [c, label] : physioPriceModeLabels())
        if (c == code) return std::string(label);
    return code;
}

std::string physioCount(const Value& v) { return std::to_string(toIntOrZero(v)); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Plain helpers

std::string physioPackagePriceText(double servicePrice, const std::string& sessionsText) {
    // The unreadable-count rule of physioSessionsFromText() applies here too: with no usable
    // number the product is that of 0 sessions.
    const double total = fromHalalas(amountTimes(servicePrice, physioSessionsFromText(sessionsText)));
    // Two fixed decimals first, then trailing zeros and a bare point are cut. The test for a point
    // stops the loop in time: 150 × 10 gives "1500.00", "1500.0", "1500." and then "1500", whose
    // own zeros must stay. 150.25 × 1 keeps "150.25".
    QString text = QString::number(total, 'f', 2);
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.')))) text.chop(1);
    return text.toStdString();
}

// Accepts a whole number with blanks around it; "", "ten", "2.5" and a number too large for int
// give 0. A negative number is returned as typed, so callers must not take the result as positive.
int physioSessionsFromText(const std::string& text) {
    bool ok = false;
    const int n = QString::fromStdString(text).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Unreadable text falls back to 3, the same value the dialog starts with. A readable one is passed
// on unclamped, so 0 or 9 comes back as it is; the 1..6 limit belongs to the date functions.
int physioPerWeekFromText(const std::string& text) {
    bool ok = false;
    const int n = QString::fromStdString(text).trimmed().toInt(&ok);
    return ok ? n : 3;
}

// Each name is at once the chip's caption, its key in toggleModality() and the text written into
// the session's modalities, so rewording one changes what new recordings store while older rows
// keep the former wording. The chips show these names untranslated.
const std::vector<std::string>& physioModalityChoices() {
    static const std::vector<std::string> choices = {"TENS",           "Ultrasound",    "Hot pack",     "Cold pack",
                                                     "Shock wave",     "Laser",         "Traction",     "Interferential",
                                                     "Manual therapy", "Dry needling",  "Kinesio taping", "Hydrotherapy"};
    return choices;
}

// Keeps the order in which the names were chosen and puts the free text last: {"TENS", "Laser"}
// with " Cupping " gives "TENS, Laser, Cupping". The free text is not split or compared with the
// chosen names, so a repeated name stays twice. Nothing chosen and a blank text give none.
std::optional<std::string> physioModalitiesText(const std::vector<std::string>& chosen, const std::string& other) {
    QStringList parts;
    for (const std::string& c : chosen) parts << QString::fromStdString(c);
    const QString extra = QString::fromStdString(other).trimmed();
    if (!extra.isEmpty()) parts << extra;
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(", ")).toStdString();
}

// Builds one line from the filled columns and skips the others. Pain 7 before and 4 after with
// TENS gives "Pain 7 → 4 · TENS"; a missing after score shows as a dash. The pain part depends on
// the before score, and a session with nothing filled in gives an empty line.
std::string physioSessionDetailLine(const Row& session) {
    std::vector<std::string> parts;
    if (!session["pain_before"].isNull()) {
        const std::string after = session["pain_after"].isNull() ? "—" : session.text("pain_after");
        parts.push_back("Pain " + session.text("pain_before") + " → " + after);
    }
    for (const char* column : {"modalities", "rom", "exercises"})
        if (const auto text = session.optionalText(column); text && !text->empty()) parts.push_back(*text);
    std::string line;
    // The separator goes in front of a part once the line has text, so there is none at either
    // end.
    for (const std::string& p : parts) line += (line.empty() ? "" : " · ") + p;
    return line;
}

// ---------------------------------------------------------------------------------------------------------
// The pain chart and the progress ring

PainChart::PainChart(Rows sessions, QWidget* parent) : QWidget(parent), sessions_(std::move(sessions)) {
    // sizeHint() counts sessions_, which the initialiser list has already filled; the minimum
    // height must therefore be set here and not before that move.
    setObjectName(QStringLiteral("painChart"));
    setMinimumHeight(sizeHint().height());
}

// Maps a score to pixels: 0 gives 6, 4 gives 42 and 10 gives 96, exactly the room paintEvent()
// leaves above the numbers (110 - 14). A missing score also gives 6, so the height alone does not
// tell it from a 0; the faint colour does.
int PainChart::barHeight(const Value& pain) { return pain.isNull() ? 6 : static_cast<int>(toIntOrZero(pain)) * 9 + 6; }

QSize PainChart::sizeHint() const {
    // One column of two 7-pixel bars 1 apart, 3 of space each side; the 110 strip, the numbers and the legend.
    return {static_cast<int>(sessions_.size()) * 21 + 8, 110 + 18};
}

// Everything is placed by the numbers sizeHint() promises: a 110-pixel strip for bars and session
// numbers, then 18 for the legend. Changing a width or height here means changing it there as
// well.
void PainChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int base = 110 - 14;  // the numbers sit under the bars inside the strip
    QFont small = font();
    small.setPointSizeF(10);
    p.setFont(small);
    // A faint black, about an eighth opaque, marks a score that was not recorded.
    const QColor faint(0, 0, 0, 31);
    for (std::size_t i = 0; i < sessions_.size(); ++i) {
        const Row& s = sessions_[i];
        const int column = static_cast<int>(i) * 21 + 3;
        // In a right-to-left layout the columns run from the right edge; 15 is the width of a pair
        // (7 + 1 + 7). With a width of 218 the first pair starts at 218 - 3 - 15 = 200 and leaves
        // 3 pixels at the edge. Inside a pair the before bar stays on the left in both directions.
        const int x = rtl ? width() - column - 15 : column;
        const auto bar = [&](int left, const Value& pain, const QColor& colour) {
            // Bars stand on the base line and grow upwards. A score above 10 would give more than
            // 96 pixels, so the height is cut there to keep it inside the strip.
            const int h = std::min(barHeight(pain), base);
            p.fillRect(QRect(left, base - h, 7, h), pain.isNull() ? faint : colour);
        };
        bar(x, s["pain_before"], QColor(0xE5, 0x73, 0x73));
        bar(x + 8, s["pain_after"], QColor(0x2E, 0x8B, 0x57));
        p.setPen(palette().color(QPalette::WindowText));
        // The number's box is as wide as the column pitch and begins 3 pixels left of the pair, so
        // it is centred under both bars and does not reach into the next column.
        p.drawText(QRect(x - 3, base + 1, 21, 13), Qt::AlignCenter, QString::fromStdString(s.text("session_no")));
    }
    // The legend: a red square "قبل", a green square "بعد".
    QFont legend = font();
    legend.setPointSizeF(11);
    p.setFont(legend);
    // Two pixels below the bar strip; with the 16-pixel text boxes the legend ends at 128, the
    // height given by sizeHint().
    const int y = 112;
    const QString before = trq("قبل"), after = trq("بعد");
    const int wBefore = p.fontMetrics().horizontalAdvance(before), wAfter = p.fontMetrics().horizontalAdvance(after);
    // The running position of the legend. The lambda below changes it by reference, so the order
    // of the two item() calls is the order on screen. Right to left it starts 14 from the edge,
    // room for the 10-pixel square and a 4-pixel margin.
    int x = rtl ? width() - 14 : 4;
    const auto item = [&](const QColor& colour, const QString& text, int w) {
        p.fillRect(QRect(x, y + 3, 10, 10), colour);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(rtl ? x - 4 - w : x + 14, y, w + 2, 16), Qt::AlignVCenter, text);
        // One entry takes 10 for the square, 4 for the gap, the text's width, and 14 of space
        // before the next square, hence w + 28.
        x += rtl ? -(w + 28) : w + 28;
    };
    item(QColor(0xE5, 0x73, 0x73), before, wBefore);
    item(QColor(0x2E, 0x8B, 0x57), after, wAfter);
}

PlanProgressRing::PlanProgressRing(std::int64_t done, std::int64_t total, QWidget* parent)
    : QWidget(parent), done_(done), total_(total) {
    setFixedSize(42, 42);
}

// A plan with no sessions gives 0 instead of a division by zero, and more sessions done than
// planned counts as a full ring. The text in the middle is not limited, so such a plan would show
// "11/10" in a closed circle.
double PlanProgressRing::fraction() const { return total_ > 0 ? std::clamp(double(done_) / double(total_), 0.0, 1.0) : 0.0; }

void PlanProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is 4 wide and centred on the outline, so the 3-pixel inset leaves one free pixel
    // between the stroke and the edge of the 42-pixel widget.
    const QRectF ring(3, 3, 36, 36);
    QColor track = kPhysioColor;
    track.setAlphaF(0.15);
    p.setPen(QPen(track, 4));
    p.drawEllipse(ring);
    p.setPen(QPen(kPhysioColor, 4, Qt::SolidLine, Qt::FlatCap));
    // Qt counts arcs in sixteenths of a degree from three o'clock and anticlockwise. 90 * 16 moves
    // the start to the top and the minus sign makes the ring fill clockwise: 4 of 10 sessions give
    // 0.4 * 5760 = 2304, drawn as -2304.
    p.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(fraction() * 360 * 16)));
    QFont bold = font();
    bold.setPointSizeF(10.5);
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("%1/%2").arg(done_).arg(total_));
}

// ---------------------------------------------------------------------------------------------------------
// The new-plan dialog

PhysioPlanDialog::PhysioPlanDialog(HealthContext context, Patient patient, Doctor therapist,
                                   std::vector<PatientCoverage> coverages, QWidget* parent)
    : QDialog(parent),
      context_(std::move(context)),
      patient_(std::move(patient)),
      therapist_(std::move(therapist)),
      coverages_(std::move(coverages)),
      startDate_(context_.today()),
      coverageId_(primaryCoverageId(coverages_)) {
    // From here on the members must be used and not the constructor's parameters, which have been
    // moved from. The start date and the chosen coverage are also read from context_ and
    // coverages_, so those two have to be declared ahead of them in the class. Handlers call
    // whatever pickService and pickTime hold at the time of the click, so replacing them later
    // takes effect.
    pickService = [this](const std::string& title, const std::optional<std::string>& category) {
        return pickClinicService(this, context_, title, category, kPhysioColor);
    };
    pickTime = [this](const std::string& current) { return pickTimeOfDay(this, current); };
    setObjectName(QStringLiteral("physioPlanDialog"));
    setWindowTitle(qs(tesvar::tr("خطة علاج طبيعي — ") + patient_.name));
    setMinimumWidth(600);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    layout->addWidget(kitLabel(LabelRole::titleValue, qs(tesvar::tr("خطة علاج طبيعي — ") + patient_.name)));
    layout->addWidget(kitLabel(LabelRole::value, QString::fromStdString(tesvar::tr("المعالج: ") + therapist_.name)));
    auto* diagnosis = new FormTextField("التشخيص", false, "Low back pain — M54.5");
    diagnosis_ = diagnosis->lineEdit();
    layout->addWidget(diagnosis);
    auto* referral = new FormTextField("التحويل من (طبيب / جهة)");
    referral_ = referral->lineEdit();
    layout->addWidget(referral);
    // A field built with a number of lines hands out its editor through textEdit(), while the
    // single-line ones use lineEdit(); goals_ is therefore read with toPlainText() in openPlan().
    auto* goals = new FormTextField("أهداف العلاج", false, "تخفيف الألم، استعادة مدى الحركة، العودة للعمل", std::nullopt, 2);
    goals_ = goals->textEdit();
    layout->addWidget(goals);

    serviceButton_ = new QPushButton;
    serviceButton_->setObjectName(QStringLiteral("physioService"));
    serviceButton_->setIcon(kitIcon("stethoscope", kPhysioColor));
    alignCaptionToStart(serviceButton_);
    connect(serviceButton_, &QPushButton::clicked, this, [this] { chooseService(); });
    layout->addWidget(serviceButton_);
    showService();

    auto* counts = new QHBoxLayout;
    auto* sessions = new FormTextField("عدد الجلسات", true);
    sessions_ = sessions->lineEdit();
    sessions_->setText(QStringLiteral("10"));
    // Connected after the first text is set, so the initial 10 causes no recalculation. That
    // matters because price_ is created further down and recomputePackagePrice() writes to it.
    connect(sessions_, &QLineEdit::textChanged, this, [this] { recomputePackagePrice(); });
    counts->addWidget(sessions, 1);
    auto* perWeek = new FormTextField("جلسات في الأسبوع", true);
    perWeek_ = perWeek->lineEdit();
    perWeek_->setText(QStringLiteral("3"));
    counts->addWidget(perWeek, 1);
    layout->addLayout(counts);

    auto* when = new QHBoxLayout;
    // The picked date goes through setStartDate(), which keeps startDate_ and the button's text in
    // step.
    start_ = new DatePickButton("تاريخ البداية", QString::fromStdString(startDate_), [this](QString d) { setStartDate(d.toStdString()); });
    start_->setObjectName(QStringLiteral("physioStart"));
    when->addWidget(start_, 1);
    timeButton_ = new QPushButton(kitIcon("clock-hour-4"), trq("وقت الجلسة"));
    timeButton_->setObjectName(QStringLiteral("physioTime"));
    connect(timeButton_, &QPushButton::clicked, this, [this] {
        // Leaving the picker without a choice keeps the earlier time, or no time at all if none
        // was picked; the plan may be opened without one.
        if (const auto chosen = pickTime(startTime_.value_or(""))) {
            startTime_ = *chosen;
            timeButton_->setText(QString::fromStdString(*chosen));
        }
    });
    when->addWidget(timeButton_, 1);
    layout->addLayout(when);

    auto* modes = new QHBoxLayout;
    // A button group is exclusive by default, so checking one mode unchecks the other.
    auto* group = new QButtonGroup(this);
    package_ = new QPushButton(trq("باقة جلسات"));
    perSession_ = new QPushButton(trq("دفع لكل جلسة"));
    for (QPushButton* b : {package_, perSession_}) {
        b->setCheckable(true);
        group->addButton(b);
        modes->addWidget(b, 1);
    }
    package_->setObjectName(QStringLiteral("physioPackage"));
    perSession_->setObjectName(QStringLiteral("physioPerSession"));
    // setChecked() does not emit clicked, so setPriceMode() does not run here. It also means that
    // method can set both buttons itself without being called again.
    package_->setChecked(true);
    connect(package_, &QPushButton::clicked, this, [this] { setPriceMode("package"); });
    connect(perSession_, &QPushButton::clicked, this, [this] { setPriceMode("per_session"); });
    layout->addLayout(modes);

    auto* price = new FormTextField("سعر الباقة", true);
    price_ = price->lineEdit();
    // The whole field is kept beside its editor, because setPriceMode() has to hide the label
    // together with the input.
    priceField_ = price;
    layout->addWidget(price);

    // Starts on the primary coverage and writes a change straight into coverageId_, which
    // openPlan() sends; none means the patient pays cash, as the plan view words it.
    auto* payment = coverageChoiceField(coverages_, coverageId_, [this](std::optional<std::int64_t> id) { coverageId_ = id; });
    payment->setObjectName(QStringLiteral("physioPayment"));
    layout->addWidget(payment);
    auto* notes = new FormTextField("ملاحظات");
    notes_ = notes->lineEdit();
    layout->addWidget(notes);
    layout->addWidget(new HintNote("الباقة: سعر واحد يُضاف للحساب عند فتح الخطة ويُفوتر مقدماً. بالجلسة: تُضاف خدمة الجلسة مع كل "
                                   "جلسة تُسجَّل. تُجدول الجلسات آلياً وتُتخطى الجمعة.",
                                   Tone::info));
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    open_ = physioFilledButton("فتح الخطة");
    open_->setObjectName(QStringLiteral("physioOpenPlan"));
    connect(open_, &QPushButton::clicked, this, [this] { openPlan(); });
    buttons->addWidget(open_);
    outer->addLayout(buttons);
}

void PhysioPlanDialog::showService() {
    serviceButton_->setText(service_ ? qs(service_->name + " — " + formatAmount(service_->price) + tesvar::tr(" للجلسة"))
                                     : trq("خدمة الجلسة من الكتالوج"));
}

// Up to two pickers in a row: the physio category, then the whole catalogue. Leaving both without
// a choice changes nothing, so a service picked earlier stays. The isVisible() test keeps the
// second picker from appearing over a dialog that was closed while the first one was open.
void PhysioPlanDialog::chooseService() {
    const std::string title = "خدمة جلسة العلاج الطبيعي";
    std::optional<ServiceCatalogEntry> chosen = pickService(title, std::string("physio"));
    // No physiotherapy service chosen: the whole catalogue, since a clinic may file sessions elsewhere.
    if (!chosen && isVisible()) chosen = pickService(title, std::nullopt);
    if (!chosen) return;
    service_ = std::move(chosen);
    showService();
    recomputePackagePrice();
}

// Runs when the service or the session count changes and overwrites whatever stands in the price
// field, so a special price must be typed after those two. A service at 120 with "10" sessions
// fills in "1200"; with the count cleared it becomes "0". Without a service the field is left
// alone. It runs in per-session mode too, so the hidden field is up to date when the package mode
// comes back.
void PhysioPlanDialog::recomputePackagePrice() {
    if (!service_) return;
    price_->setText(QString::fromStdString(physioPackagePriceText(service_->price, sessions_->text().toStdString())));
}

// Sets the mode that openPlan() sends and makes both buttons and the price field follow it, also
// when the call did not come from a click on a button.
void PhysioPlanDialog::setPriceMode(const std::string& mode) {
    priceMode_ = mode;
    package_->setChecked(physioPricedAsPackage(mode));
    perSession_->setChecked(physioPricedPerSession(mode));
    priceField_->setVisible(physioPricedAsPackage(mode));
}

void PhysioPlanDialog::setStartDate(const std::string& date) {
    startDate_ = date;
    start_->setDate(QString::fromStdString(date));
}

// Checks first, then gathers the entries into one request and starts the opening. The running_
// test comes before everything else: a second click during the write would otherwise open a second
// plan with its own visit and sessions.
void PhysioPlanDialog::openPlan() {
    if (running_) return;
    if (!service_) {
        showToast(this, std::string(kPhysioPickService), true);
        return;
    }
    if (!context_.allowed(kPhysioPlansRight)) {
        showToast(this, missingPermissionText(kPhysioPlansRight), true);
        return;
    }
    PhysioPlanRequest request;
    // openNewPlanDialog() lets through only a patient with an id, so the 0 is a fallback for other
    // ways of building the dialog.
    request.patientId = patient_.id.value_or(0);
    request.therapist = therapist_;
    request.service = *service_;
    // The count is not checked here: a text that is no number goes on as 0 and the answer comes
    // from the opening itself, shown like its other refusals.
    request.sessions = physioSessionsFromText(sessions_->text().toStdString());
    request.perWeek = physioPerWeekFromText(perWeek_->text().toStdString());
    request.priceMode = priceMode_;
    // In per-session mode the price stays none, so text left in the hidden field does not travel
    // with the request.
    if (physioPricedAsPackage(priceMode_)) request.packagePrice = parseAmountText(price_->text().trimmed().toStdString());
    request.startDate = startDate_;
    request.startTime = startTime_;
    request.referral = physioTrimmedOrNone(referral_->text());
    request.diagnosis = physioTrimmedOrNone(diagnosis_->text());
    request.goals = physioTrimmedOrNone(goals_->toPlainText());
    request.notes = physioTrimmedOrNone(notes_->text());
    request.coverageId = coverageId_;
    // Set before the work starts and undone first thing in the callback, on success and on refusal
    // alike; otherwise a refused plan would leave the button dead.
    running_ = true;
    open_->setEnabled(false);
    // The work holds its own copies of the context and the request and touches no widget, so later
    // edits in the fields cannot change what is being written.
    runWithFeedback(this, [context = context_, request] { return openPhysioPlan(context, request); },
                    tesvar::tr("فُتحت الخطة وجُدولت جلساتها"),
                    std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t> id) {
                        running_ = false;
                        open_->setEnabled(true);
                        if (!id) return;  // the refusal is shown; the entries stay for another try
                        // Stored before accept(), because accept() ends the exec() in
                        // openNewPlanDialog(), which reads planId() next.
                        planId_ = id;
                        accept();
                    }));
}

// Walks through patient, therapist and plan dialog, and stops with none at the first step left
// without a choice. Exceptions from any step, such as reading the coverages, are shown as a toast
// and also give none, so callers see one kind of "no plan".
std::optional<std::int64_t> openNewPlanDialog(QWidget* context, const HealthContext& health) {
    try {
        // The result is dropped: a db() that throws ends the flow here with its message, before
        // the user has gone through any picker.
        health.db();
        // The callback lets the picker open the form for a new patient, handing over what was
        // typed in the search so it need not be entered again.
        const auto patient = pickPatient(context, health, [context, health](const std::string& typed) {
            return openPatientForm(context, health, std::nullopt, typed);
        });
        if (!patient || !patient->id || !context) return std::nullopt;
        const auto therapist = pickDoctor(context, health, "المعالج", std::string("physio"));
        if (!therapist || !context) return std::nullopt;
        PhysioPlanDialog dialog(health, *patient, *therapist, validCoveragesToday(health, *patient->id), context);
        dialog.exec();
        // None when the dialog was left without a successful opening, since planId_ is set only in
        // that callback.
        return dialog.planId();
    } catch (const std::exception& e) {
        showToast(context, e.what(), true);
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The recording dialog

RecordSessionDialog::RecordSessionDialog(HealthContext context, PhysioSessionRef session, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), session_(std::move(session)) {
    setObjectName(QStringLiteral("recordSessionDialog"));
    const std::string title = tesvar::tr("الجلسة ") + std::to_string(session_.sessionNo) + " — " + session_.patientName;
    setWindowTitle(qs(title));
    setMinimumWidth(620);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    layout->addWidget(kitLabel(LabelRole::titleValue, qs(title)));

    // The slider starts without a score and painBefore_ stays none until it is moved, so an
    // untouched slider records "not asked" and not a pain of 0. The callback reads before_ only
    // when the user moves it, by which time the pointer has been assigned.
    before_ = new ScoreSlider("الألم قبل الجلسة", std::nullopt, [this](int v) {
        painBefore_ = v;
        before_->setScore(v);
    });
    before_->setObjectName(QStringLiteral("painBefore"));
    layout->addWidget(before_);
    // Works like the slider above and independently of it: one score can be recorded without the
    // other.
    after_ = new ScoreSlider("الألم بعد الجلسة", std::nullopt, [this](int v) {
        painAfter_ = v;
        after_->setScore(v);
    });
    after_->setObjectName(QStringLiteral("painAfter"));
    layout->addWidget(after_);

    layout->addWidget(kitLabel(LabelRole::strongValue, qs(tesvar::tr("الأجهزة والوسائل"))));
    auto* chipBox = new QWidget;
    auto* flow = new FlowLayout(chipBox);
    QColor tint = kPhysioColor;
    tint.setAlphaF(0.2);
    for (const std::string& name : physioModalityChoices()) {
        auto* chip = new QPushButton(QString::fromStdString(name));
        chip->setCheckable(true);
        chip->setObjectName(QStringLiteral("modalityChip"));
        chip->setStyleSheet(QStringLiteral("QPushButton:checked { background: %1; border: 1px solid %2; }")
                                .arg(tint.name(QColor::HexArgb), kPhysioColor.name()));
        // The name is captured as a copy, and the click leads to toggleModality(), where chosen_
        // decides the chip's final state.
        connect(chip, &QPushButton::clicked, this, [this, name] { toggleModality(name); });
        flow->addWidget(chip);
        // Keeps name and button together for modalityChip(); the button itself belongs to its
        // parent widget, not to this list.
        chips_.emplace_back(name, chip);
    }
    layout->addWidget(chipBox);
    auto* other = new FormTextField("وسائل أخرى");
    other_ = other->lineEdit();
    layout->addWidget(other);
    auto* rom = new FormTextField("مدى الحركة (ROM) والقياسات", false, "Knee flexion 90° → 105°");
    rom_ = rom->lineEdit();
    layout->addWidget(rom);
    auto* exercises = new FormTextField("التمارين", false, {}, std::nullopt, 3);
    exercises_ = exercises->textEdit();
    layout->addWidget(exercises);
    auto* notes = new FormTextField("ملاحظات وتعليمات منزلية", false, {}, std::nullopt, 2);
    notes_ = notes->textEdit();
    layout->addWidget(notes);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    save_ = physioFilledButton("حفظ الجلسة");
    save_->setObjectName(QStringLiteral("saveSession"));
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(save_);
    outer->addLayout(buttons);
}

// Null for a name that has no chip, which toggleModality() accepts.
QPushButton* RecordSessionDialog::modalityChip(const std::string& name) const {
    for (const auto& [n, chip] : chips_)
        if (n == name) return chip;
    return nullptr;
}

// Adds the name if it is absent and removes it if present, so chosen_ holds no name twice. New
// names go to the end: clicking TENS, Laser, TENS and TENS again leaves Laser, TENS, and the saved
// text has that order.
void RecordSessionDialog::toggleModality(const std::string& name) {
    const auto at = std::find(chosen_.begin(), chosen_.end(), name);
    if (at == chosen_.end())
        chosen_.push_back(name);
    else
        chosen_.erase(at);
    // A click has already flipped the chip, so for clicks this changes nothing; it brings the chip
    // into line when the method is called from elsewhere. setChecked() emits no clicked signal, so
    // it does not come back here.
    if (QPushButton* chip = modalityChip(name)) chip->setChecked(std::find(chosen_.begin(), chosen_.end(), name) != chosen_.end());
}

// Follows the same pattern as PhysioPlanDialog::openPlan(): busy test, right, a copy of the
// entries, then one write with the button disabled. The record's therapistId is left unset, which
// keeps the session's therapist.
void RecordSessionDialog::save() {
    if (running_) return;
    if (!context_.allowed(kPhysioSessionsRight)) {
        showToast(this, missingPermissionText(kPhysioSessionsRight), true);
        return;
    }
    PhysioSessionRecord record;
    record.sessionId = session_.id;
    record.painBefore = painBefore_;
    record.painAfter = painAfter_;
    record.rom = physioTrimmedOrNone(rom_->text());
    record.modalities = physioModalitiesText(chosen_, other_->text().toStdString());
    record.exercises = physioTrimmedOrNone(exercises_->toPlainText());
    record.notes = physioTrimmedOrNone(notes_->toPlainText());
    // Blocks a second save while the first is running; the callback releases it whatever the
    // outcome, so the user can try again after a refusal.
    running_ = true;
    save_->setEnabled(false);
    runWithFeedback(
        this,
        [context = context_, record] { recordPhysioSessionAs(context, record); },
        tesvar::tr("سُجّلت الجلسة"), std::function<void(bool)>([this](bool ok) {
            running_ = false;
            save_->setEnabled(true);
            if (!ok) return;  // the refusal is shown; the entries stay
            // Set on success alone and before accept(), so showRecordSessionDialog() returns false
            // for a cancelled dialog and for one left after a refusal.
            recorded_ = true;
            accept();
        }));
}

bool showRecordSessionDialog(QWidget* context, const HealthContext& health, const PhysioSessionRef& session) {
    RecordSessionDialog dialog(health, session, context);
    dialog.exec();
    return dialog.recorded();
}

// ---------------------------------------------------------------------------------------------------------
// The plan view

PhysioPlanView::PhysioPlanView(HealthContext context, std::int64_t planId, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), planId_(planId) {
    setObjectName(QStringLiteral("physioPlanView"));
    // The questions, pickers and nested dialogs are held as functions and called through these
    // members, so the action methods below do not depend on a particular dialog.
    ask = [this](const std::string& question) { return confirmDialog(this, question); };
    pickDate = [this](const QString& current) { return pickDateText(this, current); };
    recordSession = [this](const PhysioSessionRef& s) { return showRecordSessionDialog(this, context_, s); };
    checkout = [this](std::int64_t visitId) { checkoutClinicVisit(this, context_, visitId); };
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // The first draw() finds no plan and shows the busy bar; the reload() after it fills the
    // members and draws again.
    draw();
    reload();
}

// Reads the plan and its sessions together and replaces both before drawing, so the summary and
// the list come from the same load. running_ is a counter here, not a flag as in the dialogs,
// because a load and an action may be under way at once; each start must be matched by one
// decrement.
void PhysioPlanView::reload() {
    ++running_;
    std::function<PhysioPlanLoad()> work = [context = context_, id = planId_] { return readPhysioPlan(context, id); };
    runInBackground<PhysioPlanLoad>(this, std::move(work), [this](ActionOutcome<PhysioPlanLoad> outcome) {
        --running_;
        // The value may be read only after this test, since a failed outcome is handled by its
        // text alone.
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
            return;  // what was shown stays
        }
        plan_ = std::move(outcome.value->plan);
        sessions_ = std::move(outcome.value->sessions);
        draw();
    });
}

// Tests a right and tells the user when it is missing. The action methods call it before they ask
// a question or open a picker, so nobody answers a question for an action that is then denied.
bool PhysioPlanView::mayOrSay(std::string_view right) {
    if (context_.allowed(right)) return true;
    showToast(this, missingPermissionText(right), true);
    return false;
}

// Ignores whether the action succeeded and reloads either way: a refusal can mean that another
// desk has changed the session, and then the rows on screen are out of date. It gives back the
// count its caller took before starting.
void PhysioPlanView::afterAction(bool) {
    --running_;
    reload();
}

// Carries out one action on a session, given by its code from the menu or a button; an unknown
// code does nothing. The writing cases share a pattern: right, then question or picker, then
// ++running_, then the work with afterAction() as its end. Raising the count before an early
// return would leave it too high for good.
void PhysioPlanView::runSessionAction(const Row& session, const std::string& action) {
    const std::int64_t id = session.integer("id");
    const std::function<void(bool)> then = [this](bool ok) { afterAction(ok); };
    const std::optional<PhysioSessionAct> act = physioSessionActOf(action);
    if (!act) return;
    switch (*act) {
    case PhysioSessionAct::record:
        if (!mayOrSay(kPhysioSessionsRight)) return;
        // The recording dialog does its own write and blocks until it is closed, so nothing is
        // counted here. The list is reloaded even if the dialog was cancelled.
        recordSession({id, session.integer("session_no"), plan_ ? plan_->text("patient_name") : std::string()});
        reload();
        break;
    case PhysioSessionAct::noShow: {
        if (!mayOrSay(kPhysioSessionsRight)) return;
        // The question is about the replacement alone: answering no still marks the session as not
        // attended, just without appending another one.
        const bool replace = ask("لم يحضر — أتضيف جلسة بديلة في آخر الخطة؟");
        ++running_;
        runWithFeedback(this, [context = context_, id, replace] { setPhysioSessionStatusOf(context, id, "no_show", replace); },
                        {}, then);
        break;
    }
    case PhysioSessionAct::cancel:
        if (!mayOrSay(kPhysioSessionsRight)) return;
        ++running_;
        // The last argument is fixed to true: cancelling a session from this menu appends a
        // replacement without asking, as the success message says.
        runWithFeedback(this, [context = context_, id] { setPhysioSessionStatusOf(context, id, "cancelled", true); },
                        tesvar::tr("أُلغيت وأضيفت بديلة"), then);
        break;
    case PhysioSessionAct::reschedule: {
        if (!mayOrSay(kPhysioSessionsRight)) return;
        // The picker opens on the session's present date; leaving it without a choice ends the
        // action before anything is counted or written.
        const auto day = pickDate(QString::fromStdString(session.text("date")));
        if (!day) return;
        ++running_;
        runWithFeedback(this, [context = context_, id, d = day->toStdString()] { reschedulePhysioSessionTo(context, id, d); },
                        {}, then);
        break;
    }
    case PhysioSessionAct::restore:
        if (!mayOrSay(kPhysioSessionsRight)) return;
        ++running_;
        // Puts the session back to scheduled and asks for no replacement. A replacement appended
        // when it was cancelled is not touched by this call.
        runWithFeedback(this, [context = context_, id] { setPhysioSessionStatusOf(context, id, "scheduled"); }, {}, then);
        break;
    }
}

// The work returns the new session's id, so the callback takes an optional id; it is not needed,
// because the reload brings the new row.
void PhysioPlanView::addSession() {
    if (!mayOrSay(kPhysioPlansRight)) return;
    ++running_;
    runWithFeedback(this, [context = context_, id = planId_] { return addPhysioSessionTo(context, id); },
                    tesvar::tr("أضيفت جلسة"),
                    std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t>) { afterAction(true); }));
}

// The visit id comes from the loaded plan, so nothing happens before the first load has finished.
// The reload afterwards picks up what the checkout may have changed.
void PhysioPlanView::openBill() {
    if (!plan_ || !mayOrSay("clinic.billing")) return;
    checkout(plan_->integer("visit_id"));
    reload();
}

// The right is tested before the question, and a no leaves everything as it is. Unlike cancelling
// one session, this has no follow-up choice about replacements.
void PhysioPlanView::cancelPlan() {
    if (!mayOrSay(kPhysioPlansRight)) return;
    if (!ask("إلغاء الخطة وجلساتها الباقية؟")) return;
    ++running_;
    // No message of its own on success; a refusal is shown like any other.
    runWithFeedback(this, [context = context_, id = planId_] { cancelPhysioPlanOf(context, id); }, {},
                    std::function<void(bool)>([this](bool ok) { afterAction(ok); }));
}

// Builds the fixed-width column with the plan's facts and the pain chart. plan_ must be set, which
// draw() makes sure of before calling. The widget is returned without a parent and gets its owner
// when draw() adds it to the layout.
QWidget* PhysioPlanView::summary() {
    const Row& plan = *plan_;
    auto* box = new QWidget;
    box->setFixedWidth(330);
    auto* column = new QVBoxLayout(box);
    // Translates the label but not the value, so a value with words in it must be translated by
    // the caller, as the lines for sessions, price and payment do.
    const auto item = [column](const std::string& label, const std::string& value) {
        column->addWidget(kitLabel(LabelRole::caption, QString::fromStdString(tesvar::tr(label))));
        column->addWidget(kitLabel(LabelRole::semiBoldValue, qs(value)));
    };
    const auto orDash = [&plan](const char* c) {
        const std::string t = plan.text(c);
        return t.empty() ? std::string("—") : t;
    };
    item("المعالج", plan.text("therapist_name"));
    item("التشخيص", orDash("diagnosis"));
    item("التحويل", orDash("referral"));
    item("الأهداف", orDash("goals"));
    // Reads as done of total and the weekly rate, for instance 4 of 10 and 3 a week. Missing
    // numbers show as 0.
    item("الجلسات", physioCount(plan["done_count"]) + tesvar::tr(" من ") + physioCount(plan["sessions_total"]) + " · " +
                        physioCount(plan["per_week"]) + tesvar::tr(" أسبوعياً"));
    // A package shows its stored price; in the other mode there is no single price, so the
    // service's name stands there.
    item("التسعير", physioPricedAsPackage(plan.text("price_mode")) ? tesvar::tr("باقة ") + formatAmount(plan["package_price"])
                                                          : tesvar::tr("بالجلسة — ") + plan.text("service_name"));
    item("الدفع", tesvar::tr(plan["coverage_id"].isNull() ? "نقدي" : "تأمين"));
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    column->addWidget(kitLabel(LabelRole::strongValue, qs(tesvar::tr("منحنى الألم"))));
    // The chart gets the sessions that were done; scheduled and cancelled ones would show as empty
    // columns. The rows are moved into the chart afterwards, so the empty test must come first.
    Rows done = physioDoneSessions(sessions_);
    if (done.empty()) {
        auto* none = kitLabel(LabelRole::caption, QString::fromStdString(tesvar::tr("لا جلسات مسجلة بعد")));
        none->setObjectName(QStringLiteral("noPainYet"));
        column->addWidget(none);
    } else {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        // The scroll area is not set to resize its widget, so the chart keeps the width from its
        // sizeHint() and a long course scrolls sideways instead of being squeezed. setWidget()
        // takes ownership of the chart.
        scroll->setWidget(new PainChart(std::move(done)));
        // The chart is 128 high, which leaves 22 pixels for the horizontal scroll bar; the
        // vertical one is switched off.
        scroll->setFixedHeight(150);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->addWidget(scroll);
    }
    column->addStretch(1);
    return box;
}

// Builds one session's row. What it offers is decided in physioSessionOffers() from the session's
// status, the plan's status and the user's right, so a rule about who may do what belongs there
// and not in the widgets. plan_ must be set.
QWidget* PhysioPlanView::sessionRow(const Row& s) {
    const std::string status = s.text("status");
    auto* row = physioRowFrame();
    auto* line = new QHBoxLayout(row);
    line->addWidget(physioBadge(s.text("session_no"), physioStatusColour(status), 0.15));
    auto* texts = new QVBoxLayout;
    std::string title = s.text("date");
    if (const auto t = s.optionalText("start_time"); t && !t->empty()) title += " · " + *t;
    title += " · " + tesvar::tr(physioSessionStatusLabel(status));
    texts->addWidget(kitLabel(LabelRole::semiBoldValue, qs(title)));
    const PhysioSessionOffers offers = physioSessionOffers(status, plan_->text("status"), context_.allowed(kPhysioSessionsRight));
    if (offers.details) {
        auto* detail = kitLabel(LabelRole::caption, QString::fromStdString(physioSessionDetailLine(s)));
        detail->setObjectName(QStringLiteral("sessionDetail"));
        // Four text lines and a little room: long exercise notes cannot stretch the row and push
        // the other sessions out of view.
        detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 4 + 4);
        texts->addWidget(detail);
    }
    line->addLayout(texts, 1);
    if (offers.menu) {
        if (offers.record) {
            auto* record = physioFilledButton("تسجيل");
            record->setObjectName(QStringLiteral("recordSession"));
            // The row is captured as a copy. A reload replaces sessions_, so a reference held by
            // the button could point to a row that is gone.
            connect(record, &QPushButton::clicked, this, [this, s] { runSessionAction(s, "record"); });
            line->addWidget(record);
        }
        auto* more = new QToolButton;
        more->setObjectName(QStringLiteral("sessionMenu"));
        more->setText(QStringLiteral("⋮"));
        more->setPopupMode(QToolButton::InstantPopup);
        // The menu is a child of its button and is deleted with it when draw() clears the layout.
        auto* menu = new QMenu(more);
        // The code is copied into a string for the action, and the same codes are read back by
        // physioSessionActOf(), so a menu entry without a matching act would do nothing when
        // chosen.
        for (const PhysioSessionMenuItem& item : physioSessionMenu())
            menu->addAction(trq(std::string(item.caption)), this, [this, s, a = std::string(item.code)] { runSessionAction(s, a); });
        more->setMenu(menu);
        line->addWidget(more);
    } else if (offers.restore) {
        auto* restore = new QPushButton(trq("إعادة جدولتها"));
        restore->setObjectName(QStringLiteral("restoreSession"));
        restore->setFlat(true);
        connect(restore, &QPushButton::clicked, this, [this, s] { runSessionAction(s, "restore"); });
        line->addWidget(restore);
    }
    return row;
}

// Throws away the widgets below layout_ and builds them again from plan_ and sessions_. Anything
// kept in a widget alone, such as the scroll position, is lost with each reload, so lasting state
// belongs in a member.
void PhysioPlanView::draw() {
    clearLayout(layout_);
    if (!plan_) {
        auto* busy = new QProgressBar;
        // A range from 0 to 0 turns the bar into a moving busy sign without a percentage.
        busy->setRange(0, 0);
        layout_->addWidget(busy);
        layout_->addStretch(1);
        return;
    }
    const Row& plan = *plan_;
    const bool active = physioPlanIsActive(plan.text("status"));
    // The order of this list is the order of the buttons in the header. That is why adding and
    // cancelling, which have the same condition, are two separate blocks: the bill button stands
    // between them.
    std::vector<QWidget*> actions;
    actions.push_back(new StatusChip(physioPlanStatusLabel(plan.text("status")), active ? kPhysioColor : kQuietMarkColor));
    if (active && context_.allowed(kPhysioPlansRight)) {
        auto* add = physioFilledButton("جلسة إضافية", "plus");
        add->setObjectName(QStringLiteral("addSession"));
        connect(add, &QPushButton::clicked, this, [this] { addSession(); });
        actions.push_back(add);
    }
    // Does not ask for an active plan, so the bill of a completed or cancelled plan can still be
    // opened.
    if (context_.allowed("clinic.billing")) {
        auto* bill = new QPushButton(kitIcon("receipt"), trq("الفاتورة"));
        bill->setObjectName(QStringLiteral("planBill"));
        connect(bill, &QPushButton::clicked, this, [this] { openBill(); });
        actions.push_back(bill);
    }
    if (active && context_.allowed(kPhysioPlansRight)) {
        auto* cancel = new QToolButton;
        cancel->setObjectName(QStringLiteral("cancelPlan"));
        cancel->setIcon(kitIcon("trash", kRemoveMarkColor));
        cancel->setToolTip(trq("إلغاء الخطة"));
        connect(cancel, &QToolButton::clicked, this, [this] { cancelPlan(); });
        actions.push_back(cancel);
    }
    auto* close = new QToolButton;
    close->setIcon(kitIcon("x"));
    close->setToolTip(trq("إغلاق"));
    connect(close, &QToolButton::clicked, this, [this] { emit closeRequested(); });
    actions.push_back(close);
    layout_->addWidget(new PageHeaderBar(plan.text("plan_no") + " — " + plan.text("patient_name"), actions, kPhysioColor));

    auto* body = new QHBoxLayout;
    body->addWidget(summary(), 0, Qt::AlignTop);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("planSessions"));
    auto* rows = new QVBoxLayout(list);
    for (const Row& s : sessions_) rows->addWidget(sessionRow(s));
    rows->addStretch(1);
    scroll->setWidget(list);
    body->addWidget(scroll, 1);
    layout_->addLayout(body, 1);
}

// Runs the view in a modal dialog on the stack: the layout gives the view to the dialog, so it is
// deleted when this function returns. The view only signals that it wants to close, and the
// connection ends the dialog.
void openPhysioPlanView(QWidget* context, const HealthContext& health, std::int64_t planId) {
    QDialog dialog(context);
    dialog.setObjectName(QStringLiteral("physioPlanDialogView"));
    dialog.resize(940, 660);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* view = new PhysioPlanView(health, planId);
    QObject::connect(view, &PhysioPlanView::closeRequested, &dialog, &QDialog::accept);
    layout->addWidget(view);
    dialog.exec();
}

// ---------------------------------------------------------------------------------------------------------
// The screen

PhysioScreen::PhysioScreen(HealthContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), day_(context_.today()) {
    setObjectName(QStringLiteral("physioScreen"));
    // The dialogs are reached through these members, called at the time of the click. newPlanFlow
    // returns the id of the new plan, or none when the user gave up.
    newPlanFlow = [this] { return openNewPlanDialog(this, context_); };
    showPlan = [this](std::int64_t id) { openPhysioPlanView(this, context_, id); };
    recordSession = [this](const PhysioSessionRef& s) { return showRecordSessionDialog(this, context_, s); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    std::vector<QWidget*> actions;
    auto* refresh = new QToolButton;
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    actions.push_back(refresh);
    // The button is built only for users with the right. newPlan() tests the right once more,
    // since it can also be called without the button.
    if (context_.allowed(kPhysioPlansRight)) {
        newPlan_ = physioFilledButton("خطة علاج جديدة", "plus");
        newPlan_->setObjectName(QStringLiteral("newPhysioPlan"));
        connect(newPlan_, &QPushButton::clicked, this, [this] { newPlan(); });
        actions.push_back(newPlan_);
    }
    auto* header = new PageHeaderBar("العلاج الطبيعي", actions, kPhysioColor);
    title_ = header->titleLabel();
    layout->addWidget(header);

    tabs_ = new QTabWidget;
    // Builds one scrolling list and writes its widget and layout into the two pointers passed by
    // reference. Both calls must have run before draw(), which clears and fills dayRows_ and
    // planRows_.
    const auto listArea = [](QWidget*& list, QVBoxLayout*& rows) {
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        list = new QWidget;
        rows = new QVBoxLayout(list);
        scroll->setWidget(list);
        return scroll;
    };
    auto* dayTab = new QWidget;
    auto* dayLayout = new QVBoxLayout(dayTab);
    dayButton_ = new DatePickButton("اليوم", QString::fromStdString(day_), [this](QString d) { setDay(d.toStdString()); });
    dayButton_->setObjectName(QStringLiteral("physioDay"));
    auto* dayBar = new QHBoxLayout;
    dayBar->addWidget(dayButton_);
    dayBar->addStretch(1);
    dayLayout->addLayout(dayBar);
    dayLayout->addWidget(listArea(dayList_, dayRows_), 1);
    tabs_->addTab(dayTab, kitIcon("calendar-event"), trq("جلسات اليوم"));

    auto* planTab = new QWidget;
    auto* planLayout = new QVBoxLayout(planTab);
    auto* filters = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    for (const PhysioPlanFilter& filter : physioPlanFilters()) {
        auto* b = new QPushButton(trq(std::string(filter.caption)));
        b->setCheckable(true);
        // Checks the button without calling setPlanFilter(), so the filter marked as chosen at the
        // start must agree with the initial value of filter_.
        b->setChecked(filter.chosenAtStart);
        // The name is a string_view and need not end in a zero, so its length is passed along with
        // the data.
        b->setObjectName(QStringLiteral("planFilter_") + QString::fromLatin1(filter.name.data(), static_cast<int>(filter.name.size())));
        group->addButton(b);
        connect(b, &QPushButton::clicked, this, [this, value = filter.status] { setPlanFilter(value); });
        filters->addWidget(b);
    }
    filters->addStretch(1);
    planLayout->addLayout(filters);
    planLayout->addWidget(listArea(planList_, planRows_), 1);
    tabs_->addTab(planTab, kitIcon("clipboard-list"), trq("خطط العلاج"));
    layout->addWidget(tabs_, 1);
    // Shows the empty lists at once; the rows appear when the reload below has finished.
    draw();
    reload();
}

// Counts the rows of the chosen day, not a separate query: with eight rows of which three are done
// the title says 8 and 3. It is right only after daySessions_ has been replaced, so draw() sets it
// anew each time.
QString PhysioScreen::headerTitle() const {
    const auto done = physioDoneSessions(daySessions_).size();
    return qs(tesvar::tr("العلاج الطبيعي — جلسات اليوم ") + std::to_string(daySessions_.size()) + tesvar::tr(" · تمت ") + std::to_string(done));
}

// Reads the day's sessions and the plans in one go, with the day and the filter as they are at the
// moment of the call. Both lists are replaced together, so changing the filter also refreshes the
// day, and a failure leaves both as they were.
void PhysioScreen::reload() {
    ++running_;
    std::function<PhysioDayLoad()> work = [context = context_, day = day_, filter = filter_] { return readPhysioDay(context, day, filter); };
    runInBackground<PhysioDayLoad>(this, std::move(work), [this](ActionOutcome<PhysioDayLoad> outcome) {
        --running_;
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
            return;  // the lists keep what they showed
        }
        daySessions_ = std::move(outcome.value->day);
        plans_ = std::move(outcome.value->plans);
        draw();
    });
}

// The day is stored before the reload, which copies it; the button is set as well so that a call
// from code shows the same date as a pick.
void PhysioScreen::setDay(const std::string& day) {
    day_ = day;
    dayButton_->setDate(QString::fromStdString(day));
    reload();
}

void PhysioScreen::setPlanFilter(const std::optional<std::string>& status) {
    filter_ = status;
    reload();
}

// Opens the plan dialog and then the new plan. The reload runs even when no plan was opened.
void PhysioScreen::newPlan() {
    if (!context_.allowed(kPhysioPlansRight)) {
        showToast(this, missingPermissionText(kPhysioPlansRight), true);
        return;
    }
    // The dialogs run their own event loops, during which this screen can be closed and deleted.
    // The pointer turns null in that case and has to be tested after each dialog before a member
    // is touched: once before showPlan, which is itself a member, and once before reload().
    const QPointer<PhysioScreen> alive(this);
    const auto id = newPlanFlow();
    if (!alive) return;
    if (id) showPlan(*id);
    if (alive) reload();
}

void PhysioScreen::recordFromDay(const Row& session) {
    if (!context_.allowed(kPhysioSessionsRight)) {
        showToast(this, missingPermissionText(kPhysioSessionsRight), true);
        return;
    }
    const QPointer<PhysioScreen> alive(this);
    // Whether something was recorded is not looked at; the day is read again in both cases.
    recordSession({session.integer("id"), session.integer("session_no"), session.text("patient_name")});
    if (alive) reload();
}

void PhysioScreen::openPlan(std::int64_t planId) {
    const QPointer<PhysioScreen> alive(this);
    showPlan(planId);
    if (alive) reload();
}

// Refreshes the title and rebuilds both lists from daySessions_ and plans_. The day comes first
// because an empty plan list leaves the method early.
void PhysioScreen::draw() {
    title_->setText(headerTitle());
    clearLayout(dayRows_);
    if (daySessions_.empty()) {
        dayRows_->addWidget(new EmptyStateView("لا جلسات في هذا اليوم", "stretching"), 1);
    } else {
        for (const Row& s : daySessions_) {
            auto* row = physioRowFrame();
            auto* line = new QHBoxLayout(row);
            // The session's number within its plan, such as "3/10", as one day mixes sessions of
            // different plans.
            line->addWidget(physioBadge(s.text("session_no") + "/" + s.text("sessions_total"), kPhysioColor, 0.12));
            auto* texts = new QVBoxLayout;
            texts->addWidget(kitLabel(LabelRole::semiBoldValue, qs(s.text("file_no") + " — " + s.text("patient_name"))));
            std::string second = s.text("plan_no") + " · " + s.text("therapist_name");
            if (const auto t = s.optionalText("start_time"); t && !t->empty()) second += " · " + *t;
            // As in the plan view, the scores appear once a before score exists, and a missing
            // after score is shown as a dash.
            if (!s["pain_before"].isNull())
                second += tesvar::tr(" · الألم ") + s.text("pain_before") + " → " + (s["pain_after"].isNull() ? "—" : s.text("pain_after"));
            texts->addWidget(kitLabel(LabelRole::caption, QString::fromStdString(second)));
            line->addLayout(texts, 1);
            const std::string status = s.text("status");
            line->addWidget(new StatusChip(physioSessionStatusLabel(status), physioStatusColour(status)));
            // The day's list records a scheduled session as an active plan's view does.
            if (physioSessionOffers(status, "active", context_.allowed(kPhysioSessionsRight)).record) {
                auto* record = physioFilledButton("تسجيل الجلسة");
                record->setObjectName(QStringLiteral("recordDaySession"));
                // The button keeps its own copy of the row, because the next load replaces
                // daySessions_.
                connect(record, &QPushButton::clicked, this, [this, s] { recordFromDay(s); });
                line->addWidget(record);
            }
            auto* open = new QToolButton;
            open->setObjectName(QStringLiteral("openDayPlan"));
            open->setIcon(kitIcon("folder-open"));
            open->setToolTip(trq("فتح الخطة"));
            connect(open, &QToolButton::clicked, this, [this, id = s.integer("plan_id")] { openPlan(id); });
            line->addWidget(open);
            dayRows_->addWidget(row);
        }
        dayRows_->addStretch(1);
    }
    clearLayout(planRows_);
    if (plans_.empty()) {
        planRows_->addWidget(new EmptyStateView("لا خطط", "clipboard-list"), 1);
        return;
    }
    for (const Row& p : plans_) {
        // The whole row is a flat button, so a click anywhere on it opens the plan.
        auto* row = new QPushButton;
        row->setObjectName(QStringLiteral("planRow"));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(row);
        line->addWidget(new PlanProgressRing(p.integer("done_count"), p.integer("sessions_total")));
        auto* texts = new QVBoxLayout;
        auto* title = kitLabel(LabelRole::semiBoldValue, qs(p.text("plan_no") + " · " + p.text("file_no") + " — " + p.text("patient_name")));
        // Lets mouse events pass through the label to the button beneath, as for the second line
        // below.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(title);
        std::string second = p.text("diagnosis") + " · " + p.text("therapist_name") + " · " + tesvar::tr(physioPriceModeText(p.text("price_mode")));
        // The next date is left out when the plan has none, for example because no scheduled
        // session is left.
        if (const auto next = p.optionalText("next_date"); next && !next->empty()) second += tesvar::tr(" · الجلسة القادمة ") + *next;
        auto* sub = kitLabel(LabelRole::caption, QString::fromStdString(second));
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        const std::string status = p.text("status");
        const auto chip = physioPlanChipStatus(status);
        // A status without a chip colour of its own falls back to the module's colour.
        const QColor colour = chip ? QColor::fromRgba(statusColor(*chip)) : kPhysioColor;
        line->addWidget(new StatusChip(physioPlanStatusLabel(status), colour));
        // A push button takes its size from its caption and icon and ignores a layout placed
        // inside it. This one has neither, so without a minimum height the 42-pixel ring and the
        // two text lines would be cut off.
        row->setMinimumHeight(58);
        connect(row, &QPushButton::clicked, this, [this, id = p.integer("id")] { openPlan(id); });
        planRows_->addWidget(row);
    }
    planRows_->addStretch(1);
}

}  // namespace tesvar
