/*
 * Works the journal book screen as a user would and checks the cards it draws, its buttons,
 * paging, search, texts and layout. The fixture writes journals to a company file, some through
 * JournalService and one by a plain insert, and a test then builds the screen on that file. The
 * screen reads on a worker, so tests wait with waitFor for the cards to arrive before looking at
 * them. Language is shared by the whole process and is put back after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "accounting/journals/journal_service.h"
#include "accounting/posting/posting_engine.h"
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

// Tells whether the condition came true, so callers assert it before they touch the cards.
bool waitFor(const std::function<bool()>& done) { return testing::waitUntil(done); }

class JournalBookScreenTest : public ::testing::Test {
protected:
    // The date is taken once, so the journals and the expected period start from the same day.
    JournalBookScreenTest() {
        setFeedbackSoundOn(false);
        company.addStandardChart();
        today = todayIsoDate();
    }
    ~JournalBookScreenTest() override {
        // Reads still running on a worker finish before the company file goes away.
        WorkerPool::shared().waitIdle();
        // A test that switched to English would otherwise pass that language on to the next one.
        setUiLanguage("ar");
    }

    // Saves n balanced journals in one transaction, debiting 1311 and crediting 411. Amounts run
    // 10, 11, 12 and so on, and the date is today, which lies in the period the screen opens with.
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
    // Inserted directly, with is_auto set and no lines; that is enough for the screen to draw a
    // card and lock its buttons.
    void generatedJournal() {
        company.db().execute(
            "INSERT INTO journals (doc_no, doc_date, source_type, is_auto, description) VALUES ('G-1', ?, 'sale', 1, '')", {today});
    }
    // Looks the frames up by object name on each call, so a test gets the cards drawn now and not
    // pointers kept from an earlier read.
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
    // Waits for the cards and for the match count, since the label checked next shows the count.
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
    // rfind with position 0 returns 0 only when the key starts with this prefix.
    EXPECT_EQ(opened[0].tabKey.rfind("jrn-", 0), 0u);
}

// The editor saves in its own tab; coming back to the book shows the journal as it is now.
TEST_F(JournalBookScreenTest, ComingBackToTheTabShowsTheJournalsAsTheyAreNow) {
    manualJournals(2);
    JournalBookScreen screen(&company.db(), company.context(), {});
    screen.show();
    ASSERT_TRUE(waitFor([&] { return screen.cardCount() == 2; }));
    // Written straight to the database, so the screen is not told of the change and must read
    // again to see it.
    company.db().execute("UPDATE journals SET description = 'بعد التعديل' WHERE id = (SELECT MAX(id) FROM journals)");
    // Hiding and showing stands for leaving the tab and coming back to it.
    screen.hide();
    screen.show();
    auto shows = [&](const QString& text) {
        for (auto* card : cards(screen))
            for (auto* l : card->findChildren<QLabel*>())
                if (l->text() == text) return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("ملاحظة: بعد التعديل")); }));
    // The second read replaces the cards; adding to them would give 4.
    EXPECT_EQ(screen.cardCount(), 2);
}

TEST_F(JournalBookScreenTest, DeleteAsksFirstAndOnlyAConfirmedDeleteRemovesTheJournal) {
    manualJournals(1);
    JournalBookScreen screen(&company.db(), company.context(), {});
    ASSERT_TRUE(waitFor([&] { return screen.cardCount() == 1; }));
    // Must be called before the click: the dialog is modal and holds the click until it is closed,
    // so the answer has to come from a timer that fires while it is open. The label texts are
    // gathered in asked, which must live until then.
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
    // After a refusal the journal is still there.
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM journals"), 1);
    answer(true, &asked);
    cards(screen)[0]->findChild<QToolButton*>("journalDelete")->click();
    ASSERT_TRUE(waitFor([&] { return queryInt(company.db(), "SELECT COUNT(*) FROM journals") == 0; }));
    // The delete reaches the database first and the list is read again after it. An empty list
    // alone could also be one that is still loading.
    ASSERT_TRUE(waitFor([&] { return screen.cardCount() == 0 && !screen.state().firstLoading(); }));
}

TEST_F(JournalBookScreenTest, ScrollingToTheEndLoadsTheNextFifty) {
    manualJournals(120);
    JournalBookScreen screen(&company.db(), company.context(), {});
    // Too low for fifty cards, so the bar has something to scroll.
    screen.resize(900, 600);
    screen.show();
    ASSERT_TRUE(waitFor([&] { return screen.cardCount() >= 50; }));
    // The first page stops at 50; more is read only when the end is reached.
    EXPECT_EQ(screen.cardCount(), 50);
    auto* scroll = screen.findChild<QScrollArea*>();
    auto* bar = scroll->verticalScrollBar();
    // The user scrolls to the end of what is shown; each time one more page is read.
    auto scrollToEndUntil = [&](int cards) {
        // The bar is moved to its end on each try, because its maximum grows when new cards are
        // laid out.
        return waitFor([&] {
            bar->setValue(bar->maximum());
            return screen.cardCount() >= cards;
        });
    };
    ASSERT_TRUE(scrollToEndUntil(100));
    EXPECT_EQ(screen.cardCount(), 100);
    ASSERT_TRUE(scrollToEndUntil(120));
    EXPECT_EQ(screen.cardCount(), 120);
    // The pages hold 50, 50 and 20 journals, and after the last there is nothing more to read.
    EXPECT_FALSE(screen.state().hasMore());
}

TEST_F(JournalBookScreenTest, EmptyPeriodAndEnglishTexts) {
    // Set before the screen is built, so its texts are made in English.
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
    // The state gives the Arabic text even while the interface is in English.
    EXPECT_EQ(screen.state().emptyText(), "لا سندَ يطابق البحث في هذه الفترة");
}

// A purchase posted on the company file shows each line's own text in the note column, and every cell starts at
// the interface's reading start under its heading, in Arabic and in English.
TEST_F(JournalBookScreenTest, APurchaseShowsItsLinesTextsUnderTheNoteColumnInBothLanguages) {
    // Two pieces at 50 make 100, and 15% tax makes 115, all paid in cash. The payment therefore
    // has its own line on 1311, which is the line looked for on the card.
    const auto item = company.addItem("P1");
    TradeDocument d;
    d.id = 1;
    d.kind = "purchase";
    d.doc_no = "P-8";
    d.doc_date = today;
    d.accountsKnown = true;
    d.payment_method = "cash";
    d.paid_amount = 115;
    DocumentLine line;
    line.item_id = item;
    line.qty = 2;
    line.price = 50;
    line.tax_rate = 15;
    d.lines.push_back(line);
    ASSERT_TRUE(DocumentPostingEngine(&company.db(), company.context()).postDocumentJournal(d, std::nullopt));
    // The journal is posted once and drawn twice, so the two cards differ only by language and
    // direction.
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        setUiLanguage(language);
        const bool rtl = std::string(language) == "ar";
        QWidget window;
        window.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto* column = new QVBoxLayout(&window);
        auto* screen = new JournalBookScreen(&company.db(), company.context(), {});
        // The layout makes the window the screen's parent, so the screen is deleted with the
        // window at the end of each round.
        column->addWidget(screen);
        window.resize(1100, 400);
        window.show();
        ASSERT_TRUE(waitFor([&] { return screen->cardCount() == 1; }));
        // Lets pending layout work finish, since positions and pixels are read next.
        QApplication::processEvents();
        QFrame* card = cards(*screen).value(0);
        ASSERT_TRUE(card);
        // Gives the first label on the card with exactly this text, or null, which is asserted
        // before use.
        const auto label = [&](const QString& text) -> QLabel* {
            for (QLabel* l : card->findChildren<QLabel*>())
                if (l->text() == text) return l;
            return nullptr;
        };
        QLabel* noteHead = label(trq("ملاحظة"));
        // The line's text is stored data and stays Arabic on both cards, while the headings go
        // through trq.
        QLabel* paid = label(QStringLiteral("مدفوعات فاتورة مشتريات رقم P-8"));
        QLabel* accountHead = label(trq("الحساب"));
        QLabel* cashAccount = label(QStringLiteral("1311 - ") + trq(company.db().query("SELECT name FROM accounts WHERE code = '1311'")[0].text("name")));
        ASSERT_TRUE(noteHead && paid && accountHead && cashAccount);
        // Under its own heading: the grid column's edges.
        EXPECT_EQ(paid->geometry().left(), noteHead->geometry().left());
        EXPECT_EQ(paid->geometry().right(), noteHead->geometry().right());
        // Arabic text on the English card starts at the left like its heading, and at the right on the Arabic one.
        for (QLabel* l : {noteHead, paid, accountHead, cashAccount}) {
            SCOPED_TRACE(l->text().toStdString());
            const QImage image = l->grab().toImage();
            // Looks for the first and last column with a dark, mostly opaque pixel, which is where
            // the text is really drawn inside its label. If nothing dark is found, last stays −1.
            int first = image.width(), last = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 128) first = std::min(first, x), last = std::max(last, x);
            ASSERT_GE(last, 0) << "drawn";
            // At most 6 pixels may lie between the text and its starting edge. On the Arabic card,
            // a label 200 wide whose last dark column is 196 has a gap of 3.
            EXPECT_LE(rtl ? image.width() - 1 - last : first, 6) << "starts at the reading start";
        }
    }
}

}  // namespace
}  // namespace tesvar
