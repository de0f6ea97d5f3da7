#pragma once
// The fixed-asset register: the actions (new, edit, run the depreciation, dispose) and the totals line, the
// register table, and for the selected asset its projected schedule and its recorded depreciations; with the
// asset form, the run dialog and the disposal dialog. A thin view over FixedAssetsState and FixedAssetService.
// A save, a run or a disposal that fails shows its error and keeps what was on screen (a form stays open).

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

#include "reports/assets/fixed_assets.h"
#include "reports/screens/trial_balance_screen.h"

class QComboBox;
class QLabel;
class QStackedLayout;

namespace tesvar {

class ActionBarButton;
class AppTextField;
class DataTableView;
class SectionCard;

// The form of one asset: the seven fields and the method. "حفظ" saves through the service and closes; a
// refused or failed save shows its error in the form and keeps it open.
class FixedAssetForm : public QDialog {
    Q_OBJECT
public:
    FixedAssetForm(FixedAssetService& service, FixedAsset asset, QWidget* parent = nullptr);
    bool save();
    AppTextField* field(int index) const { return fields_.at(static_cast<std::size_t>(index)); }
    QComboBox* methodBox() const { return method_; }
    // A new asset's «يُدفع من»: the cash and bank accounts, then «بلا قيد» for an asset already in the ledger.
    QComboBox* paidFromBox() const { return paidFrom_; }
    // «حساب الأصل»: the fixed assets' own accounts its cost stands on; an asset without one starts on
    // «اختر الحساب», which the save refuses.
    QComboBox* accountBox() const { return account_; }
    QLabel* errorLabel() const { return error_; }
    // The signed-in user the purchase journal names.
    std::function<std::optional<std::int64_t>()> userId;
    // Asks before a purchase takes its box below zero (the confirmation dialog unless replaced; tests answer).
    std::function<bool(const std::string& question)> confirm;

private:
    FixedAssetService& service_;
    FixedAsset asset_;
    std::vector<AppTextField*> fields_;
    QComboBox* method_ = nullptr;
    QComboBox* paidFrom_ = nullptr;
    QComboBox* account_ = nullptr;
    QLabel* error_ = nullptr;
};

class FixedAssetsScreen : public QWidget {
    Q_OBJECT
public:
    FixedAssetsScreen(StatementScreenServices services, std::function<std::optional<std::int64_t>()> userId,
                      QWidget* parent = nullptr);

    const FixedAssetsState& state() const { return state_; }
    void load(std::optional<std::int64_t> select = std::nullopt);
    void select(int row);
    // The form for a new asset or the selected one (modal unless `open` is false, for tests).
    FixedAssetForm* openForm(bool forNew, bool open = true);
    // Runs the depreciation for today: false annual, true monthly.
    void runDepreciation(bool monthly);
    // The selected asset disposed today at the price onto the cash account (none: the first offered).
    void dispose(double salePrice, std::optional<std::int64_t> cashAccountId = std::nullopt);
    void confirmRun();
    void confirmDispose();

    ActionBarButton* newButton() const { return new_; }
    ActionBarButton* editButton() const { return edit_; }
    ActionBarButton* runButton() const { return run_; }
    ActionBarButton* disposeButton() const { return dispose_; }
    DataTableView* registerTable() const { return table_; }
    const std::string& lastToast() const { return lastToast_; }
    bool lastToastWasError() const { return lastToastError_; }

private:
    std::optional<FixedAssetService> service();
    void refresh();
    void toast(const std::string& text, bool error);
    std::string today() const;

    StatementScreenServices services_;
    std::function<std::optional<std::int64_t>()> userId_;
    FixedAssetsState state_;
    std::shared_ptr<DataGateway> gateway_;
    std::optional<FixedAssetService> service_;
    ActionBarButton* new_ = nullptr;
    ActionBarButton* edit_ = nullptr;
    ActionBarButton* run_ = nullptr;
    ActionBarButton* dispose_ = nullptr;
    QLabel* totals_ = nullptr;
    QStackedLayout* body_ = nullptr;
    QStackedLayout* registerBody_ = nullptr;
    DataTableView* table_ = nullptr;
    QStackedLayout* side_ = nullptr;
    SectionCard* scheduleCard_ = nullptr;
    DataTableView* schedule_ = nullptr;
    QStackedLayout* recordedBody_ = nullptr;
    DataTableView* recorded_ = nullptr;
    std::string lastToast_;
    bool lastToastError_ = false;
};

}  // namespace tesvar
