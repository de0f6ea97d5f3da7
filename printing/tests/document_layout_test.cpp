// The engine's assembly with stand-in blocks: which blocks print, their order and gaps, text scales, the
// bottom pinning, the watermark and the free-design and pre-printed modes. Read from the element tree.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "printing/layout/document_layout.h"
#include "printing/layout/layout_primitives.h"
#include "printing/tests/gui_environment.h"

namespace tesvar {
namespace {

// Every block a text of the block's default style, as high as the block's entry in `heights` (40 when absent).
LayoutBlocks standIns(std::map<std::string, double> heights = {}) {
    // The map is this function's own copy, and each builder below captures its name and height by
    // value. The returned blocks therefore stay usable after the loop variables and the map are
    // gone.
    LayoutBlocks blocks;
    for (const char* name : kBlockNames) {
        const std::string n = name;
        const double h = heights.count(n) ? heights[n] : 40;
        // Heights are fixed here and don't follow the text, so the sums in the tests can be worked
        // out by hand. A height of 0 gives no element at all, which is how a test takes a block
        // out of the column, as {"terms", 0} does.
        blocks.builders[n] = [n, h](const BlockContext& c) -> std::optional<Element> {
            if (h <= 0) return std::nullopt;  // a block with nothing to print
            Element block = groupElement(n, c.width, h);
            Element text = textElement("نص " + n, c.defaultStyle(), c.width, TextFlow::shrinkToFit);
            // The colon keeps this name apart from the block's own: findElement can ask for
            // "table" or "table:text", and sequence() skips whatever contains a colon.
            text.name = n + ":text";
            block.children.push_back(std::move(text));
            return block;
        };
    }
    // A QR code is on offer for every layout, so in these tests the qr block depends on
    // qr_position alone.
    blocks.showsQrCode = [](const DocumentLayout&) { return true; };
    blocks.qrBesideTotals = [](const DocumentLayout& l) { return l.printTemplate.getOptionText("qr_position") == "beside"; };
    // The two page modes return sizes of 10 and 20, so a test can tell from the width which of
    // them ran.
    blocks.freeDesignPage = [](const DocumentLayout&) { return groupElement("x", 10, 10); };
    blocks.prePrintedPages = [](const DocumentLayout&) { return groupElement("y", 20, 20); };
    return blocks;
}

class DocumentLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Measuring and painting text in Qt needs a GUI application object, so this has to come
        // before the first layout.
        testing::ensureGuiApplication();
        data_.document.kind = "sale";
    }
    PrintTemplate page(TemplateOptions options = TemplateOptions::object(), PaperSize paper = PaperSize::a4) {
        return makePrintTemplate("t", "invoice", paper, false, options);
    }
    // The names of the content's children, top to bottom, with the gap heights.
    static std::vector<std::string> sequence(const Element& content) {
        // The flattened tree also holds the content itself, which is left out by comparing
        // addresses. Names that are neither a gap nor in kBlockNames are dropped without a trace,
        // so an unexpected wrapper would not show up in the result. Gap heights are cut to whole
        // numbers: 10.9 would read "gap 10".
        std::vector<std::string> out;
        for (const PlacedElement& p : flattenElements(content)) {
            const Element& e = *p.element;
            if (&e == &content || e.name == "top" || e.name == "bottom" || e.name.find(':') != std::string::npos) continue;
            if (e.name == "gap") out.push_back("gap " + std::to_string(static_cast<int>(e.rect.height())));
            else if (std::find(std::begin(kBlockNames), std::end(kBlockNames), e.name) != std::end(kBlockNames))
                out.push_back(e.name);
        }
        return out;
    }
    DocumentPrintData data_;
};

