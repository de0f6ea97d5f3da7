// What the property screens show and read, on a real company file: typed amounts, the new-lease form's
// defaults, preview and refusals, the units board's data, tiles and card actions.

#include <gtest/gtest.h>

#include <string>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "property/boards/property_forms.h"
#include "property/testing/property_fixture.h"

namespace tesvar {
namespace {

using testing::PropertyFixture;

// Checks the text side of the property screens: typed fields become numbers or a refusal, a
// new-lease form derives its end date and previews its payments, an owners form turns lines into
// shares, and the units board turns loaded rows into tiles, card lines and actions. The form tests
// mostly need no company, because reading and previewing work on the form alone; the share and
// board tests build one with PropertyFixture. formRefusal gives the ValidationError's message as
// text, or "(accepted)" when nothing was thrown.
std::string formRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(TypedAmounts, OneParserForEveryFieldAndNoSilentZero) {
    EXPECT_DOUBLE_EQ(readAmountField("الإيجار السنوي", "12,000"), 12000);
    EXPECT_DOUBLE_EQ(readAmountField("الإيجار السنوي", " 1500.5 "), 1500.5);
    // A blank amount counts as 0, while text that does not read is refused, so a typing mistake
    // cannot pass as zero.
    EXPECT_DOUBLE_EQ(readAmountField("الإيجار السنوي", ""), 0);
    EXPECT_EQ(formRefusal([] { readAmountField("الإيجار السنوي", "١٢ ألف"); }), "«الإيجار السنوي» ليس رقماً");
    // A blank whole number gives the caller's fallback. With -1 the caller can tell "left blank"
    // from a typed 0.
    EXPECT_EQ(readWholeField("إلى رقم", "", -1), -1);
    EXPECT_EQ(readWholeField("من رقم", "101"), 101);
    EXPECT_EQ(formRefusal([] { readWholeField("الغرف", "2.5"); }), "«الغرف» ليس رقماً");
}

TEST(NewLeaseFormTest, DefaultsFollowTheDayAndThePresetUnit) {
    NewLeaseForm plain = NewLeaseForm::startingOn("2024-02-29", std::nullopt);
    // A year on from 29 February 2024 there is no such day, so the date falls back to 28 February
    // 2025, and the lease ends the day before: 2025-02-27.
    EXPECT_EQ(plain.endDate, "2025-02-27");
    EXPECT_FALSE(plain.commercial);
    EXPECT_EQ(plain.rent, "");
    EXPECT_FALSE(plain.unitId);
    // Changing the start works the end date out again: a year after 2024-01-31 is 2025-01-31, less
    // one day 2025-01-30.
    plain.setStart("2024-01-31");
    EXPECT_EQ(plain.endDate, "2025-01-30");

    PropertyFixture property;
    const std::int64_t b = property.addBuilding("برج", "B001");
    PropertyRepository repo(property.context());
    for (const char* kind : {"shop", "office", "warehouse", "room", "apartment", "villa"}) {
        // The kind doubles as the unit number, which keeps the six units distinct in one building.
        const Row unit = *repo.getPropertyUnit(property.addUnit(b, kind, {.kind = kind, .rent = 36000}));
        const NewLeaseForm form = NewLeaseForm::startingOn("2025-01-01", unit);
        // Of the six kinds, apartment and villa start a residential lease and the other four a
        // commercial one. The unit's rent is carried into the form as text.
        EXPECT_EQ(form.commercial, std::string(kind) != "apartment" && std::string(kind) != "villa") << kind;
        EXPECT_EQ(form.rent, "36000");
    }
}

TEST(NewLeaseFormTest, PreviewShowsWhatSavingWouldWrite) {
    NewLeaseForm form = NewLeaseForm::startingOn("2024-01-01", std::nullopt);
    // Nothing can be worked out without a rent, so the preview is empty text rather than an error.
    EXPECT_EQ(form.preview(), "");
    form.endDate = "2024-12-31";
    form.rent = "50,000";
    form.services = "2400";
    form.frequency = "quarterly";
    form.commercial = true;
    // Four quarters: 50,000 / 4 = 12,500 rent plus 2,400 / 4 = 600 services makes 13,100. A
    // commercial lease adds 15% tax to both parts, so 13,100 becomes 15,065 and the total 52,400
    // becomes 60,260.
    EXPECT_EQ(form.preview(), "4 دفعات — الأولى 15,065.00 في 2024-01-01 — الإجمالي 60,260.00");
    form.commercial = false;
    // The same lease as residential carries no tax: 13,100 a quarter, 52,400 in all.
    EXPECT_EQ(form.preview(), "4 دفعات — الأولى 13,100.00 في 2024-01-01 — الإجمالي 52,400.00");
    // An end date equal to the start leaves no period to bill, so the preview goes blank again.
    form.endDate = "2024-01-01";
    EXPECT_EQ(form.preview(), "");
}

TEST(NewLeaseFormTest, SavingNeedsAUnitATenantAndNumbersThatRead) {
    NewLeaseForm form = NewLeaseForm::startingOn("2024-01-01", std::nullopt);
    form.rent = "12000";
    // The refusals come in a fixed order, unit, then tenant, then the amounts, so one is cleared
    // at a time here.
    EXPECT_EQ(formRefusal([&] { form.read(); }), "اختر الوحدة");
    // Neither 5 nor 7 exists in a database; read() only asks that an id was chosen.
    form.unitId = 5;
    EXPECT_EQ(formRefusal([&] { form.read(); }), "اختر المستأجر");
    form.tenantId = 7;
    form.deposit = "خمسة";
    EXPECT_EQ(formRefusal([&] { form.read(); }), "«التأمين» ليس رقماً");
    form.deposit = "5,000";
    form.ejarNo = "  ";
    const NewLease lease = form.read();
    EXPECT_DOUBLE_EQ(lease.deposit, 5000);
    // A number field holding only spaces is stored as no value, not as blanks.
    EXPECT_FALSE(lease.ejarNo);
    EXPECT_EQ(lease.endDate, "2024-12-31");
}

TEST(UnitOwnersFormTest, TheFirstOwnerProposesAHundredAndEveryShareMustRead) {
    PropertyFixture property;
    const std::int64_t b = property.addBuilding("برج", "B001");
    const std::int64_t unit = property.addUnit(b, "1");
    const std::int64_t zaid = property.addOwner("زيد"), amal = property.addOwner("أمل"), badr = property.addOwner("بدر");
    PropertyRepository repo(property.context());
    UnitOwnersForm form = UnitOwnersForm::from(repo.listOwnersWithUnitCounts(), repo.listUnitOwners(unit));
    EXPECT_TRUE(form.lines.empty());
    ASSERT_EQ(form.others().size(), 3u);
    // Sorted by name: amal comes first although zaid was added first.
    EXPECT_EQ(form.others()[0].second, "أمل");
    form.add(zaid);
    form.add(amal);
    form.add(zaid);  // already in the form
    ASSERT_EQ(form.lines.size(), 2u);
    // The first owner is proposed the whole unit. The second gets a blank share, and the first is
    // not cut down to make room; the user decides the split.
    EXPECT_EQ(form.lines[0].share, "100");
    EXPECT_EQ(form.lines[1].share, "");
    EXPECT_EQ(form.others().size(), 1u);
    form.lines[0].share = "60";
    form.lines[1].share = "ستون";
    // One unreadable share refuses the whole list, even though the first line's 60 is fine.
    EXPECT_EQ(formRefusal([&] { form.shares(); }), "«الحصة %» ليس رقماً");
    form.lines[1].share = "40";
    repo.saveUnitOwners(unit, form.shares());
    const UnitOwnersForm again = UnitOwnersForm::from(repo.listOwnersWithUnitCounts(), repo.listUnitOwners(unit));
    ASSERT_EQ(again.lines.size(), 2u);
    EXPECT_EQ(again.lines[0].ownerId, zaid);
    EXPECT_EQ(again.lines[1].share, "40");
    form.remove(0);
    // Removal is by position. After the first call the remaining line moves to position 0, so the
    // same index empties the form.
    form.remove(0);
    repo.saveUnitOwners(unit, form.shares());  // every owner removed: the unit has none
    EXPECT_TRUE(repo.listUnitOwners(unit).empty());
    (void)badr;
}

// One unit of each state the board tells apart: vacant with an ended lease behind it, leased with
// a running lease, and hotel-run with none.
class Board : public ::testing::Test {
protected:
    void SetUp() override {
        palms = property.addBuilding("برج النخيل", "B001");
        vacant = property.addUnit(palms, "101");
        leased = property.addUnit(palms, "102", {.status = "leased"});
        hotel = property.addUnit(palms, "103", {.status = "hotel"});
        tenant = property.addTenant("سالم");
        property.addLeaseRow(leased, tenant, "2025-01-01", "2025-07-31", 12000);
        property.addLeaseRow(vacant, tenant, "2024-01-01", "2024-06-30", 12000, "ended");
    }
    PropertyFixture property;
    std::int64_t palms = 0, vacant = 0, leased = 0, hotel = 0, tenant = 0;
};

TEST_F(Board, TilesAndCardsTellArrearsAndLeaseEnds) {
    // The spaces around the search text are ignored, and "10" matches part of the number: 101, 102
    // and 103.
    const UnitsBoardData data = UnitsBoardState::load(property.context(), {.search = "  10 "});
    ASSERT_EQ(data.units.size(), 3u);
    EXPECT_EQ(data.figures.total, 3);
    const std::vector<UnitTile> tiles = UnitsBoardState::tiles(data.units, property.today);
    EXPECT_TRUE(tiles[0].arrears);  // the ended lease left six unpaid months
    EXPECT_EQ(tiles[0].tenant, "");
    EXPECT_EQ(tiles[0].statusLabel, "شاغرة");
    EXPECT_EQ(tiles[0].color, "#2E7D32");
    // The lease ends on 2025-07-31, 46 days after the fixture's today, which still counts as
    // ending soon.
    EXPECT_TRUE(tiles[1].endingSoon);
    EXPECT_EQ(tiles[1].tenant, "سالم");
    EXPECT_EQ(UnitsBoardState::cardTitle(data.units[0]), "برج النخيل — وحدة 101");
    // Arrears at 1,000 a month: January to June 2024 of the ended lease, 6,000 in all. No tenant
    // is named because the unit is vacant now.
    EXPECT_EQ(UnitsBoardState::cardSubtitle(data.units[0]), "شقة · شاغرة · متأخر 6,000.00");
    // Also six months, January to June 2025; July is not due yet on 15 June.
    EXPECT_EQ(UnitsBoardState::cardSubtitle(data.units[1]), "شقة · مؤجرة · سالم حتى 2025-07-31 · متأخر 6,000.00");
}

TEST_F(Board, CardActionsFollowTheUnitAndTheRights) {
    const UnitsBoardData data = UnitsBoardState::load(property.context(), {});
    // Joins the labels with "|" and marks a disabled action with "*", so one comparison covers
    // which actions appear, their order and whether they can be used.
    auto labels = [&](const Row& unit, const PropertyContext& context, bool hotelOn) {
        std::string out;
        for (const UnitCardEntry& e : UnitsBoardState::cardActions(unit, context, hotelOn))
            out += e.label + (e.enabled ? "" : "*") + "|";
        return out;
    };
    // A vacant unit can be leased or handed to the hotel; the hotel entry goes away when that
    // module is off, as the next line shows.
    EXPECT_EQ(labels(data.units[0], property.context(), true), "عقد إيجار|طلب صيانة|تشغيلها مفروشة من الفندق|تعديل الوحدة والملاك|");
    EXPECT_EQ(labels(data.units[0], property.context(), false), "عقد إيجار|طلب صيانة|تعديل الوحدة والملاك|");
    // A leased unit leads to its lease file in place of a new lease, and is not offered to the
    // hotel.
    EXPECT_EQ(labels(data.units[1], property.context(), true), "ملف العقد|طلب صيانة|تعديل الوحدة والملاك|");
    EXPECT_EQ(labels(data.units[2], property.context(), true), "طلب صيانة|فك الربط بالفندق|تعديل الوحدة والملاك|");
    // The right to view alone gives no actions at all, not a list of disabled ones.
    EXPECT_EQ(labels(data.units[0], property.contextWith({"property.view"}), true), "");

    const std::vector<UnitChoice> choices = NewLeaseForm::unitChoices(data.units);
    ASSERT_EQ(choices.size(), 2u);  // the hotel-run unit is not offered
    // A leased unit stays among the choices, marked so the user can see it is taken.
    EXPECT_EQ(choices[1].label, "برج النخيل — 102 (مؤجرة)");
}

}  // namespace
}  // namespace tesvar
