/*
 * Edits one journal entry: a header, a grid of lines, the totals, and a bar with save, print and
 * navigation. state_ owns the data, and the widgets are a picture of it that refresh() throws away
 * and builds again. Typing an amount goes straight into the state and updates only the totals,
 * while actions that change the structure call readHeader, then state_, then refresh. That order
 * matters, because text held only in a field is lost when the field is rebuilt. Saving writes the
 * voucher on a worker and ends in a callback that reports success or failure to the state.
 */
#include "accounting/screens/journal_entry_screen.h"

#include "accounting/common/cash_warning.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "accounting/journals/opening_balances.h"
#include "accounting/ledger/account_service.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/state/key_dispatcher.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {
const QColor kJournalEntryAccent(0x1E, 0x6F, 0xB8);

QString amountText(const std::string& label, double amount) {
    return trq(label) + QStringLiteral(": ") + qs(formatAmount(amount));
}

// Debit figures read in the info tone and credit ones in the danger tone, in either theme.

// Keeps what was typed on the account cell as the start of the search: the picker's input would select it
// on focus, and the next key would then replace it.
class KeepTypedText : public QObject {
public:
    // The input is also the parent, so the filter is deleted together with it and the caller need
    // not keep the pointer.
    explicit KeepTypedText(QLineEdit* input) : QObject(input), input_(input) { input->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == input_ && event->type() == QEvent::FocusIn) {
            QPointer<QLineEdit> input(input_);
            // The zero timer lets the input finish its own focus handling, including the
            // selection, before the selection is dropped and the cursor moved to the end. Doing it
            // at once would be undone by that handling.
            QTimer::singleShot(0, input_, [input] {
                if (!input) return;
                input->deselect();
                input->end(false);
            });
        }
        return false;
    }

private:
    QLineEdit* input_;
};

QString sheetHtml(const JournalEntrySheet& s) {
    // Translates and then escapes, for labels and names that have a translation. Text such as the
    // description or the reference goes through qs and toHtmlEscaped instead, so it prints as
    // typed and cannot break the markup.
    auto esc = [](const std::string& t) { return trq(t).toHtmlEscaped(); };
    QString html = QStringLiteral("<html><body dir='rtl'><h2 align='center'>") + esc(s.title) + QStringLiteral("</h2><p>");
    html += esc("رقم القيد") + QStringLiteral(": ") + qs(s.number).toHtmlEscaped() + QStringLiteral(" &nbsp; ") + esc("التاريخ") +
            QStringLiteral(": ") + qs(s.date).toHtmlEscaped() + QStringLiteral(" &nbsp; ") + esc(s.type) + QStringLiteral("</p>");
    if (!s.reference.empty()) html += QStringLiteral("<p>") + esc("الرقم المرجعي") + QStringLiteral(": ") + qs(s.reference).toHtmlEscaped() + QStringLiteral("</p>");
    if (!s.description.empty()) html += QStringLiteral("<p>") + qs(s.description).toHtmlEscaped() + QStringLiteral("</p>");
    html += QStringLiteral("<table border='1' cellspacing='0' cellpadding='4' width='100%'><tr><th>") + esc("مدين") +
            QStringLiteral("</th><th>") + esc("دائن") + QStringLiteral("</th><th>") + esc("رقم الحساب") + QStringLiteral("</th><th>") +
            esc("اسم الحساب") + QStringLiteral("</th><th>") + esc("البيان") + QStringLiteral("</th></tr>");
    // A zero side prints as an empty cell: a line with debit 0 and credit 500 leaves the debit
    // column blank.
    for (const auto& l : s.lines)
        html += QStringLiteral("<tr><td>") + qs(l.debit != 0 ? formatAmount(l.debit) : "") + QStringLiteral("</td><td>") +
                qs(l.credit != 0 ? formatAmount(l.credit) : "") + QStringLiteral("</td><td>") + qs(l.accountCode).toHtmlEscaped() +
                QStringLiteral("</td><td>") + esc(l.accountName) + QStringLiteral("</td><td>") + qs(l.description).toHtmlEscaped() +
                QStringLiteral("</td></tr>");
    html += QStringLiteral("</table><p>");
    for (const auto& sig : s.signatures) html += esc(sig) + QStringLiteral(" ____________ &nbsp; ");
    html += QStringLiteral("</p></body></html>");
    return html;
}
}  // namespace

