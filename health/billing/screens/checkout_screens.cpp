/*
 * Builds the bill dialog and turns receipts and service tickets into widgets for the printable
 * dialog. BillDialog holds its own CheckoutState: the fields write into it, the draw methods read
 * texts back from it, and a save runs on a copy. save() goes straight to the state for an ordinary
 * method and through saveWithInstalments() for a "bnpl:" one; both end in a callback that sets
 * billId_ before accept(). checkoutClinicVisit() reads that id once the dialog has closed and then
 * opens the receipt. The printouts are parentless views built from lines that are ready to show.
 */
#include "health/billing/screens/checkout_screens.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/errors/errors.h"
#include "printing/freeform/codes.h"
#include "core/text/translation.h"
#include "trade/bnpl/bnpl_payment_service.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/bnpl/screens/bnpl_payment_dialog.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {

const QColor kCheckoutColour(0x00, 0x83, 0x8F);

// For text shown as it stands, such as a service name or an amount; labels and messages go through
// trq instead.
QString checkoutQ(const std::string& text) { return QString::fromStdString(text); }

// A warning over the dialog's width: the orange icon, then the text wrapping over the rest of the row.
QWidget* checkoutWarningStrip(const std::string& text) {
    auto* strip = new QFrame;
    // The style is bound to this object name so the border and background stay on the strip.
    // QLabel is itself a QFrame, so a rule written for QFrame would draw a border round the icon
    // and the text too.
    strip->setObjectName(QStringLiteral("warningStrip"));
    strip->setStyleSheet(QStringLiteral("#warningStrip { background: rgba(239, 108, 0, 26); border: 1px solid #EF6C00; "
                                        "border-radius: 6px; }"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 6, 8, 6);
    auto* icon = new QLabel;
    icon->setPixmap(kitIcon("alert-triangle", kSoonMarkColor).pixmap(18, 18));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon);
    auto* label = kitLabel(LabelRole::text, trq(text));
    row->addWidget(label, 1);
    return strip;
}

// Black is set here rather than taken from the palette, so a dark screen theme does not reach the
// printout. AlignLeading follows the layout direction: the right edge in Arabic, the left in a
// left-to-right language.
QLabel* deskLineLabel(const DeskPrintLine& line) {
    auto* label = new QLabel(trq(line.text));
    label->setWordWrap(true);
    label->setAlignment(line.centred ? Qt::AlignHCenter : (Qt::AlignLeading | Qt::AlignVCenter));
    label->setStyleSheet(QStringLiteral("font-size: %1pt; font-weight: %2; color: black;")
                             .arg(line.size)
                             .arg(line.bold ? 700 : 400));
    return label;
}

void addDeskLines(QVBoxLayout* column, const std::vector<DeskPrintLine>& lines) {
    for (const DeskPrintLine& line : lines) {
        column->addWidget(deskLineLabel(line));
        if (line.ruleBelow) {
            auto* rule = new QFrame;
            rule->setFrameShape(QFrame::HLine);
            column->addWidget(rule);
        }
    }
}

// One cell of the receipt's table: the text at the reading edge, bold for the header.
QLabel* receiptCell(const std::string& text, bool bold = false) {
    auto* label = new QLabel(trq(text));
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("font-weight: %1; color: black; padding: 2px 4px;").arg(bold ? 700 : 400));
    return label;
}

}  // namespace

