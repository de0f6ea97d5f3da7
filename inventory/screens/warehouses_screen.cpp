/*
 * Draws the warehouse tree and the card of the chosen warehouse, and turns clicks into changes of
 * the state object. Actions run through act, which reports errors and toasts and then calls
 * refresh to rebuild the widgets from the state. Since a rebuild replaces the very widget that was
 * clicked, button and tree handlers queue their work until the signal has returned. Card fields
 * write what is typed straight into the state, so a rebuild shows it again. Actions that would put
 * something else in the card's place ask confirmLeave first.
 */
#include "inventory/screens/warehouses_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

constexpr int kLabelWidth = 120;

// Copies a node and, by recursion, everything below it, keeping the order of the children. The
// state's tree links its children by pointer; the view gets values of its own, so it does not
// depend on those nodes. The record travels along so that a selection can hand back the whole
// warehouse.
TreeViewNode treeNodeOf(const ParentTreeNode& node) {
    TreeViewNode out;
    out.id = node.id;
    out.code = node.code;
    out.name = node.name;
    out.record = node.record;
    for (const ParentTreeNode* child : node.children) out.children.push_back(treeNodeOf(*child));
    return out;
}

}  // namespace

WarehousesScreen::WarehousesScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, QColor accent, QWidget* parent)
    : QWidget(parent), state_(std::move(gateway), std::move(context)), accent_(accent) {
    setObjectName(QStringLiteral("warehouses-screen"));
    // deleteShown calls this function without testing that it is set, so a replacement must be
    // callable; an empty one would throw.
    confirmDelete = [this](const std::string& question) {
        return confirmDialog(this, question, "تأكيد", "حذف", ButtonRole::destructive);
    };
    host_ = new QVBoxLayout(this);
    refresh();
    // The tree is read after the first frame, so the screen opens at once.
    QMetaObject::invokeMethod(this, [this] { act([](WarehousesScreenState& s) { s.reloadTree(); }); }, Qt::QueuedConnection);
}

