/*
 * Holds what the print dialog shows and carries out its printing and sharing without any widget.
 * The state keeps the shown template and the element tree laid out from it; a change of template
 * or paper lays the tree out again, and the captures and PDFs are drawn from that one tree. The
 * receipt route marks the state busy, tries this device's printer and then the system dialog,
 * speaking to the window through a host. The sharing functions write the PDF to a file and queue
 * it as messages. Templates and the journal number need their own load calls.
 */
#include "printing/dialog/print_dialog_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QImage>
#include <QPainter>

#include "access/settings/settings_store.h"
#include "company/messaging/whatsapp_outbox.h"
#include "core/errors/errors.h"
#include "core/files/file_io.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "printing/blocks/totals_block.h"
#include "printing/layout/document_layout.h"
#include "printing/layout/page_geometry.h"
#include "printing/print/print_service.h"
#include "printing/render/pdf_output.h"
#include "printing/templates/template_store.h"
#include "trade/editor/editor_lookups.h"

namespace tesvar {

namespace {

// Strips only space, tab, line feed and carriage return. Text made of blanks alone gives "",
// because the first loop moves a up to b.
std::string trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t a = 0, b = text.size();
    while (a < b && blank(text[a])) ++a;
    while (b > a && blank(text[b - 1])) --b;
    return std::string(text.substr(a, b - a));
}

// A setting stored as "" counts as missing, so the fallback covers both cases.
std::string settingText(const LedgerSettings& settings, std::string_view key, std::string_view fallback = {}) {
    const auto it = settings.find(key);
    if (it == settings.end() || it->second.empty()) return std::string(fallback);
    return it->second;
}

bool getOptionBoolOf(const PrintTemplate& t, std::string_view key) { return t.getOptionBool(key); }

// Two templates without an id never match, and neither does id 0, which templateChoices() puts in
// place of a missing one.
bool sameId(const std::optional<std::int64_t>& a, const std::optional<std::int64_t>& b) {
    return a && b && *a != 0 && *a == *b;
}

}  // namespace

std::string printPaperLabel(PaperSize paper) {
    switch (paper) {
        case PaperSize::a4: return "A4 (210×297 مم)";
        case PaperSize::a5: return "A5 (148×210 مم)";
        case PaperSize::thermal80: return "حراري 80 مم";
        case PaperSize::thermal58: return "حراري 58 مم";
        case PaperSize::label: return "ملصق";
        case PaperSize::custom: return "مقاس مخصص";
    }
    return "A4 (210×297 مم)";
}

PaperSize nextPrintPaper(PaperSize paper) {
    switch (paper) {
        case PaperSize::a4: return PaperSize::a5;
        case PaperSize::a5: return PaperSize::thermal80;
        case PaperSize::thermal80: return PaperSize::thermal58;
        default: return PaperSize::a4;
    }
}

bool settingFlag(const LedgerSettings& settings, std::string_view key) {
    const auto it = settings.find(key);
    if (it == settings.end()) return false;
    std::string v = trim(it->second);
    // The unsigned char matters: tolower is undefined for a negative char, such as a byte of
    // Arabic text may be. "True " is read as on, "yes" as off.
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return v == "1" || v == "true";
}

DocumentPrintDialogState::DocumentPrintDialogState(DocumentPrintData data, PrintTemplate shown, PrintDialogOptions options,
                                                   PrintDialogEnv env)
    : data_(std::move(data)), current_(std::move(shown)), options_(std::move(options)), env_(std::move(env)) {
    // Laid out at once so that content() and the captures have a page from the start; data_ and
    // current_ are already set here.
    layOut();
}

DirectPrinter& DocumentPrintDialogState::printer() const { return env_.printer ? *env_.printer : directPrinter(); }

void DocumentPrintDialogState::loadTemplates() {
    PrintTemplateStore store(env_.gateway, env_.hasPermission, [](std::string_view) {});
    templates_ = store.listPrintTemplates(options_.templateKind);
}

void DocumentPrintDialogState::loadJournalNumber() {
    // A document not yet saved has no id and so no journal, and a hidden send shows no number, so
    // neither asks the database.
    if (options_.offscreenSend || options_.previewBeforeSale || !data_.document.id || !env_.gateway) return;
    try {
        journalNo_ = documentJournalNumber(*env_.gateway, *data_.document.id);
    } catch (...) {
        // Whatever the lookup throws ends here: the number is only displayed, and journalText()
        // gives "" when it is empty.
        journalNo_.clear();
    }
}

std::string DocumentPrintDialogState::titleText() const {
    return options_.previewBeforeSale ? "معاينة الفاتورة قبل البيع" : "معاينة الطباعة";
}

