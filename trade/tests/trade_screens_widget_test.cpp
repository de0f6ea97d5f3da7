// The partner, instalment, warranty and payment-term screens as widgets: what they show, the buttons the
// rights allow, and the refusals that reach the user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

#include "core/dates/dates.h"
#include "core/text/translation.h"
#include "trade/screens/instalment_screens.h"
#include "ui/widgets/value_tiles.h"
#include "trade/screens/partner_dialogs.h"
#include "trade/screens/partners_screen.h"
#include "trade/screens/payment_terms_screen.h"
#include "trade/screens/warranty_policies_screen.h"
#include "trade/tests/trade_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using testing::TradeCompany;

// The colour argument of the screens and dialogs; no assertion compares against it.
const QColor kSales(0x1E, 0x63, 0xB5);

// Deferred deletes are sent explicitly because a plain processEvents() outside an event loop
// doesn't carry them out, and replaced widgets would still be found by findChild. Three passes let
// work queued by one pass run in the next. It doesn't wait for time to pass, so anything behind a
// running timer needs waitUntil instead.
void runQueued() {
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// isVisibleTo(&root) asks whether a label would show if root were shown, so the result doesn't
// depend on root being on screen. Hidden and empty labels are left out, which lets a test take a
// text found here as one the user can see.
QStringList labelTexts(QWidget& root) {
    QStringList out;
    for (QLabel* l : root.findChildren<QLabel*>())
        if (l->isVisibleTo(&root) && !l->text().isEmpty()) out << l->text();
    return out;
}

// Writes a PNG only when TESVAR_SHOT_DIR is set, and the folder must exist already. The result of
// the save isn't checked, so pictures never decide whether a test passes.
void keepPicture(QWidget& screen, const char* name) {
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) screen.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// As the user types it: the field's text and its edit signal.
void type(QLineEdit* field, const QString& text) {
    // setText() alone emits textChanged but not textEdited, so code listening for the user's edits
    // would miss the change; hence the signal by hand.
    field->setText(text);
    emit field->textEdited(text);
}

// The deleter does nothing because the company file owns the gateway. The company must therefore
// outlive each screen that holds this pointer, which is why the tests declare it first.
std::shared_ptr<DataGateway> shared(DataGateway& db) { return std::shared_ptr<DataGateway>(&db, [](DataGateway*) {}); }

// Three customers for the screen tests: one who owes 1250.50 from a credit sale, one in credit by
// 20 from a return, and a retail customer with no account. The first one's mobile is also the
// number used in the lead tests. The names and flags are written straight into the table after the
// partners are added, so the expected texts below depend on these updates.
struct ListedCompany : TradeCompany {
    std::int64_t owing = 0, owed = 0, retail = 0;
    ListedCompany() {
        file.addAccount("121001", "أ", "121");
        file.addAccount("121002", "ب", "121");
        owing = file.addPartner("121001", "customer", "121001");
        owed = file.addPartner("121002", "customer", "121002");
        retail = file.addPartner("121003", "customer", std::nullopt);
        db().execute("UPDATE partners SET name = 'مؤسسة الريان', mobile = '0551234567', credit_limit = 5000 WHERE id = ?", {owing});
        db().execute("UPDATE partners SET name = 'شركة النور' WHERE id = ?", {owed});
        db().execute("UPDATE partners SET name = 'عميل نقدي', is_retail = 1 WHERE id = ?", {retail});
        file.addCreditInvoice({.docNo = "S-1", .date = "2025-01-01", .partnerId = owing, .net = 1250.5});
        file.addCreditInvoice({.kind = "sale_return", .docNo = "R-1", .date = "2025-01-02", .partnerId = owed, .net = 20});
    }
};

TEST(PartnersScreenWidget, ListsThePartnersWithTheirBalancesAndTheRightsButtons) {
    ListedCompany c;
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1100, 600);
    // The last argument makes the window the parent, which deletes the screen with it. The window
    // is declared after the company, so the screen is gone before the gateway is.
    auto* screen = new PartnersScreen(shared(c.db()), c.context(), "customer", kSales, std::nullopt, {}, &window);
    screen->resize(1100, 600);
    window.show();
    runQueued();
    ASSERT_EQ(screen->state().rows().size(), 3u);
    EXPECT_TRUE(labelTexts(*screen).contains(QStringLiteral("3 جهات")));
    DataTableModel* model = screen->table()->model();
    ASSERT_EQ(model->loadedRows(), 3);
    // Eight columns with full rights and seven for the reader below: one column depends on the
    // rights, so a fixed column index past the balance isn't the same cell for both users.
    ASSERT_EQ(model->columnCount(), 8);
    EXPECT_EQ(model->data(model->index(0, 5), Qt::DisplayRole).toString(), QStringLiteral("1,250.50 مدين"));
    EXPECT_EQ(model->data(model->index(1, 5), Qt::DisplayRole).toString(), QStringLiteral("20.00 دائن"));
    EXPECT_EQ(model->data(model->index(0, 4), Qt::DisplayRole).toString(), QStringLiteral("5,000.00"));
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("partners-fix-taxable")));
    keepPicture(window, "partners-screen");

    // Typing restarts the pause; the list reloads when it ends, not before.
    auto* search = screen->findChild<QLineEdit*>(QStringLiteral("partners-search"));
    // Six key presses arrive one after another with no pause, so the search timer is still running
    // right after them and the three old rows are still listed. Then waitUntil lets the timer run
    // out, and the code 121002 leaves one row.
    QTest::keyClicks(search, QStringLiteral("121002"));
    EXPECT_TRUE(screen->searchTimer()->isActive());
    EXPECT_EQ(screen->state().rows().size(), 3u);
    EXPECT_TRUE(testing::waitUntil([&] { return screen->state().rows().size() == 1u; }));
    EXPECT_FALSE(screen->searchTimer()->isActive());

    // The same company seen with the view right alone. The button that fixes tax customers isn't
    // created at all, rather than being hidden or disabled, so findChild returns null.
    PartnersScreen reader(shared(c.db()), c.contextWith({"partners.view"}), "customer", kSales);
    runQueued();
    EXPECT_FALSE(reader.findChild<QWidget*>(QStringLiteral("partners-fix-taxable")));
    EXPECT_EQ(reader.table()->model()->columnCount(), 7);
}

