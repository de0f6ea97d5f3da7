// The clinic set-up: services with their catalogue items and instalment exclusions, doctors with their
// weekly periods and leaves, clinics, the reads others share, the screen state's reloads and row texts, the
// portal settings and the citizen VAT switch; on a real company file, and the service save through a synced
// device against the data server on loopback.
#include <gtest/gtest.h>

#include <algorithm>

#include "access/audit/audit_log.h"
#include "access/settings/settings_store.h"
#include "company/profiles/database_profile.h"
#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"
#include "health/clinic/citizen_vat.h"
#include "health/clinic/clinic_setup_state.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Drives the clinic set-up through its state object, its repository and its form helpers, then
// reads the tables back with plain SQL, so that what is asserted is what was stored. Most cases
// share a fixture whose context works on one company file and appends audit calls to a list in
// memory; the later ones build their own context, settings store or pair of synced devices. The
// usual path is form, save, row and form again, because an edit has to start from what the save
// left behind. Refusals are checked by comparing a dump of the file taken before the attempt with
// one taken after it.
struct AuditRow {
    std::string action, entity;
    std::optional<std::int64_t> id;
    std::string details;
};

// googletest builds a new fixture object for each test, so no test sees rows or audit entries of
// another. The file is declared before the context made from it, and is therefore constructed
// first and destroyed last.
class ClinicSetup : public ::testing::Test {
protected:
    ClinicSetup() {
        context_ = file_.context();
        // Copies the views into strings, because the text behind them need not outlive the call.
        // Only this context and its copies fill the list; a context a test takes straight from the
        // file does not.
        context_.audit = [this](std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                                std::string_view details) {
            audit_.push_back({std::string(action), std::string(entity), id, std::string(details)});
        };
    }
    ClinicSetupRepository repo() { return ClinicSetupRepository(context_); }
    std::int64_t count(const std::string& sql) { return queryInt(file_.db(), sql); }
    // Starts from the blank form for a service not yet stored, with nothing excluded from
    // instalments, so a test sets only the fields it is about. Code and name go in untrimmed,
    // which lets a test hand over " X1 " or blanks.
    ServiceForm newService(const std::string& code, const std::string& name) {
        ServiceForm form = serviceFormFor(std::nullopt, {});
        form.code = code;
        form.name = name;
        return form;
    }

    HealthCompany file_;
    HealthContext context_;
    std::vector<AuditRow> audit_;
};

// Saves one service twice and follows its link to the item: the first save must create the item,
// the second must update that same one.
TEST_F(ClinicSetup, AServiceIsCarriedByItsServiceItemInOneTransaction) {
    ClinicSetupState state(context_);
    ServiceForm form = newService(" X1 ", "تنظيف أسنان");
    // Unreadable input falls back by field: an empty price is stored as 0, while VAT text that is
    // no number becomes the standard 15.
    form.price = "";
    form.vatRate = "abc";
    const std::int64_t id = state.saveClinicService(form);
    const Row row = file_.db().query("SELECT * FROM service_catalog WHERE id = ?", {id}).at(0);
    EXPECT_EQ(row.text("code"), "X1");
    EXPECT_EQ(toDoubleOrZero(row["price"]), 0);
    EXPECT_EQ(toDoubleOrZero(row["vat_rate"]), 15);
    // The item is found through the link stored in the service row, so a missing or wrong link
    // fails here before any field is compared.
    const Row item = file_.db().query("SELECT * FROM items WHERE id = ?", {row["item_id"]}).at(0);
    EXPECT_EQ(item.text("code"), "SRV-X1");
    EXPECT_EQ(item.text("name"), "تنظيف أسنان");
    EXPECT_EQ(item.text("item_type"), "service");
    EXPECT_EQ(item.text("unit1"), "خدمة");
    EXPECT_EQ(toDoubleOrZero(item["tax_rate"]), 15);
    // No instalment row for a new service with the switch on.
    EXPECT_EQ(count("SELECT COUNT(*) FROM bnpl_excluded"), 0);

    // Saved again with a new price and VAT: the same item, re-priced; the save is audited.
    ServiceForm again = serviceFormFor(serviceFromRow(row), {});
    // The stored numbers come back as the shortest text, "0" and "15", without decimals.
    EXPECT_EQ(again.price, "0");
    EXPECT_EQ(again.vatRate, "15");
    again.price = "250";
    // Zero is a rate in its own right: it must reach the item as 0 and not be taken for a missing
    // value, which would give 15.
    again.vatRate = "0";
    again.englishName = " Cleaning ";
    EXPECT_EQ(state.saveClinicService(again), id);
    // A count of one shows that the second save reused the item. It also lets the queries below
    // read the items table without a condition.
    EXPECT_EQ(count("SELECT COUNT(*) FROM items"), 1);
    EXPECT_EQ(queryDouble(file_.db(), "SELECT price FROM item_prices WHERE item_id = ? AND level = 1", {row["item_id"]}), 250);
    EXPECT_EQ(queryDouble(file_.db(), "SELECT tax_rate FROM items"), 0);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT name_lat FROM items")->toText(), "Cleaning");
    // Stops the test if the two saves left fewer than two entries, so that the last one can be
    // read. Only the last entry is pinned; how many a save writes is left open.
    ASSERT_GE(audit_.size(), 2u);
    EXPECT_EQ(audit_.back().entity, "service_catalog");
    EXPECT_EQ(audit_.back().action, "update");
    EXPECT_EQ(audit_.back().id, id);
}

