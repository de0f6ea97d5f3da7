#pragma once
// The note of one line (the cashier's grid and the document editor): a text of up to three lines with
// cancel, delete and save.

#include <QColor>
#include <QDialog>
#include <optional>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace tesvar {

class LineNoteDialog : public QDialog {
    Q_OBJECT
public:
    LineNoteDialog(QColor accent, const std::string& note, const std::string& itemName, QWidget* parent = nullptr);
    // The trimmed text once saved, "" once deleted; none when cancelled.
    const std::optional<std::string>& answer() const { return answer_; }
    QPlainTextEdit* editor() const { return editor_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* saveButton() const { return save_; }

private:
    QPlainTextEdit* editor_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* save_ = nullptr;
    std::optional<std::string> answer_;
};

// The dialog's answer: none when cancelled, "" to clear the note, else the new note.
std::optional<std::string> editLineNoteDialog(QWidget* context, QColor accent, const std::string& note, const std::string& itemName);

}  // namespace tesvar
