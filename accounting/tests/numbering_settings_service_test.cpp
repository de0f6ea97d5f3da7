/*
 * Tests document numbering below the widgets: which counter a device or branch uses, the highest
 * number already taken, edits, the two switches and the numbering of older voucher journals. A
 * fixture joins a company file, a settings store and a ledger context whose audit calls are
 * collected. Most tests seed rows with SQL, load the settings, build a screen state and load its
 * rows before acting on it. Results are read from the toast, the state and the tables, and refused
 * actions are checked by comparing full dumps of the file.
 */
#include <gtest/gtest.h>

#include <memory>

#include "access/settings/settings_store.h"
#include "accounting/admin/numbering_settings.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// The last four characters, C9D0, are what the tests expect as the default prefix C9D0- for this
// device's own counters.
constexpr const char* kNumberingSettingsDevice = "A1B2C3D4E5F6A7B8C9D0";

// Holds copies, because the audit callback receives string views that need not outlive the call.
struct AuditRow {
    std::string action, entity, details;
};

// A company file, its settings store and a screen state whose audit rows are kept for the test.
struct NumberingFixture {
    CompanyFile company;
    // The deleter does nothing because the company file owns the database. The company is declared
    // first, so it is built before the gateway and the store and destroyed after them.
    std::shared_ptr<DataGateway> gateway{std::shared_ptr<DataGateway>(&company.db(), [](DataGateway*) {})};
    SettingsStore store{gateway, kNumberingSettingsDevice};
    std::vector<AuditRow> audits;

    // The store built here replaces the member's default initializer, which lets a test pass
    // another device code or an empty one.
    explicit NumberingFixture(const std::string& deviceCode = kNumberingSettingsDevice) : store(gateway, deviceCode) {}

    // With settingsEdit false just the settings.edit right is denied and every other key is
    // granted. The audit callback captures this fixture, so a context must not be used after the
    // fixture is gone.
    LedgerContext context(bool settingsEdit = true) {
        LedgerContext c = company.context();
        if (!settingsEdit) c.hasPermission = [](std::string_view key) { return key != "settings.edit"; };
        c.audit = [this](std::string_view action, std::string_view entity, std::optional<std::int64_t>,
                         std::string_view details) {
            audits.push_back({std::string(action), std::string(entity), std::string(details)});
        };
        return c;
    }
    // Writes the value to the file and reloads the store, so a screen built afterwards sees it.
    void setting(const std::string& key, const std::string& value) {
        company.setSetting(key, value);
        loadSettings(store);
    }
    void invoice(const std::string& kind, const std::string& docNo) {
        company.db().execute("INSERT INTO invoices (doc_no, kind, doc_date) VALUES (?, ?, '2025-05-01')", {docNo, kind});
    }
    // Leaving entryNo out stores NULL, which marks the journal as unnumbered. Tests that depend on
    // the order of ids pass their own; otherwise the id is bound as NULL too.
    std::int64_t journal(const std::string& sourceType, const std::string& docNo, const Value& entryNo = {},
                         const std::string& date = "2025-05-01", std::optional<std::int64_t> id = std::nullopt) {
        return company.db().execute(
            "INSERT INTO journals (id, doc_no, entry_no, doc_date, source_type) VALUES (?, ?, ?, ?, ?)",
            {Value(id), docNo, entryNo, date, sourceType});
    }
    std::int64_t nextNo(const std::string& name) {
        return queryInt(company.db(), "SELECT next_no FROM sequences WHERE name = ?", {name});
    }
};

