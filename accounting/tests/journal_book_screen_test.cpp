#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "accounting/journals/journal_service.h"
#include "accounting/screens/journal_book_screen.h"
#include "accounting/tests/company_fixture.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"
#include "core/dates/dates.h"
#include "core/text/translation.h"
#include "ui/tests/ui_screens_test_util.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

bool waitFor(const std::function<bool()>& done) { return testing::waitUntil(done); }

class JournalBookScreenTest : public ::testing::Test {
protected:
    JournalBookScreenTest() {
        setFeedbackSoundOn(false);
        company.addStandardChart();
        today = todayIsoDate();
    }
    ~JournalBookScreenTest() override {
        // Reads still running on a worker finish before the company file goes away.
        WorkerPool::shared().waitIdle();
        setUiLanguage("ar");
    }

    void manualJournals(int n) {
        JournalService svc(&company.db(), company.context());
        company.db().transaction([&] {
            for (int i = 0; i < n; ++i) {
                JournalVoucher v = initJournalVoucher();
                v.doc_date = today;
                v.lines.push_back({.account_id = company.id("1311"), .debit = 10.0 + i});
                v.lines.push_back({.account_id = company.id("411"), .credit = 10.0 + i});
                svc.saveJournalVoucher(v, std::nullopt);
            }
        });
    }
    void generatedJournal() {
        company.db().execute(
            "INSERT INTO journals (doc_no, doc_date, source_type, is_auto, description) VALUES ('G-1', ?, 'sale', 1, '')", {today});
    }
    QList<QFrame*> cards(JournalBookScreen& screen) {
        return screen.listContent()->findChildren<QFrame*>("journalCard");
    }

    CompanyFile company;
    std::string today;
    std::vector<JournalEditorRequest> opened;
};

TEST_F(JournalBookScreenTest, ReadsOnAWorkerAndDrawsTheCardsWithTheirCount) {
    manualJournals(2);
    generatedJournal();
    JournalBookScreen screen(&company.db(), company.context(), [this](const JournalEditorRequest& r) { opened.push_back(r); });
    EXPECT_EQ(screen.state().fromDate, addDaysIso(today, -30));
    ASSERT_TRUE(waitFor([&] { return screen.cardCount() == 3 && screen.state().matchCount(); }));
    EXPECT_EQ(screen.countLabel()->text(), QStringLiteral("3 سند"));
    auto drawn = cards(screen);
    ASSERT_EQ(drawn.size(), 3);
    // Newest first: the generated journal came last; its edit and delete do nothing and say why.
    auto* edit = drawn[0]->findChild<QToolButton*>("journalEdit");
    auto* remove = drawn[0]->findChild<QToolButton*>("journalDelete");
    ASSERT_TRUE(edit && remove);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(edit->toolTip(), QStringLiteral("قيد مولّد آلياً من مستند — يُعدَّل المستند نفسه"));
    // A hand-made journal opens the editor tab.
    auto* editManual = drawn[1]->findChild<QToolButton*>("journalEdit");
    ASSERT_TRUE(editManual->isEnabled());
    editManual->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].sourceType, "manual");
    EXPECT_EQ(opened[0].tabKey.rfind("jrn-", 0), 0u);
}

// The editor saves in its own tab; coming back to the book shows the journal as it is now.
TEST_F(JournalBookScreenTest, ComingBackToTheTabShowsTheJournalsAsTheyAreNow) {
    manualJournals(2);
    JournalBookScreen screen(&company.db(), company.context(), {});
    screen.show();
    ASSERT_TRUE(waitFor([&] { return screen.cardCount() == 2; }));
    company.db().execute("UPDATE journals SET description = 'بعد التعديل' WHERE id = (SELECT MAX(id) FROM journals)");
    screen.hide();
    screen.show();
    auto shows = [&](const QString& text) {
        for (auto* card : cards(screen))
            for (auto* l : card->findChildren<QLabel*>())
                if (l->text() == text) return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("ملاحظة: بعد التعديل")); }));
    EXPECT_EQ(screen.cardCount(), 2);
}

TEST_F(JournalBookScreenTest, DeleteAsksFirstAndOnlyAConfirmedDeleteRemovesTheJournal) {
    manualJournals(1);
    JournalBookScreen screen(&company.db(), company.context(), {});
    ASSERT_TRUE(waitFor([&] { return screen.cardCount() == 1; }));
    auto answer = [](bool confirm, QString* asked) {
        QTimer::singleShot(50, [confirm, asked] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                for (auto* l : dialog->findChildren<QLabel*>()) *asked += l->text();
                confirm ? dialog->accept() : dialog->reject();
            }
        });
    };
    QString asked;
    answer(false, &asked);
    cards(screen)[0]->findChild<QToolButton*>("journalDelete")->click();
    EXPECT_TRUE(asked.contains(QStringLiteral("حذف قيد اليومية رقم 1؟")));
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM journals"), 1);
    answer(true, &asked);
    cards(screen)[0]->findChild<QToolButton*>("journalDelete")->click();
    ASSERT_TRUE(waitFor([&] { return queryInt(company.db(), "SELECT COUNT(*) FROM journals") == 0; }));
    ASSERT_TRUE(waitFor([&] { return screen.cardCount() == 0 && !screen.state().firstLoading(); }));
}

TEST_F(JournalBookScreenTest, ScrollingToTheEndLoadsTheNextFifty) {
    manualJournals(120);
    JournalBookScreen screen(&company.db(), company.context(), {});
    screen.resize(900, 600);
    screen.show();
    ASSERT_TRUE(waitFor([&] { return screen.cardCount() >= 50; }));
    EXPECT_EQ(screen.cardCount(), 50);
    auto* scroll = screen.findChild<QScrollArea*>();
    auto* bar = scroll->verticalScrollBar();
    // The user scrolls to the end of what is shown; each time one more page is read.
    auto scrollToEndUntil = [&](int cards) {
        return waitFor([&] {
            bar->setValue(bar->maximum());
            return screen.cardCount() >= cards;
        });
    };
    ASSERT_TRUE(scrollToEndUntil(100));
    EXPECT_EQ(screen.cardCount(), 100);
    ASSERT_TRUE(scrollToEndUntil(120));
    EXPECT_EQ(screen.cardCount(), 120);
    EXPECT_FALSE(screen.state().hasMore());
}

TEST_F(JournalBookScreenTest, EmptyPeriodAndEnglishTexts) {
    setUiLanguage("en");
    manualJournals(1);
    JournalBookScreen screen(&company.db(), company.context(), {});
    ASSERT_TRUE(waitFor([&] { return screen.cardCount() == 1; }));
    const auto labels = cards(screen)[0]->findChildren<QLabel*>();
    std::vector<QString> texts;
    for (auto* l : labels) texts.push_back(l->text());
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("Entry type: Journal entry")), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("Total")), texts.end());
    EXPECT_EQ(screen.searchField()->placeholderText(), QStringLiteral("Entry no., statement or account"));
    screen.searchField()->setText(QStringLiteral("nothing"));
    screen.state().setSearchText("nothing");
    ASSERT_TRUE(waitFor([&] { return screen.cardCount() == 0 && !screen.state().firstLoading(); }));
    EXPECT_EQ(screen.state().emptyText(), "لا سندَ يطابق البحث في هذه الفترة");
}

}  // namespace
}  // namespace tesvar
