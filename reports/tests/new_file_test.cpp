// The next fiscal year's file and a branch file made from a real company file: the worked roll-over of
// ledger L1 read back from the new file, every refusal and every injected failure with the ended file compared
// before and after and no new file left, the e-invoice chain that goes on, the one table list checked against
// the whole schema, and the branch file's switches.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "accounting/tests/company_fixture.h"
#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/gateway/local_database.h"
#include "einvoice/generation/zatca_service.h"
#include "reports/closing/new_file_service.h"
#include "reports/closing/year_close.h"
#include "reports/tests/closing_ledger.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::journalsText;
using testing::postJournal;

// Flattens a query result into one string, each value followed by "|" and each row by a newline,
// so that two states of a table compare in one EXPECT_EQ. The query has to fix the row order
// itself, as the sequences query does with ORDER BY 1.
std::string rowsText(DataGateway& db, const std::string& sql) {
    std::string out;
    for (const Row& r : db.query(sql)) {
        for (const Value& v : r.values()) out += v.toText() + "|";
        out += "\n";
    }
    return out;
}

// A company with ledger L1 written into it, together with its folder and the path of the next
// year's file. The members depend on their order: folder is taken from file.path() and target from
// folder, and C++ initialises members as they are declared.
struct RollCompany {
    testing::CompanyFile file;
    std::string folder = fs::path(file.path()).parent_path().string();
    std::string target = folder + "/منشأتي 2026.db";

    RollCompany() {
        testing::insertFirstRunChart(file.db());
        testing::writeLedgerL1(file.db());
    }
    YearRollover request(bool lock = true) { return {target, 2026, lock, 1}; }
    // The settings reach the roll-over through its context. failAt is called with the name of a
    // step and may throw there; the empty default lets the run go through.
    NewFileResult roll(const std::map<std::string, std::string>& settings = {}, const FailurePoint& failAt = {}) {
        return createYearFile(file.db(), file.context(settings), request(), failAt);
    }
    // The caller owns the returned database and has to keep it alive while it reads from it. An
    // empty path means the target of the roll-over.
    std::unique_ptr<LocalDatabase> openNew(const std::string& path = {}) {
        auto db = std::make_unique<LocalDatabase>(path.empty() ? target : path);
        db->open();
        return db;
    }
    // What the folder holds besides the company file and its side files.
    std::set<std::string> strayFiles() {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            // Searching from position 0 can match at the start only, so this is a prefix test:
            // "company.db" and names such as "company.db-wal" are left out, while a work file or a
            // half-made target is reported.
            if (name.rfind("company.db", 0) != 0) out.insert(name);
        }
        return out;
    }
    // Gives "none" for a key without a stored value, so that a missing setting is not mistaken for
    // an empty one.
    std::string setting(DataGateway& db, const std::string& key) {
        const auto v = queryScalar(db, "SELECT v FROM settings WHERE k = ?", {key});
        return v ? v->toText() : "none";
    }
};

// GoogleTest builds a new fixture for each test, so a test starts from its own L1 company and may
// change it freely.
struct YearFiles : ::testing::Test, RollCompany {};

