/*
 * Draws a voucher of several lines from a GroupedVoucherState, which holds the data and reports
 * back through the callbacks it is given for background work, messages and redrawing. Field edits
 * go into that state, and refresh() brings the labels, fields and totals in line with it. The line
 * grid is rebuilt only when structureKey() differs from drawnStructure_. Fields inside the grid
 * renew that key after each edit, so a later refresh() does not replace the field being typed in.
 */
#include "accounting/screens/grouped_voucher_screen.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/state/key_dispatcher.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kGroupedVoucherAccent(0x1E, 0x6F, 0xB8);

// Runs the work in the background and then calls the continuation it returned, from the completion
// callback. A failed run has no value and an empty continuation has nothing to call, so both end
// quietly. The QPointer turns null when the widget is destroyed, instead of pointing at freed
// memory.
BackgroundRunner groupedVoucherWorkerRunner(QWidget* guard) {
    return [guard = QPointer<QWidget>(guard)](std::function<UiContinuation()> work) {
        runInBackground<UiContinuation>(guard.data(), std::move(work), [](ActionOutcome<UiContinuation> outcome) {
            if (outcome.value && *outcome.value) (*outcome.value)();
        });
    };
}

// Gives null when there is no grid yet, when the cell is empty or when it holds something other
// than a text field, so callers can ask for a line that does not exist.
QLineEdit* cellAt(QGridLayout* grid, int row, int column) {
    if (!grid) return nullptr;
    auto* item = grid->itemAtPosition(row, column);
    return item ? qobject_cast<QLineEdit*>(item->widget()) : nullptr;
}

}  // namespace

GroupedVoucherScreen::GroupedVoucherScreen(DataGateway* gateway, LedgerContext context, bool isReceipt,
                                           std::optional<std::int64_t> userId, QWidget* parent)
    : QWidget(parent) {
    setObjectName("GroupedVoucherScreen");
    // The redraw callback uses both state_ and the widgets, and neither is complete at this point.
    // That is why start() is left to the end of the constructor.
    state_ = std::make_unique<GroupedVoucherState>(
        gateway, std::move(context), isReceipt, userId, groupedVoucherWorkerRunner(this),
        [this](const std::string& text, bool error) { showToast(this, text, error); }, [this] { refresh(); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);

    auto* fields = new QHBoxLayout;
    voucherNo_ = new QLabel;
    voucherNo_->setObjectName("groupedVoucherNo");
    voucherNo_->setStyleSheet("font-weight: bold;");
    entryNo_ = new QLabel;
    entryNo_->setObjectName("groupedEntryNo");
    entryNo_->setStyleSheet("font-weight: bold;");
    date_ = new AppTextField(AppTextFieldOptions{.onChanged = [this](const QString& t) { state_->dateText = t.toStdString(); }});
    date_->setObjectName("groupedDate");
    sizeFieldToContent(date_, kDateFieldCharacters);
    date_->setText(qs(state_->dateText));
    cash_ = new QPushButton;
    cash_->setObjectName("groupedCashAccount");
    connect(cash_, &QPushButton::clicked, this, [this] {
        // The screen may be destroyed while the picker is open, so the guard is tested before
        // state_ is touched.
        QPointer<GroupedVoucherScreen> self(this);
        auto account = pickLeafAccount("حساب الصندوق/المصرف");
        if (self && account) state_->setCashAccount(std::move(account));
    });
    fields->addWidget(new LabeledField("رقم السند", voucherNo_, 70));
    fields->addWidget(new LabeledField("رقم القيد", entryNo_, 70));
    fields->addWidget(new LabeledField("التاريخ", date_, 60));
    fields->addWidget(new LabeledField("الصندوق / المصرف", cash_, 110), 1);
    column->addLayout(fields);

    description_ = new AppTextField(
        AppTextFieldOptions{.onChanged = [this](const QString& t) { state_->description = t.toStdString(); }});
    description_->setObjectName("groupedDescription");
    column->addWidget(new LabeledField("البيان", description_, 70));

    gridHost_ = new QWidget;
    new QVBoxLayout(gridHost_);
    column->addWidget(gridHost_);
    auto* addLine = new QPushButton(trq("إضافة سطر"));
    addLine->setObjectName("groupedAddLine");
    connect(addLine, &QPushButton::clicked, this, [this] { state_->addLine(); });
    column->addWidget(addLine, 0, Qt::AlignLeading);

    totals_ = new QLabel;
    totals_->setObjectName("groupedTotals");
    totals_->setWordWrap(true);
    column->addWidget(totals_);
    column->addWidget(new HintNote(std::string(kGroupedVoucherHint), kGroupedVoucherAccent));
    save_ = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")), trq("حفظ السند"));
    save_->setObjectName("groupedSave");
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    bindSaveKey(this, [this] {
        if (save_->isEnabled()) save();
    });
    column->addWidget(save_);
    print_ = new QPushButton(trq("طباعة"));
    print_->setObjectName("groupedPrint");
    connect(print_, &QPushButton::clicked, this, [this] { print(); });
    print_->setVisible(false);  // until a printer is set
    column->addWidget(print_);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new SectionCard(state_->title(), body, kGroupedVoucherAccent));
    // Started only now that the widgets exist, as results may lead to refresh().
    state_->start();
    refresh();
}

