#include "printing/layout/document_layout.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "printing/blocks/standard_blocks.h"
#include "printing/layout/layout_primitives.h"

namespace tesvar {

namespace {

std::string documentLayoutTrim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

bool isKnownBlock(std::string_view name) {
    for (const char* b : kBlockNames)
        if (name == b) return true;
    return false;
}

const LayoutBlocks& blocksOf(const DocumentLayout& layout) {
    return layout.blocks ? *layout.blocks : standardLayoutBlocks();
}

TextStyle styleAt(const DocumentLayout& layout, double textScale) {
    TextStyle s;
    s.size = baseFontSize(layout.printTemplate);
    s.family = printFontFamily(layout.printTemplate);
    s.scale = textScale;
    return s;
}

}  // namespace

const LayoutBlocks& standardLayoutBlocks() {
    // A block without a builder prints nothing; the free-design and pre-printed pages come with their own
    // builders.
    static const LayoutBlocks blocks = makeStandardLayoutBlocks();
    return blocks;
}

TextStyle BlockContext::defaultStyle() const { return styleAt(layout, textScale); }

TextStyle BlockContext::smallStyle() const {
    TextStyle s = defaultStyle();
    s.size -= 0.5;
    if (!isThermalPaper(layout.printTemplate.paper)) s.color = QColor(0, 0, 0, static_cast<int>(std::lround(0.87 * 255)));
    return s;
}

TextStyle BlockContext::strongStyle() const {
    TextStyle s = defaultStyle();
    s.size += 0.5;
    s.weight = 700;
    return s;
}

std::vector<std::string> parseBlockOrder(std::string_view text) {
    std::vector<std::string> order;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view part = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::string name = documentLayoutTrim(part);
        if (isKnownBlock(name) && std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (order.empty()) {
        for (const char* b : kBlockNames) order.emplace_back(b);
        return order;
    }
    for (const char* b : kBlockNames) {
        if (std::find(order.begin(), order.end(), b) != order.end()) continue;
        auto words = std::find(order.begin(), order.end(), "words");
        if (std::string_view(b) == "notes" && words != order.end()) order.insert(words + 1, b);
        else order.emplace_back(b);
    }
    return order;
}

std::vector<std::string> documentBlockOrder(const PrintTemplate& t) { return parseBlockOrder(t.getOptionText("block_order")); }

double baseFontSize(const PrintTemplate& t) { return (isThermalPaper(t.paper) ? 15.5 : 14.0) * templateFontScale(t); }

double contentWidth(const PrintTemplate& t) { return std::max(0.0, previewWidthPx(t) - 2 * previewContentMarginPx(t)); }

bool pinsBottomBlocks(const DocumentLayout& layout) {
    return layout.minimumContentHeight.has_value() && !isThermalPaper(layout.printTemplate.paper);
}

double blockGap(const PrintTemplate& t, std::string_view block) {
    const bool thermal = isThermalPaper(t.paper);
    if (block == "words") return thermal ? 4 : 8;
    if (block == "terms") return thermal ? 6 : 12;
    if (block == "bank") return 8;
    if (block == "qr") return thermal ? 8 : 14;
    if (block == "signatures") return 26;
    if (block == "footer") return thermal ? 8 : 14;
    const DesignLayout preset = templateLayoutPreset(t);
    if (thermal) return preset == DesignLayout::slim ? 4 : 6;
    if (preset == DesignLayout::compact) return 6;
    if (preset == DesignLayout::detailed) return 12;
    return 10;
}

double blockTextScale(const PrintTemplate& t, std::string_view block) {
    if (block == "header") return templateScaleOption(t, "header_scale");
    if (block == "table") return templateScaleOption(t, "table_scale");
    if (block == "totals" || block == "words") return templateScaleOption(t, "totals_scale");
    return 1.0;
}

namespace {

bool blockPrints(const DocumentLayout& layout, std::string_view name) {
    const PrintTemplate& t = layout.printTemplate;
    const LayoutBlocks& blocks = blocksOf(layout);
    if (name == "words") return t.getOptionBool("show_amount_words");
    if (name == "notes")
        return t.getOptionBool("show_doc_note", true) && !layout.data.document.order_type &&
               !documentLayoutTrim(layout.data.document.notes.value_or("")).empty();
    if (name == "warranty") return t.getOptionBool("show_warranty") && !layout.data.warrantyTerms.empty();
    if (name == "bank") return t.getOptionBool("show_bank") && !t.getOptionText("bank_text").empty();
    if (name == "qr")
        return blocks.showsQrCode && blocks.showsQrCode(layout) && !(blocks.qrBesideTotals && blocks.qrBesideTotals(layout));
    if (name == "signatures") return t.getOptionBool("show_signature") && !isThermalPaper(t.paper);
    return isKnownBlock(name);
}

std::optional<Element> buildScaled(const DocumentLayout& layout, std::string_view name, double scale) {
    if (!blockPrints(layout, name)) return std::nullopt;
    const LayoutBlocks& blocks = blocksOf(layout);
    auto it = blocks.builders.find(name);
    if (it == blocks.builders.end() || !it->second) return std::nullopt;
    const BlockContext context{layout, contentWidth(layout.printTemplate), scale};
    std::optional<Element> view = it->second(context);
    if (!view) return std::nullopt;
    view->name = std::string(name);
    view->rect.moveTo(0, 0);
    view->rect.setWidth(context.width);  // every block spans the full width, scaled or not
    return view;
}

double effectiveScale(const PrintTemplate& t, std::string_view name) {
    const double s = blockTextScale(t, name);
    // 1.001 is a hair under the threshold in binary; it still counts as asked for.
    return std::fabs(s - 1.0) >= kTextScaleThreshold - 1e-12 ? s : 1.0;
}

Element stack(std::string name, std::vector<Element>& views, std::size_t from, std::size_t to, double width) {
    std::vector<Element> parts;
    for (std::size_t i = from; i < to; ++i) parts.push_back(std::move(views[i]));
    return stackColumn(std::move(name), std::move(parts), width);
}

}  // namespace

namespace {

// The totals, the amount in words and the QR go to a page together: one span kept together from the first of
// them to the last, as a child of the content (a mark that paints nothing).
void keepClosingFiguresTogether(Element& content) {
    std::optional<QRectF> span;
    const auto visit = [&span](const Element& e, QPointF origin) {
        if (e.name != "totals" && e.name != "words" && e.name != "qr") return;
        const QRectF r = e.rect.translated(origin);
        span = span ? span->united(r) : r;
    };
    for (const Element& child : content.children) {
        if (child.name == "top" || child.name == "bottom")
            for (const Element& block : child.children) visit(block, child.rect.topLeft());
        else visit(child, {});
    }
    if (!span) return;
    Element mark = groupElement("keep:closing_figures", content.rect.width(), span->height());
    mark.rect.moveTo(0, span->top());
    mark.keepTogether = true;
    content.children.push_back(std::move(mark));
}

}  // namespace

Element BottomPinnedColumn::arrange(std::string name, double width) && {
    Element column = groupElement(std::move(name), width, 0);
    Element upper = stackColumn("top", std::move(top), width);
    double height = upper.rect.height();
    column.children.push_back(std::move(upper));
    if (!bottom.empty()) {
        Element lower = stackColumn("bottom", std::move(bottom), width);
        height = std::max(height + lower.rect.height(), minimumHeight);
        lower.rect.moveTo(0, height - lower.rect.height());
        column.children.push_back(std::move(lower));
    } else {
        height = std::max(height, minimumHeight);
    }
    column.rect.setHeight(height);
    return column;
}

std::optional<Element> buildLayoutBlock(const DocumentLayout& layout, std::string_view block) {
    return buildScaled(layout, block, effectiveScale(layout.printTemplate, block));
}

namespace {

// The blocks that print, in order, with a gap before each but the first, and where the pinned bottom part
// starts; `height` is the column's own height, before any pinning.
struct BlockColumn {
    std::vector<Element> views;
    std::optional<std::size_t> bottomFrom;
    double height = 0;
};

BlockColumn buildBlockColumn(const DocumentLayout& layout, double gapFactor) {
    const PrintTemplate& t = layout.printTemplate;
    const double width = contentWidth(t);
    const bool pins = pinsBottomBlocks(layout);
    BlockColumn column;
    for (const std::string& name : documentBlockOrder(t)) {
        std::optional<Element> view = buildScaled(layout, name, effectiveScale(t, name));
        if (!view) continue;  // nothing to print: no gap either
        if (!column.views.empty()) {
            Element gap = spaceElement(width, blockGap(t, name) * gapFactor);
            gap.name = "gap";
            column.height += gap.rect.height();
            column.views.push_back(std::move(gap));
        }
        if (name == "signatures" && pins) column.bottomFrom = column.views.size();
        // A page ends between blocks or between the rows of the line table, never inside another block.
        if (name != "table") view->keepTogether = true;
        column.height += view->rect.height();
        column.views.push_back(std::move(*view));
    }
    return column;
}

// How a document whose blocks as designed are a little taller than its first sheet is drawn tighter to fit
// it, step by step, the first step that fits winning: closer blocks and rows first, then a smaller logo, then
// smaller type, and last the closest blocks and rows with the smallest logo (a sale whose item names and
// terms wrap over several lines in a style of wide margins or a big logo). Every step keeps the style's proportions (its alignment, rules, colours and relative text
// scales); no step goes below seven tenths of the style's own type.
struct SheetFit {
    double gapFactor = 1;
    double logoScaleCap = 3;
    double fontFactor = 1;
    bool compactRows = false;  // the table's rows at their compact padding
};

constexpr SheetFit kSheetFits[] = {{0.6, 3, 1},      {0.6, 1.4, 1},     {0.5, 1.2, 0.95}, {0.5, 1.2, 0.9},
                                   {0.5, 1.2, 0.85}, {0.5, 1.2, 0.8},   {0.5, 1.2, 0.75}, {0.5, 1.0, 0.7},
                                   {0.3, 0.8, 0.7},  {0.1, 0.5, 0.7, true}};
constexpr double kSmallestSheetFit = 0.6;  // a column above the sheet divided by this never fits

PrintTemplate fittedTemplate(const PrintTemplate& t, const SheetFit& fit) {
    PrintTemplate out = t;
    if (fit.compactRows) out.setOption("row_padding", "compact");
    else if (t.getOptionText("row_padding", "normal") == "roomy") out.setOption("row_padding", "normal");
    if (t.getOptionNumber("logo_scale", 1.0) > fit.logoScaleCap) out.setOption("logo_scale", fit.logoScaleCap);
    if (fit.fontFactor < 1) out.setOption("font_scale", templateFontScale(t) * fit.fontFactor);
    return out;
}

}  // namespace

Element layOutDocument(const DocumentLayout& layout) {
    const PrintTemplate& t = layout.printTemplate;
    const LayoutBlocks& blocks = blocksOf(layout);
    const double width = contentWidth(t);
    if (t.getOptionBool("free_design")) {
        Element page = blocks.freeDesignPage ? blocks.freeDesignPage(layout) : groupElement("free_design", width, 0);
        page.name = "free_design";
        return page;
    }
    if (t.getOptionBool("pre_printed")) {
        Element page = blocks.prePrintedPages ? blocks.prePrintedPages(layout) : groupElement("pre_printed", width, 0);
        page.name = "pre_printed";
        return page;
    }

    const bool pins = pinsBottomBlocks(layout);
    BlockColumn column = buildBlockColumn(layout, 1);
    // A short document fits its first sheet: when its blocks as designed run a little over, the first fit
    // that holds them on the sheet is used; a document that must run over pages keeps its design.
    if (pins && column.height > *layout.minimumContentHeight &&
        column.height * kSmallestSheetFit <= *layout.minimumContentHeight) {
        const auto fitted = [&](std::size_t step) {
            const SheetFit& fit = kSheetFits[step];
            const PrintTemplate tighter = fittedTemplate(t, fit);
            return buildBlockColumn(DocumentLayout{layout.data, tighter, layout.minimumContentHeight, layout.blocks},
                                    fit.gapFactor);
        };
        // The steps grow tighter in order: the tightest is tried first (when it does not fit, none does), then
        // the least tight that fits is found by halving, a few layouts however many steps there are.
        std::size_t fits = std::size(kSheetFits) - 1;
        BlockColumn best = fitted(fits);
        if (best.height <= *layout.minimumContentHeight) {
            std::size_t from = 0;
            while (from < fits) {
                const std::size_t mid = (from + fits) / 2;
                BlockColumn tried = fitted(mid);
                if (tried.height <= *layout.minimumContentHeight) {
                    best = std::move(tried);
                    fits = mid;
                } else {
                    from = mid + 1;
                }
            }
            column = std::move(best);
        }
    }
    std::vector<Element>& views = column.views;

    Element content;
    if (pins) {
        const std::size_t split = column.bottomFrom.value_or(views.size());
        BottomPinnedColumn pinned;
        pinned.minimumHeight = std::max(0.0, *layout.minimumContentHeight);
        for (std::size_t i = 0; i < views.size(); ++i) (i < split ? pinned.top : pinned.bottom).push_back(std::move(views[i]));
        content = std::move(pinned).arrange("content", width);
    } else {
        content = groupElement("content", width, 0);
        Element stacked = stack("column", views, 0, views.size(), width);
        content.rect.setHeight(stacked.rect.height());
        for (Element& c : stacked.children) content.children.push_back(std::move(c));
    }

    keepClosingFiguresTogether(content);

    const std::string watermark = t.getOptionText("watermark");
    if (!watermark.empty()) {
        TextStyle style;
        style.size = 54 * templateFontScale(t);
        style.weight = 700;
        style.family = printFontFamily(t);
        style.color = accentTint(t, 0.08);
        Element text = textElement(watermark, style, content.rect.width(), TextFlow::oneLine, TextAlign::center);
        const double w = std::max(text.naturalWidth, content.rect.width());
        text.rect = QRectF((content.rect.width() - w) / 2, (content.rect.height() - text.rect.height()) / 2, w,
                           text.rect.height());
        text.rotation = 0.5;
        text.name = "watermark_text";
        Element layer = groupElement("watermark", content.rect.width(), content.rect.height());
        layer.clip = true;  // drawn over the blocks, never beyond them, moving none
        layer.children.push_back(std::move(text));
        content.children.push_back(std::move(layer));
    }
    return content;
}

}  // namespace tesvar
