/*
 * Holds one report in two forms, a receipt and an A4 page, and shows, prints or sends the one the
 * paper choice selects. The setters change a field or two and then call rebuild(), which derives
 * the header buttons and the body from that state, so no setter touches them by itself. Printing
 * and sending draw a new picture from the report widget, not from the scaled preview, and hand it
 * on as a printer job or a PDF. Thermal printing and WhatsApp sending hold busy_ while they run,
 * which disables the print and WhatsApp buttons.
 */
#include "pos/shifts/screens/report_dialog_frame.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPixmap>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "pos/shifts/screens/report_views.h"
#include "printing/print/direct_print.h"
#include "printing/print/print_service.h"
#include "printing/render/pdf_output.h"
#include "printing/screens/print_outputs.h"
#include "printing/screens/print_service_outputs.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"

namespace tesvar {

namespace {
// The fallback stands in only for a missing key: a key stored with an empty value gives the empty
// text.
std::string settingText(const LedgerSettings& s, const std::string& key, const std::string& fallback = {}) {
    const auto it = s.find(key);
    return it == s.end() ? fallback : it->second;
}
// Only the exact texts "1" and "true" count as on; a missing key is off.
bool settingOn(const LedgerSettings& s, const std::string& key) {
    const std::string v = settingText(s, key);
    return v == "1" || v == "true";
}
// Once a first non-blank is found a last one exists too, so the length cannot go wrong: for "  ab
// " the ends are 2 and 3, giving 3 - 2 + 1 = 2 characters.
std::string trimmed(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}
}  // namespace

std::vector<std::string> shiftCloseRecipients(const LedgerSettings& settings, bool whatsappOn) {
    if (!whatsappOn || settingText(settings, "wa.shift_close") != "1") return {};
    // Trimmed before the blanks become commas, so blanks at the ends add no empty entries and a
    // value of blanks alone counts as empty and gives way to wa.report_to. "A B" reaches
    // splitRecipients as "A,B".
    std::string typed = trimmed(settingText(settings, "wa.shift_to"));
    if (typed.empty()) typed = settingText(settings, "wa.report_to");
    for (char& c : typed)
        if (c == ' ' || c == '\t') c = ',';
    return splitRecipients(typed);
}

ReportDialogFrame::ReportDialogFrame(ReportFrameSetup setup, QWidget* parent) : QDialog(parent), setup_(std::move(setup)) {
    setObjectName("report-dialog-frame");
    setModal(true);
    resize(1000, 720);
    setWindowTitle(trq(setup_.title));
    setLayoutDirection(uiLanguage() == "en" ? Qt::LeftToRight : Qt::RightToLeft);
    // The settings pick only the first paper; choosePaper changes it for this dialog and writes
    // nothing back.
    thermalPaper_ = isThermalReportPaper(shiftReportPaper(setup_.settings));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName("report-frame-header");
    header->setStyleSheet(QString("#report-frame-header { background: %1; } QLabel { color: white; }").arg(setup_.accent.name()));
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(16, 10, 16, 10);
    auto* icon = new QLabel(header);
    icon->setPixmap(kitIcon("report-analytics", QColor(Qt::white)).pixmap(22, 22));
    h->addWidget(icon);
    title_ = new QLabel(trq(setup_.title), header);
    QFont tf = title_->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.25);
    tf.setBold(true);
    title_->setFont(tf);
    h->addWidget(title_);
    progress_ = new QLabel("…", header);
    progress_->setVisible(false);
    h->addWidget(progress_);
    h->addStretch(1);
    thermalChoice_ = new PaperChoiceButton(trq("حراري 80 مم"), setup_.accent, header);
    a4Choice_ = new PaperChoiceButton(trq("A4"), setup_.accent, header);
    connect(thermalChoice_, &QPushButton::clicked, this, [this] { choosePaper(true); });
    connect(a4Choice_, &QPushButton::clicked, this, [this] { choosePaper(false); });
    h->addWidget(thermalChoice_);
    h->addWidget(a4Choice_);
    print_ = new QPushButton(header);
    print_->setObjectName("report-print");
    connect(print_, &QPushButton::clicked, this, [this] { print(); });
    h->addWidget(print_);
    // Decided once, when the dialog is built. With WhatsApp off whatsapp_ stays null, which is why
    // rebuild() tests it.
    if (setupWhatsappOn()) {
        whatsapp_ = new QPushButton(kitIcon("brand-whatsapp"), trq("واتساب"), header);
        whatsapp_->setObjectName("report-whatsapp");
        connect(whatsapp_, &QPushButton::clicked, this, [this] { sendReportByWhatsApp(); });
        h->addWidget(whatsapp_);
    }
    auto* close = new QPushButton(kitIcon("x", QColor(Qt::white)), QString(), header);
    close->setObjectName("report-close");
    close->setFlat(true);
    // A close action replaces reject() for this button, so the dialog then stays open unless the
    // action itself closes it. Esc does not pass through here.
    connect(close, &QPushButton::clicked, this, [this] {
        if (onClose_) onClose_();
        else reject();
    });
    h->addWidget(close);
    column->addWidget(header);

