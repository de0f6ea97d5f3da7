// The ministry mapping screen over a real company file and the fake ministry: what it shows by right, its
// cells, silent matching on load, choosing and removing, match all with its undo, and the chart download.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "access/settings/settings_screen_state.h"
#include "core/errors/errors.h"
#include "tourism/screens/account_mapping_screen.h"
#include "tourism/tests/mapping_fixture.h"
#include "ui/widgets/toolbars.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::MappingCompany;
using testing::NtmpCompany;

// The state asks for rights through a lambda that holds this, so changing rights also affects a
// state already made. The company must therefore outlive its screens, which is why each test
// declares it first. The base class is built before golden, which needs its db.
struct ScreenCompany : NtmpCompany {
    MappingCompany golden{true, db};
    std::set<std::string> rights{"ntmp.manage", "ntmp.send"};
    std::shared_ptr<AccountMappingState> state() {
        return std::make_shared<AccountMappingState>(
            db, settings, [this](std::string_view key) { return rights.count(std::string(key)) != 0; }, options());
    }
};

// Loading and writing finish while the event loop runs, so tests must wait here before they read
// the state or the labels; the limit is 30 seconds.
void waitFor(AccountMappingScreen& screen) { QTRY_VERIFY_WITH_TIMEOUT(!screen.working(), 30000); }

// The marker tells a missing label from an empty one. A widget of that name which is not a QLabel
// also counts as missing.
QString labelText(QWidget& w, const QString& name) {
    auto* l = w.findChild<QLabel*>(name);
    return l ? l->text() : QStringLiteral("<none>");
}

TEST(MappingScreen, OpensWithSilentMatchingAndShowsOwnInheritedAndMissingNumbers) {
    ScreenCompany c;
    // Read before the screen exists, because building it already starts the load that writes the
    // silent matches.
    const auto before = c.golden.mapping();
    AccountMappingScreen screen(c.state(), nullptr, true);
    // The event loop has not run since the constructor, so the load cannot have been completed yet
    // and the waiting view must be there.
    EXPECT_TRUE(screen.state().loading);
    EXPECT_NE(screen.findChild<QWidget*>(QStringLiteral("loadingView")), nullptr);
    waitFor(screen);
    AccountMappingState& s = screen.state();
    EXPECT_FALSE(s.loading);
    EXPECT_GT(s.data().autoMatched, 0);
    EXPECT_NE(c.golden.mapping(), before);
    EXPECT_EQ(c.golden.mapping().at("1101"), before.at("1101"));  // the hand choice stays
    // No journal lines: every account of the chart shows, with the hint to match in advance.
    EXPECT_TRUE(s.allChartAccounts);
    EXPECT_EQ(s.remainingCell().text, "لا قيود بعد — طابِق الدليل مسبقاً");
    EXPECT_EQ(labelText(screen, "remaining"), QString::fromUtf8("لا قيود بعد — طابِق الدليل مسبقاً"));

    // Searches all accounts, not the visible rows, so it also finds those the filter hides. A
    // missing code throws with its name instead of giving an empty row.
    auto row = [&](const std::string& code) {
        for (const auto& r : s.data().allAccounts)
            if (r.code == code) return r;
        throw std::runtime_error("no row " + code);
    };
    // Three cases follow: 51 has its own number, 5102 has none and takes 5101 from its parent 51,
    // and 6 finds none on the way up.
    EXPECT_EQ(s.numberCell(row("51")).text, "5101");
    EXPECT_EQ(s.numberCell(row("51")).tone, MappingTone::green);
    const MappingCell inherited = s.numberCell(row("5102"));
    EXPECT_EQ(inherited.text, "5101 (من الأب)");
    EXPECT_EQ(inherited.tone, MappingTone::grey);
    EXPECT_EQ(s.numberCell(row("5102"), true).text, "5101 (from the parent)");
    EXPECT_EQ(s.numberCell(row("6")).text, "—");
    EXPECT_EQ(s.numberCell(row("6")).tone, MappingTone::red);
    EXPECT_EQ(s.ministryNameCell(row("5102")).text, "رواتب قسم الغرف");
    EXPECT_EQ(s.ministryNameCell(row("6")).text, "—");

    // «غير المطابقة فقط» hides inherited rows too; the closing account stays.
    std::vector<std::string> visible;
    // The filter is on from the start. 5102 counts as matched through its parent and is hidden,
    // while 6 has no number at all and stays.
    for (const auto& r : s.visibleRows()) visible.push_back(r.code);
    EXPECT_EQ(std::count(visible.begin(), visible.end(), "5102"), 0);
    EXPECT_EQ(std::count(visible.begin(), visible.end(), "6"), 1);
    s.search = "ملخص";
    EXPECT_EQ(s.visibleRows().size(), 1u);
    s.search = "zzz";
    EXPECT_EQ(s.emptyText(), std::optional<std::string>("لا حسابات مطابقة لهذا البحث"));
    s.search.clear();
    // The covered count is read from the data because silent matching decides it; the total of 30
    // is fixed by the fixture.
    EXPECT_EQ(s.coverageCell().text, "مطابَق " + std::to_string(s.data().coverage.covered) + " من 30");
}

