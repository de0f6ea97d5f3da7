// Renders a 40-unit board, the new-lease dialog, the buildings set-up, the rent dues, the maintenance
// requests, a lease card, an owner's statement and the forms of units, buildings, technicians, owners and
// their payouts, bills and fees, offscreen, in Arabic and in English:
//   QT_QPA_PLATFORM=offscreen property-shot <folder>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <functional>
#include <set>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "property/charges/property_charges.h"
#include "property/leases/lease_service.h"
#include "property/screens/owners_screen.h"
#include "property/screens/property_dialogs.h"
#include "property/screens/property_setup_screen.h"
#include "property/screens/rent_screens.h"
#include "property/screens/units_board_screen.h"
#include "property/testing/property_fixture.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/theme.h"

using namespace tesvar;
using PropertySource = PropertyContextSource;

namespace {
// Pumps the event loop for 20 rounds, each followed by a 5 ms sleep, so at least 100 ms pass.
// Queued layouts, repaints and closings get done before the next grab. A single processEvents()
// call would miss work that is posted while earlier events are being handled.
void settle() {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}
}  // namespace

// Fills one fixture with data, then draws the same data once per language and counts the pictures
// that were saved. The data stays in Arabic in both passes; only the program's own texts and the
// layout direction change.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    applyTheme(false);  // the program's look: its style sheet, buttons and fields
    QFont font(QStringLiteral("Noto Sans Arabic"));
    font.setPointSize(10);
    QApplication::setFont(font);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // The result is not checked here. A folder that cannot be created shows up later as failed
    // saves, so the count stays below 38 and the program returns 1.
    QDir().mkpath(out);

    // Declared before the screens so that it outlives them: their context sources capture it by
    // reference and ask it for a new context on each call.
    tesvar::testing::PropertyFixture property;
    const std::int64_t palms = property.addBuilding("برج النخيل", "B001");
    const std::int64_t rose = property.addBuilding("مجمع الورد التجاري", "B002");
    std::vector<std::int64_t> units;
    // The order of adding matters, because later lines pick units by index: 0 to 23 are the flats
    // 101 to 124 of the first building, and 24 to 39 are the shops G1 to G16 of the second.
    for (int i = 1; i <= 24; ++i) units.push_back(property.addUnit(palms, std::to_string(100 + i), {.rent = 30000}));
    for (int i = 1; i <= 16; ++i) units.push_back(property.addUnit(rose, "G" + std::to_string(i), {.kind = "shop", .rent = 60000}));
    const char* names[] = {"سالم العتيبي", "نورة القحطاني", "مؤسسة الريان", "فهد الدوسري", "شركة الأفق"};
    // The 18 leases go to the even indexes 0 to 34, so every odd index stays without a lease. The
    // five names repeat, but each round adds its own tenant record. The leases with the earlier
    // end are rounds 0, 6 and 12, on units 0, 12 and 24.
    for (int i = 0; i < 18; ++i) {
        const std::int64_t tenant = property.addTenant(names[i % 5]);
        const bool ending = i % 6 == 0;
        property.addLeaseRow(units[i * 2], tenant, ending ? "2024-08-01" : "2025-01-01", ending ? "2025-07-31" : "2025-12-31", 30000);
        property.db().execute("UPDATE prop_units SET status = 'leased' WHERE id = ?", {units[i * 2]});
        // Most tenants paid what is due; a few are behind.
        if (i % 4 != 1) property.db().execute("UPDATE prop_rent_schedule SET paid = amount, status = 'paid' WHERE due_date < '2025-06-15'");
    }
    // Odd indexes only, here and for unit 33 below, so that no leased unit loses its status. Of
    // the 40 units, 18 are leased, 3 are hotel units and 1 is under maintenance.
    for (int i : {5, 11, 27}) property.db().execute("UPDATE prop_units SET status = 'hotel' WHERE id = ?", {units[i]});
    property.db().execute("UPDATE prop_units SET status = 'maintenance' WHERE id = ?", {units[33]});
    // This is the building whose row is read again below for the picture of the building form, so
    // the values set here are what that form has to show.
    property.db().execute("UPDATE prop_buildings SET kind = 'commercial', city = 'الرياض', district = 'العليا', has_association = 1 WHERE id = ?", {rose});
    const std::int64_t plumber = property.addTechnician("خالد السبيعي", "سباكة");
    {
        PropertyContext context = property.context();
        MaintenanceService maintenance(context);
        // The two requests differ on purpose of variety in the list: this one names a category, a
        // technician and a priority on a leased flat, while the next leaves those fields at their
        // defaults on the unit already marked as under maintenance.
        maintenance.createMaintenanceRequest({.category = std::string("سباكة"), .description = "تسريب في المطبخ",
                                              .unitId = units[0], .technicianId = plumber, .priority = "high"});
        maintenance.createMaintenanceRequest({.description = "تكييف الصالة لا يبرد", .unitId = units[33]});
    }
    property.addWarehouse();
    std::int64_t shownOwner = 0;
    {
        // An owner with half of two flats and the commercial ground floor, some rent collected for him and
        // one payout; the association billed for the quarter.
        PropertyChargesService charges(property.context());
        const std::int64_t owner = charges.saveOwner({.name = "عبدالله الشمري", .mobile = "0551234567", .mgmtFeeRate = 5});
        const std::int64_t partner = charges.saveOwner({.name = "سارة المطيري"});
        // Units 0 and 2 are leased in rounds 0 and 1 above, so there are leases to collect on. The
        // shares of each unit add up to 100.
        for (int i : {0, 2}) {
            property.addShare(units[i], owner, 50);
            property.addShare(units[i], partner, 50);
        }
        property.addShare(units[24], owner, 100);
        shownOwner = owner;
        LeaseService leases(property.context());
        // One lease per flat, so 2500 is collected twice, 5000 in all. The half belonging to the
        // shown owner is 2500 before fees, which leaves the payout of 1500 below what was
        // collected for him. The payout therefore comes after this loop.
        for (const Row& l : property.db().query("SELECT id FROM prop_leases WHERE unit_id IN (?, ?) ORDER BY id", {units[0], units[2]}))
            leases.collectRent(l.integer("id"), "cash", "", 2500);
        charges.recordOwnerPayout(owner, "cash", "TR-1001", 1500);
        charges.billAssociationCharges(palms, "2025-Q2", 0, 250);
    }

    int written = 0;
    for (const char* language : {"ar", "en"}) {
        // Language and direction are set before any widget of the pass is built, since widgets
        // take their translated texts when they are constructed. Changing the language later would
        // leave those texts as they were.
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // The second function answers that the hotel module is on.
        UnitsBoardScreen screen([&property] { return property.context(); }, [] { return true; });
        screen.resize(1280, 900);
        screen.show();
        QElapsedTimer waited;
        waited.start();
        // The load answers through the event loop, so events must be pumped while waiting. The
        // counter also rises for a load that brought no data, which ends the wait as well. After
        // 60 seconds the picture is taken of whatever is there.
        while (screen.loadsShown() < 1 && waited.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        settle();
        if (screen.grab().save(QStringLiteral("%1/units-board-%2.png").arg(out, language))) ++written;
        // As a tab of the shell on a 1280 × 720 screen shows it.
        screen.resize(1256, 600);
        // The new size only lays the tiles out again. It starts no load, so there is no counter to
        // wait for.
        settle();
        if (screen.grab().save(QStringLiteral("%1/units-board-1280x720-%2.png").arg(out, language))) ++written;

        // Unit 1 has an odd index and so no lease, which suits a new one. The data is read
        // directly here, without a worker, and two fields are filled in before the dialog opens so
        // that they appear in the picture.
        NewLeaseDialogData data = prepareNewLeaseDialog(property.context(), units[1]);
        data.form.services = "1,200";
        data.form.frequency = "quarterly";
        EditFormDialog* dialog = openNewLeaseDialog(&screen, [&property] { return property.context(); }, std::move(data), {});
        settle();
        if (dialog->grab().save(QStringLiteral("%1/new-lease-%2.png").arg(out, language))) ++written;
        dialog->reject();
        settle();

        PropertySetupScreen setup([&property] { return property.context(); });
        setup.resize(1100, 500);
        setup.show();
        waited.restart();
        while (setup.loadsShown() < 1 && waited.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        settle();
        if (setup.grab().save(QStringLiteral("%1/buildings-setup-%2.png").arg(out, language))) ++written;

        // Shared by the screens derived from PropertyListScreen: shows one, waits for its first
        // load with the same 60 second limit as the board, and saves it under the given name with
        // the language code added. It reuses the timer and the picture counter of the enclosing
        // pass.
        auto shoot = [&](PropertyListScreen& list, const char* name) {
            list.resize(1100, 560);
            list.show();
            waited.restart();
            while (list.loadsShown() < 1 && waited.elapsed() < 60000) {
                QApplication::processEvents(QEventLoop::AllEvents, 10);
                QThread::msleep(1);
            }
            settle();
            if (list.grab().save(QStringLiteral("%1/%2-%3.png").arg(out, QString::fromLatin1(name), language))) ++written;
        };
        RentCollectionScreen dues([&property] { return property.context(); });
        shoot(dues, "rent-dues");
        PropertyMaintenanceScreen requests([&property] { return property.context(); });
        shoot(requests, "maintenance");

        // Has to follow the dues picture, because the lease is taken from the first row that
        // screen loaded.
        const std::optional<LeaseCardData> card = loadLeaseCard(property.context(), dues.rows().front().integer("lease_id"));
        QDialog* sheet = openLeaseCard(&screen, [&property] { return property.context(); }, *card, {});
        settle();
        if (sheet->grab().save(QStringLiteral("%1/lease-card-%2.png").arg(out, language))) ++written;
        sheet->close();
        settle();

        OwnersAssociationScreen owners([&property] { return property.context(); });
        owners.resize(1280, 560);
        // The owner is chosen before the screen is shown, so the statement in the picture is his.
        owners.selectOwner(shownOwner);
        owners.show();
        waited.restart();
        while (owners.loadsShown() < 1 && waited.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        settle();
        if (owners.grab().save(QStringLiteral("%1/owner-statement-%2.png").arg(out, language))) ++written;

        // The forms: each opens (some after a read on a worker), is drawn and is closed unsaved.
        const PropertySource source = [&property] { return property.context(); };
        // Some forms open only after a worker has read their data, so `open` cannot hand the
        // dialog back. The helper remembers the top-level widgets that exist beforehand and pumps
        // events until a visible EditFormDialog appears that is not among them. If none comes
        // within 60 seconds, it returns without a picture and the final count falls short.
        auto shootForm = [&](const char* name, const std::function<void()>& open) {
            std::set<QWidget*> before;
            for (QWidget* w : QApplication::topLevelWidgets()) before.insert(w);
            open();
            EditFormDialog* form = nullptr;
            waited.restart();
            while (!form && waited.elapsed() < 60000) {
                QApplication::processEvents(QEventLoop::AllEvents, 10);
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<EditFormDialog*>(w); d && d->isVisible() && !before.contains(w)) form = d;
            }
            if (!form) return;
            settle();
            if (form->grab().save(QStringLiteral("%1/%2-%3.png").arg(out, QString::fromLatin1(name), language))) ++written;
            form->reject();
            settle();
        };
        // The edit forms take a whole row, so the records are read in full from the database,
        // including the changes made by the updates above.
        const Row firstUnit = property.db().query("SELECT * FROM prop_units WHERE id = ?", {units[0]}).front();
        const Row roseRow = property.db().query("SELECT * FROM prop_buildings WHERE id = ?", {rose}).front();
        const Row plumberRow = property.db().query("SELECT * FROM prop_technicians WHERE id = ?", {plumber}).front();
        const Row ownerRow = property.db().query("SELECT * FROM prop_owners WHERE id = ?", {shownOwner}).front();
        // No row means a new unit; the next call passes one and gets the form for editing. The
        // empty last argument is the callback, which has nothing to do here because each form is
        // rejected.
        shootForm("new-unit", [&] { showUnitDialog(&screen, source, std::nullopt, {}); });
        shootForm("edit-unit", [&] { showUnitDialog(&screen, source, firstUnit, {}); });
        shootForm("unit-owners", [&] { showUnitOwnersDialog(&screen, source, units[0], {}); });
        shootForm("edit-building", [&] { showBuildingDialog(&screen, source, roseRow, {}); });
        shootForm("edit-technician", [&] { showTechnicianDialog(&screen, source, plumberRow, {}); });
        shootForm("bulk-units", [&] { showBulkUnitsDialog(&screen, source, palms, {}); });
        shootForm("new-tenant", [&] { showNewTenantDialog(&screen, source, {}); });
        shootForm("edit-owner", [&] { showOwnerDialog(&screen, source, ownerRow, {}); });
        shootForm("owner-payout", [&] { showOwnerPayoutDialog(&screen, source, shownOwner, 925, {}); });
        shootForm("utility-bill", [&] { showUtilityBillDialog(&screen, source, {}); });
        shootForm("association-fees", [&] { showAssociationChargesDialog(&screen, source, {}); });
    }
    std::printf("%d pictures in %s\n", written, out.toLocal8Bit().constData());
    // Each language gives 8 pictures of screens, dialogs and the lease card plus 11 forms, so 2 ×
    // 19 = 38. A picture added or removed above needs this number changed too, or the program
    // reports failure.
    return written == 38 ? 0 : 1;
}