// The points and payment rows are built only when the state asks for them, so points_,
// pointsText_, paid_, method_ and note_ may stay null for the dialog's whole life, and the methods
// that use them check first. table_ and save_ are always built. The buttons sit outside the scroll
// area, so they stay in view however long the bill is.
BillDialog::BillDialog(CheckoutState state, QWidget* parent) : QDialog(parent), state_(std::move(state)) {
    setWindowTitle(trq(state_.title()));
    setObjectName(QStringLiteral("billDialog"));
    resize(720, 620);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    layout->addWidget(kitLabel(LabelRole::strongText, trq(state_.title())));
    for (const CheckoutWarning& w : state_.warnings()) {
        if (w.exemptNote) {
            auto* note = kitLabel(LabelRole::strongText, trq(w.text));
            note->setObjectName(QStringLiteral("exemptNote"));
            note->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(kPaidMarkColor.name()));
            layout->addWidget(note);
        } else {
            layout->addWidget(checkoutWarningStrip(w.text));
        }
        layout->addSpacing(4);
    }

    const auto lines = state_.lines();
    table_ = new QTableWidget(static_cast<int>(lines.size()), 5);
    table_->setObjectName(QStringLiteral("billLines"));
    table_->setHorizontalHeaderLabels({trq("الخدمة"), trq("السعر"), trq("على الشركة"), trq("على المريض"), trq("الحالة")});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
        const CheckoutLineView& l = lines[static_cast<std::size_t>(r)];
        const std::string cells[] = {l.service, l.gross, l.payer, l.patient, l.status};
        // Column 0 is the service's own name and is not translated; the other four go through trq.
        // The colouring below needs the item of column 4 to be in place already.
        for (int c = 0; c < 5; ++c) table_->setItem(r, c, new QTableWidgetItem(c == 0 ? checkoutQ(cells[c]) : trq(cells[c])));
        table_->item(r, 4)->setForeground(l.covered ? kPaidMarkColor : kSoonMarkColor);
    }
    // Grows with the bill, 60 plus 30 a line (4 lines give 180), so that the page around the table
    // does the scrolling.
    table_->setMinimumHeight(60 + 30 * static_cast<int>(lines.size()));
    layout->addWidget(table_);

    const auto totals = state_.totals();
    // The last total is the one set in strong text, so the order of totals() matters here.
    for (std::size_t i = 0; i < totals.size(); ++i) layout->addWidget(kitLabel(i + 1 == totals.size() ? LabelRole::strongText : LabelRole::text, trq(totals[i])));

    if (state_.pointsRowShown()) {
        auto* row = new QHBoxLayout;
        points_ = new QLineEdit;
        points_->setObjectName(QStringLiteral("points"));
        points_->setPlaceholderText(trq("استبدال نقاط"));
        points_->setFixedWidth(160);
        auto* apply = new QPushButton(trq("تطبيق"));
        apply->setObjectName(QStringLiteral("applyPoints"));
        connect(apply, &QPushButton::clicked, this, &BillDialog::applyPoints);
        pointsText_ = kitLabel(LabelRole::text, trq(""));
        row->addWidget(points_);
        row->addWidget(apply);
        row->addWidget(pointsText_, 1);
        layout->addLayout(row);
        // paid_ is still null at this point, so only the points text is filled; the payment row
        // below takes its first amount from paidNow() itself.
        drawPoints();
    }
    if (state_.paymentRowShown()) {
        auto* row = new QGridLayout;
        row->addWidget(kitLabel(LabelRole::text, trq("المدفوع الآن")), 0, 0);
        row->addWidget(kitLabel(LabelRole::text, trq("طريقة الدفع")), 0, 1);
        paid_ = new QLineEdit(checkoutQ(state_.paidNow()));
        paid_->setObjectName(QStringLiteral("paidNow"));
        paid_->setFixedWidth(160);
        method_ = new QComboBox;
        method_->setObjectName(QStringLiteral("method"));
        method_->setFixedWidth(160);
        for (const CheckoutMethod& m : state_.methods()) method_->addItem(trq(m.label), checkoutQ(m.value));
        // Connected after the box is filled: adding the first item selects it, and an earlier
        // connection would call setMethod() and drawNote() while note_ is still null. Until the
        // user changes the box, the state keeps the method it came with.
        connect(method_, &QComboBox::currentIndexChanged, this, [this](int) {
            state_.setMethod(method_->currentData().toString().toStdString());
            drawNote();
        });
        // textEdited fires for typing only, not for setText(), so drawPoints() can rewrite the
        // field without the value coming back here as if the user had entered it.
        connect(paid_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.setPaidNow(text.toStdString()); });
        row->addWidget(paid_, 1, 0);
        row->addWidget(method_, 1, 1);
        note_ = kitLabel(LabelRole::text, trq(""));
        note_->setObjectName(QStringLiteral("paymentNote"));
        row->addWidget(note_, 2, 0, 1, 3);
        row->setColumnStretch(2, 1);
        layout->addLayout(row);
        drawNote();
    }
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    save_ = new QPushButton(trq("حفظ الفاتورة"));
    save_->setObjectName(QStringLiteral("saveBill"));
    save_->setStyleSheet(filledButtonStyle(kCheckoutColour));
    connect(save_, &QPushButton::clicked, this, &BillDialog::save);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(save_);
    outer->addLayout(buttons);

    // Default for the replaceable step. It works from the state passed in, not from state_, and
    // copies the settings map, so c.settings must not be null. A patient without an id is sent as
    // 0.
    startPayment = [this](const std::string& provider, const CheckoutState& s) -> std::optional<BnplPayment> {
        const HealthContext& c = s.context();
        BnplPaymentContext payment;
        payment.gateway = c.gateway;
        payment.settings = BnplTextMap(c.settings->begin(), c.settings->end());
        payment.ledger = c.ledgerContext();
        payment.userId = c.userId;
        BnplDialogInputs inputs;
        inputs.buyerName = s.billing().patient.name;
        inputs.items = s.bnplItems();
        inputs.phone = s.billing().patient.mobile.value_or("");
        inputs.email = s.billing().patient.email;
        // The amount is the patient's total; what is typed in the paid-now field plays no part in
        // an instalment payment.
        inputs.amount = s.patientTotal();
        inputs.source = "clinic";
        inputs.visitId = s.billing().visit.id;
        inputs.patient = BnplPatient{s.billing().patient.id.value_or(0), s.billing().patient.name,
                                     s.billing().patient.englishName.value_or(""), s.billing().patient.birthDate,
                                     s.billing().patient.city, s.billing().patient.address};
        return startBnplPayment(this, payment, provider, std::move(inputs));
    };
    paymentService = [this](const std::string& provider) { return state_.bnplPaymentService(provider); };
}

