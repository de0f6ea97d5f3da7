/*
 * Tests the payment method service against a company file: the list of methods, the cache of
 * custom names, saving links and labels, and posting transfers between accounts. PaymentWorld
 * holds the rights, settings and permitted cash boxes a test chooses, and collects the audit
 * entries. Its service() builds a service from them on each call, so a test sets the fields first
 * and calls afterwards. Refusals are compared by their message, and dumps of the file before and
 * after show that nothing was written. One test also checks that the resolver used for posting
 * follows the links saved here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "accounting/payments/payment_methods.h"
#include "accounting/posting/posting_engine.h"
#include "accounting/tests/company_fixture.h"
#include "database/schema/document_numbering.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// A company with the standard chart and a user whose rights the test chooses.
struct PaymentWorld {
    CompanyFile company;
    std::set<std::string> rights{"settings.edit", "vouchers.edit"};
    // One text per entry, made of action, entity and details joined by spaces. The record id is
    // left out.
    std::vector<std::string> audit;
    std::map<std::string, std::string> settings;
    // Without a value the context carries no restriction. With one, a transfer may touch only the
    // cash and bank accounts whose ids are in the set.
    std::optional<std::set<std::int64_t>> cashBoxes;

    PaymentWorld() {
        company.addStandardChart();
        // The cache of custom names outlives a single test, so it is emptied here and again in the
        // destructor.
        replacePaymentMethodLabels({});
    }
    ~PaymentWorld() { replacePaymentMethodLabels({}); }

    // The callbacks reach rights and audit through this object, so it has to outlive the service.
    // The cash boxes are copied in here, and a later change to them needs a new context.
    LedgerContext context() {
        auto c = company.context(settings);
        c.hasPermission = [this](std::string_view key) { return rights.count(std::string(key)) > 0; };
        c.audit = [this](std::string_view action, std::string_view entity, std::optional<std::int64_t>, std::string_view details) {
            audit.push_back(std::string(action) + " " + std::string(entity) + " " + std::string(details));
        };
        c.scopes.allowedCashBoxes = cashBoxes;
        return c;
    }
    PaymentMethodService service() { return PaymentMethodService(&company.db(), context()); }
    // An empty code leaves that account unset, which is how the tests build a transfer with one
    // side missing.
    AccountTransfer transfer(const std::string& from, const std::string& to, double amount,
                             const std::string& date = "2025-05-01") {
        AccountTransfer t;
        if (!from.empty()) t.fromAccountId = company.id(from);
        if (!to.empty()) t.toAccountId = company.id(to);
        t.amount = amount;
        t.date = date;
        t.description = "مناقلة بين الحسابات";
        return t;
    }
};

// Returns the message of a refusal, or "(done)" when the call went through, so an unexpected
// success shows up in the comparison. Only ValidationError is caught; any other exception leaves
// the function and fails the test.
std::string paymentMethodsRefusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const ValidationError& e) {
        return e.message();
    }
    return "(done)";
}

TEST(PaymentMethodList, AlwaysTheFiveBuiltInMethodsInTheirOrder) {
    PaymentWorld w;
    auto fresh = w.service().listPaymentMethods();
    // The company has no stored links yet, so titles, order and the active flag come from the
    // built-in methods.
    ASSERT_EQ(fresh.size(), 5u);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"cash", "نقداً"}, {"card", "بطاقة"}, {"transfer", "تحويل مصرفي"}, {"check", "شيك"}, {"credit", "آجل"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fresh[i].method, expected[i].first);
        EXPECT_EQ(fresh[i].label, expected[i].second);
        EXPECT_TRUE(fresh[i].is_active);
        EXPECT_FALSE(fresh[i].account_id);
        EXPECT_EQ(fresh[i].account_code, "");
    }

    auto& db = w.company.db();
    // The rows are written directly to the table, to reach states such as an inactive link, a
    // missing label, a method outside the five and an account that does not exist.
    db.execute("INSERT INTO payment_links (method, account_id, label, is_active) VALUES ('card', ?, 'مدى', 0)", {w.company.id("1321")});
    db.execute("INSERT INTO payment_links (method, account_id, label, is_active) VALUES ('check', NULL, NULL, 1)");
    db.execute("INSERT INTO payment_links (method, label) VALUES ('tabby', 'تابي')");
    // A link to an account deleted since: no account code or name to show.
    db.execute("INSERT INTO payment_links (method, account_id, label) VALUES ('credit', 999, 'آجل')");
    auto links = w.service().listPaymentMethods();
    ASSERT_EQ(links.size(), 5u);
    // The positions follow the built-in order, not the order of insertion: card is 1, check is 3
    // and credit is 4.
    EXPECT_EQ(links[1].account_id, w.company.id("1321"));
    EXPECT_EQ(links[1].account_code, "1321");
    EXPECT_EQ(links[1].account_name, "المصرف");
    EXPECT_EQ(links[1].label, "مدى");
    EXPECT_FALSE(links[1].is_active);
    EXPECT_EQ(links[3].label, "");  // a stored row without a label stays without one
    EXPECT_EQ(links[4].account_id, 999);
    EXPECT_EQ(links[4].account_name, "");
    for (const auto& l : links) EXPECT_NE(l.method, "tabby");
}

// A name enters the cache only if something is left after trimming and it differs from the
// method's own title. " نقداً " trims to the title of cash and stays out, while " حوالة " is kept
// as "حوالة". A method outside the five has no title to equal, so its name is kept.
TEST(PaymentMethodLabels, OnlyRealCustomNamesEnterTheCache) {
    PaymentWorld w;
    auto& db = w.company.db();
    struct Row {
        const char* method;
        std::optional<std::string> label;
    };
    for (const auto& r : std::vector<Row>{{"cash", " نقداً "},
                                          {"card", "  "},
                                          {"transfer", " حوالة "},
                                          {"check", std::nullopt},
                                          {"tabby", "تابي"}})
        db.execute("INSERT INTO payment_links (method, label) VALUES (?, ?)", {r.method, r.label});
    loadPaymentMethodLabels(db);
    const std::map<std::string, std::string> expected{{"transfer", "حوالة"}, {"tabby", "تابي"}};
    EXPECT_EQ(*paymentMethodLabels(), expected);

    struct Case {
        const char* method;
        const char* fallback;
        const char* shown;
    };
    // "bank" finds the name stored for "transfer", so the two keys share one name. Methods without
    // a custom name return the fallback the caller passed in.
    for (const auto& c : std::vector<Case>{{"cash", "Cash", "Cash"},
                                           {"card", "بطاقة", "بطاقة"},
                                           {"bank", "x", "حوالة"},
                                           {"transfer", "x", "حوالة"},
                                           {"tabby", "x", "تابي"},
                                           {"credit", "آجل", "آجل"}})
        EXPECT_EQ(paymentMethodLabel(c.method, c.fallback), c.shown) << c.method;

    // A reload replaces the map as a whole: a name removed from the file is gone from the cache.
    db.execute("DELETE FROM payment_links WHERE method = 'transfer'");
    loadPaymentMethodLabels(db);
    EXPECT_EQ(paymentMethodLabel("transfer", "x"), "x");
}

TEST(PaymentMethodSave, LinksNeedTheSettingsRightAndAreAudited) {
    PaymentWorld w;
    // Built as the screen would hand it over: the link carries the account's code next to its id.
    PaymentMethodLink card{.method = "card", .account_id = w.company.id("1312"), .label = "بطاقة", .account_code = "1312"};

    // Every right used in these tests except the one for settings, so the refusal depends on that
    // one alone.
    w.rights = {"vouchers.edit", "journals.edit"};
    auto before = w.company.dump();
    EXPECT_EQ(paymentMethodsRefusal([&] { w.service().savePaymentMethod(card); }), "لا تملك صلاحية تعديل الإعدادات");
    EXPECT_EQ(paymentMethodsRefusal([&] { w.service().savePaymentMethodLabel("card", "مدى"); }), "لا تملك صلاحية تعديل الإعدادات");
    EXPECT_EQ(w.company.dump(), before);
    EXPECT_TRUE(w.audit.empty());

    w.rights = {"settings.edit"};
    w.service().savePaymentMethod(card);
    // The id and the code change together, as the row is checked by the id and the audit entry by
    // the code.
    card.account_id = w.company.id("1321");
    card.account_code = "1321";
    w.service().savePaymentMethod(card);
    auto rows = w.company.db().query("SELECT method, account_id, label, is_active FROM payment_links");
    // Saving the same method a second time updates its row and adds none.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["account_id"].intValue(), w.company.id("1321"));
    EXPECT_EQ(rows[0].text("label"), "بطاقة");
    EXPECT_EQ(rows[0]["is_active"].intValue(), 1);
    EXPECT_EQ(w.audit, (std::vector<std::string>{"update payment_links card: 1312", "update payment_links card: 1321"}));
}

TEST(PaymentMethodSave, TheResolverPostsToWhatTheScreenLinked) {
    PaymentWorld w;
    // Created once, before any link is saved. The later answers show that it reads the current
    // link on each call and keeps no earlier result.
    PaymentAccountResolver resolver(&w.company.db());
    PaymentMethodLink card{.method = "card", .label = "بطاقة"};
    // With no link, card falls back to account 1321 of the standard chart.
    EXPECT_EQ(resolver.paymentMethodAccountId("card"), w.company.id("1321"));
    card.account_id = w.company.id("1312");
    w.service().savePaymentMethod(card);
    EXPECT_EQ(resolver.paymentMethodAccountId("card"), w.company.id("1312"));
    // A stored link without an account counts as no link, so the resolver returns to 1321.
    card.account_id.reset();
    w.service().savePaymentMethod(card);
    EXPECT_EQ(resolver.paymentMethodAccountId("card"), w.company.id("1321"));
}

TEST(PaymentMethodSave, ALabelKeepsTheAccountAndAnEmptyOneRestoresTheTitle) {
    PaymentWorld w;
    auto service = w.service();
    auto box = w.company.id("1311");
    // The row starts inactive and linked, so that saving a label can be seen to leave both the
    // account and the flag as they were.
    w.company.db().execute("INSERT INTO payment_links (method, account_id, label, is_active) VALUES ('cash', ?, 'نقداً', 0)", {box});

    service.savePaymentMethodLabel("cash", "  كاش  ");
    EXPECT_EQ(paymentMethodLabel("cash", "نقداً"), "كاش");
    auto row = w.company.db().query("SELECT account_id, label, is_active FROM payment_links WHERE method = 'cash'").front();
    EXPECT_EQ(row["account_id"].intValue(), box);
    EXPECT_EQ(row.text("label"), "كاش");
    EXPECT_EQ(row["is_active"].intValue(), 0);

    struct Case {
        const char* method;
        const char* label;
        const char* stored;
    };
    // A blank label stores the built-in title. "bank" gets the title of the transfer method, and a
    // key with no title of its own gets the key itself.
    for (const auto& c : std::vector<Case>{{"cash", "", "نقداً"}, {"cash", "   ", "نقداً"}, {"bank", "", "تحويل مصرفي"},
                                           {"tabby", " ", "tabby"}}) {
        service.savePaymentMethodLabel(c.method, c.label);
        EXPECT_EQ(w.company.db().query("SELECT label FROM payment_links WHERE method = ?", {c.method}).front().text("label"),
                  c.stored)
            << c.method;
    }
    EXPECT_EQ(paymentMethodLabel("cash", "fallback"), "fallback");
    // This row did not exist before, so saving a label creates it, and a new row starts out
    // active.
    EXPECT_EQ(queryInt(w.company.db(), "SELECT is_active FROM payment_links WHERE method = 'tabby'"), 1);
}

TEST(AccountTransferPosting, PostsOneBalancedTransferJournal) {
    PaymentWorld w;
    w.settings = {{"branch.id", "2"}};
    auto& db = w.company.db();
    db.execute("INSERT INTO users (username, password_hash) VALUES ('u', 'x')");
    // Previewing does not use the number up: the journal posted next must receive this same one.
    const std::string expectedNo = DocumentNumbering(db, {}).previewDocumentNumber("journal");
    auto id = w.service().transferBetweenAccounts(w.transfer("1311", "1321", 250), 1);

    ASSERT_EQ(queryInt(db, "SELECT COUNT(*) FROM journals"), 1);
    auto j = db.query("SELECT * FROM journals WHERE id = ?", {id}).front();
    EXPECT_EQ(j.text("doc_no"), expectedNo);
    EXPECT_EQ(j.text("source_type"), "transfer");
    EXPECT_EQ(j.text("doc_date"), "2025-05-01");
    EXPECT_EQ(j.text("description"), "مناقلة بين الحسابات");
    EXPECT_EQ(j["rate"].realValue(), 1.0);
    EXPECT_EQ(j["user_id"].intValue(), 1);
    // Comes from the setting branch.id, which is text and is stored as a number.
    EXPECT_EQ(j["branch_id"].intValue(), 2);
    EXPECT_EQ(j["total_debit"].realValue(), 250.0);
    auto lines = db.query("SELECT account_id, debit, credit, description FROM journal_lines WHERE journal_id = ? ORDER BY line_no", {id});
    ASSERT_EQ(lines.size(), 2u);
    // Money arrives in 1321, so its line is the debit and comes first; 1311, which pays, is
    // credited on the second line.
    EXPECT_EQ(lines[0]["account_id"].intValue(), w.company.id("1321"));
    EXPECT_EQ(lines[0]["debit"].realValue(), 250.0);
    EXPECT_EQ(lines[0]["credit"].realValue(), 0.0);
    EXPECT_EQ(lines[1]["account_id"].intValue(), w.company.id("1311"));
    EXPECT_EQ(lines[1]["credit"].realValue(), 250.0);
    EXPECT_EQ(lines[1].text("description"), "مناقلة بين الحسابات");
    // The counter has moved by exactly one. The conversion relies on the document number beginning
    // with digits.
    EXPECT_EQ(DocumentNumbering(db, {}).previewDocumentNumber("journal"), std::to_string(std::stoi(expectedNo) + 1));
    EXPECT_EQ(w.audit, std::vector<std::string>{"create journals " + expectedNo + " · مناقلة بين الحسابات"});
}

TEST(AccountTransferPosting, TheVouchersRightAloneIsEnough) {
    PaymentWorld w;
    // Neither the settings right nor the journals right is present, and the transfer is still
    // posted.
    w.rights = {"vouchers.edit"};
    w.service().transferBetweenAccounts(w.transfer("1312", "1311", 10.5), 1);
    EXPECT_EQ(queryDouble(w.company.db(), "SELECT SUM(debit) FROM journal_lines"), 10.5);
}

// Every case breaks one rule and is valid otherwise, so the expected message identifies the check
// that refused it. None of them may write a row or an audit entry.
TEST(AccountTransferPosting, RefusedTransfersLeaveNothingBehind) {
    PaymentWorld w;
    // A second bank account, needed for the case where the receiving account is a valid leaf but
    // lies outside the user's boxes.
    w.company.addAccount("1322", "مصرف ثان", "132");
    const std::string lockDate = "2025-03-31";
    w.settings = {{"system.lock_date", lockDate}};
    auto before = w.company.dump();
    struct Case {
        const char* name;
        std::set<std::string> rights;
        AccountTransfer transfer;
        std::optional<std::set<std::int64_t>> cashBoxes;
        std::string message;
    };
    // Set by hand because transfer() looks ids up by account code, and this id must belong to no
    // account.
    AccountTransfer missingAccount = w.transfer("1311", "", 100);
    missingAccount.toAccountId = 987654;
    // An amount of 0.004 rounds to 0.00 at two decimals and is refused like zero. The lock date
    // itself still counts as locked, and 2025-02-30 is refused because February has no such day.
    std::vector<Case> cases{
        {"no right", {"settings.edit", "journals.edit"}, w.transfer("1311", "1321", 100), {}, "لا تملك صلاحية سندات القبض والدفع"},
        {"amount zero", {"vouchers.edit"}, w.transfer("1311", "1321", 0), {}, "حدّد الحسابين والمبلغ"},
        {"amount negative", {"vouchers.edit"}, w.transfer("1311", "1321", -5), {}, "حدّد الحسابين والمبلغ"},
        {"amount below a halala", {"vouchers.edit"}, w.transfer("1311", "1321", 0.004), {}, "حدّد الحسابين والمبلغ"},
        {"no receiving account", {"vouchers.edit"}, w.transfer("1311", "", 100), {}, "حدّد الحسابين والمبلغ"},
        {"no paying account", {"vouchers.edit"}, w.transfer("", "1321", 100), {}, "حدّد الحسابين والمبلغ"},
        {"same account", {"vouchers.edit"}, w.transfer("1311", "1311", 100), {}, "لا تُنقل الأموال من الحساب إلى نفسه"},
        {"account gone", {"vouchers.edit"}, missingAccount, {}, "الحساب غير موجود — حُذف أو لم يُحفظ بعد"},
        {"parent account", {"vouchers.edit"}, w.transfer("131", "1321", 100), {},
         "تُرحَّل المناقلة على الحسابات الفرعية وحدها — هذا الحساب له حسابات فرعية: 131 - الصناديق"},
        {"cash box outside the user's boxes", {"vouchers.edit"}, w.transfer("1311", "1322", 100),
         std::set<std::int64_t>{w.company.id("1311"), w.company.id("1321")},
         "الحساب خارج الصناديق والبنوك المسموح لك بها: 1322 - مصرف ثان"},
        {"locked period", {"vouchers.edit"}, w.transfer("1311", "1321", 100, lockDate), {},
         "التاريخ ضمن فترة مثبّتة — لا يمكن الحفظ"},
        {"invalid date", {"vouchers.edit"}, w.transfer("1311", "1321", 100, "2025-02-30"), {},
         invalidDateMessage("2025-02-30")},
    };
    for (auto& c : cases) {
        // The rights and boxes are set before service() runs, because the service takes the boxes
        // over when it is built.
        w.rights = c.rights;
        w.cashBoxes = c.cashBoxes;
        EXPECT_EQ(paymentMethodsRefusal([&] { w.service().transferBetweenAccounts(c.transfer, 1); }), c.message) << c.name;
    }
    EXPECT_EQ(w.company.dump(), before);
    EXPECT_TRUE(w.audit.empty());

    // The day after the lock date, with both accounts within the user's boxes, goes through.
    w.cashBoxes = std::set<std::int64_t>{w.company.id("1311"), w.company.id("1321")};
    w.service().transferBetweenAccounts(w.transfer("1311", "1321", 100, "2025-04-01"), 1);
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM journals WHERE source_type = 'transfer'"), 1);
}

TEST(AccountTransferPosting, AFailedWriteGivesTheJournalNumberBack) {
    PaymentWorld w;
    auto& db = w.company.db();
    const std::string next = DocumentNumbering(db, {}).previewDocumentNumber("journal");
    // Makes the insertion of a journal line fail inside the database, which no check made
    // beforehand can notice.
    db.execute("CREATE TRIGGER refuse_lines BEFORE INSERT ON journal_lines BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Taken after the trigger is created, so that the trigger cannot make the two dumps differ.
    auto before = w.company.dump();
    // The failure arrives as a DbException, not as a ValidationError, and the equal dumps below
    // show that the whole transfer was rolled back with it.
    EXPECT_THROW(w.service().transferBetweenAccounts(w.transfer("1311", "1321", 40), 1), DbException);
    EXPECT_EQ(w.company.dump(), before);
    db.execute("DROP TRIGGER refuse_lines");
    auto id = w.service().transferBetweenAccounts(w.transfer("1311", "1321", 40), 1);
    // The failed attempt leaves no gap: the next transfer gets the number that was previewed
    // before it.
    EXPECT_EQ(db.query("SELECT doc_no FROM journals WHERE id = ?", {id}).front().text("doc_no"), next);
}

TEST(PaymentMethodService, NeedsAnOpenDatabase) {
    try {
        // The constructor itself refuses a null database, so a service that exists has been given
        // one.
        PaymentMethodService service(nullptr);
        FAIL() << "built without a database";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "لا يوجد اتصال بقاعدة البيانات");
    }
}

}  // namespace
}  // namespace tesvar
