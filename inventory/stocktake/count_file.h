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
// Refuses more than kMaxCountFileLines lines.
CountFileParse parseCountFileText(std::string_view text);
// Every item's barcodes (with their unit factors) and code; a code carried by two items is ambiguous.
CountFileMatch matchCountFileCodes(DataGateway& db, const CountFileParse& parse);

}  // namespace tesvar
