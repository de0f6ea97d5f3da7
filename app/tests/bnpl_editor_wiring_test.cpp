// The sales editor the menu opens takes a Tabby or Tamara sale to the provider's step: the save is no longer
// refused as unavailable, and a device in demo mode is refused as demo before any payment starts.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

#include "app/screens/registered_screens.h"
#include "app/shell/main_menu.h"
#include "ui/shell/screen_registry.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "app/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "trade/bnpl/bnpl_payment_service.h"
#include "trade/bnpl/bnpl_settings.h"
#include "trade/editor/screens/document_editor_screen.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

// Widgets need a QApplication. It is made once and left for the life of the process; argc and argv
// are static because Qt keeps referring to them.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

class BnplEditorWiring : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        company.open(state);
        registerScreens(state);
        ASSERT_EQ(signInToApp(state, "admin", testing::kManagerPassword), std::nullopt);
    }
    // The demo flag is set outside the fixture and would reach later tests. Background work is
    // settled while state and company still exist, since both are destroyed after this.
    void TearDown() override {
        setDeviceBnplDemo(false);
        testing::settleBackground();
    }
    testing::RecordedSounds sounds;
    testing::NewCompany company;
    AppState state;
};

TEST_F(BnplEditorWiring, ADemoDevicesProviderSaleIsRefusedAsDemoAndNothingIsWritten) {
    setDeviceBnplDemo(true);
    ScreenRef ref;
    ref.screen = kDocumentEditorScreenKey;
    ref.args.emplace_back("kind", "sale");
    std::unique_ptr<QWidget> built(screenRegistry().build(ref));
    auto* editor = qobject_cast<DocumentEditorScreen*>(built.get());
    ASSERT_TRUE(editor);
    editor->show();
    const auto gateway = state.settingsStore().gateway();
    // The value the insert returns serves as the item's id for its price row. Item and price must
    // both be in place before the code 111 is scanned.
    const auto item = gateway->execute(
        "INSERT INTO items (code, name, barcode1, item_type) VALUES ('S1', 'خدمة تركيب', '111', 'service')");
    gateway->execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 100)", {item});
    ASSERT_TRUE(editor->state().addScannedCode("111"));
    editor->refresh();
    editor->state().mutableDocument().payment_method = "tabby";
    editor->save();
    // The refusal may come from background work, so it is settled before the message and the
    // tables are read.
    testing::settleBackground();
    const ToastMessage* shown = MessageArea::of(editor)->current();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, kBnplDemoNotForInvoices);
    // Zero rows in both tables show that the refusal came before a payment was recorded and before
    // the sale was saved.
    EXPECT_EQ(queryInt(*gateway, "SELECT COUNT(*) FROM bnpl_payments"), 0);
    EXPECT_EQ(queryInt(*gateway, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 0);
}

}  // namespace
}  // namespace tesvar
