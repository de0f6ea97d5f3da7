// The sync conflicts screen and the connection status bar on screen, in Arabic and in English; with
// TESVAR_SYNC_SHOTS set each one is also saved as a PNG there.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "access/auth/signed_in_user.h"
#include "company/screens/sync_conflicts_screen.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/gateway/local_database.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/toast_queue.h"

namespace tesvar {
namespace {

// Takes a picture of a widget as it stands on screen. Callers put the language in the name, and
// the status bar test the state too, so one pass does not overwrite another's picture: the first
// test leaves sync-conflicts-ar.png and sync-conflicts-en.png.
void syncConflictsShoot(QWidget* w, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SYNC_SHOTS");
    // Pending layout and paint events run before the folder is looked at, so a run with pictures
    // and one without handle the same events here.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // Unset and empty both mean that no pictures are wanted.
    if (!dir || !*dir) return;
    // Creates missing parent folders as well, and does no harm when the folder exists; saving a
    // pixmap does not create one.
    QDir().mkpath(QString::fromLocal8Bit(dir));
    w->grab().save(QString::fromLocal8Bit(dir) + "/" + QString::fromStdString(name) + ".png");
}

// True as soon as one character lies in U+0600 to U+06FF. That lets one line check both languages,
// as english == !hasArabic(text): English must hold no such character, Arabic at least one. It
// suits texts that quote no record name, since "Item price: قلم" counts as Arabic even on the
// English screen.
bool hasArabic(const QString& text) { return text.contains(QRegularExpression("[\\x{0600}-\\x{06FF}]")); }

// Shows five cards in each language without settling them, then settles one in a fresh screen. The
// cards take the ids 1 to 5 in the order they are inserted, and the object names looked up below
// end in that id.
TEST(SyncConflictsScreenView, OneCardOfEachKindWithItsButtons) {
    testing::TempFolder folder;
    // Shared, because each screen's database callback holds a copy of the pointer. The folder is
    // declared first and so destroyed last, after the database and the screens that use the file
    // in it.
    auto db = std::make_shared<LocalDatabase>(folder.file("company.db"));
    db->open();
    // The _sync_conflicts table has no act column here, unlike in the next two tests, so cards
    // must be listed without one. Card 5 belongs to item_prices, a table this file does not have:
    // its name has to come from the key, item_id 1 and level 1, and from item 1 in items.
    db->batch({
        {"CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, price REAL)"},
        {"INSERT INTO items (id, name, price) VALUES (1, 'قلم', 5), (2, 'دفتر', 9)"},
        {"CREATE TABLE _sync_conflicts (id INTEGER PRIMARY KEY AUTOINCREMENT, tbl TEXT NOT NULL, pk TEXT NOT NULL, "
         "col TEXT NOT NULL, kind TEXT NOT NULL, device TEXT, at TEXT NOT NULL, local TEXT, server TEXT, "
         "status TEXT NOT NULL DEFAULT 'open', resolved_by TEXT, resolved_at TEXT)"},
        {"INSERT INTO _sync_conflicts (tbl, pk, col, kind, device, at, local, server) VALUES "
         "('items', '{\"id\":1}', 'price', 'both', 'JED-01', '2026-12-16 09:10', '7.5', '6'), "
         "('items', '{\"id\":2}', '*', 'deleted_here', 'JED-01', '2026-12-16 09:11', NULL, '{\"id\":2,\"name\":\"دفتر\"}'), "
         "('items', '{\"id\":3}', '*', 'deleted_there', 'JED-01', '2026-12-16 09:12', '{\"id\":3,\"name\":\"ممحاة\"}', 'null'), "
         "('items', '{\"id\":4}', '*', 'error', 'JED-01', '2026-12-16 09:13', '{\"id\":4}', "
         "'رقم هذا السجلّ مستعمل على الخادم لسجلّ آخر — لم يُضَف'), "
         "('item_prices', '{\"item_id\":1,\"level\":1}', 'price', 'both', 'JED-01', '2026-12-16 09:14', '8', '6')"},
    });
    // The screens' callbacks return this object's address, so it must outlive them.
    SignedInUser keeper;
    keeper.permissions = {"tools.maintenance"};
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        const bool english = std::string(language) == "en";
        // Set before the screen is built, so the texts it makes while being built are already in
        // this language.
        setUiLanguage(language);
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        SyncConflictsScreen screen([db] { return db; }, [&keeper] { return &keeper; });
        screen.resize(820, 640);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        // The cards are loaded after the screen is shown; looking for their widgets sooner could
        // find none.
        ASSERT_TRUE(testing::waitUntil([&] { return !screen.state().loading(); }));
        testing::settleBackground();
        // Stops the test if a card is missing, because several lookups below use the widget they
        // find without a null check.
        ASSERT_EQ(screen.state().conflicts().size(), 5u);
        // The price of an item at a level, in words.
        EXPECT_EQ(screen.findChild<QWidget*>("conflict-5")->findChildren<QLabel*>().front()->text(),
                  QString::fromStdString(english ? "Item price: قلم — Level 1  ·  Price" : "سعر الصنف: قلم — المستوى 1  ·  السعر"));
        // Newest first: the price (5), error (4), deleted_there (3), deleted_here (2), both (1).
        EXPECT_EQ(screen.findChild<QPushButton*>("conflict-branch-4"), nullptr) << "an error has only «done»";
        // The error card has the server button alone, while the deletes and the two-sided edit
        // also offer the branch button, which stands for the device's side.
        for (const char* key : {"conflict-server-4", "conflict-branch-3", "conflict-server-3", "conflict-branch-2", "conflict-branch-1",
                                "conflict-server-1"})
            EXPECT_NE(screen.findChild<QPushButton*>(key), nullptr) << key;
        // The button's text quotes no record, so it must be wholly in the screen's language.
        EXPECT_EQ(english, !hasArabic(screen.findChild<QPushButton*>("conflict-branch-1")->text()));
        // The item's name is data and is not translated, so the card's first label holds it in
        // both languages.
        EXPECT_EQ(screen.findChild<QWidget*>("conflict-1")->findChildren<QLabel*>().front()->text().contains(QString::fromUtf8("قلم")),
                  true);
        syncConflictsShoot(&screen, std::string("sync-conflicts-") + language);
    }
    // Settling through the screen: the card goes, the row is resolved.
    setUiLanguage("ar");
    // No card was settled in the loop, so this screen starts with all five open.
    SyncConflictsScreen screen([db] { return db; }, [&keeper] { return &keeper; });
    screen.show();
    ASSERT_TRUE(testing::waitUntil([&] { return !screen.state().loading(); }));
    testing::settleBackground();
    // Card 1 holds 7.5 from the device and 6 from the server, while the row itself still says 5.
    // The three differ, so the 7.5 read below can have come from the device's side alone.
    screen.findChild<QPushButton*>("conflict-branch-1")->click();
    // The settlement finishes after the click has returned. The list going from five cards to four
    // is the sign that the price can be read.
    ASSERT_TRUE(testing::waitUntil([&] { return screen.state().conflicts().size() == 4; }));
    EXPECT_EQ(queryScalar(*db, "SELECT price FROM items WHERE id = 1")->toText(), "7.5");
    testing::settleBackground();
}

// A card whose branch side would bring back a row without the record it belongs to offers only the server's
// side, and says why, in both languages.
TEST(SyncConflictsScreenView, ACardThatWouldLeaveARowPointingAtNothingOffersOnlyTheServersSide) {
    // The items table stays empty, so item 832, the parent of the deleted price, is gone. Card 3
    // of the test above is also deleted_there, but it is an item with no such parent, and it keeps
    // its branch button.
    testing::TempFolder folder;
    auto db = std::make_shared<LocalDatabase>(folder.file("company.db"));
    db->open();
    // The act column carries the item's row as the device held it. With no row in items, this is
    // where the card's name «قلم رصاص» comes from.
    db->batch({
        {"CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)"},
        {"CREATE TABLE item_prices (item_id INTEGER NOT NULL, level INTEGER NOT NULL, price REAL, PRIMARY KEY (item_id, level))"},
        {"CREATE TABLE _sync_conflicts (id INTEGER PRIMARY KEY AUTOINCREMENT, tbl TEXT NOT NULL, pk TEXT NOT NULL, "
         "col TEXT NOT NULL, kind TEXT NOT NULL, device TEXT, at TEXT NOT NULL, local TEXT, server TEXT, "
         "status TEXT NOT NULL DEFAULT 'open', resolved_by TEXT, resolved_at TEXT, act TEXT)"},
        {"INSERT INTO _sync_conflicts (tbl, pk, col, kind, device, at, local, server, act) VALUES "
         "('item_prices', '{\"item_id\":832,\"level\":1}', '*', 'deleted_there', 'JED-01', '2026-12-16 09:12', "
         "'{\"item_id\":832,\"level\":1,\"price\":33.0}', 'null', "
         "'{\"parents\":[{\"t\":\"items\",\"row\":{\"id\":832,\"code\":\"IX832\",\"name\":\"قلم رصاص\"}}]}')"},
    });
    SignedInUser keeper;
    keeper.permissions = {"tools.maintenance"};
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        const bool english = std::string(language) == "en";
        setUiLanguage(language);
        SyncConflictsScreen screen([db] { return db; }, [&keeper] { return &keeper; });
        screen.resize(820, 640);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        ASSERT_TRUE(testing::waitUntil([&] { return !screen.state().loading(); }));
        testing::settleBackground();
        EXPECT_EQ(screen.findChild<QPushButton*>("conflict-branch-1"), nullptr) << "the price alone is not offered back";
        EXPECT_NE(screen.findChild<QPushButton*>("conflict-server-1"), nullptr);
        const auto* why = screen.findChild<QLabel*>("conflict-blocked-1");
        // Stops here when the reason is missing, since its text is read on the next line.
        ASSERT_NE(why, nullptr);
        // The reason must be wholly in the screen's language; the item's Arabic name is looked for
        // in the card's first label instead.
        EXPECT_EQ(english, !hasArabic(why->text())) << why->text().toStdString();
        // Named by the item as the device held it, not by its id.
        EXPECT_TRUE(screen.findChild<QWidget*>("conflict-1")->findChildren<QLabel*>().front()->text().contains(QString::fromUtf8("قلم رصاص")));
        syncConflictsShoot(&screen, std::string("sync-conflicts-blocked-") + language);
    }
    // The language outlives the screen and the last pass left English, so Arabic is put back for
    // the tests that follow.
    setUiLanguage("ar");
    // Showing the card in both languages must not have brought the price back.
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM item_prices"), 0);
}

