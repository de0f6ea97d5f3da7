/*
 * Tests the partner entry states and the partners list without any widget; the tests that need
 * data build a fresh company file. The quick entry states hold a form, reach the service through a
 * callback, and return the stored partner from a save, or nothing when it is refused. The card
 * state is loaded before its proposed code or stored opening is read, and the list state is
 * reloaded before its rows and balances are. Refusals are compared by their Arabic text, so
 * rewording a message breaks a test here.
 */
#include <gtest/gtest.h>

#include "core/format/vat_number.h"
#include "trade/partners/partner_states.h"
#include "trade/tests/trade_fixture.h"

namespace tesvar {
namespace {

using testing::TradeCompany;

// With a good VAT number this form passes the whole check, so a case built on it fails only
// through that number or what the case changes. The address fields stay unset, which a tax
// customer is allowed.
QuickCustomerForm taxForm(const char* vat) {
    QuickCustomerForm f;
    f.name = "عميل";
    f.taxCustomer = true;
    f.vatNumber = vat;
    return f;
}

// The validator returns one message, so the order of its checks matters. The last case has both a
// blank name and the number 12, and the name's message is expected. The case before it has the
// same number with taxCustomer off and passes, since the number is judged only for a tax customer.
TEST(QuickCustomerForm, FirstRefusalWins) {
    struct Case {
        QuickCustomerForm form;
        std::optional<std::string> error;
    };
    auto with = [](QuickCustomerForm f, auto change) {
        change(f);
        return f;
    };
    // Fourteen digits give the length message even though they begin and end with 3; fifteen
    // digits that begin with 2 or end with 4 give the shape message. Arabic-Indic digits are
    // accepted in the VAT number and in the building number.
    const Case cases[] = {
        {taxForm("300000000000003"), std::nullopt},
        {taxForm("٣٠٠٠٠٠٠٠٠٠٠٠٠٠٣"), std::nullopt},
        {taxForm("30000000000003"), std::string(kVatNumberLengthError)},
        {taxForm("300000000000004"), std::string(kVatNumberShapeError)},
        {taxForm("200000000000003"), std::string(kVatNumberShapeError)},
        {with(taxForm("300000000000003"), [](auto& f) { f.buildingNo = "123"; }), "رقم المبنى يجب أن يكون 4 أرقام"},
        {with(taxForm("300000000000003"), [](auto& f) { f.buildingNo = "١٢٣٤"; }), std::nullopt},
        {with(taxForm("300000000000003"), [](auto& f) { f.postalCode = "1234"; }), "الرمز البريدي يجب أن يكون 5 أرقام"},
        {with(taxForm("300000000000003"), [](auto& f) { f.extraNo = "12345"; }), "الرقم الإضافي يجب أن يكون 4 أرقام"},
        {with(taxForm("12"), [](auto& f) { f.taxCustomer = false; }), std::nullopt},
        {with(taxForm("12"), [](auto& f) { f.name = "   "; }), "اسم العميل مطلوب"},
    };
    for (const Case& c : cases) EXPECT_EQ(validateQuickCustomerForm(c.form), c.error) << c.form.vatNumber;
}

TEST(QuickCustomer, SavesWithItsAccountAndTheAddressLineOfATaxCustomer) {
    TradeCompany c;
    PartnerService service(&c.db(), c.context());
    // The lambda returns a reference to the local service, so the service has to be declared
    // before the state and outlive it.
    QuickCustomerState state([&]() -> PartnerService& { return service; });
    state.form = taxForm("٣١٠ ١٢٢ ٣٩٣ ٥٠٠ ٠٠٣");
    // An empty short address takes over the building number, 1234. Once it holds a text of its
    // own, RRRD1234, the next building number, 4321, leaves it alone.
    state.setBuildingNo("1234");
    EXPECT_EQ(state.form.shortAddress, "1234");
    state.form.shortAddress = "RRRD1234";
    state.setBuildingNo("4321");
    EXPECT_EQ(state.form.shortAddress, "RRRD1234");
    // Set on the form directly, past setBuildingNo, so the address line begins with 1234 and not
    // 4321. That line joins building, street, district, city and postal code; the region and the
    // short address stay out of it.
    state.form.buildingNo = "1234";
    state.form.street = "الملك فهد";
    state.form.district = "العليا";
    state.form.city = "الرياض";
    state.form.postalCode = "12345";
    state.form.region = std::string(saudiRegionNames()[0]);
    const auto saved = state.saveQuickCustomer();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->account_id);
    EXPECT_EQ(saved->code, "121001");
    EXPECT_EQ(saved->tax_number, "310122393500003");
    EXPECT_EQ(saved->address, "1234، الملك فهد، العليا، الرياض، 12345");
    EXPECT_FALSE(saved->commercial_reg);

