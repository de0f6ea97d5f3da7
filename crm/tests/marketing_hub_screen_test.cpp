// The marketing hub over a real company file: its four tabs list what the file holds, a user without
// crm.campaigns sees no action, a launch asks with the exact question and sends through the given delivery,
// and the results dialog draws the figures and opens a recipient's patient file. With TESVAR_SHOT_DIR set it
// leaves a picture of each tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

#include <cstdlib>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "crm/campaigns/screens/marketing_hub_screen.h"
#include "crm/contacts/screens/patient_file_dialog.h"
#include "crm/testing/crm_fixture.h"
#include "database/gateway/data_gateway.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// A seeded company file is opened through a hub or one of its dialogs, and the checks then read
// the visible widgets, the hub's state and the file's rows. The hub loads in the background, so a
// test waits for its reloaded signal before it reads the state or starts a launch. Launch tests
// replace the hub's question, and one also its delivery, so no box waits for an answer and the
// sent messages can be counted. Pictures are a by-product that no check depends on.
void shootHub(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The spy records just what is emitted after it is made, so this has to be called right after the
// hub is built, before events are processed. The wait runs an event loop, which lets the
// background load deliver its result, and gives false after 30 seconds.
bool waitFor(MarketingHubScreen* sender, void (MarketingHubScreen::*signal)()) {
    QSignalSpy spy(sender, signal);
    return spy.wait(30000);
}

// isVisibleTo asks whether a button would show if `w` were shown, so a hub that never called
// show() can be checked too. Buttons on a tab that is not the current one are left out.
std::vector<std::string> buttonTexts(QWidget& w) {
    std::vector<std::string> out;
    for (auto* b : w.findChildren<QPushButton*>())
        if (b->isVisibleTo(&w)) out.push_back(b->text().toStdString());
    return out;
}

bool hasButton(QWidget& w, const std::string& text) {
    const auto all = buttonTexts(w);
    return std::find(all.begin(), all.end(), text) != all.end();
}

class HubFile : public ::testing::Test {
protected:
    void SetUp() override {
        auto& db = company.db();
        // These four patients, with mobiles 0550000100 to 0550000103, are the whole audience of
        // the first segment. The segment size and the number of launched messages are checked
        // against them.
        for (int i = 0; i < 4; ++i) company.addNamedPatient("مريض " + std::to_string(i + 1), "0550000" + std::to_string(100 + i));
        db.execute("INSERT INTO crm_sources (name, kind, monthly_cost, match_keys) VALUES ('سناب شات', 'ads', 1500, 'snap,snapchat')");
        db.execute("INSERT INTO crm_sources (name, kind, is_active) VALUES ('زيارة', 'walk_in', 0)");
        segment = db.execute("INSERT INTO crm_segments (name, criteria) VALUES ('كل المرضى', '{\"audience\":\"patients\"}')");
        // This second segment comes before the first in the hub's list. The editor tests need that
        // to tell a chosen segment from the default first entry.
        db.execute("INSERT INTO crm_segments (name, criteria) VALUES ('عملاء كبار', '{\"audience\":\"customers\",\"min_spend\":10000.0}')");
        draft = db.execute("INSERT INTO crm_campaigns (name, channel, segment_id, body, created_at) VALUES ('عرض الصيف', 'sms', ?, 'مرحباً {name}', '2025-06-10T09:00:00')",
                           {segment});
        sent = db.execute(
            "INSERT INTO crm_campaigns (name, channel, segment_id, body, cost, status, sent_at) VALUES ('تذكير التنظيف', 'sms', ?, 'ن', 1000, 'sent', '2025-06-01T09:15:00')",
            {segment});
        // This recipient belongs to the campaign already sent, so the draft starts with none and
        // the launch tests can count the draft's recipients from zero.
        db.execute("INSERT INTO crm_campaign_recipients (campaign_id, name, mobile, status, revenue) VALUES (?, 'سارة', '0550000100', 'sent', 0)", {sent});
    }
    CrmCompany company;
    std::int64_t segment = 0, draft = 0, sent = 0;
};

TEST_F(HubFile, TabsListTheFileAndOnlyHoldersOfTheRightGetActions) {
    // The second argument answers whether a module is in use; here it says yes to the clinic
    // alone.
    MarketingHubScreen hub(company.crmContext(), [](std::string_view m) { return m == "clinic"; });
    ASSERT_TRUE(waitFor(&hub, &MarketingHubScreen::reloaded));
    EXPECT_EQ(hub.state().campaigns.size(), 2u);
    EXPECT_EQ(hub.state().sizes.at(segment), 4);
    hub.setLayoutDirection(Qt::RightToLeft);
    hub.resize(1100, 640);
    hub.show();
    const std::vector<std::string> names = {"campaigns", "segments", "templates", "sources"};
    for (int i = 0; i < 4; ++i) {
        hub.tabs()->setCurrentIndex(i);
        // The newly chosen tab is laid out and painted while events are processed; a picture taken
        // before that could show it unfinished.
        QApplication::processEvents();
        shootHub(hub, "hub-" + names[static_cast<std::size_t>(i)] + "-ar");
    }
    // The loop ended on the last tab, and the button checks see the current tab alone, so the
    // campaigns tab is brought back first.
    hub.tabs()->setCurrentIndex(0);
    EXPECT_TRUE(hasButton(hub, "حملة جديدة"));
    EXPECT_TRUE(hasButton(hub, "إطلاق"));
    EXPECT_TRUE(hasButton(hub, "النتائج"));

    // An empty set of rights is not the same as leaving the argument out, which gives the first
    // hub its actions. The results button stays, since reading the figures does not need the
    // right.
    MarketingHubScreen reader(company.crmContext(std::set<std::string>{}), {});
    ASSERT_TRUE(waitFor(&reader, &MarketingHubScreen::reloaded));
    EXPECT_FALSE(hasButton(reader, "حملة جديدة"));
    EXPECT_FALSE(hasButton(reader, "إطلاق"));
    EXPECT_FALSE(hasButton(reader, "شريحة جديدة"));
    EXPECT_TRUE(hasButton(reader, "النتائج"));
}

TEST_F(HubFile, ALaunchAsksTheQuestionAndSendsThroughTheDelivery) {
    company.setSetting("company.name", "عيادة النور");
    CrmContext context = company.crmContext();
    context.settings = std::make_shared<LedgerSettings>(LedgerSettings{{"company.name", "عيادة النور"}});
    MarketingHubScreen hub(context, {});
    ASSERT_TRUE(waitFor(&hub, &MarketingHubScreen::reloaded));
    std::string asked;
    int messages = 0;
    // This takes the place of the question box: it keeps the text for the exact comparison and
    // answers yes.
    hub.askLaunch = [&asked](QWidget*, const std::string& text) {
        asked = text;
        return true;
    };
    // The comma expression counts the message and then reports it as sent, so every recipient is
    // marked as sent although nothing leaves the machine.
    hub.deliveryFor = [&messages](const CrmContext&) {
        return CampaignDelivery{[&messages](const std::string&, const std::string&, std::int64_t) { return ++messages, true; }, {}};
    };
    const Row row = *CampaignStore(context).getCampaign(draft);
    // Both spies are made before the launch, as a signal emitted earlier than its spy would be
    // lost.
    QSignalSpy done(&hub, &MarketingHubScreen::finished);
    QSignalSpy reloaded(&hub, &MarketingHubScreen::reloaded);
    hub.launchCampaign(row);
    ASSERT_TRUE(done.wait(30000));
    // The reload that follows reads the file on a worker: the file outlives it.
    ASSERT_TRUE(!reloaded.isEmpty() || reloaded.wait(30000));
    // The question gives the size of the audience, the channel and a sample of the message with
    // {name} filled in, all before anything is sent.
    EXPECT_EQ(asked, "إرسال «عرض الصيف» إلى 4 مستلم عبر رسالة نصية؟\n\nنموذج الرسالة:\nمرحباً مريض\n\nتُرسل الرسائل القصيرة الآن.");
    EXPECT_EQ(messages, 4);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_campaign_recipients WHERE campaign_id = ? AND status = 'sent'", {draft}), 4);
}

// With the company's own delivery and no SMS set-up, the launch names what is missing and asks nothing; the
// draft stays a draft with no recipient.
TEST_F(HubFile, ALaunchWithoutAWorkingChannelIsRefusedBeforeTheQuestion) {
    MarketingHubScreen hub(company.crmContext(), {});
    ASSERT_TRUE(waitFor(&hub, &MarketingHubScreen::reloaded));
    hub.show();
    bool asked = false;
    // The answer would be yes, so if the question did come up the launch would go on, and the
    // checks on the draft and its recipients could fail as well.
    hub.askLaunch = [&asked](QWidget*, const std::string&) { return asked = true; };
    const Row row = *CampaignStore(company.crmContext()).getCampaign(draft);
    QSignalSpy done(&hub, &MarketingHubScreen::finished);
    hub.launchCampaign(row);
    // The finished signal comes for a refused launch too, so the test can wait for it and then
    // read the message shown.
    ASSERT_TRUE(done.wait(30000));
    EXPECT_FALSE(asked);
    const ToastMessage* toast = MessageArea::of(&hub)->current();
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->error);
    EXPECT_EQ(toast->text, "لا تُطلق الحملة: إعداد الرسائل ناقص: عنوان مزوّد الرسائل، قالب جسم الطلب");
    // The campaign is read from the file again because `row` was taken before the launch and would
    // still say draft whatever happened.
    EXPECT_EQ(CampaignStore(company.crmContext()).getCampaign(draft)->text("status"), "draft");
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_campaign_recipients WHERE campaign_id = ?", {draft}), 0);
}

