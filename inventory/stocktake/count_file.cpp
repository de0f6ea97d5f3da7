/*
 * Reads a stock count from a text file or an Excel workbook and adds it up per item. Text goes
 * through countFileText, which settles the encoding; a workbook goes through
 * countFileTextFromWorkbook, which rewrites a sheet as the same kind of lines. Both then suit
 * parseCountFileText, which sums quantities per code, and matchCountFileCodes, which turns codes
 * into items and applies unit factors. Lines or codes that cannot be used are collected for the
 * caller, while broken limits and unreadable bytes throw. countFileImportKey gives the text a key
 * by which a repeated import can be recognised.
 */
#include "inventory/stocktake/count_file.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <unordered_map>

#include <openssl/evp.h>

#include <charconv>

#include "core/errors/errors.h"
#include "core/files/xlsx_reader.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item.h"
#include "core/format/untrusted_text.h"

namespace tesvar {

namespace {

// Strips spaces and tabs at the ends; text of nothing else becomes empty.
std::string countFileTrimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Expects a code point up to 0x10FFFF that is no surrogate, which fromUtf16 ensures. For example,
// 0x660 takes the two-byte branch and becomes D9 A0.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-8 as the standard allows it, without a NUL byte (binary data, or UTF-16 without its mark).
bool countFileBytesAreText(std::string_view s) { return s.find('\0') == std::string_view::npos && isValidUtf8(s); }

// Takes the bytes after the byte-order mark. An odd length means half a unit is missing, so the
// text is refused rather than cut.
std::string fromUtf16(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2) throw ValidationError(std::string(kCountFileNotText));
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        std::uint32_t u = bigEndian ? (a << 8 | b) : (b << 8 | a);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate in the last unit has no partner; without this check the next two
            // reads would run past the end.
            if (i + 3 >= bytes.size()) throw ValidationError(std::string(kCountFileNotText));
            const auto c = static_cast<unsigned char>(bytes[i + 2]), d = static_cast<unsigned char>(bytes[i + 3]);
            const std::uint32_t low = bigEndian ? (c << 8 | d) : (d << 8 | c);
            if (low < 0xDC00 || low > 0xDFFF) throw ValidationError(std::string(kCountFileNotText));
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            // Steps over the low half just used; the loop's own step then passes the high half.
            i += 2;
        } else if ((u >= 0xDC00 && u <= 0xDFFF) || u == 0) {
            // A low surrogate without its high half is no character, and a zero unit is refused
            // just as a NUL byte is in UTF-8 input.
            throw ValidationError(std::string(kCountFileNotText));
        }
        appendUtf8(out, u);
    }
    return out;
}

// Removes quotes wherever they stand and trims afterwards, so blanks inside the quotes go too.
// Digits are converted last, which lets a code typed in Arabic-Indic digits match one typed in
// 0-9.
std::string withoutQuotes(std::string_view field) {
    std::string out;
    for (char c : field)
        if (c != '"') out += c;
    return normalizeCountDigits(countFileTrimmed(out));
}

