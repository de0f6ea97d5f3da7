// The operating rooms' schedule on a real file: the booking dialog refusing a clash, an empty name or a bad
// duration while it keeps what was typed and the day, and moving the schedule to the booked day after a
// success; the cards' start, report, cancel and bill by status, the report charging once. Screenshots of a
// day and the booking dialog in both languages when TESVAR_SCREENSHOTS names a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "health/hospital/screens/operating_schedule_screen.h"
#include "health/testing/health_fixture.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/toast_queue.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Runs the event loop until the screen has no work left, for 60 seconds at most. Screens load and
// save in the background, so rows, buttons and toasts may be read only after this.
void orSettle(OperatingScheduleScreen& screen) { QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000); }
// A dialog's save is waited for separately, because the dialog tracks its own work.
void orSettleDialog(AdmissionSaveDialog& dialog) { QTRY_VERIFY_WITH_TIMEOUT(!dialog.running(), 60000); }

// Reads the current toast and then advances until none is left, so the texts come out in the order
// shown. This empties the queue: a second call returns only toasts raised since, which lets a test
// check each step on its own.
std::vector<std::string> orToasts(QWidget* widget) {
    std::vector<std::string> out;
    for (MessageArea* area = MessageArea::of(widget); const ToastMessage* toast = area->current(); area->advance())
        out.push_back(toast->text);
    return out;
}

// A surgeon, a patient, a surgery service, and OR-1 booked on 2025-06-16 from 08:00 for 60 minutes.
struct OperatingDay {
    // The members are initialised in this order and the later ones write into file, so it must
    // stay first.
    HealthCompany file;
    std::int64_t surgeon = file.addDoctor({.name = "د. خالد"});
    std::int64_t patient = file.addPatient("2001");
    std::int64_t service = file.addService({.code = "APP", .name = "استئصال الزائدة", .category = "procedure", .price = 4000});
    std::int64_t booked = 0;
    OperatingDay() {
        file.db().execute("UPDATE patients SET name = 'سارة علي' WHERE id = ?", {patient});
        // Booked through the service and not by SQL, under the rules a user's booking meets. It
        // names no billing service, which the charging tests depend on.
        booked = HospitalService(file.context()).scheduleSurgery({.durationMin = 60, .patientId = patient, .procedureName = "استئصال الزائدة",
                                                                  .room = "OR-1", .scheduledAt = "2025-06-16T08:00:00", .surgeonId = surgeon});
    }
    Doctor surgeonChoice() const {
        Doctor d;
        d.id = surgeon;
        d.name = "د. خالد";
        return d;
    }
    // Replaces both pickers with fixed answers. The surgeon lambda captures this, so the
    // OperatingDay must outlive the screen; the tests declare it first.
    void choose(OperatingScheduleScreen& screen, std::int64_t who) {
        screen.choosePatient = [who] { return std::optional(std::pair<std::int64_t, std::string>(who, "سارة علي")); };
        screen.chooseSurgeon = [this] { return std::optional(surgeonChoice()); };
    }
    std::int64_t count(const std::string& sql) { return queryInt(file.db(), sql, {}); }
};

TEST(OperatingSchedule, WhatTheBookingDialogGivesTheService) {
    struct Case {
        const char* what;
        std::string duration, room, time;
        // The minutes the service is to receive, after the typed text is converted.
        std::int64_t minutes;
        std::optional<std::string> storedRoom;
        std::string start;
    };
    const Case cases[] = {
        {"typed", "90", " OR-2 ", "09:15", 90, "OR-2", "2025-06-16T09:15:00"},
        {"empty duration", "", "", "08:00", 60, std::nullopt, "2025-06-16T08:00:00"},
        {"not a whole number", "1.5", "  ", "08:00", 60, std::nullopt, "2025-06-16T08:00:00"},
        {"zero stays zero for the service to refuse", "0", "OR-1", "08:00", 0, "OR-1", "2025-06-16T08:00:00"},
    };
    for (const Case& c : cases) {
        SurgeryBooking b;
        b.date = "2025-06-16";
        b.duration = c.duration;
        b.room = c.room;
        b.time = c.time;
        // form() turns the typed texts into the service's values: empty or "1.5" becomes the
        // default of 60, "0" stays 0, a blank room becomes no room, and "09:15" gains the date and
        // seconds.
        const SurgeryForm f = b.form();
        EXPECT_EQ(f.durationMin, c.minutes) << c.what;
        EXPECT_EQ(f.room, c.storedRoom) << c.what;
        EXPECT_EQ(f.scheduledAt, c.start) << c.what;
    }
    // A chosen service names an unnamed procedure; a typed name stays.
    OperatingDay d;
    // The dialog is never shown; its setters and fields work without an event loop of its own.
    ScheduleSurgeryDialog dialog(d.file.context(), {.date = "2025-06-16"}, "سارة علي", "د. خالد", {});
    ServiceCatalogEntry s;
    s.id = d.service;
    s.name = "استئصال الزائدة";
    s.price = 4000;
    dialog.setService(s);
    EXPECT_EQ(dialog.nameEdit()->text().toStdString(), "استئصال الزائدة");
    dialog.nameEdit()->setText("استئصال بالمنظار");
    // Choosing the same service again must not overwrite the typed name.
    dialog.setService(s);
    EXPECT_EQ(dialog.nameEdit()->text().toStdString(), "استئصال بالمنظار");
    EXPECT_EQ(dialog.booking().form().serviceId, d.service);
}

