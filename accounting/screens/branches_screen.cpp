/*
 * Lists the branches in a table, lets one active branch be chosen for this device, and edits a
 * branch in a modal dialog. BranchesScreen sends its reads and changes through run(), which works
 * on a separate state on a worker and brings back rows for the screen's own state to show. While
 * that goes on, busy_ disables the controls and turns new actions away. The dialog likewise saves
 * a copy of its state on a worker and stays open until the result arrives. After an accepted edit
 * the screen runs its own follow-up and redraws.
 */
#include "accounting/screens/branches_screen.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "database/gateway/sql_value.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kBranchesAccent(0x1E, 0x6F, 0xB8);
const QColor kStopped(0x75, 0x75, 0x75);

// An empty text becomes a dash so the cell is not blank. The flag separates words that may be
// translated from values such as the tax number, which are shown as stored.
QString orDash(const std::string& text, bool translate) {
    if (text.empty()) return QStringLiteral("—");
    return translate ? trq(text) : qs(text);
}

}  // namespace

// ---- editor ----

BranchEditorDialog::BranchEditorDialog(BranchEditorState state, QWidget* parent)
    : QDialog(parent), state_(std::move(state)) {
    setWindowTitle(trq(state_.title()));
    setFixedWidth(460);
    auto* outer = new QVBoxLayout(this);
    auto* body = new QWidget;
    auto* form = new QVBoxLayout(body);
    const BranchFields& f = state_.fields;
    // Appends to inputs_ in call order, and save() matches the inputs to the fields by that order
    // alone. textEdited fires for the user's typing and not for setText(), so filling in the
    // stored values does not mark the dialog as changed.
    auto add = [&](const std::string& label, const std::string& value, const std::string& hint = {}) {
        auto* input = new AppTextField(AppTextFieldOptions{.hint = hint});
        input->setText(qs(value));
        connect(input, &QLineEdit::textEdited, this, [this] { typed_ = true; });
        inputs_.push_back(input);
        form->addWidget(new LabeledField(label, input, 120));
        return input;
    };
    add("رمز الفرع", f.code, "RYD — يدخل رقم المستند");
    add("اسم الفرع", f.name);
    add("المدينة", f.city);
    auto* tax = add("الرقم الضريبي", f.taxNumber);
    // Limits typing to digits: 123 goes in, 12a does not. The pattern also matches an empty text,
    // so the field can be cleared.
    tax->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), tax));
    form->addSpacing(10);
    form->addWidget(kitLabel(LabelRole::heading, trq("العنوان الوطني — يُطبع في فاتورة هذا الفرع")));
    add("رقم المبنى", f.buildingNo);
    add("الشارع", f.street);
    add("الحي", f.district);
    add("الرمز البريدي", f.postalCode);
    add("الرقم الإضافي", f.extraNo);
    error_ = new QLabel;
    setTextTone(error_, Tone::danger);
    error_->setWordWrap(true);
    error_->hide();
    form->addWidget(error_);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(trq("إلغاء الأمر"));
    cancel_->setFlat(true);
    save_ = new QPushButton(trq("حفظ"));
    save_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] { this->save(); });
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    outer->addLayout(buttons);
}

// Copies the inputs into the state and saves on a worker. The flag and the disabled buttons keep a
// second save from starting before the first has answered.
void BranchEditorDialog::save() {
    if (saving_) return;
    BranchFields& f = state_.fields;
    // The order must be that of the add() calls in the constructor. With nine of each, index 3 is
    // the tax number in both; a field added or moved in one place has to follow in the other.
    std::string* targets[] = {&f.code, &f.name, &f.city, &f.taxNumber, &f.buildingNo,
                              &f.street, &f.district, &f.postalCode, &f.extraNo};
    for (std::size_t i = 0; i < inputs_.size(); ++i) *targets[i] = inputs_[i]->text().toStdString();
    saving_ = true;
    save_->setEnabled(false);
    cancel_->setEnabled(false);
    // The worker saves a copy of the state; the dialog cannot close meanwhile, so the service the copy
    // uses (held by the screen behind this modal dialog) outlives the save.
    std::function<std::optional<std::string>()> work = [editor = state_]() mutable -> std::optional<std::string> {
        // The save runs on the worker's copy, so its error text does not reach state_ and has to
        // be returned. No text means the save succeeded.
        if (editor.save()) return std::nullopt;
        return editor.error();
    };
    runInBackground<std::optional<std::string>>(this, std::move(work),
                                                [this](ActionOutcome<std::optional<std::string>> outcome) {
                                                    saving_ = false;
                                                    save_->setEnabled(true);
                                                    cancel_->setEnabled(true);
                                                    // There are three outcomes: the run itself failed,
                                                    // the save was refused with a text, or it went
                                                    // through. Only the last closes the dialog; after
                                                    // the other two the buttons work again and the
                                                    // inputs keep their text for another try.
                                                    if (outcome.failure) return showError(outcome.failure->text);
                                                    if (*outcome.value) return showError(**outcome.value);
                                                    accept();
                                                });
}

