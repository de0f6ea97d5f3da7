#pragma once
// The state of the organisation screen «الهيكل التنظيمي»: its three catalogues (departments, jobs and
// headcount, pay items) with the lookups and headcounts their cells need, the cells as shown, the rights that
// allow editing, and the defaults of a new record in each editor. No widgets.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hr/common/hr_context.h"
#include "hr/organisation/hr_accounts.h"
#include "hr/organisation/organisation.h"
#include "hr/pay/pay_lines.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

// One shown cell: its text, and its colour and weight when it stands out.
struct HrCell {
    std::string text;
    std::optional<std::string> color;
    bool bold = false;
};
using HrCellRow = std::vector<HrCell>;

struct HrSettingsData {
    std::vector<Department> departments;
    std::vector<Job> jobs;
    std::vector<PayItem> payItems;
    std::map<std::int64_t, std::int64_t> headcountByJob;
    std::map<std::int64_t, std::int64_t> headcountByDepartment;
    HrLookups lookups;
};

inline constexpr const char* kOverstaffedColor = "#9A3B2E";

class HrSettingsState {
public:
    explicit HrSettingsState(HrContext context);

    // The six reads, in order; runs on a worker.
    static HrSettingsData fetch(const HrContext& context);
    void apply(HrSettingsData data);
    void fail(std::string message);

    bool loading() const { return loading_; }
    const std::optional<std::string>& loadError() const { return loadError_; }
    bool canEdit() const { return context_.allowed("hr.settings"); }
    const HrContext& context() const { return context_; }
    const HrSettingsData& data() const { return data_; }

    static const std::vector<std::string>& departmentHeaders();
    static const std::vector<std::string>& jobHeaders();
    static const std::vector<std::string>& payItemHeaders();
    std::vector<HrCellRow> departmentRows() const;
    std::vector<HrCellRow> jobRows() const;
    // English names when the interface is English.
    std::vector<HrCellRow> payItemRows(bool english) const;

    Department newDepartment();
    Job newJob();
    PayItem newPayItem() const;
    // A stored contract item: its code and kind are the contract's.
    static bool payItemLocked(const PayItem& item);
    // Every other department by its path, for the parent choice of the edited one.
    IdNames parentChoices(const std::optional<std::int64_t>& edited) const;
    IdNames departmentChoices() const;

    // The writes of the three tabs, run on a worker over a copy of the context; each service tests the right
    // again. A save gives the record's id.
    // A new record whose code is still the one newDepartment or newJob proposed takes the next code again,
    // drawn inside the save.
    static std::int64_t saveDepartment(const HrContext& context, Department& department, const std::string& proposedCode = {});
    static std::int64_t saveJob(const HrContext& context, Job& job, const std::string& proposedCode = {});
    static std::int64_t savePayItem(const HrContext& context, PayItem& item);
    static void deleteDepartment(const HrContext& context, std::int64_t id);
    static void deleteJob(const HrContext& context, std::int64_t id);
    // The HR accounts set-up: the rows it proposes, and the run that creates and sets them (onSettingsStored
    // gets the keys once they are committed).
    static std::vector<HrAccountRow> accountRows(const HrContext& context);
    static HrAccountsSetupResult runAccountsSetup(const HrContext& context, const std::vector<HrAccountRow>& rows,
                                                  const std::function<void(const std::map<std::string, std::string>&)>& onSettingsStored);

private:
    HrContext context_;
    HrSettingsData data_;
    bool loading_ = true;
    std::optional<std::string> loadError_;
};

}  // namespace tesvar