TEST_F(ClinicSetup, AServicesItemPostsToTheServiceRevenueAccount) {
    // The chart a new company is given: goods sold under 411, services under 412.
    file_.addStandardChart();
    // Adds the services account only where the standard chart does not bring it, so that the test
    // holds with either chart and the code stays single.
    if (queryInt(file_.db(), "SELECT COUNT(*) FROM accounts WHERE code = '412'") == 0)
        file_.addAccount("412", "إيرادات خدمات", "41", "revenue");
    const std::int64_t revenue = queryInt(file_.db(), "SELECT id FROM accounts WHERE code = '412'");
    ASSERT_GT(revenue, 0);
    ClinicSetupState state(context_);
    const std::int64_t id = state.saveClinicService(newService("ECG", "تخطيط قلب"));
    const auto itemOf = [&](std::int64_t service) {
        return queryInt(file_.db(), "SELECT item_id FROM service_catalog WHERE id = ?", {service});
    };
    EXPECT_EQ(queryInt(file_.db(), "SELECT sales_account_id FROM items WHERE id = ?", {itemOf(id)}), revenue);

    // An account the item names itself is kept when the service is saved again.
    const std::int64_t own = queryInt(file_.db(), "SELECT id FROM accounts WHERE code = '411'");
    ASSERT_GT(own, 0);
    // Gives the item an account of its own by hand. The save that follows changes only the price
    // and must not set the account back to 412.
    file_.db().execute("UPDATE items SET sales_account_id = ? WHERE id = ?", {own, itemOf(id)});
    ServiceForm again = serviceFormFor(serviceFromRow(file_.db().query("SELECT * FROM service_catalog WHERE id = ?", {id}).at(0)), {});
    again.price = "90";
    state.saveClinicService(again);
    EXPECT_EQ(queryInt(file_.db(), "SELECT sales_account_id FROM items WHERE id = ?", {itemOf(id)}), own);

    // A chart without that account keeps the default sales account.
    file_.db().execute("UPDATE accounts SET code = '412-old' WHERE id = ?", {revenue});
    const std::int64_t other = state.saveClinicService(newService("XR", "أشعة"));
    EXPECT_TRUE(queryScalar(file_.db(), "SELECT sales_account_id FROM items WHERE id = ?", {itemOf(other)})->isNull());
}

