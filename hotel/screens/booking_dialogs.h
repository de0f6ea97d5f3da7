#pragma once
// The guest card, the group booking dialog and the reservation editor: thin modal views over their states
// (hotel/booking). Loads, quotes, searches and saves run on a worker; an answer that arrives after a newer
// request is dropped. A refused save keeps the dialog open with everything as typed.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "hotel/booking/group_booking_state.h"
#include "hotel/booking/guest_card_state.h"
#include "hotel/booking/reservation_editor_state.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QWidget;

namespace tesvar {

using HotelContextSource = std::function<HotelContext()>;

class GuestCardDialog : public QDialog {
    Q_OBJECT
public:
    GuestCardDialog(HotelContextSource contextFor, std::optional<HotelGuest> guest, const std::string& prefilledName,
                    QWidget* parent = nullptr);
    std::optional<std::int64_t> savedId() const { return savedId_; }
    const GuestCardState& state() const { return state_; }

private:
    void readFields();
    void showFields();
    void save();
    void openKnown();

    HotelContextSource contextFor_;
    GuestCardState state_;
    std::optional<std::int64_t> savedId_;
    QLineEdit *name_, *nameEn_, *idNo_, *birth_, *mobile_, *email_, *border_, *notes_;
    QComboBox *idType_, *nationality_, *gender_;
    QLabel* borderLabel_;
    QCheckBox *vip_, *blacklist_;
    QWidget* takenBox_;
    QLabel* takenText_;
    QPushButton* save_;
};

class GroupBookingDialog : public QDialog {
    Q_OBJECT
public:
    GroupBookingDialog(HotelContextSource contextFor, QWidget* parent = nullptr);
    std::optional<std::int64_t> savedId() const { return savedId_; }
    const GroupBookingState& state() const { return state_; }

private:
    void applyLoad();
    void refreshCounts(const GroupBookingState::CountTicket& ticket);
    void showCounts();
    void chooseResponsible();
    void create();

    HotelContextSource contextFor_;
    GroupBookingState state_;
    std::optional<std::int64_t> savedId_;
    bool syncing_ = false;
    QLineEdit *name_, *cutoff_;
    QPushButton* responsible_;
    QComboBox* company_;
    QDateEdit *arrival_, *departure_;
    QWidget* linesBox_;
    std::vector<QLabel*> lineLabels_;
    std::vector<QLineEdit*> roomsFields_, rateFields_;
    QProgressBar* loadingBar_;
    QWidget* form_;
};

class ReservationEditorDialog : public QDialog {
    Q_OBJECT
public:
    ReservationEditorDialog(HotelContextSource contextFor, bool walkIn, std::optional<Reservation> edited,
                            std::optional<HotelRoom> presetRoom, QWidget* parent = nullptr,
                            std::shared_ptr<HotelGuestReporting> reporting = nullptr);
    std::optional<std::int64_t> savedId() const { return savedId_; }
    const ReservationEditorState& state() const { return state_; }
    // Quotes, searches and saves asked for and not answered yet (the tests wait for 0).
    int pending() const { return pending_; }

private:
    void quote(const ReservationEditorState::QuoteTicket& ticket);
    void search(const std::string& text);
    void redraw();
    void fillTypes();
    void fillRooms();
    void save(bool checkIn);
    void newGuest();
    void editGuest();

    HotelContextSource contextFor_;
    std::shared_ptr<HotelGuestReporting> reporting_;
    ReservationEditorState state_;
    std::optional<std::int64_t> savedId_;
    bool syncing_ = false;
    bool saving_ = false;
    int pending_ = 0;
    QProgressBar* loadingBar_;
    QScrollArea* formScroll_;
    QWidget* form_;
    QWidget* searchBox_;
    QLineEdit* search_;
    QListWidget* results_;
    QWidget* chosenBox_;
    QPushButton* guestLine_;
    QLabel* arrivalLabel_;
    QDateEdit *arrival_, *departure_;
    QLabel *nights_, *adults_, *children_, *summary_, *depositLabel_;
    QPushButton *adultsMinus_, *childrenMinus_;
    QComboBox *type_, *room_, *plan_, *company_, *source_, *method_;
    QLineEdit *rate_, *deposit_, *notes_;
    QWidget* depositBox_;
    QPushButton *saveCheckIn_, *main_;
};

// Each opens its dialog modal over `context`'s window and calls `then` with the saved id, or none when the
// dialog was closed without saving. A click outside does not close them.
void openGuestCard(QWidget* context, HotelContextSource contextFor, std::optional<HotelGuest> guest,
                   const std::string& prefilledName, std::function<void(std::optional<std::int64_t>)> then);
void showGroupBookingDialog(QWidget* context, HotelContextSource contextFor,
                            std::function<void(std::optional<std::int64_t>)> then);
void showReservationEditor(QWidget* context, HotelContextSource contextFor, bool walkIn,
                           std::optional<Reservation> edited, std::optional<HotelRoom> presetRoom,
                           std::function<void(std::optional<std::int64_t>)> then);

}  // namespace tesvar
