// The contact file and the patient 360 file on a real company file: the facts of every kind with their exact
// labels, the contact log and tasks of the file, the opt-out flag, the 360 figures, the timeline's order and
// titles, and the completion of a task (also from two synced devices at once) and the lead details edit.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "crm/contacts/contact_file_store.h"
#include "crm/store/crm_store.h"
#include "crm/testing/crm_fixture.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/test_server.h"

namespace tesvar {
namespace {

using testing::CrmCompany;
using Facts = std::vector<std::pair<std::string, std::string>>;

// The fixture shared by the tests on contact files: every test starts on a fresh company file,
// writes its rows with plain SQL or the company's helpers, and reads the result back through the
// stores. The rows are therefore the input and the stores' answers are what is under test.
class ContactFileTest : public ::testing::Test {
protected:
    CrmCompany company;  // today is 2025-06-15
    // Built from the company above it, so it must stay declared after it: members are initialised
    // in the order of declaration.
    ContactFileStore files{company.crmContext()};
    DataGateway& db() { return company.db(); }

    // The defaults describe an invoice that counts in the customer's figures: a posted, open sale.
    // A test passes just the value that should rule the invoice out, which keeps the reason
    // visible at the call.
    void addInvoice(std::int64_t partner, const std::string& no, const std::string& date, double net,
                    const std::string& kind = "sale", const std::string& status = "open", int posted = 1) {
        db().execute("INSERT INTO invoices (doc_no, kind, doc_date, partner_id, net_total, is_posted, status) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)",
                     {no, kind, date, partner, net, posted, status});
    }
    // Returns what execute gives for the insert, which callers use as the id of the new account.
    std::int64_t addAccount(const std::string& code) {
        return db().execute("INSERT INTO accounts (code, name) VALUES (?, ?)", {code, "حساب " + code});
    }
    // Both sides are written on journal 1, so the lines of one account can be summed without
    // caring about separate journals.
    void addLine(std::int64_t account, double debit, double credit) {
        db().execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (1, ?, ?, ?)",
                     {account, debit, credit});
    }
};

// Rows for the different kinds of contact are written first, then one table of cases runs through
// loadContactFacts. Rows that must not count carry values that would visibly change a figure if
// they did.
TEST_F(ContactFileTest, FactsOfEveryKindWithTheirLabels) {
    // A customer: only posted, not cancelled sales count; the balance of its ledger account.
    const std::int64_t customer = company.addContactPartner("مؤسسة النور", "", "0112345678");
    const std::int64_t account = addAccount("1201");
    db().execute("UPDATE partners SET account_id = ? WHERE id = ?", {account, customer});
    // The two that count give 1000 + 250.5 = 1,250.50 and a last invoice of 2025-06-01. The three
    // after them each break one condition (cancelled, not posted, a return) and are dated later,
    // so counting one would also move the last date.
    addInvoice(customer, "S-1", "2025-05-02", 1000);
    addInvoice(customer, "S-2", "2025-06-01", 250.5);
    addInvoice(customer, "S-3", "2025-06-10", 999, "sale", "cancelled");
    addInvoice(customer, "S-4", "2025-06-11", 999, "sale", "open", 0);
    addInvoice(customer, "R-1", "2025-06-12", 50, "sale_return");
    // The balance is debit less credit on the partner's account: 1250.5 - 400 = 850.50. It comes
    // from the journal lines, not from the invoices.
    addLine(account, 1250.5, 0);
    addLine(account, 0, 400);

    // The lead converted into the customer shows on his file, once, the first received.
    db().execute("INSERT INTO leads (origin, received_at, name, mobile, status, stage, partner_id, module, source) VALUES "
                 "('manual', '2025-05-02T10:00:00', 'عميل المحتمل', '0112345678', 'booked', 'visited', ?, 'sales', 'انستغرام'), "
                 "('manual', '2025-05-20T10:00:00', 'ثانٍ', '0112345678', 'booked', 'visited', ?, 'sales', '')",
                 {customer, customer});
    // A partner without an account shows no balance line. Opened by hand, he shows the sales lead of his
    // mobile that was never converted (a clinic lead of the same number is the patient's, not his).
    const std::int64_t noAccount = company.addContactPartner("بلا حساب", "0500000009");
    // The sales lead's mobile is written as +966 50 000 0009 and the partner's as 0500000009, so
    // the match has to hold across forms of a number. The clinic lead was received two days
    // earlier, so picking the first by date alone would return the wrong one.
    db().execute("INSERT INTO leads (origin, received_at, name, mobile, status, stage, module, source) VALUES "
                 "('manual', '2025-04-01T10:00:00', 'عيادة', '0500000009', 'new', 'new', 'clinic', ''), "
                 "('manual', '2025-04-03T10:00:00', 'من الموقع', '+966 50 000 0009', 'new', 'interested', 'sales', 'الموقع')");
    // An account id of 0 means no account. The balance line is then left out entirely instead of
    // showing 0.00.
    db().execute("UPDATE partners SET account_id = 0 WHERE id = ?", {noAccount});

    // A tenant: the active lease that ends last.
    const std::int64_t tenant = company.addContactPartner("مستأجر", "0500000002");
    // L-3 ends last of the three but is terminated, so it drops out. Of the active two, L-2 ends
    // on 2026-06-30, after L-1, and its rent of 36000 is the one expected.
    db().execute("INSERT INTO prop_leases (lease_no, unit_id, tenant_partner_id, start_date, end_date, rent, status) "
                 "VALUES ('L-1', 1, ?, '2024-01-01', '2025-12-31', 30000, 'active'), "
                 "('L-2', 1, ?, '2025-01-01', '2026-06-30', 36000, 'active'), "
                 "('L-3', 1, ?, '2026-01-01', '2027-12-31', 99000, 'terminated')",
                 {tenant, tenant, tenant});

    // A guest: main guest of one stay, listed on another, a cancelled stay left out.
    const std::int64_t guest = company.addGuest("ضيف", "0500000003");
    db().execute("UPDATE htl_guests SET vip = 1 WHERE id = ?", {guest});
    const std::int64_t other = company.addGuest("آخر", "0500000004");
    // The expected last arrival, 2025-05-20, belongs to the other guest's stay, where this guest
    // is merely listed. The count of 2 and that date therefore need both the main guest and the
    // list of guests to be read. The cancelled stay arrives later still and would replace the date
    // if it counted.
    db().execute("INSERT INTO htl_reservations (guest_id, type_id, arrival, departure, status) VALUES "
                 "(?, 1, '2025-03-01', '2025-03-03', 'checked_out'), (?, 1, '2025-05-20', '2025-05-22', 'confirmed'), "
                 "(?, 1, '2025-06-20', '2025-06-22', 'cancelled')",
                 {guest, other, guest});
    // The other guest has just one reservation, so this query finds the shared stay without
    // ambiguity.
    const std::int64_t shared = queryInt(db(), "SELECT id FROM htl_reservations WHERE guest_id = ?", {other});
    db().execute("INSERT INTO htl_res_guests (res_id, guest_id) VALUES (?, ?)", {shared, guest});

    // A pilgrim: confirmed and completed bookings count, a quote does not; a passport without expiry.
    const std::int64_t pilgrim = company.addPilgrim("معتمر", "0500000005");
    db().execute("UPDATE umr_pilgrims SET passport_no = 'A1234567' WHERE id = ?", {pilgrim});
    const std::int64_t bare = company.addPilgrim("بلا جواز", "0500000006");
    // A passport number made of spaces counts as none: this pilgrim gets no passport line, while
    // the one above gets a line with a dash for the unset expiry.
    db().execute("UPDATE umr_pilgrims SET passport_no = '  ' WHERE id = ?", {bare});
    // Every row gets its own departure and booking. The confirmed trip of 2025-07-01 lies after
    // today and is still expected as the last trip, so the figure is the latest counted date and
    // not the latest past one. The quote of 2025-09-01 would win if quotes counted.
    for (const auto& [date, status] : std::vector<std::pair<std::string, std::string>>{
             {"2024-12-01", "completed"}, {"2025-07-01", "confirmed"}, {"2025-09-01", "quote"}}) {
        const std::int64_t dep = db().execute(
            "INSERT INTO umr_departures (package_id, depart_date, return_date) VALUES (1, ?, ?)", {date, date});
        const std::int64_t booking =
            db().execute("INSERT INTO umr_bookings (departure_id, status) VALUES (?, ?)", {dep, status});
        db().execute("INSERT INTO umr_booking_pilgrims (booking_id, pilgrim_id) VALUES (?, ?)", {booking, pilgrim});
    }
    // A patient has no fact lines here, yet must still be found and carry a mobile. An empty list
    // of facts is thus different from a missing contact.
    const std::int64_t patient = company.addNamedPatient("مريض", "0500000007");

    // The facts are an ordered list of label and value, so comparing them checks the wording, the
    // order and the absence of lines that should not be there.
    struct Case {
        std::string kind;
        std::int64_t id;
        Facts facts;
        std::string mobile;
    };
    // A partner without invoices shows a count of 0 and a total of 0.00 but no line for the last
    // invoice. The tenant has the same two sales lines ahead of his lease, because a tenant is a
    // partner too.
    for (const Case& c : std::vector<Case>{
             {"customer",
              customer,
              {{"عدد الفواتير", "2"}, {"إجمالي المبيعات", "1,250.50"}, {"آخر فاتورة", "2025-06-01"}, {"الرصيد", "850.50"},
               {"المحتمل", "عميل المحتمل — 2025-05-02 · انستغرام"}},
              "0112345678"},
             {"customer", noAccount, {{"عدد الفواتير", "0"}, {"إجمالي المبيعات", "0.00"}, {"المحتمل", "من الموقع — 2025-04-03 · الموقع"}}, "0500000009"},
             {"tenant",
              tenant,
              {{"عدد الفواتير", "0"}, {"إجمالي المبيعات", "0.00"}, {"العقد", "L-2"}, {"ينتهي في", "2026-06-30"},
               {"الإيجار", "36,000.00"}},
              "0500000002"},
             {"guest", guest, {{"عدد الإقامات", "2"}, {"آخر وصول", "2025-05-20"}, {"التصنيف", "VIP"}}, "0500000003"},
             {"pilgrim",
              pilgrim,
              {{"عدد الرحلات", "2"}, {"آخر رحلة", "2025-07-01"}, {"الجواز", "A1234567 — ينتهي —"}},
              "0500000005"},
             {"pilgrim", bare, {{"عدد الرحلات", "0"}}, "0500000006"},
             {"patient", patient, {}, "0500000007"},
         }) {
        // The cases share the same assertions, so the kind and id are added to a failure message
        // to tell which one broke.
        SCOPED_TRACE(c.kind + " " + std::to_string(c.id));
        const auto facts = files.loadContactFacts(c.kind, c.id);
        // Stops the test here when nothing was found, since the next lines dereference the result.
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->facts, c.facts);
        EXPECT_EQ(facts->mobile, c.mobile);
    }
    // An unknown kind yields no facts, even though the id exists as a partner.
    EXPECT_FALSE(files.loadContactFacts("supplier", customer));
    // The kind has to match as a whole: text that merely begins with a known kind is treated as
    // unknown.
    EXPECT_FALSE(files.loadContactFacts("customer' OR 1=1 --", customer));
    // A known kind with an id that does not exist gives the same empty result, without an
    // exception.
    EXPECT_FALSE(files.loadContactFacts("guest", 9999));
}

