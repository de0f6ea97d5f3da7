/*
 * Shows the chart of accounts as a searchable tree beside a quick card for the selected account,
 * under a toolbar of account actions. AccountsTreeState holds the nodes, accountTreeViewNodes()
 * wraps them for TreeViewState, which decides the visible rows, and the list items carry pointers
 * back into that tree. Clicks and toolbar actions change the state first, then refresh() redraws
 * toolbar, rows and card from it. Text typed on the card stays in its widgets until readCard()
 * copies it to the state, so a path that must keep it reads the card before redrawing. In
 * background mode a worker reads the chart and the result is applied when it returns.
 */
#include "accounting/screens/accounts_tree_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "accounting/currencies/currencies.h"
#include "accounting/reports/ledger_rows.h"
#include "core/format/numbers.h"
#include "accounting/screens/account_card_dialog.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

// Walks the account tree depth first and mirrors it node by node, keeping the order of siblings.
// An empty input gives an empty result, which is also what ends the recursion at the leaves.
std::vector<TreeViewNode> accountTreeViewNodes(const std::vector<TreeNode>& nodes) {
    std::vector<TreeViewNode> result;
    result.reserve(nodes.size());
    for (const auto& n : nodes) {
        TreeViewNode v;
        v.id = n.id;
        v.code = n.code;
        v.name = n.name;
        // The record is the address of the caller's node, not a copy of it. The view nodes are
        // therefore usable only while the vector passed in keeps its elements in place, and roots
        // made from an older vector must be replaced when that vector is. The stored type is const
        // TreeNode*, and std::any_cast throws unless readers ask for exactly that type.
        v.record = &n;
        v.children = accountTreeViewNodes(n.children);
        result.push_back(std::move(v));
    }
    return result;
}

namespace {
const QColor kAccent(0x1E, 0x6F, 0xB8);
// Debit balances read in the info tone, credit ones in the danger tone, a zero one muted.
Tone kitTone(BalanceTone tone) {
    switch (tone) {
        case BalanceTone::debit: return Tone::info;
        case BalanceTone::credit: return Tone::danger;
        // Leaves the switch instead of returning, so zero shares the muted result below it.
        case BalanceTone::zero: break;
    }
    return Tone::muted;
}

}  // namespace

