// Whole runs from a source company file into a target company file: what is copied, what is recognised on a
// second run, what is skipped and why, and that a failed run leaves the target exactly as it was.

#include <atomic>
#include <future>
#include <thread>

#include "access/audit/audit_log.h"
#include "access/auth/password_digest.h"
#include "access/auth/sign_in.h"
#include "access/auth/signed_in_user.h"
#include "accounting/migration/migration_sections.h"
#include "accounting/migration/tests/migration_fixture.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "database/gateway/legacy_mirror_database.h"
#include "database/gateway/server_database.h"
#include "core/format/numbers.h"
#include "accounting/ledger/account_service.h"
#include "reports/cashflow/cash_flow.h"
#include "reports/ledger/statement_query_service.h"
#include <cmath>

namespace tesvar {
namespace {

using testing::CompanyFile;
using testing::fileBytes;
using testing::OlderFile;

// A source company with a small chart, two warehouses, items, partners, balances and documents.
class Source : public CompanyFile {
public:
    // Parents are added before their children, because addAccount is given the parent's code.
    // Nearly every count expected below rests on these rows: five accounts, two warehouses, one
    // group, two items and one customer. Adding a row here changes the expected numbers of the
    // tests that migrate master data.
    Source() {
        addAccount("1", "الأصول");
        addAccount("11", "النقدية", "1");
        addAccount("12", "العملاء", "1");
        addAccount("3", "حقوق الملكية", "", "equity");
        addAccount("4", "الإيرادات", "", "revenue");
        w1 = db().execute("INSERT INTO warehouses (code, name) VALUES ('W1', 'الرئيسي')");
        w2 = db().execute("INSERT INTO warehouses (code, name) VALUES ('W2', 'الفرعي')");
        group = db().execute("INSERT INTO item_groups (code, name) VALUES ('G1', 'عام')");
        itemA = db().execute("INSERT INTO items (code, name, group_id, tax_rate) VALUES ('A', 'قلم', ?, 15)", {group});
        itemB = db().execute("INSERT INTO items (code, name, group_id, tax_rate) VALUES ('B', 'دفتر', ?, 0)", {group});
        // The two levels have different prices, so that a test can tell them apart: level 2 of
        // item A must arrive as 4, not as the 5 of level 1.
        db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 5), (?, 2, 4)", {itemA, itemA});
        customer = db().execute("INSERT INTO partners (code, name, kind, account_id) VALUES ('C1', 'عميل', 'customer', ?)", {id("12")});
    }
    // A journal with lines (account code, debit, credit).
    std::int64_t journal(const std::string& no, const std::string& date, const std::string& type,
                         const std::vector<std::tuple<std::string, double, double>>& lines, Value sourceId = {}) {
        // Only the debit side is added up, and the sum is stored as both header totals. The header
        // is therefore true only for lines that balance; a caller that passes an unbalanced set
        // gets a credit total its lines do not have.
        double d = 0;
        for (const auto& l : lines) d += std::get<1>(l);
        // A source id makes the journal an automatic one (is_auto 1); without it the entry counts
        // as typed by hand. The document number is put at the end of created_at, so journals of
        // the same day with different numbers also have different creation texts.
        const std::int64_t j = db().execute(
            "INSERT INTO journals (doc_no, doc_date, source_type, source_id, is_auto, total_debit, total_credit, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {no, date, type, sourceId, sourceId.isNull() ? 0 : 1, d, d, date + "T10:00:00." + no});
        int n = 0;
        for (const auto& [code, debit, credit] : lines)
            db().execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit) VALUES (?, ?, ?, ?, ?)",
                         {j, ++n, id(code), debit, credit});
        return j;
    }
    // A sale of `qty` of item A from W1 with its journal and stock move.
    std::int64_t sale(const std::string& no, const std::string& date, double qty, Value partner, std::int64_t warehouse = 0,
                      std::int64_t item = 0) {
        // A default argument cannot name a member such as w1, so zero stands for the usual
        // warehouse and item. Any other value is used as it is, even an id that no row has, which
        // lets a test build a sale from a lost warehouse.
        if (warehouse == 0) warehouse = w1;
        if (item == 0) item = itemA;
        // The price is fixed at 5 and no tax is added, whatever the item's rate. A quantity of 2
        // gives 10 on the invoice, on its line and on both sides of its journal, so the whole
        // document agrees with itself.
        const double net = qty * 5;
        const std::int64_t inv = db().execute(
            "INSERT INTO invoices (doc_no, kind, doc_date, partner_id, warehouse_id, net_total, created_at) VALUES (?, 'sale', ?, ?, ?, ?, ?)",
            {no, date, partner, warehouse, net, date + "T09:00:00." + no});
        const std::int64_t line = db().execute(
            "INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, price, total) VALUES (?, 1, ?, ?, 5, ?)", {inv, item, qty, net});
        db().execute("INSERT INTO stock_moves (doc_type, doc_id, line_id, doc_date, item_id, warehouse_id, qty_out) VALUES "
                     "('sale', ?, ?, ?, ?, ?, ?)",
                     {inv, line, date, item, warehouse, qty});
        // The invoice and the journal point at each other, so they are written in three steps: the
        // invoice first, because the journal needs its id as source_id, then the journal, then the
        // update that gives the invoice its journal_id. The journal's number is the sale's number
        // after a J, so sale 21 has journal J21; later tests look it up by that.
        const std::int64_t j = journal("J" + no, date, "sale", {{"11", net, 0}, {"4", 0, net}}, inv);
        db().execute("UPDATE invoices SET journal_id = ? WHERE id = ?", {j, inv});
        return inv;
    }
    // Row ids of the source file only. A copied row may get another id in the target, so the tests
    // find copies by code, number or date and never by these values.
    std::int64_t w1, w2, group, itemA, itemB, customer;
};

// The target is passed as an open gateway and the source as a path, which the run opens for
// itself; that is why the tests close their source first. The callback receives each section's
// name, and a test that wants to check the order passes a vector to collect them.
MigrationResult migrate(CompanyFile& target, const std::string& source, const MigrationOptions& options,
                        std::vector<std::string>* sections = nullptr) {
    return runMigration(target.db(), "", source, options, [&](const std::string& s) {
        if (sections) sections->push_back(s);
    });
}

// Compares the whole note, character for character. Tests that can foresee only a part of a note,
// such as a number chosen during the run, search the notes themselves.
bool hasNote(const MigrationResult& r, const std::string& text) {
    return std::find(r.notes.begin(), r.notes.end(), text) != r.notes.end();
}

// The first run is checked by its counters and by the rows it stored, the second by its notes and
// by comparing the target with its state after the first. No document group is chosen, so the
// documents section is absent from the expected list; it would come between the partners and the
// opening balances.
TEST(MigrationRun, MasterDataBalancesAndStockArriveOnceAndASecondRunAddsNothing) {
    Source source;
    source.journal("1", "2025-12-31", "manual", {{"11", 1000, 0}, {"3", 0, 1000}});
    source.db().execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, ?, 12, 2.5)", {source.itemA, source.w1});
    source.db().execute("INSERT INTO users (username, password_hash, full_name) VALUES ('Sara', 'legacyhex', 'سارة')");
    source.db().close();
    CompanyFile target;
    target.addAccount("1", "الأصول");  // matched by code, not copied
    std::vector<std::string> sections;
    const MigrationResult first = migrate(target, source.path(), testing::everything(), &sections);
    EXPECT_EQ(sections, (std::vector<std::string>{"الحسابات", "المستودعات", "المجموعات والوحدات", "المواد", "العملاء والموردون",
                                                   "الأرصدة الافتتاحية", "أرصدة المخزون", "المستخدمون"}));
    // The source has five accounts, and code 1 already exists in the target, so four are new.
    EXPECT_EQ(first.newAccounts, 4);
    EXPECT_EQ(first.warehouses, 2);
    EXPECT_EQ(first.groups, 1);
    EXPECT_EQ(first.items, 2);
    EXPECT_EQ(first.partners, 1);
    EXPECT_EQ(first.users, 1);
    EXPECT_EQ(first.stockBalances, 1);
    EXPECT_DOUBLE_EQ(first.openingDebit, 1000);
    EXPECT_DOUBLE_EQ(first.openingCredit, 1000);
    EXPECT_TRUE(first.report.mismatches.empty());
    for (const auto& t : first.report.tallies) EXPECT_TRUE(t.addsUp()) << t.label;
    // Both ends are joined inside the target, so this holds only if parent_id was translated to
    // the target's own id of account 1. The target already had that account before the run, and 11
    // still has to hang under it.
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM accounts a JOIN accounts p ON p.id = a.parent_id WHERE a.code = '11' AND p.code = '1'"), 1);
    EXPECT_EQ(queryDouble(target.db(), "SELECT price FROM item_prices p JOIN items i ON i.id = p.item_id WHERE i.code = 'A' AND level = 2"), 4);
    EXPECT_EQ(queryDouble(target.db(), "SELECT s.qty FROM stock s JOIN items i ON i.id = s.item_id WHERE i.code = 'A'"), 12);
    // A stock balance arrives twice over: as the stock row checked above and as an opening move
    // that brings in the same 12. A balance without its move would leave the stock unexplained by
    // the moves.
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM stock_moves WHERE doc_type = 'opening' AND qty_in = 12"), 1);
    EXPECT_EQ(target.db().query("SELECT password_hash FROM users WHERE username = 'Sara'").front().text("password_hash"), "legacyhex")
        << "the password keeps the form found; the sign-in upgrades it";
    EXPECT_TRUE(first.report.warnings.empty());

    // Taken after the first run and compared again at the end. The counters of the second run only
    // say what it reports to have written; the dump shows a changed row even where no counter
    // moved.
    const std::string afterFirst = target.dump();
    const MigrationResult second = migrate(target, source.path(), testing::everything());
    EXPECT_FALSE(migrationWroteSomething(second));
    EXPECT_TRUE(hasNote(second, "القيد الافتتاحي مُرحَّل من قبل — لم يُكرَّر"));
    EXPECT_TRUE(hasNote(second, "المستخدم «Sara» موجودٌ هنا — بقي كما هو بكلمة مروره"));
    EXPECT_TRUE(second.report.mismatches.empty());
    EXPECT_EQ(target.dump(), afterFirst);
}

