// The settings a new company meets and the program's own questions, on a laptop's screen (1370 × 850) in the
// Arabic interface: every field of the settings' sections shows what it holds whole (a VAT number to its first
// digit), and the close prompt and the question before unsaved work is left show every part, the dialog
// wide enough for its title. A picture of each is kept under TESVAR_SHOTS when that is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPalette>
#include <QScreen>
#include <QTest>

#include "access/screens/close_dialog.h"
#include "access/settings/default_company_settings.h"
#include "access/settings/settings_store.h"
#include "app/screens/settings/settings_screen.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "company/screens/storage_wizard.h"
#include "company/tests/storage_wizard_test_support.h"
#include "core/testing/test_home.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "ui/testing/widget_fit.h"
#include "ui/testing/dialog_on_laptop.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/theme.h"

namespace tesvar {
namespace {

using testing::settleBackground;

using ArabicInterface = testing::ArabicProgramLook;
using testing::saveShot;

void shot(QWidget* widget, const std::string& name) { saveShot(widget, name); }

void expectWhole(QDialog* dialog, const std::string& name) {
    testing::expectWholeOnLaptop(dialog, name);
    if (dialog) dialog->reject();
    settleBackground();
}

// Every section of the settings on a laptop's window, with the e-invoicing identity filled as a registered
// company fills it.
TEST(SettingsOnALaptop, EverySectionShowsItsFieldsWhole) {
    ArabicInterface arabic;
    testing::TempFolder folder;
    auto db = std::make_shared<LocalDatabase>(folder.file("company.db"));
    db->open();
    ensureSchema(*db);
    AppState app;
    app.settingsStore().setGateway(db);
    app.settingsStore().setDeviceCode("DEV1");
    loadSettings(app.settingsStore());
    saveSettings(app.settingsStore(), {{"zatca.tax_number", "310123456700003"},
                                        {"zatca.reg_number", "1010123456"},
                                        {"company.name", "شركة النخبة للتجارة والمقاولات"}});
    {
        SettingsScreen screen(app, std::nullopt);
        screen.resize(1370, 760);
        screen.show();
        settleBackground();
        const auto sections = screen.state().visibleSections();
        ASSERT_FALSE(sections.empty());
        for (std::size_t i = 0; i < sections.size(); ++i) {
            screen.state().selectSection(i);
            screen.rebuild();
            settleBackground();
            QApplication::processEvents();
            const std::string name = "settings-" + std::to_string(i);
            shot(&screen, name);
            for (const std::string& cut : testing::cutParts(screen.content()))
                ADD_FAILURE() << sections[i]->title << ": " << cut;
        }
    }
    db->close();
}

// The new company's step of the setup wizard on a laptop's window, its VAT number typed: every field shows
// what it holds to its first digit.
TEST(SettingsOnALaptop, TheNewCompanysStepShowsItsVatNumberWhole) {
    ArabicInterface arabic;
    testing::TestHome home;
    AppState app;
    app.setStage(AppStage::setup);
    StorageSetupWizard wizard(app, "تسفار", nullptr, testing::wizardServices());
    wizard.resize(1370, 760);
    wizard.show();
    wizard.state().next();
    wizard.state().next();
    wizard.refresh();
    QApplication::processEvents();
    auto* vat = wizard.findChild<QLineEdit*>(QStringLiteral("vatNumber"));
    ASSERT_NE(vat, nullptr);
    ASSERT_TRUE(vat->isVisibleTo(&wizard)) << "the company's step is shown";
    vat->setFocus();
    QTest::keyClicks(vat, QStringLiteral("310123456700003"));
    QApplication::processEvents();
    shot(&wizard, "wizard-company");
    EXPECT_EQ(vat->text(), QStringLiteral("310123456700003"));
    for (const std::string& cut : testing::cutParts(&wizard)) ADD_FAILURE() << "wizard: " << cut;
}

TEST(SettingsOnALaptop, TheProgramsQuestionsShowEveryPartWhole) {
    ArabicInterface arabic;
    QWidget host;
    host.resize(1370, 850);
    host.show();
    for (const bool folderSet : {false, true}) {
        const ClosePrompt prompt = closePrompt(true, folderSet, true, true);
        std::vector<ChoiceButton> buttons;
        for (const CloseButton& b : prompt.buttons) buttons.push_back({b.text, b.choice, b.primary});
        CloseChoiceDialog dialog(&host, prompt.title, prompt.message, buttons);
        expectWhole(&dialog, folderSet ? "close-prompt-folder" : "close-prompt");
    }
    {
        LeaveWorkDialog dialog(&host, "في «القيد اليومي» سطور لم تُحفظ بعد — إن تركته ضاع ما كتبته.");
        expectWhole(&dialog, "leave-work");
    }
}

}  // namespace
}  // namespace tesvar
