// The pipeline's rules and writes on a real company file and through two synced devices: the labels of
// each line, the board's figures, the overdue chip, what a move does, the stage change with its log entry
// and its refusals, the conversion to one customer per number (with its account, never a vendor, rolled back
// whole on a failure), the details' edits and the chat link.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "crm/leads/lead_list.h"
#include "crm/leads/lead_pipeline.h"
#include "crm/store/url_opener.h"
#include "crm/testing/crm_fixture.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/test_server.h"
#include "trade/partners/partner_service.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Builds a lead in memory, without a company, holding just the columns these rules read. A missing
// partner and an empty first contact become null values, as they would be in a stored row.
Lead pipelineLead(std::string stage, std::string module, std::optional<std::int64_t> partner = std::nullopt,
                  std::string received = "2025-06-15T08:00:00", std::string firstContact = {}) {
    // Names and values are matched by position, so a column added here needs its value at the same
    // place below.
    auto columns = std::make_shared<const Row::Columns>(
        Row::Columns{"id", "stage", "module", "received_at", "partner_id", "first_contact_at"});
    return Lead{Row(columns, {Value(std::int64_t{1}), Value(stage), Value(module), Value(received),
                              partner ? Value(*partner) : Value(),
                              firstContact.empty() ? Value() : Value(firstContact)})};
}

TEST(LeadPipelineRules, StageLabelsByLine) {
    // Only the labels of booked and visited depend on the line; "new" reads the same on each. A
    // lead with an empty module takes the clinic's labels, while sales and hotel share the other
    // pair.
    for (const auto& [module, booked, visited] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"clinic", "حُجز موعد", "حضر"}, {"", "حُجز موعد", "حضر"}, {"sales", "حجز / عرض سعر", "صار عميلاً"},
             {"hotel", "حجز / عرض سعر", "صار عميلاً"}}) {
        const auto labels = leadStageLabels(module);
        ASSERT_EQ(labels.size(), 6U);
        EXPECT_EQ(crmLabel(labels, "booked"), booked) << module;
        EXPECT_EQ(crmLabel(labels, "visited"), visited) << module;
        EXPECT_EQ(crmLabel(labels, "new"), "جديد");
    }
    EXPECT_EQ(crmStageColor("new"), 0xFFEF6C00U);
    EXPECT_EQ(crmStageColor("lost"), 0xFFD32F2FU);
    // A stage code outside the list gets a fallback colour instead of an error.
    EXPECT_EQ(crmStageColor("x"), 0xFF607D8BU);
}

TEST(LeadPipelineRules, ConversionFigureIsRoundedHalfAwayFromZero) {
    struct Case {
        int visited, others, total, conversion;
    };
    // The figure is visited leads as a percentage of the whole board. 1 of 8 is 12.5 and must give
    // 13, where rounding half to even would give 12; 1 of 3 gives 33 and 2 of 3 gives 67. An empty
    // board gives 0 and must not divide by its total.
    for (const Case& c : std::vector<Case>{{1, 2, 3, 33}, {2, 1, 3, 67}, {1, 7, 8, 13}, {0, 0, 0, 0}, {3, 0, 3, 100}}) {
        PipelineLeads board;
        // The board is built in the program's stage order, which puts new at index 0 and visited
        // at index 4. Only the size of a column matters here, so its leads can stay blank.
        for (std::string_view stage : kPipelineStageOrder) board.emplace_back(std::string(stage), std::vector<Lead>{});
        board[4].second.resize(static_cast<std::size_t>(c.visited));
        board[0].second.resize(static_cast<std::size_t>(c.others));
        const PipelineFigures f = pipelineFigures(board);
        EXPECT_EQ(f.total, c.total);
        EXPECT_EQ(f.conversion, c.conversion) << c.visited << " of " << c.total;
    }
}

