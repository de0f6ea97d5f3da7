// The option forms as data: which rows a template shows (one table of the cases that decide it), the block
// order, the number boxes, the stepper, the sliders, the fonts and the scales as printing reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "printing/freeform/free_design.h"
#include "printing/freeform/page_spec.h"
#include "printing/labels/label_options.h"
#include "printing/layout/document_layout.h"
#include "printing/layout/page_geometry.h"
#include "printing/templates_manager/option_form.h"

namespace tesvar {
namespace {

// Matches the whole caption exactly, so any change of wording or punctuation in a form makes the
// expectations that name it fail.
bool shows(const std::vector<OptionRow>& rows, const std::string& caption) {
    return std::any_of(rows.begin(), rows.end(), [&](const OptionRow& r) { return r.caption == caption; });
}
bool showsKind(const std::vector<OptionRow>& rows, OptionRowKind kind) {
    return std::any_of(rows.begin(), rows.end(), [&](const OptionRow& r) { return r.kind == kind; });
}

// A fresh template for each call, so options set in one case cannot leak into another.
PrintTemplate invoice(PaperSize paper = PaperSize::a4) { return makePrintTemplate("ف", "invoice", paper); }

// Each case builds one template and names captions that must appear and captions that must not.
// Rows named in neither list are left unchecked, so a new row does not break the table unless a
// case hides it.
TEST(OptionForm, RowsShowAndHideWithTheOptionsThatGovernThem) {
    const struct Case {
        const char* what;
        std::function<PrintTemplate()> make;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    } cases[] = {
        {"thermal 80 mm",
         [] { return invoice(PaperSize::thermal80); },
         {"أسطر الإيصال", "عرض الطباعة الفعلي", "عبارة الذيل"},
         {"طابعة نقطية (إبرية)", "هيئة البيانات", "خانة البائع بجانب العميل", "موضع الرمز",
          "الورق مطبوع الذيل — تُترك مساحته أسفل كل صفحة", "مساحة الذيل المطبوع (مم)", "مقاس جاهز"}},
        {"A4",
         [] { return invoice(); },
         {"طابعة نقطية (إبرية)", "هيئة البيانات", "خانة البائع بجانب العميل", "موضع الرمز", "الذيل", "عبارة الذيل",
          "الورق مطبوع الذيل — تُترك مساحته أسفل كل صفحة", "اسم الصنف"},
         {"أسطر الإيصال", "عرض الطباعة الفعلي", "مقاس جاهز", "عرض الورقة (مم)", "مدة سريان العرض (يوم)",
          "مساحة الذيل المطبوع (مم)", "مساحة الرأس المطبوع (مم)", "الترويسة يميناً (عربي)"}},
        {"custom paper",
         [] { return invoice(PaperSize::custom); },
         {"مقاس جاهز", "عرض الورقة (مم)", "طول الورقة (مم)"},
         {}},
        {"dot matrix",
         [] {
             // Ticking the option adds an advice row whose whole text is its caption, which is why
             // the expected string is a paragraph.
             PrintTemplate t = invoice();
             t.setOption("dot_matrix", true);
             return t;
         },
         {"الرماديُّ عند النقطيّة نقاطٌ متباعدة: يُبطئ الرأسَ ويستهلك الشريطَ ويخرج باهتاً. فيُحسم كلُّ شيءٍ إلى أسودَ وأبيض — خطوطٌ صريحةٌ ورأسُ جدولٍ بلا ظلّ. وورقُ ٩٫٥ بوصة فيه شريطا التغذية، فاترك هامشاً لا يقلّ عن ١٠ مم."},
         {}},
        {"no printed header",
         [] {
             // With no printed header, the rows that describe it give way to a single height for
             // the space left at the top.
             PrintTemplate t = invoice();
             t.setOption("header_mode", "none");
             return t;
         },
         {"مساحة الرأس المطبوع (مم)"},
         {"اسم المنشأة", "إظهار شعار الفاتورة", "الترويسة يميناً (عربي)"}},
        {"typed header",
         [] {
             PrintTemplate t = invoice();
             t.setOption("header_mode", "text");
             return t;
         },
         {"الترويسة يميناً (عربي)", "الترويسة يساراً (English)", "اسم المنشأة"},
         {"مساحة الرأس المطبوع (مم)"}},
        {"no footer on A4",
         [] {
             // Choosing no footer already asks for the reserved space, so the separate tick for
             // footer-printed paper disappears along with the footer phrase.
             PrintTemplate t = invoice();
             t.setOption("footer_mode", "none");
             return t;
         },
         {"مساحة الذيل المطبوع (مم)"},
         {"عبارة الذيل", "الورق مطبوع الذيل — تُترك مساحته أسفل كل صفحة"}},
        {"printed footer ticked",
         [] {
             // The other way to reach the reserved height: here the footer phrase stays, because
             // the template still prints a footer of its own.
             PrintTemplate t = invoice();
             t.setOption("letterhead_footer", true);
             return t;
         },
         {"مساحة الذيل المطبوع (مم)", "عبارة الذيل"},
         {}},
        {"meta in columns",
         [] {
             // The seller box beside the customer goes when the document data is laid out in
             // columns, while the choice of style stays so the user can switch back.
             PrintTemplate t = invoice();
             t.setOption("meta_style", "columns");
             return t;
         },
         {"هيئة البيانات"},
         {"خانة البائع بجانب العميل"}},
        {"line number column off",
         [] {
             // Checks only that the name column survives. The width row of the hidden column is
             // looked up by key further down.
             PrintTemplate t = invoice();
             t.setOption("show_line_no", false);
             t.setOption("col_w_no", 2);
             return t;
         },
         {"اسم الصنف"},
         {}},
        {"quote",
         [] { return makePrintTemplate("ع", "quote", PaperSize::a4); },
         {"مدة سريان العرض (يوم)"},
         {}},
        {"free design",
         [] {
             // A free design replaces the ordinary header and table options, but the font row
             // stays because the template's font still applies.
             PrintTemplate t = invoice();
             t.setOption("free_design", true);
             return t;
         },
         {"افتح المصمّم الحرّ", "خياراتُ الترويسة والجدول والكتل لا تُطبع مع التصميم الحرّ — المقاسُ وخطُّ القالب يبقيان.",
          "الخط"},
         {"مصدر الترويسة", "نمط الحدود"}},
        {"pre-printed",
         [] {
             // The design part is offered but its open button is not, since free_design itself is
             // still off in this case.
             PrintTemplate t = invoice();
             t.setOption("pre_printed", true);
             return t;
         },
         {"التصميم الحرّ", "صمّم الورقة بيدك — مربّعاتٌ وخطوطٌ وحقولٌ بمواضعها وخطوط كتابتها"},
         {"مصدر الترويسة", "افتح المصمّم الحرّ"}},
    };
    for (const Case& c : cases) {
        const PrintTemplate t = c.make();
        const auto rows = templateOptionRows(t);
        // The case and the caption are added to the message, because one loop checks them all and
        // the failing line alone would not say which was wrong.
        for (const std::string& caption : c.shown) EXPECT_TRUE(shows(rows, caption)) << c.what << ": " << caption;
        for (const std::string& caption : c.hidden) EXPECT_FALSE(shows(rows, caption)) << c.what << ": " << caption;
    }

    // The footer choice is page paper only (its caption is also the section's heading).
    const auto receipt = templateOptionRows(invoice(PaperSize::thermal80));
    EXPECT_FALSE(std::any_of(receipt.begin(), receipt.end(), [](const OptionRow& r) { return r.key == "footer_mode"; }));
    const auto a4 = templateOptionRows(invoice());
    EXPECT_TRUE(std::any_of(a4.begin(), a4.end(), [](const OptionRow& r) { return r.key == "footer_mode"; }));

    // The width row of a hidden column goes, its stored value stays; the name column always has one.
    PrintTemplate off = invoice();
    off.setOption("show_line_no", false);
    off.setOption("col_w_no", 2);
    const auto rows = templateOptionRows(off);
    // Counted by key: the row must be gone from the form while the next check finds the stored 2
    // unchanged, so showing the column again restores its width.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const OptionRow& r) { return r.key == "col_w_no"; }), 0);
    EXPECT_EQ(off.getOptionNumber("col_w_no"), 2);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const OptionRow& r) { return r.key == "col_w_name"; }));

    // Free design hides the pre-printed part; pre-printed keeps the free-design part.
    PrintTemplate free = invoice();
    free.setOption("free_design", true);
    EXPECT_FALSE(showsKind(templateOptionRows(free), OptionRowKind::prePrintedSection));
    PrintTemplate pre = invoice();
    pre.setOption("pre_printed", true);
    EXPECT_TRUE(showsKind(templateOptionRows(pre), OptionRowKind::prePrintedSection));
    EXPECT_TRUE(showsKind(templateOptionRows(pre), OptionRowKind::freeDesignSwitch));
}