TEST(NumberingRows, ShowTheSequenceThisDeviceAndBranchWouldUse) {
    {
        NumberingFixture f;
        loadSettings(f.store);
        NumberingSettingsScreenState screen(f.store, f.context(), 1);
        // A new state reports loading until its rows are read for the first time, so rows() is
        // meaningful only after loadNumberingRows.
        EXPECT_TRUE(screen.loading());
        screen.loadNumberingRows();
        EXPECT_FALSE(screen.loading());
        ASSERT_EQ(screen.rows().size(), 17u);
        EXPECT_EQ(screen.rows()[0].name, "sale");
        EXPECT_EQ(screen.rows()[12].label, "قيد يومية وقيود سندات القبض والصرف");
        EXPECT_EQ(screen.rows()[16].name, "rest_order");
        // No counter exists in this file, so each row shows what a first use would give: no
        // prefix, number 1 and not used.
        for (const NumberingRow& row : screen.rows()) {
            EXPECT_EQ(row.prefix, "");
            EXPECT_EQ(row.next_no, 1);
            EXPECT_FALSE(row.used);
        }
        EXPECT_EQ(NumberingSettingsScreenState::prefixCell(screen.rows()[0]), "—");
        EXPECT_EQ(screen.nextColumnTitle(), "الرقم التالي");
        // There are no unnumbered vouchers, so the button has no text at all.
        EXPECT_FALSE(screen.renumberButtonText());
    }
    {
        // Per-branch numbering with the working branch RYD and a shared sale counter without prefix.
        NumberingFixture f;
        const std::int64_t ryd = f.company.db().execute("INSERT INTO branches (code, name) VALUES ('RYD', 'الرياض')");
        // The three counters cover three outcomes for a branch. Sale has a shared counter without
        // a prefix, so the branch code supplies RYD-. Purchase hands its P- down to the branch.
        // Quote already has a branch counter, which is shown as it stands.
        f.company.db().execute("INSERT INTO sequences (name, prefix, next_no) VALUES ('sale', '', 130)");
        f.company.db().execute("INSERT INTO sequences (name, prefix, next_no) VALUES ('purchase', 'P-', 9)");
        f.company.db().execute("INSERT INTO sequences (name, prefix, next_no) VALUES ('quote#RYD', 'Q-', 4)");
        // Ties this device to the branch; that is where the screen learns which branch code to
        // append.
        f.setting(deviceBranchKey(kNumberingSettingsDevice), std::to_string(ryd));
        f.setting("sequences.per_branch", "1");
        NumberingSettingsScreenState screen(f.store, f.context(), 1);
        screen.loadNumberingRows();
        EXPECT_TRUE(screen.perBranch());
        const auto& rows = screen.rows();
        EXPECT_EQ(rows[0].name, "sale#RYD");
        EXPECT_EQ(rows[0].prefix, "RYD-");
        // The branch starts its own sequence at 1, although the shared sale counter already stands
        // at 130.
        EXPECT_EQ(rows[0].next_no, 1);
        EXPECT_FALSE(rows[0].used);
        EXPECT_EQ(rows[2].prefix, "P-");  // taken over from the shared counter
        EXPECT_EQ(rows[4].name, "quote#RYD");
        EXPECT_EQ(rows[4].prefix, "Q-");
        EXPECT_EQ(rows[4].next_no, 4);
        EXPECT_TRUE(rows[4].used);
    }
    {
        // Per-device numbering on a device without a code keeps the plain names.
        NumberingFixture f("");
        f.setting("sequences.per_terminal", "1");
        NumberingSettingsScreenState screen(f.store, f.context(), 1);
        screen.loadNumberingRows();
        EXPECT_EQ(screen.rows()[0].name, "sale");
        EXPECT_EQ(screen.nextColumnTitle(), "الرقم التالي لهذا الجهاز");
        EXPECT_NE(screen.hintText().find("هذا الجهاز (—) وحده"), std::string::npos);
    }
}

TEST(HighestUsedNumber, LooksInEachKindsOwnTableAndComparesThePrefixLiterally) {
    struct Case {
        std::string name, prefix;
        std::int64_t highest;
    };
    NumberingFixture f;
    // With an empty prefix just numbers made of digits alone count, so 120 is the highest sale and
    // INV-40 is left to the prefix INV-.
    f.invoice("sale", "120");
    f.invoice("sale", "INV-40");
    f.invoice("sale", "inv-900");   // another case is another prefix
    f.invoice("sale", "AB77");      // "_" in a prefix is no wildcard
    f.invoice("purchase", "500");
    f.journal("manual", "JV-30");
    f.journal("journal", "12");
    f.journal("sale", "JV-35");     // journals the posting engine numbered from the journal counter
    // A voucher carries two numbers. Its document number R-12 counts for receipts, while its entry
    // number JV-41 counts for the journal counter and beats JV-30 and JV-35.
    f.journal("receipt", "R-12", Value("JV-41"));
    // Numbers are compared by value: as text, R-3 would sort above R-12. The entry number 44
    // likewise beats the journal 12 for the empty prefix.
    f.journal("receipt", "R-3", Value("44"));
    // Shares the prefix R- with the receipts but belongs to another kind, so it must not raise
    // their highest number.
    f.journal("payment", "R-50");
    f.company.db().execute("INSERT INTO stock_takes (doc_no, start_date, warehouse_id) VALUES ('ST-8', '2025-05-01', 1)");
    f.company.db().execute("INSERT INTO prod_orders (doc_no, doc_date, bom_id) VALUES ('PO-6', '2025-05-01', 1)");
    f.company.db().execute("INSERT INTO install_plans (doc_no, start_date) VALUES ('IP-15', '2025-05-01')");
    f.company.db().execute("INSERT INTO rest_orders (order_no) VALUES ('T-23')");
    // A name may carry a branch after # and a device after @. The lookup goes by the kind in front
    // of them, so sale#RYD still searches all sales, and rest_order#RYD@X finds T-23.
    const Case cases[] = {
        {"sale", "", 120},
        {"sale", "INV-", 40},
        {"sale#RYD", "inv-", 900},
        {"sale", "A_", 0},
        {"sale_return", "", 0},
        {"journal", "JV-", 41},
        {"journal", "", 44},
        {"journal@A1B2", "jv-", 0},
        {"receipt", "R-", 12},
        {"payment", "R-", 50},
        {"stock_take", "ST-", 8},
        {"prod_order", "PO-", 6},
        {"install_plan", "IP-", 15},
        {"rest_order#RYD@X", "T-", 23},
    };
    NumberingSettingsService service(f.store, f.context());
    for (const Case& c : cases) EXPECT_EQ(service.highestUsedNumber(c.name, c.prefix), c.highest) << c.name << " " << c.prefix;
}