// Builds the fixed frame once: toolbar host, tree pane, card host and waiting line. What goes into
// the toolbar and card hosts is made again by every refresh(). The context is copied into context_
// before it is moved into state_; this holds because members are initialised in the order of their
// declaration, where context_ comes first.
AccountsTreeScreen::AccountsTreeScreen(DataGateway* gateway, LedgerContext context, bool loadInBackground,
                                       QWidget* parent)
    : QWidget(parent), gateway_(gateway), context_(context), state_(gateway, std::move(context)) {
    auto* root = new QVBoxLayout(this);
    toolbarHost_ = new QVBoxLayout;
    root->addLayout(toolbarHost_);
    panes_ = new QWidget;
    auto* panes = new QHBoxLayout(panes_);
    panes->setContentsMargins(0, 0, 0, 0);

    auto* treePane = new QWidget;
    auto* treeColumn = new QVBoxLayout(treePane);
    search_ = new AppTextField(AppTextFieldOptions{.hint = "بحث بالاسم أو الرمز…"});
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { setSearch(t); });
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(search_, 1);
    auto* openAll = new QPushButton(trq("فتح الكل"));
    auto* closeAll = new QPushButton(trq("إغلاق الكل"));
    // Opening and folding change tree_ alone, and the list shows it after rebuildRows(). The card
    // is not redrawn here, so text being typed on it stays.
    connect(openAll, &QPushButton::clicked, this, [this] {
        tree_.expandAll();
        rebuildRows();
    });
    connect(closeAll, &QPushButton::clicked, this, [this] {
        tree_.collapseAll();
        rebuildRows();
    });
    searchRow->addWidget(openAll);
    searchRow->addWidget(closeAll);
    treeColumn->addLayout(searchRow);
    list_ = new QTreeWidget;
    list_->setColumnCount(2);
    list_->setHeaderHidden(true);
    // Rows are added as top-level items with their indent and fold mark written into the text, so
    // the widget's own branch decoration would have nothing to show.
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    list_->header()->resizeSection(1, 110);
    // A click both folds or opens the node and selects its account. tree_ handles the folding and
    // state_ the selection, so the two must be told separately.
    connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        auto* node = static_cast<const TreeViewNode*>(item->data(0, Qt::UserRole).value<void*>());
        if (!node) return;
        const auto* account = std::any_cast<const TreeNode*>(node->record);
        // Another account takes the card's place: what was typed on this one is asked about first.
        // The same account clicked again (to open or fold it) keeps what is typed on its card.
        const bool same = state_.selected() && state_.selected()->id && *state_.selected()->id == account->id;
        // Two cases end here without a new selection. For the same account the node folds or opens
        // and the card is read, so the redraw keeps its text. For a refused leave nothing folds,
        // and the text is already in the state because confirmLeave() reads the card before it
        // asks.
        if (same || !confirmLeave()) {
            if (same) {
                tree_.click(*node);
                readCard();
            }
            QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
            return;
        }
        tree_.click(*node);
        // A selection that throws is reported as a toast, and the refresh queued below still runs,
        // so rows and card show whatever the state then holds.
        try {
            state_.selectTreeNode(*account);
        } catch (const std::exception& e) {
            showToast(this, e.what(), true);
        }
        // The clicked item is rebuilt: not inside its own signal.
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        auto* item = list_->itemAt(at);
        if (!item) return;
        // Reads back the pointer that rebuildRows() stored in the item, then the account node
        // behind it.
        auto* view = static_cast<const TreeViewNode*>(item->data(0, Qt::UserRole).value<void*>());
        const auto* node = std::any_cast<const TreeNode*>(view->record);
        QMenu menu(this);
        for (const auto& action : state_.rowActions(*node)) {
            menu.addAction(trq(action.label), this, [this, action, node] {
                // An action without a tab key is handled on this screen: the node is selected
                // first, then a sub-account is started, so the selection is already in place when
                // the new account begins.
                if (action.tabKey.empty()) {
                    try {
                        state_.selectTreeNode(*node);
                        state_.startNewAccount(true);
                    } catch (const std::exception& e) {
                        showToast(this, e.what(), true);
                    }
                    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
                } else if (action.voucherAccountId > 0 && openVoucher) {
                    openVoucher(action.tabKey, action.tabTitle, action.voucherAccountId);
                } else if (openTab) {
                    openTab(action.tabKey, action.tabTitle);
                }
            });
        }
        // exec() blocks until the menu closes and runs the chosen action before it returns, so the
        // menu can live on the stack. The position arrives in viewport coordinates, hence the
        // mapping through the viewport and not the list.
        menu.exec(list_->viewport()->mapToGlobal(at));
    });
    treeColumn->addWidget(list_, 1);
    panes->addWidget(new SectionCard("شجرة الحسابات", treePane, kAccent), 3);

    auto* cardPane = new QWidget;
    cardHost_ = new QVBoxLayout(cardPane);
    cardHost_->setContentsMargins(0, 0, 0, 0);
    panes->addWidget(cardPane, 2);
    root->addWidget(panes_, 1);
    auto* waiting = new QProgressBar;
    // A range of 0 to 0 turns a QProgressBar into a busy line without a percentage.
    waiting->setRange(0, 0);
    waiting->setMaximumHeight(4);
    waiting_ = waiting;
    root->addWidget(waiting_);

    // The immediate mode loads on the calling thread and returns with the rows drawn. A failed
    // load is shown as a toast, and the tree is still built from the nodes the state has at that
    // point.
    if (!loadInBackground) {
        try {
            state_.load();
        } catch (const std::exception& e) {
            showToast(this, e.what(), true);
        }
        tree_ = TreeViewState(accountTreeViewNodes(state_.nodes()));  // the roots start open
        refresh();
        return;
    }
    // Set before the first read, because afterAction() and showEvent() use it to tell which mode
    // they are in.
    background_ = true;
    panes_->hide();
    refresh();
    // From here on the state asks for a new chart through this callback, handing over the account
    // to select afterwards. It takes the same worker path as the first read just below.
    state_.setReloader([this](std::optional<std::int64_t> select) { reloadChart(select); });
    reloadChart(std::nullopt);
}

