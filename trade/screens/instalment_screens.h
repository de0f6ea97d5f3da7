#pragma once
// The instalment views: the plans list, the due list, the plan view with its collection, the new-plan
// dialog with its live schedule, and the collect dialog. Thin views over the instalment screen states.

#include <QColor>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "trade/instalments/instalment_states.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class PartnerService;

// Builds the services of one view on the open gateway (DbException without one).
struct InstalmentViews {
    std::shared_ptr<DataGateway> gateway;
    LedgerContext context;
    std::optional<std::int64_t> userId;
    QColor accent;
    std::function<std::string()> today;  // the local date, "yyyy-MM-dd"
    // Hands a schedule to the report printer; without it the plan view offers no print button.
    std::function<void(QWidget* context, const InstalmentScheduleReport&)> print = {};
};

// True when collected.
bool showCollectInstalmentDialog(QWidget* context, InstalmentPlanService& service, const InstalmentViews& views,
                                 std::int64_t instalmentId, const std::string& title, double amount);

class InstalmentPlanDialog : public QDialog {
    Q_OBJECT
public:
    InstalmentPlanDialog(InstalmentPlan plan, InstalmentViews views, QWidget* parent = nullptr);
    const InstalmentPlan& plan() const { return plan_; }
    // Reads the partner's lines and hands the schedule to the printer.
    void printInstalmentSchedule();

private:
    void rebuild();
    InstalmentPlanService& service();
    InstalmentPlan plan_;
    InstalmentViews views_;
    std::optional<InstalmentPlanService> service_;
    QVBoxLayout* body_ = nullptr;
};

class NewInstalmentPlanDialog : public QDialog {
    Q_OBJECT
public:
    NewInstalmentPlanDialog(InstalmentViews views, std::optional<std::int64_t> invoiceId,
                            std::optional<std::int64_t> partnerId, std::optional<std::string> partnerName,
                            std::optional<double> amount, QWidget* parent = nullptr);
    NewInstalmentPlanState& state() { return state_; }
    void save();

private:
    void refreshPreview();
    InstalmentPlanService& service();
    InstalmentViews views_;
    std::optional<InstalmentPlanService> service_;
    NewInstalmentPlanState state_;
    QVBoxLayout* preview_ = nullptr;
    QLabel* financed_ = nullptr;
    QPushButton* save_ = nullptr;
};

class InstalmentPlansScreen : public QWidget {
    Q_OBJECT
public:
    explicit InstalmentPlansScreen(InstalmentViews views, QWidget* parent = nullptr);
    InstalmentPlansState& state() { return state_; }
    void reload();

private:
    void refresh();
    InstalmentPlanService& service();
    InstalmentViews views_;
    std::optional<InstalmentPlanService> service_;
    InstalmentPlansState state_;
    QVBoxLayout* body_ = nullptr;
    QLabel* remaining_ = nullptr;
    QToolButton* toggle_ = nullptr;
};

class DueInstalmentsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DueInstalmentsScreen(InstalmentViews views, QWidget* parent = nullptr);
    DueInstalmentsState& state() { return state_; }
    void reload();

private:
    void refresh();
    InstalmentPlanService& service();
    InstalmentViews views_;
    std::optional<InstalmentPlanService> service_;
    DueInstalmentsState state_;
    QVBoxLayout* body_ = nullptr;
    QLabel* summary_ = nullptr;
    QToolButton* toggle_ = nullptr;
};

}  // namespace tesvar
