/*
 * Writes a template's field positions into a two-sheet workbook and reads an edited one back.
 * Export lists every field with the values the printout would use, and the settings on the second
 * sheet. Import finds rows by their key and columns by their header text, so both can be
 * reordered. It reads the settings first, because the paper and font size they give decide whether
 * the fields fit, and gathers accepted values in a pending set. The template is changed only when
 * the whole file yields no error; otherwise the caller gets the list of errors.
 */
#include "printing/overlay/positions_workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>
#include <stdexcept>

#include "core/files/file_io.h"
#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "core/files/xlsx_writer.h"
#include "printing/layout/page_geometry.h"
#include "printing/overlay/overlay_grid.h"
#include "printing/overlay/overlay_page.h"
#include "printing/templates/overlay_positions.h"

namespace tesvar {

namespace {

// Export writes these headers and import looks columns up by the same text, so changing one stops
// files exported earlier from matching.
constexpr std::string_view kKeyHeader = "المفتاح";
constexpr std::string_view kPrintedHeader = "يُطبع";
constexpr std::string_view kXHeader = "من اليسار (مم)";
constexpr std::string_view kYHeader = "من الأعلى (مم)";
constexpr std::string_view kWidthHeader = "العرض (مم)";
constexpr std::string_view kAlignHeader = "المحاذاة";
constexpr std::string_view kFormulaText = "فيها صيغة — اكتب الرقم نفسه لا الصيغة";
constexpr std::string_view kPositionsWorkbookQrLabel = "رمز الفوترة الإلكترونية";

std::string positionsWorkbookTrim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Only A to Z change; the bytes of Arabic letters in UTF-8 lie outside that range and pass through
// intact.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}


// The plain decimal form with at least one decimal place: 700.0, 1.2, 241.5.
std::string plainDecimal(double v) {
    char text[64];
    // Fixed notation without a precision gives the shortest digits that read back as the same
    // number: 700 comes out as "700" and gains ".0" below, 241.5 stays as it is.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
    std::string out(text, ec == std::errc() ? end : text);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

// The printout reads right to left, so start is written as the word for right and end as the word
// for left; parseAlignmentCell maps them back.
std::string alignWord(TextAlign a) {
    switch (a) {
        case TextAlign::center: return "وسط";
        case TextAlign::end: return "يسار";
        case TextAlign::start: break;
    }
    return "يمين";
}

struct Entry {
    std::string key, label;
    bool row = false, qr = false;
};

// Export writes the rows in this order, and import accepts these keys and no others.
std::vector<Entry> entries() {
    std::vector<Entry> out;
    for (const OverlayField& f : overlayHeaderFields()) out.push_back({std::string(f.key), std::string(f.label), false, false});
    for (const OverlayField& f : overlayRowColumns()) out.push_back({std::string(f.key), std::string(f.label), true, false});
    out.push_back({"qr", std::string(kPositionsWorkbookQrLabel), false, true});
    return out;
}

// Null for a key in neither list. Callers dereference the result unchecked, so they must rule out
// the QR entry first and pass a key taken from entries().
const OverlayField* catalogueField(std::string_view key) {
    for (const OverlayField& f : overlayHeaderFields())
        if (f.key == key) return &f;
    for (const OverlayField& f : overlayRowColumns())
        if (f.key == key) return &f;
    return nullptr;
}

// A missing header, or a row shorter than the header's, gives null, which sheetCellText reads as
// an empty cell.
const XlsxCell* cellAt(const XlsxRow& row, std::optional<std::size_t> column) {
    if (!column || *column >= row.size()) return nullptr;
    return &row[*column];
}

// Values come from the printout's own readers, limits applied, so the file shows what would print
// rather than what is stored. The last return serves ovl_lpi, so a new entry in the settings table
// needs its own branch here.
double settingValue(const PrintTemplate& t, std::string_view key) {
    if (key == "paper_w_mm") return paperWidthMm(t);
    if (key == "paper_h_mm") return paperHeightMm(t);
    if (key == "ovl_font_mm") return overlayFontMm(t);
    if (key == "ovl_rows_y") return overlayRowsTopMm(t);
    if (key == "ovl_row_h") return overlayRowHeightMm(t);
    if (key == "ovl_rows_n") return overlayRowCount(t);
    if (key == "ovl_cpi") return overlayCpi(t);
    return overlayLpi(t);
}

// Nothing is returned for a word in neither set, and also for an empty cell; the importer deals
// with the empty one before calling.
std::optional<bool> printedCell(const std::string& text) {
    static const std::set<std::string> on = {"نعم", "1", "true", "yes", "y", "✓", "✔", "x", "صح"};
    static const std::set<std::string> off = {"لا", "0", "false", "no", "n", "✗", "✘", "خطأ"};
    const std::string t = lowerAscii(text);
    if (on.count(t)) return true;
    if (off.count(t)) return false;
    return std::nullopt;
}

}  // namespace

// The limits import checks against. For the ovl_* entries other than ovl_rows_y they equal the
// limits the option readers clamp to, so an accepted value is used as given.
const std::vector<OverlaySetting>& overlaySettingsTable() {
    static const std::vector<OverlaySetting> table = {
        {"paper_w_mm", "عرض الورقة (مم)", 40, 600, false},
        {"paper_h_mm", "طول الورقة (مم)", 40, 1200, false},
        {"ovl_font_mm", "ارتفاع الحرف (مم)", 1.2, 12, false},
        {"ovl_rows_y", "أول سطر للأصناف — من الأعلى (مم)", 0, 1200, false},
        {"ovl_row_h", "ارتفاع الصف (مم)", 2, 40, false},
        {"ovl_rows_n", "عدد السطور في الورقة", 1, 60, true},
        {"ovl_cpi", "أحرف في البوصة", 5, 20, true},
        {"ovl_lpi", "أسطر في البوصة", 3, 12, true},
    };
    return table;
}

std::string buildPositionsWorkbook(const PrintTemplate& t) {
    ExcelWorkbook book;
    ExcelSheet& fields = book.sheet(std::string(kPositionsFieldsSheet));
    fields.rightToLeft = true;
    fields.columnWidths = {14, 26, 8, 15, 15, 12, 10, 16};
    fields.appendRow({ExcelCell::ofText("عدّل الأرقام بالمليمتر من الحافّة اليسرى وأعلى الورقة، ثمّ استورد الملفّ من مصمّم القوالب. "
                                        "عمودُ «المفتاح» لا يُغيَّر، وما حُذف من السطور يبقى كما كان.")});
    fields.appendRow({ExcelCell::ofText("")});
    std::vector<ExcelCell> header;
    for (std::string_view h : {kKeyHeader, std::string_view("الحقل"), kPrintedHeader, kXHeader, kYHeader, kWidthHeader,
                               kAlignHeader, std::string_view("الخلية (للاطلاع)")})
        header.push_back(ExcelCell::ofText(std::string(h)));
    fields.appendRow(std::move(header));
    // Rows count from 0: the note is row 0, the blank row 1, the header 2.
    fields.boldRows.insert(2);
    for (const Entry& e : entries()) {
        double x, y, w;
        bool printed;
        std::string align = "يمين";
        // The QR code keeps its state under other options than the text fields and has no
        // catalogue entry, so it must be handled before the lookup below.
        if (e.qr) {
            x = overlayFieldX(t, "qr", 200);
            y = overlayFieldY(t, "qr", 100);
            w = overlayQrSizeMm(t);
            printed = t.getOptionBool("ovl_qr");
        } else {
            const OverlayField& f = *catalogueField(e.key);
            x = overlayFieldX(t, f.key, f.x);
            // All row columns share the one top from the settings. It is read here just to name
            // the cell; the sheet leaves their top blank so it is not edited per column.
            y = e.row ? overlayRowsTopMm(t) : overlayFieldY(t, f.key, f.y);
            w = overlayFieldWidth(t, f);
            printed = overlayFieldOn(t, f);
            align = alignWord(overlayFieldAlign(t, f));
        }
        fields.appendRow({ExcelCell::ofText(e.key), ExcelCell::ofText(e.label), ExcelCell::ofText(printed ? "نعم" : "لا"),
                          ExcelCell::ofNumber(roundTo(x, 2)), e.row ? ExcelCell::ofText("") : ExcelCell::ofNumber(roundTo(y, 2)),
                          ExcelCell::ofNumber(roundTo(w, 2)), ExcelCell::ofText(align),
                          ExcelCell::ofText(cellName(columnOfX(t, x), lineOfY(t, y)))});
    }

    ExcelSheet& settings = book.sheet(std::string(kPositionsSettingsSheet));
    settings.rightToLeft = true;
    settings.columnWidths = {34, 12, 14};
    settings.appendRow({ExcelCell::ofText("الإعداد"), ExcelCell::ofText("القيمة"), ExcelCell::ofText(std::string(kKeyHeader))});
    settings.boldRows.insert(0);
    for (const OverlaySetting& s : overlaySettingsTable())
        settings.appendRow({ExcelCell::ofText(std::string(s.label)), ExcelCell::ofNumber(roundTo(settingValue(t, s.key), 2)),
                            ExcelCell::ofText(std::string(s.key))});
    book.setDefaultSheet(std::string(kPositionsFieldsSheet));
    // Leaves only the two named sheets, whatever else the workbook object holds by now.
    for (const std::string& name : book.sheetNames())
        if (name != kPositionsFieldsSheet && name != kPositionsSettingsSheet) book.removeSheet(name);

    std::optional<std::string> bytes = encodeWorkbookRtl(book);
    // exportPositionsWorkbookTo catches this and reports it as a failed save; direct callers have
    // to catch it themselves.
    if (!bytes) throw std::runtime_error("the workbook writer gave no file");
    return std::move(*bytes);
}

// Takes the first row holding the key header, so notes may stand above it. A returned header is
// sure to contain that column.
std::optional<SheetHeader> findHeaderRow(const std::vector<XlsxRow>& rows) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const XlsxRow& row = rows[r];
        // The whole cell must match, because the note exported at the top mentions the same word
        // inside a sentence.
        const bool isHeader = std::any_of(row.begin(), row.end(), [](const XlsxCell& c) { return sheetCellText(&c) == kKeyHeader; });
        if (!isHeader) continue;
        SheetHeader h;
        h.row = r;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string text = sheetCellText(&row[c]);
            // If a header text occurs twice, the rightmost column index wins.
            if (!text.empty()) h.columns[text] = c;
        }
        return h;
    }
    return std::nullopt;
}

