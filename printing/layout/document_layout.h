#pragma once
// The document layout engine: one DocumentPrintData and one PrintTemplate become the printable content of a
// trading document, a column of named blocks in page units (the page margin is the caller's). The engine
// decides the order of the blocks, which of them print, the gaps between them, their text scales, the
// pinning of the signatures and footer to the bottom of a page and the watermark; each block's own content
// comes from its builder in a LayoutBlocks set.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printing/data/document_print_data.h"
#include "printing/layout/elements.h"
#include "printing/layout/page_geometry.h"
#include "printing/templates/print_template.h"

namespace tesvar {

struct LayoutBlocks;

struct DocumentLayout {
    const DocumentPrintData& data;
    const PrintTemplate& printTemplate;
    // The height the content must at least fill: given by the print dialog for page paper (page height less
    // twice the margin); none for receipt rolls and free-flowing layouts.
    std::optional<double> minimumContentHeight = std::nullopt;
    // The block builders; null: standardLayoutBlocks().
    const LayoutBlocks* blocks = nullptr;
};

// What a block builder is given: the layout, the full width and the block's text scale, with the shared
// text styles already scaled.
struct BlockContext {
    const DocumentLayout& layout;
    double width = 0;
    double textScale = 1;

    TextStyle defaultStyle() const;  // black, baseFontSize, the template's face
    TextStyle smallStyle() const;    // baseFontSize − 0.5; 87 % black on page paper
    TextStyle strongStyle() const;   // baseFontSize + 0.5, bold
};

using BlockBuilder = std::function<std::optional<Element>(const BlockContext&)>;

struct LayoutBlocks {
    std::map<std::string, BlockBuilder, std::less<>> builders;  // by block name
    // The whole content when free_design is on, and when pre_printed is on (free design wins).
    std::function<Element(const DocumentLayout&)> freeDesignPage;
    std::function<Element(const DocumentLayout&)> prePrintedPages;
    // Whether the e-invoice QR prints, and whether it stands beside the totals instead of in its own block.
    std::function<bool(const DocumentLayout&)> showsQrCode;
    std::function<bool(const DocumentLayout&)> qrBesideTotals;
};

// The content when the bottom of a page is pinned: the top part stands at the top, the bottom part (when there
// is one) is placed so that its lower edge is the column's lower edge; the column is as high as the larger of
// the two parts together and the minimum height. Arranged as a group with the children "top" and "bottom".
struct BottomPinnedColumn {
    std::vector<Element> top;
    std::vector<Element> bottom;  // empty: no bottom part
    double minimumHeight = 0;

    Element arrange(std::string name, double width) &&;
};

// The blocks of the block layout as the program ships them.
const LayoutBlocks& standardLayoutBlocks();

inline constexpr const char* kBlockNames[] = {"header", "meta",  "table", "totals", "words",      "notes",
                                              "warranty", "terms", "bank", "qr",    "signatures", "footer"};

// Splits at ",", trims, keeps known names once at their first place (empty: the default order), then adds
// each missing name in default order: "notes" right after "words" when that is there, any other at the end.
std::vector<std::string> parseBlockOrder(std::string_view text);
std::vector<std::string> documentBlockOrder(const PrintTemplate& t);

double baseFontSize(const PrintTemplate& t);  // 15.5 on receipt rolls, 14 on page paper, × font_scale
// The width the content is laid out in: the preview width less twice the page margin.
double contentWidth(const PrintTemplate& t);
bool pinsBottomBlocks(const DocumentLayout& layout);
double blockGap(const PrintTemplate& t, std::string_view block);
double blockTextScale(const PrintTemplate& t, std::string_view block);
// Scales that differ from 1 by less than this draw unscaled.
inline constexpr double kTextScaleThreshold = 0.001;

// The view of one block at the content width, or none when it has nothing to print.
std::optional<Element> buildLayoutBlock(const DocumentLayout& layout, std::string_view block);
// The page content. Its children, top to bottom, are the blocks (named by block), the gaps ("gap") and, when
// the bottom is pinned, the two parts "top" and "bottom"; a watermark is the last child, "watermark".
Element layOutDocument(const DocumentLayout& layout);

}  // namespace tesvar
