#pragma once
// The stock take screens: the sessions list ("الجرد الفعلي") and one session's counting screen. Thin views
// over StockTakeSessionsState and StockTakeSessionState.

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>

#include "inventory/screens/stock_count_dialogs.h"
#include "inventory/stocktake/stock_take_states.h"

class QVBoxLayout;

namespace tesvar {

// The report in a window of its own: title, subtitle, summary and the table with its totals.
void showStockTakeReport(QWidget* context, const StockTakeReport& report, QColor accent);

class StockTakeSessionsScreen : public QWidget {
    Q_OBJECT
public:
    StockTakeSessionsScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, std::optional<std::int64_t> userId,
                            QColor accent, QWidget* parent = nullptr);
    StockTakeSessionsState& state() { return state_; }
    void refresh();

    // Opens a session's screen (the shell's tab); without one the screen opens as its own window.
    std::function<void(std::int64_t takeId)> openSession;
    // The questions, replaceable for tests.
    std::function<bool(const std::string& message, const std::string& title, const std::string& ok)> confirm;
    // Hands a report to the printer; without one the report is shown in a preview window.
    std::function<void(const StockTakeReport& report)> printReport;

    void printTakeReport(const StockTake& take, int direction);
    void startNew(std::int64_t choice, const std::string& notes);
    void closeTake(const StockTake& take);
    void deleteTake(const StockTake& take);

protected:
    // Coming back from a session's tab shows what was counted or closed there.
    void showEvent(QShowEvent* event) override;

private:
    void showToastOfState();
    void askNew();
    StockTakeSessionsState state_;
    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    std::optional<std::int64_t> userId_;
    QColor accent_;
    QVBoxLayout* host_ = nullptr;
};

class StockTakeSessionScreen : public QWidget {
    Q_OBJECT
public:
    StockTakeSessionScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, std::optional<std::int64_t> userId,
                           std::int64_t takeId, QColor accent, QWidget* parent = nullptr);
    ~StockTakeSessionScreen() override;
    StockTakeSessionState& state() { return state_; }
    void refresh();

    std::function<bool(const std::string& message, const std::string& title, const std::string& ok)> confirm;
    std::function<void(const StockTakeReport& report)> printReport;
    void printCountedReport();
    // Asks for the file (replaceable for tests: the path, or none when cancelled), shows what it holds and
    // imports it with the answer (replaceable for tests: none cancels, true replaces).
    std::function<std::optional<std::string>()> askCountFile;
    std::function<std::optional<bool>(const CountFileImport&)> askImport;
    // The file is read and matched on a worker; the screen is busy (importing()) until the dialog can show.
    void importCountFile();
    bool importing() const { return importing_; }
    // The uncounted items and their dialog (replaceable for tests).
    std::function<UncountedAnswer(const UncountedItems&)> askUncounted;
    void showUncountedItems();
    // Writes the template workbook where the user chooses (replaceable for tests).
    std::function<std::optional<std::string>()> askTemplatePath;
    void saveCountTemplate();
    void submitScan(const std::string& text);
    void closeTake();
    // Before the tab goes the typed counts and costs are saved; only what cannot be saved (a count that is no
    // number, or a refused write) is asked about. Invokable by name for the shell.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const { return state_.hasUnsavedCounts() || state_.hasUnsavedCosts(); }
    // The question (replaceable for tests): true leaves.
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في الجرد كمياتٌ لم تُحفظ — أتتركها؟";

private:
    void showToastOfState();
    void offerCountFileImport(const std::optional<CountFileImport>& read);
    StockTakeSessionState state_;
    QColor accent_;
    QVBoxLayout* host_ = nullptr;
    bool importing_ = false;
};

}  // namespace tesvar
