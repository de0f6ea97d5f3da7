#pragma once
// The maintenance tools screen without its widgets: the cards, the confirmations the tools ask, the year
// close's dates and the run log (newest first, kept while the screen lives). One tool runs at a time; a tool
// that fails is logged as "خطأ" with its text.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/tool_run_result.h"
#include "reports/closing/data_tools.h"

namespace tesvar {

struct DataToolsHooks {
    // The service on the open database with the rights and settings as they are when the tool runs.
    std::function<std::unique_ptr<DataToolsService>()> makeService;
    std::function<bool(const std::string& title, const std::string& message, const std::string& confirm)> confirm;
    std::function<void(const std::string& text, bool error)> toast;
    // The physical stock take: true when an adjustment was carried out.
    std::function<bool()> openStockCount;
    std::function<void()> reloadSettings;
    std::function<std::optional<std::int64_t>()> userId;
    std::function<std::string()> today;  // "yyyy-MM-dd"
    // Runs `work` on a worker and `done` on the UI thread with the error's text. Empty: at once, here.
    std::function<void(std::function<void()> work, std::function<void(std::optional<std::string>)> done)>
        runInBackground;
};

class DataToolsState {
public:
    explicit DataToolsState(DataToolsHooks hooks);
    ~DataToolsState();
    DataToolsState(const DataToolsState&) = delete;
    DataToolsState& operator=(const DataToolsState&) = delete;

    std::function<void()> changed;

    bool busy() const { return busy_; }
    const std::vector<ToolRunResult>& log() const { return log_; }
    const std::string& from() const { return from_; }
    const std::string& to() const { return to_; }
    void setFrom(std::string text) { from_ = std::move(text); }
    void setTo(std::string text) { to_ = std::move(text); }

    void rebuildStockCosts();
    void rebuildStockBalances();
    void convertSellingPrices(bool toInclusive);
    void postUnpostedDocuments();
    void checkJournalBalances();
    void openPhysicalCount();
    void closeFiscalYear();
    void undoYearClose();

private:
    void run(std::function<ToolRunResult(DataToolsService&)> tool, bool reloadSettings = false);
    void toast(const std::string& text, bool error) const;

    DataToolsHooks hooks_;
    bool busy_ = false;
    std::vector<ToolRunResult> log_;
    std::string from_, to_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tesvar
