#pragma once
// The chart of accounts screen: a thin view over AccountsTreeState and the shared tree-view state.
#include <QWidget>
#include <functional>

#include "accounting/ledger/accounts_tree_state.h"
#include "ui/widgets/state/tree_view_state.h"

class QLineEdit;
class QTreeWidget;
class QVBoxLayout;

namespace tesvar {

class AccountsTreeScreen : public QWidget {
    Q_OBJECT
public:
    // openTab(key, title) opens a home-shell tab; the export runs the accounts sheet export. Either may be
    // empty.
    // The first load reads on a worker thread while a waiting line is shown; loadInBackground false loads at
    // once (tests, pictures).
    AccountsTreeScreen(DataGateway* gateway, LedgerContext context, bool loadInBackground = true,
                       QWidget* parent = nullptr);
    std::function<void(const std::string& key, const std::string& title)> openTab;
    // A receipt or payment voucher opened from a node, in the tab (key, title), with the node's account as its
    // counter account. Empty: the voucher actions open the tab through openTab alone.
    std::function<void(const std::string& key, const std::string& title, std::int64_t accountId)> openVoucher;
    std::function<void()> exportSheet;

    AccountsTreeState& state() { return state_; }
    TreeViewState& treeView() { return tree_; }
    QTreeWidget* treeWidget() const { return list_; }
    // Rebuilds the tree rows and the card from the state.
    void refresh();
    void setSearch(const QString& text);
    // A change typed or chosen on the quick card and not saved is asked about before the tab goes (the
    // question replaceable for tests; true leaves). Invokable by name for the shell.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const;
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في بطاقة الحساب تعديلٌ لم يُحفظ — أتتركه؟";

protected:
    void changeEvent(QEvent* event) override;
    // Coming back into view reads the chart again: the balances move with every posting made elsewhere.
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();
    void rebuildToolbar();
    void rebuildCard();
    void readCard();
    void afterAction();
    // Reads the chart on a worker and shows it; `select` is the account to select afterwards.
    void reloadChart(std::optional<std::int64_t> select);
    DataGateway* gateway_;
    LedgerContext context_;
    AccountsTreeState state_;
    TreeViewState tree_;
    bool treeDark_ = false;  // the theme the rows were coloured in
    QVBoxLayout* toolbarHost_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLineEdit* search_ = nullptr;
    QVBoxLayout* cardHost_ = nullptr;
    QWidget* waiting_ = nullptr;
    QWidget* panes_ = nullptr;
    std::function<void()> readCard_;
    bool background_ = false;  // the chart is read on a worker
    bool shown_ = false;       // shown once: the first showing follows the first read
    int reading_ = 0;          // reads of the chart still running
};

// The tree view's nodes made from the account tree (the record is the TreeNode's account id).
std::vector<TreeViewNode> accountTreeViewNodes(const std::vector<TreeNode>& nodes);

}  // namespace tesvar
