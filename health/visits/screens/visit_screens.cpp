/*
 * Builds the clinic's visit screens in Qt: checking a patient in, entering vitals, a doctor's
 * queue, and the workspace where one visit is documented. Widgets decide little themselves; they
 * ask a state object what may be shown or done and redraw from it. Slow work runs on a copy of
 * that state or of its service, and the completion handler puts the result back into the members
 * and redraws. In the queue screen, a status change in the workspace reloads the queue, whose
 * redraw hands the refreshed visit back to the workspace. Notes being typed are the one thing a
 * redraw must not rebuild.
 */
#include "health/visits/screens/visit_screens.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "health/billing/screens/checkout_screens.h"
#include "health/insurance/insurance_records.h"
#include "health/insurance/insurance_store.h"
#include "health/insurance/nphies/visit_insurance.h"
#include "health/reception/reception_home_state.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kClinicColour(0x00, 0x83, 0x8F);

// Converts only and does not translate, so fixed texts are passed through tesvar::tr first while
// names and other stored values go in as they are.
QString vq(const std::string& text) { return QString::fromStdString(text); }

// Trims the text and turns a blank field into nullopt. A field holding just spaces therefore
// equals one never filled in, which the unsaved-notes comparison relies on.
std::optional<std::string> fieldText(const QPlainTextEdit* edit) {
    std::string t(utf8::trim(edit->toPlainText().toStdString()));
    if (t.empty()) return std::nullopt;
    return t;
}

// The single-line counterpart of fieldText, with the same rule: blank or whitespace-only input
// becomes nullopt, not an empty string.
std::optional<std::string> lineText(const QLineEdit* edit) {
    std::string t(utf8::trim(edit->text().toStdString()));
    if (t.empty()) return std::nullopt;
    return t;
}

// A titled card of the workspace with an optional action at its end.
QFrame* section(QVBoxLayout* into, const std::string& title, QVBoxLayout** content, QPushButton* action = nullptr) {
    // The content pointer is set to the card's own layout, whose first entry is the title row.
    // Callers append below the title through it; a null action simply leaves the title row without
    // a button.
    auto* card = new QFrame;
    card->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(card);
    auto* top = new QHBoxLayout;
    auto* caption = kitLabel(LabelRole::strongValue, vq(tesvar::tr(title)));
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(kClinicColour.name()));
    top->addWidget(caption, 1);
    if (action) top->addWidget(action);
    layout->addLayout(top);
    *content = layout;
    into->addWidget(card);
    return card;
}

// The label is translated, while the name is an internal Latin-1 object name that never appears on
// screen.
QPushButton* actionButton(const std::string& label, const char* name) {
    auto* b = new QPushButton(trq(label));
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// A small search dialog: a field, a list of matches, "اختيار".
template <class T>
std::optional<T> pickFromSearch(QWidget* parent, const std::string& title, std::function<std::vector<T>(const std::string&)> search,
                                std::function<std::string(const T&)> label) {
    // The dialog lives on the stack and exec() blocks, so the lambdas below may capture the locals
    // by reference; none of them outlives this call.
    QDialog dialog(parent);
    dialog.setWindowTitle(trq(title));
    dialog.setMinimumWidth(480);
    auto* layout = new QVBoxLayout(&dialog);
    auto* field = new QLineEdit;
    field->setPlaceholderText(trq("بحث"));
    layout->addWidget(field);
    auto* list = new QListWidget;
    layout->addWidget(list);
    // Row i of the list shows found[i]. refill replaces both together, and the final lookup by row
    // number depends on that pairing.
    std::vector<T> found;
    const auto refill = [&] {
        list->clear();
        // The search runs directly inside a Qt signal handler, where an exception must not escape
        // into the event loop. After a failure the matches are emptied too, so a leftover result
        // cannot be picked under an empty list.
        try {
            found = search(field->text().toStdString());
        } catch (const std::exception& e) {
            found.clear();
            showToast(&dialog, e.what(), true);
        }
        for (const auto& item : found) list->addItem(vq(label(item)));
    };
    // The search runs synchronously on each text change, so a slow search function would hold up
    // typing.
    QObject::connect(field, &QLineEdit::textChanged, &dialog, [&] { refill(); });
    QObject::connect(list, &QListWidget::itemActivated, &dialog, [&] { dialog.accept(); });
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(trq("إلغاء"), QDialogButtonBox::RejectRole);
    buttons->addButton(trq("اختيار"), QDialogButtonBox::AcceptRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Runs the search once with the empty field, so the list shows whatever that returns before
    // anything is typed.
    refill();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // With no current row a lone match is taken as the choice. One match and no selection gives
    // row 0; three matches and no selection give -1, and the function returns nullopt as if
    // cancelled.
    const int row = list->currentRow() >= 0 ? list->currentRow() : (found.size() == 1 ? 0 : -1);
    if (row < 0 || row >= static_cast<int>(found.size())) return std::nullopt;
    return found[static_cast<std::size_t>(row)];
}

}  // namespace

// ---------------------------------------------------------------- check-in

CheckInDialog::CheckInDialog(CheckInState state, QWidget* parent) : QDialog(parent), state_(std::move(state)) {
    // Both questions are std::function members, so the code that asks them does not depend on how
    // they are shown.
    askCash = [this](const std::string& message) { return confirmDialog(this, message); };
    askManualOutcome = [this](const std::string& message) {
        QDialog dialog(this);
        dialog.setWindowTitle(trq("نتيجة التحقق من الأهلية"));
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(kitLabel(LabelRole::value, vq(tesvar::tr(message))));
        auto* ref = new QLineEdit;
        layout->addWidget(kitLabel(LabelRole::caption, vq(tesvar::tr("رقم المرجع من الشركة (اختياري)"))));
        layout->addWidget(ref);
        auto* row = new QHBoxLayout;
        // Closing the dialog without pressing either answer leaves this value, so an undecided
        // check comes back as pending.
        std::string chosen = "pending";
        auto* no = new QPushButton(trq("غير مؤهل"));
        auto* yes = new QPushButton(trq("مؤهل"));
        connect(no, &QPushButton::clicked, &dialog, [&] { chosen = "not_eligible"; dialog.accept(); });
        connect(yes, &QPushButton::clicked, &dialog, [&] { chosen = "eligible"; dialog.accept(); });
        row->addWidget(no);
        row->addWidget(yes);
        layout->addLayout(row);
        // The result of exec() is not needed, because the button handlers have already put the
        // answer into chosen. The typed reference is returned only when keepsPayerRef accepts that
        // outcome; otherwise it is dropped.
        dialog.exec();
        return std::pair<std::string, std::optional<std::string>>(chosen, CheckInState::keepsPayerRef(chosen) ? lineText(ref) : std::nullopt);
    };
    setWindowTitle(trq("تسجيل وصول ") + vq(state_.patient() ? state_.patient()->name : std::string()));
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kitLabel(LabelRole::strongValue, vq(tesvar::tr("الطبيب: ") + state_.doctor().name)));
    if (const auto note = state_.alertNote()) {
        auto* alert = kitLabel(LabelRole::value, vq("⚠ " + *note));
        alert->setStyleSheet(QStringLiteral("color: #C62828;"));
        layout->addWidget(alert);
    }
    layout->addWidget(kitLabel(LabelRole::caption, vq(tesvar::tr("طريقة الدفع"))));
    payment_ = new QComboBox;
    payment_->setObjectName(QStringLiteral("payment"));
    // Cash carries an invalid QVariant instead of a card id. The change handler tests isValid() to
    // tell cash from a card, so no numeric id has to be reserved for it.
    payment_->addItem(trq("نقدي"), QVariant());
    for (const auto& card : state_.cards()) {
        payment_->addItem(vq(tesvar::tr("تأمين: ") + card.payerName + " — " + card.memberNo +
                             (card.className && !card.className->empty() ? " (" + *card.className + ")" : std::string())),
                          QVariant::fromValue<qlonglong>(card.id.value_or(0)));
        // Preselecting happens before currentIndexChanged is connected, so filling the box does
        // not call selectCard.
        if (card.id == state_.selectedCard()) payment_->setCurrentIndex(payment_->count() - 1);
    }
    layout->addWidget(payment_);
    auto* eligibility = new QHBoxLayout;
    auto* check = new QPushButton(trq("تحقّق من الأهلية"));
    check->setObjectName(QStringLiteral("checkEligibility"));
    checkButton_ = check;
    connect(check, &QPushButton::clicked, this, [this] { checkEligibility(); });
    outcome_ = kitLabel(LabelRole::value, vq(""));
    outcome_->setObjectName(QStringLiteral("outcome"));
    eligibility->addWidget(check);
    eligibility->addWidget(outcome_, 1);
    layout->addLayout(eligibility);
    // Choosing another way to pay can change both the shown outcome and whether a check is
    // offered, so the eligibility row is redrawn straight after the state learns the selection.
    connect(payment_, &QComboBox::currentIndexChanged, this, [this](int) {
        const QVariant v = payment_->currentData();
        state_.selectCard(v.isValid() ? std::optional<std::int64_t>(v.toLongLong()) : std::nullopt);
        drawOutcome();
    });
    layout->addWidget(kitLabel(LabelRole::caption, vq(tesvar::tr("نوع الزيارة"))));
    type_ = new QComboBox;
    type_->setObjectName(QStringLiteral("visitType"));
    for (const char* t : {"new", "follow_up", "emergency"}) type_->addItem(trq(visitTypeLabel(t)), QString::fromLatin1(t));
    // findData returns -1 for a type that is not in the list; max turns that into 0, so the box
    // shows the first entry instead of nothing. The signal is connected afterwards, so this does
    // not write to the state.
    type_->setCurrentIndex(std::max(0, type_->findData(vq(state_.visitType()))));
    connect(type_, &QComboBox::currentIndexChanged, this, [this](int) {
        state_.setVisitType(type_->currentData().toString().toStdString());
        drawFollowUp();
    });
    layout->addWidget(type_);
    followUp_ = kitLabel(LabelRole::value, vq(""));
    followUp_->setObjectName(QStringLiteral("followUp"));
    layout->addWidget(followUp_);
    free_ = new QCheckBox(trq("مراجعة مجانية — بلا رسم كشف"));
    free_->setObjectName(QStringLiteral("freeFollowUp"));
    free_->setChecked(state_.freeFollowUp());
    // The state is kept current on each toggle, because registerNow sends state_ and does not read
    // the checkbox.
    connect(free_, &QCheckBox::toggled, this, [this](bool on) { state_.setFreeFollowUp(on); });
    layout->addWidget(free_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch();
    // One button per way the dialog may end, by right: register only, register and print the ticket,
    // register and check out before going in.
    for (const std::string& action : state_.afterActions()) {
        auto* go = new QPushButton(trq(std::string(CheckInState::afterActionLabel(action))));
        go->setObjectName(QString::fromStdString(CheckInState::afterActionButtonName(action)));
        if (CheckInState::isMainAfterAction(action)) go->setStyleSheet(filledButtonStyle(kClinicColour));
        // The action is captured by value since the loop variable is gone when the button is
        // clicked. It is stored before registering because checkInPatient reads it once the dialog
        // has closed.
        connect(go, &QPushButton::clicked, this, [this, action] {
            afterAction_ = action;
            registerNow();
        });
        buttons->addWidget(go);
    }
    layout->addLayout(buttons);
    // Both draws run once here to set the starting visibility, which the signal handlers would
    // otherwise set only after a first change.
    drawOutcome();
    drawFollowUp();
}

// Refreshes the eligibility row from state_. Without an outcome the label is hidden and keeps its
// old text, which is replaced before it is shown again.
void CheckInDialog::drawOutcome() {
    checkButton_->setVisible(state_.mayCheckEligibility());
    outcome_->setVisible(state_.outcome().has_value());
    if (state_.outcome()) {
        outcome_->setText(trq(eligibilityOutcomeLabel(*state_.outcome())));
        outcome_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(statusQColor(*state_.outcome()).name()));
    }
}