std::string DocumentPrintDialogState::journalText() const {
    if (journalNo_.empty()) return {};
    // Left-to-right isolate: a number like "JV-12/3" keeps its order inside the Arabic line.
    return "رقم القيد \u2066" + journalNo_ + "\u2069";
}

std::vector<TemplateChoice> DocumentPrintDialogState::templateChoices() const {
    std::vector<TemplateChoice> out;
    for (const auto& t : templates_) out.push_back({t.id.value_or(0), t.name + " · " + printPaperLabel(t.paper)});
    return out;
}

std::optional<std::size_t> DocumentPrintDialogState::selectedChoice() const {
    for (std::size_t i = 0; i < templates_.size(); ++i)
        if (sameId(templates_[i].id, current_.id)) return i;
    return std::nullopt;
}

bool DocumentPrintDialogState::showsPinButton() const {
    // An empty permission check hides the button; it is tested before it is called because calling
    // an empty one would throw.
    return !options_.previewBeforeSale && options_.templateKind == "invoice" && env_.hasPermission &&
           env_.hasPermission("settings.edit");
}

bool DocumentPrintDialogState::showsWhatsApp() const {
    // The setting switches the button off, so a missing setting leaves it shown as long as the
    // party has a number.
    return !options_.previewBeforeSale && !settingFlag(*data_.settings, "pos.whatsapp_disabled") &&
           !partyPhoneNumber(data_).empty();
}

double DocumentPrintDialogState::pageWidth() const { return previewWidthPx(current_); }

double DocumentPrintDialogState::pageMargin() const {
    return isCustomLayoutTemplate(current_) ? 0 : pageMarginPreviewPx(current_);
}

std::optional<double> DocumentPrintDialogState::pageContentHeight() const {
    return firstPageContentHeight(current_);
}

// The page gets 140 pixels beside it and the dialog wants at least 680, but 80 pixels of the
// window stay free: a page 600 wide wants 740, and in a window of 700 it gets 620. A window
// narrower than 80 gives 0, not a negative width.
int DocumentPrintDialogState::dialogWidth(int windowWidth) const {
    const int wanted = std::max(680, int(std::lround(pageWidth())) + 140);
    return std::max(0, std::min(wanted, windowWidth - 80));
}

// A dialog 500 wide gives 200; one of 680 would give 380 and is held at 240, and one of 400 is
// raised from 100 to 120.
int DocumentPrintDialogState::chooserWidth(int dialogWidth) const { return std::clamp(dialogWidth - 300, 120, 240); }

// Must run after every change of current_: content_ is stored, not worked out on demand, so
// without it the captures and the PDF would pair the old layout with the new template.
void DocumentPrintDialogState::layOut() {
    content_ = layOutDocument(DocumentLayout{data_, current_, pageContentHeight()});
}

const Element& DocumentPrintDialogState::content() const { return content_; }

std::optional<RgbaImage> DocumentPrintDialogState::capturePage(double pixelRatio, bool mono) const {
    return captureImagePixels(rasterPreviewPage(content_, current_, pixelRatio), mono);
}

double DocumentPrintDialogState::captureRatio() const {
    const PreviewPage page = previewPageOf(content_, current_);
    const double w = page.width, h = page.height;
    double ratio = 3;
    // A page of 1000 by 5000 would take 45 million pixels at ratio 3, so the ratio becomes
    // 3·√(30/45), about 2.45, which brings it back to 30 million. The ratio stops at 1.5, so a
    // very long roll can still exceed that count.
    if (w > 0 && w * h * 9 > 30'000'000) ratio = std::max(1.5, 3 * std::sqrt(30'000'000 / (w * h * 9)));
    return ratio;
}

// The callbacks hold this state and read content_ and current_ when they are called, while the
// logical size is fixed here. Use the capture while the state lives and before its paper or
// template changes. A template with dot_matrix set gets no grey callback and leaves only render.
ViewCapture DocumentPrintDialogState::previewCapture() const {
    const PreviewPage page = previewPageOf(content_, current_);
    ViewCapture v;
    v.logicalWidth = page.width;
    v.logicalHeight = page.height;
    v.render = [this](double ratio, bool mono) { return capturePage(ratio, mono); };
    // The page is painted opaque on white, so the direct path takes it straight in grey.
    if (!getOptionBoolOf(current_, "dot_matrix"))
        v.renderGray = [this](double ratio) { return grayOfOpaqueImage(rasterPreviewPage(content_, current_, ratio)); };
    return v;
}

