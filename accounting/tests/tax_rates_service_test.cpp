/*
 * Checks the rules for saving, deleting, choosing and listing tax rates against a real company
 * database. Some tests call TaxRateService directly; others go through TaxRatesScreenState, where
 * an editor is filled, saveFromEditor passes it on and the outcome is read from the toast.
 * Starting rows are written with plain SQL, so a test can set up any state without the service's
 * checks. Where a write must be refused, a dump of the database taken just before the call is
 * compared with one taken after it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "access/settings/settings_store.h"
#include "accounting/admin/tax_rates.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// The deleter does nothing, so the shared pointer never frees the gateway, which the company owns.
// The company must outlive every store built on it; the tests ensure this by declaring the company
// first.
std::shared_ptr<DataGateway> borrowed(CompanyFile& company) {
    return std::shared_ptr<DataGateway>(&company.db(), [](DataGateway*) {});
}

// Inserts past the service, with a chosen id and the name "معدل " plus the code. No rule about
// defaults is applied here, so even an inactive default can be set up.
std::int64_t addRate(CompanyFile& company, std::int64_t id, const std::string& code, double rate,
                     const std::string& kind, bool isDefault, bool active = true) {
    return company.db().execute(
        "INSERT INTO tax_rates (id, code, name, rate, kind, is_default, is_active) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {id, code, "معدل " + code, rate, kind, std::int64_t{isDefault}, std::int64_t{active}});
}

std::int64_t defaultFlag(CompanyFile& company, std::int64_t id) {
    return queryInt(company.db(), "SELECT is_default FROM tax_rates WHERE id = ?", {id});
}

TEST(TaxRateSave, RefusesMissingCodeNameAndUnreasonableRatesAndWritesNothing) {
    struct Case {
        std::string code, name, rateText;
        std::optional<std::string> refusal;
        double stored;
    };
    // The bounds are seen from both sides: 1000 is stored while 1000.5 and -1 are refused. Code
    // and name are trimmed before the check, so blanks alone count as missing and " TOB " is
    // stored as TOB.
    const Case cases[] = {
        {"  ", "ضريبة", "15", "رمز المعدل مطلوب", 0},
        {"TOB", "   ", "15", "اسم المعدل مطلوب", 0},
        {"TOB", "ضريبة التبغ", "1000.5", "نسبة غير معقولة", 0},
        {"TOB", "ضريبة التبغ", "-1", "نسبة غير معقولة", 0},
        {"TOB", "ضريبة التبغ", "1000", std::nullopt, 1000},
        {"TOB", "ضريبة التبغ", "مئة", std::nullopt, 0},  // not a number: read as 0
        {" TOB ", " ضريبة التبغ ", "100", std::nullopt, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rateText + " / " + c.code);
        CompanyFile company;
        SettingsStore store(borrowed(company));
        TaxRatesScreenState screen(store, company.context());
        TaxRateEditorState editor = screen.editorFor(std::nullopt);
        editor.code = c.code;
        editor.name = c.name;
        editor.rateText = c.rateText;
        // Taken after the editor is filled and before the save, so any difference can come only
        // from the save.
        const std::string before = company.dump();
        const bool saved = screen.saveFromEditor(editor);
        ASSERT_TRUE(screen.toast());
        if (c.refusal) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(screen.toast()->text, *c.refusal);
            EXPECT_TRUE(screen.toast()->error);
            EXPECT_EQ(company.dump(), before);
        } else {
            ASSERT_TRUE(saved) << screen.toast()->text;
            EXPECT_EQ(screen.toast()->text, "حُفظ المعدل");
            const Rows rows = company.db().query("SELECT * FROM tax_rates");
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].text("code"), "TOB");
            EXPECT_EQ(rows[0].text("name"), "ضريبة التبغ");
            EXPECT_DOUBLE_EQ(rows[0]["rate"].realValue(), c.stored);
            // A new rate saved without touching the kind is an active, non-default excise rate.
            EXPECT_EQ(rows[0].text("kind"), "excise");
            EXPECT_EQ(rows[0].text("is_default"), "0");
            EXPECT_EQ(rows[0].text("is_active"), "1");
            EXPECT_TRUE(rows[0]["account_id"].isNull());
            EXPECT_TRUE(rows[0]["notes"].isNull());
            EXPECT_EQ(screen.rates().size(), 1u);
        }
    }
}

// Clearing the old default is limited to one kind: saving VAT5 as default takes the flag from rate
// 1, also vat, but leaves it on rate 2, which is excise.
TEST(TaxRateSave, ANewDefaultReplacesOnlyTheDefaultOfItsOwnKind) {
    CompanyFile company;
    addRate(company, 1, "VAT", 15, "vat", true);
    addRate(company, 2, "TOB", 100, "excise", true);
    TaxRateService service(&company.db(), company.context());
    TaxRate second;
    second.code = "VAT5";
    second.name = "قيمة مضافة مخفضة";
    second.rate = 5;
    second.kind = "vat";
    second.isDefault = true;
    const std::int64_t id = service.saveTaxRate(second);
    EXPECT_EQ(defaultFlag(company, 1), 0);
    EXPECT_EQ(defaultFlag(company, id), 1);
    EXPECT_EQ(defaultFlag(company, 2), 1);
}

TEST(TaxRateSave, AFailingSaveKeepsTheOldDefault) {
    CompanyFile company;
    addRate(company, 1, "VAT", 15, "vat", true);
    // The file refuses the new row after the old default has been cleared inside the save.
    company.db().execute(
        "CREATE TRIGGER refuse_bad BEFORE INSERT ON tax_rates WHEN NEW.code = 'BAD' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    TaxRateService service(&company.db(), company.context());
    TaxRate bad;
    bad.code = "BAD";
    bad.name = "مرفوض";
    bad.rate = 15;
    bad.isDefault = true;
    // Taken once the trigger exists, since the dump is compared as a whole. ABORT in SQLite undoes
    // only the statement that failed, so the save itself has to take back whatever it wrote before
    // the insert.
    const std::string before = company.dump();
    EXPECT_THROW(service.saveTaxRate(bad), std::exception);
    EXPECT_EQ(defaultFlag(company, 1), 1);
    EXPECT_EQ(company.dump(), before);
}

TEST(TaxRateSave, AnEditFromTheDialogKeepsTheAccountAndNotesOfTheRate) {
    CompanyFile company;
    // Account 77 and the notes are not touched by the edit below. They survive only if the editor
    // carries them from the loaded rate back into the update, since a save that left them out
    // could blank them.
    company.db().execute(
        "INSERT INTO tax_rates (id, code, name, rate, kind, account_id, is_default, is_active, notes) "
        "VALUES (4, 'VAT', 'ضريبة القيمة المضافة', 15, 'vat', 77, 1, 1, 'مربوط بحساب 224')");
    SettingsStore store(borrowed(company));
    TaxRatesScreenState screen(store, company.context());
    screen.loadTaxRates();
    ASSERT_EQ(screen.rates().size(), 1u);
    // Passing a loaded rate makes the editor an edit of that row: the save updates id 4, and the
    // count at the end shows that no second row was added.
    TaxRateEditorState editor = screen.editorFor(screen.rates()[0]);
    EXPECT_EQ(editor.title(), "تعديل المعدل");
    EXPECT_EQ(editor.rateText, "15");
    editor.name = "القيمة المضافة";
    editor.rateText = "16";
    ASSERT_TRUE(screen.saveFromEditor(editor)) << screen.toast()->text;
    const Row row = company.db().query("SELECT * FROM tax_rates WHERE id = 4").at(0);
    EXPECT_EQ(row.text("name"), "القيمة المضافة");
    EXPECT_DOUBLE_EQ(row["rate"].realValue(), 16);
    EXPECT_EQ(row.text("account_id"), "77");
    EXPECT_EQ(row.text("notes"), "مربوط بحساب 224");
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM tax_rates"), 1);
}

TEST(TaxRateDelete, ARateNamedInAnItemsTaxListIsKept) {
    struct Case {
        std::vector<std::string> taxLists;
        std::optional<std::string> refusal;
    };
    // tax_ids is a comma-separated list and is compared entry by entry, with blanks around an
    // entry ignored. For rate 5, " 5 " and "5,7" match and "1" does not, which gives 2 items. "15"
    // and "51,25" contain the digit 5 but not the entry 5, so the delete goes through.
    const Case cases[] = {
        {{"3,5"}, "المعدل مستعمل على 1 صنفاً — عطّله بدل حذفه"},
        {{"3, 5"}, "المعدل مستعمل على 1 صنفاً — عطّله بدل حذفه"},
        {{" 5 ", "5,7", "1"}, "المعدل مستعمل على 2 صنفاً — عطّله بدل حذفه"},
        {{"15", "51,25"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taxLists.empty() ? std::string("no items") : c.taxLists[0]);
        CompanyFile company;
        addRate(company, 5, "TOB", 100, "excise", false);
        for (std::size_t i = 0; i < c.taxLists.size(); ++i) {
            const std::int64_t item = company.addItem("I" + std::to_string(i));
            company.db().execute("UPDATE items SET tax_ids = ? WHERE id = ?", {c.taxLists[i], item});
        }
        TaxRateService service(&company.db(), company.context());
        // An empty result means the rate was deleted; otherwise the result is the refusal text and
        // the row stays.
        EXPECT_EQ(service.deleteTaxRate(5), c.refusal);
        EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM tax_rates"), c.refusal ? 1 : 0);
    }
}

TEST(TaxRateService, WritesNeedTheTaxRight) {
    CompanyFile company;
    addRate(company, 1, "VAT", 15, "vat", true);
    LedgerContext context = company.context();
    // Denies just this one key and grants every other, so the refusals below can come only from
    // the tax right.
    context.hasPermission = [](std::string_view key) { return key != "zatca.manage"; };
    TaxRateService service(&company.db(), context);
    TaxRate rate;
    rate.code = "X";
    rate.name = "س";
    const std::string before = company.dump();
    // Caught by hand because the message is compared too, which EXPECT_THROW cannot do.
    try {
        service.saveTaxRate(rate);
        ADD_FAILURE() << "saved without the right";
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.what(), std::string(kNoTaxRatesRight));
    }
    // A missing right is thrown, unlike a rate in use, which deleteTaxRate reports through its
    // return value.
    EXPECT_THROW(service.deleteTaxRate(1), ValidationError);
    EXPECT_EQ(company.dump(), before);
}

TEST(TaxRateService, DefaultVatRateIsTheActiveDefaultElseTheOldestActiveVat) {
    {
        // No VAT rate is marked default here. Rate 3 is inserted before rate 2, yet 2 is expected,
        // so the oldest means the lowest id and not the first inserted. The excise default with id
        // 1 must not be taken for a VAT rate.
        CompanyFile company;
        addRate(company, 3, "VAT15", 15, "vat", false);
        addRate(company, 2, "VAT5", 5, "vat", false);
        addRate(company, 1, "TOB", 100, "excise", true);
        const auto rate = TaxRateService(&company.db()).defaultVatRate();
        ASSERT_TRUE(rate);
        EXPECT_EQ(rate->id, 2);
    }
    {
        // Being the default does not help an inactive rate: OLD is passed over for the active NEW,
        // though NEW is not marked.
        CompanyFile company;
        addRate(company, 1, "OLD", 15, "vat", true, false);
        addRate(company, 2, "NEW", 15, "vat", false);
        const auto rate = TaxRateService(&company.db()).defaultVatRate();
        ASSERT_TRUE(rate);
        EXPECT_EQ(rate->code, "NEW");
    }
    {
        // With only an inactive VAT rate there is nothing to fall back on, and the result is
        // empty.
        CompanyFile company;
        addRate(company, 1, "OLD", 15, "vat", true, false);
        EXPECT_FALSE(TaxRateService(&company.db()).defaultVatRate());
    }
}

TEST(TaxRateService, ListsByKindThenHighestRateFirst) {
    CompanyFile company;
    addRate(company, 1, "VAT", 15, "vat", true);
    addRate(company, 2, "SUG", 50, "excise", false);
    addRate(company, 3, "TOB", 100, "excise", false, false);
    addRate(company, 4, "MUN", 2, "other", false);
    TaxRateService service(&company.db());
    std::vector<std::string> codes;
    for (const TaxRate& r : service.listTaxRates()) codes.push_back(r.code);
    // Kinds come in alphabetical order: excise, other, vat. Within excise, 100 stands before 50,
    // and the inactive TOB is still listed.
    EXPECT_EQ(codes, (std::vector<std::string>{"TOB", "SUG", "MUN", "VAT"}));
    codes.clear();
    // Passing true leaves out inactive rates, so TOB drops away and the order of the rest is
    // unchanged.
    for (const TaxRate& r : service.listTaxRates(true)) codes.push_back(r.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"SUG", "MUN", "VAT"}));
}

TEST(TaxRateRecord, ReadsRowsLenientlyAndWritesTheEightColumnsInOrder) {
    CompanyFile company;
    // 'true' is not a number, so SQLite keeps it as text and the reader has to understand it as a
    // set flag. The account and the notes are not given and must come back without a value.
    company.db().execute("INSERT INTO tax_rates (code, name, rate, kind, is_default, is_active) VALUES ('A', 'أ', '7.5', 'other', '1', 'true')");
    const TaxRate rate = taxRateFromRow(company.db().query("SELECT * FROM tax_rates").at(0));
    EXPECT_DOUBLE_EQ(rate.rate, 7.5);
    EXPECT_TRUE(rate.isDefault);
    EXPECT_TRUE(rate.isActive);
    EXPECT_FALSE(rate.accountId);
    EXPECT_FALSE(rate.notes);
    std::vector<std::string> columns;
    // The id is not among the written columns, so it has to be handled apart from them.
    for (const auto& [column, value] : taxRateToRow(rate)) columns.push_back(column);
    EXPECT_EQ(columns, (std::vector<std::string>{"code", "name", "rate", "kind", "account_id", "is_default", "is_active", "notes"}));
}

TEST(TaxRatesScreen, LoadsShowsKindMarksAndReportsDeleteRefusals) {
    CompanyFile company;
    addRate(company, 1, "VAT", 15, "vat", true);
    addRate(company, 2, "TOB", 100, "excise", false, false);
    const std::int64_t item = company.addItem("I1");
    company.db().execute("UPDATE items SET tax_ids = '2,1' WHERE id = ?", {item});
    SettingsStore store(borrowed(company));
    TaxRatesScreenState screen(store, company.context());
    EXPECT_TRUE(screen.loading());
    screen.loadTaxRates();
    EXPECT_FALSE(screen.loading());
    ASSERT_EQ(screen.rates().size(), 2u);
    // Excise sorts before vat, so TOB, inserted second, is at index 0 and VAT at index 1.
    EXPECT_EQ(TaxRatesScreenState::kindCell(screen.rates()[1]), "قيمة مضافة · افتراضي");
    EXPECT_EQ(TaxRatesScreenState::kindCell(screen.rates()[0]), "انتقائية");
    EXPECT_EQ(TaxRatesScreenState::stateCell(screen.rates()[0]), "موقوف");
    EXPECT_EQ(TaxRatesScreenState::deleteQuestion(screen.rates()[0]), "حذف المعدل «معدل TOB»؟");
    // The item's list '2,1' names both rates, so deleting TOB finds one item and is refused. The
    // screen turns that refusal into false and an error toast.
    EXPECT_FALSE(screen.deleteRate(screen.rates()[0]));
    ASSERT_TRUE(screen.toast());
    EXPECT_EQ(screen.toast()->text, "المعدل مستعمل على 1 صنفاً — عطّله بدل حذفه");
    EXPECT_TRUE(screen.toast()->error);
}

TEST(TaxRatesScreen, WithoutAnOpenCompanyEveryLoadFails) {
    // A store without a gateway stands for no open company. Loading passes the exception on to the
    // caller and does not turn it into a toast.
    SettingsStore store;
    TaxRatesScreenState screen(store, {});
    try {
        screen.loadTaxRates();
        ADD_FAILURE() << "loaded without a database";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), kNoDatabaseMessage);
    }
}

}  // namespace
}  // namespace tesvar
