// A government portal's report matched to the employee files on a real company file: the header found in
// rows 1–15 by folded text, delimited text split on its header's one separator with quoted cells kept whole,
// workbooks read within the import limits and hostile files refused with the file left as it was, the GOSI
// worked example with exactly its one difference, the Qiwa status read word by word with negations first, a
// Muqeem expiry written only from a Gregorian date, and the chosen corrections written in one batch with one
// audit row per line, only into the government columns and only with hr.employees.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "core/testing/workbook_files.h"
#include "database/gateway/data_gateway.h"
#include "hr/government/government_reports.h"
#include "hr/government/legacy_workbook.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// One header and one row holding the awkward parts of a real export: a heading with a slash, an
// identity in Arabic-Indic digits, and a wage that must be quoted because its thousands comma is
// also the separator.
const char* const kGosiFixture =
    "\"رقم الهوية / الإقامة\",الاسم,رقم المشترك,الأجر الخاضع,تاريخ الالتحاق\n"
    "١٠٠٠٠٠٠٠٠٨,Ali,55501,\"5,000.40\",2024-09-01\n";

// A fresh company for one test, with short ways to add an employee and to put the employee's
// columns into a known state before a report is compared with them.
struct GovFile {
    HrCompany s;
    std::int64_t add(const std::string& code, const std::string& idNumber, const std::string& nationality = "SA") {
        const std::int64_t id = s.addEmployee({.code = code, .name = "م" + code, .idNumber = idNumber, .nationality = nationality});
        return id;
    }
    // Writes straight to the table, past the permission check and the audit row of the program's
    // own writing. The assignments are pasted into the SQL as they are, so only literals from the
    // tests belong here; the id is bound.
    void set(std::int64_t id, const std::string& assignments) { s.db().execute("UPDATE hr_employees SET " + assignments + " WHERE id = ?", {id}); }
};

// Joins the corrections as "column=value" in the order they are held, so a comparison with the
// result also fixes their order. Two corrections give "gosi_status=registered,gosi_no=55501", and
// none gives an empty string.
std::string fixesOf(const GovernmentDifference& d) {
    std::string out;
    for (const auto& [column, value] : d.corrections) out += (out.empty() ? "" : ",") + column + "=" + value;
    return out;
}

TEST(GovernmentReportHeaders, FoldingAndTheFirstFifteenRows) {
    // Folding drops vowel marks, trims and joins blanks, and turns the hamza under the alef into a
    // plain alef and the final ta marbuta into ha. The two lines below add that a tab counts as a
    // blank, that Latin letters are lowered, and that the alef with madda and the final alef
    // maqsura stay as they are.
    EXPECT_EQ(normalizeHeaderText("  رقمُ   الإقامة "), "رقم الاقامه");
    EXPECT_EQ(normalizeHeaderText("National\tID"), "national id");
    EXPECT_EQ(normalizeHeaderText("آخر مستوى"), "آخر مستوى");
    const struct {
        std::vector<std::string> header;
        int column;
    } headers[] = {{{"م", "رقم الاقامه"}, 1}, {{"رقم الاقامة"}, 0}, {{"x", "National ID"}, 1},
                   {{"الاسم", "رقم الهوية الوطنية"}, 1}, {{"رقم الهوية / الإقامة"}, 0}, {{"الاسم", "الجنسية"}, -1}};
    // A synonym needs only to occur within the cell, which is how a longer heading such as "رقم
    // الهوية الوطنية" is found. A header with none of them gives -1, not column 0.
    for (const auto& h : headers) EXPECT_EQ(findHeaderColumn(h.header, {"رقم الهوية", "رقم الاقامة", "رقم الإقامة", "الهوية", "الاقامة", "national id", "iqama", "id number", "identity"}), h.column) << h.header.back();
    // The first synonym that occurs anywhere decides, not the first cell.
    EXPECT_EQ(findHeaderColumn({"الاسم الكامل", "اسم"}, {"اسم", "الاسم"}), 0);
    // Here "at" is the number of title rows above the header, and so also the header's index from
    // zero. With 14 the header is the fifteenth row and is still found; with 15 it is the
    // sixteenth and the answer is -1.
    for (int at : {0, 2, 14, 15}) {
        SpreadsheetRows rows(static_cast<std::size_t>(at), std::vector<std::string>{"تقرير المشتركين"});
        rows.push_back({"رقم الهوية", "الاسم"});
        EXPECT_EQ(findIdHeaderRow(rows), at < 15 ? at : -1) << at;
    }
}

