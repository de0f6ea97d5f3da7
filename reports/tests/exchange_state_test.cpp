// The data exchange screen's state: what is enabled when, and the texts it shows through a run.

#include <gtest/gtest.h>

#include "reports/exchange/data_exchange_state.h"

namespace tesvar {
namespace {

// The last cell of each row lies past the customer template's sixteen columns, so the preview has
// something to cut off, and the numbered codes keep the rows distinct.
std::vector<std::vector<std::string>> customerRows(int n) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < n; ++i) rows.push_back({"C" + std::to_string(i), "عميل", "05", "", "", "", "", "", "", "", "", "", "", "", "", "", "زائد"});
    return rows;
}

// One state object is carried through reading, previewing, running, stopping and finishing, so
// each expectation depends on the calls before it and the steps can't be reordered.
TEST(ExchangeState, ARunSharesTheRowsUnchangedLocksEverythingAndItsStopIsPressedOnce) {
    DataExchangeState s(ImportKind::customers);
    EXPECT_EQ(s.emptyText(), "نزّل النموذج، عبّئه، ثم اختر الملف لعرض المعاينة");
    s.beginFileRead();
    EXPECT_TRUE(s.busy());
    EXPECT_EQ(s.progressText(), "جارٍ قراءة الملف…");
    s.setReadProgress(20000);
    EXPECT_EQ(s.progressText(), "جارٍ قراءة الملف… قُرئ 20000 سطر");
    EXPECT_FALSE(s.showsStop());
    // A good read returns a false value, whereas failFileRead hands back a notice to show.
    EXPECT_FALSE(s.finishFileRead("c.xlsx", customerRows(350)));
    EXPECT_EQ(s.statusText(), "c.xlsx — 350 سطراً · المعاينة أول 200 سطر، ويُستورد الملف كاملاً");
    // The preview is cut both ways, from 350 rows to 200 and from the extra cell back to the
    // template's 16 columns; rows() itself stays whole.
    const auto preview = s.previewRows();
    ASSERT_EQ(preview.size(), 200u);
    EXPECT_EQ(preview.front().size(), 16u);  // the extra cell is not shown

    ImportRunInput input = s.beginImport();
    EXPECT_EQ(input.allRows().size(), 350u);
    // Held once: a file of half a million rows is not copied for the run.
    EXPECT_EQ(&input.allRows(), &s.rows());
    // The run's rows are reached through allRows(), so code that reads the input's own rows member
    // would find nothing to import here.
    EXPECT_TRUE(input.rows.empty());
    EXPECT_EQ(input.kind, ImportKind::customers);
    for (bool allowed : {s.canChooseKind(), s.canExport(), s.canDownloadTemplate(), s.canChooseFile(), s.canRunImport()})
        EXPECT_FALSE(allowed);
    // chooseKind reports whether the choice was taken; during a run it returns false and leaves
    // the kind alone.
    EXPECT_FALSE(s.chooseKind(ImportKind::items));
    EXPECT_EQ(s.kind(), ImportKind::customers);
    // The total comes from the rows held by the state: 175 of 350 gives 50%.
    s.setProgress(175);
    EXPECT_EQ(s.progressText(), "50% · 175 من 350");
    EXPECT_EQ(s.progressHint(), "يُنفَّذ على أجزاء كي يبقى الجهاز مستجيباً");
    EXPECT_TRUE(s.canStop());
    // The request only raises a flag for the run to load. The state isn't finished by it, so the
    // hint changes to say the current part is being completed, and canStop turns false.
    s.requestStop();
    EXPECT_TRUE(s.stopFlag()->load());
    EXPECT_FALSE(s.canStop());
    EXPECT_EQ(s.progressHint(), "يُنهي الجزء الحالي…");

    ImportOutcome outcome;
    outcome.counters = {3, 0, 1};
    outcome.stopped = true;
    outcome.summary = importSummary(true, outcome.counters);
    outcome.log = {"سطر «C9»: الاسم مطلوب"};
    const auto notices = s.finishImport(outcome);
    // The logged row adds no notice of its own; it is kept in log(), and the summary alone is
    // announced.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "أُوقف الاستيراد — تم استيراد 3 سجلات — فشل سطر واحد");
    EXPECT_TRUE(notices[0].error);
    // Three rows were saved, so the state lets go of the file and its name, and the same rows
    // can't be run again without choosing a file.
    EXPECT_TRUE(s.rows().empty());
    EXPECT_EQ(input.allRows().size(), 350u) << "the run's rows outlive the screen's preview";
    EXPECT_FALSE(s.fileName());
    EXPECT_EQ(s.statusText(), "");
    EXPECT_FALSE(s.canRunImport());
    EXPECT_EQ(s.emptyText(), "انتهى الاستيراد — راجع السجل أدناه");
    EXPECT_TRUE(s.chooseKind(ImportKind::items));
    EXPECT_EQ(s.log().size(), 1u) << "another kind keeps the log";
}

