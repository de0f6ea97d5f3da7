// The prior-authorisations tab's state: the list as it reads, who is offered a reply, and what the reply
// dialog saves (hidden fields keep their text; only "partial" takes the amount).
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/nphies/prior_auths_state.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

// A company with one payer, one patient and one card, ready for prior authorisations to be added
// to it.
struct Tab {
    testing::HealthCompany company;
    std::int64_t patient = 0, coverage = 0;
    // The order follows the references: the card needs the ids of both the payer and the patient.
    Tab() {
        DataGateway& db = company.db();
        const std::int64_t payer = company.addPayer({.name = "بوبا"});
        patient = db.execute("INSERT INTO patients (file_no, name) VALUES ('F-1', 'سارة')");
        coverage = company.addCoverage({.patientId = patient, .payerId = payer});
    }
    // Writes the row straight into the table, so a test can start from any status without going
    // through the sending code. Returns the new row's id.
    std::int64_t add(const std::string& no, const std::string& status, double requested, double approved = 0,
                     std::optional<std::string> ref = std::nullopt, std::optional<std::string> why = std::nullopt) {
        return company.db().execute(
            "INSERT INTO prior_auths (auth_no, patient_id, coverage_id, status, total_requested, total_approved, "
            "payer_ref, justification) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {no, patient, coverage, status, requested, approved, ref ? Value(*ref) : Value(), why ? Value(*why) : Value()});
    }
};

TEST(PriorAuthorizationsTab, ListTextsAndReplyOffer) {
    Tab t;
    // The reason carries a control character (U+0007) that the subtitle expected below no longer
    // has.
    t.add("PA-1", "approved", 1250.5, 1000, "AUTH-1", "ألم\u0007 الركبة");
    t.add("PA-2", "pending", 300);
    PriorAuthorizationsState state(t.company.context());
    state.reload();
    ASSERT_EQ(state.entries().size(), 2u);
    // The newest request comes first, so PA-2, added second, is entry 0.
    const PriorAuthEntry& pending = state.entries()[0];
    EXPECT_EQ(pending.title, "PA-2 — سارة — بوبا");
    // An approved amount of 0, a missing number and a missing reason leave no part behind: the
    // subtitle ends after the requested amount.
    EXPECT_EQ(pending.subtitle, "مطلوب 300.00");
    EXPECT_TRUE(pending.canReply);
    const PriorAuthEntry& approved = state.entries()[1];
    EXPECT_EQ(approved.subtitle, "مطلوب 1,250.50 · موافَق 1,000.00 · رقم AUTH-1 · ألم الركبة");
    EXPECT_FALSE(approved.canReply) << "a decided request is not answered again";

    // Holding ins.claims alone lets the user read the list but not answer, not even the pending
    // request.
    PriorAuthorizationsState viewer(t.company.context(std::set<std::string>{"ins.claims"}));
    viewer.reload();
    EXPECT_FALSE(viewer.entries()[0].canReply);
}

TEST(PriorAuthorizationsTab, ListShowsTheNewest500) {
    Tab t;
    // One transaction for all the rows, since a commit for each of the 502 would slow the test
    // down.
    t.company.db().transaction([&] {
        for (int i = 1; i <= 502; ++i) t.add("PA-" + std::to_string(i), "sent", 10);
    });
    PriorAuthorizationsState state(t.company.context());
    state.reload();
    ASSERT_EQ(state.entries().size(), 500u);
    // 502 requests less the 500 shown leaves out the two oldest, so the list runs from PA-502 down
    // to PA-3.
    EXPECT_EQ(state.entries().front().authNo, "PA-502");
    EXPECT_EQ(state.entries().back().authNo, "PA-3");
}

TEST(PriorAuthorizationsTab, ReplyDialogSaves) {
    Tab t;
    const std::int64_t id = t.add("PA-1", "sent", 1800, 0, "OLD-7");
    PriorAuthorizationsState state(t.company.context());
    state.reload();
    // A copy, because saveReply reads the list again and the test goes on using this entry
    // afterwards.
    const PriorAuthEntry entry = state.entries().front();
    // The form starts as a full approval: the number already on file, and the requested 1800 as
    // the amount, written without a thousands separator.
    PriorAuthReplyForm form = state.startReply(entry);
    EXPECT_EQ(form.status, "approved");
    EXPECT_EQ(form.approvalNumber, "OLD-7");
    EXPECT_EQ(form.approvedAmount, "1800.00");
    EXPECT_EQ(state.replyTitle(entry), "ردّ الموافقة PA-1 — سارة");
    EXPECT_TRUE(form.showsApprovalNumber());
    EXPECT_FALSE(form.showsAmount());

    form.status = "partial";
    form.approvedAmount = "1,250.50";
    form.approvalNumber = " A-9 ";
    EXPECT_TRUE(form.showsAmount());
    // Moving away from "partial" and back must not lose what was typed; the save below relies on
    // both texts still being there.
    form.status = "rejected";  // the hidden fields keep their text
    EXPECT_FALSE(form.showsApprovalNumber());
    EXPECT_EQ(form.approvedAmount, "1,250.50");
    form.status = "partial";
    state.saveReply(entry, form);
    const Row row = t.company.db().query("SELECT status, payer_ref, total_approved FROM prior_auths WHERE id = ?", {id}).front();
    // What was typed is cleaned on the way in: "1,250.50" is stored as the number 1250.5 and " A-9
    // " as "A-9".
    EXPECT_EQ(row.text("status") + "|" + row.text("payer_ref") + "|" + row.text("total_approved"), "partial|A-9|1250.5");
    EXPECT_FALSE(state.entries().front().canReply) << "the list was read again";

    // Saving again is refused (answered already) and the list still reads the file.
    EXPECT_THROW(state.saveReply(entry, form), BusinessRuleError);
    EXPECT_EQ(state.entries().size(), 1u);
}

}  // namespace
}  // namespace tesvar
