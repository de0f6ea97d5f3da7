/*
 * Turns booking rows, package prices and readiness notes into the lines, choices and printout that
 * screens show, and decides which actions a booking offers. The functions keep no state: each
 * works from its arguments, the shared code lists and the interface language, and reads row
 * columns by name, so the query behind a row must supply them. Stored amounts are shown as they
 * are; only the quote summary works out tax, and the remaining amount has one definition that the
 * printout and the payment button share.
 */
#include "umrah/bookings/booking_rows.h"

#include <cmath>

#include "core/format/counted.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "umrah/common/umrah_codes.h"
#include "umrah/setup/umrah_repository.h"

namespace tesvar {

namespace {

// Empty parts are skipped before the separator is added, so "a", "", "b" joined by " · " gives "a
// · b" with no doubled or trailing separator.
std::string joinedBy(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        out += (out.empty() ? "" : separator) + p;
    }
    return out;
}

// A code without a label is shown as itself, so an unfamiliar room stays visible instead of
// leaving a gap.
std::string roomShown(std::string_view code) {
    const std::string label = umrahShownLabel(umrahRoomTypes(), code);
    return label.empty() ? std::string(code) : label;
}

std::string issuesOf(const UmrahReadinessNote& note) {
    std::vector<std::string> shown;
    // Each issue is translated on its own before joining, because the joined line is a different
    // text for every combination of issues.
    for (const std::string& issue : note.issues) shown.push_back(tr(issue));
    // The English issues are joined by the English comma; the Arabic one read «No passport number، The …».
    return note.label + ": " + joinedBy(shown, uiLanguage() == "en" ? ", " : "، ");
}

}  // namespace

std::string bookingRowTitle(const Row& b) { return b.text("booking_no") + " — " + b.text("contact_name"); }

std::string bookingRowSubtitle(const Row& b) {
    std::string text = b.text("package_name") + " · " + b.text("departure_code") + " (" + b.text("depart_date") + ") · " +
                       countText(b.integer("pilgrims"), kPilgrimsNoun);
    // The agent part needs both a linked agent and a name, so the label never stands without a
    // name after it.
    if (!b["agent_id"].isNull() && !b.text("agent_name").empty()) text += " · " + tr("الوكيل ") + b.text("agent_name");
    return text;
}

std::string bookingPaidLine(const Row& b) {
    const double paid = b.number("paid");
    return paid > 0 ? tr("المدفوع ") + formatAmount(paid) : std::string();
}

std::string bookingStatusLabel(std::string_view status, bool codeWhenUnknown) {
    const std::string label = umrahShownLabel(umrahBookingStatuses(), status);
    return label.empty() && codeWhenUnknown ? std::string(status) : label;
}

std::string quoteSummaryLine(double s, double d, double vatRate) {
    // Both amounts become whole halalas before the subtraction, and the tax is taken on what is
    // left after the discount. The total adds that same rounded tax, so the printed figures add
    // up: 1000 less 100 at 15 percent gives 90000 halalas taxable, 13500 tax and 1035.00 in total.
    const Halalas taxable = toHalalas(s) - toHalalas(d);
    const Halalas v = percentOfHalalas(taxable, vatRate);
    return tr("المجموع ") + formatAmount(s) + tr(" − الحسم ") + formatAmount(d) + tr(" + الضريبة ") + formatHalalas(v) +
           " = " + formatHalalas(taxable + v);
}

// With a package, only rooms priced above 0 are offered, each with its price; without one, every
// room type is offered by name. The room already on the line must stay selectable in either case,
// or editing an old line could not show its own value.
std::vector<std::pair<std::string, std::string>> quoteRoomOptions(const std::optional<UmrahPackage>& package,
                                                                  const std::string& lineRoom) {
    std::vector<std::pair<std::string, std::string>> out;
    bool hasLine = false;
    for (const UmrahCode& room : umrahRoomTypes()) {
        const std::string code(room.code);
        if (package) {
            const double price = package->price(code);
            if (!(price > 0)) continue;
            out.emplace_back(code, tr(room.label) + " — " + formatAmount(price));
        } else {
            out.emplace_back(code, tr(room.label));
        }
        // Reached only for rooms that were added, since the price check skips the rest. A line
        // holding "quad" in a package with no quad price therefore leaves this false, and "quad"
        // is added at the end without a price.
        hasLine = hasLine || code == lineRoom;
    }
    if (!lineRoom.empty() && !hasLine) out.emplace_back(lineRoom, roomShown(lineRoom));
    return out;
}

std::string firstQuoteRoom(const std::optional<UmrahPackage>& package) {
    const auto options = quoteRoomOptions(package, {});
    // The empty line room keeps the extra entry out, so the choice is the first offered room in
    // the order of the type list. When the package prices no room, "quad" stands in and the caller
    // still gets a code.
    return options.empty() ? "quad" : options.front().first;
}

// An empty field or text that is no amount counts as no discount rather than as an error.
double typedDiscount(const std::string& text) { return parseAmountText(utf8::trim(text)).value_or(0); }

std::string bookingDetailTitle(const Row& b) { return tr("حجز ") + b.text("booking_no") + " — " + b.text("contact_name"); }

std::string bookingTripLine(const Row& b) {
    std::string text = b.text("package_name") + tr(" · رحلة ") + b.text("departure_code") + " · " + b.text("depart_date") +
                       " ← " + b.text("return_date");
    if (!b["agent_id"].isNull() && !b.text("agent_name").empty()) text += " · " + tr("الوكيل ") + b.text("agent_name");
    return text;
}

