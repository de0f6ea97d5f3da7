// The insurance set-up screen's state: selection across reloads, what the panes show, the payer dialog's
// dependent fields and the class dialog's fields.
#include <gtest/gtest.h>

#include "health/insurance/insurance_setup_state.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Covers three situations in turn: a company with no payers, one with two payers, and a context
// without a database. Rows are added with the fixture before the state that should see them is
// reloaded, because the lists are filled by reloadPayersForSetup.
TEST(InsuranceSetupState, TheSelectionSurvivesAReloadAndAFailedReadKeepsTheLists) {
    HealthCompany company;
    InsuranceSetupState empty(company.context());
    ASSERT_TRUE(empty.reloadPayersForSetup());
    EXPECT_TRUE(empty.showsNoPayersNote());
    EXPECT_FALSE(empty.showsPolicyButtons());
    EXPECT_TRUE(empty.policies().empty());

    // The inactive payer goes in first and sorts last by name, so an id order or an active-only
    // read would fail the checks below.
    const auto zain = company.addPayer({.name = "زين", .active = false});
    const auto axa = company.addPayer({.name = "أكسا"});
    const auto policy = company.addPolicy(zain, "P-2");
    // P-1 after P-2 and class A after B: insertion runs against the expected order, so the lists
    // must be sorted to pass.
    company.addPolicy(zain, "P-1");
    company.addClass(policy, {.name = "B"});
    company.addClass(policy, {.name = "A"});
    InsuranceSetupState state(company.context());
    ASSERT_TRUE(state.reloadPayersForSetup());
    ASSERT_EQ(state.payers().size(), 2u) << "inactive payers stay in the list";
    EXPECT_EQ(state.selectedPayer()->id, axa) << "the first by name";
    EXPECT_TRUE(state.policies().empty());

    // Selecting a payer brings in its policies and their classes at once, with no further reload.
    state.selectPayer(zain);
    ASSERT_EQ(state.policies().size(), 2u);
    EXPECT_EQ(state.policies()[0].policyNo, "P-1");
    ASSERT_EQ(state.classesOf(policy).size(), 2u);
    EXPECT_EQ(state.classesOf(policy)[0].name, "A");
    EXPECT_EQ(state.policiesTitle(), "وثائق زين");
    // A reload without a kept selection would land on the first payer, so finding the second one
    // here shows that the id was carried over.
    ASSERT_TRUE(state.reloadPayersForSetup());
    EXPECT_EQ(state.selectedPayer()->id, zain) << "kept by its id";

    // The row is removed behind the state's back; the next reload has to notice it.
    company.db().execute("DELETE FROM payers WHERE id = ?", {zain});
    ASSERT_TRUE(state.reloadPayersForSetup());
    EXPECT_EQ(state.selectedPayer()->id, axa) << "a selection that is gone moves to the first";

    // The gateway is dropped on a copy of the context. The reload then reports failure by
    // returning false, where the store's constructor throws.
    HealthContext closed = state.context();
    closed.gateway.reset();
    InsuranceSetupState failing(closed);
    EXPECT_FALSE(failing.reloadPayersForSetup());
    EXPECT_TRUE(failing.payers().empty());
}

TEST(InsuranceSetupState, RowsAndDialogTexts) {
    struct Case {
        PolicyClass k;
        std::string subtitle;
    };
    // The constructor argument is the policy's id.
    PolicyClass plain(1);
    plain.copayPct = 20;
    PolicyClass full(1);
    full.copayPct = 20;
    full.copayMax = 30;
    full.annualLimit = 10000;
    // The authorisation threshold and categories are set but missing from the expected subtitle:
    // they are not part of this text. The excluded categories come out dental first although
    // radiology was given first.
    full.authOver = 500;
    full.excludedCategories = {"radiology", "dental"};
    full.authCategories = {"lab"};
    for (const Case& c : {Case{plain, "تحمّل 20%"}, Case{full, "تحمّل 20% · بحد 30.00 · سنوي 10,000.00 · مستثنى: أسنان، أشعة"}})
        EXPECT_EQ(InsuranceSetupState::classSubtitle(c.k), c.subtitle);

    // Parts that are empty drop out together with their separator, so an empty policy gives an
    // empty text.
    EXPECT_EQ(InsuranceSetupState::policySubtitle({.holderName = "أرامكو", .endDate = "2025-12-31"}), "أرامكو · حتى 2025-12-31");
    EXPECT_EQ(InsuranceSetupState::policySubtitle({}), "");
    EXPECT_EQ(InsuranceSetupState::policyTitle({.policyNo = "P-1", .name = "ذهبية"}), "P-1 ذهبية");
    EXPECT_EQ(InsuranceSetupState::payerSubtitle({.kind = "tpa", .gateway = "nphies"}), "TPA · نفيس مباشر");

    Payer payer = InsuranceSetupState::newPayer();
    EXPECT_EQ(payer.kind, "insurer");
    EXPECT_EQ(payer.gateway, "manual");
    EXPECT_TRUE(payer.isActive);
    EXPECT_EQ(InsuranceSetupState::payerDialogTitle(payer), "شركة تأمين جديدة");
    EXPECT_EQ(InsuranceSetupState::nphiesIdLabel(payer), "معرّف الشركة في نفيس");
    EXPECT_FALSE(InsuranceSetupState::gatewayHint(payer));
    // The star that marks the identifier as required follows the gateway: absent for manual,
    // present for the linked one.
    payer.gateway = "intermediary";
    EXPECT_EQ(InsuranceSetupState::nphiesIdLabel(payer), "معرّف الشركة في نفيس *");
    EXPECT_NE(InsuranceSetupState::gatewayHint(payer)->find("TESVAR_INTERMEDIARY_KEY"), std::string::npos);
    // The id alone switches the title from a new payer to an edit.
    payer.id = 3;
    EXPECT_EQ(InsuranceSetupState::payerDialogTitle(payer), "تعديل الشركة");
}