// Follows one password through two stages. The migration must store the old digest untouched,
// since the password itself is not known then. The first sign-in is the moment when the typed
// password is at hand, and only after it may the stored text differ from the old digest.
TEST(MigrationRun, AMigratedUserSignsInWithTheOldPasswordWhichIsThenStoredSalted) {
    Source source;
    const std::string legacy = legacyPasswordDigest("old-secret");
    source.db().execute("INSERT INTO users (username, password_hash, full_name, is_active) VALUES ('layla', ?, 'ليلى', 1)", {legacy});
    source.db().close();
    CompanyFile target;
    MigrationOptions options = testing::everything();
    // The test needs the user only, so the opening balances are left out and the run has no
    // opening journal to make.
    options.balances = false;
    ASSERT_EQ(migrate(target, source.path(), options).users, 1);
    EXPECT_EQ(target.db().query("SELECT password_hash FROM users WHERE username = 'layla'").front().text("password_hash"), legacy);
    UserSession session;
    SignInService signIn(&target.db(), session);
    // An empty result means that the sign-in succeeded; otherwise it would hold something to
    // report.
    EXPECT_EQ(signIn.signIn("layla", "old-secret"), std::nullopt);
    const std::string stored = target.db().query("SELECT password_hash FROM users WHERE username = 'layla'").front().text("password_hash");
    EXPECT_NE(stored, legacy);
    // A changed text alone would not prove much, so the new form is also checked against the same
    // password: the user must still be able to sign in next time.
    EXPECT_TRUE(verifyPassword(stored, "old-secret"));
}

// The difference is created by losing one account of the source, and the test then asks three
// things of the opening journal: that its two sides agree in whole halalas, that account 3999
// carries exactly the difference, and that a note names the amount when there is one and is absent
// when there is none.
TEST(MigrationRun, TheOpeningJournalBalancesToTheHalalaWithAnyDifferenceOnTheBalancingAccount) {
    struct Case {
        const char* name;
        double cash;    // debit balance of 11
        double equity;  // credit balance of 3
        double balancing;  // the line on 3999, credit positive
    };
    // The last figure is credit less debit on 3999. Cash of 620.5 against equity of 500 lacks
    // 120.5 on the credit side, hence plus 120.5; the reverse case gives minus 120.5. The last two
    // cases lie on either side of half a halala: 100.006 rounds to 100.01 and leaves 0.01, while
    // 100.004 rounds to 100.00 and leaves nothing.
    for (const Case& c : std::vector<Case>{{"balanced", 500, 500, 0},
                                           {"debit surplus", 620.5, 500, 120.5},
                                           {"credit surplus", 500, 620.5, -120.5},
                                           {"a single halala", 100.006, 100, 0.01},
                                           {"under half a halala", 100.004, 100, 0}}) {
        SCOPED_TRACE(c.name);
        Source source;
        // Two journals, so that the source itself balances; the target lacks account 4, so its balance is not
        // brought and the rest differs.
        source.journal("1", "2025-12-31", "manual", {{"11", c.cash, 0}, {"4", 0, c.cash}});
        source.journal("2", "2025-12-31", "manual", {{"4", c.equity, 0}, {"3", 0, c.equity}});
        // Account 4 was credited with the cash figure and debited with the equity figure. With
        // 620.5 and 500 it held a credit of 120.5, and this is the part that cannot be brought
        // once the account is gone. In the balanced case it held nothing, so its loss changes
        // nothing. The account must be deleted after the journals are written, because their lines
        // look it up by code.
        source.db().execute("DELETE FROM accounts WHERE code = '4'");  // its lines stay, without an account
        source.db().close();
        CompanyFile target;
        const MigrationResult r = migrate(target, source.path(), testing::everything());
        EXPECT_TRUE(r.report.mismatches.empty()) << (r.report.mismatches.empty() ? "" : r.report.mismatches.front());
        const Rows lines = target.db().query(
            "SELECT a.code, l.debit, l.credit FROM journal_lines l JOIN journals j ON j.id = l.journal_id JOIN accounts a ON a.id = "
            "l.account_id WHERE j.doc_no = 'OPEN' ORDER BY l.line_no");
        double d = 0, cr = 0, onBalancing = 0;
        for (const Row& l : lines) {
            d += toDoubleOrZero(l["debit"]);
            cr += toDoubleOrZero(l["credit"]);
            // Credit less debit, the same sign as in the case table. If the journal has no line on
            // 3999 the value stays 0, which is what the cases without a difference expect.
            if (l.text("code") == "3999") onBalancing = toDoubleOrZero(l["credit"]) - toDoubleOrZero(l["debit"]);
        }
        // Sums of doubles such as 100.01 are not exact, so the sides are compared as whole
        // halalas.
        EXPECT_EQ(std::llround(d * 100), std::llround(cr * 100)) << "exactly balanced";
        EXPECT_NEAR(onBalancing, c.balancing, 1e-9);
        // Works in both directions: the note must be there when a difference exists and must not
        // be there when none does. The amount is given without its sign, so a surplus on either
        // side reads the same.
        EXPECT_EQ(hasNote(r, "فرق " + formatAmount(std::abs(c.balancing)) + " سُجّل على «فروق ترحيل الأرصدة»"), c.balancing != 0);
        EXPECT_DOUBLE_EQ(r.openingDebit, r.openingCredit);
    }
}

// The source has five invoices: sale 15, purchase 15, sale 16, sale 17 and a sale with no number.
// Items, partners and accounts are not brought, so a document can come only if the target already
// has what it refers to. Three can; 16 lacks its partner and 17 its warehouse.
TEST(MigrationRun, DocumentsKeepTheirNumbersUnlessTakenAndSkipWhatTheyCannotReach) {
    Source source;
    source.sale("15", "2026-02-01", 2, source.customer);
    const std::int64_t purchase = source.db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, net_total, created_at) VALUES ('15', 'purchase', '2026-02-02', 10, 'p15')");
    (void)purchase;
    const std::int64_t stranger = source.db().execute("INSERT INTO partners (code, name) VALUES ('X9', 'غريب')");
    source.sale("16", "2026-02-03", 1, stranger);
    // The id 99 belongs to no warehouse, so there is no code by which the target could find one.
    // The partner is null, which leaves the warehouse as the reason for the refusal.
    source.sale("17", "2026-02-04", 1, Value(), 99);  // a warehouse the source itself lost
    source.db().execute("INSERT INTO invoices (doc_no, kind, doc_date, net_total, created_at) VALUES ('', 'sale', '2026-02-05', 1, 'e')");
    source.db().close();

    CompanyFile target;
    target.addPartner("C1", "customer", std::nullopt);
    target.db().execute("INSERT INTO warehouses (code, name) VALUES ('W1', 'الرئيسي')");
    target.addItem("A");
    // Takes number 15 for sales only. Purchase 15 is of another kind and must keep its number. The
    // date in 2020 keeps this row apart from the copy, which is looked up by its own date further
    // down.
    target.db().execute("INSERT INTO invoices (doc_no, kind, doc_date, net_total) VALUES ('15', 'sale', '2020-01-01', 1)");
    for (const char* code : {"11", "4"}) target.addAccount(code, code);

    MigrationOptions options = testing::withDocuments({"invoices"});
    // Items, partners and accounts are switched off, so the run may use what the target has but
    // may not add the missing partner X9. With partners on, sale 16 would find its customer and
    // come along.
    options.items = options.partners = options.accounts = false;
    const MigrationResult r = migrate(target, source.path(), options);
    EXPECT_TRUE(r.report.mismatches.empty()) << (r.report.mismatches.empty() ? "" : r.report.mismatches.front());
    EXPECT_EQ(r.invoices, 3) << "sale 15 renumbered, purchase 15, the sale without a number";
    // The two are sale 15, whose number is taken, and the sale that had no number at all.
    EXPECT_EQ(r.renumberedDocuments, 2);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM invoices WHERE kind = 'purchase' AND doc_no = '15'"), 1);
    // Found by its date, since its new number is chosen during the run and cannot be written into
    // the test.
    const std::string newNumber =
        target.db().query("SELECT doc_no FROM invoices WHERE kind = 'sale' AND doc_date = '2026-02-01'").front().text("doc_no");
    EXPECT_NE(newNumber, "15");
    bool renumberNote = false;
    // Only the part with the old and the new number is searched for, so the words around it may
    // change without breaking the test.
    for (const auto& n : r.notes) renumberNote = renumberNote || n.find("15 ← " + newNumber) != std::string::npos;
    EXPECT_TRUE(renumberNote);
    EXPECT_TRUE(hasNote(r, "فاتورة مبيعات 16: الجهة غير موجودة هنا"));
    EXPECT_TRUE(hasNote(r, "فاتورة مبيعات 17: مستودعٌ في حركة مخزونها غير موجود هنا"));
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM invoices WHERE doc_date = '2026-02-04'"), 0) << "skipped whole";
    // The copied sale brought its journal (on the mapped accounts) and its stock move.
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM journals j JOIN invoices i ON i.journal_id = j.id WHERE i.doc_no = ?", {newNumber}), 1);
    // The copied sale took 2 of item A out of a target that held none, so its stock stands at
    // minus 2. This shows that the move was applied to the stock and not merely stored.
    EXPECT_DOUBLE_EQ(queryDouble(target.db(), "SELECT qty FROM stock"), -2);

    const MigrationResult again = migrate(target, source.path(), options);
    EXPECT_EQ(again.invoices, 0);
    // All three are recognised, among them the two whose numbers changed on the way. The number
    // alone could not do this: the source still says 15, and in the target that is the sale of
    // 2020.
    EXPECT_EQ(again.existingDocuments, 3);
    EXPECT_TRUE(again.report.mismatches.empty());
}

