/*
 * Draws the pay and contracts tabs of an employee's file, the contract editor, a date prompt and
 * the printed contract. Each tab keeps a state object that decides what is allowed and what the
 * rows say; rebuild() draws from it, and reload() fetches, applies the answer to it and calls
 * rebuild(). Fetches and contract changes go through runWithSnack with copied values, and their
 * callbacks check a QPointer because the widget may be gone by then. A change therefore shows on
 * screen only after the reload that follows it. The editor reports back through accept() and
 * savedId(), while the date prompt returns its answer directly.
 */
#include "hr/screens/contract_screens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "hr/screens/file_tabs.h"
#include "hr/screens/hr_form_kit.h"
#include "printing/screens/print_preview_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Shared by the pay line dialog and the contract editor, so that the labelled fields in each line
// up in one column.
constexpr int kContractLabelWidth = 150;

// A coloured bold cell (a status) is semi-bold beside its colour; an uncoloured one (a name) is bold.
LabelRole contractCellRole(const HrCell& cell) {
    return !cell.bold ? LabelRole::rowText : cell.color ? LabelRole::strongRowText : LabelRole::boldRowText;
}

// The one slot for a driver that replaces running the date prompt. It starts empty, in which case
// promptDateDialog() runs the dialog itself; setPromptDateDriver() changes it.
PromptDateDriver& promptDateDriver() {
    static PromptDateDriver driver;
    return driver;
}

bool englishUi() { return uiLanguage() == "en"; }

}  // namespace

// ---- Pay tab ----

PayTab::PayTab(HrContext context, std::int64_t employeeId, QColor accent, QWidget* parent)
    : QWidget(parent), state_(std::move(context), employeeId), accent_(accent), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("pay-tab"));
    // Draws state_ as it stands before anything is fetched, so the tab has its top row and a table
    // or empty view while the first answer is on its way.
    rebuild();
    reload();
}

void PayTab::reload() {
    const HrContext context = state_.context();
    const std::int64_t employee = state_.employeeId();
    // The work captures copies of the context and id, not the tab. The callback returns early when
    // the tab has been destroyed or the fetch gave no data, so state_ is replaced only by a
    // complete answer.
    QPointer<PayTab> self(this);
    // A failed read shows its toast; the tab keeps what it showed.
    runWithSnack(this, [context, employee] { return PayTabState::fetch(context, employee); }, {},
                 std::function<void(std::optional<PayTabData>)>([self](std::optional<PayTabData> data) {
                     if (!self || !data) return;
                     self->state_.apply(std::move(*data));
                     self->rebuild();
                 }));
}