void BranchEditorDialog::showError(const std::string& text) {
    error_->setText(trq(text));
    error_->show();
}

// Qt brings Escape and the window's close button here as well as the cancel button, so they all
// obey the same two checks. A running save blocks closing, and typed changes are asked about
// first. A successful save goes through accept() and meets no question.
void BranchEditorDialog::reject() {
    if (saving_) return;
    if (typed_ && !(askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion))) return;
    QDialog::reject();
}

// ---- screen ----

BranchesScreen::BranchesScreen(SettingsStore& store, LedgerContext context, QWidget* parent)
    : QWidget(parent), store_(store), context_(context), state_(store, std::move(context)) {
    host_ = new QVBoxLayout(this);
    reload();
}

// Runs an action on a state built for the worker, so the screen's own state stays on the interface
// thread. Only the rows come back, so the action has to leave them loaded in the state it is
// given.
void BranchesScreen::run(std::function<void(BranchesScreenState&)> action) {
    const int ticket = ++ticket_;
    busy_ = true;
    refresh();
    // The context is copied but the store is captured by reference, so it must stay alive until
    // the worker has finished.
    auto work = [&store = store_, context = context_, action = std::move(action)]() {
        BranchesScreenState worker(store, context);
        action(worker);
        return worker.rows();
    };
    runWithFeedback(this, std::move(work), {}, std::function<void(std::optional<Rows>)>([this, ticket](std::optional<Rows> rows) {
                        // Only the latest run may update the screen. If run 1 answers after run 2
                        // has started, 1 differs from 2 and its rows are dropped; busy_ stays set
                        // until run 2 answers.
                        if (ticket != ticket_) return;
                        busy_ = false;
                        // Without rows the earlier ones stay in the state, and the redraw below
                        // enables the controls again.
                        if (rows) state_.showBranches(std::move(*rows));
                        refresh();
                    }));
}

void BranchesScreen::reload() {
    run([](BranchesScreenState& s) { s.loadBranchesList(); });
}