// A customer made elsewhere (at the till, at the desk, on another device) is listed once the list's tab is
// chosen again, without a press on «تحديث».
TEST(PartnersScreenWidget, ACustomerMadeElsewhereIsListedWhenTheTabIsShownAgain) {
    ListedCompany c;
    QStackedWidget tabs;
    auto* screen = new PartnersScreen(shared(c.db()), c.context(), "customer", kSales);
    auto* other = new QWidget;
    // The stack takes ownership of both pages and shows the first one added, so the list is the
    // visible tab at the start.
    tabs.addWidget(screen);
    tabs.addWidget(other);
    tabs.resize(1100, 600);
    tabs.show();
    runQueued();
    ASSERT_EQ(screen->state().rows().size(), 3u);
    tabs.setCurrentWidget(other);
    // Written with plain SQL, past the service, so nothing in this process tells the screen about
    // the new row. Being shown again is the only thing that can make it read: three rows while
    // hidden, four afterwards. The reload needn't be finished when setCurrentWidget returns, hence
    // the wait.
    c.db().execute("INSERT INTO partners (code, name, kind, is_active) VALUES ('121009', 'عميل من نقطة البيع', 'customer', 1)");
    EXPECT_EQ(screen->state().rows().size(), 3u) << "nothing read while another tab is shown";
    tabs.setCurrentWidget(screen);
    EXPECT_TRUE(testing::waitUntil([&] { return screen->state().rows().size() == 4u; }));
}

