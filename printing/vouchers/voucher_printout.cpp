/*
 * Builds the printed cash voucher as a tree of elements. voucherPrintoutLayout puts the whole
 * voucher into the first header of a report layout, and that callback runs voucherPrintout with
 * the width it is given. The voucher is then a list of parts stacked from top to bottom: company
 * header, title, figures, labelled lines, signatures and footer. The small builders share one
 * pattern: measure the text, place it in a group of known width, and add the space around it with
 * withSpace.
 */
#include "printing/vouchers/voucher_printout.h"

#include <QString>

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/words/amount_in_words.h"
#include "printing/layout/layout_primitives.h"
#include "printing/report/frame_parts.h"
#include "printing/vouchers/voucher_page_frame.h"

namespace tesvar {

namespace {

// The same size as VoucherPageFrame::defaultTextStyle, passed explicitly to each label and value;
// change the two together.
constexpr double kBase = 11.5;

// Draws a rule across the full given width under the text, however short the text is. The group is
// 1.5 higher than the text and the rule runs through the middle of that strip: text 16 high gives
// a group of 17.5 with the rule at 16.75.
Element underlined(Element text, double width) {
    // Read before the text is moved into the group.
    const double h = text.rect.height();
    Element group = groupElement("underlined", width, h + 1.5);
    group.children.push_back(std::move(text));
    group.children.push_back(ruleElement(QPointF(0, h + 0.75), QPointF(width, h + 0.75), Edge{0.6}));
    return group;
}

// Stacks the element between blank spacers; a zero or negative space adds no spacer at all.
Element withSpace(Element e, double above, double below, double width) {
    std::vector<Element> parts;
    if (above > 0) parts.push_back(spaceElement(width, above));
    parts.push_back(std::move(e));
    if (below > 0) parts.push_back(spaceElement(width, below));
    return stackColumn("spaced", std::move(parts), width);
}

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

}  // namespace

// Centres a framed title whose box follows the length of the text.
Element printoutTitle(const ReportFrameContext& context, const std::string& title, double width) {
    // This first pass only measures the natural width; the text is laid out again at its final
    // width below.
    Element text = frameText(context, title, 13, width, 700, TextAlign::center);
    // 68 is the box's side padding of 34 taken twice. At width 580, a title 100 wide gets text
    // width 104 and a box of 172, placed at x = 204. The cap keeps a long title's box within the
    // row, and the minimum of 10 gives an empty title a box too.
    const double textWidth = std::min(width - 68, std::max(text.naturalWidth, 10.0) + 4);
    text = frameText(context, title, 13, textWidth, 700, TextAlign::center);
    const double boxWidth = textWidth + 68;
    Element box = framedBox("printout-title", std::move(text), boxWidth, 34, 5, Edge{0.9});
    Element row = groupElement("title-row", width, box.rect.height());
    box.rect.moveTo((width - boxWidth) / 2, 0);
    row.children.push_back(std::move(box));
    return row;
}

// The label is looked up through context.text, while the value is printed as given. The value
// takes what the label width leaves, so labelWidth must stay below width.
Element labelValueLine(const ReportFrameContext& context, const std::string& label, const std::string& value,
                       double width, double labelWidth, bool boldValue) {
    Element l = frameText(context, context.text(label) + ":", kBase, labelWidth, 700, TextAlign::start, 1, false);
    l.name = "label";
    Element v = frameText(context, value, kBase, width - labelWidth, boldValue ? 700 : 400);
    v.name = "value";
    return withSpace(sideBySide("label-value", {{std::move(l), labelWidth}, {std::move(v), width - labelWidth}}, width,
                                context.rightToLeft(), false),
                     0, 3, width);
}

// Like labelValueLine, but with a fixed label column of 150, so the values of all voucher lines
// start at the same place. The underline covers the whole value column: 430 at width 580.
Element voucherLine(const ReportFrameContext& context, const std::string& label, const std::string& value, double width) {
    const double labelWidth = 150;
    Element l = frameText(context, context.text(label) + ":", kBase, labelWidth, 700, TextAlign::start, 1, false);
    l.name = "label";
    Element v = frameText(context, value, kBase, width - labelWidth, 700);
    v.name = "value";
    return withSpace(sideBySide("voucher-line",
                                {{std::move(l), labelWidth}, {underlined(std::move(v), width - labelWidth), width - labelWidth}},
                                width, context.rightToLeft(), false),
                     0, 9, width);
}

Element signatureCaptionsRow(const ReportFrameContext& context, const std::vector<std::string>& captions, double width) {
    // An empty caption list counts as one, which avoids dividing by zero and gives an empty row.
    const double share = width / double(std::max<std::size_t>(1, captions.size()));
    std::vector<std::pair<Element, double>> parts;
    for (const std::string& caption : captions) {
        // Laid out at the full share to learn the caption's natural width and height; the printed
        // text is made again below.
        Element text = frameText(context, caption, 11, share, 700, TextAlign::center);
        text.name = "caption";
        // The underline hugs the caption instead of filling its share. Three captions across 580
        // get about 193.3 each, so a caption 40 wide is underlined over 42 and starts about 75.7
        // into its cell.
        const double w = std::min(share, text.naturalWidth + 2);
        Element cell = groupElement("caption-cell", share, text.rect.height() + 1.5);
        Element line = underlined(frameText(context, caption, 11, w, 700, TextAlign::center), w);
        line.children.front().name = "caption";
        line.rect.moveTo((share - w) / 2, 0);
        cell.children.push_back(std::move(line));
        parts.emplace_back(std::move(cell), share);
    }
    return withSpace(sideBySide("signature-captions", std::move(parts), width, context.rightToLeft(), false), 34, 0, width);
}

Element printedByFooter(const ReportFrameContext& context, const std::string& userName, double width) {
    const double half = width / 2;
    std::vector<std::pair<Element, double>> parts;
    // Without a user name an empty spacer holds this half, so the print date stays on the end
    // side.
    Element by = userName.empty() ? spaceElement(half, 0)
                                  : frameText(context, context.text("أنشأه") + ": " + userName, 9, half, 400,
                                              TextAlign::start, 0.54, false);
    by.name = "created-by";
    parts.emplace_back(std::move(by), half);
    Element on = frameText(context, context.text("طُبع في ") + context.today, 9, half, 400, TextAlign::end, 0.54, false);
    on.name = "printed-on";
    parts.emplace_back(std::move(on), half);
    return withSpace(sideBySide("printed-by", std::move(parts), width, context.rightToLeft(), false), 14, 0, width);
}

std::string voucherPrintTitle(const CashVoucherPrint& voucher) {
    // Trimming removes the space left at the end when the voucher has no number yet.
    return trimmed(std::string(voucher.isReceipt ? "سند قبض" : "سند صرف") + " " + voucher.number);
}

Element voucherPrintout(const ReportFrameContext& context, const CashVoucherPrint& v, double width) {
    const std::string currency = context.setting("company.currency", "SAR");
    std::vector<Element> parts;
    parts.push_back(companyHeaderBlock(context, width));
    parts.push_back(spaceElement(width, 8));
    parts.push_back(horizontalRule(width, 1));
    parts.push_back(spaceElement(width, 8));
    parts.push_back(printoutTitle(context, v.isReceipt ? "سند قبض" : "سند صرف", width));
    parts.push_back(spaceElement(width, 10));

    // The figures row has three equal columns: amount, number and date.
    const double share = width / 3;
    std::vector<Element> amountSide;
    const CurrencyWords words = currencyWords(currency);
    Element currencyName = frameText(context, context.english ? words.englishMainSingular : words.main.singular, kBase, share,
                                     700, TextAlign::start, 1, false);
    currencyName.name = "currency";
    amountSide.push_back(std::move(currencyName));
    amountSide.push_back(spaceElement(share, 3));
    // The amount box is at most 170 wide and shrinks with a narrow column: at width 580 the column
    // is about 193.3 and the box 170, at width 480 both are 160. The text inside gets 8 less, for
    // the padding of 4 on each side.
    const double boxWidth = std::min(170.0, share);
    Element amount = frameText(context, formatAmount(v.amount), 14, boxWidth - 8, 700, TextAlign::center, 1, false);
    amount.name = "amount";
    Element amountBox = framedBox("amount-box", std::move(amount), boxWidth, 4, 4, Edge{0.9});
    amountSide.push_back(sideBySide("amount-row", {{std::move(amountBox), boxWidth}}, share, context.rightToLeft(), false));
    // A voucher without a number prints a draft notice in its place.
    Element number = v.number.empty() ? frameText(context, "مسودّة — لم يُحفظ بعد", 15, share, 700, TextAlign::center)
                                      : frameText(context, v.number, 15, share, 700, TextAlign::center, 1, false);
    number.name = "number";
    // Uses the amount box's width, so both boxes are equally wide at the two ends of the row.
    Element dateBox = labelValueLine(context, "التاريخ", v.date, boxWidth, 60);
    dateBox.name = "date";
    Element dateSide = groupElement("date-side", share, dateBox.rect.height());
    // Positions are counted from the left, so the end side is x = 0 in right-to-left text and
    // share - boxWidth, about 23.3 at width 580, otherwise.
    dateBox.rect.moveTo(context.rightToLeft() ? 0 : share - boxWidth, 0);  // aligned to the end side
    dateSide.children.push_back(std::move(dateBox));
    parts.push_back(sideBySide("figures",
                               {{stackColumn("amount-side", std::move(amountSide), share), share},
                                {std::move(number), share},
                                {std::move(dateSide), share}},
                               width, context.rightToLeft(), true));
    parts.push_back(spaceElement(width, 14));

    parts.push_back(voucherLine(context, v.isReceipt ? "استلمنا من السيد / السادة" : "إدفعوا لأمر السيد / السادة",
                                v.partyAccount, width));
    parts.push_back(voucherLine(context, "مبلغ وقدره", context.amountWords(v.amount), width));
    parts.push_back(voucherLine(context, v.isReceipt ? "أُودع في" : "صُرف من", v.cashAccount, width));
    // Compared in halalas; a zero discount adds no line. The discount and the commercial
    // registration are the two optional lines, so the voucher's height depends on them, while an
    // empty description still prints as a dash.
    if (toHalalas(v.cashDiscount) > 0) parts.push_back(voucherLine(context, "حسم نقدي", formatAmount(v.cashDiscount), width));
    if (!v.commercialReg.empty()) parts.push_back(voucherLine(context, "السجل التجاري", v.commercialReg, width));
    parts.push_back(voucherLine(context, "وذلك عن", v.description.empty() ? "—" : v.description, width));
    parts.push_back(signatureCaptionsRow(
        context,
        v.isReceipt ? std::vector<std::string>{"المحاسب", "المستلم", "المدير"}
                    : std::vector<std::string>{"المحاسب", "اسم المستلم", "المدير"},
        width));
    parts.push_back(printedByFooter(context, v.createdBy, width));
    return stackColumn("voucher", std::move(parts), width);
}

// Sets the shared page frame and supplies the voucher as the first header, at whatever width the
// report passes in.
ReportPageLayout voucherPrintoutLayout(const CashVoucherPrint& voucher) {
    ReportPageLayout layout;
    VoucherPageFrame::applyTo(layout);
    // The voucher is captured by value because the callback runs after this function has returned,
    // when a reference to the caller's voucher might no longer be valid. The two integers are not
    // used.
    layout.firstHeader = [voucher](const ReportFrameContext& context, double width, int, int) {
        return voucherPrintout(context, voucher, width);
    };
    return layout;
}

}  // namespace tesvar
