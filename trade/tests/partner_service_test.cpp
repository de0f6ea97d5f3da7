/*
 * Runs the partner service against a trade company's database and checks both what it returns and
 * what it leaves in the tables. Rows are seeded either through the service, which gives a partner
 * its ledger account, or by plain SQL, which allows states the service would not produce itself.
 * Where a write must be refused, the whole database is dumped before and after and the two texts
 * must match, so a snapshot has to be taken after the last deliberate change. The cases go from
 * reading and searching partners through codes, balances and opening journals to deletion, tax
 * numbers and leads.
 */
#include <gtest/gtest.h>

#include "accounting/common/amounts.h"
#include "core/errors/errors.h"
#include "database/schema/statement_builders.h"
#include "inventory/tests/catalogue_fixture.h"
#include "trade/partners/partner_service.h"
#include "trade/tests/trade_fixture.h"

namespace tesvar {
namespace {

using testing::TradeCompany;

// Inserts the given columns directly and returns the new row's id. The service is not involved, so
// the partner has no ledger account unless the caller sets one, and columns left out take the
// schema's defaults.
std::int64_t addPartnerRow(DataGateway& db, const ValueMap& columns) {
    const auto st = buildInsertStatement("partners", columns);
    return db.execute(st.sql, st.args);
}

TEST(PartnerRecord, LooseCellsReadAsZeroFalseOrNone) {
    TradeCompany c;
    const auto id = addPartnerRow(c.db(), {{"code", "C1"}, {"name", "زبون"}, {"kind", "both"}, {"price_level", 3}});
    // The row stores price level 3 but the query selects NULL in its place. A result of 0
    // therefore comes from the null cell, neither from the stored 3 nor from the record's own
    // default of 1.
    const Partner p = partnerFromRow(c.db().query("SELECT id, code, name, kind, account_id, mobile, NULL AS price_level, "
                                                  "NULL AS is_active FROM partners WHERE id = ?", {id}).front());
    EXPECT_EQ(p.kind, "both");
    EXPECT_EQ(p.price_level, 0);
    EXPECT_FALSE(p.is_active);
    EXPECT_FALSE(p.account_id);
    EXPECT_FALSE(p.mobile);
    // A record never read from a row starts with other values than null cells give: price level 1
    // instead of 0, and active instead of inactive.
    const Partner fresh;
    EXPECT_EQ(fresh.price_level, 1);
    EXPECT_TRUE(fresh.is_active);
    EXPECT_EQ(fresh.security_level, 0);
}

TEST(PartnerSearch, ConditionsOfKindLevelAndEveryWord) {
    // One condition for the level, one for the kind and one for each of the two words make four;
    // the surplus spaces add none. The arguments are 2 + 2 x 6 = 14, since each word is compared
    // with six columns, so index 2 opens the first word and index 13 closes the second.
    const auto f = partnerSearchFilter("vendor", 5, " أحمد  علي ");
    ASSERT_EQ(f.conditions.size(), 4u);
    EXPECT_EQ(f.conditions[0], "security_level <= ?");
    EXPECT_EQ(f.conditions[1], "(kind = ? OR kind = 'both')");
    EXPECT_NE(f.conditions[2].find("tax_number LIKE ? ESCAPE"), std::string::npos);
    ASSERT_EQ(f.args.size(), 14u);
    EXPECT_EQ(f.args[2], Value("%أحمد%"));
    EXPECT_EQ(f.args[13], Value("%علي%"));
    // An empty kind and a text of blanks add nothing, but the security level is still a condition.
    EXPECT_EQ(partnerSearchFilter("", 9, "   ").conditions.size(), 1u);
    // A typed percent sign is escaped inside the pattern, so it matches itself and does not act as
    // a wildcard.
    EXPECT_EQ(partnerSearchFilter("", 9, "50%").args.back(), Value("%50\\%%"));
}

// Partner 3 is of both kinds and has one search word in its name and the other in its business
// name, partner 4 has security level 7, and partner 5 is inactive. The codes are single digits so
// that a result can be written as one short string.
struct SearchCompany : TradeCompany {
    SearchCompany() {
        addPartnerRow(db(), {{"code", "1"}, {"name", "أحمد علي"}, {"kind", "customer"}, {"mobile", "0551"}});
        addPartnerRow(db(), {{"code", "2"}, {"name", "أحمد سالم"}, {"kind", "vendor"}});
        addPartnerRow(db(), {{"code", "3"}, {"name", "مؤسسة علي"}, {"kind", "both"}, {"business_name", "أحمد"}});
        addPartnerRow(db(), {{"code", "4"}, {"name", "سري"}, {"kind", "customer"}, {"security_level", 7}});
        addPartnerRow(db(), {{"code", "5"}, {"name", "موقوف"}, {"kind", "customer"}, {"is_active", 0}});
    }
};

TEST(PartnerSearch, KindsLevelsWordsAndPages) {
    SearchCompany c;
    PartnerService s(&c.db(), c.context());
    // Joining the codes in the order returned makes each comparison check the order as well as the
    // members.
    auto codes = [](const std::vector<Partner>& ps) {
        std::string out;
        for (const auto& p : ps) out += p.code;
        return out;
    };
    struct Case {
        const char* kind;
        const char* text;
        int level;
        const char* codes;
    };
    // At level 5 partner 4 drops out, giving 1235, while inactive partner 5 stays listed. The
    // two-word search gives 13 because each word may match in a different column, and a lone
    // percent sign finds nobody because no partner's text contains one.
    const Case cases[] = {
        {"customer", "", 9, "1345"}, {"vendor", "", 9, "23"},     {"", "", 9, "12345"},   {"", "", 5, "1235"},
        {"", "أحمد علي", 9, "13"},   {"", "أحمد", 9, "123"},      {"", "0551", 9, "1"},   {"vendor", "علي", 9, "3"},
        {"", "%", 9, ""},            {"customer", "سري", 5, ""},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(codes(s.searchPartners(k.kind, k.text, k.level)), k.codes) << k.kind << "/" << k.text;
        // With one-digit codes the length of the expected string is the number of partners, so the
        // count must agree with the search under the same filters.
        EXPECT_EQ(s.countPartners(k.kind, k.level, k.text), static_cast<std::int64_t>(std::string(k.codes).size()))
            << k.kind << "/" << k.text;
    }
    // Limit 2 after skipping 1 gives the second and third partners.
    EXPECT_EQ(codes(s.searchPartners("", "", 9, 2, 1)), "23");
    // A limit of 0 means no paging: all five come back and the offset of 3 is ignored.
    EXPECT_EQ(codes(s.searchPartners("", "", 9, 0, 3)), "12345");
}

// The text index narrows a search but never changes its answer, and a changed partner is found by its new
// name at the next search.
TEST(PartnerSearch, TheTextIndexFollowsEveryChange) {
    SearchCompany c;
    PartnerService s(&c.db(), c.context());
    EXPECT_EQ(s.searchPartners("", "مؤسسة").size(), 1u);
    // The name is changed by plain SQL and not through the service, so the index has to notice
    // changes made outside it too.
    c.db().execute("UPDATE partners SET name = 'شركة النور' WHERE code = '3'");
    EXPECT_EQ(s.searchPartners("", "مؤسسة").size(), 0u);
    EXPECT_EQ(s.searchPartners("", "النور").size(), 1u);
    c.db().execute("DELETE FROM partners WHERE code = '3'");
    EXPECT_EQ(s.countPartners("", 9, "النور"), 0);
    // Read after the last search: no change is still waiting by then, and the index holds one row
    // for each of the four partners left.
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM search_partners_pending"), 0);
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM search_partners"), 4);
}

TEST(PartnerCode, FollowsTheAccountsThenTheLargestNumber) {
    TradeCompany c;
    PartnerService s(&c.db(), c.context());
    // With no children yet, the first code is the parent account's code followed by 001: 121 for a
    // customer, 221 for a vendor.
    EXPECT_EQ(s.nextPartnerCode("customer"), "121001");
    EXPECT_EQ(s.nextPartnerCode("vendor"), "221001");
    c.file.addAccount("121001", "أ", "121");
    c.file.addAccount("121002", "ب", "121");
    EXPECT_EQ(s.nextPartnerCode(), "121003");
    // This partner has no account, yet its code is taken: the accounts alone would give 121003
    // again. The codes C-9, 12a and 77 do not move the series, so the next is 121004.
    addPartnerRow(c.db(), {{"code", "121003"}, {"name", "x"}});
    addPartnerRow(c.db(), {{"code", "C-9"}, {"name", "y"}});
    addPartnerRow(c.db(), {{"code", "12a"}, {"name", "z"}});
    addPartnerRow(c.db(), {{"code", "77"}, {"name", "w"}});
    EXPECT_EQ(s.nextPartnerCode(), "121004");

    TradeCompany empty;
    // Without any accounts there is no parent to number under, and with no partners either the
    // plain series starts at 1.
    empty.db().execute("DELETE FROM accounts");
    EXPECT_EQ(PartnerService(&empty.db(), empty.context()).nextPartnerCode(), "1");
}

TEST(PartnerBalances, ReadInChunksOfFourHundredFromTheAccountsLines) {
    TradeCompany c;
    testing::RecordingGateway recorded(c.db());
    PartnerService s(&recorded, c.context());
    std::vector<std::int64_t> ids;
    // Rows are added through the company's own gateway and not the recording one. These 401 plus
    // the one added below make 402 ids, which is one chunk of 400 and one of 2.
    for (int i = 0; i < 401; ++i) ids.push_back(addPartnerRow(c.db(), {{"code", std::to_string(i)}, {"name", "p"}}));
    c.file.addAccount("121009", "حساب", "121");
    const auto withAccount = c.file.addPartner("X", "customer", "121009");
    c.file.addCreditInvoice({.docNo = "S-1", .date = "2025-01-01", .partnerId = withAccount, .net = 150});
    // Placed last, the partner with an invoice falls in the second chunk, so its balance of 150
    // shows that the results of both chunks are merged.
    ids.push_back(withAccount);
    recorded.clear();
    const auto balances = s.loadPartnerBalances(ids);
    EXPECT_EQ(recorded.countStarting("SELECT p.id, COALESCE"), 2u);
    EXPECT_EQ(balances.size(), 402u);
    EXPECT_DOUBLE_EQ(balances.at(withAccount), 150);
    // A partner with no account still gets an entry, with balance 0, so a caller can look up each
    // id it asked for.
    EXPECT_DOUBLE_EQ(balances.at(ids.front()), 0);
    recorded.clear();
    // An empty list must return before any SQL is built; no statement at all may reach the
    // gateway.
    EXPECT_TRUE(s.loadPartnerBalances({}).empty());
    EXPECT_TRUE(recorded.statements().empty());
}

// ---- opening balance ----

struct OpeningCompany : TradeCompany {
    std::int64_t partner = 0;
    OpeningCompany() {
        PartnerService s(&db(), context());
        Partner p;
        p.name = "زبون";
        p.code = s.nextPartnerCode();
        partner = s.savePartner(p);
    }
    // Line order matters to the callers: the partner's line comes first and the balancing line on
    // account 213 second.
    Rows lines() {
        return db().query("SELECT jl.line_no, a.code, jl.debit, jl.credit, jl.partner_id, j.doc_no, j.is_auto FROM journal_lines jl "
                          "JOIN journals j ON j.id = jl.journal_id JOIN accounts a ON a.id = jl.account_id "
                          "WHERE j.source_type = 'partner_opening' ORDER BY jl.line_no");
    }
};

TEST(PartnerOpening, OneJournalReplacedEachTimeAndZeroLeavesNone) {
    OpeningCompany c;
    PartnerService s(&c.db(), c.context());
    struct Step {
        double amount;
        double partnerDebit, partnerCredit;
    };
    // A positive amount debits the partner and a negative one credits it, while 99.999 is rounded
    // to 100.00. The steps run on the same partner without clearing, so finding two lines each
    // time shows that the earlier journal was replaced and not added to.
    for (const Step& step : {Step{150, 150, 0}, Step{-250, 0, 250}, Step{99.999, 100, 0}}) {
        s.replacePartnerOpening(c.partner, step.amount);
        const Rows l = c.lines();
        ASSERT_EQ(l.size(), 2u) << step.amount;
        EXPECT_EQ(l[0].text("code"), "121001");
        EXPECT_DOUBLE_EQ(toDoubleOrZero(l[0]["debit"]), step.partnerDebit);
        EXPECT_DOUBLE_EQ(toDoubleOrZero(l[0]["credit"]), step.partnerCredit);
        EXPECT_EQ(toIntOrZero(l[0]["partner_id"]), c.partner);
        EXPECT_EQ(l[1].text("code"), "213");
        EXPECT_DOUBLE_EQ(toDoubleOrZero(l[1]["debit"]), step.partnerCredit);
        // Only the line on the partner's account names the partner; the balancing line must not,
        // or the partner would stand on both sides of the entry.
        EXPECT_TRUE(l[1]["partner_id"].isNull());
        EXPECT_EQ(l[0].text("doc_no"), "partner-opening-" + std::to_string(c.partner));
        EXPECT_EQ(toIntOrZero(l[0]["is_auto"]), 1);
        // The balance is read back signed, debit less credit, so the second step gives 0 - 250 =
        // -250.
        EXPECT_NEAR(s.partnerOpeningBalance(c.partner), step.partnerDebit - step.partnerCredit, 1e-9);
    }
    // 0.004 rounds to 0.00 and counts as no opening: the old journal is removed, header included,
    // and none is written.
    s.replacePartnerOpening(c.partner, 0.004);
    EXPECT_TRUE(c.lines().empty());
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM journals WHERE source_type = 'partner_opening'"), 0);
}

// A replacement that cannot post refuses before it deletes the opening already there; a replaced opening
// keeps its date.
TEST(PartnerOpening, RefusesBeforeDeletingAndKeepsTheDate) {
    OpeningCompany c;
    PartnerService s(&c.db(), c.context());
    s.replacePartnerOpening(c.partner, 150);
    // An old date on both the header and the lines tells a kept date apart from one set at posting
    // time.
    c.db().execute("UPDATE journals SET doc_date = '2020-01-01' WHERE source_type = 'partner_opening'");
    c.db().execute("UPDATE journal_lines SET doc_date = '2020-01-01'");
    const std::string before = c.file.dump();
    // The balancing account is found by its code, so renaming it makes the posting impossible. The
    // rename changes the database itself, hence a second snapshot for the refusal to be compared
    // with.
    c.db().execute("UPDATE accounts SET code = '213x' WHERE code = '213'");
    const std::string renamed = c.file.dump();
    try {
        s.replacePartnerOpening(c.partner, 300);
        FAIL();
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), kNoOpeningBalancesAccount);
    }
    EXPECT_EQ(c.file.dump(), renamed);
    c.db().execute("UPDATE accounts SET code = '213' WHERE code = '213x'");
    EXPECT_EQ(c.file.dump(), before);
    s.replacePartnerOpening(c.partner, 300);
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM journals WHERE source_type = 'partner_opening' AND doc_date = '2020-01-01'"), 1);

