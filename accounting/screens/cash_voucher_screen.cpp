/*
 * Keeps a voucher form and its state in step in both directions. Edits run from a field's callback
 * into state_ and on to refresh() or requestOffer(), while syncFieldsFromState() carries text back
 * to the fields after code has changed the state. The opening load, offer lookup, counter account
 * load and save go through runInBackground with copies of what they need, and their results reach
 * state_ and the widgets in the completion callback. A save starts with beginSave(), which hands
 * out the request, and ends in finishSave() or failSave().
 */
#include "accounting/screens/cash_voucher_screen.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "accounting/common/cash_warning.h"
#include "accounting/ledger/account_service.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/state/key_dispatcher.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

// The labelled fields of the form share this label width, so their inputs start on one vertical
// line.
constexpr int kCashVoucherLabelWidth = 120;

QToolButton* searchButton(QWidget* parent, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(kitIcon("search"));
    b->setToolTip(trq("بحث"));
    b->setAutoRaise(true);
    return b;
}

// stretchIndex is the position of the child that takes the spare width; the others get stretch 0.
// With row({vatRate_, companyRate, vatText_}, 2) the factors are 0, 0, 1, so the tax text grows
// and the rate field and button keep their size. By default the first child grows.
QWidget* row(std::initializer_list<QWidget*> widgets, int stretchIndex = 0) {
    auto* w = new QWidget;
    auto* box = new QHBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (QWidget* child : widgets) box->addWidget(child, i++ == stretchIndex ? 1 : 0);
    box->addStretch(0);  // takes what fields of a fixed width leave over
    return w;
}

// Gives a style sheet such as "color:#1e6fb8;", with the bold rule appended when asked for;
// otherwise the second part is empty.
QString colored(const QColor& color, bool bold) {
    return QStringLiteral("color:%1;%2").arg(color.name(), bold ? QStringLiteral("font-weight:bold;") : QString());
}

}  // namespace

