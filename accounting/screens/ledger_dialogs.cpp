/*
 * Builds two ledger screens and two modal dialogs: cost centres, exchange rates, rates on a chosen
 * date, and the split of one amount over cost centres. Each keeps its data and rules in a state
 * object and draws it with refresh(), which empties host_ and creates the widgets anew, so widget
 * pointers last only until the next refresh. Typed text goes back to the state either as it is
 * typed, in the dialogs, or when readCard_ or readRates_ is called, on the screens. A button then
 * calls the state, shows the message the state left, and redraws where the result is on view.
 * Handlers whose own widget would be cleared by that redraw often queue it until they have
 * returned.
 */
#include "accounting/screens/ledger_dialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "accounting/screens/accounts_tree_screen.h"
#include "database/gateway/sql_value.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {
const QColor kLedgerAccent(0x1E, 0x6F, 0xB8);

// Works for any state whose toast() tests false when there is no message and otherwise points to a
// text and an error flag. Call it after the state method whose outcome should be shown, because it
// reads whatever the state holds at that moment.
template <class State>
void showStateToast(QWidget* screen, const State& state) {
    if (state.toast()) showToast(screen, state.toast()->text, state.toast()->error);
}

// The two flags are easy to swap: field("1", true) is a numeric field that can be edited, while
// field(text, false, false) is a plain one that can't. The field comes back without a parent, so
// the caller has to place it in a layout or a labelled row.
AppTextField* field(const std::string& text, bool numeric = false, bool enabled = true) {
    auto* e = new AppTextField(AppTextFieldOptions{.numeric = numeric, .enabled = enabled});
    e->setText(qs(text));
    return e;
}

// Walks the nodes depth first, so children appear under their parent in the order of the state's
// list. A null parent marks the top level and hangs the row on the tree itself. The node's id is
// stored under Qt::UserRole on column 0, where the click handler of the cost centre tree reads it
// back; the visible text is never parsed.
void addTreeRows(QTreeWidget* tree, const std::vector<TreeNode>& nodes, QTreeWidgetItem* parent) {
    for (const auto& n : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, qs(n.code + "  " + n.name));
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(n.id));
        addTreeRows(tree, n.children, item);
    }
}
}  // namespace

// host_ has to exist before refresh() runs, since refresh() clears and fills it. A failed load is
// reported and the screen is still built, from whatever the state holds then.
CostCentersScreen::CostCentersScreen(DataGateway* gateway, LedgerContext context, QWidget* parent)
    : QWidget(parent), state_(gateway, std::move(context)) {
    host_ = new QVBoxLayout(this);
    try {
        state_.reloadCostCenters();
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    refresh();
}

// This is const yet writes to the state: readCard_ captured a non-const this when refresh() made
// it. Without that read the answer would rest on the texts from before the user's latest typing.
// readCard_ is null while no card is shown.
bool CostCentersScreen::hasUnsavedChanges() const {
    // The card's texts reach the state when read (as the save reads them); reading them changes nothing else.
    if (readCard_) readCard_();
    return state_.hasUnsavedCard();
}

bool CostCentersScreen::confirmLeave() {
    if (!hasUnsavedChanges()) return true;
    // askLeave, when set, gives the answer in place of the confirmation dialog; both receive the
    // same question, and true means the screen may go.
    return askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion);
}