// Starts from an ordinary label to prove that the barcode and font size rows exist, then switches
// free design on and compares the complete list, so both the order and any extra row matter.
TEST(OptionForm, ALabelWithFreeDesignShowsOnlyNameDefaultSizeAndTheDesignPart) {
    PrintTemplate label = makePrintTemplate("م", "label", PaperSize::label);
    EXPECT_TRUE(shows(labelTemplateRows(label), "نوع الباركود"));
    EXPECT_TRUE(shows(labelTemplateRows(label), "حجم الخط (نسبة)"));
    label.setOption("free_design", true);
    std::vector<std::string> captions;
    // Gap rows are only spacing, so they are left out and can move without breaking the
    // comparison.
    for (const OptionRow& r : labelTemplateRows(label))
        if (r.kind != OptionRowKind::gap) captions.push_back(r.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{
                            "اسم القالب", "القالب الافتراضي للملصقات", "المقاس", "العرض (مم)", "الارتفاع (مم)",
                            "عدد الملصقات في الصف", "التصميم الحرّ",
                            "صمّم الورقة بيدك — مربّعاتٌ وخطوطٌ وحقولٌ بمواضعها وخطوط كتابتها", "افتح المصمّم الحرّ",
                            "خياراتُ الترويسة والجدول والكتل لا تُطبع مع التصميم الحرّ — المقاسُ وخطُّ القالب يبقيان."}));
}