// A plain decimal number: digits with at most one point, nothing else.
std::optional<double> plainNumber(const std::string& text) {
    // Signs, exponents and thousands separators are refused, so "-3" and "1e5" are no quantities,
    // while "5." and ".5" are.
    if (text.empty()) return std::nullopt;
    bool point = false, digit = false;
    for (char c : text) {
        if (c == '.' && !point) point = true;
        else if (c >= '0' && c <= '9') digit = true;
        else return std::nullopt;
    }
    // Catches a lone ".", which passes the loop without a digit.
    if (!digit) return std::nullopt;
    // A very long run of digits can come back as infinity; parseCountFileText tests for that.
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

std::string countFileText(std::string_view bytes) {
    // The size is checked first, before any conversion copies the bytes.
    if (bytes.size() > kMaxCountFileBytes) throw ValidationError(std::string(kCountFileTooLarge));
    // The UTF-16 marks are tested before the UTF-8 check because FF and FE never occur in valid
    // UTF-8, so such a file would be refused there.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return fromUtf16(bytes.substr(2), false);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
        return fromUtf16(bytes.substr(2), true);
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (!countFileBytesAreText(bytes)) throw ValidationError(std::string(kCountFileNotText));
    return std::string(bytes);
}

std::string normalizeCountDigits(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        // The ten digits are D9 A0 to D9 A9 in UTF-8 and the decimal sign is D9 AB, so D9 A3
        // becomes "3". Any other byte is copied as it is, which leaves the remaining characters
        // whole.
        if (b0 == 0xD9 && i + 1 < text.size()) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            if (b1 >= 0xA0 && b1 <= 0xA9) {
                out += static_cast<char>('0' + (b1 - 0xA0));
                i += 2;
                continue;
            }
            if (b1 == 0xAB) {
                out += '.';
                i += 2;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// Sums repeated codes: "A,2" followed by "A;3" gives A one entry of 5. A line that cannot be read
// is kept as text and does not stop the rest.
CountFileParse parseCountFileText(std::string_view text) {
    CountFileParse out;
    // Maps a code to its position in codeQuantities, so a repeat finds its sum while the vector
    // keeps the order of first appearance.
    std::unordered_map<std::string, std::size_t> index;
    std::size_t start = 0;
    std::size_t seen = 0;
    // Every line counts towards the limit, blank ones too; what follows a final line end is no line.
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        // CR LF is skipped as one line end; otherwise it would count as two lines towards the
        // limit. On a last line without an end, start passes the size and the loop stops.
        start = end + (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        if (++seen > kMaxCountFileLines) throw ValidationError(std::string(kCountFileTooLarge));
        // Byte-order marks are removed anywhere in the line, since files joined together carry
        // them in the middle, where they would become part of a code.
        for (std::size_t p; (p = line.find("\xEF\xBB\xBF")) != std::string::npos;) line.erase(p, 3);
        line = countFileTrimmed(line);
        if (line.empty()) continue;
        ++out.lineCount;
        std::vector<std::string> fields;
        std::size_t f = 0;
        while (true) {
            const std::size_t sep = line.find_first_of(",;\t", f);
            fields.push_back(line.substr(f, sep == std::string::npos ? std::string::npos : sep - f));
            if (sep == std::string::npos) break;
            f = sep + 1;
        }
        const std::string code = withoutQuotes(fields[0]);
        // A code without a quantity counts as one piece, whether the second field is absent or
        // empty. Fields after the second are ignored.
        std::string qtyText = fields.size() >= 2 ? withoutQuotes(fields[1]) : "1";
        if (qtyText.empty()) qtyText = "1";
        const std::optional<double> qty = plainNumber(qtyText);
        const auto known = index.find(code);
        // The sum is tested before it is stored, so a refused line leaves the earlier total
        // untouched.
        const double before = known == index.end() ? 0 : out.codeQuantities[known->second].second;
        // A sum past the limit (two lines of 308 nines reach infinity) is no count.
        if (code.empty() || !qty || !std::isfinite(*qty) || !(before + *qty <= kMaxCountFileQuantity)) {
            out.unreadableLines.push_back(line);
            continue;
        }
        if (known == index.end()) {
            index.emplace(code, out.codeQuantities.size());
            out.codeQuantities.emplace_back(code, *qty);
        } else {
            out.codeQuantities[known->second].second = before + *qty;
        }
    }
    return out;
}

// Loads all items once and looks codes up in memory instead of querying per code. An ambiguous
// code adds to no item; it is reported with the names of the items that share it.
CountFileMatch matchCountFileCodes(DataGateway& db, const CountFileParse& parse) {
    std::string sql = "SELECT id, code, name";
    // The order of these columns carries meaning: the first counts single units, and the one at
    // index k reads the factor numbered k + 1. The query names factors up to factor6, so a seventh
    // barcode column would need its factor selected too.
    for (std::string_view c : itemBarcodeColumns()) sql += ", " + std::string(c);
    sql += ", factor2, factor3, factor4, factor5, factor6 FROM items";
    // text → (item → factor), the first factor entered for a text and an item staying.
    std::unordered_map<std::string, std::vector<std::pair<std::int64_t, double>>> byText;
    std::unordered_map<std::int64_t, std::string> names;
    // A text already entered for the same item is skipped, so a repeat neither changes the factor
    // nor makes the code ambiguous with itself.
    auto enter = [&](const std::string& raw, std::int64_t item, double factor) {
        const std::string text = countFileTrimmed(raw);
        if (text.empty()) return;
        auto& list = byText[text];
        for (const auto& [id, f] : list)
            if (id == item) return;
        list.emplace_back(item, factor);
    };
    for (const Row& r : db.query(sql)) {
        const std::int64_t id = r.integer("id");
        names[id] = r.text("name");
        const auto& columns = itemBarcodeColumns();
        for (std::size_t k = 0; k < columns.size(); ++k) {
            if (r[columns[k]].isNull()) continue;
            double factor = 1;
            if (k > 0) {
                const std::string key = "factor" + std::to_string(k + 1);
                const std::optional<double> v = parseAmountText(r[key].isNull() ? "" : r.text(key));
                // A factor that is absent, unreadable, zero or negative leaves 1, so the scan
                // still counts as one unit.
                if (v && *v > 0 && std::isfinite(*v)) factor = *v;
            }
            enter(r.text(columns[k]), id, factor);
        }
        // Entered after the barcodes on purpose: if an item's code equals its own carton barcode
        // of factor 12, the 12 stays.
        if (!r["code"].isNull()) enter(r.text("code"), id, 1);
    }
    CountFileMatch out;
    for (const auto& [code, qty] : parse.codeQuantities) {
        const auto it = byText.find(code);
        if (it == byText.end()) {
            out.unknownCodes.emplace_back(code, qty);
        } else if (it->second.size() == 1) {
            // Several codes can lead to one item and add up here: 3 scans of a carton of 12 and 5
            // single pieces make 41. A new item starts from 0.
            double& total = out.itemQuantities[it->second.front().first];
            total += qty * it->second.front().second;
            if (!(total <= kMaxCountFileQuantity))
                throw ValidationError(std::string(kCountFileQuantityTooLarge) + " — «" + names[it->second.front().first] + "»");
        } else {
            std::vector<std::string> those;
            for (const auto& [id, f] : it->second) those.push_back(names[id]);
            out.ambiguousCodes.emplace_back(code, std::move(those));
        }
    }
    return out;
}

namespace {

// Lowers the text alone, so the tail must be passed in lower case.
bool endsWithNoCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && utf8::asciiLower(text.substr(text.size() - tail.size())) == tail;
}

// Tatweel (U+0640, bytes D9 80) stretches a word without changing it; a header written with it
// would miss its keyword.
std::string withoutTatweel(std::string text) {
    for (std::size_t p; (p = text.find("\xD9\x80")) != std::string::npos;) text.erase(p, 2);
    return text;
}

std::string trimmedCell(std::string_view text) { return std::string(utf8::trim(text)); }

// Digits, a point and zeros only ("628.00"): a code stored as a number, written with its decimals.
bool integerWithZeroDecimals(const std::string& code) {
    // Needs digits on both sides of the point, so "628." and ".00" stay as they are, and so does
    // "628.50".
    const auto point = code.find('.');
    if (point == std::string::npos || point == 0 || point + 1 == code.size()) return false;
    for (std::size_t i = 0; i < point; ++i)
        if (code[i] < '0' || code[i] > '9') return false;
    for (std::size_t i = point + 1; i < code.size(); ++i)
        if (code[i] != '0') return false;
    return true;
}

// A number cell as the counter typed it: whole numbers below 10^15 as their digits (a 13-digit barcode
// held as a number keeps every digit, 12.0 reads 12), any other in its shortest exact decimal form.
std::string numberCellText(double v) {
    // Below 10^15 a double holds whole numbers exactly and the cast fits long long. Infinity and
    // NaN fail this test.
    if (std::trunc(v) == v && std::fabs(v) < 1e15) {
        if (v == 0) return "0";
        return std::to_string(static_cast<long long>(v));
    }
    char buffer[400];
    // Fixed notation avoids an exponent, which plainNumber would refuse. The buffer has room for
    // the longest case, some 330 characters.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace

CountFileKind countFileKindOf(std::string_view fileName) {
    if (endsWithNoCase(fileName, ".xls")) return CountFileKind::oldExcel;
    if (endsWithNoCase(fileName, ".xlsx") || endsWithNoCase(fileName, ".xlsm")) return CountFileKind::workbook;
    // Any other name, even one without an extension, is treated as text; countFileText then judges
    // the bytes.
    return CountFileKind::text;
}

std::vector<std::string> countFileDialogPatterns() {
    std::vector<std::string> patterns;
    for (const char* extension : {"txt", "csv", "dat", "xlsx", "xlsm"}) patterns.push_back(std::string("*.") + extension);
    // The upper-case patterns serve file dialogs that match names by letter case.
    for (const char* extension : {"TXT", "CSV", "DAT", "XLSX", "XLSM"}) patterns.push_back(std::string("*.") + extension);
    return patterns;
}

// Keywords match as parts of a cell, and their order outranks the column order: with "رمز" before
// "code", a later column holding "رمز" wins over an earlier "code". Pass keywords and exclusions
// in lower case without tatweel, since only the header cells are normalised.
int findHeaderColumn(const std::vector<std::string>& header, const std::vector<std::string>& keywords,
                     const std::vector<std::string>& exclusions) {
    std::vector<std::string> cells;
    for (const auto& h : header) cells.push_back(withoutTatweel(utf8::asciiLower(h)));
    for (const auto& keyword : keywords) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (cells[c].find(keyword) == std::string::npos) continue;
            bool excluded = false;
            for (const auto& x : exclusions) excluded = excluded || cells[c].find(x) != std::string::npos;
            if (!excluded) return static_cast<int>(c);
        }
    }
    return -1;
}

// Empty rows and trailing empty cells go first, so the header is the first row with content, even
// below blank lines.
std::string countFileTextFromRows(const std::vector<std::vector<std::string>>& sheetRows) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : sheetRows) {
        std::vector<std::string> cells;
        for (const auto& c : row) cells.push_back(trimmedCell(c));
        while (!cells.empty() && cells.back().empty()) cells.pop_back();
        if (!cells.empty()) rows.push_back(std::move(cells));
    }
    if (rows.empty()) return {};
    const std::vector<std::string>& header = rows.front();
    // Barcode headings are tried before code headings, so a sheet with both is read by barcode,
    // whichever column comes first.
    int code = findHeaderColumn(header, {"باركود", "barcode"});
    if (code < 0) code = findHeaderColumn(header, {"رمز", "كود", "code", "sku"});
    int count = findHeaderColumn(header, {"معدود", "مجرود", "الفعلي", "counted", "count"});
    // A plain quantity heading is the second choice, and the exclusions keep the book quantity
    // from being imported as the count.
    if (count < 0) count = findHeaderColumn(header, {"كمية", "الكمية", "العدد", "quantity", "qty"}, {"دفتر", "book"});
    // Must be settled before the defaults below; after them both columns are set and the first row
    // of data would be taken for a header.
    const bool hasHeader = code >= 0 || count >= 0;
    if (code < 0) code = 0;
    if (count < 0) count = code + 1;
    bool singleColumn = true;
    for (const auto& r : rows) singleColumn = singleColumn && r.size() <= 1;
    std::string out;
    for (std::size_t i = hasHeader ? 1 : 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        std::string codeText = static_cast<std::size_t>(code) < r.size() ? r[static_cast<std::size_t>(code)] : std::string();
        // "628.00" becomes "628", the form in which the item's code can be found.
        if (integerWithZeroDecimals(codeText)) codeText.erase(codeText.find('.'));
        if (codeText.empty()) continue;
        const std::string countText = static_cast<std::size_t>(count) < r.size() ? r[static_cast<std::size_t>(count)] : std::string();
        if (singleColumn) {
            // A lone code relies on parseCountFileText reading a missing quantity as 1, so each
            // row counts one piece.
            out += codeText + "\n";
            continue;
        }
        // In a sheet with a count column, a blank count means the item was not counted. Passing
        // the line on would make the parser count it as 1.
        if (countText.empty()) continue;
        out += codeText + "\t" + countText + "\n";
    }
    return out;
}

