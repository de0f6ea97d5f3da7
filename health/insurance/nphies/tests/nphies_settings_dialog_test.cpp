// The NPHIES settings dialog as a widget, opened from the insurance set-up screen: its fields start from the
// stored settings, the file buttons fill the paths, cancel stores nothing, save writes the nine keys trimmed
// in one batch with empty values kept, a user without the right stores nothing; and its picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

#include "access/audit/audit_log.h"
#include "access/settings/settings_store.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/nphies/screens/nphies_settings_dialog.h"
#include "health/insurance/screens/insurance_setup_screen.h"
#include "health/testing/health_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/theme.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Reads the rows straight from the table, not through SettingsStore, so the tests see what was
// really stored. A key that is absent from the map has no row, while an optional that is present
// but empty is a row whose value is NULL; both differ from a stored "".
std::map<std::string, std::optional<std::string>> storedNphiesRows(DataGateway& db) {
    std::map<std::string, std::optional<std::string>> out;
    for (const Row& row : db.query("SELECT k, v FROM settings WHERE k LIKE 'nphies.%' OR k LIKE 'intermediary.%'"))
        out[row.text("k")] = row.optionalText("v");
    return out;
}

// Empties the message queue as it reads: current() gives the toast on show and advance() moves to
// the next until none is left. A second call therefore sees only what was shown since the first.
std::vector<std::string> nphiesToasts(QWidget& screen) {
    std::vector<std::string> out;
    MessageArea* area = MessageArea::of(&screen);
    while (const ToastMessage* toast = area->current()) {
        out.push_back(toast->text);
        area->advance();
    }
    return out;
}

// One company with its insurance set-up screen. Member order matters: gateway comes from company
// and store from gateway, and the screen, which keeps a pointer to store, is declared after it and
// so destroyed before it.
struct Opened {
    HealthCompany company;
    std::shared_ptr<DataGateway> gateway;
    SettingsStore store;
    std::unique_ptr<InsuranceSetupScreen> screen;
    QString chosen = "/home/clinic/certs/provider chain.pem";

    // With nullopt the tests can save; an empty set is a user who holds no right at all.
    explicit Opened(std::optional<std::set<std::string>> rights = std::nullopt)
        : gateway(company.context().gateway), store(gateway) {
        company.setSetting("nphies.endpoint", "https://hsb.nphies.sa/$process-message");
        company.setSetting("nphies.provider_id", "10000");
        // Comes after the two rows are written, so the store that the screen is given already
        // holds the endpoint and the licence number.
        loadSettings(store);
        screen = std::make_unique<InsuranceSetupScreen>(company.context(rights));
        screen->setSettingsStore(&store);
        // Stands in for the system's file dialog. It reads chosen at each click, so a test can
        // change the answer later, and an empty string plays the part of a cancelled choice. It
        // captures this, so the object must stay where it was built.
        screen->setFileChooser([this](QWidget*) { return chosen; });
        settle();
    }
    // Waits up to 60 seconds for the screen's running work to reach zero, then handles the events
    // still queued. Call it after each save and before looking at toasts or rows.
    void settle() {
        QTRY_VERIFY_WITH_TIMEOUT(screen->running() == 0, 60000);
        QCoreApplication::processEvents();
    }
    // Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. The
    // caller must check the pointer with ASSERT_TRUE before using it.
    NphiesSettingsDialog* open() {
        EXPECT_TRUE(screen->nphiesButton()->isEnabled());
        screen->nphiesButton()->click();
        auto* dialog = screen->findChild<NphiesSettingsDialog*>();
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
};

TEST(NphiesSettingsDialogWidget, FieldsStartFromTheSettingsAndFileButtonsFillPaths) {
    Opened o;
    NphiesSettingsDialog* dialog = o.open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), trq("إعداد الربط بنفيس"));
    ASSERT_EQ(dialog->fields().size(), 9u);
    const std::vector<QString> texts = dialog->texts();
    EXPECT_EQ(texts[0], "https://hsb.nphies.sa/$process-message");
    EXPECT_EQ(texts[1], "10000");
    // Starts at 2 because the fixture stored values for the first two fields; the other seven have
    // no row and must show as empty.
    for (std::size_t i = 2; i < texts.size(); ++i) EXPECT_TRUE(texts[i].isEmpty()) << nphiesSettingFields()[i].key;
    ASSERT_EQ(dialog->fileButtons().size(), 2u);
    // The second file button belongs to field 5 and the first to field 4, so this click must leave
    // field 4 empty.
    dialog->fileButtons()[1]->click();
    EXPECT_EQ(dialog->texts()[5], o.chosen) << "the key's path";
    EXPECT_TRUE(dialog->texts()[4].isEmpty());
    o.chosen.clear();
    dialog->fileButtons()[0]->click();
    EXPECT_TRUE(dialog->texts()[4].isEmpty()) << "a cancelled choice keeps the field";
    EXPECT_TRUE(dialog->hint()->isVisibleTo(dialog));
    const auto before = storedNphiesRows(o.company.db());
    dialog->reject();
    o.settle();
    EXPECT_EQ(storedNphiesRows(o.company.db()), before);
}

