// The property dialogs' forms and the owners screen's state on a real company file, without a window: what a
// form opens with from the row edited, what it refuses before anything is written (nothing is saved then),
// what its save writes, and the owners screen's range, figures and collectable fees.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "property/boards/owners_screen_state.h"
#include "property/boards/property_dialog_forms.h"
#include "property/testing/property_fixture.h"

namespace tesvar {
namespace {

using testing::PropertyFixture;

// Exercises form objects and the owners screen's state against a freshly built company. A test
// opens a form from a stored row or a loader's result, edits its text fields as a user would type
// them, and calls save, which first reads the fields and then hands back a callable; running that
// callable writes and returns an id or a count. A field that does not read therefore throws
// ValidationError before a callable exists. formFieldRefusal turns that exception into its
// message, or "(accepted)" when nothing is thrown; other exceptions pass through and fail the
// test.
std::string formFieldRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "(accepted)";
}

class DialogForms : public ::testing::Test {
protected:
    // The expected labels and refusals are Arabic text, so the language is set before the rows are
    // made. One test below switches it to English for a while, which is another reason not to rely
    // on what an earlier test left behind.
    void SetUp() override {
        setUiLanguage("ar");
        property.addWarehouse();
        palms = property.addBuilding("برج النخيل", "B001");
        unit = property.addUnit(palms, "101", {.area = 120, .rent = 36000});
    }
    // The id must exist, because front() is taken without looking at the row count. The table name
    // is joined into the SQL since a placeholder can only stand for a value; the id itself is
    // bound.
    Row row(const std::string& table, std::int64_t id) {
        return property.db().query("SELECT * FROM " + table + " WHERE id = ?", {id}).front();
    }
    // Passing nullopt loads the dialog for a new unit; passing an id loads it for that unit, with
    // its owners' shares.
    UnitDialogLoad unitLoad(std::optional<std::int64_t> id) { return PropertyDialogActions::unitDialog(property.context(), id); }

    PropertyFixture property;
    // Filled in by SetUp. GoogleTest builds a new DialogForms for each test, so ids and edits do
    // not carry over from one test to the next.
    std::int64_t palms = 0, unit = 0;
};

TEST_F(DialogForms, TheUnitFormOpensFromItsRowAndSavesItWithItsShares) {
    const std::int64_t salem = property.addOwner("سالم");
    const std::int64_t noura = property.addOwner("نورة");
    property.addShare(unit, salem, 60);
    property.addShare(unit, noura, 40);
    // Sets columns the addUnit call in SetUp left out, so the form has something to carry from the
    // row: rooms and furnished are checked on opening, electricity_no after saving.
    property.db().execute("UPDATE prop_units SET rooms = 3, furnished = 1, electricity_no = 'E-7' WHERE id = ?", {unit});

    // Two sources feed the form: the loader gives the buildings and the owners' shares, the row
    // gives the unit's own fields.
    std::optional<UnitForm> form = UnitForm::open(unitLoad(unit), row("prop_units", unit));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->id, unit);
    EXPECT_EQ(form->building, std::to_string(palms));
    // Stored numbers come back as plain text, 120 as "120" and 36000 as "36000", without decimals
    // or grouping.
    EXPECT_EQ(form->area, "120");
    EXPECT_EQ(form->rent, "36000");
    EXPECT_EQ(form->rooms, "3");
    EXPECT_TRUE(form->furnished);
    ASSERT_EQ(form->owners.lines.size(), 2u);
    EXPECT_EQ(form->owners.lines[0].share, "60");

    // Typed the way a user might: the grouping comma must be dropped on reading (40,000 becomes
    // 40000) and the spaces around the floor trimmed ("  2 " becomes "2").
    form->rent = "40,000";
    form->floor = "  2 ";
    // Both lines change together, from 60 and 40 to 50 and 50, so the shares still add up to 100.
    form->owners.lines[0].share = "50";
    form->owners.lines[1].share = "50";
    // The first pair of parentheses reads the form, the second runs the write. For an edited unit
    // the write returns the id it was opened with.
    EXPECT_EQ(form->save(property.context())(), unit);
    const Row saved = row("prop_units", unit);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(saved["rent_amount"]), 40000);
    EXPECT_EQ(saved.text("floor"), "2");
    // This field was not touched in the form, so saving must write the loaded value back and not
    // blank it.
    EXPECT_EQ(saved.text("electricity_no"), "E-7");
    const Rows shares = property.db().query("SELECT share FROM prop_unit_owners WHERE unit_id = ? ORDER BY owner_id", {unit});
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(shares[0]["share"]), 50);
}