// Reads the chart off the interface thread and applies it on return. reading_ counts the runs
// under way, so showEvent() does not start another beside them.
void AccountsTreeScreen::reloadChart(std::optional<std::int64_t> select) {
    struct Loaded {
        AccountsTreeState::TreeData data;
        std::vector<TreeViewNode> view;
    };
    // The nodes are read and flattened on a worker; their addresses survive the move into the state.
    ++reading_;
    // The worker gets its own copies of the gateway pointer and the context and does not touch
    // this widget or state_. The result travels in a shared_ptr because copying Loaded would give
    // the nodes new addresses while the copied view still pointed at the old ones.
    runWithFeedback(
        this,
        [gateway = gateway_, context = context_]() {
            auto loaded = std::make_shared<Loaded>();
            loaded->data = AccountsTreeState::fetchTree(gateway, context);
            // The view is made from the nodes at their final place inside Loaded. Making it before
            // they were stored there could leave its record pointers aimed at another vector.
            loaded->view = accountTreeViewNodes(loaded->data.nodes);
            return loaded;
        },
        {}, [this, select](std::optional<std::shared_ptr<Loaded>> loaded) {
            // Counted down before the result is looked at, so an empty result also ends the read
            // and a later showing can try again.
            --reading_;
            if (!loaded) return;
            // What is typed on the card meanwhile stays: the card is drawn again from the state.
            readCard();
            // Asked before applyTree() is given the new chart, since the answer chooses between a
            // fresh tree view and new roots in the existing one.
            const bool first = state_.loading();
            // Moving the vector hands over its buffer, which keeps the view's record pointers
            // valid. Until the roots are replaced just below, tree_ still refers to the previous
            // nodes, so no rows may be drawn between the two steps.
            state_.applyTree(std::move((*loaded)->data));
            if (first) {
                tree_ = TreeViewState(std::move((*loaded)->view));  // the roots start open
            } else {
                tree_.setRoots(std::move((*loaded)->view));
            }
            // Selecting comes after the new chart is in place, so the account is looked for in the
            // tree just read. When the id finds no account, the selection stays as it was.
            if (select) {
                try {
                    if (auto a = AccountService(gateway_, context_).findAccountById(*select)) state_.selectAccountInTree(*a);
                } catch (const std::exception& e) {
                    showToast(this, e.what(), true);
                }
            }
            refresh();
        });
}

// Filters as the user types. Only the rows are redrawn, so the search box keeps its focus and the
// card its text.
void AccountsTreeScreen::setSearch(const QString& text) {
    tree_.setSearch(text.toStdString());
    rebuildRows();
}

// Redraws the screen from the state, showing either the waiting line or the panes. The card's
// widgets are deleted and made anew, so text not yet copied by readCard() is lost here.
void AccountsTreeScreen::refresh() {
    waiting_->setVisible(state_.loading());
    panes_->setVisible(!state_.loading());
    rebuildToolbar();
    rebuildRows();
    rebuildCard();
}

// Common end of the toolbar actions: shows the state's message, if there is one, and redraws. In
// the immediate mode the roots are replaced before refresh(), because an action may have changed
// the node list that the old roots point into.
void AccountsTreeScreen::afterAction() {
    if (state_.toast()) showToast(this, state_.toast()->text, state_.toast()->error);
    // A chart read on a worker brings its own rows when it arrives.
    if (!background_) tree_.setRoots(accountTreeViewNodes(state_.nodes()));
    refresh();
}

