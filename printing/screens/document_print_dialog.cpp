/*
 * Shows one saved document as a painted page in a dialog and drives its print, PDF and WhatsApp
 * actions. DocumentPrintDialogState holds the document, the chosen template and the busy flag; the
 * widgets mirror it, and a change of template or paper ends in refresh(), which reads it again.
 * Printing hands the state and the dialog to printOnReceiptPrinter, with the dialog as its
 * ReceiptRouteHost. A nested dialog can outlive this one, so code that runs after such a call
 * tests a QPointer or open_ before it touches members. The two functions at the end load the data
 * first, then open the dialog or send with the state alone.
 */
#include "printing/screens/document_print_dialog.h"

#include "printing/layout/print_fonts.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "company/messaging/whatsapp_outbox.h"
#include "core/errors/errors.h"
#include "core/files/app_folders.h"
#include "core/files/file_io.h"
#include "core/files/open_target.h"
#include "core/text/translation.h"
#include "printing/data/print_request.h"
#include "printing/render/pdf_output.h"
#include "printing/templates/template_store.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace tesvar {

// ---- The page ----

DocumentPageView::DocumentPageView(const DocumentPrintDialogState& state, QWidget* parent) : QWidget(parent), state_(state) {
    // Qt no longer erases the background for an opaque widget, so paintEvent has to cover the
    // whole rectangle itself, which its white fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    relayout();
}

// Measured from the current content and template on each call. Fractions round up so the last line
// of pixels is not cut: a width of 620.2 gives 621.
QSize DocumentPageView::sizeHint() const {
    const PreviewPage page = previewPageOf(state_.content(), state_.currentTemplate());
    return QSize(int(std::ceil(page.width)), int(std::ceil(page.height)));
}

// The view holds only a reference to the state and is not told of changes, so this must run after
// the template or paper changes. The explicit update() matters when two templates give the same
// size, since an unchanged fixed size triggers no repaint.
void DocumentPageView::relayout() {
    setFixedSize(sizeHint());
    update();
}

void DocumentPageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    // The same calculation as sizeHint(), so the margin painted here always belongs to the size
    // the widget was given.
    const PreviewPage page = previewPageOf(state_.content(), state_.currentTemplate());
    p.translate(page.margin, page.margin);
    paintElement(p, state_.content());
}

// ---- The dialog ----

namespace {

QString paperText(PaperSize paper) { return trq(printPaperLabel(paper)); }
// "A4 (210×297 مم)" keeps its own order inside a right-to-left line.
QString isolated(const QString& text) { return QStringLiteral("\u2068") + text + QStringLiteral("\u2069"); }

}  // namespace