TEST(GovernmentReportFiles, DelimitedTextKeepsQuotedCellsWhole) {
    const struct {
        const char* text;
        SpreadsheetRows rows;
    } cases[] = {
        {kGosiFixture, {{"رقم الهوية / الإقامة", "الاسم", "رقم المشترك", "الأجر الخاضع", "تاريخ الالتحاق"}, {"١٠٠٠٠٠٠٠٠٨", "Ali", "55501", "5,000.40", "2024-09-01"}}},
        {"id number,name\n1,\"Ali; Omar\"\n", {{"id number", "name"}, {"1", "Ali; Omar"}}},
        {"id number;name;wage\r\n1;Ali, Omar;5,000.40\r\n", {{"id number", "name", "wage"}, {"1", "Ali, Omar", "5,000.40"}}},
        {"\xEF\xBB\xBFid number\tname\n\n1\t\"say \"\"hi\"\"\"\n", {{"id number", "name"}, {"1", "say \"hi\""}}},
        {"id number,name\n2,\"two\nlines\"", {{"id number", "name"}, {"2", "two\nlines"}}},
    };
    // The header's separator alone splits the rows: under a semicolon header "Ali, Omar" and
    // "5,000.40" stay whole without quotes. The cases also show a leading byte order mark and a
    // blank line dropped, a doubled quote read as one, and a quoted line break kept in a last row
    // that has no line end.
    for (const auto& c : cases) EXPECT_EQ(governmentRowsOfDelimitedText(c.text), c.rows) << c.text;
    // The lone byte E9 followed by a line break is not UTF-8, so the text is refused instead of
    // being read with a damaged cell.
    EXPECT_THROW(governmentRowsOfDelimitedText("id number\ncaf\xE9\n"), SpreadsheetError);
}

// A report's memory is bounded by the file: split once, on the separator its head chooses, within the shared
// reader's limit of cells (over a million one-cell rows, or a million separators on a line, are refused).
TEST(GovernmentReportFiles, HugeTextIsRefusedNotMultiplied) {
    // The title "x" holds no separator, so the choice falls to the header line below it: "1;a,b"
    // splits on the semicolon and keeps its comma. The last two lines hold only separators and
    // blanks and leave no row.
    EXPECT_EQ(governmentRowsOfDelimitedText("x\nid number;name\n1;a,b\n;;\n ; \n"),
              (SpreadsheetRows{{"x"}, {"id number", "name"}, {"1", "a,b"}}));
    std::string lines = "id number\n";
    for (int i = 0; i < 1100000; ++i) lines += "1\n";
    // The other shape of the same excess: 1,100,000 tabs on a single line make 1,100,001 cells, so
    // a limit that counted rows alone would let it through.
    const std::string wide = "id number\n" + std::string(1100000, '\t') + "\n";
    for (const std::string* text : std::initializer_list<const std::string*>{&lines, &wide}) {
        try {
            governmentRowsOfDelimitedText(*text);
            ADD_FAILURE() << "read";
        } catch (const SpreadsheetError& e) {
            EXPECT_EQ(e.what(), kSpreadsheetTooLarge);
            // The limit has its own flag as well as its own message, which sets a report that is
            // too large apart from one that is damaged.
            EXPECT_TRUE(e.overLimit());
        }
    }
}

// A zip of one entry inflating to `count` MB of spaces while its headers declare 1 000 bytes.
std::string govZipBomb(const std::string& name, std::size_t count) {
    // Only one megabyte is ever compressed. The result is repeated "count" times, so the test
    // builds an entry of hundreds of megabytes without holding its content.
    const std::size_t chunk = 1u << 20;
    const std::string spaces(chunk, ' ');
    z_stream z{};
    // Negative window bits make zlib write raw deflate data without its own header and trailer,
    // which is the form a zip entry holds.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string block(chunk, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(spaces.data()));
    z.avail_in = uInt(chunk);
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = uInt(block.size());
    // A full flush ends the output on a whole byte and forgets the earlier data. The block
    // therefore refers to nothing before it and can be repeated back to back; an ordinary finish
    // would mark it as the last and end the stream after one copy.
    deflate(&z, Z_FULL_FLUSH);
    block.resize(block.size() - z.avail_out);
    deflateEnd(&z);
    std::string data;
    for (std::size_t i = 0; i < count; ++i) data += block;
    // None of the repeated blocks is marked as final, so these two bytes close the stream.
    data += std::string("\x03\x00", 2);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(spaces.data()), uInt(chunk));
    // The checksum of the whole is built by joining the checksum of one chunk to itself, starting
    // from the first chunk, hence the loop from 1. It matches the inflated content, so the
    // declared size stays the one false thing in the headers.
    uLong total = crc;
    for (std::size_t i = 1; i < count; ++i) total = crc32_combine(total, crc, z_off_t(chunk));
    // Zip fields are little-endian, so the low byte goes first, and put32 below likewise writes
    // the low half before the high one.
    const auto put16 = [](std::string& s, unsigned v) { s += char(v & 0xFF), s += char((v >> 8) & 0xFF); };
    const auto put32 = [&](std::string& s, std::uint32_t v) { put16(s, v & 0xFFFF), put16(s, v >> 16); };
    std::string zip;
    put32(zip, 0x04034b50), put16(zip, 20), put16(zip, 0), put16(zip, 8), put16(zip, 0), put16(zip, 0x21);
    put32(zip, std::uint32_t(total)), put32(zip, std::uint32_t(data.size())), put32(zip, 1000);
    put16(zip, unsigned(name.size())), put16(zip, 0);
    zip += name + data;
    // The offset is taken before the directory is written and its size just after, because the end
    // record must state both. Adding bytes between these points would make the archive point at
    // the wrong place.
    const std::size_t central = zip.size();
    put32(zip, 0x02014b50), put16(zip, 20), put16(zip, 20), put16(zip, 0), put16(zip, 8), put16(zip, 0), put16(zip, 0x21);
    put32(zip, std::uint32_t(total)), put32(zip, std::uint32_t(data.size())), put32(zip, 1000);
    put16(zip, unsigned(name.size())), put16(zip, 0), put16(zip, 0), put16(zip, 0), put16(zip, 0), put32(zip, 0), put32(zip, 0);
    zip += name;
    const std::size_t centralSize = zip.size() - central;
    put32(zip, 0x06054b50), put16(zip, 0), put16(zip, 0), put16(zip, 1), put16(zip, 1);
    put32(zip, std::uint32_t(centralSize)), put32(zip, std::uint32_t(central)), put16(zip, 0);
    return zip;
}