// Redraws the paid field along with the points text, so that after a redemption it shows the
// amount the state now holds. What the user typed earlier is already in the state through
// textEdited.
void BillDialog::drawPoints() {
    if (pointsText_) pointsText_->setText(trq(state_.pointsText()));
    if (paid_) paid_->setText(checkoutQ(state_.paidNow()));
}

void BillDialog::drawNote() {
    if (note_) note_->setText(trq(state_.paymentNote()));
}

// A refusal from the state arrives as an exception. It skips drawPoints(), so the texts on screen
// stay as they were and the user sees the reason in a toast.
void BillDialog::applyPoints() {
    try {
        state_.applyPoints(points_ ? points_->text().toStdString() : std::string());
        drawPoints();
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
}

void BillDialog::save() {
    // save() is public and can be called without the button, so disabling the button alone would
    // not stop a second save while one is running.
    if (busy_) return;
    // Read again here because a value put in the field by setText() does not emit textEdited and
    // would otherwise not reach the state.
    if (paid_) state_.setPaidNow(paid_->text().toStdString());
    const std::string method = state_.method();
    // A provider is carried inside the method's value: "bnpl:abc" passes this test for a prefix,
    // and substr(5) leaves "abc" as the provider.
    if (method.rfind("bnpl:", 0) == 0) {
        saveWithInstalments(method.substr(5));
        return;
    }
    busy_ = true;
    save_->setEnabled(false);
    // The action works on its own copy of the state, so edits made in the dialog meanwhile do not
    // change the bill being saved, and whatever save() changes in the copy does not come back to
    // state_.
    runWithFeedback(this, [state = state_]() mutable { return state.save(); }, state_.successText(),
                    std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t> id) {
                        // The button is released before the result is looked at, so a failed save
                        // leaves the dialog open for another try. saveFinished is emitted for
                        // failure and success alike, and before accept().
                        busy_ = false;
                        save_->setEnabled(true);
                        emit saveFinished();
                        if (!id) return;
                        billId_ = id;
                        accept();
                    }));
}