TEST(LeadPipelineRules, OverdueFromTwoWholeHours) {
    const DateTime now{2025, 6, 15, 10, 0, 0};
    struct Case {
        const char* why;
        Lead lead;
        std::optional<int> hours;
    };
    // With the time now at 10:00, a lead from 08:01 has waited 119 minutes, which is one whole
    // hour and below the limit, while 08:00 gives exactly 2. From 07:30 the day before it is 26.5
    // hours, cut to 26. A first contact or another stage silences the chip however long ago the
    // lead came, and a time that can't be read gives no chip.
    const std::vector<Case> cases{
        {"1 h 59 min", pipelineLead("new", "clinic", std::nullopt, "2025-06-15T08:01:00"), std::nullopt},
        {"2 h", pipelineLead("new", "clinic", std::nullopt, "2025-06-15T08:00:00"), 2},
        {"a day and a bit", pipelineLead("new", "clinic", std::nullopt, "2025-06-14T07:30:00"), 26},
        {"empty stage reads new", pipelineLead("", "clinic", std::nullopt, "2025-06-15T07:00:00"), 3},
        {"contacted once", pipelineLead("new", "clinic", std::nullopt, "2025-06-15T07:00:00", "2025-06-15T07:10:00"),
         std::nullopt},
        {"another stage", pipelineLead("contacted", "clinic", std::nullopt, "2025-06-15T07:00:00"), std::nullopt},
        {"unreadable time", pipelineLead("new", "clinic", std::nullopt, "أمس"), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(leadOverdueHours(c.lead, now), c.hours) << c.why;
}

TEST(LeadPipelineRules, WhatAMoveDoes) {
    struct Case {
        Lead lead;
        std::string target;
        LeadMoveKind kind;
    };
    // The same target means different things by line. A clinic lead is booked through an
    // appointment and can't be put on visited by hand; a sales lead may simply change to booked,
    // and reaching visited makes it a customer, unless it has one already (partner 7), when only
    // the stage changes. Going to lost asks for a reason first, leaving it does not. An empty
    // stage reads as new and an empty module as the clinic.
    const std::vector<Case> cases{
        {pipelineLead("new", "clinic"), "new", LeadMoveKind::nothing},
        {pipelineLead("", "clinic"), "new", LeadMoveKind::nothing},
        {pipelineLead("new", "clinic"), "booked", LeadMoveKind::book},
        {pipelineLead("new", ""), "booked", LeadMoveKind::book},
        {pipelineLead("new", "sales"), "booked", LeadMoveKind::changeStage},
        {pipelineLead("booked", "clinic"), "visited", LeadMoveKind::refuseVisited},
        {pipelineLead("booked", "sales"), "visited", LeadMoveKind::convert},
        {pipelineLead("booked", "sales", 7), "visited", LeadMoveKind::changeStage},
        {pipelineLead("new", "sales"), "lost", LeadMoveKind::askLossReason},
        {pipelineLead("lost", "clinic"), "interested", LeadMoveKind::changeStage},
    };
    for (const Case& c : cases)
        EXPECT_EQ(planLeadMove(c.lead, c.target), c.kind) << c.lead.row.text("stage") << " → " << c.target << " "
                                                           << c.lead.row.text("module");
}

// A card's lost-reason chip: only a lost lead with a reason has one; a stored code outside the list shows an
// empty chip, never the raw text. Only a lead outside the clinic without a customer may be made one.
TEST(LeadPipelineRules, LostReasonChipAndConversion) {
    // A builder of its own, because the chip reads lost_reason, a column that pipelineLead does
    // not carry.
    const auto lead = [](std::string stage, std::string module, std::string reason, std::optional<std::int64_t> partner) {
        auto columns = std::make_shared<const Row::Columns>(Row::Columns{"id", "stage", "module", "lost_reason", "partner_id"});
        return Lead{Row(columns, {Value(std::int64_t{1}), Value(stage), Value(module), reason.empty() ? Value() : Value(reason),
                                  partner ? Value(*partner) : Value()})};
    };
    struct Case {
        std::string stage, module, reason;
        std::optional<std::int64_t> partner;
        // Three outcomes have to stay apart: no value means no chip, an empty text means a chip
        // without a label, and any other text is the label.
        std::optional<std::string> chip;
        bool mayBecomeCustomer;
    };
    // "weather" is not in the list of reasons, so its chip is empty, and "price" left on a lead at
    // new shows none. For conversion the stage plays no part: the sales lead without a partner may
    // become a customer even when lost, the ones with partner 7 may not, and the empty module
    // counts as the clinic.
    const std::vector<Case> cases = {
        {"lost", "clinic", "price", std::nullopt, "السعر", false},
        {"lost", "sales", "competitor", std::nullopt, "اختار منافساً", true},
        {"lost", "sales", "weather", 7, "", false},
        {"lost", "", "", std::nullopt, std::nullopt, false},
        {"new", "property", "price", std::nullopt, std::nullopt, true},
        {"interested", "sales", "", 7, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage + " " + c.module + " " + c.reason);
        const Lead l = lead(c.stage, c.module, c.reason, c.partner);
        EXPECT_EQ(leadLostReasonChip(l), c.chip);
        EXPECT_EQ(leadMayBecomeCustomer(l), c.mayBecomeCustomer);
    }
}

TEST(LeadPipelineRules, ValueTextAndChatLink) {
    // The thousands comma and the outer blanks are dropped before reading. Text that is no number
    // gives 0 and no error, so a caller can't tell it from an empty field.
    for (const auto& [typed, value] : std::vector<std::pair<std::string, double>>{
             {"1,500", 1500}, {" 250.5 ", 250.5}, {"abc", 0}, {"", 0}})
        EXPECT_DOUBLE_EQ(leadValueFromText(typed), value) << typed;
    // Zero shows as an empty field, so a cleared value reads back as blank; whole amounts carry no
    // decimals.
    EXPECT_EQ(leadValueText(0), "");
    EXPECT_EQ(leadValueText(1500), "1500");
    EXPECT_EQ(leadValueText(250.5), "250.5");
    // Only the first word of the name is used, after the leading blanks are skipped. The greeting
    // ends in a comma and a blank, so the message can be continued directly.
    EXPECT_EQ(leadChatGreeting("  سارة أحمد"), "مرحباً سارة، ");
    CrmCompany company;
    // The local number loses its leading 0 and gains the country code: 0551234567 becomes
    // 966551234567. The greeting is percent-encoded byte by byte as UTF-8, with %20 for blanks,
    // and the blank at its end is kept.
    EXPECT_EQ(leadChatLink(company.crmContext(), "0551234567", leadChatGreeting("سارة")),
              "https://wa.me/966551234567?text=%D9%85%D8%B1%D8%AD%D8%A8%D8%A7%D9%8B%20%D8%B3%D8%A7%D8%B1%D8%A9%D8%8C%20");
    // A crafted name stays inside the text part of the link.
    const std::string crafted = leadChatLink(company.crmContext(), "0551234567", "a&b=c #x");
    // Left raw, "&" would start a second parameter and "#" would end the query; as %26 and %23
    // they remain part of the message.
    EXPECT_EQ(crafted, "https://wa.me/966551234567?text=a%26b%3Dc%20%23x");
}

struct PipelineCompany {
    CrmCompany company;
    // The default mobile is the same for each lead, so two leads made without one share a number;
    // the conversion tests build on that, and a test that needs separate people has to pass its
    // own.
    std::int64_t lead(const std::string& stage, const std::string& module = "clinic", const std::string& mobile = "0551234567",
                      const std::string& status = "new") {
        const std::int64_t id = company.addLead({.name = "سارة أحمد", .mobile = mobile, .status = status, .stage = stage});
        // The module is written afterwards by a direct update, so even an empty one can be stored
        // as it is.
        company.db().execute("UPDATE leads SET module = ? WHERE id = ?", {module, id});
        return id;
    }
    std::int64_t count(const std::string& sql) { return queryInt(company.db(), sql); }
};

TEST(LeadStageChange, MovesWithStatusReasonContactTimeAndLog) {
    PipelineCompany p;
    const std::int64_t id = p.lead("new");
    const CrmContext context = p.company.crmContext();
    // The stage interested has no web status of its own, so the status goes from new to contacted.
    // Leaving new also counts as the first contact and is stamped with the company's present time.
    changeLeadStage(context, id, "interested");
    Row row = p.company.lead(id);
    EXPECT_EQ(row.text("stage"), "interested");
    EXPECT_EQ(row.text("status"), "contacted");
    EXPECT_EQ(row.text("first_contact_at"), "2025-06-15T10:30:00");
    const Rows log = p.company.db().query("SELECT * FROM crm_activities WHERE lead_id = ?", {id});
    ASSERT_EQ(log.size(), 1U);
    EXPECT_EQ(log[0].text("kind"), "stage");
    // The log entry names the old and the new stage by their labels, for people to read, while
    // outcome holds the code of the new stage.
    EXPECT_EQ(log[0].text("note"), "جديد ← مهتم");
    EXPECT_EQ(log[0].text("outcome"), "interested");

    changeLeadStage(context, id, "lost", std::string("price"));
    row = p.company.lead(id);
    EXPECT_EQ(row.text("status"), "not_interested");
    EXPECT_EQ(row.text("lost_reason"), "price");
    // The newest entry is picked by id, which still tells the two apart when their times are
    // equal. The reason follows the stage labels as its own label, not as the code "price".
    EXPECT_EQ(p.company.db().query("SELECT note FROM crm_activities ORDER BY id DESC LIMIT 1").front().text("note"),
              "مهتم ← خسارة — السعر");

    // Leaving lost has to take the reason with it and bring the status back from not_interested,
    // or the lead would go on looking lost in the web list.
    changeLeadStage(context, id, "interested");
    row = p.company.lead(id);
    EXPECT_TRUE(row["lost_reason"].isNull());
    EXPECT_EQ(row.text("status"), "contacted");

    // Back to new keeps the first contact time; the same stage again writes and logs nothing.
    p.company.setNow("2025-06-16 09:00:00");
    // The clock now stands a day later, so a first contact time written again would read
    // 2025-06-16 and be noticed.
    changeLeadStage(p.company.crmContext(), id, "new");
    EXPECT_EQ(p.company.lead(id).text("first_contact_at"), "2025-06-15T10:30:00");
    // Counted just before the repeated call, so the check does not depend on how many changes the
    // test made earlier.
    const std::int64_t entries = p.count("SELECT COUNT(*) FROM crm_activities");
    changeLeadStage(p.company.crmContext(), id, "new");
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM crm_activities"), entries);

    // "duplicate" as the reason gives the status "duplicate"; a "no_answer" lead stays so when contacted.
    changeLeadStage(context, id, "lost", std::string("duplicate"));
    EXPECT_EQ(p.company.lead(id).text("status"), "duplicate");
    const std::int64_t quiet = p.lead("new", "clinic", "0559999999", "no_answer");
    changeLeadStage(context, quiet, "contacted");
    EXPECT_EQ(p.company.lead(quiet).text("status"), "no_answer");
}

TEST(LeadStageChange, RefusalsChangeNothing) {
    PipelineCompany p;
    const std::int64_t id = p.lead("new");
    struct Case {
        const char* why;
        std::int64_t lead;
        std::string stage;
        std::optional<std::string> reason;
        std::optional<std::set<std::string>> rights;
        std::string message;
    };
    // A reason of blanks is refused just like a missing one. The last case holds crm.view and
    // clinic.leads, which shows that neither is enough to move a lead; its empty message leaves
    // the text unchecked. Without a set of rights the company's usual ones apply.
    const std::vector<Case> cases{
        {"unknown stage", id, "won", std::nullopt, std::nullopt, "مرحلة غير معروفة"},
        {"lost without a reason", id, "lost", std::nullopt, std::nullopt, "اختر سبب الخسارة"},
        {"lost with a blank reason", id, "lost", std::string("  "), std::nullopt, "اختر سبب الخسارة"},
        {"missing lead", id + 50, "contacted", std::nullopt, std::nullopt, "المحتمل غير موجود"},
        {"no pipeline right", id, "contacted", std::nullopt, std::set<std::string>{"crm.view", "clinic.leads"}, ""},
    };
    const auto before = p.company.lead(id).values();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // EXPECT_THROW checks only the type, so the inner handler compares the message first. The
        // bare throw then passes the same exception on; without it the macro would see no
        // exception and fail.
        EXPECT_THROW(
            {
                try {
                    changeLeadStage(p.company.crmContext(c.rights), c.lead, c.stage, c.reason);
                } catch (const BusinessRuleError& e) {
                    if (!c.message.empty()) EXPECT_EQ(e.message(), c.message);
                    throw;
                }
            },
            BusinessRuleError);
        EXPECT_EQ(p.company.lead(id).values(), before);
        // Counts the entries of the whole company, so a log line written for the lead id that does
        // not exist would show up too.
        EXPECT_EQ(p.count("SELECT COUNT(*) FROM crm_activities"), 0);
    }
}

TEST(LeadDetailsEdits, ValueSourceAndAssigneeNeedThePipelineRight) {
    PipelineCompany p;
    const std::int64_t id = p.lead("new");
    const std::int64_t user = p.company.addUser("huda", "هدى");
    const std::int64_t source = p.company.db().execute("INSERT INTO crm_sources (name) VALUES ('سناب')");
    const CrmContext context = p.company.crmContext();
    updateLeadEstimatedValue(context, id, leadValueFromText("1,500"));
    setLeadSource(context, id, source);
    assignLead(context, id, user);
    Row row = p.company.lead(id);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(row["est_value"]), 1500);
    EXPECT_EQ(toIntOrZero(row["source_id"]), source);
    EXPECT_EQ(toIntOrZero(row["assigned_to"]), user);
    // No value means "clear" for the source and the assignee: both columns go back to null.
    setLeadSource(context, id, std::nullopt);
    assignLead(context, id, std::nullopt);
    updateLeadEstimatedValue(context, id, leadValueFromText("abc"));
    row = p.company.lead(id);
    EXPECT_TRUE(row["source_id"].isNull());
    EXPECT_TRUE(row["assigned_to"].isNull());
    // Compared through the shown text, so it holds whether the cleared value is stored as 0 or as
    // null.
    EXPECT_EQ(leadValueText(toDoubleOrZero(row["est_value"])), "");

    // The source, the user and the lead exist, so these three calls can fail only for the missing
    // right.
    const CrmContext viewer = p.company.crmContext(std::set<std::string>{"crm.view"});
    const auto before = p.company.lead(id).values();
    EXPECT_THROW(updateLeadEstimatedValue(viewer, id, 10), BusinessRuleError);
    EXPECT_THROW(setLeadSource(viewer, id, source), BusinessRuleError);
    EXPECT_THROW(assignLead(viewer, id, user), BusinessRuleError);
    EXPECT_EQ(p.company.lead(id).values(), before);
    // An update that matches no row is not an error in SQL, so the missing lead has to be noticed
    // by the function itself.
    EXPECT_THROW(assignLead(context, id + 40, user), BusinessRuleError);
}

