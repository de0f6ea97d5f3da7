// The queue screen offscreen: outside phase 2 only its sentence, the banner online and offline, the
// banner's button busy while the waiting invoices go, the list and its send button.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "core/text/translation.h"
#include "einvoice/queue/tests/queue_fixture.h"
#include "einvoice/screens/banner_waiting.h"
#include "einvoice/screens/queue_answer_dialog.h"
#include "einvoice/screens/queue_screen.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/tab_host.h"
#include "ui/testing/qt_application.h"
#include "ui/tests/ui_screens_test_util.h"

namespace tesvar {
namespace {

using namespace testing;

struct QueueScreenWidget : ::testing::Test, LinkedCompany {
    QueueScreenWidget() { qtApplication(); }
    ~QueueScreenWidget() override {
        settleBackground();
        setUiLanguage("ar");
    }
    std::unique_ptr<EinvoiceQueueScreen> open() {
        auto screen = std::make_unique<EinvoiceQueueScreen>(file.db(), settings, options(), [](std::string_view) { return true; });
        screen->resize(1000, 640);
        screen->show();
        settleBackground();
        return screen;
    }
    void waiting(int n) {
        for (int i = 0; i < n; ++i) ZatcaQueue(file.db(), settings, options()).prepareZatcaDocument(file.addSale());
    }
};

TEST_F(QueueScreenWidget, OutsidePhaseTwoOnlyTheSentenceShowsInBothLanguages) {
    settings["zatca.phase"] = "phase1";
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        auto screen = open();
        ASSERT_NE(screen->emptyText(), nullptr);
        EXPECT_EQ(screen->emptyText()->text().toStdString(), tr(kPhaseTwoOnly));
        EXPECT_EQ(screen->sendButton(), nullptr);
    }
    EXPECT_EQ(translateToEnglish(kPhaseTwoOnly).rfind("Sending is available in phase two only", 0), 0u);
}

// A window that holds tabs, as the shell does: it records what it is asked to open and builds it.
class RecordingTabHost : public QWidget, public TabHost {
public:
    void openHomeTab(const std::string& key, const std::string& title, const std::string&, TabViewFactory view) override {
        opened.push_back(key + " | " + title);
        built.reset(view ? view() : nullptr);
    }
    std::vector<std::string> opened;
    std::unique_ptr<QWidget> built;
};

TEST_F(QueueScreenWidget, ThePhaseTwoNoticeOpensTheSettingsPageItNamesForWhoMayChangeIt) {
    settings["zatca.phase"] = "phase1";
    std::vector<std::string> sections;
    screenRegistry().add("SettingsScreen", [&sections](const ScreenRef& ref) -> QWidget* {
        sections.push_back(ref.arg("section"));
        return new QLabel;
    });
    const struct {
        const char* who;
        RightCheck may;
        bool offered;
    } users[] = {
        {"manager", [](std::string_view) { return true; }, true},
        {"sender only", [](std::string_view key) { return key == "zatca.send"; }, false},
    };
    for (const auto& u : users) {
        SCOPED_TRACE(u.who);
        RecordingTabHost host;
        auto* screen = new EinvoiceQueueScreen(file.db(), settings, options(), u.may, &host);
        (void)screen;
        host.resize(1000, 640);
        host.show();
        settleBackground();
        auto* button = host.findChild<QPushButton*>("einvoice-open-settings");
        ASSERT_EQ(button != nullptr, u.offered);
        if (!button) continue;
        EXPECT_EQ(button->text().toStdString(), kOpenEinvoiceSettings);
        // The button sits under the sentence that names the page.
        EXPECT_GT(button->mapTo(&host, QPoint(0, 0)).y(), screen->emptyText()->mapTo(&host, QPoint(0, 0)).y());
        button->click();
        EXPECT_EQ(host.opened, (std::vector<std::string>{std::string(kEinvoiceSettingsTabKey) + " | " + kEinvoiceSettingsTabTitle}));
        EXPECT_EQ(sections, (std::vector<std::string>{kEinvoiceSettingsSection}));
        // The section the notice names is the one the button opens.
        EXPECT_NE(std::string(kPhaseTwoOnly).find(kEinvoiceSettingsSection), std::string::npos);
    }
}

TEST_F(QueueScreenWidget, WithoutTheSendRightTheScreenSaysSoAndReadsNothing) {
    waiting(1);
    EinvoiceQueueScreen screen(file.db(), settings, options(), [](std::string_view) { return false; });
    ASSERT_NE(screen.emptyText(), nullptr);
    EXPECT_EQ(screen.emptyText()->text().toStdString(), kNoSendRight);
    EXPECT_EQ(screen.sendButton(), nullptr);
    EXPECT_EQ(screen.banner(), nullptr);
}

TEST_F(QueueScreenWidget, TheBannerOnlineOfflineAndBusy) {
    auto empty = open();
    EXPECT_EQ(empty->banner(), nullptr) << "nothing waits";
    ASSERT_NE(empty->emptyText(), nullptr);
    EXPECT_EQ(empty->emptyText()->text().toStdString(), kNothingPending);

    waiting(2);
    reachable = false;
    auto offline = open();
    auto* banner = qobject_cast<EinvoiceQueueBanner*>(offline->banner());
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->textLabel()->text().toStdString(), waitingBannerText(2, false));
    EXPECT_EQ(banner->sendButton(), nullptr);

