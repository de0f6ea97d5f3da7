// The pre-printed section: switching a template to an overlay seeds its positions, the rows show what
// printing uses, the code's rows come and go with their switch, and the number boxes store only numbers and
// are never rewritten while they have the focus.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QImage>

#include "core/text/translation.h"
#include "core/testing/temp_folder.h"
#include "printing/overlay/positions_workbook.h"
#include "printing/overlay/screens/pre_printed_section.h"
#include "printing/screens/print_outputs.h"
#include "printing/templates/overlay_positions.h"
#include "printing/tests/pdf_reader.h"

namespace tesvar {
namespace {

class PrePrintedSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUiLanguage("ar");
        t = makePrintTemplate("a4", "invoice", PaperSize::custom);
        t.setOption("paper_w_mm", 241);
        t.setOption("paper_h_mm", 140);
    }
    static std::string textOf(OptionNumberBox* box) { return box->text().toStdString(); }
    PrintTemplate t;
};

TEST_F(PrePrintedSectionTest, SwitchingOnSeedsAndTheRowsShowThePositions) {
    PrePrintedSection s(t);
    s.show();
    EXPECT_TRUE(s.boxesFor("ovl_x_doc_no").empty());  // nothing below the switch while it is off
    s.prePrintedSwitch()->box()->click();
    QApplication::processEvents();  // the switch reports once the click is handled
    EXPECT_TRUE(t.getOptionBool("pre_printed"));
    EXPECT_TRUE(t.hasOption("ovl_x_doc_no"));
    ASSERT_EQ(s.boxesFor("ovl_x_doc_no").size(), 1u);
    EXPECT_EQ(textOf(s.boxesFor("ovl_x_doc_no")[0]), "150");
    EXPECT_EQ(textOf(s.boxesFor("ovl_y_doc_no")[0]), "36");
    EXPECT_EQ(textOf(s.boxesFor("ovl_w_doc_no")[0]), "40");
    EXPECT_EQ(textOf(s.boxesFor("ovl_font_mm")[0]), "3.2");
    EXPECT_EQ(s.boxesFor("ovl_x_row_qty").size(), 1u);
    EXPECT_TRUE(s.boxesFor("ovl_y_row_qty").empty());  // row columns have no Y box
    // Off keeps every position.
    s.prePrintedSwitch()->box()->click();
    QApplication::processEvents();
    EXPECT_FALSE(t.getOptionBool("pre_printed"));
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_x_doc_no"), 150);
}

TEST_F(PrePrintedSectionTest, TheCodeRowsComeWithTheirSwitchAndTwoBoxesShareTheSide) {
    t.setOption("pre_printed", true);
    PrePrintedSection s(t);
    s.show();
    EXPECT_TRUE(s.boxesFor("ovl_qr_mm").empty());
    s.qrSwitch()->box()->click();
    QApplication::processEvents();
    ASSERT_EQ(s.boxesFor("ovl_qr_mm").size(), 2u);
    EXPECT_EQ(textOf(s.boxesFor("ovl_x_qr")[0]), "200");
    EXPECT_EQ(textOf(s.boxesFor("ovl_y_qr")[0]), "100");
    EXPECT_FALSE(t.hasOption("ovl_qr_mm"));  // the defaults shown, nothing stored yet
    OptionNumberBox* side = s.boxesFor("ovl_qr_mm")[0];
    side->setFocus();
    QTest::keyClicks(side, "5");  // "225"
    side->clear();
    QTest::keyClicks(side, "30");
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_qr_mm"), 30);
    EXPECT_EQ(textOf(s.boxesFor("ovl_qr_mm")[1]), "30");  // the other box follows
    // Unticking the code's own row switches it off and hides the rows again.
    s.printedBox("qr")->click();
    QApplication::processEvents();
    EXPECT_FALSE(t.getOptionBool("ovl_qr"));
    EXPECT_TRUE(s.boxesFor("ovl_qr_mm").empty());
}