TEST(NumberingEdit, RefusesNumbersAlreadyUsedAndPrefixlessOwnSequences) {
    struct Case {
        std::string kind;  // row of the screen
        std::string prefix, next;
        std::optional<std::string> refusal;
    };
    // A number must be greater than the highest one used with the same prefix. Text that is no
    // number counts as 1, so abc is refused for sales, where 120 is taken, and accepted for
    // purchases, where nothing is. Spaces around the prefix and the number are dropped.
    const Case cases[] = {
        {"sale", "", "50", "الرقم 50 مستعمل سلفاً — اختر رقماً أكبر من 120"},
        {"sale", "", "120", "الرقم 120 مستعمل سلفاً — اختر رقماً أكبر من 120"},
        {"sale", "", "abc", "الرقم 1 مستعمل سلفاً — اختر رقماً أكبر من 120"},
        {"sale", "", " 121 ", std::nullopt},
        {"purchase", "", "abc", std::nullopt},  // nothing used: counts as 1
        // A duplicate journal number: prefixed journals up to JV-30 exist.
        {"journal", "JV-", "10", "الرقم 10 مستعمل سلفاً — اختر رقماً أكبر من 30"},
        {"journal", " JV- ", "31", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + " " + c.next);
        // Each case gets a new company, so a saved counter cannot influence the next case.
        NumberingFixture f;
        loadSettings(f.store);
        for (int n = 100; n <= 120; n += 10) f.invoice("sale", std::to_string(n));
        f.journal("manual", "JV-30");
        NumberingSettingsScreenState screen(f.store, f.context(), 1);
        screen.loadNumberingRows();
        std::optional<NumberingRow> row;
        // The row is copied out by its name, so the case does not depend on the order of the rows.
        for (const auto& r : screen.rows()) {
            if (r.name == c.kind) row = r;
        }
        ASSERT_TRUE(row);
        NumberingEditorState editor = screen.editorFor(*row);
        editor.prefix = c.prefix;
        editor.nextText = c.next;
        // Taken before saving, so that a refusal can be shown to have left the whole file as it
        // was.
        const std::string before = f.company.dump();
        const bool saved = screen.saveEditor(editor);
        ASSERT_TRUE(screen.toast());
        if (c.refusal) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(screen.toast()->text, *c.refusal);
            EXPECT_EQ(f.company.dump(), before);
        } else {
            ASSERT_TRUE(saved) << screen.toast()->text;
            EXPECT_EQ(screen.toast()->text, "ضُبط ترقيم " + row->label);
        }
    }
    NumberingFixture f;
    loadSettings(f.store);
    for (int n = 100; n <= 120; n += 10) f.invoice("sale", std::to_string(n));
    NumberingSettingsScreenState screen(f.store, f.context(), 1);
    screen.loadNumberingRows();
    NumberingEditorState editor = screen.editorFor(screen.rows()[0]);
    EXPECT_EQ(editor.title(), "ترقيم فاتورة مبيعات");
    // The editor carries the highest number when it is opened, so its hint can warn before
    // anything is saved.
    EXPECT_EQ(editor.highest, 120);
    EXPECT_EQ(editor.usedText(), "أعلى رقم مستعمل الآن: 120 — اختر رقماً أكبر منه حتى لا يتكرّر رقمان لمستندين.");
    editor.nextText = "121";
    ASSERT_TRUE(screen.saveEditor(editor));
    EXPECT_EQ(f.nextNo("sale"), 121);
    // The next sale now really gets 121.
    EXPECT_EQ(DocumentNumbering(f.company.db(), {}).nextDocumentNumber("sale"), "121");
    EXPECT_EQ(screen.editorFor(screen.rows()[1]).usedText(), "لا مستندات محفوظة من هذا النوع بعد.");
}