// A gap belongs to the block below it: header gets its 10 only because table now comes first, and
// table, as the first block, has none. Blocks that return nothing (meta, terms) leave no gap
// behind. block_order names just two blocks, and the others follow them in the usual order.
TEST_F(DocumentLayoutTest, BlocksInOrderWithTheGapOfTheFollowingBlock) {
    const LayoutBlocks blocks = standIns({{"meta", 0}, {"terms", 0}});
    const PrintTemplate t = page({{"show_amount_words", true}, {"qr_position", "below"}, {"show_signature", true},
                                  {"block_order", "table,header"}});
    const Element content = layOutDocument({data_, t, std::nullopt, &blocks});
    EXPECT_EQ(sequence(content),
              (std::vector<std::string>{"table", "gap 10", "header", "gap 10", "totals", "gap 8", "words", "gap 14", "qr",
                                        "gap 26", "signatures", "gap 14", "footer"}));
    // One column as high as its content, every block spanning the full width.
    const auto footer = findElement(content, "footer");
    ASSERT_TRUE(footer);
    EXPECT_DOUBLE_EQ(content.rect.height(), footer->pageRect.bottom());
    EXPECT_DOUBLE_EQ(footer->pageRect.width(), contentWidth(t));
    // 640 units stand for the 210 mm width of A4, so a margin of 6 mm on each side takes off about
    // 36.57 and leaves about 603.43.
    EXPECT_DOUBLE_EQ(contentWidth(t), 640 - 2 * 6 * 640.0 / 210);
}

TEST_F(DocumentLayoutTest, WhichBlocksPrint) {
    const LayoutBlocks blocks = standIns();
    struct Case {
        const char* title;
        const char* block;
        TemplateOptions options;
        std::function<void(DocumentPrintData&)> data;
        bool prints;
    };
    const auto none = [](DocumentPrintData&) {};
    const auto noted = [](DocumentPrintData& d) { d.document.notes = "  ملاحظة  "; };
    // Switches come as booleans, as text such as "1", or as null. An explicit null turns the words
    // off here, while the signatures test leaves the key out and its sum of heights counts the
    // words block.
    const std::vector<Case> cases = {
        {"words off by default", "words", {{"show_amount_words", nullptr}}, none, false},
        {"words on", "words", {{"show_amount_words", "1"}}, none, true},
        {"notes printed by default", "notes", {}, noted, true},
        {"blank notes", "notes", {}, [](DocumentPrintData& d) { d.document.notes = "   "; }, false},
        {"notes switched off", "notes", {{"show_doc_note", false}}, noted, false},
        {"a restaurant order keeps its notes", "notes", {},
         [](DocumentPrintData& d) { d.document.notes = "x"; d.document.order_type = "dine_in"; }, false},
        {"warranty without terms", "warranty", {{"show_warranty", true}}, none, false},
        {"warranty with terms", "warranty", {{"show_warranty", true}},
         [](DocumentPrintData& d) { d.warrantyTerms = {"ضمان: شروط"}; }, true},
        {"bank without text", "bank", {{"show_bank", true}}, none, false},
        {"bank with text", "bank", {{"show_bank", true}, {"bank_text", "IBAN"}}, none, true},
        {"qr beside the totals", "qr", {{"qr_position", "beside"}}, none, false},
        {"qr below", "qr", {{"qr_position", "below"}}, none, true},
        {"signatures on page paper", "signatures", {{"show_signature", true}}, none, true},
        {"signatures off", "signatures", {{"show_signature", false}}, none, false},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy, so notes or warranty terms set by one case can't reach
        // the next.
        DocumentPrintData d = data_;
        c.data(d);
        const PrintTemplate t = page(c.options);
        const Element content = layOutDocument({d, t, std::nullopt, &blocks});
        EXPECT_EQ(findElement(content, c.block).has_value(), c.prints) << c.title;
    }
    const PrintTemplate roll = page({{"show_signature", true}}, PaperSize::thermal80);
    EXPECT_FALSE(findElement(layOutDocument({data_, roll, std::nullopt, &blocks}), "signatures")) << "never on a roll";
    // A name with no block behind it gives an empty result, not an error.
    EXPECT_FALSE(buildLayoutBlock({data_, page(), std::nullopt, &blocks}, "unknown"));
}

