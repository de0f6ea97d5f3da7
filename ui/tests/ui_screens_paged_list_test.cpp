// The paged list controller against a fake loader whose reads complete when the test says so, so overlaps
// (a reset during a read, a reload during a load) can be played out in any order.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "core/errors/errors.h"
#include "ui/widgets/state/paged_list_controller.h"

namespace tesvar {
namespace {

struct Item {
    int id;
};

// Holds every read until the test answers it from `data` (or fails it).
struct FakeLoader {
    // Read at the moment of the answer, not of the request, so a test can change the table between
    // the two.
    std::vector<int> data;
    struct Pending {
        PageRequest request;
        std::function<void(PageOutcome<Item>)> done;
    };
    std::deque<Pending> pending;
    // Keeps requests after they are answered, unlike `pending`, so tests can check what was asked.
    std::vector<PageRequest> asked;

    // The returned function holds this object's address, so the fake must stay in place as long as
    // a controller may ask it; tests declare it before the controller.
    PagedListController<Item, int>::Loader loader() {
        return [this](PageRequest r, std::function<void(PageOutcome<Item>)> done) {
            asked.push_back(r);
            pending.push_back({r, std::move(done)});
        };
    }
    PageOutcome<Item> rowsFor(PageRequest r) const {
        PageOutcome<Item> out;
        // Stops at the end of the data: with 250 rows, offset 200 and limit 101 give 50 rows, and
        // an offset past the end gives none.
        for (std::size_t i = r.offset; i < data.size() && i < r.offset + r.limit; ++i) out.rows.push_back({data[i]});
        return out;
    }
    // Answers the oldest (or the given) pending read.
    void answer(std::size_t which = 0) {
        // Taken out of the queue before the callback runs, because a callback that asks for
        // another read would change the queue while it is in use. Later reads move down one index.
        auto p = std::move(pending[which]);
        pending.erase(pending.begin() + static_cast<long>(which));
        p.done(rowsFor(p.request));
    }
    void fail(const std::string& message, std::size_t which = 0) {
        auto p = std::move(pending[which]);
        pending.erase(pending.begin() + static_cast<long>(which));
        p.done(PageOutcome<Item>{{}, std::make_exception_ptr(DbException(message))});
    }
};

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

std::vector<int> ids(const std::vector<Item>& rows) {
    std::vector<int> v;
    for (const auto& r : rows) v.push_back(r.id);
    return v;
}

class PagedList : public ::testing::Test {
protected:
    void SetUp() override {
        // The log target is one global function. The version set here points into this fixture, so
        // TearDown has to put the old one back before the fixture is destroyed.
        previousLog_ = pagedListDebugLog();
        pagedListDebugLog() = [this](const std::string& line) { log.push_back(line); };
    }
    void TearDown() override { pagedListDebugLog() = previousLog_; }

    // The controller asks for one row more than the page size, so 100 becomes 101. The id is the
    // key by which repeated rows are recognised, and `notified` counts the controller's change
    // signals.
    std::unique_ptr<PagedListController<Item, int>> make(std::size_t pageSize = 100) {
        return std::make_unique<PagedListController<Item, int>>(fake.loader(), [this] { ++notified; }, pageSize,
                                                                [](const Item& i) { return i.id; });
    }

