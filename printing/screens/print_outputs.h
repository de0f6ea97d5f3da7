#pragma once
// Where a finished PDF goes from the preview: the printer (through the print service's dialog), WhatsApp (the
// outbox) or a file the user picks. The print-dialog work fills this with the system's print service and the
// outbox; until then the program's default saves files and offers neither printing nor WhatsApp.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

class QWidget;

namespace tesvar {

class PrintOutputs {
public:
    virtual ~PrintOutputs() = default;
    // Hands the PDF to the print service's print dialog; true when the document was printed, false when the
    // user cancelled. Throws with a readable text when printing failed.
    virtual bool printPdf(QWidget* parent, const QByteArray& pdf, const std::string& jobName) = 0;
    // The WhatsApp module is on.
    virtual bool whatsappOn() const = 0;
    // The numbers to send to; none when cancelled (an empty list is an empty answer).
    virtual std::optional<std::vector<std::string>> askWhatsAppRecipients(QWidget* parent, const std::string& title,
                                                                          const std::string& prefilled) = 0;
    // Writes the PDF into the outbox files under the title and queues it for every recipient; the number queued.
    virtual int sendPdfReportByWhatsApp(const QByteArray& pdf, const std::string& title, const std::string& caption,
                                        const std::vector<std::string>& recipients) = 0;
    // Where to save a PDF; none when the user cancels. `suggested` is a full path in the documents folder.
    virtual std::optional<std::string> askSavePath(QWidget* parent, const std::string& suggested) = 0;
};

// The program's outputs: a save dialog; no printer and no WhatsApp until the print service is there.
std::shared_ptr<PrintOutputs> defaultPrintOutputs();
// The process-wide outputs the previews use (the default until one is set).
std::shared_ptr<PrintOutputs> printOutputs();
void setPrintOutputs(std::shared_ptr<PrintOutputs> outputs);

// A file name that cannot leave the chosen folder: letters and digits of any script, blanks, "-", "_" and "."
// are kept, every other character becomes "_", leading dots become "_"; empty gives "document". ".pdf" is
// added.
std::string safePdfFileName(const std::string& title);
// The documents folder joined with the safe name.
std::string suggestedPdfPath(const std::string& title);

}  // namespace tesvar