struct ConversionCompany : PipelineCompany {
    // The conversion opens an account for the new customer under account 121, so the chart has to
    // be there before a lead is converted.
    ConversionCompany() { company.addStandardChart(); }
    // Written straight to the table, so the number stays in the very form the test gives it and
    // the card has no account. An empty mobile or phone is stored as null.
    std::int64_t partner(const std::string& kind, const std::string& mobile, const std::string& phone = {}) {
        return company.db().execute("INSERT INTO partners (code, name, kind, mobile, phone) VALUES ('P', 'جهة', ?, ?, ?)",
                                    {kind, mobile.empty() ? Value() : Value(mobile), phone.empty() ? Value() : Value(phone)});
    }
};

TEST(LeadConversion, ANewCustomerWithItsAccount) {
    ConversionCompany c;
    const std::int64_t id = c.lead("booked", "sales");
    // A reason is left on the lead on purpose, so that the conversion can be seen to clear it.
    c.company.db().execute("UPDATE leads SET lost_reason = 'price' WHERE id = ?", {id});
    const std::int64_t partner = convertLeadToCustomer(c.company.crmContext(), id);
    const Row p = c.company.db().query("SELECT * FROM partners WHERE id = ?", {partner}).front();
    EXPECT_EQ(p.text("name"), "سارة أحمد");
    EXPECT_EQ(p.text("kind"), "customer");
    EXPECT_EQ(p.text("mobile"), "0551234567");
    EXPECT_EQ(p.text("notes"), "من المحتملين");
    // The next customer code, as a card made by hand gets: a customer without one was no one to find by code.
    EXPECT_FALSE(p.text("code").empty());
    ASSERT_FALSE(p["account_id"].isNull());
    // Counts the accounts directly under 121 in the whole chart, so a second account opened for
    // the same customer would make it 2.
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM accounts a JOIN accounts parent ON parent.id = a.parent_id "
                      "WHERE parent.code = '121'"),
              1);
    const Row lead = c.company.lead(id);
    EXPECT_EQ(toIntOrZero(lead["partner_id"]), partner);
    EXPECT_EQ(lead.text("stage"), "visited");
    EXPECT_EQ(lead.text("status"), "booked");
    // Its web status stays "booked" for the leads sheet; its row says what became of it.
    EXPECT_EQ(leadShownStatusLabel(Lead{lead}), "صار عميلاً");
    // This lead has the same status "booked" as the converted one but shows another label, so the
    // label can't be taken from the status alone.
    const std::int64_t clinic = c.lead("booked", "clinic");
    c.company.db().execute("UPDATE leads SET status = 'booked' WHERE id = ?", {clinic});
    EXPECT_EQ(leadShownStatusLabel(Lead{c.company.lead(clinic)}), "حُجز موعد") << "a clinic lead's booking is an appointment";
    EXPECT_TRUE(lead["lost_reason"].isNull());
    // The entry points to the customer by type and id, so the contact made as a lead can be
    // followed to the card.
    const Row log = c.company.db().query("SELECT * FROM crm_activities WHERE lead_id = ?", {id}).front();
    EXPECT_EQ(log.text("note"), "حُوّل إلى عميل");
    EXPECT_EQ(log.text("contact_type"), "customer");
    EXPECT_EQ(toIntOrZero(log["contact_id"]), partner);
    EXPECT_EQ(log.text("outcome"), "visited");
}

