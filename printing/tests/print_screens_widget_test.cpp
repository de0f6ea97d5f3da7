// The print preview's actions through recording outputs, the paper a report prints on, the safe PDF names,
// and the printable dialog's page painted from the widget itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "core/words/amount_in_words.h"
#include "printing/layout/layout_primitives.h"
#include "printing/layout/page_geometry.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/screens/printable_dialog.h"
#include "printing/tests/pdf_reader.h"

namespace tesvar {
namespace {

// Records what the preview hands on and answers as told.
class RecordingOutputs : public PrintOutputs {
public:
    // The answers a test sets before it acts. Their defaults play a user who cancels: printPdf
    // returns false, and the two questions return no value.
    bool whatsapp = false;
    bool printAnswer = false;
    std::string printError;
    // No value means the question was cancelled; an empty list means it was confirmed without a
    // number, which the dialog answers with a toast.
    std::optional<std::vector<std::string>> recipients;
    std::optional<std::string> savePath;

    // Filled by printPdf and by sendPdfReportByWhatsApp alike, so an empty list shows that no PDF
    // was handed on by either way.
    std::vector<QByteArray> printed;
    std::vector<std::string> jobNames;
    std::string askedTitle, askedPrefill, suggested, sentTitle, sentCaption;
    std::vector<std::string> sentTo;
    bool busyWhilePrinting = false;
    // Borrowed, set by PreviewTest::open to the dialog opened last. It stays null for a
    // PrintableDialog, and busyWhilePrinting then keeps its false.
    PrintPreviewDialog* dialog = nullptr;

    bool printPdf(QWidget*, const QByteArray& pdf, const std::string& job) override {
        // Sampled inside the call, since by the time print() returns the dialog is idle again and
        // its busy state could no longer be seen.
        if (dialog) busyWhilePrinting = dialog->busy() && !dialog->printButton()->isEnabled();
        printed.push_back(pdf);
        jobNames.push_back(job);
        // Thrown after the recording, so a failed attempt still leaves its PDF and job name. It
        // also comes before printAnswer is read: while an error text is set, the answer has no
        // effect.
        if (!printError.empty()) throw std::runtime_error(printError);
        return printAnswer;
    }
    bool whatsappOn() const override { return whatsapp; }
    std::optional<std::vector<std::string>> askWhatsAppRecipients(QWidget*, const std::string& title,
                                                                  const std::string& prefill) override {
        askedTitle = title;
        askedPrefill = prefill;
        return recipients;
    }
    int sendPdfReportByWhatsApp(const QByteArray& pdf, const std::string& title, const std::string& caption,
                                const std::vector<std::string>& to) override {
        printed.push_back(pdf);
        sentTitle = title;
        sentCaption = caption;
        sentTo = to;
        // Reports one queued message per number; the toast in the WhatsApp test shows this count.
        return int(to.size());
    }
    std::optional<std::string> askSavePath(QWidget*, const std::string& s) override {
        // Recorded before answering, so the suggested name can be checked even when the user
        // cancels.
        suggested = s;
        return savePath;
    }
};

class PreviewTest : public ::testing::Test {
protected:
    // Fills the map while it is still mutable, then keeps it as a pointer to const shared with the
    // environment. The date is fixed so that no printed page depends on the clock.
    void SetUp() override {
        auto s = std::make_shared<LedgerSettings>();
        (*s)["company.name"] = "مؤسسة النخيل";
        (*s)["wa.report_to"] = "0500000001";
        settings = s;
        outputs = std::make_shared<RecordingOutputs>();
        env.settings = settings;
        env.outputs = outputs;
        env.today = [] { return std::string("2026-12-16"); };
    }
    // Identical cells are enough here: the tests vary the number of columns, which decides whether
    // the page is turned, and keep the rows few enough for the page counts they expect.
    PrintableReport report(int rows, int columns = 4) {
        PrintableReport r;
        r.title = "ميزان المراجعة";
        r.columns = std::vector<std::string>(std::size_t(columns), "عمود");
        for (int i = 0; i < rows; ++i) r.rows.push_back(std::vector<std::string>(std::size_t(columns), "100.00"));
        return r;
    }
    // printReport hands back a raw pointer, which the unique_ptr takes over. Delete-on-close has
    // to be off: otherwise a successful print would close and delete the dialog, the tests would
    // read a dead object afterwards and the unique_ptr would delete it a second time.
    std::unique_ptr<PrintPreviewDialog> open(const PrintableReport& r) {
        std::unique_ptr<PrintPreviewDialog> d(printReport(nullptr, r, env));
        d->setAttribute(Qt::WA_DeleteOnClose, false);
        outputs->dialog = d.get();
        return d;
    }
    std::shared_ptr<const LedgerSettings> settings;
    std::shared_ptr<RecordingOutputs> outputs;
    ReportPrintEnv env;
    testing::TempFolder folder;
};

TEST_F(PreviewTest, OnePageReportOnePdfPageAndNoWhatsAppWhenTheModuleIsOff) {
    auto dialog = open(report(3));
    EXPECT_EQ(dialog->pageViews().size(), 1u);
    // RecordingOutputs::whatsapp is false by default, and the button is then not created at all
    // rather than hidden or disabled.
    EXPECT_EQ(dialog->whatsappButton(), nullptr);
    EXPECT_EQ(dialog->paperLabel()->text().toStdString(), "A4");
    EXPECT_EQ(dialog->titleLabel()->text().toStdString(), "معاينة الطباعة — ميزان المراجعة");
    EXPECT_EQ(testing::pdfPageCount(testing::writePdf(folder, dialog->buildPreviewPdf())), 1);
}

// Runs one dialog through cancel, failure and success in that order, because success closes it.
// Each earlier step must leave it open and idle for the next.
TEST_F(PreviewTest, PrintClosesOnlyWhenPrintedAndReportsErrors) {
    auto dialog = open(report(3));
    dialog->show();
    dialog->print();  // the user cancels the print dialog
    // The job name is a plain "Document" although the report has a title of its own.
    EXPECT_EQ(outputs->jobNames, std::vector<std::string>{"Document"});
    EXPECT_TRUE(outputs->busyWhilePrinting);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->busy());
    EXPECT_TRUE(dialog->printButton()->isEnabled());