// On a laptop screen (1370 px) the list's action columns and titles show whole in both languages: «كشف حساب»
// was cut to «كش…» when each column took only its flex's share of the width.
TEST(PartnersScreenWidget, TheActionColumnsShowTheirWholeTextOnALaptopScreen) {
    ListedCompany c;
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        // The language is global and is set before the widgets are built, so that their texts are
        // made in it. It is put back to Arabic after the loop because later tests in this program
        // compare Arabic texts.
        setUiLanguage(language);
        QWidget window;
        window.setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        window.resize(1370, 700);
        auto* column = new QVBoxLayout(&window);
        PartnersScreenLinks links;
        links.openStatement = [](const Partner&) {};
        auto* screen = new PartnersScreen(shared(c.db()), c.context(), "customer", kSales, std::nullopt, links);
        column->addWidget(screen);
        window.show();
        runQueued();
        DataTableModel* model = screen->table()->model();
        ASSERT_EQ(model->loadedRows(), 3);
        ASSERT_EQ(model->columnCount(), 8);
        const QHeaderView* header = screen->table()->header();
        // Columns 6 and 7 hold the actions. Each text is measured in the font the model itself
        // gives for the cell, since a bold or larger font needs more room, and 12 pixels are added
        // for the cell's padding. A text 60 pixels wide thus needs a section of at least 72.
        for (int col : {6, 7}) {
            const QModelIndex cell = model->index(0, col);
            const QString text = model->data(cell, Qt::DisplayRole).toString();
            ASSERT_FALSE(text.isEmpty());
            const QFontMetrics metrics(model->data(cell, Qt::FontRole).value<QFont>());
            EXPECT_GE(header->sectionSize(col), metrics.horizontalAdvance(text) + 12) << text.toStdString();
        }
        for (int col = 0; col < 8; ++col) {
            // «الرقم الضريبي» and «السقف الائتماني» were cut too.
            const QString title = model->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
            const QFontMetrics metrics(model->headerData(col, Qt::Horizontal, Qt::FontRole).value<QFont>());
            EXPECT_GE(header->sectionSize(col), metrics.horizontalAdvance(title) + 12) << title.toStdString();
        }
        int sum = 0;
        for (int col = 0; col < 8; ++col) sum += header->sectionSize(col);
        // Widening some columns must take the room from others: a sum above the viewport's width
        // would mean scrolling sideways, and one below it an empty strip.
        EXPECT_EQ(sum, screen->table()->grid()->viewport()->width()) << "and the columns still fill the table";
    }
    setUiLanguage("ar");
}

// A customer typed in by hand whose mobile a lead has: after the save the card asks to link the lead, names
// it, and links it only when told to.
TEST(PartnerCardWidget, ACustomersMobileOffersToLinkItsLead) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "linked" : "declined");
        ListedCompany c;
        c.db().execute("INSERT INTO leads (origin, received_at, name, mobile, status, stage, module) VALUES "
                       "('manual', '2026-12-01T09:00:00', 'سارة المحتملة', '0551234567', 'new', 'new', 'sales')");
        PartnerService service(&c.db(), c.context());
        PartnerCardDialog card([&]() -> PartnerService& { return service; }, std::nullopt, "customer", kSales);
        card.resize(680, 720);
        card.show();
        runQueued();
        type(card.field("name"), QStringLiteral("سارة"));
        type(card.field("mobile"), QStringLiteral("0551234567"));
        QString asked;
        std::function<void()> answer;
        // save() doesn't return while the question is open, so the answer has to be scheduled
        // before the call and runs inside the dialog's own event loop. If the question isn't up
        // yet, the function schedules itself again 20 ms later. It is a named std::function
        // because a lambda can't refer to itself otherwise.
        answer = [&] {
            auto* dialog = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                QTimer::singleShot(20, answer);
                return;
            }
            asked = dialog->messageLabel()->text();
            keepPicture(*dialog, "partner-lead-link");
            if (yes) dialog->okButton()->click();
            else dialog->reject();
        };
        QTimer::singleShot(20, answer);
        card.save();
        EXPECT_EQ(card.result(), QDialog::Accepted) << "the customer is saved either way";
        EXPECT_TRUE(asked.contains(QStringLiteral("«سارة المحتملة»"))) << asked.toStdString();
        // The query selects 1 for a lead joined to the new customer, and count() gives 0 when no
        // row matches, so the declined run proves the link is absent. The customer is picked by
        // name because another partner has the same mobile.
        EXPECT_EQ(c.count("SELECT 1 FROM leads l JOIN partners p ON p.id = l.partner_id WHERE p.name = 'سارة'"), yes ? 1 : 0);
    }
}