// «احذفه» pressed on an item's card after a purchase of it was written meanwhile (the card showed the delete as
// possible): the settlement, decided on the rows as they are then, refuses it, and the bar the screen shows
// names the purchase and what to do; the item and its prices stay, the card stays open.
TEST(SyncConflictsScreenView, TakingADeleteARowNowNeedsSaysWhichRowAndWhatToDo) {
    testing::TempFolder folder;
    auto db = std::make_shared<LocalDatabase>(folder.file("company.db"));
    db->open();
    // The act lists the price row under "with", as part of the same delete, so that row does not
    // take the button away although it hangs on the item. The invoice tables start empty; a line
    // written there later is not part of the act and does stand in the way.
    db->batch({
        {"CREATE TABLE items (id INTEGER PRIMARY KEY, code TEXT, name TEXT)"},
        {"CREATE TABLE item_prices (item_id INTEGER NOT NULL, level INTEGER NOT NULL, price REAL, PRIMARY KEY (item_id, level))"},
        {"CREATE TABLE invoices (id INTEGER PRIMARY KEY, doc_no TEXT, kind TEXT, device TEXT)"},
        {"CREATE TABLE invoice_lines (id INTEGER PRIMARY KEY, invoice_id INTEGER, item_id INTEGER, qty REAL)"},
        {"CREATE TABLE _sync_conflicts (id INTEGER PRIMARY KEY AUTOINCREMENT, tbl TEXT NOT NULL, pk TEXT NOT NULL, "
         "col TEXT NOT NULL, kind TEXT NOT NULL, device TEXT, at TEXT NOT NULL, local TEXT, server TEXT, "
         "status TEXT NOT NULL DEFAULT 'open', resolved_by TEXT, resolved_at TEXT, act TEXT)"},
        {"INSERT INTO items (id, code, name) VALUES (832, 'IX832', 'قلم رصاص')"},
        {"INSERT INTO item_prices (item_id, level, price) VALUES (832, 1, 30)"},
        {"INSERT INTO _sync_conflicts (tbl, pk, col, kind, device, at, local, server, act) VALUES "
         "('items', '{\"id\":832}', '*', 'deleted_here', 'JED-01', '2027-01-02 09:12', NULL, "
         "'{\"id\":832,\"code\":\"IX832\",\"name\":\"قلم رصاص\"}', "
         "'{\"with\":[{\"t\":\"item_prices\",\"pk\":{\"item_id\":832,\"level\":1}}]}')"},
    });
    SignedInUser keeper;
    keeper.permissions = {"tools.maintenance"};
    // The message is compared word for word below, so the language is fixed first.
    setUiLanguage("ar");
    SyncConflictsScreen screen([db] { return db; }, [&keeper] { return &keeper; });
    screen.resize(820, 640);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    ASSERT_TRUE(testing::waitUntil([&] { return !screen.state().loading(); }));
    testing::settleBackground();
    // Found before the purchase is written and pressed after it, so the press comes from a card
    // that still shows the delete as possible.
    auto* take = screen.findChild<QPushButton*>("conflict-branch-1");
    ASSERT_NE(take, nullptr) << "nothing needed the item when the card was shown";
    // Meanwhile a purchase of the item is written on the company's file.
    db->batch({{"INSERT INTO invoices (id, doc_no, kind, device) VALUES (9001, 'P-0004', 'purchase', 'CASHIER-2')"},
               {"INSERT INTO invoice_lines (id, invoice_id, item_id, qty) VALUES (9002, 9001, 832, 10)"}});
    // The refusal has to come from the settlement itself, as the card has not been loaded again
    // since the purchase was written.
    QTest::mouseClick(take, Qt::LeftButton);
    // The answer arrives after the click has returned, so the test waits for a message before
    // reading it.
    ASSERT_TRUE(testing::waitUntil([&] { return MessageArea::of(&screen)->current() != nullptr; }));
    const ToastMessage* shown = MessageArea::of(&screen)->current();
    EXPECT_TRUE(shown->error);
    EXPECT_EQ(shown->text, "لا يُحذف: عليه الآن فاتورة «P-0004» من الجهاز «CASHIER-2» — بقي كما على الخادم. اختر «أبقِه»، أو "
                           "احذف ذلك أوّلاً ثمّ احسم");
    // The three counts together show that the refusal is whole: the item, its price and the open
    // card are as they were before the press.
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM items"), 1);
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM item_prices"), 1);
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open'"), 1);
}

