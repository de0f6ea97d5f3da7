#pragma once
// The cost centres screen, the currencies screen, the dated exchange-rate dialog and the cost-centre
// distribution dialog: thin views over their state classes.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accounting/costcenters/cost_centers_state.h"
#include "accounting/currencies/currencies_state.h"

class QLabel;
class QVBoxLayout;

namespace tesvar {

class CostCentersScreen : public QWidget {
    Q_OBJECT
public:
    CostCentersScreen(DataGateway* gateway, LedgerContext context, QWidget* parent = nullptr);
    CostCentersScreenState& state() { return state_; }
    void refresh();
    // A change typed on the card and not saved is asked about before the tab goes (the question replaceable
    // for tests; true leaves). Invokable by name for the shell.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const;
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في بطاقة مركز الكلفة تعديلٌ لم يُحفظ — أتتركه؟";

private:
    CostCentersScreenState state_;
    QVBoxLayout* host_ = nullptr;
    std::function<void()> readCard_;
};

class CurrenciesScreen : public QWidget {
    Q_OBJECT
public:
    CurrenciesScreen(DataGateway* gateway, LedgerContext context, std::optional<std::int64_t> userId,
                     QWidget* parent = nullptr);
    CurrenciesScreenState& state() { return state_; }
    void refresh();
    // A rate typed and not saved is asked about before the tab goes (the question replaceable for tests;
    // true leaves). Invokable by name for the shell.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const;
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في أسعار الصرف تعديلٌ لم يُحفظ — أتتركه؟";

private:
    void addCurrencyDialog();
    CurrenciesScreenState state_;
    QVBoxLayout* host_ = nullptr;
    std::function<void()> readRates_;
};

class ExchangeRateDialog : public QDialog {
    Q_OBJECT
public:
    ExchangeRateDialog(ExchangeRateDialogState state, QWidget* parent = nullptr);
    ExchangeRateDialogState& state() { return state_; }
    void refresh();
    void save();

private:
    ExchangeRateDialogState state_;
    QVBoxLayout* host_ = nullptr;
    QWidget* saveButton_ = nullptr;
};

class CostCenterSplitDialog : public QDialog {
    Q_OBJECT
public:
    CostCenterSplitDialog(CostCenterSplitState state, QWidget* parent = nullptr);
    CostCenterSplitState& state() { return state_; }
    // Nothing: cancelled; an empty list: no distribution.
    std::optional<std::vector<CostCenterSplitLine>> result() const { return result_; }
    void refresh();

private:
    void refreshStatus();
    CostCenterSplitState state_;
    QVBoxLayout* host_ = nullptr;
    QLabel* status_ = nullptr;
    std::optional<std::vector<CostCenterSplitLine>> result_;
};

std::optional<std::vector<CostCenterSplitLine>> showCostCenterSplitDialog(QWidget* context, std::vector<CostCenter> centers,
                                                                          const std::vector<CostCenterSplitLine>& current,
                                                                          double amount);

}  // namespace tesvar