void CostCentersScreen::refresh() {
    clearLayout(host_);
    // The old reader points at the fields of the card just cleared, so it must be dropped here. It
    // is set again further down only if a centre is selected, which is why its callers test it for
    // null.
    readCard_ = nullptr;
    auto* bar = new ActionBar;
    // A new card takes the place of the one shown: what was typed on it is asked about first.
    auto act = [this](std::function<void()> action, bool replacesCard = false) {
        // Order matters: the typed texts are read first, so the action works on them and the
        // redraw at the end shows them again even when the action threw. If the user declines to
        // leave the card, nothing is run or redrawn and the fields stay as they are. The redraw
        // also brings the buttons' enabled states up to date, as these are worked out only in
        // refresh().
        return [this, action, replacesCard] {
            if (readCard_) readCard_();
            if (replacesCard && !confirmLeave()) return;
            try {
                action();
            } catch (const std::exception& e) {
                showToast(this, e.what(), true);
            }
            showStateToast(this, state_);
            refresh();
        };
    };
    bar->addWidget(new ActionBarButton(QIcon(), "مركز رئيسي", act([this] { state_.newCostCenterCard(false); }, true),
                                       kNeutralAccent, state_.canAddMain()));
    bar->addWidget(new ActionBarButton(QIcon(), "مركز فرعي", act([this] { state_.newCostCenterCard(true); }, true),
                                       kNeutralAccent, state_.canAddSub()));
    // Saving keeps the current card in place, so replacesCard stays false and no leave question is
    // asked.
    bar->addWidget(new ActionBarButton(QIcon(), "حفظ", act([this] { state_.saveCostCenterCard(); }),
                                       kNeutralAccent, state_.canSave()));
    host_->addWidget(bar);
    auto* panes = new QHBoxLayout;
    QWidget* treeBody;
    if (state_.nodes().empty()) {
        treeBody = new EmptyStateView(state_.emptyText());
    } else {
        auto* tree = new QTreeWidget;
        tree->setHeaderHidden(true);
        addTreeRows(tree, state_.nodes(), nullptr);
        tree->expandAll();
        connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
            // Another centre takes the card's place: what was typed on this one is asked about first; the
            // same centre clicked again keeps its card as typed.
            const std::int64_t id = item->data(0, Qt::UserRole).toLongLong();
            // A selected card without an id, such as one not stored yet, equals no row of the
            // tree, so clicking any row goes on to the leave question. With centre 7 selected, a
            // click on row 7 stops here and a click on row 9 goes on.
            const bool same = state_.selected() && state_.selected()->id && *state_.selected()->id == id;
            if (same) return;
            if (!confirmLeave()) {
                // The click has already moved the tree's highlight to the other row, so the tree
                // is rebuilt even though the user stayed. The typed texts survive because
                // confirmLeave() has just read them into the state. The redraw is queued since it
                // clears the very tree that is still emitting this signal.
                QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
                return;
            }
            state_.selectCostCenter(id);
            QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
        });
        treeBody = tree;
    }
    auto* left = new SectionCard("مراكز الكلفة", treeBody, kLedgerAccent);
    left->setFixedWidth(320);
    panes->addWidget(left);
    auto* right = new QWidget;
    auto* column = new QVBoxLayout(right);
    if (!state_.selected()) {
        column->addWidget(new SectionCard("بطاقة مركز كلفة", new QLabel(trq("اختر مركزاً أو أنشئ مركزاً جديداً")), kLedgerAccent));
    } else {
        auto* card = new QWidget;
        auto* form = new QVBoxLayout(card);
        auto* code = field(state_.codeText, false, state_.canEdit());
        auto* name = field(state_.nameText, false, state_.canEdit());
        auto* budget = field(state_.budgetText, true, state_.canEdit());
        auto* notes = field(state_.notesText, false, state_.canEdit());
        form->addWidget(new LabeledField("الرمز", code, 120));
        form->addWidget(new LabeledField("الاسم", name, 120));
        form->addWidget(new LabeledField("الموازنة", budget, 120));
        form->addWidget(new LabeledField("ملاحظات", notes, 120));
        // Captures plain pointers to this card's four fields, so it is valid only until the next
        // clearLayout(host_). A field added to the card has to be copied here as well, or its text
        // would be missing from both the save and the check for unsaved changes.
        readCard_ = [this, code, name, budget, notes] {
            state_.codeText = code->text().toStdString();
            state_.nameText = name->text().toStdString();
            state_.budgetText = budget->text().toStdString();
            state_.notesText = notes->text().toStdString();
        };
        column->addWidget(new SectionCard("بطاقة مركز كلفة", card, kLedgerAccent));
        QWidget* movement;
        if (state_.movement().empty()) {
            movement = new QLabel(trq(state_.movementEmptyText()));
        } else {
            std::vector<std::vector<QWidget*>> rows;
            for (const auto& m : state_.movement())
                rows.push_back({new QLabel(trq(m.code)), new QLabel(trq(m.name)), new QLabel(qs(formatAmount(m.debit))),
                                new QLabel(qs(formatAmount(m.credit)))});
            movement = new SimpleTable({"الرمز", "الحساب", "مدين", "دائن"}, rows, kLedgerAccent);
        }
        column->addWidget(new SectionCard("حركة المركز على الحسابات", movement, kLedgerAccent));
    }
    column->addStretch();
    panes->addWidget(right, 1);
    host_->addLayout(panes, 1);
}