// Each case is a save that must be refused with an exact message and leave no trace. The cases run
// against one file, so the dump is taken once, after the service and the doctor they rely on are
// stored.
TEST_F(ClinicSetup, RefusalsLeaveTheFileUnchanged) {
    ClinicSetupState state(context_);
    // Takes the code X1, so that the "taken code" case has something to collide with. That case
    // types it with spaces, so the comparison must be made on the trimmed code.
    state.saveClinicService(newService("X1", "خدمة أولى"));
    const std::int64_t doctorId = [&] {
        DoctorForm d = doctorFormFor(std::nullopt, {});
        d.name = "د. سالم";
        return state.saveDoctor(d);
    }();
    const std::string before = file_.dump();
    struct Case {
        std::string name;
        std::function<void()> save;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"blank code", [&] { state.saveClinicService(newService("  ", "اسم")); }, "رمز الخدمة واسمها مطلوبان"},
        {"blank name", [&] { state.saveClinicService(newService("X2", " ")); }, "رمز الخدمة واسمها مطلوبان"},
        {"taken code", [&] { state.saveClinicService(newService(" X1 ", "أخرى")); }, "رمز الخدمة مستخدم"},
        {"doctor name", [&] {
             DoctorForm d = doctorFormFor(std::nullopt, {});
             d.name = "  ";
             state.saveDoctor(d);
         }, "اسم الطبيب مطلوب"},
        {"empty period", [&] {
             DoctorForm d = doctorFormFor(std::nullopt, {});
             d.name = "د. منى";
             // The first two periods are valid; the third starts and ends at 16:00 on weekday 6.
             // The message names Saturday, so an end equal to the start is refused like an earlier
             // one, and periods after the first are checked too.
             d.doctor.schedule = {{1, "08:00", "16:00"}, newSchedulePeriod(), {6, "16:00", "16:00"}};
             state.saveDoctor(d);
         }, "نهاية الدوام قبل بدايته في يوم السبت"},
        {"reversed period", [&] {
             DoctorForm d = doctorFormFor(std::nullopt, {});
             d.name = "د. منى";
             // From 12:00 to 09:30 on weekday 7, which the message must name as Sunday.
             d.doctor.schedule = {{7, "12:00", "09:30"}};
             state.saveDoctor(d);
         }, "نهاية الدوام قبل بدايته في يوم الأحد"},
        {"leave", [&] { state.addDoctorLeave(doctorId, "2025-03-10", "2025-03-09"); }, "نهاية الإجازة قبل بدايتها"},
        {"clinic name", [&] {
             ClinicForm c = clinicFormFor(std::nullopt);
             c.name = "   ";
             state.saveClinic(c);
         }, "اسم العيادة مطلوب"},
    };
    for (const auto& c : cases) {
        try {
            c.save();
            // Reached only when the save did not throw. An exception of another type is not caught
            // below and fails the test by itself.
            ADD_FAILURE() << c.name << " was saved";
        } catch (const BusinessRuleError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
        // Compared after each case, so the output names the first refusal that wrote something.
        EXPECT_EQ(file_.dump(), before) << c.name;
    }
    // Without the right, nothing is written either.
    HealthContext clerk = file_.context(std::set<std::string>{"clinic.patients.view"});
    ClinicSetupRepository refused(clerk);
    ServiceCatalogEntry entry = serviceFromForm(newService("X9", "مرفوضة"));
    // Calls the repository without the state object, so the refusal cannot depend on the screen's
    // code. The entry has a free code and a name, which leaves the missing right as the reason to
    // refuse.
    EXPECT_THROW(refused.saveServiceEntry(entry), BusinessRuleError);
    EXPECT_EQ(file_.dump(), before);
}