TEST(OptionForm, TheFreeDesignPartSaysWhenADesignIsTooWideOrCannotBeRead) {
    PrintTemplate t = invoice(PaperSize::thermal80);
    t.setOption("free_design", true);
    // The box is 120 wide: too much for the 80 mm roll, yet well inside the 210 mm of A4, so the
    // same design gives both answers.
    FreeDesign wide = initFreeDesign({initDesignElement(FreeKind::box, 120, 10)});
    t.setOption("free_layout", freeDesignToJson(wide));
    EXPECT_TRUE(isFreeDesignTooWide(t));
    EXPECT_TRUE(shows(freeDesignRows(t), "التصميمُ أعرضُ من هذه الورقة — افتح المصمّم واختر «تصميم جاهز لهذا المقاس»."));
    // Only the paper changes and the stored design stays, which shows that the width is judged
    // against the current paper each time.
    t.paper = PaperSize::a4;
    EXPECT_FALSE(isFreeDesignTooWide(t));
    // Text that cannot be parsed must give a message row in the form instead of an exception that
    // would take the whole form down.
    t.setOption("free_layout", "{not json");
    EXPECT_TRUE(shows(freeDesignRows(t), std::string(kDamagedFreeDesignMessage)));
}

TEST(OptionForm, MovingABlockExchangesItWithItsNeighbour) {
    PrintTemplate t = invoice();
    const std::vector<std::string> order = parseBlockOrder(t.getOptionText("block_order"));
    // An assertion that stops the test, because the last position used below, 11, is only the end
    // of the list when there are twelve blocks.
    ASSERT_EQ(order.size(), 12u);
    // The ends do not wrap around: the first block cannot go up and the last cannot go down, and
    // the false result tells the caller that nothing moved.
    EXPECT_FALSE(moveBlock(t, 0, -1));
    EXPECT_FALSE(moveBlock(t, 11, +1));
    ASSERT_TRUE(moveBlock(t, 0, +1));
    std::vector<std::string> expected = order;
    std::swap(expected[0], expected[1]);
    // The order is stored as one comma-separated text, so the expected list is joined the same way
    // to compare what was really written.
    std::string joined;
    for (const auto& k : expected) joined += (joined.empty() ? "" : ",") + k;
    EXPECT_EQ(t.getOptionText("block_order"), joined);
    EXPECT_EQ(blockTitle("meta"), "بيانات المستند والجهة");
    // A key without a title is shown as itself, so an unknown block in a stored order still has a
    // readable row.
    EXPECT_EQ(blockTitle("bogus"), "bogus");
}