CurrenciesScreen::CurrenciesScreen(DataGateway* gateway, LedgerContext context, std::optional<std::int64_t> userId,
                                   QWidget* parent)
    : QWidget(parent), state_(gateway, std::move(context), userId) {
    host_ = new QVBoxLayout(this);
    try {
        state_.loadCurrencyRates();
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    refresh();
}

// As on the cost centre screen, a const method that updates the state through the reader's
// captured this. The comparison in hasUnsavedRates() would otherwise miss rates typed since the
// last read.
bool CurrenciesScreen::hasUnsavedChanges() const {
    // The typed rates reach the state when read (as the save reads them); reading them changes nothing else.
    if (readRates_) readRates_();
    return state_.hasUnsavedRates();
}

bool CurrenciesScreen::confirmLeave() {
    if (!hasUnsavedChanges()) return true;
    return askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion);
}

void CurrenciesScreen::refresh() {
    clearLayout(host_);
    auto* bar = new ActionBar;
    auto* list = new QWidget;
    auto* grid = new QGridLayout(list);
    int row = 0;
    // Shared so that the list outlives refresh(): readRates_ keeps its own reference and walks the
    // list later, when the user saves or leaves. The QLineEdit pointers in it belong to the
    // current rows, and each refresh() builds a new list and a new reader together.
    auto editorsPtr = std::make_shared<std::vector<std::pair<std::int64_t, QLineEdit*>>>();
    for (const auto& c : state_.currencies()) {
        auto id = c.integer("id");
        auto* code = new QLabel(trq(c.text("code")));
        QFont f = code->font();
        f.setBold(true);
        code->setFont(f);
        grid->addWidget(code, row, 0);
        grid->addWidget(new QLabel(trq(c.text("name"))), row, 1);
        if (CurrenciesScreenState::isBase(c)) grid->addWidget(new StatusChip("العملة الأساسية", kLedgerAccent), row, 2);
        // The base currency's rate is shown but locked whatever the user's rights; the other rates
        // follow canEdit().
        auto* rate = field(state_.rateTexts[id], true, !CurrenciesScreenState::isBase(c) && state_.canEdit());
        grid->addWidget(rate, row, 3);
        auto* fraction = new QLabel(trq(c.text("frac_name")));
        setTextTone(fraction, Tone::muted);
        grid->addWidget(fraction, row, 4);
        editorsPtr->emplace_back(id, rate);
        ++row;
    }
    auto* rule = new QLabel(trq(std::string(kCurrencyRule)));
    rule->setWordWrap(true);
    // row now equals the number of currencies, so the rule lands just below the last one: three
    // currencies fill rows 0 to 2 and the rule takes row 3, across all five columns. With no
    // currencies it sits alone in row 0.
    grid->addWidget(rule, row, 0, 1, 5);
    readRates_ = [this, editorsPtr] {
        for (auto& [id, edit] : *editorsPtr) state_.rateTexts[id] = edit->text().toStdString();
    };
    bar->addWidget(new ActionBarButton(QIcon(), "حفظ الأسعار", [this] {
        // No null test is needed, because refresh() sets the reader on every pass and the
        // constructor ends with a refresh. It must run before the save, which works from rateTexts
        // and not from the fields.
        readRates_();
        state_.saveCurrencyRates();
        showStateToast(this, state_);
        // Queued because refresh() clears the bar that holds the button now being clicked.
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    }, kNeutralAccent, state_.canEdit()));
    bar->addWidget(new ActionBarButton(QIcon(), "عملة جديدة", [this] { addCurrencyDialog(); }, kNeutralAccent,
                                       state_.canEdit()));
    bar->addWidget(new ActionBarButton(QIcon(), "إعادة تقييم الأرصدة", [this] {
        if (!confirmDialog(this, CurrenciesScreenState::revaluationQuestion(), "إعادة تقييم العملات", "تنفيذ")) return;
        state_.revalueForeignBalances();
        showStateToast(this, state_);
    }, kNeutralAccent, !state_.revaluing()));
    host_->addWidget(bar);
    host_->addWidget(new SectionCard("نشرة أسعار الصرف", list, kLedgerAccent));
    host_->addStretch();
}