std::optional<QByteArray> DocumentPrintDialogState::renderPdf(bool forPrint) const {
    return renderDocumentPdf(content_, current_, forPrint);
}

PrintDialogKey DocumentPrintDialogState::keyAction(int key) const {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Before a sale Enter closes, since there is no finished invoice to print. Otherwise a
            // running action blocks Enter alone; Tab and Escape still answer.
            if (options_.previewBeforeSale) return PrintDialogKey::close;
            return busy_ ? PrintDialogKey::none : PrintDialogKey::print;
        case Qt::Key_Tab: return PrintDialogKey::nextPaper;
        case Qt::Key_Escape: return PrintDialogKey::close;
        default: return PrintDialogKey::none;
    }
}

void DocumentPrintDialogState::nextPaper() {
    // Only the shown template turns to the new paper. Its id stays, so the chooser still marks the
    // same entry, while templates_ keeps the paper it was loaded with.
    current_.paper = nextPrintPaper(current_.paper);
    layOut();
}

void DocumentPrintDialogState::chooseTemplate(std::int64_t id) {
    for (const auto& t : templates_)
        if (t.id && *t.id == id) {
            // The shown template is an object of its own, so nextPaper() can alter it without
            // touching the list that pinAsDefault() searches. An id that is not in the list leaves
            // the page as it is.
            current_ = copyPrintTemplate(t);
            layOut();
            return;
        }
}

std::optional<PrintDialogToast> DocumentPrintDialogState::pinAsDefault() {
    // Only saved templates of the shown paper can be pinned: first the shown one, then that
    // paper's default, then the first in the list. If template 7 was loaded as A4 and Tab turned
    // it to A5, 7 is no candidate, and the A5 default is pinned instead.
    std::vector<const PrintTemplate*> candidates;
    for (const auto& t : templates_)
        if (t.paper == current_.paper) candidates.push_back(&t);
    const PrintTemplate* chosen = nullptr;
    for (const auto* t : candidates)
        if (sameId(t->id, current_.id)) chosen = t;
    if (!chosen)
        for (const auto* t : candidates)
            if (t->is_default && !chosen) chosen = t;
    if (!chosen && !candidates.empty()) chosen = candidates.front();
    if (!chosen)
        return PrintDialogToast{"لا قالب محفوظ بمقاس " + tr(printPaperLabel(current_.paper)) + " — صمّمه من «مصمّم قوالب الطباعة»",
                                true};
    PrintTemplate copy = copyPrintTemplate(*chosen);
    copy.is_default = true;
    try {
        // The save itself refuses a user without settings.edit, whatever the button showed.
        PrintTemplateStore store(env_.gateway, env_.hasPermission, [](std::string_view) {});
        // Saved before the layout settings, so a refused save throws while they are still
        // unchanged.
        store.savePrintTemplate(copy);
        // isThermalDefaultLayout() reads print.default_layout, so an invoice later loaded with
        // these settings and no thermal flag opens on the pinned paper family. Quotations and
        // labels leave that choice alone.
        if (copy.kind == "invoice" && copy.paper != PaperSize::label && env_.settingsStore) {
            const std::string layout = isThermalPaper(copy.paper) ? "thermal" : "a4";
            saveSettings(*env_.settingsStore, {{"print.default_layout", layout}, {"print.pos_layout", layout}});
        }
        // Read again so that the default marks in the list match what was just saved.
        loadTemplates();
    } catch (...) {
        return std::nullopt;
    }
    return PrintDialogToast{"ثُبّت «" + tr(copy.name) + "» افتراضياً — تُطبع الفاتورة بمقاسه", false};
}

// Read from the settings held by the print data, so a printer chosen after that snapshot was taken
// is not seen here.
std::string DocumentPrintDialogState::receiptPrinter() const {
    return settingText(*data_.settings, "pos.receipt_printer." + env_.deviceCode);
}

std::string DocumentPrintDialogState::receiptPrinterName() const {
    return settingText(*data_.settings, "pos.receipt_printer_name." + env_.deviceCode);
}

bool DocumentPrintDialogState::printsByItself() const {
    return !options_.offscreenSend && options_.afterSale && isReceiptPaper() && !receiptPrinter().empty();
}

// ---- The receipt route ----