// Shows when this patient last saw the doctor. The free-until part is added only when such a date
// exists, and f.free selects between the wording for a period still running and one that has
// ended.
void CheckInDialog::drawFollowUp() {
    const FollowUpStatus& f = state_.followUp();
    followUp_->setVisible(f.lastVisit.has_value());
    if (f.lastVisit) {
        std::string text = tesvar::tr("آخر زيارة عند الطبيب ") + *f.lastVisit;
        if (f.freeUntil)
            text += tesvar::tr(f.free ? " — المراجعة مجانية حتى " : " — انتهت المراجعة المجانية في ") + *f.freeUntil;
        followUp_->setText(vq(text));
        // A mark that is neither free nor ended yields an empty style sheet, which also clears a
        // colour left by an earlier draw.
        const FollowUpMark mark = state_.followUpMark();
        followUp_->setStyleSheet(mark == FollowUpMark::free    ? QStringLiteral("color: #00897B;")
                                 : mark == FollowUpMark::ended ? QStringLiteral("color: #EF6C00;")
                                                               : QString());
    }
    // Set outside the block above, because whether the free follow-up is offered is the state's
    // decision and not tied here to a last visit being shown.
    free_->setVisible(state_.freeFollowUpOffered());
}

// Works in two steps, first asking for an answer and then recording it. busy_ covers both steps
// and also blocks registerNow, so a visit is not registered while either is running.
void CheckInDialog::checkEligibility() {
    if (busy_) return;
    busy_ = true;
    // A payer linked to the exchange is asked there, through the same client as claims.
    runWithFeedback(this, [state = state_, checker = visitEligibilityChecker(state_.context())]() mutable {
        return state.checkSelectedCard(checker);
    }, {},
                    std::function<void(std::optional<EligibilityAnswer>)>([this](std::optional<EligibilityAnswer> answer) {
                        // Cleared before the empty-answer return, or a failed check would leave
                        // the dialog refusing further checks and registration.
                        busy_ = false;
                        if (!answer) return;
                        std::string outcome = answer->outcome;
                        std::optional<std::string> ref;
                        // For an outcome that needs a person to decide, the manual dialog's answer
                        // replaces both the outcome and the reference. In the other case the
                        // payer's outcome stands and ref stays empty.
                        if (CheckInState::asksManualOutcome(outcome)) std::tie(outcome, ref) = askManualOutcome(answer->message);
                        // The shown outcome changes only once the check is on record.
                        busy_ = true;
                        runWithFeedback(this, [state = state_, a = *answer, outcome, ref] { return state.writeOutcome(a, outcome, ref); }, {},
                                        std::function<void(std::optional<std::int64_t>)>([this, outcome](std::optional<std::int64_t> id) {
                                            busy_ = false;
                                            // Without an id nothing was recorded, so state_ keeps
                                            // its former outcome and the draw below shows that one
                                            // again.
                                            if (id) state_.applyOutcome(*id, outcome);
                                            drawOutcome();
                                        }));
                    }));
}

