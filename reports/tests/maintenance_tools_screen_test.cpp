// The registered maintenance tools screen offscreen: a tool run from its card lands at the top of the run log
// with its mark, the cards and year buttons stop while a tool runs, and the empty log says so.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "accounting/tests/company_fixture.h"
#include "reports/screens/maintenance_tools_screen.h"
#include "reports/tests/closing_ledger.h"

namespace tesvar {
namespace {

// The redrawn screen's old widgets go at once, so a lookup finds only what is shown.
void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(MaintenanceToolsScreenView, ACardRunsItsToolIntoTheLogAndTheCardsRestWhileItRuns) {
    testing::CompanyFile file;
    testing::insertFirstRunChart(file.db());
    testing::postJournal(file.db(), "2025-01-02", "manual", {{"1311", 100, 0}, {"411", 0, 100}});
    std::function<void()> pending;
    std::function<void(std::optional<std::string>)> finish;
    DataToolsHooks hooks;
    hooks.makeService = [&] {
        InventoryContext c;
        c.ledger = file.context();
        return std::make_unique<DataToolsService>(&file.db(), c);
    };
    hooks.toast = [](const std::string&, bool) {};
    hooks.today = [] { return std::string("2026-03-15"); };
    // The worker held back, so the screen can be seen while the tool runs.
    hooks.runInBackground = [&](std::function<void()> work, std::function<void(std::optional<std::string>)> done) {
        pending = std::move(work);
        finish = std::move(done);
    };
    MaintenanceToolsScreen screen(std::move(hooks));
    screen.resize(900, 900);
    ASSERT_NE(screen.findChild<QLabel*>("log-empty"), nullptr);

    auto* check = screen.findChild<QPushButton*>("check-journals");
    ASSERT_NE(check, nullptr);
    check->click();
    settle();
    ASSERT_TRUE(pending);
    for (const char* name : {"rebuild-costs", "check-journals", "close-year", "undo-close"})
        EXPECT_FALSE(screen.findChild<QPushButton*>(name)->isEnabled()) << name;
    EXPECT_NE(screen.findChild<QWidget*>("tools-busy"), nullptr);

    pending();
    finish(std::nullopt);
    settle();
    auto* entry = screen.findChild<QLabel*>("log-0");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->text().contains(QString::fromUtf8("فحص توازن القيود")));
    EXPECT_TRUE(screen.findChild<QPushButton*>("close-year")->isEnabled());
    if (const char* out = std::getenv("TESVAR_SCREENSHOT_DIR")) screen.grab().save(QString(out) + "/maintenance-tools.png");
}

}  // namespace
}  // namespace tesvar
