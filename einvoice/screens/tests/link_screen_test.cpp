// The link screen, the request dialog and the reason dialog offscreen, in Arabic and English, against the
// fake gateway on 127.0.0.1: a fresh company linked in one press, then a sale reported. With
// TESVAR_EINVOICE_SHOTS set each view is also saved there as a PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include <atomic>

#include "access/settings/settings_store.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "database/testing/test_gate.h"
#include "einvoice/onboarding/tests/onboarding_fixture.h"
#include "einvoice/screens/link_screen.h"
#include "einvoice/screens/onboarding_request_dialog.h"
#include "einvoice/screens/response_reason.h"
#include "ui/testing/qt_application.h"
#include "ui/testing/ui_thread_probe.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {
namespace {

using namespace testing;

// Five rounds of event handling let work that one round posts, such as a new layout, be done in
// the next. They run even when no picture is wanted, so callers get a settled widget either way.
void shoot(QWidget* w, const std::string& name) {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const char* dir = std::getenv("TESVAR_EINVOICE_SHOTS");
    // An unset variable and an empty one both mean that no picture is saved. Otherwise the folder
    // is made first, since QPixmap::save does not create folders.
    if (!dir || !*dir) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    w->grab().save(QString::fromLocal8Bit(dir) + "/" + QString::fromStdString(name) + ".png");
}

// Both settings hold for the whole process and not for one widget, so tests that switch to English
// go back to "ar" at their end; otherwise the next test would start in the wrong language.
// Anything but "en" is laid out right to left.
void useLanguage(const std::string& language) {
    setUiLanguage(language);
    QApplication::setLayoutDirection(language == "en" ? Qt::LeftToRight : Qt::RightToLeft);
}

// One character of the Arabic block is enough. An English title that holds only Latin letters and
// a number like S-17 gives false, which is how the tests tell the two languages apart.
bool hasArabic(const QString& text) { return text.contains(QRegularExpression("[\\x{0600}-\\x{06FF}]")); }

// Builds by hand a row like one read from the database. The values are matched to the column names
// by position, nine of each, so a column added to one list needs its value at the same place in
// the other. A missing code becomes a null Value, not an empty text.
Row answerRow(const char* docNo, const char* status, std::optional<std::string> code, std::string body) {
    return Row(std::make_shared<const Row::Columns>(Row::Columns{
                   "id", "doc_no", "doc_date", "net_total", "kind", "status", "icv", "response_code", "response_body"}),
               {Value(std::int64_t{7}), Value(docNo), Value("2026-03-05"), Value(115.0), Value("sale"), Value(status),
                Value(std::int64_t{12}), code ? Value(*code) : Value(), Value(std::move(body))});
}

// Opens the dialog on a refusal in each language. The authority's own message stays as it came,
// while the window title follows the chosen language.
TEST(ReasonDialog, TheAnswerExplainedInBothLanguages) {
    qtApplication();
    const std::string body =
        R"({"validationResults":{"errorMessages":[{"code":"BR-KSA-10","message":"[BR-KSA-10] - Buyer address is missing"}]}})";
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        RejectionReasonDialog dialog(answerRow("S-17", "rejected", "400", body));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QString text = dialog.reasonLabel()->text();
        // The code appears once, though the body has it both as a field and at the front of the
        // message: "[BR-KSA-10] - Buyer address is missing" becomes "[BR-KSA-10] Buyer address is
        // missing" behind a bullet.
        EXPECT_TRUE(text.contains("• [BR-KSA-10] Buyer address is missing")) << text.toStdString();
        EXPECT_TRUE(dialog.windowTitle().contains("S-17"));
        EXPECT_EQ(hasArabic(dialog.windowTitle()), std::string(language) == "ar") << dialog.windowTitle().toStdString();
        shoot(&dialog, std::string("einvoice-reason-") + language);

        RejectionReasonDialog empty(answerRow("S-18", "failed", std::nullopt, "  "));
        // With neither a code nor a body, the text falls back to status code 0 and "no details".
        // The expected words are the same Arabic ones in both passes of the loop.
        EXPECT_EQ(rejectionReasonText(answerRow("S-18", "failed", std::nullopt, "")), "رمز الحالة 0 بلا تفاصيل");
    }
    // An empty body with a code keeps that code in the fallback text, 418 here in place of 0.
    EXPECT_EQ(rejectionReasonText(answerRow("S-19", "failed", std::string("418"), "")), "رمز الحالة 418 بلا تفاصيل");
    useLanguage("ar");
}

