/*
 * Routes order lines to printers by item group, prints one ticket for each printer and reports
 * which line positions reached paper. The path runs from a line's item to its group, up the group
 * tree to the first group with a printer setting, then into a nested printer, section and line
 * list. A ticket is tried as a direct print of the view first, and otherwise as a one-bit picture
 * wrapped in a PDF that goes to the printer or to the dialog. An exception while a ticket prints
 * is caught inside that ticket's own turn, so the later tickets still run.
 */
#include "restaurant/kitchen/kitchen_tickets.h"

#include <algorithm>
#include <set>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "pos/shifts/shift_report.h"
#include "printing/print/direct_print.h"
#include "printing/print/print_service.h"
#include "printing/render/page_images.h"

namespace tesvar {
namespace {

// A missing key reads as an empty string, so an absent setting and one stored blank mean the same:
// no printer, or a flag that is off.
std::string kitchenSettingOf(const SettingsMap& settings, const std::string& key) {
    const auto it = settings.find(key);
    return it == settings.end() ? std::string() : it->second;
}

// Only the exact texts "1" and "true" switch a flag on; "TRUE", "yes" or an absent key leave it
// off.
bool kitchenFlagOn(const SettingsMap& settings, const std::string& key) {
    const std::string v = kitchenSettingOf(settings, key);
    return v == "1" || v == "true";
}

// Finds the value under a key by a linear scan or appends an empty one, which keeps the order of
// first appearance where a std::map would sort. The reference points into the vector, so it has to
// be used before a later call appends to the same list.
template <typename Value>
Value& kitchenSlotFor(std::vector<std::pair<std::string, Value>>& list, const std::string& key) {
    for (auto& [k, v] : list)
        if (k == key) return v;
    list.emplace_back(key, Value{});
    return list.back().second;
}

// An unnamed section is left out together with its separator, so a ticket that has only unnamed
// sections gives an empty text.
std::string kitchenSectionsText(const KitchenSectionLines& sections) {
    std::string text;
    for (const auto& [name, lines] : sections) {
        if (name.empty()) continue;
        if (!text.empty()) text += "، ";
        text += name;
    }
    return text;
}

}  // namespace

// Both the routing and the settings written by SectionPrintersState build their keys here, so
// changing the format would orphan the choices already stored.
std::string sectionPrinterKey(std::int64_t groupId) { return "printer.group." + std::to_string(groupId); }
std::string sectionPrinterNameKey(std::int64_t groupId) { return sectionPrinterKey(groupId) + ".name"; }

KitchenSection resolveKitchenSection(std::int64_t groupId, const KitchenGroupParents& parents,
                                     const SettingsMap& settings) {
    std::set<std::int64_t> visited;
    std::optional<std::int64_t> current = groupId;
    // Group 0 stands for no group: it is never looked up, and a parent of 0 ends the walk just as
    // an absent parent does.
    while (current && *current != 0) {
        // Stops a parent chain that loops. With 3 → 5 → 3 and no printer on either, the second
        // insert of 3 fails and the walk ends with group 3 and no printer.
        if (!visited.insert(*current).second) break;
        std::string printer = kitchenSettingOf(settings, sectionPrinterKey(*current));
        // The group returned is the one that owns the printer, so a subgroup's lines print under
        // the section name of that ancestor and not under their own.
        if (!printer.empty()) return {*current, std::move(printer)};
        const auto parent = parents.find(*current);
        if (parent == parents.end()) break;
        current = parent->second;
    }
    // Falling back to the starting group keeps lines of different groups in sections of their own
    // on the ticket without a printer.
    return {groupId, {}};
}

KitchenRouting groupLinesByPrinter(const std::vector<DocumentLine>& lines,
                                   const std::map<std::int64_t, std::int64_t>& groupOfItem,
                                   const KitchenGroupParents& parents,
                                   const std::map<std::int64_t, std::string>& groupNames, const SettingsMap& settings) {
    KitchenRouting routing;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const DocumentLine& line = lines[i];
        // A line without an item, or whose item is not in the map, stays at group 0 and so ends up
        // under the empty printer id.
        std::int64_t group = 0;
        if (line.item_id) {
            const auto it = groupOfItem.find(*line.item_id);
            if (it != groupOfItem.end()) group = it->second;
        }
        const KitchenSection section = resolveKitchenSection(group, parents, settings);
        // Sections are keyed by name and not by id, so two groups that share both a name and a
        // printer merge into one section.
        const auto name = groupNames.find(section.groupId);
        const std::string sectionName = name == groupNames.end() ? std::string() : name->second;
        // The stored index is the line's position in the list passed in, which is how a caller
        // matches printed lines back to its own.
        kitchenSlotFor(kitchenSlotFor(routing, section.printer), sectionName).push_back({i, line});
    }
    return routing;
}