// Entry point of each closing button. The dialog is accepted only from the completion handler,
// after a visit id has come back.
void CheckInDialog::registerNow() {
    if (busy_) return;
    // Asked before busy_ is set, so declining the switch to cash leaves the dialog free for
    // another choice.
    if (state_.needsCashConfirmation() && !askCash(tesvar::tr("المريض غير مؤهل — تحويل الزيارة إلى نقدي؟"))) return;
    busy_ = true;
    runWithFeedback(this, [state = state_]() mutable { return state.registerVisit(); }, {},
                    std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t> id) {
                        busy_ = false;
                        if (!id) return;  // the dialog stays open with its choices
                        // Stored before accept(), because checkInPatient tells a registered visit
                        // from a cancelled dialog by this id alone.
                        visitId_ = id;
                        accept();
                    }));
}

std::optional<std::int64_t> checkInPatient(QWidget* parent, const HealthContext& context, const Doctor& doctor, std::int64_t patientId,
                                           std::optional<std::int64_t> appointmentId) {
    // Returns the id once the visit is registered, even if the checkout that follows is cancelled.
    // nullopt covers a load that returned false, a dialog closed without registering, and an
    // exception, which is shown as a toast.
    try {
        CheckInState state(context, doctor, patientId, appointmentId);
        if (!state.load()) return std::nullopt;
        // Taken before the state is moved into the dialog; after the move it could no longer be
        // read from here.
        const HealthContext health = state.context();
        // exec() runs a nested event loop in which the parent can be destroyed. The QPointer then
        // becomes null and the steps that need a screen are skipped, while the visit id is still
        // returned.
        QPointer<QWidget> screen(parent);
        CheckInDialog dialog(std::move(state), parent);
        dialog.exec();
        const std::optional<std::int64_t> visit = dialog.visitId();
        if (!visit || !screen) return visit;
        // The follow-up runs after the dialog has closed and uses the registered id. Registering
        // only matches neither branch below and goes straight to the return.
        const CheckInState::AfterRegister then = CheckInState::afterRegister(dialog.afterAction());
        if (then == CheckInState::AfterRegister::printTicket) printServiceTicket(screen, health, *visit);
        // A checkout that bills nothing (cancelled, refused, nothing to bill) still sends the patient in with a ticket.
        if (then == CheckInState::AfterRegister::checkOut && !checkoutClinicVisit(screen, health, *visit) && screen)
            printServiceTicket(screen, health, *visit);
        return visit;
    } catch (const std::exception& e) {
        showToast(parent, e.what(), true);
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- vitals

void showVitalsDialog(QWidget* parent, const HealthContext& context, std::int64_t visitId, std::function<void()> saved) {
    // Unlike the check-in dialog this one is opened without blocking, so it lives on the heap and
    // deletes itself on close. Its handlers must capture by value, since this function has
    // returned by the time they run.
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(trq("العلامات الحيوية"));
    dialog->setMinimumWidth(460);
    auto* layout = new QVBoxLayout(dialog);
    auto* grid = new QGridLayout;
    const auto& labels = VitalsFormState::fieldLabels();
    std::vector<QLineEdit*> fields;
    // Captions and fields alternate in pairs of rows, three to a row. Index 4 gives 4 / 3 = 1 and
    // 4 % 3 = 1, so its caption lands in grid row 2, column 1 and its field in row 3, column 1.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        auto* f = new QLineEdit;
        f->setFixedWidth(130);
        f->setObjectName(QStringLiteral("vital%1").arg(i));
        grid->addWidget(kitLabel(LabelRole::caption, vq(tesvar::tr(std::string(labels[i])))), static_cast<int>(i / 3) * 2, static_cast<int>(i % 3));
        grid->addWidget(f, static_cast<int>(i / 3) * 2 + 1, static_cast<int>(i % 3));
        fields.push_back(f);
    }
    layout->addLayout(grid);
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* save = new QPushButton(trq("حفظ"));
    save->setObjectName(QStringLiteral("saveVitals"));
    row->addWidget(cancel);
    row->addStretch();
    row->addWidget(save);
    layout->addLayout(row);
    // The vector is copied into the handler, but the fields themselves belong to the dialog, which
    // is also the connection's context; the pointers are therefore not used after the dialog is
    // gone.
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, fields, form = VitalsFormState(context, visitId), saved] {
        const auto t = [&](int i) { return fields[static_cast<std::size_t>(i)]->text().toStdString(); };
        // Fields are matched to the entry by position alone. fieldLabels() must supply at least
        // nine labels in the order of the VitalsEntry members, so reordering either side would
        // store values under the wrong heading.
        const VitalsEntry entry{t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8)};
        // A refused field keeps the dialog open with everything typed.
        runWithFeedback(dialog, [form, entry] { form.save(entry); },
                        "حُفظت العلامات الحيوية", std::function<void(bool)>([dialog, saved](bool ok) {
                            if (!ok) return;
                            // The callback runs before accept(), while the dialog still exists;
                            // accepting closes it and leads to its deletion.
                            if (saved) saved();
                            dialog->accept();
                        }));
    });
    dialog->open();
}

// ---------------------------------------------------------------- workspace

VisitWorkspace::VisitWorkspace(HealthContext context, Visit visit, std::function<void()> queueChanged, QWidget* parent)
    : QWidget(parent), state_(std::move(context), std::move(visit)), queueChanged_(std::move(queueChanged)) {
    // Held as std::function members like the check-in questions, so the actions below depend only
    // on the yes or no that comes back.
    ask = [this](const std::string& message) { return confirmDialog(this, message); };
    askLeave = [this](const std::string& message) { return confirmLeaveWork(this, message, "اتركها"); };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    body_ = new QVBoxLayout(page);
    scroll->setWidget(page);
    outer->addWidget(scroll);
    // The note fields live across reloads: a reload never overwrites what the doctor is typing.
    notes_ = new QWidget;
    auto* notes = new QVBoxLayout(notes_);
    notes->setContentsMargins(0, 0, 0, 0);
    // Creates a caption and an editor from the stored note. The height follows the number of
    // lines: 2 gives 22 * 2 + 12 = 56 pixels and 3 gives 78.
    const auto field = [&](const char* label, int lines, const std::optional<std::string>& value, const char* name) {
        notes->addWidget(kitLabel(LabelRole::caption, vq(tesvar::tr(label))));
        auto* edit = new QPlainTextEdit(vq(value.value_or("")));
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaximumWidth(420);
        edit->setFixedHeight(22 * lines + 12);
        notes->addWidget(edit);
        return edit;
    };
    const Visit& v = state_.visit();
    complaint_ = field("الشكوى الرئيسية", 2, v.chiefComplaint, "complaint");
    history_ = field("القصة المرضية", 2, v.history, "history");
    exam_ = field("الفحص السريري", 3, v.examNotes, "exam");
    plan_ = field("الخطة", 3, v.plan, "plan");
    // The baseline is read back from the editors, not taken from the visit, so both sides of the
    // later comparison are trimmed alike. A stored note ending in a space does not count as
    // changed when the page opens.
    savedNotes_ = typedNotes();
    // Placeholder until the first load completes; the first draw clears it with the rest of the
    // body. If that load fails, it stays under the error toast.
    body_->addWidget(new QLabel(trq("جارٍ التحميل…")));
    reload();
}

// Takes newer visit data without touching the editors. Before the first load has completed there
// is nothing to redraw, so the state alone is updated and the load's own completion does the
// drawing.
void VisitWorkspace::setVisit(Visit visit) {
    state_.setVisit(std::move(visit));
    if (loaded_) draw();
}

