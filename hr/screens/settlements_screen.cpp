/*
 * Shows the final settlements and the monthly provisions in two tabs drawn from one
 * SettlementsScreenState. The whole page is thrown away and built again by rebuild after a change,
 * so text typed into the form must first be written into the open settlement by applyForm or it is
 * lost. Button presses go through press, which confirms and then runs the change through act or
 * provisionAct; these report the outcome as a toast and reload. Unsaved work is found by comparing
 * a mark of what the fields show now with the mark taken after the last load. Exceptions from the
 * state are mostly caught here and shown as error toasts.
 */
#include "hr/screens/settlements_screen.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "accounting/common/cash_warning.h"
#include "hr/adjustments/pay_adjustments.h"
#include "hr/repository/hr_repository.h"
#include "hr/screens/settlement_printout.h"
#include "printing/screens/print_preview_dialog.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Headers are translated but cells are shown as given. A row shorter than the column list leaves
// cells without an item, so code that walks the table has to check for null.
QTableWidget* settlementTable(const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows) {
    auto* table = new QTableWidget(static_cast<int>(rows.size()), static_cast<int>(columns.size()));
    QStringList headers;
    for (const std::string& c : columns) headers << trq(c);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) table->setItem(r, c, new QTableWidgetItem(qs(rows[r][c])));
    return table;
}

// Zero is shown as an empty field, which settlementTypedAmount reads back as 0.
std::string settlementAmountText(double amount) { return amount == 0 ? std::string() : formatAmount(amount); }

// An amount typed into the editor: grouping commas dropped, anything unreadable taken as 0.
double settlementTypedAmount(const QLineEdit* edit) {
    std::string text = edit->text().trimmed().toStdString();
    // Grouping commas go before parsing, so a field holding "1,250.50" is read as 1250.50.
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return toDoubleOrZero(text);
}

// A note of spaces alone counts as no note, so clearing a field and never filling it give the same
// settlement.
std::optional<std::string> settlementTypedNote(const QLineEdit* edit) {
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text.toStdString();
}

}  // namespace

// The heading stands for drafts as well: without a document number it says the settlement is new
// and not saved. The employee's present name is preferred to the one kept on the settlement.
std::string settlementHeadingText(const Settlement& s, const std::optional<Employee>& employee) {
    const std::string number = s.doc_no.empty() ? tesvar::tr("جديدة — لم تُحفظ") : s.doc_no;
    return tesvar::tr("مخالصة") + " " + number + " — " + (employee ? employee->name : s.employee_name) + " — " +
           tesvar::tr(SettlementsScreenState::statusLabel(s.status));
}

// The context is copied into context_ and then moved into state_. Members are initialised in the
// order the class declares them, so context_ has to be declared before state_ or it would copy an
// emptied object. The first load and drawing happen in reload, which needs layout_ to exist.
SettlementsScreen::SettlementsScreen(HrContext context, SettlementAccountsSetup accountsSetup, int tab, QWidget* parent)
    : QWidget(parent), context_(context), state_(std::move(context)), accountsSetup_(std::move(accountsSetup)),
      accent_(qs(moduleColorText(AppModule::hr))), tab_(tab) {
    setObjectName(QStringLiteral("settlements-screen"));
    layout_ = new QVBoxLayout(this);
    reload();
}

void SettlementsScreen::toast(const std::string& text, bool error) {
    lastToast_ = text;
    showToast(this, text, error);
}

// A confirm_ function, when set, answers in place of the dialog, so a question can be settled
// without a window.
bool SettlementsScreen::confirm(const std::string& question) { return confirm_ ? confirm_(question) : confirmDialog(this, question); }

bool SettlementsScreen::canEdit() const { return state_.canEditOpen(); }

// Copies what the fields hold into the given settlement, either the live one (applyForm) or a
// scratch copy (shownMark). Fields that are not on screen are null and leave their value alone.
// The net is worked out last because it depends on the amounts just read. The end date and notice
// days are left out: they take effect through their own handlers, which also recompute.
void SettlementsScreen::typedInto(Settlement& settlement) const {
    if (extraEdit_) settlement.extra = settlementTypedAmount(extraEdit_);
    if (extraNoteEdit_) settlement.extra_note = settlementTypedNote(extraNoteEdit_);
    if (otherDedEdit_) settlement.other_ded = settlementTypedAmount(otherDedEdit_);
    if (otherDedNoteEdit_) settlement.other_ded_note = settlementTypedNote(otherDedNoteEdit_);
    if (noteEdit_) settlement.note = settlementTypedNote(noteEdit_);
    settlement.net = settlementNet(settlement);
}

// Works on a copy, so asking whether something changed does not itself change the open settlement.
// With nothing open the mark is empty.
std::string SettlementsScreen::shownMark() const {
    if (!state_.open()) return {};
    Settlement shown = *state_.open();
    typedInto(shown);
    // An end date or notice days typed but not yet confirmed with Enter are edits too.
    if (endEdit_) {
        // A date that can be read is normalised first, so another spelling of the same date is no
        // edit. One that cannot be read is kept as typed and so still counts as a difference.
        const std::string typed = endEdit_->text().trimmed().toStdString();
        shown.end_date = normalizeDateText(typed).value_or(typed);
    }
    if (noticeDaysEdit_) shown.notice_days = toIntOrZero(noticeDaysEdit_->text().trimmed().toStdString());
    return SettlementsScreenState::formMark(shown);
}

// Has to run after rebuild, because the mark is read from the fields on screen. Taking it through
// shownMark, the same path as the later comparison, means that any rounding or trimming by the
// fields affects both sides alike.
void SettlementsScreen::markSaved() { savedMark_ = shownMark(); }

// A settlement that may not be edited has nothing to lose, and a draft without an id is unsaved
// whatever its fields say. For the rest the marks decide: typing 600 over 500 and then 500 again,
// before leaving the field, leaves nothing unsaved.
bool SettlementsScreen::hasUnsavedChanges() const {
    if (!state_.open() || !canEdit()) return false;
    if (!state_.open()->id) return true;
    return shownMark() != savedMark_;
}

// Returns true when the screen may be left, either because nothing is pending or because the user
// agreed to drop it. The question differs for a draft that was never saved and for edits to a
// saved settlement.
bool SettlementsScreen::confirmLeave() {
    if (!hasUnsavedChanges()) return true;
    const std::string question(state_.open()->id ? kLeaveSettlementQuestion : kLeaveNewSettlementQuestion);
    return confirm_ ? confirm_(question) : confirmLeaveWork(this, question, "اتركها");
}