// The same offer where a document makes its customer: the quick customer dialog of «عميل جديد» asks to link
// the lead of the typed mobile after its save, so the lead closes as its customer's.
TEST(QuickCustomerWidget, ACustomersMobileOffersToLinkItsLead) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "linked" : "declined");
        ListedCompany c;
        c.db().execute("INSERT INTO leads (origin, received_at, name, mobile, status, stage, module) VALUES "
                       "('manual', '2026-12-01T09:00:00', 'سارة المحتملة', '0551234567', 'new', 'new', 'sales')");
        PartnerService service(&c.db(), c.context());
        QuickCustomerDialog dialog([&]() -> PartnerService& { return service; }, kSales);
        dialog.show();
        runQueued();
        // The form is filled in the state rather than through the fields, so this test covers what
        // happens from save() onwards and not the typing.
        dialog.state().form.name = "سارة";
        dialog.state().form.mobile = "0551234567";
        QString asked;
        std::function<void()> answer;
        answer = [&] {
            auto* confirm = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget());
            if (!confirm) {
                QTimer::singleShot(20, answer);
                return;
            }
            asked = confirm->messageLabel()->text();
            if (yes) confirm->okButton()->click();
            else confirm->reject();
        };
        QTimer::singleShot(20, answer);
        // Blocks until the scheduled answer has closed the question. Declining ends only the
        // question: the dialog is still accepted and saved() holds the new customer.
        dialog.save();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << "the customer is saved either way";
        ASSERT_TRUE(dialog.saved());
        EXPECT_TRUE(asked.contains(QStringLiteral("«سارة المحتملة»"))) << asked.toStdString();
        EXPECT_EQ(c.count("SELECT 1 FROM leads l JOIN partners p ON p.id = l.partner_id WHERE p.name = 'سارة'"), yes ? 1 : 0);
    }
}

TEST(PartnerCardWidget, ProposesTheCodeFollowsTheVatNumberAndSavesOnlyWithTheRight) {
    ListedCompany c;
    PartnerService service(&c.db(), c.context());
    PartnerCardDialog card([&]() -> PartnerService& { return service; }, std::nullopt, "customer", kSales);
    card.setLayoutDirection(Qt::RightToLeft);
    card.resize(680, 720);
    card.show();
    runQueued();
    EXPECT_EQ(card.windowTitle(), QStringLiteral("بطاقة زبون"));
    EXPECT_EQ(card.field("code")->text(), QStringLiteral("121004"));  // 121003 is a partner's code already
    // Typed key by key, so the card sees each unfinished number on the way; the taxable switch is
    // read after the fifteenth digit, when the number is complete and valid.
    QTest::keyClicks(card.field("vat"), QStringLiteral("300000000000003"));
    EXPECT_TRUE(card.state().taxable());
    type(card.field("name"), QStringLiteral("زبون جديد"));
    keepPicture(card, "partner-card");
    EXPECT_TRUE(card.saveButton()->isEnabled());
    card.save();
    EXPECT_EQ(card.result(), QDialog::Accepted);
    EXPECT_EQ(c.count("SELECT is_taxable FROM partners WHERE name = 'زبون جديد'"), 1);

    // The partner is read through the service with full rights and shown by a card with the view
    // right only. The fields are filled all the same; it is the Save button that is disabled.
    PartnerService readerService(&c.db(), c.contextWith({"partners.view"}));
    PartnerCardDialog reader([&]() -> PartnerService& { return readerService; }, service.getPartnerById(c.owing),
                             "customer", kSales);
    EXPECT_EQ(reader.field("name")->text(), QStringLiteral("مؤسسة الريان"));
    EXPECT_FALSE(reader.saveButton()->isEnabled());
}

// A saved customer's card carries the CRM file button of that customer; a new card, the walk-in customer and
// a vendor do not.
TEST(PartnerCardWidget, ASavedCustomerOpensItsCrmFile) {
    ListedCompany c;
    PartnerService service(&c.db(), c.context());
    std::vector<std::string> asked;
    // partnerCrmFileButton() returns a reference to one shared factory, so assigning it changes
    // what later cards get. This one records its calls in a local vector and must be cleared
    // before that vector goes, as the last line of the test does.
    partnerCrmFileButton() = [&asked](const std::string& kind, std::int64_t id) -> QWidget* {
        asked.push_back(kind + ":" + std::to_string(id));
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("crmFileButton"));
        return button;
    };
    const auto customer = service.getPartnerById(c.owing);
    ASSERT_TRUE(customer);
    // Only the copies in memory are changed; the table still holds an ordinary customer with this
    // id. The card must therefore decide from the Partner it is handed.
    auto walkIn = *customer;
    walkIn.is_retail = true;
    auto vendor = *customer;
    vendor.kind = "vendor";
    struct Case {
        const char* name;
        std::optional<Partner> partner;
        bool button;
    };
    for (const Case& k : {Case{"saved", customer, true}, Case{"new", std::nullopt, false}, Case{"walk-in", walkIn, false},
                          Case{"vendor", vendor, false}}) {
        SCOPED_TRACE(k.name);
        asked.clear();
        PartnerCardDialog card([&]() -> PartnerService& { return service; }, k.partner, "customer", kSales);
        EXPECT_EQ(card.findChild<QToolButton*>(QStringLiteral("crmFileButton")) != nullptr, k.button);
        // An empty list means the factory wasn't even called for the new, walk-in and vendor
        // cards. For the saved one it is called exactly once, while the card is being constructed:
        // the dialog is never shown here.
        EXPECT_EQ(asked, k.button ? std::vector<std::string>{"customer:" + std::to_string(c.owing)} : std::vector<std::string>{});
    }
    partnerCrmFileButton() = nullptr;
}

