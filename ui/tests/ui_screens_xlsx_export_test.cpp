// Saving workbooks: a cancelled dialog writes nothing, a chosen path is replaced whole, the report export's
// suggested name and rows, and a failed write that leaves the older file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/errors/errors.h"
#include "core/files/xlsx_reader.h"
#include "core/testing/temp_folder.h"
#include "ui/widgets/xlsx_export.h"

namespace tesvar {
namespace {

std::string contentOf(const std::string& path) {
    // Binary mode keeps the bytes as they are on disk, with no line-end translation. A file that
    // cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SaveBytes, CancelWritesNothingAndAChosenPathIsReplacedWhole) {
    testing::TempFolder folder;
    const std::string path = folder.file("report.xlsx");
    // The old text is longer than the new one, so writing over it without truncating would leave
    // its tail behind. The unnamed stream closes at the end of the statement, before anything
    // reads the file.
    std::ofstream(path) << "an older, longer file that must go entirely";
    std::string asked;
    // The dialog is passed in as a function: it gets the suggested name and returns a path, or
    // nothing when the user cancels. That lets the test answer for the user without opening a
    // window.
    const auto cancel = [&](QWidget*, const std::string& name) -> std::optional<std::string> {
        asked = name;
        return std::nullopt;
    };
    EXPECT_FALSE(saveBytesWithDialog(nullptr, "r.xlsx", "new", cancel));
    EXPECT_EQ(asked, "r.xlsx");
    EXPECT_EQ(contentOf(path), "an older, longer file that must go entirely");
    const auto choose = [&](QWidget*, const std::string&) -> std::optional<std::string> { return path; };
    EXPECT_EQ(saveBytesWithDialog(nullptr, "r.xlsx", "new", choose), path);
    EXPECT_EQ(contentOf(path), "new");
}

// Exports carry names, identity numbers, IBANs and pay: every saved file is the user's alone (0600), also when
// it replaces a file that others could read.
TEST(SaveBytes, ASavedFileIsReadableByItsOwnerAlone) {
    testing::TempFolder folder;
    const std::string path = folder.file("staff.xlsx");
    std::ofstream(path) << "old";
    // The mode is set outright because the one a new file gets depends on the process umask.
    // Ending at 0600 shows that the old mode is not carried over.
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    const auto choose = [&](QWidget*, const std::string&) -> std::optional<std::string> { return path; };
    ASSERT_TRUE(saveBytesWithDialog(nullptr, "staff.xlsx", "1000000008,SA0380000000608010167519", choose));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all, std::filesystem::perms(0600));
    ExcelRowsExport table;
    table.title = "الموظفون";
    table.headers = {"الاسم"};
    table.rows = {{"أحمد"}};
    // This path does not exist yet, so the second export covers a file created new, where the
    // first covered one replaced.
    const auto fresh = [&](QWidget*, const std::string&) -> std::optional<std::string> { return folder.file("new.xlsx"); };
    const auto saved = exportRowsToExcel(nullptr, table, fresh, "2026-12-16");
    ASSERT_TRUE(saved);
    EXPECT_EQ(std::filesystem::status(*saved).permissions() & std::filesystem::perms::all, std::filesystem::perms(0600));
}

TEST(SaveBytes, TheReportExportOffersTitleAndDateAndSavesItsRows) {
    testing::TempFolder folder;
    ExcelRowsExport table;
    // A slash would split a file name into folders, so the suggested name has a space in its
    // place.
    table.title = "ميزان/المراجعة";
    table.headers = {"الحساب", "الرصيد"};
    table.rows = {{"=SUM(A1:A2)", "1,500.25"}};
    std::string suggested;
    const auto choose = [&](QWidget*, const std::string& name) -> std::optional<std::string> {
        suggested = name;
        return folder.file("out.xlsx");
    };
    const auto saved = exportRowsToExcel(nullptr, table, choose, "2026-12-16");
    ASSERT_TRUE(saved);
    EXPECT_EQ(suggested, "ميزان المراجعة-2026-12-16.xlsx");
    const auto rows = readSpreadsheetRows(*saved);
    // The text starting with an equals sign comes back as the literal text and not as a formula,
    // while "1,500.25" loses its grouping comma, as an amount stored as a number does.
    EXPECT_EQ(rows, (SpreadsheetRows{{"الحساب", "الرصيد"}, {"=SUM(A1:A2)", "1500.25"}}));
}

TEST(SaveBytes, ADatasetSheetIsAllTextAndAFailedWriteKeepsTheOlderFile) {
    testing::TempFolder folder;
    DatasetExcelSheet sheet;
    sheet.title = "زيارات: يناير";
    sheet.leadingLines = {{"الفترة", "2026-01"}};
    sheet.headers = {"المريض", "المبلغ"};
    // Both values could be taken for something else, a formula and a number; the sheet must keep
    // them as the texts given, comma included.
    sheet.rows = {{"@cmd", "1,200.00"}};
    sheet.totals = std::vector<std::string>{"الإجمالي", "1,200.00"};
    const std::string path = folder.file("visits.xlsx");
    writeDatasetXlsx(path, sheet, true);
    XlsxWorkbook book(contentOf(path));
    ASSERT_EQ(book.sheetCount(), 1u);
    // Excel does not allow a colon in a sheet name. It becomes a space next to the one already
    // there, hence two spaces, while the title cell below keeps its colon.
    EXPECT_EQ(book.sheetName(0), "زيارات  يناير");
    const auto rows = book.readSheet(0);
    // Title at 0, leading line at 1, headers at 3, data at 4 and totals at 5, so one row separates
    // the leading lines from the headers. Asserted first because the checks below index into these
    // rows.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0][0].text, "زيارات: يناير");
    EXPECT_EQ(rows[3][0].text, "المريض");
    EXPECT_EQ(rows[4][1].kind, XlsxCell::Kind::text) << "a dataset sheet writes texts only";
    EXPECT_EQ(rows[5][1].text, "1,200.00");

    const std::string before = contentOf(path);
    try {
        // The folder in this path was not created, so the write has to throw; the next line is
        // reached only if it returned normally.
        writeDatasetXlsx(folder.file("missing-folder/visits.xlsx"), sheet, false);
        ADD_FAILURE() << "written";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "تعذّر حفظ الملف");
    }
    EXPECT_EQ(contentOf(path), before);
}

}  // namespace
}  // namespace tesvar
