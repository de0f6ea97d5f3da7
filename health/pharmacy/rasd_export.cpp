/*
 * Builds the workbook of events in memory, writes it to the chosen path and then has the store
 * mark those events. The order matters: if encoding or writing throws, the marking is not reached
 * and the events stay pending for another export. Quantities become text through a formatter of
 * their own, so they have the same form in each row.
 */
#include "health/pharmacy/rasd_export.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/files/file_io.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"

namespace tesvar {
namespace {

constexpr std::size_t kRasdCellCut = 64;

ExcelCell rasdTextCell(std::string_view text, bool cut) {
    return ExcelCell::ofText(std::string(cut ? utf8::prefix(text, kRasdCellCut) : text));
}

}  // namespace

std::string rasdQuantityText(double qty) {
    // Rounding comes before the whole-number test: 1.00001 becomes 1 and prints "1.0", where the
    // unrounded value would print "1.0000" and be stripped to "1.". A quantity that is not finite
    // counts as 0 and gives "0.0".
    const double q = roundTo(std::isfinite(qty) ? qty : 0.0, 4);
    if (q == std::floor(q) && std::fabs(q) < 1e15) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.1f", q);
        return buffer;
    }
    char buffer[32];
    // Four decimals match the rounding above, and the padding zeros are then removed: 0.25 prints
    // as "0.2500" and ends as "0.25".
    std::snprintf(buffer, sizeof buffer, "%.4f", q);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    return text;
}

ExcelWorkbook rasdEventsWorkbook(const std::vector<RasdEventRow>& events) {
    ExcelWorkbook workbook;
    ExcelSheet& sheet = workbook.sheet("Rasd");
    std::vector<ExcelCell> header;
    for (const char* h : {"event", "gtin", "serial", "batch", "expiry", "qty", "created_at"}) header.push_back(ExcelCell::ofText(h));
    sheet.appendRow(std::move(header));
    sheet.boldRows.insert(0);
    for (const RasdEventRow& e : events)
        sheet.appendRow({rasdTextCell(e.event, false), rasdTextCell(e.gtin, false), rasdTextCell(e.serial, true),
                         rasdTextCell(e.batch, true), rasdTextCell(e.expiry, false), ExcelCell::ofText(rasdQuantityText(e.qty)),
                         rasdTextCell(e.createdAt, false)});
    return workbook;
}

std::string rasdExportToast(std::size_t count) { return "صُدّرت " + std::to_string(count) + " حركة — ارفعها في بوابة رصد"; }

std::size_t exportRasdEvents(const RasdStore& store, const std::vector<RasdEventRow>& events,
                             const std::optional<std::filesystem::path>& path) {
    if (!path || events.empty()) return 0;
    const auto bytes = encodeWorkbook(rasdEventsWorkbook(events));
    if (!bytes) throw std::runtime_error("empty workbook");
    writeFileAtomically(*path, *bytes, 0600);
    std::vector<std::int64_t> ids;
    ids.reserve(events.size());
    // The ids come from the very list that was written, not from a new query, so an event recorded
    // during the export stays pending for the next file.
    for (const RasdEventRow& e : events) ids.push_back(e.id);
    store.markRasdExported(ids);
    return ids.size();
}

}  // namespace tesvar