void AccountsTreeScreen::rebuildToolbar() {
    // takeAt() gives up the layout item but does not delete the widget inside it, so both are
    // deleted here.
    while (auto* item = toolbarHost_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* bar = new ActionBar;
    // Wraps an action so that an exception becomes a toast and afterAction() runs whether it
    // succeeded or failed. The action is captured by value because the button outlives this
    // function.
    auto guarded = [this](std::function<void()> action) {
        return [this, action] {
            try {
                action();
            } catch (const std::exception& e) {
                showToast(this, e.what(), true);
            }
            afterAction();
        };
    };
    bar->addWidget(new ActionBarButton(QIcon(), "حساب رئيسي", guarded([this] { state_.startNewAccount(false); }),
                                       kNeutralAccent, state_.canAddMain()));
    bar->addWidget(new ActionBarButton(QIcon(), "حساب فرعي", guarded([this] { state_.startNewAccount(true); }),
                                       kNeutralAccent, state_.canAddSub()));
    bar->addWidget(new ActionBarButton(QIcon(), "بطاقة الحساب",
                                       [this] {
                                           // The card is read first so the dialog opens with what
                                           // has been typed, and with a blank account when none is
                                           // selected. A dialog that returns false leads to no
                                           // redraw, so the quick card keeps its widgets.
                                           readCard();
                                           auto account = state_.selected().value_or(Account{});
                                           if (showAccountCardDialog(this, gateway_, context_, account)) {
                                               try {
                                                   state_.accountCardSaved(account);
                                               } catch (const std::exception& e) {
                                                   showToast(this, e.what(), true);
                                               }
                                               afterAction();
                                           }
                                       },
                                       kNeutralAccent, state_.canOpenCard()));
    bar->addWidget(new ActionBarButton(QIcon(), "حفظ", guarded([this] {
                                           // Saving works from the state's texts, so the widgets
                                           // must be read first or the previous values would be
                                           // saved.
                                           readCard();
                                           state_.saveQuickAccountCard();
                                       }),
                                       kNeutralAccent, state_.canSaveCard()));
    bar->addWidget(new ActionBarButton(QIcon(), "حذف",
                                       [this] {
                                           // A refused question returns before the state is
                                           // touched and without a redraw.
                                           if (!confirmDialog(this, state_.deleteQuestion(), "تأكيد", "موافق", ButtonRole::destructive)) return;
                                           try {
                                               state_.deleteSelectedAccount();
                                           } catch (const std::exception& e) {
                                               showToast(this, e.what(), true);
                                           }
                                           afterAction();
                                       },
                                       kRemoveMarkColor, state_.canDelete()));
    bar->addStretch();
    bar->addWidget(new ActionBarButton(QIcon(), "تصدير Excel", [this] {
        if (exportSheet) exportSheet();
    }));
    bar->addWidget(new ActionBarButton(QIcon(), "تحديث", guarded([this] { state_.refreshAndRepairChart(); })));
    toolbarHost_->addWidget(bar);
}

// Draws the visible rows again as a flat list. It must run after any change of tree_, because
// clear() is what removes items that point at earlier view nodes.
void AccountsTreeScreen::rebuildRows() {
    treeDark_ = isDarkTheme(this);
    list_->setUpdatesEnabled(false);
    list_->clear();
    // A selected account without an id, such as one not yet saved, counts as 0, the same as no
    // selection.
    const auto selectedId = state_.selected() && state_.selected()->id ? *state_.selected()->id : 0;
    QList<QTreeWidgetItem*> items;
    const auto slot = currentDisplayCurrency();
    const std::optional<DisplayCurrency> display = slot ? std::optional<DisplayCurrency>(*slot) : std::nullopt;
    for (const auto& row : tree_.visibleRows()) {
        const auto* node = std::any_cast<const TreeNode*>(row.node->record);
        auto* item = new QTreeWidgetItem;
        // The mark shows an open node, a folded node or, as blanks, a leaf. The indent is three
        // spaces for each level, so a row at depth 2 starts with six.
        QString mark = row.hasChildren ? (row.expanded ? QStringLiteral("▾ ") : QStringLiteral("◂ ")) : QStringLiteral("   ");
        const auto badge = state_.badgeOf(*node);
        item->setText(0, QString(row.depth * 3, QChar(' ')) + mark + qs(node->code) + QStringLiteral("  ") + qs(node->name) +
                             (badge.empty() ? QString() : QStringLiteral("  [") + trq(badge) + QStringLiteral("]")) +
                             (node->account.is_active ? QStringLiteral("  ✓") : QStringLiteral("  ⊖")));
        // The sign is dropped from the text and told by the colour instead: -250 is written as
        // 250, while toneOf() still gets -250 to choose the tone.
        double balance = state_.balanceOf(node->id);
        QString shown = qs(formatAmount(std::fabs(balance)));
        // The amount in the display currency, when one is set, beside the base amount.
        if (display) {
            auto second = displayCurrencyText(std::fabs(balance), *display);
            // An empty conversion adds neither text nor tooltip, leaving the base amount alone in
            // the column.
            if (!second.empty()) {
                shown += QStringLiteral("  ·  ") + qs(second);
                item->setToolTip(1, qs(second));
            }
        }
        item->setText(1, shown);
        item->setForeground(1, toneColorFor(this, kitTone(AccountsTreeState::toneOf(balance))));
        if (!node->account.is_active) item->setForeground(0, toneColorFor(this, Tone::muted));
        // The item holds the address of a view node owned by tree_. QVariant takes it as a plain
        // void*, so const is cast away here and put back by the readers, which do not change the
        // node.
        item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(const_cast<TreeViewNode*>(row.node)));
        if (node->id == selectedId) {
            QFont f = item->font(0);
            f.setBold(true);
            item->setFont(0, f);
        }
        items.push_back(item);
    }
    list_->addTopLevelItems(items);
    list_->setUpdatesEnabled(true);
}

