/*
 * Builds the top of a printed document: the title box, the logo or its monogram, and the company's
 * details or free header texts. The title is chosen by document kind and tax state, and a custom
 * title either replaces it or goes on a second line. buildHeaderBlock measures the title and logo
 * first, gives the text columns the width left over, and then arranges everything according to
 * header mode, paper and alignment. Logo loading reports failure as a null image, so a bad picture
 * leads to the monogram or to no logo, not to a failed print.
 */
#include "printing/blocks/header_block.h"

#include <QImage>
#include <QImageReader>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <filesystem>

#include "printing/blocks/block_support.h"
#include "printing/blocks/meta_block.h"

namespace tesvar {

using blocks::blackAt;
using blocks::trim;

namespace {

// At 4 bytes a pixel, the largest picture kept, 4000 by 4000, takes 64,000,000 bytes or about 61
// MiB, which stays under this limit. Raising the side limit below therefore means raising this one
// too.
constexpr int kLogoAllocationLimitMiB = 64;
constexpr int kLogoLargestSide = 4000;

bool fileExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    // The path is read as UTF-8, and the error_code form reports a failed lookup as false where
    // the other form would throw. A folder is not a regular file and gives false as well.
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
}

// A scale outside 0.5 to 3 is pulled to the nearer end, so a stored 5 prints at 3.
double clampedLogoScale(const PrintTemplate& t) { return std::clamp(t.getOptionNumber("logo_scale", 1.0), 0.5, 3.0); }

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    // An empty text has no lines, whereas inner and trailing breaks do count: "a\n\nb" gives three
    // lines, the middle one empty, and "a\n" gives two.
    if (text.empty()) return out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        out.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

}  // namespace

std::string headerMode(const PrintTemplate& t) {
    const std::string m = t.getOptionText("header_mode", "company");
    // Any unknown mode falls back to "company", so callers have just three values to handle.
    return m == "text" || m == "none" ? m : std::string("company");
}

bool allowsTitleOverride(std::string_view kind) { return kind == "sale" || kind == "quote" || kind == "sale_order"; }

namespace {

bool isTaxTitled(const DocumentPrintData& data) {
    const std::string& k = data.document.kind;
    return isTaxEnabledForPrint(data) && (k == "sale" || k == "sale_return");
}

}  // namespace

std::string documentKindPrintTitle(const DocumentPrintData& data) {
    const TradeDocument& d = data.document;
    // Stock movements with a partner are titled as receipt or delivery notes, and this is settled
    // before the tax titles. The same kinds without a partner get their plain kind title at the
    // end.
    if (d.kind == "stock_in" && d.partner_id) return "سند استلام";
    if (d.kind == "stock_out" && d.partner_id) return "سند تسليم";
    if (isTaxTitled(data)) {
        const bool standard = isStandardInvoiceForPrint(data);
        if (d.kind == "sale") return standard ? "فاتورة ضريبية" : "فاتورة ضريبية مبسّطة";
        return standard ? "إشعار دائن" : "إشعار دائن مبسّط";
    }
    return documentKindTitle(d.kind);
}

// This and titleOverrideLine split the custom title between them by isTaxTitled: for a kind that
// allows one, it appears either here or on the second line, never in both. The two conditions must
// stay opposite. A quote shows the custom title in the main line, a taxed sale in the second.
std::string documentTitle(const DocumentLayout& layout) {
    const std::string override = trim(layout.printTemplate.getOptionText("title_override"));
    const TradeDocument& d = layout.data.document;
    // A taxed sale keeps its legal title; the override then prints as a second line of the title box.
    if (!override.empty() && allowsTitleOverride(d.kind) && !isTaxTitled(layout.data))
        return bilingualLabel(layout.printTemplate, override);
    return bilingualLabel(layout.printTemplate, documentKindPrintTitle(layout.data));
}

std::optional<std::string> titleOverrideLine(const DocumentLayout& layout) {
    const std::string override = trim(layout.printTemplate.getOptionText("title_override"));
    // Of the kinds that allow a custom title, "sale" is the one that can be tax-titled, so this
    // line appears on taxed sales and nowhere else.
    if (override.empty() || !allowsTitleOverride(layout.data.document.kind) || !isTaxTitled(layout.data)) return std::nullopt;
    return bilingualLabel(layout.printTemplate, override);
}