JournalEntryScreen::JournalEntryScreen(DataGateway* gateway, LedgerContext context, JournalEditorState::Options options,
                                       QWidget* parent)
    : QWidget(parent), state_(gateway, std::move(context), std::move(options)) {
    setObjectName(QStringLiteral("journal-entry"));
    // The leave question and the printing are held as functions; askDiscard and print call
    // whatever is stored here.
    ask_ = [this] {
        return confirmLeaveWork(this, std::string(kDiscardJournalMessage), std::string(kDiscardJournalConfirm));
    };
    printer_ = [this](const JournalEntrySheet& sheet) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(trq(sheet.title) + QLatin1Char(' ') + qs(sheet.number));
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted) return;
        QTextDocument doc;
        doc.setHtml(sheetHtml(sheet));
        doc.print(&printer);
    };
    host_ = new QVBoxLayout(this);
    host_->setContentsMargins(8, 8, 8, 8);
    // The state has to be started before the first refresh, which builds the widgets from it. A
    // message that start leaves behind is shown at the end of the constructor.
    state_.start();
    bindBalanceKey();
    // The key does not go through the save button, so a disabled button would not stop it. The
    // handler has to ask saveEnabled itself.
    bindSaveKey(this, [this] {
        if (state_.saveEnabled()) save();
    });
    refresh();
    showPendingToast();
}

JournalEntryScreen::~JournalEntryScreen() = default;

// Without a key from the state there is no shortcut, and balanceKey_ is left as it was.
void JournalEntryScreen::bindBalanceKey() {
    auto key = state_.balanceKey();
    if (!key) return;
    Qt::KeyboardModifiers mods;
    if (key->control) mods |= Qt::ControlModifier;
    if (key->shift) mods |= Qt::ShiftModifier;
    if (key->alt) mods |= Qt::AltModifier;
    // The key number is cast straight to Qt::Key, so the state must supply Qt key codes.
    balanceKey_ = new QShortcut(QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key->key))), this);
    // The shortcut works only while the focus is inside this screen, so it does not fire from
    // elsewhere in the same window.
    balanceKey_->setContext(Qt::WidgetWithChildrenShortcut);
    balanceKey_->setAutoRepeat(true);
    // No enabled check is made here: balance() relies on balanceOpeningJournal returning false
    // when it does not go ahead.
    connect(balanceKey_, &QShortcut::activated, this, [this] { balance(); });
}

void JournalEntryScreen::showPendingToast() {
    if (auto t = state_.takeToast()) showToast(this, t->text, t->error);
}

// With no question to ask, the answer is no, so unsaved work is kept.
bool JournalEntryScreen::askDiscard() { return ask_ ? ask_() : false; }

// The header is read first, so the state judges what is on the screen. The question is passed as a
// callback, which leaves it to the state to decide whether the user has to be asked.
bool JournalEntryScreen::confirmLeave() {
    readHeader();
    return state_.confirmDiscardJournalChanges([this] { return askDiscard(); });
}

// The pointers are null until the first refresh, hence the checks. The reference, date and note
// also reach the state as the user types, but the number to go to gets there only through this
// method.
void JournalEntryScreen::readHeader() {
    if (date_) state_.dateText = date_->text().toStdString();
    if (reference_) state_.referenceText = reference_->text().toStdString();
    if (note_) state_.noteText = note_->text().toStdString();
    if (goto_) state_.gotoText = goto_->text().toStdString();
}

// Setting the focus from a zero timer lets the current event and any rebuild finish first. The
// guarded pointer covers a widget that is deleted before the timer runs; a null widget does
// nothing.
void JournalEntryScreen::focusLater(QWidget* widget) {
    QPointer<QWidget> target(widget);
    QTimer::singleShot(0, this, [target] {
        if (target) target->setFocus(Qt::OtherFocusReason);
    });
}

// Shared by previous, next, go to and new. The step receives the discard question and decides
// whether to use it. The screen is rebuilt afterwards even if the user chose to stay, so the
// header must be in the state by then.
void JournalEntryScreen::runNavigation(const std::function<void(const JournalEditorState::ConfirmDiscard&)>& step) {
    readHeader();
    step([this] { return askDiscard(); });
    refresh();
    showPendingToast();
}

void JournalEntryScreen::balance() {
    readHeader();
    // On refusal the widgets are left alone and only the message is shown; a rebuild is needed
    // just when the balancing went through.
    if (!state_.balanceOpeningJournal()) {
        showPendingToast();
        return;
    }
    refresh();
    showPendingToast();
}