    // Without taxCustomer the number 12 doesn't stop the save, but neither it nor the street is
    // stored: both come back empty.
    QuickCustomerState plain([&]() -> PartnerService& { return service; });
    plain.form.name = "نقدي";
    plain.form.vatNumber = "12";
    plain.form.street = "شارع";
    const auto walkIn = plain.saveQuickCustomer();
    ASSERT_TRUE(walkIn);
    EXPECT_FALSE(walkIn->address);
    EXPECT_FALSE(walkIn->tax_number);
}

TEST(QuickCustomer, AFailedSaveKeepsWhatWasTyped) {
    TradeCompany c;
    PartnerService service(&c.db(), c.context());
    QuickCustomerState state([&]() -> PartnerService& { return service; });
    state.form.name = "عميل";
    // The trigger refuses only the partner's row, so the form's own checks have already passed. A
    // customer is saved together with an account under 121, and the last count checks that no such
    // account is left behind when the partner fails.
    c.db().execute("CREATE TRIGGER refuse BEFORE INSERT ON partners BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_FALSE(state.saveQuickCustomer());
    EXPECT_EQ(state.error()->rfind("تعذّر الحفظ: DbException: ", 0), 0u) << *state.error();
    EXPECT_EQ(state.form.name, "عميل");
    EXPECT_FALSE(state.saving());
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM accounts WHERE code LIKE '121%' AND code <> '121'"), 0);
}

// The quick vendor entry takes an optional VAT number, but one that is given goes through the same check.
TEST(QuickVendor, AGivenVatNumberMustBeValid) {
    TradeCompany c;
    PartnerService service(&c.db(), c.context());
    QuickVendorState state([&]() -> PartnerService& { return service; }, "vendor", "مورد الورق");
    EXPECT_EQ(state.form.code, "221001");
    EXPECT_EQ(state.title(), "مورّد جديد");
    struct Case {
        const char* vat;
        bool taxable;
        std::optional<std::string> error;
    };
    // The first two rows are refused with taxable off, so a number that is given is checked
    // whatever the switch says. In the third row the switch alone makes an empty number a refusal.
    const Case cases[] = {
        {"30000000000003", false, std::string(kVatNumberLengthError)},
        {"300000000000004", false, std::string(kVatNumberShapeError)},
        {"", true, std::string(kVatNumberLengthError)},
    };
    for (const Case& k : cases) {
        state.form.vatNumber = k.vat;
        state.form.taxable = k.taxable;
        EXPECT_FALSE(state.save());
        EXPECT_EQ(state.error(), k.error) << k.vat;
    }
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM partners"), 0);
    state.form.vatNumber = "٣٠٠٠٠٠٠٠٠٠٠٠٠٠٣";
    const auto saved = state.save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->tax_number, "300000000000003");
    EXPECT_EQ(saved->kind, "vendor");
    EXPECT_TRUE(saved->account_id);
    // A blank name is refused silently: save() returns nothing and error() is empty as well, so a
    // caller has to look at the returned value.
    state.form.name = " ";
    EXPECT_FALSE(state.save());
    EXPECT_FALSE(state.error());
}

TEST(PartnerCard, ProposesCodesFollowsTheVatNumberAndPostsTheOpening) {
    TradeCompany c;
    PartnerService service(&c.db(), c.context());
    PartnerCardState card([&]() -> PartnerService& { return service; }, std::nullopt, "customer");
    card.loadPartnerCard();
    EXPECT_EQ(card.title(), "بطاقة زبون");
    EXPECT_EQ(card.fields.code, "121001");
    // A change of kind replaces the code while it is still the proposed one, 121001 to 221001. The
    // typed V-7 survives the change back to customer.
    card.chooseKind("vendor");
    EXPECT_EQ(card.fields.code, "221001");
    card.fields.code = "V-7";
    card.chooseKind("customer");
    EXPECT_EQ(card.fields.code, "V-7");

    card.setVatNumber("٣٠٠ ٠٠٠ ٠٠٠ ٠٠٠ ٠٠٣");
    EXPECT_TRUE(card.taxable());
    card.setVatNumber("300000");
    EXPECT_FALSE(card.taxable());
    card.setVatNumber("3000000000");
    card.touchTaxable(false);
    EXPECT_TRUE(card.showsSimplifiedNote());
    card.setVatNumber("300000000000004");
    EXPECT_FALSE(card.taxable());
    card.touchTaxable(true);
    card.fields.name = "زبون";
    EXPECT_FALSE(card.savePartnerCard());
    EXPECT_EQ(card.toast()->text, kVatNumberShapeError);
    card.setVatNumber("٣٠٠ ٠٠٠ ٠٠٠ ٠٠٠ ٠٠٣");
    card.fields.opening = "150";
    card.fields.code = "121001";
    ASSERT_TRUE(card.savePartnerCard()) << card.toast()->text;
    const auto id = *card.partner().id;
    const Partner stored = *service.getPartnerById(id);
    EXPECT_EQ(stored.tax_number, "300000000000003");
    EXPECT_TRUE(stored.is_taxable);
    EXPECT_DOUBLE_EQ(service.partnerOpeningBalance(id), 150);

    PartnerCardState again([&]() -> PartnerService& { return service; }, stored, "customer");
    again.loadPartnerCard();
    EXPECT_EQ(again.fields.opening, "150.00");
    // 150.004 is 150.00 at two decimals, so the opening counts as unchanged and its journal stays.
    // count() returns the integer the query selects, which here is the journal's id and not a
    // number of rows.
    again.fields.opening = "150.004";
    const auto journal = c.count("SELECT id FROM journals WHERE source_type = 'partner_opening'");
    ASSERT_TRUE(again.savePartnerCard());
    EXPECT_EQ(c.count("SELECT id FROM journals WHERE source_type = 'partner_opening'"), journal);
    again.fields.opening = "0";
    ASSERT_TRUE(again.savePartnerCard());
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM journals WHERE source_type = 'partner_opening'"), 0);
    again.fields.name = " ";
    EXPECT_FALSE(again.savePartnerCard());
    EXPECT_EQ(again.toast()->text, "الاسم مطلوب");
}

TEST(PartnerCard, AVendorIsNeverTaxableAndAReaderCannotSave) {
    TradeCompany c;
    PartnerService service(&c.db(), c.context());
    PartnerCardState vendor([&]() -> PartnerService& { return service; }, std::nullopt, "vendor");
    vendor.loadPartnerCard();
    EXPECT_FALSE(vendor.showsTaxableSwitch());
    vendor.fields.name = "مورد";
    // The same number would make a customer taxable; for a vendor the kind decides, and is_taxable
    // is stored off.
    vendor.setVatNumber("300000000000003");
    ASSERT_TRUE(vendor.savePartnerCard());
    EXPECT_FALSE(service.getPartnerById(*vendor.partner().id)->is_taxable);

    PartnerService reader(&c.db(), c.contextWith({"partners.view"}));
    PartnerCardState card([&]() -> PartnerService& { return reader; }, std::nullopt, "customer");
    card.loadPartnerCard();
    EXPECT_FALSE(card.canSave());
    card.fields.name = "س";
    EXPECT_FALSE(card.savePartnerCard());
    EXPECT_EQ(card.toast()->text, "تعذّر الحفظ: " + std::string(kNoPartnersEditRight));

    const auto retail = c.file.addPartner("R", "customer", std::nullopt);
    c.db().execute("UPDATE partners SET is_retail = 1 WHERE id = ?", {retail});
    EXPECT_EQ(partnerForDocumentCard(service, retail).toast, "العميل القطاعي لا تُعدَّل بطاقته من الفاتورة");
    EXPECT_TRUE(partnerForDocumentCard(service, *vendor.partner().id).partner);
}

// The retail customer and the hotel's guest accounts belong to the program: their rows offer no «حذف».
TEST(PartnersList, TheProgramsOwnPartnersOfferNoDelete) {
    struct Case {
        const char* code;
        bool retail;
        bool deletable;
    };
    // The third row isn't marked retail, so its refusal rests on the code alone.
    const Case cases[] = {{"C-1", false, true}, {"C-2", true, false}, {kGuestAccountsPartnerCode, false, false}};
    for (const Case& k : cases) {
        Partner p;
        p.code = k.code;
        p.is_retail = k.retail;
        EXPECT_EQ(PartnersListState::canDelete(p), k.deletable) << k.code;
    }
}

TEST(PartnersList, BalancesCountsAndDelete) {
    TradeCompany c;
    PartnerService service(&c.db(), c.context());
    // The sign picks the document: 150 is booked as a sale and -20 as a return of 20. The 0.004 is
    // there for rounding: it must show as 0.00 with the neutral tone 0, not as a debit.
    const std::pair<const char*, double> owed[] = {{"121001", 150}, {"121002", -20}, {"121003", 0.004}};
    std::vector<std::int64_t> ids;
    for (const auto& [code, amount] : owed) {
        c.file.addAccount(code, code, "121");
        ids.push_back(c.file.addPartner(code, "customer", code));
        c.file.addCreditInvoice({.kind = amount < 0 ? "sale_return" : "sale", .docNo = code, .date = "2025-01-01",
                                 .partnerId = ids.back(), .net = std::abs(amount)});
    }
    const auto both = c.file.addPartner("221001", "both", std::nullopt);
    PartnersListState customers([&]() -> PartnerService& { return service; }, "customer", c.context());
    customers.reloadPartnersList();
    EXPECT_EQ(customers.countText(), "4 جهات");
    EXPECT_EQ(customers.rows().size(), 4u);
    EXPECT_EQ(customers.balanceText(ids[0]), "150.00 مدين");
    EXPECT_EQ(customers.balanceText(ids[1]), "20.00 دائن");
    EXPECT_EQ(customers.balanceText(ids[2]), "0.00");
    EXPECT_EQ(customers.balanceTone(ids[2]), 0);
    PartnersListState vendors([&]() -> PartnerService& { return service; }, "vendor", c.context());
    vendors.reloadPartnersList();
    ASSERT_EQ(vendors.rows().size(), 1u);
    EXPECT_EQ(*vendors.rows()[0].id, both);
    EXPECT_FALSE(vendors.showsTaxFix());
    EXPECT_EQ(vendors.newButtonText(), "مورّد جديد");

    customers.setSearchText("121002");
    customers.reloadPartnersList();
    EXPECT_EQ(customers.countText(), "جهة واحدة");
    // No reload follows the cleared search. The successful delete below reloads the list itself,
    // so the count goes from the one match to three: four partners less the deleted one.
    customers.setSearchText("");
    customers.deletePartner(ids[0]);
    EXPECT_TRUE(customers.toast()->error);
    customers.deletePartner(both);
    EXPECT_EQ(customers.toast()->text, "حُذف «جهة 221001»");
    EXPECT_EQ(customers.countText(), "3 جهات");

    TaxCustomerFixResult r;
    EXPECT_EQ(PartnersListState::taxFixResultLines(r),
              std::vector<std::string>{"لا عميلَ يحتاج تصحيحاً: كلُّ من له رقمٌ ضريبيٌّ صالح ضريبيٌّ من قبل."});
    r.marked = 2;
    r.invalidNumbers = {"أ"};
    const auto lines = PartnersListState::taxFixResultLines(r);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "عُلّم 2 عميلاً ضريبياً، ونُظّف رقمُ 0.");
    EXPECT_EQ(lines[1], "رقمُهم الضريبيّ ليس رقماً سعودياً صالحاً — صحّحه في بطاقاتهم (1):");
}

TEST(PartnersList, PagesOfAHundredWithTheirBalances) {
    TradeCompany c;
    PartnerService service(&c.db(), c.context());
    // The insert names no kind, so these rows reach the customers list through the table's
    // defaults. The 250 rows come as pages of 100, 100 and 50, and after the third hasMore() turns
    // false.
    for (int i = 0; i < 250; ++i)
        c.db().execute("INSERT INTO partners (code, name) VALUES (?, 'p')", {std::to_string(1000 + i)});
    PartnersListState list([&]() -> PartnerService& { return service; }, "customer", c.context());
    list.reloadPartnersList();
    EXPECT_EQ(list.rows().size(), 100u);
    EXPECT_TRUE(list.hasMore());
    list.loadNextPage();
    list.loadNextPage();
    EXPECT_EQ(list.rows().size(), 250u);
    EXPECT_FALSE(list.hasMore());
    EXPECT_EQ(list.balanceText(*list.rows().back().id), "0.00");
}

}  // namespace
}  // namespace tesvar