// Runs in a fixed order: the state's refusal, the provider's dialog, the payment service, then the
// save. Every way out emits saveFinished, a cancelled payment included, so a listener is not left
// waiting.
void BillDialog::saveWithInstalments(const std::string& provider) {
    // Asked before the provider's dialog opens, so the patient is not led through a payment for a
    // bill the state would refuse.
    if (const auto refusal = state_.bnplRefusal(provider)) {
        showToast(this, *refusal, true);
        emit saveFinished();
        return;
    }
    const std::optional<BnplPayment> payment = startPayment ? startPayment(provider, state_) : std::nullopt;
    if (!payment) {
        emit saveFinished();
        return;
    }
    const std::shared_ptr<BnplPaymentService> payments = paymentService ? paymentService(provider) : nullptr;
    if (!payments) {
        emit saveFinished();
        return;
    }
    busy_ = true;
    save_->setEnabled(false);
    const std::string success = "حُفظت الفاتورة على حساب " + bnplProviderLabel(provider);
    // The runner gets an empty success text because an action that completes may still carry an
    // error in its outcome; the callback picks the toast.
    runWithFeedback(
        this, [state = state_, provider, p = *payment, payments]() mutable { return state.saveBnpl(provider, p, *payments); }, {},
        std::function<void(std::optional<CheckoutState::BnplSaveOutcome>)>(
            [this, success](std::optional<CheckoutState::BnplSaveOutcome> outcome) {
                busy_ = false;
                save_->setEnabled(true);
                emit saveFinished();
                if (!outcome) return;
                // The error and the bill id are independent. With both, the error is shown and the
                // dialog still closes with the saved bill; with an error and no id it stays open.
                if (outcome->error) showToast(this, *outcome->error, true);
                else showToast(this, success);
                if (!outcome->billId) return;
                billId_ = outcome->billId;
                accept();
            }));
}

std::optional<std::int64_t> checkoutClinicVisit(QWidget* parent, const HealthContext& context, std::int64_t visitId) {
    // Outside the try below, so an exception from this call reaches the caller instead of becoming
    // a toast.
    context.db();
    // An optional lets the state be constructed inside the try, where a failure can be caught, and
    // still be there afterwards to be moved into the dialog.
    std::optional<CheckoutState> state;
    try {
        state.emplace(context, visitId);
    } catch (const std::exception& e) {
        if (parent) showToast(parent, e.what(), true);
        return std::nullopt;
    }
    // exec() runs an event loop of its own, and this pointer turns null if the screen is destroyed
    // in that time. With no parent given, the receipt is skipped as well, but the id is still
    // returned.
    QPointer<QWidget> screen(parent);
    BillDialog dialog(std::move(*state), parent);
    dialog.exec();
    const std::optional<std::int64_t> id = dialog.billId();
    if (id && screen) printClinicBillReceipt(screen, context, *id);
    return id;
}

// The view is returned without a parent, so the caller must hand it to an owner;
// printClinicBillReceipt() passes it to the printable dialog.
QWidget* billReceiptView(const BillReceipt& receipt) {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("billReceipt"));
    auto* column = new QVBoxLayout(view);
    addDeskLines(column, receipt.head);
    auto* table = new QGridLayout;
    table->setHorizontalSpacing(0);
    table->setVerticalSpacing(0);
    for (int c = 0; c < static_cast<int>(receipt.columns.size()); ++c) {
        QLabel* cell = receiptCell(receipt.columns[static_cast<std::size_t>(c)], true);
        // setStyleSheet() replaces the whole sheet, so the background is appended to the cell's
        // own style to keep its weight and padding.
        cell->setStyleSheet(cell->styleSheet() + QStringLiteral(" background: #EEEEEE;"));
        table->addWidget(cell, 0, c);
    }
    for (int r = 0; r < static_cast<int>(receipt.rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(receipt.rows[static_cast<std::size_t>(r)].size()); ++c)
            table->addWidget(receiptCell(receipt.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]), r + 1, c);
    table->setColumnStretch(0, 1);
    column->addLayout(table);
    // The amount before tax, the VAT of a tax invoice, the totals, its QR, then the closing wish.
    const auto& tail = receipt.tail;
    const std::size_t split = tail.empty() ? 0 : 1, closing = tail.size() > split ? tail.size() - 1 : tail.size();
    addDeskLines(column, {tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(split)});
    addDeskLines(column, receipt.tax);
    addDeskLines(column, {tail.begin() + static_cast<std::ptrdiff_t>(split), tail.begin() + static_cast<std::ptrdiff_t>(closing)});
    if (!receipt.qrText.empty()) {
        // A text that cannot be encoded leaves the receipt without a code; the rest still prints.
        if (const std::optional<CodeModules> modules = encodeCode(receipt.qrText, CodeSymbology::qr)) {
            auto* qr = new QLabel;
            qr->setObjectName(QStringLiteral("receiptQr"));
            qr->setPixmap(QPixmap::fromImage(codeModulesImage(*modules, 3)));
            qr->setAlignment(Qt::AlignHCenter);
            qr->setMargin(12);  // the quiet zone a scanner needs around the code
            // Paints the margin white too, since a reader needs light space around the dark
            // modules whatever colour lies behind the label.
            qr->setStyleSheet(QStringLiteral("background: white;"));
            column->addWidget(qr);
        }
    }
    addDeskLines(column, {tail.begin() + static_cast<std::ptrdiff_t>(closing), tail.end()});
    return view;
}