std::string countFileTextFromWorkbook(std::string_view bytes) {
    XlsxLimits limits;
    limits.maxFileBytes = kMaxCountFileBytes;
    limits.maxRows = kMaxCountFileLines + 1;  // the lines and a header
    limits.maxCells = 4 * (kMaxCountFileLines + 1);
    limits.maxColumns = 256;
    limits.maxEntryBytes = 32u << 20;  // a sheet of the most lines a count file takes is some 20 MB
    limits.maxTotalBytes = 96u << 20;
    // A count text is held at most three times while it is made (the cells, their trimmed rows, the lines):
    // the texts of a sheet are bounded by what a count file itself may hold.
    limits.maxTextBytes = kMaxCountFileBytes;
    try {
        XlsxWorkbook book(bytes, limits);
        for (std::size_t s = 0; s < book.sheetCount(); ++s) {
            std::vector<std::vector<std::string>> rows;
            for (XlsxRow& row : book.readSheet(s)) {
                std::vector<std::string> cells;
                cells.reserve(row.size());
                for (XlsxCell& c : row) {
                    switch (c.kind) {
                        case XlsxCell::Kind::empty:
                            // A formula whose writer stored no result is refused naming its cell, never read as blank.
                            if (c.formula)
                                throw ValidationError("الخانة " + xlsxCellReference(rows.size(), cells.size()) + ": " +
                                                      std::string(kFormulaWithoutResult));
                            // The blank is kept as a cell so that the cells after it stay in their
                            // columns.
                            cells.emplace_back();
                            break;
                        case XlsxCell::Kind::number: cells.push_back(numberCellText(c.number)); break;
                        default: cells.push_back(trimmedCell(c.text)); break;
                    }
                    // Swapping with a temporary frees the text's memory at once, where clearing it
                    // could keep the buffer; this holds down the peak for a large sheet.
                    std::string().swap(c.text);
                }
                rows.push_back(std::move(cells));
            }
            std::string text = countFileTextFromRows(rows);
            // A sheet that yields no lines, such as an empty one, is passed over; once one does,
            // later sheets are not read.
            if (!text.empty()) return text;
        }
        return {};
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes a WorkbookError, so the caller can handle it like any
        // other refused workbook.
        throw WorkbookError(true, "memory");
    }
}

// Trimming makes the key ignore blank space around the text, and takeId lets the same file be
// imported into another session. Changing the trimming, the prefix or the lower-case hex would
// give known texts new keys that no longer match stored ones.
std::string countFileImportKey(std::int64_t takeId, std::string_view text) {
    const std::string body = trimmedCell(text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // EVP_Digest returns 1 on success; anything else throws, so no key is built from an unfilled
    // digest.
    if (EVP_Digest(body.data(), body.size(), digest, &size, EVP_sha1(), nullptr) != 1) throw DbException("تعذّر حساب بصمة الملف");
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xF];
    }
    return "stock_take.import:" + std::to_string(takeId) + ":" + hex;
}

}  // namespace tesvar
