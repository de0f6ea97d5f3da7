/*
 * Shows how documents are numbered and lets the user change one sequence, switch the per-terminal
 * and per-branch options, or number earlier voucher journals. The screen draws itself from state_
 * on the UI thread, while reads and writes run in the background on separate state objects. A user
 * action either goes straight to run(), or goes through prepare(), which reads what a dialog
 * needs, opens it and passes an accepted result to run(). Both take tickets from the same loads_
 * counter and set busy_, so a newer operation makes an older one's delivery stale. The renumbering
 * dialog uses the same ticket scheme for its own live count.
 */
#include "accounting/screens/numbering_settings_screen.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/errors/errors.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kNumberingSettingsAccent(0x1E, 0x6F, 0xB8);

}  // namespace

// ---- edit dialog ----

NumberingEditDialog::NumberingEditDialog(NumberingEditorState state, QWidget* parent)
    : QDialog(parent), state_(std::move(state)) {
    setWindowTitle(trq(state_.title()));
    setFixedWidth(400);
    auto* form = new QVBoxLayout(this);
    next_ = new AppTextField(AppTextFieldOptions{.numeric = true});
    next_->setText(qs(state_.nextText));
    prefix_ = new AppTextField();
    prefix_->setText(qs(state_.prefix));
    form->addWidget(new LabeledField("الرقم التالي", next_, 110, "رقم أوّل مستند يُحفظ بعد الآن"));
    form->addWidget(new LabeledField("البادئة", prefix_, 110,
                                     "تُكتب قبل الرقم — مثل INV أو فرع الرياض. اتركها فارغة إن أردت أرقاماً مجرّدة."));
    auto* used = kitLabel(LabelRole::mutedText, trq(state_.usedText()));
    used->setStyleSheet(QStringLiteral("font-size: 10pt;"));
    form->addWidget(used);
    form->addLayout(dialogButtonRow(this, "إلغاء الأمر", "حفظ").layout);
}

// Copies the whole state and replaces just the two typed fields, so everything else the editor was
// opened with goes back unchanged. The number stays text here: typing 0150 hands over "0150", not
// 150.
NumberingEditorState NumberingEditDialog::result() const {
    NumberingEditorState out = state_;
    out.nextText = next_->text().toStdString();
    out.prefix = prefix_->text().toStdString();
    return out;
}

// ---- renumbering dialog ----

RenumberVouchersDialog::RenumberVouchersDialog(NumberingSettingsScreenState& screen, RenumberDialogState state,
                                               QWidget* parent)
    : QDialog(parent), screen_(screen), state_(std::move(state)) {
    setWindowTitle(trq("ترقيم قيود السندات السابقة"));
    setFixedWidth(560);
    auto* outer = new QVBoxLayout(this);
    auto* body = new QWidget;
    auto* form = new QVBoxLayout(body);
    auto* intro = new QLabel(trq(
        "سندات القبض والصرف المحفوظة قبل هذه النسخة بقيت قيودُها برقم السند وحده. تأخذ قيودُها الآن أرقاماً تاليةً لآخر قيدٍ "
        "في الدفتر بترتيب تواريخها، ويبقى لكلّ سندٍ رقمُه في سلسلته. ولا يتغيّر رقمُ قيدٍ مرقَّم."));
    intro->setWordWrap(true);
    form->addWidget(intro);
    form->addWidget(new QLabel(trq("سندات من تاريخ")));
    date_ = new AppTextField(AppTextFieldOptions{.hint = "مثال 2026-12-31"});
    date_->setText(qs(state_.dateText));
    // Connected after the initial text is set, so filling the field does not start a count. At
    // this point status_ and run_ are still null, and setDateText() would reach both through
    // refreshStatus().
    connect(date_, &QLineEdit::textChanged, this, [this](const QString& text) { setDateText(text); });
    form->addWidget(date_);
    auto* emptyNote = kitLabel(LabelRole::mutedText, trq("اتركه فارغاً لترقيم كلّ قيود السندات التي بلا رقم."));
    emptyNote->setStyleSheet(QStringLiteral("font-size: 10pt;"));
    form->addWidget(emptyNote);
    status_ = new QLabel;
    status_->setWordWrap(true);
    // Rich text lets refreshStatus() bold part of the sentence, which is why it must escape
    // everything else it puts in this label.
    status_->setTextFormat(Qt::RichText);
    form->addWidget(status_);
    // The form scrolls, but the buttons are added to the outer layout, so they stay in view when
    // the text is taller than the window.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    const DialogButtonRow buttons =
        dialogButtonRow(this, "إلغاء", "ترقيم", QIcon::fromTheme(QStringLiteral("format-list-numbered")));
    buttons.accept->setDefault(false);
    run_ = buttons.accept;
    outer->addLayout(buttons.layout);
    // Must come after status_ and run_ are assigned, since it writes to both. It shows the state
    // the dialog was opened with.
    refreshStatus();
}

