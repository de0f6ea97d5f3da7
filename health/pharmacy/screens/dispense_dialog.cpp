/*
 * Builds the dispensing dialog and carries each user action through the same path: change lines_,
 * redraw the rows, then ask for a new quote. Quotes and the posting run in the background on
 * copied data and come back through callbacks that count running_ down, and busy() holds off a
 * dispense until that count is zero. Quotes are numbered so that a late answer cannot replace a
 * newer one. The questions, error toasts and pickers go through replaceable std::function members,
 * which build() fills before anything can call them.
 */
#include "health/pharmacy/screens/dispense_dialog.h"

#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "health/pharmacy/pharmacy_service.h"
#include "health/pharmacy/rasd_store.h"
#include "health/pharmacy/screens/drug_code_dialog.h"
#include "health/pharmacy/wasfaty_service.h"
#include "inventory/screens/item_card.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

// context_, lines_ and state_ depend on each other in that order, and the class declares them in
// that order, so lines_ exists when state_ is constructed from it. Reordering the members would
// break this.
DispenseDialog::DispenseDialog(HealthContext context, std::optional<std::int64_t> prescriptionId, QWidget* parent)
    : QDialog(parent),
      context_(std::move(context)),
      prescriptionId_(prescriptionId),
      lines_(dispenseLinesFor(context_)),
      state_(lines_) {
    build();
}

// prescriptionId_ stays empty here, so build() takes the Wasfaty branch for the title and for
// loading, and the requests carry no clinic prescription.
DispenseDialog::DispenseDialog(HealthContext context, WasfatyPrescription prescription, WasfatyDispenseLink link, QWidget* parent)
    : QDialog(parent),
      context_(std::move(context)),
      wasfaty_(std::move(prescription)),
      link_(std::move(link)),
      lines_(dispenseLinesFor(context_)),
      state_(lines_) {
    build();
}

