/*
 * Drives a real journal entry screen with key events and clicks, and checks how it balances an
 * entry and which banner it shows. The fixture prepares a company file with the accounts an
 * opening journal needs, screen() opens a shown and active window on it, and typeCash() enters the
 * first debit. The tests then look widgets up by object name and compare their texts with the
 * Arabic interface. Balancing and saving may finish after the call that starts them, so those
 * results are polled with the QTRY macros.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "accounting/journals/journal_service.h"
#include "accounting/journals/opening_balances.h"
#include "accounting/screens/journal_entry_screen.h"
#include "accounting/tests/company_fixture.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/form_controls.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// Key presses carrying each character, Arabic ones included.
void openingBalancesTypeText(QWidget* widget, const QString& text) {
    // The character travels as the text of the event, so no key code is needed and Qt::Key_unknown
    // serves for Latin and Arabic alike.
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

class OpeningWidget : public ::testing::Test {
protected:
    void SetUp() override {
        // The toasts are checked as text; no sound device is involved.
        setFeedbackSoundOn(false);
        // Set before any screen is built, because the expected button, status and banner texts are
        // Arabic.
        setUiLanguage("ar");
        company.addStandardChart();
        // 213 names 21 as its parent, so 21 goes in first.
        company.addAccount("21", "حقوق الملكية", "2", "equity");
        company.addAccount("213", "الأرصدة الافتتاحية", "21", "equity");
    }

    void TearDown() override {
        // Work still running on a worker finishes before the company file goes away.
        WorkerPool::shared().waitIdle();
        setFeedbackSoundOn(true);
    }

    // The screen works on the fixture's database through a pointer, so it has to be destroyed
    // before the company member. The tests hold it in a local for that reason.
    std::unique_ptr<JournalEntryScreen> screen(const std::string& type, std::map<std::string, std::string> settings = {}) {
        auto s = std::make_unique<JournalEntryScreen>(&company.db(), company.context(std::move(settings)),
                                                      JournalEditorState::Options{.sourceType = type});
        s->resize(1200, 800);
        s->show();
        // Keyboard focus goes to widgets of the active window, so without this a later setFocus()
        // on a field may have no effect.
        QApplication::setActiveWindow(s.get());
        return s;
    }

    void typeCash(JournalEntryScreen& s, const char* amount) {
        Account cash;
        cash.id = company.id("1311");
        cash.code = "1311";
        s.state().setLineAccount(0, cash);
        s.refresh();
        openingBalancesTypeText(s.debitField(0), amount);
    }

    // gtest builds a new fixture object for each test, so no journal is carried over from one test
    // to the next.
    CompanyFile company;
};

TEST_F(OpeningWidget, TheBalanceKeyBalancesInBothModesAndTheButtonOnlyShowsForOpenings) {
    struct Case {
        const char* type;
        // Settings for this screen alone; the third case uses them to move the shortcut from
        // Ctrl+= to Alt+B.
        std::map<std::string, std::string> settings;
        QKeySequence key;
        bool button;
    };
    const Case cases[] = {
        {"opening", {}, QKeySequence(Qt::CTRL | Qt::Key_Equal), true},
        {"manual", {}, QKeySequence(Qt::CTRL | Qt::Key_Equal), false},
        {"manual", {{"acc.key_balance", "alt+b"}}, QKeySequence(Qt::ALT | Qt::Key_B), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto s = screen(c.type, c.settings);
        auto* button = s->findChild<QToolButton*>(QStringLiteral("journal-balance"));
        EXPECT_EQ(button != nullptr, c.button);
        if (button) {
            EXPECT_EQ(button->text(), QStringLiteral("موازنة (Ctrl+=)"));
            EXPECT_FALSE(button->isEnabled());  // nothing to balance yet
        }
        typeCash(*s, "750");
        // A widget passed to deleteLater() stays a child until its DeferredDelete event runs.
        // Sending those events now keeps findChild() from returning a button that has been
        // replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.button) {
            auto* typed = s->findChild<QToolButton*>(QStringLiteral("journal-balance"));
            ASSERT_NE(typed, nullptr);
            EXPECT_TRUE(typed->isEnabled());
        }
        s->debitField(0)->setFocus();
        QTest::keySequence(s->debitField(0), c.key);
        QTRY_VERIFY(isJournalBalanced(s->state().voucher()));
        const auto& last = s->state().voucher().lines.back();
        EXPECT_EQ(last.description, kBalancingLineDescription);
        // The typed line debits 750, so the added line must credit 750 to bring the difference to
        // zero.
        EXPECT_DOUBLE_EQ(last.credit, 750);
        EXPECT_TRUE(s->statusLabel()->text().endsWith(QStringLiteral("موازن")));
        // The Arabic for "not balanced" ends in the same word, so the check above would accept it
        // too; the absence of "غير" settles it.
        EXPECT_FALSE(s->statusLabel()->text().contains(QStringLiteral("غير")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Manual entries have no such button, hence the condition. For an opening it is disabled
        // again once the difference is gone.
        if (auto* after = s->findChild<QToolButton*>(QStringLiteral("journal-balance"))) {
            EXPECT_FALSE(after->isEnabled());
        }
    }
}

TEST_F(OpeningWidget, TheBannerShowsWhetherTheCurrentOpeningJournalIsOnScreen) {
    {
        // This screen is destroyed at the end of the block, so the next one can learn of the
        // opening journal only from the database.
        auto s = screen("opening");
        ASSERT_NE(s->banner(), nullptr);
        EXPECT_EQ(s->banner()->objectName(), QStringLiteral("opening-new"));
        typeCash(*s, "900");
        s->save();
        QTRY_VERIFY_WITH_TIMEOUT(!s->state().saving(), 60000);
        // The wait above shows only that saving has ended; the count shows that exactly one
        // opening journal was stored.
        EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM journals WHERE source_type = 'opening'", {}), 1);
    }
    auto s = screen("opening");
    ASSERT_NE(s->banner(), nullptr);
    EXPECT_EQ(s->banner()->objectName(), QStringLiteral("opening-current"));
    const QString text = static_cast<HintNote*>(s->banner())->textLabel()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("هذا القيد الافتتاحي القائم")));
    auto* fresh = s->findChild<QToolButton*>(QStringLiteral("journal-new"));
    ASSERT_NE(fresh, nullptr);
    fresh->click();
    // The banner is fetched again after the click, since starting a new entry changes it from the
    // current journal's banner back to the one for a new opening.
    ASSERT_NE(s->banner(), nullptr);
    EXPECT_EQ(s->banner()->objectName(), QStringLiteral("opening-new"));
    EXPECT_TRUE(static_cast<HintNote*>(s->banner())->textLabel()->text().contains(QStringLiteral("<b>")));
    auto* manual = screen("manual").release();
    EXPECT_EQ(manual->banner(), nullptr);
    delete manual;
}

}  // namespace
}  // namespace tesvar