// Gives any cell as trimmed text, so typed numbers and numeric cells go through the same parser. A
// boolean becomes "1" or "0", which printedCell understands.
std::string sheetCellText(const XlsxCell* cell) {
    if (!cell) return {};
    switch (cell->kind) {
        case XlsxCell::Kind::empty: return {};
        case XlsxCell::Kind::boolean: return cell->number != 0 ? "1" : "0";
        case XlsxCell::Kind::number:
            // The cell's own text is preferred over the parsed number when there is one.
            if (!cell->text.empty()) return positionsWorkbookTrim(cell->text);
            return plainDecimal(cell->number);
        default: return positionsWorkbookTrim(cell->text);
    }
}

// Accepts what people type: "٢٤١٫٥" and "241,5" both give 241.5, and spaces are dropped. A comma
// is always the decimal mark, never a thousands separator, so "1,234.5" becomes "1.234.5" and is
// refused.
std::optional<double> parseSheetNumber(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // U+0660..U+0669 (Arabic-Indic digits) and U+066B (the Arabic decimal separator): D9 A0..A9, D9 AB.
        if (c == 0xD9 && i + 1 < text.size()) {
            const unsigned char d = static_cast<unsigned char>(text[i + 1]);
            if (d >= 0xA0 && d <= 0xA9) {
                plain += static_cast<char>('0' + (d - 0xA0));
                i += 2;
                continue;
            }
            if (d == 0xAB) {
                plain += '.';
                i += 2;
                continue;
            }
        }
        if (c == ',') plain += '.';
        else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') plain += static_cast<char>(c);
        ++i;
    }
    if (plain.empty()) return std::nullopt;
    // Plain decimals only: a sign, digits, one point, and an exponent as a spreadsheet stores large numbers.
    if (plain.find_first_not_of("0123456789.+-eE") != std::string::npos) return std::nullopt;
    const char* begin = plain.data();
    // std::from_chars accepts a leading minus but not a plus.
    if (*begin == '+') ++begin;
    double value = 0;
    const auto [end, ec] = std::from_chars(begin, plain.data() + plain.size(), value);
    // The whole text must be used up: "12-3" passes the character test, but parsing stops after 12
    // and the text is refused. A number too large for a double, such as 1e999, fails as well.
    if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Three outcomes: nothing for a blank cell, which leaves the alignment alone; an empty string for