// Loads the state, redraws and then takes a new mark, in that order. Without the salary right
// nothing is loaded and rebuild draws the locked page. A failed load is reported, and the page is
// still redrawn from whatever the state holds. Passing no id leaves the choice of the open
// settlement to the state.
void SettlementsScreen::reload(std::optional<std::int64_t> selectId) {
    if (!allowed("hr.salary")) {
        rebuild();
        return;
    }
    loading_ = true;
    try {
        state_.reload(selectId);
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
    }
    // Reset outside the try block so that a failed load clears it too; left set, it would make
    // endDateEdited ignore every later date.
    loading_ = false;
    rebuild();
    markSaved();
}

// Opens a settlement object rather than an id, which is how a draft from the new-settlement dialog
// gets on screen before it has been saved. The mark taken here does not make such a draft look
// saved, since hasUnsavedChanges tests the missing id first.
void SettlementsScreen::openSettlement(const Settlement& settlement) {
    try {
        state_.openSettlement(settlement);
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
    }
    rebuild();
    markSaved();
}

// Call this before anything that rebuilds the page or uses the open settlement's amounts. It does
// nothing when the settlement cannot be edited, so fields shown disabled are not written back.
void SettlementsScreen::applyForm() {
    if (!canEdit()) return;
    typedInto(*state_.open());
}

// Asks for the settlement right, not canEdit, because hand-ticked items can change after posting.
// The form is applied first, since the rebuild at the end redraws its fields from the state. No
// new mark is taken, so other edits still count as unsaved.
void SettlementsScreen::toggleClearanceItem(const std::string& key, bool ticked) {
    if (!state_.open() || !allowed(kSettlementRight)) return;
    applyForm();
    try {
        state_.setClearanceItem(key, ticked);
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
    }
    rebuild();
}

// Prints what is on screen, edits not yet saved included, because the form is applied first.
// Returns null when nothing is open, while a change is running, or when the job name cannot be
// read; otherwise it returns the preview dialog.
PrintPreviewDialog* SettlementsScreen::printSettlement() {
    if (!state_.open() || busy_) return nullptr;
    applyForm();
    std::optional<std::string> job;
    try {
        job = state_.openEmployeeJob();
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
        return nullptr;
    }
    ReportPrintEnv env;
    if (auto settings = context_.currentSettings()) env.settings = settings;
    return printReport(this, settlementClearancePrintout(*state_.open(), state_.employee(), state_.checklist(), job), env);
}

// Runs whenever editing of the field finishes, which includes leaving it without a change. The
// state's takeEndDate takes the text and its answer decides whether anything is recomputed.
void SettlementsScreen::endDateEdited(const std::string& text) {
    // Loading fills the field without asking for a computation; a posted settlement is never recomputed.
    if (loading_ || !state_.takeEndDate(text)) return;
    recompute(true);
}

// The form is applied before the computation so that typed amounts and notes survive it and the
// redraw. Changes of date, reason or notice pass true for resetNotice; days typed by hand and the
// recompute button pass false, so the entered days are not asked to be reset. After an error the
// page is redrawn too, from the state as it stands.
void SettlementsScreen::recompute(bool resetNotice) {
    if (!state_.open()) return;
    applyForm();
    try {
        state_.recompute(resetNotice);
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
    }
    rebuild();
}

void SettlementsScreen::choosePeriod(const std::string& period) {
    state_.choosePeriod(period);
    reload();
}

// Runs one change to a settlement and reloads the screen whether it worked or not. The id the
// action returns is the settlement to show next; after an exception it stays empty. The result
// tells the caller if the change went through, which lets the posting dialog stay open on a
// refusal.
bool SettlementsScreen::act(const std::function<std::optional<std::int64_t>()>& action, const std::string& success) {
    busy_ = true;
    std::optional<std::int64_t> select;
    bool done = false;
    try {
        select = action();
        done = true;
        if (!success.empty()) toast(success, false);
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
    }
    // Cleared before the reload because the buttons drawn there take their enabled state from
    // busy_.
    busy_ = false;
    reload(select);
    return done;
}

// The counterpart of act for provisions: there is no settlement to select afterwards and no caller
// that needs the result.
void SettlementsScreen::provisionAct(const std::function<void()>& action, const std::string& success) {
    busy_ = true;
    try {
        action();
        toast(success, false);
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
    }
    busy_ = false;
    reload();
}

// Chooses the action by the untranslated Arabic label, compared whole, so the plain cancel of the
// provisions tab is not mixed up with the two longer cancel labels of a settlement. A label given
// to a button has to match its branch here exactly; an unknown one does nothing. Paying is not
// handled here, as the action strip opens that dialog itself.
void SettlementsScreen::press(const std::string& label) {
    if (label == "حفظ" && state_.open()) {
        applyForm();
        // The warning does not block saving: declining stops here, with the typed values already
        // in the open settlement, and agreeing saves it as it is.
        if (const auto& warning = state_.openingLeaveWarning(); warning && !confirm(*warning + " احفظ المخالصة كما هي؟")) return;
        act([&] { return state_.save(); }, "حُفظت المخالصة");
    } else if (label == "إعادة الحساب") {
        recompute(false);
    } else if (label == "ترحيل" && state_.open() && state_.open()->id) {
        // Agreeing to the warning only opens the dialog. Posting happens when that dialog is
        // accepted, with the date entered there.
        if (const auto& warning = state_.openingLeaveWarning(); warning && !confirm(*warning + " رحّل المخالصة كما هي؟")) return;
        if (QDialog* d = postDialog()) d->open();
    } else if (label == "طباعة") {
        (void)printSettlement();
    } else if (label == "إلغاء الترحيل" && state_.open() && state_.open()->id) {
        if (!confirm("إلغاء ترحيل " + state_.open()->doc_no + "؟ يُحذف قيدُه وتعود أقساطُ السلف ويعود الموظف على رأس العمل.")) return;
        act([&] { return state_.unpost(); }, "أُلغي الترحيل");
    } else if (label == "إلغاء الصرف" && state_.open() && state_.open()->id) {
        if (!confirm("إلغاء صرف " + state_.open()->doc_no + "؟ يُحذف سندُ صرفها.")) return;
        act([&] { return state_.unpay(); }, "أُلغي الصرف");
    } else if (label == "حذف" && state_.open() && state_.open()->id) {
        if (!confirm("حذف المخالصة " + state_.open()->doc_no + "؟")) return;
        // The removed settlement has no id to return to, so the reload gets none. The empty
        // success text keeps act from showing a toast.
        act([&] {
            state_.remove();
            return std::optional<std::int64_t>();
        }, "");
    } else if (label == "ترحيل المخصصات") {
        if (!confirm("ترحيل مخصصات " + isolateInSentence(state_.period(), true) + " بقيدٍ واحد؟")) return;
        provisionAct([&] { state_.postProvisions(); }, "رُحّلت المخصصات");
    } else if (label == "إلغاء") {
        // Cancels the latest posted month, whatever period the box on the tab shows, and so the
        // question names that month. With no posted month nothing is asked.
        const std::optional<std::string> latest = state_.latestPostedMonth();
        if (!latest || !confirm("إلغاء مخصصات " + *latest + "؟ يُحذف قيدها.")) return;
        provisionAct([&] { state_.cancelLatestProvisions(); }, "أُلغيت المخصصات");
    } else if (label == "إعداد الحسابات" && accountsSetup_) {
        // The setup is a function given to the constructor, and its result says whether the screen
        // should be reloaded.
        if (accountsSetup_(this, context_)) reload();
    }
}

