#include "printing/render/pdf_output.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "printing/layout/layout_primitives.h"
#include "printing/layout/page_geometry.h"

namespace tesvar {

namespace {

// The writer keeps page sizes in whole points; every page's box is rewritten to its exact size afterwards.
// The box keeps the page's top edge where the writer put it (its painting runs from the top), and the new
// numbers are padded to the old text's length so that every byte offset of the file stays valid.
void writeExactPageBoxes(QByteArray& pdf, const std::vector<PdfPage>& pages) {
    static const QByteArray key = "/MediaBox [";
    qsizetype at = 0;
    for (const PdfPage& page : pages) {
        at = pdf.indexOf(key, at);
        if (at < 0) return;
        const qsizetype open = at + key.size();
        const qsizetype close = pdf.indexOf(']', open);
        if (close < 0) return;
        const QList<QByteArray> numbers = pdf.mid(open, close - open).simplified().split(' ');
        if (numbers.size() != 4) return;
        const double top = numbers[3].toDouble();
        QByteArray exact = QByteArray("0 ") + QByteArray::number(top - page.heightPt, 'f', 3) + ' ' +
                           QByteArray::number(page.widthPt, 'f', 3) + ' ' + QByteArray::number(top, 'f', 3);
        const qsizetype length = close - open;
        if (exact.size() <= length) {
            exact.append(QByteArray(length - exact.size(), ' '));
            pdf.replace(open, length, exact);
        }
        at = close;
    }
}

QPageLayout pageLayoutOf(double widthPt, double heightPt) {
    return QPageLayout(QPageSize(QSizeF(widthPt, heightPt), QPageSize::Point, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point, QMarginsF(0, 0, 0, 0));
}

QColor monoColor(const QColor& c, double opacity) {
    if (c.alpha() == 0) return c;
    const std::uint32_t rgb = monoRgb(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()),
                                      std::uint8_t(std::lround(c.alpha() * std::clamp(opacity, 0.0, 1.0))));
    return rgb ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

Element monoCopy(const Element& e, double opacity) {
    Element c = e;
    const double o = opacity * e.opacity;
    c.opacity = 1;
    c.fill = monoColor(e.fill, o);
    for (Edge* edge : {&c.border.top, &c.border.right, &c.border.bottom, &c.border.left})
        edge->color = monoColor(edge->color, o);
    c.style.color = monoColor(e.style.color, o);
    c.line.color = monoColor(e.line.color, o);
    if (e.image && !e.image->isNull()) {
        QImage picture = e.image->convertToFormat(QImage::Format_RGBA8888);
        for (int y = 0; y < picture.height(); ++y) {
            std::uint8_t* p = picture.scanLine(y);
            for (int x = 0; x < picture.width(); ++x, p += 4) {
                const std::uint8_t v = monoRgb(p[0], p[1], p[2], std::uint8_t(std::lround(p[3] * o))) ? 255 : 0;
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        }
        c.image = std::make_shared<const QImage>(std::move(picture));
    }
    c.children.clear();
    for (const Element& child : e.children) c.children.push_back(monoCopy(child, o));
    return c;
}

bool isMono(const PrintTemplate& t) { return t.getOptionBool("dot_matrix"); }

// The part of the tree that can show in rows top .. bottom of its parent's coordinates: leaves outside the band
// are left out (a page paints only its own rows, not the whole document clipped). A group keeps its place and
// is kept while anything of it is; rotated elements are always kept.
std::optional<Element> bandPart(const Element& e, double top, double bottom) {
    const double y0 = e.rect.top(), y1 = e.rect.bottom();
    if (e.children.empty()) {
        if (e.rotation != 0) return e;
        const double pad = e.kind == ElementKind::rule ? e.line.width : 0;
        if (y1 + pad < top || y0 - pad > bottom) return std::nullopt;
        return e;
    }
    Element c = e;
    c.children.clear();
    const double innerTop = top - y0, innerBottom = bottom - y0;
    for (const Element& child : e.children)
        if (auto kept = bandPart(child, innerTop, innerBottom)) c.children.push_back(std::move(*kept));
    const bool ownPaint = (e.kind == ElementKind::box && (e.fill.alpha() > 0 || e.border.any())) || e.rotation != 0;
    if (c.children.empty() && !(ownPaint && y1 >= top && y0 <= bottom)) return std::nullopt;
    return c;
}

// A PDF without pages: the writer always starts one, so this file is written by hand.
QByteArray emptyPdf() {
    QByteArray bytes = "%PDF-1.4\n";
    const qsizetype catalog = bytes.size();
    bytes += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const qsizetype tree = bytes.size();
    bytes += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const qsizetype xref = bytes.size();
    bytes += "xref\n0 3\n0000000000 65535 f \n";
    bytes += QByteArray::number(catalog).rightJustified(10, '0') + " 00000 n \n";
    bytes += QByteArray::number(tree).rightJustified(10, '0') + " 00000 n \n";
    bytes += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return bytes;
}

}  // namespace

QByteArray writePdfPages(const std::vector<PdfPage>& pages, const QString& title) {
    if (pages.empty()) return emptyPdf();
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);  // one device unit is one point
        writer.setCreator(QStringLiteral("Tesvar"));
        if (!title.isEmpty()) writer.setTitle(title);
        writer.setPageLayout(pageLayoutOf(pages.front().widthPt, pages.front().heightPt));
        QPainter painter;
        if (!painter.begin(&writer)) throw std::runtime_error("تعذّر إنشاء ملف PDF");
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                writer.setPageLayout(pageLayoutOf(pages[i].widthPt, pages[i].heightPt));
                if (!writer.newPage()) throw std::runtime_error("تعذّر إنشاء ملف PDF");
            }
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            if (pages[i].paint) pages[i].paint(painter);
            painter.restore();
        }
        if (!painter.end()) throw std::runtime_error("تعذّر إنشاء ملف PDF");
    }
    writeExactPageBoxes(bytes, pages);
    return bytes;
}

