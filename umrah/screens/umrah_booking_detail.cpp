/*
 * Draws one booking together with the actions its state allows, and carries those actions out.
 * Data moves in a circle: reload reads the booking, redraw rebuilds the content from state_, a
 * button starts a dialog or a write, and the callback that follows calls reload again instead of
 * patching widgets. The dialogs here don't block, so their callbacks hold a QPointer to the view
 * and test it before use. Printing leaves the booking as it is, and a function at the end puts the
 * view into a window of its own.
 */
#include "umrah/screens/umrah_booking_detail.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "core/format/numbers.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/vouchers/journal_print.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"
#include "umrah/screens/pilgrims_screen.h"
#include "umrah/screens/umrah_bookings_screen.h"
#include "umrah/screens/umrah_visas_screen.h"
#include "umrah/screens/umrah_widgets.h"

namespace tesvar {

namespace {

const QColor kOrange(0xE6, 0x7E, 0x22);

// The sheet's sum and its payments' heading stand out a little less than a heading.
void setSemiBold(QLabel* label) {
    // Works on a copy of the label's own font, so family and size stay and just the weight
    // changes.
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
}

}  // namespace

// Returns the pointer itself by reference, so assigning to the result sets the queue for the whole
// program. It starts as null, is handed to confirm and cancel as it is at that moment, and is not
// owned here.
EInvoiceQueue*& umrahEInvoiceQueue() {
    static EInvoiceQueue* queue = nullptr;
    return queue;
}

// Asks for a payment but writes nothing: the entry goes to `then`, which does the work, or `then`
// gets none when the dialog is cancelled.
QDialog* showUmrahPaymentDialog(QWidget* view, const std::string& title, double proposed,
                                std::function<void(std::optional<UmrahPaymentEntry>)> then) {
    auto entry = std::make_shared<UmrahPaymentEntry>();
    // The amount is edited as text, apart from the entry, and becomes part of it when the dialog
    // is saved. Both are shared because the dialog outlives this call.
    auto amountText = std::make_shared<std::string>(UmrahBookingDetailState::proposedAmountText(proposed));
    auto* dialog = showEditFormDialog<UmrahPaymentEntry>(
        view, title,
        [entry, amountText](std::function<void()>) {
            return std::vector<QWidget*>{
                boundTextField("المبلغ", *amountText, true, 180),
                boundChoiceField("الطريقة", {{"cash", "نقداً"}, {"card", "شبكة"}, {"bank", "تحويل بنكي"}}, entry->method, 180),
                boundTextField("المرجع", entry->reference, false, 370),
            };
        },
        [entry, amountText]() -> std::function<UmrahPaymentEntry()> {
            // The text is read when saving starts, together with the method and reference already
            // bound to the entry. The returned closure just hands the finished copy back.
            const UmrahPaymentEntry out = UmrahBookingDetailState::readPayment(*amountText, *entry);
            return [out] { return out; };
        },
        420, std::move(then));
    dialog->saveButton()->setText(trq("حفظ"));
    dialog->cancelButton()->setText(trq("إلغاء"));
    return dialog;
}

// Starts the first load at once, so the view is empty until the answer arrives.
UmrahBookingDetail::UmrahBookingDetail(UmrahContextSource contextFor, std::int64_t bookingId, QWidget* parent)
    : QWidget(parent), state_(std::move(contextFor), bookingId) {
    setObjectName(QStringLiteral("UmrahBookingDetail"));
    auto* outer = new QVBoxLayout(this);
    // Everything redraw makes goes into this inner widget; the scroll area around it stays for the
    // life of the view.
    content_ = new QWidget;
    col_ = new QVBoxLayout(content_);
    outer->addWidget(new ScrollArea(content_), 1);
    reload();
}

// Finds a button by the object name given in redraw. Null means the action is not offered now, or
// that the name belongs to a QToolButton such as "close", which is no QPushButton. Ask again after
// a reload, since redraw makes new buttons.
QPushButton* UmrahBookingDetail::button(const std::string& name) const {
    return content_->findChild<QPushButton*>(qs(name));
}

void UmrahBookingDetail::reload() {
    // Several actions can ask for a reload while one is still running; the ticket lets applyLoad
    // tell their answers apart, and redraw follows when it accepts one.
    const LatestLoad::Ticket ticket = state_.beginLoad();
    runWithFeedback(this, [context = state_.context(), id = state_.bookingId()] { return UmrahBookingDetailState::load(context, id); }, {},
                    std::function<void(std::optional<UmrahBookingView>)>([this, ticket](std::optional<UmrahBookingView> got) {
                        if (state_.applyLoad(ticket, std::move(got))) redraw();
                    }));
}

// Rebuilds the whole content from state_, which keeps the buttons in step with what the booking
// now allows.
void UmrahBookingDetail::redraw() {
    clearLayout(col_);
    // With no booking to show, the rest would have nothing to read, so the view stays blank.
    if (!state_.shown()) {
        col_->addStretch();
        return;
    }
    const BookingActions actions = state_.actions();
    const UmrahChipView status = state_.statusChip();
    std::vector<QWidget*> headerActions = {new StatusChip(status.label, QColor::fromRgb(status.colour), false)};
    // Needs a linked partner and an installed button function, and even then the function may
    // return null for this partner.
    if (const auto partner = state_.partnerId(); partner && umrahCrmFileButton())
        if (QWidget* crm = umrahCrmFileButton()("customer", *partner)) headerActions.push_back(crm);
    QToolButton* print = compactIconButton(kitIcon("printer"), "طباعة الحجز", [this] { printBooking(); });
    print->setObjectName(QStringLiteral("printBooking"));
    headerActions.push_back(print);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("close"));
    close->setIcon(kitIcon("x"));
    close->setToolTip(trq("إغلاق"));
    // The view does not close itself; whoever hosts it listens to the signal and decides.
    connect(close, &QToolButton::clicked, this, [this] { emit closeRequested(); });
    headerActions.push_back(close);
    auto* header = new PageHeaderBar(state_.title(), headerActions, umrahColor());
    header->titleLabel()->setObjectName(QStringLiteral("title"));
    col_->addWidget(header);
    col_->addWidget(kitLabel(LabelRole::colouredText, qs(state_.tripLine())));
    QLabel* money = kitLabel(LabelRole::colouredText, qs(state_.moneyLine()));
    setSemiBold(money);
    money->setObjectName(QStringLiteral("money"));
    col_->addWidget(money);
    if (const auto cancelled = state_.cancelLine()) col_->addWidget(kitLabel(LabelRole::colouredText, qs(*cancelled), kRemoveMarkColor));
    if (const auto credit = state_.cancelledCreditLine()) {
        QLabel* note = kitLabel(LabelRole::colouredText, qs(*credit));
        note->setObjectName(QStringLiteral("cancelled-credit"));
        note->setWordWrap(true);
        col_->addWidget(note);
    }