// A customer typed in by hand on a sales invoice whose mobile a sales lead has: linked there, the lead is
// converted and the board's conversion counts it.
TEST(LeadConversion, ALeadLinkedToItsCustomerCountsAsConverted) {
    ConversionCompany c;
    const std::int64_t id = c.lead("new", "sales");
    const std::int64_t customer = c.partner("customer", "0551234567");
    // The whole month is taken so that the lead, whose received time is left to the fixture, falls
    // inside it.
    const PipelineFilter period{.from = "2025-06-01", .to = "2025-06-30"};
    // The lead is the only one on the board, so the figure can only be 0 now and 100 once it is
    // linked.
    EXPECT_EQ(pipelineFigures(LeadListStore(c.company.crmContext()).listPipelineLeads(period)).conversion, 0);
    PartnerService partners(&c.company.db(), LedgerContext{c.company.crmContext()});
    // The search goes from the customer to the leads with its mobile that have no customer yet. It
    // has to run before the linking, after which this lead would no longer be among them.
    ASSERT_EQ(partners.unlinkedLeadsOfMobile(customer), (std::vector<std::pair<std::int64_t, std::string>>{{id, "سارة أحمد"}}));
    EXPECT_EQ(partners.linkLeadsToCustomer(customer, {id}), 1);
    const Row lead = c.company.lead(id);
    EXPECT_EQ(lead.text("stage"), "visited");
    EXPECT_EQ(leadShownStatusLabel(Lead{lead}), "صار عميلاً");
    // The board is read again through a new store, so the figure comes from what the linking saved
    // and not from a list loaded earlier.
    EXPECT_EQ(pipelineFigures(LeadListStore(c.company.crmContext()).listPipelineLeads(period)).conversion, 100);
}

