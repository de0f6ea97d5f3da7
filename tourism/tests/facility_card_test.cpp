// Facility cards: the dialog's state and the save of the ministry client on a real company file — the
// required id after cleaning, the sealed secret that is never shown again, binding to this device and the
// refusal without a device code, the credentials a licence shares between its cards (with their audit rows),
// and one transaction for the whole save.

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/secrets/settings_vault.h"
#include "database/gateway/data_gateway.h"
#include "tourism/ntmp/facility_card_state.h"
#include "tourism/tests/ntmp_fixture.h"

namespace tesvar {
namespace {

using testing::NtmpCompany;

struct Dialog {
    NtmpClient client;
    FacilityCardState state;
    Dialog(NtmpCompany& c, std::optional<Row> card = std::nullopt) : client(c.client()), state(client, std::move(card)) {
        state.load();
    }
};

std::optional<Row> firstCard(NtmpCompany& c) {
    const Rows rows = c.client().listNtmpFacilities();
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

std::int64_t audits(NtmpCompany& c) { return queryInt(*c.db, "SELECT COUNT(*) FROM audit_log WHERE action = 'ntmp_facility'"); }

TEST(FacilityCard, TheIdIsRequiredAfterCleaning) {
    NtmpCompany c;
    for (const char* id : {"", "   ", "\u200B\u200B", " \u200F\uFEFF "}) {
        Dialog d(c);
        d.state.setFacilityIdText(id);
        d.state.setSecretText("S3cr3t");
        EXPECT_FALSE(d.state.save());
        EXPECT_EQ(d.state.errorText(), "معرّف المنشأة مطلوب");
    }
    EXPECT_TRUE(c.cards().empty());
}

TEST(FacilityCard, TheSecretIsSealedBoundAndNeverShownAgain) {
    NtmpCompany c;
    c.db->execute("DELETE FROM branches");
    Dialog d(c);
    EXPECT_FALSE(d.state.showsBranchField());
    EXPECT_EQ(d.state.secretHint(), "facilitySecret");
    d.state.setLicenceText(" 12 345 ");
    d.state.setFacilityIdText(" F-1 ");
    d.state.setSecretText(" S3cr\u200Bet ");
    ASSERT_TRUE(d.state.save());
    Rows cards = c.cards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].text("branch_id"), "0");
    EXPECT_EQ(cards[0].text("license_no"), "12 345");  // as typed, trimmed
    EXPECT_EQ(cards[0].text("facility_id"), "F-1");
    EXPECT_TRUE(isVaultValue(cards[0].text("facility_secret")));
    EXPECT_EQ(openSettingSecret(SettingsVault(testing::kDeviceA, c.secrets), cards[0].text("facility_secret")), "S3cret");
    EXPECT_EQ(cards[0].text("device_id"), testing::deviceA());
    EXPECT_EQ(cards[0].text("is_active"), "1");
    EXPECT_EQ(cards[0].text("updated_at").substr(0, 2), "20");

    Dialog again(c, firstCard(c));
    EXPECT_EQ(again.state.secretText(), "");
    EXPECT_EQ(again.state.secretHint(), "— محفوظ —");
    EXPECT_EQ(again.state.facilityIdText(), "F-1");
    EXPECT_EQ(again.state.foreignDevice(), std::nullopt);

    // An empty secret keeps the stored one and its device.
    c.db->execute("UPDATE ntmp_facilities SET device_id = 'KV-OTHER'");
    const std::string sealed = c.cards()[0].text("facility_secret");
    Dialog keep(c, firstCard(c));
    EXPECT_EQ(keep.state.foreignDevice(), "KV-OTHER");
    keep.state.setLicenceText("999");
    ASSERT_TRUE(keep.state.save());
    cards = c.cards();
    EXPECT_EQ(cards[0].text("facility_secret"), sealed);
    EXPECT_EQ(cards[0].text("device_id"), "KV-OTHER");
    EXPECT_EQ(cards[0].text("license_no"), "999");