// Compares the present theme with the one the rows were coloured in, so a style change that leaves
// light or dark as it was costs no redraw. list_ is null until the constructor has made it, and an
// event may come before that.
void AccountsTreeScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The balances' colours are put into the tree's items: a theme switch draws them again.
    if (event->type() == QEvent::StyleChange && list_ && isDarkTheme(this) != treeDark_) rebuildRows();
}

// Reads again from the second showing on, and in background mode alone. The first showing is
// covered by the constructor's read, and a read still running will bring fresh rows anyway.
void AccountsTreeScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const bool again = shown_;
    shown_ = true;
    if (!again || !background_ || state_.loading() || reading_ > 0) return;
    reloadChart(std::nullopt);
}

// Does nothing while no account is selected, since rebuildCard() then leaves the closure empty.
void AccountsTreeScreen::readCard() {
    if (readCard_) readCard_();
}

// Although const, this writes to state_ through the closure, which holds a non-const pointer to
// the screen. Dropdowns and the checkbox write to the state at the moment they change, so the
// texts are what has to be fetched before comparing.
bool AccountsTreeScreen::hasUnsavedChanges() const {
    // The card's texts reach the state when read (as the save reads them); reading them changes nothing else.
    if (readCard_) readCard_();
    return state_.hasUnsavedCard();
}

// Returns true when leaving is allowed. With nothing unsaved no question appears; otherwise
// askLeave answers if it is set, and the standard dialog if not.
bool AccountsTreeScreen::confirmLeave() {
    if (!hasUnsavedChanges()) return true;
    return askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion);
}

