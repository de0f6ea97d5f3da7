// The documents list's e-invoice actions on the trading documents' company file: the odd-rate rule, the
// answer of a rejected invoice with its refused lines, the send message, and the VAT correction that keeps
// what the customer paid, saved in one transaction through the document save, or refused leaving the file
// as it was.
#include <gtest/gtest.h>

#include "accounting/common/ledger_context.h"
#include "core/format/money.h"
#include "einvoice/queue/vat_correction.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

using namespace testing;

TEST(VatRates, WhichRatesTheAuthorityRefuses) {
    const std::pair<double, bool> cases[] = {{15, false},   {14.997, false}, {14.99, true}, {5.004, false}, {5.01, true},
                                             {0, false},    {0.004, false},  {0.01, true},  {12, true},     {16, true}};
    for (const auto& [rate, odd] : cases) EXPECT_EQ(isOddVatRate(rate), odd) << rate;
}

TEST(SendMessage, AcceptedRefusedAndWithoutAnswer) {
    EXPECT_EQ(documentSendMessage({true, "accepted", "200", "{}"}, "S-7"),
              std::make_pair(std::string("أُرسلت الفاتورة S-7 إلى الهيئة"), false));
    const auto refused = documentSendMessage(
        {false, "rejected", "400", R"({"validationResults":{"errorMessages":[{"code":"BR-01","message":"x"}]}})"}, "S-7");
    EXPECT_TRUE(refused.second);
    EXPECT_NE(refused.first.find("BR-01"), std::string::npos);
    EXPECT_EQ(correctionToast(3, "S-7"), "صُحّحت نسبة الضريبة في 3 من أسطر الفاتورة S-7");
    EXPECT_EQ(documentSendMessage({false, "other_device", std::nullopt, "هذه الفاتورة صادرةٌ من جهازٍ آخر — تُرسل منه بربطه وسلسلته"}, "S-7"),
              std::make_pair(std::string("هذه الفاتورة صادرةٌ من جهازٍ آخر — تُرسل منه بربطه وسلسلته"), true));
}

struct Correction : ::testing::Test {
    TradeBook book;
    std::int64_t fifteen = 0, zero = 0, odd = 0;
    std::vector<std::string> audit;

    Correction() {
        fifteen = book.addItem("A", {{"tax_rate", 15.0}});
        zero = book.addItem("B", {{"tax_rate", 0.0}});
        odd = book.addItem("C", {{"tax_rate", 12.0}});
        for (std::int64_t item : {fifteen, zero, odd}) book.receive(item, 100, 10);
    }
    InventoryContext phaseTwo(bool mayEdit = true) {
        book.setSetting("zatca.phase", "phase2");
        book.setSetting("zatca.tax_number", "300000000000003");
        InventoryContext c = book.context();
        c.ledger.hasPermission = [mayEdit](std::string_view key) { return mayEdit || key != "inv.sale.edit"; };
        c.ledger.audit = [this](std::string_view action, std::string_view, std::optional<std::int64_t>, std::string_view details) {
            audit.push_back(std::string(action) + ": " + std::string(details));
        };
        book.setSetting("zatca.phase", "");
        return c;
    }
    // A posted sale saved before phase 2, with lines at 12 % and one at 15 %, and a document discount.
    std::int64_t sale() {
        TradeDocument d = doc("sale", {itemLine(fifteen, 3, 33.33, 12), itemLine(zero, 1, 50, 12), itemLine(odd, 7, 19.99, 12),
                                       itemLine(fifteen, 1, 10, 15)});
        d.discount_value = 7.5;
        return book.service()->saveTradeDocument(d, std::nullopt);
    }
    void rejected(std::int64_t id, const char* status = "rejected") {
        book.db().execute("INSERT INTO zatca_docs (invoice_id, uuid, status, response_code, response_body) VALUES "
                          "(?, 'u', ?, '400', ?)",
                          {id, status, R"({"validationResults":{"errorMessages":[{"code":"BR-KSA-F-06","message":"rate"}]}})"});
    }
    double net(std::int64_t id) { return valueToDoubleOrZero(queryScalar(book.db(), "SELECT net_total FROM invoices WHERE id = ?", {id})); }
    Rows lines(std::int64_t id) {
        return book.rows("SELECT tax_rate, price, discount_value FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no", {id});
    }
    std::vector<std::string> lineTexts(std::int64_t id) {
        std::vector<std::string> out;
        for (const Row& r : lines(id)) out.push_back(r["tax_rate"].toText() + "|" + r["price"].toText() + "|" + r["discount_value"].toText());
        return out;
    }
};

