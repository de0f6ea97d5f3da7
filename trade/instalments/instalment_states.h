#pragma once
// The screen states of the instalment views: the plans list, the due list, the collect dialog, the plan view
// and the new-plan dialog with its live schedule.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trade/instalments/instalment_service.h"

namespace tesvar {

struct InstalmentToast {
    std::string text;
    bool error = false;
};

// What a failed collection shows: a refusal's bare message, any other error's text form (a database failure
// keeps its "DbException: " form, as every save toast of the trade screens does).
std::string instalmentErrorText(const std::exception& e);

class InstalmentPlansState {
public:
    InstalmentPlansState(std::function<InstalmentPlanService&()> service, std::function<std::string()> today);
    void load();
    bool loading() const { return loading_; }
    const Rows& rows() const { return rows_; }
    std::string search;
    bool openOnly() const { return openOnly_; }
    void toggleOpenOnly() {
        openOnly_ = !openOnly_;
        load();
    }
    std::string filterLabel() const { return openOnly_ ? "المفتوحة فقط" : "كل الخطط"; }
    double remainingSum() const;
    static std::vector<std::string> columns();
    // The cells of a row in column order.
    static std::vector<std::string> cells(const Row& row);

private:
    std::function<InstalmentPlanService&()> service_;
    std::function<std::string()> today_;
    Rows rows_;
    bool openOnly_ = false;
    bool loading_ = true;
};

class DueInstalmentsState {
public:
    DueInstalmentsState(std::function<InstalmentPlanService&()> service, std::function<std::string()> today);
    void load();
    bool loading() const { return loading_; }
    const Rows& rows() const { return rows_; }
    std::string until;
    bool lateOnly() const { return lateOnly_; }
    void toggleLateOnly() {
        lateOnly_ = !lateOnly_;
        load();
    }
    std::string filterLabel() const { return lateOnly_ ? "المتأخرة فقط" : "كل المستحقة"; }
    bool isLate(const Row& row) const;
    std::string summary() const;
    static std::string title(const Row& row);
    static std::string secondLine(const Row& row);
    static std::string collectTitle(const Row& row);
    static double unpaid(const Row& row);

private:
    std::function<InstalmentPlanService&()> service_;
    std::function<std::string()> today_;
    Rows rows_;
    bool lateOnly_ = false;
    bool loading_ = true;
};

// The collect dialog's fields and its action.
struct CollectInstalmentForm {
    std::string amount;
    std::string date;
    std::string method = "cash";
};
CollectInstalmentForm collectInstalmentForm(double amount, std::string today);
// True when collected (toast "حُصّل القسط وسُجّل سند القبض"); false with the error toast.
bool collectFromForm(InstalmentPlanService& service, std::int64_t instalmentId, const CollectInstalmentForm& form,
                     std::optional<std::int64_t> userId, std::optional<InstalmentToast>& toast);

// What the schedule print hands to the report printer: title, subtitle, header lines (label, value), the
// column titles, one row per instalment, the totals row and the signature labels.
struct InstalmentScheduleReport {
    std::string title, subtitle;
    std::vector<std::pair<std::string, std::string>> header;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> totals;
    std::vector<std::string> signatures;
};
// The partner's name, mobile and commercial register come from its row (none without a partner); status
// labels are given in English when `english` is set.
InstalmentScheduleReport instalmentScheduleReport(const InstalmentPlan& plan, const std::optional<Row>& partner,
                                                  std::string_view today, bool english);

// The new-plan dialog.
class NewInstalmentPlanState {
public:
    NewInstalmentPlanState(std::function<InstalmentPlanService&()> service, std::optional<std::int64_t> invoiceId,
                           std::optional<std::int64_t> partnerId, std::optional<std::string> partnerName,
                           std::optional<double> amount, std::string today);
    std::string total, downPayment = "0", count = "6", everyMonths = "1", firstDue, note;
    std::optional<std::int64_t> chosenPartnerId;
    std::optional<std::string> chosenPartnerName;

    bool totalEditable() const { return !invoiceId_; }
    bool offersPartnerPicker() const { return !partnerId_; }
    std::string partnerLabel() const;
    std::vector<Instalment> previewInstalmentSchedule() const;
    double financedPreview() const;
    bool saving() const { return saving_; }
    // True when saved (the dialog closes); the toast says what happened.
    bool save();
    const std::optional<InstalmentToast>& toast() const { return toast_; }

private:
    std::function<InstalmentPlanService&()> service_;
    std::optional<std::int64_t> invoiceId_, partnerId_;
    std::optional<std::string> partnerName_;
    std::string today_;
    bool saving_ = false;
    std::optional<InstalmentToast> toast_;
};

}  // namespace tesvar
