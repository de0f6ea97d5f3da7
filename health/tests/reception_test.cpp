// The reception's services on a real company file: free start times, booking with its checks and the slot
// index, rescheduling, statuses and the actions menu, the reminder text and the day's reminders against the
// TLS fake provider, two desks on one file and two clients of the data server booking one time, the
// schema step of the slot index, the waiting hall's boards and poll memory, and the portal requests.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "access/settings/settings_store.h"
#include "company/messaging/testing/sms_fake_gateway.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"
#include "health/reception/appointment_service.h"
#include "health/reception/portal_request_store.h"
#include "health/reception/portal_requests_state.h"
#include "health/reception/queue_board_service.h"
#include "health/reception/reception_home_state.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// 2025-06-14 is a Saturday (weekday 6), 2025-06-15 a Sunday.
constexpr const char* kSaturday = "2025-06-14";

// Turns a list of times into one string with single spaces, so a whole day compares in one check
// and a failure prints readably. An empty list gives an empty string.
std::string joined(const std::vector<std::string>& times) {
    std::string out;
    for (const auto& t : times) out += (out.empty() ? "" : " ") + t;
    return out;
}

class Reception : public ::testing::Test {
protected:
    // The context is kept as a member so that a derived fixture can change it, as the portal tests
    // do with the audit function. The services are built from it on each call and so pick the
    // change up.
    Reception() { context_ = file_.context(); }
    AppointmentService service() { return AppointmentService(context_); }
    // Dereferences the result without a check, so it may be called only with the id of a doctor
    // that exists, active or not.
    Doctor doctor(std::int64_t id) { return *service().doctorById(id); }
    std::int64_t count(const std::string& sql) { return queryInt(file_.db(), sql); }
    // Returns the text of the exception, or an empty string when the action went through.
    // Comparing the result with "" as unequal therefore means that the action was refused,
    // whatever the wording.
    std::string errorOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
    // Writes the row past the service's checks, with the end time equal to the start. Tests use it
    // to build days the service would refuse to create, such as bookings outside a period.
    std::int64_t addAppointment(std::int64_t doctorId, const std::string& time, const std::string& status,
                                const std::string& date = kSaturday, std::int64_t patient = 1) {
        return file_.db().execute(
            "INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time, status) VALUES (?, ?, ?, ?, ?, ?)",
            {patient, doctorId, date, time, time, status});
    }

    HealthCompany file_;
    HealthContext context_;
};

struct SlotCase {
    const char* name;
    int slotMinutes;
    // Weekday, start and end of each working period, with 6 for Saturday and 7 for Sunday.
    std::vector<std::tuple<int, std::string, std::string>> periods;
    std::vector<std::pair<std::string, std::string>> appointments;  // time, status
    bool onLeave;
    const char* date;
    // The free starts in order, joined by single spaces as joined() writes them. An empty text
    // means that no time is free.
    const char* expected;
};

// A start is offered while the whole slot fits into its period. For 16:00 to 21:00 at 40 minutes
// the start 20:00 ends at 20:40 and fits, while 20:40 would end at 21:20 and is left out, which
// makes seven starts. Each period begins its own count.
TEST_F(Reception, FreeStartTimesFollowPeriodsLeavesAndOccupyingStatuses) {
    const std::vector<SlotCase> cases = {
        {"one hour at 20", 20, {{6, "09:00", "10:00"}}, {}, false, kSaturday, "09:00 09:20 09:40"},
        {"one hour at 25: 09:50 would end after 10:00", 25, {{6, "09:00", "10:00"}}, {}, false, kSaturday, "09:00 09:25"},
        {"two periods", 30, {{6, "09:00", "11:00"}, {6, "16:00", "17:00"}}, {}, false, kSaturday,
         "09:00 09:30 10:00 10:30 16:00 16:30"},
        {"16:00-21:00 at 40 ends at 20:00", 40, {{6, "16:00", "21:00"}}, {}, false, kSaturday,
         "16:00 16:40 17:20 18:00 18:40 19:20 20:00"},
        {"another weekday's period", 20, {{7, "09:00", "10:00"}}, {}, false, kSaturday, ""},
        {"a leave day", 20, {{6, "09:00", "10:00"}}, {}, true, kSaturday, ""},
        {"not a date", 20, {{6, "09:00", "10:00"}}, {}, false, "2025-13-40", ""},
        {"booked, confirmed, arrived and done occupy", 20, {{6, "09:00", "11:00"}},
         {{"09:00", "booked"}, {"09:20", "confirmed"}, {"09:40", "arrived"}, {"10:00", "done"}}, false, kSaturday,
         "10:20 10:40"},
        {"cancelled and no_show give the time back", 20, {{6, "09:00", "10:00"}},
         {{"09:20", "cancelled"}, {"09:40", "no_show"}}, false, kSaturday, "09:00 09:20 09:40"},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A doctor of its own for each case keeps the appointments and leaves of one case out of
        // the next, since all cases share one file and one date.
        const std::int64_t id = file_.addDoctor({.name = c.name, .slotMinutes = c.slotMinutes, .periods = c.periods});
        for (const auto& [time, status] : c.appointments) addAppointment(id, time, status);
        if (c.onLeave)
            file_.db().execute("INSERT INTO doctor_leaves (doctor_id, from_date, to_date) VALUES (?, '2025-06-10', '2025-06-14')", {id});
        EXPECT_EQ(joined(service().freeAppointmentSlots(doctor(id), c.date)), c.expected);
    }
    // Twelve quarter-hours on a Saturday morning, the last 11:45.
    const auto quarters = service().freeAppointmentSlots(
        doctor(file_.addDoctor({.name = "ربع", .slotMinutes = 15, .periods = {{6, "09:00", "12:00"}}})), kSaturday);
    // 180 minutes divided by 15 give twelve starts. The last slot ends exactly at 12:00, so an end
    // equal to the period's end is still allowed.
    ASSERT_EQ(quarters.size(), 12u);
    EXPECT_EQ(quarters.back(), "11:45");
}

