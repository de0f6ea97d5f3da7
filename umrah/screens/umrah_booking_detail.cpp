#include "umrah/screens/umrah_booking_detail.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/state/status_colors.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/toolbars.h"
#include "umrah/bookings/booking_rows.h"
#include "umrah/common/umrah_codes.h"
#include "umrah/screens/pilgrims_screen.h"
#include "umrah/screens/umrah_bookings_screen.h"
#include "umrah/screens/umrah_visas_screen.h"
#include "umrah/screens/umrah_widgets.h"

namespace tesvar {

namespace {

const QColor kRed(0xC6, 0x28, 0x28);
const QColor kOrange(0xE6, 0x7E, 0x22);

QLabel* line(const std::string& text, std::optional<QColor> color = std::nullopt, bool bold = false) {
    auto* label = new QLabel(qs(text));
    label->setWordWrap(true);
    if (bold) {
        QFont f = label->font();
        f.setWeight(QFont::DemiBold);
        label->setFont(f);
    }
    if (color) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, *color);
        label->setPalette(p);
    }
    return label;
}

std::string twoDecimals(double amount) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", amount);
    return text;
}

}  // namespace

EInvoiceQueue*& umrahEInvoiceQueue() {
    static EInvoiceQueue* queue = nullptr;
    return queue;
}

QDialog* showUmrahPaymentDialog(QWidget* view, const std::string& title, double proposed,
                                std::function<void(std::optional<UmrahPaymentEntry>)> then) {
    auto entry = std::make_shared<UmrahPaymentEntry>();
    auto amountText = std::make_shared<std::string>(proposed > 0 ? twoDecimals(proposed) : std::string());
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
            const double amount = parseAmountText(*amountText).value_or(0);
            if (!(amount > 0)) throw ValidationError("أدخل المبلغ");
            UmrahPaymentEntry out = *entry;
            out.amount = amount;
            out.reference = std::string(utf8::trim(out.reference));
            return [out] { return out; };
        },
        420, std::move(then));
    dialog->saveButton()->setText(trq("حفظ"));
    dialog->cancelButton()->setText(trq("إلغاء"));
    return dialog;
}

UmrahBookingDetail::UmrahBookingDetail(UmrahContextSource contextFor, std::int64_t bookingId, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)), bookingId_(bookingId) {
    setObjectName(QStringLiteral("UmrahBookingDetail"));
    auto* outer = new QVBoxLayout(this);
    content_ = new QWidget;
    col_ = new QVBoxLayout(content_);
    outer->addWidget(new ScrollArea(content_), 1);
    reload();
}

QPushButton* UmrahBookingDetail::button(const std::string& name) const {
    return content_->findChild<QPushButton*>(qs(name));
}

void UmrahBookingDetail::reload() {
    const LatestLoad::Ticket ticket = loads_.begin();
    runWithFeedback(this, [context = contextFor_(), id = bookingId_] {
        UmrahBookingService bookings(context);
        UmrahBookingView view;
        view.booking = bookings.getUmrahBooking(id);
        if (view.booking) {
            view.pilgrims = bookings.listBookingPilgrims(id);
            view.payments = bookings.listBookingPayments(id);
            view.notes = bookings.bookingReadinessNotes(id);
        }
        return view;
    }, {}, std::function<void(std::optional<UmrahBookingView>)>([this, ticket](std::optional<UmrahBookingView> got) {
        if (!loads_.isLatest(ticket)) return;
        if (got) data_ = std::move(*got);
        ++loadsShown_;
        redraw();
    }));
}

