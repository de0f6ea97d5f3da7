#pragma once
// DocumentPrintDialog: one saved trading document shown as it will print, with the template chooser, the
// pin button, and the actions print, save or share PDF and send by WhatsApp. The page is the layout painted
// directly (not a picture of the screen), so printing, PDF and the receipt after a sale need no frame.
//
// openDocumentPrintDialog is the one opener: the documents list, the editor after saving and the report
// previews' neighbours all go through it. sendInvoiceAfterSale is the editor's hidden send: it builds only
// the dialog's state, no window.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDialog>

#include "printing/data/document_print_data.h"
#include "printing/dialog/print_dialog_state.h"
#include "printing/screens/print_outputs.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tesvar {

// Paints the dialog's page: white, the content inside its margin, at preview scale.
class DocumentPageView : public QWidget {
    Q_OBJECT
public:
    explicit DocumentPageView(const DocumentPrintDialogState& state, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void relayout();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const DocumentPrintDialogState& state_;
};

class DocumentPrintDialog : public QDialog, public ReceiptRouteHost {
    Q_OBJECT
public:
    DocumentPrintDialog(DocumentPrintData data, PrintTemplate shown, PrintDialogOptions options, PrintDialogEnv env,
                        std::shared_ptr<PrintOutputs> outputs = {}, QWidget* parent = nullptr);
    ~DocumentPrintDialog() override;

    DocumentPrintDialogState& state() { return state_; }

    void print();
    void saveOrSharePdf();
    void sendByWhatsApp();
    void pinAsDefault();
    void chooseTemplate(int index);
    void nextPaper();

    // For tests and the status line.
    QLabel* titleLabel() const { return title_; }
    QLabel* journalLabel() const { return journal_; }
    QLabel* paperLabel() const { return paper_; }
    QLabel* hintLabel() const { return hint_; }
    QComboBox* templateBox() const { return chooser_; }
    QPushButton* pinButton() const { return pin_; }
    QPushButton* printButton() const { return print_; }
    QPushButton* pdfButton() const { return pdf_; }
    QPushButton* whatsappButton() const { return whatsapp_; }
    QPushButton* backButton() const { return back_; }
    QProgressBar* progress() const { return progress_; }
    // The state of the job being awaited ("sent, waiting for the printer"), hidden when none is.
    QLabel* jobStateLabel() const { return jobState_; }
    DocumentPageView* page() const { return page_; }
    const std::string& lastToast() const { return lastToast_; }
    // The system print dialog; tests put a stand-in here (printed, cancelled, throws).
    std::function<std::optional<std::string>(QWidget* parent)> choosePrinter;
    // The chat link opener (openWithShell unless replaced).
    std::function<bool(const std::string& link)> openLink;
    // Whether the WhatsApp service is ready (isWhatsAppReady unless replaced).
    std::function<bool()> whatsAppReady;

    // ReceiptRouteHost
    bool isOpen() const override { return open_; }
    void toast(const std::string& text, bool error) override;
    void printedAndClose() override;
    bool printPdfWithDialog(const QByteArray& pdf, bool receiptPaper) override;
    void busyChanged() override;
    void jobWaiting(const std::string& text) override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void buildTitleBar();
    void refresh();
    void setBusy(bool busy);

    DocumentPrintDialogState state_;
    std::shared_ptr<PrintOutputs> outputs_;
    bool open_ = true;
    bool started_ = false;
    std::string lastToast_;
    QWidget* titleBar_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* journal_ = nullptr;
    QComboBox* chooser_ = nullptr;
    QPushButton* pin_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* pdf_ = nullptr;
    QPushButton* whatsapp_ = nullptr;
    QPushButton* back_ = nullptr;
    QLabel* paper_ = nullptr;
    QLabel* hint_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* jobState_ = nullptr;
    DocumentPageView* page_ = nullptr;
};

// What the opener needs beyond the dialog's environment.
struct DocumentPrintOpening {
    PrintContext context;
    PrintDialogEnv env;
    std::optional<bool> thermal;  // none: print.default_layout decides
    bool afterSale = false;
    std::shared_ptr<PrintOutputs> outputs;
};

// Loads the document's print data, makes sure the starters exist, picks the default template of its kind
// and paper family, and opens the dialog (not modal, deleted when closed). None when the document does not
// exist or the screen went away. DbException without a database.
DocumentPrintDialog* openDocumentPrintDialog(QWidget* context, std::int64_t documentId, const DocumentPrintOpening& opening);

// The editor's send after a sale: the document's PDF queued for the party (or the recipients), with the
// one-hour duplicate guard unless repeats are allowed. No window is made. True when queued.
bool sendInvoiceAfterSale(std::int64_t documentId, const DocumentPrintOpening& opening,
                          std::vector<std::string> recipients = {}, bool allowRepeatSend = false);

}  // namespace tesvar