TEST_F(Reception, BookingWritesTheEndTimeAndRefusesLeaveTakenTimesAndMissingRights) {
    const std::int64_t id = file_.addDoctor({.slotMinutes = 20, .periods = {{6, "09:00", "12:00"}}, .clinicId = 4});
    const std::int64_t patient = file_.addPatient("F-1");
    // 09:45 is not one of the starts 09:00, 09:20, 09:40 counted from the period. Booking takes it
    // all the same and adds the doctor's 20 minutes for the end, 10:05.
    const std::int64_t appt = service().bookAppointment(kSaturday, doctor(id), std::string("  "), patient, "09:45", 1);
    const Row row = file_.db().query("SELECT * FROM appointments WHERE id = ?", {appt}).at(0);
    EXPECT_EQ(row.text("end_time"), "10:05");
    EXPECT_EQ(row.text("status"), "booked");
    // No source was passed, so the row gets the desk's default. The clinic comes from the doctor,
    // and the blank note is stored as NULL instead of spaces.
    EXPECT_EQ(row.text("source"), "desk");
    EXPECT_EQ(toIntOrZero(row["clinic_id"]), 4);
    EXPECT_TRUE(row["notes"].isNull());

    EXPECT_EQ(errorOf([&] { service().bookAppointment(kSaturday, doctor(id), {}, patient, "09:45", 1); }), kSlotTaken);
    file_.db().execute("INSERT INTO doctor_leaves (doctor_id, from_date, to_date) VALUES (?, '2025-06-20', '2025-06-21')", {id});
    // The 21st is the last day of the leave and is refused, which agrees with the free times: both
    // count the leave's end day.
    EXPECT_EQ(errorOf([&] { service().bookAppointment("2025-06-21", doctor(id), {}, patient, "09:00", 1); }), kDoctorOnLeave);
    AppointmentService refused(file_.context(std::set<std::string>{"clinic.reception"}));
    // Only the refusal matters here, not its text. The count below then shows that the refused
    // booking left no row behind.
    EXPECT_NE(errorOf([&] { refused.bookAppointment(kSaturday, doctor(id), {}, patient, "10:00", 1); }), "");
    EXPECT_NE(errorOf([&] { refused.setAppointmentStatus(appt, "cancelled"); }), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM appointments"), 1);

    // A cancelled time is booked again; setting the old one back to booked meets the slot index.
    service().setAppointmentStatus(appt, "cancelled");
    // The slot is held by live appointments only, so after the cancelling the same doctor, day and
    // time can be booked by a second row.
    const std::int64_t again = service().bookAppointment(kSaturday, doctor(id), std::string(" ثانية "), patient, "09:45", 1);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT notes FROM appointments WHERE id = ?", {again})->toText(), "ثانية");
    EXPECT_EQ(errorOf([&] { service().setAppointmentStatus(appt, "booked"); }), kSlotTaken);
    // The refused change left the old row as it was. Otherwise two live rows would hold 09:45.
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM appointments WHERE id = ?", {appt})->toText(), "cancelled");
    // A status outside the known ones is refused before it is stored, so the column cannot fill
    // with words that the menu and the free times do not understand.
    EXPECT_EQ(errorOf([&] { service().setAppointmentStatus(again, "later"); }), kUnknownStatus);
}

TEST_F(Reception, ReschedulingBooksTheNewTimeAndCancelsTheOldOneOrChangesNothing) {
    const std::int64_t id = file_.addDoctor({.slotMinutes = 30, .periods = {{6, "09:00", "12:00"}}});
    const std::int64_t patient = file_.addPatient("F-1");
    // Booked with the source "portal" so that the move can be seen to carry it over instead of
    // falling back to the desk's default.
    const std::int64_t old = service().bookAppointment(kSaturday, doctor(id), std::string("ركبة"), patient, "09:00", 1, "portal");
    addAppointment(id, "10:00", "confirmed");
    const Appointment appointment = *service().appointmentById(old);
    // The dump of the whole file is compared after the refusal. This catches any half-done move,
    // such as an old row already cancelled when the new time turns out to be taken.
    const std::string before = file_.dump();
    EXPECT_EQ(errorOf([&] { service().rescheduleAppointment(appointment, doctor(id), kSaturday, "10:00", 1); }), kSlotTaken);
    EXPECT_EQ(file_.dump(), before);

    const std::int64_t moved = service().rescheduleAppointment(appointment, doctor(id), kSaturday, "11:00", 1);
    const Row row = file_.db().query("SELECT * FROM appointments WHERE id = ?", {moved}).at(0);
    EXPECT_EQ(row.text("source"), "portal");
    EXPECT_EQ(row.text("notes"), "ركبة");
    EXPECT_EQ(row.text("start_time"), "11:00");
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM appointments WHERE id = ?", {old})->toText(), "cancelled");
    // Six starts fit between 09:00 and 12:00. 10:00 is confirmed and 11:00 is the moved booking,
    // while 09:00 is free again because its row is cancelled.
    EXPECT_EQ(joined(service().freeAppointmentSlots(doctor(id), kSaturday)), "09:00 09:30 10:30 11:30");
}

TEST_F(Reception, AnAppointmentOfADoctorMadeInactiveIsStillReadAndMoved) {
    const std::int64_t id = file_.addDoctor({.periods = {{6, "09:00", "10:00"}}, .active = false});
    const std::int64_t patient = file_.addPatient("F-1");
    const std::int64_t appt = addAppointment(id, "09:00", "booked", kSaturday, patient);
    // Looking a doctor up by id must not filter on being active. An old appointment would
    // otherwise lose its doctor and could not be moved.
    ASSERT_TRUE(service().doctorById(id));
    EXPECT_FALSE(service().doctorById(id)->isActive);
    const std::int64_t moved = service().rescheduleAppointment(*service().appointmentById(appt), doctor(id), kSaturday, "09:20", 1);
    EXPECT_GT(moved, appt);
    const auto day = service().listDayAppointments(kSaturday, id);
    // Both rows stay in the day's book: the cancelled one at 09:00 and the new one at 09:20.
    ASSERT_EQ(day.size(), 2u);
    EXPECT_EQ(day[0].fileNo, "F-1");
}

TEST_F(Reception, TheDayBookListsOneDoctorInStartOrder) {
    const std::int64_t a = file_.addDoctor({.name = "أحمد"});
    const std::int64_t b = file_.addDoctor({.name = "باسم"});
    file_.addPatient("F-1");
    addAppointment(b, "09:00", "booked");
    // Added out of start order on purpose, and with a cancelled row, so the result proves the
    // sorting and that the book keeps cancelled appointments.
    addAppointment(a, "10:00", "cancelled");
    addAppointment(a, "08:00", "done");
    addAppointment(a, "08:00", "booked", "2025-06-15");
    const auto day = service().listDayAppointments(kSaturday, a);
    ASSERT_EQ(day.size(), 2u);
    EXPECT_EQ(day[0].startTime, "08:00");
    EXPECT_EQ(day[1].status, "cancelled");
    // Without a doctor the list covers the whole clinic for that date: two rows of one doctor and
    // one of the other. The row of the 15th stays out.
    EXPECT_EQ(service().listDayAppointments(kSaturday).size(), 3u);
}

// The booking right opens the menu and the receiving right only adds check-in to it, so receiving
// alone gives nothing. A confirmed appointment no longer offers confirming, and one that has
// arrived, ended or been dropped offers no action.
TEST(AppointmentMenu, ItemsFollowTheStatusAndTheRights) {
    struct Case {
        const char* status;
        bool book, receive;
        std::vector<std::string_view> values;
    };
    const std::vector<Case> cases = {
        {"booked", true, true, {"arrive", "confirmed", "resched", "no_show", "cancelled"}},
        {"confirmed", true, true, {"arrive", "resched", "no_show", "cancelled"}},
        {"booked", true, false, {"confirmed", "resched", "no_show", "cancelled"}},
        {"booked", false, true, {}},
        {"arrived", true, true, {}},
        {"done", true, true, {}},
        {"cancelled", true, true, {}},
        {"no_show", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.book ? " book" : "") + (c.receive ? " receive" : ""));
        std::vector<std::string_view> values;
        for (const auto& item : appointmentMenuItems(c.status, c.book, c.receive)) values.push_back(item.value);
        EXPECT_EQ(values, c.values);
    }
    EXPECT_EQ(appointmentMenuItems("booked", true, true).front().label, "تسجيل الوصول");
    EXPECT_EQ(appointmentStatusLabel("no_show"), "لم يحضر");
    // An unknown status is shown as it stands, so a row with an unexpected word still has a label.
    EXPECT_EQ(appointmentStatusLabel("weird"), "weird");
}

