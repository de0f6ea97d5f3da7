/*
 * Turns the user's choices on the bookings list and the quote form into service calls, and the
 * answers into texts. The list and the package reads follow the same path: take a ticket, run the
 * static load on a worker, then pass the answer to the apply method, which drops it once a newer
 * ticket exists. The form's departure, agent, customer and lines meet in quote(), whose input
 * save() gives to the booking service. The static functions read no member, so they can run while
 * the state keeps changing.
 */
#include "umrah/bookings/bookings_screen_state.h"

#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/state/status_colors.h"
#include "core/text/translation.h"
#include "umrah/bookings/booking_rows.h"
#include "umrah/common/umrah_codes.h"
#include "umrah/pilgrims/pilgrim_repository.h"

namespace tesvar {

UmrahBookingsScreenState::UmrahBookingsScreenState(ContextSource contextFor) : contextFor_(std::move(contextFor)) {}

bool UmrahBookingsScreenState::mayBook() const { return contextFor_().allowed("umrah.book"); }

Rows UmrahBookingsScreenState::load(const UmrahContext& context, const UmrahBookingsQuery& query) {
    return UmrahBookingService(context).listUmrahBookings(query.departureId, query.text, query.status);
}

// The ticket is tested before the rows are touched, so a slow answer to an older filter cannot
// replace the rows of a newer one.
bool UmrahBookingsScreenState::applyLoad(LatestLoad::Ticket ticket, std::optional<Rows> rows) {
    if (!loads_.isLatest(ticket)) return false;
    if (rows) rows_ = std::move(*rows);
    ++loadsShown_;
    return true;
}

// An index past the rows, as a click may carry after a shorter reload, gives none instead of
// reading outside the vector.
std::optional<std::int64_t> UmrahBookingsScreenState::bookingIdAt(std::size_t index) const {
    if (index >= rows_.size()) return std::nullopt;
    return rows_[index].integer("id");
}

std::vector<UmrahBookingRowView> UmrahBookingsScreenState::rowViews() const {
    std::vector<UmrahBookingRowView> out;
    out.reserve(rows_.size());
    for (const Row& b : rows_) {
        // One code feeds both label and colour. With false, a code outside the vocabulary leaves
        // the chip's text empty, while statusColor still receives the code.
        const std::string status = b.text("status");
        out.push_back({b.integer("id"), bookingRowTitle(b), bookingRowSubtitle(b), formatAmount(b.number("total")),
                       bookingPaidLine(b), bookingStatusLabel(status, false), statusColor(status)});
    }
    return out;
}

std::vector<UmrahStatusChip> UmrahBookingsScreenState::chips() const {
    // The first chip is checked while status_ holds nothing. Its code is the empty string, which
    // the service's list also takes as no filter.
    std::vector<UmrahStatusChip> out = {{"", "الكل", !status_}};
    for (const UmrahCode& s : umrahBookingStatuses())
        out.push_back({std::string(s.code), std::string(s.label), status_ && *status_ == s.code});
    return out;
}

// Counts the rows held. The service returns at most 500, so a longer list also shows 500 here.
std::string UmrahBookingsScreenState::titleText() const { return tr(kTitle) + std::to_string(rows_.size()); }

UmrahQuoteFormState::UmrahQuoteFormState(ContextSource contextFor, std::optional<std::int64_t> bookingId)
    : contextFor_(std::move(contextFor)), bookingId_(bookingId) {}

std::string UmrahQuoteFormState::windowTitle() const { return bookingId_ ? "تعديل عرض السعر" : "عرض سعر جديد"; }

std::string UmrahQuoteFormState::defaultValidUntil() const { return addDaysIso(contextFor_().clock.todayDate(), 3); }

QuoteFormLoad UmrahQuoteFormState::load(const UmrahContext& context, std::optional<std::int64_t> bookingId) {
    QuoteFormLoad out;
    out.agents = UmrahRepository(context).listAgents(true);
    if (bookingId) {
        UmrahBookingService bookings(context);
        // An id that finds no booking leaves booking and pilgrims empty, and applyLoad then takes
        // just the agents, as for a new quote.
        out.booking = bookings.getUmrahBooking(*bookingId);
        if (out.booking) {
            out.pilgrims = bookings.listBookingPilgrims(*bookingId);
            // The booking's select joins no partner, so the name needs a read of its own; without
            // a partner it stays empty.
            if (const auto p = textToIntOrNull((*out.booking)["partner_id"])) out.partnerName = UmrahRepository(context).partnerName(*p);
        }
    }
    return out;
}

std::optional<QuoteFormFields> UmrahQuoteFormState::applyLoad(std::optional<QuoteFormLoad> got) {
    // Set before the failure test: loaded() tells that the opening read has answered, not that it
    // succeeded.
    loaded_ = true;
    if (!got) return std::nullopt;  // the form keeps its defaults
    agents_ = std::move(got->agents);
    if (!got->booking) return std::nullopt;
    const Row& b = *got->booking;
    partner_ = b.optionalInteger("partner_id");
    partnerName_ = got->partnerName;
    agent_ = b.optionalInteger("agent_id");
    QuoteFormFields fields;
    fields.contactName = b.text("contact_name");
    fields.contactMobile = b.text("contact_mobile");
    const double discount = b.number("discount");
    // A zero discount becomes an empty field, and typedDiscount reads an empty field as 0, so an
    // untouched form saves the same value.
    fields.discount = discount == 0 ? std::string() : realText(discount);
    fields.validUntil = b.text("quote_valid_until");
    fields.notes = b.text("notes");
    lines_.clear();
    // Takes pilgrim_id because id in these rows is the booking line's own; addPilgrim compares
    // pilgrim ids and the save writes them.
    for (const Row& p : got->pilgrims) lines_.push_back({p.integer("pilgrim_id"), p.text("name"), p.text("room")});
    // Sets the id alone. The package comes through selectDeparture, loadPackage and applyPackage,
    // and without one the summary counts a subtotal of 0.
    departure_ = b.optionalInteger("departure_id");
    return fields;
}

std::vector<std::pair<std::string, std::string>> UmrahQuoteFormState::agentItems() const {
    std::vector<std::pair<std::string, std::string>> items = {{"", tr("— مباشر —")}};
    for (const Row& a : agents_) {
        const double rate = a.number("commission_rate");
        items.emplace_back(a.text("id"), a.text("name") + " (" + realText(rate) + "%)");
    }
    return items;
}

void UmrahQuoteFormState::chooseAgent(const std::string& id) { agent_ = id.empty() ? std::nullopt : textToIntOrNull(id); }

std::optional<LatestLoad::Ticket> UmrahQuoteFormState::selectDeparture(std::optional<std::int64_t> departureId) {
    departure_ = departureId;
    // Every package read still running is overtaken, also by a cleared departure.
    const LatestLoad::Ticket ticket = packages_.begin();
    if (!departureId) {
        package_.reset();
        return std::nullopt;
    }
    // The former package stays in place until applyPackage accepts the answer to this ticket.
    return ticket;
}

std::optional<UmrahPackage> UmrahQuoteFormState::loadPackage(const UmrahContext& context, std::int64_t departureId) {
    UmrahRepository repository(context);
    if (const auto d = repository.getDepartureWithPackage(departureId)) return repository.getUmrahPackage(d->integer("package_id"));
    return std::nullopt;
}

// The two optionals mean different things. An empty outer one is a failed read and keeps the
// package shown; an empty inner one is a read that found no package and clears it.
bool UmrahQuoteFormState::applyPackage(LatestLoad::Ticket ticket, std::optional<std::optional<UmrahPackage>> got) {
    if (!packages_.isLatest(ticket) || !got) return false;
    package_ = std::move(*got);
    return true;
}

// Returns what to fill instead of storing it, since the state keeps no contact fields. A name left
// unset in the answer means the typed text stays; a field of blanks counts as empty, and clearing
// the customer fills nothing.
UmrahQuoteFormState::ContactFill UmrahQuoteFormState::setPartner(const std::optional<Row>& partner, const std::string& typedName,
                                                                 const std::string& typedMobile) {
    partner_ = partner ? partner->optionalInteger("id") : std::nullopt;
    partnerName_ = partner ? partner->text("name") : std::string();
    ContactFill fill;
    if (partner) {
        if (utf8::trim(typedName).empty()) fill.name = partner->text("name");
        if (utf8::trim(typedMobile).empty()) fill.mobile = partner->text("mobile");
    }
    return fill;
}

std::string UmrahQuoteFormState::customerText() const {
    return partner_ ? tr("العميل: ") + partnerName_ : tr("العميل في تسفار (اختياري)");
}

std::optional<Row> UmrahQuoteFormState::loadPilgrim(const UmrahContext& context, std::int64_t pilgrimId) {
    return PilgrimRepository(context).getPilgrim(pilgrimId);
}

bool UmrahQuoteFormState::addPilgrim(const Row& pilgrim) {
    const std::int64_t id = pilgrim.integer("id");
    for (const QuoteLine& line : lines_)
        if (line.pilgrimId == id) return false;  // already on the quote
    // The room is chosen from the package held now. A later package does not change it;
    // roomOptions then still lists it, offered or not.
    lines_.push_back({id, pilgrim.text("name"), firstQuoteRoom(package_)});
    return true;
}

bool UmrahQuoteFormState::removeLine(std::size_t index) {
    if (index >= lines_.size()) return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool UmrahQuoteFormState::setLineRoom(std::size_t index, const std::string& room) {
    if (index >= lines_.size()) return false;
    lines_[index].room = room;
    return true;
}

std::string UmrahQuoteFormState::linesTitle() const { return tr("المعتمرون (") + std::to_string(lines_.size()) + ")"; }

std::vector<std::pair<std::string, std::string>> UmrahQuoteFormState::roomOptions(std::size_t index) const {
    if (index >= lines_.size()) return {};
    return quoteRoomOptions(package_, lines_[index].room);
}

std::string UmrahQuoteFormState::summaryText(const std::string& typedDiscountText) const {
    // Each price is turned into halalas before it is added, as the save does, so both reach the
    // same subtotal: 1000.50 and 2000.25 give 100050 + 200025 = 300075, shown from 3000.75.
    Halalas subtotal = 0;
    if (package_)
        for (const QuoteLine& line : lines_) subtotal += toHalalas(package_->price(line.room));
    return quoteSummaryLine(fromHalalas(subtotal), typedDiscount(typedDiscountText), package_ ? package_->vatRate() : 0);
}

// Tests the departure alone; an empty list of pilgrims, an unpriced room or too large a discount
// is refused by saveUmrahQuote.
std::variant<std::string, UmrahQuoteInput> UmrahQuoteFormState::quote(const QuoteFormInput& typed) const {
    if (!departure_) return tr(kChooseDeparture);
    UmrahQuoteInput in;
    in.bookingId = bookingId_;
    in.departureId = *departure_;
    in.partnerId = partner_;
    in.agentId = agent_;
    in.contactName = typed.contactName;
    in.contactMobile = typed.contactMobile;
    const std::string valid(utf8::trim(typed.validUntil));
    // A blank date stays unset, and the save then writes null.
    if (!valid.empty()) in.validUntil = valid;
    in.discount = typedDiscount(typed.discount);
    in.notes = typed.notes;
    for (const QuoteLine& line : lines_) in.pilgrims.emplace_back(line.pilgrimId, line.room);
    return in;
}

std::int64_t UmrahQuoteFormState::save(const UmrahContext& context, const UmrahQuoteInput& input) {
    return UmrahBookingService(context).saveUmrahQuote(input);
}

}  // namespace tesvar
