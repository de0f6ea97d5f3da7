// The entry row's widgets and the shortcut items editor, offscreen: keys typed into the item field open the
// results popup above it, the popup's rows and bar, and the editor's rows and bulk action. Both are grabbed
// to PNG files when TESVAR_SHOTS names a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QDialog>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QLabel>
#include <cstdlib>
#include <filesystem>

#include "core/text/translation.h"
#include "pos/addons/screens/addons_picker.h"
#include "pos/entry/screens/cashier_bar_view.h"
#include "pos/entry/screens/customer_bar_view.h"
#include "pos/entry/screens/entry_row_view.h"
#include "pos/entry/screens/line_note_dialog.h"
#include "pos/entry/screens/pos_entry_hookup.h"
#include "pos/screens/pos_screen.h"
#include "pos/services/sale_screen_defaults.h"
#include "core/testing/temp_folder.h"
#include "trade/tests/trade_fixture.h"
#include "pos/entry/screens/shortcuts_editor_screen.h"
#include "pos/entry/tests/entry_fixture.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::EntryFixture;

// Keys as a keyboard sends them, each with its own event time.
void typeKeys(QWidget* field, const QString& text, std::uint64_t& ts, int gapMs) {
    // Sends the text synchronously, one press per character, with no real waiting. The gap is
    // added before each key and `ts` is a reference, so on return it holds the time of the last
    // key: from 1000, four letters at 120 ms arrive at 1120, 1240, 1360 and 1480, and the caller's
    // next event must continue from there.
    for (const QChar ch : text) {
        ts += gapMs;
        // The key code is 0 and the character travels as the event's text, which is what a
        // QLineEdit inserts. That way Arabic letters and digits go through the same path without a
        // key code for each.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        // The typing speed seen by the code under test comes from this stamp, not from how fast
        // the loop runs. Without it a "slow" person and a scanner would look alike here.
        press.setTimestamp(ts);
        QApplication::sendEvent(field, &press);
    }
}

// Does nothing unless TESVAR_SHOTS is set, so a normal run writes no files. The folder has to
// exist already, because saving a pixmap does not create it, and the result of the save is not
// checked.
void shoot(QWidget& widget, const char* name) {
    if (const char* folder = std::getenv("TESVAR_SHOTS")) widget.grab().save(QString(folder) + "/" + name);
}

// Uses the real timer and the real worker, unlike the state tests, so each step that depends on
// them is waited for with QTRY macros instead of being fired by hand.
TEST(EntryScreens, TypingOpensTheResultsPopupAboveTheItemField) {
    EntryFixture f(LedgerSettings{{"tax.enabled", "1"}});
    const auto wh = f.file.db().execute("INSERT INTO warehouses (code, name) VALUES ('W1', 'الرئيسي')");
    const auto red = f.item("3001", "تفاح أحمر لبناني", 4.5, {{"name_lat", "Red apple"}});
    f.item("3002", "تفاح أخضر", 5.25);
    f.item("3003", "تفاح أصفر مستورد", 6);
    f.file.db().execute("INSERT INTO stock (item_id, warehouse_id, qty) VALUES (?, ?, 24)", {red, wh});

    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(900, 460);
    auto* v = new QVBoxLayout(&window);
    // The stretch pushes the row to the bottom of the window. The popup opens upwards, so it needs
    // this free height above the field for the geometry checks below to mean anything.
    v->addStretch(1);
    int changes = 0;
    auto* row = new EntryRowView(f.file.shared(), f.context, f.cart, entrySettingsFrom(f.settings, 1, wh), QColor("#1565c0"),
                                 [&changes] { ++changes; });
    v->addWidget(row);
    window.show();
    std::uint64_t ts = 1000;
    // Gaps of 120 ms are well over the 30 ms at which the state tests start to count the typist as
    // a person, so typedFast() must be false and a list is shown rather than an item added.
    typeKeys(row->itemField(), QString::fromUtf8("تفاح"), ts, 120);
    EXPECT_EQ(row->itemField()->text(), QString::fromUtf8("تفاح"));
    EXPECT_FALSE(row->state().typedFast());
    QTRY_VERIFY_WITH_TIMEOUT(row->popup()->isVisible(), 10000);
    // A visible popup is not enough: answers from the worker may still be on their way to the UI
    // thread. Waiting until none is pending keeps the row count below from being read too early.
    QTRY_COMPARE_WITH_TIMEOUT(UiDelivery::pending(), std::size_t{0}, 60000);
    EXPECT_EQ(row->popup()->list()->count(), 3);
    // It opens upwards: its bottom edge is above the field's top.
    const QPoint fieldTop = row->itemField()->mapTo(&window, QPoint(0, 0));
    // Both sides are compared in the window's coordinates, hence the mapTo() above. Y grows
    // downwards, so "above the field" means a bottom edge that is less than or equal to the
    // field's top.
    EXPECT_LE(row->popup()->geometry().bottom(), fieldTop.y());
    EXPECT_GE(row->popup()->geometry().left(), 8);
    EXPECT_LE(row->popup()->width(), 560);
    // The tick is set on the state object directly, not by a click in the popup, so sync() is
    // called by hand to bring the button text up to date.
    row->state().toggleChecked(red);
    row->sync();
    EXPECT_EQ(row->popup()->insertButton()->text(), QString::fromUtf8("إدراج (1)"));
    shoot(window, "entry-results-popup.png");

    // The highlight starts at 0, so one Down moves it to the second result, 3002. Item 3001 is
    // still ticked at this point, yet Return puts in 3002 alone: Enter follows the highlight,
    // while the ticks belong to the insert button.
    QTest::keyClick(row->itemField(), Qt::Key_Down);
    EXPECT_EQ(row->state().highlighted(), 1);
    QTest::keyClick(row->itemField(), Qt::Key_Return);
    ASSERT_EQ(f.cart.lines().size(), 1u);
    EXPECT_EQ(f.cart.lines().at(0).item_code, "3002");
    EXPECT_FALSE(row->popup()->isVisible());
    EXPECT_TRUE(row->itemField()->text().isEmpty());
    EXPECT_GE(changes, 1);
}