TEST(StatusRow, ClearedShowsSentAndOnlyRefusedRowsHaveAReason) {
    qtApplication();
    useLanguage("ar");
    struct Case {
        const char* status;
        const char* chip;
        bool reason;
    };
    // Two pairs of statuses are easy to mix up: "cleared" and "accepted" share the chip for sent,
    // and "rejected" and "failed" have different chips but both offer a reason.
    for (const Case& c : {Case{"cleared", "أُرسلت", false}, Case{"accepted", "أُرسلت", false}, Case{"rejected", "مرفوضة", true},
                          Case{"failed", "لم تُرسل", true}, Case{"ready", "بانتظار الإرسال", false}}) {
        // Each row gets the same code 400 and the same body, so the status alone decides whether
        // the reason button is there, even for a sent invoice.
        EInvoiceStatusRow row(answerRow("S-1", c.status, std::string("400"), "{}"));
        EXPECT_EQ(row.findChild<QLabel*>("status-chip")->text(), QString::fromUtf8(c.chip)) << c.status;
        // The button is looked up by name and must not exist at all on the other rows; a hidden
        // one would fail here.
        EXPECT_EQ(row.findChild<QWidget*>("reason-button") != nullptr, c.reason) << c.status;
    }
}

// Shared ground for the screen tests: a settings store for device A on the fixture's database, and
// a list of the toasts as pairs of text and error flag, which tests read from the back.
struct LinkScreens : Onboarding {
    SettingsStore store{file.db(), kDeviceA};
    std::vector<std::pair<std::string, bool>> toasts;

    LinkScreens() {
        qtApplication();
        // Starts from the base fixture's settings and adds two. The "sandbox" environment is what
        // later tests expect to find in the request dialog and still stored after a link run.
        SettingsMap m = settings;
        m["zatca.environment"] = "sandbox";
        m["zatca.business_category"] = "Supply activities";
        store.replaceMap(m);
    }
    // The context's gateway is the database, not the fake authority that the tests script under
    // the same name. Its settings field points at the fixture's store, so a screen made from it
    // must not outlive the fixture.
    LinkScreenContext context() {
        LinkScreenContext c;
        c.gateway = file.db();
        c.settings = &store;
        c.serviceOptions = options();
        return c;
    }
    // Waits, on the screen's own change events, until the stage reports the state.
    bool waitUntilStage(LinkScreenState& state, LinkStage stage, LinkState wanted) {
        // A stage that has not been reported yet is absent from the map and counts as not reached,
        // so it is looked up with find and no entry is added.
        auto reached = [&] {
            auto it = state.stages.find(stage);
            return it != state.stages.end() && it->second.state == wanted;
        };
        // The loop is also the context object of the connection, so the connection ends with it
        // and the lambda cannot run later on locals that are gone.
        QEventLoop loop;
        QObject::connect(&state, &LinkScreenState::changed, &loop, [&] {
            if (reached()) loop.quit();
        });
        // The check comes after connecting and before waiting. If the state is already the wanted
        // one, no further change need come, and a loop started then might have nothing to end it.
        if (!reached()) loop.exec();
        return reached();
    }
    // Waits until a request, send or preparation of the state is back from its worker.
    static bool waitForAction(const LinkScreenState& state) {
        // qWaitFor keeps handling events while it waits, so a worker's answer can reach this
        // thread. After 120000 ms, two minutes, it gives false, and the callers' ASSERT_TRUE stops
        // the test.
        return QTest::qWaitFor([&] { return !state.busy; }, 120000);
    }
    // Waits for the link run's end itself.
    bool waitForRun(LinkScreenState& state) {
        // Only a signal sent after this call is seen. The caller must therefore start waiting
        // straight after it lets the held request go, with no event handling in between; the
        // result is the one the signal carries.
        bool ok = false;
        QEventLoop loop;
        QObject::connect(&state, &LinkScreenState::linkRunEnded, &loop, [&](bool result) {
            ok = result;
            loop.quit();
        });
        loop.exec();
        return ok;
    }
};

