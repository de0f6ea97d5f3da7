// The web leads screen over a real company file: it opens on the basis its opener passes and on today, lists
// and counts the day's leads, offers the follow-up only to holders of clinic.leads and never on a booked
// lead, and a follow-up saves through the store and reloads; the menu's name builds it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <filesystem>

#include "core/errors/errors.h"
#include "core/files/xlsx_reader.h"
#include "crm/leads/lead_export.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"
#include "core/files/file_io.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "crm/testing/fake_lead_feed.h"
#include "crm/screens/lead_details_dialog.h"
#include "crm/screens/web_leads_screen.h"
#include "crm/store/crm_store.h"
#include "crm/tasks/crm_dialog_states.h"
#include "database/gateway/data_gateway.h"
#include "crm/testing/crm_fixture.h"
#include "ui/testing/gtest_qt_waits.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Drives the web leads screen, its dialogs and the follow-up functions over a company file. The
// screen's ask hooks are replaced by lambdas that hand back ready answers, so an action runs
// without a window waiting for the user. Loading and saving end later than the call that starts
// them, so a test first waits for the opening load, then sets a signal spy, calls the action and
// waits on the spy before it reads the leads table or the screen. shootWebLeads saves a picture
// when TESVAR_SHOT_DIR is set and does nothing otherwise.
void shootWebLeads(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// A screen with nothing running may have sent its signal already, and waiting for another would
// use up the 30 seconds, so running() is asked first. The result is false when a load does not end
// in time.
bool waitForWebLeads(WebLeadsScreen& screen) {
    QSignalSpy spy(&screen, &WebLeadsScreen::reloaded);
    return screen.running() == 0 || spy.wait(30000);
}

// "booked" is not among the follow-up's statuses: a lead becomes booked through the booking
// dialog. The basis arrives as text, and a value outside the three known ones, the empty text
// included, falls back to "received", so free text never goes on as a basis.
TEST(WebLeadsRules, DialogDefaultsStatusesAndBasis) {
    EXPECT_EQ(webLeadFollowUpStatuses(),
              (std::vector<std::string>{"new", "contacted", "no_answer", "not_interested", "duplicate"}));
    for (const auto& [given, basis] : std::vector<std::pair<std::string, std::string>>{
             {"received", "received"}, {"preferred", "preferred"}, {"follow_up", "follow_up"}, {"", "received"},
             {"x' OR 1=1", "received"}})
        EXPECT_EQ(webLeadsBasisFromArgument(given), basis);
}

TEST(WebLeadsScreenView, ListsTheDayAndFollowsALeadUp) {
    CrmCompany company;  // today is 2025-06-15
    const auto sara = company.addLead({.name = "سارة", .mobile = "0551111111", .receivedAt = "2025-06-15T09:00:00"});
    company.addLead({.name = "هند", .mobile = "0552222222", .receivedAt = "2025-06-15T10:00:00", .status = "booked",
                     .stage = "booked"});
    // A name that begins like a spreadsheet formula must be listed as an ordinary lead.
    company.addLead({.name = "=HYPERLINK(\"x\")", .mobile = "0553333333", .receivedAt = "2025-06-15T11:00:00"});
    company.addLead({.name = "أمس", .mobile = "0554444444", .receivedAt = "2025-06-14T11:00:00"});

    WebLeadsScreen screen(company.crmContext(), "received");
    ASSERT_TRUE(waitForWebLeads(screen));
    EXPECT_EQ(screen.filter().from, "2025-06-15");
    // Four leads were added and three are listed, because the one of 2025-06-14 lies before the
    // day the filter opens on.
    ASSERT_EQ(screen.leads().size(), 3U);
    ASSERT_TRUE(screen.counts());
    EXPECT_EQ(screen.counts()->receivedToday, 3);
    // Every lead but the booked one has its follow-up button.
    EXPECT_EQ(screen.findChildren<QPushButton*>(QStringLiteral("followUpLead")).size(), 2);
    screen.resize(1100, 640);
    shootWebLeads(screen, "web-leads-ar");

    // The position is looked up by id, so the test does not depend on the order of the list. The
    // assertion on the size comes first, as an empty list would be read out of bounds here.
    std::size_t index = 0;
    while (screen.leads()[index].id() != sara) ++index;
    std::string asked;
    // Stands in for the dialog: it notes the status the dialog would start on, then answers with
    // another one, so the two cannot be confused in the checks.
    screen.askFollowUp = [&asked](QWidget*, const Lead& lead) -> std::optional<WebLeadFollowUp> {
        asked = webLeadFollowUpDefaults(lead).status;
        return WebLeadFollowUp{.status = "no_answer", .followUpDate = "2025-06-17", .staffNote = "اتصل مرتين"};
    };
    // The spy exists before followUp() runs, so it cannot miss the reload that the saving starts.
    QSignalSpy reloaded(&screen, &WebLeadsScreen::reloaded);
    screen.followUp(index);
    ASSERT_TRUE(reloaded.wait(30000));
    EXPECT_EQ(asked, "contacted");  // a new lead's dialog starts on "contacted"
    const Row row = company.lead(sara);
    EXPECT_EQ(row.text("status"), "no_answer");
    // The answer gives a status and no stage; the stage is set along with the status when the
    // follow-up is saved.
    EXPECT_EQ(row.text("stage"), "contacted");
    EXPECT_EQ(row.text("follow_up_date"), "2025-06-17");
    EXPECT_EQ(row.text("staff_note"), "اتصل مرتين");
}

TEST(WebLeadsScreenView, WithoutTheRightNothingIsOffered) {
    CrmCompany company;
    const auto id = company.addLead({.name = "سارة", .receivedAt = "2025-06-15T09:00:00"});
    // "crm.view" lets the screen open and list leads but does not allow a follow-up.
    WebLeadsScreen screen(company.crmContext(std::set<std::string>{"crm.view"}), "preferred");
    ASSERT_TRUE(waitForWebLeads(screen));
    EXPECT_EQ(screen.filter().basis, "preferred");
    // The lead was given a registration time and no preferred date, so the filter is replaced by
    // one that finds it. The absence of the button proves something only while a lead is listed.
    screen.setFilter({.from = "2025-06-15", .to = "2025-06-15"});
    ASSERT_TRUE(waitForWebLeads(screen));
    ASSERT_EQ(screen.leads().size(), 1U);
    EXPECT_TRUE(screen.findChildren<QPushButton*>(QStringLiteral("followUpLead")).isEmpty());
    bool asked = false;
    // The hook would answer if it were asked, so an untouched status shows that followUp() stops
    // before asking. Hiding the button alone would not stop a direct call.
    screen.askFollowUp = [&asked](QWidget*, const Lead&) -> std::optional<WebLeadFollowUp> {
        asked = true;
        return WebLeadFollowUp{.status = "duplicate"};
    };
    screen.followUp(0);
    EXPECT_FALSE(asked);
    EXPECT_EQ(company.lead(id).text("status"), "new");
}

TEST(WebLeadsScreenView, TheFollowUpDialogRefusesABadDate) {
    CrmCompany company;
    const auto id = company.addLead({.name = "سارة", .receivedAt = "2025-06-15T09:00:00", .status = "no_answer",
                                     .stage = "contacted"});
    const Lead lead{company.lead(id)};
    WebLeadFollowUpDialog dialog(lead);
    // A lead that was already followed up opens on its own status; a new one opens on "contacted",
    // as the earlier test shows.
    EXPECT_EQ(dialog.statusBox()->currentData().toString().toStdString(), "no_answer");
    // Month 13 and day 40 make no date, so value() is empty and there is nothing to save.
    dialog.dateField()->setText(QStringLiteral("2025-13-40"));
    EXPECT_FALSE(dialog.value());
    // A blank date is accepted and means that no follow-up date is set, unlike the malformed one
    // above. The note is trimmed.
    dialog.dateField()->setText(QStringLiteral("  "));
    dialog.noteField()->setText(QStringLiteral("  ملاحظة "));
    const auto value = dialog.value();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->followUpDate, std::nullopt);
    EXPECT_EQ(value->staffNote, "ملاحظة");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A company together with a local lead feed and the means to build a LeadStore that reads it. The
// order of the members matters, since they are initialised in that order: the feed uses the
// folder's path and the vault uses the secrets. The factory captures this, so the object has to
// stay where it was built.
struct WebLeadsWithFeed {
    ::tesvar::testing::TempFolder folder;
    ::tesvar::testing::FakeLeadFeed feed{folder.path(), "t0ken-of-the-sheet"};
    CrmCompany company;
    MemorySecretStore secrets;
    SettingsVault vault{"CRMDEVICE1CRMDEVICE1", secrets};
    // A store is built anew for the context it is given, so one feed serves users with different
    // rights. It trusts the feed's own certificate file, which the encrypted connection needs.
    LeadStoreFactory factory = [this](const CrmContext& context) {
        return LeadStore(context, vault, std::make_shared<testing::LoopbackOnlyClient>(), {.caFile = feed.caFile()});
    };
    std::int64_t leads() { return queryInt(company.db(), "SELECT COUNT(*) FROM leads"); }
};

TEST(WebLeadsScreenActions, HandEnteredLeadsFollowTheEntryRules) {
    WebLeadsWithFeed f;
    WebLeadsScreen screen(f.company.crmContext(), "received");
    screen.leadStoreFor = f.factory;
    ASSERT_TRUE(waitForWebLeads(screen));
    struct Case {
        const char* why;
        ManualLeadEntry entry;
        std::int64_t leadsAfter;
    };
    // The cases share one company, so leadsAfter is a running total. A short mobile, a name of
    // blanks and a repeat of the same person and service on the same day add nothing. Another
    // service adds the second row.
    const std::vector<Case> cases{
        {"stored", {.name = "  سارة ", .mobile = "0551234567", .service = "تنظيف", .preferredDate = "2025-06-20"}, 1},
        {"seven digits", {.name = "منى", .mobile = "0551234"}, 1},
        {"no name", {.name = "   ", .mobile = "0559876543"}, 1},
        {"same day and service", {.name = "سارة", .mobile = "0551234567", .service = "تنظيف"}, 1},
        {"another service", {.name = "سارة", .mobile = "0551234567", .service = "تقويم"}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        screen.askNewLead = [&c](QWidget*) { return std::optional<ManualLeadEntry>(c.entry); };
        // A new spy for each case, and the wait below succeeds for refused entries too: the screen
        // reloads whether or not a lead was stored.
        QSignalSpy reloaded(&screen, &WebLeadsScreen::reloaded);
        screen.addLead();
        ASSERT_TRUE(reloaded.wait(30000));
        EXPECT_EQ(f.leads(), c.leadsAfter);
    }
    const Rows rows = f.company.db().query("SELECT * FROM leads ORDER BY id");
    // The blanks typed around the name are gone, and the row is marked as entered by hand.
    EXPECT_EQ(rows[0].text("name"), "سارة");
    EXPECT_EQ(rows[0].text("origin"), "manual");
    EXPECT_EQ(rows[0].text("preferred_date"), "2025-06-20");
    EXPECT_EQ(rows[1].text("status"), "duplicate");  // the first is still open
    EXPECT_EQ(screen.leads().size(), 2U);
}

TEST(WebLeadsScreenActions, PullAndAddNeedTheRight) {
    WebLeadsWithFeed f;
    WebLeadsScreen screen(f.company.crmContext(std::set<std::string>{"crm.view"}), "received");
    screen.leadStoreFor = f.factory;
    ASSERT_TRUE(waitForWebLeads(screen));
    bool asked = false;
    screen.askNewLead = [&asked](QWidget*) {
        asked = true;
        return std::optional<ManualLeadEntry>(ManualLeadEntry{.name = "سارة", .mobile = "0551234567"});
    };
    screen.addLead();
    screen.pullNow();
    EXPECT_FALSE(asked);
    // Read straight after the call, with no waiting, so it shows that pullNow() started no work
    // for this user.
    EXPECT_EQ(screen.running(), 0);
    // isVisibleTo() asks whether the button would appear if the screen were shown. The screen is
    // not shown here, so isVisible() would be false for a permitted user as well.
    EXPECT_FALSE(screen.findChild<QPushButton*>(QStringLiteral("addWebLead"))->isVisibleTo(&screen));
    // The store refuses too, whoever calls it.
    LeadStore store = f.factory(f.company.crmContext(std::set<std::string>{"crm.view"}));
    EXPECT_THROW(addManualWebLead(store, f.company.crmContext(std::set<std::string>{"crm.view"}),
                                  {.name = "سارة", .mobile = "0551234567"}),
                 BusinessRuleError);
    EXPECT_EQ(f.leads(), 0);
}

TEST(WebLeadsScreenActions, PullingBringsTheSheetsNewRows) {
    WebLeadsWithFeed f;
    // The link has to be saved before a pull, with the same token the feed was built with.
    f.factory(f.company.crmContext()).saveLeadSheetLink(f.feed.url(), "t0ken-of-the-sheet", 15);
    f.feed.generateRows(3);
    WebLeadsScreen screen(f.company.crmContext(), "received");
    screen.leadStoreFor = f.factory;
    ASSERT_TRUE(waitForWebLeads(screen));
    // The sheet has the same three rows at both pulls. The first stores them and the second must
    // recognise them, so the total stays 3 and does not become 6.
    for (const std::int64_t expected : {3, 3}) {
        QSignalSpy reloaded(&screen, &WebLeadsScreen::reloaded);
        screen.pullNow();
        ASSERT_TRUE(reloaded.wait(30000));
        EXPECT_EQ(f.leads(), expected);
    }
    // Zero has a sentence of its own instead of a count.
    EXPECT_EQ(webLeadsPulledText(0), "لا جديد في الجدول");
    EXPECT_EQ(webLeadsPulledText(3), "جُلب 3 مسجل جديد");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A file whose rows carry dates that are no Gregorian date: the good row is taken, and the screen tells each
// refused row with its line and reason in an error bar.
TEST(WebLeadsScreenActions, AFileImportTellsTheRefusedRowsWithTheirReasons) {
    WebLeadsWithFeed f;
    const std::filesystem::path path = f.folder.path() / "leads.csv";
    writeFileAtomically(path, "الاسم,رقم الجوال,تاريخ التسجيل\nسارة,0551111111,2025-06-14 09:00\n"
                              "فهد,0552222222,1446-09-01\nهند,0553333333,أمس\n");
    WebLeadsScreen screen(f.company.crmContext(), "received");
    screen.leadStoreFor = f.factory;
    screen.resize(1100, 700);
    screen.show();
    ASSERT_TRUE(waitForWebLeads(screen));
    screen.askImportPath = [&path](QWidget*) { return path.string(); };
    QSignalSpy reloaded(&screen, &WebLeadsScreen::reloaded);
    screen.importFile();
    ASSERT_TRUE(reloaded.wait(30000));
    // Refused rows do not hold back the good one; the import stores what it can.
    EXPECT_EQ(f.leads(), 1);
    const ToastMessage* toast = MessageArea::of(&screen)->current();
    // Ends the test when no bar is shown, as the lines below read through the pointer.
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->error);
    // The bar isolates the Latin runs of its text for the right-to-left line; the parts are looked for apart.
    for (const char* part : {"رُفض سطران:\nالسطر 3: تاريخ التسجيل «", "1446-09-01", "» تاريخ هجري",
                             "السطر 4: تاريخ التسجيل «أمس» ليس تاريخاً"})
        EXPECT_NE(toast->text.find(part), std::string::npos) << part << "\n" << toast->text;
    shootWebLeads(screen, "web-leads-refused-rows");
}

TEST(WebLeadsScreenActions, AnExportStaysTextIsPrivateAndImportsBackAsDuplicates) {
    WebLeadsWithFeed f;
    // One name would run as a formula in a spreadsheet and the other would turn into the number
    // 1500; both must come back from the file as typed.
    f.company.addLead({.name = "=HYPERLINK(\"https://x.example\",\"y\")", .mobile = "0551111111",
                       .receivedAt = "2025-06-15T09:00:00"});
    f.company.addLead({.name = "1,500", .mobile = "0552222222", .receivedAt = "2025-06-15T10:00:00"});
    WebLeadsScreen screen(f.company.crmContext(), "received");
    screen.leadStoreFor = f.factory;
    ASSERT_TRUE(waitForWebLeads(screen));
    ASSERT_EQ(screen.leads().size(), 2U);

    const std::filesystem::path path = f.folder.path() / "leads.xlsx";
    screen.askExportPath = [&path](QWidget*) { return path.string(); };
    QSignalSpy exported(&screen, &WebLeadsScreen::exported);
    screen.exportList();
    ASSERT_TRUE(exported.wait(30000));
    // The signal carries whether the export succeeded, so waiting for it is not enough: a failed
    // export could send it too.
    ASSERT_TRUE(exported.front().front().toBool());
    // The list holds people's names and mobiles, so the file may be read and written by its owner
    // alone. The mask keeps the permission bits and leaves out the special ones.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const SpreadsheetRows rows = readSpreadsheetRows(path);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0], webLeadExportHeaders());
    // The header comes first and the latest lead next, so the lead of 10:00 is row 1 and that of
    // 09:00 is row 2. The stored time is written with a blank in place of its T.
    EXPECT_EQ(rows[1][1], "1,500");
    EXPECT_EQ(rows[2][1], "=HYPERLINK(\"https://x.example\",\"y\")");
    EXPECT_EQ(rows[2][0], "2025-06-15 09:00:00");
    // The file is read back as texts, which would hide a cell stored as a number. The workbook is
    // therefore built again in memory, where the type of a cell can be asked; row 1 is the name
    // that looks like a number.
    const ExcelWorkbook book = webLeadsWorkbook(screen.leads(), false);
    for (const ExcelCell& cell : book.sheets().front().rows[1]) EXPECT_FALSE(cell.isNumber) << cell.text;

    screen.askImportPath = [&path](QWidget*) { return path.string(); };
    QSignalSpy reloaded(&screen, &WebLeadsScreen::reloaded);
    screen.importFile();
    ASSERT_TRUE(reloaded.wait(30000));
    EXPECT_EQ(f.leads(), 2);  // every row was registered that day already
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(WebLeadsScreenActions, TheSheetLinkNeedsSetupKeepsItsTokenAndTellsItsMinutes) {
    // Blanks are trimmed, and text that is no whole number gives 15. A typed 0 is a valid answer
    // and must not be replaced by that default.
    for (const auto& [typed, minutes] : std::vector<std::pair<std::string, int>>{
             {" 30 ", 30}, {"abc", 15}, {"", 15}, {"0", 0}, {"2.5", 15}})
        EXPECT_EQ(sheetLinkMinutes(typed), minutes) << typed;

    WebLeadsWithFeed f;
    {
        // The right to work on leads does not include setting up the sheet. The clerk's screen has
        // its own block, so it is gone before the next screen opens on the same company.
        WebLeadsScreen clerk(f.company.crmContext(std::set<std::string>{"clinic.leads"}), "received");
        clerk.leadStoreFor = f.factory;
        ASSERT_TRUE(waitForWebLeads(clerk));
        bool asked = false;
        // The hook holds a complete entry, so reaching it would go on to save a link; asked shows
        // that it was not reached.
        clerk.askSheetLink = [&asked](QWidget*, const std::string&, bool, const std::string&) {
            asked = true;
            return std::optional<SheetLinkEntry>(SheetLinkEntry{"https://127.0.0.1:1/exec", "t", "5"});
        };
        clerk.editSheetLink();
        EXPECT_FALSE(asked);
        EXPECT_FALSE(clerk.findChild<QPushButton*>(QStringLiteral("linkWebLeadsSheet"))->isVisibleTo(&clerk));
    }

    WebLeadsScreen screen(f.company.crmContext(), "received");
    screen.leadStoreFor = f.factory;
    ASSERT_TRUE(waitForWebLeads(screen));
    std::vector<int> told;
    // Gets the minutes as a number, after the typed text has been read.
    screen.onSheetLinkSaved = [&told](const SheetLinkEntry&, int m) { told.push_back(m); };
    // The first entry has blanks around its address and token, which must not be stored with them.
    // The second leaves the token empty and sets the minutes to 0, and both saves have to succeed.
    for (const SheetLinkEntry& entry : {SheetLinkEntry{" " + f.feed.url() + " ", " t0ken-of-the-sheet ", "7"},
                                        SheetLinkEntry{f.feed.url(), "", "0"}}) {
        screen.askSheetLink = [&entry](QWidget*, const std::string&, bool, const std::string&) {
            return std::optional<SheetLinkEntry>(entry);
        };
        QSignalSpy saved(&screen, &WebLeadsScreen::sheetLinkSaved);
        screen.editSheetLink();
        ASSERT_TRUE(saved.wait(30000));
        EXPECT_TRUE(saved.front().front().toBool());
    }
    EXPECT_EQ(told, (std::vector<int>{7, 0}));
    // The empty token of the second save kept the first one: the pull still reads the sheet.
    f.feed.generateRows(2);
    LeadStore store = f.factory(f.company.crmContext());
    // Pulled through a new store, so the link and token come from what was saved and not from the
    // screen.
    EXPECT_EQ(pullWebLeadsNow(store, f.company.crmContext()), 2);

    // An untouched dialog gives an empty token, which a save takes as keeping the present one, so
    // the field need not show a stored token. Empty minutes are offered as 15.
    WebLeadSheetLinkDialog dialog("https://a.example/exec", true, "", nullptr);
    EXPECT_EQ(dialog.value().token, "");
    EXPECT_EQ(dialog.value().minutes, "15");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(WebLeadsScreenActions, BookingFromTheListUsesTheOneLeadBooking) {
    CrmCompany company;  // today is 2025-06-15
    std::vector<std::tuple<int, std::string, std::string>> periods;
    // The hours are given for all seven days, so the test does not depend on the weekday of its
    // date. An hour in steps of 20 minutes gives 11:00, 11:20 and 11:40, all later than the clock,
    // so none is left out as past.
    for (int day = 1; day <= 7; ++day) periods.emplace_back(day, "11:00", "12:00");  // the clock reads 10:30
    company.addDoctor({.slotMinutes = 20, .periods = periods});
    const auto sara = company.addLead({.name = "سارة", .mobile = "0551111111", .receivedAt = "2025-06-15T09:00:00"});
    company.db().execute("UPDATE leads SET preferred_date = '2025-06-10' WHERE id = ?", {sara});

    WebLeadsScreen screen(company.crmContext(), "received");
    ASSERT_TRUE(waitForWebLeads(screen));
    ASSERT_EQ(screen.findChildren<QPushButton*>(QStringLiteral("bookLead")).size(), 1);
    // The real dialog: a past preferred date opens on today, with the doctor's three free times.
    {
        // Without doctors there is nobody to book with, so the dialog must open without offering a
        // time.
        LeadBookingDialog dialog(company.crmContext(), screen.leads().front(),
                                 std::vector<Doctor>{}, nullptr);
        EXPECT_TRUE(dialog.findChildren<QPushButton*>(QStringLiteral("leadSlot")).isEmpty());
    }
    // The real dialog is built inside the hook with the doctors the screen hands over, so the
    // whole way from the list to the appointment is tested except the opening of the window.
    screen.askBooking = [&company](QWidget*, const Lead& lead, std::vector<Doctor> doctors) -> std::optional<LeadBooking> {
        LeadBookingDialog dialog(company.crmContext(), lead, std::move(doctors), nullptr);
        const auto times = dialog.findChildren<QPushButton*>(QStringLiteral("leadSlot"));
        EXPECT_EQ(times.size(), 3);
        // A failed EXPECT does not stop the lambda, so this keeps the next line from reading
        // beyond the list.
        if (times.size() < 2) return std::nullopt;
        // The second time is 11:20, the start the appointment must have further down. Taking the
        // first would not show whether the click was followed.
        times[1]->click();
        return dialog.chosen();
    };
    QSignalSpy reloaded(&screen, &WebLeadsScreen::reloaded);
    screen.bookLead(0);
    ASSERT_TRUE(reloaded.wait(30000));
    const Row lead = company.lead(sara);
    EXPECT_EQ(lead.text("status"), "booked");
    // The lead's row points to its appointment, so this also shows that the two were linked.
    const Row appointment = company.db().query("SELECT * FROM appointments WHERE id = ?", {lead["appointment_id"]}).front();
    EXPECT_EQ(appointment.text("appt_date"), "2025-06-15");
    EXPECT_EQ(appointment.text("start_time"), "11:20");
    ASSERT_EQ(screen.leads().size(), 1U);
    EXPECT_FALSE(screen.mayBook(screen.leads().front()));  // a booked lead offers neither booking nor follow-up
    EXPECT_FALSE(screen.mayFollowUp(screen.leads().front()));
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A lead typed in by hand belongs to the module the user picks among those that are on («القسم», shown with
// two or more), so a sales lead is offered «تحويل إلى عميل»; with one module on it is that module's lead. The
// preferred date is read as the program reads any date and stored "yyyy-MM-dd", and the placeholder's example
// keeps its order inside the Arabic words.
TEST(NewWebLeadDialogWidget, TheLeadBelongsToTheChosenModuleAndTakesEitherDateOrder) {
    // The box follows the order of the list passed in, so index 1 is "sales". isHidden() tells
    // whether the box was hidden on purpose; it works before the dialog is shown, when isVisible()
    // would still be false.
    NewWebLeadDialog both({"clinic", "sales"});
    EXPECT_FALSE(both.moduleBox()->isHidden());
    ASSERT_EQ(both.moduleBox()->count(), 2);
    both.moduleBox()->setCurrentIndex(1);
    // Fields are reached by position: 0 is the name, 1 the mobile and 5 the preferred date.
    both.field(0)->setText(QStringLiteral("سارة"));
    both.field(1)->setText(QStringLiteral("0551234567"));
    both.field(5)->setText(QStringLiteral("31-12-2026"));
    auto value = both.value();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->module, "sales");
    EXPECT_EQ(value->preferredDate, "2026-12-31");
    both.show();
    shootWebLeads(both, "new-lead-dialog");
    // 30 February has the right form but does not exist, so value() is empty and the entry is not
    // handed over with the date quietly dropped.
    both.field(5)->setText(QStringLiteral("2026-02-30"));
    EXPECT_FALSE(both.value());
    EXPECT_NE(both.field(5)->placeholderText().toStdString().find("2026-12-31\u2069"), std::string::npos)
        << both.field(5)->placeholderText().toStdString();

    NewWebLeadDialog salesOnly({"sales"});
    EXPECT_TRUE(salesOnly.moduleBox()->isHidden());
    salesOnly.field(0)->setText(QStringLiteral("سارة"));
    EXPECT_EQ(salesOnly.value()->module, "sales");
    // No name was typed, yet value() holds an entry: the dialog turns down a bad date but not a
    // missing name, which is refused later when the lead is added.
    EXPECT_EQ(NewWebLeadDialog().value()->module, "clinic") << "none on: a clinic lead, as before";
}

TEST(WebLeadsScreenActions, AHandTypedSalesLeadIsOfferedTheConversion) {
    WebLeadsWithFeed f;
    WebLeadsScreen screen(f.company.crmContext(), "received");
    screen.leadStoreFor = f.factory;
    ASSERT_TRUE(waitForWebLeads(screen));
    screen.askNewLead = [](QWidget*) {
        // The module travels with the entry from the dialog to the stored row, and the conversion
        // offered below depends on it.
        return std::optional<ManualLeadEntry>(ManualLeadEntry{.name = "سارة", .mobile = "0551234567", .module = "sales"});
    };
    QSignalSpy reloaded(&screen, &WebLeadsScreen::reloaded);
    screen.addLead();
    ASSERT_TRUE(reloaded.wait(30000));
    const Rows rows = f.company.db().query("SELECT id, module FROM leads");
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows.front().text("module"), "sales");
    LeadDetailsDialog details(f.company.crmContext(), rows.front().integer("id"), [] {});
    // The details dialog loads its lead after it is built. This runs the event loop until the load
    // ends; asked sooner, offersConversion() would have no lead to judge by.
    QTRY_VERIFY_WITH_TIMEOUT(details.running() == 0, 30000);
    EXPECT_TRUE(details.offersConversion());
}

// «متابعة» with a date makes a follow-up task of the lead, shown in «مهام المتابعة»; saved again for the same
// date it stays one task, a new date is a new task, and a follow-up without a date makes none.
TEST(WebLeadsFollowUp, AFollowUpDateIsAFollowUpTaskOnce) {
    CrmCompany company;
    const auto sara = company.addLead({.name = "سارة", .mobile = "0551111111", .receivedAt = "2025-06-15T09:00:00"});
    const CrmContext context = company.crmContext();
    // Writes each task as one line of its fields in the order of creation, so one comparison shows
    // a missing, extra or changed task.
    const auto tasks = [&] {
        std::string out;
        for (const Row& r : company.db().query("SELECT kind, title, due_date, lead_id, note, status FROM crm_tasks ORDER BY id"))
            out += r.text("kind") + "|" + r.text("title") + "|" + r.text("due_date") + "|" + r.text("lead_id") + "|" + r.text("note") +
                   "|" + r.text("status") + "\n";
        return out;
    };
    saveWebLeadFollowUp(context, sara, {.status = "contacted"});
    EXPECT_EQ(tasks(), "");
    saveWebLeadFollowUp(context, sara, {.status = "no_answer", .followUpDate = "2025-06-17", .staffNote = "اتصل مرتين"});
    // Identical to the line before it: the lead and the date already have their task, so the
    // listing below must still have a single line.
    saveWebLeadFollowUp(context, sara, {.status = "no_answer", .followUpDate = "2025-06-17", .staffNote = "اتصل مرتين"});
    const std::string first = "lead|متابعة سارة|2025-06-17|" + std::to_string(sara) + "|اتصل مرتين|open\n";
    EXPECT_EQ(tasks(), first);
    saveWebLeadFollowUp(context, sara, {.status = "contacted", .followUpDate = "2025-06-20"});
    // The earlier task stays open with its note, and the new one has an empty note because this
    // follow-up gave none.
    EXPECT_EQ(tasks(), first + "lead|متابعة سارة|2025-06-20|" + std::to_string(sara) + "||open\n");
    CrmTaskFilter open;
    open.status = "open";
    // Read through the listing of the tasks screen this time and not by SQL, so the tasks are
    // known to appear there as well.
    EXPECT_EQ(CrmDialogActions::listTasks(context, open).size(), 2U);
}

// A customer's tasks include those of the lead linked to him (a follow-up made before the link), as his
// contacts do; another customer's list does not take them, nor does a guest's of the same id.
TEST(WebLeadsFollowUp, ALinkedLeadsTasksAreTheCustomersToo) {
    CrmCompany company;
    const auto customer = company.addContactPartner("سارة", "0551111111");
    const auto other = company.addContactPartner("آخر", "0552222222");
    const auto sara = company.addLead({.name = "سارة", .mobile = "0551111111", .receivedAt = "2025-06-15T09:00:00"});
    saveWebLeadFollowUp(company.crmContext(), sara, {.status = "contacted", .followUpDate = "2025-06-17"});
    // Written after the follow-up was saved, so the task was made when the lead had no customer.
    // The customer's list has to reach it through the lead.
    company.db().execute("UPDATE leads SET partner_id = ? WHERE id = ?", {customer, sara});
    const auto titles = [&](const std::string& kind, std::int64_t id) {
        std::vector<std::string> out;
        for (const CrmTask& t : CrmStore(company.crmContext()).listCrmTasks({.contactType = kind, .contactId = id})) out.push_back(t.title());
        return out;
    };
    EXPECT_EQ(titles("customer", customer), std::vector<std::string>{"متابعة سارة"});
    EXPECT_TRUE(titles("customer", other).empty());
    // The same number under another kind of contact must find nothing, so the kind has to be
    // compared along with the id.
    EXPECT_TRUE(titles("guest", customer).empty());
}

// «مهمة جديدة» of the tasks screen may name an open lead or a customer.
TEST(WebLeadsFollowUp, ANewTaskNamesALeadOrACustomer) {
    CrmCompany company;
    const auto sara = company.addLead({.name = "سارة", .mobile = "0551111111", .receivedAt = "2025-06-15T09:00:00"});
    // A lost lead needs no further work, so it must be missing from the choices below.
    company.addLead({.name = "مفقودة", .mobile = "0552222222", .receivedAt = "2025-06-15T09:00:00", .status = "not_interested",
                     .stage = "lost"});
    const auto customer = company.addContactPartner("شركة النور", "0553333333");
    const auto choices = CrmDialogActions::taskTargetChoices(company.crmContext());
    std::vector<std::string> shown;
    for (const auto& [code, label] : choices) shown.push_back(code + " " + label);
    // The code joins the kind and the id with a colon, and open leads come before customers.
    // applyTaskTarget() takes this code apart again.
    EXPECT_EQ(shown, (std::vector<std::string>{"lead:" + std::to_string(sara) + " محتمل — سارة",
                                               "customer:" + std::to_string(customer) + " عميل — شركة النور"}));
    NewCrmTask task;
    // A lead fills leadId, while a customer fills the pair contactType and contactId.
    CrmDialogActions::applyTaskTarget("lead:" + std::to_string(sara), task);
    EXPECT_EQ(task.leadId, sara);
    NewCrmTask toCustomer;
    CrmDialogActions::applyTaskTarget("customer:" + std::to_string(customer), toCustomer);
    EXPECT_EQ(toCustomer.contactType, "customer");
    EXPECT_EQ(toCustomer.contactId, customer);
    NewCrmTask nobody;
    CrmDialogActions::applyTaskTarget("", nobody);
    // The part after the colon must be a number as a whole. "1 OR 1" is not read as lead 1, and
    // the task stays without a target, just as it does for the empty code.
    CrmDialogActions::applyTaskTarget("lead:1 OR 1", nobody);
    EXPECT_FALSE(nobody.leadId);
    EXPECT_FALSE(nobody.contactType);
}

}  // namespace
}  // namespace tesvar