// Builds the dialog but does not open it; the caller does. Returns null, after a toast, when the
// candidates cannot be read or there are none. The later code relies on the list not being empty.
// The dialog deletes itself on closing, so no pointer to it should be kept.
QDialog* SettlementsScreen::newSettlementDialog() {
    std::vector<SettlementCandidate> candidates;
    try {
        candidates = state_.candidates();
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
        return nullptr;
    }
    if (candidates.empty()) {
        toast("لا موظف بلا مخالصة", true);
        return nullptr;
    }
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("settlement-new-dialog"));
    dialog->setWindowTitle(trq("مخالصة نهائية جديدة"));
    auto* column = new QVBoxLayout(dialog);
    auto* form = new QFormLayout;
    column->addLayout(form);
    auto* employee = new QComboBox;
    employee->setObjectName(QStringLiteral("settlement-new-employee"));
    for (const SettlementCandidate& c : candidates) {
        std::string label = c.code + " — " + c.name;
        if (c.endDate) label += " — " + tesvar::tr("انتهت خدمته") + " " + *c.endDate;
        employee->addItem(qs(label), QVariant::fromValue<qlonglong>(c.id));
    }
    auto* date = new QLineEdit;
    date->setObjectName(QStringLiteral("settlement-new-date"));
    auto* reason = new QComboBox;
    reason->setObjectName(QStringLiteral("settlement-new-reason"));
    for (const auto& [code, label] : settlementReasonLabels()) reason->addItem(trq(label), qs(code));
    auto* notice = new QCheckBox(trq("أُعطي الإشعار"));
    notice->setObjectName(QStringLiteral("settlement-new-notice"));
    notice->setChecked(true);
    // Fills date and reason from the chosen candidate. The lambda keeps its own copy of the
    // candidates, because it is called long after this function has returned. An index of -1 is
    // raised to 0, which is valid as the list has at least one entry.
    const auto fromEmployee = [=, this] {
        const SettlementCandidate& c = candidates.at(static_cast<std::size_t>(std::max(employee->currentIndex(), 0)));
        date->setText(qs(c.endDate.value_or(context_.today())));
        // The employer reason is used twice as a fallback: when the candidate has no reason, and
        // when his reason code is not among the listed ones.
        const int at = reason->findData(qs(c.endReason.value_or("employer")));
        reason->setCurrentIndex(at >= 0 ? at : reason->findData(QStringLiteral("employer")));
    };
    // The notice box is offered for two reasons, ended by the employer and resignation. For the
    // others it is hidden, and its tick is then not used.
    const auto noticeShown = [=] {
        const QString code = reason->currentData().toString();
        notice->setVisible(code == QLatin1String("employer") || code == QLatin1String("resign"));
    };
    // Called once by hand, since adding the items happened before the signals were connected and
    // would otherwise leave the first employee's date and reason empty. Later, a change of
    // employee that changes the reason also updates the notice box through the reason's own
    // signal.
    fromEmployee();
    noticeShown();
    connect(employee, &QComboBox::currentIndexChanged, dialog, fromEmployee);
    connect(reason, &QComboBox::currentIndexChanged, dialog, noticeShown);
    form->addRow(trq("الموظف"), employee);
    form->addRow(trq("تاريخ انتهاء الخدمة"), date);
    form->addRow(trq("سبب الانتهاء"), reason);
    form->addRow(QString(), notice);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(trq("حساب"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("settlement-dialog-save"));
    buttons->addButton(trq("إلغاء"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The draft is computed before the dialog closes, so a refused date or employee leaves the
    // entries in place for correction. A hidden notice box counts as notice given. isVisible is
    // true only while the dialog itself is on screen, so the tick has an effect only in a dialog
    // that is shown.
    connect(buttons, &QDialogButtonBox::accepted, dialog, [=, this] {
        Settlement draft;
        try {
            draft = state_.newDraft(employee->currentData().toLongLong(), date->text().toStdString(),
                                    reason->currentData().toString().toStdString(), notice->isVisible() ? notice->isChecked() : true);
        } catch (const std::exception& e) {
            toast(errorMessageText(e), true);
            return;
        }
        dialog->accept();
        openSettlement(draft);
    });
    column->addWidget(buttons);
    return dialog;
}

// Needs a saved settlement, since posting works on one with an id. The dialog is a child of the
// screen but not part of its layout, so the rebuild that act causes does not remove it while it is
// still in use.
QDialog* SettlementsScreen::postDialog() {
    if (!state_.open() || !state_.open()->id) return nullptr;
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("settlement-post-dialog"));
    dialog->setWindowTitle(qs(tesvar::tr("ترحيل المخالصة") + " " + state_.open()->doc_no));
    auto* column = new QVBoxLayout(dialog);
    auto* form = new QFormLayout;
    column->addLayout(form);
    // The entry date starts as the end of service, not today, and can be changed before posting.
    auto* date = new QLineEdit(qs(state_.open()->end_date));
    date->setObjectName(QStringLiteral("settlement-post-date"));
    form->addRow(trq("تاريخ القيد"), date);
    column->addWidget(new HintNote("مدينٌ مخصّصُ نهاية الخدمة والإجازات بما تجمّع للموظف ومصروفُهما بالفرق، ومصروفُ الرواتب ببدل الإشعار والتعويض؛ "
                                   "دائنٌ حسابُ الموظف بمستحقّه. وتُسدَّد أقساطُ سلفه، وتنتهي خدمتُه بتاريخ المخالصة وسببها."));
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(trq("ترحيل"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("settlement-dialog-save"));
    buttons->addButton(trq("إلغاء"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    const std::int64_t id = *state_.open()->id;
    connect(buttons, &QDialogButtonBox::accepted, dialog, [=, this] {
        // The id was copied when the dialog was built. If another settlement is open by now, or a
        // change is running, accepting does nothing, so the one named in the title is the only one
        // that can be posted.
        if (busy_ || !state_.open() || state_.open()->id != id) return;
        const std::string typed = date->text().toStdString();
        // Edits still in the form are taken over before posting, so the state posts the amounts
        // the user sees.
        applyForm();
        const bool posted = act([&] { return state_.post(typed); }, "رُحّلت المخالصة");
        // A refusal (a locked period, an account not set) stays on the dialog, so the date can be corrected.
        if (posted) dialog->accept();
    });
    column->addWidget(buttons);
    return dialog;
}

// The amount is a label and not a field: the accepted dialog passes on just the account and the
// date. Returns null without a saved settlement, and the caller opens the dialog.
QDialog* SettlementsScreen::payDialog() {
    if (!state_.open() || !state_.open()->id) return nullptr;
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("settlement-pay-dialog"));
    dialog->setWindowTitle(qs(tesvar::tr("صرف المخالصة") + " " + state_.open()->doc_no));
    auto* column = new QVBoxLayout(dialog);
    auto* form = new QFormLayout;
    column->addLayout(form);
    auto* amount = new QLabel(qs(formatAmount(state_.open()->net)));
    QFont bold = amount->font();
    bold.setBold(true);
    amount->setFont(bold);
    auto* account = new QComboBox;
    account->setObjectName(QStringLiteral("settlement-pay-account"));
    for (const auto& [id, label] : state_.cashAccounts()) account->addItem(qs(label), QVariant::fromValue<qlonglong>(id));
    auto* date = new QLineEdit(qs(context_.today()));
    date->setObjectName(QStringLiteral("settlement-pay-date"));
    form->addRow(trq("المبلغ"), amount);
    form->addRow(trq("من الصندوق أو البنك"), account);
    form->addRow(trq("التاريخ"), date);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(trq("صرف"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("settlement-dialog-save"));
    buttons->addButton(trq("إلغاء"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [=, this] {
        // With no cash or bank account in the list the index is -1 and accepting does nothing; the
        // dialog stays open.
        if (account->currentIndex() < 0) return;
        const std::int64_t cash = account->currentData().toLongLong();
        const std::string typed = date->text().toStdString();
        // A box the payment would take below zero asks first, as the payroll's and the loan's payments do;
        // declined, the dialog stays so another box can be chosen.
        std::optional<std::string> warning;
        try {
            warning = state_.payCashWarning(cash);
        } catch (const std::exception& e) {
            toast(e.what(), true);
            return;
        }
        if (warning && !confirm(*warning + kCashBelowZeroQuestion)) return;
        dialog->accept();
        act([&] { return state_.pay(cash, typed); }, "صُرفت المخالصة بسند صرف");
    });
    column->addWidget(buttons);
    return dialog;
}

// Redraws everything from the state. The tab in use is remembered first, as the new tab widget
// would otherwise start on its first page. Form text that has not been applied does not survive
// this call.
void SettlementsScreen::rebuild() {
    if (tabs_) tab_ = tabs_->currentIndex();
    // Cleared at once because the page without the salary right creates no tabs, and the next
    // rebuild must not read an index from a widget that has been discarded.
    tabs_ = nullptr;
    // The old editor's fields go later, with their page: none of them speaks for the editor drawn now.
    for (QPointer<QLineEdit>* edit : {&extraEdit_, &extraNoteEdit_, &otherDedEdit_, &otherDedNoteEdit_, &noteEdit_, &endEdit_, &noticeDaysEdit_})
        *edit = nullptr;
    while (QLayoutItem* item = layout_->takeAt(0)) {
        // deleteLater and not delete: a rebuild is often started by a signal from a field or
        // button on the old page, and that widget must live until its handler has returned.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    if (!allowed("hr.salary")) {
        layout_->addWidget(new EmptyStateView(std::string(kSettlementsNeedSalaryRight), "lock"));
        return;
    }
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("settlements-tabs"));
    tabs_->addTab(settlementsTab(), trq("المخالصات النهائية"));
    tabs_->addTab(provisionsTab(), trq("المخصصات الشهرية"));
    tabs_->setCurrentIndex(tab_);
    layout_->addWidget(tabs_);
}

// Puts the list on the left of the layout order and the open settlement after it. Everything past
// the check for an open settlement reads state_.open() without testing it again, as do the form,
// figures and checklist builders, so they must not be called without one.
QWidget* SettlementsScreen::settlementsTab() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("settlements-list"));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A light tint of the module's colour for the shown tile keeps its grey subtitle and status colour legible.
    list->setStyleSheet(QStringLiteral("QListWidget::item:selected { background: rgba(%1, %2, %3, 40); }")
                            .arg(accent_.red())
                            .arg(accent_.green())
                            .arg(accent_.blue()));
    for (const Settlement& s : state_.settlements()) {
        auto* item = new QListWidgetItem;
        // The row carries the settlement's id, which is what a click hands to reload.
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(s.id.value_or(0)));
        list->addItem(item);
        QWidget* tile = settlementListTile(s);
        // As wide as the list, as tall as the wrapped subtitle needs.
        item->setSizeHint(QSize(0, tile->hasHeightForWidth() ? tile->heightForWidth(290) : tile->sizeHint().height()));
        list->setItemWidget(item, tile);
        // An unsaved draft has no id and so matches no saved row, which leaves the list without a
        // selection.
        if (state_.open() && state_.open()->id == s.id) list->setCurrentItem(item);
    }
    // itemClicked comes from the mouse, not from setCurrentItem above, so selecting the open row
    // while drawing does not start another load.
    connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { reload(item->data(Qt::UserRole).toLongLong()); });
    std::vector<QWidget*> trailing;
    if (allowed(kSettlementRight)) {
        auto* add = new QPushButton(trq("مخالصة"));
        add->setObjectName(QStringLiteral("settlements-new"));
        add->setEnabled(!busy_);
        connect(add, &QPushButton::clicked, this, [this] {
            if (QDialog* d = newSettlementDialog()) d->open();
        });
        trailing.push_back(add);
    }
    QWidget* listContent = state_.settlements().empty() ? static_cast<QWidget*>(new EmptyStateView("لا مخالصات بعد", "inbox")) : list;
    // An empty list is replaced by the placeholder and never gets a parent, so nothing else would
    // free it.
    if (state_.settlements().empty()) delete list;
    auto* listCard = new SectionCard("المخالصات", listContent, accent_, trailing);
    listCard->setFixedWidth(330);
    row->addWidget(listCard);

    // Stops here when nothing is open, with the list and a hint as the whole page.
    if (!state_.open()) {
        row->addWidget(new EmptyStateView("اختر مخالصةً أو أعدّ مخالصةً جديدة", "receipt-refund"), 1);
        return page;
    }
    auto* detail = new QWidget;
    auto* column = new QVBoxLayout(detail);
    auto* heading = new QLabel(qs(settlementHeadingText(*state_.open(), state_.employee())));
    heading->setObjectName(QStringLiteral("settlement-heading"));
    heading->setWordWrap(true);
    heading->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; font-size: 13pt;").arg(accent_.name()));
    column->addWidget(heading);
    column->addLayout(settlementActionStrip());
    // A range of 0 to 0 makes Qt show a moving bar without a percentage.
    if (busy_) {
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("settlement-busy"));
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        column->addWidget(bar);
    }
    // The form, then the figures with the checklist under them; the two go onto two lines in a narrow pane.
    auto* body = new QWidget;
    auto* flow = new FlowLayout(body, 12, 12);
    auto* formCard = new SectionCard("البيانات", settlementDataForm(), accent_);
    formCard->setObjectName(QStringLiteral("settlement-data"));
    formCard->setFixedWidth(480);
    flow->addWidget(formCard);
    auto* side = new QWidget;
    side->setFixedWidth(460);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(8);
    auto* figuresCard = new SectionCard("الحساب", settlementFiguresPanel(), accent_);
    figuresCard->setObjectName(QStringLiteral("settlement-computation"));
    sideColumn->addWidget(figuresCard);
    sideColumn->addWidget(settlementChecklistPanel());
    sideColumn->addStretch();
    flow->addWidget(side);
    column->addWidget(body);
    column->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settlement-detail"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(detail);
    row->addWidget(scroll, 1);
    return page;
}