    // printPdf now throws; the dialog must catch it, put its own words before the message and
    // release the busy state, or the print button would stay disabled.
    outputs->printError = "الطابعة غير متصلة";
    dialog->print();
    EXPECT_EQ(dialog->lastToast(), "تعذّرت الطباعة: الطابعة غير متصلة");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->busy());

    // The text must be cleared first, as printPdf would throw before it reached the true answer.
    outputs->printError.clear();
    outputs->printAnswer = true;
    dialog->print();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(PreviewTest, ExportWritesThePdfWhereTheUserChoseUnderASafeName) {
    PrintableReport r = report(3);
    r.title = "../كشف حساب: عميل/2026";
    auto dialog = open(r);
    // Set before the export, because exportPdf asks for the path while it runs. The file must land
    // on this path and not on the suggested one.
    outputs->savePath = folder.file("chosen.pdf");
    dialog->exportPdf();
    // In the documents folder; the slashes and the colon became "_", and so did the leading dots.
    EXPECT_TRUE(QString::fromStdString(outputs->suggested).endsWith("/___كشف حساب_ عميل_2026.pdf")) << outputs->suggested;
    EXPECT_EQ(testing::pdfPageCount(folder.file("chosen.pdf")), 1);
    EXPECT_FALSE(dialog->busy());
    // Cancelled: nothing written, not busy.
    outputs->savePath.reset();
    dialog->exportPdf();
    EXPECT_FALSE(dialog->busy());
}

// Each character that is not allowed becomes one "_", so lengths are kept. Dots are replaced only
// at the start: "../../etc/passwd" turns its first two dots and the slash into "___", keeps the
// next two dots and replaces both later slashes. A newline and a tab count as not allowed, an
// Arabic-Indic digit as a digit, and an empty title falls back to "document".
TEST(SafePdfNames, KeepLettersDigitsBlanksDashUnderscoreAndDot) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"فاتورة 15", "فاتورة 15.pdf"},
        {"doc-INV_7.2026", "doc-INV_7.2026.pdf"},
        {"../../etc/passwd", "___.._etc_passwd.pdf"},
        {".hidden", "_hidden.pdf"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j.pdf"},
        {"سند\nقيد\t٣", "سند_قيد_٣.pdf"},
        {"", "document.pdf"},
    };
    for (const auto& [title, expected] : cases) EXPECT_EQ(safePdfFileName(title), expected) << title;
}