QLineEdit* GroupedVoucherScreen::amountField(int line) const { return cellAt(grid_, line + 1, 3); }
QLineEdit* GroupedVoucherScreen::rateField(int line) const { return cellAt(grid_, line + 1, 4); }
QLineEdit* GroupedVoucherScreen::noteField(int line) const { return cellAt(grid_, line + 1, 2); }

// Describes all that the grid shows of the lines as one text. One line with account 12, amount
// 100, rate 15, no note and no centre, in a list of 3 centres, gives "1|3|12:100:15::0". A missing
// account or centre counts as 0. A value shown in the grid but left out here would not be redrawn
// when it changes.
std::string GroupedVoucherScreen::structureKey() const {
    std::string key = std::to_string(state_->lines().size()) + "|" + std::to_string(state_->costCenters().size());
    for (const auto& l : state_->lines())
        key += "|" + std::to_string(l.account && l.account->id ? *l.account->id : 0) + ":" + l.amount + ":" + l.taxRate +
               ":" + l.note + ":" + std::to_string(l.costCenterId.value_or(0));
    return key;
}

void GroupedVoucherScreen::refresh() {
    voucherNo_->setText(qs(isolateLeftToRight(state_->nextVoucherNumber())));
    entryNo_->setText(qs(isolateLeftToRight(state_->nextEntryNumber())));
    cash_->setText(qs(state_->cashAccountText()) + QStringLiteral("  🔍"));
    // Written only when different, so the cursor stays in place while the user types.
    if (date_->text().toStdString() != state_->dateText) date_->setText(qs(state_->dateText));
    if (description_->text().toStdString() != state_->description) description_->setText(qs(state_->description));
    save_->setEnabled(!state_->saving());
    // Redrawing the grid throws away its fields and with them the focus, so it is done only when
    // the drawn lines no longer match the state.
    if (structureKey() != drawnStructure_) rebuildGrid();
    refreshTotals();
}

void GroupedVoucherScreen::rebuildGrid() {
    drawnStructure_ = structureKey();
    // The cast relies on the constructor having given gridHost_ a QVBoxLayout.
    auto* host = static_cast<QVBoxLayout*>(gridHost_->layout());
    while (auto* item = host->takeAt(0)) {
        // The old widgets live on until control returns to the event loop, so a rebuild reached
        // from a button in the grid does not destroy that button during its own click.
        if (auto* w = item->widget()) w->deleteLater();
        delete item;
    }
    auto* gridWidget = new QWidget;
    // From here the field accessors look into the new grid, although the old one has not been
    // deleted yet.
    grid_ = new QGridLayout(gridWidget);
    // Decides both the sixth heading and the sixth cell of each row, so that the two agree.
    const bool withCentres = !state_->costCenters().empty();
    std::vector<std::string> heads = {"#", state_->accountColumnTitle(), "البيان", "المبلغ", "الضريبة %"};
    if (withCentres) heads.push_back("مركز الكلفة");
    for (std::size_t c = 0; c < heads.size(); ++c) {
        auto* h = new QLabel(trq(heads[c]));
        h->setStyleSheet("font-weight: bold;");
        grid_->addWidget(h, 0, static_cast<int>(c));
    }
    const auto& lines = state_->lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        const auto& line = lines[i];
        grid_->addWidget(new QLabel(QString::number(row)), row, 0);
        auto* account = new QPushButton(qs(GroupedVoucherState::lineAccountText(line)));
        account->setObjectName("groupedLineAccount");
        alignCaptionToStart(account);
        if (!line.account) setTextTone(account, Tone::muted);
        // The handlers keep the line's index, not a reference to it. Adding or removing a line
        // changes the count in structureKey(), so the next refresh() builds new handlers with the
        // right indexes.
        connect(account, &QPushButton::clicked, this, [this, i] {
            QPointer<GroupedVoucherScreen> self(this);
            auto picked = pickLeafAccount("اختيار حساب");
            if (self && picked) state_->setLineAccount(i, std::move(*picked));
        });
        grid_->addWidget(account, row, 1);
        // A note does not enter the totals, so its callback renews the key and leaves the totals
        // alone.
        auto* note = new AppTextField(AppTextFieldOptions{
            .onChanged = [this, i](const QString& t) { state_->setLineNote(i, t.toStdString()); drawnStructure_ = structureKey(); }});
        note->setText(qs(line.note));
        grid_->addWidget(note, row, 2);
        auto* amount = new AppTextField(AppTextFieldOptions{.numeric = true, .onChanged = [this, i](const QString& t) {
            // The state comes first, because both the key and the totals are computed from it.
            state_->setLineAmount(i, t.toStdString());
            drawnStructure_ = structureKey();
            refreshTotals();
        }});
        amount->setText(qs(line.amount));
        grid_->addWidget(amount, row, 3);
        auto* rate = new AppTextField(AppTextFieldOptions{.hint = "0", .numeric = true, .onChanged = [this, i](const QString& t) {
            state_->setLineTaxRate(i, t.toStdString());
            drawnStructure_ = structureKey();
            refreshTotals();
        }});
        rate->setText(qs(line.taxRate));
        grid_->addWidget(rate, row, 4);
        // Without cost centres the delete button takes column 5; with them the dropdown takes 5
        // and the button 6.
        int next = 5;
        if (withCentres) {
            std::vector<DropdownField::Item> items{{QVariant(qlonglong(0)), trq("بدون")}};
            for (const auto& c : state_->costCenters())
                items.push_back({QVariant(qlonglong(c.id.value_or(0))), qs(GroupedVoucherState::costCenterCaption(c))});
            auto* centre = new DropdownField(
                items, QVariant(qlonglong(line.costCenterId.value_or(0))),
                [this, i](std::optional<QVariant> v) {
                    // The entry "بدون" has the value 0, so 0 or no value clears the centre, while
                    // 7 stores 7.
                    const qlonglong id = v ? v->toLongLong() : 0;
                    state_->setLineCostCenter(i, id > 0 ? std::optional<std::int64_t>(id) : std::nullopt);
                    drawnStructure_ = structureKey();
                },
                "بدون");
            grid_->addWidget(centre, row, next++);
        }
        auto* remove = new QToolButton;
        remove->setObjectName("groupedLineDelete");
        remove->setIcon(kitIcon("x"));
        remove->setToolTip(trq("حذف السطر"));
        connect(remove, &QToolButton::clicked, this, [this, i] { state_->removeLine(i); });
        grid_->addWidget(remove, row, next);
    }
    // Account and note share the spare width equally; the other columns stay as narrow as their
    // contents.
    grid_->setColumnStretch(1, 3);
    grid_->setColumnStretch(2, 3);
    host->addWidget(gridWidget);
}