// The initialisers read the constructor's parameters, not gateway_ or context_, because state_ is
// declared first and so is built before those members. The body creates the widgets before it
// calls syncFieldsFromState() and refresh(), since both use most of the widget pointers without a
// null test. The background load starts last.
CashVoucherScreen::CashVoucherScreen(DataGateway* gateway, LedgerContext context, VoucherKind kind, VoucherSession session,
                                     QColor accent, QWidget* parent)
    : QWidget(parent), state_(gateway, context, kind, std::move(session)), gateway_(gateway), context_(context), accent_(accent) {
    setObjectName(QStringLiteral("cashVoucherScreen"));

    auto* body = new QWidget;
    auto* form = new QVBoxLayout(body);
    form->setSpacing(8);

    // 1. The numbers the voucher will get.
    nextNo_ = new QLabel;
    nextNo_->setObjectName(QStringLiteral("voucher-next-no"));
    nextEntry_ = new QLabel;
    nextEntry_->setObjectName(QStringLiteral("voucher-next-entry"));
    for (QLabel* l : {nextNo_, nextEntry_}) l->setStyleSheet(colored(accent_, true));
    auto* numbers = new QWidget;
    auto* numbersBox = new QHBoxLayout(numbers);
    numbersBox->setContentsMargins(0, 0, 0, 0);
    numbersBox->addWidget(new QLabel(trq("رقم السند")));
    numbersBox->addWidget(nextNo_);
    numbersBox->addSpacing(24);
    numbersBox->addWidget(new QLabel(trq("رقم القيد")));
    numbersBox->addWidget(nextEntry_);
    numbersBox->addStretch(1);
    form->addWidget(numbers);

    // 2. Date.
    date_ = new AppTextField(AppTextFieldOptions{.onChanged = [this](const QString& t) { state_.dateText = t.toStdString(); }});
    date_->setObjectName(QStringLiteral("voucher-date"));
    sizeFieldToContent(date_, kDateFieldCharacters);
    form->addWidget(new LabeledField("التاريخ", date_, kCashVoucherLabelWidth));

    // 3. and 4. The two accounts.
    cash_ = new QLabel;
    cash_->setObjectName(QStringLiteral("voucher-cash-account"));
    auto* cashSearch = searchButton(this, "voucher-pick-cash");
    // Both search buttons share pickAccount(); the flag tells which side of the journal the chosen
    // account goes to.
    connect(cashSearch, &QToolButton::clicked, this, [this] { pickAccount(true); });
    form->addWidget(new LabeledField("الصندوق / المصرف", row({cash_, cashSearch}), kCashVoucherLabelWidth));

    counter_ = new QLabel;
    counter_->setObjectName(QStringLiteral("voucher-counter-account"));
    auto* counterSearch = searchButton(this, "voucher-pick-counter");
    connect(counterSearch, &QToolButton::clicked, this, [this] { pickAccount(false); });
    form->addWidget(new LabeledField(state_.counterLabel(), row({counter_, counterSearch}), kCashVoucherLabelWidth));

    // 5. Amount: every change refreshes the offer and redraws.
    amount_ = new AppTextField(AppTextFieldOptions{.numeric = true, .onChanged = [this](const QString& t) {
                                                       // The text has to be in the state before
                                                       // requestOffer(), which builds its query from the
                                                       // state and not from the field. The false keeps
                                                       // typing an amount from filling the discount field.
                                                       state_.amountText = t.toStdString();
                                                       requestOffer(false);
                                                   }});
    amount_->setObjectName(QStringLiteral("voucher-amount"));
    form->addWidget(new LabeledField("المبلغ", amount_, kCashVoucherLabelWidth));

    // 6. Cash discount and its offer, for receipts and payments.
    if (state_.showsDiscount()) {
        // discount_ and offer_ are created only in this branch and stay null for the other kinds
        // of voucher. That is why syncFieldsFromState() and refresh() test these two before use.
        discount_ = new AppTextField(AppTextFieldOptions{.numeric = true, .onChanged = [this](const QString& t) {
                                                             state_.discountText = t.toStdString();
                                                             refresh();
                                                         }});
        discount_->setObjectName(QStringLiteral("voucher-discount"));
        sizeFieldToContent(discount_, kNumberFieldCharacters);
        auto* apply = new QPushButton(QStringLiteral("% ") + trq("احتساب"));
        apply->setObjectName(QStringLiteral("voucher-apply-discount"));
        apply->setFlat(true);
        // The offer is looked up again rather than taken from the label, so the discount is filled
        // from the amount as it stands at the click.
        connect(apply, &QPushButton::clicked, this, [this] { applyDiscountOffer(); });
        form->addWidget(new LabeledField("حسم نقدي", row({discount_, apply}), kCashVoucherLabelWidth));
        offer_ = new QLabel;
        offer_->setObjectName(QStringLiteral("voucher-discount-offer"));
        offer_->setWordWrap(true);
        offer_->setStyleSheet(colored(accent_, false));
        form->addWidget(offer_);
    }

    // 7. VAT rate, the company rate and the tax inside the amount.
    vatRate_ = new AppTextField(AppTextFieldOptions{.numeric = true, .onChanged = [this](const QString& t) {
                                                        state_.vatRateText = t.toStdString();
                                                        refresh();
                                                    }});
    vatRate_->setObjectName(QStringLiteral("voucher-vat-rate"));
    sizeFieldToContent(vatRate_, 6);
    auto* companyRate = new QPushButton(trq("نسبة المنشأة"));
    companyRate->setObjectName(QStringLiteral("voucher-company-rate"));
    companyRate->setFlat(true);
    connect(companyRate, &QPushButton::clicked, this, [this] { useCompanyVatRate(); });
    vatText_ = new QLabel;
    vatText_->setObjectName(QStringLiteral("voucher-vat-text"));
    vatText_->setStyleSheet(colored(accent_, true));
    form->addWidget(
        new LabeledField("الضريبة %", row({vatRate_, companyRate, vatText_}, 2), kCashVoucherLabelWidth, VoucherScreenState::vatHelpText()));

    // 8. Cost centre, when there is any.
    costCenter_ = new DropdownField({}, QVariant(), [this](std::optional<QVariant> v) {
        // Cleared first, so that the "no cost centre" entry, whose value is an empty QVariant,
        // leaves the state without a centre. Converting that value directly would store 0 instead.
        state_.costCenterId.reset();
        if (v && v->isValid() && !v->isNull()) state_.costCenterId = v->toLongLong();
    });
    costCenter_->setObjectName(QStringLiteral("voucher-cost-center"));
    costCenterRow_ = new LabeledField("مركز الكلفة", costCenter_, kCashVoucherLabelWidth);
    form->addWidget(costCenterRow_);
    // Sets the row's visibility from what the state holds now; the call is repeated when the
    // opening load returns with the list.
    fillCostCenters();

    // 9. Description.
    description_ = new AppTextField(AppTextFieldOptions{.onChanged = [this](const QString& t) { state_.descriptionText = t.toStdString(); }});
    description_->setObjectName(QStringLiteral("voucher-description"));
    form->addWidget(new LabeledField("البيان", description_, kCashVoucherLabelWidth));

    // 10. Open invoices of the counter party.
    invoices_ = new QFrame;
    invoices_->setObjectName(QStringLiteral("voucher-open-invoices"));
    invoicesBox_ = new QVBoxLayout(invoices_);
    form->addWidget(invoices_);

    // 11. The journal in words, and 12. save.
    auto* inWords = new QLabel(trq(state_.journalInWords()));
    inWords->setObjectName(QStringLiteral("voucher-journal-words"));
    followTheme(inWords, [](bool dark) {
        return QStringLiteral("background:%1; padding:8px; border-radius:6px;").arg(cssColor(pageColor(dark)));
    });
    form->addWidget(inWords);
    save_ = new QPushButton(trq("حفظ السند"));
    save_->setObjectName(QStringLiteral("voucher-save"));
    setButtonRole(save_, ButtonRole::primary);
    save_->setIcon(kitIcon("device-floppy", QColor(Qt::white)));
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    // The key does not go through the button, so a disabled button would not stop it by itself.
    // Without this test the key could start a second save while one is running.
    bindSaveKey(this, [this] {
        if (save_->isEnabled()) save();
    });
    print_ = new QPushButton(trq("طباعة"));
    print_->setObjectName(QStringLiteral("voucher-print"));
    print_->setIcon(kitIcon("printer", accent_));
    connect(print_, &QPushButton::clicked, this, [this] { print(); });
    print_->setVisible(false);  // until a printer is set
    statement_ = new QPushButton(trq("كشف حساب"));
    statement_->setObjectName(QStringLiteral("voucher-statement"));
    statement_->setIcon(kitIcon("file-description", accent_));
    connect(statement_, &QPushButton::clicked, this, [this] {
        // The account is read at the click, not captured when the button is made, so the statement
        // opens for the latest choice. The conditions are tested again because calling an empty
        // std::function throws and an empty id must not be dereferenced.
        const auto& counter = state_.counterAccount();
        if (statementOpener_ && counter && counter->id) statementOpener_(this, *counter->id, counter->name);
    });
    statement_->setVisible(false);  // until an opener is set and a counter account is chosen
    // The buttons keep their own width, side by side from the reading start: across the whole form they put
    // the icon in the middle of the page and the text at its far edge.
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    for (QPushButton* b : {save_, print_, statement_}) actions->addWidget(b);
    actions->addStretch(1);
    form->addLayout(actions);
    form->addStretch(1);

    auto* card = new SectionCard(state_.sectionTitle(), body, accent_);
    auto* scroll = new QScrollArea;
    // Lets the card follow the width and height of the scroll area; otherwise it would keep its
    // own size and leave the rest of the page blank.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(card);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->addWidget(scroll);

    // Shows the state's starting values at once, so the form is usable while the opening load is
    // still running.
    syncFieldsFromState();
    refresh();

    // The three opening loads run on a worker; what arrives is shown while the screen still exists.
    std::function<VoucherStartData()> load = [gateway = gateway_, context = context_, kind] {
        return VoucherScreenState::loadStart(gateway, context, kind);
    };
    // The order in the callback matters: applyStart() brings the centres, fillCostCenters() puts
    // them in the list, and only then can syncFieldsFromState() select one of them by its value.
    // After a failed load the state keeps what it had, and started_ still turns true because it
    // marks the end of the load, not its success.
    runInBackground<VoucherStartData>(this, std::move(load), [this](ActionOutcome<VoucherStartData> outcome) {
        if (outcome.ok()) state_.applyStart(*outcome.value);
        started_ = true;
        fillCostCenters();
        syncFieldsFromState();
        refresh();
    });
}