// The menu's values: check-in and rescheduling open their own steps, every other value is the status to set.
TEST(AppointmentMenu, EachValueAsksForItsAct) {
    const struct {
        const char* value;
        AppointmentMenuAct act;
    } cases[] = {{"arrive", AppointmentMenuAct::checkIn},   {"resched", AppointmentMenuAct::reschedule},
                 {"confirmed", AppointmentMenuAct::setStatus}, {"no_show", AppointmentMenuAct::setStatus},
                 {"cancelled", AppointmentMenuAct::setStatus}, {"Arrive", AppointmentMenuAct::setStatus}};
    for (const auto& c : cases) EXPECT_EQ(appointmentMenuAct(c.value), c.act) << c.value;
    std::vector<AppointmentMenuAct> acts;
    for (const AppointmentMenuItem& item : appointmentMenuItems("booked", true, true)) acts.push_back(appointmentMenuAct(item.value));
    // The acts come in the order of the menu for a booked appointment: arrive, confirmed, resched,
    // no_show, cancelled.
    EXPECT_EQ(acts, (std::vector<AppointmentMenuAct>{AppointmentMenuAct::checkIn, AppointmentMenuAct::setStatus, AppointmentMenuAct::reschedule,
                                                     AppointmentMenuAct::setStatus, AppointmentMenuAct::setStatus}));
}

TEST(ReminderText, OneScanFillsTheFiveNamesKeepsOthersAndTrims) {
    // The values stand in the order clinic, patient, doctor, date, time. A swapped pair would show
    // in the first case, which uses all five.
    const ReminderValues v{"عيادة النور", "منى", "د. سالم", "2025-03-20", "09:20"};
    // The text is trimmed after filling, and a name is replaced only when written exactly. {room},
    // {x}, empty braces, a space inside the braces and a brace that is never closed all stay as
    // they were typed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string(kDefaultSmsReminderTemplate),
         "عيادة النور\nتذكير بموعدك عند د. سالم يوم 2025-03-20 الساعة 09:20.\nللإلغاء اتصل بنا."},
        {"  {patient} {room} {x}{time}  ", "منى {room} {x}09:20"},
        {"{}{ patient}{doctor", "{}{ patient}{doctor"},
        {"\n{clinic}\n", "عيادة النور"},
    };
    for (const auto& [templateText, expected] : cases) EXPECT_EQ(fillReminderText(templateText, v), expected) << templateText;
    // A value that itself reads like a placeholder is not scanned again.
    EXPECT_EQ(fillReminderText("{patient} {time}", {"", "{time}", "", "", "09:00"}), "{time} 09:00");
    EXPECT_EQ(reminderCountsText({1, 0, 1}), "أُرسل 1 · فشل 0 · بلا جوال 1");
}

TEST_F(Reception, RemindersGoOnceThroughTheProviderAndSkipPatientsWithoutMobile) {
    testing::TempFolder folder;
    testing::FakeSmsGateway fake(folder.path());
    file_.setSetting("sms.url", fake.url("/send"));
    file_.setSetting("sms.body", "{\"to\":\"{to}\",\"m\":\"{msg}\"}");
    file_.setSetting("company.name", "عيادة النور");
    const std::int64_t id = file_.addDoctor({.name = "د. سالم"});
    const std::int64_t withMobile = file_.addPatient("F-1");
    const std::int64_t without = file_.addPatient("F-2");
    const std::int64_t reminded = file_.addPatient("F-3");
    file_.db().execute("UPDATE patients SET mobile = '0501234567' WHERE id IN (?, ?)", {withMobile, reminded});
    // A mobile of spaces only must count as none. It would otherwise be sent to the provider as an
    // empty number.
    file_.db().execute("UPDATE patients SET mobile = '   ' WHERE id = ?", {without});
    const std::int64_t first = addAppointment(id, "09:20", "booked", kSaturday, withMobile);
    addAppointment(id, "09:40", "confirmed", kSaturday, without);
    const std::int64_t done = addAppointment(id, "10:00", "booked", kSaturday, reminded);
    addAppointment(id, "10:20", "cancelled", kSaturday, withMobile);
    // A log row of kind reminder with status sent and the appointment's id is what marks an
    // appointment as reminded. Writing it by hand puts the 10:00 appointment in that state.
    file_.db().execute("INSERT INTO sms_log (to_no, body, kind, ref_id, status) VALUES ('x', 'x', 'reminder', ?, 'sent')", {done});

    SmsSender sender{.gateway = context_.gateway, .transport = {}, .providerKey = [] { return std::string("k"); }};
    sender.transport.caFile = fake.caFile();
    // The counts are sent, failed and without mobile. 09:20 is sent and 09:40 has no mobile. The
    // reminded 10:00 and the cancelled 10:20 appear in no count.
    EXPECT_EQ(service().sendAppointmentReminders(kSaturday, 1, sender), (ReminderCounts{1, 0, 1}));
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_NE(fake.requests()[0].body.find("تذكير بموعدك عند د. سالم يوم 2025-06-14 الساعة 09:20."), std::string::npos);
    // The log row must point to the appointment, since the next press finds out from it what has
    // already been sent.
    EXPECT_EQ(queryInt(file_.db(), "SELECT ref_id FROM sms_log WHERE kind = 'reminder' AND status = 'sent' ORDER BY id DESC LIMIT 1"),
              first);
    // The second press sends nothing that went before; a refused message is tried again.
    EXPECT_EQ(service().sendAppointmentReminders(kSaturday, 1, sender), (ReminderCounts{0, 0, 1}));
    EXPECT_EQ(fake.requests().size(), 1u);
    // Makes the 10:20 appointment due. Its patient was already reminded for 09:20, so this also
    // shows that reminders are remembered for an appointment and not for a person.
    file_.db().execute("UPDATE appointments SET status = 'booked' WHERE start_time = '10:20'");
    fake.script({{500, "busy"}});
    EXPECT_EQ(service().sendAppointmentReminders(kSaturday, 1, sender), (ReminderCounts{0, 1, 1}));
    fake.script({{200, "OK"}});
    // The failed attempt did not mark the appointment as reminded, so the next press sends it and
    // the count moves from failed to sent.
    EXPECT_EQ(service().sendAppointmentReminders(kSaturday, 1, sender), (ReminderCounts{1, 0, 1}));
}

// Two desks with connections of their own on one company file press "احجز" for one time at once.
TEST_F(Reception, TwoDesksOnOneFileBookOneTimeOnce) {
    const std::int64_t id = file_.addDoctor({.periods = {{6, "09:00", "10:00"}}});
    const std::int64_t patient = file_.addPatient("F-1");
    std::atomic<int> passed{0}, taken{0};
    // Holds both threads until each has opened its connection and read the doctor, so that the two
    // bookings start as close together as possible.
    std::barrier start(2);
    auto desk = [&] {
        HealthContext c = context_;
        // Each desk needs a separate connection. On a shared one the two bookings would not
        // compete for the file as two programs do.
        auto own = std::make_shared<LocalDatabase>(file_.path(), LocalDatabase::Options{.separateConnection = true});
        own->open();
        c.gateway = own;
        AppointmentService desk(c);
        const Doctor d = *desk.doctorById(id);
        start.arrive_and_wait();
        try {
            desk.bookAppointment(kSaturday, d, {}, patient, "09:20", 1);
            ++passed;
        } catch (const BusinessRuleError& e) {
            // Only the refusal for a taken time is counted. Another business error would leave
            // both counters short and fail the checks below.
            if (std::string(e.what()) == kSlotTaken) ++taken;
        }
    };
    std::thread a(desk), b(desk);
    a.join();
    b.join();
    EXPECT_EQ(passed, 1);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM appointments"), 1);
}

