// Agents, packages and departures on a real company file: each refusal leaves the file as it was, a
// departure never stays without its code, and the status flow completes or refuses inside its transaction.

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "umrah/setup/setup_rows.h"
#include "umrah/setup/umrah_repository.h"
#include "umrah/testing/umrah_fixture.h"

namespace tesvar {
namespace {

using testing::BookingFields;
using testing::UmrahFixture;
using testing::expectRefused;

// A valid package as the form would send it, with the price typed as 1,250 including its
// separator. Extra values replace or add fields by key, so a test names just the field it is
// about.
UmrahInput package(std::initializer_list<std::pair<const std::string, Value>> extra = {}) {
    UmrahInput values = {{"name", "باقة رمضان"}, {"price_quad", "1,250"}};
    for (const auto& [k, v] : extra) values[k] = v;
    return values;
}

TEST(UmrahAgents, RateTableAndTrimmedFields) {
    UmrahFixture f;
    UmrahRepository repo(f.context());
    // Rates from 0 to 100 are kept, both ends included. Text that is no number counts as 0 and is
    // not refused, while 100.5 and -1 are numbers out of range and are.
    struct Case {
        Value rate;
        std::optional<double> stored;  // none: refused
    } cases[] = {{Value(100.0), 100.0}, {Value("100"), 100.0}, {Value(0.0), 0.0}, {Value("abc"), 0.0},
                 {Value("100.5"), std::nullopt}, {Value(-1.0), std::nullopt}};
    for (const Case& c : cases) {
        // Spaces around a value are trimmed, and a field of spaces alone is stored as NULL, as
        // mobile shows.
        const UmrahInput values = {{"name", " وكيل "}, {"commission_rate", c.rate}, {"mobile", "  "}, {"city", " مكة "}};
        if (!c.stored) {
            expectRefused(f, [&] { repo.saveAgent(values, std::nullopt); }, "نسبة العمولة بين 0 و100");
            continue;
        }
        const std::int64_t id = repo.saveAgent(values, std::nullopt);
        const Row row = f.db().query("SELECT * FROM umr_agents WHERE id = ?", {id}).front();
        EXPECT_DOUBLE_EQ(toDoubleOrZero(row["commission_rate"]), *c.stored);
        EXPECT_EQ(row.text("name"), "وكيل");
        EXPECT_TRUE(row["mobile"].isNull());
        EXPECT_EQ(row.text("city"), "مكة");
        // The creation time comes from the fixture's clock, so it can be compared exactly.
        EXPECT_EQ(row.text("created_at"), f.now);
    }
    expectRefused(f, [&] { repo.saveAgent({{"name", "  "}}, std::nullopt); }, "اسم الوكيل مطلوب");
}

TEST(UmrahAgents, ListsAndTheLinkedCustomer) {
    UmrahFixture f;
    UmrahRepository repo(f.context());
    // Added out of order, with the second one inactive. The full list sorts all three by name and
    // leaves the inactive agent in its alphabetical place; passing true drops it.
    f.addAgent("ياسر");
    f.addAgent("باسل", 0, false);
    f.addAgent("أنس");
    const auto names = [](const Rows& rows) {
        std::vector<std::string> out;
        for (const Row& r : rows) out.push_back(r.text("name"));
        return out;
    };
    EXPECT_EQ(names(repo.listAgents()), (std::vector<std::string>{"أنس", "باسل", "ياسر"}));
    EXPECT_EQ(names(repo.listAgents(true)), (std::vector<std::string>{"أنس", "ياسر"}));
    const std::int64_t customer = f.company().addPartner("C1", "customer", std::nullopt);
    const std::int64_t agent = repo.saveAgent({{"name", "وكيل"}, {"partner_id", customer}, {"is_active", false}}, std::nullopt);
    const Row row = f.db().query("SELECT partner_id, is_active FROM umr_agents WHERE id = ?", {agent}).front();
    EXPECT_EQ(row["partner_id"].intValue(), customer);
    EXPECT_EQ(row["is_active"].intValue(), 0);
    // The name itself is left open here; what matters is that a live customer gives one and a
    // deleted one does not.
    EXPECT_FALSE(repo.partnerName(customer).empty());
    f.db().execute("DELETE FROM partners WHERE id = ?", {customer});
    EXPECT_EQ(repo.partnerName(customer), "");  // a customer deleted since: "الجهة: " with an empty name

    // Packages sort differently from agents: the active ones come first by name and the inactive
    // one last, though its letter falls between the other two.
    f.addPackage("ب", 10, false);
    f.addPackage("ج", 10);
    f.addPackage("أ", 10);
    EXPECT_EQ(names(repo.listPackages()), (std::vector<std::string>{"أ", "ج", "ب"}));
}

TEST(UmrahPackages, PricesVatAndKindRules) {
    UmrahFixture f;
    UmrahRepository repo(f.context());
    // An empty VAT field on a new package becomes 15, and the price typed as 1,250 is stored as
    // 1250.
    const std::int64_t id = repo.savePackage(package({{"vat_rate", ""}, {"meals", "XX"}}), std::nullopt);
    Row row = f.db().query("SELECT * FROM umr_packages WHERE id = ?", {id}).front();
    EXPECT_DOUBLE_EQ(row["price_quad"].realValue(), 1250.0);
    EXPECT_DOUBLE_EQ(row["vat_rate"].realValue(), 15.0);
    EXPECT_EQ(row.text("kind"), "umrah");
    EXPECT_EQ(row.text("meals"), "XX");  // another board code is kept as it came
    EXPECT_TRUE(row["notes"].isNull());

    // Text that is no number and a missing value both fall back to 15, unlike an agent's rate,
    // which falls back to 0. A typed 0 is a real rate and stays 0; -15 and 150 are refused.
    struct Vat {
        Value typed;
        std::optional<double> stored;
    } vats[] = {{Value("abc"), 15.0}, {Value(), 15.0},          {Value("0"), 0.0},
                {Value(100.0), 100.0}, {Value("-15"), std::nullopt}, {Value("150"), std::nullopt}};
    for (const Vat& v : vats) {
        if (!v.stored) {
            expectRefused(f, [&] { repo.savePackage(package({{"vat_rate", v.typed}}), id); }, "نسبة الضريبة بين 0 و100");
            continue;
        }
        // Saves over the same package each time, so the default of 15 applies to a later edit as
        // well as to a new row.
        repo.savePackage(package({{"vat_rate", v.typed}}), id);
        EXPECT_DOUBLE_EQ(queryDouble(f.db(), "SELECT vat_rate FROM umr_packages WHERE id = ?", {id}), *v.stored);
    }

    // A price counts when it is above zero, so a quad price of 0 with a child price of -3 is the
    // same as no price at all.
    expectRefused(f, [&] { repo.savePackage({{"name", "x"}, {"price_quad", 0.0}, {"price_child", "-3"}}, std::nullopt); },
                  "اكتب سعر غرفة واحدة على الأقل");
    // The message speaks of a room, yet any positive price is enough here: 0.01 for an infant
    // passes.
    EXPECT_GT(repo.savePackage({{"name", "y"}, {"price_infant", "0.01"}}, std::nullopt), 0);
    expectRefused(f, [&] { repo.savePackage(package({{"kind", "x"}}), std::nullopt); }, "نوع غير معروف");
    // The price is valid, so the missing name alone causes this refusal.
    expectRefused(f, [&] { repo.savePackage({{"price_quad", 5.0}}, std::nullopt); }, "اسم الباقة مطلوب");
}

TEST(UmrahDepartures, DatesCodesAndCostCentre) {
    UmrahFixture f;
    UmrahRepository repo(f.context());
    const std::int64_t pkg = f.addPackage("P");
    // The return falls on the day of departure, which is allowed. The capacity arrives as text and
    // is read back as the number 40, and the empty code asks for a numbered one.
    const UmrahInput base = {{"package_id", pkg}, {"depart_date", "2025-04-01"}, {"return_date", "2025-04-01"},
                             {"capacity", "40"}, {"code", ""}, {"cost_center_id", 3}};
    const std::int64_t id = repo.saveDeparture(base, std::nullopt);
    Row row = f.db().query("SELECT * FROM umr_departures WHERE id = ?", {id}).front();
    EXPECT_EQ(row.text("code"), departureCode(id));
    EXPECT_EQ(row.text("status"), "open");
    EXPECT_EQ(row["capacity"].intValue(), 40);

    // An edit of the same row: the typed code loses its outer spaces, and an empty cost centre
    // clears the one saved before.
    UmrahInput typed = base;
    typed["code"] = " UMR-MAR ";
    typed["cost_center_id"] = Value();
    repo.saveDeparture(typed, id);
    row = f.db().query("SELECT * FROM umr_departures WHERE id = ?", {id}).front();
    EXPECT_EQ(row.text("code"), "UMR-MAR");
    EXPECT_TRUE(row["cost_center_id"].isNull());
    repo.saveDeparture(base, id);  // a cleared code is numbered again
    EXPECT_EQ(f.db().query("SELECT code FROM umr_departures WHERE id = ?", {id}).front().text("code"), departureCode(id));

    // Each copy breaks one rule of the valid base: no package, a return date of spaces alone, and
    // a return one day before the departure.
    UmrahInput noPackage = base, noDate = base, backwards = base;
    noPackage["package_id"] = Value();
    noDate["return_date"] = " ";
    backwards["return_date"] = "2025-03-31";
    expectRefused(f, [&] { repo.saveDeparture(noPackage, std::nullopt); }, "اختر الباقة");
    expectRefused(f, [&] { repo.saveDeparture(noDate, std::nullopt); }, "تاريخا الذهاب والعودة مطلوبان");
    expectRefused(f, [&] { repo.saveDeparture(backwards, std::nullopt); }, "العودة قبل الذهاب");
}

TEST(UmrahDepartures, ARefusedCodeLeavesNoDepartureBehind) {
    UmrahFixture f;
    UmrahRepository repo(f.context());
    const std::int64_t pkg = f.addPackage("P");
    // The row's id is known after the insert, so the code is written by a later update, and the
    // trigger makes that step fail. It is created before the dump, so both dumps contain it.
    f.db().execute("CREATE TRIGGER refuse_code BEFORE UPDATE OF code ON umr_departures "
                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const std::string before = f.company().dump();
    // A database failure is passed on as DbException and not turned into a validation message, and
    // the insert made before it is rolled back.
    EXPECT_THROW(repo.saveDeparture({{"package_id", pkg}, {"depart_date", "2025-04-01"}, {"return_date", "2025-04-09"}},
                                    std::nullopt),
                 DbException);
    EXPECT_EQ(f.company().dump(), before);
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM umr_departures"), 0);
}

TEST(UmrahDepartures, StatusFlow) {
    UmrahFixture f;
    UmrahRepository repo(f.context());
    const std::int64_t dep = f.addDeparture(f.addPackage("P"));
    const std::int64_t a = f.addPilgrim("أ"), b = f.addPilgrim("ب"), c = f.addPilgrim("ج");
    // One booking of each kind, so the return can be seen to treat them apart: a confirmed one
    // with two issued visas, a quote with one issued and a cancelled one with an approved visa.
    const std::int64_t confirmed = f.addBooking(dep, {.pilgrims = {a, b}, .visaStatus = "issued", .visaNo = "V1"});
    const std::int64_t quote = f.addBooking(dep, {.status = "quote", .pilgrims = {c}, .visaStatus = "issued"});
    const std::int64_t cancelled = f.addBooking(dep, {.status = "cancelled", .pilgrims = {c}, .visaStatus = "approved"});

    // The confirmed booking blocks the cancellation. Once the return has completed it, the same
    // call goes through further down.
    expectRefused(f, [&] { repo.setDepartureStatus(dep, "cancelled"); }, "ألغِ حجوزاتها المؤكدة أولاً");
    expectRefused(f, [&] { repo.setDepartureStatus(dep, "gone"); }, "حالة غير معروفة");

    repo.setDepartureStatus(dep, "returned");
    const auto statusOf = [&](std::int64_t booking) {
        return f.db().query("SELECT status FROM umr_bookings WHERE id = ?", {booking}).front().text("status");
    };
    EXPECT_EQ(statusOf(confirmed), "completed");
    EXPECT_EQ(statusOf(quote), "quote");
    EXPECT_EQ(statusOf(cancelled), "cancelled");
    // Three used visas: the two of the confirmed booking and the one of the quote. The change goes
    // by the visa's own status, not by the booking's, and the approved one stays as it is.
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM umr_booking_pilgrims WHERE visa_status = 'used'"), 3);
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM umr_booking_pilgrims WHERE visa_status = 'approved'"), 1);
    // The change from issued to used on a return leaves no entry in the visa log.
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM umr_visa_log"), 0);

    repo.setDepartureStatus(dep, "open");  // restores nothing
    EXPECT_EQ(statusOf(confirmed), "completed");
    repo.setDepartureStatus(dep, "cancelled");  // completed and quoted bookings do not block
    EXPECT_EQ(f.db().query("SELECT status FROM umr_departures WHERE id = ?", {dep}).front().text("status"), "cancelled");
    repo.setDepartureStatus(9999, "closed");  // an unknown departure changes nothing and raises nothing
}

TEST(UmrahDepartures, AFailedReturnUndoesItsPartialWrites) {
    UmrahFixture f;
    UmrahRepository repo(f.context());
    const std::int64_t dep = f.addDeparture(f.addPackage("P"));
    f.addBooking(dep, {.pilgrims = {f.addPilgrim("أ")}, .visaStatus = "issued", .visaNo = "V1"});
    // Makes the visa step of a return fail. The departure's status and the booking's completion
    // belong to the same transaction, so the equal dumps prove that neither of them stays behind.
    f.db().execute("CREATE TRIGGER refuse_used BEFORE UPDATE OF visa_status ON umr_booking_pilgrims "
                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const std::string before = f.company().dump();
    EXPECT_THROW(repo.setDepartureStatus(dep, "returned"), DbException);
    EXPECT_EQ(f.company().dump(), before);
}

TEST(UmrahDepartures, ListsCountBookedPilgrimsAndDropOrphans) {
    UmrahFixture f;
    UmrahRepository repo(f.context());
    const std::int64_t pkg = f.addPackage("P");
    // Latest departure date first; on the same date the later added row leads, so the expected
    // order is sameDay, newer, older.
    const std::int64_t older = f.addDeparture(pkg, "2025-03-01", "2025-03-05");
    const std::int64_t newer = f.addDeparture(pkg, "2025-05-01", "2025-05-05", "open", 40);
    const std::int64_t sameDay = f.addDeparture(pkg, "2025-05-01", "2025-05-03");
    f.addDeparture(777);  // its package is missing
    const std::int64_t p = f.addPilgrim("أ");
    // Booked counts places and not distinct people: two for the same pilgrim entered twice, one
    // for the completed booking and none for the quote, which makes 3.
    f.addBooking(newer, {.pilgrims = {p, p}});
    f.addBooking(newer, {.status = "completed", .pilgrims = {p}});
    f.addBooking(newer, {.status = "quote", .pilgrims = {p}});
    const Rows rows = repo.listDepartures();
    // Four departures were added; the one whose package is missing is left out.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["id"].intValue(), sameDay);
    EXPECT_EQ(rows[1]["id"].intValue(), newer);
    EXPECT_EQ(rows[2]["id"].intValue(), older);
    EXPECT_EQ(rows[1]["booked"].intValue(), 3);
    EXPECT_EQ(rows[1].text("package_name"), "P");
    EXPECT_EQ(departureRowSubtitle(rows[1]), "2025-05-01 ← 2025-05-05 · المحجوز 3 من 40");
    // Without a capacity the total is dropped from the text instead of being shown as zero.
    EXPECT_EQ(departureRowSubtitle(rows[0]), "2025-05-01 ← 2025-05-03 · المحجوز 0");
    EXPECT_TRUE(repo.getDepartureWithPackage(newer).has_value());
    EXPECT_FALSE(repo.getDepartureWithPackage(4242).has_value());
}

TEST(UmrahSetupRows, PackageAgentAndMenuTexts) {
    UmrahFixture f;
    f.db().execute("INSERT INTO umr_packages (name, kind, nights_makkah, nights_madinah, meals, price_quad) "
                   "VALUES ('P', 'hajj', 4, 3, 'HB', 1250.5)");
    // A kind and a board outside the vocabulary, and text where a price belongs. The row text must
    // still come out: unknown codes turn into empty words between their separators and the price
    // reads 0.00.
    f.db().execute("INSERT INTO umr_packages (name, kind, meals, price_quad) VALUES ('Q', 'odd', 'ZZ', 'x')");
    const Rows packages = f.db().query("SELECT * FROM umr_packages ORDER BY id");
    EXPECT_EQ(packageRowSubtitle(packages[0]), "حج · 4 مكة + 3 المدينة · نصف إقامة · رباعية 1,250.50 (قبل الضريبة)");
    EXPECT_EQ(packageRowSubtitle(packages[1]), " · 0 مكة + 0 المدينة ·  · رباعية 0.00 (قبل الضريبة)");
    f.db().execute("INSERT INTO umr_agents (name, commission_rate, city) VALUES ('A', 2.5, 'جدة')");
    // The last part is empty for this agent and its separator stays, so the trailing space belongs
    // to the expected text.
    EXPECT_EQ(agentRowSubtitle(f.db().query("SELECT * FROM umr_agents").front()), "العمولة 2.5% · جدة · ");
    // The current status is left out and the other four keep their fixed order.
    const std::vector<std::string_view> menu = departureMenuStatuses("departed");
    EXPECT_EQ(menu, (std::vector<std::string_view>{"open", "closed", "returned", "cancelled"}));
}

TEST(UmrahSetup, EveryWriteRetestsTheSetupRight) {
    UmrahFixture f;
    const std::int64_t pkg = f.addPackage("P");
    const std::int64_t dep = f.addDeparture(pkg);
    // Holds three other Umrah rights but not the set-up one, so a check for just any of the
    // module's rights would let these writes through.
    UmrahRepository repo(f.contextWith({"umrah.view", "umrah.pilgrims", "umrah.visa"}));
    const std::string refusal = "لا تملك صلاحية: الباقات والرحلات والوكلاء";
    expectRefused(f, [&] { repo.saveAgent({{"name", "A"}}, std::nullopt); }, refusal);
    // The values given here and in the calls around it are valid, so the missing right is what
    // gets refused and not the input.
    expectRefused(f, [&] { repo.savePackage(package(), std::nullopt); }, refusal);
    expectRefused(f, [&] {
        repo.saveDeparture({{"package_id", pkg}, {"depart_date", "2025-04-01"}, {"return_date", "2025-04-02"}}, std::nullopt);
    }, refusal);
    expectRefused(f, [&] { repo.setDepartureStatus(dep, "closed"); }, refusal);
    EXPECT_EQ(repo.listDepartures().size(), 1u);  // reading needs no set-up right
}

TEST(UmrahPickers, DepartureEntriesLeaveCancelledOnesOut) {
    UmrahFixture f;
    const std::int64_t pkg = f.addPackage("P");
    const std::int64_t open = f.addDeparture(pkg, "2025-04-01");
    const std::int64_t returned = f.addDeparture(pkg, "2025-03-01", "2025-03-05", "returned");
    const std::int64_t cancelled = f.addDeparture(pkg, "2025-05-01", "2025-05-05", "cancelled");
    // With true, an entry for all departures leads the list. The cancelled trip is left out while
    // the returned one stays, so three departures give 1 + 2 entries.
    const auto entries = departurePickerEntries(UmrahRepository(f.context()).listDepartures(), true);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].caption, "كل الرحلات");
    EXPECT_EQ(entries[1].id, open);
    // The caption holds the plain date; the direction marks around it show up in the drop-down's
    // own text.
    EXPECT_EQ(entries[1].caption, departureCode(open) + " — P — 2025-04-01");
    EXPECT_EQ(entries[2].id, returned);
    // A filter set to a trip that was cancelled since matches no entry, so there is no index
    // rather than a wrong one.
    EXPECT_EQ(departurePickerIndex(entries, cancelled), std::nullopt);
    // No chosen departure means the entry for all of them, at index 0. Without that entry, as in
    // the second list, an empty value has no row to point to.
    EXPECT_EQ(departurePickerIndex(entries, std::nullopt), 0u);
    const auto noAll = departurePickerEntries(UmrahRepository(f.context()).listDepartures(), false);
    EXPECT_EQ(departurePickerIndex(noAll, std::nullopt), std::nullopt);
}

TEST(UmrahPickers, ClosingKeepsTheValueAndTheClearEntryClearsIt) {
    using Pick = PickResult<std::int64_t>;
    // Closing a picker and choosing its clear entry both come without an id, so the result keeps
    // them apart: applied to 7, kept gives 7, cleared gives nothing and chosen 9 gives 9.
    EXPECT_EQ(Pick::kept().applyTo(7), 7);
    EXPECT_EQ(Pick::cleared().applyTo(7), std::nullopt);
    EXPECT_EQ(Pick::chosen(9).applyTo(7), 9);
    // Keeping an empty value leaves it empty; no entry is filled in on the way.
    EXPECT_EQ(Pick::kept().applyTo(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tesvar