void JournalEntryScreen::print() {
    readHeader();
    if (!state_.printEnabled()) return;
    if (printer_) printer_(state_.printJournalEntry());
}

void JournalEntryScreen::save() { saveEntry(false); }

// Runs in two halves: the checks and the snapshot here on the UI thread, the write on a worker.
// acceptCashBelowZero is false on the first try and true only after the user has agreed to a cash
// box going below zero.
void JournalEntryScreen::saveEntry(bool acceptCashBelowZero) {
    readHeader();
    auto prepared = state_.beginSave();
    if (!prepared) {
        // The date field shows the normalised date even after a refusal that came later.
        if (date_) date_->setText(qs(state_.dateText));
        showPendingToast();
        return;
    }
    // Rebuilds before the write starts, so the body is disabled for as long as state_.saving()
    // holds.
    refresh();
    // Shared, because the worker writes this voucher and the callback later hands the same one to
    // finishSave.
    auto voucher = std::make_shared<JournalVoucher>(std::move(*prepared));
    DataGateway* gateway = state_.gateway();
    // This is a copy, so the flag set below applies to this one save and leaves the state's own
    // context as it was.
    LedgerContext context = state_.context();
    // A journal that pays out of a box below zero asks first, as every payment does; yes saves it again.
    context.askBeforeCashBelowZero = !acceptCashBelowZero;
    auto userId = state_.userId();
    // Carries the cash message from the worker to the callback. If it is still empty after a
    // failure, the failure was of another kind.
    auto shortfall = std::make_shared<std::string>();
    runInBackground<std::int64_t>(
        this,
        [gateway, context, voucher, userId, shortfall] {
            try {
                return JournalEditorState::writeVoucher(gateway, context, *voucher, userId);
            } catch (const CashBelowZeroError& e) {
                *shortfall = e.message();
                // Rethrown so that the outcome counts as a failure; the stored message only tells
                // the callback which failure it was.
                throw;
            }
        },
        [this, voucher, shortfall](ActionOutcome<std::int64_t> outcome) {
            if (outcome.ok()) {
                state_.finishSave(*voucher);
            } else if (!shortfall->empty()) {
                // The failed save is closed in the state before the question, because a yes starts
                // again with beginSave.
                state_.failSave(*shortfall);
                // The result is dropped on purpose: the dialog below already shows the shortfall
                // text, and a toast would repeat it.
                state_.takeToast();
                if (confirmDialog(this, *shortfall + kCashBelowZeroQuestion, kCashBelowZeroTitle, "متابعة")) {
                    // The second pass switches the question off in the context, so agreeing once
                    // does not lead to the same dialog again. It does its own refresh, hence the
                    // return.
                    saveEntry(true);
                    return;
                }
            } else {
                state_.failSave(outcome.failure->text);
            }
            refresh();
            showPendingToast();
            // The rebuild has replaced the widget that had the focus, so typing resumes at the
            // first line's account.
            if (!lines_.empty() && lines_.front().account) focusLater(lines_.front().account);
        });
}

// Rebuilds the whole screen from state_. lines_ is emptied first, because its pointers belong to
// the widgets about to go and the event filter compares against them. Widget pointers kept by
// other code are stale after this call. A handler of a widget inside the body should therefore
// defer the call with a zero timer, as the dropdowns and line buttons do.
void JournalEntryScreen::refresh() {
    lines_.clear();
    clearLayout(host_);
    host_->addWidget(buildActionBar());
    banner_ = nullptr;
    if (auto b = state_.openingBanner()) {
        auto* note = new HintNote(b->text, b->current ? Tone::success : Tone::warning,
                                  b->current ? QStringLiteral("⚑") : QStringLiteral("✦"));
        note->setObjectName(b->current ? QStringLiteral("opening-current") : QStringLiteral("opening-new"));
        banner_ = note;
        host_->addWidget(note);
    }
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildHeader());
    column->addWidget(buildLines(), 1);
    // Only the body is blocked during a save. The action bar lies outside it, and its buttons
    // follow the state one by one.
    body_->setEnabled(!state_.saving());
    // A scrollbar only while the body overflows: no empty band at the foot of the lines.
    auto* scroll = new ScrollArea(body_);
    scroll->setWidgetResizable(true);
    host_->addWidget(scroll, 1);
    // Comes after the body is in the layout, as Qt links the tab order only between widgets of the
    // same window.
    orderTabs();
    // Last, because it fills labels made by buildStatus as well as the totals row made by
    // buildLines.
    refreshTotals();
}