Element buildTitleBox(const BlockContext& c) {
    const PrintTemplate& t = c.layout.printTemplate;
    const bool thermal = isThermalPaper(t.paper);
    const double fs = templateFontScale(t);
    TextStyle title = c.defaultStyle().withSize((thermal ? 11 : 13) * fs).withWeight(700);
    title.color = titleColor(t);
    // The 24 × fs is the box's side inset of 12 × fs taken twice. It is removed before the lines
    // are fitted and added back to the box's width further down.
    const double maxInner = std::max(0.0, c.width - 24 * fs);
    std::vector<Element> lines;
    Element main = blocks::fittedText(documentTitle(c.layout), title, maxInner);
    main.name = "title:text";
    lines.push_back(std::move(main));
    TextStyle second = c.defaultStyle().withSize(baseFontSize(t) - 2);
    second.color = thermal ? QColor(Qt::black) : blackAt(0.54);
    if (const std::optional<std::string> over = titleOverrideLine(c.layout)) {
        Element e = blocks::fittedText(*over, second, maxInner);
        e.name = "title:override";
        lines.push_back(std::move(e));
    }
    const std::string copies = t.getOptionText("copies_label");
    if (!copies.empty()) {
        Element e = blocks::fittedText(copies, second, maxInner);
        e.name = "title:copies";
        lines.push_back(std::move(e));
    }
    double inner = 0;
    for (const Element& e : lines) inner = std::max(inner, e.rect.width());
    std::vector<Element> centredLines;
    for (Element& e : lines) centredLines.push_back(blocks::centred(e.name + "_line", std::move(e), inner));
    Element column = stackColumn("title:lines", std::move(centredLines), inner);
    const double w = inner + 24 * fs;
    // The elegant preset has no fill and one rule 2 wide; the others get a tinted fill, a border
    // on all sides and rounded corners.
    if (templateLayoutPreset(t) == DesignLayout::elegant) {
        Element box = blocks::paddedBox("title", std::move(column), w, 12 * fs, QColor(0, 0, 0, 0),
                                        BoxBorder{{}, {}, blocks::line(2, titleColor(t)), {}}, 4 * fs);
        return box;
    }
    Element box = blocks::paddedBox("title", std::move(column), w, 12 * fs, accentTint(t, 0.08),
                                    BoxBorder::all(blocks::line(1, titleColor(t))), 4 * fs);
    box.cornerRadius = 4;
    return box;
}

std::string printLogoPath(const PrintTemplate& t, const DocumentPrintData& data) {
    const std::string own = t.getOptionText("logo_path");
    // A logo picked in the templates manager is a media-store name: the picture comes from the company file
    // (through this device's cache), so every device prints the same logo.
    const bool mediaName = !own.empty() && own.find_first_of("/\\:") == std::string::npos;
    // The lookup may not be provided, and the file it names may be absent; in both cases the
    // search goes on to the next source.
    if (mediaName && data.mediaFile) {
        const std::string file = data.mediaFile(own);
        if (!file.empty() && fileExists(file)) return file;
    }
    if (fileExists(own)) return own;
    // The company's general logo is the last resort. Its path is returned without a look at the
    // disk, as loadLogoImage makes that check itself.
    return data.logoPath;
}

std::shared_ptr<const QImage> loadLogoImage(const std::string& path) {
    try {
        if (!fileExists(path)) return nullptr;
        QImageReader reader(QString::fromStdString(path));
        // In Qt this limit is a static setting, so it applies to other image readers in the
        // program as well, not just to this one.
        reader.setAllocationLimit(kLogoAllocationLimitMiB);
        // The declared size is read before any pixels are decoded, so a huge picture can be
        // reduced while it is read: 8000 by 2000 comes in as 4000 by 1000. A format that does not
        // declare its size is refused.
        const QSize declared = reader.size();
        if (!declared.isValid() || declared.isEmpty()) return nullptr;
        if (std::max(declared.width(), declared.height()) > kLogoLargestSide)
            reader.setScaledSize(declared.scaled(kLogoLargestSide, kLogoLargestSide, Qt::KeepAspectRatio));
        auto image = std::make_shared<QImage>();
        if (!reader.read(image.get()) || image->isNull()) return nullptr;
        return image;
    } catch (...) {
        // An exception ends here as a null image, the same answer as for a missing file, so
        // callers have one failure case to handle.
        return nullptr;
    }
}