// Loads into a copy and swaps it in as a whole, so the page is never drawn from a half-loaded
// state. A failure shows a toast and leaves the previous state and drawing in place.
void VisitWorkspace::reload() {
    // A counter and not a flag, since actions can overlap. Each increment is matched by a
    // decrement at the top of the completion handler, ahead of any early return.
    ++running_;
    std::function<VisitWorkspaceState()> work = [state = state_]() mutable {
        state.load();
        return state;
    };
    runInBackground<VisitWorkspaceState>(this, std::move(work), [this](ActionOutcome<VisitWorkspaceState> outcome) {
        --running_;
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
            return;
        }
        // Brings in new visit data but leaves the editors and savedNotes_ alone, so notes not yet
        // saved still count as unsaved after a reload.
        state_ = std::move(*outcome.value);
        loaded_ = true;
        draw();
    });
}

// Common path for changes to diagnoses, orders and prescription lines. The action may run after
// the caller has returned, so it has to own what it captures; callers pass ids and values, not
// references into state_.
void VisitWorkspace::run(std::function<void(VisitService&)> action, std::string success) {
    ++running_;
    // Every change reloads the workspace, also a refused one, so the page shows what the file holds.
    runWithFeedback(this, [service = state_.service(), action]() mutable { action(service); }, std::move(success),
                    std::function<void(bool)>([this](bool) {
                        --running_;
                        reload();
                    }));
}

// The order complaint, history, exam, plan is fixed: saveNotes passes the entries on by index and
// hasUnsavedChanges compares them position by position.
std::vector<std::optional<std::string>> VisitWorkspace::typedNotes() const {
    return {fieldText(complaint_), fieldText(history_), fieldText(exam_), fieldText(plan_)};
}

// Compares trimmed values, so adding only a trailing blank line does not trigger the question
// about leaving.
bool VisitWorkspace::hasUnsavedChanges() const { return typedNotes() != savedNotes_; }

// Returns true when leaving is allowed. Without changes no question is asked, so callers can use
// it unconditionally.
bool VisitWorkspace::confirmLeave() {
    if (!hasUnsavedChanges()) return true;
    return askLeave(std::string(kLeaveVisitNotesQuestion));
}

// Writes the four notes and then calls the optional callback with the result, on failure as well
// as success. The page is not reloaded, because the editors already show what was sent.
void VisitWorkspace::saveNotes(std::function<void(bool)> then) {
    ++running_;
    // One snapshot serves both as the data written and as the new baseline. If \"cough\" is being
    // saved while the text grows to \"cough, fever\", the baseline becomes \"cough\" and the
    // addition is still reported as unsaved.
    std::vector<std::optional<std::string>> notes = typedNotes();
    runWithFeedback(
        this,
        [service = state_.service(), id = visitId(), notes]() mutable { service.saveVisitNotes(id, notes[0], notes[1], notes[2], notes[3]); },
        "حُفظت الملاحظات", std::function<void(bool)>([this, then, notes](bool ok) {
            --running_;
            // What was written is what the file holds now, also when the doctor typed on while it ran.
            if (ok) savedNotes_ = notes;
            if (then) then(ok);
        }));
}

// Declining the question ends here without a change or a reload. Only the id travels into the
// action, which does not depend on the row the button belonged to.
void VisitWorkspace::deleteDiagnosis(const VisitDiagnosis& d) {
    if (!ask(tesvar::tr("حذف التشخيص «" + d.code + "»؟"))) return;
    run([id = d.id](VisitService& s) { s.deleteVisitDiagnosis(id); });
}

void VisitWorkspace::cancelOrder(const VisitOrder& o) {
    if (!ask(tesvar::tr("إلغاء الخدمة «" + o.serviceName + "»؟"))) return;
    run([id = o.id](VisitService& s) { s.cancelVisitOrder(id); });
}

void VisitWorkspace::deleteLine(const PrescriptionLine& l) {
    if (!ask(tesvar::tr("حذف الدواء «" + l.drugName + "»؟"))) return;
    run([id = l.id](VisitService& s) { s.deletePrescriptionLine(id); });
}

// Differs from run in also telling the owner of the queue, because a new status is shown in the
// patient list too. Both refreshes happen after a refused change as well, which brings the page
// back in line with the stored status.
void VisitWorkspace::changeStatus(const std::string& status) {
    ++running_;
    runWithFeedback(this, [service = state_.service(), id = visitId(), status]() mutable { service.setWorkspaceStatus(id, status); }, {},
                    std::function<void(bool)>([this](bool) {
                        --running_;
                        reload();
                        if (queueChanged_) queueChanged_();
                    }));
}

// Chains its steps through the save's callback: the notes are sent first, then the question about
// a missing diagnosis may be asked, and the status change comes last.
void VisitWorkspace::finish() {
    saveNotes([this](bool) {
        // Evaluated when the save has completed, so it uses the state of that moment and not of
        // the click. Answering no leaves the visit open, with the save already carried out.
        if (state_.finishAsksFirst() &&
            !ask(tesvar::tr("زيارة تأمين بلا تشخيص — ستُرفض مطالبتها. إنهاء على أي حال؟")))
            return;
        changeStatus("done");
    });
}

