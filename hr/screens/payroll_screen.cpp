/*
 * Draws the payroll screen from state_ and turns its clicks into payroll service calls. Reads go
 * through reload and changes through act, and both finish in rebuild, which discards the whole
 * widget tree and builds it anew instead of patching it. The strip buttons reach press by label,
 * and press either calls act directly or opens a dialog whose accept handler does. The post, pay
 * and employee dialogs need a selected run and copy it when they are built, so what the user
 * accepts applies to the run they opened even if the selection has moved since.
 */
#include "hr/screens/payroll_screen.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/sentence.h"
#include "core/text/translation.h"
#include "hr/adjustments/pay_adjustments.h"
#include "printing/screens/print_preview_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// On its first show a form dialog puts the focus on its first field, or on its primary button when it has
// none: the button box orders its buttons by the platform's layout, and the focus went to «إلغاء».
class FirstFieldFocus : public QObject {
public:
    // Being a child of the dialog, the filter is deleted with it and needs no other owner. The
    // form and the button are only borrowed and belong to the same dialog.
    FirstFieldFocus(QDialog* dialog, QFormLayout* form, QPushButton* primary) : QObject(dialog), form_(form), primary_(primary) {
        dialog->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !done_) {
            // Set before the search so that a later show of the same dialog leaves the focus where
            // the user had put it.
            done_ = true;
            QWidget* first = nullptr;
            // Goes down the rows and looks only at field and spanning cells, so the row captions
            // are passed over. In the pay dialog row 0 holds a plain amount label, which takes no
            // focus, so the account box in row 1 gets it.
            for (int row = 0; row < form_->rowCount() && !first; ++row)
                for (const QFormLayout::ItemRole role : {QFormLayout::FieldRole, QFormLayout::SpanningRole})
                    if (QLayoutItem* item = form_->itemAt(row, role); item && item->widget() && !first) first = focusable(item->widget());
            (first ? first : static_cast<QWidget*>(primary_))->setFocus(Qt::OtherFocusReason);
        }
        // The event is only observed: the base class returns false, so the dialog still handles
        // its own show.
        return QObject::eventFilter(watched, event);
    }

private:
    static QWidget* focusable(QWidget* widget) {
        // isHidden asks whether the widget itself was hidden, not whether it is on screen yet. The
        // Tab bit rules out labels and widgets that take focus by click alone.
        const auto takes = [](const QWidget* w) { return w->isEnabled() && !w->isHidden() && (w->focusPolicy() & Qt::TabFocus); };
        if (takes(widget)) return widget;
        // A field may be a container, so its descendants are tried when the container itself takes
        // no focus.
        for (QWidget* child : widget->findChildren<QWidget*>())
            if (takes(child)) return child;
        return nullptr;
    }
    QFormLayout* form_;
    QPushButton* primary_;
    bool done_ = false;
};

// Builds the frame that the new-run, post and pay dialogs share, and hands the form and the button
// box back through the pointers. Only the reject side is wired here: each caller must connect
// accepted itself and call accept() there, otherwise the save button does nothing.
QDialog* payrollFormDialog(QWidget* parent, const std::string& title, QFormLayout** form, QDialogButtonBox** buttons,
                           const std::string& saveLabel) {
    auto* dialog = new QDialog(parent);
    // Callers open the dialog and keep no pointer to it, so it has to delete itself on closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(trq(title));
    auto* column = new QVBoxLayout(dialog);
    *form = new QFormLayout;
    // The form layout takes its place in the column while still empty, so rows that callers add
    // later appear above the buttons.
    column->addLayout(*form);
    *buttons = new QDialogButtonBox;
    QPushButton* save = (*buttons)->addButton(trq(saveLabel), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("payroll-dialog-save"));
    save->setDefault(true);
    (*buttons)->addButton(trq("إلغاء"), QDialogButtonBox::RejectRole);
    new FirstFieldFocus(dialog, *form, save);
    QObject::connect(*buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(*buttons);
    return dialog;
}

// Makes a read-only table with one row per entry and, when totals is not empty, one more bold row
// at the end. Three rows with totals give four table rows, the totals at index 3. Headers are
// translated here but cells are shown as given, so a caller must translate cell text first. The
// table has no parent until the caller puts it in a layout.
QTableWidget* payrollTable(const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows,
                           const std::vector<std::string>& totals) {
    auto* table = new QTableWidget(static_cast<int>(rows.size() + (totals.empty() ? 0 : 1)), static_cast<int>(columns.size()));
    QStringList headers;
    for (const std::string& c : columns) headers << trq(c);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) table->setItem(r, c, new QTableWidgetItem(qs(rows[r][c])));
    if (!totals.empty()) {
        const int r = static_cast<int>(rows.size());
        for (int c = 0; c < static_cast<int>(totals.size()); ++c) {
            auto* item = new QTableWidgetItem(qs(totals[c]));
            // Starts from the item's own font so that only the weight changes.
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            table->setItem(r, c, item);
        }
    }
    return table;
}

}  // namespace

