// The reception's screens: registered for their menu entries; the day book's start, rights, booking,
// status actions and reminders; a failing start that shows its error and still draws; the reception's
// booking dialog; the waiting hall's page with a poll held open while ticks fire, its banner, bordered card,
// silence, and no patient name on it; the portal requests shown as plain text with their buttons by right.
// Screenshots in both languages when TESVAR_SCREENSHOTS names a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <condition_variable>
#include <mutex>

#include "access/auth/session_view.h"
#include "access/settings/settings_store.h"
#include "company/messaging/testing/sms_fake_gateway.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "health/reception/screens/appointments_screen.h"
#include "health/reception/screens/portal_requests_screen.h"
#include "health/reception/screens/reception_home_screen.h"
#include "health/reception/screens/waiting_room_display.h"
#include "health/screens/health_screens.h"
#include "health/testing/health_fixture.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/toast_queue.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Does nothing unless TESVAR_SCREENSHOTS names a folder, so an ordinary run neither shows nor
// resizes the widget. The events are processed between show() and grab() so that the picture holds
// the laid-out widget at the asked size.
void receptionShot(QWidget& widget, const std::string& name, QSize size = {1100, 720}) {
    const char* folder = std::getenv("TESVAR_SCREENSHOTS");
    if (!folder || !*folder) return;
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Switches the texts and the layout direction together. Both settings are process-wide, so a test
// that goes to "en" for a picture has to come back to "ar" before it compares the Arabic texts
// again.
void receptionLanguage(const std::string& code) {
    setUiLanguage(code);
    QApplication::setLayoutDirection(code == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
}

// Empties the widget's toast queue while reading it: current() gives the front toast and advance()
// drops it, until none is left. A second call therefore returns just the toasts raised since the
// first, which the exact comparisons in the tests depend on.
std::vector<std::string> receptionToasts(QWidget* widget) {
    std::vector<std::string> out;
    for (MessageArea* area = MessageArea::of(widget); const ToastMessage* toast = area->current(); area->advance())
        out.push_back(toast->text);
    return out;
}

// Collects the texts a person would see. isVisibleTo(&root) asks whether a label would show if
// root were shown, so it also works on a screen that was never put on the desktop, while labels
// hidden inside it are left out.
QStringList receptionLabels(QWidget& root) {
    QStringList out;
    for (QLabel* l : root.findChildren<QLabel*>())
        if (!l->text().isEmpty() && l->isVisibleTo(&root)) out << l->text();
    return out;
}

class ReceptionNoSession : public SessionView {
public:
    // Aborting here makes the registry test prove one thing more: registering the screens must not
    // reach for the settings store.
    SettingsStore& settingsStore() override { std::abort(); }
    std::shared_ptr<const SignedInUser> user() const override { return nullptr; }
};

// 2025-06-15, the fixture's today, is a Sunday (weekday 7).
class ReceptionScreens : public ::testing::Test {
protected:
    // The first doctor's Sunday period of 09:00 to 11:00 at 30 minutes gives the four starts
    // 09:00, 09:30, 10:00 and 10:30 that the tests count from. The patient gets a known name and
    // mobile by SQL because toasts, links and the portal match are compared with them.
    ReceptionScreens() {
        doctor_ = file_.addDoctor({.name = "د. سالم", .slotMinutes = 30, .periods = {{7, "09:00", "11:00"}}});
        file_.addDoctor({.name = "د. هند", .slotMinutes = 20, .periods = {{7, "16:00", "17:00"}}});
        patient_ = file_.addPatient("1001");
        file_.db().execute("UPDATE patients SET name = 'منى أحمد', mobile = '0501234567' WHERE id = ?", {patient_});
    }
    // Inserts the row directly, past the booking checks, so it can also play another desk writing
    // behind an open screen. The end time repeats the start time, and the note is the fixed text
    // that the reschedule test looks for on the new row.
    std::int64_t addAppointment(const std::string& time, const std::string& status) {
        return file_.db().execute(
            "INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time, status, notes) "
            "VALUES (?, ?, '2025-06-15', ?, ?, ?, 'متابعة')",
            {patient_, doctor_, time, time, status});
    }
    HealthCompany file_;
    std::int64_t doctor_ = 0, patient_ = 0;
};

TEST(ReceptionScreensRegistry, TheMenusEntriesOpenTheirScreens) {
    ScreenRegistry registry;
    ReceptionNoSession session;
    registerHealthScreens(registry, session);
    for (const char* name : {"AppointmentsScreen", "ClinicReceptionScreen", "PortalRequestsScreen", "WaitingRoomDisplay"}) EXPECT_TRUE(registry.has(name)) << name;
}

TEST_F(ReceptionScreens, TheDayBookStartsOnItsFirstDoctorBooksAndChangesStatuses) {
    addAppointment("09:30", "booked");
    addAppointment("10:00", "confirmed");
    addAppointment("10:30", "cancelled");
    AppointmentsScreen screen(file_.context());
    // The screen reads in the background and running() counts the work still under way. Each
    // action below is followed by the same wait, because state and toasts are complete only once
    // the count is back to 0.
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    ASSERT_TRUE(screen.state().selected());
    EXPECT_EQ(screen.state().selected()->name, "د. سالم");
    // Of the four starts, 09:30 is booked and 10:00 confirmed, so both are held. The cancelled
    // 10:30 is offered again beside 09:00.
    EXPECT_EQ(screen.state().freeSlots(), (std::vector<std::string>{"09:00", "10:30"}));
    ASSERT_EQ(screen.slotChips().size(), 2u);
    EXPECT_TRUE(screen.slotChips()[0]->isEnabled());
    ASSERT_TRUE(screen.reminderButton());
    // Three appointments but two menu buttons: the cancelled one has no action left to offer.
    EXPECT_EQ(screen.dayBookArea()->findChildren<QToolButton*>(QStringLiteral("appointmentMenu")).size(), 2);
    EXPECT_EQ(AppointmentsState::cardSubtitle(screen.state().book()[0]), "د. سالم · 0501234567 · متابعة");
    receptionLanguage("ar");
    receptionShot(screen, "appointments-ar");
    receptionLanguage("en");
    {
        AppointmentsScreen english(file_.context());
        QTRY_VERIFY_WITH_TIMEOUT(english.running() == 0, 60000);
        receptionShot(english, "appointments-en");
    }
    receptionLanguage("ar");

    // Booking a free time through the picker and the dialog.
    std::string title, line;
    // The picker and the notes question are replaceable functions, so the whole booking runs
    // without a modal dialog that would wait for a person.
    screen.choosePatient = [this] { return PatientStore(file_.context()).getPatientById(patient_); };
    screen.askBookingNotes = [&](const std::string& t, const std::string& l) -> std::optional<std::string> {
        title = t;
        line = l;
        // The spaces around the note are deliberate: the row read back below must hold it trimmed.
        return std::string("  أول زيارة ");
    };
    screen.bookSlot("09:00");
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    EXPECT_EQ(title, "حجز منى أحمد");
    // The marks U+2066 and U+2069 isolate the date as left-to-right text, so its parts keep their
    // order inside the Arabic sentence.
    EXPECT_EQ(line, "د. سالم — الأحد \u20662025-06-15\u2069 الساعة 09:00");
    EXPECT_EQ(queryScalar(file_.db(), "SELECT notes FROM appointments WHERE start_time = '09:00'")->toText(), "أول زيارة");
    EXPECT_EQ(screen.state().freeSlots(), (std::vector<std::string>{"10:30"}));

    // A status action, and a second desk's booking of the time shown as free: the red toast and a reload.
    screen.runMenuAction(0, "no_show");
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM appointments WHERE start_time = '09:00'")->toText(), "no_show");
    // This insert goes round the screen, whose list still shows 10:30 as free. The next booking
    // therefore passes the screen's own view and is refused by the write.
    addAppointment("10:30", "booked");
    screen.bookSlot("10:30");
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    const auto toasts = receptionToasts(&screen);
    // The queue also holds the toasts of the earlier steps, so the refusal is searched for instead
    // of compared by position.
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), "هذا الموعد محجوز"), toasts.end());
    // The reload shows both changes: no_show gave 09:00 back, and 10:30 now belongs to the other
    // desk. 09:30 and 10:00 were held all along.
    EXPECT_EQ(screen.state().freeSlots(), (std::vector<std::string>{"09:00"}));
}