TEST(EntryScreens, ScansIntoTheBarcodeFieldAllReachTheCartThroughTheWorker) {
    EntryFixture f(LedgerSettings{{"tax.enabled", "1"}, {"sales.add_method", "increase_qty"}});
    f.item("5001", "ماء", 1, {{"barcode1", "6281000000017"}});
    f.item("5002", "خبز", 2, {{"barcode1", "6281000000024"}});
    QWidget window;
    auto* v = new QVBoxLayout(&window);
    int changes = 0;
    auto* row = new EntryRowView(f.file.shared(), f.context, f.cart, entrySettingsFrom(f.settings, 1, std::nullopt), QColor("#1565c0"),
                                 [&changes] { ++changes; });
    v->addWidget(row);
    window.show();
    std::uint64_t ts = 10000;
    // One scan as a scanner sends it. The extra 1000 ms separates it from the previous burst; then
    // 13 digits come 5 ms apart and Enter 5 ms after the last. For the first call that is 11005 to
    // 11065 for the digits and 11070 for Enter.
    auto scan = [&](const char* code) {
        ts += 1000;
        typeKeys(row->barcodeField(), QString::fromLatin1(code), ts, 5);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        enter.setTimestamp(ts += 5);
        QApplication::sendEvent(row->barcodeField(), &enter);
        // The field is free for the next code at once, whatever the worker is doing.
        EXPECT_TRUE(row->barcodeField()->text().isEmpty());
    };
    // Three scans back to back, the same code twice: three pieces, in order.
    scan("6281000000017");
    scan("6281000000024");
    scan("6281000000017");
    // queuedScans() also counts the scan whose look-up is still running, so zero means that the
    // last code has been handled, not merely that it was handed to the worker. The wait after it
    // lets the remaining deliveries to the UI arrive.
    QTRY_COMPARE_WITH_TIMEOUT(row->state().queuedScans(), std::size_t{0}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(UiDelivery::pending(), std::size_t{0}, 60000);
    ASSERT_EQ(f.cart.lines().size(), 2u);
    EXPECT_EQ(f.cart.lines().at(0).item_code, "5001");  // the item's code, whatever was scanned
    EXPECT_EQ(f.cart.lines().at(0).qty, 2);
    EXPECT_EQ(f.cart.lines().at(1).item_code, "5002");
    // One notification per scan, not per line: the third scan raises the quantity of the first
    // line under "increase_qty", so three scans leave two lines but three changes.
    EXPECT_EQ(changes, 3);
}

TEST(EntryScreens, TheShortcutEditorListsAndChangesItems) {
    EntryFixture f;
    const auto drinks = f.file.addGroup("G1", "مشروبات");
    f.item("1001", "عصير برتقال طازج", 7.5, {{"show_in_pos", 1}, {"pos_sort", 1}, {"group_id", drinks}, {"name_lat", "Orange juice"}});
    f.item("1002", "ماء معدني", 1, {{"show_in_pos", 1}, {"pos_sort", 2}, {"group_id", drinks}, {"image_path", "pos_water.png"}});
    f.item("1003", "قهوة عربية", 12, {{"show_in_pos", 0}});
    f.item("1004", "كعك بالتمر", 3.75, {{"show_in_pos", 1}});
    ShortcutsEditorScreen screen(f.file.shared(), f.context, QColor("#1565c0"));
    screen.resize(1000, 520);
    screen.show();
    // Three of the four items have show_in_pos set; 1003 has it at 0. Those are the two numbers in
    // the text, and 1003 is the item the bulk action below switches on.
    EXPECT_EQ(screen.state().countText(), "3 اختصاراً من 4 صنف");
    shoot(screen, "entry-shortcuts-editor.png");

    std::vector<std::string> asked;
    // Replaces the question to the user with an answer of yes and records its wording. It has to
    // be set before bulk() is called, since that is where the question is asked.
    screen.confirm = [&asked](const std::string& q) {
        asked.push_back(q);
        return true;
    };
    // The bulk action works on the filtered rows. The search leaves just the coffee, so the
    // question speaks of 1 item and the number of shortcuts in the database goes from 3 to 4.
    screen.searchField()->setText(QString::fromUtf8("قهوة"));
    screen.bulk(true);
    EXPECT_EQ(asked, std::vector<std::string>({"تفعيل اختصار 1 صنف حسب التصفية الحالية؟"}));
    EXPECT_EQ(f.file.count("SELECT COUNT(*) FROM items WHERE show_in_pos = 1"), 4);
}

TEST(EntryScreens, TheCustomerBarMatchesOnLeavingAndAddsOnItsButton) {
    testing::TradeCompany company;
    // The company object owns the database, so this shared pointer gets a deleter that does
    // nothing. `company` is declared first and therefore outlives the pointer and the view that
    // uses it.
    auto shared = std::shared_ptr<DataGateway>(&company.db(), [](DataGateway*) {});
    PartnerService partners(&company.db(), company.context());
    Partner known;
    known.code = "C1";
    known.name = "سارة";
    known.mobile = "0551112222";
    known.price_level = 3;
    partners.savePartner(known, false);

    CustomerBar bar;
    int changes = 0;
    CustomerBarView view(shared, company.context(), bar, QColor("#1565c0"), [&changes] { ++changes; });
    view.show();
    EXPECT_FALSE(view.closeButton()->isVisible());
    view.mobileField()->setText("0551112222");
    // setText() does not emit textEdited as real typing does, so the number is written into the
    // bar's own state as well. leaveField() then finds the registered customer by it and fills the
    // name and the price level.
    bar.mobile = "0551112222";
    view.leaveField();
    ASSERT_TRUE(bar.customer);
    EXPECT_EQ(bar.customer->code, "C1");
    EXPECT_EQ(view.nameField()->text(), QString::fromUtf8("سارة"));
    // The list counts from 0 and the levels from 1, so level 3 of the stored customer sits at
    // index 2.
    EXPECT_EQ(view.levelChoice()->currentIndex(), 2);  // level 3
    EXPECT_TRUE(view.closeButton()->isVisible());
    EXPECT_TRUE(view.cardAction()->isVisible());  // a registered customer's card, with partners.edit
    {
        // Without partners.edit the card is not offered, even for a registered customer.
        LedgerContext denied = company.context();
        denied.hasPermission = [](std::string_view key) { return key != "partners.edit"; };
        CustomerBar other = bar;
        CustomerBarView limited(shared, denied, other, QColor("#1565c0"));
        limited.refresh();
        EXPECT_FALSE(limited.cardAction()->isVisible());
    }
    view.backToWalkInCustomer();
    EXPECT_FALSE(bar.customer);
    EXPECT_FALSE(view.cardAction()->isVisible());  // the walk-in customer has no card here
    EXPECT_TRUE(view.nameField()->text().isEmpty());
    EXPECT_EQ(bar.priceLevelOverride, 3);  // the level stays

    // A name that matches nobody: leaving creates nothing, the add button creates it.
    bar.name = "نورة";
    // The count is taken before leaving the field so that the two steps can be told apart:
    // leaveField() must keep it unchanged, and addCustomer() must raise it by exactly one.
    const auto before = company.count("SELECT COUNT(*) FROM partners");
    view.leaveField();
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM partners"), before);
    view.addCustomer();
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM partners"), before + 1);
    ASSERT_TRUE(bar.customer);
    EXPECT_EQ(bar.customer->name, "نورة");
    EXPECT_GT(changes, 0);
}

TEST(EntryScreens, TheItemBoxAddsByTheCashiersRulesAndReadsScaleLabels) {
    EntryFixture f(LedgerSettings{{"tax.enabled", "1"}, {"sales.add_method", "increase_qty"}, {"pos.scale_prefix", "2"}});
    const auto cheese = f.item("12345", "جبن", 40, {{"unit2", "كرتون"}, {"factor2", 10}});
    int changes = 0;
    CashierItemBox box(f.file.shared(), f.context, *f.lookups, *f.additions, QColor("#1565c0"), [&changes] { ++changes; });
    const auto item = *f.lookups->getItemById(cheese);
    // No unit given means the item's first unit here; the number 2 further down picks the second,
    // the carton. Two picks of the first unit merge into quantity 2 and the carton gets its own
    // line.
    box.pick(item, std::nullopt);
    box.pick(item, std::nullopt);
    box.pick(item, 2);
    ASSERT_EQ(f.cart.lines().size(), 2u);  // the same unit merges under "increase_qty", another unit does not
    EXPECT_EQ(f.cart.lines().at(0).qty, 2);
    EXPECT_EQ(f.cart.lines().at(1).unit_name, "كرتون");
    // The label splits into prefix 2, item code 12345, the digits 001250 and check digit 3. The
    // digits stand for 1.25, so the first line goes from 2 to 3.25. The check digit follows the
    // EAN-13 rule: 14 + 3 × 11 = 47, and 3 brings it to 50.
    EXPECT_TRUE(box.preLookup("2123450012503"));
    EXPECT_DOUBLE_EQ(f.cart.lines().at(0).qty, 3.25);
    // The return value tells whether the code was dealt with, not whether something was added. A
    // refused label must also return true, or it would go on to the normal look-up as if it were
    // an ordinary barcode.
    EXPECT_TRUE(box.preLookup("2123450012507"));  // a wrong check digit is consumed with its refusal
    EXPECT_EQ(f.errors.back(), "ملصق ميزان: رقم التحقق لا يطابق — أعد المسح");
    EXPECT_FALSE(box.preLookup("12345"));  // an item's own code goes on to the normal look-up
    // This is not a count of additions. Three picks and one good label put four things into the
    // cart, while the callback has run five times by now.
    EXPECT_EQ(changes, 5);
}

TEST(EntryScreens, AnItemWithAddOnGroupsOpensTheSharedPickerWithTheLinesQuantity) {
    EntryFixture f(LedgerSettings{{"tax.enabled", "1"}});
    const auto burger = f.item("B1", "برجر", 20);
    const auto group = f.file.db().execute("INSERT INTO addon_groups (name) VALUES ('صلصات')");
    const auto cheese = f.file.db().execute("INSERT INTO addons (group_id, name, price) VALUES (?, 'جبنة', 3)", {group});
    f.file.db().execute("INSERT INTO addon_links (group_id, item_id) VALUES (?, ?)", {group, burger});
    EntryRowView row(f.file.shared(), f.context, f.cart, entrySettingsFrom(f.settings, 1, std::nullopt), QColor("#1565c0"), [] {});
    row.show();
    double shownQuantity = 0;
    // Queued before the call that opens the picker, because that call blocks in the modal dialog's
    // own event loop and returns after it closes. The zero timer fires inside that loop, ticks the
    // add-on and confirms; queued afterwards, it would never get its turn.
    QTimer::singleShot(0, [&] {
        auto* picker = qobject_cast<AddonsPickerDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(picker);
        shownQuantity = picker->state().quantity();
        // The chips are found by object name, built from the add-on's database id, so renaming
        // them in the picker breaks this test.
        picker->findChild<QPushButton*>(QString("addonChip%1").arg(cheese))->click();
        QApplication::processEvents();
        picker->findChild<QPushButton*>("addonsConfirm")->click();
    });
    // The additions object of the widget is used here, not the fixture's; both write to the same
    // cart. The quantity 2 passed in is what the picker must show.
    row.additions().addItemToLines(*f.lookups->getItemById(burger), 2);
    EXPECT_EQ(shownQuantity, 2);
    ASSERT_EQ(f.cart.lines().size(), 1u);
    EXPECT_EQ(f.cart.lines().at(0).note, "جبنة");
    // The add-on goes into the price of one piece, 20 + 3 = 23, and is not multiplied by the
    // quantity of 2. Its name is kept as the line's note.
    EXPECT_NEAR(f.cart.lines().at(0).price, 23, 1e-9);
}

// The answer has three meanings that a caller must keep apart: a text to save, an empty string to
// delete the note, and no value when the dialog was cancelled and the old note stays. Each block
// uses a fresh dialog, since an answer closes it.
TEST(EntryScreens, TheLineNoteDialogSavesTrimsDeletesOrCancels) {
    {
        LineNoteDialog dialog(QColor("#1565c0"), "", "برجر");
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("ملاحظة على «برجر»"));
        EXPECT_EQ(dialog.deleteButton(), nullptr);  // no note yet: nothing to delete
        dialog.editor()->setPlainText(QString::fromUtf8("  بدون بصل \n"));
        dialog.saveButton()->click();
        EXPECT_EQ(dialog.answer(), "بدون بصل");
    }
    {
        LineNoteDialog dialog(QColor("#1565c0"), "تغليف هدية", "عطر");
        ASSERT_NE(dialog.deleteButton(), nullptr);
        dialog.deleteButton()->click();
        EXPECT_EQ(dialog.answer(), "");
    }
    {
        LineNoteDialog dialog(QColor("#1565c0"), "تغليف هدية", "عطر");
        dialog.reject();
        EXPECT_EQ(dialog.answer(), std::nullopt);
    }
}

