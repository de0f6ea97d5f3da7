/*
 * Builds the label documents by collecting pages whose paint callbacks draw later, when
 * writePdfPages runs them. The label printer path paints one shared raster image on each copy's
 * page, while the sheet path paints the labels directly through a grid from labelSheetLayout. The
 * grid is computed in millimetres and turned into points only at painting. Both builders give no
 * document when there is nothing to print, but they treat a stop from goOn differently: the
 * printer path writes the pages gathered so far, the sheet path returns nothing.
 */
#include "printing/labels/label_pdf.h"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPainter>

#include "printing/render/pdf_output.h"

namespace tesvar {

namespace {

constexpr double kA4WidthPt = 210 * kPointsPerMm;
constexpr double kA4HeightPt = 297 * kPointsPerMm;
constexpr double kSheetMarginPt = 20 * kPointsPerMm;
constexpr double kLabelImageRatio = 4;

void drawCentred(QPainter& p, const QImage& image, double pageW, double pageH) {
    // Leaves the page untouched when rendering gave no image, and keeps the divisions below from
    // dividing by zero.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return;
    // The smaller ratio keeps the proportions and fits both sides. An 800×400 image on a 200×200
    // page gets 0.25, so it is drawn 200×100 starting 50 down.
    const double s = std::min(pageW / image.width(), pageH / image.height());
    const double w = image.width() * s;
    const double h = image.height() * s;
    p.fillRect(QRectF(0, 0, pageW, pageH), Qt::white);
    // Smoothing would blend neighbouring black and white pixels into greys.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF((pageW - w) / 2, (pageH - h) / 2, w, h), image);
}

// The images of one label's copies: rendered for its first page, released after its last.
struct SharedLabelImage {
    std::shared_ptr<const DrawnLabel> label;
    int pagesLeft = 0;
    std::optional<QImage> image;