// One partner id is reused under the kinds customer, tenant and guest, so the log and the tasks
// must be selected by kind and id together. Matching on the number alone would bring in rows of
// other files.
TEST_F(ContactFileTest, TheFileHoldsTheLogTheTasksAndTheOptOut) {
    const std::int64_t customer = company.addContactPartner("عميل", "0501234567");
    // The lead is tied to the customer by its partner id. That link is what brings the lead's own
    // activities into the customer's log.
    const std::int64_t lead = company.addLead({.partnerId = customer});
    company.addActivity("call", "2025-06-01T09:00:00", std::nullopt, std::nullopt, "customer", customer);
    company.addActivity("whatsapp", "2025-06-03T09:00:00", std::nullopt, lead);
    // Same partner, but logged under the tenant kind: it stays out of the customer's file, which
    // is why two activities are expected and not three.
    company.addActivity("note", "2025-06-04T09:00:00", std::nullopt, std::nullopt, "tenant", customer);
    // The finished task is inserted before the open one, yet the open one is expected first, so
    // the list is not in order of insertion.
    company.addTaskRow({.title = "منجزة", .status = "done", .contactType = "customer", .contactId = customer});
    company.addTaskRow({.title = "مفتوحة", .contactType = "customer", .contactId = customer});
    company.addTaskRow({.title = "لغيره", .contactType = "guest", .contactId = customer});

    ContactFile file = files.loadContactFile("customer", customer);
    ASSERT_TRUE(file.facts);
    // The size is asserted before the elements are read, so a short list ends the test instead of
    // reading past its end.
    ASSERT_EQ(file.activities.size(), 2u);
    EXPECT_EQ(file.activities[0].text("kind"), "whatsapp");  // the converted lead's, newest first
    EXPECT_EQ(file.activities[1].text("kind"), "call");
    ASSERT_EQ(file.tasks.size(), 2u);
    EXPECT_EQ(file.tasks[0].title(), "مفتوحة");
    EXPECT_FALSE(file.optedOut);

    // The opt-out is stored with the country code, while the partner's mobile is 0501234567. The
    // flag must still turn on, so the two forms have to be compared as one number. The file is
    // loaded again because the one above was read before the opt-out existed.
    company.addOptOut("966501234567");
    EXPECT_TRUE(files.loadContactFile("customer", customer).optedOut);
    // A missing contact does not throw: the file comes back without facts and with the flag off,
    // although an opt-out row exists by now.
    const ContactFile missing = files.loadContactFile("customer", 9999);
    EXPECT_FALSE(missing.facts);
    EXPECT_FALSE(missing.optedOut);
}

