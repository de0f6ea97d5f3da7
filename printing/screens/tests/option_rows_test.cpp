// The option rows of the template editors: what a number box reads and shows, that it never stores a 0 for an
// empty or half-typed text, that a box with the focus keeps what is typed while the other boxes of its option
// follow, the stepper's bounds, and switches that report after their form is gone.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

#include "core/text/translation.h"
#include "printing/screens/option_rows.h"

namespace tesvar {
namespace {

TEST(OptionRowTexts, NumbersReadAndShownAsTheBoxesDo) {
    struct Read {
        const char* text;
        std::optional<double> value;
    };
    const Read reads[] = {
        {"", std::nullopt},     {"-", std::nullopt},      {".", std::nullopt},   {"-.", std::nullopt},
        {"1.2.3", std::nullopt}, {"nan", std::nullopt},   {"inf", std::nullopt}, {"1e3", std::nullopt},
        {"+1", std::nullopt},    {"2.", 2.0},             {".5", 0.5},           {"-2", -2.0},
        {"52.5", 52.5},          {"1,234.5", 1234.5},     {" 12 ", 12.0},        {"0", 0.0},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.text);
        const std::optional<double> got = typedOptionNumber(r.text);
        ASSERT_EQ(got.has_value(), r.value.has_value());
        if (got) EXPECT_DOUBLE_EQ(*got, *r.value);
    }
    const std::pair<double, const char*> shown[] = {
        {66, "66"}, {1.05, "1.05"}, {3.2, "3.2"}, {-0.5, "-0.5"}, {0, "0"}, {2.0000000001, "2"}, {NAN, "0"}, {1e20, "1e+20"},
    };
    for (const auto& [value, text] : shown) EXPECT_EQ(optionNumberText(value), text) << value;
}

class OptionRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUiLanguage("ar");
        t = makePrintTemplate("a4", "invoice", PaperSize::a4);
        rows = std::make_unique<OptionRows>(t);
        rows->changed = [this] { ++changes; };
    }
    static std::string textOf(const QLineEdit* box) { return box->text().toStdString(); }
    void showActive(QWidget& w) {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    PrintTemplate t;
    std::unique_ptr<OptionRows> rows;
    int changes = 0;
};

TEST_F(OptionRowsTest, ANumberRowShowsWhatPrintingUsesAndStoresOnlyNumbers) {
    t.setOption("font_scale", 1.05);
    QWidget form;
    auto* lay = new QVBoxLayout(&form);
    LabeledField* scale = optionNumberRow(*rows, "font_scale", "حجم الخط");
    LabeledField* absent = optionNumberRow(*rows, "ovl_font_mm", "ارتفاع الحرف (مم)", {.fallback = 3.2});
    LabeledField* zero = optionNumberRow(*rows, "no_such_key", "مفتاح");
    lay->addWidget(scale);
    lay->addWidget(absent);
    lay->addWidget(zero);
    EXPECT_EQ(scale->label()->width(), kOptionCaptionWidth);
    EXPECT_EQ(scale->label()->text().toStdString(), "حجم الخط");
    EXPECT_EQ(textOf(rows->boxesFor("font_scale")[0]), "1.05");
    EXPECT_EQ(textOf(rows->boxesFor("ovl_font_mm")[0]), "3.2");  // the default, nothing stored
    EXPECT_FALSE(t.hasOption("ovl_font_mm"));
    EXPECT_EQ(textOf(rows->boxesFor("no_such_key")[0]), "0");
    showActive(form);

    OptionNumberBox* box = rows->boxesFor("font_scale")[0];
    EXPECT_TRUE(box->isNumeric());
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);  // empty: the option keeps 1.05, never 0
    EXPECT_EQ(textOf(box), "");
    EXPECT_DOUBLE_EQ(t.getOptionNumber("font_scale"), 1.05);
    EXPECT_EQ(changes, 0);
    QTest::keyClicks(box, "-");  // a lone sign stores nothing either
    EXPECT_DOUBLE_EQ(t.getOptionNumber("font_scale"), 1.05);
    QTest::keyClicks(box, "5");
    EXPECT_DOUBLE_EQ(t.getOptionNumber("font_scale"), -5);
    EXPECT_EQ(changes, 1);
    box->selectAll();
    QTest::keyClicks(box, "52.");  // stored as 52, the box keeps the point for the next digit
    EXPECT_EQ(textOf(box), "52.");
    QTest::keyClicks(box, "5");
    EXPECT_DOUBLE_EQ(t.getOptionNumber("font_scale"), 52.5);
    EXPECT_EQ(textOf(box), "52.5");

    // Leaving a box that holds no number shows the stored value again.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    rows->boxesFor("ovl_font_mm")[0]->setFocus();
    EXPECT_EQ(textOf(box), "52.5");
}