// Throws away the whole content and builds it again from state_, without fetching. Pointers to
// child widgets must not be kept across a call. The parts come from different data: the chips from
// today's lines, the table from all the lines in state_.
void PayTab::rebuild() {
    clearLayout(layout_);
    const bool english = englishUi();
    // The top row in a widget of its own, so that a rebuild removes it whole.
    auto* topRow = new QWidget;
    auto* top = new QHBoxLayout(topRow);
    top->setContentsMargins(0, 0, 0, 0);
    // The button stays visible without the right to edit and is only disabled; addPayLineDialog()
    // checks the same right again for itself.
    top->addWidget(new ActionBarButton(kitIcon("plus"), "تعديل بند", [this] { addPayLineDialog(); }, accent_, state_.mayEdit()));
    auto* today = new QLabel(trq("الأجر الساري اليوم") + QStringLiteral(": ") + qs(formatAmount(state_.todaysPay())));
    today->setObjectName(QStringLiteral("pay-today"));
    today->setStyleSheet(QStringLiteral("font-weight:700; color:%1;").arg(accent_.name()));
    top->addWidget(today);
    top->addStretch(1);
    layout_->addWidget(topRow);
    if (!state_.data().today.empty()) {
        auto* chips = new QWidget;
        // A wide gap between the items, so that one's figure never runs into the next one's name.
        auto* flow = new FlowLayout(chips, 28, 6);
        for (const EmployeePayLine& line : state_.data().today) {
            auto* chip = new QLabel(qs((english ? translateToEnglish(line.item_name) : line.item_name) + ": " + formatAmount(line.amount)));
            chip->setObjectName(QStringLiteral("pay-today-item"));
            chip->setStyleSheet(QStringLiteral("font-size:9.5pt;"));
            flow->addWidget(chip);
        }
        layout_->addWidget(chips);
    }
    // With no lines the empty view takes the stretch that the table would have had, and the method
    // ends here, so the code below may assume at least one line.
    if (state_.data().lines.empty()) {
        layout_->addWidget(new EmptyStateView("لا أجر مسجّل — فعّل عقد الموظف ليُكتب أجره", "inbox"), 1);
        return;
    }
    std::vector<std::string> headers;
    for (const std::string& h : PayTabState::lineHeaders()) headers.push_back(tesvar::tr("hr", h));
    // A blank header for the delete column. It is added whether or not the user may edit, so each
    // row below must end with one extra widget too, either the button or an empty label.
    headers.push_back("");
    std::vector<std::vector<QWidget*>> rows;
    const auto cells = state_.lineRows(english);
    // The index r is used for both the drawn cells and data().lines, so lineRows() must keep the
    // order and the count of the lines. Otherwise the delete button of one row would remove
    // another.
    for (std::size_t r = 0; r < cells.size(); ++r) {
        std::vector<QWidget*> row;
        for (const HrCell& cell : cells[r]) row.push_back(kitLabel(contractCellRole(cell), qs(cell.text), hrCellColour(cell)));
        if (state_.mayEdit()) {
            // The button keeps its own copy of the line, so the question it asks and the id it
            // deletes belong to the row as drawn, whatever state_ holds later.
            const EmployeePayLine line = state_.data().lines[r];
            row.push_back(compactIconButton(kitIcon("trash", QColor(kContractRed)), "حذف", [this, line] {
                if (!confirmDialog(this, PayTabState::deleteQuestion(line))) return;
                const HrContext context = state_.context();
                const std::int64_t id = line.id.value_or(0);
                QPointer<PayTab> self(this);
                runWithSnack(this, [context, id] { PayTabState::deletePayLine(context, id); }, {},
                             std::function<void(bool)>([self](bool) {
                                 // The result is ignored on purpose of the signature: the tab
                                 // reloads after a failed deletion as well as after a successful
                                 // one, so the table shows what is stored now.
                                 if (self) self->reload();
                             }));
            }));
        } else {
            row.push_back(new QLabel);
        }
        rows.push_back(std::move(row));
    }
    // Text columns weigh 10 and the delete column 3. If lineHeaders() gave four names, headers
    // would hold five entries and the weights would be 10, 10, 10, 10, 3.
    std::vector<int> weights(headers.size(), 10);
    weights.back() = 3;
    layout_->addWidget(new WeightedTable(headers, std::move(rows), accent_, {}, weights), 1);
}

// Asks for a dated amount for one pay item and reloads the tab once it is saved. It does nothing
// without the right to edit or without active items; the second check is also what makes front()
// below valid.
void PayTab::addPayLineDialog() {
    if (!state_.mayEdit() || state_.data().activeItems.empty()) return;
    struct Form {
        std::int64_t item = 0;
        std::string amount, date, reason;
    };
    // Held by shared_ptr because the field callbacks and the submit function outlive this method
    // and must see the same values. The fields are filled from it, so building the body again
    // brings back what was typed.
    auto form = std::make_shared<Form>();
    form->item = state_.data().activeItems.front().id.value_or(0);
    form->date = state_.context().today();
    IdNames items;
    // Items without an id are left out of the picker, since the id is what gets saved. Names are
    // translated for display only.
    for (const PayItem& item : state_.data().activeItems)
        if (item.id) items.emplace_back(*item.id, englishUi() ? translateToEnglish(item.name) : item.name);
    EditFormBody body = [form, items](std::function<void()>) {
        std::vector<QWidget*> fields;
        fields.push_back(idPickerField("البند", form->item, items, [form](std::optional<std::int64_t> id) {
            // A cleared choice is ignored, so the form keeps the last item picked.
            if (id) form->item = *id;
        }, false));
        auto* amount = new AppTextField({.numeric = true, .onChanged = [form](const QString& t) { form->amount = t.toStdString(); },
                                         .autofocus = true});
        amount->setText(qs(form->amount));
        fields.push_back(new LabeledField("المبلغ الشهري", amount, kContractLabelWidth));
        fields.push_back(new LabeledField("يسري من", new DateTextField(qs(form->date), [form](const QString& t) { form->date = t.toStdString(); }),
                                          kContractLabelWidth));
        auto* reason = new AppTextField({.onChanged = [form](const QString& t) { form->reason = t.toStdString(); }});
        reason->setText(qs(form->reason));
        fields.push_back(new LabeledField("السبب", reason, kContractLabelWidth));
        fields.push_back(new HintNote("الأجرُ الأساسيّ والسكن يكتبهما العقدُ عند تفعيله — وتغييرُهما ملحقُ عقد. والمبلغ صفراً يوقف البند من تاريخه.",
                                      QColor(0x4A, 0x4A, 0x4A), QStringLiteral("💡")));
        return fields;
    };
    const HrContext context = state_.context();
    const std::int64_t employee = state_.employeeId();
    QPointer<PayTab> self(this);
    // The dialog stays open on a refusal, with what was typed.
    showHrFormDialog<bool>(
        this, "بند أجر بتاريخ سريان", accent_, std::move(body),
        [form, context, employee]() -> std::function<bool()> {
            // Takes a snapshot when the user submits, so that typing during the save cannot alter
            // the values being written. The date and the amount go to addPayLine() as the text
            // that was typed.
            const Form typed = *form;
            return [typed, context, employee] {
                PayTabState::addPayLine(context, employee, typed.item, typed.date, typed.reason, typed.amount);
                return true;
            };
        },
        [self](std::optional<bool> saved) {
            if (self && saved) self->reload();
        },
        420);
}