// Blocks in exec() and copies the fields to the state only after acceptance, so cancelling leaves
// newCode and its companions untouched. The fields are children of the dialog on the stack and
// have to be read before this method returns. The rate starts at 1.
void CurrenciesScreen::addCurrencyDialog() {
    QDialog dialog(this);
    dialog.setWindowTitle(trq("عملة جديدة"));
    dialog.setFixedWidth(380);
    auto* form = new QVBoxLayout(&dialog);
    auto* code = field("");
    auto* name = field("");
    auto* rate = field("1", true);
    auto* fraction = field("جزء");
    form->addWidget(new LabeledField("الرمز", code, 110));
    form->addWidget(new LabeledField("الاسم", name, 110));
    form->addWidget(new LabeledField("سعر الصرف", rate, 110));
    form->addWidget(new LabeledField("اسم الجزء", fraction, 110));
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء الأمر"));
    auto* save = new QPushButton(trq("حفظ"));
    save->setDefault(true);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    form->addLayout(buttons);
    if (dialog.exec() != QDialog::Accepted) return;
    state_.newCode = code->text().toStdString();
    state_.newName = name->text().toStdString();
    state_.newRate = rate->text().toStdString();
    state_.newFraction = fraction->text().toStdString();
    state_.addCurrency();
    showStateToast(this, state_);
    refresh();
}