TEST_F(ReceptionScreens, ReschedulingAsksADateThenATimeAndTellsWhenTheDayIsFull) {
    const std::int64_t old = addAppointment("09:30", "confirmed");
    AppointmentsScreen screen(file_.context());
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    ASSERT_EQ(screen.state().book().size(), 1u);

    std::string date = "2025-06-16";  // a Monday: no period
    // The date is captured by reference, so assigning a new value to it further down changes the
    // answer of the second run without replacing the function.
    screen.chooseDate = [&date](const std::string&) { return std::optional<std::string>(date); };
    std::vector<std::string> offered;
    screen.chooseTime = [&offered](const std::string&, const std::vector<std::string>& times) {
        offered = times;
        return std::optional<std::string>("10:00");
    };
    screen.runMenuAction(0, "resched");
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    // No times were offered for the Monday, and the person is told so by a toast naming the date.
    EXPECT_TRUE(offered.empty());
    EXPECT_EQ(receptionToasts(&screen).back(), "لا مواعيد متاحة للطبيب في \u20662025-06-16\u2069");

    date = "2025-06-22";
    screen.runMenuAction(0, "resched");
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    // The next Sunday has no appointments yet, so all four starts of the period are offered. The
    // old booking at 09:30 holds its time on the 15th only.
    EXPECT_EQ(offered, (std::vector<std::string>{"09:00", "09:30", "10:00", "10:30"}));
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM appointments WHERE id = ?", {old})->toText(), "cancelled");
    // The move writes a new row on the new day that carries the old note over, while the old row
    // stays in the book as cancelled.
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM appointments WHERE appt_date = '2025-06-22' AND start_time = '10:00' "
                                   "AND notes = 'متابعة'"),
              1);
    EXPECT_EQ(receptionToasts(&screen).back(), "أُجّل الموعد");
}