// ---- Contracts tab ----

ContractsTab::ContractsTab(HrContext context, Employee employee, HrLookups lookups, QColor accent, std::function<void()> onChanged,
                           QWidget* parent)
    : QWidget(parent),
      state_(std::move(context), employee.id.value_or(0)),
      employee_(std::move(employee)),
      lookups_(std::move(lookups)),
      accent_(accent),
      onChanged_(std::move(onChanged)),
      layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("contracts-tab"));
    rebuild();
    reload();
}

// Fetches the employee's contracts and redraws. The id in select is handed to state_.apply() with
// the new list, which is how a contract just saved or just renewed becomes the chosen one. If the
// fetch fails, the old list stays.
void ContractsTab::reload(std::optional<std::int64_t> select) {
    const HrContext context = state_.context();
    const std::int64_t employee = state_.employeeId();
    QPointer<ContractsTab> self(this);
    runWithSnack(this, [context, employee] { return ContractsTabState::contractsOf(context, employee); }, {},
                 std::function<void(std::optional<std::vector<EmploymentContract>>)>(
                     [self, select](std::optional<std::vector<EmploymentContract>> contracts) {
                         if (!self || !contracts) return;
                         self->state_.apply(std::move(*contracts), select);
                         self->rebuild();
                     }));
}

