/*
 * Asks for the opening cash of a shift, closes a shift against counted cash, and shows the sales
 * report of a shift or of a day. The three report dialogs follow one path: the constructor queues
 * a first load with a zero timer, runInBackground fetches a ShiftSummary, and the answer is turned
 * into a ReportInput for the frame's setReport. A failed load goes to showLoadError, and the
 * frame's retryRequested signal starts the same load again. In the close dialog a few flags decide
 * when confirming is possible, and a finished close swaps shift_ for the closed record before the
 * report is rebuilt. The day report is keyed on date_, which also tells a current answer from an
 * outdated one.
 */
#include "pos/shifts/screens/shift_dialogs.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "pos/shifts/screens/report_views.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

namespace {
// Reads the number as 0xAARRGGBB and keeps its alpha; the plain QColor constructor for such a
// number would ignore the alpha and make the colour opaque.
QColor argbColour(std::uint32_t c) { return QColor::fromRgba(c); }
std::string dashed(const std::string& s) { return s.empty() ? "—" : s; }
}  // namespace

// ---- Opening ----

OpenShiftDialog::OpenShiftDialog(QColor colour, const std::optional<PosShift>& last, const std::string& terminal,
                                 const std::string& cashier, const std::string& nowText, QWidget* parent)
    : QDialog(parent) {
    setObjectName("open-shift-dialog");
    setModal(true);
    setMaximumWidth(440);
    setMinimumWidth(380);
    setWindowTitle(trq("فتح وردية جديدة"));
    // The direction is set on the dialog itself, so its rows mirror with the interface language:
    // left to right for English, right to left otherwise.
    setLayoutDirection(uiLanguage() == "en" ? Qt::LeftToRight : Qt::RightToLeft);
    auto* column = new QVBoxLayout(this);
    // The side and top margins are zero so the coloured header reaches the dialog's edges; the
    // body layout brings its own 16 pixel sides.
    column->setContentsMargins(0, 0, 0, 16);
    auto* header = new QWidget(this);
    header->setObjectName("open-shift-header");
    // The object name in the selector limits the background to the header widget, while the QLabel
    // rule reaches the labels inside it. colour.name() gives the #rrggbb form, so any alpha in the
    // colour is dropped.
    header->setStyleSheet(QString("#open-shift-header { background: %1; } QLabel { color: white; font-weight: bold; }").arg(colour.name()));
    auto* h = new QHBoxLayout(header);
    auto* icon = new QLabel(header);
    icon->setPixmap(kitIcon("clock-check", QColor(Qt::white)).pixmap(20, 20));
    h->addWidget(icon);
    h->addWidget(new QLabel(trq("فتح وردية جديدة"), header), 1);
    column->addWidget(header);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 16, 0);
    auto* facts = new QHBoxLayout;
    facts->addWidget(new QLabel(trq("الكاشير: ") + QString::fromStdString(dashed(cashier)), this));
    // The terminal's text is isolated as left to right so that the Arabic label before it cannot
    // reorder its parts; the time below gets the same treatment.
    facts->addWidget(new QLabel(trq("الجهاز: ") + QString::fromStdString(isolateLeftToRight(terminalShown(terminal))), this));
    body->addLayout(facts);
    body->addWidget(new QLabel(trq("الوقت: ") + QString::fromStdString(isolateLeftToRight(nowText)), this));
    body->addWidget(new QLabel(trq("النقد الموجود في الدرج الآن"), this));
    field_ = new QLineEdit(QString::fromStdString(openShiftPrefill(last)), this);
    field_->setObjectName("open-shift-cash");
    field_->setLayoutDirection(Qt::LeftToRight);
    body->addWidget(field_);
    hint_ = new QLabel(QString::fromStdString(openShiftHint(last)), this);
    hint_->setWordWrap(true);
    hint_->setStyleSheet("color: #666666;");
    body->addWidget(hint_);
    auto* start = new QPushButton(kitIcon("check", QColor(Qt::white)), trq("بدء الوردية"), this);
    start->setObjectName("open-shift-start");
    setButtonRole(start, ButtonRole::primary);
    start->setDefault(true);
    // «لاحقاً» and Escape put the question away: the cashier screen stays read-only until a shift opens.
    auto* later = new QPushButton(trq("لاحقاً"), this);
    later->setObjectName("open-shift-later");
    // Without this a focused push button in a dialog takes over Enter, and «لاحقاً» would then
    // answer in place of the default start button.
    later->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(later);
    buttons->addWidget(start);
    body->addLayout(buttons);
    column->addLayout(body);
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    connect(start, &QPushButton::clicked, this, &QDialog::accept);
    // Enter in the field accepts just as the start button does. Neither path checks the text, so
    // the reading of it is left to cash().
    connect(field_, &QLineEdit::returnPressed, this, &QDialog::accept);
    // Runs once the event loop turns, when the dialog is normally on screen and can take focus.
    // Selecting the prefilled amount lets the first typed digit replace it instead of being added
    // to it.
    QTimer::singleShot(0, this, [this] {
        field_->setFocus();
        field_->selectAll();
    });
}