// an unknown word, which the importer reports; otherwise the option value to store.
std::optional<std::string> parseAlignmentCell(std::string_view text) {
    const std::string t = lowerAscii(positionsWorkbookTrim(text));
    if (t.empty()) return std::nullopt;
    if (t == "يمين" || t == "start" || t == "right") return std::string("start");
    if (t == "وسط" || t == "center") return std::string("center");
    if (t == "يسار" || t == "end" || t == "left") return std::string("end");
    return std::string();
}

// For messages: 210 shows as "210" and 241.5 as "241.5"; the tiny tolerance absorbs rounding noise
// around whole numbers.
std::string formatMmShort(double mm) {
    if (std::fabs(mm - std::round(mm)) < 1e-9) return std::to_string(static_cast<long long>(std::llround(mm)));
    char text[48];
    std::snprintf(text, sizeof text, "%.1f", mm);
    return text;
}

std::string positionsFileName(std::string_view templateName) {
    std::string name = positionsWorkbookTrim(templateName);
    if (name.empty()) name = "الدفتر";
    // Characters Windows forbids in file names become spaces. Going byte by byte is fine because
    // no byte of a multi-byte UTF-8 character equals one of these.
    for (char& c : name)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = ' ';
    return "مواضع-" + name + ".xlsx";
}