TEST_F(YearFiles, LedgerL1RollsIntoABalancedOpeningWithItsStockAndTheEndedFileLocked) {
    // The invoice carries no amount, so the L1 figures expected below stay as they are. It is
    // there for its id, which a new invoice in the next file has to exceed.
    const std::int64_t lastInvoice = file.addCreditInvoice({.kind = "sale", .docNo = "S-9", .date = "2025-06-01",
                                                            .partnerId = file.addPartner("C1", "customer", "121"),
                                                            .net = 0, .paid = 0});
    const std::string sequencesBefore = rowsText(file.db(), "SELECT * FROM sequences ORDER BY 1");
    std::vector<std::string> audit;
    LedgerContext context = file.context();
    // Keeps the action and the entity and drops the id and the detail. Other entries may be logged
    // too, but the roll-over itself has to appear exactly once.
    context.audit = [&](std::string_view action, std::string_view entity, std::optional<std::int64_t>, std::string_view) {
        audit.push_back(std::string(action) + " " + std::string(entity));
    };
    const NewFileResult r = createYearFile(file.db(), context, request());
    EXPECT_EQ(std::count(audit.begin(), audit.end(), "year_rollover files"), 1) << ::testing::PrintToString(audit);
    EXPECT_EQ(r.endDate, "2025-12-31");
    EXPECT_EQ(r.startDate, "2026-01-01");

    // The ended file: the stock on hand booked at the year's end, and the lock.
    EXPECT_EQ(journalsText(file.db(), "closing_stock", "2025-12-31"),
              "Dr 1232 360.00 إثبات مخزون آخر المدة | Cr 72 360.00 بضاعة آخر المدة");
    EXPECT_EQ(setting(file.db(), "system.lock_date"), "2025-12-31");
    // Marked as an ended year, so that insurance claims go out and their replies come in only in the new file.
    EXPECT_EQ(setting(file.db(), "system.year_ended"), "2025-12-31");

    auto next = openNew();
    // The carried balances in the order of the chart, then the result to capital; the capital account twice.
    EXPECT_EQ(journalsText(*next, "opening", "2026-01-01"),
              "Dr 1232 360.00 رصيد افتتاحي | Dr 124 90.00 رصيد افتتاحي | Dr 1311 8,770.00 رصيد افتتاحي | "
              "Cr 2111 10,000.00 رصيد افتتاحي | Cr 224 60.00 رصيد افتتاحي | Dr 2111 840.00 رصيد افتتاحي");
    const Row j = next->query("SELECT * FROM journals").at(0);
    EXPECT_EQ(j.text("doc_no"), "1");
    EXPECT_EQ(j.text("description"), "أرصدة افتتاحية — ترحيل السنة");
    EXPECT_EQ(j["is_auto"], Value(0));
    // The debits are 360 + 90 + 8,770 + 840 = 10,060 and the credits 10,000 + 60 = 10,060. The 840
    // is the year's loss, so it stands on the debit side of capital account 2111, which opens at
    // 9,160 net.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(j["total_debit"]), 10060);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(j["total_credit"]), 10060);
    EXPECT_EQ(queryInt(*next, "SELECT COUNT(*) FROM journals"), 1);
    // The cross-check: the new year's lines balance.
    EXPECT_DOUBLE_EQ(queryDouble(*next, "SELECT SUM(debit) - SUM(credit) FROM journal_lines"), 0);

    const Row move = next->query("SELECT * FROM stock_moves").at(0);
    EXPECT_EQ(move.text("doc_type"), "opening");
    EXPECT_EQ(move.text("doc_date"), "2026-01-01");
    // Six units for 360 in all, 60 each: the same 360 that account 1232 opens with, so the stock
    // and the ledger agree from the first day.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(move["qty_in"]), 6);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(move["total_cost"]), 360);
    EXPECT_EQ(queryInt(*next, "SELECT COUNT(*) FROM stock_moves"), 1);

    EXPECT_EQ(setting(*next, "company.fiscal_start"), "2026-01-01");
    EXPECT_EQ(setting(*next, "system.lock_date"), "none");
    EXPECT_EQ(setting(*next, "system.year_ended"), "none");
    EXPECT_EQ(queryInt(*next, "SELECT COUNT(*) FROM invoices"), 0);
    // The numbering has to arrive row for row as it was before the roll-over, although the
    // invoices are gone from the new file.
    EXPECT_EQ(rowsText(*next, "SELECT * FROM sequences ORDER BY 1"), sequencesBefore);
    // Ids keep rising past the ended year's documents.
    const std::int64_t firstNew = next->execute(
        "INSERT INTO invoices (doc_no, kind, doc_date) VALUES ('S-10', 'sale', '2026-01-02')");
    // SQLite numbers an empty table from 1 when no earlier counter is kept, and a new invoice
    // could then share its id with one of the ended year.
    EXPECT_GT(firstNew, lastInvoice);
    // The new file is still open here, so a side file next to it would show up as well.
    EXPECT_EQ(strayFiles(), std::set<std::string>{"منشأتي 2026.db"}) << "no work file stays";
}

