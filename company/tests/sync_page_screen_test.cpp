// The sync page and its dialogs on screen, in Arabic and in English; with TESVAR_SYNC_SHOTS set each one is
// also saved as a PNG there.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "company/linking/company_link.h"
#include "company/screens/sync_page.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/gateway/legacy_mirror_database.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

// Lets the widget finish its layout and painting, then saves it if a folder was asked for. The
// events are processed either way, so runs with and without pictures take the same path up to that
// point.
void shoot(QWidget* w, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SYNC_SHOTS");
    // Several rounds, because handling one event can post others.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // A variable that is set but empty counts as unset.
    if (!dir || !*dir) return;
    // Creates missing parent folders too, and does no harm when the folder is already there.
    QDir().mkpath(QString::fromLocal8Bit(dir));
    w->grab().save(QString::fromLocal8Bit(dir) + "/" + QString::fromStdString(name) + ".png");
}

TEST(SyncPageScreen, CardsAndDialogsInBothLanguages) {
    testing::TempFolder folder;
    // The test opens none of these gateways; the page is given the objects and has to choose its
    // card from their kind.
    auto server = std::make_shared<ServerDatabase>("http://127.0.0.1:1", "k", "c");
    auto legacy = std::make_shared<LegacyMirrorDatabase>(folder.file("m.db"), server);
    auto synced = std::make_shared<SyncedDatabase>(server);
    auto local = std::make_shared<LocalDatabase>(folder.file("l.db"));
    const DatabaseProfile localProfile{.mode = DbMode::local, .path = folder.file("l.db")};
    const std::string complete = "https://data.example.com/data/#company=acme&key=abc&branch=jeddah";
    // The same link without its key part, which alone must make the dialog refuse it.
    const std::string incomplete = "https://data.example.com/data/#company=acme&branch=jeddah";
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        const bool english = std::string(language) == "en";
        // Set before any widget is built, so that each page and dialog is created in the language
        // under test.
        setUiLanguage(language);
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        struct Page {
            std::shared_ptr<DataGateway> gateway;
            std::optional<DatabaseProfile> profile;
            const char* name;
            // Whether the page must offer the button named legacy-move; of the three, just the
            // older mirror does.
            bool move;
        };
        for (const Page& p : {Page{legacy, std::nullopt, "legacy", true}, Page{synced, std::nullopt, "company-database", false},
                              Page{local, localProfile, "not-linked", false}}) {
            SyncPage page(p.gateway, p.profile, {});
            page.resize(820, 520);
            page.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
            EXPECT_EQ(page.findChild<QPushButton*>("legacy-move") != nullptr, p.move) << p.name;
            const QString title = page.findChild<QLabel*>("sync-card-title")->text();
            // Holds both ways: an English title must have no letter from the Arabic block, and an
            // Arabic one must have at least one.
            EXPECT_EQ(english, !title.contains(QRegularExpression("[\\x{0600}-\\x{06FF}]"))) << title.toStdString();
            shoot(&page, std::string("sync-page-") + p.name + "-" + language);
        }
        // A whole link enables the OK button and names the company in the status line; an
        // incomplete one does neither.
        for (const auto& [text, name, ok] : {std::tuple{complete, "whole", true}, std::tuple{incomplete, "incomplete", false}}) {
            auto dialog = makeConnectionLinkDialog(nullptr);
            setConnectionLinkText(dialog.get(), text);
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
            EXPECT_EQ(dialog->findChild<QPushButton*>("cloud-link-ok")->isEnabled(), ok);
            const QString status = dialog->findChild<QLabel*>("cloud-link-status")->text();
            EXPECT_EQ(status.contains("acme"), ok);
            shoot(dialog.get(), std::string("link-dialog-") + name + "-" + language);
        }
        // The title and button are passed in Arabic in both rounds. The check below covers the
        // message, where the Arabic word must be present in Arabic and gone in English.
        ConfirmDialog move(nullptr, moveOfferMessage({12, 5, 40}), "تحديث ربط الفروع", "انقل الآن");
        move.setObjectName("branch-upgrade");
        move.setFixedWidth(480);
        move.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&move));
        EXPECT_EQ(english, !move.messageLabel()->text().contains(QString::fromUtf8("صنف"))) << move.messageLabel()->text().toStdString();
        shoot(&move, std::string("move-dialog-") + language);
    }
    // Language and direction belong to the whole process, so they are put back to Arabic for tests
    // that run after this one.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