// For most figures there is at least one row that counts and one that must not, so a lost filter
// changes a number instead of passing unnoticed.
TEST_F(ContactFileTest, Patient360Figures) {
    CrmStore store(company.crmContext());
    const std::int64_t referrer = company.addNamedPatient("المُحيل", "0500000001");
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000002");
    const std::int64_t source = db().execute("INSERT INTO crm_sources (name) VALUES ('سناب شات تجربة')");
    // The two patients refer each other. This row supplies the referrer's name, and the next one,
    // seen from the other side, makes the patient's own referrals 1.
    db().execute("UPDATE patients SET source_id = ?, referred_by = ? WHERE id = ?", {source, referrer, patient});
    db().execute("UPDATE patients SET referred_by = ? WHERE id = ?", {patient, referrer});
    const std::int64_t v1 = company.addVisit(patient, "2025-01-10");
    const std::int64_t v2 = company.addVisit(patient, "2025-05-02");
    const std::int64_t cancelled = company.addVisit(patient, "2025-06-01");
    // This visit is the latest of the three, so counting it would change both the number of visits
    // and the last visit date.
    db().execute("UPDATE visits SET status = 'cancelled' WHERE id = ?", {cancelled});
    // The posted bills add up to 300 + 150.25 = 450.25. The cancelled one would raise the spend to
    // 1449.25.
    db().execute("INSERT INTO clinic_bills (visit_id, patient_id, bill_date, gross, status) VALUES "
                 "(?, ?, '2025-01-10', 300, 'posted'), (?, ?, '2025-05-02', 150.25, 'posted'), (?, ?, '2025-06-01', 999, 'cancelled')",
                 {v1, patient, v2, patient, cancelled, patient});
    // 120.004 - 20 = 100.004. The third decimal is there to tell the plain sum from one rounded to
    // two places or to whole points.
    company.addLoyalty(patient, 120.004, "invoice", "2025-05-02T10:00:00");
    company.addLoyalty(patient, -20, "redeem", "2025-05-03T10:00:00");
    const char* appt = "INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time, status) "
                       "VALUES (?, 1, ?, ?, ?, ?)";
    // This missed appointment feeds the no-show count and is not a candidate for the next one.
    db().execute(appt, {patient, "2025-06-10", "09:00", "09:20", "no_show"});
    db().execute(appt, {patient, "2025-06-12", "09:00", "09:20", "booked"});  // past
    db().execute(appt, {patient, "2025-06-20", "11:00", "11:20", "cancelled"});
    // The expected next appointment. The 12th is before today and the 20th is cancelled; the one
    // on 2025-07-01 has an earlier hour, 08:00, so date must be compared before time.
    db().execute(appt, {patient, "2025-06-25", "10:30", "10:50", "confirmed"});
    db().execute(appt, {patient, "2025-07-01", "08:00", "08:20", "booked"});
    company.addTaskRow({.title = "اتصال", .patientId = patient});
    company.addTaskRow({.title = "منجزة", .status = "done", .patientId = patient});
    // An escalated complaint still counts as open and a closed one does not, which gives 1.
    company.addComplaint("انتظار", "escalated", "2025-06-01T09:00:00", std::nullopt, patient);
    company.addComplaint("قديمة", "closed", "2025-05-01T09:00:00", std::nullopt, patient);
    company.addFeedback(patient, 9, "2025-05-02T12:00:00");
    // Newer than the rating of 9 but without an answer. It must be passed over, not reported as an
    // empty last rating.
    db().execute("INSERT INTO crm_feedback (patient_id, nps, created_at) VALUES (?, NULL, '2025-06-02T12:00:00')", {patient});

    const Row facts = store.patient360Facts(patient);
    EXPECT_EQ(facts.text("name"), "نورة");
    EXPECT_EQ(facts.text("source_name"), "سناب شات تجربة");
    EXPECT_EQ(facts.text("referrer_name"), "المُحيل");
    EXPECT_EQ(facts.text("visits"), "2");
    EXPECT_EQ(facts.text("first_visit"), "2025-01-10");
    EXPECT_EQ(facts.text("last_visit"), "2025-05-02");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(facts["spend"]), 450.25);
    EXPECT_NEAR(toDoubleOrZero(facts["points"]), 100.004, 1e-9);  // not rounded
    EXPECT_EQ(facts.text("referrals"), "1");
    EXPECT_EQ(facts.text("no_shows"), "1");
    EXPECT_EQ(facts.text("next_appt"), "2025-06-25 10:30");
    EXPECT_EQ(facts.text("open_tasks"), "1");
    EXPECT_EQ(facts.text("open_complaints"), "1");
    EXPECT_EQ(facts.text("last_nps"), "9");  // the newest rating with an answer
    // Only the presence of this figure is checked here, not its amount.
    EXPECT_TRUE(facts.contains("outstanding"));

    try {
        // Unlike loadContactFile, which returns an empty file, this call throws for an unknown
        // patient, and the message is compared with the shared constant.
        store.patient360Facts(9999);
        FAIL();
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(std::string(e.what()), kPatientMissing);
    }
    // The referrer has no visits, appointments or ratings. Counts and sums are then 0, while dates
    // and the rating are null, so a caller must be ready for null in those columns.
    const Row empty = store.patient360Facts(referrer);
    EXPECT_EQ(empty.text("visits"), "0");
    EXPECT_TRUE(empty["first_visit"].isNull());
    EXPECT_TRUE(empty["next_appt"].isNull());
    EXPECT_TRUE(empty["last_nps"].isNull());
    EXPECT_DOUBLE_EQ(toDoubleOrZero(empty["spend"]), 0);
}