// Redraws the action bar, the table and the attachments from state_, without fetching. All the
// buttons are present each time; state_ decides from the current selection which are enabled, so
// anything that changes the selection has to end in a call here.
void ContractsTab::rebuild() {
    clearLayout(layout_);
    auto* bar = new ActionBar;
    const auto button = [&](const char* icon, const char* label, std::function<void()> action, QColor color, bool enabled) {
        auto* b = new ActionBarButton(kitIcon(icon), label, std::move(action), color, enabled);
        bar->addWidget(b);
    };
    button("plus", "عقد جديد", [this] { openEditor(std::nullopt); }, accent_, state_.canCreate());
    button("folder-open", "فتح", [this] {
        // The editor receives a copy of the selected contract, so edits that are closed without
        // saving leave the list untouched. The new-contract button passes nullopt instead.
        if (state_.selected()) openEditor(*state_.selected());
    }, accent_, state_.canOpen());
    button("check", "تفعيل", [this] { activateSelected(); }, QColor(kContractGreen), state_.canActivate());
    button("refresh", "تجديد / ملحق", [this] { renewSelected(); }, accent_, state_.canRenew());
    button("x", "إنهاء", [this] { endSelected(); }, QColor(kContractAmber), state_.canEnd());
    button("trash", "حذف", [this] { deleteSelected(); }, QColor(kContractRed), state_.canDelete());
    button("printer", "طباعة", [this] { printSelected(); }, accent_, state_.canPrint());
    layout_->addWidget(bar);
    if (state_.contracts().empty()) {
        layout_->addWidget(new EmptyStateView("لا عقود — أنشئ عقداً ثمّ فعّله ليُكتب أجرُ الموظف", "inbox"), 1);
        return;
    }
    std::vector<std::vector<QWidget*>> rows;
    for (const HrCellRow& cells : state_.rows(englishUi())) {
        std::vector<QWidget*> row;
        for (const HrCell& cell : cells) row.push_back(kitLabel(contractCellRole(cell), qs(cell.text), hrCellColour(cell)));
        rows.push_back(std::move(row));
    }
    std::vector<std::string> headers;
    for (const std::string& h : state_.headers()) headers.push_back(tesvar::tr("hr", h));
    // The buttons and the attachments both depend on the selection, so the whole tab is redrawn
    // rather than one row. The row number goes straight to state_.select(), so the table must keep
    // the order of state_.rows().
    layout_->addWidget(new SimpleTable(headers, std::move(rows), accent_, [this](int row) {
        state_.select(row);
        rebuild();
    }), 1);
    // The attachments of the selected contract; a new selection makes a new panel with its own list.
    if (const EmploymentContract* selected = state_.selected(); selected && selected->id) {
        auto* files = new AttachmentsPanel(state_.context(), "contract", *selected->id, state_.mayChange(), accent_);
        // The name carries the contract's id, so the panel of contract 12 is found as
        // contract-files-12.
        files->setObjectName(QStringLiteral("contract-files-%1").arg(*selected->id));
        layout_->addWidget(files);
    }
}

// Common path of activating, ending and deleting: run the work, then reload. After a failure
// nothing is reloaded and the selection stays. With notifyFile the owner's onChanged_ is called as
// well, if one was given; activating and ending ask for that, deleting a draft does not.
void ContractsTab::runContractAction(std::function<void()> work, const std::string& success, bool notifyFile) {
    QPointer<ContractsTab> self(this);
    runWithSnack(this, std::move(work), success, std::function<void(bool)>([self, notifyFile](bool ok) {
                     if (!self || !ok) return;
                     self->reload();
                     if (notifyFile && self->onChanged_) self->onChanged_();
                 }));
}

