#pragma once
// The account statement and ledger: the period bar with the account picker, the cash and bank boxes, the
// branch and the search; the balances strip; the partner's ageing strip with its open documents; a card with
// the lines, their running balances and, with a display currency, the balance in it; the two prints and the
// Excel export. A thin view over AccountStatementState. A load shows the statement's first page with the
// whole statement's figures; the table reads the next page as the user nears its end. The prints, the
// workbook, a search and a display currency need every line: they read the whole statement first, with the
// progress shown. Loads run on a worker through the statement load guard: only the newest load changes the
// screen, and a failed one stops the progress and shows its error while the figures of the last load stay.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "reports/ledger/account_statement_state.h"
#include "reports/screens/statement_load_guard.h"
#include "reports/screens/trial_balance_screen.h"

class QComboBox;
class QDialog;
class QLabel;
class QProgressBar;
class QStackedLayout;

namespace tesvar {

class ActionBarButton;
class AppTextField;
class DataTableView;
class EmptyStateView;
class SectionCard;

// What a tap on a line opens, filled by the registration: the document or the journal behind the line.
using StatementLineOpener = std::function<void(QWidget* screen, const AccountStatementLine& line)>;

class AccountStatementScreen : public QWidget {
    Q_OBJECT
public:
    AccountStatementScreen(std::optional<std::int64_t> accountId, StatementScreenServices services,
                           StatementLineOpener openLine = {}, QWidget* parent = nullptr);

    const AccountStatementState& state() const { return state_; }
    void load();
    // Reads the page after the loaded lines (what the table asks for near its end); nothing while a read runs,
    // when every line is loaded, or after a page failed until the next load.
    void loadMore();
    bool readingMore() const { return readingMore_; }
    bool readingWholeStatement() const { return readingWhole_; }
    // Finds the account and, when the user may see it, selects it and loads; otherwise nothing changes.
    void selectAccountById(std::int64_t id);
    // The account a typed code or search names; with one, the search is cleared and it loads.
    void chooseFromSearch(const std::string& text);
    void pickAccount();
    void setBranch(std::optional<std::int64_t> branch);
    void setSearch(const std::string& text);
    // The preview under `title`; none when nothing is shown. With lines still unread it reads the whole
    // statement first and opens the preview when it arrives (none returned here).
    PrintPreviewDialog* print(const std::string& title);
    void exportToExcel();
    // The open documents of the strip's partner.
    QDialog* showOpenItems();
    void openShownLine(int index);

    AppTextField* fromField() const;
    AppTextField* toField() const;
    AppTextField* searchField() const { return search_; }
    QComboBox* cashBox() const { return cash_; }
    QComboBox* branchBox() const { return branch_; }
    ActionBarButton* printLedgerButton() const { return printLedger_; }
    ActionBarButton* printStatementButton() const { return printStatement_; }
    ActionBarButton* excelButton() const { return excel_; }
    QWidget* balancesStrip() const { return strip_; }
    QLabel* closingLabel() const { return closing_; }
    QWidget* ageingStrip() const { return ageing_; }
    SectionCard* card() const { return card_; }
    DataTableView* table() const { return table_; }
    EmptyStateView* emptyState() const { return empty_; }
    QLabel* errorLabel() const { return error_; }
    QProgressBar* progress() const { return progress_; }
    // 0 the table, 1 the empty state.
    int cardPage() const;
    const std::string& lastToast() const { return lastToast_; }
    const StatementLoadGuard& loadGuard() const { return guard_; }

private:
    void refresh();
    // Every line of the statement, replacing the loaded ones; then `then` (the print or export that asked).
    void readWholeStatement(std::function<void()> then);
    void runWholeLoad();
    void onSearchChanged();
    void refreshStrips();
    void loadLists();
    void toast(const std::string& text, bool error);
    std::string today() const;
    std::shared_ptr<DataGateway> gateway() const;

    StatementScreenServices services_;
    StatementLineOpener openLine_;
    std::optional<DisplayCurrency> currency_;
    AccountStatementState state_;
    StatementLoadGuard guard_;
    std::vector<std::size_t> shown_;  // the places of the shown lines in the state's lines
    ReportDateRangeBar* bar_ = nullptr;
    QComboBox* cash_ = nullptr;
    QComboBox* branch_ = nullptr;
    AppTextField* search_ = nullptr;
    QWidget* strip_ = nullptr;
    QLabel* branchName_ = nullptr;
    QLabel* branchCaption_ = nullptr;
    QLabel* opening_ = nullptr;
    QLabel* debit_ = nullptr;
    QLabel* credit_ = nullptr;
    QLabel* closing_ = nullptr;
    QWidget* ageing_ = nullptr;
    QLabel* ageingTitle_ = nullptr;
    std::vector<QLabel*> bucketValues_;
    QLabel* ageingTotal_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* error_ = nullptr;
    SectionCard* card_ = nullptr;
    ActionBarButton* printLedger_ = nullptr;
    ActionBarButton* printStatement_ = nullptr;
    ActionBarButton* excel_ = nullptr;
    QStackedLayout* cardBody_ = nullptr;
    DataTableView* table_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    std::string lastToast_;
    bool refreshingLists_ = false;
    bool readingMore_ = false;
    bool readingWhole_ = false;
    bool pageFailed_ = false;
    std::function<void()> afterWhole_;
};

}  // namespace tesvar