// Two things are checked together. The lower date leaves out sale 1 and journal M0, both of 2023;
// and every id that links one document to another must be the copy's id. As sale 1 stays behind, a
// source id taken over unchanged could easily name the wrong invoice in the target.
TEST(MigrationRun, ADateRangeLimitsDocumentsAndJournalsAndLinksFollowTheCopies) {
    Source source;
    source.sale("1", "2023-12-01", 1, source.customer);
    const std::int64_t sale = source.sale("2", "2024-02-01", 3, source.customer);
    const std::int64_t ret = source.db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, partner_id, net_total, source_doc_id, created_at) VALUES ('1', 'sale_return', "
        "'2024-02-05', ?, 5, ?, 'r1')",
        {source.customer, sale});
    const std::int64_t receipt = source.journal("V1", "2024-02-10", "receipt", {{"11", 15, 0}, {"12", 0, 15}});
    // The collection ties the receipt to the sale by two ids, so it can be stored only where both
    // copies exist. The amount of 15 is the full sale: 3 pieces at 5.
    source.db().execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount) VALUES (?, ?, 15)", {sale, receipt});
    source.journal("M1", "2024-03-01", "manual", {{"11", 7, 0}, {"3", 0, 7}});
    source.journal("M0", "2023-06-01", "manual", {{"11", 9, 0}, {"3", 0, 9}});
    source.db().close();
    (void)ret;
    CompanyFile target;
    MigrationOptions options = testing::withDocuments({"invoices", "vouchers", "journals"});
    options.fromDate = "2024-01-01";
    const MigrationResult r = migrate(target, source.path(), options);
    EXPECT_TRUE(r.report.mismatches.empty()) << (r.report.mismatches.empty() ? "" : r.report.mismatches.front());
    // Sale 2 and its return. In the same way the one voucher is V1 and the one journal is M1: the
    // journal belonging to sale 2 comes with its invoice and is not counted among the journals.
    EXPECT_EQ(r.invoices, 2);
    EXPECT_EQ(r.vouchers, 1);
    EXPECT_EQ(r.journals, 1);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM invoices WHERE doc_date < '2024-01-01'"), 0);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM journals WHERE doc_no = 'M0'"), 0);
    const std::int64_t copiedSale = queryInt(target.db(), "SELECT id FROM invoices WHERE kind = 'sale'");
    EXPECT_EQ(queryInt(target.db(), "SELECT source_doc_id FROM invoices WHERE kind = 'sale_return'"), copiedSale);
    EXPECT_EQ(queryInt(target.db(), "SELECT c.invoice_id FROM invoice_collections c JOIN journals j ON j.id = c.journal_id WHERE "
                                    "j.doc_no = 'V1'"),
              copiedSale);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM journals WHERE source_type = 'sale' AND source_id = ?", {copiedSale}), 1)
        << "the sale's own journal points at the copy";

    // Only the vouchers, into a file that has none of the sales: the receipt comes without its collection.
    CompanyFile other;
    // The target here is empty and neither invoices nor their links are asked for. The receipt
    // itself is complete without the sale, so it comes, but a collection would need the id of an
    // invoice that is not there.
    const MigrationResult v = migrate(other, source.path(), testing::withDocuments({"vouchers"}));
    EXPECT_EQ(v.vouchers, 1);
    EXPECT_EQ(queryInt(other.db(), "SELECT COUNT(*) FROM invoice_collections"), 0);
}

// Three sales differ only in the status of their electronic invoice. Sale 20 is cleared and its
// number is free, so it comes with its record. Sale 21 is reported and its number is taken; unlike
// the ordinary sale 15 in an earlier test it may not get a new number, so it stays out. Sale 22 is
// a draft, so it comes without its record.
TEST(MigrationRun, EInvoicedDocumentsAreNeverRenumberedAndStayOutOfThisFilesChain) {
    Source source;
    const std::int64_t sent = source.sale("20", "2026-03-01", 1, source.customer);
    const std::int64_t clash = source.sale("21", "2026-03-02", 1, source.customer);
    const std::int64_t draft = source.sale("22", "2026-03-03", 1, source.customer);
    for (const auto& [inv, status] : std::vector<std::pair<std::int64_t, std::string>>{{sent, "cleared"}, {clash, "reported"}, {draft, "draft"}})
        source.db().execute("INSERT INTO zatca_docs (invoice_id, uuid, icv, status, egs) VALUES (?, ?, ?, ?, 'EGS-OLD')",
                            {inv, "u" + std::to_string(inv), inv, status});
    source.db().close();
    CompanyFile target;
    // Takes number 21 before the run. Without this row sale 21 would come over under its own
    // number.
    target.db().execute("INSERT INTO invoices (doc_no, kind, doc_date, net_total) VALUES ('21', 'sale', '2020-01-01', 1)");
    MigrationOptions options = testing::withDocuments({"invoices"});
    const MigrationResult r = migrate(target, source.path(), options);
    EXPECT_TRUE(hasNote(r, "فاتورة مبيعات 21: فاتورتها الإلكترونية مُبلَّغة ورقمها مأخوذ هنا"));
    EXPECT_TRUE(hasNote(r, "الفواتير الإلكترونية غير المُبلَّغة (1): لم تُنقل — يُنشئها هذا الملف ويرسلها"));
    const Rows z = target.db().query("SELECT z.egs, i.doc_no FROM zatca_docs z JOIN invoices i ON i.id = z.invoice_id");
    // Only sale 20 may have a record: 21 was left out whole and the draft record of 22 is not
    // copied. Asserted, because the first row is read next.
    ASSERT_EQ(z.size(), 1u);
    // The device name is stored with a prefix, so the copied record does not pass for one made by
    // the same device in the target.
    EXPECT_EQ(z.front().text("egs"), "migrated:EGS-OLD");
    EXPECT_EQ(z.front().text("doc_no"), "20");
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM invoices WHERE doc_no = '22'"), 1) << "the document itself comes along";
}