// The switch is stored as the presence of a row: one in bnpl_excluded means instalments are off,
// none means they are on. Follows a service from off to on, then makes the write of that row fail.
TEST_F(ClinicSetup, TheInstalmentSwitchWritesOnlyChangesInsideTheSave) {
    ClinicSetupState state(context_);
    ServiceForm off = newService("B1", "تجميل");
    off.instalments = false;
    const std::int64_t id = state.saveClinicService(off);
    EXPECT_EQ(count("SELECT COUNT(*) FROM bnpl_excluded WHERE kind = 'service'"), 1);
    ServiceCatalogEntry stored = state.repository().searchServiceCatalog({.text = "B1", .category = std::nullopt, .activeOnly = false}).at(0);
    // The service row does not carry the switch, so the form has to be given the excluded ids as
    // well.
    ServiceForm reopened = serviceFormFor(stored, state.repository().bnplExcludedServiceIds());
    EXPECT_FALSE(reopened.instalments);
    // The change is worked out against the value the form was opened with. An empty result means
    // nothing to write, while a value, true or false, is the new setting.
    EXPECT_FALSE(instalmentChange(reopened));  // unchanged: nothing to write
    reopened.instalments = true;
    EXPECT_EQ(instalmentChange(reopened), std::optional<bool>(true));
    state.saveClinicService(reopened);
    // Switching back on deletes the row; nothing is kept to say "allowed".
    EXPECT_EQ(count("SELECT COUNT(*) FROM bnpl_excluded"), 0);

    // A failure of the exclusion's write rolls back the item and the service with it.
    file_.db().execute("CREATE TRIGGER no_exclusions BEFORE INSERT ON bnpl_excluded BEGIN SELECT RAISE(ABORT, 'no'); END");
    const std::string before = file_.dump();
    // The empty exclusion list matches the table, whose row was just deleted. The form therefore
    // opens with the switch on, and turning it off needs the insert that fails.
    ServiceForm again = serviceFormFor(state.repository().searchServiceCatalog({.text = "B1", .category = std::nullopt, .activeOnly = false}).at(0), {});
    again.name = "تجميل متقدم";
    again.price = "999";
    again.instalments = false;
    EXPECT_THROW(state.saveClinicService(again), DbException);
    EXPECT_EQ(file_.dump(), before);
    // The same failure for a new service: here it is the inserted item and service that must
    // vanish, where the case above had to restore old values.
    ServiceForm fresh = newService("B2", "جديدة");
    fresh.instalments = false;
    EXPECT_THROW(state.saveClinicService(fresh), DbException);
    EXPECT_EQ(file_.dump(), before);
    EXPECT_EQ(id, stored.id);
}

