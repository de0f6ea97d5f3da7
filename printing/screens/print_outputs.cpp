/*
 * Holds the process-wide PrintOutputs object, supplies a default that can only save to a file, and
 * turns document titles into file names. printOutputs() creates the default when none is set, and
 * setPrintOutputs() replaces the object under the same mutex. Callers get a shared pointer, so
 * outputs already in hand stay valid after a replacement.
 */
#include "printing/screens/print_outputs.h"

#include <mutex>

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QString>

#include "core/text/translation.h"

namespace tesvar {

namespace {

class SaveOnlyOutputs : public PrintOutputs {
public:
    bool printPdf(QWidget*, const QByteArray&, const std::string&) override { return false; }
    bool whatsappOn() const override { return false; }
    std::optional<std::vector<std::string>> askWhatsAppRecipients(QWidget*, const std::string&,
                                                                  const std::string&) override {
        return std::nullopt;
    }
    int sendPdfReportByWhatsApp(const QByteArray&, const std::string&, const std::string&,
                                const std::vector<std::string>&) override {
        return 0;
    }
    std::optional<std::string> askSavePath(QWidget* parent, const std::string& suggested) override {
        const QString path = QFileDialog::getSaveFileName(parent, QString::fromStdString(tr("تصدير PDF")),
                                                          QString::fromStdString(suggested), QStringLiteral("PDF (*.pdf)"));
        // The dialog returns an empty path when the user cancels.
        if (path.isEmpty()) return std::nullopt;
        return path.toStdString();
    }
};

std::mutex outputsMutex;
// Call this only with `outputsMutex` held, since it hands out a reference to the shared pointer
// itself.
std::shared_ptr<PrintOutputs>& currentOutputs() {
    static std::shared_ptr<PrintOutputs> outputs;
    return outputs;
}

}  // namespace

std::shared_ptr<PrintOutputs> defaultPrintOutputs() { return std::make_shared<SaveOnlyOutputs>(); }

std::shared_ptr<PrintOutputs> printOutputs() {
    std::lock_guard lock(outputsMutex);
    if (!currentOutputs()) currentOutputs() = defaultPrintOutputs();
    return currentOutputs();
}

// Passing null brings the default back at the next printOutputs() call.
void setPrintOutputs(std::shared_ptr<PrintOutputs> outputs) {
    std::lock_guard lock(outputsMutex);
    currentOutputs() = std::move(outputs);
}

std::string safePdfFileName(const std::string& title) {
    QString name;
    // The loop goes by UTF-16 units, so a character outside the basic plane becomes two
    // underscores. "../a:b" is ".._a_b" after the loop and "___a_b.pdf" at the end.
    for (const QChar c : QString::fromStdString(title)) {
        const bool kept = c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') ||
                          c == QLatin1Char('_') || c == QLatin1Char('.');
        name += kept ? c : QLatin1Char('_');
    }
    for (qsizetype i = 0; i < name.size() && name[i] == QLatin1Char('.'); ++i) name[i] = QLatin1Char('_');
    // A title of nothing but blanks counts as empty too.
    if (name.trimmed().isEmpty()) name = QStringLiteral("document");
    return (name + QStringLiteral(".pdf")).toStdString();
}

std::string suggestedPdfPath(const std::string& title) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The home folder stands in when the system names no documents folder.
    if (folder.isEmpty()) folder = QDir::homePath();
    return QDir(folder).filePath(QString::fromStdString(safePdfFileName(title))).toStdString();
}

}  // namespace tesvar
