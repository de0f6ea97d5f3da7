/*
 * Turns rows of text into an xlsx package held in memory. A table becomes an ExcelWorkbook model,
 * with formatted amounts parsed into number cells; libxlsxwriter writes that model to a private
 * temporary file, and the file's bytes are read back. For the right-to-left variant the finished
 * zip is then opened with libzip, its worksheet XML patched, and the archive rebuilt in memory.
 * Guard objects own the temporary file, the open workbook and the archive being read, so their
 * order of declaration decides the order of cleanup. Failures of the writer surface as a
 * DbException carrying one fixed message and a specific cause.
 */
#include "core/files/xlsx_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "core/errors/errors.h"
#include "core/files/app_folders.h"
#include "core/files/xlsx_reader.h"
#include "core/format/utf8.h"
#include "core/format/untrusted_text.h"

namespace tesvar {

namespace {

constexpr std::string_view kCannotWrite = "تعذّر إنشاء ملف Excel";

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// `-?[\d,]+\.\d+` over the whole text, \d the ASCII digits.
bool looksLikeFormattedAmount(std::string_view s) {
    // For "-1,234.50" the integer part starts at 1, the scan stops at the point at 6, the fraction
    // starts at 7 and ends at 9, the size, so it matches. "12.5%" fails because a character is
    // left over, and ".5" because nothing precedes the point.
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    const std::size_t integerStart = i;
    while (i < s.size() && (isAsciiDigit(s[i]) || s[i] == ',')) ++i;
    if (i == integerStart || i >= s.size() || s[i] != '.') return false;
    ++i;
    const std::size_t fractionStart = i;
    while (i < s.size() && isAsciiDigit(s[i])) ++i;
    return i > fractionStart && i == s.size();
}

// Works byte by byte, which suits UTF-8 because the characters passed in `bad` are ASCII and an
// ASCII byte does not occur inside a multi-byte sequence. The length in bytes stays the same.
std::string replacedByBlanks(std::string_view text, std::string_view bad) {
    std::string out(text);
    for (char& c : out)
        if (bad.find(c) != std::string_view::npos) c = ' ';
    return out;
}

// A file of this process's private work folder, removed when the guard goes.
class PrivateFile {
public:
    PrivateFile() {
        // mkstemp overwrites the X's in this string with the name it chose, so path_ can be taken
        // from it only after the call. If the call fails, the constructor throws and the
        // destructor does not run, leaving nothing to remove.
        std::string pattern = (privateTempFolder() / "workbook-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) throw DbException(std::string(kCannotWrite), "cannot create a private work file");
        ::fchmod(fd, 0600);
        ::close(fd);
        path_ = pattern;
    }
    ~PrivateFile() {
        // The error_code overload keeps a failed removal from throwing out of a destructor, which
        // would end the process during unwinding.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    // A copy would make two guards remove the same path, the first while the other still relies on
    // the file.
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Being noreturn, it can end a function that returns a value, as in the catch block of
// encodeWorkbookRtl.
[[noreturn]] void writerFailed(const std::string& cause) { throw DbException(std::string(kCannotWrite), cause); }

void check(lxw_error error, const char* what) {
    if (error != LXW_NO_ERROR) writerFailed(std::string(what) + ": " + lxw_strerror(error));
}

// A workbook that has not been closed yet is closed (and so written) when the guard goes.
struct OpenBook {
    lxw_workbook* book = nullptr;
    ~OpenBook() {
        if (book) workbook_close(book);
    }
    // Clears the pointer before closing, because workbook_close frees the workbook even when it
    // reports an error; the destructor then finds null and does not close it twice. Needs an open
    // book.
    lxw_error close() {
        lxw_workbook* b = book;
        book = nullptr;
        return workbook_close(b);
    }
};

std::string readWholeFile(const std::filesystem::path& path) {
    // The unique_ptr closes the file on every way out, including the throw below, and does not
    // call fclose for a null pointer.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) writerFailed("cannot read the written workbook");
    std::string out;
    char buffer[1 << 16];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get())) out.append(buffer, n);
    // fread returns 0 both at the end and on an error, so only ferror tells a complete read from a
    // broken one.
    if (std::ferror(file.get())) writerFailed("cannot read the written workbook");
    return out;
}

// Reads an archive straight from the caller's bytes. The zero passed as the free flag means libzip
// neither copies nor frees them, so they must outlive this object.
struct ZipReader {
    zip_source_t* source = nullptr;
    zip_t* archive = nullptr;
    explicit ZipReader(std::string_view bytes) {
        zip_error_t error;
        zip_error_init(&error);
        source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source) archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        zip_error_fini(&error);
        // A successful open hands the source over to the archive, so it is freed here only when
        // opening failed; after success zip_discard releases both.
        if (!archive) {
            if (source) zip_source_free(source);
            throw std::runtime_error("the workbook is not a zip package");
        }
    }
    ~ZipReader() { zip_discard(archive); }