// Rows from the different sources are inserted out of time order, then the whole list is compared,
// so a missing, extra or misplaced entry fails the test.
TEST_F(ContactFileTest, TimelineOrderAndTitles) {
    CrmStore store(company.crmContext());
    const std::int64_t user = company.addUser("sara", "سارة");
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000002");
    const std::int64_t doctor = company.addDoctor({.name = "د. ليلى"});
    const std::int64_t visit = db().execute(
        "INSERT INTO visits (visit_no, patient_id, doctor_id, visit_date) VALUES ('V-7', ?, ?, '2025-06-10')", {patient, doctor});
    // An appointment has separate date and start time columns. The timeline joins them as
    // 2025-06-10T08:00, without seconds.
    db().execute("INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time, status) "
                 "VALUES (?, ?, '2025-06-10', '08:00', '08:20', 'arrived')",
                 {patient, doctor});
    // The bill takes its place from created_at, 09:30 on that day, and not from the bill date,
    // which has no time.
    db().execute("INSERT INTO clinic_bills (bill_no, visit_id, patient_id, bill_date, gross, created_at) "
                 "VALUES ('B-3', ?, ?, '2025-06-10', 1234.5, '2025-06-10T09:30:00')",
                 {visit, patient});
    const std::int64_t lead = company.addLead({.receivedAt = "2025-06-01T07:00:00", .patientId = patient});
    db().execute("INSERT INTO crm_activities (patient_id, kind, outcome, note, at, user_id) "
                 "VALUES (?, 'call', 'no_answer', 'لم يرد مرتين', '2025-06-09T10:00:00', ?)",
                 {patient, user});
    // This activity names the lead and not the patient, so it can reach the patient's timeline
    // solely through the lead's patient id. It has no note and no user, so its detail is the
    // outcome alone.
    db().execute("INSERT INTO crm_activities (lead_id, kind, outcome, at) VALUES (?, 'stage', 'interested', '2025-06-02T10:00:00')",
                 {lead});
    // A rating without a number stays in the timeline with a dash in its place, whereas the last
    // rating among the 360 figures skips it.
    db().execute("INSERT INTO crm_feedback (patient_id, nps, comment, created_at) VALUES (?, NULL, 'ممتاز', '2025-06-11T12:00:00')",
                 {patient});
    const std::int64_t complaint = company.addComplaint("تأخير", "in_progress", "2025-06-12T08:00:00", std::nullopt, patient);
    // Points are rounded to whole numbers in the titles, -12.6 becoming -13, although the 360
    // figures keep the fractions.
    company.addLoyalty(patient, -12.6, "redeem", "2025-06-13T08:00:00");
    company.addLoyalty(patient, 5, "welcome", "2025-06-14T08:00:00");
    const std::int64_t campaign = db().execute("INSERT INTO crm_campaigns (name) VALUES ('رمضان')");
    // The failed message is the newest row of the whole set and must not appear, so the list
    // starts with the one sent at 09:00.
    db().execute("INSERT INTO crm_campaign_recipients (campaign_id, patient_id, mobile, status, sent_at) VALUES "
                 "(?, ?, '0500000002', 'sent', '2025-06-14T09:00:00'), (?, ?, '0500000002', 'failed', '2025-06-14T09:05:00')",
                 {campaign, patient, campaign, patient});

    // Each entry holds time, kind, title and detail, newest first. The details join the parts that
    // exist: the call shows outcome, note and user, the stage change just its outcome. The
    // complaint's number is its row id behind a C, hence the value built at run time.
    const std::vector<TimelineEntry> expected{
        {"2025-06-14T09:00:00", "campaign", "حملة: رمضان", ""},
        {"2025-06-14T08:00:00", "loyalty", "+5 نقطة", "ترحيب"},
        {"2025-06-13T08:00:00", "loyalty", "-13 نقطة", "استبدال"},
        {"2025-06-12T08:00:00", "complaint", "شكوى C" + std::to_string(complaint) + " — قيد المعالجة", "تأخير"},
        {"2025-06-11T12:00:00", "feedback", "تقييم —/10", "ممتاز"},
        {"2025-06-10T09:30:00", "bill", "فاتورة B-3", "1,234.50"},
        {"2025-06-10T08:00", "appointment", "موعد — حضر", "د. ليلى"},
        // A visit with only its date sorts after the timed entries of that day.
        {"2025-06-10", "visit", "زيارة V-7", "د. ليلى"},
        {"2025-06-09T10:00:00", "activity", "اتصال", "لم يرد — لم يرد مرتين — سارة"},
        {"2025-06-02T10:00:00", "activity", "تغيير مرحلة", "مهتم"},
        {"2025-06-01T07:00:00", "lead", "تسجيل من الموقع", ""},
    };
    EXPECT_EQ(store.patientTimeline(patient), expected);
    // A patient who does not exist has an empty timeline, while patient360Facts throws for the
    // same id.
    EXPECT_TRUE(store.patientTimeline(9999).empty());
}