TEST(ReceptionOnTheServer, TwoClientsOfTheDataServerBookOneTimeOnce) {
    testing::TestDataServer server;
    auto first = std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    auto second = std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    // One client creates the schema for the company on the server, and the second client works on
    // the same tables without doing so.
    ensureSchema(*first);
    first->execute("INSERT INTO doctors (name, slot_minutes) VALUES ('د. سالم', 20)");
    first->execute("INSERT INTO doctor_schedules (doctor_id, weekday, start_time, end_time) VALUES (1, 6, '09:00', '10:00')");
    first->execute("INSERT INTO patients (file_no, name) VALUES ('F-1', 'منى')");
    HealthContext a;
    a.gateway = first;
    a.hasPermission = [](std::string_view) { return true; };
    a.userId = 1;
    // The second context is a copy that differs in its gateway alone, so both clients have the
    // same user and rights.
    HealthContext b = a;
    b.gateway = second;
    const Doctor doctor = *AppointmentService(a).doctorById(1);
    AppointmentService(a).bookAppointment(kSaturday, doctor, {}, 1, "09:20", 1);
    try {
        AppointmentService(b).bookAppointment(kSaturday, doctor, {}, 1, "09:20", 1);
        // Reached only if no exception was thrown. Without it a second booking that passed would
        // slip through the try block unnoticed.
        ADD_FAILURE() << "the second client booked a taken time";
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(std::string(e.what()), kSlotTaken);
    }
    // Past the check (a time shown as free a moment ago): the server's index refuses the insert.
    EXPECT_THROW(second->execute("INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time) "
                                 "VALUES (1, 1, ?, '09:20', '09:40')",
                                 {std::string(kSaturday)}),
                 std::exception);
    EXPECT_EQ(queryInt(*first, "SELECT COUNT(*) FROM appointments"), 1);
    // The period holds 09:00, 09:20 and 09:40. The second client sees the first one's booking, so
    // its list has a gap in the middle.
    EXPECT_EQ(joined(AppointmentService(b).freeAppointmentSlots(doctor, kSaturday)), "09:00 09:40");

    // A cancelled booking set back to booked over a time booked again meets the server's index.
    AppointmentService(a).setAppointmentStatus(1, "cancelled");
    AppointmentService(b).bookAppointment(kSaturday, doctor, {}, 1, "09:20", 1);
    try {
        AppointmentService(a).setAppointmentStatus(1, "booked");
        ADD_FAILURE() << "two occupying bookings of one time";
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(std::string(e.what()), kSlotTaken);
    }

    // Two desks confirm one portal request: one appointment, the second desk reads that it was handled.
    first->execute("INSERT INTO portal_requests (patient_name, mobile, doctor_id, appt_date, start_time) "
                   "VALUES ('منى', '0501234567', 1, ?, '09:00')",
                   {std::string(kSaturday)});
    // The request is for 09:00, which is still free, so the first confirmation can fail only for
    // reasons that have nothing to do with the slot.
    EXPECT_GT(PortalRequestStore(a).confirmPortalRequest(1, 1), 0);
    try {
        PortalRequestStore(b).confirmPortalRequest(1, 1);
        ADD_FAILURE() << "confirmed twice";
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(std::string(e.what()), kPortalRequestHandled);
    }
    EXPECT_EQ(queryInt(*first, "SELECT COUNT(*) FROM appointments WHERE source = 'portal'"), 1);
}

// Two synced devices of the data server press "احجز" for one time: one booking passes, the other reads
// "هذا الموعد محجوز", and the server holds one appointment.
TEST(ReceptionOnTheServer, TwoSyncedDevicesBookOneTimeOnce) {
    testing::TestDataServer server;
    // A direct client prepares the data before the devices start and later reads the server
    // itself, so the final counts do not come from a device's own copy.
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    ensureSchema(direct);
    direct.execute("INSERT INTO doctors (name, slot_minutes) VALUES ('د. سالم', 20)");
    direct.execute("INSERT INTO doctor_schedules (doctor_id, weekday, start_time, end_time) VALUES (1, 6, '09:00', '10:00')");
    direct.execute("INSERT INTO patients (file_no, name) VALUES ('F-1', 'منى')");
    testing::TempFolder folder;
    const auto device = [&](const std::string& code, const std::string& name) {
        testing::ManualClock time;
        // The scheduler is off and the pauses return at once, so the devices sync without timers
        // and the test does not depend on waiting times.
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        // The code and the folder are captured by value, because these functions are kept in the
        // options and run after this helper has returned.
        options.deviceCode = [code] { return code; };
        const std::filesystem::path where = folder.path() / name;
        options.branchFolder = [where] { return where; };
        options.pause = [](std::chrono::milliseconds) {};
        auto gateway = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany),
            options);
        gateway->open();
        // Lets the work started by opening finish, so that the device is settled before the test
        // reads the doctor and books through it.
        gateway->waitForBackgroundWork();
        return gateway;
    };
    auto first = device("APPTAAAAAPPTAAAAAPPT", "one");
    auto second = device("APPTBBBBAPPTBBBBAPPT", "two");
    HealthContext a;
    a.gateway = first;
    a.hasPermission = [](std::string_view) { return true; };
    a.userId = 1;
    HealthContext b = a;
    b.gateway = second;
    // The doctor is read once, through the first device, and used for both bookings, so the two
    // devices ask for exactly the same slot.
    const Doctor doctor = *AppointmentService(a).doctorById(1);
    const std::int64_t id = AppointmentService(a).bookAppointment(kSaturday, doctor, {}, 1, "09:20", 1);
    EXPECT_GT(id, 0);
    try {
        AppointmentService(b).bookAppointment(kSaturday, doctor, {}, 1, "09:20", 1);
        ADD_FAILURE() << "the second device booked a taken time";
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(std::string(e.what()), kSlotTaken);
    }
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM appointments"), 1);
    // The 20-minute slot from 09:20 ends at 09:40, and the server has stored the end time the
    // device worked out.
    EXPECT_EQ(queryScalar(direct, "SELECT end_time FROM appointments")->toText(), "09:40");
    // The reschedule on the first device moves it whole.
    const auto booked = AppointmentService(a).appointmentById(queryInt(direct, "SELECT id FROM appointments"));
    ASSERT_TRUE(booked);
    AppointmentService(a).rescheduleAppointment(*booked, doctor, kSaturday, "09:40", 1);
    // Together the two counts show a complete move on the server: one live row at 09:40 and the
    // old one cancelled, with neither half missing.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM appointments WHERE status = 'booked' AND start_time = '09:40'"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM appointments WHERE status = 'cancelled'"), 1);
}

