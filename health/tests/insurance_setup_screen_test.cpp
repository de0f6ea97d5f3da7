// The insurance set-up screen as a widget: its empty state, the payer, policy and class dialogs saving
// through the store, the refusal a user reads, contract prices, the code import with its result, and
// pictures of the screen and the class dialog in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <fstream>

#include "access/auth/session_view.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/screens/insurance_setup_screen.h"
#include "health/insurance/screens/json_message_dialog.h"
#include "health/screens/health_screens.h"
#include "health/testing/health_fixture.h"
#include "ui/shell/screen_registry.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/theme.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Every toast shown since the last call, in order.
std::vector<std::string> takeToasts(QWidget& screen) {
    std::vector<std::string> out;
    MessageArea* area = MessageArea::of(&screen);
    // The text is copied before advance() moves the area on. The loop runs until no toast is
    // current, so the queue is drained and the next call returns only what was shown in between.
    while (const ToastMessage* toast = area->current()) {
        out.push_back(toast->text);
        area->advance();
    }
    return out;
}

// Waits up to 60 seconds, with the event loop turning, until the screen has no work running. The
// extra round of events afterwards handles what the last piece of work has posted, so the widgets
// are up to date when a test reads them. Call it after each action that loads or saves.
void settle(InsuranceSetupScreen& screen) {
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    QCoreApplication::processEvents();
}

QStringList shownTexts(QWidget& root) {
    QStringList out;
    // Visibility is asked relative to the root, so a label counts as shown even when the root
    // itself was never put on screen. Most tests here rely on that.
    for (QLabel* l : root.findChildren<QLabel*>())
        if (l->isVisibleTo(&root) && !l->text().isEmpty()) out << l->text();
    return out;
}

void keepPicture(QWidget& widget, const std::string& name) {
    // Pictures are written only when the variable names a folder. They are not compared with
    // anything, so without it this does nothing.
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR"))
        widget.grab().save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png");
}

