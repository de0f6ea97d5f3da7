// The one booking of a lead on a real company file and through two synced devices: what the patient, the
// appointment, the lead and the contact log carry afterwards, the patient found by mobile, and the refusals
// (booked already, missing, no right, a time taken meanwhile) that leave nothing written.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "crm/leads/lead_booking.h"
#include "crm/leads/lead_list.h"
#include "crm/testing/crm_fixture.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/test_server.h"
#include "health/reception/appointment_service.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Weekday, start and end for weekdays 1 to 7, so the doctor works on whatever date a test picks
// and no booking is refused for falling on a day off.
std::vector<std::tuple<int, std::string, std::string>> everyDayMorning() {
    std::vector<std::tuple<int, std::string, std::string>> out;
    for (int day = 1; day <= 7; ++day) out.emplace_back(day, "09:00", "12:00");
    return out;
}

// Each test creates its own, so bookings and counts start from an empty company. The company has
// to be declared first, because the doctor's id is made from it while the members are initialised.
struct BookingCompany {
    CrmCompany company;  // today is 2025-06-15
    std::int64_t doctorId = company.addDoctor({.periods = everyDayMorning()});
    // Reads the doctor again on each call and dereferences the result without a check, which holds
    // as long as doctorId names an existing row.
    Doctor doctor() { return *AppointmentService(company.crmContext().healthContext()).doctorById(doctorId); }
    std::int64_t count(const char* table) {
        return queryInt(company.db(), std::string("SELECT COUNT(*) FROM ") + table);
    }
};

// An empty date and a past one both open on today; today itself and later dates are kept. Today is
// an argument, so the result does not depend on the machine's clock.
TEST(LeadBookingDates, APastPreferredDateOpensOnToday) {
    for (const auto& [preferred, start] : std::vector<std::pair<std::string, std::string>>{
             {"2025-06-14", "2025-06-15"}, {"2025-06-22", "2025-06-22"}, {"", "2025-06-15"}, {"2025-06-15", "2025-06-15"}})
        EXPECT_EQ(leadBookingStartDate(preferred, "2025-06-15"), start) << preferred;
}

// Follows one booking through the four tables it writes to: the lead, the appointment, the new
// patient and the contact log.
TEST(LeadBooking, ANewPatientCarriesTheLeadsSourceAndCampaign) {
    BookingCompany b;
    const auto lead = b.company.addLead({.name = "سارة", .mobile = "0551234567"});
    // The lost reason is filled in beforehand, so finding it null later shows that the booking
    // cleared it and not that it was never set.
    b.company.db().execute("UPDATE leads SET service = 'تنظيف', source = 'سناب', source_id = 3, campaign_id = 9, "
                           "lost_reason = 'price' WHERE id = ?",
                           {lead});
    // Returns the id of the appointment. The lead row must carry the same id, and the contact log
    // refers to it as well.
    const std::int64_t appointment = bookLeadAppointment(b.company.crmContext(),
                                                         {.leadId = lead, .doctor = b.doctor(), .date = "2025-06-16", .time = "09:20"});
    const Row l = b.company.lead(lead);
    EXPECT_EQ(l.text("status"), "booked");
    EXPECT_EQ(l.text("stage"), "booked");
    EXPECT_TRUE(l["lost_reason"].isNull());
    EXPECT_EQ(toIntOrZero(l["appointment_id"]), appointment);
    const Row a = b.company.db().query("SELECT * FROM appointments WHERE id = ?", {appointment}).front();
    // The appointment's own source is the fixed word leads. Where the lead came from is kept in
    // the notes, as the service and the source text joined by a dot.
    EXPECT_EQ(a.text("source"), "leads");
    EXPECT_EQ(a.text("campaign_id"), "9");
    EXPECT_EQ(a.text("notes"), "تنظيف · سناب");
    EXPECT_EQ(a.text("start_time"), "09:20");
    // The patient is reached through the id stored on the lead, so this also proves that the link
    // was written. The company had no patients before, and the new file gets number 1001.
    const Row p = b.company.db().query("SELECT * FROM patients WHERE id = ?", {l["patient_id"]}).front();
    EXPECT_EQ(p.text("name"), "سارة");
    EXPECT_EQ(p.text("file_no"), "1001");
    EXPECT_EQ(p.text("source_id"), "3");
    EXPECT_EQ(p.text("campaign_id"), "9");
    // Matching both the lead and the appointment id, a count of exactly 1 rules out a missing
    // entry and a repeated one.
    EXPECT_EQ(queryInt(b.company.db(), "SELECT COUNT(*) FROM crm_activities WHERE lead_id = ? AND kind = 'booked' "
                                       "AND ref_id = ?",
                       {lead, appointment}),
              1);
}

