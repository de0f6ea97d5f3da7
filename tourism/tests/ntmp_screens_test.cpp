// The facility card dialog and the link-check card as widgets, offscreen: what they show for a state, and
// that a save or a load runs and comes back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "tourism/screens/facility_card_dialog.h"
#include "tourism/screens/ntmp_link_card.h"
#include "tourism/tests/ntmp_fixture.h"
#include "ui/widgets/form_controls.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::NtmpCompany;

// The program's QApplication comes from the shared Qt test environment.
void app() { ASSERT_NE(QApplication::instance(), nullptr); }

// Returns an empty string both when there is no label named "error" and when the label is blank,
// so a match against a real message also proves that the label exists.
QString errorText(QWidget& w) {
    auto* label = w.findChild<QLabel*>(QStringLiteral("error"));
    return label ? label->text() : QString();
}

TEST(FacilityCardDialogView, SavesOrShowsTheErrorInTheRedLine) {
    app();
    NtmpCompany c;
    // With no branches left in the file, the dialog has nothing to choose from and builds no
    // dropdown, which the count of zero below confirms.
    c.db->execute("DELETE FROM branches");
    FacilityCardDialog dialog(c.db, c.settings, std::nullopt, c.options());
    dialog.show();
    EXPECT_EQ(dialog.findChildren<DropdownField*>().size(), 0);
    auto* secret = dialog.findChild<AppTextField*>(QStringLiteral("facilitySecret"));
    ASSERT_NE(secret, nullptr);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    EXPECT_EQ(secret->placeholderText(), QStringLiteral("facilitySecret"));

    // U+200B is a zero-width space: the string is not empty, yet the save must treat the id as
    // missing and store no card.
    dialog.state().setFacilityIdText("\u200B");
    dialog.save();
    // The save finishes through the event loop, so the test keeps it running until saving() turns
    // false before it reads the label.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.saving(), 60000);
    EXPECT_EQ(errorText(dialog), QString::fromUtf8("معرّف المنشأة مطلوب"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(c.cards().empty());

    dialog.state().setFacilityIdText("");
    QTest::keyClicks(dialog.findChild<AppTextField*>(QStringLiteral("facilityId")), QStringLiteral("F-1"));
    QTest::keyClicks(dialog.findChild<AppTextField*>(QStringLiteral("facilitySecret")), QStringLiteral("S3cr3t"));
    // The spy has to exist before save(); a signal emitted earlier would not be counted.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.save();
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, 60000);
    ASSERT_EQ(c.cards().size(), 1u);
    EXPECT_EQ(c.cards()[0].text("facility_id"), "F-1");
}

TEST(FacilityCardDialogView, ACardOfAnotherDeviceShowsTheNote) {
    app();
    NtmpCompany c;
    c.card(0, "F-1", "S3cr3t");
    // The device is changed straight in the table, and the row is read again for the dialog below,
    // so the card arrives already bound to KV-OTHER.
    c.db->execute("UPDATE ntmp_facilities SET device_id = 'KV-OTHER'");
    FacilityCardDialog dialog(c.db, c.settings, c.client().listNtmpFacilities().front(), c.options());
    auto* note = dialog.findChild<QLabel*>(QStringLiteral("foreignNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains(QStringLiteral("KV-OTHER")));
    // A stored secret is not put back into the field; the placeholder alone tells the user that
    // one is saved.
    EXPECT_EQ(dialog.findChild<AppTextField*>(QStringLiteral("facilitySecret"))->text(), QString());
    EXPECT_EQ(dialog.findChild<AppTextField*>(QStringLiteral("facilitySecret"))->placeholderText(), QString::fromUtf8("— محفوظ —"));
    EXPECT_THROW(FacilityCardDialog(nullptr, c.settings, std::nullopt), DbException);
}

TEST(NtmpLinkCardView, LoadsWhenShownAndProbesFromItsButton) {
    app();
    NtmpCompany c;
    c.card(0, "F-1", "S3cr3t");
    int checked = 0;
    NtmpLinkCard card([&c] { return std::make_unique<NtmpClient>(c.db, c.settings, c.options()); }, 0, true,
                      [&checked] { ++checked; });
    // The card takes no height until it has been shown and its first load has come back.
    EXPECT_EQ(card.height(), 0);
    QSignalSpy loaded(&card, &NtmpLinkCard::loaded);
    card.show();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 60000);
    const auto tiles = card.findChildren<NtmpStepTile*>();
    ASSERT_EQ(tiles.size(), 8);
    EXPECT_EQ(tiles[4]->step().state, NtmpStageState::failed);  // no ministry chart yet
    ASSERT_NE(card.findChild<QLabel*>(QStringLiteral("hint")), nullptr);
    // The hint belongs to the stage that failed, here the chart.
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("hint"))->text(), QString::fromStdString(ntmpStageHint(NtmpStage::chart)));
    // Loading leaves c.resolved empty; the click on the probe button adds exactly one entry.
    EXPECT_TRUE(c.resolved.empty());

    auto* probe = card.findChild<QPushButton*>(QStringLiteral("probe"));
    ASSERT_NE(probe, nullptr);
    probe->click();
    // Checked straight after the click, before the wait below runs the event loop and lets the
    // probe finish.
    EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("spinner")), nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 60000);
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(c.resolved.size(), 1u);
    // The tiles are looked up afresh, so this check does not rest on pointers collected before the
    // second load.
    EXPECT_EQ(card.findChildren<NtmpStepTile*>()[3]->step().detail, "صالح");
    EXPECT_NE(card.findChild<QPushButton*>(QStringLiteral("probe")), nullptr);
}

}  // namespace
}  // namespace tesvar