// The older file has an empty warehouses table, so the stock row on warehouse 77 leads nowhere,
// and a row with no code has nothing to be matched by. Each of these must cost its own row only,
// with a note, while the rest of the run goes on and still adds up.
TEST(MigrationRun, FaultsOfOlderFilesAreSkippedWithANote) {
    // An older file: no tax_rate column, a warehouse the target cannot take, rows without codes, and a tree
    // that would make an account its own ancestor here.
    OlderFile older({"CREATE TABLE accounts (id INTEGER PRIMARY KEY, code TEXT, name TEXT, parent_id INTEGER, level INTEGER)",
                     "CREATE TABLE items (id INTEGER PRIMARY KEY, code TEXT, name TEXT, unit1 TEXT)",
                     "CREATE TABLE partners (id INTEGER PRIMARY KEY, code TEXT, name TEXT)",
                     "CREATE TABLE warehouses (id INTEGER PRIMARY KEY, code TEXT, name TEXT)",
                     "CREATE TABLE stock (item_id INTEGER, warehouse_id INTEGER, qty REAL, avg_cost REAL)",
                     "CREATE TABLE journal_lines (id INTEGER PRIMARY KEY, journal_id INTEGER, account_id INTEGER, debit REAL, credit REAL)",
                     "INSERT INTO accounts VALUES (1, 'P', 'الأب', 2, 0), (2, 'K', 'الابن', NULL, 2), (3, NULL, 'بلا رمز', NULL, 1)",
                     "INSERT INTO items VALUES (1, 'A', 'قلم', NULL), (2, '', 'فارغ', NULL), (3, NULL, 'مجهول', NULL)",
                     "INSERT INTO partners VALUES (1, NULL, 'جهة بلا رمز')",
                     "INSERT INTO stock VALUES (1, 77, 5, 1)"});
    CompanyFile target;
    target.addAccount("P", "الأب");
    // The target has K under P, while the source has P under K. Taking over the source's parent
    // for P would close a ring of two accounts, and a walk from either one up to its root would
    // never end. P must therefore stay without a parent, as the last check confirms.
    target.addAccount("K", "الابن", "P");  // K under P here; the source puts P under K
    const MigrationResult r = migrate(target, older.path(), testing::everything());
    EXPECT_TRUE(r.report.mismatches.empty()) << (r.report.mismatches.empty() ? "" : r.report.mismatches.front());
    for (const char* note : {"بلا رمز — لم يُرحَّل: بلا رمز", "بلا رمز — لم يُرحَّل: فارغ", "بلا رمز — لم يُرحَّل: مجهول",
                             "بلا رمز — لم يُرحَّل: جهة بلا رمز", "المنتجات: المصدر بلا نسبة ضريبة — أُخذت النسبة المعتادة 15",
                             "رصيد المادة A: مستودعه غير موجود هنا — لم يُرحَّل"})
        EXPECT_TRUE(hasNote(r, note)) << note << "\n" << [&] {
            std::string all;
            for (const auto& n : r.notes) all += n + "\n";
            return all;
        }();
    // Only the start of the note is checked, which names the account it is about.
    bool cycleNote = false;
    for (const auto& n : r.notes) cycleNote = cycleNote || n.rfind("الحساب P: ", 0) == 0;
    EXPECT_TRUE(cycleNote);
    // Looks for the word null as well as the empty text, since a missing code that was turned into
    // text on the way would be stored under a code that looks genuine.
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM items WHERE code IN ('null', '')"), 0);
    // The source has no rate column at all, so the usual rate of 15 is stored and a note says so.
    // The unit checked next is a different case: its column exists but holds null, and a default
    // unit is stored.
    EXPECT_EQ(queryDouble(target.db(), "SELECT tax_rate FROM items WHERE code = 'A'"), 15);
    EXPECT_EQ(target.db().query("SELECT unit1 FROM items WHERE code = 'A'").front().text("unit1"), "قطعة");
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM stock"), 0) << "never under another warehouse's id";
    EXPECT_TRUE(target.db().query("SELECT parent_id FROM accounts WHERE code = 'P'").front()["parent_id"].isNull());
}

// Meant to be streamed after a check: the test library evaluates what follows the check only when
// it fails, so the joined list costs nothing in a passing run.
std::string notesOf(const MigrationResult& r) {
    std::string all;
    for (const auto& n : r.notes) all += n + "\n";
    return all;
}

// An older file's figures that no amount holds: balances of 1e308, a cost of infinity, a credit limit of minus
// infinity, a balance and a stock value beyond the largest amount. Every row holding one is listed with its
// reason and nothing of it is stored; the opening journal of the rest balances and the run adds up. Before,
// the balances overflowed their sum (UBSan: signed overflow) into a journal of two lines of 92 233 720 368
// 547 760 whose totals read 5.00, and the costs were stored as Inf.
TEST(MigrationRun, FiguresNoAmountHoldsAreRefusedRowByRowWithTheirReason) {
    // SQLite reads 9e999 as infinity, which is how these rows get figures that are not finite.
    // Account 15 shows that the sum is tested as well: each line of 999,999,999,999 is within the
    // limit, the two together are not. Stock row C is the same for a product: 5000 pieces at 1e9
    // make 5e12, though neither figure is too large by itself.
    OlderFile older({"CREATE TABLE accounts (id INTEGER PRIMARY KEY, code TEXT, name TEXT, parent_id INTEGER, level INTEGER)",
                     // min_qty kept as text, as an older file may keep a figure.
                     "CREATE TABLE items (id INTEGER PRIMARY KEY, code TEXT, name TEXT, avg_cost REAL, last_cost REAL, min_qty TEXT)",
                     "CREATE TABLE item_prices (item_id INTEGER, level INTEGER, price REAL)",
                     "CREATE TABLE partners (id INTEGER PRIMARY KEY, code TEXT, name TEXT, credit_limit REAL)",
                     "CREATE TABLE warehouses (id INTEGER PRIMARY KEY, code TEXT, name TEXT)",
                     "CREATE TABLE stock (item_id INTEGER, warehouse_id INTEGER, qty REAL, avg_cost REAL)",
                     "CREATE TABLE journal_lines (id INTEGER PRIMARY KEY, journal_id INTEGER, account_id INTEGER, debit REAL, credit REAL)",
                     "INSERT INTO accounts VALUES (1, '11', 'الصندوق', NULL, 1), (2, '12', 'البنك', NULL, 1), (3, '3', 'رأس المال', NULL, 1), "
                     "(4, '13', 'العهد', NULL, 1), (5, '14', 'السلف', NULL, 1), (6, '15', 'المدينون', NULL, 1)",
                     // 11 and 12: 1e308 each; 13: an infinite credit; 15: two lines within the largest amount
                     // whose sum is not; 14 against 3: the only balances that can come.
                     "INSERT INTO journal_lines VALUES (1, 1, 1, 1e308, 0), (2, 1, 2, 1e308, 0), (3, 1, 3, 0, 5), (4, 2, 4, 0, 9e999), "
                     "(5, 1, 5, 5, 0), (6, 3, 6, 999999999999, 0), (7, 3, 6, 999999999999, 0)",
                     "INSERT INTO items VALUES (1, 'A', 'قلم', 9e999, 1, '1'), (2, 'B', 'دفتر', 2, 1e308, '1'), (3, 'C', 'ممحاة', 2, 2, '1'), "
                     "(4, 'D', 'مسطرة', 2, 2, '2e15')",
                     "INSERT INTO item_prices VALUES (3, 1, 5), (3, 2, 9e999)",
                     "INSERT INTO partners VALUES (1, 'P1', 'عميل', -9e999), (2, 'P2', 'مورد', 1000)",
                     "INSERT INTO warehouses VALUES (1, 'W1', 'الرئيسي'), (2, 'W2', 'الفرعي')",
                     "INSERT INTO stock VALUES (3, 1, 5000, 1e9), (3, 2, 2, 3), (1, 1, 4, 1)"});
    CompanyFile target;
    // Kept for the last check of the test, which expects a change: refusing many rows must not
    // turn into refusing the whole run.
    const std::string before = target.dump();
    const MigrationResult r = migrate(target, older.path(), testing::everything());
    EXPECT_TRUE(r.report.mismatches.empty()) << (r.report.mismatches.empty() ? "" : r.report.mismatches.front());
    const std::string beyond = " يتجاوز أكبر مبلغ يقبله النظام (999,999,999,999.99)";
    // The list mixes joined strings with plain literals. All its elements must have one type for
    // the loop to accept them, so the literals are wrapped in std::string.
    for (const std::string& note :
         {"الحساب 11: في أسطر قيوده مبلغٌ ليس عدداً محدوداً أو" + beyond + " — لم يُرحَّل رصيده",
          "الحساب 12: في أسطر قيوده مبلغٌ ليس عدداً محدوداً أو" + beyond + " — لم يُرحَّل رصيده",
          "الحساب 13: في أسطر قيوده مبلغٌ ليس عدداً محدوداً أو" + beyond + " — لم يُرحَّل رصيده",
          "الحساب 15: الرصيد" + beyond + " — لم يُرحَّل رصيده",
          std::string("المنتج A: متوسط التكلفة (avg_cost) ليس عدداً محدوداً — لم يُرحَّل"),
          "المنتج B: آخر تكلفة (last_cost)" + beyond + " — لم يُرحَّل",
          "المنتج D: min_qty" + beyond + " — لم يُرحَّل",
          std::string("سعرٌ للمنتج C (item_prices): السعر (price) ليس عدداً محدوداً — لم يُرحَّل"),
          std::string("الجهة P1: حدّ الائتمان (credit_limit) ليس عدداً محدوداً — لم تُرحَّل"),
          "رصيد المادة C: قيمة الرصيد (qty × avg_cost)" + beyond + " — لم يُرحَّل"})
        EXPECT_TRUE(hasNote(r, note)) << note << "\n" << notesOf(r);

    // Nothing of a refused row, and no figure beyond the largest amount anywhere.
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM items WHERE code IN ('A', 'B', 'D')"), 0);
    // Partner P2, with a limit of 1000, is not touched by the refusal of P1.
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM partners WHERE code = 'P1'"), 0);
    // The price of item C at level 1 is kept although its price at level 2 is infinite, so a
    // refusal here costs one price and not the item or its other prices.
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM item_prices"), 1);
    // Of three stock rows only item C in warehouse W2 remains, worth 2 times 3. Its row in W1 has
    // too large a value, and the row of item A has lost its item, which was refused for its cost.
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM stock"), 1);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM stock_moves WHERE total_cost > 999999999999.99"), 0);
    for (const char* sql : {"SELECT COUNT(*) FROM items WHERE abs(avg_cost) > 1e12 OR abs(last_cost) > 1e12 OR abs(min_qty) > 1e12",
                            "SELECT COUNT(*) FROM partners WHERE abs(credit_limit) > 1e12",
                            "SELECT COUNT(*) FROM journal_lines WHERE abs(debit) > 1e12 OR abs(credit) > 1e12"})
        EXPECT_EQ(queryInt(target.db(), sql), 0) << sql;
    // The opening journal holds 14 and 3 only, and balances.
    const Rows lines = target.db().query(
        "SELECT a.code, l.debit, l.credit FROM journal_lines l JOIN journals j ON j.id = l.journal_id JOIN accounts a ON a.id = "
        "l.account_id WHERE j.doc_no = 'OPEN' ORDER BY a.code");
    // Two lines also mean that there is none on the balancing account: the 5 on account 14 meets
    // the 5 on account 3 exactly. The codes are sorted as text, which puts '14' before '3', and
    // the checks by position below rely on that.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text("code"), "14");
    EXPECT_DOUBLE_EQ(lines[0].number("debit"), 5);
    EXPECT_EQ(lines[1].text("code"), "3");
    EXPECT_DOUBLE_EQ(lines[1].number("credit"), 5);
    EXPECT_DOUBLE_EQ(r.openingDebit, 5);
    EXPECT_DOUBLE_EQ(r.openingCredit, 5);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM journals WHERE doc_no = 'OPEN' AND total_debit = 5 AND total_credit = 5"), 1);
    EXPECT_NE(target.dump(), before);
}