// The name on the lead differs from the one on the patient's file and the mobile is typed with its
// country code, so only the normalised number can connect the two.
TEST(LeadBooking, TheActivePatientOfTheMobileIsLinked) {
    BookingCompany b;
    const auto patient = b.company.addNamedPatient("سارة أحمد", "0551234567");
    const auto lead = b.company.addLead({.name = "سارة", .mobile = "+966 55 123 4567"});
    bookLeadAppointment(b.company.crmContext(), {.leadId = lead, .doctor = b.doctor(), .date = "2025-06-16", .time = "09:00"});
    EXPECT_EQ(toIntOrZero(b.company.lead(lead)["patient_id"]), patient);
    // Still one patient: the booking used the existing file and did not open a second one.
    EXPECT_EQ(b.count("patients"), 1);
}

// All cases run against the same company, so anything a refused booking left behind would also
// break the checks of the cases after it.
TEST(LeadBooking, RefusalsWriteNothing) {
    BookingCompany b;
    const auto open = b.company.addLead({.name = "سارة", .mobile = "0551234567"});
    const auto booked = b.company.addLead({.name = "هند", .mobile = "0552222222", .status = "booked", .stage = "booked"});
    // This patient and the appointment below are the one row each that the loop expects. Booked
    // straight through AppointmentService, the appointment occupies 10:00 and adds nothing to the
    // contact log, hence the expected 0 there.
    const auto other = b.company.addNamedPatient("نورة", "0553333333");
    AppointmentService(b.company.crmContext().healthContext())
        .bookAppointment("2025-06-16", b.doctor(), std::nullopt, other, "10:00", std::nullopt);
    struct Case {
        const char* why;
        std::int64_t lead;
        std::string time;
        // Without a set the context gets the fixture's default rights. The last case holds only
        // clinic.leads, which is not enough to book.
        std::optional<std::set<std::string>> rights;
        // Left empty where only the refusal itself matters and its wording is not compared.
        std::string message;
    };
    const std::vector<Case> cases{{"taken", open, "10:00", std::nullopt, "هذا الموعد محجوز"},
                                  {"booked before", booked, "09:00", std::nullopt, "حُجز له من قبل"},
                                  {"missing", open + 99, "09:00", std::nullopt, "المسجل غير موجود"},
                                  {"no right", open, "09:00", std::set<std::string>{"clinic.leads"}, ""}};
    // The values of the whole row are kept, so a change to any column of the open lead would be
    // noticed, not just one to its status.
    const auto before = b.company.lead(open).values();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        try {
            bookLeadAppointment(b.company.crmContext(c.rights),
                                {.leadId = c.lead, .doctor = b.doctor(), .date = "2025-06-16", .time = c.time});
            ADD_FAILURE() << "booked";
        } catch (const BusinessRuleError& e) {
            if (!c.message.empty()) EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(b.count("patients"), 1);
        EXPECT_EQ(b.count("appointments"), 1);
        EXPECT_EQ(b.count("crm_activities"), 0);
        EXPECT_EQ(b.company.lead(open).values(), before);
    }
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Two devices, each with its own synced database, try to book the same time on one server. The
// second has to be refused although the first booking was made on the other device.
TEST(LeadBookingOnTheServer, ATimeTakenOnAnotherDeviceIsRefusedAndNothingIsWritten) {
    testing::TestDataServer server;
    // A connection without a device in between. The rows are prepared through it, and the counts
    // at the end show what the server itself holds.
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    testing::startWithProgramSchema(server);
    ensureSchema(direct);
    // Slots of 20 minutes make 09:00 and 09:20 two separate times, which the retry at the end
    // depends on.
    const std::int64_t doctorId = direct.execute(
        "INSERT INTO doctors (name, slot_minutes, is_active) VALUES ('د. سالم', 20, 1)");
    for (int day = 1; day <= 7; ++day)
        direct.execute("INSERT INTO doctor_schedules (doctor_id, weekday, start_time, end_time) VALUES (?, ?, '09:00', '12:00')",
                       {doctorId, day});
    // Returns the id of the inserted lead, which the bookings below pass on.
    const auto addLead = [&direct](const char* name, const char* mobile) {
        return direct.execute("INSERT INTO leads (received_at, name, mobile) VALUES ('2025-06-15T09:00:00', ?, ?)",
                              {name, mobile});
    };
    const std::int64_t sara = addLead("سارة", "0551111111");
    const std::int64_t hind = addLead("هند", "0552222222");

    // Locals are destroyed in reverse order, so the contexts and the gateways they hold go first.
    // Keep the folder, the clock and the server declared above them.
    testing::TempFolder folder;
    testing::ManualClock time;
    // Builds one device with its own code and its own folder named after it, so the two share
    // nothing locally. The scheduler is off and the pause returns at once, which keeps the test
    // from waiting on real time.
    auto device = [&](const std::string& code) {
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        // The code is captured by value, because the options hold this function after the call has
        // ended and the argument's reference would no longer be valid.
        options.deviceCode = [code] { return code; };
        const std::filesystem::path where = folder.path() / code;
        options.branchFolder = [where] { return where; };
        options.pause = [](std::chrono::milliseconds) {};
        auto gateway = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey,
                                             testing::TestDataServer::kCompany),
            options);
        gateway->open();
        // Lets the work begun by open finish, so that a device is ready before the first booking
        // goes through it.
        gateway->waitForBackgroundWork();
        return gateway;
    };
    const auto contextOf = [](std::shared_ptr<DataGateway> gateway) {
        CrmContext c;
        c.gateway = std::move(gateway);
        // Every right is granted, so a refusal further down cannot come from a missing permission.
        c.hasPermission = [](std::string_view) { return true; };
        return c;
    };
    const CrmContext one = contextOf(device("BOOKA111BOOKA111BOOK"));
    // Both devices are opened before anything is booked, so the second one started when the first
    // booking did not yet exist.
    const CrmContext two = contextOf(device("BOOKB222BOOKB222BOOK"));
    const Doctor doctor = *AppointmentService(one.healthContext()).doctorById(doctorId);
    bookLeadAppointment(one, {.leadId = sara, .doctor = doctor, .date = "2025-06-16", .time = "09:00"});
    try {
        // This lead has not been booked and differs from the first, so the doctor's taken time is
        // the only thing that can stop the call.
        bookLeadAppointment(two, {.leadId = hind, .doctor = doctor, .date = "2025-06-16", .time = "09:00"});
        ADD_FAILURE() << "the taken time was booked twice";
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(e.message(), "هذا الموعد محجوز");
    }
    // Each 1 belongs to the first booking. The refused one must not leave its patient, its lead
    // status or its log entry on the server, even though its appointment was the only part in
    // conflict.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM appointments"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM patients"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM leads WHERE status = 'booked'"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM crm_activities"), 1);
    // The same lead a free time later on the second device: booked once.
    bookLeadAppointment(two, {.leadId = hind, .doctor = doctor, .date = "2025-06-16", .time = "09:20"});
    // The refusal left the lead open, so it can be booked at 09:20, and the server now holds one
    // appointment for each of the two leads.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM appointments"), 2);
}

}  // namespace
}  // namespace tesvar