// Opens the editor without blocking, so this returns before the user has typed anything. The
// outcome arrives through the accepted signal, and the list is then reloaded with the saved
// contract selected. The editor deletes itself on close; onChanged_ is not called here.
void ContractsTab::openEditor(std::optional<EmploymentContract> contract) {
    auto* editor = new ContractEditor(state_.context(), employee_, std::move(contract), lookups_, accent_, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ContractsTab> self(this);
    connect(editor, &QDialog::accepted, this, [self, editor] {
        if (self && editor->savedId()) self->reload(editor->savedId());
    });
    editor->open();
}

// Checks the permission again before asking, because the id below is read through
// state_.selected() without a null check. canActivate() must therefore be true only while a
// contract is selected; canRenew(), canEnd() and canDelete() carry the same duty for their
// methods.
void ContractsTab::activateSelected() {
    if (!state_.canActivate()) return;
    if (!confirmDialog(this, state_.activateQuestion())) return;
    const HrContext context = state_.context();
    const std::int64_t id = state_.selected()->id.value_or(0);
    runContractAction([context, id] { ContractsTabState::activate(context, id); }, "فُعِّل العقد", true);
}

// Asks for the effective date, lets the service create the new draft, then selects that draft and
// opens it for editing. A cancelled prompt gives no date and changes nothing.
void ContractsTab::renewSelected() {
    if (!state_.canRenew()) return;
    const std::optional<std::string> date =
        promptDateDialog(this, "تجديد أو ملحق — تاريخ السريان", state_.renewalProposal(),
                         "يُنشأ عقدٌ مسودّةٌ بنسخة هذا العقد يبدأ من التاريخ، فعدّل أجره أو وظيفته ثمّ فعّله. والسابقُ يبقى كما وُقِّع وينتهي باليوم الذي قبله.");
    if (!date) return;
    const HrContext context = state_.context();
    const std::int64_t id = state_.selected()->id.value_or(0);
    QPointer<ContractsTab> self(this);
    runWithSnack(this, [context, id, date] { return ContractsTabState::renew(context, id, *date); }, {},
                 std::function<void(std::optional<EmploymentContract>)>([self](std::optional<EmploymentContract> draft) {
                     if (!self || !draft) return;
                     self->reload(draft->id);
                     // The editor gets the returned draft itself, so it need not wait for the
                     // reload started on the line before.
                     self->openEditor(*draft);
                 }));
}

void ContractsTab::endSelected() {
    if (!state_.canEnd()) return;
    const std::optional<std::string> date =
        promptDateDialog(this, "إنهاء العقد", state_.endProposal(), "إنهاءُ العقد لا ينهي خدمة الموظف — المخالصةُ في مرحلتها.");
    if (!date) return;
    const HrContext context = state_.context();
    const std::int64_t id = state_.selected()->id.value_or(0);
    runContractAction([context, id, date] { ContractsTabState::end(context, id, *date); }, "انتهى العقد", true);
}

void ContractsTab::deleteSelected() {
    if (!state_.canDelete()) return;
    if (!confirmDialog(this, "حذف مسودة العقد؟")) return;
    const HrContext context = state_.context();
    const std::int64_t id = state_.selected()->id.value_or(0);
    runContractAction([context, id] { ContractsTabState::deleteDraft(context, id); }, "حُذفت المسودة", false);
}

// Prints the contract already held in state_, with no new fetch. The right to see pay is passed
// along, because the report has to leave the amounts out by itself.
void ContractsTab::printSelected() {
    if (!state_.selected()) return;
    printContract(this, *state_.selected(), employee_, lookups_, state_.maySeePay(), state_.context());
}

// ---- Contract editor ----

ContractEditor::ContractEditor(HrContext context, const Employee& employee, std::optional<EmploymentContract> contract,
                               HrLookups lookups, QColor accent, QWidget* parent)
    : QDialog(parent), context_(context), state_(context, employee, std::move(contract)), lookups_(std::move(lookups)), accent_(accent) {
    setObjectName(QStringLiteral("contract-editor"));
    setWindowTitle(trq(state_.title()));
    // The form is built once and never redrawn, so which fields are enabled is settled here for
    // the life of the dialog.
    build();
}

// Lays out the form under two separate flags: terms governs what was agreed, such as dates, job,
// hours and pay, while qiwa governs the Qiwa number and status, the signing date and the notes.
// Text fields write into state_.typed, while dropdowns, the job picker and checkboxes write
// straight into the contract. contractToSave() supplies the combined result.
void ContractEditor::build() {
    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    ContractEditorState::Typed& typed = state_.typed;
    EmploymentContract& c = state_.contract();
    const bool terms = state_.termsEditable();
    const bool qiwa = state_.qiwaEditable();
    // Binds a field to its string by reference, so the strings in state_.typed must stay in place
    // while the dialog's fields exist. The optional after step runs once the new text is stored,
    // which lets the total be worked out from it.
    const auto textRow = [&](const std::string& label, std::string& value, bool enabled, bool numeric = false,
                             std::function<void()> after = {}, const std::string& help = {}) {
        auto* field = new AppTextField({.numeric = numeric, .enabled = enabled, .onChanged = [&value, after](const QString& t) {
            value = t.toStdString();
            if (after) after();
        }});
        field->setText(qs(value));
        rows->addWidget(new LabeledField(label, field, kContractLabelWidth, help));
    };
    const auto dateRow = [&](const std::string& label, std::string& value, bool enabled) {
        rows->addWidget(new LabeledField(label, new DateTextField(qs(value), [&value](const QString& t) { value = t.toStdString(); }, enabled),
                                         kContractLabelWidth));
    };
    if (!state_.isDraft())
        rows->addWidget(new HintNote("العقد الساري لا يُعدَّل كما وُقِّع — لتغيير أجره أو وظيفته استعمل «تجديد / ملحق». ويُعدَّل هنا رقمُ قوى وحالتُه وتاريخُ التوقيع.",
                                     QColor(kContractAmber)));
    // The callback checks the flag as well as the control being disabled, so a change reported for
    // a locked contract is not written.
    auto* kind = new DropdownField(dropdownItemsFromPairs(contractKindLabels()), QVariant(qs(c.kind)), [this, terms](std::optional<QVariant> v) {
        if (terms && v) state_.contract().kind = v->toString().toStdString();
    });
    kind->setEnabled(terms);
    rows->addWidget(new LabeledField("نوع العقد", kind, kContractLabelWidth));
    dateRow("تاريخ البداية", typed.start, terms);
    dateRow("تاريخ النهاية", typed.end, terms);
    textRow("أيام التجربة", typed.probation, terms, true, {}, "حدّها 180 يوماً مع التمديد (المادة 53) — والإنهاء فيها بلا مكافأة ولا إشعار");
    auto* job = idPickerField("الوظيفة", c.job_id, lookups_.jobs, [this, terms](std::optional<std::int64_t> id) {
        if (terms) state_.contract().job_id = id;
    }, true, {}, nullptr, kContractLabelWidth, true);
    job->setEnabled(terms);
    rows->addWidget(job);
    textRow("مكان العمل", typed.location, terms);
    textRow("ساعات العمل الأسبوعية", typed.hours, terms, true, {}, "48 ساعة حدّاً (المادة 98)");
    textRow("أيام الإجازة السنوية", typed.leave, terms, true, {}, "21 يوماً حدّاً أدنى، و30 بعد خمس سنوات متصلة");
    textRow("إشعار العامل (يوم)", typed.noticeEmp, terms, true);
    textRow("إشعار صاحب العمل (يوم)", typed.noticeEr, terms, true);
    // Without the right to see pay these rows are not built at all, so no amount reaches the
    // screen and the pay strings are not touched by the form.
    if (state_.showsPay()) {
        // The pay rows come before the label that shows the total, so total_ may still be null
        // when a field reports a change. The direct call after the label is created fills it for
        // the first time.
        const auto refreshTotal = [this] {
            if (total_) total_->setText(trq("إجمالي الأجر الشهري") + QStringLiteral(": ") + qs(state_.totalText()));
        };
        textRow("الأجر الأساسي", typed.basic, terms, true, refreshTotal);
        textRow("بدل السكن", typed.housing, terms, true, refreshTotal);
        // The checkbox is not given the flag, so the test inside the callback is what keeps
        // housing_kind unchanged when the terms are locked. The transport box works the same way.
        rows->addWidget(new LabeledField("", new LabeledCheckbox(c.housing_kind, "سكنٌ عينيّ يوفّره صاحب العمل", [this, terms](bool on) {
            if (terms) state_.contract().housing_kind = on;
        }), kContractLabelWidth));
        textRow("بدل النقل", typed.transport, terms, true, refreshTotal);
        rows->addWidget(new LabeledField("", new LabeledCheckbox(c.transport_kind, "نقلٌ عينيّ", [this, terms](bool on) {
            if (terms) state_.contract().transport_kind = on;
        }), kContractLabelWidth));
        textRow("بدلات أخرى", typed.other, terms, true, refreshTotal);
        total_ = new QLabel;
        total_->setObjectName(QStringLiteral("contract-total"));
        total_->setStyleSheet(QStringLiteral("font-weight:700; color:%1;").arg(accent_.name()));
        rows->addWidget(total_);
        refreshTotal();
    }
    textRow("رقم العقد في قوى", typed.qiwaNo, qiwa);
    const std::string qiwaCode = ContractEditorState::qiwaStatusChoice(c);
    auto* qiwaStatus = new DropdownField(dropdownItemsFromPairs(qiwaStatusLabels()), QVariant(qs(qiwaCode)), [this, qiwa](std::optional<QVariant> v) {
        if (!qiwa) return;
        // No choice and an empty code both end as nullopt, so a missing status is stored as absent
        // and not as an empty string. Any other code is stored as it is.
        const std::string code = v ? v->toString().toStdString() : "";
        state_.contract().qiwa_status = code.empty() ? std::nullopt : std::optional<std::string>(code);
    });
    qiwaStatus->setEnabled(qiwa);
    rows->addWidget(new LabeledField("حالته في قوى", qiwaStatus, kContractLabelWidth,
                                     "منذ 15 أبريل 2026 لا يُحسب في نطاقات إلا السعوديُّ الموثَّقُ عقدُه في قوى"));
    dateRow("تاريخ التوقيع", typed.signedAt, qiwa);
    textRow("بنود إضافية", typed.terms, terms);
    textRow("ملاحظات", typed.notes, qiwa);
    rows->addStretch(1);
    auto* scroll = new ScrollArea(content, true);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumSize(640, 540);
    outer->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(trq("إغلاق"));
    close->setFlat(true);
    // Closing rejects the dialog, so the accepted handler in ContractsTab does not run and the
    // list is not reloaded.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    // The button exists only when saving is offered, which is why save() tests save_ before using
    // it.
    if (state_.showsSave()) {
        save_ = new QPushButton(trq("حفظ"));
        save_->setObjectName(QStringLiteral("contract-save"));
        save_->setStyleSheet(filledButtonStyle(accent_));
        connect(save_, &QPushButton::clicked, this, [this] { save(); });
        buttons->addWidget(save_);
    }
    outer->addLayout(buttons);
}

// beginSave() must agree before anything is sent, and finishSave() is called when the answer
// comes, whether it succeeded or not; the button is disabled for the same stretch. The contract is
// taken from state_ before the work starts, so the worker has its own copy and never reads the
// form.
void ContractEditor::save() {
    if (!state_.showsSave() || !state_.beginSave()) return;
    if (save_) save_->setEnabled(false);
    const HrContext context = context_;
    EmploymentContract contract = state_.contractToSave();
    QPointer<ContractEditor> self(this);
    runWithSnack(this, [context, contract]() mutable { return ContractEditorState::save(context, contract); }, {},
                 std::function<void(std::optional<std::int64_t>)>([self](std::optional<std::int64_t> id) {
                     if (!self) return;
                     self->state_.finishSave();
                     if (self->save_) self->save_->setEnabled(true);
                     if (!id) return;  // the message is shown; what was typed stays
                     // Must come before accept(), because the accepted handler in ContractsTab
                     // reads savedId() to decide whether to reload and what to select.
                     self->savedId_ = id;
                     self->accept();
                 }));
}

// ---- Date prompt ----

PromptDateDriver setPromptDateDriver(PromptDateDriver driver) {
    // The previous driver is handed back so that the caller can restore it later. Passing an empty
    // driver returns the prompt to running its own dialog.
    PromptDateDriver old = std::move(promptDateDriver());
    promptDateDriver() = std::move(driver);
    return old;
}

// Shows a small date form and waits for the answer, starting from the given date or from today.
// Cancelling returns nullopt. The dialog and answer live on the stack, so the button's callback
// may refer to them only because the dialog finishes before this method returns.
std::optional<std::string> promptDateDialog(QWidget* context, const std::string& title, std::optional<std::string> initial,
                                            std::optional<std::string> hint) {
    QDialog dialog(context);
    dialog.setWindowTitle(trq(title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* content = new QWidget;
    content->setFixedWidth(360);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* field = new DateTextField(qs(initial.value_or(todayIsoDate())), {});
    field->setObjectName(QStringLiteral("prompt-date"));
    rows->addWidget(new LabeledField("التاريخ", field, 120));
    if (hint) rows->addWidget(new HintNote(*hint));
    layout->addWidget(content);
    std::optional<std::string> answer;
    const DialogButtonRow buttons = dialogButtonRow(&dialog, "إلغاء الأمر", "موافق");
    layout->addLayout(buttons.layout);
    // "موافق" closes only on a readable date.
    QObject::disconnect(buttons.accept, nullptr, &dialog, nullptr);
    // The text is read again on each press. An unreadable date leaves answer empty and shows a
    // toast while the dialog stays open; a readable one is stored in the form readPromptedDate()
    // gives it.
    QObject::connect(buttons.accept, &QPushButton::clicked, &dialog, [&dialog, field, &answer] {
        answer = readPromptedDate(field->field()->text().toStdString());
        if (!answer) {
            showToast(&dialog, "التاريخ غير صحيح", true);
            return;
        }
        dialog.accept();
    });
    // A driver stands in for exec(), and its return value counts as acceptance. The date is stored
    // only by the accept button's callback, so a driver that returns true without pressing that
    // button yields nullopt.
    const bool accepted = promptDateDriver() ? promptDateDriver()(&dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted) return std::nullopt;
    return answer;
}

// ---- Printed contract ----

PrintableReport contractReport(const EmploymentContract& c, const Employee& e, const HrLookups& lookups, bool maySeePay) {
    // Builds the report from the data alone, without widgets or services. Facts are added in a
    // fixed order: some optional ones, such as the workplace and the end date, are dropped when
    // missing, while the id number and the job go through textOrDash() and keep their line.
    PrintableReport report;
    report.title = "عقد عمل";
    report.subtitle = c.doc_no.empty() ? std::string("مسودة") : "رقم العقد " + c.doc_no;
    auto& facts = report.facts;
    facts.emplace_back("الطرف الثاني (العامل)", e.name);
    // A name made only of spaces counts as missing, but a real one is printed as stored, without
    // trimming.
    if (e.name_en && !utf8::trim(*e.name_en).empty()) facts.emplace_back("Name", *e.name_en);
    facts.emplace_back(codeLabel(idKindLabels(), e.id_type), textOrDash(e.id_number));
    facts.emplace_back("الجنسية", isSaudiEmployee(e) ? std::string("سعودي") : e.nationality);
    facts.emplace_back("الوظيفة", textOrDash(nameOf(lookups.jobs, c.job_id)));
    if (c.location && !c.location->empty()) facts.emplace_back("مكان العمل", *c.location);
    facts.emplace_back("نوع العقد", codeLabel(contractKindLabels(), c.kind));
    facts.emplace_back("تاريخ البداية", c.start_date);
    if (c.end_date) facts.emplace_back("تاريخ النهاية", *c.end_date);
    // The period and its extension are printed as one figure: 90 days extended by 60 appear as
    // 150. Only a sum of zero prints the wording for no probation.
    const std::int64_t probation = c.probation_days + c.probation_ext;
    facts.emplace_back("الفترة التجريبية", probation == 0 ? std::string("لا يوجد") : std::to_string(probation) + " يوماً");
    facts.emplace_back("ساعات العمل الأسبوعية", formatNumberTrimmed(c.week_hours));
    facts.emplace_back("الإجازة السنوية", std::to_string(c.leave_days) + " يوماً");
    facts.emplace_back("مدة الإشعار", "العامل " + std::to_string(c.notice_emp) + " يوماً — صاحب العمل " + std::to_string(c.notice_er) + " يوماً");
    if (c.signed_at && !c.signed_at->empty()) facts.emplace_back("تاريخ التوقيع", *c.signed_at);
    facts.emplace_back("صفة النسخة", "نسخة داخلية للمنشأة — العقد الموثَّق هو المسجّل في منصة قوى");
    // Without the right to see pay the columns, rows, totals and amount in words are all left
    // unset, so any new pay figure belongs inside this block.
    if (maySeePay) {
        report.columns = {"بند الأجر", "المبلغ الشهري", "ملاحظة"};
        if (c.basic != 0) report.rows.push_back({"الأجر الأساسي", formatAmount(c.basic), ""});
        // An allowance in kind gets its row even at zero, since the note is what matters: housing
        // of 0 with housing_kind set prints the zero amount beside the in-kind note. With both
        // unset the row is dropped. Basic pay and other allowances depend on the amount alone.
        if (c.housing != 0 || c.housing_kind) report.rows.push_back({"بدل السكن", formatAmount(c.housing), c.housing_kind ? "عيني" : ""});
        if (c.transport != 0 || c.transport_kind)
            report.rows.push_back({"بدل النقل", formatAmount(c.transport), c.transport_kind ? "عيني" : ""});
        if (c.other != 0) report.rows.push_back({"بدلات أخرى", formatAmount(c.other), ""});
        report.totalsRow = {"الإجمالي", formatAmount(c.total()), ""};
        // The totals row is printed even at zero, but the amount in words is set only for a total
        // above zero.
        if (c.total() > 0) report.amountInWords = c.total();
    }
    if (c.terms && !utf8::trim(*c.terms).empty()) report.note = std::string(utf8::trim(*c.terms));
    report.signatures = {"الطرف الأول (صاحب العمل)", "الطرف الثاني (العامل)"};
    return report;
}

void printContract(QWidget* context, const EmploymentContract& contract, const Employee& employee, const HrLookups& lookups,
                   bool maySeePay, const HrContext& hr) {
    ReportPrintEnv env;
    // When there are no current settings, env keeps its defaults and the contract is still sent to
    // print.
    if (auto settings = hr.currentSettings()) env.settings = settings;
    printReport(context, contractReport(contract, employee, lookups, maySeePay), env);
}

}  // namespace tesvar
