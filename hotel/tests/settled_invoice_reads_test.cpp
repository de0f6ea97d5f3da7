// A hotel invoice is saved on credit with nothing paid and stays so in its own columns; the desk's payments
// settle it through receipts. Every list, filter and report that tells paid from credit reads what those
// receipts settled: paid in full it is paid (named by the way that paid it), settled in part it is still
// credit with what remains.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hotel/folio/folio_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"
#include "pos/recent/recent_invoices.h"
#include "reports/costcentres/cost_centre_reports.h"
#include "reports/engine/report_definition.h"
#include "reports/general/general_reports.h"
#include "reports/general/trade_summary_reports.h"
#include "reports/invoices/invoices_report.h"
#include "trade/doclist/documents_list.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// One stay of two nights at 450 invoiced from its window (stored credit, nothing paid, open), then paid at
// the desk by card after the invoice: `paid` of its 900.
struct SettledStay {
    HotelFixture hotel;
    std::int64_t invoice = 0;

    // Builds the whole scenario before a reader runs. The order matters: the invoice is made while
    // nothing has been paid, so it is stored as credit, and the card payment is recorded last.
    explicit SettledStay(double paid) {
        testing::seedCompany(hotel);
        // With prices that include VAT, two nights of 450 come to exactly 900, the net total the
        // test requires before it tries the readers.
        hotel.setSetting("hotel.rates_include_vat", "1");
        hotel.setSetting("hotel.muni_rate", "5");
        const std::int64_t type = hotel.addRoomType("STD", 450);
        const std::int64_t room = hotel.addRoom("204", type);
        const std::int64_t guest = hotel.addGuest("فهد العتيبي", {.mobile = "0551234567"});
        const std::int64_t stay = hotel.addStay({.guestId = guest, .status = "in_house", .typeId = type, .roomId = room,
                                                 .arrival = "2024-03-03", .departure = "2024-03-05"});
        FolioService folios(hotel.context());
        const TransactionCode roomCode = HotelSetupService(hotel.context()).transactionCodeByCode("ROOM");
        // Each night slept gets its own charge under its own business date. The departure day,
        // 2024-03-05, gets none.
        for (const char* night : {"2024-03-03", "2024-03-04"})
            folios.postCharge(roomCode, stay, 450,
                              {.description = std::string("إقامة ليلة ") + night, .byAudit = true, .businessDate = night,
                               .actor = HotelActor::system});
        const auto made = folios.invoiceFolioWindow(folios.listFolioWindows(stay)[0].id);
        // GoogleTest's fatal assertions can't be used in a constructor, so a failed set-up throws
        // and the test fails there instead of going on with invoice id 0.
        if (!made) throw std::runtime_error("no invoice");
        invoice = made->invoiceId;
        // The payment is recorded against the stay, not the invoice id, so a reader has to find
        // what it settled through the receipts.
        folios.recordFolioPayment(stay, "card", paid);
    }
    DataGateway& db() { return hotel.db(); }
};

// What one reader shows of the invoice: whether it lists it at all, whether it reads it paid, the way it
// names (none when it names none) and the amount it shows still owed (none when it shows no such amount).
struct Reading {
    // Stays false in a default Reading, which readers return when the invoice is absent or their
    // figures disagree. The test then fails on this field.
    bool shown = false;
    bool paid = false;
    std::optional<std::string> method;
    std::optional<double> remaining;
};

// The name goes into the failure trace. The stay is passed non-const because a reader may also
// write to its company, as the cost centre one does.
struct Reader {
    std::string name;
    std::function<Reading(SettledStay&)> read;
};

// Returns the first match, or null when there is none. The pointer refers into `rows`, so it is
// good only while that object lives. Rows too short to have the column are skipped.
const ReportRow* rowNamed(const ReportRows& rows, std::size_t column, const std::string& text) {
    for (const ReportRow& r : rows)
        if (r.size() > column && r[column] == text) return &r;
    return nullptr;
}

// Every day the stay's documents may carry.
ReportFilter everyDay() {
    ReportFilter f;
    f.from = "2000-01-01";
    f.to = "2099-12-31";
    return f;
}

std::string docNo(SettledStay& s) { return s.db().query("SELECT doc_no FROM invoices WHERE id = ?", {s.invoice})[0].text("doc_no"); }

