#pragma once
// Punches from a file: the "attlog.dat" log copied from a terminal's USB port, or a comma-, semicolon- or
// tab-separated text or an Excel workbook exported by the terminal maker's software. Columns are found by their
// header texts (English or Arabic, any order, after a fold of case, separators, tatweel and the forms of alef);
// a file without a header row is read by position. A line that gives no punch is counted, never reported alone,
// and never stops the import. Parsing never fails on content; only an unreadable or oversized file does.
//
// A date with no time gives no punch, a whole spreadsheet day number beside an empty time cell included: a
// fabricated 00:00 punch could close a night shift or turn a missing day into a present one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "hr/devices/punch_importer.h"

namespace tesvar {

struct XlsxCell;

struct ParsedPunchFile {
    std::vector<RawPunch> punches;
    std::int64_t notUnderstood = 0;
};

struct ClockTime {
    int hour = 0, minute = 0, second = 0;
    bool operator==(const ClockTime&) const = default;
};

// The largest text file read (a workbook is bounded by the import limits of the workbook reader).
inline constexpr std::uintmax_t kPunchTextFileLimit = 50u * 1000u * 1000u;

PunchImportResult importPunchFile(PunchImporter& importer, const std::filesystem::path& path,
                                  const std::optional<AttendanceDevice>& device, std::optional<std::int64_t> userId);
ParsedPunchFile readPunchFile(const std::filesystem::path& path, const std::string& defaultSerial);
ParsedPunchFile parsePunchText(std::string_view text, const std::string& defaultSerial);
ParsedPunchFile parsePunchRows(const std::vector<std::vector<std::string>>& rows, const std::string& defaultSerial);

std::optional<LocalSeconds> parsePunchDateTime(std::string_view text, bool monthFirst = false,
                                               std::optional<std::string_view> timeText = std::nullopt);
// Local midnight of the date found in the text.
std::optional<LocalSeconds> parsePunchDate(std::string_view text, bool monthFirst = false);
std::optional<ClockTime> parsePunchClock(std::string_view text);
std::optional<ClockTime> parseDayFraction(std::string_view text);
std::optional<LocalSeconds> parseSpreadsheetSerial(std::string_view text, bool acceptWhole = false);
std::optional<LocalSeconds> validCalendarDate(int year, int month, int day);
std::optional<std::int64_t> parsePunchDirection(std::string_view text);
std::string normalizePunchHeaderText(std::string_view text);
std::string normalizeArabicDigits(std::string_view text);
bool detectMonthFirst(const std::vector<std::string>& cells);
// A workbook cell as the parser reads it: dates and times as "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd" or "HH:mm:ss",
// a whole number without a fraction ("42", never "42.0"), texts trimmed.
std::string punchCellText(const XlsxCell& cell);

}  // namespace tesvar