// Runs the whole way twice, once per language: the unlinked screen, one press with an OTP, a pause
// at the last call, the finished link, and then a sale sent over it.
TEST_F(LinkScreens, AFreshCompanyIsLinkedInOnePressAndItsNextSaleIsReported) {
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        // The first pass leaves a linked company behind, so the second needs the certificates gone
        // to start fresh. The rows are deleted by plain SQL, so the credentials generation is
        // raised by hand as well.
        file.db()->execute("DELETE FROM zatca_certs");
        bumpCredentialsGeneration();
        EInvoicingLinkScreen screen(context());
        // Answers yes to any question, so that no dialog waits for a person and stops the run.
        screen.setConfirm([](const std::string&, const std::string&, const std::string&) { return true; });
        screen.resize(1100, 900);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        auto* activate = screen.findChild<QPushButton*>("link-activate");
        ASSERT_TRUE(activate);
        EXPECT_EQ(hasArabic(activate->text()), std::string(language) == "ar") << activate->text().toStdString();
        EXPECT_FALSE(screen.state().hasProduction());
        shoot(&screen, std::string("einvoice-link-before-") + language);

        // The production call is held: the screen shows the run on its way.
        const std::size_t before = gateway.requests().size();
        // Eight answers for the eight requests of a run: seven are given at once and the eighth,
        // the production call, is held until release(). This is why the test waits for before + 8
        // requests.
        gateway.script({{.automatic = true}, {.automatic = true}, {.automatic = true}, {.automatic = true},
                        {.automatic = true}, {.automatic = true}, {.automatic = true}, {.hold = true, .automatic = true}});
        screen.findChild<QLineEdit*>("link-otp")->setText("123456");
        QTest::mouseClick(activate, Qt::LeftButton);
        // Checked with no event handling after the click: the press itself must set busy, or a
        // quick second press could start another run.
        EXPECT_TRUE(screen.state().busy);
        EXPECT_FALSE(screen.state().activateLink(false, {}, [](const std::string&, bool) {})) << "a second run while one runs";
        gateway.waitForRequests(before + 8);
        // The request reaching the gateway does not mean that the screen has heard of it, so the
        // stage's own state is awaited before the picture and the check of the button.
        ASSERT_TRUE(waitUntilStage(screen.state(), LinkStage::production, LinkState::running));
        shoot(&screen, std::string("einvoice-link-running-") + language);
        EXPECT_FALSE(screen.findChild<QPushButton*>("link-regenerate-csr")->isEnabled()) << "busy disables the actions";
        gateway.release();
        EXPECT_TRUE(waitForRun(screen.state()));
        EXPECT_TRUE(screen.state().hasProduction());
        EXPECT_TRUE(screen.state().otp.empty()) << "the OTP field is cleared once a compliance certificate is stored";
        for (LinkStage stage : kLinkStages) EXPECT_EQ(screen.state().stageShown(stage).state, LinkState::done);
        EXPECT_EQ(screen.state().logLines.back(), "✓ صدرت شهادة الإنتاج — الربط نشط");
        EXPECT_EQ(getSetting(*store.snapshot(), "zatca.environment"), "sandbox");
        shoot(&screen, std::string("einvoice-link-linked-") + language);

        // A sale saved next is reported with the new link.
        const std::int64_t sale = file.addSale(1);
        // The service takes a fresh snapshot of the settings, so the sale is sent with what is
        // stored after the link run.
        ZatcaService s(file.db(), *store.snapshot(), options());
        const ZatcaSubmitResult sent = s.submitZatcaOnce(sale);
        EXPECT_TRUE(sent.ok) << sent.message.value_or("");
        // The "sandbox" setting goes out under another name: the authority's path for it is
        // "developer-portal".
        EXPECT_EQ(gateway.requests().back().environment, "developer-portal");
        // The sale was sent through the service and not by the screen, so the screen's state has
        // to be loaded again before its list can show it.
        screen.state().load();
        ASSERT_FALSE(screen.state().invoices.empty());
        EXPECT_EQ(screen.state().invoices.front().text("status"), "accepted");
        shoot(&screen, std::string("einvoice-link-reported-") + language);
    }
    useLanguage("ar");
}

