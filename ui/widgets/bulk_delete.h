#pragma once
// The progress dialog of a long run over many elements (the item list's bulk delete) and the driver that
// runs the steps one after the other while the dialog shows how far it got. The dialog lives exactly as long
// as the run: it always closes at the end, after a stop and after a step that failed.

#include <QColor>
#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "ui/widgets/state/bulk_progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tesvar {

// The texts and colour of the item list's bulk delete.
inline constexpr const char* kBulkDeleteTitle = "حذف المواد المحدَّدة";
inline constexpr const char* kBulkDeleteNote = "ما عليه مستندات يُحوَّل إلى «غير فعّالة» بدل حذفه.";
inline const QColor kBulkDeleteAccent{0x9A, 0x3B, 0x2E};

// Modal, 360 wide; neither Escape nor the window's close button closes it (only the end of the run does).
class BulkProgressDialog : public QDialog {
    Q_OBJECT
public:
    BulkProgressDialog(QWidget* parent, BulkProgress& progress, const std::string& title, const std::string& note,
                       QColor accent, bool stoppable = true);
    // Closes it for good (the driver, at the end of the run).
    void finish();

    QProgressBar* bar() const { return bar_; }
    QLabel* percentLabel() const { return percent_; }
    QLabel* countLabel() const { return count_; }
    QLabel* stoppingLabel() const { return stopping_; }
    QPushButton* stopButton() const { return stop_; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    BulkProgress& progress_;
    QProgressBar* bar_;
    QLabel* percent_;
    QLabel* count_;
    QLabel* stopping_;
    QPushButton* stop_;
    bool finishing_ = false;
};

struct BulkDialogTexts {
    std::string title = kBulkDeleteTitle;
    std::string note = kBulkDeleteNote;
    QColor accent = kBulkDeleteAccent;
    bool stoppable = true;
};

// Runs step(0) … step(count − 1) in order, one at a time, each on a worker thread and awaited before the
// next, while the dialog shows the progress; `then` gets (processed, stopped) on the UI thread. With count
// below 1 nothing is shown and `then` gets (0, false) at once. A step that throws ends the run: the dialog
// closes, the error's text is shown as an error toast and reaches `then` in the result. When `context` is
// closed during the run the dialog closes with it and `then` is not called.
void runWithProgress(QWidget* context, std::function<void(int)> step, int count, std::function<void(BulkResult)> then,
                     BulkDialogTexts texts = {});

}  // namespace tesvar
