#pragma once
// What a refused positions import shows: every error found (the first thirty, then how many more), so the
// file can be corrected in the spreadsheet at once; nothing was imported.

#include <string>
#include <vector>

#include <QDialog>

class QLabel;
class QPushButton;

namespace tesvar {

class PositionsImportErrorsDialog : public QDialog {
    Q_OBJECT
public:
    PositionsImportErrorsDialog(const std::vector<std::string>& errors, QWidget* parent = nullptr);
    // The error lines as shown (translated with the English interface).
    const std::vector<QLabel*>& lineLabels() const { return lines_; }
    QPushButton* okButton() const { return ok_; }

private:
    std::vector<QLabel*> lines_;
    QPushButton* ok_ = nullptr;
};

// The English form of one import error: the names it quotes (fields, settings, column headers) in their
// English, then the message by its pattern. The messages hold " — " inside a sentence, so the pattern is
// asked before the whole-text lookup (which would cut the sentence there).
std::string englishImportError(const std::string& arabic);

// Opens the dialog over the context's window and returns after it has closed.
void showImportErrors(QWidget* context, const std::vector<std::string>& errors);

}  // namespace tesvar
