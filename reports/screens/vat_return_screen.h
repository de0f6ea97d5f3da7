#pragma once
// The VAT return screen: the period chips and arrows, the two date chips, refresh, print and the workbook;
// the sheet with the company header, the seven figure tiles, the net box, the bases per rate and the VAT
// accounts' lines, and the note. A thin view over VatPeriodState and the VatReturn of the last load; loads
// run on a worker through the statement load guard, the figures of the last load stay until a newer one ends.

#include <QWidget>

#include <optional>

#include "reports/screens/statement_load_guard.h"
#include "reports/screens/trial_balance_screen.h"
#include "reports/vat/vat_return.h"

class QLabel;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class ActionBarButton;

class VatReturnScreen : public QWidget {
    Q_OBJECT
public:
    explicit VatReturnScreen(StatementScreenServices services, QWidget* parent = nullptr);

    const VatPeriodState& period() const { return period_; }
    const std::optional<VatReturn>& result() const { return result_; }
    bool busy() const { return busy_; }
    void setKind(VatPeriodKind kind);
    void shift(int step);
    void pickDate(bool fromDate);
    void load();
    PrintPreviewDialog* print();
    // The saved path, or none (nothing loaded, cancelled).
    std::optional<std::string> exportToExcel();
    ActionBarButton* excelButton() const { return excel_; }
    // 0 loading placeholder, 1 the sheet.
    int bodyPage() const;
    const std::string& lastToast() const { return lastToast_; }
    const StatementLoadGuard& loadGuard() const { return guard_; }

private:
    void refreshBar();
    void refreshSheet();
    LedgerSettings settings() const;

    StatementScreenServices services_;
    VatPeriodState period_;
    std::optional<VatReturn> result_;
    bool busy_ = true;
    StatementLoadGuard guard_;
    std::vector<QToolButton*> chips_;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QLabel* periodLabel_ = nullptr;
    QToolButton* fromChip_ = nullptr;
    QToolButton* toChip_ = nullptr;
    QWidget* spinner_ = nullptr;
    ActionBarButton* excel_ = nullptr;
    QStackedLayout* body_ = nullptr;
    QVBoxLayout* sheet_ = nullptr;
    QLabel* error_ = nullptr;
    std::string lastToast_;
};

}  // namespace tesvar