    std::string read(zip_uint64_t index) {
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        if (!file) throw std::runtime_error("cannot open a workbook entry");
        std::string out;
        char buffer[1 << 16];
        zip_int64_t n;
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) out.append(buffer, std::size_t(n));
        zip_fclose(file);
        // zip_fread gives 0 at the end of the entry and a negative value on failure. The check
        // waits until the entry is closed, so that the throw does not leave it open.
        if (n < 0) throw std::runtime_error("cannot inflate a workbook entry");
        return out;
    }
};

}  // namespace

ExcelCell excelCellFor(std::string_view text) {
    const std::string_view trimmed = utf8::trim(text);
    if (looksLikeFormattedAmount(trimmed)) {
        // Commas are dropped wherever they stand, without checking groups of three: "1,2,3.50"
        // becomes "123.50" and then 123.5. from_chars ignores the locale, so the point is the
        // decimal separator on every machine.
        std::string plain;
        for (char c : trimmed)
            if (c != ',') plain += c;
        double value = 0;
        const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
        // A value outside the range of double sets ec, and the cell then falls back to the
        // original text.
        if (ec == std::errc() && end == plain.data() + plain.size()) return ExcelCell::ofNumber(value);
    }
    return ExcelCell::ofText(std::string(text));
}

std::string safeSheetName(std::string_view text) {
    // Blanking comes before trimming so that forbidden characters at the ends vanish too: "[Q1]"
    // becomes " Q1 " and then "Q1". A title made only of such characters gives an empty name.
    const std::string blanked = replacedByBlanks(text, ":\\/?*[]");
    return std::string(utf8::prefix(utf8::trim(blanked), 31));
}

std::string safeExportFileName(std::string_view text) {
    return std::string(utf8::trim(replacedByBlanks(text, "\\/:*?\"<>|")));
}

// The reference points into a vector, so creating another sheet or removing one may invalidate it;
// finish filling a sheet before asking for a new one. Names are compared exactly, including case.
ExcelSheet& ExcelWorkbook::sheet(const std::string& name) {
    for (ExcelSheet& s : sheets_)
        if (s.name == name) return s;
    sheets_.push_back(ExcelSheet{name});
    return sheets_.back();
}

void ExcelWorkbook::setDefaultSheet(const std::string& name) { defaultSheet_ = name; }

void ExcelWorkbook::removeSheet(const std::string& name) {
    std::erase_if(sheets_, [&](const ExcelSheet& s) { return s.name == name; });
    // Forgetting the choice along with the sheet keeps a sheet created later under the same name
    // from becoming the default unasked.
    if (defaultSheet_ == name) defaultSheet_.clear();
}

std::vector<std::string> ExcelWorkbook::sheetNames() const {
    std::vector<std::string> names;
    for (const ExcelSheet& s : sheets_) names.push_back(s.name);
    return names;
}

// Copies the input in pieces, with `from` marking the first byte not yet copied. In
// `<sheetViews><sheetView workbookViewId="0"/>` the first hit is followed by "s" and skipped; the
// second is followed by a blank, so the attribute goes in right there, giving `<sheetView
// rightToLeft="1" workbookViewId="0"/>`.
std::string sheetViewsRightToLeft(std::string_view xml) {
    static constexpr std::string_view tag = "<sheetView";
    static constexpr std::string_view attributeName = "rightToLeft";
    std::string out;
    out.reserve(xml.size() + 32);
    std::size_t from = 0;
    while (true) {
        const std::size_t at = xml.find(tag, from);
        if (at == std::string_view::npos) break;
        const std::size_t after = at + tag.size();
        out.append(xml.substr(from, after - from));
        from = after;
        if (after >= xml.size()) break;
        const char next = xml[after];
        const bool tagEnds = next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '\f' ||
                             next == '\v' || next == '/' || next == '>';
        if (!tagEnds) continue;  // "<sheetViews" and the like
        // The search for an existing attribute stops at this tag's end, so a direction set on a
        // later view does not count for this one. An explicit rightToLeft="0" also counts as
        // present and is kept.
        const std::size_t close = xml.find('>', after);
        const std::string_view rest = xml.substr(after, close == std::string_view::npos ? std::string_view::npos : close - after);
        if (rest.find(attributeName) == std::string_view::npos) out += " rightToLeft=\"1\"";
    }
    out.append(xml.substr(from));
    return out;
}

