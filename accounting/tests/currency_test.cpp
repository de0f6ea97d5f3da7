/*
 * Checks currencies from the rates screen down to the journals that revalue foreign balances. A
 * rate lives in two places, as the current rate on the currency itself and as dated rows in
 * currency_rates, and the first tests pin how a save affects each and which one applies on a given
 * day. The Revaluation tests book lines at one rate, change the current rate, and check the
 * difference posted, its reversal and what remains after a refused or failed run.
 */
#include <gtest/gtest.h>

#include "accounting/currencies/currencies.h"
#include "accounting/currencies/currencies_state.h"
#include "accounting/currencies/revaluation.h"
#include "accounting/posting/exchange_rates.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

struct Currencies {
    std::int64_t sar, usd, eur;
};

// The rows differ in ways the tests use: EUR has no symbol, so its code has to stand in for it,
// and the insertion order SAR, USD, EUR is not the order the screen lists, which is the base first
// and then EUR before USD.
Currencies addCurrencies(CompanyFile& company) {
    auto& db = company.db();
    Currencies c{};
    c.sar = db.execute("INSERT INTO currencies (code, name, symbol, rate, is_base, frac_name) VALUES ('SAR', 'ريال', 'ر.س', 1, 1, 'هللة')");
    c.usd = db.execute("INSERT INTO currencies (code, name, symbol, rate, is_base, frac_name) VALUES ('USD', 'دولار أمريكي', '$', 3.75, 0, 'سنت')");
    c.eur = db.execute("INSERT INTO currencies (code, name, symbol, rate, is_base, frac_name) VALUES ('EUR', 'يورو', NULL, 4, 0, 'سنت')");
    return c;
}

LedgerContext currencyWithoutRight(const CompanyFile& company, std::string right) {
    auto ctx = company.context();
    ctx.hasPermission = [right](std::string_view key) { return key != right; };
    return ctx;
}


TEST(CurrenciesScreen, ListsBaseFirstAndSavesOnlyFieldsHoldingAPositiveNumber) {
    CompanyFile company;
    auto c = addCurrencies(company);
    CurrenciesScreenState screen(&company.db(), company.context());
    screen.loadCurrencyRates();
    ASSERT_EQ(screen.currencies().size(), 3u);
    EXPECT_EQ(screen.currencies()[0].text("code"), "SAR");
    EXPECT_EQ(screen.currencies()[1].text("code"), "EUR");
    EXPECT_EQ(screen.rateTexts[c.sar], "1.0");
    EXPECT_EQ(screen.rateTexts[c.usd], "3.75");
    // The same rate written another way is no change; another rate is.
    for (const auto& [typed, changed] : std::vector<std::pair<std::string, bool>>{
             {"3.750", false}, {" 3.75", false}, {"3.7500 ", false}, {"3.76", true}, {"", true}, {"3.75", false}}) {
        screen.rateTexts[c.usd] = typed;
        EXPECT_EQ(screen.hasUnsavedRates(), changed) << typed;
    }
    // An empty field counts as an unsaved change, yet the save skips it instead of reading it as
    // 0. Afterwards the fields show what is stored: 3.75 returns, and 4,050.5 comes back as 4050.5
    // without the comma.
    screen.rateTexts[c.usd] = "";
    screen.rateTexts[c.eur] = "4,050.5";
    screen.rateTexts[c.sar] = "9";  // the base's field is disabled; its rate stays 1
    ASSERT_TRUE(screen.saveCurrencyRates());
    EXPECT_EQ(screen.toast()->text, "حُفظت أسعار الصرف");
    EXPECT_EQ(screen.rateTexts[c.usd], "3.75");
    EXPECT_EQ(screen.rateTexts[c.eur], "4050.5");
    EXPECT_EQ(screen.rateTexts[c.sar], "1.0");
}

TEST(CurrenciesScreen, NewCurrencyTakesItsCodeAsSymbolAndRefusesARateNotAboveZero) {
    CompanyFile company;
    addCurrencies(company);
    CurrenciesScreenState screen(&company.db(), company.context());
    screen.loadCurrencyRates();
    // A blank code is refused without a toast, while a rate of 0 is refused with one.
    screen.newCode = " ";
    EXPECT_FALSE(screen.addCurrency());
    EXPECT_FALSE(screen.toast());
    screen.newCode = "GBP";
    screen.newName = "جنيه";
    screen.newRate = "0";
    EXPECT_FALSE(screen.addCurrency());
    EXPECT_EQ(screen.toast()->text, kRateMustBePositive);
    screen.newRate = "4.05";
    ASSERT_TRUE(screen.addCurrency());
    auto row = company.db().query("SELECT symbol, is_base, frac_ratio, rate FROM currencies WHERE code = 'GBP'");
    ASSERT_EQ(row.size(), 1u);
    // No symbol was typed, so the code takes its place.
    EXPECT_EQ(row[0].text("symbol"), "GBP");
    EXPECT_EQ(row[0].text("is_base"), "0");
    EXPECT_EQ(row[0].text("frac_ratio"), "100");
    EXPECT_EQ(screen.currencies().size(), 4u);
}