// An older company file (the schema before this one) holds a journal of two debits of 1.005 against 2.01, as
// it was typed before every writer rounded. Its lines arrive in halalas, balanced as the upgrade balances a
// file's own (1.00 and 1.01 against 2.01), into a target whose upgrade has already run, so the trial balance,
// the chart, the statement and the cash flow read one figure. Before, the copy kept 1.0049999999999999 and
// the readers said 2.00, 2.01 and 2.02.
TEST(MigrationRun, AnOlderFilesJournalArrivesInHalalasSoEveryReaderReadsOneFigure) {
    // The source is built with the tables of the current schema and the unrounded amounts are
    // written straight into them, past any code that would round. The test then follows the one
    // journal through seven readings, which must all give 2.01.
    CompanyFile source;
    source.addAccount("1311", "الصندوق");
    source.addAccount("511", "مصروفات عمومية", "", "expense");
    const std::int64_t j = source.db().execute(
        "INSERT INTO journals (doc_no, doc_date, description, source_type, total_debit, total_credit, created_at) "
        "VALUES ('7', '2025-03-01', 'قديم', 'manual', 2.01, 2.01, '2025-03-01T10:00:00')");
    for (const auto& [no, code, debit, credit] : {std::tuple{1, "1311", 1.005, 0.0}, {2, "1311", 1.005, 0.0}, {3, "511", 0.0, 2.01}})
        source.db().execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date) VALUES (?, ?, ?, ?, ?, "
                            "'2025-03-01')",
                            {j, no, source.id(code), debit, credit});
    // Done last, when the rows are in. Only the stored version number is changed, the tables are
    // not, so the run meets a file that calls itself older than the target.
    source.db().execute("UPDATE app_meta SET v = '124' WHERE k = 'schema_version'");
    source.db().close();
    CompanyFile target;
    const MigrationResult r = migrate(target, source.path(), testing::withDocuments({"journals"}));
    ASSERT_EQ(r.journals, 1) << notesOf(r);

    const Rows lines = target.db().query("SELECT l.debit, l.credit FROM journal_lines l JOIN journals j ON j.id = l.journal_id "
                                         "WHERE j.doc_no = '7' ORDER BY l.line_no");
    ASSERT_EQ(lines.size(), 3u);
    // The double nearest to 1.005 lies slightly below it, so each debit rounds down to 100
    // halalas. Twice 100 is 200 against a credit of 201, and the missing halala goes to the second
    // debit, giving 100 and 101.
    const std::vector<Halalas> expected{100, 101, 201};
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // Each line has an amount on one side and zero on the other, so the sum is simply the
        // line's amount, whichever side it is on.
        const double amount = lines[k].number("debit") + lines[k].number("credit");
        EXPECT_EQ(toHalalas(amount), expected[k]) << k;
        // Compared without a tolerance on purpose. A stored 1.0049999 would also round to 100
        // halalas and pass the check above, yet would still upset a reader that adds first and
        // rounds afterwards.
        EXPECT_EQ(amount, fromHalalas(expected[k])) << k << ": stored as the halalas themselves";
    }
    const auto cash = target.id("1311"), expense = target.id("511");
    // Keyed by the name of the reading, so that a failure says which one differs. The number of
    // entries is checked too: a trial balance that lacked one of the accounts would add no entry,
    // and comparing the figures alone would not notice.
    std::map<std::string, Halalas> read;
    // The pointer does not own the database, which belongs to the target fixture, so its deleter
    // must do nothing.
    StatementQueryService statements(std::shared_ptr<DataGateway>(&target.db(), [](DataGateway*) {}));
    for (const LedgerRow& row : statements.loadTrialBalanceRows(std::nullopt, "", "")) {
        const std::string code = ledgerRowValue(row, "code").toText();
        if (code == "1311") read["trial balance 1311"] = toHalalas(toDoubleOrZero(ledgerRowValue(row, "per_d")));
        if (code == "511") read["trial balance 511"] = toHalalas(toDoubleOrZero(ledgerRowValue(row, "per_c")));
    }
    AccountService chart(&target.db());
    read["chart 1311"] = toHalalas(chart.accountBalancesByIds(cash).balance);
    // Account 511 was credited, so its balance is negative here and in the statement. The sign is
    // turned in both places to let one expected figure serve for all readings.
    read["chart 511"] = toHalalas(-chart.accountBalancesByIds(expense).balance);
    // Returns the balance after the last line. An empty statement gives minus 1, which matches the
    // expected 201 neither as it is nor with its sign turned.
    const auto closing = [&](std::int64_t account) {
        const std::vector<AccountStatementLine> rows = statements.accountStatementLines(account, std::nullopt, "", std::nullopt, "", 0, 0);
        return rows.empty() ? Halalas{-1} : toHalalas(rows.back().balance);
    };
    read["statement 1311"] = closing(cash);
    read["statement 511"] = -closing(expense);
    read["cash flow"] = toHalalas(queryCashTotals(target.db(), DataScopes{}, "", "").inflow);
    for (const auto& [reader, figure] : read) EXPECT_EQ(figure, 201) << reader;
    EXPECT_EQ(read.size(), 7u);
    EXPECT_DOUBLE_EQ(queryDouble(target.db(), "SELECT total_debit FROM journals WHERE doc_no = '7'"), 2.01);
    // A second run recognises the copy.
    const MigrationResult again = migrate(target, source.path(), testing::withDocuments({"journals"}));
    // The copy is recognised although its amounts are no longer the ones in the source, so
    // rounding on the way in must not make a journal look new.
    EXPECT_EQ(again.journals, 0);
    EXPECT_EQ(again.existingDocuments, 1);
}