// Draws one settlement for the list: name with document number and status above, date, reason and
// net below across both columns.
QWidget* SettlementsScreen::settlementListTile(const Settlement& s) const {
    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("settlement-tile"));
    auto* grid = new QGridLayout(tile);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(2);
    auto* title = new QLabel;
    title->setObjectName(QStringLiteral("settlement-tile-title"));
    const QString fullTitle = qs(s.employee_name + " · " + s.doc_no);
    // The title is cut at 200 pixels to leave the status its place in the second column.
    title->setText(QFontMetrics(title->font()).elidedText(fullTitle, Qt::ElideRight, 200));
    title->setToolTip(fullTitle);
    auto* status = new QLabel(trq(SettlementsScreenState::statusLabel(s.status)));
    status->setObjectName(QStringLiteral("settlement-tile-status"));
    const std::string colour = SettlementsScreenState::statusColour(s.status);
    // An empty colour means the status keeps the normal text colour.
    status->setStyleSheet(colour.empty() ? QStringLiteral("font-weight: 600;") : qs("font-weight: 600; color: " + colour + ";"));
    // The subtitle has the tile's whole width and wraps rather than hide the net.
    auto* subtitle = new QLabel(qs(s.end_date + " · " + tesvar::tr(settlementReasonLabel(s.reason)) + " · " + formatAmount(s.net)));
    subtitle->setObjectName(QStringLiteral("settlement-tile-subtitle"));
    subtitle->setStyleSheet(QStringLiteral("color: #6B6B6B;"));
    subtitle->setWordWrap(true);
    grid->addWidget(title, 0, 0);
    grid->addWidget(status, 0, 1, Qt::AlignTrailing);
    grid->addWidget(subtitle, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    // The tile passes clicks through to its list row.
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    return tile;
}