// Opened as binary so that the comparison before and after a read is byte for byte, with no line
// ends translated.
std::string govFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(GovernmentReportFiles, WorkbooksReadAndHostileFilesRefused) {
    testing::TempFolder folder;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        const std::filesystem::path p = folder.path() / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    };
    using testing::FixtureCell;
    const auto xlsx = write("gosi.xlsx", testing::zipPackage(testing::workbookParts(
                                             {{"S", {{FixtureCell{"قائمة المشتركين"}}, {FixtureCell{"رقم الهوية"}, FixtureCell{"الاسم"}},
                                                     {FixtureCell{"1000000008"}, FixtureCell{"Ali"}}}}})));
    // The title row has one cell in the workbook and comes back with an empty second one: rows are
    // filled up to the width of the sheet.
    EXPECT_EQ(readGovernmentReportFile(xlsx), (SpreadsheetRows{{"قائمة المشتركين", ""}, {"رقم الهوية", "الاسم"}, {"1000000008", "Ali"}}));
    // The extension is matched without regard to case, so ".CSV" is read as delimited text.
    EXPECT_EQ(readGovernmentReportFile(write("gosi.CSV", kGosiFixture)).size(), 2u);

    const auto big = write("big.csv", "id number\n");
    // One byte over 50 MiB. Growing the file with resize_file sets the size without the test
    // having to write the content.
    std::filesystem::resize_file(big, (50u << 20) + 1);
    const auto bomb = write("bomb.xlsx", govZipBomb("xl/workbook.xml", 400));
    const auto xls = write("old.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
    const auto bigXls = write("big.xls", "x");
    // The content is no workbook either, yet the refusal expected below is the one for size. The
    // size is therefore judged before the old-workbook reader could call the file damaged.
    std::filesystem::resize_file(bigXls, (50u << 20) + 1);
    const auto notUtf8 = write("latin.csv", "id number\ncaf\xE9\n");
    const struct {
        std::filesystem::path path;
        std::string_view message;
    } refusals[] = {{big, kSpreadsheetTooLarge}, {bomb, kSpreadsheetTooLarge}, {xls, kSpreadsheetDamaged}, {bigXls, kSpreadsheetTooLarge}, {notUtf8, kSpreadsheetNotUtf8},
                    {folder.path() / "missing.csv", kSpreadsheetUnopenable}};
    for (const auto& r : refusals) {
        // Contents are compared only for files under 1 MiB; the larger ones are compared by size,
        // which spares reading them twice. The missing file has neither and is skipped after the
        // read.
        const std::string before = std::filesystem::exists(r.path) && std::filesystem::file_size(r.path) < (1u << 20) ? govFileBytes(r.path) : "";
        const auto sizeBefore = std::filesystem::exists(r.path) ? std::filesystem::file_size(r.path) : 0;
        try {
            readGovernmentReportFile(r.path);
            ADD_FAILURE() << r.path << " was read";
        } catch (const SpreadsheetError& e) {
            EXPECT_EQ(e.what(), r.message) << r.path;
        }
        if (std::filesystem::exists(r.path)) {
            EXPECT_EQ(std::filesystem::file_size(r.path), sizeBefore) << r.path;
            if (!before.empty()) EXPECT_EQ(govFileBytes(r.path), before) << r.path;
        }
    }
}