std::string markSheetViewsRightToLeft(std::string_view package) {
    ZipReader in(package);
    struct Entry {
        std::string name;
        bool folder = false;
        std::string content;
    };
    // Holds every entry unpacked until the function returns, because the new archive refers to
    // these strings instead of copying them. The vector must not change once the writing loop
    // below has started.
    std::vector<Entry> entries;
    bool changed = false;
    const zip_int64_t count = zip_get_num_entries(in.archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(in.archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!rawName) throw std::runtime_error("a workbook entry without a name");
        Entry e{rawName};
        // Zip marks a folder by a trailing slash; such an entry has no content to read and is
        // added again by name alone.
        e.folder = !e.name.empty() && e.name.back() == '/';
        if (!e.folder) {
            e.content = in.read(zip_uint64_t(i));
            if (e.name.starts_with("xl/worksheets/") && e.name.ends_with(".xml")) {
                if (!isValidUtf8(e.content)) throw std::runtime_error(e.name + " is not UTF-8");
                std::string marked = sheetViewsRightToLeft(e.content);
                if (marked != e.content) {
                    e.content = std::move(marked);
                    changed = true;
                }
            }
        }
        entries.push_back(std::move(e));
    }
    // Every sheet view states its direction already (the writer's own flag): the package is that archive.
    if (!changed) return std::string(package);

    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source that grows in memory as libzip writes to it; ZIP_TRUNCATE starts a
    // new archive instead of parsing the empty buffer as one.
    zip_source_t* outSource = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* out = outSource ? zip_open_from_source(outSource, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (!out) {
        if (outSource) zip_source_free(outSource);
        throw std::runtime_error("cannot start the workbook package");
    }
    // Takes a second reference, since closing or discarding the archive drops the one it owns.
    // Without it the finished bytes would be gone before they could be read, and each path from
    // here on has to free this reference once.
    zip_source_keep(outSource);
    const auto fail = [&](const std::string& what) {
        zip_discard(out);
        zip_source_free(outSource);
        throw std::runtime_error(what);
    };
    for (const Entry& e : entries) {
        if (e.folder) {
            if (zip_dir_add(out, e.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) fail("cannot copy " + e.name);
            continue;
        }
        // The archive reads the entries' bytes when it is written, below, while they are still held here.
        zip_source_t* data = zip_source_buffer(out, e.content.data(), e.content.size(), 0);
        if (!data) fail("cannot copy " + e.name);
        const zip_int64_t added = zip_file_add(out, e.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        // The archive takes over the data source only when the add succeeds, so after a failure it
        // is still freed here.
        if (added < 0) {
            zip_source_free(data);
            fail("cannot copy " + e.name);
        }
        zip_set_file_compression(out, zip_uint64_t(added), ZIP_CM_DEFLATE, 0);
    }
    // Compression and writing happen in this call. When it fails the archive stays open and must
    // be discarded before the source is freed.
    if (zip_close(out) != 0) {
        zip_discard(out);
        zip_source_free(outSource);
        throw std::runtime_error("cannot write the workbook package");
    }
    std::string bytes;
    if (zip_source_open(outSource) == 0) {
        char buffer[1 << 16];
        zip_int64_t n;
        while ((n = zip_source_read(outSource, buffer, sizeof buffer)) > 0) bytes.append(buffer, std::size_t(n));
        zip_source_close(outSource);
    }
    zip_source_free(outSource);
    // Covers a source that could not be opened as well as one that gave no bytes; a valid zip has
    // at least its end record.
    if (bytes.empty()) throw std::runtime_error("cannot write the workbook package");
    return bytes;
}

std::optional<std::string> encodeWorkbookRtl(const ExcelWorkbook& workbook) {
    // Outside the try block, so exceptions from the encoding step pass through unchanged; only
    // those of the rewrite are converted below.
    std::optional<std::string> bytes = encodeWorkbook(workbook);
    if (!bytes) return std::nullopt;
    try {
        return markSheetViewsRightToLeft(*bytes);
    } catch (const std::runtime_error& e) {
        writerFailed(e.what());
    }
}

std::optional<std::string> encodeWorkbook(const ExcelWorkbook& workbook) {
    if (workbook.sheets().empty()) return std::nullopt;
    // Declared before the OpenBook guard and so destroyed after it: on an early throw the workbook
    // is first closed into this path, and then the file is removed.
    const PrivateFile file;
    const std::string folder = file.path().parent_path().string();
    lxw_workbook_options options{};
    // Sends libxlsxwriter's own temporary files to the same private folder. The option is a plain
    // pointer, so `folder` has to stay alive while it is used.
    options.tmpdir = const_cast<char*>(folder.c_str());
    OpenBook open;
    open.book = workbook_new_opt(file.path().c_str(), &options);
    if (!open.book) writerFailed("cannot start the workbook");
    lxw_format* bold = workbook_add_format(open.book);
    format_set_bold(bold);
    for (const ExcelSheet& sheet : workbook.sheets()) {
        // A null name lets libxlsxwriter number the sheet itself, as in "Sheet1". Other names are
        // validated first, so that a refusal reports its reason, such as a duplicate, and not just
        // a null worksheet.
        const char* name = sheet.name.empty() ? nullptr : sheet.name.c_str();
        if (name) check(workbook_validate_sheet_name(open.book, name), "sheet name");
        lxw_worksheet* ws = workbook_add_worksheet(open.book, name);
        if (!ws) writerFailed("cannot add the sheet");
        if (sheet.rightToLeft) worksheet_right_to_left(ws);
        if (sheet.name == workbook.defaultSheet()) worksheet_activate(ws);
        for (std::size_t c = 0; c < sheet.columnWidths.size(); ++c)
            check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), sheet.columnWidths[c], nullptr), "column width");
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            lxw_format* format = sheet.boldRows.count(r) ? bold : nullptr;
            const auto& row = sheet.rows[r];
            for (std::size_t c = 0; c < row.size(); ++c) {
                const ExcelCell& cell = row[c];
                // Never a formula, whatever the text starts with.
                const lxw_error e = cell.isNumber ? worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), cell.number, format)
                                                  : worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), cell.text.c_str(), format);
                check(e, "cell");
            }
        }
    }
    // libxlsxwriter assembles the file only on closing, so this must come before the read. Leaving
    // it to the guard would be too late and would lose the error.
    check(open.close(), "workbook");
    return readWholeFile(file.path());
}