    // A new secret typed here binds the card to this device; the note is gone on the next opening.
    Dialog rebind(c, firstCard(c));
    rebind.state.setSecretText("new");
    ASSERT_TRUE(rebind.state.save());
    EXPECT_EQ(c.cards()[0].text("device_id"), testing::deviceA());
    EXPECT_EQ(Dialog(c, firstCard(c)).state.foreignDevice(), std::nullopt);
}

TEST(FacilityCard, NoSecretIsStoredWhileThisDeviceHasNoCode) {
    NtmpCompany c;
    c.settings["device.code"] = "";
    Dialog d(c);
    d.state.setFacilityIdText("F-1");
    d.state.setSecretText("S3cr3t");
    EXPECT_FALSE(d.state.save());
    EXPECT_EQ(d.state.errorText(), "لا رمز لهذا الجهاز — أعد تشغيل البرنامج ليُولَّد");
    EXPECT_TRUE(c.cards().empty());
    d.state.setSecretText("");
    EXPECT_TRUE(d.state.save());
    EXPECT_EQ(c.cards()[0].text("facility_secret"), "");
    EXPECT_TRUE(c.cards()[0]["device_id"].isNull());
}

TEST(FacilityCard, ALicenceSharesItsCredentialsBetweenItsCards) {
    NtmpCompany c;
    c.card(1, "F-OLD", "", "12 34");
    c.card(3, "F-X", "", "5555");
    c.db->execute("UPDATE ntmp_facilities SET device_id = 'KV-OTHER' WHERE branch_id = 3");
    c.card(2, "F-1", "S3cr3t", "1234");  // same licence as branch 1 once cleaned
    Rows cards = c.cards();
    EXPECT_EQ(cards[0].text("facility_id"), "F-1");
    EXPECT_EQ(cards[0].text("facility_secret"), cards[1].text("facility_secret"));
    EXPECT_EQ(cards[0].text("device_id"), testing::deviceA());
    EXPECT_EQ(cards[0].text("license_no"), "12 34");
    EXPECT_EQ(cards[2].text("facility_id"), "F-X");
    EXPECT_EQ(audits(c), 1);
    EXPECT_EQ(queryScalar(*c.db, "SELECT details FROM audit_log WHERE action = 'ntmp_facility'")->toText(),
              "نُسخ معرّف المنشأة وسرّها من بطاقة الفرع 2 إلى بطاقة الفرع 1 للرخصة نفسها");

    // A new card of the licence, saved with the licence and an id alone, takes the first sibling's credentials.
    c.card(4, "typed", "", "1 2 3 4");
    cards = c.cards();
    EXPECT_EQ(cards[3].text("facility_id"), "F-1");
    EXPECT_EQ(cards[3].text("facility_secret"), cards[0].text("facility_secret"));
    EXPECT_EQ(cards[3].text("device_id"), testing::deviceA());
    EXPECT_EQ(audits(c), 2);
    NtmpClient client = c.client();
    EXPECT_TRUE(client.facilityForBranch(4)->isUsable());

    // Only the licence changes (same id, no new secret): the card alone is written.
    const std::string sibling = c.cards()[0].text("updated_at");
    c.card(2, "F-1", "", "1234-b");
    EXPECT_EQ(c.cards()[0].text("updated_at"), sibling);
    EXPECT_EQ(c.cards()[1].text("license_no"), "1234-b");
    EXPECT_EQ(audits(c), 2);
}

TEST(FacilityCard, TheWholeSaveIsOneTransactionAndItsErrorShowsInTheDialog) {
    NtmpCompany c;
    c.card(1, "F-1", "S3cr3t", "1234");
    c.card(2, "F-1", "", "1234");
    const Rows before = c.cards();
    const std::int64_t audited = audits(c);
    // The sibling's copy fails after the card itself was written.
    c.db->execute("CREATE TRIGGER no_copy BEFORE UPDATE ON ntmp_facilities WHEN OLD.branch_id = 2 "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    Dialog d(c, firstCard(c));
    d.state.setFacilityIdText("F-9");
    d.state.setSecretText("other");
    EXPECT_FALSE(d.state.save());
    ASSERT_TRUE(d.state.errorText());
    EXPECT_FALSE(d.state.errorText()->empty());
    const Rows after = c.cards();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].values(), before[i].values());
    EXPECT_EQ(audits(c), audited);
}

TEST(FacilityCard, BranchesAndTheCardShown) {
    NtmpCompany c;
    c.db->execute("DELETE FROM branches");
    c.db->execute("INSERT INTO branches (id, code, name, is_active) VALUES (7, 'B2', 'المطعم', 1), (6, 'B1', 'الفندق', 1), "
                  "(8, 'B0', 'مغلق', 0)");
    c.card(6, "F-1", "S3cr3t", "12345");
    Dialog d(c, firstCard(c));
    EXPECT_TRUE(d.state.showsBranchField());
    EXPECT_EQ(d.state.branchOptions(),
              (std::vector<std::pair<std::int64_t, std::string>>{{0, "المنشأة كلها"}, {6, "B1 — الفندق"}, {7, "B2 — المطعم"}}));
    EXPECT_EQ(d.state.selectedBranch(), 6);
    // A branch without a card keeps what the fields hold, so a second card of the licence is one save away.
    d.state.setSecretText("typed");
    d.state.chooseBranch(7);
    EXPECT_EQ(d.state.currentCard(), std::nullopt);
    EXPECT_EQ(d.state.licenceText(), "12345");
    EXPECT_EQ(d.state.facilityIdText(), "F-1");
    EXPECT_EQ(d.state.secretText(), "");
    EXPECT_EQ(d.state.secretHint(), "facilitySecret");
    ASSERT_TRUE(d.state.save());
    EXPECT_EQ(c.cards()[1].text("facility_secret"), c.cards()[0].text("facility_secret"));
    // Back on a branch with a card: its texts.
    Dialog e(c);
    e.state.setFacilityIdText("something");
    e.state.chooseBranch(6);
    EXPECT_EQ(e.state.facilityIdText(), "F-1");
    EXPECT_EQ(e.state.licenceText(), "12345");
    e.state.chooseBranch(std::nullopt);
    EXPECT_EQ(e.state.selectedBranch(), 0);
}

TEST(FacilityCard, ASaveEmptiesTheTokenCache) {
    NtmpCompany c;
    c.card(0, "F-1", "S3cr3t");
    NtmpClient client = c.client();
    ASSERT_TRUE(client.getFacilityToken(*client.facilityForBranch(0)));
    EXPECT_EQ(client.cachedTokenCount(), 1u);
    client.saveFacilityCard(0, "F-1", "S3cr3t", "");
    EXPECT_EQ(client.cachedTokenCount(), 0u);
}

}  // namespace
}  // namespace tesvar