TEST_F(YearFiles, AFileInASharedFolderRollsWhileAnotherDeviceKeepsItOpenAndWriting) {
    // The roll-over runs over one connection while a second one stays open on the same path, so it
    // must not rely on having the file to itself.
    LocalDatabase shared(file.path(), LocalDatabase::Options{.sharedFolder = true, .separateConnection = true, .inUseLock = true});
    shared.open();
    LocalDatabase otherDevice(file.path(), LocalDatabase::Options{.sharedFolder = true, .separateConnection = true, .inUseLock = true});
    otherDevice.open();
    createYearFile(shared, file.context(), request());
    // What the other device writes now stays in the ended file.
    postJournal(otherDevice, "2025-12-30", "manual", {{"1311", 5, 0}, {"411", 0, 5}});
    // The entry posted a moment ago is dated inside the ended year, yet the new file holds the
    // opening journal alone, at its L1 total of 10,060.
    auto next = openNew();
    EXPECT_EQ(queryInt(*next, "SELECT COUNT(*) FROM journals"), 1);
    EXPECT_DOUBLE_EQ(queryDouble(*next, "SELECT total_debit FROM journals"), 10060);
    // quick_check is SQLite's own check of a file's structure and answers "ok" when it finds no
    // damage, which shows that a copy taken beside an open connection came out whole.
    EXPECT_EQ(queryScalar(*next, "PRAGMA quick_check")->toText(), "ok");
}

TEST_F(YearFiles, TheNewYearOfACompanyWhoseYearStartsInJulyEndsOnTheThirtiethOfJune) {
    // The month and day come from the fiscal start and the year from the number: for 2026 and a
    // start on 1 July, the new year begins on 2026-07-01 and the ended one closes the day before.
    // An empty or unreadable start counts as 1 January, which gives 2025-12-31.
    EXPECT_EQ(fiscalYearEndBefore(2026, "2025-07-01"), "2026-06-30");
    EXPECT_EQ(fiscalYearStart(2026, "2025-07-01"), "2026-07-01");
    EXPECT_EQ(fiscalYearEndBefore(2026, ""), "2025-12-31");
    EXPECT_EQ(fiscalYearEndBefore(2026, "2025-01-01"), "2025-12-31");
    EXPECT_EQ(fiscalYearEndBefore(2026, "garbage"), "2025-12-31");
}