TEST(DisplayCurrency, NoneForEmptyBaseOrMissingElseTheRateOfTheDay) {
    CompanyFile company;
    auto c = addCurrencies(company);
    auto display = [&](std::string id) {
        LedgerSettings settings{{"currency.display_id", id}};
        return loadDisplayCurrency(company.db(), settings, "2025-05-01");
    };
    // An empty setting, the base currency and an id with no row all give an empty result, which a
    // caller has to expect.
    EXPECT_FALSE(display(""));
    EXPECT_FALSE(display(std::to_string(c.sar)));
    EXPECT_FALSE(display("999"));
    auto eur = display(std::to_string(c.eur));
    ASSERT_TRUE(eur);
    EXPECT_EQ(eur->symbol, "EUR");
    EXPECT_DOUBLE_EQ(eur->rate, 4);
    // With no dated row, EUR used its current rate 4. This row from 2025-04-01 still holds on
    // 2025-05-01 and wins over the current 3.75.
    company.db().execute("INSERT INTO currency_rates (currency_id, on_date, rate) VALUES (?, '2025-04-01', 3.7)", {c.usd});
    EXPECT_DOUBLE_EQ(display(std::to_string(c.usd))->rate, 3.7);

    LedgerSettings settings{{"currency.display_id", std::to_string(c.usd)}};
    refreshDisplayCurrency(company.db(), settings);
    ASSERT_TRUE(currentDisplayCurrency());
    EXPECT_EQ(currentDisplayCurrency()->symbol, "$");
    // The current display currency outlives this test's company file, so it is cleared here or
    // later tests in the same process would run with USD still set.
    setCurrentDisplayCurrency(std::nullopt);
}

TEST(DatedRates, TodayMovesTheCurrentRateAPastDayDoesNotAndASecondEntryReplaces) {
    CompanyFile company;
    auto c = addCurrencies(company);
    std::vector<std::string> audit;
    auto ctx = company.context();
    ctx.audit = [&](std::string_view action, std::string_view, std::optional<std::int64_t>, std::string_view details) {
        audit.push_back(std::string(action) + " " + std::string(details));
    };
    ExchangeRateService rates(&company.db(), ctx);
    // A rate for a past day goes into the history and leaves the current 3.75 alone, while the two
    // saves for today move it to 3.8 and then 3.85.
    rates.saveRateOn(c.usd, "2020-01-01", 7, 3.6);
    EXPECT_EQ(queryScalar(company.db(), "SELECT rate FROM currencies WHERE id = ?", {c.usd})->toText(), "3.75");
    rates.saveRateOn(c.usd, todayIsoDate(), 7, 3.8);
    rates.saveRateOn(c.usd, todayIsoDate(), 8, 3.85);
    EXPECT_EQ(queryScalar(company.db(), "SELECT rate FROM currencies WHERE id = ?", {c.usd})->toText(), "3.85");
    auto rows = company.db().query("SELECT rate, user_id FROM currency_rates WHERE currency_id = ? AND on_date = ?",
                                   {c.usd, todayIsoDate()});
    // One row for a currency and day: the second save replaced the first, including its user, 8
    // instead of 7.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("user_id"), "8");
    EXPECT_EQ(audit.front(), "rate 2020-01-01 = 3.6");
    EXPECT_THROW(rates.saveRateOn(c.usd, "2020-01-01", 7, 0), ValidationError);

    // Mid-2020 takes the newest rate on or before that day, the 3.6 of January, not the later
    // 3.85. The base has no dated rows and gives 1.
    auto onDay = rates.ratesOnDate("2020-06-01");
    EXPECT_DOUBLE_EQ(onDay[c.sar], 1);
    EXPECT_DOUBLE_EQ(onDay[c.usd], 3.6);
}