void JournalEntryScreen::orderTabs() {
    // Enter and Tab walk the header, then each line's account, debit, credit and note, then "إضافة صف".
    std::vector<QWidget*> order{reference_, date_, note_};
    for (const auto& l : lines_) order.insert(order.end(), {l.account, l.debit, l.credit, l.note});
    order.push_back(addLine_);
    // Each widget is linked to the one before it: two lines give 3 + 2 × 4 + 1 = 12 widgets and 11
    // links. The branch and cost centre dropdowns are not part of this chain.
    for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

QWidget* JournalEntryScreen::buildActionBar() {
    auto* bar = new ActionBar;
    save_ = new ActionBarButton(QIcon(), "حفظ", [this] { save(); }, kJournalEntryAccent, state_.saveEnabled());
    bar->addWidget(save_);
    bar->addWidget(new ActionBarButton(QIcon(), "إضافة صف", [this] {
        readHeader();
        // The new line exists only in the state until refresh builds its row, so the focus can be
        // aimed at the last account cell only after that.
        state_.addLine();
        refresh();
        if (!lines_.empty()) focusLater(lines_.back().account);
    }, kNeutralAccent, state_.addLineEnabled()));
    print_ = new ActionBarButton(QIcon(), "طباعة", [this] { print(); }, kNeutralAccent, state_.printEnabled());
    bar->addWidget(print_);
    bar->addStretch();
    auto* prev = new ActionBarButton(QIcon(), "السابق", [this] { runNavigation([this](auto& c) { state_.goPrevious(c); }); }, kNeutralAccent);
    prev->setObjectName(QStringLiteral("journal-prev"));
    bar->addWidget(prev);
    auto* next = new ActionBarButton(QIcon(), "التالي", [this] { runNavigation([this](auto& c) { state_.goNext(c); }); }, kNeutralAccent,
                                     state_.nextEnabled());
    next->setObjectName(QStringLiteral("journal-next"));
    bar->addWidget(next);
    goto_ = new AppTextField(AppTextFieldOptions{
        .hint = "رقم القيد", .onSubmitted = [this](const QString&) { runNavigation([this](auto& c) { state_.goToNumber(c); }); }});
    goto_->setObjectName(QStringLiteral("journal-goto"));
    // The field is new after each refresh, so the number typed before has to come back from the
    // state.
    goto_->setText(qs(state_.gotoText));
    goto_->setFixedWidth(120);
    bar->addWidget(goto_);
    bar->addWidget(new ActionBarButton(QIcon(), "فتح", [this] { runNavigation([this](auto& c) { state_.goToNumber(c); }); }, kNeutralAccent));
    if (state_.newShown()) {
        auto* fresh = new ActionBarButton(QIcon(), "جديد", [this] { runNavigation([this](auto& c) { state_.newJournal(c); }); }, kNeutralAccent);
        fresh->setObjectName(QStringLiteral("journal-new"));
        bar->addWidget(fresh);
    }
    // The button of the previous build is gone. Without the reset, refreshTotals would use a dead
    // pointer whenever the new journal shows no balance button.
    balanceButton_ = nullptr;
    if (state_.balanceButtonShown()) {
        balanceButton_ = new ActionBarButton(QIcon(), std::string(kBalanceButtonLabel), [this] { balance(); }, kJournalEntryAccent,
                                             state_.balanceEnabled());
        balanceButton_->setObjectName(QStringLiteral("journal-balance"));
        bar->addWidget(balanceButton_);
    }
    bar->addStretch();
    bar->addWidget(buildStatus());
    return bar;
}

// The labels are created empty here and get their text and tone from refreshTotals.
QWidget* JournalEntryScreen::buildStatus() {
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 2, 4, 2);
    statusLabel_ = new QLabel;
    statusLabel_->setObjectName(QStringLiteral("journal-status"));
    totalDebit_ = tonedLabel(kitLabel(LabelRole::line, QString()), Tone::info);
    totalDebit_->setObjectName(QStringLiteral("journal-total-debit"));
    totalCredit_ = tonedLabel(kitLabel(LabelRole::line, QString()), Tone::danger);
    totalCredit_->setObjectName(QStringLiteral("journal-total-credit"));
    difference_ = tonedLabel(kitLabel(LabelRole::line, QString()), Tone::danger, true);
    row->addWidget(statusLabel_);
    row->addWidget(totalDebit_);
    row->addWidget(totalCredit_);
    row->addWidget(difference_);
    return strip;
}