std::string bookingMoneyLine(const Row& b) {
    auto amount = [&](const char* column) { return formatAmount(b.number(column)); };
    return tr("المجموع ") + amount("subtotal") + " · " + tr("الحسم ") + amount("discount") + " · " + tr("العمولة ") +
           amount("commission") + " · " + tr("الضريبة ") + amount("vat") + " · " + tr("الإجمالي ") + amount("total") +
           " · " + tr("المدفوع ") + amount("paid");
}

PrintableReport bookingPrintout(const Row& b, const Rows& pilgrims) {
    auto amount = [&](const char* column) { return formatAmount(b.number(column)); };
    PrintableReport report;
    report.title = "حجز عمرة";
    report.subtitle = bookingStatusLabel(b.text("status"), true);
    report.facts.emplace_back("رقم الحجز", b.text("booking_no"));
    report.facts.emplace_back("العميل", b.text("contact_name"));
    // The number is trimmed first, so one made only of spaces leaves no fact on the printout.
    if (const std::string mobile(utf8::trim(b.text("contact_mobile"))); !mobile.empty()) report.facts.emplace_back("الجوال", mobile);
    report.facts.emplace_back("الباقة", b.text("package_name"));
    report.facts.emplace_back("الرحلة", b.text("departure_code") + " · " + b.text("depart_date") + " ← " + b.text("return_date"));
    if (!b["agent_id"].isNull() && !b.text("agent_name").empty()) report.facts.emplace_back("الوكيل", b.text("agent_name"));
    report.columns = {"#", "رقم الملف", "المعتمر", "الغرفة", "السعر قبل الضريبة"};
    int n = 0;
    // The cells follow the order of report.columns, and the totals row below has five cells too,
    // with the subtotal under the price. A new column has to be added in all three places.
    for (const Row& p : pilgrims)
        report.rows.push_back({std::to_string(++n), p.text("file_no"), p.text("name"), roomShown(p.text("room")),
                               formatAmount(p.number("price"))});
    report.totalsRow = {"", "", tr("المجموع"), "", amount("subtotal")};
    // The last figure is computed by bookingRemaining and the others come from the row; they
    // become one note with a line for each, zero amounts included.
    const std::pair<const char*, double> lines[] = {
        {"الحسم", b.number("discount")}, {"العمولة", b.number("commission")}, {"الضريبة", b.number("vat")},
        {"الإجمالي", b.number("total")},  {"المدفوع", b.number("paid")},       {"المتبقي", bookingRemaining(b)}};
    std::string note;
    for (const auto& [label, value] : lines) note += (note.empty() ? "" : "\n") + tr(label) + ": " + formatAmount(value);
    report.note = note;
    return report;
}

std::string bookingPilgrimTitle(const Row& p) {
    return p.text("name") + " — " + roomShown(p.text("room")) + " — " + formatAmount(p.number("price")) +
           tr(" (قبل الضريبة)");  // the package's price for the room, which the booking's VAT is added to
}

std::string bookingPilgrimSubtitle(const Row& p) {
    auto present = [&](const char* column) { return std::string(utf8::trim(p.text(column))); };
    std::vector<std::string> parts;
    // The passport is always listed, with a dash when missing, while the other parts appear only
    // when filled in.
    parts.push_back(tr("الجواز ") + (present("passport_no").empty() ? "—" : present("passport_no")));
    if (!present("visa_no").empty()) parts.push_back(tr("التأشيرة ") + present("visa_no"));
    if (!present("room_makkah").empty()) parts.push_back(tr("غرفة مكة ") + present("room_makkah"));
    if (!present("room_madinah").empty()) parts.push_back(tr("غرفة المدينة ") + present("room_madinah"));
    // The seat is shown only along with a bus: bus 12 without a seat ends in a dash, and a seat
    // without a bus is left out.
    if (!present("bus_no").empty())
        parts.push_back(tr("الحافلة ") + present("bus_no") + tr(" مقعد ") +
                        (present("seat_no").empty() ? "—" : present("seat_no")));
    return joinedBy(parts, " · ");
}

std::vector<std::string> readinessLines(const std::vector<UmrahReadinessNote>& notes) {
    std::vector<std::string> out;
    for (const UmrahReadinessNote& note : notes) out.push_back("⚠ " + issuesOf(note));
    return out;
}

std::string readinessQuestion(const std::vector<UmrahReadinessNote>& notes) {
    std::vector<std::string> lines;
    for (const UmrahReadinessNote& note : notes) lines.push_back("• " + issuesOf(note));
    return tr("ملاحظات قبل التأكيد:") + "\n" + joinedBy(lines, "\n") + "\n\n" + tr("تأكيد الحجز مع ذلك؟");
}

// Negative when more was paid than the total: 1000 less 1200 gives -200. It is not raised to 0
// here, so callers compare it before offering a payment.
double bookingRemaining(const Row& b) { return b.number("total") - b.number("paid"); }

// Status and right must both allow an action; the readiness flag depends on the status alone. A
// confirmed booking of 5000 with 2000 paid can be paid, cancelled, roomed and given visas by a
// user with all four rights; once completed, only the payment remains. A status not named here
// offers no action but still shows readiness.
BookingActions bookingActions(const Row& b, bool mayBook, bool mayCollect, bool mayOps, bool mayVisa) {
    const std::string status = b.text("status");
    BookingActions a;
    a.edit = a.confirm = status == "quote" && mayBook;
    a.pay = (status == "confirmed" || status == "completed") && exceedsAmount(bookingRemaining(b), 0) && mayCollect;
    a.cancel = (status == "quote" || status == "confirmed") && mayBook;
    a.roomsAndBus = status == "confirmed" && mayOps;
    a.visa = status == "confirmed" && mayVisa;
    a.readiness = status != "cancelled";
    return a;
}

}  // namespace tesvar