void VisitWorkspace::draw() {
    // The notes are taken out before the body is cleared. Left inside, the editors would be
    // deleted with the other widgets, losing the typed text and leaving the four member pointers
    // dangling.
    notes_->setParent(nullptr);
    // Rows added as layouts (the visit's actions, a diagnosis row) hold widgets of the page itself: they are
    // hidden and deleted with the rest, or the last drawing would stay painted under the new one.
    clearLayout(body_);
    // Read once for the whole drawing, so the sections agree on whether the visit can be edited.
    const bool editable = state_.editable();
    // Header.
    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("visitHeader"));
    // The tint needs the alpha in its name, so HexArgb is used: 6 % opacity over the clinic colour
    // gives #0f00838f, whereas plain name() would give the solid colour. The #visitHeader selector
    // keeps the background off the child labels.
    QColor tint = kClinicColour;
    tint.setAlphaF(0.06);
    header->setStyleSheet(QStringLiteral("#visitHeader { background: %1; border-radius: 6px; }").arg(tint.name(QColor::HexArgb)));
    auto* h = new QHBoxLayout(header);
    // The first item is emphasised. An item flagged as translated is a text key to look up; the
    // others, such as stored values, are shown unchanged.
    const auto items = state_.header();
    for (std::size_t i = 0; i < items.size(); ++i)
        h->addWidget(kitLabel(i == 0 ? LabelRole::strongValue : LabelRole::caption,
                              vq(items[i].translated ? tesvar::tr(items[i].text) : items[i].text)));
    for (const HeaderChip& chip : state_.headerChips([](std::string_view t) { return tesvar::tr(t); }))
        h->addWidget(new StatusChip(chip.text, chip.kind == HeaderChip::Kind::chronic ? QColor(0xD8, 0x43, 0x15) : kRemoveMarkColor, false));
    h->addStretch();
    body_->addWidget(header);
    if (state_.showsReadOnlyReason())
        body_->addWidget(kitLabel(LabelRole::caption, vq(tesvar::tr(state_.readOnlyReason()))));

    // Reused for the whole page: each section() call points it at the new card's layout, so
    // content must be added before the next section is opened.
    QVBoxLayout* c = nullptr;
    // Vitals.
    QPushButton* record = nullptr;
    // A permission of its own, separate from editable, so the vitals button can follow a different
    // rule from the other sections.
    if (state_.mayRecordVitals()) {
        record = actionButton("تسجيل", "recordVitals");
        connect(record, &QPushButton::clicked, this,
                [this] { showVitalsDialog(this, state_.service().context(), visitId(), [this] { reload(); }); });
    }
    section(body_, "العلامات الحيوية", &c, record);
    auto* vitals = kitLabel(LabelRole::value, vq(state_.vitals() ? state_.vitalsText() : tesvar::tr("لم تُسجَّل")));
    vitals->setObjectName(QStringLiteral("vitalsSummary"));
    c->addWidget(vitals);
    // Notes.
    QPushButton* save = nullptr;
    // The button is left out on a read-only visit, while the notes stay visible and are merely
    // locked below.
    if (editable) {
        save = actionButton("حفظ", "saveNotes");
        connect(save, &QPushButton::clicked, this, [this] { saveNotes(); });
    }
    section(body_, "الكشف", &c, save);
    c->addWidget(notes_);
    // Set on each draw because the editors outlive it and the visit may have changed between
    // editable and read-only since the last one.
    for (auto* e : {complaint_, history_, exam_, plan_}) e->setReadOnly(!editable);
    // Changing a widget's parent hides it in Qt, so after being detached and put back the notes
    // need an explicit show().
    notes_->show();
    // Diagnoses.
    QPushButton* addDx = nullptr;
    if (editable) {
        addDx = actionButton("تشخيص", "addDiagnosis");
        connect(addDx, &QPushButton::clicked, this, [this] {
            // The picker searches its own copy, so a reload that completes while the dialog is
            // open does not replace the state under the search.
            VisitWorkspaceState search = state_;
            const auto code = pickFromSearch<IcdCode>(
                this, "التشخيص — ICD-10-AM", [&search](const std::string& t) { return search.searchDiagnoses(t); }, icdChoiceText);
            if (!code) return;
            run([code = *code, id = visitId()](VisitService& s) { s.addVisitDiagnosis(id, {0, code.code, code.display, "icd10am", false}); });
        });
    }
    section(body_, "التشخيص", &c, addDx);
    // Shown on read-only visits too, since a claim without a main diagnosis is refused whoever is
    // looking at it.
    if (state_.diagnoses().empty()) c->addWidget(kitLabel(LabelRole::caption, vq(tesvar::tr("لا تشخيص — المطالبة لا تُقبل بلا تشخيص رئيسي"))));
    for (const auto& d : state_.diagnoses()) {
        auto* row = new QHBoxLayout;
        auto* star = new QToolButton;
        star->setText(d.primary ? QStringLiteral("★") : QStringLiteral("☆"));
        star->setStyleSheet(QStringLiteral("color: #FFB300;"));
        // The filled star is disabled because its diagnosis is already the primary one; a change
        // is made by clicking an empty star on another row.
        star->setEnabled(editable && !d.primary);
        connect(star, &QToolButton::clicked, this,
                [this, id = d.id] { run([vid = visitId(), id](VisitService& s) { s.setPrimaryDiagnosis(vid, id); }); });
        row->addWidget(star);
        QLabel* name = kitLabel(LabelRole::value, vq(diagnosisText(d, uiLanguage() == "ar")));
        // Where an Arabic name exists, the tooltip gives the other display text, so the coded
        // wording stays within reach.
        if (d.displayAr) name->setToolTip(vq(d.display));
        row->addWidget(name, 1);
        row->addWidget(kitLabel(LabelRole::caption, vq(tesvar::tr(d.primary ? "رئيسي" : "ثانوي"))));
        if (editable) {
            auto* del = new QToolButton;
            del->setObjectName(QStringLiteral("deleteDiagnosis"));
            del->setIcon(kitIcon("x"));
            // The diagnosis is captured by value: the loop reference points into state_, which a
            // reload replaces as a whole.
            connect(del, &QToolButton::clicked, this, [this, d] { deleteDiagnosis(d); });
            row->addWidget(del);
        }
        c->addLayout(row);
    }
    // Orders.
    auto* orderActions = new QWidget;
    auto* oa = new QHBoxLayout(orderActions);
    oa->setContentsMargins(0, 0, 0, 0);
    if (state_.mayRequestPriorAuth()) {
        auto* pa = actionButton("طلب موافقة", "priorAuth");
        // With no orders there is nothing to ask approval for, so the button is shown but
        // disabled.
        pa->setEnabled(!state_.orders().empty());
        connect(pa, &QPushButton::clicked, this, [this] {
            // Kept for the whole dialog. The ticks are matched to these candidates by position
            // afterwards, so rereading the orders after a reload could pair a tick with another
            // service.
            const auto candidates = priorAuthCandidates(state_.orders());
            QDialog dialog(this);
            dialog.setWindowTitle(trq("طلب موافقة مسبقة — ") + vq(state_.coverage() ? state_.coverage()->payerName : std::string()));
            dialog.setMinimumWidth(520);
            auto* l = new QVBoxLayout(&dialog);
            std::vector<QCheckBox*> ticks;
            for (const auto& cand : candidates) {
                // The amount is quantity times unit price: 2 at 150 is shown as 300. The initial
                // tick comes from the candidate.
                auto* box = new QCheckBox(vq(cand.order.serviceName + " — " + formatAmount(cand.order.qty * cand.order.unitPrice)));
                box->setChecked(cand.ticked);
                l->addWidget(box);
                l->addWidget(kitLabel(LabelRole::caption, vq(cand.order.stdCode.value_or(tesvar::tr("بلا رمز موحّد")))));
                ticks.push_back(box);
            }
            l->addWidget(kitLabel(LabelRole::caption, vq(tesvar::tr("المبرّر الطبي"))));
            // Starts from the complaint as it stands in the editor, saved or not. Edits here go
            // into the request only and do not flow back into the notes.
            auto* why = new QPlainTextEdit(complaint_->toPlainText());
            why->setFixedHeight(80);
            l->addWidget(why);
            auto* send = new QPushButton(trq("إرسال الطلب"));
            // The dialog still opens without a diagnosis so that the reason can be read, but
            // sending is disabled and leaves cancelling as the way out.
            if (state_.priorAuthNeedsDiagnosis()) {
                auto* warn = kitLabel(LabelRole::value, vq(tesvar::tr("أضف التشخيص أولاً — الشركة لا تنظر في طلبٍ بلا تشخيص")));
                warn->setStyleSheet(QStringLiteral("color: #C62828;"));
                l->addWidget(warn);
                send->setEnabled(false);
            }
            auto* row = new QHBoxLayout;
            auto* cancel = new QPushButton(trq("إلغاء"));
            connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
            connect(send, &QPushButton::clicked, &dialog, &QDialog::accept);
            row->addWidget(cancel);
            row->addStretch();
            row->addWidget(send);
            l->addLayout(row);
            if (dialog.exec() != QDialog::Accepted) return;
            std::vector<bool> ticked;
            for (const QCheckBox* box : ticks) ticked.push_back(box->isChecked());
            const std::vector<PriorAuthItem> items = priorAuthItemsOf(candidates, ticked);
            ++running_;
            runWithFeedback(
                this,
                [service = state_.service(), id = visitId(), items, j = fieldText(why)]() mutable {
                    // The request is stored first and then sent by its id, within one piece of
                    // work. If sending throws, the stored request can already exist, which is why
                    // the completion reloads even without a result.
                    const std::int64_t request = service.createPriorAuthRequest(id, items, j);
                    return sendVisitPriorAuthorization(service.context(), request);
                },
                {}, std::function<void(std::optional<PriorAuthSendResult>)>([this](std::optional<PriorAuthSendResult> r) {
                    --running_;
                    // A result that was not sent is still a result: its message appears in the
                    // error style, while an absent result adds no toast here.
                    if (r) showToast(this, tesvar::tr(r->message), !r->sent);
                    reload();
                }));
        });
        oa->addWidget(pa);
    }
    if (editable) {
        auto* add = actionButton("خدمة", "addService");
        connect(add, &QPushButton::clicked, this, [this] {
            const auto service = pickFromSearch<ServiceCatalogEntry>(
                this, "إضافة خدمة / طلب", [this](const std::string& t) { return state_.searchServices(t); },
                [](const ServiceCatalogEntry& s) {
                    // Two lines per entry: code and name above, then category, price and, where
                    // needed, the remark that approval is required.
                    return s.code + " — " + s.name + "\n" + tesvar::tr(serviceCategoryLabel(s.category)) + " · " + formatAmount(s.price) +
                           (s.needsAuth ? tesvar::tr(" · تحتاج موافقة") : std::string());
                });
            if (!service) return;
            std::optional<std::string> tooth;
            // The tooth number is asked only for services that need it. Closing this dialog
            // abandons the whole addition, whereas confirming an empty field adds the service
            // without a number.
            if (state_.asksTooth(*service)) {
                QDialog d(this);
                d.setWindowTitle(trq("رقم السن (الترقيم الأمريكي ١–٣٢ أو A–T)"));
                auto* l = new QVBoxLayout(&d);
                l->addWidget(kitLabel(LabelRole::caption, vq(tesvar::tr("رقم السن"))));
                auto* f = new QLineEdit;
                l->addWidget(f);
                auto* ok = new QPushButton(trq("موافق"));
                connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
                l->addWidget(ok);
                if (d.exec() != QDialog::Accepted) return;
                tooth = lineText(f);
            }
            run([s = *service, tooth, id = visitId()](VisitService& vs) { vs.addWorkspaceOrder(id, s, tooth); });
        });
        oa->addWidget(add);
    }
    section(body_, "الخدمات والطلبات (مختبر · أشعة · إجراءات)", &c, nullptr);
    // The card's title row is at index 0 of this layout, so inserting at 0 places the order
    // buttons above the title instead of below it.
    c->insertWidget(0, orderActions);
    for (const auto& o : state_.orders()) {
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->addWidget(kitLabel(LabelRole::value, vq(o.serviceName + (o.toothNo ? tesvar::tr(" — سن ") + *o.toothNo : std::string()))));
        texts->addWidget(kitLabel(LabelRole::caption, vq(tesvar::tr(serviceCategoryLabel(o.category)) + " · " + formatAmount(o.qty * o.unitPrice) +
                                        (o.authRef ? tesvar::tr(" · موافقة ") + *o.authRef : std::string()))));
        row->addLayout(texts, 1);
        // An empty chip text means there is no approval status to show. If there is a text but no
        // stored status, the chip takes the pending colour.
        if (const std::string chip = state_.priorAuthChip(o); !chip.empty())
            row->addWidget(new StatusChip(chip, statusQColor(o.authStatus.value_or("pending"))));
        // The billed chip and the cancel button exclude each other: once billed, mayCancelOrder is
        // not even consulted and the row offers no cancelling.
        if (VisitWorkspaceState::orderBilled(o)) row->addWidget(new StatusChip("مفوترة", statusQColor("billed")));
        else if (state_.mayCancelOrder(o)) {
            auto* del = new QToolButton;
            del->setObjectName(QStringLiteral("cancelOrder"));
            del->setIcon(kitIcon("x"));
            connect(del, &QToolButton::clicked, this, [this, o] { cancelOrder(o); });
            row->addWidget(del);
        }
        c->addLayout(row);
    }
    // Verified results, only when the laboratory or radiology has verified something for this visit.
    if (state_.showsResults()) {
        // section() returns the card itself, which lets the name be set on the frame while c
        // points at its content.
        section(body_, "النتائج المعتمدة (مختبر · أشعة)", &c, nullptr)->setObjectName(QStringLiteral("verifiedResults"));
        for (const auto& r : state_.resultRows()) {
            auto* row = new QHBoxLayout;
            // Radiology rows give the spare width to the impression, which can be long. Laboratory
            // rows give it to title and subtitle and keep the value at the end.
            if (r.radiology) {
                auto* icon = new QLabel;
                icon->setObjectName(QStringLiteral("radiologyIcon"));
                icon->setPixmap(kitIcon("radioactive").pixmap(18, 18));
                row->addWidget(icon);
                row->addWidget(kitLabel(LabelRole::value, vq(r.title)));
                // Reports are written in English by the radiologist.
                auto* impression = kitLabel(LabelRole::value, vq(r.value));
                impression->setObjectName(QStringLiteral("radiologyImpression"));
                // Set explicitly, because in a right-to-left interface the English text would
                // otherwise inherit that direction.
                impression->setLayoutDirection(Qt::LeftToRight);
                impression->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                row->addWidget(impression, 1);
            } else {
                auto* texts = new QVBoxLayout;
                texts->addWidget(kitLabel(LabelRole::value, vq(r.title)));
                texts->addWidget(kitLabel(LabelRole::caption, vq(r.subtitle)));
                row->addLayout(texts, 1);
                auto* value = kitLabel(LabelRole::strongValue, vq(r.value));
                value->setObjectName(QStringLiteral("labValue"));
                // Keeps a measured value on one line, so a number is not separated from what
                // follows it.
                value->setWordWrap(false);
                // Only high and low results are coloured; any other tone keeps the label's normal
                // colour.
                if (r.tone == VerifiedResultRow::Tone::high)
                    value->setStyleSheet(QStringLiteral("color: %1;").arg(kRemoveMarkColor.name().toUpper()));
                else if (r.tone == VerifiedResultRow::Tone::low) value->setStyleSheet(QStringLiteral("color: #1565C0;"));
                row->addWidget(value);
            }
            c->addLayout(row);
        }
    }
    // Prescription.
    QPushButton* drug = nullptr;
    if (editable) {
        drug = actionButton("دواء", "addDrug");
        connect(drug, &QPushButton::clicked, this, [this] {
            QDialog d(this);
            d.setWindowTitle(trq("دواء في الوصفة"));
            d.setMinimumWidth(460);
            auto* l = new QVBoxLayout(&d);
            // Adds a caption and an input and returns the input, so the order of the calls below
            // is the order on screen. Quantity is the one field that starts filled in, with 1.
            const auto field = [&](const char* label, const QString& value = {}) {
                l->addWidget(kitLabel(LabelRole::caption, vq(tesvar::tr(label))));
                auto* f = new QLineEdit(value);
                l->addWidget(f);
                return f;
            };
            auto* name = field("اسم الدواء *");
            auto* sfda = field("رمز SFDA");
            auto* dose = field("الجرعة");
            auto* freq = field("التكرار (مثل ٣ مرات يومياً)");
            auto* days = field("المدة بالأيام");
            auto* qty = field("الكمية", QStringLiteral("1"));
            auto* notes = field("تعليمات");
            auto* row = new QHBoxLayout;
            auto* cancel = new QPushButton(trq("إلغاء"));
            auto* add = new QPushButton(trq("إضافة"));
            connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
            connect(add, &QPushButton::clicked, &d, &QDialog::accept);
            row->addWidget(cancel);
            row->addStretch();
            row->addWidget(add);
            l->addLayout(row);
            if (d.exec() != QDialog::Accepted) return;
            const auto text = [](const QLineEdit* f) { return f->text().toStdString(); };
            // The seven texts are passed by position, and prescriptionLineFrom turns them into a
            // line or into nothing. With nothing, no change is started.
            const auto line = prescriptionLineFrom({text(name), text(sfda), text(dose), text(freq), text(days), text(qty), text(notes)});
            if (!line) return;
            run([line = *line, id = visitId()](VisitService& s) { s.addPrescriptionLine(id, line); });
        });
    }
    section(body_, "الوصفة", &c, drug);
    for (const auto& l : state_.prescription()) {
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->addWidget(kitLabel(LabelRole::value, vq(l.drugName)));
        std::string sub;
        // The separator goes before each detail except the first, so two details give \"a · b\",
        // one gives \"a\" and none leaves the caption empty.
        for (const auto& p : prescriptionDetails(l)) sub += (sub.empty() ? "" : " · ") + p;
        texts->addWidget(kitLabel(LabelRole::caption, vq(sub)));
        row->addLayout(texts, 1);
        if (editable) {
            auto* del = new QToolButton;
            del->setObjectName(QStringLiteral("deleteLine"));
            del->setIcon(kitIcon("x"));
            connect(del, &QToolButton::clicked, this, [this, l] { deleteLine(l); });
            row->addWidget(del);
        }
        c->addLayout(row);
    }
    // Visit actions.
    if (editable) {
        auto* actions = new QHBoxLayout;
        auto* leave = actionButton("إجازة مرضية", "sickLeave");
        connect(leave, &QPushButton::clicked, this, [this] {
            QDialog d(this);
            d.setWindowTitle(trq("إجازة مرضية"));
            auto* l = new QVBoxLayout(&d);
            // Both dates start as today, which makes an untouched dialog a one-day leave. The
            // pickers write into these locals by reference, which holds because exec() blocks
            // until the dialog closes.
            QString from = vq(state_.context().today()), to = from;
            l->addWidget(new DatePickButton("من", from, [&from](QString v) { from = v; }));
            l->addWidget(new DatePickButton("إلى", to, [&to](QString v) { to = v; }));
            l->addWidget(kitLabel(LabelRole::caption, vq(tesvar::tr("ملاحظة"))));
            auto* note = new QPlainTextEdit;
            note->setFixedHeight(56);
            l->addWidget(note);
            auto* row = new QHBoxLayout;
            auto* cancel = new QPushButton(trq("إلغاء"));
            auto* save = new QPushButton(trq("حفظ"));
            save->setStyleSheet(filledButtonStyle(kClinicColour));
            connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
            connect(save, &QPushButton::clicked, &d, &QDialog::accept);
            row->addWidget(cancel);
            row->addStretch();
            row->addWidget(save);
            l->addLayout(row);
            if (d.exec() != QDialog::Accepted) return;
            // Goes around run(), so no reload follows. The count is lowered whether or not the
            // leave was saved.
            ++running_;
            runWithFeedback(this,
                            [service = state_.service(), id = visitId(), f = from.toStdString(), t = to.toStdString(),
                             n = fieldText(note)]() mutable { service.saveSickLeave(id, f, t, n); },
                            "حُفظت الإجازة المرضية", std::function<void(bool)>([this](bool) { --running_; }));
        });
        actions->addWidget(leave);
        // Pause, resume and finish are each offered by the state on its own terms, inside the
        // general condition that the visit is editable.
        if (state_.mayPause()) {
            auto* pause = actionButton("تعليق (إرسال لإجراء)", "pause");
            connect(pause, &QPushButton::clicked, this, [this] { changeStatus("paused"); });
            actions->addWidget(pause);
        }
        if (state_.mayResume()) {
            auto* resume = actionButton("استئناف", "resume");
            connect(resume, &QPushButton::clicked, this, [this] { changeStatus("in_progress"); });
            actions->addWidget(resume);
        }
        actions->addStretch();
        if (state_.mayFinish()) {
            auto* end = actionButton("إنهاء الكشف وإرساله للاستقبال", "finish");
            end->setStyleSheet(filledButtonStyle(kClinicColour));
            connect(end, &QPushButton::clicked, this, [this] { finish(); });
            actions->addWidget(end);
        }
        body_->addLayout(actions);
    }
    // Takes up the remaining height, so the cards stay at the top instead of being spread over the
    // page.
    body_->addStretch();
}