TEST(DatedRates, RecentChangesKeepTheFortyNewest) {
    CompanyFile company;
    auto c = addCurrencies(company);
    // 28 days in two currencies make 56 rows, more than the 40 that may come back, and each day is
    // a valid February date.
    for (int d = 1; d <= 28; ++d) {
        char day[16];
        std::snprintf(day, sizeof day, "2024-02-%02d", d);
        company.db().execute("INSERT INTO currency_rates (currency_id, on_date, rate) VALUES (?, ?, 3.7)", {c.usd, day});
        company.db().execute("INSERT INTO currency_rates (currency_id, on_date, rate) VALUES (?, ?, 4.1)", {c.eur, day});
    }
    auto recent = ExchangeRateService(&company.db()).recentRateChanges();
    ASSERT_EQ(recent.size(), 40u);
    EXPECT_EQ(recent[0].text("on_date"), "2024-02-28");
    EXPECT_EQ(recent[0].text("user_name"), "");
    // Both currencies have a row on the newest day; the tie goes to the lower currency id.
    EXPECT_EQ(recent[0].text("code"), c.usd < c.eur ? "USD" : "EUR");
}

TEST(ExchangeRateDialog, SavingNeedsSettingsEditAndOpensReadOnlyWithoutIt) {
    CompanyFile company;
    auto c = addCurrencies(company);
    ExchangeRateDialogState viewer(&company.db(), currencyWithoutRight(company, "settings.edit"), 3);
    viewer.loadExchangeRateDialog();
    EXPECT_TRUE(viewer.readOnly());
    EXPECT_FALSE(viewer.canSave());
    // Set on the state directly, past the read-only flag: saveRatesOnDate() has to refuse by
    // itself and not count on a disabled field.
    viewer.rateTexts[c.usd] = "3.9";
    auto before = company.dump();
    EXPECT_FALSE(viewer.saveRatesOnDate());
    EXPECT_EQ(company.dump(), before);
    // The service refuses as well, whoever calls it.
    EXPECT_THROW(ExchangeRateService(&company.db(), currencyWithoutRight(company, "settings.edit")).saveRateOn(c.usd, "", 3, 3.9),
                 ValidationError);
}

TEST(ExchangeRateDialog, LoadsTheDayAndSavesTypedRates) {
    CompanyFile company;
    auto c = addCurrencies(company);
    int reloads = 0;
    ExchangeRateDialogState dialog(&company.db(), company.context(), 3, [&] { ++reloads; });
    dialog.dateText = "2025-05";  // still being typed: today's rates
    dialog.loadExchangeRateDialog();
    EXPECT_EQ(dialog.rateTexts[c.usd], "3.75");
    EXPECT_EQ(*dialog.baseLine(), "العملة الأساس: ريال (SAR)");
    EXPECT_EQ(dialog.recentEmptyText(), "لا سجلّ بعد");
    // Emptied fields are left out, so the save succeeds with nothing to write and says so instead
    // of reporting an error.
    dialog.rateTexts[c.usd] = "";
    dialog.rateTexts[c.eur] = "";
    ASSERT_TRUE(dialog.saveRatesOnDate());
    EXPECT_EQ(dialog.toast()->text, "لم يتغيّر شيء");

    dialog.dateText = "2025-05-01";
    dialog.rateTexts[c.eur] = "1,250.5";
    ASSERT_TRUE(dialog.saveRatesOnDate());
    // The two escapes are Unicode isolates that keep the date left-to-right; without them its
    // parts could be reordered inside the Arabic sentence.
    EXPECT_EQ(dialog.toast()->text, "حُفظ سعر الصرف ليوم \u20662025-05-01\u2069");
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(queryScalar(company.db(), "SELECT rate FROM currency_rates WHERE currency_id = ?", {c.eur})->toText(), "1250.5");
}

TEST(ExchangeRateDialog, OnlyTheBaseCurrencyLeavesNothingToSave) {
    CompanyFile company;
    company.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('SAR', 'ريال', 1, 1)");
    ExchangeRateDialogState dialog(&company.db(), company.context(), 1);
    dialog.loadExchangeRateDialog();
    EXPECT_EQ(dialog.emptyText(), "لا توجد عملة ثانية — أضفها من إعدادات الشركة ← العملات");
    // This user holds every permission, so it is the lack of a second currency that disables
    // saving.
    EXPECT_FALSE(dialog.canSave());
}