void CashVoucherScreen::fillCostCenters() {
    // The first entry carries an empty QVariant, the value that both the dropdown's callback and
    // syncFieldsFromState() use for "none". It is added even when there are no centres, but then
    // the whole row is hidden below.
    std::vector<DropdownField::Item> centres{{QVariant(), trq("بلا مركز كلفة")}};
    for (const auto& c : state_.costCenters())
        centres.push_back({QVariant::fromValue<qlonglong>(c.id.value_or(0)),
                           qs(uiLanguage() == "en" ? translateToEnglish(c.name) : c.name)});
    costCenter_->setItems(std::move(centres));
    costCenterRow_->setVisible(!state_.costCenters().empty());
}

// Redraws at once whether or not there is an offer to look up, so the labels and invoice panel
// follow the amount without waiting for the worker. With no query the work ends there.
void CashVoucherScreen::requestOffer(bool apply) {
    const auto query = state_.offerQuery();
    refresh();
    if (!query) return;
    std::function<EarlyPaymentDiscount()> work = [gateway = gateway_, q = *query] { return VoucherScreenState::lookUpOffer(gateway, q); };
    // A failed lookup shows nothing and leaves the offer and the discount as they are.
    runInBackground<EarlyPaymentDiscount>(this, std::move(work), [this, q = *query, apply](ActionOutcome<EarlyPaymentDiscount> outcome) {
        if (!outcome.ok()) return;
        // The query goes back together with its answer, because the amount or the account may have
        // changed while the worker ran.
        state_.applyOffer(q, *outcome.value, apply);
        // Needed because an applied offer changes the discount text in the state, and refresh()
        // does not write to the input fields.
        syncFieldsFromState();
        refresh();
    });
}