TEST(ExchangeState, ARefusedRunOrAFailedReadKeepsThePreview) {
    DataExchangeState s(ImportKind::items);
    s.finishFileRead("i.csv", {{"1", "صنف"}});
    // Only the change of state matters here, so the returned input is dropped.
    s.beginImport();
    ImportOutcome refused;
    refused.refused = true;
    refused.error = "لا تملك صلاحية تعديل المواد";
    const auto notices = s.finishImport(refused);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "لا تملك صلاحية تعديل المواد");
    EXPECT_EQ(s.rows().size(), 1u);

    // A second read starts while i.csv is still held; its failure must end the busy state without
    // touching the earlier rows or name.
    s.beginFileRead();
    const auto failed = s.failFileRead("الملف تالف أو ليس ملف إكسل (xlsx)");
    EXPECT_EQ(failed.text, "تعذّرت قراءة الملف: الملف تالف أو ليس ملف إكسل (xlsx)");
    EXPECT_TRUE(failed.error);
    EXPECT_FALSE(s.busy());
    EXPECT_EQ(s.rows().size(), 1u);
    EXPECT_EQ(*s.fileName(), "i.csv");

    // A run that saved nothing keeps the file chosen, whatever stopped it: every row refused (a branch the
    // file names not made yet), or an error before its first row. Once a row is saved, the file is forgotten.
    struct Case {
        const char* name;
        ImportCounters counters;
        std::optional<std::string> error;
        bool kept;
    };
    const Case cases[] = {{"every row refused", {0, 0, 2}, std::nullopt, true},
                          {"an error before the first row", {0, 0, 0}, std::string("حساب «أب حسابات الموظفين» غير مضبوط"), true},
                          {"one row saved", {1, 0, 1}, std::nullopt, false}};
    // Each case gets a fresh state, so a file kept by one can't make the next one pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataExchangeState run(ImportKind::customers);
        run.finishFileRead("e.csv", {{"C1", "عميل"}, {"C2", "عميل"}});
        run.beginImport();
        ImportOutcome outcome;
        outcome.counters = c.counters;
        outcome.error = c.error;
        outcome.summary = importSummary(false, c.counters);
        const auto told = run.finishImport(outcome);
        ASSERT_FALSE(told.empty());
        // An error, where there is one, is the last notice and takes the place of the summary;
        // otherwise the summary comes last.
        EXPECT_EQ(told.back().text, c.error.value_or(outcome.summary.text));
        EXPECT_EQ(run.fileName().has_value(), c.kept);
        // The file is kept or dropped whole: in the last case one saved row clears both, including
        // the one that was refused.
        EXPECT_EQ(run.rows().size(), c.kept ? 2u : 0u);
        EXPECT_EQ(run.canRunImport(), c.kept);
    }

    // The dialog offers only what the reader reads.
    EXPECT_EQ(kExchangeFilePatterns, "*.xlsx *.csv");

    // The second argument withdraws choosing a file and exporting, while the blank template stays
    // available.
    DataExchangeState withoutRight(ImportKind::items, false);
    EXPECT_FALSE(withoutRight.canChooseFile());
    EXPECT_FALSE(withoutRight.canExport());
    EXPECT_TRUE(withoutRight.canDownloadTemplate());
}

TEST(ExchangeState, TheOpeningWarehouseIsOneOfTheUsers) {
    DataExchangeState s(ImportKind::items);
    EXPECT_FALSE(s.openingWarehouse());
    // Setting the list picks its first warehouse, 3, as there was no choice before. An id outside
    // the list, such as 42, is then ignored, and a listed one, 5, travels with the run's input.
    s.setWarehouses({{3, "مخزن المواد التامة"}, {5, "الطريق"}});
    EXPECT_EQ(s.openingWarehouse(), 3);
    s.chooseOpeningWarehouse(42);
    EXPECT_EQ(s.openingWarehouse(), 3);
    s.chooseOpeningWarehouse(5);
    EXPECT_EQ(s.beginImport().openingWarehouseId, 5);
}

}  // namespace
}  // namespace tesvar