// One long run whose steps build on each other: a refused request, an accepted one, the compliance
// certificate, a declined new key, and last the key's backup. Moving a step changes what is stored
// for those after it.
TEST_F(LinkScreens, TheRequestDialogSavesTheAddressAsksBeforeANewKeyAndBacksTheKeyUpToAPrivateFile) {
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        CsrRequestDialog dialog(context());
        dialog.resize(1150, 780);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // These values are there before anything is typed; the environment is the one the fixture
        // stored.
        EXPECT_EQ(dialog.fields().text.at("solution_name"), "Tesvar");
        EXPECT_EQ(dialog.fields().text.at("model"), "POS");
        EXPECT_EQ(dialog.fields().environment, "sandbox");
        const auto steps = dialog.findChildren<QLabel*>("csr-step");
        ASSERT_EQ(steps.size(), 3);
        EXPECT_TRUE(steps[0]->property("done").toBool()) << "the VAT number has 15 digits";
        EXPECT_FALSE(steps[1]->property("done").toBool());
        shoot(&dialog, std::string("einvoice-wizard-") + language);
    }
    useLanguage("ar");

    CsrRequestDialog dialog(context());
    // The lambda holds both variables by reference, so the test can change the reply later and
    // count the questions over more than one dialog.
    int asked = 0;
    bool answer = true;
    dialog.setConfirm([&](const std::string&, const std::string&, const std::string&) {
        ++asked;
        return answer;
    });
    // A refused request still keeps the address and the declared types.
    dialog.setField("vat_number", "12");
    // With both types unticked the declared types are stored as "0000", although the request
    // itself is refused.
    dialog.findChild<QCheckBox*>("csr-standard")->setChecked(false);
    dialog.findChild<QCheckBox*>("csr-simplified")->setChecked(false);
    dialog.setField("plot", "7788");
    dialog.generateRequest();
    // The number "12" breaks two rules, the length of 15 and the 3 at both ends, and both messages
    // are shown, joined by a dot, not just the first.
    EXPECT_NE(dialog.errorText().find("الرقم الضريبي يجب أن يكون 15 رقماً · الرقم الضريبي يبدأ وينتهي بالرقم 3"), std::string::npos)
        << dialog.errorText();
    EXPECT_EQ(getSetting(*store.snapshot(), "zatca.declared_types"), "0000");
    EXPECT_EQ(getSetting(*store.snapshot(), "zatca.plot"), "7788");
    EXPECT_FALSE(dialog.generated());

    dialog.setField("vat_number", "399999999900003");
    dialog.setField("common_name", "PRE-Tesvar");
    auto* environment = dialog.findChild<QComboBox*>("csr-environment");
    // The entry is found by its data and not by its label, so the choice does not depend on the
    // language.
    environment->setCurrentIndex(environment->findData("simulation"));
    dialog.generateRequest();
    ASSERT_TRUE(dialog.generated()) << dialog.errorText();
    EXPECT_EQ(asked, 0) << "nothing stored yet: nothing to ask";
    // The dialog's serial must be the one stored under this device's own key, so that the request
    // and the settings name the same device.
    const std::string serial = dialog.fields().text.at("device_serial");
    EXPECT_EQ(getSetting(*store.snapshot(), deviceSerialSettingKey(kDeviceA)), serial);
    // The calls go where the certificate is issued.
    EXPECT_EQ(getSetting(*store.snapshot(), "zatca.environment"), "simulation");
    EXPECT_EQ(credentialText(ZatcaService(file.db(), *store.snapshot(), options()).loadZatcaCredentials(), "environment"),
              "simulation");

    dialog.resize(1150, 780);
    dialog.show();
    shoot(&dialog, "einvoice-wizard-generated-ar");

    // The compliance certificate from the dialog: a short OTP is refused here, a whole one is sent.
    const std::size_t sentBefore = gateway.requests().size();
    dialog.setField("otp", "123");
    dialog.issueCompliance();
    // The three-digit OTP is refused before any call, so the count of requests has not moved.
    EXPECT_EQ(gateway.requests().size(), sentBefore);
    // The call is held at the fake authority: the dialog is busy, its buttons off and its bar shown, while
    // the UI thread answers; a second press sends nothing.
    gateway.script({{.hold = true, .automatic = true}});
    // The spaces around the OTP are meant: the gateway must receive "123456", as checked below.
    dialog.setField("otp", " 123456 ");
    dialog.issueCompliance();
    gateway.waitForRequests(sentBefore + 1);
    EXPECT_TRUE(uiThreadAnswers());
    EXPECT_TRUE(dialog.busy());
    EXPECT_FALSE(dialog.findChild<QPushButton*>("csr-issue")->isEnabled());
    EXPECT_TRUE(dialog.findChild<QWidget*>("csr-issue-busy")->isVisible());
    // This press must come while the first call is still held. After release() the dialog may be
    // free again and would rightly send a second request, and the count of sentBefore + 1 would
    // fail.
    dialog.issueCompliance();
    gateway.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 120000));
    EXPECT_FALSE(dialog.findChild<QWidget*>("csr-issue-busy")->isVisible());
    EXPECT_EQ(gateway.requests().size(), sentBefore + 1);
    EXPECT_EQ(gateway.requests().back().otp, "123456");
    ZatcaService s(file.db(), *store.snapshot(), options());
    ASSERT_FALSE(credentialText(s.loadZatcaCredentials(), "compliance_cert").empty());
    // A second dialog, opened now that a certificate is stored, has something to lose, so its
    // question is expected where the first dialog had none.
    CsrRequestDialog again(context());
    again.setConfirm([&](const std::string&, const std::string&, const std::string&) {
        ++asked;
        return answer;
    });
    answer = false;
    const std::string keyBefore = credentialText(s.loadZatcaCredentials(), "private_key");
    again.generateRequest();
    EXPECT_EQ(asked, 1) << "a new key over a stored certificate is asked first";
    EXPECT_EQ(credentialText(s.loadZatcaCredentials(), "private_key"), keyBefore);

    // The key backup: a new file of mode 0600, never one that exists.
    const std::string path = (appFolder.path() / "key-backup.pem").string();
    // The chooser is static and so shared by all these dialogs, and it refers to the local path.
    // It is taken away again at the end of the test, before that path is gone.
    CsrRequestDialog::setKeyFileChooser([&](QWidget*) { return std::optional<std::string>(path); });
    answer = true;
    dialog.saveKeyBackup();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask 0777 drops the file type and keeps the permissions; 0600 lets only the owner read
    // and write the private key.
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(readFile(path), dialog.generated()->privateKeyPem);
    writeFile(path, "kept");
    dialog.saveKeyBackup();
    EXPECT_EQ(readFile(path), "kept") << "an existing file is never overwritten";
    CsrRequestDialog::setKeyFileChooser({});
}