// Builds the fields from the open settlement and stores those that typedInto and shownMark read
// later. Each field gets its value before its signal is connected; otherwise filling it would run
// its handler, which rebuilds the page and would fill it again without end. The handlers test
// canEdit again, although the fields are already disabled when editing is not allowed.
QWidget* SettlementsScreen::settlementDataForm() {
    auto* formWidget = new QWidget;
    auto* form = new QFormLayout(formWidget);
    const bool editable = canEdit();
    const auto labelled = [&](const std::string& text, QWidget* field) {
        auto* label = new QLabel(trq(text));
        label->setFixedWidth(120);
        label->setWordWrap(true);
        form->addRow(label, field);
    };
    const auto helped = [](QWidget* field, const std::string& help) {
        auto* box = new QWidget;
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 0);
        boxColumn->setSpacing(2);
        boxColumn->addWidget(field);
        auto* note = new QLabel(trq(help));
        note->setStyleSheet(QStringLiteral("color: #6B6B6B; font-size: 9pt;"));
        note->setWordWrap(true);
        boxColumn->addWidget(note);
        return box;
    };
    auto* end = new QLineEdit(qs(state_.open()->end_date));
    endEdit_ = end;
    end->setObjectName(QStringLiteral("settlement-end-date"));
    end->setEnabled(editable);
    connect(end, &QLineEdit::editingFinished, this, [this, end] { endDateEdited(end->text().toStdString()); });
    auto* reason = new QComboBox;
    reason->setObjectName(QStringLiteral("settlement-reason"));
    for (const auto& [code, label] : settlementReasonLabels()) reason->addItem(trq(label), qs(code));
    // A reason code that is not listed shows the first entry, while the settlement keeps its own
    // code until the user picks another.
    reason->setCurrentIndex(std::max(reason->findData(qs(state_.open()->reason)), 0));
    reason->setEnabled(editable);
    // A new reason can change both what is owed and the notice, so it recomputes with resetNotice
    // set. The page is then rebuilt, which also shows or hides the notice fields.
    connect(reason, &QComboBox::currentIndexChanged, this, [this, reason] {
        if (!canEdit()) return;
        state_.open()->reason = reason->currentData().toString().toStdString();
        recompute(true);
    });
    const std::string employeeCode = state_.employee() ? state_.employee()->code : state_.open()->employee_code;
    const std::string employeeName = state_.employee() ? state_.employee()->name : state_.open()->employee_name;
    auto* who = new QLabel(qs(employeeCode + " — " + employeeName));
    who->setObjectName(QStringLiteral("settlement-employee"));
    labelled("الموظف", who);
    labelled("تاريخ انتهاء الخدمة", end);
    labelled("سبب الانتهاء", reason);
    // The notice box appears only for reasons that owe notice, and the days only when it was not
    // given. Otherwise noticeDaysEdit_ stays null and shownMark uses the days held by the
    // settlement.
    const bool noticeReason = settlementReasonOwesNotice(state_.open()->reason);
    if (noticeReason) {
        auto* notice = new QCheckBox(trq("أُعطي الإشعار"));
        notice->setObjectName(QStringLiteral("settlement-notice-given"));
        notice->setChecked(state_.open()->notice_given);
        notice->setEnabled(editable);
        connect(notice, &QCheckBox::toggled, this, [this](bool on) {
            if (!canEdit()) return;
            state_.open()->notice_given = on;
            recompute(true);
        });
        form->addRow(QString(), notice);
        if (!state_.open()->notice_given) {
            auto* noticeDays = new QLineEdit(QString::number(state_.open()->notice_days));
            noticeDaysEdit_ = noticeDays;
            noticeDays->setObjectName(QStringLiteral("settlement-notice-days"));
            noticeDays->setEnabled(editable);
            connect(noticeDays, &QLineEdit::editingFinished, this, [this, noticeDays] {
                if (!canEdit()) return;
                // Text that is not a number becomes 0 days. The recompute passes false, so the
                // days entered here are the ones used.
                state_.open()->notice_days = toIntOrZero(noticeDays->text().trimmed().toStdString());
                recompute(false);
            });
            labelled("أيام الإشعار", helped(noticeDays, settlementNoticeDaysHint(state_.open()->reason)));
        }
    }
    const auto amountField = [&](const char* name, double value) {
        auto* edit = new QLineEdit(qs(settlementAmountText(value)));
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEnabled(editable);
        // Leaving an amount field writes all the fields into the settlement, which also renews the
        // net, and redraws so the figures agree. A full recompute is not needed, as the service
        // years and wage do not depend on these amounts.
        connect(edit, &QLineEdit::editingFinished, this, [this] {
            if (!canEdit()) return;
            applyForm();
            rebuild();
        });
        return edit;
    };
    const auto noteField = [&](const char* name, const std::optional<std::string>& value) {
        auto* edit = new QLineEdit(qs(value.value_or("")));
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEnabled(editable);
        // A note changes no figure, so it is stored without redrawing the page.
        connect(edit, &QLineEdit::editingFinished, this, [this] { applyForm(); });
        return edit;
    };
    extraEdit_ = amountField("settlement-extra", state_.open()->extra);
    extraNoteEdit_ = noteField("settlement-extra-note", state_.open()->extra_note);
    otherDedEdit_ = amountField("settlement-other-deduction", state_.open()->other_ded);
    otherDedNoteEdit_ = noteField("settlement-other-deduction-note", state_.open()->other_ded_note);
    noteEdit_ = noteField("settlement-note", state_.open()->note);
    labelled("تعويض أو مستحق آخر", helped(extraEdit_, "كتعويض الإنهاء (المادة 77)"));
    labelled("بيانه", extraNoteEdit_);
    labelled("خصم آخر", otherDedEdit_);
    labelled("بيانه", otherDedNoteEdit_);
    // The box is offered only when unreturned custody has a value above zero.
    if (exceedsAmount(state_.open()->custody, 0)) {
        auto* custody = new QCheckBox(qs(tesvar::tr("خصم قيمة العهدة غير المرجعة") + " (" + formatAmount(state_.open()->custody) + ")"));
        custody->setObjectName(QStringLiteral("settlement-custody-deduct"));
        custody->setChecked(state_.open()->custody_deduct);
        custody->setEnabled(editable);
        connect(custody, &QCheckBox::toggled, this, [this](bool on) {
            if (!canEdit()) return;
            // The form is applied first, which works out the net with the old choice. The net is
            // therefore worked out again after the new one is set, and the checklist is refreshed
            // before the redraw shows it.
            applyForm();
            state_.open()->custody_deduct = on;
            state_.open()->net = settlementNet(*state_.open());
            state_.refreshChecklist();
            rebuild();
        });
        form->addRow(QString(), custody);
    }
    labelled("ملاحظات", noteEdit_);
    return formWidget;
}