// Runs once, from either constructor. The hooks come first because loading reports failures
// through showError, the widgets next because draw() and compute() write into them, and loading
// comes before draw() so that the first drawing already has the lines.
void DispenseDialog::build() {
    ask = [this](const std::string& text) { return confirmDialog(this, text, "تأكيد", "صرف"); };
    showError = [this](const std::string& text) { showToast(this, text, true); };
    runStockPicker = [](SearchPickerDialog& picker) { picker.exec(); };
    newStockItem = [this](const std::string& typed) -> std::optional<StockDrug> {
        // A drug the stock does not carry yet is set up where it is needed: the item card of a new stock item,
        // named as typed, with every field the catalogue asks for.
        if (!context_.gateway) return std::nullopt;
        // Only the trimmed name and the type are preset; the user fills in the rest on the card.
        Item item;
        item.name = std::string(utf8::trim(typed));
        item.item_type = "stock";
        InventoryContext inventory;
        inventory.ledger = context_.ledgerContext();
        ItemCard card(context_.gateway, std::move(inventory), std::move(item), std::nullopt, QColor(0x2A, 0x9D, 0x8F), {}, this);
        // An accepted card whose item has no id counts as not saved, since the line could not
        // refer to it.
        if (card.exec() != QDialog::Accepted || !card.state().item().id) return std::nullopt;
        // This refers into the card, which lives until the lambda returns, so the StockDrug has to
        // be built before then.
        const Item& saved = card.state().item();
        return StockDrug{*saved.id, saved.code, saved.name, std::nullopt, 0};
    };
    pickStockDrug = [this]() -> std::optional<StockDrug> {
        SearchPickerOptions<StockDrug> options;
        options.title = "اختر الصنف من المخزون";
        // The search holds its own copy of the context instead of reaching into the dialog.
        options.load = [context = context_](const std::string& text) { return DispenseDialogState::findStockDrugs(context, text); };
        options.labelOf = [](const StockDrug& drug) { return codeDashName(drug); };
        options.subtitleOf = [](const StockDrug& drug) { return stockDrugSubtitle(drug); };
        options.accent = QColor(0x2A, 0x9D, 0x8F);
        options.newLabel = "صنف جديد";
        // newStockItem is looked up when the button is used, not when the picker is built, so a
        // replacement set later takes effect. An empty one gives no item.
        options.onNew = [this](const std::string& typed) { return newStockItem ? newStockItem(typed) : std::nullopt; };
        SearchPickerDialog picker(this, searchPickerSetup(std::move(options)));
        // The picker is local to this function and runs to its end here; the choice is read from
        // it afterwards, before it is destroyed.
        runStockPicker(picker);
        return searchPickerChoice<StockDrug>(picker);
    };
    // The Wasfaty case is tested first; without it, a clinic prescription id gives the RX title
    // and no id means an external sale.
    if (wasfaty_)
        setWindowTitle(trq("صرف وصفة وصفتي ") + qs(wasfaty_->extNo));
    else
        setWindowTitle(prescriptionId_ ? trq("صرف الوصفة RX") + QString::number(*prescriptionId_) : trq("بيع خارجي"));
    setMinimumWidth(560);
    auto* layout = new QVBoxLayout(this);
    scan_ = new QLineEdit;
    scan_->setPlaceholderText(trq("امسح باركود العلبة (رصد)"));
    connect(scan_, &QLineEdit::returnPressed, this, [this] { scan(scan_->text().toStdString()); });
    layout->addWidget(scan_);
    packs_ = new QLabel;
    layout->addWidget(packs_);
    missingItems_ = new QLabel;
    missingItems_->setObjectName(QStringLiteral("missingStockItems"));
    missingItems_->setWordWrap(true);
    missingItems_->setTextFormat(Qt::PlainText);
    missingItems_->setStyleSheet(QStringLiteral("color: #C62828;"));
    missingItems_->setVisible(false);
    layout->addWidget(missingItems_);
    // The line rows have a layout of their own, so draw() can empty it without touching the fields
    // above and below.
    rows_ = new QVBoxLayout;
    layout->addLayout(rows_);
    auto* addRow = new QHBoxLayout;
    itemSearch_ = new QLineEdit;
    itemSearch_->setPlaceholderText(trq("اسم الصنف أو رمزه"));
    auto* add = new QPushButton(kitIcon("plus"), trq("صنف"));
    connect(add, &QPushButton::clicked, this, [this] {
        if (!addItemByText(itemSearch_->text().toStdString())) showError(tesvar::tr("اختر الصنف من المخزون لكل سطر"));
    });
    addRow->addWidget(itemSearch_, 1);
    addRow->addWidget(add);
    layout->addLayout(addRow);
    payer_ = new QLabel;
    patient_ = new QLabel;
    QFont bold = patient_->font();
    bold.setBold(true);
    patient_->setFont(bold);
    layout->addWidget(payer_);
    layout->addWidget(patient_);
    accountNote_ = new QLabel(trq("ما لم يُدفع يُقيَّد على حساب وصفتي آجلاً — ويُسوّى عند سداد المطالبة"));
    accountNote_->setWordWrap(true);
    setTextTone(accountNote_, Tone::muted);
    accountNote_->setVisible(false);
    layout->addWidget(accountNote_);
    auto* payRow = new QHBoxLayout;
    payRow->addWidget(new QLabel(trq("المدفوع الآن")));
    paid_ = new QLineEdit;
    paid_->setFixedWidth(160);
    payRow->addWidget(paid_);
    payRow->addWidget(new QLabel(trq("طريقة الدفع")));
    method_ = new QComboBox;
    // The second argument is the value sent with the request. The label is translated, so it must
    // not be used as the payment method.
    method_->addItem(trq("نقدي"), QStringLiteral("cash"));
    method_->addItem(trq("شبكة"), QStringLiteral("card"));
    payRow->addWidget(method_);
    payRow->addStretch();
    layout->addLayout(payRow);
    layout->addStretch(1);
    auto* actions = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* computeButton = new QPushButton(trq("احسب"));
    connect(computeButton, &QPushButton::clicked, this, [this] { compute(); });
    dispense_ = new QPushButton(kitIcon("check"), qs(tesvar::tr("pharmacy", "صرف")));
    dispense_->setObjectName(QStringLiteral("dispense"));
    connect(dispense_, &QPushButton::clicked, this, [this] { dispense(); });
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(computeButton);
    actions->addWidget(dispense_);
    layout->addLayout(actions);
    // The button only mirrors the right; dispense() tests it again, because it can also be called
    // directly.
    dispense_->setEnabled(context_.allowed(kPharmacyDispenseRight));
    if (prescriptionId_) loadPrescription();
    if (wasfaty_) loadWasfaty();
    draw();
    // The first quote needs the loaded lines and accountPartner_, which decides what the paid
    // field is filled with.
    compute();
}

