/*
 * Drives the ledger screens and dialogs the way a user would: child widgets are found by their
 * Arabic label or present text, then clicked or typed into, and the buttons, questions and stored
 * rows are checked. The question about unsaved work goes through askLeave, which the tests replace
 * with a lambda that records the message and returns a preset answer. Cards can be redrawn after
 * an action, so fields are mostly looked up again and pending deletions are flushed first. The
 * accounts tree loads on a worker by default, and tests must wait for it before touching its rows.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include "accounting/journals/journal_service.h"
#include "accounting/journals/journal_voucher.h"
#include "accounting/screens/account_card_dialog.h"
#include "accounting/screens/accounts_tree_screen.h"
#include "accounting/screens/ledger_dialogs.h"
#include "core/format/money.h"
#include "core/text/translation.h"
#include "ui/widgets/form_controls.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "ui/tests/ui_screens_test_util.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// Lists the enabled tool buttons that carry text, in the order findChildren returns them; buttons
// without text and QPushButtons are left out. Callers compare the whole list, so adding, renaming
// or reordering a screen's buttons changes their result.
std::vector<QString> enabledButtons(QWidget& screen) {
    std::vector<QString> labels;
    for (auto* b : screen.findChildren<QToolButton*>())
        if (b->isEnabled() && !b->text().isEmpty()) labels.push_back(b->text());
    return labels;
}

TEST(AccountsTreeScreenWidget, SearchKeepsMatchesWithTheirAncestorsAndButtonsFollowTheRight) {
    CompanyFile company;
    company.addAccount("1", "أصول");
    company.addAccount("13", "نقدية", "1");
    company.addAccount("1311", "الصندوق", "13");
    company.addAccount("4", "إيرادات", "", "revenue");
    auto ctx = company.context();
    ctx.hasPermission = [](std::string_view key) { return key != "accounts.edit"; };
    // With false as the last argument the chart is there when the constructor returns, so the
    // search can follow without waiting.
    AccountsTreeScreen screen(&company.db(), ctx, false);
    screen.setSearch(QStringLiteral("الصندوق"));
    auto* tree = screen.treeWidget();
    // Rows are top-level items whatever their depth in the chart. The search for 1311 keeps it
    // with its ancestors 1 and 13, which makes three rows with the match last, and drops account
    // 4.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_TRUE(tree->topLevelItem(2)->text(0).contains(QStringLiteral("1311")));
    // Without the edit right, only the export and refresh buttons stay enabled.
    auto labels = enabledButtons(screen);
    EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("تصدير Excel"), QStringLiteral("تحديث")}));
}

TEST(AccountsTreeScreenWidget, FirstLoadRunsOnAWorkerAndShowsTheTreeWhenDone) {
    CompanyFile company;
    company.addAccount("1", "أصول");
    company.addAccount("13", "نقدية", "1");
    AccountsTreeScreen screen(&company.db(), company.context());
    // The constructor returns before the worker's result has been taken in, so the state is still
    // loading at this point.
    EXPECT_TRUE(screen.state().loading());
    ASSERT_TRUE(testing::waitUntil([&] { return !screen.state().loading(); }));
    EXPECT_EQ(screen.treeWidget()->topLevelItemCount(), 2);
}

// A change on the quick card not yet saved is asked about before the tab goes; an account only picked, a
// name typed back, or a card just saved asks nothing.
TEST(AccountsTreeScreenWidget, LeavingAnUnsavedAccountCardAsksFirst) {
    CompanyFile company;
    company.addAccount("1", "أصول");
    company.addAccount("13", "نقدية", "1");
    AccountsTreeScreen screen(&company.db(), company.context());
    ASSERT_TRUE(testing::waitUntil([&] { return !screen.state().loading(); }));
    std::vector<std::string> asked;
    // Captured by reference below, so changing it later changes the answer the screen gets.
    bool leave = false;
    screen.askLeave = [&](const std::string& message) {
        asked.push_back(message);
        return leave;
    };
    EXPECT_TRUE(screen.confirmLeave());  // nothing picked
    QTreeWidgetItem* cash = nullptr;
    // The rows are not nested, so a scan of the top-level items also reaches account 13, a child
    // of 1.
    for (int i = 0; i < screen.treeWidget()->topLevelItemCount(); ++i)
        if (screen.treeWidget()->topLevelItem(i)->text(0).contains(QStringLiteral("نقدية"))) cash = screen.treeWidget()->topLevelItem(i);
    ASSERT_NE(cash, nullptr);
    // Emitting the signal runs the screen's own handler without a mouse event; processEvents then
    // lets any work it queued finish.
    emit screen.treeWidget()->itemClicked(cash, 0);
    QCoreApplication::processEvents();
    // Looks the field up by its text at each call, because a redrawn card has new widgets. It
    // knows only the stored name and the one saved later, so it cannot find the field while it
    // holds anything else.
    const auto nameField = [&]() -> AppTextField* {
        for (auto* f : screen.findChildren<AppTextField*>())
            if (f->text() == QStringLiteral("نقدية") || f->text() == QStringLiteral("النقدية")) return f;
        return nullptr;
    };
    ASSERT_NE(nameField(), nullptr);
    EXPECT_FALSE(screen.hasUnsavedChanges());
    EXPECT_TRUE(screen.confirmLeave());
    nameField()->setText(QStringLiteral("الخزينة"));
    EXPECT_TRUE(screen.hasUnsavedChanges());
    // The field now holds a text that nameField does not look for, so it is found by that text and
    // kept for the edits that follow.
    AppTextField* name = nullptr;
    for (auto* f : screen.findChildren<AppTextField*>())
        if (f->text() == QStringLiteral("الخزينة")) name = f;
    ASSERT_NE(name, nullptr);
    // Typing the stored name back makes the card clean again: what counts is the difference from
    // the stored values, not whether a key was pressed.
    name->setText(QStringLiteral("نقدية"));
    EXPECT_TRUE(screen.confirmLeave());
    EXPECT_TRUE(asked.empty());

    name->setText(QStringLiteral("النقدية"));
    // The answer is no, so leaving is refused and the typed name stays.
    EXPECT_FALSE(screen.confirmLeave());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "في بطاقة الحساب تعديلٌ لم يُحفظ — أتتركه؟");
    EXPECT_EQ(name->text(), QStringLiteral("النقدية"));
    // A yes lets the tab go but does not discard the text: the save below still writes the same
    // typed name.
    leave = true;
    EXPECT_TRUE(screen.confirmLeave());
    EXPECT_EQ(asked.size(), 2u);

    for (auto* b : screen.findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("حفظ") && b->isEnabled()) {
            // Stops at the first match, since a click that redraws the card could leave later
            // pointers in this list dangling.
            b->click();
            break;
        }
    // Read before the background work settles, so the click itself must have written the name;
    // only the chart's reload is left to the worker.
    EXPECT_EQ(queryScalar(company.db(), "SELECT name FROM accounts WHERE code = '13'")->toText(), "النقدية");
    EXPECT_FALSE(screen.hasUnsavedChanges());
    testing::settleBackground();  // the chart reloads with the saved account picked
    EXPECT_FALSE(screen.hasUnsavedChanges());
    EXPECT_TRUE(screen.confirmLeave());
    EXPECT_EQ(asked.size(), 2u);
}

// A name typed on one account's card, then another account clicked in the tree: asked first; a no keeps the
// card as typed, the same account clicked again keeps it too, a yes shows the other account.
TEST(AccountsTreeScreenWidget, ChoosingAnotherAccountAsksAboutTheTypedCard) {
    CompanyFile company;
    company.addAccount("1", "أصول");
    company.addAccount("13", "نقدية", "1");
    AccountsTreeScreen screen(&company.db(), company.context());
    ASSERT_TRUE(testing::waitUntil([&] { return !screen.state().loading(); }));
    std::vector<std::string> asked;
    bool leave = false;
    screen.askLeave = [&](const std::string& message) {
        asked.push_back(message);
        return leave;
    };
    // Searches the tree at each call, because items found earlier do not survive a refill.
    const auto row = [&](const QString& name) -> QTreeWidgetItem* {
        for (int i = 0; i < screen.treeWidget()->topLevelItemCount(); ++i)
            if (screen.treeWidget()->topLevelItem(i)->text(0).contains(name)) return screen.treeWidget()->topLevelItem(i);
        return nullptr;
    };
    // The ASSERT inside returns from this lambda only, which is why it has no return value; a
    // missing row fails the test but does not end it.
    const auto click = [&](const QString& name) {
        QTreeWidgetItem* item = row(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        emit screen.treeWidget()->itemClicked(item, 0);
        QCoreApplication::processEvents();
    };
    const auto typed = [&](const QString& text) {
        for (auto* f : screen.findChildren<AppTextField*>())
            if (f->text() == text) return true;
        return false;
    };
    click(QStringLiteral("نقدية"));
    // Changes the typed name without saving, so the card for 13 differs from its stored row for
    // the rest of the test.
    for (auto* f : screen.findChildren<AppTextField*>())
        if (f->text() == QStringLiteral("نقدية")) f->setText(QStringLiteral("الخزينة"));
    // Clicking the account already shown must not reload its card, or the typed name would be lost
    // without a question.
    click(QStringLiteral("نقدية"));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(typed(QStringLiteral("الخزينة")));
    // With a no as the answer, the click on account 1 must change neither the selection, still 13,
    // nor the text.
    click(QStringLiteral("أصول"));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(screen.state().selected()->code, "13");
    EXPECT_TRUE(typed(QStringLiteral("الخزينة")));
    leave = true;
    // The same click with a yes moves to account 1, and the unsaved name is gone from every field.
    click(QStringLiteral("أصول"));
    EXPECT_EQ(screen.state().selected()->code, "1");
    EXPECT_FALSE(typed(QStringLiteral("الخزينة")));
}

// A posting made elsewhere while the tree's tab is away moves its balances when the tab comes back.
TEST(AccountsTreeScreenWidget, ComingBackShowsTheBalancesAsTheyAreNow) {
    CompanyFile company;
    company.addStandardChart();
    AccountsTreeScreen screen(&company.db(), company.context());
    // The test depends on real show and hide events, since it is the second show that makes the
    // screen read its balances again.
    screen.resize(1280, 720);
    screen.show();
    ASSERT_TRUE(testing::waitUntil([&] { return !screen.state().loading(); }));
    const std::int64_t box = company.id("1311");
    // Compares whole hundredths, so 175.94 becomes 17594 and no rounding of doubles can decide the
    // result.
    EXPECT_EQ(toHalalas(screen.state().balanceOf(box)), 0);
    screen.hide();
    JournalVoucher v;
    v.doc_date = "2026-12-01";
    // A balanced voucher, 175.94 on both sides, as it goes through the journal service and not
    // straight into the tables.
    v.lines = {{.account_id = box, .debit = 175.94}, {.account_id = company.id("411"), .credit = 175.94}};
    // Saved by a separate service while the screen is hidden, so the screen is told nothing of the
    // change.
    JournalService(&company.db(), company.context()).saveJournalVoucher(v, 1);
    screen.show();
    // Waits for the balance itself and not for loading() to end, which could already be false
    // before the new read has begun.
    ASSERT_TRUE(testing::waitUntil([&] { return toHalalas(screen.state().balanceOf(box)) == 17594; }));
}

TEST(AccountCardWidget, ClosingWithoutSavingHandsNothingBack) {
    CompanyFile company;
    company.addAccount("1", "أصول");
    // A copy of the stored record, used below to see that the dialog hands nothing back to its
    // caller.
    auto account = *AccountService(&company.db(), company.context()).findAccountById(company.id("1"));
    AccountCardState state(&company.db(), company.context(), account);
    state.load();
    // The state is moved into the dialog, so from here on it may be reached only through
    // dialog.state().
    AccountCardDialog dialog(std::move(state));
    dialog.state().setActive(false);
    for (auto* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("إغلاق")) b->click();
    // Closing gives Rejected, and neither the caller's copy nor the stored row has taken the
    // inactive flag.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(account.is_active);
    EXPECT_TRUE(AccountService(&company.db(), company.context()).findAccountById(company.id("1"))->is_active);

    // Saving from the dialog closes it with the result true and writes the typed name.
    AccountCardState again(&company.db(), company.context(), account);
    // The second card starts from the same local record, which still matches the file because the
    // first dialog wrote nothing.
    again.load();
    AccountCardDialog editor(std::move(again));
    // The name field is recognised by the stored name it shows, so this must run before anything
    // else changes its text.
    for (auto* e : editor.findChildren<QLineEdit*>())
        if (e->text() == QStringLiteral("أصول")) e->setText(QStringLiteral("الموجودات"));
    editor.save();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(AccountService(&company.db(), company.context()).findAccountById(company.id("1"))->name, "الموجودات");
}

// A rate typed and not saved is asked about before the tab goes; typed back or saved, nothing is asked.
TEST(CurrenciesScreenWidget, LeavingUnsavedRatesAsksFirst) {
    CompanyFile company;
    company.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('SAR', 'ريال', 1, 1)");
    company.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.75, 0)");
    // This screen is used straight after construction, with no wait, so its rates must already be
    // read by then.
    CurrenciesScreen screen(&company.db(), company.context(), 1);
    std::vector<std::string> asked;
    bool leave = false;
    screen.askLeave = [&](const std::string& message) {
        asked.push_back(message);
        return leave;
    };
    // Takes the first numeric field that is enabled as the dollar's. That works only while no
    // other editable rate comes before it, which the check for 3.75 below confirms.
    const auto usd = [&]() -> AppTextField* {
        for (auto* f : screen.findChildren<AppTextField*>())
            if (f->isNumeric() && f->isEnabled()) return f;
        return nullptr;
    };
    ASSERT_NE(usd(), nullptr);
    EXPECT_EQ(usd()->text(), QStringLiteral("3.75"));
    EXPECT_FALSE(screen.hasUnsavedChanges());
    EXPECT_TRUE(screen.confirmLeave());
    // Goes to 3.8 and back to 3.75; the rate equals the stored one again, so no question is due.
    usd()->setText(QStringLiteral("3.8"));
    usd()->setText(QStringLiteral("3.75"));
    EXPECT_TRUE(screen.confirmLeave());
    EXPECT_TRUE(asked.empty());

    usd()->setText(QStringLiteral("3.8"));
    EXPECT_TRUE(screen.hasUnsavedChanges());
    // The refusal keeps 3.8 in the field; the later yes does not clear it either, which is why the
    // save below can still write it.
    EXPECT_FALSE(screen.confirmLeave());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "في أسعار الصرف تعديلٌ لم يُحفظ — أتتركه؟");
    EXPECT_EQ(usd()->text(), QStringLiteral("3.8"));
    leave = true;
    EXPECT_TRUE(screen.confirmLeave());
    EXPECT_EQ(asked.size(), 2u);

    for (auto* b : screen.findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("حفظ الأسعار")) {
            b->click();
            break;
        }
    QCoreApplication::processEvents();
    // processEvents does not destroy widgets put off with deleteLater, so their deletion is forced
    // here; otherwise fields from an earlier drawing could still be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_DOUBLE_EQ(queryDouble(company.db(), "SELECT rate FROM currencies WHERE code = 'USD'"), 3.8);
    EXPECT_FALSE(screen.hasUnsavedChanges());
    EXPECT_TRUE(screen.confirmLeave());
    EXPECT_EQ(asked.size(), 2u);
}

TEST(ExchangeRateDialogWidget, WithoutSettingsEditTheRatesAreReadOnly) {
    CompanyFile company;
    company.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('SAR', 'ريال', 1, 1)");
    company.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.75, 0)");
    auto ctx = company.context();
    ctx.hasPermission = [](std::string_view key) { return key != "settings.edit"; };
    ExchangeRateDialog viewer(ExchangeRateDialogState(&company.db(), ctx, 1));
    auto fields = viewer.findChildren<AppTextField*>();
    // Counted so that the loop cannot pass by finding no rate field at all. Two currencies give
    // one field: the base currency has none to edit.
    int rateFields = 0;
    for (auto* f : fields)
        if (f->isNumeric()) {
            ++rateFields;
            EXPECT_FALSE(f->isEnabled());
        }
    EXPECT_EQ(rateFields, 1);
    for (auto* b : viewer.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("حفظ السعر")) EXPECT_FALSE(b->isEnabled());

    // The same dialog with the right granted shows that the disabled button above comes from the
    // missing right and not from the data.
    ExchangeRateDialog editor(ExchangeRateDialogState(&company.db(), company.context(), 1));
    for (auto* b : editor.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("حفظ السعر")) EXPECT_TRUE(b->isEnabled());
}

TEST(CostCentersScreenWidget, ViewersCannotAddOrSave) {
    CompanyFile company;
    company.db().execute("INSERT INTO cost_centers (code, name) VALUES ('1', 'الإدارة')");
    auto ctx = company.context();
    ctx.hasPermission = [](std::string_view key) { return key != "accounts.edit"; };
    CostCentersScreen screen(&company.db(), ctx);
    // Without the edit right not one labelled tool button is enabled. With it, but with no centre
    // picked, the only one is the button that adds a main centre.
    EXPECT_TRUE(enabledButtons(screen).empty());
    CostCentersScreen editor(&company.db(), company.context());
    EXPECT_EQ(enabledButtons(editor), std::vector<QString>{QStringLiteral("مركز رئيسي")});
}

// A note typed on one cost centre's card, then another centre clicked in the tree or a new card started: asked
// first; a no keeps the card as typed, the same centre clicked again keeps it too, a yes shows the other one.
TEST(CostCentersScreenWidget, ChoosingAnotherCentreAsksAboutTheTypedCard) {
    CompanyFile company;
    company.db().execute("INSERT INTO cost_centers (code, name) VALUES ('1', 'الإدارة'), ('2', 'المبيعات')");
    CostCentersScreen screen(&company.db(), company.context());
    std::vector<std::string> asked;
    bool leave = false;
    screen.askLeave = [&](const std::string& message) {
        asked.push_back(message);
        return leave;
    };
    // Finds the row at any depth by part of its text and insists on a single hit, so the names
    // used here must not contain one another.
    const auto click = [&](const QString& name) {
        auto* tree = screen.findChild<QTreeWidget*>();
        ASSERT_NE(tree, nullptr);
        const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchContains | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        emit tree->itemClicked(found.front(), 0);
        QCoreApplication::processEvents();
        // Destroys the card drawn before, so that the lookup by position below sees only the
        // present one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Finds the notes field by its place among the card's four. Any other number of fields, for
    // example when no card is shown or an old one still exists, gives null instead of a wrong
    // field.
    const auto note = [&]() -> AppTextField* {
        const QList<AppTextField*> card = screen.findChildren<AppTextField*>();  // code, name, budget, notes
        return card.size() == 4 ? card[3] : nullptr;
    };
    click(QStringLiteral("الإدارة"));
    ASSERT_NE(note(), nullptr);
    note()->setText(QStringLiteral("موازنة الربع الأول"));
    // Clicking the centre already shown asks nothing and must not redraw its card over the typed
    // note.
    click(QStringLiteral("الإدارة"));
    EXPECT_TRUE(asked.empty());
    // The answer is no, so centre 1 stays selected with the note as typed.
    click(QStringLiteral("المبيعات"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(screen.state().selected()->code, "1");
    ASSERT_NE(note(), nullptr);
    EXPECT_EQ(note()->text(), QStringLiteral("موازنة الربع الأول"));
    // Starting a new card would drop the note just as picking another centre would, so it asks as
    // well, and the second no keeps centre 1.
    for (auto* b : screen.findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("مركز رئيسي")) b->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(screen.state().selected()->code, "1");
    leave = true;
    // With a yes, centre 2 is shown; its empty note proves that the card was filled anew and the
    // typed text was not carried over.
    click(QStringLiteral("المبيعات"));
    EXPECT_EQ(screen.state().selected()->code, "2");
    ASSERT_NE(note(), nullptr);
    EXPECT_TRUE(note()->text().isEmpty());
}

// A change typed on the cost centre card and not saved is asked about before the tab goes; a centre only
// picked, a new card left empty, or a card just saved asks nothing.
TEST(CostCentersScreenWidget, LeavingAnUnsavedCardAsksFirst) {
    CompanyFile company;
    company.db().execute("INSERT INTO cost_centers (code, name) VALUES ('1', 'الإدارة')");
    CostCentersScreen screen(&company.db(), company.context());
    std::vector<std::string> asked;
    bool leave = false;
    screen.askLeave = [&](const std::string& message) {
        asked.push_back(message);
        return leave;
    };
    EXPECT_TRUE(screen.confirmLeave());
    const auto fieldWith = [&](const QString& text) -> AppTextField* {
        for (auto* f : screen.findChildren<AppTextField*>())
            if (f->text() == text) return f;
        return nullptr;
    };
    // Selects through the state and not by a click, so the screen does not know of it until
    // refresh() redraws the card.
    screen.state().selectCostCenter(queryInt(company.db(), "SELECT id FROM cost_centers"));
    screen.refresh();
    ASSERT_NE(fieldWith(QStringLiteral("الإدارة")), nullptr);
    EXPECT_FALSE(screen.hasUnsavedChanges());
    // Clicks only the first enabled button with this label and then leaves the loop, because the
    // click may redraw the card and destroy other buttons in the list.
    const auto press = [&](const QString& text) {
        for (auto* b : screen.findChildren<QToolButton*>())
            if (b->text() == text && b->isEnabled()) {
                b->click();
                break;
            }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the card drawn before
    };
    // Starting a new card leaves the screen clean: only typed text makes it unsaved.
    press(QStringLiteral("مركز رئيسي"));
    EXPECT_TRUE(screen.confirmLeave());
    EXPECT_TRUE(asked.empty());

    // These pointers are used until the save below, so typing and being asked about leaving must
    // not redraw the card.
    const QList<AppTextField*> card = screen.findChildren<AppTextField*>();  // code, name, budget, notes
    ASSERT_EQ(card.size(), 4);
    card[0]->setText(QStringLiteral("2"));
    card[0]->setText(QString());
    EXPECT_FALSE(screen.hasUnsavedChanges());  // typed back to the empty card
    card[0]->setText(QStringLiteral("2"));
    card[1]->setText(QStringLiteral("المبيعات"));
    EXPECT_TRUE(screen.hasUnsavedChanges());
    // A no keeps the typed name, and the yes that follows leaves the card filled, so that it can
    // still be saved.
    EXPECT_FALSE(screen.confirmLeave());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "في بطاقة مركز الكلفة تعديلٌ لم يُحفظ — أتتركه؟");
    EXPECT_EQ(card[1]->text(), QStringLiteral("المبيعات"));
    leave = true;
    EXPECT_TRUE(screen.confirmLeave());
    EXPECT_EQ(asked.size(), 2u);

    press(QStringLiteral("حفظ"));
    // Counts rows with both the code and the name, so it proves that the new centre was inserted
    // once with the two typed values.
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM cost_centers WHERE code = '2' AND name = 'المبيعات'"), 1);
    EXPECT_FALSE(screen.hasUnsavedChanges());
    EXPECT_TRUE(screen.confirmLeave());
    EXPECT_EQ(asked.size(), 2u);
}

TEST(CostCenterSplitDialogWidget, NoDistributionClosesWithAnEmptyList) {
    std::vector<CostCenter> centers{{1, "1", "أ", {}, 0, {}}, {2, "2", "ب", {}, 0, {}}};
    // Starts from a full distribution, 60 and 40 out of 100, so the empty result at the end must
    // come from the button and not from an empty start.
    CostCenterSplitDialog dialog(CostCenterSplitState(centers, {{1, 60, {}}, {2, 40, {}}}, 100));
    EXPECT_EQ(dialog.state().lines.size(), 2u);
    for (auto* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("بلا توزيع")) b->click();
    // The result must be present and empty: a chosen "no distribution" is an answer of its own, to
    // be told apart from having no result.
    ASSERT_TRUE(dialog.result());
    EXPECT_TRUE(dialog.result()->empty());
}

TEST(LedgerTranslations, ScreenTextsAndMessagesHaveTheirEnglishRows) {
    // The language is shared by the whole process, and the other tests here find buttons by their
    // Arabic labels, so it is set back at the end. The checks between are EXPECT and not ASSERT,
    // so a failed one still reaches that line.
    setUiLanguage("en");
    EXPECT_EQ(tr("شجرة الحسابات"), "Accounts tree");
    EXPECT_EQ(tr("لا توجد فروقات — الأرصدة مقيّمة بالسعر الحالي"), "No differences — balances are valued at the current rate");
    // The whole Arabic sentence is the lookup key, account number included, so a change to the
    // message needs the same change in its translation row.
    EXPECT_EQ(tr("حساب فروقات أسعار الصرف (599) غير موجود"), "Exchange differences account (599) does not exist");
    setUiLanguage("ar");
}

}  // namespace
}  // namespace tesvar