// Revaluation.
class Revaluation : public ::testing::Test {
protected:
    // 510 is where the differences go by default; 12 and 13 are the accounts that hold foreign
    // money.
    void SetUp() override {
        c = addCurrencies(company);
        company.addAccount("1", "أصول");
        company.addAccount("12", "بنك دولار", "1");
        company.addAccount("13", "بنك ثاني", "1");
        company.addAccount("510", "فروقات أسعار الصرف");
    }
    // debit and credit are in the base currency, and the foreign amount follows from dividing by
    // rate: 375 at 3.75 is 100 USD. Each call makes a journal of its own holding just this line,
    // with no counter-entry.
    void foreignLine(const std::string& code, double debit, double credit, std::int64_t currency, double rate) {
        auto j = company.db().execute("INSERT INTO journals (doc_no, doc_date) VALUES ('x', '2025-01-01')");
        company.db().execute(
            "INSERT INTO journal_lines (journal_id, account_id, debit, credit, currency_id, rate) VALUES (?, ?, ?, ?, ?, ?)",
            {j, company.id(code), debit, credit, currency, rate});
    }
    void setRate(std::int64_t currency, double rate) {
        company.db().execute("UPDATE currencies SET rate = ? WHERE id = ?", {rate, currency});
    }
    RevaluationService service() { return RevaluationService(&company.db(), company.context()); }
    CompanyFile company;
    Currencies c{};
};

TEST_F(Revaluation, PostsTheWorkedExampleAndASecondRunFindsNothing) {
    // 100 + 100 = 200 USD, booked at 375 + 380 = 755. At 3.70 they are worth 740, so 15 is
    // credited to account 12 and debited to 510 as a loss.
    foreignLine("12", 375, 0, c.usd, 3.75);
    foreignLine("12", 380, 0, c.usd, 3.80);
    setRate(c.usd, 3.70);
    auto outcome = service().revalueForeignBalances(4);
    ASSERT_TRUE(outcome.journalId);
    EXPECT_EQ(outcome.message(), "سُجّل فرق صرف 15.00 بالسند " + outcome.docNo + " (1 حساباً)");
    auto lines = company.db().query(
        "SELECT account_id, debit, credit, description, currency_id FROM journal_lines WHERE journal_id = ? ORDER BY line_no",
        {*outcome.journalId});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text("credit"), "15.0");
    EXPECT_EQ(lines[0].text("description"), "إعادة تقييم رصيد بعملة USD");
    EXPECT_EQ(lines[0].text("currency_id"), std::to_string(c.usd));
    EXPECT_EQ(lines[1].text("account_id"), std::to_string(company.id("510")));
    EXPECT_EQ(lines[1].text("debit"), "15.0");
    EXPECT_EQ(lines[1].text("description"), "خسائر فروق صرف");
    auto head = company.db().query("SELECT source_type, is_auto, total_debit, total_credit, user_id FROM journals WHERE id = ?",
                                   {*outcome.journalId});
    EXPECT_EQ(head[0].text("source_type"), "fx_revaluation");
    EXPECT_EQ(head[0].text("total_debit"), head[0].text("total_credit"));
    EXPECT_EQ(head[0].text("user_id"), "4");

    // The posted line moves the booked value to 740 but must not change the 200 USD held, so value
    // and rate now agree. Were it counted as foreign money, this run would find a new difference.
    auto again = service().revalueForeignBalances(4);
    EXPECT_FALSE(again.journalId);
    EXPECT_EQ(again.message(), kNoFxDifferences);

    // A later rate change revalues from the revalued amount, not from the original booking.
    setRate(c.usd, 3.80);
    // 200 USD at 3.80 is 760, and 760 - 740 gives 20. Measured from the first booking it would be
    // 760 - 755 = 5.
    auto third = service().revalueForeignBalances(4);
    ASSERT_EQ(third.lines.size(), 2u);
    EXPECT_DOUBLE_EQ(third.lines[0].debit, 20);
}

TEST_F(Revaluation, AWrongRevaluationIsReversedOnceAndTheBalancesComeBack) {
    foreignLine("12", 375, 0, c.usd, 3.75);
    setRate(c.usd, 3.70);
    auto outcome = service().revalueForeignBalances(4);
    ASSERT_TRUE(outcome.journalId);
    // 100 USD at 3.70 is 370, so the run credited 5; the reversal debits it again and the account
    // is back at 375.
    auto reversal = service().reverseRevaluation(*outcome.journalId, 4);
    auto net = queryScalar(company.db(), "SELECT SUM(debit - credit) FROM journal_lines WHERE account_id = ?", {company.id("12")});
    EXPECT_EQ(net->toText(), "375.0");
    // A second reversal would add the 5 twice, and reversing the reversal would put the difference
    // back; both are refused.
    EXPECT_THROW(service().reverseRevaluation(*outcome.journalId, 4), ValidationError);
    EXPECT_THROW(service().reverseRevaluation(reversal, 4), ValidationError);
    // After the reversal the same difference is found again.
    EXPECT_EQ(service().revaluationLines().size(), 2u);
}