TEST(NumberingEdit, AnOwnDeviceSequenceNeedsAPrefixAndEveryWriteNeedsTheRight) {
    NumberingFixture f;
    f.setting("sequences.per_terminal", "1");
    NumberingSettingsScreenState screen(f.store, f.context(), 1);
    screen.loadNumberingRows();
    ASSERT_EQ(screen.rows()[0].name, std::string("sale@") + kNumberingSettingsDevice);
    NumberingEditorState editor = screen.editorFor(screen.rows()[0]);
    // Spaces alone count as no prefix. Two devices counting separately without prefixes would give
    // different documents the same number, so the save is refused.
    editor.prefix = "  ";
    editor.nextText = "5";
    EXPECT_FALSE(screen.saveEditor(editor));
    EXPECT_EQ(screen.toast()->text, "الترقيم المستقل يوجب بادئة تميّز هذا الفرع أو الجهاز — مثل «C9D0-» أو «ك١-»");

    NumberingSettingsScreenState limited(f.store, f.context(false), 1);
    limited.loadNumberingRows();
    const std::string before = f.company.dump();
    NumberingEditorState plain = limited.editorFor(limited.rows()[0]);
    // K1- is a valid prefix, which leaves the missing right as the reason for the refusal.
    plain.prefix = "K1-";
    EXPECT_FALSE(limited.saveEditor(plain));
    EXPECT_EQ(limited.toast()->text, "لا تملك صلاحية تعديل الإعدادات");
    // The switches throw, while saveEditor and runRenumber return false; callers have to handle
    // both ways. Turning a switch off needs the right as much as turning it on.
    EXPECT_THROW(limited.setPerBranch(true), ValidationError);
    EXPECT_THROW(limited.setPerTerminal(false), ValidationError);
    EXPECT_FALSE(limited.runRenumber(limited.renumberDialog()));
    EXPECT_EQ(f.company.dump(), before);
}

TEST(NumberingSwitches, PerDeviceCreatesThisDevicesCountersOnceAndKeepsTheirNumbers) {
    NumberingFixture f;
    loadSettings(f.store);
    const std::string own = std::string("@") + kNumberingSettingsDevice;
    // These two counters exist before the switch: purchase with a prefix and a number, quote with
    // a number but an empty prefix.
    f.company.db().execute("INSERT INTO sequences (name, prefix, next_no) VALUES (?, 'K1-', 33)", {"purchase" + own});
    f.company.db().execute("INSERT INTO sequences (name, prefix, next_no) VALUES (?, '', 12)", {"quote" + own});
    NumberingSettingsScreenState screen(f.store, f.context(), 1);
    screen.loadNumberingRows();
    screen.setPerTerminal(true);
    EXPECT_EQ(screen.toast()->text, "صار لكل جهاز تسلسله — اضبط رقم هذا الجهاز وبادئته");
    EXPECT_TRUE(screen.perTerminal());
    EXPECT_EQ(getSetting(f.store, "sequences.per_terminal"), "1");
    // One counter of this device for each of the 17 rows, so the two that existed were reused and
    // not doubled.
    EXPECT_EQ(queryInt(f.company.db(), "SELECT COUNT(*) FROM sequences WHERE name LIKE '%@' || ?", {kNumberingSettingsDevice}), 17);
    // Sale had no counter and gets the default prefix and number 1. Purchase keeps both K1- and
    // 33. Quote keeps 12 and only has its empty prefix filled in.
    const Row sale = f.company.db().query("SELECT * FROM sequences WHERE name = ?", {"sale" + own}).at(0);
    EXPECT_EQ(sale.text("prefix"), "C9D0-");
    EXPECT_EQ(sale.text("next_no"), "1");
    EXPECT_EQ(f.company.db().query("SELECT prefix FROM sequences WHERE name = ?", {"purchase" + own}).at(0).text("prefix"), "K1-");
    EXPECT_EQ(f.nextNo("purchase" + own), 33);
    EXPECT_EQ(f.company.db().query("SELECT prefix FROM sequences WHERE name = ?", {"quote" + own}).at(0).text("prefix"), "C9D0-");
    EXPECT_EQ(f.nextNo("quote" + own), 12);

    // Stands for documents issued in the meantime. Switching on again must not set the counter
    // back, or numbers would be given twice.
    f.company.db().execute("UPDATE sequences SET next_no = 40 WHERE name = ?", {"sale" + own});
    screen.setPerTerminal(true);
    EXPECT_EQ(f.nextNo("sale" + own), 40);
    screen.setPerTerminal(false);
    EXPECT_EQ(screen.toast()->text, "عاد الترقيم مشتركاً بين الأجهزة");
    // Switching off leaves the device's counters stored, so a later return goes on from where they
    // stood.
    EXPECT_EQ(queryInt(f.company.db(), "SELECT COUNT(*) FROM sequences WHERE name LIKE '%@' || ?", {kNumberingSettingsDevice}), 17);

    screen.setPerBranch(true);
    EXPECT_EQ(screen.toast()->text, "صار لكل فرع تسلسله — بادئته رمزُه");
    EXPECT_TRUE(screen.perBranch());
    screen.setPerBranch(false);
    EXPECT_EQ(screen.toast()->text, "عاد الترقيم مشتركاً بين الفروع");
    EXPECT_FALSE(screen.perBranch());
}