// Runs each state through a bar of its own in both languages and compares which parts are visible,
// then checks a bar that was given no conflicts action.
TEST(ConnectionStatusBarView, EveryStateInBothLanguages) {
    // The status and the count of conflicts are what the bar is given; the flags after them are
    // what it must show. The rows below fill the fields by position, so a new field belongs at the
    // end, with a default, or every row shifts.
    struct State {
        const char* name;
        SyncStatus status;
        std::optional<std::int64_t> conflicts;
        bool syncNow, refresh, error, conflictsButton;
        bool clockWarning = false;
        bool serversOwnWords = false;  // the text is what the server said, as it said it
    };
    SyncStatus online;
    online.deviceCopyPresent = true;
    SyncStatus offline;
    offline.online = false;
    offline.deviceCopyPresent = true;
    // Copied from offline and changed in one place, as are the states built on it: uploading,
    // failed, refused and noCompany all inherit the cut connection and the three pending changes,
    // and refused then sets its own count of 40.
    SyncStatus pending = offline;
    pending.pendingChanges = 3;
    SyncStatus uploading = pending;
    uploading.uploading = true;
    SyncStatus failed = pending;
    failed.lastUploadError = "الخادم أعاد الحالة 500";
    SyncStatus refused = pending;
    refused.pendingChanges = 40;
    refused.serverRefusal = "وصل الخادمَ وردّ المفتاح (401) — مفتاح الدخول مفقود أو غير صحيح. انسخ «رابط الاتصال» من جديد";
    // The server answers for the company without holding its file: the device's own sentence.
    SyncStatus noCompany = pending;
    // Fills the same field as refused, but its row leaves serversOwnWords false: the English bar
    // must show this sentence in English although the value held here is Arabic.
    noCompany.serverRefusal =
        "لا يحمل الخادم هذه المنشأة: ملفّها ليس عليه — ما عُمل على هذا الجهاز باقٍ في نسخته، ويُرفع حين يُعاد ملفّ المنشأة إلى الخادم";
    // The device stays online and differs from the first state by the skew alone, 3 * 86400 =
    // 259200, so the warning must come from that.
    SyncStatus clockBehind = online;
    clockBehind.clockSkew = 3 * 86400;
    // Sync now goes with a cut connection, except while an upload is running, and refresh goes
    // with being online. An upload error shows the error label; a refusal does not, and its words
    // are checked in the status text. An absent count hides the conflicts button, and a count of 2
    // shows it.
    const State states[] = {
        {"online", online, 2, false, true, false, true},
        {"offline", offline, std::nullopt, true, false, false, false},
        {"pending", pending, std::nullopt, true, false, false, false},
        {"uploading", uploading, std::nullopt, false, false, false, false},
        {"failed", failed, std::nullopt, true, false, true, false},
        {"refused", refused, std::nullopt, true, false, false, false, false, true},
        {"clock", clockBehind, std::nullopt, false, true, false, false, true},
        {"no-company", noCompany, std::nullopt, true, false, false, false},
    };
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        const bool english = std::string(language) == "en";
        setUiLanguage(language);
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        for (const State& s : states) {
            SCOPED_TRACE(s.name);
            // A new bar for each state, so nothing shown for the previous one can remain. The
            // callback does nothing, but it has to be there for the conflicts button to appear.
            ConnectionStatusBar bar(nullptr, [] {});
            bar.resize(720, 32);
            bar.showStatus(s.status, s.conflicts);
            bar.show();
            // A child counts as visible in Qt only while its window is shown too, so the checks
            // must wait for the bar to be on screen.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
            EXPECT_EQ(bar.findChild<QPushButton*>("branch-sync-now")->isVisible(), s.syncNow);
            EXPECT_EQ(bar.findChild<QToolButton*>("branch-refresh-copy")->isVisible(), s.refresh);
            EXPECT_EQ(bar.findChild<QLabel*>("branch-upload-error")->isVisible(), s.error);
            EXPECT_EQ(bar.findChild<QPushButton*>("branch-conflicts")->isVisible(), s.conflictsButton);
            EXPECT_EQ(bar.findChild<QLabel*>("branch-clock-warning")->isVisible(), s.clockWarning);
            if (s.clockWarning)
                EXPECT_EQ(english, !hasArabic(bar.findChild<QLabel*>("branch-clock-warning")->text()));
            // Skipped for refused, where the server's Arabic words are shown as they are, on the
            // English bar too.
            if (!s.serversOwnWords) EXPECT_EQ(english, !hasArabic(bar.findChild<QLabel*>("branch-status-text")->text()));
            syncConflictsShoot(&bar, std::string("sync-status-") + s.name + "-" + language);
        }
        // Without the conflicts action (a user without tools.maintenance) the button never shows.
        ConnectionStatusBar plain(nullptr, {});
        // Online with five conflicts would show the button, as online with two does above; the
        // empty callback is the one thing that keeps it hidden.
        plain.showStatus(online, 5);
        plain.show();
        EXPECT_FALSE(plain.findChild<QPushButton*>("branch-conflicts")->isVisible());
    }
    // The last pass left English, so Arabic is put back for what runs next in this process.
    setUiLanguage("ar");
}

}  // namespace
}  // namespace tesvar