// The arguments are moved into state_, so the body reads state_ and never the parameters.
// Templates and journal number are loaded before the widgets exist, because the title bar and
// refresh() ask the state what to show.
DocumentPrintDialog::DocumentPrintDialog(DocumentPrintData data, PrintTemplate shown, PrintDialogOptions options,
                                         PrintDialogEnv env, std::shared_ptr<PrintOutputs> outputs, QWidget* parent)
    : QDialog(parent),
      state_(std::move(data), std::move(shown), std::move(options), std::move(env)),
      outputs_(outputs ? std::move(outputs) : printOutputs()) {
    setObjectName("DocumentPrintDialog");
    setModal(true);
    setLayoutDirection(uiLanguage() == "en" ? Qt::LeftToRight : Qt::RightToLeft);
    setWindowTitle(trq(state_.titleText()));
    // The three hooks get their defaults here, so a replacement has to be assigned after
    // construction.
    openLink = [](const std::string& link) { return openWithShell(link); };
    whatsAppReady = [] { return isWhatsAppReady(); };
    // Only the printer's name leaves this hook; printPdfWithDialog then sends the finished PDF to
    // that name. Cancelling gives none.
    choosePrinter = [](QWidget* parent) -> std::optional<std::string> {
        QPrinter printer;
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return printer.printerName().toStdString();
    };
    try {
        state_.loadTemplates();
    } catch (...) {
        // The chooser stays hidden; the page is still shown and printed.
    }
    state_.loadJournalNumber();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildTitleBar();
    column->addWidget(titleBar_);
    // A machine without the print face would print every letter as an empty box: said before anything
    // is printed, with the package that brings the face.
    const std::optional<std::string> fontProblem =
        state_.env().printFontProblem ? state_.env().printFontProblem() : missingPrintFontsText();
    // The warning only informs: printing and the other actions stay available beneath it.
    if (fontProblem) {
        auto* warning = new QLabel(trq(*fontProblem), this);
        warning->setObjectName("print-dialog-font-warning");
        warning->setWordWrap(true);
        warning->setContentsMargins(14, 8, 14, 8);
        setTextTone(warning, Tone::danger, true);
        setTintTone(warning, Tone::warning);
        column->addWidget(warning);
    }

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("print-preview-scroll");
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #E6E6E6; border: none; }"));
    auto* ground = new QWidget;
    ground->setObjectName("previewGround");
    ground->setStyleSheet(QStringLiteral("#previewGround { background: #E6E6E6; }"));
    auto* pageColumn = new QVBoxLayout(ground);
    pageColumn->setContentsMargins(14, 14, 14, 14);
    // The view refers to state_, a member of this dialog. Child widgets are deleted by the base
    // destructor, after the members are gone, so the view must not read the state while it is
    // being destroyed.
    page_ = new DocumentPageView(state_, ground);
    page_->setObjectName("print-preview-page");
    pageColumn->addWidget(page_, 0, Qt::AlignHCenter);
    pageColumn->addStretch();
    scroll->setWidget(ground);
    // The ground grows with the viewport so that the page can be centred in it; the page itself
    // keeps its fixed size and scrolls when it is larger.
    scroll->setWidgetResizable(true);
    column->addWidget(scroll, 1);

    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(14, 10, 14, 10);
    // Two footers exclude each other. Without actions, print_, pdf_, whatsapp_ and paper_ stay
    // null, which is why refresh() and setBusy() test them; hint_ is made in both branches and is
    // used untested.
    if (state_.showsActions()) {
        print_ = new QPushButton(trq("طباعة"), footer);
        print_->setObjectName("print-dialog-print");
        setButtonRole(print_, ButtonRole::primary);
        connect(print_, &QPushButton::clicked, this, &DocumentPrintDialog::print);
        row->addWidget(print_);
        pdf_ = new QPushButton(trq("حفظ / مشاركة PDF"), footer);
        pdf_->setObjectName("print-dialog-pdf");
        connect(pdf_, &QPushButton::clicked, this, &DocumentPrintDialog::saveOrSharePdf);
        row->addWidget(pdf_);
        if (state_.showsWhatsApp()) {
            whatsapp_ = new QPushButton(trq("إرسال بواتساب"), footer);
            whatsapp_->setObjectName("print-dialog-whatsapp");
            connect(whatsapp_, &QPushButton::clicked, this, &DocumentPrintDialog::sendByWhatsApp);
            row->addWidget(whatsapp_);
        }
        paper_ = new QLabel(footer);
        paper_->setObjectName("print-dialog-paper");
        row->addWidget(paper_);
        hint_ = new QLabel(trq(std::string(kPrintDialogHint)), footer);
        hint_->setObjectName("print-dialog-hint");
        setTextRole(hint_, TextRole::caption);
        row->addWidget(hint_, 1);
    } else {
        back_ = new QPushButton(trq("رجوع إلى الفاتورة"), footer);
        back_->setObjectName("print-dialog-back");
        connect(back_, &QPushButton::clicked, this, &QDialog::reject);
        row->addWidget(back_);
        hint_ = new QLabel(trq(std::string(kPreviewBeforeSaleNote)), footer);
        hint_->setWordWrap(true);
        setTextRole(hint_, TextRole::caption);
        row->addWidget(hint_, 1);
    }
    jobState_ = new QLabel(footer);
    jobState_->setObjectName("print-dialog-job-state");
    setTextRole(jobState_, TextRole::caption);
    jobState_->hide();
    row->addWidget(jobState_, 1);
    progress_ = new QProgressBar(footer);
    // Equal minimum and maximum make Qt draw a moving busy bar instead of a percentage.
    progress_->setRange(0, 0);
    progress_->setFixedWidth(48);
    progress_->setTextVisible(false);
    progress_->hide();
    row->addWidget(progress_);
    column->addWidget(footer);

    // The width the dialog is sized from: the parent's window, else the usable width of the
    // primary screen, else 1280. With no parent and 1920 usable pixels, dialogWidth() gets 1920.
    int windowWidth = 1280;
    if (parent && parent->window()) windowWidth = parent->window()->width();
    else if (const QScreen* screen = QApplication::primaryScreen()) windowWidth = screen->availableGeometry().width();
    resize(state_.dialogWidth(windowWidth), DocumentPrintDialogState::kDialogHeight);
    // Has to follow resize(), because the chooser's width is worked out from the dialog's own
    // width.
    refresh();
}