TEST_F(PreviewTest, WhatsAppAsksForNumbersAndQueuesWithTheCaption) {
    // Set before open(), since the button is expected as soon as the dialog exists.
    outputs->whatsapp = true;
    auto dialog = open(report(3));
    ASSERT_NE(dialog->whatsappButton(), nullptr);
    // Confirmed without a number: the dialog asks for one and sends nothing, yet the title and the
    // prefill from wa.report_to have already reached the question.
    outputs->recipients = std::vector<std::string>{};
    dialog->sendByWhatsApp();
    EXPECT_EQ(dialog->lastToast(), "أدخل رقم الجوال");
    EXPECT_EQ(outputs->askedTitle, "إرسال «ميزان المراجعة» عبر واتساب");
    EXPECT_EQ(outputs->askedPrefill, "0500000001");
    EXPECT_TRUE(outputs->printed.empty());

    outputs->recipients = std::vector<std::string>{"0500000001", "0500000002"};
    dialog->sendByWhatsApp();
    // The caption joins the report's title and company.name from the settings.
    EXPECT_EQ(outputs->sentCaption, "ميزان المراجعة — مؤسسة النخيل");
    EXPECT_EQ(outputs->sentTo.size(), 2u);
    EXPECT_EQ(dialog->lastToast(), "أُضيف للصادر — 2");
    EXPECT_FALSE(dialog->busy());
}

TEST_F(PreviewTest, WideReportsTurnTheirPagesRollsNever) {
    // Nine columns instead of the usual four, enough to turn the A4 page: its width becomes the
    // long side, 297 mm × 72 / 25.4 = 841.89 points.
    auto wide = open(report(5, 9));
    const auto sizes = testing::pdfPageSizes(testing::writePdf(folder, wide->buildPreviewPdf()));
    // Stops the test here if no size was read, since the next line indexes the first one.
    ASSERT_FALSE(sizes.empty());
    EXPECT_NEAR(sizes[0].width, 841.89, 0.01);

    // A copy, because the fixture's settings are const and shared with the dialog already open;
    // only the environment for the next dialog gets the changed map.
    auto s = std::make_shared<LedgerSettings>(*settings);
    (*s)["print.report_paper"] = "thermal";
    env.settings = s;
    auto roll = open(report(5, 9));
    EXPECT_EQ(roll->paperLabel()->text().toStdString(), "حراري 80 مم");
    ASSERT_EQ(roll->pageViews().size(), 1u);
    const auto rollSizes = testing::pdfPageSizes(testing::writePdf(folder, roll->buildPreviewPdf(), "roll.pdf"));
    ASSERT_EQ(rollSizes.size(), 1u);
    // The label says 80 mm, but the page is the 72 mm that is printed across. The first 72 is
    // millimetres, the second points per inch: 204.09 points.
    EXPECT_NEAR(rollSizes[0].width, 72 * 72 / 25.4, 0.01);
}