// Periods have no identity of their own: a save puts the form's list in place of the stored one.
// So an edit must start from the complete list, or periods left out of it are lost.
TEST_F(ClinicSetup, ADoctorsPeriodsAreReplacedWholeAndTheSlotKeepsWhatWasTyped) {
    ClinicSetupState state(context_);
    ClinicForm clinic = clinicFormFor(std::nullopt);
    clinic.name = "الأسنان";
    const std::int64_t clinicId = state.saveClinic(clinic);
    DoctorForm form = doctorFormFor(std::nullopt, state.repository().listClinics());
    // A new doctor's form starts with the clinic when there is one in the list, and with no clinic
    // when the list is empty.
    EXPECT_EQ(form.doctor.clinicId, clinicId);
    EXPECT_TRUE(doctorFormFor(std::nullopt, {}).doctor.clinicId == std::nullopt);
    form.name = " د. سالم ";
    // "0" is a readable number and stays 0 in the column, while the doctor read back further down
    // has a slot of 15. The stored value and the usable one differ on purpose here. The commission
    // "x" simply becomes 0.
    form.slotMinutes = "0";
    form.commission = "x";
    // Given out of order: Saturday afternoon, Saturday morning, Tuesday. Reading must return
    // weekday 2 first, then 09:00 before 16:00 within weekday 6.
    form.doctor.schedule = {newSchedulePeriod(), {6, "09:00", "11:00"}, {2, "08:00", "16:00"}};
    const std::int64_t id = state.saveDoctor(form);
    EXPECT_EQ(queryInt(file_.db(), "SELECT slot_minutes FROM doctors WHERE id = ?", {id}), 0);
    EXPECT_EQ(queryDouble(file_.db(), "SELECT commission_rate FROM doctors WHERE id = ?", {id}), 0);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT name FROM doctors")->toText(), "د. سالم");
    const std::vector<Doctor> doctors = state.repository().listDoctorsWithSchedules(false);
    ASSERT_EQ(doctors.size(), 1u);
    EXPECT_EQ(doctors[0].slotMinutes, 15);
    // Ordered by weekday, then start.
    ASSERT_EQ(doctors[0].schedule.size(), 3u);
    EXPECT_EQ(doctors[0].schedule[0], (DoctorScheduleSlot{2, "08:00", "16:00"}));
    EXPECT_EQ(doctors[0].schedule[1], (DoctorScheduleSlot{6, "09:00", "11:00"}));
    // The last period, Saturday 16:00-21:00, is the one a new period starts with. A missing
    // licence number is shown as a warning and not passed over.
    EXPECT_EQ(doctorRowSubtitle(doctors[0], state.repository().listClinics()),
              "الأسنان · بلا رقم مهني ⚠ · الثلاثاء 08:00-16:00، السبت 09:00-11:00، السبت 16:00-21:00");

    DoctorForm edit = doctorFormFor(doctors[0], {});
    // Text that is no number is stored as 15, unlike the "0" above, which was kept.
    edit.slotMinutes = "abc";
    edit.licenseNo = " 12-R-3 ";
    // One period takes the place of three, so the table must hold a single row and not four.
    edit.doctor.schedule = {{5, "16:00", "20:00"}};
    state.saveDoctor(edit);
    EXPECT_EQ(count("SELECT COUNT(*) FROM doctor_schedules"), 1);
    EXPECT_EQ(queryInt(file_.db(), "SELECT slot_minutes FROM doctors"), 15);
    // An empty list is a valid schedule: the doctor stays and loses all periods.
    edit.doctor.schedule.clear();
    state.saveDoctor(edit);
    EXPECT_EQ(count("SELECT COUNT(*) FROM doctor_schedules"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM doctors"), 1);
    const Doctor reread = state.repository().listDoctorsWithSchedules(false).at(0);
    // Without a clinic list and without periods, both parts drop out of the line together with
    // their separators. The licence number appears trimmed.
    EXPECT_EQ(doctorRowSubtitle(reread, {}), "رقم مهني 12-R-3");

    // Leaves: one day, and the check of a date inside it.
    state.addDoctorLeave(id, "2025-03-10", "2025-03-10");
    EXPECT_TRUE(state.repository().isDoctorOnLeave(id, "2025-03-10"));
    EXPECT_FALSE(state.repository().isDoctorOnLeave(id, "2025-03-11"));
    // No reason was given, and the column holds null for it.
    EXPECT_EQ(queryScalar(file_.db(), "SELECT reason FROM doctor_leaves")->isNull(), true);

    // The doctor of a user: the first active one by name.
    file_.db().execute("UPDATE doctors SET user_id = 7");
    EXPECT_EQ(state.repository().doctorOfUser(7)->id, id);
    file_.db().execute("UPDATE doctors SET is_active = 0");
    EXPECT_FALSE(state.repository().doctorOfUser(7));
    EXPECT_TRUE(state.repository().listDoctorsWithSchedules().empty());
}

TEST_F(ClinicSetup, TheSearchMatchesAnywhereAndOnlyTheNewestReloadIsShown) {
    file_.addService({.code = "C-1001", .name = "كشف عام", .category = "consultation", .price = 150, .active = true});
    file_.addService({.code = "L-1", .name = "تحليل دم", .category = "lab", .price = 80, .active = false});
    // Sets the standard code and the English name directly, so that the searches below can match
    // on each of them.
    file_.db().execute("UPDATE service_catalog SET std_code = 'SB-77', name_en = 'Blood test' WHERE code = 'L-1'");
    ClinicSetupState state(context_);
    // An empty text matches everything, and the set-up lists include the inactive L-1. "blood"
    // finds "Blood test" whatever the case, "SB-7" is the start of a standard code and "1001" the
    // end of an internal one.
    EXPECT_EQ(loadClinicSetupLists(context_, "").services.size(), 2u);
    EXPECT_EQ(loadClinicSetupLists(context_, "blood").services.size(), 1u);
    EXPECT_EQ(loadClinicSetupLists(context_, "SB-7").services.at(0).code, "L-1");
    EXPECT_EQ(loadClinicSetupLists(context_, "1001").services.at(0).code, "C-1001");
    EXPECT_EQ(state.repository().searchServiceCatalog().size(), 1u);  // active only by default
    EXPECT_EQ(state.repository().searchServiceCatalog({.text = "", .category = "lab", .activeOnly = false}).size(), 1u);

    // Typing "10" then "1001": the slower answer of "10" arrives last and is dropped.
    const int first = state.beginReload("10");
    const int second = state.beginReload("1001");
    EXPECT_TRUE(state.applyReload(second, loadClinicSetupLists(context_, "1001")));
    // A refused answer returns false and leaves both the search text and the rows as they were.
    EXPECT_FALSE(state.applyReload(first, loadClinicSetupLists(context_, "10")));
    EXPECT_EQ(state.searchText(), "1001");
    ASSERT_EQ(state.services().size(), 1u);
    EXPECT_EQ(state.services()[0].code, "C-1001");
    EXPECT_EQ(consultationServices(state.services()).size(), 1u);

    const ServiceCatalogEntry lab = loadClinicSetupLists(context_, "L-1").services.at(0);
    EXPECT_EQ(serviceRowTitle(lab), "L-1 — تحليل دم");
    // Category label, price with two decimals, then the coding system and the standard code.
    EXPECT_EQ(serviceRowSubtitle(lab), "مختبر · 80.00 · SBS SB-77");
    ServiceCatalogEntry bare = lab;
    // Without a standard code the line carries a warning in its place, and the need for approval
    // is appended at the end.
    bare.stdCode.reset();
    bare.needsAuth = true;
    EXPECT_EQ(serviceRowSubtitle(bare), "مختبر · 80.00 · بلا رمز موحّد ⚠ · تحتاج موافقة");
    ClinicDepartment c;
    c.name = "العيون";
    c.specialty = "eye";
    EXPECT_EQ(clinicRowTitle(c), "العيون");
    EXPECT_EQ(clinicRowSubtitle(c), "عيون");
    c.code = "E1";
    // An unknown specialty key gives an empty line, not the raw key. The title gains the code as a
    // prefix only when the clinic has one.
    c.specialty = "unknown";
    EXPECT_EQ(clinicRowTitle(c), "E1 — العيون");
    EXPECT_EQ(clinicRowSubtitle(c), "");
}

TEST_F(ClinicSetup, TheSetUpRightAloneSavesTheServiceItem) {
    // The service's item is written under clinic.setup; the catalogue's own right is not asked for.
    HealthContext setup = file_.context(std::set<std::string>{"clinic.setup"});
    ClinicSetupState state(setup);
    const std::int64_t id = state.saveClinicService(newService("P1", "جلسة"));
    EXPECT_EQ(queryScalar(file_.db(), "SELECT i.code FROM items i JOIN service_catalog s ON s.item_id = i.id WHERE s.id = ?", {id})->toText(),
              "SRV-P1");
    // The item's catalogue right does not open the clinic set-up.
    HealthContext items = file_.context(std::set<std::string>{"items.edit"});
    // The save is tried with the item right alone, so the two rights are shown to be separate in
    // both directions.
    EXPECT_THROW(ClinicSetupState(items).saveClinicService(newService("P2", "أخرى")), BusinessRuleError);
}

TEST(ClinicSetupTables, WeekdaysStartOnSaturday) {
    std::vector<int> order;
    for (const auto& w : weekdayLabels()) order.push_back(w.weekday);
    // Weekdays are numbered from Monday as 1 to Sunday as 7, but listed from Saturday: 6 and 7
    // first, then 1 to 5. Code that takes a position in this list for the weekday number would be
    // wrong.
    EXPECT_EQ(order, (std::vector<int>{6, 7, 1, 2, 3, 4, 5}));
    EXPECT_EQ(weekdayLabel(6), "السبت");
    EXPECT_EQ(weekdayLabel(5), "الجمعة");
    EXPECT_EQ(clinicSpecialtyLabels().size(), 11u);
    EXPECT_EQ(serviceCategoryLabels().front().key, "consultation");
    EXPECT_EQ(serviceCodingSystemLabels().size(), 3u);
}

TEST(PortalSettings, TokenLinkDefaultsAndDays) {
    const std::string token = newPortalToken();
    // 48 lowercase hexadecimal digits, which is 24 bytes; the second call must give another token.
    EXPECT_EQ(token.size(), 48u);
    EXPECT_TRUE(std::all_of(token.begin(), token.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
    EXPECT_NE(newPortalToken(), token);
    // The address is encoded as a form value: ":" becomes %3A, "/" becomes %2F and a space becomes
    // "+". The page's own address is left as it is.
    EXPECT_EQ(portalLink("https://p/x", "https://s/a b", "acme", "tok"), "https://p/x?api=https%3A%2F%2Fs%2Fa+b&t=acme.tok");
    // The company name is encoded before the dot and the token are joined to it, so an "&" in it
    // becomes %26 and cannot start a new parameter.
    EXPECT_EQ(portalLink("https://p/x", "", "a&b c", "tok"), "https://p/x?api=&t=a%26b+c.tok");

    DatabaseProfile remote;
    remote.mode = DbMode::remote;
    // The trailing slashes are removed before "/api" is added, so "x//" gives "x/api" and not
    // "x///api".
    remote.baseUrl = "https://data.example/x//";
    remote.company = "acme";
    // With no saved settings, the address comes from the remote profile, the days are 30 and the
    // portal is off. As there is no token yet, there is no link either.
    PortalSettingsValues v = portalSettingsFrom({}, remote);
    EXPECT_TRUE(v.serverMode);
    EXPECT_EQ(v.apiUrl, "https://data.example/x/api");
    EXPECT_EQ(v.days, "30");
    EXPECT_FALSE(v.enabled);
    EXPECT_EQ(portalTokenLine(v.token), "لا رمز بعد");
    EXPECT_FALSE(portalLinkFor(v));
    // A saved empty address stays empty.
    EXPECT_EQ(portalSettingsFrom({{"portal.api", ""}}, remote).apiUrl, "");
    DatabaseProfile local;
    local.path = "/tmp/x.db";
    const PortalSettingsValues l = portalSettingsFrom({}, local);
    EXPECT_FALSE(l.serverMode);
    EXPECT_EQ(l.apiUrl, "");

    // Switching on fills the empty token, so from here on a link can be built.
    setPortalEnabled(v, true);
    EXPECT_EQ(v.token.size(), 48u);
    const std::string made = v.token;
    setPortalEnabled(v, false);
    EXPECT_EQ(v.token, made);  // switching off keeps the token
    // Only the first six characters are shown, enough to tell one token from another.
    EXPECT_EQ(portalTokenLine(v.token), "الرمز مضبوط (" + made.substr(0, 6) + "…)");
    v.pageUrl = " https://clinic.example/portal/ ";
    // The page address is trimmed, and the company comes from the remote profile the values were
    // made from.
    EXPECT_EQ(*portalLinkFor(v), "https://clinic.example/portal/?api=https%3A%2F%2Fdata.example%2Fx%2Fapi&t=acme." + made);

    // Only whole numbers are kept. "4.5" is not cut to 4 but falls back to 30, as letters and an
    // empty field do.
    for (const auto& [typed, saved] : std::vector<std::pair<std::string, std::string>>{{" 45 ", "45"}, {"x", "30"}, {"", "30"}, {"4.5", "30"}}) {
        v.days = typed;
        EXPECT_EQ(portalSettingsToSave(v).at("portal.days"), saved) << typed;
    }
}

TEST(PortalSettings, SavingAuditsNoTokenAndTheVatSwitchWritesOneOrZero) {
    HealthCompany file;
    // Points at the file's database without owning it: the shared pointer has no owner to count,
    // so it never deletes the object. The file must therefore outlive the gateway and everything
    // holding it.
    auto gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &file.db());
    setAuditGateway(gateway);
    SettingsStore store(gateway);
    loadSettings(store);
    HealthContext context = file.context();
    PortalSettingsValues v;
    setPortalEnabled(v, true);
    v.pageUrl = "https://p/";
    savePortalSettings(store, context, v);
    EXPECT_EQ(getSetting(store, "portal.token"), v.token);
    EXPECT_EQ(getSetting(store, "portal.enabled"), "1");
    // The change of the token is recorded under its key, but its value is not: even the first six
    // characters must not appear in any entry.
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM audit_log WHERE details LIKE 'portal.token%'"), 1);
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM audit_log WHERE details LIKE ?", {"%" + v.token.substr(0, 6) + "%"}), 0);

    EXPECT_TRUE(isCitizenVatExemptOn(*store.snapshot()));  // absent: on
    setCitizenVatExempt(store, context, false);
    EXPECT_EQ(getSetting(store, "clinic.citizen_vat_exempt"), "0");
    setCitizenVatExempt(store, context, true);
    EXPECT_EQ(getSetting(store, "clinic.citizen_vat_exempt"), "1");
    // Taken after the permitted saves, so that the refused ones below must leave both the settings
    // and the audit entries in the file as they are.
    const std::string before = file.dump();
    EXPECT_THROW(setCitizenVatExempt(store, file.context(std::set<std::string>{}), false), BusinessRuleError);
    EXPECT_THROW(savePortalSettings(store, file.context(std::set<std::string>{}), v), BusinessRuleError);
    EXPECT_EQ(file.dump(), before);
    // The audit gateway is set for the whole process and points into this test's file, which is
    // destroyed when the test ends, so it has to be cleared first.
    setAuditGateway(nullptr);
}

// A service saved by a device through its synced gateway reaches the data server with its item, and a
// second device sees the code as taken.
TEST(ClinicSetupOnTheServer, AServiceAndItsItemTravelTogether) {
    testing::TestDataServer server;
    // A plain connection used for reading what the server itself holds, so that no assertion rests
    // on a device's own copy.
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    ensureSchema(direct);
    testing::TempFolder folder;
    // Builds and opens one device. Each has its own code and its own folder, so the two share
    // nothing but the server.
    const auto device = [&](const std::string& code, const std::string& name) {
        testing::ManualClock time;
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        // The code and the folder are captured by value, because the options keep these functions
        // after this call's arguments are gone.
        options.deviceCode = [code] { return code; };
        const std::filesystem::path where = folder.path() / name;
        options.branchFolder = [where] { return where; };
        // Returns at once, so the gateway loses no time where it would otherwise pause.
        options.pause = [](std::chrono::milliseconds) {};
        auto gateway = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany),
            options);
        gateway->open();
        // Lets the work started by opening finish, so that a test begins with a settled device.
        gateway->waitForBackgroundWork();
        return gateway;
    };
    auto first = device("CLINAAAACLINAAAACLIN", "one");
    auto second = device("CLINBBBBCLINBBBBCLIN", "two");
    HealthContext a;
    a.gateway = first;
    a.hasPermission = [](std::string_view) { return true; };
    // A copy with the same rights; only the gateway is changed, so a difference in outcome comes
    // from the device.
    HealthContext b = a;
    b.gateway = second;
    ServiceForm form = serviceFormFor(std::nullopt, {});
    form.code = "S1";
    form.name = "كشف";
    form.price = "120";
    form.instalments = false;
    const std::int64_t id = ClinicSetupState(a).saveClinicService(form);
    // Nothing is sent by hand between the save and this read: once the save has returned, the
    // service and its item are on the server.
    EXPECT_EQ(queryScalar(direct, "SELECT code FROM items WHERE id = (SELECT item_id FROM service_catalog WHERE id = ?)", {id})->toText(),
              "SRV-S1");
    EXPECT_EQ(queryDouble(direct, "SELECT price FROM service_catalog WHERE id = ?", {id}), 120);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM bnpl_excluded WHERE kind = 'service' AND ref_id = ?", {id}), 1);
    ServiceForm duplicate = serviceFormFor(std::nullopt, {});
    duplicate.code = "S1";
    duplicate.name = "أخرى";
    // The second device did not write S1 itself, yet must refuse it. The two counts below show
    // that no service and no item was left behind by the attempt.
    EXPECT_THROW(ClinicSetupState(b).saveClinicService(duplicate), BusinessRuleError);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM service_catalog"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM items"), 1);

    // A doctor saved on the second device with its periods, replaced whole on the first.
    DoctorForm doctor = doctorFormFor(std::nullopt, {});
    doctor.name = "د. سالم";
    doctor.doctor.schedule = {newSchedulePeriod(), {1, "08:00", "12:00"}};
    const std::int64_t doctorId = ClinicSetupState(b).saveDoctor(doctor);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM doctor_schedules WHERE doctor_id = ?", {doctorId}), 2);
    // The form is read on the second device and saved on the first, so the first must replace
    // periods it did not write: two rows become one, for weekday 3.
    DoctorForm edit = doctorFormFor(ClinicSetupRepository(b).listDoctorsWithSchedules(false).at(0), {});
    edit.doctor.schedule = {{3, "10:00", "14:00"}};
    ClinicSetupState(a).saveDoctor(edit);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM doctor_schedules"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT weekday FROM doctor_schedules"), 3);
}

}  // namespace
}  // namespace tesvar