TEST_F(ReceptionScreens, WithoutTheBookingRightTheBookIsShownButNothingActs) {
    addAppointment("09:30", "booked");
    // Only clinic.reception is granted here, which is enough to read the day but not to book in
    // it.
    AppointmentsScreen screen(file_.context(std::set<std::string>{"clinic.reception"}));
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    EXPECT_FALSE(screen.reminderButton());
    ASSERT_FALSE(screen.slotChips().empty());
    EXPECT_FALSE(screen.slotChips()[0]->isEnabled());
    EXPECT_TRUE(screen.dayBookArea()->findChildren<QToolButton*>(QStringLiteral("appointmentMenu")).isEmpty());
    bool asked = false;
    screen.choosePatient = [&asked] {
        asked = true;
        return std::optional<Patient>();
    };
    // Calling the method directly goes past the disabled chip. The booking path has to check the
    // right itself, and before it asks for a patient, not after.
    screen.bookSlot("09:00");
    EXPECT_FALSE(asked);
}

TEST_F(ReceptionScreens, AFailingStartShowsItsErrorAndStillDrawsTheDay) {
    // Renaming the table makes the read of the doctors' periods fail with a real database error.
    // The work must still end, or the wait below would run into its timeout.
    file_.db().execute("ALTER TABLE doctor_schedules RENAME TO doctor_schedules_gone");
    AppointmentsScreen screen(file_.context());
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    EXPECT_FALSE(receptionToasts(&screen).empty());
    EXPECT_TRUE(screen.state().doctors().empty());
}

TEST_F(ReceptionScreens, TheReminderButtonReportsItsCounts) {
    testing::TempFolder folder;
    testing::FakeSmsGateway fake(folder.path());
    addAppointment("09:30", "booked");
    AppointmentsScreen screen(file_.context());
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    screen.smsSender.providerKey = [] { return std::string("k"); };
    // The fake speaks TLS with its own certificate, so the sender has to be given the fake's CA
    // file before a request can succeed.
    screen.smsSender.transport.caFile = fake.caFile();
    screen.sendReminders();
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    // Without the provider settings the press ends in one hint. The single request counted at the
    // end of the test shows that nothing was sent by this press.
    EXPECT_EQ(receptionToasts(&screen), (std::vector<std::string>{"اضبط إعداد الرسائل أولاً من «إعداد العيادات»"}));
    file_.setSetting("sms.url", fake.url("/send"));
    file_.setSetting("sms.body", "{\"to\":\"{to}\",\"m\":\"{msg}\"}");
    screen.sendReminders();
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    // The earlier drain removed the hint, so this toast stands alone: one sent, none failed, none
    // without a mobile.
    EXPECT_EQ(receptionToasts(&screen), (std::vector<std::string>{"أُرسل 1 · فشل 0 · بلا جوال 0"}));
    EXPECT_EQ(fake.requests().size(), 1u);
}