// ---------------------------------------------------------------- doctor's screen

DoctorScreen::DoctorScreen(HealthContext context, QWidget* parent) : QWidget(parent), context_(context), state_(std::move(context)) {
    // context is copied into one member and moved into the other. Members are initialised in
    // declaration order, so context_ has to be declared ahead of state_ to receive the value
    // before it is moved away.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* headerHost = new QWidget;
    // The three layouts kept as members last as long as the screen. A draw empties and refills the
    // header and the list, whereas the right side keeps its hint and changes its workspace only
    // through showWorkspace.
    header_ = new QHBoxLayout(headerHost);
    layout->addWidget(new PageHeaderBar("شاشة الطبيب", {headerHost}, kClinicColour));
    auto* panes = new QHBoxLayout;
    auto* left = new QScrollArea;
    left->setFixedWidth(280);
    left->setWidgetResizable(true);
    auto* listHost = new QWidget;
    list_ = new QVBoxLayout(listHost);
    left->setWidget(listHost);
    panes->addWidget(left);
    auto* rightHost = new QWidget;
    right_ = new QVBoxLayout(rightHost);
    hint_ = kitLabel(LabelRole::caption, vq(tesvar::tr("اختر مريضاً من القائمة — الضغط عليه يدخله العيادة")));
    right_->addWidget(hint_);
    panes->addWidget(rightHost, 1);
    layout->addLayout(panes, 1);
    ++running_;
    // The first load goes through open(); later refreshes use reload(), which otherwise follows
    // the same pattern of loading a copy and swapping it in.
    std::function<DoctorQueueState()> work = [state = state_]() mutable {
        state.open();
        return state;
    };
    runInBackground<DoctorQueueState>(this, std::move(work), [this](ActionOutcome<DoctorQueueState> outcome) {
        --running_;
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
            return;
        }
        state_ = std::move(*outcome.value);
        draw();
    });
}