// Pushes the state's texts into the fields. Call it after code has changed the state; edits by the
// user already travel the other way through the callbacks.
void CashVoucherScreen::syncFieldsFromState() {
    auto set = [](QLineEdit* field, const std::string& text) {
        // Equal text is left alone, since QLineEdit::setText() moves the cursor to the end and
        // clears the selection and undo history even when nothing differs. The null test is for
        // discount_, which some kinds of voucher do not have.
        if (field && field->text() != qs(text)) field->setText(qs(text));
    };
    set(date_, state_.dateText);
    set(amount_, state_.amountText);
    set(discount_, state_.discountText);
    set(vatRate_, state_.vatRateText);
    set(description_, state_.descriptionText);
    // With no centre chosen this passes an optional that holds an empty QVariant, not an empty
    // optional: the former is the value of the "no cost centre" entry. The id is wrapped as
    // qlonglong, the same type fillCostCenters() gives the entries.
    costCenter_->setValue(state_.costCenterId ? std::optional<QVariant>(QVariant::fromValue<qlonglong>(*state_.costCenterId))
                                              : std::optional<QVariant>(QVariant()));
}

void CashVoucherScreen::setPrinter(VoucherPrinter printer) {
    printer_ = std::move(printer);
    // The button needs both a printer and a state that allows printing. refresh() leaves this
    // button alone, so the answer found here holds until setPrinter() is called again.
    if (print_) print_->setVisible(printer_ && state_.printAvailable());
}

void CashVoucherScreen::setStatementOpener(StatementOpener opener) {
    statementOpener_ = std::move(opener);
    // The statement button also depends on the chosen counter account, so its visibility is worked
    // out in refresh() rather than here.
    refresh();
}

void CashVoucherScreen::print() {
    // Nothing is printed during a save, when it is not yet settled which journal is the last saved
    // one. With journal 41 saved and no edit since, the printer gets 41 and the form; after one
    // edit it gets no id and only the form counts.
    if (!printer_ || state_.saving()) return;
    // What was saved is printed from the file, so the printout shows the journal as it was posted.
    const auto saved = state_.hasUnsavedChanges() ? std::nullopt : state_.lastSavedJournalId();
    printer_(this, saved, state_.formPrint());
}

// Redraws what is derived from the state and does not write to the input fields, so field
// callbacks may call it on each keystroke. It also deletes and rebuilds the invoice tick boxes, so
// code running inside a box's signal must queue this call.
void CashVoucherScreen::refresh() {
    nextNo_->setText(qs(isolateLeftToRight(state_.nextVoucherNo())));
    nextEntry_->setText(qs(isolateLeftToRight(state_.nextEntryNo())));
    cash_->setText(trq(state_.cashAccountText()));
    counter_->setText(trq(state_.counterAccountText()));
    if (offer_) {
        offer_->setText(trq(state_.offerText()));
        offer_->setVisible(!state_.offerText().empty());
    }
    vatText_->setText(trq(state_.vatText()));
    vatText_->setVisible(!state_.vatText().empty());
    // This flag also guards the save key, which asks the button whether it is enabled.
    save_->setEnabled(!state_.saving());
    const auto& counter = state_.counterAccount();
    // The id is part of the condition because the opener is given the account's id; an account
    // without one offers no statement.
    statement_->setVisible(statementOpener_ && state_.showsPartnerStatement() && counter && counter->id);
    rebuildOpenInvoices();
}

