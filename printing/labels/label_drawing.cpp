/*
 * Turns a catalogue item into a label picture. The item is reduced to a subject, which a
 * DrawnLabel keeps together with the shared context and the options read from the template. A
 * template with a free design gets its view built once in the constructor, and the presence of
 * that view decides in paint between the free design and the fixed layout. Image rendering goes
 * through the same paint with a scaled painter, so both layouts work in logical pixels and know
 * nothing of the device.
 */
#include "printing/labels/label_drawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QString>

#include "core/format/numbers.h"
#include "inventory/catalogue/item.h"
#include "printing/freeform/codes.h"
#include "printing/freeform/page_spec.h"

namespace tesvar {

namespace {

// A barcode of nothing but spaces becomes empty here, and codeData then falls back to the item
// code. The length is passed along because a string_view need not end in a null character.
std::string labelDrawingTrimmed(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

// Callers take up to 3 off the base font size, so the size is kept at 1 or more: a base of 3 would
// otherwise give the digits under the bars a size of 0.
FreeTextStyle labelStyle(const LabelOptions& o, double size) {
    FreeTextStyle s;
    s.family = o.fontFamily;
    s.sizePx = std::max(1.0, size);
    s.weight = 700;
    s.lineHeight = 1.2;
    return s;
}

// A text line of the fixed layout: one line shrunk to the width when longer, or wrapped to two lines.
struct LabelLine {
    FreeTextBlock block;
    double shrink = 1;
    bool wrapped = false;
    // The scale works in both directions, so a shrunk line is also lower: a block 200 wide and 20
    // high fitted into 150 has shrink 0.75 and takes only 15 of height.
    double height() const { return block.height * shrink; }
};

// Empty text gives a line without a shaped block, which drawLine skips. A single line is shaped
// without a width limit to learn its natural width, and is only ever made smaller, never
// stretched.
LabelLine makeLine(const std::string& text, const FreeTextStyle& style, double width, int maxLines) {
    LabelLine line;
    if (text.empty()) return line;
    if (maxLines > 1) {
        line.block = shapeFreeText(text, style, width, maxLines, "center");
        line.wrapped = true;
        return line;
    }
    line.block = shapeFreeText(text, style, std::nullopt, 1, "center");
    if (line.block.width > width && line.block.width > 0) line.shrink = width / line.block.width;
    return line;
}

void drawLine(QPainter& p, const LabelLine& line, double left, double width, double top) {
    if (!line.block.shaped) return;
    // A wrapped block was centred within the full width when it was shaped, so it starts at the
    // left edge. A single line was shaped without a width and has to be centred here.
    if (line.wrapped) {
        line.block.draw(p, QPointF(left, top));
        return;
    }
    p.save();
    const double w = line.block.width * line.shrink;
    // Moving comes before scaling so that the offset stays in label pixels. A 60 px line in a
    // width of 150 starts 45 px in, while a shrunk line fills the width and starts at 0.
    p.translate(left + (width - w) / 2, top);
    p.scale(line.shrink, line.shrink);
    line.block.draw(p, QPointF(0, 0));
    p.restore();
}

}  // namespace

LabelSubject labelSubjectOf(const Item& item) {
    LabelSubject s;
    s.name = item.name;
    s.code = item.code;
    s.barcode = labelDrawingTrimmed(item.barcode1.value_or(""));
    s.unit = item.unit1;
    s.price = itemPriceForLevel(item, 1);
    s.taxRate = item.tax_rate;
    return s;
}

std::string labelPriceText(const LabelSubject& s, const LabelContext& c, bool withTax) {
    // The stored price is without tax and the rate is a percentage: 100 at a rate of 15 gives 115.
    // Formatting comes after the tax is added.
    const double price = withTax ? s.price * (1 + s.taxRate / 100) : s.price;
    return formatAmount(price) + " " + c.currency;
}

std::string labelFieldValue(const LabelSubject& s, const LabelContext& c, bool showInvoiceNo, std::string_view key) {
    if (key == "item_name") return s.name;
    if (key == "item_code") return s.code;
    if (key == "item_barcode") return s.codeData();
    if (key == "price") return labelPriceText(s, c, false);
    if (key == "price_tax") return labelPriceText(s, c, true);
    if (key == "unit") return s.unit;
    if (key == "company_name") return c.companyName;
    if (key == "invoice_no") return showInvoiceNo ? c.invoiceNo : std::string();
    return {};
}

FreeDataSource labelFieldSource(const LabelSubject& s, const LabelContext& c, std::optional<std::string> fontFamily,
                                bool showInvoiceNo) {
    FreeDataSource source;
    // The subject and context are captured by value, because the source is kept in the label's
    // view long after the arguments of this call are gone. The optional is always filled, with an
    // empty string for an unknown key.
    source.field = [s, c, showInvoiceNo](std::string_view key) -> std::optional<std::string> {
        return labelFieldValue(s, c, showInvoiceNo, key);
    };
    source.fontFamily = std::move(fontFamily);
    return source;
}

DrawnLabel::DrawnLabel(const PrintTemplate& t, LabelSubject subject, LabelContext context)
    : options_(readLabelOptions(t)), subject_(std::move(subject)), context_(std::move(context)) {
    // The parameters have been moved from by now, so the body must read the members. An empty font
    // family is passed on as no family at all, and without a free design the view pointer stays
    // null.
    if (options_.freeDesign) {
        std::optional<std::string> family;
        if (!options_.fontFamily.empty()) family = options_.fontFamily;
        free_ = std::make_shared<const FreeDesignView>(
            templateFreeDesign(t), labelFieldSource(subject_, context_, family, options_.showInvoiceNo),
            options_.widthMm, options_.heightMm, kLabelPxPerMm, false);
    }
}

QSizeF DrawnLabel::sizePx() const { return {options_.widthMm * kLabelPxPerMm, options_.heightMm * kLabelPxPerMm}; }

void DrawnLabel::paint(QPainter& p) const {
    const QSizeF size = sizePx();
    p.save();
    p.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    if (free_) {
        // Parts of a free design may reach past the label's edge, and the clip keeps them off
        // whatever else the painter's surface holds. A design without pages leaves a plain white
        // label.
        p.setClipRect(QRectF(QPointF(0, 0), size));
        if (free_->pageCount() > 0) free_->page(0).paint(p);  // a label is one page
    } else {
        paintFixed(p);
    }
    p.restore();
}

// Lines above and below the code are shaped before anything but the border is drawn, because the
// code area is what their heights leave over.
void DrawnLabel::paintFixed(QPainter& p) const {
    const LabelOptions& o = options_;
    const QSizeF size = sizePx();
    if (o.border) {
        p.setPen(QPen(QColor(0, 0, 0, 31), 1));
        p.setBrush(Qt::NoBrush);
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole border inside
        // the label.
        p.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    }
    const double pad = 3;
    const double left = pad;
    const double width = std::max(1.0, size.width() - 2 * pad);
    const double fs = o.baseFontSize();

    std::vector<LabelLine> above;
    if (o.showCompany) above.push_back(makeLine(context_.companyName, labelStyle(o, fs - 1), width, 2));
    if (o.showName) above.push_back(makeLine(subject_.name, labelStyle(o, fs), width, 1));
    std::vector<LabelLine> below;
    if (o.showUnit) below.push_back(makeLine(subject_.unit, labelStyle(o, fs - 1.5), width, 1));
    if (o.showPrice)
        below.push_back(makeLine(labelPriceText(subject_, context_, o.showPriceWithTax), labelStyle(o, fs + 1), width, 1));
    // An invoice line needs both the option and a number, as its fixed word in front would
    // otherwise print alone.
    if (o.showInvoiceNo && !context_.invoiceNo.empty())
        below.push_back(makeLine("فاتورة " + context_.invoiceNo, labelStyle(o, fs - 1.5), width, 1));
    if (!o.customText.empty()) below.push_back(makeLine(o.customText, labelStyle(o, fs - 1.5), width, 2));

    double y = pad;
    for (const LabelLine& line : above) {
        drawLine(p, line, left, width, y);
        y += line.height();
    }
    y += 2;
    double belowHeight = 0;
    for (const LabelLine& line : below) belowHeight += line.height();
    // The lower lines are measured up from the bottom edge. On a label 113.4 px high with 30 px of
    // them, the code area ends at 113.4 - 3 - 30 = 80.4; if the upper part ends at 30, it is 50.4
    // high. It never gets a negative height.
    const double codeBottom = size.height() - pad - belowHeight;
    const QRectF codeArea(left, y, width, std::max(0.0, codeBottom - y));

    const std::string& data = subject_.codeData();
    if (o.showBarcode) {
        const LabelCodeKind kind = codeKind();
        // This stays empty when the kind is neither of the two symbologies, and the data is then
        // printed as centred text in place of bars.
        std::optional<CodeModules> modules;
        if (kind == LabelCodeKind::ean13) modules = encodeCode(data, CodeSymbology::ean13);
        else if (kind == LabelCodeKind::code128) modules = encodeCode(data, CodeSymbology::code128);
        if (modules) {
            QRectF bars = codeArea.adjusted(5, 5, -5, -5);
            if (o.showCode) {
                const LabelLine digits = makeLine(data, labelStyle(o, fs - 3), bars.width(), 1);
                // The digits sit at the bottom and the bars stop 5 px above them. With bars from
                // 35 to 75.4 and digits 12 high, the digits start at 63.4 and the bars end at
                // 58.4.
                const double digitsTop = bars.bottom() - digits.height();
                bars.setBottom(std::max(bars.top(), digitsTop - 5));
                drawLine(p, digits, bars.left(), bars.width(), digitsTop);
            }
            // The 5 px margins can use up a small code area completely, in which case no bars are
            // painted.
            if (bars.width() > 0 && bars.height() > 0) paintCodeModules(p, *modules, bars);
        } else {
            const LabelLine text = makeLine(data, labelStyle(o, fs - 1), codeArea.width(), 1);
            drawLine(p, text, codeArea.left(), codeArea.width(), codeArea.center().y() - text.height() / 2);
        }
    } else if (o.showCode) {
        const LabelLine text = makeLine(data, labelStyle(o, fs + 1), codeArea.width(), 1);
        drawLine(p, text, codeArea.left(), codeArea.width(), codeArea.center().y() - text.height() / 2);
    }

    // Starting from the code area's bottom, and not from what was drawn in it, makes the last line
    // end exactly at the padding above the lower edge.
    y = codeBottom;
    for (const LabelLine& line : below) {
        drawLine(p, line, left, width, y);
        y += line.height();
    }
}

std::optional<RgbaImage> DrawnLabel::render(double pixelRatio, bool mono) const {
    const QSizeF size = sizePx();
    // Sizes are rounded up so that a fraction of a pixel is not cut off: 113.4 at ratio 2 is 226.8
    // and gives 227 rows. At least one pixel remains in each direction.
    const int w = std::max(1, static_cast<int>(std::ceil(size.width() * pixelRatio)));
    const int h = std::max(1, static_cast<int>(std::ceil(size.height() * pixelRatio)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it has to be filled before painting.
    image.fill(Qt::transparent);
    {
        // The inner block destroys the painter, and so finishes the painting, before the image's
        // pixels are captured.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(pixelRatio, pixelRatio);
        paint(p);
    }
    return captureImagePixels(image, mono);
}

}  // namespace tesvar
