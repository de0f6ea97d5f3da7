#pragma once
// The reservation folio page: one stay, its action bar, its details column and its folio windows panel, drawn
// from ReservationFolioState. Every action goes through one runner (runFolioAction) that shows its toast and
// then loads the stay again, whether the action succeeded or failed; the dialogs are window-modal, opened
// without blocking, and read what they offer on a worker before they show.

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "hotel/folio/reservation_folio_state.h"
#include "ui/widgets/state/latest_load.h"

class QLabel;
class QTableWidget;
class QVBoxLayout;

namespace tesvar {

class HotelGuestReporting;
using HotelContextSource = std::function<HotelContext()>;

// The contact file button of a guest: app fills the slot once the contact files exist; an empty slot, or a
// maker that gives no widget, leaves the card without a button.
using CrmFileButtonMaker = std::function<QWidget*(QWidget* parent, const std::string& contactKind, std::int64_t id)>;
void setHotelCrmFileButton(CrmFileButtonMaker maker);

// Opens the print dialog of a saved invoice over `from`: app lends it once the printing screens exist; while
// it is empty a departed stay offers no «طباعة الفاتورة».
using FolioInvoicePrinter = std::function<void(QWidget* from, std::int64_t invoiceId)>;
void setFolioInvoicePrinter(FolioInvoicePrinter printer);

// A small dialog titled `title` with one empty text box labelled the same, "إلغاء" and "موافق". `then` gets the
// trimmed text, or none for a blank text, "إلغاء" or a dismissal. Returns the dialog (already open).
QDialog* promptReason(QWidget* parent, const std::string& title, std::function<void(std::optional<std::string>)> then);

class ReservationFolioScreen : public QWidget {
    Q_OBJECT
public:
    using Confirm = std::function<bool(QWidget*, const std::string& message, const std::string& title)>;

    ReservationFolioScreen(HotelContextSource contextFor, std::int64_t reservationId, QWidget* parent = nullptr,
                           std::shared_ptr<HotelGuestReporting> reporting = nullptr);

    const ReservationFolioState& state() const { return state_; }
    void reload();
    // Runs the action on a worker, shows its toast (the success text when given), then reloads.
    void runFolioAction(std::function<void()> action, const std::string& successText);

    // What a test waits for: loads and actions not answered yet, and the dialog the page has open.
    int pending() const { return pending_; }
    int loadsShown() const { return loadsShown_; }
    QDialog* openDialog() const { return dialog_; }
    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

    // The actions of the bar and of the panel, as their buttons run them.
    void trigger(FolioAction action);
    void selectWindow(std::int64_t win);
    void addWindow();
    // A departed stay's invoice: printed at once when it has one, else chosen from its invoices.
    void printStayInvoice();
    void openPostChargeDialog();
    void openPaymentDialog(bool refund);
    void issueInterimInvoice();
    void openWindowPayerDialog();
    void openLineActions(std::int64_t lineId);

signals:
    // The page was closed: its opener reloads what it shows.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void redraw();
    QWidget* buildTitleBar();
    QWidget* buildActionBar();
    QWidget* buildDetails();
    QWidget* buildPanel();
    void keepDialog(QDialog* dialog, bool reloadOnClose);
    template <class T>
    void readThen(std::function<T()> read, std::function<void(T)> then);

    void checkIn();
    void editReservation();
    void cancelReservation();
    void departure();
    void moveRoom();
    void changeDeparture();
    void addCompanion();
    void openNoteDialog();
    void openRoutingDialog();
    void openFixedChargesDialog();
    void openRecord();
    void correctLine(std::int64_t lineId);

    HotelContextSource contextFor_;
    std::shared_ptr<HotelGuestReporting> reporting_;
    ReservationFolioState state_;
    Confirm confirm_;
    QVBoxLayout* column_ = nullptr;
    QWidget* page_ = nullptr;
    QPointer<QDialog> dialog_;
    bool shownOnce_ = false;
    LatestLoad loads_;
    int pending_ = 0;
    int loadsShown_ = 0;
};

// Opens the page of a stay over the window of `from`, as large as that window; `onClosed` runs when it closes.
// The reservations list, the room rack and the home panel open stays through it.
ReservationFolioScreen* openReservationFolio(QWidget* from, HotelContextSource contextFor, std::int64_t reservationId,
                                             std::function<void()> onClosed = {});

}  // namespace tesvar