// The date field and the buttons sit outside host_, so refresh() can replace the rates while the
// user is still typing the date. The first load and refresh() come last, since refresh() uses both
// host_ and saveButton_.
ExchangeRateDialog::ExchangeRateDialog(ExchangeRateDialogState state, QWidget* parent)
    : QDialog(parent), state_(std::move(state)) {
    setWindowTitle(trq("سعر الصرف"));
    auto* root = new QVBoxLayout(this);
    auto* title = new QHBoxLayout;
    title->addWidget(new QLabel(QStringLiteral("💱 ") + trq("سعر الصرف")));
    title->addStretch();
    auto* date = field(state_.dateText);
    date->setFixedWidth(150);
    // textEdited fires for the user's edits but not for setText(). Each keystroke reloads, so a
    // half-typed date reaches the state too; an exception from that load becomes a toast and the
    // body is redrawn all the same.
    connect(date, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.dateText = text.toStdString();
        try {
            state_.loadExchangeRateDialog();
        } catch (const std::exception& e) {
            showToast(this, e.what(), true);
        }
        refresh();
    });
    title->addWidget(new LabeledField("تاريخ السعر", date, 80));
    root->addLayout(title);
    auto* body = new QWidget;
    body->setMinimumSize(560, 420);
    host_ = new QVBoxLayout(body);
    root->addWidget(body, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QPushButton(trq("إغلاق"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* save = new QPushButton(trq("حفظ السعر"));
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    saveButton_ = save;
    buttons->addWidget(close);
    buttons->addWidget(save);
    root->addLayout(buttons);
    try {
        state_.loadExchangeRateDialog();
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    refresh();
}

// Shows one of three bodies: a progress bar while loading, the state's empty text, or the rates
// with their recent changes. The save button is set before the early returns so that it is right
// in each case.
void ExchangeRateDialog::refresh() {
    clearLayout(host_);
    saveButton_->setEnabled(state_.canSave());
    if (state_.loading()) {
        auto* bar = new QProgressBar;
        // A range of 0 to 0 makes Qt draw a busy indicator without a percentage.
        bar->setRange(0, 0);
        bar->setMaximumHeight(4);
        host_->addWidget(bar);
        return;
    }
    if (!state_.emptyText().empty()) {
        host_->addWidget(new QLabel(trq(state_.emptyText())));
        host_->addStretch();
        return;
    }
    if (auto base = state_.baseLine()) {
        auto* line = new QLabel(qs(*base));
        setTextTone(line, Tone::muted);
        host_->addWidget(line);
    }
    for (const auto& c : state_.currencies()) {
        // The base currency gets no rate field here; it appears, if at all, as the muted line
        // above.
        if (c.integer("is_base") == 1) continue;
        auto id = c.integer("id");
        auto* edit = new AppTextField(AppTextFieldOptions{
            .numeric = true,
            .enabled = !state_.readOnly(),
            .onChanged = [this, id](const QString& t) { state_.rateTexts[id] = t.toStdString(); },
            .onSubmitted = [this](const QString&) { save(); }});
        edit->setText(qs(state_.rateTexts[id]));
        host_->addWidget(new LabeledField(c.text("name") + " (" + c.text("code") + ")", edit, 180));
    }
    auto* heading = new QLabel(trq("آخر التغييرات"));
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    host_->addWidget(heading);
    if (state_.recentChanges().empty()) host_->addWidget(new QLabel(trq(state_.recentEmptyText())));
    // The first arg() fills %1 to %4 in one pass with date, code, rate and user name; the second
    // fills %5, which occurs twice, so date and name share the muted colour.
    for (const auto& r : state_.recentChanges())
        host_->addWidget(new QLabel(QStringLiteral("<span style='color:%5'>%1</span>  %2  <b>%3</b>  <span style='color:%5'>%4</span>")
                                        .arg(qs(r.text("on_date")), qs(r.text("code")), qs(formatPrice(r.number("rate"))),
                                             qs(r.text("user_name")))
                                        .arg(cssColor(toneColorFor(this, Tone::muted)))));
    host_->addStretch();
}

// Enter in a rate field calls this directly, past the disabled button, hence the check of
// canSave(). The message goes to the parent when there is one, as accept() may close this dialog
// right after. When the state returns false the dialog stays open with the typed rates.
void ExchangeRateDialog::save() {
    if (!state_.canSave()) return;
    const bool closes = state_.saveRatesOnDate();
    showStateToast(parentWidget() ? parentWidget() : this, state_);
    if (closes) accept();
}

CostCenterSplitDialog::CostCenterSplitDialog(CostCenterSplitState state, QWidget* parent)
    : QDialog(parent), state_(std::move(state)) {
    setWindowTitle(trq("توزيع مراكز الكلفة"));
    setFixedWidth(520);
    auto* root = new QVBoxLayout(this);
    // The label is translated apart from the number, so the Arabic label is cut off the state's
    // text by its length in bytes. amountText() must therefore begin with exactly this label; a
    // change to the wording has to be made in both places.
    auto* amount = new QLabel(trq("قيمة المستند: ") + qs(state_.amountText().substr(std::string("قيمة المستند: ").size())));
    QFont f = amount->font();
    f.setBold(true);
    amount->setFont(f);
    root->addWidget(amount);
    auto* lines = new QWidget;
    host_ = new QVBoxLayout(lines);
    root->addWidget(lines);
    auto* tools = new QHBoxLayout;
    auto* add = new QPushButton(trq("مركز آخر"));
    auto* equal = new QPushButton(trq("وزّع بالتساوي"));
    connect(add, &QPushButton::clicked, this, [this] {
        state_.addLine();
        refresh();
    });
    connect(equal, &QPushButton::clicked, this, [this] {
        if (!state_.distributeEqually()) showStateToast(this, state_);
        refresh();
    });
    tools->addWidget(add);
    tools->addWidget(equal);
    tools->addStretch();
    root->addLayout(tools);
    status_ = new QLabel;
    root->addWidget(status_);
    auto* foot = new QHBoxLayout;
    auto* none = new QPushButton(trq("بلا توزيع"));
    auto* cancel = new QPushButton(trq("إلغاء"));
    auto* approve = new QPushButton(trq("اعتماد"));
    approve->setDefault(true);
    connect(none, &QPushButton::clicked, this, [this] {
        // An accepted empty list means that the user wants no split, which differs from
        // cancelling, where the caller gets no list at all.
        result_ = std::vector<CostCenterSplitLine>{};
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(approve, &QPushButton::clicked, this, [this] {
        // An empty answer means the state turned the split down: its message is shown and the
        // dialog stays open with the lines as entered.
        if (auto lines = state_.approve()) {
            result_ = std::move(*lines);
            accept();
        } else {
            showStateToast(this, state_);
        }
    });
    foot->addWidget(none);
    foot->addStretch();
    foot->addWidget(cancel);
    foot->addWidget(approve);
    root->addLayout(foot);
    refresh();
}

// Kept apart from refresh() so that typing an amount updates the total without rebuilding the
// rows, which would take away the field being typed in. The remainder is cut by label length, as
// the document amount is, and only when the split is incomplete.
void CostCenterSplitDialog::refreshStatus() {
    const bool complete = state_.complete();
    status_->setText(trq("الموزَّع: ") + qs(formatAmount(state_.distributed())) + QStringLiteral("    ") +
                     (complete ? trq("✓ مكتمل") : trq("الباقي: ") + qs(state_.remainderText().substr(std::string("الباقي: ").size()))));
    setTextTone(status_, complete ? Tone::success : Tone::warning);
}

void CostCenterSplitDialog::refresh() {
    clearLayout(host_);
    std::vector<DropdownField::Item> items;
    // Every choice has to carry an id, since it is dereferenced without a test.
    for (const auto& c : state_.centerChoices()) items.push_back({QVariant::fromValue<qlonglong>(*c.id), trq(c.label)});
    for (std::size_t i = 0; i < state_.lines.size(); ++i) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        const auto& line = state_.lines[i];
        auto* center = new DropdownField(items,
                                         line.centerId ? std::optional<QVariant>(QVariant::fromValue<qlonglong>(*line.centerId))
                                                       : std::nullopt,
                                         [this, i](std::optional<QVariant> v) {
                                             state_.lines[i].centerId = v ? std::optional<std::int64_t>(v->toLongLong()) : std::nullopt;
                                         });
        auto* amount = new AppTextField(AppTextFieldOptions{.hint = "المبلغ", .numeric = true, .onChanged = [this, i](const QString& t) {
            state_.lines[i].amountText = t.toStdString();
            refreshStatus();
        }});
        amount->setText(qs(line.amountText));
        auto* rest = new QPushButton(QStringLiteral("⇥"));
        rest->setToolTip(trq("الباقي هنا"));
        connect(rest, &QPushButton::clicked, this, [this, i] {
            state_.restHere(i);
            refresh();
        });
        auto* remove = new QPushButton(kitIcon("x"), QString());
        remove->setToolTip(trq("حذف السطر"));
        remove->setEnabled(state_.canRemoveLine());
        connect(remove, &QPushButton::clicked, this, [this, i] {
            state_.removeLine(i);
            QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
        });
        layout->addWidget(center, 3);
        layout->addWidget(amount, 2);
        layout->addWidget(rest);
        layout->addWidget(remove);
        host_->addWidget(row);
    }
    refreshStatus();
}

// Returns no value when the user cancels or closes the dialog, an empty list for no split, and
// otherwise the approved lines. A caller should keep its present split in the first case and clear
// it in the second. result() here is the dialog's own list, which hides the integer result() of
// QDialog.
std::optional<std::vector<CostCenterSplitLine>> showCostCenterSplitDialog(QWidget* context, std::vector<CostCenter> centers,
                                                                          const std::vector<CostCenterSplitLine>& current,
                                                                          double amount) {
    CostCenterSplitDialog dialog(CostCenterSplitState(std::move(centers), current, amount), context);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.result();
}

}  // namespace tesvar