// Completion touches two tables: the task gets its result, and a contact is logged when the task
// concerns someone. The test checks both after every accepted and refused call, so neither may
// change without the other.
TEST_F(ContactFileTest, CompletingATaskLogsTheContactOnce) {
    const std::int64_t user = company.addUser("sara", "سارة");
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000002");
    CrmContext context = company.crmContext();
    // Set before the store is built, because done_by is expected to hold this user.
    context.userId = user;
    CrmStore store(context);
    const std::int64_t task = company.addTaskRow({.title = "اتصال متابعة", .patientId = patient});
    const std::int64_t bare = company.addTaskRow({.title = "بلا جهة"});
    const std::int64_t cancelled = company.addTaskRow({.title = "ملغاة", .status = "cancelled", .patientId = patient});

    // The contact kind given here becomes the kind of the log entry. The spaces around the note
    // must be trimmed in the task as well as in the log.
    store.completeCrmTask(task, {.outcome = "reached", .contactKind = "whatsapp", .note = "  حجز الأسبوع القادم "});
    const Row done = db().query("SELECT * FROM crm_tasks WHERE id = ?", {task}).front();
    EXPECT_EQ(done.text("status"), "done");
    EXPECT_EQ(done.text("outcome"), "reached");
    EXPECT_EQ(done.text("note"), "حجز الأسبوع القادم");
    // The time comes from the company's fixed clock, not from the machine, so it can be compared
    // exactly.
    EXPECT_EQ(done.text("done_at"), "2025-06-15T10:30:00");
    EXPECT_EQ(done.text("done_by"), std::to_string(user));
    // Read without a filter on purpose: one row in the whole table means the completion logged a
    // single contact and nothing else.
    const Rows logged = db().query("SELECT * FROM crm_activities");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].text("kind"), "whatsapp");
    // The log note is the task's title followed by the trimmed note, so the entry can be
    // understood without opening the task. The type and id below link it back to the task.
    EXPECT_EQ(logged[0].text("note"), "اتصال متابعة — حجز الأسبوع القادم");
    EXPECT_EQ(logged[0].text("ref_type"), "task");
    EXPECT_EQ(logged[0].text("ref_id"), std::to_string(task));
    EXPECT_EQ(logged[0].text("patient_id"), std::to_string(patient));

    // Done already, cancelled or missing: refused, and nothing changes.
    for (const std::int64_t id : {task, cancelled, std::int64_t{9999}}) {
        try {
            store.completeCrmTask(id, {.outcome = "busy"});
            FAIL() << id;
        } catch (const BusinessRuleError& e) {
            EXPECT_EQ(std::string(e.what()), kTaskMissing);
        }
    }
    // The refused second completion carried the outcome busy. Finding reached proves that it did
    // not overwrite the first result.
    EXPECT_EQ(queryScalar(db(), "SELECT outcome FROM crm_tasks WHERE id = ?", {task})->toText(), "reached");
    EXPECT_EQ(queryInt(db(), "SELECT COUNT(*) FROM crm_activities"), 1);

    // A task about nobody completes without a log entry.
    store.completeCrmTask(bare, {.outcome = "reached"});
    EXPECT_EQ(queryInt(db(), "SELECT COUNT(*) FROM crm_activities"), 1);

    // Without the right nothing is written.
    const std::int64_t other = company.addTaskRow({.title = "أخرى", .patientId = patient});
    // The task itself is open and valid, so the refusal can come only from the missing right.
    // Viewing alone is not enough to complete a task.
    CrmStore readOnly(company.crmContext(std::set<std::string>{"crm.view"}));
    EXPECT_THROW(readOnly.completeCrmTask(other, {.outcome = "reached"}), BusinessRuleError);
    EXPECT_EQ(queryScalar(db(), "SELECT status FROM crm_tasks WHERE id = ?", {other})->toText(), "open");
}