// The common path of the screen's actions. An exception becomes an error toast here instead of
// travelling on into Qt's event handling, and the screen is redrawn whether the action succeeded
// or failed.
template <class Action>
void WarehousesScreen::act(Action&& action) {
    // Without this, a toast left by an earlier action would be shown again after an action that
    // leaves none.
    state_.clearToast();
    try {
        action(state_);
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    if (const auto& toast = state_.toast()) showToast(this, toast->text, toast->error);
    refresh();
}

void WarehousesScreen::refresh() {
    clearLayout(host_);
    if (state_.loading()) {
        auto* progress = new QProgressBar;
        // A range of 0 to 0 makes the bar a busy indicator, as the length of the read is not
        // known.
        progress->setRange(0, 0);
        host_->addWidget(progress);
        host_->addStretch();
        // While loading there are no buttons, tree or card, so nothing can act on a tree that has
        // not arrived.
        return;
    }
    auto* bar = new ActionBar;
    // Makes one button of the bar. The action is stored by value and queued on the screen, so it
    // runs after the click is finished and may safely replace the button. Whether a button is
    // enabled is read from the state here and stays so until the next refresh.
    auto button = [&](const char* icon, const char* label, const char* name, bool enabled, QColor colour, std::function<void()> f) {
        auto* b = new ActionBarButton(kitIcon(icon), label, [this, f = std::move(f)] {
            QMetaObject::invokeMethod(this, f, Qt::QueuedConnection);
        }, colour, enabled);
        b->setObjectName(QString::fromLatin1(name));
        bar->addWidget(b);
    };
    button("building-warehouse", "مستودع", "new", state_.canEdit(), accent_, [this] { newWarehouse(false); });
    button("sitemap", "مستودع فرعي", "newChild", state_.canAddChild(), accent_, [this] { newWarehouse(true); });
    button("device-floppy", "حفظ", "save", state_.canSave(), accent_, [this] { save(); });
    button("trash", "حذف", "delete", state_.canDelete(), kRemoveMarkColor, [this] { deleteShown(); });
    button("refresh", "تحديث", "refresh", true, kNeutralAccent, [this] { reload(); });
    host_->addWidget(bar);

    auto* panels = new QWidget;
    auto* body = new QHBoxLayout(panels);
    body->setContentsMargins(0, 0, 0, 0);

    std::vector<TreeViewNode> roots;
    for (const ParentTreeNode* root : state_.tree().roots()) roots.push_back(treeNodeOf(*root));
    TreeView::Options options;
    options.accent = accent_;
    options.selectedId = state_.highlightedId();
    options.onSelect = [this](const TreeViewNode& node) {
        // The warehouse is copied out before the call is queued, because the node belongs to a
        // tree that may be replaced by then. The cast throws if the record holds another type.
        const Warehouse w = std::any_cast<Warehouse>(node.record);
        QMetaObject::invokeMethod(this, [this, w] {
            // Another warehouse takes the card's place: what was typed on this one is asked about first.
            if (w.id != state_.highlightedId() && !confirmLeave()) {
                // The click may already have moved the selection in the tree. Redrawing puts it
                // back: with warehouse 4 open, clicking 7 and choosing to stay selects 4 again.
                refresh();
                return;
            }
            act([w](WarehousesScreenState& s) { s.showWarehouse(w); });
        }, Qt::QueuedConnection);
    };
    auto* tree = new TreeView(std::move(roots), options);
    tree->setObjectName(QStringLiteral("warehousesTree"));
    auto* treeCard = new SectionCard(std::string(WarehousesScreenState::kTitle), tree, accent_);
    treeCard->setFixedWidth(330);
    body->addWidget(treeCard);

    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    if (!state_.card()) {
        columnLayout->addWidget(new SectionCard(std::string(WarehousesScreenState::kCardTitle),
                                                new EmptyStateView(std::string(WarehousesScreenState::kPlaceholder)), accent_));
    } else {
        const bool edit = state_.canEdit();
        auto* form = new QWidget;
        auto* rows = new QVBoxLayout(form);
        // Makes a text field bound to one string of the state. The callback refers to the state's
        // own member, not to a local, so it stays valid after refresh returns.
        auto text = [&](std::string& target, const char* name) {
            auto* field = new AppTextField(AppTextFieldOptions{
                .enabled = edit, .onChanged = [&target](const QString& t) { target = t.toStdString(); }});
            field->setObjectName(QString::fromLatin1(name));
            field->setText(qs(target));
            return field;
        };
        auto* codeRow = new QWidget;
        auto* codeLine = new QHBoxLayout(codeRow);
        codeLine->setContentsMargins(0, 0, 0, 0);
        codeLine->addWidget(new LabeledField("الرمز", text(state_.codeText, "code"), kLabelWidth), 1);
        std::vector<DropdownField::Item> types;
        // The text is built from pointer and length, so the value needs no terminating zero. The
        // stored value stays as it is; only the label goes through trq.
        for (const auto& [value, label] : warehouseTypes()) types.push_back({QString::fromUtf8(value.data(), static_cast<int>(value.size())), trq(std::string(label))});
        auto* type = new DropdownField(std::move(types), QVariant(qs(state_.type)), [this](std::optional<QVariant> v) {
            // An empty choice leaves the type as it was.
            if (v) state_.type = v->toString().toStdString();
        });
        type->setObjectName(QStringLiteral("type"));
        type->setEnabled(edit);
        codeLine->addWidget(new LabeledField("نوع المستودع", type, kLabelWidth), 1);
        rows->addWidget(codeRow);
        rows->addWidget(new LabeledField("الاسم", text(state_.nameText, "name"), kLabelWidth));
        rows->addWidget(new LabeledField("الاسم اللاتيني", text(state_.nameLatText, "nameLat"), kLabelWidth));
        auto* accountRow = new QWidget;
        auto* accountLine = new QHBoxLayout(accountRow);
        accountLine->setContentsMargins(0, 0, 0, 0);
        // Without an account the caption is a fixed text and goes through trq; with one it is the
        // user's data and is shown as it stands.
        auto* account = new QLabel(state_.accountText().empty() ? trq(state_.accountCaption()) : qs(state_.accountCaption()));
        account->setObjectName(QStringLiteral("account"));
        accountLine->addWidget(account, 1);
        auto* pick = new QToolButton;
        pick->setObjectName(QStringLiteral("pickAccount"));
        pick->setIcon(kitIcon("search"));
        pick->setToolTip(trq(std::string(WarehousesScreenState::kAccountPickerTitle)));
        pick->setEnabled(edit);
        // Queued because choosing an account ends in a refresh, which replaces this button.
        connect(pick, &QToolButton::clicked, this, [this] { QMetaObject::invokeMethod(this, [this] { chooseAccount(); }, Qt::QueuedConnection); });
        accountLine->addWidget(pick);
        rows->addWidget(new LabeledField("الحساب", accountRow, kLabelWidth));
        rows->addWidget(new LabeledField("العنوان", text(state_.addressText, "address"), kLabelWidth));
        rows->addWidget(new LabeledField("أمين المستودع", text(state_.keeperText, "keeper"), kLabelWidth));
        rows->addWidget(new LabeledField("ملاحظات", text(state_.notesText, "notes"), kLabelWidth));
        columnLayout->addWidget(new SectionCard(std::string(WarehousesScreenState::kCardTitle), form, accent_));
        if (state_.showsStockValue()) {
            auto* value = new QLabel(qs(state_.stockValueText()));
            value->setObjectName(QStringLiteral("stockValue"));
            QFont font = value->font();
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() * 1.3);
            value->setFont(font);
            columnLayout->addWidget(new SectionCard(std::string(WarehousesScreenState::kValueTitle), value, accent_));
        }
    }
    columnLayout->addStretch();
    body->addWidget(column, 1);
    host_->addWidget(panels, 1);
}