PreviewPage previewPageOf(const Element& content, const PrintTemplate& t) {
    const double margin = previewContentMarginPx(t);
    return {previewWidthPx(t), std::ceil(margin + content.rect.height() + margin), margin};
}

Element monoElement(const Element& element) { return monoCopy(element, 1); }

QImage rasterPreviewPage(const Element& content, const PrintTemplate& t, double pixelsPerUnit) {
    const PreviewPage page = previewPageOf(content, t);
    const int w = std::max(1, int(std::lround(page.width * pixelsPerUnit)));
    const int h = std::max(1, int(std::lround(page.height * pixelsPerUnit)));
    QImage image(w, h, QImage::Format_RGB32);  // opaque: the fastest surface to paint
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixelsPerUnit, pixelsPerUnit);
    painter.translate(page.margin, page.margin);
    if (isMono(t)) paintElement(painter, monoElement(content));
    else paintElement(painter, content);
    return image;
}

PaintedPageRows::PaintedPageRows(const Element& painted, const PreviewPage& page)
    : painted_(painted),
      margin_(page.margin),
      width_(std::max(1, int(std::lround(page.width)))),
      height_(std::max(1, int(std::lround(page.height)))),
      flags_(std::size_t(height_), 0) {}

bool PaintedPageRows::hasInk() {
    for (int from = 0; from < height_; from += kStrip) {
        const int to = std::min(height_, from + kStrip);
        paintStrip(from, to);
        for (int y = from; y < to; ++y)
            if (flags_[std::size_t(y)] & kInk) return true;
    }
    return false;
}

std::uint8_t PaintedPageRows::flagsOf(int y) {
    if (!(flags_[std::size_t(y)] & kKnown)) paintStrip(std::max(0, y - kStrip + 1), y + 1);
    return flags_[std::size_t(y)];
}