// Throws away the drawn content and builds it anew from the state: a busy bar while loading,
// otherwise the toolbar, then the table or an empty notice, and the note.
void BranchesScreen::refresh() {
    clearLayout(host_);
    if (state_.loading()) {
        auto* progress = new QProgressBar;
        progress->setRange(0, 0);
        host_->addWidget(progress);
        host_->addStretch();
        return;
    }
    const bool idle = !busy_;
    auto* bar = new ActionBar;
    if (state_.canEdit()) bar->addWidget(new ActionBarButton(QIcon::fromTheme(QStringLiteral("list-add")), "فرع جديد", [this] {
        openEditor(std::nullopt);
    }, kNeutralAccent, idle));
    bar->addWidget(new ActionBarButton(QIcon::fromTheme(QStringLiteral("view-refresh")), "تحديث", [this] {
        // The reload is queued because run() redraws the screen, toolbar included, and that should
        // happen after this click has returned.
        QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
    }, kNeutralAccent, idle));
    bar->addStretch();
    bar->addWidget(new QLabel(trq(state_.countText())));
    host_->addWidget(bar);

    if (state_.rows().empty()) {
        host_->addWidget(new EmptyStateView(std::string(BranchesScreenState::kEmptyText), "inbox"));
    } else {
        const std::optional<std::int64_t> selected = state_.selectedBranchId();
        std::vector<QRadioButton*> radios;
        std::vector<std::vector<QWidget*>> rows;
        for (const Row& branch : state_.rows()) {
            const std::int64_t id = branch.integer("id");
            const bool active = BranchesScreenState::isActive(branch);
            auto* radio = new QRadioButton;
            radio->setChecked(selected && *selected == id);
            // A stopped branch cannot be picked for this device, though it still shows as checked
            // if it is the selected one. Setting the check does not emit clicked, so drawing the
            // table does not start a save.
            radio->setEnabled(active && idle);
            radios.push_back(radio);
            connect(radio, &QRadioButton::clicked, this, [this, id] { choose(id); });
            auto* actions = new QWidget;
            auto* row = new QHBoxLayout(actions);
            row->setContentsMargins(0, 0, 0, 0);
            if (state_.canEdit()) {
                auto* edit = new QToolButton;
                edit->setIcon(QIcon::fromTheme(QStringLiteral("document-edit")));
                edit->setText(trq("تعديل"));
                edit->setToolTip(trq("تعديل"));
                // The lambda keeps its own copy of the row, so it does not depend on the state's
                // list, which is replaced when new rows arrive.
                connect(edit, &QToolButton::clicked, this, [this, branch] { openEditor(branch); });
                edit->setEnabled(idle);
                auto* flip = new QPushButton(trq(active ? "إيقاف" : "تشغيل"));
                flip->setFlat(true);
                flip->setEnabled(idle);
                connect(flip, &QPushButton::clicked, this, [this, branch] { toggle(branch); });
                row->addWidget(edit);
                row->addWidget(flip);
            }
            row->addStretch();
            // The tax number a step smaller: a long row of digits beside the names.
            QLabel* taxNumber = kitLabel(LabelRole::rowText, orDash(branch.text("tax_number"), false));
            QFont smaller = taxNumber->font();
            smaller.setPointSizeF(smaller.pointSizeF() - 1);
            taxNumber->setFont(smaller);
            // The seven cells follow the order of the table's headers below, the last of which is
            // blank because it stands over the buttons.
            rows.push_back({kitLabel(LabelRole::boldRowText, qs(branch.text("code"))), kitLabel(LabelRole::rowText, trq(branch.text("name"))),
                            kitLabel(LabelRole::rowText, orDash(branch.text("city"), true)), taxNumber,
                            radio, new StatusChip(active ? "يعمل" : "موقوف", active ? kPaidMarkColor : kStopped), actions});
        }
        auto* table = new SimpleTable({"الرمز", "الفرع", "المدينة", "الرقم الضريبي", "فرع هذا الجهاز", "الحالة", ""},
                                      std::move(rows), kBranchesAccent);
        // One choice among the rows; the group lives as long as this drawing of the table.
        auto* group = new QButtonGroup(table);
        for (QRadioButton* radio : radios) group->addButton(radio);
        host_->addWidget(new SectionCard("فروع المنشأة", table, kBranchesAccent));
    }
    host_->addWidget(new HintNote(std::string(BranchesScreenState::kNote), kBranchesAccent, QStringLiteral("ℹ")));
    host_->addStretch();
}

// Opens the editor on a row, or on a new branch when none is given. Cancelling leads to no
// reading; an exception is shown as a toast and the screen redrawn. The dialog is gone before the
// follow-up run begins.
void BranchesScreen::openEditor(const std::optional<Row>& branch) {
    if (busy_) return;
    try {
        BranchEditorDialog dialog(state_.editorFor(branch), this);
        if (dialog.exec() != QDialog::Accepted) return;
    } catch (const std::exception& e) {
        showToast(this, errorText(e), true);
        refresh();
        return;
    }
    run([](BranchesScreenState& s) { s.afterBranchSaved(); });
}

void BranchesScreen::toggle(const Row& branch) {
    if (busy_) return;
    // A question is returned only for a change that needs confirming; without one the branch is
    // switched straight away.
    if (auto question = BranchesScreenState::stopQuestion(branch)) {
        if (!confirmDialog(this, *question, "إيقاف فرع", "إيقاف", ButtonRole::destructive)) return;
    }
    run([branch](BranchesScreenState& s) { s.toggleBranchActive(branch); });
}

void BranchesScreen::choose(std::int64_t branchId) {
    if (busy_) return;
    // The choice is stored before the list is loaded, so the rows that come back were read after
    // it.
    run([branchId](BranchesScreenState& s) {
        s.chooseDeviceBranch(branchId);
        s.loadBranchesList();
    });
}

}  // namespace tesvar