// Also serves as the workspace's callback after a status change. On failure the earlier queue
// stays on screen and nothing is redrawn.
void DoctorScreen::reload() {
    ++running_;
    std::function<DoctorQueueState()> work = [state = state_]() mutable {
        state.reload();
        return state;
    };
    runInBackground<DoctorQueueState>(this, std::move(work), [this](ActionOutcome<DoctorQueueState> outcome) {
        --running_;
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
            return;
        }
        state_ = std::move(*outcome.value);
        draw();
    });
}

void DoctorScreen::callNext() {
    // The next patient takes the workspace: the notes typed for this one are asked about first.
    if (!mayLeaveVisit(std::nullopt)) return;
    ++running_;
    runWithFeedback(this,
                    [state = state_]() mutable {
                        const bool called = state.callNext();
                        return std::make_pair(called, state);
                    },
                    {}, std::function<void(std::optional<std::pair<bool, DoctorQueueState>>)>([this](auto result) {
                        --running_;
                        // Three endings: no result changes nothing, a false flag shows that nobody
                        // is waiting and keeps the current state, and a true flag adopts the new
                        // state. The last two redraw.
                        if (!result) return;
                        if (!result->first) showToast(this, tesvar::tr(std::string(kNobodyWaiting)));
                        else state_ = std::move(result->second);
                        draw();
                    }));
}