// Lists the computation from the open settlement without changing it. Item lines and their help
// come from the same functions the printout uses, so both show the same breakdown.
QWidget* SettlementsScreen::settlementFiguresPanel() const {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("settlement-figures"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    // Amounts at the far edge, their decimals under each other, in either direction.
    const Qt::Alignment amountAlign = Qt::AlignVCenter | Qt::AlignAbsolute |
                                      (QApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight);
    // The next free grid row, shared by the helpers and the direct additions below. A figure takes
    // one row, or two with a help text: the service length fills row 0, the wage and its help rows
    // 1 and 2, and the next line starts at 3. Anything added to the grid must move it on.
    int at = 0;
    // A row: the label, the amount (red when negative unless told otherwise) and a help text under the label.
    const auto figure = [&](const std::string& label, const std::string& amount, bool negative, const std::string& help,
                            std::optional<QColor> colour = std::nullopt, bool bold = false, const char* name = nullptr) {
        auto* labelCell = new QLabel(qs(label));
        labelCell->setFixedWidth(200);
        labelCell->setWordWrap(true);
        auto* amountCell = new QLabel(qs(amount));
        amountCell->setAlignment(amountAlign);
        QString style = bold ? QStringLiteral("font-weight: 700;") : QString();
        if (colour)
            style += QStringLiteral("color: %1;").arg(colour->name());
        else if (negative)
            style += QStringLiteral("color: #9A3B2E;");
        // The label follows the amount's colour in bold rows only; in ordinary rows just the
        // amount is coloured.
        labelCell->setStyleSheet(bold ? style : QString());
        amountCell->setStyleSheet(style);
        // A name marks the label cell, and the amount cell gets the same name with "-amount"
        // added.
        if (name) {
            labelCell->setObjectName(QString::fromLatin1(name));
            amountCell->setObjectName(QString::fromLatin1(name) + QStringLiteral("-amount"));
        }
        grid->addWidget(labelCell, at, 0);
        grid->addWidget(amountCell, at, 1);
        ++at;
        if (!help.empty()) {
            auto* helpCell = new QLabel(qs(help));
            helpCell->setObjectName(QStringLiteral("settlement-figure-help"));
            helpCell->setWordWrap(true);
            helpCell->setStyleSheet(QStringLiteral("color: #6B6B6B; font-size: 9pt;"));
            grid->addWidget(helpCell, at, 0, 1, 2);
            ++at;
        }
    };
    // Shows a number with its sign and lets the sign choose the colour, so a deduction passed as
    // negative turns red.
    const auto amountFigure = [&](const std::string& label, double amount, const std::string& help) {
        figure(label, formatAmount(amount), amount < 0, help);
    };
    figure(tesvar::tr("مدة الخدمة"), formatAmount(state_.open()->years) + " " + tesvar::tr("سنة"), false, "");
    amountFigure(tesvar::tr("أجر المكافأة"), state_.open()->eos_wage, tesvar::tr("بنود «تدخل المكافأة» في آخر يوم"));
    for (const auto& [label, amount] : settlementItemLines(*state_.open())) amountFigure(tesvar::tr(label), amount, settlementLineDetail(*state_.open(), label));
    if (!state_.open()->leave_basis.empty()) {
        auto* basis = new QLabel(trq(state_.open()->leave_basis));
        basis->setObjectName(QStringLiteral("settlement-leave-basis"));
        basis->setWordWrap(true);
        basis->setStyleSheet(QStringLiteral("color: #6B6B6B; font-size: 9pt;"));
        grid->addWidget(basis, at++, 0, 1, 2);
    }
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    grid->addWidget(divider, at++, 0, 1, 2);
    amountFigure(tesvar::tr("إجمالي المستحق"), settlementDues(*state_.open()), "");
    // The deductions are negated for display: a total of 300 is shown as -300, in red like the
    // single negative lines.
    amountFigure(tesvar::tr("إجمالي الخصم"), -settlementDeductions(*state_.open()), "");
    // The net is shown without its sign: -250 appears as 250 in red, where a net of zero or more
    // takes the module's colour. The label comes from settlementNetLabel, as on the printout.
    const bool owed = state_.open()->net < 0;
    figure(tesvar::tr(settlementNetLabel(*state_.open())), formatAmount(std::abs(state_.open()->net)), false, "", owed ? QColor(0x9A, 0x3B, 0x2E) : accent_, true,
           "settlement-net");
    if (exceedsAmount(state_.open()->prior_due, 0)) {
        auto* hint = new HintNote("له رواتب مرحّلة لم تُصرف (" + formatAmount(state_.open()->prior_due) + ") — تُصرف من مسيرها لا من المخالصة.");
        hint->setObjectName(QStringLiteral("settlement-prior-due"));
        grid->addWidget(hint, at++, 0, 1, 2);
    }
    if (const auto& warning = state_.openingLeaveWarning()) {
        auto* hint = new HintNote(*warning, Tone::warning);
        hint->setObjectName(QStringLiteral("settlement-opening-leave"));
        grid->addWidget(hint, at++, 0, 1, 2);
    }
    figure(tesvar::tr("آخر موعد للدفع"), settlementPayDeadline(state_.open()->end_date, state_.open()->reason), false, tesvar::tr("المادة 88"), std::nullopt, false,
           "settlement-pay-deadline");
    return panel;
}

// Items handled by hand become check boxes; the others are read-only lines whose result was
// already worked out by the state.
QWidget* SettlementsScreen::settlementChecklistPanel() {
    auto* checks = new QWidget;
    auto* checksColumn = new QVBoxLayout(checks);
    for (const ClearanceItem& item : state_.checklist()) {
        if (item.byHand()) {
            auto* box = new QCheckBox(trq(item.label));
            box->setObjectName(qs("settlement-clearance-" + item.key));
            box->setChecked(clearanceItemDone(item, *state_.open()));
            // Ticks stay open after posting: the employee's leaving goes on after the books are closed.
            box->setEnabled(allowed(kSettlementRight) && !busy_);
            // The key is copied into the handler, because the item is a reference into the
            // checklist, which may be refreshed before the box is clicked.
            connect(box, &QCheckBox::toggled, this, [this, key = item.key](bool on) { toggleClearanceItem(key, on); });
            checksColumn->addWidget(box);
            continue;
        }
        // An item whose result is not known is shown as not done.
        const bool done = item.done.value_or(false);
        auto* line = new QLabel(qs(std::string(done ? "✔ " : "⚠ ") + tesvar::tr(item.label)));
        line->setObjectName(qs("settlement-clearance-" + item.key));
        line->setStyleSheet(done ? QStringLiteral("color: #1B6E4B;") : QStringLiteral("color: #8A6A1F;"));
        checksColumn->addWidget(line);
        if (item.note) {
            auto* note = new QLabel(trq(*item.note));
            note->setWordWrap(true);
            checksColumn->addWidget(note);
        }
    }
    auto* checksCard = new SectionCard("قائمة الإخلاء", checks, accent_);
    checksCard->setObjectName(QStringLiteral("settlement-checklist"));
    return checksCard;
}

// The state decides which actions fit the open settlement, and an action that does not apply gets
// no button at all. Printing is offered for any open settlement.
QHBoxLayout* SettlementsScreen::settlementActionStrip() {
    auto* strip = new QHBoxLayout;
    const SettlementActions actions = state_.actions();
    const auto button = [&](const std::string& label, const char* icon, bool shown) {
        if (!shown) return;
        auto* b = new QPushButton(trq(label));
        // Named by the Arabic label and not the translated one, so the name stays the same in
        // every interface language.
        b->setObjectName(qs("settlement-action-" + label));
        b->setIcon(kitIcon(icon));
        b->setEnabled(!busy_);
        // The label is copied into the handler since the parameter is gone by the time of a click.
        // Paying and printing are handled here and everything else goes on to press.
        connect(b, &QPushButton::clicked, this, [this, label] {
            if (label == "صرف") {
                if (QDialog* d = payDialog()) d->open();
            } else if (label == "طباعة") {
                (void)printSettlement();
            } else {
                press(label);
            }
        });
        strip->addWidget(b);
    };
    button("حفظ", "device-floppy", actions.save);
    button("إعادة الحساب", "refresh", actions.recompute);
    button("ترحيل", "notebook", actions.post);
    button("صرف", "cash", actions.pay);
    button("إلغاء الترحيل", "arrow-back-up", actions.unpost);
    button("إلغاء الصرف", "arrow-back-up", actions.unpay);
    button("حذف", "trash", actions.remove);
    button("طباعة", "printer", true);
    strip->addStretch();
    return strip;
}

// Shows the chosen month's provisions beside the list of posted months. A month not yet posted
// gets the computed table; a posted one gets a notice, since its details are in its entry.
QWidget* SettlementsScreen::provisionsTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* tools = new QHBoxLayout;
    auto* period = new QComboBox;
    period->setObjectName(QStringLiteral("provisions-period"));
    for (const std::string& p : recentPeriodChoices(context_.today())) period->addItem(qs(p), qs(p));
    // A period outside the recent choices makes the box show its first entry.
    period->setCurrentIndex(std::max(period->findData(qs(state_.period())), 0));
    // activated is sent for the user's own choice and not when the code sets the index, so drawing
    // the box does not load the month again.
    connect(period, &QComboBox::activated, this, [this, period] { choosePeriod(period->currentData().toString().toStdString()); });
    tools->addWidget(period);
    const bool posted = state_.periodPosted();
    auto* post = new QPushButton(trq("ترحيل المخصصات"));
    post->setObjectName(QStringLiteral("provisions-post"));
    post->setEnabled(!busy_ && state_.mayPostProvisions());
    connect(post, &QPushButton::clicked, this, [this] { press("ترحيل المخصصات"); });
    tools->addWidget(post);
    const bool missing = state_.provisionAccountsMissing();
    // The setup button needs the settings right as well as a missing account; without that right
    // no button is drawn.
    if (missing && allowed("hr.settings")) {
        auto* setup = new QPushButton(trq("إعداد الحسابات"));
        setup->setObjectName(QStringLiteral("provisions-accounts"));
        connect(setup, &QPushButton::clicked, this, [this] { press("إعداد الحسابات"); });
        tools->addWidget(setup);
    }
    tools->addStretch();
    column->addLayout(tools);
    auto* hint = new QLabel(trq(posted ? "رُحّلت مخصّصات هذا الشهر — تفصيلُها في قيدها."
                                       : "لكلّ موظفٍ على رأس العمل آخرَ الشهر: المكافأةُ كأنّ صاحبَ العمل أنهى عقده يومَها، ورصيدُ إجازته بأجر يومها. "
                                         "والقيدُ بالفرق عمّا رُحّل له قبله: مدينٌ المصروفُ دائنٌ المخصّص."));
    hint->setWordWrap(true);
    column->addWidget(hint);

    auto* row = new QHBoxLayout;
    if (posted) {
        row->addWidget(new EmptyStateView("مخصصات الشهر مرحّلة", "inbox"), 1);
    } else {
        std::vector<std::vector<std::string>> rows;
        Halalas sums[6] = {0, 0, 0, 0, 0, 0};
        for (const ProvisionRow& r : state_.provisionRows()) {
            // Amounts are turned into halalas before subtracting, so the differences and totals
            // agree with the figures in the rows. For 1,000.50 now and 900.25 posted before, the
            // difference is 100050 - 90025 = 10025 halalas, that is 100.25.
            const Halalas values[6] = {toHalalas(r.eosLiability), toHalalas(r.eosPrevious), toHalalas(r.eosLiability) - toHalalas(r.eosPrevious),
                                       toHalalas(r.leaveLiability), toHalalas(r.leavePrevious),
                                       toHalalas(r.leaveLiability) - toHalalas(r.leavePrevious)};
            std::vector<std::string> cells{r.code, r.name};
            for (int i = 0; i < 6; ++i) {
                sums[i] += values[i];
                cells.push_back(formatHalalas(values[i]));
            }
            rows.push_back(cells);
        }
        // The totals row leaves the code empty and puts the number of employees under the names,
        // so that the six sums fall under their columns. It is added even with no employees, which
        // means the table has at least one row.
        std::vector<std::string> totals{"", std::to_string(state_.provisionRows().size())};
        for (Halalas s : sums) totals.push_back(formatHalalas(s));
        rows.push_back(totals);
        auto* table = settlementTable({"الرمز", "الموظف", "المكافأة", "المرحّل قبله", "الفرق", "الإجازات", "المرحّل قبله", "الفرق"}, rows);
        table->setObjectName(QStringLiteral("provisions-table"));
        // The differences are what the month books: semi-bold on each row, bold in the totals row, which stands
        // out from the employees' rows as a whole.
        const int totalsAt = table->rowCount() - 1;
        for (int r = 0; r <= totalsAt; ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                QTableWidgetItem* cell = table->item(r, c);
                if (!cell) continue;
                // Code and name take columns 0 and 1, so the six values start at column 2 and the
                // differences, values 2 and 5, land in columns 4 and 7. A column added to the
                // table moves these numbers.
                const bool difference = c == 4 || c == 7;
                // In an employee's row only the differences are emphasised; the totals row passes
                // in full, semi-bold with its differences bold.
                if (r < totalsAt && !difference) continue;
                QFont font = cell->font();
                font.setWeight(r == totalsAt && difference ? QFont::Bold : QFont::DemiBold);
                cell->setFont(font);
            }
        }
        row->addWidget(table, 1);
    }
    auto* monthsPanel = new QWidget;
    auto* monthsColumn = new QVBoxLayout(monthsPanel);
    if (state_.months().empty()) monthsColumn->addWidget(new EmptyStateView("لم تُرحَّل مخصصات بعد", "inbox"));
    for (std::size_t i = 0; i < state_.months().size(); ++i) {
        const ProvisionMonth& m = state_.months()[i];
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(qs(m.period + (m.docNo.empty() ? "" : " · " + m.docNo) + "\n" + std::to_string(m.employees) + " · " +
                                      formatAmount(m.eosDelta) + " + " + formatAmount(m.leaveDelta))));
        // Only the first month listed gets a cancel button, and press cancels the latest posted
        // month, so the state has to list the newest month first.
        if (i == 0 && state_.mayPost()) {
            auto* cancel = new QPushButton(trq("إلغاء"));
            cancel->setObjectName(QStringLiteral("provisions-cancel"));
            cancel->setEnabled(!busy_);
            connect(cancel, &QPushButton::clicked, this, [this] { press("إلغاء"); });
            line->addWidget(cancel);
        }
        monthsColumn->addLayout(line);
    }
    monthsColumn->addStretch();
    auto* monthsCard = new SectionCard("الأشهر المرحّلة", monthsPanel, accent_);
    monthsCard->setFixedWidth(300);
    row->addWidget(monthsCard);
    column->addLayout(row, 1);
    return page;
}

}  // namespace tesvar