ExcelWorkbook rowsExportWorkbook(const ExcelRowsExport& table) {
    ExcelWorkbook workbook;
    const std::string name = safeSheetName(table.title);
    // The reference stays valid to the end because no second sheet is created in this function.
    ExcelSheet& sheet = workbook.sheet(name);
    workbook.setDefaultSheet(name);
    sheet.rightToLeft = true;
    // Labels, values and headers are stored as text even when they look like amounts; only data
    // rows and totals go through excelCellFor.
    for (const auto& [label, value] : table.leadingLines) sheet.appendRow({ExcelCell::ofText(label), ExcelCell::ofText(value)});
    if (!table.leadingLines.empty()) sheet.appendRow({ExcelCell::ofText("")});
    std::vector<ExcelCell> header;
    for (const std::string& h : table.headers) header.push_back(ExcelCell::ofText(h));
    sheet.appendRow(std::move(header));
    for (const auto& row : table.rows) {
        std::vector<ExcelCell> cells;
        cells.reserve(row.size());
        for (const std::string& text : row) cells.push_back(excelCellFor(text));
        sheet.appendRow(std::move(cells));
    }
    if (table.totalsRow && !table.totalsRow->empty()) {
        sheet.appendRow({ExcelCell::ofText("")});
        std::vector<ExcelCell> cells;
        for (const std::string& text : *table.totalsRow) cells.push_back(excelCellFor(text));
        sheet.appendRow(std::move(cells));
    }
    // One width per header, so cells beyond the last header do not get a width. A longest text of
    // 3 gives 7, raised to 8; 20 gives 24; 70 gives 74, cut to 60.
    for (std::size_t i = 0; i < table.headers.size(); ++i) {
        std::size_t longest = utf8::length(table.headers[i]);
        for (const auto& row : table.rows)
            if (i < row.size()) longest = std::max(longest, utf8::length(row[i]));
        sheet.columnWidths.push_back(double(std::clamp<std::size_t>(longest + 4, 8, 60)));
    }
    return workbook;
}

// Only the title is cleaned, so the date text must already be fit for a file name.
std::string suggestedExcelFileName(std::string_view title, std::string_view todayIso) {
    return safeExportFileName(title) + "-" + std::string(todayIso) + ".xlsx";
}

}  // namespace tesvar
