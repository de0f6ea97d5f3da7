/*
 * Lists the tax rates in a table and lets the user add, edit or delete them through a dialog or a
 * confirmation. Each read or write goes through run(), which disables the buttons, performs the
 * action on a separate state object and brings back the rates and a toast. Only the newest run may
 * update state_ and clear busy_, so a late result cannot overwrite a newer one. refresh() then
 * rebuilds the whole screen from state_ and busy_.
 */
#include "accounting/screens/tax_rates_screen.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kTaxRatesAccent(0x1E, 0x6F, 0xB8);

}  // namespace

// ---- dialog ----

TaxRateDialog::TaxRateDialog(TaxRateEditorState state, QWidget* parent) : QDialog(parent), state_(std::move(state)) {
    setWindowTitle(trq(state_.title()));
    setFixedWidth(420);
    auto* form = new QVBoxLayout(this);
    code_ = new AppTextField(AppTextFieldOptions{.hint = "VAT · TOB"});
    code_->setText(qs(state_.code));
    name_ = new AppTextField(AppTextFieldOptions{.hint = "ضريبة التبغ"});
    name_->setText(qs(state_.name));
    rate_ = new AppTextField(AppTextFieldOptions{.numeric = true});
    rate_->setText(qs(state_.rateText));
    std::vector<DropdownField::Item> kinds;
    // The item value is the stored kind and the label its translated title, so changing the
    // language leaves saved data alone.
    for (const TaxKind& k : taxKinds()) kinds.push_back({QString::fromStdString(k.kind), trq(k.title)});
    // A cleared choice is ignored: state_.kind keeps its value, and writing it back to the field
    // makes the field show it again.
    kind_ = new DropdownField(kinds, QVariant(QString::fromStdString(state_.kind)), [this](std::optional<QVariant> v) {
        if (v) state_.kind = v->toString().toStdString();
        kind_->setValue(QVariant(QString::fromStdString(state_.kind)));
    });
    form->addWidget(new LabeledField("الرمز", code_, 100));
    form->addWidget(new LabeledField("الاسم", name_, 100));
    form->addWidget(new LabeledField("النسبة %", rate_, 100));
    form->addWidget(new LabeledField("النوع", kind_, 100));
    // The handler stores the new value and then sets it on the checkbox, so state_ stays the
    // source for what is shown.
    default_ = new LabeledCheckbox(state_.isDefault, "المعدل الافتراضي لهذا النوع", [this](bool on) {
        state_.isDefault = on;
        default_->setValue(on);
    });
    active_ = new LabeledCheckbox(state_.isActive, "مفعّل", [this](bool on) {
        state_.isActive = on;
        active_->setValue(on);
    });
    form->addWidget(default_);
    form->addWidget(active_);
    auto* note = new QLabel(trq("الانتقائية تُحتسب على صافي السطر، والقيمة المضافة على الصافي شاملاً الانتقائية — كما يفرض النظام."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("font-size: 10pt;"));
    setTextTone(note, Tone::muted);
    form->addWidget(note);
    form->addLayout(dialogButtonRow(this, "إلغاء", "حفظ").layout);
}

// Kind and the two flags are already in state_ through their handlers; only the text fields are
// read here. This hides the integer result() of QDialog, so callers learn about acceptance from
// exec().
TaxRateEditorState TaxRateDialog::result() const {
    TaxRateEditorState out = state_;
    out.code = code_->text().toStdString();
    out.name = name_->text().toStdString();
    out.rateText = rate_->text().toStdString();
    return out;
}

// ---- screen ----

TaxRatesScreen::TaxRatesScreen(SettingsStore& store, LedgerContext context, QWidget* parent)
    : QWidget(parent), store_(store), context_(context), state_(store, std::move(context)) {
    host_ = new QVBoxLayout(this);
    reload();
}

// Numbers every run. If run 2 starts while run 1 is under way, run 1 still shows its toast when it
// ends, but 1 is not 2, so its list is dropped and busy_ stays set until run 2 reports.
void TaxRatesScreen::run(std::function<void(TaxRatesScreenState&)> action) {
    struct Outcome {
        std::optional<std::vector<TaxRate>> rates;
        std::optional<CardToast> toast;
    };
    const int ticket = ++ticket_;
    busy_ = true;
    // Redraws at once so the buttons are built disabled before the work starts.
    refresh();
    // The store is held by reference, so it must outlive the running work; context and action are
    // copies owned by the work.
    auto work = [&store = store_, context = context_, action = std::move(action)]() {
        TaxRatesScreenState worker(store, context);
        action(worker);
        Outcome out;
        if (!worker.loading()) out.rates = worker.rates();
        out.toast = worker.toast();
        return out;
    };
    runWithFeedback(this, std::move(work), {}, std::function<void(std::optional<Outcome>)>([this, ticket](std::optional<Outcome> out) {
                        if (out && out->toast) showToast(this, out->toast->text, out->toast->error);
                        if (ticket != ticket_) return;
                        // Cleared even when no outcome came back, so a failed run does not leave
                        // the buttons disabled; the previous rates are then drawn again.
                        busy_ = false;
                        if (out && out->rates) state_.showTaxRates(std::move(*out->rates));
                        refresh();
                    }));
}

void TaxRatesScreen::reload() {
    run([](TaxRatesScreenState& s) { s.loadTaxRates(); });
}

void TaxRatesScreen::refresh() {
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
    bar->addWidget(new ActionBarButton(QIcon::fromTheme(QStringLiteral("list-add")), "معدل جديد", [this] {
        // Queued so the click handler returns before the dialog opens; saving there leads to
        // refresh(), which empties the layout this button sits in.
        QMetaObject::invokeMethod(this, [this] { edit(std::nullopt); }, Qt::QueuedConnection);
    }, kNeutralAccent, idle));
    bar->addWidget(new ActionBarButton(QIcon::fromTheme(QStringLiteral("view-refresh")), "تحديث", [this] {
        QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
    }, kNeutralAccent, idle));
    bar->addStretch();
    auto* note = new QLabel(trq(std::string(TaxRatesScreenState::kNote)));
    note->setStyleSheet(QStringLiteral("font-size: 10pt;"));
    setTextTone(note, Tone::muted);
    bar->addWidget(note);
    host_->addWidget(bar);

    // The toolbar is already in place, so a first rate can be added even when the list is empty.
    if (state_.rates().empty()) {
        host_->addWidget(new EmptyStateView(std::string(TaxRatesScreenState::kEmptyText), "inbox"));
        host_->addStretch();
        return;
    }
    std::vector<std::vector<QWidget*>> rows;
    for (const TaxRate& rate : state_.rates()) {
        auto* name = new QLabel(trq(rate.name));
        // Lets the column become narrower than the name; the tooltip still gives the full text.
        name->setMinimumWidth(0);
        name->setToolTip(trq(rate.name));
        auto* edit = new QToolButton;
        edit->setIcon(QIcon::fromTheme(QStringLiteral("document-edit")));
        edit->setText(trq("تعديل"));
        edit->setToolTip(trq("تعديل"));
        // The local button named edit hides the method, hence the explicit this->. The rate is
        // copied because a later run replaces the list.
        connect(edit, &QToolButton::clicked, this, [this, rate] { this->edit(rate); });
        edit->setEnabled(idle);
        auto* del = new QToolButton;
        del->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete")));
        del->setText(trq("حذف"));
        del->setToolTip(trq("حذف"));
        setTextTone(del, Tone::danger);
        connect(del, &QToolButton::clicked, this, [this, rate] { remove(rate); });
        del->setEnabled(idle);
        auto* actions = new QWidget;
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(edit);
        row->addWidget(del);
        row->addStretch();
        QLabel* percent = tonedLabel(kitLabel(LabelRole::line, qs(formatNumberTrimmed(rate.rate))), Tone::normal, true);
        QLabel* kind = tonedLabel(kitLabel(LabelRole::line, qs(TaxRatesScreenState::kindCell(rate))),
                                  rate.kind == "vat" ? Tone::info : Tone::warning);
        QLabel* status = tonedLabel(kitLabel(LabelRole::line, trq(TaxRatesScreenState::stateCell(rate))),
                                    rate.isActive ? Tone::success : Tone::muted);
        rows.push_back({new QLabel(qs(rate.code)), name, percent, kind, status, actions});
    }
    // Headers, weights and the cells of each row must stay six in number and in the same order;
    // the blank header belongs to the action buttons.
    auto* table = new WeightedTable({"الرمز", "الاسم", "النسبة %", "النوع", "الحالة", ""}, std::move(rows), kTaxRatesAccent,
                                    [this](int index) {
                                        // The index is checked against the current list before
                                        // use, so -1 or a row past the end does nothing.
                                        if (index >= 0 && index < static_cast<int>(state_.rates().size()))
                                            edit(state_.rates()[static_cast<std::size_t>(index)]);
                                    },
                                    {2, 5, 2, 3, 2, 3});
    for (int r = 0; r < table->rowCount(); ++r) table->setRowHeight(r, 34);
    host_->addWidget(new SectionCard("معدلات الضرائب", table, kTaxRatesAccent), 1);
}

void TaxRatesScreen::edit(const std::optional<TaxRate>& rate) {
    // Disabled buttons are not enough: the table's row callback also leads here and is not tied to
    // the idle flag.
    if (busy_) return;
    TaxRateDialog dialog(state_.editorFor(rate), this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The editor state is captured by value, because the dialog is destroyed when this method
    // returns and the work may still be running.
    run([editor = dialog.result()](TaxRatesScreenState& s) { s.saveFromEditor(editor); });
}

void TaxRatesScreen::remove(const TaxRate& rate) {
    if (busy_) return;
    // The question comes before run(), so declining leaves the list, the buttons and the run
    // number untouched.
    if (!confirmDialog(this, TaxRatesScreenState::deleteQuestion(rate), "تأكيد", "موافق", ButtonRole::destructive)) return;
    run([rate](TaxRatesScreenState& s) { s.deleteRate(rate); });
}

}  // namespace tesvar