// The old-workbook library runs in a reader process of its own: whatever it does there (a memory fault, an
// abort, a hang, a malformed answer, its memory or processor time used up) ends in the refusal of a damaged
// file, and the program goes on. A reader that fails in each of these ways stands in for the real one.
TEST(GovernmentReportFiles, TheOldWorkbookReaderFailsInItsOwnProcess) {
    // A real old workbook comes back whole from the reader found beside the program: texts, a number, the
    // header found.
    const std::filesystem::path report = std::filesystem::path(TESVAR_HR_TEST_DATA_DIR) / "gosi_subscribers.xls";
    const SpreadsheetRows expected{{"رقم الهوية", "الاسم"}, {"1000000008", "Ali"}};
    // The direct call and the general entry point must give the same rows, which shows that the
    // ".xls" extension leads to this reader.
    EXPECT_EQ(readLegacyWorkbook(report), expected);
    EXPECT_EQ(readGovernmentReportFile(report), expected);
    EXPECT_EQ(findIdHeaderRow(readGovernmentReportFile(report)), 0);

    testing::TempFolder folder;
    const std::filesystem::path xls = folder.path() / "old.xls";
    std::ofstream(xls, std::ios::binary) << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << std::string(504, '\0');
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool kMemoryLimited = false;  // a sanitizer's shadow memory leaves no room for an address-space limit
#else
    constexpr bool kMemoryLimited = true;
#endif
    const std::filesystem::path failing = TESVAR_FAILING_XLS_READER;
    const struct {
        const char* what;
        std::filesystem::path reader;
        std::vector<std::string> how;
        std::chrono::milliseconds timeout;
        // A case counts unless it says otherwise. Only the memory case does, because its limit
        // cannot be set under a sanitizer.
        bool applies = true;
    } cases[] = {
        {"a memory fault", failing, {"fault"}, std::chrono::milliseconds(60000)},
        {"an abort", failing, {"abort"}, std::chrono::milliseconds(60000)},
        {"an exception", failing, {"exception"}, std::chrono::milliseconds(60000)},
        {"a hang past its time", failing, {"hang"}, std::chrono::milliseconds(50)},
        {"an answer that is none", failing, {"garbage"}, std::chrono::milliseconds(60000)},
        {"a whole answer, then a fault", failing, {"answer-then-fault"}, std::chrono::milliseconds(60000)},
        {"its answer closed, still running past its time", failing, {"close-then-hang"}, std::chrono::milliseconds(50)},
        {"more memory than it is allowed", failing, {"memory"}, std::chrono::milliseconds(60000), kMemoryLimited},
        {"more processor time than it is allowed", failing, {"spin"}, std::chrono::milliseconds(60000)},
        {"no reader where it is looked for", folder.path() / "no-reader", {}, std::chrono::milliseconds(60000)},
        {"nothing wrong: the file's own refusal", {}, {}, std::chrono::milliseconds(60000)},
    };
    for (const auto& c : cases) {
        if (!c.applies) continue;
        SCOPED_TRACE(c.what);
        LegacyWorkbookOptions options;
        options.readerProgram = c.reader;
        options.leadingArguments = c.how;
        // The two cases that outlast their time get 50 ms so the test stays short. The others get
        // a minute, so that they end for their own reason and not because the clock ran out first.
        options.timeout = c.timeout;
        options.memoryBytes = std::size_t{64} << 20;
        // One second of processor time ends the spinning reader long before its one-minute
        // timeout, so that case tests the processor limit and not the clock.
        options.cpuSeconds = 1;
        try {
            readLegacyWorkbook(xls, options);
            ADD_FAILURE() << "read";
        } catch (const SpreadsheetError& e) {
            EXPECT_EQ(e.what(), kSpreadsheetDamaged);
            // Even a reader stopped for its memory or time is reported as a damaged file and not
            // as one over the limit: the limits here are on the process, not on the size of the
            // report.
            EXPECT_FALSE(e.overLimit());
        }
    }
}

// The reader is handed the open file and nothing else: a name made of what a shell or an argument parser would
// act on reads as any other, and no descriptor of the program reaches the reader, not even one left open
// across programs.
TEST(GovernmentReportFiles, TheOldWorkbookReaderIsHandedTheOpenFileOnly) {
    const std::filesystem::path report = std::filesystem::path(TESVAR_HR_TEST_DATA_DIR) / "gosi_subscribers.xls";
    testing::TempFolder folder;
    // The name begins with dashes like an option and carries a command substitution, a semicolon,
    // quotes and backticks. Passed through a shell it would create a file, and passed as an
    // argument it could be taken for a setting.
    const std::filesystem::path odd = folder.path() / "--rows=0 $(touch made-by-shell); 'x' `touch y` -.xls";
    std::filesystem::copy_file(report, odd);
    EXPECT_EQ(readGovernmentReportFile(odd), (SpreadsheetRows{{"رقم الهوية", "الاسم"}, {"1000000008", "Ali"}}));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "made-by-shell"));
    // A relative name given to "touch" lands in the working directory of whatever runs it, so the
    // test's own directory is checked as well as the folder of the workbook.
    EXPECT_FALSE(std::filesystem::exists("made-by-shell"));

    // Without the close-on-exec flag this descriptor would survive into a started program, so it
    // has to be closed on the way to the reader. It stays open until after the call, or the test
    // would prove nothing.
    const int leftOpen = ::open(report.c_str(), O_RDONLY);  // no close-on-exec
    ASSERT_GE(leftOpen, 0);
    LegacyWorkbookOptions options;
    options.readerProgram = TESVAR_FAILING_XLS_READER;
    options.leadingArguments = {"descriptors"};
    try {
        readLegacyWorkbook(odd, options);
        ADD_FAILURE() << "read";
    } catch (const SpreadsheetError& e) {
        EXPECT_EQ(e.detail(), "input 3072; descriptors");
    }
    ::close(leftOpen);
}