// The layout outranks the paper asked for. A narrow layout keeps the 58 mm roll but moves from A4
// to the 80 mm roll, and a full page asked for on a roll goes to A4. Without a paper asked for,
// print.report_paper decides, and A4 applies when that is unset too.
TEST(ReportPaper, NarrowLayoutsKeepRollsOthersGetA4) {
    ReportPageLayout narrow, page;
    narrow.narrow = true;
    const LedgerSettings none;
    LedgerSettings a5{{"print.report_paper", "a5"}};
    EXPECT_EQ(reportPrintPaper(narrow, PaperSize::thermal58, none), PaperSize::thermal58);
    EXPECT_EQ(reportPrintPaper(page, PaperSize::thermal58, none), PaperSize::a4);
    EXPECT_EQ(reportPrintPaper(narrow, PaperSize::a4, none), PaperSize::thermal80);
    EXPECT_EQ(reportPrintPaper(page, std::nullopt, a5), PaperSize::a5);
    EXPECT_EQ(reportPrintPaper(page, std::nullopt, none), PaperSize::a4);
}

TEST(PrintableDialog, TheWholeViewIsPrintedAsOnePageOfText) {
    testing::TempFolder folder;
    auto outputs = std::make_shared<RecordingOutputs>();
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    // Enough labels to outgrow the visible part of the dialog, so a capture of the visible area
    // alone would miss the last ones.
    for (int i = 0; i < 60; ++i) column->addWidget(new QLabel(QStringLiteral("نتيجة التحليل رقم %1").arg(i + 1)));
    PrintableDialog dialog(view, "نتائج المختبر", 560, {}, outputs);
    dialog.show();
    dialog.print();
    // Guards the indexing of jobNames and printed below; printPdf adds to both together.
    ASSERT_EQ(outputs->printed.size(), 1u);
    EXPECT_EQ(outputs->jobNames[0], "نتائج المختبر");
    EXPECT_TRUE(dialog.isVisible());  // the dialog stays open
    const auto path = testing::writePdf(folder, outputs->printed[0]);
    const auto sizes = testing::pdfPageSizes(path);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].width, 595.28, 0.01);
    const QString text = testing::pdfRawText(path);
    EXPECT_TRUE(testing::pdfTextHas(text, "نتيجة التحليل رقم"));
    EXPECT_TRUE(text.contains("60"));  // the last label, below the scrolled part, is on the page

    QLabel receipt(QStringLiteral("إيصال"));
    // The widget is never shown, so its size is set by hand; the page height follows from this 300
    // to 200 ratio.
    receipt.resize(300, 200);
    const auto roll = testing::pdfPageSizes(testing::writePdf(folder, widgetToPaperPdf(&receipt, PaperSize::thermal58), "r.pdf"));
    ASSERT_EQ(roll.size(), 1u);
    EXPECT_NEAR(roll[0].width, 48 * 72 / 25.4, 0.01);
    // The 48 mm page leaves 45 mm for the picture. Its height is 45 × 200 / 300 = 30 mm, plus 3 mm
    // of margins: 33 mm, or about 93.54 points.
    EXPECT_NEAR(roll[0].height, (45.0 * 200 / 300 + 3) * 72 / 25.4, 0.01);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Pictures of the written PDFs (pdftoppm) and of the preview, for a reviewer; only with TESVAR_SHOT_DIR set.