// Covers a dialog deleted without passing through done(), for example along with its parent:
// isOpen() is already false when the base destructors run.
DocumentPrintDialog::~DocumentPrintDialog() { open_ = false; }

// Leaves journal_ and chooser_ empty for refresh() to fill. pin_ stays null when the state offers
// no pin button.
void DocumentPrintDialog::buildTitleBar() {
    titleBar_ = new QWidget(this);
    auto* row = new QHBoxLayout(titleBar_);
    row->setContentsMargins(14, 10, 14, 10);
    auto* icon = new QLabel(QStringLiteral("🖶"), titleBar_);
    row->addWidget(icon);
    title_ = new QLabel(trq(state_.titleText()), titleBar_);
    title_->setObjectName("print-dialog-title");
    setTextRole(title_, TextRole::title);
    row->addWidget(title_);
    journal_ = new QLabel(titleBar_);
    journal_->setObjectName("print-dialog-journal");
    row->addWidget(journal_);
    row->addStretch(1);
    chooser_ = new QComboBox(titleBar_);
    chooser_->setObjectName("print-dialog-templates");
    // activated is emitted only for a choice made by the user, so setting the index in refresh()
    // does not come back as a template change.
    connect(chooser_, &QComboBox::activated, this, &DocumentPrintDialog::chooseTemplate);
    row->addWidget(chooser_);
    if (state_.showsPinButton()) {
        pin_ = new QPushButton(trq("تثبيت هذا التصميم افتراضياً"), titleBar_);
        pin_->setObjectName("print-dialog-pin");
        connect(pin_, &QPushButton::clicked, this, &DocumentPrintDialog::pinAsDefault);
        row->addWidget(pin_);
    }
    auto* close = new QPushButton(kitIcon("x"), QString(), titleBar_);
    close->setObjectName("print-dialog-close");
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
}

void DocumentPrintDialog::refresh() {
    const std::string journal = state_.journalText();
    journal_->setVisible(!journal.empty());
    // The number sits in a left-to-right isolate (U+2066 to U+2069), so its parts keep their order
    // inside an Arabic line.
    journal_->setText(journal.empty() ? QString() : trq("رقم القيد") + QStringLiteral(" \u2066") + qs(state_.journalNo()) +
                                                        QStringLiteral("\u2069"));
    chooser_->blockSignals(true);
    chooser_->clear();
    // Name and paper are put in the interface language each on its own, so the whole entry reads in it.
    for (const auto& t : state_.templates())
        chooser_->addItem(trq(t.name) + QStringLiteral(" · ") + paperText(t.paper), QVariant::fromValue<qlonglong>(t.id.value_or(0)));
    // A combo box selects its first entry by itself as it is filled. When the state names no
    // choice, -1 clears that, so no template looks chosen that is not the one shown.
    if (const auto selected = state_.selectedChoice()) chooser_->setCurrentIndex(int(*selected));
    else chooser_->setCurrentIndex(-1);
    chooser_->blockSignals(false);
    chooser_->setVisible(state_.showsTemplateChooser());
    chooser_->setFixedWidth(state_.chooserWidth(width()));
    if (paper_) paper_->setText(isolated(paperText(state_.currentTemplate().paper)));
    page_->relayout();
    setBusy(state_.busy());
}

