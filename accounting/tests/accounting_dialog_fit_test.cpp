// The accounts' dialogs and the VAT return, opened on a laptop's screen (1370 × 850) in the Arabic interface,
// show each of their parts whole: nothing outside the dialog, every field wide enough for what it holds or its
// hint, no drop-down, button or label cut, the dialog wide enough for its title; the VAT return's tables put
// each value under its own heading. A picture of each is kept under TESVAR_SHOTS when that is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPalette>
#include <QScreen>
#include <QAbstractItemModel>

#include "accounting/ledger/account_service.h"
#include "accounting/screens/account_card_dialog.h"
#include "accounting/screens/payment_methods_screen.h"
#include "accounting/screens/tax_rates_screen.h"
#include "accounting/tests/company_fixture.h"
#include "core/text/translation.h"
#include "reports/general/general_reports.h"
#include "reports/screens/company_files_screen.h"
#include "reports/screens/generic_report_screen.h"
#include "reports/screens/vat_return_screen.h"
#include "reports/tests/closing_ledger.h"
#include "ui/testing/widget_fit.h"
#include "ui/testing/dialog_on_laptop.h"
#include "ui/widgets/theme.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

using ArabicInterface = testing::ArabicProgramLook;

void expectWhole(QDialog* dialog, const std::string& name) {
    testing::expectWholeOnLaptop(dialog, name);
    if (dialog) dialog->reject();
    testing::settleBackground();
}

TEST(AccountingDialogsOnALaptop, TheLedgerDialogsShowEveryFieldWhole) {
    ArabicInterface arabic;
    CompanyFile company;
    testing::insertFirstRunChart(company.db());
    QWidget host;
    host.resize(1370, 850);
    host.show();
    {
        auto account = *AccountService(&company.db(), company.context()).findAccountById(company.id("1311"));
        AccountCardState state(&company.db(), company.context(), account);
        state.load();
        AccountCardDialog dialog(std::move(state), &host);
        expectWhole(&dialog, "account-card");
    }
    {
        TaxRateDialog dialog(TaxRateEditorState(std::nullopt), &host);
        expectWhole(&dialog, "tax-rate");
    }
    {
        PaymentMethodLink link;
        link.method = "card";
        link.label = "بطاقة مدى";
        PaymentMethodNameDialog dialog(link, &host);
        expectWhole(&dialog, "payment-method-name");
    }
    for (const bool automatic : {false, true}) {
        VoucherActionChoice choice;
        choice.label = "سند قبض";
        choice.title = "سند قبض R-1024";
        choice.content = "المبلغ: 12,500.00 · تحصيل من مؤسسة النخبة للتجارة عن فاتورة S-2201";
        if (automatic) choice.content += "\nسند مولّد آلياً من مستند — يُلغى من مستنده، كمسير الرواتب أو السلفة";
        choice.mayChange = !automatic;
        VoucherActionDialog dialog(choice, &host);
        expectWhole(&dialog, automatic ? "voucher-action-automatic" : "voucher-action");
    }
}

TEST(AccountingDialogsOnALaptop, TheYearCloseAndFileDialogsShowEveryFieldWhole) {
    ArabicInterface arabic;
    QWidget host;
    host.resize(1370, 850);
    host.show();
    {
        CloseYearDialog dialog("2026-01-01", "2026-12-31", &host);
        expectWhole(&dialog, "close-year");
    }
    {
        NewFiscalYearDialog dialog({.year = "2027", .path = "/home/accounts/شركة النخبة للتجارة/النخبة-2027.tesvar"},
                                   [](std::int64_t year) { return "/home/accounts/النخبة-" + std::to_string(year) + ".tesvar"; }, &host);
        expectWhole(&dialog, "new-fiscal-year");
    }
    {
        NewCompanyFileDialog dialog({.name = "فرع جدة", .path = "/home/accounts/فرع جدة.tesvar"},
                                    [](const std::string& name) { return "/home/accounts/" + name + ".tesvar"; }, &host);
        expectWhole(&dialog, "new-company-file");
    }
    {
        AddCompanyFileDialog dialog({.title = "النخبة 2025", .year = "2025", .path = "/home/accounts/النخبة-2025.tesvar"}, &host);
        expectWhole(&dialog, "add-company-file");
    }
    // The questions the year close and its undo ask before they run.
    for (const auto& [name, title, message, ok] : {
             std::tuple<const char*, const char*, std::string, const char*>{
                 "close-year-question", "إقفال السنة المالية",
                 "سيُقفل الإيرادات والمصاريف في حساب الأرباح والخسائر، ويُرحّل الصافي إلى رأس المال، ثم يضبط تاريخ تثبيت "
                 "العمليات على 2026-12-31.\nهل تريد المتابعة؟",
                 "تنفيذ الإقفال"},
             {"undo-close-question", "التراجع عن الإقفال",
              "سيُحذف قيد إقفال السنة بتاريخ 2026-12-31 وتعود أرصدة الإيرادات والمصاريف كما كانت، ويُفكّ تثبيت العمليات إن كان "
              "الإقفال هو الذي ضبطه.\nهل تريد المتابعة؟",
              "تراجع"},
         }) {
        ConfirmDialog dialog(&host, message, title, ok);
        expectWhole(&dialog, name);
    }
}

