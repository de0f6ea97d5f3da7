#pragma once
// The state of the document print dialog, without widgets: the page laid out with the shown template, the
// texts and sizes of the dialog, the keys (Enter prints, Tab turns the paper, Escape closes), the template
// chooser, pinning a design as the default (the save re-tests settings.edit), and the busy rule that keeps
// two actions from running at once. The receipt route and the sharing actions work on this state, so the
// automatic receipt after a sale and the hidden WhatsApp send need no window at all.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "accounting/common/ledger_context.h"
#include "printing/data/document_print_data.h"
#include "printing/layout/elements.h"
#include "printing/print/direct_print.h"
#include "printing/render/page_images.h"
#include "printing/templates/print_template.h"

namespace tesvar {

class DataGateway;
class SettingsStore;

// "A4 (210×297 مم)", "A5 (148×210 مم)", "حراري 80 مم", "حراري 58 مم", "ملصق", "مقاس مخصص".
std::string printPaperLabel(PaperSize paper);
// a4 → a5 → thermal80 → thermal58 → a4; label and custom go to a4.
PaperSize nextPrintPaper(PaperSize paper);
// A setting read as a flag: on for "1" or "true" in any letter case.
bool settingFlag(const LedgerSettings& settings, std::string_view key);

inline constexpr std::string_view kPrintDialogHint = "إدخال: طباعة · تاب: المقاس · هروب: إلغاء";
inline constexpr std::string_view kPreviewBeforeSaleNote = "معاينة قبل البيع — تُطبع الفاتورة بعد إتمامها برقمها ورمز الهيئة";

struct PrintDialogOptions {
    bool offscreenSend = false;
    std::function<void(bool queued)> onSendDone;
    std::vector<std::string> recipients;  // none: the party's own number
    bool allowRepeatSend = false;
    std::string templateKind = "invoice";  // or "quote"
    bool afterSale = false;
    bool previewBeforeSale = false;
};

// What the dialog reaches of the running program.
struct PrintDialogEnv {
    DataGateway* gateway = nullptr;
    PermissionCheck hasPermission;
    SettingsStore* settingsStore = nullptr;  // where the pinned layout settings are saved
    std::string deviceCode;
    bool whatsappModuleOn = false;
    std::shared_ptr<DirectPrinter> printer;  // none: the process's printer
    // Why this machine would print empty boxes (the print face missing), told above the page before
    // anything is printed; none: the platform's fonts are asked (missingPrintFontsText).
    std::function<std::optional<std::string>()> printFontProblem;
};

struct TemplateChoice {
    std::int64_t id = 0;
    std::string text;  // name, " · ", paper label
};

struct PrintDialogToast {
    std::string text;
    bool error = false;
};

enum class PrintDialogKey { none, print, nextPaper, close };

class DocumentPrintDialogState {
public:
    DocumentPrintDialogState(DocumentPrintData data, PrintTemplate shown, PrintDialogOptions options, PrintDialogEnv env);

    const DocumentPrintData& data() const { return data_; }
    const PrintTemplate& currentTemplate() const { return current_; }
    const std::vector<PrintTemplate>& templates() const { return templates_; }
    const PrintDialogOptions& options() const { return options_; }
    const PrintDialogEnv& env() const { return env_; }
    DirectPrinter& printer() const;

    // ---- Loading (the opening tasks) ----
    // All templates of the kind, default first then by name. DbException without a database.
    void loadTemplates();
    // The journal's entry_no, else its doc_no; failures leave it empty.
    void loadJournalNumber();
    const std::string& journalNo() const { return journalNo_; }

    // ---- What the dialog shows ----
    std::string titleText() const;
    // "رقم القيد " and the number kept left to right; "" when there is none.
    std::string journalText() const;
    bool showsTemplateChooser() const { return !templates_.empty(); }
    std::vector<TemplateChoice> templateChoices() const;
    // The index of the entry with the shown template's id; none when no entry has it.
    std::optional<std::size_t> selectedChoice() const;
    bool showsPinButton() const;
    bool showsActions() const { return !options_.previewBeforeSale; }
    bool showsWhatsApp() const;
    std::string paperText() const { return printPaperLabel(current_.paper); }

