// The punch-file reader as one table of inputs and outputs, the workbook's first sheet with rows, a numeric PIN
// cell, and imports through the importer: again adds nothing, and a file for a device meets its pulls.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>

#include "core/files/xlsx_reader.h"
#include "core/testing/workbook_files.h"
#include "hr/devices/punch_file.h"
#include "hr/testing/attendance_fixture.h"

namespace tesvar {
namespace {

using testing::AttendanceCompany;

std::string show(const std::optional<LocalSeconds>& t) { return t ? formatPunchTime(*t) : "none"; }
std::string show(const std::optional<ClockTime>& c) {
    if (!c) return "none";
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", c->hour, c->minute, c->second);
    return text;
}
std::string punches(const ParsedPunchFile& f) {
    std::string out;
    for (const RawPunch& p : f.punches) {
        if (!out.empty()) out += " | ";
        out += p.pin + " " + formatPunchTime(p.time) + " " + p.deviceSn + " " + (p.state ? std::to_string(*p.state) : "-");
    }
    return out + " ?" + std::to_string(f.notUnderstood);
}

struct Folder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("punch-files-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
};

TEST(PunchFile, TextsAsOneTable) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"User ID,Date,Time\n0042,05/03/2024,7:58 PM\n", "0042 2024-03-05 19:58:00 D - ?0"},
        {"      17\t2024-03-05 07:58:12\t1\t0\t1\t0\n", "17 2024-03-05 07:58:12 D - ?0"},
        // Three commas against five semicolons: split at ";".
        {"Pin;Date;Time;x,y\n1;05/03/2024;08:00;a,b\n2;05/03/2024;09:00;c,d;e\n", "1 2024-03-05 08:00:00 D - | 2 2024-03-05 09:00:00 D - ?0"},
        {"Pin,Date;Time\n", " ?1"},  // a tie splits at ",": no date column, so no header
        // Month first when some date reads 03/25 and none has a first number above 12; day first when both occur.
        {"No.,DateTime\n1,03/25/2024 08:00\n2,03/04/2024 08:00\n", "1 2024-03-25 08:00:00 D - | 2 2024-03-04 08:00:00 D - ?0"},
        {"1\t03/25/2024 08:00\n2\t25/03/2024 08:00\n", "2 2024-03-25 08:00:00 D - ?1"},
        // Two title lines above the header; a serial and state column; an unreadable line counted.
        {"Report\nMarch\nEnrollNumber,Check Time,State,SN\n5,2024-03-05 08:00:00,Check-Out,X9\n6,yesterday,C/In,\n",
         "5 2024-03-05 08:00:00 X9 1 ?1"},
        {"رقم البصمه,التاريخ,الوقت,الحالة\n٤٢,٢٠٢٤-٠٣-٠٥,12:15 ص,إنصراف\n43,2024-03-05,12:15 م,break\n",
         "42 2024-03-05 00:15:00 D 1 | 43 2024-03-05 12:15:00 D - ?0"},
        {"No,Date,Time\n1,45356,0.333333\n2,45356,\n3,2024-03-05,\n", "1 2024-03-05 08:00:00 D - ?2"},
        {"Id,Punch Time\n1,45356.5\n2,45356\n3,2024-02-30 08:00\n4,1999-12-31 08:00\n", "1 2024-03-05 12:00:00 D - ?3"},
        {"\xEF\xBB\xBF" "User_ID\tDate/Time\r\n7\t2024-03-05 07:05 p\r\n", "7 2024-03-05 19:05:00 D - ?0"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(punches(parsePunchText(text, "D")), expected) << text;
    EXPECT_EQ(parsePunchText("User ID,Date,Time\n0042,05/03/2024,7:58 PM\n", "D").punches.at(0).raw, "0042\t05/03/2024\t7:58 PM");
}

TEST(PunchFile, PiecesAsOneTable) {
    const std::vector<std::pair<std::string, std::string>> clocks = {
        {"12:15 ص", "00:15:00"}, {"12:15 م", "12:15:00"}, {"7:05 p", "19:05:00"}, {"07:58:12.500", "07:58:12"},
        {"24:00", "none"}, {"0.5", "12:00:00"}, {"1.5", "none"}, {"x", "none"}};
    for (const auto& [text, clock] : clocks) EXPECT_EQ(show(parsePunchClock(text)), clock) << text;
    const std::vector<std::pair<std::string, std::string>> states = {
        {"Check-Out", "1"}, {"C/In", "0"}, {"255", "255"}, {"break", "none"}, {"إنصراف", "1"}, {"حضور", "0"}, {"", "none"}};
    for (const auto& [text, state] : states) {
        const auto s = parsePunchDirection(text);
        EXPECT_EQ(s ? std::to_string(*s) : "none", state) << text;
    }
    EXPECT_EQ(normalizePunchHeaderText(" USER-ID "), "user id");
    EXPECT_EQ(normalizePunchHeaderText("Date/Time"), "date time");
    EXPECT_EQ(normalizePunchHeaderText("رقم الـبصمة"), "رقم البصمة");
    EXPECT_EQ(normalizePunchHeaderText("آخر إدخال أ"), "اخر ادخال ا");
    EXPECT_EQ(normalizeArabicDigits("٠١٢٣٤٥٦٧٨٩ ۰۹ ٫ ،"), "0123456789 09 . ,");
    EXPECT_EQ(show(validCalendarDate(2023, 2, 29)), "none");
    EXPECT_EQ(show(validCalendarDate(2024, 4, 31)), "none");
    EXPECT_EQ(show(validCalendarDate(2024, 2, 29)), "2024-02-29 00:00:00");
    EXPECT_EQ(show(parseSpreadsheetSerial("45356")), "none");
    EXPECT_EQ(show(parseSpreadsheetSerial("45356", true)), "2024-03-05 00:00:00");
    EXPECT_EQ(show(parseSpreadsheetSerial("80000.5")), "none");
    // A whole day number beside an empty time cell is no punch.
    EXPECT_EQ(show(parsePunchDateTime("45356", false, std::string_view(""))), "none");
    EXPECT_EQ(show(parsePunchDateTime("05/03/2024", true, std::string_view("2024-03-06 09:00"))), "2024-03-06 09:00:00");
}

TEST(PunchFile, WorkbookIsReadFromItsFirstSheetWithRows) {
    Folder folder;
    const std::string path = (folder.path / "punches.xlsx").string();
    lxw_workbook* wb = workbook_new(path.c_str());
    workbook_add_worksheet(wb, "Empty");
    lxw_worksheet* second = workbook_add_worksheet(wb, "Log");
    lxw_worksheet* third = workbook_add_worksheet(wb, "Other");
    lxw_format* dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    worksheet_write_string(second, 0, 0, "Emp No", nullptr);
    worksheet_write_string(second, 0, 1, "DateTime", nullptr);
    worksheet_write_number(second, 1, 0, 42, nullptr);
    worksheet_write_number(second, 1, 1, 45356.5, dateTime);
    worksheet_write_number(second, 2, 0, 43, nullptr);
    worksheet_write_number(second, 2, 1, 45356.25, nullptr);
    worksheet_write_string(third, 0, 0, "Pin", nullptr);
    worksheet_write_string(third, 0, 1, "Date", nullptr);
    worksheet_write_string(third, 1, 0, "99", nullptr);
    worksheet_write_string(third, 1, 1, "2024-03-05 08:00", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    EXPECT_EQ(punches(readPunchFile(path, "F")), "42 2024-03-05 12:00:00 F - | 43 2024-03-05 06:00:00 F - ?0");
    EXPECT_THROW(readPunchFile(folder.path / "missing.csv", "F"), ValidationError);
    EXPECT_THROW(readPunchFile(folder.write("broken.xlsx", "not a zip"), "F"), ValidationError);
    // Not UTF-8: read as Latin-1 rather than refused.
    EXPECT_EQ(punches(readPunchFile(folder.write("latin.txt", "1\t2024-03-05 08:00:00\t\xE9\n"), "F")),
              "1 2024-03-05 08:00:00 F - ?0");
}

// A punch whose PIN a script wrote as a formula it did not compute (<f>40+2</f><v></v>) is refused naming the
// cell, never taken as a line not understood; saved by a spreadsheet with its result, the punch is read.
TEST(PunchFile, AFormulaSavedWithAnEmptyValueIsRefusedNamingItsCell) {
    Folder folder;
    const auto file = [&](testing::FixtureCell pin) {
        return folder.write("formula.xlsx", testing::workbookBytes({{"Log", {{"Pin", "Date"}, {pin, "2024-03-05 08:00"}}}}));
    };
    try {
        readPunchFile(file(testing::FixtureCell::formulaOf("40+2")), "F");
        ADD_FAILURE() << "read";
    } catch (const ValidationError& e) {
        EXPECT_EQ(std::string(e.what()), "الخانة A2: " + std::string(kFormulaWithoutResult));
    }
    EXPECT_EQ(punches(readPunchFile(file(testing::FixtureCell::formulaOf("40+2", "42")), "F")), "42 2024-03-05 08:00:00 F - ?0");
    // A blank stored value: no result for the formula, no number for the number cell.
    const std::pair<testing::FixtureCell, std::string> blanks[] = {
        {testing::FixtureCell::formulaOf("40+2", " "), "الخانة A2: " + std::string(kFormulaWithoutResult)},
        {testing::FixtureCell::num(" "), "الخانة A2: " + std::string(kStoredValueNotANumber)},
    };
    for (const auto& [pin, refusal] : blanks) {
        try {
            readPunchFile(file(pin), "F");
            ADD_FAILURE() << refusal << " read";
        } catch (const ValidationError& e) {
            EXPECT_EQ(std::string(e.what()), refusal);
        }
    }
}

// Hostile files: memory bounded by the file through the shared reader's limits, a PIN of 400 digits no punch,
// quoted cells read whole, and a date-styled number past any calendar read as a number, never converted.
TEST(PunchFile, HostileFilesAreBoundedOrRefused) {
    Folder folder;
    const std::string pin400(400, '4');
    EXPECT_EQ(punches(parsePunchText("Pin,DateTime\n" + pin400 + ",2024-03-05 08:00\n17,2024-03-05 09:00\n", "D")),
              "17 2024-03-05 09:00:00 D - ?1");
    EXPECT_EQ(punches(parsePunchText(pin400 + "\t2024-03-05 08:00:00\t1\n", "D")), " ?1");
    EXPECT_EQ(punches(parsePunchText("\"Pin\",\"Date\",\"Time\"\n\"42\",\"05/03/2024\",\"08:00\"\n,,\n", "D")),
              "42 2024-03-05 08:00:00 D - ?0");
    // Three million commas: far more cells than any punch file holds, refused before they are all kept.
    const auto commas = folder.write("commas.csv", "Pin,Date\n1," + std::string(3000000, ',') + "\n");
    try {
        readPunchFile(commas, "F");
        ADD_FAILURE() << "read";
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.what(), kSpreadsheetTooLarge);
    }
    // Over a million lines of one cell each: refused the same way.
    std::string lines;
    for (int i = 0; i < 1100000; ++i) lines += "7\n";
    EXPECT_THROW(readPunchFile(folder.write("lines.txt", lines), "F"), ValidationError);
    for (const double huge : {1e300, -1e300, 9.3e18, 2958466.0}) {
        XlsxCell cell;
        cell.kind = XlsxCell::Kind::number;
        cell.number = huge;
        cell.dateStyled = true;
        cell.text = std::to_string(huge);
        EXPECT_EQ(punchCellText(cell), spreadsheetCellText(cell)) << huge;
    }
}

TEST(PunchFile, ImportAddsOnceAndMeetsTheDevicePulls) {
    AttendanceCompany company;
    company.setNow("2024-03-12 10:00:00");
    const std::int64_t worker = company.addWorker("E1", "17");
    Folder folder;
    const auto file = folder.write("attlog.dat", "17\t2024-03-05 07:58:12\t1\t0\n17\t2024-03-05 17:02:00\t1\t1\nrubbish\n");
    PunchImporter importer(company.context(), vaultDeviceSecrets(company.context()));
    const PunchImportResult first = importPunchFile(importer, file, std::nullopt, std::nullopt);
    EXPECT_EQ(first.read, 2);
    EXPECT_EQ(first.added, 2);
    EXPECT_EQ(first.notUnderstood, 1);
    EXPECT_EQ(first.firstDay, "2024-03-05");
    EXPECT_GT(first.daysWritten, 0);
    EXPECT_EQ(company.count("hr_punches", "device_sn = 'FILE' AND employee_id = " + std::to_string(worker)), 2);
    const PunchImportResult again = importPunchFile(importer, file, std::nullopt, std::nullopt);
    EXPECT_EQ(again.read, 2);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.daysWritten, 0);

    // For a device: stored under its placeholder, which a pull then renames; a pull's punches are not doubled.
    company.db().execute("INSERT INTO hr_devices (name, brand) VALUES ('USB', 'file')");
    AttendanceDevice device = importer.getDevice(1);
    EXPECT_EQ(importPunchFile(importer, file, device, std::nullopt).added, 2);
    EXPECT_EQ(company.count("hr_punches", "device_sn = 'DEV1'"), 2);
    importer.adoptDeviceSerial(1, "ABC123");
    device = importer.getDevice(1);
    EXPECT_EQ(importPunchFile(importer, file, device, std::nullopt).added, 0);
    EXPECT_EQ(company.count("hr_punches", "device_sn = 'ABC123'"), 2);
}

}  // namespace
}  // namespace tesvar
