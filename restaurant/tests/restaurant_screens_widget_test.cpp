// The tables screen and the add-ons screen over a real company file: what they show after their loads, the
// refusals they show before writing, a failing write that leaves the list as it was, the right asked again
// before a change, and with TESVAR_SHOT_DIR set a picture of each in both languages.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "accounting/tests/company_fixture.h"
#include "core/text/translation.h"
#include "database/testing/thread_recording_gateway.h"
#include "restaurant/screens/addons_screen.h"
#include "restaurant/screens/restaurant_tables_screen.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// Waits for the screen's work on the worker to come back, event by event.
template <class Screen>
void settleScreen(Screen& screen) {
    while (screen.running() > 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // With the screen's work done, these passes handle events that work may have queued behind
    // itself; they do not wait for new ones, so an idle queue cannot hang the test.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The toasts shown so far, oldest first; the area is left empty.
std::vector<std::string> drainToasts(QWidget& screen) {
    std::vector<std::string> shown;
    MessageArea* area = MessageArea::of(&screen);
    // The text is read before advance() moves on to the next toast; the loop ends when current()
    // has nothing more to give.
    while (area->current()) {
        shown.push_back(area->current()->text);
        area->advance();
    }
    return shown;
}

// A toast passes when it contains the words anywhere, so text around them does not matter; with no
// toasts at all the answer is false.
bool toastHolds(const std::vector<std::string>& toasts, const std::string& words) {
    for (const auto& t : toasts)
        if (t.find(words) != std::string::npos) return true;
    return false;
}

QString labelText(QWidget& screen, const char* name) {
    auto* label = screen.findChild<QLabel*>(name);
    return label ? label->text() : QString("<none>");
}

// The names matter as much as the codes: a bulk add with the same label has to pass over 1 to 8
// because these names are taken.
void seedEightTablesForScreens(DataGateway& db) {
    for (int n = 1; n <= 8; ++n)
        db.execute("INSERT INTO rest_tables (code, name, area, seats) VALUES (?, ?, 'الصالة', 4)",
                   {"T" + std::to_string(n), "طاولة " + std::to_string(n)});
}

// The pointer is captured, not the value, so a test can flip the right after the screen is built
// and the next check sees it. The bool must outlive the context. A key other than items.edit is
// refused.
InventoryContext addonsContext(bool* mayEdit) {
    InventoryContext context;
    context.ledger.hasPermission = [mayEdit](std::string_view key) { return key == "items.edit" && *mayEdit; };
    return context;
}

TEST(RestaurantTablesWindow, ListsTablesAndRefusesWhatItMayNotDo) {
    CompanyFile file;
    seedEightTablesForScreens(file.db());
    bool mayManage = true;
    RestaurantTablesScreen screen(testing::unowned(file.db()), [&] { return mayManage; }, QColor("#8A4B2A"));
    // Checked before the event loop has run, while the first load is still outstanding; after
    // settling it would be too late.
    EXPECT_TRUE(screen.findChild<QWidget*>("tablesLoading"));
    settleScreen(screen);
    EXPECT_EQ(labelText(screen, "tablesCount"), QString::fromStdString("8 طاولات فعّالة من 8"));

    screen.addTables({"2", "طاولة", "الصالة", "4"});
    settleScreen(screen);
    EXPECT_EQ(screen.state().rows().size(), 10u);
    // Codes sort as text, so "10" comes before "9" and both before "T1". The row is copied because
    // its id is still needed after the reload below.
    const RestaurantTableRow first = screen.state().rows().front();
    EXPECT_EQ(first.code, "10") << "after the seeded «طاولة 1» to «طاولة 8»: 9 and 10, no name twice";
    EXPECT_EQ(first.name, "طاولة 10");

    // An open order on the table: refused before any question.
    file.db().execute("INSERT INTO rest_orders (order_no, table_id, status) VALUES ('R-1', ?, 'open')", {first.id});
    // The order was written straight to the file, so the screen's rows do not carry it until they
    // are loaded again.
    screen.reload();
    settleScreen(screen);
    EXPECT_EQ(labelText(screen, QString("tableStatus%1").arg(first.id).toUtf8().constData()), QString::fromStdString("مشغولة"));
    // Empties what earlier steps left, so that the check below sees the toasts of this delete
    // alone.
    drainToasts(screen);
    screen.deleteTable(screen.state().rows().front(), true);
    settleScreen(screen);
    EXPECT_EQ(screen.state().rows().size(), 10u);
    EXPECT_TRUE(toastHolds(drainToasts(screen), "على الطاولة طلب مفتوح — أغلقه أولاً"));

    // A failing write shows its text and the list stays.
    file.db().execute("CREATE TRIGGER refuse_tables BEFORE INSERT ON rest_tables BEGIN SELECT RAISE(ABORT, 'full'); END");
    // The trigger stays in the file for the rest of the test; the later steps just delete tables,
    // so it does not get in their way.
    screen.addTables({"3", "طاولة", "", "4"});
    settleScreen(screen);
    EXPECT_EQ(screen.state().rows().size(), 10u);
    EXPECT_TRUE(toastHolds(drainToasts(screen), "full")) << "the failing statement's own text";

    // The right is asked again before a change.
    mayManage = false;
    // Counted in the file and not in the screen's list, so a delete that went through would show
    // even if the list had not been refreshed.
    const auto before = queryInt(file.db(), "SELECT COUNT(*) FROM rest_tables");
    // The last row is T8, which has no open order, so the missing right is what can refuse it
    // here.
    screen.deleteTable(screen.state().rows().back(), true);
    settleScreen(screen);
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM rest_tables"), before);
    EXPECT_TRUE(toastHolds(drainToasts(screen), "لا تملك صلاحية إعدادات المطاعم والطاولات"));
    // The same delete with the right given back goes through, which shows that the right alone had
    // stopped it: the 10 rows become 9.
    mayManage = true;
    screen.deleteTable(screen.state().rows().back(), true);
    settleScreen(screen);
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM rest_tables"), before - 1);
    EXPECT_EQ(screen.state().rows().size(), 9u);

    // Orders go before tables because the order row still holds the id of its table.
    file.db().execute("DELETE FROM rest_orders");
    file.db().execute("DELETE FROM rest_tables");
    screen.reload();
    settleScreen(screen);
    EXPECT_TRUE(screen.findChild<QLabel*>("tablesEmpty"));
}

TEST(AddonsWindow, ReloadsSelectAndWritesFollowTheRight) {
    CompanyFile file;
    // The remembered group belongs to the class and outlives a screen, so a selection left by
    // another test would otherwise leak into this one.
    AddonsScreenState::forgetRememberedGroup();
    bool mayEdit = true;
    {
        // The inner block destroys this screen before the next is opened, so what the second one
        // selects cannot come from a screen still alive.
        AddonsScreen screen(testing::unowned(file.db()), addonsContext(&mayEdit), QColor("#8A4B2A"));
        settleScreen(screen);
        EXPECT_TRUE(screen.findChild<QLabel*>("addonsEmpty"));
        screen.saveGroup({"صلصات", true, false}, false);
        settleScreen(screen);
        // An ASSERT, because the next line reads through the selection.
        ASSERT_TRUE(screen.state().selected());
        const std::int64_t sauces = screen.state().selected()->id;
        EXPECT_EQ(labelText(screen, QString("addonGroupLinks%1").arg(sauces).toUtf8().constData()), QString::fromStdString("غير مرتبطة"));
        screen.saveGroup({"مشروبات", false, true}, false);
        settleScreen(screen);
        EXPECT_NE(screen.state().selected()->id, sauces) << "the new group is selected";
        // Saving the second group moved the selection to it. Reloading with the first group's id
        // moves it back, so the add-on below lands there and that group is the one selected last.
        screen.reload(sauces);
        settleScreen(screen);
        // A price that is no number does not stop the save: the add-on is still listed.
        screen.saveAddon({"كتشب", "abc"}, std::nullopt);
        settleScreen(screen);
        ASSERT_EQ(screen.state().selected()->addons.size(), 1u);
        EXPECT_TRUE(screen.findChild<QWidget*>(QString("addonRow%1").arg(screen.state().selected()->addons[0].id)));

        mayEdit = false;
        screen.deleteAddon(screen.state().selected()->addons[0].id);
        settleScreen(screen);
        EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM addons"), 1) << "refused without items.edit";
        // Given back for the reopened screen, whose group delete asks the same bool.
        mayEdit = true;
    }
    AddonsScreen reopened(testing::unowned(file.db()), addonsContext(&mayEdit), QColor("#8A4B2A"));
    settleScreen(reopened);
    EXPECT_EQ(reopened.state().selected()->name, "صلصات") << "the group selected last";
    reopened.deleteSelectedGroup(true);
    settleScreen(reopened);
    // With the selected group gone, the selection falls to the one that remains.
    EXPECT_EQ(reopened.state().selected()->name, "مشروبات");
}

TEST(RestaurantWindows, PicturesInBothLanguages) {
    // Without the variable this is empty: both screens are still built and checked, but no picture
    // is written.
    const QString dir = qEnvironmentVariable("TESVAR_SHOT_DIR");
    CompanyFile file;
    seedEightTablesForScreens(file.db());
    // Together with the open order on T1 and the hidden T5, this puts several different states
    // into one picture.
    file.db().execute("UPDATE rest_tables SET status = 'reserved' WHERE code = 'T2'");
    file.db().execute("UPDATE rest_tables SET is_active = 0 WHERE code = 'T5'");
    file.db().execute("INSERT INTO rest_orders (order_no, table_id, status) VALUES ('R-1', (SELECT id FROM rest_tables WHERE code = 'T1'), 'open')");
    // The insert's result is the new group's id, which the add-ons and the link below use.
    const auto sauces = file.db().execute("INSERT INTO addon_groups (name) VALUES ('صلصات')");
    file.db().execute("INSERT INTO addon_groups (name, is_multi, is_required) VALUES ('الحجم', 0, 1)");
    file.db().execute("INSERT INTO addons (group_id, name, price) VALUES (?, 'كتشب', 0), (?, 'جبنة', 3)", {sauces, sauces});
    const auto item = file.addItem("B1");
    file.db().execute("UPDATE items SET name = 'برجر' WHERE id = ?", {item});
    file.db().execute("INSERT INTO addon_links (group_id, item_id) VALUES (?, ?)", {sauces, item});
    bool mayEdit = true;
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        // Wrapped in std::string so the text is compared and not the addresses of two literals.
        QApplication::setLayoutDirection(std::string(language) == "en" ? Qt::LeftToRight : Qt::RightToLeft);
        RestaurantTablesScreen tables(testing::unowned(file.db()), [] { return true; }, QColor("#8A4B2A"));
        tables.resize(900, 620);
        tables.show();
        // Settled before the picture is taken, or it would show the screen still loading.
        settleScreen(tables);
        AddonsScreenState::forgetRememberedGroup();
        AddonsScreen addons(testing::unowned(file.db()), addonsContext(&mayEdit), QColor("#8A4B2A"));
        addons.resize(1000, 620);
        addons.show();
        settleScreen(addons);
        EXPECT_TRUE(addons.state().selected()) << language;
        if (!dir.isEmpty()) {
            tables.grab().save(dir + "/restaurant-tables-" + language + ".png");
            addons.grab().save(dir + "/addons-screen-" + language + ".png");
        }
    }
    // Language and direction hold for the whole process, so they are put back for the tests that
    // run after this one.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