// Serves both typing and calls from code. A call with a different text only updates the field;
// textChanged then re-enters with equal texts, so one change starts one count rather than two.
void RenumberVouchersDialog::setDateText(const QString& text) {
    if (date_->text() != text) {
        date_->setText(text);  // comes back here through textChanged
        return;
    }
    state_.dateText = text.toStdString();
    // The old count and error belong to the previous date, so they are cleared before the status
    // is redrawn and the new count begins.
    state_.count.reset();
    state_.dateError.reset();
    const LatestLoad::Ticket ticket = loads_.begin();
    counting_ = true;
    refreshStatus();
    // The count runs over a copy of the screen's state, so the worker shares nothing with this thread.
    std::function<RenumberDialogState()> work = [screen = screen_, dialog = state_]() mutable {
        screen.recount(dialog);
        return dialog;
    };
    runInBackground<RenumberDialogState>(this, std::move(work), [this, ticket](ActionOutcome<RenumberDialogState> outcome) {
        // With quick typing several counts may be under way. A late answer for an earlier text is
        // dropped here, before it can overwrite state_, whose dateText already holds the newer
        // date. It leaves counting_ set, because the latest count is still running.
        if (!loads_.isLatest(ticket)) return;
        counting_ = false;
        if (outcome.failure) {
            state_.count.reset();
            // A failed count is reported in the same place as a bad date, so refreshStatus() shows
            // it in the danger tone.
            state_.dateError = outcome.failure->text;
        } else {
            state_ = std::move(*outcome.value);
        }
        refreshStatus();
    });
}

void RenumberVouchersDialog::refreshStatus() {
    const std::string text = state_.statusText();
    if (state_.dateError) {
        status_->setText(trq(text).toHtmlEscaped());
        setTextTone(status_, Tone::danger);
    } else {
        setTextTone(status_, Tone::normal);
        // The first number is the bold part of the sentence.
        QString html;
        bool bold = false;
        // Splitting at the ** marks makes every second part bold: "a **12** b" gives "a ", "12"
        // and " b", and only "12" is wrapped. A text that starts with a mark still works, because
        // the split yields an empty first part.
        for (const QString& part : trq(text).split(QStringLiteral("**"))) {
            html += bold ? QStringLiteral("<b>%1</b>").arg(part.toHtmlEscaped()) : part.toHtmlEscaped();
            bold = !bold;
        }
        status_->setText(html);
    }
    run_->setEnabled(state_.canRun());
}

// ---- screen ----

NumberingSettingsScreen::NumberingSettingsScreen(SettingsStore& store, LedgerContext context,
                                                 std::optional<std::int64_t> userId, QWidget* parent)
    : QWidget(parent), store_(store), context_(context), userId_(userId), state_(store, std::move(context), userId) {
    host_ = new QVBoxLayout(this);
    // Needs host_ to exist already, because run() redraws the screen before it starts the
    // background work.
    reload();
}