PositionsImportResult importPositionsWorkbook(PrintTemplate& t, std::string_view bytes) {
    PositionsImportResult result;
    // For problems that make the whole file unusable: the result then holds this one error, while
    // later problems are collected row by row.
    auto single = [&](std::string_view error) {
        result.count = 0;
        result.errors = {std::string(error)};
        return result;
    };
    if (bytes.size() > kPositionsMaxFileBytes) return single(kPositionsNotAWorkbook);

    std::vector<XlsxRow> fieldRows;
    std::optional<std::vector<XlsxRow>> settingRows;
    try {
        XlsxLimits limits;
        limits.maxFileBytes = kPositionsMaxFileBytes;
        limits.maxRows = kPositionsMaxRows;
        limits.refuseDocumentType = true;
        XlsxWorkbook book(bytes, limits);
        const std::optional<std::size_t> fieldsIndex = book.sheetIndex(kPositionsFieldsSheet);
        // The fields sheet is required. Without the settings sheet the import goes on with the
        // template's current settings.
        if (!fieldsIndex) return single("لا ورقة باسم «الحقول» في الملفّ — صدّر ملفّاً من المصمّم وعدّل فيه");
        fieldRows = book.readSheet(*fieldsIndex);
        if (const std::optional<std::size_t> s = book.sheetIndex(kPositionsSettingsSheet)) settingRows = book.readSheet(*s);
    } catch (const WorkbookError& e) {
        // A cell whose stored value is no number is named, so the user knows which to mend.
        return single(e.namesCell() ? e.message() : std::string(kPositionsNotAWorkbook));
    }

    std::vector<std::string>& errors = result.errors;
    int count = 0;
    // Accepted values wait here; a file with one bad row must not leave the template half changed.
    TemplateOptions pending = TemplateOptions::object();
    // Start from the current paper and are replaced by sizes the file gives, so fields are checked
    // against the sheet they will be printed on.
    double checkWidth = paperWidthMm(t), checkHeight = paperHeightMm(t);
    bool paperGiven = false;

    // Settings.
    if (settingRows) {
        if (const std::optional<SheetHeader> h = findHeaderRow(*settingRows)) {
            const auto keyIt = h->columns.find(kKeyHeader);
            // Used without a check because findHeaderRow returns only a row that contains this
            // header.
            const std::optional<std::size_t> keyColumn = keyIt->second;
            const auto valueIt = h->columns.find("القيمة");
            // Without a value header the second column is taken, where the export puts the values.
            const std::optional<std::size_t> valueColumn = valueIt != h->columns.end() ? valueIt->second : std::size_t{1};
            std::set<std::string> seen;
            for (std::size_t r = h->row + 1; r < settingRows->size(); ++r) {
                const XlsxRow& row = (*settingRows)[r];
                const std::string key = sheetCellText(cellAt(row, keyColumn));
                if (key.empty()) continue;
                // r counts from 0 and the rows a user sees from 1, so index 3 is reported as row
                // 4.
                const std::string prefix = "الإعدادات — الصف " + std::to_string(r + 1);
                const auto setting = std::find_if(overlaySettingsTable().begin(), overlaySettingsTable().end(),
                                                  [&](const OverlaySetting& s) { return s.key == key; });
                if (setting == overlaySettingsTable().end()) {
                    errors.push_back(prefix + ": مفتاحٌ غير معروف «" + key + "»");
                    continue;
                }
                const std::string labelled = prefix + " (" + std::string(setting->label) + "): ";
                // Recorded before the value is checked, so a second row for the same key is an
                // error even if the first was refused.
                if (!seen.insert(key).second) {
                    errors.push_back(labelled + "الإعداد مكرّر في الملفّ");
                    continue;
                }
                const XlsxCell* valueCell = cellAt(row, valueColumn);
                // A formula is refused whatever result is stored beside it; the number itself must
                // be typed.
                if (valueCell && valueCell->formula) {
                    errors.push_back(labelled + std::string(kFormulaText));
                    continue;
                }
                const std::optional<double> value = parseSheetNumber(sheetCellText(valueCell));
                if (!value) {
                    errors.push_back(labelled + "القيمة ليست رقماً");
                    continue;
                }
                if (*value < setting->low || *value > setting->high) {
                    errors.push_back(labelled + plainDecimal(*value) + " خارج المقبول (" + plainDecimal(setting->low) + " – " +
                                     plainDecimal(setting->high) + ")");
                    continue;
                }
                // Rounded after the range check, which cannot push it out since the limits of
                // whole settings are whole: 7.4 rows becomes 7, while 0.6 was already refused.
                if (setting->whole) pending[key] = static_cast<std::int64_t>(std::round(*value));
                else pending[key] = *value;
                if (key == "paper_w_mm") checkWidth = *value, paperGiven = true;
                if (key == "paper_h_mm") checkHeight = *value, paperGiven = true;
                ++count;
            }
        }
    }

    // The item rows must start on the sheet.
    auto pendingNumber = [&](const char* key, double current) {
        // The file's value when it gave an accepted one, else the template's, so the checks see
        // the combination that would result.
        return pending.contains(key) ? pending[key].get<double>() : current;
    };
    const double textHeight = pendingNumber("ovl_font_mm", overlayFontMm(t));
    const double rowsTop = pendingNumber("ovl_rows_y", overlayRowsTopMm(t));
    const double rowHeight = pendingNumber("ovl_row_h", overlayRowHeightMm(t));
    // Asks only that the first row fit, with 0.5 mm of tolerance: on a 297 mm sheet with 6 mm rows
    // the top may be at most 291.5. It runs even without a settings sheet.
    if (rowsTop + rowHeight > checkHeight + 0.5)
        errors.push_back("الإعدادات: أول سطر للأصناف (" + formatMmShort(rowsTop) + " مم) يقع تحت حافّة الورقة (" +
                         formatMmShort(checkHeight) + " مم)");

    // Fields.
    const std::optional<SheetHeader> h = findHeaderRow(fieldRows);
    if (!h) {
        errors.push_back("ورقة «الحقول» بلا عمود «المفتاح» — لا يُعرف أيُّ سطرٍ لأيّ حقل");
    } else {
        auto column = [&](std::string_view header) -> std::optional<std::size_t> {
            // A missing column is not an error by itself: its cells read as empty, so a number is
            // reported on each row that needs it, while the printed state and alignment keep their
            // current values.
            const auto it = h->columns.find(header);
            return it == h->columns.end() ? std::nullopt : std::optional<std::size_t>(it->second);
        };
        const auto keyColumn = column(kKeyHeader), printedColumn = column(kPrintedHeader), xColumn = column(kXHeader),
                   widthColumn = column(kWidthHeader), yColumn = column(kYHeader), alignColumn = column(kAlignHeader);
        const std::vector<Entry> known = entries();
        std::set<std::string> seen;
        for (std::size_t r = h->row + 1; r < fieldRows.size(); ++r) {
            const XlsxRow& row = fieldRows[r];
            const std::string key = sheetCellText(cellAt(row, keyColumn));
            if (key.empty()) continue;
            std::string p = "الصف " + std::to_string(r + 1);
            const auto entry = std::find_if(known.begin(), known.end(), [&](const Entry& e) { return e.key == key; });
            if (entry == known.end()) {
                errors.push_back(p + ": مفتاحٌ غير معروف «" + key + "» — لا يُغيَّر عمود المفتاح");
                continue;
            }
            p += " (" + entry->label + ")";
            if (!seen.insert(key).second) {
                errors.push_back(p + ": الحقل مكرّر في الملفّ");
                continue;
            }
            // Lets the row tell its own errors from earlier ones, so all its bad cells are
            // reported in one go before it is skipped.
            const std::size_t before = errors.size();
            bool printed;
            const std::string printedText = sheetCellText(cellAt(row, printedColumn));
            if (printedText.empty()) {
                // A blank cell keeps the current state rather than switching the field off.
                printed = entry->qr ? t.getOptionBool("ovl_qr") : overlayFieldOn(t, *catalogueField(key));
            } else if (const std::optional<bool> v = printedCell(printedText)) {
                printed = *v;
            } else {
                // Just a filler: the error added next makes the row be skipped before the value is
                // used.
                printed = false;
                errors.push_back(p + ": «" + std::string(kPrintedHeader) + "» تُكتب نعم أو لا");
            }
            auto number = [&](std::optional<std::size_t> col, std::string_view header) -> std::optional<double> {
                const XlsxCell* cell = cellAt(row, col);
                if (cell && cell->formula) {
                    errors.push_back(p + ": «" + std::string(header) + "» " + std::string(kFormulaText));
                    return std::nullopt;
                }
                std::optional<double> v = parseSheetNumber(sheetCellText(cell));
                if (!v) errors.push_back(p + ": «" + std::string(header) + "» ليس رقماً");
                return v;
            };
            const std::optional<double> x = number(xColumn, kXHeader);
            const std::optional<double> width = number(widthColumn, kWidthHeader);
            // Row columns have no top of their own, so their cell is not read and this zero is
            // never stored.
            std::optional<double> y = 0.0;
            if (!entry->row) y = number(yColumn, kYHeader);
            const std::optional<std::string> align = parseAlignmentCell(sheetCellText(cellAt(row, alignColumn)));
            if (align && align->empty()) errors.push_back(p + ": «" + std::string(kAlignHeader) + "» تُكتب يمين أو وسط أو يسار");
            // Past this point x, width and y hold values; the checks below dereference them.
            if (errors.size() != before) continue;

            // On a 210 mm sheet a field at 180 with width 30.5 ends at 210.5 and just passes; at
            // 181 it is refused.
            if (!(*x >= 0 && *width > 0 && *x + *width <= checkWidth + 0.5)) {
                errors.push_back(p + ": يخرج عن عرض الورقة (" + formatMmShort(checkWidth) + " مم) — من اليسار " + formatMmShort(*x) +
                                 " + العرض " + formatMmShort(*width));
                continue;
            }
            if (!entry->row) {
                // The QR code is square, so its width is its height. A text field is as tall as
                // the font size, taken from the file if given there.
                const double height = entry->qr ? *width : textHeight;
                if (!(*y >= 0 && *y + height <= checkHeight + 0.5)) {
                    errors.push_back(p + ": يخرج عن طول الورقة (" + formatMmShort(checkHeight) + " مم)");
                    continue;
                }
            }
            // The same limits overlayQrSizeMm clamps to, so the printed side is the one in the
            // file.
            if (entry->qr && (*width < 8 || *width > 60)) {
                errors.push_back(p + ": ضلع الرمز " + formatMmShort(*width) + " مم — المقبول من 8 إلى 60 مم");
                continue;
            }
            if (entry->qr) {
                // The QR code has its own on/off and size options in place of ovl_on_ and ovl_w_,
                // and its alignment cell is not stored.
                pending["ovl_qr"] = printed;
                pending["ovl_x_qr"] = *x;
                pending["ovl_y_qr"] = *y;
                pending["ovl_qr_mm"] = *width;
            } else {
                pending["ovl_on_" + key] = printed;
                pending["ovl_x_" + key] = *x;
                pending["ovl_w_" + key] = *width;
                if (!entry->row) pending["ovl_y_" + key] = *y;
                // A blank alignment writes nothing, so the field keeps what it had.
                if (align) pending["ovl_a_" + key] = *align;
            }
            // Settings and fields share this count, which the success message reports.
            ++count;
        }
    }

    // The last way out before the template is touched; the count is reset because rows may have
    // been accepted before or after the bad one.
    if (!errors.empty()) {
        result.count = 0;
        return result;
    }
    t.setOption("pre_printed", true);
    // A sheet size the file gives turns the paper into a custom one only when it differs from the current
    // paper's: re-importing an exported A4 or receipt template keeps its preset paper (and its default).
    if (paperGiven && (std::fabs(checkWidth - paperWidthMm(t)) > 0.5 || std::fabs(checkHeight - paperHeightMm(t)) > 0.5)) {
        // Both sizes are written even if the file gave one: the other check size still holds the
        // current paper's, which would otherwise be lost with the preset.
        t.paper = PaperSize::custom;
        t.setOption("paper_w_mm", checkWidth);
        t.setOption("paper_h_mm", checkHeight);
    }
    // Must come before the pending values, so that whatever it sets is overridden by the file.
    seedOverlayPositions(t);
    for (auto it = pending.begin(); it != pending.end(); ++it) t.setOption(it.key(), it.value());
    result.count = count;
    return result;
}