TEST_F(LinkScreens, ANewRequestOverAStoredCertificateIsAskedFirst) {
    ZatcaService s(file.db(), *store.snapshot(), options());
    // The request and the certificate are made through the service, so that the state finds a
    // stored certificate when it loads.
    saveNewRequest(s);
    ASSERT_TRUE(s.requestComplianceCsid("123456").ok);
    LinkScreenState state(context());
    state.load();
    const std::string key = credentialText(state.credentials, "private_key");
    int asked = 0;
    auto toastInto = [this](const std::string& text, bool error) { toasts.emplace_back(text, error); };
    state.regenerateCsr([&](const std::string& title, const std::string&, const std::string&) {
        ++asked;
        EXPECT_EQ(title, "إعادة توليد طلب الشهادة");
        return false;
    }, toastInto);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(credentialText(s.loadZatcaCredentials(), "private_key"), key) << "not confirmed: nothing changes";
    // Counts the question and says yes in one expression: asked goes from 1 to 2, which is above
    // 0.
    state.regenerateCsr([&](const std::string&, const std::string&, const std::string&) { return ++asked > 0; }, toastInto);
    ASSERT_TRUE(waitForAction(state));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(toasts.back(), std::make_pair(std::string("وُلِّد طلب الشهادة وحُفظ المفتاح — أدخل رمز OTP ثم «تفعيل الربط»"), false));
    EXPECT_NE(credentialText(state.credentials, "private_key"), key);
    EXPECT_TRUE(credentialText(state.credentials, "compliance_cert").empty()) << "the new key voids the certificate";
    // A short OTP never starts a run.
    state.otp = "12";
    // Refused before anything starts: the call gives false and the reason comes as an error toast,
    // so there is no run to wait for.
    EXPECT_FALSE(state.activateLink(false, {}, toastInto));
    EXPECT_EQ(toasts.back(), std::make_pair(std::string("أدخل رمز OTP من بوابة فاتورة أولاً"), true));
}