// Figures an older file keeps as text are read as the program's imports read a typed number: grouping commas
// and Arabic-Indic digits are what they say, and a text that is no number, or a decimal comma, leaves its row
// out with the column and the text named. Never SQLite's reading of a text's numeric prefix, which took
// "1,000.00" for 1, "١٠٠٠" for nothing, "12,50" for 1 250 and "abc" for 0.
TEST(MigrationRun, FiguresKeptAsTextAreReadAsWrittenOrTheirRowIsRefusedNamingThem) {
    // A REAL column in SQLite keeps a text it cannot convert, which is how these figures come to
    // be text. Journal 1 is written with grouping commas and journal 2 in Arabic-Indic digits,
    // both meaning 1000. Journal 3 has 10,5 on both sides and must be refused. Items B and C and
    // partner P2 each have one figure that cannot be read.
    OlderFile older({"CREATE TABLE accounts (id INTEGER PRIMARY KEY, code TEXT, name TEXT, parent_id INTEGER, level INTEGER)",
                     "CREATE TABLE items (id INTEGER PRIMARY KEY, code TEXT, name TEXT, avg_cost REAL, last_cost REAL)",
                     "CREATE TABLE partners (id INTEGER PRIMARY KEY, code TEXT, name TEXT, credit_limit REAL)",
                     "CREATE TABLE stock (item_id INTEGER, warehouse_id INTEGER, qty REAL, avg_cost REAL)",
                     "CREATE TABLE journals (id INTEGER PRIMARY KEY, doc_no TEXT, doc_date TEXT, source_type TEXT, total_debit REAL, "
                     "total_credit REAL, created_at TEXT)",
                     "CREATE TABLE journal_lines (id INTEGER PRIMARY KEY, journal_id INTEGER, line_no INTEGER, account_id INTEGER, "
                     "debit REAL, credit REAL)",
                     "INSERT INTO accounts VALUES (1, '1311', 'الصندوق', NULL, 1), (2, '3', 'رأس المال', NULL, 1), "
                     "(3, '1321', 'البنك', NULL, 1), (4, '14', 'السلف', NULL, 1), (5, '15', 'العهد', NULL, 1)",
                     "INSERT INTO items VALUES (1, 'A', 'قلم', '1,250.50', '٣٫٥'), (2, 'B', 'دفتر', '12,50', 2), (3, 'C', 'ممحاة', 2, 'abc')",
                     "INSERT INTO partners VALUES (1, 'P1', 'عميل', '٥٬٠٠٠'), (2, 'P2', 'مورد', '5 آلاف')",
                     "INSERT INTO journals VALUES (1, '1', '2025-01-05', 'manual', '1,000.00', '1,000.00', 'a'), "
                     "(2, '2', '2025-01-06', 'manual', 1000, 1000, 'b'), (3, '3', '2025-01-07', 'manual', 10, 10, 'c')",
                     // Lines kept as text: grouped, in Arabic-Indic digits, and one that is no number.
                     "INSERT INTO journal_lines VALUES (1, 1, 1, 1, '1,000.00', 0), (2, 1, 2, 2, 0, '1,000.00'), "
                     "(3, 2, 1, 3, '١٠٠٠', 0), (4, 2, 2, 2, 0, '١٠٠٠'), (5, 3, 1, 4, '10,5', 0), (6, 3, 2, 5, 0, '10,5')"});
    CompanyFile target;
    // Journals and opening balances are both asked for, so the same lines are read along two
    // paths: once to copy the journals and once to sum the accounts. Journal 3 is therefore
    // reported twice, as a document and through the balance of account 14.
    const MigrationResult r = migrate(target, older.path(), testing::withDocuments({"journals"}, true));
    EXPECT_TRUE(r.report.mismatches.empty()) << (r.report.mismatches.empty() ? "" : r.report.mismatches.front());
    // This hint about separators belongs to figures with a misplaced comma. The text abc gets no
    // hint, and the limit written with a word after the number gets another one, so the three
    // kinds of refusal can be told apart.
    const std::string separators = " — الفاصلة «,» تفصل الآلاف والنقطة «.» تسبق الكسر";
    for (const std::string& note : {"المنتج B: متوسط التكلفة (avg_cost): «12,50» ليس رقماً" + separators + " — لم يُرحَّل",
                                    std::string("المنتج C: آخر تكلفة (last_cost): «abc» ليس رقماً — لم يُرحَّل"),
                                    std::string("الجهة P2: حدّ الائتمان (credit_limit): «5 آلاف» ليس رقماً — اكتب الرقم وحده بلا "
                                                "عملة أو وحدة أو رموز — لم تُرحَّل"),
                                    "قيد يومية 3: فيه مبلغٌ لا يقبله النظام: المدين (debit): «10,5» ليس رقماً" + separators,
                                    "الحساب 14: في أسطر قيوده المدين (debit): «10,5» ليس رقماً" + separators + " — لم يُرحَّل رصيده"})
        EXPECT_TRUE(hasNote(r, note)) << note << "\n" << notesOf(r);

    EXPECT_DOUBLE_EQ(queryDouble(target.db(), "SELECT avg_cost FROM items WHERE code = 'A'"), 1250.5);
    EXPECT_DOUBLE_EQ(queryDouble(target.db(), "SELECT last_cost FROM items WHERE code = 'A'"), 3.5);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM items WHERE code IN ('B', 'C')"), 0);
    EXPECT_DOUBLE_EQ(queryDouble(target.db(), "SELECT credit_limit FROM partners WHERE code = 'P1'"), 5000);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM partners WHERE code = 'P2'"), 0);
    // The journals as written, stored as numbers, and none of the refused one.
    const Rows lines = target.db().query(
        "SELECT j.doc_no, typeof(l.debit) AS td, typeof(l.credit) AS tc, l.debit, l.credit FROM journal_lines l JOIN journals j ON "
        "j.id = l.journal_id WHERE j.doc_no IN ('1', '2', '3') ORDER BY j.doc_no, l.line_no");
    // Two lines each from journals 1 and 2, and none from journal 3.
    ASSERT_EQ(lines.size(), 4u);
    for (const Row& l : lines) {
        // Asks SQLite for the type actually stored. Text copied as it was could still look right
        // in a comparison, but would bring the same reading problem into the target.
        EXPECT_EQ(l.text("td"), "real") << l.text("doc_no");
        EXPECT_EQ(l.text("tc"), "real") << l.text("doc_no");
        // 100000 halalas are 1000.00. As one side of each line is zero, the sum gives the amount
        // of a debit line and of a credit line alike.
        EXPECT_EQ(toHalalas(l.number("debit") + l.number("credit")), 100000) << l.text("doc_no");
    }
    EXPECT_DOUBLE_EQ(queryDouble(target.db(), "SELECT total_debit FROM journals WHERE doc_no = '1'"), 1000);
    // The opening journal: 1311 and 1321 at 1 000 each against 2 000 on capital; 14 and 15 left out.
    std::map<std::string, Halalas> opening;
    // The net is debit less credit, so capital comes out negative: its two credits of 1000 make
    // minus 200000 halalas. Comparing the whole map also proves that no further account has a
    // line, including the balancing account.
    for (const Row& l : target.db().query("SELECT a.code, l.debit - l.credit AS net FROM journal_lines l JOIN journals j ON j.id = "
                                          "l.journal_id JOIN accounts a ON a.id = l.account_id WHERE j.doc_no = 'OPEN'"))
        opening[l.text("code")] = toHalalas(l.number("net"));
    EXPECT_EQ(opening, (std::map<std::string, Halalas>{{"1311", 100000}, {"1321", 100000}, {"3", -200000}}));
}

// A line whose one side is kept as text and whose other is a number: each side counts once in the opening
// balance (the side that is a number was counted twice).
TEST(MigrationRun, ALineWithOneSideAsTextCountsEachSideOnceInTheOpeningBalance) {
    // On account 1311 the debit is the text for 500 and the credit is the number 100, so the net
    // is 400. Counting the 100 twice would give 300. On account 3 the sides are the other way
    // round: the debit is the number 0 and the credit is the text for 400.
    OlderFile older({"CREATE TABLE accounts (id INTEGER PRIMARY KEY, code TEXT, name TEXT, parent_id INTEGER, level INTEGER)",
                     "CREATE TABLE journals (id INTEGER PRIMARY KEY, doc_no TEXT, doc_date TEXT, source_type TEXT, total_debit REAL, "
                     "total_credit REAL, created_at TEXT)",
                     "CREATE TABLE journal_lines (id INTEGER PRIMARY KEY, journal_id INTEGER, line_no INTEGER, account_id INTEGER, "
                     "debit REAL, credit REAL)",
                     "CREATE TABLE items (id INTEGER PRIMARY KEY, code TEXT, name TEXT, avg_cost REAL, last_cost REAL)",
                     "CREATE TABLE partners (id INTEGER PRIMARY KEY, code TEXT, name TEXT, credit_limit REAL)",
                     "CREATE TABLE stock (item_id INTEGER, warehouse_id INTEGER, qty REAL, avg_cost REAL)",
                     "INSERT INTO accounts VALUES (1, '1311', 'الصندوق', NULL, 1), (2, '3', 'رأس المال', NULL, 1)",
                     "INSERT INTO journals VALUES (1, '1', '2025-01-05', 'manual', 500, 500, 'a')",
                     "INSERT INTO journal_lines VALUES (1, 1, 1, 1, '٥٠٠', 100), (2, 1, 2, 2, 0, '٤٠٠')"});
    CompanyFile target;
    migrate(target, older.path(), testing::withDocuments({"journals"}, true));
    std::map<std::string, Halalas> opening;
    for (const Row& l : target.db().query("SELECT a.code, l.debit - l.credit AS net FROM journal_lines l JOIN journals j ON j.id = "
                                          "l.journal_id JOIN accounts a ON a.id = l.account_id WHERE j.doc_no = 'OPEN'"))
        opening[l.text("code")] = toHalalas(l.number("net"));
    // A map with just these two entries also shows that the sides meet without a line on the
    // balancing account, in halalas 40000 against minus 40000.
    EXPECT_EQ(opening, (std::map<std::string, Halalas>{{"1311", 40000}, {"3", -40000}}));
}

// A document holding such a figure (a journal, a sale) is left out whole with its reason; the others come.
TEST(MigrationRun, ADocumentHoldingAFigureNoAmountHoldsIsLeftOutWhole) {
    // Each kind of document has one that must stay out and one that must come: journals 9 and 8,
    // sales 21 and 22. The sales take their own journals with them, so journal J21 has to stay out
    // too, although nothing is wrong with its amounts.
    Source source;
    source.journal("8", "2026-02-01", "manual", {{"11", 100, 0}, {"3", 0, 100}});
    // The helper adds the lines into the header, so the totals become infinite as well. This is
    // why the expected note names total_debit and not the debit of a line: the header is where the
    // refusal comes from.
    source.journal("9", "2026-02-01", "manual", {{"11", INFINITY, 0}, {"3", 0, INFINITY}});
    const std::int64_t bad = source.sale("21", "2026-02-02", 2, source.customer);
    source.sale("22", "2026-02-02", 1, source.customer);
    // Only the line's price is changed, after the sale was written as usual. The header, the
    // journal and the stock move still have ordinary figures, so the refusal must come from
    // looking at the lines.
    source.db().execute("UPDATE invoice_lines SET price = 1e308 WHERE invoice_id = ?", {bad});
    source.db().close();
    CompanyFile target;
    const MigrationResult r = migrate(target, source.path(), testing::withDocuments({"journals", "invoices"}));
    EXPECT_TRUE(r.report.mismatches.empty()) << (r.report.mismatches.empty() ? "" : r.report.mismatches.front());
    EXPECT_TRUE(hasNote(r, "قيد يومية 9: فيه مبلغٌ لا يقبله النظام: إجمالي المدين (total_debit) ليس عدداً محدوداً")) << notesOf(r);
    EXPECT_TRUE(hasNote(r, "فاتورة مبيعات 21: فيه مبلغٌ لا يقبله النظام: السعر (price) يتجاوز أكبر مبلغ يقبله النظام (999,999,999,999.99)"))
        << notesOf(r);
    // J22 is the journal of sale 22, found here beside the journal typed by hand.
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM journals WHERE doc_no IN ('8', 'J22')"), 2);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM journals WHERE doc_no IN ('9', 'J21')"), 0);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM invoices WHERE doc_no = '21'"), 0);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM invoices WHERE doc_no = '22'"), 1);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM journal_lines WHERE abs(debit) > 1e12 OR abs(credit) > 1e12"), 0);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM invoice_lines WHERE abs(price) > 1e12"), 0);
}