TEST(ReceptionSchema, TheSlotIndexStepKeepsAFileWithDuplicatesAndIsHarmlessTwice) {
    HealthCompany file;
    // Asks the file's own catalogue, so the check sees whether the index exists and not whether
    // some insert happens to be refused.
    const auto hasIndex = [&] {
        return queryInt(file.db(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'ux_appt_slot'") == 1;
    };
    EXPECT_TRUE(hasIndex());  // a new file has it
    // The index has to go first, since with it in place the second of the two equal rows could not
    // be inserted.
    file.db().execute("DROP INDEX ux_appt_slot");
    for (int i = 0; i < 2; ++i)
        file.db().execute("INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time) "
                          "VALUES (1, 1, '2025-06-14', '09:00', '09:20')");
    // Two live rows hold 09:00, so a unique index cannot be built. The step must get past that
    // without an error, keep both rows and leave the index out.
    upgradeClinicSchema(file.db(), 11);
    EXPECT_FALSE(hasIndex());
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM appointments"), 2);
    // Cancelling one row is enough, because the index covers only appointments that occupy their
    // time. The next run of the step can then create it with both rows still present.
    file.db().execute("UPDATE appointments SET status = 'cancelled' WHERE id = 1");
    upgradeClinicSchema(file.db(), 11);
    upgradeClinicSchema(file.db(), 11);
    EXPECT_TRUE(hasIndex());
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM appointments"), 2);
}

// The waiting hall.
class Hall : public Reception {
protected:
    QueueBoardService boards() { return QueueBoardService(context_); }
};

TEST_F(Hall, BoardsShowRoomsCurrentNumbersAndTheNextThree) {
    const std::int64_t clinic = file_.addClinic("عيادة 2");
    const std::int64_t a = file_.addDoctor({.name = "أحمد", .clinicId = clinic});
    const std::int64_t b = file_.addDoctor({.name = "باسم"});
    const std::int64_t c = file_.addDoctor({.name = "جمال"});
    const std::string today = "2025-06-15";
    const std::int64_t p = file_.addPatient("F-1");
    const std::int64_t a1 = file_.addQueueVisit({p, a, today, 1, "in_progress"});
    // Five waiting visits, numbers 2 to 6, behind the one with the doctor. That is more than the
    // board lists, so the cut at three can be seen.
    for (int n = 2; n <= 6; ++n) file_.addQueueVisit({p, a, today, n, "waiting"});
    // A finished visit is enough for a card, even with nobody waiting, while the cancelled one
    // below gives its doctor none.
    file_.addQueueVisit({p, b, today, 1, "done"});
    file_.addQueueVisit({p, c, today, 1, "cancelled"});
    const std::int64_t yesterday = file_.addQueueVisit({p, b, "2025-06-14", 9, "waiting"});
    file_.addQueueCall(a1);
    file_.addQueueCall(yesterday, std::string("غرفة 5"));

    const auto list = boards().listDoctorQueueBoards(today);
    ASSERT_EQ(list.size(), 2u);  // a doctor whose visits are all cancelled has no card
    // The cards come in the order of the doctors' names, which the tests on the positions below
    // depend on.
    EXPECT_EQ(list[0].doctorName, "أحمد");
    EXPECT_EQ(list[0].room, std::optional<std::string>("عيادة 2"));  // no room on the call: the clinic's name
    EXPECT_EQ(list[0].currentNo, 1);
    EXPECT_EQ(list[0].waitingCount, 5);
    EXPECT_EQ(list[0].nextNumbers, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(queueWaitingLine(list[0]), "في الانتظار 5 · التالي 2، 3، 4");
    // A call of a visit of another day is not this day's number.
    EXPECT_EQ(list[1].currentNo, std::nullopt);
    EXPECT_EQ(list[1].room, std::nullopt);
    EXPECT_EQ(queueWaitingLine(list[1]), "في الانتظار 0 · التالي —");

    // The calls are listed for all days in the order of their ids, so yesterday's call is among
    // them although no board shows it.
    const auto calls = boards().listQueueCallsSince(0);
    ASSERT_EQ(calls.size(), 2u);
    // The banner names the call's room and otherwise the doctor. It does not fall back to the
    // clinic's name as the board does.
    EXPECT_EQ(queueBannerText(calls[0]), "الرقم 1 — أحمد");
    EXPECT_EQ(queueBannerText(calls[1]), "الرقم 9 — غرفة 5");
    EXPECT_EQ(calls[1].doctorId, b);
    // This id is the mark from which a display asks for newer calls.
    EXPECT_EQ(boards().highestQueueCallId(), calls[1].id);
    const std::int64_t fourth = queryInt(file_.db(), "SELECT id FROM visits WHERE doctor_id = ? AND queue_no = 4", {a});
    // Only numbers 2 and 3 count for the visit with number 4: number 1 is already with the doctor
    // and no longer waiting. An unknown visit gives 0 instead of an error.
    EXPECT_EQ(boards().countWaitingAhead(fourth), 2);
    EXPECT_EQ(boards().countWaitingAhead(999), 0);
}

TEST_F(Hall, APollHeldOpenSkipsTicksAndNoCallIsAnnouncedTwice) {
    const std::int64_t a = file_.addDoctor({.name = "أحمد"});
    const std::int64_t b = file_.addDoctor({.name = "أحمد"});  // the same name: the call's doctor id decides
    const std::string today = "2025-06-15";
    const std::int64_t p = file_.addPatient("F-1");
    const std::int64_t va = file_.addQueueVisit({p, a, today, 1});
    const std::int64_t vb = file_.addQueueVisit({p, b, today, 1});
    file_.addQueueCall(va);  // before the page opened: never announced
    QueueBoardService service = boards();
    QueueDisplayState state;

    // beginPoll() hands out the last seen id and marks a poll as running. While that mark stands
    // it returns nothing, so a slow poll is never overtaken by a second one.
    const auto start = state.beginPoll();
    ASSERT_TRUE(start);
    EXPECT_FALSE(state.beginPoll());  // a tick while the poll runs is skipped
    EXPECT_FALSE(state.beginPoll());
    const QueuePollResult first = runQueuePoll(service, *start, today);
    // The first poll only learns where the calls stand. It fills the boards but announces nothing,
    // so opening the page does not repeat an old call.
    EXPECT_FALSE(state.finishPoll(first));
    EXPECT_FALSE(state.currentCall());
    EXPECT_EQ(state.boards().size(), 2u);

    // 25 calls between two ticks: the 20th, then the 25th, one sound each poll.
    for (int i = 0; i < 25; ++i) file_.addQueueCall(vb);
    const std::int64_t base = state.lastSeenId();
    ASSERT_TRUE(state.finishPoll(runQueuePoll(service, *state.beginPoll(), today)));
    EXPECT_EQ(state.currentCall()->id, base + 20);
    // Both doctors have the same name, so a match by name could light the first card. The call's
    // doctor id leads to the second.
    EXPECT_EQ(state.highlightedBoard(), std::optional<std::size_t>(1));
    // A slow poll that started before the last one finished changes the boards but never moves back.
    const QueuePollResult stale = runQueuePoll(service, base, today);
    ASSERT_TRUE(state.finishPoll(runQueuePoll(service, *state.beginPoll(), today)));
    EXPECT_EQ(state.currentCall()->id, base + 25);
    state.beginPoll();
    // An older result returns false and leaves the last seen id and the banner alone. If it could
    // lower the id, the next poll would announce the same five calls again.
    EXPECT_FALSE(state.finishPoll(stale));
    EXPECT_EQ(state.lastSeenId(), base + 25);
    EXPECT_EQ(state.currentCall()->id, base + 25);
    state.beginPoll();
    // A failed poll must clear the running mark as well. Otherwise beginPoll() would refuse each
    // later tick and the hall would stand still.
    state.failPoll();
    EXPECT_TRUE(state.beginPoll());
}

// The patient portal.
class Portal : public Reception {
protected:
    Portal() {
        // Records each audit entry as one line of action, entity, id and details, so the tests can
        // check both the wording and the number of entries. A missing id is written as 0.
        context_.audit = [this](std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                                std::string_view details) {
            audit_.push_back(std::string(action) + " " + std::string(entity) + " " + std::to_string(id.value_or(0)) + " " +
                             std::string(details));
        };
        doctorId_ = file_.addDoctor({.name = "د. سالم", .periods = {{6, "09:00", "12:00"}}});
    }
    PortalRequestStore store() { return PortalRequestStore(context_); }
    // Stores a request as the portal would, always for the Saturday and with the same note. An
    // empty identity becomes NULL, so "not given" and "given as empty" do not mix. The doctor
    // defaults to the fixture's one.
    std::int64_t addRequest(const std::string& name, const std::string& mobile, const std::string& idNo,
                            const std::string& time = "09:00", std::optional<std::int64_t> doctor = std::nullopt) {
        return file_.db().execute(
            "INSERT INTO portal_requests (patient_name, mobile, id_no, doctor_id, appt_date, start_time, note) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            {name, mobile, idNo.empty() ? Value() : Value(idNo), doctor.value_or(doctorId_), std::string(kSaturday), time,
             std::string("ملاحظة")});
    }
    // Adds a patient through the fixture and then sets the fields used for matching. An empty
    // identity is stored as NULL here too.
    std::int64_t addPatient(const std::string& fileNo, const std::string& idNo, const std::string& mobile, bool active = true) {
        const std::int64_t id = file_.addPatient(fileNo);
        file_.db().execute("UPDATE patients SET id_no = ?, mobile = ?, is_active = ? WHERE id = ?",
                           {idNo.empty() ? Value() : Value(idNo), mobile, active ? 1 : 0, id});
        return id;
    }
    std::vector<std::string> audit_;
    std::int64_t doctorId_ = 0;
};

TEST(PortalText, ControlCharactersAndBidiOverridesAreStrippedAndLengthsCapped) {
    // Each case gives the input, the longest length, whether line breaks may stay, and the result.
    // The length of 10 in the second case takes in the string's closing zero byte, so that is
    // stripped too, and U+0085 follows as a two-byte control character. The cap counts characters,
    // not bytes: five Arabic digits are ten bytes.
    const std::vector<std::tuple<std::string, std::size_t, bool, std::string>> cases = {
        {"منى\u202E\u2066 أحمد\u2069\u202C", 120, false, "منى أحمد"},
        {std::string("a\x01\x1b[31mb\x7f", 10) + "\xc2\x85", 120, false, "a[31mb"},
        {"سطر\nسطر", 500, true, "سطر\nسطر"},
        {"سطر\nسطر", 120, false, "سطرسطر"},
        {"  ١٢٣٤٥٦٧٨٩٠  ", 5, false, "١٢٣٤٥"},
        {std::string(130, 'x'), 120, false, std::string(120, 'x')},
    };
    for (const auto& [in, max, lines, out] : cases) EXPECT_EQ(cleanPortalText(in, max, lines), out) << in;
}

TEST_F(Portal, RowsAreReadCleanAndListedByStatus) {
    // The override stands among the first characters, so it must be removed before the length is
    // counted for the name to come out with exactly 120 visible characters.
    const std::int64_t id = addRequest("منى\u202E" + std::string(200, 'x'), "0501234567\u2066", "");
    file_.db().execute("UPDATE portal_requests SET note = ? WHERE id = ?", {std::string(600, 'n') + "\u202D", id});
    addRequest("ب", "0500000000", "", "08:00");
    const auto list = store().listPortalRequests("new");
    ASSERT_EQ(list.size(), 2u);
    // The request for 08:00 was added last but comes first, since the list follows the
    // appointment's time and not the order of arrival.
    EXPECT_EQ(list[0].startTime, "08:00");
    const PortalRequest& r = list[1];
    EXPECT_EQ(utf8::length(r.patientName), 120u);
    EXPECT_EQ(r.mobile, "0501234567");
    // The note has a wider limit of 500. Its letters are plain ASCII, so the size in bytes equals
    // the number of characters here.
    EXPECT_EQ(r.note->size(), 500u);
    EXPECT_EQ(portalRequestSubtitle(list[0]), "2025-06-14 08:00 · د. سالم · ملاحظة");
    EXPECT_EQ(portalRequestTitle(list[0]), "ب · 0500000000");
    EXPECT_TRUE(store().listPortalRequests("rejected").empty());
}

TEST_F(Portal, MatchingTakesAnActiveIdentityFirstThenTheMobileInAnyWriting) {
    const std::int64_t byId = addPatient("F-1", "1023456789", "0599999999");
    const std::int64_t byMobile = addPatient("F-2", "", "0501234567");
    addPatient("F-3", "2000000000", "0577777777", false);
    // Builds a request with only the fields that matching reads and returns the patient's id, or 0
    // when no file matches.
    const auto match = [&](const std::string& mobile, const std::string& idNo) -> std::int64_t {
        PortalRequest r;
        r.mobile = mobile;
        if (!idNo.empty()) r.idNo = idNo;
        const auto p = store().matchPortalPatient(r);
        return p ? p->id.value_or(0) : 0;
    };
    EXPECT_EQ(match("0501234567", "1023456789"), byId);  // the identity wins over a mobile of another file
    // The local form, the country code with and without a plus, and Arabic digits all name the
    // same number, so the two sides are compared in one common form.
    for (const char* mobile : {"0501234567", "966501234567", "+966501234567", "٠٥٠١٢٣٤٥٦٧"}) EXPECT_EQ(match(mobile, ""), byMobile) << mobile;
    // Neither the identity nor the mobile of this file may match, since both belong to a patient
    // who is not active.
    EXPECT_EQ(match("0577777777", "2000000000"), 0);  // an inactive file is never matched
    EXPECT_EQ(match("0511111111", ""), 0);
}

TEST_F(Portal, ConfirmingBooksLinksAndAuditsOnceAndAnInactiveIdentityLeavesNothing) {
    const std::int64_t patient = addPatient("F-1", "1023456789", "0501234567");
    const std::int64_t request = addRequest("منى", "+966501234567", "");
    // No patient is passed, so the store looks for one itself. The request's +966 writing must
    // lead to the file that holds 0501234567.
    const std::int64_t appt = store().confirmPortalRequest(request, std::nullopt);
    const Row a = file_.db().query("SELECT * FROM appointments WHERE id = ?", {appt}).at(0);
    EXPECT_EQ(a.text("source"), "portal");
    EXPECT_EQ(toIntOrZero(a["patient_id"]), patient);
    const Row r = file_.db().query("SELECT * FROM portal_requests WHERE id = ?", {request}).at(0);
    EXPECT_EQ(r.text("status"), "confirmed");
    EXPECT_EQ(toIntOrZero(r["appointment_id"]), appt);
    // The handler is the user of the context, which is why a context without a user is refused
    // further down.
    EXPECT_EQ(toIntOrZero(r["handled_by"]), 1);
    EXPECT_EQ(audit_, (std::vector<std::string>{"confirm portal_requests " + std::to_string(request) + " appointment " +
                                                std::to_string(appt)}));
    // The second desk.
    EXPECT_EQ(errorOf([&] { store().confirmPortalRequest(request, std::nullopt); }), kPortalRequestHandled);
    // Rejecting reports the number of requests changed instead of throwing. 0 means that another
    // desk was first, and no audit line is written for it.
    EXPECT_EQ(store().rejectPortalRequest(request), 0);
    EXPECT_EQ(audit_.size(), 1u);

    // An identity held only by an inactive file, a mobile of no one: refused, nothing left behind.
    addPatient("F-9", "2000000000", "0577777777", false);
    const std::int64_t orphan = addRequest("سعاد", "0511111111", "2000000000", "09:40");
    const std::string before = file_.dump();
    // The identity already belongs to a file, so a new one may not be opened with it, and that
    // file is inactive, so it may not be used either. The dump shows that no patient, appointment
    // or changed status stays behind.
    EXPECT_EQ(errorOf([&] { store().confirmPortalRequest(orphan, std::nullopt); }), kPatientIdTaken);
    EXPECT_EQ(file_.dump(), before);

    // A new person gets a new file; a time held only by a cancelled appointment is free.
    addAppointment(doctorId_, "10:00", "cancelled");
    // Neither the identity nor the mobile is known, so confirming opens a file under the request's
    // name before it books.
    const std::int64_t fresh = addRequest("هند", "0522222222", "1111111111", "10:00");
    const std::int64_t second = store().confirmPortalRequest(fresh, std::nullopt);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT p.name FROM appointments a JOIN patients p ON p.id = a.patient_id WHERE a.id = ?",
                          {second})->toText(),
              "هند");
    // A taken time and a missing doctor are refused; a reject without a user is refused.
    const std::int64_t clash = addRequest("ليلى", "0533333333", "", "10:00");
    EXPECT_EQ(errorOf([&] { store().confirmPortalRequest(clash, std::nullopt); }), kSlotTaken);
    const std::int64_t nobody = addRequest("ليلى", "0533333333", "", "11:00", 999);
    EXPECT_EQ(errorOf([&] { store().confirmPortalRequest(nobody, std::nullopt); }), kPortalDoctorMissing);
    // A refused confirmation leaves the request new, so the desk can still handle it. The reject
    // at the end works on this same request.
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM portal_requests WHERE id = ?", {clash})->toText(), "new");
    HealthContext anonymous = context_;
    anonymous.userId.reset();
    EXPECT_EQ(errorOf([&] { PortalRequestStore(anonymous).rejectPortalRequest(clash); }), kPortalNoUser);
    EXPECT_EQ(store().rejectPortalRequest(clash), 1);
    // The refused reject wrote no audit line of its own, and the one that passed names the request
    // and its new status.
    EXPECT_EQ(audit_.back(), "reject portal_requests " + std::to_string(clash) + " rejected");
}