TEST_F(DocumentLayoutTest, ABlockScalesItsTextsAboveTheThreshold) {
    const LayoutBlocks blocks = standIns();
    struct Case {
        double scale;
        double expected;
    };
    // The cases put the threshold between 0.0005 and 0.001 away from 1: 1.0004 and 0.9995 count as
    // unscaled, while 1.001 is applied as it stands. Scales below 1 shrink the text in the same
    // way.
    const Case cases[] = {{1.0004, 1}, {0.9995, 1}, {1.001, 1.001}, {1.2, 1.2}, {0.8, 0.8}};
    for (const Case& c : cases) {
        const PrintTemplate t = page({{"table_scale", c.scale}});
        const Element content = layOutDocument({data_, t, std::nullopt, &blocks});
        const auto text = findElement(content, "table:text");
        ASSERT_TRUE(text);
        EXPECT_DOUBLE_EQ(text->element->style.scale, c.expected) << c.scale;
        EXPECT_DOUBLE_EQ(text->element->style.effectiveSize(), 14 * c.expected);
        EXPECT_DOUBLE_EQ(findElement(content, "table")->pageRect.width(), contentWidth(t));  // full width kept
        // table_scale reaches the table alone; the header's text stays at 1.
        EXPECT_DOUBLE_EQ(findElement(content, "header:text")->element->style.scale, 1);
    }
    const PrintTemplate big = page({{"font_scale", 1.5}, {"totals_scale", 2}});
    const Element content = layOutDocument({data_, big, std::nullopt, &blocks});
    // The template's font scale and the block's own scale multiply: 14 * 1.5 * 2 = 42.
    EXPECT_DOUBLE_EQ(findElement(content, "totals:text")->element->style.effectiveSize(), 14 * 1.5 * 2);
}

TEST_F(DocumentLayoutTest, SignaturesAndFooterArePinnedToTheBottomOfAPage) {
    const LayoutBlocks blocks = standIns({{"terms", 0}});
    const PrintTemplate t = page({{"show_signature", true}});
    // The third member is the minimum height. The pinned part is signatures, a gap of 14 and the
    // footer, 40 + 14 + 40 = 94, so it should start at 1000 - 94 = 906.
    const Element content = layOutDocument({data_, t, 1000.0, &blocks});
    EXPECT_DOUBLE_EQ(content.rect.height(), 1000);
    const auto top = findElement(content, "top");
    const auto bottom = findElement(content, "bottom");
    ASSERT_TRUE(top && bottom);
    EXPECT_DOUBLE_EQ(bottom->pageRect.bottom(), 1000);
    EXPECT_DOUBLE_EQ(findElement(content, "footer")->pageRect.bottom(), 1000);
    // The signatures start exactly where the bottom part does, so no gap may open that part.
    EXPECT_DOUBLE_EQ(findElement(content, "signatures")->pageRect.y(), bottom->pageRect.y());
    // The gap above the signatures stays with the top part.
    // header, meta, table, totals, words and the gaps before each, and the gap above the signatures.
    EXPECT_DOUBLE_EQ(top->pageRect.height(), 5 * 40 + 10 + 10 + 10 + 8 + 26);

    // More content than the minimum: the column grows and nothing overlaps.
    const Element tall = layOutDocument({data_, t, 100.0, &blocks});
    // The top part of 264 and the pinned 94 need 358, well over the minimum of 100, so the
    // signatures can start no higher than the end of the top part.
    EXPECT_GE(findElement(tall, "signatures")->pageRect.y(), findElement(tall, "top")->pageRect.bottom());

    // Without signatures nothing is pinned: the footer follows the last block, and the minimum is filled.
    const PrintTemplate plain = page({{"show_signature", false}, {"qr_position", "below"}});
    const Element unpinned = layOutDocument({data_, plain, 1000.0, &blocks});
    EXPECT_FALSE(findElement(unpinned, "bottom"));
    // The blocks and gaps end at 7 * 40 + 10 + 10 + 10 + 8 + 14 + 14 = 346. The rest of the 1000
    // stays empty below the footer.
    EXPECT_DOUBLE_EQ(unpinned.rect.height(), 1000);
    EXPECT_DOUBLE_EQ(findElement(unpinned, "footer")->pageRect.y(), findElement(unpinned, "qr")->pageRect.bottom() + 14);

    // A receipt roll never pins, even with a minimum height.
    const PrintTemplate roll = page({{"show_signature", true}}, PaperSize::thermal80);
    const Element receipt = layOutDocument({data_, roll, 1000.0, &blocks});
    EXPECT_FALSE(findElement(receipt, "bottom"));
    EXPECT_LT(receipt.rect.height(), 1000);
}