// Updates figures and button states in place, so the field being typed in keeps its cursor and
// focus. The status labels are used without a null check, so buildActionBar must have run before.
void JournalEntryScreen::refreshTotals() {
    const auto s = state_.balanceStatus();
    // Equal totals alone do not earn the tick. Balanced and complete is shown as success, balanced
    // but incomplete as a warning, and unbalanced as danger.
    const bool shownBalanced = s.balanced && s.complete;
    statusLabel_->setText((shownBalanced ? QStringLiteral("✔ ") : QStringLiteral("⚠ ")) + trq(s.label));
    setChipTone(statusLabel_, shownBalanced ? Tone::success : s.balanced ? Tone::warning : Tone::danger);
    totalDebit_->setText(amountText("مجموع المدين", s.totalDebit));
    totalCredit_->setText(amountText("مجموع الدائن", s.totalCredit));
    difference_->setVisible(!s.balanced);
    difference_->setText(s.balanced ? QString() : amountText(s.differenceLabel, s.difference));
    if (rowTotalDebit_) rowTotalDebit_->setText(qs(formatAmount(s.totalDebit)));
    if (rowTotalCredit_) rowTotalCredit_->setText(qs(formatAmount(s.totalCredit)));
    // Typing can change what is allowed, so these buttons are brought up to date here and not only
    // when the bar is built.
    if (print_) print_->setEnabled(state_.printEnabled());
    if (save_) save_->setEnabled(state_.saveEnabled());
    if (balanceButton_) balanceButton_->setEnabled(state_.balanceEnabled());
}

QWidget* JournalEntryScreen::buildHeader() {
    auto* form = new QWidget;
    auto* grid = new QGridLayout(form);
    reference_ = new AppTextField(AppTextFieldOptions{.hint = "يُترك فارغاً ليُخصّصه البرنامج"});
    reference_->setText(qs(state_.referenceText));
    date_ = new AppTextField();
    sizeFieldToContent(date_, kDateFieldCharacters);
    date_->setText(qs(state_.dateText));
    note_ = new AppTextField();
    note_->setText(qs(state_.noteText));
    grid->addWidget(new LabeledField("الرقم المرجعي", reference_, 110), 0, 0);
    grid->addWidget(new LabeledField("تاريخ القيد", date_, 110), 0, 1);
    // Counts the columns used in the first row, so the note below spans them all: 2 without the
    // cost centre, 3 with it.
    int column = 2;
    if (state_.costCenterShown()) {
        std::vector<DropdownField::Item> items;
        for (const auto& c : state_.costCenters()) items.push_back({QVariant::fromValue<qlonglong>(*c.id), trq(c.name)});
        // Left empty when no cost centre is set, which is different from holding a value that
        // matches no item.
        std::optional<QVariant> value;
        if (auto id = state_.headerCostCenter()) value = QVariant::fromValue<qlonglong>(*id);
        auto* dropdown = new DropdownField(items, value, [this](std::optional<QVariant> v) {
            readHeader();
            state_.setHeaderCostCenter(v ? std::optional<std::int64_t>(v->toLongLong()) : std::nullopt);
            // Deferred, because refresh destroys the dropdown whose handler is still running.
            QTimer::singleShot(0, this, [this] { refresh(); });
        }, "اختر مركز التكلفة");
        grid->addWidget(new LabeledField("مركز التكلفة", dropdown, 110), 0, column++);
    }
    grid->addWidget(new LabeledField("ملاحظة", note_, 110), 1, 0, 1, column);
    // textEdited reports typing but not setText, so filling the fields from the state does not
    // write back into it.
    connect(reference_, &QLineEdit::textEdited, this, [this](const QString& t) { state_.referenceText = t.toStdString(); });
    connect(date_, &QLineEdit::textEdited, this, [this](const QString& t) { state_.dateText = t.toStdString(); });
    connect(note_, &QLineEdit::textEdited, this, [this](const QString& t) { state_.noteText = t.toStdString(); });
    return new SectionCard(state_.headerTitle(), form, kJournalEntryAccent);
}

