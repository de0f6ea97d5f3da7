/*
 * Carries a booking from quote through confirmation and payment to cancellation, and makes the
 * trade and ledger documents each step needs. Saving prices the lines, confirming turns them into
 * a sale invoice, a payment posts a receipt voucher against that invoice, and cancelling makes a
 * return and cancels the visas. These four actions test the user's right first, then check and
 * write inside one transaction, so a refusal leaves the booking as it was. Audit entries and the
 * e-invoice hand-over follow the commit. The status column steers it all: quotes can be edited,
 * and confirmed and completed bookings take seats and payments.
 */
#include "umrah/bookings/umrah_booking_service.h"

#include <algorithm>
#include <map>

#include "accounting/journals/journal_service.h"
#include "accounting/ledger/account_service.h"
#include "accounting/posting/trade_document.h"
#include "accounting/vouchers/invoice_settlement.h"
#include "company/messaging/whatsapp_outbox.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "einvoice/queue/zatca_queue.h"
#include "trade/documents/document_service.h"
#include "trade/documents/einvoice_handover.h"
#include "umrah/common/umrah_codes.h"
#include "umrah/setup/umrah_repository.h"
#include "umrah/setup/umrah_setup_service.h"
#include "umrah/visas/umrah_visa_service.h"

namespace tesvar {

namespace {

// Kept apart from the joins so that a query can add its own columns in between: the list adds the
// pilgrim count, the single read the departure's status.
constexpr std::string_view kBookingSelect =
    "SELECT b.*, d.code AS departure_code, d.depart_date AS depart_date, d.return_date AS return_date, "
    "p.name AS package_name, a.name AS agent_name";
// Departure and package are inner joins, so a booking shows up only while both rows exist. The
// agent is a left join, which keeps direct bookings, with a null agent_name.
constexpr std::string_view kBookingJoins =
    " FROM umr_bookings b JOIN umr_departures d ON d.id = b.departure_id JOIN umr_packages p ON p.id = d.package_id "
    "LEFT JOIN umr_agents a ON a.id = b.agent_id";

// Blank text is stored as null, so a column has one form for "not given".
Value textOrNone(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    return t.empty() ? Value() : Value(std::string(t));
}

// Zero counts as no id, so no reference column receives a 0. optionalId applies the same rule when
// reading.
Value idOrNone(std::optional<std::int64_t> id) { return id && *id != 0 ? Value(*id) : Value(); }

std::optional<std::int64_t> optionalId(const Value& value) {
    const std::int64_t id = toIntOrZero(value);
    return id != 0 ? std::optional<std::int64_t>(id) : std::nullopt;
}

// An unknown code is returned as it is, so a message or an invoice line still names the room.
std::string roomLabel(std::string_view code) {
    const std::string label = umrahLabel(umrahRoomTypes(), code);
    return label.empty() ? std::string(code) : label;
}

// The document and voucher services run on behalf of the booking action, which has tested its own right: a
// booking clerk needs no right over the whole sales book or the vouchers for the documents a booking makes.
LedgerContext ledgerFor(const UmrahContext& context, std::set<std::string, std::less<>> keys) {
    LedgerContext ledger;
    // Copies the entries into a settings object of the ledger's own. The context's settings
    // pointer must not be null here.
    ledger.settings = std::make_shared<LedgerSettings>(context.settings->begin(), context.settings->end());
    // Answers from the given keys alone and does not ask the user's rights, so the caller must
    // have tested its own right before it uses this context.
    ledger.hasPermission = [keys = std::move(keys)](std::string_view key) { return keys.contains(key); };
    ledger.audit = context.audit;
    return ledger;
}

InventoryContext documentsFor(const UmrahContext& context) {
    InventoryContext inventory;
    inventory.ledger = ledgerFor(context, {"inv.sale.edit", "inv.sale_return", "items.edit", "accounts.edit"});
    return inventory;
}

// Saves the document inside the running transaction; the number it drew goes back when the booking's
// transaction fails later, so the next document gets it.
struct DrawnNumbers {
    // A reference, so the document service must outlive this object; both users declare the
    // service just before it. Each entry in drawn is a document kind with its number.
    DocumentService& documents;
    std::vector<std::pair<std::string, std::string>> drawn;
    void giveBack() noexcept {
        for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
            // A failure to give a number back is swallowed: this runs inside a catch block, and
            // the error that stopped the booking is the one to be rethrown.
            try {
                documents.numbering().giveBackDocumentNumber(it->first, it->second);
            } catch (...) {
            }
        }
    }
};

}  // namespace

std::string umrahSeatsMessage(std::int64_t capacity, std::int64_t booked) {
    // The free seats are held at 0 for a departure booked beyond its capacity: capacity 40 with 43
    // booked reads 0 of 40, not -3.
    return "لا مقاعد كافية — المتاح " + std::to_string(std::max<std::int64_t>(0, capacity - booked)) + " من " +
           std::to_string(capacity);
}