// Builds the quick card from the state, or a hint when no account is selected. Callers that want
// to keep typed text have called readCard() by now.
void AccountsTreeScreen::rebuildCard() {
    while (auto* item = cardHost_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old closure holds raw pointers to the fields just deleted, so it is dropped before
    // anything can call it.
    readCard_ = nullptr;
    if (!state_.selected()) {
        auto* note = new QLabel(trq("اختر حساباً من الشجرة أو أنشئ حساباً جديداً"));
        note->setWordWrap(true);
        cardHost_->addWidget(new SectionCard("بطاقة حساب", note, kAccent));
        cardHost_->addStretch();
        return;
    }
    // Taken once for this drawing: it disables the text fields, and the setters of the other
    // controls check it before they write.
    const bool edit = state_.canEdit();
    auto* body = new QWidget;
    auto* form = new QVBoxLayout(body);
    auto field = [&](const std::string& text, bool numeric = false) {
        auto* e = new AppTextField(AppTextFieldOptions{.numeric = numeric, .enabled = edit});
        e->setText(qs(text));
        return e;
    };
    auto* code = field(state_.codeText);
    auto* name = field(state_.nameText);
    auto* nameLat = field(state_.nameLatText);
    auto* limit = field(state_.creditLimitText, true);
    auto* budgetDebit = field(state_.budgetDebitText, true);
    auto* budgetCredit = field(state_.budgetCreditText, true);
    auto* notes = field(state_.notesText);
    auto options = [&](std::vector<std::pair<std::string, std::string>> values, const std::string& current,
                       std::function<void(const std::string&)> set) {
        std::vector<DropdownField::Item> items;
        for (const auto& [v, label] : values) items.push_back({qs(v), trq(label)});
        // The callback captures its setter and the edit flag by value, as both are locals of this
        // function and the control stays on screen after it. An empty choice leaves the state
        // unchanged.
        auto* d = new DropdownField(items, QVariant(qs(current)), [edit, set](std::optional<QVariant> v) {
            if (edit && v) set(v->toString().toStdString());
        });
        return d;
    };
    auto* columns = new QHBoxLayout;
    auto* first = new QVBoxLayout;
    first->addWidget(new LabeledField("الرمز", code, 90));
    first->addWidget(new LabeledField("الاسم", name, 90));
    first->addWidget(new LabeledField("الاسم اللاتيني", nameLat, 90));
    first->addWidget(new LabeledField(
        "نوع الحساب",
        options({{"normal", "عادي"}, {"final", "ختامي"}, {"distributive", "توزيعي"}, {"aggregate", "تجميعي"}}, state_.accType,
                [this](const std::string& v) { state_.accType = v; }),
        90));
    auto* second = new QVBoxLayout;
    second->addWidget(new LabeledField("الطبيعة",
                                       options({{"debit", "مدين"}, {"credit", "دائن"}}, state_.nature,
                                               [this](const std::string& v) { state_.nature = v; }),
                                       90));
    second->addWidget(new LabeledField("التصنيف",
                                       options({{"asset", "موجودات"},
                                                {"liability", "مطاليب"},
                                                {"equity", "حقوق ملكية"},
                                                {"revenue", "إيرادات"},
                                                {"expense", "مصاريف"},
                                                {"trading", "متاجرة"},
                                                {"closing", "ختامية"}},
                                               state_.category, [this](const std::string& v) { state_.category = v; }),
                                       90));
    std::vector<DropdownField::Item> levels;
    for (int i = 0; i <= 9; ++i) levels.push_back({QVariant(i), QString::number(i)});
    // The levels run from 0 to 9. The current one is cast to int so that its QVariant has the same
    // type as those of the items.
    second->addWidget(new LabeledField("درجة السرية",
                                       new DropdownField(levels, QVariant(int(state_.securityLevel)),
                                                         [this, edit](std::optional<QVariant> v) {
                                                             if (edit && v) state_.securityLevel = v->toInt();
                                                         }),
                                       90));
    second->addWidget(new LabeledCheckbox(state_.costCenterRequired, "إلزام مركز الكلفة على هذا الحساب",
                                          [this, edit](bool on) {
                                              if (edit) state_.costCenterRequired = on;
                                          }));
    columns->addLayout(first);
    columns->addLayout(second);
    form->addLayout(columns);
    form->addWidget(kitLabel(LabelRole::heading, trq("الائتمان والموازنة التقديرية")));
    auto* money = new QHBoxLayout;
    money->addWidget(new LabeledField("السقف الائتماني", limit, 100));
    money->addWidget(new LabeledField("موازنة مدينة", budgetDebit, 90));
    money->addWidget(new LabeledField("موازنة دائنة", budgetCredit, 90));
    form->addLayout(money);
    // The balance block appears only when the state gives a balance line. Reading
    // selectedBalance() inside it relies on the state holding a balance whenever that line exists.
    if (auto line = state_.balanceLine()) {
        form->addWidget(kitLabel(LabelRole::heading, trq("الرصيد اللحظي (شاملاً الحسابات الفرعية)")));
        const auto& b = *state_.selectedBalance();
        auto* figures = new QLabel(trq("مجموع مدين") + QStringLiteral(": ") + qs(formatAmount(b.debit)) + QStringLiteral("    ") +
                                   trq("مجموع دائن") + QStringLiteral(": ") + qs(formatAmount(b.credit)));
        setTextTone(figures, Tone::info);
        form->addWidget(figures);
        auto* total = new QLabel(trq(line->first) + QStringLiteral(": ") + qs(line->second));
        QFont f = total->font();
        f.setBold(true);
        total->setFont(f);
        setTextTone(total, Tone::info);
        form->addWidget(total);
    }
    form->addWidget(kitLabel(LabelRole::heading, trq("ملاحظات")));
    form->addWidget(notes);
    cardHost_->addWidget(new SectionCard(state_.cardTitle(), body, kAccent));
    cardHost_->addStretch();
    // Set last, once the fields exist, and valid until the next rebuildCard(). The texts are
    // copied as typed, amounts included, so no parsing happens here and a half-typed number
    // survives a redraw.
    readCard_ = [this, code, name, nameLat, limit, budgetDebit, budgetCredit, notes] {
        state_.codeText = code->text().toStdString();
        state_.nameText = name->text().toStdString();
        state_.nameLatText = nameLat->text().toStdString();
        state_.creditLimitText = limit->text().toStdString();
        state_.budgetDebitText = budgetDebit->text().toStdString();
        state_.budgetCreditText = budgetCredit->text().toStdString();
        state_.notesText = notes->text().toStdString();
    };
}

}  // namespace tesvar