TEST_F(DialogForms, TheLeaseChoicesMarkALeasedUnitInTheInterfacesLanguage) {
    const std::int64_t leased = property.addUnit(palms, "102");
    const std::int64_t salem = property.addTenant("سالم");
    property.addLeaseRow(leased, salem, "2025-01-01", "2025-12-31", 12000);
    // The status is set straight in the table so that the unit's row agrees with the lease just
    // added; the free unit 101 keeps the status it was created with.
    property.db().execute("UPDATE prop_units SET status = 'leased' WHERE id = ?", {leased});
    const NewLeaseDialogData data = prepareNewLeaseDialog(property.context(), std::nullopt);
    struct Case {
        const char* language;
        std::string free, taken;
    };
    // The data is prepared once and labelled twice, which shows that the label is built when the
    // choices are asked for and not when the data is loaded. The building's name is company data
    // and stays as stored in both languages; only the mark in brackets is translated.
    for (const Case& c : {Case{"ar", "برج النخيل — 101", "برج النخيل — 102 (مؤجرة)"}, Case{"en", "برج النخيل — 101", "برج النخيل — 102 (leased)"}}) {
        SCOPED_TRACE(c.language);
        setUiLanguage(c.language);
        const FormChoices units = leaseUnitChoices(data.units);
        ASSERT_EQ(units.size(), 2u);
        EXPECT_EQ(units[0], (std::pair<std::string, std::string>{std::to_string(unit), c.free}));
        EXPECT_EQ(units[1], (std::pair<std::string, std::string>{std::to_string(leased), c.taken}));
    }
    // Back to Arabic before the remaining checks, so the test ends in the language it started
    // with.
    setUiLanguage("ar");
    const FormChoices tenants = leaseTenantChoices(data.tenants);
    ASSERT_EQ(tenants.size(), 1u);
    EXPECT_EQ(tenants[0], (std::pair<std::string, std::string>{std::to_string(salem), "سالم"}));
    const FormChoices frequencies = rentFrequencyChoices();
    ASSERT_FALSE(frequencies.empty());
    // Looks for the key "monthly" alone, so adding or reordering frequencies does not break the
    // test.
    EXPECT_NE(std::find_if(frequencies.begin(), frequencies.end(), [](const auto& f) { return f.first == "monthly"; }), frequencies.end());
}

TEST_F(DialogForms, ANewUnitNeedsABuildingAndStartsInTheFirst) {
    // A second company with no building. A unit has to belong to one, so open returns nothing and
    // there is no form to show.
    PropertyFixture bare;
    EXPECT_FALSE(UnitForm::open(PropertyDialogActions::unitDialog(bare.context(), std::nullopt), std::nullopt));

    std::optional<UnitForm> form = UnitForm::open(unitLoad(std::nullopt), std::nullopt);
    ASSERT_TRUE(form);
    // An empty id is what makes the save below insert a unit and return its new id instead of
    // updating one.
    EXPECT_FALSE(form->id);
    // The first building is chosen in advance, held as text because the choices use text keys.
    EXPECT_EQ(form->building, std::to_string(palms));
    EXPECT_EQ(form->kind, "apartment");
    ASSERT_EQ(form->buildings.size(), 1u);
    EXPECT_EQ(form->buildings[0].second, "برج النخيل");
    // Without owners the unit is saved alone.
    form->unitNo = "102";
    const std::int64_t made = form->save(property.context())();
    EXPECT_EQ(row("prop_units", made).text("unit_no"), "102");
    EXPECT_EQ(property.count("prop_unit_owners"), 0);
}