// The layout must exist before reload, because reload ends in rebuild, which empties and fills it.
PayrollScreen::PayrollScreen(HrContext context, QWidget* parent)
    : QWidget(parent), state_(std::move(context)), accent_(qs(moduleColorText(AppModule::hr))) {
    setObjectName(QStringLiteral("payroll-screen"));
    layout_ = new QVBoxLayout(this);
    reload();
}

// Keeps the text as well as showing it, so lastToast() can still be read after the toast has gone.
void PayrollScreen::toast(const std::string& text, bool error) {
    lastToast_ = text;
    showToast(this, text, error);
}

// A function given to setConfirm answers in place of the modal dialog, so the flows that ask a
// question can run without a user.
bool PayrollScreen::confirm(const std::string& question) { return confirm_ ? confirm_(question) : confirmDialog(this, question); }

// A failed load is reported and the screen is still redrawn, from whatever the state holds at that
// point, so the exception never leaves this method.
void PayrollScreen::reload(std::optional<std::int64_t> runId) {
    try {
        state_.load(runId);
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
    }
    rebuild();
}

// The path for every change to a run. The action receives the service and returns a run id or
// nothing: creating a run returns the new id, the other actions return nothing. The outcome
// decides whether a toast appears and whether it is styled as an error. Both rebuilds replace the
// buttons, so callers must not hold on to widgets of the screen across this call.
void PayrollScreen::act(const std::function<std::optional<std::int64_t>(const PayrollService&)>& action,
                        const std::optional<std::string>& success) {
    rebuild();  // the buttons show busy while the action runs
    const PayrollActionOutcome outcome = state_.runPayrollAction(action, success);
    if (outcome.text) toast(*outcome.text, !outcome.ok);
    rebuild();
}

