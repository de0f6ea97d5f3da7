#pragma once
// The reservation editor without its widgets: its three modes, every field with its default and rule, the
// quote that follows the dates, the type and the plan, and the save with its deposit and check-in.
//
// The load, the quote and the save run on a worker. Each quote carries a number; one that comes back after a
// newer one was asked for is dropped. The save remembers what it has done: after a refused deposit or
// check-in a second press updates the stay it saved and retries only the step that failed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hotel/loads/screen_loads.h"

namespace tesvar {

class HotelGuestReporting;

enum class ReservationEditorMode { newReservation, editReservation, walkIn };
// The booking dialog a screen link's "kind" opens: empty or "new" a new reservation, "walk_in" a walk-in;
// none for any other kind.
std::optional<ReservationEditorMode> reservationEditorModeOfKind(std::string_view kind);

// What a save has done so far; kept by the editor between presses.
struct ReservationEditorProgress {
    std::optional<std::int64_t> savedId;
    bool depositBooked = false;
    bool checkedIn = false;
};

struct ReservationEditorSave {
    Reservation record;
    bool walkIn = false;
    bool checkIn = false;  // "حفظ وتسكين"
    double deposit = 0;
    std::string paymentMethod;
    ReservationEditorProgress progress;
};

struct ReservationEditorSaved {
    std::int64_t id = 0;
    std::vector<std::string> alerts;  // of "حفظ وتسكين"
};

class ReservationEditorState {
public:
    // `mayTypeRates`: the user holds hotel.rates; without it the nightly rate is read-only.
    ReservationEditorState(std::optional<Reservation> edited, std::optional<HotelRoom> presetRoom, bool walkIn,
                           const std::string& today, bool mayTypeRates);

    ReservationEditorMode mode() const;
    std::string title() const;
    bool loading() const { return loading_; }
    const ReservationEditorForm& form() const { return form_; }

    // ----- the load (worker), then the first quote inside it
    ReservationEditorForm loadRequest() const { return form_; }
    static ReservationEditorForm load(const HotelContext& context, ReservationEditorForm form);
    void applyLoad(ReservationEditorForm loaded);

    // ----- the quote
    struct QuoteTicket {
        std::uint64_t sequence = 0;
        ReservationEditorForm form;
    };
    static ReservationEditorForm quote(const HotelContext& context, ReservationEditorForm form);
    // False when a newer quote was asked for meanwhile; nothing changes then.
    bool applyQuote(std::uint64_t sequence, const ReservationEditorForm& quoted);

    // ----- the fields; the changes that need a new quote return its ticket
    bool showsArrival() const { return !form_.walkIn; }
    // The business date for a new booking; none when editing.
    std::optional<std::string> arrivalMinimum() const;
    std::string departureMinimum() const;
    QuoteTicket setArrival(const std::string& arrival);
    QuoteTicket setDeparture(const std::string& departure);
    QuoteTicket chooseRoomType(std::optional<std::int64_t> typeId);
    QuoteTicket chooseRatePlan(std::optional<std::int64_t> planId);
    void chooseRoom(std::optional<std::int64_t> roomId) { form_.roomId = roomId; }
    void chooseCompany(std::optional<std::int64_t> partnerId) { form_.partnerId = partnerId; }
    void setSource(const std::string& source) { form_.source = source; }
    void setNotes(const std::string& notes) { form_.notes = notes; }

    // The stay's nights, the count agreeing with its noun ("ليلة واحدة", "ليلتان", "3 ليالٍ").
    std::string nightsText() const;
    void incrementAdults() { ++form_.adults; }
    void decrementAdults();
    bool canDecrementAdults() const { return form_.adults > 1; }
    void incrementChildren() { ++form_.children; }
    void decrementChildren();
    bool canDecrementChildren() const { return form_.children > 0; }

    // "<name>  (متاح <n>)".
    std::string typeEntryText(const RoomType& type) const;
    // The room's number, with " (متسخة)" when it is neither clean nor inspected.
    static std::string roomEntryText(const HotelRoom& room);

    bool rateEditable() const { return mayTypeRates_; }
    const std::string& rateText() const { return rateText_; }
    // Typing marks the rate as entered by hand.
    void typeRate(const std::string& text);
    bool rateByHand() const { return form_.rateByHand; }
    // "متوسط الليلة … · الإجمالي التقديري … شامل الضريبة" (or "قبل الضريبة").
    std::string summaryText(bool ratesIncludeVat) const;

    bool showsDeposit() const { return mode() != ReservationEditorMode::editReservation; }
    std::string depositLabel() const { return form_.walkIn ? "دفعة مقدمة" : "عربون"; }
    std::string depositText;
    std::string paymentMethod = "cash";

    // ----- the guest
    std::string searchText;
    // The search of a text (worker); nothing for an empty or blank text.
    static std::vector<HotelGuest> searchGuests(const HotelContext& context, const std::string& text);
    struct SearchTicket {
        std::uint64_t sequence = 0;
        std::string text;
    };
    SearchTicket setSearchText(const std::string& text);
    bool applySearch(std::uint64_t sequence, std::vector<HotelGuest> found);
    // The first six finds.
    std::vector<HotelGuest> shownResults() const;
    const std::optional<HotelGuest>& guest() const { return form_.guest; }
    void chooseGuest(HotelGuest guest) { form_.guest = std::move(guest); }
    // A booked stay keeps its guest, except a group's stay not yet in house: it is booked in the responsible
    // person's name until the desk names the member who takes it.
    bool canClearGuest() const;
    void clearGuest();
    // Name · id number (or "بلا هوية") · mobile.
    std::string guestLine() const;

    // ----- the buttons and the save
    bool showsSaveAndCheckIn() const;
    std::string mainButtonText() const;
    // "اختر النزيل أو أضفه" or "اختر نوع الغرفة" when the save cannot start; none otherwise.
    std::optional<std::string> saveRefusal() const;
    Reservation record() const;
    ReservationEditorSave saveRequest(bool checkIn) const;
    std::string successText(bool checkIn) const;
    // Runs on a worker. `progress` says what was done, also when a step fails.
    static ReservationEditorSaved save(const HotelContext& context, const ReservationEditorSave& request,
                                       ReservationEditorProgress& progress,
                                       std::shared_ptr<HotelGuestReporting> reporting = nullptr);
    // What a save did, kept for the next press. A walk-in whose check-in was refused is cancelled, so the next
    // press books afresh.
    void applyProgress(const ReservationEditorProgress& progress) { progress_ = progress; }
    const ReservationEditorProgress& progress() const { return progress_; }

private:
    QuoteTicket nextQuote();

    ReservationEditorForm form_;
    bool mayTypeRates_;
    bool loading_ = true;
    std::string rateText_;
    std::uint64_t quoteSequence_ = 0;
    std::optional<std::int64_t> quotedRoomId_;  // the room the newest quote was asked with
    std::uint64_t searchSequence_ = 0;
    std::vector<HotelGuest> results_;
    ReservationEditorProgress progress_;
};

inline constexpr const char* kEditorChooseGuest = "اختر النزيل أو أضفه";
inline constexpr const char* kEditorChooseType = "اختر نوع الغرفة";
inline constexpr const char* kEditorNoRoomYet = "— لاحقاً —";
inline constexpr const char* kEditorNoCompany = "— فردي —";
inline constexpr const char* kEditorSaveAndCheckIn = "حفظ وتسكين";
inline constexpr const char* kDepositNote = "عربون";

}  // namespace tesvar