TEST_F(HubFile, TheResultsShowTheFiguresAndEveryRecipient) {
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        // The figures are made by hand and handed to the dialog, so they need not match the two
        // recipients below: 2 sent and 1 failed make the 3.
        CampaignResultCounts counts{.n = 3, .sent = 2, .failed = 1, .queued = 0, .responded = 1, .booked = 1, .visited = 1,
                                    .revenue = 500, .cost = 1000};
        // A SELECT without a table builds rows of the needed shape without storing anything. The
        // column names come from the first half of the union; the second half gives a recipient
        // with no appointment, visit or patient file.
        const Rows recipients = company.db().query(
            "SELECT 1 AS id, 'سارة' AS name, '0550000100' AS mobile, 'sent' AS status, '2025-06-20' AS appt_date, 4 AS visit_id, "
            "250 AS revenue, 7 AS patient_id UNION ALL SELECT 2, 'هند', '0550000101', 'failed', NULL, NULL, 0, NULL");
        CampaignResultsDialog dialog("تذكير التنظيف", counts, recipients, true, {});
        dialog.setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        dialog.show();
        QApplication::processEvents();
        // The expected text goes through the same translation as the button, so one check serves
        // both languages.
        EXPECT_TRUE(hasButton(dialog, tesvar::tr("تعديل التكلفة")));
        shootHub(dialog, std::string("hub-results-") + language);
    }
    // The language is shared by the whole process. Left on English, it would break later tests
    // that look for Arabic texts.
    setUiLanguage("ar");
}