// Both settings belong to the whole process, so a test that changes them has to put them back for
// the tests after it.
void setLanguage(const std::string& language) {
    setUiLanguage(language);
    QApplication::setLayoutDirection(language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
}

TEST(InsuranceSetupScreenWidget, AnEmptyCompanyAsksForPayersAndShowsNoPolicyButtons) {
    HealthCompany company;
    InsuranceSetupScreen screen(company.context());
    settle(screen);
    EXPECT_TRUE(shownTexts(screen).contains(QStringLiteral("أضف شركات التأمين")));
    // Without a payer these two buttons do not exist at all, so their accessors return null; they
    // are not merely disabled.
    EXPECT_FALSE(screen.pricesButton());
    EXPECT_FALSE(screen.newPolicyButton());
    EXPECT_TRUE(screen.nphiesButton()->isEnabled()) << "it opens the NPHIES settings";
    EXPECT_TRUE(screen.importButton()->isEnabled());
}

TEST(InsuranceSetupScreenWidget, PayerPolicyAndClassSaveThroughTheirDialogs) {
    HealthCompany company;
    // Saving a payer also creates its account, so the chart of accounts has to be in place first.
    company.addStandardChart();
    InsuranceSetupScreen screen(company.context());
    settle(screen);
    screen.resize(1100, 700);

    PayerDialog* payer = screen.editPayer(std::nullopt);
    EXPECT_FALSE(payer->parentChoice()->isVisibleTo(payer));
    EXPECT_FALSE(payer->intermediaryHint()->isVisibleTo(payer));
    payer->codeField()->setText("B12");
    payer->nameField()->setText("بوبا");
    // Going through an intermediary still needs the company's NPHIES id. The field's label carries
    // the required mark, and the field is left empty here so that the save is refused.
    payer->setGateway("intermediary");
    EXPECT_TRUE(payer->intermediaryHint()->isVisibleTo(payer));
    EXPECT_TRUE(shownTexts(*payer).contains(QStringLiteral("معرّف الشركة في نفيس *")));
    // The whole database is dumped, so a stray partner or account would show up as well as a stray
    // payer.
    const std::string before = company.dump();
    payer->saveButton()->click();
    settle(screen);
    EXPECT_EQ(takeToasts(screen), std::vector<std::string>{"الربط بنفيس يحتاج معرّف الشركة في نفيس"});
    EXPECT_EQ(company.dump(), before) << "a refused save writes nothing";

    // A fresh dialog starts again with the default gateway, for which no NPHIES id is demanded.
    payer = screen.editPayer(std::nullopt);
    payer->codeField()->setText("B12");
    payer->nameField()->setText("بوبا");
    payer->saveButton()->click();
    settle(screen);
    EXPECT_EQ(takeToasts(screen), std::vector<std::string>{"حُفظت الشركة وحسابها"});
    ASSERT_EQ(screen.payerRows().size(), 1u);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM partners WHERE code = 'INS-B12'"), 1);
    // The button appears once there is a payer to attach a policy to.
    ASSERT_TRUE(screen.newPolicyButton());

    // The parent payer is offered for the "tpa" kind and was hidden for a new payer's default kind
    // above. Rejecting the dialog stores nothing.
    PayerDialog* tpa = screen.editPayer(std::nullopt);
    tpa->setKind("tpa");
    EXPECT_TRUE(tpa->parentChoice()->isVisibleTo(tpa));
    tpa->reject();

    PolicyDialog* policy = screen.editInsurancePolicy(std::nullopt);
    policy->numberField()->setText("P-100");
    policy->setDates("2025-01-01", "2025-12-31");
    policy->saveButton()->click();
    settle(screen);
    ASSERT_EQ(screen.state().policies().size(), 1u);
    // Taken as a copy, so its id stays usable after the class dialogs make the screen reload its
    // lists.
    const InsurancePolicy saved = screen.state().policies().front();
    EXPECT_EQ(saved.endDate, "2025-12-31");
    EXPECT_TRUE(shownTexts(screen).contains(QStringLiteral("حتى 2025-12-31")));

    PolicyClassDialog* k = screen.editPolicyClass(*saved.id, std::nullopt);
    k->nameField()->setText("VIP");
    // The fields are addressed by position: 0 is the copay percentage and 2 the annual limit, as
    // the stored row and the summary below confirm. Reordering them in the dialog breaks these
    // lines.
    k->amountFields()[0]->setText("20");
    k->amountFields()[2]->setText("10,000");
    k->excludedChips()[4]->click();  // dental
    k->authChips()[2]->click();      // lab
    k->saveButton()->click();
    settle(screen);
    const Row row = company.db().query("SELECT * FROM policy_classes").front();
    EXPECT_EQ(row.text("excluded_categories"), "dental");
    EXPECT_EQ(row.text("auth_categories"), "lab");
    // The typed "10,000" is stored as a real number, without its separator.
    EXPECT_EQ(row["annual_limit"].toText(), "10000.0");
    // The label must match in full: percentage, yearly limit with two decimals, excluded
    // categories. The lab approval chosen above is not part of this text.
    EXPECT_TRUE(shownTexts(screen).contains(QStringLiteral("تحمّل 20% · سنوي 10,000.00 · مستثنى: أسنان")));

    PolicyClassDialog* bad = screen.editPolicyClass(*saved.id, std::nullopt);
    bad->nameField()->setText("X");
    // Half a point above the upper limit of 100. The count below stays at 1 because only the first
    // class was saved.
    bad->amountFields()[0]->setText("100.5");
    bad->saveButton()->click();
    settle(screen);
    EXPECT_EQ(takeToasts(screen), std::vector<std::string>{"نسبة التحمّل بين ٠ و١٠٠"});
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM policy_classes"), 1);
}

TEST(InsuranceSetupScreenWidget, ContractPricesAndTheCodeImport) {
    HealthCompany company;
    const auto payer = company.addPayer({.name = "بوبا"});
    const auto service = company.addService({.code = "C1", .name = "كشف"});
    // The price is inserted directly, so the dialog has an existing value to load.
    company.db().execute("INSERT INTO payer_prices VALUES (?, ?, 1250.5)", {payer, service});
    InsuranceSetupScreen screen(company.context());
    settle(screen);
    screen.editContractPrices();
    // The dialog is fetched only after the screen has settled, since its prices have to be loaded
    // first.
    settle(screen);
    ContractPricesDialog* prices = screen.lastPricesDialog();
    ASSERT_TRUE(prices);
    ASSERT_EQ(prices->priceFields().size(), 1u);
    // The stored 1250.5 gains a thousands separator but no padding zero, unlike the two-decimal
    // amounts in the class summary.
    EXPECT_EQ(prices->priceFields()[0]->text(), QStringLiteral("1,250.5"));
    // An unreadable price is refused instead of being taken as 0, and the message names the
    // service by code and name so that the user can find its row.
    prices->priceFields()[0]->setText("x");
    prices->saveButton()->click();
    settle(screen);
    EXPECT_EQ(takeToasts(screen), std::vector<std::string>{"سعر العقد غير صحيح: C1 — كشف"});
    screen.editContractPrices();
    settle(screen);
    prices = screen.lastPricesDialog();
    ASSERT_TRUE(prices);
    prices->priceFields()[0]->setText("900");
    prices->saveButton()->click();
    settle(screen);
    EXPECT_EQ(takeToasts(screen), std::vector<std::string>{"حُفظت أسعار العقد"});
    EXPECT_EQ(queryDouble(company.db(), "SELECT price FROM payer_prices"), 900);

    testing::TempFolder folder;
    const std::string csv = folder.file("codes.csv");
    std::ofstream(csv) << "code,display\nK02.9,\"Dental caries, unspecified\"\n,lost\n";
    // Replaces the file dialog, which would wait for a user. The path is captured by reference, so
    // it must live until the file has been chosen.
    screen.setFileChooser([&](QWidget*) { return QString::fromStdString(csv); });
    CodeImportDialog* import = screen.showCodeImportDialog();
    EXPECT_FALSE(import->importButton()->isEnabled()) << "nothing to import before a file is chosen";
    import->setKind("dental");
    import->chooseFile();
    EXPECT_TRUE(import->importButton()->isEnabled());
    import->importButton()->click();
    // Checked before settling: once the work has finished the indicator is hidden again, as the
    // check after settling shows.
    EXPECT_TRUE(screen.busyIndicator()->isVisibleTo(&screen)) << "the import shows that it works";
    settle(screen);
    EXPECT_FALSE(screen.busyIndicator()->isVisibleTo(&screen));
    ASSERT_TRUE(screen.lastResultDialog());
    EXPECT_EQ(screen.lastResultDialog()->windowTitle(), QStringLiteral("استُورد سطر واحد"));
    EXPECT_EQ(screen.lastResultDialog()->bodyLabel()->text(), QStringLiteral("تُرك 1:\nسطر 3: بلا رمز"));
    EXPECT_EQ(company.db().query("SELECT display FROM ref_codes WHERE system = 'dental' AND code = 'K02.9'").front().text("display"),
              "Dental caries, unspecified");
    screen.lastResultDialog()->accept();
}

TEST(InsuranceSetupScreenWidget, TheJsonDialogShowsIndentedPlainText) {
    QWidget host;
    // The ordered JSON type keeps insertion order, so "resourceType" stays ahead of "note"; the
    // default type would sort the keys.
    nlohmann::ordered_json value = {{"resourceType", "Bundle"}, {"note", "<b>x</b>"}};
    QDialog* dialog = showJsonMessageDialog(&host, "رسالة FHIR (نفيس)", value);
    auto* text = dialog->findChild<QLabel*>(QStringLiteral("jsonText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("{\n  \"resourceType\": \"Bundle\",\n  \"note\": \"<b>x</b>\"\n}"));
    // With plain text the "<b>" in the value is displayed as written instead of turning the text
    // bold. The direction is fixed left to right, so JSON stays readable in an Arabic interface.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->layoutDirection(), Qt::LeftToRight);
    dialog->reject();
}

// A session with nobody signed in. Asking it for settings aborts the process, so the test below
// also shows that registering the screens does not touch them.
struct NoSession : SessionView {
    SettingsStore& settingsStore() override { std::abort(); }
    std::shared_ptr<const SignedInUser> user() const override { return nullptr; }
};

TEST(InsuranceSetupScreenWidget, TheScreenIsRegisteredUnderTheMenusName) {
    ScreenRegistry registry;
    NoSession session;
    registerHealthScreens(registry, session);
    EXPECT_TRUE(registry.has("InsuranceSetupScreen"));
}

TEST(InsuranceSetupScreenWidget, PicturesInBothLanguages) {
    HealthCompany company;
    const auto bupa = company.addPayer({.name = "بوبا العربية", .code = "B12", .gateway = "nphies"});
    company.addPayer({.name = "التعاونية", .kind = "tpa"});
    const auto policy = company.addPolicy(bupa, "P-2025");
    // The fixture call takes just the payer and the policy number, so the holder and end date
    // shown in the picture are filled in directly.
    company.db().execute("UPDATE insurance_policies SET holder_name = 'أرامكو', end_date = '2025-12-31' WHERE id = ?", {policy});
    company.addClass(policy, {.name = "VIP", .copayPct = 10, .copayMax = 50, .annualLimit = 100000, .excluded = "dental,physio"});
    company.addClass(policy, {.name = "A", .copayPct = 20});
    const testing::RestoreThemeOnExit theme;  // the look the next test expects
    applyTheme(false);
    for (const std::string language : {"ar", "en"}) {
        // Set before the screen is built, so that its texts are created in this language.
        setLanguage(language);
        InsuranceSetupScreen screen(company.context());
        settle(screen);
        // The policy belongs to this payer, so it has to be selected, and its data loaded, before
        // the classes can be read and pictured.
        screen.selectPayer(bupa);
        settle(screen);
        screen.resize(1180, 640);
        screen.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(screen.payerRows().size(), 2u);
        keepPicture(screen, "insurance-setup-" + language);
        // A hard assertion, because the next line takes the last class, and back() on an empty
        // list is undefined.
        ASSERT_EQ(screen.state().classesOf(policy).size(), 2u);
        PolicyClassDialog* dialog = screen.editPolicyClass(policy, screen.state().classesOf(policy).back());
        dialog->resize(560, 420);
        QCoreApplication::processEvents();
        keepPicture(*dialog, "insurance-class-" + language);
        if (language == "en") EXPECT_EQ(dialog->windowTitle(), QString::fromStdString(tr("فئة الوثيقة")));
        dialog->reject();
        // Kind and gateway are changed only to bring their dependent fields into the picture.
        // Rejecting drops the changes, so the second language starts from the same data.
        PayerDialog* payer = screen.editPayer(screen.state().payers().back());
        payer->setKind("tpa");
        payer->setGateway("nphies");
        payer->resize(500, 620);
        QCoreApplication::processEvents();
        keepPicture(*payer, "insurance-payer-" + language);
        payer->reject();
    }
    // The other tests compare against Arabic texts, so the process must not be left in English.
    setLanguage("ar");
}

}  // namespace
}  // namespace tesvar
