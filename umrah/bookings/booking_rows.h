#pragma once
// The texts the bookings list, the quote form and the booking detail show for their rows, in the interface
// language, built from the rows the booking service returns; no widgets, so the tests read them directly.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "printing/report/report_frame.h"
#include "umrah/bookings/umrah_booking_service.h"

namespace tesvar {

struct UmrahPackage;

// "BK-00001 — name".
std::string bookingRowTitle(const Row& booking);
// "package · DP-0001 (date) · n معتمر", then " · الوكيل x" with an agent.
std::string bookingRowSubtitle(const Row& booking);
// "المدفوع x" when something was paid, else empty.
std::string bookingPaidLine(const Row& booking);
// The status label, empty (list) or the code itself (detail) for a code outside the vocabulary.
std::string bookingStatusLabel(std::string_view status, bool codeWhenUnknown);

// The quote form's live summary, nothing rounded: "المجموع S − الحسم D + الضريبة V = T".
std::string quoteSummaryLine(double subtotal, double discount, double vatRate);
// The room choices of a line: with a package only the rooms it prices, "label — price"; without one all six
// labels. A line's room that is not offered is added with its label (or its code).
std::vector<std::pair<std::string, std::string>> quoteRoomOptions(const std::optional<UmrahPackage>& package,
                                                                  const std::string& lineRoom);
// The room a new line starts with: the first offered, else "quad".
std::string firstQuoteRoom(const std::optional<UmrahPackage>& package);
// The typed discount as a number, 0 when empty or not a number.
double typedDiscount(const std::string& text);

// The detail's header, trip and money lines.
std::string bookingDetailTitle(const Row& booking);
std::string bookingTripLine(const Row& booking);
std::string bookingMoneyLine(const Row& booking);
// The booking as printed for its customer: its number, status, customer and trip; one row per pilgrim with
// the file number, name, room and price before VAT; and its money down to what remains. Passports and visas
// stay on the screen.
PrintableReport bookingPrintout(const Row& booking, const Rows& pilgrims);
// One booking pilgrim: "name — room — price", and its passport, visa, rooms and bus.
std::string bookingPilgrimTitle(const Row& pilgrim);
std::string bookingPilgrimSubtitle(const Row& pilgrim);
// "⚠ name: a، b" per pilgrim with issues.
std::vector<std::string> readinessLines(const std::vector<UmrahReadinessNote>& notes);
// The question before a confirmation with readiness notes.
std::string readinessQuestion(const std::vector<UmrahReadinessNote>& notes);

// Which of the detail's buttons a booking offers the user.
struct BookingActions {
    bool edit = false, confirm = false, pay = false, cancel = false, roomsAndBus = false, visa = false;
    bool readiness = false;
};
BookingActions bookingActions(const Row& booking, bool mayBook, bool mayCollect, bool mayOps, bool mayVisa);
double bookingRemaining(const Row& booking);

}  // namespace tesvar
