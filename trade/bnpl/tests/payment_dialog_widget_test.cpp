// The payment dialog and the settings view as widgets on a real company file: a demonstration session run
// from the buttons to its approval with the QR code read back, a session given up by Escape withdrawn at a
// fake provider on 127.0.0.1, and the settings view's providers and exclusions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// The ZXing header reads this macro while it is being included, so the define must stay above it;
// decodeQr relies on text() giving a std::string that compares directly with the payment's QR
// data.
#define ZX_USE_UTF8 1  // Result::text() as UTF-8
#include <ZXing/ReadBarcode.h>

#include <cstdlib>

#include "access/settings/settings_store.h"
#include "accounting/tests/company_fixture.h"
#include "access/audit/audit_log.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"
#include "core/testing/test_home.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "trade/bnpl/bnpl_demo.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/bnpl/screens/bnpl_payment_dialog.h"
#include "trade/bnpl/screens/bnpl_settings_screen.h"
#include "trade/bnpl/tests/fake_provider.h"
#include "ui/tests/ui_screens_test_util.h"

namespace tesvar {
namespace {

using testing::CompanyFile;
using testing::settleBackground;

// Wraps a gateway owned by the CompanyFile in a shared_ptr whose deleter does nothing, since code
// that takes shared ownership must not delete it. The CompanyFile therefore has to outlive every
// holder of the pointer.
std::shared_ptr<DataGateway> paymentBorrowed(DataGateway& db) { return std::shared_ptr<DataGateway>(&db, [](DataGateway*) {}); }

// Reads a QR code back from rendered pixels and returns its text, or an empty string when no valid
// code is found.
std::string decodeQr(const QImage& image) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // Lum means one byte per pixel, hence the grayscale conversion above. The row stride is passed
    // as well because QImage pads each row to four bytes: a 221 pixel wide image has rows of 224
    // bytes. The view borrows the pixels, so gray must live until the barcode has been read.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    const auto result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    return result.isValid() ? result.text() : std::string();
}

// Saves a picture of the widget only when TESVAR_SHOTS names a directory, so ordinary runs write
// nothing. The result of save() is not checked: a picture that cannot be written does not fail the
// test.
void shoot(QWidget& widget, const char* name) {
    const char* dir = std::getenv("TESVAR_SHOTS");
    if (!dir) return;
    widget.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/") + QString::fromLatin1(name));
}

// The single item carries the whole amount, so the items and the sale agree whatever amount a test
// passes.
BnplDialogInputs saleOf(double amount) {
    BnplDialogInputs inputs;
    inputs.buyerName = "سارة القحطاني";
    inputs.phone = "0551234567";
    inputs.amount = amount;
    inputs.source = "sale";
    inputs.items = {{"جهاز قياس الضغط", 1, amount, "A1"}};
    return inputs;
}

TEST(BnplPaymentDialog, ADemoSessionRunsFromTheButtonsToItsApproval) {
    CompanyFile f;
    auto transport = std::make_shared<BnplDemoSimulator>(std::chrono::milliseconds(0));
    auto client = std::make_unique<TabbyClient>(TabbyConfig{}, true, transport);
    // One service serves both languages, while each turn of the loop opens its own dialog and
    // creates its own payment. The zero delay given to the simulator keeps the test from waiting
    // on it.
    auto service = std::make_shared<BnplPaymentService>(&f.db(), std::move(client), f.context());
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == std::string("en") ? Qt::LeftToRight : Qt::RightToLeft);
        BnplPaymentDialog dialog(service, paymentBorrowed(f.db()), saleOf(1150), true);
        dialog.show();
        EXPECT_EQ(dialog.findChildren<QWidget*>(QStringLiteral("demo-note")).size(), 1);
        shoot(dialog, language == std::string("ar") ? "bnpl2-dialog-entry-ar.png" : "bnpl2-dialog-entry-en.png");
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("start")), Qt::LeftButton);
        // The session is created in the background, so the dialog's state may only be read after
        // this. The check below is an ASSERT because the later lines dereference the payment.
        settleBackground();
        ASSERT_TRUE(dialog.state().payment().has_value());
        const auto* qr = dialog.findChild<QLabel*>(QStringLiteral("qr"));
        ASSERT_TRUE(qr && qr->isVisible());
        EXPECT_EQ(qr->pixmap().size(), QSize(220, 220));
        // Compares what a scanner would read from the label with the data of the payment, so a
        // code drawn too small, cropped or from other data fails here.
        EXPECT_EQ(decodeQr(qr->pixmap().toImage()), *dialog.state().payment()->qrData());
        shoot(dialog, language == std::string("ar") ? "bnpl2-dialog-qr-ar.png" : "bnpl2-dialog-qr-en.png");
        // The simulator approves at the third status read.
        auto* check = dialog.findChild<QPushButton*>(QStringLiteral("check-now"));
        // Three clicks are the most the approval needs. The visibility test ends the loop early
        // once the dialog has closed itself.
        for (int i = 0; i < 3 && dialog.isVisible(); ++i) {
            QTest::mouseClick(check, Qt::LeftButton);
            settleBackground();
        }
        EXPECT_EQ(dialog.result().has_value(), true);
        EXPECT_EQ(dialog.result()->status(), "authorized");
        EXPECT_FALSE(dialog.isVisible());
    }
    // Language and layout direction belong to the whole process and the loop ends in English, so
    // both are put back for the tests that follow.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(BnplPaymentDialog, EscapeWithdrawsTheOpenCheckout) {
    CompanyFile f;
    testing::FakeProvider fake;
    // Both replies belong to the same route and are used in order: the first answers the
    // eligibility check, the second the checkout itself, which yields session sess-1 and payment
    // pay-1.
    fake.script("POST /api/v2/checkout",
                {{200, R"({"status":"created"})"},
                 {200, R"({"id":"sess-1","status":"created","payment":{"id":"pay-1"},"configuration":{"available_products":)"
                       R"({"installments":[{"web_url":"https://checkout.tabby.ai/x"}]}}})"}});
    fake.script("POST /api/v2/checkout/sess-1/cancel", {{200, "{}"}});
    BnplPaymentContext context;
    context.gateway = paymentBorrowed(f.db());
    // With bnpl.demo at 0 the payment goes through liveTransport to the fake server, and the
    // dialog must show no demonstration note.
    context.settings = {{"tabby.merchant_code", "M1"}, {"bnpl.demo", "0"}};
    context.ledger = f.context();
    context.liveTransport = std::make_shared<BnplHttpTransport>(std::make_shared<CurlHttpClient>(), fake.origin());
    // The stored secrets are global, so they are emptied again once the dialog has returned.
    setBnplStoredSecrets({{kTabbySecretName, "sk"}});
    bool ran = false;
    std::optional<BnplPayment> result;
    // startBnplPayment does not return until its modal dialog is done, so the steps are queued
    // beforehand and run inside the dialog's event loop. A failed ASSERT leaves only this lambda;
    // the ran flag tells the test whether the steps reached their end.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<BnplPaymentDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->findChildren<QWidget*>(QStringLiteral("demo-note")).isEmpty());
        dialog->state().start();
        settleBackground();
        EXPECT_TRUE(dialog->state().payment().has_value());
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Lets the withdrawal started by Escape reach the fake provider before the requests are
        // counted.
        settleBackground();
        ran = true;
    });
    result = startBnplPayment(nullptr, context, "tabby", saleOf(230));
    setBnplStoredSecrets({});
    EXPECT_TRUE(ran);
    EXPECT_FALSE(result.has_value());
    std::size_t cancels = 0;
    for (const auto& r : fake.requests()) cancels += r.path == "/api/v2/checkout/sess-1/cancel";
    EXPECT_EQ(cancels, 1u);
    EXPECT_EQ(queryScalar(f.db(), "SELECT status FROM bnpl_payments")->toText(), "cancelled");
    // No steps are queued for this call, so an opened dialog would hold the test here: an unknown
    // provider key has to come back empty without one.
    EXPECT_FALSE(startBnplPayment(nullptr, context, "other", saleOf(230)).has_value());
}