    // Inserted by plain SQL, this partner has no account to post to, which is refused with a
    // message of its own.
    const auto noAccount = addPartnerRow(c.db(), {{"code", "N"}, {"name", "بلا حساب"}});
    try {
        s.replacePartnerOpening(noAccount, 10);
        FAIL();
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), kNoOpeningAccount);
    }
    const std::string kept = c.file.dump();
    // A failure inside the unit (here the second line) leaves the old opening in place.
    c.db().execute("CREATE TRIGGER refuse BEFORE INSERT ON journal_lines WHEN NEW.line_no = 2 BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_THROW(s.replacePartnerOpening(c.partner, 500), DbException);
    c.db().execute("DROP TRIGGER refuse");
    EXPECT_EQ(c.file.dump(), kept);
}

// ---- rights ----

TEST(PartnerWrites, EveryWriteRetestsTheEditRight) {
    OpeningCompany c;
    // The context holds the right to view and not to edit. The partner used below was already
    // saved under the full context when the company was set up.
    PartnerService s(&c.db(), c.contextWith({"partners.view"}));
    const std::string before = c.file.dump();
    Partner p;
    p.name = "جديد";
    const std::vector<std::function<void()>> writes = {
        [&] { s.savePartner(p); },
        [&] { s.replacePartnerOpening(c.partner, 10); },
        [&] { s.deletePartner(c.partner); },
        [&] { s.fixTaxCustomers(); },
    };
    for (const auto& write : writes) {
        try {
            write();
            // Records the failure without leaving the test, so the remaining writes are still
            // tried.
            ADD_FAILURE() << "a write passed without the right";
        } catch (const ValidationError& e) {
            // A missing right is thrown, also by the delete, which reports its other refusals as a
            // returned text.
            EXPECT_EQ(std::string(e.what()), kNoPartnersEditRight);
        }
    }
    EXPECT_EQ(c.file.dump(), before);
}

