/*
 * Builds a five-tab page in which the loans and monthly adjustments views are drawn from the
 * screen's own state, while the three leave views are separate widgets kept alive between
 * showings. Data flows one way: reload() fetches in the background with the current filters, hands
 * the result to state_, and rebuild() then redraws the tab bar and the page from it. A tab click
 * goes through showTab(), which ends in the same rebuild(). The dialogs collect typed values in a
 * form shared by their field callbacks and submit step, and a successful save or row action comes
 * back to reload(). Callbacks that can outlive the screen hold it through a QPointer and check it
 * before use.
 */
#include "hr/screens/leaves_loans_screen.h"

#include <algorithm>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <memory>

#include "access/modules/module_catalogue.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "hr/payroll/payroll_service.h"
#include "hr/records/hr_rules.h"
#include "hr/screens/hr_form_kit.h"
#include "hr/screens/leave_tabs.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Used for the delete icons and for the amounts of adjustments that are not earnings.
constexpr const char* kLeavesLoansRed = "#9A3B2E";

// Callers fill this by position, as in {text, false, true} for a bold untranslated cell, so the
// order of the fields matters. Text goes through translation only when translate is set; names,
// numbers and notes typed by users leave it off.
struct LeavesLoansCell {
    std::string text;
    bool translate = false;
    bool bold = false;
    std::optional<QColor> color = std::nullopt;
};
using LeavesLoansRow = std::vector<LeavesLoansCell>;

// The compact HR table: the column titles, rows of cells, an optional narrow last column of row buttons and an
// optional row tap.
QWidget* leavesLoansTable(const char* name, const std::vector<std::string>& headers, const std::vector<LeavesLoansRow>& rows,
                          const QColor& accent, std::function<void(int)> onTap = {},
                          std::function<QWidget*(int)> lastColumn = {}) {
    std::vector<std::string> titles = headers;
    // The button column gets an empty title, so the headings stay equal in number to the cells of
    // each row.
    if (lastColumn) titles.emplace_back();
    std::vector<std::vector<QWidget*>> views;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<QWidget*> row;
        for (const LeavesLoansCell& c : rows[r]) {
            auto* label = new QLabel(c.translate ? trq(c.text) : qs(c.text));
            QString style;
            if (c.color) style += QStringLiteral("color:%1;").arg(c.color->name());
            if (c.bold) style += QStringLiteral("font-weight:700;");
            if (!style.isEmpty()) label->setStyleSheet(style);
            row.push_back(label);
        }
        // Called once per row while the table is being built, with the row's index in rows. A null
        // answer means this row has no button; an empty widget takes its place so the row keeps
        // its full number of cells.
        if (lastColumn) {
            QWidget* button = lastColumn(static_cast<int>(r));
            row.push_back(button ? button : new QWidget);
        }
        views.push_back(std::move(row));
    }
    // Data columns weigh 10 each and the button column 4. The loans table has seven titles plus
    // buttons, so its weights add up to 74 and the buttons take 4 of them.
    std::vector<int> weights(titles.size(), 10);
    if (lastColumn) weights.back() = 4;
    auto* table = new WeightedTable(titles, std::move(views), accent, std::move(onTap), weights);
    table->setObjectName(QString::fromLatin1(name));
    return table;
}

QWidget* leavesLoansTextRow(const std::string& label, const QString& value, std::function<void(const QString&)> onChanged,
                            bool numeric = false, const std::string& hint = {}) {
    auto* field = new AppTextField({.hint = hint, .numeric = numeric, .onChanged = std::move(onChanged)});
    field->setText(value);
    return new LabeledField(label, field, 120);
}

std::string leavesLoansTrimmed(const QString& text) { return text.trimmed().toStdString(); }

}  // namespace