// The edit takes optional fields: a field that is not given keeps its stored value and is not
// cleared. Two edits with different fields check this in both directions.
TEST_F(ContactFileTest, LeadDetailsKeepWhatIsNotGiven) {
    CrmStore store(company.crmContext());
    const std::int64_t lead = company.addLead({});
    // Values written beforehand, so that the first edit, which gives just the estimated value, has
    // something it could wrongly erase.
    db().execute("UPDATE leads SET score = 7, source_id = 3 WHERE id = ?", {lead});
    store.updateLeadDetails(lead, {.estimatedValue = 1500.0});
    const Row row = company.lead(lead);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(row["est_value"]), 1500.0);
    EXPECT_EQ(row.text("score"), "7");
    EXPECT_EQ(row.text("source_id"), "3");
    // The second edit leaves out the estimated value, so the 1500 from the first one must survive
    // it.
    store.updateLeadDetails(lead, {.score = 9, .campaignId = 4});
    EXPECT_DOUBLE_EQ(toDoubleOrZero(company.lead(lead)["est_value"]), 1500.0);
    EXPECT_EQ(company.lead(lead).text("score"), "9");
    EXPECT_EQ(company.lead(lead).text("campaign_id"), "4");
    // An unknown lead is an error, not an update that silently changes no rows.
    EXPECT_THROW(store.updateLeadDetails(9999, {.score = 1}), BusinessRuleError);
    CrmStore noRight(company.crmContext(std::set<std::string>{"crm.view"}));
    EXPECT_THROW(noRight.updateLeadDetails(lead, {.score = 1}), BusinessRuleError);
    // Still 9 and not 1: the edit refused for lack of the right left the row alone.
    EXPECT_EQ(company.lead(lead).text("score"), "9");
}