// Damaged old workbooks made from the real one: cut short, their string table's counts and lengths garbled,
// and one whose cell record claims more bytes than it holds, on which the library itself reads past its buffer
// and faults. Each is refused as a damaged file, the program goes on, and the real workbook still reads whole.
TEST(GovernmentReportFiles, DamagedOldWorkbooksAreRefusedAndTheProgramGoesOn) {
    const std::filesystem::path report = std::filesystem::path(TESVAR_HR_TEST_DATA_DIR) / "gosi_subscribers.xls";
    const std::string good = govFileBytes(report);
    // The offsets below hold for this one file only. The size and the two record starts are
    // checked first, so a replaced workbook stops the test here instead of having unrelated bytes
    // garbled.
    ASSERT_EQ(good.size(), 3072u);
    // The string table record (type 0x00FC) and the second text cell (LABELSST, type 0x00FD, 10 bytes).
    constexpr std::size_t kStringTable = 2472, kTextCell = 2585;
    ASSERT_EQ(good.substr(kStringTable, 2), std::string("\xFC\x00", 2));
    ASSERT_EQ(good.substr(kTextCell, 4), std::string("\xFD\x00\x0A\x00", 4));
    // Overwrites bytes in place, so the copy keeps its 3072 bytes and what follows stays where it
    // was. For the first case the byte at 2585 + 2 = 2587 goes from 10 to 32, which is the low
    // byte of the record's length.
    const auto changed = [&](std::size_t at, std::string_view bytes) {
        std::string out = good;
        out.replace(at, bytes.size(), bytes);
        return out;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"the cell's record 32 bytes long: the library faults", changed(kTextCell + 2, std::string("\x20", 1))},
        {"cut inside the header", good.substr(0, 100)},
        {"cut at the first sector", good.substr(0, 512)},
        {"cut in half", good.substr(0, 1536)},
        {"cut inside the text cell", good.substr(0, kTextCell + 6)},
        {"the string table's counts at their largest", changed(kStringTable + 4, std::string(8, '\xFF'))},
        {"the string table's record length at its largest", changed(kStringTable + 2, "\xFF\xFF")},
        {"the cell's string index past the table", changed(kTextCell + 10, "\xFF\xFF\xFF\x7F")},
    };
    testing::TempFolder folder;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a file of its own, so a refusal cannot be owed to bytes left by the case
        // before it.
        const std::filesystem::path xls = folder.path() / ("damaged" + std::to_string(++n) + ".xls");
        std::ofstream(xls, std::ios::binary) << c.bytes;
        try {
            readGovernmentReportFile(xls);
            ADD_FAILURE() << "read";
        } catch (const SpreadsheetError& e) {
            EXPECT_EQ(e.what(), kSpreadsheetDamaged);
            EXPECT_FALSE(e.overLimit());
        }
        // The damaged file must be left exactly as it was given, neither repaired nor rewritten.
        EXPECT_EQ(govFileBytes(xls), c.bytes);
    }
    EXPECT_EQ(readGovernmentReportFile(report), (SpreadsheetRows{{"رقم الهوية", "الاسم"}, {"1000000008", "Ali"}}));
}

TEST(GovernmentQiwaStatus, WholeWordsNegationsFirst) {
    const struct {
        const char* text;
        std::optional<std::string> status;
    } cases[] = {{"Authenticated", "authenticated"}, {"Active", "authenticated"},     {"موثَّق", "authenticated"},
                 {"عقد ساري", "authenticated"},    {"معتمد", "authenticated"},       {"Approved", "authenticated"},
                 {"Inactive", "pending"},          {"غير موثق", "pending"},          {"not authenticated", "pending"},
                 {"غير ساري", "pending"},          {"غير معتمد", "pending"},         {"Unauthenticated", "pending"},
                 {"Expired", "pending"},           {"منتهي", "pending"},             {"ملغى", "pending"},
                 {"لا", "pending"},                {"Under review", "pending"},      {"", std::nullopt},
                 {"   ", std::nullopt}};
    // "Inactive" and "Unauthenticated" contain an approving word, so a plain search would approve
    // them, and "غير موثق" holds one as a whole word, so the negation has to be looked for first.
    // Unknown wording such as "Under review" counts as pending, while a blank cell gives no status
    // at all, so it cannot overwrite one.
    for (const auto& c : cases) EXPECT_EQ(qiwaStatusOfReportText(c.text), c.status) << c.text;
}