void UmrahBookingDetail::redraw() {
    clearLayout(col_);
    if (!data_.booking) {
        col_->addStretch();
        return;
    }
    const Row& b = *data_.booking;
    const UmrahContext context = contextFor_();
    const BookingActions actions = bookingActions(b, context.allowed("umrah.book"), context.allowed("umrah.collect"),
                                                  context.allowed("umrah.ops"), context.allowed("umrah.visa"));
    const std::string status = b.text("status");
    std::vector<QWidget*> headerActions = {
        new StatusChip(bookingStatusLabel(status, true), QColor::fromRgb(statusColor(status)), false)};
    if (const auto partner = textToIntOrNull(b["partner_id"]); partner && umrahCrmFileButton())
        if (QWidget* crm = umrahCrmFileButton()("customer", *partner)) headerActions.push_back(crm);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("close"));
    close->setIcon(kitIcon("x"));
    close->setToolTip(trq("إغلاق"));
    connect(close, &QToolButton::clicked, this, [this] { emit closeRequested(); });
    headerActions.push_back(close);
    auto* header = new PageHeaderBar(bookingDetailTitle(b), headerActions, umrahColor());
    header->titleLabel()->setObjectName(QStringLiteral("title"));
    col_->addWidget(header);
    col_->addWidget(line(bookingTripLine(b)));
    auto* money = line(bookingMoneyLine(b), std::nullopt, true);
    money->setObjectName(QStringLiteral("money"));
    col_->addWidget(money);
    if (!b.text("cancel_reason").empty()) col_->addWidget(line(tesvar::tr("سبب الإلغاء: ") + b.text("cancel_reason"), kRed));

    auto* buttons = new QHBoxLayout;
    auto add = [&](const char* name, const std::string& text, const char* icon, std::function<void()> run,
                   std::optional<QColor> color = std::nullopt) {
        auto* button = iconTextButton(text, icon, std::move(run));
        button->setObjectName(QString::fromLatin1(name));
        if (color) button->setIcon(kitIcon(icon, color));
        buttons->addWidget(button);
    };
    if (actions.edit)
        add("edit", "تعديل العرض", "pencil", [this] {
            showUmrahBookingForm(this, contextFor_, bookingId_, [guard = QPointer<UmrahBookingDetail>(this)](auto) {
                if (guard) guard->reload();
            });
        });
    if (actions.confirm) add("confirm", "تأكيد الحجز وإصدار الفاتورة", "check", [this] { confirmBooking(); });
    if (actions.pay)
        add("pay", tesvar::tr("قبض دفعة (المتبقي ") + formatAmount(bookingRemaining(b)) + ")", "cash",
            [this] { takePayment(); });
    if (actions.cancel) add("cancel", "إلغاء الحجز", "x", [this] { cancelBooking(); }, kRed);
    buttons->addStretch();
    col_->addLayout(buttons);

    if (actions.readiness)
        for (const std::string& warning : readinessLines(data_.notes)) col_->addWidget(line(warning, kOrange));

    for (std::size_t i = 0; i < data_.pilgrims.size(); ++i) {
        const Row& p = data_.pilgrims[i];
        const std::string visa = p.text("visa_status");
        std::vector<QWidget*> trailing = {
            new StatusChip(umrahShownLabel(umrahVisaStatuses(), visa), QColor::fromRgb(statusColor(visa)), false)};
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
            connect(visaButton, &QToolButton::clicked, this, [this, p] {
                changeVisaStatusInteractive(this, contextFor_, p, [guard = QPointer<UmrahBookingDetail>(this)] {
                    if (guard) guard->reload();
                });
            });
            trailing.push_back(visaButton);
        }
        col_->addWidget(tapListRow("user", umrahColor(), bookingPilgrimTitle(p), bookingPilgrimSubtitle(p), trailing));
    }
    if (!data_.payments.empty()) {
        col_->addWidget(line(tesvar::tr("الدفعات"), std::nullopt, true));
        for (const Row& pay : data_.payments) {
            std::string at = pay.text("at");
            for (char& c : at)
                if (c == 'T') c = ' ';
            col_->addWidget(tapListRow("receipt", umrahColor(), formatAmount(toDoubleOrZero(pay["amount"])), at));
        }
    }
    col_->addStretch();
}

void UmrahBookingDetail::confirmBooking() {
    if (!data_.notes.empty() && !confirmDialog(this, readinessQuestion(data_.notes))) return;
    runWithFeedback(this, [context = contextFor_(), id = bookingId_, queue = umrahEInvoiceQueue()] {
        return UmrahBookingService(context, queue).confirmUmrahBooking(id);
    }, "أُكّد الحجز وصدرت فاتورته", std::function<void(std::optional<UmrahHandOver>)>([this](std::optional<UmrahHandOver> done) {
        if (done && done->warning) showToast(this, tesvar::tr(*done->warning), true);
        reload();
    }));
}