void PaintedPageRows::paintStrip(int from, int to) {
    while (from < to && (flags_[std::size_t(from)] & kKnown)) ++from;
    while (to > from && (flags_[std::size_t(to - 1)] & kKnown)) --to;
    if (from >= to) return;
    // The rows around the strip, for the tests that compare a row with its neighbours.
    const int top = std::max(0, from - kContext), bottom = std::min(height_, to + kContext);
    QImage image(width_, bottom - top, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The whole raster's painter state (rasterPreviewPage at one pixel per unit), moved up by whole rows.
        painter.translate(0, -top);
        painter.scale(1, 1);
        painter.translate(margin_, margin_);
        if (auto part = bandPart(painted_, top - margin_ - kSlack, bottom - margin_ + kSlack)) paintElement(painter, *part);
    }
    paintedRows_ += bottom - top;
    for (int y = from; y < to; ++y) {
        // Memory order of a 32-bit pixel: blue, green, red, unused.
        const std::uint8_t* row = image.constScanLine(y - top);
        const std::uint8_t* p = row;
        const std::uint8_t b0 = p[0], g0 = p[1], r0 = p[2];
        bool white = true, same = true, ink = false;
        for (int x = 0; x < width_; ++x, p += 4) {
            if (p[0] < 246 || p[1] < 246 || p[2] < 246) white = false;
            if (p[0] != b0 || p[1] != g0 || p[2] != r0) same = false;
            if (299 * p[2] + 587 * p[1] + 114 * p[0] < 239700) ink = true;
        }
        std::uint8_t flags = kKnown | (white ? kNearWhite : 0) | (same ? kUniform : 0) | (ink ? kInk : 0);
        // The tests against the neighbours (rows with too few rows around them pass neither); a near-white row
        // passes the first and never the second.
        const bool inside = y >= kVerticalReach && y + kVerticalReach < height_;
        if (white && inside) {
            flags |= kVerticalsOnly;
        } else if (inside) {
            const std::uint8_t* around[2 * kVerticalReach + 1];
            for (int d = -kVerticalReach; d <= kVerticalReach; ++d)
                around[d + kVerticalReach] = image.constScanLine(y + d - top);
            if (isCrossedOnlyByVerticals(around, width_)) {
                flags |= kVerticalsOnly;
                for (int d = 1; d <= kRuleReach && !(flags & kRowBoundary); ++d)
                    if ((y - d >= 0 && isBesideHorizontalRule(row, image.constScanLine(y - d - top), width_)) ||
                        (y + d < height_ && isBesideHorizontalRule(row, image.constScanLine(y + d - top), width_)))
                        flags |= kRowBoundary;
            }
        }
        flags_[std::size_t(y)] = flags;
    }
}

namespace {

// The strip under each page of a receipt printed in pages that holds its number, in page units.
constexpr double kReceiptPageNumberUnits = 16;

// The tables whose header repeats, in the content's coordinates, in the order pageBreakRulesOf lists them.
std::vector<PlacedElement> repeatingTables(const Element& content) {
    std::vector<PlacedElement> out;
    for (const PlacedElement& placed : flattenElements(content))
        if (placed.element->repeatHeaderHeight > 0) out.push_back(placed);
    return out;
}

void fillRepeatedHeaders(DocumentPageBands& result, const PageBreakRules* rules) {
    result.repeatedHeaderRows.assign(result.bands.size(), 0);
    if (!rules) return;
    for (std::size_t i = 1; i < result.bands.size(); ++i)
        result.repeatedHeaderRows[i] = rules->repeatedHeaderRows(result.bands[i].first);
}

}  // namespace