TEST(EntryScreens, AScannerBurstInADialogGoesToTheCart) {
    EntryFixture f(LedgerSettings{{"tax.enabled", "1"}});
    f.item("8001", "حلوى", 2, {{"barcode1", "62810001"}});
    QDialog dialog;
    auto* amount = new QLineEdit(&dialog);
    amount->setText("12.5");
    bool accepted = false;
    QObject::connect(amount, &QLineEdit::returnPressed, [&accepted] { accepted = true; });
    // The second function decides which objects the filter watches: here just the direct children
    // of the dialog, so the field has to be created with the dialog as its parent.
    ScanBurstFilter filter([&f](const std::string& code) { f.row->submitScan(code); },
                           [&dialog](QObject* o) { return o->parent() == &dialog; });
    qApp->installEventFilter(&filter);
    dialog.show();
    std::uint64_t ts = 5000;
    // Eight digits 4 ms apart, from 5004 to 5032, and Enter at 5036: fast and long enough to count
    // as a scan. The code goes to the entry row's queue, and neither the digits nor the Enter may
    // remain in the dialog.
    typeKeys(amount, QStringLiteral("62810001"), ts, 4);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    enter.setTimestamp(ts + 4);
    QApplication::sendEvent(amount, &enter);
    EXPECT_EQ(amount->text(), QStringLiteral("12.5"));  // restored
    EXPECT_FALSE(accepted);                              // the Enter did not reach the dialog
    ASSERT_EQ(f.cart.lines().size(), 1u);
    EXPECT_EQ(f.cart.lines().at(0).item_name, "حلوى");

    // A person typing in the same field is left alone.
    amount->clear();
    // `ts` still stands at 5032, since the scan's Enter did not advance it. The four digits come
    // 180 ms apart, up to 5752, and Enter at 6052, so nothing here resembles a burst: the text
    // stays, returnPressed fires and the cart keeps its one line.
    typeKeys(amount, QStringLiteral("1500"), ts, 180);
    QKeyEvent humanEnter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    humanEnter.setTimestamp(ts + 300);
    QApplication::sendEvent(amount, &humanEnter);
    EXPECT_EQ(amount->text(), QStringLiteral("1500"));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(f.cart.lines().size(), 1u);
    qApp->removeEventFilter(&filter);
}

