/*
 * Drives the line edit and tailor fabric dialogs as a cashier would, with clicks, keys and input
 * method events, then checks the shown texts and the values handed back. Lambdas stand in for the
 * barcode, movement and fabric operations and record what they were asked. Widgets are found by
 * object name, so renaming one in a dialog breaks its test here. The tests need a running
 * QApplication, and those that do not set a language expect Arabic, which Language puts back when
 * it ends.
 */
#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/text/translation.h"
#include "pos/checkout/screens/line_edit_dialog.h"
#include "pos/checkout/screens/tailor_fabric_dialog.h"

namespace tesvar {
namespace {

// Labels come first, then buttons. isVisibleTo(w) asks whether a child would show if w were shown,
// so this also works on a dialog that was never opened.
QStringList visibleTexts(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w)) out << l->text();
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(w)) out << b->text();
    return out;
}

// The interface language for one test; Arabic again afterwards.
struct Language {
    explicit Language(const std::string& lang) {
        setUiLanguage(lang);
        QApplication::setLayoutDirection(lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    }
    // Runs even when a failed ASSERT leaves the test early, so the next test still starts in
    // Arabic. Declare it before the dialog: the dialog is then destroyed first, with its language
    // still set.
    ~Language() {
        setUiLanguage("ar");
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
};

// Two garments at 100 before 15% tax, each taking 4 metres of fabric 50. The expected figures in
// the tests below are worked out from these numbers.
DocumentLine garmentLine() {
    DocumentLine l;
    l.item_id = 7;
    l.item_code = "G1";
    l.item_name = "ثوب رجالي";
    l.unit_name = "قطعة";
    l.qty = 2;
    l.price = 100;
    l.tax_rate = 15;
    l.consume_item_id = 50;
    l.consume_qty = 4;
    return l;
}

// Matches garmentLine(): the same item 7, the same fabric 50 and 4 metres. The balances 8 and 4
// add up to the stock of 12, and warehouse 2 is the one expected to be marked, so change these
// values together.
LineEditInput garmentInput() {
    LineEditInput in;
    Item item;
    item.id = 7;
    item.code = "G1";
    item.name = "ثوب رجالي";
    item.barcode1 = "6281";
    item.avg_cost = 40;
    item.shelf = "A3";
    in.item = item;
    in.stock = 12;
    in.fabric = LineFabric{50, "قطن ياباني", "", 4};
    in.balances = std::vector<WarehouseBalance>{{1, "الرئيسي", 8}, {2, "الفرع", 4}};
    in.warehouseId = 2;
    return in;
}

TEST(LineEditDialog, TheFieldsEditTheFormAndSaveWritesTheLineInArabicAndEnglish) {
    for (const std::string lang : {"ar", "en"}) {
        SCOPED_TRACE(lang);
        Language language(lang);
        DocumentLine line = garmentLine();
        std::vector<std::string> barcodes;
        LineEditInput in = garmentInput();
        // An empty optional means the barcode was accepted; a text would be the reason for
        // refusing it.
        in.barcodeChange = [&](int, const std::string& b) {
            barcodes.push_back(b);
            return std::optional<std::string>();
        };
        std::vector<std::int64_t> moves;
        LineEditActions actions;
        actions.showItemMovement = [&](std::int64_t id) { moves.push_back(id); };
        LineEditDialog dialog(line, in, QColor("#1D5FA8"), actions);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

        const QStringList texts = visibleTexts(&dialog);
        if (lang == "ar") {
            EXPECT_TRUE(texts.contains("سعر الوحدة (شامل الضريبة)"));
            EXPECT_TRUE(texts.contains("القماش: قطن ياباني"));
            EXPECT_TRUE(texts.contains("حفظ"));
        } else {
            EXPECT_TRUE(texts.contains("Unit price (including tax)")) << texts.join(" | ").toStdString();
            // Only the caption is translated. The fabric's name is data and stays Arabic in the
            // English dialog, as does the unit in the balance total below.
            EXPECT_TRUE(texts.contains("Fabric: قطن ياباني"));
            EXPECT_TRUE(texts.contains("Save"));
            EXPECT_TRUE(texts.contains("Tax-exempt on this invoice"));
        }
        // The balance per warehouse, the grid's warehouse marked.
        EXPECT_EQ(dialog.findChild<QLabel*>("line-edit-balance-total")->text(),
                  lang == "ar" ? "الإجمالي: 12 قطعة" : "Total: 12 قطعة");
        EXPECT_EQ(dialog.findChild<QLabel*>("line-edit-balance-marked")->text(), "الفرع");
        // The metres of the whole line: 4 per garment on 2 garments.
        EXPECT_EQ(dialog.field("line-edit-fabric-metres")->text(), "8");
        // The chip holds metres per garment while the field holds the whole line: 3.5 on 2
        // garments shows 7.
        QTest::mouseClick(dialog.findChild<QPushButton*>("line-edit-chip-3.5"), Qt::LeftButton);
        EXPECT_EQ(dialog.field("line-edit-fabric-metres")->text(), "7");

        QLineEdit* withTax = dialog.field("line-edit-price-tax");
        withTax->selectAll();
        // Typing with tax recalculates the price before tax: 1500 / 1.15 = 1304.34782…, shown with
        // four decimals and a thousands separator.
        QTest::keyClicks(withTax, "1,500.00");
        EXPECT_EQ(dialog.field("line-edit-price")->text(), "1,304.3478");
        // The key goes to the dialog and not to a field; it must report the line's item, 7.
        QTest::keyClick(&dialog, Qt::Key_E, Qt::ControlModifier);
        EXPECT_EQ(moves, std::vector<std::int64_t>{7});

        QLineEdit* barcode = dialog.field("line-edit-barcode");
        ASSERT_TRUE(barcode);
        barcode->selectAll();
        // Differs from the item's 6281, so saving has to call barcodeChange exactly once.
        QTest::keyClicks(barcode, "6289");
        QTest::keyClicks(dialog.noteField(), "IMEI 3567");
        QTest::mouseClick(dialog.findChild<QPushButton*>("line-edit-save"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(barcodes, std::vector<std::string>{"6289"});
        // The stored price is the four-decimal figure the field shows, not the unrounded quotient
        // of 1500 / 1.15.
        EXPECT_DOUBLE_EQ(line.price, 1304.3478);
        // Back to metres per garment: the 7 in the field over 2 garments.
        EXPECT_DOUBLE_EQ(*line.consume_qty, 3.5);
        EXPECT_EQ(line.note, "IMEI 3567");
    }
}

TEST(LineEditDialog, ARefusedBarcodeKeepsTheDialogOpenAndTheLineAsItWas) {
    DocumentLine line = garmentLine();
    LineEditInput in = garmentInput();
    in.barcodeChange = [](int, const std::string&) { return std::optional<std::string>("وحدة غير معروفة"); };
    LineEditDialog dialog(line, in, QColor("#1D5FA8"));
    dialog.show();
    dialog.field("line-edit-barcode")->setText("1");
    // setText() does not emit textEdited, so the form is given the barcode directly as well.
    dialog.form().barcodeText = "1";
    dialog.form().typePrice("5");
    EXPECT_FALSE(dialog.save());
    EXPECT_TRUE(dialog.isVisible());
    // The typed 5 must not reach the line, because the barcode was refused before anything was
    // written.
    EXPECT_EQ(line.price, 100);
    // Without a barcode operation or a loaded item the field is not there, nor the balances.
    LineEditDialog plain(line, LineEditInput{}, QColor("#1D5FA8"));
    EXPECT_FALSE(plain.field("line-edit-barcode"));
    EXPECT_FALSE(plain.itemCardBox());
    EXPECT_FALSE(plain.findChild<QWidget*>("line-edit-balances"));
    LineEditInput none;
    // An empty list is not the same as no list: the balances part is there, but it shows a notice
    // in place of the total.
    none.balances = std::vector<WarehouseBalance>{};
    LineEditDialog empty(line, none, QColor("#1D5FA8"));
    EXPECT_FALSE(empty.findChild<QLabel*>("line-edit-balance-total"));
    EXPECT_TRUE(visibleTexts(&empty).contains("لا مستودعات"));
}

TEST(LineEditDialog, TheFabricChangeTakesTheChosenFabricAndItsMetres) {
    DocumentLine line = garmentLine();
    line.qty = 3;
    std::optional<std::int64_t> asked;
    double askedMetres = 0, askedGarments = 0;
    LineEditActions actions;
    actions.changeFabric = [&](std::optional<std::int64_t> current, double metres, double garments) {
        asked = current;
        askedMetres = metres;
        askedGarments = garments;
        // The metres per garment come from the second value of the pair, 4, and not from the 0
        // inside LineFabric.
        return std::optional<std::pair<LineFabric, double>>({LineFabric{60, "كتان", "ياردة", 0}, 4});
    };
    LineEditDialog dialog(line, garmentInput(), QColor("#1D5FA8"), actions);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>("line-edit-fabric-change"), Qt::LeftButton);
    EXPECT_EQ(asked, 50);
    // The action receives metres per garment, not the 12 of the whole line, with the number of
    // garments beside it.
    EXPECT_DOUBLE_EQ(askedMetres, 4);
    EXPECT_DOUBLE_EQ(askedGarments, 3);
    // 4 metres on 3 garments. Saving divides the 12 by 3 again and stores 4.
    EXPECT_EQ(dialog.field("line-edit-fabric-metres")->text(), "12");
    EXPECT_EQ(dialog.findChild<QLabel*>("line-edit-fabric-name")->text(), "القماش: كتان");
    EXPECT_TRUE(dialog.save());
    EXPECT_EQ(line.consume_item_id, 60);
    EXPECT_DOUBLE_EQ(*line.consume_qty, 4);
}

TEST(TailorFabricDialog, ChipsMetresWarningAndConfirmInArabicAndEnglish) {
    for (const std::string lang : {"ar", "en"}) {
        SCOPED_TRACE(lang);
        Language language(lang);
        std::vector<std::vector<std::int64_t>> loads;
        TailorFabricSources sources;
        // Records each list of ids asked for. Fabric 60 is returned only when its id is in the
        // list, so its chip can appear only if the dialog reads the rows again with it.
        sources.loadRows = [&](const std::vector<std::int64_t>& ids) {
            loads.push_back(ids);
            std::vector<FabricOption> rows{{10, 50, "قطن", ""}};
            if (std::find(ids.begin(), ids.end(), 60) != ids.end()) rows.push_back({30, 60, "كتان", "ياردة"});
            return rows;
        };
        sources.pickOther = [](QWidget*) { return std::optional<std::int64_t>(60); };
        // 3 garments of 4 metres need 12 while 10 are available, so the shortage shows from the
        // start. The fabric's unit is blank, and the texts fall back to the metre.
        TailorFabricDialog dialog("ثوب", 50, 4, 3, QColor("#1D5FA8"), sources);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* whole = dialog.findChild<QLabel*>("tailor-fabric-whole-line");
        auto* shortage = dialog.findChild<QLabel*>("tailor-fabric-shortage");
        if (lang == "ar") {
            EXPECT_EQ(whole->text(), "للسطر كلِّه (3): 12 متر");
            EXPECT_EQ(shortage->text(), "المتاح من «قطن» 10 متر");
            EXPECT_TRUE(visibleTexts(&dialog).contains("تمّ"));
        } else {
            EXPECT_EQ(whole->text(), "For the whole line (3): 12 Metre");
            EXPECT_EQ(shortage->text(), "Available of “قطن”: 10 Metre");
            EXPECT_TRUE(visibleTexts(&dialog).contains("Done"));
            EXPECT_TRUE(visibleTexts(&dialog).contains("Metres per garment"));
        }
        EXPECT_TRUE(shortage->isVisibleTo(&dialog));

        // Another fabric: selected, kept among the chips, the rows read again with it.
        QTest::mouseClick(dialog.findChild<QPushButton*>("tailor-fabric-other"), Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_EQ(loads.size(), 2u);
        EXPECT_EQ(loads.back(), (std::vector<std::int64_t>{50, 60}));
        ASSERT_TRUE(dialog.findChild<QPushButton*>("tailor-fabric-60"));
        EXPECT_TRUE(dialog.findChild<QPushButton*>("tailor-fabric-60")->isChecked());
        // Fabric 60 has 30 available, enough for the 12 still needed.
        EXPECT_FALSE(shortage->isVisibleTo(&dialog));

        // "3", the Arabic decimal separator and "5", then Enter.
        QLineEdit* metres = dialog.metresField();
        // The committed text replaces the selection; without it the new digits would join the old
        // 4.
        metres->selectAll();
        QInputMethodEvent arabic;  // as an Arabic keyboard commits the separator
        arabic.setCommitString(QString::fromUtf8("3٫5"));
        QCoreApplication::sendEvent(metres, &arabic);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.findChild<QPushButton*>("tailor-metres-3.5")->isChecked());
        QTest::keyClick(metres, Qt::Key_Return);
        ASSERT_TRUE(dialog.result());
        EXPECT_EQ(dialog.result()->first, 60);
        EXPECT_DOUBLE_EQ(dialog.result()->second, 3.5);
        // The dialog's own result(), the fabric and its metres, hides the one of QDialog, so the
        // exit code needs the qualified call.
        EXPECT_EQ(dialog.QDialog::result(), QDialog::Accepted);
    }
}

TEST(TailorFabricDialog, WithoutMetresItStaysOpenAndTheCustomersFabricGivesZero) {
    TailorFabricDialog dialog("ثوب", 50, 4, 1, QColor("#1D5FA8"), {});
    dialog.show();
    dialog.metresField()->clear();
    // A lone minus is no number, so confirm() has to show the error and leave the result empty.
    QTest::keyClicks(dialog.metresField(), "-");
    dialog.confirm();
    EXPECT_FALSE(dialog.result());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.findChild<QLabel*>("tailor-fabric-error")->text(), "اكتب أمتار الثوب");
    QTest::mouseClick(dialog.findChild<QPushButton*>("tailor-metres-customer"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.metresField()->text(), "0");
    dialog.confirm();
    ASSERT_TRUE(dialog.result());
    // Zero metres is a valid answer here, unlike an empty field: it stands for cloth the customer
    // brings.
    EXPECT_EQ(dialog.result()->second, 0);
    EXPECT_FALSE(dialog.findChild<QPushButton*>("tailor-fabric-other"));  // no search offered
}

// Screenshots of the two dialogs, Arabic and English (when TESVAR_SHOTS_DIR is set).
TEST(LineDialogs, Screenshots) {
    const char* dir = std::getenv("TESVAR_SHOTS_DIR");
    // GTEST_SKIP() returns from the test, so dir is not null below.
    if (!dir) GTEST_SKIP();
    for (const std::string lang : {"ar", "en"}) {
        Language language(lang);
        DocumentLine line = garmentLine();
        LineEditInput in = garmentInput();
        // These callbacks do nothing, but they have to be set for the parts of the dialog that
        // depend on them to be in the picture.
        in.barcodeChange = [](int, const std::string&) { return std::optional<std::string>(); };
        in.itemCardSave = [](const DocumentLine&) { return std::optional<std::string>(); };
        LineEditActions actions;
        actions.showItemMovement = [](std::int64_t) {};
        actions.changeFabric = [](std::optional<std::int64_t>, double, double) { return std::optional<std::pair<LineFabric, double>>(); };
        LineEditDialog edit(line, in, QColor("#1D5FA8"), actions);
        edit.resize(560, 900);
        edit.show();
        QCoreApplication::processEvents();
        edit.grab().save(QString::fromStdString(std::string(dir) + "/checkout-ui-line-edit-" + lang + ".png"));
        TailorFabricSources sources;
        sources.loadRows = [](const std::vector<std::int64_t>&) {
            return std::vector<FabricOption>{{10, 50, "قطن ياباني", "متر"}, {35.5, 51, "كتان", "متر"}};
        };
        sources.pickOther = [](QWidget*) { return std::optional<std::int64_t>(); };
        // 12 metres needed against 10 available, so the picture includes the shortage warning.
        TailorFabricDialog fabric("ثوب رجالي", 50, 4, 3, QColor("#1D5FA8"), sources);
        fabric.resize(520, 480);
        fabric.show();
        QCoreApplication::processEvents();
        fabric.grab().save(QString::fromStdString(std::string(dir) + "/checkout-ui-fabric-" + lang + ".png"));
    }
}

}  // namespace
}  // namespace tesvar
