#pragma once
// «إعداد حسابات الموارد البشرية»: the nine HR account settings with the codes proposed for the missing ones;
// «إنشاء وضبط» creates the missing accounts and stores the keys in one transaction, then gives every employee
// without a ledger account his own. A thin view over HrAccountsService, run on a worker.

#include <QColor>
#include <QDialog>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hr/organisation/hr_accounts.h"

class QPushButton;
class QVBoxLayout;

namespace tesvar {

// Merges the stored keys into the caller's settings map once they are committed.
using HrSettingsMerge = std::function<void(const std::map<std::string, std::string>&)>;

class HrAccountsSetupWindow : public QDialog {
    Q_OBJECT
public:
    HrAccountsSetupWindow(HrContext context, HrSettingsMerge merge, QWidget* parent = nullptr);
    bool loaded() const { return rows_.has_value(); }
    std::vector<HrAccountRow>& rows() { return *rows_; }
    QPushButton* applyButton() const { return apply_; }
    void apply();

private:
    void rebuild();
    HrContext context_;
    HrSettingsMerge merge_;
    QColor accent_;
    std::optional<std::vector<HrAccountRow>> rows_;
    bool busy_ = false;
    QVBoxLayout* layout_;
    QPushButton* apply_ = nullptr;
};

// Opens the dialog modally; true when «إنشاء وضبط» completed.
bool showHrAccountsSetupDialog(QWidget* context, const HrContext& hr, HrSettingsMerge merge);

}  // namespace tesvar