TEST(MappingScreen, ChoosingAndRemovingWriteAtOnceAndRedrawTheRow) {
    ScreenCompany c;
    AccountMappingScreen screen(c.state(), nullptr, true);
    waitFor(screen);
    // Both accounts used here start with a number, their own or inherited, so the filter would
    // hide their rows and the labels checked below.
    screen.state().unmappedOnly = false;
    // Copied out of the list, so the row stays usable when the screen loads its data again.
    const MappingAccountRow parent = *std::find_if(screen.state().data().allAccounts.begin(),
                                                   screen.state().data().allAccounts.end(),
                                                   [](const auto& r) { return r.code == "51"; });
    const std::int64_t leaf = c.golden.idOf.at("5102");
    screen.removeMapping(parent);  // no question asked
    waitFor(screen);
    EXPECT_EQ(c.golden.mapping().count("51"), 0u);
    // Only 51 was changed, yet the row of 5102 must be redrawn too, as it has lost the number it
    // inherited.
    EXPECT_EQ(labelText(screen, QStringLiteral("number-%1").arg(leaf)), QString::fromUtf8("—"));

    // Stands in for the number dialog; an empty optional means the user closed it without
    // choosing.
    screen.pickNumber = [](const MappingAccountRow&) { return std::optional<Row>{}; };
    const MappingAccountRow leafRow = *std::find_if(screen.state().data().allAccounts.begin(),
                                                    screen.state().data().allAccounts.end(),
                                                    [](const auto& r) { return r.code == "5102"; });
    screen.chooseMapping(leafRow);  // dismissed: nothing happens
    EXPECT_FALSE(screen.working());
    // The search covers names as well as numbers: a word finds one row, the digits 51 find two,
    // and empty text returns the whole chart.
    const auto items = screen.state().pickerItems("supplies");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text("account_number"), "5102");
    EXPECT_EQ(screen.state().pickerItems("51").size(), 2u);
    EXPECT_EQ(screen.state().pickerItems("").size(), 30u);  // every active row, in number order
    screen.pickNumber = [items](const MappingAccountRow&) { return std::optional<Row>(items[0]); };
    screen.chooseMapping(leafRow);
    waitFor(screen);
    // The key is the company's account code and the pair holds the ministry's number, which
    // happens to be the same 5102. The word manual marks a choice made by hand.
    EXPECT_EQ(c.golden.mapping().at("5102"), (std::pair<std::string, std::string>{"5102", "manual"}));
    EXPECT_EQ(labelText(screen, QStringLiteral("number-%1").arg(leaf)), QStringLiteral("5102"));
    EXPECT_NE(screen.findChild<QPushButton*>(QStringLiteral("remove-%1").arg(leaf)), nullptr);
}

TEST(MappingScreen, MatchAllShowsItsResultAndUndoPutsEverythingBack) {
    ScreenCompany c;
    AccountMappingScreen screen(c.state(), nullptr, true);
    waitFor(screen);
    // Taken after the load, unlike in the first test: the undo must return to the state after
    // silent matching, not to the one before it.
    const auto before = c.golden.mapping();
    std::optional<MappingProposal> shown;
    screen.askAfterMatch = [&](const MappingProposal& p) {
        shown = p;
        // The screen's coverage and the dialog's line come from one count.
        EXPECT_EQ(screen.state().data().coverage, p.coverageAfter);
        // True asks for the undo, so the mapping and the coverage must afterwards be back at their
        // earlier values.
        return true;
    };
    screen.matchAllAccounts();
    // Checked before the event loop runs again: busy has to be set by the call itself, not by the
    // work it starts.
    EXPECT_TRUE(screen.state().busy);
    waitFor(screen);
    // An assertion that stops the test, because shown is dereferenced from here on.
    ASSERT_TRUE(shown);
    EXPECT_FALSE(screen.state().busy);
    EXPECT_EQ(c.golden.mapping(), before);
    EXPECT_EQ(screen.state().data().coverage, shown->coverageBefore);

    // The callback took the place of the screen's own question, so the dialog is built here from
    // the same proposal to check its texts and its undo button.
    MatchAllResultDialog dialog(*shown);
    EXPECT_EQ(labelText(dialog, "headline"), QString::fromUtf8(matchHeadline(*shown).c_str()));
    // A change with an empty new number means the account now follows its parent. With 5 changes
    // of which 3 carry a number, the text must say 5, 3 and 2.
    const auto k = std::count_if(shown->changes.begin(), shown->changes.end(), [](auto& ch) { return !ch.newNumber.empty(); });
    EXPECT_EQ(matchSummaryText(*shown), "تغيّر " + std::to_string(shown->changes.size()) + " حساباً: " + std::to_string(k) +
                                            " بمقابلٍ بعينه، و" + std::to_string(shown->changes.size() - k) +
                                            " صار يتبع أباه. وما اخترته بيدك لم يُمسّ.");
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("undo")), Qt::LeftButton);
    EXPECT_TRUE(dialog.undoChosen());
}