TEST(OptionForm, Sliders) {
    PrintTemplate t = invoice();
    // The counts fit steps of half a unit held between 1 and 100: 0 to 120 would need 240 and is
    // capped at 100, 0 to 25 gives 50, 0.5 to 3 gives 5, and an empty range still gives 1.
    EXPECT_EQ(sliderStepCount(0, 120), 100);
    EXPECT_EQ(sliderStepCount(0, 25), 50);
    EXPECT_EQ(sliderStepCount(0.5, 3), 5);
    EXPECT_EQ(sliderStepCount(1, 1), 1);
    // A stored 40 lies beyond the slider's end of 25, so the slider stands at 25.
    t.setOption("page_margin_mm", 40);
    EXPECT_DOUBLE_EQ(sliderValue(t, "page_margin_mm", 0, 25), 25);
    // With no stored value, the slider falls back to the lower end of its range.
    t.removeOption("logo_scale");
    EXPECT_DOUBLE_EQ(sliderValue(t, "logo_scale", 0.5, 3), 0.5);
}

TEST(OptionForm, ChoicesTermsAndFonts) {
    PrintTemplate t = invoice();
    // The row is built by hand with two choices, so the test does not depend on what the real form
    // offers.
    OptionRow styleRow;
    styleRow.key = "table_style";
    styleRow.choices = {{"grid", "شبكة كاملة"}, {"rows", "أسطر أفقية"}};
    t.setOption("table_style", "rows");
    EXPECT_EQ(shownChoice(t, styleRow), "rows");
    t.setOption("table_style", "wavy");
    // A stored text that matches no choice shows the first one.
    EXPECT_EQ(shownChoice(t, styleRow), "grid");

    t.setOption("show_terms", false);
    // Blank text is not a reason to tick the terms. The first real text below does tick them, so
    // typed terms are not left unprinted by a forgotten box.
    storeOptionText(t, "terms_text", "   ");
    EXPECT_FALSE(t.getOptionBool("show_terms"));
    storeOptionText(t, "terms_text", "الدفع خلال 30 يوماً");
    EXPECT_TRUE(t.getOptionBool("show_terms"));
    storeOptionText(t, "terms_text", "");
    EXPECT_TRUE(t.getOptionBool("show_terms"));  // emptying the text does not untick it

    ASSERT_EQ(fontChoices().size(), 5u);
    t.setOption("font_family", "Tahoma");
    EXPECT_EQ(fontChoiceIndex(t), 1u);
    t.setOption("font_family", "Amiri Quran");
    EXPECT_EQ(fontChoiceIndex(t), 0u);  // a typed name is kept but the list shows the system font
    EXPECT_EQ(t.getOptionText("font_family"), "Amiri Quran");
    EXPECT_EQ(accentColorChoices().front(), "1F3A5F");
}

// Feeds the same stored value to every scale key and checks that each reader agrees, so the
// screen, the blocks and the labels cannot drift apart.
TEST(TemplateScales, EveryReaderClampsTheScalesAndKeepsTheStoredText) {
    const struct {
        nlohmann::ordered_json stored;
        // Readings stay between 0.6 and 2.0: 5 comes down to 2.0, -1 goes up to 0.6 and 1.3 passes
        // unchanged. Text that is no usable number gives 0.6, and so does "1e999", which is too
        // large for a double and must not be taken as the upper end.
        double read;
    } cases[] = {{0, 0.6}, {"", 0.6}, {"abc", 0.6}, {5, 2.0}, {1.3, 1.3}, {"1e999", 0.6}, {-1, 0.6}};
    for (const auto& c : cases) {
        PrintTemplate t = invoice();
        for (const char* key : {"font_scale", "header_scale", "table_scale", "totals_scale"}) t.setOption(key, c.stored);
        EXPECT_DOUBLE_EQ(templateScaleOption(t, "font_scale"), c.read) << c.stored.dump();
        EXPECT_DOUBLE_EQ(templateFontScale(t), c.read) << c.stored.dump();
        EXPECT_DOUBLE_EQ(blockTextScale(t, "header"), c.read) << c.stored.dump();
        EXPECT_DOUBLE_EQ(blockTextScale(t, "table"), c.read) << c.stored.dump();
        EXPECT_DOUBLE_EQ(blockTextScale(t, "totals"), c.read) << c.stored.dump();
        // Clamping happens on reading only. The stored value must come back exactly as it was set,
        // including its type.
        EXPECT_EQ(t.options.at("font_scale"), c.stored);

        // Labels read their options through a separate function, so the same limits are checked
        // there as well.
        PrintTemplate label = makePrintTemplate("م", "label", PaperSize::label);
        label.setOption("font_scale", c.stored);
        EXPECT_DOUBLE_EQ(readLabelOptions(label).fontScale, c.read) << c.stored.dump();
    }
}

}  // namespace
}  // namespace tesvar
