// The web leads screen over a real company file: it opens on the basis its opener passes and on today, lists
// and counts the day's leads, offers the follow-up only to holders of clinic.leads and never on a booked
// lead, and a follow-up saves through the store and reloads; the menu's name builds it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <cstdlib>

#include "core/text/translation.h"
#include "crm/screens/web_leads_screen.h"
#include "crm/testing/crm_fixture.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

void shootWebLeads(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

bool waitForWebLeads(WebLeadsScreen& screen) {
    QSignalSpy spy(&screen, &WebLeadsScreen::reloaded);
    return screen.running() == 0 || spy.wait(30000);
}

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
    company.addLead({.name = "=HYPERLINK(\"x\")", .mobile = "0553333333", .receivedAt = "2025-06-15T11:00:00"});
    company.addLead({.name = "أمس", .mobile = "0554444444", .receivedAt = "2025-06-14T11:00:00"});

    WebLeadsScreen screen(company.crmContext(), "received");
    ASSERT_TRUE(waitForWebLeads(screen));
    EXPECT_EQ(screen.filter().from, "2025-06-15");
    ASSERT_EQ(screen.leads().size(), 3U);
    ASSERT_TRUE(screen.counts());
    EXPECT_EQ(screen.counts()->receivedToday, 3);
    // Every lead but the booked one has its follow-up button.
    EXPECT_EQ(screen.findChildren<QPushButton*>(QStringLiteral("followUpLead")).size(), 2);
    screen.resize(1100, 640);
    shootWebLeads(screen, "web-leads-ar");

    std::size_t index = 0;
    while (screen.leads()[index].id() != sara) ++index;
    std::string asked;
    screen.askFollowUp = [&asked](QWidget*, const Lead& lead) -> std::optional<WebLeadFollowUp> {
        asked = webLeadFollowUpDefaults(lead).status;
        return WebLeadFollowUp{.status = "no_answer", .followUpDate = "2025-06-17", .staffNote = "اتصل مرتين"};
    };
    QSignalSpy reloaded(&screen, &WebLeadsScreen::reloaded);
    screen.followUp(index);
    ASSERT_TRUE(reloaded.wait(30000));
    EXPECT_EQ(asked, "contacted");  // a new lead's dialog starts on "contacted"
    const Row row = company.lead(sara);
    EXPECT_EQ(row.text("status"), "no_answer");
    EXPECT_EQ(row.text("stage"), "contacted");
    EXPECT_EQ(row.text("follow_up_date"), "2025-06-17");
    EXPECT_EQ(row.text("staff_note"), "اتصل مرتين");
}

TEST(WebLeadsScreenView, WithoutTheRightNothingIsOffered) {
    CrmCompany company;
    const auto id = company.addLead({.name = "سارة", .receivedAt = "2025-06-15T09:00:00"});
    WebLeadsScreen screen(company.crmContext(std::set<std::string>{"crm.view"}), "preferred");
    ASSERT_TRUE(waitForWebLeads(screen));
    EXPECT_EQ(screen.filter().basis, "preferred");
    screen.setFilter({.from = "2025-06-15", .to = "2025-06-15"});
    ASSERT_TRUE(waitForWebLeads(screen));
    ASSERT_EQ(screen.leads().size(), 1U);
    EXPECT_TRUE(screen.findChildren<QPushButton*>(QStringLiteral("followUpLead")).isEmpty());
    bool asked = false;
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
    EXPECT_EQ(dialog.statusBox()->currentData().toString().toStdString(), "no_answer");
    dialog.dateField()->setText(QStringLiteral("2025-13-40"));
    EXPECT_FALSE(dialog.value());
    dialog.dateField()->setText(QStringLiteral("  "));
    dialog.noteField()->setText(QStringLiteral("  ملاحظة "));
    const auto value = dialog.value();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->followUpDate, std::nullopt);
    EXPECT_EQ(value->staffNote, "ملاحظة");
}

}  // namespace
}  // namespace tesvar