    FakeLoader fake;
    int notified = 0;
    std::vector<std::string> log;

private:
    std::function<void(const std::string&)> previousLog_;
};

TEST_F(PagedList, StartsInFirstLoadingSoTheTableShowsPlaceholders) {
    auto list = make();
    EXPECT_TRUE(list->firstLoading());
    EXPECT_FALSE(list->hasMore());
    list->loadNextPage();  // ignored until the first page is there
    EXPECT_TRUE(fake.asked.empty());
}

TEST_F(PagedList, ReadsPagesWithAProbeRowUntilTheEnd) {
    fake.data = range(0, 250);
    auto list = make();
    // Starts as a real exception, so the later null check proves that the callback ran and
    // reported success.
    std::exception_ptr error = std::make_exception_ptr(std::runtime_error("not called"));
    list->setPagedListQuery("all", [&](std::exception_ptr e) { error = e; });
    fake.answer();
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(list->rows().size(), 100u);
    EXPECT_TRUE(list->hasMore());
    list->loadNextPage();
    list->loadNextPage();  // repeated near-end calls while a page is read are ignored
    ASSERT_EQ(fake.pending.size(), 1u);
    EXPECT_TRUE(list->loading());
    fake.answer();
    list->loadNextPage();
    fake.answer();
    list->loadNextPage();  // the end: nothing more is asked
    // The offset grows by the 100 rows kept, not by the 101 read. The first answer holds 101 rows,
    // which proves there is more; the last holds 50, fewer than asked, which marks the end.
    EXPECT_EQ(fake.asked, (std::vector<PageRequest>{{0, 101}, {100, 101}, {200, 101}}));
    EXPECT_FALSE(list->hasMore());
    EXPECT_EQ(ids(list->rows()), range(0, 250));
    EXPECT_FALSE(list->loading());
}

TEST_F(PagedList, EdgeSizesOfTheFirstPage) {
    struct Case {
        int rows;
        bool hasMore;
    };
    // 100 rows fill a page, but the 101st is missing from the answer, so there is no second page.
    // With 101 rows it is there, turns hasMore on and is held back from rows().
    for (const Case c : {Case{0, false}, Case{1, false}, Case{100, false}, Case{101, true}}) {
        FakeLoader f;
        f.data = range(0, c.rows);
        PagedListController<Item, int> list(f.loader(), {}, 100, [](const Item& i) { return i.id; });
        list.setPagedListQuery("q");
        f.answer();
        EXPECT_EQ(list.hasMore(), c.hasMore) << c.rows;
        EXPECT_EQ(list.rows().size(), std::min<std::size_t>(static_cast<std::size_t>(c.rows), 100)) << c.rows;
        EXPECT_FALSE(list.firstLoading()) << c.rows;
        list.loadNextPage();
        EXPECT_EQ(f.asked.size(), c.hasMore ? 2u : 1u) << "exactly a page (the probe row missing) asks no more: " << c.rows;
    }
}

TEST_F(PagedList, ARowThatMovedIntoTheNextPageIsShownOnce) {
    fake.data = range(1, 151);
    auto list = make();
    list->setPagedListQuery("q");
    fake.answer();
    // Row 100 now sits at offset 100, so the second page brings 100 to 150. Key 100 is already
    // shown and is skipped, which leaves 50 new rows and a total of 150. Row 1000 lies above the
    // offset being read and does not appear.
    fake.data.insert(fake.data.begin(), 1000);  // a new row at the top shifts everything by one
    list->loadNextPage();
    fake.answer();
    const auto shown = ids(list->rows());
    EXPECT_EQ(shown.size(), 150u);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 100), 1);
    EXPECT_EQ(shown.back(), 150);
}

TEST_F(PagedList, ARepeatedKeyWithinOnePageIsTakenOnce) {
    fake.data = range(0, 101);
    auto list = make();
    list->setPagedListQuery("q");
    fake.answer();
    fake.data = range(0, 100);
    // The second page starts at offset 100 and holds 500, 500 and 501. The repeated key counts
    // once, so 100 rows become 102.
    fake.data.insert(fake.data.end(), {500, 500, 501});
    list->loadNextPage();
    fake.answer();
    EXPECT_EQ(ids(list->rows()).size(), 102u);
}

TEST_F(PagedList, TheSameKeyRefreshesEverythingShownInOneRead) {
    fake.data = range(0, 230);
    auto list = make();
    list->setPagedListQuery("q");
    fake.answer();
    list->loadNextPage();
    fake.answer();
    list->loadNextPage();
    fake.answer();
    ASSERT_EQ(list->rows().size(), 230u);
    fake.data[0] = 7000;  // an edit changed the first row
    fake.data.push_back(7001);
    fake.asked.clear();
    const unsigned before = list->generation();
    const int notifiedBefore = notified;
    list->setPagedListQuery("q");
    EXPECT_FALSE(list->firstLoading()) << "a refresh keeps the rows on screen";
    EXPECT_EQ(notified, notifiedBefore) << "nothing to show until the read is back";
    // One read covers the 230 rows shown plus the probe. The table now has 231 rows, so 7001 comes
    // back as the probe: it is not shown, but it turns hasMore on.
    ASSERT_EQ(fake.asked, (std::vector<PageRequest>{{0, 231}}));
    fake.answer();
    EXPECT_EQ(list->generation(), before + 1);
    EXPECT_EQ(list->rows().size(), 230u);
    EXPECT_EQ(list->rows()[0].id, 7000);
    EXPECT_TRUE(list->hasMore()) << "the probe row came back";
}

TEST_F(PagedList, RefreshOfFewerRowsThanAPageAsksAPage) {
    fake.data = range(0, 30);
    auto list = make();
    list->setPagedListQuery("q");
    fake.answer();
    list->setPagedListQuery("q");
    // The limit is the larger of the shown rows and the page size, plus the probe, so 30 shown
    // rows still ask for 101.
    EXPECT_EQ(fake.asked.back(), (PageRequest{0, 101}));
}

TEST_F(PagedList, TheSameKeyWhileEmptyLoadsTheFirstPageAgain) {
    auto list = make();
    list->setPagedListQuery("q");
    fake.answer();  // no rows
    EXPECT_TRUE(list->rows().empty());
    // With no rows on screen there is nothing to keep, so the same key counts as a first load,
    // placeholders included.
    list->setPagedListQuery("q");
    EXPECT_TRUE(list->firstLoading());
    EXPECT_EQ(fake.asked.size(), 2u);
}