TEST(OperatingSchedule, ARefusedBookingKeepsTheDialogAndTheDayAndASuccessMovesToIt) {
    OperatingDay d;
    OperatingScheduleScreen screen(d.file.context());
    orSettle(screen);
    // The screen opens on the file's current day. The booked surgery is on the 16th, hence the
    // count of 0 in the title.
    EXPECT_EQ(screen.day(), "2025-06-15");
    EXPECT_EQ(screen.title().toStdString(), "جدول العمليات (0)");
    d.choose(screen, d.patient);
    struct Attempt {
        std::string time, duration, name;
        std::vector<std::string> toasts;
    };
    // The existing surgery occupies OR-1 from 08:00 to 09:00. 08:30 starts inside it, and 07:30
    // for 31 minutes ends at 08:01, one minute too late. The last two fail on duration and name.
    // The escapes in the texts are Unicode isolates that keep the date in left-to-right order
    // within Arabic.
    const Attempt attempts[] = {
        {"08:30", "60", "فتق", {"الغرفة OR-1 محجوزة لعملية «استئصال الزائدة» في \u20662025-06-16 08:00\u2069"}},
        {"07:30", "31", "فتق", {"الغرفة OR-1 محجوزة لعملية «استئصال الزائدة» في \u20662025-06-16 08:00\u2069"}},
        {"07:00", "0", "فتق", {"المدة غير صحيحة"}},
        {"07:00", "30", "   ", {"اكتب اسم العملية"}},
    };
    // Takes the place of the modal loop: the screen hands over the dialog and treats the returned
    // number as its result, so the test can type and save several times in one opening.
    screen.showDialog = [&](QDialog& base) {
        // Casting to a reference throws if the screen opens another kind of dialog, so the test
        // fails at once.
        auto& dialog = dynamic_cast<ScheduleSurgeryDialog&>(base);
        EXPECT_EQ(dialog.booking().date, "2025-06-15") << "the dialog starts on the shown day";
        dialog.setDate("2025-06-16");
        dialog.roomEdit()->setText("OR-1");
        // Compared after every attempt, so a refused booking that wrote anything at all is caught.
        const std::string before = d.file.dump();
        for (const Attempt& a : attempts) {
            dialog.setTime(a.time);
            dialog.durationEdit()->setText(QString::fromStdString(a.duration));
            dialog.nameEdit()->setText(QString::fromStdString(a.name));
            dialog.save();
            // Without this wait the toast and result would be read before the save has answered.
            orSettleDialog(dialog);
            EXPECT_EQ(orToasts(&dialog), a.toasts) << a.time;
            // 0 means the dialog has not been accepted and is still open for correction.
            EXPECT_EQ(dialog.result(), 0) << a.time;
            EXPECT_EQ(dialog.roomEdit()->text().toStdString(), "OR-1");
            EXPECT_EQ(dialog.booking().date, "2025-06-16");
            EXPECT_EQ(d.file.dump(), before) << a.time;
        }
        EXPECT_EQ(screen.day(), "2025-06-15") << "a refusal leaves the schedule on its day";
        // 07:30 for 30 minutes only touches the booked surgery.
        dialog.setTime("07:30");
        // 07:30 plus 30 minutes ends at exactly 08:00, and an end equal to the next start is no
        // clash.
        dialog.durationEdit()->setText("30");
        dialog.nameEdit()->setText("فتق");
        dialog.save();
        orSettleDialog(dialog);
        return dialog.result();
    };
    screen.scheduleSurgeryAction();
    orSettle(screen);
    EXPECT_EQ(screen.day(), "2025-06-16");
    EXPECT_EQ(orToasts(&screen), (std::vector<std::string>{"جُدولت العملية"}));
    // The booked surgery and the new one; the new one comes first because it starts earlier.
    ASSERT_EQ(screen.rows().size(), 2u);
    EXPECT_EQ(screen.rows()[0].text("procedure_name") + "|" + screen.rows()[0].text("scheduled_at"), "فتق|2025-06-16T07:30:00");
    // Closing the dialog changes neither the file nor the day.
    screen.setDay("2025-06-20");
    orSettle(screen);
    const std::string before = d.file.dump();
    // Changes the date and then reports 0, as if the user closed the dialog. The screen must take
    // over the day only from an accepted booking, not from whatever the dialog last held.
    screen.showDialog = [](QDialog& base) {
        dynamic_cast<ScheduleSurgeryDialog&>(base).setDate("2025-06-16");
        return 0;
    };
    screen.scheduleSurgeryAction();
    orSettle(screen);
    EXPECT_EQ(screen.day(), "2025-06-20");
    EXPECT_EQ(d.file.dump(), before);
}