void PayrollScreen::rebuild() {
    // Widgets go through deleteLater because rebuild often runs inside a signal of one of them,
    // such as a strip button's click or the list's itemClicked. Deleting the sender at once would
    // destroy it, and the label its handler holds, while still in use. The layout item is not a
    // QObject and is deleted directly.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // Without the right to see salaries nothing below is built, so no list, table or button exists
    // on the screen.
    if (!state_.maySee()) {
        layout_->addWidget(new EmptyStateView(std::string(kPayrollNeedsSalaryRight), "lock"));
        return;
    }
    auto* panes = new QWidget;
    auto* row = new QHBoxLayout(panes);

    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("payroll-runs"));
    for (const PayrollRun& r : state_.runs()) {
        auto* item = new QListWidgetItem(qs(PayrollScreenState::runTitle(r) + "\n" + tesvar::tr(state_.branchName(r.branch_id)) + " · " +
                                            std::to_string(r.n) + " · " + formatAmount(r.net_sum) + "   " +
                                            tesvar::tr(payrollRunStatusLabel(r.status))));
        // The id travels with the item, so a click finds its run without depending on the position
        // in the list.
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(r.id));
        list->addItem(item);
        // Each rebuild makes a new list, so the highlight is restored by id. This does not load
        // the run again, since itemClicked fires only for mouse clicks and not for setCurrentItem.
        if (state_.selected() && state_.selected()->id == r.id) list->setCurrentItem(item);
    }
    connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { reload(item->data(Qt::UserRole).toLongLong()); });
    std::vector<QWidget*> trailing;
    if (state_.mayCreate()) {
        auto* add = new QPushButton(trq("مسير"));
        add->setObjectName(QStringLiteral("payroll-new-run"));
        add->setEnabled(!state_.busy());
        // open() shows the dialog window-modally and returns at once; the work happens later in
        // the accept handler.
        connect(add, &QPushButton::clicked, this, [this] { newRunDialog()->open(); });
        trailing.push_back(add);
    }
    QWidget* listContent = state_.runs().empty() ? static_cast<QWidget*>(new EmptyStateView("لا مسيرات بعد", "inbox")) : list;
    // The unused list was never placed in a layout and has no parent, so nothing else would free
    // it.
    if (state_.runs().empty()) delete list;
    auto* runsCard = new SectionCard("المسيرات", listContent, accent_, trailing);
    runsCard->setFixedWidth(330);
    row->addWidget(runsCard);

    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    if (!state_.selected()) {
        column->addWidget(new EmptyStateView("اختر مسيراً أو أعدّ مسيراً جديداً", "inbox"));
    } else {
        const PayrollRun& sr = *state_.selected();
        // The number, month and dates keep their own order between the Arabic words ("2026-12" and not "12-2026").
        const bool rightToLeft = uiLanguage() != "en";
        const auto inLine = [rightToLeft](const std::string& value) { return isolateInSentence(value, rightToLeft); };
        QLabel* header = kitLabel(LabelRole::heading,
                                  qs(tesvar::tr("مسير") + " " + inLine(sr.doc_no) + " — " + inLine(sr.period) + " (" +
                                     inLine(sr.from_date) + " … " + inLine(sr.to_date) + ") — " +
                                     tesvar::tr(payrollRunStatusLabel(sr.status))),
                                  accent_);
        header->setObjectName(QStringLiteral("payroll-run-header"));
        column->addWidget(header);
        auto* strip = new QHBoxLayout;
        // The button shows the translated label, while the object name and press receive the label
        // as the state gives it. That label acts as the key, so a wording changed in the state
        // must be changed in press too: an unknown label matches no branch and nothing happens.
        for (const PayrollRunButton& b : state_.buttons()) {
            auto* button = new QPushButton(trq(b.label));
            button->setObjectName(qs("payroll-action-" + b.label));
            button->setEnabled(b.enabled);
            connect(button, &QPushButton::clicked, this, [this, label = b.label] { press(label); });
            strip->addWidget(button);
        }
        strip->addStretch();
        column->addLayout(strip);
        auto* table = payrollTable(PayrollScreenState::columns(), state_.rows(), state_.totalsRow());
        table->setObjectName(QStringLiteral("payroll-run-employees"));
        // The table row is used as an index into employees(), so the state's rows must keep the
        // same order as its employees. The bound also screens out the totals row: with three
        // employees a click on row 3 is ignored.
        connect(table, &QTableWidget::cellClicked, this, [this](int r, int) {
            if (r >= 0 && r < static_cast<int>(state_.employees().size())) employeeLinesDialog(state_.employees()[r])->open();
        });
        column->addWidget(table, 1);
    }
    row->addWidget(pane, 1);
    layout_->addWidget(panes);
}

