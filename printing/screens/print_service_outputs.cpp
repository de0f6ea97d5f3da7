/*
 * Carries out the print, save and WhatsApp actions on a finished PDF, which it passes on as bytes
 * without rendering it again. Questions to the user go through hooks, and the constructor fills in
 * Qt dialogs for the printer and path hooks when they are empty. Printing then goes to a file or
 * to the direct printer, depending on the prefix of the chosen name. For WhatsApp the PDF is first
 * written to the outbox folder, then one message per recipient is queued pointing at that file.
 * Cancelling is reported as an empty optional or false, failures as exceptions.
 */
#include "company/messaging/whatsapp_report.h"
#include "printing/screens/print_service_outputs.h"

#include <chrono>

#include <QFileDialog>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>

#include "company/messaging/whatsapp_outbox.h"
#include "core/files/file_io.h"
#include "core/files/open_target.h"
#include "core/text/translation.h"
#include "printing/print/direct_print.h"
#include "printing/print/print_service.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

// With ms 5, the title "a/b" gives "5-a_b.pdf", ".." gives "5-report.pdf" and "x.PDF" keeps its
// ending as "5-x.PDF".
std::string outboxReportFileName(const std::string& title, long long ms) {
    std::string name;
    for (const char c : title) {
        // The cast matters for Arabic titles: where char is signed, UTF-8 bytes from 0x80 up are
        // negative and would count as control characters.
        const bool control = static_cast<unsigned char>(c) < 0x20;
        name += (control || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) ? '_' : c;
    }
    if (name.empty() || name == "." || name == "..") name = "report";
    if (!QString::fromStdString(name).endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) name += ".pdf";
    return std::to_string(ms) + "-" + name;
}

std::vector<std::string> splitRecipients(const std::string& typed) { return splitRecipientList(typed); }

// After this choosePrinter and choosePath can be called without a check. The whatsappOn and
// countryCode hooks may stay empty and are tested where they are used.
PrintServiceOutputs::PrintServiceOutputs(std::shared_ptr<DirectPrinter> printer, PrintServiceHooks hooks)
    : printer_(std::move(printer)), hooks_(std::move(hooks)) {
    if (!hooks_.choosePrinter)
        hooks_.choosePrinter = [](QWidget* parent) -> std::optional<std::string> {
            // Serves to receive the dialog's choice; nothing is painted on it. It is declared
            // before the dialog, which keeps a pointer to it.
            QPrinter printer;
            QPrintDialog dialog(&printer, parent);
            if (dialog.exec() != QDialog::Accepted) return std::nullopt;
            // "Print to file" names no printer: the PDF goes to the file the dialog asked for.
            if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
                return std::string(kPrintToFilePrefix) + printer.outputFileName().toStdString();
            return printer.printerName().toStdString();
        };
    if (!hooks_.choosePath)
        hooks_.choosePath = [](QWidget* parent, const std::string& suggested) -> std::optional<std::string> {
            const QString path = QFileDialog::getSaveFileName(parent, trq("تصدير PDF"), QString::fromStdString(suggested),
                                                              QStringLiteral("PDF (*.pdf)"));
            if (path.isEmpty()) return std::nullopt;
            return path.toStdString();
        };
}

// True means printed or written to the file. False covers a cancelled choice, an empty printer
// name and a job that did not print but gave no message; a failed job with a message throws, and
// so the caller can show the reason.
bool PrintServiceOutputs::printPdf(QWidget* parent, const QByteArray& pdf, const std::string&) {
    const auto printer = hooks_.choosePrinter(parent);
    if (!printer || printer->empty()) return false;
    if (printer->starts_with(kPrintToFilePrefix)) {
        const std::filesystem::path file(printer->substr(kPrintToFilePrefix.size()));
        writeFileAtomically(file, std::string_view(pdf.constData(), std::size_t(pdf.size())), 0600);
        return true;
    }
    // A null printer_ falls back to the shared directPrinter().
    DirectPrinter& direct = printer_ ? *printer_ : directPrinter();
    const DirectJobReport job = direct.printPdfJob(*printer, pdf, false);
    // A job that did not print says why: refused, stopped, not done in time (and then cancelled).
    if (job.outcome == PrintOutcome::failed && !job.message.empty()) throw std::runtime_error(tr(job.message));
    return job.outcome == PrintOutcome::printed;
}

// A missing hook counts as switched off.
bool PrintServiceOutputs::whatsappOn() const { return hooks_.whatsappOn && hooks_.whatsappOn(); }

std::optional<std::vector<std::string>> PrintServiceOutputs::askWhatsAppRecipients(QWidget* parent, const std::string& title,
                                                                                   const std::string& prefilled) {
    bool ok = false;
    const QString typed = QInputDialog::getText(parent, trq(title), trq("أرقام الجوال (افصل بينها بفاصلة)"), QLineEdit::Normal,
                                                QString::fromStdString(prefilled), &ok);
    // Cancel gives no value, while OK on an empty field gives a list without recipients; the
    // preview dialog treats the two differently.
    if (!ok) return std::nullopt;
    return splitRecipients(typed.toStdString());
}

int PrintServiceOutputs::sendPdfReportByWhatsApp(const QByteArray& pdf, const std::string& title, const std::string& caption,
                                                 const std::vector<std::string>& recipients) {
    if (recipients.empty()) return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string fileName = outboxReportFileName(title, ms);
    const std::filesystem::path file = whatsAppFilesFolder() / fileName;
    // Written before the messages are queued, because they carry its path. All recipients share
    // this one file.
    writeFileAtomically(file, std::string_view(pdf.constData(), std::size_t(pdf.size())), 0600);
    const std::string country = hooks_.countryCode ? hooks_.countryCode() : "966";
    std::vector<WhatsAppMessage> messages;
    for (const auto& to : recipients) {
        WhatsAppMessage m;
        m.body = caption;
        m.kind = "report";
        m.number = to;
        // The default code applies twice: above when there is no hook, here when the hook returns
        // empty text.
        m.countryCode = country.empty() ? "966" : country;
        m.filePath = file.string();
        // The digits of the time hold no dash, so the first dash ends the prefix: "5-a-b.pdf" is
        // sent as "a-b.pdf". The file on disk keeps the prefix, which tells apart reports with the
        // same title.
        m.fileName = fileName.substr(fileName.find('-') + 1);
        messages.push_back(std::move(m));
    }
    // If queuing fails, the file is removed so it isn't left behind without a message. The
    // error_code form of remove doesn't throw, so the original exception reaches the caller. After
    // success the file must stay, as the queued messages refer to it.
    try {
        return int(openWhatsAppOutbox().enqueueAll(messages).size());
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        throw;
    }
}

std::optional<std::string> PrintServiceOutputs::askSavePath(QWidget* parent, const std::string& suggested) {
    auto path = hooks_.choosePath(parent, suggested);
    // Recorded just for a path the user actually picked; a cancelled dialog records nothing.
    if (path) rememberUserChosenFile(*path);
    return path;
}

}  // namespace tesvar