class Shots : public ::testing::Test {
protected:
    void SetUp() override {
        folder = qEnvironmentVariable("TESVAR_SHOT_DIR");
        // A skip in SetUp also keeps the test body from running, so an ordinary run needs neither
        // pdftoppm nor a folder for the pictures.
        if (folder.isEmpty()) GTEST_SKIP() << "TESVAR_SHOT_DIR not set";
        auto s = std::make_shared<LedgerSettings>();
        (*s)["company.name"] = "مؤسسة النخيل التجارية";
        (*s)["company.address"] = "الرياض، حي العليا، شارع الملك فهد";
        (*s)["zatca.tax_number"] = "300000000000003";
        (*s)["print.head_en"] = "Palm Trading Est.|Riyadh, Olaya";
        settings = s;
    }
    // Reuses one temporary PDF, overwritten on each call, and pictures its first page alone. With
    // -singlefile pdftoppm adds ".png" but no page number, so the name given must be unique.
    void shoot(const QByteArray& pdf, const QString& name) {
        const QString path = tmp.file("shot.pdf").c_str();
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(pdf);
        // Closed before the tool starts, so that buffered bytes are on disk when it reads the
        // file.
        file.close();
        testing::runTool("pdftoppm", {"-png", "-r", "110", "-f", "1", "-l", "1", "-singlefile", path,
                                      folder + "/print-pages-" + name});
    }
    // Also switches the interface language for the whole program, so it must be called before the
    // layouts that are to be in that language are built.
    ReportFrameContext context(bool english) {
        setUiLanguage(english ? "en" : "ar");
        ReportFrameContext c;
        c.settings = settings;
        c.today = "2026-12-16";
        c.english = english;
        return c;
    }
    Element standInInvoice(const PrintTemplate& t, bool bilingual, int lines) {
        // The width left between the two side margins; the texts, the table and the column all
        // share it.
        const double width = previewWidthPx(t) - 2 * pageMarginPreviewPx(t);
        const auto label = [bilingual](const char* ar, const char* en) {
            return bilingual ? std::string(ar) + " / " + en : std::string(ar);
        };
        TextStyle body;
        body.size = isThermalPaper(t.paper) ? 15.5 : 13;
        std::vector<Element> parts;
        parts.push_back(textElement("مؤسسة النخيل التجارية", body.withSize(18).withWeight(700), width, TextFlow::shrinkToFit,
                                    TextAlign::center));
        parts.push_back(textElement("الرقم الضريبي 300000000000003", body, width, TextFlow::wrap, TextAlign::center));
        parts.push_back(textElement(label("فاتورة ضريبية", "Tax Invoice"), body.withSize(16).withWeight(700), width,
                                    TextFlow::shrinkToFit, TextAlign::center));
        TableSpec spec;
        spec.columns = {{"name", 3, TextFlow::wrap}, {"qty", 1}, {"price", 1.3, TextFlow::shrinkToFit, TextAlign::end},
                        {"total", 1.4, TextFlow::shrinkToFit, TextAlign::end}};
        spec.header = {label("الصنف", "Item"), label("الكمية", "Qty"), label("السعر", "Price"), label("الإجمالي", "Total")};
        spec.headerStyle = body.withWeight(700);
        spec.bodyStyle = body;
        spec.headerFill = QColor(0xE8, 0xEE, 0xF5);
        spec.rules = tableRulesForStyle("rows", Edge{0.6});
        const char* names[] = {"زيت زيتون بكر ممتاز", "أرز بسمتي كيس 5 كغ", "حليب طازج كامل الدسم", "سكر أبيض ناعم"};
        double sum = 0;
        for (int i = 0; i < lines; ++i) {
            const double price = 12.5 + i * 3.25;
            sum += price * (1 + i % 3);
            spec.rows.push_back({names[i % 4], std::to_string(1 + i % 3), formatAmount(price), formatAmount(price * (1 + i % 3))});
        }
        parts.push_back(tableElement("table", spec, width));
        parts.push_back(textElement(label("الإجمالي شامل الضريبة", "Total incl. VAT") + ": " + formatAmount(sum * 1.15),
                                    body.withWeight(700), width));
        // Takes the same product as the figure above it, so words and digits state one amount.
        parts.push_back(textElement(amountInWordsArabic("SAR", sum * 1.15), body, width));
        return stackColumn("content", std::move(parts), width, 8);
    }
    QString folder;
    std::shared_ptr<const LedgerSettings> settings;
    testing::TempFolder tmp;
};