void printOnReceiptPrinter(DocumentPrintDialogState& state, ReceiptRouteHost& host) {
    // A second call while a job is running ends here, so two presses cannot start two jobs.
    if (state.busy()) return;
    state.setBusy(true);
    host.busyChanged();
    const LedgerSettings& settings = *state.data().settings;
    const bool ownSettings = settingFlag(settings, "pos.printer_own_settings");
    // Each way out that may leave the dialog open must call this, or its actions stay blocked.
    // Once the host is closed it does nothing, and the state stays busy so that no further print
    // starts from it.
    auto finish = [&] {
        if (host.isOpen()) {
            state.setBusy(false);
            host.busyChanged();
        }
    };
    try {
        const std::string printer = state.receiptPrinter();
        bool direct = state.isReceiptPaper() && !printer.empty();
        const JobProgress waiting = [&host](const DirectJobReport& job) {
            if (host.isOpen()) host.jobWaiting(std::string(waitingForPrinterText(job.state)));
        };
        // pos.print_legacy skips only this first job; the PDF job below still goes to the same
        // receipt printer.
        if (direct && !settingFlag(settings, "pos.print_legacy")) {
            const DirectJobReport job =
                state.printer().printViewJob(printer, state.previewCapture(), "فاتورة " + state.data().document.doc_no,
                                             receiptPrintWidthMm(state.currentTemplate()), false, ownSettings, waiting);
            // The window may have closed while the job was awaited; then neither a message nor
            // another attempt follows.
            if (!host.isOpen()) return;
            switch (job.outcome) {
                case PrintOutcome::printed:
                    host.printedAndClose();
                    finish();
                    return;
                // An unconfirmed job may still have reached the paper, so the route ends here:
                // going on to the PDF could print the document twice.
                case PrintOutcome::failed:
                    host.toast(job.message.empty() ? "لم تؤكّد طابعة الإيصالات الطباعة — تحقّق منها قبل أن تعيدها" : job.message,
                               true);
                    finish();
                    return;
                case PrintOutcome::missing:
                    host.toast("طابعة الإيصالات «" + state.receiptPrinterName() +
                                   "» غير مثبّتة على هذا الجهاز — اخترها من جديد في إعدادات نقطة البيع",
                               true);
                    // Keeps the PDF job below from going to the same missing printer; the system
                    // dialog is next.
                    direct = false;
                    break;
                // direct stays true, so the PDF is tried on the same printer next.
                case PrintOutcome::fallback: break;
            }
        }
        if (!host.isOpen()) return;
        const auto pdf = state.renderPdf(true);
        if (!pdf) {
            finish();
            return;
        }
        if (direct) {
            const DirectJobReport job = state.printer().printPdfJob(printer, *pdf, ownSettings, waiting);
            if (!host.isOpen()) return;
            if (job.outcome == PrintOutcome::printed) {
                host.printedAndClose();
                finish();
                return;
            }
            // Not printed, and said why; the system print dialog follows for another printer.
            if (!job.message.empty()) host.toast(job.message, true);
        }
        bool noPrinters = false;
        try {
            noPrinters = state.printer().listInstalledPrinters().empty();
        } catch (...) {
            // A failed listing does not prove that there is no printer, so the system dialog is
            // still offered.
            noPrinters = false;
        }
        if (noPrinters) {
            if (host.isOpen())
                host.toast("لا توجد طابعة مثبّتة على هذا الجهاز — استعمل «حفظ / مشاركة PDF» أو أضف طابعة من إعدادات النظام.", true);
            finish();
            return;
        }
        // A cancelled dialog leaves the window open, and finish() below frees it for another try.
        if (host.printPdfWithDialog(*pdf, state.isReceiptPaper()) && host.isOpen()) host.printedAndClose();
    } catch (const PrintTimeout&) {
        if (host.isOpen()) host.toast("لم يستجب نظام الطباعة — تحقّق من الطابعة، أو استعمل «حفظ / مشاركة PDF».", true);
    } catch (const std::exception& e) {
        if (host.isOpen()) host.toast(std::string("تعذّرت الطباعة: ") + e.what(), true);
    }
    finish();
}

// ---- Sharing ----

WhatsAppRoute whatsAppRouteFor(bool moduleOn, bool serviceReady) {
    // The module is tested first: while it is off the link is used, even if the service is ready.
    if (!moduleOn) return WhatsAppRoute::link;
    return serviceReady ? WhatsAppRoute::session : WhatsAppRoute::unlinked;
}

std::string partyPhoneNumber(const DocumentPrintData& data) {
    // A mobile number made of blanks counts as none, so the phone is used in its place.
    std::string number = trim(data.partyText("mobile"));
    if (number.empty()) number = trim(data.partyText("phone"));
    return number;
}