// A document's refusal names each of its figures in words beside the column it came from, never the column
// alone (a sale's total before tax was named in English only).
TEST(MigrationRun, EveryFigureOfADocumentIsNamedInWordsWhenRefused) {
    // The first part asks for the reason directly, for every column that counts as a figure in
    // these four tables, so a column added to that list without a wording of its own fails here.
    // The second part checks one full note from a run.
    for (const char* table : {"invoices", "invoice_lines", "journals", "journal_lines"}) {
        for (const std::string& column : tableFigureColumns(table)) {
            const std::optional<std::string> reason = migration::refusedAmount(column, INFINITY);
            // Infinity is refused in any column, which makes it a value that yields a reason
            // everywhere. Asserted, because the reason is read on the next lines.
            ASSERT_TRUE(reason) << column;
            // The first place where the column name occurs must be inside the brackets; the 2
            // steps over the space and the opening bracket. Together with the next check this
            // rules out a sentence that opens with the bare column name.
            EXPECT_EQ(reason->find(column), reason->find(" (" + column + ")") + 2) << *reason;
            EXPECT_NE(reason->rfind(column, 0), 0u) << table << ": " << *reason;
        }
    }
    Source source;
    const std::int64_t bad = source.sale("31", "2026-02-02", 2, source.customer);
    source.db().execute("UPDATE invoices SET total_before = 1e308 WHERE id = ?", {bad});
    source.db().close();
    CompanyFile target;
    const MigrationResult r = migrate(target, source.path(), testing::withDocuments({"invoices"}));
    EXPECT_TRUE(hasNote(r, "فاتورة مبيعات 31: فيه مبلغٌ لا يقبله النظام: الإجمالي قبل الخصم والضريبة (total_before) يتجاوز أكبر "
                           "مبلغ يقبله النظام (999,999,999,999.99)"))
        << notesOf(r);
}

// An older file whose amount columns are NUMERIC keeps whole figures as integers: one beyond the largest amount
// is refused as the same figure kept as a real is (9 000 000 000 000 000 000 became 92 233 720 368 547 760 on
// both sides), and a journal out of balance by a few halalas as written is copied so and said, as a larger
// difference is.
TEST(MigrationRun, WholeFiguresBeyondTheLargestAmountAreRefusedAndASmallImbalanceIsSaid) {
    // Each journal has its own part. Journal 1 is too large already in its header. Journal 2 has a
    // modest header of 5 but lines of 9e18, which fit a 64-bit integer and yet not once they are
    // turned into halalas. Journal 3 is 0.05 out of balance, and journal 4 is in order and must
    // pass without a word.
    OlderFile older({"CREATE TABLE accounts (id INTEGER PRIMARY KEY, code TEXT, name TEXT, parent_id INTEGER, level INTEGER)",
                     "CREATE TABLE journals (id INTEGER PRIMARY KEY, doc_no TEXT, doc_date TEXT, source_type TEXT, total_debit NUMERIC, "
                     "total_credit NUMERIC, created_at TEXT)",
                     "CREATE TABLE journal_lines (id INTEGER PRIMARY KEY, journal_id INTEGER, line_no INTEGER, account_id INTEGER, "
                     "debit NUMERIC, credit)",
                     "INSERT INTO accounts VALUES (1, '1311', 'الصندوق', NULL, 1), (2, '3', 'رأس المال', NULL, 1)",
                     "INSERT INTO journals VALUES (1, '1', '2025-01-05', 'manual', 2000000000000000, 2000000000000000, 'a'), "
                     "(2, '2', '2025-01-06', 'manual', 5, 5, 'b'), (3, '3', '2025-01-07', 'manual', 100, 99.95, 'c'), "
                     "(4, '4', '2025-01-08', 'manual', 7, 7, 'd')",
                     "INSERT INTO journal_lines VALUES (1, 1, 1, 1, 2000000000000000, 0), (2, 1, 2, 2, 0, 2000000000000000), "
                     "(3, 2, 1, 1, 9000000000000000000, 0), (4, 2, 2, 2, 0, 9000000000000000000), "
                     "(5, 3, 1, 1, 100, 0), (6, 3, 2, 2, 0, 99.95), (7, 4, 1, 1, 7, 0), (8, 4, 2, 2, 0, 7)"});
    CompanyFile target;
    const MigrationResult r = migrate(target, older.path(), testing::withDocuments({"journals"}));
    EXPECT_TRUE(r.report.mismatches.empty()) << (r.report.mismatches.empty() ? "" : r.report.mismatches.front());
    const std::string beyond = " يتجاوز أكبر مبلغ يقبله النظام (999,999,999,999.99)";
    // The two notes name different columns: the header's total for journal 1, the line's debit for
    // journal 2. A check of the header alone would let journal 2 through.
    EXPECT_TRUE(hasNote(r, "قيد يومية 1: فيه مبلغٌ لا يقبله النظام: إجمالي المدين (total_debit)" + beyond)) << notesOf(r);
    EXPECT_TRUE(hasNote(r, "قيد يومية 2: فيه مبلغٌ لا يقبله النظام: المدين (debit)" + beyond)) << notesOf(r);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM journals WHERE doc_no IN ('1', '2')"), 0);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM journal_lines WHERE abs(debit) > 1e12 OR abs(credit) > 1e12"), 0);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM journals WHERE doc_no IN ('3', '4')"), 2);
    // The small imbalance is a warning and not a refusal: journal 3 is stored as it was written,
    // and both of its sides are named with two decimals.
    EXPECT_NE(std::find(r.report.warnings.begin(), r.report.warnings.end(), "قيد غير متوازن: 3 (100.00 / 99.95)"), r.report.warnings.end())
        << (r.report.warnings.empty() ? "no warning" : r.report.warnings.front());
    // Exactly one warning, so journal 4 raised none and the refused journals are not reported a
    // second time here.
    EXPECT_EQ(r.report.warnings.size(), 1u);
}

// An older file without a stock table has no balances to bring: the run goes on with the rest.
TEST(MigrationRun, AnOlderFileWithoutAStockTableMigratesTheRest) {
    // The file also has no partners, users or journals table, so the run has to cope with several
    // missing tables at once, not only with the one in the test's name.
    OlderFile older({"CREATE TABLE accounts (id INTEGER PRIMARY KEY, code TEXT, name TEXT, parent_id INTEGER, level INTEGER)",
                     "CREATE TABLE items (id INTEGER PRIMARY KEY, code TEXT, name TEXT, avg_cost REAL, last_cost REAL)",
                     "CREATE TABLE warehouses (id INTEGER PRIMARY KEY, code TEXT, name TEXT)",
                     "CREATE TABLE journal_lines (id INTEGER PRIMARY KEY, journal_id INTEGER, account_id INTEGER, debit REAL, credit REAL)",
                     "INSERT INTO accounts VALUES (1, '1311', 'الصندوق', NULL, 1)",
                     "INSERT INTO items VALUES (1, 'A', 'قلم', 2, 2)", "INSERT INTO warehouses VALUES (1, 'W1', 'الرئيسي')"});
    CompanyFile target;
    const MigrationResult r = migrate(target, older.path(), testing::everything());
    EXPECT_TRUE(r.report.mismatches.empty()) << (r.report.mismatches.empty() ? "" : r.report.mismatches.front());
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM items WHERE code = 'A'"), 1);
    EXPECT_EQ(r.stockBalances, 0);
}