TEST_F(Revaluation, ThresholdsCurrenciesAndOffsettingDifferences) {
    foreignLine("12", 100, 0, c.usd, 1);      // 100 USD booked at 1
    foreignLine("12", 100, 0, c.eur, 4);      // 25 EUR at 4
    foreignLine("13", 0, 100, c.usd, 1);      // the mirror image on another account
    setRate(c.usd, 1.00004);                  // 100 × 0.00004 = 0.004: skipped
    setRate(c.eur, 4);
    EXPECT_TRUE(service().revaluationLines().empty());
    setRate(c.usd, 1.00005);                  // 0.005: posted
    auto lines = service().revaluationLines();
    ASSERT_EQ(lines.size(), 3u);
    // 0.005 rounds up to 0.01 on each account, a debit on 12 and a credit on 13. They cancel, yet
    // the difference account still gets its line, with 0 on both sides and described as a gain.
    EXPECT_DOUBLE_EQ(lines[0].debit, 0.01);
    EXPECT_DOUBLE_EQ(lines[1].credit, 0.01);
    EXPECT_DOUBLE_EQ(lines.back().debit, 0);
    EXPECT_DOUBLE_EQ(lines.back().credit, 0);
    EXPECT_EQ(lines.back().description, "أرباح فروق صرف");

    // USD is back at its booked rate, so only EUR differs: 25 x 4.40 = 110 against the booked 100.
    setRate(c.usd, 1);
    setRate(c.eur, 4.4);
    lines = service().revaluationLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].description, "إعادة تقييم رصيد بعملة EUR");
    EXPECT_DOUBLE_EQ(lines[0].debit, 10);
}

TEST_F(Revaluation, MissingAccountNamesTheConfiguredCodeAndWritesNothing) {
    foreignLine("12", 375, 0, c.usd, 3.75);
    setRate(c.usd, 3.70);
    // 599 is not in the chart, so the error has to name the configured code and not the default
    // 510.
    auto ctx = company.context({{"acc.fx_diff", "599"}});
    auto before = company.dump();
    try {
        RevaluationService(&company.db(), ctx).revalueForeignBalances(1);
        FAIL();
    } catch (const ValidationError& e) {
        EXPECT_EQ(std::string(e.what()), "حساب فروقات أسعار الصرف (599) غير موجود");
    }
    EXPECT_EQ(company.dump(), before);
}

TEST_F(Revaluation, AFailedWriteLeavesNoJournalAndGivesTheNumberBack) {
    foreignLine("12", 375, 0, c.usd, 3.75);
    setRate(c.usd, 3.70);
    DocumentNumbering numbering(company.db(), {});
    // Previewing does not use up a number, so this value can be compared with a preview after the
    // failure and with the number of the journal finally posted.
    auto expected = numbering.previewDocumentNumber("journal");
    // A trigger that refuses the lines makes the line batch fail after the header was inserted.
    company.db().execute(
        "CREATE TRIGGER refuse_lines BEFORE INSERT ON journal_lines WHEN NEW.description LIKE 'إعادة%' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // foreignLine() has already added a journal, so the count is compared with this value and not
    // with 0.
    auto journals = queryInt(company.db(), "SELECT COUNT(*) FROM journals");
    EXPECT_ANY_THROW(service().revalueForeignBalances(1));
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM journals"), journals);
    EXPECT_EQ(numbering.previewDocumentNumber("journal"), expected);
    company.db().execute("DROP TRIGGER refuse_lines");
    EXPECT_EQ(service().revalueForeignBalances(1).docNo, expected);
}

TEST_F(Revaluation, ScreenRunTurnsRefusalsIntoToastsAndNeedsJournalsEdit) {
    CurrenciesScreenState screen(&company.db(), currencyWithoutRight(company, "journals.edit"), 1);
    screen.revalueForeignBalances();
    EXPECT_TRUE(screen.toast()->error);
    // The running flag has to be cleared after a refusal too, not only after a completed run.
    EXPECT_FALSE(screen.revaluing());
    CurrenciesScreenState allowed(&company.db(), company.context(), 1);
    // There are no foreign lines here, so the permitted run has nothing to post. That is reported
    // as an ordinary toast, not as an error.
    allowed.revalueForeignBalances();
    EXPECT_EQ(allowed.toast()->text, kNoFxDifferences);
    EXPECT_FALSE(allowed.toast()->error);
}

}  // namespace
}  // namespace tesvar