void UmrahBookingDetail::takePayment() {
    if (!data_.booking) return;
    const Row b = *data_.booking;
    showUmrahPaymentDialog(this, tesvar::tr("دفعة على الحجز ") + b.text("booking_no"), bookingRemaining(b),
                           [guard = QPointer<UmrahBookingDetail>(this)](std::optional<UmrahPaymentEntry> entry) {
                               if (!guard || !entry) return;
                               runWithFeedback(guard.data(), [context = guard->contextFor_(), id = guard->bookingId_, entry = *entry] {
                                   UmrahBookingService(context).takeUmrahPayment(id, entry.method, entry.amount);
                               }, "قُبضت الدفعة", std::function<void(bool)>([guard](bool) {
                                   if (guard) guard->reload();
                               }));
                           });
}

void UmrahBookingDetail::cancelBooking() {
    const auto reason = promptUmrahText(this, tesvar::tr("سبب الإلغاء"), "السبب");
    if (!reason) return;
    runWithFeedback(this, [context = contextFor_(), id = bookingId_, reason = *reason, queue = umrahEInvoiceQueue()] {
        return UmrahBookingService(context, queue).cancelUmrahBooking(id, reason);
    }, "أُلغي الحجز", std::function<void(std::optional<UmrahHandOver>)>([this](std::optional<UmrahHandOver> done) {
        if (done && done->warning) showToast(this, tesvar::tr(*done->warning), true);
        reload();
    }));
}

void UmrahBookingDetail::editRoomsAndBus(std::size_t index) {
    if (index >= data_.pilgrims.size()) return;
    const Row p = data_.pilgrims[index];
    struct Fields {
        std::string makkah, madinah, bus, seat;
    };
    auto fields = std::make_shared<Fields>(Fields{p.text("room_makkah"), p.text("room_madinah"), p.text("bus_no"), p.text("seat_no")});
    const std::int64_t bp = toIntOrZero(p["id"]);
    auto* dialog = showEditFormDialog<bool>(
        this, tesvar::tr("التسكين والنقل — ") + p.text("name"),
        [fields](std::function<void()>) {
            return std::vector<QWidget*>{boundTextField("غرفة مكة", fields->makkah, false, 190),
                                         boundTextField("غرفة المدينة", fields->madinah, false, 190),
                                         boundTextField("الحافلة", fields->bus, false, 190),
                                         boundTextField("المقعد", fields->seat, false, 190)};
        },
        [this, fields, bp]() -> std::function<bool()> {
            return [context = contextFor_(), f = *fields, bp] {
                UmrahBookingService(context).saveRoomsAndBus(bp, f.makkah, f.madinah, f.bus, f.seat);
                return true;
            };
        },
        420, std::function<void(std::optional<bool>)>([guard = QPointer<UmrahBookingDetail>(this)](std::optional<bool>) {
            if (guard) guard->reload();
        }));
    dialog->setObjectName(QStringLiteral("roomsAndBusDialog"));
    dialog->saveButton()->setText(trq("حفظ"));
    dialog->cancelButton()->setText(trq("إلغاء"));
}

QDialog* showUmrahBookingDialog(QWidget* view, UmrahContextSource contextFor, std::int64_t bookingId,
                                std::function<void()> closed) {
    auto* dialog = new QDialog(view ? view->window() : nullptr);
    dialog->setObjectName(QStringLiteral("umrahBookingDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->resize(860, 640);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(0, 0, 0, 0);
    auto* detail = new UmrahBookingDetail(std::move(contextFor), bookingId, dialog);
    col->addWidget(detail);
    QObject::connect(detail, &UmrahBookingDetail::closeRequested, dialog, &QDialog::accept);
    QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)](int) {
        if (closed) closed();
    });
    dialog->open();
    return dialog;
}

}  // namespace tesvar
