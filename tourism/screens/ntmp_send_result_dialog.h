#pragma once
// «نتيجة الإرسال لوزارة السياحة»: the outcome of a run started from the mapping screen — its headline (green
// only when nothing was held, failed, changed or cut), the table of the days that waited before it, the hint
// of where accepted batches show at the ministry, and «سجلّ الرفع» when the screen sits in the home shell.

#include <QDialog>

#include <functional>

#include "database/gateway/sql_value.h"
#include "tourism/ntmp/ntmp_service.h"

namespace tesvar {

class NtmpSendResultDialog : public QDialog {
    Q_OBJECT
public:
    // openLog: given when the caller can open the uploaded-days screen; runs after the dialog has closed.
    NtmpSendResultDialog(const NtmpRunResult& result, const Rows& days, std::function<void()> openLog = {},
                         QWidget* parent = nullptr);

private:
    std::function<void()> openLog_;
};

}  // namespace tesvar