PageBreakRules pageBreakRulesOf(const Element& content, const PrintTemplate& t) {
    PageBreakRules rules;
    const double margin = previewContentMarginPx(t);
    for (const PlacedElement& placed : flattenElements(content)) {
        if (!placed.element->keepTogether) continue;
        const int top = int(std::floor(placed.pageRect.top() + margin));
        const int bottom = int(std::ceil(placed.pageRect.bottom() + margin));
        if (bottom - top > 1) rules.keep.push_back({top, bottom});
    }
    for (const PlacedElement& placed : repeatingTables(content)) {
        const int top = int(std::floor(placed.pageRect.top() + margin));
        const int bottom = int(std::ceil(placed.pageRect.bottom() + margin));
        rules.headers.push_back({top, bottom, int(std::ceil(placed.element->repeatHeaderHeight))});
    }
    return rules;
}

std::string pageNumberText(const PrintTemplate& t, std::size_t page, std::size_t pages) {
    const std::string arabic = "صفحة " + std::to_string(page) + " من " + std::to_string(pages);
    if (!isBilingualLayout(t)) return arabic;
    return arabic + " / Page " + std::to_string(page) + " of " + std::to_string(pages);
}

DocumentPageBands documentPageBands(CutRows& rows, const PrintTemplate& t, bool forPrint, const PageBreakRules* rules) {
    DocumentPageBands result;
    const int w = rows.width();
    if (isThermalPaper(t.paper)) {
        const double W = receiptPrintWidthMm(t);
        if (forPrint) {
            result.bands = thermalPageCuts(rows, 270 - 3, W - 3, rules);
            // A receipt of several pages ends each with its number, within the same 270 mm.
            if (result.bands.size() > 1 && w > 0)
                result.bands = thermalPageCuts(rows, 270 - 3 - kReceiptPageNumberUnits * (W - 3) / w, W - 3, rules);
        } else {
            result.bands.emplace_back(0, rows.height());
        }
        fillRepeatedHeaders(result, rules);
        return result;
    }
    const PagePoints format = pageFormatPoints(t);
    const int Hp = int(std::lround(w * format.height / format.width));
    const bool positioned = isPositionedLayout(t);
    const PageReserves reserves = pageReservesMm(t);
    const int Tp = positioned ? 0 : int(std::lround(w / paperWidthMm(t) * reserves.topMm));
    const int Bp = positioned ? 0 : int(std::lround(w / paperWidthMm(t) * reserves.bottomMm));
    result.bands = positioned ? pageCuts(rows, Hp, true) : flowPageCuts(rows, Hp, Bp, Tp, rules);
    result.topPaddingUnits = Tp;
    fillRepeatedHeaders(result, positioned ? nullptr : rules);
    return result;
}

namespace {

// The bands of the painted tree (already black and white with dot_matrix); none when it paints nothing.
std::optional<DocumentPageBands> pageBandsOf(const Element& painted, const PreviewPage& preview, const PrintTemplate& t,
                                             bool forPrint) {
    PaintedPageRows rows(painted, preview);
    if (!rows.hasInk()) return std::nullopt;
    const PageBreakRules rules = pageBreakRulesOf(painted, t);
    return documentPageBands(rows, t, forPrint, &rules);
}

// The page number under a page's content, centred in `height` units of `width`.
Element pageNumberElement(const PrintTemplate& t, std::size_t page, std::size_t pages, double width, double size) {
    TextStyle style;
    style.size = size;
    style.family = printFontFamily(t);
    style.color = isMono(t) ? QColor(0, 0, 0) : QColor(0x55, 0x55, 0x55);
    return textElement(pageNumberText(t, page, pages), style, width, TextFlow::shrinkToFit, TextAlign::center);
}

}  // namespace

std::optional<DocumentPageBands> documentPageBands(const Element& content, const PrintTemplate& t, bool forPrint) {
    const PreviewPage preview = previewPageOf(content, t);
    if (isMono(t)) return pageBandsOf(monoElement(content), preview, t, forPrint);
    return pageBandsOf(content, preview, t, forPrint);
}

