// The claims list as the workspace uses it between a check and a sending: a check that readies claims listed
// under «مسودة» shows them under «جاهزة» so that they can be sent, and a claim on its way again no longer
// carries the payer's note of its earlier sending.
#include <gtest/gtest.h>

#include "database/gateway/data_gateway.h"
#include "health/insurance/nphies/claims_state.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

struct ClaimsFile {
    testing::HealthCompany company;
    std::int64_t patient = 0, payer = 0, coverage = 0;
    ClaimsFile() {
        DataGateway& db = company.db();
        payer = db.execute("INSERT INTO payers (code, name, gateway) VALUES ('B1', 'بوبا', 'manual')");
        patient = db.execute("INSERT INTO patients (file_no, name, id_no, gender, birth_date) VALUES ('F-1', 'أحمد', '2123456789', 'male', '1985-03-02')");
        coverage = db.execute("INSERT INTO patient_coverages (patient_id, payer_id, member_no) VALUES (?, ?, 'M-1')", {patient, payer});
    }
    std::int64_t addClaim(const std::string& status, const std::optional<std::string>& note = std::nullopt) {
        const std::int64_t id = company.db().execute(
            "INSERT INTO claims (claim_type, patient_id, coverage_id, payer_id, status, total, vat, response_note) "
            "VALUES ('professional', ?, ?, ?, ?, 100, 15, ?)",
            {patient, coverage, payer, status, note ? Value(*note) : Value()});
        company.db().execute("UPDATE claims SET claim_no = ? WHERE id = ?", {"CL" + std::to_string(id), id});
        return id;
    }
};

TEST(ClaimsList, ACheckThatReadiesDraftsShowsThemUnderReadySoTheyCanBeSent) {
    ClaimsFile f;
    const std::int64_t claim = f.addClaim("draft");
    ClaimsState state(f.company.context());
    ASSERT_EQ(state.filter(), std::optional<std::string>("draft"));
    state.reload();
    ASSERT_EQ(state.claims().size(), 1u);

    // The check readied it: on the draft list it would be gone and nothing left to send.
    f.company.db().execute("UPDATE claims SET status = 'ready' WHERE id = ?", {claim});
    EXPECT_TRUE(state.showReadyAfterCheck(ClaimCheckResult{.ready = 1}));
    EXPECT_EQ(state.filter(), std::optional<std::string>("ready"));
    state.reload();
    EXPECT_EQ(state.readyIdsToSend(), (std::vector<std::int64_t>{claim}));

    // Nothing readied, or a list that shows ready claims anyway: the filter stays.
    struct Case {
        std::optional<std::string> filter;
        int ready;
        bool moves;
    };
    for (const Case& c : {Case{"draft", 0, false}, Case{std::nullopt, 2, false}, Case{"ready", 1, false}, Case{"rejected", 1, true}}) {
        ClaimsState other(f.company.context());
        other.setFilter(c.filter);
        EXPECT_EQ(other.showReadyAfterCheck(ClaimCheckResult{.ready = c.ready}), c.moves) << c.filter.value_or("all");
        EXPECT_EQ(other.filter(), c.moves ? std::optional<std::string>("ready") : c.filter);
    }
}

TEST(ClaimsList, TheRejectionNoteLeavesTheCardOnceTheClaimIsOnItsWayAgain) {
    ClaimsFile f;
    for (const char* status : {"rejected", "draft", "ready", "queued", "submitted", "partial"}) {
        f.addClaim(status, std::string("لا تغطية للخدمة"));
    }
    ClaimsState state(f.company.context());
    state.setFilter(std::nullopt);
    state.reload();
    ASSERT_EQ(state.claims().size(), 6u);
    for (const ClaimListRow& row : state.claims()) {
        const bool shown = ClaimsState::rowSubtitle(row).find("لا تغطية للخدمة") != std::string::npos;
        const bool onItsWay = row.status == "ready" || row.status == "queued" || row.status == "submitted";
        EXPECT_EQ(shown, !onItsWay) << row.status;
    }
}

}  // namespace
}  // namespace tesvar