// On the cashier screen itself: scans typed into the entry row become the screen's own cart lines (so the
// recovery file and the grid follow), the customer bar follows the screen's customer, and emptying the cart
// empties the bar's buyer fields with it.
TEST(EntryScreens, OnTheCashierScreenScansFillTheScreensCartAndTheBarFollowsItsCustomer) {
    EntryFixture f(LedgerSettings{{"tax.enabled", "1"}, {"sales.add_method", "increase_qty"}});
    f.item("5001", "ماء", 1, {{"barcode1", "6281000000017"}});
    testing::TempFolder folder;
    CashierSetup setup;
    // A plain pointer without ownership. The fixture holds the database and is declared before the
    // screen, so it is destroyed after it; that order must be kept.
    setup.gateway = f.file.shared().get();
    setup.context = f.context;
    setup.context.ledger.settings = std::make_shared<LedgerSettings>(f.settings);
    setup.terminal = "T1";
    setup.recoveryFile = folder.path() / "cart.json";
    setup.rights.may = [](std::string_view) { return true; };
    setup.rights.signedIn = true;
    PosScreenHooks hooks;
    // With background loading off, the test supplies the opening values itself through
    // applyDefaults() below instead of waiting for a load.
    hooks.loadInBackground = false;
    PosScreen screen(std::move(setup), QColor("#1D5FA8"), std::move(hooks));
    plugEntryIntoPosScreen(screen, f.file.shared(), QColor("#1D5FA8"));
    SaleScreenDefaults opening;
    opening.nonTransitWarehouses = 1;
    screen.state().applyDefaults(opening);
    screen.resize(1280, 720);
    screen.show();

    auto* barcode = screen.findChild<EntryRowView*>()->barcodeField();
    std::uint64_t ts = 10000;
    for (int i = 0; i < 2; ++i) {
        ts += 1000;
        typeKeys(barcode, QStringLiteral("6281000000017"), ts, 5);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        enter.setTimestamp(ts += 5);
        QApplication::sendEvent(barcode, &enter);
    }
    // The size is tested first so that at(0) is not reached while the cart is still empty. Two
    // scans of one code must end as a single line with quantity 2, because of "increase_qty".
    QTRY_VERIFY_WITH_TIMEOUT(screen.state().lines().size() == 1 && screen.state().lines().at(0).qty == 2, 10000);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "cart.json"));

    auto* bar = screen.findChild<CustomerBarView*>();
    ASSERT_NE(bar, nullptr);
    screen.state().setWalkInName("سالم");
    EXPECT_EQ(bar->nameField()->text(), QStringLiteral("سالم"));
    // Real key events this time, so the typed number reaches the bar's state by itself;
    // leaveField() then passes it on to the screen as the walk-in customer's mobile.
    QTest::keyClicks(bar->mobileField(), QStringLiteral("0551234567"));
    bar->leaveField();
    EXPECT_EQ(screen.state().walkInMobile(), "0551234567");
    shoot(screen, "entry-on-cashier.png");
    screen.state().resetAfterSale();
    EXPECT_TRUE(screen.state().lines().empty());
    EXPECT_TRUE(bar->nameField()->text().isEmpty());
    EXPECT_TRUE(bar->mobileField()->text().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "cart.json"));
}