// Works from its arguments alone, without database or clock. The issues come in a fixed order, and
// a missing passport number hides the expiry checks, since there is no passport to judge.
std::vector<std::string> pilgrimReadinessIssues(const Row& pilgrim, const std::set<std::string>& documentKinds,
                                                std::string_view returnDate, std::string_view today) {
    std::vector<std::string> issues;
    const std::string passport(utf8::trim(pilgrim.text("passport_no")));
    const std::string expiry(utf8::trim(pilgrim.text("passport_expiry")));
    if (passport.empty()) {
        issues.emplace_back("لا رقم جواز");
    } else if (expiry.empty()) {
        issues.emplace_back("تاريخ انتهاء الجواز غير مكتوب");
    } else {
        // The trip's return date is the base when its first ten characters are a date, so a time
        // behind it does no harm; otherwise today is used.
        const std::string base = parseIsoDateTime(returnDate.substr(0, std::min<std::size_t>(10, returnDate.size())))
                                     ? std::string(returnDate.substr(0, 10))
                                     : std::string(today);
        const std::string limit = addDaysIso(base, 180);
        // Compares texts, which works because ISO dates sort in date order. A return on 2025-01-01
        // gives the limit 2025-06-30: a passport expiring that day passes, one expiring on
        // 2025-06-29 is noted.
        if (expiry < limit) issues.push_back("الجواز ينتهي " + expiry + " — أقل من ستة أشهر بعد العودة");
    }
    const std::string birth = pilgrim.text("birth_date");
    // The age matters just for a pilgrim without a mahram. A birth date that cannot be read gives
    // no note.
    if (pilgrim["mahram_id"].isNull()) {
        if (const auto born = parseIsoDateTime(birth.substr(0, std::min<std::size_t>(10, birth.size())))) {
            if (const auto now = parseIsoDateTime(today)) {
                const auto days = daysFromCivil(now->year, now->month, now->day) -
                                  daysFromCivil(born->year, born->month, born->day);
                // Age is days divided by the mean year, so the bound lies between 6574 and 6575
                // days: 6574 / 365.25 = 17.9986 is still noted, 6575 is not.
                if (static_cast<double>(days) / 365.25 < 18) issues.emplace_back("قاصر بلا محرم أو ولي");
            }
        }
    }
    if (!documentKinds.contains("passport")) issues.emplace_back("صورة الجواز لم تُستلم");
    if (!documentKinds.contains("photo")) issues.emplace_back("الصورة الشخصية لم تُستلم");
    return issues;
}

// context_ must stay declared before db_: members are initialised in declaration order, and the
// gateway is taken from the context already moved in. A null queue is allowed and means that
// nothing is handed over.
UmrahBookingService::UmrahBookingService(UmrahContext context, EInvoiceQueue* einvoiceQueue)
    : context_(std::move(context)), db_(requireUmrahGateway(context_)), queue_(einvoiceQueue) {}

Rows UmrahBookingService::listUmrahBookings(std::optional<std::int64_t> departureId, std::string_view search,
                                            std::optional<std::string> status) {
    // The always true condition lets each filter append its own AND. Each one adds its argument
    // together with its placeholder, so the two orders agree.
    std::string sql = std::string(kBookingSelect) +
                      ", (SELECT COUNT(*) FROM umr_booking_pilgrims bp WHERE bp.booking_id = b.id) AS pilgrims" +
                      std::string(kBookingJoins) + " WHERE 1 = 1";
    Args args;
    if (departureId) {
        sql += " AND b.departure_id = ?";
        args.emplace_back(*departureId);
    }
    // An empty status filters nothing, like none at all; the list's first chip carries that code.
    if (status && !status->empty()) {
        sql += " AND b.status = ?";
        args.emplace_back(*status);
    }
    const std::string text(utf8::trim(search));
    if (!text.empty()) {
        sql += " AND (b.booking_no LIKE ? OR b.contact_name LIKE ? OR b.contact_mobile LIKE ?)";
        // The search matches anywhere in the text and is bound three times, once for each searched
        // column.
        const std::string pattern = "%" + text + "%";
        args.insert(args.end(), {pattern, pattern, pattern});
    }
    // Newest bookings first, so the limit cuts off the oldest ones.
    sql += " ORDER BY b.id DESC LIMIT 500";
    return db_.query(sql, args);
}

