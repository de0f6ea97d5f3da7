#pragma once
// Count files from a counting device: lines of "code[,;TAB]quantity", read into quantities per code and
// matched to items (a carton's barcode counts its unit factor). The file is outside input: its size and
// its number of lines are bounded, and bytes that are no text are refused before anything is read.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

class DataGateway;

inline constexpr std::size_t kMaxCountFileBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxCountFileLines = 200000;
// The largest quantity a code may sum to in one file: far above any real count, and still exact to the
// thousandth.
inline constexpr double kMaxCountFileQuantity = 1e12;
inline constexpr std::string_view kCountFileQuantityTooLarge = "الكمية المعدودة من الملف تتجاوز الحدّ المسموح";
inline constexpr std::string_view kCountFileTooLarge = "ملف الجرد أكبر من الحدّ المسموح (16 ميغابايت أو 200000 سطر)";
inline constexpr std::string_view kCountFileNotText = "ملف الجرد ليس نصاً مقروءاً — احفظه بترميز UTF-8 أو UTF-16";

struct CountFileParse {
    std::size_t lineCount = 0;
    std::vector<std::pair<std::string, double>> codeQuantities;  // in the order codes first appear
    std::vector<std::string> unreadableLines;
};

struct CountFileMatch {
    std::map<std::int64_t, double> itemQuantities;
    std::vector<std::pair<std::string, double>> unknownCodes;
    std::vector<std::pair<std::string, std::vector<std::string>>> ambiguousCodes;
};

// The file's bytes as UTF-8 text: a UTF-8 byte-order mark dropped, UTF-16 with its mark converted. Refuses
// (ValidationError) a file above the limits or bytes that are no valid text.
std::string countFileText(std::string_view bytes);
// Arabic-Indic digits as 0-9 and "٫" as ".".
std::string normalizeCountDigits(std::string_view text);
// Refuses more than kMaxCountFileLines lines, a final line end or none. A line whose quantity would take its
// code's sum past kMaxCountFileQuantity is unreadable, and the sum keeps what came before it.
CountFileParse parseCountFileText(std::string_view text);
// Every item's barcodes (with their unit factors) and code; a code carried by two items is ambiguous. An
// item whose quantity, its factors applied, passes kMaxCountFileQuantity is refused (ValidationError).
CountFileMatch matchCountFileCodes(DataGateway& db, const CountFileParse& parse);

// ---- Workbooks ----
inline constexpr std::string_view kOldExcelRefused =
    "صيغة Excel القديمة (xls) لا تُقرأ — احفظ الملف من Excel بصيغة xlsx ثم استورده";
inline constexpr std::string_view kNoLinesInWorkbook = "لا أسطر مقروءة في الملف — عمود للباركود أو رمز الصنف وعمود للكمية";
inline constexpr std::string_view kNoLinesInText = "لا أسطر مقروءة في الملف — الصيغة: باركود,كمية";

// The kind of a chosen file by its name, in any letter case.
enum class CountFileKind { text, workbook, oldExcel };
CountFileKind countFileKindOf(std::string_view fileName);
// The file dialog's patterns ("*.txt", "*.XLSX" …): only the kinds the import reads. The old Excel format is
// not offered, since it is refused once chosen; a name typed by hand still gets kOldExcelRefused.
std::vector<std::string> countFileDialogPatterns();

// The column whose header (lower-cased, tatweel removed) holds the first keyword, tried keyword by keyword
// and column by column, and none of the exclusions; -1 when none.
int findHeaderColumn(const std::vector<std::string>& header, const std::vector<std::string>& keywords,
                     const std::vector<std::string>& exclusions = {});
// One sheet's rows as count-file lines: "code\tcount\n", or "code\n" in a one-column sheet; a header row
// names the code and count columns, else the code is the first column and the count the next.
std::string countFileTextFromRows(const std::vector<std::vector<std::string>>& rows);
// The first sheet that gives lines. The workbook is outside input: refused (WorkbookError: "تعذّرت قراءة ملف
// Excel — تأكّد أنه غير محميّ بكلمة مرور", or the size refusal) when it is damaged, hostile or too large.
std::string countFileTextFromWorkbook(std::string_view bytes);

// The key of the record that this file's text was imported into this session: the digest identifies the
// text, it guards nothing (SHA-1 kept because the stored keys use it).
std::string countFileImportKey(std::int64_t takeId, std::string_view text);

}  // namespace tesvar