// If loading throws, the error is shown and the dialog still opens. accountPartner_ then stays
// empty, so the credit note is hidden and the paid field later gets the patient's full share
// instead of 0.
void DispenseDialog::loadWasfaty() {
    try {
        accountPartner_ = state_.loadWasfaty(context_, *wasfaty_, link_.settings, link_.store);
    } catch (const std::exception& e) {
        showError(e.what());
    }
    accountNote_->setVisible(accountPartner_.has_value());
}

void DispenseDialog::loadPrescription() {
    try {
        state_.loadPrescription(context_, *prescriptionId_);
    } catch (const std::exception& e) {
        showError(e.what());
    }
}

// Returns false both for no match and for a failed search, and in either case adds no line and
// leaves the typed text in the field to be corrected.
bool DispenseDialog::addItemByText(const std::string& text) {
    std::vector<StockDrug> found;
    try {
        found = DispenseDialogState::findStockDrugs(context_, text);
    } catch (const std::exception& e) {
        showError(e.what());
        return false;
    }
    if (found.empty()) return false;
    const std::size_t index = lines_.addDispenseLine();
    // With several matches the first one is taken without asking; the row's item button lets the
    // user change it.
    lines_.setLineItem(index, found.front());
    itemSearch_->clear();
    draw();
    compute();
    return true;
}

// There is no redraw here: the text is already in the row's field, and rebuilding the rows would
// remove that field just as its edit ends.
void DispenseDialog::setQuantity(std::size_t index, const std::string& text) {
    lines_.setQuantityText(index, text);
    compute();
}

// The confirm button exists only while the line is a suggestion, so the row must be drawn again.
// No new quote is started.
void DispenseDialog::confirmSuggestion(std::size_t index) {
    state_.confirmSuggestion(index);
    draw();
}

void DispenseDialog::pickDispenseItem(std::size_t index) {
    if (index >= lines_.lines().size() || !pickStockDrug) return;
    const std::optional<StockDrug> chosen = pickStockDrug();
    // The picker runs between the two checks, so the index is tested again against the lines as
    // they now stand.
    if (!chosen || index >= lines_.lines().size()) return;
    lines_.setLineItem(index, *chosen);
    state_.confirmSuggestion(index);
    draw();
    compute();
}

void DispenseDialog::editItemDrugCode(std::size_t index) {
    // A line without an item has nothing to attach a code to, and the id is dereferenced just
    // below.
    if (index >= lines_.lines().size() || !lines_.lines()[index].itemId) return;
    editDrugCodes(this, context_, *lines_.lines()[index].itemId, runDrugCodeDialog);
}

void DispenseDialog::scan(const std::string& text) {
    // Cleared before the result is known, so the next pack can be scanned straight away even after
    // a refusal.
    scan_->clear();
    const PackScanResult r = lines_.scanDispensePack(text);
    if (!r.accepted) {
        showError(r.error);
        return;
    }
    draw();
    compute();
}

// Also the way to drop an outdated quote: the new generation is taken before the empty check. If
// the last line is removed while quote 4 is running, generation 5 is answered at once with an
// empty quote and the answer to 4 is refused.
void DispenseDialog::compute() {
    const auto requestLines = lines_.dispenseRequestLines();
    const std::uint64_t generation = state_.beginQuote();
    if (requestLines.empty()) {
        state_.acceptQuote(generation, DispenseQuote{});
        payer_->clear();
        patient_->clear();
        return;
    }
    // A counter, not a flag, because quotes can overlap: after two quick edits it goes to 2, and
    // busy() stays true until both have returned.
    ++running_;
    // The work owns copies of the context, the lines and the prescription id, so edits made
    // meanwhile do not reach a running quote.
    std::function<DispenseQuote()> work = [context = context_, requestLines, rx = prescriptionId_] {
        return PharmacyPosting(context).quoteDispense(requestLines, rx);
    };
    runInBackground<DispenseQuote>(this, std::move(work), [this, generation](ActionOutcome<DispenseQuote> outcome) {
        // Counted down before any return, so that a failed or outdated answer cannot leave the
        // dialog busy.
        --running_;
        if (outcome.failure) {
            showError(outcome.failure->text);
            return;
        }
        if (!state_.acceptQuote(generation, std::move(*outcome.value))) return;
        const DispenseQuote& q = *state_.quote();
        const double patientTotal = coveragePatientTotal(q.split);
        // The company's share is shown only when the quote has both a coverage and a payer;
        // otherwise an earlier amount is wiped.
        if (q.coverage && q.payer)
            payer_->setText(trq("على الشركة: ") + qs(formatAmount(coveragePayerTotal(q.split))) + trq(" (شامل الضريبة)"));
        else
            payer_->clear();
        patient_->setText(trq("على المريض: ") + qs(formatAmount(patientTotal)) + trq(" (شامل الضريبة)"));
        // On the Wasfaty account nothing is paid now unless the pharmacist types an amount.
        paid_->setText(accountPartner_ ? QStringLiteral("0") : QString::number(patientTotal, 'f', 2));
    });
}