TEST(VoucherRenumbering, NumbersUnnumberedVoucherJournalsByDateThenIdFromTheJournalCounter) {
    NumberingFixture f;
    loadSettings(f.store);
    // The journals are inserted neither in date order nor in id order, so the expected sequence
    // can come only from the sorting. Ids 5, 7, 9 and 13 are unnumbered, and the entry number of
    // id 9, made of spaces, counts as empty.
    f.company.db().execute("INSERT INTO sequences (name, prefix, next_no) VALUES ('journal', '', 57)");
    f.journal("receipt", "R-1", Value("12"), "2025-04-01", 3);  // already numbered: untouched
    f.journal("payment", "P-4", {}, "2025-05-02", 5);
    f.journal("receipt", "R-2", Value("  "), "2025-05-01", 9);
    f.journal("receipt", "R-3", {}, "2025-05-01", 7);
    f.journal("manual", "56", {}, "2025-05-01", 11);  // not a voucher
    f.journal("receipt", "R-0", {}, "2025-04-20", 13);  // before the from-date
    NumberingSettingsScreenState screen(f.store, f.context(), 1);
    screen.loadNumberingRows();
    EXPECT_EQ(screen.unnumberedVouchers(), 4);
    EXPECT_EQ(screen.renumberButtonText(), "ترقيم قيود السندات السابقة (4)");

    // The dialog opens without a from-date, so it counts all four vouchers. Changing dateText
    // alone updates nothing; recount has to be called after it.
    RenumberDialogState dialog = screen.renumberDialog();
    EXPECT_EQ(dialog.firstNumber, "57");
    EXPECT_EQ(dialog.count, 4);
    dialog.dateText = "2024/13/40";
    screen.recount(dialog);
    EXPECT_EQ(dialog.statusText(), invalidDateMessage("2024/13/40"));
    EXPECT_FALSE(dialog.canRun());
    // The from-date is inclusive: it keeps ids 7, 9 and 5 and leaves out id 13 of 20 April.
    dialog.dateText = "2025-05-01";
    screen.recount(dialog);
    EXPECT_EQ(dialog.count, 3);
    EXPECT_EQ(dialog.statusText(), "سيُرقَّم 3 قيدَ سند — أوّلُها **57**");
    EXPECT_TRUE(dialog.canRun());

    ASSERT_TRUE(screen.runRenumber(dialog)) << screen.toast()->text;
    EXPECT_EQ(screen.toast()->text, "رُقّم 3 قيدَ سند: من 57 إلى 59");
    // Returns the raw value, so a NULL can be told from an empty text.
    auto entry = [&](std::int64_t id) {
        return f.company.db().query("SELECT entry_no FROM journals WHERE id = ?", {id}).at(0)["entry_no"];
    };
    // Ids 7 and 9 share 1 May and go by id as 57 and 58. Id 5 is dated a day later and gets 59,
    // although its id is the lowest.
    EXPECT_EQ(entry(7).toText(), "57");
    EXPECT_EQ(entry(9).toText(), "58");
    EXPECT_EQ(entry(5).toText(), "59");
    EXPECT_EQ(entry(3).toText(), "12");
    EXPECT_TRUE(entry(11).isNull());
    EXPECT_TRUE(entry(13).isNull());
    // The counter moves past the last number given, so the next journal takes 60.
    EXPECT_EQ(f.nextNo("journal"), 60);
    // The run writes one audit row for all its vouchers, with the count, the range and the
    // from-date.
    ASSERT_EQ(f.audits.size(), 1u);
    EXPECT_EQ(f.audits[0].action, "ترقيم قيود السندات السابقة");
    EXPECT_EQ(f.audits[0].entity, "journals");
    EXPECT_EQ(f.audits[0].details, "3 — 57 … 59 (من 2025-05-01)");
    // Id 13 is left over, and the state has recounted after the run without being loaded again.
    EXPECT_EQ(screen.unnumberedVouchers(), 1);
}