TEST_F(DialogForms, AFieldThatDoesNotReadIsRefusedAndNothingIsWritten) {
    const std::int64_t salem = property.addOwner("سالم");
    property.addShare(unit, salem, 100);
    struct Case {
        const char* name;
        std::function<IdWrite()> save;
        // Left empty when the test only requires some refusal and does not fix its wording, as in
        // the share case.
        std::string message;
    };
    // The closures below hold context and unitRow by reference, so both must outlive the cases;
    // they do, as locals of the same test.
    const PropertyContext context = property.context();
    const Row unitRow = row("prop_units", unit);
    // Builds a save that reopens the form from the untouched row and spoils one field, so a
    // refusal can only come from that field. edit is captured by copy because it is a parameter
    // that is gone once unitWith returns.
    auto unitWith = [&](std::function<void(UnitForm&)> edit) {
        return [&, edit] {
            // Dereferenced without a check: SetUp made a building, and the unit being edited
            // exists.
            UnitForm form = *UnitForm::open(unitLoad(unit), unitRow);
            edit(form);
            return form.save(context);
        };
    };
    // The same idea for bulk creation. Only the building is filled in and the other fields keep
    // their defaults, so the area and rent cases also show that those fields are refused by name
    // without a number range being typed first.
    auto bulkWith = [&](std::function<void(BulkUnitsForm&)> edit) {
        return [&, edit] {
            BulkUnitsForm form;
            form.buildingId = palms;
            edit(form);
            return form.save(context);
        };
    };
    // "2.5" is a valid number but not a whole one, so rooms refuses it. "110ب" starts with digits
    // and is still refused: a field must read to its end, not just up to the first letter. The
    // rent label differs between the two forms, and the message quotes the label of the form in
    // use.
    const std::vector<Case> cases = {
        {"unit area", unitWith([](UnitForm& f) { f.area = "كبيرة"; }), "«المساحة م²» ليس رقماً"},
        {"unit rooms", unitWith([](UnitForm& f) { f.rooms = "2.5"; }), "«الغرف» ليس رقماً"},
        {"unit rent", unitWith([](UnitForm& f) { f.rent = "١٢ ألف"; }), "«الإيجار السنوي المقترح» ليس رقماً"},
        {"unit share", unitWith([](UnitForm& f) { f.owners.lines[0].share = "نصف"; }), ""},
        {"bulk from", bulkWith([](BulkUnitsForm& f) { f.first = "أ"; }), "«من رقم» ليس رقماً"},
        {"bulk to", bulkWith([](BulkUnitsForm& f) { f.last = "110ب"; }), "«إلى رقم» ليس رقماً"},
        {"bulk area", bulkWith([](BulkUnitsForm& f) { f.area = "x"; }), "«المساحة م²» ليس رقماً"},
        {"bulk rent", bulkWith([](BulkUnitsForm& f) { f.rent = "x"; }), "«الإيجار السنوي» ليس رقماً"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // c.save() returns the write and it is dropped here without being run. The exception must
        // therefore come from reading the fields, which is what guarantees that a refused form
        // leaves the tables alone.
        const std::string message = formFieldRefusal([&] { c.save(); });
        EXPECT_NE(message, "(accepted)");
        if (!c.message.empty()) EXPECT_EQ(message, c.message);
    }
    // The state from before the loop: one unit, rent 36000, one share of 100. A partial write from
    // one of the cases would show up here.
    EXPECT_EQ(property.count("prop_units"), 1);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(row("prop_units", unit)["rent_amount"]), 36000);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(property.db().query("SELECT share FROM prop_unit_owners").front()["share"]), 100);
}