    auto* strip = new QWidget(this);
    stripSlot_ = new QVBoxLayout(strip);
    stripSlot_->setContentsMargins(12, 8, 12, 0);
    column->addWidget(strip);

    auto* errorRow = new QWidget(this);
    auto* eh = new QHBoxLayout(errorRow);
    error_ = new QLabel(errorRow);
    error_->setObjectName("report-error");
    error_->setWordWrap(true);
    error_->setStyleSheet("color: #9A3B2E;");
    retry_ = new QPushButton(kitIcon("refresh"), trq("إعادة المحاولة"), errorRow);
    retry_->setObjectName("report-retry");
    // The old error is hidden before the signal goes out: a handler that fails at once calls
    // showLoadError, and hiding afterwards would wipe out its new message.
    connect(retry_, &QPushButton::clicked, this, [this] {
        error_->hide();
        retry_->hide();
        emit retryRequested();
    });
    eh->addWidget(error_, 1);
    eh->addWidget(retry_);
    error_->hide();
    retry_->hide();
    column->addWidget(errorRow);

    body_ = new QScrollArea(this);
    // The report widgets fix their own size; a resizable body would try to stretch them to the
    // window.
    body_->setWidgetResizable(false);
    body_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    body_->setStyleSheet("QScrollArea { background: #eeeeee; border: none; }");
    column->addWidget(body_, 1);
    // Last, because rebuild() uses the buttons, the labels and the body made above.
    rebuild();
}

bool ReportDialogFrame::setupWhatsappOn() const { return setup_.whatsappOn ? setup_.whatsappOn() : outputs()->whatsappOn(); }

void ReportDialogFrame::setTitle(const std::string& title) {
    setup_.title = title;
    title_->setText(trq(title));
    setWindowTitle(trq(title));
}