TEST(OperatingSchedule, TheCardsActionsByStatusAndTheReportChargingOnce) {
    OperatingDay d;
    const std::int64_t ward = d.file.addWard({});
    const std::int64_t inpatient = d.file.addPatient("2002");
    // The second patient is admitted to a bed, so the test has one outpatient and one inpatient
    // surgery on the same day.
    const std::int64_t admission = d.file.addAdmission({.patientId = inpatient, .doctorId = d.surgeon, .bedId = d.file.addBed(ward, "B-07")});
    HospitalService service(d.file.context());
    service.scheduleSurgery({.admissionId = admission, .durationMin = 45, .patientId = inpatient, .procedureName = "تجبير",
                             .room = "OR-2", .scheduledAt = "2025-06-16T10:00:00", .serviceId = d.service, .surgeonId = d.surgeon});
    // The first surgery was booked without a billing service; giving it one lets its report charge
    // the account.
    d.file.db().execute("UPDATE surgeries SET service_id = ? WHERE id = ?", {d.service, d.booked});
    OperatingScheduleScreen screen(d.file.context());
    screen.setDay("2025-06-16");
    orSettle(screen);
    ASSERT_EQ(screen.rows().size(), 2u);
    // Both surgeries are still scheduled, so both cards offer the start.
    EXPECT_EQ(screen.findChildren<QPushButton*>(QStringLiteral("surgeryStart")).size(), 2);
    const auto subtitles = screen.findChildren<QLabel*>(QStringLiteral("surgeryCardSubtitle"));
    ASSERT_EQ(subtitles.size(), 2);
    // The second card is the 10:00 surgery: surgeon, minutes, then the admission number with its
    // bed.
    EXPECT_EQ(subtitles[1]->text().toStdString(), "د. خالد · 45 دقيقة · A" + std::to_string(admission) + " B-07");
    EXPECT_EQ(screen.findChildren<QLabel*>(QStringLiteral("surgeryCardTime"))[0]->text().toStdString(), "08:00");

    screen.startSurgeryAction(0);
    orSettle(screen);
    EXPECT_EQ(screen.rows()[0].text("status"), "in_progress");
    // The started surgery lost its start button and the other kept its own.
    EXPECT_EQ(screen.findChildren<QPushButton*>(QStringLiteral("surgeryStart")).size(), 1);

    // The outpatient's report opens its own surgery visit and offers its bill; a second report from a
    // stale card is refused in the dialog and charges nothing.
    screen.showDialog = [&](QDialog& base) {
        auto& dialog = dynamic_cast<SurgeryReportDialog&>(base);
        dialog.reportEdit()->setPlainText("  دون مضاعفات  ");
        // Saves without waiting for a user; the same replacement also serves the inpatient's
        // report further down, until the test ends.
        dialog.save();
        orSettleDialog(dialog);
        return dialog.result();
    };
    screen.recordSurgeryAction(0);
    orSettle(screen);
    EXPECT_EQ(orToasts(&screen), (std::vector<std::string>{"سُجّلت العملية وأُضيفت خدمتها للحساب"}));
    // The report is stored without the blanks around it.
    EXPECT_EQ(screen.rows()[0].text("status") + "|" + screen.rows()[0].text("op_notes"), "done|دون مضاعفات");
    EXPECT_EQ(d.count("SELECT COUNT(*) FROM visits WHERE visit_type = 'surgery' AND status = 'done'"), 1);
    ASSERT_EQ(screen.findChildren<QPushButton*>(QStringLiteral("surgeryBill")).size(), 1);
    std::vector<std::int64_t> checkouts;
    screen.openCheckout = [&](std::int64_t visit) { checkouts.push_back(visit); };
    screen.findChild<QPushButton*>(QStringLiteral("surgeryBill"))->click();
    orSettle(screen);
    // The bill button passes on the visit that the report opened, read from the reloaded row.
    EXPECT_EQ(checkouts, (std::vector<std::int64_t>{toIntOrZero(screen.rows()[0]["visit_id"])}));
    const std::string before = d.file.dump();
    // Built directly from the surgery's id, as a card drawn before the report would still do. The
    // dialog cannot know that the surgery is closed, so the refusal has to come from the save.
    SurgeryReportDialog stale(d.file.context(), d.booked, "استئصال الزائدة", {});
    stale.save();
    orSettleDialog(stale);
    EXPECT_EQ(orToasts(&stale), (std::vector<std::string>{"العملية مغلقة"}));
    EXPECT_EQ(stale.result(), 0);
    EXPECT_EQ(d.file.dump(), before);

    // The inpatient's report goes on the admission's visit and offers no bill of its own.
    screen.recordSurgeryAction(1);
    orSettle(screen);
    // This surgery was never started; a report is accepted straight from "scheduled".
    const std::int64_t admissionVisit = queryInt(d.file.db(), "SELECT visit_id FROM admissions WHERE id = ?", {admission});
    // Exactly one order for the service, on the visit the admission already had.
    EXPECT_EQ(queryInt(d.file.db(), "SELECT COUNT(*) FROM visit_orders WHERE visit_id = ? AND service_id = ?", {admissionVisit, d.service}), 1);
    // The one bill button left is the outpatient's; an inpatient's charge is on the admission's
    // visit.
    EXPECT_EQ(screen.findChildren<QPushButton*>(QStringLiteral("surgeryBill")).size(), 1);

    // Cancelling asks first; no leaves the surgery scheduled.
    service.scheduleSurgery({.durationMin = 30, .patientId = d.patient, .procedureName = "خزعة", .room = "OR-3",
                             .scheduledAt = "2025-06-16T12:00:00", .surgeonId = d.surgeon});
    // The surgery was added through the service and not through the screen, so the screen must
    // reload to show it. It starts last and becomes row 2.
    screen.reload();
    orSettle(screen);
    std::string asked;
    // Records the question and answers no.
    screen.askConfirm = [&](const std::string& q) {
        asked = q;
        return false;
    };
    // The question is asked within the click itself, so asked can be read without settling.
    screen.findChild<QToolButton*>(QStringLiteral("surgeryCancel"))->click();
    EXPECT_EQ(asked, "إلغاء عملية خزعة؟");
    EXPECT_EQ(screen.rows()[2].text("status"), "scheduled");
    screen.askConfirm = [](const std::string&) { return true; };
    screen.cancelSurgeryAction(2);
    orSettle(screen);
    EXPECT_EQ(screen.rows()[2].text("status"), "cancelled");
    // Two surgeries are done and one is cancelled, so no card may offer a cancellation any more.
    EXPECT_TRUE(screen.findChildren<QToolButton*>(QStringLiteral("surgeryCancel")).empty());
}