QWidget* serviceTicketView(const ServiceTicket& ticket) {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("serviceTicket"));
    auto* column = new QVBoxLayout(view);
    addDeskLines(column, ticket.head);
    // Takes the place of the list, so a ticket without orders says so instead of showing a gap
    // above the rule.
    if (ticket.orders.empty()) column->addWidget(deskLineLabel({ticket.noOrders, 12, false, true}));
    for (const auto& [name, amount] : ticket.orders) {
        auto* row = new QHBoxLayout;
        auto* service = new QLabel(checkoutQ(name));
        service->setWordWrap(true);
        // The name takes the spare width and wraps, which leaves the amount beside it at its
        // natural width.
        row->addWidget(service, 1);
        row->addWidget(new QLabel(checkoutQ(amount)));
        column->addLayout(row);
    }
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    column->addWidget(rule);
    addDeskLines(column, ticket.tail);
    return view;
}

PrintablePageFormat serviceTicketPage(QWidget* view) {
    // The printable dialog lays the view out 300 wide inside 12 points of padding on each side.
    constexpr int kTicketWidth = 300, kPadding = 12;
    view->setFixedWidth(kTicketWidth - 2 * kPadding);
    if (QLayout* layout = view->layout()) layout->activate();
    const int height = view->sizeHint().height() + 2 * kPadding;
    // setFixedWidth() set both the minimum and the maximum; both are released so that the
    // printable dialog can lay the view out itself.
    view->setMinimumWidth(0);
    view->setMaximumWidth(QWIDGETSIZE_MAX);
    constexpr double kWidthMm = 80, kMarginMm = 5;
    // Scales the height by the same factor as the width: 300 units fill the 70 mm between the
    // margins. A view 276 high becomes 300 with its padding, so 70 mm, and 80 mm of paper with
    // both margins.
    return {kWidthMm, 2 * kMarginMm + height * (kWidthMm - 2 * kMarginMm) / kTicketWidth, kMarginMm};
}

PrintableDialog* printClinicBillReceipt(QWidget* context, const HealthContext& health, std::int64_t billId) {
    const std::optional<BillReceipt> receipt = billReceipt(health, billId);
    if (!receipt) return nullptr;
    return showPrintableDialog(context, billReceiptView(*receipt), std::string(kReceiptTitle));
}

PrintableDialog* printServiceTicket(QWidget* context, const HealthContext& health, std::int64_t visitId) {
    const std::optional<ServiceTicket> ticket = serviceTicket(health, visitId);
    if (!ticket) return nullptr;
    QWidget* view = serviceTicketView(*ticket);
    // Measured before the view is handed over, because the sizing changes the view's width limits
    // for a moment.
    const PrintablePageFormat page = serviceTicketPage(view);
    // 300 is the same width serviceTicketPage() scales by; change one without the other and the
    // paper height no longer fits the ticket.
    return showPrintableDialog(context, view, std::string(kTicketTitle), 300, page);
}

}  // namespace tesvar