std::string buildInvoiceShareText(const DocumentPrintData& data) {
    const LedgerSettings& s = *data.settings;
    // The due figure of printedTotals() is in halalas and has to pass through fromHalalas() before
    // it is formatted. An unset currency reads SAR.
    return settingText(s, "company.name") + "\n" + "فاتورة رقم: " + data.document.doc_no + "\n" + "التاريخ: " +
           data.document.doc_date + "\n" + "الإجمالي: " + formatAmount(fromHalalas(printedTotals(data).due)) + " " +
           settingText(s, "company.currency", "SAR") + "\n" + "شكراً لتعاملكم معنا";
}

std::string cleanDocumentNumber(std::string_view number) {
    std::string out;
    // Byte by byte: every byte of a letter outside ASCII is replaced, and a run of them becomes one "_" so
    // an Arabic letter gives one mark, not two.
    bool lastWasWide = false;
    for (const char ch : number) {
        const auto c = static_cast<unsigned char>(ch);
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (kept) {
            out += ch;
            lastWasWide = false;
        } else if (c >= 0x80) {
            // In UTF-8 the lead byte of an Arabic letter writes the mark and its second byte is
            // skipped here. "فا/7" gives one mark for each letter and one for the slash: "___7".
            if ((c & 0xC0) == 0x80 && lastWasWide) continue;  // continuation byte of the same character
            out += '_';
            lastWasWide = true;
        } else {
            out += '_';
            lastWasWide = false;
        }
    }
    return out;
}

std::string outboxFileName(const DocumentPrintData& data) {
    // The name becomes part of a path, where a "/" in the number would point into another folder:
    // "INV/7" gives "invoice-INV_7.pdf".
    return "invoice-" + cleanDocumentNumber(data.document.doc_no) + ".pdf";
}

bool exportDocumentPdf(const DocumentPrintDialogState& state) {
    const DocumentPrintData& data = state.data();
    std::vector<std::string> recipients = state.options().recipients;
    // Recipients in the options replace the party's own number. With neither, the function ends
    // before anything is rendered or written.
    if (recipients.empty()) {
        const std::string own = partyPhoneNumber(data);
        if (!own.empty()) recipients.push_back(own);
    }
    if (recipients.empty()) return false;
    const std::string text = buildInvoiceShareText(data);
    const auto pdf = state.renderPdf(false);
    // Tested before the write, so a failed render leaves no file behind.
    if (!pdf || pdf->isEmpty()) throw std::runtime_error("تعذّر تجهيز PDF");
    const std::string fileName = outboxFileName(data);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // One file serves all recipients. The milliseconds keep a later send of the same document off
    // the earlier path, as in "1700000000000-invoice-INV_7.pdf".
    const std::filesystem::path file = whatsAppFilesFolder() / (std::to_string(ms) + "-" + fileName);
    writeFileAtomically(file, std::string_view(pdf->constData(), std::size_t(pdf->size())), 0600);
    const std::string country = settingText(*data.settings, "company.phone_country", "966");
    std::vector<WhatsAppMessage> messages;
    for (const auto& to : recipients) {
        WhatsAppMessage m;
        m.body = text;
        m.kind = "invoice";
        m.number = to;
        m.countryCode = country;
        m.name = data.partyText("name");
        m.filePath = file.string();
        m.fileName = fileName;
        // Only a hidden send that may not repeat gets the one-hour window; a send from the open
        // dialog sets none here.
        if (state.options().offscreenSend && !state.options().allowRepeatSend) m.dedupeWindow = std::chrono::hours(1);
        messages.push_back(std::move(m));
    }
    // A file that no row sends (a refused recipient, or every row already queued within the window) does
    // not stay behind in the outbox files.
    auto removeUnsent = [&file](WhatsAppOutbox* outbox) {
        // Rows are counted by the same file.string() text that the messages carry in filePath. A
        // different spelling of the path would find no rows and delete a file that is still to be
        // sent.
        if (outbox && outbox->countRowsForFile(file.string()) > 0) return;
        // The removal's own error is dropped, so it cannot take the place of the exception
        // rethrown below.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    };
    WhatsAppOutbox* outbox = nullptr;
    try {
        outbox = &openWhatsAppOutbox();
        outbox->enqueueAll(messages);
    } catch (...) {
        // Passing no outbox removes the file without counting rows, which holds as long as
        // enqueueAll() leaves no row behind when it throws.
        removeUnsent(nullptr);
        throw;
    }
    removeUnsent(outbox);
    return true;
}

bool sendAfterSale(const DocumentPrintDialogState& state) {
    bool queued = false;
    try {
        queued = exportDocumentPdf(state);
    } catch (...) {
        queued = false;
    }
    // Called outside the try, so an exception from the callback is not mistaken for a failed send.
    // It also hears false when there was nobody to send to.
    if (state.options().onSendDone) state.options().onSendDone(queued);
    return queued;
}

}  // namespace tesvar