TEST_F(PrePrintedSectionTest, NumberBoxesStoreOnlyNumbersAndKeepTheirTextWhileFocused) {
    t.setOption("pre_printed", true);
    PrePrintedSection s(t);
    s.show();
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    OptionNumberBox* width = s.boxesFor("ovl_w_total")[0];
    width->setFocus();
    width->selectAll();
    QTest::keyClick(width, Qt::Key_Backspace);  // empty: nothing stored, no 0
    EXPECT_EQ(textOf(width), "");
    EXPECT_FALSE(t.hasOption("ovl_w_total"));
    QTest::keyClicks(width, "2.");  // half typed: "2" stored, the box keeps "2."
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_w_total"), 2);
    t.setOption("ovl_w_total", 99);  // changed elsewhere while the box has the focus
    s.syncBoxes();
    EXPECT_EQ(textOf(width), "2.");
    QTest::keyClicks(width, "5");
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_w_total"), 2.5);
    width->clear();
    width->clearFocus();  // leaving an empty box shows the stored value again
    EXPECT_EQ(textOf(width), "2.5");
    t.setOption("ovl_w_total", 12);
    s.syncBoxes();
    EXPECT_EQ(textOf(width), "12");
    EXPECT_EQ(optionNumberText(66), "66");
    EXPECT_EQ(optionNumberText(1.05), "1.05");
}

TEST_F(PrePrintedSectionTest, TheBookImageRowAndTheDesignerButton) {
    t.setOption("pre_printed", true);
    t.setOption("ovl_bg_path", "bg_1234.png");
    int designed = 0;
    PrePrintedSectionHooks hooks;
    hooks.openDesigner = [&] {
        ++designed;
        t.setOption("ovl_x_doc_no", 20);  // what the designer changed
    };
    PrePrintedSection s(t, hooks);
    s.show();
    EXPECT_EQ(s.bookImageText()->text().toStdString(), "صورة الدفتر مضبوطة");
    EXPECT_EQ(s.bookImageButton()->text().toStdString(), "تغيير");
    s.bookImageRemove()->click();
    QApplication::processEvents();
    EXPECT_EQ(t.getOptionText("ovl_bg_path"), "");
    EXPECT_EQ(s.bookImageText()->text().toStdString(), "صورة الدفتر الفارغ (للمعاينة فقط — لا تُطبع)");
    EXPECT_EQ(s.bookImageButton()->text().toStdString(), "اختيار");
    EXPECT_EQ(s.bookImageRemove(), nullptr);

    ASSERT_TRUE(s.designerButton());
    EXPECT_EQ(s.designerButton()->text().toStdString(), "صمّم على الشبكة — كورقة إكسل");
    s.designerButton()->click();
    EXPECT_EQ(designed, 1);
    EXPECT_EQ(textOf(s.boxesFor("ovl_x_doc_no")[0]), "20");  // redrawn after the designer
}

// The short words of a field row in English: the row number, the Y box and the width are not the clock's
// "PM" and "AM" nor the button's "Show".
TEST_F(PrePrintedSectionTest, FieldRowsReadRightInEnglish) {
    setUiLanguage("en");
    t.setOption("pre_printed", true);
    PrePrintedSection s(t);
    QStringList texts;
    for (auto* l : s.findChildren<QLabel*>()) texts << l->text();
    setUiLanguage("ar");
    for (const char* wrong : {"PM", "AM", "Show"}) EXPECT_FALSE(texts.contains(wrong)) << wrong;
    for (const char* right : {"No.", "X", "Y", "Width"}) EXPECT_TRUE(texts.contains(right)) << right;
    EXPECT_EQ(tr("ص"), "ص");  // the Arabic interface is unchanged
}