// Only mirrors the flag; the state must be changed first. The close and back buttons are not
// disabled here, so the dialog can be closed while a job runs.
void DocumentPrintDialog::setBusy(bool busy) {
    progress_->setVisible(busy);
    // isVisibleTo() is also true for a label shown inside a dialog that is itself hidden, so the
    // hint replaced by jobWaiting() comes back in that case too.
    if (!busy && jobState_->isVisibleTo(this)) {
        jobState_->hide();
        hint_->show();
    }
    for (QPushButton* b : {print_, pdf_, whatsapp_, pin_})
        if (b) b->setEnabled(!busy);
    chooser_->setEnabled(!busy);
}

// The host's callback after the state's busy flag has changed. A closed dialog leaves its widgets
// alone.
void DocumentPrintDialog::busyChanged() {
    if (open_) setBusy(state_.busy());
}

void DocumentPrintDialog::jobWaiting(const std::string& text) {
    if (!open_) return;
    // The job's state takes the place of the keys' hint while it is awaited.
    jobState_->setText(trq(text));
    hint_->hide();
    jobState_->show();
}

// The text is recorded even when the dialog is closed and nothing is shown. While the dialog is
// hidden the toast goes to the parent, since a hidden window cannot show it.
void DocumentPrintDialog::toast(const std::string& text, bool error) {
    lastToast_ = text;
    if (open_) showToast(isVisible() ? this : parentWidget(), text, error);
}

// accept() passes through done(), so isOpen() is false once this returns.
void DocumentPrintDialog::printedAndClose() {
    playSuccessSound();
    accept();
}

// True only when the job's outcome is printed. A cancelled choice, an empty printer name and a
// dialog destroyed in the meantime all give false without a message.
bool DocumentPrintDialog::printPdfWithDialog(const QByteArray& pdf, bool receiptPaper) {
    QPointer<DocumentPrintDialog> self(this);
    const auto printer = choosePrinter ? choosePrinter(this) : std::nullopt;
    // The printer dialog runs its own event loop, in which this dialog can be deleted. self is
    // tested before state_ is used below.
    if (!self || !printer || printer->empty()) return false;
    // The limit of the print system starts here, at the user's confirmation, not while the dialog was open.
    const bool own = receiptPaper && settingFlag(*state_.data().settings, "pos.printer_own_settings");
    // Progress reports go through the QPointer, then through the open_ test in jobWaiting(), so a
    // late report reaches neither a deleted nor a closed dialog.
    const DirectJobReport job = state_.printer().printPdfJob(*printer, pdf, own, [self](const DirectJobReport& r) {
        if (self) self->jobWaiting(std::string(waitingForPrinterText(r.state)));
    });
    if (self && job.outcome == PrintOutcome::failed && !job.message.empty()) toast(job.message, true);
    return job.outcome == PrintOutcome::printed;
}

// accept(), reject() and closing the window all arrive here. The flag falls before the base call,
// so slots on the finished signal already see the dialog as closed.
void DocumentPrintDialog::done(int result) {
    open_ = false;
    QDialog::done(result);
}

// Enter and automatic printing call this as well as the button, so the conditions are tested here
// and not left to the button's state.
void DocumentPrintDialog::print() {
    if (state_.busy() || !state_.showsActions()) return;
    printOnReceiptPrinter(state_, *this);
}