TEST(OperatingSchedule, AnInpatientsBookingNamesTheAdmission) {
    OperatingDay d;
    const std::int64_t ward = d.file.addWard({});
    // Here the surgery patient of the fixture is admitted; nothing in the test passes the
    // admission to the screen, which has to find it from the patient.
    const std::int64_t admission = d.file.addAdmission({.patientId = d.patient, .doctorId = d.surgeon, .bedId = d.file.addBed(ward, "B-01")});
    OperatingScheduleScreen screen(d.file.context());
    orSettle(screen);
    d.choose(screen, d.patient);
    std::string info;
    std::optional<std::int64_t> booked;
    screen.showDialog = [&](QDialog& base) {
        auto& dialog = dynamic_cast<ScheduleSurgeryDialog&>(base);
        // Read inside the replacement, because the dialog belongs to the screen's action and may
        // be gone once that returns.
        info = dialog.findChild<QLabel*>(QStringLiteral("surgeryInfo"))->text().toStdString();
        booked = dialog.booking().admissionId;
        // Closes without booking; only what the dialog was opened with matters here.
        return 0;
    };
    screen.scheduleSurgeryAction();
    orSettle(screen);
    EXPECT_EQ(info, "الجرّاح: د. خالد · على التنويم A" + std::to_string(admission));
    EXPECT_EQ(booked, admission);
}

