#pragma once
// The element tree a printout is made of, in page units: groups, boxes, texts, rules and images. Every
// element's rectangle is relative to its parent's top-left corner; the tree paints on any QPainter (screen,
// image, PDF, printer) whose coordinates are page units. Tests read the tree, not pixels.
//
// Texts are laid out and shaped once, when the element is made (QTextLayout, right to left for Arabic); the
// element keeps that layout and paints it as it is, so a preview and a PDF show the same lines.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;
class QTextLayout;
class QImage;

namespace tesvar {

enum class ElementKind { group, box, text, rule, image };
enum class LineStyle { solid, dashed, dotted };
enum class TextAlign { start, center, end };
// wrap: lines broken at the width; oneLine: one line, clipped; shrinkToFit: one line scaled down as a whole
// until it fits the width, never enlarged.
enum class TextFlow { wrap, oneLine, shrinkToFit };

struct TextStyle {
    double size = 14;  // page units
    int weight = 400;
    QColor color = QColor(0, 0, 0);
    std::string family;       // empty: the default print face
    double lineHeight = 0;    // factor of the size; 0: the face's own line spacing
    double scale = 1;         // a block's text scale, applied to every size made from this style

    double effectiveSize() const { return size * scale; }
    TextStyle withSize(double s) const {
        TextStyle c = *this;
        c.size = s;
        return c;
    }
    TextStyle withWeight(int w) const {
        TextStyle c = *this;
        c.weight = w;
        return c;
    }
};

struct Edge {
    double width = 0;  // 0: no line
    QColor color = QColor(0, 0, 0);
    LineStyle style = LineStyle::solid;
};

struct BoxBorder {
    Edge top, right, bottom, left;
    bool any() const { return top.width > 0 || right.width > 0 || bottom.width > 0 || left.width > 0; }
    static BoxBorder all(Edge e) { return {e, e, e, e}; }
};

// The shaped lines of one text, shared by copies of its element.
struct ShapedText;

struct Element {
    ElementKind kind = ElementKind::group;
    std::string name;  // a block or cell name for readers of the tree; painting ignores it
    QRectF rect;       // relative to the parent's top-left corner
    std::vector<Element> children;
    bool clip = false;       // children are clipped to the rect
    double opacity = 1;
    double rotation = 0;     // radians, anticlockwise, about the rect's centre
    // Page breaking (painting ignores both): a page never ends inside an element kept together (a table row,
    // a receipt line, the totals with the amount in words and the QR) unless it is taller than a page; a table
    // whose first `repeatHeaderHeight` units are its header prints them again at the top of every page it
    // continues on.
    bool keepTogether = false;
    double repeatHeaderHeight = 0;

    // box
    QColor fill = QColor(0, 0, 0, 0);
    BoxBorder border;
    double cornerRadius = 0;  // rounded corners: the fill and a border of the top edge's line, all round

    // text
    std::string text;
    TextStyle style;
    TextAlign align = TextAlign::start;
    TextFlow flow = TextFlow::wrap;
    double shrink = 1;       // the factor a shrunk one-line text is drawn at
    double naturalWidth = 0; // the text's own width at its size, before any shrinking
    int lineCount = 0;
    std::shared_ptr<const ShapedText> shaped;

    // rule: from and to, relative to the rect's top-left
    QPointF from, to;
    Edge line;

    // image: the fitted picture inside rect
    std::shared_ptr<const QImage> image;
    QRectF imageRect;  // relative to the rect's top-left

    // A drawing of its own, in the element's coordinates, over its fill and under its children: a page of a
    // free design, which its renderer paints on whatever painter the tree is painted on.
    std::shared_ptr<const std::function<void(QPainter&)>> painter;

    double right() const { return rect.x() + rect.width(); }
    double bottom() const { return rect.y() + rect.height(); }
    // Moves the element (and so its children) by the offset.
    void moveBy(double dx, double dy) { rect.translate(dx, dy); }
};

Element groupElement(std::string name, double width, double height);
Element boxElement(QRectF rect, QColor fill, BoxBorder border = {});
Element ruleElement(QPointF from, QPointF to, Edge line);
Element spaceElement(double width, double height);

// Depth-first, in paint order: every element with its rectangle in the root's coordinates.
struct PlacedElement {
    const Element* element;
    QRectF pageRect;
};
std::vector<PlacedElement> flattenElements(const Element& root);
// The texts of the tree in paint order.
std::vector<std::string> elementTexts(const Element& root);
// The first element of that name, depth first; with its page rectangle.
std::optional<PlacedElement> findElement(const Element& root, std::string_view name);

void paintElement(QPainter& painter, const Element& element);

}  // namespace tesvar