// Cutting at a grapheme boundary keeps a letter together with its combining marks, and a character
// made of two UTF-16 units whole. If the finder reports no boundary, the whole text is returned.
std::string firstGrapheme(const std::string& text) {
    const QString s = QString::fromStdString(text);
    if (s.isEmpty()) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    const qsizetype end = finder.toNextBoundary();
    return s.left(end > 0 ? end : s.size()).toStdString();
}

std::optional<Element> buildLogoBox(const BlockContext& c, bool monogram, double startPad, double endPad) {
    const PrintTemplate& t = c.layout.printTemplate;
    const double fs = templateFontScale(t);
    // At font scale 1 and logo scale 1 the box is 54 high, or 44 in the compact preset, and an
    // image may be up to 2.2 times as wide as that, here 118.8.
    const double s = (templateLayoutPreset(t) == DesignLayout::compact ? 44 : 54) * fs * clampedLogoScale(t);
    const double pads = startPad + endPad;
    if (std::shared_ptr<const QImage> image = loadLogoImage(printLogoPath(t, c.layout.data))) {
        const QRectF fitted = fitImageRect(QSizeF(image->size()), QRectF(0, 0, 2.2 * s, s));
        Element box = groupElement("logo", fitted.width() + pads, s);
        // The start side is on the right, so the free space at the left of the picture is endPad,
        // and startPad is what remains to its right.
        Element picture = imageElement("logo:image", std::move(image), QRectF(endPad, 0, fitted.width(), s));
        box.children.push_back(std::move(picture));
        return box;
    }
    const std::string name = trim(c.layout.data.setting("company.name"));
    // The monogram stands in when no picture could be loaded; it needs both the caller's consent
    // and a company name.
    if (!monogram || name.empty()) return std::nullopt;
    QColor border = accentColor(t);
    border.setAlphaF(0.5f);
    Element square = boxElement(QRectF(endPad, 0, s, s), QColor(0, 0, 0, 0),
                                templateLayoutPreset(t) == DesignLayout::elegant ? BoxBorder{} : BoxBorder::all(blocks::line(1, border)));
    square.name = "logo:monogram";
    square.cornerRadius = 6;
    TextStyle letter = c.defaultStyle().withSize(24 * fs).withWeight(700);
    letter.color = titleColor(t);
    Element text = textElement(firstGrapheme(name), letter, s, TextFlow::oneLine, TextAlign::center);
    text.name = "logo:letter";
    // A letter laid out higher than the square starts at its top edge, since a negative offset
    // would push it above the box.
    text.rect.moveTo(0, std::max(0.0, (s - text.rect.height()) / 2));
    square.children.push_back(std::move(text));
    Element box = groupElement("logo", s + pads, s);
    box.children.push_back(std::move(square));
    return box;
}

std::optional<Element> buildThermalLogo(const BlockContext& c) {
    const PrintTemplate& t = c.layout.printTemplate;
    std::shared_ptr<const QImage> image = loadLogoImage(printLogoPath(t, c.layout.data));
    if (!image) return std::nullopt;
    const double h = 54 * templateFontScale(t) * clampedLogoScale(t);
    // Here the picture may take the full paper width, limited by the height h alone, and the row
    // is as high as the fitted picture, not as h.
    const QRectF fitted = fitImageRect(QSizeF(image->size()), QRectF(0, 0, c.width, h));
    Element picture = imageElement("logo:image", std::move(image), QRectF(0, 0, fitted.width(), fitted.height()));
    return blocks::centred("logo", std::move(picture), c.width);
}

namespace {

Element textSide(const BlockContext& c, const std::string& text, double width, bool rightToLeft, bool centre, std::string name) {
    const PrintTemplate& t = c.layout.printTemplate;
    const double fs = templateFontScale(t);
    std::vector<Element> parts;
    const std::vector<std::string> lines = splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The first line is set as a bold heading and the rest in the small style. An empty text
        // yields a column without lines that still has its width, so it keeps its place in a row.
        TextStyle s = i == 0 ? c.defaultStyle().withSize((isThermalPaper(t.paper) ? 15 : 16) * fs).withWeight(700) : c.smallStyle();
        if (i == 0) s.color = QColor(Qt::black);
        Element e = textElement(lines[i], s, width, TextFlow::wrap, centre ? TextAlign::center : TextAlign::start, rightToLeft);
        e.name = name + ":" + std::to_string(i);
        parts.push_back(std::move(e));
    }
    return stackColumn(std::move(name), std::move(parts), width);
}