// Builds a fresh state from the same store, context and user, so background work never changes the
// state_ that the UI thread is drawing.
NumberingSettingsScreenState NumberingSettingsScreen::worker() const {
    return NumberingSettingsScreenState(store_, context_, userId_);
}

// `action` runs off the UI thread, so it must not touch widgets or this screen's members. Callers
// capture what it needs by value.
void NumberingSettingsScreen::run(std::function<void(NumberingSettingsScreenState&)> action) {
    const LatestLoad::Ticket ticket = loads_.begin();
    busy_ = true;
    refresh();
    // The lambda is mutable because the action changes the captured state, which is then returned
    // as the result.
    auto work = [worker = worker(), action = std::move(action)]() mutable {
        action(worker);
        return worker;
    };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<NumberingSettingsScreenState>)>(
                        [this, ticket](std::optional<NumberingSettingsScreenState> done) {
                            // Shown before the ticket check: an overtaken action has still been
                            // carried out, so its message is not lost, although its rows are not
                            // used.
                            if (done && done->toast()) showToast(this, done->toast()->text, done->toast()->error);
                            if (!loads_.isLatest(ticket)) return;
                            busy_ = false;
                            // With no result, or one that has loaded nothing, state_ keeps the
                            // rows it had and the redraw only turns the controls back on.
                            if (done && !done->loading()) state_.showLoaded(*done);
                            refresh();
                        }));
}

// Does not check busy_, unlike the user actions below, so it can overtake an operation in
// progress; the tickets settle which result is kept.
void NumberingSettingsScreen::reload() {
    run([](NumberingSettingsScreenState& s) { s.loadNumberingRows(); });
}

// Takes a ticket like run(), so a later run or prepare cancels the opening of this dialog. busy_
// is cleared before `open` is called, which lets `open` start a run() of its own once the dialog
// is accepted. When the read gives no value, the controls return and nothing opens.
template <class T>
void NumberingSettingsScreen::prepare(std::function<T(NumberingSettingsScreenState&)> read, std::function<void(T)> open) {
    const LatestLoad::Ticket ticket = loads_.begin();
    busy_ = true;
    refresh();
    auto work = [worker = worker(), read = std::move(read)]() mutable { return read(worker); };
    runWithFeedback(this, std::move(work), {}, std::function<void(std::optional<T>)>([this, ticket, open](std::optional<T> value) {
                        if (!loads_.isLatest(ticket)) return;
                        busy_ = false;
                        refresh();
                        // The dialog opens after this delivery has returned, not inside it.
                        if (value)
                            QMetaObject::invokeMethod(this, [open, value = std::move(*value)] { open(value); },
                                                      Qt::QueuedConnection);
                    }));
}