double OpenShiftDialog::cash() const { return openingCashFromText(field_->text().toStdString()); }

std::optional<double> showOpenShiftDialog(QWidget* context, QColor colour, const std::optional<PosShift>& last,
                                          const std::string& terminal, const std::string& cashier) {
    OpenShiftDialog dialog(colour, last, terminal, cashier, formatDateTimeMinutes(localNow()), context);
    // None means the question was put away, which differs from an accepted 0: a drawer that starts
    // empty still opens a shift.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.cash();
}

void askOpeningCashOver(QWidget* screen, QColor colour, const std::optional<PosShift>& last, const std::string& terminal,
                        const std::string& cashier, std::function<void(std::optional<double>)> done) {
    // Returns without calling done, so a caller must not count on an answer when it has no screen.
    if (!screen) return;
    auto* dialog = new OpenShiftDialog(colour, last, terminal, cashier, formatDateTimeMinutes(localNow()), screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The screen is the connection's context, so the callback cannot run after the screen is
    // destroyed. Reading dialog->cash() here is in time, because the deletion asked for by
    // WA_DeleteOnClose is deferred until after the finished signal.
    QObject::connect(dialog, &QDialog::finished, screen, [dialog, done = std::move(done)](int result) {
        done(result == QDialog::Accepted ? std::optional(dialog->cash()) : std::nullopt);
    });
    dialog->open();
}

// ---- Closing ----

ShiftCloseDialog::ShiftCloseDialog(ShiftService& service, PosShift shift, ReportFrameSetup setup, QWidget* parent)
    : ReportDialogFrame([&] {
          setup.title = "إنهاء الوردية";
          // Base classes are built before members, so shift still holds its data here; it is moved
          // into shift_ only afterwards. The lambda changes the constructor's own copy of setup,
          // not the caller's.
          setup.shareName = "إقفال الوردية " + std::to_string(shift.id);
          return setup;
      }(), parent),
      service_(service), shift_(std::move(shift)) {
    setObjectName("shift-close-dialog");
    strip_ = new QWidget;
    auto* h = new QHBoxLayout(strip_);
    h->setContentsMargins(0, 0, 0, 0);
    expected_ = new FigureTag("النقد المتوقّع", formatAmount(expectedCash()), QColor(0x5B, 0x66, 0x72), strip_);
    h->addWidget(expected_);
    h->addWidget(new QLabel(trq("النقد المعدود:"), strip_));
    counted_ = new QLineEdit(strip_);
    counted_->setObjectName("shift-counted-cash");
    counted_->setFixedWidth(190);
    counted_->setLayoutDirection(Qt::LeftToRight);
    h->addWidget(counted_);
    difference_ = new FigureTag("مطابق", formatAmount(0), QColor(0x1B, 0x6E, 0x4B), strip_);
    h->addWidget(difference_);
    note_ = new QLineEdit(strip_);
    note_->setObjectName("shift-close-note");
    note_->setPlaceholderText(trq("ملاحظة (اختياري)"));
    note_->setFixedWidth(230);
    h->addWidget(note_);
    confirm_ = new QPushButton(kitIcon("lock", QColor(Qt::white)), trq("تأكيد الإقفال"), strip_);
    confirm_->setObjectName("shift-close-confirm");
    setButtonRole(confirm_, ButtonRole::primary);
    h->addWidget(confirm_);
    h->addStretch(1);
    setControlStrip(strip_);
    // Typing updates the difference at once, and so does the prefill in loadSummary when it
    // changes the text.
    connect(counted_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(confirm_, &QPushButton::clicked, this, [this] { confirmShiftClose(); });
    connect(this, &ReportDialogFrame::retryRequested, this, [this] { loadSummary(); });
    // The flag is read at the moment of closing, not now: the dialog ends as accepted once the
    // shift is closed, even if it was closed elsewhere, and as rejected before that.
    setCloseAction([this] { closed_ ? accept() : reject(); });
    setLoading(true);  // opens busy: the summary is on its way
    // Must come after the tags, the counted field and the confirm button exist, since refresh()
    // uses them without a null check. It also disables confirming from the start, because
    // loadingSummary_ begins as true.
    refresh();
    QTimer::singleShot(0, this, [this] { loadSummary(); });
}

void ShiftCloseDialog::loadSummary() {
    // Both flags are needed. loadingSummary_ is already true when the dialog opens, so testing it
    // alone would refuse the very first load; summaryRequested_ is true only while a request is
    // out. The answer clears both, which lets a retry through.
    if (loadingSummary_ && summaryRequested_) return;
    loadingSummary_ = true;
    summaryRequested_ = true;
    setLoading(true);
    refresh();
    // The worker keeps its own copy of the service: the dialog may be gone before the summary is.
    const std::int64_t id = shift_.id;
    // The worker is given copies of the service and the id and does not read shift_, which a close
    // can replace meanwhile.
    runInBackground<ShiftSummary>(
        this, [service = service_, id]() mutable { return service.shiftSalesSummary(SummaryScope{id, {}}); },
        [this](ActionOutcome<ShiftSummary> outcome) {
            // Cleared before the outcome is examined, so a failure also leaves the dialog ready
            // for a retry. If no summary has ever arrived, confirming stays disabled after a
            // failure because summary_ is still empty.
            loadingSummary_ = false;
            summaryRequested_ = false;
            if (!outcome.ok()) {
                showLoadError(outcome.failure->text);
                refresh();
                return;
            }
            // Stored first because expectedCash(), reportInput() and refresh() below all read
            // summary_.
            summary_ = std::move(*outcome.value);
            setLoading(false);
            if (!closed_) counted_->setText(QString::fromStdString(countedCashPrefill(expectedCash())));
            setReport(reportInput());
            refresh();
        });
}

// Serves both states of the dialog. Before the close the period ends in «الآن» and the expected
// cash is computed from the summary; after it the closing moment and the expected cash come from
// the closed record.
ReportInput ShiftCloseDialog::reportInput() const {
    ReportInput in;
    in.title = "تقرير إقفال الوردية رقم " + std::to_string(shift_.id);
    in.subtitle = isolateLeftToRight(shiftMomentShown(shift_.openedAt)) + " — " +
                  (closed_ && shift_.closedAt ? isolateLeftToRight(shiftMomentShown(*shift_.closedAt)) : tesvar::tr("الآن"));
    in.caption = reportCaption(setupSettings());
    if (summary_) in.summary = *summary_;
    // A closed shift shows the figure stored with it. If 1,200 was recorded at the close and the
    // loaded summary would now give 1,250, the report still says 1,200.
    in.pairs = shiftCloseRows(shift_, closed_ ? shift_.expectedCash : expectedCash(), closed_);
    return in;
}

// Recomputes the whole strip from the current state instead of patching single parts, so it is
// called after any change to the flags, the summary or the counted text.
void ShiftCloseDialog::refresh() {
    const double expected = expectedCash();
    expected_->setFigure("النقد المتوقّع", formatAmount(expected), QColor(0x5B, 0x66, 0x72));
    const DifferenceWording w = differenceWording(countedCashDifference(counted_->text().toStdString(), expected), false);
    difference_->setFigure(w.label, formatAmount(w.amount), argbColour(w.colour));
    // Confirming needs a loaded summary, no load under way, and a shift neither closed nor being
    // closed. Without the summary the cashier would be confirming against an incomplete expected
    // figure.
    confirm_->setEnabled(!loadingSummary_ && !closing_ && !closed_ && summary_.has_value());
}

void ShiftCloseDialog::confirmShiftClose() {
    if (closing_ || closed_) return;
    const auto counted = parseCashText(counted_->text().toStdString());
    // Tests whether a number was read, not whether it is zero, so a counted 0 goes through. Unlike
    // the opening cash, unreadable text is refused here rather than taken as 0.
    if (!counted) {
        showToast(this, std::string(kEnterCountedCash), true);
        return;
    }
    // Set before refresh() so the button is disabled while the close runs, and a repeated call
    // returns at the top.
    closing_ = true;
    refresh();
    try {
        const std::string note = note_->text().trimmed().toStdString();
        // shift_ is replaced only when closeShift returns; if it throws, the assignment does not
        // happen and the handlers below decide what is kept.
        shift_ = service_.closeShift(shift_, note, *counted);
        closing_ = false;
        closed_ = true;
    } catch (const ShiftAlreadyClosed& e) {
        // Closed elsewhere first: show that close as it stands, overwrite nothing.
        closing_ = false;
        closed_ = true;
        // Takes over the record carried by the exception, then goes on to the same closing steps
        // as a close made here, so the report shows the other close's figures.
        shift_ = e.current;
        showToast(this, e.what(), true);
    } catch (const std::exception& e) {
        // The shift counts as still open: closed_ stays false and refresh() enables the button
        // again, so the cashier can try once more with the same count and note.
        closing_ = false;
        refresh();
        showToast(this, e.what(), true);
        return;
    }
    setTitle("أُقفلت الوردية");
    setControlStrip(nullptr);
    strip_ = nullptr;
    // The tags belong to the removed strip. The steps after this point go through setReport and
    // not refresh(), which would dereference them.
    expected_ = difference_ = nullptr;
    // Built again because closed_ and shift_ have changed since the report was first set.
    setReport(reportInput());
    // The namespace is written out because plain tr inside a QObject class would find the static
    // QObject::tr first.
    showToast(this, tesvar::tr("أُقفلت الوردية"), false);
    const auto recipients = shiftCloseRecipients(setupSettings(), setupWhatsappOn());
    if (!recipients.empty())
        QTimer::singleShot(0, this, [this, recipients] {
            // The sending waits for the confirm handler to return. By then the dialog may have
            // been closed, so visibility is checked when the timer fires, and the recipients are
            // held by copy.
            if (isVisible()) sendReportToRecipients(recipients, true);
        });
}

// ---- Details ----

ShiftDetailsDialog::ShiftDetailsDialog(ShiftService& service, PosShift shift, ReportFrameSetup setup, QWidget* parent)
    : ReportDialogFrame([&] {
          setup.title = "تفاصيل الوردية";
          setup.shareName.reset();
          return setup;
      }(), parent),
      service_(service), shift_(std::move(shift)) {
    setObjectName("shift-details-dialog");
    setLoading(true);
    connect(this, &ReportDialogFrame::retryRequested, this, [this] { loadSummary(); });
    QTimer::singleShot(0, this, [this] { loadSummary(); });
}

void ShiftDetailsDialog::loadSummary() {
    setLoading(true);
    // The worker keeps its own copy of the service: the dialog may be gone before the summary is.
    const std::int64_t id = shift_.id;
    runInBackground<ShiftSummary>(
        this, [service = service_, id]() mutable { return service.shiftSalesSummary(SummaryScope{id, {}}); },
        [this](ActionOutcome<ShiftSummary> outcome) {
            if (!outcome.ok()) {
                showLoadError(outcome.failure->text);
                return;
            }
            const ShiftSummary& summary = *outcome.value;
            ReportInput in;
        in.title = "تفاصيل الوردية رقم " + std::to_string(shift_.id);
        in.subtitle = isolateLeftToRight(shiftMomentShown(shift_.openedAt)) + " — " +
                      (shift_.closedAt ? isolateLeftToRight(shiftMomentShown(*shift_.closedAt)) : tesvar::tr("مفتوحة"));
        in.caption = reportCaption(setupSettings());
        in.summary = summary;
        // The expected cash is added up here from the opening cash and the summary's balance: 200
        // at opening and a balance of 1,350 give 1,550. This holds for closed shifts too.
        in.pairs = shiftDetailsRows(shift_, shift_.openingCash + summary.cashBalance);
        setLoading(false);
        setReport(in);
        });
}

// ---- The day ----

DailySalesReportDialog::DailySalesReportDialog(ShiftService& service, ReportFrameSetup setup, std::string today, QWidget* parent)
    : ReportDialogFrame([&] {
          // The day of the whole company (every desk's invoices, the hotel's and the rent's too), not of this
          // till: said in its title; the till's own figures are its shift's details.
          setup.title = std::string(kCompanyDayReportTitle);
          // Copies today while it is still intact; the move into date_ happens after the base is
          // built.
          setup.shareName = std::string(kCompanyDayReportTitle) + " " + today;
          return setup;
      }(), parent),
      service_(service), date_(std::move(today)) {
    setObjectName("daily-sales-report-dialog");
    setLoading(true);
    auto* strip = new QWidget;
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(trq("التاريخ:"), strip));
    dateButton_ = new QPushButton(kitIcon("calendar-event"), QString::fromStdString(date_), strip);
    dateButton_->setObjectName("daily-report-date");
    connect(dateButton_, &QPushButton::clicked, this, [this] { pickDailyReportDate(); });
    h->addWidget(dateButton_);
    h->addStretch(1);
    setControlStrip(strip);
    connect(this, &ReportDialogFrame::retryRequested, this, [this] { reloadDailySalesReport(); });
    QTimer::singleShot(0, this, [this] { reloadDailySalesReport(); });
}

// date_ must change first, since the share name, the button text and the reload all take the day
// from it.
void DailySalesReportDialog::setDate(const std::string& date) {
    date_ = date;
    setShareName(std::string(kCompanyDayReportTitle) + " " + date_);
    dateButton_->setText(QString::fromStdString(date_));
    reloadDailySalesReport();
}

void DailySalesReportDialog::reloadDailySalesReport() {
    setLoading(true);
    const std::string date = date_;
    // The scope carries a date and no shift id, the reverse of the two shift dialogs.
    runInBackground<ShiftSummary>(
        this, [service = service_, date]() mutable { return service.shiftSalesSummary(SummaryScope{std::nullopt, date}); },
        [this, date](ActionOutcome<ShiftSummary> outcome) {
            // If 1 May is requested and 2 May is picked before the answer, the first answer finds
            // date_ changed and is dropped, errors included, and the busy state stays for the
            // second load to end. Going back to 1 May makes an earlier answer for that day
            // acceptable again, as it matches the day shown.
            if (date != date_) return;  // a later day was picked meanwhile: its own load answers
            if (!outcome.ok()) {
                showLoadError(outcome.failure->text);
                return;
            }
            ReportInput in;
            in.title = std::string(kCompanyDayReportTitle);
            in.subtitle = date_ + " — " + tesvar::tr("كل فواتير المنشأة في اليوم");
            in.caption = reportCaption(setupSettings());
            in.summary = std::move(*outcome.value);
            setLoading(false);
            setReport(in);
        });
}

void DailySalesReportDialog::pickDailyReportDate() {
    const auto picked = pickDateTextFrom(this, QString::fromStdString(date_), QString("2020-01-01"));
    // A picker closed without a choice leaves the day and its report as they are, with no reload.
    if (!picked) return;
    // Nothing after tomorrow.
    std::string day = picked->toStdString();
    const std::string tomorrow = addDaysIso(todayIsoDate(), 1);
    // Comparing as text works because zero-padded year-month-day strings sort in date order. With
    // today at 2024-12-31 the limit is 2025-01-01, so a picked 2025-01-05 becomes 2025-01-01.
    if (day > tomorrow) day = tomorrow;
    setDate(day);
}

}  // namespace tesvar