TEST(LinkStageNote, ThirtyFourCharactersWholeThenCut) {
    // The limit counts characters, not bytes. Arabic letters take two bytes each in UTF-8, so a
    // cut by bytes would come far too early or split a letter. With 35 characters the first 34
    // stay and the ellipsis follows.
    const std::string thirtyFour = "العنوان الوطني ناقص في إعدادات اله";  // 34 characters
    ASSERT_EQ(utf8::length(thirtyFour), 34u);
    EXPECT_EQ(linkStageNote(thirtyFour), thirtyFour);
    EXPECT_EQ(linkStageNote(thirtyFour + "ئ"), thirtyFour + "…");
    EXPECT_EQ(linkStageNote(""), "");
}

// Arabic-Indic digits count like Latin ones. Refused are 15 digits ending in 1, a number of 14
// digits, and an empty one.
TEST_F(LinkScreens, BasicDataIsASaudiVatNumberByTheOneCheck) {
    for (const auto& [number, basic] : std::vector<std::pair<std::string, bool>>{
             {"399999999900003", true}, {"٣٩٩٩٩٩٩٩٩٩٠٠٠٠٣", true}, {"399999999900001", false}, {"39999999990000", false}, {"", false}}) {
        store.updateMap([&](SettingsMap& m) { m["zatca.tax_number"] = number; });
        LinkScreenState state(context());
        EXPECT_EQ(state.hasBasicData(), basic) << "'" << number << "'";
    }
}