// Builds one row per line and records its widgets in lines_ at the same index as in the voucher.
// The handlers capture that index, so they are right only until lines are added or removed, and
// refresh must follow such a change.
QWidget* JournalEntryScreen::buildLines() {
    auto* table = new QWidget;
    auto* grid = new QGridLayout(table);
    grid->setHorizontalSpacing(6);
    // Rows on the kit's grid: five lines and their totals fit a 1280 × 720 window without scrolling.
    grid->setVerticalSpacing(kSpaceXs);
    grid->setContentsMargins(0, kSpaceXs, 0, 0);  // the card pads it already
    const bool edit = state_.canEdit();
    const bool branches = state_.branchColumnShown();
    const bool centres = state_.costCenterShown();
    // The heading order must match the order in which the loop below fills the cells. With both
    // optional columns the note is column 6, with neither it is column 4. The delete button comes
    // one further and has no heading.
    std::vector<std::string> headers{"#", "الحساب", "مدين", "دائن"};
    if (branches) headers.push_back("الفرع");
    if (centres) headers.push_back("مركز التكلفة");
    headers.push_back("ملاحظة");
    for (std::size_t c = 0; c < headers.size(); ++c) {
        auto* h = new QLabel(trq(headers[c]));
        setTextTone(h, Tone::muted, true);
        grid->addWidget(h, 0, static_cast<int>(c));
    }
    const auto& fields = state_.lineFields();
    for (std::size_t i = 0; i < state_.lineCount(); ++i) {
        const int r = static_cast<int>(i) + 1;
        int c = 0;
        grid->addWidget(new QLabel(QString::number(r)), r, c++);
        LineWidgets w;
        w.account = new QPushButton(trq(state_.accountCellText(i)));
        const auto& line = state_.voucher().lines[i];
        // An account id of 0 counts as no account, just like a missing one, and the cell keeps the
        // text from accountCellText.
        const bool hasAccount = line.account_id && *line.account_id != 0;
        if (hasAccount) w.account->setText(qs(line.account_code) + QStringLiteral(" - ") + trq(line.account_name));
        w.account->setObjectName(QStringLiteral("journal-account-%1").arg(i));
        w.account->setFlat(true);
        w.account->setMinimumWidth(220);
        alignCaptionToStart(w.account);
        setTextTone(w.account, hasAccount ? Tone::normal : Tone::muted);
        // Stays enabled in a read-only journal too; what falls away is the click handler, and the
        // event filter ignores the keys.
        w.account->setEnabled(true);
        w.account->setFocusPolicy(Qt::StrongFocus);
        w.account->installEventFilter(this);
        if (edit) connect(w.account, &QPushButton::clicked, this, [this, i] { pickAccount(i); });
        grid->addWidget(w.account, r, c++);
        // The state decides what a typed debit does to the credit of the same line, so the other
        // field is read back from it. The credit field does the same the other way round.
        w.debit = new AppTextField(AppTextFieldOptions{.numeric = true, .onChanged = [this, i](const QString& t) {
            state_.setLineDebitText(i, t.toStdString());
            // The row joins lines_ only at the end of the loop, so the index is checked before
            // use.
            if (i < lines_.size()) lines_[i].credit->setText(qs(state_.lineFields()[i].credit));
            refreshTotals();
        }});
        w.debit->setText(qs(fields[i].debit));
        // Read-only and not disabled, so the figures can still be selected and copied.
        w.debit->setReadOnly(!edit);
        w.debit->setObjectName(QStringLiteral("journal-debit-%1").arg(i));
        grid->addWidget(w.debit, r, c++);
        w.credit = new AppTextField(AppTextFieldOptions{.numeric = true, .onChanged = [this, i](const QString& t) {
            state_.setLineCreditText(i, t.toStdString());
            if (i < lines_.size()) lines_[i].debit->setText(qs(state_.lineFields()[i].debit));
            refreshTotals();
        }});
        w.credit->setText(qs(fields[i].credit));
        w.credit->setReadOnly(!edit);
        w.credit->setObjectName(QStringLiteral("journal-credit-%1").arg(i));
        grid->addWidget(w.credit, r, c++);
        if (branches) {
            std::vector<DropdownField::Item> items;
            for (const auto& b : state_.branches()) items.push_back({QVariant::fromValue<qlonglong>(b.integer("id")), trq(b.text("name"))});
            std::optional<QVariant> value;
            if (line.branch_id) value = QVariant::fromValue<qlonglong>(*line.branch_id);
            auto* dd = new DropdownField(items, value, [this, i](std::optional<QVariant> v) {
                state_.setLineBranch(i, v ? std::optional<std::int64_t>(v->toLongLong()) : std::nullopt);
                // The header is read when the timer runs and not before, so it is as fresh as
                // possible when the fields are replaced.
                QTimer::singleShot(0, this, [this] { readHeader(); refresh(); });
            }, "يرجى الاختيار");
            grid->addWidget(dd, r, c++);
        }
        if (centres) {
            // The first item stands for no cost centre and carries an invalid QVariant. The same
            // invalid value is preselected below, so the field shows this item for a line without
            // a centre.
            std::vector<DropdownField::Item> items{{QVariant(), trq("بدون")}};
            for (const auto& cc : state_.costCenters())
                items.push_back({QVariant::fromValue<qlonglong>(*cc.id), qs(cc.code) + QStringLiteral(" · ") + trq(cc.name)});
            std::optional<QVariant> value = QVariant();
            if (line.cost_center_id) value = QVariant::fromValue<qlonglong>(*line.cost_center_id);
            auto* dd = new DropdownField(items, value, [this, i](std::optional<QVariant> v) {
                // The validity test matters: an invalid QVariant turns into 0, and the line would
                // then be given cost centre 0 instead of none.
                state_.setLineCostCenter(i, v && v->isValid() ? std::optional<std::int64_t>(v->toLongLong()) : std::nullopt);
                QTimer::singleShot(0, this, [this] { readHeader(); refresh(); });
            });
            grid->addWidget(dd, r, c++);
        }
        w.note = new AppTextField(AppTextFieldOptions{.onChanged = [this, i](const QString& t) { state_.setLineNote(i, t.toStdString()); }});
        w.note->setText(qs(fields[i].note));
        w.note->setReadOnly(!edit);
        w.note->setObjectName(QStringLiteral("journal-note-%1").arg(i));
        grid->addWidget(w.note, r, c++);
        auto* remove = new QToolButton;
        remove->setIcon(kitIcon("x"));
        remove->setToolTip(trq("حذف السطر"));
        // Takes no focus, so a click on it does not pull the focus out of the field in use and Tab
        // passes it by.
        remove->setFocusPolicy(Qt::NoFocus);
        remove->setEnabled(state_.deleteLineEnabled());
        remove->setObjectName(QStringLiteral("journal-delete-%1").arg(i));
        connect(remove, &QToolButton::clicked, this, [this, i] {
            QTimer::singleShot(0, this, [this, i] {
                readHeader();
                state_.removeLine(i);
                refresh();
            });
        });
        grid->addWidget(remove, r, c++);
        lines_.push_back(w);
    }
    // With three lines the totals are in row 4, the add button in row 5 and the stretch in row 6.
    // Debit and credit keep columns 2 and 3, as the optional columns come after them.
    const int totalsRow = static_cast<int>(state_.lineCount()) + 1;
    grid->addWidget(new QLabel(trq("المجموع")), totalsRow, 1);
    rowTotalDebit_ = tonedLabel(kitLabel(LabelRole::line, QString()), Tone::info, true);
    rowTotalDebit_->setObjectName(QStringLiteral("journal-lines-total-debit"));
    rowTotalCredit_ = tonedLabel(kitLabel(LabelRole::line, QString()), Tone::danger, true);
    rowTotalCredit_->setObjectName(QStringLiteral("journal-lines-total-credit"));
    grid->addWidget(rowTotalDebit_, totalsRow, 2);
    grid->addWidget(rowTotalCredit_, totalsRow, 3);
    addLine_ = new QPushButton(trq("إضافة صف"));
    addLine_->setFlat(true);
    addLine_->setEnabled(state_.addLineEnabled());
    addLine_->setObjectName(QStringLiteral("journal-add-line"));
    addLine_->installEventFilter(this);
    connect(addLine_, &QPushButton::clicked, this, [this] {
        QTimer::singleShot(0, this, [this] {
            readHeader();
            state_.addLine();
            refresh();
            if (!lines_.empty()) focusLater(lines_.back().account);
        });
    });
    grid->addWidget(addLine_, totalsRow + 1, 1);
    // The last heading is the note, so that column takes the spare width.
    grid->setColumnStretch(static_cast<int>(headers.size()) - 1, 1);
    // An empty row below everything takes the spare height, which keeps the lines together at the
    // top.
    grid->setRowStretch(totalsRow + 2, 1);
    return new SectionCard("الأسطر", table, kJournalEntryAccent);
}

