#pragma once
// The one renderer of free designs: document printing and its preview, labels, the templates manager and
// the designer canvas all draw through these views. Geometry stays in millimetres and becomes pixels
// (millimetres × scale) only when an element is placed; the views paint on any QPainter (an image, a PDF
// page, a widget). Texts are shaped by Qt's text engine (HarfBuzz) through one routine, so the table plan
// counts the same lines the drawing shows.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QSizeF>

#include "printing/freeform/free_design.h"

class QPainter;

namespace tesvar {

inline constexpr double kMmPerPoint = 0.35277777777777775;

// What a design is drawn from; made by the caller for one printout (or kept by the designer).
struct FreeDataSource {
    std::function<std::optional<std::string>(std::string_view key)> field;
    std::function<std::optional<std::string>(std::string_view column, int row)> cell;
    int rowCount = 0;
    std::string qrText;
    std::string logoPath;
    std::optional<std::string> fontFamily;
    bool dotMatrix = false;  // black only: texts, borders and rules black, no fills
    bool preview = false;    // the designer: placeholders for missing data, sample rows

    std::string fieldText(std::string_view key) const;
    std::string cellText(std::string_view column, int row) const;
};

// Six hexadecimal digits, or three each doubled, "#" anywhere ignored; none for anything else.
std::optional<QColor> parseHexColor(std::string_view text);

struct FreeTextStyle {
    std::string family;  // empty: the print face
    double sizePx = 10;
    int weight = 400;
    bool italic = false;
    QColor color = Qt::black;
    double lineHeight = 1.2;  // factor of the size
};
FreeTextStyle elementTextStyle(const DesignElement& e, const FreeDataSource& data, double scale,
                               std::optional<bool> bold = std::nullopt);

// One measured or drawn text: the lines Qt's engine makes of it at a width (or one line), at most maxLines.
struct ShapedFreeText;
struct FreeTextBlock {
    std::shared_ptr<const ShapedFreeText> shaped;
    double width = 0;   // wrap: the layout width; one line: its natural width
    double height = 0;  // lines × line height
    int lines = 0;
    QColor color = Qt::black;
    void draw(QPainter& p, QPointF topLeft) const;
};
FreeTextBlock shapeFreeText(const std::string& text, const FreeTextStyle& style, std::optional<double> wrapWidth,
                            int maxLines, std::string_view align);
// The lines of a wrapping cell text at that width in mm (the style at scale 1), clamped to 1..maxLines.
int countCellLines(const std::string& text, const FreeTextStyle& style, double widthMm, int maxLines = 3);

struct TablePlan {
    std::vector<std::vector<int>> pages;  // the 0-based rows of every page
    std::vector<double> rowHeights;       // mm
    double extra = 0;                     // mm a growing table adds to its designed height
};
// The plan of the first table of the design; the data source's family stands for texts without their own.
TablePlan planTableRows(const FreeDesign& design, const FreeDataSource& data, bool thermal);

struct BoundsMm {
    double left = 0, top = 0, right = 0, bottom = 0;
};
BoundsMm elementBoundsMm(const DesignElement& e, std::optional<double> y = std::nullopt,
                         std::optional<double> h = std::nullopt);
std::vector<double> tableColumnWidthsMm(const DesignElement& table);

// The dash of a stroke: solid, or the lengths of a dash and its gap in pixels.
struct DashLengths {
    bool solid = true;
    double dash = 0;
    double gap = 0;
};
DashLengths dashLengths(std::string_view dash, double strokeWidth);
// The dashes a dashed or dotted path is stroked as (the path itself when solid).
std::vector<QPainterPath> dashSegments(const QPainterPath& path, std::string_view dash, double strokeWidth);
void strokeStyledPath(QPainter& p, const QPainterPath& path, const QPen& pen, std::string_view dash, double strokeWidth);

struct LinePainter {
    bool vertical = false;
    double width = 0;
    QColor color = Qt::black;
    std::string dash = "solid";
    void paint(QPainter& p, QSizeF size) const;
};

struct BoxPainter {
    double strokeWidth = 0;
    QColor strokeColor = Qt::black;
    std::string dash = "solid";
    std::optional<QColor> fill;
    double radius = 0;
    void paint(QPainter& p, QSizeF size) const;
};

struct TableGridPainter {
    double scale = 1;
    double tableWidthMm = 0;
    double drawnHeightMm = 0;
    std::vector<double> columnLeftsMm;
    std::vector<double> rowBottomsMm;  // header first
    double outerStroke = 0;
    double rowRule = 0;
    double columnRule = 0;
    QColor color = Qt::black;
    std::string dash = "solid";
    // The solid rules between rows and columns, in pixels (the outer border is drawn separately).
    std::vector<QRectF> rules() const;
    void paint(QPainter& p) const;
};

// One element placed on one page: its box in pixels of the page, and its y and height in mm after growth.
struct PlacedFreeElement {
    std::size_t index = 0;  // in the design
    QRectF box;
    double yMm = 0;
    double hMm = 0;
    std::vector<int> rows;  // the items table: this page's rows
};

class FreePageView {
public:
    // `logo`: the data source's logo picture, decoded once for all pages (null: none, or not decodable).
    FreePageView(const FreeDesign& design, const FreeDataSource& data, double widthMm, double heightMm, double scale,
                 const TablePlan& plan, int pageIndex, std::shared_ptr<const QImage> logo = nullptr);
    QSizeF sizePx() const;
    const std::vector<PlacedFreeElement>& placed() const { return placed_; }
    void paint(QPainter& p) const;
    // The text a field element shows on this page ("" when nothing).
    std::string fieldElementText(const DesignElement& e) const;

private:
    void paintElement(QPainter& p, const PlacedFreeElement& placed) const;
    void paintTextBox(QPainter& p, const DesignElement& e, const std::string& text, QSizeF box) const;
    void paintTable(QPainter& p, const DesignElement& e, const PlacedFreeElement& placed, bool items) const;