void ReportDialogFrame::setControlStrip(QWidget* strip) {
    // takeAt removes only the layout item, so the widget is deleted separately, and later, since
    // the call may come from a control inside the old strip. A null strip just leaves the slot
    // empty.
    while (auto* item = stripSlot_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (!strip) return;
    auto* box = new QFrame;
    box->setObjectName("report-strip");
    box->setStyleSheet("#report-strip { border: 1px solid #dddddd; border-radius: 4px; }");
    auto* l = new QHBoxLayout(box);
    l->addWidget(strip);
    stripSlot_->addWidget(box);
}

void ReportDialogFrame::setReport(std::optional<ReportInput> report) {
    // Either view may be sitting in the body now; deleting a widget also takes it out of its
    // parent. The pointers are cleared before rebuild(), which compares the body's widget with
    // them.
    delete receipt_;
    delete page_;
    receipt_ = nullptr;
    page_ = nullptr;
    if (report) {
        // Both forms are built at once and kept hidden, so a change of paper needs no new report.
        receipt_ = new ReportThermalLayout(*report, this);
        page_ = new ReportA4Layout(*report, this);
        receipt_->hide();
        page_->hide();
    }
    rebuild();
}

void ReportDialogFrame::setLoading(bool loading) {
    loading_ = loading;
    rebuild();
}

void ReportDialogFrame::showLoadError(const std::string& error) {
    loading_ = false;
    error_->setText(trq("تعذّر تحميل ملخص الوردية: ") + QString::fromStdString(error));
    error_->show();
    retry_->show();
    rebuild();
}

// isVisible() is false for a child of a dialog not yet on screen, while isHidden() tells only
// whether the label itself was hidden. Testing both lets the error be read before the dialog is
// shown.
QString ReportDialogFrame::errorText() const { return error_->isVisible() || !error_->isHidden() ? error_->text() : QString(); }

void ReportDialogFrame::choosePaper(bool thermal) {
    thermalPaper_ = thermal;
    rebuild();
}

// Safe to call in any state is not assumed of the callers: it needs the constructor's widgets.
// Without a report receiptShown is false even on thermal paper, both paper buttons hide and the
// body is a blank box.
void ReportDialogFrame::rebuild() {
    const bool receiptShown = receipt_ && thermalPaper_;
    thermalChoice_->setVisible(receipt_ != nullptr);
    a4Choice_->setVisible(receipt_ != nullptr);
    thermalChoice_->setSelected(thermalPaper_);
    a4Choice_->setSelected(!thermalPaper_);
    print_->setText(trq(receiptShown ? "طباعة حرارية" : "طباعة A4"));
    print_->setIcon(kitIcon(receiptShown ? "receipt" : "printer"));
    print_->setEnabled(!busy_);
    if (whatsapp_) whatsapp_->setEnabled(!busy_);
    progress_->setVisible(busy_ || loading_);

    // Taken out before setWidget, which deletes the widget it replaces: receipt_ or page_ would
    // otherwise be destroyed with the pointer still set. takeWidget passes ownership back, so a
    // blank or preview is deleted here and the two report views return to the dialog.
    QWidget* shown = body_->takeWidget();
    if (shown && shown != receipt_ && shown != page_) shown->deleteLater();  // a blank box or a receipt preview
    if (receipt_) receipt_->setParent(this), receipt_->hide();
    if (page_) page_->setParent(this), page_->hide();
    QWidget* view = receiptShown ? static_cast<QWidget*>(receipt_) : static_cast<QWidget*>(page_);
    if (receiptShown) {
        // The receipt previewed as it prints: its own picture scaled to a 380-wide strip on a shadow.
        const double scale = 380.0 / receipt_->width();
        const double dpr = devicePixelRatioF();
        QImage picture = captureView(receipt_, scale * dpr);
        picture.setDevicePixelRatio(dpr);
        auto* strip = new QLabel;
        strip->setObjectName("report-receipt-preview");
        strip->setPixmap(QPixmap::fromImage(picture));
        strip->setFixedSize(picture.size() / dpr);
        auto* shadow = new QGraphicsDropShadowEffect(strip);
        shadow->setBlurRadius(12);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 60));
        strip->setGraphicsEffect(shadow);
        auto* holder = new QWidget;
        auto* l = new QVBoxLayout(holder);
        l->setContentsMargins(16, 16, 16, 16);
        l->addWidget(strip);
        holder->adjustSize();
        view = holder;
    } else if (!view) {
        auto* blank = new QWidget;
        blank->setFixedSize(900, 200);
        blank->setStyleSheet("background: white;");
        view = blank;
    }
    body_->setWidget(view);
    view->show();
    if (receipt_) receipt_->hide();
}

void ReportDialogFrame::setBusy(bool busy) {
    busy_ = busy;
    rebuild();
}

void ReportDialogFrame::toast(const std::string& text, bool error) { showToast(this, text, error); }

std::shared_ptr<PrintOutputs> ReportDialogFrame::outputs() const { return setup_.outputs ? setup_.outputs : printOutputs(); }
DirectPrinter& ReportDialogFrame::printer() const { return setup_.printer ? *setup_.printer : directPrinter(); }

void ReportDialogFrame::print() {
    if (busy_) return;
    if (receipt_ && thermalPaper_) printReportThermal();
    else printReportA4();
}

void ReportDialogFrame::printReportA4() {
    if (!page_) return;
    // Three pixels for each logical one: the 900-wide page becomes 2700 pixels wide.
    const QImage image = captureView(page_, 3);
    if (image.isNull()) return;
    try {
        outputs()->printPdf(this, a4ImagePdf(image), setup_.title);
    } catch (const std::exception&) {
        // This action reports nothing of its own: the print service shows its failures.
    }
}