// A picture for a reviewer (only with TESVAR_SHOT_DIR set): the section of a seeded book with its code, in
// Arabic and in English.
TEST_F(PrePrintedSectionTest, Shot) {
    const QString folder = qEnvironmentVariable("TESVAR_SHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "TESVAR_SHOT_DIR not set";
    t.setOption("pre_printed", true);
    t.setOption("ovl_qr", true);
    seedOverlayPositions(t);
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        PrePrintedSection s(t);
        s.resize(380, s.sizeHint().height());
        s.show();
        QApplication::processEvents();
        s.grab().save(folder + "/pre-printed-section-" + language + ".png");
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

// The section's files, messages and calibration print through the hooks the templates manager fills: the
// workbook goes out under the typed name and comes back all or nothing, the book image refuses without a
// database, and nothing is touched once the section is gone.
class PrePrintedHooksTest : public PrePrintedSectionTest {
protected:
    PrePrintedSectionHooks recording() {
        PrePrintedSectionHooks h;
        h.toast = [this](QWidget*, const std::string& text, bool error) { toasts.push_back({text, error}); };
        h.showImportErrors = [this](QWidget*, const std::vector<std::string>& e) { importErrors = e; };
        return h;
    }
    std::vector<std::pair<std::string, bool>> toasts;
    std::vector<std::string> importErrors;
    testing::TempFolder folder;
};

TEST_F(PrePrintedHooksTest, TheWorkbookGoesOutUnderTheTypedNameAndComesBackAllOrNothing) {
    t.setOption("pre_printed", true);
    seedOverlayPositions(t);
    PrePrintedSectionHooks h = recording();
    std::string suggested;
    const std::string chosen = folder.file("book");
    h.templateName = [] { return std::string("فاتورة 1/2"); };  // the name being typed, not yet saved
    h.chooseWorkbookSavePath = [&](QWidget*, const std::string& s) {
        suggested = s;
        return std::optional<std::string>(chosen);
    };
    PrePrintedSection s(t, h);
    s.show();
    s.exportPositions();
    EXPECT_TRUE(suggested.ends_with("مواضع-فاتورة 1 2.xlsx")) << suggested;
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0], std::make_pair("صُدِّرت مواضع الدفتر: " + chosen + ".xlsx", false));
    EXPECT_TRUE(std::filesystem::exists(chosen + ".xlsx"));

    // Imported into another template: its positions change and its rows show them.
    PrintTemplate other = makePrintTemplate("b", "invoice", PaperSize::custom);
    other.setOption("paper_w_mm", 241);
    other.setOption("paper_h_mm", 140);
    other.setOption("pre_printed", true);
    other.setOption("ovl_x_doc_no", 12);
    int changes = 0;
    PrePrintedSectionHooks h2 = recording();
    h2.chooseWorkbookToImport = [&](QWidget*) { return std::optional<std::string>(chosen + ".xlsx"); };
    PrePrintedSection s2(other, h2);
    s2.changed = [&] { ++changes; };
    s2.show();
    EXPECT_EQ(textOf(s2.boxesFor("ovl_x_doc_no")[0]), "12");
    toasts.clear();
    s2.importPositions();
    EXPECT_DOUBLE_EQ(other.getOptionNumber("ovl_x_doc_no"), 150);
    EXPECT_EQ(textOf(s2.boxesFor("ovl_x_doc_no")[0]), "150");
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_TRUE(toasts[0].first.starts_with("استُورد ")) << toasts[0].first;
    EXPECT_FALSE(toasts[0].second);
    EXPECT_TRUE(importErrors.empty());

    // A file that is no workbook: its one error in the errors dialog, the template as it was.
    const std::string junk = folder.file("junk.xlsx");
    {
        std::ofstream out(junk);
        out << "not a zip";
    }
    other.setOption("ovl_x_doc_no", 33);
    const std::string before = other.options.dump();
    h2.chooseWorkbookToImport = [&](QWidget*) { return std::optional<std::string>(junk); };
    PrePrintedSection s3(other, h2);
    toasts.clear();
    s3.importPositions();
    EXPECT_EQ(importErrors, std::vector<std::string>{"الملفّ ليس ملفّ إكسل (xlsx) يُقرأ"});
    EXPECT_EQ(other.options.dump(), before);
    EXPECT_TRUE(toasts.empty());

    // Cancelled dialogs do nothing at all.
    h2.chooseWorkbookToImport = [](QWidget*) { return std::optional<std::string>(); };
    PrePrintedSection s4(other, h2);
    s4.importPositions();
    EXPECT_TRUE(toasts.empty());
}