// The screen's state over the same store: the list of the chosen status, the question naming the file found
// (or a new one), the actions only on a new request for one who may book, and the confirm and reject writes.
TEST_F(Portal, TheScreenStateListsAsksAndHandlesByStatusAndRight) {
    const std::int64_t patient = addPatient("F-9", "1023456789", "0599999999");
    const std::int64_t known = addRequest("منى", "0500000001", "1023456789");
    const std::int64_t stranger = addRequest("سلمى", "0500000002", "", "10:00");
    PortalRequestsState state(context_);
    EXPECT_EQ(state.filter(), "new");
    // Reading and applying are two steps: read() needs only a context and a filter, and apply()
    // puts the rows into the state. Setting a filter does not read, so each list below is read
    // again after it.
    state.apply(PortalRequestsState::read(context_, state.filter()));
    ASSERT_EQ(state.requests().size(), 2u);
    EXPECT_TRUE(state.offersActions(state.requests()[0]));
    // The first request is the one for 09:00. Its mobile differs from the patient's, so the file
    // is found by the identity number.
    const auto match = PortalRequestsState::match(context_, state.requests()[0]);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->id, patient);
    // The question names the file before anything is written, so the person at the desk can see
    // whose file will get the appointment.
    EXPECT_EQ(PortalRequestsState::confirmText(match), "سيُربط بالملف F-9 — " + match->name);
    EXPECT_EQ(PortalRequestsState::confirmText(std::nullopt), "لا ملف لهذا المريض — سيُفتح له ملف جديد");
    EXPECT_GT(PortalRequestsState::confirm(context_, known, match->id), 0);
    PortalRequestsState::reject(context_, stranger);
    state.apply(PortalRequestsState::read(context_, state.filter()));
    EXPECT_TRUE(state.requests().empty()) << "both handled";
    state.setFilter("rejected");
    state.apply(PortalRequestsState::read(context_, state.filter()));
    ASSERT_EQ(state.requests().size(), 1u);
    EXPECT_FALSE(state.offersActions(state.requests()[0])) << "a handled request shows its status";
    PortalRequestsState viewer(file_.context(std::set<std::string>{"clinic.reception"}));
    EXPECT_FALSE(viewer.mayHandle());
    // A request made by hand with the status new leaves the missing right as the only reason why
    // no actions are offered.
    PortalRequest fresh;
    fresh.status = "new";
    EXPECT_FALSE(viewer.offersActions(fresh)) << "booking needs clinic.appointments";
}