TEST(OperatingSchedule, AReportWithoutABillingServiceSaysNothingWasCharged) {
    OperatingDay d;  // the booked surgery names no billing service
    OperatingScheduleScreen screen(d.file.context());
    screen.setDay("2025-06-16");
    orSettle(screen);
    ASSERT_EQ(screen.rows().size(), 1u);
    screen.showDialog = [&](QDialog& base) {
        auto& dialog = dynamic_cast<SurgeryReportDialog&>(base);
        dialog.save();
        orSettleDialog(dialog);
        // The dialog reports whether a charge was made, which decides between the two success
        // messages.
        EXPECT_FALSE(dialog.charged());
        return dialog.result();
    };
    screen.recordSurgeryAction(0);
    orSettle(screen);
    EXPECT_EQ(orToasts(&screen), (std::vector<std::string>{"سُجّلت العملية — لا خدمة فوترة لها، فلم يُضف للحساب شيء"}));
    // The missing service does not stop the report: the surgery is closed all the same.
    EXPECT_EQ(screen.rows()[0].text("status"), "done");
    // No order is written on any visit, so the message matches the file.
    EXPECT_EQ(d.count("SELECT COUNT(*) FROM visit_orders"), 0);
}

TEST(OperatingSchedule, Screenshots) {
    const char* folder = std::getenv("TESVAR_SCREENSHOTS");
    // Both an unset and an empty variable skip the test, so an ordinary run writes no pictures.
    if (!folder || !*folder) GTEST_SKIP() << "TESVAR_SCREENSHOTS names no folder";
    OperatingDay d;
    HospitalService service(d.file.context());
    // Runs in OR-2 while the day's first surgery is in OR-1. Started below, it gives the picture a
    // card in progress beside a scheduled and a finished one.
    const std::int64_t second = service.scheduleSurgery({.anesthetist = "د. منى", .durationMin = 90, .patientId = d.file.addPatient("2003"),
                                                         .procedureName = "استبدال مفصل الركبة", .room = "OR-2",
                                                         .scheduledAt = "2025-06-16T09:30:00", .surgeonId = d.surgeon});
    service.startSurgery(second);
    const std::int64_t third = service.scheduleSurgery({.durationMin = 30, .patientId = d.file.addPatient("2004"), .procedureName = "خزعة",
                                                        .room = "OR-1", .scheduledAt = "2025-06-16T11:00:00", .serviceId = d.service,
                                                        .surgeonId = d.surgeon});
    // Reported without having been started, with a billing service set, so its card can show the
    // bill.
    service.recordSurgery(third, "دون مضاعفات", std::nullopt);
    for (const std::string language : {"ar", "en"}) {
        // The language and direction are set before the screen and dialog are built, so that their
        // texts and layout are created in that language.
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        OperatingScheduleScreen screen(d.file.context());
        screen.setDay("2025-06-16");
        orSettle(screen);
        screen.resize(1200, 600);
        screen.show();
        // Lets Qt handle the pending show and layout events before the picture is taken.
        QApplication::processEvents();
        screen.grab().save(QString::fromStdString(std::string(folder) + "/operating-schedule-" + language + ".png"));
        ScheduleSurgeryDialog dialog(d.file.context(), {.date = "2025-06-16", .time = "13:00"}, "سارة علي", "د. خالد", {});
        dialog.show();
        QApplication::processEvents();
        dialog.grab().save(QString::fromStdString(std::string(folder) + "/schedule-surgery-dialog-" + language + ".png"));
    }
    // Language and direction are global to the process; they are set back because the other tests
    // compare Arabic texts.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