TEST(MappingScreen, WithoutTheSetUpRightNothingIsOfferedOrWritten) {
    ScreenCompany c;
    // Set before the screen is built, since the load at opening already depends on the right.
    c.rights = {"ntmp.send"};
    const auto before = c.golden.mapping();
    AccountMappingScreen screen(c.state(), nullptr, true);
    waitFor(screen);
    EXPECT_EQ(c.golden.mapping(), before);  // no silent matching
    EXPECT_EQ(screen.findChild<QWidget*>(QStringLiteral("downloadChart")), nullptr);
    EXPECT_EQ(screen.findChild<QWidget*>(QStringLiteral("matchAll")), nullptr);
    EXPECT_EQ(screen.findChild<QWidget*>(QStringLiteral("autoUpload")), nullptr);
    EXPECT_TRUE(screen.findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^choose-"))).isEmpty());
    auto* send = screen.findChild<QWidget*>(QStringLiteral("send"));
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(send->isEnabled());  // sending needs ntmp.send only
    // Hiding the buttons is not enough: the state itself must refuse the calls, and before it has
    // written anything.
    EXPECT_THROW(screen.state().matchAll(), BusinessRuleError);
    EXPECT_THROW(screen.state().chooseMapping(1, "1101"), BusinessRuleError);
    EXPECT_EQ(c.golden.mapping(), before);
}

TEST(MappingScreen, WithoutAChartTheMatchIsOffAndTheDownloadFillsIt) {
    ScreenCompany c;
    // An empty chart leaves silent matching nothing to choose from, so the mapping must stay as it
    // was after the load.
    c.db->execute("DELETE FROM ntmp_accounts");
    c.card(0, "F-1", "S3cr3t");
    // Replaces the fake's default chart of one account, so the two rows counted at the end can
    // only come from this download.
    c.ministry.setChartBody(R"([{"accountNumber":"1101","accountNameEn":"Cash on hand","normalBalance":"DEBIT"},
                                {"accountNumber":"5101","accountNameEn":"Rooms salaries","normalBalance":"DEBIT"}])");
    const auto before = c.golden.mapping();
    AccountMappingScreen screen(c.state(), nullptr, true);
    waitFor(screen);
    EXPECT_EQ(c.golden.mapping(), before);
    // The view exists but is no QLabel, so the helper reports it as missing; the next lookup uses
    // its real type.
    EXPECT_EQ(labelText(screen, "emptyView"), QStringLiteral("<none>"));
    auto* empty = screen.findChild<EmptyStateView*>(QStringLiteral("emptyView"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->textLabel()->text(), QString::fromUtf8("نزّل دليل حسابات الوزارة أولاً — وبعده تعمل المطابقة بلا إنترنت"));
    auto* match = screen.findChild<QWidget*>(QStringLiteral("matchAll"));
    ASSERT_NE(match, nullptr);
    EXPECT_FALSE(match->isEnabled());

    // Set up before the download starts, so that the signal cannot be missed.
    QSignalSpy loaded(&screen, &AccountMappingScreen::loaded);
    screen.downloadChartAction();
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() >= 1, 30000);
    waitFor(screen);
    EXPECT_EQ(screen.state().data().chart.size(), 2u);
    // Looked up again instead of using match, so the check does not depend on the old button
    // surviving the redraw.
    EXPECT_TRUE(screen.findChild<QWidget*>(QStringLiteral("matchAll"))->isEnabled());
}

TEST(MinistrySwitches, OnlyTheSetUpRightWritesThem) {
    ScreenCompany c;
    SettingsStore store(c.db);
    // Reads the settings table directly instead of asking the store, so it shows what was really
    // written.
    auto stored = [&](const std::string& key) {
        return queryScalar(*c.db, "SELECT v FROM settings WHERE k = ?", {key}).value_or(Value()).toText();
    };
    const std::string autoBefore = stored("ntmp.auto");
    c.rights = {"ntmp.send"};
    auto s = c.state();
    EXPECT_THROW(s->saveAutoUpload(store, false), BusinessRuleError);
    EXPECT_EQ(stored("ntmp.auto"), autoBefore);
    // Grants everything except ntmp.manage, so a refusal below can only come from that one right.
    // This is the second way to the same settings, through the general settings screen.
    auto may = [](std::string_view key) { return key != "ntmp.manage"; };
    for (const char* key : {"ntmp.auto", "ntmp.enabled", "ntmp.base_url"})
        EXPECT_THROW(saveSettingsScreenChanges(store, {{key, "0"}}, {}, may), BusinessRuleError) << key;
    c.rights = {"ntmp.manage"};
    // A new state with ntmp.manage alone is enough to write, without the right to send; false is
    // stored as the text 0.
    c.state()->saveAutoUpload(store, false);
    EXPECT_EQ(stored("ntmp.auto"), "0");
}

}  // namespace
}  // namespace tesvar