std::vector<Reader> readers() {
    return {
        {"the sales list's credit filter",
         [](SettledStay& s) {
             // Starts as paid because this list holds credit invoices only: not finding the
             // invoice is what reads as paid. If it is found, the loop turns the reading to credit
             // and takes the remaining amount.
             Reading r{true, true, std::nullopt, std::nullopt};
             for (const Row& row : loadDocumentListPage(s.db(), DataScopes{}, "sale", "", "", "", "credit", 1000, 0))
                 if (row.integer("id") == s.invoice) r.paid = false, r.remaining = remainingAmount(row);
             return r;
         }},
        {"the invoices report's credit filter, payment and remaining columns",
         [](SettledStay& s) {
             InvoicesReportQuery q;
             q.kinds = {"sale"};
             q.payment = InvoicesPayment::credit;
             // The company has a single sale, so a non-empty result is enough to say that the
             // invoice passed the filter.
             const bool amongCredit = !loadInvoicesReport(s.db(), q).documents.empty();
             // The cash choice stands for paid here: the invoice settled by card is expected under
             // it.
             q.payment = InvoicesPayment::cash;
             const bool amongPaid = !loadInvoicesReport(s.db(), q).documents.empty();
             q.payment = InvoicesPayment::all;
             const Rows all = loadInvoicesReport(s.db(), q).documents;
             // The invoice must fall under exactly one of the two filters. Equal flags mean it was
             // in both or in neither, and that counts as not shown.
             if (all.size() != 1 || amongCredit == amongPaid) return Reading{};
             return Reading{true, amongPaid, findInvoiceReportColumn("payment")->cell(all[0]), invoiceRemainingAmount(all[0])};
         }},
        {"the sales report's payment column",
         [](SettledStay& s) {
             const ReportRows rows = salesReport().loader(s.db(), everyDay());
             const ReportRow* row = rowNamed(rows, 2, docNo(s));
             if (!row) return Reading{};
             // Any label other than the credit one reads as paid. The label is also returned, so a
             // wrong way of paying still fails the comparison.
             return Reading{true, (*row)[4] != "آجل", (*row)[4], std::nullopt};
         }},
        {"the daily sales' received and credit columns",
         [](SettledStay& s) {
             const ReportRows rows = dailySalesReport().loader(s.db(), everyDay());
             if (rows.size() != 1) return Reading{};
             // An amount that can't be parsed becomes -1, which spoils the sum checked next: 900
             // and -1 give 899, not 900.
             const double received = parseAmountText(rows[0][6]).value_or(-1), credit = parseAmountText(rows[0][7]).value_or(-1);
             // Received and credit must together make up the invoice, 900 or 90000 halalas: 900 +
             // 0 when paid in full, 650 + 250 when settled in part.
             if (toHalalas(received + credit) != 90000) return Reading{};
             return Reading{true, toHalalas(credit) == 0, std::nullopt, credit};
         }},
        {"the cost centre lines' payment chip",
         [](SettledStay& s) {
             // Puts the invoice's journal lines on a new cost centre so that the cost centre query
             // has lines to show. The change stays in this stay's database for the readers that
             // follow.
             const std::int64_t centre = s.db().execute("INSERT INTO cost_centers (code, name) VALUES ('CC1', 'الفندق')");
             s.db().execute("UPDATE journal_lines SET cost_center_id = ? WHERE journal_id = "
                            "(SELECT journal_id FROM invoices WHERE id = ?)",
                            {centre, s.invoice});
             const CostCentreLines lines = queryCostCentreLines(s.db(), DataScopes{}, std::nullopt, "", "");
             if (lines.rows.empty()) return Reading{};
             const std::string pay = lines.rows.front().pay;
             // One invoice gives several lines, and all must carry the same payment code. A mix
             // counts as not shown.
             for (const CostCentreLine& l : lines.rows)
                 if (l.pay != pay) return Reading{};
             // The lines hold a code, not a label, so it is translated before being compared with
             // the names the other readers give.
             return Reading{true, pay != "credit", builtinPaymentLabel(pay), std::nullopt};
         }},
        {"the till's recent invoices row",
         [](SettledStay& s) {
             for (const RecentInvoiceRow& row : loadRecentInvoices(&s.db(), DataScopes{}, {}))
                 if (row.id == s.invoice) {
                     const std::string title = recentPaymentTitle(row);
                     return Reading{true, title != "آجل", title, std::nullopt};
                 }
             return Reading{};
         }},
    };
}

TEST(SettledHotelInvoice, EveryReaderTellsPaidFromCreditByWhatTheReceiptsSettled) {
    struct Case {
        const char* name;
        double paid;  // by card, after the invoice
        bool readsPaid;
        const char* method;
        // What is left of 900: 900 - 900 = 0 and 900 - 650 = 250.
        double remaining;
    };
    const std::vector<Case> cases{
        {"paid in full at the desk", 900, true, "بطاقة", 0},
        {"settled in part", 650, false, "آجل", 250},
    };
    for (const Case& c : cases) {
        // Each case gets its own company, so neither payments nor the cost centre carry over.
        SettledStay stay(c.paid);
        const Row stored = stay.db().query("SELECT * FROM invoices WHERE id = ?", {stay.invoice})[0];
        // These three checks prove that the payment left the invoice's own columns alone.
        // Otherwise a reader that merely copied those columns could pass.
        ASSERT_EQ(stored.text("payment_method"), "credit") << c.name;
        ASSERT_EQ(toHalalas(stored.number("paid_amount")), 0) << c.name;
        ASSERT_EQ(toHalalas(stored.number("net_total")), 90000) << c.name;
        for (const Reader& reader : readers()) {
            SCOPED_TRACE(std::string(c.name) + " · " + reader.name);
            const Reading got = reader.read(stay);
            // Expectations, not assertions, so one reader's failure doesn't keep the rest from
            // being tried.
            EXPECT_TRUE(got.shown);
            EXPECT_EQ(got.paid, c.readsPaid);
            if (got.method) EXPECT_EQ(*got.method, c.method);
            // Compared in whole halalas, so floating-point noise in a remainder such as 250 can't
            // fail the test. Readers that show no amount are skipped.
            if (got.remaining) EXPECT_EQ(toHalalas(*got.remaining), toHalalas(c.remaining));
        }
    }
}

}  // namespace
}  // namespace tesvar