TEST_F(PagedList, AFailedFirstPageKeepsTheRowsAndReachesTheCaller) {
    fake.data = range(0, 10);
    auto list = make();
    list->setPagedListQuery("a");
    fake.answer();
    std::exception_ptr error;
    // A different key starts a first load, yet the old rows stay until an answer replaces them, so
    // the failure leaves the ten rows of "a" in place.
    list->setPagedListQuery("b", [&](std::exception_ptr e) { error = e; });
    EXPECT_TRUE(list->firstLoading());
    fake.fail("تعذّر الاتصال");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(pagedListErrorText(error).find("تعذّر الاتصال") != std::string::npos, true);
    EXPECT_FALSE(list->firstLoading());
    EXPECT_EQ(list->rows().size(), 10u);
}

TEST_F(PagedList, AFailedRefreshLeavesTheRowsAsTheyWere) {
    fake.data = range(0, 10);
    auto list = make();
    list->setPagedListQuery("a");
    fake.answer();
    std::exception_ptr error;
    list->setPagedListQuery("a", [&](std::exception_ptr e) { error = e; });
    fake.fail("x");
    EXPECT_NE(error, nullptr);
    EXPECT_EQ(list->rows().size(), 10u);
}

TEST_F(PagedList, AFailedNextPageIsLoggedAndStopsPagingUntilAReset) {
    fake.data = range(0, 300);
    auto list = make();
    list->setPagedListQuery("a");
    fake.answer();
    list->loadNextPage();
    // loadNextPage takes no callback, so the log and failed() are how this error gets out. The
    // rfind from position 0 checks that the log line begins with the prefix.
    fake.fail("انقطع الاتصال");
    EXPECT_TRUE(list->failed());
    EXPECT_FALSE(list->loading());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("تعذّرت الصفحةُ التالية: ", 0), 0u);
    EXPECT_NE(log[0].find("انقطع الاتصال"), std::string::npos);
    EXPECT_EQ(list->rows().size(), 100u);
    list->loadNextPage();
    EXPECT_TRUE(fake.pending.empty()) << "no further page after a failure";
    list->setPagedListQuery("a");  // a refresh clears the failure
    EXPECT_FALSE(list->failed());
    fake.answer();
    list->loadNextPage();
    EXPECT_EQ(fake.pending.size(), 1u);
}

TEST_F(PagedList, ANewFilterDuringANextPageDropsThatPage) {
    fake.data = range(0, 300);
    auto list = make();
    list->setPagedListQuery("old");
    fake.answer();
    list->loadNextPage();                 // pending[0]: the old filter's second page
    fake.data = range(1000, 1005);
    list->setPagedListQuery("new");       // pending[1]: the new filter's first page
    // loading() speaks of a next page alone, and the new query has given that one up; the first
    // page now in flight does not count here.
    EXPECT_FALSE(list->loading());
    fake.answer(1);
    EXPECT_EQ(ids(list->rows()), range(1000, 1005));
    fake.data = range(0, 300);
    fake.answer(0);                       // the old page arrives late
    EXPECT_EQ(ids(list->rows()), range(1000, 1005));
    EXPECT_FALSE(list->loading());
    // And its failure would be dropped silently too.
    list->setPagedListQuery("x");
    EXPECT_TRUE(log.empty());
}

TEST_F(PagedList, AReloadDuringAFirstLoadLetsTheLaterRequestOwnTheRows) {
    auto list = make();
    int doneCalls = 0;
    fake.data = range(0, 5);
    list->setPagedListQuery("a", [&](std::exception_ptr) { ++doneCalls; });
    fake.data = range(50, 52);
    list->setPagedListQuery("b", [&](std::exception_ptr) { ++doneCalls; });
    // Both requests are the same, offset 0 and limit 101, so the rows differ solely through the
    // data in place at each answer.
    fake.answer(1);  // the later one finishes first
    EXPECT_EQ(ids(list->rows()), range(50, 52));
    const int notifiedBefore = notified;
    fake.data = range(0, 5);
    fake.answer(0);  // the earlier one finishes last: dropped
    EXPECT_EQ(ids(list->rows()), range(50, 52));
    EXPECT_EQ(notified, notifiedBefore);
    EXPECT_EQ(doneCalls, 2) << "each caller still learns that its read is done";
    EXPECT_EQ(list->generation(), 2u);
}

TEST_F(PagedList, ACompletionAfterTheControllerIsGoneIsIgnored) {
    auto list = make();
    list->setPagedListQuery("a");
    // The fake still holds the callback of the destroyed controller, so the answer below arrives
    // after its owner is gone.
    list.reset();
    fake.data = range(0, 3);
    fake.answer();  // must not touch the destroyed controller
    SUCCEED();
}

}  // namespace
}  // namespace tesvar