TEST_F(Shots, DocumentsVouchersSheetsAndThePreview) {
    const PrintTemplate a4 = makePrintTemplate("t", "invoice", PaperSize::a4);
    shoot(*renderDocumentPdf(standInInvoice(a4, false, 12), a4), "invoice-a4-ar");
    shoot(*renderDocumentPdf(standInInvoice(a4, true, 12), a4), "invoice-a4-bilingual");
    const PrintTemplate roll = makePrintTemplate("t", "invoice", PaperSize::thermal80);
    shoot(*renderDocumentPdf(standInInvoice(roll, false, 6), roll), "receipt-80mm");

    CashVoucherPrint v{true, "R-15", "2026-12-16", 1725.5, "121001 - شركة الرياض للتجارة", "1311 - الصندوق",
                       "سداد فاتورة رقم 1001", 0, "1010000000", "سارة القحطاني"};
    VoucherSheet sheet;
    sheet.title = "سند قيد";
    sheet.number = "J-41";
    sheet.date = "2026-12-16";
    sheet.type = "قيد اليومية";
    sheet.description = "إثبات مصروف الإيجار";
    sheet.createdBy = "سارة القحطاني";
    // A balanced entry: 4347.83 + 652.17 on one side, 5000 on the other, the tax being 15 % of the
    // rent.
    sheet.lines = {{"5201", "مصروف الإيجار", "إيجار ديسمبر", 4347.83, 0},
                   {"1251", "ضريبة المدخلات", "ضريبة 15%", 652.17, 0},
                   {"1311", "الصندوق", "", 0, 5000}};
    sheet.signatures = {"المحاسب", "المدير"};
    for (bool english : {false, true}) {
        // Comes first in each pass, as it sets the language in which both layouts below are built.
        const ReportFrameContext c = context(english);
        const QString lang = english ? "en" : "ar";
        const ReportPages voucher = paginateReport(voucherPrintoutLayout(v), c);
        shoot(elementPagesToPdf(voucher.pages, PaperSize::a4), "receipt-voucher-" + lang);
        const ReportPages sheetPages = paginateReport(buildVoucherSheetLayout(sheet), c);
        shoot(elementPagesToPdf(sheetPages.pages, PaperSize::a4), "voucher-sheet-" + lang);
    }
    // The last pass left the interface in English, while the preview picture is to be Arabic.
    setUiLanguage("ar");
    ReportPrintEnv env;
    env.settings = settings;
    env.outputs = std::make_shared<RecordingOutputs>();
    env.today = [] { return std::string("2026-12-16"); };
    // Set before the dialog is built, so that its widgets are laid out from right to left.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    std::unique_ptr<PrintPreviewDialog> preview(printVoucherSheet(nullptr, sheet, env));
    // As in PreviewTest::open, the unique_ptr is to be the sole owner.
    preview->setAttribute(Qt::WA_DeleteOnClose, false);
    preview->show();
    // Lets the pending layout and paint events run before the dialog is grabbed.
    QApplication::processEvents();
    preview->grab().save(folder + "/print-pages-preview-ar.png");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(TabularReportPrint, TheViewersPrintoutFillsTheFrame) {
    TabularReportPrintout printout;
    printout.title = "مبيعات الأصناف";
    printout.subtitle = "من 2026-01-01 إلى 2026-01-31";
    printout.columns = {"الصنف", "الكمية", "المبلغ"};
    // The second row is one cell short of the three columns; it must still be kept and printed.
    printout.rows = {{"أرز", "3", "45.00"}, {"سكر", "1"}};
    printout.totals = std::vector<std::string>{"المجموع", "4", "45.00"};
    const PrintableReport report = printableReportOf(printout);
    EXPECT_EQ(report.title, "مبيعات الأصناف");
    EXPECT_EQ(report.subtitle, std::optional<std::string>("من 2026-01-01 إلى 2026-01-31"));
    EXPECT_EQ(report.rows.size(), 2u);
    // The extra parentheses keep the macro from taking the commas inside the braces as argument
    // separators.
    EXPECT_EQ(report.totalsRow, (std::vector<std::string>{"المجموع", "4", "45.00"}));
    // Settings and date are left unset here; the preview has to open without them.
    ReportPrintEnv env;
    env.outputs = std::make_shared<RecordingOutputs>();
    std::unique_ptr<PrintPreviewDialog> dialog(printTabularReport(nullptr, printout, env));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_EQ(dialog->pages().size(), 1u);
    const auto texts = elementTexts(dialog->pages()[0]);
    // Compares whole element texts, so the cell must be a text of its own. It comes from the short
    // row, which shows that the row reached the page.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "سكر"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "المجموع"), texts.end());
}

}  // namespace
}  // namespace tesvar