TEST_F(Portal, ARequestForAnInactiveDoctorIsConfirmed) {
    // A doctor may leave after a request came in. The request must still be confirmed, as an old
    // appointment can still be moved.
    const std::int64_t inactive = file_.addDoctor({.name = "سابق", .active = false});
    addPatient("F-1", "", "0501234567");
    const std::int64_t request = addRequest("منى", "0501234567", "", "15:00", inactive);
    EXPECT_GT(store().confirmPortalRequest(request, std::nullopt), 0);
}

// The reception home.
class Desk : public Reception {
protected:
    // Builds a visit with the next queue number. The live bills are written first as posted and
    // the rest as cancelled, and each order is added without any further field, so it counts as
    // open.
    std::int64_t visit(const std::string& status, int bills, int openOrders, int cancelledBills = 0) {
        const std::int64_t id = file_.addQueueVisit({patient_, doctor_, "2025-06-15", ++queue_, status});
        for (int i = 0; i < bills + cancelledBills; ++i)
            file_.db().execute("INSERT INTO clinic_bills (visit_id, patient_id, bill_date, status) VALUES (?, ?, '2025-06-15', ?)",
                               {id, patient_, std::string(i < bills ? "posted" : "cancelled")});
        for (int i = 0; i < openOrders; ++i)
            file_.db().execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (?, 1)", {id});
        return id;
    }
    void SetUp() override {
        doctor_ = file_.addDoctor({.name = "د. سالم"});
        patient_ = file_.addPatient("F-1");
    }
    // Reads the day and applies it at once, giving a state ready for checks. Without rights given,
    // the fixture's default context is used, while an empty set means a user with no rights at
    // all.
    ReceptionHomeState loaded(std::optional<std::set<std::string>> rights = std::nullopt) {
        ReceptionHomeState state(file_.context(rights));
        state.applyDay(state.readDay());
        return state;
    }
    std::int64_t doctor_ = 0, patient_ = 0;
    int queue_ = 0;
};