// These accessors give null for a line that has no row, so callers can pass an index that may be
// out of date.
QPushButton* JournalEntryScreen::accountCell(std::size_t line) const { return line < lines_.size() ? lines_[line].account : nullptr; }
AppTextField* JournalEntryScreen::debitField(std::size_t line) const { return line < lines_.size() ? lines_[line].debit : nullptr; }
AppTextField* JournalEntryScreen::creditField(std::size_t line) const { return line < lines_.size() ? lines_[line].credit : nullptr; }
AppTextField* JournalEntryScreen::noteField(std::size_t line) const { return line < lines_.size() ? lines_[line].note : nullptr; }

void JournalEntryScreen::pickAccount(std::size_t line, const QString& typed) {
    // The call can come from a timer, so the line is checked again: it may have been removed since
    // the key was pressed.
    if (!state_.canEdit() || line >= state_.lineCount()) return;
    readHeader();
    DataGateway* gateway = state_.gateway();
    LedgerContext context = state_.context();
    SearchPickerDialog::Setup setup;
    setup.title = std::string(kAccountPickerTitle);
    setup.accent = kJournalEntryAccent;
    setup.load = [gateway, context](const std::string& text) {
        // Its own service: the search runs on a worker while the editor keeps its own.
        auto items = std::make_shared<const std::vector<Account>>(AccountService(gateway, context).searchAccounts(text, true));
        return PickerPage{items, items->size()};
    };
    setup.rowText = [](const PickerPage& page, std::size_t i) {
        const auto& a = (*static_cast<const std::vector<Account>*>(page.items.get()))[i];
        return std::make_pair(a.code + " - " + tesvar::tr(a.name), std::optional<std::string>());
    };
    SearchPickerDialog dialog(this, std::move(setup));
    // A printable key pressed on the cell becomes the first search text. The filter object is
    // owned by the input, so nothing has to release it here.
    if (!typed.isEmpty()) {
        dialog.searchInput()->setText(typed);
        new KeepTypedText(dialog.searchInput());
    }
    dialog.exec();
    // Cancelled: the line keeps its account and the focus returns to the cell the picker was
    // opened from.
    if (!dialog.picked()) {
        focusLater(accountCell(line));
        return;
    }
    const auto& [page, index] = *dialog.picked();
    const Account chosen = (*static_cast<const std::vector<Account>*>(page.items.get()))[index];
    state_.setLineAccount(line, chosen);
    // Only this cell and the totals are updated, without a rebuild. The cell is looked up again by
    // index because the dialog has run in between.
    if (auto* cell = accountCell(line)) {
        cell->setText(qs(chosen.code) + QStringLiteral(" - ") + trq(chosen.name));
        setTextTone(cell, Tone::normal);
    }
    refreshTotals();
    // With the account chosen, the amount is next, so the focus goes to the debit field.
    focusLater(debitField(line));
}