std::optional<Row> UmrahBookingService::getUmrahBooking(std::int64_t bookingId) {
    // The departure's status is read along because confirmUmrahBooking refuses a departure that is
    // not open.
    Rows rows = db_.query(std::string(kBookingSelect) + ", d.status AS departure_status" + std::string(kBookingJoins) +
                              " WHERE b.id = ?",
                          {bookingId});
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// In these rows id is the booking line's and pilgrim_id the person's. docs joins the kinds of the
// pilgrim's documents with commas and is null without documents. Ordering by line id keeps the
// order in which the quote's save inserted them.
Rows UmrahBookingService::listBookingPilgrims(std::int64_t bookingId) {
    return db_.query(
        "SELECT bp.*, p.name AS name, p.name_en AS name_en, p.file_no AS file_no, p.passport_no AS passport_no, "
        "p.passport_expiry AS passport_expiry, p.mobile AS mobile, p.gender AS gender, p.birth_date AS birth_date, "
        "p.mahram_id AS mahram_id, (SELECT GROUP_CONCAT(kind, ',') FROM umr_documents WHERE pilgrim_id = p.id) AS docs "
        "FROM umr_booking_pilgrims bp JOIN umr_pilgrims p ON p.id = bp.pilgrim_id WHERE bp.booking_id = ? "
        "ORDER BY bp.id",
        {bookingId});
}

Rows UmrahBookingService::listBookingPayments(std::int64_t bookingId) {
    return db_.query("SELECT * FROM umr_payments WHERE booking_id = ? ORDER BY id", {bookingId});
}

// Gives one note per pilgrim with issues and none for a ready one; an unknown booking also gives
// an empty list. The notes inform the user: confirmUmrahBooking does not read them and refuses
// nothing because of them.
std::vector<UmrahReadinessNote> UmrahBookingService::bookingReadinessNotes(std::int64_t bookingId) {
    std::vector<UmrahReadinessNote> notes;
    const auto booking = getUmrahBooking(bookingId);
    if (!booking) return notes;
    const Rows rows = listBookingPilgrims(bookingId);
    std::map<std::string, int> names;
    for (const Row& r : rows) ++names[r.text("name")];
    const std::string today = context_.clock.todayDate();
    for (const Row& r : rows) {
        std::set<std::string> kinds;
        const std::string docs = r.text("docs");
        // Splits the kinds at the commas. For "passport,photo" the first round takes characters 0
        // to 7, the second starts at 9 and ends at the size, 14, and start = 15 stops the loop. An
        // empty text runs one round, whose empty piece is skipped.
        for (std::size_t start = 0; start <= docs.size();) {
            const std::size_t end = std::min(docs.find(',', start), docs.size());
            if (const auto kind = utf8::trim(std::string_view(docs).substr(start, end - start)); !kind.empty())
                kinds.emplace(kind);
            start = end + 1;
        }
        auto issues = pilgrimReadinessIssues(r, kinds, booking->text("return_date"), today);
        if (issues.empty()) continue;
        std::string label = r.text("name");
        // Two pilgrims of the same name are told apart by file number. The count is looked up
        // while label is still the bare name, the key it was counted under.
        if (names[label] > 1) label += " (" + r.text("file_no") + ")";
        // The id in the note is the booking line's, not the pilgrim's.
        notes.push_back({r["id"].intValue(), std::move(label), std::move(issues)});
    }
    return notes;
}

// Checks, prices and writes a new or edited quote in one transaction. The prices come from the
// departure's package, not from the caller, who gives just pilgrims, rooms and the discount.
std::int64_t UmrahBookingService::saveUmrahQuote(const UmrahQuoteInput& in) {
    context_.requireRight("umrah.book");
    UmrahRepository repository(context_);
    const std::int64_t id = db_.transaction([&] {
        if (in.bookingId) {
            // Read inside the transaction that rewrites the booking. A missing booking gives no
            // status and is refused with the same message as a confirmed one.
            const auto status = queryScalar(db_, "SELECT status FROM umr_bookings WHERE id = ?", {*in.bookingId});
            if (!status || status->isNull() || status->toText() != "quote")
                throw UmrahError("لا يُعدَّل إلا عرض السعر — ألغِ الحجز المؤكد بدل تعديله");
        }
        const auto departure = repository.getDepartureWithPackage(in.departureId);
        if (!departure) throw UmrahError("الرحلة غير موجودة");
        if (departure->text("status") != "open") throw UmrahError("الرحلة ليست مفتوحة للحجز");
        if (in.pilgrims.empty()) throw UmrahError("أضف معتمراً واحداً على الأقل");
        std::set<std::int64_t> seen;
        for (const auto& line : in.pilgrims)
            if (!seen.insert(line.first).second) throw UmrahError("معتمر مكرر في الحجز");
        const auto package = repository.getUmrahPackage(departure->integer("package_id"));
        if (!package) throw UmrahError("الرحلة غير موجودة");
        std::vector<double> prices;
        Halalas subtotal = 0;  // the prices as each line shows them, summed in halalas
        for (const auto& [pilgrim, room] : in.pilgrims) {
            if (!umrahHasCode(umrahRoomTypes(), room)) throw UmrahError("نوع غرفة غير معروف");
            const double price = package->price(room);
            // Written as a negation so that NaN is refused together with 0 and negative prices.
            if (!(price > 0)) throw UmrahError("لا سعر لغرفة " + roomLabel(room) + " في الباقة");
            prices.push_back(price);
            subtotal += toHalalas(price);
        }
        const double discount = in.discount;
        // The negated test also catches NaN. A discount equal to the subtotal is allowed and
        // leaves a total of 0.
        if (!(discount >= 0) || discount > fromHalalas(subtotal)) throw UmrahError("الحسم أكبر من المبلغ");
        // Stays 0 for a direct booking, and also when the agent's row is not found.
        double rate = 0;
        if (in.agentId)
            if (const auto r = queryScalar(db_, "SELECT commission_rate FROM umr_agents WHERE id = ?", {*in.agentId}))
                rate = toDoubleOrZero(*r);
        // VAT and commission are both taken on the amount after the discount. Lines of 1000 and
        // 1500 less 100 leave 240000 halalas; at 15 percent the VAT is 36000 and the total 276000,
        // stored as 2760.00. An agent at 5 percent earns 120.00, which is stored beside the total
        // and not taken off it.
        const Halalas taxable = subtotal - toHalalas(discount);
        const double commission = fromHalalas(percentOfHalalas(taxable, rate));
        const double vat = fromHalalas(percentOfHalalas(taxable, package->vatRate()));
        // The contact falls back from the typed name to the partner's and then to the first
        // pilgrim's. The list searches this name, and invoicePartner gives it to a customer it has
        // to create.
        std::string contact(utf8::trim(in.contactName));
        if (contact.empty() && in.partnerId)
            if (const auto n = queryScalar(db_, "SELECT name FROM partners WHERE id = ?", {*in.partnerId}); n && !n->isNull())
                contact = n->toText();
        if (contact.empty())
            if (const auto n = queryScalar(db_, "SELECT name FROM umr_pilgrims WHERE id = ?", {in.pilgrims.front().first});
                n && !n->isNull())
                contact = n->toText();

        UmrahRow values = {
            {"departure_id", in.departureId},
            {"partner_id", idOrNone(in.partnerId)},
            {"agent_id", idOrNone(in.agentId)},
            {"lead_id", Value()},
            {"contact_name", contact},
            {"contact_mobile", textOrNone(in.contactMobile)},
            {"quote_valid_until", in.validUntil ? Value(*in.validUntil) : Value()},
            {"subtotal", fromHalalas(subtotal)},
            {"discount", roundToHalalas(discount)},
            {"commission", commission},
            {"vat", vat},
            {"total", fromHalalas(taxable + toHalalas(vat))},
            {"notes", textOrNone(in.notes)},
        };
        std::int64_t bookingId = 0;
        if (in.bookingId) {
            bookingId = *in.bookingId;
            saveUmrahRow(db_, "umr_bookings", bookingId, values);
            // An edit replaces the lines with new rows instead of matching them, so what the old
            // rows held beyond pilgrim, room and price is gone. Status, number, creation time and
            // user stay, as values leaves them out.
            db_.execute("DELETE FROM umr_booking_pilgrims WHERE booking_id = ?", {bookingId});
        } else {
            values.emplace_back("status", "quote");
            values.emplace_back("created_at", context_.clock.nowSeconds());
            values.emplace_back("user_id", idOrNone(context_.userId));
            bookingId = saveUmrahRow(db_, "umr_bookings", std::nullopt, values);
            // The number is made from the row's id, so the row must be inserted first. Both
            // statements share the transaction, so a failure in between leaves no booking without
            // its number.
            db_.execute("UPDATE umr_bookings SET booking_no = ? WHERE id = ?", {bookingNumber(bookingId), bookingId});
        }
        // prices[i] belongs to pilgrims[i], since the loop above pushed one price per line. The
        // price is stored with the line, and the invoice later uses it even if the package's
        // prices have changed.
        for (std::size_t i = 0; i < in.pilgrims.size(); ++i)
            db_.execute("INSERT INTO umr_booking_pilgrims (booking_id, pilgrim_id, room, price) VALUES (?, ?, ?, ?)",
                        {bookingId, in.pilgrims[i].first, in.pilgrims[i].second, prices[i]});
        return bookingId;
    });
    // Written after the transaction has returned, so a refused save leaves no entry.
    context_.writeAudit(in.bookingId ? "update" : "create", "umr_bookings", id);
    return id;
}

// Finds who is billed, in this order: the booking's partner, the agent's partner, a customer with
// the contact's mobile, else a new customer. billedToAgent becomes true in the second case alone,
// and confirmUmrahBooking then takes the commission off the invoice.
std::int64_t UmrahBookingService::invoicePartner(const Row& booking, bool& billedToAgent) {
    billedToAgent = false;
    if (const auto partner = optionalId(booking["partner_id"])) return *partner;
    if (const auto agent = optionalId(booking["agent_id"])) {
        if (const auto p = queryScalar(db_, "SELECT partner_id FROM umr_agents WHERE id = ?", {*agent}))
            if (const auto id = optionalId(*p)) {
                billedToAgent = true;
                return *id;
            }
    }
    // The same contact booking again is the same customer: a customer whose mobile is the contact's in the
    // international form is reused, so one family's bookings meet on one account.
    const std::string mobile(utf8::trim(booking.text("contact_mobile")));
    if (!mobile.empty()) {
        const std::string wanted = normalizeMobileIntl(mobile);
        // A mobile that normalises to nothing is not searched for: it would equal any partner's
        // number that normalises to nothing as well.
        if (!wanted.empty()) {
            // Stored numbers are compared in code because both sides need normalising first. With
            // several matches the lowest id wins, so repeated bookings settle on the same
            // customer.
            for (const Row& r : db_.query("SELECT id, mobile, phone FROM partners WHERE kind IN ('customer', 'both') "
                                          "AND (mobile IS NOT NULL OR phone IS NOT NULL) ORDER BY id")) {
                if ((!r["mobile"].isNull() && normalizeMobileIntl(r.text("mobile")) == wanted) ||
                    (!r["phone"].isNull() && normalizeMobileIntl(r.text("phone")) == wanted))
                    return r["id"].intValue();
            }
        }
    }
    Partner partner;
    partner.name = booking.text("contact_name");
    partner.kind = "customer";
    if (!mobile.empty()) partner.mobile = mobile;
    partner.notes = "من حجوزات العمرة";
    // The customer is saved through the accounts service rather than by a plain insert;
    // takeUmrahPayment refuses a partner without an account.
    return PartnerAccounts(&db_, ledgerFor(context_, {"accounts.edit"})).savePartner(partner);
}

// Lets no failure out: the document is already committed when this runs, so an error becomes a
// warning beside its id. Without a queue the result carries no warning.
UmrahHandOver UmrahBookingService::handOver(std::int64_t documentId, std::string_view kind) {
    UmrahHandOver result{documentId, std::nullopt};
    if (!queue_) return result;
    try {
        // The company's queue keeps its failures to itself on the plain hand-over; asked with the kind, it
        // says what failed, and the desk must learn that the document was not prepared.
        if (auto* zatca = dynamic_cast<ZatcaQueue*>(queue_)) {
            if (zatca->queueZatcaSubmission(documentId, kind).failure) result.warning = std::string(kUmrahEInvoiceWarning);
        } else {
            // Other queues are not told the kind, and with them only an exception leads to the
            // warning.
            queue_->queueZatcaSubmission(documentId);
        }
    } catch (...) {
        result.warning = std::string(kUmrahEInvoiceWarning);
    }
    return result;
}

// Turns a quote into a credit sale invoice and marks the booking confirmed, both in one
// transaction. The checks sit in a lambda because the data server's path needs them twice.
UmrahHandOver UmrahBookingService::confirmUmrahBooking(std::int64_t bookingId) {
    context_.requireRight("umrah.book");
    UmrahRepository repository(context_);
    UmrahSetupService setup(context_);
    DocumentService documents(&db_, documentsFor(context_));
    DrawnNumbers drawn{documents, {}};
    // The booking's state, seats and double booking, read inside the transaction that relies on them.
    auto checkConfirmable = [&] {
        const auto booking = getUmrahBooking(bookingId);
        if (!booking) throw UmrahError("الحجز غير موجود");
        if (booking->text("status") != "quote") throw UmrahError("الحجز ليس عرض سعر");
        if (booking->text("departure_status") != "open") throw UmrahError("الرحلة ليست مفتوحة للحجز");
        const std::int64_t departureId = booking->integer("departure_id");
        const auto departure = repository.getDepartureWithPackage(departureId);
        if (!departure) throw UmrahError("الرحلة غير موجودة");
        const Rows pilgrims = listBookingPilgrims(bookingId);

        const std::int64_t capacity = departure->integer("capacity");
        // A capacity of 0 or less means no seat limit.
        if (capacity > 0) {
            const std::int64_t booked = queryInt(
                db_,
                "SELECT COUNT(*) FROM umr_booking_pilgrims bp JOIN umr_bookings b ON b.id = bp.booking_id "
                "WHERE b.departure_id = ? AND b.status IN ('confirmed', 'completed')",
                {departureId});
            // Quotes hold no seats; confirmed and completed bookings do. With capacity 40 and 38
            // booked, two pilgrims still fit (40 < 40 is false), while three are refused with 2 of
            // 40 available.
            if (capacity < booked + static_cast<std::int64_t>(pilgrims.size()))
                throw UmrahError(umrahSeatsMessage(capacity, booked));
        }
        // Looks for a pilgrim of this booking who already travels on the same departure under
        // another confirmed or completed booking. One name is enough for the message, hence the
        // limit.
        const Rows twice = db_.query(
            "SELECT p.name FROM umr_booking_pilgrims bp JOIN umr_bookings b ON b.id = bp.booking_id "
            "JOIN umr_pilgrims p ON p.id = bp.pilgrim_id WHERE b.departure_id = ? AND b.id <> ? "
            "AND b.status IN ('confirmed', 'completed') AND bp.pilgrim_id IN "
            "(SELECT pilgrim_id FROM umr_booking_pilgrims WHERE booking_id = ?) ORDER BY bp.id LIMIT 1",
            {departureId, bookingId, bookingId});
        if (!twice.empty()) throw UmrahError(twice.front().text("name") + " محجوز في هذه الرحلة بحجز آخر");

        return std::tuple{*booking, *departure, pilgrims};
    };
    // Through the data server the document service's reference check does not find an item or customer made
    // in the same commit, so there they are made first, in a commit of their own (the item once per company;
    // the customer is found again by mobile on a retry).
    std::optional<std::pair<std::int64_t, bool>> prepared;
    if (db_.isRemote()) {
        setup.ensureUmrahItem("UMR-PKG");
        prepared = db_.transaction([&] {
            // The checks run before the customer is made, so a booking that is refused here
            // creates none.
            const auto checked = checkConfirmable();
            bool agent = false;
            const std::int64_t partner = invoicePartner(std::get<0>(checked), agent);
            return std::pair{partner, agent};
        });
    }
    std::int64_t invoiceId = 0;
    try {
        invoiceId = db_.transaction([&] {
            // Checked again even after the preparing commit: another booking may have taken the
            // seats or a pilgrim between the two transactions.
            const auto [booking, departure, pilgrims] = checkConfirmable();
            bool billedToAgent = prepared ? prepared->second : false;
            // Without the preparation the customer is found or made here, inside the invoice's
            // transaction, so a failed confirmation rolls a new customer back as well.
            const std::int64_t partnerId = prepared ? prepared->first : invoicePartner(booking, billedToAgent);
            const auto package = repository.getUmrahPackage(departure.integer("package_id"));
            if (!package) throw UmrahError("الرحلة غير موجودة");
            const std::int64_t item = setup.ensureUmrahItem("UMR-PKG");
            const std::int64_t warehouse = setup.defaultUmrahWarehouse();

            TradeDocument invoice;
            invoice.kind = "sale";
            invoice.doc_date = context_.clock.todayDate();
            invoice.partner_id = partnerId;
            invoice.warehouse_id = warehouse;
            invoice.cost_center_id = optionalId(departure["cost_center_id"]);
            // A credit sale with nothing paid leaves the whole amount open on the customer;
            // takeUmrahPayment collects it later.
            invoice.payment_method = "credit";
            invoice.paid_amount = 0;
            // When the agent is the one billed, the commission is given as a further discount: a
            // discount of 100 and a commission of 120 make 220. For any other customer just the
            // quote's discount counts.
            invoice.discount_value = roundToHalalas(booking.number("discount") +
                                                    (billedToAgent ? booking.number("commission") : 0.0));
            invoice.notes = "حجز " + booking.text("booking_no") + " — " + package->name() + " — رحلة " +
                            departure.text("code") + " (" + departure.text("depart_date") + ")";
            for (const Row& bp : pilgrims) {
                DocumentLine line;
                line.item_id = item;
                line.item_name = package->name() + " — " + bp.text("name") + " (" + roomLabel(bp.text("room")) + ")";
                line.qty = 1;
                line.unit_name = "معتمر";
                line.unit_factor = 1;
                // The price is the one stored with the quote's line, while the VAT rate on the
                // next line is the package's at the time of confirming.
                line.price = bp.number("price");
                line.tax_rate = package->vatRate();
                invoice.lines.push_back(std::move(line));
            }
            const std::int64_t id = documents.saveTradeDocument(invoice, context_.userId);
            // Noted as soon as the save has returned, so a failure in the steps below can still
            // give the number back.
            drawn.drawn.emplace_back(invoice.kind, invoice.doc_no);

            // The invoice's own figures; through the data server the row is not readable before the commit,
            // and the saved document gives the same totals.
            const Rows saved = db_.query("SELECT net_total, tax_value FROM invoices WHERE id = ?", {id});
            const Value vat = saved.empty() ? Value(documentVatTotal(invoice)) : saved.front()["tax_value"];
            const Value total = saved.empty() ? Value(documentNetTotal(invoice)) : saved.front()["net_total"];
            // The invoice's VAT and total replace the quote's, since a commission taken off makes
            // them differ. takeUmrahPayment measures what remains against this total.
            db_.execute(
                "UPDATE umr_bookings SET status = 'confirmed', partner_id = ?, invoice_id = ?, confirmed_at = ?, "
                "vat = ?, total = ? WHERE id = ?",
                {partnerId, id, context_.clock.nowSeconds(), vat, total, bookingId});
            // A booking that came from a lead moves the lead on too. COALESCE keeps a partner the
            // lead already has.
            if (const auto lead = optionalId(booking["lead_id"]))
                db_.execute("UPDATE leads SET partner_id = COALESCE(partner_id, ?), stage = 'visited', status = 'booked' "
                            "WHERE id = ?",
                            {partnerId, *lead});
            return id;
        });
    } catch (...) {
        // The transaction has been left by now, so the number goes back outside it; the rethrow
        // then shows the user the first error.
        drawn.giveBack();
        throw;
    }
    context_.writeAudit("confirm", "umr_bookings", bookingId, "invoice " + std::to_string(invoiceId));
    // Runs after the commit, so a failed hand-over cannot undo the confirmation; it comes back as
    // a warning.
    return handOver(invoiceId, "sale");
}

// Posts the voucher, records the payment, raises the booking's paid sum and settles the invoice in
// one transaction, so these four agree or none is kept. Returns the voucher's id.
std::int64_t UmrahBookingService::takeUmrahPayment(std::int64_t bookingId, std::string_view method, double amount) {
    context_.requireRight("umrah.collect");
    const std::int64_t voucher = db_.transaction([&] {
        const auto booking = getUmrahBooking(bookingId);
        if (!booking) throw UmrahError("الحجز غير موجود");
        const std::string status = booking->text("status");
        // A completed booking can still be paid, as money may remain open after the return.
        if (status != "confirmed" && status != "completed") throw UmrahError("أكّد الحجز قبل قبض دفعاته");
        // What is booked is the amount in halalas: a fraction that rounds to nothing would book a 0.00 voucher.
        const double rounded = roundToHalalas(amount);
        if (!(rounded > 0)) throw UmrahError("المبلغ يجب أن يكون أكبر من صفر");
        // Total and paid are read in the transaction that raises paid further down, so the limit
        // reflects the payments booked before it.
        const double remaining = booking->number("total") - booking->number("paid");
        if (exceedsAmount(amount, remaining)) throw UmrahError("المبلغ أكبر من المتبقي " + formatAmount(remaining));
        if (method != "cash" && method != "card" && method != "bank") throw UmrahError("طريقة دفع غير معروفة");

        const auto partnerId = optionalId((*booking)["partner_id"]);
        const auto account =
            partnerId ? queryScalar(db_, "SELECT account_id FROM partners WHERE id = ?", {*partnerId}) : std::nullopt;
        // Three cases end here: a booking without a partner, a partner whose row is not found, and
        // one whose account is null or 0.
        if (!account || !optionalId(*account)) throw UmrahError("لا حساب للجهة في تسفار — افتح بطاقتها");
        LedgerContext ledger = ledgerFor(context_, {"vouchers.edit"});
        AccountService accounts(&db_, ledger);
        std::optional<Account> box;
        // Cash goes to the default cash account, or to the account under the configured code when
        // there is none. Card and bank both go to the configured bank account.
        if (method == "cash") {
            box = accounts.defaultCashAccount();
            if (!box) box = accounts.findAccountByCode(ledger.settingOr("acc.cash", "1311"));
        } else {
            box = accounts.findAccountByCode(ledger.settingOr("acc.bank", "1321"));
        }
        if (!box || !box->id || *box->id == 0) throw UmrahError("حساب الصندوق/المصرف غير معرّف");

        JournalService journals(&db_, ledger);
        // The voucher is posted first because the payment row and the invoice link below need its
        // id.
        const std::int64_t id =
            journals.postCashVoucher(*box->id, context_.clock.todayDate(), "دفعة حجز عمرة " + booking->text("booking_no"),
                                     true, partnerId, rounded, toIntOrZero(*account), context_.userId);
        db_.execute("INSERT INTO umr_payments (booking_id, amount, method, voucher_id, at, user_id) VALUES (?, ?, ?, ?, ?, ?)",
                    {bookingId, rounded, std::string(method), id, context_.clock.nowSeconds(), idOrNone(context_.userId)});
        // Adds to the stored value in the statement itself instead of writing back a sum worked
        // out from the row read earlier.
        db_.execute("UPDATE umr_bookings SET paid = paid + ? WHERE id = ?", {rounded, bookingId});
        // The payment pays the booking's invoice, as a receipt voucher settles a sale: the invoice reads paid
        // and offers no second collection.
        if (const auto invoiceId = optionalId((*booking)["invoice_id"]))
            linkReceiptToInvoice(db_, id, *invoiceId, rounded, context_.clock.todayDate());
        return id;
    });
    context_.writeAudit("payment", "umr_bookings", bookingId, "voucher " + std::to_string(voucher));
    return voucher;
}

// Undoes a booking by a return of its invoice, not by deleting anything. A quote has no invoice,
// so just its visas and its status change. A completed booking is refused.
UmrahHandOver UmrahBookingService::cancelUmrahBooking(std::int64_t bookingId, std::string_view reasonText) {
    context_.requireRight("umrah.book");
    const std::string reason(utf8::trim(reasonText));
    if (reason.empty()) throw UmrahError("اكتب سبب الإلغاء");
    DocumentService documents(&db_, documentsFor(context_));
    DrawnNumbers drawn{documents, {}};
    // Set at the end of the transaction's work. It stays false for a booking already cancelled, so
    // a second cancel is no error and writes no second audit entry.
    bool changed = false;
    std::optional<std::int64_t> returnId;
    try {
        db_.transaction([&] {
            const auto booking = getUmrahBooking(bookingId);
            if (!booking) throw UmrahError("الحجز غير موجود");
            const std::string status = booking->text("status");
            // Leaves the lambda alone; the code after the transaction still runs and looks at
            // changed.
            if (status == "cancelled") return;
            if (status == "completed") throw UmrahError("الحجز منتهٍ — عادت رحلته");
            if (const auto invoiceId = optionalId((*booking)["invoice_id"])) {
                const auto invoice = documents.loadTradeDocument(*invoiceId);
                // An invoice that is already cancelled needs no return, and the booking is then
                // cancelled without one.
                if (invoice && invoice->status != "cancelled") {
                    TradeDocument back;
                    back.kind = "sale_return";
                    back.doc_date = context_.clock.todayDate();
                    back.partner_id = invoice->partner_id;
                    back.warehouse_id = invoice->warehouse_id;
                    back.cost_center_id = invoice->cost_center_id;
                    // Figures are copied from the invoice, not the booking: its discount may
                    // include the agent's commission, and the return has to reverse the same
                    // amounts.
                    back.discount_value = invoice->discount_value;
                    back.source_doc_id = *invoiceId;
                    // Credit with nothing paid: the return goes against the customer's account.
                    // Money already collected is not paid out here, and the booking's paid sum
                    // stays as it is.
                    back.payment_method = "credit";
                    back.paid_amount = 0;
                    back.reason = reason;
                    back.notes = "إلغاء حجز " + booking->text("booking_no") + " — " + reason;
                    for (const DocumentLine& l : invoice->lines) {
                        DocumentLine line;
                        line.item_id = l.item_id;
                        line.item_code = l.item_code;
                        line.item_name = l.item_name;
                        line.qty = l.qty;
                        line.unit_name = l.unit_name;
                        line.price = l.price;
                        line.tax_rate = l.tax_rate;
                        back.lines.push_back(std::move(line));
                    }
                    returnId = documents.saveTradeDocument(back, context_.userId);
                    drawn.drawn.emplace_back(back.kind, back.doc_no);
                }
            }
            UmrahVisaService visas(context_);
            for (const Row& bp : db_.query("SELECT id, visa_status FROM umr_booking_pilgrims WHERE booking_id = ? ORDER BY id",
                                           {bookingId})) {
                const std::string visa = bp.text("visa_status");
                // A used visa keeps its status and a cancelled one needs no change. The others are
                // cancelled in the system's name, inside the same transaction as the return.
                if (visa == "used" || visa == "cancelled") continue;
                visas.setVisaStatus(bp["id"].intValue(), "cancelled", std::nullopt, std::string("إلغاء الحجز"),
                                    UmrahActor::system);
            }
            db_.execute("UPDATE umr_bookings SET status = 'cancelled', cancel_reason = ? WHERE id = ?", {reason, bookingId});
            changed = true;
        });
    } catch (...) {
        // As in the confirmation, the return's number goes back once the transaction has failed,
        // and the error goes on to the caller.
        drawn.giveBack();
        throw;
    }
    if (!changed) return {};
    context_.writeAudit("cancel", "umr_bookings", bookingId);
    // A booking without an invoice made no return, so there is no document to hand over.
    if (!returnId) return {};
    return handOver(*returnId, "sale_return");
}

// Needs the operations right, not the booking right. All four columns are written, and a blank
// text clears its column, so the caller must pass the values to keep along with the changed ones.
// An id that matches no line changes nothing and raises no error.
void UmrahBookingService::saveRoomsAndBus(std::int64_t bookingPilgrimId, std::string_view roomMakkah,
                                          std::string_view roomMadinah, std::string_view busNo, std::string_view seatNo) {
    context_.requireRight("umrah.ops");
    db_.execute("UPDATE umr_booking_pilgrims SET room_makkah = ?, room_madinah = ?, bus_no = ?, seat_no = ? WHERE id = ?",
                {textOrNone(roomMakkah), textOrNone(roomMadinah), textOrNone(busNo), textOrNone(seatNo), bookingPilgrimId});
}

}  // namespace tesvar