// Rebuilds the whole content from state_ and busy_, so no widget pointer other than host_ may be
// kept from one call to the next.
void NumberingSettingsScreen::refresh() {
    clearLayout(host_);
    if (state_.loading()) {
        auto* progress = new QProgressBar;
        // An equal minimum and maximum makes the bar show activity without a percentage.
        progress->setRange(0, 0);
        host_->addWidget(progress);
        host_->addStretch();
        return;
    }
    auto* heading = new QLabel(trq("أرقام المستندات"));
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() + 3);
    heading->setFont(f);
    host_->addWidget(heading);
    const bool idle = !busy_;
    // The check boxes report from the event loop, so a switch may redraw them at once.
    auto* perTerminal = new LabeledCheckbox(state_.perTerminal(), "ترقيم مستقل لكل جهاز", [this](bool on) {
        switchPerTerminal(on);
    });
    perTerminal->setEnabled(idle);
    host_->addWidget(perTerminal);
    auto* perBranch = new LabeledCheckbox(state_.perBranch(), "ترقيم مستقل لكل فرع", [this](bool on) {
        switchPerBranch(on);
    });
    perBranch->setEnabled(idle);
    host_->addWidget(perBranch);

    auto* bar = new ActionBar;
    if (auto text = state_.renumberButtonText()) {
        bar->addWidget(new ActionBarButton(QIcon::fromTheme(QStringLiteral("format-list-numbered")), *text,
                                           [this] { renumber(); }, kNeutralAccent, idle));
    }
    bar->addWidget(new ActionBarButton(QIcon::fromTheme(QStringLiteral("view-refresh")), "تحديث", [this] {
        // Queued so that the click handler returns first: reload() clears the layout that holds
        // this very button.
        QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
    }, kNeutralAccent, idle));
    host_->addWidget(bar);
    host_->addWidget(new HintNote(state_.hintText(), Tone::warning, QStringLiteral("💡")));

    std::vector<std::vector<QWidget*>> rows;
    for (const NumberingRow& row : state_.rows()) {
        auto* number = new QLabel(qs(std::to_string(row.next_no)));
        QFont bold = number->font();
        bold.setBold(true);
        number->setFont(bold);
        auto* edit = new QToolButton;
        edit->setIcon(QIcon::fromTheme(QStringLiteral("document-edit")));
        edit->setText(trq("تعديل"));
        edit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The row is captured by value because the loaded rows may be replaced while the button
        // exists. `this->` is required, since the local button named edit hides the method.
        connect(edit, &QToolButton::clicked, this, [this, row] { this->edit(row); });
        edit->setEnabled(idle);
        rows.push_back({new QLabel(trq(row.label)), new QLabel(qs(NumberingSettingsScreenState::prefixCell(row))), number, edit});
    }
    auto* table = new WeightedTable({"المستند", "البادئة", state_.nextColumnTitle(), ""}, std::move(rows), kNumberingSettingsAccent,
                                    [this](int index) {
                                        if (index >= 0 && index < static_cast<int>(state_.rows().size()))
                                            edit(state_.rows()[static_cast<std::size_t>(index)]);
                                    },
                                    {5, 3, 3, 2});
    host_->addWidget(new SectionCard("ترقيم المستندات", table, kNumberingSettingsAccent), 1);
}

void NumberingSettingsScreen::edit(const NumberingRow& row) {
    // The table's row callback is not switched off while busy, so this check is what stops a
    // second edit from starting there.
    if (busy_) return;
    prepare<NumberingEditorState>([row](NumberingSettingsScreenState& s) { return s.editorFor(row); },
                                  [this](NumberingEditorState editor) {
                                      NumberingEditDialog dialog(std::move(editor), this);
                                      if (dialog.exec() != QDialog::Accepted) return;
                                      run([typed = dialog.result()](NumberingSettingsScreenState& s) { s.saveEditor(typed); });
                                  });
}

void NumberingSettingsScreen::renumber() {
    if (busy_) return;
    prepare<RenumberDialogState>([](NumberingSettingsScreenState& s) { return s.renumberDialog(); },
                                 [this](RenumberDialogState start) {
                                     // The dialog keeps a reference to state_ and copies it for
                                     // each count, so state_ must outlive it; exec() returns
                                     // before this local dialog is destroyed.
                                     RenumberVouchersDialog dialog(state_, std::move(start), this);
                                     if (dialog.exec() != QDialog::Accepted) return;
                                     // Copies the dialog's state, because the action may run after
                                     // the dialog is gone.
                                     run([chosen = dialog.state()](NumberingSettingsScreenState& s) { s.runRenumber(chosen); });
                                 });
}

// The box is drawn from state_, not from the click. After ticking it, the redraw in run() shows
// the earlier value, disabled, until the loaded result is taken over.
void NumberingSettingsScreen::switchPerTerminal(bool on) {
    if (busy_) return;
    run([on](NumberingSettingsScreenState& s) { s.setPerTerminal(on); });
}

void NumberingSettingsScreen::switchPerBranch(bool on) {
    if (busy_) return;
    run([on](NumberingSettingsScreenState& s) { s.setPerBranch(on); });
}

}  // namespace tesvar