TEST(LeadConversion, TheCustomerOfTheNumberIsFoundInAnyWrittenForm) {
    struct Case {
        const char* why;
        std::string kind, mobile, phone;
        bool reused;
    };
    // The lead's number is 0551234567 in each case. Blanks, dashes and the country code must not
    // matter, and the phone column counts like the mobile. The last number shares the final seven
    // digits, 1234567, but has 056 for 055, so comparing just those digits would join two people.
    // A card that is only a vendor's is passed over, and a customer is made beside it.
    const std::vector<Case> cases{
        {"same text", "customer", "0551234567", "", true},
        {"international with blanks", "customer", "+966 55 123 4567", "", true},
        {"digits with the country code", "customer", "966551234567", "", true},
        {"the phone column", "customer", "", "055-123-4567", true},
        {"a customer and vendor", "both", "0551234567", "", true},
        {"a vendor only", "vendor", "0551234567", "", false},
        {"another number ending alike", "customer", "0561234567", "", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        // Each form gets its own company, since a customer made by an earlier case would be found
        // by the next.
        ConversionCompany c;
        const std::int64_t existing = c.partner(k.kind, k.mobile, k.phone);
        const std::int64_t partner = convertLeadToCustomer(c.company.crmContext(), c.lead("interested", "sales"));
        EXPECT_EQ(partner == existing, k.reused);
        // The count confirms the answer from the other side: reuse leaves the one card, otherwise
        // the old card and the new customer make 2.
        EXPECT_EQ(c.count("SELECT COUNT(*) FROM partners"), k.reused ? 1 : 2);
    }
}

TEST(LeadConversion, TwoLeadsOfOneNumberEndOnOneCustomer) {
    ConversionCompany c;
    const std::int64_t first = convertLeadToCustomer(c.company.crmContext(), c.lead("new", "sales", "0551234567"));
    // The number is in international form and the module is another, yet the customer made by the
    // first lead is found.
    const std::int64_t second = convertLeadToCustomer(c.company.crmContext(), c.lead("new", "property", "+966551234567"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM partners"), 1);
    // A lead that already has its customer keeps it.
    const std::int64_t other = c.partner("customer", "0500000000");
    const std::int64_t linked = c.lead("new", "sales", "0551234567");
    // The lead's number belongs to the first customer, but it is linked to the other one. Getting
    // the other one back shows that the link goes before the search by number.
    c.company.db().execute("UPDATE leads SET partner_id = ? WHERE id = ?", {other, linked});
    EXPECT_EQ(convertLeadToCustomer(c.company.crmContext(), linked), other);
}

TEST(LeadConversion, AFailureLeavesNoPartnerAccountOrLeadChange) {
    ConversionCompany c;
    const std::int64_t id = c.lead("interested", "sales");
    // The lead's own update fails after the card and its account were written.
    c.company.db().execute("CREATE TRIGGER leads_refuse_partner BEFORE UPDATE OF partner_id ON leads "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Taken once and compared again after the trigger is dropped, so it works only as long as
    // dump() leaves triggers out.
    const std::string before = c.company.dump();
    // RAISE(ABORT) undoes only the statement that failed and leaves earlier ones of the
    // transaction in place. An unchanged dump therefore shows that the conversion itself rolled
    // back the card and the account.
    EXPECT_ANY_THROW(convertLeadToCustomer(c.company.crmContext(), id));
    EXPECT_EQ(c.company.dump(), before);
    // With the trigger gone, the refusals below can come only from the conversion's own checks.
    c.company.db().execute("DROP TRIGGER leads_refuse_partner");

    struct Case {
        const char* why;
        std::int64_t lead;
        std::optional<std::set<std::string>> rights;
    };
    // The last two cases each hold one of the two rights, partners.edit and crm.pipeline, and both
    // are refused: a conversion that makes a new card needs the two together.
    for (const Case& k : std::vector<Case>{{"missing lead", id + 9, std::nullopt},
                                           {"no pipeline right", id, std::set<std::string>{"partners.edit"}},
                                           {"no right to new cards", id, std::set<std::string>{"crm.pipeline"}}}) {
        SCOPED_TRACE(k.why);
        EXPECT_ANY_THROW(convertLeadToCustomer(c.company.crmContext(k.rights), k.lead));
        EXPECT_EQ(c.company.dump(), before);
    }
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Two devices on one data server on 127.0.0.1, each through its own synced gateway and device copy.
struct SyncedPipeline {
    // Members are destroyed in reverse order, so the direct gateway goes before the folder and the
    // server it talks to.
    testing::TestDataServer server;
    testing::TempFolder folder;
    std::unique_ptr<ServerDatabase> direct;

    SyncedPipeline() {
        CrmCompany seed;
        seed.addStandardChart();
        // The file is closed before it is copied, so that nothing is still held by the open
        // connection and the copy is complete.
        seed.db().close();
        // copy_file refuses to overwrite, so this has to happen before anything creates the
        // company on the server; the direct gateway is opened only afterwards.
        std::filesystem::copy_file(seed.path(), server.companyFile());
        direct = std::make_unique<ServerDatabase>(server.url(), testing::TestDataServer::kKey,
                                                  testing::TestDataServer::kCompany);
        direct->open();
    }
    // Opens a gateway with a folder of its own and returns a context that shares its ownership, so
    // a device lives as long as its context. Both must end before this object, which owns the
    // folder and the server.
    CrmContext device(const std::string& code) {
        SyncedDatabase::Options options{.scheduler = false};
        options.deviceCode = [code] { return code; };
        const std::filesystem::path where = folder.path() / code;
        options.branchFolder = [where] { return where; };
        // The file for pending work lies in the device's own folder, so the two devices can't pick
        // up each other's entries.
        options.pendingFile = (where / "pending.json").string();
        auto gateway = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey,
                                             testing::TestDataServer::kCompany),
            options);
        gateway->open();
        gateway->waitForBackgroundWork();
        CrmContext c;
        c.gateway = gateway;
        c.hasPermission = [](std::string_view) { return true; };
        return c;
    }
    // Stage and status are left to the table's defaults. The module is sales because a clinic lead
    // can't be made a customer.
    std::int64_t lead(const char* mobile) {
        return direct->execute("INSERT INTO leads (received_at, name, mobile, module) VALUES "
                               "('2025-06-15T09:00:00', 'سارة', ?, 'sales')",
                               {mobile});
    }
};

TEST(LeadPipelineOnTheServer, TwoDevicesConvertOneNumberToOneCustomerAndMoveStages) {
    SyncedPipeline s;
    // The same number in two written forms, both on the server before either device opens.
    const std::int64_t a = s.lead("0551234567");
    const std::int64_t b = s.lead("+966 55 123 4567");
    const CrmContext one = s.device("PIPEA111PIPEA111PIPE");
    const CrmContext two = s.device("PIPEB222PIPEB222PIPE");
    const std::int64_t first = convertLeadToCustomer(one, a);
    // The second device has to find the customer that the first has just made, though its own copy
    // was opened before that customer existed. Otherwise a second card and a second account would
    // appear, which the counts below would show.
    const std::int64_t second = convertLeadToCustomer(two, b);
    EXPECT_EQ(first, second);
    EXPECT_EQ(queryInt(*s.direct, "SELECT COUNT(*) FROM partners"), 1);
    EXPECT_EQ(queryInt(*s.direct, "SELECT COUNT(*) FROM accounts a JOIN accounts p ON p.id = a.parent_id "
                                  "WHERE p.code = '121'"),
              1);
    EXPECT_EQ(queryInt(*s.direct, "SELECT COUNT(*) FROM leads WHERE partner_id = ? AND stage = 'visited'", {first}), 2);

    // Added after both devices were opened, so it was not in the copies they started with. A
    // device that did not fetch it would refuse the change as a missing lead.
    const std::int64_t c = s.lead("0557777777");
    changeLeadStage(one, c, "lost", std::string("timing"));
    // The second device takes the lead out of lost, so it must also clear the reason that the
    // first device wrote.
    changeLeadStage(two, c, "contacted");
    const Row row = s.direct->query("SELECT stage, status, lost_reason FROM leads WHERE id = ?", {c}).front();
    EXPECT_EQ(row.text("stage"), "contacted");
    EXPECT_EQ(row.text("status"), "contacted");
    EXPECT_TRUE(row["lost_reason"].isNull());
    // One entry for each device's move: the later change replaces the stage but must not replace
    // the earlier log line.
    EXPECT_EQ(queryInt(*s.direct, "SELECT COUNT(*) FROM crm_activities WHERE lead_id = ? AND kind = 'stage'", {c}), 2);
}

}  // namespace
}  // namespace tesvar