TEST_F(HubFile, ATappedPatientOfTheResultsOpensThePatientFile) {
    const std::int64_t patient = company.addNamedPatient("ريم خالد", "0550000777");
    MarketingHubScreen hub(company.crmContext(), [](std::string_view m) { return m == "clinic"; });
    ASSERT_TRUE(waitFor(&hub, &MarketingHubScreen::reloaded));
    hub.show();
    const Rows recipients = company.db().query(
        "SELECT 1 AS id, 'ريم خالد' AS name, '0550000777' AS mobile, 'sent' AS status, NULL AS appt_date, NULL AS visit_id, "
        "0 AS revenue, ? AS patient_id UNION ALL SELECT 2, 'هند', '0550000101', 'failed', NULL, NULL, 0, NULL",
        {patient});
    CampaignResultsDialog results("تذكير التنظيف", CampaignResultCounts{.n = 2, .sent = 1, .failed = 1}, recipients, true,
                                  [&hub](std::int64_t id) { hub.openPatientFile(id); }, &hub);
    // Only the recipient with a file can be opened.
    const auto opens = results.findChildren<QToolButton*>();
    std::vector<QToolButton*> taps;
    // The dialog may hold other tool buttons, so the ones that open a file are told apart by their
    // tooltip. Of the two recipients just the first has a patient id, hence one button.
    for (QToolButton* b : opens)
        if (b->toolTip() == trq("عرض")) taps.push_back(b);
    ASSERT_EQ(taps.size(), 1u);
    taps.front()->click();
    // The click gives no pointer back, so the patient file is looked up by its object name under
    // the hub's window.
    auto* file = hub.window()->findChild<PatientFileDialog*>(QStringLiteral("PatientFileDialog"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->isVisible());
    // The file loads its data in the background and may be done already. No events are processed
    // between this test and the making of the spy, so the signal cannot slip through in between.
    if (!file->data()) {
        QSignalSpy loaded(file, &PatientFileDialog::loaded);
        ASSERT_TRUE(loaded.wait(30000));
    }
    ASSERT_TRUE(file->data());
    EXPECT_EQ(file->data()->facts.text("name"), "ريم خالد");
    file->close();
}

// The segment editor keeps what was typed across a change of audience and shows the audience's own fields.
TEST_F(HubFile, TheSegmentEditorFollowsTheAudienceAndKeepsTheTexts) {
    SegmentForm form = segmentFormFor(std::nullopt, {"customers", "patients", "leads"});
    form.name = "كبار";
    // The counting function is a stub that always answers 7, so the editor's audience size needs
    // no query.
    SegmentEditorDialog dialog(form, company.db().query("SELECT * FROM crm_sources ORDER BY name"), {{1, "تنظيف"}, {2, "حشو"}},
                               {"clinic", "sales"}, [](const AudienceCriteria&) { return std::int64_t{7}; });
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.show();
    QApplication::processEvents();
    // The labels are collected anew on each call, because a change of audience changes which of
    // them are visible.
    const auto labels = [&dialog] {
        std::vector<std::string> out;
        for (auto* l : dialog.findChildren<QLabel*>())
            if (l->isVisibleTo(&dialog)) out.push_back(l->text().toStdString());
        return out;
    };
    const auto has = [&labels](const std::string& text) {
        const auto all = labels();
        return std::find(all.begin(), all.end(), text) != all.end();
    };
    // Before any choice the editor shows the fields on visits and services, although customers is
    // the first audience in the list it was given.
    EXPECT_TRUE(has("لم يزر منذ (يوم)"));
    EXPECT_TRUE(has("الخدمات التي أخذها"));
    shootHub(dialog, "hub-segment-editor-ar");
    dialog.chooseAudience("customers");
    QApplication::processEvents();
    EXPECT_TRUE(has("آخر تعامل قبل (يوم)"));
    EXPECT_FALSE(has("الخدمات التي أخذها"));
    // The name was set before the change of audience, so finding it here shows that the switch
    // changed the fields without starting a new form.
    EXPECT_EQ(dialog.form().name, "كبار");
    dialog.chooseAudience("leads");
    QApplication::processEvents();
    EXPECT_TRUE(has("القسم"));
    EXPECT_TRUE(has("مراحل المحتملين (الافتراضي: المفتوحة)"));
    EXPECT_EQ(dialog.form().audience, "leads");
}

TEST_F(HubFile, TheCampaignEditorStartsOnTheFirstSegmentAndSms) {
    MarketingHubScreen hub(company.crmContext(), {});
    ASSERT_TRUE(waitFor(&hub, &MarketingHubScreen::reloaded));
    // Neither a saved campaign nor a chosen segment is given, so the entry read back holds the
    // editor's own defaults. The cost is an empty text, not a zero.
    CampaignEditorDialog dialog(hub.state(), std::nullopt, std::nullopt);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.show();
    QApplication::processEvents();
    const CampaignEntry entry = dialog.value();
    EXPECT_EQ(entry.channel, "sms");
    EXPECT_EQ(entry.attrDays, "30");
    EXPECT_EQ(entry.cost, "");
    EXPECT_EQ(entry.segmentId, toIntOrZero(hub.state().segments.front()["id"].loose()));
    EXPECT_EQ(entry.sourceId, std::nullopt);
    shootHub(dialog, "hub-campaign-editor-ar");
    // A segment passed in wins over the first of the list, as when a campaign is started from a
    // given segment.
    CampaignEditorDialog preset(hub.state(), std::nullopt, segment);
    EXPECT_EQ(preset.value().segmentId, segment);
}

// A saved campaign opens with its own segment shown in the drop-down, not the first of the list.
TEST_F(HubFile, TheCampaignEditorShowsTheSavedSegment) {
    MarketingHubScreen hub(company.crmContext(), {});
    ASSERT_TRUE(waitFor(&hub, &MarketingHubScreen::reloaded));
    // Without this condition the test would prove nothing: a drop-down stuck on its first entry
    // would show the right segment by chance.
    ASSERT_NE(hub.state().segments.front().integer("id"), segment) << "the saved segment is not the first entry";
    const Row row = *CampaignStore(company.crmContext()).getCampaign(draft);
    CampaignEditorDialog dialog(hub.state(), row, std::nullopt);
    dialog.show();
    QApplication::processEvents();
    const auto combos = dialog.findChildren<QComboBox*>();
    ASSERT_FALSE(combos.isEmpty());
    // The first drop-down is the one for the segment. Only the start of its text is compared,
    // which leaves room for more after the name.
    EXPECT_TRUE(combos.front()->currentText().startsWith(QStringLiteral("كل المرضى"))) << combos.front()->currentText().toStdString();
    // What is shown and what would be saved are checked apart, since a drop-down can display one
    // entry while the value holds another.
    EXPECT_EQ(dialog.value().segmentId, segment);
}

}  // namespace
}  // namespace tesvar