// Renders first and asks for the path afterwards, so no file dialog appears when there is no PDF.
// Cancelling ends quietly, with nothing written.
void DocumentPrintDialog::saveOrSharePdf() {
    if (state_.busy()) return;
    state_.setBusy(true);
    busyChanged();
    QPointer<DocumentPrintDialog> self(this);
    try {
        const auto pdf = state_.renderPdf(false);
        if (pdf) {
            // The name the previews offer, cleaned so that it cannot leave the chosen folder.
            const std::filesystem::path suggested = appDocumentsFolder() / safePdfFileName("doc-" + state_.data().document.doc_no);
            const auto path = outputs_->askSavePath(this, suggested.string());
            // The save dialog may have outlived this one; then nothing is written, even if a path
            // was chosen.
            if (self && path) {
                // Mode 0600 lets only the file's owner read and write it.
                writeFileAtomically(std::filesystem::path(*path), std::string_view(pdf->constData(), std::size_t(pdf->size())), 0600);
                rememberUserChosenFile(*path);
            }
        }
    } catch (const std::exception& e) {
        if (self) toast(std::string("تعذّر التصدير: ") + e.what(), true);
    }
    // Stands after the catch so that success, cancelling and a reported error all release the
    // buttons.
    if (self) {
        state_.setBusy(false);
        busyChanged();
    }
}

// Takes one of three ways: an unlinked service only gives a message, a session exports the PDF,
// and otherwise a chat link with the invoice text is opened.
void DocumentPrintDialog::sendByWhatsApp() {
    if (state_.busy()) return;
    const DocumentPrintData& data = state_.data();
    // An empty whatsAppReady hook counts as not ready.
    const WhatsAppRoute route = whatsAppRouteFor(state_.env().whatsappModuleOn, whatsAppReady && whatsAppReady());
    if (route == WhatsAppRoute::unlinked) {
        toast("اربط واتساب أولاً", true);
        return;
    }
    if (route == WhatsAppRoute::session) {
        state_.setBusy(true);
        busyChanged();
        QPointer<DocumentPrintDialog> self(this);
        try {
            exportDocumentPdf(state_);
            if (self) toast("أُضيفت الفاتورة PDF لصادر واتساب", false);
        } catch (const std::exception& e) {
            if (self) toast(std::string("تعذّر إرسال الفاتورة: ") + e.what(), true);
        }
        if (self) {
            state_.setBusy(false);
            busyChanged();
        }
        return;
    }
    // An absent setting and an empty one both give "966"; a stored "971" is passed on as it is.
    const auto country = data.settings->count("company.phone_country") && !data.settings->at("company.phone_country").empty()
                             ? data.settings->at("company.phone_country")
                             : std::string("966");
    const std::string link = whatsAppChatLink(partyPhoneNumber(data), buildInvoiceShareText(data), country);
    // When there is no opener, or it reports failure, the link is shown below as selectable text
    // for copying.
    if (openLink && openLink(link)) {
        toast("فُتحت محادثة واتساب", false);
        return;
    }
    // open() returns at once, so the box must live on the heap and delete itself when closed.
    auto* box = new QDialog(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("whatsapp-link-dialog");
    box->setWindowTitle(trq("رابط واتساب"));
    box->setFixedWidth(460);
    auto* column = new QVBoxLayout(box);
    auto* text = new QLabel(qs(link), box);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    auto* close = new QPushButton(trq("إغلاق"), box);
    connect(close, &QPushButton::clicked, box, &QDialog::accept);
    column->addWidget(close);
    lastToast_ = link;
    box->open();
}

void DocumentPrintDialog::pinAsDefault() {
    // No result means there is nothing to tell the user; the view is refreshed either way.
    if (const auto result = state_.pinAsDefault()) toast(result->text, result->error);
    refresh();
}

// The entry's data is the template's id, 0 for a template without one. An index outside the list
// gives an invalid value and changes nothing.
void DocumentPrintDialog::chooseTemplate(int index) {
    const QVariant id = chooser_->itemData(index);
    if (!id.isValid()) return;
    state_.chooseTemplate(id.toLongLong());
    refresh();
}

void DocumentPrintDialog::nextPaper() {
    state_.nextPaper();
    refresh();
}

// Tab is caught here because QWidget::event() uses it to move the focus before keyPressEvent()
// would see it. With a modifier held it keeps its usual meaning.
bool DocumentPrintDialog::event(QEvent* e) {
    // Tab turns the paper instead of moving the focus.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab &&
        static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier) {
        nextPaper();
        return true;
    }
    return QDialog::event(e);
}