// Tests the column without a document. The height is the larger of the minimum and top plus
// bottom, and the bottom part ends at that height.
TEST_F(DocumentLayoutTest, TheBottomPinnedColumn) {
    struct Case {
        double top, bottom, minimum;
        double height, bottomY;
    };
    // 100 + 50 fits in 400, so the bottom starts at 400 - 50 = 350. It doesn't fit in 120, so the
    // column grows to 150 and the bottom starts at 100. A bottomY of -1 means that no "bottom"
    // element may exist, yet the minimum height still holds.
    const Case cases[] = {{100, 50, 400, 400, 350}, {100, 50, 120, 150, 100}, {100, 0, 400, 400, -1}, {500, 0, 400, 500, -1}};
    for (const Case& c : cases) {
        BottomPinnedColumn column;
        column.top.push_back(groupElement("a", 300, c.top));
        if (c.bottom > 0) column.bottom.push_back(groupElement("b", 300, c.bottom));
        column.minimumHeight = c.minimum;
        // arrange() is called on a moved column, so each case builds its own and doesn't use it
        // again afterwards.
        const Element e = std::move(column).arrange("content", 300);
        EXPECT_DOUBLE_EQ(e.rect.height(), c.height);
        EXPECT_DOUBLE_EQ(e.rect.width(), 300);
        const auto b = findElement(e, "bottom");
        EXPECT_EQ(b.has_value(), c.bottomY >= 0);
        if (b) {
            EXPECT_DOUBLE_EQ(b->pageRect.y(), c.bottomY);
            EXPECT_DOUBLE_EQ(b->pageRect.bottom(), c.height);
        }
    }
}

TEST_F(DocumentLayoutTest, TheWatermarkLiesOverTheCentreWithoutMovingABlock) {
    const LayoutBlocks blocks = standIns();
    const PrintTemplate plain = page();
    const PrintTemplate marked = page({{"watermark", "نسخة"}, {"font_scale", 1.25}, {"accent_color", "C0392B"}});
    const Element a = layOutDocument({data_, plain, std::nullopt, &blocks});
    const Element b = layOutDocument({data_, marked, std::nullopt, &blocks});
    EXPECT_FALSE(findElement(a, "watermark"));
    const auto layer = findElement(b, "watermark");
    const auto text = findElement(b, "watermark_text");
    ASSERT_TRUE(layer && text);
    EXPECT_TRUE(layer->element->clip);
    EXPECT_EQ(layer->pageRect, QRectF(0, 0, b.rect.width(), b.rect.height()));
    // findElement points into the tree it searched, so comparing addresses shows that the layer is
    // the last child. Children are painted in order, which puts it on top.
    EXPECT_EQ(&b.children.back(), layer->element);  // drawn over the blocks
    EXPECT_NEAR(text->pageRect.center().x(), b.rect.width() / 2, 1e-6);
    EXPECT_NEAR(text->pageRect.center().y(), b.rect.height() / 2, 1e-6);
    EXPECT_DOUBLE_EQ(text->element->rotation, 0.5);
    EXPECT_DOUBLE_EQ(text->element->style.effectiveSize(), 54 * 1.25);
    EXPECT_EQ(text->element->style.weight, 700);
    // QColor::rgb() carries an alpha byte as well; the mask leaves only the accent colour to
    // compare.
    EXPECT_EQ(text->element->style.color.rgb() & 0xFFFFFF, 0xC0392Bu);
    // The tolerance leaves room for an alpha stored in 8 bits: 20 / 255 is about 0.0784.
    EXPECT_NEAR(text->element->style.color.alphaF(), 0.08, 0.005);
    EXPECT_EQ(findElement(a, "footer")->pageRect, findElement(b, "footer")->pageRect);

    const PrintTemplate roll = page({{"watermark", "نسخة"}}, PaperSize::thermal80);
    const auto onRoll = findElement(layOutDocument({data_, roll, std::nullopt, &blocks}), "watermark_text");
    ASSERT_TRUE(onRoll);
    EXPECT_EQ(onRoll->element->style.color.alpha(), 0);  // no ink on a receipt
}

