// The track-and-trace workbook: text cells only (a scanned "=1+1" stays text), serial and batch cut at 64,
// one quantity form; the file is private, only the events written are marked, and a cancelled save changes
// nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "health/pharmacy/rasd_export.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;

TEST(RasdExport, EveryCellIsTextAndLongValuesAreCut) {
    // The serial starts with "=" and the batch with "@", both of which a spreadsheet can read as
    // the start of a formula, so these cells matter most for the text-only rule.
    RasdEventRow formula{.id = 1, .event = "dispense", .gtin = "06287012345679", .serial = "=1+1", .batch = "@SUM(A1)",
                         .expiry = "2026-12-31", .qty = 1, .createdAt = "2026-06-15T10:00:00.000"};
    RasdEventRow longOne = formula;
    // Serial (100) and batch (70) both run past 64 characters, so each column's cut is proved on
    // its own.
    longOne.serial = std::string(100, 'S');
    longOne.batch = std::string(70, 'B');
    longOne.qty = 1.5;
    const ExcelWorkbook workbook = rasdEventsWorkbook({formula, longOne});
    ASSERT_EQ(workbook.sheets().size(), 1u);
    const ExcelSheet& sheet = workbook.sheets()[0];
    EXPECT_EQ(sheet.name, "Rasd");
    // Three rows are the header, then the two events in the order they were passed in; the fixed
    // row indexes below rely on that.
    ASSERT_EQ(sheet.rows.size(), 3u);
    for (const auto& row : sheet.rows)
        for (const ExcelCell& cell : row) EXPECT_FALSE(cell.isNumber);
    EXPECT_EQ(sheet.rows[0][5].text, "qty");
    EXPECT_EQ(sheet.rows[1][2].text, "=1+1");
    EXPECT_EQ(sheet.rows[1][5].text, "1.0");
    EXPECT_EQ(sheet.rows[2][2].text, std::string(64, 'S'));
    EXPECT_EQ(sheet.rows[2][3].text, std::string(64, 'B'));
    EXPECT_EQ(sheet.rows[2][5].text, "1.5");
    // A whole quantity keeps one decimal and a fraction keeps its own digits, while a tiny
    // remainder is rounded away: 3.00004 reads "3.0", not "3.00004".
    for (const auto& [qty, text] : std::vector<std::pair<double, std::string>>{{1, "1.0"}, {2, "2.0"}, {0.25, "0.25"}, {3.00004, "3.0"}})
        EXPECT_EQ(rasdQuantityText(qty), text);
}

TEST(RasdExport, OnlyTheEventsWrittenAreMarkedAndTheFileIsPrivate) {
    testing::HealthCompany file;
    testing::TempFolder folder;
    RasdStore store(file.context());
    for (const char* serial : {"A1", "A2"})
        store.recordRasdEvent("dispense", DrugPack{"06287012345679", std::string(serial), std::nullopt, std::nullopt}, std::nullopt, 1,
                              "pharmacy_dispense");
    const auto listed = store.listPendingRasdEvents();
    ASSERT_EQ(listed.size(), 2u);
    // Recorded after the tab listed its rows: not in the file, so still pending.
    store.recordRasdEvent("dispense", DrugPack{"06287012345679", std::string("A3"), std::nullopt, std::nullopt}, std::nullopt, 2,
                          "pharmacy_dispense");

    // No path stands for a cancelled save: the export returns 0 and the database dump must be
    // identical before and after.
    const std::string before = file.dump();
    EXPECT_EQ(exportRasdEvents(store, listed, std::nullopt), 0u);
    EXPECT_EQ(file.dump(), before);

    const fs::path path = folder.path() / "rasd.xlsx";
    // A3 is already pending here, so a result of 2 shows that the export works from the list it is
    // given and does not query the pending events again.
    EXPECT_EQ(exportRasdEvents(store, listed, path), 2u);
    EXPECT_GT(fs::file_size(path), 0u);
    // The mask drops special mode bits, and the equality then demands exactly owner read and
    // write, so a single group or other bit fails the test.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM rasd_events WHERE status = 'exported'"), 2);
    EXPECT_EQ(queryScalar(file.db(), "SELECT status FROM rasd_events WHERE serial = 'A3'")->toText(), "pending");
    EXPECT_EQ(rasdExportToast(2), "صُدّرت 2 حركة — ارفعها في بوابة رصد");

    // A path that cannot be written marks nothing.
    EXPECT_ANY_THROW(exportRasdEvents(store, store.listPendingRasdEvents(), folder.path() / "missing" / "x.xlsx"));
    // The folder "missing" was never created, so the write fails. A3 staying pending requires that
    // events are marked only after the file has been written.
    EXPECT_EQ(queryScalar(file.db(), "SELECT status FROM rasd_events WHERE serial = 'A3'")->toText(), "pending");
}

}  // namespace
}  // namespace tesvar
