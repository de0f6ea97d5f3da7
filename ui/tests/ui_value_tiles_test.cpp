// The label-over-value tile and the fixed-width caption, shown offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/value_tiles.h"

namespace tesvar {
namespace {

// Reads a label's text colour back out of its style sheet. The 7 characters after the first
// "color:" are taken as "#RRGGBB", so "color:#2E7D32;" gives at = 0 and the name "#2E7D32". A
// style without "color:" gives an invalid QColor, which equals no expected colour and makes the
// comparison fail.
QColor styledColour(const QLabel* label) {
    const QString style = label->styleSheet();
    const int at = style.indexOf(QStringLiteral("color:"));
    return at < 0 ? QColor() : QColor(style.mid(at + 6, 7));
}

TEST(LabelValueTile, WithoutAColourEveryTileSharesTheInstallmentsAccentLookedUpOnce) {
    int asked = 0;
    setInstallmentsAccentSource([&asked] {
        ++asked;
        return QColor(0x6A, 0x1B, 0x9A);
    });
    // The tiles have no parent, so the vector owns them and frees them at the end of the test.
    std::vector<std::unique_ptr<LabelValueTile>> tiles;
    for (const char* label : {"الإجمالي", "المموَّل", "المتبقي"}) tiles.push_back(std::make_unique<LabelValueTile>(label, "1,500.00"));
    // Three tiles were built but the source ran once, so the first answer is kept for the rest.
    EXPECT_EQ(asked, 1);
    for (const auto& t : tiles) {
        EXPECT_EQ(t->valueColour(), QColor(0x6A, 0x1B, 0x9A));
        EXPECT_EQ(styledColour(t->valueView()), QColor(0x6A, 0x1B, 0x9A));
        EXPECT_EQ(styledColour(t->labelView()), QColor(91, 102, 114));
        EXPECT_EQ(t->valueView()->font().weight(), QFont::Bold);
        EXPECT_DOUBLE_EQ(t->valueView()->font().pointSizeF(), 14);
        EXPECT_DOUBLE_EQ(t->labelView()->font().pointSizeF(), 11);
        EXPECT_TRUE(t->labelView()->wordWrap() && t->valueView()->wordWrap());
    }
    EXPECT_EQ(installmentsAccentColor(), QColor(0x6A, 0x1B, 0x9A));
    // The direct read just before must come from the kept colour too, so the count stays at 1.
    EXPECT_EQ(asked, 1);

    // A colour given wins for the value; the caption stays grey.
    LabelValueTile paid("المسدَّد", "500.00", QColor(0x2E, 0x7D, 0x32));
    EXPECT_EQ(styledColour(paid.valueView()), QColor(0x2E, 0x7D, 0x32));
    EXPECT_EQ(styledColour(paid.labelView()), QColor(91, 102, 114));
}

TEST(LabelValueTile, EnglishCaptionsAndValuesAsGiven) {
    // The interface language is state of the whole process. It is saved here and put back at the
    // end, or the tests that run later would see English.
    const std::string before = uiLanguage();
    setUiLanguage("en");
    LabelValueTile tile("الإجمالي", "12,345.60");
    // The expected text comes from tr() under the same language in which the tile was built.
    EXPECT_EQ(tile.labelView()->text().toStdString(), tr("الإجمالي"));
    EXPECT_NE(tile.labelView()->text().toStdString(), "الإجمالي");
    EXPECT_EQ(tile.valueView()->text().toStdString(), "12,345.60");
    setUiLanguage(before);
}

TEST(LabelValueTile, CaptionAndValueStartAtTheSameEdgeInBothDirections) {
    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        QWidget holder;
        holder.setLayoutDirection(direction);
        auto* tile = new LabelValueTile("الإجمالي", "300.00", std::nullopt, &holder);
        // The expected edge is the physical one: right for Arabic, left for English.
        const Qt::Alignment start = direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        EXPECT_TRUE(tile->labelView()->alignment() & start);
        EXPECT_TRUE(tile->valueView()->alignment() & start);
        // Without AlignAbsolute Qt mirrors left and right in a right-to-left widget, so AlignRight
        // would be drawn at the left edge.
        EXPECT_TRUE(tile->valueView()->alignment() & Qt::AlignAbsolute);
        // The caption lives on the stack although it has a parent. It is declared after the
        // holder, so it is destroyed first and detaches itself; the holder then deletes just the
        // tile.
        FixedWidthCaption caption("الكمية", 80, &holder);
        EXPECT_TRUE(caption.alignment() & start);
    }
}

TEST(LabelValueTile, FiveTilesShareTheirRowEquallyWhateverTheirTexts) {
    QWidget row;
    auto* line = new QHBoxLayout(&row);
    // With no margins and no spacing the whole width goes to the tiles: 1000 / 5 = 200 each, with
    // 1 allowed for rounding.
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    std::vector<LabelValueTile*> tiles;
    for (const auto& [label, value] : std::vector<std::pair<std::string, std::string>>{
             {"الإجمالي", "1"}, {"الدفعة المقدَّمة المتفق عليها في العقد الموقَّع", "123,456,789.00"}, {"المموَّل", ""},
             {"المسدَّد", "5.00"}, {"المتبقي", "999,999,999,999.99"}}) {
        tiles.push_back(new LabelValueTile(label, value, std::nullopt, &row));
        line->addWidget(tiles.back());
    }
    row.resize(1000, 120);
    row.show();
    // The widths are read after the pending layout and show events have run.
    QApplication::processEvents();
    for (LabelValueTile* t : tiles) EXPECT_NEAR(t->width(), 200, 1) << t->labelView()->text().toStdString();
}

TEST(FixedWidthCaption, AnEmptyCaptionKeepsItsWidthAndALongOneWrapsAndGrows) {
    QWidget holder;
    auto* line = new QHBoxLayout(&holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto* empty = new FixedWidthCaption("", 64, &holder);
    auto* shortOne = new FixedWidthCaption("الكمية", 120, &holder);
    auto* longOne = new FixedWidthCaption("سعر الوحدة بعد الخصم وقبل الضريبة المضافة", 120, &holder);
    // AlignTop leaves each caption at its own height. Stretched to the row, all three would be
    // equally high and the height comparison below would say nothing.
    line->addWidget(empty, 0, Qt::AlignTop);
    line->addWidget(shortOne, 0, Qt::AlignTop);
    line->addWidget(longOne, 0, Qt::AlignTop);
    // The stretch takes the 600 − 64 − 120 − 120 = 296 left over, so no caption is offered more
    // than its width.
    line->addStretch(1);
    holder.resize(600, 200);
    holder.show();
    QApplication::processEvents();
    EXPECT_EQ(empty->width(), 64);
    EXPECT_EQ(shortOne->width(), 120);
    EXPECT_EQ(longOne->width(), 120);
    EXPECT_TRUE(empty->text().isEmpty());
    EXPECT_EQ(longOne->font().weight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(longOne->font().pointSizeF(), 12);
    EXPECT_GT(longOne->height(), shortOne->height());
    // At 120 wide the long caption needs at least two lines of its font.
    EXPECT_GE(longOne->heightForWidth(120), 2 * longOne->fontMetrics().height());
}

}  // namespace
}  // namespace tesvar