TEST(GovernmentReconciliation, TheGosiFixtureGivesExactlyItsOneDifference) {
    GovFile f;
    const std::int64_t ali = f.add("1", "1000000008");
    // The other three columns are blank and so give corrections. The wage is 5000 against 5,000.40
    // in the report, and that gap of 0.40 is not reported as a difference.
    f.set(ali, "gosi_status = '', gosi_no = '', gosi_wage = 5000, gosi_first_reg = ''");
    const ReconciliationResult r = reconcileGovernmentReport(f.s.context(), "gosi", governmentRowsOfDelimitedText(kGosiFixture));
    ASSERT_EQ(r.differences.size(), 1u);
    EXPECT_EQ(r.matched, 1);
    EXPECT_TRUE(r.absent.empty());
    EXPECT_TRUE(r.withoutFile.empty());
    const GovernmentDifference& d = r.differences[0];
    EXPECT_EQ(d.identity, "1000000008");
    EXPECT_EQ(d.employeeId, ali);
    // A line that has corrections starts out chosen, so passing the result on unchanged writes it.
    EXPECT_TRUE(d.selected);
    EXPECT_EQ(fixesOf(d), "gosi_status=registered,gosi_no=55501,gosi_first_reg=2024-09-01");
    EXPECT_EQ(d.text, "مسجّل في التأمينات وحالته عندنا غير ذلك — رقم المشترك 55501 — تاريخ التسجيل 2024-09-01");


    // Without hr.employees nothing is written.
    const std::string before = f.s.dump();
    // The permission comes from the context, so the same differences that are refused here are
    // written by the full context below.
    EXPECT_THROW(writeGovernmentFixes(f.s.context(std::set<std::string>{"hr.view"}), "gosi", r.differences), ValidationError);
    EXPECT_EQ(f.s.dump(), before);

    // The result counts employee lines, not columns: three columns change and the answer is 1. The
    // audit row names the platform and the columns but not the values written.
    EXPECT_EQ(writeGovernmentFixes(f.s.context(), "gosi", r.differences), 1);
    EXPECT_EQ(f.s.count("hr_employees", "gosi_status = 'registered' AND gosi_no = '55501' AND gosi_first_reg = '2024-09-01' AND gosi_wage = 5000"), 1);
    EXPECT_EQ(f.s.count("audit_log", "action = 'hr_gov_sync' AND entity = 'hr_employee' AND details = 'gosi gosi_status,gosi_no,gosi_first_reg'"), 1);
    // Read again, the same report agrees with the file.
    EXPECT_TRUE(reconcileGovernmentReport(f.s.context(), "gosi", governmentRowsOfDelimitedText(kGosiFixture)).differences.empty());
}

TEST(GovernmentReconciliation, OnlyTheGovernmentColumnsAreEverWritten) {
    GovFile f;
    const std::int64_t ali = f.add("1", "1000000008");
    const std::string before = f.s.dump();
    // One column is allowed and the other is not. The whole call is refused, so the permitted
    // gosi_no is not written either, which the comparison of the dumps below confirms.
    GovernmentDifference forged{"1000000008", "م1", "", ali, {{"gosi_no", "1"}, {"iban", "SA00"}}, true};
    EXPECT_THROW(writeGovernmentFixes(f.s.context(), "gosi", {forged}), ValidationError);
    // A column name cannot be bound as a parameter the way a value can. It has to match one of the
    // government columns exactly, and this one, which starts with a valid name and goes on as SQL,
    // does not.
    GovernmentDifference injected{"1000000008", "م1", "", ali, {{"gosi_no = 1, name", "x"}}, true};
    EXPECT_THROW(writeGovernmentFixes(f.s.context(), "gosi", {injected}), ValidationError);
    EXPECT_EQ(f.s.dump(), before);
    // Lines not chosen, or without corrections, write nothing.
    GovernmentDifference unchosen{"1000000008", "م1", "", ali, {{"gosi_no", "1"}}, false};
    GovernmentDifference empty{"1000000008", "م1", "", ali, {}, true};
    EXPECT_EQ(writeGovernmentFixes(f.s.context(), "gosi", {unchosen, empty}), 0);
    EXPECT_EQ(f.s.dump(), before);
}