TEST(BnplSettingsScreen, ShowsProvidersAndExclusions) {
    testing::TestHome home;
    CompanyFile f;
    f.db().execute("INSERT INTO item_groups (code, name) VALUES ('G', 'أدوية')");
    // The exclusion names its group by id 1, the row inserted just above into a fresh company
    // file.
    setBnplExcluded(f.db(), "group", 1, true);
    SettingsStore store(paymentBorrowed(f.db()));
    store.updateMap([](SettingsMap& m) { m["tabby.enabled"] = "1"; });
    int loads = 0;
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == std::string("en") ? Qt::LeftToRight : Qt::RightToLeft);
        // The callback counts loads. The screen starts loading when constructed and finishes in
        // the background, so loading() is true until the settle below; one load for each language
        // gives the 2 expected at the end.
        BnplSettingsScreen screen(BnplSettingsViews{&store, [&] { ++loads; }, true});
        EXPECT_TRUE(screen.loading());
        settleBackground();
        EXPECT_FALSE(screen.loading());
        ASSERT_EQ(screen.exclusions().size(), 1u);
        EXPECT_EQ(screen.findChildren<QWidget*>(QStringLiteral("exclusion")).size(), 1);
        auto* tabby = screen.findChild<QWidget*>(QStringLiteral("provider-tabby"));
        ASSERT_TRUE(tabby);
        // Tabby is enabled in the company settings but has no key on this device, and the subtitle
        // must say both. The expected text goes through tr, so one check covers both languages.
        EXPECT_EQ(tabby->findChild<QLabel*>(QStringLiteral("subtitle"))->text().toStdString(),
                  tesvar::tr("مفعّل — المفتاح غير مضبوط على هذا الجهاز"));
        screen.resize(900, 700);
        shoot(screen, language == std::string("ar") ? "bnpl2-settings-ar.png" : "bnpl2-settings-en.png");

        const BnplTextMap both{{"tabby.enabled", "1"}, {"tamara.enabled", "1"}};
        BnplSetupDialog setup(BnplSettingsViews{&store, {}, true}, bnplSetupFrom(both, false, {}));
        setup.show();
        // The secret field opens empty and masks what is typed, even with the provider enabled.
        EXPECT_TRUE(setup.findChild<QLineEdit*>(QStringLiteral("tabby-secret"))->text().isEmpty());
        EXPECT_EQ(setup.findChild<QLineEdit*>(QStringLiteral("tabby-secret"))->echoMode(), QLineEdit::Password);
        shoot(setup, language == std::string("ar") ? "bnpl2-setup-ar.png" : "bnpl2-setup-en.png");
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(loads, 2);
}