// Two synced devices work on one server, each with its own code and folder, while a third, direct
// connection reads what the server really holds. The test shows that the rule of one completion
// per task holds between computers and not just within one store.
TEST(CrmTaskCompletionOnTheServer, TwoDevicesCompleteOneTaskOnce) {
    testing::TestDataServer server;
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    // The program's schema is put in place before either device opens and starts to work with the
    // tables.
    testing::startWithProgramSchema(server);
    ensureSchema(direct);
    testing::TempFolder folder;
    testing::ManualClock time;
    // Builds and opens one device. The callbacks stored in the options capture the code and folder
    // by value, because they live on in the gateway after this call has returned and its
    // parameters are gone.
    auto device = [&](const std::string& code) {
        // A manual clock and no scheduler keep timed work from starting by itself in the middle of
        // the test.
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        options.deviceCode = [code] { return code; };
        const std::filesystem::path where = folder.path() / code;
        options.branchFolder = [where] { return where; };
        // The pause does nothing, so waits that go through it cost no real time.
        options.pause = [](std::chrono::milliseconds) {};
        auto gateway = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany),
            options);
        gateway->open();
        // Lets the work begun by opening finish before the gateway is handed out, so the
        // statements below do not run alongside it.
        gateway->waitForBackgroundWork();
        return gateway;
    };
    auto first = device("CRMC3333CRMC3333CRMC");
    auto second = device("CRMD4444CRMD4444CRMD");
    // The task is made on the first computer, as the follow-up lists of that computer would show it.
    const std::int64_t patient = first->execute("INSERT INTO patients (file_no, name, mobile) VALUES ('P-1', 'نورة', '0500000002')");
    // The patient id matters: a task about nobody would complete without a log entry, and the
    // count at the end would be 0.
    const std::int64_t task = first->execute(
        "INSERT INTO crm_tasks (kind, title, due_date, patient_id, created_at) VALUES ('call', 'اتصال', '2025-06-15', ?, "
        "'2025-06-15T08:00:00')",
        {patient});
    // Gives both stores every right, so a refusal further down cannot be caused by a missing
    // permission.
    const auto contextOn = [](std::shared_ptr<DataGateway> gateway) {
        CrmContext c;
        c.gateway = std::move(gateway);
        c.hasPermission = [](std::string_view) { return true; };
        return c;
    };
    CrmStore one(contextOn(first)), two(contextOn(second));
    one.completeCrmTask(task, {.outcome = "reached"});
    // The second computer's list may still show the task open: its completion is refused all the same.
    EXPECT_THROW(two.completeCrmTask(task, {.outcome = "busy"}), BusinessRuleError);
    // Read over the direct connection, so the check rests on the server's row and not on what
    // either device keeps locally. The outcome busy of the refused call must not have arrived.
    EXPECT_EQ(queryScalar(direct, "SELECT outcome FROM crm_tasks WHERE id = ?", {task})->toText(), "reached");
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM crm_activities WHERE ref_type = 'task'"), 1);
}

}  // namespace
}  // namespace tesvar