TEST(GovernmentReconciliation, ThePartsCasesByPlatform) {
    // One report of one row against one employee. The assignments set what our file holds, and the
    // text and corrections are what the comparison must then give; an empty text means no line at
    // all.
    struct Case {
        const char* what;
        const char* platform;
        const char* employee;  // assignments on the one employee 1000000008
        const char* csv;
        std::string text;   // the one difference's text, "" for none
        std::string fixes;  // its corrections
    };
    // A wage gap of 0.40 passes, while 5,000.40 against 4,999 is reported and corrected to 5000.4.
    // Muqeem's 5/3/2027 is read day first as 2027-03-05. A date in the year 1447 is shown as it
    // was written but gives no correction, so a Hijri date never lands in id_expiry.
    const Case cases[] = {
        {"gosi wage 5,000.40 against 5000", "gosi", "gosi_status = 'registered', gosi_wage = 5000",
         "رقم الهوية,الأجر\n1000000008,\"5,000.40\"\n", "", ""},
        {"gosi wage 5,000.40 against 4999", "gosi", "gosi_status = 'registered', gosi_wage = 4999",
         "رقم الهوية,الأجر\n1000000008,\"5,000.40\"\n", "الأجر المسجّل 5,000.40 وعندنا 4,999.00", "gosi_wage=5000.4"},
        {"a stored registration date stays", "gosi", "gosi_status = 'registered', gosi_first_reg = '2020-01-01'",
         "رقم الهوية,تاريخ التسجيل\n1000000008,2024-09-01\n", "", ""},
        {"identity in Arabic-Indic digits with blanks", "gosi", "gosi_status = 'pending'",
         "National ID\n١٠٠ ٠٠٠ ٠٠٠٨\n", "مسجّل في التأمينات وحالته عندنا غير ذلك", "gosi_status=registered"},
        {"qiwa Inactive is pending", "qiwa", "qiwa_status = 'authenticated'", "رقم الهوية,حالة العقد\n1000000008,Inactive\n",
         "حالة العقد في قوى: Inactive — لا عقد ساري له عندنا", "qiwa_status=pending"},
        {"qiwa Authenticated", "qiwa", "qiwa_status = 'pending'", "رقم الهوية,الحالة\n1000000008,Authenticated\n",
         "حالة العقد في قوى: Authenticated — لا عقد ساري له عندنا", "qiwa_status=authenticated"},
        {"qiwa empty status, no contract", "qiwa", "qiwa_status = 'pending'", "رقم الهوية,الحالة\n1000000008,\n",
         "لا عقد ساري له عندنا", ""},
        {"muqeem Hijri year", "muqeem", "muqeem_status = 'registered', nationality = 'EG', id_expiry = '2026-01-01'",
         "رقم الإقامة,تاريخ انتهاء الإقامة\n1000000008,1447-06-15\n", "انتهاء الإقامة في مقيم 1447-06-15 وعندنا 2026-01-01", ""},
        {"muqeem Hijri day first", "muqeem", "muqeem_status = 'registered', nationality = 'EG', id_expiry = '2026-01-01'",
         "رقم الإقامة,تاريخ انتهاء الإقامة\n1000000008,15/06/1447\n", "انتهاء الإقامة في مقيم 15/06/1447 وعندنا 2026-01-01", ""},
        {"muqeem empty expiry", "muqeem", "muqeem_status = 'registered', nationality = 'EG'",
         "رقم الإقامة,تاريخ انتهاء الإقامة\n1000000008,\n", "انتهاء الإقامة في مقيم — وعندنا —", ""},
        {"muqeem Gregorian expiry and passport", "muqeem", "muqeem_status = 'registered', nationality = 'EG', id_expiry = '2026-01-01'",
         "رقم الإقامة,تاريخ انتهاء الإقامة,رقم الجواز\n1000000008,5/3/2027,P99\n",
         "انتهاء الإقامة في مقيم 2027-03-05 وعندنا 2026-01-01 — الجواز في مقيم P99", "id_expiry=2027-03-05,passport_no=P99"},
        {"muqeem registration", "muqeem", "nationality = 'EG', id_expiry = '2026-01-01'",
         "رقم الإقامة,تاريخ انتهاء الإقامة\n1000000008,2026-01-01\n", "مسجّل في مقيم", "muqeem_status=registered"},
    };
    for (const Case& c : cases) {
        // A new company for each case, so the columns set for one platform cannot colour the next.
        GovFile f;
        const std::int64_t id = f.add("1", "1000000008");
        // The employee is added as a Saudi by default, which is why the Muqeem cases also set the
        // nationality here.
        f.set(id, c.employee);
        const ReconciliationResult r = reconcileGovernmentReport(f.s.context(), c.platform, governmentRowsOfDelimitedText(c.csv));
        EXPECT_EQ(r.matched, 1) << c.what;
        if (c.text.empty()) {
            EXPECT_TRUE(r.differences.empty()) << c.what << ": " << (r.differences.empty() ? "" : r.differences[0].text);
            continue;
        }
        ASSERT_EQ(r.differences.size(), 1u) << c.what;
        EXPECT_EQ(r.differences[0].text, c.text) << c.what;
        EXPECT_EQ(fixesOf(r.differences[0]), c.fixes) << c.what;
        // A line can be chosen only if it has something to write. Those that merely inform, such
        // as a missing contract, are neither selectable nor selected.
        EXPECT_EQ(r.differences[0].selectable(), !c.fixes.empty()) << c.what;
        EXPECT_EQ(r.differences[0].selected, !c.fixes.empty()) << c.what;
    }
}