TEST(QuickCustomerWidget, TheTaxBoxShowsTheAddressAndRefusalsStayInTheDialog) {
    TradeCompany c;
    PartnerService service(&c.db(), c.context());
    QuickCustomerDialog dialog([&]() -> PartnerService& { return service; }, kSales);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.resize(520, 760);
    dialog.show();
    runQueued();
    EXPECT_FALSE(dialog.findChild<QLineEdit*>(QStringLiteral("vat")));
    // Changing the state doesn't redraw the dialog by itself. The refused save does, so the
    // building number field and the message are looked for only after it.
    dialog.state().form.taxCustomer = true;
    dialog.state().form.name = "مؤسسة";
    dialog.state().form.vatNumber = "300000000000004";
    dialog.save();
    runQueued();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    QLabel* error = nullptr;
    // More than one label can carry the name error, so the one that isn't hidden is taken; the
    // ASSERT catches the case where none is showing.
    for (QLabel* l : dialog.findChildren<QLabel*>(QStringLiteral("error")))
        if (!l->isHidden()) error = l;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("الرقم الضريبي السعودي يبدأ وينتهي بالرقم 3"));
    EXPECT_TRUE(dialog.findChild<QLineEdit*>(QStringLiteral("building_no")));
    keepPicture(dialog, "quick-customer");
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM partners"), 0);
}

TEST(InstalmentScreensWidget, PlansAndDueInstalmentsWithTheirFigures) {
    TradeCompany c;
    c.file.addAccount("121001", "زبون", "121");
    const auto customer = c.file.addPartner("121001", "customer", "121001");
    c.db().execute("UPDATE partners SET name = 'مؤسسة الريان' WHERE id = ?", {customer});
    InstalmentPlanService service(&c.db(), c.context());
    InstalmentPlan plan;
    plan.partner_id = customer;
    plan.start_date = "2025-01-10";
    plan.total = 300;
    plan.count = 3;
    // 300 in three parts is 100 each, falling on the 10th of January, February and March. On the
    // test's day, 11 February, the first two are due, which gives the 2 rows and the 200.00
    // expected of the due list.
    plan.instalments = buildInstalmentSchedule(3, 1, "2025-01-10", 300);
    // The save also writes the new id into plan; the dialog further down reads it from there.
    service.saveInstalmentPlan(plan);
    // The last member supplies today's date, so the due and late figures don't change with the day
    // the tests are run.
    const InstalmentViews views{shared(c.db()), c.context(), std::nullopt, kSales, [] { return std::string("2025-02-11"); }};
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1000, 500);
    auto* plans = new InstalmentPlansScreen(views, &window);
    plans->resize(1000, 500);
    window.show();
    runQueued();
    ASSERT_EQ(plans->state().rows().size(), 1u);
    EXPECT_TRUE(labelTexts(*plans).contains(QStringLiteral("المتبقي: 300.00")));
    keepPicture(window, "instalment-plans");

    DueInstalmentsScreen due(views);
    due.resize(1000, 500);
    due.show();
    runQueued();
    EXPECT_EQ(due.state().rows().size(), 2u);
    EXPECT_TRUE(labelTexts(due).contains(QStringLiteral("2 قسط · المتبقي: 200.00")));
    keepPicture(due, "due-instalments");

    InstalmentPlanDialog view(*service.getInstalmentPlan(*plan.id), views);
    view.resize(700, 500);
    view.show();
    runQueued();
    EXPECT_TRUE(labelTexts(view).contains(QStringLiteral("متأخر")));
    // The money summary: five tiles of one row, captions over their amounts, the paid one green.
    const auto tiles = view.findChild<QWidget*>(QStringLiteral("instalment-summary"))->findChildren<LabelValueTile*>();
    ASSERT_EQ(tiles.size(), 5);
    EXPECT_EQ(tiles[0]->labelView()->text(), QStringLiteral("الإجمالي"));
    EXPECT_EQ(tiles[0]->valueView()->text(), QStringLiteral("300.00"));
    EXPECT_EQ(tiles[0]->valueColour(), installmentsAccentColor());
    EXPECT_EQ(tiles[3]->valueColour(), QColor(0x2E, 0x7D, 0x32));
    // Nothing has been paid, so the last tile repeats the total of 300.00. The widths below may
    // differ by one pixel, because the row's width needn't divide evenly by five.
    EXPECT_EQ(tiles[4]->valueView()->text(), QStringLiteral("300.00"));
    EXPECT_NEAR(tiles[1]->width(), tiles[2]->width(), 1);
    keepPicture(view, "instalment-plan");

    // Opened for an amount already fixed at 1150, the dialog locks the total field, and it finds
    // the customer's name from the id alone.
    NewInstalmentPlanDialog fresh(views, 7, customer, std::nullopt, 1150.0);
    fresh.show();
    runQueued();
    EXPECT_TRUE(labelTexts(fresh).contains(QStringLiteral("مؤسسة الريان")));
    EXPECT_FALSE(fresh.findChild<QLineEdit*>(QStringLiteral("total"))->isEnabled());
    keepPicture(fresh, "new-instalment-plan");
}