// An order type other than "takeaway" and "delivery", an empty one included, gets the last word.
// Only that word is translated; the table's name is added as stored.
std::string kitchenTicketTitle(const std::string& orderType, const std::string& tableName) {
    const char* word = orderType == "takeaway" ? "سفري" : orderType == "delivery" ? "توصيل" : "صالة";
    std::string title = tr(word);
    if (!tableName.empty()) title += " — " + tableName;
    return title;
}

// Counts tickets and not lines; sendOrderToKitchen takes a count below 1 to mean that the kitchen
// got nothing.
int KitchenPrintResult::printedCount() const {
    int n = 0;
    for (const auto& t : tickets) n += t.printed ? 1 : 0;
    return n;
}

// Tickets follow their printers, so their indexes can interleave: printed tickets carrying {0, 2}
// and {1} give 0, 1, 2 only after the sort. The routing puts each line on one ticket, so no index
// comes twice.
std::vector<std::size_t> KitchenPrintResult::printedLineIndexes() const {
    std::vector<std::size_t> out;
    for (const auto& t : tickets)
        if (t.printed) out.insert(out.end(), t.lineIndexes.begin(), t.lineIndexes.end());
    std::sort(out.begin(), out.end());
    return out;
}

std::string kitchenPrinterMissingText(const std::string& sections) {
    return tr("طابعة قسم ") + sections + tr(" غير مثبّتة على هذا الجهاز — اخترها في «طابعات الأقسام»");
}
std::string kitchenPrinterFailedText(const std::string& sections) {
    return tr("لم تستجب طابعة قسم ") + sections + tr(" — تحقّق من توصيلها");
}
std::string kitchenTicketBlankText(const std::string& sections) {
    return tr("لم تُرسم تذكرة قسم ") + sections + tr(" — لم يُدفع ورقٌ فارغ");
}
std::string kitchenTicketErrorText(const std::string& sections, const std::string& error) {
    return tr("تعذّرت طباعة تذكرة ") + sections + ": " + error;
}

namespace {

// One bit a pixel, black at 0 and white at 1, all black to start. The PDF writer embeds such a picture as
// it stands, where a grey or colour one is first widened to 32 bits a pixel: a long ticket's page is written
// from an eighth of its grey bytes.
QImage blackAndWhiteCanvas(int width, int height) {
    QImage out(width, height, QImage::Format_Mono);
    out.setColorCount(2);
    out.setColor(0, qRgb(0, 0, 0));
    out.setColor(1, qRgb(255, 255, 255));
    // For a one-bit picture fill takes a pixel value, here colour index 0, so a renderer only has
    // to supply the white bits.
    out.fill(0);
    return out;
}

// The leftmost pixel sits in the highest bit. For x = 10 the byte is 10 >> 3 = 1 and the mask 0x80
// >> 2 = 0x20. It only sets bits and never clears one, so it needs a canvas that starts all black.
inline void markWhite(uchar* line, int x) { line[x >> 3] |= uchar(0x80 >> (x & 7)); }

}  // namespace

// Serves the tickets for which the host lends no drawing function. An exception and an absent or
// zero-sized picture each spend one attempt; after the fourth the caller gets nothing and reports
// the ticket as blank.
std::optional<QImage> renderKitchenTicketImage(const ViewCapture& capture) {
    if (!capture.render) return std::nullopt;
    for (int attempt = 0; attempt < 4; ++attempt) {
        try {
            // The render itself tests for a blank picture (no pixel darker than luminance 0.94).
            const std::optional<RgbaImage> pixels = capture.render(3.0, true);
            if (!pixels || pixels->width <= 0 || pixels->height <= 0) continue;
            // Black and white already: one bit a pixel.
            QImage bits = blackAndWhiteCanvas(pixels->width, pixels->height);
            for (int y = 0; y < pixels->height; ++y) {
                const std::uint8_t* in = pixels->row(y);
                uchar* out = bits.scanLine(y);
                // Since the picture is black and white by now, the first of a pixel's four bytes
                // is enough to decide; 128 and above counts as white.
                for (int x = 0; x < pixels->width; ++x)
                    if (in[std::size_t(x) * 4] >= 128) markWhite(out, x);
            }
            return bits;
        } catch (const std::exception&) {
            // This attempt is spent; the next one draws again.
        }
    }
    return std::nullopt;
}

