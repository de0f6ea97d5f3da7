/*
 * Shows the cut pages of a printout in a dialog and hands them on as a PDF to a printer, a saved
 * file or WhatsApp. The open functions settle the paper, build a frame context, paginate the
 * layout and open the dialog on the resulting pages. The dialog keeps the pages as element trees:
 * PageView paints them on screen, and buildPreviewPdf turns the same trees into a PDF when an
 * action asks for one. The actions work through the PrintOutputs object and share one busy flag.
 * Since its dialogs can outlive this one, the actions check a QPointer before they touch members
 * again.
 */
#include "printing/screens/print_preview_dialog.h"

#include "core/files/file_io.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/dates/dates.h"
#include "core/text/translation.h"
#include "printing/layout/layout_primitives.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"

namespace tesvar {

// The view owns its copy of the page. WA_OpaquePaintEvent tells Qt not to clear the background
// first, so paintEvent has to fill the whole rectangle itself.
PageView::PageView(Element page, QWidget* parent) : QWidget(parent), page_(std::move(page)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize PageView::sizeHint() const { return QSize(int(page_.rect.width()), int(page_.rect.height())); }

// The scale stops at 1, so extra width adds no height: a 400 x 600 page needs 450 at width 300 and
// 600 at width 800. Rounding up keeps a last fraction of a pixel from being cut off. The scale
// must match the one in paintEvent, or the page would be clipped or leave a gap.
int PageView::heightForWidth(int width) const {
    const double w = std::max(1.0, page_.rect.width());
    return int(std::ceil(page_.rect.height() * std::min(1.0, width / w)));
}

void PageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(1.0, width() / std::max(1.0, page_.rect.width()));
    p.scale(s, s);
    // The translation comes after the scale, so it is in page units. It moves the page's own
    // corner to the widget's origin: a page whose rect starts at y = 800 is still painted from the
    // top.
    p.translate(-page_.rect.topLeft());
    paintElement(p, page_);
}

std::string paperLabelText(PaperSize paper) {
    switch (paper) {
    case PaperSize::a4: return "A4";
    case PaperSize::a5: return "A5";
    case PaperSize::thermal80: return "حراري 80 مم";
    case PaperSize::thermal58: return "حراري 58 مم";
    case PaperSize::label: return "ملصق";
    case PaperSize::custom: return "مقاس مخصص";
    }
    // Reached for a value outside the named sizes. The switch has no default, so a compiler can
    // warn when a new size lacks a label.
    return "A4";
}

namespace {

// A missing key and a key stored with empty text give the same answer, so callers can't tell them
// apart.
std::string settingOf(const LedgerSettings& settings, std::string_view key) {
    const auto it = settings.find(key);
    return it == settings.end() ? std::string() : it->second;
}

}  // namespace

// Null settings become an empty map and null outputs become printOutputs(), because the methods
// below dereference both without a check.
PrintPreviewDialog::PrintPreviewDialog(std::string title, std::vector<Element> pages, bool landscape, PaperSize paper,
                                       std::shared_ptr<const LedgerSettings> settings,
                                       std::shared_ptr<PrintOutputs> outputs, QWidget* parent)
    : QDialog(parent),
      titleText_(std::move(title)),
      pages_(std::move(pages)),
      landscape_(landscape),
      paperSize_(paper),
      settings_(settings ? std::move(settings) : std::make_shared<LedgerSettings>()),
      outputs_(outputs ? std::move(outputs) : printOutputs()) {
    setObjectName("PrintPreviewDialog");
    setLayoutDirection(uiLanguage() == "en" ? Qt::LeftToRight : Qt::RightToLeft);
    resize(720, 700);
    // Reads the member because the title parameter has already been moved from.
    const QString heading = trq("معاينة الطباعة — ") + qs(titleText_);
    setWindowTitle(heading);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(14, 10, 14, 10);
    title_ = new QLabel(heading, bar);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    barRow->addWidget(title_, 1);
    progress_ = new QProgressBar(bar);
    // An empty range makes Qt show a running indicator instead of a percentage, as the actions
    // report no progress.
    progress_->setRange(0, 0);
    progress_->setFixedWidth(60);
    progress_->setTextVisible(false);
    progress_->hide();
    barRow->addWidget(progress_);
    auto* close = new QPushButton(kitIcon("x"), QString(), bar);
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    barRow->addWidget(close);
    column->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #E6E6E6; border: none; }"));
    // Created without a parent: setWidget below hands it to the scroll area, which then deletes it
    // along with the page views.
    auto* ground = new QWidget;
    ground->setObjectName("previewGround");
    ground->setStyleSheet(QStringLiteral("#previewGround { background: #E6E6E6; }"));
    auto* pagesColumn = new QVBoxLayout(ground);
    pagesColumn->setContentsMargins(14, 14, 14, 14);
    pagesColumn->setSpacing(14);
    for (const Element& page : pages_) {
        auto* view = new PageView(page, ground);
        // The view may shrink with the window but not grow past the page's natural width, which
        // matches the scale limit of 1 in PageView.
        view->setMaximumWidth(int(std::ceil(page.rect.width())));
        views_.push_back(view);
        pagesColumn->addWidget(view, 0, Qt::AlignHCenter);
    }
    pagesColumn->addStretch();
    scroll->setWidget(ground);
    column->addWidget(scroll, 1);

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(14, 10, 14, 10);
    print_ = new QPushButton(trq("طباعة"), footer);
    print_->setDefault(true);
    connect(print_, &QPushButton::clicked, this, &PrintPreviewDialog::print);
    footerRow->addWidget(print_);
    // Decided once, when the dialog is built. With the module off whatsapp_ stays null, so code
    // that uses the button must test it first.
    if (outputs_->whatsappOn()) {
        whatsapp_ = new QPushButton(trq("واتساب"), footer);
        connect(whatsapp_, &QPushButton::clicked, this, &PrintPreviewDialog::sendByWhatsApp);
        footerRow->addWidget(whatsapp_);
    }
    export_ = new QPushButton(trq("تصدير PDF"), footer);
    connect(export_, &QPushButton::clicked, this, &PrintPreviewDialog::exportPdf);
    footerRow->addWidget(export_);
    paper_ = new QLabel(trq(paperLabelText(paperSize_)), footer);
    footerRow->addWidget(paper_);
    footerRow->addStretch();
    auto* closeButton = new QPushButton(trq("إغلاق"), footer);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    footerRow->addWidget(closeButton);
    column->addWidget(footer);
}

// Built afresh from pages_ on each call, nothing is cached. A rendering error therefore surfaces
// inside the action that asked, and the actions call this within their try blocks.
QByteArray PrintPreviewDialog::buildPreviewPdf() const {
    return elementPagesToPdf(pages_, paperSize_, landscape_, qs(titleText_));
}

// Pairs of calls bracket an action: a path that sets busy and returns without clearing it would
// leave the buttons disabled. The two close buttons stay enabled, so the dialog can go away while
// an action is running.
void PrintPreviewDialog::setBusy(bool busy) {
    busy_ = busy;
    progress_->setVisible(busy);
    print_->setEnabled(!busy);
    export_->setEnabled(!busy);
    if (whatsapp_) whatsapp_->setEnabled(!busy);
}

void PrintPreviewDialog::toast(const std::string& text, bool error) {
    lastToast_ = text;
    showToast(this, text, error);
}

void PrintPreviewDialog::exportPdf() {
    if (busy_) return;
    setBusy(true);
    // The save dialog runs its own event loop, in which this dialog can be closed and, with
    // WA_DeleteOnClose, deleted. The pointer then turns null and the code below leaves the members
    // alone.
    QPointer<PrintPreviewDialog> self(this);
    try {
        // Built before the path is asked for, so a rendering failure is reported without making
        // the user choose a file first.
        const QByteArray pdf = buildPreviewPdf();
        const auto path = outputs_->askSavePath(this, suggestedPdfPath(titleText_));
        // Printouts carry salaries, identities and balances: the file is the user's alone (0600), written whole.
        if (self && path) writeFileAtomically(*path, std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
    } catch (const std::exception& e) {
        if (self) toast(std::string("تعذّر التصدير: ") + e.what(), true);
    }
    if (self) setBusy(false);
}

void PrintPreviewDialog::sendByWhatsApp() {
    if (busy_ || !outputs_->whatsappOn()) return;
    QPointer<PrintPreviewDialog> self(this);
    const auto recipients = outputs_->askWhatsAppRecipients(this, "إرسال «" + titleText_ + "» عبر واتساب",
                                                            settingOf(*settings_, "wa.report_to"));
    // No value means the question was cancelled and ends quietly; an empty list means it was
    // confirmed without a number and gets a message. Both returns come before setBusy(true), so
    // they have nothing to reset.
    if (!self || !recipients) return;
    if (recipients->empty()) {
        toast("أدخل رقم الجوال", true);
        return;
    }
    setBusy(true);
    try {
        const QByteArray pdf = buildPreviewPdf();
        if (pdf.isEmpty()) {
            toast("تعذّر تجهيز PDF", true);
        } else {
            const std::string caption = titleText_ + " — " + settingOf(*settings_, "company.name");
            const int queued = outputs_->sendPdfReportByWhatsApp(pdf, titleText_, caption, *recipients);
            if (self) toast(std::string("أُضيف للصادر — ") + std::to_string(queued), false);
        }
    } catch (const std::exception& e) {
        if (self) toast(std::string("تعذّر الإرسال: ") + e.what(), true);
    }
    if (self) setBusy(false);
}

// The dialog closes itself just when printPdf returns true. After a cancelled print dialog or an
// error it stays open with its buttons enabled again, so the user can retry or export instead.
void PrintPreviewDialog::print() {
    if (busy_) return;
    setBusy(true);
    QPointer<PrintPreviewDialog> self(this);
    bool printed = false;
    try {
        printed = outputs_->printPdf(this, buildPreviewPdf(), "Document");
    } catch (const std::exception& e) {
        if (self) toast(std::string("تعذّرت الطباعة: ") + e.what(), true);
    }
    if (!self) return;
    setBusy(false);
    if (printed) accept();
}

// The layout's width wins over the requested paper, since its content was built for it. A narrow
// layout with A4 gives thermal80 and with thermal58 keeps thermal58; a wide one with thermal58
// gives A4, while a5, label and custom pass unchanged.
PaperSize reportPrintPaper(const ReportPageLayout& layout, std::optional<PaperSize> paper, const LedgerSettings& settings) {
    PaperSize chosen = paper.value_or(reportPaper(settings));
    const bool roll = chosen == PaperSize::thermal80 || chosen == PaperSize::thermal58;
    if (layout.narrow) return roll ? chosen : PaperSize::thermal80;
    return roll ? PaperSize::a4 : chosen;
}

// Calls the env's callbacks, which are code from outside and may do anything, including closing
// the screen that asked. The logo stays unset when there is no callback or it returns no path.
ReportFrameContext reportFrameContext(const ReportPrintEnv& env) {
    ReportFrameContext context;
    context.settings = env.settings ? env.settings : std::make_shared<LedgerSettings>();
    context.today = env.today ? env.today() : todayIsoDate();
    context.english = uiLanguage() == "en";
    // The logo is decoded once here; the letterheads inside the frame use this picture.
    if (env.logoPath)
        if (const auto path = env.logoPath()) context.logo = loadPrintImage(*path, 600);
    return context;
}

PrintPreviewDialog* openReportPrintDialog(QWidget* context, const ReportPageLayout& given, const std::string& title,
                                          std::optional<PaperSize> paper, const ReportPrintEnv& env) {
    // Guards against the screen being destroyed while reportFrameContext runs the env's callbacks;
    // a dead parent must not reach the dialog. A context that was null from the start is allowed
    // and gives a dialog without a parent.
    QPointer<QWidget> screen(context);
    const ReportFrameContext frame = reportFrameContext(env);
    if (context && !screen) return nullptr;
    ReportPageLayout layout = given;
    const PaperSize chosen = reportPrintPaper(layout, paper, *frame.settings);
    // reportPrintPaper returns a roll just for a narrow layout, and this keeps the flag and the
    // final paper in agreement before the pages are cut.
    layout.narrow = chosen == PaperSize::thermal80 || chosen == PaperSize::thermal58;
    ReportPages pages = paginateReport(layout, frame);
    auto* dialog = new PrintPreviewDialog(title, std::move(pages.pages), pages.landscape, chosen, frame.settings,
                                          env.outputs, context);
    // The dialog deletes itself on closing and open() returns at once, so a caller that keeps the
    // returned pointer should hold it in a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// The paper is settled before the layout is built because the layout has to be narrow from the
// start for a roll. With thermal58 in the settings, a layout that is not narrow would be moved to
// A4 by reportPrintPaper.
PrintPreviewDialog* printReport(QWidget* context, const PrintableReport& report, const ReportPrintEnv& env) {
    const PaperSize paper = reportPaper(env.settings ? *env.settings : LedgerSettings{});
    const bool narrow = paper == PaperSize::thermal80 || paper == PaperSize::thermal58;
    return openReportPrintDialog(context, buildReportPageLayout(report, narrow), report.title, paper, env);
}

// Passing A4 explicitly bypasses the report paper setting.
PrintPreviewDialog* printCashVoucher(QWidget* context, const CashVoucherPrint& voucher, const ReportPrintEnv& env) {
    return openReportPrintDialog(context, voucherPrintoutLayout(voucher), voucherPrintTitle(voucher), PaperSize::a4, env);
}

// Without a given paper, reportPrintPaper falls back to the report paper setting.
PrintPreviewDialog* printVoucherSheet(QWidget* context, const VoucherSheet& sheet, const ReportPrintEnv& env) {
    return openReportPrintDialog(context, buildVoucherSheetLayout(sheet), voucherSheetJobTitle(sheet), std::nullopt, env);
}

}  // namespace tesvar

namespace tesvar {

// An empty subtitle or absent totals leave the report's fields at their defaults rather than
// assigning blank content.
PrintableReport printableReportOf(const TabularReportPrintout& printout) {
    PrintableReport report;
    report.title = printout.title;
    if (!printout.subtitle.empty()) report.subtitle = printout.subtitle;
    report.columns = printout.columns;
    report.rows = printout.rows;
    if (printout.totals) report.totalsRow = *printout.totals;
    return report;
}

// Goes through printReport so that a dataset report follows the same paper setting and narrow
// layout choice as other reports.
PrintPreviewDialog* printTabularReport(QWidget* context, const TabularReportPrintout& printout, const ReportPrintEnv& env) {
    return printReport(context, printableReportOf(printout), env);
}

}  // namespace tesvar