TEST_F(DialogForms, BuildingsTechniciansAndUnitsInBulkSaveWhatTheFormHolds) {
    BuildingForm building = BuildingForm::of(row("prop_buildings", palms));
    EXPECT_EQ(building.id, palms);
    EXPECT_EQ(building.name, "برج النخيل");
    // The spaces around the city must be gone in the stored row.
    building.city = " الرياض ";
    building.association = true;
    EXPECT_EQ(building.save(property.context())(), palms);
    EXPECT_EQ(row("prop_buildings", palms).text("city"), "الرياض");
    EXPECT_EQ(toIntOrZero(row("prop_buildings", palms)["has_association"]), 1);
    // Without a row the form is for a new building: no id, and "residential" chosen in advance.
    EXPECT_FALSE(BuildingForm::of(std::nullopt).id);
    EXPECT_EQ(BuildingForm::of(std::nullopt).kind, "residential");

    const std::int64_t plumber = property.addTechnician("خالد", "سباكة");
    TechnicianForm technician = TechnicianForm::of(row("prop_technicians", plumber));
    EXPECT_EQ(technician.specialty, "سباكة");
    // The size of the specialty list is fixed here, so adding or removing one means changing this
    // number too.
    EXPECT_EQ(TechnicianForm::specialties().size(), 9u);
    technician.specialty.clear();  // no choice: none stored
    technician.mobile = " 0551234567 ";
    EXPECT_EQ(technician.save(property.context())(), plumber);
    // NULL and not an empty string, so a cleared specialty is stored as no value.
    EXPECT_TRUE(row("prop_technicians", plumber)["specialty"].isNull());
    EXPECT_EQ(row("prop_technicians", plumber).text("mobile"), "0551234567");

    BulkUnitsForm bulk;
    bulk.buildingId = palms;
    bulk.first = "201";
    bulk.last = "203";
    bulk.rent = "30,000";
    // Both ends are included: 201 to 203 makes units 201, 202 and 203. The write returns how many
    // were made, not an id.
    EXPECT_EQ(bulk.save(property.context())(), 3);
    // unit_no is compared as text; "101" sorts before "201", so the unit from SetUp is left out
    // and three rows remain.
    const Rows made = property.db().query("SELECT unit_no, rent_amount FROM prop_units WHERE unit_no >= '201' ORDER BY unit_no");
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[2].text("unit_no"), "203");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(made[0]["rent_amount"]), 30000);
}

TEST_F(DialogForms, TheHotelLinkNeedsARoomTypeAndTheSharesFormSavesAlone) {
    // With no room type there is nothing to link the unit to, so no form opens. The same call
    // succeeds once types exist.
    EXPECT_FALSE(HotelLinkForm::open(unit, PropertyDialogActions::hotelRoomTypes(property.context())));
    property.addRoomType("DLX", "ديلوكس");
    const std::int64_t suite = property.addRoomType("STE", "جناح");
    std::optional<HotelLinkForm> link = HotelLinkForm::open(unit, PropertyDialogActions::hotelRoomTypes(property.context()));
    ASSERT_TRUE(link);
    ASSERT_EQ(link->roomTypes.size(), 2u);
    EXPECT_EQ(link->chosen, link->roomTypes.front().first);
    // Chosen explicitly, so that the type stored on the new room proves the form's choice was
    // used.
    link->chosen = std::to_string(suite);
    // One write changes two places: the unit's status becomes "hotel" and a room of the chosen
    // type appears in htl_rooms.
    link->save(property.context())();
    EXPECT_EQ(row("prop_units", unit).text("status"), "hotel");
    EXPECT_EQ(toIntOrZero(property.db().query("SELECT type_id FROM htl_rooms").front()["type_id"]), suite);

    const std::int64_t salem = property.addOwner("سالم");
    // The pair holds the owners to pick from and the shares the unit has now; the form needs both,
    // even when the second is empty as it is here.
    const auto [owners, shares] = PropertyDialogActions::unitOwners(property.context(), unit);
    UnitOwnersForm form = UnitOwnersForm::from(owners, shares);
    form.add(salem);
    EXPECT_EQ(saveUnitShares(property.context(), unit, form)(), 1);
    EXPECT_EQ(property.count("prop_unit_owners"), 1);
    form.lines[0].share = "كل";
    // The returned write is not run, so the refusal has to come from reading the share.
    EXPECT_NE(formFieldRefusal([&] { saveUnitShares(property.context(), unit, form); }), "(accepted)");
}

