/*
 * Builds the plain elements of a printout tree and walks finished trees, either to list the
 * elements with their place on the page or to paint them. Both walks go depth first with a parent
 * before its children, so the listing has the order of the painting and a later sibling covers an
 * earlier one. Rectangles are relative to the parent: listing adds the offsets up, painting moves
 * the painter's origin. Text isn't measured here; painting reuses the shaped lines the element
 * holds.
 */
#include "printing/layout/elements.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "printing/layout/internal/shaped_text.h"

namespace tesvar {

Element groupElement(std::string name, double width, double height) {
    Element e;
    e.name = std::move(name);
    e.rect = QRectF(0, 0, width, height);
    return e;
}

Element boxElement(QRectF rect, QColor fill, BoxBorder border) {
    Element e;
    e.kind = ElementKind::box;
    e.rect = rect;
    e.fill = fill;
    e.border = border;
    return e;
}

// The rect is the bounding box of the two points and the ends are stored relative to it: from (10,
// 5) to (2, 5) gives a rect at (2, 5), 8 wide and 0 high, with from (8, 0) and to (0, 0).
Element ruleElement(QPointF from, QPointF to, Edge line) {
    Element e;
    e.kind = ElementKind::rule;
    const double x = std::min(from.x(), to.x()), y = std::min(from.y(), to.y());
    e.rect = QRectF(x, y, std::fabs(to.x() - from.x()), std::fabs(to.y() - from.y()));
    e.from = from - QPointF(x, y);
    e.to = to - QPointF(x, y);
    e.line = line;
    return e;
}

Element spaceElement(double width, double height) {
    Element e = groupElement("space", width, height);
    return e;
}

namespace {

// Only offsets are added up, so the page rectangle of a rotated element, or of a child of one, is
// the place before turning.
void flatten(const Element& e, QPointF origin, std::vector<PlacedElement>& out) {
    const QRectF page = e.rect.translated(origin);
    out.push_back({&e, page});
    for (const Element& c : e.children) flatten(c, page.topLeft(), out);
}

QPen penFor(const Edge& edge) {
    QPen pen(edge.color);
    pen.setWidthF(edge.width);
    pen.setCapStyle(Qt::FlatCap);
    if (edge.style == LineStyle::dashed) pen.setStyle(Qt::DashLine);
    if (edge.style == LineStyle::dotted) pen.setStyle(Qt::DotLine);
    return pen;
}

void paintEdge(QPainter& p, const Edge& edge, QPointF a, QPointF b) {
    // Qt draws a pen of width 0 as a one-pixel line, so an edge without width has to be skipped,
    // not drawn.
    if (edge.width <= 0 || edge.color.alpha() == 0) return;
    p.setPen(penFor(edge));
    p.drawLine(a, b);
}

void paintText(QPainter& p, const Element& e) {
    if (!e.shaped || !e.shaped->layout) return;
    const QTextLayout& layout = *e.shaped->layout;
    p.setPen(e.style.color);
    if (e.flow == TextFlow::wrap) {
        layout.draw(&p, QPointF(0, 0));
        return;
    }
    // One line, placed by its alignment inside the box; shrunk as a whole when it did not fit.
    const double drawn = e.shaped->naturalWidth * e.shrink;
    double x = 0;
    const bool rtl = layout.textOption().textDirection() == Qt::RightToLeft;
    // True for start in right-to-left text and for end in left-to-right text; the two other pairs
    // stay at x = 0.
    const bool atRight = (e.align == TextAlign::start) == rtl;
    if (e.align == TextAlign::center) x = (e.rect.width() - drawn) / 2;
    else if (atRight) x = e.rect.width() - drawn;
    const double y = (e.rect.height() - e.shaped->height * e.shrink) / 2;
    p.save();
    // The clip is set before the translate and scale below, so it is the element's box and not a
    // shifted or shrunk copy of it.
    if (e.flow == TextFlow::oneLine) p.setClipRect(QRectF(0, 0, e.rect.width(), e.rect.height()), Qt::IntersectClip);
    p.translate(x, y);
    p.scale(e.shrink, e.shrink);
    layout.draw(&p, QPointF(0, 0));
    p.restore();
}

}  // namespace

std::vector<PlacedElement> flattenElements(const Element& root) {
    std::vector<PlacedElement> out;
    flatten(root, QPointF(0, 0), out);
    return out;
}

std::vector<std::string> elementTexts(const Element& root) {
    std::vector<std::string> out;
    for (const PlacedElement& p : flattenElements(root))
        if (p.element->kind == ElementKind::text) out.push_back(p.element->text);
    return out;
}

// The result points into the tree under root, so it holds only while that tree lives and its child
// lists stay unchanged.
std::optional<PlacedElement> findElement(const Element& root, std::string_view name) {
    for (const PlacedElement& p : flattenElements(root))
        if (p.element->name == name) return p;
    return std::nullopt;
}

void paintElement(QPainter& p, const Element& e) {
    p.save();
    p.translate(e.rect.topLeft());
    if (e.rotation != 0) {
        const QPointF centre(e.rect.width() / 2, e.rect.height() / 2);
        p.translate(centre);
        p.rotate(-e.rotation * 180.0 / M_PI);  // anticlockwise on the page
        p.translate(-centre);
    }
    if (e.opacity < 1) p.setOpacity(p.opacity() * e.opacity);
    const QRectF local(0, 0, e.rect.width(), e.rect.height());
    if (e.clip) p.setClipRect(local, Qt::IntersectClip);
    switch (e.kind) {
        case ElementKind::box:
            if (e.cornerRadius > 0) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setBrush(e.fill.alpha() > 0 ? QBrush(e.fill) : QBrush(Qt::NoBrush));
                if (e.border.top.width > 0 && e.border.top.color.alpha() > 0) p.setPen(penFor(e.border.top));
                else p.setPen(Qt::NoPen);
                // A pen is centred on its path; moving the path in by half the line width keeps
                // the whole border inside the rect.
                const double inset = e.border.top.width / 2;
                p.drawRoundedRect(local.adjusted(inset, inset, -inset, -inset), e.cornerRadius, e.cornerRadius);
                break;
            }
            if (e.fill.alpha() > 0) p.fillRect(local, e.fill);
            paintEdge(p, e.border.top, local.topLeft(), local.topRight());
            paintEdge(p, e.border.bottom, local.bottomLeft(), local.bottomRight());
            paintEdge(p, e.border.left, local.topLeft(), local.bottomLeft());
            paintEdge(p, e.border.right, local.topRight(), local.bottomRight());
            break;
        case ElementKind::text: paintText(p, e); break;
        case ElementKind::rule: paintEdge(p, e.line, e.from, e.to); break;
        case ElementKind::image:
            if (e.image && !e.image->isNull()) {
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(e.imageRect, *e.image);
            }
            break;
        case ElementKind::group: break;
    }
    if (e.painter && *e.painter) {
        p.save();
        (*e.painter)(p);
        p.restore();
    }
    // Children are painted before the restore, so they inherit this element's origin, rotation,
    // clip and opacity; nested opacities multiply, 0.5 inside 0.5 giving 0.25.
    for (const Element& c : e.children) paintElement(p, c);
    p.restore();
}

}  // namespace tesvar
