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
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>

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

namespace tesvar {
namespace {

using testing::EntryFixture;

// Keys as a keyboard sends them, each with its own event time.
void typeKeys(QWidget* field, const QString& text, std::uint64_t& ts, int gapMs) {
    for (const QChar ch : text) {
        ts += gapMs;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        press.setTimestamp(ts);
        QApplication::sendEvent(field, &press);
    }
}

void shoot(QWidget& widget, const char* name) {
    if (const char* folder = std::getenv("TESVAR_SHOTS")) widget.grab().save(QString(folder) + "/" + name);
}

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
    v->addStretch(1);
    int changes = 0;
    auto* row = new EntryRowView(f.file.shared(), f.context, f.cart, entrySettingsFrom(f.settings, 1, wh), QColor("#1565c0"),
                                 [&changes] { ++changes; });
    v->addWidget(row);
    window.show();
    std::uint64_t ts = 1000;
    typeKeys(row->itemField(), QString::fromUtf8("تفاح"), ts, 120);
    EXPECT_EQ(row->itemField()->text(), QString::fromUtf8("تفاح"));
    EXPECT_FALSE(row->state().typedFast());
    QTRY_VERIFY_WITH_TIMEOUT(row->popup()->isVisible(), 10000);
    QTRY_COMPARE(UiDelivery::pending(), std::size_t{0});
    EXPECT_EQ(row->popup()->list()->count(), 3);
    // It opens upwards: its bottom edge is above the field's top.
    const QPoint fieldTop = row->itemField()->mapTo(&window, QPoint(0, 0));
    EXPECT_LE(row->popup()->geometry().bottom(), fieldTop.y());
    EXPECT_GE(row->popup()->geometry().left(), 8);
    EXPECT_LE(row->popup()->width(), 560);
    row->state().toggleChecked(red);
    row->sync();
    EXPECT_EQ(row->popup()->insertButton()->text(), QString::fromUtf8("إدراج (1)"));
    shoot(window, "entry-results-popup.png");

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
    QTRY_COMPARE_WITH_TIMEOUT(row->state().queuedScans(), std::size_t{0}, 10000);
    QTRY_COMPARE(UiDelivery::pending(), std::size_t{0});
    ASSERT_EQ(f.cart.lines().size(), 2u);
    EXPECT_EQ(f.cart.lines().at(0).item_code, "6281000000017");
    EXPECT_EQ(f.cart.lines().at(0).qty, 2);
    EXPECT_EQ(f.cart.lines().at(1).item_code, "6281000000024");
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
    EXPECT_EQ(screen.state().countText(), "3 اختصاراً من 4 صنف");
    shoot(screen, "entry-shortcuts-editor.png");

    std::vector<std::string> asked;
    screen.confirm = [&asked](const std::string& q) {
        asked.push_back(q);
        return true;
    };
    screen.searchField()->setText(QString::fromUtf8("قهوة"));
    screen.bulk(true);
    EXPECT_EQ(asked, std::vector<std::string>({"تفعيل اختصار 1 صنف حسب التصفية الحالية؟"}));
    EXPECT_EQ(f.file.count("SELECT COUNT(*) FROM items WHERE show_in_pos = 1"), 4);
}

TEST(EntryScreens, TheCustomerBarMatchesOnLeavingAndAddsOnItsButton) {
    testing::TradeCompany company;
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
    bar.mobile = "0551112222";
    view.leaveField();
    ASSERT_TRUE(bar.customer);
    EXPECT_EQ(bar.customer->code, "C1");
    EXPECT_EQ(view.nameField()->text(), QString::fromUtf8("سارة"));
    EXPECT_EQ(view.levelChoice()->currentIndex(), 2);  // level 3
    EXPECT_TRUE(view.closeButton()->isVisible());
    view.backToWalkInCustomer();
    EXPECT_FALSE(bar.customer);
    EXPECT_TRUE(view.nameField()->text().isEmpty());
    EXPECT_EQ(bar.priceLevelOverride, 3);  // the level stays

    // A name that matches nobody: leaving creates nothing, the add button creates it.
    bar.name = "نورة";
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
    box.pick(item, std::nullopt);
    box.pick(item, std::nullopt);
    box.pick(item, 2);
    ASSERT_EQ(f.cart.lines().size(), 2u);  // the same unit merges under "increase_qty", another unit does not
    EXPECT_EQ(f.cart.lines().at(0).qty, 2);
    EXPECT_EQ(f.cart.lines().at(1).unit_name, "كرتون");
    EXPECT_TRUE(box.preLookup("2123450012503"));
    EXPECT_DOUBLE_EQ(f.cart.lines().at(0).qty, 3.25);
    EXPECT_TRUE(box.preLookup("2123450012507"));  // a wrong check digit is consumed with its refusal
    EXPECT_EQ(f.errors.back(), "ملصق ميزان: رقم التحقق لا يطابق — أعد المسح");
    EXPECT_FALSE(box.preLookup("12345"));  // an item's own code goes on to the normal look-up
    EXPECT_EQ(changes, 5);
}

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
    ScanBurstFilter filter([&f](const std::string& code) { f.row->submitScan(code); },
                           [&dialog](QObject* o) { return o->parent() == &dialog; });
    qApp->installEventFilter(&filter);
    dialog.show();
    std::uint64_t ts = 5000;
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
    setup.gateway = f.file.shared().get();
    setup.context = f.context;
    setup.context.ledger.settings = std::make_shared<LedgerSettings>(f.settings);
    setup.terminal = "T1";
    setup.recoveryFile = folder.path() / "cart.json";
    setup.rights.may = [](std::string_view) { return true; };
    setup.rights.signedIn = true;
    PosScreenHooks hooks;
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
    QTRY_VERIFY_WITH_TIMEOUT(screen.state().lines().size() == 1 && screen.state().lines().at(0).qty == 2, 10000);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "cart.json"));

    auto* bar = screen.findChild<CustomerBarView*>();
    ASSERT_NE(bar, nullptr);
    screen.state().setWalkInName("سالم");
    EXPECT_EQ(bar->nameField()->text(), QStringLiteral("سالم"));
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

}  // namespace
}  // namespace tesvar