// Refusing the question leaves the card and the screen untouched, since act is never reached.
void WarehousesScreen::newWarehouse(bool child) {
    if (!confirmLeave()) return;
    act([child](WarehousesScreenState& s) { s.startNewWarehouse(child); });
}

void WarehousesScreen::save() {
    act([](WarehousesScreenState& s) { s.save(); });
}

// Returns true when the caller may go on. An unchanged card passes without a question; otherwise a
// set askLeave answers in place of the dialog.
bool WarehousesScreen::confirmLeave() {
    if (!state_.hasUnsavedCard()) return true;
    return askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion);
}

void WarehousesScreen::deleteShown() {
    // Checked again because this method can be called without the button, whose enabled state
    // dates from the last refresh.
    if (!state_.canDelete()) return;
    if (!confirmDelete(state_.deleteQuestion())) return;
    act([](WarehousesScreenState& s) { s.deleteCard(); });
}

void WarehousesScreen::reload() {
    if (!confirmLeave()) return;
    act([](WarehousesScreenState& s) {
        // The id is copied before the reload, which may replace the card. A new card not yet
        // stored gives no id, so the reload is not asked to show one.
        const auto shown = s.card() && s.card()->isStored() ? s.card()->id : std::nullopt;
        s.reloadTree(shown);
    });
}

void WarehousesScreen::chooseAccount() {
    // Guards calls that do not come from the button: the picked account needs an editable card to
    // go into.
    if (!state_.canEdit() || !state_.card()) return;
    SearchPickerOptions<Account> options;
    options.title = std::string(WarehousesScreenState::kAccountPickerTitle);
    options.load = [this](const std::string& text) { return state_.searchAccounts(text); };
    options.labelOf = [](const Account& a) { return WarehousesScreenState::accountLabel(a); };
    options.accent = accent_;
    const std::optional<Account> picked = showSearchPicker<Account>(this, std::move(options));
    // Closing the picker without a choice gives an empty result, and then neither the card nor the
    // screen changes.
    if (picked) act([a = *picked](WarehousesScreenState& s) { s.chooseAccount(a); });
}

}  // namespace tesvar