    auto* buttons = new QHBoxLayout;
    // Capturing by reference is fine because `add` is used just within this call. The `run`
    // closures outlive it and capture `this` instead.
    auto add = [&](const char* name, const std::string& text, const char* icon, std::function<void()> run,
                   std::optional<QColor> color = std::nullopt) {
        auto* button = iconTextButton(text, icon, std::move(run));
        button->setObjectName(QString::fromLatin1(name));
        // Replaces the icon with a coloured one when a colour is given; otherwise the icon set by
        // iconTextButton stays.
        if (color) button->setIcon(kitIcon(icon, color));
        buttons->addWidget(button);
    };
    if (actions.edit)
        add("edit", "تعديل العرض", "pencil", [this] {
            // The form can still be open when this view is gone, hence the guard. Its result is
            // ignored, so the booking is read again whatever the form answers.
            showUmrahBookingForm(this, state_.contextSource(), state_.bookingId(), [guard = QPointer<UmrahBookingDetail>(this)](auto) {
                if (guard) guard->reload();
            });
        });
    if (actions.confirm) add("confirm", "تأكيد الحجز وإصدار الفاتورة", "check", [this] { confirmBooking(); });
    if (actions.pay) add("pay", state_.payButtonText(), "cash", [this] { takePayment(); });
    if (actions.cancel) add("cancel", "إلغاء الحجز", "x", [this] { cancelBooking(); }, kRemoveMarkColor);
    buttons->addStretch();
    col_->addLayout(buttons);

