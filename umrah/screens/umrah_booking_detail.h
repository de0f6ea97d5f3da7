#pragma once
// The working view of one booking: customer, trip and money, the readiness warnings, the pilgrims with
// their rooms, visas and bus seats, and the payments: a view over UmrahBookingDetailState. Its buttons follow
// the status of the last load and the user's rights; every action goes through the state or the visa flow
// and reloads the view.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"
#include "umrah/bookings/booking_detail_state.h"
#include "umrah/screens/umrah_pickers.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class EInvoiceQueue;
class PrintPreviewDialog;

// The e-invoice queue the booking screens hand their documents to; app sets it when e-invoicing is on.
EInvoiceQueue*& umrahEInvoiceQueue();

// The payment dialog: amount (the proposed one with two decimals when above 0), method, reference; an amount
// of 0 or less keeps the dialog open with "أدخل المبلغ". `then` gets the entry, or none when cancelled.
QDialog* showUmrahPaymentDialog(QWidget* view, const std::string& title, double proposed,
                                std::function<void(std::optional<UmrahPaymentEntry>)> then);

class UmrahBookingDetail : public QWidget {
    Q_OBJECT
public:
    UmrahBookingDetail(UmrahContextSource contextFor, std::int64_t bookingId, QWidget* parent = nullptr);

    const UmrahBookingView& data() const { return state_.data(); }
    int loadsShown() const { return state_.loadsShown(); }
    const UmrahBookingDetailState& state() const { return state_; }
    // The button of an action by its object name ("edit", "confirm", "pay", "cancel"), none when not shown.
    QPushButton* button(const std::string& name) const;
    QWidget* content() const { return content_; }
    void reload();
    void confirmBooking();
    void takePayment();
    void cancelBooking();
    void editRoomsAndBus(std::size_t pilgrimIndex);
    // The booking, and the receipt voucher of a payment row, in the print preview (print, PDF, WhatsApp);
    // none when nothing is loaded, the row has no voucher or the voucher no longer exists.
    PrintPreviewDialog* printBooking();
    PrintPreviewDialog* printReceipt(std::size_t paymentIndex);

signals:
    void closeRequested();

private:
    void redraw();
    UmrahBookingDetailState state_;
    QWidget* content_ = nullptr;
    QVBoxLayout* col_ = nullptr;
};

// Opens the detail of a booking in an 860 × 640 dialog; `closed` runs when the dialog has closed.
QDialog* showUmrahBookingDialog(QWidget* view, UmrahContextSource contextFor, std::int64_t bookingId,
                                std::function<void()> closed = {});

}  // namespace tesvar