void PayrollScreen::press(const std::string& label) {
    if (!state_.selected()) return;
    // Taken as a copy because act hands control to the state, which can replace the selected run
    // while the id and number are still needed.
    const PayrollRun run = *state_.selected();
    const std::optional<std::int64_t> user = state_.context().userId;
    if (label == "إعادة الحساب") {
        act([id = run.id](const PayrollService& s) { s.recomputeRun(id); return std::optional<std::int64_t>(); }, "أُعيد الحساب");
    } else if (label == "فحص") {
        checksDialog()->open();
    } else if (label == "اعتماد") {
        // The question is fetched before anything changes. If fetching it throws, the approval
        // stops with an error toast; if there is no question, the approval goes ahead without
        // asking.
        std::optional<std::string> absences;
        try {
            absences = state_.absenceApprovalQuestion();
        } catch (const std::exception& e) {
            return toast(errorMessageText(e), true);
        }
        if (absences && !confirm(*absences)) return;
        act([id = run.id, user](const PayrollService& s) { s.approveRun(id, user); return std::optional<std::int64_t>(); }, "اعتُمد");
    } else if (label == "حذف المسير") {
        if (!confirm("حذف المسير " + run.doc_no + "؟")) return;
        act([id = run.id](const PayrollService& s) { s.deleteRun(id); return std::optional<std::int64_t>(); }, std::nullopt);
        // The last redraw inside act came before the selection was cleared, so a second one is
        // needed to show the empty pane.
        state_.clearSelection();
        rebuild();
    } else if (label == "إرجاع للمسودة") {
        act([id = run.id](const PayrollService& s) { s.returnRunToDraft(id); return std::optional<std::int64_t>(); }, std::nullopt);
    } else if (label == "ترحيل") {
        postDialog()->open();
    } else if (label == "صرف") {
        payDialog()->open();
    } else if (label == "إلغاء الترحيل") {
        if (!confirm("إلغاء ترحيل " + run.doc_no + "؟ يُحذف قيدُه وتعود أقساطُه وحضورُه.")) return;
        act([id = run.id](const PayrollService& s) { s.unpostRun(id); return std::optional<std::int64_t>(); }, "أُلغي الترحيل");
    } else if (label == "إلغاء الصرف") {
        if (!confirm("إلغاء صرف " + run.doc_no + "؟ تُحذف سنداتُ صرف رواتبه.")) return;
        act([id = run.id](const PayrollService& s) { s.unpayRun(id); return std::optional<std::int64_t>(); }, "أُلغي الصرف");
    } else if (label == "المسير") {
        printRunSheet();
    } else if (label == "الكشوف") {
        openPayslipsPreview();
    } else if (label == "ملف مدد") {
        exportMudadFile();
    }
}

QDialog* PayrollScreen::newRunDialog() {
    QFormLayout* form = nullptr;
    QDialogButtonBox* buttons = nullptr;
    QDialog* dialog = payrollFormDialog(this, "مسير رواتب جديد", &form, &buttons, "إعداد");
    dialog->setObjectName(QStringLiteral("payroll-new-run-dialog"));
    auto* month = new QComboBox;
    month->setObjectName(QStringLiteral("payroll-month"));
    const std::vector<std::string> choices = recentPeriodChoices(state_.context().today());
    for (const std::string& c : choices) month->addItem(qs(c));
    // The second choice is preselected when there is one; with a single choice the box stays on
    // it.
    if (choices.size() > 1) month->setCurrentIndex(1);
    auto* branch = new QComboBox;
    branch->setObjectName(QStringLiteral("payroll-branch"));
    // The first entry carries an invalid QVariant, which the accept handler turns into nullopt,
    // meaning all branches. Real branches carry their id.
    branch->addItem(QString(), QVariant());
    for (const auto& [id, name] : loadHrLookups(state_.context()).branches) branch->addItem(qs(name), QVariant::fromValue<qlonglong>(id));
    branch->setToolTip(trq("فارغٌ = كل الفروع"));
    auto* note = new QLineEdit;
    note->setObjectName(QStringLiteral("payroll-note"));
    form->addRow(trq("الشهر"), month);
    form->addRow(trq("الفرع"), branch);
    form->addRow(trq("ملاحظة"), note);
    auto* explain = new QLabel(trq("يُحسب لكلّ موظفٍ ساري العقد: بنودُ أجره بأيّامه، والغيابُ والتأخيرُ والإجازاتُ بلا أجر والمرضيّةُ بشرائحها، "
                                   "والإضافيُّ المعتمد، ومؤثّراتُ الشهر، وقسطُ السلفة، والتأمينات. ومن له مسيرٌ في الشهر نفسِه لا يُكرَّر."));
    explain->setWordWrap(true);
    form->addRow(explain);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, month, branch, note] {
        // Every field is read before accept(), because the dialog deletes itself once closed.
        const std::string period = month->currentText().toStdString();
        const std::optional<std::int64_t> branchId =
            branch->currentData().isValid() ? std::optional<std::int64_t>(branch->currentData().toLongLong()) : std::nullopt;
        const std::string typed = note->text().toStdString();
        dialog->accept();
        // The action reaches act as a const std::function and cannot write to its own captures, so
        // the count comes back through a shared value. It stays 0 if createRun throws.
        auto excludedCount = std::make_shared<std::size_t>(0);
        act([branchId, typed, period, excludedCount](const PayrollService& s) {
                const auto [id, excluded] = s.createRun(branchId, typed, period);
                *excludedCount = excluded.size();
                return std::optional<std::int64_t>(id);
            },
            std::nullopt);
        // Comes after act, so this notice is the one lastToast() holds when employees were left
        // out.
        if (*excludedCount > 0) toast("استُثني " + std::to_string(*excludedCount) + " لهم مسيرٌ في الشهر نفسِه", false);
    });
    return dialog;
}