    for (const std::string& warning : state_.readinessWarnings()) col_->addWidget(kitLabel(LabelRole::colouredText, qs(shownText(warning)), kOrange));

    const std::vector<UmrahBookingPilgrimView> pilgrims = state_.pilgrimViews();
    // The same index is used for the views, for state_.data().pilgrims and for editRoomsAndBus, so
    // all of them must keep one order.
    for (std::size_t i = 0; i < pilgrims.size(); ++i) {
        const UmrahBookingPilgrimView& p = pilgrims[i];
        std::vector<QWidget*> trailing = {new StatusChip(p.visa.label, QColor::fromRgb(p.visa.colour), false)};
        if (actions.roomsAndBus) {
            auto* rooms = new QToolButton;
            rooms->setObjectName(QStringLiteral("roomsAndBus"));
            rooms->setIcon(kitIcon("bed"));
            rooms->setToolTip(trq("التسكين والنقل"));
            connect(rooms, &QToolButton::clicked, this, [this, i] { editRoomsAndBus(i); });
            trailing.push_back(rooms);
        }
        if (actions.visa) {
            auto* visaButton = new QToolButton;
            visaButton->setObjectName(QStringLiteral("visa"));
            visaButton->setIcon(kitIcon("e-passport"));
            visaButton->setToolTip(trq("التأشيرة"));
            // Takes a copy of the row as drawn, whereas the rooms button keeps the index and looks
            // the pilgrim up when clicked.
            connect(visaButton, &QToolButton::clicked, this, [this, row = state_.data().pilgrims[i]] {
                changeVisaStatusInteractive(this, state_.contextSource(), row, [guard = QPointer<UmrahBookingDetail>(this)] {
                    if (guard) guard->reload();
                });
            });
            trailing.push_back(visaButton);
        }
        col_->addWidget(tapListRow("user", umrahColor(), p.title, p.subtitle, trailing));
    }
    const std::vector<UmrahPaymentView> payments = state_.paymentViews();
    // The heading appears together with its rows, so a booking without payments has neither.
    if (!payments.empty()) {
        QLabel* paymentsTitle = kitLabel(LabelRole::colouredText, qs(tesvar::tr("الدفعات")));
        setSemiBold(paymentsTitle);
        col_->addWidget(paymentsTitle);
        for (std::size_t i = 0; i < payments.size(); ++i) {
            std::vector<QWidget*> trailing;
            // A receipt is printed from a voucher, so a payment without one gets no print button.
            if (state_.paymentVoucherAt(i)) {
                QToolButton* receipt = compactIconButton(kitIcon("printer"), "طباعة سند القبض", [this, i] { printReceipt(i); });
                receipt->setObjectName(QStringLiteral("printReceipt"));
                trailing.push_back(receipt);
            }
            col_->addWidget(tapListRow("receipt", umrahColor(), payments[i].amount, payments[i].at, trailing));
        }
    }
    col_->addStretch();
}