TEST_F(LinkScreens, TheSendButtonsNeedTheirRightAndTellWhatWasSent) {
    LinkScreenContext c = context();
    int sends = 0;
    // The fake queue returns whatever this holds at the time of the call, so a test step sets it
    // just before it sends.
    EInvoiceSendSummary next;
    c.queue.countWaiting = [] { return 3; };
    c.queue.sendWaiting = [&](bool, const std::optional<std::string>&, const std::optional<std::string>&) {
        ++sends;
        return next;
    };
    auto toastInto = [this](const std::string& text, bool error) { toasts.emplace_back(text, error); };
    // The right to manage the link does not include sending: with "zatca.manage" alone the queue
    // is not called and an error toast says why.
    c.serviceOptions.hasPermission = [](std::string_view key) { return key == "zatca.manage"; };
    {
        LinkScreenState state(c);
        state.sendWaitingFromLinkScreen(toastInto);
        EXPECT_EQ(sends, 0);
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(toasts.back(), std::make_pair(std::string("لا تملك صلاحية إرسال الفواتير للهيئة"), true));
    }
    c.serviceOptions.hasPermission = [](std::string_view) { return true; };
    LinkScreenState state(c);
    state.load();
    EXPECT_EQ(state.waitingCount, 3);
    struct Case {
        EInvoiceSendSummary summary;
        bool withRegenerated;
        std::string text;
        bool error;
    };
    // In order, a summary holds a message that replaces the whole text, the number sent, the
    // number failed, the number sealed again, and whether the network broke. The last two cases
    // share the summary 5, 0, 2: the 2 is told only when withRegenerated is set. A failure, a
    // break or a message makes it an error.
    const std::vector<Case> cases = {
        {{std::nullopt, 4, 0, 0, false}, false, "أُرسل 4", false},
        {{std::nullopt, 4, 2, 0, false}, false, "أُرسل 4 · تعذّر 2", true},
        {{std::nullopt, 1, 0, 0, true}, false, "الشبكة انقطعت — أُرسل 1، والباقي ينتظر", true},
        {{std::string("المرحلة الثانية غير مفعّلة"), 0, 0, 0, false}, false, "المرحلة الثانية غير مفعّلة", true},
        {{std::nullopt, 5, 0, 2, false}, true, "أُرسل 5 · أُعيد ختمُ 2 بالشهادة الجديدة", false},
        {{std::nullopt, 5, 0, 2, false}, false, "أُرسل 5", false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(LinkScreenState::sendToastText(k.summary, k.withRegenerated), std::make_pair(k.text, k.error)) << k.text;
    next = {std::nullopt, 2, 1, 0, false};
    state.sendWaitingFromLinkScreen(toastInto);
    ASSERT_TRUE(waitForAction(state));
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(toasts.back(), std::make_pair(std::string("أُرسل 2 · تعذّر 1"), true));
    // The period rebuild cannot start before phase 2 is on and the link is ready: nothing is sent.
    const std::size_t toastsBefore = toasts.size();
    // The refusal shows as exactly one more toast, an error, while the count of sends stays at 1.
    state.prepareAndSendPeriod(toastInto);
    ASSERT_TRUE(waitForAction(state));
    EXPECT_EQ(sends, 1);
    ASSERT_EQ(toasts.size(), toastsBefore + 1);
    EXPECT_TRUE(toasts.back().second);
}

// A send from the link screen runs on a worker: while the queue's send stands at the gate the UI thread
// answers, the screen shows its busy bar with the send buttons off and a second press sends nothing; the
// toast and the reload follow the answer.
TEST_F(LinkScreens, ASendRunsOnAWorkerWhileTheScreenIsBusy) {
    LinkScreenContext c = context();
    c.serviceOptions.hasPermission = [](std::string_view) { return true; };
    TestGate gate;
    // Atomic, because the worker raises it while the test's thread reads it. The gate and this
    // counter are declared before the screen, so they outlive it.
    std::atomic<int> sends{0};
    c.queue.countWaiting = [] { return 1; };
    c.queue.sendWaiting = [&](bool, const std::optional<std::string>&, const std::optional<std::string>&) {
        // Counted before the gate, so a second send would show in the count even while it was
        // still held there.
        ++sends;
        gate.pass();
        return EInvoiceSendSummary{std::nullopt, 1, 0, 0, false};
    };
    EInvoicingLinkScreen screen(c);
    screen.resize(1100, 900);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    auto* send = screen.findChild<QPushButton*>("link-send-waiting");
    ASSERT_TRUE(send);
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(gate.waitReached());
    EXPECT_TRUE(uiThreadAnswers());
    // Replaced views wait for a deferred delete and keep their object names until then. Without
    // this, findChild could return the old, still enabled button.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the views before the press go
    EXPECT_TRUE(screen.state().busy);
    ASSERT_TRUE(screen.findChild<QWidget*>("link-busy"));
    EXPECT_TRUE(screen.findChild<QWidget*>("link-busy")->isVisible());
    EXPECT_FALSE(screen.findChild<QPushButton*>("link-send-waiting")->isEnabled());
    screen.state().sendWaitingFromLinkScreen([](const std::string&, bool) {});
    gate.open();
    ASSERT_TRUE(waitForAction(screen.state()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gate.passedOnTestThread());
    EXPECT_EQ(sends.load(), 1);
    // The busy bar is removed and not just hidden, so the lookup by name finds nothing once the
    // deferred deletes have run.
    EXPECT_EQ(screen.findChild<QWidget*>("link-busy"), nullptr);
    EXPECT_TRUE(screen.findChild<QPushButton*>("link-send-waiting")->isEnabled());
}

}  // namespace
}  // namespace tesvar