TEST_F(ReceptionScreens, TheBookingDialogOpensOnItsDateAndKeepsItsChoicesAfterARefusal) {
    std::vector<Doctor> doctors = AppointmentsState(file_.context()).readDoctors();
    ASSERT_EQ(doctors.size(), 2u);
    {
        ReceptionBookingState followUp(file_.context(), doctors, doctor_, true);
        // From the fixture's today, 2025-06-15, a follow-up opens one week ahead on the 22nd. A
        // plain booking opens on the next day, the 16th.
        EXPECT_EQ(followUp.date(), "2025-06-22");
        EXPECT_EQ(followUp.doctor().name, "د. سالم");
        // A follow-up is marked in the note itself: the word alone when nothing was typed,
        // otherwise the word, a dash and the trimmed text. A plain booking with a blank note
        // stores none.
        EXPECT_EQ(followUp.storedNote(""), std::optional<std::string>("مراجعة"));
        EXPECT_EQ(followUp.storedNote(" ركبة "), std::optional<std::string>("مراجعة — ركبة"));
        ReceptionBookingState plain(file_.context(), doctors, 999, false);
        EXPECT_EQ(plain.date(), "2025-06-16");
        EXPECT_EQ(plain.doctor().name, "د. سالم");  // an unknown preset falls back to the first by name
        EXPECT_EQ(plain.storedNote("  "), std::nullopt);
    }
    ReceptionBookingDialog dialog(ReceptionBookingState(file_.context(), doctors, doctor_, false), patient_, "منى أحمد");
    dialog.setDate("2025-06-22");  // a Sunday
    // Both conditions are needed: freeSlots() is an optional that holds no value until a day was
    // read, so an idle dialog alone does not prove that the times are there.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.loading() == 0 && dialog.state().freeSlots().has_value(), 60000);
    EXPECT_FALSE(dialog.bookButton()->isEnabled());
    dialog.choose("09:30");
    EXPECT_TRUE(dialog.bookButton()->isEnabled());
    dialog.setFollowUp(true);
    EXPECT_EQ(dialog.state().date(), "2025-06-22");  // the switch never moves the date
    // Another desk takes the time meanwhile: refused, the dialog stays with its choice.
    file_.db().execute("INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time) "
                       "VALUES (?, ?, '2025-06-22', '09:30', '10:00')",
                       {patient_, doctor_});
    dialog.book();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.loading() == 0, 60000);
    EXPECT_FALSE(dialog.bookedId());
    // Keeping the choice after the refusal lets the person pick another time without filling the
    // dialog in again, which the next two steps do.
    EXPECT_EQ(dialog.state().chosen(), std::optional<std::string>("09:30"));
    dialog.choose("10:00");
    dialog.book();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.loading() == 0, 60000);
    ASSERT_TRUE(dialog.bookedId());
    // No note was typed, so the stored text comes from the follow-up switch alone. This shows the
    // switch was read when booking and survived the refusal.
    EXPECT_EQ(queryScalar(file_.db(), "SELECT notes FROM appointments WHERE id = ?", {*dialog.bookedId()})->toText(), "مراجعة");
    dialog.setDate("2025-06-29");
    // A chosen time belongs to its date. It is dropped at once with the new date, before the new
    // day's times arrive, so the old time cannot be booked on the new day.
    EXPECT_FALSE(dialog.state().chosen());
    EXPECT_FALSE(dialog.bookButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(dialog.loading() == 0, 60000);
}

// Counts into a variable of the test, because the player itself is moved into the global setter
// and is out of reach afterwards. The counted variable must outlive the player's use, so the
// former player is put back before the test ends.
struct ReceptionSoundCounter : FeedbackSoundPlayer {
    explicit ReceptionSoundCounter(int& n) : plays(n) {}
    void play(FeedbackSound) override { ++plays; }
    int& plays;
};