void UmrahBookingDetail::confirmBooking() {
    // A question is put when the state has one, and answering no ends here with nothing written.
    // Without a question the confirmation starts directly.
    if (const auto question = state_.confirmQuestion(); question && !confirmDialog(this, *question)) return;
    // Context, id and queue are picked up before the work starts, so the closure doesn't reach
    // into the view.
    runWithFeedback(this, [context = state_.context(), id = state_.bookingId(), queue = umrahEInvoiceQueue()] {
        return UmrahBookingDetailState::confirm(context, id, queue);
    }, std::string(UmrahBookingDetailState::kConfirmed), std::function<void(std::optional<UmrahHandOver>)>([this](std::optional<UmrahHandOver> done) {
        // A warning comes with a result, so the booking was confirmed and there is something more
        // to tell. An empty result has no warning to show.
        if (done && done->warning) showToast(this, tesvar::tr(*done->warning), true);
        // Reads the booking again with or without a result, so the view shows what is stored.
        reload();
    }));
}

void UmrahBookingDetail::takePayment() {
    // The title and the remaining sum come from the loaded booking, so there is nothing to propose
    // before that.
    if (!state_.shown()) return;
    showUmrahPaymentDialog(this, state_.paymentTitle(), state_.remaining(),
                           [guard = QPointer<UmrahBookingDetail>(this)](std::optional<UmrahPaymentEntry> entry) {
                               // The dialog may be answered after the view is gone, and a
                               // cancelled dialog brings no entry; either way no payment is
                               // written.
                               if (!guard || !entry) return;
                               // Context and id are read when the payment is saved, not when the
                               // dialog was opened.
                               runWithFeedback(guard.data(), [context = guard->state_.context(), id = guard->state_.bookingId(), entry = *entry] {
                                   UmrahBookingDetailState::takePayment(context, id, entry);
                               }, std::string(UmrahBookingDetailState::kPaid), std::function<void(bool)>([guard](bool) {
                                   // Tested a second time because the view may have been closed
                                   // while the payment was being written.
                                   if (guard) guard->reload();
                               }));
                           });
}

void UmrahBookingDetail::cancelBooking() {
    const auto reason = promptUmrahText(this, tesvar::tr("سبب الإلغاء"), "السبب");
    // No value means the prompt was closed, and the booking stays as it is. An entered reason goes
    // on to the state's cancel.
    if (!reason) return;
    runWithFeedback(this, [context = state_.context(), id = state_.bookingId(), reason = *reason, queue = umrahEInvoiceQueue()] {
        return UmrahBookingDetailState::cancel(context, id, reason, queue);
    }, std::string(UmrahBookingDetailState::kCancelled), std::function<void(std::optional<UmrahHandOver>)>([this](std::optional<UmrahHandOver> done) {
        // As with confirming, a warning accompanies a result and does not stop the reload.
        if (done && done->warning) showToast(this, tesvar::tr(*done->warning), true);
        reload();
    }));
}

namespace {

// What the printouts read of the open company: its settings (name, tax number, paper).
ReportPrintEnv umrahPrintEnv(const UmrahContext& context) {
    ReportPrintEnv env;
    // When no company settings are available, env keeps its default and printing goes on with
    // that.
    if (auto settings = context.settings.current()) env.settings = settings;
    return env;
}

}  // namespace

// Prints what was last loaded, without reading again. Null means that no booking is shown and no
// preview was opened.
PrintPreviewDialog* UmrahBookingDetail::printBooking() {
    if (!state_.shown()) return nullptr;
    return printReport(this, state_.printout(), umrahPrintEnv(state_.context()));
}

// Runs straight through on the calling thread instead of through runWithFeedback, so it catches
// exceptions itself and shows their text. Null is returned whenever no preview could be opened.
PrintPreviewDialog* UmrahBookingDetail::printReceipt(std::size_t index) {
    const std::optional<std::int64_t> voucher = state_.paymentVoucherAt(index);
    // The payment at this index has no voucher, so there is no receipt to print.
    if (!voucher) return nullptr;
    try {
        const UmrahContext context = state_.context();
        // Read back from the file, so the receipt shows what was posted.
        const std::optional<JournalPrintout> printout = loadJournalPrintout(requireUmrahGateway(context), *voucher);
        if (!printout) {
            showToast(this, tesvar::tr("سند القبض غير موجود"), true);
            return nullptr;
        }
        // A printout that carries a cash voucher gets that layout; any other is printed as a plain
        // voucher sheet.
        if (printout->voucher) return printCashVoucher(this, *printout->voucher, umrahPrintEnv(context));
        return printVoucherSheet(this, printout->sheet, umrahPrintEnv(context));
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
        return nullptr;
    }
}