TEST_F(Desk, ChipsCountersAndButtonsFollowStatusBillsAndOpenOrders) {
    struct Case {
        const char* status;
        int bills, open;
        std::optional<std::string> chip, billing;
    };
    // A live bill with nothing open means paid in advance, and one with open orders means partly
    // paid. The button appears only while orders are open: before the doctor it asks for payment,
    // after the visit for the bill. Billed and cancelled visits show neither.
    const std::vector<Case> cases = {
        {"waiting", 1, 0, "مدفوعة مقدماً", std::nullopt},
        {"waiting", 1, 2, "دفع جزئي", "دفع قبل الدخول"},
        {"waiting", 0, 1, std::nullopt, "دفع قبل الدخول"},
        {"done", 0, 1, std::nullopt, "الفاتورة"},
        {"billed", 1, 1, std::nullopt, std::nullopt},
        {"cancelled", 0, 1, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) visit(c.status, c.bills, c.open);
    const ReceptionHomeState state = loaded();
    ASSERT_EQ(state.visits().size(), cases.size());
    // The day's list follows the queue numbers, which the helper hands out in the order of the
    // cases, so one index serves both.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const VisitCardView card = state.card(state.visits()[i]);
        EXPECT_EQ(card.paymentChip, cases[i].chip);
        EXPECT_EQ(card.billingButton, cases[i].billing);
    }
    // Three waiting, one done waiting for its bill; the cancelled one counts nowhere.
    EXPECT_EQ(state.counters(), (ReceptionCounters{3, 0, 2, 1, 5}));
    EXPECT_EQ(visitStatusLabel("cancelled"), "ملغاة");
}

TEST_F(Desk, TheRightsDecideTheCardsButtonsAndMenu) {
    // One bill and one open order on a waiting visit, so that the payment button and the entry for
    // printing the bill both have a reason to appear and only the rights decide.
    visit("waiting", 1, 1);
    const auto cardFor = [&](std::set<std::string> rights) {
        const ReceptionHomeState state = loaded(rights);
        return state.card(state.visits().at(0));
    };
    const VisitCardView billing = cardFor({"clinic.billing"});
    EXPECT_FALSE(billing.turnMessage);
    EXPECT_FALSE(billing.cancel);
    EXPECT_FALSE(billing.vitals);
    EXPECT_EQ(billing.billingButton, std::optional<std::string>("دفع قبل الدخول"));
    // Billing may print but not open the patient's file or book. The desk below gets those entries
    // and loses the printing of the bill, while the ticket is printed by both.
    EXPECT_EQ(billing.menu, (std::vector<std::string>{"طباعة تذكرة الخدمة", "طباعة الفاتورة"}));
    const VisitCardView desk = cardFor({"clinic.reception", "clinic.appointments"});
    EXPECT_TRUE(desk.turnMessage);
    EXPECT_TRUE(desk.cancel);
    EXPECT_EQ(desk.billingButton, std::nullopt);
    EXPECT_EQ(desk.menu, (std::vector<std::string>{"ملف المريض", "طباعة تذكرة الخدمة", "حجز موعد مراجعة", "حجز موعد جديد"}));
    EXPECT_TRUE(cardFor({"clinic.nursing"}).vitals);
    // A user without rights still gets the card, only with an empty menu.
    EXPECT_TRUE(cardFor({}).menu.empty());
}

// Each entry of a card's menu opens what its caption names, and the captions read back to their act; a
// caption the menu does not offer opens nothing.
TEST(VisitCardMenu, EachCaptionOpensItsAct) {
    const struct {
        VisitCardAct act;
        const char* caption;
    } cases[] = {{VisitCardAct::patientFile, "ملف المريض"},
                 {VisitCardAct::printTicket, "طباعة تذكرة الخدمة"},
                 {VisitCardAct::printBill, "طباعة الفاتورة"},
                 {VisitCardAct::bookFollowUp, "حجز موعد مراجعة"},
                 {VisitCardAct::bookNew, "حجز موعد جديد"}};
    // Checks both directions for each act. A caption changed on one side only would leave an entry
    // in the menu that opens nothing.
    for (const auto& c : cases) {
        EXPECT_EQ(visitCardActCaption(c.act), c.caption);
        EXPECT_EQ(visitCardActOf(c.caption), c.act) << c.caption;
    }
    EXPECT_EQ(visitCardActOf("إلغاء الزيارة"), std::nullopt);
    EXPECT_EQ(visitCardActOf(""), std::nullopt);
}

TEST_F(Desk, CancellingIsRefusedWhileABillIsLiveInOneGuardedStatement) {
    const std::int64_t billed = visit("waiting", 1, 0);
    // This visit has a bill, but a cancelled one, which must not stand in the way of cancelling
    // the visit.
    const std::int64_t onlyCancelledBill = visit("waiting", 0, 0, 1);
    const std::int64_t atDoctor = visit("in_progress", 0, 0);
    EXPECT_EQ(errorOf([&] { cancelReceptionVisit(context_, billed); }), kVisitHasBill);
    // A visit already with the doctor gets its own message, so the desk can tell this case from
    // that of a bill.
    EXPECT_EQ(errorOf([&] { cancelReceptionVisit(context_, atDoctor); }), kVisitNotWaiting);
    // Comparing empty() with false means that an error was raised. The visit itself could be
    // cancelled, as the next call shows, so the missing right is the only reason left.
    EXPECT_EQ(errorOf([&] { cancelReceptionVisit(file_.context(std::set<std::string>{"clinic.billing"}), onlyCancelledBill); }).empty(),
              false);
    cancelReceptionVisit(context_, onlyCancelledBill);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM visits WHERE id = ?", {onlyCancelledBill})->toText(), "cancelled");
    // The refused call changed nothing: the billed visit is still waiting.
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM visits WHERE id = ?", {billed})->toText(), "waiting");
}

TEST(TurnMessage, LinesFollowTheCompanyAndTheQueueAhead) {
    EXPECT_EQ(turnMessageText("عيادة النور", "منى", 3, "د. سالم", 2), "عيادة النور\nمرحباً منى\nرقم دورك 3 عند د. سالم\nأمامك 2");
    // An unnamed company leaves its line out altogether instead of opening the message with an
    // empty one. With nobody ahead, the count gives way to the call to come to the hall.
    EXPECT_EQ(turnMessageText("", "منى", 1, "د. سالم", 0), "مرحباً منى\nرقم دورك 1 عند د. سالم\nدورك التالي — تفضّل إلى الصالة");
}

}  // namespace
}  // namespace tesvar