    const QImage& take() {
        // An empty optional means not rendered yet, while a null QImage means rendering gave
        // nothing. Storing the null image avoids another attempt for every further copy.
        if (!image) {
            const auto pixels = label->render(kLabelImageRatio, true);
            image = pixels ? rgbaToQImage(*pixels) : QImage();
        }
        return *image;
    }
    void done() {
        if (--pagesLeft <= 0) image.reset();
    }
};

}  // namespace

// Counts copies without asking whether a label is blank; a negative count adds nothing.
int labelCount(const std::vector<LabelRun>& runs) {
    int n = 0;
    for (const LabelRun& r : runs)
        if (r.label) n += std::max(0, r.copies);
    return n;
}

LabelPageFormat a4SheetFormat() {
    return {kA4WidthPt, kA4HeightPt, kSheetMarginPt, kSheetMarginPt, kSheetMarginPt, kSheetMarginPt};
}

LabelSheetLayout labelSheetLayout(double widthMm, double heightMm, int columns, const LabelPageFormat& page,
                                  bool rightToLeft) {
    LabelSheetLayout l;
    l.page = page;
    l.rightToLeft = rightToLeft;
    // The floor of 1 mm keeps the area positive even when the margins are wider than the page.
    const double areaW = std::max(1.0, (page.widthPt - page.marginLeftPt - page.marginRightPt) / kPointsPerMm);
    const double areaH = std::max(1.0, (page.heightPt - page.marginTopPt - page.marginBottomPt) / kPointsPerMm);
    widthMm = std::max(1.0, widthMm);
    heightMm = std::max(1.0, heightMm);
    // One factor for both directions, never above 1. On A4 the area is 170×257 mm, so a 340×100
    // label gets 0.5 and prints at 170×50.
    l.scale = std::min({1.0, areaW / widthMm, areaH / heightMm});
    l.labelWidthMm = widthMm * l.scale;
    l.labelHeightMm = heightMm * l.scale;
    // A width or height that fits exactly must not lose its place to rounding.
    constexpr double slack = 1e-6;
    // n labels need n widths and n - 1 gaps, so adding one gap to the area lets a plain division
    // count them. For 50 mm labels on A4, 171.59 / 51.59 = 3.33 gives 3 columns; for a height of
    // 30 mm, 258.59 / 31.59 = 8.19 gives 8 rows.
    const int fit = std::max(1, static_cast<int>(std::floor((areaW + kSheetGapMm + slack) / (l.labelWidthMm + kSheetGapMm))));
    // The requested columns are an upper limit; they are reduced when fewer fit, never raised to
    // fill the width.
    l.columns = std::min(clampLabelColumns(columns), fit);
    l.rowsPerPage = std::max(1, static_cast<int>(std::floor((areaH + kSheetGapMm + slack) / (l.labelHeightMm + kSheetGapMm))));
    return l;
}

QPointF LabelSheetLayout::labelTopLeftMm(int indexOnPage) const {
    const int col = indexOnPage % columns;
    const int row = indexOnPage / columns;
    const double left = page.marginLeftPt / kPointsPerMm;
    const double top = page.marginTopPt / kPointsPerMm;
    const double areaW = (page.widthPt - page.marginLeftPt - page.marginRightPt) / kPointsPerMm;
    const double step = labelWidthMm + kSheetGapMm;
    // Right to left, column 0 touches the right edge of the area and later columns step leftwards.
    // With 50 mm labels on A4 the first two x values are 140 and 88.41, against 20 and 71.59 left
    // to right.
    const double x = rightToLeft ? left + areaW - labelWidthMm - col * step : left + col * step;
    return {x, top + row * (labelHeightMm + kSheetGapMm)};
}

std::optional<QByteArray> buildLabelPrinterPdf(const std::vector<LabelRun>& runs, std::optional<LabelPageFormat> format,
                                               const LabelPdfGoOn& goOn) {
    std::vector<PdfPage> pages;
    for (const LabelRun& run : runs) {
        if (!run.label || run.copies <= 0) continue;
        if (goOn && !goOn()) break;
        // A cheap look at ratio 1 leaves blank labels out before any page is made for them.
        if (!run.label->render(1, true)) continue;
        double pageW = run.label->widthMm() * kPointsPerMm;
        double pageH = run.label->heightMm() * kPointsPerMm;
        // The given format replaces the label's own size only below 148 mm in width, so an A4
        // choice is ignored here. Its margins are not used.
        if (format && format->widthPt > 0 && format->heightPt > 0 && format->widthPt < kA5WidthPoints) {
            pageW = format->widthPt;
            pageH = format->heightPt;
        }
        // One holder per run, captured by each of its pages, so all copies share a single
        // rendering. pagesLeft must equal the number of pages pushed below, or the image is
        // released too early or kept too long.
        auto shared = std::make_shared<SharedLabelImage>();
        shared->label = run.label;
        shared->pagesLeft = run.copies;
        for (int c = 0; c < run.copies; ++c)
            pages.push_back({pageW, pageH, [shared, pageW, pageH](QPainter& p) {
                                 // take() returns a reference into the holder, so drawing must
                                 // finish before done() may release the image.
                                 drawCentred(p, shared->take(), pageW, pageH);
                                 shared->done();
                             }});
    }
    if (pages.empty()) return std::nullopt;
    return writePdfPages(pages, QStringLiteral("Tesvar labels"));
}

std::optional<QByteArray> buildLabelSheetPdf(const std::vector<LabelRun>& runs, int columns,
                                             std::optional<LabelPageFormat> format, bool rightToLeft,
                                             const LabelPdfGoOn& goOn) {
    // Every copy in list order; a blank label keeps its place on the sheet, as on screen.
    std::vector<std::shared_ptr<const DrawnLabel>> labels;
    bool anyInk = false;
    for (const LabelRun& run : runs) {
        if (!run.label || run.copies <= 0) continue;
        if (goOn && !goOn()) return std::nullopt;
        // Once one label has ink, the trial renderings stop.
        if (!anyInk && run.label->render(1, false)) anyInk = true;
        // Copies repeat the shared pointer, not the drawing.
        labels.insert(labels.end(), static_cast<std::size_t>(run.copies), run.label);
    }
    if (labels.empty() || !anyInk) return std::nullopt;
    const LabelPageFormat page = format && format->widthPt > 0 && format->heightPt > 0 ? *format : a4SheetFormat();
    // The first label's size sets the cell and scale for the whole document.
    const DrawnLabel& first = *labels.front();
    const LabelSheetLayout layout = labelSheetLayout(first.widthMm(), first.heightMm(), columns, page, rightToLeft);
    const int count = static_cast<int>(labels.size());
    std::vector<PdfPage> pages;
    for (int pageIndex = 0; pageIndex < layout.pageCount(count); ++pageIndex) {
        pages.push_back({page.widthPt, page.heightPt, [labels, layout, pageIndex, count](QPainter& p) {
                             p.fillRect(QRectF(0, 0, layout.page.widthPt, layout.page.heightPt), Qt::white);
                             const int start = pageIndex * layout.perPage();
                             // The last page may be partly filled: 30 labels at 24 a page leave
                             // indexes 24 to 29 for the second.
                             const int end = std::min(count, start + layout.perPage());
                             for (int i = start; i < end; ++i) {
                                 const QPointF at = layout.labelTopLeftMm(i - start);
                                 p.save();
                                 // Moved before scaling, so the offset stays in page points. The
                                 // surrounding save and restore stop one label's transform from
                                 // carrying over to the next.
                                 p.translate(at.x() * kPointsPerMm, at.y() * kPointsPerMm);
                                 // Logical label pixels to points, shrunk only when the label is larger than the area.
                                 const double s = kPointsPerMm / kLabelPxPerMm * layout.scale;
                                 // At full size one drawing unit is about 0.75 points, so a 50 mm
                                 // label of 189 units covers 141.7 points.
                                 p.scale(s, s);
                                 labels[static_cast<std::size_t>(i)]->paint(p);
                                 p.restore();
                             }
                         }});
    }
    return writePdfPages(pages, QStringLiteral("Tesvar labels A4"));
}

}  // namespace tesvar
