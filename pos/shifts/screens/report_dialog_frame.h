#pragma once
// The frame of the shift close, shift details and day report dialogs: the coloured header with the paper
// choice, print and WhatsApp, the report on the chosen paper, an optional strip of controls under the
// header. Printing goes to the terminal's receipt printer (or the PDF path and the print dialog), A4 to the
// print dialog, WhatsApp to the outbox. A failed load shows its error with a retry, never an endless wait.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QDialog>

#include "pos/shifts/shift_report.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QStackedWidget;

namespace tesvar {

class DirectPrinter;
class PaperChoiceButton;
class PrintOutputs;
class ReportA4Layout;
class ReportThermalLayout;

struct ReportFrameSetup {
    std::string title;
    std::optional<std::string> shareName;
    QColor accent;
    LedgerSettings settings;
    std::string terminal;                      // the receipt printer is pos.receipt_printer.<terminal>
    std::shared_ptr<PrintOutputs> outputs;     // none: the program's
    DirectPrinter* printer = nullptr;          // none: the program's
    std::function<bool()> whatsappOn;          // none: the outputs' own switch
};

class ReportDialogFrame : public QDialog {
    Q_OBJECT
public:
    ReportDialogFrame(ReportFrameSetup setup, QWidget* parent = nullptr);

    void setTitle(const std::string& title);
    void setControlStrip(QWidget* strip);
    // None: the report is not there yet (a blank body, no paper choice).
    void setReport(std::optional<ReportInput> report);
    void setLoading(bool loading);
    // The load failed: the error and "إعادة المحاولة", which raises retryRequested.
    void showLoadError(const std::string& error);
    void setCloseAction(std::function<void()> action) { onClose_ = std::move(action); }
    void setShareName(std::string name) { setup_.shareName = std::move(name); }
    const LedgerSettings& setupSettings() const { return setup_.settings; }
    QColor setupAccent() const { return setup_.accent; }
    bool setupWhatsappOn() const;

    bool thermalPaper() const { return thermalPaper_; }
    void choosePaper(bool thermal);
    bool busy() const { return busy_; }
    bool loading() const { return loading_; }
    bool hasReceipt() const { return receipt_ != nullptr; }
    QPushButton* printButton() const { return print_; }
    QPushButton* whatsappButton() const { return whatsapp_; }
    QPushButton* retryButton() const { return retry_; }
    ReportThermalLayout* receiptView() const { return receipt_; }
    ReportA4Layout* pageView() const { return page_; }
    QString errorText() const;

    void print();
    void printReportA4();
    void printReportThermal();
    // Queues the shown report to the numbers; the number queued (0 after a failure).
    int sendReportToRecipients(const std::vector<std::string>& recipients, bool automatic);
    void sendReportByWhatsApp();

signals:
    void retryRequested();

private:
    void rebuild();
    void setBusy(bool busy);
    void toast(const std::string& text, bool error);
    std::shared_ptr<PrintOutputs> outputs() const;
    DirectPrinter& printer() const;

    ReportFrameSetup setup_;
    std::function<void()> onClose_;
    bool thermalPaper_ = false;
    bool busy_ = false;
    bool loading_ = false;
    QLabel* title_ = nullptr;
    QLabel* progress_ = nullptr;
    PaperChoiceButton* thermalChoice_ = nullptr;
    PaperChoiceButton* a4Choice_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* whatsapp_ = nullptr;
    QPushButton* retry_ = nullptr;
    QLabel* error_ = nullptr;
    QVBoxLayout* stripSlot_ = nullptr;
    QScrollArea* body_ = nullptr;
    ReportThermalLayout* receipt_ = nullptr;
    ReportA4Layout* page_ = nullptr;
};

// The close report's recipients: none unless WhatsApp is on and wa.shift_close is "1"; then wa.shift_to
// trimmed, or wa.report_to, split at commas, Arabic commas, semicolons and blanks.
std::vector<std::string> shiftCloseRecipients(const LedgerSettings& settings, bool whatsappOn);

}  // namespace tesvar