// The cashier screen with its bar over a real company file: warehouses and cost centres of the opening load,
// the phase chip, the moment of the last redraw from an injected clock; grabbed in Arabic and in English.
struct BarOnScreen {
    // Builds the screen, plugs the entry row and bar into it and then applies opening values with
    // two warehouses and one cost centre. The fixture is used by reference and must outlive this
    // object.
    explicit BarOnScreen(EntryFixture& f, const std::filesystem::path& folder) {
        warehouseA = f.file.db().execute("INSERT INTO warehouses (code, name) VALUES ('W1', 'الرئيسي')");
        warehouseB = f.file.db().execute("INSERT INTO warehouses (code, name) VALUES ('W2', 'المعرض')");
        CashierSetup setup;
        setup.gateway = f.file.shared().get();
        setup.context = f.context;
        setup.context.ledger.settings = std::make_shared<LedgerSettings>(f.settings);
        setup.terminal = "T1";
        setup.recoveryFile = folder / "cart.json";
        setup.rights.may = [](std::string_view) { return true; };
        setup.rights.signedIn = true;
        PosScreenHooks hooks;
        hooks.loadInBackground = false;
        screen = std::make_unique<PosScreen>(std::move(setup), QColor("#1D5FA8"), std::move(hooks));
        // The clock captures `this`, so an instance must stay where it was built; moving it would
        // leave the screen reading the old object. `moment` is declared before `screen`, so it
        // still exists while the screen is destroyed.
        plugEntryIntoPosScreen(*screen, f.file.shared(), QColor("#1D5FA8"), [this] { return moment; });
        SaleScreenDefaults opening;
        opening.nonTransitWarehouses = 2;
        for (auto [id, name] : {std::pair{warehouseA, "الرئيسي"}, {warehouseB, "المعرض"}}) {
            Warehouse w;
            w.id = id;
            w.name = name;
            opening.warehouses.push_back(w);
        }
        opening.saleWarehouse = warehouseA;
        CostCenter centre;
        centre.id = 7;
        centre.code = "C7";
        centre.name = "فرع العليا";
        opening.costCenters = {centre};
        screen->state().applyDefaults(opening);
        bar = screen->findChild<CashierBarView*>();
    }
    std::int64_t warehouseA = 0, warehouseB = 0;
    // The time the bar's clock shows. A test changes it between redraws, which makes the displayed
    // text exact and independent of the real time.
    DateTime moment{2026, 12, 16, 9, 5, 0, 0};
    std::unique_ptr<PosScreen> screen;
    // Owned by the screen and found by type once the entry is plugged in; it stays null if no bar
    // was created, so check it before use.
    CashierBarView* bar = nullptr;
};