// The return's tables on a laptop's window: each value stands under its own heading, the figures inside the
// sheet.
TEST(AccountingDialogsOnALaptop, TheVatReturnPutsEachValueUnderItsHeading) {
    ArabicInterface arabic;
    CompanyFile company;
    testing::insertFirstRunChart(company.db());
    company.db().execute("INSERT INTO invoices (doc_no, kind, doc_date, total_before, tax_value, net_total, status) "
                         "VALUES ('S1', 'sale', '2026-11-05', 1000, 150, 1150, 'posted')");
    company.db().execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, price, tax_rate, tax_value, total) "
                         "VALUES (1, 1, 0, 1, 1000, 15, 150, 1150)");
    StatementScreenServices services;
    auto gateway = std::shared_ptr<DataGateway>(&company.db(), [](DataGateway*) {});
    services.gateway = [gateway] { return gateway; };
    services.hasPermission = [](std::string_view) { return true; };
    services.today = [] { return std::string("2026-12-30"); };
    const LedgerContext ledger = company.context();
    services.ledgerContext = [ledger] { return ledger; };
    VatReturnScreen screen(services);
    screen.resize(1370, 760);
    screen.show();
    ASSERT_TRUE(testing::waitUntil([&] { return screen.result().has_value() && screen.bodyPage() == 1; }));
    testing::settleBackground();
    QApplication::processEvents();
    QWidget* sheet = screen.findChild<QWidget*>(QStringLiteral("vatReturnSheet"));
    ASSERT_NE(sheet, nullptr);
    if (const QByteArray shots = qgetenv("TESVAR_SHOTS"); !shots.isEmpty()) {
        screen.grab().save(QString::fromUtf8(shots) + QStringLiteral("/vat-return.png"));
        sheet->grab().save(QString::fromUtf8(shots) + QStringLiteral("/vat-return-sheet.png"));
    }
    // A figure sits at its cell's end edge: its column's title sits at the same edge, over it, not at the
    // other edge beside the next column's figure.
    const auto tables = screen.findChildren<DataTableView*>();
    int checked = 0;
    for (DataTableView* table : tables) {
        if (!table->isVisibleTo(&screen)) continue;
        QAbstractItemModel* model = table->grid()->model();
        for (int column = 0; column < model->columnCount(); ++column) {
            const auto heading = model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex cell = model->index(row, column);
                if (cell.data().toString().isEmpty()) continue;
                EXPECT_EQ(cell.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
                          heading & Qt::AlignHorizontal_Mask)
                    << "«" << cell.data().toString().toStdString() << "» under «"
                    << model->headerData(column, Qt::Horizontal).toString().toStdString() << "»";
                ++checked;
            }
        }
        // A table as tall as its rows (up to eight, then it scrolls): no empty band under a short one.
        EXPECT_LE(table->height(), 42 + 34 * std::min(model->rowCount(), 8)) << "a table of " << model->rowCount() << " rows";
    }
    EXPECT_GT(checked, 0) << "the return shows its tables";
    // The sheet scrolls in its page; on it, every part shows whole.
    for (const std::string& cut : testing::cutParts(sheet)) ADD_FAILURE() << "vat-return: " << cut;
}

}  // namespace
}  // namespace tesvar
