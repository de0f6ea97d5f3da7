#pragma once
// «الرفع المالي لوزارة السياحة»: the link card on top, the action bar, the table that maps our accounts to
// the ministry's chart, and the note on how the ministry takes a day. A thin view over AccountMappingState:
// loads and actions run on a worker and their results are applied only while the screen is shown.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

#include "tourism/ntmp/account_mapping_state.h"

class QVBoxLayout;
class QProgressBar;

namespace tesvar {

class NtmpLinkCard;
class SettingsStore;

class AccountMappingScreen : public QWidget {
    Q_OBJECT
public:
    // store: where the daily upload switch is saved; moduleOn: the tourism module is on for the company.
    AccountMappingScreen(std::shared_ptr<AccountMappingState> state, SettingsStore* store, bool moduleOn,
                         QWidget* parent = nullptr);
    ~AccountMappingScreen() override;

    AccountMappingState& state() { return *state_; }
    void loadMappingScreen();
    void matchAllAccounts();
    void downloadChartAction();
    void openFacilityCard();
    // «إرسال»: one run with held days included, then the send result dialog.
    void sendFromMappingScreen();
    void chooseMapping(const MappingAccountRow& row);
    void removeMapping(const MappingAccountRow& row);
    // True while a load or action started here has not come back.
    bool working() const { return pending_ > 0; }
    // The dialog the match shows; tests answer it instead of a user. Returns true for «تراجع».
    std::function<bool(const MappingProposal&)> askAfterMatch;
    // The send result dialog; tests look at what it would show instead. withLog: «سجلّ الرفع» is offered.
    std::function<void(const NtmpRunResult&, const Rows&, bool withLog)> showSendResult;
    // The picker; tests answer it instead of a user.
    std::function<std::optional<Row>(const MappingAccountRow&)> pickNumber;

signals:
    void loaded();
    void actionDone();

private:
    void rebuild();
    void refreshCoverage(std::function<void()> then = {});
    QWidget* buildActionBar();
    QWidget* buildTable();

    std::shared_ptr<AccountMappingState> state_;
    SettingsStore* store_;
    bool moduleOn_;
    QVBoxLayout* column_ = nullptr;
    NtmpLinkCard* linkCard_ = nullptr;
    QWidget* body_ = nullptr;
    int pending_ = 0;
};

// The result of «مطابقة كل الحسابات»: the coverage before and after, what changed and why, and «تراجع».
class MatchAllResultDialog : public QDialog {
    Q_OBJECT
public:
    explicit MatchAllResultDialog(const MappingProposal& proposal, QWidget* parent = nullptr);
    bool undoChosen() const { return undo_; }

private:
    bool undo_ = false;
};

}  // namespace tesvar