std::optional<QByteArray> renderDocumentPdf(const Element& content, const PrintTemplate& t, bool forPrint) {
    std::optional<Element> mono;
    if (isMono(t)) mono = monoElement(content);
    // The pages are painted before this returns, so the tree is used in place rather than copied.
    const Element* painted = mono ? &*mono : &content;
    const PreviewPage preview = previewPageOf(content, t);
    const auto cut = pageBandsOf(*painted, preview, t, forPrint);
    if (!cut) return std::nullopt;
    const double w = preview.width;
    const double margin = preview.margin;
    const std::vector<PlacedElement> tables = repeatingTables(*painted);
    // A page that continues a table starts with the table's header (its first rows, clipped), then its band.
    const auto paintHeader = [&tables, margin, w, cut](QPainter& p, std::size_t page) -> double {
        const int rows = page < cut->repeatedHeaderRows.size() ? cut->repeatedHeaderRows[page] : 0;
        if (rows <= 0) return 0;
        const int start = cut->bands[page].first;
        for (const PlacedElement& placed : tables) {
            const double top = placed.pageRect.top() + margin, bottom = placed.pageRect.bottom() + margin;
            if (start < top + rows || start >= bottom) continue;
            const Element& table = *placed.element;
            p.save();
            p.setClipRect(QRectF(0, 0, w, rows));
            p.translate(margin + placed.pageRect.left() - table.rect.left(), -table.rect.top());
            if (auto head = bandPart(table, table.rect.top() - 1, table.rect.top() + rows + 1)) paintElement(p, *head);
            p.restore();
            return rows;
        }
        return 0;
    };
    const auto paintBand = [painted, margin, w](QPainter& p, std::pair<int, int> band) {
        p.setClipRect(QRectF(0, 0, w, band.second - band.first));
        p.translate(0, -band.first);
        p.translate(margin, margin);
        // In the content's coordinates the band runs from its first row less the margin; a row of slack on
        // both sides keeps lines drawn across a cut.
        if (auto part = bandPart(*painted, band.first - margin - 1, band.second - margin + 1)) paintElement(p, *part);
    };
    const std::size_t count = cut->bands.size();
    std::vector<PdfPage> pages;
    if (isThermalPaper(t.paper)) {
        const double pageWidth = receiptPrintWidthMm(t) * kPointsPerMm;
        const double m = kReceiptMarginMm * kPointsPerMm;
        const double K = pageWidth - 2 * m;
        // A receipt cut into pages ends each with its number, in a strip of its own.
        const double numberUnits = count > 1 ? kReceiptPageNumberUnits : 0;
        for (std::size_t i = 0; i < count; ++i) {
            const auto band = cut->bands[i];
            const int header = i < cut->repeatedHeaderRows.size() ? cut->repeatedHeaderRows[i] : 0;
            const double units = band.second - band.first + header + numberUnits;
            pages.push_back({pageWidth, K * units / w + 2 * m, [=, &t](QPainter& p) {
                                 p.translate(m, m);
                                 p.scale(K / w, K / w);
                                 p.save();
                                 const double shift = paintHeader(p, i);
                                 p.translate(0, shift);
                                 paintBand(p, band);
                                 p.restore();
                                 if (numberUnits > 0) {
                                     Element number = pageNumberElement(t, i + 1, count, w - 2 * margin, 9);
                                     number.rect.moveTo(margin, units - numberUnits + 2);
                                     paintElement(p, number);
                                 }
                             }});
        }
    } else {
        const PagePoints format = pageFormatPoints(t);
        const double scale = format.width / w;
        const double topPadding = cut->topPaddingUnits * scale;
        // The number sits in the page's bottom margin, above a letterhead's printed footer.
        const double bottomUnits = pageReservesMm(t).bottomMm * w / paperWidthMm(t);
        const double footerUnits = footerReserveMm(t) * w / paperWidthMm(t);
        const double numberRoom = bottomUnits - footerUnits;
        const bool numbered = count > 1 && numberRoom >= 6 && !isPositionedLayout(t);
        for (std::size_t i = 0; i < count; ++i) {
            const auto band = cut->bands[i];
            const double padding = i == 0 ? 0 : topPadding;
            pages.push_back({format.width, format.height, [=, &t](QPainter& p) {
                                 p.save();
                                 p.translate(0, padding);
                                 p.scale(scale, scale);
                                 const double shift = paintHeader(p, i);
                                 p.translate(0, shift);
                                 paintBand(p, band);
                                 p.restore();
                                 if (numbered) {
                                     p.scale(scale, scale);
                                     const double size = std::min(9.0, numberRoom * 0.6);
                                     Element number = pageNumberElement(t, i + 1, count, w - 2 * margin, size);
                                     const double pageUnits = format.height / scale;
                                     number.rect.moveTo(margin, pageUnits - footerUnits - numberRoom / 2 -
                                                                    number.rect.height() / 2);
                                     paintElement(p, number);
                                 }
                             }});
        }
    }
    return writePdfPages(pages);
}