void DocumentPrintDialog::keyPressEvent(QKeyEvent* e) {
    switch (state_.keyAction(e->key())) {
        case PrintDialogKey::print: print(); return;
        case PrintDialogKey::close: reject(); return;
        case PrintDialogKey::nextPaper: nextPaper(); return;
        case PrintDialogKey::none:
            // QDialog's own handler would click a default button on Enter, so an Enter the state
            // refuses must stop here.
            if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;  // busy: ignored
            break;
    }
    QDialog::keyPressEvent(e);
}

void DocumentPrintDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A show event comes again when the dialog is hidden and shown; without this flag the receipt
    // would print a second time.
    if (started_) return;
    started_ = true;
    // Focus goes to the dialog itself: a focused button would use Tab for its own focus move
    // before event() above could turn the paper.
    setFocus();
    if (state_.printsByItself()) {
        // After the first frame; the page is painted from the layout, so there is nothing else to wait for.
        QPointer<DocumentPrintDialog> self(this);
        // By the time this runs the user may have closed the dialog or started a job, so both are
        // tested again. With this as the timer's context, deleting the dialog cancels the call.
        QTimer::singleShot(0, this, [self] {
            if (self && self->open_ && !self->state_.busy()) self->print();
        });
    }
}

// ---- The opener ----

namespace {

// Throws without a gateway and gives none for a document that is not found. templateKind is
// written only on success, so the caller's initial value survives otherwise.
std::optional<std::pair<DocumentPrintData, PrintTemplate>> loadForPrint(std::int64_t documentId,
                                                                         const DocumentPrintOpening& opening,
                                                                         std::string* templateKind) {
    if (!opening.context.gateway) throw DbException(kNoDatabaseMessage);
    auto request = loadDocumentPrintRequest(opening.context, documentId, opening.thermal);
    if (!request) return std::nullopt;
    if (templateKind) *templateKind = request->templateKind;
    return std::make_pair(std::move(request->data), std::move(request->printTemplate));
}

}  // namespace

DocumentPrintDialog* openDocumentPrintDialog(QWidget* context, std::int64_t documentId, const DocumentPrintOpening& opening) {
    QPointer<QWidget> guard(context);
    std::string kind = "invoice";
    auto loaded = loadForPrint(documentId, opening, &kind);
    // A null context is allowed; only a context that existed and was destroyed during loading
    // stops the opening.
    if (!loaded || (context && !guard)) return nullptr;
    PrintDialogOptions options;
    options.templateKind = kind;
    options.afterSale = opening.afterSale;
    PrintDialogEnv env = opening.env;
    // Values set in opening.env win; the print context only fills the gaps.
    if (!env.gateway) env.gateway = opening.context.gateway;
    if (!env.hasPermission) env.hasPermission = opening.context.ledger.hasPermission;
    auto* dialog = new DocumentPrintDialog(std::move(loaded->first), std::move(loaded->second), options, env, opening.outputs,
                                           context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once while the dialog stays up. It deletes itself on closing, so a caller that
    // keeps the returned pointer should hold it in a QPointer.
    dialog->open();
    return dialog;
}

// Every exception, a missing database included, becomes false, so the sale that was just saved is
// not disturbed by a failed send.
bool sendInvoiceAfterSale(std::int64_t documentId, const DocumentPrintOpening& opening, std::vector<std::string> recipients,
                          bool allowRepeatSend) {
    try {
        DocumentPrintOpening invoice = opening;
        // No kind is asked for, because the options below fix it to "invoice".
        auto loaded = loadForPrint(documentId, invoice, nullptr);
        if (!loaded) return false;
        PrintDialogOptions options;
        options.offscreenSend = true;
        options.recipients = std::move(recipients);
        options.allowRepeatSend = allowRepeatSend;
        options.templateKind = "invoice";
        PrintDialogEnv env = opening.env;
        if (!env.gateway) env.gateway = opening.context.gateway;
        DocumentPrintDialogState state(std::move(loaded->first), std::move(loaded->second), options, env);
        return sendAfterSale(state);
    } catch (...) {
        return false;
    }
}

}  // namespace tesvar