    reachable = true;
    auto online = open();
    banner = qobject_cast<EinvoiceQueueBanner*>(online->banner());
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(banner->sendButton(), nullptr);
    EXPECT_EQ(banner->sendButton()->text().toStdString(), "أرسل المنتظر");
    gateway.script({{200, "{}", true}});  // the authority holds its answer: the banner stays busy
    banner->sendButton()->click();
    banner = qobject_cast<EinvoiceQueueBanner*>(online->banner());
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->sendButton()->text().toStdString(), "جارٍ الإرسال…");
    EXPECT_FALSE(banner->sendButton()->isEnabled());
    gateway.release();
    ASSERT_TRUE(waitUntil([&] { return online->banner() == nullptr; }));
    EXPECT_EQ(gateway.requests().size(), 2u);
}

TEST_F(QueueScreenWidget, TheListSelectsEveryRowAndItsButtonCountsThem) {
    file.addSale();
    file.addSale();
    settings["zatca.phase"] = "phase2";
    auto screen = open();
    // The fixture's sales are older than the default period of 30 days: widen it.
    screen->state().periodStart = "2026-01-01";
    screen->state().periodEnd = "2026-12-31";
    screen->state().busy = false;
    screen->state().applyRows(screen->state().fetchRows());
    screen->sendSelectedEinvoices();
    ASSERT_TRUE(waitUntil([&] { return !screen->state().busy && screen->state().sent == 2; }));
    EXPECT_EQ(gateway.requests().size(), 2u);
}

TEST(EInvoiceAnswerDialogTest, TheCorrectionIsOfferedOnlyWithRefusedRatesAndTheRight) {
    qtApplication();
    EInvoiceAnswer answer;
    answer.text = "الفاتورة أو الطلب مرفوض شكلاً";
    EInvoiceAnswerDialog plain(answer);
    EXPECT_EQ(plain.correctButton(), nullptr);
    EXPECT_EQ(plain.width(), 560);
    answer.oddLines = {{"مادة", 12}};
    answer.correctionNote = "نسبة الضريبة في «مادة» 12% لا تقبلها هيئة الزكاة.\nالتصحيح يُبقي ما دفعه الزبون كما هو";
    answer.offerCorrection = true;
    EInvoiceAnswerDialog offered(answer);
    ASSERT_NE(offered.correctButton(), nullptr);
    EXPECT_EQ(offered.correctButton()->text().toStdString(), "تصحيح النسبة وإعادة الإرسال");
    offered.correctButton()->click();
    EXPECT_EQ(offered.result(), QDialog::Accepted);
}

// The authority's messages are outside text: a tag in one shows as its characters, never as markup or a link,
// and the text stays selectable so it can be copied into a support request.
TEST(EInvoiceAnswerDialogTest, TheAuthoritysMessagesShowAsTheyCameAndCanBeCopied) {
    qtApplication();
    EInvoiceAnswer answer;
    answer.text = "BR-KSA-37: <b>seller</b> <a href=\"http://127.0.0.1/\">address</a>";
    answer.correctionNote = "<i>12%</i>";
    EInvoiceAnswerDialog dialog(answer);
    int shown = 0;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->text().contains(QStringLiteral("<"))) continue;
        ++shown;
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_FALSE(label->textInteractionFlags() & Qt::LinksAccessibleByMouse);
    }
    EXPECT_EQ(shown, 2);
}

}  // namespace
}  // namespace tesvar