TEST_F(DocumentLayoutTest, FreeDesignWinsOverPrePrinted) {
    const LayoutBlocks blocks = standIns();
    const Element both = layOutDocument({data_, page({{"free_design", true}, {"pre_printed", true}}), std::nullopt, &blocks});
    EXPECT_EQ(both.name, "free_design");
    EXPECT_EQ(both.rect.width(), 10);
    const Element overlay = layOutDocument({data_, page({{"free_design", "0"}, {"pre_printed", "TRUE"}}), std::nullopt, &blocks});
    EXPECT_EQ(overlay.name, "pre_printed");
    EXPECT_EQ(overlay.rect.width(), 20);
}

TEST_F(DocumentLayoutTest, TheStandardBlocksAndBadOptionsNeverFail) {
    // Options of every wrong shape: the layout still comes out, with the defaults and the stated clamps.
    PrintTemplate t = page({{"font_scale", "abc"}, {"block_order", 12}, {"watermark", nullptr}, {"layout", true},
                            {"accent_color", "zz"}, {"table_scale", "1e999"}});
    t.paper = PaperSize::custom;
    t.setOption("paper_w_mm", "wide");
    // With no blocks given, the standard ones are used. The width is compared with contentWidth(t)
    // and not with a number, because the point is that both cope with the unreadable paper width
    // in the same way.
    const Element content = layOutDocument({data_, t});
    EXPECT_DOUBLE_EQ(content.rect.width(), contentWidth(t));
    const LayoutBlocks blocks = standIns();
    const Element scaled = layOutDocument({data_, t, std::nullopt, &blocks});
    // A non-finite scale reads 0, and a scale is never read below 0.6: the table still prints its text.
    EXPECT_DOUBLE_EQ(findElement(scaled, "table:text")->element->style.scale, kMinTemplateScale);
}

TEST_F(DocumentLayoutTest, TheTreePaintsOnAnImage) {
    const LayoutBlocks blocks = standIns();
    const PrintTemplate t = page({{"watermark", "نسخة"}});
    const Element content = layOutDocument({data_, t, 900.0, &blocks});
    QImage image(static_cast<int>(content.rect.width()), static_cast<int>(content.rect.height()), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so without the fill the count of dark ones would mean
    // nothing.
    image.fill(Qt::white);
    QPainter p(&image);
    paintElement(p, content);
    // Painting has to be finished before the pixels are read.
    p.end();
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) dark += qGray(image.pixel(x, y)) < 128;
    // The watermark can't reach this count: at an opacity of about 0.08 even black on white stays
    // near 235, far above 128. The dark pixels must come from the texts of the blocks. Only every
    // second pixel in each direction is looked at.
    EXPECT_GT(dark, 20);
}

}  // namespace
}  // namespace tesvar