Element companyColumn(const BlockContext& c, double width, bool centre) {
    const DocumentLayout& l = c.layout;
    const PrintTemplate& t = l.printTemplate;
    const DocumentPrintData& data = l.data;
    const bool thermal = isThermalPaper(t.paper);
    const double fs = templateFontScale(t);
    const TextAlign align = centre ? TextAlign::center : TextAlign::start;
    std::vector<Element> parts;
    auto add = [&](const std::string& text, const TextStyle& s, std::string name) {
        Element e = textElement(text, s, width, TextFlow::wrap, align);
        e.name = std::move(name);
        parts.push_back(std::move(e));
    };
    const std::string name = trim(data.setting("company.name"));
    if (t.getOptionBool("show_company_name", true) && !name.empty()) {
        TextStyle s = c.defaultStyle().withSize((thermal ? 17 : 18) * fs).withWeight(700);
        s.color = QColor(Qt::black);
        add(name, s, "header:company");
    }
    // When the seller box is shown it takes over these details, so they are left out here and not
    // printed twice.
    if (!showsSellerBox(l)) {
        const TextStyle small = c.smallStyle();
        const bool taxNo = t.getOptionBool("show_tax_number");
        const std::string vat = trim(data.setting("zatca.tax_number"));
        // The VAT number needs a taxed document as well as the option; the second tax number and
        // the sub-number below depend on the option and on having a value.
        if (taxNo && isTaxEnabledForPrint(data) && !vat.empty()) add(bilingualLabel(t, "الرقم الضريبي") + ": " + vat, small, "header:vat");
        const std::string second = trim(data.setting("tax.number2"));
        if (taxNo && !second.empty()) add(bilingualLabel(t, secondTaxName(data)) + ": " + second, small, "header:tax2");
        if (taxNo && !sellerSubNumber(data).empty()) add("الرقم الفرعي: " + sellerSubNumber(data), small, "header:sub");
        if (t.getOptionBool("show_company_address")) {
            std::string address;
            for (const char* key : {"zatca.street", "zatca.district", "zatca.city"}) {
                const std::string part = trim(data.setting(key));
                // Empty parts are skipped before the separator is added, so a street and a city
                // without a district are joined by one comma.
                if (!part.empty()) address += (address.empty() ? "" : "، ") + part;
            }
            if (!address.empty()) add(address, small, "header:address");
            const std::string shortAddress = trim(data.setting("zatca.short_address"));
            if (!shortAddress.empty()) add("العنوان المختصر: " + shortAddress, small, "header:short_address");
        }
    }
    const std::string headerText = t.getOptionText("header_text");
    if (!headerText.empty()) {
        // The spacer separates the header text from the lines above, so it is left out when there
        // are none.
        if (!parts.empty()) parts.push_back(spaceElement(width, 2));
        add(headerText, c.smallStyle(), "header:text");
    }
    TextStyle sub = c.defaultStyle().withSize(baseFontSize(t) - 0.5);
    sub.color = thermal ? QColor(Qt::black) : blackAt(0.87);
    // An empty sub-heading leaves no blank line: with just 1 and 4 filled in, they follow each
    // other directly, each keeping its number in its name.
    for (int i = 1; i <= 5; ++i) {
        const std::string line = t.getOptionText("sub_heading" + std::to_string(i));
        if (!line.empty()) add(line, sub, "header:sub_heading" + std::to_string(i));
    }
    return stackColumn("header:column", std::move(parts), width);
}

}  // namespace