TEST(SettingsListsWidget, WarrantyPoliciesAndPaymentTermsShowTheirRows) {
    TradeCompany c;
    c.db().execute("INSERT INTO warranty_policies (name, months, terms, is_default) VALUES ('ضمان الوكيل', 24, 'ضد عيوب الصناعة', 1)");
    c.db().execute("INSERT INTO warranty_policies (name, months, is_active) VALUES ('ضمان المحل', 6, 0)");
    WarrantyPoliciesScreen policies(shared(c.db()), c.context(), kSales);
    policies.setLayoutDirection(Qt::RightToLeft);
    policies.resize(800, 400);
    policies.show();
    runQueued();
    const QStringList texts = labelTexts(policies);
    // 24 months are shown as 2 years. The second policy below covers the other texts: it is
    // inactive and has no written terms.
    EXPECT_TRUE(texts.contains(QStringLiteral("ضمان الوكيل (2 سنوات)"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("موقوفة")));
    EXPECT_TRUE(texts.contains(QStringLiteral("بلا شروط مكتوبة")));
    keepPicture(policies, "warranty-policies");

    PaymentTermService(&c.db(), c.context()).loadPaymentTerms();
    PaymentTerm term;
    term.name = "خلال 30 يوم";
    term.days = 30;
    // A tier of 10 days and 2 percent, which must be read back as the discount text expected at
    // the end.
    term.tiers = {{10, 2, ""}};
    PaymentTermService(&c.db(), c.context()).savePaymentTerm(term);
    PaymentTermsScreen terms(shared(c.db()), c.context(), kSales);
    terms.setLayoutDirection(Qt::RightToLeft);
    terms.resize(900, 500);
    terms.show();
    runQueued();
    // Selecting through the state doesn't redraw the screen, so refresh() has to follow before the
    // tiers are looked for.
    terms.state().selectTerm(0);
    terms.refresh();
    runQueued();
    EXPECT_TRUE(labelTexts(terms).contains(QStringLiteral("خلال 10 يوم ⇒ حسم 2%")));
    keepPicture(terms, "payment-terms");
}

// A term changed on its card (name, days or a tier) and not saved is asked about before the tab goes; a term
// only picked, a field typed back, or a term just saved asks nothing.
TEST(SettingsListsWidget, LeavingAnUnsavedPaymentTermAsksFirst) {
    TradeCompany c;
    PaymentTerm term;
    term.name = "خلال 30 يوم";
    term.days = 30;
    PaymentTermService(&c.db(), c.context()).savePaymentTerm(term);
    PaymentTermsScreen terms(shared(c.db()), c.context(), kSales);
    terms.show();
    runQueued();
    std::vector<std::string> asked;
    bool leave = false;
    // Replaces the question box with a recorder whose answer is the current value of leave, so the
    // test can say no first and yes later without a modal dialog.
    terms.askLeave = [&](const std::string& message) {
        asked.push_back(message);
        return leave;
    };
    EXPECT_TRUE(terms.confirmLeave());
    terms.state().selectTerm(0);
    terms.refresh();
    runQueued();
    auto* days = terms.findChild<QLineEdit*>(QStringLiteral("term-days"));
    ASSERT_NE(days, nullptr);
    EXPECT_FALSE(terms.hasUnsavedChanges());
    // Typed to 45 and back to 30: unsaved changes are judged by comparing with the saved term, not
    // by whether the field was touched, so nothing is asked.
    type(days, QStringLiteral("45"));
    type(days, QStringLiteral("30"));
    EXPECT_TRUE(terms.confirmLeave());
    EXPECT_TRUE(asked.empty());

    type(days, QStringLiteral("45"));
    EXPECT_TRUE(terms.hasUnsavedChanges());
    EXPECT_FALSE(terms.confirmLeave());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "في شرط الدفع تعديلٌ لم يُحفظ — أتتركه؟");
    EXPECT_EQ(days->text(), QStringLiteral("45"));
    leave = true;
    EXPECT_TRUE(terms.confirmLeave());
    EXPECT_EQ(asked.size(), 2u);

    // Agreeing to leave doesn't throw the typed days away: the save that follows still stores 45.
    // After it the saved term is the new basis for comparison, so the screen has nothing unsaved.
    terms.state().save();
    EXPECT_EQ(queryInt(c.db(), "SELECT days FROM payment_terms WHERE name = 'خلال 30 يوم'"), 45);
    EXPECT_FALSE(terms.hasUnsavedChanges());
    terms.state().addTier("10", "2");  // a tier is kept until the term is saved
    EXPECT_TRUE(terms.hasUnsavedChanges());
    // Removing the tier just added brings the term back to what is saved, and the last
    // confirmLeave() asks nothing: the count of questions stays at 2.
    terms.state().removeTier(0);
    EXPECT_FALSE(terms.hasUnsavedChanges());
    EXPECT_TRUE(terms.confirmLeave());
    EXPECT_EQ(asked.size(), 2u);
}