// Counts audit rows by the key at the start of their details, which leaves out changes to other
// settings.
int auditedKeys(DataGateway& db) {
    return static_cast<int>(queryInt(db, "SELECT COUNT(*) FROM audit_log WHERE entity = 'settings' AND "
                                         "(details LIKE 'nphies.%' OR details LIKE 'intermediary.%')"));
}

TEST(NphiesSettingsDialogWidget, SaveWritesAllNineKeysTrimmedWithEmptyValuesKept) {
    Opened o;
    // The audit log has to be pointed at this company's gateway before the save, or the count
    // further down would find nothing.
    setAuditGateway(o.gateway);
    NphiesSettingsDialog* dialog = o.open();
    ASSERT_TRUE(dialog);
    // Four kinds of change go into one save: a stored value cleared, two texts with outer blanks,
    // and a path from the file button. Field 1 keeps its stored 10000.
    dialog->fields()[0]->setText("");
    dialog->fields()[2]->setText("  Dar Al Shifa Clinic  ");
    dialog->fields()[8]->setText(" x-api-key: {key} ");
    dialog->fileButtons()[0]->click();
    dialog->saveButton()->click();
    o.settle();
    EXPECT_EQ(nphiesToasts(*o.screen), std::vector<std::string>{"حُفظ إعداد نفيس"});
    const auto rows = storedNphiesRows(o.company.db());
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows.at("nphies.endpoint"), "") << "a cleared field is stored empty, not removed";
    EXPECT_EQ(rows.at("nphies.provider_name"), "Dar Al Shifa Clinic");
    // The path has a blank inside it, "provider chain.pem", which trimming must keep.
    EXPECT_EQ(rows.at("nphies.cert_path"), o.chosen.toStdString());
    EXPECT_EQ(rows.at("intermediary.auth_header"), "x-api-key: {key}");
    EXPECT_EQ(rows.at("nphies.practice_code"), "");
    EXPECT_EQ(getSetting(*o.store.snapshot(), "nphies.provider_name"), "Dar Al Shifa Clinic") << "the session's map too";
    // The arithmetic: the cleared endpoint is one change, and the seven keys that had no row are
    // the rest, those stored as "" included. 1 + 7 = 8, and provider_id went from 10000 to 10000.
    EXPECT_EQ(auditedKeys(o.company.db()), 8) << "every key but the unchanged licence number";

    // Saving again without a change rewrites the nine keys and audits nothing.
    dialog = o.open();
    ASSERT_TRUE(dialog);
    dialog->saveButton()->click();
    o.settle();
    EXPECT_EQ(nphiesToasts(*o.screen), std::vector<std::string>{"حُفظ إعداد نفيس"});
    EXPECT_EQ(storedNphiesRows(o.company.db()), rows);
    // Still the 8 of the first save, as the count covers the whole log.
    EXPECT_EQ(auditedKeys(o.company.db()), 8);
    setAuditGateway(nullptr);
}

TEST(NphiesSettingsDialogWidget, WithoutTheRightOrADatabaseNothingIsStored) {
    // The dialog still opens for a user without rights, as open() expects the button to be
    // enabled; the refusal comes at the save.
    Opened o(std::set<std::string>{});
    const auto before = storedNphiesRows(o.company.db());
    NphiesSettingsDialog* dialog = o.open();
    ASSERT_TRUE(dialog);
    // A value unlike the stored 10000, so that a save that slipped through would show in the rows
    // compared below.
    dialog->fields()[1]->setText("20000");
    dialog->saveButton()->click();
    o.settle();
    const std::vector<std::string> toasts = nphiesToasts(*o.screen);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_NE(toasts[0].find("لا تملك صلاحية"), std::string::npos) << toasts[0];
    EXPECT_EQ(storedNphiesRows(o.company.db()), before);

    // A store and a context with no gateway behind them. Permission is granted on purpose:
    // otherwise the refusal could come from the right, and the missing connection would never be
    // reached.
    SettingsStore closed;
    HealthContext none;
    none.hasPermission = [](std::string_view) { return true; };
    try {
        saveNphiesSettings(none, closed, nphiesSettingsToSave({}));
        ADD_FAILURE() << "saved without a database";
    } catch (const DbException& e) {
        EXPECT_NE(std::string(e.what()).find("لا يوجد اتصال بقاعدة البيانات"), std::string::npos);
    }
}

TEST(NphiesSettingsDialogWidget, Pictures) {
    // In the program's look, whichever test ran before.
    const testing::RestoreThemeOnExit theme;
    applyTheme(false);
    // Both languages are opened even when TESVAR_SHOT_DIR is unset; the variable decides just
    // whether nphies-settings-ar.png and nphies-settings-en.png are written.
    for (const std::string language : {"ar", "en"}) {
        // Language and direction are set before the screen is built, so the dialog is made under
        // them from the start.
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        Opened o;
        NphiesSettingsDialog* dialog = o.open();
        ASSERT_TRUE(dialog);
        dialog->resize(620, 720);
        QCoreApplication::processEvents();
        if (const char* dir = std::getenv("TESVAR_SHOT_DIR"))
            dialog->grab().save(QString::fromUtf8(dir) + "/nphies-settings-" + QString::fromStdString(language) + ".png");
        dialog->reject();
    }
    // Both settings belong to the whole application, so they are put back to Arabic for the tests
    // that run after this one.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
