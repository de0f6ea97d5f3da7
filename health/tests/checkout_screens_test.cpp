// The checkout's views offscreen: the bill dialog of a cash and an insured visit (its warnings, rows and
// payment row; a save through the runner; screenshots), the receipt and the ticket printed through the
// printable dialog and read back with pdftotext and pdfinfo, and a missing bill printing nothing.
#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <fstream>

#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "health/billing/bill_receipt.h"
#include "health/billing/screens/checkout_screens.h"
#include "health/tests/billing_fixture.h"
#include "health/visits/screens/visit_screens.h"
#include "printing/screens/printable_dialog.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::BillingClinic;

// Does nothing unless TESVAR_SCREENSHOTS names a folder, so ordinary runs write no images. The
// result of save is ignored: a folder that cannot be written to does not fail the test.
void shoot(QWidget& widget, const std::string& name) {
    const char* folder = std::getenv("TESVAR_SCREENSHOTS");
    if (!folder || !*folder) return;
    widget.show();
    // Handles the pending show and layout events first; a grab before them could catch the widget
    // unfinished.
    QApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Collects what the command writes to standard output. A tool that is not installed or that fails
// gives empty text rather than an error, so the problem shows up in the caller's search for an
// expected string.
std::string runTool(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// The PDF's text and its "Page size:" line.
std::pair<std::string, std::string> readPdf(const QByteArray& pdf, const std::filesystem::path& folder, const std::string& name) {
    const auto file = folder / (name + ".pdf");
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before pdfinfo opens it.
    std::ofstream(file, std::ios::binary).write(pdf.constData(), pdf.size());
    std::string size;
    const std::string info = runTool("pdfinfo '" + file.string() + "'");
    // Cuts from the caption up to the end of its line; if the caption is absent, size stays empty
    // and the caller's size check fails.
    if (const auto at = info.find("Page size:"); at != std::string::npos) size = info.substr(at, info.find('\n', at) - at);
    return {runTool("pdftotext -enc UTF-8 '" + file.string() + "' -"), size};
}

// Runs the same two orders as a cash and as an insured visit. The insured one has no eligibility
// check, which accounts for its single warning strip.
TEST(BillDialogWidget, CashAndInsuredVisitsShowTheirRowsAndSave) {
    struct Case {
        const char* name;
        bool insured;
        int strips;
        const char* lastTotal;
    };
    // Cash: 200 + 100 = 300, with 15 % VAT 345.00. Insured: the patient's 20 % is 60, with VAT
    // 69.00.
    for (const Case& c : {Case{"bill-dialog-cash", false, 0, "على المريض: 345.00 (شامل الضريبة)"},
                          Case{"bill-dialog-insured", true, 1, "على المريض: 69.00 (شامل الضريبة)"}}) {
        SCOPED_TRACE(c.name);
        BillingClinic clinic;
        const std::int64_t visit = clinic.addVisit(c.insured);
        clinic.addOrder(visit, clinic.consultation);
        clinic.addOrder(visit, clinic.addService("LAB", 100, 15, "lab"));
        BillDialog dialog(CheckoutState(clinic.file.context(), visit));
        EXPECT_EQ(dialog.table()->rowCount(), 2);
        EXPECT_EQ(dialog.findChildren<QFrame*>(QStringLiteral("warningStrip")).size(), c.strips);
        std::string labels;
        for (QLabel* l : dialog.findChildren<QLabel*>()) labels += l->text().toStdString() + "\n";
        EXPECT_NE(labels.find(c.lastTotal), std::string::npos) << labels;
        ASSERT_NE(dialog.paidField(), nullptr);
        // Cash, card and transfer: this context enables no instalment provider, which would add
        // entries of its own.
        EXPECT_EQ(dialog.methodBox()->count(), 3);
        shoot(dialog, c.name);
        {
            // The same dialog in English: its buttons and column heads carry no Arabic.
            setUiLanguage("en");
            QApplication::setLayoutDirection(Qt::LeftToRight);
            BillDialog english(CheckoutState(clinic.file.context(), visit));
            shoot(english, std::string(c.name) + "-en");
            // Looks for a character of the Unicode Arabic block, U+0600 to U+06FF; one is enough
            // to call the text Arabic.
            const auto arabic = [](const QString& text) {
                for (const QChar ch : text)
                    if (ch.unicode() >= 0x0600 && ch.unicode() <= 0x06FF) return true;
                return false;
            };
            for (QPushButton* b : english.findChildren<QPushButton*>()) EXPECT_FALSE(arabic(b->text())) << b->text().toStdString();
            for (int col = 0; col < english.table()->columnCount(); ++col)
                EXPECT_FALSE(arabic(english.table()->horizontalHeaderItem(col)->text()));
            for (int i = 0; i < english.methodBox()->count(); ++i) EXPECT_FALSE(arabic(english.methodBox()->itemText(i)));
            // Language and layout direction belong to the whole process, not to the dialog. They
            // are put back here because the next case compares its labels with Arabic text.
            setUiLanguage("ar");
            QApplication::setLayoutDirection(Qt::RightToLeft);
        }
        // 20 is below both 345 and 69, so the paid amount read back at the end must come from this
        // field and not from the amount due.
        dialog.paidField()->setText(QStringLiteral("20"));
        // The spy is connected before the click; a signal emitted during the click would otherwise
        // be missed.
        QSignalSpy done(&dialog, &BillDialog::saveFinished);
        dialog.saveButton()->click();
        // wait() only notices signals that arrive after it starts, so the count is tested first.
        // Without that, a save that had already finished would sit out the full 60 seconds and
        // fail.
        ASSERT_TRUE(done.count() > 0 || done.wait(60000));
        ASSERT_TRUE(dialog.billId());
        EXPECT_EQ(queryDouble(clinic.file.db(), "SELECT i.paid_amount FROM invoices i JOIN clinic_bills b ON b.patient_invoice_id = i.id "
                                                "WHERE b.id = ?", {*dialog.billId()}),
                  20);
    }
}

// The payer has no partner account here, and the visit is insured so that the payer's share
// matters. The save is refused with kPayerWithoutAccount, and the typed amount must survive so
// that the user can try again.
TEST(BillDialogWidget, ARefusedSaveLeavesTheDialogOpenWithItsValues) {
    BillingClinic clinic({.payerAccount = false});
    const std::int64_t visit = clinic.addVisit(true);
    clinic.addOrder(visit, clinic.consultation);
    QWidget host;
    BillDialog dialog(CheckoutState(clinic.file.context(), visit), &host);
    dialog.paidField()->setText(QStringLiteral("10"));
    QSignalSpy done(&dialog, &BillDialog::saveFinished);
    dialog.saveButton()->click();
    // saveFinished is emitted for a refused save too, so the outcome is told by billId(), not by
    // the signal.
    ASSERT_TRUE(done.count() > 0 || done.wait(60000));
    EXPECT_FALSE(dialog.billId());
    EXPECT_EQ(dialog.paidField()->text(), QStringLiteral("10"));
    ASSERT_NE(MessageArea::of(&dialog)->current(), nullptr);
    EXPECT_EQ(MessageArea::of(&dialog)->current()->text, std::string(kPayerWithoutAccount));
}

TEST(DeskPrintoutWidget, ReceiptAndTicketPrintOnTheirPagesAndReadBack) {
    testing::TempFolder folder;
    BillingClinic clinic;
    clinic.file.setSetting("company.name", "عيادة النور");
    HealthContext context = clinic.file.context();
    context.settings = std::make_shared<LedgerSettings>(LedgerSettings{{"company.name", "عيادة النور"}});
    const std::int64_t visit = clinic.addVisit(true);
    clinic.addOrder(visit, clinic.consultation);
    // The patient's share is 40 + 6 VAT = 46.00. Paying 20 leaves 26.00, so the amounts due, paid
    // and remaining all differ and can be told apart in the printed text.
    const std::int64_t bill = ClinicBillingService(context).writeClinicBill({.visitId = visit, .paymentMethod = "cash", .paidNow = 20});
    QWidget host;

    PrintableDialog* receipt = printClinicBillReceipt(&host, context, bill);
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(receipt->windowTitle(), QStringLiteral("فاتورة الزيارة"));
    const auto [receiptText, receiptSize] =
        readPdf(widgetToPdfPage(receipt->page(), PrintablePageFormat{}, receipt->windowTitle()), folder.path(), "receipt");
    EXPECT_NE(receiptSize.find("595"), std::string::npos) << receiptSize;  // A4: 595 × 842 pt
    EXPECT_NE(receiptSize.find("841.89"), std::string::npos) << receiptSize;
    for (const char* expected : {"46.00", "160.00", "26.00", "M-77"})
        EXPECT_NE(receiptText.find(expected), std::string::npos) << expected << "\n" << receiptText;
    shoot(*receipt, "visit-receipt-insured");
    receipt->close();

    const std::optional<ServiceTicket> data = serviceTicket(context, visit);
    ASSERT_TRUE(data);
    // This view has no parent and serves only to measure the page, hence the delete below. The
    // format is held by value and is used again for the PDF after the view is gone.
    QWidget* view = serviceTicketView(*data);
    const PrintablePageFormat page = serviceTicketPage(view);
    EXPECT_DOUBLE_EQ(page.widthMm, 80);
    EXPECT_DOUBLE_EQ(page.marginMm, 5);
    // The height depends on the view, so only bounds are checked: above 40 mm and shorter than an
    // A4 sheet.
    EXPECT_GT(page.heightMm, 40);
    EXPECT_LT(page.heightMm, 297);
    delete view;
    PrintableDialog* ticket = printServiceTicket(&host, context, visit);
    ASSERT_NE(ticket, nullptr);
    EXPECT_EQ(ticket->windowTitle(), QStringLiteral("تذكرة الخدمة"));
    const auto [ticketText, ticketSize] = readPdf(widgetToPdfPage(ticket->page(), page, ticket->windowTitle()), folder.path(), "ticket");
    // 80 mm / 25.4 × 72 = 226.77 points, the width of the ticket's page.
    EXPECT_NE(ticketSize.find("226.77"), std::string::npos) << ticketSize;
    // "20.00" does not occur inside "200.00", so the paid amount and the price are each proved by
    // their own match.
    for (const char* expected : {"20.00", "200.00"}) EXPECT_NE(ticketText.find(expected), std::string::npos) << expected << "\n" << ticketText;
    shoot(*ticket, "service-ticket");
    ticket->close();

    // No bill or visit has the id 999: both printers return null instead of opening an empty
    // dialog.
    EXPECT_EQ(printClinicBillReceipt(&host, context, 999), nullptr);
    EXPECT_EQ(printServiceTicket(&host, context, 999), nullptr);
}

TEST(DeskPrintoutWidget, ATaxedCashReceiptShowsItsVatAndAReadableQr) {
    testing::TempFolder folder;
    BillingClinic clinic;
    HealthContext context = clinic.file.context();
    context.settings = std::make_shared<LedgerSettings>(
        LedgerSettings{{"company.name", "عيادة النور"}, {"zatca.tax_number", "300000000000003"}});
    const std::int64_t visit = clinic.addVisit(false);
    clinic.addOrder(visit, clinic.consultation);
    clinic.addOrder(visit, clinic.addService("ECG", 80));
    // 200 + 80 = 280.00, VAT 42.00, together 322.00, so the bill is paid in full.
    const std::int64_t bill = ClinicBillingService(context).writeClinicBill({.visitId = visit, .paidNow = 322});
    QWidget host;
    PrintableDialog* receipt = printClinicBillReceipt(&host, context, bill);
    ASSERT_NE(receipt, nullptr);
    const auto [text, size] = readPdf(widgetToPdfPage(receipt->page(), PrintablePageFormat{}, receipt->windowTitle()), folder.path(), "taxed");
    for (const char* expected : {"280.00", "42.00", "322.00", "300000000000003"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // The amount before tax, then the VAT, then the patient's total, top to bottom.
    EXPECT_LT(text.find("280.00"), text.find("42.00"));
    // A missing text would give npos, the largest position, and could pass as "later"; the loop
    // above has already shown that each figure is present.
    EXPECT_LT(text.find("42.00"), text.find("322.00"));

    auto* qr = receipt->findChild<QLabel*>(QStringLiteral("receiptQr"));
    ASSERT_NE(qr, nullptr);
    receipt->show();
    // The dialog is shown and its events handled before the code is grabbed, so that the label has
    // its final size and picture.
    QApplication::processEvents();
    // Grayscale8 holds one byte per pixel, as ImageFormat::Lum expects. QImage pads its rows, so
    // the real bytesPerLine is passed along, and the view only points into grey, which has to
    // outlive the read.
    const QImage grey = qr->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView image(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                 static_cast<int>(grey.bytesPerLine()));
    const ZXing::Result read = ZXing::ReadBarcode(image, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    ASSERT_TRUE(read.isValid());
    const auto decoded = read.text();  // Base64: ASCII however the reader's text is held
    // billReceipt is called anew here, so the match also shows that the same bill gives the same
    // QR text when it is built twice.
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), billReceipt(context, bill)->qrText);
    shoot(*receipt, "visit-receipt-tax-invoice");
    receipt->close();
}

// The check-in's buttons by right: registering only, with the ticket, and paying before going in.
TEST(CheckInAfterActions, TheTicketAndPayButtonsEndTheDialogWithTheirAction) {
    BillingClinic clinic;
    Doctor doctor;
    doctor.id = clinic.doctor;
    doctor.name = "د. سالم";
    // Lists the names of buttons that start with "register", in the order findChildren returns
    // them; the comparisons below depend on that order as well as on the names.
    const auto buttons = [](const CheckInDialog& d) {
        std::vector<std::string> names;
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->objectName().startsWith(QStringLiteral("register"))) names.push_back(b->objectName().toStdString());
        return names;
    };
    // With the reception right alone there is no pay button; the context further down, created
    // without a restricted set of rights, gets it.
    CheckInState reception(clinic.file.context(std::set<std::string>{"clinic.reception"}), doctor, clinic.patient);
    ASSERT_TRUE(reception.load());
    EXPECT_EQ(buttons(CheckInDialog(std::move(reception))), (std::vector<std::string>{"register", "register_ticket"}));
    CheckInState cashier(clinic.file.context(), doctor, clinic.patient);
    ASSERT_TRUE(cashier.load());
    CheckInDialog dialog(std::move(cashier));
    EXPECT_EQ(buttons(dialog), (std::vector<std::string>{"register", "register_ticket", "register_pay"}));
    dialog.findChild<QPushButton*>(QStringLiteral("register_pay"))->click();
    // The visit id is not expected right after the click: the macro keeps the event loop running
    // until it appears, for at most 60 seconds. Only then is the chosen action read.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.visitId().has_value(), 60000);
    EXPECT_EQ(dialog.afterAction(), "pay");
}

}  // namespace
}  // namespace tesvar