std::optional<QImage> kitchenMonoImage(const QImage& drawn) {
    if (drawn.isNull() || drawn.width() <= 0 || drawn.height() <= 0) return std::nullopt;
    // The loop below reads 32-bit QRgb values, so a picture in another format has to be converted
    // first. The two formats named here already have that layout.
    const QImage source = drawn.format() == QImage::Format_RGB32 || drawn.format() == QImage::Format_ARGB32
                              ? drawn
                              : drawn.convertToFormat(QImage::Format_ARGB32);
    // In Format_RGB32 the alpha byte carries no meaning, so such a picture is opaque as a whole
    // and its alpha is not consulted.
    const bool opaque = source.format() == QImage::Format_RGB32;
    QImage out = blackAndWhiteCanvas(source.width(), source.height());
    bool ink = false;
    const int width = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* to = out.scanLine(y);
        // Eight pixels make one byte, the first in its highest bit.
        unsigned byte = 0;
        for (int x = 0; x < width; ++x) {
            const QRgb p = in[x];
            bool white;
            if (opaque || qAlpha(p) == 255) {
                // Forcing the alpha byte to ff lets one comparison recognise white whatever an
                // RGB32 pixel holds there.
                if ((p | 0xff000000u) == 0xffffffffu) {
                    white = true;  // paper, most of a ticket
                } else {
                    // The luminance tests in integers: 0.94 and 0.72 of 255 000.
                    const int l = 299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p);
                    // The two limits answer two questions: below 239700 the pixel proves that the
                    // picture is not blank, below 183600 it prints black. A light grey of 220
                    // gives 220000, so it counts as ink and still prints white.
                    ink |= l < 239700;
                    white = l >= 183600;
                }
            } else {
                // The pixel is laid over white before it is tested: black at alpha 128 gives a
                // luminance near 0.50 and prints black, while a fully transparent pixel gives 1.0
                // and counts as paper.
                const double a = qAlpha(p) / 255.0;
                const double l = (0.299 * (qRed(p) * a + (1 - a) * 255) + 0.587 * (qGreen(p) * a + (1 - a) * 255) +
                                  0.114 * (qBlue(p) * a + (1 - a) * 255)) / 255;
                ink |= l < 0.94;
                white = l >= 0.72;
            }
            byte = (byte << 1) | unsigned(white);
            if ((x & 7) == 7) {
                to[x >> 3] = uchar(byte);
                byte = 0;
            }
        }
        // A last byte that is only partly filled is shifted until its first pixel sits in the
        // highest bit. With a width of 10, two pixels remain and move up by 6.
        if (width & 7) to[width >> 3] = uchar(byte << (8 - (width & 7)));
    }
    if (!ink) return std::nullopt;
    return out;
}

// Used when the host lends its own drawing function. The blank test sits in kitchenMonoImage, so a
// blank drawing spends an attempt just as an exception does.
std::optional<QImage> renderKitchenTicketImage(const std::function<QImage(double pixelRatio)>& draw) {
    if (!draw) return std::nullopt;
    for (int attempt = 0; attempt < 4; ++attempt) {
        try {
            if (auto image = kitchenMonoImage(draw(3.0))) return image;
        } catch (const std::exception&) {
            // This attempt is spent; the next one draws again.
        }
    }
    return std::nullopt;
}