// ---- delete ----

TEST(PartnerDelete, RefusalsInOrderAndTheAccountGoesWhenFree) {
    OpeningCompany c;
    PartnerService s(&c.db(), c.context());
    const auto retail = addPartnerRow(c.db(), {{"code", "R"}, {"name", "قطاعي"}, {"is_retail", 1}});
    const auto withInvoice = addPartnerRow(c.db(), {{"code", "I"}, {"name", "بفاتورة"}});
    // Each of the rows seeded here carries one obstacle, so the text returned shows which check
    // stopped the delete. Only the partner with the opening has an account, and its obstacle is
    // the movement on that account.
    c.db().execute("INSERT INTO invoices (doc_no, kind, doc_date, partner_id) VALUES ('S-1', 'sale', '2025-01-01', ?)", {withInvoice});
    const auto withPlan = addPartnerRow(c.db(), {{"code", "P"}, {"name", "بخطة"}});
    c.db().execute("INSERT INTO install_plans (doc_no, partner_id, start_date) VALUES ('IP-1', ?, '2025-01-01')", {withPlan});
    const auto withOrder = addPartnerRow(c.db(), {{"code", "O"}, {"name", "بطلب"}});
    c.db().execute("INSERT INTO rest_orders (order_no, partner_id) VALUES ('R-1', ?)", {withOrder});
    const auto withOpening = c.partner;
    s.replacePartnerOpening(withOpening, 10);
    // The guest accounts' partner is recognised by its reserved code; nothing else about this row
    // sets it apart.
    const auto guests = addPartnerRow(c.db(), {{"code", kGuestAccountsPartnerCode}, {"name", "حسابات النزلاء"}});

    struct Case {
        std::int64_t id;
        std::string refusal;
    };
    const Case cases[] = {
        {99999, "الجهة غير موجودة"},
        {retail, "العميلُ القطاعيُّ لا يُحذف — تُسند إليه نقطةُ البيع كلَّ بيعٍ نقديّ"},
        {withInvoice, "لا يمكن الحذف: للجهة فواتير أو مستندات مسجّلة"},
        {withOpening, "لا يمكن الحذف: على حساب الجهة حركةٌ محاسبيّة (سندٌ أو قيدٌ أو رصيدٌ افتتاحيّ)"},
        {withPlan, "لا يمكن الحذف: للجهة خطّةُ أقساط"},
        {withOrder, "لا يمكن الحذف: للجهة طلباتٌ في المطعم"},
        {guests, std::string(kGuestAccountsNotDeleted)},
    };
    const std::string before = c.file.dump();
    for (const Case& k : cases) EXPECT_EQ(s.deletePartner(k.id), k.refusal) << k.id;
    EXPECT_EQ(c.file.dump(), before);

    // Free partner: row and account go; a shared account stays.
    Partner free;
    free.name = "حر";
    free.code = s.nextPartnerCode();
    s.savePartner(free);
    Partner sharing;
    sharing.name = "شريك";
    sharing.code = "S";
    s.savePartner(sharing);
    // The second partner was saved with an account of its own and is now pointed at the first
    // one's, so two partners share one account.
    c.db().execute("UPDATE partners SET account_id = ? WHERE id = ?", {*free.account_id, *sharing.id});
    // Saving the two partners may have left entries, so the list is emptied to compare the
    // delete's alone.
    c.audit.clear();
    EXPECT_EQ(s.deletePartner(*free.id), std::nullopt);
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM partners WHERE id = ?", {*free.id}), 0);
    // The account outlives its first partner because the other still uses it, and it goes with the
    // last one, checked below.
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM accounts WHERE id = ?", {*free.account_id}), 1);
    EXPECT_EQ(c.audit, std::vector<std::string>{"delete partners حر"});
    EXPECT_EQ(s.deletePartner(*sharing.id), std::nullopt);
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM accounts WHERE id = ?", {*free.account_id}), 0);
}