PositionsFileOutcome exportPositionsWorkbookTo(const PrintTemplate& t, const std::string& chosenPath) {
    PositionsFileOutcome out;
    out.path = chosenPath;
    // Compared without regard to ASCII case, so "a.XLSX" stays as it is and "a" becomes "a.xlsx".
    // The length test keeps the subtraction from wrapping on short paths.
    const std::string tail = out.path.size() >= 5 ? lowerAscii(out.path.substr(out.path.size() - 5)) : std::string();
    if (tail != ".xlsx") out.path += ".xlsx";
    try {
        // The workbook is built in full before the writer is called, so a failure in building it
        // leaves an existing file alone.
        writeFileAtomically(out.path, buildPositionsWorkbook(t));
        out.ok = true;
        out.message = "صُدِّرت مواضع الدفتر: " + out.path;
    } catch (const std::exception& e) {
        out.message = "تعذّر حفظ الملف: " + std::string(e.what());
    }
    return out;
}

// Failure shows in two places: a file that cannot be read sets message, while refused content
// leaves its reasons in import.errors.
PositionsFileOutcome importPositionsFromPath(PrintTemplate& t, const std::string& path) {
    PositionsFileOutcome out;
    out.path = path;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // When the size cannot be found out, ec is set and size means nothing, so the read below
    // decides and applies the same limit.
    if (!ec && size > kPositionsMaxFileBytes) {
        // Refused before a byte is read: a positions workbook is never this large.
        out.import.errors = {std::string(kPositionsNotAWorkbook)};
        return out;
    }
    const std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(path, kPositionsMaxFileBytes);
    if (!bytes) {
        out.message = "تعذّر قراءة الملف: " + path;
        return out;
    }
    // The view points into bytes, which stays alive until the call returns.
    out.import = importPositionsWorkbook(t, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    out.ok = out.import.errors.empty();
    if (out.ok) out.message = "استُورد " + countText(static_cast<std::int64_t>(out.import.count), kLinesNoun) + " — راجع المعاينة ثمّ احفظ القالب";
    return out;
}

// Caps the list for display: 35 errors give 30 bulleted lines and a last one saying 5 more;
// exactly 30 give no such line.
std::vector<std::string> importErrorLines(const std::vector<std::string>& errors) {
    constexpr std::size_t kShown = 30;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < errors.size() && i < kShown; ++i) lines.push_back("• " + errors[i]);
    if (errors.size() > kShown) lines.push_back("و" + std::to_string(errors.size() - kShown) + " خطأً غيرها");
    return lines;
}

}  // namespace tesvar
