#pragma once
// The one pattern of the HR screens' states: the data service made the first time it is needed (and kept for the
// screen's life), a reload hook that runs the screen's loader with its defaults, and a load generation so that a
// load overtaken by a later one changes nothing. No widgets: the views call these from their own thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "hr/common/hr_context.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

template <class Service>
class HrScreenState {
public:
    explicit HrScreenState(HrContext context) : context_(std::move(context)) {}

    // The screen's service, made on first use; DbException "لا يوجد اتصال بقاعدة البيانات" while no company
    // database is open (and nothing is kept, so a later call with a database open succeeds).
    Service& service() {
        if (!service_) {
            if (!context_.gateway) throw DbException(kNoDatabaseMessage);
            service_ = std::make_unique<Service>(context_);
        }
        return *service_;
    }
    const HrContext& context() const { return context_; }

    // The hook a screen's actions call after a change: its loader with the loader's defaults.
    void setReloadHook(std::function<void()> hook) { reload_ = std::move(hook); }
    void reload() const {
        if (reload_) reload_();
    }

    // A load starts with beginLoad; its result is applied only while isLatest says it is the last one begun.
    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    bool isLatest(LatestLoad::Ticket generation) const { return loads_.isLatest(generation); }
    LatestLoad::Ticket generation() const { return loads_.latest(); }

private:
    HrContext context_;
    std::unique_ptr<Service> service_;
    std::function<void()> reload_;
    LatestLoad loads_;
};

// The attendance screen's range: from the first day of the month of today to today.
std::string attendanceRangeStart(std::string_view today);
// A date field of the attendance filters: its date when it reads as one, else today (a cleared from-date loads
// from today, not from the start of the month).
std::string attendanceFilterDay(std::string_view typed, std::string_view today);

// One compliance check of the board: a key, a title, a hint and its failing items.
struct ComplianceCheck {
    std::string key;
    std::string title;
    std::string hint;
    std::vector<std::string> items;
};

// The compliance board's checks and the one selected, kept by key across reloads.
class ComplianceBoardState {
public:
    // Replaces the checks; the selection stays on the check of the same key, else the first check with items,
    // else none.
    void replaceChecks(std::vector<ComplianceCheck> checks);
    void select(std::string_view key);
    const std::vector<ComplianceCheck>& checks() const { return checks_; }
    const ComplianceCheck* selected() const;
    bool loading = true;

private:
    std::vector<ComplianceCheck> checks_;
    std::optional<std::string> selectedKey_;
};

}  // namespace tesvar