QDialog* PayrollScreen::checksDialog() {
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("payroll-checks"));
    dialog->setWindowTitle(trq("فحص المسير"));
    dialog->setMinimumWidth(560);
    auto* column = new QVBoxLayout(dialog);
    std::vector<PayrollCheckIssue> issues;
    try {
        if (state_.selected()) {
            // These are called on the service directly and not through act, so opening the checks
            // does not redraw the screen.
            issues = state_.service().checkPayrollRun(state_.selected()->id);
            // The absences the run deducts follow the findings: days a schedule marked absent are seen before
            // they are paid out.
            for (PayrollCheckIssue& w : state_.service().absenceDeductionWarnings(state_.selected()->id)) issues.push_back(std::move(w));
        }
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
    }
    if (issues.empty()) {
        column->addWidget(new EmptyStateView("لا ملاحظات — المسير جاهز للاعتماد", "inbox"));
    } else {
        auto* list = new QListWidget;
        list->setObjectName(QStringLiteral("payroll-check-list"));
        for (const PayrollCheckIssue& i : issues) {
            // Blocking findings get the stop sign and red, the others the warning sign and amber.
            // Only the message is translated; the employee's name is shown as it is.
            auto* item = new QListWidgetItem(qs((i.blocking ? "⛔ " : "⚠ ") + i.employee + "\n") + trq(i.message));
            item->setForeground(QColor(i.blocking ? "#9A3B2E" : "#8A6A1F"));
            list->addItem(item);
        }
        column->addWidget(list);
    }
    auto* close = new QPushButton(trq("إغلاق"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    column->addWidget(close);
    return dialog;
}

// Needs a selected run, since the selection is dereferenced without a test; press makes sure of it
// first. The entry date starts at the last day of the run and is handed to postRun as typed,
// without a check here.
QDialog* PayrollScreen::postDialog() {
    const PayrollRun run = *state_.selected();
    QFormLayout* form = nullptr;
    QDialogButtonBox* buttons = nullptr;
    QDialog* dialog = payrollFormDialog(this, "ترحيل المسير " + run.doc_no, &form, &buttons, "ترحيل");
    dialog->setObjectName(QStringLiteral("payroll-post-dialog"));
    auto* date = new QLineEdit(qs(run.to_date));
    date->setObjectName(QStringLiteral("payroll-date"));
    form->addRow(trq("تاريخ القيد"), date);
    auto* explain = new QLabel(trq("مدينٌ مصروفُ الرواتب ومصروفُ التأمينات، دائنٌ التأميناتُ المستحقّة وحسابُ كلّ موظفٍ باستحقاقه. "
                                   "وتُعلَّم أقساطُ السلف مسدَّدةً، ويُقفل حضورُ الشهر."));
    explain->setWordWrap(true);
    form->addRow(explain);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, date, run] {
        const std::string typed = date->text().toStdString();
        const std::optional<std::int64_t> user = state_.context().userId;
        dialog->accept();
        act([run, typed, user](const PayrollService& s) { s.postRun(run.id, run.branch_id, typed, user); return std::optional<std::int64_t>(); },
            "رُحّل المسير");
    });
    return dialog;
}

