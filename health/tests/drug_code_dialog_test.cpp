// The drug code dialog over its state on a real company file: it opens with the item's row, saves what was
// typed in the background when accepted, and changes nothing when cancelled.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "database/gateway/data_gateway.h"
#include "health/pharmacy/screens/drug_code_dialog.h"
#include "health/testing/health_fixture.h"
#include "ui/widgets/form_controls.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

// Runs the drug code dialog twice on one item, first accepted and then cancelled. The first
// callback stands in for the user: it reads and fills the fields, and its result decides between
// saving and leaving. The second callback receives the outcome, which the test then checks against
// the file.
TEST(DrugCodeDialog, OpensWithTheRowAndSavesWhatWasTyped) {
    testing::HealthCompany file;
    const auto item = file.addItem("D1");
    file.db().execute("INSERT INTO drug_codes (item_id, sfda_code, gtin, needs_auth) VALUES (?, 'SF-1', '6287012345679', 1)", {item});
    QWidget screen;
    // Empty until the outcome arrives, which keeps "not finished yet" apart from a plain false.
    std::optional<bool> saved;
    editDrugCodes(
        &screen, file.context(), item,
        [](DrugCodeDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle().toStdString(), "رمز SFDA للصنف");
            EXPECT_EQ(dialog.sfdaField()->text().toStdString(), "SF-1");
            EXPECT_EQ(dialog.gtinField()->text().toStdString(), "6287012345679");
            EXPECT_TRUE(dialog.genericField()->text().isEmpty());
            EXPECT_TRUE(dialog.authSwitch()->isChecked());
            EXPECT_EQ(dialog.saveButton()->text().toStdString(), "حفظ");
            // An emptied field is stored as NULL, not as an empty text, as the check on gtin below
            // shows.
            dialog.gtinField()->setText("");
            // The surrounding spaces are dropped on saving.
            dialog.genericField()->setText(" Paracetamol ");
            dialog.authSwitch()->setChecked(false);
            return true;
        },
        [&](bool ok) { saved = ok; });
    // The save runs in the background, so the row may be read only after the outcome has come.
    QTRY_VERIFY_WITH_TIMEOUT(saved.has_value(), 60000);
    EXPECT_TRUE(*saved);
    const Row row = file.db().query("SELECT sfda_code, gtin, generic_name, needs_auth FROM drug_codes WHERE item_id = ?", {item}).front();
    EXPECT_EQ(row.text("sfda_code") + "|" + row.text("generic_name") + "|" + row.text("needs_auth"), "SF-1|Paracetamol|0");
    EXPECT_TRUE(row["gtin"].isNull());

    // Taken after the save, so the comparison covers the cancelled run alone.
    const std::string before = file.dump();
    std::optional<bool> cancelled;
    editDrugCodes(
        &screen, file.context(), item,
        [](DrugCodeDialog& dialog) {
            dialog.sfdaField()->setText("CHANGED");
            return false;
        },
        [&](bool ok) { cancelled = ok; });
    // No wait is needed here: a cancel reports its outcome before editDrugCodes returns.
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_FALSE(*cancelled);
    EXPECT_EQ(file.dump(), before);
}

}  // namespace
}  // namespace tesvar