void GroupedVoucherScreen::refreshTotals() {
    QString text = qs(state_->lineCountText()) + QStringLiteral("   ") + qs(state_->totalText());
    // The tax part is left out when the state has no tax text. The entry text follows on a line of
    // its own.
    if (auto tax = state_->taxText()) text += QStringLiteral("   ") + qs(*tax);
    text += QStringLiteral("\n") + qs(state_->entryText());
    totals_->setText(text);
}

std::optional<Account> GroupedVoucherScreen::pickLeafAccount(const std::string& title) {
    SearchPickerOptions<Account> options;
    options.title = title;
    options.accent = kGroupedVoucherAccent;
    GroupedVoucherState* state = state_.get();
    options.load = [state](const std::string& text) { return state->searchLeafAccounts(text); };
    options.labelOf = [](const Account& a) { return a.code + " - " + a.name; };
    // An empty result means that nothing was chosen, and the callers then leave the state as it
    // is.
    return showSearchPicker<Account>(this, std::move(options));
}

void GroupedVoucherScreen::setPrinter(SheetPrinter printer) {
    printer_ = std::move(printer);
    // std::function converts to bool only explicitly, hence the cast. An empty printer hides the
    // button again.
    if (print_) print_->setVisible(bool(printer_));
}

void GroupedVoucherScreen::print() {
    // While a save runs, the last saved journal is not yet settled, so printing waits for it to
    // end.
    if (!printer_ || state_->saving()) return;
    // What was saved is printed from the file: the journal as posted, in halalas.
    const auto saved = state_->hasUnsavedChanges() ? std::nullopt : state_->lastSavedJournalId();
    printer_(this, saved, state_->formSheet());
}

void GroupedVoucherScreen::save() {
    // Date and description are read from the fields once more, so what is saved is what the user
    // sees.
    state_->dateText = date_->text().toStdString();
    state_->description = description_->text().toStdString();
    state_->saveGroupedVoucherForm();
    // Brings the save button in line with saving() straight after the call.
    refresh();
}

bool GroupedVoucherScreen::confirmLeave() {
    if (!state_->hasUnsavedChanges()) return true;
    return confirmLeaveWork(this, std::string(kGroupedVoucherLeaveQuestion), std::string(kGroupedVoucherLeaveButton));
}

void GroupedVoucherScreen::closeEvent(QCloseEvent* event) {
    // Closing asks the same question as leaving does; a refused event keeps the widget open with
    // its contents.
    if (confirmLeave()) {
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace tesvar