TEST_F(YearFiles, EveryRefusalLeavesTheEndedFileAsItWasAndNoNewFile) {
    // One refusal. prepare brings the company into the refused state and rights takes a permission
    // out of the context; either may be empty and is then skipped. message holds only the
    // beginning of the expected text, since the texts ending in a colon go on with details.
    struct Case {
        const char* name;
        std::function<void(RollCompany&)> prepare;
        std::string message;
        std::set<std::string> files;  // besides the company file
        std::function<void(LedgerContext&)> rights = {};
    };
    // The figures in the texts come from the preparation: two waiting e-invoices, one journal
    // dated after 2025-12-31, and 5 - 3 = 2.00 out of balance. The 0.30 of the rounding test
    // further down is small enough to pass. In the capital case account 2111 gets another code, so
    // no account with that code is left.
    const std::vector<Case> cases{
        {"the target exists", [](RollCompany& t) { std::ofstream(t.target) << "x"; },
         "ملف السنة 2026 موجود مسبقاً: ", {"منشأتي 2026.db"}},
        {"an e-invoice waits",
         [](RollCompany& t) {
             // 'ready' and 'failed' both count as not sent, hence the 2 in the message. The
             // 'reported' and 'cleared' rows of the chain test do not hold the roll-over back.
             t.file.db().execute("INSERT INTO zatca_docs (invoice_id, uuid, icv, status) VALUES (1, 'u', 1, 'ready')");
             t.file.db().execute("INSERT INTO zatca_docs (invoice_id, uuid, icv, status) VALUES (2, 'v', 2, 'failed')");
         },
         "توجد 2 فاتورة إلكترونية لم تُرسل بعد — أرسلها قبل ترحيل السنة", {}},
        {"the new year has begun in this file",
         [](RollCompany& t) { postJournal(t.file.db(), "2026-01-05", "sale", {{"1311", 50, 0}, {"411", 0, 50}}); },
         "توجد 1 حركة بعد نهاية السنة — أقفل السنة في ملفها من أدوات الصيانة", {}},
        {"no capital account for the result",
         [](RollCompany& t) { t.file.db().execute("UPDATE accounts SET code = '2119' WHERE code = '2111'"); },
         "حساب رأس المال غير موجود", {}},
        {"a journal off by more than a riyal",
         [](RollCompany& t) { postJournal(t.file.db(), "2025-05-01", "manual", {{"1311", 5, 0}, {"411", 0, 3}}); },
         "الأرصدة المرحّلة غير متوازنة بفرق 2.00 — راجع السندات غير المتوازنة: ", {}},
        {"without files.manage", {}, "لا تملك صلاحية إدارة قائمة الملفات", {},
         [](LedgerContext& c) { c.hasPermission = [](std::string_view k) { return k != "files.manage"; }; }},
        {"without journals.edit", {}, "لا تملك صلاحية إدخال سندات القيد", {},
         [](LedgerContext& c) { c.hasPermission = [](std::string_view k) { return k != "journals.edit"; }; }},
        {"without settings.edit", {}, "لا تملك صلاحية تعديل الإعدادات", {},
         [](LedgerContext& c) { c.hasPermission = [](std::string_view k) { return k != "settings.edit"; }; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RollCompany t;
        if (c.prepare) c.prepare(t);
        // Taken after prepare, so the planted state is part of what must stay, and a difference
        // can only come from the refused roll-over.
        const std::string before = t.file.dump();
        LedgerContext context = t.file.context();
        if (c.rights) c.rights(context);
        try {
            createYearFile(t.file.db(), context, t.request());
            // ADD_FAILURE records the failure and goes on, so the dump and the folder are still
            // compared when nothing was thrown.
            ADD_FAILURE() << "not refused";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
            // A DbException lands in this handler too, so the cast is what tells a deliberate
            // refusal from a database error that happened to stop the run.
            EXPECT_EQ(dynamic_cast<const DbException*>(&e), nullptr) << "a refusal, not a database failure";
        }
        EXPECT_EQ(t.file.dump(), before);
        EXPECT_EQ(t.strayFiles(), c.files);
    }
}

TEST_F(YearFiles, AFailureAtAnyStepLeavesTheEndedFileExactlyAsItWas) {
    // A name that the roll-over never reports would throw nothing and fail the EXPECT_THROW, so
    // the list also proves that each of these steps is reached.
    for (const char* at : {"snapshot", "check", "schema", "read", "clear", "opening", "stock", "settings", "place", "ended", "ended-commit"}) {
        SCOPED_TRACE(at);
        RollCompany t;
        const std::string before = t.file.dump();
        EXPECT_THROW(t.roll({}, [at](std::string_view step) {
            if (step == at) throw DbException("disk I/O error");
        }), DbException);
        EXPECT_EQ(t.file.dump(), before);
        // The retry below depends on this: a file left at the target path would make the second
        // run refuse because the target exists.
        EXPECT_EQ(t.strayFiles(), std::set<std::string>{});
        // And the same roll-over goes through afterwards.
        EXPECT_NO_THROW(t.roll());
    }
}

TEST_F(YearFiles, AResidueOfRoundingGoesToCapitalOnItsOwnLine) {
    // 100.30 in debit against 100 in credit leaves 0.30 too much debit, so a credit of 0.30 to
    // capital account 2111 restores the balance. Its own text keeps it apart from the carried
    // balance and the result on the same account.
    postJournal(file.db(), "2025-05-01", "manual", {{"1311", 100.30, 0}, {"411", 0, 100}});
    roll();
    auto next = openNew();
    const std::string text = journalsText(*next, "opening", "2026-01-01");
    EXPECT_NE(text.find("Cr 2111 0.30 فرق تقريب الأرصدة"), std::string::npos) << text;
    // 0.30 has no exact binary form and a sum of such values can leave a tiny rest, so the
    // difference is rounded to six decimals before it is compared with 0.
    EXPECT_DOUBLE_EQ(queryDouble(*next, "SELECT ROUND(SUM(debit) - SUM(credit), 6) FROM journal_lines"), 0);
}

TEST_F(YearFiles, UnderFifoTheCarriedStockIsOneOpeningLayerAndItsSerialsStay) {
    const std::int64_t x = queryInt(file.db(), "SELECT id FROM items WHERE code = 'X'");
    // One serial in stock and one sold, to tell carrying the serials on hand from copying the
    // whole table.
    file.db().execute("INSERT INTO item_serials (item_id, serial, warehouse_id, status) VALUES (?, 'SN1', 1, 'in_stock')", {x});
    file.db().execute("INSERT INTO item_serials (item_id, serial, warehouse_id, status) VALUES (?, 'SN0', 1, 'sold')", {x});
    // This layer took in 10 and has 6 left at 60. Only the rest goes over, as a layer of 6 at 60
    // dated on the first day of the new year.
    file.db().execute("INSERT INTO cost_layers (item_id, warehouse_id, doc_date, qty_in, qty_left, unit_cost) "
                      "VALUES (?, 1, '2025-01-10', 10, 6, 60)", {x});
    roll({{"company.cost_method", "fifo"}});
    auto next = openNew();
    const Rows layers = next->query("SELECT * FROM cost_layers");
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(layers[0]["qty_left"]), 6);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(layers[0]["unit_cost"]), 60);
    EXPECT_EQ(layers[0].text("doc_date"), "2026-01-01");
    EXPECT_EQ(next->query("SELECT serial FROM item_serials").size(), 1u);
    EXPECT_EQ(queryScalar(*next, "SELECT serial FROM item_serials")->toText(), "SN1");
}