TEST(GovernmentReconciliation, QiwaAgainstTheActiveContract) {
    GovFile f;
    const std::int64_t id = f.add("1", "1000000008");
    f.set(id, "qiwa_status = 'authenticated'");
    const std::int64_t contract = f.s.addContract(id, "active", "2025-01-01");
    // The basic pay differs by 1,000 and is reported, while the housing of 1250 against 1250.40 is
    // within the 0.40 that passed for wages above. The contract number differs too, Q1 against Q2,
    // and the status agrees with the employee's.
    f.s.db().execute("UPDATE hr_contracts SET basic = 5000, housing = 1250, qiwa_no = 'Q1' WHERE id = ?", {contract});
    const char* csv = "رقم الهوية,رقم العقد,حالة العقد,الأجر الأساسي,بدل السكن\n1000000008,Q2,موثق,\"6,000\",1250.40\n";
    const ReconciliationResult r = reconcileGovernmentReport(f.s.context(), "qiwa", governmentRowsOfDelimitedText(csv));
    ASSERT_EQ(r.differences.size(), 1u);
    EXPECT_EQ(r.differences[0].text, "الأساسي في قوى 6,000.00 وفي العقد 5,000.00 — رقم عقد قوى Q2");
    // The differences lie in the contract, and corrections go only into government columns of the
    // employee, so this line is for reading and cannot be chosen.
    EXPECT_FALSE(r.differences[0].selectable());
}

TEST(GovernmentReconciliation, AbsentEmployeesAndRowsWithoutAFile) {
    GovFile f;
    const std::int64_t listed = f.add("1", "1000000008");
    const std::int64_t absent = f.add("2", "1000000016");
    // This employee and the two after it must not be called absent: one is outside GOSI, one has
    // ended, and one has no identity number to look for. That leaves employee 2 as the only
    // absentee.
    const std::int64_t notCovered = f.add("3", "1000000024");
    f.set(notCovered, "in_gosi = 0");
    const std::int64_t ended = f.add("4", "1000000032");
    f.set(ended, "status = 'ended'");
    f.add("5", "");
    f.set(listed, "gosi_status = 'registered'");
    // Two title lines stand above the header, the same employee is listed twice, one identity
    // belongs to nobody, and the last row has a name but no identity.
    const char* csv = "تقرير\nالتأمينات\nرقم الهوية,الاسم\n1000000008,A\n1000000008,A\n2999999999,\"Omar; Ali\"\n,blank\n";
    const ReconciliationResult r = reconcileGovernmentReport(f.s.context(), "gosi", governmentRowsOfDelimitedText(csv));
    EXPECT_EQ(r.matched, 1);
    EXPECT_TRUE(r.differences.empty());
    // The row is named by its identity and name, the semicolon kept because the header's separator
    // is the comma. The row without an identity is left out of this list.
    EXPECT_EQ(r.withoutFile, std::vector<std::string>{"2999999999 Omar; Ali"});
    ASSERT_EQ(r.absent.size(), 1u);
    EXPECT_EQ(r.absent[0].employeeId, absent);
    EXPECT_EQ(r.absent[0].text, "غير ظاهر في قائمة المشتركين");
    EXPECT_EQ(fixesOf(r.absent[0]), "gosi_status=none");
    // The absentee carries a correction to "none" but is not chosen beforehand, unlike a
    // difference. Someone has to pick the line before a registration is cleared because of a
    // report that may cover only part of the staff.
    EXPECT_FALSE(r.absent[0].selected);
    EXPECT_EQ(reconciliationSummary("gosi.csv", r), "gosi.csv — طوبق 1 · فروق 0 · غائبون عن التقرير 1 · لا ملف لهم 1");

    // Two rows of one employee give two lines but one match.
    f.set(listed, "gosi_status = 'pending'");
    const ReconciliationResult twice = reconcileGovernmentReport(f.s.context(), "gosi", governmentRowsOfDelimitedText(csv));
    EXPECT_EQ(twice.differences.size(), 2u);
    EXPECT_EQ(twice.matched, 1);

    // Fifteen title rows use up the rows that are searched, so the valid header in the sixteenth
    // is not seen. The report is refused outright; going on without an identity column would make
    // the whole staff look absent.
    SpreadsheetRows late(15, std::vector<std::string>{"عنوان"});
    late.push_back({"رقم الهوية"});
    late.push_back({"1000000008"});
    try {
        reconcileGovernmentReport(f.s.context(), "gosi", late);
        FAIL() << "read";
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.what(), kGovNoIdColumn);
    }
}

}  // namespace
}  // namespace tesvar