    const FreeDesign& design_;
    const FreeDataSource& data_;
    double widthMm_, heightMm_, scale_;
    const TablePlan& plan_;
    int page_, pageCount_;
    std::shared_ptr<const QImage> logo_;
    std::vector<PlacedFreeElement> placed_;
};

// All pages of a design; the design and data source must outlive the view.
class FreeDesignView {
public:
    FreeDesignView(FreeDesign design, FreeDataSource data, double widthMm, double heightMm, double scale, bool thermal);
    FreeDesignView(const FreeDesignView&) = delete;
    FreeDesignView& operator=(const FreeDesignView&) = delete;

    const FreeDesign& design() const { return design_; }
    const FreeDataSource& data() const { return data_; }
    const TablePlan& plan() const { return plan_; }
    double widthMm() const { return widthMm_; }
    double pageHeightMm() const { return heightMm_ + plan_.extra; }  // a roll lengthens with its table
    double scale() const { return scale_; }
    bool thermal() const { return thermal_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    const FreePageView& page(int i) const { return *pages_[static_cast<std::size_t>(i)]; }
    // The pages stacked top to bottom without gaps.
    QSizeF sizePx() const;
    void paint(QPainter& p) const;

private:
    FreeDesign design_;
    FreeDataSource data_;
    double widthMm_, heightMm_, scale_;
    bool thermal_;
    TablePlan plan_;
    std::shared_ptr<const QImage> logo_;
    std::vector<std::unique_ptr<FreePageView>> pages_;
};

// One PDF page per view page, each exactly the page's size in millimetres; its texts are real shaped text.
QByteArray freeDesignPdf(const FreeDesignView& view, const QString& title = {});
// A page as a white picture at the view's scale.
QImage freeDesignPageImage(const FreeDesignView& view, int page);

}  // namespace tesvar