void ReportDialogFrame::printReportThermal() {
    if (!receipt_ || busy_) return;
    setBusy(true);
    // The destructor clears busy_ on each way out, the early returns and exceptions included. It
    // stands outside the try, so the error toast in the catch still comes while busy.
    struct Done {
        ReportDialogFrame* self;
        ~Done() { self->setBusy(false); }
    } done{this};
    try {
        std::string printerName = trimmed(settingText(setup_.settings, "pos.receipt_printer." + setup_.terminal));
        if (!printerName.empty() && !settingOn(setup_.settings, "pos.print_legacy")) {
            const DirectJobReport job = printer().printViewJob(printerName, viewCaptureOf(receipt_), setup_.title, 72, true);
            // Only missing and fallback go on to the PDF below. A failed job stops here, because
            // paper may already have come out and a second attempt could print the report twice. A
            // missing printer also clears the name, so the PDF skips it and goes straight to the
            // print dialog; fallback keeps the name and tries the same printer with the PDF.
            switch (job.outcome) {
                case PrintOutcome::printed: toast(tesvar::tr("طُبع التقرير"), false); return;
                case PrintOutcome::failed:
                    toast(tesvar::tr(job.message.empty() ? "لم تؤكّد طابعة الإيصالات الطباعة — تحقّق منها قبل أن تعيدها"
                                                         : job.message),
                          true);
                    return;
                case PrintOutcome::missing:
                    toast(tesvar::tr("طابعة الإيصالات غير مثبّتة على هذا الجهاز — اخترها في إعدادات نقطة البيع"), true);
                    printerName.clear();
                    break;
                case PrintOutcome::fallback: break;
            }
        }
        const QImage image = captureView(receipt_, 3);
        if (image.isNull()) {
            toast(tesvar::tr("لم يُرسم التقرير — لم يُدفع ورقٌ فارغ"), true);
            return;
        }
        const QByteArray pdf = thermalImagePdf(image);
        // Also reached with pos.print_legacy on, which skips only the direct job above and not the
        // named printer.
        if (!printerName.empty()) {
            const DirectJobReport job = printer().printPdfJob(printerName, pdf, false);
            if (job.outcome == PrintOutcome::printed) {
                toast(tesvar::tr("طُبع التقرير"), false);
                return;
            }
            // Not printed, and said why; the print dialog follows for another printer.
            if (!job.message.empty()) toast(tesvar::tr(job.message), true);
        }
        outputs()->printPdf(this, pdf, setup_.title);
    } catch (const std::exception& e) {
        toast(tesvar::tr("تعذّرت طباعة التقرير: ") + e.what(), true);
    }
}

int ReportDialogFrame::sendReportToRecipients(const std::vector<std::string>& recipients, bool automatic) {
    const std::string name = setup_.shareName.value_or(setup_.title);
    const std::string caption = tesvar::tr(name) + " — " + settingText(setup_.settings, "company.name", "منشأتي");
    setBusy(true);
    struct Done {
        ReportDialogFrame* self;
        ~Done() { self->setBusy(false); }
    } done{this};
    try {
        // The same choice as in rebuild(). With no report both pointers are null, captureView
        // gives a null image, and the throw below ends in a toast and a count of 0.
        const bool receipt = receipt_ && thermalPaper_;
        const QImage image = captureView(receipt ? static_cast<QWidget*>(receipt_) : static_cast<QWidget*>(page_), 3);
        if (image.isNull()) throw std::runtime_error(tesvar::tr("لم يُرسم التقرير"));
        // The view on screen decides between receipt and page, and the setting only refines the
        // size: a receipt with A4 set goes out as thermal80, a page with thermal58 set as A4, and
        // a page with A5 set as A5.
        const PaperSize paper = shiftReportPaper(setup_.settings);
        const PaperSize pdfPaper = receipt ? (paper == PaperSize::thermal58 ? PaperSize::thermal58 : PaperSize::thermal80)
                                           : (paper == PaperSize::a5 ? PaperSize::a5 : PaperSize::a4);
        const int queued = outputs()->sendPdfReportByWhatsApp(imagesToPdf({image}, pdfPaper), name, caption, recipients);
        if (isVisible())
            toast(automatic ? tesvar::tr("أُرسل تقرير الإقفال إلى واتساب (") + std::to_string(queued) + ")"
                            : tesvar::tr("أُضيف للصادر — ") + std::to_string(queued),
                  false);
        return queued;
    } catch (const std::exception& e) {
        toast(tesvar::tr("تعذّر الإرسال: ") + e.what(), true);
        return 0;
    }
}

void ReportDialogFrame::sendReportByWhatsApp() {
    if (busy_) return;
    const auto recipients = outputs()->askWhatsAppRecipients(this, tesvar::tr("إرسال «") + tesvar::tr(setup_.title) + tesvar::tr("» عبر واتساب"),
                                                             settingText(setup_.settings, "wa.report_to"));
    // The question may stay open a while; nothing is sent if it gave no answer or the dialog was
    // closed meanwhile.
    if (!recipients || !isVisible()) return;
    sendReportToRecipients(*recipients, false);
}

}  // namespace tesvar