    // ---- Sizes, in preview pixels ----
    double pageWidth() const;
    double pageMargin() const;
    // None: the page grows with its content.
    std::optional<double> pageContentHeight() const;
    int dialogWidth(int windowWidth) const;
    int chooserWidth(int dialogWidth) const;
    static constexpr int kDialogHeight = 700;

    // The document laid out with the shown template (laid out again after a change).
    const Element& content() const;
    // The preview page (content inside its margin) as pixels at the ratio; none when it paints nothing.
    std::optional<RgbaImage> capturePage(double pixelRatio, bool mono) const;
    // The capture of the page for a PDF or a print: ratio 3, less for a page over about 30 million pixels.
    double captureRatio() const;
    ViewCapture previewCapture() const;
    std::optional<QByteArray> renderPdf(bool forPrint) const;

    // ---- Keys and choices ----
    PrintDialogKey keyAction(int qtKey) const;
    void nextPaper();
    void chooseTemplate(std::int64_t id);
    // Pins the shown design as the kind's default: the message to show (none for a database error, which
    // pinning does not report).
    std::optional<PrintDialogToast> pinAsDefault();

    // ---- The busy rule ----
    bool busy() const { return busy_; }
    void setBusy(bool busy) { busy_ = busy; }

    // ---- The receipt printer of this device ----
    std::string receiptPrinter() const;
    std::string receiptPrinterName() const;
    bool isReceiptPaper() const { return isThermalPaper(current_.paper); }
    // Opened after a sale on a receipt roll with a receipt printer set, not hidden: prints by itself.
    bool printsByItself() const;

private:
    void layOut();

    DocumentPrintData data_;
    PrintTemplate current_;
    PrintDialogOptions options_;
    PrintDialogEnv env_;
    std::vector<PrintTemplate> templates_;
    std::string journalNo_;
    bool busy_ = false;
    Element content_;
};

// ---- The receipt route ----

// What the route needs of the dialog that runs it.
class ReceiptRouteHost {
public:
    virtual ~ReceiptRouteHost() = default;
    virtual bool isOpen() const = 0;
    virtual void toast(const std::string& text, bool error) = 0;
    // The success sound and the closing of the dialog.
    virtual void printedAndClose() = 0;
    // The system print dialog for the PDF; true when printed, false when cancelled. Its limit runs from the
    // user's confirmation; PrintTimeout past it.
    virtual bool printPdfWithDialog(const QByteArray& pdf, bool receiptPaper) = 0;
    virtual void busyChanged() {}
    // A job was sent and is awaited: what to show meanwhile (Arabic, shown through tr), "sent, waiting for
    // the printer" with the job's state. Called again on every new state; the end of the busy time ends it.
    virtual void jobWaiting(const std::string& text) { (void)text; }
};

// Which way the printout goes, in the order of the route: the direct job to this device's receipt printer,
// the PDF to that printer, the system print dialog. Shows its own messages and closes the dialog when the
// document was printed, which is only when the print system says the job completed; never prints twice on
// its own.
void printOnReceiptPrinter(DocumentPrintDialogState& state, ReceiptRouteHost& host);

// ---- Sharing ----

enum class WhatsAppRoute { link, session, unlinked };
WhatsAppRoute whatsAppRouteFor(bool moduleOn, bool serviceReady);
// The party's mobile trimmed, else its phone trimmed.
std::string partyPhoneNumber(const DocumentPrintData& data);
// Company name (an empty line when unset), number, date, amount with the currency, thanks: five lines.
std::string buildInvoiceShareText(const DocumentPrintData& data);
// Every character outside A–Z, a–z, 0–9, "_" and "-" becomes "_".
std::string cleanDocumentNumber(std::string_view number);
// "invoice-<clean number>.pdf": the name the recipient sees.
std::string outboxFileName(const DocumentPrintData& data);

// Writes the PDF into the outbox files ("<ms>-invoice-<clean>.pdf", 0600) and queues it for the dialog's
// recipients, or the party's number: true when queued, false with nobody to send to. All recipients are
// checked before anything is queued; when nothing was queued the file is removed again. Throws
// "تعذّر تجهيز PDF" when no PDF could be made, and the outbox's errors.
bool exportDocumentPdf(const DocumentPrintDialogState& state);
// The hidden send after a sale: the PDF queued without any window; onSendDone gets the result (false for any
// error). The result is also given back.
bool sendAfterSale(const DocumentPrintDialogState& state);

}  // namespace tesvar