TEST_F(YearFiles, TheEInvoiceChainGoesOnInTheYearFile) {
    // The service takes a shared_ptr, but the fixture owns this database. The empty deleter keeps
    // the last pointer from destroying it a second time.
    auto gateway = std::shared_ptr<LocalDatabase>(&file.db(), [](LocalDatabase*) {});
    const SettingsMap settings{{"device.code", "DEVA"}};
    // The rows below are written under the code that the service itself derives from these
    // settings, because the new file is asked for its last link with the same settings.
    const std::string egs = ZatcaService(gateway, settings).deviceCode();
    for (int icv = 1; icv <= 3; ++icv)
        file.db().execute("INSERT INTO zatca_docs (invoice_id, uuid, icv, invoice_hash, status, egs) VALUES (?, ?, ?, ?, "
                          "'reported', ?)",
                          {icv, "u" + std::to_string(icv), icv, "hash-" + std::to_string(icv), egs});
    // A second unit with the higher icv 7. The link read back must still be 3, so the chain has to
    // be looked up by unit and not by the highest number in the table.
    file.db().execute("INSERT INTO zatca_docs (invoice_id, uuid, icv, invoice_hash, status, egs) VALUES (9, 'w', 7, "
                      "'other', 'cleared', 'DEVB')");
    roll();
    auto next = std::shared_ptr<LocalDatabase>(openNew().release());
    const ZatcaChainLink link = ZatcaService(next, settings).lastZatcaChainLink();
    EXPECT_EQ(link.icv, 3) << "the next document takes 4";
    EXPECT_EQ(link.invoiceHash, "hash-3");
    // Four rows went in: 1, 2 and 3 of the first unit and 7 of DEVB. Only 3 and 7 are carried,
    // which is enough to link the next document of either unit.
    EXPECT_EQ(queryInt(*next, "SELECT COUNT(*) FROM zatca_docs"), 2) << "the last of each unit";
}