void JournalEntryScreen::schedulePick(std::size_t line, const QString& typed) {
    // Keys typed before the picker is up belong to its search, not to a second picker.
    pendingTyped_ += typed;
    // Typing 1 and then 2 before the timer fires opens one picker with the text 12. The line is
    // the one from the first call.
    if (pickScheduled_) return;
    pickScheduled_ = true;
    QTimer::singleShot(0, this, [this, line] {
        // The flag and the text are cleared before the picker opens, since pickAccount returns
        // only after the dialog closes. The next pick then starts with an empty search.
        pickScheduled_ = false;
        const QString text = std::exchange(pendingTyped_, QString());
        pickAccount(line, text);
    });
}

// Handles the keys of the account cells and the add button. Returning true swallows the key, while
// returning false lets the button handle it as usual.
bool JournalEntryScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The key is swallowed even when the button is disabled, so that it does nothing at all in
        // that case.
        if (watched == addLine_ && (enter || key->key() == Qt::Key_Space)) {
            if (addLine_->isEnabled()) addLine_->click();
            return true;
        }
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (watched != lines_[i].account) continue;
            // Combinations with Ctrl or Alt are left alone, so shortcuts keep working while an
            // account cell has the focus.
            if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
            if (!state_.canEdit()) return false;
            if (enter || key->key() == Qt::Key_Space) {
                // A line that already has its account: Enter moves on, Space opens the picker.
                const auto& l = state_.voucher().lines[i];
                if (enter && l.account_id && *l.account_id != 0) {
                    lines_[i].debit->setFocus(Qt::TabFocusReason);
                    return true;
                }
                schedulePick(i, {});
                return true;
            }
            const QString text = key->text();
            // A visible character starts the search with itself. Keys without text, or with a
            // control character such as Tab or Backspace, fall through, so Tab still moves the
            // focus.
            if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()) {
                schedulePick(i, text);
                return true;
            }
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tesvar
