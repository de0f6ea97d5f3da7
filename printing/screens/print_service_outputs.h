#pragma once
// The program's PrintOutputs: the system print dialog chooses the printer and the unchanged PDF goes to it
// through the direct printer (CUPS); WhatsApp queues the PDF in the outbox; saving asks for a file.

#include <functional>
#include <memory>
#include <string>

#include "printing/screens/print_outputs.h"

namespace tesvar {

class DirectPrinter;

struct PrintServiceHooks {
    std::function<bool()> whatsappOn;          // the company's WhatsApp module switch
    std::function<std::string()> countryCode;  // company.phone_country, "966" when unset
    // The system print dialog; none when cancelled. Tests put a stand-in here. A choice of "print to file"
    // comes back as kPrintToFilePrefix + the file's path (no printer name holds a '/').
    std::function<std::optional<std::string>(QWidget* parent)> choosePrinter;
    std::function<std::optional<std::string>(QWidget* parent, const std::string& suggested)> choosePath;
};

inline constexpr std::string_view kPrintToFilePrefix = "file://";

// "<ms>-<title with \ / : * ? " < > | as "_">", ".pdf" added when missing.
std::string outboxReportFileName(const std::string& title, long long ms);

class PrintServiceOutputs : public PrintOutputs {
public:
    PrintServiceOutputs(std::shared_ptr<DirectPrinter> printer, PrintServiceHooks hooks);

    bool printPdf(QWidget* parent, const QByteArray& pdf, const std::string& jobName) override;
    bool whatsappOn() const override;
    std::optional<std::vector<std::string>> askWhatsAppRecipients(QWidget* parent, const std::string& title,
                                                                  const std::string& prefilled) override;
    int sendPdfReportByWhatsApp(const QByteArray& pdf, const std::string& title, const std::string& caption,
                                const std::vector<std::string>& recipients) override;
    std::optional<std::string> askSavePath(QWidget* parent, const std::string& suggested) override;

private:
    std::shared_ptr<DirectPrinter> printer_;
    PrintServiceHooks hooks_;
};

// The one recipients splitter of the system (splitRecipientList): commas, Arabic commas, semicolons and
// white space; blanks dropped.
std::vector<std::string> splitRecipients(const std::string& typed);

}  // namespace tesvar