TEST(EntryScreens, TheBarHoldsTheWarehouseCostCentrePhaseAndTheMomentOfItsRedraw) {
    EntryFixture f(LedgerSettings{{"tax.enabled", "1"}, {"zatca.phase", "phase2"}, {"costcenter.enabled", "1"}});
    const auto water = f.item("5001", "ماء", 1, {{"barcode1", "6281000000017"}});
    testing::TempFolder folder;
    BarOnScreen on(f, folder.path());
    ASSERT_NE(on.bar, nullptr);
    on.screen->resize(1280, 720);
    on.screen->show();

    QComboBox* warehouse = on.bar->warehouseChoice();
    ASSERT_EQ(warehouse->count(), 2);
    EXPECT_EQ(warehouse->currentText(), QStringLiteral("الرئيسي"));
    // Emitting activated() by hand does not move the combo box itself. The new text checked below
    // therefore proves that the choice went to the screen's state and came back from it into the
    // bar.
    warehouse->activated(1);  // the cashier picks the second warehouse
    EXPECT_EQ(on.screen->state().saleWarehouse(), on.warehouseB);
    EXPECT_EQ(warehouse->currentText(), QStringLiteral("المعرض"));
    auto* row = on.screen->findChild<EntryRowView*>();
    EXPECT_EQ(row->additions().settings().warehouseId, on.warehouseB);  // new lines are costed there

    QComboBox* centre = on.bar->costCentreChoice();
    EXPECT_TRUE(centre->isVisible());
    // Index -1 means that no cost centre is chosen, and the placeholder shows in its place. There
    // is no empty first entry, so index 0 below is already the centre with id 7.
    EXPECT_EQ(centre->currentIndex(), -1);
    EXPECT_EQ(centre->placeholderText(), QStringLiteral("مركز التكلفة"));
    centre->activated(0);
    EXPECT_EQ(on.screen->state().costCenter(), 7);

    EXPECT_EQ(on.bar->phaseChip()->text(), QStringLiteral("الفاتورة متوافقة مع المرحلة الثانية"));
    EXPECT_TRUE(on.bar->clockLabel()->text().contains(QStringLiteral("2026-12-16 09:05")));
    // A redraw after a scan shows its own moment.
    on.moment.minute = 6;
    on.screen->state().addItemLine(*f.lookups->getItemById(water));
    EXPECT_TRUE(on.bar->clockLabel()->text().contains(QStringLiteral("2026-12-16 09:06")));

    EXPECT_FALSE(on.bar->oneRow());  // 1280 wide: the customer group over the item group
    // The layout must switch in both directions, so the window is widened and then narrowed again.
    // The change of layout may come with a later event, which is why it is waited for.
    on.screen->resize(1900, 720);
    QTRY_VERIFY(on.bar->oneRow());
    on.screen->resize(1280, 720);
    QTRY_VERIFY(!on.bar->oneRow());
    if (const char* dir = std::getenv("TESVAR_SHOTS")) {
        QCoreApplication::processEvents();  // the pending layout, so the picture shows what a frame would
        on.screen->grab().save(QString(dir) + "/entry2-bar-ar.png");
    }
}