// Edits the rooms and bus seat of one pilgrim, addressed by the index redraw used. Without an id
// for that index nothing opens.
void UmrahBookingDetail::editRoomsAndBus(std::size_t index) {
    const std::optional<std::int64_t> bp = state_.bookingPilgrimAt(index);
    if (!bp) return;
    // A shared copy is edited, so state_ keeps the old values until the reload after the dialog.
    auto fields = std::make_shared<UmrahRoomsAndBus>(state_.roomsAndBus(index));
    auto* dialog = showEditFormDialog<bool>(
        this, state_.roomsAndBusTitle(index),
        [fields](std::function<void()>) {
            return std::vector<QWidget*>{boundTextField("غرفة مكة", fields->makkah, false, 190),
                                         boundTextField("غرفة المدينة", fields->madinah, false, 190),
                                         boundTextField("الحافلة", fields->bus, false, 190),
                                         boundTextField("المقعد", fields->seat, false, 190)};
        },
        [this, fields, bp = *bp]() -> std::function<bool()> {
            // Context, fields and id are copied when saving starts. The closure returns true
            // because the dialog is typed on bool and has no other result to pass on.
            return [context = state_.context(), f = *fields, bp] {
                UmrahBookingDetailState::saveRoomsAndBus(context, bp, f);
                return true;
            };
        },
        420, std::function<void(std::optional<bool>)>([guard = QPointer<UmrahBookingDetail>(this)](std::optional<bool>) {
            // The result is not looked at, so a cancelled dialog leads to a reload too.
            if (guard) guard->reload();
        }));
    dialog->setObjectName(QStringLiteral("roomsAndBusDialog"));
    dialog->saveButton()->setText(trq("حفظ"));
    dialog->cancelButton()->setText(trq("إلغاء"));
}

QDialog* showUmrahBookingDialog(QWidget* view, UmrahContextSource contextFor, std::int64_t bookingId,
                                std::function<void()> closed) {
    // Without a view there is no window to search, so a new dialog without a parent is made.
    QWidget* window = view ? view->window() : nullptr;
    // One booking, one window: asked again it comes forward as it is.
    if (window)
        for (QDialog* open : window->findChildren<QDialog*>(QStringLiteral("umrahBookingDialog"), Qt::FindDirectChildrenOnly))
            if (open->property("bookingId").toLongLong() == bookingId && open->isVisible()) {
                // Only a visible dialog with the same id gets here; one closed but not yet deleted
                // is passed over. The `closed` callback from the call that made the window stays
                // in force.
                open->raise();
                open->activateWindow();
                return open;
            }
    auto* dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("umrahBookingDialog"));
    // Stored as qlonglong to match the toLongLong in the search above, which depends on this
    // property and on the object name.
    dialog->setProperty("bookingId", QVariant::fromValue<qlonglong>(bookingId));
    // Closing deletes the dialog and the detail inside it, so callbacks that may come later must
    // not rely on the view being there.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Beside the main window, not over it: the menu and the other screens stay at hand while a booking is open.
    dialog->setModal(false);
    dialog->resize(860, 640);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(0, 0, 0, 0);
    auto* detail = new UmrahBookingDetail(std::move(contextFor), bookingId, dialog);
    col->addWidget(detail);
    // The view's close button ends the dialog through accept, which also emits finished.
    QObject::connect(detail, &UmrahBookingDetail::closeRequested, dialog, &QDialog::accept);
    // finished comes for the close button as well as for Escape or the window frame, so one
    // connection covers them. An empty `closed` is allowed.
    QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)](int) {
        if (closed) closed();
    });
    dialog->show();  // open() would make it window-modal
    return dialog;
}

}  // namespace tesvar