void CashVoucherScreen::rebuildOpenInvoices() {
    // Removed at once (never from inside one of the panel's own signals: the boxes queue their refresh).
    while (QLayoutItem* item = invoicesBox_->takeAt(0)) {
        // A layout item does not own its widget, so both are deleted. Deleting the grid widget
        // also removes the tick boxes and labels inside it, as they are its children.
        delete item->widget();
        delete item;
    }
    // Hidden before the early return, so that an emptied frame does not stay on the page.
    invoices_->setVisible(state_.showsOpenInvoices());
    if (!state_.showsOpenInvoices()) return;

    auto* title = new QLabel(trq("فواتير الجهة غير المسدّدة"));
    title->setStyleSheet(QStringLiteral("font-weight:bold;"));
    invoicesBox_->addWidget(title);
    auto* hint = new QLabel(trq(state_.openInvoicesHint()));
    hint->setWordWrap(true);
    setTextTone(hint, Tone::muted);
    invoicesBox_->addWidget(hint);

    auto* grid = new QWidget;
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    int r = 0;
    g->addWidget(new QLabel(trq("الفاتورة · التاريخ")), r, 1);
    g->addWidget(new QLabel(trq("الباقي عليها")), r, 2);
    g->addWidget(new QLabel(trq("يُسدَّد منها")), r, 3);
    for (const auto& line : state_.openInvoiceLines()) {
        // Raised before use: row 0 holds the headings, so the first invoice lands in row 1. Column
        // 0 holds the tick boxes and has no heading.
        ++r;
        auto* pick = new QCheckBox;
        pick->setObjectName(QStringLiteral("voucher-pick-%1").arg(line.id));
        // Set before the signal is connected. The other way round, drawing a selected line would
        // fire toggled and flip the selection in the state.
        pick->setChecked(line.selected);
        // The id is copied because the line belongs to a list that may change after this loop. The
        // new checked value is ignored, as the state flips its own record. The redraw is queued on
        // the screen, so Qt drops it if the screen is destroyed first.
        connect(pick, &QCheckBox::toggled, this, [this, id = line.id](bool) {
            state_.toggleInvoice(id);
            // The box is rebuilt: not inside its own signal.
            QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
        });
        g->addWidget(pick, r, 0);
        g->addWidget(new QLabel(qs(line.caption)), r, 1);
        g->addWidget(new QLabel(qs(line.remainingText)), r, 2);
        auto* settled = new QLabel(qs(line.settledText));
        settled->setObjectName(QStringLiteral("voucher-alloc-%1").arg(line.id));
        setTextTone(settled, line.settled ? Tone::success : Tone::muted, line.settled);
        g->addWidget(settled, r, 3);
    }
    g->setHorizontalSpacing(18);
    g->setColumnStretch(4, 1);  // the rows stay together at the start of the line
    invoicesBox_->addWidget(grid);
    // An empty text means there is no total to show, and then no label is added.
    const std::string total = state_.planTotalText();
    if (!total.empty()) {
        auto* totalLabel = new QLabel(trq(total));
        totalLabel->setObjectName(QStringLiteral("voucher-plan-total"));
        setTextTone(totalLabel, Tone::success);
        invoicesBox_->addWidget(totalLabel);
    }
}

void CashVoucherScreen::pickAccount(bool cashSide) {
    SearchPickerOptions<Account> options;
    options.title = cashSide ? "الصندوق / المصرف" : state_.counterPickerTitle();
    options.accent = accent_;
    // Captures copies of the gateway pointer and context and builds a service for each search, so
    // the search does not depend on this screen's members.
    options.load = [gateway = gateway_, context = context_](const std::string& text) {
        return AccountService(gateway, context).searchAccounts(text, true);
    };
    options.labelOf = [](const Account& a) { return a.code + " - " + a.name; };
    auto chosen = showSearchPicker<Account>(this, std::move(options));
    // Leaving the picker without a choice changes nothing.
    if (!chosen) return;
    if (cashSide) {
        state_.chooseCashAccount(*chosen);
        refresh();
        return;
    }
    // The counter side cannot just be stored and redrawn like the cash side: its partner and open
    // invoices have to be read first.
    useCounterAccount(*chosen);
}