TEST_F(PrePrintedHooksTest, ABookImageWithoutADatabaseIsRefusedAndNothingChanges) {
    t.setOption("pre_printed", true);
    t.setOption("ovl_bg_path", "bg_old.png");
    const std::string picture = folder.file("scan.png");
    QImage scan(40, 20, QImage::Format_RGB32);
    scan.fill(Qt::white);
    ASSERT_TRUE(scan.save(QString::fromStdString(picture)));
    PrePrintedSectionHooks h = recording();  // no gateway
    h.chooseBookImageFile = [&](QWidget*) { return std::optional<std::string>(picture); };
    PrePrintedSection s(t, h);
    s.show();
    s.chooseBookImage();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0], std::make_pair(std::string("تعذّر حفظ الصورة: لا يوجد اتصال بقاعدة البيانات"), true));
    EXPECT_EQ(t.getOptionText("ovl_bg_path"), "bg_old.png");
}

TEST_F(PrePrintedHooksTest, ASectionGoneWhileItsDialogWasOpenTouchesNothing) {
    t.setOption("pre_printed", true);
    t.setOption("ovl_x_doc_no", 44);
    PrePrintedSectionHooks h = recording();
    auto s = std::make_unique<PrePrintedSection>(t, h);
    const std::string workbook = folder.file("w.xlsx");
    {
        std::ofstream out(workbook, std::ios::binary);
        out << buildPositionsWorkbook(makePrintTemplate("x", "invoice", PaperSize::custom));
    }
    PrePrintedSectionHooks closing = recording();
    closing.chooseWorkbookToImport = [&](QWidget*) {
        s.reset();  // the manager closed while the file dialog was open
        return std::optional<std::string>(workbook);
    };
    s = std::make_unique<PrePrintedSection>(t, closing);
    PrePrintedSection* raw = s.get();
    raw->importPositions();
    EXPECT_FALSE(s);
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_x_doc_no"), 44);
    EXPECT_TRUE(toasts.empty());
}

// The printed calibration sheet: the grid preview comes on first, and the page is exactly the paper.
TEST_F(PrePrintedHooksTest, TheCalibrationSheetIsOnePageOfThePaper) {
    t.setOption("pre_printed", true);
    t.setOption("dot_matrix", true);
    struct Captured : PrintOutputs {
        std::vector<std::pair<QByteArray, std::string>> printed;
        bool printPdf(QWidget*, const QByteArray& pdf, const std::string& job) override {
            printed.push_back({pdf, job});
            return true;
        }
        bool whatsappOn() const override { return false; }
        std::optional<std::vector<std::string>> askWhatsAppRecipients(QWidget*, const std::string&, const std::string&) override {
            return std::nullopt;
        }
        int sendPdfReportByWhatsApp(const QByteArray&, const std::string&, const std::string&,
                                    const std::vector<std::string>&) override {
            return 0;
        }
        std::optional<std::string> askSavePath(QWidget*, const std::string&) override { return std::nullopt; }
    };
    auto outputs = std::make_shared<Captured>();
    setPrintOutputs(outputs);
    int changes = 0;
    PrePrintedSection s(t, recording());
    s.changed = [&] { ++changes; };
    s.show();
    EXPECT_FALSE(s.showGrid);
    s.printCalibrationSheet();
    EXPECT_TRUE(s.showGrid);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(outputs->printed.size(), 1u);
    EXPECT_EQ(outputs->printed[0].second, "Document");
    const std::string path = testing::writePdf(folder, outputs->printed[0].first);
    const auto sizes = testing::pdfPageSizes(path);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].width, 683.1496, 0.01);
    EXPECT_NEAR(sizes[0].height, 396.8504, 0.01);
    setPrintOutputs(nullptr);
}

}  // namespace
}  // namespace tesvar