TEST_F(OptionRowsTest, AFocusedBoxIsNeverRewrittenAndTheOtherBoxesFollow) {
    QWidget form;
    auto* lay = new QVBoxLayout(&form);
    lay->addWidget(optionNumberRow(*rows, "ovl_qr_mm", "ضلع الرمز (مم)", {.fallback = 22, .boxWidth = 74}));
    lay->addWidget(optionNumberRow(*rows, "ovl_qr_mm", "عرض", {.fallback = 22}));
    showActive(form);
    const auto boxes = rows->boxesFor("ovl_qr_mm");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->width(), 74);
    boxes[0]->setFocus();
    boxes[0]->selectAll();
    QTest::keyClicks(boxes[0], "30.");
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_qr_mm"), 30);
    EXPECT_EQ(textOf(boxes[1]), "30");   // the other box follows at once
    EXPECT_EQ(textOf(boxes[0]), "30.");  // the typing box keeps its text

    t.setOption("ovl_qr_mm", 41);  // changed behind the rows' back (an import, the designer)
    rows->syncRows();
    EXPECT_EQ(textOf(boxes[0]), "30.");  // focused: left alone
    EXPECT_EQ(textOf(boxes[1]), "41");
    boxes[1]->setFocus();  // the first box leaves the focus and shows the stored value
    EXPECT_EQ(textOf(boxes[0]), "41");

}

TEST_F(OptionRowsTest, TheStepperStaysWithinItsBoundsAndTypedValuesAreNotClamped) {
    QWidget form;
    auto* lay = new QVBoxLayout(&form);
    LabeledField* row = optionNumberRow(*rows, "font_scale", "حجم الخط", {.stepper = true, .fallback = 1});
    lay->addWidget(row);
    form.show();
    auto [down, up] = optionStepperButtons(row);
    ASSERT_TRUE(down && up);
    EXPECT_EQ(down->text(), QStringLiteral("−"));
    OptionNumberBox* box = rows->boxesFor("font_scale")[0];
    up->click();
    EXPECT_DOUBLE_EQ(t.getOptionNumber("font_scale"), 1.05);
    EXPECT_EQ(textOf(box), "1.05");
    struct Step {
        double from;
        QToolButton* button;
        double to;
    };
    const Step steps[] = {{1.98, up, 2.0}, {2.0, up, 2.0}, {0.62, down, 0.6}, {0.6, down, 0.6}, {5, down, 2.0},
                          {0.1, up, 0.6}, {1.234, up, 1.28}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.from);
        t.setOption("font_scale", s.from);
        s.button->click();
        EXPECT_DOUBLE_EQ(t.getOptionNumber("font_scale"), s.to);
        EXPECT_EQ(textOf(box), optionNumberText(s.to));
    }
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, "7");  // typed values are stored as typed
    EXPECT_DOUBLE_EQ(t.getOptionNumber("font_scale"), 7);
    EXPECT_EQ(optionStepperButtons(optionNumberRow(*rows, "x", "س")).first, nullptr);
}

TEST_F(OptionRowsTest, ASwitchStoresItsFlagAndReportsOnlyWhileItsFormLives) {
    t.setOption("show_qr", "true");
    std::vector<bool> after;
    QWidget form;
    auto* lay = new QVBoxLayout(&form);
    lay->addWidget(optionSwitchRow(*rows, "show_qr", "رمز QR", {.afterToggle = [&](bool on) { after.push_back(on); }}));
    lay->addWidget(optionSwitchRow(*rows, "pre_printed", "مطبوع"));
    form.show();
    LabeledCheckbox* qr = rows->switchFor("show_qr");
    ASSERT_TRUE(qr);
    EXPECT_TRUE(qr->value());  // "true" as text reads as on
    EXPECT_FALSE(rows->switchFor("pre_printed")->value());
    qr->box()->click();
    QApplication::processEvents();  // the row reports once the click is handled
    EXPECT_FALSE(t.getOptionBool("show_qr"));
    EXPECT_FALSE(qr->value());
    EXPECT_EQ(after, std::vector<bool>{false});
    EXPECT_EQ(changes, 1);

    t.setOption("pre_printed", true);  // changed elsewhere
    rows->syncRows();
    EXPECT_TRUE(rows->switchFor("pre_printed")->value());

    // The form's rows are gone before the click reaches them: nothing is written.
    qr->box()->click();
    rows.reset();
    QApplication::processEvents();
    EXPECT_FALSE(t.getOptionBool("show_qr"));
    EXPECT_EQ(after.size(), 1u);
}

TEST_F(OptionRowsTest, ForgottenRowsNoLongerFollow) {
    QWidget form;
    auto* lay = new QVBoxLayout(&form);
    auto* area = new QWidget;
    auto* inner = new QVBoxLayout(area);
    inner->addWidget(optionNumberRow(*rows, "ovl_row_h", "ارتفاع الصف (مم)", {.fallback = 6}));
    lay->addWidget(area);
    lay->addWidget(optionNumberRow(*rows, "ovl_row_h", "ارتفاع", {.fallback = 6}));
    ASSERT_EQ(rows->boxesFor("ovl_row_h").size(), 2u);
    rows->forgetWithin(area);
    ASSERT_EQ(rows->boxesFor("ovl_row_h").size(), 1u);
    delete area;
    t.setOption("ovl_row_h", 8);
    rows->syncRows();  // no freed box is touched
    EXPECT_EQ(textOf(rows->boxesFor("ovl_row_h")[0]), "8");
}

}  // namespace
}  // namespace tesvar