FramedPlacement framedPlacement(QSizeF contentSize, PaperSize paper, bool landscape) {
    FramedPlacement placed;
    const double cw = std::max(1.0, contentSize.width()), ch = std::max(1.0, contentSize.height());
    if (paper == PaperSize::thermal80 || paper == PaperSize::thermal58) {
        const double m = kReceiptMarginMm * kPointsPerMm;
        placed.pageWidthPt = (paper == PaperSize::thermal58 ? 48 : 72) * kPointsPerMm;
        const double contentWidth = placed.pageWidthPt - 2 * m;
        const double contentHeight = contentWidth * ch / cw;
        placed.pageHeightPt = contentHeight + 2 * m;
        placed.contentPt = QRectF(m, m, contentWidth, contentHeight);
        return placed;
    }
    const bool a5 = paper == PaperSize::a5;
    double pw = (a5 ? 148 : 210) * kPointsPerMm, ph = (a5 ? 210 : 297) * kPointsPerMm;
    if (landscape) std::swap(pw, ph);
    const double margin = a5 ? 12 : 18;
    const double boxW = pw - 2 * margin, boxH = ph - 2 * margin;
    const double s = std::min(boxW / cw, boxH / ch);
    placed.pageWidthPt = pw;
    placed.pageHeightPt = ph;
    placed.contentPt = QRectF(margin + (boxW - cw * s) / 2, margin, cw * s, ch * s);
    return placed;
}

QByteArray framedPdf(const std::vector<QSizeF>& sizes, PaperSize paper, bool landscape,
                     const std::function<void(QPainter&, std::size_t page)>& paint, const QString& title) {
    std::vector<PdfPage> pages;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const QSizeF size = sizes[i];
        const FramedPlacement placed = framedPlacement(size, paper, landscape);
        pages.push_back({placed.pageWidthPt, placed.pageHeightPt, [=, &paint](QPainter& p) {
                             p.translate(placed.contentPt.topLeft());
                             p.scale(placed.contentPt.width() / std::max(1.0, size.width()),
                                     placed.contentPt.height() / std::max(1.0, size.height()));
                             p.setClipRect(QRectF(QPointF(0, 0), size));
                             paint(p, i);
                         }});
    }
    return writePdfPages(pages, title);
}

QByteArray imagesToPdf(const std::vector<QImage>& images, PaperSize paper, bool landscape) {
    std::vector<QSizeF> sizes;
    for (const QImage& image : images) sizes.emplace_back(image.width(), image.height());
    return framedPdf(sizes, paper, landscape, [&images](QPainter& p, std::size_t i) {
        p.drawImage(QRectF(0, 0, images[i].width(), images[i].height()), images[i]);
    });
}

QByteArray elementPagesToPdf(const std::vector<Element>& pages, PaperSize paper, bool landscape, const QString& title) {
    std::vector<QSizeF> sizes;
    for (const Element& page : pages) sizes.push_back(page.rect.size());
    return framedPdf(sizes, paper, landscape, [&pages](QPainter& p, std::size_t i) {
        p.translate(-pages[i].rect.topLeft());
        paintElement(p, pages[i]);
    }, title);
}

}  // namespace tesvar