TEST_F(DialogForms, OwnerBillFeeAndPayoutFormsReadAndRefuseAsTyped) {
    const std::int64_t salem = property.addOwner("سالم", 5);
    OwnerForm owner = OwnerForm::of(row("prop_owners", salem));
    EXPECT_EQ(owner.base.id, salem);
    EXPECT_EQ(owner.rate, "5");
    owner.rate = "نسبة";  // a rate that does not read is none
    // Unlike the unit form's numbers, an unreadable rate does not raise a refusal; read() gives 0
    // and the form could still be saved.
    EXPECT_DOUBLE_EQ(owner.read().mgmtFeeRate, 0);
    owner.rate = "7.5";
    EXPECT_EQ(owner.save(property.context())(), salem);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(row("prop_owners", salem)["mgmt_fee_rate"]), 7.5);
    EXPECT_EQ(OwnerForm::of(std::nullopt).rate, "0");

    UtilityBillForm bill = UtilityBillForm::open(PropertyDialogActions::units(property.context()), "2025-06-15");
    // The bill's period is the month of the given day, so 2025-06-15 gives "2025-06".
    EXPECT_EQ(bill.period, "2025-06");
    ASSERT_EQ(bill.units.size(), 1u);
    EXPECT_EQ(bill.units[0].second, "برج النخيل — 101");
    AssociationFeesForm fees = AssociationFeesForm::open(PropertyDialogActions::buildings(property.context()), "2025-06-15");
    // Association fees run by quarter: June is in the second, hence "2025-Q2".
    EXPECT_EQ(fees.period, "2025-Q2");
    EXPECT_EQ(fees.building, std::to_string(palms));
    // The balance is rounded to two decimals, 925.456 to "925.46". A balance below zero proposes
    // no amount, since there is nothing to pay out.
    EXPECT_EQ(OwnerPayoutForm::of(salem, 925.456).amount, "925.46");
    EXPECT_EQ(OwnerPayoutForm::of(salem, -3).amount, "");
    EXPECT_EQ(OwnerPayoutForm::of(salem, 0).method, "bank");

    struct Case {
        const char* name;
        std::function<void()> save;
        std::string message;
    };
    const PropertyContext context = property.context();
    auto counts = std::make_shared<AssociationBillingResult>();
    // Each case edits a copy of the opened form, leaving bill and fees unchanged for the next one.
    // The unit is asked for before the amount is judged. Blank, "0" and a word all give the same
    // "enter the amount" message, so here an unreadable amount counts as a missing one.
    const std::vector<Case> cases = {
        {"bill without a unit", [&] { UtilityBillForm b = bill; b.amount = "100"; b.save(context); }, "اختر الوحدة"},
        {"bill without an amount", [&] { UtilityBillForm b = bill; b.unit = std::to_string(unit); b.save(context); }, "أدخل المبلغ"},
        {"bill of zero", [&] { UtilityBillForm b = bill; b.unit = std::to_string(unit); b.amount = "0"; b.save(context); }, "أدخل المبلغ"},
        {"bill not a number", [&] { UtilityBillForm b = bill; b.unit = std::to_string(unit); b.amount = "مئة"; b.save(context); }, "أدخل المبلغ"},
        {"fees without a building", [&] { AssociationFeesForm f = fees; f.building.clear(); f.save(context, counts); }, "اختر المبنى"},
        {"payout of nothing", [&] { OwnerPayoutForm::of(salem, 0).save(context); }, "أدخل المبلغ"},
        {"payout below zero", [&] { OwnerPayoutForm p = OwnerPayoutForm::of(salem, 0); p.amount = "-5"; p.save(context); }, "أدخل المبلغ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formFieldRefusal(c.save), c.message);
    }
    // The writes were never reached, so the three tables are still empty.
    EXPECT_EQ(property.count("prop_utility_bills"), 0);
    EXPECT_EQ(property.count("prop_assoc_charges"), 0);
    EXPECT_EQ(property.count("prop_owner_payouts"), 0);
}

TEST_F(DialogForms, FeesAreBilledOnTheLargestOwnerAndTheMessageCountsBoth) {
    // Saved through its form, the owner is a partner the fee can be billed to.
    OwnerForm form;
    form.name = "سالم";
    const std::int64_t salem = form.save(property.context())();
    property.addShare(unit, salem, 100);
    property.addUnit(palms, "102");  // no owner: left
    AssociationFeesForm fees = AssociationFeesForm::open(PropertyDialogActions::buildings(property.context()), "2025-06-15");
    fees.perUnit = "250";
    // Shared with the write that save returns, which fills it in when it runs. The counts are
    // meaningful only after that call, so the message is built last.
    auto counts = std::make_shared<AssociationBillingResult>();
    // Returns the number of units billed. Unit 101 has an owner and is billed; 102 has none and is
    // counted as skipped.
    EXPECT_EQ(fees.save(property.context(), counts)(), 1);
    EXPECT_EQ(counts->invoiced, 1);
    EXPECT_EQ(counts->skipped, 1);
    // A count of one is written out in words, "one unit", not as a digit.
    EXPECT_EQ(AssociationFeesForm::billedMessage(*counts), "فُوترت وحدة واحدة — وتُركت وحدة واحدة");
    const Row charge = property.db().query("SELECT * FROM prop_assoc_charges").front();
    EXPECT_EQ(charge.text("period"), "2025-Q2");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(charge["amount"]), 250);
}