// next is the visit about to be shown, or nullopt when it is not known or there is none. With
// visit 7 open, going to 7 passes without a question, while going to 8 or to nullopt asks if notes
// are unsaved.
bool DoctorScreen::mayLeaveVisit(std::optional<std::int64_t> next) {
    if (!workspace_ || (next && *next == workspace_->visitId())) return true;
    return workspace_->confirmLeave();
}

void DoctorScreen::choose(std::int64_t visitId) {
    if (!mayLeaveVisit(visitId)) return;
    ++running_;
    runWithFeedback(this,
                    [state = state_, visitId]() mutable {
                        state.choose(visitId);
                        return state;
                    },
                    {}, std::function<void(std::optional<DoctorQueueState>)>([this](std::optional<DoctorQueueState> result) {
                        --running_;
                        // A failed choice keeps the old state, and the draw then shows the
                        // selection that still applies.
                        if (result) state_ = std::move(*result);
                        draw();
                    }));
}

void DoctorScreen::draw() {
    clearLayout(header_);
    // A locked state shows the doctor's name as plain text, with no box for switching to another
    // doctor.
    if (state_.locked()) {
        header_->addWidget(kitLabel(LabelRole::strongValue, vq(state_.doctorName())));
    } else {
        header_->addWidget(kitLabel(LabelRole::caption, vq(tesvar::tr("الطبيب"))));
        auto* pick = new QComboBox;
        pick->setObjectName(QStringLiteral("doctor"));
        pick->setFixedWidth(240);
        for (const auto& d : state_.doctors()) {
            pick->addItem(vq(d.name), QVariant::fromValue<qlonglong>(d.id.value_or(0)));
            if (d.id == state_.doctorId()) pick->setCurrentIndex(pick->count() - 1);
        }
        // activated fires for a user's choice only, so the setCurrentIndex calls that fill the box
        // on each draw do not start another load.
        connect(pick, &QComboBox::activated, this, [this, pick](int) {
            const std::int64_t id = pick->currentData().toLongLong();
            if (state_.doctorId() != id && !mayLeaveVisit(std::nullopt)) {
                // The box already shows the new doctor, so it is redrawn to go back to the old
                // one. The draw is queued because it deletes this very box, whose signal is still
                // being handled.
                QMetaObject::invokeMethod(this, [this] { draw(); }, Qt::QueuedConnection);
                return;
            }
            DoctorQueueState copy = state_;
            ++running_;
            std::function<DoctorQueueState()> work = [copy, id]() mutable {
                copy.selectDoctor(id);
                return copy;
            };
            runInBackground<DoctorQueueState>(this, std::move(work), [this](ActionOutcome<DoctorQueueState> outcome) {
                --running_;
                // The draw follows on failure as well, which sets the box back to the doctor that
                // state_ still holds.
                if (outcome.failure) showToast(this, outcome.failure->text, true);
                else state_ = std::move(*outcome.value);
                draw();
            });
        });
        header_->addWidget(pick);
    }
    auto* refresh = new QToolButton;
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    header_->addWidget(refresh);
    // Calling the next patient needs a doctor whose queue is meant, so the button is absent until
    // one is selected.
    if (state_.doctorId()) {
        auto* next = new QPushButton(kitIcon("speakerphone"), trq("نداء التالي"));
        next->setObjectName(QStringLiteral("callNext"));
        next->setStyleSheet(filledButtonStyle(kClinicColour));
        connect(next, &QPushButton::clicked, this, [this] { callNext(); });
        header_->addWidget(next);
    }
    clearLayout(list_);
    if (state_.queue().empty()) list_->addWidget(kitLabel(LabelRole::caption, vq(tesvar::tr("لا مرضى اليوم"))));
    for (const auto& v : state_.queue()) {
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("queueRow"));
        // The same tinting as in the visit header, at 8 % opacity, marks the row whose visit is
        // open.
        if (state_.isSelected(v)) {
            QColor tint = kClinicColour;
            tint.setAlphaF(0.08);
            row->setStyleSheet(QStringLiteral("#queueRow { background: %1; }").arg(tint.name(QColor::HexArgb)));
        }
        auto* line = new QHBoxLayout(row);
        auto* badge = new QPushButton(QString::number(v.queueNo));
        badge->setFixedSize(32, 32);
        // The number and the name both open the visit. The id is captured by value because the
        // queue entry may be replaced before the click.
        connect(badge, &QPushButton::clicked, this, [this, id = v.id] { choose(id); });
        line->addWidget(badge);
        auto* texts = new QVBoxLayout;
        auto* name = new QPushButton(vq(v.patientName));
        name->setFlat(true);
        connect(name, &QPushButton::clicked, this, [this, id = v.id] { choose(id); });
        texts->addWidget(name);
        auto* status = kitLabel(LabelRole::strongValue, vq(tesvar::tr(visitStatusLabel(v.status))));
        status->setStyleSheet(QStringLiteral("color: %1;").arg(statusQColor(v.status).name()));
        texts->addWidget(status);
        line->addLayout(texts, 1);
        if (DoctorQueueState::mayCallRow(v)) {
            auto* call = new QToolButton;
            call->setObjectName(QStringLiteral("callRow"));
            call->setIcon(kitIcon("speakerphone"));
            call->setToolTip(trq("نداء"));
            // Calls one row without selecting it: the state copy is dropped afterwards and nothing
            // is redrawn. For queue number 12 the success message ends in 12.
            connect(call, &QToolButton::clicked, this, [this, id = v.id, no = v.queueNo] {
                runWithFeedback(this, [state = state_, id]() mutable { state.callRow(id); }, tesvar::tr("نُودي الرقم ") + std::to_string(no));
            });
            line->addWidget(call);
        }
        list_->addWidget(row);
    }
    list_->addStretch();
    // Comes last, so the workspace follows the same state the list was just drawn from.
    showWorkspace();
}

bool DoctorScreen::hasUnsavedChanges() const { return workspace_ && workspace_->hasUnsavedChanges(); }

// With no visit open there is nothing to lose, so leaving is allowed at once.
bool DoctorScreen::confirmLeave() { return !workspace_ || workspace_->confirmLeave(); }

// Brings the right side in line with the selection: none shows the hint, the same visit updates
// the workspace in place, and a different one replaces it. It asks no question itself; callers
// that switch visits do so through mayLeaveVisit first.
void DoctorScreen::showWorkspace() {
    const auto& selected = state_.selected();
    if (!selected) {
        if (workspace_) {
            workspace_->hide();
            // hide() takes it off the screen at once, while deleteLater() waits for the event
            // loop, so a handler of the workspace that is still running can finish.
            workspace_->deleteLater();
            // The pointer must be cleared, because leaving, unsaved changes and this method all
            // treat a non-null workspace_ as an open visit.
            workspace_ = nullptr;
        }
        hint_->show();
        return;
    }
    hint_->hide();
    // Keeping the same widget for the same visit is what preserves typed notes when the queue
    // reloads; a new workspace would start from the stored ones.
    if (workspace_ && workspace_->visitId() == selected->id) {
        workspace_->setVisit(*selected);
        return;
    }
    if (workspace_) {
        workspace_->hide();
        workspace_->deleteLater();
    }
    // The new workspace starts its own load. Its callback closes the circle: pausing a visit
    // reloads the queue, the queue is redrawn, and this method passes the updated visit to
    // setVisit.
    workspace_ = new VisitWorkspace(context_, *selected, [this] { reload(); });
    right_->addWidget(workspace_);
}

}  // namespace tesvar