TEST_F(ReceptionScreens, TheHallSkipsTicksWhileAPollIsHeldAndShowsNoPatientName) {
    const std::int64_t clinic = file_.addClinic("عيادة 3");
    file_.db().execute("UPDATE doctors SET clinic_id = ? WHERE id = ?", {clinic, doctor_});
    const std::int64_t v1 = file_.addQueueVisit({patient_, doctor_, "2025-06-15", 1, "in_progress"});
    file_.addQueueVisit({patient_, doctor_, "2025-06-15", 2});
    file_.addQueueVisit({patient_, doctor_, "2025-06-15", 3});
    // The id doctor_ + 1 is the second doctor, whom the fixture adds right after the first. This
    // visit gives the hall a second card, which must stay without a highlight.
    file_.addQueueVisit({patient_, doctor_ + 1, "2025-06-15", 1});

    int plays = 0;
    // The player is a global, so the former one is kept and put back at the end, as is the sound
    // switch. Otherwise later tests in this process would run muted.
    auto previous = setFeedbackSoundPlayer(std::make_unique<ReceptionSoundCounter>(plays));
    setFeedbackSoundOn(false);

    std::mutex mutex;
    std::condition_variable released;
    // The mutex guards both flags, which the test thread and the polling work share. hold is the
    // test's order to stop inside a poll, and held is the answer that a poll has arrived there.
    bool hold = false, held = false;
    WaitingRoomDisplay display(file_.context(), 4);
    EXPECT_EQ(display.pollMs(), 4000);
    // The real work is copied first and captured by value, because the member it came from is
    // replaced by the wrapper on the next line.
    const auto normal = display.pollWork;
    display.pollWork = [&, normal](std::int64_t last) {
        std::unique_lock lock(mutex);
        if (hold) {
            held = true;
            released.notify_all();
            released.wait(lock, [&] { return !hold; });
        }
        // The lock is released before the real poll, so reading the database never blocks the test
        // thread on this mutex.
        lock.unlock();
        return normal(last);
    };
    QTRY_VERIFY_WITH_TIMEOUT(!display.state().polling(), 60000);
    EXPECT_FALSE(display.banner()->isVisibleTo(&display));

    // The call is added after the first poll has ended. A call that was already there when the
    // page opened would not be announced.
    file_.addQueueCall(v1, std::string("غرفة 7"));
    {
        std::lock_guard lock(mutex);
        hold = true;
    }
    ASSERT_TRUE(display.poll());
    {
        std::unique_lock lock(mutex);
        // Waits until the poll is really inside the wrapper. Without this the next ticks might
        // come before it was held. The condition also covers a notification sent before the wait
        // began.
        released.wait(lock, [&] { return held; });
    }
    EXPECT_FALSE(display.poll());  // ticks while the poll is held are skipped
    EXPECT_FALSE(display.poll());
    EXPECT_EQ(display.skippedTicks(), 2);
    {
        std::lock_guard lock(mutex);
        hold = false;
    }
    released.notify_all();
    QTRY_VERIFY_WITH_TIMEOUT(!display.state().polling() && display.state().currentCall(), 60000);
    EXPECT_EQ(display.banner()->text().toStdString(), "الرقم 1 — غرفة 7");
    // The page counts one announcement although the sounds are off. The muting happens further
    // down, so the player itself was never called.
    EXPECT_EQ(display.sounds(), 1);
    EXPECT_EQ(plays, 0);  // sounds off
    ASSERT_TRUE(display.card(0));
    // The calling visit belongs to the first doctor, so card 0 carries the highlighted border and
    // card 1 does not.
    EXPECT_TRUE(display.card(0)->property("highlighted").toBool());
    EXPECT_FALSE(display.card(1)->property("highlighted").toBool());
    // Nothing already announced comes back.
    ASSERT_TRUE(display.poll());
    QTRY_VERIFY_WITH_TIMEOUT(!display.state().polling(), 60000);
    EXPECT_EQ(display.sounds(), 1);
    // The fixture's patient has this name and owns each visit in the hall, so one label showing a
    // patient's name would fail here.
    for (const QString& text : receptionLabels(display)) EXPECT_FALSE(text.contains(QStringLiteral("منى"))) << text.toStdString();

    receptionLanguage("ar");
    receptionShot(display, "waiting-room-ar", {1280, 720});
    receptionLanguage("en");
    WaitingRoomDisplay english(file_.context(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(!english.state().polling(), 60000);
    receptionShot(english, "waiting-room-en", {1280, 720});
    receptionLanguage("ar");
    english.showOnScreen(QGuiApplication::primaryScreen());
    EXPECT_TRUE(english.isFullScreen());
    EXPECT_EQ(english.screen(), QGuiApplication::primaryScreen());
    for (WaitingRoomDisplay* page : {&display, &english}) {
        // stop() ends the ticks but not a poll already under way. The wait lets that finish while
        // the mutex and flags used by the polling work still exist.
        page->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().polling(), 60000);
    }
    setFeedbackSoundOn(true);
    setFeedbackSoundPlayer(std::move(previous));
}

TEST_F(ReceptionScreens, PortalRowsArePlainTextAndTheirButtonsFollowTheRight) {
    // The name carries markup and a right-to-left override, and the note a link, as a stranger
    // could type them. The mobile is the fixture patient's, so confirming must find file 1001
    // although no identity number is given.
    file_.db().execute(
        "INSERT INTO portal_requests (patient_name, mobile, id_no, doctor_id, appt_date, start_time, note) "
        "VALUES ('<b>منى</b>\u202E', '0501234567', NULL, ?, '2025-06-15', '09:00', '<a href=\"x\">اضغط</a>')",
        {doctor_});
    PortalRequestsScreen screen(file_.context());
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    ASSERT_EQ(screen.requests().size(), 1u);
    // Guards against an empty success: if no label held the note, the checks in the loop would
    // never run and the test would still pass.
    bool sawNote = false;
    for (QLabel* label : screen.listArea()->findChildren<QLabel*>()) {
        if (!label->text().contains(QStringLiteral("اضغط"))) continue;
        sawNote = true;
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(label->text().contains(QChar(0x202E)));
    }
    EXPECT_TRUE(sawNote);
    ASSERT_EQ(screen.listArea()->findChildren<QPushButton*>(QStringLiteral("confirmRequest")).size(), 1);
    std::string asked;
    screen.ask = [&asked](const std::string& title, const std::string& text) {
        asked = title + " | " + text;
        return true;
    };
    screen.confirm(0);
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    // The tags stay in the question as plain characters, but the override after them is gone, so
    // the name is closed exactly by its last tag.
    EXPECT_EQ(asked, "تأكيد موعد <b>منى</b> | سيُربط بالملف 1001 — منى أحمد");
    // The screen starts on the new requests, so a confirmed one leaves the list. It is found again
    // under its own filter, without a confirm button.
    EXPECT_TRUE(screen.requests().empty());
    screen.setFilter("confirmed");
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    ASSERT_EQ(screen.requests().size(), 1u);
    EXPECT_TRUE(screen.listArea()->findChildren<QPushButton*>(QStringLiteral("confirmRequest")).isEmpty());
    receptionShot(screen, "portal-requests-ar");

    file_.db().execute(
        "INSERT INTO portal_requests (patient_name, mobile, doctor_id, appt_date, start_time) VALUES ('هند', '0500000000', ?, "
        "'2025-06-15', '09:30')",
        {doctor_});
    // clinic.portal alone lets a person read the requests. Confirming books an appointment, so the
    // button stays away although this request is still new.
    PortalRequestsScreen readOnly(file_.context(std::set<std::string>{"clinic.portal"}));
    QTRY_VERIFY_WITH_TIMEOUT(readOnly.running() == 0, 60000);
    ASSERT_EQ(readOnly.requests().size(), 1u);
    EXPECT_TRUE(readOnly.listArea()->findChildren<QPushButton*>(QStringLiteral("confirmRequest")).isEmpty());
}

TEST_F(ReceptionScreens, TheDeskSendsTheTurnByChatLinkAndCancelsAWaitingVisit) {
    file_.setSetting("company.name", "عيادة النور");
    file_.addQueueVisit({patient_, doctor_, "2025-06-15", 1, "waiting"});
    const std::int64_t second = file_.addQueueVisit({patient_, doctor_, "2025-06-15", 2, "waiting"});
    const std::int64_t billed = file_.addQueueVisit({patient_, doctor_, "2025-06-15", 3, "waiting"});
    // The bill on the third visit makes it the one whose cancelling must be refused below, while
    // its status is still waiting like the other two.
    file_.db().execute("INSERT INTO clinic_bills (visit_id, patient_id, bill_date) VALUES (?, ?, '2025-06-15')", {billed, patient_});
    HealthContext context = file_.context();
    auto settings = std::make_shared<LedgerSettings>();
    (*settings)["company.name"] = "عيادة النور";
    context.settings = settings;
    ClinicReceptionScreen screen(context);
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    ASSERT_EQ(screen.state().visits().size(), 3u);
    EXPECT_EQ(screen.listArea()->findChildren<QToolButton*>(QStringLiteral("turnMessage")).size(), 3);
    receptionLanguage("ar");
    receptionShot(screen, "reception-ar");
    receptionLanguage("en");
    {
        ClinicReceptionScreen english(context);
        QTRY_VERIFY_WITH_TIMEOUT(english.running() == 0, 60000);
        receptionShot(english, "reception-en");
    }
    receptionLanguage("ar");

    std::vector<std::string> links;
    // Catches the link instead of opening a browser. Returning true tells the screen that the link
    // was opened.
    screen.openLink = [&links](const std::string& link) {
        links.push_back(link);
        return true;
    };
    screen.notifyTurn(second);
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    ASSERT_EQ(links.size(), 1u);
    // The local mobile 0501234567 becomes 966501234567: the leading 0 gives way to the country
    // code, with no plus sign. rfind with position 0 matches at the start only, so this is a
    // prefix check.
    EXPECT_EQ(links[0].rfind("https://wa.me/966501234567?text=", 0), 0u) << links[0];
    // The message has several lines, and a line break must be percent-encoded to survive in the
    // link's query.
    EXPECT_NE(links[0].find("%0A"), std::string::npos);

    // The billed visit is refused before any question; the other is asked and cancelled.
    int asked = 0;
    screen.askCancel = [&asked](const std::string&) {
        ++asked;
        return true;
    };
    screen.cancelVisit(billed);
    // The refusal comes within the call itself, so there is no background work to wait for before
    // the counter and the toast are read.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(receptionToasts(&screen).back(), "الزيارة عليها فاتورة — تُلغى بمرتجع الفاتورة أولاً");
    screen.cancelVisit(second);
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM visits WHERE id = ?", {second})->toText(), "cancelled");
    // Three visits were waiting and one was cancelled. The billed one still counts, because its
    // cancelling was refused.
    EXPECT_EQ(screen.state().counters().waiting, 2);
}

// Every entry the card's menu offers opens something: none is left disabled for want of its act.
TEST_F(ReceptionScreens, EveryEntryOfAVisitsMenuActs) {
    const std::int64_t billed = file_.addQueueVisit({patient_, doctor_, "2025-06-15", 1, "waiting"});
    // With a bill present the menu also has its entry for printing the bill, so the longest list
    // of entries is checked.
    file_.db().execute("INSERT INTO clinic_bills (visit_id, patient_id, bill_date) VALUES (?, ?, '2025-06-15')", {billed, patient_});
    ClinicReceptionScreen screen(file_.context());
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    const auto menus = screen.listArea()->findChildren<QToolButton*>(QStringLiteral("visitMenu"));
    ASSERT_EQ(menus.size(), 1);
    ASSERT_TRUE(menus[0]->menu());
    QStringList captions;
    for (QAction* action : menus[0]->menu()->actions()) {
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
        captions << action->text();
    }
    // The comparison fixes the order as well as the captions, so moving an entry in the menu has
    // to be followed here.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("ملف المريض"), QStringLiteral("طباعة تذكرة الخدمة"), QStringLiteral("طباعة الفاتورة"),
                                     QStringLiteral("حجز موعد مراجعة"), QStringLiteral("حجز موعد جديد")}));
}

}  // namespace
}  // namespace tesvar