// A usage count that cannot be answered is not taken for "unused".
TEST(PartnerDelete, AFailingCountRefusesAndDeletesNothing) {
    OpeningCompany c;
    PartnerService s(&c.db(), c.context());
    const auto id = addPartnerRow(c.db(), {{"code", "F"}, {"name", "حر"}});
    // Renaming the table makes the instalment plans' count fail with an error, where an empty
    // table would answer 0. The delete must turn that error into a refusal.
    c.db().execute("ALTER TABLE install_plans RENAME TO install_plans_away");
    const std::string before = c.file.dump();
    EXPECT_EQ(s.deletePartner(id), "تعذّر التحقق من حركة الجهة — لم يُحذف شيء");
    EXPECT_EQ(c.file.dump(), before);
}

// ---- tax-customer correction ----

TEST(TaxCustomerFix, MarksValidNumbersListsTheRestAndLeavesVendorsAlone) {
    TradeCompany c;
    PartnerService s(&c.db(), c.context());
    const ValueMap address{{"building_no", "1234"}, {"street", "الملك فهد"}, {"district", "العليا"}, {"city", "الرياض"},
                           {"postal_code", "12345"}};
    auto add = [&](const char* code, const char* name, const char* kind, const char* vat, bool taxable, bool full,
                   bool retail = false) {
        ValueMap row{{"code", code}, {"name", name}, {"kind", kind}, {"tax_number", vat}, {"is_taxable", taxable ? 1 : 0},
                     {"is_retail", retail ? 1 : 0}};
        if (full) row.insert(row.end(), address.begin(), address.end());
        return addPartnerRow(c.db(), row);
    };
    // Fifteen digits typed in Arabic-Indic numerals with spaces: the number is valid once cleaned,
    // so this one customer accounts for both the mark and the cleaning.
    const auto arabic = add("1", "هندي", "customer", "٣١٠ ١٢٢ ٣٩٣ ٥٠٠ ٠٠٣", false, true);
    // Fourteen digits are one too few, so the customer is listed by name and not marked.
    add("2", "قصير", "customer", "31012239350003", false, true);
    // Already marked as taxable, so not counted again, but without an address it is the one name
    // in the incomplete list.
    const auto done = add("3", "سليم", "both", "300000000000003", true, false);
    const auto vendor = add("4", "مورد", "vendor", "٣٠٠٠٠٠٠٠٠٠٠٠٠٠٣", false, true);
    // The retail customer is passed over even with a valid number and a full address; otherwise
    // two would be marked.
    add("5", "قطاعي", "customer", "300000000000003", false, true, true);
    std::vector<std::string> invalid;
    for (int i = 0; i < 10; ++i) invalid.push_back("ب" + std::to_string(i));
    for (int i = 0; i < 10; ++i) add(("9" + std::to_string(i)).c_str(), invalid[i].c_str(), "customer", "12", false, true);

    const auto r = s.fixTaxCustomers();
    EXPECT_EQ(r.marked, 1);
    EXPECT_EQ(r.cleaned, 1);
    // The fourteen-digit number and the ten numbers of two digits make eleven.
    EXPECT_EQ(r.invalidNumbers.size(), 11u);
    EXPECT_EQ(r.invalidNumbers.front(), "قصير");
    EXPECT_EQ(r.incompleteAddresses, std::vector<std::string>{"سليم"});
    EXPECT_EQ(c.db().query("SELECT tax_number, is_taxable FROM partners WHERE id = ?", {arabic}).front().text("tax_number"),
              "310122393500003");
    EXPECT_EQ(c.count("SELECT is_taxable FROM partners WHERE id = ?", {arabic}), 1);
    EXPECT_EQ(c.count("SELECT is_taxable FROM partners WHERE id = ?", {vendor}), 0);
    EXPECT_EQ(c.count("SELECT is_taxable FROM partners WHERE id = ?", {done}), 1);
    EXPECT_EQ(c.audit.back(), "update partners تصحيح العملاء الضريبيين: 1 عُلّم ضريبياً، 1 نُظّف رقمه");
    // Eight names are written out and the rest are counted: 11 - 8 = 3. A shorter list has no such
    // ending.
    EXPECT_EQ(shortNameList(r.invalidNumbers), "قصير، ب0، ب1، ب2، ب3، ب4، ب5، ب6 … و3 غيرهم");
    EXPECT_EQ(shortNameList({"أ", "ب"}), "أ، ب");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A customer typed in by hand after its lead: the leads of the same mobile (whatever spaces or prefix it was
// typed with) that no customer holds are found, linked when the user agrees, and a lead of another customer, a
// vendor or another mobile is left alone.
TEST(PartnerLeads, ACustomersMobileFindsItsUnlinkedLeadsAndLinksThem) {
    testing::TradeCompany c;
    DataGateway& db = c.db();
    // A lead given no partner is stored with a null link, which is what makes it open to linking.
    const auto lead = [&](const std::string& name, const std::string& mobile, std::optional<std::int64_t> partner = std::nullopt) {
        return db.execute("INSERT INTO leads (origin, received_at, name, mobile, status, stage, module, partner_id) "
                          "VALUES ('manual', '2026-12-01T09:00:00', ?, ?, 'new', 'new', 'sales', ?)",
                          {name, mobile, partner ? Value(*partner) : Value()});
    };
    const auto other = addPartnerRow(db, {{"code", "C9"}, {"name", "آخر"}, {"kind", "customer"}, {"mobile", "0559999999"}});
    const auto sara = lead("سارة", "0551234567");
    const auto saraAgain = lead("سارة م", "+966 55 123 4567");
    lead("سارة لغيره", "0551234567", other);
    lead("منى", "0557654321");
    // The customer's mobile is written in a third way. 0551234567, +966 55 123 4567 and
    // 966551234567 must all compare as one number.
    const auto customer = addPartnerRow(db, {{"code", "C1"}, {"name", "سارة"}, {"kind", "customer"}, {"mobile", "966551234567"}});
    // An unlinked lead with exactly this mobile exists, so the empty result for the vendor comes
    // from its kind and not from a lack of matches.
    const auto vendor = addPartnerRow(db, {{"code", "V1"}, {"name", "مورد"}, {"kind", "vendor"}, {"mobile", "0557654321"}});
    PartnerService s(&db, c.context());
    const auto found = s.unlinkedLeadsOfMobile(customer);
    EXPECT_EQ(found, (std::vector<std::pair<std::int64_t, std::string>>{{sara, "سارة"}, {saraAgain, "سارة م"}}));
    EXPECT_TRUE(s.unlinkedLeadsOfMobile(vendor).empty());
    EXPECT_EQ(s.linkLeadsToCustomer(customer, {sara, saraAgain}), 2);
    // The return value counts the leads linked by this call, so one that already has its customer
    // adds nothing.
    EXPECT_EQ(s.linkLeadsToCustomer(customer, {sara}), 0) << "linked once";
    EXPECT_TRUE(s.unlinkedLeadsOfMobile(customer).empty());
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM leads WHERE partner_id = ?", {customer}), 2);
    // Linked is converted: never left open beside its own customer, with the stage entry in its log.
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM leads WHERE partner_id = ? AND stage = 'visited' AND status = 'booked'", {customer}), 2);
    // One stage entry is expected for each lead, filed under the customer and naming the lead it
    // came from.
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM crm_activities WHERE kind = 'stage' AND note = ? AND contact_type = 'customer' "
                           "AND contact_id = ? AND outcome = 'visited' AND lead_id IN (?, ?)",
                       {std::string(kLeadConvertedNote), customer, sara, saraAgain}),
              2);

    // A clinic lead gains only its link: it is "visited" when its patient arrives.
    const auto clinic = db.execute("INSERT INTO leads (origin, received_at, name, mobile, status, stage, module) "
                                   "VALUES ('manual', '2026-12-01T09:00:00', 'منى', '0557654321', 'new', 'contacted', 'clinic')");
    const auto mona = addPartnerRow(db, {{"code", "C2"}, {"name", "منى"}, {"kind", "customer"}, {"mobile", "0557654321"}});
    // Only the ids passed in are linked. The earlier sales lead of the same mobile is not among
    // them, so the result is 1.
    EXPECT_EQ(s.linkLeadsToCustomer(mona, {clinic}), 1);
    const Rows row = db.query("SELECT stage, partner_id FROM leads WHERE id = ?", {clinic});
    EXPECT_EQ(row.front().text("stage"), "contacted");
    EXPECT_EQ(row.front().integer("partner_id"), mona);
}

}  // namespace
}  // namespace tesvar
