// The clinic set-up screen: registered for its menu entry, its lists drawn from the file, a dialog's save
// reloading them, the VAT chip, and the SMS dialog's test against the fake provider. Screenshots of the
// screen and the SMS dialog in both languages when TESVAR_SCREENSHOTS names a folder.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "access/auth/session_view.h"
#include "access/settings/settings_store.h"
#include "company/messaging/testing/sms_fake_gateway.h"
#include "company/screens/sms_dialogs.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "health/clinic/screens/clinic_setup_screen.h"
#include "health/screens/health_screens.h"
#include "health/testing/health_fixture.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/feedback.h"
#include "ui/tests/dropdown_pick.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/state/toast_queue.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Does nothing unless the environment variable names a folder, so ordinary runs write no pictures.
// A dialog keeps its own size while other widgets are set to 1100 by 720, and pending events are
// processed after showing so that layout is done before the picture is taken.
void grab(QWidget& widget, const std::string& name) {
    const char* folder = std::getenv("TESVAR_SCREENSHOTS");
    if (!folder || !*folder) return;
    if (!qobject_cast<QDialog*>(&widget)) widget.resize(1100, 720);
    widget.show();
    QApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Gives each test a fresh company file with a settings store on the same database, loaded before
// the test body runs. The members depend on one another in declaration order: the gateway pointer
// refers into the file, and the store uses the pointer, so they must not be reordered.
class ClinicSetupScreenTest : public ::testing::Test {
protected:
    // The gateway pointer is built with an empty owner. It gives access to the file's database
    // without ever deleting it, as the file itself owns it.
    ClinicSetupScreenTest() : gateway_(std::shared_ptr<void>(), &file_.db()), store_(gateway_) { loadSettings(store_); }
    HealthCompany file_;
    std::shared_ptr<DataGateway> gateway_;
    SettingsStore store_;
};

// Walks one screen through loading, a successful save, a refused save, a cancelled dialog and a
// search. Loads and saves finish later, on the event loop, so each step waits until the count of
// running jobs is back to 0 before it reads the lists.
TEST_F(ClinicSetupScreenTest, ShowsTheListsAndASaveReloadsThem) {
    // This code is used again further down to provoke a refused save.
    file_.addService({.code = "C1", .name = "كشف", .category = "consultation", .price = 150, .active = true});
    // The clinic is inactive and still has to appear, because the set-up lists show inactive
    // entries too.
    file_.db().execute("INSERT INTO clinics (code, name, specialty, is_active) VALUES ('', 'الأسنان', 'dental', 0)");
    ClinicSetupScreen screen(file_.context());
    screen.setSettingsStore(&store_);
    QTRY_COMPARE_WITH_TIMEOUT(screen.running(), 0, 60000);
    ASSERT_EQ(screen.tabs()->count(), 3);
    EXPECT_EQ(screen.tabs()->tabText(0).toStdString(), tr("العيادات"));
    EXPECT_EQ(screen.state()->clinics().size(), 1u);
    EXPECT_EQ(screen.state()->services().size(), 1u);

    // A new doctor from the "+" of the doctors' tab, saved through the dialog's copy.
    screen.editDoctor = [](DoctorForm form) -> std::optional<DoctorForm> {
        // The edit hook stands in for the dialog: it gets the working copy and returns what should
        // be saved, or nothing for a cancel. No modal window opens, so the test cannot hang on
        // one.
        form.name = "د. سالم";
        form.doctor.schedule.push_back(newSchedulePeriod());
        return form;
    };
    screen.openDoctorDialog(std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(screen.running(), 0, 60000);
    ASSERT_EQ(screen.state()->doctors().size(), 1u);
    EXPECT_EQ(screen.state()->doctors()[0].schedule.size(), 1u);
    // The hook never chose a clinic, so the id was filled in for it; the new doctor belongs to the
    // file's only clinic.
    EXPECT_EQ(screen.state()->doctors()[0].clinicId, screen.state()->clinics()[0].id);

    // A refused save reloads too and changes nothing.
    const std::string before = file_.dump();
    screen.editService = [](ServiceForm form) -> std::optional<ServiceForm> {
        // C1 already belongs to the service added at the start, so this save is refused as a
        // duplicate.
        form.code = "C1";
        form.name = "مكررة";
        return form;
    };
    screen.openServiceDialog(std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(screen.running(), 0, 60000);
    // Compares a dump of the file's contents, so a partial write would show up as well as a second
    // service.
    EXPECT_EQ(file_.dump(), before);

    // "إلغاء" changes nothing.
    screen.editClinic = [](ClinicForm) -> std::optional<ClinicForm> { return std::nullopt; };
    screen.openClinicDialog(std::nullopt);
    EXPECT_EQ(file_.dump(), before);

    // The search shows the newest answer only.
    screen.searchField()->setText("zzz");
    // Both conditions are needed. Waiting for the running count alone could succeed at once,
    // before the search had begun, and the old list would then be read.
    QTRY_VERIFY_WITH_TIMEOUT(screen.state()->searchText() == "zzz" && screen.running() == 0, 60000);
    EXPECT_TRUE(screen.state()->services().empty());
    screen.searchField()->clear();
    QTRY_VERIFY_WITH_TIMEOUT(screen.state()->searchText().empty() && screen.running() == 0, 60000);
    screen.tabs()->setCurrentIndex(1);
    grab(screen, "clinic-setup-ar");
    setUiLanguage("en");
    QApplication::setLayoutDirection(Qt::LeftToRight);
    // Built after the language is switched, as a second screen, so its texts are made in English
    // from the start.
    ClinicSetupScreen english(file_.context());
    QTRY_COMPARE_WITH_TIMEOUT(english.running(), 0, 60000);
    english.tabs()->setCurrentIndex(2);
    grab(english, "clinic-setup-en");
    // Language and layout direction belong to the whole application. They are put back so that
    // later tests, which compare Arabic texts, do not run in English.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

// The clinic's dialog asks the cost centre its hint speaks of: the screen hands it the centres, the choice is
// saved with the clinic and shown again when it is opened next.
TEST_F(ClinicSetupScreenTest, AClinicIsLinkedToItsCostCentreFromItsDialog) {
    file_.db().execute("INSERT INTO cost_centers (code, name) VALUES ('CC1', 'الإدارة'), ('CC2', 'العيادات')");
    // Despite its name this holds the id of the cost centre CC2, the one the clinic is to be
    // linked to.
    const std::int64_t clinics = queryInt(file_.db(), "SELECT id FROM cost_centers WHERE code = 'CC2'");
    ClinicSetupScreen screen(file_.context());
    QTRY_COMPARE_WITH_TIMEOUT(screen.running(), 0, 60000);
    std::optional<ClinicForm> shown;
    // Unlike the other hooks, this one opens the real dialog on the form it is given and works its
    // drop-down with the mouse. Returning nothing when the box, the entry or the pick fails acts
    // as a cancel: no clinic is saved and the checks below fail.
    screen.editClinic = [&](ClinicForm form) -> std::optional<ClinicForm> {
        // Keeps the form as the screen handed it over, so the offered centres can be checked after
        // the dialog is gone.
        shown = form;
        ClinicEditDialog dialog(form);
        dialog.show();
        QComboBox* box = dialog.findChild<QWidget*>(QStringLiteral("clinicCostCentre"))->findChild<QComboBox*>();
        const auto at = std::find(form.costCentres.begin(), form.costCentres.end(), std::pair<std::int64_t, std::string>{clinics, "CC2 — العيادات"});
        if (!box || at == form.costCentres.end()) return std::nullopt;
        // The first entry is «—», no centre.
        if (!testing::pickWithMouse(box, static_cast<int>(at - form.costCentres.begin()) + 1)) return std::nullopt;
        // Reads the form back after the pick, so the centre comes from the dialog. The name is
        // then set on the copy, not typed into a field.
        ClinicForm typed = dialog.form();
        typed.name = "الأسنان";
        grab(dialog, "clinic-dialog-cost-centre");
        return typed;
    };
    screen.openClinicDialog(std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(screen.running(), 0, 60000);
    ASSERT_TRUE(shown);
    // CC1 was inserted just before CC2 in the same statement, so its id is taken to be one lower.
    // Labels are the code, a dash and the name.
    EXPECT_NE(std::find(shown->costCentres.begin(), shown->costCentres.end(), std::pair<std::int64_t, std::string>{clinics - 1, "CC1 — الإدارة"}),
              shown->costCentres.end());
    EXPECT_EQ(queryInt(file_.db(), "SELECT cost_center_id FROM clinics WHERE name = 'الأسنان'"), clinics);
    // Opened again, the dialog starts on the clinic's own centre.
    ClinicForm again = clinicFormFor(screen.state()->clinics().at(0));
    // The centres on offer are not part of the saved clinic, so a form built outside the screen
    // has to be given them. Without the list the dialog would have no label to show for the stored
    // id.
    again.costCentres = shown->costCentres;
    ClinicEditDialog dialog(again);
    QComboBox* box = dialog.findChild<QWidget*>(QStringLiteral("clinicCostCentre"))->findChild<QComboBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->currentText().toStdString(), "CC2 — العيادات");
}

// Nothing in this test writes the setting before the first check, yet the chip is on. Each click
// is then followed into the store, where off is written as "0" and on as "1".
TEST_F(ClinicSetupScreenTest, TheVatChipShowsAnAbsentKeyAsOnAndWritesOneOrZero) {
    ClinicSetupScreen screen(file_.context());
    screen.setSettingsStore(&store_);
    QTRY_COMPARE_WITH_TIMEOUT(screen.running(), 0, 60000);
    EXPECT_TRUE(screen.vatChip()->isChecked());
    screen.vatChip()->click();
    // Polls the store instead of reading it once, since the write may finish after the click has
    // returned.
    QTRY_COMPARE_WITH_TIMEOUT(getSetting(store_, "clinic.citizen_vat_exempt"), std::string("0"), 60000);
    EXPECT_FALSE(screen.vatChip()->isChecked());
    screen.vatChip()->click();
    QTRY_COMPARE_WITH_TIMEOUT(getSetting(store_, "clinic.citizen_vat_exempt"), std::string("1"), 60000);
}

// With only the right to view patients, the screen is built but has neither state nor tabs. Both
// accessors return null in that case, so a caller has to check them before use.
TEST_F(ClinicSetupScreenTest, WithoutTheRightTheScreenOffersNothing) {
    ClinicSetupScreen screen(file_.context(std::set<std::string>{"clinic.patients.view"}));
    EXPECT_EQ(screen.state(), nullptr);
    EXPECT_EQ(screen.tabs(), nullptr);
}

TEST_F(ClinicSetupScreenTest, RegisteredForTheMenusEntry) {
    // A minimal session around the test's store, with nobody signed in. Registration therefore has
    // to work without a user.
    struct Session : SessionView {
        explicit Session(SettingsStore& s) : store(s) {}
        SettingsStore& settingsStore() override { return store; }
        std::shared_ptr<const SignedInUser> user() const override { return nullptr; }
        SettingsStore& store;
    } session(store_);
    ScreenRegistry registry;
    registerHealthScreens(registry, session);
    EXPECT_TRUE(registry.has("ClinicSetupScreen"));
}

// Drives the service and doctor dialogs directly, without the screen or a database, and reads the
// result from form(), the working copy a save would use.
TEST(ClinicSetupDialogs, TheWorkingCopiesFollowTheFieldsAndTheSwitches) {
    ServiceEditDialog service(serviceFormFor(std::nullopt, {}));
    EXPECT_EQ(service.windowTitle().toStdString(), tr("خدمة جديدة"));
    EXPECT_EQ(service.field("السعر")->text(), QStringLiteral("0"));
    EXPECT_EQ(service.field("الضريبة %")->text(), QStringLiteral("15"));
    service.field("الرمز الداخلي *")->setText(QStringLiteral(" X1 "));
    service.setInstalments(false);
    const ServiceForm read = service.form();
    // The code is returned just as typed, spaces included; the dialog's working copy does no
    // trimming.
    EXPECT_EQ(read.code, " X1 ");
    // Switching instalments off has to come out as an optional holding false, which is a change,
    // and not as an empty optional.
    EXPECT_EQ(instalmentChange(read), std::optional<bool>(false));

    ServiceCatalogEntry consult;
    consult.id = 4;
    consult.code = "C1";
    consult.name = "كشف";
    consult.category = "consultation";
    bool leave = false;
    // The clinics list is empty and the services are narrowed to consultations, hence the 0 and 1
    // choices checked next. The last argument is what the leave button would call.
    DoctorEditDialog doctor(doctorFormFor(std::nullopt, {}), {}, {}, consultationServices({consult}), [&leave] { leave = true; });
    EXPECT_EQ(doctor.clinicChoices(), 0);
    EXPECT_EQ(doctor.consultationChoices(), 1);
    EXPECT_EQ(doctor.leaveButton(), nullptr);  // a new doctor has no leave yet
    doctor.addPeriod();
    doctor.addPeriod();
    // Of two added periods the first is removed. One is left, and it still has the default values
    // of a new period.
    doctor.removePeriod(0);
    EXPECT_EQ(doctor.periodCount(), 1);
    EXPECT_EQ(doctor.form().doctor.schedule.at(0), newSchedulePeriod());
    EXPECT_EQ(doctor.form().slotMinutes, "15");
    grab(doctor, "doctor-dialog-ar");
    grab(service, "service-dialog-ar");

    Doctor saved;
    saved.id = 3;
    saved.name = "د. سالم";
    // The same dialog for a saved doctor does have the leave button, and clicking it has to run
    // the callback it was given.
    DoctorEditDialog existing(doctorFormFor(saved, {}), {}, {}, {}, [&leave] { leave = true; });
    ASSERT_NE(existing.leaveButton(), nullptr);
    existing.leaveButton()->click();
    EXPECT_TRUE(leave);
}

// Follows the patient portal's link from empty to complete. It needs both the page address and a
// token; with only the address typed in, the label stays empty.
TEST(ClinicSetupDialogs, ThePortalLinkFollowsTheSwitchAndTheFields) {
    PortalSettingsValues values;
    values.serverMode = true;
    values.company = "acme";
    values.apiUrl = "https://s/api";
    PortalSettingsDialog dialog(values);
    EXPECT_EQ(dialog.tokenLine()->text().toStdString(), tr("لا رمز بعد"));
    dialog.field("عنوان صفحة البوابة (حيث رُفع ملف portal/index.html)")->setText(QStringLiteral("https://p/"));
    EXPECT_TRUE(dialog.linkLabel()->text().isEmpty());
    dialog.setEnabled(true);
    // Switching the portal on produced this token, since the values passed in held none.
    const std::string token = dialog.values().token;
    ASSERT_EQ(token.size(), 48u);
    EXPECT_TRUE(dialog.tokenLine()->text().contains(QString::fromStdString(token.substr(0, 6))));
    // With the check above, this shows that the dialog displays the first 6 characters of the
    // token and no more. The full token appears only in the link.
    EXPECT_FALSE(dialog.tokenLine()->text().contains(QString::fromStdString(token.substr(0, 7))));
    // The page address is followed by the API address, percent-encoded so that its colon and
    // slashes cannot be mixed up with the link's own, and then by company and token joined with a
    // dot.
    EXPECT_EQ(dialog.linkLabel()->text().toStdString(), "https://p/?api=https%3A%2F%2Fs%2Fapi&t=acme." + token);
    dialog.copyLink();
    EXPECT_EQ(QApplication::clipboard()->text(), dialog.linkLabel()->text());
    grab(dialog, "portal-dialog-ar");
    dialog.renewToken();
    EXPECT_NE(dialog.values().token, token);
}

// Hour and minute are read separately, each with its own fallback: 16 for the hour, 0 for the
// minute. So "xx:30" starts at 16:30 and "10:yy" at 10:00, and an empty field gives 16:00.
TEST(TimeTextFieldWidget, PickerStartsAtTheTypedTimeOrSixteen) {
    EXPECT_EQ(TimeTextField::pickerStart("09:30"), QTime(9, 30));
    EXPECT_EQ(TimeTextField::pickerStart("xx:30"), QTime(16, 30));
    EXPECT_EQ(TimeTextField::pickerStart("10:yy"), QTime(10, 0));
    EXPECT_EQ(TimeTextField::pickerStart(""), QTime(16, 0));
    QString typed;
    TimeTextField field("من", QStringLiteral("16:00"), [&typed](QString t) { typed = t; });
    EXPECT_EQ(field.lineEdit()->placeholderText(), QStringLiteral("HH:mm"));
    QTest::keyClicks(field.lineEdit(), "5");
    // The key lands after the initial text, and the callback gets it raw. Typing is neither
    // corrected nor blocked, so whoever receives the text must be ready for something that is not
    // a time.
    EXPECT_EQ(typed, QStringLiteral("16:005"));
}

TEST_F(ClinicSetupScreenTest, TheSmsDialogTestsWithItsValuesAndLogsKindTest) {
    testing::TempFolder folder;
    testing::FakeSmsGateway fake(folder.path());
    // Must be saved before the dialog's state is built, because the state starts from a snapshot
    // of the settings.
    saveSetting(store_, "sms.url", fake.url("/send"));
    SmsSender sender{.gateway = gateway_, .transport = {}, .providerKey = [] { return std::string("test-key"); }};
    // The fake provider uses its own certificate, so the transport is told which authority file to
    // accept.
    sender.transport.caFile = fake.caFile();
    auto state = std::make_shared<SmsSettingsState>(*store_.snapshot(), sender, 1);
    SmsSettingsDialog dialog(state);
    EXPECT_EQ(dialog.field("sms.method")->text(), QStringLiteral("POST"));
    EXPECT_TRUE(dialog.field("sms.reminder_template")->text().contains(QStringLiteral("\n")));
    EXPECT_EQ(dialog.keyField()->echoMode(), QLineEdit::Password);
    // Typed into the dialog and not saved. The request body checked further down follows this
    // template, so the test message uses the values on screen.
    dialog.field("sms.body")->setText(QStringLiteral("{\"to\":\"{to}\",\"m\":\"{msg}\"}"));
    dialog.testNumberField()->setText(QStringLiteral("0501234567"));
    fake.script({{200, "ok"}});
    // Empty until the callback has run, which keeps "no answer yet" apart from "answered, but not
    // sent".
    std::optional<bool> sent;
    dialog.sendTest([&sent](bool s) { sent = s; });
    QTRY_VERIFY_WITH_TIMEOUT(sent.has_value(), 60000);
    EXPECT_TRUE(*sent);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT kind FROM sms_log")->toText(), "test");
    // A refused answer: the red toast names the log, never the key the request carried.
    dialog.field("sms.auth_header")->setText(QStringLiteral("Authorization: Bearer {key}"));
    fake.script({{401, "bad key test-key"}});
    // Without the reset the wait below would succeed at once on the first test's answer.
    sent.reset();
    dialog.sendTest([&sent](bool s) { sent = s; });
    QTRY_VERIFY_WITH_TIMEOUT(sent.has_value(), 60000);
    EXPECT_FALSE(*sent);
    // The request does carry the real key in place of the placeholder; only what is shown and
    // logged hides it.
    EXPECT_EQ(fake.requests().at(1).header("Authorization"), "Bearer test-key");
    std::vector<std::string> toasts;
    // Steps through the queued messages until none is current, collecting both sends' toasts in
    // order.
    for (MessageArea* area = MessageArea::of(&dialog); const ToastMessage* toast = area->current(); area->advance())
        toasts.push_back(toast->text);
    EXPECT_EQ(toasts, (std::vector<std::string>{"أُرسلت", "لم تُرسل — راجع سجل الرسائل"}));
    // The second send is the second row of the log. The provider's answer repeated the key, and
    // the stored response has a mask in its place.
    EXPECT_EQ(queryScalar(file_.db(), "SELECT response FROM sms_log WHERE id = 2")->toText(), "401 bad key (قيمة محمية)");
    // Leaves just the first send's row, so the log dialog opened later has one row to show.
    file_.db().execute("DELETE FROM sms_log WHERE id > 1");
    // The local number went out in international form, its leading 0 replaced by 966, and the
    // trial message filled the other placeholder.
    EXPECT_EQ(fake.requests().at(0).body, "{\"to\":\"966501234567\",\"m\":\"رسالة تجريبية من البرنامج\"}");
    // A pending row carries the red mark.
    SmsLogRow pending;
    pending.status = "pending";
    SmsLogRow sentRow;
    sentRow.status = "sent";
    // One row of each status, so exactly one of each mark is expected. The rows are made by hand
    // and need no database.
    SmsLogDialog marks({pending, sentRow});
    EXPECT_EQ(marks.findChildren<QLabel*>(QStringLiteral("failedMark")).size(), 1);
    EXPECT_EQ(marks.findChildren<QLabel*>(QStringLiteral("sentMark")).size(), 1);
    SmsLogDialog none({});
    EXPECT_EQ(none.rowCount(), 0);
    grab(dialog, "sms-settings-ar");
    setUiLanguage("en");
    QApplication::setLayoutDirection(Qt::LeftToRight);
    SmsSettingsDialog english(state);
    grab(english, "sms-settings-en");
    SmsLogDialog log(state->recentLog());
    EXPECT_EQ(log.rowCount(), 1);
    grab(log, "sms-log-en");
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
