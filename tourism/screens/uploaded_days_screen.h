#pragma once
// «رفع القيود لوزارة السياحة»: the ntmp_docs rows of a period with their state, totals and the ministry's
// answer; upload what waits, retry held days, re-upload one day. A thin view over UploadedDaysState: the
// list, the count and the runs go to a worker and come back only while the screen is shown. The waiting
// count is taken again every five minutes, on a worker; the timer never reloads the list.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tourism/ntmp/uploaded_days_state.h"
#include "ui/widgets/xlsx_export.h"

class QTimer;
class QVBoxLayout;

namespace tesvar {

class AppTextField;

class UploadedDaysScreen : public QWidget {
    Q_OBJECT
public:
    explicit UploadedDaysScreen(std::shared_ptr<UploadedDaysState> state, QWidget* parent = nullptr);
    ~UploadedDaysScreen() override;

    UploadedDaysState& state() { return *state_; }
    void reload();
    void recount();
    void uploadWaiting(bool includeHeld);
    void resendDay(std::int64_t branchId, const std::string& day);
    // «تصدير ملف القيود»: the ledger export file of the typed period.
    void exportLedgerFile();
    bool working() const { return pending_ > 0; }
    QTimer* recountTimer() const { return timer_; }
    // The confirmation of «أعد الرفع»; tests answer it instead of a user.
    std::function<bool(const std::string& day)> confirmResend;

    // The export dialog's answer (none: cancelled); tests answer instead of a user.
    std::function<std::optional<LedgerExportRequest>(const LedgerExportChoices&, const std::string& from,
                                                     const std::string& to)>
        askLedgerExport;
    // Where the file is saved; tests answer instead of the save dialog.
    AskSavePath askSavePath;

signals:
    void settled();

private:
    void rebuild();
    void finish();
    void saveLedgerFile(LedgerExportFile file, const std::string& from, const std::string& to);
    QWidget* buildBar();
    QWidget* buildTable();

    std::shared_ptr<UploadedDaysState> state_;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    AppTextField* fromField_ = nullptr;
    AppTextField* toField_ = nullptr;
    QTimer* timer_ = nullptr;
    int pending_ = 0;
};

}  // namespace tesvar
