// The lease dialogs, opened on a laptop's screen (1370 × 850) in the Arabic interface, show each of their
// parts whole: nothing outside the dialog, every field wide enough for what it holds or its hint, no
// drop-down, button or one-line label cut. A picture of each is kept under TESVAR_SHOTS when that is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScreen>

#include "core/text/translation.h"
#include "property/leases/lease_service.h"
#include "property/screens/property_dialogs.h"
#include "property/screens/rent_screens.h"
#include "property/testing/property_fixture.h"
#include "ui/testing/widget_fit.h"
#include "ui/testing/dialog_on_laptop.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/edit_form_dialog.h"

namespace tesvar {
namespace {

using testing::PropertyFixture;
using testing::settleBackground;

void expectWhole(QDialog* dialog, const std::string& name) {
    testing::expectWholeOnLaptop(dialog, name, false);
    if (dialog) dialog->reject();
    settleBackground();
}

TEST(LeaseDialogsOnALaptop, EveryFieldShowsWhole) {
    PropertyFixture f;
    setUiLanguage("ar");
    const Qt::LayoutDirection directionBefore = QApplication::layoutDirection();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const std::int64_t building = f.addBuilding("برج النخيل", "B001");
    const std::int64_t unit = f.addUnit(building, "101", {.rent = 12000});
    f.addUnit(building, "102", {.rent = 24000});
    f.addWarehouse();
    const std::int64_t lease = f.addLeaseRow(unit, f.addTenant("سالم"), "2025-04-01", "2026-03-31", 12000);
    const PropertyContextSource source = [&f] { return f.context(); };
    QWidget host;
    host.resize(1370, 850);
    host.show();
    const auto none = [](std::optional<std::int64_t>) {};

    expectWhole(openNewLeaseDialog(&host, source, prepareNewLeaseDialog(f.context(), std::nullopt), none), "new-lease");
    expectWhole(showRenewLeaseDialog(&host, source, *LeaseService(f.context()).getLease(lease), none), "renew-lease");
    expectWhole(showPaymentEntryDialog(&host, source, lease, false, 1000, none), "collect-rent");
    expectWhole(showPaymentEntryDialog(&host, source, lease, true, 1000, none), "take-deposit");
    expectWhole(showRefundDepositDialog(&host, source, lease, none), "refund-deposit");
    expectWhole(showTerminateLeaseDialog(&host, source, lease, none), "terminate-lease");
    QApplication::setLayoutDirection(directionBefore);
}

}  // namespace
}  // namespace tesvar