// The checks run from plain refusals to the one question a user can answer yes to, so nobody is
// asked about an excess on a dispense that would be refused anyway. Nothing is counted as running
// until they have all passed. While a quote is still out, the click does nothing.
void DispenseDialog::dispense() {
    if (busy() || !context_.allowed(kPharmacyDispenseRight)) return;
    if (lines_.anyLineNeedsItem()) {
        showError(tesvar::tr("اختر الصنف من المخزون لكل سطر"));
        return;
    }
    if (const auto block = state_.dispenseBlock()) {
        showError(*block);
        return;
    }
    bool overAccepted = false;
    if (const auto question = state_.overDispenseQuestion()) {
        if (!ask(*question)) return;
        // Set only after a yes; when there was no question the flag stays false.
        overAccepted = true;
    }
    // If readQuantityText finds no number in the field, the amount paid now is 0.
    const double paidNow = readQuantityText(paid_->text().toStdString()).value_or(0);
    PharmacyDispenseRequest request = state_.dispenseRequest(paidNow);
    request.prescriptionId = prescriptionId_;
    request.paymentMethod = method_->currentData().toString().toStdString();
    request.overDispenseAccepted = overAccepted;
    // Stays empty for a sale that is not linked or a user without the reporting right; the posting
    // then receives a null pointer.
    std::shared_ptr<const WasfatyClient> client;
    if (wasfaty_) {
        request.wasfatyId = wasfaty_->id;
        request.externalReference = "وصفتي " + wasfaty_->extNo;
        request.accountPartnerId = accountPartner_;
        request.wasfatyLinked = link_.settings.isWasfatyLinked();
        // Records which stock item stands for which prescribed drug. Lines with no item, or with a
        // quantity that is zero or unreadable, are left out.
        for (const DispenseLine& line : lines_.lines())
            if (line.wasfatyDrug && line.itemId && readQuantityText(line.quantityText).value_or(0) > 0)
                request.wasfatyDrugItems[*line.wasfatyDrug] = *line.itemId;
        // Without the reporting right the row waits "unconfirmed" for someone who holds it.
        if (request.wasfatyLinked && context_.allowed(kPharmacyWasfatyRight)) client = link_.client;
    }
    ++running_;
    dispense_->setEnabled(false);
    // The shared pointer is captured along with the request, which keeps the client alive until
    // the posting has finished.
    std::function<PharmacyDispenseResult()> work = [context = context_, request, client] {
        return PharmacyPosting(context).postPharmacyDispense(request, client.get());
    };
    runInBackground<PharmacyDispenseResult>(this, std::move(work), [this](ActionOutcome<PharmacyDispenseResult> outcome) {
        --running_;
        // Reaching this point required the right, so switching the button back on gives nothing to
        // a user who lacked it.
        dispense_->setEnabled(true);
        if (outcome.failure) {
            // The dialog stays open with its lines, packs and amounts.
            showError(outcome.failure->text);
            return;
        }
        // Stored before accept(), because openDispenseDialog reads it as soon as exec() returns.
        result_ = std::move(*outcome.value);
        lines_.markClosed();
        for (const std::string& w : result_->warnings) showError(w);
        // Shown on the parent when there is one, since this dialog is about to close.
        showToast(parentWidget() ? parentWidget() : this, tesvar::tr("تم الصرف"));
        accept();
    });
}