// Fails the run once after each of the nine sections, each time on a fresh target. The hook is
// called when a section has written its rows, so there is something to take back every time.
// Documents and balances are both asked for, because a section that did not run would never reach
// the hook and nothing would be thrown.
TEST(MigrationRun, AFailureInAnySectionLeavesTheTargetExactlyAsBefore) {
    Source source;
    source.journal("1", "2025-12-31", "manual", {{"11", 70, 0}, {"3", 0, 70}});
    source.sale("5", "2026-02-01", 1, source.customer);
    source.db().execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, ?, 3, 1)", {source.itemB, source.w2});
    source.db().execute("INSERT INTO users (username, password_hash) VALUES ('omar', 'x')");
    source.db().close();
    MigrationOptions options = testing::withDocuments({"invoices", "journals"}, true);
    for (const char* failing : {"الحسابات", "المستودعات", "المجموعات والوحدات", "المواد", "العملاء والموردون", "المستندات",
                                "الأرصدة الافتتاحية", "أرصدة المخزون", "المستخدمون"}) {
        SCOPED_TRACE(failing);
        CompanyFile target;
        // Gives the target a row that is also in the source. The rollback must bring back a file
        // with content, and the matching of account 1 must leave no trace either.
        target.addAccount("1", "الأصول");
        const std::string before = target.dump();
        // Set again for each pass; it refers to the loop's current label, so it is valid only
        // within that pass. The other options stay the same throughout.
        options.afterSectionWrites = [&](const std::string& label) {
            if (label == failing) throw DbException("عطل مصطنع");
        };
        EXPECT_THROW(migrate(target, source.path(), options), DbException);
        EXPECT_EQ(target.dump(), before);
    }
}

// The run and another writer meet on one company file. The writer's row must survive the rollback,
// which it could not if it had been written inside the run's transaction, and the run's own rows
// must all be gone.
TEST(MigrationRun, ARunThatFailsRollsBackAndKeepsWhatAnotherThreadWroteMeanwhile) {
    Source source;
    source.db().close();
    CompanyFile target;
    // The audit rows already there before the run. The last check expects this same number without
    // the other thread's row, so audit rows written by the failed run must be rolled back as well.
    const std::string before = queryScalar(target.db(), "SELECT COUNT(*) FROM audit_log")->toText();
    auto audit = std::make_shared<LocalDatabase>(target.path());  // the program's gateway: the shared connection
    audit->open();
    setAuditGateway(audit);
    std::promise<void> issued;
    std::thread other;
    MigrationOptions options = testing::everything();
    options.afterSectionWrites = [&](const std::string& label) {
        if (label != "المواد") return;
        // Another screen writes an audit row through the program's audit writer, on the same company file,
        // while the run holds it.
        other = std::thread([&] {
            // Signalled before the write and not after it. The write may have to wait until the
            // run lets go of the file; if the run in turn waited for the write to finish, neither
            // could go on.
            issued.set_value();
            writeAuditLog("other", {.details = "another screen"});
        });
        // Makes sure that the other thread has started before the run fails. It does not promise
        // that the write has reached the database by then; the result must be the same either way.
        issued.get_future().wait();
        throw DbException("عطل مصطنع");
    };
    EXPECT_THROW(migrate(target, source.path(), options), DbException);
    // The write may finish only after the rollback, so the thread must be joined before the rows
    // are counted. It also has to be joined before its object is destroyed, or the program would
    // be terminated.
    other.join();
    // The audit gateway is set for the whole program. Left in place, it would have later tests
    // write their audit rows into this test's file.
    setAuditGateway(nullptr);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM audit_log WHERE action = 'other'"), 1) << "never joined into the run";
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM items"), 0);
    EXPECT_EQ(queryInt(target.db(), "SELECT COUNT(*) FROM audit_log WHERE action <> 'other'"), std::stoll(before));
}

// All the refusals here come from the options alone, since the source and the target are in order.
// One dump taken at the start and compared after all four attempts shows that none of them wrote
// anything.
TEST(MigrationRun, RightsAndDatesAreCheckedBeforeAnyRun) {
    Source source;
    source.db().close();
    CompanyFile target;
    const std::string before = target.dump();
    MigrationOptions refused = testing::everything();
    refused.allowed = false;
    // Written as try and catch because the message matters too, not only the type. The line after
    // the call reports a run that was wrongly let through.
    try {
        migrate(target, source.path(), refused);
        ADD_FAILURE() << "a run without the right";
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), kNoMigrateRight);
    }
    struct Case {
        std::string from, to, opening;
        std::string bad;
    };
    // Each case has a single bad date: a month 13 at the start of the range, a 31st of February at
    // its end, and a word in place of the opening date. The message must quote the text as it was
    // typed.
    for (const Case& c : std::vector<Case>{{"2026-13-01", "", "2026-01-01", "2026-13-01"},
                                           {"", "31/02/2026", "2026-01-01", "31/02/2026"},
                                           {"", "", "غداً", "غداً"}}) {
        // Journals and balances are both asked for, so that the range and the opening date are
        // both in use.
        MigrationOptions o = testing::withDocuments({"journals"}, true);
        o.fromDate = c.from;
        o.toDate = c.to;
        o.openingDate = c.opening;
        try {
            migrate(target, source.path(), o);
            ADD_FAILURE() << c.bad;
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.message(), invalidDateMessage(c.bad));
        }
    }
    EXPECT_EQ(target.dump(), before);
    // Typed dates are stored in their normal form.
    MigrationOptions typed = testing::everything();
    typed.openingDate = "1/1/2026";
    // Changes the options it is given: the caller's own openingDate is rewritten, so later code
    // can compare dates as plain text.
    validateMigrationDates(typed);
    EXPECT_EQ(typed.openingDate, "2026-01-01");
}

// The run counts the source again when a section is finished. The source has two warehouses when
// they are read, and the hook adds a third, so the recount finds three where two were accounted
// for. That must end in a rollback even though no statement failed.
TEST(MigrationRun, ARunThatDoesNotAddUpIsRolledBackWithItsReport) {
    Source source;
    source.db().close();
    CompanyFile target;
    const std::string before = target.dump();
    MigrationOptions options = testing::everything();
    // A row that appears in the source after the section read it stands for a row the section lost.
    options.afterSectionWrites = [&](const std::string& label) {
        if (label != "المستودعات") return;
        // A connection of its own, as the run has the source open at this moment, and closed at
        // once so that the new row is in the file before the recount.
        LocalDatabase writer(source.path(), {.separateConnection = true});
        writer.open();
        writer.execute("INSERT INTO warehouses (code, name) VALUES ('W9', 'متأخر')");
        writer.close();
    };
    try {
        migrate(target, source.path(), options);
        ADD_FAILURE() << "the run added up";
    } catch (const MigrationFailed& e) {
        EXPECT_EQ(e.message(), kMigrationDoesNotAddUp);
        // The report travels inside the exception, so the reason is still there after the target
        // has been rolled back. Asserted, because the first mismatch is read on the next line.
        ASSERT_FALSE(e.result().report.mismatches.empty());
        EXPECT_EQ(e.result().report.mismatches.front().rfind("المستودعات: في المصدر 3", 0), 0u) << e.result().report.mismatches.front();
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(target.dump(), before);
}

// On this gateway a write also leaves a row in sync_queue for the server. The test uses one
// database for three attempts: a run that fails in its last section, a run from the file into
// itself, and a run that succeeds. The first must leave neither data nor queue rows, the last must
// leave both.
TEST(MigrationRun, OnTheOlderLinksMirrorTheRunIsOneTransactionWithItsQueueRows) {
    Source source;
    source.db().execute("INSERT INTO users (username, password_hash) VALUES ('omar', 'x')");
    source.db().close();
    CompanyFile mirrorFile;
    // The fixture serves only to make a complete company file. Its own handle is closed, so that
    // the mirror is the one working on it.
    mirrorFile.db().close();
    // Nothing sends the queue any more; the server link is only kept.
    LegacyMirrorDatabase mirror(mirrorFile.path(), std::make_shared<ServerDatabase>("http://127.0.0.1:9", "k", "c"));
    mirror.mirror().open();
    // Counts rows in four tables instead of comparing contents. The queue is one of them, because
    // a queue row left over from a rolled back run would announce a change that never happened.
    const auto dump = [&] {
        std::string all;
        for (const char* t : {"accounts", "items", "users", "sync_queue"})
            all += std::string(t) + "=" + std::to_string(queryInt(mirror, std::string("SELECT COUNT(*) FROM ") + t)) + ";";
        return all;
    };
    const std::string before = dump();
    MigrationOptions failing = testing::everything();
    failing.balances = false;
    // Users are the last section, so by then every earlier section has written its rows and their
    // queue rows, and the rollback has the most to undo.
    failing.afterSectionWrites = [](const std::string& label) {
        if (label == "المستخدمون") throw DbException("عطل مصطنع");
    };
    EXPECT_THROW(runMigration(mirror, "", source.path(), failing, {}), DbException);
    EXPECT_EQ(dump(), before) << "nothing of the run, not even its queue rows";
    // The function returns the message of the exception, or an empty text if the run went through,
    // so a run that was wrongly allowed fails the comparison as well. The source path given here
    // is the mirror's own file.
    EXPECT_EQ(
        [&] {
            try {
                runMigration(mirror, "", mirrorFile.path(), testing::everything(), {});
            } catch (const DbException& e) {
                return e.message();
            }
            return std::string();
        }(),
        kMigrationIntoItself);
    // Only the hook is removed; the other options are those of the failed run. That the same run
    // now succeeds shows that the failure left no open transaction behind.
    failing.afterSectionWrites = {};
    const MigrationResult r = runMigration(mirror, "", source.path(), failing, {});
    EXPECT_EQ(r.items, 2);
    EXPECT_GT(queryInt(mirror, "SELECT COUNT(*) FROM sync_queue"), 0);
    mirror.mirror().close();
}

}  // namespace
}  // namespace tesvar