TEST(VoucherRenumbering, WithNothingToNumberOrAFailureNothingChanges) {
    {
        NumberingFixture f;
        loadSettings(f.store);
        f.company.db().execute("INSERT INTO sequences (name, prefix, next_no) VALUES ('journal', '', 57)");
        NumberingSettingsService service(f.store, f.context());
        const std::string before = f.company.dump();
        // An empty date means no lower limit. With no voucher found, the counter must not move and
        // no audit row may appear.
        const VoucherRenumbering none = service.renumberUnnumberedVouchers("", 1);
        EXPECT_EQ(none.count, 0);
        EXPECT_EQ(none.first, "");
        EXPECT_EQ(f.company.dump(), before);
        EXPECT_TRUE(f.audits.empty());
    }
    {
        NumberingFixture f;
        loadSettings(f.store);
        f.company.db().execute("INSERT INTO sequences (name, prefix, next_no) VALUES ('journal', '', 57)");
        f.journal("receipt", "R-1", {}, "2025-05-01", 1);
        f.journal("receipt", "R-2", {}, "2025-05-02", 2);
        // Voucher 1 comes first by date and is updated before the trigger aborts voucher 2. The
        // failure thus strikes halfway, and the first update has to be undone as well.
        f.company.db().execute(
            "CREATE TRIGGER refuse_second BEFORE UPDATE OF entry_no ON journals WHEN NEW.id = 2 BEGIN SELECT RAISE(ABORT, 'refused'); END");
        NumberingSettingsScreenState screen(f.store, f.context(), 1);
        screen.loadNumberingRows();
        const std::string before = f.company.dump();
        EXPECT_FALSE(screen.runRenumber(screen.renumberDialog()));
        EXPECT_TRUE(screen.toast()->error);
        EXPECT_EQ(f.company.dump(), before);
        // The reserved numbers go back with the rollback, so a failed run leaves no gap in the
        // sequence.
        EXPECT_EQ(f.nextNo("journal"), 57);
        EXPECT_TRUE(f.audits.empty());
    }
}

TEST(RequireDateText, AcceptsEmptyAndValidDatesAndRefusesTheRest) {
    // No date and a blank date both mean that no limit was given, which differs from an invalid
    // date, where an exception is thrown.
    EXPECT_EQ(requireDateText(std::nullopt), std::nullopt);
    EXPECT_EQ(requireDateText("   "), std::nullopt);
    EXPECT_EQ(requireDateText(" 2025/5/1 "), "2025-05-01");
    try {
        requireDateText(" 2024/13/40 ");
        ADD_FAILURE() << "accepted an invalid date";
    } catch (const ValidationError& e) {
        // The message quotes the text without its outer spaces and offers today's date as the
        // example. The two escapes are Unicode isolates, which keep a date in its own order inside
        // a right-to-left sentence.
        EXPECT_EQ(e.what(), "تاريخ غير صالح «\u20682024/13/40\u2069» — اكتبه مثل \u2068" + todayIsoDate() + "\u2069");
    }
}

TEST(NumberingSettingsScreen, WithoutAnOpenCompanyLoadsFail) {
    // A store built without a gateway has no company file behind it, so loading must raise an
    // error and not show empty rows.
    SettingsStore store;
    NumberingSettingsScreenState screen(store, {}, std::nullopt);
    EXPECT_THROW(screen.loadNumberingRows(), DbException);
}

}  // namespace
}  // namespace tesvar