void CashVoucherScreen::useCounterAccount(const Account& account) {
    // The account is captured by value here and in the callback, because the reference passed in
    // may no longer be valid when they run.
    std::function<VoucherCounterData()> load = [gateway = gateway_, kind = state_.kind(), account] {
        return VoucherScreenState::loadCounterSide(gateway, kind, account);
    };
    runInBackground<VoucherCounterData>(this, std::move(load), [this, account](ActionOutcome<VoucherCounterData> outcome) {
        // The account is set when the load returns, not before. If the load failed, the account is
        // still chosen, with empty counter data in place of its partner and invoices.
        state_.applyCounterSide(account, outcome.ok() ? std::move(*outcome.value) : VoucherCounterData{});
        // A new counter account can change the offer, so it is asked for again; this call also
        // does the redraw.
        requestOffer(false);
    });
}

void CashVoucherScreen::applyDiscountOffer() { requestOffer(true); }

void CashVoucherScreen::useCompanyVatRate() {
    state_.useCompanyVatRate();
    // The field gets the new rate from the state before the tax text is redrawn.
    syncFieldsFromState();
    refresh();
}

void CashVoucherScreen::showStateToast() {
    if (const auto& toast = state_.toast()) showToast(this, toast->text, toast->error);
    // Cleared once shown, so the same message does not appear again at the next call.
    state_.clearToast();
}

void CashVoucherScreen::save() { saveVoucher(false); }

void CashVoucherScreen::saveVoucher(bool acceptCashBelowZero) {
    // An empty result means that no save was started: the message the state left is shown and
    // nothing is sent to the worker.
    auto request = state_.beginSave();
    if (!request) {
        showStateToast();
        refresh();
        return;
    }
    syncFieldsFromState();  // the normalised date
    refresh();
    // The save asks before its box goes below zero: stopped, the worker hands the warning back, the question
    // is asked here and, answered yes, the same voucher is saved again with the shortfall accepted.
    LedgerContext context = context_;
    // Only the local copy is changed, so an accepted shortfall counts for this one save. The first
    // attempt has the flag true and the repeat after a yes has it false; the next voucher starts
    // with true again.
    context.askBeforeCashBelowZero = !acceptCashBelowZero;
    // Written on the worker and read in the callback, so both hold it through a shared pointer.
    // Text in it is what tells a stopped cash box from other failures.
    auto shortfall = std::make_shared<std::string>();
    std::function<VoucherSaveOutcome()> work = [gateway = gateway_, context, request = *request, shortfall] {
        try {
            return VoucherScreenState::executeSave(gateway, context, request);
        } catch (const CashBelowZeroError& e) {
            *shortfall = e.message();
            // Rethrown so that the outcome still counts as failed; catching it here only saves the
            // message.
            throw;
        }
    };
    runInBackground<VoucherSaveOutcome>(this, std::move(work), [this, shortfall](ActionOutcome<VoucherSaveOutcome> outcome) {
        if (outcome.ok()) {
            state_.finishSave(*outcome.value);
        } else if (!shortfall->empty()) {
            // The stopped attempt is closed before the question, since a yes begins a new save
            // through beginSave(). Its error message is dropped because the question already says
            // the same; after a no there is no message left to show.
            state_.failSave(*shortfall);
            state_.clearToast();
            if (confirmDialog(this, *shortfall + kCashBelowZeroQuestion, kCashBelowZeroTitle, "متابعة")) {
                saveVoucher(true);
                // The repeated save does its own messages and redraws, so the steps below are
                // skipped for this attempt.
                return;
            }
        } else {
            state_.failSave(outcome.failure->text);
        }
        showStateToast();
        syncFieldsFromState();
        refresh();
    });
}

bool CashVoucherScreen::confirmLeave() {
    // With nothing unsaved the user is not asked.
    if (!state_.hasUnsavedChanges()) return true;
    return confirmLeaveWork(this, VoucherScreenState::leaveQuestion(), VoucherScreenState::leaveConfirmLabel());
}

}  // namespace tesvar