// Throws away all rows and builds them again from lines_. The button handlers capture the row's
// index, so any change that shifts the lines has to be followed by a redraw, or the buttons would
// act on the wrong line.
void DispenseDialog::draw() {
    clearLayout(rows_);
    // A prescribed drug with no stock item behind it is named before «صرف» refuses it, with the way to set it up.
    std::string missing;
    // Names are joined with an Arabic comma, so two drugs read "A، B". A line with neither item
    // nor description is not named here.
    for (const DispenseLine& line : lines_.lines())
        if (!line.itemId && !line.description.empty()) missing += (missing.empty() ? "" : "، ") + line.description;
    missingItems_->setText(missing.empty() ? QString()
                                           : trq("لا صنف في المخزون لهذا الدواء بعد: ") + qs(missing) +
                                                 trq(" — اضغط «اختر الصنف» واختر صنفه أو أنشئه من «صنف جديد»"));
    missingItems_->setVisible(!missing.empty());
    const auto& scanned = lines_.scannedPacks();
    packs_->setText(scanned.empty() ? QString() : trq("علب مقروءة: ") + QString::number(scanned.size()));
    packs_->setVisible(!scanned.empty());
    if (lines_.lines().empty()) {
        rows_->addWidget(new QLabel(trq("أضف صنفاً")));
        return;
    }
    for (std::size_t i = 0; i < lines_.lines().size(); ++i) {
        const DispenseLine& line = lines_.lines()[i];
        // Each row is one widget, so a redraw removes all of it.
        auto* rowWidget = new QWidget;
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        std::string text = line.description;
        if (line.prescribedQty) text += "  ×" + formatNumberTrimmed(*line.prescribedQty);
        auto* description = new QLabel(qs(text));
        // Plain text keeps Qt from treating angle brackets in a drug name as markup.
        description->setTextFormat(Qt::PlainText);
        row->addWidget(description, 1);
        auto* item = new QPushButton(line.itemName ? qs(*line.itemName) : trq("اختر الصنف"));
        item->setObjectName(QStringLiteral("dispenseItem"));
        item->setFlat(true);
        item->setToolTip(trq("اختر الصنف من المخزون"));
        if (!line.itemId) item->setStyleSheet(QStringLiteral("color: #C62828;"));
        connect(item, &QPushButton::clicked, this, [this, i] { pickDispenseItem(i); });
        row->addWidget(item);
        if (state_.isSuggested(i)) {
            auto* confirm = new QPushButton(trq("مقترح") + QStringLiteral(" ✓"));
            confirm->setToolTip(trq("أكّد الصنف المقترح قبل الصرف"));
            connect(confirm, &QPushButton::clicked, this, [this, i] { confirmSuggestion(i); });
            row->addWidget(confirm);
        }
        auto* qty = new QLineEdit(qs(line.quantityText));
        qty->setFixedWidth(80);
        qty->setAlignment(Qt::AlignCenter);
        qty->setToolTip(trq("الكمية"));
        // editingFinished comes on Enter or when the field loses focus, not on each keystroke, so
        // a half-typed quantity is not priced.
        connect(qty, &QLineEdit::editingFinished, this, [this, i, qty] { setQuantity(i, qty->text().toStdString()); });
        row->addWidget(qty);
        if (line.itemId) {
            auto* code = new QPushButton(kitIcon("qrcode"), QString());
            code->setObjectName(QStringLiteral("drugCode"));
            code->setToolTip(trq("رمز SFDA للصنف"));
            connect(code, &QPushButton::clicked, this, [this, i] { editItemDrugCode(i); });
            row->addWidget(code);
        }
        // Lines that come from a clinic prescription carry rxLineId and get no delete button.
        if (!line.rxLineId) {
            auto* remove = new QPushButton(kitIcon("trash"), QString());
            remove->setToolTip(trq("حذف"));
            connect(remove, &QPushButton::clicked, this, [this, i] {
                // A refused removal leaves the rows as they are and starts no quote.
                if (lines_.removeLine(i)) {
                    draw();
                    compute();
                }
            });
            row->addWidget(remove);
        }
        rows_->addWidget(rowWidget);
    }
}

bool openDispenseDialog(QWidget* parent, const HealthContext& context, std::optional<std::int64_t> prescriptionId) {
    DispenseDialog dialog(context, prescriptionId, parent);
    // Both are required: the dialog must have been accepted and a posting result must be there.
    return dialog.exec() == QDialog::Accepted && dialog.result().has_value();
}

// The dialog takes its own copy of the link, but the settings store inside it is only a pointer
// and must outlive the dialog.
bool openDispenseDialog(QWidget* parent, const HealthContext& context, const WasfatyPrescription& prescription,
                        const WasfatyDispenseLink& link) {
    DispenseDialog dialog(context, prescription, link, parent);
    return dialog.exec() == QDialog::Accepted && dialog.result().has_value();
}

}  // namespace tesvar