std::optional<Element> buildHeaderBlock(const BlockContext& c) {
    const DocumentLayout& l = c.layout;
    const PrintTemplate& t = l.printTemplate;
    const bool thermal = isThermalPaper(t.paper);
    std::optional<Element> title;
    // The title is built before the mode is looked at, because the side-by-side layout at the end
    // needs its measured width.
    if (t.getOptionBool("show_doc_title", true)) title = buildTitleBox(c);
    const std::string mode = headerMode(t);
    std::vector<Element> parts;
    // The title is moved out of its optional, which still tests as filled afterwards, so a path
    // through the modes may place it once: through this helper or straight into the row.
    auto addTitle = [&](double gap) {
        if (!title) return;
        if (!parts.empty() && gap > 0) parts.push_back(spaceElement(c.width, gap));
        parts.push_back(blocks::centred("header:title", std::move(*title), c.width));
    };
    const bool logo = t.getOptionBool("show_logo");
    auto thermalLogo = [&] {
        if (!logo) return;
        if (std::optional<Element> e = buildThermalLogo(c)) {
            parts.push_back(std::move(*e));
            parts.push_back(spaceElement(c.width, 4));
        }
    };

    if (mode == "none") {
        // Page paper keeps room for a pre-printed letterhead, 35 mm unless the template says
        // otherwise and between 0 and 120; thermal paper keeps none.
        const double space = thermal ? 0 : mmToPageUnits(t, std::clamp(t.getOptionNumber("letterhead_top_mm", 35), 0.0, 120.0));
        if (space > 0) {
            Element e = spaceElement(c.width, space);
            e.name = "header:letterhead";
            parts.push_back(std::move(e));
        }
        addTitle(0);
    } else if (mode == "text") {
        const std::string right = trim(t.getOptionText("header_right"));
        const std::string left = trim(t.getOptionText("header_left"));
        if (thermal) {
            thermalLogo();
            if (!right.empty()) parts.push_back(textSide(c, right, c.width, true, true, "header:right"));
            if (!left.empty()) {
                if (!parts.empty()) parts.push_back(spaceElement(c.width, 3));
                parts.push_back(textSide(c, left, c.width, false, true, "header:left"));
            }
            addTitle(6);
        } else {
            // No monogram is wanted between the two texts, so without a loadable picture the logo
            // cell disappears and the texts take half the width each.
            std::optional<Element> logoBox = logo ? buildLogoBox(c, false, 12, 12) : std::nullopt;
            const double logoWidth = logoBox ? logoBox->rect.width() : 0;
            // A logo 54 wide with 12 on both sides takes 78, so at a width of 500 each text gets
            // 211 and the three cells fill the row exactly.
            const double half = std::max(0.0, (c.width - logoWidth) / 2);
            std::vector<Element> cells;
            cells.push_back(textSide(c, right, half, true, false, "header:right"));
            if (logoBox) cells.push_back(std::move(*logoBox));
            // The left text is laid out left to right, so its start alignment puts it against the
            // outer left edge, mirroring the right text.
            cells.push_back(textSide(c, left, half, false, false, "header:left"));
            parts.push_back(blocks::startRow("header:row", std::move(cells), c.width));
            // The rule sits in the middle of a group 13.2 high, which gives it 6.6 above and
            // below; the title therefore follows without a further gap.
            Element rule = groupElement("header:rule", c.width, 13.2);
            rule.children.push_back(ruleElement(QPointF(0, 6.6), QPointF(c.width, 6.6),
                                                blocks::line(1.2, t.getOptionBool("dot_matrix") ? QColor(Qt::black) : titleColor(t))));
            parts.push_back(std::move(rule));
            addTitle(0);
        }
    } else if (thermal) {
        thermalLogo();
        parts.push_back(companyColumn(c, c.width, true));
        addTitle(6);
    } else if (t.getOptionText("header_align") == "center") {
        // If neither picture nor monogram can be made, this adds nothing, and the column below
        // still starts after its fixed space of 6.
        if (logo)
            if (std::optional<Element> box = buildLogoBox(c, true, 0, 0)) parts.push_back(blocks::centred("header:logo", std::move(*box), c.width));
        parts.push_back(spaceElement(c.width, 6));
        Element column = companyColumn(c, c.width, true);
        parts.push_back(std::move(column));
        addTitle(6);
    } else {
        std::optional<Element> logoBox = logo ? buildLogoBox(c, true) : std::nullopt;
        const double logoWidth = logoBox ? logoBox->rect.width() : 0;
        const double titleWidth = title ? title->rect.width() : 0;
        std::vector<Element> cells;
        if (logoBox) cells.push_back(std::move(*logoBox));
        // The company's details take what logo and title leave: at a width of 500, a logo of 54
        // and a title of 124 leave 322. With no gap between the cells, the title then ends flush
        // with the left edge.
        cells.push_back(companyColumn(c, std::max(0.0, c.width - logoWidth - titleWidth), false));
        if (title) cells.push_back(std::move(*title));
        parts.push_back(blocks::startRow("header:row", std::move(cells), c.width));
    }
    return stackColumn("header", std::move(parts), c.width);
}

}  // namespace tesvar