TEST(EntryScreens, WithCostCentresOffAndNoEInvoicingTheBarSaysSo) {
    // The helper still loads a cost centre, so the hidden choice comes from the setting and not
    // from an empty list. No "zatca.phase" is set, which gives the chip its plain text.
    EntryFixture f(LedgerSettings{{"tax.enabled", "1"}, {"costcenter.enabled", "0"}});
    testing::TempFolder folder;
    BarOnScreen on(f, folder.path());
    on.screen->show();
    EXPECT_FALSE(on.bar->costCentreChoice()->isVisible());
    EXPECT_EQ(on.bar->phaseChip()->text(), QStringLiteral("فاتورة"));
}

// Step entry in the row: the chips of a two-unit item, the quantity between minus and plus, the price.
TEST(EntryScreens, StepEntryShowsTheUnitChipsQuantityAndPrice) {
    EntryFixture f(LedgerSettings{{"tax.enabled", "1"}});
    const auto oil = f.item("9101", "زيت زيتون", 20, {{"unit2", "كرتون"}, {"factor2", 12}});
    // The carton's own price of 230 differs on purpose from 12 × 20 = 240: the price field below
    // can show 230 only if the unit's stored price is taken rather than the factor times the piece
    // price.
    f.unitPrice(oil, 2, 1, 230);
    for (const char* language : {"ar", "en"}) {
        // Set before the widgets are created, so that their texts are made in this language. Each
        // pass also has its own window and cart, and the count of one line holds for both.
        setUiLanguage(language);
        const bool english = std::string(language) == "en";
        QWidget window;
        window.setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        window.resize(1000, 200);
        auto* v = new QVBoxLayout(&window);
        v->addStretch(1);
        EntryCart cart;
        auto* row = new EntryRowView(f.file.shared(), f.context, cart, entrySettingsFrom(f.settings, 1, std::nullopt),
                                     QColor("#1565c0"), {}, /*stepEntry=*/true);
        v->addWidget(row);
        window.show();
        EXPECT_FALSE(row->quantityField()->isVisible());  // nothing waits in the row
        EXPECT_FALSE(row->addButton()->isEnabled());
        EXPECT_EQ(row->unitLabel()->text(), QString::fromStdString(tr("الوحدة")));

        row->state().textEdited(EntryField::item, "9101", 1000);
        row->state().enterPressed(EntryField::item);
        // The look-up runs on the worker, so the item enters the row some time after Enter. Only
        // then does sync() have something to show, as the state was driven directly and not
        // through the field.
        QTRY_VERIFY_WITH_TIMEOUT(row->state().entryItem().has_value(), 10000);
        row->sync();
        EXPECT_TRUE(row->quantityField()->isVisible());
        EXPECT_TRUE(row->priceField()->isVisible());
        EXPECT_TRUE(row->addButton()->isEnabled());
        ASSERT_TRUE(row->unitButton()->isVisible());
        row->unitButton()->click();
        ASSERT_TRUE(row->unitChipsRow()->isVisible());
        auto chips = row->unitChipsRow()->findChildren<QPushButton*>();
        ASSERT_EQ(chips.size(), 2);
        if (const char* dir = std::getenv("TESVAR_SHOTS")) {
            QCoreApplication::processEvents();
            window.grab().save(QString(dir) + "/entry2-step-entry-" + language + ".png");
        }
        chips[1]->click();
        QTRY_VERIFY(!row->unitChipsRow()->isVisible());
        EXPECT_EQ(row->priceField()->text(), QStringLiteral("230"));
        EXPECT_EQ(row->unitButton()->text(), QString::fromStdString(tr("كرتون")));
        row->findChild<QToolButton*>(QStringLiteral("entry-qty-plus"))->click();
        EXPECT_EQ(row->quantityField()->text(), QStringLiteral("2"));
        row->addButton()->click();
        ASSERT_EQ(cart.lines().size(), 1u);
        EXPECT_EQ(cart.lines().at(0).qty, 2);
        EXPECT_EQ(cart.lines().at(0).unit_name, "كرتون");
        EXPECT_FALSE(row->quantityField()->isVisible());
    }
    // The language belongs to the whole process. Other tests compare with Arabic texts, so it is
    // put back after the English pass.
    setUiLanguage("ar");
}

// The cashier screen with its bar and the row, in English, left to right.
TEST(EntryScreens, TheCashierBarInEnglish) {
    // Language and layout direction are both process-wide and are set before the screen is built,
    // so that its texts and its layout start out in English, left to right.
    setUiLanguage("en");
    QApplication::setLayoutDirection(Qt::LeftToRight);
    EntryFixture f(LedgerSettings{{"tax.enabled", "1"}, {"zatca.phase", "phase1"}, {"costcenter.enabled", "1"}});
    testing::TempFolder folder;
    BarOnScreen on(f, folder.path());
    on.screen->resize(1280, 720);
    on.screen->show();
    EXPECT_EQ(on.bar->phaseChip()->text(), QString::fromStdString(tr("الفاتورة متوافقة مع المرحلة الأولى")));
    // The check above would also pass if tr() had no translation and gave back the Arabic text.
    // This one makes sure that a translation really exists.
    EXPECT_NE(on.bar->phaseChip()->text(), QStringLiteral("الفاتورة متوافقة مع المرحلة الأولى"));
    if (const char* dir = std::getenv("TESVAR_SHOTS")) {
        QCoreApplication::processEvents();
        on.screen->grab().save(QString(dir) + "/entry2-bar-en.png");
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