TEST(BnplSetupDialog, SavingStoresTheTypedSecretOnThisDeviceAndClears) {
    testing::TestHome home;
    CompanyFile f;
    SettingsStore store(paymentBorrowed(f.db()));
    // Removes a key left in the device store, so the value read at the end can only come from this
    // save.
    deviceSecretStore().deleteSecret(bnplSecretStoreKey(kTabbySecretName));
    int reloads = 0;
    BnplSetupDialog dialog(BnplSettingsViews{&store, [&] { ++reloads; }, true}, bnplSetupFrom({}, false, {}));
    dialog.show();
    // The dialog starts from empty settings with Tabby off, which keeps its secret field hidden
    // until the checkbox is ticked.
    EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("tabby-secret"))->isVisibleTo(&dialog));
    dialog.findChild<QCheckBox*>(QStringLiteral("tabby-enabled"))->setChecked(true);
    auto* secret = dialog.findChild<QLineEdit*>(QStringLiteral("tabby-secret"));
    EXPECT_TRUE(secret->isVisibleTo(&dialog));
    // The surrounding spaces are deliberate: the stored secret must come out trimmed, as sk-typed.
    secret->setText(QStringLiteral(" sk-typed "));
    dialog.findChild<QLineEdit*>(QStringLiteral("tabby.merchant_code"))->setText(QStringLiteral("M9"));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("save")), Qt::LeftButton);
    // Checked before the background work settles, because the typed secret must leave the field on
    // the click itself and not only once saving is done.
    EXPECT_TRUE(secret->text().isEmpty());
    settleBackground();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(deviceSecretStore().readSecret(bnplSecretStoreKey(kTabbySecretName)), std::optional<std::string>("sk-typed"));
    EXPECT_EQ(store.snapshot()->at("tabby.merchant_code"), "M9");
    EXPECT_EQ(store.snapshot()->at("tabby.enabled"), "1");
    EXPECT_EQ(reloads, 1);
    // The device store and the audit settings outlive this test. The key is removed and the audit
    // gateway cleared while the company file still exists, so neither carries over into another
    // test.
    deviceSecretStore().deleteSecret(bnplSecretStoreKey(kTabbySecretName));
    setAuditGateway(nullptr);
    setAuditUserId(std::nullopt);
}

}  // namespace
}  // namespace tesvar