TEST(NewFileTables, EveryTableLinkedToAnInvoiceOrJournalIsEmptiedOrNamedAsKept) {
    testing::CompanyFile file;
    std::set<std::string> named;
    for (auto t : documentBoundTables()) named.insert(std::string(t));
    for (const auto& [t, why] : keptLinkedTables()) {
        EXPECT_FALSE(why.empty());
        // insert reports false for a name that is already in the set, which here means a table
        // that stands in both lists.
        EXPECT_TRUE(named.insert(std::string(t)).second) << t << " is both emptied and kept";
    }
    EXPECT_EQ(named.count("payment_links"), 0u) << "the payment method settings stay";
    // The tables are read from the real schema and not from a list in the test, so a table added
    // later with such a column fails here until it is named in one of the two lists.
    for (const Row& t : file.db().query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
        const std::string table = t.text("name");
        for (const Row& c : file.db().query("SELECT name FROM pragma_table_info(?)", {table})) {
            const std::string column = c.text("name");
            if (column == "invoice_id" || column == "journal_id")
                EXPECT_EQ(named.count(table), 1u) << table << "." << column << " is neither emptied nor named as kept";
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// The branch file

struct BranchFiles : YearFiles {
    std::string branch = folder + "/فرع.db";
    // The day is passed in as 2026-03-01, so the dates in the new file do not depend on when the
    // test runs. An empty user means that nobody is signed in.
    NewFileResult make(const NewFileOptions& options, std::optional<std::int64_t> user = std::nullopt) {
        return createCompanyFile(file.db(), file.context(), branch, options, user, "2026-03-01");
    }
};

TEST_F(BranchFiles, TheDefaultsKeepPartnersAndUsersAndLeaveNoMovementNoStockAndNoUnit) {
    file.addPartner("C1", "customer", "121");
    // Of the rows planted here only the payment method goes along. The certificate, the KVV value
    // and the lock date have to stay behind in the open file.
    file.db().execute("INSERT INTO payment_links (method, account_id, label) VALUES ('card', 1, 'مدى')");
    file.db().execute("INSERT INTO zatca_certs (id, csr, private_key) VALUES (1, 'csr', 'KVV2.sealed')");
    file.db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('zatca.production_secret', 'KVV3.abc')");
    file.db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('system.lock_date', '2025-06-30')");
    make({});
    auto next = openNew(branch);
    EXPECT_EQ(queryInt(*next, "SELECT COUNT(*) FROM journals"), 0);
    EXPECT_EQ(queryInt(*next, "SELECT COUNT(*) FROM stock"), 0);
    EXPECT_EQ(queryInt(*next, "SELECT COUNT(*) FROM items WHERE avg_cost <> 0"), 0);
    EXPECT_EQ(queryInt(*next, "SELECT COUNT(*) FROM partners"), queryInt(file.db(), "SELECT COUNT(*) FROM partners"));
    EXPECT_EQ(queryInt(*next, "SELECT COUNT(*) FROM users"), queryInt(file.db(), "SELECT COUNT(*) FROM users"));
    EXPECT_EQ(queryInt(*next, "SELECT COUNT(*) FROM payment_links"), 1);
    EXPECT_EQ(queryInt(*next, "SELECT COUNT(*) FROM zatca_certs"), 0);
    // Looks at the values and not at the keys, so a KVV value under another key would fail as
    // well.
    EXPECT_EQ(queryInt(*next, "SELECT COUNT(*) FROM settings WHERE v LIKE 'KVV%'"), 0);
    EXPECT_EQ(setting(*next, "system.lock_date"), "none");
    // The open file keeps all of it.
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM zatca_certs"), 1);
    EXPECT_EQ(setting(file.db(), "system.lock_date"), "2025-06-30");
}

TEST_F(BranchFiles, CarriedBalancesAndStockAreDatedTodayAndOnlyTheSignedInUserStays) {
    const std::int64_t before = queryInt(file.db(), "SELECT COUNT(*) FROM users");
    file.db().execute("INSERT INTO users (username, password_hash, is_active) VALUES ('second', 'x', 1)");
    const std::int64_t second = queryInt(file.db(), "SELECT MAX(id) FROM users");
    make({.copyPartners = true, .copyUsers = false, .carryBalances = true, .carryStock = true}, second);
    auto next = openNew(branch);
    // Unlike the year roll-over, no closing stock is booked first, so 1232 has no line and the
    // loss is 840 + 360 = 1,200. Both sides still come to 10,060: 90 + 8,770 + 1,200 against
    // 10,000 + 60. The six units themselves go over as a stock move.
    EXPECT_EQ(journalsText(*next, "opening", "2026-03-01"),
              "Dr 124 90.00 رصيد افتتاحي | Dr 1311 8,770.00 رصيد افتتاحي | Cr 2111 10,000.00 رصيد افتتاحي | "
              "Cr 224 60.00 رصيد افتتاحي | Dr 2111 1,200.00 رصيد افتتاحي");
    EXPECT_EQ(queryScalar(*next, "SELECT description FROM journals")->toText(), "أرصدة افتتاحية — ملف جديد");
    EXPECT_EQ(queryInt(*next, "SELECT COUNT(*) FROM stock_moves WHERE doc_date = '2026-03-01' AND qty_in = 6"), 1);
    EXPECT_EQ(queryInt(*next, "SELECT COUNT(*) FROM users"), 1);
    // The user keeps the same id and not just the same name, so a reference to that id still fits
    // in the new file.
    EXPECT_EQ(queryInt(*next, "SELECT id FROM users"), second);
    EXPECT_GE(before, 0);
}

TEST(BranchFileSwitches, EachSwitchKeepsWhatItSays) {
    struct Case {
        const char* name;
        NewFileOptions options;
        std::optional<std::int64_t> user;
        // The row counts expected in the new file. A users value of -1 means as many as in the
        // open file, since that number depends on the template.
        std::int64_t partners, users, stock, moves, serials, journals;
        bool keptUserIsFirstActive = false;
    };
    // The company below: 2 partners (one retail), the users of the template plus an inactive and an active one,
    // one stock row of X, two serials (one sold).
    const std::vector<Case> cases{
        {"defaults", {}, std::nullopt, 2, -1, 0, 0, 0, 0},
        {"partners off: the retail customer stays", {.copyPartners = false}, std::nullopt, 1, -1, 0, 0, 0, 0},
        {"users off, nobody signed in: the first active user", {.copyUsers = false}, std::nullopt, 2, 1, 0, 0, 0, 0, true},
        {"stock on: the rows, their moves and the serials in stock", {.carryStock = true}, std::nullopt, 2, -1, 1, 1, 1, 0},
        {"balances on: one opening journal", {.carryBalances = true}, std::nullopt, 2, -1, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RollCompany t;
        auto& db = t.file.db();
        db.execute("INSERT INTO partners (code, name, kind, is_retail) VALUES ('R', 'زبون نقدي', 'customer', 1)");
        db.execute("INSERT INTO partners (code, name, kind, is_retail) VALUES ('C', 'زبون', 'customer', 0)");
        db.execute("INSERT INTO users (username, password_hash, is_active) VALUES ('off', 'x', 0)");
        db.execute("INSERT INTO users (username, password_hash, is_active) VALUES ('on', 'x', 1)");
        const std::int64_t x = queryInt(db, "SELECT id FROM items WHERE code = 'X'");
        db.execute("INSERT INTO item_serials (item_id, serial, warehouse_id, status) VALUES (?, 'A', 1, 'in_stock')", {x});
        db.execute("INSERT INTO item_serials (item_id, serial, warehouse_id, status) VALUES (?, 'B', 1, 'sold')", {x});
        // Counted after the inserts, because a full copy has to include the inactive user too.
        const std::int64_t users = queryInt(db, "SELECT COUNT(*) FROM users");
        // Asked from the database and not taken from the insert of 'on', since the template may
        // bring an active user with a lower id.
        const std::int64_t firstActive = queryInt(db, "SELECT MIN(id) FROM users WHERE is_active = 1");
        const std::string path = t.folder + "/branch.db";
        createCompanyFile(db, t.file.context(), path, c.options, c.user, "2026-02-01");
        LocalDatabase next(path);
        next.open();
        EXPECT_EQ(queryInt(next, "SELECT COUNT(*) FROM partners"), c.partners);
        EXPECT_EQ(queryInt(next, "SELECT COUNT(*) FROM users"), c.users < 0 ? users : c.users);
        if (c.keptUserIsFirstActive) EXPECT_EQ(queryInt(next, "SELECT id FROM users"), firstActive);
        EXPECT_EQ(queryInt(next, "SELECT COUNT(*) FROM stock"), c.stock);
        EXPECT_EQ(queryInt(next, "SELECT COUNT(*) FROM stock_moves"), c.moves);
        EXPECT_EQ(queryInt(next, "SELECT COUNT(*) FROM item_serials"), c.serials);
        EXPECT_EQ(queryInt(next, "SELECT COUNT(*) FROM journals"), c.journals);
        EXPECT_EQ(queryInt(next, "SELECT COUNT(*) FROM items WHERE avg_cost <> 0"), c.stock ? queryInt(db, "SELECT COUNT(*) FROM items WHERE avg_cost <> 0") : 0);
    }
}

TEST_F(BranchFiles, AnExistingPathIsRefusedBeforeAnything) {
    // The temporary stream closes at the end of the statement, so the text is written out before
    // make runs.
    std::ofstream(branch) << "keep me";
    const std::string before = file.dump();
    try {
        make({});
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "يوجد ملف بهذا المسار: " + branch);
    }
    EXPECT_EQ(file.dump(), before);
    // Reading the content back matters because a file that was opened for writing before the
    // refusal would still exist, but empty.
    std::ifstream in(branch);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

TEST(NewFilePlacing, ANameTakenMeanwhileIsNeverReplaced) {
    testing::TempFolder folder;
    const std::string from = folder.file("a"), to = folder.file("b");
    std::ofstream(from) << "new";
    std::ofstream(to) << "old";
    // A plain rename replaces an existing file without notice on POSIX systems, so placeNewFile
    // has to fail by itself when the name is taken. Both files are written first to bring about
    // exactly that case.
    EXPECT_THROW(placeNewFile(from, to), std::system_error);
    std::ifstream in(to);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "old");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(NewFileTexts, TheRefusalsReadInEnglishToo) {
    // The count stands inside the sentence, so the translation has to recognise the text around it
    // and carry the same number into the English.
    EXPECT_EQ(translateToEnglish(unsentEInvoicesMessage(3)),
              "3 e-invoices have not been sent yet — send them before rolling the year over");
    EXPECT_EQ(translateToEnglish(movementsAfterEndMessage(2)),
              "2 entries are dated after the year's end — close the year in its own file from the maintenance tools");
    EXPECT_EQ(translateToEnglish(new_file_texts::kNoCapital), "The capital account does not exist");
    EXPECT_EQ(translateToEnglish(new_file_texts::kRoundingLine), "Balance rounding difference");
}

}  // namespace
}  // namespace tesvar