TEST_F(DialogForms, TheOwnersScreenKeepsItsRangeFiguresAndCollectableFees) {
    OwnersScreenState state(property.today);
    // The range opens on the first of the current month and runs to today.
    EXPECT_EQ(state.from(), "2025-06-01");
    EXPECT_EQ(state.to(), "2025-06-15");
    // A month 13 or a word in either date makes chooseRange return false and keep the old range
    // whole; the valid end date beside the bad start is not taken over.
    EXPECT_FALSE(state.chooseRange("2025-13-01", "2025-06-30"));
    EXPECT_FALSE(state.chooseRange("2025-05-01", "أمس"));
    EXPECT_EQ(state.from(), "2025-06-01");
    EXPECT_TRUE(state.chooseRange("2025-01-01", "2025-06-30"));

    // No owner: no statement, no payout, no figures.
    state.apply(state.load(property.context())());
    EXPECT_FALSE(state.selected());
    EXPECT_FALSE(state.payoutProposal());
    EXPECT_TRUE(state.figures().empty());

    OwnerForm nouraForm, salemForm;
    nouraForm.name = "نورة";
    nouraForm.rate = "5";
    salemForm.name = "سالم";
    const std::int64_t noura = nouraForm.save(property.context())();
    const std::int64_t salem = salemForm.save(property.context())();
    // noura owns the whole unit and salem none, so the fee billed next falls on noura.
    property.addShare(unit, noura, 100);
    PropertyDialogActions::billAssociationCharges(property.context(), palms, "2025-Q2", 0, 300);
    state.apply(state.load(property.context())());
    // The first owner by name is chosen when none was.
    EXPECT_EQ(state.selected(), salem);
    ASSERT_EQ(state.ownerChoices().size(), 2u);
    EXPECT_EQ(state.ownerChoices()[0].second, "سالم");
    state.selectOwner(noura);
    // Selecting an owner is followed by a new load and apply, which bring that owner's statement
    // into the state.
    state.apply(state.load(property.context())());
    EXPECT_EQ(state.selected(), noura);
    ASSERT_TRUE(state.payoutProposal());

    const std::vector<StatementFigure> figures = state.figures();
    ASSERT_EQ(figures.size(), 7u);
    // The tones are tied to position, so this list must change together with the order of the
    // statement's figures.
    const std::vector<StatementTone> tones = {StatementTone::accent, StatementTone::accent, StatementTone::cost, StatementTone::cost,
                                              StatementTone::due,    StatementTone::paid,   StatementTone::due};
    for (std::size_t i = 0; i < figures.size(); ++i) EXPECT_EQ(figures[i].tone, tones[i]) << i;
    EXPECT_EQ(figures[2].label, "عمولة الإدارة 5%");
    // The last figure is the balance, and it is the amount the payout form proposes.
    EXPECT_DOUBLE_EQ(figures[6].value, *state.payoutProposal());
    ASSERT_EQ(state.statementCells().size(), 1u);
    EXPECT_EQ(state.statementCells()[0][1], "100%");

    ASSERT_EQ(state.chargeCells().size(), 1u);
    EXPECT_EQ(state.chargeCells()[0][3], "نورة");
    const std::optional<std::int64_t> fee = state.collectable(0, true);
    // The fee is offered only for an existing row and with the flag set: the same row with false
    // gives nothing, and neither does row 5 of a one-row table.
    ASSERT_TRUE(fee);
    EXPECT_FALSE(state.collectable(0, false));
    EXPECT_FALSE(state.collectable(5, true));
    OwnersScreenState::collect(property.context(), *fee);
    // collect works on the database and does not touch this state, so the paid fee shows only
    // after loading again.
    state.apply(state.load(property.context())());
    EXPECT_FALSE(state.collectable(0, true));  // paid in full
    EXPECT_EQ(state.chargeCells()[0][5], state.chargeCells()[0][4]);
}

}  // namespace
}  // namespace tesvar