// Needs a selected run, like the post dialog.
QDialog* PayrollScreen::payDialog() {
    const PayrollRun run = *state_.selected();
    QFormLayout* form = nullptr;
    QDialogButtonBox* buttons = nullptr;
    QDialog* dialog = payrollFormDialog(this, "صرف رواتب " + isolateInSentence(run.period, true), &form, &buttons, "صرف");
    dialog->setObjectName(QStringLiteral("payroll-pay-dialog"));
    // Only employees with a positive net count, and a negative net does not reduce the sum: nets
    // of 5,000, -200 and 3,000 give 8,000, not 7,800. Adding in halalas keeps the fractions exact.
    // The label and the cash warning both use this figure.
    Halalas positive = 0;
    for (const PayrollEmployee& e : state_.employees())
        if (toHalalas(e.net) > 0) positive += toHalalas(e.net);
    auto* amount = new QLabel(qs(formatAmount(fromHalalas(positive))));
    amount->setStyleSheet(QStringLiteral("font-weight:700;"));
    auto* account = new QComboBox;
    account->setObjectName(QStringLiteral("payroll-cash-account"));
    for (const auto& [id, name] : state_.service().payrollCashAccounts()) account->addItem(qs(name), QVariant::fromValue<qlonglong>(id));
    auto* date = new QLineEdit(qs(state_.context().today()));
    date->setObjectName(QStringLiteral("payroll-date"));
    form->addRow(trq("المبلغ"), amount);
    form->addRow(trq("من الصندوق أو البنك"), account);
    form->addRow(trq("التاريخ"), date);
    // A box that the salaries would take below zero says so before anything is paid.
    auto* shortfall = new QLabel;
    shortfall->setObjectName(QStringLiteral("payroll-cash-warning"));
    shortfall->setWordWrap(true);
    shortfall->setStyleSheet(QStringLiteral("color: #B3261E;"));
    form->addRow(shortfall);
    // Gives no warning when no account is chosen and also when the balance cannot be read, so a
    // failed read does not hold up the payment.
    const auto warningFor = [this, positive](const QVariant& chosen) -> std::optional<std::string> {
        if (!chosen.isValid()) return std::nullopt;
        try {
            return payrollCashWarning(state_.service().cashAccountBalance(chosen.toLongLong()), fromHalalas(positive));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    const auto refreshWarning = [shortfall, account, warningFor] {
        const auto text = warningFor(account->currentData());
        shortfall->setText(text ? trq(*text) : QString());
        shortfall->setVisible(text.has_value());
    };
    // The account box was filled before the signal below is connected, so the first account needs
    // this explicit call.
    refreshWarning();
    connect(account, &QComboBox::currentIndexChanged, dialog, refreshWarning);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, account, date, run, warningFor] {
        const QVariant chosen = account->currentData();
        const std::string typed = date->text().toStdString();
        const std::optional<std::int64_t> user = state_.context().userId;
        // The balance is read again at this moment, since it may have changed after the warning
        // was shown. The question comes before accept(), so answering no keeps the dialog open
        // with its values and another account can be picked.
        if (const auto warning = warningFor(chosen); warning && !confirm(*warning + " — أتابع الصرف؟")) return;
        dialog->accept();
        if (!chosen.isValid()) return;
        act([run, id = chosen.toLongLong(), typed, user](const PayrollService& s) {
                s.payRun(run.id, run.branch_id, id, typed, user);
                return std::optional<std::int64_t>();
            },
            "صُرفت الرواتب — سند صرفٍ لكلّ موظف");
    });
    return dialog;
}