KitchenPrintResult printKitchenTickets(KitchenPrintHost& host, const KitchenTicketHeader& header,
                                       bool onlyWithPrinter, const std::vector<DocumentLine>& lines) {
    KitchenPrintResult result;
    if (lines.empty()) return result;
    Args itemIds;
    for (const DocumentLine& l : lines)
        if (l.item_id) itemIds.emplace_back(*l.item_id);
    if (itemIds.empty()) return result;
    // Thrown ahead of the per-ticket try, so a missing database reaches the caller as an exception
    // and not as one ticket's message.
    if (!host.gateway) throw DbException(kNoDatabaseMessage);

    std::map<std::int64_t, std::int64_t> groupOfItem;
    std::string marks;
    // One placeholder for each collected id, repeats included, so three ids give "?,?,?" and the
    // count matches the bound values.
    for (std::size_t i = 0; i < itemIds.size(); ++i) marks += i ? ",?" : "?";
    for (const Row& r : host.gateway->query("SELECT id, group_id FROM items WHERE id IN (" + marks + ")", itemIds))
        groupOfItem[r.integer("id")] = r.integer("group_id");
    KitchenGroupParents parents;
    std::map<std::int64_t, std::string> names;
    // The whole group table is read, because the walk up may need ancestors that no item on the
    // order belongs to directly.
    for (const Row& r : host.gateway->query("SELECT id, name, parent_id FROM item_groups")) {
        const std::int64_t id = r.integer("id");
        parents[id] = r.optionalInteger("parent_id");
        names[id] = r.text("name");
    }
    // One snapshot serves both the routing and the legacy flag, so a setting changed meanwhile
    // cannot split a single send between two states.
    const SettingsSnapshot settings = host.settings ? host.settings() : std::make_shared<const SettingsMap>();
    const KitchenRouting routing = groupLinesByPrinter(lines, groupOfItem, parents, names, *settings);
    DirectPrinter& printer = host.printer ? *host.printer : directPrinter();
    const bool legacy = kitchenFlagOn(*settings, "pos.print_legacy");
    const std::string jobName = "مطبخ " + header.number;
    auto toast = [&host](const std::string& text) {
        if (host.showError) host.showError(text);
    };

    for (const auto& [printerId, sections] : routing) {
        // Entered before anything can go wrong, so a ticket that is skipped or throws is still in
        // the result with its lines. The reference holds for this turn because nothing more is
        // appended until the next one.
        KitchenTicketResult& ticketResult = result.tickets.emplace_back();
        ticketResult.printer = printerId;
        ticketResult.sections = kitchenSectionsText(sections);
        for (const auto& [name, sectionLines] : sections)
            for (const RoutedKitchenLine& l : sectionLines) ticketResult.lineIndexes.push_back(l.index);
        // A skip shows no message, and its lines stay out of printedLineIndexes because printed
        // remains false.
        if (onlyWithPrinter && printerId.empty()) {
            ticketResult.skipped = true;
            continue;
        }
        const std::string& sectionList = ticketResult.sections;
        try {
            KitchenTicket ticket{header, {}, host.user};
            for (const auto& [name, sectionLines] : sections)
                for (const RoutedKitchenLine& l : sectionLines) ticket.entries.push_back({l.line, name});
            // The ticket is laid out ahead of both ways of printing, since the direct print uses
            // its capture and the PDF picture is drawn from the shown ticket.
            const ViewCapture capture = host.showTicket ? host.showTicket(ticket) : ViewCapture{};
            if (!printerId.empty() && !legacy) {
                // Tried only with a printer set and the legacy flag off. An outcome other than the
                // three tested below falls through to the PDF.
                const PrintOutcome outcome = printer.printViewToPrinter(printerId, capture, jobName, 72, true);
                if (outcome == PrintOutcome::printed) {
                    ticketResult.printed = true;
                    continue;
                }
                // A missing or failed printer ends the ticket here with its message; the PDF is
                // not tried on that printer afterwards.
                if (outcome == PrintOutcome::missing) {
                    toast(kitchenPrinterMissingText(sectionList));
                    continue;
                }
                if (outcome == PrintOutcome::failed) {
                    toast(kitchenPrinterFailedText(sectionList));
                    continue;
                }
            }
            const std::optional<QImage> image =
                host.drawTicket ? renderKitchenTicketImage(host.drawTicket) : renderKitchenTicketImage(capture);
            if (!image) {
                toast(kitchenTicketBlankText(sectionList));
                continue;
            }
            const QByteArray pdf = thermalImagePdf(*image);
            if (!printerId.empty()) {
                bool printed = false;
                // A timeout counts as a printer that did not answer and gets that message. Any
                // other exception goes on to the outer catch, which shows its own text.
                try {
                    printed = printer.printPdfToPrinter(printerId, pdf, false);
                } catch (const PrintTimeout&) {
                    printed = false;
                }
                if (printed) ticketResult.printed = true;
                else toast(kitchenPrinterFailedText(sectionList));
                continue;
            }
            // Only a ticket without a printer gets here. With no dialog lent, or one that returns
            // false, printed stays false and no message is shown.
            ticketResult.printed = host.printThroughDialog && host.printThroughDialog(pdf, jobName);
        } catch (const std::exception& e) {
            toast(kitchenTicketErrorText(sectionList, e.what()));
        }
    }
    // Done once after the loop, because the last ticket's view would otherwise stay laid out.
    if (host.clearTicket) host.clearTicket();
    return result;
}

}  // namespace tesvar