// An inactive insurer can still be a parent, while a payer of kind tpa cannot.
TEST(InsuranceSetupState, AParentIsAnInsurerOtherThanThePayerEdited) {
    HealthCompany company;
    const auto a = company.addPayer({.name = "أ", .active = false});
    const auto b = company.addPayer({.name = "ب"});
    company.addPayer({.name = "ت", .kind = "tpa"});
    InsuranceSetupState state(company.context());
    state.reloadPayersForSetup();
    auto ids = [&](const Payer& editing) {
        std::vector<std::int64_t> out;
        for (const Payer& p : state.parentChoices(editing)) out.push_back(*p.id);
        return out;
    };
    // A payer not yet saved has no id, so nothing is left out. Editing b then removes b by its id,
    // even with its kind changed in the dialog.
    EXPECT_EQ(ids(Payer{}), (std::vector<std::int64_t>{a, b}));
    EXPECT_EQ(ids(Payer{.id = b, .kind = "tpa"}), (std::vector<std::int64_t>{a}));
}

// The payer dialog's notes under the gateway: each linked gateway shows its own, a manual payer neither.
TEST(InsuranceSetupState, EachLinkedGatewayShowsItsOwnHint) {
    // The last row shows that gateway names are compared with their case: the upper-case spelling
    // counts as not linked.
    const struct {
        const char* gateway;
        bool nphies, intermediary, needsId;
    } cases[] = {{"manual", false, false, false},
                 {"nphies", true, false, true},
                 {"intermediary", false, true, true},
                 {"NPHIES", false, false, false}};
    for (const auto& c : cases) {
        Payer payer;
        payer.gateway = c.gateway;
        EXPECT_EQ(InsuranceSetupState::showsNphiesHint(payer), c.nphies) << c.gateway;
        EXPECT_EQ(InsuranceSetupState::showsIntermediaryHint(payer), c.intermediary) << c.gateway;
        EXPECT_EQ(InsuranceSetupState::needsNphiesId(payer), c.needsId) << c.gateway;
    }
}

TEST(InsuranceSetupState, ClassFieldsReadBackAsTheyWereTyped) {
    PolicyClass k(4);
    k.id = 9;
    k.name = "A";
    k.copayMax = 1500;
    // Numbers become text with grouped thousands, so the way back has to accept the comma: 1500
    // shows as "1,500" and reads as 1500.
    const PolicyClassFields fields = InsuranceSetupState::classFields(k);
    EXPECT_EQ(fields.copayPct, "0");
    EXPECT_EQ(fields.copayMax, "1,500");
    struct Case {
        std::string typed;
        double read;
    };
    // Empty or unreadable text gives 0 and not an error; for the annual limit, 0 means no limit.
    // Spaces around a number are ignored.
    for (const Case& c : {Case{"", 0}, Case{"abc", 0}, Case{"1,500", 1500}, Case{" 12.5 ", 12.5}}) {
        PolicyClassFields f = fields;
        f.annualLimit = c.typed;
        const PolicyClass read = InsuranceSetupState::classFromFields(k, f);
        EXPECT_EQ(read.annualLimit, c.read) << c.typed;
        // The ids are not among the typed values. They come from the record passed in beside the
        // fields, so an edited class stays the same row of the same policy.
        EXPECT_EQ(read.id, 9);
        EXPECT_EQ(read.policyId, 4);
    }
}

}  // namespace
}  // namespace tesvar