// An index outside the bar is pulled to the nearest tab: 7 becomes 4 and -1 becomes 0. The layout
// has to exist before rebuild(), which fills it, and the first rebuild() gives the screen its tab
// bar before the load started by reload() comes back.
LeavesLoansScreen::LeavesLoansScreen(HrContext context, int tab, QWidget* parent)
    : QWidget(parent), state_(std::move(context)), accent_(qs(moduleColorText(AppModule::hr))), tab_(std::clamp(tab, 0, 4)) {
    setObjectName(QStringLiteral("leaves-loans-screen"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    rebuild();
    reload();
}

// The context and both filters are copied before the work starts, so the background part reads
// nothing from the widget. The generation goes back to state_ with the outcome, and the page is
// redrawn only if state_ reports that it applied that outcome.
void LeavesLoansScreen::reload(std::function<void()> done) {
    const std::uint64_t generation = state_.beginLoad();
    const HrContext context = state_.context();
    const bool openOnly = state_.openOnly();
    const std::string month = state_.month();
    runInBackground<LeavesLoansLoad>(
        this, hr_detail::withHrErrorText([context, openOnly, month] { return LeavesLoansScreenState::fetch(context, openOnly, month); }),
        [self = QPointer<LeavesLoansScreen>(this), generation, done = std::move(done)](ActionOutcome<LeavesLoansLoad> outcome) {
            // If the screen was destroyed during the load, the result is dropped and done is not
            // called. Otherwise done runs even when the load failed or was not applied.
            if (!self) return;
            // A load counts as finished only when it is ok and carries a value; the other cases go
            // to failLoad(), with an empty text if there is no failure to quote.
            const bool applied = outcome.ok() && outcome.value
                                     ? self->state_.finishLoad(generation, std::move(*outcome.value))
                                     : self->state_.failLoad(generation, outcome.failure ? outcome.failure->text : "");
            if (applied) self->rebuild();
            if (done) done();
        });
}

// The action returns nothing, so it is wrapped to return true. That gives the completion callback
// a value to test: an empty optional leaves the page as it is, and a value triggers the reload.
void LeavesLoansScreen::runAndReload(std::function<void()> action, const std::string& successText) {
    QPointer<LeavesLoansScreen> self(this);
    runWithSnack(this, [action = std::move(action)] { action(); return true; }, successText,
                 std::function<void(std::optional<bool>)>([self](std::optional<bool> done) {
                     if (self && done) self->reload();
                 }));
}

// On a leave tab's first showing leaveTab() is still null, so there is nothing to reload here and
// the rebuild() below creates it. tab_ must be set before that call, because rebuild() picks the
// page from it.
void LeavesLoansScreen::showTab(int tab) {
    tab_ = std::clamp(tab, 0, 4);
    // A leave tab shown again reads its list afresh: an approval on the requests tab changes the balances.
    if (const std::optional<LeaveTabKind> kind = leaveTabKindAt(tab_))
        if (LeaveTab* shown = leaveTab(*kind)) shown->reload();
    rebuild();
}

// The positions must match the order of the titles added in rebuild(). They differ from the enum's
// own values: tab 0 is requests, whose value is 1, and tab 4 is types, whose value is 0. Tabs 2
// and 3, loans and adjustments, yield no kind.
std::optional<LeaveTabKind> LeavesLoansScreen::leaveTabKindAt(int tab) {
    switch (tab) {
    case 0: return LeaveTabKind::requests;
    case 1: return LeaveTabKind::balances;
    case 4: return LeaveTabKind::types;
    default: return std::nullopt;
    }
}

// The array is indexed by the enum's value: types 0, requests 1, balances 2. The result is null
// until shownLeaveTab() has made that tab.
LeaveTab* LeavesLoansScreen::leaveTab(LeaveTabKind kind) const {
    return leaveTabs_[static_cast<std::size_t>(kind)].data();
}

QWidget* LeavesLoansScreen::shownLeaveTab(LeaveTabKind kind) {
    // Made on first showing and kept, so a tab keeps its filter and list while the others are shown; each reads
    // its own data with its own rights.
    QPointer<LeaveTab>& tab = leaveTabs_[static_cast<std::size_t>(kind)];
    // The screen is the parent from the start, so it owns the tab even while no page shows it. The
    // tab's own margins are removed because the page in rebuild() already puts 10 around its
    // content.
    if (!tab) {
        tab = new LeaveTab(kind, state_.context(), this);
        tab->layout()->setContentsMargins(0, 0, 0, 0);
    }
    return tab;
}

// Redraws everything from tab_ and state_, so both must be up to date before the call. The bar,
// the page and the loans or adjustments content are new widgets each time; pointers to them do not
// outlive the next rebuild.
void LeavesLoansScreen::rebuild() {
    // The kept leave tabs leave the page before it is cleared, so clearing deletes only what is rebuilt.
    for (QPointer<LeaveTab>& tab : leaveTabs_)
        if (tab) {
            tab->hide();
            // Taking the tab back as a direct child of the screen removes it from the old page.
            // Left there, it would be deleted along with the page, losing its filter and list.
            tab->setParent(this);
        }
    clearLayout(layout_);
    auto* tabs = new QTabBar;
    tabs->setObjectName(QStringLiteral("leaves-loans-tabs"));
    tabs->setExpanding(false);
    tabs->setUsesScrollButtons(true);
    tabs->setStyleSheet(accentTabBarStyle(accent_));
    // The position of each title is its tab number: leaveTabKindAt() and the test for tab 2
    // further down both rely on this order.
    for (const char* title : {"طلبات الإجازات", "أرصدة الإجازة السنوية", "السلف", "مؤثرات الشهر", "أنواع الإجازات"}) tabs->addTab(trq(title));
    // The index is set before the signal is connected. Adding the first tab and setting the index
    // both emit currentChanged; connected earlier, they would queue showTab(), which rebuilds and
    // makes another bar that does the same again.
    tabs->setCurrentIndex(tab_);
    connect(tabs, &QTabBar::currentChanged, this, [this](int tab) {
        // Rebuilt from the event loop: the bar that reports the change is among what is rebuilt.
        QMetaObject::invokeMethod(this, [this, tab] { showTab(tab); }, Qt::QueuedConnection);
    });
    layout_->addWidget(tabs);
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(10, 10, 10, 10);
    // Leave tabs are chosen first and do not wait for state_, since they load their own data. For
    // the other two, a load error or the skeleton is shown while state_ is loading; after that,
    // tab 2 is loans and what remains is tab 3, adjustments.
    QWidget* shown;
    if (const std::optional<LeaveTabKind> kind = leaveTabKindAt(tab_))
        shown = shownLeaveTab(*kind);
    else if (state_.loading())
        shown = state_.loadError() ? static_cast<QWidget*>(new EmptyStateView(*state_.loadError(), "alert-triangle"))
                                   : static_cast<QWidget*>(new PageSkeleton);
    else
        shown = tab_ == 2 ? loansTab() : adjustmentsTab();
    col->addWidget(shown, 1);
    // A kept leave tab was hidden above, and Qt also hides a widget when its parent changes, so it
    // has to be shown explicitly.
    shown->show();
    layout_->addWidget(page, 1);
}

// The salary right is tested before the list is looked at, so a user without it sees the lock
// notice and not a claim that there are no loans.
QWidget* LeavesLoansScreen::loansTab() {
    auto* onlyOpen = new LabeledCheckbox(state_.openOnly(), "القائمة فقط", [this](bool on) {
        // The filter is an argument of the fetch, so it is stored first and then the list is read
        // again; rows already loaded are not filtered here.
        state_.setOpenOnly(on);
        reload();
    });
    onlyOpen->setObjectName(QStringLiteral("loans-open-only"));
    auto* add = new ActionBarButton(kitIcon("plus"), "سلفة", [this] { openNewLoanDialog(); }, accent_, state_.mayAddLoanOrAdjustment());
    add->setObjectName(QStringLiteral("loans-add"));
    QWidget* content;
    // This reference is used only while the page is being built. The row callbacks below look the
    // loan up again in state_ by index.
    const auto& loans = state_.data().loans;
    if (!state_.maySeeAmounts()) {
        content = new EmptyStateView(std::string(kAmountsNeedSalaryRight), "lock");
        content->setMinimumHeight(200);
    } else if (loans.empty()) {
        content = new EmptyStateView("لا سلف", "inbox");
    } else {
        std::vector<LeavesLoansRow> rows;
        for (const Loan& loan : loans) {
            const std::vector<std::string> cells = LeavesLoansScreenState::loanRow(loan);
            LeavesLoansRow row;
            // Column 5, counted from zero, is the remaining amount and is set in bold. The cells
            // of loanRow() have to follow the order of the headings below.
            for (std::size_t i = 0; i < cells.size(); ++i) row.push_back({cells[i], false, i == 5});
            rows.push_back(std::move(row));
        }
        // Rows are added in the order of the loans, so a row number is also an index into
        // state_.data().loans. This holds because reload() rebuilds the table whenever new data is
        // applied.
        content = leavesLoansTable(
            "loans-table", {"الرقم", "الموظف", "التاريخ", "المبلغ", "المسدَّد", "الباقي", "الأقساط"}, rows, accent_,
            [this](int r) { openLoanInstalmentsDialog(state_.data().loans.at(static_cast<std::size_t>(r))); },
            [this](int r) -> QWidget* {
                const Loan& loan = state_.data().loans.at(static_cast<std::size_t>(r));
                if (!state_.mayDeleteLoan(loan)) return nullptr;
                // The click comes later than the building of the row, so the button keeps its own
                // copy of the loan. The question asked and the id deleted then belong to the row
                // that was drawn, whatever state_ holds by that time.
                const Loan kept = loan;
                return compactIconButton(kitIcon("trash", QColor(kLeavesLoansRed)), "حذف", [this, kept] {
                    if (!confirmDialog(this, "حذف السلفة " + kept.doc_no + " وسند صرفها؟")) return;
                    const HrContext context = state_.context();
                    runAndReload([context, id = kept.id] { LeavesLoansScreenState::deleteLoan(context, id); });
                });
            });
    }
    return new SectionCard("السلف", content, accent_, {onlyOpen, add});
}

// Lists the adjustments of the month held in state_. As on the loans tab, the salary right decides
// first, then whether the list is empty.
QWidget* LeavesLoansScreen::adjustmentsTab() {
    std::vector<DropdownField::Item> months;
    for (const std::string& p : state_.periodChoices()) months.push_back({QVariant(qs(p)), qs(p)});
    auto* month = new DropdownField(months, QVariant(qs(state_.month())), [this](std::optional<QVariant> v) {
        // A dropdown reporting no value leaves the month unchanged. Otherwise the month must be
        // stored before reload(), which reads it when it starts.
        if (!v) return;
        state_.setMonth(v->toString().toStdString());
        reload();
    });
    month->setObjectName(QStringLiteral("adjustments-month"));
    month->setFixedWidth(120);
    auto* add = new ActionBarButton(kitIcon("plus"), "مؤثر", [this] { openAdjustmentDialog(std::nullopt); }, accent_,
                                    state_.mayAddLoanOrAdjustment());
    add->setObjectName(QStringLiteral("adjustments-add"));
    QWidget* content;
    const auto& adjustments = state_.data().adjustments;
    if (!state_.maySeeAmounts()) {
        content = new EmptyStateView(std::string(kAmountsNeedSalaryRight), "lock");
        content->setMinimumHeight(200);
    } else if (adjustments.empty()) {
        content = new EmptyStateView("لا مؤثرات لهذا الشهر", "inbox");
    } else {
        std::vector<LeavesLoansRow> rows;
        for (const MonthlyAdjustment& a : adjustments) {
            const bool earning = LeavesLoansScreenState::isEarning(a);
            // The cells follow the five headings of the table below. An earning keeps the default
            // text colour, and an amount of another kind is drawn in red; a missing note becomes
            // an empty cell.
            rows.push_back({{a.employee_name},
                            {LeavesLoansScreenState::kindLabel(a), true},
                            {a.name},
                            {formatAmount(a.amount), false, false, earning ? std::nullopt : std::optional<QColor>(QColor(kLeavesLoansRed))},
                            {a.note.value_or("")}});
        }
        // One right governs both editing by tapping a row and deleting. Without it both functions
        // stay empty, and the table has five columns with a total weight of 50; with it there is a
        // sixth for the buttons, for a total of 54.
        const bool mayEdit = state_.mayDeleteOrEdit();
        std::function<void(int)> onTap;
        if (mayEdit) onTap = [this](int r) { openAdjustmentDialog(state_.data().adjustments.at(static_cast<std::size_t>(r))); };
        std::function<QWidget*(int)> remove;
        if (mayEdit)
            remove = [this](int r) -> QWidget* {
                // Copied for the same reason as on the loans tab: the confirmation and the
                // deletion must concern the adjustment this row was drawn from.
                const MonthlyAdjustment a = state_.data().adjustments.at(static_cast<std::size_t>(r));
                return compactIconButton(kitIcon("trash", QColor(kLeavesLoansRed)), "حذف", [this, a] {
                    if (!confirmDialog(this, "حذف «" + a.name + "»؟")) return;
                    const HrContext context = state_.context();
                    runAndReload([context, a] { LeavesLoansScreenState::deleteAdjustment(context, a); });
                });
            };
        content = leavesLoansTable("adjustments-table", {"الموظف", "النوع", "البيان", "المبلغ", "ملاحظة"}, rows, accent_, onTap, remove);
    }
    return new SectionCard("مؤثرات الشهر", content, accent_, {month, add});
}

namespace {

// An employee picker with none chosen yet reads «اختر الموظف», not as an empty list until it is opened.
QWidget* employeePicker(QWidget* field) {
    // The picker comes as a wrapper widget, so the dropdown is searched for among its children.
    // The placeholder is visible only while nothing is selected.
    for (auto* combo : field->findChildren<DropdownField*>()) combo->setPlaceholderText(trq("اختر الموظف"));
    return field;
}

}  // namespace

// Returns null when the user may not add loans, so callers must be ready for no dialog. The form
// is shared between the field callbacks, which write into it, and the submit step, which reads it.
EditFormDialog* LeavesLoansScreen::openNewLoanDialog() {
    if (!state_.mayAddLoanOrAdjustment()) return nullptr;
    struct LoanForm {
        std::optional<std::int64_t> employee;
        QString amount;
        QString count = QStringLiteral("1");
        QString firstMonth;
        QString date;
        std::optional<std::int64_t> account;
        QString note;
    };
    auto form = std::make_shared<LoanForm>();
    // The first month offered is the default; periodChoices() must not be empty here, since
    // front() is taken without a test.
    form->firstMonth = qs(state_.periodChoices().front());
    form->date = qs(state_.context().today());
    const IdNames employees = state_.data().lookups.employees;
    const IdNames accounts = state_.data().cashAccounts;
    // The first box or bank is preselected. With no accounts the choice stays empty, and the
    // submit step refuses it.
    if (!accounts.empty()) form->account = accounts.front().first;
    // The employee's and the box's names whole: the pickers take the width of their longest choice.
    const auto wide = [](QWidget* field) {
        for (auto* combo : field->findChildren<DropdownField*>()) {
            combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            // The width follows the longest choice up to a limit of 320: a hint of 200 gives 200,
            // and one of 450 gives 320.
            combo->setMinimumWidth(std::min(combo->sizeHint().width(), 320));
        }
        return field;
    };
    EditFormBody fields = [form, employees, accounts, wide](std::function<void()>) -> std::vector<QWidget*> {
        return {employeePicker(wide(idPickerField("الموظف", form->employee, employees,
                                                  [form](std::optional<std::int64_t> id) { form->employee = id; }, false))),
                leavesLoansTextRow("المبلغ", form->amount, [form](const QString& t) { form->amount = t; }, true),
                leavesLoansTextRow("عدد الأقساط", form->count, [form](const QString& t) { form->count = t; }, true),
                leavesLoansTextRow("شهر القسط الأول", form->firstMonth, [form](const QString& t) { form->firstMonth = t; }, false, "2026-12"),
                new LabeledField("التاريخ", new DateTextField(form->date, [form](const QString& t) { form->date = t; }), 120),
                wide(idPickerField("من الصندوق أو البنك", form->account, accounts, [form](std::optional<std::int64_t> id) { form->account = id; }, false)),
                leavesLoansTextRow("ملاحظة", form->note, [form](const QString& t) { form->note = t; }),
                new HintNote("يُقيَّد: مدينٌ حسابُ الموظف، دائنٌ الصندوق. ويُقتطع القسطُ في مسير شهره، فيبقى في حساب الموظف باقي السلفة بالضبط.")};
    };
    const HrContext context = state_.context();
    QPointer<LeavesLoansScreen> self(this);
    return showHrFormDialog<std::int64_t>(
        this, "سلفة", accent_, std::move(fields),
        [form, context, self]() -> std::function<std::int64_t()> {
            // The checks run when the form is submitted, before the save function is handed back.
            // A ValidationError thrown here means that no save function is returned, so nothing is
            // written.
            if (!form->employee) throw ValidationError("اختر الموظف");
            if (!form->account) throw ValidationError("اختر الصندوق أو البنك");
            const double amount = toDoubleOrZero(Value(leavesLoansTrimmed(form->amount)));
            // At least one instalment is passed on: 0 or -3 becomes 1, and 6 stays 6.
            const int count = std::max<std::int64_t>(1, toIntOrZero(Value(leavesLoansTrimmed(form->count))));
            // A box the loan would take below zero asks first, as the payroll's payment does; declined, the
            // dialog stays as typed so another box can be chosen.
            if (amount > 0)
                if (const auto warning = payrollCashWarning(PayrollService(context).cashAccountBalance(*form->account), amount))
                    if (!self || !confirmDialog(self, *warning + " — أتابع الصرف؟")) throw ValidationError(*warning);
            // The form is copied by value into the save function, so later typing cannot change
            // what is being saved. The amount and count are the numbers checked above, not parsed
            // a second time.
            return [form = *form, context, amount, count] {
                return LeavesLoansScreenState::saveLoan(context, {.cashAccount = form.account,
                                                                  .date = form.date.toStdString(),
                                                                  .employeeId = *form.employee,
                                                                  .firstMonth = leavesLoansTrimmed(form.firstMonth),
                                                                  .count = count,
                                                                  .amount = amount,
                                                                  .note = form.note.toStdString()});
            };
        },
        [self](std::optional<std::int64_t> saved) {
            // Without a saved id there is neither a message nor a reload. On success the reload
            // brings the new loan into the list.
            if (!self || !saved) return;
            showToast(self, std::string(kLoanSaved));
            self->reload();
        },
        640);
}

// Lists the instalments of one loan, with a postpone button on those still open. The dialog
// deletes itself when closed, so the returned pointer is valid only until then.
QWidget* LeavesLoansScreen::openLoanInstalmentsDialog(const Loan& loan) {
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("loan-instalments-dialog"));
    dialog->setWindowTitle(trq("أقساط السلفة") + QStringLiteral(" ") + qs(loan.doc_no) + QStringLiteral(" — ") + qs(loan.employee_name));
    auto* col = new QVBoxLayout(dialog);
    std::vector<LeavesLoansRow> rows;
    for (const LoanInstalment& i : loan.instalments) rows.push_back({{i.period}, {formatAmount(i.amount)}, {i.paid ? "مسدَّد" : "قائم", true}});
    // Postponing needs the right to edit as well as the right to see amounts. Without both, the
    // instalments are listed with no buttons.
    const bool mayPostpone = state_.mayDeleteOrEdit() && state_.maySeeAmounts();
    const HrContext context = state_.context();
    QPointer<LeavesLoansScreen> self(this);
    QWidget* table = leavesLoansTable(
        "instalments-table", {"الشهر", "القسط", "الحالة"}, rows, accent_, {},
        [loan, mayPostpone, context, self, dialog](int r) -> QWidget* {
            // Rows were added in the order of the instalments, so the row number finds the
            // instalment. Paid ones get no button.
            const LoanInstalment& i = loan.instalments.at(static_cast<std::size_t>(r));
            if (i.paid || !mayPostpone) return nullptr;
            auto* postpone = new QPushButton(trq("تأجيل"));
            // Only the two ids are taken along, not the loan, and the dialog is the context
            // object, so the connection ends with it.
            QObject::connect(postpone, &QPushButton::clicked, dialog, [self, dialog, context, loanId = loan.id, id = i.id] {
                // Closing comes first because the rows shown go stale once an instalment moves.
                // close() only schedules the deletion, so the captured values are still available
                // for the next line. The reload then refreshes the loans table behind.
                dialog->close();
                if (self) self->runAndReload([context, loanId, id] { LeavesLoansScreenState::postponeInstalment(context, loanId, id); }, std::string(kLoanPostponed));
            });
            return postpone;
        });
    table->setMinimumWidth(480);
    col->addWidget(table);
    auto* buttons = new QDialogButtonBox;
    auto* close = buttons->addButton(trq("إغلاق"), QDialogButtonBox::RejectRole);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    col->addWidget(buttons);
    // open() makes the dialog modal to its window and returns at once, so the caller has the
    // pointer while the dialog is still on screen.
    dialog->open();
    return dialog;
}

// Serves both adding and editing: a given adjustment needs the right to edit, an empty one the
// right to add. Returns null when the right is missing.
EditFormDialog* LeavesLoansScreen::openAdjustmentDialog(const std::optional<MonthlyAdjustment>& adjustment) {
    if (adjustment ? !state_.mayDeleteOrEdit() : !state_.mayAddLoanOrAdjustment()) return nullptr;
    struct AdjustmentForm {
        MonthlyAdjustment record;
        QString amount;
    };
    auto form = std::make_shared<AdjustmentForm>();
    // The form works on a copy, so typing changes nothing in state_; the list shows the edit only
    // after a save and a reload.
    form->record = adjustment ? *adjustment : state_.newAdjustment();
    // The amount is edited as text and parsed only on submit. Zero is shown as an empty field, so
    // a new record with no amount does not begin with a 0 to erase.
    form->amount = form->record.amount == 0 ? QString() : qs(formatNumberTrimmed(form->record.amount));
    const IdNames employees = state_.data().lookups.employees;
    EditFormBody fields = [form, employees](std::function<void()>) -> std::vector<QWidget*> {
        std::optional<std::int64_t> chosen;
        // An employee_id of 0 stands for nobody chosen. It becomes an empty picker here, clearing
        // the picker writes 0 back, and the submit step refuses it.
        if (form->record.employee_id) chosen = form->record.employee_id;
        auto* kind = new DropdownField(dropdownItemsFromPairs(adjustmentKindLabels()), QVariant(qs(form->record.kind)), [form](std::optional<QVariant> v) {
            // A dropdown reporting no value falls back to "earning", so the kind is not left
            // empty.
            form->record.kind = v ? v->toString().toStdString() : std::string("earning");
        });
        return {employeePicker(idPickerField("الموظف", chosen, employees,
                                             [form](std::optional<std::int64_t> id) { form->record.employee_id = id.value_or(0); }, false)),
                new LabeledField("النوع", kind, 120),
                leavesLoansTextRow("البيان", qs(form->record.name), [form](const QString& t) { form->record.name = t.toStdString(); }, false,
                                   "مكافأة أداء"),
                leavesLoansTextRow("المبلغ", form->amount, [form](const QString& t) { form->amount = t; }, true),
                leavesLoansTextRow("ملاحظة", qs(form->record.note.value_or("")),
                                   [form](const QString& t) { form->record.note = t.toStdString(); })};
    };
    const HrContext context = state_.context();
    QPointer<LeavesLoansScreen> self(this);
    return showHrFormDialog<std::int64_t>(
        this, "مؤثر شهر " + isolateInSentence(state_.month(), true), accent_, std::move(fields),
        [form, context]() -> std::function<std::int64_t()> {
            if (form->record.employee_id == 0) throw ValidationError("اختر الموظف");
            // The typed amount is put into a copy of the record, which the save function then
            // owns; the shared form stays as typed. The lambda is mutable so that saveAdjustment()
            // is given a record that is not const.
            MonthlyAdjustment record = form->record;
            record.amount = toDoubleOrZero(Value(leavesLoansTrimmed(form->amount)));
            return [record, context]() mutable { return LeavesLoansScreenState::saveAdjustment(context, record); };
        },
        [self](std::optional<std::int64_t> saved) {
            // The page is reloaded only after a save that returned an id and only if the screen
            // still exists.
            if (self && saved) self->reload();
        });
}

}  // namespace tesvar