// Needs a selected run. The employee comes as a reference into the state's list, which a reload
// can replace, so the button handlers keep their own copies.
QDialog* PayrollScreen::employeeLinesDialog(const PayrollEmployee& employee) {
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("payroll-employee-lines"));
    dialog->setWindowTitle(qs(employee.code + " — " + employee.name));
    dialog->setMinimumWidth(520);
    auto* column = new QVBoxLayout(dialog);
    std::vector<std::vector<std::string>> rows;
    // A quantity of 0 is shown as an empty cell, so a line with only an amount does not read as
    // "0".
    for (const PayrollLine& l : employee.lines)
        rows.push_back({l.name, PayrollScreenState::lineKindLabel(l),
                        l.qty == 0 ? std::string() : formatNumberTrimmed(l.qty), formatAmount(l.amount)});
    for (auto& r : rows) r[1] = tesvar::tr(r[1]);
    auto* table = payrollTable({"البند", "النوع", "الكمية", "المبلغ"}, rows, {});
    // The rows were built one per line in the same order, so the index fits both; column 3 is the
    // amount.
    for (int r = 0; r < static_cast<int>(employee.lines.size()); ++r)
        if (PayrollScreenState::lineIsDeduction(employee.lines[r])) table->item(r, 3)->setForeground(QColor("#9A3B2E"));
    column->addWidget(table);
    auto* strip = new QHBoxLayout;
    const PayrollRun run = *state_.selected();
    if (state_.mayRemoveEmployee(run)) {
        auto* remove = new QPushButton(trq("إخراج من المسير"));
        remove->setObjectName(QStringLiteral("payroll-remove-employee"));
        connect(remove, &QPushButton::clicked, this, [this, dialog, run, employee] {
            // The dialog closes before the question is asked, so answering no leaves the run
            // unchanged but does not bring the dialog back.
            dialog->close();
            if (!confirm("إخراج " + employee.name + " من المسير؟")) return;
            act([run, id = employee.employee_id](const PayrollService& s) { s.removeRunEmployee(run.id, id); return std::optional<std::int64_t>(); },
                std::nullopt);
        });
        strip->addWidget(remove);
    }
    auto* print = new QPushButton(trq("طباعة الكشف"));
    // Only the id is kept, and the payslip is then made from the employee the state holds at the
    // time of printing.
    connect(print, &QPushButton::clicked, this, [this, dialog, id = employee.employee_id] {
        dialog->close();
        openPayslipsPreview(id);
    });
    strip->addWidget(print);
    auto* close = new QPushButton(trq("إغلاق"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    strip->addWidget(close);
    column->addLayout(strip);
    return dialog;
}

// Returns null when no run is selected. The settings are set only if the context has them,
// otherwise the print environment keeps its defaults.
PrintPreviewDialog* PayrollScreen::printRunSheet() {
    if (!state_.selected()) return nullptr;
    ReportPrintEnv env;
    if (auto settings = state_.context().currentSettings()) env.settings = settings;
    return printReport(this, state_.runSheet(), env);
}

// Previews the slip of one employee, or of everyone in the run when no id is given. Returns null
// without opening anything if no run is selected or the id matches no employee.
PrintPreviewDialog* PayrollScreen::openPayslipsPreview(std::optional<std::int64_t> employeeId) {
    if (!state_.selected()) return nullptr;
    ReportPrintEnv env;
    if (auto settings = state_.context().currentSettings()) env.settings = settings;
    const ReportFrameContext frame = reportFrameContext(env);
    std::vector<Element> pages;
    for (const PayrollEmployee& e : state_.employees()) {
        if (employeeId && e.employee_id != *employeeId) continue;
        // Each payslip is paginated alone and its pages are then appended, so every employee
        // starts on a fresh page: slips of 1, 2 and 1 pages make a preview of 4.
        ReportPages cut = paginateReport(buildReportPageLayout(state_.payslip(e)), frame);
        for (Element& page : cut.pages) pages.push_back(std::move(page));
    }
    if (pages.empty()) return nullptr;
    auto* dialog = new PrintPreviewDialog(tesvar::tr("كشوف رواتب " + isolateInSentence(state_.selected()->period, true)), std::move(pages), false, PaperSize::a4, env.settings,
                                          env.outputs ? env.outputs : printOutputs(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

void PayrollScreen::exportMudadFile() {
    if (!state_.selected()) return;
    try {
        // With no rows to export, the user gets an error toast and is not asked for a path.
        const auto rows = state_.service().mudadRows(state_.selected()->id);
        if (rows.empty()) {
            toast(std::string(kPayrollNoMudadEmployee), true);
            return;
        }
        // Success is announced only when the export returns true; a throw ends in the error toast
        // below.
        if (exportRowsToExcel(this, mudadExport(state_.selected()->period, rows), ask_, state_.context().today()))
            toast("حُفظ ملف مدد — يُرفع من حساب المنشأة في مدد خلال 30 يوماً", false);
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
    }
}

}  // namespace tesvar
