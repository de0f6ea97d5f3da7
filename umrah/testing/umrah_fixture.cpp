/*
 * Builds Umrah contexts and table rows for tests on top of one company file owned by the fixture.
 * The builders insert directly, passing over the services' rights, checks and audit, and return
 * the new row's id for use in the next builder: package, then departure, then booking with its
 * pilgrims. Timestamps come from the public today and now fields, so results do not depend on the
 * machine's clock.
 */
#include "umrah/testing/umrah_fixture.h"

#include "database/gateway/data_gateway.h"
#include "umrah/common/umrah_codes.h"

namespace tesvar::testing {

UmrahFixture::UmrahFixture() = default;

std::shared_ptr<DataGateway> UmrahFixture::gateway() {
    // The deleter does nothing because the database belongs to company_; the default one would
    // delete a member object. A gateway or context obtained here must therefore not be used after
    // the fixture is gone.
    return std::shared_ptr<DataGateway>(&company_.db(), [](DataGateway*) {});
}

UmrahContext UmrahFixture::contextOn(std::shared_ptr<DataGateway> gateway) {
    UmrahContext c;
    c.gateway = std::move(gateway);
    // Grants by prefix: "umrah.setup" passes, while a key such as "items.edit" is refused.
    c.hasPermission = [](std::string_view key) { return key.starts_with("umrah."); };
    c.userId = 1;
    // The two fields are read at this call, so a test that wants another date sets them before it
    // asks for the context.
    c.clock = UmrahClock::fixed(today, now);
    return c;
}

UmrahContext UmrahFixture::context() { return contextOn(gateway()); }

UmrahContext UmrahFixture::contextWith(std::set<std::string> rights) {
    UmrahContext c = context();
    // Replaces the prefix rule with exact matching against the given set; an empty set refuses
    // every right.
    c.hasPermission = [rights = std::move(rights)](std::string_view key) { return rights.contains(std::string(key)); };
    return c;
}

std::int64_t UmrahFixture::addAgent(const std::string& name, double rate, bool active) {
    return db().execute("INSERT INTO umr_agents (name, commission_rate, is_active, created_at) VALUES (?, ?, ?, ?)",
                        {name, rate, active ? 1 : 0, now});
}

// Only the quad price is filled. The VAT rate and the other room prices are left to the table's
// defaults, so a test that depends on them sets them itself.
std::int64_t UmrahFixture::addPackage(const std::string& name, double priceQuad, bool active) {
    return db().execute("INSERT INTO umr_packages (name, price_quad, is_active, created_at) VALUES (?, ?, ?, ?)",
                        {name, priceQuad, active ? 1 : 0, now});
}

std::int64_t UmrahFixture::addDeparture(std::int64_t packageId, const std::string& departDate,
                                        const std::string& returnDate, const std::string& status,
                                        std::int64_t capacity) {
    const std::int64_t id = db().execute(
        "INSERT INTO umr_departures (package_id, depart_date, return_date, status, capacity, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {packageId, departDate, returnDate, status, capacity, now});
    // The code is made from the id, which is known only after the insert, hence the second
    // statement. Pilgrims and bookings get their numbers the same way.
    db().execute("UPDATE umr_departures SET code = ? WHERE id = ?", {departureCode(id), id});
    return id;
}

std::int64_t UmrahFixture::addPilgrim(const std::string& name, std::optional<std::string> passport,
                                      std::optional<std::string> mobile) {
    const std::int64_t id = db().execute(
        "INSERT INTO umr_pilgrims (name, passport_no, mobile, created_at) VALUES (?, ?, ?, ?)",
        {name, Value(passport), Value(mobile), now});
    db().execute("UPDATE umr_pilgrims SET file_no = ? WHERE id = ?", {pilgrimFileNumber(id), id});
    return id;
}

std::int64_t UmrahFixture::addDocument(std::int64_t pilgrimId, const std::string& kind) {
    return db().execute("INSERT INTO umr_documents (pilgrim_id, kind, received, at) VALUES (?, ?, 1, ?)",
                        {pilgrimId, kind, now});
}

// Subtotal and total are both price times pilgrims, with no VAT added: two pilgrims at 1000 give
// 2000 in each. A quote has no confirmation time; any other status gets one, cancelled included.
// No invoice is created, so tests that need one go through the booking service.
std::int64_t UmrahFixture::addBooking(std::int64_t departureId, const BookingFields& fields) {
    const std::int64_t id = db().execute(
        "INSERT INTO umr_bookings (status, departure_id, contact_name, subtotal, total, created_at, confirmed_at) "
        "VALUES (?, ?, 'contact', ?, ?, ?, ?)",
        {fields.status, departureId, fields.price * static_cast<double>(fields.pilgrims.size()),
         fields.price * static_cast<double>(fields.pilgrims.size()), now,
         fields.status == "quote" ? Value() : Value(now)});
    db().execute("UPDATE umr_bookings SET booking_no = ? WHERE id = ?", {bookingNumber(id), id});
    // Each pilgrim gets the full price and the same visa status and number. An empty list leaves a
    // booking with a zero total and no pilgrim rows.
    for (std::int64_t pilgrim : fields.pilgrims)
        db().execute(
            "INSERT INTO umr_booking_pilgrims (booking_id, pilgrim_id, price, visa_status, visa_no) VALUES (?, ?, ?, ?, ?)",
            {id, pilgrim, fields.price, fields.visaStatus, Value(fields.visaNo)});
    return id;
}

std::vector<std::int64_t> UmrahFixture::bookingPilgrims(std::int64_t bookingId) {
    std::vector<std::int64_t> out;
    // Ordering by id returns the rows in the order addBooking() inserted them, so position 0
    // belongs to the first pilgrim in its list.
    for (const Row& r : db().query("SELECT id FROM umr_booking_pilgrims WHERE booking_id = ? ORDER BY id", {bookingId}))
        out.push_back(r["id"].intValue());
    return out;
}

}  // namespace tesvar::testing
