/*
 * Builds a 200-line sale in memory and the layout builders that turn it into a page, so that
 * several benchmarks work on the same input. A caller starts the Qt application first, then makes
 * the document and, where wanted, the blocks, and hands both to the layout engine. The engine's
 * context carries the document back into the table and totals builders, which take their figures
 * from it, while the header builder prints fixed text. The sale needs no database.
 */
#pragma once
// What the printing benchmarks lay out: a 200-line sale with wrapping Arabic item names, and stand-ins for the
// header, items table and totals blocks built with the engine's primitives.

#include <QGuiApplication>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/format/numbers.h"
#include "printing/data/document_print_data.h"
#include "printing/layout/document_layout.h"
#include "printing/layout/layout_primitives.h"
#include "trade/documents/trading_document.h"

namespace tesvar::bench {

// QGuiApplication keeps a reference to argc and uses argv for its whole life, so these are statics
// rather than locals. A repeated call keeps the existing instance, and the one made here lives
// until the process ends.
inline void ensureGui() {
    static int argc = 1;
    static char name[] = "print_bench";
    static char* argv[] = {name, nullptr};
    // Runs without a display: the offscreen platform unless the caller chose one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
}

inline const char* kNames[] = {"زيت زيتون بكر ممتاز عبوة زجاجية لتر واحد صناعة محلية",
                        "أرز بسمتي طويل الحبة كيس خمسة كيلوغرامات",
                        "حليب طازج كامل الدسم",
                        "منظف أرضيات برائحة الليمون عبوة كبيرة اقتصادية مع غطاء أمان للأطفال",
                        "سكر أبيض ناعم"};

inline DocumentPrintData twoHundredLines() {
    DocumentPrintData data;
    data.document.kind = "sale";
    data.document.doc_no = "100200";
    for (int i = 0; i < 200; ++i) {
        DocumentLine l;
        l.item_id = i + 1;
        l.item_code = "IT" + std::to_string(10000 + i);
        l.item_name = kNames[i % 5];
        l.unit_name = i % 3 ? "حبة" : "كرتونة";
        l.qty = 1 + i % 17;
        l.price = 3.25 + i * 13.37;
        l.discount_rate = i % 4 ? 0 : 5;
        l.tax_rate = 15;
        data.document.lines.push_back(l);
    }
    return data;
}

// Stand-ins for the header, items table and totals blocks, built with the engine's primitives.
inline LayoutBlocks standInBlocks() {
    LayoutBlocks blocks;
    blocks.builders["header"] = [](const BlockContext& c) -> std::optional<Element> {
        std::vector<Element> parts;
        parts.push_back(textElement("شركة تسفار للتجارة", c.strongStyle().withSize(18), c.width, TextFlow::shrinkToFit));
        parts.push_back(textElement("الرقم الضريبي 300000000000003 — الرياض، حي العليا", c.smallStyle(), c.width));
        parts.push_back(textElement("فاتورة ضريبية", c.strongStyle(), c.width, TextFlow::oneLine, TextAlign::center));
        return stackColumn("header", std::move(parts), c.width, 4);
    };
    blocks.builders["table"] = [](const BlockContext& c) -> std::optional<Element> {
        TableSpec spec;
        // Columns, header captions and the cells of each row pair up by position, eight of each,
        // so adding or moving a column means changing all three lists.
        spec.columns = {{"no", 0.5}, {"code", 1}, {"name", 3.4, TextFlow::wrap}, {"qty", 1},
                        {"unit", 1}, {"price", 1.2}, {"tax", 1.1}, {"total", 1.4}};
        spec.header = {"م", "الرمز", "الصنف", "الكمية", "الوحدة", "السعر", "الضريبة", "الإجمالي"};
        spec.headerStyle = c.strongStyle();
        spec.bodyStyle = c.smallStyle();
        spec.zebraFill = QColor(0xF6, 0xF6, 0xF6);
        spec.rules = tableRulesForStyle("grid", Edge{0.5, QColor(0, 0, 0, 66)});
        const auto& lines = c.layout.data.document.lines;
        spec.rows.reserve(lines.size());
        int i = 0;
        for (const DocumentLine& l : lines) {
            const double net = lineNet(l);
            // The pre-increment makes the printed row numbers start at 1.
            spec.rows.push_back({std::to_string(++i), l.item_code, l.item_name, formatNumberTrimmed(l.qty), l.unit_name,
                                 formatAmount(l.price), formatAmount(lineVatAmount(l)), formatAmount(net + lineVatAmount(l))});
        }
        return tableElement("table", spec, c.width);
    };
    blocks.builders["totals"] = [](const BlockContext& c) -> std::optional<Element> {
        const TradeDocument& d = c.layout.data.document;
        std::vector<Element> parts;
        // The loop's range is the temporary vector itself, which the language keeps alive until
        // the loop ends, so label and value stay valid references.
        for (const auto& [label, value] : std::vector<std::pair<std::string, double>>{
                 {"الإجمالي", documentSubtotal(d)}, {"الخصم", documentDiscountAmount(d)},
                 {"ضريبة القيمة المضافة", documentVatTotal(d)}, {"الصافي", documentNetTotal(d)}})
            parts.push_back(textElement(label + "  " + formatAmount(value), c.strongStyle(), c.width / 2, TextFlow::shrinkToFit));
        return stackColumn("totals", std::move(parts), c.width, 2);
    };
    return blocks;
}

}  // namespace tesvar::bench