TEST_F(Correction, EachOddLineTakesAnAcceptedRateAndTheCustomerPaysTheSame) {
    const std::int64_t id = sale();
    rejected(id);
    const double before = net(id);
    const Rows old = lines(id);
    EXPECT_EQ(correctDocumentVatRates(book.db(), phaseTwo(), id, std::nullopt), 3);
    const Rows now = lines(id);
    ASSERT_EQ(now.size(), 4u);
    const double rates[] = {15, 0, 15, 15};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(valueToDoubleOrZero(now[i]["tax_rate"]), rates[i]) << i;
    // The item of 0 % takes its price up by 1.12; the 15 % line is untouched.
    EXPECT_NEAR(valueToDoubleOrZero(now[1]["price"]), 50 * 1.12, 1e-9);
    EXPECT_DOUBLE_EQ(valueToDoubleOrZero(now[3]["price"]), valueToDoubleOrZero(old[3]["price"]));
    EXPECT_NEAR(valueToDoubleOrZero(now[0]["price"]), 33.33 * 1.12 / 1.15, 0.01);
    // What the customer paid, to the halala, and the ledger still balances.
    EXPECT_EQ(toHalalas(net(id)), toHalalas(before));
    EXPECT_NEAR(book.trialDifference(), 0, 0.005);
    EXPECT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit.front().rfind("vat_correction: ", 0), 0u);
    // Nothing odd is left: a second correction changes nothing.
    EXPECT_EQ(correctDocumentVatRates(book.db(), phaseTwo(), id, std::nullopt), 0);
}

TEST_F(Correction, ScalingResiduesNeverChangeTheTotalByAHalala) {
    struct Case {
        double qty, price, rate, discount;
    };
    const Case cases[] = {{3, 33.33, 12, 0},  {7, 19.99, 12, 1.25}, {1, 0.07, 11, 0},    {13, 1.01, 14.5, 0.3},
                          {2, 999.99, 16, 0}, {9, 0.33, 7, 0},      {11, 2.17, 13, 0.05}, {17, 3.33, 9.99, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.qty) + " × " + std::to_string(c.price) + " at " + std::to_string(c.rate));
        TradeDocument d = doc("sale", {itemLine(odd, c.qty, c.price, c.rate), itemLine(zero, 1, c.price, c.rate),
                                       itemLine(fifteen, c.qty, c.price / 3, c.rate)});
        d.discount_value = c.discount;
        const std::int64_t id = book.service()->saveTradeDocument(d, std::nullopt);
        rejected(id);
        const double before = net(id);
        EXPECT_EQ(correctDocumentVatRates(book.db(), phaseTwo(), id, std::nullopt), 3);
        EXPECT_EQ(toHalalas(net(id)), toHalalas(before));
    }
}

TEST_F(Correction, RefusedCorrectionsLeaveTheFileAsItWas) {
    const std::int64_t accepted = sale(), none = sale(), locked = sale(), noRight = sale();
    rejected(accepted, "accepted");
    rejected(locked);
    rejected(noRight);
    struct Case {
        const char* name;
        std::int64_t id;
        std::string message;
        bool lock, right;
    };
    const Case cases[] = {
        {"accepted", accepted, kOnlyRejectedCorrected, false, true},
        {"no document", none, kOnlyRejectedCorrected, false, true},
        {"locked period", locked, std::string(kLockedPeriodSave), true, true},
        {"without inv.sale.edit", noRight, "لا تملك صلاحية حفظ فاتورة مبيعات", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        book.setSetting("system.lock_date", c.lock ? "2026-12-31" : "");
        const auto before = lineTexts(c.id);
        const double total = net(c.id);
        try {
            correctDocumentVatRates(book.db(), phaseTwo(c.right), c.id, std::nullopt);
            ADD_FAILURE() << "corrected";
        } catch (const PostingError& e) {
            EXPECT_EQ(e.message(), c.message);
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(lineTexts(c.id), before);
        EXPECT_EQ(net(c.id), total);
    }
    EXPECT_TRUE(audit.empty());
}

TEST_F(Correction, TheAnswerOfARejectedInvoiceNamesItsRefusedLines) {
    const std::int64_t id = sale();
    rejected(id);
    const EInvoiceAnswer answer = loadEInvoiceAnswer(book.db(), id, true);
    EXPECT_NE(answer.text.find("BR-KSA-F-06"), std::string::npos);
    ASSERT_EQ(answer.oddLines.size(), 3u);
    EXPECT_EQ(answer.oddLines[0].name, "مادة A");
    EXPECT_DOUBLE_EQ(answer.oddLines[0].rate, 12);
    EXPECT_TRUE(answer.offerCorrection);
    EXPECT_EQ(answer.correctionNote.rfind("نسبة الضريبة في «مادة A» 12%", 0), 0u) << answer.correctionNote;
    EXPECT_FALSE(loadEInvoiceAnswer(book.db(), id, false).offerCorrection);
    // Without a stored answer; and an accepted invoice lists no lines.
    const std::int64_t quiet = sale();
    const EInvoiceAnswer nothing = loadEInvoiceAnswer(book.db(), quiet, true);
    EXPECT_EQ(nothing.text, "لا ردَّ محفوظاً من الهيئة لهذه الفاتورة");
    EXPECT_TRUE(nothing.oddLines.empty());
    EXPECT_FALSE(nothing.offerCorrection);
}

}  // namespace
}  // namespace tesvar