// Days typed on one term, then another term clicked in the list: asked first; a no keeps the typed days.
TEST(SettingsListsWidget, ChoosingAnotherPaymentTermAsksAboutTheTypedOne) {
    TradeCompany c;
    for (const auto& [name, days] : std::vector<std::pair<std::string, int>>{{"خلال 30 يوم", 30}, {"خلال 60 يوم", 60}}) {
        PaymentTerm term;
        term.name = name;
        term.days = days;
        PaymentTermService(&c.db(), c.context()).savePaymentTerm(term);
    }
    PaymentTermsScreen terms(shared(c.db()), c.context(), kSales);
    terms.show();
    runQueued();
    std::vector<std::string> asked;
    bool leave = false;
    terms.askLeave = [&](const std::string& message) {
        asked.push_back(message);
        return leave;
    };
    // Emits the list's signal instead of moving a mouse. The list is looked up on each click, so
    // the lambda holds no pointer that a redraw could leave dangling.
    const auto click = [&](int row) {
        auto* list = terms.findChild<QListWidget*>(QStringLiteral("terms"));
        ASSERT_NE(list, nullptr);
        emit list->itemClicked(list->item(row));
        runQueued();
    };
    click(0);
    // The name is read from the state rather than written here, so the test doesn't rely on the
    // order in which the two terms are listed.
    const std::string first = terms.state().selected()->name;
    type(terms.findChild<QLineEdit*>(QStringLiteral("term-days")), QStringLiteral("45"));
    click(0);
    EXPECT_TRUE(asked.empty()) << "the same term again";
    // The answer is no, so both the selection and the typed 45 must stay. With yes, the same click
    // further down moves to the other term.
    click(1);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(terms.state().selected()->name, first);
    EXPECT_EQ(terms.findChild<QLineEdit*>(QStringLiteral("term-days"))->text(), QStringLiteral("45"));
    leave = true;
    click(1);
    EXPECT_NE(terms.state().selected()->name, first);
}

}  // namespace
}  // namespace tesvar
