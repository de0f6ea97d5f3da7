/*
 * Builds a three-page dialog over an already loaded AccountCardState and writes the user's edits
 * back into it. Dropdowns, checkboxes, radio buttons and the statement lines push a change into
 * the state as it happens, while the text fields of the first two pages are read only when save()
 * runs readTexts_, a chain of closures that those page builders extend. The pages are built once,
 * in the constructor, from the state as it is then. The free function at the end ties this
 * together: load the state, run the dialog modally, and copy the record out only if it was
 * accepted.
 */
#include "accounting/screens/account_card_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"

namespace tesvar {

namespace {
// Shared by the labelled rows of all three pages so that their inputs line up.
constexpr int kLabelWidth = 130;

// Maps an optional id onto a dropdown that has no null item by letting 0 stand for "no choice". A
// choice without an id becomes item 0, and an empty value selects that item. On the way back 7
// arrives as 7, while 0 or a cleared selection arrives as nullopt. Real ids must therefore be
// positive.
DropdownField* choiceDropdown(const std::vector<CardChoice>& choices, std::optional<std::int64_t> value,
                              std::function<void(std::optional<std::int64_t>)> onChanged) {
    std::vector<DropdownField::Item> items;
    for (const auto& c : choices)
        items.push_back({c.id ? QVariant::fromValue<qlonglong>(*c.id) : QVariant(qlonglong(0)), qs(c.label)});
    // The callback is captured by value because it runs long after this function has returned.
    return new DropdownField(items, QVariant::fromValue<qlonglong>(value.value_or(0)), [onChanged](std::optional<QVariant> v) {
        qlonglong id = v ? v->toLongLong() : 0;
        onChanged(id > 0 ? std::optional<std::int64_t>(id) : std::nullopt);
    });
}

// Stores the option's value as the item key and shows its translated label, so the state gets the
// same key in every language. A cleared selection is reported as an empty string.
DropdownField* optionDropdown(const std::vector<CardOption>& options, const std::string& value,
                              std::function<void(const std::string&)> onChanged) {
    std::vector<DropdownField::Item> items;
    for (const auto& o : options) items.push_back({qs(o.value), trq(o.label)});
    return new DropdownField(items, QVariant(qs(value)), [onChanged](std::optional<QVariant> v) {
        onChanged(v ? v->toString().toStdString() : std::string());
    });
}

QLineEdit* textField(const std::string& text, bool numeric = false) {
    auto* edit = new AppTextField(AppTextFieldOptions{.numeric = numeric});
    edit->setText(qs(text));
    return edit;
}

// A label that acts as a tab button through a plain callback, so it needs no signal or Q_OBJECT.
// The callback is called unchecked and must not be empty, since an empty std::function throws when
// called.
class TabLabel : public QLabel {
public:
    TabLabel(const QString& text, std::function<void()> onClick) : QLabel(text), onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
        setContentsMargins(12, 8, 12, 8);
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override { onClick_(); }

private:
    std::function<void()> onClick_;
};
}  // namespace

// Takes the state over by move, so edits stay inside the dialog until a caller reads state(). The
// order of construction matters: the labels and the page stack must exist before the closing
// showTab(0) uses them.
AccountCardDialog::AccountCardDialog(AccountCardState state, QWidget* parent) : QDialog(parent), state_(std::move(state)) {
    setWindowTitle(trq("بطاقة حساب"));
    resize(760, 560);
    auto* root = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("🗂  ") + trq("بطاقة حساب"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    header->addWidget(title);
    header->addWidget(new QLabel(qs(state_.headerIdText())));
    header->addStretch();
    root->addLayout(header);

    auto* body = new QHBoxLayout;
    auto* tabs = new QVBoxLayout;
    // The position is the only link between a name and its page, so this order must match the
    // order of the page builders below.
    const std::vector<std::string> names{"عام", "الموازنة والرصيد", "القوائم المالية"};
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        // The index is captured by value, because the loop variable is gone by the time the label
        // is clicked.
        auto* label = new TabLabel(trq(names[i]), [this, i] { showTab(i); });
        tabLabels_.push_back(label);
        tabs->addWidget(label);
    }
    tabs->addStretch();
    body->addLayout(tabs);
    pages_ = new QStackedWidget;
    // A braced list is evaluated left to right, so the general page installs its text reader
    // before the budget page wraps it. The statements page adds none.
    for (auto* page : {generalTab(), budgetTab(), statementsTab()}) {
        auto* scroll = new QScrollArea;
        // Lets the page follow the width of the scroll area instead of staying at its own size
        // hint.
        scroll->setWidgetResizable(true);
        scroll->setWidget(page);
        pages_->addWidget(scroll);
    }
    body->addWidget(pages_, 1);
    root->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QPushButton(trq("إغلاق"));
    // Rejecting makes exec() return something other than Accepted, so the edits held in state_ go
    // away with the dialog.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    // When canSave() is false no save button is made, and the user can leave only by rejecting.
    if (state_.canSave()) {
        auto* saveButton = new QPushButton(trq("حفظ"));
        saveButton->setDefault(true);
        connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
        buttons->addWidget(saveButton);
    }
    root->addLayout(buttons);
    // Marks the first label bold and sets the state's tabIndex to 0, whatever it held before.
    showTab(0);
}

// Expects an index from 0 to 2. The state is told as well as the widgets, so the two agree on the
// current tab.
void AccountCardDialog::showTab(int index) {
    state_.tabIndex = index;
    pages_->setCurrentIndex(index);
    // Resets the font of every label, so the one that was bold before need not be remembered.
    for (int i = 0; i < static_cast<int>(tabLabels_.size()); ++i) {
        QFont f = tabLabels_[i]->font();
        f.setBold(i == index);
        tabLabels_[i]->setFont(f);
    }
}

QWidget* AccountCardDialog::generalTab() {
    auto* page = new QWidget;
    auto* form = new QVBoxLayout(page);
    auto* code = textField(state_.codeText);
    auto* name = textField(state_.nameText);
    auto* nameLat = textField(state_.nameLatText);
    auto* notes = textField(state_.notesText);
    // Serves only to fill the widgets. The callbacks capture this and go through the state's
    // setters instead.
    const auto& a = state_.record();

    auto* row = new QHBoxLayout;
    row->addWidget(new LabeledField("رمز الحساب", code, kLabelWidth), 1);
    std::vector<DropdownField::Item> levels;
    // Offers the levels 0 to 9. The item keys are int, which is why the current level is cast to
    // int below, and a cleared selection counts as level 0.
    for (int i = 0; i <= 9; ++i) levels.push_back({QVariant(i), QString::number(i)});
    row->addWidget(new LabeledField("درجة السرية", new DropdownField(levels, QVariant(int(a.security_level)), [this](auto v) {
                                        state_.setSecurityLevel(v ? v->toInt() : 0);
                                    }),
                                    kLabelWidth));
    form->addLayout(row);
    form->addWidget(new LabeledField("اسم الحساب", name, kLabelWidth));
    form->addWidget(new LabeledField("الاسم اللاتيني", nameLat, kLabelWidth));
    form->addWidget(new LabeledField("ملاحظات", notes, kLabelWidth));
    form->addWidget(new LabeledField(
        "الحساب الرئيسي", choiceDropdown(state_.parentChoices(), a.parent_id, [this](auto id) { state_.setParent(id); }),
        kLabelWidth));
    form->addWidget(new LabeledField(
        "الحساب الختامي",
        choiceDropdown(state_.closingChoices(), a.closing_account_id, [this](auto id) { state_.setClosingAccount(id); }),
        kLabelWidth));
    auto* types = new QHBoxLayout;
    types->addWidget(new LabeledField("نوع الحساب",
                                      optionDropdown(accountTypeOptions(), a.acc_type, [this](auto& v) { state_.setAccountType(v); }),
                                      kLabelWidth));
    types->addWidget(new LabeledField("طبيعة الحساب",
                                      optionDropdown(cardNatureOptions(), a.nature, [this](auto& v) { state_.setNature(v); }),
                                      kLabelWidth));
    form->addLayout(types);
    form->addWidget(new LabeledField(
        "التصنيف", optionDropdown(cardCategoryOptions(), a.category, [this](auto& v) { state_.setCategory(v); }), kLabelWidth));
    form->addWidget(new LabeledCheckbox(a.hide_in_search, "إخفاء في نافذة البحث", [this](bool on) { state_.setHideInSearch(on); }));
    form->addWidget(new LabeledCheckbox(a.cost_center_required, "فرض مركز الكلفة على القيود",
                                        [this](bool on) { state_.setCostCenterRequired(on); }));
    // Asked once, while the page is built; later changes to the state do not add or remove this
    // row.
    if (state_.costCenterShown())
        form->addWidget(new LabeledField(
            "مركز الكلفة",
            choiceDropdown(state_.costCenterChoices(), a.cost_center_id, [this](auto id) { state_.setCostCenter(id); }),
            kLabelWidth));
    form->addWidget(new LabeledCheckbox(a.is_active, "الحساب فعّال", [this](bool on) { state_.setActive(on); }));
    form->addStretch();
    // Read-only rather than disabled, so the text can still be selected and copied.
    if (!state_.canSave())
        for (auto* e : {code, name, nameLat, notes}) e->setReadOnly(true);
    // The earlier reader is copied out before readTexts_ is replaced. Calling readTexts_ from
    // inside the new closure would make it call itself without end. On the first page built the
    // copy is empty, hence the check.
    auto previous = readTexts_;
    readTexts_ = [this, code, name, nameLat, notes, previous] {
        if (previous) previous();
        state_.codeText = code->text().toStdString();
        state_.nameText = name->text().toStdString();
        state_.nameLatText = nameLat->text().toStdString();
        state_.notesText = notes->text().toStdString();
    };
    return page;
}

QWidget* AccountCardDialog::budgetTab() {
    auto* page = new QWidget;
    auto* form = new QVBoxLayout(page);
    auto* heading = new QLabel(trq("الموازنة التقديرية"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    form->addWidget(heading);
    auto* value = textField(state_.budgetValueText, true);
    // Set here for the initial side and again whenever another side is picked below.
    value->setEnabled(state_.budgetValueEnabled());
    auto* chips = new QHBoxLayout;
    auto* group = new QButtonGroup(page);
    const std::vector<std::pair<std::string, AccountCardState::BudgetSide>> sides{
        {"مدينة", AccountCardState::BudgetSide::debit},
        {"دائنة", AccountCardState::BudgetSide::credit},
        {"بدون", AccountCardState::BudgetSide::none}};
    for (const auto& [label, side] : sides) {
        auto* chip = new QRadioButton(trq(label));
        chip->setChecked(state_.budgetSide() == side);
        group->addButton(chip);
        // Connected after setChecked(), so showing the stored side does not write it back. A
        // switch emits toggled twice, once for the button going off and once for the one going on;
        // only the latter counts. The side is copied into the closure because the list it comes
        // from ends with this function.
        connect(chip, &QRadioButton::toggled, this, [this, side = side, value](bool on) {
            if (!on) return;
            state_.setBudgetSide(side);
            value->setEnabled(state_.budgetValueEnabled());
        });
        chips->addWidget(chip);
    }
    chips->addStretch();
    form->addLayout(chips);
    form->addWidget(new LabeledField("القيمة", value, kLabelWidth));
    form->addWidget(new LabeledField(
        "العملة",
        choiceDropdown(state_.currencyChoices(), state_.record().budget_currency_id, [this](auto id) { state_.setBudgetCurrency(id); }),
        kLabelWidth));
    auto* rate = textField(state_.budgetRateText, true);
    auto* limit = textField(state_.creditLimitText, true);
    form->addWidget(new LabeledField("التعادل", rate, kLabelWidth));
    form->addWidget(new LabeledField("السقف الائتماني", limit, kLabelWidth));
    auto* balanceHeading = new QLabel(trq("الرصيد الحالي"));
    balanceHeading->setFont(bold);
    form->addWidget(balanceHeading);
    auto lines = state_.balanceLines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // "label amount": the label is translated, the amount is not.
        const auto space = lines[i].find(' ');
        // With figures, "label 1,250" splits at index 5 into "label", which is translated, and "
        // 1,250", which keeps its space. Each such line must contain a space, since substr()
        // throws when find() returned npos. Without figures the whole line is translated.
        auto* line = new QLabel(state_.balanceFigures() ? trq(lines[i].substr(0, space)) + qs(lines[i].substr(space))
                                                        : trq(lines[i]));
        // Only the third line is enlarged, so the order in which balanceLines() returns its lines
        // decides which one stands out.
        if (i == 2) {
            QFont big = bold;
            big.setPointSizeF(big.pointSizeF() * 1.2);
            line->setFont(big);
        }
        form->addWidget(line);
    }
    form->addWidget(new QLabel(trq(state_.reconciliationLine())));
    form->addStretch();
    auto previous = readTexts_;
    // Runs the general page's reader first, then takes this page's amounts as typed text; no
    // number is parsed here.
    readTexts_ = [this, value, rate, limit, previous] {
        if (previous) previous();
        state_.budgetValueText = value->text().toStdString();
        state_.budgetRateText = rate->text().toStdString();
        state_.creditLimitText = limit->text().toStdString();
    };
    return page;
}

// Needs no part in readTexts_, because each edit goes straight to the state.
QWidget* AccountCardDialog::statementsTab() {
    auto* page = new QWidget;
    auto* form = new QVBoxLayout(page);
    auto* note = new QLabel(trq("بند هذا الحساب في كل قائمة — يُترك فارغاً لما لا يظهر فيها."));
    note->setWordWrap(true);
    form->addWidget(note);
    using Line = AccountCardState::StatementLine;
    const std::vector<std::pair<std::string, Line>> lines{{"قائمة الدخل", Line::income},
                                                          {"حقوق الملكية", Line::equity},
                                                          {"المركز المالي", Line::position},
                                                          {"التدفق النقدي", Line::cashflow}};
    for (const auto& [label, line] : lines) {
        auto* edit = textField(state_.statementLineText(line));
        edit->setPlaceholderText(trq("بدون"));
        // textEdited fires for the user's typing but not for setText(), so filling a field never
        // counts as an edit.
        connect(edit, &QLineEdit::textEdited, this,
                [this, line = line](const QString& text) { state_.setStatementLine(line, text.toStdString()); });
        form->addWidget(new LabeledField(label, edit, kLabelWidth));
    }
    form->addStretch();
    return page;
}

// The texts must be read first, or the state would save the values the fields were built with. On
// failure the dialog stays open with the user's input intact.
void AccountCardDialog::save() {
    if (readTexts_) readTexts_();
    if (state_.save()) {
        accept();
        return;
    }
    if (state_.toast()) showToast(this, state_.toast()->text, state_.toast()->error);
}

bool showAccountCardDialog(QWidget* context, DataGateway* gateway, const LedgerContext& ledger, Account& account) {
    AccountCardState state(gateway, ledger, account);
    try {
        // Loading comes before the dialog because the constructor reads the state to fill its
        // pages. A failure is shown over the caller's widget, as no dialog exists yet.
        state.load();
    } catch (const std::exception& e) {
        showToast(context, e.what(), true);
        return false;
    }
    // The local state is moved from here on; the result must be read through dialog.state().
    AccountCardDialog dialog(std::move(state), context);
    if (dialog.exec() != QDialog::Accepted) return false;
    account = dialog.state().record();
    return true;
}

}  // namespace tesvar
